// The GI light diff of 1,000 lights of which one moved (its hash changed):
// the frame's set built record by record, sorted, hashed and walked against
// the set the runtime has (DiffLightSets), beside a plain loop doing the same
// work on std::vector: copy, sort, one SpookyHash of the keys, the content
// hash compare and the merge walk.
// Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GILights.h"

namespace
{
constexpr int kLights = 1000;

struct LightDiffWorld
{
    // In light-manager order: hashes in no particular order.
    std::vector<GILightRecord> previous;
    std::vector<GILightRecord> frame;

    LightDiffWorld()
    {
        std::mt19937_64 random(1234);
        for (int i = 0; i < kLights; ++i)
        {
            GILightRecord record;
            record.key.hashData.u64[0] = random();
            record.key.hashData.u64[1] = random();
            record.instanceID = 2 * i + 2;
            previous.push_back(record);
        }
        frame = previous;
        frame[kLights / 2].key.hashData.u64[0] ^= 0x5a5a5a5aull;
    }
};

const LightDiffWorld& LightDiffInputs()
{
    static const LightDiffWorld world;
    return world;
}

void BM_GILightDiff(benchmark::State& state)
{
    const LightDiffWorld& world = LightDiffInputs();
    GILightSet current(kMemDefault);
    for (const GILightRecord& record : world.previous)
        current.push_back(record);
    current.GetContentHash();
    for (auto _ : state)
    {
        GILightSet frame(kMemTempAlloc);
        for (const GILightRecord& record : world.frame)
            frame.push_back(record);
        GILightChanges changes;
        benchmark::DoNotOptimize(DiffLightSets(current, frame, changes));
    }
}
BENCHMARK(BM_GILightDiff);

bool KeyLess(const GILightRecord& a, const GILightRecord& b) { return a.key < b.key; }

void BM_GILightDiffPlainLoop(benchmark::State& state)
{
    const LightDiffWorld& world = LightDiffInputs();
    std::vector<GILightRecord> current = world.previous;
    std::sort(current.begin(), current.end(), KeyLess);
    std::vector<Hash128> keys(current.size());
    for (size_t i = 0; i < current.size(); ++i)
        keys[i] = current[i].key;
    uint64_t c1 = 0, c2 = 0;
    SpookyHash::Hash128(keys.data(), keys.size() * sizeof(Hash128), &c1, &c2);
    for (auto _ : state)
    {
        std::vector<GILightRecord> frame = world.frame;
        std::sort(frame.begin(), frame.end(), KeyLess);
        for (size_t i = 0; i < frame.size(); ++i)
            keys[i] = frame[i].key;
        uint64_t f1 = 0, f2 = 0;
        SpookyHash::Hash128(keys.data(), keys.size() * sizeof(Hash128), &f1, &f2);
        size_t changes = 0;
        if (f1 != c1 || f2 != c2)
        {
            size_t i = 0, j = 0;
            while (i < current.size() || j < frame.size())
            {
                if (j == frame.size() || (i < current.size() && current[i].key < frame[j].key))
                    ++i, ++changes;
                else if (i == current.size() || frame[j].key < current[i].key)
                    ++j, ++changes;
                else
                    ++i, ++j;
            }
        }
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_GILightDiffPlainLoop);
} // namespace
