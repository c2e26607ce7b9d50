// A frame of a 100,000-object scene in which every 10th object (10,000 in
// all) has a C# Update that moves its transform (Transform.Translate), run
// through the behaviour managers as the player loop runs them; against it, a
// C# loop calling the same Update on the same 10,000 scripts inside the
// runtime. The ratio of the two is the cost of a managed Update call made by
// the engine over one made by managed code. Null device, no window: nothing
// but the behaviour path runs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kObjectCount = 100000;
constexpr int kScriptEvery = 10;
constexpr int kScriptCount = kObjectCount / kScriptEvery;

struct Scene
{
    MonoClass* driver = nullptr;
    MonoArray* movers = nullptr;
    Transform* firstMoved = nullptr;
};

const Scene& Loaded()
{
    static Scene s_Scene = [] {
        static TemporaryFolder folder("velka-frame-bench");
        const std::string data = folder.PathOf("Game_Data");
        StartMonoBenchmarkRuntime(data, {"velka-frame-benchmarks", "-batchmode"});
        SetUpMonoBenchmarkObjectModel({.scene = true, .delayedCallManager = true});
        MonoManager* manager = &LoadMonoBenchmarkMainData(data);

        Scene scene;
        MonoClass* mover = manager->GetMonoClass("Mover", "Queries");
        scene.driver = manager->GetMonoClass("Driver", "Queries");
        if (mover == nullptr || scene.driver == nullptr)
            FailMonoBenchmark("the test scripts are missing");
        CreateMonoScriptForClass(mover);
        std::vector<MonoObject*> instances;
        instances.reserve(kScriptCount);
        for (int i = 0; i < kObjectCount; ++i)
        {
            Velka::GameObject* go = CreateGameObject("object", "Transform", nullptr);
            if (i % kScriptEvery != 0)
                continue;
            VelkaStr failure;
            MonoBehaviour* behaviour =
                ToMonoBehaviour(AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), mover, &failure));
            if (behaviour == nullptr)
                FailMonoBenchmark(failure.c_str());
            instances.push_back(behaviour->GetInstance());
            if (scene.firstMoved == nullptr)
                scene.firstMoved = go->QueryComponentTransform();
        }
        scene.movers = scripting_array_from_objects(instances.data(), int(instances.size()), mover);
        scripting_gchandle_new(reinterpret_cast<MonoObject*>(scene.movers));
        // The first pass integrates the new behaviours and runs their Start.
        GetBehaviourManager().Update();
        return scene;
    }();
    return s_Scene;
}

// The behaviour part of a player frame, in the player loop's order.
void BehaviourFrame()
{
    DelayedCallManager& delayed = *GetDelayedCallManager();
    delayed.Update(kDelayedCallFrameStart);
    GetFixedBehaviourManager().Update();
    delayed.Update(kDelayedCallFixedStep);
    GetBehaviourManager().Update();
    delayed.Update(kDelayedCallFrame);
    GetLateBehaviourManager().Update();
    delayed.Update(kDelayedCallFrame);
}

void BM_Frame_100000Objects_10000MovingUpdates(benchmark::State& state)
{
    const Scene& scene = Loaded();
    const float before = scene.firstMoved->GetPosition().x;
    for (auto _ : state)
        BehaviourFrame();
    // Every frame moved every script's transform.
    const float moved = scene.firstMoved->GetPosition().x - before;
    state.counters["moved_per_frame"] = moved / float(state.iterations());
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}

// Reference: the same Update on the same scripts, called by a C# loop.
void BM_ManagedLoop_10000MovingUpdates(benchmark::State& state)
{
    const Scene& scene = Loaded();
    const ScriptingMethodMono loop = FindScriptingMethod(scene.driver, "CallUpdates", 1, kScriptingStaticMethodsOnly);
    if (loop.IsNull())
        FailMonoBenchmark("Driver.CallUpdates is missing");
    for (auto _ : state)
    {
        void* arguments[1] = {scene.movers};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(monoapi::mono_runtime_invoke(loop.method, nullptr, arguments, &exception));
        if (exception != nullptr)
            FailMonoBenchmark("Driver.CallUpdates threw");
    }
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}
}

BENCHMARK(BM_Frame_100000Objects_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedLoop_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
