// The demo game as a user runs it: the real player executable on a copy of
// the data folder the build wrote, in batch mode. The game's scripts log
// each step with their game object's name and count frames rather than
// seconds, so the checks below read the log as a journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/Fixtures/DemoGame.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace
{
const char* const kDemoObjects[] = {"Game", "World", "Ship", "Turret", "Cockpit", "Asteroids",
                                    "Rock A", "Rock B", "Rock C", "Beacon", "Sequencer", "Sun"};

struct DemoRun
{
    int exitStatus = -1;
    std::string log;
    std::vector<std::string> journal; // the scripts' lines, in order
};

// The lines of the log that a demo object's script wrote.
std::vector<std::string> Journal(const std::string& log)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size())
    {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* name : kDemoObjects)
            if (line.rfind(std::string(name) + ": ", 0) == 0)
                lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

class DemoGameTest : public ::testing::Test
{
protected:
    // One run serves every test: the game is deterministic.
    static void SetUpTestSuite()
    {
        s_Folder = new TemporaryFolder("velka-demo");
        s_Run = new DemoRun(RunDemo(*s_Folder));
    }
    static void TearDownTestSuite()
    {
        delete s_Run;
        delete s_Folder;
        s_Run = nullptr;
        s_Folder = nullptr;
    }

    static DemoRun RunDemo(const TemporaryFolder& folder)
    {
        DemoRun run;
        if (!folder.IsValid())
            return run;
        // A copy, not a link: the player finds its data next to the
        // resolved executable. The build's own runs leave a log behind.
        const fs::path executable = folder.Path() / "VelkaPlayer";
        const fs::path data = folder.Path() / "VelkaPlayer_Data";
        fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
        fs::copy(VELKA_DEMO_DATA_FOLDER, data, fs::copy_options::recursive);
        fs::remove(data / "output_log.txt");
        const std::string console = folder.PathOf("console.txt");
        const std::string path = executable.string();
        const std::string log = (data / "output_log.txt").string();
        const ChildProcessResult result = RunInChildProcess([&]() -> int {
            const pid_t pid = fork();
            if (pid == 0)
            {
                const int file = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(file, STDOUT_FILENO);
                dup2(file, STDERR_FILENO);
                unsetenv("VELKA_LOG_FILE");
                execl(path.c_str(), path.c_str(), "-batchmode", nullptr);
                _exit(127);
            }
            // The game's last frame is the end of the run.
            WaitUntil([&] { return ReadFileOrMissing(log).find("frames done") != std::string::npos; }, 60);
            kill(pid, SIGTERM);
            int status = 0;
            while (waitpid(pid, &status, 0) == -1)
            {
            }
            return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
        });
        run.exitStatus = result.exitStatus;
        run.log = ReadFileOrMissing(log);
        run.journal = Journal(run.log);
        return run;
    }

    static const DemoRun& Run() { return *s_Run; }

    // The journal lines that start with prefix.
    static std::vector<std::string> Lines(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const std::string& line : Run().journal)
            if (line.rfind(prefix, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // Where the first line starting with prefix stands in the journal; -1 if none.
    static int Position(const std::string& prefix)
    {
        const std::vector<std::string>& journal = Run().journal;
        for (size_t i = 0; i < journal.size(); ++i)
            if (journal[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }

    static TemporaryFolder* s_Folder;
    static DemoRun* s_Run;
};

TemporaryFolder* DemoGameTest::s_Folder = nullptr;
DemoRun* DemoGameTest::s_Run = nullptr;
} // namespace

TEST_F(DemoGameTest, RunsToItsEndAndShutsDownCleanly)
{
    EXPECT_EQ(Run().exitStatus, 0) << Run().log;
    EXPECT_NE(Run().log.find("Player: first scene loaded, root transforms: " + std::to_string(DemoGame::kRootTransforms)),
              std::string::npos)
        << Run().log;
    EXPECT_NE(Run().log.find("Player: shut down after"), std::string::npos) << Run().log;
    // No script failed on the way.
    EXPECT_EQ(Run().log.find("Exception"), std::string::npos) << Run().log;
}

TEST_F(DemoGameTest, StoredFieldsReachTheScripts)
{
    const std::string expected[] = {
        "Game: Awake - \"Velka Demo\", runs 12 frames, reports at frames [1, 6, 12]",
        "Rock A: Awake - a small rock, turns 3 degrees a frame",
        "Rock B: Awake - a big rock, turns 5.5 degrees a frame",
        "Rock C: Awake - an icy rock, turns -7.25 degrees a frame",
    };
    for (const std::string& line : expected)
        EXPECT_EQ(Lines(line).size(), 1u) << line << "\n" << Run().log;
}

TEST_F(DemoGameTest, CallbacksComeInOrderAndAsOftenAsTheyShould)
{
    // The director's own callbacks, each once, in their order.
    const char* order[] = {"Game: Awake", "Game: Start", "Game: frame 1 Update", "Game: frame 6 Update", "Game: frame 12 Update",
                           "Game: frame 12 LateUpdate", "Game: OnApplicationQuit", "Game: OnDisable", "Game: OnDestroy"};
    int previous = -1;
    for (const char* prefix : order)
    {
        SCOPED_TRACE(prefix);
        EXPECT_EQ(Lines(prefix).size(), 1u) << Run().log;
        const int at = Position(prefix);
        EXPECT_GT(at, previous) << Run().log;
        previous = at;
    }
    // Every Awake comes before the first Start.
    for (const char* rock : {"Rock A", "Rock B", "Rock C"})
        EXPECT_LT(Position(std::string(rock) + ": Awake"), Position("Game: Start")) << rock;
}
