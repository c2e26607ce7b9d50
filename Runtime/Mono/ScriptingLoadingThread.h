#pragma once
// The loading thread's place in the scripting runtime. Objects read there
// create script instances, run their constructors and make wrappers, so the
// thread must be known to the runtime: the main thread records the current
// domain when it starts the loading thread, which attaches to that domain
// first and detaches when it ends. The loading library cannot call the
// runtime, so these go into its hooks (rows of MonoHookRows); without a running
// root domain there is no domain and nothing attaches.
// Threading: filled on the main thread while no load runs; the attach and
// detach run on the loading thread.

// The loading hooks' three scripting entries.
void* CurrentLoadingScriptingDomain();
void AttachLoadingThreadToDomain(void* domain);
void DetachLoadingThreadFromDomain();
