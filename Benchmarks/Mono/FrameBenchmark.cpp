// Frames of scenes whose C# Updates move their transforms
// (Transform.Translate), run through the behaviour managers as the player
// loop runs them. Null device, no window: nothing but the behaviour path
// runs.
// - The flat frame: a 100,000-object scene in which every 10th object
//   (10,000 in all) has the Update; against it, a C# loop calling the same
//   Update on the same 10,000 scripts inside the runtime. The ratio of the
//   two is the cost of a managed Update call made by the engine over one
//   made by managed code.
// - The chain frame: the same counts, each moved object heading a chain of
//   10; the flat frame is its reference (the cost of moving a hierarchy).
// - Frames of 1,000, 10,000 and 100,000 objects that all have the Update:
//   the time per Update should not grow with the count.
// - Transform bindings: a C# loop, entered once, of 1,000,000
//   transform.position get+set pairs against the same count of
//   GetPosition/SetPosition made in C++ on the same Transform; and
//   1,000,000 GetComponent<Transform>() in C# against QueryComponent.
// - Random.value: 1,000,000 draws in a C# loop against the same draws from
//   the scripts' generator in C++.
// All scenes live in one world; the behaviours of the scenes not measured
// are disabled, so a frame calls only those of its own scene.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingThunks.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kObjectCount = 100000;
constexpr int kScriptEvery = 10;
constexpr int kScriptCount = kObjectCount / kScriptEvery;
constexpr int kChainLength = 10;

struct Game
{
    MonoClass* mover = nullptr;
    MonoClass* driver = nullptr;
};

struct Scene
{
    std::vector<MonoBehaviour*> behaviours;
    MonoArray* movers = nullptr;
    Transform* firstMoved = nullptr;
};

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

const Game& LoadedGame()
{
    static Game s_Game = [] {
        static TemporaryFolder folder("velka-frame-bench");
        const std::string data = folder.PathOf("Game_Data");
        StartMonoBenchmarkRuntime(data, {"velka-frame-benchmarks", "-batchmode"});
        SetUpMonoBenchmarkObjectModel({.scene = true, .delayedCallManager = true});
        MonoManager* manager = &LoadMonoBenchmarkMainData(data);
        Game game;
        game.mover = manager->GetMonoClass("Mover", "Queries");
        game.driver = manager->GetMonoClass("Driver", "Queries");
        if (game.mover == nullptr || game.driver == nullptr)
            FailMonoBenchmark("the test scripts are missing");
        CreateMonoScriptForClass(game.mover);
        return game;
    }();
    return s_Game;
}

// objects game objects as roots or, with chainLength > 1, as chains of that
// length; every scriptEvery-th root (each chain's head) gets a Mover.
Scene MakeScene(int objects, int scriptEvery, int chainLength)
{
    const Game& game = LoadedGame();
    Scene scene;
    std::vector<MonoObject*> instances;
    Transform* above = nullptr;
    for (int i = 0; i < objects; ++i)
    {
        Velka::GameObject* go = CreateGameObject("object", "Transform", nullptr);
        Transform* transform = go->QueryComponentTransform();
        const bool head = i % chainLength == 0;
        if (!head)
            transform->SetParent(above);
        above = transform;
        if (!head || (i / chainLength) % scriptEvery != 0)
            continue;
        VelkaStr failure;
        MonoBehaviour* behaviour = ToMonoBehaviour(AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), game.mover, &failure));
        if (behaviour == nullptr)
            FailMonoBenchmark(failure.c_str());
        scene.behaviours.push_back(behaviour);
        instances.push_back(behaviour->GetInstance());
        if (scene.firstMoved == nullptr)
            scene.firstMoved = transform;
    }
    scene.movers = scripting_array_from_objects(instances.data(), int(instances.size()), game.mover);
    scripting_gchandle_new(reinterpret_cast<MonoObject*>(scene.movers));
    return scene;
}

enum SceneKind
{
    kFlat,
    kChains,
    kAll1000,
    kAll10000,
    kAll100000,
    kSceneKinds
};

// The scene of that kind, made on first use, with only its behaviours
// enabled; the first frame after a switch integrates them (and runs Start).
const Scene& Current(SceneKind kind)
{
    static Scene* s_Scenes[kSceneKinds] = {};
    static int s_Current = -1;
    if (s_Current == kind)
        return *s_Scenes[kind];
    for (Scene* scene : s_Scenes)
        if (scene != nullptr)
            for (MonoBehaviour* behaviour : scene->behaviours)
                behaviour->SetEnabled(false);
    if (s_Scenes[kind] == nullptr)
    {
        switch (kind)
        {
        case kFlat: s_Scenes[kind] = new Scene(MakeScene(kObjectCount, kScriptEvery, 1)); break;
        case kChains: s_Scenes[kind] = new Scene(MakeScene(kObjectCount, 1, kChainLength)); break;
        case kAll1000: s_Scenes[kind] = new Scene(MakeScene(1000, 1, 1)); break;
        case kAll10000: s_Scenes[kind] = new Scene(MakeScene(10000, 1, 1)); break;
        default: s_Scenes[kind] = new Scene(MakeScene(100000, 1, 1)); break;
        }
    }
    for (MonoBehaviour* behaviour : s_Scenes[kind]->behaviours)
        behaviour->SetEnabled(true);
    s_Current = kind;
    BehaviourFrame();
    return *s_Scenes[kind];
}

void RunFrames(benchmark::State& state, SceneKind kind)
{
    const Scene& scene = Current(kind);
    const float before = scene.firstMoved->GetPosition().x;
    for (auto _ : state)
        BehaviourFrame();
    // Every frame moved every script's transform.
    const float moved = scene.firstMoved->GetPosition().x - before;
    state.counters["moved_per_frame"] = moved / float(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(scene.behaviours.size()));
}

void BM_Frame_100000Objects_10000MovingUpdates(benchmark::State& state) { RunFrames(state, kFlat); }

// Reference: the same Update on the same scripts, called by a C# loop.
void BM_ManagedLoop_10000MovingUpdates(benchmark::State& state)
{
    const Scene& scene = Current(kFlat);
    const ScriptingMethodMono loop = FindScriptingMethod(LoadedGame().driver, "CallUpdates", 1, kScriptingStaticMethodsOnly);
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

// Reference: the same Updates through their thunks from a native loop, the
// floor of a managed call made from native code.
void BM_ThunkLoop_10000MovingUpdates(benchmark::State& state)
{
    const Scene& scene = Current(kFlat);
    const ScriptingVoidThunk thunk =
        GetScriptingVoidThunk(FindScriptingMethod(LoadedGame().mover, "Update", 0, kScriptingInstanceMethodsOnly));
    if (thunk == nullptr)
        FailMonoBenchmark("Mover.Update has no thunk");
    std::vector<MonoObject*> instances;
    for (MonoBehaviour* behaviour : scene.behaviours)
        instances.push_back(behaviour->GetInstance());
    for (auto _ : state)
        for (MonoObject* instance : instances)
        {
            MonoObject* exception = nullptr;
            thunk(instance, &exception);
            benchmark::DoNotOptimize(exception);
        }
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}

// Each moved object heads a chain of 10; the flat frame is the reference.
void BM_Frame_100000Objects_10000MovingChainsOf10(benchmark::State& state) { RunFrames(state, kChains); }

void BM_Frame_AllMoving(benchmark::State& state)
{
    const int64_t count = state.range(0);
    RunFrames(state, count == 1000 ? kAll1000 : count == 10000 ? kAll10000 : kAll100000);
}

constexpr int kBindingLoopCount = 1000000;

Velka::GameObject& BindingTarget()
{
    LoadedGame();
    static Velka::GameObject* s_Target = CreateGameObject("binding target", "Transform", nullptr);
    return *s_Target;
}

void CallDriverLoop(const char* name, void* target)
{
    const ScriptingMethodMono loop = FindScriptingMethod(LoadedGame().driver, name, 2, kScriptingStaticMethodsOnly);
    if (loop.IsNull())
        FailMonoBenchmark("a Driver loop is missing");
    int count = kBindingLoopCount;
    void* arguments[2] = {target, &count};
    MonoObject* exception = nullptr;
    benchmark::DoNotOptimize(monoapi::mono_runtime_invoke(loop.method, nullptr, arguments, &exception));
    if (exception != nullptr)
        FailMonoBenchmark("a Driver loop threw");
}

void BM_ScriptLoop_1000000PositionGetSet(benchmark::State& state)
{
    Transform& transform = *BindingTarget().QueryComponentTransform();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&transform);
    for (auto _ : state)
        CallDriverLoop("PositionLoop", wrapper);
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

// Reference: the same pairs made directly in C++.
void BM_NativeLoop_1000000PositionGetSet(benchmark::State& state)
{
    Transform& transform = *BindingTarget().QueryComponentTransform();
    for (auto _ : state)
        for (int i = 0; i < kBindingLoopCount; ++i)
        {
            Vector3f place = transform.GetPosition();
            place.x += 1.0f;
            transform.SetPosition(place);
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

void BM_ScriptLoop_1000000GetComponentTransform(benchmark::State& state)
{
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&BindingTarget());
    for (auto _ : state)
        CallDriverLoop("GetTransformLoop", wrapper);
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

// Reference: the component query made directly in C++.
void BM_NativeLoop_1000000QueryComponentTransform(benchmark::State& state)
{
    Velka::GameObject& target = BindingTarget();
    for (auto _ : state)
        for (int i = 0; i < kBindingLoopCount; ++i)
            benchmark::DoNotOptimize(target.QueryComponentTransform());
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

constexpr int kSphereCount = 10000;

// A script's group of 10,000 spheres, every third marked visible.
CullingGroup& BenchmarkGroup(MonoObject** wrapper = nullptr)
{
    static MonoObject* s_Wrapper = nullptr;
    static CullingGroup* s_Group = [] {
        LoadedGame();
        CreateCullingGroupManager();
        const ScriptingMethodMono make = FindScriptingMethod(LoadedGame().driver, "MakeGroup", 1, kScriptingStaticMethodsOnly);
        int spheres = kSphereCount;
        void* arguments[] = {&spheres};
        MonoObject* exception = nullptr;
        s_Wrapper = make.IsNull() ? nullptr : monoapi::mono_runtime_invoke(make.method, nullptr, arguments, &exception);
        if (s_Wrapper == nullptr || exception != nullptr || GetCullingGroupManagerPtr()->GetGroupCount() != 1)
            FailMonoBenchmark("the script's culling group was not made");
        // Held for the process: the benchmark reads it until exit.
        scripting_gchandle_new(s_Wrapper);
        CullingGroup* group = GetCullingGroupManagerPtr()->GetGroup(0);
        group->PrepareSpheresForCulling();
        for (int i = 0; i < kSphereCount; i += 3)
            group->GetStates()[i] = kCullingGroupVisibleBit;
        return group;
    }();
    if (wrapper != nullptr)
        *wrapper = s_Wrapper;
    return *s_Group;
}

void BM_ScriptLoop_1000000CullingGroupIsVisible(benchmark::State& state)
{
    MonoObject* wrapper = nullptr;
    BenchmarkGroup(&wrapper);
    for (auto _ : state)
        CallDriverLoop("IsVisibleLoop", wrapper);
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

// Reference: the same bit reads on the group's state, in C++.
void BM_NativeLoop_1000000CullingGroupIsVisible(benchmark::State& state)
{
    CullingGroup& group = BenchmarkGroup();
    for (auto _ : state)
    {
        int visible = 0;
        for (int i = 0; i < kBindingLoopCount; ++i)
            visible += group.IsVisible(i % kSphereCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

void BM_ScriptLoop_1000000ProcessorCount(benchmark::State& state)
{
    LoadedGame();
    for (auto _ : state)
        CallDriverLoop("ProcessorCountLoop", nullptr);
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

void BM_NativeLoop_1000000ProcessorCount(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < kBindingLoopCount; ++i)
            benchmark::DoNotOptimize(systeminfo::GetProcessorCount());
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

constexpr int kLoadLoopCount = 100000;

// The binding target listed in a resource catalogue of its own.
void ListBindingTarget()
{
    static bool s_Listed = [] {
        Velka::GameObject& target = BindingTarget();
        auto* resources = static_cast<ResourceManager*>(
            Object::AllocateAndAssignInstanceID(ObjectProducer<ResourceManager>::Produce(kMemBaseObject, kObjectCreationLocked)));
        resources->AddResource("prefabs/target", target.GetInstanceID());
        SetManagerPtrInContext(ManagerContext::kResourceManager, resources);
        return true;
    }();
    benchmark::DoNotOptimize(s_Listed);
}

void BM_ScriptLoop_100000ResourcesLoad(benchmark::State& state)
{
    ListBindingTarget();
    const ScriptingMethodMono loop = FindScriptingMethod(LoadedGame().driver, "LoadLoop", 2, kScriptingStaticMethodsOnly);
    if (loop.IsNull())
        FailMonoBenchmark("the load loop is missing");
    int count = kLoadLoopCount;
    void* arguments[2] = {scripting_string_new("Prefabs/Target"), &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* found = monoapi::mono_runtime_invoke(loop.method, nullptr, arguments, &exception);
        if (exception != nullptr || found == nullptr || *static_cast<int*>(monoapi::mono_object_unbox(found)) != kLoadLoopCount)
            FailMonoBenchmark("the load loop did not find the target");
    }
    state.SetItemsProcessed(state.iterations() * kLoadLoopCount);
}

// Reference: the catalogue lookup and the object it names, in C++.
void BM_NativeLoop_100000ResourcesLookUp(benchmark::State& state)
{
    ListBindingTarget();
    const ResourceManager& resources = *GetResourceManagerPtr();
    for (auto _ : state)
        for (int i = 0; i < kLoadLoopCount; ++i)
        {
            const ResourceManager::range range = resources.GetPathRange("prefabs/target");
            benchmark::DoNotOptimize(range.first != range.second ? Object::IDToPointer(range.first->second.GetInstanceID()) : nullptr);
        }
    state.SetItemsProcessed(state.iterations() * kLoadLoopCount);
}
}

void BM_ScriptLoop_1000000RandomValue(benchmark::State& state)
{
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&BindingTarget());
    for (auto _ : state)
        CallDriverLoop("RandomValueLoop", wrapper);
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

// Reference: the same draws made directly in C++.
void BM_NativeLoop_1000000RandomValue(benchmark::State& state)
{
    Rand& rand = GetScriptingRand();
    for (auto _ : state)
        for (int i = 0; i < kBindingLoopCount; ++i)
            benchmark::DoNotOptimize(rand.GetFloat());
    state.SetItemsProcessed(state.iterations() * kBindingLoopCount);
}

BENCHMARK(BM_Frame_100000Objects_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedLoop_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThunkLoop_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_100000Objects_10000MovingChainsOf10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame_AllMoving)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptLoop_1000000PositionGetSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_1000000PositionGetSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop_1000000GetComponentTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_1000000QueryComponentTransform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop_1000000CullingGroupIsVisible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_1000000CullingGroupIsVisible)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop_1000000ProcessorCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_1000000ProcessorCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop_100000ResourcesLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_100000ResourcesLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoop_1000000RandomValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLoop_1000000RandomValue)->Unit(benchmark::kMillisecond);
