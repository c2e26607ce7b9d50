/*
 * Moves the player between running, pausing and paused, tells scripts, audio, input and the VR
 * device about it, and carries out a quit. The pause state lives in the shared PlayerState, and
 * subsystems are reached through the shell's hook table, where a null step is skipped. A quit
 * first broadcasts to scripts, which may clear the quit flag to refuse it; after acceptance the
 * shutdown steps run in a fixed order. The quit flag has two homes, one here and one in the input
 * manager, and the getter merges them.
 */
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"

#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#define ASSERT_MAIN_THREAD() AssertMsg(Thread::CurrentThreadIsMainThread(), "Pause, focus and quit belong to the main thread")

namespace
{
// A request made before the input manager is loaded, or in a player
// without one; the manager's own flag wins once it exists.
bool s_QuitRequestedWithoutInput = false;
// -1 until computed: the switch is taken once per process.
int s_FocusMessages = -1;

// The flag travels as an integer 0 or 1 tagged as a bool.
void SendBoolToEveryone(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetInt(value ? 1 : 0, kMessageDataBool);
    SendMessageToEveryone(message, data);
}

void ResetPressedInput()
{
    if (const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems; steps.inputResetPressedState != nullptr)
        steps.inputResetPressedState();
}

void TellVRDevice(bool paused)
{
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    if (GetIVRDevice() != nullptr && steps.vrSetPaused != nullptr)
        steps.vrSetPaused(paused);
}

// The argument is true on a resume as well as on a pause, so it does not mirror the player's pause
// state.
void RestartTimeManagerFrame()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(true);
}

// The comparison is strict: a game built with exactly 2.6.1f3 gets no focus messages. A first call
// without build settings would fix the answer at off for the whole process; SendFocusMessage
// returns before that can happen.
bool FocusMessagesOn()
{
    if (s_FocusMessages == -1)
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        s_FocusMessages = build != nullptr && build->GetNumericVersion() > GetNumericVersion("2.6.1f3") ? 1 : 0;
    }
    return s_FocusMessages == 1;
}

// A manager that is not loaded is skipped, so either one may be absent.
void CallNetworkManagers(void (GameManager::*call)())
{
    for (int slot : {int(ManagerContext::kNetworkManager), int(ManagerContext::kMasterServerInterface)})
        if (Object* manager = GetManagerPtrFromContext(slot))
            (static_cast<GameManager*>(manager)->*call)();
}
} // namespace

int GetPlayerPause() { return GetPlayerState().pause; }

void SetPlayerPause(int state, bool notify)
{
    ASSERT_MAIN_THREAD();
    PlayerState& player = GetPlayerState();
    // A paused player cannot go back to pausing, only to running. Repeating the current state has
    // no effect and sends no second message.
    if (state == player.pause || (player.pause == kPlayerPaused && state == kPlayerPausing))
        return;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // Receives the new state as an argument because player.pause still holds the old one here.
    SetAudioPaused(state);
    RestartTimeManagerFrame();
    // The cursor is let go only on the full pause; while pausing, the last frame still runs with
    // it unchanged.
    if (state == kPlayerPaused)
    {
        if (ScreenManager* screen = GetScreenManager())
        {
            screen->SetCursorInsideView(false);
            screen->SetAllowCursorLock(false);
        }
    }
    else if (state == kPlayerRunning)
        ResetPressedInput();
    player.pause = state;
    // Pausing stays silent. Going from running through pausing to paused therefore sends scripts
    // one pause message, at the end.
    if (state == kPlayerPausing)
        return;
    // Without notify only the scripts are left out; the VR device is still told.
    if (notify)
        SendBoolToEveryone(kPlayerPause, state == kPlayerPaused);
    TellVRDevice(state == kPlayerPaused);
}

void SetAudioPaused(int state)
{
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    bool paused = state != kPlayerRunning;
    // Asked only on a resume: the application may keep audio paused while the game runs, but it
    // cannot keep audio playing through a pause.
    if (!paused && GetIApplication() != nullptr && steps.applicationKeepsAudioPaused != nullptr)
        paused = steps.applicationKeepsAudioPaused();
    if (steps.audioSetPause != nullptr)
        steps.audioSetPause(paused);
}

void SendFocusMessage(bool focused)
{
    ASSERT_MAIN_THREAD();
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // Pressed input is reset before any handler runs, and also for games that get no focus
    // messages.
    if (!focused)
        ResetPressedInput();
    if (FocusMessagesOn())
        SendBoolToEveryone(kPlayerFocus, focused);
}

void SendInitialPauseAndFocus()
{
    ASSERT_MAIN_THREAD();
    // Sent directly because SetPlayerPause would return early for an unchanged state, and scripts
    // would miss their first message.
    SendBoolToEveryone(kPlayerPause, GetPlayerPause() == kPlayerPaused);
    ScreenManager* screen = GetScreenManager();
    // Without a screen manager the player counts as focused.
    SendFocusMessage(screen == nullptr || screen->HasFocus());
}

bool GetRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetRunInBackground() : GetPlayerState().runInBackground;
}

void SetRunInBackground(bool run)
{
    ASSERT_MAIN_THREAD();
    // Returns before the resume below, so setting true again does not wake a paused player.
    if (run == GetRunInBackground())
        return;
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->SetRunInBackground(run);
    else
        GetPlayerState().runInBackground = run;
    PlayerState& player = GetPlayerState();
    // Only switching on acts at once, and from pausing as well as paused. Switching off stores the
    // setting and leaves the pause state alone.
    if (!run || player.pause == kPlayerRunning || GetBuildSettingsPtr() == nullptr)
        return;
    // From here on the steps match SetPlayerPause going to running with notify set.
    SetAudioPaused(kPlayerRunning);
    RestartTimeManagerFrame();
    ResetPressedInput();
    player.pause = kPlayerRunning;
    SendBoolToEveryone(kPlayerPause, false);
    TellVRDevice(false);
}

// Reading also moves an early request into the input manager, so this is more than a plain getter.
bool GetQuitRequested()
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return s_QuitRequestedWithoutInput;
    // The manager holds the request once it exists, so Application.CancelQuit,
    // which clears only the manager's flag, takes it back.
    input->quitRequested = input->quitRequested || s_QuitRequestedWithoutInput;
    // Without this, an early request would return on the next read after a script had cancelled
    // it.
    s_QuitRequestedWithoutInput = false;
    return input->quitRequested;
}

void SetQuitRequested(bool requested)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        input->quitRequested = requested;
        // Clears the early request too; otherwise setting false here would be turned back into
        // true by the next GetQuitRequested.
        s_QuitRequestedWithoutInput = false;
    }
    else
        s_QuitRequestedWithoutInput = requested;
}

bool BroadcastApplicationQuit(bool force)
{
    ASSERT_MAIN_THREAD();
    // Without player settings the quit is accepted at once: no message is sent, and the audio,
    // network and cursor steps below are skipped.
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    // Raised before the broadcast so that a handler has something to clear. If the flag is down
    // afterwards, the quit was refused, unless it is forced.
    SetQuitRequested(true);
    MessageData data;
    SendMessageToEveryone(kPlayerQuit, data);
    if (!force && !GetQuitRequested())
        return false;
    // The quit is final from here on; nothing below can refuse it, so subsystems are told only
    // now.
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    if (steps.audioOnApplicationQuit != nullptr)
        steps.audioOnApplicationQuit();
    CallNetworkManagers(&GameManager::NetworkOnApplicationQuit);
    if (ScreenManager* screen = GetScreenManager())
    {
        // Gives the user a visible, free cursor again before the shutdown begins.
        screen->SetCursorVisible(true);
        screen->SetCursorInsideView(false);
        screen->SetCursorLockState(kCursorLockNone);
        screen->SetAllowCursorLock(false);
    }
    // The preload manager takes no more work: its thread stops here and
    // the manager goes with the shutdown chain.
    if (GetPreloadManagerPtr() != nullptr)
        StopPreloadManager();
    return true;
}

void RunExitCallbacks() { GlobalCallbacks::Get().playerQuit.Invoke(); }

bool RequestQuit(bool force)
{
    ASSERT_MAIN_THREAD();
    PlayerState& player = GetPlayerState();
    // Written directly rather than through SetPlayerPause, so scripts receive the quit message
    // without a pause message before it.
    player.pause = kPlayerPaused;
    if (!BroadcastApplicationQuit(force))
    {
        player.pause = kPlayerRunning;
        return false;
    }
    const QuitShutdownSteps& steps = GetPlayerShellHooks().quit;
    // The order matters: exit callbacks run while the engine still stands, and the scripting
    // runtime is cleaned up after the engine. All the pointers are copied into the list before the
    // first step runs, so a step that changes the hook table does not alter the chain under way.
    for (void (*step)() : {steps.runExitCallbacks, steps.releasePreloadManager, steps.cleanupEngine, steps.cleanupScriptingRuntime,
                           steps.shutdownInputLayer, steps.destroyPersistentManager, steps.releaseHardwareStatistics})
        if (step != nullptr)
            step();
    return true;
}

// Setting -1 makes the next focus message read the build settings again.
void ResetFocusMessageSwitchForTests() { s_FocusMessages = -1; }

#undef ASSERT_MAIN_THREAD
