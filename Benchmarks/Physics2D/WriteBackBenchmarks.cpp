// One fixed step's write-back of 4,000 awake 2D rigidbodies spread over
// transform depths 0-5, plus one frame of their interpolation, beside a plain
// loop that sets the same poses on the same transforms in the same order
// (twice: once for the write-back, once for the frame). Figures only.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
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

struct WriteBackWorld
{
    std::vector<Rigidbody2D*> bodies; // bucket order: shallow first
    std::vector<Vector3f> positions;
    std::vector<Quaternionf> rotations;
};

WriteBackWorld& World()
{
    static WriteBackWorld world = [] {
        WriteBackWorld w;
        SceneStartSteps steps;
        steps.addMessageIdentifiers = [] { SetupPhysics2DModule(); };
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterPhysics2DModuleClasses}, steps);
        InitializeManagerContext();
        auto* settings =
            static_cast<Physics2DSettings*>(Object::Produce(CLASS_ID(Physics2DSettings), 0, kMemBaseObject, kObjectCreationLocked));
        settings->Reset();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
        SetManagerPtrInContext(ManagerContext::kPhysics2DSettings, settings);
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
                w.bodies.push_back(body);
        for (Rigidbody2D* body : w.bodies)
        {
            w.positions.push_back(body->GetPoseRecord().currentPosition);
            w.rotations.push_back(body->GetPoseRecord().currentRotation);
        }
        return w;
    }();
    return world;
}

void BM_WriteBackAndInterpolation(benchmark::State& state)
{
    WriteBackWorld& world = World();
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
    WriteBackWorld& world = World();
    for (auto _ : state)
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < world.bodies.size(); ++i)
                world.bodies[i]->GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafe(world.positions[i],
                                                                                                       world.rotations[i]);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.bodies.size()));
}
BENCHMARK(BM_PlainSetPositionAndRotationLoop)->Unit(benchmark::kMicrosecond);
} // namespace
