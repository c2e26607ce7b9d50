#pragma once
// What the application paths ask of the player shell and the player
// settings, which come later in start-up.
// Threading: set on the main thread at start-up and shutdown; read on it.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"

struct FilesHooks
{
    // The game's data folder. Null: none (empty paths).
    VelkaStr (*dataFolder)() = nullptr;
    // The names the persistent and cache folders are made under. Null: empty.
    VelkaStr (*companyName)() = nullptr;
    VelkaStr (*productName)() = nullptr;
};

inline constexpr HookEntry kFilesHookEntries[] = {
    VELKA_HOOK(FilesHooks, dataFolder),
    VELKA_HOOK(FilesHooks, companyName),
    VELKA_HOOK(FilesHooks, productName),
};
static_assert(HookEntriesCoverTable(kFilesHookEntries, sizeof(FilesHooks)));

const FilesHooks& GetFilesHooks();
void SetFilesHooks(const FilesHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(FilesHooks, GetFilesHooks, SetFilesHooks);
