#pragma once
// What the immediate-mode GUI asks of the player above it: the loop slots
// its input and repaint hooks go into, and the cursor lock (1 = locked).
// Null entries: no loop hooks, the cursor never locked.
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

struct IMGUIHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
    int (*getCursorLockState)() = nullptr;
};

inline constexpr HookEntry kIMGUIHookEntries[] = {
    VELKA_HOOK(IMGUIHooks, setPlayerLoopSlot),
    VELKA_HOOK(IMGUIHooks, getCursorLockState),
};
static_assert(HookEntriesCoverTable(kIMGUIHookEntries, sizeof(IMGUIHooks)));

const IMGUIHooks& GetIMGUIHooks();
void SetIMGUIHooks(const IMGUIHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(IMGUIHooks, GetIMGUIHooks, SetIMGUIHooks);
