// The player loop against all 44 slots filled with recorders, every
// subsystem step recorded, the real time manager, behaviour managers and
// delayed calls, and a recording null device: the exact order of a frame
// with 0, 1 and 2 fixed steps, playing or not, at time scale 0, in batch
// mode and rendering; a nested call; a lost device; when frames present;
// pacing through the injected clock and sleep; work posted from other
// threads.
#include <atomic>
#include <thread>
#include <utility>

#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/LogCapture.h"

namespace
{
template<int N>
void RecordSlot()
{
    g_Frame.push_back("slot" + std::to_string(N));
}
template<size_t... I>
void FillAllSlots(std::index_sequence<I...>)
{
    ((gPlayerLoopCallbacks.slots[I] = &RecordSlot<int(I)>), ...);
}

bool s_TextField = false;

void RecordAllSubsystemSteps(PlayerShellHooks& hooks)
{
    PlayerSubsystemSteps& steps = hooks.subsystems;
#define RECORD(name) steps.name = [] { g_Frame.push_back(#name); }
    RECORD(audioFixedUpdate);
    RECORD(audioUpdate);
    RECORD(audioMovieUpdate);
    RECORD(inputProcess);
    RECORD(inputEndFrame);
    RECORD(inputClearAxesAndKeys);
    RECORD(sendVisibilityNotifications);
    RECORD(updateAllSkinnedMeshes);
    RECORD(processFailedShaders);
    RECORD(renderCameras);
    RECORD(clearOneFrameRenderersOfCameras);
    RECORD(clearIntermediateRenderers);
    RECORD(updateCaptureScreenshot);
    RECORD(applyMaterialUpdates);
    RECORD(drawSplashOverlay);
    RECORD(drawSoftwareCursor);
    RECORD(updateWebStreams);
    RECORD(substanceUpdate);
    RECORD(networkStaticUpdate);
#undef RECORD
    steps.garbageCollectRenderBuffers = [](int frames) {
        g_Frame.push_back("garbageCollectRenderBuffers(" + std::to_string(frames) + ")");
    };
    steps.sendMouseEvents = [](int mode) { g_Frame.push_back("sendMouseEvents(" + std::to_string(mode) + ")"); };
    steps.inputTextFieldInput = [] { return s_TextField; };
}

// Reschedules itself, so it shows every pass of its mode.
void DelayedRecorder(Object* target, void* userData)
{
    const int mode = int(reinterpret_cast<intptr_t>(userData));
    g_Frame.push_back("delayed" + std::to_string(mode));
    GetDelayedCallManager()->CallDelayed(&DelayedRecorder, PPtr<Object>(target), 0.0f, userData, 0.0f, nullptr, mode);
}

class ExtraHook : public PlayerLoopExtraHook
{
public:
    void Call() override { g_Frame.push_back("extraHook"); }
};

struct FrameShape
{
    int fixedSteps;
    bool playing = true;
    bool timeScaleZero = false;
    bool batch = false;
    bool offscreen = false; // batch mode on a device that draws
    bool render = true;
    bool device = true;
    bool presentAtStart = false;
    bool presentAtEnd = false;
    bool mouseEvents = false;
    bool extraHook = false;
};

// The contract order of one frame, step by step.
std::vector<std::string> ExpectedFrame(const FrameShape& f)
{
    std::vector<std::string> e;
    auto add = [&e](std::initializer_list<const char*> names) {
        for (const char* name : names)
            e.push_back(name);
    };
    add({"slot18", "slot17", "slot39", "slot34", "slot35", "slot36"});
    if (f.presentAtStart)
        add({"gfx.Present"});
    if (f.device)
        add({"gfx.ResetFrameStats"});
    add({"updateWebStreams"});
    if (f.render)
        add({"sendVisibilityNotifications"});
    add({"garbageCollectRenderBuffers(15)", "slot19", "slot14"});
    if (f.playing)
        add({"inputProcess"});
    add({"delayed4"});
    if (f.timeScaleZero)
        add({"slot4"});
    add({"slot30"});
    for (int step = 0; f.playing && step < f.fixedSteps; ++step)
    {
        add({"slot31"});
        if (step == 0)
            add({"slot6"});
        add({"audioFixedUpdate", "FixedUpdate", "slot25", "slot10", "slot2", "slot8", "slot28", "delayed1"});
    }
    if (f.playing)
        add({"slot3", "slot7"});
    add({"slot43"});
    if (f.playing && f.mouseEvents)
        add({"sendMouseEvents(1)"});
    add({"slot0", "slot32", "Update", "slot23", "delayed2", "slot1"});
    if (f.playing)
        add({"slot26", "slot10", "slot27", "networkStaticUpdate"});
    add({"slot20", "LateUpdate", "slot14", "slot15", "slot16", "slot38", "slot40", "slot24", "delayed2", "audioUpdate", "slot22"});
    const bool renderOnDevice = f.render && f.device;
    if (renderOnDevice)
        add({"slot5"});
    add({"slot21", "substanceUpdate", "updateAllRenderers", "slot33"});
    if (f.extraHook)
        add({"extraHook"});
    if (renderOnDevice)
        add({"updateAllSkinnedMeshes"});
    if (f.extraHook)
        add({"extraHook"});
    if (renderOnDevice)
        add({"audioMovieUpdate", "slot29"});
    add({"slot11", "slot12"});
    if (f.render)
    {
        if (f.batch && !f.offscreen)
            add({"clearOneFrameRenderersOfCameras"});
        else if (f.device)
            add({"processFailedShaders", "renderCameras", "gfx.BeginFrame", "slot13", "slot42", "drawSplashOverlay", "drawSoftwareCursor"});
        add({"delayed32", "slot41", "updateCaptureScreenshot"});
        if (f.offscreen)
            add({"gfx.EndFrame"});
        if (!f.batch && f.device)
            add({"gfx.EndFrame"});
        if (f.presentAtEnd)
            add({"gfx.Present"});
    }
    add({"clearIntermediateRenderers", "inputEndFrame", "applyMaterialUpdates"});
    return e;
}

int Count(const std::vector<std::string>& frame, const std::string& what) { return int(std::count(frame.begin(), frame.end(), what)); }

class PlayerLoopTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        s_TextField = false;
        FillAllSlots(std::make_index_sequence<44>());
        m_ShellHooks.Edit(RecordAllSubsystemSteps);
        m_LoadingHooks.Edit([](LoadingHooks& hooks) { hooks.updateAllRenderers = [] { g_Frame.push_back("updateAllRenderers"); }; });
        m_Behaviour = AddSceneBehaviour("scene");
        DelayedCallManager* delayed = GetDelayedCallManager();
        for (int mode : {1, 2, 4, 32})
            delayed->CallDelayed(&DelayedRecorder, PPtr<Object>(m_Behaviour), 0.0f, reinterpret_cast<void*>(intptr_t(mode)), 0.0f, nullptr,
                                 mode);
    }
    // One frame after the clock moved on by `advance` seconds.
    std::vector<std::string> Frame(double advance, bool batch = false, bool render = true, PlayerLoopExtraHook* hook = nullptr)
    {
        s_Clock += advance;
        g_Frame.clear();
        PlayerLoop(batch, render, hook);
        return TakeFrame();
    }

    FrameBehaviour* m_Behaviour = nullptr;
};
} // namespace

TEST_F(PlayerLoopTest, FramesRunInContractOrderWithZeroOneAndTwoFixedSteps)
{
    InstallDevice();
    // The first frame after the time reset takes one fixed step and presents
    // at its own end; after it the clock decides.
    struct Case
    {
        const char* what;
        double advance;
        FrameShape shape;
    } cases[] = {
        {"first frame", 0.0, {.fixedSteps = 1, .presentAtEnd = true}},
        // Presented at its end, the first frame leaves nothing for the second.
        {"nominal second frame", 0.001, {.fixedSteps = 1}},
        {"no step due", 0.001, {.fixedSteps = 0, .presentAtStart = true}},
        {"one step", 0.021, {.fixedSteps = 1, .presentAtStart = true}},
        {"two steps", 0.041, {.fixedSteps = 2, .presentAtStart = true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> frame = Frame(c.advance);
        EXPECT_EQ(Count(frame, "FixedUpdate"), c.shape.fixedSteps);
        EXPECT_EQ(frame, ExpectedFrame(c.shape));
    }
    EXPECT_FALSE(GetPlayerLoopState().inFrame);
}

TEST_F(PlayerLoopTest, NotPlayingConsumesFixedStepsWithoutRunningThem)
{
    InstallDevice();
    Frame(0.0);
    Frame(0.001);
    SetWorldPlayingFunctionForTests([] { return false; });
    const double fixedBefore = m_Time->GetFixedTime();
    EXPECT_EQ(Frame(0.041), ExpectedFrame({.fixedSteps = 2, .playing = false, .presentAtStart = true}));
    EXPECT_GT(m_Time->GetFixedTime(), fixedBefore + 0.03);
    // Playing again: the consumed steps are not made up.
    SetWorldPlayingFunctionForTests(nullptr);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
}

TEST_F(PlayerLoopTest, TimeScaleZeroRunsSlotFourAndMouseEventsFollowTheBuildFlag)
{
    InstallDevice();
    Frame(0.0);
    m_Time->SetTimeScale(0.0f);
    m_Build->m_Flags[BuildSettings::kUsesOnMouseEvents] = 1;
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .timeScaleZero = true, .mouseEvents = true}));
    m_Time->SetTimeScale(0.5f);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true, .mouseEvents = true}));
    m_Build->m_Flags[BuildSettings::kUsesOnMouseEvents] = 0;
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
}

TEST_F(PlayerLoopTest, BatchModePresentsNothingAndWithoutRenderNothingIsRendered)
{
    InstallDevice();
    ExtraHook hook;
    EXPECT_EQ(Frame(0.0, true, true, &hook), ExpectedFrame({.fixedSteps = 1, .batch = true, .extraHook = true}));
    EXPECT_EQ(Frame(0.001, true, true), ExpectedFrame({.fixedSteps = 1, .batch = true}));
    EXPECT_EQ(Frame(0.001, false, false), ExpectedFrame({.fixedSteps = 0, .render = false}));
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    // A device that draws renders off-screen in batch mode and presents nothing.
    m_Device->ReportRenderer(GfxDeviceRenderer(17));
    EXPECT_EQ(Frame(0.001, true, true), ExpectedFrame({.fixedSteps = 0, .batch = true, .offscreen = true}));
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    // Without a device nothing touches one and nothing is rendered.
    SetGfxDevice(nullptr);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .device = false}));
}

TEST_F(PlayerLoopTest, AResolutionChangePresentsTheNextFrameAtItsEnd)
{
    InstallDevice();
    Frame(0.0);
    GetScreenManager()->RequestResolution(800, 600, false, 0);
    // The switch comes after this frame's present decision: its frame is
    // dropped, and the next frame presents itself at its end.
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 1}));
    EXPECT_EQ(GetHeadlessScreenManager()->m_Switches.size(), 1u);
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtEnd = true}));
    // Then each frame is presented at the start of the next one.
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0}));
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
    // A hidden window is never presented to.
    ShowWindow(m_Window, SW_HIDE);
    EXPECT_EQ(Count(Frame(0.001), "gfx.Present"), 0);
}

TEST_F(PlayerLoopTest, DevicesThatPresentAtTheEndResetTheirStatisticsThere)
{
    RecordingNullDevice& device = InstallDevice();
    device.resetPoint = kFrameStatsResetAfterPresent;
    Frame(0.0);
    const std::vector<std::string> frame = Frame(0.001);
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(Count(frame, "gfx.ResetFrameStats"), 1);
    EXPECT_EQ(std::vector<std::string>(frame.end() - 6, frame.end()),
              (std::vector<std::string>{"gfx.EndFrame", "gfx.Present", "clearIntermediateRenderers", "inputEndFrame",
                                        "applyMaterialUpdates", "gfx.ResetFrameStats"}));
}

TEST_F(PlayerLoopTest, ANestedCallOnlyLogsAndTheOuterFrameGoesOn)
{
    InstallDevice();
    Frame(0.0);
    m_Behaviour->onUpdate = [] { PlayerLoop(false, true, nullptr); };
    LogCapture log;
    const std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"PlayerLoop called recursively!"});
    // The nested call paces and runs slots 18 and 17, then returns.
    std::vector<std::string> expected = ExpectedFrame({.fixedSteps = 1});
    const auto update = std::find(expected.begin(), expected.end(), "Update");
    expected.insert(update + 1, {"slot18", "slot17"});
    EXPECT_EQ(frame, expected);
    EXPECT_FALSE(GetPlayerLoopState().inFrame);
}

TEST_F(PlayerLoopTest, ALostDeviceSkipsTheFrameOrItsRendering)
{
    RecordingNullDevice& device = InstallDevice();
    Frame(0.0);
    device.lost = true;
    {
        LogCapture log;
        EXPECT_EQ(Frame(0.001), (std::vector<std::string>{"slot18", "slot17", "slot39", "gfx.HandleInvalidState"}));
        EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"Skipped frame because GfxDevice is in invalid state (device lost)"});
        EXPECT_FALSE(GetPlayerLoopState().inFrame);
    }
    // Lost during the frame: the device answers "brought back" at the start
    // but is not valid when rendering, and cannot make progress then.
    device.lost = false;
    m_Behaviour->onUpdate = [] { static_cast<RecordingNullDevice&>(GetGfxDevice()).lost = true; };
    LogCapture log;
    const std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(Count(frame, "renderCameras"), 0);
    EXPECT_EQ(Count(frame, "slot5"), 0);
    EXPECT_EQ(Count(frame, "gfx.HandleInvalidState"), 1);
    EXPECT_EQ(log.Messages(LogType_Log),
              std::vector<std::string>{"Skipped rendering frame because GfxDevice is in invalid state (device lost)"});
    // A device that recovers after two attempts renders again.
    m_Behaviour->onUpdate = nullptr;
    device.recoveries = 2;
    EXPECT_EQ(Count(Frame(0.001), "renderCameras"), 1);
}

TEST_F(PlayerLoopTest, VRSlotsAndSlotsNineAndThirtySevenAreCalledOnlyAsPlaced)
{
    InstallDevice();
    const std::vector<std::string> frame = Frame(0.0);
    EXPECT_EQ(Count(frame, "slot9"), 0);
    EXPECT_EQ(Count(frame, "slot37"), 0);
    EXPECT_EQ(Count(frame, "slot10"), 2);
    EXPECT_EQ(Count(frame, "slot14"), 2);
    // The VR layer clears 38, 40 and 41 when its device goes: then they are skipped.
    gPlayerLoopCallbacks.slots[38] = gPlayerLoopCallbacks.slots[40] = gPlayerLoopCallbacks.slots[41] = nullptr;
    const std::vector<std::string> next = Frame(0.001);
    for (const char* slot : {"slot38", "slot40", "slot41"})
        EXPECT_EQ(Count(next, slot), 0) << slot;
    EXPECT_EQ(Count(next, "slot39"), 1);
}

TEST_F(PlayerLoopTest, TextFieldInputTurningOnClearsAxesAndKeysAtTheEnd)
{
    InstallDevice();
    Frame(0.0);
    m_Behaviour->onUpdate = [] { s_TextField = true; };
    std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(frame.back(), "inputClearAxesAndKeys");
    // Still on: nothing more to clear.
    frame = Frame(0.001);
    EXPECT_EQ(Count(frame, "inputClearAxesAndKeys"), 0);
}

namespace
{
struct PacingCase
{
    const char* what;
    int targetFrameRate;
    int vSyncCount;
    int maxVSyncInterval;
    double frameSeconds; // the paced frame: 1 / rate less the time manager's slack
};
} // namespace

TEST_F(PlayerLoopTest, PacingWaitsThroughTheTimeManagersClockAndSleep)
{
    const PacingCase cases[] = {
        {"no target: at most 1000 a second", -1, 0, 0, 1.0 / 1000.0},
        {"target 30", 30, 0, 0, 1.0 / 30.0},
        {"target above 1000", 5000, 0, 0, 1.0 / 1000.0},
        {"target 0", 0, 0, 0, 1.0 / 1000.0},
        {"vSync 2 on 60 Hz that the device cannot do", -1, 2, 1, 1.0 / 30.0},
        {"vSync the device does itself: no wait", -1, 1, 4, 0.0},
    };
    QualitySettings* quality = static_cast<QualitySettings*>(Produce(CLASS_ID(QualitySettings)));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    const int savedInterval = gGraphicsCaps.maxVSyncInterval;
    for (const PacingCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetTargetFrameRate(c.targetFrameRate);
        const_cast<QualitySetting&>(quality->GetCurrent()).vSyncCount = c.vSyncCount;
        gGraphicsCaps.maxVSyncInterval = c.maxVSyncInterval;
        LimitFrameRate(); // starts the pacing grid here
        s_Sleeps.clear();
        // Each frame's own work takes 0.2 ms; the pacing waits for the rest.
        const double kWork = 0.0002;
        const double start = s_Clock;
        for (int frame = 0; frame < 3; ++frame)
        {
            s_Clock += kWork;
            LimitFrameRate();
        }
        const double kSlack = 0.0001;
        const double expected = c.frameSeconds > 0.0 ? c.frameSeconds - kSlack : kWork;
        EXPECT_NEAR((s_Clock - start) / 3.0, expected, 1e-9);
        EXPECT_EQ(s_Sleeps.size(), c.frameSeconds > 0.0 ? 3u : 0u);
        EXPECT_EQ(GetVSyncFrameRate(), c.vSyncCount > 0 ? 60 / c.vSyncCount : 0);
    }
    gGraphicsCaps.maxVSyncInterval = savedInterval;
}

TEST_F(PlayerLoopTest, WorkPostedFromOtherThreadsRunsBetweenFrames)
{
    struct Task : MainThreadTask
    {
        void Run() override
        {
            EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
            g_Frame.push_back("task");
        }
    };
    InstallDevice();
    Frame(0.0);
    std::thread worker([] {
        for (int i = 0; i < 3; ++i)
            AddMainThreadTask(new Task());
    });
    worker.join();
    const std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(Count(frame, "task"), 3);
    // Between the start-of-frame delayed calls and slot 30.
    const auto task = std::find(frame.begin(), frame.end(), "task");
    EXPECT_EQ(*(task - 1), "delayed4");
    EXPECT_EQ(*(task + 3), "slot30");
    EXPECT_EQ(Count(Frame(0.001), "task"), 0);
}

#if VELKA_ASSERTS
TEST_F(PlayerLoopTest, TheLoopChecksItIsOnTheMainThread)
{
    Thread::mainThreadId = Thread::ThreadID();
    LogCapture log;
    PlayerLoop(true, true, nullptr);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    EXPECT_EQ(log.Messages(LogType_Assert), std::vector<std::string>{"PlayerLoop belongs to the main thread"});
}
#endif
