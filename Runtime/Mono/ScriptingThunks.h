#pragma once
// Direct native entry points of parameterless, void instance methods (the
// per-frame script callbacks). The runtime's own invoke looks up its call
// wrapper in a shared table on every call; a thunk made once per method
// skips that. The thunk entry point is bound from the runtime library beside
// the entry-point table; a runtime without it (or our stand-ins) gives no
// thunks and callers keep the ordinary invocation.
//
// Threading: main thread only (the cache has no lock).
// Ownership: thunks live as long as the runtime: no domain is ever unloaded,
// so a method's thunk never goes stale.
// Errors: a throw is caught by the thunk, logged like an invocation's
// (against the context instance ID) and reported as false.
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

using ScriptingVoidThunk = void (*)(MonoObject* self, MonoObject** exception);

// Null when the method is not a parameterless void instance method, or the
// runtime makes no thunks.
ScriptingVoidThunk GetScriptingVoidThunk(ScriptingMethodMono method);
// True when nothing was thrown.
bool CallScriptingVoidThunk(ScriptingVoidThunk thunk, MonoObject* target, int instanceIDContextForException);
