/*
 * Sets up solver scenes directly on a b2World and reads results back from it. Each fixture helper
 * fills a shape and a definition in its own stack frame and hands both to CreateFixture, so
 * neither outlives the call. MakeBody and AddBox pass the owner and collider on as plain user-data
 * pointers, which the caller must keep alive for as long as the solver may ask them. The two world
 * queries walk the solver's linked lists and change nothing.
 */
#pragma once
// Small engine stand-ins and scene builders shared by the dynamics tests: an
// owner with mass, inertia and centre switches and a call log, a collider
// with a trigger flag, a listener that records its calls, and a guard that
// puts the run-time tuning record back.
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Fixture.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2WorldCallbacks.h"

#include <string>
#include <vector>

namespace worldtest
{
// The overrides return the fields as they stand at the call, so a test can change an answer after
// the body has been made.
struct TestOwner : b2BodyOwner
{
    float mass = 1.0f;
    bool customInertia = false;
    // Reported whatever customInertia says; the switch is a separate answer that the caller has to
    // ask for. The same holds for center and customCenter.
    float inertia = 0.0f;
    bool customCenter = false;
    b2Vec2 center = b2Vec2(0.0f, 0.0f);
    // The removeOnly argument of each call, in call order. Nothing here empties it, so later
    // phases of a test see earlier entries too.
    std::vector<bool> applyConstraintsCalls;

    float GetBodyMass() const override { return mass; }
    bool UsesCustomInertia() const override { return customInertia; }
    float GetCustomInertia() const override { return inertia; }
    bool UsesCustomCenterOfMass() const override { return customCenter; }
    b2Vec2 GetCustomCenterOfMass() const override { return center; }
    void ApplyConstraints(bool removeOnly) override { applyConstraintsCalls.push_back(removeOnly); }
};

struct TestCollider : b2FixtureCollider
{
    bool trigger = false;
    bool IsTrigger() const override { return trigger; }
};

struct TestListener : b2ContactListener
{
    std::vector<std::string> log;
    int begins = 0, ends = 0, preSolves = 0, postSolves = 0;

    void BeginContact(b2Contact*) override
    {
        ++begins;
        log.push_back("Begin");
    }
    void EndContact(b2Contact*) override
    {
        ++ends;
        log.push_back("End");
    }
    void PreSolve(b2Contact*, const b2Manifold*) override
    {
        ++preSolves;
        log.push_back("PreSolve");
    }
    // Counted but kept out of log, so a comparison of the logged order does not see it.
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++postSolves; }
};

// Restores the tuning record exactly, squares included.
struct SettingsGuard
{
    // Copied when the guard is constructed, so declare the guard before the first change to the
    // record.
    b2RuntimeSettings saved = b2_runtimeSettings;
    ~SettingsGuard() { b2_runtimeSettings = saved; }
};

// The record's maxRotation as the 2D settings write it from their default of
// 360 degrees a step; pass the result to b2WriteRuntimeSettings.
inline b2RuntimeSettings SettingsDefaults()
{
    b2RuntimeSettings s = b2_runtimeSettings;
    // Multiplied in double and rounded once to float, about 6.28319 radians. The other fields are
    // whatever the global record holds now.
    s.maxRotation = static_cast<float>(360.0 * static_cast<double>(0.017453292f));
    return s;
}

inline b2Body* MakeBody(b2World* world, b2BodyType type, b2Vec2 position, b2BodyOwner* owner = nullptr)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.userData = owner;
    return world->CreateBody(&def);
}

inline b2Fixture* AddBox(b2Body* body, float hx, float hy, float density = 1.0f, float friction = 0.6f, float restitution = 0.0f,
                         b2FixtureCollider* collider = nullptr, bool sensor = false)
{
    b2PolygonShape box;
    box.SetAsBox(hx, hy);
    b2FixtureDef def;
    def.shape = &box;
    def.density = density;
    def.friction = friction;
    def.restitution = restitution;
    def.userData = collider;
    def.isSensor = sensor;
    return body->CreateFixture(&def);
}

inline b2Fixture* AddCircle(b2Body* body, float radius, float density = 1.0f, float friction = 0.6f, float restitution = 0.0f,
                            bool sensor = false)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    circle.m_p.SetZero();
    b2FixtureDef def;
    def.shape = &circle;
    def.density = density;
    def.friction = friction;
    def.restitution = restitution;
    def.isSensor = sensor;
    return body->CreateFixture(&def);
}

inline b2Fixture* AddEdge(b2Body* body, b2Vec2 v1, b2Vec2 v2)
{
    b2EdgeShape edge;
    edge.Set(v1, v2);
    b2FixtureDef def;
    def.shape = &edge;
    return body->CreateFixture(&def);
}

inline b2Fixture* AddChain(b2Body* body, const std::vector<b2Vec2>& points)
{
    // An open chain: no segment joins the last point to the first. The solver expects at least two
    // points.
    b2ChainShape chain;
    chain.CreateChain(points.data(), static_cast<int32_t>(points.size()));
    b2FixtureDef def;
    def.shape = &chain;
    return body->CreateFixture(&def);
}

// A static 40 x 1 box whose top face lies at y = 0.
inline b2Body* MakeGround(b2World* world)
{
    b2Body* ground = MakeBody(world, b2_staticBody, b2Vec2(0.0f, -0.5f));
    // Half extents: the centre at y = -0.5 plus 0.5 puts the top at 0.
    AddBox(ground, 20.0f, 0.5f, 0.0f);
    return ground;
}

inline int CountAwake(b2World* world)
{
    int n = 0;
    for (b2Body* b = world->GetBodyList(); b; b = b->GetNext())
    {
        // Static bodies are left out whatever their awake flag says, so a scene fully at rest
        // counts 0.
        if (b->GetType() != b2_staticBody && b->IsAwake())
            ++n;
    }
    return n;
}

// Deepest separation over every touching contact's world points.
inline float DeepestSeparation(b2World* world)
{
    // Starting from 0 keeps the result at or below 0; it stays 0 when nothing touches or no point
    // overlaps.
    float deepest = 0.0f;
    for (b2Contact* c = world->GetContactList(); c; c = c->GetNext())
    {
        if (!c->IsTouching())
            continue;
        b2WorldManifold wm;
        c->GetWorldManifold(&wm);
        // Only the first pointCount separations belong to the manifold, so the loop must not run
        // over the whole array.
        for (int32_t i = 0; i < c->GetManifold()->pointCount; ++i)
            deepest = wm.separations[i] < deepest ? wm.separations[i] : deepest;
    }
    return deepest;
}
} // namespace worldtest
