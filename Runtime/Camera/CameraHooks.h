#pragma once
// What the camera library asks of subsystems above it, and its installer,
// which fills the loading library's per-frame renderer update with the
// renderers' own (the player's wiring calls it with every other installer).
// Threading: the table is set on the main thread at start-up and shutdown.
// Errors: none; a null entry does nothing.
#include "Runtime/Core/Utilities/HookTable.h"

struct CameraHooks
{
    // Before the per-frame renderer update: the particle module's.
    void (*preUpdateAllRenderers)() = nullptr;
    // The screen manager's current size; null answers 0 x 0.
    void (*getScreenSize)(int* width, int* height) = nullptr;
    // The number of displays; null answers 1 (the main display).
    int (*getDisplayCount)() = nullptr;
    // A display's rendering size; false when it does not exist (null: none).
    bool (*getDisplaySize)(int index, int* width, int* height) = nullptr;
};

inline constexpr HookEntry kCameraHookEntries[] = {
    VELKA_RESERVED_HOOK(CameraHooks, preUpdateAllRenderers, "particle systems"),
    VELKA_RESERVED_HOOK(CameraHooks, getScreenSize, "player shell"),
    VELKA_RESERVED_HOOK(CameraHooks, getDisplayCount, "player shell"),
    VELKA_RESERVED_HOOK(CameraHooks, getDisplaySize, "player shell"),
};
static_assert(HookEntriesCoverTable(kCameraHookEntries, sizeof(CameraHooks)));

const CameraHooks& GetCameraHooks();
void SetCameraHooks(const CameraHooks& hooks);

// The per-frame renderer update: the pre-update entry, then every queued
// renderer with the deferred ones merged in.
void UpdateAllRenderers();
// The first step of the frame: the renderer scene's became-invisible
// notifications of the last frame (nothing without a scene).
void SendRendererVisibilityNotifications();

void InstallCameraHooks();
void UninstallCameraHooks();
