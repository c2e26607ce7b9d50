// Fixed, hinge and spring joints: what their setters send to the layer
// (read from its call log), the joint frames, the connected-body rules,
// stored layouts, refused values, and simulations checked against values
// computed here (pendulum period, hinge limit, spring frequency, a fixed
// pair, breaking).
#include <cmath>
#include <functional>
#include <limits>

#include "External/PhysX/PxJoints.h"
#include "Runtime/Math/VectorDirections.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kPi = 3.1415927f;
float Rad(float degrees) { return degrees / 360.0f * 2.0f * kPi; }

// Times a signal crosses its centre going up, interpolated between steps.
struct Crossings
{
    // The centre is fixed per signal: zero for the pendulum's sideways offset, 2.0 for the
    // spring's length. Samples must come in time order, because each one is compared with the
    // sample before it.
    explicit Crossings(float c) : centre(c) {}
    float centre;
    std::vector<float> times;
    float last = 0.0f, lastTime = 0.0f;
    bool has = false;
    void Add(float t, float value)
    {
        const float v = value - centre;
        // A crossing needs a negative sample followed by one at or above zero, so a sample exactly
        // on the centre counts once and v - last is above zero in the division. The crossing lies
        // v / (v - last) of a step back from t: with last = -1 at 0.02 s and v = 3 at 0.04 s it is
        // 0.04 - 0.02 * 3 / 4 = 0.025 s.
        if (has && last < 0.0f && v >= 0.0f)
            times.push_back(t - (t - lastTime) * v / (v - last));
        last = v;
        lastTime = t;
        has = true;
    }
    // Averages over the whole span between the first and last crossing, so six crossings give five
    // periods. It needs at least two crossings; callers assert the count first, since an empty
    // list has no front or back.
    float Period() const { return (times.back() - times.front()) / float(times.size() - 1); }
};

class JointTest : public PhysicsWorldTest
{
protected:
    void TearDown() override
    {
        // The log pointer refers to m_Calls, a member of this fixture. It is cleared before the
        // base tears the world down, so joint calls made during that work, or by a later test,
        // cannot write through it.
        physx::PxSetJointCallLog(nullptr);
        PhysicsWorldTest::TearDown();
    }
    // Angular drag is set to zero because the period, limit and frequency tests compare the motion
    // with undamped formulas. The small radius keeps neighbouring balls of the chains, 0.28 m or
    // more apart, from touching at the start.
    Rigidbody& Ball(const char* name, const Vector3f& at, float mass = 1.0f)
    {
        Velka::GameObject& go = MakeObject(name, at);
        Add<SphereCollider>(go).SetRadius(0.05f);
        Rigidbody& body = Add<Rigidbody>(go);
        body.SetMass(mass);
        body.SetAngularDrag(0.0f);
        return body;
    }
    // The last call of that name in the log.
    const physx::PxJointCall* Last(const char* name) const
    {
        // Searches backwards, so when one setter makes several calls of the same name the final
        // one is returned. The pointer goes into m_Calls and is good only until the next recorded
        // call or clear; fetch it again after using another setter.
        for (auto it = m_Calls.rbegin(); it != m_Calls.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    // Recording starts here and not in the set-up, so the calls made while components are added do
    // not appear in m_Calls.
    void Record() { physx::PxSetJointCallLog(&m_Calls); }

    std::vector<physx::PxJointCall> m_Calls;
};

using Values = std::vector<float>;

// The perpendicular the math library picks when the anchor gives none.
physx::PxVec3 AnyPerpendicular(Vector3f axis)
{
    // Starting from a zero vector leaves the choice to OrthoNormalize. The expected frame is thus
    // tied to the library's choice and not to a direction written down here.
    Vector3f normal(0, 0, 0);
    OrthoNormalize(axis, normal);
    return physx::PxVec3(normal.x, normal.y, normal.z);
}

// The rows run in order on one hinge and one spring joint, and state carries over between them.
// The break torque row, for instance, expects -5 as its first argument because the row before it
// set that force. Inserting or moving a row can change what later rows should expect.
TEST_F(JointTest, SettersSendTheirClampedAndConvertedValuesToTheLayer)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    body.SetUseGravity(false);
    auto& hinge = Add<HingeJoint>(body.GetGameObject());
    hinge.SetUseLimits(true);
    Velka::GameObject& other = MakeObject("Other", Vector3f(5, 0, 0));
    Rigidbody& springBody = AddFloatingBody(other);
    auto& spring = Add<SpringJoint>(other);
    (void)springBody;
    // Limits are given in degrees, as the component takes them. bounceMinVelocity keeps its
    // default, which the longer rows expect as the fourth argument, 0.2.
    auto limits = [](float min, float max, float bounciness = 0.0f, float contact = 0.0f) {
        JointLimits l;
        l.min = min;
        l.max = max;
        l.bounciness = bounciness;
        l.contactDistance = contact;
        return l;
    };
    struct Row
    {
        const char* what;
        std::function<void()> action;
        const char* call;
        // Comparing a prefix lets a row name just the arguments it is about: the first limit rows
        // check the two angles, the contact rows all seven values.
        Values values; // a prefix of the recorded arguments
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The layer measures the hinge angle with the opposite sign, so a range is negated and its
    // ends change places: -30..60 degrees goes out as Rad(-60), Rad(30). Clamping to 177 and
    // exchanging reversed ends come before that: 20, -10 becomes -10..20 and goes out as Rad(-20),
    // Rad(10). The last limit argument is the contact distance: 30 degrees is sent when the range
    // is 90, but 0.2 when the range is only 10 or the distance is zero, and 1e-5 when the limit is
    // bouncy.
    const Row rows[] = {
        {"limits -30..60", [&] { hinge.SetLimits(limits(-30, 60)); }, "PxRevoluteJoint::setLimit", {Rad(-60), Rad(30)}},
        {"limits cut at 177", [&] { hinge.SetLimits(limits(-200, 250)); }, "PxRevoluteJoint::setLimit", {Rad(-177), Rad(177)}},
        {"limits exchanged", [&] { hinge.SetLimits(limits(20, -10)); }, "PxRevoluteJoint::setLimit", {Rad(-20), Rad(10)}},
        {"bouncy contact",
         [&] { hinge.SetLimits(limits(-45, 45, 0.5f, 30)); },
         "PxRevoluteJoint::setLimit",
         {Rad(-45), Rad(45), 0.5f, 0.2f, 0, 0, 1e-5f}},
        {"no contact distance",
         [&] { hinge.SetLimits(limits(-45, 45)); },
         "PxRevoluteJoint::setLimit",
         {Rad(-45), Rad(45), 0, 0.2f, 0, 0, 0.2f}},
        {"contact 30 of 90",
         [&] { hinge.SetLimits(limits(-45, 45, 0, 30)); },
         "PxRevoluteJoint::setLimit",
         {Rad(-45), Rad(45), 0, 0.2f, 0, 0, Rad(30)}},
        {"contact above the range",
         [&] { hinge.SetLimits(limits(-5, 5, 0, 30)); },
         "PxRevoluteJoint::setLimit",
         {Rad(-5), Rad(5), 0, 0.2f, 0, 0, 0.2f}},
        {"motor velocity",
         [&] {
             // The drive velocity is negated like the limits: 90 degrees per second reaches the
             // layer as about -1.571 radians per second.
             hinge.SetMotor(JointMotor{90, 5, 1});
         },
         "PxRevoluteJoint::setDriveVelocity",
         {Rad(-90)}},
        {"motor force",
         [&] {
             // A negative motor force is cut to 0 before it is sent.
             hinge.SetMotor(JointMotor{90, -5, 1});
         },
         "PxRevoluteJoint::setDriveForceLimit",
         {0}},
        {"motor free spin",
         [&] {
             hinge.SetMotor(JointMotor{90, 5, 1});
         },
         "PxRevoluteJoint::setRevoluteJointFlag",
         {4, 1}},
        {"motor on", [&] { hinge.SetUseMotor(true); }, "PxRevoluteJoint::setRevoluteJointFlag", {2, 1}},
        {"infinite break force", [&] { hinge.SetBreakForce(inf); }, "PxJoint::setBreakForce", {3.4028235e38f, 3.4028235e38f}},
        {"negative break force", [&] { hinge.SetBreakForce(-5); }, "PxJoint::setBreakForce", {-5, 3.4028235e38f}},
        {"finite break torque", [&] { hinge.SetBreakTorque(12); }, "PxJoint::setBreakForce", {-5, 12}},
        {"preprocessing off", [&] { hinge.SetEnablePreprocessing(false); }, "PxConstraint::setMinResponseThreshold", {1e-8f}},
        {"preprocessing off flag", [&] { hinge.SetEnablePreprocessing(false); }, "PxJoint::setConstraintFlag", {512, 1}},
        {"preprocessing on", [&] { hinge.SetEnablePreprocessing(true); }, "PxConstraint::setMinResponseThreshold", {0}},
        {"collision", [&] { hinge.SetEnableCollision(true); }, "PxJoint::setConstraintFlag", {8, 1}},
        {"spring min above max",
         [&] {
             // The layer gets the two distances in sorted order although they were set reversed:
             // with max 2 and min 5 it receives min 2 and max 5. Setting either distance has to
             // send both, which is why the next row finds a setMaxDistance call after
             // SetMinDistance alone.
             spring.SetMaxDistance(2);
             spring.SetMinDistance(5);
         },
         "PxDistanceJoint::setMinDistance",
         {2}},
        {"spring max below min", [&] { spring.SetMinDistance(5); }, "PxDistanceJoint::setMaxDistance", {5}},
        {"spring tolerance 0", [&] { spring.SetTolerance(0); }, "PxDistanceJoint::setTolerance", {1e-20f}},
        {"spring stiffness", [&] { spring.SetSpring(-3); }, "PxDistanceJoint::setStiffness", {0}},
        {"spring damper", [&] { spring.SetDamper(std::numeric_limits<float>::max()); }, "PxDistanceJoint::setDamping", {3.4028233e38f}},
    };
    Record();
    for (const Row& row : rows)
    {
        // Without the clear, a setter that sent nothing could pass on a call left by an earlier
        // row.
        m_Calls.clear();
        row.action();
        const physx::PxJointCall* call = Last(row.call);
        ASSERT_NE(call, nullptr) << row.what;
        // The size is asserted before the loop, as the loop indexes the recorded values by the
        // row's length.
        ASSERT_GE(call->values.size(), row.values.size()) << row.what;
        for (size_t i = 0; i < row.values.size(); ++i)
            EXPECT_FLOAT_EQ(call->values[i], row.values[i]) << row.what << " argument " << i;
    }
    // The getters show what the component stores, as opposed to what was sent. The limits stay in
    // degrees with their own sign, from the last limits row, and the tolerance reads back as the
    // raised 1e-20.
    EXPECT_EQ(hinge.GetLimits().min, -5.0f);
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
    // The stored minimum stays at 5, above the maximum of 2; the sorting applies to the values
    // sent and leaves the fields alone.
    EXPECT_EQ(spring.GetMinDistance(), 5.0f);
}

TEST_F(JointTest, TheHingeSpringMakesItAD6JointUntilTheMotorTurnsOn)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    auto& hinge = Add<HingeJoint>(body.GetGameObject());
    // Taken while the joint is still revolute, to be compared after the spring has caused a
    // different layer joint to be made. The anchor point must survive that exchange.
    const physx::PxTransform frame0 = hinge.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_FALSE(hinge.IsD6());
    Record();
    JointSpring spring;
    spring.spring = 40;
    spring.damper = 2;
    spring.targetPosition = 250; // cut to 180
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    ASSERT_TRUE(hinge.IsD6());
    const physx::PxJointCall* drive = Last("PxD6Joint::setDrive");
    ASSERT_NE(drive, nullptr);
    // The spring's 40 and 2 arrive unchanged as the second and third arguments, with the largest
    // float after them.
    EXPECT_EQ(drive->values, (Values{4, 40, 2, 3.4028235e38f, 0}));
    const physx::PxJointCall* target = Last("PxD6Joint::setDrivePosition");
    ASSERT_NE(target, nullptr);
    // The target is sent as a rotation about x, with the sign turned like the limits. A target of
    // 250 is cut to 180, so the half angle is -90 degrees: the sine is -1 and the cosine 0. The
    // small tolerance covers rounding in the value of pi.
    EXPECT_NEAR(target->values[4], std::sin(Rad(-180) / 2), 1e-6f);
    EXPECT_NEAR(target->values[7], std::cos(Rad(-180) / 2), 1e-6f);
    const physx::PxTransform kept = hinge.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_EQ(kept.p, frame0.p);
    // Limits on a D6 hinge: equal limits lock the twist.
    JointLimits equal;
    equal.min = equal.max = 10;
    hinge.SetLimits(equal);
    hinge.SetUseLimits(true);
    const physx::PxJointCall* motion = Last("PxD6Joint::setMotion");
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->values, (Values{3, 0}));
    // The spring is still switched on here, so this shows that the motor wins when both are
    // wanted. Turning the motor off again brings the D6 joint back without another call for the
    // spring.
    hinge.SetUseMotor(true);
    EXPECT_FALSE(hinge.IsD6()) << "the motor needs the revolute joint";
    hinge.SetUseMotor(false);
    EXPECT_TRUE(hinge.IsD6());
    hinge.SetUseSpring(false);
    EXPECT_TRUE(hinge.IsD6()) << "with neither, the D6 joint stays";
    // The earlier pointer may have been left dangling as the log grew, so the call is looked up
    // again. Strength and damping are now both 0: the D6 joint remains, but its drive no longer
    // pulls.
    drive = Last("PxD6Joint::setDrive");
    EXPECT_EQ(drive->values, (Values{4, 0, 0, 3.4028235e38f, 0}));
}

TEST_F(JointTest, FramesFollowTheAnchorAxisAndScale)
{
    struct Row
    {
        Vector3f axis, anchor;
        physx::PxVec3 x, y; // frame 0's axes in the body
    };
    // The zero axis falls back to x, and the axis of length 2 is normalised. The third row has no
    // anchor to derive a second axis from, so its y is the library's own perpendicular.
    const Row rows[] = {
        {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}, AnyPerpendicular(Vector3f(0, 0, 1))},
        {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Row& row : rows)
    {
        Rigidbody& body = Ball("Body", Vector3f(1, 2, 3));
        auto& hinge = Add<HingeJoint>(body.GetGameObject());
        hinge.SetAxis(row.axis);
        hinge.SetAnchor(row.anchor);
        const physx::PxTransform f = hinge.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
        // Turning the unit vectors by the frame's rotation reads its axes in body space. The x
        // direction is the hinge axis; y fixes the roll about it, which the axis alone leaves
        // open.
        const physx::PxVec3 x = f.q.rotate(physx::PxVec3(1, 0, 0)), y = f.q.rotate(physx::PxVec3(0, 1, 0));
        EXPECT_LT((x - row.x).magnitude(), 1e-5f) << row.axis.x << row.axis.y << row.axis.z;
        EXPECT_LT((y - row.y).magnitude(), 1e-5f) << row.axis.x << row.axis.y << row.axis.z;
        // Without a connected body, the auto-configured anchor is the world point.
        EXPECT_EQ(hinge.GetConnectedAnchor(), Vector3f(1, 2, 3) + row.anchor);
        // Each row makes a new ball at the same point, so the old one and its joint are removed
        // first.
        DestroyObjectHighLevel(&body.GetGameObject());
    }
    // A scaled parent: the anchor lies twice as far; frame 0 holds the
    // offset in the body's unscaled frame.
    Velka::GameObject& parent = MakeObject("Parent", Vector3f(0, 0, 0));
    parent.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Rigidbody& child = Ball("Child", Vector3f(0, 0, 0));
    // Keeping the local position leaves the child at the scaled parent's origin, so the offset
    // checked below comes from the anchor alone.
    child.GetGameObject().QueryComponentTransform()->SetParent(parent.QueryComponentTransform(), Transform::kLocalPositionStays);
    auto& fixed = Add<FixedJoint>(child.GetGameObject());
    Rigidbody& other = Ball("Other", Vector3f(0, 4, 0));
    fixed.SetConnectedBody(PPtr<Rigidbody>(&other));
    // The anchor is set after the body is connected, so the connected anchor has to be worked out
    // again. The scale of 2 puts (0, 1, 0) at (0, 2, 0) in the world, and seen from the other body
    // at (0, 4, 0) that is (0, -2, 0).
    fixed.SetAnchor(Vector3f(0, 1, 0));
    const physx::PxTransform f0 = fixed.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR0);
    EXPECT_LT((f0.p - physx::PxVec3(0, 2, 0)).magnitude(), 1e-5f);
    // With a connected body the anchor is kept in its local space.
    EXPECT_LT(Magnitude(fixed.GetConnectedAnchor() - Vector3f(0, -2, 0)), 1e-5f);
    const physx::PxTransform f1 = fixed.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
    EXPECT_LT((f1.p - physx::PxVec3(0, -2, 0)).magnitude(), 1e-5f);
}

TEST_F(JointTest, AJointCannotConnectItsOwnBody)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    Rigidbody& other = Ball("Other", Vector3f(2, 0, 0));
    auto& hinge = Add<HingeJoint>(body.GetGameObject());
    hinge.SetConnectedBody(PPtr<Rigidbody>(&other));
    // Capture starts after the valid connection, so the exact list below holds just what the
    // refused call logs.
    LogCapture log;
    hinge.SetConnectedBody(PPtr<Rigidbody>(&body));
    EXPECT_EQ(hinge.GetConnectedBody(), PPtr<Rigidbody>(&other));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"It is illegal for a joint to connect a rigid body to itself."});
    // Actor 0 is the joint's own body and actor 1 the connected one. The refused call must leave
    // the layer joint as it was, as well as the stored reference.
    physx::PxRigidActor *a0 = nullptr, *a1 = nullptr;
    hinge.GetPxJoint()->getActors(a0, a1);
    EXPECT_EQ(a0, body.GetActor());
    EXPECT_EQ(a1, other.GetActor());
    // Without a body of its own, even no body at all is its own body.
    Velka::GameObject& bare = MakeObject("Bare", Vector3f(0, 0, 0));
    auto* loose = static_cast<FixedJoint*>(Object::Produce(CLASS_ID(FixedJoint), 0, kMemBaseObject, kObjectCreationLocked));
    bare.AddComponentInternal(loose);
    // Connecting a real body first makes the later call a change from that body to none, instead
    // of a repeat of the empty default.
    loose->SetConnectedBody(PPtr<Rigidbody>(&other));
    log.Clear();
    // The rule compares the new body with the joint's own one. Here both are null, so they match
    // and the same error is logged.
    loose->SetConnectedBody(PPtr<Rigidbody>());
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"It is illegal for a joint to connect a rigid body to itself."});
    EXPECT_EQ(loose->GetPxJoint(), nullptr) << "no body, no joint";
}

TEST_F(JointTest, ValuesThatAreNotFiniteAreRefusedWithOneErrorAndTheOldValueKept)
{
    Rigidbody& body = Ball("Body", Vector3f(0, 0, 0));
    auto& hinge = Add<HingeJoint>(body.GetGameObject());
    auto& spring = Add<SpringJoint>(Ball("Spring", Vector3f(3, 0, 0)).GetGameObject());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        const char* what;
        std::function<void()> action;
        std::function<bool()> kept;
    };
    // Only one member is bad in each of these structs, and the whole struct must be refused: a
    // partial update would leave the component with a mix of old and new values.
    JointLimits badLimits;
    badLimits.max = nan;
    JointSpring badSpring;
    badSpring.damper = inf;
    // Each check compares with the value before the call, which here is the default; the connected
    // anchor is zero because the hinge's body is at the origin with a zero anchor.
    const Row rows[] = {
        {"anchor", [&] { hinge.SetAnchor(Vector3f(nan, 0, 0)); }, [&] { return hinge.GetAnchor() == Vector3f(0, 0, 0); }},
        {"axis", [&] { hinge.SetAxis(Vector3f(0, inf, 0)); }, [&] { return hinge.GetAxis() == Vector3f(1, 0, 0); }},
        {"connected anchor", [&] { hinge.SetConnectedAnchor(Vector3f(0, 0, nan)); },
         [&] { return hinge.GetConnectedAnchor() == Vector3f(0, 0, 0); }},
        {"limits", [&] { hinge.SetLimits(badLimits); }, [&] { return hinge.GetLimits().max == 0.0f; }},
        {"spring", [&] { hinge.SetSpring(badSpring); }, [&] { return hinge.GetSpring().damper == 0.0f; }},
        {"motor",
         [&] {
             hinge.SetMotor(JointMotor{nan, 1, 0});
         },
         [&] { return hinge.GetMotor().targetVelocity == 0.0f; }},
        {"spring joint spring", [&] { spring.SetSpring(nan); }, [&] { return spring.GetSpring() == 10.0f; }},
        {"spring joint distance", [&] { spring.SetMaxDistance(nan); }, [&] { return spring.GetMaxDistance() == 0.0f; }},
        {"spring joint tolerance", [&] { spring.SetTolerance(inf); }, [&] { return spring.GetTolerance() == 0.025f; }},
    };
    Record();
    for (const Row& row : rows)
    {
        // A capture made anew for each row lets the count of one error apply to that row alone.
        LogCapture log;
        m_Calls.clear();
        row.action();
        EXPECT_TRUE(row.kept()) << row.what;
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u) << row.what;
        EXPECT_TRUE(m_Calls.empty()) << row.what << ": nothing reaches the layer";
    }
    // Stepping afterwards checks that the simulation still gives a finite position after all the
    // refused values.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Step());
    EXPECT_TRUE(std::isfinite(body.GetPosition().y));
}

TEST_F(JointTest, APendulumOnAHingeSwingsWithTheSmallAmplitudePeriod)
{
    const float length = 1.0f;
    Rigidbody& bob = Ball("Bob", Vector3f(0, 5 - length, 0));
    auto& hinge = Add<HingeJoint>(bob.GetGameObject());
    // The bob is at height 4 and the anchor one metre above it, which puts the pivot at (0, 5, 0).
    // The default axis is x, so the swing is in the y-z plane and z serves as the signal.
    hinge.SetAnchor(Vector3f(0, length, 0));
    EXPECT_EQ(hinge.GetConnectedAnchor(), Vector3f(0, 5, 0));
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    bob.SetVelocity(Vector3f(0, 0, 0.25f));
    Crossings crossings(0.0f);
    float largest = 0.0f;
    // One period is about 2.01 s, or 100 steps of 0.02 s. The bob first moves towards positive z,
    // so the negated signal first rises through zero after half a period, and the sixth crossing
    // comes at about 11 s, inside the 14 s allowed.
    for (int i = 1; i <= 700 && crossings.times.size() < 6; ++i)
    {
        ASSERT_TRUE(Step());
        crossings.Add(float(i) * 0.02f, -bob.GetPosition().z);
        largest = std::max(largest, std::fabs(hinge.GetAngle()));
    }
    ASSERT_EQ(crossings.times.size(), 6u);
    const float expected = 2.0f * kPi * std::sqrt(length / 9.81f);
    EXPECT_NEAR(crossings.Period(), expected, 0.02f * expected);
    // At small angles the amplitude is the starting speed divided by the square root of g times
    // the length: 0.25 / 3.13 = 0.08 radians, about 4.6 degrees. This also checks that GetAngle
    // answers in degrees.
    EXPECT_NEAR(largest, 0.25f / std::sqrt(9.81f * length) * 180.0f / kPi, 1.0f);
}

TEST_F(JointTest, AHingeLimitHoldsTheBodyAtItsAngle)
{
    Rigidbody& lever = Ball("Lever", Vector3f(0, 5, 1));
    auto& hinge = Add<HingeJoint>(lever.GetGameObject());
    hinge.SetAnchor(Vector3f(0, 0, -1));
    JointLimits limits;
    // The two limits differ in size on purpose of the check: the lever falls in the positive
    // direction and must stop at 30, while a range with the wrong sign would stop it at 10.
    limits.min = -10;
    limits.max = 30;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(Step());
    EXPECT_NEAR(hinge.GetAngle(), 30.0f, 1.0f);
    // The angle is measured again from the position, without relying on GetAngle. The arm starts
    // along z; at 30 degrees it is (0, -0.5, 0.866), and atan2(0.5, 0.866) gives 30.
    const Vector3f arm = lever.GetPosition() - Vector3f(0, 5, 0);
    EXPECT_NEAR(std::atan2(-arm.y, arm.z) * 180.0f / kPi, 30.0f, 1.0f);
}

TEST_F(JointTest, AHardHingeLimitStopsABodySwingingIntoItAtSpeed)
{
    // A lever one metre from its hinge, without gravity, thrown at each
    // limit: the stop holds from the step it is reached on, on the
    // revolute joint and on the six-axis joint a hinge with a spring uses.
    struct Case
    {
        float speed;
        float direction;
        bool spring;
    };
    // Twelve cases: both joint kinds, both directions and three speeds. At 5 m/s on a one metre
    // arm the lever turns about 5.7 degrees in a step, so a limit noticed one step late would
    // exceed the half degree allowed below.
    std::vector<Case> cases;
    for (bool spring : {false, true})
        for (float direction : {1.0f, -1.0f})
            for (float speed : {2.0f, 3.0f, 5.0f})
                cases.push_back({speed, direction, spring});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.speed << " m/s, direction " << c.direction << (c.spring ? ", with a spring" : ""));
        Rigidbody& lever = Ball("Lever", Vector3f(0, 5, 1));
        // With gravity off the lever keeps its speed up to the stop, and no weight pushes it into
        // the limit or pulls it away.
        lever.SetUseGravity(false);
        auto& hinge = Add<HingeJoint>(lever.GetGameObject());
        hinge.SetAnchor(Vector3f(0, 0, -1));
        // A spring of no strength: only the joint kind changes.
        hinge.SetUseSpring(c.spring);
        ASSERT_EQ(hinge.IsD6(), c.spring);
        JointLimits limits;
        limits.min = -30;
        limits.max = 30;
        hinge.SetLimits(limits);
        hinge.SetUseLimits(true);
        lever.SetVelocity(Vector3f(0, c.speed * c.direction, 0));
        float largest = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            ASSERT_TRUE(Step());
            largest = std::max(largest, std::fabs(hinge.GetAngle()));
            // Checked after every step, because a lever that overshot and was pushed back would
            // look right at the end.
            ASSERT_LE(std::fabs(hinge.GetAngle()), 30.5f) << "step " << i;
        }
        // It did reach the stop, and rests there.
        EXPECT_GT(largest, 29.5f);
        EXPECT_NEAR(std::fabs(hinge.GetAngle()), 30.0f, 0.5f);
        DestroyObjectHighLevel(&lever.GetGameObject());
    }
}

TEST_F(JointTest, ASpringJointOscillatesAtItsNaturalFrequency)
{
    const float k = 25.0f, mass = 2.0f;
    Rigidbody& bob = Ball("Bob", Vector3f(2.5f, 0, 0), mass);
    bob.SetUseGravity(false);
    auto& spring = Add<SpringJoint>(bob.GetGameObject());
    spring.SetAutoConfigureConnectedAnchor(false);
    // The connected anchor is put at the world origin by hand, after automatic configuration is
    // turned off, so the bob starts 2.5 m from it and its distance is simply the length of its
    // position.
    spring.SetConnectedAnchor(Vector3f(0, 0, 0));
    spring.SetAnchor(Vector3f(0, 0, 0));
    // Equal distances give the spring one rest length that it pushes and pulls towards. A gap
    // between them would leave a slack stretch without force, and the motion would no longer have
    // the period computed below.
    spring.SetMinDistance(2);
    spring.SetMaxDistance(2);
    spring.SetTolerance(0);
    spring.SetDamper(0);
    spring.SetSpring(k);
    Crossings crossings(2.0f);
    for (int i = 1; i <= 1000 && crossings.times.size() < 6; ++i)
    {
        ASSERT_TRUE(Step());
        crossings.Add(float(i) * 0.02f, Magnitude(bob.GetPosition()));
    }
    ASSERT_EQ(crossings.times.size(), 6u);
    // The angular frequency is sqrt(25 / 2) = 3.54 radians per second, a period of 1.78 s. The bob
    // swings between 1.5 and 2.5 m, so it does not reach the origin, where the distance would fold
    // over.
    const float expected = 2.0f * kPi / std::sqrt(k / mass);
    EXPECT_NEAR(crossings.Period(), expected, 0.03f * expected);
}

TEST_F(JointTest, AFixedJointKeepsTwoBodiesTogether)
{
    Rigidbody& a = Ball("A", Vector3f(0, 5, 0));
    Rigidbody& b = Ball("B", Vector3f(1, 5, 0));
    auto& fixed = Add<FixedJoint>(a.GetGameObject());
    fixed.SetConnectedBody(PPtr<Rigidbody>(&b));
    const Vector3f offset = b.GetPosition() - a.GetPosition();
    for (int i = 0; i < 100; ++i)
    {
        // The torque goes to one body only, so the joint has to carry the turn over to the other
        // while both fall.
        a.AddTorque(Vector3f(0, 0.02f, 0));
        ASSERT_TRUE(Step());
    }
    // The offset is turned back into A's space before comparing, as the pair has rotated
    // meanwhile. A started without rotation, so the first offset needs no such step.
    const Vector3f now = RotateVectorByQuat(Conjugate(a.GetRotation()), b.GetPosition() - a.GetPosition());
    EXPECT_LT(Magnitude(now - offset), 1e-3f);
    const Quaternionf relative = Conjugate(a.GetRotation()) * b.GetRotation();
    // A quaternion and its negative are the same rotation, hence the absolute value. The bound
    // allows about 0.16 degrees between the two bodies.
    EXPECT_GT(std::fabs(relative.w), 1.0f - 1e-6f);
    // Two seconds of free fall take the pair about 19 m down, which shows that the joint ties the
    // bodies to each other and not to the world.
    EXPECT_LT(a.GetPosition().y, 0.0f);
}

TEST_F(JointTest, AJointPulledBeyondItsBreakForceBreaksReportsTheForceAndIsDestroyed)
{
    Rigidbody& body = Ball("Held", Vector3f(0, 5, 0));
    auto& fixed = Add<FixedJoint>(body.GetGameObject());
    fixed.SetBreakForce(100.0f);
    AddScript(body.GetGameObject(), 0, {"OnJointBreak"});
    // The joint must resist this force and the weight of one kilogram, together 209.81, well over
    // the 100 it may carry, so it breaks in the first step.
    body.AddForce(Vector3f(0, -200.0f, 0));
    ASSERT_TRUE(Step());
    // Asserted before the message is read by index below, since with no message that access would
    // be out of range.
    ASSERT_EQ(Journal(), std::vector<std::string>{"Held OnJointBreak "});
    EXPECT_NEAR(g_PhysicsMessages[0].force, 200.0f + 9.81f, 5.0f);
    EXPECT_EQ(body.GetGameObject().QueryComponentImplementation(CLASS_ID(FixedJoint)), nullptr);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step());
    // The ten further steps must add no second report, and the fall shows that the layer joint is
    // gone along with the component. Free fall alone covers about 0.2 m in that time.
    EXPECT_EQ(g_PhysicsMessages.size(), 1u);
    EXPECT_LT(body.GetPosition().y, 4.9f);
}

TEST_F(JointTest, AJointWhoseConnectedBodyIsDestroyedHoldsToTheWorld)
{
    Rigidbody& hanging = Ball("Hanging", Vector3f(0, 5, 0));
    Rigidbody& anchor = Ball("Anchor", Vector3f(0, 6, 0));
    // A kinematic body is not moved by gravity, so the hanging body should stay at height 5 from
    // the first step on.
    anchor.SetIsKinematic(true);
    auto& fixed = Add<FixedJoint>(hanging.GetGameObject());
    fixed.SetConnectedBody(PPtr<Rigidbody>(&anchor));
    ASSERT_TRUE(Step());
    DestroyObjectHighLevel(&anchor.GetGameObject());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(Step());
    // Without any joint, one second of falling would have taken the body almost 5 m down.
    EXPECT_NEAR(hanging.GetPosition().y, 5.0f, 0.02f);
    // Making it again joins it to the world at the stored anchor.
    fixed.SetConnectedBody(PPtr<Rigidbody>());
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step());
    EXPECT_NEAR(hanging.GetPosition().y, 5.0f, 0.02f);
}

TEST_F(JointTest, AChainOfAHundredHingedBodiesStaysFinite)
{
    Rigidbody* previous = nullptr;
    std::vector<Rigidbody*> links;
    for (int i = 0; i < 100; ++i)
    {
        Rigidbody& link = Ball("Link", Vector3f(float(i) * 0.3f, 10, 0));
        auto& hinge = Add<HingeJoint>(link.GetGameObject());
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetAnchor(Vector3f(-0.15f, 0, 0));
        // The first link gets a null body and is thus hinged to the world. Each later anchor lies
        // halfway to the link before it, 0.15 of the 0.3 m spacing.
        hinge.SetConnectedBody(PPtr<Rigidbody>(previous));
        previous = &link;
        links.push_back(&link);
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(Step());
    for (Rigidbody* link : links)
        ASSERT_TRUE(std::isfinite(link->GetPosition().x) && std::isfinite(link->GetPosition().y));
}

// Chains of five hinged balls hanging from the world, set up in either
// order (the connected body before or after the anchor and axis), with
// rotated links and with a connected anchor given by hand. Each joint's
// connected anchor is its anchor seen from the link before (or the world);
// after the chain has swung, the two anchors of every joint still meet and
// every link is still in its plane across the hinge axis.
TEST_F(JointTest, HingedChainsHoldTogetherWhateverTheOrderOfSetUp)
{
    // The sine and cosine of 45 degrees, so {0, h, 0, h} is a turn of 90 degrees about y. It also
    // gives the slanted axis unit length.
    const float h = 0.7071068f;
    struct Row
    {
        const char* name;
        Vector3f step;        // from one link to the next, in the world
        Quaternionf rotation; // every link's
        Vector3f axis;        // in the link
        bool connectFirst;
        bool autoConfigure;
    };
    const Row rows[] = {
        {"along x, connected last", {0.3f, 0, 0}, {0, 0, 0, 1}, {0, 0, 1}, false, true},
        {"along x, connected first", {0.3f, 0, 0}, {0, 0, 0, 1}, {0, 0, 1}, true, true},
        {"along z, connected last", {0, 0, 0.4f}, {0, 0, 0, 1}, {1, 0, 0}, false, true},
        {"turned links", {0.3f, 0, 0}, {0, h, 0, h}, {1, 0, 0}, false, true},
        {"slanted", {0.2f, 0, 0.2f}, {0, 0, 0, 1}, {-h, 0, h}, false, true},
        {"connected anchor by hand", {0.3f, 0, 0}, {0, h, 0, h}, {1, 0, 0}, false, false},
    };
    const Vector3f top(0, 10, 0);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Quaternionf back = Conjugate(row.rotation);
        // The joint point is half a step back towards the link before, expressed in the link's own
        // space. For the turned links, (-0.15, 0, 0) in the world becomes (0, 0, -0.15).
        const Vector3f anchor = RotateVectorByQuat(back, -0.5f * row.step);
        const Vector3f worldAxis = Normalize(RotateVectorByQuat(row.rotation, row.axis));
        std::vector<Rigidbody*> links;
        std::vector<HingeJoint*> hinges;
        for (int i = 0; i < 5; ++i)
        {
            Rigidbody& link = Ball("Link", top + float(i) * row.step);
            link.GetGameObject().QueryComponentTransform()->SetRotation(row.rotation);
            auto& hinge = Add<HingeJoint>(link.GetGameObject());
            const PPtr<Rigidbody> previous(i > 0 ? links.back() : nullptr);
            if (row.connectFirst)
                hinge.SetConnectedBody(previous);
            if (!row.autoConfigure)
            {
                // Turned off before the axis and anchor are set, as those setters would otherwise
                // work out the connected anchor again and replace the one given by hand.
                hinge.SetAutoConfigureConnectedAnchor(false);
                hinge.SetConnectedAnchor(i > 0 ? -anchor : top - 0.5f * row.step);
            }
            hinge.SetAxis(row.axis);
            hinge.SetAnchor(anchor);
            if (!row.connectFirst)
                hinge.SetConnectedBody(previous);
            // The connected frame: the anchor and the axis as the link
            // before (or the world) sees them.
            const Vector3f connected = i > 0 ? -anchor : top - 0.5f * row.step;
            const Vector3f connectedAxis = i > 0 ? Normalize(row.axis) : worldAxis;
            EXPECT_LT(Magnitude(hinge.GetConnectedAnchor() - connected), 1e-5f) << "link " << i;
            const physx::PxTransform f1 = hinge.GetPxJoint()->getLocalPose(physx::PxJointActorIndex::eACTOR1);
            EXPECT_LT(Magnitude(FromPx(f1.p) - connected), 1e-5f) << "link " << i;
            EXPECT_LT(Magnitude(FromPx(f1.q.rotate(physx::PxVec3(1, 0, 0))) - connectedAxis), 1e-5f) << "link " << i;
            links.push_back(&link);
            hinges.push_back(&hinge);
        }
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(Step());
        // Guards the checks that follow: a chain that never moved would pass them without testing
        // anything.
        EXPECT_LT(links.back()->GetPosition().y, top.y - 0.5f) << "the chain swings down";
        for (size_t i = 0; i < links.size(); ++i)
        {
            // Both anchors are brought into the world before comparing. For the first link the
            // connected anchor is already a world point and is used as it is.
            const Vector3f own = links[i]->GetGameObject().QueryComponentTransform()->TransformPoint(anchor);
            const Vector3f other =
                i > 0 ? links[i - 1]->GetGameObject().QueryComponentTransform()->TransformPoint(hinges[i]->GetConnectedAnchor())
                      : hinges[i]->GetConnectedAnchor();
            // The solver's drift at the joints stays within two centimetres.
            EXPECT_LT(Magnitude(own - other), 0.02f) << "link " << i;
            // The displacement from the starting place is projected on the hinge axis. Swinging
            // moves a link across the axis, so this part should stay near zero.
            EXPECT_LT(std::fabs(Dot(links[i]->GetPosition() - (top + float(i) * row.step), worldAxis)), 0.01f) << "link " << i;
        }
        for (Rigidbody* link : links)
            DestroyObjectHighLevel(&link->GetGameObject());
    }
}

class StoredJointTest : public PhysicsTest
{
};

TEST_F(StoredJointTest, JointsLoadTheirStoredFieldsInEveryFileForm)
{
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        StoredJoint fixed;
        fixed.classID = 138;
        fixed.anchor = Vector3f(4, 4, 4); // not stored by a fixed joint
        fixed.breakForce = 50;
        fixed.enableCollision = true;
        // Loading ends with the consistency check, as the scene loader runs it.
        FixedJoint* f = LoadDescription<FixedJoint>(MakeJointFile(fixed, form.bigEndian, form.typeTrees));
        ASSERT_NE(f, nullptr);
        // The corrected values checked below, such as exchanged limits and clamped ranges, are
        // expected once this call has run, so the getters are read after it.
        f->CheckConsistency();
        EXPECT_EQ(f->GetAnchor(), Vector3f(0, 0, 0));
        EXPECT_EQ(f->GetBreakForce(), 50.0f);
        EXPECT_TRUE(f->GetEnableCollision());
        EXPECT_TRUE(f->GetEnablePreprocessing());

        StoredJoint hinge;
        hinge.anchor = Vector3f(0, 0.5f, 0);
        hinge.axis = Vector3f(0, 0, 1);
        hinge.autoConfigureConnectedAnchor = false;
        hinge.connectedAnchor = Vector3f(1, 2, 3);
        hinge.useLimits = true;
        hinge.limits[0] = 40; // min above max: exchanged on load
        hinge.limits[1] = -20;
        hinge.spring[2] = 500; // cut to 180
        hinge.useMotor = true;
        hinge.motorTargetVelocity = 33;
        hinge.motorForce = -1; // to 0
        hinge.motorFreeSpin = 1;
        hinge.enablePreprocessing = false;
        HingeJoint* h = LoadDescription<HingeJoint>(MakeJointFile(hinge, form.bigEndian, form.typeTrees));
        ASSERT_NE(h, nullptr);
        h->CheckConsistency();
        EXPECT_EQ(h->GetAxis(), Vector3f(0, 0, 1));
        EXPECT_EQ(h->GetAnchor(), Vector3f(0, 0.5f, 0));
        EXPECT_FALSE(h->GetAutoConfigureConnectedAnchor());
        EXPECT_EQ(h->GetConnectedAnchor(), Vector3f(1, 2, 3));
        EXPECT_TRUE(h->GetUseLimits());
        EXPECT_EQ(h->GetLimits().min, -20.0f);
        EXPECT_EQ(h->GetLimits().max, 40.0f);
        EXPECT_EQ(h->GetLimits().bounceMinVelocity, 0.2f);
        EXPECT_EQ(h->GetSpring().targetPosition, 180.0f);
        EXPECT_TRUE(h->GetUseMotor());
        EXPECT_EQ(h->GetMotor().targetVelocity, 33.0f);
        EXPECT_EQ(h->GetMotor().force, 0.0f);
        EXPECT_EQ(h->GetMotor().freeSpin, 1);
        EXPECT_FALSE(h->GetEnablePreprocessing());

        StoredJoint spring;
        spring.classID = 145;
        // The five entries are, in order, spring, damper, minimum distance, maximum distance and
        // tolerance, as the getters below show.
        spring.springJoint[0] = 7;
        spring.springJoint[1] = 0.5f;
        spring.springJoint[2] = 5;
        spring.springJoint[3] = 2;
        spring.springJoint[4] = 0;
        SpringJoint* s = LoadDescription<SpringJoint>(MakeJointFile(spring, form.bigEndian, form.typeTrees));
        ASSERT_NE(s, nullptr);
        s->CheckConsistency();
        EXPECT_EQ(s->GetSpring(), 7.0f);
        EXPECT_EQ(s->GetDamper(), 0.5f);
        // Reversed distances stay as stored, unlike the hinge limits above, which are exchanged.
        // The tolerance of 0 is still raised to 1e-20.
        EXPECT_EQ(s->GetMinDistance(), 5.0f);
        EXPECT_EQ(s->GetMaxDistance(), 2.0f);
        EXPECT_EQ(s->GetTolerance(), 1e-20f);
    }
}

TEST_F(StoredJointTest, AnOlderLimitLayoutTakesTheLargerBounce)
{
    StoredJoint hinge;
    // The older layout holds two bounce values where the component has one, so the load must
    // reduce 0.3 and 0.7 to a single bounciness. CheckConsistency is not called in this test, so
    // the result may not depend on a call made here.
    hinge.oldLimits = true;
    hinge.minBounce = 0.3f;
    hinge.maxBounce = 0.7f;
    hinge.limits[3] = 1.5f;
    HingeJoint* h = LoadDescription<HingeJoint>(MakeJointFile(hinge, false, true));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetLimits().bounciness, 0.7f);
    EXPECT_EQ(h->GetLimits().bounceMinVelocity, 1.5f);
}
} // namespace
