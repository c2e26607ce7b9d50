/*
 * Exposes the native side of ScriptableObject to managed code: four small functions turn managed
 * arguments into engine calls, and one table pairs each with the managed name it answers to.
 * Creation is passed on whole, so this layer keeps no state.
 */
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
void ScriptableObject_Create(MonoObject* self) { CreateScriptableObjectForManagedObject(self); }

// Nothing to mark in a player; only the argument is checked.
void ScriptableObject_INTERNAL_CALL_SetDirty(MonoObject* self) { Scripting::GetNativeOrRaise<Object>(self); }

// The converted name is a temporary that lives until the call returns, so the pointer is good only
// for the length of CreateScriptableObjectByName.
MonoObject* ScriptableObject_CreateInstance(ICallString className) { return CreateScriptableObjectByName(className.AsUTF8().c_str()); }

MonoObject* ScriptableObject_CreateFromType(MonoObject* type) { return CreateScriptableObjectFromType(type); }
}

// A function added above is reachable from scripts only once it has a row here.
#define VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST(X)                                                      \
    X("VelkaEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_Create)        \
    X("VelkaEngine.ScriptableObject::INTERNAL_CALL_SetDirty", ScriptableObject_INTERNAL_CALL_SetDirty) \
    X("VelkaEngine.ScriptableObject::CreateInstance", ScriptableObject_CreateInstance)                 \
    X("VelkaEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateFromType)
VELKA_INTERNAL_CALL_TABLE(kScriptSystemInfoBindings, VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST)
#undef VELKA_SCRIPT_SYSTEM_INFO_BINDINGS_LIST
