#pragma once
// Our stand-ins for the entry points that the stock runtime does not export
// (the names marked 1 in MonoFunctionList.h), and what they store. The loader
// binds a stand-in only where the library lacks the name and the stand-in's
// own support entry points are bound.
//
// Threading: the stores are written during the runtime set-up on the main
// thread; the class user-data table may be read and written from any thread
// (a shared mutex). Ownership: the table and the stores are cleared by
// ResetMonoStandIns when the runtime is unloaded.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"

// The stand-in for name, or null when there is none or its support is missing.
void* FindMonoStandIn(const char* name);
void ResetMonoStandIns();

// What the set-up handed to the stand-ins that only store.
struct MonoStandInStore
{
    int unhandledExceptionPolicy = -1;
    VelkaStr embeddingHostName;
    MonoFindPluginCallback findPluginCallback = nullptr;
    void* unhandledExceptionHandler = nullptr;
    int ignoreVersionAndKeyWhenFindingLoadedAssemblies = 0;
    int socketSecurityEnabled = 0;
};
const MonoStandInStore& GetMonoStandInStore();

// Bytes of the record that the name-parse stand-in fills; callers hand a
// buffer of this size (the runtime keeps the record's layout to itself).
inline constexpr size_t kMonoAssemblyNameStorageSize = 256;

// Where the liveness stand-in (ScriptingLiveness.h) takes the objects it
// reports when it has no record of the heap: every managed object with a
// live cached wrapper, so that nothing a script may hold is lost. Until a
// source is set it reports nothing beyond the roots it is given.
using ScriptingLiveObjectVisitor = void (*)(MonoObject* object, void* context);
using ScriptingLiveObjectSource = void (*)(ScriptingLiveObjectVisitor visit, void* context);
void SetScriptingLiveObjectSource(ScriptingLiveObjectSource source);
ScriptingLiveObjectSource GetScriptingLiveObjectSource();
