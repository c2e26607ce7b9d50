// Tests of resolution and window-mode switching on the headless window
// layer with a fake mode source and scripted renderer results: the walk of
// fall-backs and its messages, start-up against run-time failures, the
// clamp of a windowed request, the letterboxed full-screen window, pending
// requests, user resizes and the preferences every commit writes.
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
bool ScreenTestIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Acme";
    product = "Screens";
    return true;
}

// One size answers for both the desktop mode and the virtual screen, while the mode list is
// independent of it. A test can therefore offer modes smaller than the monitor and see how the
// picture is fitted.
class FixedModeSource : public IDisplayModeSource
{
public:
    FixedModeSource(int width, int height, std::vector<DisplayModeRecord> modes)
        : m_Width(width), m_Height(height), m_Modes(std::move(modes))
    {
    }
    std::vector<DisplayModeRecord> EnumerateModes() override { return m_Modes; }
    // The 60 Hz given here is the rate the clamp test expects back from GetCurrentResolution while
    // windowed.
    DisplayModeRecord GetDesktopMode() override { return {m_Width, m_Height, 60, 32}; }
    void GetVirtualScreen(int& left, int& top, int& width, int& height) override
    {
        left = 0;
        top = 0;
        width = m_Width;
        height = m_Height;
    }

private:
    int m_Width;
    int m_Height;
    std::vector<DisplayModeRecord> m_Modes;
};

// A null device that says it is an OpenGL core one.
class GLTypedDevice : public GfxDeviceNull
{
public:
    // m_Renderer belongs to a base class, so it is assigned in the body; a derived class cannot
    // name it in its initialiser list.
    GLTypedDevice() { m_Renderer = GfxDeviceRenderer(kGfxRendererOpenGLCore); }
};

// Takes the renderer as an argument, so that one test can loop over several Direct3D types without
// a class for each.
class TypedDevice : public GfxDeviceNull
{
public:
    explicit TypedDevice(int renderer) { m_Renderer = GfxDeviceRenderer(renderer); }
};

// Tests fill m_Script with the results the renderer should give, call the manager, then read
// m_Passes to see what it tried. The window is a real one of the headless layer, so its client
// size can be checked next to the manager's own figures.
class ScreenSwitchTest : public TemporaryHomeTest
{
protected:
    ScreenSwitchTest() : TemporaryHomeTest("velka-screen-switch") {}

    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &ScreenTestIdentity; });
        ClearErrorMessages();
        // These settings are shared by the whole process, so a value left by an earlier test would
        // decide the window style here.
        GetPlayerStartupSettings().popupWindow = false;
        ASSERT_NE(winutils::RegisterWindowClass(u"ScreenSwitchTestClass", &DefWindowProcW, 0), 0);
        m_Window =
            CreateWindowExW(0, u"ScreenSwitchTestClass", u"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // The global pointer refers to a member of this fixture. TearDown has to clear it before
        // the fixture is destroyed.
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // Destroyed first, because its renderer callback captures this fixture and its window is
        // still valid at this point.
        m_Screen.reset();
        SetGfxDevice(nullptr);
        DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"ScreenSwitchTestClass");
        ClearErrorMessages();
        m_Hooks.Restore();
        TemporaryHomeTest::TearDown();
    }

    // A monitor and desktop of width x height with the given modes; every
    // renderer pass is recorded and answers the next scripted result (true
    // once the script is used up).
    ScreenManagerWin& MakeScreen(int width, int height, std::vector<DisplayModeRecord> modes)
    {
        // Monitor and mode source get the same size, so that clamping, letterboxing and the
        // desktop mode agree on one screen.
        HeadlessMonitorSource monitors(width, height);
        EnumerateDisplays(monitors);
        // A second call in the same test destroys the manager made by the first, so a reference
        // returned earlier must not be used afterwards.
        m_Screen = std::make_unique<ScreenManagerWin>(std::make_unique<FixedModeSource>(width, height, std::move(modes)));
        m_Screen->SetWindow(m_Window);
        m_Screen->SetRendererSwitch([this](const RendererSwitchPass& pass) {
            // Recorded before the result is chosen, so failed attempts appear in the list as well
            // as the one that succeeds.
            m_Passes.push_back(pass);
            if (m_Script.empty())
                return true;
            // Copied into a plain bool before the erase. front() of a vector<bool> gives a proxy
            // to a stored bit, and after the erase that place would hold the next result.
            const bool result = m_Script.front();
            m_Script.erase(m_Script.begin());
            return result;
        });
        return *m_Screen;
    }
    RECT ClientRect() const
    {
        // A client rectangle starts at 0, 0, so right and bottom can be read as width and height.
        RECT rect{};
        GetClientRect(m_Window, &rect);
        return rect;
    }

    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
    GLTypedDevice m_Device;
    HWND m_Window = nullptr;
    std::unique_ptr<ScreenManagerWin> m_Screen;
    std::vector<RendererSwitchPass> m_Passes;
    std::vector<bool> m_Script;
};

// Deliberately not in ascending order: 1280 x 720 comes first here, yet the fall-back test expects
// it at modeIndex 2, above 800 x 600 at 0 and 1024 x 768 at 1.
const std::vector<DisplayModeRecord> kThreeModes = {{1280, 720, 60, 32}, {800, 600, 60, 32}, {1024, 768, 60, 32}};

TEST_F(ScreenSwitchTest, EveryFallBackFailsLowerGroupsThenWithoutStereoThenWindowed)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    // Sixteen is more than the seven passes expected. A shorter script could run out, and the
    // callback would then answer true and end the walk early.
    m_Script.assign(16, false);
    std::array<int, 4> values = {4, 4, 4, 0};
    EXPECT_FALSE(screen.SwitchDisplayMode(kGfxRendererOpenGLCore, 1280, 720, true, false, true, 0, values));

    struct Pass
    {
        int modeIndex;
        bool fullScreen;
        bool stereo;
    };
    // Three mode groups with stereo, the same three without it, then one windowed attempt: 3 + 3 +
    // 1 = 7 passes. Each full-screen round begins at the requested group, 2, and goes down to 0.
    const Pass expected[] = {{2, true, true},  {1, true, true},  {0, true, true},  {2, true, false},
                             {1, true, false}, {0, true, false}, {2, false, false}};
    // Has to be fatal, since the loop below indexes expected by the number of recorded passes.
    ASSERT_EQ(m_Passes.size(), std::size(expected));
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        EXPECT_EQ(m_Passes[i].modeIndex, expected[i].modeIndex) << i;
        EXPECT_EQ(m_Passes[i].fullScreen, expected[i].fullScreen) << i;
        EXPECT_EQ(m_Passes[i].stereo, expected[i].stereo) << i;
        // The requested width stays in the pass even when modeIndex has moved to a smaller group.
        // The messages likewise name 1280x720 each time.
        EXPECT_EQ(m_Passes[i].width, 1280) << i;
    }
    std::string history;
    // One message for each failed pass, joined by line breaks, and a closing message with no break
    // after it.
    for (int i = 0; i < 7; ++i)
        history += "Switching to resolution 1280x720 failed, trying lower one\r\n";
    history += "All resolution switches have failed";
    EXPECT_EQ(std::string(GetErrorMessages().c_str()), history);
}

TEST_F(ScreenSwitchTest, AfterStartUpAFailedSwitchIsLoggedAndThePreviousModeStays)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    // Commits a known mode with the script still empty, so the pass succeeds. This is the state
    // that each later failure must leave in place.
    ASSERT_TRUE(screen.SetResolutionImmediate(1024, 768, false, 0));
    // From here on a failed switch is reported in the log instead of the start-up message list
    // that the previous test reads.
    screen.SetStartupComplete();
    ClearErrorMessages();

    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
    {
        // Refilled for every round because the walk uses results up; assign also replaces whatever
        // the last round left over.
        m_Script.assign(16, false);
        EXPECT_FALSE(screen.SetResolutionImmediate(1280, 720, true, 0)) << frame;
    }
    EXPECT_TRUE(GetErrorMessages().empty()) << "the start-up list does not grow";
    EXPECT_EQ(screen.GetWidth(), 1024);
    EXPECT_EQ(screen.GetHeight(), 768);
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_FALSE(screen.IsSwitchInProgress());
    // The window itself is checked too, as the failed walk asked for other modes and the old
    // client size must be in force afterwards.
    EXPECT_EQ(ClientRect().right, 1024);
    EXPECT_EQ(ClientRect().bottom, 768);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    int couldNot = 0;
    // The comparison is evaluated before the addition, so each exact match adds 1 and other errors
    // add 0. Three failed rounds must give exactly 3.
    for (const std::string& error : errors)
        couldNot += error == "Screen: could not switch resolution (1280x720 fs=1 hz=0)";
    EXPECT_EQ(couldNot, 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 1024) << "a failure commits nothing";
}

TEST_F(ScreenSwitchTest, EachDirect3DRendererSwitchesWithItsFullScreenRule)
{
    struct Case
    {
        const char* name;
        int renderer;
        bool fullscreen, renderTextures;
        bool exclusive;
    };
    // Without player settings their defaults hold: a full-screen window for
    // Direct3D 9 (with render textures) and 11, the display's mode for 12.
    const Case cases[] = {
        {"Direct3D 9 with render textures", kGfxRendererD3D9, true, true, false},
        {"Direct3D 9 without render textures", kGfxRendererD3D9, true, false, true},
        {"Direct3D 11", kGfxRendererD3D11, true, true, false},
        {"Direct3D 12", kGfxRendererD3D12, true, true, true},
        {"Direct3D 12 windowed", kGfxRendererD3D12, false, true, false},
    };
    // Saved because the loop overwrites this global for every case; it is put back after the last
    // one.
    const bool renderTextures = gGraphicsCaps.hasRenderToTexture;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop only. The manager is therefore reset and the global
        // pointer set back to m_Device before the round ends.
        TypedDevice device(c.renderer);
        SetGfxDevice(&device);
        gGraphicsCaps.hasRenderToTexture = c.renderTextures;
        m_Passes.clear();
        ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
        LogCapture log;
        EXPECT_TRUE(screen.SetResolutionImmediate(1280, 720, c.fullscreen, 0));
        EXPECT_TRUE(log.Messages(LogType_Error).empty()) << "the renderer is one the screen knows";
        // The script is empty, so the first attempt succeeds and no fall-back follows. A second
        // pass would mean that the result was ignored.
        ASSERT_EQ(m_Passes.size(), 1u);
        EXPECT_EQ(m_Passes[0].type, c.renderer);
        EXPECT_EQ(m_Passes[0].exclusive, c.exclusive);
        EXPECT_EQ(m_Passes[0].fullScreen, c.fullscreen);
        // Only the presence of the values is checked. The recorded pass holds a pointer, which
        // need not be valid any more once the switch has returned.
        EXPECT_NE(m_Passes[0].backBufferValues, nullptr);
        m_Screen.reset();
        SetGfxDevice(&m_Device);
    }
    gGraphicsCaps.hasRenderToTexture = renderTextures;
}

TEST_F(ScreenSwitchTest, AWindowedRequestLargerThanTheScreenIsClampedAndCommitted)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    // Both sides exceed the 1920 x 1080 desktop, so each is cut to its own limit. The request
    // still succeeds, and the clamped size is what reaches the renderer pass, the window and the
    // preferences.
    ASSERT_TRUE(screen.SetResolutionImmediate(5000, 5000, false, 0));
    EXPECT_EQ(screen.GetWidth(), 1920);
    EXPECT_EQ(screen.GetHeight(), 1080);
    EXPECT_EQ(ClientRect().right, 1920);
    EXPECT_EQ(ClientRect().bottom, 1080);
    ASSERT_EQ(m_Passes.size(), 1u);
    EXPECT_EQ(m_Passes[0].windowWidth, 1920);
    EXPECT_EQ(screen.GetViewportRect(), RectT<int>(0, 0, 1920, 1080));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 1920);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 1080);
    // The default of -1 differs from the expected 0, so a key that was never written fails the
    // check.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    // Windowed, the current resolution is the desktop's.
    EXPECT_EQ(screen.GetCurrentResolution(), (Resolution{1920, 1080, 60}));
}

TEST_F(ScreenSwitchTest, AFullScreenWindowLetterboxesThePictureAndGoesBack)
{
    // The desktop is 16:10 and the picture 16:9, so bars are needed above and below but not at the
    // sides.
    ScreenManagerWin& screen = MakeScreen(1920, 1200, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetWidth(), 1280);
    EXPECT_EQ(screen.GetHeight(), 720);
    EXPECT_EQ(ClientRect().right, 1920) << "the window covers the monitor";
    EXPECT_EQ(ClientRect().bottom, 1200);
    // The arguments are x, y, width and height. The scale is 1920 / 1280 = 1.5, the picture
    // becomes 720 * 1.5 = 1080 rows high, and (1200 - 1080) / 2 = 60 rows remain on top.
    EXPECT_EQ(screen.GetViewportRect(), RectT<int>(0, 60, 1920, 1080));
    // Scale runs from window to picture: 1280 / 1920 and 720 / 1080 both give 0.6667.
    EXPECT_NEAR(screen.GetScaleX(), 0.6667f, 1e-4);
    EXPECT_NEAR(screen.GetScaleY(), 0.6667f, 1e-4);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0), 1);
    EXPECT_EQ(screen.GetCurrentResolution(), (Resolution{1280, 720, 60}));

    // Back to windowed at the last windowed size, through the full-screen request alone.
    screen.RequestFullscreen(false);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_FALSE(screen.IsFullscreen());
    // The request named no width or height, so the window takes the current picture size, 1280 x
    // 720.
    EXPECT_EQ(ClientRect().right, 1280);
    EXPECT_EQ(ClientRect().bottom, 720);
    EXPECT_EQ(screen.GetViewportRect(), RectT<int>(0, 0, 1280, 720));
    // -1 means that nothing is requested; applying the request has used it up.
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
}

TEST_F(ScreenSwitchTest, ALoneWidthStaysPendingAndAFullRequestIsAppliedOnce)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    // Drops the pass of the set-up switch, so the counts below cover only what the requests cause.
    m_Passes.clear();
    // The full-screen flag always comes with a request; windowed already, it switches nothing.
    screen.RequestResolution(1024, -1, false, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution()) << "the full-screen part is applied";
    EXPECT_EQ(screen.GetRequestedWidth(), 1024) << "a lone width stays pending";
    EXPECT_TRUE(m_Passes.empty()) << "windowed already: nothing switched";
    EXPECT_EQ(screen.GetWidth(), 800);
    // The full-screen part was consumed by the first call. A width without a height is not enough
    // to act on, so this call has nothing to apply.
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    screen.RequestResolution(1024, 768, false, 0);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.GetWidth(), 1024);
    // With both sides given the request is complete, and applying it clears the pending width that
    // the lone request had left.
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(m_Passes.size(), 1u);
}

TEST_F(ScreenSwitchTest, UserResizeIsIgnoredInFullScreenAndWrittenWindowed)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
    // In full screen the size reported for the window is not a choice of picture size, so the
    // manager refuses it and keeps 1280.
    EXPECT_FALSE(screen.OnWindowResized(1000, 700));
    EXPECT_EQ(screen.GetWidth(), 1280);

    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_TRUE(screen.OnWindowResized(1000, 700));
    EXPECT_EQ(screen.GetWidth(), 1000);
    EXPECT_EQ(screen.GetHeight(), 700);
    // Windowed, the picture fills the client area, so the viewport follows the new size with no
    // bars.
    EXPECT_EQ(screen.GetViewportRect(), RectT<int>(0, 0, 1000, 700));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 1000);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 700);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
}

TEST_F(ScreenSwitchTest, TheResolutionListHasOneEntryPerGroupWithItsRate)
{
    // The two 1280 x 720 modes differ only in rate and form one group; the 800 x 600 mode has rate
    // 0, which is passed through as it is.
    ScreenManagerWin& screen = MakeScreen(1920, 1080, {{1280, 720, 60, 32}, {1280, 720, 75, 32}, {800, 600, 0, 32}});
    const std::vector<Resolution> list = screen.GetResolutions(0, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Resolution{800, 600, 0}));
    EXPECT_EQ(list[1], (Resolution{1280, 720, 60}));
    // A wanted rate of 72 picks 75 from the group, 3 away, over 60, which is 12 away. With 0 as
    // the wanted rate the same entry gave 60.
    EXPECT_EQ(screen.GetResolutions(72, 0)[1].refreshRate, 75);
}

// The main window's procedure with the screen manager installed: Alt+Enter
// toggles once per press, a user resize reaches OnWindowResized windowed
// without the window being placed again.
class ScreenWindowProcedureTest : public ScreenSwitchTest
{
protected:
    void SetUp() override
    {
        ScreenSwitchTest::SetUp();
        // The base fixture made its window with DefWindowProcW. It is destroyed before the class
        // is unregistered, since Windows keeps a class that still has windows. Using the same
        // class name again lets the base TearDown clean up the replacement.
        DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"ScreenSwitchTestClass");
        ASSERT_NE(winutils::RegisterWindowClass(u"ScreenSwitchTestClass", &PlayerMainWndProc, 0), 0);
        m_Window =
            CreateWindowExW(0, u"ScreenSwitchTestClass", u"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        GetPlayerState() = PlayerState();
        // Puts the default toggle function in the hooks, so that Alt+Enter reaches the installed
        // screen manager.
        m_ShellHooks.Edit(
            [](PlayerShellHooks& hooks) { hooks.engine.toggleFullscreen = DefaultPlayerShellHooks().engine.toggleFullscreen; });
    }
    void TearDown() override
    {
        // The key state outlives the window, as the system's does: a key
        // left down would make the next press in this process a repeat.
        if (m_Window != nullptr)
            Win32HeadlessKey(m_Window, VK_RETURN, false, false);
        // Delivers the key release while the window and the manager still exist.
        Pump();
        SetScreenManager(nullptr);
        // Gives up the pointer without deleting the object, so the reset in the base TearDown
        // finds it empty.
        m_Screen.release();
        ScreenSwitchTest::TearDown();
        MSG message;
        // Messages left in the queue are discarded without being dispatched, because the window is
        // gone and the next test shares this thread's queue.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ;
        GetPlayerState() = PlayerState();
        m_ShellHooks.Restore();
    }
    // Dispatches until the queue is empty. The test calls it after simulated input and before its
    // checks, so that the window procedure has handled the messages.
    static void Pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    HookOverride<&GetPlayerShellHooks, &SetPlayerShellHooks> m_ShellHooks;
};

TEST_F(ScreenWindowProcedureTest, AltEnterTogglesOncePerPressAndAUserResizeIsCommitted)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    // The window procedure has no parameter for the manager and finds it through this global, so
    // it has to be set before any input is pumped.
    SetScreenManager(&screen);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));

    Win32HeadlessKey(m_Window, VK_RETURN, true, true);
    // If this repeat toggled as well, two toggles would cancel out and the full-screen check below
    // would fail.
    Win32HeadlessKey(m_Window, VK_RETURN, true, true); // held: an auto-repeat
    Pump();
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_EQ(ClientRect().right, 1920);
    // The release ends the first press; without it the next key-down would count as another
    // repeat.
    Win32HeadlessKey(m_Window, VK_RETURN, false, true);
    Win32HeadlessKey(m_Window, VK_RETURN, true, true);
    Pump();
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_EQ(ClientRect().right, 800);

    RECT before{};
    GetWindowRect(m_Window, &before);
    Win32HeadlessResize(m_Window, 1000, 700);
    Pump();
    EXPECT_EQ(screen.GetWidth(), 1000);
    EXPECT_EQ(screen.GetHeight(), 700);
    EXPECT_FALSE(IsUserResizeInProgress()) << "the flag is put back";
    RECT after{};
    GetWindowRect(m_Window, &after);
    // Only the position is compared, as the size is meant to change.
    EXPECT_EQ(after.left, before.left) << "a user resize is not placed again";
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 1000);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 700);
}

TEST_F(ScreenSwitchTest, VisibilityFollowsTheViewWindowedWithoutCounterDrift)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    // The system's cursor counter may start at any value in this process, so every step is
    // compared with the count taken here.
    const int start = Win32TestCursorCount();
    struct Step
    {
        bool fullscreen;
        bool inside;
        bool visible;
        int counter; // relative to the start
    };
    // Windowed: hidden over the view, shown off it; full screen: hidden anywhere.
    const Step steps[] = {
        {false, true, false, -1}, {false, true, false, -1}, {false, false, false, 0}, {false, false, false, 0}, {false, true, false, -1},
        {false, true, true, 0},   {false, false, true, 0},  {true, false, false, -1}, {true, true, false, -1},  {true, false, true, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& step = steps[i];
        // Switches only when the row needs the other mode, so rows in the same mode test the
        // cursor calls alone.
        if (step.fullscreen != screen.IsFullscreen())
        {
            ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, step.fullscreen, 0)) << i;
        }
        screen.SetCursorInsideView(step.inside);
        screen.SetCursorVisible(step.visible);
        EXPECT_EQ(Win32TestCursorCount() - start, step.counter) << "step " << i;
        // The cursor on screen and the wish of the game are separate: in step 2 visibility is off,
        // yet the cursor is shown because it is outside the view, and GetCursorVisible still
        // reports false.
        EXPECT_EQ(screen.IsCursorShown(), step.counter == 0) << "step " << i;
        EXPECT_EQ(screen.GetCursorVisible(), step.visible) << "step " << i;
    }
}

TEST_F(ScreenSwitchTest, LockCentresConfineTakesThePictureAndNoFocusReleases)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1200, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(m_Window, &outer));
    RECT clip{};

    screen.SetCursorLockState(kCursorLockConfined);
    ASSERT_TRUE(Win32TestCursorClip(&clip));
    EXPECT_EQ(clip.left, outer.left);
    EXPECT_EQ(clip.top, outer.top + 60) << "the bars are not the picture";
    EXPECT_EQ(clip.right, outer.left + 1920);
    EXPECT_EQ(clip.bottom, outer.top + 60 + 1080);

    // Odd sides make the centre fall between pixels, so the rounding is tested too: 801 / 2 gives
    // 400 and 601 / 2 gives 300.
    ASSERT_TRUE(screen.SetResolutionImmediate(801, 601, false, 0));
    ASSERT_TRUE(GetWindowRect(m_Window, &outer));
    screen.SetCursorLockState(kCursorLockLocked);
    EXPECT_EQ(screen.GetCursorLockState(), kCursorLockLocked);
    ASSERT_TRUE(Win32TestCursorClip(&clip));
    const int centreX = (outer.left + outer.right) / 2;
    const int centreY = (outer.top + outer.bottom) / 2;
    // Left equals right and top equals bottom: the clip is a single point, which holds the pointer
    // at the centre.
    EXPECT_EQ(clip.left, centreX);
    EXPECT_EQ(clip.right, centreX);
    EXPECT_EQ(clip.top, centreY);
    EXPECT_EQ(clip.bottom, centreY);
    POINT pointer{};
    ASSERT_TRUE(GetCursorPos(&pointer));
    EXPECT_EQ(pointer.x, centreX);
    EXPECT_EQ(pointer.y, centreY);
    int x = 0, y = 0;
    ASSERT_TRUE(screen.GetCursorPosition(x, y));
    EXPECT_EQ(x, 400) << "the centre of the client area, which has no frame here";
    EXPECT_EQ(y, 300);

    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.GetCursorLockState(), kCursorLockNone);
    // Passing null asks only whether a clip is set, without reading its rectangle.
    EXPECT_FALSE(Win32TestCursorClip(nullptr));
    screen.SetCursorLockState(kCursorLockLocked);
    EXPECT_EQ(screen.GetCursorLockState(), kCursorLockNone) << "no focus: stored as none";
    EXPECT_FALSE(Win32TestCursorClip(nullptr));
    screen.SetAllowCursorLock(true);
    EXPECT_FALSE(Win32TestCursorClip(nullptr)) << "focus back does not lock again by itself";
}

TEST_F(ScreenSwitchTest, AThousandRunTimeSwitchesKeepNothingBehind)
{
    ScreenManagerWin& screen = MakeScreen(1920, 1080, kThreeModes);
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    screen.SetStartupComplete();
    ClearErrorMessages();
    LogCapture log;
    for (int i = 0; i < 1000; ++i)
    {
        // Every fifth request cannot be met on any fall-back.
        if (i % 5 == 4)
            m_Script.assign(8, false);
        const bool fullscreen = i % 3 == 0;
        // Widths run from 640 to 736 and heights from 480 to 544 in steps of 16. The cycles of 3,
        // 7 and 5 have no common factor, so the combinations repeat only after 105 rounds.
        const bool switched = screen.SetResolutionImmediate(640 + (i % 7) * 16, 480 + (i % 5) * 16, fullscreen, 0);
        EXPECT_EQ(switched, i % 5 != 4) << i;
        // A failing walk may stop before all eight results are used. Any left over would make the
        // next request fail as well.
        m_Script.clear();
        EXPECT_FALSE(screen.IsSwitchInProgress());
    }
    EXPECT_TRUE(GetErrorMessages().empty());
    EXPECT_EQ(screen.GetState().modes.size(), 3u) << "the list is built once";
    // Round 999 asks for full screen and fails, as 999 % 3 is 0 and 999 % 5 is 4. Round 998 was
    // windowed and succeeded.
    EXPECT_FALSE(screen.IsFullscreen()) << "the last request, full screen, failed: the windowed mode before it stays";
}
} // namespace
