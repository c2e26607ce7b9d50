// The user-authorization dialog in a window, answered with the real mouse:
// the player runs windowed on a private X server; the game's script asks for
// the webcam and the microphone, XTest clicks the dialog's "Deny" button,
// the script asks again for the microphone alone and XTest clicks "Allow".
// Each answer resumes the script's coroutine with what it granted. In batch
// mode nobody can answer, so the same game is granted at once.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerX11TestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const char* const kBatchGrant = "User authorization requests are granted without asking in batch mode.";

// The dialog is 320 x 120, centred on the 640 x 480 screen; its buttons are
// 130 x 28, 20 from its sides and 12 above its bottom.
constexpr int kAllowX = 160 + 20 + 65, kDenyX = 160 + 320 - 150 + 65, kButtonY = 180 + 120 - 40 + 14;
} // namespace

TEST(AuthorizationDialogX11, TheDialogsButtonsAnswerTheRequestAndResumeTheWaitingScript)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-authorization");
    ASSERT_TRUE(folder.IsValid());
    const WindowedGame run = StartWindowedGame(folder, server, "authorization", "Velka Authorization");
    ASSERT_EQ(run.error, "");
    const std::string& console = run.console;
    const std::string& logPath = run.logPath;
    const pid_t pid = run.pid;
    Display* peer = run.peer;
    const bool xtest = run.xtest;
    auto logCount = [&](const char* text, size_t count) {
        return WaitUntil([&] { return Count(ReadFileOrMissing(logPath), text) >= count; }, 60);
    };
    ::Window window = 0;
    auto click = [&](int x, int y) {
        XWarpPointer(peer, 0, window, 0, 0, 0, 0, x, y);
        XSync(peer, False);
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        XFlush(peer);
    };
    std::string failedAt;
    if (!xtest)
        failedAt = "no XTest";
    else if (!WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka Authorization")) != 0; }, 30))
        failedAt = "no mapped window";
    else if (!logCount("AuthorizationAsker: asking 3 done False", 1) || !logCount("AuthorizationAsker: waiting", 1))
        failedAt = "no first request";
    if (failedAt.empty())
    {
        click(kDenyX, kButtonY);
        if (!logCount("AuthorizationAsker: answered False False", 1))
            failedAt = "deny";
    }
    if (failedAt.empty() && (!logCount("AuthorizationAsker: asking 2 done False", 1) || !logCount("AuthorizationAsker: waiting", 2)))
        failedAt = "no second request";
    if (failedAt.empty())
    {
        click(kAllowX, kButtonY);
        if (!logCount("AuthorizationAsker: answered False True", 1))
            failedAt = "allow";
    }
    if (!failedAt.empty())
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(failedAt.empty()) << failedAt << "\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // Each click answered one request, once.
    EXPECT_EQ(Count(log, "AuthorizationAsker: answered"), 2u) << log;
    EXPECT_EQ(Count(log, kBatchGrant), 0u) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
    EXPECT_FALSE(playertest::Has(log, "Can't add component")) << log;
}

TEST(AuthorizationDialogX11, InBatchModeTheRequestIsGrantedAtOnceAndSaidOnce)
{
    TemporaryFolder folder("velka-authorization-batch");
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "authorization");
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_EQ(Count(run.log, "AuthorizationAsker: asking 3 done True"), 1u) << log;
    EXPECT_EQ(Count(run.log, "AuthorizationAsker: answered True True"), 1u) << log;
    EXPECT_EQ(Count(run.log, "AuthorizationAsker: asking 2"), 0u) << log;
    EXPECT_EQ(Count(run.log, kBatchGrant), 1u) << log;
}
