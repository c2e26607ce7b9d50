/*
 * Runs one frame of the player: it paces and advances time, drives simulation and scripts, then
 * draws and presents. PlayerLoop is the spine; it calls module slots and subsystem steps in a
 * fixed order, skipping null ones, and leaves drawing to PlayerRender and showing to
 * PlayerPresentFrame. s_Loop links one frame to the next: where the device resets its statistics
 * at frame start, a drawn picture is usually shown by the following frame. The GUI, splash and
 * cursor must come after the cameras, since they lie over the scene.
 */
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"

#include "External/Win32/Window.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

// Starts zeroed, so a frame can run with no module installed.
PlayerLookCallbacks gPlayerLoopCallbacks = {};

namespace
{
// Outlives the frame: frameAwaitingPresent marks a drawn picture not yet shown, and
// presentAtEndOfFrame makes a frame show its own picture at its end.
PlayerLoopState s_Loop;
int s_TargetFrameRate = -1;
int s_VSyncFrameRate = 0;
// The setter swaps null for IsWorldPlaying, so PlayerLoop can call this without a test.
WorldPlayingFunction s_WorldPlaying = &IsWorldPlaying;

// The delayed-call passes of the frame.
enum DelayedPass : int
{
    kDelayedFixed = 1,
    kDelayedFrame = 2,
    kDelayedStartOfFrame = 4,
    kDelayedEndOfFrame = 32,
};

// The table is read at each call, so a slot written or cleared in mid-frame counts from its next
// use.
inline void Slot(PlayerLoopSlot slot)
{
    if (PlayerLoopCallback callback = PlayerLoopSlotCallback(slot))
        callback();
}

// Args is deduced from both the step and the arguments, so their types must agree exactly. Only
// steps returning void fit; those that answer a bool are tested by hand, because a null one needs
// a chosen answer.
template<class... Args>
inline void Step(void (*step)(Args...), Args... args)
{
    if (step != nullptr)
        step(args...);
}

inline void DelayedCalls(DelayedCallManager* delayed, int pass)
{
    if (delayed != nullptr)
        delayed->Update(pass);
}

inline GfxDevice* Device() { return IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr; }

// The device answers whether it is usable; a device that can be brought
// back counts as valid.
bool DeviceUsableAtFrameStart(GfxDevice* device) { return device == nullptr || device->IsValidState() || device->HandleInvalidState(); }

// The cast is unchecked: each of the two context slots must hold a GameManager or null.
void NetworkManagersUpdate()
{
    for (int slot : {int(ManagerContext::kNetworkManager), int(ManagerContext::kMasterServerInterface)})
        if (Object* manager = GetManagerPtrFromContext(slot))
            static_cast<GameManager*>(manager)->NetworkUpdate();
}

// Draws back to front: GUI, splash overlay, then the software cursor on top. sRGB writing is off
// for the pass and returns to its earlier state, so later drawing is unaffected.
void GuiRepaintPass(GfxDevice& device, const PlayerSubsystemSteps& steps)
{
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    Slot(PlayerLoopSlot::GUIRepaint);
    Step(steps.drawSplashOverlay);
    Step(steps.drawSoftwareCursor);
    device.SetSRGBWrite(sRGB);
}
} // namespace

PlayerLoopState& GetPlayerLoopState() { return s_Loop; }

int GetTargetFrameRate() { return s_TargetFrameRate; }

// Stored without a range check; LimitFrameRate turns zero, negative and too large values into
// 1000, and ignores the target while vSyncCount is above 0.
void SetTargetFrameRate(int rate) { s_TargetFrameRate = rate; }

int GetVSyncFrameRate() { return s_VSyncFrameRate; }

void SetWorldPlayingFunctionForTests(WorldPlayingFunction function) { s_WorldPlaying = function != nullptr ? function : &IsWorldPlaying; }

void LimitFrameRate()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int vSync = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    int limit = gGraphicsCaps.maxVSyncInterval;
    ScreenManager* screen = GetScreenManager();
    // Direct3D 9 in a window is held to an interval of 1, so a vSyncCount of 2 is then paced by
    // waiting below. A missing screen manager counts as windowed.
    if (GfxDevice* device = Device(); device != nullptr && device->GetRenderer() == GfxDeviceRenderer(kGfxRendererD3D9) &&
                                      (screen == nullptr || !screen->IsFullscreen()) && limit > 1)
        limit = 1;
    float rate = float(s_TargetFrameRate);
    // Vertical sync overrides the target rate: 60 Hz with a count of 2 gives 30. An unreported
    // refresh rate (0) is taken as 60.
    if (vSync > 0)
    {
        int refresh = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
        if (refresh <= 0)
            refresh = 60;
        rate = float(double(refresh) / double(vSync));
    }
    if (rate <= 0.0f || rate > 1000.0f)
        rate = 1000.0f;
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    const bool vrPaces = GetIVRDevice() != nullptr && steps.vrPacesFrames != nullptr && steps.vrPacesFrames();
    // Waits only where nothing else sets the pace. With a limit of 4, counts 1 to 4 are left to
    // the device, while 0 and 5 wait here.
    if (!vrPaces && (vSync == 0 || vSync > limit))
        time->SyncFrameRate(rate);
    // Cut to a whole number: 75 Hz with a count of 2 is 37.5 and is stored as 37.
    s_VSyncFrameRate = vSync > 0 ? int(rate) : 0;
    time->Update();
}

void UpdateCursorInsideView()
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    // Stays false without a window or a known cursor position, and is still passed on, so the
    // cursor's visibility is recomputed in those cases too.
    bool inside = false;
    int x = 0;
    int y = 0;
    if (screen->GetWindow() != nullptr && screen->GetCursorPosition(x, y))
    {
        if (screen->IsFullscreen())
        {
            // The viewport need not start at 0. Its right and bottom edges lie outside: with x 100
            // and width 800, 899 is inside and 900 is not.
            const RectT<int> view = screen->GetViewportRect();
            inside = x >= view.x && x < view.x + view.width && y >= view.y && y < view.y + view.height;
        }
        else
            inside = x >= 0 && x < screen->GetWidth() && y >= 0 && y < screen->GetHeight();
    }
    screen->SetCursorInsideView(inside);
}

// Unlike the check at frame start, this answers false without a device, since PlayerRender goes on
// to take it by reference.
bool EnsureDeviceValidForRendering()
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return false;
    if (device->IsValidState())
        return true;
    // Repeats as long as HandleInvalidState answers true but the device is not yet valid; the
    // first false gives up this frame's drawing.
    while (device->HandleInvalidState())
        if (device->IsValidState())
            return true;
    VELKA_LOG_RETURN("Skipped rendering frame because GfxDevice is in invalid state (device lost)", kLog, false);
}

void RenderStereoEyes()
{
    GfxDevice& device = GetGfxDevice();
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    // No target is set for the first pass: it draws to the current one, which the last line of
    // this function leaves at 0 for the next frame.
    GuiRepaintPass(device, steps);
    device.SetStereoTarget(StereoscopicEye(1));
    GuiRepaintPass(device, steps);
    device.SetStereoTarget(StereoscopicEye(0));
}

void PlayerRender()
{
    if (!EnsureDeviceValidForRendering())
        return;
    GfxDevice& device = GetGfxDevice();
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    Step(steps.processFailedShaders);
    Step(steps.renderCameras);
    // The camera step may already have opened the frame, which must not be begun twice.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    Slot(PlayerLoopSlot::CanvasOverlayRender);
    ScreenManager* screen = GetScreenManager();
    if (screen != nullptr && screen->IsStereoscopic())
        RenderStereoEyes();
    else
        GuiRepaintPass(device, steps);
    device.WaitOnGeometryJobs();
    s_Loop.frameAwaitingPresent = true;
}

void PlayerPresentFrame()
{
    ScreenManager* screen = GetScreenManager();
    GfxDevice* device = Device();
    // Leaves frameAwaitingPresent as it was, so a picture held back by a hidden window stays
    // marked as not shown.
    if (screen == nullptr || device == nullptr || !IsWindowVisible(screen->GetWindow()))
        return;
    // The GL off-screen framebuffer's blit comes with the GL back ends.
    device->SetInvertProjectionMatrix(false);
    device->BlitAndPresentFrame(nullptr);
    s_Loop.frameAwaitingPresent = false;
}

void PlayerLoop(bool batchMode, bool render) { PlayerLoop(batchMode, render, nullptr); }

void PlayerLoop(bool batchMode, bool render, PlayerLoopExtraHook* extraHook)
{
    AssertMsg(Thread::CurrentThreadIsMainThread(), "PlayerLoop belongs to the main thread");
    const PlayerSubsystemSteps& steps = GetPlayerShellHooks().subsystems;
    // A cluster node that may not pace itself skips the whole call, so neither the wait nor the
    // time advance happens here. A missing clusterNodeMayPace counts as no.
    if (GetIClusterRenderer() == nullptr || (steps.clusterNodeMayPace != nullptr && steps.clusterNodeMayPace()))
        LimitFrameRate();
    Slot(PlayerLoopSlot::FrameStartFirst);
    Slot(PlayerLoopSlot::FrameStartSecond);
    // The nested call leaves inFrame set, because the outer frame is still running and clears it
    // itself.
    if (s_Loop.inFrame)
    {
        VELKA_ERROR_RETURN_VOID("PlayerLoop called recursively!");
    }
    s_Loop.inFrame = true;
    Slot(PlayerLoopSlot::VRFrameStart);

    GfxDevice* device = Device();
    if (!DeviceUsableAtFrameStart(device))
    {
        DebugStringToFile("Skipped frame because GfxDevice is in invalid state (device lost)", 0, __FILE__, __LINE__, kLog);
        // Left set, this would make the next call look like a nested one.
        s_Loop.inFrame = false;
        return;
    }
    // Picks the schedule for the whole frame: present the last picture and reset the statistics
    // now, or present and reset at the end.
    const bool resetAtStart = device == nullptr || device->GetFrameStatsResetPoint() == kFrameStatsResetAtFrameStart;

    Slot(PlayerLoopSlot::CloudServicesUpdate);
    Slot(PlayerLoopSlot::NScreenUpdate);
    Slot(PlayerLoopSlot::WebRequestsUpdate);
    if (!batchMode)
        UpdateCursorInsideView();
    // Sampled once, so the whole frame runs as playing or not, even if a script changes that
    // midway.
    const bool playing = s_WorldPlaying();
    if (resetAtStart)
    {
        // A picture already presented at the end of its own frame has lowered the flag, so it is
        // not shown twice.
        if (!batchMode && s_Loop.frameAwaitingPresent)
            PlayerPresentFrame();
        if (device != nullptr)
            device->ResetFrameStats();
    }

    Step(steps.updateWebStreams);
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->UpdatePreloading();
    if (render)
        Step(steps.sendVisibilityNotifications);
    Step(steps.garbageCollectRenderBuffers, 15);
    Slot(PlayerLoopSlot::TextMeshCacheTrim);
    Slot(PlayerLoopSlot::CanvasFit);
    if (playing)
        Step(steps.inputProcess);

    DelayedCallManager* delayed = GetDelayedCallManager();
    TimeManager* time = GetTimeManagerPtr();
    DelayedCalls(delayed, kDelayedStartOfFrame);
    if (time != nullptr && time->GetTimeScale() >= -1e-6f && time->GetTimeScale() <= 1e-6f)
        Slot(PlayerLoopSlot::PhysicsTimeScaleZero);
    // Handed-over work runs before the fixed steps and Update, so its effects are in place for
    // both.
    RunMainThreadTasks();
    DispatchGlobalEventQueue();

    Slot(PlayerLoopSlot::DirectorUpdateTime);
    bool firstStep = true;
    // May run zero, one or several times a frame. While the world is not playing, the due steps
    // are still used up, but nothing is simulated.
    while (time != nullptr && time->StepFixedTime())
    {
        if (!playing)
            continue;
        Slot(PlayerLoopSlot::DirectorFixedTime);
        if (firstStep)
            Slot(PlayerLoopSlot::PhysicsResetInterpolatedPoses);
        firstStep = false;
        Step(steps.audioFixedUpdate);
        GetFixedBehaviourManager().Update();
        Slot(PlayerLoopSlot::DirectorPhase0);
        Slot(PlayerLoopSlot::LegacyAnimationUpdate);
        Slot(PlayerLoopSlot::PhysicsFixedUpdate);
        Slot(PlayerLoopSlot::Physics2DFixedUpdate);
        Slot(PlayerLoopSlot::DirectorPhase1);
        DelayedCalls(delayed, kDelayedFixed);
    }
    if (playing)
    {
        Slot(PlayerLoopSlot::PhysicsInterpolate);
        Slot(PlayerLoopSlot::Physics2DPostStep);
    }

    // Remembered before the GUI handles input, for the comparison near the end of the frame.
    const bool textFieldBefore = steps.inputTextFieldInput != nullptr && steps.inputTextFieldInput();
    Slot(PlayerLoopSlot::GUIInput);
    if (playing && steps.sendMouseEvents != nullptr)
        if (const BuildSettings* build = GetBuildSettingsPtr(); build != nullptr && build->GetFlag(BuildSettings::kUsesOnMouseEvents))
            steps.sendMouseEvents(1);
    Slot(PlayerLoopSlot::NavMeshUpdate);
    Slot(PlayerLoopSlot::WindZonesUpdate);

    GetBehaviourManager().Update();
    Slot(PlayerLoopSlot::DirectorPhase2);
    // The same pass runs again after the late behaviours, giving delayed calls a second chance
    // within the frame.
    DelayedCalls(delayed, kDelayedFrame);
    Slot(PlayerLoopSlot::NavMeshCarving);
    if (playing)
    {
        Slot(PlayerLoopSlot::DirectorPhase3);
        Slot(PlayerLoopSlot::LegacyAnimationUpdate);
        Slot(PlayerLoopSlot::DirectorPhase4);
        NetworkManagersUpdate();
        Step(steps.networkStaticUpdate);
    }

    // Asked again because the device may have been lost since the frame began. It guards cloth,
    // skinning and movie textures; PlayerRender makes its own check.
    const bool deviceValid = device != nullptr && device->IsValidState();
    Slot(PlayerLoopSlot::ParticleSystemBeginUpdate);
    GetLateBehaviourManager().Update();
    Slot(PlayerLoopSlot::CanvasFit);
    Slot(PlayerLoopSlot::CanvasPlace);
    Slot(PlayerLoopSlot::CanvasUpdate);
    Slot(PlayerLoopSlot::VRBeginFrame);
    Slot(PlayerLoopSlot::VRUpdateTracking);
    Slot(PlayerLoopSlot::DirectorPhase5);
    DelayedCalls(delayed, kDelayedFrame);
    Step(steps.audioUpdate);
    Slot(PlayerLoopSlot::LegacyParticlesUpdate);
    if (render && deviceValid)
        Slot(PlayerLoopSlot::PhysicsCloth);
    Slot(PlayerLoopSlot::ParticleSystemEndUpdate);
    Step(steps.substanceUpdate);
    Step(GetLoadingHooks().updateAllRenderers);
    Slot(PlayerLoopSlot::RealtimeGIUpdate);
    if (extraHook != nullptr)
        extraHook->Call();
    if (render && deviceValid)
        Step(steps.updateAllSkinnedMeshes);
    GetUpdateManager().Update();
    if (extraHook != nullptr)
        extraHook->Call();
    if (render && deviceValid)
    {
        Step(steps.audioMovieUpdate);
        Slot(PlayerLoopSlot::DirectorPhase6);
    }
    Slot(PlayerLoopSlot::CanvasWorldSpaceSubmit);
    if (JobQueue* jobs = GetJobQueue())
        jobs->ExecuteOneJobOnMainThread();
    Slot(PlayerLoopSlot::CanvasCameraSubmit);

    if (render)
    {
        // Batch mode has no screen, but a device that really draws (OpenGL
        // on an off-screen framebuffer) still renders every frame, so
        // screenshots show the game; the null device only clears.
        const bool offscreen = batchMode && device != nullptr && int(device->GetRenderer()) != int(kGfxRendererNull);
        if (batchMode && !offscreen)
            Step(steps.clearOneFrameRenderersOfCameras);
        else
            PlayerRender();
        // Comes after drawing but before EndFrame and the present, as does the screenshot step.
        // With render false this pass does not run at all.
        DelayedCalls(delayed, kDelayedEndOfFrame);
        Slot(PlayerLoopSlot::VREndFrame);
        Step(steps.updateCaptureScreenshot);
        // Nothing is presented off screen, so the flag PlayerRender raised is lowered here.
        if (offscreen)
        {
            device->EndFrame();
            s_Loop.frameAwaitingPresent = false;
        }
        if (!batchMode && device != nullptr)
        {
            device->EndFrame();
            // With the reset at frame start, a picture normally waits for the next frame. The
            // first frame and the one after a resolution change show theirs at once, as
            // presentAtEndOfFrame is true for them and cleared below.
            if (!resetAtStart || s_Loop.presentAtEndOfFrame)
                PlayerPresentFrame();
            s_Loop.presentAtEndOfFrame = false;
        }
    }
    Step(steps.clearIntermediateRenderers);

    // Applied only after the frame has ended. A picture still waiting was drawn before the switch,
    // so it is dropped, and the next frame presents at its own end.
    if (ScreenManager* screen = GetScreenManager(); screen != nullptr && screen->ApplyRequestedResolution())
    {
        s_Loop.frameAwaitingPresent = false;
        s_Loop.presentAtEndOfFrame = true;
    }

    Step(steps.inputEndFrame);
    Step(steps.applyMaterialUpdates);
    // Acts only when a text field began taking input during this frame, that is false before and
    // true now; a field that was already active causes no further clearing.
    if (!textFieldBefore && steps.inputTextFieldInput != nullptr && steps.inputTextFieldInput())
        Step(steps.inputClearAxesAndKeys);

    GetMemoryManager().FrameMaintenance(false);
    if (device != nullptr)
    {
        device->EndDynamicVBOFrame();
        // The counterpart of the early reset: either schedule clears the statistics once in a full
        // frame.
        if (!resetAtStart)
            device->ResetFrameStats();
    }
    s_Loop.inFrame = false;
}
