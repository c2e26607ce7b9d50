#pragma once
// What the VR layer asks of the player shell, which sits above it: the pause
// state, the screen's stereoscopic output, the native plug-in loader, the
// player-loop slots its device's frame runs in and the first scene's load.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

class AsyncOperation;

struct VRHooks
{
    // The player's pause state (2: paused). Null: never paused.
    int (*playerPause)() = nullptr;
    // The screen shows a stereoscopic picture. Null: it does not.
    bool (*screenStereoscopic)() = nullptr;
    // The module handle of a native plug-in loaded by name, or null. Null
    // entry: no plug-in can be loaded.
    void* (*loadNativePlugin)(const char* name) = nullptr;
    // Writes one of its VR* player-loop slots (null clears it). Null: no frame
    // hooks.
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
    // Loads the first scene: asynchronously, the operation with one
    // reference for the caller; else at once, null. Null entry: nothing
    // loads.
    AsyncOperation* (*loadFirstScene)(bool asynchronous) = nullptr;
};

inline constexpr HookEntry kVRHookEntries[] = {
    VELKA_HOOK(VRHooks, playerPause),       VELKA_HOOK(VRHooks, screenStereoscopic), VELKA_HOOK(VRHooks, loadNativePlugin),
    VELKA_HOOK(VRHooks, setPlayerLoopSlot), VELKA_HOOK(VRHooks, loadFirstScene),
};
static_assert(HookEntriesCoverTable(kVRHookEntries, sizeof(VRHooks)));

const VRHooks& GetVRHooks();
void SetVRHooks(const VRHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(VRHooks, GetVRHooks, SetVRHooks);
