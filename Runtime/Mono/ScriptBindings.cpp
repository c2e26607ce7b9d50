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
MonoArray* Resources_FindObjectsOfTypeAll(MonoObject* type) { return FindObjectsOfTypeFromScripting(type, 2); }

void Resources_UnloadAsset(MonoObject* asset)
{
    Object* object = Scripting::GetNativeOrRaise<Object>(asset);
    Scripting::UnloadAssetFromScripting(object);
}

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

#define VELKA_SCRIPT_RESOURCES_BINDINGS_LIST(X)                    \
    X("VelkaEngine.Resources::UnloadAsset", Resources_UnloadAsset) \
    X("VelkaEngine.Resources::FindObjectsOfTypeAll", Resources_FindObjectsOfTypeAll)
VELKA_INTERNAL_CALL_TABLE(kScriptResourcesBindings, VELKA_SCRIPT_RESOURCES_BINDINGS_LIST)
#undef VELKA_SCRIPT_RESOURCES_BINDINGS_LIST
