// The real player on a first scene that holds a chain 100,000 transforms
// deep whose last game object lists 100,000 script components (of a script
// without callbacks): it loads it, runs a frame and shuts down cleanly when
// ended from the terminal, every walk over the hierarchy on the main
// thread's own stack.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace fs = std::filesystem;

namespace
{
// Limits for work of a few seconds, kept loose for the checked and the
// sanitizer builds: a walk that is quadratic in the depth, or one that
// overflows, never gets there.
constexpr int kFirstFrameSeconds = 60;
constexpr int kShutDownSeconds = 20;

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
} // namespace

TEST(PlayerDeepScene, LoadsRunsAndQuitsCleanly)
{
    TemporaryFolder folder("velka-deep-player");
    ASSERT_TRUE(folder.IsValid());
    const std::string executable = folder.PathOf("Game.x86_64");
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    DataFolderOptions options;
    options.deepChain = 100000;
    options.deepChainComponents = 99999;
    options.deepChainIdleScript = true;
    std::string error;
    ASSERT_TRUE(WriteDataFolder(folder.Path().string(), "Game_Data", options, &error)) << error;
    const std::string log = folder.PathOf("Game_Data/output_log.txt");
    const std::string console = folder.PathOf("console.txt");

    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0)
    {
        const int file = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        if (chdir(folder.Path().c_str()) != 0)
            _exit(120);
        unsetenv("VELKA_LOG_FILE");
        execl(executable.c_str(), executable.c_str(), "-batchmode", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    auto exited = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
    const bool framed = WaitUntil([&] { return Has(ReadFileOrMissing(log), "Player: first frame done") || exited(); }, kFirstFrameSeconds);
    const bool endedEarly = framed && !Has(ReadFileOrMissing(log), "Player: first frame done");
    if (!endedEarly)
        kill(pid, framed ? SIGTERM : SIGKILL);
    const bool quit = endedEarly || WaitUntil(exited, kShutDownSeconds);
    if (!quit)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string text = ReadFileOrMissing(log);
    EXPECT_TRUE(framed) << "no first frame within " << kFirstFrameSeconds << " s\n" << text.substr(0, 4000);
    EXPECT_TRUE(quit) << "no exit within " << kShutDownSeconds << " s of the end request";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << ReadFileOrMissing(console).substr(0, 4000);
    EXPECT_EQ(WEXITSTATUS(status), 0) << text.substr(0, 4000);
    EXPECT_TRUE(Has(text, "Player: first scene loaded, root transforms: 4")) << text.substr(0, 4000);
    EXPECT_TRUE(Has(text, "Player: shut down after")) << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}
