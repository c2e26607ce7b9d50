// The 2D joint components on real rigidbodies: the bodies they join and
// when they rebuild, the self-connection warning, reaction queries, each
// joint's settings written into its solver joint, reference angles kept or
// forgotten, anchors scaled by the transforms, a swinging pendulum, and the
// stored forms with their older versions.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Joints/AnchoredJoints2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Puts 2D joint components on rigidbodies in a live physics world and compares what the component
// reports with the fields of the solver joint behind it. The usual path runs from a box with a
// body, through a joint added to it and a setter call, to a read of GetSolverJoint cast to the
// concrete solver type. A setter may write into the existing solver joint or replace it, so a test
// keeps a solver pointer across setter calls just where no rebuild is expected. A second fixture
// loads joints from described files in several byte orders and versions, and a last random test
// tears whole sets down in shuffled order.
class Joint2DTest : public Physics2DWorldTest
{
protected:
    // The component is made from T's own class ID, which is what makes the downcast of the
    // returned pointer valid. The text filled in by a refused add is printed with the failure.
    template<class T>
    static T& AddJoint(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* joint = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(joint, nullptr) << error;
        return *joint;
    }
    // A unit box with a rigidbody of mass 1.
    static Rigidbody2D& Box(const char* name, const Vector3f& position)
    {
        Velka::GameObject& go = MakeObject(name, position);
        Rigidbody2D& body = AddBody(go);
        VelkaStr error;
        // The collider gives the body its extent, and with it the rotational inertia of 1/6 about
        // its own centre (side 1, mass 1) that the pendulum test counts on.
        AddComponentWithRequirements(go, CLASS_ID(BoxCollider2D), nullptr, &error);
        return body;
    }
    static Rigidbody2D& BodyOf(Joint2D& joint)
    {
        return *static_cast<Rigidbody2D*>(joint.GetGameObject().QueryComponentExactTypeImplementation(CLASS_ID(Rigidbody2D)));
    }
};

// Loads joints from file descriptions instead of adding them to game objects, so its checks read
// the components' own values and no solver joint.
class Joint2DStoredTest : public Physics2DStoredTest
{
protected:
    void SetUp() override
    {
        Physics2DStoredTest::SetUp();
        // Listed base first: Behaviour, then Joint2D and AnchoredJoint2D, then the five concrete
        // joints that the stored-form test loads.
        AddObjectModelClasses({&RegisterClass_Behaviour, &RegisterClass_Joint2D, &RegisterClass_AnchoredJoint2D,
                               &RegisterClass_DistanceJoint2D, &RegisterClass_SpringJoint2D, &RegisterClass_HingeJoint2D,
                               &RegisterClass_SliderJoint2D, &RegisterClass_WheelJoint2D});
        Joint2D::InitializeClass();
    }
};

// A turn about the z axis as an (x, y, z, w) quaternion, which takes half the angle in radians. 30
// degrees gives a half angle of 0.2618 and so (0, 0, 0.2588, 0.9659).
Quaternionf TurnedBy(float degrees)
{
    const float half = degrees * 0.5f * 0.017453292f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}
} // namespace

// Follows one hinge from the ground to a connected body, through the loss of that body, and back
// to the ground. The solver joint is fetched anew for each check because changing the connection
// may replace it.
TEST_F(Joint2DTest, JoinsItsBodyToTheGroundOrToAConnectedBody)
{
    Rigidbody2D& a = Box("A", Vector3f(0, 0, 0));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(a.GetGameObject());
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyA(), a.GetBody());
    // Without a connected body the world's ground body takes the B side; the hinge's own body is
    // on the A side in both cases.
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), GetGroundBody());
    // The user data leads from the solver joint back to its component.
    EXPECT_EQ(hinge.GetSolverJoint()->GetUserData(), &hinge);

    Rigidbody2D& b = Box("B", Vector3f(3, 0, 0));
    hinge.SetConnectedBody(&b);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), b.GetBody());
    hinge.SetEnableCollision(true);
    // Read through the component again and not through a kept pointer, since the setter may have
    // replaced the solver joint.
    EXPECT_TRUE(hinge.GetSolverJoint()->GetCollideConnected());

    // The connected game object going away takes the solver joint, not the component.
    DestroyObjectHighLevel(&b.GetGameObject());
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    // A step has to pass while the component is alive but has neither its solver joint nor its
    // connected body.
    Step();
    // The next rebuild finds the reference gone and takes the ground body.
    hinge.RecreateJoint(false);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetSolverJoint()->GetBodyB(), GetGroundBody());
}

TEST_F(Joint2DTest, AJointConnectedToItsOwnBodyWarnsAndBuildsNothing)
{
    Rigidbody2D& a = Box("Lonely", Vector3f(0, 0, 0));
    // With no connection set yet the joint is built against the ground, so the null after
    // SetConnectedBody shows that the old solver joint went too, not just that a new one was
    // refused.
    DistanceJoint2D& joint = AddJoint<DistanceJoint2D>(a.GetGameObject());
    // Capturing starts after the setup, which keeps the comparison below to what the connection
    // itself logs.
    LogCapture log;
    joint.SetConnectedBody(&a);
    EXPECT_EQ(joint.GetSolverJoint(), nullptr);
    // The whole list is compared, so a second copy of the warning would fail as well. The name in
    // it is the game object's.
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Cannot create 2D joint on 'Lonely' as it connects to itself."}));
}

// The anchor is kept in the component in unscaled local units; the scale comes in when the solver
// joint is built.
TEST_F(Joint2DTest, AnchorsSetWhileDisabledWaitAndScaleWithTheTransform)
{
    Rigidbody2D& a = Box("A", Vector3f(0, 0, 0));
    a.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 1));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(a.GetGameObject());
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    // With no solver joint to write to, the value can only be kept in the component until the
    // joint is enabled.
    hinge.SetAnchor(Vector2f(1, 0));
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    EXPECT_EQ(hinge.GetAnchor(), Vector2f(1, 0));
    hinge.SetEnabled(true);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    const auto* solver = static_cast<const b2RevoluteJoint*>(hinge.GetSolverJoint());
    // The solver knows no transform scale, so it must receive scaled units: anchor (1, 0) under a
    // scale of (2, 2) becomes (2, 0), while GetAnchor still answers (1, 0).
    EXPECT_EQ(solver->m_localAnchorA.x, 2.0f);
    EXPECT_EQ(solver->m_localAnchorA.y, 0.0f);
}

TEST_F(Joint2DTest, ReactionQueriesRefuseTinyTimeSteps)
{
    Rigidbody2D& a = Box("A", Vector3f(0, -1, 0));
    DistanceJoint2D& rod = AddJoint<DistanceJoint2D>(a.GetGameObject());
    // The connected anchor lies at the origin and the box one unit below it, so a rod of length 1
    // starts neither stretched nor pressed and the box just hangs.
    rod.SetConnectedAnchor(Vector2f(0, 0));
    rod.SetDistance(1);
    // Several steps give the solver time to settle on a steady impulse, from which the reaction
    // force is worked out.
    for (int i = 0; i < 20; ++i)
        Step();
    const Vector2f force = rod.GetReactionForce(0.02f);
    // The component takes a time step and the solver its inverse: 1 / 0.02 = 50.
    const b2Vec2 solver = rod.GetSolverJoint()->GetReactionForce(50.0f);
    EXPECT_FLOAT_EQ(force.x, solver.x);
    EXPECT_FLOAT_EQ(force.y, solver.y);
    // Holding a unit mass against gravity.
    EXPECT_NEAR(std::fabs(force.y), 9.81f, 0.2f);
    // The force is the impulse over the time step, which grows without bound as the step goes to
    // zero. Steps of 0.00005 and 0 therefore give a plain zero.
    EXPECT_EQ(rod.GetReactionForce(0.00005f), Vector2f(0, 0));
    EXPECT_EQ(rod.GetReactionTorque(0.0f), 0.0f);
}

TEST_F(Joint2DTest, DistanceAndSpringSettings)
{
    Rigidbody2D& a = Box("A", Vector3f(0, -2, 0));
    DistanceJoint2D& rod = AddJoint<DistanceJoint2D>(a.GetGameObject());
    // Zero is raised to the smallest length the joint accepts, 0.005.
    rod.SetDistance(0);
    EXPECT_EQ(rod.GetDistance(), 0.005f);
    EXPECT_EQ(rod.GetSolverJoint()->GetType(), e_distanceJoint);
    // A distance joint holds its length both ways, a rope joint just limits it from above. These
    // are different solver types, so this switch has to build a new solver joint.
    rod.SetMaxDistanceOnly(true);
    ASSERT_EQ(rod.GetSolverJoint()->GetType(), e_ropeJoint);
    // Kept on purpose: the same pointer after SetDistance shows that the length was written in
    // place.
    const b2Joint* rope = rod.GetSolverJoint();
    rod.SetDistance(3);
    // Written into the rope, no rebuild.
    EXPECT_EQ(rod.GetSolverJoint(), rope);
    EXPECT_EQ(static_cast<const b2RopeJoint*>(rope)->m_maxLength, 3.0f);

    Rigidbody2D& b = Box("B", Vector3f(5, -2, 0));
    SpringJoint2D& spring = AddJoint<SpringJoint2D>(b.GetGameObject());
    // Damping is held to at most 1 and the frequency to at least 0, so 2 becomes 1 and -1 becomes
    // 0. A frequency of 0 makes the solver's distance joint rigid instead of springy.
    spring.SetDampingRatio(2);
    spring.SetFrequency(-1);
    spring.SetDistance(1.5f);
    EXPECT_EQ(spring.GetDampingRatio(), 1.0f);
    EXPECT_EQ(spring.GetFrequency(), 0.0f);
    // Fetched after the last setter, so it is the current joint whether or not a setter rebuilt
    // it.
    const auto* solver = static_cast<const b2DistanceJoint*>(spring.GetSolverJoint());
    EXPECT_EQ(solver->m_dampingRatio, 1.0f);
    EXPECT_EQ(solver->m_frequencyHz, 0.0f);
    EXPECT_EQ(solver->m_length, 1.5f);
}

TEST_F(Joint2DTest, HingeLimitsMotorAndAngles)
{
    Rigidbody2D& a = Box("A", Vector3f(0, 0, 0));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(a.GetGameObject());
    // The limits are given the wrong way round. The component hands them back as given, and the
    // solver joint gets them sorted: lower -45 degrees (-0.785 rad), upper 90 degrees (1.571 rad).
    hinge.SetLimits(JointAngleLimits2D{90, -45});
    EXPECT_EQ(hinge.GetLimits().lowerAngle, 90.0f);
    EXPECT_EQ(hinge.GetLimits().upperAngle, -45.0f);
    // Nothing called SetUseLimits: setting limits switches their use on, and setting a motor
    // further down does the same for the motor.
    EXPECT_TRUE(hinge.GetUseLimits());
    const auto* solver = static_cast<const b2RevoluteJoint*>(hinge.GetSolverJoint());
    EXPECT_NEAR(solver->m_lowerAngle, -45.0f * 0.017453292f, 1e-7f);
    EXPECT_NEAR(solver->m_upperAngle, 90.0f * 0.017453292f, 1e-7f);
    EXPECT_TRUE(solver->m_enableLimit);

    // Both values are out of range: the speed is cut to 1,000,000 and the negative force raised to
    // 0.
    hinge.SetMotor(JointMotor2D{2e6f, -5});
    EXPECT_EQ(hinge.GetMotor().motorSpeed, 1000000.0f);
    EXPECT_EQ(hinge.GetMotor().maximumMotorForce, 0.0f);
    EXPECT_TRUE(hinge.GetUseMotor());
    // Read through the pointer taken before SetMotor, so the motor has to be written into the
    // existing solver joint; a rebuild would leave this pointer dangling.
    EXPECT_TRUE(solver->m_enableMotor);

    // Body B (the ground) still, body A turning at -1 rad/s: +1 rad/s relative.
    hinge.SetUseMotor(false);
    hinge.SetUseLimits(false);
    // No step follows, so the speed read next comes from exactly this velocity: B minus A is 0 -
    // (-1) = 1 rad/s, or 57.29578 degrees a second.
    a.GetBody()->SetAngularVelocity(-1.0f);
    EXPECT_NEAR(hinge.GetJointSpeed(), 57.29578f, 1e-4f);
}

TEST_F(Joint2DTest, HingeReferenceAnglesKeptAcrossDisablingForgottenOnANewConnection)
{
    Rigidbody2D& a = Box("A", Vector3f(0, 0, 0));
    a.GetGameObject().QueryComponentTransform()->SetRotation(TurnedBy(30));
    // The step lies between the turn and the joint's creation, so the joint measures its reference
    // angle on a body that already stands at 30 degrees.
    Step();
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(a.GetGameObject());
    // Ground at 0 minus the body at 30.
    EXPECT_NEAR(hinge.GetReferenceAngle(), -30.0f, 1e-3f);

    // Turns the solver body alone. If enabling measured afresh, the reference angle would now read
    // -60 instead of the kept -30.
    a.GetBody()->SetTransform(a.GetBody()->GetPosition(), 60.0f * 0.017453292f);
    hinge.SetEnabled(false);
    hinge.SetEnabled(true);
    EXPECT_NEAR(hinge.GetReferenceAngle(), -30.0f, 1e-3f);
    // The same connected body set again still measures anew.
    hinge.SetConnectedBody(hinge.GetConnectedBodyReference());
    EXPECT_NEAR(hinge.GetReferenceAngle(), -60.0f, 1e-3f);
}

TEST_F(Joint2DTest, SliderAxesLimitsAndAngleChanges)
{
    Rigidbody2D& a = Box("A", Vector3f(0, 0, 0));
    SliderJoint2D& slider = AddJoint<SliderJoint2D>(a.GetGameObject());
    // Unlike the hinge, the slider corrects reversed limits when they are set: an upper limit of 1
    // below a lower one of 2 is raised to 2.
    slider.SetLimits(JointTranslationLimits2D{2, 1});
    EXPECT_EQ(slider.GetLimits().lowerTranslation, 2.0f);
    EXPECT_EQ(slider.GetLimits().upperTranslation, 2.0f);
    // Looks the solver joint up on each call, so it stays valid when SetAngle replaces the joint.
    auto axis = [&] { return static_cast<const b2PrismaticJoint*>(slider.GetSolverJoint())->m_localXAxisA; };
    EXPECT_NEAR(axis().x, 1.0f, 1e-6f);
    EXPECT_NEAR(axis().y, 0.0f, 1e-6f);
    // The axis is (cos, sin) of the angle, so 90 degrees turns it from (1, 0) to (0, 1).
    slider.SetAngle(90);
    EXPECT_NEAR(axis().x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis().y, 1.0f, 1e-6f);

    // Along its axis at 1 unit a second relative to the ground.
    slider.SetUseLimits(false);
    a.GetBody()->SetLinearVelocity(b2Vec2(0, 1));
    // The velocity (0, 1) lies wholly along the axis (0, 1), giving a speed of 1. The sign depends
    // on which body is subtracted from which, so just the size is checked.
    EXPECT_NEAR(std::fabs(slider.GetJointSpeed()), 1.0f, 1e-5f);
}

TEST_F(Joint2DTest, AWheelNeedsAConnectedBody)
{
    Rigidbody2D& car = Box("Car", Vector3f(0, 0, 0));
    WheelJoint2D& wheel = AddJoint<WheelJoint2D>(car.GetGameObject());
    // A wheel does not fall back to the ground body as the hinge does; without a connected body it
    // has no solver joint.
    EXPECT_EQ(wheel.GetSolverJoint(), nullptr);
    Rigidbody2D& tyre = Box("Tyre", Vector3f(0, -1, 0));
    wheel.SetConnectedBody(&tyre);
    ASSERT_NE(wheel.GetSolverJoint(), nullptr);
    const auto* solver = static_cast<const b2WheelJoint*>(wheel.GetSolverJoint());
    // The default suspension angle of 90: a vertical axis in the car's frame.
    EXPECT_NEAR(solver->m_localXAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(solver->m_localXAxisA.y, 1.0f, 1e-6f);
    wheel.SetMotor(JointMotor2D{2e6f, 5});
    // The wheel's setter keeps the raw speed where the hinge's cuts it at once; the limit comes
    // with CheckConsistency.
    EXPECT_EQ(wheel.GetMotor().motorSpeed, 2e6f);
    wheel.CheckConsistency();
    EXPECT_EQ(wheel.GetMotor().motorSpeed, 1e6f);

    // An inactive connected game object: nothing is built.
    tyre.GetGameObject().Deactivate(kNormalDeactivate);
    wheel.RecreateJoint(false);
    EXPECT_EQ(wheel.GetSolverJoint(), nullptr);
}

// Lets a box swing about a point two units above its centre and compares the measured period with
// that of a rigid body on a pivot, which depends on the anchors, the inertia and the joint
// together.
TEST_F(Joint2DTest, AHingedBoxSwingsWithThePendulumPeriod)
{
    constexpr float kLength = 2.0f;
    constexpr float kStart = 5.0f;
    const float start = kStart * 0.017453292f;
    Rigidbody2D& bob = Box("Bob", Vector3f(kLength * std::sin(start), -kLength * std::cos(start), 0));
    // Turning the box by the same 5 degrees brings its local anchor (0, 2) exactly onto the
    // origin, so the hinge starts without an error to correct.
    bob.GetGameObject().QueryComponentTransform()->SetRotation(TurnedBy(kStart));
    // Drag would shrink the swing and stretch its period.
    bob.SetAngularDrag(0);
    bob.SetDrag(0);
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(bob.GetGameObject());
    hinge.SetAnchor(Vector2f(0, kLength));
    hinge.SetConnectedAnchor(Vector2f(0, 0));

    // Times of the downward crossings of x = 0, from one side.
    constexpr float kDt = 0.005f;
    std::vector<float> crossings;
    float previous = bob.GetPosition().x;
    // 4000 steps are 20 seconds. The fourth crossing is due after 3.25 periods of about 2.9
    // seconds, near 9.4, so the loop normally ends early.
    for (int i = 1; i <= 4000 && crossings.size() < 4; ++i)
    {
        Step(kDt);
        const float x = bob.GetPosition().x;
        // One direction counts, so a full period lies between two crossings. The time is
        // interpolated: from 0.004 to -0.001 the share x / (x - previous) is 0.2, so the crossing
        // came 0.2 of a step before the step's end.
        if (previous > 0.0f && x <= 0.0f)
            crossings.push_back(float(i) * kDt - kDt * x / (x - previous));
        previous = x;
    }
    ASSERT_EQ(crossings.size(), 4u);
    const float period = (crossings[3] - crossings[0]) / 3.0f;
    // A box of side 1 about a pivot at distance L: I = m (L^2 + 1/6).
    const float expected = 2.0f * 3.14159265f * std::sqrt((kLength * kLength + 1.0f / 6.0f) / (9.81f * kLength));
    // The expected period is about 2.90 seconds. A 5 degree swing lengthens the small-angle value
    // by roughly 0.05 percent, far inside the 2 percent allowed.
    EXPECT_NEAR(period, expected, expected * 0.02f);
}

TEST_F(Joint2DStoredTest, StoredFormsAtEveryVersion)
{
    // Each form sets the byte order and whether a type tree is present, and the same values must
    // come back from them all.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        StoredHingeJoint2D hinge;
        hinge.joint.enableCollision = true;
        hinge.joint.anchor = Vector2f(1, 2);
        hinge.useLimits = true;
        hinge.lowerAngle = 90;
        // Reversed limits survive loading as they were stored, just as they survive SetLimits.
        hinge.upperAngle = -45;
        hinge.motorSpeed = 30;
        HingeJoint2D* loadedHinge = LoadDescription<HingeJoint2D>(MakeHingeJoint2DFile(hinge, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedHinge, nullptr);
        EXPECT_TRUE(loadedHinge->GetEnableCollision());
        EXPECT_EQ(loadedHinge->GetAnchor(), Vector2f(1, 2));
        EXPECT_TRUE(loadedHinge->GetUseLimits());
        EXPECT_EQ(loadedHinge->GetLimits().lowerAngle, 90.0f);
        EXPECT_EQ(loadedHinge->GetLimits().upperAngle, -45.0f);
        EXPECT_EQ(loadedHinge->GetMotor().motorSpeed, 30.0f);

        StoredDistanceJoint2D distance;
        distance.distance = 0;
        distance.maxDistanceOnly = true;
        DistanceJoint2D* loadedDistance =
            LoadDescription<DistanceJoint2D>(MakeDistanceJoint2DFile(distance, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedDistance, nullptr);
        EXPECT_TRUE(loadedDistance->GetMaxDistanceOnly());
        // Called by hand so that the limits on stored values are applied before the check: the
        // distance of 0 becomes 0.005.
        loadedDistance->CheckConsistency();
        EXPECT_EQ(loadedDistance->GetDistance(), 0.005f);

        StoredSpringJoint2D spring;
        spring.dampingRatio = 0.5f;
        spring.frequency = 3;
        SpringJoint2D* loadedSpring = LoadDescription<SpringJoint2D>(MakeSpringJoint2DFile(spring, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedSpring, nullptr);
        EXPECT_EQ(loadedSpring->GetFrequency(), 3.0f);

        StoredSliderJoint2D slider;
        slider.angle = 30;
        slider.lowerTranslation = 5;
        slider.upperTranslation = 2;
        SliderJoint2D* loadedSlider = LoadDescription<SliderJoint2D>(MakeSliderJoint2DFile(slider, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedSlider, nullptr);
        EXPECT_EQ(loadedSlider->GetAngle(), 30.0f);
        loadedSlider->CheckConsistency();
        // The lower translation of 5 stays and the stored upper one of 2 is raised to meet it.
        EXPECT_EQ(loadedSlider->GetLimits().upperTranslation, 5.0f);

        StoredWheelJoint2D wheel;
        wheel.angle = 45;
        // One bad component is enough to discard the anchor: x is not a number, and the valid y of
        // 1 is reset to 0 along with it.
        wheel.joint.anchor = Vector2f(std::numeric_limits<float>::quiet_NaN(), 1);
        WheelJoint2D* loadedWheel = LoadDescription<WheelJoint2D>(MakeWheelJoint2DFile(wheel, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedWheel, nullptr);
        EXPECT_EQ(loadedWheel->GetSuspension().angle, 45.0f);
        loadedWheel->CheckConsistency();
        EXPECT_EQ(loadedWheel->GetAnchor(), Vector2f(0, 0));
    }

    // Older versions through the type tree: "m_CollideConnected", the
    // slider's angle from the y axis and its motor in degrees, the wheel's
    // axis vector.
    StoredSliderJoint2D oldSlider;
    oldSlider.joint.version = 1;
    oldSlider.joint.enableCollision = true;
    oldSlider.angle = 90;
    oldSlider.motorSpeed = 180;
    // Old versions are loaded with a type tree, through which fields that have since been renamed
    // or re-measured can be recognised.
    SliderJoint2D* slider = LoadDescription<SliderJoint2D>(MakeSliderJoint2DFile(oldSlider, false, true));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->GetEnableCollision());
    // Version 1 measured from the y axis, so 90 there is 0 from the x axis. The motor's 180
    // degrees a second become pi radians.
    EXPECT_EQ(slider->GetAngle(), 0.0f);
    EXPECT_NEAR(slider->GetMotor().motorSpeed, 3.1415927f, 1e-5f);
    oldSlider.joint.version = 2;
    slider = LoadDescription<SliderJoint2D>(MakeSliderJoint2DFile(oldSlider, true, true));
    ASSERT_NE(slider, nullptr);
    // Version 2 already measures from the x axis and keeps its 90, but its motor speed is still
    // converted from degrees.
    EXPECT_EQ(slider->GetAngle(), 90.0f);
    EXPECT_NEAR(slider->GetMotor().motorSpeed, 3.1415927f, 1e-5f);

    // An old axis vector and the suspension angle it should load as. The infinite axis has no
    // usable direction and ends at 90, the wheel's default.
    struct AxisCase
    {
        Vector2f axis;
        float angle;
    };
    for (const AxisCase& c :
         {AxisCase{Vector2f(0, 1), 90}, AxisCase{Vector2f(1, 0), 0}, AxisCase{Vector2f(std::numeric_limits<float>::infinity(), 0), 90}})
    {
        StoredWheelJoint2D oldWheel;
        oldWheel.suspensionVersion = 1;
        oldWheel.localAxis = c.axis;
        WheelJoint2D* wheel = LoadDescription<WheelJoint2D>(MakeWheelJoint2DFile(oldWheel, false, true));
        ASSERT_NE(wheel, nullptr);
        EXPECT_NEAR(wheel->GetSuspension().angle, c.angle, 1e-4f) << c.axis.x << " " << c.axis.y;
    }
}

// Joints and effectors made and destroyed while their bodies, colliders and
// game objects go in a random order, with steps in between: nothing may keep
// a pointer to what went (the sanitizer runs check).
TEST_F(Joint2DTest, JointsAndEffectorsSurviveTheirBodiesGoingInAnyOrder)
{
    // A fixed seed repeats the same choices in each run, so a failure can be reproduced.
    std::mt19937 random(11);
    LogCapture log;
    for (int round = 0; round < 50; ++round)
    {
        // By instance ID: a game object going takes its components along.
        std::vector<int> alive;
        // Plain pointers are enough here because nothing is destroyed until the list of IDs has
        // been shuffled.
        std::vector<Rigidbody2D*> bodies;
        for (int i = 0; i < 10; ++i)
        {
            // Two rows of five touching boxes; i = 7 lands at (2, 1).
            Rigidbody2D& body = Box("Body", Vector3f(float(i % 5), float(i / 5), 0));
            bodies.push_back(&body);
            alive.push_back(body.GetGameObject().GetInstanceID());
            alive.push_back(body.GetInstanceID());
        }
        // 100 joints and effectors a round, 5,000 in all.
        for (int i = 0; i < 100; ++i)
        {
            Rigidbody2D& own = *bodies[random() % bodies.size()];
            // May pick the same body as above, about once in ten, which gives the self-connection
            // warnings allowed for at the end.
            Rigidbody2D& other = *bodies[random() % bodies.size()];
            Velka::GameObject& go = own.GetGameObject();
            Joint2D* joint = nullptr;
            switch (random() % 6)
            {
            case 0: joint = &AddJoint<HingeJoint2D>(go); break;
            case 1: joint = &AddJoint<DistanceJoint2D>(go); break;
            case 2: joint = &AddJoint<SpringJoint2D>(go); break;
            case 3: joint = &AddJoint<SliderJoint2D>(go); break;
            case 4: joint = &AddJoint<WheelJoint2D>(go); break;
            default:
            {
                // One effector a game object: a second is refused.
                VelkaStr error;
                if (Object* effector = AddComponentWithRequirements(go, CLASS_ID(PointEffector2D), nullptr, &error))
                    alive.push_back(effector->GetInstanceID());
                break;
            }
            }
            // The effector case leaves the joint null and has already noted its own ID.
            if (joint == nullptr)
                continue;
            joint->SetConnectedBody(&other);
            alive.push_back(joint->GetInstanceID());
        }
        std::shuffle(alive.begin(), alive.end(), random);
        for (size_t i = 0; i < alive.size(); ++i)
        {
            // Steps come at 0, 40, 80 and so on, so the solver also runs on half-dismantled sets
            // of bodies and joints.
            if (i % 40 == 0)
                Step();
            // The ID no longer resolves when the object already went with its game object, which
            // is what keeps anything from being destroyed twice.
            if (Object* object = Object::IDToPointer(alive[i]))
                DestroyObjectHighLevel(object, true);
        }
        Step();
        ASSERT_EQ(World().GetJointCount(), 0) << round;
        // The one body left is the world's ground body.
        ASSERT_EQ(World().GetBodyCount(), 1) << round;
    }
    // Random pairs join a body to itself now and then; nothing else is said.
    for (const std::string& warning : log.Messages(LogType_Warning))
        EXPECT_EQ(warning, "Cannot create 2D joint on 'Body' as it connects to itself.");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}
