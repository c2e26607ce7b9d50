#pragma once
// The native side of the managed game object's component creation and
// construction calls, and what they ask of the scripting side: the managed
// wrapper of an object, the class behind a System.Type, the script
// behaviour base class and script assets made at run time, through the
// runtime's IScriptObjectBridge; while no runtime is up no wrapper exists
// (the calls still add and create, and return null).
// Script assets and class relations come from IScriptComponentBridge.
// Threading: main thread only.
// Errors: class-name and type errors are logged (warnings for a bad type,
// plain log lines with the game object for refused additions); the calls
// then return null.

struct MonoObject;
struct MonoClass;
class MonoScript;
class Object;
namespace Velka
{
class GameObject;
}

class IScriptObjectBridge
{
public:
    virtual ~IScriptObjectBridge() {}

    // The object's managed wrapper, made on first request; null when the
    // object cannot have one.
    virtual MonoObject* ScriptingWrapperFor(Object& object) = 0;
    // The class of the runtime type that a System.Type object holds.
    virtual MonoClass* ClassFromSystemType(MonoObject* systemType) = 0;
    // The script behaviour base class of the scripting runtime manager.
    virtual MonoClass* GetBehaviourBaseClass() = 0;
    // A new script asset for a class made in memory: reset, bound to the
    // class and woken as made from code.
    virtual MonoScript* CreateRuntimeScript(MonoClass* scriptClass) = 0;
};

// The scripting runtime's bridge unless a test sets another.
IScriptObjectBridge* GetIScriptObjectBridge();
// Null puts the runtime's back.
void SetScriptObjectBridgeForTests(IScriptObjectBridge* bridge);

// "VelkaEngine.GameObject::AddComponentInternal": by class name (a leading
// "VelkaEngine." is dropped).
MonoObject* AddComponentByClassName(Velka::GameObject& gameObject, const char* className);
// "VelkaEngine.GameObject::Internal_AddComponentWithType".
MonoObject* AddComponentWithType(Velka::GameObject& gameObject, MonoObject* systemType);
// "VelkaEngine.GameObject::Internal_CreateGameObject": an active game object
// with a Transform, named "New Game Object" when name is null.
Velka::GameObject* CreateGameObjectForScript(const char* name);
