// Rigidbodies in the physics manager's scene: colliders attaching to the
// nearest body, falling, resting and bouncing against values the tests
// compute, drag, the force modes, constraints, interpolation, the clamps
// and refusals of the script face, and the layer dropping values that are
// not finite.
#include <cmath>
#include <limits>

#include "Runtime/Math/MathConstantsInternal.h"

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsSDK.h"
#include "Runtime/Physics/PhysicsScene.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

namespace
{
// One step of gravity changes a velocity by -9.81 * 0.02 = -0.1962.
constexpr float kStep = 0.02f;
// The fixture does not set gravity, so the expected falls rely on the manager's default being this
// value.
constexpr float kGravity = -9.81f;

// Counts messages, not occurrences: a message holding the text twice adds one.
int CountContaining(const LogCapture& log, const char* text)
{
    int n = 0;
    for (const std::string& m : log.Messages())
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// Keeps the manager, scene and SDK alive around each test and offers helpers that return pointers.
// It registers no joints or scripts, but does register ConstantForce.
class RigidbodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_PhysicsManager, &RegisterClass_Collider, &RegisterClass_BoxCollider,
                    &RegisterClass_SphereCollider, &RegisterClass_CapsuleCollider, &RegisterClass_MeshCollider, &RegisterClass_Mesh,
                    &RegisterClass_PhysicMaterial, &RegisterClass_Rigidbody, &RegisterClass_ConstantForce});
        ASSERT_TRUE(StartPhysicsSDK());
        RecreateMainPhysicsScene(false);
        ASSERT_NE(GetMainPhysicsScene(), nullptr);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(CLASS_ID(PhysicsManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, m_Manager);
    }
    void TearDown() override
    {
        // The objects are destroyed while the manager is still in its slot; the physics scene and
        // the SDK outlive them both.
        ResetScene();
        SetManagerPtrInContext(ManagerContext::kPhysicsManager, nullptr);
        ReleaseMainPhysicsScene();
        StopPhysicsSDK();
        ReleaseAllEngineMaterials();
    }
    // The position is set in world space after parenting. With a parent at (0, 5, 0), a child
    // asked for at (1, 5, 0) ends up with the local position (1, 0, 0).
    static Velka::GameObject* MakeObject(const char* name, const Vector3f& position, Velka::GameObject* parent = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            go->QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        go->QueryComponentTransform()->SetPosition(position);
        return go;
    }
    template<class T>
    static T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(component, nullptr) << error;
        return component;
    }
    // A unit cube body at the position.
    static Rigidbody* DropCube(const Vector3f& position)
    {
        Velka::GameObject* go = MakeObject("Cube", position);
        // The collider comes first, so it starts out static and the body then takes it over. Each
        // cube made here goes through that hand-over.
        Add<BoxCollider>(*go);
        return Add<Rigidbody>(*go);
    }
    // A 20 x 1 x 20 box whose top is at y = top.
    static BoxCollider* MakeGround(float top)
    {
        // The box is 1 high, so its centre lies half a unit below the top: top 1 gives a centre at
        // 0.5.
        Velka::GameObject* go = MakeObject("Ground", Vector3f(0, top - 0.5f, 0));
        BoxCollider* box = Add<BoxCollider>(*go);
        box->SetSize(Vector3f(20, 1, 20));
        return box;
    }
    // A failed ASSERT here leaves only this helper; the calling test records the failure and goes
    // on.
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(m_Manager->FixedStep(kStep));
    }
    // Reads the Transform, not the body, so a check through it also proves that the simulated pose
    // was written back. With interpolation on, the two can differ.
    static Vector3f TransformPosition(const Rigidbody& body) { return body.GetGameObject().QueryComponentTransform()->GetPosition(); }

    PhysicsManager* m_Manager = nullptr;
};
} // namespace

TEST_F(RigidbodyTest, CollidersAttachToTheNearestBodyAndLeaveItWhenItGoes)
{
    Velka::GameObject* root = MakeObject("Root", Vector3f(0, 5, 0));
    Rigidbody* body = Add<Rigidbody>(*root);
    Velka::GameObject* child = MakeObject("Child", Vector3f(1, 5, 0), root);
    BoxCollider* box = Add<BoxCollider>(*child);
    ASSERT_NE(body->GetActor(), nullptr);
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetShape()->getActor(), body->GetActor());
    EXPECT_EQ(box->GetRigidbody(), body);
    // The child's frame relative to the body's.
    EXPECT_NEAR(box->GetShape()->getLocalPose().p.x, 1.0f, 1e-6f);
    // Word 2 of the filter data tells the actor's kind: 2 on a dynamic actor here, 1 once the
    // collider has turned static below.
    EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2, 2u);
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC), 0u);

    // Without the body the collider turns static.
    body->ReleaseActor(true);
    // The shape is fetched again instead of kept from above, since the change of actor may have
    // replaced it.
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    EXPECT_EQ(box->GetShape()->getActor()->getType(), physx::PxActorType::eRIGID_STATIC);
    EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2, 1u);
}

TEST_F(RigidbodyTest, ABodyAddedToAStaticColliderTakesItsShape)
{
    Velka::GameObject* go = MakeObject("Cube", Vector3f(0, 3, 0));
    BoxCollider* box = Add<BoxCollider>(*go);
    ASSERT_NE(box->GetShape(), nullptr);
    ASSERT_EQ(box->GetRigidbody(), nullptr);
    Rigidbody* body = Add<Rigidbody>(*go);
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetRigidbody(), body);
    // The static actor must be gone, not merely empty of shapes; a leftover would show as a count
    // of 1 here.
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC), 0u);
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC), 1u);
}

// The velocity is advanced first and the position then uses the new velocity. After one step v =
// -0.1962 and y = 10 - 0.003924 = 9.996076; explicit Euler would still have y = 10. The reference
// runs in double so that its own rounding stays far below the 1e-4 tolerance.
TEST_F(RigidbodyTest, FreeFallFollowsSemiImplicitEulerOnTheTransform)
{
    Rigidbody* body = DropCube(Vector3f(0, 10, 0));
    double y = 10.0, v = 0.0;
    for (int step = 0; step < 40; ++step)
    {
        Step();
        v += double(kGravity) * double(kStep);
        y += v * double(kStep);
        ASSERT_NEAR(TransformPosition(*body).y, y, 1e-4) << "step " << step;
        ASSERT_NEAR(body->GetVelocity().y, v, 1e-4) << "step " << step;
    }
}

TEST_F(RigidbodyTest, ACubeComesToRestOnTheGround)
{
    const float top = 1.0f;
    MakeGround(top);
    Rigidbody* body = DropCube(Vector3f(0, 3, 0));
    int steps = 0;
    // The limit of 500 steps, 10 simulated seconds, keeps a body that never falls asleep from
    // hanging the test.
    while (!body->IsSleeping() && steps < 500)
    {
        Step();
        ++steps;
    }
    EXPECT_TRUE(body->IsSleeping()) << "still awake after " << steps << " steps";
    // Contacts begin within the contact offset, so the cube may settle slightly off the exact
    // height of 1.5.
    const float tolerance = m_Manager->GetDefaultContactOffset() + 0.01f;
    EXPECT_NEAR(TransformPosition(*body).y, top + 0.5f, tolerance);
    const float speed = Magnitude(body->GetVelocity());
    // Kinetic energy per unit mass below the threshold.
    EXPECT_LT(0.5f * speed * speed, m_Manager->GetSleepThreshold());
}

// Restitution 0.5 halves the speed at impact, and height goes with the square of speed, so the
// rebound is a quarter of the drop. From 2 units the ball lands at about 6.26, leaves at 3.13 and
// rises 0.5.
TEST_F(RigidbodyTest, ABouncySphereReboundsToAQuarterOfItsDrop)
{
    MakeGround(0.0f);
    auto* bouncy = static_cast<PhysicMaterial*>(Object::Produce(CLASS_ID(PhysicMaterial), 0, kMemBaseObject, kObjectCreationLocked));
    // Produce only creates the object; Reset and AwakeFromLoad give it default values before the
    // bounciness is set.
    bouncy->Reset();
    bouncy->AwakeFromLoad(kDefaultAwakeFromLoad);
    bouncy->SetBounciness(0.5f);
    bouncy->SetScriptBounceCombine(3); // maximum, over the ground's default
    const float drop = 2.0f;
    // Fine steps keep the integration error small. With these the contact
    // begins while the sphere is still apart (0.002) or after it sank into
    // the ground (0.007); neither may change the bounce.
    for (const float step : {0.002f, 0.005f, 0.007f})
    {
        Velka::GameObject* go = MakeObject("Ball", Vector3f(0, 0.5f + drop, 0));
        SphereCollider* sphere = Add<SphereCollider>(*go);
        sphere->SetMaterial(PPtr<PhysicMaterial>(bouncy));
        Rigidbody* body = Add<Rigidbody>(*go);
        // Down to the impact, then up to the top of the rebound above the
        // resting height.
        int steps = 0;
        // Includes zero because the ball starts at rest. The fall takes about 0.64 seconds, some
        // 320 steps at 0.002, so 2000 is reached only if the ball never bounces.
        while (body->GetVelocity().y <= 0.0f && steps < 2000)
        {
            ASSERT_TRUE(m_Manager->FixedStep(step));
            ++steps;
        }
        ASSERT_LT(steps, 2000);
        // The count runs on from the fall, so 4000 limits both phases together.
        float highest = 0.0f;
        while (body->GetVelocity().y > 0.0f && steps < 4000)
        {
            ASSERT_TRUE(m_Manager->FixedStep(step));
            ++steps;
            highest = std::max(highest, TransformPosition(*body).y);
        }
        // The radius of 0.5 is taken off to get the rise above the resting height. The tolerance
        // is 5 percent of the expected 0.5, which is 0.025.
        EXPECT_NEAR(highest - 0.5f, 0.25f * drop, 0.05f * 0.25f * drop) << "step " << step;
        // The next ball starts in the same place, so this one has to go first.
        DestroyObjectHighLevel(go);
    }
}

// Each step multiplies the velocity by 1 - min(1, drag * step). Drag 5 gives a factor of 0.9, so
// 10 becomes 9, then 8.1.
TEST_F(RigidbodyTest, DragScalesTheVelocityEachStep)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    body->SetUseGravity(false);
    body->SetDrag(5.0f);
    body->SetVelocity(Vector3f(10, 0, 0));
    double expected = 10.0;
    for (int step = 0; step < 10; ++step)
    {
        Step();
        expected *= 1.0 - std::min(1.0, 5.0 * double(kStep));
        ASSERT_NEAR(body->GetVelocity().x, expected, 1e-4) << "step " << step;
    }
    // A drag beyond one step's worth stops the body outright.
    body->SetDrag(1000.0f);
    // Here 1000 * 0.02 = 20 is clamped to 1 and the factor is exactly zero, which allows an exact
    // comparison. Without the clamp the velocity would turn round and grow.
    Step();
    EXPECT_EQ(body->GetVelocity().x, 0.0f);
}

// For linear pushes, force and impulse divide by the mass while acceleration and velocity change
// do not; force and acceleration are also scaled by the step. With 10 on mass 2 that gives 0.1,
// 0.2, 5 and 10 for force, acceleration, impulse and velocity change.
TEST_F(RigidbodyTest, ForceModesChangeVelocityByTheirRule)
{
    struct Case
    {
        int mode;
        bool torque;
        float expected; // velocity change of a mass-2 body after one step
    };
    // Force (0, 10, 0) on mass 2 over one step of 0.02.
    const Case cases[] = {
        {kForceModeForce, false, 10.0f / 2.0f * kStep},
        {kForceModeAcceleration, false, 10.0f * kStep},
        {kForceModeImpulse, false, 10.0f / 2.0f},
        {kForceModeVelocityChange, false, 10.0f},
        {7, false, 10.0f / 2.0f * kStep}, // unknown modes act as force
        // Torque acceleration and velocity change ignore the inertia.
        {kForceModeAcceleration, true, 10.0f * kStep},
        {kForceModeVelocityChange, true, 10.0f},
    };
    for (const Case& c : cases)
    {
        Rigidbody* body = DropCube(Vector3f(0, 0, 0));
        body->SetUseGravity(false);
        body->SetMass(2.0f);
        // Angular drag would shrink the expected turn rates, and a limit below 10 would cut the
        // largest of them.
        body->SetAngularDrag(0.0f);
        body->SetMaxAngularVelocity(100.0f);
        if (c.torque)
            body->AddTorque(Vector3f(0, 10, 0), c.mode);
        else
            body->AddForce(Vector3f(0, 10, 0), c.mode);
        Step();
        const float got = c.torque ? body->GetAngularVelocity().y : body->GetVelocity().y;
        EXPECT_NEAR(got, c.expected, 1e-4f) << "mode " << c.mode << (c.torque ? " torque" : " force");
        // Each case starts with a cube at the origin, so the previous one must not stay there and
        // collide with it.
        DestroyObjectHighLevel(&body->GetGameObject());
    }
}

TEST_F(RigidbodyTest, ZeroForcesAndKinematicBodiesAreLeftAlone)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    body->SetUseGravity(false);
    body->Sleep();
    // A zero push must not wake the body, even in a mode that acts at once.
    body->AddForce(Vector3f(0, 0, 0), kForceModeVelocityChange);
    EXPECT_TRUE(body->IsSleeping());
    // From here on the pushes are large enough to show in any dynamic body, so exact zeros mean
    // that they were ignored.
    body->SetIsKinematic(true);
    body->AddForce(Vector3f(0, 10, 0), kForceModeVelocityChange);
    body->AddTorque(Vector3f(0, 10, 0), kForceModeVelocityChange);
    Step();
    EXPECT_EQ(body->GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(body->GetAngularVelocity(), Vector3f(0, 0, 0));
}

TEST_F(RigidbodyTest, ConstraintsFreezeTheirAxes)
{
    Rigidbody* body = DropCube(Vector3f(0, 5, 0));
    body->SetConstraints(kFreezePositionY);
    body->SetVelocity(Vector3f(1, 1, 1));
    // The setter already removes the frozen part: (1, 1, 1) is stored as (1, 0, 1) before any step
    // runs.
    EXPECT_EQ(body->GetVelocity(), Vector3f(1, 0, 1));
    // Without spin the cube only translates, so x and z should each advance by 10 * 0.02 = 0.2.
    body->SetAngularVelocity(Vector3f(0, 0, 0));
    Step(10);
    // Gravity pulls, the frozen axis holds; x and z move on.
    EXPECT_NEAR(TransformPosition(*body).y, 5.0f, 1e-4f);
    EXPECT_NEAR(TransformPosition(*body).x, 10 * kStep, 1e-4f);
    EXPECT_NEAR(TransformPosition(*body).z, 10 * kStep, 1e-4f);

    body->SetConstraints(kFreezePositionX);
    body->SetFreezeRotation(true);
    // The three rotation bits, 0x70, join the position X bit, 0x02. Freezing rotation must add to
    // the mask rather than replace it.
    EXPECT_EQ(body->GetConstraints(), 0x72);
    EXPECT_TRUE(body->GetFreezeRotation());
    body->SetAngularVelocity(Vector3f(3, 3, 3));
    EXPECT_EQ(body->GetAngularVelocity(), Vector3f(0, 0, 0));
    body->Sleep();
    // Clearing the rotation bits must leave the position bit alone, and has to wake the sleeping
    // body, since it is now free to turn.
    body->SetFreezeRotation(false);
    EXPECT_EQ(body->GetConstraints(), kFreezePositionX);
    EXPECT_FALSE(body->IsSleeping());
}

// InterpolateBodies takes the current time, the time of the last fixed step and the step length.
// At 1.005 after a step at 1.0 the fraction is 0.005 / 0.02 = 0.25, counted from the pose before
// the last step to the pose after it.
TEST_F(RigidbodyTest, InterpolationPlacesTheTransformBetweenTheLastTwoPoses)
{
    Rigidbody* body = DropCube(Vector3f(0, 10, 0));
    body->SetInterpolation(1);
    ASSERT_NE(body->GetInterpolationNode(), nullptr);
    Step(3);
    // The node keeps the pose from before the last step: about 9.98823 after two steps of falling,
    // against 9.97646 on the body after three. A quarter of the way between them is about 9.98529.
    const float before = body->GetInterpolationNode()->position.y;
    const float after = body->GetPosition().y;
    ASSERT_LT(after, before);
    // A quarter into the next step.
    m_Manager->InterpolateBodies(1.005, 1.0, kStep);
    EXPECT_NEAR(TransformPosition(*body).y, before + (after - before) * 0.25f, 1e-4f);

    // Extrapolation runs ahead along the velocity.
    body->SetInterpolation(2);
    // The same times now mean 0.005 seconds ahead of the simulated pose, so the Transform lies
    // below the body instead of above it.
    m_Manager->InterpolateBodies(1.005, 1.0, kStep);
    EXPECT_NEAR(TransformPosition(*body).y, after + body->GetVelocity().y * 0.005f, 1e-4f);

    // A teleport holds the node back until the next step.
    body->SetInterpolation(1);
    // Remembered so that the next call can be shown to leave the Transform as it is, rather than
    // blend from the old place towards y = 20.
    const Vector3f shown = TransformPosition(*body);
    body->SetPosition(Vector3f(0, 20, 0));
    m_Manager->InterpolateBodies(1.01, 1.0, kStep);
    EXPECT_EQ(TransformPosition(*body), shown);
    Step();
    // The step also lets the body fall a little from 20, which the tolerance covers.
    EXPECT_NEAR(TransformPosition(*body).y, 20.0f, 0.05f);

    // The first fixed step of a frame starts from the simulated pose.
    m_Manager->InterpolateBodies(1.01, 1.0, kStep);
    // The two poses must differ first, or the equality after the reset would prove nothing.
    ASSERT_NE(TransformPosition(*body), body->GetPosition());
    PhysicsManager::ResetInterpolatedPoses();
    EXPECT_EQ(TransformPosition(*body), body->GetPosition());

    // A sleeping body's Transform is left alone.
    body->Sleep();
    // Moves the Transform without notifying anyone, so the body keeps its own pose near y = 20. If
    // the sleeping body were written back, y would not stay at 30.
    body->GetGameObject().QueryComponentTransform()->SetPositionAndRotationSafeWithoutNotification(Vector3f(0, 30, 0),
                                                                                                   Quaternionf(0, 0, 0, 1));
    m_Manager->InterpolateBodies(1.01, 1.0, kStep);
    EXPECT_EQ(TransformPosition(*body).y, 30.0f);
}

TEST_F(RigidbodyTest, MassIsClampedAndBadRotationsAndTensorsAreRefused)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    // The allowed range is 1e-7 to 1e9: zero is raised, 2e9 is lowered and 3 passes unchanged.
    const struct
    {
        float in, out;
    } masses[] = {{0.0f, 1e-7f}, {2e9f, 1e9f}, {3.0f, 3.0f}};
    for (const auto& m : masses)
    {
        body->SetMass(m.in);
        EXPECT_FLOAT_EQ(body->GetActor()->getMass(), m.out) << m.in;
    }
    LogCapture log;
    // A length of 1.005 is within tolerance while 1.02 is not. The log is read after each call, so
    // the single error belongs to the second.
    body->SetRotation(Quaternionf(0, 0, 0, 1.005f));
    EXPECT_EQ(CountContaining(log, "Rotation quaternions must be unit length."), 0);
    body->SetRotation(Quaternionf(0, 0, 0, 1.02f));
    EXPECT_EQ(CountContaining(log, "Rotation quaternions must be unit length."), 1);
    // One zero component is enough for a refusal. Even so, automatic mass distribution is off
    // after this call.
    body->SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(CountContaining(log, "Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_FALSE(body->GetAutomaticMassDistribution());
}

TEST_F(RigidbodyTest, ClosestPointsAndExplosions)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    body->SetUseGravity(false);
    // Starts at a value no squared distance can have, so a call that fails to write it shows up.
    float squared = -1.0f;
    // Inside the box: the point itself.
    EXPECT_EQ(body->ClosestPointOnBounds(Vector3f(0.1f, 0.2f, 0), &squared), Vector3f(0.1f, 0.2f, 0));
    EXPECT_EQ(squared, 0.0f);
    const Vector3f outside = body->ClosestPointOnBounds(Vector3f(5, 0, 0), &squared);
    // The nearest point is on the box face at 0.5, leaving a distance of 4.5. The tolerance leaves
    // room for bounds slightly larger than the box itself.
    EXPECT_NEAR(outside.x, 0.5f, 0.03f);
    EXPECT_NEAR(std::sqrt(squared), 4.5f, 0.03f);

    // Full strength with radius 0; half with the box 5 from a radius-10 centre.
    const struct
    {
        Vector3f centre;
        float radius, expected;
    } blasts[] = {
        {Vector3f(-100, 0, 0), 0.0f, 10.0f},
        {Vector3f(-5.5f - 0.02f, 0, 0), 10.0f, 5.0f},
    };
    for (const auto& b : blasts)
    {
        // Cleared so that each blast is measured alone. No step runs in between, so the body also
        // stays at the origin.
        body->SetVelocity(Vector3f(0, 0, 0));
        body->AddExplosionForce(10.0f, b.centre, b.radius, 0.0f, kForceModeVelocityChange);
        EXPECT_NEAR(body->GetVelocity().x, b.expected, 0.05f) << b.radius;
    }
    // From inside the bounds the push is a unit direction away from the centre of mass.
    body->SetVelocity(Vector3f(0, 0, 0));
    body->AddExplosionForce(10.0f, Vector3f(-0.25f, 0, 0), 0.0f, 0.0f, kForceModeVelocityChange);
    // With the centre inside, the closest point is the centre itself and gives no direction. The
    // push then runs from (-0.25, 0, 0) to the centre of mass, along positive x at full strength.
    EXPECT_NEAR(body->GetVelocity().x, 10.0f, 1e-4f);
}

TEST_F(RigidbodyTest, ValuesThatAreNotFiniteNeverReachTheSolver)
{
    Rigidbody* poisoned = DropCube(Vector3f(0, 10, 0));
    Rigidbody* other = DropCube(Vector3f(5, 10, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    LogCapture log;
    poisoned->AddForce(Vector3f(nan, 0, 0));
    poisoned->AddTorque(Vector3f(0, nan, 0));
    poisoned->SetVelocity(Vector3f(0, 0, nan));
    poisoned->SetAngularVelocity(Vector3f(nan, 0, 0));
    poisoned->SetPosition(Vector3f(std::numeric_limits<float>::infinity(), 0, 0));
    // Each of the five calls above is refused and counted on this body's own actor; the
    // neighbour's count stays at zero.
    EXPECT_EQ(poisoned->GetActor()->getRefusedCallCount(), 5u);
    EXPECT_EQ(other->GetActor()->getRefusedCallCount(), 0u);
    // One error for the body, however many calls it refused.
    EXPECT_EQ(CountContaining(log, "is not valid"), 1);
    // Refused values must leave the body usable: it still falls below 10 as the untouched one
    // does.
    Step(5);
    const Vector3f p = TransformPosition(*poisoned);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_LT(p.y, 10.0f);
    EXPECT_LT(TransformPosition(*other).y, 10.0f);
}

TEST_F(RigidbodyTest, OtherSubsystemsReadABodysVelocityThroughTheInterface)
{
    // The interface comes from the physics module, so the module has to be registered and set up
    // before GetIPhysics is called.
    RegisterModule_Physics();
    ModuleManager::Get().InvokeSetup();
    ASSERT_NE(GetIPhysics(), nullptr);
    Rigidbody* body = DropCube(Vector3f(0, 10, 0));
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(3, 0, -2));
    Step(2);
    // Both answers are copied into locals before the modules are cleaned up, because the interface
    // must not be used afterwards. The checks follow the cleanup, so a failed one cannot leave the
    // module manager alive for later tests.
    const Vector3f velocity = GetIPhysics()->GetRigidbodyVelocity(*body);
    RigidbodyState state;
    GetIPhysics()->GetRigidbodyState(*body, state);
    ModuleManager::Get().InvokeCleanupAllModules();
    ModuleManager::Destroy();
    EXPECT_EQ(velocity, Vector3f(3, 0, -2));
    EXPECT_EQ(state.velocity, Vector3f(3, 0, -2));
    // Two steps at speed 3 cover 3 * 2 * 0.02 = 0.12.
    EXPECT_NEAR(state.position.x, 3 * 2 * kStep, 1e-5f);
}

// Terrain builds its height fields through the interface: a description the
// layer refuses gives null.
TEST_F(RigidbodyTest, HeightFieldsComeFromTheInterface)
{
    RegisterModule_Physics();
    ModuleManager::Get().InvokeSetup();
    ASSERT_NE(GetIPhysics(), nullptr);
    // 1089 samples, all zero at first. Index 5 lies in row 0, column 5, which is where the height
    // is read back below.
    std::vector<physx::PxHeightFieldSample> samples(33 * 33);
    samples[5].height = 900;
    physx::PxHeightFieldDesc desc;
    desc.nbRows = desc.nbColumns = 33;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    auto* field = static_cast<physx::PxHeightField*>(GetIPhysics()->CreateHeightField(&desc));
    // The sample buffer still holds only 33 rows, so the refusal has to come before any sample is
    // read.
    desc.nbRows = 4098;
    void* refused = GetIPhysics()->CreateHeightField(&desc);
    void* none = GetIPhysics()->CreateHeightField(nullptr);
    ASSERT_NE(field, nullptr);
    // Read before the field is released, and the field is released before the module that made it
    // is cleaned up.
    const float height = field->getHeight(0, 5);
    field->release();
    ModuleManager::Get().InvokeCleanupAllModules();
    ModuleManager::Destroy();
    EXPECT_EQ(height, 900.0f);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(none, nullptr);
}

namespace
{
class ConstantForceTest : public RigidbodyTest
{
protected:
    // Runs the fixed-update behaviours before the physics step, so the push a ConstantForce adds
    // is used by the step that follows. In the other order the first step would see no force, and
    // three rounds would give only two steps of acceleration.
    static void FixedStep(PhysicsManager& manager, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            GetFixedBehaviourManager().Update();
            ASSERT_TRUE(manager.FixedStep(kStep));
        }
    }
};
} // namespace

TEST_F(ConstantForceTest, PushesAlongWorldAndLocalAxesEveryStep)
{
    // A body turned a quarter about y: its local z is world x.
    const struct
    {
        // Whether the push is given in the body's own axes; the same (0, 0, 1) then acts along
        // world x instead of world z.
        bool relative;
        Vector3f expected;
    } cases[] = {{false, Vector3f(0, 0, 1)}, {true, Vector3f(1, 0, 0)}};
    for (const auto& c : cases)
    {
        Rigidbody* body = DropCube(Vector3f(0, 0, 0));
        body->GetGameObject().QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0, kPI * 0.5f, 0)));
        body->SetUseGravity(false);
        auto* push = Add<ConstantForce>(body->GetGameObject());
        if (c.relative)
            push->SetRelativeForce(Vector3f(0, 0, 1));
        else
            push->SetForce(Vector3f(0, 0, 1));
        FixedStep(*m_Manager, 3);
        // A unit force on mass 1 for three steps gives 1 * 3 * 0.02 = 0.06 along the expected axis
        // and nothing on the other two.
        const Vector3f v = body->GetVelocity();
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(v[axis], c.expected[axis] * 3 * kStep, 1e-4f) << (c.relative ? "relative" : "world") << " axis " << axis;
        DestroyObjectHighLevel(&body->GetGameObject());
    }
}

TEST_F(ConstantForceTest, TorquesTurnTheBody)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    body->SetUseGravity(false);
    // Drag would take a share of the spin each step and spoil the simple product below.
    body->SetAngularDrag(0.0f);
    auto* push = Add<ConstantForce>(body->GetGameObject());
    push->SetTorque(Vector3f(0, 1, 0));
    // World and local y coincide on an unturned cube and stay so while it spins about y, so the
    // two torques add up to 2. Divided by 1/6 that is 12, and over 0.04 seconds it gives 0.48.
    push->SetRelativeTorque(Vector3f(0, 1, 0));
    FixedStep(*m_Manager, 2);
    // Unit cube of mass 1: inertia 1/6 about each axis.
    EXPECT_NEAR(body->GetAngularVelocity().y, 2.0f * 6.0f * 2 * kStep, 1e-3f);
}

// The parent's body must not stand in for a missing one: the component looks only at its own
// object, logs on each update, and leaves the parent unmoved.
TEST_F(ConstantForceTest, WithoutABodyOnItsOwnObjectItComplainsEachStep)
{
    Velka::GameObject* parent = MakeObject("Parent", Vector3f(0, 0, 0));
    Rigidbody* body = Add<Rigidbody>(*parent);
    body->SetUseGravity(false);
    Velka::GameObject* child = MakeObject("Child", Vector3f(0, 0, 0), parent);
    // As a loaded file may have it: no body of its own.
    VelkaStr error;
    auto* push = static_cast<ConstantForce*>(AttachComponentDirectly(*child, CLASS_ID(ConstantForce), nullptr, &error));
    ASSERT_NE(push, nullptr) << error;
    push->SetForce(Vector3f(0, 5, 0));
    Velka::GameObject* other = MakeObject("Other", Vector3f(0, 0, 0));
    auto* idle = static_cast<ConstantForce*>(AttachComponentDirectly(*other, CLASS_ID(ConstantForce), nullptr, &error));
    ASSERT_NE(idle, nullptr) << error;
    idle->SetForce(Vector3f(0, 5, 0));
    idle->SetEnabled(false);
    // Confirms that one component takes part in updates and the other does not, so the message
    // count below can be put down to the enabled one.
    ASSERT_TRUE(push->IsAddedToManager());
    ASSERT_FALSE(idle->IsAddedToManager());
    LogCapture log;
    FixedStep(*m_Manager, 3);
    // One complaint for each of the three rounds, not one for the lifetime of the component.
    EXPECT_EQ(CountContaining(log, "ConstantForce requires a Rigidbody component, but non is present."), 3);
    EXPECT_EQ(log.Messages().size(), 3u) << "the disabled one says nothing";
    EXPECT_EQ(body->GetVelocity(), Vector3f(0, 0, 0));
}

namespace
{
// These tests load objects from built file data and read them back; they do not step a simulation.
class StoredRigidbodyTest : public PhysicsTest
{
};
} // namespace

TEST_F(StoredRigidbodyTest, BodiesAndConstantForcesLoadAtEveryStoredVersionInEveryFileForm)
{
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        // Version 2 stores the constraint mask itself. Version 1 stores one freeze-rotation flag,
        // which loads as the three rotation bits, 0x70, when set and as no constraints when clear.
        const struct
        {
            int version;
            bool freezeRotation;
            int32_t constraints;
            int expected;
        } rows[] = {
            {2, false, 0x0E, 0x0E},
            {1, true, 0, 0x70},
            {1, false, 0, 0},
        };
        for (const auto& row : rows)
        {
            if (row.version == 1 && !form.typeTrees)
                continue; // the old field is told apart by name only
            // The fractions are exact in binary, so the loaded values can be compared with plain
            // equality.
            StoredRigidbody stored;
            stored.version = row.version;
            stored.mass = 2.5f;
            stored.drag = 0.25f;
            stored.angularDrag = 0.5f;
            stored.useGravity = false;
            stored.isKinematic = true;
            stored.interpolate = 2;
            stored.constraints = row.constraints;
            stored.freezeRotation = row.freezeRotation;
            stored.collisionDetection = 1;
            Rigidbody* body = LoadDescription<Rigidbody>(MakeRigidbodyFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(body, nullptr) << row.version;
            EXPECT_EQ(body->GetMass(), 2.5f);
            EXPECT_EQ(body->GetDrag(), 0.25f);
            EXPECT_EQ(body->GetAngularDrag(), 0.5f);
            EXPECT_FALSE(body->GetUseGravity());
            EXPECT_TRUE(body->GetIsKinematic());
            EXPECT_EQ(body->GetInterpolation(), 2);
            EXPECT_EQ(body->GetConstraints(), row.expected) << row.version << " " << row.freezeRotation;
            EXPECT_EQ(body->GetCollisionDetectionMode(), 1);
        }

        // The twelve components all differ, so a vector loaded into the wrong field or with its
        // axes swapped fails a check.
        StoredConstantForce push;
        push.enabled = false;
        push.force = Vector3f(1, 2, 3);
        push.relativeForce = Vector3f(4, 5, 6);
        push.torque = Vector3f(7, 8, 9);
        push.relativeTorque = Vector3f(-1, -2, -3);
        ConstantForce* force = LoadDescription<ConstantForce>(MakeConstantForceFile(push, form.bigEndian, form.typeTrees));
        ASSERT_NE(force, nullptr);
        EXPECT_FALSE(force->GetEnabled());
        EXPECT_EQ(force->GetForce(), Vector3f(1, 2, 3));
        EXPECT_EQ(force->GetRelativeForce(), Vector3f(4, 5, 6));
        EXPECT_EQ(force->GetTorque(), Vector3f(7, 8, 9));
        EXPECT_EQ(force->GetRelativeTorque(), Vector3f(-1, -2, -3));
    }
}

TEST_F(StoredRigidbodyTest, AStoredMassBelowTheMinimumIsRaised)
{
    // NaN compares false with everything, so a clamp that only asked whether the mass is less than
    // the minimum would let it through.
    for (const float mass : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        StoredRigidbody stored;
        stored.mass = mass;
        Rigidbody* body = LoadDescription<Rigidbody>(MakeRigidbodyFile(stored, false, true));
        ASSERT_NE(body, nullptr);
        // The correction is made here, so the mass is read only after this call.
        body->CheckConsistency();
        EXPECT_EQ(body->GetMass(), 1e-7f) << mass;
    }
}

TEST_F(RigidbodyTest, MeshCollidersCollideAsTrianglesAndAsHulls)
{
    // One mesh serves both colliders: as raw triangles for the ground and as a convex hull for the
    // falling body.
    Mesh* cube = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    // A concave ground of the cube's triangles, 20 x 1 x 20, top at y = 0.
    Velka::GameObject* ground = MakeObject("Ground", Vector3f(0, -0.5f, 0));
    // Scaling the unit cube to 20 x 1 x 20 about y = -0.5 puts its top at 0.
    ground->QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    auto* triangles = Add<MeshCollider>(*ground);
    triangles->SetSharedMesh(PPtr<Mesh>(cube));
    ASSERT_NE(triangles->GetShape(), nullptr);
    EXPECT_EQ(triangles->GetShape()->getGeometryType(), physx::PxGeometryType::eTRIANGLEMESH);

    // A box body and a hull body fall onto it.
    Rigidbody* box = DropCube(Vector3f(-3, 2, 0));
    Velka::GameObject* hullObject = MakeObject("Hull", Vector3f(3, 2, 0));
    auto* hull = Add<MeshCollider>(*hullObject);
    // Convex is chosen before the mesh is assigned, so this collider is never built from the
    // triangles, which a moving body could not carry.
    hull->SetConvex(true);
    hull->SetSharedMesh(PPtr<Mesh>(cube));
    Rigidbody* hullBody = Add<Rigidbody>(*hullObject);
    ASSERT_NE(hull->GetShape(), nullptr);
    EXPECT_EQ(hull->GetRigidbody(), hullBody);
    EXPECT_EQ(hull->GetShape()->getGeometryType(), physx::PxGeometryType::eCONVEXMESH);
    // Three seconds: the fall of 1.5 units takes about 0.55, and the rest is for settling at a
    // height of 0.5.
    Step(150);
    EXPECT_NEAR(TransformPosition(*box).y, 0.5f, 0.03f);
    EXPECT_NEAR(TransformPosition(*hullBody).y, 0.5f, 0.03f);
}

TEST_F(RigidbodyTest, ConcaveMeshesOnMovingBodiesWaitWithAWarning)
{
    Mesh* cube = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    Velka::GameObject* go = MakeObject("Concave", Vector3f(0, 2, 0));
    Rigidbody* body = Add<Rigidbody>(*go);
    auto* collider = Add<MeshCollider>(*go);
    collider->SetSharedMesh(PPtr<Mesh>(cube));
    // No shape is made for triangles on a moving body. The collider keeps the warning pending, and
    // the next fixed step logs it.
    EXPECT_EQ(collider->GetShape(), nullptr);
    ASSERT_NE(collider->GetPendingWarning(), nullptr);
    LogCapture log;
    Step();
    EXPECT_EQ(CountContaining(log, "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"), 1);
    // A second step must not repeat the message, so the whole log still holds one entry.
    Step();
    EXPECT_EQ(log.Messages().size(), 1u) << "reported once";
    // A kinematic body may carry the triangles.
    body->SetIsKinematic(true);
    // The shape appears as soon as the body turns kinematic, without a step in between.
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetShape()->getGeometryType(), physx::PxGeometryType::eTRIANGLEMESH);
    EXPECT_EQ(collider->GetRigidbody(), body);
}

TEST_F(RigidbodyTest, DestroyingABodyHandsItsCollidersToTheNextBodyUp)
{
    Velka::GameObject* root = MakeObject("Root", Vector3f(0, 5, 0));
    Rigidbody* outer = Add<Rigidbody>(*root);
    Velka::GameObject* middle = MakeObject("Middle", Vector3f(0, 5, 0), root);
    Rigidbody* inner = Add<Rigidbody>(*middle);
    Velka::GameObject* leaf = MakeObject("Leaf", Vector3f(0, 6, 0), middle);
    BoxCollider* box = Add<BoxCollider>(*leaf);
    // The search goes upwards from the leaf and stops at the first body, so the inner one wins
    // over the root's.
    ASSERT_EQ(box->GetRigidbody(), inner);
    // Destroys the component and not its game object, so the leaf and its box live on and need a
    // new owner.
    DestroyObjectHighLevel(inner);
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetRigidbody(), outer);
    // The leaf sits at y = 6 and the outer body at 5, so its pose in that body's frame is 1 up.
    EXPECT_NEAR(box->GetShape()->getLocalPose().p.y, 1.0f, 1e-5f);
    DestroyObjectHighLevel(outer);
    ASSERT_NE(box->GetShape(), nullptr);
    // With no body left above it, the box ends on a static actor, which is the one counted below.
    EXPECT_EQ(box->GetRigidbody(), nullptr);
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC), 0u);
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC), 1u);
}

TEST_F(RigidbodyTest, AnInactiveBodyKeepsItsStateOnAnActorOutsideTheScene)
{
    Rigidbody* body = DropCube(Vector3f(0, 5, 0));
    body->SetUseGravity(false);
    body->SetVelocity(Vector3f(1, 2, 3));
    body->GetGameObject().Deactivate(kNormalDeactivate);
    // Deactivating takes the body out of the scene but leaves it an actor, so its state can still
    // be held there.
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_FALSE(body->IsActorInScene());
    EXPECT_EQ(body->GetActor()->getScene(), nullptr);
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC), 0u);
    // Kept only for the comparison below: activating builds another actor, so this pointer must
    // not be followed afterwards.
    physx::PxRigidDynamic* outside = body->GetActor();
    body->GetGameObject().Activate();
    EXPECT_TRUE(body->IsActorInScene());
    EXPECT_NE(body->GetActor(), outside);
    // The velocity set before deactivation has to be carried from actor to actor.
    EXPECT_EQ(body->GetVelocity(), Vector3f(1, 2, 3));
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_DYNAMIC), 1u);
    BoxCollider* box = body->GetGameObject().QueryComponent<BoxCollider>();
    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetRigidbody(), body);
}

// A flag tells who placed the kinematic body. While the Transform did, the step moves the body but
// writes nothing back; after a scripted move the body leads and the Transform follows.
TEST_F(RigidbodyTest, AKinematicBodyPlacedFromItsTransformIsNotWrittenBack)
{
    Rigidbody* body = DropCube(Vector3f(0, 0, 0));
    body->SetIsKinematic(true);
    Transform& transform = *body->GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(0, 3, 0));
    EXPECT_TRUE(body->GetKinematicPoseFromTransform());
    Step();
    // An exact comparison: writing the pose back could bring in rounding that was not in the value
    // set.
    EXPECT_EQ(transform.GetPosition(), Vector3f(0, 3, 0));
    EXPECT_NEAR(body->GetPosition().y, 3.0f, 1e-5f);
    // A scripted move takes over: the body reaches its target and the
    // Transform follows.
    body->MovePosition(Vector3f(0, 4, 0));
    // Cleared by MovePosition itself, before the step runs; otherwise the result of the move would
    // not reach the Transform.
    EXPECT_FALSE(body->GetKinematicPoseFromTransform());
    // A single step is enough to reach the target, whatever the distance.
    Step();
    EXPECT_NEAR(transform.GetPosition().y, 4.0f, 1e-4f);
}

// At 150 units a second each step covers 3, so the ball is at 3, then 6, then 9. The wall lies
// between 4.95 and 5.05 and the ball's radius is 0.1, so no sampled position touches it; only a
// sweep along the path finds the hit.
TEST_F(RigidbodyTest, ContinuousDetectionStopsAFastBodyAtAThinWall)
{
    Velka::GameObject* wall = MakeObject("Wall", Vector3f(5, 0, 0));
    Add<BoxCollider>(*wall)->SetSize(Vector3f(0.1f, 10, 10));
    for (const int mode : {0, 1})
    {
        Velka::GameObject* go = MakeObject("Bullet", Vector3f(0, 0, 0));
        Add<SphereCollider>(*go)->SetRadius(0.1f);
        Rigidbody* body = Add<Rigidbody>(*go);
        body->SetUseGravity(false);
        // The shape already exists here, so the change of mode has to reach its filter data: 2
        // becomes 6 as the bit of value 4 is added.
        body->SetCollisionDetectionMode(mode);
        // Word 2: a dynamic actor, continuous against statics in mode 1.
        const physx::PxShape* shape = go->QueryComponent<SphereCollider>()->GetShape();
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->getSimulationFilterData().word2, mode == 1 ? 6u : 2u);
        body->SetVelocity(Vector3f(150, 0, 0));
        Step(3);
        if (mode == 0)
            EXPECT_GT(body->GetPosition().x, 5.0f) << "discrete detection steps through";
        else
            EXPECT_LT(body->GetPosition().x, 5.0f) << "continuous detection stops at the wall";
        // Clears the lane for the second mode, whose ball starts from the same point.
        DestroyObjectHighLevel(go);
    }
}

TEST_F(RigidbodyTest, TriggersLeaveTheBodysMassFrame)
{
    Velka::GameObject* root = MakeObject("Root", Vector3f(0, 0, 0));
    Rigidbody* body = Add<Rigidbody>(*root);
    Velka::GameObject* side = MakeObject("Side", Vector3f(2, 0, 0), root);
    BoxCollider* box = Add<BoxCollider>(*side);
    // The only solid shape sits 2 to the side, so it alone sets the centre of mass.
    EXPECT_NEAR(body->GetCenterOfMass().x, 2.0f, 1e-5f);
    // The two shape flags change places: a trigger does not simulate. The mass frame must be
    // computed again without the shape.
    box->SetIsTrigger(true);
    const physx::PxShapeFlags flags = box->GetShape()->getFlags();
    EXPECT_EQ(flags & physx::PxShapeFlag::eSIMULATION_SHAPE, 0u);
    EXPECT_NE(flags & physx::PxShapeFlag::eTRIGGER_SHAPE, 0u);
    // Only triggers: the mass frame at the body's origin, unit inertia.
    EXPECT_EQ(body->GetCenterOfMass(), Vector3f(0, 0, 0));
    EXPECT_EQ(body->GetInertiaTensor(), Vector3f(1, 1, 1));
    // Going back to solid has to restore the centre of mass as well as the flags.
    box->SetIsTrigger(false);
    EXPECT_NE(box->GetShape()->getFlags() & physx::PxShapeFlag::eSIMULATION_SHAPE, 0u);
    EXPECT_NEAR(body->GetCenterOfMass().x, 2.0f, 1e-5f);
}

TEST_F(RigidbodyTest, ADeletedMeshTakesItsCollidersShapeAlong)
{
    Mesh* cube = MakeCollisionMesh(CollisionMeshShape::kCubeTriangles);
    Velka::GameObject* go = MakeObject("Static", Vector3f(0, 0, 0));
    auto* collider = Add<MeshCollider>(*go);
    collider->SetSharedMesh(PPtr<Mesh>(cube));
    ASSERT_NE(collider->GetShape(), nullptr);
    // The collider enters itself as a user of the mesh, and this is how the notice below reaches
    // it.
    EXPECT_TRUE(cube->HasObjectUser(*collider));
    // Sends the deletion notice by hand while the mesh still exists, so the mesh can be asked
    // afterwards whether the collider has left its user list.
    cube->NotifyObjectUsers(kDidDeleteMesh);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_FALSE(cube->HasObjectUser(*collider));
    // The static actor held nothing but this shape, so it has to go as well.
    EXPECT_EQ(GetMainPhysicsScene()->getNbActors(physx::PxActorTypeFlag::eRIGID_STATIC), 0u);
}

TEST_F(RigidbodyTest, ASceneLoadThatLeavesNoActorsGetsAFreshScene)
{
    // Set on the manager, so it counts as a project setting that a new scene must take over.
    m_Manager->SetGravity(Vector3f(0, -2, 0));
    // A threshold set on the scene alone marks the scene in use.
    GetMainPhysicsScene()->setBounceThresholdVelocity(7.0f);
    // The ground's static actor alone makes the scene count as not empty.
    BoxCollider* box = MakeGround(0.0f);
    PhysicsManager::RecreateSceneIfEmpty();
    EXPECT_EQ(GetMainPhysicsScene()->getBounceThresholdVelocity(), 7.0f) << "a scene with actors stays";
    // Removes the last actor, so the same call now replaces the scene and the value set only on
    // the old one is lost.
    DestroyObjectHighLevel(&box->GetGameObject());
    PhysicsManager::RecreateSceneIfEmpty();
    // A new scene, with the project's settings.
    EXPECT_EQ(GetMainPhysicsScene()->getBounceThresholdVelocity(), m_Manager->GetBounceThreshold());
    EXPECT_EQ(GetMainPhysicsScene()->getGravity().y, -2.0f);
}

TEST_F(RigidbodyTest, ExtremeBodiesStayFinite)
{
    MakeGround(0.0f);
    // A heavy body on a feather, a very fast body, and two bodies deep in
    // each other.
    Rigidbody* feather = DropCube(Vector3f(0, 0.5f, 0));
    // The masses are clamped to 1e-7 and 1e9, so the body on top is 1e16 times as heavy as the one
    // carrying it.
    feather->SetMass(0.0f);
    Rigidbody* heavy = DropCube(Vector3f(0, 1.5f, 0));
    heavy->SetMass(2e9f);
    Rigidbody* fast = DropCube(Vector3f(5, 3, 0));
    // Falls 20000 units in one step, far past the ground without touching it at any sampled
    // position.
    fast->SetVelocity(Vector3f(0, -1e6f, 3e5f));
    // The two cubes start about 0.11 apart, nearly coinciding, and have to end up almost a full
    // width from each other.
    Rigidbody* first = DropCube(Vector3f(-5, 1, 0));
    Rigidbody* second = DropCube(Vector3f(-5, 1.1f, 0.05f));
    Step(60);
    for (const Rigidbody* body : {feather, heavy, fast, first, second})
    {
        const Vector3f p = body->GetPosition();
        const Vector3f v = body->GetVelocity();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << body->GetInstanceID();
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << body->GetInstanceID();
        // Shows that the values stayed finite by themselves, not because the layer turned bad ones
        // away.
        EXPECT_EQ(body->GetActor()->getRefusedCallCount(), 0u);
    }
    // The overlapping pair was pushed apart.
    EXPECT_GT(Magnitude(first->GetPosition() - second->GetPosition()), 0.9f);
}

TEST_F(RigidbodyTest, FiveThousandBodiesStepAndStayOnTheGround)
{
    // Only the width changes, so the top stays at 0. The ground reaches 80 each way and the grid
    // 70, which leaves every cube well inside.
    MakeGround(0.0f)->SetSize(Vector3f(160, 1, 160));
    // A grid of cubes resting on the ground, two units apart.
    std::vector<Rigidbody*> bodies;
    // 71 by 71 gives 5041 cubes, with coordinates from -70 to 70. Gaps of one unit keep neighbours
    // from touching.
    for (int x = 0; x < 71; ++x)
        for (int z = 0; z < 71; ++z)
            bodies.push_back(DropCube(Vector3f(2.0f * float(x - 35), 0.5f, 2.0f * float(z - 35))));
    ASSERT_GE(bodies.size(), 5000u);
    Step(20);
    // Failures are counted and reported once instead of thousands of times.
    size_t misplaced = 0;
    for (const Rigidbody* body : bodies)
    {
        const Vector3f p = body->GetPosition();
        // The height test is written as a negated range so that a NaN in y, for which both
        // comparisons are false, counts as misplaced.
        if (!std::isfinite(p.x) || !std::isfinite(p.z) || !(p.y > 0.3f && p.y < 0.7f))
            ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u);
}

TEST_F(RigidbodyTest, AColliderSetterMovesTheBodysCentreOfMass)
{
    Velka::GameObject* go = MakeObject("Body", Vector3f(0, 0, 0));
    BoxCollider* box = Add<BoxCollider>(*go);
    Rigidbody* body = Add<Rigidbody>(*go);
    ASSERT_EQ(box->GetRigidbody(), body);
    // The body is not told directly: the collider's setter has to make its body compute the mass
    // frame again.
    box->SetCenter(Vector3f(0, 0, 3));
    EXPECT_NEAR(body->GetCenterOfMass().z, 3.0f, 1e-5f);
    // A longer box about x turns less easily about y and z.
    const float before = body->GetInertiaTensor().y;
    box->SetSize(Vector3f(4, 1, 1));
    // For a box the inertia about y is mass * (x * x + z * z) / 12, so with mass 1 it goes from 2
    // / 12 to 17 / 12.
    EXPECT_GT(body->GetInertiaTensor().y, before);
}
