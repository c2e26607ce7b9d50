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
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
std::string LoadedSettings(const std::string& parent)
{
    InstallPlayerHooks();
    InitializeCoreServices();
    GetPlayerState().batchMode = true;
    if (!PlayerInitEngineNoGraphics((parent + "/Game_Data").c_str()))
        return "PlayerInitEngineNoGraphics failed\n";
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
    if (const char* report = std::getenv("VELKA_DATA_FOLDER_SETTINGS_REPORT"))
    {
        const std::string text = LoadedSettings(std::getenv("VELKA_DATA_FOLDER_SETTINGS_PARENT"));
        std::ofstream(report) << text;
        return;
    }
    TemporaryFolder folder{"velka-data-folder-settings"};
    ASSERT_TRUE(folder.IsValid());
    const std::string parent = folder.Path().string();
    DataFolderOptions options;
    options.scriptingRuntime = false;
    std::string error;
    ASSERT_TRUE(WriteDataFolder(parent, "Game_Data", options, &error)) << error;

    const std::string report = folder.PathOf("report.txt");
    ProgramStart start;
    start.executable = "/proc/self/exe";
    start.arguments = {"--gtest_filter=PlayerDataFolderSettings.ThePlayerSettingsNameTheForwardRenderingPath"};
    start.folder = std::filesystem::current_path().string();
    start.console = folder.PathOf("console.txt");
    start.environment = {{"VELKA_DATA_FOLDER_SETTINGS_REPORT", report}, {"VELKA_DATA_FOLDER_SETTINGS_PARENT", parent}};
    start.unset = {"GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED"};
    const ProgramExit exit = RunProgram(start, 120);
    EXPECT_TRUE(exit.Exited(0)) << ReadFileOrMissing(start.console);
    EXPECT_EQ(ReadFileOrMissing(report), "renderingPath 1\n") << ReadFileOrMissing(start.console);
}
