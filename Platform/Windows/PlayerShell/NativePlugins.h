#pragma once
// Native plug-ins: libraries in the data folder's "Plugins" folder, loaded
// with dlopen (RTLD_NOW | RTLD_LOCAL) and never unloaded. Each library's
// optional entry points (PluginInterface.h) are found and recorded once per
// library, however often and under whatever names it is loaded; the load
// entry hears the interface registry, the device entries hear the graphics
// device's creation, resets and destruction, the render entries the
// device's plug-in events.
//
// Threading: LoadNativePlugin may be called from any thread (the scripting
// runtime resolves native calls where they happen): the path cache and the
// plug-in list each have a lock, never held while a plug-in runs. The device
// and render notifications come from the device's own calls.
// Errors: a file that is not a regular ELF file whose program headers lie
// within it is refused before dlopen (which would fault on it), and every
// refusal, dlopen's own included, is logged with its reason; the caller sees
// the path and fails on its own. A name that is not a plain file name, or
// has no file in the plug-in folder, is answered unchanged and not loaded.
#include <cstdint>
#include <span>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

// The library path for a plug-in name: in <dataFolder>/Plugins, or in its
// "x86_64" folder when that is a directory (the plug-in folder itself is
// then not tried), name + ".so", then "lib" + name + ".so", when it is
// there and no folder; otherwise the name itself.
VelkaStr GetPluginPathIn(const VelkaStr& dataFolder, const VelkaStr& name);
// The same for the player's data folder.
VelkaStr GetPluginPath(const VelkaStr& name);

// Resolves the name once (cached for the process) and, when it names a file
// of the plug-in folder, loads and registers the library; outHandle (when
// given) receives the handle. Answers the cached path.
VelkaStr LoadNativePlugin(const VelkaStr& name, void** outHandle);

struct NativePluginEntries
{
    PluginSetGraphicsDeviceFunc setGraphicsDevice = nullptr;
    PluginRenderEventFunc renderEvent = nullptr;
    PluginGetAudioEffectDefinitionsFunc getAudioEffectDefinitions = nullptr;
    PluginLoadFunc load = nullptr;
    PluginUnloadFunc unload = nullptr;
};
// Looks the entries up by name and registers the library.
void FindPluginEntryPoints(void* handle);
// Once per handle: records the entries, calls the load entry with the
// interface registry, "VelkaSetEventQueue" with the global event queue, and,
// when a device exists, the device entry with it and event 0.
void RegisterNativePlugin(void* handle, const NativePluginEntries& entries);

// Event 0 remembers the renderer type for the graphics interface; the
// device-event listeners hear the event, then every plug-in's device entry
// in load order (one registered meanwhile included).
void PluginsSetGraphicsDevice(void* device, int32_t rendererType, VelkaGfxDeviceEventType eventType);
// Each render entry in load order between the real device's
// BeforePluginEvent and AfterPluginEvent; nothing without a device.
void PluginsRenderEvent(int32_t eventId);

int GetNativePluginCount();
// The length the plug-in's audio-effect entry answers; 0 for an index out of
// range or a plug-in without that entry.
int GetNativePluginAudioEffectDefinitions(int index, VelkaAudioEffectDefinition*** definitions);

// A script's platform-invoke library name (MonoHooks::nativePluginPath):
// LoadNativePlugin's path when the name is a plug-in of the data folder,
// else null. The text lives until the calling thread's next call.
const char* ScriptNativePluginPath(const char* name);
// The plug-ins' answers in the tables below: the scripts' plug-in lookup.
std::span<const HookRow> NativePluginHookRows();

// The build settings' preload: each name loaded, then announced to every
// plug-in as "initialise" with the null renderer and no device.
bool PreloadNativePlugin(const char* name);
void LoadPreloadedPlugins();

// The device's hooks (GfxDeviceHooks): the render entries of the loaded
// plug-ins, at most capacity, and their count; the device notification.
int NativePluginRenderEvents(GfxRenderEventFunc* out, int capacity);
void NativePluginDeviceEvent(void* nativeDevice, int32_t rendererType, int32_t eventType);

// For a caller on the main thread that must use the real device: takes the
// device's thread ownership unless this already is the device's thread.
class GfxThreadOwnershipScope
{
public:
    GfxThreadOwnershipScope();
    ~GfxThreadOwnershipScope();
    GfxThreadOwnershipScope(const GfxThreadOwnershipScope&) = delete;
    GfxThreadOwnershipScope& operator=(const GfxThreadOwnershipScope&) = delete;

private:
    GfxDevice* m_Device = nullptr;
};

// Test control: the data folder to resolve in (null: the player's), and a
// fresh cache and plug-in list (libraries stay loaded).
void SetNativePluginDataFolderForTests(const VelkaStr* dataFolder);
void ResetNativePluginsForTests();
