#pragma once
// The player's crash reporter: a crash handler named "Velka Player" with the
// player's version text, writing its folder next to the executable, with
// the log in use registered as a further file and copied into the folder as
// "output_log.txt" at the crash (async-signal-safe). Quiet when dialogs are
// disabled ("no-dialogs", "silent-crashes").
//
// Threading: main thread; set up after the command line is read and before
// the scripting runtime starts. Errors: none reported; without a handler a
// crash takes the default path.
#include "Platform/Windows/PlatformServices/CrashHandler/CrashHandler.h"
#include "Runtime/Core/Containers/VelkaStr.h"

namespace velka
{
constexpr const char* kPlayerApplicationName = "Velka Player";
constexpr const char* kPlayerVersionText = "Velka 5.2.4f1_751053c7ce19";

// Creates and installs the handler (again: the previous one is removed).
// An empty log path ("nolog") registers and copies no log.
void SetupPlayerCrashReporter(const VelkaStr& logFilePath);
// Uninstalls and frees the handler; nothing when none is set up.
void RemovePlayerCrashReporter();
// After the log copy the crash folder goes to PlatformHooks::playerCrashCallback.
// The player's handler, or null.
CrashHandler* GetPlayerCrashHandler();
} // namespace velka
