#pragma once
// What the VR layer asks of the player shell, which sits above it: the pause
// state, the screen's stereoscopic output, the native plug-in loader and the
// player-loop slots its device's frame runs in.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"

struct VRHooks
{
    // The player's pause state (2: paused). Null: never paused.
    int (*playerPause)() = nullptr;
    // The screen shows a stereoscopic picture. Null: it does not.
    bool (*screenStereoscopic)() = nullptr;
    // The module handle of a native plug-in loaded by name, or null. Null
    // entry: no plug-in can be loaded.
    void* (*loadNativePlugin)(const char* name) = nullptr;
    // Writes player-loop slot 38-41 (null clears it). Null: no frame hooks.
    void (*setPlayerLoopSlot)(int slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kVRHookEntries[] = {
    VELKA_HOOK(VRHooks, playerPause),
    VELKA_HOOK(VRHooks, screenStereoscopic),
    VELKA_HOOK(VRHooks, loadNativePlugin),
    VELKA_HOOK(VRHooks, setPlayerLoopSlot),
};
static_assert(HookEntriesCoverTable(kVRHookEntries, sizeof(VRHooks)));

const VRHooks& GetVRHooks();
void SetVRHooks(const VRHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(VRHooks, GetVRHooks, SetVRHooks);
