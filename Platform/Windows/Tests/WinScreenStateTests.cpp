// Tests of the screen state's window half on the headless window layer:
// the attached window's sizes, the viewport of the windowed size, and what
// UpdateWindow does to a real window's style and placement.
#include "Platform/Windows/PlayerShell/WinScreenState.h"

#include <gtest/gtest.h>

#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"

namespace
{
class WinScreenStateTest : public testing::Test
{
protected:
    // SetUp and TearDown change process-wide state (start-up settings, player settings, the
    // display list, a window class), so every setting changed here needs its saved copy put back
    // in TearDown.
    void SetUp() override
    {
        // Other tests leave "popupwindow" and the player settings behind.
        m_SavedPopup = GetPlayerStartupSettings().popupWindow;
        // The popup option gives a bare WS_POPUP style, which would fail the caption check in the
        // UpdateWindow test.
        GetPlayerStartupSettings().popupWindow = false;
        // Player settings may be absent. The saved value then stays false, and TearDown skips the
        // restore by the same null test.
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
        {
            m_SavedResizable = settings->resizableWindow;
            settings->resizableWindow = false;
        }
        // One 1920 by 1080 monitor, the same size as the virtual screen and desktop set below, so
        // centring, clamping and full screen each have one expected answer.
        HeadlessMonitorSource monitors(1920, 1080);
        EnumerateDisplays(monitors);
        ASSERT_NE(winutils::RegisterWindowClass(u"ScreenStateTestClass", &DefWindowProcW, 0), 0);
        m_Window =
            CreateWindowExW(0, u"ScreenStateTestClass", u"", WS_OVERLAPPEDWINDOW, 10, 20, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        m_State.virtualScreen = {0, 0, 1920, 1080};
        m_State.desktop = {1920, 1080};
    }
    void TearDown() override
    {
        // The resize test turns this flag on and never clears it. Left on, it would stop later
        // tests from moving their windows.
        SetUserResizeInProgress(false);
        GetPlayerStartupSettings().popupWindow = m_SavedPopup;
        if (PlayerSettings* settings = GetPlayerSettingsPtr())
            settings->resizableWindow = m_SavedResizable;
        // The window goes first, because Windows refuses to unregister a class that still has
        // windows.
        DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"ScreenStateTestClass");
    }
    RECT WindowRect() const
    {
        RECT rect{};
        GetWindowRect(m_Window, &rect);
        return rect;
    }

    HWND m_Window = nullptr;
    WinScreenState m_State;
    bool m_SavedPopup = false;
    bool m_SavedResizable = false;
};

TEST_F(WinScreenStateTest, AttachingTakesTheClientSizeAndTheWindowedSizeSetsTheViewportWhenWindowed)
{
    // The window was created 320 by 240 and the headless layer takes nothing off for a frame, so
    // the client size equals the outer size.
    m_State.AttachWindow(m_Window);
    EXPECT_EQ(m_State.window, m_Window);
    EXPECT_EQ(m_State.current.width, 320);
    EXPECT_EQ(m_State.windowed.height, 240);

    m_State.SetWindowedSize(800, 600);
    EXPECT_EQ(m_State.current.width, 800);
    EXPECT_EQ(m_State.windowed.height, 600);
    EXPECT_EQ(m_State.viewport.width, 800);
    EXPECT_EQ(m_State.viewport.height, 600);

    // In full screen the new windowed size is only remembered: windowed becomes 640 while the
    // viewport stays at the 800 set before.
    m_State.fullScreen = true;
    m_State.SetWindowedSize(640, 480);
    EXPECT_EQ(m_State.windowed.width, 640);
    EXPECT_EQ(m_State.viewport.width, 800) << "full screen keeps its viewport";
}

TEST_F(WinScreenStateTest, UpdateWindowStylesCentresAndLeavesAUserResizeInPlace)
{
    m_State.AttachWindow(m_Window);
    // Unchanged mode and size without the force bit: nothing.
    m_State.UpdateWindow(false, false, false, 320, 240, kWindowUpdatePlace | kWindowUpdateSetStyle);
    EXPECT_EQ(WindowRect().left, 10);

    // Centred on the 1920 by 1080 monitor: left is (1920 - 640) / 2 = 640 and top is (1080 - 480)
    // / 2 = 300.
    m_State.UpdateWindow(false, false, false, 640, 480, kWindowUpdatePlace | kWindowUpdateSetStyle);
    RECT rect = WindowRect();
    EXPECT_EQ(rect.left, 640);
    EXPECT_EQ(rect.top, 300);
    EXPECT_EQ(rect.right - rect.left, 640);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(m_Window, GWL_STYLE));
    EXPECT_EQ(style & WS_THICKFRAME, 0u) << "not resizable without the player setting";
    EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));

    // Oversized windowed: clamped to the virtual screen.
    m_State.UpdateWindow(false, false, false, 3000, 2000, kWindowUpdatePlace);
    rect = WindowRect();
    // The width is clamped from 3000 to 1920 and the height from 2000 to 1080, which leaves no
    // margin to centre in, so left is 0.
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right - rect.left, 1920);
    EXPECT_EQ(rect.bottom - rect.top, 1080);

    // Full screen: popup on the monitor.
    m_State.UpdateWindow(false, true, false, 800, 600, kWindowUpdatePlace | kWindowUpdatePlaceFullScreen | kWindowUpdateSetStyle);
    EXPECT_NE(GetWindowLongPtrW(m_Window, GWL_STYLE) & WS_POPUP, 0);
    // The 800 by 600 asked for does not size the window; it covers the whole monitor.
    EXPECT_EQ(WindowRect().right - WindowRect().left, 1920);

    // The window is put at 100, 100 with a size of 500 by 400 by hand. The following update asks
    // for 700 by 500, so an unchanged left and width prove that placement was skipped, while the
    // lost WS_POPUP proves that the style step still ran.
    SetUserResizeInProgress(true);
    SetWindowPos(m_Window, nullptr, 100, 100, 500, 400, SWP_NOZORDER);
    m_State.UpdateWindow(true, false, false, 700, 500, kWindowUpdatePlace | kWindowUpdateSetStyle);
    EXPECT_EQ(WindowRect().left, 100) << "a user resize does not move the window";
    EXPECT_EQ(WindowRect().right - WindowRect().left, 500);
    EXPECT_EQ(GetWindowLongPtrW(m_Window, GWL_STYLE) & WS_POPUP, 0) << "the style still follows the mode";
}
} // namespace
