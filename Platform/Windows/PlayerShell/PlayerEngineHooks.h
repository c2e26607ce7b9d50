#pragma once
// The engine steps the player shell calls through named hooks: subsystems
// that are not part of the tree yet fill them in when they arrive. Each
// default does what the tree can do today (one line each below); the shell
// calls these steps only through this table.
//
// Threading: main thread only; set the hooks before PlayerWinMain runs.
// Errors: a step answers false (and may add start-up error lines); the
// shell turns that into its fatal path.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

struct PlayerEngineHooks
{
    // Scripting runtime: assembly folders, configuration folder, library and
    // the process arguments; failures are reported line by line to the
    // start-up error list. Default: LoadMonoRuntime.
    bool (*loadMonoRuntime)(const std::vector<VelkaStr>& assemblyFolders, const VelkaStr& configFolder,
                            const VelkaStr& libraryPath, int argc, const char* const* argv);
    // Default: cleans the runtime up and releases its library, if loaded.
    void (*unloadMonoRuntime)();

    // The engine's data side without graphics. Default: InitializeEngineNoGraphics
    // with the tree's classes and field-less stand-ins for the manager slots
    // whose subsystems are not built yet (input, audio, physics, ...) and the
    // headless screen manager and displays. It keeps the loading-thread
    // hooks the scripting runtime set when its root domain started.
    bool (*initializeEngineNoGraphics)();
    // Default: InitializeEngineGraphics (the build settings' graphics APIs
    // pick the device: the null device for batch runs).
    bool (*initializeEngineGraphics)();
    // Default: DestroyGfxDevice.
    void (*destroyGfxDevice)();
    // Objects and services at the end of an accepted quit. Default: CleanupEngine.
    void (*cleanupEngine)();

    // The window title: the player settings' product name, "Velka Player"
    // before they load or when it is empty.
    VelkaStr (*productName)();
    // Alt+Enter. Default: nothing (no screen manager yet).
    void (*toggleFullscreen)();
    // Default: false (no single-instance support yet).
    bool (*isAnotherInstanceRunning)();
    // The crash reporter for a log file path. Default: the player's crash
    // handler, whose folder gets a copy of that log.
    void (*setupCrashReporter)(const VelkaStr& logFilePath);
    // Default: removes the player's crash handler.
    void (*removeCrashReporter)();

    // One frame. Default: PlayerLoop.
    void (*playerLoop)(bool batchMode, bool render);
    // The quit request (force: no cancelling). Default: RequestQuit (the
    // quit broadcast, then the shutdown chain).
    bool (*requestQuit)(bool force);
};

// The table, filled with the defaults.
PlayerEngineHooks& GetPlayerEngineHooks();
// A table of the defaults (tests restore from it).
PlayerEngineHooks DefaultPlayerEngineHooks();
