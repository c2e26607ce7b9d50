#pragma once
// Windows utilities of the player's start-up: the fatal display of the
// start-up error list, the dialogs switch, window-class registration, the
// crash path's console report and opening a URL.
//
// Threading: main thread, except ProcessInternalCrash (the crashing thread,
// async-signal-safe). Errors: the fatal display never returns; the others
// answer 0 or false and print why.
#include <cstdarg>

#include "External/Win32/Window.h"
#include "Runtime/Core/Containers/VelkaStr.h"

namespace winutils
{
// The executable's instance handle, stored first thing at start-up.
void SetInstanceHandle(HINSTANCE instance);
HINSTANCE GetInstanceHandle();

// The start-up error list is AddErrorMessage's (Runtime/Core/Logging/StartupErrors.h).

// Set by "no-dialogs" and "silent-crashes".
void SetDialogsDisabled(bool disabled);
bool GetDialogsDisabled();

// The error with the list under "Details:", or a plain "Fatal error" box
// when the list is empty; nothing when dialogs are disabled.
void ShowErrorMessage(const char* text);
// ShowErrorMessage, the platform table's before-exit entry, then exit code 1.
[[noreturn]] void DisplayErrorMessagesAndQuit(const char* text);

// A class with the process's instance, the standard arrow cursor, no brush
// and no menu; 0 after printing "Failed to register window class %s: %s\n".
ATOM RegisterWindowClass(LPCWSTR className, WNDPROC windowProcedure, UINT classStyle);
void UnregisterWindowClass(LPCWSTR className);

// The crash path's console report, on the crashing thread: "Crash!!!" and
// the stack trace on the first entry, one line on a crash inside it, then
// nothing. Answers the crash reporter's verdict when forward and one is
// set, else 0 (let the default handling follow).
int ProcessInternalCrash(bool forward);
// Tests: the crash reporter's part of ProcessInternalCrash; null: none.
void SetCrashReporterForwardForTests(int (*forward)());
// Crash signals (SEGV, BUS, ILL, FPE, ABRT) go through ProcessInternalCrash
// (without forwarding), then to the installed crash handler
// (PlatformServices/CrashHandler), then to their default action: both share
// the crash handler's one signal entry.
void InstallUnhandledExceptionFilter();
// Tests: the re-entry counter back to 0.
void ResetCrashReentryCounter();

// Opens an http, https or mailto URL with the desktop's handler
// ("xdg-open", the URL as its one argument). Anything else, or a URL that
// begins with "-" or holds control characters, is refused with false.
bool OpenURL(const char* url);
} // namespace winutils
