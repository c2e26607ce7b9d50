#pragma once
// Configuring the scripting runtime and creating its one root domain, the
// hooks it is given (native plug-in lookup, a fallback loader for native
// libraries, the platform-assembly test) and stopping it at shutdown.
//
// Threading: set-up and CleanupMono on the main thread. The plug-in, fallback
// and platform callbacks run on whatever thread the runtime resolves a
// platform-invoke declaration or loads an assembly on; they only read the
// folder list and the library folder, written before any script runs and
// freed after the runtime stopped.
// Errors: the callbacks never fail; they answer null or false and print the
// console lines below.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/SceneHooks.h"

// Called once by LoadMonoRuntime after the table is bound.
bool InitializeMonoRootDomain(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder, int argc,
                              const char* const* argv);
// Prints the path lines, hands the first assembly folder and the
// configuration folder to the runtime, the folders joined with ":" as its
// search path (it splits on ":" on Linux) and fills the platform folder list.
void SetMonoPaths(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder);
// Made absolute lexically (from the working folder, "." and ".." folded, no
// trailing "/"); empty stays empty.
VelkaStr MakeAbsolutePathLexically(const VelkaStr& path);
bool IsPlatformAssemblyPath(const VelkaStr& folder);
// The runtime's platform callback: whether the assembly at path lies in one
// of the assembly folders. Non-zero for true.
int PlatformAssemblyCallback(const char* path);

// Resolves a platform-invoke library name to a native plug-in's path
// through MonoHooks::nativePluginPath; null or empty when it is no plug-in.
const char* FindPluginCallback(const char* name);

// The folder the fallback loader joins names to: its "x86_64" subfolder when
// that is a folder, else "x86" when that is, else monoFolder itself.
void SetMonoRuntimeLibraryFolder(const VelkaStr& monoFolder);
const VelkaStr& GetMonoRuntimeLibraryFolder();
void* DllImportFallbackLoad(const char* name, int flags, char** error, void* userData);
void* DllImportFallbackSymbol(void* handle, const char* name, char** error, void* userData);
void* DllImportFallbackClose(void* handle, void* userData);
// Gives the runtime the plug-in callback and the fallback loader (once the
// root domain exists, before any script assembly loads).
void InstallMonoNativeLibraryHooks(const VelkaStr& monoFolder);

// Whether the root domain is up: from its start until CleanupMono.
bool IsRootDomainRunning();
// Raises a managed exception for scene code (SceneHooks::raiseScriptingException);
// before the root domain starts and after it stops, logs the message as an
// error and returns.
void RaiseScriptingExceptionForScene(ScriptingExceptionKind kind, const char* message);
// Whether the instruction lies in code the runtime compiled, asked on the
// calling thread: false on a thread the runtime does not know, before the
// root domain exists and from CleanupMono on. Async-signal-safe as far as
// the runtime's own fault handler is (the crash handler asks it there).
bool IsManagedCodeAddress(const void* instruction);

// Stops the runtime: shutting-down flags, thread pool, other threads, then
// the root domain. The library is released later by UnloadMonoRuntime.
void CleanupMono();

// The folders as the platform test compares them (for tests).
std::vector<VelkaStr> GetPlatformAssemblyFolders();
