/*
 * Drives Box2D joint solving by hand and checks the impulses, velocities and positions that come
 * out. A test builds bodies and a joint in a b2World, wraps the bodies in a Harness, then calls
 * InitVelocityConstraints, SolveVelocityConstraints and SolvePositionConstraints on the joint with
 * the harness data. The set-up call has to come first, because the later steps use the masses,
 * directions and biases it stores in the joint. V, W, C and A read the harness state by index, in
 * the order of the body list. Behaviour that needs time to build up is run through world.Step
 * instead.
 */
#include "Runtime/Physics2D/Solver/Tests/JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jointtest
{
using worldtest::AddBox;
using worldtest::MakeBody;

namespace
{
constexpr float kStep = 1.0f / 60.0f;

// Two free dynamic boxes `gap` apart along x, no gravity.
struct FreePair
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* a;
    b2Body* b;

    // Passing b2_staticBody for typeA pins body A, so that body B alone answers the joint. With
    // the default both bodies are dynamic and equally heavy, and an impulse between them splits
    // evenly.
    explicit FreePair(float gap, b2BodyType typeA = b2_dynamicBody)
    {
        a = MakeBody(&world, typeA, b2Vec2(0.0f, 0.0f));
        b = MakeBody(&world, b2_dynamicBody, b2Vec2(gap, 0.0f));
        AddBox(a, 0.25f, 0.25f);
        AddBox(b, 0.25f, 0.25f);
    }
};

// Measured on the harness positions of the first two bodies, so the result changes as soon as a
// position step writes to them, with no world step needed.
float Gap(const Harness& h) { return b2Distance(h.C(0), h.C(1)); }
} // namespace

TEST(SolverDistanceJoint, RigidJointCorrectsAtMostMaxLinearCorrectionAndSucceedsWithinTheSlop)
{
    // The start is 1 too long: gap 3, length 2. Five corrections close it, so each is worth 0.2
    // and the gap runs 3.0, 2.8, 2.6, 2.4, 2.2, 2.0.
    FreePair p(3.0f);
    b2DistanceJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.length = 2.0f;
    b2DistanceJoint* j = static_cast<b2DistanceJoint*>(p.world.CreateJoint(&d));
    Harness h({p.a, p.b}, kStep);
    j->InitVelocityConstraints(h.data);

    const float maxCorrection = b2_runtimeSettings.maxLinearCorrection;
    float gap = Gap(h);
    bool solved = false;
    int iterations = 0;
    // The loop stops at the first success, and 20 is only a ceiling that keeps a joint that never
    // converges from hanging the test. The increment still runs after the successful pass, so the
    // final count includes it.
    for (; iterations < 20 && !solved; ++iterations)
    {
        solved = j->SolvePositionConstraints(h.data);
        // The difference is how far this one iteration pulled the bodies together. The relative
        // margin of 1e-5 absorbs float rounding; the next check makes sure no iteration pushes
        // them apart.
        EXPECT_LE(gap - Gap(h), maxCorrection * (1.0f + 1e-5f));
        EXPECT_GE(gap - Gap(h), 0.0f);
        gap = Gap(h);
    }
    EXPECT_TRUE(solved);
    EXPECT_EQ(iterations, 6); // five full corrections, then one within the slop
    EXPECT_NEAR(Gap(h), 2.0f, b2_linearSlop);
}

TEST(SolverDistanceJoint, SoftJointBiasFollowsTheSpringFormulaAndNeverCorrectsPositions)
{
    FreePair p(3.0f);
    b2DistanceJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.length = 2.0f;
    d.frequencyHz = 4.0f;
    d.dampingRatio = 0.5f;
    b2DistanceJoint* j = static_cast<b2DistanceJoint*>(p.world.CreateJoint(&d));
    // A step of 0.02 replaces kStep here, and it must be the same value in the harness and in the
    // formulas below, since gamma and bias both depend on it.
    const float h = 0.02f;
    Harness harness({p.a, p.b}, h);
    j->InitVelocityConstraints(harness.data);

    // Both boxes weigh 0.25: the effective mass along x is 1 / (4 + 4).
    const float m = 1.0f / (p.a->m_invMass + p.b->m_invMass);
    // Worked through: omega is 2 pi times 4, about 25.13; with m = 0.125 the damping is about 3.14
    // and the stiffness k about 78.96. That gives gamma = 1 / (0.02 * (3.14 + 0.02 * 78.96)),
    // about 10.59.
    const float omega = 6.28318548f * 4.0f;
    const float damping = 2.0f * m * 0.5f * omega;
    const float k = m * omega * omega;
    const float gamma = 1.0f / (h * (damping + h * k));
    EXPECT_FLOAT_EQ(j->m_gamma, gamma);
    // The stretch of 1 times h * k * gamma comes to about 16.73. A joint stretched the other way
    // would get a bias of the opposite sign.
    EXPECT_FLOAT_EQ(j->m_bias, (3.0f - 2.0f) * h * k * gamma);
    // Gamma is added to the inverse masses before inverting, which softens the constraint: 1 / (8
    // + 10.59) is about 0.054, against 0.125 for the rigid joint.
    EXPECT_FLOAT_EQ(j->m_mass, 1.0f / (p.a->m_invMass + p.b->m_invMass + gamma));

    const b2Vec2 before = harness.C(1);
    // A soft joint reports success at once although it is still stretched by 1. Moving the bodies
    // here would cancel the spring, which is meant to act through velocities alone.
    EXPECT_TRUE(j->SolvePositionConstraints(harness.data));
    EXPECT_EQ(harness.C(1), before);
}

TEST(SolverRopeJoint, SlackClosesNoFasterThanOneStepAndTheRopeNeverPushes)
{
    struct Case
    {
        float separatingSpeed; // of body B, along +x
        bool pulls;
    };
    // Remaining slack 2 at 60 Hz allows separating at up to 120.
    const Case cases[] = {{10.0f, false}, {119.0f, false}, {-30.0f, false}, {200.0f, true}};
    for (const Case& c : cases)
    {
        // A fresh pair and joint for each case keep the accumulated impulse of one case from
        // leaking into the next through warm starting.
        FreePair p(3.0f);
        b2RopeJointDef d;
        d.bodyA = p.a;
        d.bodyB = p.b;
        d.maxLength = 5.0f;
        b2RopeJoint* j = static_cast<b2RopeJoint*>(p.world.CreateJoint(&d));
        p.b->SetLinearVelocity(b2Vec2(c.separatingSpeed, 0.0f));
        Harness h({p.a, p.b}, kStep);
        j->InitVelocityConstraints(h.data);
        for (int i = 0; i < 8; ++i)
        {
            j->SolveVelocityConstraints(h.data);
            // The accumulated impulse is checked after every iteration, not just the last.
            // Negative means pulling the bodies together, so a positive value at any point would
            // be a rope that pushes.
            EXPECT_LE(j->m_impulse, 0.0f);
        }
        if (c.pulls)
        {
            EXPECT_LT(j->m_impulse, 0.0f) << c.separatingSpeed;
            // Separating at 200 is 80 too fast. With an effective mass of 0.125 the impulse is
            // -10, which changes each body by 40: A goes to 40 and B to 160, leaving exactly the
            // permitted 120.
            EXPECT_NEAR(h.V(1).x - h.V(0).x, 120.0f, 0.01f);
        }
        else
        {
            EXPECT_EQ(j->m_impulse, 0.0f) << c.separatingSpeed;
            // Exact equality is intended: a rope that stays slack applies no impulse, so the speed
            // must come through without even a rounding change.
            EXPECT_EQ(h.V(1).x, c.separatingSpeed);
        }
    }
}

TEST(SolverRopeJoint, AStretchedRopeIsPulledInByAtMostMaxLinearCorrection)
{
    FreePair p(6.0f);
    b2RopeJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.maxLength = 5.0f;
    b2RopeJoint* j = static_cast<b2RopeJoint*>(p.world.CreateJoint(&d));
    Harness h({p.a, p.b}, kStep);
    j->InitVelocityConstraints(h.data);
    float gap = Gap(h);
    bool solved = false;
    for (int i = 0; i < 20 && !solved; ++i)
    {
        solved = j->SolvePositionConstraints(h.data);
        EXPECT_LE(gap - Gap(h), b2_runtimeSettings.maxLinearCorrection * (1.0f + 1e-5f));
        gap = Gap(h);
    }
    EXPECT_TRUE(solved);
    // Bounded on one side only, because a rope shorter than its maximum is valid. The distance
    // joint test needs a two-sided check instead.
    EXPECT_LT(Gap(h), 5.0f + b2_linearSlop);

    // Slack rope: the position step leaves the bodies alone.
    FreePair q(3.0f);
    // The definition is reused with its maxLength of 5. Both bodies have to be replaced, since a
    // joint must connect bodies of the world that creates it. A gap of 3 leaves 2 of slack.
    d.bodyA = q.a;
    d.bodyB = q.b;
    b2RopeJoint* slack = static_cast<b2RopeJoint*>(q.world.CreateJoint(&d));
    Harness g({q.a, q.b}, kStep);
    slack->InitVelocityConstraints(g.data);
    EXPECT_TRUE(slack->SolvePositionConstraints(g.data));
    EXPECT_EQ(g.C(1), b2Vec2(3.0f, 0.0f));
}

TEST(SolverDistanceAndRopeJoints, CoincidentAnchorsGiveNoImpulse)
{
    for (b2JointType type : {e_distanceJoint, e_ropeJoint})
    {
        // A gap of 0.002 is below b2_linearSlop, too short to give a reliable direction. Dividing
        // by such a length would let noise decide where the impulse points, so the joint has to
        // work without an axis.
        FreePair p(0.002f);
        b2Joint* j = nullptr;
        if (type == e_distanceJoint)
        {
            b2DistanceJointDef d;
            d.bodyA = p.a;
            d.bodyB = p.b;
            d.length = 1.0f;
            j = p.world.CreateJoint(&d);
            // A leftover impulse is planted so that warm starting has something to apply. Starting
            // from zero, the checks below would pass even if the missing direction were ignored.
            // The rope gets a negative one, the sign it can really hold.
            static_cast<b2DistanceJoint*>(j)->m_impulse = 0.5f;
        }
        else
        {
            b2RopeJointDef d;
            d.bodyA = p.a;
            d.bodyB = p.b;
            d.maxLength = 1.0f;
            j = p.world.CreateJoint(&d);
            static_cast<b2RopeJoint*>(j)->m_impulse = -0.5f;
        }
        p.a->SetLinearVelocity(b2Vec2(1.0f, 2.0f));
        p.b->SetLinearVelocity(b2Vec2(-3.0f, 0.5f));
        Harness h({p.a, p.b}, kStep);
        j->InitVelocityConstraints(h.data);
        if (type == e_ropeJoint)
        {
            // The set-up ends before the warm start: the old impulse is gone.
            EXPECT_EQ(static_cast<b2RopeJoint*>(j)->m_impulse, 0.0f);
            EXPECT_EQ(static_cast<b2RopeJoint*>(j)->m_mass, 0.0f);
            EXPECT_EQ(h.V(0), b2Vec2(1.0f, 2.0f));
            EXPECT_EQ(h.V(1), b2Vec2(-3.0f, 0.5f));
        }
        // The baseline is taken after the set-up, so the comparison covers the velocity step
        // alone. The set-up's own effect on the velocities is checked in the rope branch above.
        const b2Vec2 vA = h.V(0);
        const b2Vec2 vB = h.V(1);
        j->SolveVelocityConstraints(h.data);
        EXPECT_EQ(h.V(0), vA) << type;
        EXPECT_EQ(h.V(1), vB) << type;
        // The force is compared rather than the stored impulse, which covers both kinds: with a
        // zero direction the force is zero whatever scalar the joint still holds.
        EXPECT_EQ(j->GetReactionForce(60.0f), b2Vec2(0.0f, 0.0f)) << type;
    }
}

TEST(SolverWeldJoint, WithoutRotationOnlyThePointIsHeld)
{
    FreePair p(1.0f);
    // Fixed rotation gives both bodies zero inverse inertia, so the angular row of the weld's 3x3
    // mass has nothing to invert. The set-up must then fall back to the 2x2 point part and leave
    // the third row at zero, as checked below.
    p.a->SetFixedRotation(true);
    p.b->SetFixedRotation(true);
    b2WeldJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    // A's anchor at (1, 0) meets the centre of B, so the point is already satisfied and only the
    // velocities differ.
    d.localAnchorA = b2Vec2(1.0f, 0.0f);
    d.referenceAngle = 0.5f; // would turn the bodies if the angle were solved
    b2WeldJoint* j = static_cast<b2WeldJoint*>(p.world.CreateJoint(&d));
    p.b->SetLinearVelocity(b2Vec2(0.0f, 2.0f));
    Harness h({p.a, p.b}, kStep, false);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->m_mass.ez.z, 0.0f);
    EXPECT_EQ(j->m_mass.ex.z, 0.0f);
    j->SolveVelocityConstraints(h.data);
    EXPECT_EQ(j->m_impulse.z, 0.0f);
    EXPECT_NEAR(h.V(0).y, h.V(1).y, 1e-5f);
    // Equal masses share the momentum: B's speed of 2 and A's 0 both become (0 + 2) / 2 = 1.
    EXPECT_NEAR(h.V(0).y, 1.0f, 1e-5f);
    j->SolvePositionConstraints(h.data);
    // The angles must be untouched to the last bit, even though they are 0.5 away from the
    // reference angle.
    EXPECT_EQ(h.A(0), 0.0f);
    EXPECT_EQ(h.A(1), 0.0f);
}

TEST(SolverWeldJoint, RigidWeldHoldsPointAndAngleAndTheSoftOneSwingsBack)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* beam = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, 0.0f));
    AddBox(beam, 1.0f, 0.1f);
    b2WeldJointDef d;
    d.bodyA = ground;
    d.bodyB = beam;
    // The beam is welded 1 to the left of its centre, so gravity pulls at it with a lever arm and
    // loads the angle as well as the point.
    d.localAnchorB = b2Vec2(-1.0f, 0.0f);
    b2WeldJoint* j = static_cast<b2WeldJoint*>(world.CreateJoint(&d));
    for (int i = 0; i < 120; ++i)
        world.Step(kStep, 8, 3);
    EXPECT_NEAR(b2Distance(j->GetAnchorA(), j->GetAnchorB()), 0.0f, 0.01f);
    EXPECT_NEAR(beam->GetAngle(), 0.0f, 0.02f);

    // Writing the fields directly turns the rigid weld into a soft one without rebuilding it, but
    // wakes nobody. After two seconds at rest the beam may be asleep, and a sleeping body is
    // skipped by the step, hence the SetAwake call below.
    j->m_frequencyHz = 2.0f;
    j->m_dampingRatio = 0.5f;
    beam->SetAwake(true);
    float lowest = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        world.Step(kStep, 8, 3);
        // The minimum over the whole run is kept because the spring swings back, so the final
        // angle alone could miss the sag. Sagging is negative: the beam extends to the right and
        // its free end drops clockwise.
        lowest = b2Min(lowest, beam->GetAngle());
    }
    EXPECT_LT(lowest, -0.02f); // the spring gives
    EXPECT_NEAR(b2Distance(j->GetAnchorA(), j->GetAnchorB()), 0.0f, 0.01f);
}

TEST(SolverFrictionJoint, ImpulsesStayWithinStepTimesTheMaximums)
{
    FreePair p(1.0f, b2_staticBody);
    b2FrictionJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.maxForce = 10.0f;
    d.maxTorque = 1.0f;
    b2FrictionJoint* j = static_cast<b2FrictionJoint*>(p.world.CreateJoint(&d));
    // The speed is 50 (a 3-4-5 triangle), and stopping a mass of 0.25 would take an impulse of
    // 12.5. The limit is 0.02 * 10 = 0.2, so the joint is certain to hit it.
    p.b->SetLinearVelocity(b2Vec2(30.0f, -40.0f));
    p.b->SetAngularVelocity(25.0f);
    const float h = 0.02f;
    Harness harness({p.a, p.b}, h);
    j->InitVelocityConstraints(harness.data);
    for (int i = 0; i < 8; ++i)
    {
        j->SolveVelocityConstraints(harness.data);
        // The limit applies to the length of the impulse vector, not to each component. Clamping x
        // and y separately would allow up to 0.28 on a diagonal and bend the direction.
        EXPECT_LE(j->m_linearImpulse.Length(), h * 10.0f * (1.0f + 1e-5f));
        EXPECT_LE(std::fabs(j->m_angularImpulse), h * 1.0f * (1.0f + 1e-6f));
    }
    EXPECT_NEAR(j->m_linearImpulse.Length(), 0.2f, 1e-5f);
    // The limited impulse points against the motion.
    EXPECT_LT(j->m_linearImpulse.x, 0.0f);
    EXPECT_GT(j->m_linearImpulse.y, 0.0f);
    EXPECT_TRUE(j->SolvePositionConstraints(harness.data));

    // A slow body is stopped outright.
    p.b->SetLinearVelocity(b2Vec2(0.1f, 0.0f));
    p.b->SetAngularVelocity(0.0f);
    Harness slow({p.a, p.b}, h, false);
    j->InitVelocityConstraints(slow.data);
    j->SolveVelocityConstraints(slow.data);
    EXPECT_NEAR(slow.V(1).x, 0.0f, 1e-5f);
}

TEST(SolverMotorJoint, AngularErrorAddsCorrectionFactorTimesInvDt)
{
    FreePair p(0.0f, b2_staticBody);
    // B is turned by 1 radian while the definition leaves the angular offset at its default, which
    // makes the whole angle the error. Both bodies share a position, so there is no linear error
    // to mix in.
    p.b->SetTransform(b2Vec2(0.0f, 0.0f), 1.0f);
    b2MotorJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.maxForce = 1000.0f;
    d.maxTorque = 1000.0f;
    d.correctionFactor = 0.3f;
    b2MotorJoint* j = static_cast<b2MotorJoint*>(p.world.CreateJoint(&d));
    Harness h({p.a, p.b}, kStep, false);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->m_angularError, 1.0f);
    j->SolveVelocityConstraints(h.data);
    // Body A cannot turn, so body B takes the whole correction.
    EXPECT_FLOAT_EQ(h.W(1), -(1.0f / kStep) * 0.3f * 1.0f);
    EXPECT_NEAR(h.V(1).Length(), 0.0f, 1e-5f);
    EXPECT_TRUE(j->SolvePositionConstraints(h.data));
    EXPECT_EQ(j->GetAnchorA(), p.a->GetPosition());
    EXPECT_EQ(j->GetAnchorB(), p.b->GetPosition());

    // A small torque limit caps the accumulated angular impulse.
    j->m_maxTorque = 0.5f;
    Harness g({p.a, p.b}, kStep, false);
    j->InitVelocityConstraints(g.data);
    for (int i = 0; i < 8; ++i)
        j->SolveVelocityConstraints(g.data);
    // The cap is 0.5 / 60, about 0.0083, and the impulse must sit exactly on it: the same error of
    // 1 radian demands more than this limit can give.
    EXPECT_FLOAT_EQ(std::fabs(j->m_angularImpulse), kStep * 0.5f);
}

TEST(SolverMouseJoint, DampsTheTurnAtEverySetUpAndPullsTowardsTheTarget)
{
    FreePair p(0.0f, b2_staticBody);
    b2MouseJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.target = b2Vec2(0.0f, 0.0f);
    d.maxForce = 100.0f;
    d.frequencyHz = 0.0f;
    b2MouseJoint* j = static_cast<b2MouseJoint*>(p.world.CreateJoint(&d));
    p.b->SetAngularVelocity(2.0f);
    Harness h({p.a, p.b}, kStep, false);
    j->InitVelocityConstraints(h.data);
    // Set-up itself scales the angular velocity by 0.98, giving 1.96. Calling it again on the same
    // harness damps once more, to about 1.92, so an extra set-up call is not harmless.
    EXPECT_EQ(h.W(1), 0.98f * 2.0f);
    EXPECT_EQ(j->m_gamma, 0.0f);
    EXPECT_EQ(j->m_beta, 0.0f);
    j->InitVelocityConstraints(h.data);
    // The nested product repeats the order of the two multiplications. Folding it into 0.98 * 0.98
    // * 2 could round differently and break the exact comparison.
    EXPECT_EQ(h.W(1), 0.98f * (0.98f * 2.0f));

    // A spring pulls body B's grabbed point to the target, within maxForce.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
    AddBox(box, 0.5f, 0.5f);
    b2MouseJointDef m;
    m.bodyA = ground;
    m.bodyB = box;
    m.target = b2Vec2(0.25f, 0.0f);
    m.maxForce = 50.0f;
    m.frequencyHz = 5.0f;
    m.dampingRatio = 0.7f;
    b2MouseJoint* mouse = static_cast<b2MouseJoint*>(world.CreateJoint(&m));
    // Creation turns the target into a point fixed on body B, here 0.25 right of its centre.
    // Moving the target afterwards drags that point, not the centre.
    EXPECT_EQ(mouse->m_localAnchorB, b2Vec2(0.25f, 0.0f));
    // The field is written directly, which would not wake a sleeping body; the box has only just
    // been created and is still awake.
    mouse->m_targetA = b2Vec2(3.25f, 1.0f);
    for (int i = 0; i < 240; ++i)
    {
        world.Step(kStep, 8, 3);
        // The per-step cap is 50 / 60, about 0.83. It is checked on every step because the pull is
        // strongest early on, while the target is far away.
        EXPECT_LE(mouse->m_impulse.Length(), kStep * 50.0f * (1.0f + 1e-5f));
    }
    EXPECT_NEAR(b2Distance(mouse->GetAnchorB(), b2Vec2(3.25f, 1.0f)), 0.0f, 0.02f);

    mouse->ShiftOrigin(b2Vec2(1.0f, 1.0f));
    // Shifting subtracts the new origin from the target: (3.25 - 1, 1 - 1) = (2.25, 0). For this
    // joint anchor A is the target, not a point on body A.
    EXPECT_EQ(mouse->GetAnchorA(), b2Vec2(2.25f, 0.0f));
}

TEST(SolverPulleyJoint, RatioTwoLiftsADoubleTheDescentOfB)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(-2.0f, 5.0f));
    // A kinematic B ignores the rope's impulses and descends at exactly its set speed, so all of
    // the response shows up in A.
    b2Body* b = MakeBody(&world, b2_kinematicBody, b2Vec2(2.0f, 5.0f));
    AddBox(a, 0.5f, 0.5f);
    AddBox(b, 0.5f, 0.5f);
    b2PulleyJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.groundAnchorA = b2Vec2(-2.0f, 10.0f);
    d.groundAnchorB = b2Vec2(2.0f, 10.0f);
    d.lengthA = 5.0f;
    d.lengthB = 5.0f;
    d.ratio = 2.0f;
    b2PulleyJoint* j = static_cast<b2PulleyJoint*>(world.CreateJoint(&d));
    // The constant is lengthA + ratio * lengthB = 5 + 2 * 5 = 15, and the joint keeps that sum
    // fixed.
    EXPECT_EQ(j->m_constant, 15.0f);

    b->SetLinearVelocity(b2Vec2(0.0f, -1.0f));
    for (int i = 0; i < 60; ++i)
        world.Step(kStep, 8, 3);
    const float descent = 5.0f - b->GetPosition().y;
    EXPECT_NEAR(descent, 1.0f, 1e-4f);
    // After one second side B is 6 long, so side A must be 15 - 2 * 6 = 3: A has risen by 2 while
    // B sank by 1.
    EXPECT_NEAR(a->GetPosition().y - 5.0f, 2.0f * descent, 0.01f);
    EXPECT_NEAR(a->GetPosition().x, -2.0f, 1e-3f);

    j->ShiftOrigin(b2Vec2(1.0f, 2.0f));
    // Both ground anchors are world points, so both move by the subtracted origin: (-2 - 1, 10 -
    // 2) and (2 - 1, 10 - 2).
    EXPECT_EQ(j->m_groundAnchorA, b2Vec2(-3.0f, 8.0f));
    EXPECT_EQ(j->m_groundAnchorB, b2Vec2(1.0f, 8.0f));
}

TEST(SolverPulleyJoint, ASideShorterThanTheThresholdHasNoDirection)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    // Body A hangs only 5 - 4.96 = 0.04 below its ground anchor, while side B is 2 long and keeps
    // a usable direction.
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 4.96f));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 3.0f));
    AddBox(a, 0.25f, 0.25f);
    AddBox(b, 0.25f, 0.25f);
    b2PulleyJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.groundAnchorA = b2Vec2(0.0f, 5.0f);
    d.groundAnchorB = b2Vec2(3.0f, 5.0f);
    d.lengthA = 1.0f;
    d.lengthB = 2.0f;
    d.ratio = 1.0f;
    b2PulleyJoint* j = static_cast<b2PulleyJoint*>(world.CreateJoint(&d));
    a->SetLinearVelocity(b2Vec2(0.0f, -3.0f));
    Harness h({a, b}, kStep, false);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->m_uA, b2Vec2(0.0f, 0.0f));
    j->SolveVelocityConstraints(h.data);
    // With a zero direction on side A, its speed neither enters the constraint nor is changed by
    // it, so A keeps falling at 3.
    EXPECT_EQ(h.V(0), b2Vec2(0.0f, -3.0f));
}

TEST(SolverGearJoint, CouplesTwoJointsAndItsPositionStepAlwaysSucceeds)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
    b2Body* wheel = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 2.0f));
    b2Body* rack = MakeBody(&world, b2_dynamicBody, b2Vec2(3.0f, 2.0f));
    AddBox(wheel, 0.5f, 0.5f);
    AddBox(rack, 0.5f, 0.5f);
    b2RevoluteJointDef r;
    r.bodyA = ground;
    r.bodyB = wheel;
    // The ground sits at the origin unrotated, so the wheel's world position doubles as the
    // ground's local anchor and the joint starts without error.
    r.localAnchorA = wheel->GetPosition();
    b2Joint* revolute = world.CreateJoint(&r);
    b2PrismaticJointDef s;
    s.bodyA = ground;
    s.bodyB = rack;
    s.localAnchorA = rack->GetPosition();
    s.localAxisA = b2Vec2(1.0f, 0.0f);
    b2Joint* prismatic = world.CreateJoint(&s);
    b2GearJoint* gear = static_cast<b2GearJoint*>(MakeGear(&world, revolute, prismatic, 2.0f));
    ASSERT_NE(gear, nullptr);
    // Both coordinates start at zero, so the constant is 0 + 2 * 0. The later sum of angle and
    // doubled translation is measured against this value.
    EXPECT_EQ(gear->m_constant, 0.0f);

    // angle + 2 × translation stays at its start.
    wheel->SetAngularVelocity(1.0f);
    for (int i = 0; i < 60; ++i)
        world.Step(kStep, 8, 3);
    const float angle = wheel->GetAngle();
    const float translation = static_cast<b2PrismaticJoint*>(prismatic)->GetJointTranslation();
    // Guards the next check: wheel and rack both standing still would also give a sum of zero.
    EXPECT_GT(std::fabs(angle), 0.05f);
    EXPECT_NEAR(angle + 2.0f * translation, 0.0f, 0.01f);

    // A huge error is corrected in part and still reported as solved.
    wheel->SetTransform(wheel->GetPosition(), 40.0f);
    // The gear acts on the bodies of both joints it couples, so the wheel, the rack and the shared
    // ground all need a place in the harness.
    Harness h({wheel, rack, ground}, kStep, false);
    gear->InitVelocityConstraints(h.data);
    EXPECT_TRUE(gear->SolvePositionConstraints(h.data));

    // Warm starting applies the impulse unscaled by the step ratio.
    gear->m_impulse = 0.5f;
    Harness w({wheel, rack, ground}, kStep, true, 0.25f);
    gear->InitVelocityConstraints(w.data);
    // Scaling by the ratio of 0.25 would have left 0.125 here.
    EXPECT_EQ(gear->m_impulse, 0.5f);
}

// With warm starting off every kind starts its step from zero impulses.
TEST(SolverJointKinds, WarmStartingOffStartsEveryKindAtZero)
{
    const b2JointType kinds[] = {e_revoluteJoint, e_prismaticJoint, e_distanceJoint, e_pulleyJoint, e_mouseJoint, e_wheelJoint,
                                 e_weldJoint,     e_frictionJoint,  e_ropeJoint,     e_motorJoint,  e_gearJoint};
    for (b2JointType type : kinds)
    {
        b2World world(b2Vec2(0.0f, -10.0f));
        b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0.0f, 0.0f));
        b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(1.0f, -1.5f));
        b2Body* c = MakeBody(&world, b2_dynamicBody, b2Vec2(-1.0f, -1.5f));
        for (b2Body* x : {a, b, c})
        {
            AddBox(x, 0.25f, 0.25f);
            x->SetLinearVelocity(b2Vec2(0.5f, -1.0f));
        }
        b->SetAngularVelocity(2.0f);
        b->SetLinearVelocity(b2Vec2(40.0f, -60.0f)); // faster than the rope's slack allows
        b2Joint* j = nullptr;
        // A gear is built on two existing joints, a revolute a-b and a prismatic a-c, which is
        // what the third body is for. The other kinds connect a and b directly.
        if (type == e_gearJoint)
            j = MakeGear(&world, MakeJoint(&world, e_revoluteJoint, a, b), MakeJoint(&world, e_prismaticJoint, a, c), 1.5f);
        else
            j = MakeJoint(&world, type, a, b);
        ASSERT_NE(j, nullptr) << type;

        // Warm-started iterations leave impulses behind.
        Harness warm({a, b, c}, kStep, true);
        j->InitVelocityConstraints(warm.data);
        for (int i = 0; i < 8; ++i)
            j->SolveVelocityConstraints(warm.data);
        // Either value may be the one that carries the load, depending on the kind. Unless
        // something is non-zero here, the zero checks after the cold set-up would prove nothing.
        // Passing 1.0f as the inverse step returns plain impulses.
        const bool hadImpulse = j->GetReactionForce(1.0f).LengthSquared() > 0.0f || j->GetReactionTorque(1.0f) != 0.0f;
        EXPECT_TRUE(hadImpulse) << type;

        // The joint still holds its impulses from the warm run. Only the set-up runs before the
        // checks, so nothing but that call can have cleared them.
        Harness cold({a, b, c}, kStep, false);
        j->InitVelocityConstraints(cold.data);
        EXPECT_EQ(j->GetReactionForce(1.0f), b2Vec2(0.0f, 0.0f)) << type;
        EXPECT_EQ(j->GetReactionTorque(1.0f), 0.0f) << type;
    }
}
} // namespace jointtest
