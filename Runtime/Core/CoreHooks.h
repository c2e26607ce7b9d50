#pragma once
// What the core runtime asks of the libraries above it: the scripting
// runtime's view of log entries and the player settings' log choice.
// Threading: set on the main thread; read by the log writer on any thread
// (entries are stored atomically, so a reader sees an entry whole).
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/HookTable.h"

struct CoreHooks
{
    // Scripts' log callback for entries logged on the main thread. Null:
    // those go to managedLogFromAnyThread.
    ManagedLogCallback managedLog = nullptr;
    // The same for entries of every other thread (and of the main thread
    // while managedLog is null). Null: scripts see no such entries.
    ManagedLogCallback managedLogFromAnyThread = nullptr;
    // Fills the stack texts of an entry and may rewrite its file and line.
    // Null: entries carry no stack text (unless full native traces are on).
    StackTraceHook stackTrace = nullptr;
    // The player settings' choice of whether console output goes into the
    // log file: false while the settings are not loaded, else true with
    // usePlayerLog filled. Null: not loaded, console output goes to stdout.
    PlayerLogSettingQuery playerLogSetting = nullptr;
};

inline constexpr HookEntry kCoreHookEntries[] = {
    VELKA_HOOK(CoreHooks, managedLog),
    VELKA_HOOK(CoreHooks, managedLogFromAnyThread),
    VELKA_HOOK(CoreHooks, stackTrace),
    VELKA_HOOK(CoreHooks, playerLogSetting),
};
static_assert(HookEntriesCoverTable(kCoreHookEntries, sizeof(CoreHooks)));

// A copy of the table as it stands.
CoreHooks GetCoreHooks();
void SetCoreHooks(const CoreHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(CoreHooks, GetCoreHooks, SetCoreHooks);
