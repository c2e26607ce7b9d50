#pragma once
// The player shell's one hook table: the engine steps it calls (their
// defaults are the steps themselves, so tests can stand in for them), the
// calls of the frame and of pause, focus and quit into subsystems outside
// the player, and the shutdown chain of an accepted quit.
// Threading: main thread only; changed before PlayerWinMain runs or by tests.
#include "Platform/Windows/PlayerShell/PlayerEngineHooks.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerSubsystemSteps.h"
#include "Runtime/Core/Utilities/HookTable.h"

struct PlayerShellHooks
{
    PlayerEngineHooks engine;
    PlayerSubsystemSteps subsystems;
    QuitShutdownSteps quit;
};

inline constexpr HookEntry kPlayerShellHookEntries[] = {
    VELKA_HOOK(PlayerShellHooks, engine.loadMonoRuntime),
    VELKA_HOOK(PlayerShellHooks, engine.unloadMonoRuntime),
    VELKA_HOOK(PlayerShellHooks, engine.initializeEngineNoGraphics),
    VELKA_HOOK(PlayerShellHooks, engine.initializeEngineGraphics),
    VELKA_HOOK(PlayerShellHooks, engine.destroyGfxDevice),
    VELKA_HOOK(PlayerShellHooks, engine.toggleFullscreen),
    VELKA_HOOK(PlayerShellHooks, engine.isAnotherInstanceRunning),
    VELKA_HOOK(PlayerShellHooks, engine.setupCrashReporter),
    VELKA_HOOK(PlayerShellHooks, engine.removeCrashReporter),
    VELKA_HOOK(PlayerShellHooks, engine.playerLoop),
    VELKA_HOOK(PlayerShellHooks, engine.requestQuit),
    VELKA_HOOK(PlayerShellHooks, subsystems.audioFixedUpdate),
    VELKA_HOOK(PlayerShellHooks, subsystems.audioUpdate),
    VELKA_HOOK(PlayerShellHooks, subsystems.audioMovieUpdate),
    VELKA_HOOK(PlayerShellHooks, subsystems.audioSetPause),
    VELKA_HOOK(PlayerShellHooks, subsystems.audioOnApplicationQuit),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputProcess),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputEndFrame),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputResetPressedState),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputTextFieldInput),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputClearAxesAndKeys),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputLayerShutdown),
    VELKA_HOOK(PlayerShellHooks, subsystems.inputSetFullscreen),
    VELKA_HOOK(PlayerShellHooks, subsystems.sendVisibilityNotifications),
    VELKA_HOOK(PlayerShellHooks, subsystems.garbageCollectRenderBuffers),
    VELKA_HOOK(PlayerShellHooks, subsystems.updateAllSkinnedMeshes),
    VELKA_HOOK(PlayerShellHooks, subsystems.processFailedShaders),
    VELKA_HOOK(PlayerShellHooks, subsystems.renderCameras),
    VELKA_HOOK(PlayerShellHooks, subsystems.clearOneFrameRenderersOfCameras),
    VELKA_HOOK(PlayerShellHooks, subsystems.clearIntermediateRenderers),
    VELKA_HOOK(PlayerShellHooks, subsystems.updateCaptureScreenshot),
    VELKA_HOOK(PlayerShellHooks, subsystems.applyMaterialUpdates),
    VELKA_HOOK(PlayerShellHooks, subsystems.drawSoftwareCursor),
    VELKA_HOOK(PlayerShellHooks, subsystems.drawSplashOverlay),
    VELKA_HOOK(PlayerShellHooks, subsystems.releaseAllRenderTextures),
    VELKA_HOOK(PlayerShellHooks, subsystems.camerasWindowSizeChanged),
    VELKA_HOOK(PlayerShellHooks, subsystems.updateWebStreams),
    VELKA_HOOK(PlayerShellHooks, subsystems.substanceUpdate),
    VELKA_HOOK(PlayerShellHooks, subsystems.sendMouseEvents),
    VELKA_HOOK(PlayerShellHooks, subsystems.networkStaticUpdate),
    VELKA_RESERVED_HOOK(PlayerShellHooks, subsystems.clusterNodeMayPace, ClusterRendering),
    VELKA_HOOK(PlayerShellHooks, subsystems.vrPacesFrames),
    VELKA_HOOK(PlayerShellHooks, subsystems.vrSetPaused),
    VELKA_HOOK(PlayerShellHooks, subsystems.applicationKeepsAudioPaused),
    VELKA_HOOK(PlayerShellHooks, quit.runExitCallbacks),
    VELKA_HOOK(PlayerShellHooks, quit.releasePreloadManager),
    VELKA_HOOK(PlayerShellHooks, quit.cleanupEngine),
    VELKA_HOOK(PlayerShellHooks, quit.cleanupScriptingRuntime),
    VELKA_HOOK(PlayerShellHooks, quit.shutdownInputLayer),
    VELKA_HOOK(PlayerShellHooks, quit.destroyPersistentManager),
    VELKA_HOOK(PlayerShellHooks, quit.releaseHardwareStatistics),
};
static_assert(HookEntriesCoverTable(kPlayerShellHookEntries, sizeof(PlayerShellHooks)));

// The table holds DefaultPlayerShellHooks until it is set.
const PlayerShellHooks& GetPlayerShellHooks();
void SetPlayerShellHooks(const PlayerShellHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(PlayerShellHooks, GetPlayerShellHooks, SetPlayerShellHooks);
// Every engine step and shutdown step at its default; no subsystem step.
PlayerShellHooks DefaultPlayerShellHooks();
