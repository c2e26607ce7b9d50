// Destroying a game-object tree with the batch-deletion thread running, as
// the player does: the main thread's share, and the time until the thread
// has freed everything, beside a loop deleting as many plain heap objects
// of similar sizes, measured in the same run.
#include <benchmark/benchmark.h>

#include "Benchmarks/SceneBenchmarkStartUp.h"

#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"

using Velka::GameObject;

namespace
{
// Game objects and transforms together.
constexpr int kTreeObjects = 10000;
constexpr int kTreeNodes = kTreeObjects / 2;
constexpr int kFanOut = 8;

using Clock = std::chrono::steady_clock;

// A tree of kTreeNodes game objects with a transform each, every node
// parented breadth first under the node kFanOut places before it.
GameObject* BuildTransformTree()
{
    std::vector<GameObject*> nodes;
    nodes.reserve(kTreeNodes);
    for (int i = 0; i < kTreeNodes; ++i)
    {
        GameObject* go = CreateGameObject("Node", "Transform", nullptr);
        if (i > 0)
            go->QueryComponentTransform()->SetParent(nodes[(i - 1) / kFanOut]->QueryComponentTransform());
        nodes.push_back(go);
    }
    return nodes.front();
}

void WaitForBatchDeletes()
{
    while (HasPendingBatchDeletes())
        std::this_thread::yield();
}

// Main-thread time of the destroy call only.
void BM_DestroyGameObjectTree(benchmark::State& state)
{
    StartSceneBenchmarks();
    for (auto _ : state)
    {
        GameObject* root = BuildTransformTree();
        const auto begin = Clock::now();
        DestroyObjectHighLevel(root);
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        WaitForBatchDeletes();
    }
    state.SetItemsProcessed(state.iterations() * kTreeObjects);
}
BENCHMARK(BM_DestroyGameObjectTree)->UseManualTime()->Unit(benchmark::kMicrosecond);

// From the destroy call until the thread has destroyed and freed the tree.
void BM_DestroyGameObjectTreeUntilFreed(benchmark::State& state)
{
    StartSceneBenchmarks();
    for (auto _ : state)
    {
        GameObject* root = BuildTransformTree();
        const auto begin = Clock::now();
        DestroyObjectHighLevel(root);
        WaitForBatchDeletes();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.SetItemsProcessed(state.iterations() * kTreeObjects);
}
BENCHMARK(BM_DestroyGameObjectTreeUntilFreed)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The plain program: objects with a vtable, sized like a game object and a
// transform, made with new and deleted in a loop.
struct PlainObject
{
    virtual ~PlainObject() = default;
};
template<size_t kSize>
struct PlainSized : PlainObject
{
    char payload[kSize - sizeof(PlainObject)] = {};
};
using PlainGameObject = PlainSized<sizeof(GameObject)>;
using PlainTransform = PlainSized<sizeof(Transform)>;

void BM_PlainDeleteObjects(benchmark::State& state)
{
    std::vector<PlainObject*> objects;
    objects.reserve(kTreeObjects);
    for (auto _ : state)
    {
        for (int i = 0; i < kTreeNodes; ++i)
        {
            objects.push_back(new PlainGameObject);
            objects.push_back(new PlainTransform);
        }
        benchmark::ClobberMemory();
        const auto begin = Clock::now();
        for (PlainObject* object : objects)
            delete object;
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        objects.clear();
    }
    state.SetItemsProcessed(state.iterations() * kTreeObjects);
}
BENCHMARK(BM_PlainDeleteObjects)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
