// A script that makes an audio clip, as a user gets it: the real player in
// batch mode (no sound device here: the loopback output) on a data folder
// the writer makes, whose "AudioClipMaker" script calls AudioClip.Create with
// a PCM reader in its first frame, reads part of the clip back with GetData,
// logs what it saw and quits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AudioClipPlayer, AScriptMakesAClipFilledByItsReaderAndReadsItBack)
{
    namespace fs = std::filesystem;
    TemporaryFolder folder{"velka-audioclip-player"};
    ASSERT_TRUE(folder.IsValid());
    const std::string game = folder.PathOf("game");
    fs::create_directories(game);
    const std::string executable = game + "/Game.x86_64";
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    DataFolderOptions options;
    options.game = "audio-clip-maker";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(game, "Game_Data", options, &error)) << error;

    const std::string console = folder.PathOf("console.txt");
    const ProgramExit exit = RunProgram(
        {executable, {"-batchmode"}, folder.Path().string(), console, {{"XDG_CONFIG_HOME", folder.PathOf("config")}}, {"VELKA_LOG_FILE"}},
        120);
    const std::string log = ReadFileOrMissing(game + "/Game_Data/output_log.txt") + ReadFileOrMissing(console);
    ASSERT_TRUE(exit.Exited(0)) << log;
    // 8820 frames read through the reader; frames 100 to 103 hold 0, 0.25, 0.5, 0.75.
    EXPECT_TRUE(playertest::Has(
        log, "AudioClipMaker: made Made samples 8820 channels 1 frequency 44100 reads 8820 data True 0,0.25,0.5,0.75 state Loaded"))
        << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
}
