#pragma once
// The engine steps the player shell calls through named hooks, so that tests
// can stand in for them. Each default is the step itself (one line each
// below); the shell calls these steps only through this record.
//
// Threading: main thread only; set before PlayerWinMain runs.
// Errors: a step answers false (and may add start-up error lines); the
// shell turns that into its fatal path.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

struct PlayerEngineHooks
{
    // Scripting runtime: assembly folders, configuration folder, library and
    // the process arguments; failures are reported line by line to the
    // start-up error list. Default: LoadMonoRuntime.
    bool (*loadMonoRuntime)(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder, const VelkaStr& libraryPath,
                            int argc, const char* const* argv) = nullptr;
    // Default: cleans the runtime up and releases its library, if loaded.
    void (*unloadMonoRuntime)() = nullptr;

    // The engine's data side without graphics. Default:
    // InitializeEngineNoGraphics with the tree's classes, field-less
    // stand-ins for the manager slots of subsystems outside the player
    // (input, audio, physics, ...), and the headless screen manager and
    // displays.
    bool (*initializeEngineNoGraphics)() = nullptr;
    // Default: InitializeEngineGraphics (the build settings' graphics APIs
    // pick the device: the null device for batch runs).
    bool (*initializeEngineGraphics)() = nullptr;
    // Default: DestroyGfxDevice.
    void (*destroyGfxDevice)() = nullptr;

    // Alt+Enter. Default: the screen manager toggles full screen.
    void (*toggleFullscreen)() = nullptr;
    // Default: the single-instance check of "-single-instance".
    bool (*isAnotherInstanceRunning)() = nullptr;
    // The crash reporter for a log file path. Default: the player's crash
    // handler, whose folder gets a copy of that log.
    void (*setupCrashReporter)(const VelkaStr& logFilePath) = nullptr;
    // Default: removes the player's crash handler.
    void (*removeCrashReporter)() = nullptr;

    // One frame. Default: PlayerLoop.
    void (*playerLoop)(bool batchMode, bool render) = nullptr;
    // The quit request (force: no cancelling). Default: RequestQuit (the
    // quit broadcast, then the shutdown chain).
    bool (*requestQuit)(bool force) = nullptr;
};

// The window title: the player settings' product name, "Velka Player"
// before they load or when it is empty.
VelkaStr PlayerProductName();
