// 1,000 and 4,000 game objects with a Rigidbody2D and a box or circle
// collider falling into an edge-collider container: 300 fixed steps of the
// world manager (solver step, write-back and message dispatch, no script
// receivers), the same without the dispatch, and the component world's
// solver step alone; beside the same scene made directly of solver bodies
// and fixtures stepped by b2World::Step alone. Each run starts from the drop
// in a world made afresh; one iteration is one fixed step. Figures only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/Physics2D/Physics2DBenchmarkWorld.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"

namespace
{
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;
constexpr float kSpacing = 1.1f;

struct Layout
{
    int columns;
    float halfWidth;
    b2Vec2 container[4];
    Vector2f Position(int i) const
    {
        return Vector2f(-halfWidth + 1.0f + float(i % columns) * kSpacing, 1.0f + float(i / columns) * kSpacing);
    }
};

Layout LayoutFor(int bodies)
{
    Layout layout;
    layout.columns = int(std::ceil(std::sqrt(float(bodies) * 1.6f)));
    layout.halfWidth = 0.5f * float(layout.columns) * kSpacing + 1.0f;
    const float height = float(bodies / layout.columns + 2) * kSpacing + 2.0f;
    layout.container[0] = b2Vec2(-layout.halfWidth, height);
    layout.container[1] = b2Vec2(-layout.halfWidth, 0.0f);
    layout.container[2] = b2Vec2(layout.halfWidth, 0.0f);
    layout.container[3] = b2Vec2(layout.halfWidth, height);
    return layout;
}

// The component scene: the container and the bodies, destroyed with the scope.
struct ComponentScene
{
    std::vector<Velka::GameObject*> objects;
    explicit ComponentScene(int bodies)
    {
        StartPhysics2DBenchmarkWorld();
        const Layout layout = LayoutFor(bodies);
        Velka::GameObject* container = CreateGameObject("Container", "Transform", nullptr);
        const Vector2f points[4] = {
            Vector2f(layout.container[0].x, layout.container[0].y), Vector2f(layout.container[1].x, layout.container[1].y),
            Vector2f(layout.container[2].x, layout.container[2].y), Vector2f(layout.container[3].x, layout.container[3].y)};
        AddBenchmarkComponent<EdgeCollider2D>(*container)->SetPoints(points, 4);
        objects.push_back(container);
        for (int i = 0; i < bodies; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Body", "Transform", nullptr);
            const Vector2f p = layout.Position(i);
            go->QueryComponentTransform()->SetPosition(Vector3f(p.x, p.y, 0.0f));
            AddBenchmarkComponent<Rigidbody2D>(*go);
            if (i % 2 == 0)
                AddBenchmarkComponent<BoxCollider2D>(*go);
            else
                AddBenchmarkComponent<CircleCollider2D>(*go);
            objects.push_back(go);
        }
    }
    ~ComponentScene()
    {
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
};

void BM_ComponentFixedStep(benchmark::State& state)
{
    ComponentScene scene(int(state.range(0)));
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
        manager.StepWorld(kStep);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ComponentFixedStep)->Arg(1000)->Arg(4000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

// The step and the write-back without the dispatch: the difference to the
// full step is the dispatch's share.
void BM_ComponentStepAndWriteBack(benchmark::State& state)
{
    ComponentScene scene(int(state.range(0)));
    Physics2DManager& manager = *GetPhysics2DManager();
    b2World& world = *GetPhysics2DWorld();
    for (auto _ : state)
    {
        world.Step(kStep, 8, 3);
        manager.WriteBackBodies();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ComponentStepAndWriteBack)->Arg(1000)->Arg(4000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

// The component world's solver step alone (its listener and filter still
// run inside it): the difference to the step with write-back is the
// write-back's share.
void BM_ComponentWorldSolverStep(benchmark::State& state)
{
    ComponentScene scene(int(state.range(0)));
    b2World& world = *GetPhysics2DWorld();
    for (auto _ : state)
        world.Step(kStep, 8, 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ComponentWorldSolverStep)->Arg(1000)->Arg(4000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);

// The reference: the same scene of bare solver bodies and fixtures, with
// what a Rigidbody2D and a collider give their solver body by default: an
// angular damping of 0.05 and a mass of 1 whatever the shape (so a circle's
// density is the inverse of its area), friction 0.4. Its world is made as
// the component world is, on the heap after the same fresh start.
void BM_BareSolverStep(benchmark::State& state)
{
    StartPhysics2DBenchmarkWorld();
    const int bodies = int(state.range(0));
    const Layout layout = LayoutFor(bodies);
    const std::unique_ptr<b2World> made = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
    b2World& world = *made;
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    b2ChainShape chain;
    chain.m_radius = b2_runtimeSettings.polygonRadius;
    chain.CreateChain(layout.container, 4);
    b2FixtureDef chainDef;
    chainDef.shape = &chain;
    ground->CreateFixture(&chainDef);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    box.m_radius = b2_runtimeSettings.polygonRadius;
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int i = 0; i < bodies; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        const Vector2f p = layout.Position(i);
        def.position = b2Vec2(p.x, p.y);
        def.angularDamping = 0.05f;
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = i % 2 == 0 ? static_cast<b2Shape*>(&box) : static_cast<b2Shape*>(&circle);
        fixture.density = i % 2 == 0 ? 1.0f : 1.0f / (b2_pi * circle.m_radius * circle.m_radius);
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
    }
    for (auto _ : state)
        world.Step(kStep, 8, 3);
    state.SetItemsProcessed(int64_t(state.iterations()) * bodies);
}
BENCHMARK(BM_BareSolverStep)->Arg(1000)->Arg(4000)->Iterations(kSteps)->Unit(benchmark::kMicrosecond);
} // namespace
