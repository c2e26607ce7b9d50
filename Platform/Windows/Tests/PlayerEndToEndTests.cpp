// The real player executable as a child process, copied into a temporary
// folder next to data folders that the data-folder writer makes: exit codes
// and what it logs for a normal run ended from the terminal, the data-folder
// rule, shader assets loading with the managers, the fatal start-up paths
// and the log-path rules.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace
{
struct PlayerRun
{
    int exitStatus = -1;
    int signal = 0;
    std::string console; // standard output and error
};

class PlayerEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.IsValid());
        // A copy, not a link: the player finds its data through the procfs
        // link, which resolves symbolic links.
        fs::copy_file(VELKA_TEST_PLAYER_EXECUTABLE, Executable());
    }

    std::string Executable() const { return m_Folder.PathOf("Game.x86_64"); }
    std::string Path(const std::string& name) const { return m_Folder.PathOf(name); }

    void WriteData(const std::string& name, const DataFolderOptions& options = {})
    {
        std::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder.Path().string(), name, options, &error)) << error;
    }

    // Runs the player in the test folder, its console going to
    // "console.txt". With watch set, waits until that file shows the first
    // frame, then ends the run with SIGTERM.
    PlayerRun Start(std::vector<std::string> arguments, const std::vector<std::pair<std::string, std::string>>& environment = {},
                    const std::string& watch = "")
    {
        const std::string console = Path("console.txt");
        const pid_t pid =
            StartProgram({Executable(), std::move(arguments), m_Folder.Path().string(), console, environment, {"VELKA_LOG_FILE"}});
        if (!watch.empty() && pid > 0)
        {
            const bool framed =
                WaitUntil([&] { return ReadFileOrMissing(watch).find("Player: first frame done") != std::string::npos; }, 30);
            kill(pid, framed ? SIGTERM : SIGKILL);
        }
        const ProgramExit exit = WaitForProgram(pid, 60);
        PlayerRun run;
        run.exitStatus = exit.exitStatus;
        run.signal = exit.killed ? SIGKILL : exit.signal;
        run.console = ReadFileOrMissing(console);
        return run;
    }

    static bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

    TemporaryFolder m_Folder{"velka-player"};
};
} // namespace

TEST_F(PlayerEndToEndTest, RunEndedFromTheTerminalShutsDownCleanly)
{
    WriteData("Game_Data");
    const std::string log = Path("Game_Data/output_log.txt");
    for (bool batch : {true, false})
    {
        SCOPED_TRACE(batch ? "batch mode" : "main window");
        ASSERT_TRUE(WriteWholeFile(log, "an old run\n"));
        const PlayerRun run = Start(batch ? std::vector<std::string>{"-batchmode"} : std::vector<std::string>{}, {}, log);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.signal, 0);
        const std::string text = ReadFileOrMissing(log);
        EXPECT_TRUE(Has(text, "Player: data folder " + Path("Game_Data"))) << text;
        EXPECT_TRUE(Has(text, "Player: first scene loaded, root transforms: 3")) << text;
        EXPECT_TRUE(Has(text, "Player: first frame done"));
        EXPECT_TRUE(Has(text, "Player: shut down after"));
        EXPECT_EQ(Has(text, "No display back end yet"), !batch);
        // Each run starts a new log.
        EXPECT_FALSE(Has(text, "an old run"));
    }
}

TEST_F(PlayerEndToEndTest, WithoutADisplayTheLogSaysWhatRendersAndWhichDisplayFailed)
{
    WriteData("Game_Data");
    const std::string log = Path("Game_Data/output_log.txt");
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        const char* display; // no server listens on this number
        const char* opened;  // the display line, null for none
        const char* headless;
    } cases[] = {
        {"no server",
         {},
         ":60999",
         "Cannot open X11 display :60999 (from DISPLAY): the player runs without a display",
         "No display back end yet: the main window is headless and OpenGL Core renders offscreen on EGL; nothing is shown on screen."},
        {"no graphics",
         {"-nographics"},
         "",
         nullptr,
         "No display back end yet: the main window is headless and the null device renders nothing."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(log); // the watch must not see the last run's first frame
        const PlayerRun run = Start(c.arguments, {{"DISPLAY", c.display}}, log);
        EXPECT_EQ(run.exitStatus, 0);
        const std::string text = ReadFileOrMissing(log);
        EXPECT_TRUE(Has(text, "Player: first frame done")) << text;
        EXPECT_TRUE(Has(text, c.headless)) << text;
        EXPECT_EQ(Has(text, "the null device renders nothing"), c.opened == nullptr) << text;
        EXPECT_EQ(Has(text, "Cannot open X11 display"), c.opened != nullptr) << text;
        if (c.opened != nullptr)
        {
            EXPECT_TRUE(Has(text, c.opened)) << text;
        }
    }
}

TEST_F(PlayerEndToEndTest, DataIsUsedWhenTheNamedFolderLacksMainData)
{
    DataFolderOptions noMainData;
    noMainData.writeMainData = false;
    WriteData("Game_Data", noMainData);
    WriteData("Data");
    const PlayerRun run = Start({"-batchmode"}, {}, Path("Data/output_log.txt"));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(Has(ReadFileOrMissing(Path("Data/output_log.txt")), "Player: data folder " + Path("Data")));
    EXPECT_FALSE(fs::exists(Path("Game_Data/output_log.txt")));
}

TEST_F(PlayerEndToEndTest, MissingDataFolderIsFatalAndDeletesNothing)
{
    // A log of someone else's in the folder the player starts from.
    ASSERT_TRUE(WriteWholeFile(Path("output_log.txt"), "not the player's\n"));
    for (bool dialogs : {true, false})
    {
        SCOPED_TRACE(dialogs ? "dialogs" : "no-dialogs");
        const PlayerRun run =
            Start(dialogs ? std::vector<std::string>{"-batchmode"} : std::vector<std::string>{"-batchmode", "-no-dialogs"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(Has(run.console, "There should be 'Game_Data'\r\nfolder next to the executable")) << run.console;
        EXPECT_EQ(Has(run.console, "Data folder not found"), dialogs) << run.console;
        EXPECT_EQ(Has(run.console, "Details:"), dialogs);
        EXPECT_EQ(ReadFileOrMissing(Path("output_log.txt")), "not the player's\n");
    }
}

TEST_F(PlayerEndToEndTest, BrokenRuntimeLibraryIsFatalWithItsDetails)
{
    DataFolderOptions options;
    options.brokenRuntimeLibrary = true;
    WriteData("Game_Data", options);
    const std::string log = Path("Game_Data/output_log.txt");
    for (bool dialogs : {true, false})
    {
        SCOPED_TRACE(dialogs ? "dialogs" : "no-dialogs");
        const PlayerRun run =
            Start(dialogs ? std::vector<std::string>{"-batchmode"} : std::vector<std::string>{"-batchmode", "-no-dialogs"});
        EXPECT_EQ(run.exitStatus, 1);
        // The log is flushed and closed before the exit.
        const std::string text = ReadFileOrMissing(log);
        EXPECT_TRUE(Has(text, "Unable to load mono library from \"" + Path("Game_Data/Mono/libmonosgen-2.0.so") + "\"")) << text;
        // The loader's own reason follows.
        EXPECT_TRUE(Has(text, "dlerror:")) << text;
        EXPECT_EQ(Has(text, "Failed to load mono\n") || Has(text, "Failed to load mono\r"), dialogs) << text;
        EXPECT_EQ(Has(text, "Details:"), dialogs);
    }
}

TEST_F(PlayerEndToEndTest, AGarbageEngineAssemblyEndsTheStartUp)
{
    DataFolderOptions options;
    options.garbageEngineAssembly = true;
    WriteData("Game_Data", options);
    const PlayerRun run = Start({"-batchmode", "-no-dialogs"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.signal, 0);
    const std::string text = ReadFileOrMissing(Path("Game_Data/output_log.txt"));
    EXPECT_TRUE(Has(text, "VelkaEngine.dll")) << text;
    EXPECT_FALSE(Has(text, "Player: first frame done")) << text;
}

TEST_F(PlayerEndToEndTest, ScriptComponentsOfTheFirstSceneGetTheirCallbacksInOrder)
{
    DataFolderOptions options;
    options.callbackScene = true;
    WriteData("Game_Data", options);
    const std::string log = Path("Game_Data/output_log.txt");
    const PlayerRun run = Start({"-batchmode"}, {}, log);
    EXPECT_EQ(run.exitStatus, 0) << run.console;
    const std::string text = ReadFileOrMissing(log);
    // The callbacks of "first", in the order they came.
    std::vector<std::string> first;
    for (size_t at = text.find("first:"); at != std::string::npos; at = text.find("first:", at + 1))
    {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string callback = text.substr(at + 6, end - at - 6);
        if (first.empty() || first.back() != callback)
            first.push_back(callback);
    }
    ASSERT_GE(first.size(), 4u) << text;
    EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 3), (std::vector<std::string>{"Awake", "OnEnable", "Start"})) << text;
    EXPECT_NE(std::find(first.begin(), first.end(), "Update"), first.end()) << text;
    // The shutdown destroys the scene while the runtime still runs.
    EXPECT_EQ(std::vector<std::string>(first.end() - 2, first.end()), (std::vector<std::string>{"OnDisable", "OnDestroy"})) << text;
    // The inactive object's behaviour never woke; Main came before Start.
    EXPECT_EQ(text.find("sleeper:"), std::string::npos) << text;
    ASSERT_NE(text.find("second:Main"), std::string::npos) << text;
    EXPECT_LT(text.find("second:Main"), text.find("second:Start")) << text;
}

TEST_F(PlayerEndToEndTest, ShaderAssetsLoadWithTheGlobalManagers)
{
    // The resource file's shaders load with the script mapper of
    // "mainData" and find each other through it before it is installed:
    // nothing is reported missing, and only the one without programs is
    // unsupported, falling to the error shader of the resource file.
    DataFolderOptions options;
    options.shaderAssets = true;
    WriteData("Game_Data", options);
    const std::string log = Path("Game_Data/output_log.txt");
    const PlayerRun run = Start({"-batchmode"}, {}, log);
    EXPECT_EQ(run.exitStatus, 0) << run.console;
    const std::string text = ReadFileOrMissing(log);
    EXPECT_TRUE(Has(text, "Player: first frame done")) << text;
    EXPECT_TRUE(Has(text, "WARNING: Shader Unsupported: 'Fixtures/NoPrograms' - Setting to default shader.")) << text;
    size_t unsupported = 0;
    for (size_t at = text.find("Unsupported: '"); at != std::string::npos; at = text.find("Unsupported: '", at + 1))
        unsupported += text.compare(at, 34, "Unsupported: 'Fixtures/NoPrograms'") == 0 ? 0 : 1;
    EXPECT_EQ(unsupported, 0u) << text;
    for (const char* unwanted : {"not found", "failed to set", "could not be loaded", "error shader"})
        EXPECT_FALSE(Has(text, unwanted)) << unwanted << "\n" << text;
}

TEST_F(PlayerEndToEndTest, MaterialAssetsLoadWithTheFirstScene)
{
    // The first scene's shared assets hold shaders with declared properties
    // and materials using them: they load and wake without a message (the
    // resource file gives the error shader).
    DataFolderOptions options;
    options.shaderAssets = true;
    options.materialAssets = true;
    WriteData("Game_Data", options);
    const std::string log = Path("Game_Data/output_log.txt");
    const PlayerRun run = Start({"-batchmode"}, {}, log);
    EXPECT_EQ(run.exitStatus, 0) << run.console;
    const std::string text = ReadFileOrMissing(log);
    EXPECT_TRUE(Has(text, "Player: first frame done")) << text;
    EXPECT_TRUE(Has(text, "Unsupported: 'Fixtures/NoPrograms'")) << "the resource file's own case";
    for (const char* unwanted : {"Unsupported: 'Fixtures/Material", "not found", "could not be loaded", "corrupted", "Material"})
        EXPECT_FALSE(Has(text, unwanted)) << unwanted << "\n" << text;
}

TEST_F(PlayerEndToEndTest, CorruptedMainDataFailsToInitialise)
{
    struct Case
    {
        const char* what;
        long truncateTo;
        std::vector<std::pair<size_t, uint8_t>> flips;
    } cases[] = {
        {"cut to 10 bytes", 10, {}},
        {"cut after the header", 48, {}},
        {"metadata size flipped", -1, {{kMainDataMetadataSizeOffset, 0x40}}},
        {"format version flipped", -1, {{kMainDataVersionOffset + 3, 0x7F}}},
        {"data offset flipped", -1, {{kMainDataDataOffsetOffset + 1, 0x55}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DataFolderOptions options;
        options.truncateTo = c.truncateTo;
        options.flips = c.flips;
        WriteData("Game_Data", options);
        const PlayerRun run = Start({"-batchmode", "-no-dialogs", "-logfile", Path("corrupt.txt")});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.signal, 0);
        const std::string text = ReadFileOrMissing(Path("corrupt.txt"));
        EXPECT_TRUE(Has(text, "PlayerInitEngineNoGraphics settings: Could not preload global game manager #")) << text;
        EXPECT_FALSE(Has(text, "Player: first frame done"));
    }
    // The same with dialogs names the failure.
    const PlayerRun run = Start({"-batchmode", "-logfile", Path("corrupt.txt")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(Has(ReadFileOrMissing(Path("corrupt.txt")), "Failed to initialize player"));
}

TEST_F(PlayerEndToEndTest, LogPathRules)
{
    WriteData("Game_Data");
    const std::string fallback = Path("Game_Data/output_log.txt");
    const std::string option = Path("option.txt");
    const std::string environment = Path("environment.txt");
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments;
        bool environmentSet;
        std::string expected; // empty: no log file, the console gets it
    } cases[] = {
        {"default", {"-batchmode"}, false, fallback},
        {"logfile", {"-batchmode", "-logfile", option}, false, option},
        {"logfile without a value", {"-batchmode", "-LogFile"}, false, fallback},
        {"the environment wins over logfile", {"-batchmode", "-logfile", option}, true, environment},
        {"nolog wins over the environment", {"-batchmode", "-NoLog"}, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const std::string& path : {fallback, option, environment})
            fs::remove(path);
        std::vector<std::pair<std::string, std::string>> env;
        if (c.environmentSet)
            env.push_back({"VELKA_LOG_FILE", environment});
        const PlayerRun run = Start(c.arguments, env, c.expected.empty() ? Path("console.txt") : c.expected);
        EXPECT_EQ(run.exitStatus, 0) << run.console;
        EXPECT_EQ(Has(run.console, "Player: shut down after"), c.expected.empty()) << run.console;
        for (const std::string& path : {fallback, option, environment})
            EXPECT_EQ(fs::exists(path), path == c.expected) << path;
        if (!c.expected.empty())
        {
            EXPECT_TRUE(Has(ReadFileOrMissing(c.expected), "Player: shut down after"));
        }
    }
}

TEST_F(PlayerEndToEndTest, ALogPathThatIsNoRegularFileIsKeptAndAppendedTo)
{
    WriteData("Game_Data");
    const std::string target = Path("target.txt");
    const std::string link = Path("link.txt");
    const std::string folder = Path("a folder");
    const std::string fifo = Path("pipe");
    fs::create_symlink(target, link);
    fs::create_directory(folder);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto unopenable = [](const std::string& path, const char* reason) {
        return "Could not open the log file '" + path + "' (" + reason + "); the log goes to the console.\n";
    };
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        std::string environment; // VELKA_LOG_FILE, when not empty
        std::string log;         // where the log arrives
        std::string console;     // how the console starts
    } cases[] = {
        {"a link", {"-batchmode", "-logfile", link}, "", target, ""},
        {"a link named by the environment", {"-batchmode"}, link, target, ""},
        {"a folder", {"-batchmode", "-logfile", folder}, "", Path("console.txt"), unopenable(folder, "Is a directory")},
        {"a pipe nobody reads", {"-batchmode"}, fifo, Path("console.txt"), unopenable(fifo, "No such device or address")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> environment;
        if (!c.environment.empty())
            environment.push_back({"VELKA_LOG_FILE", c.environment});
        // The watch must not see the last row's log.
        fs::remove(Path("console.txt"));
        ASSERT_TRUE(WriteWholeFile(target, "kept\n"));
        const PlayerRun run = Start(c.arguments, environment, c.log);
        EXPECT_EQ(run.exitStatus, 0) << run.console;
        EXPECT_EQ(run.console.substr(0, c.console.size()), c.console) << run.console;
        EXPECT_TRUE(Has(ReadFileOrMissing(c.log), "Player: shut down after")) << ReadFileOrMissing(c.log);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileOrMissing(target).substr(0, 5), "kept\n");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A pipe that is read: the whole log goes through it.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string copy = Path("read-from-the-pipe.txt");
    std::thread copier([&] {
        const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (;;)
        {
            pollfd entry = {reader, POLLIN, 0};
            if (poll(&entry, 1, 30000) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = read(reader, buffer, sizeof(buffer));
            if (n <= 0)
                break; // the player closed its end
            if (write(out, buffer, size_t(n)) != n)
                break;
        }
        close(out);
    });
    const PlayerRun run = Start({"-batchmode", "-logfile", fifo}, {}, copy);
    copier.join();
    close(reader);
    EXPECT_EQ(run.exitStatus, 0) << run.console;
    // (A sanitizer's closing lines may follow the log's end on the console.)
    EXPECT_FALSE(Has(run.console, "Player:")) << run.console;
    EXPECT_FALSE(Has(run.console, "Could not open the log file")) << run.console;
    EXPECT_TRUE(Has(ReadFileOrMissing(copy), "Player: shut down after")) << ReadFileOrMissing(copy);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(PlayerEndToEndTest, PreloadedPluginLoadsBeforeTheDeviceAndFillsThePlayersHookTable)
{
    DataFolderOptions options;
    options.plugins = {{VELKA_TEST_PLUGIN_RECORDING, "libRecorder.so", true}};
    options.preloadedPlugins = {"Recorder"};
    WriteData("Game_Data", options);
    const std::string log = Path("Game_Data/output_log.txt");
    const std::string pluginLog = Path("plugin-log.txt");
    const PlayerRun run = Start({"-batchmode"}, {{"VELKA_TEST_PLUGIN_LOG", pluginLog}, {"XDG_CONFIG_HOME", Path("config")}}, log);
    EXPECT_EQ(run.exitStatus, 0) << run.console;
    const std::string calls = ReadFileOrMissing(pluginLog);
    // Loaded with the interfaces, its slot-18 write reaching the player's
    // own table; told "initialise" with the null renderer and no device,
    // then with the device the build settings chose, and its end.
    // Between them only the frames its slot counts: at least the first.
    const std::string start = "load interfaces 1 graphics 1\ntable in Game.x86_64\nqueue 1\ndevice 0 renderer 4 event 0\n"
                              "device 0 renderer 17 event 0\n";
    const std::string end = "device 0 renderer 17 event 1\n";
    ASSERT_EQ(calls.compare(0, start.size(), start), 0) << calls;
    ASSERT_GE(calls.size(), start.size() + end.size()) << calls;
    EXPECT_EQ(calls.substr(calls.size() - end.size()), end) << calls;
    std::string frames;
    for (int frame = 1; start.size() + frames.size() + end.size() < calls.size() && frame <= 3; ++frame)
        frames += "frame " + std::to_string(frame) + "\n";
    EXPECT_EQ(calls, start + frames + end);
    EXPECT_NE(calls.find("frame 1\n"), std::string::npos) << calls;
}

TEST_F(PlayerEndToEndTest, SecondPlayerWithSingleInstanceLeavesTheFirstRunning)
{
    WriteData("Game_Data");
    fs::create_directories(Path("run"));
    const std::vector<std::pair<std::string, std::string>> environment = {{"XDG_RUNTIME_DIR", Path("run")},
                                                                          {"XDG_CONFIG_HOME", Path("config")}};
    const std::string firstLog = Path("first.txt");
    const std::string folder = m_Folder.Path().string();
    // The first player runs until it is ended from the terminal at the end.
    const pid_t first = StartProgram({Executable(), {"-single-instance", "-logfile", firstLog}, folder, "", environment, {}});
    ASSERT_GT(first, 0);
    const bool framed = WaitUntil([&] { return Has(ReadFileOrMissing(firstLog), "Player: first frame done"); }, 30);
    EXPECT_TRUE(framed);
    if (framed)
    {
        // The second one ends by itself; one that runs on is killed at the
        // limit, so a fault fails instead of hanging.
        const std::string secondLog = Path("second.txt");
        EXPECT_TRUE(
            RunProgram({Executable(), {"-single-instance", "-logfile", secondLog}, folder, Path("second-console.txt"), environment, {}}, 30)
                .Exited(0));
        EXPECT_FALSE(Has(ReadFileOrMissing(secondLog), "Player: first frame done"));

        // Without the option a second copy runs as usual.
        const PlayerRun third = Start({"-logfile", Path("third.txt")}, environment, Path("third.txt"));
        EXPECT_EQ(third.exitStatus, 0);
        EXPECT_TRUE(Has(ReadFileOrMissing(Path("third.txt")), "Player: first frame done"));
    }

    kill(first, framed ? SIGTERM : SIGKILL);
    EXPECT_TRUE(WaitForProgram(first, 60).Exited(0));
    EXPECT_TRUE(Has(ReadFileOrMissing(firstLog), "Player: shut down after")) << ReadFileOrMissing(firstLog);
}
