// CollectUnusedAssets over 100,000 run-time assets held by 10,000 script
// components (ten each: one in a serialized field, eight in a private
// array, one through a static list), with the managed walk, against the
// same objects collected without it. Without the walk nothing would keep
// what the scripts hold, so there every asset carries the keep-loaded flag
// instead: both runs keep all 100,000 and delete nothing, and the
// difference is the managed walk (one full collection with its heap record,
// the walks and their marks) against the transfer walk of the behaviours.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLiveness.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kAssetCount = 100000;
constexpr int kHolderCount = 10000;
// The division must leave no remainder. Holder h takes assets h * 10 to h * 10 + 9, so the last
// holder ends at asset 99,999 and none is left without a holder.
constexpr int kHeldEach = kAssetCount / kHolderCount;
constexpr int kHideFlagKeepLoaded = 32;

struct Scene
{
    std::vector<Object*> assets;
    // The count of all loaded objects once the scene is complete, not just of the assets. Collect
    // compares against it to see that nothing was deleted.
    int loaded = 0;
};

// The initializer of the static runs on the first call only, so both benchmarks and all their
// repetitions share one runtime and one set of objects.
Scene& Built()
{
    static Scene s_Scene = [] {
        // Static, so that the folder outlives the initializer: the runtime started from it stays
        // in use afterwards.
        static TemporaryFolder folder("velka-unused-asset-bench");
        const std::string data = folder.PathOf("Game_Data");
        StartMonoBenchmarkRuntime(data, {"velka-unused-asset-benchmarks"});
        SetUpMonoBenchmarkObjectModel({.scene = true});
        MonoManager& manager = LoadMonoBenchmarkMainData(data);
        MonoClass* holderClass = manager.GetMonoClass("Holder", "Held");
        MonoClass* textClass = Scripting::ClassIDToScriptingClass(CLASS_ID(TextAsset));
        if (holderClass == nullptr || textClass == nullptr)
            FailMonoBenchmark("the test scripts are missing");
        CreateMonoScriptForClass(holderClass);
        // The 2 is the number of arguments and matches the two AddObject calls made for each
        // holder.
        const ScriptingMethodMono holdMany = FindScriptingMethod(holderClass, "HoldMany", 2, kScriptingStaticMethodsOnly);

        Scene scene;
        for (int i = 0; i < kAssetCount; ++i)
        {
            Object* asset = Object::Produce(CLASS_ID(TextAsset), 0, kMemBaseObject, kObjectCreationLocked);
            if (asset == nullptr)
                FailMonoBenchmark("no TextAsset");
            asset->Reset();
            asset->AwakeFromLoad(kDefaultAwakeFromLoad);
            scene.assets.push_back(asset);
        }
        for (int h = 0; h < kHolderCount; ++h)
        {
            Velka::GameObject* go = CreateGameObject("holder", "Transform", nullptr);
            VelkaStr failure;
            MonoBehaviour* holder = ToMonoBehaviour(AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), holderClass, &failure));
            if (holder == nullptr)
                FailMonoBenchmark(failure.c_str());
            std::vector<MonoObject*> wrappers;
            // Holder 3 gets the wrappers of assets 30 to 39.
            for (int i = 0; i < kHeldEach; ++i)
                wrappers.push_back(Scripting::ScriptingWrapperFor(scene.assets[size_t(h * kHeldEach + i)]));
            ScriptingInvocation invocation(holdMany);
            // HoldMany is looked up among static methods, so the holder's managed instance goes in
            // as the first argument.
            invocation.AddObject(holder->GetInstance());
            invocation.AddObject(
                reinterpret_cast<MonoObject*>(scripting_array_from_objects(wrappers.data(), int(wrappers.size()), textClass)));
            MonoObject* exception = nullptr;
            invocation.Invoke(&exception);
            if (exception != nullptr)
                FailMonoBenchmark("HoldMany threw");
        }
        // Taken last, after every asset and holder exists. Objects created later would make the
        // check in Collect fail.
        scene.loaded = Object::GetLoadedObjectCount();
        return scene;
    }();
    return s_Scene;
}

// Passes the whole value, 32 or 0, and does not merge it with flags an asset may already have.
void SetKeepLoaded(Scene& scene, bool keep)
{
    for (Object* asset : scene.assets)
        asset->SetHideFlags(keep ? kHideFlagKeepLoaded : 0);
}

void Collect(benchmark::State& state, bool walkManagedObjects)
{
    Scene& scene = Built();
    // Saved before any change, as the hooks are global and the other benchmark needs them as they
    // were.
    const SceneHooks saved = GetSceneHooks();
    if (!walkManagedObjects)
    {
        SceneHooks hooks = saved;
        // Only the hooks for unused assets are replaced by empty ones. The others stay as saved.
        hooks.unusedAssets = UnusedAssetScriptingHooks();
        SetSceneHooks(hooks);
    }
    // The flag is the opposite of the walk. With it set during the managed run, the assets would
    // stay loaded even if the walk missed them, and the final count would prove nothing.
    SetKeepLoaded(scene, !walkManagedObjects);
    for (auto _ : state)
        CollectUnusedAssets(walkManagedObjects);
    // Deletes may still be pending after the loop. They have to finish before the objects are
    // counted, and the wait is outside the timing.
    while (HasPendingBatchDeletes())
        ;
    SetKeepLoaded(scene, false);
    SetSceneHooks(saved);
    if (Object::GetLoadedObjectCount() != scene.loaded)
        state.SkipWithError("the collection deleted objects it should have kept");
    // Without a heap record the run did not do the work it is meant to time, so it is reported as
    // an error.
    if (walkManagedObjects && !LastLivenessCalculationHadRecord())
        state.SkipWithError("the managed walk had no record of the heap");
    // Iterations times loaded objects, divided by the elapsed time: 5 iterations over 130,000
    // objects in 2 seconds would give 325,000 per second.
    state.counters["objects_per_s"] = benchmark::Counter(double(state.iterations()) * scene.loaded, benchmark::Counter::kIsRate);
}

void BM_CollectUnusedAssets_ManagedWalk(benchmark::State& state) { Collect(state, true); }
void BM_CollectUnusedAssets_WithoutManagedWalk(benchmark::State& state) { Collect(state, false); }
}

// Wall-clock time also counts work done on other threads, which the main thread's CPU time would
// leave out. Only the aggregates of the five repetitions are printed.
BENCHMARK(BM_CollectUnusedAssets_ManagedWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CollectUnusedAssets_WithoutManagedWalk)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
