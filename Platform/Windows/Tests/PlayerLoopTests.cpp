// The player loop against all its slots filled with recorders, every
// subsystem step recorded, the real time manager, behaviour managers and
// delayed calls, and a recording null device: the exact order of a frame
// with 0, 1 and 2 fixed steps, playing or not, at time scale 0, in batch
// mode and rendering; a nested call; a lost device; when frames present;
// pacing through the injected clock and sleep; work posted from other
// threads.
#include <atomic>
#include <iterator>
#include <set>
#include <thread>
#include <utility>

#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/LogCapture.h"

namespace
{
// A slot is a function pointer without arguments, so the slot's index has to be part of the
// function itself. Each N gives a separate function that records its own name.
template<size_t N>
void RecordSlot()
{
    g_Frame.push_back(kPlayerLoopSlotNames[N]);
}
template<size_t... I>
void FillAllSlots(std::index_sequence<I...>)
{
    ((gPlayerLoopCallbacks.slots[I] = &RecordSlot<I>), ...);
}

// At file scope because the step that reads it is a lambda without captures. SetUp sets it back to
// false for each test.
bool s_TextField = false;

void RecordAllSubsystemSteps(PlayerShellHooks& hooks)
{
    PlayerSubsystemSteps& steps = hooks.subsystems;
// The macro turns the member's name into the recorded text, so the journal entry and the field
// cannot drift apart. Renaming a step means changing its string in ExpectedFrame too.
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
    // The argument is part of the entry, so a frame that passed anything but 15 would fail the
    // order comparison.
    steps.garbageCollectRenderBuffers = [](int frames) {
        g_Frame.push_back("garbageCollectRenderBuffers(" + std::to_string(frames) + ")");
    };
    steps.sendMouseEvents = [](int mode) { g_Frame.push_back("sendMouseEvents(" + std::to_string(mode) + ")"); };
    // Answers without recording. The loop's queries of the text field state therefore do not
    // appear in the expected order.
    steps.inputTextFieldInput = [] { return s_TextField; };
}

// Reschedules itself, so it shows every pass of its mode.
void DelayedRecorder(Object* target, void* userData)
{
    // The mode travels inside the user-data pointer, which is never dereferenced. It serves both
    // as the number in the entry and as the mode for the next call.
    const int mode = int(reinterpret_cast<intptr_t>(userData));
    g_Frame.push_back("delayed" + std::to_string(mode));
    // Scheduling again with no delay does not make the call run twice in one pass; it waits for
    // the next pass of its mode. Mode 2 has two passes in a frame and so appears twice, while mode
    // 1 appears once for each fixed step that runs.
    GetDelayedCallManager()->CallDelayed(&DelayedRecorder, PPtr<Object>(target), 0.0f, userData, 0.0f, nullptr, mode);
}

class ExtraHook : public PlayerLoopExtraHook
{
public:
    void Call() override { g_Frame.push_back("extraHook"); }
};

// Describes a frame by what differs from the ordinary one: the defaults are a playing, rendering,
// non-batch frame with a device and no present. Tests name just the fields that deviate.
struct FrameShape
{
    int fixedSteps;
    bool playing = true;
    bool timeScaleZero = false;
    bool batch = false;
    bool offscreen = false; // batch mode on a device that draws
    bool render = true;
    bool device = true;
    // Presenting at the start shows the frame before this one; presenting at the end shows this
    // frame itself. A frame presented at its own end leaves nothing for the next start.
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
    add({"FrameStartFirst", "FrameStartSecond", "VRFrameStart", "CloudServicesUpdate", "NScreenUpdate", "WebRequestsUpdate"});
    // The present comes before the statistics reset, so the previous frame is finished before
    // counting starts for this one.
    if (f.presentAtStart)
        add({"gfx.Present"});
    if (f.device)
        add({"gfx.ResetFrameStats"});
    add({"updateWebStreams"});
    if (f.render)
        add({"sendVisibilityNotifications"});
    add({"garbageCollectRenderBuffers(15)", "TextMeshCacheTrim", "CanvasFit"});
    if (f.playing)
        add({"inputProcess"});
    // This pass runs whether or not the world is playing, unlike the input step before it.
    add({"delayed4"});
    if (f.timeScaleZero)
        add({"PhysicsTimeScaleZero"});
    add({"DirectorUpdateTime"});
    // A world that is not playing skips the loop body even when fixedSteps is above 0. Such steps
    // are consumed by the time manager but leave no entries.
    for (int step = 0; f.playing && step < f.fixedSteps; ++step)
    {
        add({"DirectorFixedTime"});
        // Poses are reset once per frame, before the first step. With two steps the journal has
        // DirectorFixedTime, the reset, the step's work, then DirectorFixedTime and the work again
        // without a reset.
        if (step == 0)
            add({"PhysicsResetInterpolatedPoses"});
        add({"audioFixedUpdate", "FixedUpdate", "DirectorPhase0", "LegacyAnimationUpdate", "PhysicsFixedUpdate", "Physics2DFixedUpdate",
             "DirectorPhase1", "delayed1"});
    }
    // These two depend on playing and not on the step count, so they also run in a frame with 0
    // fixed steps.
    if (f.playing)
        add({"PhysicsInterpolate", "Physics2DPostStep"});
    add({"GUIInput"});
    if (f.playing && f.mouseEvents)
        add({"sendMouseEvents(1)"});
    add({"NavMeshUpdate", "WindZonesUpdate", "Update", "DirectorPhase2", "delayed2", "NavMeshCarving"});
    // The second place for LegacyAnimationUpdate: a playing frame with one fixed step contains it
    // twice, and one with no steps contains it once.
    if (f.playing)
        add({"DirectorPhase3", "LegacyAnimationUpdate", "DirectorPhase4", "networkStaticUpdate"});
    add({"ParticleSystemBeginUpdate", "LateUpdate", "CanvasFit", "CanvasPlace", "CanvasUpdate", "VRBeginFrame", "VRUpdateTracking",
         "DirectorPhase5", "delayed2", "audioUpdate", "LegacyParticlesUpdate"});
    // Batch mode does not matter here: a batch frame with a null device still runs the cloth,
    // skinning and movie steps and differs only in the drawing part below.
    const bool renderOnDevice = f.render && f.device;
    if (renderOnDevice)
        add({"PhysicsCloth"});
    add({"ParticleSystemEndUpdate", "substanceUpdate", "updateAllRenderers", "RealtimeGIUpdate"});
    // The same hook is called twice, on either side of the skinned mesh update, so both entries
    // stay even when there is no device and they become neighbours.
    if (f.extraHook)
        add({"extraHook"});
    if (renderOnDevice)
        add({"updateAllSkinnedMeshes"});
    if (f.extraHook)
        add({"extraHook"});
    if (renderOnDevice)
        add({"audioMovieUpdate", "DirectorPhase6"});
    add({"CanvasWorldSpaceSubmit", "CanvasCameraSubmit"});
    if (f.render)
    {
        // Three outcomes: batch mode on a device that does not draw only clears the one-frame
        // renderers; any other frame with a device draws; without a device outside batch mode
        // neither happens. The delayed calls and the screenshot step after this run in all three.
        if (f.batch && !f.offscreen)
            add({"clearOneFrameRenderersOfCameras"});
        else if (f.device)
            add({"processFailedShaders", "renderCameras", "gfx.BeginFrame", "CanvasOverlayRender", "GUIRepaint", "drawSplashOverlay",
                 "drawSoftwareCursor"});
        add({"delayed32", "VREndFrame", "updateCaptureScreenshot"});
        // At most one of the two EndFrame conditions can hold, because offscreen is used only
        // together with batch. A batch frame on the null device has neither BeginFrame nor
        // EndFrame.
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

// Compares whole entries, so counting "FixedUpdate" does not pick up "PhysicsFixedUpdate" or
// "audioFixedUpdate".
int Count(const std::vector<std::string>& frame, const std::string& what) { return int(std::count(frame.begin(), frame.end(), what)); }

class PlayerLoopTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it empties the callbacks and subsystem steps that the
        // following lines fill.
        PlayerFrameTest::SetUp();
        s_TextField = false;
        FillAllSlots(std::make_index_sequence<kPlayerLoopSlotCount>());
        m_ShellHooks.Edit(RecordAllSubsystemSteps);
        m_LoadingHooks.Edit([](LoadingHooks& hooks) { hooks.updateAllRenderers = [] { g_Frame.push_back("updateAllRenderers"); }; });
        m_Behaviour = AddSceneBehaviour("scene");
        DelayedCallManager* delayed = GetDelayedCallManager();
        // One call for each mode, all tied to the scene behaviour. They reschedule themselves, so
        // this single round lasts for the whole test.
        for (int mode : {1, 2, 4, 32})
            delayed->CallDelayed(&DelayedRecorder, PPtr<Object>(m_Behaviour), 0.0f, reinterpret_cast<void*>(intptr_t(mode)), 0.0f, nullptr,
                                 mode);
    }
    // One frame after the clock moved on by `advance` seconds.
    std::vector<std::string> Frame(double advance, bool batch = false, bool render = true, PlayerLoopExtraHook* hook = nullptr)
    {
        // The clock moves before the call, so the loop sees `advance` as the time since the last
        // frame, plus whatever its own pacing sleeps. Clearing the journal drops anything recorded
        // between frames.
        s_Clock += advance;
        g_Frame.clear();
        PlayerLoop(batch, render, hook);
        return TakeFrame();
    }

    FrameBehaviour* m_Behaviour = nullptr;
};
} // namespace

// The slots' positions are the exported table's binary form (plug-ins built
// against it write slots by position): the list holds the table's count,
// every name once, and the positions plug-ins and modules were built with.
TEST(PlayerLoopSlots, TheListKeepsTheTablesCountPositionsAndUniqueNames)
{
    static_assert(kPlayerLoopSlotCount == 44);
    static_assert(std::size(PlayerLookCallbacks{}.slots) == kPlayerLoopSlotCount);
    // A set drops duplicates, so its size equals the slot count only if each name occurs once.
    const std::set<std::string> names(std::begin(kPlayerLoopSlotNames), std::end(kPlayerLoopSlotNames));
    EXPECT_EQ(names.size(), kPlayerLoopSlotCount);
    EXPECT_EQ(names.count(""), 0u);
    const struct
    {
        PlayerLoopSlot slot;
        int position;
        const char* name;
    } known[] = {
        {PlayerLoopSlot::NavMeshUpdate, 0, "NavMeshUpdate"},
        {PlayerLoopSlot::PhysicsFixedUpdate, 2, "PhysicsFixedUpdate"},
        {PlayerLoopSlot::LegacyAnimationUpdate, 10, "LegacyAnimationUpdate"},
        {PlayerLoopSlot::FrameStartFirst, 18, "FrameStartFirst"},
        {PlayerLoopSlot::ParticleSystemBeginUpdate, 20, "ParticleSystemBeginUpdate"},
        {PlayerLoopSlot::ParticleSystemEndUpdate, 21, "ParticleSystemEndUpdate"},
        {PlayerLoopSlot::LegacyParticlesUpdate, 22, "LegacyParticlesUpdate"},
        {PlayerLoopSlot::DirectorPhase2, 23, "DirectorPhase2"},
        {PlayerLoopSlot::RealtimeGIUpdate, 33, "RealtimeGIUpdate"},
        {PlayerLoopSlot::VRFrameStart, 39, "VRFrameStart"},
        {PlayerLoopSlot::GUIInput, 43, "GUIInput"},
    };
    // Checks number and name separately: moving an enumerator changes the first, and reordering
    // only the name list changes the second.
    for (const auto& k : known)
    {
        EXPECT_EQ(int(k.slot), k.position) << k.name;
        EXPECT_STREQ(PlayerLoopSlotName(k.slot), k.name);
    }
}

// The same positions as the frame reaches them: the table entries the
// frame calls first, in its order.
TEST_F(PlayerLoopTest, TheFramesFirstSlotsSitAtTheirTablePositions)
{
    InstallDevice();
    const std::vector<std::string> frame = Frame(0.0);
    std::vector<int> positions;
    for (const std::string& step : frame)
        for (size_t i = 0; i < kPlayerLoopSlotCount && positions.size() < 6; ++i)
            if (step == kPlayerLoopSlotNames[i])
                positions.push_back(int(i));
    // Steps that are not slots match no name and are passed over. The six are FrameStartFirst,
    // FrameStartSecond, VRFrameStart, CloudServicesUpdate, NScreenUpdate and WebRequestsUpdate, so
    // the call order is not the table order: 18 comes before 17.
    EXPECT_EQ(positions, (std::vector<int>{18, 17, 39, 34, 35, 36}));
}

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
    // The cases form one continuous run and cannot be reordered: each starts from the time and the
    // pending present that the one before it left.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> frame = Frame(c.advance);
        // Checked before the full order, so a wrong number of steps is reported as such and not
        // only as a long list that differs.
        EXPECT_EQ(Count(frame, "FixedUpdate"), c.shape.fixedSteps);
        EXPECT_EQ(frame, ExpectedFrame(c.shape));
    }
    EXPECT_FALSE(GetPlayerLoopState().inFrame);
}

TEST_F(PlayerLoopTest, NotPlayingConsumesFixedStepsWithoutRunningThem)
{
    InstallDevice();
    // Two frames get past the special start, the one that presents itself and the one with nothing
    // to present, so the frame under test presents at its start.
    Frame(0.0);
    Frame(0.001);
    SetWorldPlayingFunctionForTests([] { return false; });
    const double fixedBefore = m_Time->GetFixedTime();
    EXPECT_EQ(Frame(0.041), ExpectedFrame({.fixedSteps = 2, .playing = false, .presentAtStart = true}));
    // Fixed time has to move by more than 0.03 of the 0.041 seconds, which shows that the steps
    // were taken from the clock although no step entry was recorded.
    EXPECT_GT(m_Time->GetFixedTime(), fixedBefore + 0.03);
    // Playing again: the consumed steps are not made up.
    SetWorldPlayingFunctionForTests(nullptr);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
}

TEST_F(PlayerLoopTest, TimeScaleZeroRunsItsPhysicsSlotAndMouseEventsFollowTheBuildFlag)
{
    InstallDevice();
    Frame(0.0);
    m_Time->SetTimeScale(0.0f);
    m_Build->m_Flags[BuildSettings::kUsesOnMouseEvents] = 1;
    // Scale 0 stops the fixed step that the second frame otherwise takes. There is no present at
    // the start because the first frame was presented at its own end.
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .timeScaleZero = true, .mouseEvents = true}));
    m_Time->SetTimeScale(0.5f);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true, .mouseEvents = true}));
    m_Build->m_Flags[BuildSettings::kUsesOnMouseEvents] = 0;
    // Clearing the flag takes effect in the very next frame, so the loop reads it each time and
    // does not keep a copy.
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
}

TEST_F(PlayerLoopTest, BatchModePresentsNothingAndWithoutRenderNothingIsRendered)
{
    InstallDevice();
    ExtraHook hook;
    EXPECT_EQ(Frame(0.0, true, true, &hook), ExpectedFrame({.fixedSteps = 1, .batch = true, .extraHook = true}));
    EXPECT_EQ(Frame(0.001, true, true), ExpectedFrame({.fixedSteps = 1, .batch = true}));
    // Not a batch frame, yet it has no present at the start: the batch frame before it left none
    // waiting, and a frame without rendering leaves none either.
    EXPECT_EQ(Frame(0.001, false, false), ExpectedFrame({.fixedSteps = 0, .render = false}));
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    // A device that draws renders off-screen in batch mode and presents nothing.
    m_Device->ReportRenderer(GfxDeviceRenderer(17));
    // Unlike the null device in batch mode, this one goes through BeginFrame, drawing and
    // EndFrame. The journal differs from that of a windowed frame only in having no present.
    EXPECT_EQ(Frame(0.001, true, true), ExpectedFrame({.fixedSteps = 0, .batch = true, .offscreen = true}));
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    // Without a device nothing touches one and nothing is rendered.
    SetGfxDevice(nullptr);
    // The device object still exists and is deleted in TearDown; only the global pointer is gone.
    // Delayed calls and the screenshot step go on without it.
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
    // The request is only stored when made; the switch is carried out inside the frame, and
    // exactly once.
    EXPECT_EQ(GetHeadlessScreenManager()->m_Switches.size(), 1u);
    EXPECT_FALSE(GetPlayerLoopState().frameAwaitingPresent);
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtEnd = true}));
    // Then each frame is presented at the start of the next one.
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0}));
    EXPECT_EQ(Frame(0.001), ExpectedFrame({.fixedSteps = 0, .presentAtStart = true}));
    // A hidden window is never presented to.
    ShowWindow(m_Window, SW_HIDE);
    // The frame before left one waiting, so a present was due here; the hidden window alone
    // prevents it.
    EXPECT_EQ(Count(Frame(0.001), "gfx.Present"), 0);
}

TEST_F(PlayerLoopTest, DevicesThatPresentAtTheEndResetTheirStatisticsThere)
{
    RecordingNullDevice& device = InstallDevice();
    device.resetPoint = kFrameStatsResetAfterPresent;
    Frame(0.0);
    const std::vector<std::string> frame = Frame(0.001);
    ASSERT_GE(frame.size(), 3u);
    // With this reset point the statistics are reset once per frame, and the last entries below
    // show that it happens at the very end and no longer at the start.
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
    // The nested call paces and runs the two frame-start slots, then returns.
    std::vector<std::string> expected = ExpectedFrame({.fixedSteps = 1});
    const auto update = std::find(expected.begin(), expected.end(), "Update");
    // The nested call comes from onUpdate, so its two entries belong directly after "Update". The
    // search matches the whole entry and passes over "NavMeshUpdate".
    expected.insert(update + 1, {"FrameStartFirst", "FrameStartSecond"});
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
        // With recoveries at 0 the device reports no progress, so the frame ends after the first
        // three slots, before any delayed call, update or time step.
        EXPECT_EQ(Frame(0.001),
                  (std::vector<std::string>{"FrameStartFirst", "FrameStartSecond", "VRFrameStart", "gfx.HandleInvalidState"}));
        EXPECT_EQ(log.Messages(LogType_Log), std::vector<std::string>{"Skipped frame because GfxDevice is in invalid state (device lost)"});
        // The early exit has to clear this too; otherwise the next call would be taken for a
        // recursive one.
        EXPECT_FALSE(GetPlayerLoopState().inFrame);
    }
    // Lost during the frame: the device answers "brought back" at the start
    // but is not valid when rendering, and cannot make progress then.
    device.lost = false;
    // The device is valid when the frame starts and lost from Update on, so the only recovery
    // attempt in this frame is the one made before rendering.
    m_Behaviour->onUpdate = [] { static_cast<RecordingNullDevice&>(GetGfxDevice()).lost = true; };
    LogCapture log;
    const std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(Count(frame, "renderCameras"), 0);
    EXPECT_EQ(Count(frame, "PhysicsCloth"), 0);
    EXPECT_EQ(Count(frame, "gfx.HandleInvalidState"), 1);
    EXPECT_EQ(log.Messages(LogType_Log),
              std::vector<std::string>{"Skipped rendering frame because GfxDevice is in invalid state (device lost)"});
    // A device that recovers after two attempts renders again.
    m_Behaviour->onUpdate = nullptr;
    device.recoveries = 2;
    // The device is still lost from the frame before. The attempt at the start takes recoveries
    // from 2 to 1 and lets the frame go on; the attempt before rendering takes it to 0, the device
    // becomes valid and the cameras render.
    EXPECT_EQ(Count(Frame(0.001), "renderCameras"), 1);
}

TEST_F(PlayerLoopTest, VRSlotsAndTheUncalledSlotsAreCalledOnlyAsPlaced)
{
    InstallDevice();
    const std::vector<std::string> frame = Frame(0.0);
    EXPECT_EQ(Count(frame, "LegacyAnimationUncalled"), 0);
    EXPECT_EQ(Count(frame, "Unused"), 0);
    // Once in the single fixed step of a first frame and once after Update. CanvasFit likewise has
    // two places, near the start and after LateUpdate.
    EXPECT_EQ(Count(frame, "LegacyAnimationUpdate"), 2);
    EXPECT_EQ(Count(frame, "CanvasFit"), 2);
    // The VR layer clears its device's slots when the device goes: then they
    // are skipped.
    for (PlayerLoopSlot slot : {PlayerLoopSlot::VRBeginFrame, PlayerLoopSlot::VRUpdateTracking, PlayerLoopSlot::VREndFrame})
        PlayerLoopSlotCallback(slot) = nullptr;
    const std::vector<std::string> next = Frame(0.001);
    for (const char* slot : {"VRBeginFrame", "VRUpdateTracking", "VREndFrame"})
        EXPECT_EQ(Count(next, slot), 0) << slot;
    EXPECT_EQ(Count(next, "VRFrameStart"), 1);
}

TEST_F(PlayerLoopTest, TextFieldInputTurningOnClearsAxesAndKeysAtTheEnd)
{
    InstallDevice();
    Frame(0.0);
    m_Behaviour->onUpdate = [] { s_TextField = true; };
    std::vector<std::string> frame = Frame(0.001);
    // The field is off when the frame begins and on when it ends, and that change is what triggers
    // the clearing. It comes after every other step of the frame.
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
    // Each row sets the target rate, the vSync count and the largest interval the device supports.
    // With vSync 2 and a device limit of 1 the loop itself has to wait for 60 / 2 = 30 frames a
    // second; with vSync 1 and a limit of 4 the device does the waiting.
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
    // The capabilities are a global that the base TearDown does not put back, so the test saves
    // the value and restores it itself.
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
        // For a target of 30 a frame should last 0.033333 - 0.0001 = 0.033233 seconds, of which
        // the work takes 0.0002 and the sleep the rest. Where the device waits, only the work's
        // 0.0002 remains.
        const double expected = c.frameSeconds > 0.0 ? c.frameSeconds - kSlack : kWork;
        EXPECT_NEAR((s_Clock - start) / 3.0, expected, 1e-9);
        // One sleep per paced frame: the wait is asked for in one piece, not in several short
        // ones.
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
    // Joining first guarantees that all three tasks are queued before the frame begins, so the
    // count does not depend on thread timing.
    worker.join();
    const std::vector<std::string> frame = Frame(0.001);
    EXPECT_EQ(Count(frame, "task"), 3);
    // Between the start-of-frame delayed calls and the director's time advance.
    const auto task = std::find(frame.begin(), frame.end(), "task");
    EXPECT_EQ(*(task - 1), "delayed4");
    // The three tasks run back to back, so the entry three places after the first one is the step
    // that follows them.
    EXPECT_EQ(*(task + 3), "DirectorUpdateTime");
    // A task runs once and is not kept for later frames.
    EXPECT_EQ(Count(Frame(0.001), "task"), 0);
}

#if VELKA_ASSERTS
TEST_F(PlayerLoopTest, TheLoopChecksItIsOnTheMainThread)
{
    // A default thread id does not match the running thread, so the check in the loop fires.
    Thread::mainThreadId = Thread::ThreadID();
    LogCapture log;
    PlayerLoop(true, true, nullptr);
    // Put back before the expectation, so that what follows, TearDown included, runs on the main
    // thread again.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    EXPECT_EQ(log.Messages(LogType_Assert), std::vector<std::string>{"PlayerLoop belongs to the main thread"});
}
#endif
