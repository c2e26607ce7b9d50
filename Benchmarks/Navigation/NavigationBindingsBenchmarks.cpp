// The navigation bindings from C# loops against the same calls made in C++,
// in the same run: NavMesh.CalculatePath with GetCornersNonAlloc between the
// cells of an 8 x 8 maze of 4 m cells over tiles of 8 m, beside the world's
// polygon path and corners with the same inputs and the project's area
// costs; and 1,000 agents' destinations set from C#, beside the agents' own
// SetDestination. The real scripting runtime starts once, with the test
// scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"
#include "Runtime/Navigation/Module/NavigationBindings.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
// Pairs each scripted loop with a native loop over the same maze and agents. ScriptedMaze builds
// the shared setup on first use, in order of need: classes and managers, job queue and world, maze
// data, bindings and runtime, and at last the agents. The C# side gets numbers as pointers to
// locals, and each agent as a wrapper object held by the script class. The native side uses
// CellCentre and the agents array. The agents live on between benchmarks, so one run's
// destinations are still set when the next begins.
constexpr int kCells = 8;
constexpr float kCell = 4.0f;
constexpr float kTile = 8.0f;
constexpr int kPathsPerLoop = 1000;
constexpr int kAgents = 1000;

// Numbers the cells row by row: cell 11 is column 3 of row 1, with its centre at x = 14, z = 6.
Vector3f CellCentre(int cell) { return Vector3f((float(cell % kCells) + 0.5f) * kCell, 0.0f, (float(cell / kCells) + 0.5f) * kCell); }

// Ends the process, as the setup has no benchmark state to report through and a half-built maze
// would give meaningless times.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// The maze in the world, the project's areas, 1,000 agents on the maze's
// cells held by the C# loops, and the runtime; made once a process.
struct ScriptedMaze
{
    // Entry i is the same agent that was handed to the C# class with index i.
    std::vector<NavMeshAgent*> agents;

    ScriptedMaze()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The classes must be registered before Object::Produce can make objects from their class
        // IDs.
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterClass_NavMeshData, &RegisterClass_NavMeshAgent,
                    &RegisterClass_NavMeshAreas});
        InitializeManagerContext();
        auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        auto* areas = static_cast<NavMeshAreas*>(Object::Produce(CLASS_ID(NavMeshAreas), 0, kMemBaseObject, kObjectCreationLocked));
        areas->Reset();
        SetManagerPtrInContext(ManagerContext::kNavMeshAreas, areas);
        // The queue and the world come before the maze is loaded and before agents try to join the
        // crowd.
        CreateJobQueue();
        CreateNavMeshWorld();
        StoredNavMeshData maze;
        maze.params[0] = kTile;
        const std::vector<NavSoupPolygon> soup = MakeNavMaze(kCells, kCells, kCell, 5).soup;
        // Eight cells of 4 m over tiles of 8 m make 4 tiles a side, 16 in all.
        const int tiles = int(float(kCells) * kCell / kTile);
        for (int y = 0; y < tiles; ++y)
            for (int x = 0; x < tiles; ++x)
            {
                StoredNavTile tile;
                tile.desc.x = x;
                tile.desc.y = y;
                tile.desc.tileSize = kTile;
                // Each tile is given the soup of the whole maze; its desc says which 8 m square it
                // stands for.
                tile.soup = soup;
                maze.tiles.push_back(std::move(tile));
            }
        auto* data = static_cast<NavMeshData*>(Object::Produce(CLASS_ID(NavMeshData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        // The maze is written out as file data and read back into the object, so it reaches the
        // world through the serialized form.
        ReadObjectFromBytes(*data, MakeNavMeshDataFile(maze, false, false).objects[0].data, kTransferFromFile);
        if (GetNavMeshWorld()->LoadAdditionalData(*data) <= 0)
            Fail("the maze did not load");
        // The bindings are registered before the runtime starts, so that they are in place by the
        // time scripts are called.
        AddInternalCallRegistration(&RegisterNavigationBindings);
        if (!MonoTestRuntime::Start())
            Fail("the scripting runtime did not start");
        int count = kAgents;
        // Mono takes value arguments as pointers to the values and objects as the object pointers
        // themselves, hence &count here and the bare wrapper beside &i below.
        void* hold[] = {&count};
        MonoTestRuntime::CallStatic("NavigationBindingLoops", "HoldAgents", hold);
        // The 64 cells are filled in turn, each with up to 16 agents in a 4 x 4 pattern. Agent 999
        // belongs to cell 39, centred at (30, 18), and has offsets of 0.6 on both axes, so it
        // stands at x = 30.6, z = 18.6.
        for (int i = 0; i < kAgents; ++i)
        {
            // Spread over each cell's centre square, 0.4 m apart.
            const Vector3f at = CellCentre(i % 64) + Vector3f(0.4f * float(i / 64 % 4) - 0.6f, 0.0f, 0.4f * float(i / 256) - 0.6f);
            Velka::GameObject* go = CreateGameObject("agent", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(at);
            auto* agent = static_cast<NavMeshAgent*>(Object::Produce(CLASS_ID(NavMeshAgent), 0, kMemBaseObject, kObjectCreationLocked));
            go->AddComponentInternal(agent);
            // Position and component are set first, so that the agent enters the crowd at its own
            // place when the object is activated. The check after it stops the run if it did not.
            go->Activate();
            if (!agent->InCrowd())
                Fail("an agent is not in the crowd");
            MonoObject* wrapper = MonoTestRuntime::WrapInEngineClass(*agent, "NavMeshAgent");
            void* arguments[] = {wrapper, &i};
            MonoTestRuntime::CallStatic("NavigationBindingLoops", "HoldAgent", arguments);
            agents.push_back(agent);
        }
    }
    // The static is built on the first call. The benchmarks call this before their timed loops, so
    // the setup is not measured.
    static ScriptedMaze& Get()
    {
        static ScriptedMaze maze;
        return maze;
    }
};

void BM_NavMeshCalculatePathCorners_CSharpLoop(benchmark::State& state)
{
    ScriptedMaze::Get();
    int count = kPathsPerLoop;
    float cell = kCell;
    void* arguments[] = {&count, &cell};
    int corners = 0;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = MonoTestRuntime::CallStatic("NavigationBindingLoops", "PathLoop", arguments, &exception);
        // The result is a boxed int, so it is tested before it is unboxed; a call that threw has
        // no count to read.
        if (exception != nullptr || result == nullptr)
            state.SkipWithError("the loop threw");
        else
            corners = *static_cast<int*>(monoapi::mono_object_unbox(result));
    }
    // The native loop reports the same counter, so differing values show that the two sides did
    // not walk the same paths.
    state.counters["corners/loop"] = double(corners);
    state.SetItemsProcessed(state.iterations() * kPathsPerLoop);
}
BENCHMARK(BM_NavMeshCalculatePathCorners_CSharpLoop)->Unit(benchmark::kMicrosecond);

// The C# loop's paths through the calls the bindings make: the filter of the
// project's costs, the polygon path, its corners into a 64-slot array.
void BM_NavMeshCalculatePathCorners_NativeLoop(benchmark::State& state)
{
    ScriptedMaze::Get();
    const NavMeshWorld& world = *GetNavMeshWorld();
    NavMeshPath path;
    Vector3f buffer[64];
    int corners = 0;
    for (auto _ : state)
    {
        // Starts again in each pass, so the counter is for one loop of 1,000 paths and not for the
        // whole run.
        corners = 0;
        for (int i = 0; i < kPathsPerLoop; ++i)
        {
            QueryFilter filter;
            for (int a = 0; a < kNavMeshAreaCount; ++a)
                filter.areaCost[a] = GetNavMeshAreas().GetAreaCost(unsigned(a));
            // Path 0 goes from cell 0 to cell 11 and path 1 from cell 1 to cell 48. Start and end
            // are never the same cell: they differ by 36 * i + 11, which is odd and so no multiple
            // of 64. Corners are read only when a path was found, and at most 64 are stored.
            if (world.CalculatePolygonPath(path, CellCentre(i % 64), CellCentre((i * 37 + 11) % 64), filter) > 0)
                corners += world.CalculatePathCorners(buffer, 64, path);
        }
        benchmark::DoNotOptimize(corners);
    }
    state.counters["corners/loop"] = double(corners);
    state.SetItemsProcessed(state.iterations() * kPathsPerLoop);
}
BENCHMARK(BM_NavMeshCalculatePathCorners_NativeLoop)->Unit(benchmark::kMicrosecond);

void BM_ThousandAgentDestinations_CSharpLoop(benchmark::State& state)
{
    ScriptedMaze::Get();
    int round = 0;
    float cell = kCell;
    // Holds the address of round, so each call sees the raised value without the array being
    // filled again.
    void* arguments[] = {&round, &cell};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("NavigationBindingLoops", "DestinationLoop", arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_ThousandAgentDestinations_CSharpLoop)->Unit(benchmark::kMicrosecond);

void BM_ThousandAgentDestinations_NativeLoop(benchmark::State& state)
{
    ScriptedMaze& maze = ScriptedMaze::Get();
    int round = 0;
    for (auto _ : state)
    {
        // Each pass moves an agent's destination on by one cell: agent 63 is sent to cell 63, then
        // to cell 0. Without the change, later passes would set the same destination again.
        for (int i = 0; i < kAgents; ++i)
            benchmark::DoNotOptimize(maze.agents[size_t(i)]->SetDestination(CellCentre((i + round) % 64)));
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_ThousandAgentDestinations_NativeLoop)->Unit(benchmark::kMicrosecond);
} // namespace
