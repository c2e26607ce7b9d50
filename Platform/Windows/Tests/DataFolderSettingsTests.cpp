// The player settings of the data folders the writer makes, as the player's
// start-up loads them from "mainData". The engine starts in a fresh run of
// the test executable (its start-up is once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
std::string LoadedSettings(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string report =
        settings == nullptr ? std::string("no player settings\n") : "renderingPath " + std::to_string(settings->m_RenderingPath) + "\n";
    ShutdownPlayer();
    return report;
}
} // namespace

// The forward path, the one the demo draws with and the only one besides
// vertex lit that this player has a loop for.
TEST(PlayerDataFolderSettings, ThePlayerSettingsNameTheForwardRenderingPath)
{
    if (playertest::WriteReportIfChild("VELKA_DATA_FOLDER_SETTINGS", &LoadedSettings))
        return;
    const playertest::ChildReport child =
        playertest::ReportFromChild("VELKA_DATA_FOLDER_SETTINGS", "PlayerDataFolderSettings.ThePlayerSettingsNameTheForwardRenderingPath",
                                    "velka-data-folder-settings");
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    EXPECT_EQ(child.report, "renderingPath 1\n") << child.console;
}
