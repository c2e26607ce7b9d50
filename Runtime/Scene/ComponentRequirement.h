#pragma once
// Which component classes require, exclude or may repeat others on one game
// object. The tables are fixed in code, built on the first query from the
// class registry (a registration covers the class and every class derived
// from it, abstract ones included) and unchanged afterwards.
// Threading: main thread only; the class registry must be complete before
// the first query.
// Errors: class IDs come from code or files; unknown ones have empty lists.
#include "Runtime/Core/Containers/dynamic_array.h"

struct MonoClass;
class MonoScript;
namespace Velka
{
class GameObject;
class Component;
}

using ComponentClassIDList = dynamic_array<int>;

// Ascending, without duplicates; empty when the class has none.
const ComponentClassIDList& GetRequiredComponents(int classID);
const ComponentClassIDList& GetConflictingComponents(int classID);
bool AllowsMultipleComponents(int classID);

// Created empty by the order-0 start-up entry and freed by its cleanup; a
// query before it creates them. Cleanup also drops the built tables, so the
// next query builds them from the registry as it is then.
void InitializeComponentRequirementTables();
void CleanupComponentRequirementTables();

// One class to add: the script class is set for script components only.
struct ComponentRequest
{
    int classID;
    MonoClass* scriptClass;
};
using ComponentRequestList = dynamic_array<ComponentRequest>;

bool CanAddComponentOfClass(const Velka::GameObject& gameObject, int classID);
bool ComponentRequestListHasDerivedClass(const ComponentRequestList& requests, int classID);
// Needs the script-component bridge; false without it or for a null class.
bool ComponentRequestListHasScriptClass(const ComponentRequestList& requests, MonoClass* scriptClass);
MonoClass* FindSingleInstanceBaseClass(MonoClass* scriptClass);
Velka::Component* FindComponentByClassOrScript(const Velka::GameObject& gameObject, int classID, MonoScript* script);
