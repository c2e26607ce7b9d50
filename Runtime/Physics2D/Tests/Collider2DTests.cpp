// Collider2D with box and circle colliders: the body and shape matrix they
// build on, rebuilds on transform and property changes, the clamps, the
// material, disabled colliders, stored data, and a box landing on a box.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class Collider2DTest : public Physics2DWorldTest
{
protected:
    template<class T>
    static T& AddCollider(Velka::GameObject& go)
    {
        // The component is made from T's own class ID, which is what makes the static_cast to T
        // correct.
        VelkaStr error;
        auto* collider = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(collider, nullptr) << error;
        return *collider;
    }
};

class Collider2DStoredTest : public Physics2DStoredTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the collider classes and their bases are then added to what
        // it prepared, so that stored colliders can be loaded.
        Physics2DStoredTest::SetUp();
        AddObjectModelClasses({&RegisterClass_Behaviour, &RegisterClass_Collider2D, &RegisterClass_BoxCollider2D,
                               &RegisterClass_CircleCollider2D, &RegisterClass_EdgeCollider2D});
    }
};

// NaN fails every ordered comparison, so a clamp written only with less-than tests would let it
// through. The stored-data tests use it to reach that case.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F(Collider2DTest, AFallingBoxComesToRestOnAStaticBox)
{
    Velka::GameObject& floor = MakeObject("Floor", Vector3f(0, 0, 0));
    BoxCollider2D& floorBox = AddCollider<BoxCollider2D>(floor);
    // Centred on the origin, so the floor's top face lies at y = 0.5.
    floorBox.SetSize(Vector2f(10, 1));
    Velka::GameObject& crate = MakeObject("Crate", Vector3f(0, 3, 0));
    Rigidbody2D& body = AddBody(crate);
    BoxCollider2D& crateBox = AddCollider<BoxCollider2D>(crate);

    ASSERT_EQ(floorBox.GetShapeCount(), 1);
    ASSERT_EQ(crateBox.GetShapeCount(), 1);
    // A collider with no rigidbody above it sits on the shared ground body and reports no attached
    // rigidbody; the crate's collider uses the solver body of its own Rigidbody2D.
    EXPECT_EQ(floorBox.GetBody(), GetGroundBody());
    EXPECT_EQ(floorBox.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(crateBox.GetBody(), body.GetBody());
    EXPECT_EQ(crateBox.GetAttachedRigidbody(), &body);
    // The collider's own fixture gives the body its mass.
    EXPECT_NEAR(body.GetBody()->GetMass(), 1.0f, 1e-5f);

    // The crate's lower face starts at 2.5 and the floor's top is at 0.5, so it has two units to
    // fall and then needs time to settle before its height means anything.
    for (int i = 0; i < 150; ++i)
        Step();
    // Both skins touch with the solver's slop of overlap.
    const float rest = 0.5f + 0.5f + 2.0f * b2_runtimeSettings.polygonRadius - b2_linearSlop;
    // The two half heights give 1.0, and each polygon adds its own skin radius, hence the factor
    // of two. The radius is read from the run-time record, so the expectation follows the settings
    // in force.
    EXPECT_NEAR(TransformOf(body).GetPosition().y, rest, 0.005f);
    // Nothing pushes sideways, so a drift in x would point to uneven contact impulses.
    EXPECT_NEAR(TransformOf(body).GetPosition().x, 0.0f, 1e-4f);
}

// Objects deleted all at once, the transform first: the rigidbody's body goes
// without rebuilding its colliders on the deleted transform.
TEST_F(Collider2DTest, AFixturesColliderIsItsOwnerWhenTheOwnerIsACollider)
{
    // Every kind of owner a fixture can have: each collider class, an owner
    // of the solver's that is no collider, and none.
    Rigidbody2D& body = AddBody(MakeObject("Body"));
    EdgeCollider2D& edges = AddCollider<EdgeCollider2D>(MakeObject("Edges"));
    const Vector2f points[3] = {Vector2f(-1, 0), Vector2f(0, 1), Vector2f(1, 0)};
    // The edge collider gets points of its own, so its chain differs from the default one before
    // the fixtures are gathered.
    edges.SetPoints(points, 3);
    std::vector<Collider2D*> colliders = {&AddCollider<BoxCollider2D>(MakeObject("Box", Vector3f(3, 0, 0))),
                                          &AddCollider<CircleCollider2D>(MakeObject("Circle", Vector3f(6, 0, 0))), &edges};
    static TriggerFixtureOwner other; // outlives the body, which asks for it when it goes
    const b2Fixture* foreign = AddBox(body, 0.5f, 0.5f, 1.0f, &other);
    const b2Fixture* unowned = AddBox(body, 0.5f, 0.5f, 1.0f);
    // These two cover the answers that must be null: user data of another type, and no user data
    // at all.
    std::vector<const b2Fixture*> fixtures = {foreign, unowned};
    for (Collider2D* c : colliders)
    {
        // An empty list would let the loop below pass without checking this collider class.
        ASSERT_FALSE(c->GetFixtures().empty());
        for (const b2Fixture* f : c->GetFixtures())
            fixtures.push_back(f);
    }
    // dynamic_cast on the user data serves as the reference that FixtureCollider has to agree with
    // for each kind of owner.
    for (const b2Fixture* f : fixtures)
        EXPECT_EQ(FixtureCollider(f), f->GetUserData() != nullptr ? dynamic_cast<Collider2D*>(f->GetUserData()) : nullptr);
    // Fixed expectations beside the comparison above: one owner that must give null and one that
    // must give the circle itself.
    EXPECT_EQ(FixtureCollider(foreign), nullptr);
    EXPECT_EQ(FixtureCollider(colliders[1]->GetFixtures()[0]), colliders[1]);
}

TEST_F(Collider2DTest, ARecordKeyFromFixturesIsTheKeyFromTheirColliders)
{
    // Colliders of every kind made in a random order (so instance IDs and
    // fixture order disagree), some on bodies, some rebuilt after a move.
    std::mt19937 random(20270101u);
    std::vector<Collider2D*> colliders;
    // The seed is fixed, so a failing layout comes back on the next run with the same toolchain.
    // Another compiler may lay the objects out differently, since the order in which the two
    // random() arguments of one call are evaluated is not specified.
    for (int i = 0; i < 24; ++i)
    {
        Velka::GameObject& go = MakeObject("Collider", Vector3f(float(random() % 20), float(random() % 20), 0));
        if (random() % 2 == 0)
            AddBody(go);
        switch (random() % 3)
        {
        case 0: colliders.push_back(&AddCollider<BoxCollider2D>(go)); break;
        case 1: colliders.push_back(&AddCollider<CircleCollider2D>(go)); break;
        default:
        {
            EdgeCollider2D& edges = AddCollider<EdgeCollider2D>(go);
            const Vector2f points[3] = {Vector2f(-1, 0), Vector2f(0, float(random() % 3) + 1), Vector2f(1, 0)};
            edges.SetPoints(points, 3);
            colliders.push_back(&edges);
        }
        }
        // About one object in four moves after its collider exists. Without a rigidbody that
        // rebuilds the fixtures; with one, the body carries them along unchanged.
        if (random() % 4 == 0)
            go.QueryComponentTransform()->SetPosition(Vector3f(float(random() % 20), 30, 0));
    }
    std::shuffle(colliders.begin(), colliders.end(), random);
    Step();
    int compared = 0;
    for (Collider2D* a : colliders)
        for (Collider2D* b : colliders)
        {
            // A pair needs two different colliders. Both (a, b) and (b, a) are visited, so the two
            // overloads are compared in either argument order.
            if (a == b)
                continue;
            ASSERT_FALSE(a->GetFixtures().empty());
            ASSERT_FALSE(b->GetFixtures().empty());
            // The key made from the collider pointers is the reference. The fixture overload has
            // to reach the same pair and the same hash, or a lookup with one would miss a record
            // stored under the other.
            const auto plain = Physics2DContactListener::MakeKey(a, b);
            const auto fromFixtures = Physics2DContactListener::MakeKey(a->GetFixtures()[0], b->GetFixtures()[0]);
            EXPECT_EQ(fromFixtures.pair, plain.pair);
            EXPECT_EQ(fromFixtures.hash, plain.hash);
            ++compared;
        }
    // 24 colliders give 24 * 23 = 552 ordered pairs; the count shows that the loops really ran
    // over all of them.
    EXPECT_EQ(compared, 24 * 23);
}

// Deletes the parts of one object by hand in an awkward order. With the transform gone there is no
// pose left to rebuild the box from, so losing the body must leave it with no shapes, instead of
// moving them to the ground body as happens when the object is whole.
TEST_F(Collider2DTest, ABodyDeletedAfterItsTransformLeavesItsCollidersWithoutFixtures)
{
    Velka::GameObject& crate = MakeObject("Crate", Vector3f(0, 3, 0));
    Rigidbody2D& body = AddBody(crate);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(crate);
    ASSERT_EQ(box.GetShapeCount(), 1);
    // Taken while the crate's body exists, so exactly one fewer is expected once it has gone.
    const int bodies = World().GetBodyCount();
    DeleteObjectUnlocked(crate.QueryComponentTransform());
    DeleteObjectUnlocked(&body);
    EXPECT_EQ(box.GetShapeCount(), 0);
    EXPECT_EQ(World().GetBodyCount(), bodies - 1);
    // The remaining parts go one at a time too, the collider before the object that holds it.
    DeleteObjectUnlocked(&box);
    DeleteObjectUnlocked(&crate);
}

TEST_F(Collider2DTest, BoxSizesAndScalesAsATable)
{
    struct Case
    {
        Vector2f size;
        Vector3f scale;
        Vector2f storedSize;
        // 0 when a shape was built, 1 when the box was too thin or flattened to build; the
        // expected shape count is derived from it.
        int errorState;
        Vector2f extents; // world half extents when built
    };
    // The rows separate what is stored from what is built. A size at or below zero is stored as
    // 0.0001 on that axis alone, so (-3, 2) becomes (0.0001, 2) and is too thin to build. A zero
    // scale leaves the stored size as it was but still builds nothing. A negative scale counts by
    // magnitude: size 1 at scale -2 gives a half extent of 0.5 * 2 = 1.
    const Case cases[] = {
        {{0, 0}, {1, 1, 1}, {0.0001f, 0.0001f}, 1, {0, 0}},
        {{-3, 2}, {1, 1, 1}, {0.0001f, 2}, 1, {0, 0}},
        {{1, 1}, {0, 1, 1}, {1, 1}, 1, {0, 0}},
        {{1, 1}, {2, 3, 1}, {1, 1}, 0, {1, 1.5f}},
        {{1, 1}, {-2, 1, 1}, {1, 1}, 0, {1, 0.5f}},
        {{4, 0.5f}, {1, 1, 1}, {4, 0.5f}, 0, {2, 0.25f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size.x << ", " << c.size.y << " scale " << c.scale.x << ", " << c.scale.y);
        Velka::GameObject& go = MakeObject("Box", Vector3f(5, 1, 0));
        go.QueryComponentTransform()->SetLocalScale(c.scale);
        BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
        box.SetSize(c.size);
        EXPECT_EQ(box.GetSize().x, c.storedSize.x);
        EXPECT_EQ(box.GetSize().y, c.storedSize.y);
        EXPECT_EQ(box.GetErrorState(), c.errorState);
        EXPECT_EQ(box.GetShapeCount(), c.errorState == 0 ? 1 : 0);
        const Collider2DBounds bounds = box.GetBounds();
        // The centre is the object's position even in the rows with no shape; only the extents
        // fall to zero there.
        EXPECT_NEAR(bounds.center.x, 5.0f, 1e-5f);
        EXPECT_NEAR(bounds.center.y, 1.0f, 1e-5f);
        EXPECT_NEAR(bounds.extents.x, c.extents.x, 1e-5f);
        EXPECT_NEAR(bounds.extents.y, c.extents.y, 1e-5f);
        // Each row uses the same position, so its object is removed before the next one is made.
        DestroyObjectHighLevel(&go);
    }
}

TEST_F(Collider2DTest, ScaledBoxCornersReachTheSolverCounterClockwise)
{
    Velka::GameObject& go = MakeObject("Box", Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 1));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    ASSERT_EQ(box.GetShapeCount(), 1);
    const auto* shape = static_cast<const b2PolygonShape*>(box.GetFixtures()[0]->GetShape());
    ASSERT_EQ(shape->GetVertexCount(), 4);
    // The solver keeps the counter-clockwise hull from the greatest x (lowest y first).
    const b2Vec2 expected[4] = {{1, -1.5f}, {1, 1.5f}, {-1, 1.5f}, {-1, -1.5f}};
    // Compared index by index, so a hull with the right corners but another starting corner or
    // winding fails as well. The unit box has half extents of 0.5, which the scale of 2 and 3
    // turns into 1 and 1.5.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(shape->m_vertices[i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(shape->m_vertices[i].y, expected[i].y, 1e-5f);
    }
    // The skin radius comes from the run-time record and does not grow with the object's scale.
    EXPECT_EQ(shape->m_radius, b2_runtimeSettings.polygonRadius);
}

TEST_F(Collider2DTest, CircleRadiiAsATable)
{
    struct Case
    {
        float radius;
        Vector3f scale;
        float stored;
        float solver;
    };
    // The radius is clamped twice, once when stored and again after scaling. Scale (2, -3) uses
    // the larger magnitude, so 0.5 * 3 = 1.5. Radius 1000 at scale 5000 would be 5000000 and is
    // cut to 1000000, while the stored value stays 1000. A zero scale gives the minimum of 0.0001.
    const Case cases[] = {
        {0.5f, {2, -3, 1}, 0.5f, 1.5f},   {2000000.0f, {1, 1, 1}, 1000000.0f, 1000000.0f}, {0.0f, {1, 1, 1}, 0.0001f, 0.0001f},
        {0.5f, {0, 0, 1}, 0.5f, 0.0001f}, {1000.0f, {5000, 1, 1}, 1000.0f, 1000000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " scale " << c.scale.x << ", " << c.scale.y);
        Velka::GameObject& go = MakeObject("Circle", Vector3f(1, 2, 0));
        go.QueryComponentTransform()->SetLocalScale(c.scale);
        CircleCollider2D& circle = AddCollider<CircleCollider2D>(go);
        circle.SetRadius(c.radius);
        EXPECT_EQ(circle.GetRadius(), c.stored);
        // Unlike a box, a circle is still built at zero radius or zero scale, because the clamp
        // leaves it a usable size.
        ASSERT_EQ(circle.GetShapeCount(), 1);
        const auto* shape = static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape());
        EXPECT_FLOAT_EQ(shape->m_radius, c.solver);
        // With no rigidbody the circle lies on the ground body, so its local centre carries the
        // object's world position.
        EXPECT_NEAR(shape->m_p.x, 1.0f, 1e-5f);
        EXPECT_NEAR(shape->m_p.y, 2.0f, 1e-5f);
        DestroyObjectHighLevel(&go);
    }
}

TEST_F(Collider2DTest, SettersWithinTheirThresholdsBuildNothing)
{
    Velka::GameObject& go = MakeObject("Circle", Vector3f(0, 0, 0));
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(go);
    const b2Fixture* fixture = circle.GetFixtures().at(0);
    // About 0.0000005 away from the current 0.5, which is too little to count as a change: the old
    // value stays and so does the fixture.
    circle.SetRadius(0.5000005f);
    EXPECT_EQ(circle.GetRadius(), 0.5f);
    circle.SetOffset(Vector2f(0.000001f, 0.0f));
    EXPECT_EQ(circle.GetOffset().x, 0.0f);
    EXPECT_EQ(circle.GetFixtures().at(0), fixture);

    // A real change rebuilds the shape. The fixture is fetched again from here on, because the
    // pointer taken earlier may no longer be valid after a rebuild.
    circle.SetOffset(Vector2f(0.0f, 2.0f));
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_NEAR(static_cast<const b2CircleShape*>(circle.GetFixtures()[0]->GetShape())->m_p.y, 2.0f, 1e-6f);
    circle.SetIsTrigger(true);
    ASSERT_EQ(circle.GetShapeCount(), 1);
    EXPECT_TRUE(circle.GetFixtures()[0]->IsSensor());
}

TEST_F(Collider2DTest, MovesRebuildOnlyCollidersNotCarriedByTheirBody)
{
    Velka::GameObject& loose = MakeObject("Loose", Vector3f(0, 0, 0));
    BoxCollider2D& looseBox = AddCollider<BoxCollider2D>(loose);
    Velka::GameObject& carried = MakeObject("Carried", Vector3f(10, 0, 0));
    Rigidbody2D& body = AddBody(carried);
    BoxCollider2D& ownBox = AddCollider<BoxCollider2D>(carried);
    Velka::GameObject& child = MakeObject("Child", Vector3f(12, 0, 0), &carried);
    BoxCollider2D& childBox = AddCollider<BoxCollider2D>(child);
    EXPECT_EQ(childBox.GetAttachedRigidbody(), &body);
    // The shape matrix is relative to the body that carries the collider: the child at x = 12 on a
    // body at x = 10 gives 2.
    EXPECT_NEAR(childBox.GetShapeMatrix().Get(0, 3), 2.0f, 1e-5f);

    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const b2Fixture* ownFixture = ownBox.GetFixtures().at(0);
        const b2Fixture* childFixture = childBox.GetFixtures().at(0);
        // Both objects move by the same step, but only the loose one has its pose baked into its
        // shapes. The body takes the carried object's new pose, and the fixtures of its own
        // collider and of the child keep their place in its frame.
        loose.QueryComponentTransform()->SetPosition(Vector3f(float(frame), 0, 0));
        carried.QueryComponentTransform()->SetPosition(Vector3f(10.0f + float(frame), 0, 0));
        ASSERT_EQ(looseBox.GetShapeCount(), 1);
        EXPECT_NEAR(looseBox.GetShapeMatrix().Get(0, 3), float(frame), 1e-5f);
        EXPECT_NEAR(looseBox.GetBounds().center.x, float(frame), 1e-5f);
        // The same pointers as before the move show that neither collider was rebuilt.
        EXPECT_EQ(ownBox.GetFixtures().at(0), ownFixture);
        EXPECT_EQ(childBox.GetFixtures().at(0), childFixture);
    }
    // Moving the child against its body rebuilds it in the body's frame.
    child.QueryComponentTransform()->SetLocalPosition(Vector3f(3, 1, 0));
    EXPECT_NEAR(childBox.GetShapeMatrix().Get(0, 3), 3.0f, 1e-5f);
    EXPECT_NEAR(childBox.GetShapeMatrix().Get(1, 3), 1.0f, 1e-5f);
    // While the manager writes poses nothing is rebuilt.
    Manager().SetTransformMessagesEnabled(false);
    loose.QueryComponentTransform()->SetPosition(Vector3f(-4, 0, 0));
    Manager().SetTransformMessagesEnabled(true);
    // Still at 3, where the last frame of the loop put it: the move to -4 was not noticed, and
    // turning the messages back on does not replay it.
    EXPECT_NEAR(looseBox.GetShapeMatrix().Get(0, 3), 3.0f, 1e-5f);
    // Scaling the body's own object rebuilds its collider.
    carried.QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 1));
    // A solver body has no scale, so scaling has to go into the shape: half extent 0.5 * 2 = 1.
    EXPECT_NEAR(ownBox.GetBounds().extents.x, 1.0f, 1e-5f);
}

TEST_F(Collider2DTest, ParentingAndALostBodyMoveTheFixtures)
{
    Velka::GameObject& holder = MakeObject("Holder", Vector3f(0, 0, 0));
    Rigidbody2D& body = AddBody(holder);
    Velka::GameObject& box = MakeObject("Box", Vector3f(1, 0, 0));
    BoxCollider2D& collider = AddCollider<BoxCollider2D>(box);
    EXPECT_EQ(collider.GetBody(), GetGroundBody());

    // Parenting alone is enough: the collider finds the rigidbody further up the hierarchy and
    // moves its fixtures from the ground body to that one.
    box.QueryComponentTransform()->SetParent(holder.QueryComponentTransform());
    EXPECT_EQ(collider.GetAttachedRigidbody(), &body);
    EXPECT_EQ(collider.GetBody(), body.GetBody());

    // Its only rigidbody going away puts it back on the ground body.
    body.DestroyBody(kNormalDeactivate);
    // The Rigidbody2D component still exists but has no solver body, so the collider falls back to
    // the ground body and keeps one shape there.
    EXPECT_EQ(collider.GetBody(), GetGroundBody());
    EXPECT_EQ(collider.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(collider.GetShapeCount(), 1);
    // Its coming back takes the collider along.
    body.Create();
    // The solver body is asked for again after Create, since the earlier one was destroyed.
    EXPECT_EQ(collider.GetBody(), body.GetBody());
}

TEST_F(Collider2DTest, DestroyingABodyWithItsCollidersLeavesNoFixtureBehind)
{
    Velka::GameObject& floor = MakeObject("Floor");
    // With no rigidbody, this is the one fixture that belongs on the ground body at the end.
    AddCollider<BoxCollider2D>(floor).SetSize(Vector2f(10, 1));
    Velka::GameObject& crate = MakeObject("Crate", Vector3f(0, 1, 0));
    AddBody(crate);
    AddCollider<BoxCollider2D>(crate);
    Velka::GameObject& lid = MakeObject("Lid", Vector3f(0, 1.5f, 0), &crate);
    AddCollider<CircleCollider2D>(lid);
    // The crate's lower face meets the floor's top at 0.5, so this step gives the solver a chance
    // to make contacts before the objects go.
    Step();
    DestroyObjectHighLevel(&crate);
    // Only the ground body is left.
    EXPECT_EQ(World().GetBodyCount(), 1);
    int groundFixtures = 0;
    for (const b2Fixture* f = GetGroundBody()->GetFixtureList(); f != nullptr; f = f->GetNext())
        ++groundFixtures;
    // The floor's own fixture. A crate or lid collider that had moved to the ground body when its
    // rigidbody went would raise the count to 2 or 3.
    EXPECT_EQ(groundFixtures, 1);
    // Steps once more over what is left, which would touch anything still referring to the
    // destroyed fixtures.
    Step();
}

TEST_F(Collider2DTest, ADisabledColliderHasNoShapesAndTouchesNoPoint)
{
    Velka::GameObject& go = MakeObject("Box", Vector3f(2, 3, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    // The unit box at (2, 3) covers x from 1.5 to 2.5, so 2.4 is inside and 2.6 is outside.
    EXPECT_TRUE(box.OverlapPoint(Vector2f(2.4f, 3.4f)));
    EXPECT_FALSE(box.OverlapPoint(Vector2f(2.6f, 3.0f)));
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShapeCount(), 0);
    // Disabled means on no body at all, not on the ground body.
    EXPECT_EQ(box.GetBody(), nullptr);
    EXPECT_FALSE(box.OverlapPoint(Vector2f(2.0f, 3.0f)));
    // With no shapes the bounds shrink to a point at the object's position.
    const Collider2DBounds bounds = box.GetBounds();
    EXPECT_EQ(bounds.center.x, 2.0f);
    EXPECT_EQ(bounds.center.y, 3.0f);
    EXPECT_EQ(bounds.extents.x, 0.0f);
    EXPECT_EQ(bounds.extents.y, 0.0f);
    box.SetEnabled(true);
    EXPECT_EQ(box.GetShapeCount(), 1);
}

TEST_F(Collider2DTest, MaterialsReachTheExistingFixtures)
{
    Velka::GameObject& go = MakeObject("Box");
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    const b2Fixture* fixture = box.GetFixtures().at(0);
    // The values a collider uses when no material is set.
    EXPECT_EQ(fixture->GetFriction(), 0.4f);
    EXPECT_EQ(fixture->GetRestitution(), 0.0f);
    PhysicsMaterial2D* material = PhysicsMaterial2D::CreateFromScript("Bouncy");
    material->SetFriction(0.1f);
    material->SetBounciness(0.8f);
    box.SetMaterial(PPtr<PhysicsMaterial2D>(material));
    // The new values are written into the fixture that already exists. This has to hold before the
    // lines below read through the old pointer.
    ASSERT_EQ(box.GetFixtures().at(0), fixture);
    EXPECT_EQ(fixture->GetFriction(), 0.1f);
    EXPECT_EQ(fixture->GetRestitution(), 0.8f);
}

TEST_F(Collider2DStoredTest, StoredBoxesAndCirclesLoadInEveryFileForm)
{
    // Each form combines a byte order with the presence or absence of type trees; the loaded
    // values must not depend on either.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredBoxCollider2D storedBox;
        // The loader applies the same lower limit as the setter, so the zero height comes back as
        // 0.0001.
        storedBox.size = Vector2f(2, 0);
        storedBox.collider.isTrigger = true;
        storedBox.collider.offset = Vector2f(0.5f, -1);
        BoxCollider2D* box = LoadDescription<BoxCollider2D>(MakeBoxCollider2DFile(storedBox, form.bigEndian, form.typeTrees));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetSize().x, 2.0f);
        EXPECT_EQ(box->GetSize().y, 0.0001f);
        EXPECT_TRUE(box->GetIsTrigger());
        EXPECT_EQ(box->GetOffset().x, 0.5f);
        EXPECT_EQ(box->GetOffset().y, -1.0f);

        StoredCircleCollider2D storedCircle;
        storedCircle.radius = 2000000.0f;
        // One component that is not finite discards the whole offset: y comes back as 0 although
        // the stored 1 was usable.
        storedCircle.collider.offset = Vector2f(kNaN, 1);
        CircleCollider2D* circle =
            LoadDescription<CircleCollider2D>(MakeCircleCollider2DFile(storedCircle, form.bigEndian, form.typeTrees));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->GetRadius(), 1000000.0f);
        EXPECT_EQ(circle->GetOffset().x, 0.0f);
        EXPECT_EQ(circle->GetOffset().y, 0.0f);

        // A size that is not finite is no size at all.
        storedBox.size = Vector2f(kNaN, 3);
        box = LoadDescription<BoxCollider2D>(MakeBoxCollider2DFile(storedBox, form.bigEndian, form.typeTrees));
        ASSERT_NE(box, nullptr);
        // Both axes return to the default of 1, including the valid 3. That differs from the zero
        // above, which is clamped on its own axis only.
        EXPECT_EQ(box->GetSize().x, 1.0f);
        EXPECT_EQ(box->GetSize().y, 1.0f);
    }
}

TEST_F(Collider2DStoredTest, VersionOneCentresBecomeOffsets)
{
    StoredBoxCollider2D box;
    // The older version number must not lose the centre: it has to come back through GetOffset
    // unchanged.
    box.version = 1;
    box.collider.offset = Vector2f(3, 4);
    BoxCollider2D* loadedBox = LoadDescription<BoxCollider2D>(MakeBoxCollider2DFile(box, false, true));
    ASSERT_NE(loadedBox, nullptr);
    EXPECT_EQ(loadedBox->GetOffset().x, 3.0f);
    EXPECT_EQ(loadedBox->GetOffset().y, 4.0f);

    StoredCircleCollider2D circle;
    circle.version = 1;
    // Infinity is handled like NaN in the current version: both coordinates become 0, the finite 4
    // included.
    circle.collider.offset = Vector2f(std::numeric_limits<float>::infinity(), 4);
    CircleCollider2D* loadedCircle = LoadDescription<CircleCollider2D>(MakeCircleCollider2DFile(circle, false, true));
    ASSERT_NE(loadedCircle, nullptr);
    EXPECT_EQ(loadedCircle->GetOffset().x, 0.0f);
    EXPECT_EQ(loadedCircle->GetOffset().y, 0.0f);
}

TEST_F(Collider2DTest, ABoxComesToRestOnAnEdge)
{
    Velka::GameObject& floor = MakeObject("Floor");
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(floor);
    const Vector2f points[] = {{-5, 0}, {5, 0}};
    ASSERT_TRUE(edge.SetPoints(points, 2));
    ASSERT_EQ(edge.GetShapeCount(), 1);
    // Two points make one segment, and a chain has one child for each segment.
    EXPECT_EQ(edge.GetFixtures()[0]->GetShape()->GetChildCount(), 1);
    Velka::GameObject& crate = MakeObject("Crate", Vector3f(0, 5, 0));
    Rigidbody2D& body = AddBody(crate);
    AddCollider<BoxCollider2D>(crate);
    for (int i = 0; i < 150; ++i)
        Step();
    // The edge lies at y = 0 and has no half height, so only the crate's 0.5 counts, plus one skin
    // radius for each shape and less the slop.
    const float rest = 0.5f + 2.0f * b2_runtimeSettings.polygonRadius - b2_linearSlop;
    EXPECT_NEAR(TransformOf(body).GetPosition().y, rest, 0.005f);
    // Edges hold no area.
    EXPECT_FALSE(edge.OverlapPoint(Vector2f(0, 0)));
}

TEST_F(Collider2DTest, EdgePointsAsATable)
{
    struct Case
    {
        std::vector<Vector2f> points;
        Vector3f scale;
        int chainPoints; // 0: nothing built, errorState 1
    };
    // Points too close to the one before are dropped ahead of building: 0.001 from the origin
    // goes, which leaves two. Four well-spaced points stay four, with no closing point added. Zero
    // scale brings the points together, and the last row keeps only one distinct point, so neither
    // has the two that a chain needs.
    const Case cases[] = {
        {{{0, 0}, {0.001f, 0}, {1, 0}}, {1, 1, 1}, 2},
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 1, 1}, 4},
        {{{0, 0}, {1, 0}}, {0, 0, 1}, 0},
        {{{2, 2}, {2, 2}, {2.001f, 2}}, {1, 1, 1}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.points.size() << " points, scale " << c.scale.x);
        Velka::GameObject& go = MakeObject("Edge");
        go.QueryComponentTransform()->SetLocalScale(c.scale);
        EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(go);
        // Success means that the points were accepted, not that a shape was built. The collider
        // keeps all of them, duplicates included; the thinning affects only the chain.
        ASSERT_TRUE(edge.SetPoints(c.points.data(), int(c.points.size())));
        EXPECT_EQ(edge.GetPointCount(), int(c.points.size()));
        EXPECT_EQ(edge.GetShapeCount(), c.chainPoints > 0 ? 1 : 0);
        EXPECT_EQ(edge.GetErrorState(), c.chainPoints > 0 ? 0 : 1);
        if (c.chainPoints > 0)
        {
            EXPECT_EQ(static_cast<const b2ChainShape*>(edge.GetFixtures()[0]->GetShape())->m_count, c.chainPoints);
        }
        DestroyObjectHighLevel(&go);
    }
}

TEST_F(Collider2DTest, TooFewEdgePointsKeepTheOldOnesAndResetKeepsTheFixture)
{
    Velka::GameObject& go = MakeObject("Edge");
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(go);
    const Vector2f three[] = {{0, 0}, {2, 0}, {2, 2}};
    ASSERT_TRUE(edge.SetPoints(three, 3));
    const Vector2f one[] = {{7, 7}};
    // A single point is refused as a whole, so the three from before remain.
    EXPECT_FALSE(edge.SetPoints(one, 1));
    EXPECT_EQ(edge.GetPointCount(), 3);
    // The path is open, so three points make two edges.
    EXPECT_EQ(edge.GetEdgeCount(), 2);
    const b2Fixture* fixture = edge.GetFixtures().at(0);
    edge.Reset();
    EXPECT_EQ(edge.GetPointCount(), 2);
    EXPECT_EQ(edge.GetPoints()[0].x, -0.5f);
    // Reset swaps in the two default points but does not rebuild. The same fixture still holds the
    // earlier chain of three, so the collider's points and its solver shape differ here.
    ASSERT_EQ(edge.GetShapeCount(), 1);
    EXPECT_EQ(edge.GetFixtures()[0], fixture);
    EXPECT_EQ(static_cast<const b2ChainShape*>(fixture->GetShape())->m_count, 3);
}

TEST_F(Collider2DStoredTest, StoredEdgesLoadInEveryFileForm)
{
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        StoredEdgeCollider2D stored;
        stored.points = {Vector2f(-5, 0), Vector2f(0, 1), Vector2f(5, 0)};
        stored.collider.offset = Vector2f(1, 2);
        EdgeCollider2D* edge = LoadDescription<EdgeCollider2D>(MakeEdgeCollider2DFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(edge, nullptr);
        ASSERT_EQ(edge->GetPointCount(), 3);
        // Reading y from the middle point and x from the last one would show swapped coordinates
        // or a shifted array.
        EXPECT_EQ(edge->GetPoints()[1].y, 1.0f);
        EXPECT_EQ(edge->GetPoints()[2].x, 5.0f);
        EXPECT_EQ(edge->GetOffset().y, 2.0f);
    }
}

TEST_F(Collider2DTest, SmartResetWithoutRendererBoundsKeepsTheDefaults)
{
    Velka::GameObject& go = MakeObject("plain");
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    box.Reset();
    // The object has no renderer to take a size from, so SmartReset has to leave the values that
    // Reset just wrote.
    box.SmartReset();
    EXPECT_EQ(box.GetSize(), Vector2f(1, 1));
    EXPECT_EQ(box.GetOffset(), Vector2f(0, 0));
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(go);
    circle.Reset();
    circle.SmartReset();
    EXPECT_EQ(circle.GetRadius(), 0.5f);
    EdgeCollider2D& edge = AddCollider<EdgeCollider2D>(go);
    const Vector2f points[] = {Vector2f(0, 0), Vector2f(7, 0), Vector2f(7, 7)};
    ASSERT_TRUE(edge.SetPoints(points, 3));
    // Called without Reset first, so the three points set by hand must survive; Reset would have
    // left two.
    edge.SmartReset();
    EXPECT_EQ(edge.GetPointCount(), 3);
}
