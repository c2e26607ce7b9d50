#include "Runtime/Mono/MonoRootDomain.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "External/Win32/RegularFile.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoStandIns.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingLoadingThread.h"
#include "Runtime/Mono/UnusedAssetScripting.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"

namespace
{
using FolderList = std::vector<VelkaStr, stl_allocator<VelkaStr, MemLabelIdentifier::kMemMono>>;
FolderList* s_PlatformFolders = nullptr;
VelkaStr s_RuntimeLibraryFolder;
// Read by the crash handler's signal entry: the runtime's code tables exist.
std::atomic<bool> s_RootDomainRunning{false};

bool IsFolder(const VelkaStr& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The text written from a signal handler: only async-signal-safe calls.
void AbortSignalHandler(int)
{
    static const char kText[] = "Received abort signal from the operating system\n";
    ssize_t ignored = write(STDOUT_FILENO, kText, sizeof(kText) - 1);
    (void)ignored;
}

void UnhandledManagedException(MonoObject* exception, void*)
{
    VelkaStr text = "(unknown)";
    if (exception != nullptr && monoapi::mono_object_to_string != nullptr)
    {
        MonoObject* thrown = nullptr;
        MonoString* described = monoapi::mono_object_to_string(exception, &thrown);
        if (described != nullptr && thrown == nullptr)
            text = scripting_cpp_string_for(described);
    }
    // The runtime may not be returned to from here: end the process the way
    // every fatal error does (logged, log closed, abort).
    const TempString message = FormatTempString("Fatal unhandled managed exception: %s", text.c_str());
    VELKA_FATAL(message.c_str());
}

// The runtime ends the process on an argument it cannot decode: each byte
// that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string ValidUTF8(const char* text)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*p != 0)
    {
        const unsigned c = *p;
        const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        uint32_t value = c & (0x3F >> (extra > 0 ? extra : 0));
        bool ok = extra >= 0;
        for (int i = 1; ok && i <= extra; ++i)
        {
            ok = (p[i] & 0xC0) == 0x80; // a terminating zero byte fails here
            value = value << 6 | (p[i] & 0x3F);
        }
        static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms, surrogates and values past U+10FFFF are invalid too.
        if (ok && value >= kMinimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
        {
            out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(extra + 1));
            p += extra + 1;
        }
        else
        {
            out += "\xEF\xBF\xBD";
            ++p;
        }
    }
    return out;
}

} // namespace

void RaiseScriptingExceptionForScene(ScriptingExceptionKind kind, const char* message)
{
    if (!s_RootDomainRunning.load())
    {
        VELKA_ERROR_RETURN_VOID(message);
    }
    if (kind == kScriptingNullReferenceException)
        Scripting::RaiseNullException("%s", message);
    Scripting::RaiseMonoException("%s", message);
}

VelkaStr MakeAbsolutePathLexically(const VelkaStr& path)
{
    if (path.empty())
        return VelkaStr();
    std::filesystem::path value(path.c_str());
    if (value.is_relative())
    {
        std::error_code error;
        std::filesystem::path base = std::filesystem::current_path(error);
        if (error)
            return VelkaStr();
        value = base / value;
    }
    std::string normal = value.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return VelkaStr(normal.c_str());
}

void SetMonoPaths(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder)
{
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        printf_console("Mono path[%d] = '%s'\n", static_cast<int>(i), assemblyFolders[i].c_str());
    printf_console("Mono config path = '%s'\n", configFolder.c_str());

    const VelkaStr first = assemblyFolders.empty() ? VelkaStr() : assemblyFolders[0];
    monoapi::mono_set_dirs(first.c_str(), configFolder.c_str());
    VelkaStr joined;
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
    {
        if (i != 0)
            joined += ':';
        joined += assemblyFolders[i];
    }
    monoapi::mono_set_assemblies_path(joined.c_str());

    if (s_PlatformFolders == nullptr)
        s_PlatformFolders = new FolderList();
    s_PlatformFolders->clear();
    s_PlatformFolders->reserve(assemblyFolders.size());
    for (const VelkaStr& folder : assemblyFolders)
        s_PlatformFolders->push_back(MakeAbsolutePathLexically(folder));
}

bool InitializeMonoRootDomain(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder, int argc, const char* const* argv)
{
    // The runtime cannot load from a folder whose name it cannot decode (it
    // ends the process inside its start-up): refused here, with the name.
    std::vector<VelkaStr> folders = assemblyFolders;
    folders.push_back(configFolder);
    for (const VelkaStr& folder : folders)
        if (ValidUTF8(folder.c_str()) != folder.c_str())
        {
            const TempString message = FormatTempString(
                "mono: the folder \"%s\" has a name that is not valid UTF-8, which the scripting runtime cannot load from", folder.c_str());
            ReportMonoStartupError(message.c_str());
            return false;
        }
    if (s_PlatformFolders == nullptr)
        s_PlatformFolders = new FolderList();
    OfferDebuggerAttach();
    SetMonoPaths(assemblyFolders, configFolder);
    monoapi::mono_config_parse(nullptr);

    signal(SIGABRT, &AbortSignalHandler);
    monoapi::mono_set_signal_chaining(1);
    if (monoapi::mono_set_crash_chaining != nullptr)
        monoapi::mono_set_crash_chaining(1);
    monoapi::mono_set_defaults(0, monoapi::mono_parse_default_optimizations(nullptr));
    // Kept for the process: the runtime may hold on to the pointers.
    static std::vector<std::string> s_Arguments;
    static std::vector<const char*> s_ArgumentPointers;
    s_Arguments.clear();
    for (int i = 0; i < argc; ++i)
        s_Arguments.push_back(ValidUTF8(argv[i]));
    s_ArgumentPointers.clear();
    for (const std::string& argument : s_Arguments)
        s_ArgumentPointers.push_back(argument.c_str());
    s_ArgumentPointers.push_back(nullptr);
    monoapi::mono_set_commandline_arguments(argc, s_ArgumentPointers.data(), nullptr);
    UnblockCollectorSignals();

    // The stock runtime has only the 4.x profile.
    MonoDomain* domain = monoapi::mono_jit_init_version("Velka Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return false;
    monoapi::mono_thread_set_main(monoapi::mono_thread_current());
    // The runtime has put in its fault handlers and its signal stack; the
    // crash handler goes back in front of them.
    s_RootDomainRunning.store(true);
    if (auto crashSignals = GetMonoHooks().crashSignals)
        crashSignals();
    monoapi::mono_velka_set_embeddinghostname("Velka");
    monoapi::mono_runtime_unhandled_exception_policy_set(0);
    if (monoapi::mono_install_unhandled_exception_hook != nullptr)
        monoapi::mono_install_unhandled_exception_hook(&UnhandledManagedException, nullptr);

    ResolveScriptingCoreLayouts();
    RegisterScriptingInternalCalls();
    return true;
}

bool IsPlatformAssemblyPath(const VelkaStr& folder)
{
    if (s_PlatformFolders == nullptr)
        return false;
    const VelkaStr absolute = MakeAbsolutePathLexically(folder);
    if (absolute.empty())
        return false;
    for (const VelkaStr& entry : *s_PlatformFolders)
        if (entry == absolute)
            return true;
    return false;
}

int PlatformAssemblyCallback(const char* path)
{
    VelkaStr folder = path != nullptr ? path : "";
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    const size_t slash = folder.rfind('/');
    folder = slash == VelkaStr::npos ? VelkaStr() : folder.substr(0, slash == 0 ? 1 : slash);
    const bool platform = IsPlatformAssemblyPath(folder);
    printf_console(platform ? "Platform assembly: %s (this message is harmless)\n"
                            : "Non platform assembly: %s (this message is harmless)\n",
                   path != nullptr ? path : "");
    return platform ? 1 : 0;
}

const char* FindPluginCallback(const char* name)
{
    const auto nativePluginPath = GetMonoHooks().nativePluginPath;
    return nativePluginPath != nullptr && name != nullptr ? nativePluginPath(name) : nullptr;
}

void SetMonoRuntimeLibraryFolder(const VelkaStr& monoFolder)
{
    VelkaStr base = monoFolder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (IsFolder(base + "/x86_64"))
        s_RuntimeLibraryFolder = base + "/x86_64";
    else if (IsFolder(base + "/x86"))
        s_RuntimeLibraryFolder = base + "/x86";
    else
        s_RuntimeLibraryFolder = base;
}

const VelkaStr& GetMonoRuntimeLibraryFolder() { return s_RuntimeLibraryFolder; }

void* DllImportFallbackLoad(const char* name, int, char** error, void*)
{
    // Absolute names are the runtime's own loader's business: by the file
    // system's rule, and any path from the root.
    if (name == nullptr || name[0] == '/' || IsAbsoluteFilePath(name))
        return nullptr;
    // The stock runtime has no plug-in lookup of its own: the callback it was
    // given is asked here.
    if (MonoFindPluginCallback callback = GetMonoStandInStore().findPluginCallback)
    {
        const char* pluginPath = callback(name);
        if (pluginPath != nullptr && pluginPath[0] != '\0')
            if (void* handle = dlopen(pluginPath, RTLD_LAZY | RTLD_LOCAL))
                return handle;
    }
    const VelkaStr path = s_RuntimeLibraryFolder + "/" + name;
    // The folder is the data folder's: what stands there that is not a
    // regular file (a named pipe would hold the loader's open for ever) is
    // not handed to the loader.
    struct stat info;
    int refused = 0;
    const int file = win32::OpenRegularFile(path.c_str(), O_RDONLY, 0, info, refused);
    if (file >= 0)
        close(file);
    void* handle = file >= 0 ? dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL) : nullptr;
    if (handle == nullptr && error != nullptr)
        printf_console("Fallback handler could not load library %s\n", path.c_str());
    return handle;
}

void* DllImportFallbackSymbol(void* handle, const char* name, char** error, void*)
{
    void* address = handle != nullptr && name != nullptr ? dlsym(handle, name) : nullptr;
    if (address == nullptr && error != nullptr)
        printf_console("Fallback handler could not load symbol %s\n", name != nullptr ? name : "");
    return address;
}

void* DllImportFallbackClose(void* handle, void*)
{
    if (handle != nullptr)
        dlclose(handle);
    return nullptr;
}

void InstallMonoNativeLibraryHooks(const VelkaStr& monoFolder)
{
    SetMonoRuntimeLibraryFolder(monoFolder);
    monoapi::mono_set_find_plugin_callback(&FindPluginCallback);
    monoapi::mono_dl_fallback_register(&DllImportFallbackLoad, &DllImportFallbackSymbol, &DllImportFallbackClose, nullptr);
}

bool IsRootDomainRunning() { return s_RootDomainRunning.load(); }

bool IsManagedCodeAddress(const void* instruction)
{
    if (!s_RootDomainRunning.load() || monoapi::mono_domain_get == nullptr || monoapi::mono_jit_info_table_find == nullptr)
        return false;
    // A thread the runtime does not know runs no managed code; asking the
    // code table from one would make the runtime complain.
    MonoDomain* domain = monoapi::mono_domain_get();
    return domain != nullptr && monoapi::mono_jit_info_table_find(domain, const_cast<void*>(instruction)) != nullptr;
}

void CleanupMono()
{
    s_RootDomainRunning.store(false);
    monoapi::mono_threads_set_shutting_down();
    monoapi::mono_runtime_set_shutting_down();
    monoapi::mono_thread_pool_cleanup();
    monoapi::mono_thread_suspend_all_other_threads();
    monoapi::mono_jit_cleanup(monoapi::mono_get_root_domain());
    delete s_PlatformFolders;
    s_PlatformFolders = nullptr;
}

std::vector<VelkaStr> GetPlatformAssemblyFolders()
{
    return s_PlatformFolders != nullptr ? std::vector<VelkaStr>(s_PlatformFolders->begin(), s_PlatformFolders->end())
                                        : std::vector<VelkaStr>();
}
