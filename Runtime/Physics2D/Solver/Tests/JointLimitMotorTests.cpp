/*
 * Checks limits, motors and springs of revolute, prismatic and wheel joints, mainly on a body B
 * joined to a static body A. The limit state is chosen in InitVelocityConstraints from the joint's
 * angle or translation, and the velocity and position steps then act on that state, so each
 * Harness test runs the set-up first. Setters are tested on live joints for waking bodies and
 * clearing stored impulses. Longer runs go through world.Step to see where the joint settles.
 */
#include "Runtime/Physics2D/Solver/Tests/JointTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace jointtest
{
using worldtest::AddBox;
using worldtest::MakeBody;

constexpr float kDeg = 0.017453292f;
constexpr float kDt = 1.0f / 60.0f;

// A static body A at the origin and a dynamic box B at `at`, angle `angle`.
struct Pair
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    b2Body* a;
    b2Body* b;

    explicit Pair(b2Vec2 at = b2Vec2(0.0f, 0.0f), float angle = 0.0f)
    {
        a = MakeBody(&world, b2_staticBody, b2Vec2(0.0f, 0.0f));
        b = MakeBody(&world, b2_dynamicBody, at);
        AddBox(b, 0.5f, 0.5f);
        // The angle is applied here because MakeBody is given only a position. It has to be in
        // place before a joint is created or a harness built, so that both see the turned body.
        b->SetTransform(at, angle);
    }

    b2RevoluteJoint* Revolute(float lower, float upper, bool limit = true)
    {
        b2RevoluteJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        // Body A lies unrotated at the origin, so B's world position is also its local anchor and
        // the point constraint starts without error. The joint angle then equals B's own angle.
        d.localAnchorA = b->GetPosition();
        d.enableLimit = limit;
        d.lowerAngle = lower;
        d.upperAngle = upper;
        return static_cast<b2RevoluteJoint*>(world.CreateJoint(&d));
    }

    // The limits are stored as given and always switched on. The axis need not have unit length,
    // and with the default anchors the translation is B's position along it.
    b2PrismaticJoint* Prismatic(float lower, float upper, b2Vec2 axis = b2Vec2(1.0f, 0.0f))
    {
        b2PrismaticJointDef d;
        d.bodyA = a;
        d.bodyB = b;
        d.localAxisA = axis;
        d.enableLimit = true;
        d.lowerTranslation = lower;
        d.upperTranslation = upper;
        return static_cast<b2PrismaticJoint*>(world.CreateJoint(&d));
    }
};

TEST(SolverRevoluteJoint, LimitStateFollowsTheAngleAndTheLimitGap)
{
    struct Case
    {
        float lower, upper, angle;
        b2LimitState expected;
    };
    // A gap of 3 degrees (0.052 rad) counts as equal limits wherever the angle is, even outside
    // the range. A gap of 5 degrees (0.087) does not, so there the angle decides: 0.1 is above the
    // range, 0.04 inside, and exactly 0 already counts as the lower limit.
    const Case cases[] = {
        {0.0f, 3.0f * kDeg, 0.2f, e_equalLimits},  {0.0f, 3.0f * kDeg, -0.2f, e_equalLimits}, {0.0f, 5.0f * kDeg, -0.01f, e_atLowerLimit},
        {0.0f, 5.0f * kDeg, 0.0f, e_atLowerLimit}, {0.0f, 5.0f * kDeg, 0.1f, e_atUpperLimit}, {0.0f, 5.0f * kDeg, 0.04f, e_inactiveLimit},
        {1.0f, -1.0f, 0.0f, e_atLowerLimit}, // stored unordered: angle <= lower comes first
    };
    for (const Case& c : cases)
    {
        Pair p(b2Vec2(0.0f, 0.0f), c.angle);
        b2RevoluteJoint* j = p.Revolute(c.lower, c.upper);
        Harness h({p.a, p.b}, kDt);
        j->InitVelocityConstraints(h.data);
        EXPECT_EQ(j->GetLimitState(), c.expected) << c.lower << " " << c.upper << " " << c.angle;
    }

    // With the limit off the state stays inactive whatever the angle.
    Pair p(b2Vec2(0.0f, 0.0f), 2.0f);
    b2RevoluteJoint* j = p.Revolute(0.0f, 0.1f, false);
    Harness h({p.a, p.b}, kDt);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->GetLimitState(), e_inactiveLimit);
}

TEST(SolverRevoluteJoint, EqualLimitsHoldTheAngleAtTheLowerAngle)
{
    Pair p(b2Vec2(0.0f, 0.0f), 0.3f);
    p.b->SetAngularVelocity(2.0f);
    // The two limits differ by 3 degrees, close enough to be treated as one. B starts outside them
    // at 0.3 and turns further away.
    b2RevoluteJoint* j = p.Revolute(0.1f, 0.1f + 3.0f * kDeg);
    for (int i = 0; i < 120; ++i)
        p.world.Step(kDt, 8, 3);
    EXPECT_EQ(j->GetLimitState(), e_equalLimits);
    // The upper limit is 3 degrees from the target and the tolerance is 2, so settling at the
    // upper angle would fail this check.
    EXPECT_NEAR(j->GetJointAngle(), 0.1f, 2.0f * kDeg);
}

TEST(SolverRevoluteJoint, PositionCorrectionTurnsAtMostMaxAngularCorrectionPerIteration)
{
    const float maxCorrection = b2_runtimeSettings.maxAngularCorrection;
    EXPECT_NEAR(maxCorrection, 8.0f * kDeg, 1e-6f);
    struct Case
    {
        float lower, upper, angle;
    };
    // Equal limits are approached from both sides, then a lone lower limit from below and a lone
    // upper one from above, so every correcting state is covered.
    const Case cases[] = {{0.0f, 0.0f, 0.7f}, {0.0f, 0.0f, -0.7f}, {0.0f, 1.0f, -0.6f}, {-1.0f, 0.0f, 0.6f}};
    for (const Case& c : cases)
    {
        Pair p(b2Vec2(0.0f, 0.0f), c.angle);
        b2RevoluteJoint* j = p.Revolute(c.lower, c.upper);
        Harness h({p.a, p.b}, kDt);
        j->InitVelocityConstraints(h.data);
        float angle = h.A(1);
        bool solved = false;
        int iterations = 0;
        for (; iterations < 50 && !solved; ++iterations)
        {
            solved = j->SolvePositionConstraints(h.data);
            // The turn is measured per iteration from the previous angle, so a jump that
            // overshoots in one go is caught even if the end result is right. The cap of 8 degrees
            // is about 0.14 rad.
            const float turned = std::fabs(h.A(1) - angle);
            EXPECT_LE(turned, maxCorrection * (1.0f + 1e-5f)) << c.angle;
            angle = h.A(1);
        }
        EXPECT_TRUE(solved) << c.angle;
        EXPECT_GE(iterations, 5) << c.angle; // 0.6 rad takes at least five 8-degree turns
    }
}

TEST(SolverRevoluteJoint, AtTheLowerLimitAPullingImpulseReleasesTheLimit)
{
    Pair p(b2Vec2(0.0f, 0.0f), -0.01f);
    b2RevoluteJoint* j = p.Revolute(0.0f, 1.0f);
    p.b->SetAngularVelocity(3.0f); // turning away from the limit
    // Warm starting is off so that the impulse checked below comes from this single solve.
    Harness h({p.a, p.b}, kDt, false);
    j->InitVelocityConstraints(h.data);
    ASSERT_EQ(j->GetLimitState(), e_atLowerLimit);
    j->SolveVelocityConstraints(h.data);
    // Holding B at the limit would need a negative impulse, which is a pull. A lower limit may
    // only push, so the solver drops the limit row and solves the point alone. The spin of 3 stays
    // as it was.
    EXPECT_EQ(j->m_impulse.z, 0.0f);
    EXPECT_FLOAT_EQ(h.W(1), 3.0f);

    // Turning into the limit keeps a pushing limit impulse and stops the turn.
    Pair q(b2Vec2(0.0f, 0.0f), -0.01f);
    b2RevoluteJoint* k = q.Revolute(0.0f, 1.0f);
    q.b->SetAngularVelocity(-3.0f);
    Harness g({q.a, q.b}, kDt, false);
    k->InitVelocityConstraints(g.data);
    k->SolveVelocityConstraints(g.data);
    EXPECT_GT(k->m_impulse.z, 0.0f);
    EXPECT_NEAR(g.W(1), 0.0f, 1e-4f);
}

TEST(SolverRevoluteJoint, SettersWakeBothBodiesAndLimitSettersResetTheLimitImpulse)
{
    Pair p;
    // The pair's static body cannot show waking, so a second dynamic body takes its place in this
    // joint.
    b2Body* other = MakeBody(&p.world, b2_dynamicBody, b2Vec2(3.0f, 0.0f));
    AddBox(other, 0.5f, 0.5f);
    b2RevoluteJointDef d;
    d.bodyA = other;
    d.bodyB = p.b;
    d.localAnchorA = b2Vec2(-3.0f, 0.0f);
    b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(p.world.CreateJoint(&d));

    // Run before each setter, so that an awake body afterwards can only be the work of that one
    // call.
    auto sleep = [&] {
        other->SetAwake(false);
        p.b->SetAwake(false);
    };
    auto bothAwake = [&] { return other->IsAwake() && p.b->IsAwake(); };

    sleep();
    // Motor setters wake both bodies even when the value does not change. The limit setters below
    // differ: they act only on a real change.
    j->EnableMotor(false); // unchanged flag
    EXPECT_TRUE(bothAwake());
    sleep();
    j->SetMotorSpeed(0.0f);
    EXPECT_TRUE(bothAwake());
    sleep();
    j->SetMaxMotorTorque(0.0f);
    EXPECT_TRUE(bothAwake());

    sleep();
    j->EnableLimit(false); // unchanged: nothing happens
    EXPECT_FALSE(other->IsAwake());
    // A stale limit impulse is planted to show that it is cleared. It was built up under the old
    // limit, and warm starting with it under a new one would kick the bodies.
    j->m_impulse.z = 2.0f;
    j->EnableLimit(true);
    EXPECT_TRUE(bothAwake());
    EXPECT_EQ(j->m_impulse.z, 0.0f);

    sleep();
    j->m_impulse.z = 2.0f;
    // Lower above upper is accepted and stored as given, without swapping. Repeating the same pair
    // later counts as no change and lets the bodies sleep on.
    j->SetLimits(0.5f, -0.5f);
    EXPECT_TRUE(bothAwake());
    EXPECT_EQ(j->m_impulse.z, 0.0f);
    EXPECT_EQ(j->m_lowerAngle, 0.5f);
    EXPECT_EQ(j->m_upperAngle, -0.5f);
    sleep();
    j->SetLimits(0.5f, -0.5f);
    EXPECT_FALSE(other->IsAwake());

    other->SetAngularVelocity(1.25f);
    p.b->SetAngularVelocity(-0.5f);
    // Joint speed is B's spin minus A's: -0.5 - 1.25 = -1.75.
    EXPECT_EQ(j->GetJointSpeed(), -0.5f - 1.25f);
    j->m_motorImpulse = 0.25f;
    // Motor torque is the stored impulse times the inverse step, 0.25 * 60 = 15. Reaction torque
    // comes from the limit impulse alone, which is zero here, so the motor does not appear in it.
    EXPECT_EQ(j->GetMotorTorque(60.0f), 15.0f);
    EXPECT_EQ(j->GetReactionTorque(60.0f), 0.0f);
}

TEST(SolverRevoluteJoint, MotorDrivesTheRelativeSpeedWithinItsTorque)
{
    Pair p;
    b2RevoluteJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.enableMotor = true;
    d.motorSpeed = 2.0f;
    d.maxMotorTorque = 1000.0f;
    b2RevoluteJoint* j = static_cast<b2RevoluteJoint*>(p.world.CreateJoint(&d));
    for (int i = 0; i < 10; ++i)
        p.world.Step(kDt, 8, 3);
    EXPECT_NEAR(p.b->GetAngularVelocity(), 2.0f, 1e-3f);

    // A torque of 0.01 allows an impulse of only about 0.00017 per step, while the new target of
    // -50 asks for far more. The limit is checked after every step.
    j->SetMaxMotorTorque(0.01f);
    j->SetMotorSpeed(-50.0f);
    for (int i = 0; i < 10; ++i)
    {
        p.world.Step(kDt, 8, 3);
        EXPECT_LE(std::fabs(j->m_motorImpulse), kDt * 0.01f * (1.0f + 1e-6f));
    }
}

TEST(SolverPrismaticJoint, LimitsCloserThanTheThresholdAreEqualAndCorrectAtMostMaxLinearCorrection)
{
    const float maxCorrection = b2_runtimeSettings.maxLinearCorrection;
    for (float start : {1.0f, -1.0f})
    {
        Pair p(b2Vec2(start, 0.0f));
        // Limits 0.005 apart are treated as one, and B starts 1 away from them. Capped at 0.2 per
        // iteration, that takes at least five corrections.
        b2PrismaticJoint* j = p.Prismatic(0.0f, 0.005f);
        Harness h({p.a, p.b}, kDt);
        j->InitVelocityConstraints(h.data);
        ASSERT_EQ(j->GetLimitState(), e_equalLimits);

        // The velocity constraint holds the translation.
        h.velocities[1].v = b2Vec2(4.0f, 0.0f);
        j->SolveVelocityConstraints(h.data);
        // With equal limits the translation is locked in both directions, so the speed of 4 is
        // removed even when it points back towards the limits.
        EXPECT_NEAR(h.V(1).x, 0.0f, 1e-4f);

        float x = h.C(1).x;
        bool solved = false;
        int iterations = 0;
        for (; iterations < 30 && !solved; ++iterations)
        {
            solved = j->SolvePositionConstraints(h.data);
            EXPECT_LE(std::fabs(h.C(1).x - x), maxCorrection * (1.0f + 1e-5f)) << start;
            x = h.C(1).x;
        }
        EXPECT_TRUE(solved);
        EXPECT_GE(iterations, 5);
        EXPECT_NEAR(h.C(1).x, 0.0f, b2_linearSlop);
    }
    Pair p(b2Vec2(0.0f, 0.0f));
    // At 0.02 apart the limits are separate again. The translation of 0 sits exactly on the lower
    // one, which counts as touching it.
    b2PrismaticJoint* j = p.Prismatic(0.0f, 0.02f);
    Harness h({p.a, p.b}, kDt);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->GetLimitState(), e_atLowerLimit);
}

TEST(SolverPrismaticJoint, AMotorPushingIntoALimitIsSolvedAndStopped)
{
    // B starts at translation 1, exactly on the upper limit, and the motor drives it further in
    // the same direction.
    Pair p(b2Vec2(1.0f, 0.0f));
    b2PrismaticJoint* j = p.Prismatic(-1.0f, 1.0f);
    j->EnableMotor(true);
    j->SetMotorSpeed(5.0f);
    j->SetMaxMotorForce(1000.0f);
    Harness h({p.a, p.b}, kDt, false);
    j->InitVelocityConstraints(h.data);
    ASSERT_EQ(j->GetLimitState(), e_atUpperLimit);
    // Motor and limit are solved as separate constraints that disturb each other, so several
    // iterations are needed for them to balance.
    for (int i = 0; i < 8; ++i)
        j->SolveVelocityConstraints(h.data);
    // The two impulses oppose each other: the motor pushes outwards with a positive one and the
    // upper limit answers with a negative one.
    EXPECT_GT(j->m_motorImpulse, 0.0f);
    EXPECT_LT(j->m_impulse.z, 0.0f);
    EXPECT_LE(h.V(1).x, 1e-3f);
    EXPECT_EQ(j->GetMotorForce(60.0f), 60.0f * j->m_motorImpulse);

    // In a world the slider stays at the limit.
    for (int i = 0; i < 60; ++i)
        p.world.Step(kDt, 8, 3);
    // Unhindered, a speed of 5 would carry the slider far past 1 within this second. The next two
    // checks cover the sideways offset and the angle, which the joint also locks.
    EXPECT_NEAR(j->GetJointTranslation(), 1.0f, 0.01f);
    EXPECT_NEAR(p.b->GetPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(p.b->GetAngle(), 0.0f, 1e-4f);
}

TEST(SolverPrismaticJoint, AxisIsNormalisedAndSpeedAndTranslationReadTheBodies)
{
    Pair p(b2Vec2(0.0f, 2.0f));
    b2PrismaticJoint* j = p.Prismatic(-5.0f, 5.0f, b2Vec2(0.0f, 4.0f));
    // The axis of length 4 is scaled to 1, and the second axis is the first turned a quarter
    // counterclockwise. Left unscaled, the translation below would read 8 instead of 2.
    EXPECT_EQ(j->m_localXAxisA, b2Vec2(0.0f, 1.0f));
    EXPECT_EQ(j->m_localYAxisA, b2Vec2(-1.0f, 0.0f));
    EXPECT_FLOAT_EQ(j->GetJointTranslation(), 2.0f);
    p.b->SetLinearVelocity(b2Vec2(0.5f, -1.5f));
    // Only the part along the axis counts: the sideways 0.5 drops out and the vertical -1.5
    // remains.
    EXPECT_FLOAT_EQ(j->GetJointSpeed(), -1.5f);

    p.b->SetAwake(false);
    // Passing back the current flag shows that an unchanged value still wakes the body.
    j->EnableMotor(j->m_enableMotor);
    EXPECT_TRUE(p.b->IsAwake());
    p.b->SetAwake(false);
    j->SetLimits(1.0f, -1.0f);
    EXPECT_TRUE(p.b->IsAwake());
    EXPECT_EQ(j->m_lowerTranslation, 1.0f);
    EXPECT_EQ(j->m_upperTranslation, -1.0f);
}

TEST(SolverWheelJoint, WithoutSpringOrMotorEveryStepStartsFromZero)
{
    Pair p(b2Vec2(0.0f, 0.0f));
    b2WheelJointDef d;
    d.Initialize(p.a, p.b, p.b->GetPosition(), b2Vec2(0.0f, 1.0f));
    b2WheelJoint* j = static_cast<b2WheelJoint*>(p.world.CreateJoint(&d));
    // All three impulses are planted and warm starting is on, yet the set-up must clear them. The
    // unchanged velocity afterwards shows that none was applied on the way.
    j->m_impulse = 3.0f;
    j->m_springImpulse = 2.0f;
    j->m_motorImpulse = 1.0f;
    p.b->SetLinearVelocity(b2Vec2(0.0f, 1.0f));
    Harness h({p.a, p.b}, kDt, true);
    j->InitVelocityConstraints(h.data);
    EXPECT_EQ(j->m_impulse, 0.0f);
    EXPECT_EQ(j->m_springImpulse, 0.0f);
    EXPECT_EQ(j->m_motorImpulse, 0.0f);
    EXPECT_EQ(h.V(1), b2Vec2(0.0f, 1.0f));
}

TEST(SolverWheelJoint, TheSpringTurnedOffIsClearedAndTheSpringOnWarmStartsScaled)
{
    Pair p(b2Vec2(0.0f, 0.5f));
    b2WheelJointDef d;
    d.Initialize(p.a, p.b, p.b->GetPosition(), b2Vec2(0.0f, 1.0f));
    d.frequencyHz = 4.0f;
    d.dampingRatio = 0.7f;
    b2WheelJoint* j = static_cast<b2WheelJoint*>(p.world.CreateJoint(&d));
    j->m_impulse = 2.0f;
    j->m_springImpulse = 4.0f;
    {
        // The step ratio of 0.5 halves what is carried over, 2 to 1 and 4 to 2, because an impulse
        // belongs to a step length and a shorter step needs less of it.
        Harness h({p.a, p.b}, kDt, true, 0.5f);
        j->InitVelocityConstraints(h.data);
        EXPECT_EQ(j->m_impulse, 1.0f);
        EXPECT_EQ(j->m_springImpulse, 2.0f);
        EXPECT_GT(j->m_springMass, 0.0f);
    }
    j->m_frequencyHz = 0.0f;
    // The stale spring impulse is planted again. Without a spring it must be cleared rather than
    // carried along, even though the motor keeps the other impulses warm-started.
    j->m_springImpulse = 4.0f;
    j->EnableMotor(true); // keeps warm starting on
    j->SetMaxMotorTorque(1.0f);
    {
        Harness h({p.a, p.b}, kDt, true, 1.0f);
        j->InitVelocityConstraints(h.data);
        EXPECT_EQ(j->m_springImpulse, 0.0f);
        EXPECT_EQ(j->m_springMass, 0.0f);
        EXPECT_EQ(j->m_bias, 0.0f);
        j->SolveVelocityConstraints(h.data);
        // With spring mass and bias both zero, the velocity step has no way to build the impulse
        // up again.
        EXPECT_EQ(j->m_springImpulse, 0.0f);
    }
}

TEST(SolverWheelJoint, MotorImpulseStaysWithinItsTorqueAndSpeedIsTheAngularDifference)
{
    Pair p(b2Vec2(0.0f, 0.0f));
    b2Body* wheel = MakeBody(&p.world, b2_dynamicBody, b2Vec2(3.0f, 0.0f));
    AddBox(wheel, 0.5f, 0.5f);
    b2WheelJointDef d;
    // Both bodies are dynamic here, so the motor turns them in opposite directions and the joint
    // speed differs from the wheel's own spin.
    d.Initialize(p.b, wheel, wheel->GetPosition(), b2Vec2(0.0f, 1.0f));
    d.enableMotor = true;
    d.motorSpeed = 40.0f;
    d.maxMotorTorque = 2.0f;
    b2WheelJoint* j = static_cast<b2WheelJoint*>(p.world.CreateJoint(&d));
    for (int i = 0; i < 30; ++i)
    {
        p.world.Step(kDt, 8, 3);
        // The cap per step is 2 / 60, about 0.033, and it holds on every step while the motor
        // works towards its speed of 40.
        EXPECT_LE(std::fabs(j->m_motorImpulse), kDt * 2.0f * (1.0f + 1e-6f));
    }
    // Without this, the two torque comparisons below could pass as zero equal to zero.
    EXPECT_GT(std::fabs(j->m_motorImpulse), 0.0f);
    EXPECT_EQ(j->GetJointSpeed(), wheel->GetAngularVelocity() - p.b->GetAngularVelocity());
    EXPECT_EQ(j->GetMotorTorque(60.0f), 60.0f * j->m_motorImpulse);
    // The wheel joint reports its motor as reaction torque, whereas the revolute joint reports
    // only its limit impulse there.
    EXPECT_EQ(j->GetReactionTorque(60.0f), 60.0f * j->m_motorImpulse);

    p.b->SetAwake(false);
    wheel->SetAwake(false);
    j->EnableMotor(true);
    EXPECT_TRUE(p.b->IsAwake() && wheel->IsAwake());
}

TEST(SolverWheelJoint, PositionStepSucceedsWithinTheSlopAndAZeroAxisGivesNoImpulse)
{
    struct Case
    {
        float offLine;
        bool solved;
    };
    // The offset is B's distance from the vertical line through the origin. 0.004 lies within
    // b2_linearSlop on either side, the other two do not.
    const Case cases[] = {{0.004f, true}, {-0.004f, true}, {0.1f, false}, {-0.05f, false}};
    for (const Case& c : cases)
    {
        Pair p(b2Vec2(c.offLine, 0.0f));
        b2WheelJointDef d;
        d.Initialize(p.a, p.b, b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f));
        // Initialize places B's anchor at the given world point, which would hide the offset.
        // Resetting it to B's centre puts the anchor off the line by exactly offLine.
        d.localAnchorB = b2Vec2(0.0f, 0.0f);
        b2WheelJoint* j = static_cast<b2WheelJoint*>(p.world.CreateJoint(&d));
        Harness h({p.a, p.b}, kDt);
        j->InitVelocityConstraints(h.data);
        // The result judges the error found before the correction. An offset of 0.1 returns false
        // although the same call removes all of it, as the next check shows, so success would come
        // only on a further call.
        EXPECT_EQ(j->SolvePositionConstraints(h.data), c.solved) << c.offLine;
        EXPECT_NEAR(h.C(1).x, 0.0f, 1e-5f) << c.offLine;
    }

    Pair p(b2Vec2(0.0f, 0.0f));
    b2WheelJointDef d;
    // A zero axis cannot be normalised, so the joint has no direction to constrain. It must then
    // leave the velocities exactly as they are.
    d.Initialize(p.a, p.b, p.b->GetPosition(), b2Vec2(0.0f, 0.0f));
    b2WheelJoint* j = static_cast<b2WheelJoint*>(p.world.CreateJoint(&d));
    p.b->SetLinearVelocity(b2Vec2(2.0f, -1.0f));
    Harness h({p.a, p.b}, kDt);
    j->InitVelocityConstraints(h.data);
    j->SolveVelocityConstraints(h.data);
    EXPECT_EQ(j->m_impulse, 0.0f);
    EXPECT_EQ(h.V(1), b2Vec2(2.0f, -1.0f));
}
} // namespace jointtest
