// Joints through the layer: simulation against values computed here, break
// reports, the released-actor rule, refused values and the call log.
#include "External/PhysX/PxJoints.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <cmath>

// Inside the layer's namespace so its names need no qualification.
namespace physx
{
namespace jointtests
{
using physxtest::LayerWorld;

namespace
{
constexpr PxReal kPi = 3.14159265f;

class BreakEvents : public physxtest::RecordingEvents
{
public:
    // Copies each record, so that tests can read them after the step that reported them.
    void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) override
    {
        for (PxU32 i = 0; i < count; ++i)
            broken.push_back(constraints[i]);
    }
    std::vector<PxConstraintInfo> broken;
};

// Times at which a signal crosses its centre going up, by linear
// interpolation between steps.
class Crossings
{
public:
    explicit Crossings(PxReal centre) : mCentre(centre) {}
    // Expects evenly spaced times that start one step after zero. With centre 0, a value of -1 at
    // 0.02 and 3 at 0.04 puts the crossing at 0.04 - 0.02 * 3 / 4 = 0.025. A sample exactly on the
    // centre counts once, as the crossing needs a value below it before.
    void Add(PxReal t, PxReal value)
    {
        const PxReal v = value - mCentre;
        if (mHas && mLast < 0.0f && v >= 0.0f)
            times.push_back(t - mStep * v / (v - mLast));
        // Set after the crossing is worked out, so the interpolation uses the gap before the
        // previous sample; this is why the step must not vary.
        mStep = t - mLastTime;
        mLast = v;
        mLastTime = t;
        mHas = true;
    }
    // The mean period over the crossings seen.
    PxReal Period() const { return times.size() < 2 ? 0.0f : (times.back() - times.front()) / PxReal(times.size() - 1); }
    std::vector<PxReal> times;

private:
    PxReal mCentre;
    PxReal mLast = 0.0f, mLastTime = 0.0f, mStep = 0.0f;
    bool mHas = false;
};

// The rotation is identity, so a hinge built on such frames turns about world x.
PxTransform At(PxReal x, PxReal y, PxReal z) { return PxTransform(PxVec3(x, y, z)); }
} // namespace

class PhysXJoints : public LayerWorld
{
protected:
    // The base runs first because it makes the scene that the callback is set on.
    void SetUp() override
    {
        LayerWorld::SetUp();
        scene->setSimulationEventCallback(&breaks);
    }
    void TearDown() override
    {
        // Joints go before the base tears down the actors and physics they refer to. The count
        // then shows up a joint that was created without Keep.
        for (PxJoint* j : joints)
            j->release();
        EXPECT_EQ(PxGetNbJoints(), 0u);
        LayerWorld::TearDown();
    }
    template<class T>
    T* Keep(T* joint)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(joint, nullptr);
        if (joint != nullptr)
            joints.push_back(joint);
        return joint;
    }
    PxRigidDynamic* Ball(const PxVec3& at, PxReal radius = 0.1f, PxReal mass = 1.0f)
    {
        PxRigidDynamic* b = AddDynamic(at, PxSphereGeometry(radius));
        b->setMass(mass);
        // The inertia of a solid sphere, 0.4 * m * r * r: 0.004 for the default ball. Zero damping
        // keeps measured periods true, and a zero sleep threshold keeps a slow body from dropping
        // off in the middle of a test.
        b->setMassSpaceInertiaTensor(PxVec3(0.4f * mass * radius * radius));
        b->setAngularDamping(0.0f);
        b->setLinearDamping(0.0f);
        b->setSleepThreshold(0.0f);
        return b;
    }

    BreakEvents breaks;
    std::vector<PxJoint*> joints;
};

TEST_F(PhysXJoints, APendulumOnAHingeSwingsWithTheSmallAmplitudePeriod)
{
    const PxReal length = 1.0f;
    PxRigidDynamic* bob = Ball(PxVec3(0, 5 - length, 0));
    PxRevoluteJoint* hinge = Keep(PxRevoluteJointCreate(*physics, bob, At(0, length, 0), nullptr, At(0, 5, 0)));
    // A push of 0.25 swings the bob by about 0.08 radians, small enough for the small-angle
    // formula, which gives about 2.006 s.
    bob->setLinearVelocity(PxVec3(0, 0, 0.25f));
    Crossings crossings(0.0f);
    const PxReal dt = 0.02f;
    const PxReal expected = 2.0f * kPi * std::sqrt(length / 9.81f);
    for (int i = 1; i <= 600 && crossings.times.size() < 6; ++i)
    {
        Step(dt);
        // The sign matters. The bob starts towards +z, so -z first crosses upwards after half a
        // period and the sixth crossing comes at about 11.03 s. With +z it would come at six
        // periods, 12.04 s, past the 600 steps.
        crossings.Add(PxReal(i) * dt, -bob->getGlobalPose().p.z);
        ASSERT_NEAR((bob->getGlobalPose().p - PxVec3(0, 5, 0)).magnitude(), length, 1e-2f);
    }
    ASSERT_EQ(crossings.times.size(), 6u) << "five whole periods";
    EXPECT_NEAR(crossings.Period(), expected, 0.02f * expected);
    EXPECT_EQ(hinge->getConcreteType(), PxJointConcreteType::eREVOLUTE);
}

// A mass frame moved while the hinge already stands in the world must reach
// its constraint: the bob's anchor keeps to the pivot afterwards.
TEST_F(PhysXJoints, AMassFrameMovedBetweenStepsMovesTheHingesFrame)
{
    const PxVec3 shifts[] = {PxVec3(0.3f, 0, 0), PxVec3(0, -0.2f, 0.1f), PxVec3(0, 0, 0)};
    for (const PxVec3& shift : shifts)
    {
        PxRigidDynamic* bob = Ball(PxVec3(0, 4, 0));
        Keep(PxRevoluteJointCreate(*physics, bob, At(0, 1, 0), nullptr, At(0, 5, 0)));
        bob->setLinearVelocity(PxVec3(0, 0, 0.5f));
        for (int i = 0; i < 10; ++i)
            Step(0.02f);
        // The joint's anchor is given in the actor's frame, so it has to be worked out again from
        // the new mass frame: for the first shift, (0, 1, 0) becomes (-0.3, 1, 0) as seen from the
        // centre of mass.
        bob->setCMassLocalPose(PxTransform(shift));
        for (int i = 0; i < 50; ++i)
            Step(0.02f);
        const PxVec3 anchor = bob->getGlobalPose().transform(PxVec3(0, 1, 0));
        EXPECT_LT((anchor - PxVec3(0, 5, 0)).magnitude(), 0.05f) << shift.x << " " << shift.y << " " << shift.z;
    }
}

TEST_F(PhysXJoints, AHingeLimitHoldsTheBodyAtItsAngleInTheLimitsDirection)
{
    // A lever to +z falls about world x; seen from the lever, the world
    // turns the other way, so the lower limit is the one that stops it.
    PxRigidDynamic* lever = Ball(PxVec3(0, 5, 1));
    PxRevoluteJoint* hinge = Keep(PxRevoluteJointCreate(*physics, lever, At(0, 0, -1), nullptr, At(0, 5, 0)));
    const PxReal lower = -30.0f / 180.0f * kPi;
    hinge->setLimit(PxJointAngularLimitPair(lower, 5.0f / 180.0f * kPi));
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    for (int i = 0; i < 150; ++i)
        Step();
    EXPECT_NEAR(hinge->getAngle(), lower, 1.0f / 180.0f * kPi);
    const PxVec3 arm = lever->getGlobalPose().p - PxVec3(0, 5, 0);
    // At the limit the arm is about (0, -0.5, 0.87). This measures the 30 degrees from the pose
    // alone, apart from what the joint reports.
    EXPECT_NEAR(std::atan2(-arm.y, arm.z), 30.0f / 180.0f * kPi, 1.0f / 180.0f * kPi);
}

TEST_F(PhysXJoints, TheHingeDriveTurnsActor1RelativeToActor0AtItsVelocity)
{
    PxRigidDynamic* wheel = Ball(PxVec3(0, 2, 0), 0.5f);
    wheel->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRevoluteJoint* hinge = Keep(PxRevoluteJointCreate(*physics, wheel, PxTransform(PxIdentity), nullptr, At(0, 2, 0)));
    hinge->setDriveVelocity(1.5f);
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    for (int i = 0; i < 20; ++i)
        Step();
    EXPECT_NEAR(hinge->getVelocity(), 1.5f, 0.02f);
    // The wheel is actor 0 and the world actor 1. The drive turns actor 1 relative to actor 0 at
    // +1.5, and as the world cannot turn, the wheel takes -1.5.
    EXPECT_NEAR(wheel->getAngularVelocity().x, -1.5f, 0.02f);
}

TEST_F(PhysXJoints, ADistanceSpringOscillatesAtItsNaturalFrequency)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const PxReal k = 25.0f, mass = 2.0f;
    PxRigidDynamic* bob = Ball(PxVec3(2.5f, 0, 0), 0.1f, mass);
    PxDistanceJoint* spring = Keep(PxDistanceJointCreate(*physics, nullptr, PxTransform(PxIdentity), bob, PxTransform(PxIdentity)));
    // Equal minimum and maximum with no tolerance make the spring pull and push about one length,
    // 2. With a gap between them the body would coast through it and the period would grow.
    spring->setMinDistance(2.0f);
    spring->setMaxDistance(2.0f);
    spring->setTolerance(0.0f);
    spring->setStiffness(k);
    spring->setDamping(0.0f);
    spring->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eMIN_DISTANCE_ENABLED |
                                  PxDistanceJointFlag::eSPRING_ENABLED);
    Crossings crossings(2.0f);
    const PxReal dt = 0.02f;
    for (int i = 1; i <= 1000 && crossings.times.size() < 6; ++i)
    {
        Step(dt);
        crossings.Add(PxReal(i) * dt, spring->getDistance());
    }
    ASSERT_EQ(crossings.times.size(), 6u);
    // The square root of 25 / 2 is about 3.54, so the period is about 1.78 s. The body starts
    // stretched by 0.5, and six crossings take about 10.2 s of the 20 allowed.
    const PxReal expected = 2.0f * kPi / std::sqrt(k / mass);
    EXPECT_NEAR(crossings.Period(), expected, 0.03f * expected);
}

TEST_F(PhysXJoints, AFixedJointKeepsTwoBodiesRelativePoseUnderLoad)
{
    PxRigidDynamic* a = Ball(PxVec3(0, 5, 0));
    PxRigidDynamic* b = Ball(PxVec3(1, 5, 0));
    const PxTransform relative = a->getGlobalPose().getInverse() * b->getGlobalPose();
    Keep(PxFixedJointCreate(*physics, a, At(0.5f, 0, 0), b, At(-0.5f, 0, 0)));
    for (int i = 0; i < 100; ++i)
    {
        // Forces last for one step, so they are added again before each one.
        b->addForce(PxVec3(0, 0, 5.0f));
        a->addTorque(PxVec3(0, 0.5f, 0));
        Step();
    }
    const PxTransform now = a->getGlobalPose().getInverse() * b->getGlobalPose();
    EXPECT_LT((now.p - relative.p).magnitude(), 1e-3f);
    // The bodies start with the same rotation, so w should stay 1. The absolute value is taken
    // because q and -q are the same rotation.
    EXPECT_GT(std::fabs(now.q.w), 1.0f - 1e-6f);
    EXPECT_LT(a->getGlobalPose().p.y, 0.0f) << "the pair falls together";
}

TEST_F(PhysXJoints, AJointUnderMoreThanItsBreakForceBreaksInTheFirstStepAndIsReportedOnce)
{
    PxRigidDynamic* held = Ball(PxVec3(0, 5, 0));
    PxFixedJoint* joint = Keep(PxFixedJointCreate(*physics, nullptr, At(0, 5, 0), held, PxTransform(PxIdentity)));
    // The load is 200 plus the weight of 9.81, over the limit of 100. Torque has no real limit, so
    // only the force can break the joint.
    joint->setBreakForce(100.0f, PX_MAX_F32);
    held->addForce(PxVec3(0, -200.0f, 0));
    Step();
    ASSERT_EQ(breaks.broken.size(), 1u);
    EXPECT_EQ(breaks.broken[0].externalReference, joint);
    EXPECT_EQ(breaks.broken[0].type, PxU32(PxConstraintExtIDs::eJOINT));
    EXPECT_TRUE(joint->isBroken());
    PxVec3 linear, angular;
    joint->getConstraintForce(linear, angular);
    // The force that broke the joint stays readable after the break.
    EXPECT_NEAR(linear.magnitude(), 200.0f + 9.81f, 5.0f);
    for (int i = 0; i < 15; ++i)
        Step();
    EXPECT_EQ(breaks.broken.size(), 1u);
    EXPECT_LT(held->getGlobalPose().p.y, 4.9f) << "free once broken";
}

TEST_F(PhysXJoints, AD6PositionDriveSettlesAtItsTargetAndLockedAxesHold)
{
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = Ball(PxVec3(0, 0, 0));
    PxD6Joint* d6 = Keep(PxD6JointCreate(*physics, nullptr, PxTransform(PxIdentity), body, PxTransform(PxIdentity)));
    d6->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
    // For a mass of 1, critical damping at stiffness 50 is about 14.1, so 10 overshoots a little
    // and settles well within the 300 steps.
    d6->setDrive(PxD6Drive::eX, PxD6JointDrive(50.0f, 10.0f, PX_MAX_F32));
    d6->setDrivePosition(At(1.5f, 0, 0));
    // On a mass of 1 this impulse would give 30 units a second along y and z if those axes were
    // not locked.
    body->addForce(PxVec3(0, 30.0f, 30.0f), PxForceMode::eIMPULSE);
    for (int i = 0; i < 300; ++i)
        Step();
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.5f, 0.01f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.0f, 1e-3f);
    EXPECT_NEAR(body->getGlobalPose().p.z, 0.0f, 1e-3f);
}

TEST_F(PhysXJoints, AD6TwistLimitAndLockedTwistHoldTheBody)
{
    scene->setGravity(PxVec3(0, 0, 0));
    struct Case
    {
        PxD6Motion::Enum twist;
        PxReal lower, upper;
        PxReal expected;
    };
    const Case cases[] = {{PxD6Motion::eLIMITED, -0.3f, 0.4f, 0.4f}, {PxD6Motion::eLOCKED, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        PxRigidDynamic* body = Ball(PxVec3(0, 0, 0), 0.5f);
        PxD6Joint* d6 = Keep(PxD6JointCreate(*physics, nullptr, PxTransform(PxIdentity), body, PxTransform(PxIdentity)));
        d6->setMotion(PxD6Axis::eTWIST, c.twist);
        d6->setTwistLimit(PxJointAngularLimitPair(c.lower, c.upper));
        for (int i = 0; i < 60; ++i)
        {
            // The torque pushes towards +x, so the limited case has to stop at its upper bound of
            // 0.4 and the locked one stay at 0.
            body->addTorque(PxVec3(2.0f, 0, 0));
            Step();
        }
        EXPECT_NEAR(d6->getTwist(), c.expected, 0.02f) << c.upper;
    }
    // A twist drive turns the body to the drive position's twist.
    PxRigidDynamic* body = Ball(PxVec3(0, 0, 0), 0.5f);
    PxD6Joint* d6 = Keep(PxD6JointCreate(*physics, nullptr, PxTransform(PxIdentity), body, PxTransform(PxIdentity)));
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(20.0f, 2.0f, PX_MAX_F32));
    d6->setDrivePosition(PxTransform(PxVec3(0, 0, 0), PxQuat(0.6f, PxVec3(1, 0, 0))));
    for (int i = 0; i < 300; ++i)
        Step();
    EXPECT_NEAR(d6->getTwist(), 0.6f, 0.01f);
}

TEST_F(PhysXJoints, AReleasedActorLeavesItsJointsHeldToTheWorld)
{
    PxRigidDynamic* hanging = Ball(PxVec3(0, 5, 0));
    PxRigidDynamic* anchor = Ball(PxVec3(0, 6, 0));
    anchor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxFixedJoint* joint = Keep(PxFixedJointCreate(*physics, hanging, PxTransform(PxIdentity), anchor, At(0, -1, 0)));
    Step();
    // Taken out of the list before its release, so that the list holds no released actor.
    actors.erase(std::find(actors.begin(), actors.end(), anchor));
    anchor->release();
    PxRigidActor *a0 = nullptr, *a1 = nullptr;
    joint->getActors(a0, a1);
    EXPECT_EQ(a0, hanging);
    EXPECT_EQ(a1, nullptr);
    for (int i = 0; i < 50; ++i)
        Step();
    // Held to the world where the anchor's frame stood, at (0, 6, 0) + (0, -1, 0), so the body
    // neither falls nor jumps.
    EXPECT_NEAR(hanging->getGlobalPose().p.y, 5.0f, 1e-2f);
}

TEST_F(PhysXJoints, ValuesThatAreNotFiniteAreRefusedAndRecordedAsSent)
{
    PxRigidDynamic* body = Ball(PxVec3(0, 0, 0));
    PxRevoluteJoint* hinge = Keep(PxRevoluteJointCreate(*physics, body, PxTransform(PxIdentity), nullptr, PxTransform(PxIdentity)));
    PxD6Joint* d6 = Keep(PxD6JointCreate(*physics, body, PxTransform(PxIdentity), nullptr, PxTransform(PxIdentity)));
    std::vector<PxJointCall> log;
    PxSetJointCallLog(&log);
    const PxReal nan = std::nanf("");
    hinge->setLimit(PxJointAngularLimitPair(nan, 0.5f));
    hinge->setDriveVelocity(nan);
    hinge->setBreakForce(nan, 1.0f);
    hinge->setLocalPose(PxJointActorIndex::eACTOR0, PxTransform(PxVec3(nan, 0, 0)));
    d6->setDrive(PxD6Drive::eX, PxD6JointDrive(nan, 0, 1));
    d6->setDriveVelocity(PxVec3(nan, 0, 0), PxVec3(0, 0, 0));
    // Both values are finite, but the lower one is above the upper, which is refused as well.
    d6->setTwistLimit(PxJointAngularLimitPair(0.5f, 0.2f));
    hinge->setDriveVelocity(2.0f);
    // Logging ends here, so the log has eight entries: seven refused calls and the accepted 2.0.
    // The 3.0 below takes effect without being logged.
    PxSetJointCallLog(nullptr);
    hinge->setDriveVelocity(3.0f);
    EXPECT_EQ(hinge->getLimit().lower, PxJointAngularLimitPair().lower);
    EXPECT_EQ(hinge->getDriveVelocity(), 3.0f);
    PxReal force = 0, torque = 0;
    hinge->getBreakForce(force, torque);
    EXPECT_EQ(force, PX_MAX_F32);
    EXPECT_TRUE(hinge->getLocalPose(PxJointActorIndex::eACTOR0).isValid());
    EXPECT_EQ(d6->getDrive(PxD6Drive::eX).stiffness, 0.0f);
    EXPECT_EQ(hinge->getRefusedCallCount(), 4u);
    EXPECT_EQ(d6->getRefusedCallCount(), 3u);
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0].name, "PxRevoluteJoint::setLimit");
    // NaN does not compare equal to itself, so the entry is tested with isnan.
    EXPECT_TRUE(std::isnan(log[0].values[0]));
    EXPECT_EQ(log[0].values[1], 0.5f);
    EXPECT_EQ(log[7].name, "PxRevoluteJoint::setDriveVelocity");
    EXPECT_EQ(log[7].values, std::vector<PxReal>{2.0f});
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_TRUE(body->getGlobalPose().isValid());
}

TEST_F(PhysXJoints, AChainOfAHundredBodiesStaysFinite)
{
    PxRigidActor* previous = nullptr;
    for (int i = 0; i < 100; ++i)
    {
        PxRigidDynamic* link = Ball(PxVec3(PxReal(i) * 0.3f, 10, 0));
        // Links stand 0.3 apart, and each hinge sits halfway, at -0.15 on the new link and +0.15
        // on the one before. The first link has no previous one and is held to the world at
        // (-0.15, 10, 0).
        Keep(PxRevoluteJointCreate(*physics, link, At(-0.15f, 0, 0), previous, previous == nullptr ? At(-0.15f, 10, 0) : At(0.15f, 0, 0)));
        previous = link;
    }
    for (int i = 0; i < 1000; ++i)
        Step();
    for (PxActor* a : actors)
        EXPECT_TRUE(static_cast<PxRigidActor*>(a)->getGlobalPose().isValid());
}
} // namespace jointtests
} // namespace physx
