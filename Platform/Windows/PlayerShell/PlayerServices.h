#pragma once
// Fills the engine's and the shell's hooks with the player's services:
// native plug-ins (the build settings' preload, the device's notifications),
// player preferences named by the player settings (also where the quality
// level is remembered) and the single-instance check of "-single-instance".
//
// Threading: main thread, before PlayerWinMain. Errors: none.
#include "External/Win32/Window.h"

void InstallPlayerServices();

// For PlayerMainWndProc: the single-instance identity answer (0 for every
// other message).
LRESULT AnswerSingleInstanceIdentity(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
