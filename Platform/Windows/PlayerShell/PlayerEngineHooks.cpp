#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"

#include "Platform/Windows/PlatformServices/CrashHandler/PlayerCrashReporter.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PauseFocusQuit.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/SingleInstance.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Files/Loading/WebStreams/LegacyWebStream.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Input/InputFrame.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Network/HardwareStatistics.h"
#include "Runtime/Network/Qorn/Module/QornModule.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Screenshot.h"

namespace
{
void DefaultUnloadMonoRuntime()
{
    if (!IsMonoRuntimeLoaded())
        return;
    CleanupMono();
    UnloadMonoRuntime();
}

void ReleasePreloadManagerIfAny()
{
    if (GetPreloadManagerPtr() != nullptr)
        ReleasePreloadManager();
}

void DefaultToggleFullscreen()
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetFullscreenImmediate(!screen->IsFullscreen());
}
void GarbageCollectRenderBuffers(int unusedFrames)
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->GarbageCollect(unusedFrames);
}
// A window-mode switch: the input layer's window and mouse trails.
void InputSetFullscreen(bool fullscreen)
{
    if (RawInput* input = GetRawInput())
        SetInputWindow(input->GetWindow(), fullscreen);
}
bool IsAnotherPlayerRunning() { return GetSingleInstance().IsAnotherInstanceRunning(); }
void SetupCrashReporter(const VelkaStr& logFilePath) { velka::SetupPlayerCrashReporter(logFilePath); }

PlayerShellHooks s_Hooks = DefaultPlayerShellHooks();
} // namespace

VelkaStr PlayerProductName()
{
    const VelkaStr product = GetPlayerSettingsPtr() != nullptr ? GetPlayerSettingsProductName() : VelkaStr();
    return product.empty() ? VelkaStr("Velka Player") : product;
}

PlayerShellHooks DefaultPlayerShellHooks()
{
    PlayerShellHooks hooks;
    PlayerEngineHooks& engine = hooks.engine;
    engine.loadMonoRuntime = &LoadMonoRuntime;
    engine.unloadMonoRuntime = &DefaultUnloadMonoRuntime;
    engine.initializeEngineNoGraphics = &InitializeEngineNoGraphics;
    engine.initializeEngineGraphics = &InitializeEngineGraphics;
    engine.destroyGfxDevice = &DestroyGfxDevice;
    engine.toggleFullscreen = &DefaultToggleFullscreen;
    engine.isAnotherInstanceRunning = &IsAnotherPlayerRunning;
    engine.setupCrashReporter = &SetupCrashReporter;
    engine.removeCrashReporter = &velka::RemovePlayerCrashReporter;
    engine.playerLoop = [](bool batchMode, bool render) { PlayerLoop(batchMode, render); };
    engine.requestQuit = &RequestQuit;
    // The legacy web streams hand their decoded data over once a frame.
    hooks.subsystems.updateWebStreams = &LegacyWebStream::UpdateAllStreams;
    hooks.subsystems.processFailedShaders = &Shader::ProcessFailedShaders;
    // The networking assembly's static update, when the game ships it.
    hooks.subsystems.networkStaticUpdate = &QornStaticUpdate;
    // Last frame's became-invisible notifications, before scripts run.
    hooks.subsystems.sendVisibilityNotifications = &SendRendererVisibilityNotifications;
    hooks.subsystems.garbageCollectRenderBuffers = &GarbageCollectRenderBuffers;
    hooks.subsystems.inputProcess = &InputManagerProcessFrame;
    hooks.subsystems.inputEndFrame = &InputManagerEndFrame;
    // Pause and focus loss: the layer's buffers, the manager and the event queue.
    hooks.subsystems.inputResetPressedState = &ResetInput;
    hooks.subsystems.inputTextFieldInput = &InputManagerTextFieldInput;
    hooks.subsystems.inputClearAxesAndKeys = &InputManagerResetState;
    hooks.subsystems.inputLayerShutdown = &ShutdownRawInput;
    hooks.subsystems.inputSetFullscreen = &InputSetFullscreen;
    // A screenshot asked for this frame, once the cameras have drawn.
    hooks.subsystems.updateCaptureScreenshot = &UpdateCaptureScreenshot;
    hooks.quit.runExitCallbacks = &RunExitCallbacks;
    hooks.quit.releasePreloadManager = &ReleasePreloadManagerIfAny;
    hooks.quit.cleanupEngine = &CleanupEngine;
    // The scripting runtime is cleaned up after the engine.
    hooks.quit.cleanupScriptingRuntime = &DefaultUnloadMonoRuntime;
    hooks.quit.shutdownInputLayer = &ShutdownRawInput;
    hooks.quit.destroyPersistentManager = &DestroyPersistentManager;
    // The statistics request, held since start-up, goes last.
    hooks.quit.releaseHardwareStatistics = &ReleaseHardwareStatistics;
    return hooks;
}

const PlayerShellHooks& GetPlayerShellHooks() { return s_Hooks; }
void SetPlayerShellHooks(const PlayerShellHooks& hooks) { s_Hooks = hooks; }
