// The real player under a private Xvfb without "-batchmode": it opens a
// mapped window titled with the product name and quits with code 0 when the
// window manager asks the window to close (WM_DELETE_WINDOW).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace
{
int IgnorePlayerX11Errors(Display*, XErrorEvent*)
{
    return 0;
}

// A mapped top-level window named name, 0 when none.
::Window FindMappedWindow(Display* display, const std::string& name)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes{};
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) != 0 && title != nullptr)
        {
            if (name == title)
                found = children[i];
        }
        if (title != nullptr)
            XFree(title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

TEST(PlayerX11, OpensAMappedWindowTitledWithTheProductAndQuitsOnClose)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-player-x11");
    ASSERT_TRUE(folder.IsValid());
    fs::copy_file(VELKA_PLAYER_EXECUTABLE, folder.PathOf("Game.x86_64"));
    DataFolderOptions options;
    options.productName = "Velka Window Test";
    std::string error;
    ASSERT_TRUE(WriteDataFolder(folder.Path().string(), "Game_Data", options, &error)) << error;

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({folder.PathOf("Game.x86_64"), {}, folder.Path().string(), console, {{"DISPLAY", server.Display()}},
                                    {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    ::Window window = 0;
    bool mapped = WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka Window Test")) != 0; }, 30);
    if (mapped)
    {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(peer, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(peer, "WM_DELETE_WINDOW", False));
        XSendEvent(peer, window, False, NoEventMask, &close);
        XFlush(peer);
    }
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    ASSERT_TRUE(mapped) << "no mapped window titled with the product name\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // Said before the log file takes the console.
    const std::string consoleText = ReadFileOrMissing(console);
    EXPECT_NE((consoleText + log).find("Player: X11 display " + server.Display()), std::string::npos) << consoleText;
    EXPECT_EQ(log.find("No display back end yet"), std::string::npos);
    EXPECT_NE(log.find("Player: shut down after"), std::string::npos);
}
} // namespace
