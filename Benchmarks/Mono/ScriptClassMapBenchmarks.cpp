// The class maps of the script-assembly manager against std::unordered_map
// lookups of the same pairs, measured in the same run. The manager is loaded
// once, as the player loads it, from a data folder with the test game;
// the load's own time is printed before the benchmarks run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Benchmarks/Mono/MonoBenchmarkGame.h"
#include "Runtime/Mono/MonoManager.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The pairs are a copy taken after the load, so the manager and the standard maps are asked for
// the same keys in the same order.
struct LoadedGame
{
    MonoManager* manager = nullptr;
    std::vector<std::pair<int, MonoClass*>> pairs; // every class ID with its own class
};

// Loads the game on the first call only. Each benchmark calls it ahead of its loop, so the load is
// not measured there.
const LoadedGame& Game()
{
    static LoadedGame s_Game = [] {
        static TemporaryFolder folder("velka-class-map-bench");
        const std::string data = folder.PathOf("Game_Data");
        StartMonoBenchmarkRuntime(data, {"velka-class-map-benchmarks"});
        SetUpMonoBenchmarkObjectModel({});
        double seconds = 0;
        LoadedGame game;
        game.manager = &LoadMonoBenchmarkMainData(data, &seconds);
        // Seconds become milliseconds: 0.25 is printed as 250.000.
        fprintf(stderr, "mainData with the MonoManager loaded in %.3f ms (assemblies, class tables, common classes)\n", seconds * 1e3);
        // The reverse map goes from class to ID; the pairs are stored the other way round.
        for (const auto& [klass, classID] : game.manager->GetReverseClassMap())
            game.pairs.emplace_back(classID, klass);
        return game;
    }();
    return s_Game;
}

// One iteration looks up each pair once, so the item count is iterations times pairs: 1,000
// iterations over 200 pairs give 200,000 lookups.
void BM_ClassIDToScriptingClass(benchmark::State& state)
{
    const LoadedGame& game = Game();
    for (auto _ : state)
        for (const auto& [classID, klass] : game.pairs)
            benchmark::DoNotOptimize(game.manager->ClassIDToScriptingClass(classID));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(game.pairs.size()));
}
BENCHMARK(BM_ClassIDToScriptingClass);

void BM_ClassIDToClassUnorderedMap(benchmark::State& state)
{
    const LoadedGame& game = Game();
    // Filled before the timed loop, so only lookups are measured.
    std::unordered_map<int, MonoClass*> map(game.pairs.begin(), game.pairs.end());
    // The result of find is used without a check against end, which holds because the map was
    // filled from these same pairs.
    for (auto _ : state)
        for (const auto& [classID, klass] : game.pairs)
            benchmark::DoNotOptimize(map.find(classID)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(game.pairs.size()));
}
BENCHMARK(BM_ClassIDToClassUnorderedMap);

void BM_ClassIDForScriptingClass(benchmark::State& state)
{
    const LoadedGame& game = Game();
    for (auto _ : state)
        for (const auto& [classID, klass] : game.pairs)
            benchmark::DoNotOptimize(game.manager->ClassIDForScriptingClass(klass));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(game.pairs.size()));
}
BENCHMARK(BM_ClassIDForScriptingClass);

void BM_ClassToClassIDUnorderedMap(benchmark::State& state)
{
    const LoadedGame& game = Game();
    std::unordered_map<MonoClass*, int> map;
    // Inserted one by one because key and value swap places; emplace keeps the first entry if a
    // class came up twice.
    for (const auto& [classID, klass] : game.pairs)
        map.emplace(klass, classID);
    for (auto _ : state)
        for (const auto& [classID, klass] : game.pairs)
            benchmark::DoNotOptimize(map.find(klass)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(game.pairs.size()));
}
BENCHMARK(BM_ClassToClassIDUnorderedMap);
}
