// The internal calls behind MonoBehaviour's coroutine and invoke members,
// the Coroutine finalizer and the AsyncOperation wrapper.
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Raising skips destructors: each call resolves its behaviour before
// anything with a destructor exists on its frame.
MonoBehaviour& Self(MonoObject* wrapper) { return *Scripting::GetNativeOrRaise<MonoBehaviour>(wrapper); }

MonoObject* MonoBehaviour_StartCoroutineManaged(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour& behaviour = Self(self);
    return StartCoroutineManaged(behaviour, routine);
}

MonoObject* MonoBehaviour_StartCoroutineByName(MonoObject* self, ICallString name, MonoObject* value)
{
    MonoBehaviour& behaviour = Self(self);
    return StartCoroutineByNameManaged(behaviour, name.AsUTF8().c_str(), value);
}

void MonoBehaviour_StopCoroutineByName(MonoObject* self, ICallString name)
{
    MonoBehaviour& behaviour = Self(self);
    StopCoroutineByName(behaviour, name.AsUTF8().c_str());
}

void MonoBehaviour_StopCoroutineByEnumerator(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour& behaviour = Self(self);
    StopCoroutineByEnumerator(behaviour, routine);
}

void MonoBehaviour_StopCoroutineByRecord(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour& behaviour = Self(self);
    StopCoroutine(behaviour, GetCoroutineRecord(routine));
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self) { StopAllCoroutines(Self(self)); }

void MonoBehaviour_Invoke(MonoObject* self, MonoString* name, float time, float repeatRate)
{
    InvokeByName(Self(self), name, time, repeatRate);
}

void MonoBehaviour_CancelInvokeAll(MonoObject* self) { CancelInvoke(Self(self)); }

void MonoBehaviour_CancelInvokeByName(MonoObject* self, ICallString name)
{
    MonoBehaviour& behaviour = Self(self);
    CancelInvoke(behaviour, name.AsUTF8().c_str());
}

bool MonoBehaviour_IsInvokingAny(MonoObject* self) { return IsInvoking(Self(self)); }

bool MonoBehaviour_IsInvokingByName(MonoObject* self, ICallString name)
{
    MonoBehaviour& behaviour = Self(self);
    return IsInvoking(behaviour, name.AsUTF8().c_str());
}

// The collector's finalizer thread.
void Coroutine_ReleaseCoroutine(void* record) { ReleaseCoroutineFromManaged(static_cast<Coroutine*>(record)); }

// The finalizer thread too; operations are released from any thread.
void AsyncOperation_InternalDestroy(void* operation) { static_cast<AsyncOperation*>(operation)->Release(); }

bool AsyncOperation_IsDone(void* operation) { return static_cast<AsyncOperation*>(operation)->IsDone(); }
}

#define VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST(X) X("VelkaEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine)
VELKA_INTERNAL_CALL_TABLE(kCoroutineSystemInfoBindings, VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST)
#undef VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST

#define VELKA_COROUTINE_ASYNC_OPERATION_BINDINGS_LIST(X)                             \
    X("VelkaEngine.AsyncOperation::InternalDestroy", AsyncOperation_InternalDestroy) \
    X("VelkaEngine.AsyncOperation::IsDoneInternal", AsyncOperation_IsDone)
VELKA_INTERNAL_CALL_TABLE(kCoroutineAsyncOperationBindings, VELKA_COROUTINE_ASYNC_OPERATION_BINDINGS_LIST)
#undef VELKA_COROUTINE_ASYNC_OPERATION_BINDINGS_LIST

#define VELKA_COROUTINE_MONO_BEHAVIOUR_BINDINGS_LIST(X)                                                \
    X("VelkaEngine.MonoBehaviour::StartCoroutineManaged", MonoBehaviour_StartCoroutineManaged)         \
    X("VelkaEngine.MonoBehaviour::StartCoroutineByName", MonoBehaviour_StartCoroutineByName)           \
    X("VelkaEngine.MonoBehaviour::StopCoroutineByName", MonoBehaviour_StopCoroutineByName)             \
    X("VelkaEngine.MonoBehaviour::StopCoroutineByEnumerator", MonoBehaviour_StopCoroutineByEnumerator) \
    X("VelkaEngine.MonoBehaviour::StopCoroutineByRecord", MonoBehaviour_StopCoroutineByRecord)         \
    X("VelkaEngine.MonoBehaviour::StopAllCoroutinesInternal", MonoBehaviour_StopAllCoroutines)         \
    X("VelkaEngine.MonoBehaviour::InvokeInternal", MonoBehaviour_Invoke)                               \
    X("VelkaEngine.MonoBehaviour::CancelInvokeAll", MonoBehaviour_CancelInvokeAll)                     \
    X("VelkaEngine.MonoBehaviour::CancelInvokeByName", MonoBehaviour_CancelInvokeByName)               \
    X("VelkaEngine.MonoBehaviour::IsInvokingAny", MonoBehaviour_IsInvokingAny)                         \
    X("VelkaEngine.MonoBehaviour::IsInvokingByName", MonoBehaviour_IsInvokingByName)
VELKA_INTERNAL_CALL_TABLE(kCoroutineMonoBehaviourBindings, VELKA_COROUTINE_MONO_BEHAVIOUR_BINDINGS_LIST)
#undef VELKA_COROUTINE_MONO_BEHAVIOUR_BINDINGS_LIST
