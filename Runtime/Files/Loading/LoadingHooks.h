#pragma once
// What background loading asks of the libraries above it and of subsystems
// that are not part of the player: the scripting runtime's thread
// attachment, procedural materials, input, renderers, bundle downloads, the
// scene replacement of single loads and the collection of unused assets.
// The web streams that bundles from memory decode through are the legacy
// web stream's (its own list of rows fills them; tests install doubles).
// The manager table, the delayed calls, the quality apply and the bundles'
// preload dependencies default to the scene and loading libraries' own
// (tests record them). A null entry does nothing (or, for the scene
// replacement, integrates the scene as an additive load would, so its
// objects still wake).
// Threading: set on the main thread while no load runs; each entry is
// called on the thread its comment names.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

class AwakeFromLoadQueue;
class CachedBundleDownload;
class LoadSceneOperation;
class WebStream;
struct WebStreamCreateInfo;
struct Hash128;
struct VelkaScene;

// Runs one pass of the delayed-call manager, if there is one.
void RunDelayedCallPass(int passMask);
// Appends the objects of the named loaded bundles to a preload list.
void CollectBundlePreloadDependencies(const std::vector<VelkaStr>& bundleNames, ObjectArray<int>& preloadList);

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
    void (*collectPreloadDataDependencies)(const std::vector<VelkaStr>& bundleNames,
                                           ObjectArray<int>& preloadList) = &CollectBundlePreloadDependencies;

    // Scene integration (main thread).
    void (*integrateSingleScene)(LoadSceneOperation& operation, AwakeFromLoadQueue& queue, VelkaScene& scene) = nullptr;
    void (*resetInput)() = nullptr;
    void (*destroyLevelGameManagers)() = &DestroyLevelGameManagers;
    void (*updateManagerContextFromLoadedObjects)(AwakeFromLoadQueue& queue) = &UpdateManagerContextFromLoadedObjects;
    void (*runDelayedCalls)(int passMask) = &RunDelayedCallPass;
    void (*applyQualitySettingsForFirstScene)() = &ApplyQualitySettingsAfterLoad;
    // After a scene loads, and once a frame in the player loop.
    void (*updateAllRenderers)() = nullptr;

    // Unloading of unused assets (main thread).
    void (*collectUnusedAssets)(bool flag) = nullptr;

    // A download of a bundle for the cache (main thread); the network
    // library's rows fill it. Null: WWW loads through the cache only find
    // what is already cached.
    CachedBundleDownload* (*cachedBundleDownload)(const char* url, bool caching, const Hash128& versionHash, uint32_t crc) = nullptr;

    // The web stream of bundles (main thread). Empty: no header parses and
    // no stream is made, so bundles from memory are refused.
    struct WebStreamEntries
    {
        // The header of stream bytes in memory: a WebStream::ParseResult.
        int (*parseHeader)(const void* bytes, size_t length) = nullptr;
        WebStream* (*create)(const WebStreamCreateInfo& info) = nullptr;
    } webStreams;
};

inline constexpr HookEntry kLoadingHookEntries[] = {
    VELKA_HOOK(LoadingHooks, currentScriptingDomain),
    VELKA_HOOK(LoadingHooks, attachThreadToDomain),
    VELKA_HOOK(LoadingHooks, detachThreadFromDomain),
    VELKA_HOOK(LoadingHooks, proceduralIncrementLoadCounter),
    VELKA_HOOK(LoadingHooks, proceduralHasPendingWork),
    VELKA_HOOK(LoadingHooks, proceduralMainThreadUpdate),
    VELKA_HOOK(LoadingHooks, collectPreloadDataDependencies),
    VELKA_HOOK(LoadingHooks, integrateSingleScene),
    VELKA_HOOK(LoadingHooks, resetInput),
    VELKA_HOOK(LoadingHooks, destroyLevelGameManagers),
    VELKA_HOOK(LoadingHooks, updateManagerContextFromLoadedObjects),
    VELKA_HOOK(LoadingHooks, runDelayedCalls),
    VELKA_HOOK(LoadingHooks, applyQualitySettingsForFirstScene),
    VELKA_HOOK(LoadingHooks, updateAllRenderers),
    VELKA_HOOK(LoadingHooks, collectUnusedAssets),
    VELKA_HOOK(LoadingHooks, cachedBundleDownload),
    VELKA_HOOK(LoadingHooks, webStreams.parseHeader),
    VELKA_HOOK(LoadingHooks, webStreams.create),
};
static_assert(HookEntriesCoverTable(kLoadingHookEntries, sizeof(LoadingHooks)));

void SetLoadingHooks(const LoadingHooks& hooks);
const LoadingHooks& GetLoadingHooks();
VELKA_HOOK_TABLE_ACCESS(LoadingHooks, GetLoadingHooks, SetLoadingHooks);
