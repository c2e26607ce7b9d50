// Managed calls of script components: ScriptingInvocation of a
// parameterless instance method against a bare mono_runtime_invoke of the
// same method, and one Update pass over 10,000 empty Updates against a C#
// loop calling as many methods, all in the same run. The test game is loaded
// once, as the player loads it, with the scene classes real.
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

constexpr int kBehaviourCount = 10000;

struct Game
{
    MonoClass* empty = nullptr;
    MonoClass* calls = nullptr;
    MonoObject* target = nullptr;
    ScriptingMethodMono nothing;
    MonoArray* targets = nullptr;
};

const Game& Loaded()
{
    static Game s_Game = [] {
        static TemporaryFolder folder("velka-script-component-bench");
        const std::string data = folder.PathOf("Game_Data");
        std::string error;
        const char* argv[] = {"velka-script-component-benchmarks"};
        const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
        if (!WriteMonoDataFolder(data, {}, &error) || !WriteManagedFolder(data, {}, &error))
            Fail(error.c_str());
        if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 1, argv))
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
        Object::InitializeAllClasses();
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        Velka::GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CreateFileSystem();
        CreatePersistentManager(2);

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

        Game game;
        game.empty = manager->GetMonoClass("Empty", "Callbacks");
        game.calls = manager->GetMonoClass("Calls", "Callbacks");
        if (game.empty == nullptr || game.calls == nullptr)
            Fail("the test scripts are missing");
        CreateMonoScriptForClass(game.empty);
        game.nothing = FindScriptingMethod(game.empty, "Nothing", 0, kScriptingInstanceMethodsOnly);
        std::vector<MonoObject*> instances;
        for (int i = 0; i < kBehaviourCount; ++i)
        {
            Velka::GameObject* go = CreateGameObject("bench", "Transform", nullptr);
            VelkaStr failure;
            MonoBehaviour* behaviour =
                ToMonoBehaviour(AddComponentWithRequirements(*go, CLASS_ID(MonoBehaviour), game.empty, &failure));
            if (behaviour == nullptr)
                Fail(failure.c_str());
            instances.push_back(behaviour->GetInstance());
        }
        game.target = instances[0];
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
}

BENCHMARK(BM_ScriptingInvocation_Parameterless);
BENCHMARK(BM_RuntimeInvoke_Parameterless);
BENCHMARK(BM_UpdatePass_10000EmptyUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManagedLoop_10000EmptyCalls)->Unit(benchmark::kMicrosecond);
