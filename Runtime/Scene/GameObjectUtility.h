#pragma once
// Adding components with their requirements, and creating game objects.
// A request first collects every class to add, checking all of them, and
// only then produces and attaches them, required ones first; a request that
// fails a check adds nothing.
// Threading: main thread; producing takes the object-creation lock briefly.
// Errors: every refusal writes its text to the caller's error string (when
// one is given) and yields null or false; AddComponentsByName logs them.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/ComponentRequirement.h"

class Object;

Velka::Component* AddComponentByName(Velka::GameObject& gameObject, const char* className, VelkaStr* error);
Velka::Component* AddComponentWithRequirements(Velka::GameObject& gameObject, int classID, MonoClass* scriptClass, VelkaStr* error);
// One component without the requirement checks.
Velka::Component* AttachComponentDirectly(Velka::GameObject& gameObject, int classID, MonoClass* scriptClass, VelkaStr* error);
bool CollectComponentsToAdd(Velka::GameObject& gameObject, int classID, MonoClass* scriptClass, ComponentRequestList& toAdd,
                            ComponentRequestList& inProgress, VelkaStr* error);
bool CheckRequiredComponentIsConcrete(Velka::GameObject& gameObject, int classID, VelkaStr* error);
bool CheckScriptCanBeAdded(MonoScript* script, VelkaStr* error);
bool CollectScriptRequiredComponents(MonoClass* scriptClass, Velka::GameObject& gameObject, ComponentRequestList& toAdd,
                                     ComponentRequestList& inProgress, VelkaStr* error);

// The names end with null; each failure is logged as an error.
void AddComponentsByName(Velka::GameObject& gameObject, const char* firstName, ...);
// A new active game object with the named components (the list ends with null).
Velka::GameObject* CreateGameObject(const VelkaStr& name, const char* firstComponent, ...);
// The hide flags are set before Reset; activated only when active is true.
Velka::GameObject* CreateGameObjectWithHideFlags(const VelkaStr& name, bool active, int hideFlags, const char* firstComponent, ...);

// Reset, SmartReset, then AwakeFromLoad with mode 0.
void SmartResetObject(Object& object);
