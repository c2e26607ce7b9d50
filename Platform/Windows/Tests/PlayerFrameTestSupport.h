/*
 * Drives the real player loop on one thread with a fake clock, a null device and a headless
 * window, so that a test can compare a whole frame as a list of strings. SetUp resets the
 * process-wide state (clock, managers, loop callbacks, hooks, screen), and TearDown takes it apart
 * in an order that leaves no global pointing at something deleted. Between the two, behaviour,
 * device and hook callbacks append to g_Frame, and TakeFrame hands the list over and empties it.
 * Tests steer a run by moving s_Clock, setting the behaviour's public fields or marking the device
 * lost.
 */
#pragma once
// Shared by the player-loop and pause/focus/quit tests: a small scene with a
// native test behaviour (class 111) that takes part in the three update
// passes, records the application messages it receives and can cancel a
// quit; the time, delayed-call, build and player-settings managers; a
// clock and sleep of the test's own (a sleep advances the clock by what it
// was asked); a null device that records its frame calls and can be lost;
// a headless screen with a visible window. One journal of strings records
// everything in call order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerEngineHooks.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerSubsystemSteps.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/HookOverride.h"

// Callbacks here are plain function pointers or overrides without access to the fixture, so the
// journal is a global. SetUp clears it, because entries from an earlier test would break the exact
// comparisons.
inline std::vector<std::string> g_Frame;

// The behaviour of the fixture scene: one node in each update pass, and a
// handler for each application message.
class FrameBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 111;
    // Each node is given this, so that a manager walking its list can get back to the behaviour.
    // Three nodes are needed because the behaviour sits in three lists at the same time.
    FrameBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Fixed(this), m_Update(this), m_Late(this) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        // Allocation and construction are separate steps: memory comes from the labelled allocator
        // with 16-byte alignment, and a null result is passed on instead of being constructed
        // into.
        void* memory = operator new(sizeof(FrameBehaviour), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) FrameBehaviour(label, mode) : nullptr;
    }
    static void Register()
    {
        Object::RegisterClass(ClassIDType(kClassID), CLASS_ID(Behaviour), "Animation", int(sizeof(FrameBehaviour)), &Produce, false, true);
    }
    static void RegisterMessages()
    {
        // Pause and focus share one handler because both carry a bool to record. Quit has its own,
        // which ignores the data and needs the receiver for its cancelQuit field.
        Velka::GameObject::RegisterMessageHandler(kClassID, kPlayerPause, &OnMessage, kPlayerPause.m_DataType);
        Velka::GameObject::RegisterMessageHandler(kClassID, kPlayerFocus, &OnMessage, kPlayerFocus.m_DataType);
        Velka::GameObject::RegisterMessageHandler(kClassID, kPlayerQuit, &OnQuit, kPlayerQuit.m_DataType);
    }
    static void OnMessage(Object*, int messageID, MessageData& data)
    {
        // The entry is the message's registered name followed by its value, so data of 1 ends in
        // "(true)" and 0 in "(false)".
        g_Frame.push_back(std::string(Velka::GameObject::GetMessageHandler().MessageIDToName(messageID)) + "(" +
                          (data.GetInt() ? "true" : "false") + ")");
    }
    static void OnQuit(Object* receiver, int, MessageData&)
    {
        // Recorded before the cancel check, so a cancelled quit still shows that the message
        // arrived.
        g_Frame.push_back("OnApplicationQuit");
        if (static_cast<FrameBehaviour*>(receiver)->cancelQuit)
            SetQuitRequested(false); // what Application.CancelQuit does
    }

    void FixedUpdate() override { g_Frame.push_back("FixedUpdate"); }
    void Update() override
    {
        // The entry goes in before the hook runs, so whatever onUpdate causes to be recorded
        // follows directly after "Update". The nested-call test depends on that position.
        g_Frame.push_back("Update");
        if (onUpdate)
            onUpdate();
    }
    void LateUpdate() override { g_Frame.push_back("LateUpdate"); }
    void AddToManager() override
    {
        GetFixedBehaviourManager().AddBehaviour(m_Fixed, -1);
        GetBehaviourManager().AddBehaviour(m_Update, -1);
        GetLateBehaviourManager().AddBehaviour(m_Late, -1);
    }
    void RemoveFromManager() override
    {
        BaseBehaviourManager::RemoveBehaviour(m_Fixed);
        BaseBehaviourManager::RemoveBehaviour(m_Update);
        BaseBehaviourManager::RemoveBehaviour(m_Late);
    }

    bool cancelQuit = false;
    // A plain function pointer, so a lambda assigned here cannot capture; it has to reach its
    // state through globals or statics.
    void (*onUpdate)() = nullptr;

private:
    BehaviourListNode m_Fixed;
    BehaviourListNode m_Update;
    BehaviourListNode m_Late;
};

// Lost until HandleInvalidState has run `recoveries` times; counts frames.
class RecordingNullDevice : public GfxDeviceNull
{
public:
    // Reports another back end, as a device that draws for real.
    void ReportRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    GfxFrameStatsResetPoint GetFrameStatsResetPoint() override { return resetPoint; }
    void BeginFrame() override
    {
        g_Frame.push_back("gfx.BeginFrame");
        // The base call stays so that the null device keeps its own begin and end bookkeeping;
        // presenting, below, is only recorded.
        GfxDeviceNull::BeginFrame();
    }
    void EndFrame() override
    {
        g_Frame.push_back("gfx.EndFrame");
        GfxDeviceNull::EndFrame();
    }
    void BlitAndPresentFrame(const ChannelAssigns*) override { g_Frame.push_back("gfx.Present"); }
    void ResetFrameStats() override { g_Frame.push_back("gfx.ResetFrameStats"); }
    bool IsValidState() override { return !lost; }
    bool HandleInvalidState() override
    {
        g_Frame.push_back("gfx.HandleInvalidState");
        // With lost set and recoveries at 2, the first call leaves 1 and returns true while the
        // device is still lost; the second reaches 0, clears lost and returns true. With
        // recoveries at 0 a lost device stays lost and the answer is false. A true answer
        // therefore means progress, not yet a valid device, which is why IsValidState has to be
        // asked separately.
        if (recoveries > 0 && --recoveries == 0)
            lost = false;
        return recoveries > 0 || !lost;
    }

    GfxFrameStatsResetPoint resetPoint = kFrameStatsResetAtFrameStart;
    bool lost = false;
    int recoveries = 0;
};

class PlayerFrameTest : public ::testing::Test
{
protected:
    // Static because Clock and Sleep are installed as plain function pointers and have no fixture
    // to refer to. The values outlive a test, so SetUp sets them again.
    static inline double s_Clock = 0.0;
    static inline std::vector<double> s_Sleeps;
    static double Clock() { return s_Clock; }
    static void Sleep(double seconds)
    {
        // Returns at once. Moving the clock by exactly the requested time makes a paced frame take
        // the same time on every run, and s_Sleeps shows how often the loop waited.
        s_Sleeps.push_back(seconds);
        s_Clock += seconds;
    }

    void SetUp() override
    {
        // The thread running the test becomes the main thread, which PlayerLoop asserts it is
        // called on.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetupCommandLineFlags(0, nullptr);
        g_Frame.clear();
        s_Sleeps.clear();
        // The clock gets its value before it is installed and before the time manager is reset, so
        // time starts from 100 and not from where the previous test stopped.
        s_Clock = 100.0;
        SetTimeSinceStartupFunctionForTests(&Clock);
        TimeManager::SetSleepFunctionForTests(&Sleep);
        std::vector<ClassRegistration> classes = {&RegisterSceneClasses,
                                                  &RegisterClass_GameManager,
                                                  &RegisterClass_GlobalGameManager,
                                                  &RegisterClass_TimeManager,
                                                  &RegisterClass_DelayedCallManager,
                                                  &RegisterClass_BuildSettings,
                                                  &RegisterClass_PlayerSettings,
                                                  &RegisterClass_QualitySettings,
                                                  [] {
                                                      // The behaviour needs both callbacks: Register makes
                                                      // class 111 producible, and RegisterMessages
                                                      // connects its handlers.
                                                      RegisterInitializeClassCallback(FrameBehaviour::kClassID, &FrameBehaviour::Register,
                                                                                      &FrameBehaviour::RegisterMessages, nullptr, nullptr);
                                                  }};
        classes.insert(classes.end(), m_ExtraClasses.begin(), m_ExtraClasses.end());
        StartScene(classes);

        m_Time = static_cast<TimeManager*>(Produce(CLASS_ID(TimeManager)));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Produce(CLASS_ID(DelayedCallManager)));
        m_Build = static_cast<BuildSettings*>(Produce(CLASS_ID(BuildSettings)));
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        SetBuildVersion("5.3.0f1");
        // Starts time afresh at the current clock value. The first frame after this is special: it
        // takes one fixed step even if the clock has not moved.
        m_Time->ResetTime(true);

        // Player state, loop state, quit request and callbacks are process-wide, so they are set
        // back here as well as in TearDown; a test then does not depend on which one ran before
        // it.
        GetPlayerState() = PlayerState();
        GetPlayerLoopState() = PlayerLoopState();
        SetQuitRequested(false);
        ResetFocusMessageSwitchForTests();
        gPlayerLoopCallbacks = {};
        m_ShellHooks.Edit([](PlayerShellHooks& hooks) { hooks.subsystems = PlayerSubsystemSteps(); });
        SetTargetFrameRate(-1);

        // Registration returns 0 if the class name is still taken, which is why TearDown
        // unregisters it. A failure here ends SetUp and skips the test body, but TearDown still
        // runs, with m_Window null.
        ASSERT_NE(winutils::RegisterWindowClass(u"VelkaWndClass", &PlayerMainWndProc, CS_OWNDC), 0);
        InitScreenManager();
        m_Window = CreateMainWindow();
        // The window has to be visible, since the loop does not present to a hidden one.
        ShowWindow(m_Window, SW_SHOW);
        GetHeadlessScreenManager()->SetWindow(m_Window);
        GetPlayerState().running = true;
    }
    void TearDown() override
    {
        // The global device pointer is cleared before the object is deleted, so nothing later in
        // the teardown can reach a deleted device. Deleting null is fine for tests that installed
        // none.
        SetGfxDevice(nullptr);
        delete m_Device;
        m_Device = nullptr;
        // A test may have destroyed the window itself. If it still exists it must go before the
        // class, because Windows refuses to unregister a class that has open windows.
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"VelkaWndClass");
        MSG message;
        // Messages belong to the thread, not the window, so a WM_QUIT left in the queue would be
        // picked up by the next test's message loop.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ;
        ReleaseScreenManager();
        ResetScene();
        // No registry is left behind for the next test to start from.
        Object::StaticCleanupRegistry();
        ClearManagerTable();
        gPlayerLoopCallbacks = {};
        m_ShellHooks.Restore();
        m_LoadingHooks.Restore();
        GetPlayerState() = PlayerState();
        SetQuitRequested(false);
        SetWorldPlayingFunctionForTests(nullptr);
        SetTimeSinceStartupFunctionForTests(nullptr);
        TimeManager::SetSleepFunctionForTests(nullptr);
    }

    static Object* Produce(int classID) { return Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked); }

    FrameBehaviour* AddSceneBehaviour(const char* name)
    {
        Velka::GameObject* go = CreateGameObject(name, nullptr);
        FrameBehaviour* behaviour = static_cast<FrameBehaviour*>(Produce(FrameBehaviour::kClassID));
        go->AddComponentInternal(behaviour);
        return behaviour;
    }
    // The version goes through the stored form, which is where the build
    // settings compute its numeric value.
    void SetBuildVersion(const char* version)
    {
        m_Build->m_Version = version;
        // Every build flag is cleared here, so a test sets the flags it wants after calling this.
        // SetUp has already called it once.
        for (uint8_t& flag : m_Build->m_Flags)
            flag = 0;
        SerializeByteArray bytes;
        WriteToBytes(*m_Build, bytes);
        ReadFromBytes(*m_Build, bytes);
    }
    PlayerSettings* AddPlayerSettings()
    {
        PlayerSettings* settings = static_cast<PlayerSettings*>(Produce(CLASS_ID(PlayerSettings)));
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, settings);
        return settings;
    }
    RecordingNullDevice& InstallDevice()
    {
        m_Device = new RecordingNullDevice();
        SetGfxDevice(m_Device);
        return *m_Device;
    }
    std::vector<std::string> TakeFrame()
    {
        std::vector<std::string> frame;
        // Swapping leaves the journal empty, so the next frame records from a clean start.
        frame.swap(g_Frame);
        return frame;
    }

    // Classes a derived fixture's scene needs besides these, set before SetUp.
    std::vector<ClassRegistration> m_ExtraClasses;
    TimeManager* m_Time = nullptr;
    BuildSettings* m_Build = nullptr;
    RecordingNullDevice* m_Device = nullptr;
    HWND m_Window = nullptr;
    HookOverride<&GetPlayerShellHooks, &SetPlayerShellHooks> m_ShellHooks;
    HookOverride<&GetLoadingHooks, &SetLoadingHooks> m_LoadingHooks;
};
