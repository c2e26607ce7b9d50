// The internal call behind the Coroutine finalizer.
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// The collector's finalizer thread.
void Coroutine_ReleaseCoroutine(void* record) { ReleaseCoroutineFromManaged(static_cast<Coroutine*>(record)); }
}

// The row pairs a managed method's name, held as a plain string the compiler can't check against
// the script side, with its native function.
#define VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST(X) X("VelkaEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine)
// Coroutine.h declares this table extern, so a rename has to change both places.
VELKA_INTERNAL_CALL_TABLE(kCoroutineSystemInfoBindings, VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST)
#undef VELKA_COROUTINE_SYSTEM_INFO_BINDINGS_LIST
