// The real player on a first scene that holds a chain 100,000 transforms
// deep whose last game object lists 100,000 script components (of a script
// without callbacks): it loads it, runs a frame and shuts down cleanly when
// ended from the terminal, every walk over the hierarchy on the main
// thread's own stack.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Limits for work of a few seconds, kept loose for the checked and the
// sanitizer builds: a walk that is quadratic in the depth, or one that
// overflows, never gets there.
constexpr int kFirstFrameSeconds = 60;
constexpr int kShutDownSeconds = 20;
} // namespace

TEST(PlayerDeepScene, LoadsRunsAndQuitsCleanly)
{
    TemporaryFolder folder("velka-deep-player");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.deepChain = 100000;
    options.deepChainComponents = 99999;
    options.deepChainIdleScript = true;
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");
    const std::string log = copy.data + "/output_log.txt";
    const std::string console = folder.PathOf("console.txt");

    const pid_t pid = StartProgram({copy.executable, {"-batchmode"}, folder.Path().string(), console, {}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    const bool framed = WaitUntil([&] { return playertest::Has(ReadFileOrMissing(log), "Player: first frame done"); }, kFirstFrameSeconds);
    kill(pid, framed ? SIGTERM : SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, kShutDownSeconds);
    const std::string text = ReadFileOrMissing(log);
    EXPECT_TRUE(framed) << "no first frame within " << kFirstFrameSeconds << " s\n" << text.substr(0, 4000);
    EXPECT_FALSE(exit.killed) << "no exit within " << kShutDownSeconds << " s of the end request";
    EXPECT_EQ(exit.signal, 0) << "ended by signal " << exit.signal << "\n" << ReadFileOrMissing(console).substr(0, 4000);
    EXPECT_EQ(exit.exitStatus, 0) << text.substr(0, 4000);
    EXPECT_TRUE(playertest::Has(text, "Player: first scene loaded, root transforms: 4")) << text.substr(0, 4000);
    EXPECT_TRUE(playertest::Has(text, "Player: shut down after")) << text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
}
