/*
 * Checks boxes held as centre and half-size: corner orders, point queries, containment, overlap,
 * transforms, and bounds fetched from a renderer through a game object. Hand-worked cases state
 * their expected boxes as literals, while the transform tests also compare different functions
 * that must yield the same box, over seeded random rotations. Fakes stand in for the renderer and
 * the game object, and record the calls that the last tests check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::VectorsNear;

namespace
{
// Compares bytes, so unlike a float comparison it tells +0 from -0 and would catch a change in the
// last bit.
bool SameBits(const Vector3f& a, const Vector3f& b) { return std::memcmp(&a, &b, sizeof(Vector3f)) == 0; }
}

TEST(GeometryAABB, CornerOrdersDiffer)
{
    // Spans (9, 18, 27) to (11, 22, 33); the values differ on each axis, so a mixed-up axis shows.
    const AABB box(Vector3f(10, 20, 30), Vector3f(1, 2, 3));
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    // Each bit of the index picks the maximum on one axis: bit 0 for x, bit 1 for y, bit 2 for z.
    // Corner 5 is binary 101, hence (11, 18, 33).
    const Vector3f bitOrder[8] = {{9, 18, 27}, {11, 18, 27}, {9, 22, 27}, {11, 22, 27},
                                  {9, 18, 33}, {11, 18, 33}, {9, 22, 33}, {11, 22, 33}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], bitOrder[i]) << "AABB corner " << i;

    GetMinMaxAABBCorners(MinMaxAABB(box), corners);
    // Here each group of four walks round a z face, so neighbours share an edge. Against the bit
    // order, corners 2 and 3 are exchanged, and so are 6 and 7; indices for one order do not fit
    // the other.
    const Vector3f ringOrder[8] = {{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27},
                                   {9, 18, 33}, {11, 18, 33}, {11, 22, 33}, {9, 22, 33}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corners[i], ringOrder[i]) << "MinMaxAABB corner " << i;
}

TEST(GeometryAABB, ClosestPointAndSqrDistance)
{
    // Spans (0, 1, 1) to (2, 3, 5). The point (5, 6, -3) clamps to (2, 3, 1), off by 3, 3 and 4,
    // hence 9 + 9 + 16 = 34.
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 1, 2));
    struct Case
    {
        Vector3f p;
        Vector3f point;
        float sqrDistance;
    } cases[] = {
        {{3, 2, 3}, {2, 2, 3}, 1},                                      // one unit past +x
        {{4, 2, 3}, {2, 2, 3}, 4},                                      // c + (e.x + 2, 0, 0)
        {{-1, 0, 3}, {0, 1, 3}, 2},                                     // past -x and -y
        {{1, 2, 8}, {1, 2, 5}, 9},                                      // past +z
        {{5, 6, -3}, {2, 3, 1}, 9 + 9 + 16}, {{2, 3, 5}, {2, 3, 5}, 0}, // on a corner: inside
    };
    for (const Case& c : cases)
    {
        Vector3f point;
        // No squared distance is negative, so an output left unwritten fails even where 0 is
        // expected.
        float sqrDistance = -1;
        CalculateClosestPoint(c.p, box, point, sqrDistance);
        EXPECT_EQ(point, c.point) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_EQ(sqrDistance, c.sqrDistance);
        EXPECT_EQ(CalculateSqrDistance(c.p, box), c.sqrDistance);
    }

    // Inside, the input comes back bit for bit, though c + (p - c) would not.
    const AABB far(Vector3f(1e7f, 0, 0), Vector3f(2e7f, 10, 10));
    // Floats near 1e7 are 1 apart: 0.1 - 1e7 rounds to -1e7, and adding the centre back gives 0
    // instead of 0.1.
    const Vector3f inside(0.1f, 0.1f, -0.7f);
    // Stops the test if the centre round trip happens to be exact, since the check below would
    // then prove nothing.
    ASSERT_FALSE(SameBits(far.m_Center + (inside - far.m_Center), inside)) << "the fixture must show rounding";
    Vector3f point;
    float sqrDistance = -1;
    CalculateClosestPoint(inside, far, point, sqrDistance);
    EXPECT_TRUE(SameBits(point, inside));
    EXPECT_EQ(sqrDistance, 0.0f);
}

TEST(GeometryAABB, InsideAndContainment)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 3));
    EXPECT_TRUE(box.IsInside(Vector3f(1, -2, 3))); // boundary is inside
    EXPECT_TRUE(box.IsInside(Vector3f(0, 0, 0)));
    EXPECT_FALSE(box.IsInside(Vector3f(1.0001f, 0, 0)));
    EXPECT_FALSE(box.IsInside(Vector3f(0, 0, -3.0001f)));

    // The second pair crosses one face each: 0.5 + 0.6 = 1.1 passes x = 1, and -2.5 - 0.6 = -3.1
    // passes z = -3. The last case is a single point outside, which zero extents must not turn
    // into a contained box.
    struct Case
    {
        AABB inner;
        bool contained;
    } cases[] = {
        {AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)), true},       // equal: faces touch
        {AABB(Vector3f(0.5f, 0, 0), Vector3f(0.5f, 1, 1)), true}, // touching +x from inside
        {AABB(Vector3f(0.5f, 0, 0), Vector3f(0.6f, 1, 1)), false}, {AABB(Vector3f(0, 0, -2.5f), Vector3f(0.1f, 0.1f, 0.6f)), false},
        {AABB(Vector3f(5, 5, 5), Vector3f(0, 0, 0)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsContainedInAABB(c.inner, box), c.contained) << c.inner.m_Center.x << " " << c.inner.m_Extent.x;
}

TEST(GeometryAABB, OverlapStrictAndInclusive)
{
    // Spans -0.5 to 0.5, so an equal box centred at x = 1 shares the plane x = 0.5. These values
    // are exact in float, which makes touching a true equality and separates the strict test from
    // the inclusive one.
    const AABB unit(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        const char* name;
        AABB other;
        bool strict;
        bool inclusive;
    } cases[] = {
        {"faces touch", AABB(Vector3f(1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), false, true},
        {"overlap", AABB(Vector3f(0.9f, 0.2f, -0.3f), Vector3f(0.5f, 0.5f, 0.5f)), true, true},
        {"apart on z", AABB(Vector3f(0, 0, 1.01f), Vector3f(0.5f, 0.5f, 0.5f)), false, false},
        {"edge touch", AABB(Vector3f(1, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)), false, true},
        {"contained", AABB(Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f)), true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBAABB(unit, c.other), c.strict) << c.name;
        // Swapped operands must give the same answer.
        EXPECT_EQ(IntersectAABBAABB(c.other, unit), c.strict) << c.name;
        EXPECT_EQ(IntersectAABBAABBInclusive(unit, c.other), c.inclusive) << c.name;
        // The min/max form must agree with the centre/extent form, touching cases included.
        EXPECT_EQ(IntersectMinMaxAABBInclusive(MinMaxAABB(unit), MinMaxAABB(c.other)), c.inclusive) << c.name;
    }
}

TEST(GeometryAABB, MinMaxIntersectionGivesTheOverlap)
{
    const MinMaxAABB a(Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    // Overlaps none of the boxes below, so a result that was never written cannot pass for a right
    // one.
    const MinMaxAABB sentinel(Vector3f(7, 7, 7), Vector3f(8, 8, 8));

    MinMaxAABB out = sentinel;
    ASSERT_TRUE(IntersectMinMaxAABB(a, MinMaxAABB(Vector3f(1, -1, 0.5f), Vector3f(3, 1, 1.5f)), out));
    // Larger minimum and smaller maximum per axis: x runs from max(0, 1) to min(2, 3), y from
    // max(0, -1) to min(2, 1), z from 0.5 to 1.5.
    EXPECT_EQ(out, MinMaxAABB(Vector3f(1, 0, 0.5f), Vector3f(2, 1, 1.5f)));

    // Touching in the x = 2 face: true with a flat box.
    out = sentinel;
    ASSERT_TRUE(IntersectMinMaxAABB(a, MinMaxAABB(Vector3f(2, 1, 1), Vector3f(4, 3, 3)), out));
    EXPECT_EQ(out, MinMaxAABB(Vector3f(2, 1, 1), Vector3f(2, 2, 2)));

    out = sentinel;
    EXPECT_FALSE(IntersectMinMaxAABB(a, MinMaxAABB(Vector3f(2.5f, 0, 0), Vector3f(4, 3, 3)), out));
    // A miss (2.5 lies beyond x = 2) must leave the output as it was.
    EXPECT_EQ(out, sentinel);
}

TEST(GeometryAABB, TransformByMatrix)
{
    const AABB box(Vector3f(1, 2, 3), Vector3f(1, 2, 0.5f));

    // 90° about Z swaps the x and y extents.
    Matrix4x4f rotZ;
    QuaternionToMatrix4x4(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), rotZ);
    rotZ.SetPosition(Vector3f(10, 0, 0));
    AABB out;
    TransformAABB(box, rotZ, out);
    // The turn takes the centre (1, 2, 3) to (-2, 1, 3), and the translation of 10 moves it to (8,
    // 1, 3).
    EXPECT_TRUE(VectorsNear(out.m_Center, Vector3f(8, 1, 3), 1e-5f));
    EXPECT_TRUE(VectorsNear(out.m_Extent, Vector3f(2, 1, 0.5f), 1e-5f));

    // Both affine forms agree for a rotated, scaled, moved box; in place too.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i)
    {
        Matrix4x4f m;
        // The x scale grows from 1 to 2.9 over the rounds while y and z keep 0.5 and 2, so the
        // scaling is non-uniform throughout.
        m.SetTRS(Vector3f(float(i), -2, 5), mathtest::RandomRotation(rng), Vector3f(1 + i * 0.1f, 0.5f, 2));
        AABB byExtents, byCorners;
        TransformAABB(box, m, byExtents);
        TransformAABBByCorners(box, m, byCorners);
        EXPECT_TRUE(VectorsNear(byExtents.m_Center, byCorners.m_Center, 1e-4f));
        EXPECT_TRUE(VectorsNear(byExtents.m_Extent, byCorners.m_Extent, 1e-4f));

        AABB inPlace = box;
        // Input and output are one object: the result matches the separate-output call only if no
        // input is read after being overwritten.
        TransformAABB(inPlace, m, inPlace);
        EXPECT_EQ(inPlace, byExtents);

        MinMaxAABB mm;
        // A third route: corners of the min/max form, compared with the minimum and maximum of the
        // corner result.
        TransformAABBCorners(MinMaxAABB(box), m, mm);
        EXPECT_TRUE(VectorsNear(mm.m_Min, byCorners.CalculateMin(), 1e-4f));
        EXPECT_TRUE(VectorsNear(mm.m_Max, byCorners.CalculateMax(), 1e-4f));
    }

    // A projective bottom row is ignored by both (no division by w).
    Matrix4x4f projective = Matrix4x4f::identity;
    // With this row w would be -z, or -3 at the box's centre, and a division would visibly change
    // the box. The other rows stay identity, so the expected result is the box itself.
    projective.Get(3, 2) = -1;
    projective.Get(3, 3) = 0;
    TransformAABBByCorners(box, projective, out);
    EXPECT_EQ(out, box);
    TransformAABB(box, projective, out);
    EXPECT_EQ(out, box);
}

TEST(GeometryAABB, RotateAndInverseRotate)
{
    const AABB box(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    const Quaternionf rotZ(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)); // x -> y
    AABB out;
    RotateAABB(box, Vector3f(0, 0, 5), rotZ, out);
    // Rotation comes first, then translation: (1, 0, 0) turns to (0, 1, 0) and moves to (0, 1, 5).
    EXPECT_TRUE(VectorsNear(out.m_Center, Vector3f(0, 1, 5), 1e-6f));
    EXPECT_TRUE(VectorsNear(out.m_Extent, Vector3f(2, 1, 3), 1e-6f));

    AABB back;
    // The round trip restores the box only because a quarter turn maps axes onto axes. At other
    // angles each rotation encloses the turned box in a larger one, so the random cases below
    // check each direction separately.
    InverseRotateAABB(out, Vector3f(0, 0, 5), rotZ, back);
    EXPECT_TRUE(VectorsNear(back.m_Center, box.m_Center, 1e-6f));
    EXPECT_TRUE(VectorsNear(back.m_Extent, box.m_Extent, 1e-6f));

    // Same answers as the matrix form of the same placement.
    std::mt19937 rng(3);
    for (int i = 0; i < 20; ++i)
    {
        const Quaternionf q = mathtest::RandomRotation(rng);
        const Vector3f p(float(i), 1, -3);
        Matrix4x4f tr;
        tr.SetTR(p, q);
        AABB viaMatrix;
        TransformAABB(box, tr, viaMatrix);
        RotateAABB(box, p, q, out);
        EXPECT_TRUE(VectorsNear(out.m_Center, viaMatrix.m_Center, 1e-4f));
        EXPECT_TRUE(VectorsNear(out.m_Extent, viaMatrix.m_Extent, 1e-4f));

        Matrix4x4f inverse;
        // The inverse of the same placement, so InverseRotateAABB has to undo the translation
        // before the rotation.
        inverse.SetTRInverse(p, q);
        TransformAABB(box, inverse, viaMatrix);
        InverseRotateAABB(box, p, q, out);
        EXPECT_TRUE(VectorsNear(out.m_Center, viaMatrix.m_Center, 1e-4f));
        EXPECT_TRUE(VectorsNear(out.m_Extent, viaMatrix.m_Extent, 1e-4f));
    }
}

namespace
{
struct FakeRenderer : IRendererBounds
{
    virtual ~FakeRenderer() = default;
    AABB world;
    RendererBoundsInfo info;
    // Counts world-box requests, so a test can show that a result was reached without one.
    int worldCalls = 0;
    void GetWorldAABB(AABB& out) override
    {
        ++worldCalls;
        out = world;
    }
    // Returns the member itself, so a test can edit info between calls and the next query sees it.
    const RendererBoundsInfo& GetTransformInfo() override { return info; }
};

struct FakeGameObject : IGameObjectBounds
{
    virtual ~FakeGameObject() = default;
    // Not owned; null stands for a game object without a renderer.
    FakeRenderer* renderer = nullptr;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    int queriedClassID = -1;
    IRendererBounds* QueryComponentImplementation(int classID) override
    {
        // Recorded before the lookup, so the requested ID is known even when the answer is null.
        queriedClassID = classID;
        return classID == kRendererClassID ? renderer : nullptr;
    }
    Matrix4x4f GetWorldToLocalMatrix() override { return worldToLocal; }
};
}

TEST(GeometryAABB, WorldBoundsFromTheRenderer)
{
    // Differs from AABB::zero, so the checks after a failed call prove that the output was
    // overwritten.
    const AABB garbage(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    FakeGameObject go;
    AABB out = garbage;
    // No renderer is attached yet: the call reports false and still writes the zero box.
    EXPECT_FALSE(CalculateWorldAABB(go, out));
    EXPECT_EQ(go.queriedClassID, 25);
    EXPECT_EQ(out, AABB::zero);

    FakeRenderer renderer;
    go.renderer = &renderer;
    renderer.world = AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)); // no bounds
    out = garbage;
    EXPECT_FALSE(CalculateWorldAABB(go, out));
    // The renderer's centre (1, 2, 3) must not leak through: with all extents zero the whole
    // output becomes the zero box.
    EXPECT_EQ(out, AABB::zero);

    renderer.world = AABB(Vector3f(1, 2, 3), Vector3f(0, 0.5f, 0)); // flat is still bounds
    // One non-zero extent is enough to count as bounds.
    EXPECT_TRUE(CalculateWorldAABB(go, out));
    EXPECT_EQ(out, renderer.world);
    // The overload that returns the box must agree with the one that fills an output.
    EXPECT_EQ(CalculateWorldAABB(go), renderer.world);
}

TEST(GeometryAABB, LocalBoundsThroughTheGameObjectsTransform)
{
    const AABB garbage(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    FakeGameObject go;
    AABB out = garbage;
    EXPECT_FALSE(CalculateLocalAABB(go, out));
    EXPECT_EQ(go.queriedClassID, 25);
    EXPECT_EQ(out, AABB::zero);

    FakeRenderer renderer;
    go.renderer = &renderer;
    renderer.info.worldMatrix.SetTranslate(Vector3f(5, 0, 0));
    // Here the local box decides: zero extents mean no bounds even though the renderer has a valid
    // placement.
    renderer.info.localAABB = AABB(Vector3f(1, 1, 1), Vector3f(0, 0, 0));
    out = garbage;
    EXPECT_FALSE(CalculateLocalAABB(go, out));
    EXPECT_EQ(out, AABB::zero);

    // Renderer placed at x = 5; game object at x = 2, scaled by 2 and turned
    // 90° about Z: world-to-local = inverse(T(2) R S(2)).
    renderer.info.localAABB = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    Matrix4x4f goLocalToWorld;
    goLocalToWorld.SetTRS(Vector3f(2, 0, 0), Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), Vector3f(2, 2, 2));
    // An assertion rather than an expectation, because a failed inversion would make the numbers
    // below meaningless.
    ASSERT_TRUE(Matrix4x4f::Invert_Full(goLocalToWorld, go.worldToLocal));
    ASSERT_TRUE(CalculateLocalAABB(go, out));
    // World box: centre (6, 0, 0), extents (1, 2, 3); local: (4, 0, 0) / 2
    // turned back by -90°: (0, -2, 0); extents halved and x/y swapped.
    EXPECT_TRUE(VectorsNear(out.m_Center, Vector3f(0, -2, 0), 1e-5f));
    EXPECT_TRUE(VectorsNear(out.m_Extent, Vector3f(1, 0.5f, 1.5f), 1e-5f));
    // The local box must come from GetTransformInfo alone; going through the world box would
    // enclose it a second time and could enlarge it under rotation.
    EXPECT_EQ(renderer.worldCalls, 0);
}
