#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/AnimationClipGame.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AnimationClipPlayer, AScriptReadsALoadedClipsLengthFrameRateAndLegacyFlag)
{
    namespace fs = std::filesystem;
    TemporaryFolder folder{"velka-animationclip-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string game = folder.PathOf("game");
    fs::create_directories(game);
    const std::string executable = game + "/Game.x86_64";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    DataFolderOptions options;
    options.game = "animation-clip";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(game, "Game_Data", options, &error)) << error;

    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit = RunProgram(
        {executable, {"-batchmode"}, folder.Path().string(), console, {{"XDG_CONFIG_HOME", folder.PathOf("config")}}, {"VELKA_LOG_FILE"}},
        120);
    const std::string log = ReadFileOrMissing(game + "/Game_Data/output_log.txt") + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "ClipReader: length 1.5 frameRate 24 legacy True humanMotion False")) << log;
}
