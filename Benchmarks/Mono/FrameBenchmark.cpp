// A frame of a 100,000-object scene in which every 10th object (10,000 in
// all) has a C# Update that moves its transform (Transform.Translate), run
// through the behaviour managers as the player loop runs them; against it, a
// C# loop calling the same Update on the same 10,000 scripts inside the
// runtime. The ratio of the two is the cost of a managed Update call made by
// the engine over one made by managed code. Null device, no window: nothing
// but the behaviour path runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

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
        std::string error;
        const char* argv[] = {"velka-frame-benchmarks", "-batchmode"};
        const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
        if (!WriteMonoDataFolder(data, {}, &error) || !WriteManagedFolder(data, {}, &error))
            Fail(error.c_str());
        if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 2, argv))
            Fail("the scripting runtime did not start");
        InstallMonoNativeLibraryHooks(MonoFolder(data).c_str());
        Thread::mainThreadId = Thread::GetCurrentThreadID();

        Object::StaticInitializeRegistry();
        Object::RegisterClass();
        MonoManager::RegisterClass();
        MonoScript::RegisterClass();
        LevelGameManager::RegisterClass();
#define VELKA_CLASS(id, Name, baseID, flags) \
    RegisterInitializeClassCallback(id, &RegisterAbstractFixtureClassWithBasesThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
        RegisterClass_EditorExtension();
        Velka::RegisterClass_GameObject();
        Velka::RegisterClass_Component();
        RegisterClass_Transform();
        RegisterClass_Behaviour();
        RegisterClass_MonoBehaviour();
        RegisterClass_DelayedCallManager();
        Object::InitializeAllClasses();
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        Velka::GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CreateFileSystem();
        CreatePersistentManager(2);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager,
                               Object::Produce(CLASS_ID(DelayedCallManager), 0, kMemBaseObject, kObjectCreationLocked));

        SerializeByteArray mainData;
        WriteTestGameMainData(mainData, false, true);
        const std::string path = data + "/mainData";
        if (!WriteBytesToFile(path.c_str(), mainData))
            Fail("cannot write mainData");
        GetFileSystem()->SetCurrentDirectory(data.c_str());
        PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager);
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr || manager->GetEngineImage() == nullptr)
            Fail("the test game did not load");

        Scene scene;
        MonoClass* mover = manager->GetMonoClass("Mover", "Queries");
        scene.driver = manager->GetMonoClass("Driver", "Queries");
        if (mover == nullptr || scene.driver == nullptr)
            Fail("the test scripts are missing");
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
                Fail(failure.c_str());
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
    DelayedCallManager& delayed = *GetDelayedCallManagerPtr();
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
        Fail("Driver.CallUpdates is missing");
    for (auto _ : state)
    {
        void* arguments[1] = {scene.movers};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(monoapi::mono_runtime_invoke(loop.method, nullptr, arguments, &exception));
        if (exception != nullptr)
            Fail("Driver.CallUpdates threw");
    }
    state.SetItemsProcessed(state.iterations() * kScriptCount);
}
}

BENCHMARK(BM_Frame_100000Objects_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedLoop_10000MovingUpdates)->Unit(benchmark::kMicrosecond);
