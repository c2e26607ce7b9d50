// Character and configurable joints: their clamps and what reaches the
// layer's D6 joint (read from its call log and its state), world-space
// configuration, swapped bodies, a position drive settling, and the older
// stored layouts.
#include <cmath>
#include <functional>
#include <limits>

#include "External/PhysX/PxJoints.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Sets limits, motions, drives and frames on character and configurable joints, then compares what
// the component stored with what reached its PhysX D6 joint. Components work in degrees and the
// layer in radians, so angles are converted before comparing. The setters act on the layer's joint
// at once, so only the drive test needs to step the world. Where state can't show whether a call
// was made, a call log does. The closing test loads older stored joints and checks how their
// values are carried over.
constexpr float kD6Pi = 3.1415927f;
// Keeps the sign: 70 degrees gives about 1.222 and -20 gives about -0.349.
float D6Rad(float degrees) { return degrees / 360.0f * 2.0f * kD6Pi; }

class D6JointTest : public PhysicsWorldTest
{
protected:
    Rigidbody& Body(const char* name, const Vector3f& at)
    {
        Velka::GameObject& go = MakeObject(name, at);
        // A small radius keeps the bodies of one test apart, as they stand 2 units from each
        // other.
        Add<SphereCollider>(go).SetRadius(0.1f);
        Rigidbody& body = Add<Rigidbody>(go);
        // With gravity off, only the joint can move the body.
        body.SetUseGravity(false);
        return body;
    }
    // The cast is unchecked and suits only the joints that are built on a D6 joint. Tests keep the
    // reference through many setter calls, which relies on those setters changing the joint in
    // place.
    static physx::PxD6Joint& Px(const Joint& j) { return *static_cast<physx::PxD6Joint*>(j.GetPxJoint()); }
};

SoftJointLimit Limit(float limit, float bounciness = 0.0f, float contact = 0.0f) { return SoftJointLimit{limit, bounciness, contact}; }

TEST_F(D6JointTest, CharacterJointLimitsClampAndReachTheD6Joint)
{
    Rigidbody& body = Body("Bone", Vector3f(0, 0, 0));
    auto& joint = Add<CharacterJoint>(body.GetGameObject());
    physx::PxD6Joint& d6 = Px(joint);
    // After creation: reset limits −20 / 70, swings 40.
    EXPECT_FLOAT_EQ(d6.getTwistLimit().lower, D6Rad(-20));
    EXPECT_FLOAT_EQ(d6.getTwistLimit().upper, D6Rad(70));
    EXPECT_FLOAT_EQ(d6.getSwingLimit().yAngle, D6Rad(40));
    // The linear axes are locked, so the bone can turn but not move away from its anchor.
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLIMITED);

    joint.SetSwing1Limit(Limit(0));
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLOCKED);
    // A limit of 0 locks the axis by its motion. The cone needs an angle above zero, so it gets a
    // quarter turn, pi / 2, in its place.
    EXPECT_FLOAT_EQ(d6.getSwingLimit().yAngle, 1.5707964f);
    // A small swing is raised to the minimum: 2 is stored as 3. As that isn't zero, the axis goes
    // from locked back to limited.
    joint.SetSwing1Limit(Limit(2));
    EXPECT_EQ(joint.GetSwing1Limit().limit, 3.0f);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLIMITED);
    // Three clamps in one call: 200 comes down to 177, bounciness 3 down to 1, and contact
    // distance -1 up to 0.
    joint.SetSwing2Limit(Limit(200, 3.0f, -1.0f));
    EXPECT_EQ(joint.GetSwing2Limit().limit, 177.0f);
    EXPECT_EQ(joint.GetSwing2Limit().bounciness, 1.0f);
    EXPECT_EQ(joint.GetSwing2Limit().contactDistance, 0.0f);
    EXPECT_FLOAT_EQ(d6.getSwingLimit().zAngle, D6Rad(177));
    EXPECT_FLOAT_EQ(d6.getSwingLimit().contactDistance, 1e-5f) << "bouncy";

    joint.SetHighTwistLimit(Limit(30));
    // The low limit can't pass the high one, so 50 becomes 30. Equal limits leave no range, and
    // the twist locks.
    joint.SetLowTwistLimit(Limit(50));
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 30.0f) << "not above the high limit";
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLOCKED);
    // The order matters. Low goes to 10 while high is still 30, then high comes down to meet it,
    // so the lock is now reached from the high side.
    joint.SetLowTwistLimit(Limit(10));
    joint.SetHighTwistLimit(Limit(10));
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLOCKED);
    // The range opens to -10 up to 10. A contact distance of 30 is passed on in full although it
    // is wider than that range.
    joint.SetLowTwistLimit(Limit(-10, 0.0f, 30.0f));
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eTWIST), physx::PxD6Motion::eLIMITED);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().contactDistance, D6Rad(30));

    // A negative spring becomes 0, while the damper in the same call goes through unchanged.
    SoftJointLimitSpring spring{-5, 2};
    joint.SetSwingLimitSpring(spring);
    EXPECT_EQ(d6.getSwingLimit().stiffness, 0.0f);
    EXPECT_EQ(d6.getSwingLimit().damping, 2.0f);
    // Held to half a turn: 270 becomes 180.
    joint.SetProjectionAngle(270);
    EXPECT_FLOAT_EQ(d6.getProjectionAngularTolerance(), D6Rad(180));
    joint.SetEnableProjection(true);
    // Masked to the one flag, so other constraint flags may be set without failing the check.
    EXPECT_EQ(d6.getConstraintFlags() & physx::PxConstraintFlag::ePROJECTION,
              physx::PxConstraintFlags(physx::PxConstraintFlag::ePROJECTION));
    LogCapture log;
    // Comparisons with NaN are false, so ordinary clamping can't be relied on to stop it. The
    // value is refused with one error and the earlier -10 stays.
    joint.SetLowTwistLimit(Limit(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -10.0f);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
}

TEST_F(D6JointTest, ConfigurableJointLimitsMotionsAndDrivesReachTheD6Joint)
{
    Rigidbody& body = Body("Part", Vector3f(0, 0, 0));
    auto& joint = Add<ConfigurableJoint>(body.GetGameObject());
    physx::PxD6Joint& d6 = Px(joint);
    // Motions are 0 for locked, 1 for limited and 2 for free. Axes 0 to 2 are the linear ones.
    for (int axis = 0; axis < 3; ++axis)
        joint.SetMotion(axis, 1);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLOCKED) << "limit 0 locks the limited axes";
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eZ), physx::PxD6Motion::eLOCKED);
    // Raised to the smallest usable limit: 0.0005 becomes 0.001. Being above zero, it also unlocks
    // the three axes.
    joint.SetLinearLimit(Limit(0.0005f));
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eX), physx::PxD6Motion::eLIMITED);
    EXPECT_EQ(d6.getLinearLimit().value, 0.001f);
    // No contact distance was given, yet the layer gets 0.2 instead of 0.
    EXPECT_FLOAT_EQ(d6.getLinearLimit().contactDistance, 0.2f);
    // Angular y limit 0 with a free motion leaves swing 1 free.
    joint.SetMotion(4, 2);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eFREE);
    // The same zero limit, now with a limited motion, locks the axis.
    joint.SetMotion(4, 1);
    EXPECT_EQ(d6.getMotion(physx::PxD6Axis::eSWING1), physx::PxD6Motion::eLOCKED);

    std::vector<physx::PxJointCall> calls;
    // The layer keeps a pointer to this local vector, so logging must be switched off before the
    // test returns.
    physx::PxSetJointCallLog(&calls);
    // Searches from the newest call back, so the latest write wins. An empty answer means that
    // this drive wasn't written since the last clear.
    auto lastDrive = [&](int index) {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->name == "PxD6Joint::setDrive" && it->values[0] == float(index))
                return it->values;
        return std::vector<float>{};
    };
    // The fields are mode, spring, damper and force limit. The logged values start with the
    // drive's index, then stiffness, damping and force limit, so the spring of 10 arrives as 0.
    joint.SetDrive(0, JointDrive{2, 10, 3, 50});
    EXPECT_EQ(lastDrive(physx::PxD6Drive::eX), (std::vector<float>{0, 0, 3, 50, 0})) << "mode 2: damping only";
    joint.SetDrive(1, JointDrive{0, 10, 3, 50});
    EXPECT_EQ(lastDrive(physx::PxD6Drive::eY), (std::vector<float>{1, 0, 0, 50, 0})) << "mode 0 keeps the force limit";
    joint.SetDrive(5, JointDrive{3, 7, 1, 9});
    // Cleared so that only writes caused by the mode switch are seen.
    calls.clear();
    joint.SetRotationDriveMode(1);
    EXPECT_EQ(lastDrive(physx::PxD6Drive::eSLERP), (std::vector<float>{5, 7, 1, 9, 0}));
    EXPECT_TRUE(lastDrive(physx::PxD6Drive::eTWIST).empty()) << "only the slerp drive is written";
    calls.clear();
    // Going back writes the twist drive and leaves the slerp drive untouched instead of zeroing
    // it.
    joint.SetRotationDriveMode(0);
    EXPECT_TRUE(lastDrive(physx::PxD6Drive::eSLERP).empty());
    EXPECT_FALSE(lastDrive(physx::PxD6Drive::eTWIST).empty());
    EXPECT_EQ(d6.getDrive(physx::PxD6Drive::eSLERP).stiffness, 7.0f) << "the slerp drive keeps its last values";
    physx::PxSetJointCallLog(nullptr);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A rotation with NaN in it is ignored, and the identity stays.
    joint.SetTargetRotation(Quaternionf(nan, 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    joint.SetTargetPosition(Vector3f(std::numeric_limits<float>::max(), 0, 0));
    // The largest float is pulled down by one step: 3.4028235e38 becomes 3.4028233e38.
    EXPECT_EQ(joint.GetTargetPosition().x, 3.4028233e38f);
    EXPECT_EQ(d6.getDrivePosition().p.x, 3.4028233e38f);
}

TEST_F(D6JointTest, WorldSpaceAxesAndSwappedBodies)
{
    Rigidbody& body = Body("Turned", Vector3f(0, 0, 0));
    // A quarter turn about y. Read in the body's own space, the axis (0, 0, 1) would point along
    // world x, so the test can tell the two readings apart.
    body.GetGameObject().QueryComponentTransform()->SetRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    Rigidbody& other = Body("Other", Vector3f(2, 0, 0));
    auto& joint = Add<ConfigurableJoint>(body.GetGameObject());
    joint.SetConnectedBody(PPtr<Rigidbody>(&other));
    joint.SetAxis(Vector3f(0, 0, 1));
    joint.SetConfiguredInWorldSpace(true);
    // Frame 0's x axis, seen in the world, is world z.
    const physx::PxTransform f0 = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    const physx::PxVec3 local = f0.q.rotate(physx::PxVec3(1, 0, 0));
    const Quaternionf turn = body.GetGameObject().QueryComponentTransform()->GetRotation();
    // The pose is relative to the body, so the body's rotation has to be applied to get the axis
    // in the world.
    const Vector3f world = RotateVectorByQuat(turn, Vector3f(local.x, local.y, local.z));
    EXPECT_LT(Magnitude(world - Vector3f(0, 0, 1)), 1e-5f);

    // Kept from before the swap to compare with the same body's frame afterwards.
    const physx::PxTransform own = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    joint.SetSwapBodies(true);
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    // The joint is fetched from the component again after the swap, not kept from before. The
    // connected body now sits in slot 0.
    joint.GetPxJoint()->getActors(a0, a1);
    EXPECT_EQ(a0, other.GetActor());
    EXPECT_EQ(a1, body.GetActor());
    const physx::PxTransform swapped = joint.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_LT((swapped.p - own.p).magnitude(), 1e-5f) << "the own body's frame moves to slot 1";
}

TEST_F(D6JointTest, APositionDriveSettlesAtItsTarget)
{
    Rigidbody& body = Body("Driven", Vector3f(0, 0, 0));
    auto& joint = Add<ConfigurableJoint>(body.GetGameObject());
    // Only x is free, so the drive works along x while y and z are held.
    joint.SetMotion(0, 2);
    joint.SetMotion(1, 0);
    joint.SetMotion(2, 0);
    // Mode 3 uses both spring and damper. For a mass of 1, critical damping would be 2 * sqrt(40),
    // about 12.6, so 10 overshoots little and dies out quickly.
    joint.SetDrive(0, JointDrive{3, 40, 10, kLargestFloat});
    joint.SetTargetPosition(Vector3f(-1.0f, 0, 0));
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(Step());
    // The target is the connected (world) frame seen from the own one.
    EXPECT_NEAR(body.GetPosition().x, 1.0f, 0.02f);
    EXPECT_NEAR(body.GetPosition().y, 0.0f, 1e-3f);
}

class StoredD6JointTest : public PhysicsTest
{
};

TEST_F(StoredD6JointTest, OlderCharacterLimitsMergeTheirSpringsAndOldDrivesGetNoForceLimit)
{
    StoredJoint character;
    character.classID = 144;
    character.version = 1;
    // The old layout kept a spring and damper in each limit: 10 and 1 here, 20 and 0.5 in the high
    // limit.
    character.oldLow = SoftJointLimitOld{-30, 0.1f, 10, 1};
    character.oldHigh = SoftJointLimitOld{60, 0.2f, 20, 0.5f};
    CharacterJoint* c = LoadDescription<CharacterJoint>(MakeJointFile(character, false, true));
    ASSERT_NE(c, nullptr);
    // The larger of each is taken separately: spring 20 from the high limit, damper 1 from the low
    // one.
    EXPECT_EQ(c->GetTwistLimitSpring().spring, 20.0f);
    EXPECT_EQ(c->GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(c->GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(c->GetHighTwistLimit().bounciness, 0.2f);

    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        StoredJoint configurable;
        configurable.classID = 153;
        configurable.driveVersion = 1;
        // The stored force limit of 12 shows which path was taken: type trees replace it with the
        // largest float, and the other form keeps it.
        configurable.drive = JointDrive{1, 5, 1, 12};
        configurable.secondaryAxis = Vector3f(0, 0, 1);
        ConfigurableJoint* j = LoadDescription<ConfigurableJoint>(MakeJointFile(configurable, form.bigEndian, form.typeTrees));
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(j->GetSecondaryAxis(), Vector3f(0, 0, 1));
        // The spring must come through unchanged in each form, whatever happens to the force
        // limit.
        EXPECT_EQ(j->GetDrive(0).positionSpring, 5.0f);
        // Only the type-tree reader knows the stored version.
        EXPECT_EQ(j->GetDrive(0).maximumForce, form.typeTrees ? kLargestFloat : 12.0f);
    }
}
} // namespace
