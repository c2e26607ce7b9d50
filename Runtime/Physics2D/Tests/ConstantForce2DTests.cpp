// ConstantForce2D: what one fixed step adds to its own game object's body,
// bodies it leaves alone, the fixed behaviour list while enabled and
// active, clean-up of values that are not finite, and the stored form.
#include <cmath>
#include <limits>

#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"

namespace
{
// Tests using this fixture read the force accumulators of the solver body directly, so they choose
// for themselves whether the behaviours run alone or the whole world is stepped.
class ConstantForce2DTest : public Physics2DWorldTest
{
protected:
    // The class is looked up by its ID and created together with whatever it requires. The error
    // text is printed if no component comes back.
    static ConstantForce2D& AddPush(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* push = static_cast<ConstantForce2D*>(AddComponentWithRequirements(go, CLASS_ID(ConstantForce2D), nullptr, &error));
        EXPECT_NE(push, nullptr) << error;
        return *push;
    }
    // Runs the fixed behaviours without a solver step, so the force and torque they add are still
    // in the body's accumulators when a test reads them.
    static void FixedStep() { GetFixedBehaviourManager().Update(); }
};

class ConstantForce2DStoredTest : public Physics2DStoredTest
{
protected:
    // The base SetUp goes first, then the classes needed to load a stored ConstantForce2D are
    // added to the object model.
    void SetUp() override
    {
        Physics2DStoredTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Behaviour, &RegisterClass_PhysicsUpdateBehaviour2D, &RegisterClass_ConstantForce2D});
    }
};
} // namespace

TEST_F(ConstantForce2DTest, OneFixedStepAddsTheForcesAndTheTorqueInRadians)
{
    Velka::GameObject& go = MakeObject("Pushed");
    Rigidbody2D& body = AddBody(go);
    AddBox(body, 0.5f, 0.5f, 1.0f);
    // Turned by 90 degrees: the body's +x is the world's +y.
    body.SetRotation(90.0f);
    ConstantForce2D& push = AddPush(go);
    // The world force (2, 0) is used as it is, while the relative (1, 0) turns with the body to
    // (0, 1), which makes (2, 1) in all. The torque is set in degrees, and 180 reaches the solver
    // as pi.
    push.SetForce(Vector2f(2, 0));
    push.SetRelativeForce(Vector2f(1, 0));
    push.SetTorque(180.0f);
    // The body is put to sleep so that finding it awake after the fixed step shows that the push
    // woke it.
    body.GetBody()->SetAwake(false);

    FixedStep();
    const b2Body& solver = *body.GetBody();
    EXPECT_TRUE(solver.IsAwake());
    EXPECT_NEAR(solver.m_force.x, 2.0f, 1e-5f);
    EXPECT_NEAR(solver.m_force.y, 1.0f, 1e-5f);
    EXPECT_NEAR(solver.m_torque, 3.14159265f, 1e-5f);

    // Disabled, it adds nothing from the next step on.
    Step();
    // The world step just before has used up the earlier forces, so an exact zero after the next
    // fixed step means that nothing new was added.
    push.SetEnabled(false);
    FixedStep();
    EXPECT_EQ(solver.m_force.x, 0.0f);
    EXPECT_EQ(solver.m_torque, 0.0f);
    push.SetEnabled(true);
    // The relative force (1, 0) now points along (cos a, sin a) for the current angle a, and the
    // world force adds 2 to x only.
    FixedStep();
    // The torque has turned the body a little since.
    EXPECT_NEAR(solver.m_force.x, 2.0f + std::cos(solver.GetAngle()), 1e-5f);
    EXPECT_NEAR(solver.m_force.y, std::sin(solver.GetAngle()), 1e-5f);
}

TEST_F(ConstantForce2DTest, BodiesItLeavesAlone)
{
    // A parent's rigidbody is not its own.
    Velka::GameObject& parent = MakeObject("Parent");
    Rigidbody2D& parentBody = AddBody(parent);
    AddBox(parentBody, 0.5f, 0.5f, 1.0f);
    // The child has a push but no body of its own, so its force must not climb to the parent.
    Velka::GameObject& child = MakeObject("Child", Vector3f(0, 0, 0), &parent);
    AddPush(child).SetForce(Vector2f(5, 5));
    // A kinematic body takes no force.
    Velka::GameObject& kinematic = MakeObject("Kinematic");
    Rigidbody2D& kinematicBody = AddBody(kinematic);
    kinematicBody.SetIsKinematic(true);
    AddPush(kinematic).SetForce(Vector2f(5, 5));

    FixedStep();
    EXPECT_EQ(parentBody.GetBody()->m_force.x, 0.0f);
    EXPECT_EQ(kinematicBody.GetBody()->m_force.x, 0.0f);
}

TEST_F(ConstantForce2DTest, AnInactiveGameObjectsPushIsNotInTheFixedList)
{
    Velka::GameObject& go = MakeObject("Pushed");
    Rigidbody2D& body = AddBody(go);
    AddBox(body, 0.5f, 0.5f, 1.0f);
    ConstantForce2D& push = AddPush(go);
    push.SetForce(Vector2f(1, 0));
    // The component stays enabled throughout. Only the game object's active state changes, and
    // membership of the fixed list must follow it both ways, without a step in between.
    EXPECT_TRUE(push.IsAddedToManager());
    go.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(push.IsAddedToManager());
    go.Activate();
    EXPECT_TRUE(push.IsAddedToManager());
}

TEST_F(ConstantForce2DStoredTest, StoredValuesInEveryFormAndNonFiniteOnesCleared)
{
    constexpr float kBadForce = std::numeric_limits<float>::quiet_NaN();
    constexpr float kEndlessForce = std::numeric_limits<float>::infinity();
    // Each stored form is a pairing of byte order and presence of type trees, and the same values
    // must come back from every one.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        StoredConstantForce2D stored;
        stored.force = Vector2f(1.5f, -2);
        stored.relativeForce = Vector2f(0.25f, 4);
        stored.torque = 30;
        ConstantForce2D* push = LoadDescription<ConstantForce2D>(MakeConstantForce2DFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(push, nullptr);
        EXPECT_EQ(push->GetForce(), Vector2f(1.5f, -2));
        EXPECT_EQ(push->GetRelativeForce(), Vector2f(0.25f, 4));
        EXPECT_EQ(push->GetTorque(), 30.0f);

        // One bad component clears the whole vector: (NaN, 3) becomes (0, 0), so the valid 3 is
        // dropped as well.
        stored.force = Vector2f(kBadForce, 3);
        stored.relativeForce = Vector2f(2, -kEndlessForce);
        stored.torque = kEndlessForce;
        push = LoadDescription<ConstantForce2D>(MakeConstantForce2DFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(push, nullptr);
        // The check is called by hand before the getters are read, so the test covers the clean-up
        // itself and not whether loading runs it.
        push->CheckConsistency();
        EXPECT_EQ(push->GetForce(), Vector2f(0, 0));
        EXPECT_EQ(push->GetRelativeForce(), Vector2f(0, 0));
        EXPECT_EQ(push->GetTorque(), 0.0f);
    }
}
