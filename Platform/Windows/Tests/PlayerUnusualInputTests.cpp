// The real player executable started the way users and their files may
// start it: with arguments and an install folder whose names are not UTF-8,
// and with preloaded native plug-ins that are damaged, or that talk through
// the event queue. Every run is in batch mode, in a copy in a temporary
// folder, and ends by itself.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
class PlayerUnusualInputTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Folder.IsValid()); }

    // Runs the copy with arguments from the test folder, its console going
    // to "console.txt"; the exit status, or 200 + the signal that ended it,
    // or 199 when it ran on and was killed.
    int Run(const playertest::PlayerCopy& copy, std::vector<std::string> arguments, const playertest::Environment& environment = {})
    {
        const std::string folder = m_Folder.Path().string();
        playertest::Environment all = {{"XDG_CONFIG_HOME", folder + "/config"}};
        all.insert(all.end(), environment.begin(), environment.end());
        const ProgramExit exit = playertest::RunPlayer(copy, m_Folder.PathOf("console.txt"), std::move(arguments), all, folder, 60).exit;
        return exit.killed ? 199 : exit.signal != 0 ? 200 + exit.signal : exit.exitStatus;
    }

    // "<folder>/Game.x86_64" next to a "Game_Data" the writer makes.
    playertest::PlayerCopy Install(const std::string& folder, const DataFolderOptions& options)
    {
        playertest::PlayerCopy copy = playertest::WriteGame(folder, options);
        EXPECT_EQ(copy.error, "");
        return copy;
    }

    TemporaryFolder m_Folder{"velka-unusual"};
};
} // namespace

// Arguments reach the scripting runtime as valid UTF-8 and the game runs. The
// runtime cannot load its assemblies from a folder whose name is not UTF-8
// (it ends the process inside its start-up): the player says so and fails
// through its own start-up error.
TEST_F(PlayerUnusualInputTest, ArgumentsAndInstallFoldersThatAreNotUTF8)
{
    const struct
    {
        const char* name;
        std::string folder;
        std::vector<std::string> arguments;
        bool runs;
    } cases[] = {
        {"arguments", "plain", {"-batchmode", "\xff\xfe", "caf\xe9", "cut \xe2\x82", "\xc0\xaf overlong", "caf\xc3\xa9"}, true},
        {"install folder", "g\xe9me \xff", {"-batchmode"}, false},
        {"both", "\xed\xa0\x80 surrogate", {"-batchmode", "\xf8\x88\x80\x80\x80"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The demo data folder the build wrote, copied: its scripts run the
        // game to its own quit.
        const playertest::PlayerCopy copy = playertest::CopyBuiltGame(m_Folder.PathOf(c.folder), "VelkaPlayer", VELKA_DEMO_DATA_FOLDER);
        EXPECT_EQ(Run(copy, c.arguments), c.runs ? 0 : 1) << ReadFileOrMissing(m_Folder.PathOf("console.txt"));
        const std::string log = ReadFileOrMissing(copy.data + "/output_log.txt");
        EXPECT_EQ(playertest::Has(log, "Game: OnApplicationQuit after"), c.runs) << log;
        EXPECT_EQ(playertest::Has(log, "Player: shut down after"), c.runs) << log;
        EXPECT_EQ(playertest::Has(log, "mono: the folder \"" + copy.data + "/Managed" +
                                           "\" has a name that is not valid UTF-8, which the scripting runtime cannot load from"),
                  !c.runs)
            << log;
        EXPECT_EQ(playertest::Has(log, "Failed to load mono"), !c.runs) << log;
    }
}

TEST_F(PlayerUnusualInputTest, PreloadedPluginTalksThroughTheEventQueue)
{
    DataFolderOptions options;
    options.game = "quit";
    options.plugins = {{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so"}};
    options.preloadedPlugins = {"Recorder"};
    const playertest::PlayerCopy copy = Install(m_Folder.PathOf("game"), options);
    const std::string pluginLog = m_Folder.PathOf("plugin-log.txt");
    // The plug-in sends this text as soon as it has the queue, and listens
    // for text events itself.
    const std::string text = "the recorder is here";
    EXPECT_EQ(Run(copy, {"-batchmode"}, {{"VELKA_TEST_PLUGIN_LOG", pluginLog}, {"VELKA_TEST_PLUGIN_TEXT", text}}), 0)
        << ReadFileOrMissing(m_Folder.PathOf("console.txt"));
    const std::string log = ReadFileOrMissing(m_Folder.PathOf("game/Game_Data/output_log.txt"));
    EXPECT_TRUE(playertest::Has(log, "\n" + text + "\n")) << log;
    EXPECT_TRUE(playertest::Has(log, "Player: shut down after")) << log;
    EXPECT_TRUE(playertest::Has(ReadFileOrMissing(pluginLog), "\ntext " + text + "\n")) << ReadFileOrMissing(pluginLog);
}

TEST_F(PlayerUnusualInputTest, DamagedPreloadedPluginsAreLoggedAndTheGameRuns)
{
    const std::string folder = m_Folder.PathOf("game");
    std::string library;
    ASSERT_TRUE(ReadWholeFile(VELKA_TEST_PLUGIN_RECORDING, library));
    ASSERT_TRUE(WriteWholeFile(m_Folder.PathOf("Truncated.so"), library.substr(0, 2048)));
    ASSERT_TRUE(WriteWholeFile(m_Folder.PathOf("Text.so"), "no library\n"));

    DataFolderOptions options;
    options.game = "quit";
    options.plugins = {{m_Folder.PathOf("Truncated.so"), "Truncated.so"},
                       {m_Folder.PathOf("Text.so"), "Text.so"},
                       {VELKA_TEST_PLUGIN_BROKEN, "Broken.so"},
                       {VELKA_TEST_PLUGIN_RECORDING, "Recorder.so"}};
    options.preloadedPlugins = {"Truncated", "Text", "Fifo", "Device", "Broken", "Missing", "Recorder"};
    const playertest::PlayerCopy copy = Install(folder, options);
    const std::string plugins = folder + "/Game_Data/Plugins/";
    ASSERT_EQ(mkfifo((plugins + "Fifo.so").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", plugins + "Device.so");

    const std::string pluginLog = m_Folder.PathOf("plugin-log.txt");
    EXPECT_EQ(Run(copy, {"-batchmode"}, {{"VELKA_TEST_PLUGIN_LOG", pluginLog}}), 0) << ReadFileOrMissing(m_Folder.PathOf("console.txt"));
    const std::string log = ReadFileOrMissing(folder + "/Game_Data/output_log.txt");
    const std::vector<std::string> refusals = {
        "Truncated.so' was not loaded: program header", "Text.so' was not loaded: it is not an ELF file",
        "Fifo.so' was not loaded: it is not a regular file", "Device.so' was not loaded: it is not a regular file",
        "Broken.so' was not loaded: " + plugins + "Broken.so: undefined symbol"};
    for (const std::string& refusal : refusals)
        EXPECT_TRUE(playertest::Has(log, "Native plug-in '" + plugins + refusal)) << refusal << "\n" << log;
    EXPECT_TRUE(playertest::Has(log, "Native plug-in 'Missing' was not loaded: neither " + plugins + "Missing.so nor " + plugins +
                                         "libMissing.so exists"))
        << log;
    EXPECT_TRUE(playertest::Has(log, "Player: shut down after")) << log;
    // The good plug-in after them loaded.
    EXPECT_TRUE(playertest::Has(ReadFileOrMissing(pluginLog), "load interfaces 1 graphics 1\n")) << ReadFileOrMissing(pluginLog);
}
