#pragma once
// The engine's global callback arrays: higher subsystems and modules
// register into them at start-up; the points named by each field call them.
// Each later subsystem adds its arrays here. Threading: registration on the
// main thread during start-up; each array is invoked on the thread its
// comment names. Errors: as CallbackArray.
#include "Runtime/Serialize/Misc/CallbackArray.h"

class AwakeFromLoadQueue;

// How a scene load joins the loaded scenes: single 0 (replaces them),
// additive 1, the first scene 2.
enum SceneLoadingMode : int
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

struct GlobalCallbacks
{
    // Main thread: once the first global managers (player, input, build,
    // graphics and quality settings, the initialise-on-load manager) are
    // preloaded.
    CallbackArray afterPreloadGlobalManagers;
    // Loading thread: once per wake-up of the preload thread.
    CallbackArray loadingThread;
    // Main thread: around the wake-up of a loaded scene's awake queue, with
    // the scene's handle, the queue and the loading mode.
    CallbackArray3<const int, AwakeFromLoadQueue&, SceneLoadingMode> beforeSceneAwake;
    CallbackArray3<const int, AwakeFromLoadQueue&, SceneLoadingMode> afterSceneAwake;
    // Main thread: run by InitializeGfxDevice before it picks a renderer (the VR module
    // sets itself up here).
    CallbackArray beforeInitializeGfxDevice;
    // Main thread: once the script assemblies are loaded and the class
    // tables rebuilt, in registration order.
    CallbackArray didReloadMonoDomain;

    // Main thread, engine start-up and shutdown: once graphics are
    // initialised; when play mode ends (the render loops clear their scene
    // renderers); first in the destruction of every object.
    CallbackArray initializedEngineGraphics;
    CallbackArray exitPlayMode;
    CallbackArray beforeCleanup;
    // Main thread, the replacement of the scenes on a single load: after the
    // old scenes' objects are destroyed; after the new scene woke (the
    // clean-up that follows); once the level-loaded messages went out.
    CallbackArray didUnloadScene;
    CallbackArray postLoadScene;
    CallbackArray didLoadScene;

    static GlobalCallbacks& Get();
};
