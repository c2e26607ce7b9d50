// Scene queries on a fixed scene of boxes, a sphere, a trigger and a
// triangle mesh: closest, any and all ray hits, capsule casts, sphere and
// capsule overlaps, the sphere overlap listing colliders, body sweeps, the
// texture coordinate of a mesh hit, batched rays and the IRaycast face of
// the same queries; sphere and capsule overlaps at box edges and corners
// against an exact test.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "External/PhysX/PxPhysics.h"
#include "External/PhysX/PxScene.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

namespace
{
// Infinity stands for a query without a length limit; one case below passes the largest finite
// float, which must behave the same.
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
constexpr uint32_t kEveryLayer = 0xFFFFFFFFu;
// Wide enough for single precision rounding at the scene's coordinates of up to about 20, yet far
// below the gaps that the cases tell apart.
constexpr float kQueryTolerance = 1e-4f;

// The quad y = -3 over x in [9, 11], z in [-1, 1]; uv = ((x - 9) / 2, (z + 1) / 2).
const Vector3f kQuadCorners[4] = {{9, -3, -1}, {11, -3, -1}, {11, -3, 1}, {9, -3, 1}};
// Texture coordinates are linear in x and z, so any point on the quad has a known answer: (10.5,
// -3, 0.25) gives (0.75, 0.625).
Vector2f QuadUv(const Vector3f& p) { return Vector2f((p.x - 9.0f) / 2.0f, (p.z + 1.0f) / 2.0f); }

// The objects lie in different directions from the origin, so an axis ray from there meets one at
// most: Wall fills z 4 to 6, Far z -6 to -4 on layer 8, the trigger Zone y 4 to 6, Ball x 4.5 to
// 5.5. The Ground quad lies apart, around x = 10. Expected distances below follow from these
// faces, so moving an object changes many cases.
class PhysicsQueryTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        AddBox(MakeObject("Wall", Vector3f(0, 0, 5)), Vector3f(2, 2, 2));
        AddBox(MakeObject("Far", Vector3f(0, 0, -5), 8), Vector3f(2, 2, 2));
        AddBox(MakeObject("Zone", Vector3f(0, 5, 0)), Vector3f(2, 2, 2), true);
        Add<SphereCollider>(MakeObject("Ball", Vector3f(5, 0, 0))).SetRadius(0.5f);
        MakeGround();
    }
    // A mesh collider over a quad with texture coordinates.
    void MakeGround()
    {
        // Placed at the origin, so the mesh's vertices are world positions as they stand.
        Velka::GameObject& go = MakeObject("Ground", Vector3f(0, 0, 0));
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        mesh->SetVertices(kQuadCorners, 4);
        Vector2f uv[4];
        for (int i = 0; i < 4; ++i)
            uv[i] = QuadUv(kQuadCorners[i]);
        mesh->SetUv(0, uv, 4);
        // Both triangles are wound to face up, which gives the normal (0, 1, 0) for rays from
        // above. They share the diagonal from corner 0 to corner 2: triangle 0 holds the points
        // with u > v, triangle 1 those with u < v.
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
        m_GroundCollider = &Add<MeshCollider>(go);
        m_GroundCollider->SetSharedMesh(PPtr<Mesh>(mesh));
        // These run inside SetUp, where a fatal failure keeps the test body from running on a
        // scene without its mesh. The geometry type matters because face indices and texture
        // coordinates are tested on it.
        ASSERT_NE(m_GroundCollider->GetShape(), nullptr);
        ASSERT_EQ(m_GroundCollider->GetShape()->getGeometryType(), physx::PxGeometryType::eTRIANGLEMESH);
    }
    // A missing collider becomes a name, so a failed expectation prints a readable mismatch rather
    // than reading through null.
    static std::string NameOf(const Collider* c) { return c != nullptr ? c->GetGameObject().GetName() : "none"; }

    // Set by MakeGround, for the tests that pass the mesh collider on without casting a ray at it
    // first.
    MeshCollider* m_GroundCollider = nullptr;
};

// Compares by component, so a failure shows which axis is off.
void ExpectNearVector(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kQueryTolerance);
    EXPECT_NEAR(actual.y, expected.y, kQueryTolerance);
    EXPECT_NEAR(actual.z, expected.z, kQueryTolerance);
}
} // namespace

TEST_F(PhysicsQueryTest, RaysFindTheClosestAcceptedCollider)
{
    struct Case
    {
        const char* what;
        Vector3f origin, direction;
        float maxDistance;
        uint32_t mask;
        // 0 follows the manager's setting, 1 leaves triggers out and 2 includes them, whatever the
        // manager says. The four trigger cases below cover this choice.
        int triggers;
        bool managerHitsTriggers;
        const char* collider; // null: no hit
        float distance;
        Vector3f normal;
    };
    // Distances run to the nearest face: Wall is 2 deep round z = 5, so its face is at z = 4 and a
    // ray of 3.9 falls short. Ball's surface begins at x = 4.5, which is 1.5 from x = 3. A ray
    // that starts inside a box does not report that box.
    const Case cases[] = {
        {"box ahead", {0, 0, 0}, {0, 0, 1}, kUnbounded, kEveryLayer, 0, true, "Wall", 4.0f, {0, 0, -1}},
        {"largest float as the distance", {0, 0, 0}, {0, 0, 1}, 3.4028235e38f, kEveryLayer, 0, true, "Wall", 4.0f, {0, 0, -1}},
        {"too short", {0, 0, 0}, {0, 0, 1}, 3.9f, kEveryLayer, 0, true, nullptr, 0, {}},
        {"starting inside the box", {0, 0, 5}, {0, 0, 1}, kUnbounded, kEveryLayer, 0, true, nullptr, 0, {}},
        {"layer 8 in the mask", {0, 0, 0}, {0, 0, -1}, kUnbounded, 1u << 8, 0, true, "Far", 4.0f, {0, 0, 1}},
        {"layer 8 left out", {0, 0, 0}, {0, 0, -1}, kUnbounded, ~(1u << 8), 0, true, nullptr, 0, {}},
        {"sphere", {3, 0, 0}, {1, 0, 0}, kUnbounded, kEveryLayer, 0, true, "Ball", 1.5f, {-1, 0, 0}},
        {"trigger, settings hit triggers", {0, 0, 0}, {0, 1, 0}, kUnbounded, kEveryLayer, 0, true, "Zone", 4.0f, {0, -1, 0}},
        {"trigger, settings do not", {0, 0, 0}, {0, 1, 0}, kUnbounded, kEveryLayer, 0, false, nullptr, 0, {}},
        {"trigger, never", {0, 0, 0}, {0, 1, 0}, kUnbounded, kEveryLayer, 1, true, nullptr, 0, {}},
        {"trigger, always", {0, 0, 0}, {0, 1, 0}, kUnbounded, kEveryLayer, 2, false, "Zone", 4.0f, {0, -1, 0}},
        {"triangle mesh", {10.5f, 0, 0.25f}, {0, -1, 0}, kUnbounded, kEveryLayer, 0, true, "Ground", 3.0f, {0, 1, 0}},
    };
    PhysicsQueries& queries = GetPhysicsQueries();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set anew for every case, because the value stays on the manager and would leak into the
        // next one.
        m_Manager->SetQueriesHitTriggers(c.managerHitsTriggers);
        const Ray ray(c.origin, c.direction);
        RaycastHit hit;
        const bool found = queries.Raycast(ray, c.maxDistance, hit, c.mask, c.triggers);
        // The any-hit form may stop at whichever collider it meets, but whether it finds one must
        // agree with the closest-hit form under the same filters.
        EXPECT_EQ(queries.RaycastAny(ray, c.maxDistance, c.mask, c.triggers), found);
        ASSERT_EQ(found, c.collider != nullptr);
        // Cases without a hit end here; c.collider is null for them and must not reach the
        // comparisons below.
        if (!found)
            continue;
        EXPECT_EQ(NameOf(hit.collider), c.collider);
        EXPECT_NEAR(hit.distance, c.distance, kQueryTolerance);
        // Holds because every direction in the table has unit length.
        ExpectNearVector(hit.point, c.origin + c.direction * c.distance);
        ExpectNearVector(hit.normal, c.normal);
        // Only the mesh hit carries a triangle number; hits on boxes and the sphere leave it at
        // -1.
        EXPECT_EQ(hit.faceIndex == -1, std::string(c.collider) != "Ground");
    }
}

TEST_F(PhysicsQueryTest, MeshHitsCarryTheTriangleAndItsTextureCoordinate)
{
    struct Case
    {
        Vector3f origin;
        int face;
    };
    // The face follows from the side of the diagonal: (10.5, 0.25) has u 0.75 over v 0.625 and
    // lies in triangle 0, (9.5, 0.5) has u 0.25 under v 0.75 and lies in triangle 1. The last
    // point sits close to corner 1.
    for (const Case& c : {Case{{10.5f, 0, 0.25f}, 0}, Case{{9.5f, 0, 0.5f}, 1}, Case{{10.9f, 0, -0.9f}, 0}})
    {
        SCOPED_TRACE(c.face);
        RaycastHit hit;
        ASSERT_TRUE(GetPhysicsQueries().Raycast(Ray(c.origin, Vector3f(0, -1, 0)), kUnbounded, hit, kEveryLayer, 0));
        EXPECT_EQ(hit.faceIndex, c.face);
        const Vector3f point(c.origin.x, -3.0f, c.origin.z);
        ExpectNearVector(hit.point, point);
        // The triangle's corners weighted by the barycentric coordinates give the point back.
        const uint16_t corners[2][3] = {{0, 2, 1}, {0, 3, 2}};
        const Vector2f b = hit.barycentricCoordinate;
        const Vector3f* v = kQuadCorners;
        const uint16_t* t = corners[c.face];
        // x weights the second index, y the third, and the rest goes to the first. For (10.5,
        // 0.25) in triangle 0 the weights are x = 0.625 for corner 2, y = 0.125 for corner 1 and
        // 0.25 for corner 0: 9 + 2 * 0.625 + 2 * 0.125 = 10.5. Swapping x and y would still add up
        // to one but give another point.
        ExpectNearVector(v[t[0]] * (1.0f - b.x - b.y) + v[t[1]] * b.x + v[t[2]] * b.y, point);
        for (int set : {0, 1})
        {
            // Set 1 is missing: set 0 serves.
            const Vector2f uv = PhysicsQueries::CalculateRaycastTexCoord(hit.collider, b, hit.point, hit.faceIndex, set);
            EXPECT_NEAR(uv.x, QuadUv(point).x, kQueryTolerance) << set;
            EXPECT_NEAR(uv.y, QuadUv(point).y, kQueryTolerance) << set;
        }
    }
    RaycastHit wall;
    ASSERT_TRUE(GetPhysicsQueries().Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kUnbounded, wall, kEveryLayer, 0));
    // Three inputs without a texture coordinate give (0, 0) rather than an error: a box collider,
    // triangle 7 of a mesh that has two, and no collider.
    EXPECT_EQ(PhysicsQueries::CalculateRaycastTexCoord(wall.collider, Vector2f(0.5f, 0.5f), wall.point, 0, 0), Vector2f(0, 0));
    EXPECT_EQ(PhysicsQueries::CalculateRaycastTexCoord(m_GroundCollider, Vector2f(0.5f, 0.5f), wall.point, 7, 0), Vector2f(0, 0));
    EXPECT_EQ(PhysicsQueries::CalculateRaycastTexCoord(nullptr, Vector2f(0.5f, 0.5f), wall.point, 0, 0), Vector2f(0, 0));
}

TEST_F(PhysicsQueryTest, AllHitsQueriesListEveryColliderAlongTheWay)
{
    PhysicsQueries& queries = GetPhysicsQueries();
    // Turns hits into sorted pairs, so the tests do not depend on the order in which hits are
    // reported. Rounding to a thousandth lets the distances be compared for equality.
    auto names = [](const std::vector<RaycastHit>& hits) {
        std::vector<std::pair<float, std::string>> found;
        for (const RaycastHit& h : hits)
            found.emplace_back(std::round(h.distance * 1000.0f) / 1000.0f, h.collider->GetGameObject().GetName());
        std::sort(found.begin(), found.end());
        return found;
    };
    using Found = std::vector<std::pair<float, std::string>>;
    // From z = -10 the ray enters Far at -6 and Wall at 4, hence 4 and 14.
    EXPECT_EQ(names(queries.RaycastAll(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), kUnbounded, kEveryLayer, 0)),
              (Found{{4.0f, "Far"}, {14.0f, "Wall"}}));
    // Starting inside: the box the ray leaves is not reported.
    EXPECT_EQ(names(queries.RaycastAll(Ray(Vector3f(0, 0, 5), Vector3f(0, 0, 1)), kUnbounded, kEveryLayer, 0)), Found{});
    // The capsule lies across the path with radius 0.5, so its front is already at z = -9.5 and
    // both distances are 0.5 shorter than the ray's.
    EXPECT_EQ(
        names(queries.CapsuleCastAll(Vector3f(-0.5f, 0, -10), Vector3f(0.5f, 0, -10), 0.5f, Vector3f(0, 0, 1), kUnbounded, kEveryLayer, 0)),
        (Found{{3.5f, "Far"}, {13.5f, "Wall"}}));
    RaycastHit hit;
    ASSERT_TRUE(queries.CapsuleCast(Vector3f(-0.5f, 0, 0), Vector3f(0.5f, 0, 0), 0.5f, Vector3f(0, 0, 1), kUnbounded, hit, kEveryLayer, 0));
    EXPECT_EQ(NameOf(hit.collider), "Wall");
    EXPECT_NEAR(hit.distance, 3.5f, kQueryTolerance);
    ExpectNearVector(hit.normal, Vector3f(0, 0, -1));
    // A box hit has no triangle, so the coordinate must be zero rather than left over.
    EXPECT_EQ(hit.barycentricCoordinate, Vector2f(0, 0));

    // Sorted by name, because the overlap's own order is not part of what is tested.
    auto overlap = [&](const Vector3f& centre, float radius, int triggers) {
        std::vector<std::string> found;
        for (const Collider* c : queries.OverlapSphere(centre, radius, kEveryLayer, triggers))
            found.push_back(c->GetGameObject().GetName());
        std::sort(found.begin(), found.end());
        return found;
    };
    using Names = std::vector<std::string>;
    // A sphere wholly inside the box counts as overlapping it, unlike a ray that starts inside.
    EXPECT_EQ(overlap(Vector3f(0, 0, 5), 0.1f, 0), Names{"Wall"});
    // The radius of 100 takes in the whole scene, so the trigger mode alone decides whether Zone
    // is listed.
    EXPECT_EQ(overlap(Vector3f(0, 0, 0), 100.0f, 1), (Names{"Ball", "Far", "Ground", "Wall"}));
    EXPECT_EQ(overlap(Vector3f(0, 0, 0), 100.0f, 2), (Names{"Ball", "Far", "Ground", "Wall", "Zone"}));
}

TEST_F(PhysicsQueryTest, CapsulesWithEqualPointsOverlapLikeSpheres)
{
    struct Case
    {
        Vector3f centre;
        float radius;
        int triggers;
        bool overlaps;
    };
    // At z = 3.5 the centre is 0.5 from Wall's face, so 0.6 reaches it and 0.4 does not. The last
    // two cases approach the quad from below, at distances 0.2 and 0.5 with radius 0.3: an overlap
    // does not depend on the side the triangles face.
    const Case cases[] = {{{0, 0, 3.5f}, 0.6f, 0, true},   {{0, 0, 3.5f}, 0.4f, 0, false}, {{0, 0, 5}, 0.1f, 0, true},
                          {{0, 5, 0}, 0.1f, 1, false},     {{0, 5, 0}, 0.1f, 2, true},     {{10, -3.2f, 0}, 0.3f, 0, true},
                          {{10, -3.5f, 0}, 0.3f, 0, false}};
    PhysicsQueries& queries = GetPhysicsQueries();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.centre.x << " " << c.centre.y << " " << c.centre.z << " r " << c.radius);
        EXPECT_EQ(queries.CheckSphere(c.centre, c.radius, kEveryLayer, c.triggers), c.overlaps);
        EXPECT_EQ(queries.CheckCapsule(c.centre, c.centre, c.radius, kEveryLayer, c.triggers), c.overlaps);
    }
    // A capsule along z whose end cap reaches the box.
    EXPECT_TRUE(queries.CheckCapsule(Vector3f(0, 0, 2), Vector3f(0, 0, 3.7f), 0.4f, kEveryLayer, 0));
    EXPECT_FALSE(queries.CheckCapsule(Vector3f(0, 0, 2), Vector3f(0, 0, 3.5f), 0.4f, kEveryLayer, 0));
}

TEST_F(PhysicsQueryTest, BodySweepsFollowTheLayerRowAndNeverHitThemselves)
{
    // This group stands at x = 20, out of the way of the fixture's objects. The mover is on layer
    // 2, so row 2 of the layer matrix decides what its sweeps can hit.
    Velka::GameObject& mover = MakeObject("Mover", Vector3f(20, 0, 0), 2);
    AddBox(mover, Vector3f(1, 1, 1));
    Rigidbody& body = AddFloatingBody(mover);
    AddBox(MakeObject("WallB", Vector3f(20, 0, 5)), Vector3f(2, 2, 2));
    AddBox(MakeObject("FarB", Vector3f(20, 0, -5), 8), Vector3f(2, 2, 2));
    // A body with collisions switched off is never hit.
    Velka::GameObject& ghost = MakeObject("Ghost", Vector3f(20, 3, 0));
    AddBox(ghost, Vector3f(1, 1, 1));
    AddFloatingBody(ghost).SetDetectCollisions(false);

    PhysicsQueries& queries = GetPhysicsQueries();
    physx::PxRigidActor& actor = *body.GetActor();
    RaycastHit hit;
    // The sweep starts where the mover's own box is, which must not count as a hit. The box's
    // front is at z = 0.5 and WallB's face at z = 4, hence 3.5.
    ASSERT_TRUE(queries.SweepTest(actor, Vector3f(0, 0, 1), kUnbounded, hit, body.GetLayer(), 0));
    EXPECT_EQ(NameOf(hit.collider), "WallB");
    EXPECT_NEAR(hit.distance, 3.5f, kQueryTolerance);
    ASSERT_TRUE(queries.SweepTest(actor, Vector3f(0, 0, -1), kUnbounded, hit, body.GetLayer(), 0));
    EXPECT_EQ(NameOf(hit.collider), "FarB");
    // The sweep is given a layer number, not a mask, so a change to the matrix takes effect in the
    // next sweep without touching the body.
    m_Manager->IgnoreLayerCollision(2, 8, true);
    EXPECT_FALSE(queries.SweepTest(actor, Vector3f(0, 0, -1), kUnbounded, hit, body.GetLayer(), 0));
    EXPECT_TRUE(queries.SweepTestAll(actor, Vector3f(0, 0, -1), kUnbounded, body.GetLayer(), 0).empty());
    // Layers outside 0..31 sweep against every layer.
    EXPECT_TRUE(queries.SweepTest(actor, Vector3f(0, 0, -1), kUnbounded, hit, 40, 0));
    const std::vector<RaycastHit>& all = queries.SweepTestAll(actor, Vector3f(0, 0, 1), kUnbounded, body.GetLayer(), 0);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(NameOf(all[0].collider), "WallB");
    // Upwards past the ghost: nothing.
    EXPECT_FALSE(queries.SweepTest(actor, Vector3f(0, 1, 0), 10.0f, hit, body.GetLayer(), 0));

    // From y = 10 the ray meets the ghost's top at 3.5 first. It must go on to the mover's top at
    // 0.5, which makes the distance 9.5.
    ASSERT_TRUE(queries.Raycast(Ray(Vector3f(20, 10, 0), Vector3f(0, -1, 0)), kUnbounded, hit, kEveryLayer, 0));
    EXPECT_EQ(NameOf(hit.collider), "Mover");
    EXPECT_NEAR(hit.distance, 9.5f, kQueryTolerance);
    EXPECT_FALSE(queries.CheckSphere(Vector3f(20, 3, 0), 0.2f, kEveryLayer, 0));

    // The interface names the body's game object for a hit on its collider.
    PhysicsRaycastInterface raycast;
    // Uses the hit on Mover from the ray above, so nothing may write to that variable in between.
    EXPECT_EQ(raycast.GetHitGameObject(hit), &mover);
    RaycastHit none;
    EXPECT_EQ(raycast.GetHitGameObject(none), nullptr);
}

TEST_F(PhysicsQueryTest, BatchedRaysReportTheirNearestNonTriggerHit)
{
    // The comments beside the rays give the expected outcome. The first number of each ray is
    // unlike its place in the array, so the two cannot be confused in the results.
    const BatchedRaycast rays[] = {
        {100, {0, 0, 0}, {0, 0, 0}},    // start = end
        {101, {0, 0, 0}, {0, 0, 10}},   // the wall
        {102, {0, 0, 0}, {0, 10, 0}},   // only the trigger
        {103, {0, 0, 0}, {0, 0, 3}},    // short of the wall
        {104, {0, 0, 20}, {0, 0, -20}}, // the wall's far face before the far box
    };
    // One slot per ray is enough, since a ray reports its nearest hit at most.
    BatchedRaycastResult results[5];
    PhysicsRaycastInterface raycast;
    // The last argument, 2, asks for triggers, yet the ray that meets nothing but Zone must still
    // report no hit.
    const size_t count = raycast.BatchIntersect(rays, 5, results, kEveryLayer, false, 2);
    ASSERT_EQ(count, 2u);
    // Results are packed without gaps for rays that miss, and index is the ray's place in the
    // input. Rays 0, 2 and 3 find nothing, so the two entries belong to rays 1 and 4.
    EXPECT_EQ(results[0].index, 1u);
    ExpectNearVector(results[0].point, Vector3f(0, 0, 4));
    ExpectNearVector(results[0].normal, Vector3f(0, 0, -1));
    EXPECT_EQ(results[1].index, 4u);
    // Coming from z = 20 the ray enters Wall through the face at z = 6, so the normal points along
    // +z.
    ExpectNearVector(results[1].point, Vector3f(0, 0, 6));
    ExpectNearVector(results[1].normal, Vector3f(0, 0, 1));
    RaycastHit wall;
    // A single ray fetches the same wall, to have its collider's instance ID to compare with.
    ASSERT_TRUE(raycast.Raycast(Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), kUnbounded, kEveryLayer, 0, wall));
    EXPECT_EQ(results[0].colliderInstanceID, wall.collider->GetInstanceID());
    // No rigidbody: the collider stands for it.
    EXPECT_EQ(results[0].rigidbodyInstanceID, wall.collider->GetInstanceID());
    // Static only still sees the static wall; without layer 0 the long ray
    // goes on to the far box on layer 8.
    EXPECT_EQ(raycast.BatchIntersect(rays, 5, results, kEveryLayer, true, 0), 2u);
    ASSERT_EQ(raycast.BatchIntersect(rays, 5, results, ~1u, false, 0), 1u);
    EXPECT_EQ(results[0].index, 4u);
    // The face of Far that a ray from +z meets first.
    ExpectNearVector(results[0].point, Vector3f(0, 0, -4));

    // Starts with one entry so that the count tells appending from overwriting: 1 + Far + Wall =
    // 3.
    std::vector<RaycastHit> hits(1);
    raycast.RaycastAll(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), kUnbounded, kEveryLayer, 0, hits);
    EXPECT_EQ(hits.size(), 3u); // appended after the caller's entry
}

namespace
{
// A fixture of its own, so that the field is not mixed with the boxes of PhysicsQueryTest, which
// the slab check does not know about.
class RayFieldTest : public PhysicsWorldTest
{
};

// The entering distance of a ray into the unit box at centre, by slabs.
bool SlabDistance(const Vector3f& origin, const Vector3f& direction, const Vector3f& centre, float& distance)
{
    // The span starts as the whole query, 0 to 200, to match the length given to Raycast below.
    // Starting at 0 also rules out boxes behind the origin.
    double enter = 0.0, leave = 200.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double o = origin[axis], d = direction[axis], c = centre[axis];
        // A ray parallel to this pair of faces never crosses them: it misses when it runs outside
        // them and is otherwise not limited by this axis. Handling it here avoids dividing by
        // nearly zero.
        if (std::fabs(d) < 1e-12)
        {
            if (std::fabs(o - c) > 0.5)
                return false;
            continue;
        }
        // The distances to the two faces of this axis, half a unit either side of the centre.
        // Straight down from y = 30 to a box at y = 9 they are 21.5 and 20.5; the swap puts the
        // entering one, 20.5, first.
        double a = (c - 0.5 - o) / d, b = (c + 0.5 - o) / d;
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        // The ray is in the box only while it is between the faces of all three axes, so an empty
        // span means a miss.
        if (enter > leave)
            return false;
    }
    distance = float(enter);
    return true;
}
} // namespace

TEST_F(RayFieldTest, RaysIntoAFieldOfBoxesMeetTheNearestBoxWhereTheSlabsSay)
{
    // Boxes fresh in the scene (no step yet) and rays that graze their edges.
    std::vector<Vector3f> centres;
    // 64 unit boxes with centres 3 apart, which leaves gaps of 2 for rays to pass through.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
            {
                centres.emplace_back(float(i) * 3.0f, float(j) * 3.0f, float(k) * 3.0f);
                AddBox(MakeObject("Box", centres.back()), Vector3f(1, 1, 1));
            }
    // A fixed seed, so that a failing ray number can be run again.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> inField(0.0f, 9.0f), around(-15.0f, 25.0f);
    int compared = 0;
    for (int n = 0; n < 400; ++n)
    {
        // Rays start at y = 30, above the top boxes that end at 9.5, so none begins inside a box,
        // where Raycast and the slab check would differ.
        const Vector3f from(around(random), 30.0f, around(random));
        // Aimed at a point within the field, and made unit length so that the slab distance is in
        // the same units as hit.distance.
        const Vector3f direction = Normalize(Vector3f(inField(random), inField(random), inField(random)) - from);
        // Stays at the largest float when no box is met, which the check against 200 below reads
        // as a miss.
        float nearest = std::numeric_limits<float>::max();
        for (const Vector3f& c : centres)
        {
            float d;
            if (SlabDistance(from, direction, c, d))
                nearest = std::min(nearest, d);
        }
        RaycastHit hit;
        const bool found = GetPhysicsQueries().Raycast(Ray(from, direction), 200.0f, hit, kEveryLayer, 0);
        // Both a missed box and an invented hit stop the test, with the number of the ray.
        ASSERT_EQ(found, nearest < 200.0f) << n;
        if (found)
        {
            EXPECT_NEAR(hit.distance, nearest, 1e-3f) << n;
            ++compared;
        }
    }
    // Guards against a test that passes because hardly any ray met a box: more than half of the
    // 400 must.
    EXPECT_GT(compared, 200);
}

namespace
{
// Two static boxes far apart: the unit box at (0, 12, 6) and a turned slab.
struct OverlapBox
{
    const char* name;
    Vector3f position, size, eulerDegrees;
};
// The slab has three unequal sides and is turned about all three axes, so a swapped axis or a
// wrong rotation changes the answer. The boxes are over 16 apart, so a query near one cannot reach
// the other.
constexpr OverlapBox kOverlapBoxes[] = {
    {"Unit", {0, 12, 6}, {1, 1, 1}, {0, 0, 0}},
    {"Slab", {10, 0, 0}, {3, 0.5f, 1.5f}, {20, 35, 50}},
};

// The distance from a point in the box's frame to the solid box.
double DistanceToBox(const double p[3], const Vector3f& size)
{
    // Adds up, axis by axis, how far the point lies beyond the half size. For the unit box, (0.8,
    // 0.9, 0) is 0.3 and 0.4 outside and thus 0.5 away. Inside the box the sum is 0.
    double sum = 0.0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const double half = 0.5 * size[axis];
        const double outside = std::max(std::fabs(p[axis]) - half, 0.0);
        sum += outside * outside;
    }
    return std::sqrt(sum);
}

// The distance from a segment to the box: convex along the segment, so a
// ternary search finds its least value.
double DistanceSegmentToBox(const double a[3], const double b[3], const Vector3f& size)
{
    auto at = [&](double t) {
        const double p[3] = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
        return DistanceToBox(p, size);
    };
    // Each round drops a third of the range, so 200 rounds go far past double precision. When both
    // probes are equal, convexity puts a least value between them, so dropping the part below m1
    // loses nothing.
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 200; ++i)
    {
        const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
        if (at(m1) < at(m2))
            hi = m2;
        else
            lo = m1;
    }
    // The search only approaches an end of the segment, so both ends are measured directly as
    // well.
    return std::min({at(0.0), at(1.0), at(0.5 * (lo + hi))});
}

class BoxOverlapTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        for (const OverlapBox& b : kOverlapBoxes)
        {
            Velka::GameObject& go = MakeObject(b.name, b.position);
            go.QueryComponentTransform()->SetLocalEulerAngles(b.eulerDegrees);
            AddBox(go, b.size);
            // Read back from the transform, so that the test need not know the order in which
            // Euler angles are applied.
            m_Rotations.push_back(go.QueryComponentTransform()->GetRotation());
        }
    }
    // Turns first and then moves, with no scale. The exact distance is worked out in the box's own
    // frame and holds in the world because neither step changes lengths.
    Vector3f ToWorld(size_t box, const double local[3]) const
    {
        return kOverlapBoxes[box].position +
               RotateVectorByQuat(m_Rotations[box], Vector3f(float(local[0]), float(local[1]), float(local[2])));
    }
    // Holds one entry per box in the order of kOverlapBoxes, so the same index serves both.
    std::vector<Quaternionf> m_Rotations;
};
} // namespace

TEST_F(BoxOverlapTest, SpheresAndCapsulesOverlapBoxesExactlyUpToTheirEdgesAndCorners)
{
    PhysicsQueries& queries = GetPhysicsQueries();
    // A shallow overlap (0.012) at an edge of the unit box.
    const Vector3f centre(1.19243252f, 13.0411406f, 5.6979928f);
    EXPECT_TRUE(queries.CheckSphere(centre, 0.891019583f, kEveryLayer, 0));
    EXPECT_EQ(queries.OverlapSphere(centre, 0.891019583f, kEveryLayer, 0).size(), 1u);

    // Queries placed near the boxes' edges and corners, each with a radius
    // a little above or below the exact distance.
    std::mt19937 random(20261230);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), shift(-0.04, 0.04);
    // wrong counts answers, not queries: one sphere query gives three answers.
    int overlapping = 0, apart = 0, wrong = 0;
    for (int n = 0; n < 4000; ++n)
    {
        const size_t box = size_t(n) % std::size(kOverlapBoxes);
        const Vector3f size = kOverlapBoxes[box].size;
        // One query in four is a capsule; the others are spheres.
        const bool capsule = n % 4 == 3;
        double a[3], b[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Up to 0.8 beyond the faces on each axis, so points fall near faces, edges and
            // corners alike. The distance stays below 1.4, which keeps the other box out of reach.
            a[axis] = unit(random) * (0.5 * size[axis] + 0.8);
            b[axis] = capsule ? a[axis] + unit(random) * 0.6 : a[axis];
        }
        const double distance = capsule ? DistanceSegmentToBox(a, b, size) : DistanceToBox(a, size);
        const double delta = shift(random);
        // Dropping distances under 0.05 removes centres inside the box and keeps the radius
        // positive, as the shift takes off 0.04 at most. Shifts under 0.0002 are dropped because
        // rounding to float could decide them either way.
        if (distance < 0.05 || std::fabs(delta) < 2e-4)
            continue;
        const float radius = float(distance + delta);
        // The radius is the exact distance plus delta, so the sign of delta alone gives the right
        // answer.
        const bool expected = delta > 0.0;
        (expected ? overlapping : apart)++;
        const Vector3f p1 = ToWorld(box, a), p2 = ToWorld(box, b);
        // Each kind's answer: the capsule's, or the sphere's as the check,
        // the listing (the box alone) and a capsule with equal points.
        std::vector<std::pair<const char*, bool>> answers;
        if (capsule)
            answers.emplace_back("CheckCapsule", queries.CheckCapsule(p1, p2, radius, kEveryLayer, 0));
        else
        {
            answers.emplace_back("CheckSphere", queries.CheckSphere(p1, radius, kEveryLayer, 0));
            const std::vector<Collider*>& listed = queries.OverlapSphere(p1, radius, kEveryLayer, 0);
            const bool listsTheBox = listed.size() == 1 && std::string(listed[0]->GetGameObject().GetName()) == kOverlapBoxes[box].name;
            // For an overlap the list must hold this box and nothing else. Otherwise anything
            // listed counts as found, so a wrong collider fails in both cases.
            answers.emplace_back("OverlapSphere", expected ? listsTheBox : !listed.empty());
            answers.emplace_back("CheckCapsule with equal points", queries.CheckCapsule(p1, p1, radius, kEveryLayer, 0));
        }
        // Every mismatch is counted, but only the first ten are described, to keep the log
        // readable when a whole kind of query fails.
        for (const auto& [kind, found] : answers)
            if (found != expected && ++wrong <= 10)
                ADD_FAILURE() << kind << ", query " << n << " near " << kOverlapBoxes[box].name << ": distance " << distance << ", radius "
                              << radius << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
    // Makes sure that the dropped queries left plenty on either side of the border; otherwise an
    // answer that never changes could go unnoticed.
    EXPECT_GT(overlapping, 1000);
    EXPECT_GT(apart, 1000);
}
