#pragma once
// The player's wiring: every library's installer, called in level order from
// one place (uninstalled in reverse), and the view of every hook table that
// the wiring check walks. The tests' starters call the same installers.
// Threading: main thread, before PlayerWinMain and after it returns.
// Errors: none. Installing twice or uninstalling without installing is
// harmless.
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"

// The shell's own answers in the tables below it: the data folder, the
// preferences' identity, the crash report's extras, quitting, start-up
// errors, native plug-ins, the screen's resolution and the engine's classes
// and screen manager.
void InstallPlayerShellHooks();
void UninstallPlayerShellHooks();

// Deletes the offscreen framebuffer a batch-mode GL device draws into; the
// device's context must still be current.
void ReleaseBatchModeFramebuffer();

// Every installer, lowest library first.
void InstallPlayerHooks();
void UninstallPlayerHooks();

// A copy of every hook table as it stands, and views of those copies.
struct PlayerHookTables;
class PlayerHookTablesSnapshot
{
public:
    PlayerHookTablesSnapshot();
    ~PlayerHookTablesSnapshot();
    PlayerHookTablesSnapshot(const PlayerHookTablesSnapshot&) = delete;
    PlayerHookTablesSnapshot& operator=(const PlayerHookTablesSnapshot&) = delete;

    const std::vector<HookTableView>& GetViews() const { return m_Views; }

private:
    PlayerHookTables* m_Tables;
    std::vector<HookTableView> m_Views;
};
