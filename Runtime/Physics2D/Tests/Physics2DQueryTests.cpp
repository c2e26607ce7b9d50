// The 2D world's queries on real colliders: ray and line casts with their
// fractions, start-in-collider hits, filters and depth ranges, overlaps,
// the 3D ray through the colliders' planes, circle and box casts, the order
// of equal keys and arguments that find nothing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics2D/BoxCollider2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"

namespace
{
// Infinity serves as an open end for distances and, with its negative, for depth ranges. The same
// value given as a coordinate or a radius is an invalid argument, and the tests below expect such
// queries to find nothing.
constexpr float kNoEnd = std::numeric_limits<float>::infinity();
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
// -1 has every bit set, so the bit 1 << n of any layer passes.
constexpr int kEveryLayer = -1;

// The two query wrappers fix the arguments most tests don't vary and return results by value, in
// the order the manager gave them. That order is part of what the tests check, so the wrappers
// must not sort or filter.
class Physics2DQueryTest : public Physics2DWorldTest
{
protected:
    // T must be the class its own class ID stands for, because the cast from the created component
    // is unchecked. The check is an EXPECT since googletest's ASSERT macros need a function
    // returning void.
    template<class T>
    static T& Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* component = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(component, nullptr) << error;
        return *component;
    }
    // The size is centred on the position, so a default box reaches 0.5 to each side: one at x =
    // 7.5 has its faces at 7 and 8. The z of the position is the depth that filters and sorting
    // use.
    static BoxCollider2D& Box(const Vector3f& position, const Vector2f& size = Vector2f(1, 1))
    {
        BoxCollider2D& box = Add<BoxCollider2D>(MakeObject("Box", position));
        box.SetSize(size);
        return box;
    }
    std::vector<RaycastHit2D> RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance = kNoEnd, int mask = kEveryLayer,
                                         float minDepth = -kNoEnd, float maxDepth = kNoEnd)
    {
        std::vector<RaycastHit2D> hits;
        // The false is the caller's own request for colliders holding the origin. With it off, the
        // settings' switch alone decides, which lets tests turn these hits on and off through
        // m_Settings.
        Manager().RaycastAll(origin, direction, distance, mask, minDepth, maxDepth, false, hits);
        return hits;
    }
    std::vector<Collider2D*> OverlapPointAll(const Vector2f& point)
    {
        std::vector<Collider2D*> found;
        Manager().OverlapPointAll(point, kEveryLayer, -kNoEnd, kNoEnd, found);
        return found;
    }
};
} // namespace

TEST_F(Physics2DQueryTest, RayFractionsAndDistances)
{
    // Left face at x = 7.
    BoxCollider2D& box = Box(Vector3f(7.5f, 0, 0));
    struct Case
    {
        float distance;
        float fraction;
    };
    // An infinite ray gives its fraction as the distance travelled.
    for (const Case& c : {Case{kNoEnd, 7.0f}, Case{10.0f, 0.7f}, Case{20.0f, 0.35f}})
    {
        // The direction has length 3, yet the expected distance stays 7: only its heading counts,
        // not its length.
        const std::vector<RaycastHit2D> hits = RaycastAll(Vector2f(0, 0), Vector2f(3, 0), c.distance);
        ASSERT_EQ(hits.size(), 1u) << c.distance;
        EXPECT_EQ(hits[0].collider, &box);
        EXPECT_NEAR(hits[0].distance, 7.0f, 1e-3f) << c.distance;
        // With a finite limit the fraction is distance over limit: 7 / 10 = 0.7 and 7 / 20 = 0.35.
        EXPECT_NEAR(hits[0].fraction, c.fraction, 1e-4f) << c.distance;
        EXPECT_NEAR(hits[0].point.x, 7.0f, 1e-3f);
        // A ray has no width, so centroid and point coincide exactly. In a circle cast they lie a
        // radius apart.
        EXPECT_EQ(hits[0].centroid.x, hits[0].point.x);
        EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-5f);
    }
    // Short of the box.
    EXPECT_TRUE(RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 6.5f).empty());
}

TEST_F(Physics2DQueryTest, ARayStartingInsideReportsItsColliderFirstOnlyWhenAsked)
{
    // Spans -1 to 1 on both axes and so holds the origin, where the rays below start.
    BoxCollider2D& inside = Box(Vector3f(0, 0, 0), Vector2f(2, 2));
    BoxCollider2D& ahead = Box(Vector3f(5, 0, 0));

    std::vector<RaycastHit2D> hits = RaycastAll(Vector2f(0, 0), Vector2f(1, 0));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, &inside);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_EQ(hits[0].point, Vector2f(0, 0));
    // No face is crossed at the start, so the normal is the reversed ray direction instead of a
    // surface normal.
    EXPECT_EQ(hits[0].normal, Vector2f(-1, 0));
    EXPECT_EQ(hits[1].collider, &ahead);

    // A zero direction: only what holds the origin.
    hits = RaycastAll(Vector2f(0, 0), Vector2f(0, 0));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &inside);
    // With no direction to reverse, the normal is zero too.
    EXPECT_EQ(hits[0].normal, Vector2f(0, 0));

    // From here on the settings refuse colliders that hold the start, and only a caller's flag can
    // bring them back.
    m_Settings->SetQueriesStartInColliders(false);
    hits = RaycastAll(Vector2f(0, 0), Vector2f(1, 0));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, &ahead);
    EXPECT_TRUE(RaycastAll(Vector2f(0, 0), Vector2f(0, 0)).empty());
    // The caller's flag still asks for them.
    std::vector<RaycastHit2D> asked;
    // The segment ends at x = 10, past the second box's face at 4.5, so both are counted: one
    // because of the flag, one as an ordinary crossing.
    EXPECT_EQ(Manager().LinecastAll(Vector2f(0, 0), Vector2f(10, 0), kEveryLayer, -kNoEnd, kNoEnd, true, asked), 2);
    EXPECT_EQ(asked[0].collider, &inside);
}

TEST_F(Physics2DQueryTest, AColliderCrossedTwiceIsReportedOnceAtItsNearestCrossing)
{
    EdgeCollider2D& zigzag = Add<EdgeCollider2D>(MakeObject("Zigzag"));
    // The two edges cross y = 0 at x = 2.5 and x = 3.5. Only the nearer crossing may be reported,
    // with fraction 2.5 / 10 = 0.25.
    const Vector2f points[] = {Vector2f(2, -1), Vector2f(3, 1), Vector2f(4, -1)};
    ASSERT_TRUE(zigzag.SetPoints(points, 3));
    const std::vector<RaycastHit2D> hits = RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].point.x, 2.5f, 1e-4f);
    EXPECT_NEAR(hits[0].fraction, 0.25f, 1e-5f);
}

TEST_F(Physics2DQueryTest, FiltersTriggersLayersAndDepths)
{
    // The three boxes differ in depth (-5, 0 and 7), and one each in layer and trigger state, so
    // every filter below removes a known box while the ray itself crosses all of them.
    BoxCollider2D& near = Box(Vector3f(2, 0, -5));
    BoxCollider2D& middle = Box(Vector3f(4, 0, 0));
    BoxCollider2D& far = Box(Vector3f(6, 0, 7));
    middle.GetGameObject().SetLayer(3);
    far.SetIsTrigger(true);

    // Returns the colliders in hit order, so each comparison checks the near-to-far order as well
    // as the filter.
    auto colliders = [&](int mask, float minDepth, float maxDepth) {
        std::vector<Collider2D*> found;
        for (const RaycastHit2D& hit : RaycastAll(Vector2f(0, 0), Vector2f(1, 0), kNoEnd, mask, minDepth, maxDepth))
            found.push_back(hit.collider);
        return found;
    };
    using List = std::vector<Collider2D*>;
    EXPECT_EQ(colliders(kEveryLayer, -kNoEnd, kNoEnd), (List{&near, &middle, &far}));
    // Clearing bit 3 drops just the middle box; the next line keeps that bit alone and gets the
    // opposite result.
    EXPECT_EQ(colliders(~(1 << 3), -kNoEnd, kNoEnd), (List{&near, &far}));
    EXPECT_EQ(colliders(1 << 3, -kNoEnd, kNoEnd), (List{&middle}));
    // Both ends count, and a reversed range is the same range.
    EXPECT_EQ(colliders(kEveryLayer, 5, -5), (List{&near, &middle}));
    EXPECT_EQ(colliders(kEveryLayer, -5, 5), (List{&near, &middle}));
    // The middle box lies exactly on the lower limit 0 and still counts.
    EXPECT_EQ(colliders(kEveryLayer, 0, kNoEnd), (List{&middle, &far}));

    m_Settings->SetQueriesHitTriggers(false);
    EXPECT_EQ(colliders(kEveryLayer, -kNoEnd, kNoEnd), (List{&near, &middle}));
    // The point is inside the trigger box only, which spans x 5.5 to 6.5, so an empty result shows
    // that overlaps obey the trigger switch as rays do.
    EXPECT_TRUE(OverlapPointAll(Vector2f(6, 0)).empty());
}

TEST_F(Physics2DQueryTest, OverlapsOfPointsCirclesAndAreas)
{
    // Along x the boxes cover -0.5 to 0.5, -0.25 to 0.75 and 2.5 to 3.5, at depths 3, 1 and 0. The
    // first two overlap, and there is a gap from 0.75 to 2.5.
    BoxCollider2D& top = Box(Vector3f(0, 0, 3));
    BoxCollider2D& bottom = Box(Vector3f(0.25f, 0, 1));
    BoxCollider2D& aside = Box(Vector3f(3, 0, 0));

    // Sorted by transform z.
    EXPECT_EQ(OverlapPointAll(Vector2f(0.1f, 0)), (std::vector<Collider2D*>{&bottom, &top}));
    // The single form gives the first entry of the sorted list, here depth 1 before depth 3.
    EXPECT_EQ(Manager().OverlapPoint(Vector2f(0.1f, 0), kEveryLayer, -kNoEnd, kNoEnd), &bottom);
    EXPECT_EQ(Manager().OverlapPoint(Vector2f(1.5f, 0), kEveryLayer, -kNoEnd, kNoEnd), nullptr);

    // Radius 0 tests the point.
    std::vector<Collider2D*> circle;
    // x = -0.4 is left of the second box's face at -0.25, so just the first box holds it.
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(-0.4f, 0), 0.0f, kEveryLayer, -kNoEnd, kNoEnd, circle), 1);
    EXPECT_EQ(circle, (std::vector<Collider2D*>{&top}));
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(1.5f, 0), 0.0f, kEveryLayer, -kNoEnd, kNoEnd, circle), 0);
    // Reaching the faces at 0.75 and 2.5, not the one at 0.5.
    EXPECT_EQ(Manager().OverlapCircleAll(Vector2f(1.6f, 0), 1.0f, kEveryLayer, -kNoEnd, kNoEnd, circle), 2);
    // Depth 0 comes before depth 1, whichever box is nearer to the circle's centre. The list holds
    // these two alone, so earlier results in the reused vector are not kept.
    EXPECT_EQ(circle, (std::vector<Collider2D*>{&aside, &bottom}));

    // The area's skin of 0.01 reaches a box 0.005 beyond its edge, not one 0.05 beyond.
    std::vector<Collider2D*> area;
    // The corners come right one first: the area runs from x = 1 to 2.495 whichever corner leads.
    // Its left edge is 0.25 away from the box ending at 0.75, well beyond the skin.
    EXPECT_EQ(Manager().OverlapAreaAll(Vector2f(2.495f, 1), Vector2f(1, -1), kEveryLayer, -kNoEnd, kNoEnd, area), 1);
    EXPECT_EQ(area, (std::vector<Collider2D*>{&aside}));
    EXPECT_EQ(Manager().OverlapArea(Vector2f(2.45f, 1), Vector2f(1.5f, -1), kEveryLayer, -kNoEnd, kNoEnd), nullptr);
    // A flat area is the segment between its corners, not another shape.
    EXPECT_EQ(Manager().OverlapArea(Vector2f(2, 0), Vector2f(3, 0), kEveryLayer, -kNoEnd, kNoEnd), &aside);
    // Equal corners shrink the area to a single point, which is still a valid query; no box is
    // near it.
    EXPECT_EQ(Manager().OverlapArea(Vector2f(10, 10), Vector2f(10, 10), kEveryLayer, -kNoEnd, kNoEnd), nullptr);
}

TEST_F(Physics2DQueryTest, ARayThroughThePlanesMeetsThemInOrder)
{
    // Boxes stacked at z 3, 1 and 2; the one at 2 is off the ray's path.
    BoxCollider2D& at3 = Box(Vector3f(0, 0, 3));
    BoxCollider2D& at1 = Box(Vector3f(0, 0, 1));
    BoxCollider2D& at2 = Box(Vector3f(0.9f, 0, 2));
    (void)at2;
    std::vector<RaycastHit2D> hits;
    // Along +z through x = 0.3: the box at 2 spans x 0.4..1.4.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(0.3f, 0, -10), Vector3f(0, 0, 1), kNoEnd, kEveryLayer, hits), 2);
    EXPECT_EQ(hits[0].collider, &at1);
    EXPECT_EQ(hits[1].collider, &at3);
    // From z = -10 to the plane at z = 1 is 11.
    EXPECT_NEAR(hits[0].distance, 11.0f, 1e-4f);
    EXPECT_EQ(hits[0].fraction, hits[0].distance);

    // Now through all three, moving towards +z: 1, 2, 3; towards −z: 3, 2, 1.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(0.45f, 0, -10), Vector3f(0, 0, 1), kNoEnd, kEveryLayer, hits), 3);
    EXPECT_EQ(hits[0].collider, &at1);
    EXPECT_EQ(hits[1].collider, &at2);
    EXPECT_EQ(hits[2].collider, &at3);
    // The direction has length 2, but the limit of 20 is a true distance: from z = 10 to the plane
    // at 3 is 7, hence the fraction 7 / 20.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(0.45f, 0, 10), Vector3f(0, 0, -2), 20.0f, kEveryLayer, hits), 3);
    EXPECT_EQ(hits[0].collider, &at3);
    EXPECT_NEAR(hits[0].fraction, 7.0f / 20.0f, 1e-5f);

    // A slanted ray meets each plane at its own point, x = -0.15, 0.1 and
    // 0.35: the box at 2 is crossed in 2D but not on its plane.
    ASSERT_EQ(Manager().GetRayIntersectionAll(Vector3f(-0.4f, 0, 0), Vector3f(0.25f, 0, 1), kNoEnd, kEveryLayer, hits), 2);
    // On the plane at 2 the ray is at x = 0.1, short of that box's face at 0.4. On the other two
    // planes it is within -0.5 to 0.5.
    EXPECT_EQ(hits[0].collider, &at1);
    EXPECT_EQ(hits[1].collider, &at3);
    EXPECT_NEAR(hits[0].point.x, -0.15f, 1e-5f);
    EXPECT_NEAR(hits[1].point.x, 0.35f, 1e-5f);
    // Reaching z = 1 moves the ray by (0.25, 0, 1), whose length is the root of 0.0625 + 1. The
    // distance is measured in 3D, not along z or within the plane.
    EXPECT_NEAR(hits[0].distance, std::sqrt(1.0625f), 1e-5f);

    // Parallel to the plane: nothing.
    EXPECT_EQ(Manager().GetRayIntersectionAll(Vector3f(-5, 0, 1), Vector3f(1, 0, 0), kNoEnd, kEveryLayer, hits), 0);
    RaycastHit2D first;
    const Ray ray(Vector3f(0.3f, 0, -10), Vector3f(0, 0, 1));
    ASSERT_TRUE(Manager().GetFirstRayIntersection(&ray, kNoEnd, kEveryLayer, &first));
    EXPECT_EQ(first.collider, &at1);
    // A mask of 0 admits no layer, so the same ray that has just hit now reports failure.
    EXPECT_FALSE(Manager().GetFirstRayIntersection(&ray, kNoEnd, 0, &first));
}

TEST_F(Physics2DQueryTest, MouseEventRaysFindTheFirstColliderOnTheCamerasLayers)
{
    InstallHookRows(Physics2DHookRows());
    // Read after the install, since the hook is empty without it, as the last check shows.
    const auto raycast = GetSceneManagementHooks().physics2DEventRaycast;
    ASSERT_NE(raycast, nullptr);
    BoxCollider2D& near = Box(Vector3f(0, 0, 1));
    BoxCollider2D& far = Box(Vector3f(0, 0, 3));
    far.GetGameObject().SetLayer(3);
    const Ray ray(Vector3f(0.2f, 0, -10), Vector3f(0, 0, 1));
    // The boxes are 11 and 13 from the ray's start. A reach of 100 covers both and 5 covers
    // neither; mask 1 << 3 skips the nearer box to find the farther one, and no box is on layer 4.
    const struct
    {
        float distance;
        int mask;
        Velka::GameObject* hit;
    } rows[] = {
        {100, kEveryLayer, &near.GetGameObject()},
        {100, 1 << 3, &far.GetGameObject()},
        {5, kEveryLayer, nullptr},
        {100, 1 << 4, nullptr},
    };
    for (const auto& row : rows)
        EXPECT_EQ(raycast(ray, row.distance, row.mask), row.hit) << row.distance << " " << row.mask;
    // The hook table outlives the test, so the rows are taken out again before other tests run.
    UninstallHookRows(Physics2DHookRows());
    EXPECT_EQ(GetSceneManagementHooks().physics2DEventRaycast, nullptr);
}

TEST_F(Physics2DQueryTest, CircleAndBoxCasts)
{
    // Left face at x = 3.
    BoxCollider2D& wall = Box(Vector3f(3.5f, 0, 0));
    std::vector<RaycastHit2D> hits;
    // The centre stops one radius before the face, at 3 - 0.5 = 2.5, which gives the fraction 2.5
    // / 10 = 0.25. The centroid is that centre; the point lies on the wall at about 3.
    ASSERT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10.0f, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    EXPECT_EQ(hits[0].collider, &wall);
    // The box's skin stops the circle a little early.
    EXPECT_NEAR(hits[0].fraction, 0.25f, 0.002f);
    EXPECT_NEAR(hits[0].distance, 2.5f, 0.02f);
    EXPECT_NEAR(hits[0].centroid.x, 2.5f, 0.02f);
    EXPECT_NEAR(hits[0].centroid.y, 0.0f, 1e-5f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hits[0].point.x, 3.0f, 0.02f);

    // Infinite: the fraction is the distance travelled.
    ASSERT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(2, 0), kNoEnd, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    EXPECT_NEAR(hits[0].fraction, hits[0].distance, 1e-3f);

    // Starting inside: fraction 0 with the settings' switch on, nothing with it off.
    ASSERT_EQ(Manager().CircleCastAll(Vector2f(3.5f, 0), 0.2f, Vector2f(1, 0), 10.0f, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    EXPECT_EQ(hits[0].fraction, 0.0f);
    EXPECT_EQ(hits[0].distance, 0.0f);
    // The switch stays off for the rest of this test. The casts below start clear of the wall, so
    // it doesn't affect them.
    m_Settings->SetQueriesStartInColliders(false);
    EXPECT_EQ(Manager().CircleCastAll(Vector2f(3.5f, 0), 0.2f, Vector2f(1, 0), 10.0f, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);

    // A box 4 long and 0.2 high: across the path it touches at once, along it 1.9 later.
    RaycastHit2D hit;
    // Turned by 90 degrees, the box reaches only 0.1 ahead of its centre and travels about 2.9 to
    // the wall. Unturned it reaches 2 ahead and travels about 1, so the difference is 1.9.
    ASSERT_EQ(Manager().BoxCast(Vector2f(0, 0), Vector2f(4, 0.2f), 90.0f, Vector2f(1, 0), 10.0f, kEveryLayer, -kNoEnd, kNoEnd, &hit, 1), 1);
    // Kept aside because the next cast writes into the same hit.
    const float turned = hit.distance;
    ASSERT_EQ(Manager().BoxCast(Vector2f(0, 0), Vector2f(4, 0.2f), 0.0f, Vector2f(1, 0), 10.0f, kEveryLayer, -kNoEnd, kNoEnd, &hit, 1), 1);
    EXPECT_NEAR(turned - hit.distance, 1.9f, 0.02f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);

    // Too small, zero capacity and non-finite arguments find nothing.
    EXPECT_EQ(Manager().BoxCastAll(Vector2f(0, 0), Vector2f(0.00005f, 1), 0, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
    // Unlike an overlap, where radius 0 tests a point, a cast needs a circle of real size.
    EXPECT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.0001f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
    EXPECT_EQ(Manager().CircleCast(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, &hit, 0), 0);
    EXPECT_EQ(Manager().CircleCastAll(Vector2f(kNotANumber, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
    // An infinite distance is allowed, but an infinite radius is not.
    EXPECT_EQ(Manager().CircleCastAll(Vector2f(0, 0), kNoEnd, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
    EXPECT_EQ(Manager().BoxCastAll(Vector2f(0, 0), Vector2f(1, 1), kNotANumber, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
    EXPECT_EQ(Manager().BoxCastAll(Vector2f(0, kNoEnd), Vector2f(1, 1), 0, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 0);
}

TEST_F(Physics2DQueryTest, ACastReportsAColliderOnceAtItsEarliestChild)
{
    EdgeCollider2D& zigzag = Add<EdgeCollider2D>(MakeObject("Zigzag"));
    // The three edges cross the path at x = 2.5, 3.5 and 4.5, and each could give a hit of its
    // own.
    const Vector2f points[] = {Vector2f(2, -1), Vector2f(3, 1), Vector2f(4, -1), Vector2f(5, 1)};
    ASSERT_TRUE(zigzag.SetPoints(points, 4));
    std::vector<RaycastHit2D> hits;
    ASSERT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.1f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    EXPECT_LT(hits[0].centroid.x, 2.5f);
    // The edge has slope 2, so a circle of radius 0.1 touches it when its centre is about 0.1 *
    // sqrt(5) / 2 = 0.11 short of the crossing, near 2.39. The bounds leave room for the skin.
    EXPECT_GT(hits[0].centroid.x, 2.3f);
}

TEST_F(Physics2DQueryTest, EqualKeysComeInInstanceIDOrder)
{
    // Coincident colliders made in either order: the same order every time.
    for (int round = 0; round < 2; ++round)
    {
        BoxCollider2D& a = Box(Vector3f(5, 0, 0));
        BoxCollider2D& b = Box(Vector3f(5, 0, 0));
        BoxCollider2D& c = Box(Vector3f(5, 0, 0));
        std::vector<Collider2D*> byID{&a, &b, &c};
        // The expected order is worked out from the IDs, not assumed to be the order of creation.
        std::sort(byID.begin(), byID.end(), [](Collider2D* x, Collider2D* y) { return x->GetInstanceID() < y->GetInstanceID(); });

        std::vector<Collider2D*> rayOrder;
        for (const RaycastHit2D& hit : RaycastAll(Vector2f(0, 0), Vector2f(1, 0)))
            rayOrder.push_back(hit.collider);
        EXPECT_EQ(rayOrder, byID);
        // Overlaps sort by depth where rays sort by fraction; both are equal for these boxes, so
        // the ID decides in either case.
        EXPECT_EQ(OverlapPointAll(Vector2f(5, 0)), byID);
        std::vector<RaycastHit2D> cast;
        Manager().CircleCastAll(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, cast);
        // Must stop the test on a wrong count, as the loop indexes three entries.
        ASSERT_EQ(cast.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(cast[i].collider, byID[i]);
        // Without this the next round would find six coincident boxes instead of three.
        for (Collider2D* collider : byID)
            DestroyObjectHighLevel(&collider->GetGameObject());
    }
}

TEST_F(Physics2DQueryTest, ArrayFormsTakeTheFirstHits)
{
    // Filled from the far end: boxes[0] is at x = 10 and boxes[4] at x = 2, so hits must come in
    // the reverse of creation order.
    std::vector<BoxCollider2D*> boxes;
    for (int i = 5; i >= 1; --i)
        boxes.push_back(&Box(Vector3f(float(i) * 2.0f, 0, 0)));
    RaycastHit2D hits[3];
    // A marker beyond the capacity of 2 passed below; it must still be null after the call.
    hits[2].collider = nullptr;
    EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), kNoEnd, kEveryLayer, -kNoEnd, kNoEnd, false, hits, 2), 2);
    EXPECT_EQ(hits[0].collider, boxes[4]);
    EXPECT_EQ(hits[1].collider, boxes[3]);
    EXPECT_EQ(hits[2].collider, nullptr);
    EXPECT_EQ(Manager().Raycast(Vector2f(0, 0), Vector2f(1, 0), kNoEnd, kEveryLayer, -kNoEnd, kNoEnd, false, hits, 0), 0);
    // The segment ends at x = 5, past the faces at 1.5 and 3.5 but short of 5.5. The result is the
    // number of hits written, not the capacity of 3.
    EXPECT_EQ(Manager().Linecast(Vector2f(0, 0), Vector2f(5, 0), kEveryLayer, -kNoEnd, kNoEnd, false, hits, 3), 2);
    // Non-finite starts find nothing.
    EXPECT_EQ(Manager().Linecast(Vector2f(kNotANumber, 0), Vector2f(5, 0), kEveryLayer, -kNoEnd, kNoEnd, false, hits, 3), 0);
    EXPECT_EQ(Manager().Raycast(Vector2f(-kNoEnd, 0), Vector2f(1, 0), kNoEnd, kEveryLayer, -kNoEnd, kNoEnd, false, hits, 3), 0);
}

TEST_F(Physics2DQueryTest, QueriesLeaveSleepingBodiesAsleep)
{
    Velka::GameObject& crate = MakeObject("Crate", Vector3f(3.5f, 0, 0));
    Rigidbody2D& body = AddBody(crate);
    Add<BoxCollider2D>(crate);
    // Put to sleep by hand, with no simulation step in between, so only the queries could wake it.
    body.GetBody()->SetAwake(false);
    std::vector<RaycastHit2D> hits;
    // Both casts must really hit the crate; a miss would leave the body asleep and prove nothing.
    ASSERT_EQ(Manager().BoxCastAll(Vector2f(0, 0), Vector2f(1, 1), 0, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    ASSERT_EQ(Manager().CircleCastAll(Vector2f(0, 0), 0.5f, Vector2f(1, 0), 10, kEveryLayer, -kNoEnd, kNoEnd, hits), 1);
    EXPECT_FALSE(body.GetBody()->IsAwake());
}
