#pragma once
// The loading thread's place in the scripting runtime. Objects read there
// create script instances, run their constructors and make wrappers, so the
// thread must be known to the runtime: the main thread records the current
// domain when it starts the loading thread, which attaches to that domain
// first and detaches when it ends. The loading library cannot call the
// runtime, so these go into its hooks.
// Threading: install and remove on the main thread while no load runs (the
// runtime's start and stop); the attach and detach run on the loading thread.

// Fills the loading hooks' three scripting entries; called once the root
// domain exists.
void InstallScriptingLoadingThreadHooks();
// Clears them again, when they are still this file's, before the runtime stops.
void RemoveScriptingLoadingThreadHooks();
