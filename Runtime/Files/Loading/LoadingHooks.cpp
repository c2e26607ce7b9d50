/*
 * Keeps one shared table of loading hooks; setting replaces it whole, and readers get a reference
 * to it.
 */
#include "Runtime/Files/Loading/LoadingHooks.h"

#include "Runtime/Scene/DelayedCallManager.h"

namespace
{
LoadingHooks s_Hooks;
}

void RunDelayedCallPass(int passMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->Update(passMask);
}

void SetLoadingHooks(const LoadingHooks& hooks) { s_Hooks = hooks; }

const LoadingHooks& GetLoadingHooks() { return s_Hooks; }
