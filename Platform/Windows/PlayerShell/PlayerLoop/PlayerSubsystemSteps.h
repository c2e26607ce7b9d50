#pragma once
// The calls the frame and the pause, focus and quit paths make into
// subsystems outside the player (audio, input, rendering, procedural
// materials, the scripting runtime's common classes, cluster rendering, VR,
// the application interface), and the engine's clean-up after an accepted
// quit. A null entry is skipped, so an absent subsystem costs one load and
// compare. Where the subsystem has a module
// accessor (GetIAudio, GetIVRDevice, GetIClusterRenderer, GetIApplication)
// the entry is also skipped while that accessor answers null.
//
// Threading: filled on the main thread before the first frame; called on
// the main thread only.
struct PlayerSubsystemSteps
{
    // Audio: the fixed-step pass, the frame update, movie textures, pause, quit.
    void (*audioFixedUpdate)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*audioMovieUpdate)() = nullptr;
    void (*audioSetPause)(bool paused) = nullptr;
    void (*audioOnApplicationQuit)() = nullptr;

    // Input: the frame's event processing and its end, the reset of pressed
    // state (input layer and input manager), the GUI text-field flag, and
    // the shutdown of the window-input layer.
    void (*inputProcess)() = nullptr;
    void (*inputEndFrame)() = nullptr;
    void (*inputResetPressedState)() = nullptr;
    bool (*inputTextFieldInput)() = nullptr;
    void (*inputClearAxesAndKeys)() = nullptr;
    void (*inputLayerShutdown)() = nullptr;
    // The window became full screen or windowed.
    void (*inputSetFullscreen)(bool fullscreen) = nullptr;

    // Rendering: visibility notifications, temporary render textures,
    // skinning, cameras, one-frame renderers, screenshots, queued material
    // updates and the software cursor (the renderers' update is
    // LoadingHooks::updateAllRenderers).
    void (*sendVisibilityNotifications)() = nullptr;
    void (*garbageCollectRenderBuffers)(int unusedFrames) = nullptr;
    void (*updateAllSkinnedMeshes)() = nullptr;
    // Shaders whose variants failed this frame get their fallbacks, once
    // per frame before the cameras draw.
    void (*processFailedShaders)() = nullptr;
    void (*renderCameras)() = nullptr;
    void (*clearOneFrameRenderersOfCameras)() = nullptr;
    void (*clearIntermediateRenderers)() = nullptr;
    void (*updateCaptureScreenshot)() = nullptr;
    void (*applyMaterialUpdates)() = nullptr;
    void (*drawSoftwareCursor)() = nullptr;
    // The splash's fading background over the game, after the GUI.
    void (*drawSplashOverlay)() = nullptr;
    // A screen switch: every render texture's surfaces go, and every camera
    // hears of the new window size.
    void (*releaseAllRenderTextures)() = nullptr;
    void (*camerasWindowSizeChanged)() = nullptr;

    // Files: the legacy web streams.
    void (*updateWebStreams)() = nullptr;
    // Procedural materials.
    void (*substanceUpdate)() = nullptr;
    // The scripting runtime's common classes: SendMouseEvents.DoSendMouseEvents
    // and the networking assembly's static update.
    void (*sendMouseEvents)(int mode) = nullptr;
    void (*networkStaticUpdate)() = nullptr;

    // Cluster rendering: may this node pace itself.
    bool (*clusterNodeMayPace)() = nullptr;
    // VR: the device paces frames itself; it is told about pauses.
    bool (*vrPacesFrames)() = nullptr;
    void (*vrSetPaused)(bool paused) = nullptr;
    // The application interface: audio must stay paused on resume.
    bool (*applicationKeepsAudioPaused)() = nullptr;
};

// The engine's clean-up after an accepted quit, in order; a null step is
// skipped. Defaults: the global exit callbacks run, the preload manager released, the engine cleaned up,
// the scripting runtime cleaned up and unloaded, the persistent manager
// destroyed.
struct QuitShutdownSteps
{
    void (*runExitCallbacks)() = nullptr;
    void (*releasePreloadManager)() = nullptr;
    void (*cleanupEngine)() = nullptr;
    void (*cleanupScriptingRuntime)() = nullptr;
    void (*shutdownInputLayer)() = nullptr;
    void (*destroyPersistentManager)() = nullptr;
    void (*releaseHardwareStatistics)() = nullptr;
};
