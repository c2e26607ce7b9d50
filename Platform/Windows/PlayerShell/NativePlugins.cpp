#include "Platform/Windows/PlayerShell/NativePlugins.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Scene/Managers/BuildSettings.h"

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

bool IsRegularFile(const VelkaStr& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

int CopyRenderEvents(GfxRenderEventFunc* out, int capacity)
{
    std::lock_guard<std::mutex> lock(s_PluginsMutex);
    int count = 0;
    for (const NativePlugin& plugin : s_Plugins)
        if (plugin.entries.renderEvent != nullptr && count < capacity)
            out[count++] = reinterpret_cast<GfxRenderEventFunc>(plugin.entries.renderEvent);
    return count;
}

void DeviceEvent(void* nativeDevice, int32_t rendererType, int32_t eventType)
{
    PluginsSetGraphicsDevice(nativeDevice, rendererType, static_cast<VelkaGfxDeviceEventType>(eventType));
}
} // namespace

VelkaStr GetPluginPathIn(const VelkaStr& dataFolder, const VelkaStr& name)
{
    if (dataFolder.empty() || !IsPlainFileName(name))
        return name;
    VelkaStr folder = AppendPathName(dataFolder, "Plugins");
    const VelkaStr architecture = AppendPathName(folder, "x86_64");
    if (IsDirectory(architecture))
        folder = architecture;
    for (const VelkaStr& file : {name + ".so", "lib" + name + ".so"})
    {
        const VelkaStr candidate = AppendPathName(folder, file);
        if (IsRegularFile(candidate))
            return candidate;
    }
    return name;
}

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
    // Loaded again for every call: the system counts the references and
    // answers the same handle, which registers once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr)
    {
        FindPluginEntryPoints(handle);
        if (outHandle != nullptr)
            *outHandle = handle;
    }
    return path;
}

void FindPluginEntryPoints(void* handle)
{
    NativePluginEntries entries;
    entries.setGraphicsDevice = Entry<PluginSetGraphicsDeviceFunc>(handle, "VelkaSetGraphicsDevice");
    entries.renderEvent = Entry<PluginRenderEventFunc>(handle, "VelkaRenderEvent");
    entries.getAudioEffectDefinitions =
        Entry<PluginGetAudioEffectDefinitionsFunc>(handle, "VelkaGetAudioEffectDefinitions");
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
    LoadNativePlugin(name, &handle);
    PluginsSetGraphicsDevice(nullptr, kPluginNullRendererType, kVelkaGfxDeviceEventInitialize);
    return handle != nullptr;
}

void LoadPreloadedPlugins()
{
    PreloadBuildSettingsPlugins();
}

void InstallNativePluginHooks()
{
    SetLoadNativePluginHook(&PreloadNativePlugin);
    SetPluginRenderEventProvider(&CopyRenderEvents);
    SetPluginDeviceEventHook(&DeviceEvent);
}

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
