#pragma once
// What the web-request module asks of the player above it: the loop slot
// its per-frame pump goes into. Null: no pump (tests call it themselves).
// Threading: set on the main thread at start-up and shutdown; read on the
// main thread.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

struct WebRequestHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kWebRequestHookEntries[] = {
    VELKA_HOOK(WebRequestHooks, setPlayerLoopSlot),
};
static_assert(HookEntriesCoverTable(kWebRequestHookEntries, sizeof(WebRequestHooks)));

const WebRequestHooks& GetWebRequestHooks();
void SetWebRequestHooks(const WebRequestHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(WebRequestHooks, GetWebRequestHooks, SetWebRequestHooks);
