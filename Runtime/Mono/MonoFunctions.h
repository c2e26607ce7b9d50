#pragma once
// The table of the scripting runtime's entry points: one function pointer per
// name of MonoFunctionList.h, null until LoadMonoRuntime binds it and again
// after UnloadMonoRuntime. Only the runtime layer (the scripting_ functions,
// the loader and the root-domain set-up) includes this; the rest of the
// engine goes through ScriptingAPI.h.
//
// The pointers live in a namespace so that their symbols never share a name
// with the library's exports: an executable that exports its symbols would
// otherwise interpose a data word on the runtime's own calls.
//
// Threading: written on the main thread only, before any other thread uses
// the runtime and after it has stopped; read from any thread in between.
#include "Runtime/Mono/MonoTypes.h"

namespace monoapi
{
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) extern ret(*name) params;
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
#define VELKA_MONO_SUPPORT(ret, name, params) extern ret(*name) params;
#include "Runtime/Mono/MonoSupportList.h"
#undef VELKA_MONO_SUPPORT
}

inline constexpr int kMonoFunctionCount = 0
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) +1
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
    ;
static_assert(kMonoFunctionCount == 213, "the runtime table binds 213 entry points");
