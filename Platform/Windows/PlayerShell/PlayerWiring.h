#pragma once
// The player's wiring: every library's row list, installed in level order
// from one place (uninstalled in reverse), the few wiring steps that are no
// table entries, and the view of every hook table that the wiring check
// walks. The tests' starters install the same row lists. The shell's own
// row lists below are its adapters; the other libraries' lists stand next
// to the code whose hooks they fill.
// Threading: main thread, before PlayerWinMain and after it returns.
// Errors: none. Installing twice or uninstalling without installing is
// harmless.
#include <span>
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"

// The shell's own answers in the tables below it: the data folder, the
// preferences' identity, the crash report's extras, quitting, start-up
// errors, native plug-ins, the screen's resolution and the engine's classes
// and screen manager.
std::span<const HookRow> PlayerShellHookRows();
// The shell's GL device creators, which add the batch-mode back buffer.
std::span<const HookRow> PlayerDeviceHookRows();
// The audio module's steps in the frame, pause, quit and scene replacement.
std::span<const HookRow> PlayerAudioHookRows();
// The VR layer's player services, and its frame-pacing, pause and
// graphics-shutdown steps.
std::span<const HookRow> PlayerVRHookRows();
// The 3D physics module's mouse-event step of the frame.
std::span<const HookRow> PlayerPhysicsHookRows();
// The text module's player-loop slot and its share of the engine clean-up.
std::span<const HookRow> PlayerTextHookRows();
// The legacy animation's player-loop slots.
std::span<const HookRow> PlayerAnimationHookRows();
std::span<const HookRow> PlayerUIHookRows();
// The immediate-mode GUI's loop slots and the cursor lock it reads.
std::span<const HookRow> PlayerIMGUIHookRows();
std::span<const HookRow> PlayerWebRequestHookRows();
std::span<const HookRow> PlayerNavigationHookRows();

// Deletes the offscreen framebuffer a batch-mode GL device draws into; the
// device's context must still be current.
void ReleaseBatchModeFramebuffer();

// One library's row list, named for the wiring check's reports.
struct PlayerHookRowList
{
    const char* library;
    std::span<const HookRow> (*rows)();
};
// Every library's row list that the player installs, lowest library first.
std::span<const PlayerHookRowList> PlayerHookRowLists();

// Every row list, lowest library first, then the wiring steps; uninstalling
// takes the steps back, then the rows, in reverse.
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
