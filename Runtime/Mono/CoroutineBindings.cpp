// The internal calls behind the Coroutine finalizer and the AsyncOperation wrapper.
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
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
