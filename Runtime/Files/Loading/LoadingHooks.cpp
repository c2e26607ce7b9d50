#include "Runtime/Files/Loading/LoadingHooks.h"

namespace
{
LoadingHooks s_Hooks;
}

void SetLoadingHooks(const LoadingHooks& hooks)
{
    s_Hooks = hooks;
}

const LoadingHooks& GetLoadingHooks()
{
    return s_Hooks;
}
