// A script's GUI driven with the real keyboard and mouse: the player runs
// windowed on a private X server; XTest presses Tab three times, then
// presses and releases the pointer over the script's button, beside it, and
// on it with the release outside. Tab moves the keyboard focus between the
// script's two named controls; the GUI manager runs each press and release
// through OnGUI, and the ones the button used are gone from the queue before
// the script's Update reads it.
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
#include <X11/keysym.h>

namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(IMGUIPlayerX11, TabMovesTheFocusAndAScriptButtonIsClickedOnceButNotByAReleaseOutside)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-imgui-click");
    ASSERT_TRUE(folder.IsValid());
    const WindowedGame run = StartWindowedGame(folder, server, "imgui-click", "Velka GUI Click");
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
    auto moveTo = [&](int x, int y) {
        XWarpPointer(peer, 0, window, 0, 0, 0, 0, x, y);
        XSync(peer, False);
    };
    auto tab = [&] {
        const KeyCode code = XKeysymToKeycode(peer, XK_Tab);
        XTestFakeKeyEvent(peer, code, True, CurrentTime);
        XTestFakeKeyEvent(peer, code, False, CurrentTime);
        XFlush(peer);
    };
    auto button = [&](bool down) {
        XTestFakeButtonEvent(peer, 1, down ? True : False, CurrentTime);
        XFlush(peer);
    };
    std::string failedAt;
    if (!xtest)
        failedAt = "no XTest";
    else if (!WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka GUI Click")) != 0; }, 30))
        failedAt = "no mapped window";
    else if (!logCount("GUIClicker: first frame", 1) || !logCount("GUIClicker: focus none", 1))
        failedAt = "no first frame";
    else
    {
        XSetInputFocus(peer, window, RevertToParent, CurrentTime);
        XSync(peer, False);
    }
    // Tab walks the two named controls and wraps.
    const struct
    {
        const char* focus;
        size_t count;
    } tabs[] = {{"GUIClicker: focus first", 1}, {"GUIClicker: focus second", 1}, {"GUIClicker: focus first", 2}};
    for (const auto& step : tabs)
        if (failedAt.empty())
        {
            tab();
            if (!logCount(step.focus, step.count))
                failedAt = std::string("tab to ") + step.focus;
        }
    if (failedAt.empty())
    {
        moveTo(50, 40);
        button(true);
        button(false);
        if (!logCount("GUIClicker: clicked", 1))
            failedAt = "click on the button";
    }
    if (failedAt.empty())
    {
        // Beside the button nothing uses the press, so the script's Update reads it.
        moveTo(300, 300);
        button(true);
        button(false);
        // ... and it takes the keyboard from every control.
        if (!logCount("GUIClicker: queue kept MouseUp", 1) || !logCount("GUIClicker: focus none", 2))
            failedAt = "click beside the button";
    }
    if (failedAt.empty())
    {
        moveTo(50, 40);
        button(true);
        if (!logCount("GUIClicker: pressed", 2))
            failedAt = "second press";
        moveTo(300, 300);
        button(false);
    }
    if (!failedAt.empty())
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(failedAt.empty()) << failedAt << "\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_EQ(Count(log, "GUIClicker: clicked"), 1u) << log;
    EXPECT_EQ(Count(log, "GUIClicker: released outside"), 1u) << log;
    EXPECT_EQ(Count(log, "GUIClicker: pressed"), 2u) << log;
    // Only the press and release beside the button stayed in the queue.
    EXPECT_EQ(Count(log, "GUIClicker: queue kept MouseDown"), 1u) << log;
    EXPECT_EQ(Count(log, "GUIClicker: queue kept MouseUp"), 1u) << log;
    EXPECT_EQ(Count(log, "GUIClicker: focus second"), 1u) << log;
    EXPECT_FALSE(playertest::Has(log, "Exception")) << log;
}
