#pragma once
// What the graphics device asks of the libraries above it: the texture and
// shader subsystems' reloads and the native plug-ins' render and device
// events.
// Threading: set on the main thread at start-up and shutdown; the plug-in
// entries are read on the render thread too (stored atomically).
// Errors: none; a null entry gives the default written next to it.
#include <cstdint>

#include "Runtime/Core/Utilities/HookTable.h"

using GfxRenderEventFunc = void (*)(int eventId);

struct GfxDeviceHooks
{
    // The resource reloads of ReloadGfxResources. Null: nothing is reloaded.
    void (*reloadTextures)() = nullptr;
    void (*rebuildShaders)() = nullptr;
    void (*releaseRenderTextures)() = nullptr;
    // The render-event entries of the loaded native plug-ins: writes at most
    // capacity callbacks and returns how many there are. Null: no plug-in
    // receives the event.
    int (*pluginRenderEvents)(GfxRenderEventFunc* out, int capacity) = nullptr;
    // The native plug-ins' device notification: the device's native pointer,
    // its renderer type and the event (0 created, 1 about to be destroyed, 2
    // before and 3 after a reset). Null: no plug-in hears of the device.
    void (*pluginDeviceEvent)(void* nativeDevice, int32_t rendererType, int32_t eventType) = nullptr;
};

inline constexpr HookEntry kGfxDeviceHookEntries[] = {
    VELKA_RESERVED_HOOK(GfxDeviceHooks, reloadTextures, "textures"),
    VELKA_RESERVED_HOOK(GfxDeviceHooks, rebuildShaders, "shaders"),
    VELKA_RESERVED_HOOK(GfxDeviceHooks, releaseRenderTextures, "render textures"),
    VELKA_HOOK(GfxDeviceHooks, pluginRenderEvents),
    VELKA_HOOK(GfxDeviceHooks, pluginDeviceEvent),
};
static_assert(HookEntriesCoverTable(kGfxDeviceHookEntries, sizeof(GfxDeviceHooks)));

// A copy of the table as it stands.
GfxDeviceHooks GetGfxDeviceHooks();
void SetGfxDeviceHooks(const GfxDeviceHooks& hooks);

// Fills the hooks of the libraries below with the device's answers: whether
// a device exists and whether it reads and writes sRGB surfaces. Installing
// twice is harmless; uninstalling clears what installing set.
void InstallGfxDeviceHooks();
void UninstallGfxDeviceHooks();
