#pragma once
// The player's own start-up for the tests that run it inside a child
// process of the test executable (see playertest::ReportFromChild): batch
// mode, the player's hooks and core services, then the engine on the data
// folder parent/Game_Data. Each answers an empty text, or the step that
// failed as a report line.
#include <string>

#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace playertest
{
// Up to the engine without graphics, with the command line as it is.
inline std::string StartPlayerEngineNoGraphics(const std::string& parent)
{
    InstallPlayerHooks();
    InitializeCoreServices();
    GetPlayerState().batchMode = true;
    if (!PlayerInitEngineNoGraphics((parent + "/Game_Data").c_str()))
        return "PlayerInitEngineNoGraphics failed\n";
    return "";
}

// Up to the engine's graphics on the null device ("-batchmode -nographics").
inline std::string StartPlayerOnNullDevice(const std::string& parent)
{
    static const char* const kArguments[] = {"player", "-batchmode", "-nographics"};
    SetupCommandLineFlags(3, kArguments);
    const std::string failed = StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    if (!GetPlayerShellHooks().engine.initializeEngineGraphics())
        return "the engine's graphics failed\n";
    return "";
}
} // namespace playertest
