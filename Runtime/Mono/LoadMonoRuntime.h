#pragma once
// Loading the scripting runtime library by name, binding its entry points
// into the table of MonoFunctions.h and creating the root domain.
//
// Threading: main thread only, once per process (the runtime cannot start
// twice), before any other thread uses the runtime; UnloadMonoRuntime after
// CleanupMono at shutdown.
// Errors: every failure is reported line by line through the start-up error
// lines and answers false, leaving nothing loaded.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

// A start-up error line, added to the start-up error list.
void ReportMonoStartupError(const char* message);

// The data folder's "Mono/libmonosgen-2.0.so" when that file exists, else
// the system's "libmonosgen-2.0.so.1" (found by the dynamic loader).
VelkaStr GetMonoLibraryPath(const VelkaStr& monoFolder);

// Loads libraryPath, binds the 211 entry points (from the library, else from
// our stand-ins), then sets up the root domain with the assembly folders (the
// "Managed" folder first), the configuration folder (the runtime's "etc") and
// the process arguments, which are UTF-8 already and passed whole. True when
// the root domain exists. A second call while loaded answers false.
bool LoadMonoRuntime(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder, const VelkaStr& libraryPath, int argc,
                     const char* const* argv);
// Clears the table, then releases the library if one is loaded. The runtime
// library itself stays mapped: threads it started may outlive its cleanup.
void UnloadMonoRuntime();
bool IsMonoRuntimeLoaded();
// A symbol of the loaded runtime library that the function table does not
// bind; null when the runtime is not loaded or lacks it.
void* FindMonoRuntimeSymbol(const char* name);

// Where an entry point of the table came from.
enum MonoEntrySource
{
    kMonoEntryUnbound = 0,
    kMonoEntryFromLibrary = 1,
    kMonoEntryFromStandIn = 2,
};
// kMonoEntryUnbound also for a name that is not in the table.
MonoEntrySource GetMonoEntrySource(const char* name);
