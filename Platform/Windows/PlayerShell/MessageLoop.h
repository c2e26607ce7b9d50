#pragma once
// The player's state flags and pause state, the main window, its window
// procedure and the message loop that runs one frame per idle turn.
//
// Threading: main thread only (the window and the loop belong to it; the
// signal handlers reach the loop only through the Win32 layer's signal-safe
// wake-up). Errors: CreateMainWindow is fatal on failure; the rest answer
// as the window messages expect.
#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"

struct PlayerState
{
    bool running = false;  // frames may run
    bool quitting = false; // a quit was accepted
    bool shutDown = false; // ShutdownPlayer has run
    bool windowActive = true;
    bool batchMode = false;
    // Run in background while there are no player settings.
    bool runInBackground = false;
    // Read and changed through GetPlayerPause / SetPlayerPause.
    int pause = kPlayerRunning;
    // The start-up splash shows; the first scene loads once it is finished.
    bool showingSplash = false;
    HWND mainWindow = nullptr;
    // Frames run by the loop, for the shutdown line of the log.
    long frames = 0;
};

PlayerState& GetPlayerState();

// Class "VelkaWndClass" (registered by start-up), 320 x 240, titled with the
// product name; "parentHWND" makes it a child, "nscreenid" hidden and
// non-activating.
HWND CreateMainWindow();
// Until WM_QUIT: polls while active, running in the background or pausing,
// else blocks; one frame per empty queue unless quitting or paused.
// Answers the quit message's code.
int RunMessageLoop();
// The quit path of a window: true when a quit is (or was) accepted.
bool TryQuitPlayer(bool postQuitMessage);
void HandleWindowResize(int height, HWND window, int width);

extern "C" __attribute__((visibility("default"))) LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
