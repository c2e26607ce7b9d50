#pragma once
// What background loading asks of subsystems that are built later or
// elsewhere: the scripting runtime's thread attachment, procedural
// materials, asset bundles, input,
// renderers, the scene replacement of single loads and the collection of
// unused assets (the manager table, delayed calls and the quality apply
// default to the scene library's own). Each subsystem fills its entries at start-up; an entry left
// null does nothing (or, for the scene replacement, integrates the scene as
// an additive load would, so its objects still wake).
// Threading: set on the main thread while no load runs; each entry is
// called on the thread its comment names.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

class AwakeFromLoadQueue;
class LoadSceneOperation;
struct VelkaScene;

// Runs one pass of the delayed-call manager, if there is one.
void RunDelayedCallPass(int passMask);

struct LoadingHooks
{
    // Scripting runtime (main thread records the domain; the loading thread
    // attaches to it when it starts and detaches when it ends).
    void* (*currentScriptingDomain)() = nullptr;
    void (*attachThreadToDomain)(void* domain) = nullptr;
    void (*detachThreadFromDomain)() = nullptr;

    // Procedural materials: the load counter (loading thread), pending work
    // and its main-thread update (main thread).
    void (*proceduralIncrementLoadCounter)() = nullptr;
    bool (*proceduralHasPendingWork)() = nullptr;
    void (*proceduralMainThreadUpdate)(bool shuttingDown) = nullptr;

    // Asset bundles (loading thread): appends the objects of the named
    // bundles to a preload list.
    void (*collectPreloadDataDependencies)(const std::vector<VelkaStr>& bundleNames, ObjectArray<int>& preloadList) = nullptr;

    // Scene integration (main thread).
    void (*integrateSingleScene)(LoadSceneOperation& operation, AwakeFromLoadQueue& queue, VelkaScene& scene) = nullptr;
    void (*resetInput)() = nullptr;
    // The manager table and the delayed calls: the scene library's own by
    // default; tests record them.
    void (*destroyLevelGameManagers)() = &DestroyLevelGameManagers;
    void (*updateManagerContextFromLoadedObjects)(AwakeFromLoadQueue& queue) = &UpdateManagerContextFromLoadedObjects;
    void (*runDelayedCalls)(int passMask) = &RunDelayedCallPass;
    void (*applyQualitySettingsForFirstScene)() = &ApplyQualitySettingsAfterLoad;
    void (*updateAllRenderers)() = nullptr;

    // Unloading of unused assets (main thread).
    void (*collectUnusedAssets)(bool flag) = nullptr;
};

void SetLoadingHooks(const LoadingHooks& hooks);
const LoadingHooks& GetLoadingHooks();
