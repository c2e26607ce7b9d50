/*
 * Backs the managed script component's internal calls: each function turns the wrapper it is given
 * into the native behaviour, then hands the work to the delayed-call or coroutine functions. Two
 * helpers do that step. One only asks for a live behaviour, the other also answers a wrong kind of
 * object with a text that names the refused action. The list macro at the end pairs the managed
 * method names with these functions and expands into the table the runtime layer registers.
 */
#include "Runtime/Mono/MonoBehaviourBindings.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

namespace monobehaviourbindings
{
// Raising skips destructors: each call makes its checks before anything
// with a destructor exists on its frame.
MonoBehaviour& Self(MonoObject* wrapper) { return *Scripting::GetNativeOrRaise<MonoBehaviour>(wrapper); }

// The coroutine calls' checks after the routine's own.
MonoBehaviour& CoroutineOwner(MonoObject* wrapper, const char* refusal)
{
    // Fetched as a plain Object so that the two failures stay apart: a wrapper without a native
    // object raises here, while a live object of another class reaches the next test and gets the
    // refusal text.
    Object* object = Scripting::GetNativeObjectOrRaise(wrapper);
    if (object->GetInstanceID() == 0 || !object->IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        Scripting::RaiseArgumentException("%s", refusal);
    // The cast relies on the class test above; raising does not return, so no other type gets this
    // far.
    return *static_cast<MonoBehaviour*>(object);
}
constexpr const char* kStartRefusal = "Coroutines can only be started from a MonoBehaviour";
constexpr const char* kStopRefusal = "Coroutines can only be stopped on a MonoBehaviour";

void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self) { CancelInvoke(Self(self)); }
bool MonoBehaviour_Internal_IsInvokingAll(MonoObject* self) { return IsInvoking(Self(self)); }

// A single delayed call is a repeating one with rate 0: Invoke("Fire", 2) arrives as time 2, rate
// 0, and InvokeRepeating("Fire", 2, 0.5) as time 2, rate 0.5.
void MonoBehaviour_Invoke(MonoObject* self, MonoString* name, float time) { InvokeByName(Self(self), name, time, 0.0f); }
void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* name, float time, float repeatRate)
{
    InvokeByName(Self(self), name, time, repeatRate);
}
void MonoBehaviour_CancelInvoke(MonoObject* self, ICallString name)
{
    // Resolved in its own statement, before AsUTF8 makes a temporary string. Inside one call
    // expression the string could be built first, and a raise from Self would then skip its
    // destructor. The temporary lives until the call below returns, which is as long as the
    // character pointer is good.
    MonoBehaviour& behaviour = Self(self);
    CancelInvoke(behaviour, name.AsUTF8().c_str());
}
bool MonoBehaviour_IsInvoking(MonoObject* self, ICallString name)
{
    MonoBehaviour& behaviour = Self(self);
    return IsInvoking(behaviour, name.AsUTF8().c_str());
}

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // Tested before the behaviour, so when both are null the routine's exception is the one that
    // managed code sees.
    Scripting::RaiseIfNull(routine);
    MonoBehaviour& behaviour = CoroutineOwner(self, kStartRefusal);
    return StartCoroutineManaged(behaviour, routine);
}
MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, ICallString name, MonoObject* value)
{
    // Tests the raw managed string, before the UTF-8 conversion on the last line and before the
    // owner is resolved.
    Scripting::RaiseIfNull(name.str);
    MonoBehaviour& behaviour = CoroutineOwner(self, kStartRefusal);
    return StartCoroutineByNameManaged(behaviour, name.AsUTF8().c_str(), value);
}
void MonoBehaviour_StopCoroutine(MonoObject* self, ICallString name)
{
    MonoBehaviour& behaviour = Self(self);
    StopCoroutineByName(behaviour, name.AsUTF8().c_str());
}
void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
{
    Scripting::RaiseIfNull(routine);
    MonoBehaviour& behaviour = CoroutineOwner(self, kStopRefusal);
    StopCoroutineByEnumerator(behaviour, routine);
}
void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // The null test is on the native record behind the wrapper, not on the wrapper, and it comes
    // before the owner's checks. A routine without a record therefore raises even when the
    // behaviour is valid.
    Coroutine* coroutine = GetCoroutineRecord(routine);
    Scripting::RaiseIfNull(coroutine);
    MonoBehaviour& behaviour = CoroutineOwner(self, kStopRefusal);
    StopCoroutine(behaviour, coroutine);
}
void MonoBehaviour_StopAllCoroutines(MonoObject* self) { StopAllCoroutines(Self(self)); }

bool MonoBehaviour_get_useGUILayout(MonoObject* self) { return Self(self).GetUseGUILayout(); }
void MonoBehaviour_set_useGUILayout(MonoObject* self, bool value) { Self(self).SetUseGUILayout(value); }
} // namespace monobehaviourbindings

// A new internal call needs a row here besides its function, with the managed name spelled as
// namespace, class and method. The constructor's row points at a function that does nothing.
#define VELKA_MONO_BEHAVIOUR_BINDINGS_LIST(X)                                                                                             \
    X("VelkaEngine.MonoBehaviour::.ctor", SharedInternalCall::DoNothing)                                                                  \
    X("VelkaEngine.MonoBehaviour::Internal_CancelInvokeAll", monobehaviourbindings::MonoBehaviour_Internal_CancelInvokeAll)               \
    X("VelkaEngine.MonoBehaviour::Internal_IsInvokingAll", monobehaviourbindings::MonoBehaviour_Internal_IsInvokingAll)                   \
    X("VelkaEngine.MonoBehaviour::Invoke", monobehaviourbindings::MonoBehaviour_Invoke)                                                   \
    X("VelkaEngine.MonoBehaviour::InvokeRepeating", monobehaviourbindings::MonoBehaviour_InvokeRepeating)                                 \
    X("VelkaEngine.MonoBehaviour::CancelInvoke", monobehaviourbindings::MonoBehaviour_CancelInvoke)                                       \
    X("VelkaEngine.MonoBehaviour::IsInvoking", monobehaviourbindings::MonoBehaviour_IsInvoking)                                           \
    X("VelkaEngine.MonoBehaviour::StartCoroutine_Auto", monobehaviourbindings::MonoBehaviour_StartCoroutine_Auto)                         \
    X("VelkaEngine.MonoBehaviour::StartCoroutine", monobehaviourbindings::MonoBehaviour_StartCoroutine)                                   \
    X("VelkaEngine.MonoBehaviour::StopCoroutine", monobehaviourbindings::MonoBehaviour_StopCoroutine)                                     \
    X("VelkaEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto", monobehaviourbindings::MonoBehaviour_StopCoroutineViaEnumerator_Auto) \
    X("VelkaEngine.MonoBehaviour::StopCoroutine_Auto", monobehaviourbindings::MonoBehaviour_StopCoroutine_Auto)                           \
    X("VelkaEngine.MonoBehaviour::StopAllCoroutines", monobehaviourbindings::MonoBehaviour_StopAllCoroutines)                             \
    X("VelkaEngine.MonoBehaviour::get_useGUILayout", monobehaviourbindings::MonoBehaviour_get_useGUILayout)                               \
    X("VelkaEngine.MonoBehaviour::set_useGUILayout", monobehaviourbindings::MonoBehaviour_set_useGUILayout)
// Expands the rows into the table the header declares; the list macro has no use after this and is
// undefined.
VELKA_INTERNAL_CALL_TABLE(kMonoBehaviourBindings, VELKA_MONO_BEHAVIOUR_BINDINGS_LIST)
#undef VELKA_MONO_BEHAVIOUR_BINDINGS_LIST
