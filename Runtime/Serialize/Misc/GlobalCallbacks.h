#pragma once
// The engine's global callback arrays: optional subsystems and modules
// register into them in their set-up and unregister in their clean-up; the
// owner of each event invokes its array at the point its comment names.
// Threading: registration and invocation on the main thread, except where a
// comment names another thread. Errors: as CallbackArray (Register answers
// false when an array is full).
#include <cstdint>

#include "Runtime/Serialize/Misc/CallbackArray.h"

class AwakeFromLoadQueue;
class BaseRenderer;
class Camera;
struct IndexList;
struct RendererCullData;
enum VelkaGfxDeviceEventType : int32_t;

// How a scene load joins the loaded scenes: single 0 (replaces them),
// additive 1, the first scene 2.
enum SceneLoadingMode : int
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

// One array per renderer type 0-10.
inline constexpr int kRendererCullCallbackTypeCount = 11;

struct GlobalCallbacks
{
    // End of integrating a loaded scene, after the message to all objects.
    CallbackArray afterSceneIntegration;
    // End of reloading the script assemblies (class tables rebuilt).
    CallbackArray didReloadScriptingDomain;
    // A scene is unloaded (with or without removing it), and all scenes are
    // unloaded without destroying their game objects; the scene handle.
    CallbackArray1<int> beforeUnloadScene;
    // After the assets nothing references were destroyed.
    CallbackArray afterUnloadUnusedAssets;
    // Preload thread: once per wake-up of its background loop.
    CallbackArray preloadStep;
    // Around the wake-up of a loaded scene's awake queue, with the scene's
    // handle, the queue and the loading mode.
    CallbackArray3<const int, AwakeFromLoadQueue&, SceneLoadingMode> beforeSceneAwake;
    CallbackArray3<const int, AwakeFromLoadQueue&, SceneLoadingMode> afterSceneAwake;
    // During scene integration, before render buffers are collected and
    // renderers updated.
    CallbackArray sceneIntegrationCleanup;
    // Engine start-up and shutdown: end of the start-up without graphics;
    // after the graphics device was created; end of graphics start-up; first
    // step of the clean-up, before objects are destroyed; quitting was
    // requested and not cancelled.
    CallbackArray initializedEngineNoGraphics;
    CallbackArray initializedGfxDevice;
    CallbackArray initializedEngineGraphics;
    CallbackArray beforeEngineCleanup;
    CallbackArray playerQuit;
    // Cameras: in Camera::Render once the camera is current, before its
    // pre-render message; in Camera::StandaloneRender.
    CallbackArray1<Camera*> beforeCameraRender;
    CallbackArray1<const Camera&> beforeStandaloneCameraRender;
    // After each camera's scene culling and after shadow-caster culling,
    // with the five visible lists and the five scene lists.
    CallbackArray2<const IndexList*, const RendererCullData*> cullingOutputReady;
    // After each camera's scene culling, with that type's visible renderers.
    CallbackArray3<BaseRenderer**, unsigned, const Camera*> rendererCullCallbacks[kRendererCullCallbackTypeCount];
    // The graphics device event as it is passed to native plug-ins.
    CallbackArray1<VelkaGfxDeviceEventType> gfxDeviceEvent;
    // A graphics device reset its dynamic resources (GfxDevice::ResetDynamicResources).
    CallbackArray didResetDynamicResources;

    // Global-manager loading: once the first global managers (player, input,
    // build, graphics and quality settings, the initialise-on-load manager)
    // are preloaded.
    CallbackArray afterPreloadGlobalManagers;
    // Renderer selection: run by InitializeGfxDevice before it picks a
    // renderer (the VR module sets itself up here).
    CallbackArray beforeInitializeGfxDevice;
    // Engine graphics start-up registers the clearing of the renderer
    // scene's one-frame renderers here; the player has no play mode to leave,
    // so nothing invokes it.
    CallbackArray exitPlayMode;
    // Scene replacement of a single load: after the old scenes' objects are
    // destroyed; after the new scene woke (the clean-up that follows); once
    // the level-loaded messages went out.
    CallbackArray didUnloadScene;
    CallbackArray postLoadScene;
    CallbackArray didLoadScene;

    static GlobalCallbacks& Get();
};
