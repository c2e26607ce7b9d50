#pragma once
// What the animation library asks of the player above it: writing its
// per-frame update into the player loop's slots. Null entries do nothing
// (no player loop: tests drive the manager themselves).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"

struct AnimationHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(int slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kAnimationHookEntries[] = {
    VELKA_HOOK(AnimationHooks, setPlayerLoopSlot),
};
static_assert(HookEntriesCoverTable(kAnimationHookEntries, sizeof(AnimationHooks)));

const AnimationHooks& GetAnimationHooks();
void SetAnimationHooks(const AnimationHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(AnimationHooks, GetAnimationHooks, SetAnimationHooks);

// The legacy animation's player-loop slots: 10 is called, 9 only written.
inline constexpr int kLegacyAnimationSlots[] = {9, 10};
