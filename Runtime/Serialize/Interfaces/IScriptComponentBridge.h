#pragma once
// What adding components asks of the script side: script assets and their
// status, managed classes and their relations, and setting up a new script
// component. The script-component library installs it; until then no script
// component can be added ("Can't add script behaviour because the script
// couldn't be found.").
// Threading: main thread only.
// Ownership: the bridge is not owned; pointers it returns stay owned by the
// script side.
#include "Runtime/Core/Containers/dynamic_array.h"

struct MonoClass;
class MonoScript;
class Object;

class IScriptComponentBridge
{
public:
    virtual ~IScriptComponentBridge() {}

    // Script assets.
    virtual MonoScript* FindRuntimeScript(MonoClass* scriptClass) = 0;
    virtual MonoScript* FindRuntimeScriptByName(const char* className) = 0;
    virtual MonoClass* GetScriptClass(MonoScript* script) = 0; // null: no usable class
    // 0 attachable; -1 not compiled; -3 file and class names differ; -4
    // abstract; -5 interface; -6 generic; others: not a behaviour.
    virtual int GetScriptStatus(MonoScript* script) = 0;
    virtual bool IsEditorScript(MonoScript* script) = 0;
    virtual const char* GetScriptName(MonoScript* script) = 0;

    // Managed classes.
    virtual MonoClass* ClassIDToScriptingClass(int classID) = 0;
    virtual bool IsSubclassOf(MonoClass* scriptClass, MonoClass* baseClass) = 0; // true for the class itself
    // The class in the ancestry marked for single use on a game object, or null.
    virtual MonoClass* FindSingleInstanceBaseClass(MonoClass* scriptClass) = 0;
    // The types named by the class's required-component attributes, in order;
    // entries may be null.
    virtual void GetRequiredComponentTypes(MonoClass* scriptClass, dynamic_array<MonoClass*>& types) = 0;
    virtual const char* GetClassNamespace(MonoClass* scriptClass) = 0;
    virtual const char* GetClassName(MonoClass* scriptClass) = 0;

    // Script components (class 114).
    virtual MonoClass* GetComponentScriptClass(Object& behaviour) = 0;
    // May run script code that destroys the component.
    virtual void SetScript(Object& behaviour, MonoScript* script) = 0;
    virtual void SetClass(Object& behaviour, MonoClass* scriptClass) = 0;
    // Whether the script component's destruction has begun.
    virtual bool IsScriptComponentBeingDestroyed(Object&) { return false; }
};

// SerializeHooks::scriptComponentBridge.
IScriptComponentBridge* GetIScriptComponentBridge();
