#include "Runtime/Mono/LoadMonoRuntime.h"

#include "Runtime/Core/Logging/StartupErrors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoStandIns.h"

namespace monoapi
{
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) ret(*name) params = nullptr;
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
#define VELKA_MONO_SUPPORT(ret, name, params) ret(*name) params = nullptr;
#include "Runtime/Mono/MonoSupportList.h"
#undef VELKA_MONO_SUPPORT
}

namespace
{
void* s_Library = nullptr;

const char* const kEntryNames[] = {
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) #name,
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
};
MonoEntrySource s_EntrySources[kMonoFunctionCount] = {};

void ClearTable()
{
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) monoapi::name = nullptr;
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
#define VELKA_MONO_SUPPORT(ret, name, params) monoapi::name = nullptr;
#include "Runtime/Mono/MonoSupportList.h"
#undef VELKA_MONO_SUPPORT
    for (MonoEntrySource& source : s_EntrySources)
        source = kMonoEntryUnbound;
}

void* Resolve(void* library, int index, bool hasStandIn, bool& missing)
{
    const char* name = kEntryNames[index];
    if (void* address = dlsym(library, name))
    {
        s_EntrySources[index] = kMonoEntryFromLibrary;
        return address;
    }
    if (hasStandIn)
    {
        if (void* standIn = FindMonoStandIn(name))
        {
            s_EntrySources[index] = kMonoEntryFromStandIn;
            return standIn;
        }
    }
    const TempString message = FormatTempString("mono: function %s not found", name);
    ReportMonoStartupError(message.c_str());
    missing = true;
    return nullptr;
}

// Every name is looked up, so one run reports all that are missing.
bool BindTable(void* library)
{
#define VELKA_MONO_SUPPORT(ret, name, params) monoapi::name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
#include "Runtime/Mono/MonoSupportList.h"
#undef VELKA_MONO_SUPPORT
    bool missing = false;
    int index = 0;
#define VELKA_MONO_FUNCTION(standIn, ret, name, params) \
    monoapi::name = reinterpret_cast<ret(*) params>(Resolve(library, index++, standIn != 0, missing));
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
    return !missing;
}

void ReleaseLibrary()
{
    ClearTable();
    ResetMonoStandIns();
    if (s_Library != nullptr)
    {
        dlclose(s_Library);
        s_Library = nullptr;
    }
}
}

namespace
{
bool EndsWithIgnoringCase(const char* name, const char* suffix)
{
    const size_t length = std::strlen(name);
    const size_t suffixLength = std::strlen(suffix);
    return length >= suffixLength && strcasecmp(name + length - suffixLength, suffix) == 0;
}

// The runtime opens the assemblies it resolves by itself (the core library
// first) and its configuration, with opens that wait for a pipe's writer and
// reads that never end on a device. It is handed only folders whose
// candidates are regular files: each one that is not is named, and the
// runtime is not started.
bool CheckRuntimeFiles(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder)
{
    std::vector<VelkaStr> folders = assemblyFolders;
    if (!assemblyFolders.empty())
        folders.push_back(assemblyFolders[0] + "/mono/4.5"); // the framework folder under the assembly root
    std::vector<VelkaStr> paths;
    for (const VelkaStr& folder : folders)
    {
        DIR* listing = folder.empty() ? nullptr : opendir(folder.c_str());
        if (listing == nullptr)
            continue;
        while (const dirent* entry = readdir(listing))
            if (EndsWithIgnoringCase(entry->d_name, ".dll") || EndsWithIgnoringCase(entry->d_name, ".exe"))
                paths.push_back(folder + "/" + entry->d_name);
        closedir(listing);
    }
    if (!configFolder.empty())
        paths.push_back(configFolder + "/mono/config");
    bool ok = true;
    for (const VelkaStr& path : paths)
    {
        struct stat info;
        if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        {
            ReportMonoStartupError(NotRegularFileMessage(path.c_str(), info.st_mode).c_str());
            ok = false;
        }
    }
    return ok;
}
} // namespace

void ReportMonoStartupError(const char* message) { AddErrorMessage("%s", message); }

VelkaStr GetMonoLibraryPath(const VelkaStr& monoFolder)
{
    VelkaStr path = monoFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += "libmonosgen-2.0.so";
    struct stat info;
    if (!monoFolder.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return path;
    return "libmonosgen-2.0.so.1";
}

bool LoadMonoRuntime(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder, const VelkaStr& libraryPath, int argc,
                     const char* const* argv)
{
    if (s_Library != nullptr)
    {
        ReportMonoStartupError("mono: the runtime is already loaded (it starts once per process)");
        return false;
    }
    // Stock 6.8 suspends threads "hybrid" by default, and not all of its
    // embedding calls are safe under it: a collection that starts inside one
    // (mono_string_from_utf16, for one) aborts the process. The runtime reads
    // this before it starts its threads.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    if (!CheckRuntimeFiles(assemblyFolders, configFolder))
        return false;
    dlerror();
    s_Library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    const int error = errno;
    if (s_Library == nullptr)
    {
        const char* reason = dlerror();
        TempString message = FormatTempString("Unable to load mono library from \"%s\" (error = %d).", libraryPath.c_str(), error);
        ReportMonoStartupError(message.c_str());
        message = FormatTempString("dlerror: %s", reason != nullptr ? reason : "(none)");
        ReportMonoStartupError(message.c_str());
        return false;
    }
    if (!BindTable(s_Library))
    {
        ReleaseLibrary();
        return false;
    }

    // An empty argument list still hands the runtime one (empty) text.
    static const char* const kNoArguments[] = {"", nullptr};
    if (argc <= 0 || argv == nullptr)
    {
        argc = 0;
        argv = kNoArguments;
    }
    if (!InitializeMonoRootDomain(assemblyFolders, configFolder, argc, argv))
    {
        ReportMonoStartupError("mono: initialization failed");
        ReleaseLibrary();
        return false;
    }
    // Keep the runtime mapped however the handle is released: its threads and
    // the signal handlers it installed may run after its cleanup. Its symbols
    // go global here: the native helpers it opens itself later (number
    // formatting, files, sockets) link against them.
    dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
}

void UnloadMonoRuntime() { ReleaseLibrary(); }

bool IsMonoRuntimeLoaded() { return s_Library != nullptr; }

void* FindMonoRuntimeSymbol(const char* name) { return s_Library != nullptr ? dlsym(s_Library, name) : nullptr; }

MonoEntrySource GetMonoEntrySource(const char* name)
{
    for (int i = 0; i < kMonoFunctionCount; ++i)
        if (std::strcmp(kEntryNames[i], name) == 0)
            return s_EntrySources[i];
    return kMonoEntryUnbound;
}

#if VELKA_SANITIZE
// The runtime keeps much of what it allocated past its cleanup (its class and
// image tables): the leak checker of every process that loads it is told
// that what the runtime allocated is its own. The same for the software GL
// driver's blocks that outlive a window-context switch, and the software
// Vulkan driver's that a render thread's device leaves at exit: their frames
// carry no frame pointers, so a report could not name a caller of ours anyway.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmonosgen-2.0.so\nleak:swrast_dri.so\nleak:libvulkan_lvp.so\n"; }
#endif
