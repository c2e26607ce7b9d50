// The class maps of the script-assembly manager against std::unordered_map
// lookups of the same pairs, measured in the same run. The manager is loaded
// once, as the player loads it, from a data folder with the test game;
// the load's own time is printed before the benchmarks run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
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

struct LoadedGame
{
    MonoManager* manager = nullptr;
    std::vector<std::pair<int, MonoClass*>> pairs; // every class ID with its own class
};

const LoadedGame& Game()
{
    static LoadedGame s_Game = [] {
        static TemporaryFolder folder("velka-class-map-bench");
        const std::string data = folder.PathOf("Game_Data");
        std::string error;
        const char* argv[] = {"velka-class-map-benchmarks"};
        const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
        if (!WriteMonoDataFolder(data, {}, &error) || !WriteManagedFolder(data, {}, &error))
            Fail(error.c_str());
        if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 1, argv))
            Fail("the scripting runtime did not start");
        InstallMonoNativeLibraryHooks(MonoFolder(data).c_str());

        Object::StaticInitializeRegistry();
        Object::RegisterClass();
        MonoManager::RegisterClass();
        MonoScript::RegisterClass();
        LevelGameManager::RegisterClass();
#define VELKA_CLASS(id, Name, baseID, flags) \
    RegisterInitializeClassCallback(id, &RegisterAbstractFixtureClassWithBasesThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
        Object::InitializeAllClasses();
        InitializeManagerContext();
        CreateFileSystem();
        CreatePersistentManager(2);

        SerializeByteArray mainData;
        WriteTestGameMainData(mainData, false, true);
        const std::string path = data + "/mainData";
        if (!WriteBytesToFile(path.c_str(), mainData))
            Fail("cannot write mainData");
        GetFileSystem()->SetCurrentDirectory(data.c_str());
        const auto start = std::chrono::steady_clock::now();
        PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        LoadedGame game;
        game.manager = GetMonoManagerPtr();
        if (game.manager == nullptr || game.manager->GetEngineImage() == nullptr)
            Fail("the test game did not load");
        fprintf(stderr, "mainData with the MonoManager loaded in %.3f ms (assemblies, class tables, common classes)\n",
                seconds * 1e3);
        for (const auto& [klass, classID] : game.manager->GetReverseClassMap())
            game.pairs.emplace_back(classID, klass);
        return game;
    }();
    return s_Game;
}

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
    std::unordered_map<int, MonoClass*> map(game.pairs.begin(), game.pairs.end());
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
    for (const auto& [classID, klass] : game.pairs)
        map.emplace(klass, classID);
    for (auto _ : state)
        for (const auto& [classID, klass] : game.pairs)
            benchmark::DoNotOptimize(map.find(klass)->second);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(game.pairs.size()));
}
BENCHMARK(BM_ClassToClassIDUnorderedMap);
}
