// TextureIdMap against dense_hash_map over 10,000 live identifiers handed out
// as the device hands them out (counting up from 11), with churn: textures
// die and new ones take higher identifiers, as in a running game.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
constexpr int kLive = 10000;
constexpr int kLookups = 4096;

struct JenkinsHasher
{
    size_t operator()(TextureID id) const { return JenkinsHash32(id); }
};
using ReferenceMap = dense_hash_map<TextureID, intptr_t, JenkinsHasher>;

struct MapUnderTest
{
    TextureIdMap map;
    void Update(TextureID id, intptr_t v) { map.UpdateTexture(id, v); }
    void Remove(TextureID id) { map.Remove(id); }
    intptr_t Find(TextureID id) const { return map.QueryNativeTexture(id); }
};

struct Reference
{
    ReferenceMap map;
    Reference()
    {
        map.set_empty_key(TextureIdMap::kEmptyKey);
        map.set_deleted_key(TextureIdMap::kDeletedKey);
    }
    void Update(TextureID id, intptr_t v) { map[id] = v; }
    void Remove(TextureID id) { map.erase(id); }
    intptr_t Find(TextureID id) const
    {
        auto it = map.find(id);
        return it != map.end() ? it->second : 0;
    }
};

// The live identifiers after a warm-up of churn, and a random order of them.
template<class Map>
struct Workload
{
    Map map;
    std::deque<TextureID> live;
    TextureID next = 11;
    std::vector<uint32_t> picks;

    Workload()
    {
        for (int i = 0; i < kLive; ++i)
            Add();
        for (int i = 0; i < kLive; ++i)
            Churn();
        std::mt19937 random(7);
        picks.resize(kLookups);
        for (uint32_t& p : picks)
            p = random() % kLive;
    }
    void Add()
    {
        map.Update(next, intptr_t(next) * 16);
        live.push_back(next++);
    }
    // The oldest texture dies, a new one is made.
    void Churn()
    {
        map.Remove(live.front());
        live.pop_front();
        Add();
    }
};

template<class Map>
void BM_Find(benchmark::State& state)
{
    Workload<Map> w;
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(w.map.Find(w.live[w.picks[i]]));
        i = (i + 1) & (kLookups - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

// One update of a live identifier and one texture replaced, per iteration.
template<class Map>
void BM_UpdateWithChurn(benchmark::State& state)
{
    Workload<Map> w;
    size_t i = 0;
    for (auto _ : state)
    {
        w.map.Update(w.live[w.picks[i]], intptr_t(i));
        w.Churn();
        i = (i + 1) & (kLookups - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK_TEMPLATE(BM_Find, MapUnderTest)->Name("TextureIdMap/Find");
BENCHMARK_TEMPLATE(BM_Find, Reference)->Name("dense_hash_map/Find");
BENCHMARK_TEMPLATE(BM_UpdateWithChurn, MapUnderTest)->Name("TextureIdMap/UpdateWithChurn");
BENCHMARK_TEMPLATE(BM_UpdateWithChurn, Reference)->Name("dense_hash_map/UpdateWithChurn");
