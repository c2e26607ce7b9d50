#include "Runtime/Mono/ScriptingLoadingThread.h"

#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
void* CurrentDomain()
{
    return IsMonoRuntimeLoaded() && IsRootDomainRunning() ? scripting_domain_get() : nullptr;
}

// The domain is the one the main thread was in when it started the thread.
void AttachToDomain(void* domain)
{
    if (domain == nullptr || !IsMonoRuntimeLoaded() || !IsRootDomainRunning() || scripting_domain_get() != nullptr)
        return;
    scripting_thread_attach(static_cast<MonoDomain*>(domain));
}

void DetachFromDomain()
{
    if (IsMonoRuntimeLoaded())
        ScriptingThreadDetach();
}
} // namespace

void FillScriptingLoadingThreadHooks(LoadingHooks& hooks)
{
    hooks.currentScriptingDomain = &CurrentDomain;
    hooks.attachThreadToDomain = &AttachToDomain;
    hooks.detachThreadFromDomain = &DetachFromDomain;
}

void ClearScriptingLoadingThreadHooks(LoadingHooks& hooks)
{
    if (hooks.currentScriptingDomain != &CurrentDomain)
        return;
    hooks.currentScriptingDomain = nullptr;
    hooks.attachThreadToDomain = nullptr;
    hooks.detachThreadFromDomain = nullptr;
}
