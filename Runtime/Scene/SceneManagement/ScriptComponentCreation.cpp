/*
 * Carries out the component additions and game object creation that scripts ask for and hands back
 * managed wrappers. A class name goes straight to the scene's add function. A System.Type is first
 * sorted into a script behaviour, which gets a script asset if it has none, or an engine type,
 * which is looked up by name. Questions for the managed side go through one replaceable bridge
 * pointer. A refused addition is logged and gives null.
 */
#include "Runtime/Scene/SceneManagement/ScriptComponentCreation.h"

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

namespace
{
// The scripting runtime's own answers; tests put a fake in its place.
class RuntimeScriptObjectBridge : public IScriptObjectBridge
{
public:
    MonoObject* ScriptingWrapperFor(Object& object) override { return Scripting::ScriptingWrapperFor(&object); }
    MonoClass* ClassFromSystemType(MonoObject* systemType) override { return scripting_class_from_systemtype(systemType); }
    MonoClass* GetBehaviourBaseClass() override
    {
        // Without a scripting manager the base class is null, and AddComponentWithType then treats
        // every class as an engine type.
        const ScriptingManager* scripting = GetScriptingManager();
        return scripting != nullptr ? scripting->GetCommonClasses().MonoBehaviour : nullptr;
    }
    MonoScript* CreateRuntimeScript(MonoClass* scriptClass) override { return CreateMonoScriptForClass(scriptClass); }
};
RuntimeScriptObjectBridge s_RuntimeScriptObjectBridge;
// Not owned: nothing here deletes the bridge.
IScriptObjectBridge* s_ScriptObjectBridge = &s_RuntimeScriptObjectBridge;

MonoObject* WrapperFor(Object* object)
{
    if (object == nullptr || s_ScriptObjectBridge == nullptr)
        return nullptr;
    return s_ScriptObjectBridge->ScriptingWrapperFor(*object);
}

// Refusals are plain log lines about the game object, not errors. A
// component removed by its own set-up leaves no text: nothing to say.
void LogRefusal(const VelkaStr& error, int gameObjectInstanceID)
{
    if (!error.empty())
        DebugStringToFile(error.c_str(), 0, __FILE__, __LINE__, kLog, gameObjectInstanceID);
}
} // namespace

IScriptObjectBridge* GetIScriptObjectBridge() { return s_ScriptObjectBridge; }

void SetScriptObjectBridgeForTests(IScriptObjectBridge* bridge)
{
    // Null restores the runtime's bridge, so the pointer is not null after this call. A test must
    // call this with null before its own bridge goes away, or the pointer dangles.
    s_ScriptObjectBridge = bridge != nullptr ? bridge : &s_RuntimeScriptObjectBridge;
}

MonoObject* AddComponentByClassName(Velka::GameObject& gameObject, const char* className)
{
    VelkaStr error;
    Velka::Component* component = AddComponentByName(gameObject, className != nullptr ? className : "", &error);
    if (component == nullptr)
    {
        LogRefusal(error, gameObject.GetInstanceID());
        return nullptr;
    }
    // The component stays added even when no wrapper can be made, so null from here does not prove
    // that the addition failed.
    return WrapperFor(component);
}

MonoObject* AddComponentWithType(Velka::GameObject& gameObject, MonoObject* systemType)
{
    // A class can only come from a bridge, so past the null check below the bridge is known to
    // exist and is used without another test.
    MonoClass* klass =
        s_ScriptObjectBridge != nullptr && systemType != nullptr ? s_ScriptObjectBridge->ClassFromSystemType(systemType) : nullptr;
    if (klass == nullptr)
    {
        WarningString("AddComponent asking for invalid type");
        return nullptr;
    }

    IScriptComponentBridge* scripts = GetIScriptComponentBridge();
    MonoClass* behaviourBase = s_ScriptObjectBridge->GetBehaviourBaseClass();
    // The two values travel as a pair. A script class Door gives the MonoBehaviour class ID with
    // scriptClass set to Door; SpriteRenderer gives its own class ID with scriptClass left null.
    int classID = -1;
    MonoClass* scriptClass = nullptr;
    if (scripts != nullptr && behaviourBase != nullptr && scripts->IsSubclassOf(klass, behaviourBase))
    {
        // A class made in memory has no script asset yet: make one, so the
        // behaviour has a script like any other.
        if (scripts->FindRuntimeScript(klass) == nullptr)
            s_ScriptObjectBridge->CreateRuntimeScript(klass);
        classID = CLASS_ID(MonoBehaviour);
        scriptClass = klass;
    }
    else
    {
        const char* name = scripts != nullptr ? scripts->GetClassName(klass) : "";
        // A negative ID means that the name is no registered engine class. Without a component
        // bridge the name is empty.
        classID = Object::StringToClassID(name);
        if (classID < 0)
        {
            VELKA_LOG_RETURN(Format("AddComponent asking for \"%s\" which is not a Velka engine type.", name).c_str(), kWarning, nullptr);
        }
    }

    // Taken before the addition, because the reference may no longer be usable afterwards; the ID
    // can still be looked up.
    const int gameObjectID = gameObject.GetInstanceID();
    VelkaStr error;
    Velka::Component* component = AddComponentWithRequirements(gameObject, classID, scriptClass, &error);
    if (component != nullptr)
        return WrapperFor(component);
    // Script code run by the addition may have destroyed the game object.
    LogRefusal(error, Object::IDToPointer(gameObjectID) != nullptr ? gameObjectID : 0);
    return nullptr;
}

Velka::GameObject* CreateGameObjectForScript(const char* name)
{
    // Only a null name gets the default; an empty string is kept as the name.
    return CreateGameObject(name != nullptr ? VelkaStr(name) : VelkaStr("New Game Object"), "Transform", nullptr);
}
