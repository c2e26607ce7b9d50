#pragma once
// The engine-wide callback arrays that subsystems register into and the
// player shell runs at fixed points of start-up. Each later subsystem adds
// its arrays here. Threading: main thread only (start-up and shutdown).
#include "Runtime/Serialize/Misc/CallbackArray.h"

struct GlobalCallbacks
{
    // Run once the first global managers (player, input, build, graphics and
    // quality settings, the initialise-on-load manager) are preloaded.
    CallbackArray afterPreloadGlobalManagers;
    // Run by InitializeGfxDevice before it picks a renderer (the VR module
    // sets itself up here).
    CallbackArray beforeInitializeGfxDevice;

    static GlobalCallbacks& Get();
};
