#include "Platform/Windows/PlayerShell/NativePlugins.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/RegularFile.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
struct NativePlugin
{
    void* handle;
    NativePluginEntries entries;
};

std::mutex s_PathCacheMutex;
std::map<std::string, std::string> s_PathCache;

std::mutex s_PluginsMutex;
std::vector<NativePlugin> s_Plugins;

const VelkaStr* s_TestDataFolder = nullptr;

bool IsDirectory(const VelkaStr& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything but a folder is a candidate; the load check refuses what is no
// library, and says so.
bool IsCandidateFile(const VelkaStr& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

uint64_t ReadUnsigned(const unsigned char* bytes, int width, bool bigEndian)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
    return value;
}

bool ReadFully(int fd, void* buffer, size_t size, off_t offset)
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0)
    {
        const ssize_t got = pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// Where each program header lies in the file: offsets and sizes by ELF
// class (32- or 64-bit layout).
struct ElfLayout
{
    size_t headerSize, tableOffsetAt, entrySizeAt, entryCountAt;
    size_t entrySize, entryOffsetAt, entryFileSizeAt, wordSize;
};
constexpr ElfLayout kElf32{52, 28, 42, 44, 32, 4, 16, 4};
constexpr ElfLayout kElf64{64, 32, 54, 56, 56, 8, 32, 8};

std::string CheckProgramHeaders(int fd, uint64_t fileSize, const ElfLayout& elf, bool bigEndian)
{
    unsigned char header[64];
    if (fileSize < elf.headerSize || !ReadFully(fd, header, elf.headerSize, 0))
        return "its ELF header is cut short";
    const uint64_t tableOffset = ReadUnsigned(header + elf.tableOffsetAt, static_cast<int>(elf.wordSize), bigEndian);
    const uint64_t entrySize = ReadUnsigned(header + elf.entrySizeAt, 2, bigEndian);
    const uint64_t entryCount = ReadUnsigned(header + elf.entryCountAt, 2, bigEndian);
    if (entryCount == 0)
        return std::string();
    if (entrySize != elf.entrySize)
        return "its program headers have an unknown size";
    if (tableOffset > fileSize || entryCount * entrySize > fileSize - tableOffset)
        return "its program header table lies outside the file";
    for (uint64_t i = 0; i < entryCount; ++i)
    {
        unsigned char entry[56];
        if (!ReadFully(fd, entry, elf.entrySize, static_cast<off_t>(tableOffset + i * entrySize)))
            return "its program header table cannot be read";
        const uint64_t offset = ReadUnsigned(entry + elf.entryOffsetAt, static_cast<int>(elf.wordSize), bigEndian);
        const uint64_t size = ReadUnsigned(entry + elf.entryFileSizeAt, static_cast<int>(elf.wordSize), bigEndian);
        if (offset > fileSize || size > fileSize - offset)
        {
            char text[200];
            snprintf(text, sizeof(text), "program header %llu (%llu bytes at offset %llu) lies outside the file of %llu bytes",
                     static_cast<unsigned long long>(i), static_cast<unsigned long long>(size), static_cast<unsigned long long>(offset),
                     static_cast<unsigned long long>(fileSize));
            return text;
        }
    }
    return std::string();
}

// The loader maps the segments the program headers describe and touches
// them; a segment past the end of the file faults inside dlopen. Answers
// why the file must not be handed to dlopen, or an empty text. Class and
// byte order are only read: dlopen refuses a foreign one in its own words.
std::string CheckPluginFile(const VelkaStr& path)
{
    struct stat st;
    int error = 0;
    const int fd = win32::OpenRegularFile(path.c_str(), O_RDONLY, 0, st, error);
    if (fd < 0)
        return error == ENOTSUP || error == EISDIR ? std::string("it is not a regular file")
                                                   : std::string("it cannot be read: ") + strerror(error);
    std::string problem;
    unsigned char ident[16];
    if (!ReadFully(fd, ident, sizeof(ident), 0) || std::memcmp(ident,
                                                               "\x7f"
                                                               "ELF",
                                                               4) != 0)
        problem = "it is not an ELF file";
    else if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2))
        problem = "it is an ELF file of unknown class or byte order";
    else
        problem = CheckProgramHeaders(fd, static_cast<uint64_t>(st.st_size), ident[4] == 2 ? kElf64 : kElf32, ident[5] == 2);
    close(fd);
    return problem;
}

// The architecture's sub-folder when there is one.
VelkaStr PluginFolderIn(const VelkaStr& dataFolder)
{
    const VelkaStr folder = AppendPathName(dataFolder, "Plugins");
    const VelkaStr architecture = AppendPathName(folder, "x86_64");
    return IsDirectory(architecture) ? architecture : folder;
}

void LogRefusedPlugin(const VelkaStr& path, const char* reason)
{
    DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Native plug-in '%s' was not loaded: %s", path.c_str(), reason);
}

// Only a plain file name is looked for in the plug-in folder: separators,
// "." and ".." would reach outside it.
bool IsPlainFileName(const VelkaStr& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == 0)
            return false;
    return true;
}

template<class F>
F Entry(void* handle, const char* name)
{
    return reinterpret_cast<F>(dlsym(handle, name));
}

bool FindPlugin(size_t index, NativePlugin& plugin)
{
    std::lock_guard<std::mutex> lock(s_PluginsMutex);
    if (index >= s_Plugins.size())
        return false;
    plugin = s_Plugins[index];
    return true;
}

} // namespace

int NativePluginRenderEvents(GfxRenderEventFunc* out, int capacity)
{
    std::lock_guard<std::mutex> lock(s_PluginsMutex);
    int count = 0;
    for (const NativePlugin& plugin : s_Plugins)
        if (plugin.entries.renderEvent != nullptr && count < capacity)
            out[count++] = reinterpret_cast<GfxRenderEventFunc>(plugin.entries.renderEvent);
    return count;
}

void NativePluginDeviceEvent(void* nativeDevice, int32_t rendererType, int32_t eventType)
{
    PluginsSetGraphicsDevice(nativeDevice, rendererType, static_cast<VelkaGfxDeviceEventType>(eventType));
}

VelkaStr GetPluginPathIn(const VelkaStr& dataFolder, const VelkaStr& name)
{
    if (dataFolder.empty() || !IsPlainFileName(name))
        return name;
    const VelkaStr folder = PluginFolderIn(dataFolder);
    for (const VelkaStr& file : {name + ".so", "lib" + name + ".so"})
    {
        const VelkaStr candidate = AppendPathName(folder, file);
        if (IsCandidateFile(candidate))
            return candidate;
    }
    return name;
}

const char* ScriptNativePluginPath(const char* name)
{
    // A plain buffer: the runtime's threads end without our clean-up.
    thread_local char t_Path[4096];
    if (name == nullptr)
        return nullptr;
    const VelkaStr path = LoadNativePlugin(name, nullptr);
    if (path.empty() || path == name || path.size() >= sizeof(t_Path))
        return nullptr;
    std::memcpy(t_Path, path.c_str(), path.size() + 1);
    return t_Path;
}

namespace
{
constexpr HookRow kNativePluginHookRows[] = {
    VELKA_HOOK_ROW(MonoHooks, nativePluginPath, &ScriptNativePluginPath),
};
} // namespace

std::span<const HookRow> NativePluginHookRows() { return HookRows(kNativePluginHookRows); }

VelkaStr GetPluginPath(const VelkaStr& name)
{
    return GetPluginPathIn(s_TestDataFolder != nullptr ? *s_TestDataFolder : GetDataFolder(), name);
}

VelkaStr LoadNativePlugin(const VelkaStr& name, void** outHandle)
{
    VelkaStr path;
    {
        std::lock_guard<std::mutex> lock(s_PathCacheMutex);
        const std::string key(name.data(), name.size());
        auto found = s_PathCache.find(key);
        if (found == s_PathCache.end())
        {
            const VelkaStr resolved = GetPluginPath(name);
            found = s_PathCache.emplace(key, std::string(resolved.data(), resolved.size())).first;
        }
        path.assign(found->second.data(), found->second.size());
    }
    if (path.empty() || path == name)
        return path;
    const std::string problem = CheckPluginFile(path);
    if (!problem.empty())
    {
        LogRefusedPlugin(path, problem.c_str());
        return path;
    }
    // Loaded again for every call: the system counts the references and
    // answers the same handle, which registers once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = dlerror();
        LogRefusedPlugin(path, reason != nullptr ? reason : "dlopen refused it");
        return path;
    }
    FindPluginEntryPoints(handle);
    if (outHandle != nullptr)
        *outHandle = handle;
    return path;
}

void FindPluginEntryPoints(void* handle)
{
    NativePluginEntries entries;
    entries.setGraphicsDevice = Entry<PluginSetGraphicsDeviceFunc>(handle, "VelkaSetGraphicsDevice");
    entries.renderEvent = Entry<PluginRenderEventFunc>(handle, "VelkaRenderEvent");
    entries.getAudioEffectDefinitions = Entry<PluginGetAudioEffectDefinitionsFunc>(handle, "VelkaGetAudioEffectDefinitions");
    entries.load = Entry<PluginLoadFunc>(handle, "VelkaPluginLoad");
    entries.unload = Entry<PluginUnloadFunc>(handle, "VelkaPluginUnload");
    RegisterNativePlugin(handle, entries);
}

void RegisterNativePlugin(void* handle, const NativePluginEntries& entries)
{
    {
        std::lock_guard<std::mutex> lock(s_PluginsMutex);
        for (const NativePlugin& plugin : s_Plugins)
            if (plugin.handle == handle)
                return;
        s_Plugins.push_back(NativePlugin{handle, entries});
    }
    if (entries.load != nullptr)
        entries.load(GetVelkaInterfaces());
    HandEventQueueToPlugin(handle);
    if (entries.setGraphicsDevice != nullptr && IsGfxDeviceCreated())
    {
        GfxThreadOwnershipScope ownership;
        GfxDevice* device = GetRealGfxDevice();
        entries.setGraphicsDevice(device->GetNativeGfxDevice(), device->GetRenderer(), kVelkaGfxDeviceEventInitialize);
    }
}

void PluginsSetGraphicsDevice(void* device, int32_t rendererType, VelkaGfxDeviceEventType eventType)
{
    if (eventType == kVelkaGfxDeviceEventInitialize)
        SetPluginRendererType(rendererType);
    GetPluginDeviceEventCallbacks().Invoke(eventType);
    GlobalCallbacks::Get().gfxDeviceEvent.Invoke(eventType);
    NativePlugin plugin;
    for (size_t i = 0; FindPlugin(i, plugin); ++i)
        if (plugin.entries.setGraphicsDevice != nullptr)
            plugin.entries.setGraphicsDevice(device, rendererType, eventType);
}

void PluginsRenderEvent(int32_t eventId)
{
    if (!IsGfxDeviceCreated())
        return;
    GetRealGfxDevice()->IssuePluginEventToAllPlugins(eventId);
}

int GetNativePluginCount()
{
    std::lock_guard<std::mutex> lock(s_PluginsMutex);
    return static_cast<int>(s_Plugins.size());
}

int GetNativePluginAudioEffectDefinitions(int index, VelkaAudioEffectDefinition*** definitions)
{
    NativePlugin plugin;
    if (index < 0 || !FindPlugin(static_cast<size_t>(index), plugin) || plugin.entries.getAudioEffectDefinitions == nullptr)
        return 0;
    return plugin.entries.getAudioEffectDefinitions(definitions);
}

bool PreloadNativePlugin(const char* name)
{
    void* handle = nullptr;
    const VelkaStr given(name != nullptr ? name : "");
    const VelkaStr path = LoadNativePlugin(given, &handle);
    // A file that was found and refused has been logged with its reason.
    if (handle == nullptr && (path.empty() || path == given))
    {
        const VelkaStr dataFolder = s_TestDataFolder != nullptr ? *s_TestDataFolder : GetDataFolder();
        if (!IsPlainFileName(given))
            LogRefusedPlugin(given, "only a plain file name is looked for in the plug-in folder");
        else if (dataFolder.empty())
            LogRefusedPlugin(given, "there is no data folder to look in");
        else
        {
            const VelkaStr folder = PluginFolderIn(dataFolder);
            const VelkaStr reason =
                "neither " + AppendPathName(folder, given + ".so") + " nor " + AppendPathName(folder, "lib" + given + ".so") + " exists";
            LogRefusedPlugin(given, reason.c_str());
        }
    }
    PluginsSetGraphicsDevice(nullptr, kPluginNullRendererType, kVelkaGfxDeviceEventInitialize);
    return handle != nullptr;
}

void LoadPreloadedPlugins() { PreloadBuildSettingsPlugins(); }

GfxThreadOwnershipScope::GfxThreadOwnershipScope()
{
    if (IsGfxDeviceCreated() && !IsRealGfxDeviceThread())
    {
        m_Device = GetRealGfxDevice();
        m_Device->AcquireThreadOwnership();
    }
}

GfxThreadOwnershipScope::~GfxThreadOwnershipScope()
{
    if (m_Device != nullptr)
        m_Device->ReleaseThreadOwnership();
}

void SetNativePluginDataFolderForTests(const VelkaStr* dataFolder) { s_TestDataFolder = dataFolder; }

void ResetNativePluginsForTests()
{
    {
        std::lock_guard<std::mutex> lock(s_PathCacheMutex);
        s_PathCache.clear();
    }
    std::lock_guard<std::mutex> lock(s_PluginsMutex);
    s_Plugins.clear();
}
