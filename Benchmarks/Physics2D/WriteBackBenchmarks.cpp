// One fixed step's write-back of 4,000 awake 2D rigidbodies spread over
// transform depths 0-5, plus one frame of their interpolation, beside a plain
// loop that sets the same poses on the same transforms in the same order
// (twice: once for the write-back, once for the frame). Figures only.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Physics2D/Physics2DBenchmarkWorld.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
constexpr int kBodies = 4000;
constexpr int kDepths = 6;

// Made for each benchmark in the 2D benchmark world, without gravity, and
// destroyed when it ends.
struct WriteBackWorld
{
    std::vector<Rigidbody2D*> bodies; // bucket order: shallow first
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
    std::vector<Velka::GameObject*> chainRoots;

    WriteBackWorld()
    {
        StartPhysics2DBenchmarkWorld();
        GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
        // Chains of six: each level's object a child of the one above.
        std::vector<std::vector<Rigidbody2D*>> byDepth(kDepths);
        int created = 0;
        for (int chain = 0; created < kBodies; ++chain)
        {
            Transform* parent = nullptr;
            for (int depth = 0; depth < kDepths && created < kBodies; ++depth, ++created)
            {
                Velka::GameObject* go = CreateGameObject("body", "Transform", nullptr);
                Transform* transform = go->QueryComponentTransform();
                if (parent != nullptr)
                    transform->SetParent(parent);
                else
                    chainRoots.push_back(go);
                transform->SetPosition(Vector3f(float(chain), float(depth), 0.0f));
                VelkaStr error;
                auto* body = static_cast<Rigidbody2D*>(AddComponentWithRequirements(*go, CLASS_ID(Rigidbody2D), nullptr, &error));
                body->SetInterpolation(kRigidbody2DInterpolate);
                body->GetBody()->SetLinearVelocity(b2Vec2(1.0f, 0.5f));
                byDepth[size_t(depth)].push_back(body);
                parent = transform;
            }
        }
        Physics2DManager& manager = *GetPhysics2DManager();
        // Two steps: the interpolation list is built and every pose shifted.
        manager.StepWorld(0.02f);
        manager.StepWorld(0.02f);
        for (const auto& level : byDepth)
            for (Rigidbody2D* body : level)
                bodies.push_back(body);
        for (Rigidbody2D* body : bodies)
        {
            positions.push_back(body->GetPoseRecord().currentPosition);
            rotations.push_back(body->GetPoseRecord().currentRotation);
        }
    }
    ~WriteBackWorld()
    {
        for (Velka::GameObject* go : chainRoots)
            DestroyObjectHighLevel(go);
    }
    WriteBackWorld(const WriteBackWorld&) = delete;
    WriteBackWorld& operator=(const WriteBackWorld&) = delete;
};

void BM_WriteBackAndInterpolation(benchmark::State& state)
{
    const WriteBackWorld world;
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
    {
        manager.WriteBackBodies();
        manager.InterpolatePoses(1.01f, 1.0f, 0.02f);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.bodies.size()));
}
BENCHMARK(BM_WriteBackAndInterpolation)->Unit(benchmark::kMicrosecond);

// The reference: the same transforms, poses and order, two writes each.
void BM_PlainSetPositionAndRotationLoop(benchmark::State& state)
{
    const WriteBackWorld world;
    for (auto _ : state)
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < world.bodies.size(); ++i)
                world.bodies[i]->GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafe(world.positions[i],
                                                                                                       world.rotations[i]);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.bodies.size()));
}
BENCHMARK(BM_PlainSetPositionAndRotationLoop)->Unit(benchmark::kMicrosecond);
} // namespace
