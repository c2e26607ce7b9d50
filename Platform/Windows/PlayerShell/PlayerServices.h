#pragma once
// For PlayerMainWndProc: the single-instance identity answer (0 for every
// other message).
// Threading: main thread. Errors: none.
#include "External/Win32/Window.h"

LRESULT AnswerSingleInstanceIdentity(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
