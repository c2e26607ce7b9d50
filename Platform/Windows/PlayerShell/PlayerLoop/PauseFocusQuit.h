#pragma once
// The player's pause state and the application messages scripts receive
// about it: "OnApplicationPause", "OnApplicationFocus" and the cancellable
// "OnApplicationQuit"; the quit request that runs the engine's orderly
// shutdown after an accepted quit; run in background.
//
// Threading: main thread only (a debug check on entry). Errors: nothing is
// logged; a refused quit answers false and leaves the game running.

enum PlayerPauseState : int
{
    kPlayerRunning = 0,
    kPlayerPausing = 1, // one more frame, then paused
    kPlayerPaused = 2,
};

int GetPlayerPause();
// Nothing for the present state, for pausing while paused, or without
// build settings. Messages go out only for running and paused.
void SetPlayerPause(int state, bool notify);
void SetAudioPaused(int state);
// "OnApplicationFocus" only for games built after "2.6.1f3".
void SendFocusMessage(bool focused);
// Start-up, once the first scene runs: pause, then the screen's focus.
void SendInitialPauseAndFocus();
// The player settings' runInBackground; without player settings the
// shell's own flag (false unless set).
bool GetRunInBackground();
// True while pausing or paused resumes at once.
void SetRunInBackground(bool run);

// The input manager's quit-requested flag (Application.Quit sets it,
// Application.CancelQuit clears it); kept here too while no input manager
// is loaded, so an early request is not lost.
bool GetQuitRequested();
void SetQuitRequested(bool requested);

// Sends "OnApplicationQuit"; true when the quit is accepted (forced, or no
// handler cancelled it).
bool BroadcastApplicationQuit(bool force);
// Pauses, broadcasts, and after an accepted quit runs the shutdown chain.
bool RequestQuit(bool force);
// The chain's first step: the global exit callbacks
// (GlobalCallbacks::playerQuit), once the quit can no longer be cancelled
// and before anything is torn down.
void RunExitCallbacks();

// The quit's shutdown chain: PlayerShellHooks::quit.

// The focus-message switch is computed once per process; tests start over.
void ResetFocusMessageSwitchForTests();
