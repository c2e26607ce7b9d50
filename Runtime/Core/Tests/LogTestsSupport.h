#pragma once
// Shared by the logging tests: the stack-trace hook set alone, the other
// core hooks kept.
#include "Runtime/Core/CoreHooks.h"

namespace logtest
{
inline void UseStackTraceHook(StackTraceHook hook)
{
    CoreHooks hooks = GetCoreHooks();
    hooks.stackTrace = hook;
    SetCoreHooks(hooks);
}
}
