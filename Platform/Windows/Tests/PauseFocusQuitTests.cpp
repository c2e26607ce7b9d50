// Pause, focus and quit through the player's window procedure and message
// loop on a headless window, observed by the fixture scene's native
// behaviour, which records the application messages and can cancel a quit;
// the subsystems' pause, input and quit steps and the shutdown chain are
// recorded in the same journal.
#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The whole test executable runs its tests on the thread that starts it,
// which the main-thread checks must know before any test calls the shell.
const bool kMainThreadKnown = (Thread::mainThreadId = Thread::GetCurrentThreadID(), true);

// Every recorder appends a string to the one journal g_Frame, so a test checks the order of steps
// across audio, input, scripts and shutdown by comparing a single list. A test either drives the
// real loop with RunMessageLoop and acts from inside s_OnFrame, or calls the shell functions
// directly and delivers window messages with Pump.
class PauseFocusQuitTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the scene behaviour and the hook edits below
        // build on it.
        PlayerFrameTest::SetUp();
        m_Behaviour = AddSceneBehaviour("scene");
        m_ShellHooks.Edit([](PlayerShellHooks& hooks) {
            PlayerSubsystemSteps& steps = hooks.subsystems;
            steps.audioSetPause = [](bool paused) { g_Frame.push_back(paused ? "audio paused" : "audio running"); };
            steps.audioOnApplicationQuit = [] { g_Frame.push_back("audio quit"); };
            steps.inputResetPressedState = [] { g_Frame.push_back("input reset"); };
            // None of these steps tears anything down here, so the test process survives a full
            // quit and can still inspect the state afterwards. The chain's order is checked
            // through the journal.
            QuitShutdownSteps& chain = hooks.quit;
            chain.releasePreloadManager = [] { g_Frame.push_back("preload manager"); };
            chain.cleanupEngine = [] { g_Frame.push_back("engine"); };
            chain.cleanupScriptingRuntime = [] { g_Frame.push_back("scripting runtime"); };
            chain.shutdownInputLayer = [] { g_Frame.push_back("input layer"); };
            chain.destroyPersistentManager = [] { g_Frame.push_back("persistent manager"); };
            chain.releaseHardwareStatistics = [] { g_Frame.push_back("hardware statistics"); };
            // Unlike its neighbours this is the real function, not a recorder: closing the window
            // has to run the true quit broadcast, its cancellation and the shutdown chain.
            hooks.engine.requestQuit = &RequestQuit;
            // A frame records itself before it calls the test's hook, so whatever the hook
            // triggers at once lands after its own "frame" entry.
            hooks.engine.playerLoop = [](bool, bool) {
                g_Frame.push_back("frame");
                if (s_OnFrame)
                    s_OnFrame();
            };
        });
        // The hook is static and outlives the fixture object; clearing it keeps one test's script
        // from running in the next test's frames.
        s_OnFrame = nullptr;
        GlobalCallbacks::Get().playerQuit.Register(&RecordPlayerQuit);
    }
    void TearDown() override
    {
        // The callback list is global, so the recorder must come off again or it would stay
        // registered for tests outside this fixture.
        GlobalCallbacks::Get().playerQuit.Unregister(&RecordPlayerQuit);
        PlayerFrameTest::TearDown();
    }
    static void RecordPlayerQuit() { g_Frame.push_back("exit callbacks"); }
    // Delivers what is queued without ever blocking and without running a frame or an idle turn,
    // and returns whether a WM_QUIT was among it. A pause request therefore stays at
    // kPlayerPausing after Pump, where the real loop would go on to kPlayerPaused.
    static bool Pump()
    {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            // WM_QUIT belongs to no window, so it is noted rather than dispatched, and draining
            // goes on so that nothing is left in the queue for the next step.
            quit = quit || message.message == WM_QUIT;
            if (message.message != WM_QUIT)
                DispatchMessageW(&message);
        }
        return quit;
    }

    // A plain function pointer takes only lambdas without captures, which is why the window and
    // the frame count the hooks need are static as well.
    static inline void (*s_OnFrame)() = nullptr;
    static inline HWND s_Window = nullptr;
    // SetUp does not reset this; a test that counts frames sets it to zero itself before it starts
    // the loop.
    static inline int s_Frames = 0;
    FrameBehaviour* m_Behaviour = nullptr;
};
} // namespace

TEST_F(PauseFocusQuitTest, DeactivationPausesAfterOneFrameAndActivationResumes)
{
    // Without player settings a quit sends no message, and the close in the third frame could not
    // record OnApplicationQuit.
    AddPlayerSettings();
    s_Window = m_Window;
    s_Frames = 0;
    // Starts from a lock state other than none, so the check after the loop shows that the quit
    // released the cursor.
    GetHeadlessScreenManager()->SetCursorLockState(kCursorLockConfined);
    s_OnFrame = [] {
        // One action per frame: deactivate in the first, check the pause and reactivate in the
        // second, close in the third. The loop ends only through that close.
        switch (++s_Frames)
        {
        case 1: Win32HeadlessActivate(s_Window, false, false); break;
        case 2:
            // Paused before this frame; the activation is delivered by the
            // blocking wait, the post ends it.
            EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
            EXPECT_FALSE(GetScreenManager()->GetAllowCursorLock());
            Win32HeadlessActivate(s_Window, true, false);
            PostMessageW(s_Window, WM_USER, 0, 0);
            break;
        case 3: Win32HeadlessRequestClose(s_Window); break;
        }
    };
    RunMessageLoop();
    const std::vector<std::string> expected = {"frame",
                                               // Deactivation: pausing (no message), then the focus change.
                                               "audio paused", "input reset", "OnApplicationFocus(false)",
                                               // The next idle turn makes it paused before its frame.
                                               "audio paused", "OnApplicationPause(true)", "frame",
                                               // Activation resumes.
                                               "audio running", "input reset", "OnApplicationPause(false)", "OnApplicationFocus(true)",
                                               "frame",
                                               // The close: an accepted quit and its shutdown chain.
                                               "OnApplicationQuit", "audio quit", "exit callbacks", "preload manager", "engine",
                                               "scripting runtime", "input layer", "persistent manager", "hardware statistics"};
    EXPECT_EQ(TakeFrame(), expected);
    EXPECT_EQ(GetHeadlessScreenManager()->GetCursorLockState(), kCursorLockNone);
    EXPECT_TRUE(GetPlayerState().quitting);
    // The quit leaves the player paused, yet the journal holds no audio pause or
    // OnApplicationPause(true) after the last frame: this change of state is silent.
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
}

// The steps run in sequence, each starting from the state the one before left, so their order
// matters. Pausing silences the audio but sends no message; going from pausing to paused with
// notify off repeats the audio step alone; asking for pausing when already paused neither steps
// back nor records anything.
TEST_F(PauseFocusQuitTest, SetPlayerPauseChangesOnlyWhatItShould)
{
    struct Step
    {
        int state;
        bool notify;
        int after;
        std::vector<std::string> journal;
    } steps[] = {
        {kPlayerRunning, true, kPlayerRunning, {}},
        {kPlayerPausing, true, kPlayerPausing, {"audio paused"}},
        {kPlayerPaused, false, kPlayerPaused, {"audio paused"}},
        {kPlayerPausing, true, kPlayerPaused, {}}, // pausing asked while paused
        {kPlayerPaused, true, kPlayerPaused, {}},
        {kPlayerRunning, true, kPlayerRunning, {"audio running", "input reset", "OnApplicationPause(false)"}},
        {kPlayerPaused, true, kPlayerPaused, {"audio paused", "OnApplicationPause(true)"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.state << " " << step.notify);
        SetPlayerPause(step.state, step.notify);
        EXPECT_EQ(GetPlayerPause(), step.after);
        EXPECT_EQ(TakeFrame(), step.journal);
    }
    // Without build settings nothing changes.
    SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
    // The last step left the player paused, so a resume that went through would change the state
    // and fill the journal.
    SetPlayerPause(kPlayerRunning, true);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    EXPECT_TRUE(TakeFrame().empty());
}

// The version decides only whether scripts hear of the focus. The input reset on losing focus
// happens for every version, and gaining focus resets nothing. The cases sit on both sides of the
// boundary: 2.6.1f3 is still silent, 2.6.1f4 is not.
TEST_F(PauseFocusQuitTest, FocusMessagesOnlyForGamesBuiltAfterTwoSixOneFThree)
{
    struct Case
    {
        const char* version;
        bool focusMessages;
    } cases[] = {{"2.6.1f3", false}, {"2.5.0f5", false}, {"2.6.1f4", true}, {"3.0.0f1", true}, {"5.3.0f1", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SetBuildVersion(c.version);
        // The answer is kept after its first use; without this reset every later case would repeat
        // the first one's.
        ResetFocusMessageSwitchForTests();
        SendFocusMessage(true);
        SendFocusMessage(false);
        const std::vector<std::string> expected =
            c.focusMessages ? std::vector<std::string>{"OnApplicationFocus(true)", "input reset", "OnApplicationFocus(false)"}
                            : std::vector<std::string>{"input reset"};
        EXPECT_EQ(TakeFrame(), expected);
    }
    // The switch is taken once: a later version change does not move it.
    SetBuildVersion("2.6.1f3");
    // The last case, 5.3.0f1, left the switch on, so the message still arrives under a version
    // that would have turned it off.
    SendFocusMessage(true);
    EXPECT_EQ(TakeFrame(), std::vector<std::string>{"OnApplicationFocus(true)"});
}

TEST_F(PauseFocusQuitTest, InitialPauseAndFocusAndRunInBackgroundResumingAtOnce)
{
    SendInitialPauseAndFocus();
    EXPECT_EQ(TakeFrame(), (std::vector<std::string>{"OnApplicationPause(false)", "OnApplicationFocus(true)"}));

    PlayerSettings* settings = AddPlayerSettings();
    SetPlayerPause(kPlayerPaused, true);
    // Discards the entries of the pause just made, so the next check sees only what
    // SetRunInBackground adds.
    TakeFrame();
    SetRunInBackground(false); // unchanged: nothing
    EXPECT_TRUE(TakeFrame().empty());
    // Turning it on while paused resumes immediately, with the same three entries as an ordinary
    // resume, and does not wait for an activation.
    SetRunInBackground(true);
    EXPECT_TRUE(settings->GetRunInBackground());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(TakeFrame(), (std::vector<std::string>{"audio running", "input reset", "OnApplicationPause(false)"}));
    // Switching it off while running only stores it.
    SetRunInBackground(false);
    EXPECT_FALSE(GetRunInBackground());
    EXPECT_TRUE(TakeFrame().empty());
    // A deactivated window then pauses; with run in background it keeps running.
    Win32HeadlessActivate(m_Window, false, false);
    Pump();
    // Still pausing, not paused, because Pump runs no idle turn to complete the change.
    EXPECT_EQ(GetPlayerPause(), kPlayerPausing);
    Win32HeadlessActivate(m_Window, true, false);
    Pump();
    SetRunInBackground(true);
    Win32HeadlessActivate(m_Window, false, false);
    Pump();
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
}

TEST_F(PauseFocusQuitTest, ACancelledQuitKeepsTheGameRunningUnlessForced)
{
    AddPlayerSettings();
    m_Behaviour->cancelQuit = true;
    Win32HeadlessRequestClose(m_Window);
    // No WM_QUIT was posted and the window still exists: the handler's refusal stops the close
    // before any shutdown step, so the journal holds only the question to the scripts.
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(IsWindow(m_Window));
    EXPECT_EQ(TakeFrame(), std::vector<std::string>{"OnApplicationQuit"});
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_TRUE(GetPlayerState().running);
    EXPECT_FALSE(GetPlayerState().quitting);
    // The refused request is also cleared; otherwise the loop would find it again on a later turn.
    EXPECT_FALSE(GetQuitRequested());

    // Forced, the same handler cannot stop it.
    EXPECT_TRUE(RequestQuit(true));
    EXPECT_EQ(TakeFrame(), (std::vector<std::string>{"OnApplicationQuit", "audio quit", "exit callbacks", "preload manager", "engine",
                                                     "scripting runtime", "input layer", "persistent manager", "hardware statistics"}));
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    // The quit leaves the cursor free and visible.
    ScreenManagerHeadless& screen = *GetHeadlessScreenManager();
    EXPECT_TRUE(screen.GetCursorVisible());
    EXPECT_FALSE(screen.IsCursorInsideView());
    EXPECT_FALSE(screen.GetAllowCursorLock());
}

// The behaviour would cancel, but without player settings it is never asked, so the broadcast
// returns true and the journal stays empty.
TEST_F(PauseFocusQuitTest, WithoutPlayerSettingsTheQuitIsAcceptedSilently)
{
    m_Behaviour->cancelQuit = true;
    EXPECT_TRUE(BroadcastApplicationQuit(false));
    EXPECT_TRUE(TakeFrame().empty());
    EXPECT_FALSE(GetQuitRequested());
}

TEST_F(PauseFocusQuitTest, TheLoopTakesTheQuitRequestOfApplicationQuit)
{
    AddPlayerSettings();
    s_Frames = 0;
    s_OnFrame = [] {
        if (++s_Frames == 2)
            SetQuitRequested(true); // Application.Quit
    };
    RunMessageLoop();
    // The request made during frame 2 is taken before a third frame runs, so the journal starts
    // with two "frame" entries and OnApplicationQuit stands at index 2.
    EXPECT_EQ(s_Frames, 2);
    EXPECT_TRUE(GetPlayerState().quitting);
    const std::vector<std::string> journal = TakeFrame();
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[2], "OnApplicationQuit");
    EXPECT_EQ(journal.back(), "hardware statistics");
}

#if VELKA_ASSERTS
TEST_F(PauseFocusQuitTest, EveryEntryChecksItIsOnTheMainThread)
{
    // The arguments pass back the current pause and background values, so those calls change no
    // state and only the thread check matters.
    void (*const entries[])() = {
        [] { SetPlayerPause(GetPlayerPause(), true); },   [] { SendFocusMessage(true); },          [] { SendInitialPauseAndFocus(); },
        [] { SetRunInBackground(GetRunInBackground()); }, [] { BroadcastApplicationQuit(false); },
    };
    for (auto entry : entries)
    {
        // A default ThreadID makes the current thread look like a foreign one. The real id is
        // restored right after the call, before any assertion can leave the test, so a failure
        // does not spoil the tests that follow.
        Thread::mainThreadId = Thread::ThreadID();
        LogCapture log;
        entry();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        const std::vector<std::string> asserts = log.Messages(LogType_Assert);
        ASSERT_FALSE(asserts.empty());
        EXPECT_EQ(asserts[0], "Pause, focus and quit belong to the main thread");
    }
}
#endif

TEST_F(PauseFocusQuitTest, TheLoopTakesAQuitRequestHeldByTheInputManager)
{
    AddPlayerSettings();
    // Registration is global to the process, so it is done only if nothing has registered the
    // class yet.
    if (Object::ClassIDToRTTI(CLASS_ID(InputManager)) == nullptr)
        InputManager::RegisterClass();
    auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(input, nullptr);
    SetManagerPtrInContext(ManagerContext::kInputManager, input);
    // With an input manager in place the request is stored in its quitRequested field, and both
    // setting and clearing it go through there.
    SetQuitRequested(true);
    EXPECT_TRUE(input->quitRequested);
    SetQuitRequested(false); // Application.CancelQuit
    EXPECT_FALSE(input->quitRequested);
    EXPECT_FALSE(GetQuitRequested());

    s_Frames = 0;
    // This time the hook sets the manager's field directly, bypassing SetQuitRequested, to show
    // that the loop reads the request from the manager itself.
    s_OnFrame = [] {
        if (++s_Frames == 3)
            GetInputManager().quitRequested = true;
    };
    RunMessageLoop();
    EXPECT_EQ(s_Frames, 3);
    EXPECT_TRUE(GetPlayerState().quitting);
    // Takes the manager out of the global context again so that later tests run without one.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
}
