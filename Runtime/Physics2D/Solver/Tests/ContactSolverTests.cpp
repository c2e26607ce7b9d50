/*
 * Drives the contact solver directly, without an island, and checks its stages against numbers
 * worked out by hand. A rig steps a world by zero time so that a real contact gets its manifold,
 * copies the two bodies' state into its own arrays, and hands the solver a definition that points
 * back into them. Tests therefore alter the rig's velocities or stored impulses first, then run
 * the solver, and read results from the same arrays or from the solver's constraints. The last
 * test runs a whole world instead and audits friction through a listener.
 */
#include "Runtime/Physics2D/Solver/Tests/WorldTestSupport.h"

#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2ContactSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace worldtest
{
// One touching contact handed to a contact solver by hand, as an island
// would: body A at island index 0, body B at 1.
struct SolverRig
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Contact* contact = nullptr;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2TimeStep step{1.0f / 60.0f, 60.0f, 1.0f, 8, 3, false};

    // Makes the contact of the two bodies' fixtures current.
    bool Touch()
    {
        // A zero time step finds pairs and fills manifolds but moves nothing, so the separation a
        // test set up is still the one the solver sees.
        world.Step(0.0f, 8, 3);
        contact = world.GetContactList();
        if (contact == nullptr || !contact->IsTouching())
            return false;
        b2Body* bodies[2] = {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()};
        for (int i = 0; i < 2; ++i)
        {
            // The solver finds a body's slot in the two arrays from its island index, so index and
            // slot must agree. Slot 1 belongs to fixture B's body, which the ground tests read as
            // the moving one.
            bodies[i]->m_islandIndex = i;
            positions[i].c = bodies[i]->m_sweep.c;
            positions[i].a = bodies[i]->m_sweep.a;
            velocities[i].v = bodies[i]->GetLinearVelocity();
            velocities[i].w = bodies[i]->GetAngularVelocity();
        }
        return true;
    }

    b2ContactSolverDef Def()
    {
        b2ContactSolverDef def;
        def.step = step;
        // The definition holds pointers to the rig's own members, so the rig must outlive the
        // solver and stay where it is; solved velocities and positions appear in the rig, not in
        // the bodies.
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world.m_stackAllocator;
        return def;
    }
};

// A ball of radius 3 on the ground box whose top lies at y = 0; the polygon
// skin is 0.01, so a centre at 3.01 + s gives separation s.
b2Body* AddBallOnGround(SolverRig* rig, float separation, float restitution)
{
    MakeGround(&rig->world);
    // A negative separation sinks the ball: -0.01 puts the centre at y = 3.0, so the round surface
    // just meets y = 0 and only the skin is overlapped.
    b2Body* ball = MakeBody(&rig->world, b2_dynamicBody, b2Vec2(0.0f, 3.01f + separation));
    AddCircle(ball, 3.0f, 1.0f, 0.6f, restitution);
    return ball;
}

TEST(SolverContactSolver, RestitutionBiasOnlyBelowTheThreshold)
{
    struct Row
    {
        float approach;
        float restitution;
        float threshold;
        float bias;
    };
    // The bias is restitution times approach speed, 0.5 * 1.5 = 0.75, but only when the approach
    // is faster than the threshold. The last row sits exactly on it and gets none.
    const Row rows[] = {
        {0.9f, 1.0f, 1.0f, 0.0f},
        {1.5f, 0.5f, 1.0f, 0.75f},
        {1.5f, 0.5f, 2.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SettingsGuard guard;
        b2RuntimeSettings s = b2_runtimeSettings;
        s.velocityThreshold = row.threshold;
        b2WriteRuntimeSettings(s);
        SolverRig rig;
        AddBallOnGround(&rig, -0.001f, row.restitution);
        ASSERT_TRUE(rig.Touch());
        rig.velocities[1].v.Set(0.0f, -row.approach);
        b2ContactSolverDef def = rig.Def();
        b2ContactSolver solver(&def);
        solver.InitializeVelocityConstraints();
        EXPECT_NEAR(solver.m_velocityConstraints[0].points[0].velocityBias, row.bias, 1e-6f) << row.approach << " " << row.threshold;
        EXPECT_EQ(solver.m_velocityConstraints[0].normal, b2Vec2(0.0f, 1.0f));
    }
}

TEST(SolverContactSolver, PositionCorrectionIsClampedAndAcceptsShallowPoints)
{
    struct Row
    {
        float separation;
        bool toi;
        float moved;
        bool solved;
    };
    // With a slop of 0.005, a normal pass moves 0.2 * (0.01 - 0.005) = 0.001 and a time-of-impact
    // pass 0.75 * 0.005 = 0.00375. At -2 the push would be 0.399 and is cut to 0.2. The verdict
    // uses the depth before the push: the -0.01 time-of-impact row ends at -0.00625, yet reports
    // unsolved because -0.01 was past its limit of -0.0075.
    const Row rows[] = {
        {-0.004f, false, 0.0f, true},    {-0.004f, true, 0.0f, true},    {-0.01f, false, 0.001f, true},
        {-0.01f, true, 0.00375f, false}, {-0.02f, false, 0.003f, false}, {-2.0f, false, 0.2f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.separation << (row.toi ? " toi" : ""));
        SolverRig rig;
        AddBallOnGround(&rig, row.separation, 0.0f);
        ASSERT_TRUE(rig.Touch());
        const b2Vec2 before = rig.positions[1].c;
        b2ContactSolverDef def = rig.Def();
        b2ContactSolver solver(&def);
        const bool solved = row.toi ? solver.SolveTOIPositionConstraints(0, 1) : solver.SolvePositionConstraints();
        EXPECT_EQ(solved, row.solved);
        EXPECT_NEAR(rig.positions[1].c.y - before.y, row.moved, 2e-6f);
        EXPECT_EQ(rig.positions[1].c.x, before.x);
        EXPECT_EQ(rig.positions[0].c, b2Vec2(0.0f, -0.5f));
    }
}

TEST(SolverContactSolver, TimeOfImpactPassMovesOnlyTheGivenBodies)
{
    for (const int32_t toiIndex : {0, 1})
    {
        SolverRig rig;
        AddCircle(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.0f, 0.0f)), 0.5f);
        AddCircle(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.9f, 0.0f)), 0.5f);
        ASSERT_TRUE(rig.Touch());
        const b2Position before[2] = {rig.positions[0], rig.positions[1]};
        b2ContactSolverDef def = rig.Def();
        b2ContactSolver solver(&def);
        // Index 7 matches neither body, so only the one at toiIndex is given mass, and it alone
        // takes the correction for the 0.1 overlap.
        solver.SolveTOIPositionConstraints(toiIndex, 7);
        const int32_t other = 1 - toiIndex;
        EXPECT_NE(rig.positions[toiIndex].c.x, before[toiIndex].c.x);
        EXPECT_EQ(rig.positions[other].c, before[other].c);
        EXPECT_EQ(rig.positions[other].a, before[other].a);
    }
}

TEST(SolverContactSolver, WarmStartScalesStoredImpulsesOrStartsFromZero)
{
    for (const bool warm : {false, true})
    {
        SolverRig rig;
        MakeGround(&rig.world);
        AddBox(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.0f, 0.51f)), 0.5f, 0.5f);
        ASSERT_TRUE(rig.Touch());
        // The solver's constructor copies the stored impulses, so they must be in the manifold
        // before it is built. A dtRatio of 0.5 turns 2 into 1 and 1 into 0.5.
        rig.contact->GetManifold()->points[0].normalImpulse = 2.0f;
        rig.contact->GetManifold()->points[1].tangentImpulse = 1.0f;
        rig.step.warmStarting = warm;
        rig.step.dtRatio = 0.5f;
        b2ContactSolverDef def = rig.Def();
        b2ContactSolver solver(&def);
        const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
        EXPECT_EQ(vc.points[0].normalImpulse, warm ? 1.0f : 0.0f);
        EXPECT_EQ(vc.points[1].tangentImpulse, warm ? 0.5f : 0.0f);
        solver.InitializeVelocityConstraints();
        if (warm)
            solver.WarmStart();
        // Normal impulse 1 along (0, 1) and tangent impulse 0.5 along (1, 0)
        // on a box of mass 1.
        EXPECT_NEAR(rig.velocities[1].v.y, warm ? 1.0f : 0.0f, 1e-6f);
        EXPECT_NEAR(rig.velocities[1].v.x, warm ? 0.5f : 0.0f, 1e-6f);
    }
}

TEST(SolverContactSolver, BlockSolverKeepsACentredBoxsImpulsesEqual)
{
    SolverRig rig;
    MakeGround(&rig.world);
    AddBox(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.0f, 0.515f)), 0.5f, 0.5f);
    ASSERT_TRUE(rig.Touch());
    rig.velocities[1].v.Set(0.0f, -2.0f);
    b2ContactSolverDef def = rig.Def();
    b2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    // A reference into the solver's own array, so the reads after the loop see the accumulated
    // impulses. Stopping mass 1 at speed 2 takes 2 in all, 1 for each point.
    const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
    ASSERT_EQ(vc.pointCount, 2);
    for (int i = 0; i < 8; ++i)
        solver.SolveVelocityConstraints();
    EXPECT_GT(vc.points[0].normalImpulse, 0.0f);
    EXPECT_NEAR(vc.points[0].normalImpulse, vc.points[1].normalImpulse, 1e-5f);
    // Both points stopped: the box lands with no spin and no speed.
    EXPECT_NEAR(rig.velocities[1].v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(rig.velocities[1].w, 0.0f, 1e-5f);
}

TEST(SolverContactSolver, NearlyCoincidentPointsAreSolvedAsOne)
{
    SolverRig rig;
    MakeGround(&rig.world);
    // A needle standing on its end: its two contact points lie 0.0002 apart.
    AddBox(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.0f, 0.51f)), 0.0001f, 0.5f);
    ASSERT_TRUE(rig.Touch());
    ASSERT_EQ(rig.contact->GetManifold()->pointCount, 2);
    b2ContactSolverDef def = rig.Def();
    b2ContactSolver solver(&def);
    // Two points this close give almost equal rows in the two-by-two mass matrix, too near
    // singular to invert, so this call drops the second point from the constraint while the
    // manifold keeps both.
    solver.InitializeVelocityConstraints();
    EXPECT_EQ(solver.m_velocityConstraints[0].pointCount, 1);
}

struct FrictionAudit : b2ContactListener
{
    // Stays 0 until the test has read the contact's mixed friction; a solve reported before that
    // would count any tangent impulse as a violation.
    float friction = 0.0f;
    int points = 0;
    int violations = 0;
    int atBound = 0;
    void PostSolve(b2Contact*, const b2ContactImpulse* impulse) override
    {
        for (int32_t i = 0; i < impulse->count; ++i)
        {
            ++points;
            const float limit = friction * impulse->normalImpulses[i];
            const float t = std::fabs(impulse->tangentImpulses[i]);
            // Friction is clamped against the normal impulse before that
            // iteration's normal pass, which may still unload the point a
            // little; the exact bound is checked on the solver itself below.
            if (t > limit * 1.01f)
                ++violations;
            if (limit > 0.0f && t > 0.999f * limit)
                ++atBound;
        }
    }
};

TEST(SolverContactSolver, EachFrictionPassIsBoundByTheNormalImpulseItStartsFrom)
{
    SolverRig rig;
    MakeGround(&rig.world);
    AddBox(MakeBody(&rig.world, b2_dynamicBody, b2Vec2(0.0f, 0.51f)), 0.5f, 0.5f, 1.0f, 0.6f);
    ASSERT_TRUE(rig.Touch());
    rig.velocities[1].v.Set(6.0f, -3.0f);
    rig.velocities[1].w = 1.0f;
    b2ContactSolverDef def = rig.Def();
    b2ContactSolver solver(&def);
    solver.InitializeVelocityConstraints();
    const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
    ASSERT_EQ(vc.pointCount, 2);
    int atBound = 0;
    for (int iteration = 0; iteration < 8; ++iteration)
    {
        // Copied by value because the next call changes them. Without warm starting both begin at
        // 0, so the first pass must give no friction at all.
        const float before[2] = {vc.points[0].normalImpulse, vc.points[1].normalImpulse};
        solver.SolveVelocityConstraints();
        for (int j = 0; j < 2; ++j)
        {
            const float bound = vc.friction * before[j];
            EXPECT_LE(std::fabs(vc.points[j].tangentImpulse), bound) << iteration << " " << j;
            EXPECT_GE(vc.points[j].normalImpulse, 0.0f);
            if (bound > 0.0f && std::fabs(vc.points[j].tangentImpulse) == bound)
                ++atBound;
        }
    }
    EXPECT_GT(atBound, 0);
}

TEST(SolverContactSolver, FrictionNeverExceedsFrictionTimesNormalImpulse)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    FrictionAudit audit;
    world.SetContactListener(&audit);
    b2Body* ground = MakeGround(&world);
    // Set before the contact exists, since friction is mixed at creation: sqrt(0.5 * 0.5) = 0.5.
    ground->GetFixtureList()->SetFriction(0.5f);
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.52f));
    AddBox(box, 0.5f, 0.5f, 1.0f, 0.5f);
    box->SetLinearVelocity(b2Vec2(6.0f, 0.0f));
    world.Step(0.0f, 8, 3);
    audit.friction = world.GetContactList()->GetFriction();
    EXPECT_NEAR(audit.friction, 0.5f, 1e-6f);
    // Two seconds, well past the 1.2 s of sliding; about 72 sliding steps with two points each
    // leave ample room above the lower bounds below. The distance is 6 * 6 / (2 * 5) = 3.6.
    for (int i = 0; i < 120; ++i)
        world.Step(1.0f / 60.0f, 8, 3);
    EXPECT_GT(audit.points, 100);
    EXPECT_EQ(audit.violations, 0);
    // Sliding used the full bound, and friction stopped the box: 6 / (0.5 g) = 1.2 s.
    EXPECT_GT(audit.atBound, 50);
    EXPECT_NEAR(box->GetLinearVelocity().x, 0.0f, 0.05f);
    EXPECT_NEAR(box->GetPosition().x, 3.6f, 0.2f);
}
} // namespace worldtest
