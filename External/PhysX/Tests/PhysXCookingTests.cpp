// Cooking convex hulls and triangle meshes, the meshes read back, and ray
// casts against single geometries.
#include "External/PhysX/PxGeometryQuery.h"
#include "External/PhysX/Tests/PhysXLayerWorld.h"

#include <cmath>
#include <limits>

namespace physxtest
{
namespace
{
using physx::PxConvexMeshCookingResult;
using physx::PxReal;
using physx::PxTransform;
using physx::PxU32;
using physx::PxVec3;

using PhysXCooking = LayerWorld;

// Spreads points over a sphere in a spiral: y falls in equal steps while the angle advances by a
// fixed amount. The half step keeps points off the poles, so r never reaches 0; with 2000 points y
// runs from 0.9995 to -0.9995. The work is done in double and narrowed at the end. A count of 0
// gives an empty vector.
std::vector<PxVec3> SpherePoints(int count, PxReal radius)
{
    std::vector<PxVec3> points;
    for (int i = 0; i < count; ++i)
    {
        const double y = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - y * y);
        const double phi = 2.399963229728653 * i;
        points.emplace_back(static_cast<PxReal>(radius * r * std::cos(phi)), static_cast<PxReal>(radius * y),
                            static_cast<PxReal>(radius * r * std::sin(phi)));
    }
    return points;
}

// The description points into the caller's vector, which must stay alive and unchanged until
// cooking has finished.
physx::PxConvexMeshDesc DescOf(const std::vector<PxVec3>& points, physx::PxU16 limit = 256)
{
    physx::PxConvexMeshDesc desc;
    desc.points.data = points.data();
    desc.points.count = static_cast<PxU32>(points.size());
    desc.points.stride = sizeof(PxVec3);
    // The points come without faces, so cooking has to work out the hull itself.
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    desc.vertexLimit = limit;
    return desc;
}

TEST_F(PhysXCooking, ConvexHullsKeepWithinTheVertexAndPolygonLimits)
{
    std::vector<PxVec3> cube;
    // The three low bits of i choose the signs of x, y and z: i = 5 gives (1, -1, 1).
    for (int i = 0; i < 8; ++i)
        cube.emplace_back(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    // Points inside the cube are not hull vertices.
    cube.emplace_back(0.1f, 0.2f, 0.3f);
    const std::vector<PxVec3> ball = SpherePoints(2000, 1.0f);
    struct Case
    {
        const char* name;
        const std::vector<PxVec3>* points;
        physx::PxU16 limit;
        PxConvexMeshCookingResult::Enum condition;
        // An upper bound for the balls, but the exact vertex count when exactPolygons is set, as
        // for the cube.
        PxU32 maxVertices;
        PxU32 exactPolygons; // 0: only the limit applies
    } cases[] = {
        {"cube", &cube, 256, PxConvexMeshCookingResult::eSUCCESS, 8, 6},
        {"2000-point ball", &ball, 256, PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED, 256, 0},
        {"ball with a limit of 16", &ball, 16, PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED, 16, 0},
    };
    for (const Case& c : cases)
    {
        physx::PxDefaultMemoryOutputStream out;
        // Starts as a failure, so the expected value can only come from the cooking call.
        PxConvexMeshCookingResult::Enum condition = PxConvexMeshCookingResult::eFAILURE;
        // Reaching the polygon limit still counts as cooked: the call returns true, the condition
        // tells of the limit, and the mesh must load and pass the checks below.
        ASSERT_TRUE(cooking->cookConvexMesh(DescOf(*c.points, c.limit), out, &condition)) << c.name;
        EXPECT_EQ(condition, c.condition) << c.name;
        physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
        physx::PxConvexMesh* mesh = physics->createConvexMesh(in);
        ASSERT_NE(mesh, nullptr) << c.name;
        EXPECT_LE(mesh->getNbVertices(), c.maxVertices) << c.name;
        // Four vertices are the fewest that enclose a volume.
        EXPECT_GE(mesh->getNbVertices(), 4u) << c.name;
        EXPECT_LE(mesh->getNbPolygons(), physx::kPxMaxHullPolygons) << c.name;
        if (c.exactPolygons != 0)
        {
            // Eight corners and six faces: the interior point has been dropped, and each cube side
            // is one polygon, not two triangles.
            EXPECT_EQ(mesh->getNbVertices(), c.maxVertices) << c.name;
            EXPECT_EQ(mesh->getNbPolygons(), c.exactPolygons) << c.name;
        }
        // Every hull vertex lies on or behind every face plane, and every
        // vertex of the hull is one of the input points (to the hull
        // computer's rounding).
        for (PxU32 p = 0; p < mesh->getNbPolygons(); ++p)
        {
            physx::PxHullPolygon poly;
            ASSERT_TRUE(mesh->getPolygonData(p, poly));
            for (PxU32 v = 0; v < mesh->getNbVertices(); ++v)
            {
                const PxVec3& x = mesh->getVertices()[v];
                // The plane is a normal and an offset, positive outside. For the cube's +x face,
                // (1, 0, 0, -1), a vertex at x = 1 gives 0 and one at x = -1 gives -2.
                EXPECT_LE(poly.mPlane[0] * x.x + poly.mPlane[1] * x.y + poly.mPlane[2] * x.z + poly.mPlane[3], 1e-4f) << c.name;
            }
        }
        for (PxU32 v = 0; v < mesh->getNbVertices(); ++v)
        {
            const PxVec3& x = mesh->getVertices()[v];
            // Starts above any distance in these inputs, so the first point always replaces it.
            PxReal nearest = 1e30f;
            for (const PxVec3& p : *c.points)
                nearest = std::min(nearest, (p - x).magnitude());
            EXPECT_LT(nearest, 1e-3f) << c.name << " vertex " << v;
        }
        PxReal mass;
        PxVec3 inertia, centre;
        mesh->getMassInformation(mass, inertia, centre);
        // Mass is for unit density, so it equals the volume. The cube has side 2: mass 8, and
        // inertia 8 * (4 + 4) / 12 = 16/3 about each axis. The ball's hull has flat faces within
        // the unit sphere and so must weigh less than 4/3 pi.
        if (c.points == &cube)
        {
            EXPECT_NEAR(mass, 8.0f, 1e-4f);
            EXPECT_NEAR(centre.magnitude(), 0.0f, 1e-5f);
            EXPECT_NEAR(inertia.x, 8.0f * 2.0f / 3.0f, 1e-4f);
        }
        else
            EXPECT_LT(mass, 4.0f / 3.0f * 3.1416f) << "a hull inside the ball";
        mesh->release();
    }
}

TEST_F(PhysXCooking, DegenerateOrHugeConvexInputFailsWithAnError)
{
    const PxReal nan = std::numeric_limits<PxReal>::quiet_NaN();
    std::vector<PxVec3> grid;
    // A 5 by 5 grid with y = 0 throughout: many distinct points but no volume.
    for (int i = 0; i < 25; ++i)
        grid.emplace_back(static_cast<PxReal>(i % 5), 0.0f, static_cast<PxReal>(i / 5));
    std::vector<PxVec3> line;
    // Every point is a multiple of (1, 2, 0), so the points do not even span a plane.
    for (int i = 0; i < 10; ++i)
        line.emplace_back(static_cast<PxReal>(i), static_cast<PxReal>(2 * i), 0.0f);
    struct Case
    {
        const char* name;
        std::vector<PxVec3> points;
        PxU32 count; // 0: the number of points
        physx::PxU16 limit;
    } cases[] = {
        {"three points", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 256},
        {"one point four times", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 0, 256},
        {"flat grid", grid, 0, 256},
        {"line", line, 0, 256},
        {"NaN", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, nan}}, 0, 256},
        {"infinite", {{0, 0, 0}, {1, 0, 0}, {0, INFINITY, 0}, {0, 0, 1}}, 0, 256},
        {"huge", {{0, 0, 0}, {1e30f, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, 256},
        {"more points than cooking takes", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, physx::kPxMaxCookingVertices + 1, 256},
        {"vertex limit below 4", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0, 3},
    };
    for (const Case& c : cases)
    {
        physx::PxConvexMeshDesc desc = DescOf(c.points, c.limit);
        // The vector still holds four points, so this case relies on the count being refused
        // first.
        if (c.count != 0)
            desc.points.count = c.count; // checked before any point is read
        physx::PxDefaultMemoryOutputStream out;
        // Starts as success, the opposite of the test above, so that a call which fails without
        // setting the condition is caught.
        PxConvexMeshCookingResult::Enum condition = PxConvexMeshCookingResult::eSUCCESS;
        const size_t before = errors.count();
        EXPECT_FALSE(cooking->cookConvexMesh(desc, out, &condition)) << c.name;
        EXPECT_NE(condition, PxConvexMeshCookingResult::eSUCCESS) << c.name;
        // A refused cook leaves the stream empty, so no partial mesh can be loaded from it, and it
        // reports exactly one error.
        EXPECT_EQ(out.getSize(), 0u) << c.name;
        EXPECT_EQ(errors.count(), before + 1) << c.name;
    }
}

TEST_F(PhysXCooking, CookedBytesThatAreDamagedAreRefused)
{
    const std::vector<PxVec3> ball = SpherePoints(40, 1.0f);
    physx::PxDefaultMemoryOutputStream out;
    ASSERT_TRUE(cooking->cookConvexMesh(DescOf(ball), out));
    // A copy that each case below can damage afresh.
    std::vector<physx::PxU8> bytes(out.getData(), out.getData() + out.getSize());
    struct Case
    {
        const char* name;
        // The number of bytes offered to the loader; at and value then name a single byte to
        // overwrite. "cut short" writes byte 0 back unchanged, so only its length is wrong, and
        // "empty" offers nothing, so its overwrite does not matter.
        size_t length;
        size_t at;
        physx::PxU8 value;
    } cases[] = {
        {"cut short", bytes.size() - 1, 0, bytes[0]},
        {"another tag", bytes.size(), 0, 'X'},
        {"another version", bytes.size(), 4, 7},
        {"an index past the vertices", bytes.size(), bytes.size() - 1, 250},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<physx::PxU8> damaged = bytes;
        if (!damaged.empty())
            damaged[c.at] = c.value;
        physx::PxDefaultMemoryInputData in(damaged.data(), static_cast<PxU32>(c.length));
        EXPECT_EQ(physics->createConvexMesh(in), nullptr) << c.name;
        // A second reader over the same bytes, because the first may have moved on from the start.
        // Convex data must not load as a triangle mesh either.
        physx::PxDefaultMemoryInputData asTriangles(damaged.data(), static_cast<PxU32>(c.length));
        EXPECT_EQ(physics->createTriangleMesh(asTriangles), nullptr) << c.name;
    }
    // None of the refused loads may leave a mesh registered.
    EXPECT_EQ(physics->getNbConvexMeshes(), 0u);
}

// A 2 × 2 quad in the xz plane facing up, made of two triangles with a
// degenerate one between them.
physx::PxTriangleMesh* CookQuad(physx::PxCooking& cooking, physx::PxPhysics& physics, physx::PxU32 flags = 0)
{
    static const PxVec3 points[] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    // Both real triangles are wound so that their normals point to +y: for 0, 2, 1 the edges (2,
    // 0, 2) and (2, 0, 0) have the cross product (0, 4, 0). The middle one, 0, 0, 1, repeats a
    // vertex and has no area.
    static const physx::PxU16 triangles[] = {0, 2, 1, 0, 0, 1, 0, 3, 2};
    physx::PxTriangleMeshDesc desc;
    desc.points.data = points;
    desc.points.count = 4;
    desc.points.stride = sizeof(PxVec3);
    desc.triangles.data = triangles;
    desc.triangles.count = 3;
    // Three 16-bit indices per triangle, which has to agree with the e16_BIT_INDICES flag below.
    desc.triangles.stride = 6;
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES | flags;
    physx::PxDefaultMemoryOutputStream out;
    // Failed cooking and failed loading both come back as null, so callers need one check. A mesh
    // that is returned is the caller's to release.
    if (!cooking.cookTriangleMesh(desc, out))
        return nullptr;
    physx::PxDefaultMemoryInputData in(out.getData(), out.getSize());
    return physics.createTriangleMesh(in);
}

TEST_F(PhysXCooking, TriangleMeshesDropDegenerateTrianglesAndRemapTheRest)
{
    physx::PxTriangleMesh* mesh = CookQuad(*cooking, *physics);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    // The remap goes from a cooked triangle to its source triangle. Source triangle 1 was dropped,
    // so the entries are 0 and 2.
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 2u);
    mesh->release();

    static const PxVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    // Three points allow indices 0 to 2, so 3 is one past the end.
    static const PxU32 outOfRange[] = {0, 1, 3};
    // The only triangle has no area. One such triangle among others is dropped, but a mesh with
    // nothing left is refused.
    static const PxU32 allDegenerate[] = {0, 1, 1};
    for (const PxU32* triangles : {outOfRange, allDegenerate})
    {
        physx::PxTriangleMeshDesc desc;
        desc.points.data = points;
        desc.points.count = 3;
        // The 16-bit flag is not set here, so the indices are read as PxU32, matching the arrays
        // above.
        desc.triangles.data = triangles;
        desc.triangles.count = 1;
        physx::PxDefaultMemoryOutputStream out;
        const size_t before = errors.count();
        EXPECT_FALSE(cooking->cookTriangleMesh(desc, out));
        EXPECT_EQ(out.getSize(), 0u);
        EXPECT_EQ(errors.count(), before + 1);
    }
}

TEST_F(PhysXCooking, RaysHitTriangleMeshShapesAtTheDistanceTheTestComputes)
{
    physx::PxTriangleMesh* mesh = CookQuad(*cooking, *physics);
    ASSERT_NE(mesh, nullptr);
    // Scaled 3× along x, raised to y = 2 and turned a quarter about y.
    const physx::PxTriangleMeshGeometry geometry(mesh, physx::PxMeshScale(PxVec3(3.0f, 1.0f, 1.0f), physx::PxQuat()));
    // The scale acts in the mesh's own space, before the turn. The quad is then 3 either way along
    // its x, which the turn lays along world z, so in the world it covers x from -1 to 1 and z
    // from -3 to 3. A ray at z = 2.5 hits and one at x = 2.5 misses.
    const PxTransform pose(PxVec3(0.0f, 2.0f, 0.0f), physx::PxQuat(1.5707963f, PxVec3(0.0f, 1.0f, 0.0f)));
    struct Case
    {
        PxVec3 origin, dir;
        bool hits;
        PxReal distance;
    } cases[] = {
        {{0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, true, 8.0f},
        // inside the quad only thanks to the scale, which lies along world z
        {{0.0f, 5.0f, 2.5f}, {0.0f, -1.0f, 0.0f}, true, 3.0f},
        {{2.5f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, false, 0.0f},
        {{0.0f, 5.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, false, 0.0f},
        // slanted: 45 degrees down from (0, 4, -2)
        {{0.0f, 4.0f, -2.0f}, PxVec3(0.0f, -1.0f, 1.0f).getNormalized(), true, 2.0f * std::sqrt(2.0f)},
    };
    for (const Case& c : cases)
    {
        physx::PxRaycastHit hit;
        const PxU32 n = physx::PxGeometryQuery::raycast(c.origin, c.dir, geometry, pose, 100.0f, physx::PxHitFlag::eDEFAULT, 1, &hit);
        // Has to be an assertion that stops the test, as the fields of hit mean something only
        // after a hit.
        ASSERT_EQ(n, c.hits ? 1u : 0u) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        if (!c.hits)
            continue;
        // The slanted ray drops 2 while moving 2 along z, so it lands at (0, 2, 0) after 2 *
        // sqrt(2), about 2.83.
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit.position.y, 2.0f, 1e-3f);
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        // The index counts the two cooked triangles, not the three given to cooking.
        EXPECT_LT(hit.faceIndex, 2u);
    }
    // Too short a ray does not reach it.
    physx::PxRaycastHit hit;
    // The surface is 8 below the origin, just beyond the 7.9 allowed.
    EXPECT_EQ(physx::PxGeometryQuery::raycast(PxVec3(0.0f, 10.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), geometry, pose, 7.9f,
                                              physx::PxHitFlag::eDEFAULT, 1, &hit),
              0u);
    // The largest float as the distance still finds it.
    ASSERT_EQ(physx::PxGeometryQuery::raycast(PxVec3(0.0f, 10.0f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f), geometry, pose, physx::PX_MAX_F32,
                                              physx::PxHitFlag::eDEFAULT, 1, &hit),
              1u);
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f);

    // A shape on a static actor in the scene holds a reference on the mesh.
    physx::PxRigidStatic* actor = physics->createRigidStatic(pose);
    ASSERT_NE(actor->createShape(geometry, *material), nullptr);
    // Gives up the test's own reference. The count stays at 1 because the shape still holds the
    // mesh, and the ball below then collides with it after this release.
    mesh->release();
    EXPECT_EQ(physics->getNbTriangleMeshes(), 1u);
    scene->addActor(*actor);
    actors.push_back(actor);
    // The sphere has to fall 0.75 before it rests with its centre one radius above the surface, at
    // 2 + 0.25. The 100 steps simulate one second.
    physx::PxRigidDynamic* ball = AddDynamic(PxVec3(0.0f, 3.0f, 0.0f), physx::PxSphereGeometry(0.25f));
    for (int i = 0; i < 100; ++i)
        Step(0.01f);
    EXPECT_NEAR(ball->getGlobalPose().p.y, 2.25f, 0.05f) << "the ball rests on the mesh";
}

TEST_F(PhysXCooking, RaysFromInsideASolidHitAtDistanceZero)
{
    const physx::PxBoxGeometry box(1.0f, 1.0f, 1.0f);
    const PxTransform pose(PxVec3(5.0f, 0.0f, 0.0f));
    physx::PxRaycastHit hit;
    ASSERT_EQ(physx::PxGeometryQuery::raycast(PxVec3(5.0f, 0.5f, 0.0f), PxVec3(1.0f, 0.0f, 0.0f), box, pose, 10.0f,
                                              physx::PxHitFlag::eDEFAULT, 1, &hit),
              1u);
    // The box spans x = 4 to 6 and the origin is at its centre in x. The distance is exactly 0,
    // not the 1 to the far face.
    EXPECT_EQ(hit.distance, 0.0f);
    ASSERT_EQ(physx::PxGeometryQuery::raycast(PxVec3(0.0f, 0.5f, 0.0f), PxVec3(1.0f, 0.0f, 0.0f), box, pose, 10.0f,
                                              physx::PxHitFlag::eDEFAULT, 1, &hit),
              1u);
    // From outside, the same ray meets the near face at x = 4, whose normal points back at the
    // origin.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    // With a last argument of 1 the bounds are the box itself, without a margin: 5 - 1 = 4 at the
    // low x side and 1 at the top.
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(box, pose, 1.0f);
    EXPECT_NEAR(bounds.minimum.x, 4.0f, 1e-4f);
    EXPECT_NEAR(bounds.maximum.y, 1.0f, 1e-4f);
}
} // namespace
} // namespace physxtest
