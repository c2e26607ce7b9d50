#pragma once
// The hidden window of batch mode, of the class "Velka.BatchModeWindow": it
// gives the message loop a window, turns a close request into a quit and
// answers the single-instance identity message as the main window does.
// The class is registered by the first window and unregistered when the
// last one goes.
//
// Threading: main thread only. Errors: creation failures are added to the
// start-up error list and answer null; a window without its object ends
// the process through the fatal path.
#include "External/Win32/Window.h"

struct BatchModeWindow
{
    HWND window = nullptr; // null once destroyed
};

BatchModeWindow* CreateBatchModeWindow(LPCWSTR title);
void DestroyBatchModeWindow(BatchModeWindow* object);
BatchModeWindow* GetBatchModeWindowObject(HWND window);
// Windows that hold a registration of the class (tests).
int GetBatchModeWindowClassRegistrations();
