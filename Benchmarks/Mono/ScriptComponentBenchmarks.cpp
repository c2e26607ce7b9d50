// Managed calls of script components: ScriptingInvocation of a
// parameterless instance method against a bare mono_runtime_invoke of the
// same method, and one Update pass over 10,000 empty Updates against a C#
// loop calling as many methods and against a native loop calling each
// Update's thunk (the floor of a call made from native code), all in the
// same run. The test game is loaded
// once, as the player loads it, with the scene classes real.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThunks.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kBehaviourCount = 10000;

struct Game
{
    MonoClass* empty = nullptr;
    MonoClass* calls = nullptr;
    MonoObject* target = nullptr;
    ScriptingMethodMono nothing;
    MonoArray* targets = nullptr;
    std::vector<MonoObject*> instances;
};

const Game& Loaded()
{
    static Game s_Game = [] {
        static TemporaryFolder folder("velka-script-component-bench");
        const std::string data = folder.PathOf("Game_Data");
        StartMonoBenchmarkRuntime(data, {"velka-script-component-benchmarks"});
        SetUpMonoBenchmarkObjectModel({.scene = true});
        MonoManager* manager = &LoadMonoBenchmarkMainData(data);

        Game game;
        game.empty = manager->GetMonoClass("Empty", "Callbacks");
        game.calls = manager->GetMonoClass("Calls", "Callbacks");
        if (game.empty == nullptr || game.calls == nullptr)
            FailMonoBenchmark("the test scripts are missing");
        CreateMonoScriptForClass(game.empty);
        game.nothing = FindScriptingMethod(game.empty, "Nothing", 0, kScriptingInstanceMethodsOnly);
        std::vector<MonoObject*> instances;
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            Velka::GameObject* go = CreateGameObject("bench", "Transform", nullptr);
            VelkaStr failure;
            MonoBehaviour* behaviour = ToMonoBehaviour(AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), game.empty, &failure));
            if (behaviour == nullptr)
                FailMonoBenchmark(failure.c_str());
            instances.push_back(behaviour->GetInstance());
        }
        game.target = instances[0];
        game.instances = instances;
        game.targets = scripting_array_from_objects(instances.data(), int(instances.size()), game.empty);
        scripting_gchandle_new(reinterpret_cast<MonoObject*>(game.targets));
        // The first pass integrates the new behaviours and runs their Start.
        GetBehaviourManager().Update();
        return game;
    }();
    return s_Game;
}

void BM_ScriptingInvocation_Parameterless(benchmark::State& state)
{
    const Game& game = Loaded();
    for (auto _ : state)
    {
        ScriptingInvocation invocation(game.nothing);
        invocation.object = game.target;
        invocation.objectInstanceIDContextForException = 1;
        benchmark::DoNotOptimize(invocation.Invoke());
    }
}

// Reference: the runtime's own call of the same method.
void BM_RuntimeInvoke_Parameterless(benchmark::State& state)
{
    const Game& game = Loaded();
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(monoapi::mono_runtime_invoke(game.nothing.method, game.target, nullptr, &exception));
    }
}

void BM_UpdatePass_10000EmptyUpdates(benchmark::State& state)
{
    Loaded();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// Reference: a C# loop calling one empty method on each of the instances.
void BM_ManagedLoop_10000EmptyCalls(benchmark::State& state)
{
    const Game& game = Loaded();
    const ScriptingMethodMono loop = FindScriptingMethod(game.calls, "CallUpdates", 2, kScriptingStaticMethodsOnly);
    for (auto _ : state)
    {
        int passes = 1;
        void* arguments[2] = {game.targets, &passes};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(monoapi::mono_runtime_invoke(loop.method, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}

// Reference: each instance's Update through its thunk from a native loop,
// without the managers.
void BM_ThunkLoop_10000EmptyUpdates(benchmark::State& state)
{
    const Game& game = Loaded();
    const ScriptingVoidThunk thunk = GetScriptingVoidThunk(FindScriptingMethod(game.empty, "Update", 0, kScriptingInstanceMethodsOnly));
    if (thunk == nullptr)
        FailMonoBenchmark("Empty.Update has no thunk");
    for (auto _ : state)
        for (MonoObject* instance : game.instances)
        {
            MonoObject* exception = nullptr;
            thunk(instance, &exception);
            benchmark::DoNotOptimize(exception);
        }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
}

BENCHMARK(BM_ScriptingInvocation_Parameterless);
BENCHMARK(BM_RuntimeInvoke_Parameterless);
BENCHMARK(BM_UpdatePass_10000EmptyUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedLoop_10000EmptyCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThunkLoop_10000EmptyUpdates)->Unit(benchmark::kMicrosecond);
