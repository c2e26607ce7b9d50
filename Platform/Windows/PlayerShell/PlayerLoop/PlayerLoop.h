#pragma once
// One frame of the game, in the order that modules and scripts rely on:
// pacing and the time advance, the module hook table, the fixed-step loop
// (physics, FixedUpdate), Update, LateUpdate, coroutines and delayed calls,
// rendering and presenting. The message loop calls PlayerLoop once per idle
// turn.
//
// gPlayerLoopCallbacks is exported from the executable: optional modules and
// native plug-ins write their slots once at set-up (the VR layer also when
// its device comes and goes); a null slot is skipped. The slots are named
// in Runtime/Core/Utilities/PlayerLoopSlots.h.
//
// Threading: main thread only (a debug check on entry). Work that other
// threads hand to the main thread (main-thread tasks, the global event
// queue) runs between frames, in step 18. Errors: a nested call logs
// "PlayerLoop called recursively!" and returns; a lost device skips the
// frame or its rendering with a log line.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

typedef void (*PlayerLoopCallback)();

// The type's name is the one plug-ins were built against.
struct PlayerLookCallbacks
{
    PlayerLoopCallback slots[kPlayerLoopSlotCount];
};
static_assert(sizeof(PlayerLookCallbacks) == kPlayerLoopSlotCount * sizeof(void*), "plain function pointers, one a slot");

extern "C" __attribute__((visibility("default"))) PlayerLookCallbacks gPlayerLoopCallbacks;

inline PlayerLoopCallback& PlayerLoopSlotCallback(PlayerLoopSlot slot) { return gPlayerLoopCallbacks.slots[size_t(slot)]; }

// Called twice in the frame when given (around the update-manager list).
class PlayerLoopExtraHook
{
public:
    virtual ~PlayerLoopExtraHook() = default;
    virtual void Call() = 0;
};

void PlayerLoop(bool batchMode, bool render, PlayerLoopExtraHook* extraHook);
// The player's form, for PlayerEngineHooks::playerLoop.
void PlayerLoop(bool batchMode, bool render);

// Pacing and the time advance: at most 1000 frames a second; vertical sync
// the device does itself is not emulated by waiting.
void LimitFrameRate();
// -1: none.
int GetTargetFrameRate();
void SetTargetFrameRate(int rate);
// The vertical-sync frame rate of the last LimitFrameRate (0 without vSync).
int GetVSyncFrameRate();

void UpdateCursorInsideView();
void PlayerRender();
void RenderStereoEyes();
bool EnsureDeviceValidForRendering();
void PlayerPresentFrame();

// The frame's own state, for tests and the benchmark.
struct PlayerLoopState
{
    bool inFrame = false;
    bool frameAwaitingPresent = false;
    bool presentAtEndOfFrame = true;
};
PlayerLoopState& GetPlayerLoopState();

// Whether the world plays; IsWorldPlaying unless replaced (the player
// always plays; tests run the frame of a world that does not).
using WorldPlayingFunction = bool (*)();
void SetWorldPlayingFunctionForTests(WorldPlayingFunction function); // null: IsWorldPlaying
