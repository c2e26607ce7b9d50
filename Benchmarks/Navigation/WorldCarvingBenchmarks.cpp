// One frame of the navigation world in which 16 carving NavMeshObstacles
// stand somewhere new on the 100 x 100-tile floor of 10 m tiles: their
// moves, the obstacle step (the obstacles' pass, the collection over the
// world's baked tiles and the start of the jobs) and the next update step
// waiting for the jobs and swapping their tiles in; on job queues of 1 and
// 2 workers. The carving object's own frame with the same moves is
// VelkaCarvingBenchmarks' BM_CarvingFrameSixteenObstaclesStop.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"

namespace
{
const int kTiles = 100;
const float kTileSize = 10.0f;
const int kObstacles = 16;

struct CarvingScene
{
    std::vector<Transform*> obstacles;

    CarvingScene()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_NavMeshData, &RegisterClass_NavMeshObstacle});
        InitializeManagerContext();
        CreateNavMeshWorld();
        StoredNavMeshData floor;
        floor.params[0] = kTileSize;
        NavTileDesc desc;
        desc.tileSize = kTileSize;
        for (const std::vector<unsigned char>& bytes : WriteNavFloorTiles(desc, kTiles, kTiles, 2))
        {
            StoredNavTile tile;
            tile.useRaw = true;
            tile.raw = bytes;
            floor.tiles.push_back(std::move(tile));
        }
        auto* data = static_cast<NavMeshData*>(Object::Produce(CLASS_ID(NavMeshData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        ReadObjectFromBytes(*data, MakeNavMeshDataFile(floor, false, false).objects[0].data, kTransferFromFile);
        GetNavMeshWorld()->LoadAdditionalData(*data);
        for (int i = 0; i < kObstacles; ++i)
        {
            Velka::GameObject* go = CreateGameObject("carver", "Transform", nullptr);
            auto* obstacle =
                static_cast<NavMeshObstacle*>(Object::Produce(CLASS_ID(NavMeshObstacle), 0, kMemBaseObject, kObjectCreationLocked));
            go->AddComponentInternal(obstacle);
            go->Activate();
            obstacle->SetExtents(Vector3f(0.8f, 1.0f, 0.6f));
            obstacle->SetCarving(true);
            // Each move past the threshold carves at once.
            obstacle->SetCarveOnlyStationary(false);
            obstacles.push_back(go->QueryComponentTransform());
        }
    }
    static CarvingScene& Get()
    {
        static CarvingScene scene;
        return scene;
    }
};

void BM_WorldCarvingFrameSixteenObstaclesStop(benchmark::State& state)
{
    CarvingScene& scene = CarvingScene::Get();
    CreateJobQueue(int(state.range(0)));
    NavMeshCarving& carving = *GetNavMeshWorld()->GetCarving();
    int frame = 0;
    size_t requests = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kObstacles; ++i)
        {
            const float x = 300.0f + float((i * 37 + frame * 13) % 400) + 0.3f;
            const float z = 300.0f + float((i * 53 + frame * 29) % 400) + 0.7f;
            scene.obstacles[size_t(i)]->SetPosition(Vector3f(x, 0.5f, z));
        }
        NavMeshObstacleHook();
        requests += carving.GetRequestCount();
        NavMeshUpdateHook();
    }
    state.counters["tiles/frame"] = benchmark::Counter(double(requests) / double(frame > 0 ? frame : 1));
    DestroyJobQueue();
}
BENCHMARK(BM_WorldCarvingFrameSixteenObstaclesStop)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
