#include "Runtime/Mono/ScriptingLoadingThread.h"

#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/ScriptingAPI.h"

void* CurrentLoadingScriptingDomain() { return IsMonoRuntimeLoaded() && IsRootDomainRunning() ? scripting_domain_get() : nullptr; }

// The domain is the one the main thread was in when it started the thread.
void AttachLoadingThreadToDomain(void* domain)
{
    if (domain == nullptr || !IsMonoRuntimeLoaded() || !IsRootDomainRunning() || scripting_domain_get() != nullptr)
        return;
    scripting_thread_attach(static_cast<MonoDomain*>(domain));
}

void DetachLoadingThreadFromDomain()
{
    if (IsMonoRuntimeLoaded())
        ScriptingThreadDetach();
}
