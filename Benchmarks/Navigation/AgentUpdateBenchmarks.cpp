// The agents' transform write-back of 1,000 NavMeshAgents (the world's jobs
// of contiguous slices, then the messages in agent order) beside a plain
// main-thread loop placing the same transforms without notification and
// sending the same messages, in the same run; and a whole world update of
// the 1,000 agents walking a 40 x 40-tile floor (crowd and write-back).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"
#include "Runtime/Navigation/NavMeshAgent.h"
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
const int kTiles = 40;
const int kAgents = 1000;
const float kDt = 1.0f / 60.0f;

// Counts the moves the agents' objects hear, as a component listening to
// its transform does.
int g_Heard = 0;
class MoveListener : public Velka::Component
{
public:
    static constexpr int kClassID = 116;
    MoveListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(MoveListener), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) MoveListener(label, mode) : nullptr;
    }
    static void Register()
    {
        RegisterInitializeClassCallback(
            kClassID,
            [] {
                Object::RegisterClass(ClassIDType(kClassID), CLASS_ID(Component), "MoveListener", int(sizeof(Object)), &Produce, false,
                                      false);
            },
            [] {
                Velka::GameObject::RegisterMessageHandler(
                    kClassID, kTransformChanged, [](Object*, int, MessageData&) { ++g_Heard; }, 100000);
            },
            nullptr, nullptr);
    }
};

struct AgentScene
{
    std::vector<NavMeshAgent*> agents;
    TimeManager* time = nullptr;
    std::mt19937 rng{7};

    AgentScene()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterClass_NavMeshData, &RegisterClass_NavMeshAgent,
                    &MoveListener::Register});
        InitializeManagerContext();
        time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        TimeManagerTestAccess::SetDeltaTime(*time, kDt);
        CreateJobQueue();
        CreateNavMeshWorld();
        StoredNavMeshData floor;
        NavTileDesc desc;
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
        // Agents 1 m apart in the middle, each heading for a random point.
        for (int i = 0; i < kAgents; ++i)
        {
            Velka::GameObject* go = CreateGameObject("agent", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(Vector3f(5.5f + float(i % 30), 0, 5.5f + float(i / 30)));
            go->AddComponentInternal(
                static_cast<Velka::Component*>(Object::Produce(MoveListener::kClassID, 0, kMemBaseObject, kObjectCreationLocked)));
            auto* agent = static_cast<NavMeshAgent*>(Object::Produce(CLASS_ID(NavMeshAgent), 0, kMemBaseObject, kObjectCreationLocked));
            go->AddComponentInternal(agent);
            go->Activate();
            agents.push_back(agent);
        }
        for (NavMeshAgent* agent : agents)
            NewTarget(*agent);
        // Walking, so that every transform changes each frame.
        for (int i = 0; i < 30; ++i)
            GetNavMeshWorld()->UpdateCrowdAndTransforms();
    }
    void NewTarget(NavMeshAgent& agent)
    {
        std::uniform_real_distribution<float> at(1.0f, float(kTiles) - 1.0f);
        agent.SetDestination(Vector3f(at(rng), 0, at(rng)));
    }
    static AgentScene& Get()
    {
        static AgentScene scene;
        return scene;
    }
};

void BM_AgentWriteBackJobsAndMessages(benchmark::State& state)
{
    AgentScene& scene = AgentScene::Get();
    NavMeshWorld& world = *GetNavMeshWorld();
    g_Heard = 0;
    for (auto _ : state)
        world.WriteAgentTransforms(kDt);
    state.counters["messages/iteration"] = double(g_Heard) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.agents.size()));
}
BENCHMARK(BM_AgentWriteBackJobsAndMessages)->Unit(benchmark::kMicrosecond);

// The same transforms placed on the main thread in a plain loop (each
// agent's own placement and turn, without notification) and the same
// messages sent, without jobs, slices or the world's arrays.
void BM_AgentWriteBackPlainLoopReference(benchmark::State& state)
{
    AgentScene& scene = AgentScene::Get();
    std::vector<Transform*> transforms(scene.agents.size(), nullptr);
    std::vector<uint32_t> masks(scene.agents.size(), 0u);
    g_Heard = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.agents.size(); ++i)
            masks[i] = scene.agents[i]->UpdateTransform(kDt, transforms[i]);
        // The agents themselves are not told, as in the write-back.
        MessageHandler& handler = Velka::GameObject::GetMessageHandler();
        handler.SetMessageSupported(CLASS_ID(NavMeshAgent), kTransformChanged.m_MessageNumber, false);
        for (size_t i = 0; i < transforms.size(); ++i)
            if (masks[i] != 0)
                transforms[i]->SendTransformChanged(masks[i]);
        handler.SetMessageSupported(CLASS_ID(NavMeshAgent), kTransformChanged.m_MessageNumber, true);
    }
    state.counters["messages/iteration"] = double(g_Heard) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(transforms.size()));
}
BENCHMARK(BM_AgentWriteBackPlainLoopReference)->Unit(benchmark::kMicrosecond);

// A whole slot-0 step: links, the crowd update and the write-back.
void BM_WorldUpdateThousandAgents(benchmark::State& state)
{
    AgentScene& scene = AgentScene::Get();
    NavMeshWorld& world = *GetNavMeshWorld();
    for (auto _ : state)
    {
        world.Update();
        state.PauseTiming();
        for (NavMeshAgent* agent : scene.agents)
            if (!agent->HasPath() || agent->GetRemainingDistance() < 0.5f)
                scene.NewTarget(*agent);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.agents.size()));
}
BENCHMARK(BM_WorldUpdateThousandAgents)->Unit(benchmark::kMillisecond);
} // namespace
