#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
PlayerStartupSettings s_Settings;
FILE* s_CleanedLogFile = nullptr;

bool FirstValueAsInt(const char* option, int& value)
{
    if (!HasARGV(option))
        return false;
    const std::vector<VelkaStr> values = GetValuesForARGV(option);
    if (values.empty())
        return false;
    value = atoi(values.front().c_str());
    return true;
}
} // namespace

PlayerStartupSettings& GetPlayerStartupSettings() { return s_Settings; }

bool ParseCommandLine(int argc, const char* const* argv)
{
    // The vector arrives split already; there is nothing to fail here.
    SetupCommandLineFlags(argc, argv);
    if (HasARGV("dbgbreak"))
        raise(SIGTRAP);
    s_Settings = PlayerStartupSettings();
    s_Settings.batchMode = IsBatchmode();

    int value = 0;
    if (FirstValueAsInt("screen-fullscreen", value))
        s_Settings.fullscreen = value;
    if (FirstValueAsInt("screen-width", value) && value >= 300)
        s_Settings.screenWidth = value;
    if (FirstValueAsInt("screen-height", value) && value >= 200)
        s_Settings.screenHeight = value;
    if (FirstValueAsInt("screen-quality", value) && value > 0)
        s_Settings.qualityLevel = value;
    if (FirstValueAsInt("adapter", value))
        s_Settings.d3d9Adapter = s_Settings.d3d11Adapter = s_Settings.d3d12Adapter = value;
    if (FirstValueAsInt("gpu", value))
        s_Settings.d3d11Gpu = s_Settings.d3d12Gpu = value;
    if (FirstValueAsInt("monitor", value))
        s_Settings.selectedMonitor = value - 1;
    s_Settings.multiDisplay = HasARGV("multidisplay");
    winutils::SetDialogsDisabled(HasARGV("silent-crashes") || HasARGV("no-dialogs"));

    bool result = true;
    if (HasARGV("single-instance") && GetPlayerShellHooks().engine.isAnotherInstanceRunning())
    {
        printf_console("Another instance of this game is already running; this one quits (-single-instance).\n");
        result = false;
    }

    if (HasARGV("cleanedLogFile"))
    {
        const VelkaStr path = GetFirstValueForARGV("cleanedLogFile");
        FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "w");
        if (file == nullptr)
            WarningString(FormatTempString("Could not open the cleaned log file '%s'; the option is ignored.", path.c_str()).c_str());
        else
        {
            // One cleaned log per process: a second parse replaces the first.
            SetCleanedLogFile(nullptr);
            if (s_CleanedLogFile)
                fclose(s_CleanedLogFile);
            s_CleanedLogFile = file;
            SetCleanedLogFile(file);
        }
    }
    s_Settings.popupWindow = HasARGV("popupwindow");
    return result;
}
