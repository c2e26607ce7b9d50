// Lookups on the script path: ResourceManager::GetPathRange against
// std::multimap::equal_range, and BuiltinResourceManager::GetResource /
// GetResourceInstanceID against std::lower_bound, each over the same data and
// the same queries in the same run. Each iteration is 1,000,000 lookups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
constexpr int kLookups = 1000000;
// Every fifth path holds two assets, so 4,000 paths give 4,800 entries in each container.
constexpr int kPaths = 4000;

struct PathData
{
    ResourceManager* manager = nullptr;
    std::multimap<std::string, int> reference;
    std::vector<std::string> queries; // lower case, as scripts mostly ask; one in eight absent
};

void StartResources()
{
    // The initialiser of a function-local static runs once, so Paths() and Builtins() can both
    // call this and whichever benchmark comes first does the setup.
    static const bool started = [] {
        StartObjectModel({&RegisterObjectClass, &ResourceManager::RegisterClass, &RegisterDummyAssetClasses});
        CreatePersistentManager(2);
        return true;
    }();
    (void)started;
}

PathData& Paths()
{
    // Built on the first call and shared by both path benchmarks. They call Paths() before their
    // timed loop, so the setup is never counted.
    static PathData data = [] {
        StartResources();
        PathData d;
        d.manager = static_cast<ResourceManager*>(Object::Produce(CLASS_ID(ResourceManager), 0, kMemBaseObject, kObjectCreationLocked));
        for (int i = 0; i < kPaths; ++i)
        {
            // Some paths hold two assets, as prefabs and their textures do.
            const std::string path = "assets/resources/folder" + std::to_string(i % 37) + "/script_" + std::to_string(i);
            // Multiplying by two leaves room for the second copy's ID: path 5 gets 1010 and 1011,
            // path 6 gets 1012. The manager and the multimap receive the same pairs in the same
            // order.
            for (int copy = 0; copy < (i % 5 == 0 ? 2 : 1); ++copy)
            {
                d.manager->AddResource(path.c_str(), 1000 + i * 2 + copy);
                d.reference.emplace(path, 1000 + i * 2 + copy);
            }
        }
        // A fixed seed makes the query order the same in every run.
        uint32_t state = 12345;
        for (int i = 0; i < 4096; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The shift drops the low bits, which repeat with short periods in a power-of-two
            // generator. It also leaves 24 bits, so the cast to int cannot go negative and pick
            // stays in 0..3999.
            const int pick = int(state >> 8) % kPaths;
            // Has to build the string exactly as the insertion loop does, or hits turn into
            // misses: pick 40 gives "assets/resources/folder3/script_40".
            std::string query = "assets/resources/folder" + std::to_string(pick % 37) + "/script_" + std::to_string(pick);
            // The suffix goes after a complete stored path, so a miss matches a real key over its
            // whole length before it differs.
            if (i % 8 == 7)
                query += "_missing";
            d.queries.push_back(query);
        }
        return d;
    }();
    return data;
}

void BM_ResourcePathRange(benchmark::State& state)
{
    PathData& d = Paths();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            // The mask stands for a modulo and works because there are exactly 4,096 queries, a
            // power of two.
            const std::string& query = d.queries[size_t(i) & 4095];
            const ResourceManager::range range = d.manager->GetPathRange(query);
            // An empty range has equal ends, so this adds one per path found, whether it holds one
            // asset or two.
            found += range.first != range.second;
        }
        // Using the count keeps the compiler from dropping the lookups as dead code.
        benchmark::DoNotOptimize(found);
    }
}

void BM_ReferenceMultimapEqualRange(benchmark::State& state)
{
    PathData& d = Paths();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            const std::string& query = d.queries[size_t(i) & 4095];
            const auto range = d.reference.equal_range(query);
            found += range.first != range.second;
        }
        benchmark::DoNotOptimize(found);
    }
}

struct BuiltinData
{
    // Holds pointers, not characters, so the names must outlive this table.
    std::vector<std::pair<const char*, int>> sorted; // the same keys, sorted the same way
    std::vector<std::pair<VelkaStr, int>> queries;
};

BuiltinData& Builtins()
{
    // The order matters: classes are registered first, then the builtin table is initialised, and
    // only then are its entries read and their objects produced.
    static BuiltinData data = [] {
        StartResources();
        InitializeBuiltinResources();
        BuiltinResourceManager& builtins = GetBuiltinResourceManager();
        // Every entry in memory, so each lookup hands out its object.
        for (const BuiltinResourceManager::Resource& resource : builtins.GetResources())
            Object::Produce(resource.classID, resource.instanceID, kMemBaseObject, kObjectCreationLocked);
        BuiltinData d;
        // Nothing is sorted here. The vector takes the order of GetResources(), and the binary
        // search in BM_ReferenceLowerBound depends on that order being by name and then by
        // classID.
        for (const BuiltinResourceManager::Resource& resource : builtins.GetResources())
            d.sorted.emplace_back(resource.name, resource.classID);
        uint32_t state = 777;
        for (int i = 0; i < 4096; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // The state is unsigned, so the index falls in 0..73 without a cast. Queries are drawn
            // from existing rows only, unlike the path queries with their misses.
            const BuiltinResourceRow& row = kBuiltinResourceRows[(state >> 8) % 74];
            d.queries.emplace_back(row.name, row.classID);
        }
        return d;
    }();
    return data;
}

void BM_BuiltinGetResource(benchmark::State& state)
{
    BuiltinData& d = Builtins();
    BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            const auto& query = d.queries[size_t(i) & 4095];
            // A lookup counts only when it hands out an object, which is why Builtins() produces
            // one for each entry beforehand.
            found += builtins.GetResource(query.second, query.first) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_BuiltinGetResourceInstanceID(benchmark::State& state)
{
    BuiltinData& d = Builtins();
    const BuiltinResourceManager& builtins = GetBuiltinResourceManager();
    for (auto _ : state)
    {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            const auto& query = d.queries[size_t(i) & 4095];
            found += builtins.GetResourceInstanceID(query.second, query.first) != 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BM_ReferenceLowerBound(benchmark::State& state)
{
    BuiltinData& d = Builtins();
    // Names decide first and classID breaks ties, so one name may appear under several classes and
    // still be found exactly.
    auto less = [](const std::pair<const char*, int>& entry, const std::pair<const char*, int>& key) {
        const int c = std::strcmp(entry.first, key.first);
        return c != 0 ? c < 0 : entry.second < key.second;
    };
    for (auto _ : state)
    {
        size_t found = 0;
        for (int i = 0; i < kLookups; ++i)
        {
            const auto& query = d.queries[size_t(i) & 4095];
            // Building the key is part of the timed work. The pointer stays valid because the
            // query lives in the static data.
            const std::pair<const char*, int> key(query.first.c_str(), query.second);
            auto it = std::lower_bound(d.sorted.begin(), d.sorted.end(), key, less);
            // lower_bound returns the first entry not less than the key, so the entry is equal
            // exactly when the key is not less than it either. The end test must come first, since
            // end cannot be dereferenced.
            found += it != d.sorted.end() && !less(key, *it);
        }
        benchmark::DoNotOptimize(found);
    }
}
} // namespace

// With a million lookups per iteration, a reading of 1 ms means 1 ns per lookup.
BENCHMARK(BM_ResourcePathRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceMultimapEqualRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinGetResource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinGetResourceInstanceID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLowerBound)->Unit(benchmark::kMillisecond);
