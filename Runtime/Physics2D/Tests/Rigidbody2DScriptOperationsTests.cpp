// Rigidbody2D's script operations: forces and torques, position, rotation
// and velocities, moves within one fixed step, conversions, root motion, and
// the refusal of non-finite values that would poison a touching neighbour.
#include <cmath>
#include <functional>
#include <limits>

#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/RootMotionData.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Pi, the radians in 180 degrees. Multiplying degrees by it and dividing by 180 gives radians, and
// the inverse ratio gives degrees.
constexpr float kHalfTurn = 3.14159265358979f;

// World fixture with gravity off and a fixed step of 0.02 s. The speeds expected from moves are
// distance divided by 0.02, so changing the step changes those numbers.
class Rigidbody2DScriptTest : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(0.02f);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        // The slot is emptied before the base fixture tears down, the reverse of the set-up order,
        // so the context does not keep this test's pointer.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        Physics2DWorldTest::TearDown();
    }

    // Half extents of 0.5 give a 1 x 1 box, so two of these with centres one unit apart meet edge
    // to edge. The rigidbody keeps its default mass of 1, which the force tests rely on.
    Rigidbody2D& MakeBox(const char* name, const Vector3f& position)
    {
        Rigidbody2D& rb = AddBody(MakeObject(name, position));
        AddBox(rb, 0.5f, 0.5f, 1.0f);
        return rb;
    }

    TimeManager* m_Time = nullptr;
};

// A quaternion holds the sine and cosine of half the angle, hence 360 rather than 180 in the
// divisor. For 90 degrees half is pi/4, and z and w are both about 0.7071.
Quaternionf TurnAboutZ(float degrees)
{
    const float half = degrees * kHalfTurn / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}
} // namespace

TEST_F(Rigidbody2DScriptTest, MovePositionReachesTheTargetInOneStepThenRestoresVelocityAndDrag)
{
    Rigidbody2D& rb = MakeBox("mover", Vector3f(0, 0, 0));
    rb.SetDrag(0.5f);
    rb.SetVelocity(Vector2f(1.0f, 0.0f));
    rb.MovePosition(Vector2f(1.0f, 0.0f));
    // A move is carried out as a velocity that covers the distance in one fixed step: 1 unit /
    // 0.02 s = 50.
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().x, 50.0f, 1e-4f);
    // Drag is lifted while the move is pending. With 0.5 the solver would scale 50 by 1 / (1 +
    // 0.02 * 0.5), and the body would stop near 0.990.
    EXPECT_EQ(rb.GetBody()->GetLinearDamping(), 0.0f);
    // Scripts read the saved velocity while the move is pending, and a new one replaces it.
    EXPECT_EQ(rb.GetVelocity(), Vector2f(1.0f, 0.0f));
    rb.SetVelocity(Vector2f(0.0f, 5.0f));
    // The new velocity went into the saved slot. Had it reached the body, the move would have lost
    // its speed and missed the target.
    EXPECT_NEAR(rb.GetBody()->GetLinearVelocity().x, 50.0f, 1e-4f);
    Step();
    EXPECT_NEAR(rb.GetPosition().x, 1.0f, 1e-4f);
    EXPECT_FALSE(rb.GetPoseRecord().positionMovePending);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0.0f, 5.0f));
    EXPECT_EQ(rb.GetBody()->GetLinearDamping(), 0.5f);

    // Two moves before a step keep the first saved velocity and aim at the second target.
    rb.MovePosition(Vector2f(2.0f, 0.0f));
    // From (1, 0) the first move sets the body to 50 along x. If this call saved the body's
    // velocity again, that 50 would replace the script's (0, 5).
    rb.MovePosition(Vector2f(1.0f, 1.0f));
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0.0f, 5.0f));
    Step();
    EXPECT_NEAR(rb.GetPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(rb.GetPosition().y, 1.0f, 1e-4f);
}

TEST_F(Rigidbody2DScriptTest, MoveRotationTurnsTheShortWayAndRestoresTheAngularVelocity)
{
    Rigidbody2D& rb = MakeBox("turner", Vector3f(0, 0, 0));
    rb.SetRotation(170.0f);
    // The plain difference is -170 - 170 = -340 degrees, which wraps to +20. That is 0.349 rad in
    // 0.02 s, or about 17.45 rad/s.
    rb.MoveRotation(-170.0f);
    // +20 degrees within 0.02 s, not -340.
    EXPECT_NEAR(rb.GetBody()->GetAngularVelocity(), 20.0f * kHalfTurn / 180.0f / 0.02f, 1e-3f);
    EXPECT_EQ(rb.GetBody()->GetAngularDamping(), 0.0f);
    rb.SetAngularVelocity(90.0f);
    // As with linear moves, a velocity set during a pending turn replaces the saved one, and the
    // getter reports it in degrees per second.
    EXPECT_NEAR(rb.GetAngularVelocity(), 90.0f, 1e-3f);
    Step();
    // 170 + 20 = 190 degrees, which is also -170. The remainder folds whole turns away, so either
    // form passes.
    EXPECT_NEAR(std::remainder(rb.GetRotation() - 190.0f, 360.0f), 0.0f, 1e-2f);
    EXPECT_NEAR(rb.GetAngularVelocity(), 90.0f, 1e-3f);
    EXPECT_EQ(rb.GetBody()->GetAngularDamping(), 0.05f);
}

TEST_F(Rigidbody2DScriptTest, ForcesAndTorquesInBothModes)
{
    Rigidbody2D& rb = MakeBox("pushed", Vector3f(0, 0, 0));
    rb.SetInertia(2.0f);
    // Impulse torque 1 at inverse inertia 0.5: 0.5 rad/s.
    rb.AddTorque(1.0f, 1);
    // The solver works in radians and scripts in degrees: 0.5 * 180 / pi = 28.6479.
    EXPECT_NEAR(rb.GetAngularVelocity(), 28.6479f, 1e-3f);
    rb.SetAngularVelocity(0.0f);

    // Mode 0 gathers a force on the body until the next step, while mode 1 changes the velocity at
    // once. A force through the centre of mass has no lever arm, so the torque stays 0.
    rb.AddForceAtPosition(Vector2f(0.0f, 4.0f), rb.GetWorldCenterOfMass(), 0);
    rb.AddForce(Vector2f(2.0f, 0.0f), 0);
    EXPECT_EQ(rb.GetBody()->m_force, b2Vec2(2.0f, 4.0f));
    EXPECT_EQ(rb.GetBody()->m_torque, 0.0f);
    // The arm from the centre is (1, 0) and the force (0, 1), so the torque is 1 * 1 - 0 * 0 = 1.
    rb.AddForceAtPosition(Vector2f(0.0f, 1.0f), Vector2f(1.0f, 0.0f), 0);
    EXPECT_EQ(rb.GetBody()->m_torque, 1.0f);

    rb.SetRotation(90.0f);
    rb.SetVelocity(Vector2f(0, 0));
    // At 90 degrees the body's own x axis points along world y, so an impulse of 1 on mass 1 gives
    // a velocity of (0, 1).
    rb.AddRelativeForce(Vector2f(1.0f, 0.0f), 1);
    EXPECT_NEAR(rb.GetVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(rb.GetVelocity().y, 1.0f, 1e-5f);

    // A sleeping dynamic body wakes; a kinematic one ignores forces.
    rb.SetSleeping(true);
    rb.AddForce(Vector2f(1.0f, 0.0f), 0);
    EXPECT_FALSE(rb.IsSleeping());
    Rigidbody2D& kinematic = MakeBox("kinematic", Vector3f(5, 0, 0));
    kinematic.SetIsKinematic(true);
    kinematic.AddForce(Vector2f(1.0f, 0.0f), 0);
    kinematic.AddForce(Vector2f(1.0f, 0.0f), 1);
    kinematic.AddTorque(1.0f, 1);
    EXPECT_EQ(kinematic.GetBody()->m_force, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(kinematic.GetVelocity(), Vector2f(0, 0));
    EXPECT_EQ(kinematic.GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DScriptTest, PositionRotationAndConversions)
{
    Rigidbody2D& rb = MakeBox("body", Vector3f(1, 2, 0));
    // Positions are limited per axis: 2e6 is cut to 1e6, while y is in range and passes unchanged.
    rb.SetPosition(Vector2f(2e6f, -3.0f));
    EXPECT_EQ(rb.GetPosition(), Vector2f(1000000.0f, -3.0f));
    rb.SetPosition(Vector2f(1.0f, 2.0f));
    rb.SetRotation(90.0f);
    EXPECT_NEAR(rb.GetRotation(), 90.0f, 1e-4f);

    // One row per conversion, called through a member pointer on a body at (1, 2) turned 90
    // degrees. Points take the position into account and vectors just turn. World (1, 3) less (1,
    // 2) is (0, 1), which turned back by 90 degrees is the local point (1, 0).
    struct Case
    {
        Vector2f (Rigidbody2D::*operation)(const Vector2f&) const;
        Vector2f in, out;
    };
    const Case cases[] = {
        {&Rigidbody2D::GetPoint, Vector2f(1, 3), Vector2f(1, 0)},
        {&Rigidbody2D::GetRelativePoint, Vector2f(1, 0), Vector2f(1, 3)},
        {&Rigidbody2D::GetVector, Vector2f(0, 1), Vector2f(1, 0)},
        {&Rigidbody2D::GetRelativeVector, Vector2f(1, 0), Vector2f(0, 1)},
    };
    for (const Case& c : cases)
    {
        const Vector2f got = (rb.*c.operation)(c.in);
        EXPECT_NEAR(got.x, c.out.x, 1e-5f);
        EXPECT_NEAR(got.y, c.out.y, 1e-5f);
    }

    // Turning at 2 rad/s at rest: one unit right of the centre moves up at 2.
    rb.SetRotation(0.0f);
    rb.SetAngularVelocity(2.0f * 180.0f / kHalfTurn);
    const Vector2f v = rb.GetPointVelocity(Vector2f(2.0f, 2.0f));
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_NEAR(v.y, 2.0f, 1e-4f);
    // At rotation 0 the local point (1, 0) is the world point (2, 2), so both calls must agree.
    const Vector2f relative = rb.GetRelativePointVelocity(Vector2f(1.0f, 0.0f));
    EXPECT_NEAR(relative.y, 2.0f, 1e-4f);

    // Without a body: the transform's pose, zero answers, nothing done.
    TransformOf(rb).SetRotation(TurnAboutZ(30.0f));
    // Deactivating destroys the solver body, and from here the getters have just the transform to
    // read.
    rb.Deactivate(kNormalDeactivate);
    EXPECT_NEAR(rb.GetRotation(), 30.0f, 1e-4f);
    EXPECT_NEAR(rb.GetPosition().x, 1.0f, 1e-4f);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0, 0));
    EXPECT_EQ(rb.GetAngularVelocity(), 0.0f);
    EXPECT_EQ(rb.GetPoint(Vector2f(5, 5)), Vector2f(0, 0));
    EXPECT_EQ(rb.GetPointVelocity(Vector2f(5, 5)), Vector2f(0, 0));
    rb.MovePosition(Vector2f(4, 4));
    rb.AddForce(Vector2f(4, 4), 1);
    EXPECT_FALSE(rb.GetPoseRecord().positionMovePending);
    EXPECT_FALSE(rb.IsTouchingLayers(~0));
}

TEST_F(Rigidbody2DScriptTest, RootMotionMovesKinematicBodiesAndSteersDynamicOnes)
{
    Rigidbody2D& kinematic = MakeBox("kinematic", Vector3f(1, 1, 0));
    kinematic.SetIsKinematic(true);
    RootMotionData motion;
    // The z part of the delta has no place in the plane. The kinematic body takes x and y at once,
    // with no step between: 1 + 0.5 = 1.5 and 1 - 0.25 = 0.75.
    motion.deltaPosition = Vector3f(0.5f, -0.25f, 3.0f);
    motion.deltaRotation = TurnAboutZ(45.0f);
    MessageData data;
    data.SetPointer(&motion, kMessageDataRootMotion);
    kinematic.GetGameObject().SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    EXPECT_NEAR(kinematic.GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(kinematic.GetPosition().y, 0.75f, 1e-5f);
    EXPECT_NEAR(kinematic.GetRotation(), 45.0f, 1e-3f);
    // A handled record is applied once.
    kinematic.AnimatorMove(motion);
    // didApply was already set by the message, so the second call is skipped. Otherwise x would be
    // 2.0.
    EXPECT_NEAR(kinematic.GetPosition().x, 1.5f, 1e-5f);

    // Full gravity weight keeps the body's own vertical speed; no weight
    // cancels gravity's share with a force.
    m_Settings->SetGravity(Vector2f(0.0f, -10.0f));
    struct Case
    {
        float gravityWeight;
        float velocityY;
        float forceY;
    };
    for (const Case& c : {Case{1.0f, 4.0f, 0.0f}, Case{0.0f, 0.0f, 10.0f}})
    {
        Rigidbody2D& dynamic = MakeBox("dynamic", Vector3f(-5, 0, 0));
        dynamic.SetVelocity(Vector2f(3.0f, 4.0f));
        RootMotionData still;
        still.gravityWeight = c.gravityWeight;
        // A zero delta asks for no sideways speed, so the old 3 becomes 0. At weight 0 the upward
        // force is mass 1 times gravity 10.
        dynamic.AnimatorMove(still);
        EXPECT_NEAR(dynamic.GetVelocity().x, 0.0f, 1e-5f);
        EXPECT_NEAR(dynamic.GetVelocity().y, c.velocityY, 1e-5f);
        EXPECT_NEAR(dynamic.GetBody()->m_force.y, c.forceY, 1e-4f);
        EXPECT_TRUE(dynamic.GetPoseRecord().rotationMovePending);
        dynamic.Deactivate(kNormalDeactivate);
    }
}

TEST_F(Rigidbody2DScriptTest, NonFiniteValuesLeaveTheBodyAndItsTouchingNeighbourAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::function<void(Rigidbody2D&)> call;
    };
    // The second MovePosition target is finite, but 3e38 / 0.02 is beyond the largest float, so
    // the velocity derived from it must be checked as well as the input.
    const Case cases[] = {
        {"MovePosition", [=](Rigidbody2D& rb) { rb.MovePosition(Vector2f(nan, 0)); }},
        {"MovePosition", [=](Rigidbody2D& rb) { rb.MovePosition(Vector2f(3e38f, -3e38f)); }},
        {"position", [=](Rigidbody2D& rb) { rb.SetPosition(Vector2f(0, inf)); }},
        {"rotation", [=](Rigidbody2D& rb) { rb.SetRotation(nan); }},
        {"velocity", [=](Rigidbody2D& rb) { rb.SetVelocity(Vector2f(-inf, 0)); }},
        {"angularVelocity", [=](Rigidbody2D& rb) { rb.SetAngularVelocity(inf); }},
        {"MoveRotation", [=](Rigidbody2D& rb) { rb.MoveRotation(nan); }},
        {"AddForce", [=](Rigidbody2D& rb) { rb.AddForce(Vector2f(nan, 1), 0); }},
        {"AddForce", [=](Rigidbody2D& rb) { rb.AddForce(Vector2f(inf, 1), 1); }},
        {"AddRelativeForce", [=](Rigidbody2D& rb) { rb.AddRelativeForce(Vector2f(0, nan), 1); }},
        {"AddForceAtPosition", [=](Rigidbody2D& rb) { rb.AddForceAtPosition(Vector2f(1, 0), Vector2f(nan, 0), 0); }},
        {"AddTorque", [=](Rigidbody2D& rb) { rb.AddTorque(nan, 0); }},
        {"AddTorque", [=](Rigidbody2D& rb) { rb.AddTorque(-inf, 1); }},
    };
    // Each polygon has a skin of polygonRadius. Leaving two radii between the edges makes the
    // boxes touch without overlap, so the solver has no reason to push them apart and any drift
    // comes from the call.
    const float gap = 2.0f * b2_runtimeSettings.polygonRadius;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D& rb = MakeBox("caller", Vector3f(3, 4, 0));
        Rigidbody2D& neighbour = MakeBox("neighbour", Vector3f(4.0f + gap, 4, 0));
        Step();
        bool touching = false;
        for (b2Contact* contact = World().GetContactList(); contact != nullptr; contact = contact->GetNext())
            touching = touching || contact->IsTouching();
        // Without a touching contact a bad value could not spread to the neighbour, and the checks
        // below would prove nothing.
        ASSERT_TRUE(touching);
        const Vector2f neighbourBefore = neighbour.GetPosition();
        {
            LogCapture log;
            c.call(rb);
            EXPECT_EQ(log.Messages(LogType_Error),
                      (std::vector<std::string>{std::string("Rigidbody2D.") + c.name +
                                                " was given a value that is not finite; the rigidbody is left unchanged."}));
        }
        EXPECT_FALSE(rb.GetPoseRecord().positionMovePending);
        EXPECT_FALSE(rb.GetPoseRecord().rotationMovePending);
        EXPECT_EQ(rb.GetBody()->m_force, b2Vec2(0.0f, 0.0f));
        EXPECT_EQ(rb.GetBody()->m_torque, 0.0f);
        // Several steps give a stored bad value time to pass through the contact into the
        // neighbour.
        for (int i = 0; i < 5; ++i)
            Step();
        EXPECT_NEAR(rb.GetPosition().x, 3.0f, 1e-3f);
        EXPECT_NEAR(rb.GetPosition().y, 4.0f, 1e-3f);
        EXPECT_NEAR(neighbour.GetPosition().x, neighbourBefore.x, 1e-3f);
        EXPECT_NEAR(neighbour.GetPosition().y, neighbourBefore.y, 1e-3f);
        // The next case builds its pair at the same places, so this pair has to leave the world
        // first.
        rb.Deactivate(kNormalDeactivate);
        neighbour.Deactivate(kNormalDeactivate);
    }
}
