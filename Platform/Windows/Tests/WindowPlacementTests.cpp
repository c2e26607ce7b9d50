// Tests of the main window's placement decisions: the target monitor, what
// a mode or size change does, the style bits and the position, size and
// z-order, on one and two monitors.
#include "Platform/Windows/PlayerShell/WindowPlacement.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"

namespace
{
// Reports a fixed list of monitors, so a test can lay out two of them. It hands out a copy, so the
// same source can be enumerated again.
class ListedMonitors : public IMonitorSource
{
public:
    explicit ListedMonitors(std::vector<MonitorInfo> monitors) : m_Monitors(std::move(monitors)) {}
    std::vector<MonitorInfo> EnumerateMonitors() override { return m_Monitors; }

private:
    std::vector<MonitorInfo> m_Monitors;
};

// A caption and borders around the client area.
WindowPlacementInputs Framed(PlacementRect monitor, PlacementRect virtualScreen)
{
    // The frame adds 8 + 8 = 16 to the width and 31 + 8 = 39 to the height, so a 1280 by 720
    // client area becomes a 1296 by 759 window. The expected outer sizes in these tests all follow
    // from this.
    WindowPlacementInputs in;
    in.monitor = monitor;
    in.virtualScreen = virtualScreen;
    in.desktopWidth = 1920;
    in.desktopHeight = 1080;
    in.frameLeft = 8;
    in.frameTop = 31;
    in.frameRight = 8;
    in.frameBottom = 8;
    return in;
}

// Rectangles are left, top, width, height. The second monitor stands to the right of the first,
// and the virtual screen around both is 1920 + 2560 = 4480 wide and as high as the taller one,
// 1440.
const PlacementRect kSingle{0, 0, 1920, 1080};
const PlacementRect kSecond{1920, 0, 2560, 1440};
const PlacementRect kBoth{0, 0, 4480, 1440};

// Runs the two decisions in sequence: DecideWindowUpdate clamps the client size to the virtual
// screen, and its result is what ComputeWindowPlacement frames and centres.
TEST(WindowPlacement, OversizedWindowedRequestIsClampedAndCentredOnTheVirtualScreen)
{
    WindowUpdateInputs update;
    update.width = 3000;
    update.height = 2000;
    update.flags = kWindowUpdatePlace | kWindowUpdateSetStyle;
    update.currentWidth = 640;
    update.currentHeight = 480;
    update.virtualScreen = kSingle;
    WindowUpdateSteps steps = DecideWindowUpdate(update);
    ASSERT_FALSE(steps.nothing);
    // The clamp applies to the client size, without the frame.
    EXPECT_EQ(steps.width, 1920);
    EXPECT_EQ(steps.height, 1080);
    EXPECT_TRUE(steps.place && steps.setStyle && steps.enableNonClientRendering && steps.bringToForeground);

    // The frame is added after the clamp, so the window is larger than the screen (1920 + 16 by
    // 1080 + 39) and centring gives a negative origin that pushes the borders outside.
    WindowPlacement placement = ComputeWindowPlacement(steps.width, steps.height, false, false, Framed(kSingle, kSingle));
    EXPECT_EQ(placement.width, 1936);
    EXPECT_EQ(placement.height, 1119);
    // (1080 - 1119) / 2 truncates toward zero: -19, not -20.
    EXPECT_EQ(placement.x, -8);
    EXPECT_EQ(placement.y, -19);
    EXPECT_EQ(placement.insertAfter, HWND_NOTOPMOST);
    EXPECT_EQ(placement.flags, UINT(SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_SHOWWINDOW));
    EXPECT_FALSE(placement.restoreFirst);
}

TEST(WindowPlacement, PositionAndZOrderTable)
{
    struct Case
    {
        // The fields from x to show are expected results; those before them are inputs. outerWidth
        // and outerHeight include the frame.
        const char* name;
        int width, height;
        bool fullScreen, exclusive, visibleInBackground, bridge;
        PlacementRect monitor;
        int x, y, outerWidth, outerHeight;
        HWND insertAfter;
        UINT show;
    };
    // Windowed rows centre the framed window on the monitor when it fits, else on the virtual
    // screen: 2000 + 16 is wider than 1920, so x is (4480 - 2016) / 2 = 1232. Full screen takes
    // the monitor's size instead of the requested one, 2560 + 16 = 2576. Exclusive keeps the
    // requested size but centres it on the desktop, (1920 - 1040) / 2 = 440, even though its
    // monitor starts at 1920.
    const Case cases[] = {
        {"fits its monitor: centred on it", 1280, 720, false, false, false, false, kSecond, 1920 + 632, 340, 1296, 759, HWND_NOTOPMOST,
         SWP_SHOWWINDOW},
        {"wider than its monitor, inside the virtual screen", 2000, 1000, false, false, false, false, kSingle, 1232, 200, 2016, 1039,
         HWND_NOTOPMOST, SWP_SHOWWINDOW},
        {"full screen covers the monitor", 800, 600, true, false, false, false, kSecond, 1920 - 8, -19, 2576, 1479, HWND_TOPMOST,
         SWP_SHOWWINDOW},
        {"full screen visible in background", 800, 600, true, false, true, false, kSingle, -8, -19, 1936, 1119, HWND_TOP, SWP_SHOWWINDOW},
        {"exclusive uses the desktop size", 1024, 768, true, true, false, false, kSecond, 440, 136, 1040, 807, HWND_TOPMOST,
         SWP_SHOWWINDOW},
        {"second-screen bridge stays hidden", 640, 480, false, false, false, true, kSingle, 632, 280, 656, 519, HWND_NOTOPMOST,
         SWP_HIDEWINDOW},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The virtual screen spans both monitors in every row, so a window too wide for the first
        // one still has room to be centred.
        WindowPlacementInputs in = Framed(c.monitor, kBoth);
        in.visibleInBackground = c.visibleInBackground;
        in.secondScreenBridge = c.bridge;
        WindowPlacement placement = ComputeWindowPlacement(c.width, c.height, c.fullScreen, c.exclusive, in);
        EXPECT_EQ(placement.x, c.x);
        EXPECT_EQ(placement.y, c.y);
        EXPECT_EQ(placement.width, c.outerWidth);
        EXPECT_EQ(placement.height, c.outerHeight);
        EXPECT_EQ(placement.insertAfter, c.insertAfter);
        // Both visibility bits are kept in the mask, so a row fails if the opposite bit is set as
        // well.
        EXPECT_EQ(placement.flags & UINT(SWP_SHOWWINDOW | SWP_HIDEWINDOW), c.show);
        // Each full screen row, the exclusive one included, asks for a restore first, and no
        // windowed row does.
        EXPECT_EQ(placement.restoreFirst, c.fullScreen);
    }
}

TEST(WindowPlacement, UpdateStepsForFlagsResizesAndTheBridge)
{
    struct Case
    {
        // The last four flags are the expected steps. The style step is not checked in this table.
        const char* name;
        bool previousFullScreen, fullScreen;
        int width;
        uint32_t flags;
        bool userResize, bridge;
        bool nothing, place, nonClient, foreground;
    };
    // The current size is fixed at 640 by 480, so width 640 means no size change and 800 means
    // one. Non-client rendering is expected only in the windowed rows that also place the window.
    // The foreground step does not depend on placing: a user resize, and full screen without its
    // place flag, still ask for it.
    const Case cases[] = {
        {"unchanged: nothing", false, false, 640, kWindowUpdatePlace, false, false, true, false, false, false},
        {"unchanged but forced", false, false, 640, kWindowUpdatePlace | kWindowUpdateForce, false, false, false, true, true, true},
        {"a user resize does not move the window", false, false, 800, kWindowUpdatePlace, true, false, false, false, false, true},
        {"full screen places only with flag 2", false, true, 800, kWindowUpdatePlace, false, false, false, false, false, true},
        {"full screen with flag 2", false, true, 800, kWindowUpdatePlace | kWindowUpdatePlaceFullScreen, false, false, false, true, false,
         true},
        {"the bridge never takes the foreground", false, false, 800, kWindowUpdatePlace, false, true, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowUpdateInputs in;
        in.previousFullScreen = c.previousFullScreen;
        in.fullScreen = c.fullScreen;
        in.width = c.width;
        in.height = 480;
        in.flags = c.flags;
        // The height equals the requested 480, so a row differs from the current state only by its
        // width or mode.
        in.currentWidth = 640;
        in.currentHeight = 480;
        in.virtualScreen = kSingle;
        in.userResizeInProgress = c.userResize;
        in.secondScreenBridge = c.bridge;
        WindowUpdateSteps steps = DecideWindowUpdate(in);
        EXPECT_EQ(steps.nothing, c.nothing);
        EXPECT_EQ(steps.place, c.place);
        EXPECT_EQ(steps.enableNonClientRendering, c.nonClient);
        EXPECT_EQ(steps.bringToForeground, c.foreground);
    }
}

TEST(WindowPlacement, StyleBits)
{
    // The fixed-size frame is WS_OVERLAPPEDWINDOW without the sizing border and the maximise box,
    // the two parts that the resizable option adds.
    const DWORD captionFixed = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    struct Case
    {
        const char* name;
        DWORD style;
        bool fullScreen, resizable, popup, multiDisplay, child;
        DWORD expected;
    };
    // WS_VISIBLE is carried over from the incoming style when windowed or full screen, whereas
    // multi-display sets it itself and drops WS_DISABLED. Full screen wins over resizable, and the
    // child flag wins over full screen, returning the style untouched.
    const Case cases[] = {
        {"windowed fixed size", WS_POPUP | WS_VISIBLE, false, false, false, false, false, captionFixed | WS_VISIBLE},
        {"windowed resizable", WS_POPUP, false, true, false, false, false, DWORD(WS_OVERLAPPEDWINDOW)},
        {"old frame bits go", DWORD(WS_OVERLAPPEDWINDOW), false, false, false, false, false, captionFixed},
        {"full screen", DWORD(WS_OVERLAPPEDWINDOW | WS_VISIBLE), true, true, false, false, false, DWORD(WS_POPUP | WS_VISIBLE)},
        {"popup window option", captionFixed, false, false, true, false, false, DWORD(WS_POPUP)},
        {"multi-display", DWORD(WS_OVERLAPPEDWINDOW | WS_DISABLED), false, true, false, true, false, DWORD(WS_POPUP | WS_VISIBLE)},
        {"a child keeps its style", DWORD(WS_CHILD | WS_VISIBLE), true, false, false, false, true, DWORD(WS_CHILD | WS_VISIBLE)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeWindowStyle(c.style, c.fullScreen, c.resizable, c.popup, c.multiDisplay, c.child), c.expected) << c.name;
}

// Applies computed placements to a real window, since the tables above check only the decisions
// and not the calls that carry them out.
TEST(WindowPlacement, TheBridgeWindowIsPlacedButStaysHiddenAndAMinimisedOneIsRestored)
{
    ASSERT_NE(winutils::RegisterWindowClass(u"PlacementTestClass", &DefWindowProcW, 0), 0);
    // Created without WS_VISIBLE, so the later visibility check shows that placing the window did
    // not reveal it.
    HWND window =
        CreateWindowExW(WS_EX_NOACTIVATE, u"PlacementTestClass", u"", WS_OVERLAPPED, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    WindowPlacementInputs in = Framed(kSingle, kSingle);
    in.secondScreenBridge = true;
    ASSERT_TRUE(ApplyWindowPlacement(window, ComputeWindowPlacement(640, 480, false, false, in)));
    RECT rect{};
    GetWindowRect(window, &rect);
    // The window was moved although it is hidden: 640 + 16 = 656 wide, and (1920 - 656) / 2 = 632
    // from the left.
    EXPECT_EQ(rect.left, 632);
    EXPECT_EQ(rect.right - rect.left, 656);
    EXPECT_FALSE(IsWindowVisible(window));

    ShowWindow(window, SW_SHOWMINIMIZED);
    // Without a window that is really minimised, the restore check further down would prove
    // nothing.
    ASSERT_TRUE(IsIconic(window));
    // With the bridge flag off the placement carries SWP_SHOWWINDOW, so this same window must now
    // become visible.
    in.secondScreenBridge = false;
    ASSERT_TRUE(ApplyWindowPlacement(window, ComputeWindowPlacement(800, 600, true, false, in)));
    EXPECT_FALSE(IsIconic(window)) << "full screen restores a minimised window first";
    EXPECT_TRUE(IsWindowVisible(window));
    // Destroyed before its class is unregistered, since a class in use cannot be removed.
    DestroyWindow(window);
    winutils::UnregisterWindowClass(u"PlacementTestClass");
}

TEST(WindowPlacement, TargetMonitorFromOptionPreferenceOrPrimary)
{
    struct Case
    {
        // Monitor indices count from 0, and -1 means that nothing was chosen.
        int option, preference, primary, count, expected;
    };
    // The option wins over the preference, and the preference over the primary monitor. An index
    // past the end is clamped to the last monitor, so 8 of 2 gives 1, and with no monitors at all
    // the answer is 0.
    const Case cases[] = {{1, -1, 0, 2, 1}, {8, -1, 0, 2, 1}, {-1, 1, 0, 2, 1}, {-1, -1, 1, 2, 1},
                          {-1, 5, 0, 2, 1}, {0, 1, 1, 2, 0},  {-1, -1, 0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ChooseTargetMonitorIndex(c.option, c.preference, c.primary, c.count), c.expected) << c.option << " " << c.preference;

    // "monitor" 2 and 9 on two monitors: the second display record, clamped.
    ListedMonitors two({{"main", 0, 0, 1920, 1080, true}, {"right", 1920, 0, 2560, 1440, false}});
    // The second monitor is not the primary one, so getting its rectangle cannot come from the
    // fallback. This replaces the process-wide display records, which the end of the test sets
    // back to a single monitor.
    EnumerateDisplays(two);
    int saved = GetPlayerStartupSettings().selectedMonitor;
    for (int option : {2, 9})
    {
        // The option as typed counts from 1 but the setting counts from 0: 2 is stored as 1, and 9
        // as 8, which is then clamped to 1.
        GetPlayerStartupSettings().selectedMonitor = option - 1;
        PlacementRect rect = GetTargetMonitorRect();
        EXPECT_EQ(rect.left, 1920) << option;
        EXPECT_EQ(rect.width, 2560) << option;
        EXPECT_EQ(rect.height, 1440) << option;
    }
    // GetTargetMonitorRect takes no arguments and reads this shared setting, so a leftover value
    // would redirect later tests.
    GetPlayerStartupSettings().selectedMonitor = saved;
    HeadlessMonitorSource reset(1920, 1080);
    EnumerateDisplays(reset);
}
} // namespace
