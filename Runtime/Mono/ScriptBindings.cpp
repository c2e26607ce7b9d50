#include "Runtime/Mono/ScriptBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
MonoString* Object_GetName(MonoObject* self)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(self);
    return scripting_string_new(object->GetName());
}

void Object_SetName(MonoObject* self, ICallString name)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(self);
    object->SetName(name.AsUTF8().c_str());
}

void Object_Destroy(int instanceID, float delay) { Scripting::DestroyObjectFromScripting(instanceID, delay); }

void Object_DestroyImmediate(MonoObject* self, bool)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(self);
    Scripting::DestroyImmediateFromScripting(object);
}

MonoArray* Object_FindObjectsOfType(MonoObject* type, int mode) { return FindObjectsOfTypeFromScripting(type, mode); }

void Resources_UnloadAsset(MonoObject* asset)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(asset);
    Scripting::UnloadAssetFromScripting(object);
}

MonoObject* Component_GetGameObject(MonoObject* self)
{
    Velka::Component* component = Scripting::GetNativeOrRaise<Velka::Component>(self);
    return Scripting::ScriptingWrapperFor(component->GetGameObjectPtr());
}

bool Behaviour_GetEnabled(MonoObject* self) { return Scripting::GetNativeOrRaise<Behaviour>(self)->GetEnabled(); }
void Behaviour_SetEnabled(MonoObject* self, bool value) { Scripting::GetNativeOrRaise<Behaviour>(self)->SetEnabled(value); }

bool GameObject_GetActiveSelf(MonoObject* self) { return Scripting::GetNativeOrRaise<Velka::GameObject>(self)->IsSelfActive(); }
void GameObject_SetActive(MonoObject* self, bool value) { Scripting::GetNativeOrRaise<Velka::GameObject>(self)->SetSelfActive(value); }

void ScriptableObject_Create(MonoObject* self) { CreateScriptableObjectForManagedObject(self); }

MonoObject* ScriptableObject_CreateFromName(ICallString className) { return CreateScriptableObjectByName(className.AsUTF8().c_str()); }

MonoObject* ScriptableObject_CreateFromType(MonoObject* type) { return CreateScriptableObjectFromType(type); }
}

#define VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST(X)                                               \
    X("VelkaEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_Create) \
    X("VelkaEngine.ScriptableObject::CreateInstanceFromName", ScriptableObject_CreateFromName)  \
    X("VelkaEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateFromType)
VELKA_INTERNAL_CALL_TABLE(kScriptSystemInfoBindings, VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST)
#undef VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST

#define VELKA_SCRIPT_OBJECT_BINDINGS_LIST(X)                                    \
    X("VelkaEngine.Object::GetName", Object_GetName)                            \
    X("VelkaEngine.Object::SetName", Object_SetName)                            \
    X("VelkaEngine.Object::Internal_Destroy", Object_Destroy)                   \
    X("VelkaEngine.Object::Internal_DestroyImmediate", Object_DestroyImmediate) \
    X("VelkaEngine.Object::FindObjectsOfTypeInternal", Object_FindObjectsOfType)
VELKA_INTERNAL_CALL_TABLE(kScriptObjectBindings, VELKA_SCRIPT_OBJECT_BINDINGS_LIST)
#undef VELKA_SCRIPT_OBJECT_BINDINGS_LIST

#define VELKA_SCRIPT_COMPONENT_BINDINGS_LIST(X) X("VelkaEngine.Component::GetGameObject", Component_GetGameObject)
VELKA_INTERNAL_CALL_TABLE(kScriptComponentBindings, VELKA_SCRIPT_COMPONENT_BINDINGS_LIST)
#undef VELKA_SCRIPT_COMPONENT_BINDINGS_LIST

#define VELKA_SCRIPT_GAME_OBJECT_BINDINGS_LIST(X)                        \
    X("VelkaEngine.GameObject::GetActiveSelf", GameObject_GetActiveSelf) \
    X("VelkaEngine.GameObject::SetActiveInternal", GameObject_SetActive)
VELKA_INTERNAL_CALL_TABLE(kScriptGameObjectBindings, VELKA_SCRIPT_GAME_OBJECT_BINDINGS_LIST)
#undef VELKA_SCRIPT_GAME_OBJECT_BINDINGS_LIST

#define VELKA_SCRIPT_BEHAVIOUR_BINDINGS_LIST(X)                  \
    X("VelkaEngine.Behaviour::GetEnabled", Behaviour_GetEnabled) \
    X("VelkaEngine.Behaviour::SetEnabled", Behaviour_SetEnabled)
VELKA_INTERNAL_CALL_TABLE(kScriptBehaviourBindings, VELKA_SCRIPT_BEHAVIOUR_BINDINGS_LIST)
#undef VELKA_SCRIPT_BEHAVIOUR_BINDINGS_LIST

#define VELKA_SCRIPT_RESOURCES_BINDINGS_LIST(X) X("VelkaEngine.Resources::UnloadAsset", Resources_UnloadAsset)
VELKA_INTERNAL_CALL_TABLE(kScriptResourcesBindings, VELKA_SCRIPT_RESOURCES_BINDINGS_LIST)
#undef VELKA_SCRIPT_RESOURCES_BINDINGS_LIST
