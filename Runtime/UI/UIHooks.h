#pragma once
// What the canvas UI asks of the player above it: the loop slots its frame
// hooks go into. A null entry leaves the canvases without frame hooks.
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

struct UIHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kUIHookEntries[] = {
    VELKA_HOOK(UIHooks, setPlayerLoopSlot),
};
static_assert(HookEntriesCoverTable(kUIHookEntries, sizeof(UIHooks)));

const UIHooks& GetUIHooks();
void SetUIHooks(const UIHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(UIHooks, GetUIHooks, SetUIHooks);
