#pragma once
// What the platform services ask of the player shell above them: the
// company and product that name the preference store, what the crash
// handler adds to a report, and what a fatal exit must not lose.
// Threading: set on the main thread at start-up and shutdown; the crash
// entries are read inside the crash handler on any thread (stored
// atomically).
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"

struct PlatformHooks
{
    // Fills the company and product names of the preference store; false
    // when there are none. Null: none (the preferences live in memory).
    bool (*playerIdentity)(VelkaStr& companyName, VelkaStr& productName) = nullptr;
    // Called after the log copy with the crash folder; async-signal-safe.
    // Null: nothing more is written.
    void (*playerCrashCallback)(const char* crashFolderPath) = nullptr;
    // Which faults are the scripting runtime's (async-signal-safe): a fault
    // whose instruction address this answers true for goes to the action
    // that stood before the crash handler. Null: every fault is reported.
    bool (*crashRuntimeCodeTest)(const void* instruction) = nullptr;
    // Runs right before a fatal exit (winutils::DisplayErrorMessagesAndQuit),
    // after the display: the shell flushes and closes its log. Null: nothing.
    void (*beforeFatalExit)() = nullptr;
};

inline constexpr HookEntry kPlatformHookEntries[] = {
    VELKA_HOOK(PlatformHooks, playerIdentity),
    VELKA_HOOK(PlatformHooks, playerCrashCallback),
    VELKA_HOOK(PlatformHooks, crashRuntimeCodeTest),
    VELKA_HOOK(PlatformHooks, beforeFatalExit),
};
static_assert(HookEntriesCoverTable(kPlatformHookEntries, sizeof(PlatformHooks)));

// A copy of the table as it stands.
PlatformHooks GetPlatformHooks();
void SetPlatformHooks(const PlatformHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(PlatformHooks, GetPlatformHooks, SetPlatformHooks);
