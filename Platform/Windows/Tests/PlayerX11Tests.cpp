// The player under a private Xvfb: the real executable without "-batchmode"
// opens a mapped window titled with the product name and quits with code 0
// when the window manager asks the window to close (WM_DELETE_WINDOW); a
// secondary display on two XRandR monitors gets its window and GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "External/WGL/WGL.h"
#include "External/Win32/Registry.h"
#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerX11TestSupport.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace
{
// The title is the one thing the peer knows about the window, so the product name given to the
// writer has to match the string searched for. Checks on the window come after the player has
// ended, so that a failed run still collects the log.
TEST(PlayerX11, OpensAMappedWindowTitledWithTheProductAndQuitsOnClose)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-player-x11");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "Velka Window Test";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid =
        StartProgram({copy.executable, {}, folder.Path().string(), console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    // Xlib's default handler prints the error and ends the process. A window that disappears
    // between the tree query and the attribute query would then take the whole test program down.
    // The handler belongs to the process, not to this one connection.
    XSetErrorHandler(&IgnorePlayerX11Errors);
    ::Window window = 0;
    // The lambda stores what it finds as well as testing it, so window holds the id when the wait
    // succeeds and stays 0 when it runs out.
    bool mapped = WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka Window Test")) != 0; }, 30);
    if (mapped)
    {
        AskToClose(peer, window);
    }
    else
        kill(pid, SIGKILL);
    // Both branches end here: after the close request the player leaves by itself, after SIGKILL
    // it is collected. The log is read afterwards, when nothing more is written to it, and no
    // assertion can return early while the player still runs.
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    ASSERT_TRUE(mapped) << "no mapped window titled with the product name\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // Said before the log file takes the console.
    const std::string consoleText = ReadFileOrMissing(console);
    // The two texts are joined because the line may stand in either one.
    EXPECT_NE((consoleText + log).find("Player: X11 display " + server.Display()), std::string::npos) << consoleText;
    EXPECT_EQ(log.find("No display back end yet"), std::string::npos);
    // An exit code of 0 alone would not show that the player went through its own shutdown; this
    // line does.
    EXPECT_NE(log.find("Player: shut down after"), std::string::npos);
}

// Here the test plays the embedding program: it makes a 400 x 300 host window, passes its id on
// the command line, and expects the player to put its window inside it, to fill it, and to leave
// it standing on exit.
TEST(PlayerX11, AParentHandleNamesTheHostWindowItIsMadeInside)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-player-x11-parent");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "Velka Embedded Test";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    // The host belongs to the peer's connection, so the peer has to stay open for as long as the
    // player uses the window.
    const ::Window host = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 10, 20, 400, 300, 0, 0, 0);
    XMapWindow(peer, host);
    // The player talks to the server over another connection. The sync makes sure that the host
    // exists there before its id is handed over.
    XSync(peer, False);
    // Hexadecimal, as hosts usually print window ids: the base is detected.
    char id[32];
    // A host with id 2097153 is passed as "0x200001". Sixteen digits, the prefix and the
    // terminator take 19 characters, so 32 are enough for a 64-bit value.
    std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(host));
    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram(
        {copy.executable, {"-parentHWND", id}, folder.Path().string(), console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    XWindowAttributes child{};
    ::Window window = 0;
    // FindMappedWindow looks at the children of the root window and would miss a window made
    // inside the host, so the host's own children are queried. The attributes go into child,
    // outside the lambda, because the size is checked after the window is gone.
    const bool inside = WaitUntil(
        [&] {
            ::Window root = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            bool found = false;
            // Exactly one child is expected. While the host is still empty the count is 0 and the
            // wait goes on; children[0] is not touched then.
            if (XQueryTree(peer, host, &root, &parent, &children, &count) != 0 && count == 1)
            {
                found = XGetWindowAttributes(peer, children[0], &child) != 0;
                window = children[0];
            }
            if (children != nullptr)
                XFree(children);
            return found;
        },
        30);
    if (inside)
    {
        // Queued until the player's loop reads it, however early it comes.
        AskToClose(peer, window);
    }
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XSync(peer, False);
    XWindowAttributes attributes{};
    // This has to be asked after the player has ended and before the test destroys the host
    // itself. An answer of 0 means that the host went away with the player.
    const bool hostStays = XGetWindowAttributes(peer, host, &attributes) != 0;
    XDestroyWindow(peer, host);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(folder.PathOf("Game_Data/output_log.txt"));
    ASSERT_TRUE(inside) << "no window inside the host\n" << ReadFileOrMissing(console) << log;
    // A child takes the host's size.
    EXPECT_EQ(child.width, 400);
    // The host has no border and a client area of 400 x 300, and those are the numbers the child
    // has to report.
    EXPECT_EQ(child.height, 300);
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_TRUE(hostStays) << "the host's window is the host's to destroy";
}
} // namespace

namespace
{
// Keeps the last viewport it was given, so that the test can see what MakeSecondaryDisplayCurrent
// passes to the device. The call still goes on to the base class, which keeps its own state in
// step.
class RecordingViewportDevice : public GfxDeviceNull
{
public:
    void SetViewport(const RectT<int>& rect) override
    {
        lastViewport = rect;
        GfxDeviceNull::SetViewport(rect);
    }
    RectT<int> lastViewport;
};

// Defines an XRandR monitor without any outputs, which lets the one screen of the virtual server
// appear as several monitors side by side. All of them start at the top of the screen; x is where
// they differ.
void AddXRandRMonitor(Display* display, const char* name, int x, int width, int height)
{
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->x = x;
    monitor->y = 0;
    monitor->width = width;
    monitor->height = height;
    // The physical size is in millimetres, unlike the pixel sizes above it.
    monitor->mwidth = 300;
    monitor->mheight = 200;
    // The request copies the description, so the structure can be freed right after the call.
    XRRSetMonitor(display, DefaultRootWindow(display), monitor);
    XFree(monitor);
}

// Unlike the tests that start the player, this one drives the display code inside the test
// process. The peer is a second connection used to define the monitors and to look at the result
// from outside.
TEST(PlayerX11, ASecondaryDisplayGetsItsWindowAndContextOnTwoMonitors)
{
    XvfbServer server(1920, 1080);
    VELKA_REQUIRE_XVFB(server);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    AddXRandRMonitor(peer, "LEFT-HALF", 0, 960, 1080);
    // The right monitor covers columns 960 to 1599 and is 480 high. Its size differs from the left
    // one's and from the whole screen's, so a window placed on the wrong monitor fails the size
    // checks as well as the position check.
    AddXRandRMonitor(peer, "RIGHT-HALF", 960, 640, 480);
    // The monitors have to be known to the server before the display code enumerates them over its
    // own connection.
    XSync(peer, False);

    ASSERT_TRUE(WGLShutdown()) << "the EGL display is made anew on the X11 connection";
    // The order matters from here on: the old EGL display is gone, the X11 connection opens, the
    // monitors are enumerated from it, and after that the window class and the master context are
    // made.
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    X11MonitorSource source;
    EnumerateDisplays(source);
    // The monitor is looked up by name, so the test does not depend on the order in which the
    // others are listed. The index stays -1 when the name is missing, which the check below turns
    // into a failure.
    int right = -1;
    for (int i = 0; i < GetDisplayCount(); ++i)
        if (std::string(GetDisplayInfo(i)->deviceName) == "RIGHT-HALF")
            right = i;
    ASSERT_GE(right, 1) << GetDisplayCount() << " displays";
    EXPECT_EQ(GetDisplayInfo(GetPrimaryDisplayIndex())->monitorLeft, 0);

    ASSERT_NE(winutils::RegisterWindowClass(u"VelkaWndClass", &DefWindowProcW, CS_OWNDC), 0);
    ASSERT_NE(CreateMasterGraphicsContext(13), 0) << GetErrorMessages().c_str();
    EXPECT_STREQ(WGLPlatformName(), "x11");
    SecondaryDisplays displays;
    InitSecondaryDisplays(displays);
    ASSERT_EQ(int(displays.size()), GetDisplayCount());
    // Three calls have to be refused: the primary display, which already belongs to the main
    // window, an index equal to the count, which is the first one past the end, and a display that
    // is already active.
    EXPECT_FALSE(ActivateSecondaryDisplay(displays, GetPrimaryDisplayIndex())) << "the main display";
    EXPECT_FALSE(ActivateSecondaryDisplay(displays, GetDisplayCount())) << "past the count";
    ASSERT_TRUE(ActivateSecondaryDisplay(displays, right));
    EXPECT_FALSE(ActivateSecondaryDisplay(displays, right)) << "activating twice makes one window";
    // The list has one record per display, so the display index is also the index of its record.
    const SecondaryDisplayRecord& record = displays[size_t(right)];
    ASSERT_NE(record.window, nullptr);
    ASSERT_NE(record.context, nullptr);
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 480);
    // One is the master context and the other belongs to the secondary window. A third would mean
    // that the refused calls had left something behind.
    EXPECT_EQ(GetGLContexts().size(), 2u);
    char16_t title[64] = {};
    GetWindowTextW(record.window, title, 64);
    EXPECT_EQ(std::u16string(title), u"Velka Secondary Display");
    EXPECT_EQ(GetWindowLongPtrW(record.window, GWL_STYLE) & LONG_PTR(WS_POPUP), LONG_PTR(WS_POPUP));

    // Its X11 window is mapped at the monitor's position and size.
    ::Window id = Win32X11WindowOf(record.window);
    // Translates the window handle into the X11 id, which is what the peer can ask the server
    // about.
    ASSERT_NE(id, 0u);
    // Requests may still wait in the buffer of the display code's own connection. The peer sees
    // what the server has processed, so they are pushed through first.
    XSync(static_cast<Display*>(Win32X11Display()), False);
    XWindowAttributes attributes{};
    ASSERT_TRUE(WaitUntil([&] { return XGetWindowAttributes(peer, id, &attributes) != 0 && attributes.map_state == IsViewable; }, 10));
    // X reports the position relative to the parent window. It equals the monitor's offset because
    // the window sits directly on the root window.
    EXPECT_EQ(attributes.x, 960);
    EXPECT_EQ(attributes.width, 640);
    EXPECT_EQ(attributes.height, 480);

    // The context draws into the window: a clear reads back.
    RecordingViewportDevice device;
    ASSERT_TRUE(MakeSecondaryDisplayCurrent(displays, device, right));
    EXPECT_EQ(device.lastViewport.width, 640);
    EXPECT_EQ(device.lastViewport.height, 480);
    glViewport(0, 0, 640, 480);
    glClearColor(0.0f, 1.0f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> pixels(640 * 480 * 4);
    glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The clear colour in bytes: 0.5 * 255 is 127.5, which may be stored as 127 or 128. The
    // tolerance of 1 accepts both.
    const int expected[4] = {0, 255, 128, 255};
    bool good = true;
    for (size_t i = 0; i < pixels.size(); ++i)
        good = good && std::abs(int(pixels[i]) - expected[i % 4]) <= 1;
    if (!good)
        WriteTestImagePng("secondary-display", 640, 480, pixels.data());
    EXPECT_TRUE(good);
    // The master context is made current first, so that the check after presenting can tell
    // whether it was put back. The call counters are reset after that, and so they count just the
    // swaps made by PresentSecondaryDisplays: one, for the one active secondary display.
    SetCurrentGraphicsContext(GetMasterGraphicsContext());
    WGLResetTestCallCounts();
    PresentSecondaryDisplays(displays);
    EXPECT_EQ(WGLTestCallCounts().swapBuffers, 1);
    EXPECT_EQ(wglGetCurrentContext(), GetMasterGraphicsContext()->hglrc) << "the main context is current again";

    // Teardown runs against the order of construction: secondary windows and contexts, master
    // context, window class, EGL display, and the X11 connection that they all depend on last.
    DestroySecondaryDisplays(displays);
    // The record stays in the list and is emptied, so indexing it after the call is valid.
    EXPECT_EQ(displays[size_t(right)].window, nullptr);
    EXPECT_EQ(GetGLContexts().size(), 1u);
    DestroyMasterGraphicsContext();
    SetCurrentGraphicsContext(nullptr);
    winutils::UnregisterWindowClass(u"VelkaWndClass");
    EXPECT_TRUE(WGLShutdown());
    EXPECT_TRUE(Win32CloseX11Display());
    // The display list is shared by the whole process. Filling it from the headless source keeps
    // later tests from seeing monitors of a server that is about to go away.
    HeadlessMonitorSource reset(1920, 1080);
    EnumerateDisplays(reset);
    XCloseDisplay(peer);
}
} // namespace

namespace
{
// A start without "-batchmode": the command-line size goes to the
// preferences, the start resolution is applied to the real window, frames run.
TEST(PlayerX11, TheCommandLineScreenSizeIsStoredAndGivesTheWindowItsSize)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-player-x11-screen");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.companyName = "Acme";
    options.productName = "Velka Screen Test";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");
    // A home of its own keeps the player's preferences inside the temporary folder, apart from
    // those of the user running the tests, and tells the test where to read them back.
    const std::string home = folder.PathOf("home");
    fs::create_directories(home);

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid = StartProgram({copy.executable,
                                    {"-screen-width", "800", "-screen-height", "600", "-screen-fullscreen", "0"},
                                    folder.Path().string(),
                                    console,
                                    {{"DISPLAY", server.Display()}, {"HOME", home}, {"XDG_CONFIG_HOME", home + "/.config"}},
                                    {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    ::Window window = 0;
    XWindowAttributes attributes{};
    const std::string logPath = copy.data + "/output_log.txt";
    // The wait needs everything at once: a mapped window, the size from the command line, and a
    // first frame in the log. A window that is mapped at another size just keeps it polling, and
    // attributes then holds the last size seen for the failure message.
    const bool sized = WaitUntil(
        [&] {
            window = FindMappedWindow(peer, "Velka Screen Test");
            return window != 0 && XGetWindowAttributes(peer, window, &attributes) != 0 && attributes.width == 800 &&
                   attributes.height == 600 && ReadFileOrMissing(logPath).find("Player: first frame done") != std::string::npos;
        },
        30);
    // This tests window, not sized: a player whose window came up at the wrong size is still asked
    // to close in the normal way. It is killed when the last poll found no window at all.
    if (window != 0)
    {
        AskToClose(peer, window);
    }
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(sized) << "window " << window << " is " << attributes.width << "x" << attributes.height << "\n"
                       << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    // The desktop is the server's 1280 x 720 screen, which must not be confused with the 800 x 600
    // asked for the window.
    EXPECT_NE(log.find("desktop: 1280x720 0Hz; virtual: 1280x720 at 0,0"), std::string::npos) << log;

    // The preferences as the player left them, read back from its store.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // The text is copied before setenv, because the pointer from getenv may no longer be valid
    // once the variable changes. After this line savedConfig serves just to tell whether the
    // variable was set.
    const std::string restore = savedConfig != nullptr ? savedConfig : "";
    // The registry calls below run in the test process, so its environment has to point at the
    // same configuration folder the player was given, and has to do so before the key is opened.
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    HKEY key = nullptr;
    // The key path is made of the company and product names from the options above; changing one
    // of them means changing it here too.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Acme\\Velka Screen Test", 0, KEY_READ, &key), ERROR_SUCCESS);
    // Preferences are stored under the name, "_h" and the hash of the name in decimal, so the
    // plain name would find nothing. A missing value gives -1, which keeps it apart from a stored
    // 0.
    auto readInt = [&](const char* name) {
        const std::string valueName = std::string(name) + "_h" + std::to_string(PlayerPrefs::HashKey(name));
        DWORD value = 0;
        DWORD size = sizeof(value);
        DWORD type = 0;
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            return -1;
        return static_cast<int>(value);
    };
    EXPECT_EQ(readInt("Screenmanager Resolution Width"), 800);
    EXPECT_EQ(readInt("Screenmanager Resolution Height"), 600);
    // The 0 shows that the windowed setting was really written, since an absent value would read
    // as -1.
    EXPECT_EQ(readInt("Screenmanager Is Fullscreen mode"), 0);
    RegCloseKey(key);
    // A variable that was not set before is removed again instead of being left with a value, so
    // later tests in this process meet the environment they started with.
    if (savedConfig != nullptr)
        setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
} // namespace

namespace
{
// Tells whether the window's _NET_WM_STATE list contains the given state. A window without the
// property, or one that is gone, counts as not having it.
bool HasNetWmState(Display* display, ::Window window, const char* state)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    const Atom wanted = XInternAtom(display, state, False);
    // The length is in 32-bit units, so up to 64 atoms are read. Although the format is 32 bits,
    // Xlib hands the items back as an array of longs, which is why the data can be read as Atoms.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr)
    {
        for (unsigned long i = 0; i < count; ++i)
            found |= reinterpret_cast<const Atom*>(data)[i] == wanted;
        XFree(data);
    }
    return found;
}

// A null device that says it is an OpenGL core one: the switch makes real
// window contexts on the master while the device itself draws nothing.
class GLCoreTypedDevice : public GfxDeviceNull
{
public:
    GLCoreTypedDevice() { m_Renderer = GfxDeviceRenderer(kGfxRendererOpenGLCore); }
};

// Goes from a window to full screen and back, comparing at each step what the screen manager
// reports with what the X server reports over the peer connection.
TEST(PlayerX11, ARealSwitchGoesToAFullScreenWindowAndBack)
{
    XvfbServer server(1920, 1080);
    VELKA_REQUIRE_XVFB(server);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    ASSERT_TRUE(WGLShutdown()) << "the EGL display is made anew on the X11 connection";
    ASSERT_TRUE(Win32OpenX11Display(server.Display().c_str()));
    X11MonitorSource monitors;
    EnumerateDisplays(monitors);
    ASSERT_NE(winutils::RegisterWindowClass(u"VelkaWndClass", &DefWindowProcW, CS_OWNDC), 0);
    ASSERT_NE(CreateMasterGraphicsContext(13), 0) << GetErrorMessages().c_str();
    GLCoreTypedDevice device;
    SetGfxDevice(&device);
    // The window starts at 320 x 240, a size that no step below asks for, so each size the server
    // reports later must come from a switch.
    HWND window = CreateWindowExW(0, u"VelkaWndClass", u"Switch", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const ::Window id = Win32X11WindowOf(window);
    ASSERT_NE(id, 0u);
    // Waits until the server itself reports the size. Each poll first syncs the connection the
    // window was made on, since a resize still in its buffer is invisible to the peer.
    auto serverSize = [&](int width, int height) {
        XWindowAttributes attributes{};
        return WaitUntil(
            [&] {
                XSync(static_cast<Display*>(Win32X11Display()), False);
                return XGetWindowAttributes(peer, id, &attributes) != 0 && attributes.width == width && attributes.height == height;
            },
            10);
    };
    {
        // The block limits the life of the screen manager. Its destructor has to run while the
        // window, the device and the master context still exist, and the context count after the
        // block checks that it gave its own context back.
        ScreenManagerWin screen(std::make_unique<X11DisplayModeSource>());
        screen.SetStartupComplete();
        screen.SetWindow(window);
        EXPECT_EQ(screen.GetState().desktop.width, 1920);

        ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0)) << GetErrorMessages().c_str();
        EXPECT_TRUE(serverSize(800, 600));
        EXPECT_NE(screen.GetWindowContext(), nullptr);
        EXPECT_FALSE(HasNetWmState(peer, id, "_NET_WM_STATE_FULLSCREEN"));
        EXPECT_FALSE(screen.GetResolutions(0, 0).empty()) << "XRandR's modes";

        // Full screen keeps the monitor's mode: the window grows to 1920 x 1080 while the picture
        // stays at 1280 x 720 and is drawn off screen. Both sides scale by 1.5 (1920 / 1280 and
        // 1080 / 720), so the viewport is the whole window.
        ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
        EXPECT_TRUE(serverSize(1920, 1080)) << "the window covers the monitor";
        EXPECT_TRUE(HasNetWmState(peer, id, "_NET_WM_STATE_FULLSCREEN"));
        EXPECT_EQ(screen.GetWidth(), 1280);
        EXPECT_EQ(screen.GetHeight(), 720);
        EXPECT_TRUE(screen.GetState().offscreen.inUse) << "the picture is smaller than the window";
        EXPECT_EQ(screen.GetViewportRect(), RectT<int>(0, 0, 1920, 1080));
        EXPECT_NE(screen.GetWindowContext(), nullptr);

        // Leaving full screen keeps the last requested size. The window becomes 1280 x 720 and
        // does not go back to the earlier 800 x 600.
        screen.SetFullscreenImmediate(false);
        EXPECT_TRUE(serverSize(1280, 720));
        EXPECT_FALSE(HasNetWmState(peer, id, "_NET_WM_STATE_FULLSCREEN"));
        EXPECT_FALSE(screen.IsFullscreen());
        EXPECT_FALSE(screen.GetState().offscreen.inUse);
        // Three switches have been made by now; a context left over from one of them would raise
        // the count above 2.
        EXPECT_EQ(GetGLContexts().size(), 2u) << "the master and one window context";
    }
    EXPECT_EQ(GetGLContexts().size(), 1u) << "the window's context goes with the screen";
    // The device is a local of this test, so the global pointer to it has to be cleared before the
    // test returns.
    SetGfxDevice(nullptr);
    DestroyWindow(window);
    DestroyMasterGraphicsContext();
    SetCurrentGraphicsContext(nullptr);
    winutils::UnregisterWindowClass(u"VelkaWndClass");
    EXPECT_TRUE(WGLShutdown());
    EXPECT_TRUE(Win32CloseX11Display());
    HeadlessMonitorSource reset(1920, 1080);
    EnumerateDisplays(reset);
    XCloseDisplay(peer);
}
// Real key, button and text events from the X server reach a C# script:
// the game's one script logs what Input and the event queue hold and quits
// once "hi" has been typed. Each step waits for the script to see the last;
// the axis is checked frame by frame against the frames' delta times.
TEST(PlayerX11, RealKeysButtonsAndTextReachAScript)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    TemporaryFolder folder("velka-player-x11-input");
    ASSERT_TRUE(folder.IsValid());
    DataFolderOptions options;
    options.productName = "Velka Input Test";
    options.game = "input-logger";
    const playertest::PlayerCopy copy = playertest::WriteGame(folder.Path().string(), options);
    ASSERT_EQ(copy.error, "");

    const std::string console = folder.PathOf("console.txt");
    const pid_t pid =
        StartProgram({copy.executable, {}, folder.Path().string(), console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    ASSERT_GT(pid, 0);
    Display* peer = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(peer, nullptr);
    XSetErrorHandler(&IgnorePlayerX11Errors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Faked input goes through the server like that of a real device, which needs the XTest
    // extension. Without it the test fails with a message of its own, after the player has been
    // stopped.
    const bool xtest = XTestQueryExtension(peer, &eventBase, &errorBase, &major, &minor) != 0;
    const std::string logPath = copy.data + "/output_log.txt";
    // Searches the whole log on every poll, so a line written before the call counts too. Each
    // text waited for therefore has to be one that the script logs no earlier than the step it
    // stands for.
    auto logSays = [&](const char* text) {
        return WaitUntil([&] { return ReadFileOrMissing(logPath).find(text) != std::string::npos; }, 60);
    };
    // A full press and release, for keys whose text matters and not how long they are held. The
    // symbol is translated with the server's own key map.
    auto key = [&](KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(peer, symbol);
        XTestFakeKeyEvent(peer, code, True, CurrentTime);
        XTestFakeKeyEvent(peer, code, False, CurrentTime);
        XFlush(peer);
    };
    ::Window window = 0;
    // Holds the name of the first step that failed and is empty while all is well. Each later step
    // runs just when it is empty, so the message names the real cause, and the player is killed
    // instead of being waited for.
    std::string failedAt;
    XWindowAttributes attributes{};
    if (!xtest)
        failedAt = "no XTest";
    else if (!WaitUntil([&] { return (window = FindMappedWindow(peer, "Velka Input Test")) != 0; }, 30))
        failedAt = "no mapped window";
    else
    {
        // Kept for later: the window's height is needed to check the mouse position, and by then
        // the window is gone.
        XGetWindowAttributes(peer, window, &attributes);
        // A held key stays one press: the axis is read across frames.
        XAutoRepeatOff(peer);
        // Faked keys are delivered to whichever window has the input focus, so it is given to the
        // player explicitly. The window must be viewable for this, which FindMappedWindow has
        // already made sure of.
        XSetInputFocus(peer, window, RevertToParent, CurrentTime);
        XSync(peer, False);
        if (!logSays("InputLogger: first frame"))
            failedAt = "no first frame";
    }
    if (failedAt.empty())
    {
        // The key stays down until the script has seen the axis reach 1, so the log holds the
        // complete rise that is checked at the end.
        XTestFakeKeyEvent(peer, XKeysymToKeycode(peer, XK_d), True, CurrentTime);
        XFlush(peer);
        if (!logSays("InputLogger: D held, Horizontal at 1"))
            failedAt = "D held";
        // The release is sent even when the wait above failed, so the key is not left pressed on
        // the server.
        XTestFakeKeyEvent(peer, XKeysymToKeycode(peer, XK_d), False, CurrentTime);
        XFlush(peer);
        if (failedAt.empty() && !logSays("InputLogger: D up"))
            failedAt = "D up";
    }
    if (failedAt.empty())
    {
        // With a destination window given, 40 and 50 are relative to its top left corner. The sync
        // places the pointer before the button events that follow.
        XWarpPointer(peer, 0, window, 0, 0, 0, 0, 40, 50);
        XSync(peer, False);
        XTestFakeButtonEvent(peer, 1, True, CurrentTime);
        XTestFakeButtonEvent(peer, 1, False, CurrentTime);
        XFlush(peer);
        if (!logSays("InputLogger: left button down"))
            failedAt = "left button";
    }
    if (failedAt.empty())
    {
        // These two keys complete the text on which the script quits, so no close request is sent
        // in this test.
        key(XK_h);
        key(XK_i);
    }
    else
        kill(pid, SIGKILL);
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(failedAt.empty()) << failedAt << "\n" << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_NE(log.find("InputLogger: D down, any key down True"), std::string::npos) << log;
    EXPECT_NE(log.find("InputLogger: key event D"), std::string::npos) << log;
    // The axis rises by sensitivity (3) times each frame's delta time from
    // 0, clamped at 1. The script fixes game time at 1/20 s a frame, so it
    // takes seven frames (0.15 a frame) whatever the machine's speed.
    std::vector<std::pair<double, double>> rising; // value, delta time
    // Collects the frames of the axis in the order they were logged. The line that reports D as
    // held also contains the word Horizontal, but not directly after the prefix, so the search
    // passes over it.
    for (size_t at = log.find("InputLogger: Horizontal "); at != std::string::npos; at = log.find("InputLogger: Horizontal ", at + 1))
    {
        double value = 0.0, dt = 0.0;
        if (std::sscanf(log.c_str() + at, "InputLogger: Horizontal %lf dt %lf", &value, &dt) == 2)
            rising.emplace_back(value, dt);
    }
    // Traced: 0.15, 0.30, 0.45, 0.60, 0.75, 0.90, and the seventh step would be 1.05 and is
    // clamped to 1.
    ASSERT_EQ(rising.size(), 7u) << log;
    double expected = 0.0;
    for (const auto& [value, dt] : rising)
    {
        EXPECT_NEAR(dt, 0.05, 1e-6) << log;
        expected = std::min(1.0, expected + 3.0 * dt);
        EXPECT_NEAR(value, expected, 1e-5) << log;
        // The next step starts from the logged value, so that the rounding of the printed numbers
        // does not add up over the frames.
        expected = value;
    }
    EXPECT_EQ(rising.back().first, 1.0);
    // Bottom-up rows inside the client area.
    const std::string at = "InputLogger: left button down at 40," + std::to_string(attributes.height - 50 - 1);
    // X counts rows from the top and the script from the bottom: in a window 600 high, row 50
    // becomes 600 - 50 - 1 = 549.
    EXPECT_NE(log.find(at), std::string::npos) << at << "\n" << log;
    EXPECT_NE(log.find("InputLogger: mouse event button 0 clicks 1"), std::string::npos) << log;
    // The d comes from the key held for the axis test: it produced text as well, ahead of the h
    // and the i.
    EXPECT_NE(log.find("InputLogger: typed dhi"), std::string::npos) << log;
}

// The window's pixel at (x, y), 8 bits a channel; false when it cannot be read.
bool WindowPixel(Display* display, ::Window window, int x, int y, uint8_t rgb[3])
{
    // The image is null when the server refuses the request, for example because the window has
    // been closed meanwhile. The error handler swallows that error, so callers see a plain false.
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Reads the pixel as red, green and blue from the high byte down: 0x222C37 gives 34, 44 and
    // 55.
    rgb[0] = uint8_t(pixel >> 16);
    rgb[1] = uint8_t(pixel >> 8);
    rgb[2] = uint8_t(pixel);
    return true;
}

// The built splash game started in a window of the server, and the window
// once the player maps it (mapped false when it never does).
struct SplashPlayer
{
    explicit SplashPlayer(const char* folderName) : folder(folderName) {}
    TemporaryFolder folder;
    std::string console, logPath;
    pid_t pid = -1;
    Display* peer = nullptr;
    ::Window window = 0;
    bool mapped = false;
};

// False, with the failure added, when a step before the window fails.
bool StartSplashPlayer(SplashPlayer& run, XvfbServer& server)
{
    // Failures are added by hand and returned as false, because the ASSERT macros of GoogleTest
    // return without a value and do not compile in a function that returns bool.
    if (!run.folder.IsValid())
    {
        ADD_FAILURE() << "no temporary folder";
        return false;
    }
    const playertest::PlayerCopy copy = playertest::CopyBuiltGame(run.folder.Path().string(), "VelkaSplash", VELKA_SPLASH_DATA_FOLDER);
    if (!copy.error.empty())
    {
        ADD_FAILURE() << copy.error;
        return false;
    }
    run.console = run.folder.PathOf("console.txt");
    run.logPath = copy.data + "/output_log.txt";
    run.pid =
        StartProgram({copy.executable, {}, run.folder.Path().string(), run.console, {{"DISPLAY", server.Display()}}, {"VELKA_LOG_FILE"}});
    // A player that did not start leaves peer null too, so the one check below covers both cases.
    run.peer = run.pid > 0 ? XOpenDisplay(server.Display().c_str()) : nullptr;
    if (run.peer == nullptr)
    {
        ADD_FAILURE() << "the player or the display did not start";
        return false;
    }
    XSetErrorHandler(&IgnorePlayerX11Errors);
    // A window that does not appear is no failure here. The result is still true and mapped stays
    // false, so the caller can wait for the player and show its log.
    run.mapped = WaitUntil([&] { return (run.window = FindMappedWindow(run.peer, "Velka Demo")) != 0; }, 30);
    return true;
}

// With the splash on, the window shows the splash background before the
// first scene loads; the game's script runs after it and quits.
TEST(PlayerX11, TheSplashShowsItsBackgroundBeforeTheFirstScene)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    SplashPlayer run("velka-player-x11-splash");
    ASSERT_TRUE(StartSplashPlayer(run, server));
    const std::string& console = run.console;
    const std::string& logPath = run.logPath;
    const pid_t pid = run.pid;
    Display* peer = run.peer;
    const ::Window window = run.window;
    const bool mapped = run.mapped;
    // The log is read before the pixel, so a background seen while the log
    // had no first scene was drawn before the scene loaded.
    bool sawSplash = false, sceneFirst = false;
    uint8_t last[3] = {0, 0, 0};
    if (mapped)
        WaitUntil(
            [&] {
                // Finding the scene line ends the wait at once, since a background seen later
                // would prove nothing. A pixel that cannot be read returns false here and is tried
                // again on the next poll.
                sceneFirst = ReadFileOrMissing(logPath).find("Player: first scene loaded") != std::string::npos;
                if (sceneFirst || !WindowPixel(peer, window, 20, 20, last))
                    return sceneFirst;
                // The splash background is 34, 44, 55; up to 8 either way in each channel is
                // accepted.
                sawSplash = std::abs(last[0] - 34) <= 8 && std::abs(last[1] - 44) <= 8 && std::abs(last[2] - 55) <= 8;
                return sawSplash;
            },
            30);
    // No close request is sent: the game's own script ends the player, so a clean exit also shows
    // that the script ran.
    const ProgramExit exit = WaitForProgram(pid, 60);
    XCloseDisplay(peer);
    const std::string log = ReadFileOrMissing(logPath);
    ASSERT_TRUE(mapped) << ReadFileOrMissing(console) << log;
    EXPECT_TRUE(sawSplash) << (sceneFirst ? "the first scene loaded before the splash showed" : "no splash background") << "; last pixel "
                           << int(last[0]) << "," << int(last[1]) << "," << int(last[2]) << "\n"
                           << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
    EXPECT_NE(log.find("Player: first scene loaded"), std::string::npos) << log;
    EXPECT_NE(log.find("Player: first frame done"), std::string::npos) << log;
    EXPECT_NE(log.find("SplashProbe: showing splash False"), std::string::npos) << log;
}

// Once the splash and its fade over the game are over, the first scene's
// camera shows alone: frames are read until a corner shows its clear
// colour, which the fading splash background never reaches.
TEST(PlayerX11, TheFirstSceneShowsWithoutTheSplashOverlayOnceTheSplashEnds)
{
    XvfbServer server(1280, 720);
    VELKA_REQUIRE_XVFB(server);
    SplashPlayer run("velka-player-x11-splash-end");
    ASSERT_TRUE(StartSplashPlayer(run, server));
    bool sawSplash = false, sawScene = false;
    uint8_t last[3] = {0, 0, 0};
    // Compares the last pixel read, with a margin of 3 a channel. A pixel still mixed with the
    // fading overlay differs by more and so does not pass for the scene's colour.
    const auto near = [&](const uint8_t(&rgb)[3]) {
        return std::abs(last[0] - rgb[0]) <= 3 && std::abs(last[1] - rgb[1]) <= 3 && std::abs(last[2] - rgb[2]) <= 3;
    };
    const uint8_t splashBackground[3] = {34, 44, 55};
    if (run.mapped)
        WaitUntil(
            [&] {
                if (!WindowPixel(run.peer, run.window, 20, 20, last))
                    return false;
                // Once set, sawSplash stays set. The scene's colour counts just after that, so the
                // test proves the order splash first, scene second, and not merely that both
                // colours occurred.
                sawSplash = sawSplash || near(splashBackground);
                sawScene = sawSplash && near(kSplashGameBackground);
                return sawScene;
            },
            40);
    const ProgramExit exit = WaitForProgram(run.pid, 60);
    XCloseDisplay(run.peer);
    const std::string log = ReadFileOrMissing(run.logPath);
    ASSERT_TRUE(run.mapped) << ReadFileOrMissing(run.console) << log;
    EXPECT_TRUE(sawSplash) << "no splash background\n" << log;
    EXPECT_TRUE(sawScene) << "the scene never showed without the overlay; last pixel " << int(last[0]) << "," << int(last[1]) << ","
                          << int(last[2]) << "\n"
                          << log;
    EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
}
} // namespace

namespace
{
// The window's pixels in a rectangle, RGBA rows top to bottom; empty when
// they cannot be read.
std::vector<uint8_t> WindowPixels(Display* display, ::Window window, int x, int y, int width, int height)
{
    // The rectangle has to lie inside the visible window, otherwise the server refuses it and the
    // result is empty.
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const unsigned long pixel = XGetPixel(image, column, row);
            // Four bytes a pixel, row after row: with a width of 256, column 3 of row 2 starts at
            // (2 * 256 + 3) * 4 = 2060.
            uint8_t* out = &rgba[(size_t(row) * size_t(width) + size_t(column)) * 4];
            out[0] = uint8_t(pixel >> 16);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel);
            // The alpha byte is made opaque so that the buffer can be written out as a picture
            // directly.
            out[3] = 255;
        }
    XDestroyImage(image);
    return rgba;
}

struct PixelBox
{
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left when empty
};

// The box of the pixels brighter than the splash background in any channel.
PixelBox BrightBox(const std::vector<uint8_t>& rgba, int width, int height)
{
    // Starts inside out, with left and top past the far edges and right and bottom before the near
    // ones. The first bright pixel then sets all four sides, and a picture without one keeps right
    // < left.
    PixelBox box{width, height, -1, -1};
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const uint8_t* p = &rgba[(size_t(row) * size_t(width) + size_t(column)) * 4];
            // The threshold is well above the background's brightest channel, 55, so the faint
            // first stages of a fade do not count as part of the logo.
            if (std::max({p[0], p[1], p[2]}) <= 120)
                continue;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
        }
    return box;
}
} // namespace

// The flat logo shows where the layout puts it: its copy of the logo target
// is centred LY above the window's middle, and the logo (340 x 240 units,
// seen from 750 to 789 units with a 45 degree field of view) spans 133 to
// 140 of the target's 256 pixels across and 94 to 99 down. Frames are read
// until one shows that box or the first scene loads. The logo rests for
// about 0.4 s of the splash's clock: a player starved of the processor may
// draw no frame in that time, so a run whose scene came first is repeated.
TEST(PlayerX11, TheSplashLogoSettlesWhereTheLayoutPutsIt)
{
    constexpr int kRuns = 4;
    for (int attempt = 0; attempt < kRuns; ++attempt)
    {
        SCOPED_TRACE("run " + std::to_string(attempt + 1));
        XvfbServer server(1280, 720);
        VELKA_REQUIRE_XVFB(server);
        SplashPlayer run("velka-player-x11-splash-logo");
        ASSERT_TRUE(StartSplashPlayer(run, server));
        const std::string& console = run.console;
        const std::string& logPath = run.logPath;
        const pid_t pid = run.pid;
        Display* peer = run.peer;
        const ::Window window = run.window;
        const bool mapped = run.mapped;
        // Zeroed, so a window that was not mapped gives w = h = 0. That makes left negative and
        // skips the search below.
        XWindowAttributes attributes{};
        if (mapped)
            XGetWindowAttributes(peer, window, &attributes);
        const int w = attributes.width, h = attributes.height;
        // The large target needs 512 * 2.3 = 1177.6 pixels on the shorter side. A 1280 x 720
        // window therefore gets size 256 and a drop of 28.
        const int size = 512.0 * 2.3 <= double(std::min(w, h)) ? 512 : 256;
        const int drop = size / 9;
        // The logo target's square, from the top; its lower part holds the text
        // logo, whose top row is where the search stops.
        const int left = w / 2 - size / 2, top = h / 2 - drop - size / 2;
        // The text logo's row is computed from the bottom of the window and then turned round. For
        // 1280 x 720: 360 - 85 + 65 / 2 = 307 from the bottom, which is row 413 from the top. With
        // top at 204 the search covers 209 rows. The truncations to int are part of the result, so
        // their order matters.
        const int textTop = h - (h / 2 - size / 3 + int(double(int(double(size) * double(1.2f))) * double(0.213f)) / 2);
        const int searchHeight = textTop - top;
        // The expected centre in the coordinates of the captured rectangle, not of the window:
        // 128, 128 in the same example.
        const int centreX = w / 2 - left, centreY = h / 2 - drop - top;
        // Half sizes, hence 512 where the spans are given out of 256. The upper limits allow one
        // pixel more than those spans. For size 256 the half width may be 66 to 70 and the half
        // height 46 to 50.
        const int minHalfWidth = size * 133 / 512, maxHalfWidth = size * 141 / 512;
        const int minHalfHeight = size * 93 / 512, maxHalfHeight = size * 100 / 512;
        std::vector<uint8_t> last;
        PixelBox lastBox;
        bool settled = false, sceneFirst = false;
        int frames = 0;
        if (mapped && left >= 0 && top >= 0 && searchHeight > 0)
            WaitUntil(
                [&] {
                    sceneFirst = ReadFileOrMissing(logPath).find("Player: first scene loaded") != std::string::npos;
                    if (sceneFirst)
                        return true;
                    std::vector<uint8_t> pixels = WindowPixels(peer, window, left, top, size, searchHeight);
                    if (pixels.empty())
                        return false;
                    // Counts captures that could be read; the same frame of the player may be
                    // counted more than once.
                    ++frames;
                    const PixelBox box = BrightBox(pixels, size, searchHeight);
                    // Nothing bright yet: the previous picture and box are kept, so the failure
                    // report shows the last capture with something in it.
                    if (box.right < box.left)
                        return false;
                    last = std::move(pixels);
                    lastBox = box;
                    // The sides are inclusive, hence the + 1: columns 62 to 193 are 132 wide,
                    // which gives a half width of 66 and a middle of 128.
                    const int halfWidth = (box.right - box.left + 1) / 2, halfHeight = (box.bottom - box.top + 1) / 2;
                    const int middleX = (box.left + box.right + 1) / 2, middleY = (box.top + box.bottom + 1) / 2;
                    settled = std::abs(middleX - centreX) <= 2 && std::abs(middleY - centreY) <= 2 && halfWidth >= minHalfWidth &&
                              halfWidth <= maxHalfWidth && halfHeight >= minHalfHeight && halfHeight <= maxHalfHeight;
                    return settled;
                },
                30);
        const ProgramExit exit = WaitForProgram(pid, 60);
        XCloseDisplay(peer);
        const std::string log = ReadFileOrMissing(logPath);
        ASSERT_TRUE(mapped) << ReadFileOrMissing(console) << log;
        EXPECT_TRUE(exit.Exited(0)) << exit.exitStatus << " " << exit.signal << "\n" << log;
        EXPECT_NE(log.find("Player: first scene loaded"), std::string::npos) << log;
        EXPECT_EQ(log.find("could not be loaded from the resource file"), std::string::npos) << log;
        // The checks on the exit and the log above apply to each run, including one that is about
        // to be repeated.
        if (settled)
            return;
        // Another run is made just when the scene came first and tries are left. A player that
        // drew the splash but did not show the logo in place before the wait ran out fails at
        // once.
        if (sceneFirst && attempt + 1 < kRuns)
            continue;
        if (!last.empty())
            WriteTestImagePng("last-logo-frame", size, searchHeight, last.data());
        ADD_FAILURE() << (sceneFirst ? "the first scene loaded first" : "no frame") << " after " << frames << " frames; last box "
                      << lastBox.left << "," << lastBox.top << " to " << lastBox.right << "," << lastBox.bottom << " against centre "
                      << centreX << "," << centreY << "\n"
                      << log;
        return;
    }
}
