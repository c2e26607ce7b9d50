// The effectors on real colliders stepped by the world manager: area and
// point forces with their drags and variations, the collider mask in place
// of the layer matrix, one-way platforms and conveyor surfaces; their clamps
// and stored forms.
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/Effectors/AreaEffector2D.h"
#include "Runtime/Physics2D/Effectors/PlatformEffector2D.h"
#include "Runtime/Physics2D/Effectors/PointEffector2D.h"
#include "Runtime/Physics2D/Effectors/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Solver/Dynamics/Contacts/b2Contact.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace
{
// Seconds per step. It is also the divisor that turns a change of velocity into an acceleration.
constexpr float kEffectorDt = 0.02f;

// The helpers build an effector and a crate on separate game objects, and the tests then step the
// world and compare velocities, positions or contact counts.
class Effector2DTest : public Physics2DWorldTest
{
protected:
    void SetUp() override
    {
        Physics2DWorldTest::SetUp();
        // Without gravity, a change in a crate's velocity comes from the effector alone. Tests
        // that need weight set gravity again themselves.
        m_Settings->SetGravity(Vector2f(0, 0));
    }
    // Creates the component by the class ID of T, so one helper serves colliders and effectors
    // alike.
    template<class T>
    static T& Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
    // An effector's trigger box, used by the effector.
    template<class T>
    static T& Effector(const Vector3f& position, const Vector2f& size, bool trigger = true, float turnDegrees = 0)
    {
        Velka::GameObject& go = MakeObject("Effector", position);
        // The factor is pi / 360, half a degree in radians, because a quaternion holds half the
        // angle. A turn of 90 gives sin and cos of 45 degrees, about 0.7071 each, around z.
        go.QueryComponentTransform()->SetRotation(
            Quaternionf(0, 0, std::sin(turnDegrees * 0.00872664626f), std::cos(turnDegrees * 0.00872664626f)));
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        // The box is fully set up, with its size, trigger state and effector use, before the
        // effector joins the game object.
        box.SetUsedByEffector(true);
        return Add<T>(go);
    }
    // A dynamic unit box of mass 1.
    static Rigidbody2D& Crate(const Vector3f& position, float turnDegrees = 0)
    {
        Velka::GameObject& go = MakeObject("Crate", position);
        go.QueryComponentTransform()->SetRotation(
            Quaternionf(0, 0, std::sin(turnDegrees * 0.00872664626f), std::cos(turnDegrees * 0.00872664626f)));
        // The body is added before the box, so the collider finds a rigidbody on its own game
        // object.
        Rigidbody2D& body = AddBody(go);
        Add<BoxCollider2D>(go);
        return body;
    }
    static Vector2f Velocity(const Rigidbody2D& body) { return body.GetVelocity(); }
    // The velocity one step adds, after a first step made the contacts.
    Vector2f PushOfOneStep(Rigidbody2D& body)
    {
        // The result is an acceleration, which equals the force for a crate of mass 1. A force of
        // 10 adds 0.2 to the velocity in one step, and 0.2 / 0.02 gives 10 again.
        Step(kEffectorDt);
        const Vector2f before = Velocity(body);
        Step(kEffectorDt);
        return (Velocity(body) - before) / kEffectorDt;
    }
};

// Loads effectors from stored data instead of building them in a stepped world.
class Effector2DStoredTest : public Physics2DStoredTest
{
protected:
    void SetUp() override
    {
        Physics2DStoredTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Behaviour, &RegisterClass_Effector2D, &RegisterClass_AreaEffector2D,
                               &RegisterClass_PointEffector2D, &RegisterClass_PlatformEffector2D, &RegisterClass_SurfaceEffector2D});
        // These are the two classes whose older stored forms are loaded at the end of the test.
        AreaEffector2D::InitializeClass();
        PlatformEffector2D::InitializeClass();
    }
};

// Serves both the setter test and the stored form, since a side arc that is not a number must end
// as 0 on either path.
constexpr float kArcNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F(Effector2DTest, AreaForceDirections)
{
    // Turn and angle are in degrees, and push is the expected world acceleration of a crate of
    // mass 1.
    struct Case
    {
        float effectorTurn;
        float angle;
        bool global;
        Vector2f push;
    };
    // The length of 10 is the effector's default magnitude, as the test sets none. In the second
    // case 90 + 90 makes 180 degrees, so the push points to -x. In the last the same turn is
    // ignored and the push stays on +x.
    const Case cases[] = {
        {0, 0, false, Vector2f(10, 0)},
        // Local: the effector's turn adds to the angle.
        {90, 90, false, Vector2f(-10, 0)},
        {90, 0, false, Vector2f(0, 10)},
        // Global: the turn does not count.
        {90, 0, true, Vector2f(10, 0)},
    };
    for (const Case& c : cases)
    {
        AreaEffector2D& area = Effector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4), true, c.effectorTurn);
        area.SetForceAngle(c.angle);
        area.SetUseGlobalAngle(c.global);
        Rigidbody2D& body = Crate(Vector3f(0, 0, 0));
        const Vector2f push = PushOfOneStep(body);
        EXPECT_NEAR(push.x, c.push.x, 1e-3f) << c.effectorTurn << " " << c.angle;
        EXPECT_NEAR(push.y, c.push.y, 1e-3f) << c.effectorTurn << " " << c.angle;
        // Both objects go before the next case, which places its own pair at the origin. A
        // leftover effector there would push the new crate too.
        DestroyObjectHighLevel(&area.GetGameObject());
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Effector2DTest, AreaForceOncePerContactWithVariationDrawnPerStep)
{
    AreaEffector2D& area = Effector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(6, 6));
    // The variation is added on top of the default magnitude of 10, so each draw lies between 10
    // and 15.
    area.SetForceVariation(5);
    Rigidbody2D& body = Crate(Vector3f(0, 0, 0));
    // A second collider on the same body: two contacts, two pushes.
    Velka::GameObject& part = MakeObject("Part", Vector3f(0.5f, 0, 0), &body.GetGameObject());
    // The part has no rigidbody of its own, so its box belongs to the crate's body and makes a
    // second contact with the same effector.
    Add<BoxCollider2D>(part).SetSize(Vector2f(0.5f, 0.5f));
    // Read after both colliders are in place, because the second one may change the mass, and the
    // magnitudes below are worked out from it.
    const float mass = body.GetBody()->GetMass();

    // Makes the contacts before anything is measured. The comparison with a fresh generator at the
    // end also relies on this step not using up a draw.
    Step(kEffectorDt);
    std::vector<float> magnitudes;
    for (int i = 0; i < 5; ++i)
    {
        // Two pushes of F change the velocity by 2F / mass per second, so multiplying by mass and
        // halving gives F back. With F = 12 the rate is 24 / mass, and the formula returns 12.
        const Vector2f before = Velocity(body);
        Step(kEffectorDt);
        // Two contacts, each pushed with the step's one magnitude.
        magnitudes.push_back((Velocity(body).x - before.x) / kEffectorDt * mass / 2.0f);
    }
    for (float m : magnitudes)
    {
        EXPECT_GE(m, 10.0f - 1e-3f);
        EXPECT_LE(m, 15.0f + 1e-3f);
    }
    // Two different values in a row show that the magnitude is drawn anew for each step and not
    // once per effector.
    EXPECT_NE(magnitudes[0], magnitudes[1]);

    // A new effector starts the same sequence.
    Rand fresh(0);
    // The first measured step must match the first number from a generator seeded with 0. A draw
    // of 0.4 would give 10 + 5 · 0.4 = 12. An additional draw before this step would shift the
    // sequence and fail here.
    EXPECT_NEAR(magnitudes[0], 10.0f + 5.0f * fresh.GetFloat(), 1e-2f);
}

TEST_F(Effector2DTest, DragSlowsKinematicBodiesWithoutPushingThem)
{
    // The area is large enough that the moving crate stays inside it for both steps.
    AreaEffector2D& area = Effector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(40, 40));
    area.SetDrag(1);
    area.SetAngularDrag(1);
    Rigidbody2D& body = Crate(Vector3f(0, 0, 0));
    // The area still has its default force along +x, which would add about 0.2 to the velocity in
    // a step if a kinematic body took it. The x check below would notice that.
    body.SetIsKinematic(true);
    body.SetVelocity(Vector2f(2, 0));
    body.SetAngularVelocity(90);
    Step(kEffectorDt);
    const Vector2f v0 = Velocity(body);
    const float w0 = body.GetAngularVelocity();
    Step(kEffectorDt);
    // Drag divides the velocity by 1 + drag · dt, here 1 + 1 · 0.02 = 1.02, so a speed of 2 would
    // become about 1.961. Angular drag follows the same rule.
    EXPECT_NEAR(Velocity(body).x, v0.x / 1.02f, 1e-4f);
    EXPECT_NEAR(Velocity(body).y, 0.0f, 1e-6f);
    EXPECT_NEAR(body.GetAngularVelocity(), w0 / 1.02f, 1e-3f);
}

TEST_F(Effector2DTest, PointForceLaws)
{
    // The pull is written as a positive size towards the effector. The crate sits on the +x side,
    // so the measured push is its negative.
    struct Case
    {
        uint8_t mode;
        float distance;
        float pull;
    };
    // Mode 0 ignores distance, mode 1 divides by it and mode 2 by its square: at distance 3 the
    // force of 10 becomes 10, 3.33 and 1.11. At 0.5 a plain division would give 20 and 40, but the
    // divisor's floor of 1 keeps both at 10.
    const Case cases[] = {
        {0, 3, 10},
        {1, 3, 10.0f / 3.0f},
        {2, 3, 10.0f / 9.0f},
        // Below 1 the divisor stays 1.
        {1, 0.5f, 10},
        {2, 0.5f, 10},
    };
    for (const Case& c : cases)
    {
        PointEffector2D& point = Effector<PointEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 10));
        point.SetForceMode(c.mode);
        Rigidbody2D& body = Crate(Vector3f(c.distance, 0, 0));
        // The first step's push moves the body a little; measure the second.
        const Vector2f push = PushOfOneStep(body);
        // The tolerance is 2 percent of the pull, since the crate may have left its starting
        // distance slightly by the time the second step is measured.
        EXPECT_NEAR(push.x, -c.pull, c.pull * 0.02f) << int(c.mode) << " " << c.distance;
        EXPECT_NEAR(push.y, 0.0f, 1e-3f);
        DestroyObjectHighLevel(&point.GetGameObject());
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(Effector2DTest, TheColliderMaskStandsInForTheLayerMatrix)
{
    AreaEffector2D& area = Effector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    Rigidbody2D& body = Crate(Vector3f(0, 0, 0));
    // The effector stays on layer 0 and only the crate moves to layer 5, so one pair of layers
    // decides every contact in this test.
    body.GetGameObject().SetLayer(5);
    // The matrix keeps layers 0 and 5 apart; the mask admits layer 5.
    Manager().IgnoreLayerCollision(0, 5, true);
    Step(kEffectorDt);
    EXPECT_EQ(area.GetContacts().size(), 1u);

    // Clearing layer 5 from the mask ends the contact at the next step.
    area.SetColliderMask(~(1u << 5));
    Step(kEffectorDt);
    EXPECT_TRUE(area.GetContacts().empty());

    // A collider on a static body never passes the mask.
    area.SetColliderMask(0xFFFFFFFFu);
    Velka::GameObject& wall = MakeObject("Wall", Vector3f(1, 0, 0));
    BoxCollider2D& wallBox = Add<BoxCollider2D>(wall);
    // The filter is asked directly, without a step. The wall stands inside the area for the rest
    // of the test, and the contact counts below leave no room for it.
    EXPECT_FALSE(Effector2D::CollidersPassMasks(
        *static_cast<BoxCollider2D*>(area.GetGameObject().QueryComponentImplementation(CLASS_ID(BoxCollider2D))), wallBox));
    // Without the mask in use, the matrix decides again.
    area.SetUseColliderMask(false);
    Step(kEffectorDt);
    EXPECT_TRUE(area.GetContacts().empty());
    Manager().IgnoreLayerCollision(0, 5, false);
    Step(kEffectorDt);
    EXPECT_EQ(area.GetContacts().size(), 1u);
}

TEST_F(Effector2DTest, OneWayPlatformsLetBodiesUpFromBelowAndCatchThemFromAbove)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    // The box is solid, not a trigger, and 0.5 thick, so its top lies at y = 0.25 and its
    // underside at -0.25.
    PlatformEffector2D& platform = Effector<PlatformEffector2D>(Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
    (void)platform;
    // From below, moving up fast enough to pass.
    Rigidbody2D& rising = Crate(Vector3f(0, -1.5f, 0));
    // A speed of 8 against gravity lifts the crate by about 64 / 19.62 = 3.26, from -1.5 to
    // roughly 1.76, well clear of the platform.
    rising.SetVelocity(Vector2f(0, 8));
    // From above, falling.
    Rigidbody2D& falling = Crate(Vector3f(2, 2, 0));
    // Starts below every height the crate can have at the outset, so the first step already
    // replaces it.
    float highest = -10;
    // 150 steps are 3 seconds, enough for the rise, the fall back and settling on the platform.
    for (int i = 0; i < 150; ++i)
    {
        Step(kEffectorDt);
        highest = std::max(highest, rising.GetPosition().y);
    }
    // The rising box went through and now rests on top like the falling one.
    EXPECT_GT(highest, 1.0f);
    // Half the platform's thickness plus half the crate's height gives the resting centre, 0.75.
    const float onTop = 0.25f + 0.5f;
    EXPECT_NEAR(rising.GetPosition().y, onTop, 0.05f);
    EXPECT_NEAR(falling.GetPosition().y, onTop, 0.05f);
}

TEST_F(Effector2DTest, PlatformArcsAndTheirClamps)
{
    PlatformEffector2D& platform = Effector<PlatformEffector2D>(Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
    // Arcs are held to 0 to 360 degrees: 400 drops to the upper end, while a negative value or NaN
    // becomes 0.
    platform.SetSurfaceArc(400);
    EXPECT_EQ(platform.GetSurfaceArc(), 360.0f);
    platform.SetSideArc(kArcNaN);
    EXPECT_EQ(platform.GetSideArc(), 0.0f);
    platform.SetSideArc(-3);
    EXPECT_EQ(platform.GetSideArc(), 0.0f);

    // A box sliding in from the side: the default arc of 180 stops it at
    // the platform's side, arc 0 switches the side contact off.
    for (const float arc : {180.0f, 0.0f})
    {
        // The side arc is still 0 from the checks above, so the surface arc alone decides what
        // happens at the side.
        platform.SetSurfaceArc(arc);
        // The platform's left edge is at -3 and the crate is half a unit to each side, so a
        // blocked crate stops near -3.5. A free one covers 5 · 2 = 10 units in 100 steps and ends
        // near 5. The two limits below lie between these results.
        Rigidbody2D& sliding = Crate(Vector3f(-5, 0, 0));
        sliding.SetVelocity(Vector2f(5, 0));
        for (int i = 0; i < 100; ++i)
            Step(kEffectorDt);
        if (arc > 0.0f)
            EXPECT_LT(sliding.GetPosition().x, -3.4f);
        else
            EXPECT_GT(sliding.GetPosition().x, 4.0f);
        // A crate left standing at the platform's edge would block the path of the next one.
        DestroyObjectHighLevel(&sliding.GetGameObject());
    }
}

TEST_F(Effector2DTest, ConveyorSurfaces)
{
    // A static belt under a resting box of mass 2.
    SurfaceEffector2D& belt = Effector<SurfaceEffector2D>(Vector3f(0, 0, 0), Vector2f(40, 1), false);
    Velka::GameObject& go = MakeObject("Crate", Vector3f(0, 1.0f, 0));
    Rigidbody2D& body = AddBody(go);
    Add<BoxCollider2D>(go);
    // A mass other than 1 shows that the impulse scales with mass: it is multiplied by 2, then
    // divided by 2 again when it becomes velocity.
    body.SetMass(2);
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    // Lets the crate settle and form its contact before the belt's list is read.
    for (int i = 0; i < 10; ++i)
        Step(kEffectorDt);
    ASSERT_EQ(belt.GetContacts().size(), 1u);
    // The impulse 0.1 · 2 · (1 − v.x) along +x, at once.
    const float vx = Velocity(body).x;
    belt.SetUseFriction(false);
    // The same contact is checked after each change of the friction switch with no world step
    // between, so the setter itself must update contacts that already exist.
    const b2Contact* contact = belt.GetContacts()[0].contact;
    EXPECT_EQ(contact->GetFriction(), 0.0f);
    // The effector's update is called by hand, so the solver adds neither gravity nor friction,
    // and the difference in velocity is a single belt impulse. From rest, 0.1 · 2 · 1 / 2 gives
    // 0.1.
    belt.StepFixedUpdate(kEffectorDt);
    EXPECT_NEAR(Velocity(body).x, vx + 0.1f * 2.0f * (1.0f - vx) / 2.0f, 1e-5f);

    // Friction back at once: the mixed friction of the two fixtures.
    belt.SetUseFriction(true);
    EXPECT_NEAR(contact->GetFriction(), 0.4f, 1e-6f);
    // Without friction the belt brings the box to its speed.
    belt.SetUseFriction(false);
    // Each step closes a tenth of the gap to the belt's default speed of 1, so what remains
    // shrinks by 0.9 per step and falls below 0.05 after about 29 steps from rest. In these 4
    // seconds the crate moves about 4 units, far from the belt's end.
    for (int i = 0; i < 200; ++i)
        Step(kEffectorDt);
    EXPECT_NEAR(Velocity(body).x, 1.0f, 0.05f);
}

TEST_F(Effector2DTest, SettersClampAndTheKindsAnswer)
{
    AreaEffector2D& area = Effector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(1, 1));
    // Too large an angle is clamped just below a full turn and not wrapped, so 400 gives 359.9999
    // and not 40.
    area.SetForceAngle(400);
    EXPECT_EQ(area.GetForceAngle(), 359.9999f);
    area.SetDrag(-1);
    EXPECT_EQ(area.GetDrag(), 0.0f);
    area.SetForceMagnitude(2e6f);
    EXPECT_EQ(area.GetForceMagnitude(), 1000000.0f);
    PointEffector2D& point = Effector<PointEffector2D>(Vector3f(5, 0, 0), Vector2f(1, 1));
    // A scale of 0 is raised to a small positive minimum, so the distance scale never reaches zero
    // through this setter.
    point.SetDistanceScale(0);
    EXPECT_EQ(point.GetDistanceScale(), 0.0001f);
    SurfaceEffector2D& surface = Effector<SurfaceEffector2D>(Vector3f(10, 0, 0), Vector2f(1, 1));
    surface.SetForceScale(2);
    EXPECT_EQ(surface.GetForceScale(), 1.0f);
    PlatformEffector2D& platform = Effector<PlatformEffector2D>(Vector3f(15, 0, 0), Vector2f(1, 1));

    // One row per kind, stating which sort of collider it is meant for and whether it needs its
    // contacts recorded.
    struct Answers
    {
        const Effector2D* effector;
        bool trigger;
        bool nonTrigger;
        bool contacts;
    };
    // All four effectors here sit on trigger boxes, so the answers depend on the kind and not on
    // the collider's present state. The platform alone does without contacts, while the surface
    // wants solid colliders and contacts as well.
    for (const Answers& a : {Answers{&area, true, false, true}, Answers{&point, true, false, true}, Answers{&platform, false, true, false},
                             Answers{&surface, false, true, true}})
    {
        EXPECT_TRUE(a.effector->GetRequiresCollider());
        EXPECT_EQ(a.effector->GetDesignedForTrigger(), a.trigger);
        EXPECT_EQ(a.effector->GetDesignedForNonTrigger(), a.nonTrigger);
        EXPECT_EQ(a.effector->NeedsContacts(), a.contacts);
    }
}

TEST_F(Effector2DStoredTest, StoredFormsInEveryFormWithOldNamesAndBadValues)
{
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        StoredAreaEffector2D area;
        // The mask 0x0F admits layers 0 to 3.
        area.effector.colliderMask = 0x0F;
        area.forceAngle = 30;
        area.forceMagnitude = 7;
        area.forceTarget = 1;
        AreaEffector2D* loadedArea = LoadDescription<AreaEffector2D>(MakeAreaEffector2DFile(area, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedArea, nullptr);
        EXPECT_EQ(loadedArea->GetColliderMask(), 0x0Fu);
        EXPECT_EQ(loadedArea->GetForceAngle(), 30.0f);
        EXPECT_EQ(loadedArea->GetForceMagnitude(), 7.0f);
        EXPECT_EQ(loadedArea->GetForceTarget(), 1);
        // A current file that leaves this switch alone loads it as off. The version 1 file below
        // must load it as on.
        EXPECT_FALSE(loadedArea->GetUseGlobalAngle());

        StoredPointEffector2D point;
        // The two bad choices are repaired differently: mode 7 is brought down to the highest
        // mode, 2, while source 3 falls back to 0.
        point.forceMode = 7;
        point.forceSource = 3;
        point.distanceScale = 2;
        PointEffector2D* loadedPoint = LoadDescription<PointEffector2D>(MakePointEffector2DFile(point, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedPoint, nullptr);
        // Read before the consistency check, so this is the value as loaded. The scale of 2 is
        // within range in any case.
        EXPECT_EQ(loadedPoint->GetDistanceScale(), 2.0f);
        loadedPoint->CheckConsistency();
        EXPECT_EQ(loadedPoint->GetForceMode(), 2);
        EXPECT_EQ(loadedPoint->GetForceSource(), 0);

        StoredPlatformEffector2D platform;
        platform.surfaceArc = 90;
        // Only the bad side arc may change in the check. The valid surface arc of 90 and the
        // bounce switch must come through untouched.
        platform.sideArc = kArcNaN;
        platform.useSideBounce = true;
        PlatformEffector2D* loadedPlatform =
            LoadDescription<PlatformEffector2D>(MakePlatformEffector2DFile(platform, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedPlatform, nullptr);
        loadedPlatform->CheckConsistency();
        EXPECT_EQ(loadedPlatform->GetSurfaceArc(), 90.0f);
        EXPECT_EQ(loadedPlatform->GetSideArc(), 0.0f);
        EXPECT_TRUE(loadedPlatform->GetUseSideBounce());

        StoredSurfaceEffector2D surface;
        surface.speed = 3;
        // A force scale of 5 is cut to 1, the same upper limit that the setter applies, and the
        // speed of 3 is kept.
        surface.forceScale = 5;
        surface.useBounce = false;
        SurfaceEffector2D* loadedSurface =
            LoadDescription<SurfaceEffector2D>(MakeSurfaceEffector2DFile(surface, form.bigEndian, form.typeTrees));
        ASSERT_NE(loadedSurface, nullptr);
        loadedSurface->CheckConsistency();
        EXPECT_EQ(loadedSurface->GetSpeed(), 3.0f);
        EXPECT_EQ(loadedSurface->GetForceScale(), 1.0f);
        EXPECT_FALSE(loadedSurface->GetUseBounce());
    }

    // Older names, read through the type tree.
    StoredAreaEffector2D oldArea;
    // Version 1 data keeps its angle of 45 but must come back with the global angle switched on,
    // so that an old direction is not turned with the effector.
    oldArea.version = 1;
    oldArea.forceAngle = 45;
    // The arguments after the stored values are byte order and type trees. Both old files carry a
    // type tree, through which the older names are matched, and they differ in byte order.
    AreaEffector2D* area = LoadDescription<AreaEffector2D>(MakeAreaEffector2DFile(oldArea, false, true));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetForceAngle(), 45.0f);
    EXPECT_TRUE(area->GetUseGlobalAngle());
    StoredPlatformEffector2D oldPlatform;
    oldPlatform.oldFieldNames = true;
    // One-way use is on by default, as the platform test above relies on, so reading false proves
    // that the old field was found and not skipped.
    oldPlatform.useOneWay = false;
    oldPlatform.useSideFriction = true;
    oldPlatform.sideArc = 20;
    PlatformEffector2D* platform = LoadDescription<PlatformEffector2D>(MakePlatformEffector2DFile(oldPlatform, true, true));
    ASSERT_NE(platform, nullptr);
    EXPECT_FALSE(platform->GetUseOneWay());
    EXPECT_TRUE(platform->GetUseSideFriction());
    EXPECT_EQ(platform->GetSideArc(), 20.0f);
}
