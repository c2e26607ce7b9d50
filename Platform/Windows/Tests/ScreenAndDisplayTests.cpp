// The screen manager's base behaviour over the headless screen, the
// quality settings' screen entries, the display table over injected
// monitor sources, and the hook table in the player's dynamic symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerScriptScreen.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/SceneManagement/ScriptScreen.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// Counts what the base asks of its implementation.
class CountingScreen : public ScreenManagerHeadless
{
public:
    CountingScreen() : ScreenManagerHeadless(1280, 720) {}
    // The base's size queries arrive here through the virtual call, so widthQueries shows whether
    // an operation looked at the current size at all.
    int GetWidth() override
    {
        ++widthQueries;
        return ScreenManagerHeadless::GetWidth();
    }
    // Records the value before forwarding it. The headless screen still does its own work, so
    // IsCursorShown stays meaningful in the tests that read visibilityCalls.
    void SetCursorVisible(bool visible) override
    {
        visibilityCalls.push_back(visible);
        ScreenManagerHeadless::SetCursorVisible(visible);
    }
    int widthQueries = 0;
    std::vector<bool> visibilityCalls;
};
} // namespace

// A requested value of -1 means nothing is pending. It must stay distinct from 0, which for full
// screen is a real request for windowed mode.
TEST(ScreenManager, ConstructedStateAndFixedAnswers)
{
    CountingScreen screen;
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(screen.GetRequestedHeight(), -1);
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1);
    EXPECT_EQ(screen.GetRequestedRefreshRate(), -1);
    EXPECT_TRUE(screen.GetAllowCursorLock());
    EXPECT_FALSE(screen.IsCursorInsideView());
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetAllowedAutorotation(), 0);
    EXPECT_EQ(screen.GetScreenOrientation(), 1);
    EXPECT_EQ(screen.GetRequestedOrientation(), 0);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    // The headless screen accepts a sleep timeout but does not keep it: the answer stays -1 after
    // setting 30.
    screen.SetSleepTimeout(30);
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    EXPECT_TRUE(screen.HasFocus());
    EXPECT_TRUE(screen.GetPlatformQuery());
    EXPECT_FLOAT_EQ(screen.GetDPI(), 0.0f);
    // Each orientation index is one bit of the mask: 2 gives 4 and 3 gives 8, so both make 12, and
    // clearing index 2 leaves 8.
    screen.SetAutorotation(2, true);
    screen.SetAutorotation(3, true);
    screen.SetAutorotation(2, false);
    EXPECT_EQ(screen.GetAllowedAutorotation(), 8);
    // The requested and the current orientation are separate values; setting one must not
    // overwrite the other.
    screen.SetRequestedOrientation(3);
    screen.SetScreenOrientation(4);
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
    EXPECT_EQ(screen.GetScreenOrientation(), 4);
}

TEST(ScreenManager, ApplyRequestedResolutionCompletesAPartialRequest)
{
    CountingScreen screen;
    // Nothing asked: false, and nothing queried or switched.
    EXPECT_FALSE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.widthQueries, 0);
    EXPECT_TRUE(screen.m_Switches.empty());

    // Only full screen is asked for, so the width, height and refresh rate of the switch have to
    // come from the current 1280x720 at 60.
    screen.RequestFullscreen(true);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    ASSERT_EQ(screen.m_Switches.size(), 1u);
    EXPECT_EQ(screen.m_Switches[0].width, 1280);
    EXPECT_EQ(screen.m_Switches[0].height, 720);
    EXPECT_TRUE(screen.m_Switches[0].fullscreen);
    EXPECT_EQ(screen.m_Switches[0].refreshRate, 60);
    // Applying consumes the request. If it stayed pending, the next apply would switch again.
    EXPECT_EQ(screen.GetRequestedFullscreen(), -1);

    screen.RequestResolution(800, 600, false, 75);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.GetCurrentResolution(), (Resolution{800, 600, 75}));
    EXPECT_FALSE(screen.IsFullscreen());
    EXPECT_FALSE(screen.ApplyRequestedResolution());

    // Full screen only switches when it changes.
    screen.SetFullscreenImmediate(false);
    // Still the two switches of the two applied requests: asking for windowed mode while windowed
    // adds none.
    EXPECT_EQ(screen.m_Switches.size(), 2u);
    screen.SetFullscreenImmediate(true);
    ASSERT_EQ(screen.m_Switches.size(), 3u);
    // An immediate full-screen switch keeps the refresh rate in use, here the 75 of the last
    // applied request.
    EXPECT_EQ(screen.m_Switches[2].refreshRate, 75);
}

TEST(ScreenManager, CursorLockAndInsideViewDriveTheCursor)
{
    CountingScreen screen;
    screen.SetCursorLockState(kCursorLockLocked);
    screen.SetAllowCursorLock(true);
    EXPECT_EQ(screen.GetCursorLockState(), kCursorLockLocked);
    // Withdrawing the permission also drops a lock already held, so the state falls back to none
    // without a separate call.
    screen.SetAllowCursorLock(false);
    EXPECT_EQ(screen.GetCursorLockState(), kCursorLockNone);

    screen.SetCursorVisible(false);
    EXPECT_TRUE(screen.IsCursorShown()); // outside the view the system cursor stays
    // The hidden state asked for above is remembered and takes effect once the cursor enters the
    // view; leaving the view shows the cursor again without changing that wish.
    screen.SetCursorInsideView(true);
    EXPECT_FALSE(screen.IsCursorShown());
    screen.SetCursorInsideView(false);
    EXPECT_TRUE(screen.IsCursorShown());
    // One call is the explicit one, the other two come with the changes of the inside-view state.
    // They carry the wanted visibility, false, even when the cursor ends up shown.
    EXPECT_EQ(screen.visibilityCalls, (std::vector<bool>{false, false, false}));
}

TEST(ScreenManager, FindClosestResolutionTakesTheFirstOnTies)
{
    // Distance is the sum of the width and height differences. For 900x700, 800x600 and 1000x800
    // both score 200 and the first wins, while 1024x768 scores 124 + 68 = 192 and beats 200.
    // Squared distances would tie there at 20000 and wrongly pick index 0. An empty list gives -1,
    // and the refresh rate plays no part, so the 60 Hz entry wins over the equal 75 Hz one.
    struct Case
    {
        std::vector<Resolution> list;
        int width;
        int height;
        int index;
    } cases[] = {
        {{}, 640, 480, -1},
        {{{800, 600, 60}, {1000, 800, 60}}, 900, 700, 0},
        {{{800, 600, 60}, {1024, 768, 60}}, 900, 700, 1},
        {{{1920, 1080, 60}, {1280, 720, 60}, {1280, 720, 75}}, 1280, 720, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenManager::FindClosestResolution(c.list, c.width, c.height), c.index) << c.width << "x" << c.height;
}

// Walks the script interface through both states, first with no screen manager installed and then
// with one, so it depends on earlier tests leaving the global instance null.
TEST(ScreenManager, ScriptsSeeTheScreenManagerThroughThePlayersScreen)
{
    IScriptScreen& script = *GetPlayerScriptScreen();
    // Without a screen manager: zero, no pending request, and requests dropped.
    EXPECT_EQ(GetScreenManager(), nullptr);
    EXPECT_EQ(script.GetWidth(), 0);
    EXPECT_EQ(script.GetRequestedFullscreen(), -1);
    EXPECT_EQ(script.GetScreenTimeout(), -1);
    EXPECT_TRUE(script.GetResolutions().empty());
    script.RequestSetFullscreen(true);

    auto* screen = new CountingScreen();
    SetScreenManager(screen);
    const ScriptResolution current = script.GetCurrentResolution();
    EXPECT_EQ(current.width, 1280);
    EXPECT_EQ(current.height, 720);
    EXPECT_EQ(script.GetResolutions().size(), screen->GetResolutions(0, 0).size());
    script.RequestResolution(800, 600, true, 75);
    EXPECT_EQ(screen->GetRequestedWidth(), 800);
    EXPECT_EQ(screen->GetRequestedRefreshRate(), 75);
    EXPECT_EQ(script.GetWidth(), 1280) << "applied later, not during the call";
    script.RequestSetFullscreen(false);
    // The later call replaces the full-screen part of the earlier request; 0 is a pending request
    // for windowed mode, not the absence of one.
    EXPECT_EQ(script.GetRequestedFullscreen(), 0);
    // Landscape left is bit index 2, value 4.
    script.SetAllowedAutorotation(2, true);
    EXPECT_EQ(script.GetAllowedAutorotation() & 4, 4);
    script.SetAllowedAutorotation(2, false);
    EXPECT_EQ(script.GetAllowedAutorotation() & 4, 0);
    script.RequestOrientation(4);
    EXPECT_EQ(screen->GetRequestedOrientation(), 4);
    script.SetScreenTimeout(30);
    // Same answer as without a manager, but for another reason: the call reaches the headless
    // screen, which does not keep the timeout.
    EXPECT_EQ(script.GetScreenTimeout(), -1);
    // Other tests here begin by expecting no global manager, so the instance must not stay
    // installed.
    SetScreenManager(nullptr);
}

TEST(ScreenManager, GlobalInstanceAndTheQualitySettingsEntries)
{
    EXPECT_EQ(GetScreenManager(), nullptr);
    ScreenResolutionRequest none = ScreenPendingOrCurrentResolution();
    EXPECT_EQ(none.width, 0);
    ScreenRequestResolution({640, 480, true, 50}); // no screen: nothing

    // The size has to be set before InitScreenManager, which creates the headless screen with it.
    SetHeadlessScreenSize(1600, 900);
    InitScreenManager();
    ASSERT_NE(GetHeadlessScreenManager(), nullptr);
    ScreenResolutionRequest current = ScreenPendingOrCurrentResolution();
    EXPECT_EQ(current.width, 1600);
    EXPECT_EQ(current.height, 900);
    EXPECT_FALSE(current.fullScreen);
    EXPECT_EQ(current.refreshRate, 60);

    GetScreenManager()->RequestFullscreen(true);
    // A pending request is merged with the current state: full screen comes from the request, the
    // width of 1600 from the screen because no size was asked for.
    const ScreenResolutionRequest pending = ScreenPendingOrCurrentResolution();
    EXPECT_EQ(pending.width, 1600);
    EXPECT_TRUE(pending.fullScreen);
    ScreenRequestResolution({1024, 768, false, 0});
    EXPECT_EQ(GetScreenManager()->GetRequestedWidth(), 1024);
    EXPECT_EQ(GetScreenManager()->GetRequestedFullscreen(), 0);
    // A refresh rate of 0 is passed on as given and not turned into -1, so it still counts as part
    // of the request.
    EXPECT_EQ(GetScreenManager()->GetRequestedRefreshRate(), 0);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenManager(), nullptr);
    // The headless size is process-wide and outlives the released manager, so 1600x900 must not
    // leak into later tests.
    SetHeadlessScreenSize(1024, 768);
}

namespace
{
// Hands the display table a fixed monitor list, in the given order, so that sorting and primary
// selection can be tested without real monitors.
class InjectedMonitors : public IMonitorSource
{
public:
    explicit InjectedMonitors(std::vector<MonitorInfo> monitors) : m_Monitors(std::move(monitors)) {}
    std::vector<MonitorInfo> EnumerateMonitors() override { return m_Monitors; }

private:
    std::vector<MonitorInfo> m_Monitors;
};

// A null device whose answer to opening an output is set by the test. The index is recorded before
// the answer, so refused attempts appear in opened too.
class OutputDevice : public GfxDeviceNull
{
public:
    bool ActivateDisplay(int displayIndex) override
    {
        opened.push_back(displayIndex);
        return opens;
    }
    std::vector<int> opened;
    bool opens = true;
};

// Replaces the process's command line. The argument arrays are kept in a static list because
// SetupCommandLineFlags receives raw pointers, which would dangle if they pointed into the
// parameter. Growing the outer list moves the inner vectors without moving their buffers, so
// earlier pointers stay valid as well.
void SetArguments(std::vector<const char*> arguments)
{
    static std::vector<std::vector<const char*>> kept;
    // The first argument is the program's name, so an empty list still gives a count of 1 and real
    // options start at index 1.
    arguments.insert(arguments.begin(), "Game");
    kept.push_back(arguments);
    SetupCommandLineFlags(int(kept.back().size()), kept.back().data());
}

// Gives each display test a clean command line, a hidden main window and a headless screen manager
// that knows that window, and puts the global state back afterwards.
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetArguments({});
        ASSERT_NE(winutils::RegisterWindowClass(u"DisplayTestClass", &DefWindowProcW, 0), 0);
        // Created without the visible style, at left 100 and 320 wide. The activation test relies
        // on all three to see that the window was moved, kept its width and was shown.
        m_Window = CreateWindowExW(0, u"DisplayTestClass", u"", WS_OVERLAPPED, 100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
        InitScreenManager();
        GetHeadlessScreenManager()->SetWindow(m_Window);
    }
    void TearDown() override
    {
        // A device installed by a test is a local of the test body and is already destroyed here,
        // so the global pointer is cleared before the other steps.
        SetGfxDevice(nullptr);
        ReleaseScreenManager();
        // The window goes after the manager that refers to it and before its class, since a class
        // cannot be unregistered while a window of it exists.
        DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"DisplayTestClass");
        // The options are cleared before enumerating because they influence the order of the
        // table, which is then reset to a single 1920x1080 display.
        SetArguments({});
        HeadlessMonitorSource reset(1920, 1080);
        EnumerateDisplays(reset);
    }
    HWND m_Window = nullptr;
};

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (int i = 0; i < GetDisplayCount(); ++i)
        names.push_back(GetDisplayInfo(i)->deviceName);
    return names;
}
} // namespace

TEST_F(DisplayTest, TheHeadlessSourceIsOnePrimaryDisplay)
{
    HeadlessMonitorSource source(1366, 768);
    EnumerateDisplays(source);
    ASSERT_EQ(GetDisplayCount(), 1);
    const DisplayRecord& record = *GetDisplayInfo(0);
    EXPECT_EQ(GetPrimaryDisplayIndex(), 0);
    EXPECT_TRUE(record.present && record.active && record.mainDisplay);
    EXPECT_EQ(record.systemWidth, 1366);
    EXPECT_EQ(record.renderingHeight, 768);
    // A record has no window after enumeration; display 0 receives the main window when it is
    // activated.
    EXPECT_EQ(record.window, nullptr);
    EXPECT_EQ(GetDisplayInfo(1), nullptr);
    EXPECT_EQ(GetDisplayInfo(-1), nullptr);
    EXPECT_FALSE(IsDisplayActive(1));
    // Arbitrary starting values: an unknown index must leave the outputs untouched, while a known
    // one overwrites both.
    int width = 7;
    int height = 9;
    GetDisplaySystemSize(1, &width, &height);
    EXPECT_EQ(width, 7);
    GetDisplaySystemSize(0, &width, &height);
    EXPECT_EQ(width, 1366);
    EXPECT_EQ(height, 768);
    EXPECT_TRUE(InitializeDisplays(nullptr));
    // Initializing rebuilds the table, so the injected 1366 is replaced.
    EXPECT_EQ(GetDisplayInfo(0)->systemWidth, 1920);
}

TEST_F(DisplayTest, OrderPrimaryAndTheMultidisplayOption)
{
    // Sorted, "left" comes first at -1920; "above" and "main" share left 0, so top -1080 goes
    // before 0 and the primary at the origin lands at index 2.
    const std::vector<MonitorInfo> monitors = {
        {"main", 0, 0, 1920, 1080, true},
        {"left", -1920, 0, 1920, 1080, false},
        {"above", 0, -1080, 1920, 1080, false},
    };
    struct Case
    {
        const char* what;
        std::vector<const char*> arguments;
        std::vector<MonitorInfo> monitors;
        std::vector<std::string> order;
        int primary;
    } cases[] = {
        {"sorted by left, then top", {}, monitors, {"left", "above", "main"}, 2},
        {"multidisplay keeps the system order", {"-multidisplay"}, monitors, {"main", "left", "above"}, 0},
        {"-1920 case", {}, {monitors[0], monitors[1]}, {"left", "main"}, 1},
        {"nothing at the origin: the source's primary", {}, {{"b", 10, 0, 800, 600, false}, {"a", 2000, 0, 800, 600, true}}, {"b", "a"}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetArguments(c.arguments);
        InjectedMonitors source(c.monitors);
        EnumerateDisplays(source);
        EXPECT_EQ(Names(), c.order);
        EXPECT_EQ(GetPrimaryDisplayIndex(), c.primary);
        for (int i = 0; i < GetDisplayCount(); ++i)
            EXPECT_EQ(IsDisplayActive(i), i == c.primary) << i;
        // The output index is the enumeration position, and the main display
        // the first enumerated one, wherever sorting puts them.
        for (int i = 0; i < GetDisplayCount(); ++i)
        {
            const DisplayRecord& record = *GetDisplayInfo(i);
            EXPECT_EQ(record.outputIndex, record.outputIndexForDevice);
            // Being the main display is not the same as being primary. In the last case "b" is
            // enumerated first and is the main display, yet the primary is "a" at index 1.
            EXPECT_EQ(record.mainDisplay != 0, record.outputIndex == 0);
            EXPECT_EQ(std::string(record.deviceName), c.monitors[size_t(record.outputIndex)].name);
        }
    }
}

TEST_F(DisplayTest, NineMonitorsKeepEightAndLongNamesAreCut)
{
    // All names are in place before c_str() is taken below, because growing the vector could
    // invalidate those pointers.
    std::vector<std::string> names;
    for (int i = 0; i < 9; ++i)
        names.push_back("monitor-" + std::to_string(i) + "-with-a-name-longer-than-the-record-allows");
    std::vector<MonitorInfo> monitors;
    for (int i = 0; i < 9; ++i)
        monitors.push_back({names[size_t(i)].c_str(), i * 1000, 0, 1000, 800, i == 0});
    InjectedMonitors source(monitors);
    EnumerateDisplays(source);
    // The ninth monitor is dropped. The left edges ascend by 1000, so sorting keeps the
    // enumeration order and index 7 is the monitor at 7000.
    ASSERT_EQ(GetDisplayCount(), kMaxDisplays);
    EXPECT_EQ(std::string(GetDisplayInfo(7)->deviceName), names[7].substr(0, 31));
    // 31 characters, which leaves room for the terminator in a 32-character field.
    EXPECT_EQ(std::strlen(GetDisplayInfo(0)->deviceName), 31u);
    EXPECT_EQ(GetDisplayInfo(7)->monitorLeft, 7000);
}

TEST_F(DisplayTest, ActivationAnswersTheDevicesResult)
{
    InjectedMonitors source(
        {{"main", 0, 0, 1920, 1080, true}, {"second", 1920, 0, 1280, 1024, false}, {"third", 3200, 0, 800, 600, false}});
    EnumerateDisplays(source);
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 60)); // no device can open an output
    EXPECT_FALSE(IsDisplayActive(1));

    OutputDevice device;
    SetGfxDevice(&device);
    // The activation count is not reset between tests, so the check below compares against this
    // starting value.
    const int activations = GetDisplayActivationCount();
    // A width of 0 discards the given height too: display 1 keeps 1280x1024, not 1280x768. A size
    // above the system's is cut to it, so 4000x500 on the 800x600 display becomes 800x500. The
    // size and refresh rate are stored even when the device refuses; only the active state follows
    // its answer.
    struct Step
    {
        int index;
        int width;
        int height;
        bool opens;
        bool result;
        int renderingWidth;
        int renderingHeight;
    } steps[] = {
        {1, 0, 768, true, true, 1280, 1024},    // width 0: the system size stays
        {2, 4000, 500, false, false, 800, 500}, // the device refuses: the answer is false
        {8, 100, 100, true, false, 0, 0},       // no such display
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.index);
        device.opens = step.opens;
        EXPECT_EQ(ActivateDisplay(step.index, step.width, step.height, 75), step.result);
        // Index 8 has no record, so for that step the returned false is all there is to check.
        if (const DisplayRecord* record = GetDisplayInfo(step.index))
        {
            EXPECT_EQ(record->renderingWidth, step.renderingWidth);
            EXPECT_EQ(record->renderingHeight, step.renderingHeight);
            EXPECT_EQ(record->refreshRate, 75);
            EXPECT_EQ(IsDisplayActive(step.index), step.result);
        }
    }
    // The unknown index 8 never reached the device.
    EXPECT_EQ(device.opened, (std::vector<int>{1, 2}));
    // Two more, although just one of the activations succeeded: a refusal by the device counts as
    // well.
    EXPECT_EQ(GetDisplayActivationCount(), activations + 2);
    EXPECT_TRUE(GetScreenManager()->IsMultiDisplayMode());
    // The main window moved to display 0 and is shown.
    RECT rect = {};
    GetWindowRect(m_Window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_TRUE(IsWindowVisible(m_Window));
    // Display 0 takes the main window.
    EXPECT_TRUE(ActivateDisplay(0, 0, 0, 0));
    EXPECT_EQ(GetDisplayInfo(0)->window, m_Window);
    // A screen that cannot enter multi-display mode activates nothing.
    GetHeadlessScreenManager()->m_FailMultiDisplay = true;
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 60));
}

TEST_F(DisplayTest, SetDisplayParamsAnswersWhetherTheWindowMoved)
{
    InjectedMonitors source({{"main", 0, 0, 1920, 1080, true}});
    EnumerateDisplays(source);
    EXPECT_FALSE(SetDisplayParams(0, 800, 600, 10, 20)); // no window yet
    EXPECT_EQ(GetDisplayInfo(0)->renderingWidth, 1920);
    ActivateDisplay(0, 0, 0, 0);
    // Here a height of 0 keeps just the height at 1080 while the width of 800 is taken, unlike
    // ActivateDisplay, where a width of 0 drops both.
    EXPECT_TRUE(SetDisplayParams(0, 800, 0, 10, 20));
    const DisplayRecord& record = *GetDisplayInfo(0);
    EXPECT_EQ(record.renderingWidth, 800);
    EXPECT_EQ(record.renderingHeight, 1080);
    EXPECT_EQ(record.windowLeft, 10);
    EXPECT_EQ(record.windowTop, 20);
    EXPECT_FALSE(SetDisplayParams(3, 800, 600, 0, 0));
}

TEST_F(DisplayTest, DisplayAtPointAnswersMinusOneWhenNoActiveDisplayIsThere)
{
    InjectedMonitors source({{"main", 0, 0, 1920, 1080, true}, {"right", 1920, 0, 1280, 1024, false}});
    EnumerateDisplays(source);
    OutputDevice device;
    SetGfxDevice(&device);
    // Without this the points on the right monitor would answer -1, as inactive displays are not
    // matched.
    ActivateDisplay(1, 0, 0, 60);
    // The y axis runs upward from the bottom of the main display. Display 1 is 1024 high and
    // aligned at the top, so it covers y from 1080 - 1024 = 56 up to 1079: point (1920, 1079)
    // becomes (0, 1079 - 56 = 1023), and y 40 falls below it. The upper bound is exclusive, so y
    // 1080 misses. On a miss the outputs repeat the input point.
    struct Case
    {
        int x;
        int y;
        int display;
        int outX;
        int outY;
    } cases[] = {
        {100, 50, 0, 100, 50},    {1919, 1079, 0, 1919, 1079},
        {1920, 1079, 1, 0, 1023}, // display 1's bottom is y = 1080 - 0; its top edge 1080 - 1024
        {1920, 40, -1, 1920, 40}, // below display 1
        {-5, 10, -1, -5, 10},     {100, 1080, -1, 100, 1080},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // Starting values that no case expects, so a miss that left the outputs unwritten would
        // fail.
        int outX = 12345;
        int outY = 12345;
        EXPECT_EQ(DisplayAtPoint(c.x, c.y, &outX, &outY), c.display);
        EXPECT_EQ(outX, c.outX);
        EXPECT_EQ(outY, c.outY);
    }
}

TEST(PlayerExecutable, ExportsTheHookTableInItsDynamicSymbols)
{
    // The child sends its standard output into the pipe and becomes nm. execlp returns only on
    // failure, and 127 then makes the success check below fail instead of leaving an empty symbol
    // list.
    const ChildProcessResult result = RunInChildProcess([](int output) {
        dup2(output, STDOUT_FILENO);
        execlp("nm", "nm", "-D", "--defined-only", VELKA_PLAYER_EXECUTABLE, static_cast<char*>(nullptr));
        return 127;
    });
    ASSERT_TRUE(result.Succeeded()) << result.output;
    bool found = false;
    for (size_t start = 0; start < result.output.size();)
    {
        const size_t end = result.output.find('\n', start);
        // The last line may lack a newline, so the search result is checked before the length is
        // computed. The match below is on the 21 last characters including the leading space,
        // which keeps longer names with the same ending out; B and D are nm's letters for
        // zero-initialized and initialized data.
        const std::string line = result.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "<address> B gPlayerLoopCallbacks": a data symbol, not a function.
        if (line.size() > 21 && line.compare(line.size() - 21, 21, " gPlayerLoopCallbacks") == 0)
            found = line.find(" B ") != std::string::npos || line.find(" D ") != std::string::npos;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    EXPECT_TRUE(found) << result.output.substr(0, 2000);
}
