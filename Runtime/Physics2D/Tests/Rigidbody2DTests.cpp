// Rigidbody2D: defaults and stored data, the engine's mass rules, the body
// setters, the write-back of body poses onto transforms, interpolation and
// extrapolation between fixed steps, the transform handler, and the x and y
// position locks.
#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Solver/Dynamics/Joints/b2WheelJoint.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
using Rigidbody2DStoredTest = Physics2DStoredTest;

// World fixture with gravity off, so a body's motion comes from what the test sets. Tests about
// falling turn gravity on themselves.
class Rigidbody2DTest : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        m_Settings->SetGravity(Vector2f(0.0f, 0.0f));
    }
};

constexpr float kPi = 3.14159265358979f;

// Tilts out of the plane, which a 2D body cannot represent. For 30 degrees the half angle is 15,
// giving x of about 0.2588 and w of about 0.9659.
Quaternionf AboutX(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}
// The turn that a 2D body's angle stands for. For 90 degrees z and w are both about 0.7071.
Quaternionf AboutZ(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Compares rotations rather than components: the expected value is negated when the dot product
// shows that the two lie on opposite sides.
void ExpectNear(const Quaternionf& actual, const Quaternionf& expected)
{
    // q and -q are the same rotation.
    const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, sign * expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, sign * expected.z, 1e-5f);
    EXPECT_NEAR(actual.w, sign * expected.w, 1e-5f);
}
} // namespace

TEST_F(Rigidbody2DStoredTest, StoredRigidbodiesLoadInEveryFileFormAndVersionOnesFixedAngle)
{
    // Each combination of byte order and type trees must load the same values. All of the stored
    // values differ from the defaults, so a field that was skipped would show.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredRigidbody2D stored;
        stored.mass = 3.0f;
        stored.linearDrag = 0.5f;
        stored.angularDrag = 2.0f;
        stored.gravityScale = -2.0f;
        stored.isKinematic = true;
        stored.interpolate = 2;
        stored.sleepingMode = 0;
        stored.collisionDetection = 1;
        stored.constraints = 3;
        Rigidbody2D* body = LoadDescription<Rigidbody2D>(MakeRigidbody2DFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetMass(), 3.0f);
        EXPECT_EQ(body->GetDrag(), 0.5f);
        EXPECT_EQ(body->GetAngularDrag(), 2.0f);
        EXPECT_EQ(body->GetGravityScale(), -2.0f);
        EXPECT_TRUE(body->GetIsKinematic());
        EXPECT_EQ(body->GetInterpolation(), 2);
        EXPECT_EQ(body->GetSleepMode(), 0);
        EXPECT_EQ(body->GetCollisionDetectionMode(), 1);
        EXPECT_EQ(body->GetConstraints(), 3);
    }
    // In version 1 the fixedAngle flag decides the rotation bit, whatever the stored constraints
    // say. With the flag set, 1 becomes 1 + 4 = 5; with it clear, 5 loses the 4 and becomes 1.
    for (bool fixedAngle : {true, false})
    {
        StoredRigidbody2D stored;
        stored.version = 1;
        stored.constraints = fixedAngle ? 1 : 5;
        stored.fixedAngle = fixedAngle;
        Rigidbody2D* body = LoadDescription<Rigidbody2D>(MakeRigidbody2DFile(stored, false, true));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetConstraints(), fixedAngle ? 5 : 1);
    }
}

TEST_F(Rigidbody2DStoredTest, OutOfRangeStoredValuesAreClamped)
{
    StoredRigidbody2D stored;
    // Numbers are pulled to the nearest limit, so mass 0 becomes 0.0001 and gravity scale 5e7
    // becomes 1e6. A NaN drag becomes 0. Modes outside their range fall back to the default
    // instead of the nearest value: 9 gives sleep mode 1.
    stored.mass = 0.0f;
    stored.linearDrag = -1.0f;
    stored.angularDrag = std::numeric_limits<float>::quiet_NaN();
    stored.gravityScale = 5e7f;
    stored.interpolate = 7;
    stored.sleepingMode = 9;
    stored.collisionDetection = 4;
    Rigidbody2D* body = LoadDescription<Rigidbody2D>(MakeRigidbody2DFile(stored, false, true));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetMass(), 0.0001f);
    EXPECT_EQ(body->GetDrag(), 0.0f);
    EXPECT_EQ(body->GetAngularDrag(), 0.0f);
    EXPECT_EQ(body->GetGravityScale(), 1000000.0f);
    EXPECT_EQ(body->GetInterpolation(), 0);
    EXPECT_EQ(body->GetSleepMode(), 1);
    EXPECT_EQ(body->GetCollisionDetectionMode(), 0);
}

TEST_F(Rigidbody2DTest, ANewRigidbodyHasTheDefaultsAndADynamicBody)
{
    Rigidbody2D& rb = AddBody(MakeObject("body", Vector3f(2, 3, 0)));
    EXPECT_EQ(rb.GetMass(), 1.0f);
    EXPECT_EQ(rb.GetDrag(), 0.0f);
    EXPECT_EQ(rb.GetAngularDrag(), 0.05f);
    EXPECT_EQ(rb.GetGravityScale(), 1.0f);
    EXPECT_FALSE(rb.GetIsKinematic());
    EXPECT_EQ(rb.GetInterpolation(), 0);
    EXPECT_EQ(rb.GetSleepMode(), 1);
    EXPECT_EQ(rb.GetCollisionDetectionMode(), 0);
    b2Body* body = rb.GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_FALSE(body->IsBullet());
    // The body stores its owner as a b2BodyOwner pointer. The address of that base can differ from
    // the Rigidbody2D's own, so the cast must come before the comparison with a void pointer.
    EXPECT_EQ(body->GetUserData(), static_cast<b2BodyOwner*>(&rb));
    EXPECT_EQ(body->GetPosition().x, 2.0f);
    EXPECT_EQ(body->GetPosition().y, 3.0f);
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(rb.GetInertia(), 1.0f);

    rb.Deactivate(kNormalDeactivate);
    EXPECT_EQ(rb.GetBody(), nullptr);
    // The body that remains is the world's ground body, which does not belong to any rigidbody.
    EXPECT_EQ(World().GetBodyCount(), 1);
    EXPECT_FALSE(rb.GetDepthListNode().IsInList());
}

TEST_F(Rigidbody2DTest, MassIsTheRigidbodysAndFixturesOnlySpreadTheInertia)
{
    // Declared outside the loop so that it outlives the fixtures that are given its address.
    TriggerFixtureOwner trigger;
    struct Case
    {
        const char* name;
        float mass;
        bool box;
        bool triggerOnly;
        float inertia;
    };
    // A 2 x 2 box of density 1 has mass 4 and inertia 8/3 about its centre.
    const Case cases[] = {
        {"box, mass 2", 2.0f, true, false, 8.0f / 3.0f * 2.0f / 4.0f},
        {"trigger only", 3.0f, false, true, 1.0f},
        {"no fixtures", 5.0f, false, false, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rigidbody2D& rb = AddBody(MakeObject(c.name));
        if (c.box)
            AddBox(rb, 1.0f, 1.0f, 1.0f);
        if (c.triggerOnly)
            AddBox(rb, 1.0f, 1.0f, 1.0f, &trigger);
        // Set after the fixtures are added, so the box's own mass of 4 must give way to the
        // rigidbody's mass.
        rb.SetMass(c.mass);
        EXPECT_FLOAT_EQ(rb.GetBody()->GetMass(), c.mass);
        // The fixtures' inertia is scaled by the ratio of masses: 8/3 * 2/4 = 1.333 for the box. A
        // trigger adds no mass, so it counts like no fixture at all, and the inertia is 1 even at
        // mass 3 or 5.
        EXPECT_FLOAT_EQ(rb.GetInertia(), c.inertia);
        EXPECT_EQ(rb.GetCenterOfMass(), Vector2f(0, 0));
        rb.Deactivate(kNormalDeactivate);
    }
}

TEST_F(Rigidbody2DTest, InertiaAndCentreOverridesNeedABody)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    rb.Deactivate(kNormalDeactivate);
    // With no body there is nothing to hold these overrides, so both are dropped. The getter gives
    // 0 now, and Create starts from inertia 1 and centre (0, 0).
    rb.SetInertia(7.0f);
    rb.SetCenterOfMass(Vector2f(1, 1));
    EXPECT_EQ(rb.GetInertia(), 0.0f);
    rb.Create();
    EXPECT_EQ(rb.GetInertia(), 1.0f);
    EXPECT_EQ(rb.GetCenterOfMass(), Vector2f(0, 0));
    // Zero is raised to the smallest allowed inertia, 0.0001, which keeps its inverse finite.
    rb.SetInertia(0.0f);
    EXPECT_EQ(rb.GetInertia(), 0.0001f);
    rb.SetCenterOfMass(Vector2f(0.5f, -1.0f));
    EXPECT_EQ(rb.GetCenterOfMass(), Vector2f(0.5f, -1.0f));
    // Mass has an upper limit as well: 1e9 is cut to 1e6.
    rb.SetMass(1e9f);
    EXPECT_EQ(rb.GetMass(), 1000000.0f);
}

TEST_F(Rigidbody2DTest, KinematicStopsTheBodyAndFreezeRotationFixesIt)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    // Velocities are put straight on the solver body, so the zeros read afterwards come from the
    // switch to kinematic.
    rb.GetBody()->SetLinearVelocity(b2Vec2(3, 4));
    rb.GetBody()->SetAngularVelocity(2.0f);
    rb.SetIsKinematic(true);
    EXPECT_EQ(rb.GetBody()->GetType(), b2_kinematicBody);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0, 0));
    EXPECT_EQ(rb.GetAngularVelocity(), 0.0f);
    rb.SetIsKinematic(false);
    EXPECT_EQ(rb.GetBody()->GetType(), b2_dynamicBody);

    // The body came back from kinematic with no spin, so it needs a new one for the freeze to
    // remove.
    rb.GetBody()->SetAngularVelocity(2.0f);
    rb.SetFreezeRotation(true);
    EXPECT_EQ(rb.GetConstraints(), kRigidbody2DFreezeRotation);
    EXPECT_TRUE(rb.GetBody()->IsFixedRotation());
    EXPECT_EQ(rb.GetBody()->GetAngularVelocity(), 0.0f);
    rb.SetFreezeRotation(false);
    EXPECT_EQ(rb.GetConstraints(), 0);
    EXPECT_FALSE(rb.GetBody()->IsFixedRotation());
}

TEST_F(Rigidbody2DTest, SleepModes)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    rb.SetSleeping(true);
    EXPECT_TRUE(rb.IsSleeping());
    // Mode 0 forbids sleep, so a body that is already asleep has to be woken too.
    rb.SetSleepMode(0);
    EXPECT_FALSE(rb.IsSleeping());
    EXPECT_FALSE(rb.GetBody()->IsSleepingAllowed());
    // Mode 2 allows sleep again but leaves a living body awake. Its start-asleep part waits for
    // the next Create.
    rb.SetSleepMode(2);
    EXPECT_FALSE(rb.IsSleeping());
    EXPECT_TRUE(rb.GetBody()->IsSleepingAllowed());

    // Start asleep takes effect when the body is made.
    rb.Deactivate(kNormalDeactivate);
    rb.Create();
    EXPECT_TRUE(rb.IsSleeping());
    rb.Deactivate(kNormalDeactivate);
    // Without a body the answer is false, even though this one was asleep when it was destroyed.
    EXPECT_FALSE(rb.IsSleeping());
}

TEST_F(Rigidbody2DTest, WriteBackKeepsDepthAndTiltOutOfThePlane)
{
    Velka::GameObject& go = MakeObject("body", Vector3f(0, 0, 5));
    go.QueryComponentTransform()->SetRotation(AboutX(30.0f));
    Rigidbody2D& rb = AddBody(go);
    // The tilt about x does not turn the body in the plane, so its angle starts at 0.
    EXPECT_EQ(rb.GetBody()->GetAngle(), 0.0f);
    // Moves the solver body behind the transform's back, so the step has a new pose to write.
    rb.GetBody()->SetTransform(b2Vec2(3, 4), kPi / 2.0f);
    Step();
    EXPECT_EQ(TransformOf(rb).GetPosition(), Vector3f(3, 4, 5));
    // The turn about z is multiplied on the left, so it acts about the world axis after the tilt.
    // In the other order it would turn about the tilted axis and push the body out of the plane.
    ExpectNear(TransformOf(rb).GetRotation(), AboutZ(90.0f) * AboutX(30.0f));
    EXPECT_EQ(rb.GetPoseRecord().currentPosition, Vector3f(3, 4, 5));
    EXPECT_EQ(rb.GetPoseRecord().writtenPosition, Vector3f(3, 4, 5));
    // The manager's own write did not move the body.
    EXPECT_EQ(rb.GetBody()->GetPosition().x, 3.0f);
    EXPECT_NEAR(rb.GetBody()->GetAngle(), kPi / 2.0f, 1e-6f);
}

TEST_F(Rigidbody2DTest, ANonFiniteBodyIsWrittenAtTheOriginAtRest)
{
    Rigidbody2D& rb = AddBody(MakeObject("body", Vector3f(1, 1, 2)));
    b2Body& body = *rb.GetBody();
    body.SetLinearVelocity(b2Vec2(5, 5));
    body.SetAngularVelocity(3.0f);
    // The NaNs are written into the solver's fields directly: the transform holds the position and
    // the sweep holds the angle.
    body.m_xf.p.x = std::numeric_limits<float>::quiet_NaN();
    body.m_sweep.a = std::numeric_limits<float>::quiet_NaN();
    rb.WriteBodyPoseToTransform();
    // One bad coordinate resets the whole planar position, so the finite y of 1 also goes to 0.
    // Depth is not the body's to change and stays 2.
    EXPECT_EQ(TransformOf(rb).GetPosition(), Vector3f(0, 0, 2));
    ExpectNear(TransformOf(rb).GetRotation(), Quaternionf(0, 0, 0, 1));
    // The body itself is reset along with the transform. Otherwise the next step would start from
    // the NaN again.
    EXPECT_EQ(body.GetPosition().x, 0.0f);
    EXPECT_EQ(body.GetAngle(), 0.0f);
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0, 0));
    EXPECT_EQ(body.GetAngularVelocity(), 0.0f);
}

TEST_F(Rigidbody2DTest, InterpolationBetweenTheLastTwoStepsIsClamped)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    rb.SetInterpolation(kRigidbody2DInterpolate);
    rb.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    Step(0.02f);
    // Interpolation needs two recorded poses, and after the first step there is just one. The
    // second step moves it into the previous slot.
    EXPECT_FALSE(rb.GetPoseRecord().previousPoseValid);
    Step(0.02f);
    ASSERT_TRUE(rb.GetPoseRecord().previousPoseValid);
    const float previous = rb.GetPoseRecord().previousPosition.x;
    const float current = rb.GetPoseRecord().currentPosition.x;
    ASSERT_NEAR(current - previous, 0.02f, 1e-6f);
    struct Case
    {
        float offset; // frame time after the last fixed step
        float t;
    };
    // The blend factor is offset / 0.02 limited to 0..1: 0.01 gives 0.5, 0.05 gives 2.5 cut to 1,
    // and -0.01 gives -0.5 raised to 0.
    const Case cases[] = {{0.05f, 1.0f}, {-0.01f, 0.0f}, {0.01f, 0.5f}, {0.02f, 1.0f}};
    for (const Case& c : cases)
    {
        Manager().InterpolatePoses(1.0f + c.offset, 1.0f, 0.02f);
        // 1.0f plus the offset is rounded to float, so the factor is worked out from that rounded
        // time, in double. The looser check below compares with the round number from the table.
        const double t = std::clamp((double(1.0f + c.offset) - 1.0) / double(0.02f), 0.0, 1.0);
        EXPECT_FLOAT_EQ(TransformOf(rb).GetPosition().x, current * float(t) + previous * (1.0f - float(t))) << c.offset;
        EXPECT_NEAR(TransformOf(rb).GetPosition().x, previous + 0.02f * c.t, 1e-4f) << c.offset;
    }
    // Interpolated poses never reach the body.
    EXPECT_FLOAT_EQ(rb.GetBody()->GetPosition().x, current);

    // The mode is read every frame.
    rb.SetInterpolation(kRigidbody2DInterpolateNone);
    // With interpolation off the call must leave this position alone. A leftover blend would pull
    // it back between the two recorded poses.
    TransformOf(rb).SetPosition(Vector3f(7, 0, 0));
    Manager().InterpolatePoses(1.01f, 1.0f, 0.02f);
    EXPECT_EQ(TransformOf(rb).GetPosition().x, 7.0f);
}

TEST_F(Rigidbody2DTest, ExtrapolationRunsAheadAlongTheVelocity)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    rb.SetInterpolation(kRigidbody2DExtrapolate);
    rb.GetBody()->SetLinearVelocity(b2Vec2(2, 0));
    rb.GetBody()->SetAngularVelocity(kPi);
    Step();
    Step();
    // This is a reference to the live record, so the position is copied on the next line to prove
    // later that it did not change.
    const Rigidbody2DPoseRecord& pose = rb.GetPoseRecord();
    const Vector3f current = pose.currentPosition;
    Manager().InterpolatePoses(1.01f, 1.0f, 0.02f);
    const float elapsed = float(double(1.01f) - double(1.0f));
    EXPECT_NEAR(TransformOf(rb).GetPosition().x, current.x + 0.02f, 1e-5f);
    // Exact equality holds because elapsed is worked out in double and then narrowed to float. Two
    // units per second for 0.01 s is 0.02 ahead.
    EXPECT_EQ(TransformOf(rb).GetPosition().x, current.x + 2.0f * elapsed);
    // The angular drag has slowed the turn a little.
    const float degreesPerSecond = rb.GetBody()->GetAngularVelocity() * 180.0f / kPi;
    // Two steps with drag 0.05 divide the rate by 1.001 twice: 180 becomes about 179.64 degrees
    // per second.
    EXPECT_NEAR(degreesPerSecond, 180.0f, 0.5f);
    ExpectNear(TransformOf(rb).GetRotation(), AboutZ(degreesPerSecond * elapsed) * pose.currentRotation);
    // The record keeps what was shown apart from the fixed-step pose. Each frame then extrapolates
    // from the same start, and the offsets do not add up.
    EXPECT_EQ(pose.writtenPosition, TransformOf(rb).GetPosition());
    EXPECT_EQ(pose.currentPosition, current);
}

TEST_F(Rigidbody2DTest, ANonFiniteVelocityNeverReachesTheTransformThroughExtrapolation)
{
    Rigidbody2D& rb = AddBody(MakeObject("body", Vector3f(4, 4, 1)));
    rb.SetInterpolation(kRigidbody2DExtrapolate);
    Step();
    Step();
    // The poses on record are finite here, so the bad value can enter through the velocity used
    // for extrapolation and nowhere else.
    rb.GetBody()->m_linearVelocity = b2Vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    Manager().InterpolatePoses(1.01f, 1.0f, 0.02f);
    // The position falls back to the origin at the object's own depth of 1. The velocity is
    // cleared as well, and the history is marked invalid so that it is not blended later.
    EXPECT_EQ(TransformOf(rb).GetPosition(), Vector3f(0, 0, 1));
    EXPECT_EQ(rb.GetVelocity(), Vector2f(0, 0));
    EXPECT_FALSE(rb.GetPoseRecord().previousPoseValid);
}

TEST_F(Rigidbody2DTest, SleepingBodiesAreNeitherWrittenNorInterpolated)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    rb.SetInterpolation(kRigidbody2DInterpolate);
    rb.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    Step();
    Step();
    // The two steps before this left a valid previous pose, so an awake body would be moved by the
    // next call.
    rb.SetSleeping(true);
    const Vector3f before = TransformOf(rb).GetPosition();
    Manager().InterpolatePoses(1.01f, 1.0f, 0.02f);
    Step();
    EXPECT_EQ(TransformOf(rb).GetPosition(), before);
}

TEST_F(Rigidbody2DTest, ScriptMovesTeleportTheBodyButAnUnchangedInterpolatedPoseDoesNot)
{
    Rigidbody2D& rb = AddBody(MakeObject("body"));
    // A transform set from outside moves the body at once, with no step needed.
    TransformOf(rb).SetPosition(Vector3f(6, -2, 0));
    EXPECT_EQ(rb.GetBody()->GetPosition().x, 6.0f);
    EXPECT_EQ(rb.GetBody()->GetPosition().y, -2.0f);
    TransformOf(rb).SetRotation(AboutZ(90.0f));
    EXPECT_NEAR(rb.GetBody()->GetAngle(), kPi / 2.0f, 1e-6f);

    rb.SetInterpolation(kRigidbody2DInterpolate);
    rb.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    Step();
    Step();
    Manager().InterpolatePoses(1.01f, 1.0f, 0.02f);
    const float bodyX = rb.GetBody()->GetPosition().x;
    const Vector3f written = rb.GetPoseRecord().writtenPosition;
    // The shown pose must differ from the body's, or the next check could not tell an ignored
    // write from a teleport.
    ASSERT_NE(written.x, bodyX);
    // Writing back the pose that was last shown counts as no change. Otherwise a script that set a
    // position to itself would drag the body back to the interpolated place.
    TransformOf(rb).SetPosition(written);
    EXPECT_EQ(rb.GetBody()->GetPosition().x, bodyX);
    // A real change is taken as given: the body goes to written.x + 1, not to its own x plus 1.
    // The previous pose becomes invalid, so no frame blends across the jump.
    TransformOf(rb).SetPosition(Vector3f(written.x + 1.0f, written.y, 0));
    EXPECT_EQ(rb.GetBody()->GetPosition().x, written.x + 1.0f);
    EXPECT_FALSE(rb.GetPoseRecord().previousPoseValid);
}

TEST_F(Rigidbody2DTest, ABodyFallsFiftyFixedStepsByTheSolversIntegration)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    Rigidbody2D& rb = AddBody(MakeObject("faller", Vector3f(0, 10, 0)));
    // The expected path below has no mass in it, because gravity gives every mass the same
    // acceleration.
    rb.SetMass(3.0f);
    const float h = 0.02f;
    float v = 0.0f, y = 10.0f;
    for (int step = 0; step < 50; ++step)
    {
        Step(h);
        // The velocity is updated before the position, as the solver does it. After 50 steps y is
        // about 4.997, while the exact parabola gives 5.095, so swapping these two lines would
        // fail the test.
        v += h * -9.81f;
        y += h * v;
    }
    EXPECT_NEAR(TransformOf(rb).GetPosition().y, y, 1e-4f);
    EXPECT_NEAR(rb.GetVelocity().y, v, 1e-4f);
}

TEST_F(Rigidbody2DTest, FindAttachedRigidbody2DSkipsInactiveAndExcludedBodies)
{
    Velka::GameObject& top = MakeObject("top");
    Velka::GameObject& middle = MakeObject("middle", Vector3f(0, 0, 0), &top);
    Velka::GameObject& leaf = MakeObject("leaf", Vector3f(0, 0, 0), &middle);
    Rigidbody2D& topBody = AddBody(top);
    Rigidbody2D& middleBody = AddBody(middle);
    // The search starts at the object itself and climbs. The leaf has no rigidbody, so its
    // parent's is found, and excluding that one leads on to the top.
    EXPECT_EQ(FindAttachedRigidbody2D(&leaf, nullptr), &middleBody);
    EXPECT_EQ(FindAttachedRigidbody2D(&leaf, &middleBody), &topBody);
    EXPECT_EQ(FindAttachedRigidbody2D(&top, &topBody), nullptr);
    // A hit on a child is reported as the object that carries the rigidbody, here the middle one
    // and not the leaf.
    EXPECT_EQ(Manager().GetHitGameObject(leaf.QueryComponentTransform()), &middle);
    EXPECT_EQ(Manager().GetHitGameObject(nullptr), nullptr);
}

TEST_F(Rigidbody2DTest, ChildrenOfAWrittenParentFollowItOnlyWhenAsleepOrKinematic)
{
    Velka::GameObject& parent = MakeObject("parent", Vector3f(0, 5, 0));
    Rigidbody2D& moving = AddBody(parent);
    Rigidbody2D& asleep = AddBody(MakeObject("asleep", Vector3f(1, 5, 0), &parent));
    Rigidbody2D& kinematic = AddBody(MakeObject("kinematic", Vector3f(2, 5, 0), &parent));
    Rigidbody2D& awake = AddBody(MakeObject("awake", Vector3f(3, 5, 0), &parent));
    kinematic.SetIsKinematic(true);
    // Only the parent's body is given a velocity, so any movement of the children comes through
    // the hierarchy.
    moving.GetBody()->SetLinearVelocity(b2Vec2(1, 0));
    asleep.SetSleeping(true);
    Step(0.02f);
    const float dx = moving.GetBody()->GetPosition().x;
    ASSERT_NEAR(dx, 0.02f, 1e-6f);
    // Writing the parent moves its children's transforms by dx. Bodies that are asleep or
    // kinematic are not driven by the solver, so they are taken along to 1.02 and 2.02.
    EXPECT_NEAR(asleep.GetBody()->GetPosition().x, 1.0f + dx, 1e-5f);
    EXPECT_NEAR(kinematic.GetBody()->GetPosition().x, 2.0f + dx, 1e-5f);
    // The awake one keeps its own pose and is written back to it.
    EXPECT_EQ(awake.GetBody()->GetPosition().x, 3.0f);
    // The parent's write first carries this transform to 3.02, and the child's own write puts it
    // back at 3. That works because the parent is written first.
    EXPECT_NEAR(TransformOf(awake).GetPosition().x, 3.0f, 1e-6f);
    EXPECT_NEAR(TransformOf(asleep).GetPosition().x, 1.0f + dx, 1e-5f);
}

TEST_F(Rigidbody2DTest, FreezingXKeepsTheBodyOnItsVerticalWhileItFalls)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    Rigidbody2D& rb = AddBody(MakeObject("faller", Vector3f(3, 10, 0)));
    AddBox(rb, 0.5f, 0.5f, 1.0f);
    rb.SetConstraints(kRigidbody2DFreezePositionX);
    // A sideways push the lock has to take out.
    rb.GetBody()->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
    // A spin shows that the lock holds the centre on its line without stopping rotation.
    rb.GetBody()->SetAngularVelocity(1.0f);
    const float h = 0.02f;
    float v = 0.0f, y = 10.0f;
    for (int step = 0; step < 50; ++step)
    {
        Step(h);
        v += h * -9.81f;
        y += h * v;
        ASSERT_NEAR(TransformOf(rb).GetPosition().x, 3.0f, 1e-5f) << "step " << step;
        // Halfway through the fall the body is well below its start, so an anchor that had not
        // been renewed would show in y.
        if (step == 24)
        {
            // A mass reset re-anchors the lock where the body now is.
            rb.SetMass(2.0f);
            const b2Vec2 anchor = rb.GetFreezeXJoint()->GetAnchorA();
            EXPECT_NEAR(anchor.x, 3.0f, 1e-5f);
            EXPECT_EQ(anchor.y, rb.GetBody()->GetWorldCenter().y);
        }
    }
    // The free axis must follow the plain fall. Neither the lock nor the change of mass may add or
    // take vertical speed.
    EXPECT_NEAR(TransformOf(rb).GetPosition().y, y, 1e-4f);
    EXPECT_NEAR(rb.GetVelocity().y, v, 1e-4f);
    EXPECT_NEAR(rb.GetVelocity().x, 0.0f, 1e-5f);
    // Rotation stays free.
    EXPECT_GT(rb.GetBody()->GetAngle(), 0.5f);
}

TEST_F(Rigidbody2DTest, FreezingBothAxesKeepsTheBodyInPlaceWhileItRotates)
{
    m_Settings->SetGravity(Vector2f(0.0f, -9.81f));
    Rigidbody2D& rb = AddBody(MakeObject("spinner", Vector3f(-2, 4, 0)));
    AddBox(rb, 1.0f, 0.25f, 1.0f);
    rb.SetConstraints(kRigidbody2DFreezePositionX | kRigidbody2DFreezePositionY);
    rb.GetBody()->SetLinearVelocity(b2Vec2(3.0f, 4.0f));
    rb.GetBody()->SetAngularVelocity(2.0f);
    const float h = 0.02f;
    float w = 2.0f, angle = 0.0f;
    for (int step = 0; step < 50; ++step)
    {
        Step(h);
        // Angular drag is applied as a division: with 0.05 and h = 0.02 each step divides the spin
        // by 1.001. As in the fall, the speed is updated before the angle.
        w *= 1.0f / (1.0f + h * rb.GetAngularDrag());
        angle += h * w;
        const Vector3f position = TransformOf(rb).GetPosition();
        ASSERT_NEAR(position.x, -2.0f, 1e-5f) << "step " << step;
        ASSERT_NEAR(position.y, 4.0f, 1e-5f) << "step " << step;
    }
    EXPECT_NEAR(rb.GetBody()->GetAngle(), angle, 1e-4f);
    // The transform's rotation must carry the same angle as the body. At just under 2 radians it
    // has not wrapped yet, so the two compare directly.
    EXPECT_NEAR(Physics2DAngleOf(TransformOf(rb).GetRotation()), angle, 1e-4f);
}

TEST_F(Rigidbody2DTest, FreezeJointsFollowTheConstraintsAndTheBody)
{
    Rigidbody2D& rb = AddBody(MakeObject("locked", Vector3f(1, 2, 0), nullptr));
    TransformOf(rb).SetRotation(AboutZ(90.0f));
    // The centre is moved off the body's origin so that anchors at the origin would be noticed.
    // Local (1, 0) turned 90 degrees is (0, 1), and added to (1, 2) it gives (1, 3).
    rb.SetCenterOfMass(Vector2f(1.0f, 0.0f));
    const b2Vec2 centre = rb.GetBody()->GetWorldCenter();
    ASSERT_NEAR(centre.x, 1.0f, 1e-5f);
    ASSERT_NEAR(centre.y, 3.0f, 1e-5f);
    // Joint counts are compared with this number, so joints that the world may already hold do not
    // matter.
    const int baseline = World().GetJointCount();

    struct Case
    {
        int constraints;
        bool x, y, fixedRotation;
    };
    // The rows run on one body without a reset, so each one starts from the constraints of the row
    // before. Joints must therefore be removed as well as added.
    const Case cases[] = {
        {kRigidbody2DFreezePositionX, true, false, false},
        {kRigidbody2DFreezePositionY, false, true, false},
        {kRigidbody2DFreezePositionX | kRigidbody2DFreezePositionY, true, true, false},
        {kRigidbody2DFreezePositionX | kRigidbody2DFreezePositionY | kRigidbody2DFreezeRotation, true, true, true},
        {kRigidbody2DFreezeRotation, false, false, true},
        {0, false, false, false},
    };
    // A wheel joint lets body B slide along the axis and spin, and holds it across the axis.
    // Freezing x therefore needs the axis (0, 1), and freezing y needs (1, 0).
    auto expectJoint = [&](b2Joint* joint, const b2Vec2& axis) {
        // A failed ASSERT leaves just this lambda, so a null joint is not dereferenced and the
        // loop goes on to the other checks.
        ASSERT_NE(joint, nullptr);
        ASSERT_EQ(joint->GetType(), e_wheelJoint);
        auto* wheel = static_cast<b2WheelJoint*>(joint);
        EXPECT_EQ(wheel->GetBodyA(), GetGroundBody());
        EXPECT_EQ(wheel->GetBodyB(), rb.GetBody());
        EXPECT_TRUE(wheel->GetCollideConnected());
        // With the motor off the spin is not driven or braked, and a frequency of 0 leaves out the
        // spring, so the free axis stays free.
        EXPECT_FALSE(wheel->m_enableMotor);
        EXPECT_EQ(wheel->m_maxMotorTorque, 0.0f);
        EXPECT_EQ(wheel->m_frequencyHz, 0.0f);
        EXPECT_EQ(wheel->m_dampingRatio, 0.7f);
        EXPECT_EQ(wheel->m_localXAxisA.x, axis.x);
        EXPECT_EQ(wheel->m_localXAxisA.y, axis.y);
        EXPECT_NEAR(wheel->GetAnchorA().x, centre.x, 1e-5f);
        EXPECT_NEAR(wheel->GetAnchorA().y, centre.y, 1e-5f);
        EXPECT_NEAR(wheel->GetAnchorB().x, centre.x, 1e-5f);
        EXPECT_NEAR(wheel->GetAnchorB().y, centre.y, 1e-5f);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "constraints " << c.constraints);
        rb.SetConstraints(c.constraints);
        // Each frozen axis costs one joint. Freezing rotation is a flag on the body and adds none.
        EXPECT_EQ(World().GetJointCount(), baseline + int(c.x) + int(c.y));
        EXPECT_EQ(rb.GetBody()->IsFixedRotation(), c.fixedRotation);
        if (c.x)
            expectJoint(rb.GetFreezeXJoint(), b2Vec2(0.0f, 1.0f));
        else
            EXPECT_EQ(rb.GetFreezeXJoint(), nullptr);
        if (c.y)
            expectJoint(rb.GetFreezeYJoint(), b2Vec2(1.0f, 0.0f));
        else
            EXPECT_EQ(rb.GetFreezeYJoint(), nullptr);
    }

    // The joints go with the body and come back with a new one.
    rb.SetConstraints(kRigidbody2DFreezePositionX | kRigidbody2DFreezePositionY);
    rb.Deactivate(kNormalDeactivate);
    EXPECT_EQ(World().GetJointCount(), baseline);
    EXPECT_EQ(rb.GetFreezeXJoint(), nullptr);
    EXPECT_EQ(rb.GetFreezeYJoint(), nullptr);
    // The ground body is the other end of both joints and outlives this body, so its list must not
    // keep links to joints that are gone.
    EXPECT_EQ(GetGroundBody()->GetJointList(), nullptr);
    rb.Create();
    EXPECT_EQ(World().GetJointCount(), baseline + 2);
    ASSERT_NE(rb.GetFreezeXJoint(), nullptr);
    ASSERT_NE(rb.GetFreezeYJoint(), nullptr);
    // The constraints outlived the body, and the new joints must hold the new body instead of the
    // destroyed one.
    EXPECT_EQ(rb.GetFreezeXJoint()->GetBodyB(), rb.GetBody());
    rb.SetConstraints(0);
    EXPECT_EQ(World().GetJointCount(), baseline);
    EXPECT_EQ(rb.GetBody()->GetJointList(), nullptr);
}

TEST_F(Rigidbody2DTest, TogglingFreezesManyTimesLeavesNoJointBehind)
{
    Rigidbody2D& rb = AddBody(MakeObject("toggled", Vector3f(0, 0, 0)));
    AddBox(rb, 0.5f, 0.5f, 1.0f);
    const int baseline = World().GetJointCount();
    for (int round = 0; round < 200; ++round)
    {
        // The remainder runs through 0, 1, 2 and 3: no lock, x, y, and both.
        rb.SetConstraints(round % 4);
        // Changing the mass makes the locks anchor again, so this also checks that the old joints
        // are replaced and not added to.
        rb.SetMass(1.0f + float(round % 3));
        if (round % 10 == 0)
            Step();
        // The two lowest bits of the round are the x and y locks. Round 6 gives constraints 2 and
        // one joint, and round 7 gives 3 and two joints.
        ASSERT_EQ(World().GetJointCount(), baseline + (round & 1) + ((round >> 1) & 1)) << "round " << round;
    }
    rb.SetConstraints(kRigidbody2DFreezePositionX | kRigidbody2DFreezePositionY);
    // Destroying the whole object while both locks are on has to remove the joints too, without
    // SetConstraints(0) being called first.
    DestroyObjectHighLevel(&rb.GetGameObject());
    EXPECT_EQ(World().GetJointCount(), baseline);
}
