// Scene loads: files of 10,000 and 100,000 game objects, each with a
// transform, flat (all roots) or deep (chains of 100), loaded in single mode
// through SceneManager::LoadScene until every object is awake (the
// replacement of the previous scene and the unused-asset collection queued
// behind a single load included). The reference in the same run: the
// persistent manager's bulk load of the same file on the calling thread
// plus the wake-up of its awake queue, without the scene machinery. And one
// CollectUnusedAssets over 100,000 run-time assets, half of them reachable
// through a chain of references from one kept object, half unreferenced.
// Files are written once and read from the page cache.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/PreloadManager.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Scene/UnusedAssetCollection.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kChainDepth = 100;
constexpr int kCollectedAssets = 100000;
// The awake queue's bucket of root transforms.
constexpr int kRootTransformQueue = 7;
// A class ID of its own below NamedObject: the engine registers its real
// classes (TextAsset among them) first, and a second registration under
// one of their IDs is ignored.
constexpr int kBenchAssetClassID = 1049;

// A run-time asset with one reference, walked by the generic marking path.
class BenchAsset : public FixtureClass<BenchAsset>
{
public:
    BenchAsset(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kBenchAssetClassID); }
    static const char* GetTypeString() { return "SceneLoadBenchAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Reference);
    }
    PPtr<Object> m_Reference;
};

void RegisterBenchClasses()
{
    RegisterCoreEngineClasses();
    RegisterInitializeClassCallback(
        kBenchAssetClassID,
        [] {
            Object::RegisterClass(ClassIDType(kBenchAssetClassID), ClassIDType(130), "SceneLoadBenchAsset", int(sizeof(BenchAsset)),
                                  &BenchAsset::Produce, false, false);
        },
        nullptr, nullptr, nullptr);
}

std::string SceneName(int count, bool deep) { return std::to_string(count) + (deep ? "-deep" : "-flat"); }

struct Environment
{
    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        GetMemoryManager().ThreadInitialize(0);
        RunInitCallbacks();
        CreateFileSystem();
        EngineDataHooks hooks;
        hooks.registerAllClasses = &RegisterBenchClasses;
        SetEngineDataHooks(hooks);
        // The scene's answers to the loader (which transforms are roots, the
        // load-time repair), as the player wires them.
        InstallHookRows(SceneHookRows());
        InitializeEngineNoGraphics();
        CreatePersistentManager();
        for (int count : {10000, 100000})
            for (bool deep : {false, true})
            {
                SceneFileFixture fixture(false, false);
                if (deep)
                    for (int chain = 0; chain < count / kChainDepth; ++chain)
                        AddTransformChain(fixture, 1 + SInt64(chain) * 2 * kChainDepth, kChainDepth, true);
                else
                    AddTransformChain(fixture, 1, count, false);
                SerializeByteArray bytes;
                fixture.Write(bytes);
                WriteBytesToFile(Path(count, deep).c_str(), bytes);
            }
    }
    ~Environment()
    {
        ReleasePreloadManager();
        CleanupEngine();
        DestroyPersistentManager();
        DestroyFileSystem();
        RunCleanupCallbacks();
        UninstallHookRows(SceneHookRows());
    }

    std::string Path(int count, bool deep) const { return scratch.PathOf(SceneName(count, deep)); }

    // Destroys what a load left, outside the timing, and waits for the
    // deletion thread.
    static void DestroyAll(const ObjectArray<int>& roots)
    {
        for (int root : roots)
            if (Object* transform = Object::IDToPointer(root))
                DestroyObjectHighLevel(static_cast<Velka::Component*>(transform)->GetGameObjectPtr());
        while (HasPendingBatchDeletes())
            Thread::Sleep(0.0005);
    }

    TemporaryFolder scratch{"velka-scene-load-bench"};
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

void BM_SceneManagerLoadScene(benchmark::State& state)
{
    Environment& env = Env();
    const int count = int(state.range(0));
    const bool deep = state.range(1) != 0;
    const VelkaStr path = env.Path(count, deep).c_str();
    RuntimeSceneManager& scenes = GetSceneManager();
    const size_t roots = size_t(deep ? count / kChainDepth : count);
    for (auto _ : state)
    {
        const int before = Object::GetLoadedObjectCount();
        VelkaScene* scene = scenes.LoadScene(path, "", 1, kSceneLoadSingle);
        state.PauseTiming();
        if (scene == nullptr || scene->roots.size() != roots || Object::GetLoadedObjectCount() - before < 2 * count)
        {
            state.SkipWithError("the scene did not load completely");
            break;
        }
        scenes.UnloadSceneWithoutRemove(*scene, true);
        while (HasPendingBatchDeletes())
            Thread::Sleep(0.0005);
        state.ResumeTiming();
    }
    state.SetLabel(SceneName(count, deep));
    state.counters["game_objects_per_s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
}

// The same file through the persistent manager alone.
void BM_PersistentManagerBulkLoad(benchmark::State& state)
{
    Environment& env = Env();
    const int count = int(state.range(0));
    const bool deep = state.range(1) != 0;
    const std::string path = env.Path(count, deep);
    PersistentManager& persistent = GetPersistentManager();
    for (auto _ : state)
    {
        persistent.Lock();
        SerializedFile::LocalIDArray fileIDs;
        std::vector<int> classIDs;
        persistent.GetAllFileIDsAndClassIDs(path.c_str(), fileIDs, classIDs);
        std::vector<SInt64> localIDs(fileIDs.begin(), fileIDs.end());
        std::vector<int> instanceIDs(localIDs.size(), 0);
        persistent.LoadFileCompletelyThreaded(path.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), true, nullptr);
        AwakeFromLoadQueue queue(kMemTempAlloc);
        persistent.ExtractAwakeQueue(instanceIDs.data(), int(instanceIDs.size()), queue);
        persistent.UnloadStream(path.c_str());
        persistent.Unlock();
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad();
        state.PauseTiming();
        ObjectArray<int> roots;
        for (const AwakeFromLoadQueue::Item& item : queue.GetItems(kRootTransformQueue))
            roots.push_back(item.instanceID);
        Environment::DestroyAll(roots);
        if (int(instanceIDs.size()) != 2 * count)
        {
            state.SkipWithError("the file did not load completely");
            break;
        }
        state.ResumeTiming();
    }
    state.SetLabel(SceneName(count, deep));
    state.counters["game_objects_per_s"] = benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate);
}

void SceneArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int count : {10000, 100000})
        for (int deep : {0, 1})
            benchmark->Args({count, deep});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_SceneManagerLoadScene)->Apply(SceneArguments);
BENCHMARK(BM_PersistentManagerBulkLoad)->Apply(SceneArguments);

// Half of the assets hang on a chain from one kept object; the other half
// is made again before each run and deleted by it.
void BM_CollectUnusedAssets(benchmark::State& state)
{
    Env();
    auto make = [](Object* reference) {
        BenchAsset* asset = static_cast<BenchAsset*>(Object::Produce(kBenchAssetClassID, 0, kMemBaseObject, kObjectCreationLocked));
        asset->m_Reference = reference;
        return asset;
    };
    Object* next = nullptr;
    for (int i = 0; i < kCollectedAssets / 2; ++i)
        next = make(next);
    next->SetHideFlags(32);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kCollectedAssets / 2; ++i)
            make(nullptr);
        state.ResumeTiming();
        CollectUnusedAssets(false);
        state.PauseTiming();
        while (HasPendingBatchDeletes())
            Thread::Sleep(0.0005);
        state.ResumeTiming();
    }
    // The kept chain goes too, so the next run (or benchmark) starts without it.
    while (next != nullptr)
    {
        Object* reference = static_cast<BenchAsset*>(next)->m_Reference;
        DestroySingleObject(next);
        next = reference;
    }
    state.counters["objects_per_s"] = benchmark::Counter(double(state.iterations()) * kCollectedAssets, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CollectUnusedAssets)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
}
