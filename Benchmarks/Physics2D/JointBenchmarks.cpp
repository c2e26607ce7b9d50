// 25 chains of 40 boxes hanging from a static ceiling on revolute joints, and
// 100 boxes resting on a static ground, each held by a wheel joint with a
// spring, stepped 300 times at 1/60 s with 8 velocity and 3 position
// iterations. The same-run reference steps the same bodies with the joints
// replaced by nothing (the contact-only step). Without joints the chains fall
// and pile up on the ground, so that reference carries more contacts than the
// jointed scene; a twin of the jointed world therefore also times the joints'
// three solver steps alone on its bodies after each of its steps (every
// joint, asleep or not, the island's iteration counts). Figures are per step,
// in ms.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
constexpr int kJointSteps = 300;
constexpr float kJointDt = 1.0f / 60.0f;
constexpr int kChains = 25;
constexpr int kLinks = 40;
constexpr int kWheels = 100;

b2Body* AddBoxBody(b2World* world, b2BodyType type, b2Vec2 position, float hx, float hy)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    b2Body* body = world->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef fd;
    fd.shape = &box;
    fd.density = type == b2_staticBody ? 0.0f : 1.0f;
    fd.friction = 0.6f;
    body->CreateFixture(&fd);
    return body;
}

std::unique_ptr<b2World> MakeJointScene(bool withJoints, int* jointCount)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddBoxBody(world.get(), b2_staticBody, b2Vec2(0.0f, -0.5f), 120.0f, 0.5f);
    b2Body* ceiling = AddBoxBody(world.get(), b2_staticBody, b2Vec2(0.0f, 45.0f), 60.0f, 0.25f);

    for (int c = 0; c < kChains; ++c)
    {
        // Each chain starts laid out to the right of its pin and swings down.
        const float x = -48.0f + 4.0f * static_cast<float>(c);
        b2Body* previous = ceiling;
        for (int i = 0; i < kLinks; ++i)
        {
            const float pinX = x + static_cast<float>(i);
            b2Body* link = AddBoxBody(world.get(), b2_dynamicBody, b2Vec2(pinX + 0.5f, 44.5f), 0.5f, 0.125f);
            if (withJoints)
            {
                b2RevoluteJointDef d;
                d.bodyA = previous;
                d.bodyB = link;
                d.localAnchorA = previous->GetLocalPoint(b2Vec2(pinX, 44.5f));
                d.localAnchorB = link->GetLocalPoint(b2Vec2(pinX, 44.5f));
                world->CreateJoint(&d);
                ++*jointCount;
            }
            previous = link;
        }
    }
    for (int w = 0; w < kWheels; ++w)
    {
        const b2Vec2 at(-100.0f + 2.0f * static_cast<float>(w), 0.5f);
        b2Body* body = AddBoxBody(world.get(), b2_dynamicBody, at, 0.5f, 0.5f);
        if (withJoints)
        {
            b2WheelJointDef d;
            d.Initialize(ground, body, at, b2Vec2(0.0f, 1.0f));
            d.frequencyHz = 4.0f;
            d.dampingRatio = 0.7f;
            world->CreateJoint(&d);
            ++*jointCount;
        }
    }
    return world;
}

double StepScene(b2World* world)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kJointSteps; ++i)
        world->Step(kJointDt, 8, 3);
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(world->GetBodyCount());
    return std::chrono::duration<double>(stop - start).count();
}

// The joints' solver steps as the island runs them, on all of the world's
// bodies at once.
double TimeJointSteps(b2World* world)
{
    std::vector<b2Position> positions;
    std::vector<b2Velocity> velocities;
    int32_t index = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    {
        b->m_islandIndex = index++;
        positions.push_back(b2Position{b->m_sweep.c, b->m_sweep.a});
        velocities.push_back(b2Velocity{b->m_linearVelocity, b->m_angularVelocity});
    }
    b2SolverData data;
    data.step.dt = kJointDt;
    data.step.inv_dt = 1.0f / kJointDt;
    data.step.dtRatio = 1.0f;
    data.step.velocityIterations = 8;
    data.step.positionIterations = 3;
    data.step.warmStarting = true;
    data.positions = positions.data();
    data.velocities = velocities.data();

    const auto start = std::chrono::steady_clock::now();
    for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
        j->InitVelocityConstraints(data);
    for (int i = 0; i < 8; ++i)
    {
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
            j->SolveVelocityConstraints(data);
    }
    for (int i = 0; i < 3; ++i)
    {
        for (b2Joint* j = world->GetJointList(); j; j = j->GetNext())
            benchmark::DoNotOptimize(j->SolvePositionConstraints(data));
    }
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(positions.data());
    return std::chrono::duration<double>(stop - start).count();
}

// Each iteration steps the jointed scene and then the contact-only reference.
void BM_JointStep(benchmark::State& state)
{
    double jointedSeconds = 0.0, referenceSeconds = 0.0, jointSeconds = 0.0;
    int joints = 0;
    int runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        joints = 0;
        int none = 0;
        std::unique_ptr<b2World> jointed = MakeJointScene(true, &joints);
        std::unique_ptr<b2World> reference = MakeJointScene(false, &none);
        std::unique_ptr<b2World> twin = MakeJointScene(true, &none);
        state.ResumeTiming();
        const double j = StepScene(jointed.get());
        const double r = StepScene(reference.get());
        for (int i = 0; i < kJointSteps; ++i)
        {
            twin->Step(kJointDt, 8, 3);
            jointSeconds += TimeJointSteps(twin.get());
        }
        jointedSeconds += j;
        referenceSeconds += r;
        ++runs;
        state.SetIterationTime(j);
    }
    const double steps = static_cast<double>(runs) * kJointSteps;
    const double stepMs = jointedSeconds * 1000.0 / steps;
    const double referenceMs = referenceSeconds * 1000.0 / steps;
    state.counters["step_ms"] = stepMs;
    state.counters["reference_step_ms"] = referenceMs;
    state.counters["over_reference"] = (stepMs - referenceMs) / stepMs;
    state.counters["joint_steps_ms"] = jointSeconds * 1000.0 / steps;
    state.counters["joint_share"] = jointSeconds * 1000.0 / steps / stepMs;
    state.counters["joints"] = joints;
}
BENCHMARK(BM_JointStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
} // namespace
