/*
 * Keeps one crash handler and a fixed copy of the log path as file-level state. Setup replaces
 * both, derives the folder from the running executable and configures the handler before
 * installing it. At a crash the callback reads that path, copies the log, then runs the platform
 * hook.
 */
#include "Platform/Windows/PlatformServices/CrashHandler/PlayerCrashReporter.h"

#include <climits>
#include <cstring>
#include <unistd.h>

#include "Platform/Windows/PlatformServices/CrashHandler/CrashReport.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"

namespace velka
{
namespace
{
CrashHandler* s_Handler = nullptr;
char s_LogPath[PATH_MAX] = {};

void CopyPlayerLog(const char* folder)
{
    if (s_LogPath[0] != 0)
        CopyFileForCrashReport(s_LogPath, folder, "output_log.txt");
    if (CrashCallback extra = GetPlatformHooks().playerCrashCallback)
        extra(folder);
}
} // namespace

void SetupPlayerCrashReporter(const VelkaStr& logFilePath)
{
    // Must come before the path is stored below, because removal also clears s_LogPath.
    RemovePlayerCrashReporter();
    char folder[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", folder, sizeof(folder) - 1);
    if (n > 0)
    {
        // readlink adds no terminator; the size passed above reserves this byte.
        folder[n] = 0;
        // "/opt/game/player" becomes "/opt/game", while "/player" keeps its root slash and becomes
        // "/".
        if (char* slash = strrchr(folder, '/'); slash != nullptr)
            *(slash == folder ? slash + 1 : slash) = 0;
    }
    SafeFormat(s_LogPath, sizeof(s_LogPath), "%s", logFilePath.c_str());
    s_Handler = new CrashHandler(nullptr, kPlayerApplicationName, kPlayerVersionText, folder);
    s_Handler->SetCrashCallback(&CopyPlayerLog, winutils::GetDialogsDisabled());
    if (!logFilePath.empty())
        s_Handler->AddReportFile(logFilePath.c_str(), "Output log file");
    s_Handler->Install();
}

void RemovePlayerCrashReporter()
{
    delete s_Handler;
    s_Handler = nullptr;
    s_LogPath[0] = 0;
}

CrashHandler* GetPlayerCrashHandler() { return s_Handler; }
} // namespace velka
