// The player shell in this process: the option table, the main window's
// procedure and the message loop on headless windows with injected
// messages, the batch-mode window, the start-up error display, the crash
// path's console report and OpenURL.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/BatchModeWindow.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerEngineHooks.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingLoadingThread.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
struct ParsedCase
{
    std::vector<const char*> arguments;
    PlayerStartupSettings expected;
};

PlayerStartupSettings With(void (*change)(PlayerStartupSettings&))
{
    PlayerStartupSettings settings;
    change(settings);
    return settings;
}

bool SameSettings(const PlayerStartupSettings& a, const PlayerStartupSettings& b)
{
    return a.screenWidth == b.screenWidth && a.screenHeight == b.screenHeight && a.qualityLevel == b.qualityLevel &&
           a.fullscreen == b.fullscreen && a.d3d9Adapter == b.d3d9Adapter && a.d3d11Adapter == b.d3d11Adapter &&
           a.d3d12Adapter == b.d3d12Adapter && a.d3d11Gpu == b.d3d11Gpu && a.d3d12Gpu == b.d3d12Gpu &&
           a.selectedMonitor == b.selectedMonitor && a.multiDisplay == b.multiDisplay && a.popupWindow == b.popupWindow &&
           a.batchMode == b.batchMode;
}

// The vectors live for the process: the command-line service keeps them.
bool Parse(std::vector<const char*> arguments)
{
    static std::vector<std::vector<const char*>> kept;
    arguments.insert(arguments.begin(), "Game");
    arguments.push_back(nullptr);
    kept.push_back(arguments);
    return ParseCommandLine(int(kept.back().size()) - 1, kept.back().data());
}
} // namespace

TEST(PlayerCommandLine, OptionsAndTheirThresholds)
{
    const ParsedCase cases[] = {
        {{}, {}},
        {{"-screen-width", "299", "-screen-height", "199", "-screen-quality", "0"}, {}},
        {{"-screen-width", "300", "-screen-height", "200", "-screen-quality", "1"}, With([](PlayerStartupSettings& s) {
             s.screenWidth = 300;
             s.screenHeight = 200;
             s.qualityLevel = 1;
         })},
        {{"-SCREEN-WIDTH", "1024", "-Screen-Fullscreen", "0"}, With([](PlayerStartupSettings& s) {
             s.screenWidth = 1024;
             s.fullscreen = 0;
         })},
        {{"-screen-fullscreen", "-screen-width", "800"}, With([](PlayerStartupSettings& s) { s.screenWidth = 800; })},
        {{"-screen-fullscreen", "7"}, With([](PlayerStartupSettings& s) { s.fullscreen = 7; })},
        {{"-screen-width", "wide"}, {}},
        {{"-monitor", "1"}, With([](PlayerStartupSettings& s) { s.selectedMonitor = 0; })},
        {{"-monitor", "0"}, With([](PlayerStartupSettings& s) { s.selectedMonitor = -1; })},
        {{"-monitor", "3"}, With([](PlayerStartupSettings& s) { s.selectedMonitor = 2; })},
        {{"-adapter", "2", "-gpu", "1"}, With([](PlayerStartupSettings& s) {
             s.d3d9Adapter = s.d3d11Adapter = s.d3d12Adapter = 2;
             s.d3d11Gpu = s.d3d12Gpu = 1;
         })},
        {{"-multidisplay", "-PopupWindow", "-batchmode"}, With([](PlayerStartupSettings& s) {
             s.multiDisplay = true;
             s.popupWindow = true;
             s.batchMode = true;
         })},
    };
    for (const ParsedCase& c : cases)
    {
        std::string text;
        for (const char* argument : c.arguments)
            text += std::string(argument) + " ";
        SCOPED_TRACE(text);
        EXPECT_TRUE(Parse(c.arguments));
        EXPECT_TRUE(SameSettings(GetPlayerStartupSettings(), c.expected));
    }
}

TEST(PlayerCommandLine, DialogsSwitchAndSingleInstance)
{
    for (const char* option : {"-no-dialogs", "-silent-crashes", "-NO-DIALOGS"})
    {
        Parse({option});
        EXPECT_TRUE(winutils::GetDialogsDisabled()) << option;
    }
    Parse({});
    EXPECT_FALSE(winutils::GetDialogsDisabled());

    HookOverride<&GetPlayerShellHooks, &SetPlayerShellHooks> hooks(
        [](PlayerShellHooks& h) { h.engine.isAnotherInstanceRunning = [] { return true; }; });
    EXPECT_FALSE(Parse({"-single-instance"}));
    EXPECT_TRUE(Parse({}));
    hooks.Edit([](PlayerShellHooks& h) { h.engine.isAnotherInstanceRunning = [] { return false; }; });
    EXPECT_TRUE(Parse({"-single-instance"}));
}

TEST(PlayerCommandLine, CleanedLogFileIsCheckedBeforeUse)
{
    TemporaryFolder folder("velka-cmdline");
    const std::string good = folder.PathOf("cleaned.txt");
    const std::string bad = folder.PathOf("missing/cleaned.txt");
    {
        LogCapture log;
        Parse({"-cleanedLogFile", bad.c_str()});
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("missing/cleaned.txt"), std::string::npos);
    }
    Parse({"-cleanedLogFile", good.c_str()});
    ErrorString("goes to the cleaned log");
    Parse({});
    EXPECT_NE(ReadFileOrMissing(good).find("goes to the cleaned log"), std::string::npos);
}

TEST(PlayerEngineStart, KeepsTheLoadingThreadHooksOfTheScriptingRuntime)
{
    // The scripting runtime's rows fill these before the engine starts; the
    // engine's start must leave them as they are. In a child: the start sets
    // up process-wide state.
    const ChildProcessResult result = RunInChildProcess([](int output) {
        InstallHookRows(MonoHookRows());
        const LoadingHooks runtime = GetLoadingHooks();
        if (runtime.currentScriptingDomain == nullptr || runtime.attachThreadToDomain == nullptr ||
            runtime.detachThreadFromDomain == nullptr)
        {
            WriteToDescriptor(output, "the runtime left an entry empty");
            return false;
        }
        const bool started = DefaultPlayerShellHooks().engine.initializeEngineNoGraphics();
        const LoadingHooks after = GetLoadingHooks();
        std::string changed;
        if (after.currentScriptingDomain != runtime.currentScriptingDomain)
            changed += " domain";
        if (after.attachThreadToDomain != runtime.attachThreadToDomain)
            changed += " attach";
        if (after.detachThreadFromDomain != runtime.detachThreadFromDomain)
            changed += " detach";
        WriteToDescriptor(output,
                          (started ? "started;" : "not started;") + (changed.empty() ? std::string(" kept") : " replaced:" + changed));
        return started && changed.empty();
    });
    EXPECT_TRUE(result.Succeeded()) << result.output << " (signal " << result.signal << ")";
}

namespace
{
// The window procedure and the loop against hooks that record: the quit
// answer is the test's, frames run the test's code.
class PlayerWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Parse({});
        GetPlayerState() = PlayerState();
        SetQuitRequested(false);
        s_QuitAnswer = true;
        s_QuitRequests = 0;
        s_Toggles = 0;
        s_Frame = nullptr;
        m_ShellHooks.Edit([](PlayerShellHooks& hooks) {
            hooks.engine.requestQuit = [](bool) {
                ++s_QuitRequests;
                return s_QuitAnswer;
            };
            hooks.engine.toggleFullscreen = [] { ++s_Toggles; };
            hooks.engine.playerLoop = [](bool, bool) {
                if (s_Frame)
                    s_Frame();
            };
        });
        ASSERT_NE(winutils::RegisterWindowClass(u"VelkaWndClass", &PlayerMainWndProc, CS_OWNDC), 0);
        // The pause state follows only once build settings exist. The start
        // drops a registry left by an earlier test (the data-folder writer's
        // stand-in classes), which would keep the real class from registering.
        StartObjectModel({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_BuildSettings});
        m_Build = Object::Produce(CLASS_ID(BuildSettings), 0, kMemBaseObject, kObjectCreationLocked);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        m_Window = CreateMainWindow();
        GetPlayerState().running = true;
    }
    void TearDown() override
    {
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"VelkaWndClass");
        DrainQueue();
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Build);
        Object::CleanupAllClasses();
        Object::StaticCleanupRegistry();
        m_ShellHooks.Restore();
        GetPlayerState() = PlayerState();
        SetQuitRequested(false);
    }
    static void DrainQueue()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    // Delivers injected and posted messages; whether WM_QUIT came.
    static bool Pump()
    {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            quit = quit || message.message == WM_QUIT;
            if (message.message != WM_QUIT)
                DispatchMessageW(&message);
        }
        return quit;
    }

    static inline bool s_QuitAnswer = true;
    static inline int s_QuitRequests = 0;
    static inline int s_Toggles = 0;
    static inline void (*s_Frame)() = nullptr;
    HWND m_Window = nullptr;
    Object* m_Build = nullptr;
    HookOverride<&GetPlayerShellHooks, &SetPlayerShellHooks> m_ShellHooks;
};
} // namespace

TEST_F(PlayerWindowTest, MainWindowIsTitledAndSizedForTheClass)
{
    ASSERT_NE(m_Window, nullptr);
    EXPECT_EQ(GetPlayerState().mainWindow, m_Window);
    char16_t title[64] = {};
    GetWindowTextW(m_Window, title, 64);
    EXPECT_EQ(std::u16string(title), u"Velka Player");
    RECT rect = {};
    GetClientRect(m_Window, &rect);
    EXPECT_EQ(rect.right - rect.left, 320);
    EXPECT_EQ(rect.bottom - rect.top, 240);
}

TEST_F(PlayerWindowTest, FixedAnswersAndTheMinimumTrackingSize)
{
    EXPECT_EQ(SendMessageW(m_Window, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageW(m_Window, WM_WINDOWPOSCHANGING, 0, 0), 0);
    MINMAXINFO info = {};
    SendMessageW(m_Window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 128);
    EXPECT_EQ(info.ptMinTrackSize.y, 128);
    Win32HeadlessResize(m_Window, 40, 90);
    Pump();
    RECT rect = {};
    GetClientRect(m_Window, &rect);
    EXPECT_EQ(rect.right - rect.left, 128);
    EXPECT_EQ(rect.bottom - rect.top, 128);
}

TEST_F(PlayerWindowTest, AltEnterTogglesOncePerPressAndRepeatsAreIgnored)
{
    Win32HeadlessKey(m_Window, VK_RETURN, true, true);
    Win32HeadlessKey(m_Window, VK_RETURN, true, true); // auto-repeat: bit 30 set
    Win32HeadlessKey(m_Window, VK_RETURN, false, true);
    Pump();
    EXPECT_EQ(s_Toggles, 1);
    Win32HeadlessKey(m_Window, VK_RETURN, true, false); // no alt: a plain key
    Pump();
    EXPECT_EQ(s_Toggles, 1);
    EXPECT_EQ(SendMessageW(m_Window, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) | (LPARAM(1) << 29)), 0);
    EXPECT_EQ(s_Toggles, 2);
    // The key state outlives the window, as the system's does: let go of the
    // key, or the next press in this process arrives as a repeat.
    Win32HeadlessKey(m_Window, VK_RETURN, false, false);
    Pump();
}

TEST_F(PlayerWindowTest, ActivationWordsDriveThePauseState)
{
    struct Step
    {
        bool active;
        bool minimized;
        int pause;
        bool windowActive;
    } steps[] = {
        {false, false, kPlayerPausing, false}, {false, false, kPlayerPausing, false}, // already inactive: no change
        {true, true, kPlayerRunning, true},                                           // activated while minimised still resumes
        {false, true, kPlayerPausing, false},  {true, false, kPlayerRunning, true},
    };
    for (const Step& step : steps)
    {
        Win32HeadlessActivate(m_Window, step.active, step.minimized);
        Pump();
        EXPECT_EQ(GetPlayerPause(), step.pause);
        EXPECT_EQ(GetPlayerState().windowActive, step.windowActive);
    }
    GetPlayerState().runInBackground = true;
    Win32HeadlessActivate(m_Window, false, false);
    Pump();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(GetPlayerState().windowActive);
}

TEST_F(PlayerWindowTest, CloseWithARefusedQuitKeepsTheWindow)
{
    s_QuitAnswer = false;
    Win32HeadlessRequestClose(m_Window);
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(IsWindow(m_Window));
    EXPECT_EQ(s_QuitRequests, 1);
    EXPECT_TRUE(GetPlayerState().running);
    EXPECT_FALSE(GetPlayerState().quitting);

    s_QuitAnswer = true;
    const int classes = Win32TestClassCount();
    Win32HeadlessRequestClose(m_Window);
    EXPECT_TRUE(Pump());
    EXPECT_FALSE(IsWindow(m_Window));
    EXPECT_EQ(s_QuitRequests, 2);
    EXPECT_TRUE(GetPlayerState().quitting);
    EXPECT_FALSE(GetPlayerState().running);
    EXPECT_EQ(GetPlayerState().mainWindow, nullptr);
    EXPECT_EQ(Win32TestClassCount(), classes - 1);
    // An accepted quit is not asked for again.
    EXPECT_TRUE(TryQuitPlayer(true));
    EXPECT_EQ(s_QuitRequests, 2);
}

namespace
{
std::vector<int> g_PausePerFrame;
HWND g_LoopWindow = nullptr;
} // namespace

TEST_F(PlayerWindowTest, LoopRunsNoFramesAfterAnAcceptedQuit)
{
    g_PausePerFrame.clear();
    g_LoopWindow = m_Window;
    s_Frame = [] {
        g_PausePerFrame.push_back(GetPlayerPause());
        if (g_PausePerFrame.size() == 3)
            Win32HeadlessRequestClose(g_LoopWindow);
    };
    RunMessageLoop();
    EXPECT_EQ(g_PausePerFrame.size(), 3u);
    EXPECT_EQ(s_QuitRequests, 1);
    EXPECT_FALSE(IsWindow(m_Window));
}

TEST_F(PlayerWindowTest, LoopGivesPausingOneFrameThenWaitsForActivation)
{
    g_PausePerFrame.clear();
    g_LoopWindow = m_Window;
    s_Frame = [] {
        g_PausePerFrame.push_back(GetPlayerPause());
        switch (g_PausePerFrame.size())
        {
        case 2: Win32HeadlessActivate(g_LoopWindow, false, false); break;
        case 3:
            // Delivered by the blocking wait that follows; the post ends it.
            Win32HeadlessActivate(g_LoopWindow, true, false);
            PostMessageW(g_LoopWindow, WM_USER, 0, 0);
            break;
        case 4: Win32HeadlessRequestClose(g_LoopWindow); break;
        }
    };
    RunMessageLoop();
    EXPECT_EQ(g_PausePerFrame, (std::vector<int>{kPlayerRunning, kPlayerRunning, kPlayerPaused, kPlayerRunning}));
}

TEST_F(PlayerWindowTest, LoopTakesTheInputManagersQuitRequest)
{
    g_PausePerFrame.clear();
    s_Frame = [] {
        g_PausePerFrame.push_back(GetPlayerPause());
        if (g_PausePerFrame.size() == 2)
            SetQuitRequested(true);
        if (g_PausePerFrame.size() == 3)
            s_QuitAnswer = true;
    };
    s_QuitAnswer = false;
    // Refused once: the frame runs; accepted on the next turn: the loop ends.
    RunMessageLoop();
    EXPECT_EQ(g_PausePerFrame.size(), 3u);
    EXPECT_EQ(s_QuitRequests, 2);
    EXPECT_TRUE(GetPlayerState().quitting);
}

TEST_F(PlayerWindowTest, BatchModeWindowsShareOneClassRegistration)
{
    const int classes = Win32TestClassCount();
    BatchModeWindow* first = CreateBatchModeWindow(u"Game");
    BatchModeWindow* second = CreateBatchModeWindow(u"Game");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Win32TestClassCount(), classes + 1);
    EXPECT_EQ(GetBatchModeWindowClassRegistrations(), 2);
    EXPECT_EQ(GetBatchModeWindowObject(first->window), first);
    EXPECT_FALSE(IsWindowVisible(first->window));

    s_QuitAnswer = false;
    Win32HeadlessRequestClose(second->window);
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(IsWindow(second->window));

    DestroyBatchModeWindow(first);
    EXPECT_EQ(Win32TestClassCount(), classes + 1);
    s_QuitAnswer = true;
    HWND handle = second->window;
    Win32HeadlessRequestClose(handle);
    EXPECT_TRUE(Pump());
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(second->window, nullptr);
    DestroyBatchModeWindow(second);
    EXPECT_EQ(Win32TestClassCount(), classes);
    EXPECT_EQ(GetBatchModeWindowClassRegistrations(), 0);
}

namespace
{
// Runs body in a child with standard output and error going to the result.
template<class Body>
ChildProcessResult RunCapturingConsole(Body body)
{
    return RunInChildProcess([body](int output) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        body();
        fflush(nullptr);
        return 0;
    });
}

size_t CountOccurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(PlayerStartupErrors, DisplayShowsTheListUnderDetailsOrAPlainBox)
{
    const ChildProcessResult plain = RunCapturingConsole([] { winutils::ShowErrorMessage("Data folder not found"); });
    EXPECT_NE(plain.output.find("Fatal error"), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("Data folder not found"), std::string::npos);
    EXPECT_EQ(plain.output.find("Details:"), std::string::npos);

    const ChildProcessResult listed = RunCapturingConsole([] {
        AddErrorMessage("first %d", 1);
        AddErrorMessage("second");
        winutils::ShowErrorMessage("Failed to load mono");
    });
    EXPECT_NE(listed.output.find("Details:"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("first 1\r\nsecond"), std::string::npos);

    ChildProcess fatal([](int output) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        winutils::SetDialogsDisabled(true);
        winutils::DisplayErrorMessagesAndQuit("Failed to initialize player");
    });
    const ChildProcessResult quiet = fatal.Wait();
    EXPECT_EQ(quiet.exitStatus, 1);
    EXPECT_EQ(quiet.output.find("Failed to initialize player"), std::string::npos);
}

TEST(PlayerCrashPath, ReportsOnceThenOneLineThenNothing)
{
    const ChildProcessResult result = RunCapturingConsole([] {
        winutils::ResetCrashReentryCounter();
        static int forwarded = 0;
        winutils::SetCrashReporterForwardForTests([] { return ++forwarded; });
        printf("first=%d\n", winutils::ProcessInternalCrash(true));
        fflush(stdout);
        printf("second=%d\n", winutils::ProcessInternalCrash(true));
        fflush(stdout);
        printf("third=%d\n", winutils::ProcessInternalCrash(true));
        fflush(stdout);
    });
    const std::string& out = result.output;
    EXPECT_EQ(CountOccurrences(out, "Crash!!!\n"), 1u) << out;
    EXPECT_EQ(CountOccurrences(out, "========== OUTPUTING STACK TRACE =================="), 1u);
    EXPECT_EQ(CountOccurrences(out, "========== END OF STACKTRACE ==========="), 1u);
    EXPECT_EQ(CountOccurrences(out, "Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n"), 1u);
    EXPECT_NE(out.find("first=1"), std::string::npos);
    EXPECT_NE(out.find("second=0"), std::string::npos);
    EXPECT_NE(out.find("third=0"), std::string::npos);
    // The trace names this test's frames.
    EXPECT_NE(out.find("VelkaPlatformTests"), std::string::npos);
}

TEST(PlayerOpenURL, OnlyWebAndMailURLsReachTheLauncherAsOneArgument)
{
    TemporaryFolder folder("velka-openurl");
    const std::string record = folder.PathOf("args.txt");
    const std::string launcher = folder.PathOf("xdg-open");
    ASSERT_TRUE(WriteWholeFile(launcher, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + record + "'\necho >> '" +
                                             record + "'\n"));
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    struct Case
    {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/a b?x=1;rm -rf", true},
        {"HTTP://example.org", true},
        {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-https://example.org", false},
        {"https://example.org/\nsecond", false},
        {"", false},
    };
    const std::string path = folder.Path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        const ChildProcessResult result = RunInChildProcess([&] {
            setenv("PATH", path.c_str(), 1);
            return winutils::OpenURL(c.url) == c.opened;
        });
        EXPECT_TRUE(result.Succeeded());
    }
    EXPECT_EQ(ReadFileOrMissing(record), "[https://example.org/a b?x=1;rm -rf]\n[HTTP://example.org]\n[mailto:someone@example.org]\n");
}
