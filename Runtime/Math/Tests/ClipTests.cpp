#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/PolygonClipping.h"
#include "Runtime/Math/Geometry/ShadowCasterVolume.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

using mathtest::VectorsNear;

namespace
{
const Vector3f kSquare[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
const Vector3f kSentinel(9, 9, 9);

struct ClipResult
{
    bool kept;
    int count;
    std::vector<Vector3f> out;
    std::vector<Vector3f> cuts;
};

// Clips with room for the worst case; preCuts points already sit in the cut
// buffer so growth across calls shows.
ClipResult Clip(const Vector3f* in, int count, const Plane& plane, int preCuts = 0)
{
    ClipResult r;
    std::vector<Vector3f> out(size_t(GetClipPolygonOutputCapacity(count) + 1), kSentinel);
    std::vector<Vector3f> cuts(size_t(preCuts + count + 1), kSentinel);
    int outCount = -1;
    int cutCount = preCuts;
    r.kept = ClipPolygonAgainstPlane(count, in, plane, outCount, out.data(), cutCount, cuts.data());
    r.count = outCount;
    EXPECT_EQ(out[size_t(GetClipPolygonOutputCapacity(count))], kSentinel) << "wrote past the output room";
    EXPECT_EQ(cuts[size_t(preCuts + count)], kSentinel) << "wrote past the cut room";
    r.out.assign(out.begin(), out.begin() + (outCount > 0 ? outCount : 0));
    r.cuts.assign(cuts.begin() + preCuts, cuts.begin() + cutCount);
    return r;
}

// Six inward faces of the box [-h, h]³ as one polyhedron.
void CubePolyhedron(float h, std::vector<Vector3f>& vertices, std::vector<uint8_t>& counts)
{
    Vector3f c[8];
    GetMinMaxAABBCorners(MinMaxAABB(Vector3f(-h, -h, -h), Vector3f(h, h, h)), c);
    const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    for (const auto& f : faces)
    {
        for (int i : f)
            vertices.push_back(c[i]);
        counts.push_back(4);
    }
}
}

TEST(GeometryClip, PolygonAgainstPlane)
{
    // Fully in front: the same four vertices, starting with v1.
    ClipResult r = Clip(kSquare, 4, Plane(0, 0, 1, 1));
    EXPECT_TRUE(r.kept);
    ASSERT_EQ(r.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.out[size_t(i)], kSquare[(i + 1) % 4]) << i;
    EXPECT_TRUE(r.cuts.empty());

    // Fully behind.
    r = Clip(kSquare, 4, Plane(0, 0, 1, -1));
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(r.cuts.empty());

    // Cut through the middle (keep x >= 0), after three earlier cut points.
    r = Clip(kSquare, 4, Plane(1, 0, 0, 0), 3);
    EXPECT_TRUE(r.kept);
    ASSERT_EQ(r.count, 4);
    const Vector3f half[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(VectorsNear(r.out[size_t(i)], half[i], 1e-6f)) << i;
    ASSERT_EQ(r.cuts.size(), 2u);
    EXPECT_TRUE(VectorsNear(r.cuts[0], half[0], 1e-6f));
    EXPECT_TRUE(VectorsNear(r.cuts[1], half[3], 1e-6f));

    // Vertices exactly on the plane count as in front; the edges into and
    // out of them still cross at t = 1 and t = 0, so each comes out twice.
    r = Clip(kSquare, 4, Plane(1, 0, 0, -1)); // keep x >= 1: one edge
    EXPECT_TRUE(r.kept);
    ASSERT_EQ(r.count, 4);
    const Vector3f edge[4] = {{1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(VectorsNear(r.out[size_t(i)], edge[i], 1e-6f)) << i;
    EXPECT_EQ(r.cuts.size(), 2u);

    // Fewer than three vertices: nothing.
    r = Clip(kSquare, 2, Plane(0, 0, 1, 1));
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.count, 0);
}

TEST(GeometryClip, ResultsOf256VerticesAndMoreAreKept)
{
    // A convex 255-gon with one vertex cut off gives 256 vertices, which a
    // byte-sized count would turn into 0 (vanished).
    std::vector<Vector3f> polygon(255);
    for (int i = 0; i < 255; ++i)
    {
        const float a = 2.0f * 3.14159265f * float(i) / 255.0f;
        polygon[size_t(i)] = Vector3f(std::cos(a), std::sin(a), 0);
    }
    ClipResult r = Clip(polygon.data(), 255, Plane(-1, 0, 0, 0.9999f)); // keep x <= 0.9999: drops vertex 0
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(r.count, 256);
    EXPECT_EQ(r.cuts.size(), 2u);

    // A loop crossing the plane on every edge reaches the stated room.
    const Vector3f zigzag[4] = {{1, 0, 0}, {-1, 1, 0}, {1, 2, 0}, {-1, 3, 0}};
    r = Clip(zigzag, 4, Plane(1, 0, 0, 0));
    EXPECT_EQ(r.count, GetClipPolygonOutputCapacity(4));
    EXPECT_EQ(r.cuts.size(), 4u);
}

TEST(GeometryClip, ShadowCasterVolume)
{
    const MinMaxAABB box(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    const Vector3f lightDown(0, -1, 0); // casters lie above: rays go up to y = 1

    // A slice inside the box: its 24 face vertices, each with its exit point.
    Vector3f inner[8];
    GetMinMaxAABBCorners(MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)), inner);
    ShadowCasterPoints out;
    CalculateShadowCasterVolumePoints(inner, lightDown, box, out);
    ASSERT_EQ(out.size(), 48u);
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_TRUE(MinMaxAABB(inner[0], inner[6]).IsInside(out[i])) << i;
        EXPECT_EQ(out[i + 1], Vector3f(out[i].x, 1, out[i].z)) << i;
    }

    // A slice outside the box appends nothing and keeps what was there.
    Vector3f outside[8];
    GetMinMaxAABBCorners(MinMaxAABB(Vector3f(3, 3, 3), Vector3f(4, 4, 4)), outside);
    out.assign(1, kSentinel);
    CalculateShadowCasterVolumePoints(outside, lightDown, box, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], kSentinel);

    // A slice larger than the box on every side is clipped to it: the
    // vertices are the box's own faces.
    Vector3f large[8];
    GetMinMaxAABBCorners(MinMaxAABB(Vector3f(-3, -2, -4), Vector3f(2, 3, 5)), large);
    out.clear();
    CalculateShadowCasterVolumePoints(large, lightDown, box, out);
    ASSERT_FALSE(out.empty());
    MinMaxAABB covered;
    for (size_t i = 0; i < out.size(); i += 2)
    {
        EXPECT_TRUE(MinMaxAABB(Vector3f(-1.0001f, -1.0001f, -1.0001f), Vector3f(1.0001f, 1.0001f, 1.0001f)).IsInside(out[i])) << i;
        EXPECT_TRUE(VectorsNear(out[i + 1], Vector3f(out[i].x, 1, out[i].z), 1e-5f)) << i;
        covered.Encapsulate(out[i]);
    }
    EXPECT_TRUE(VectorsNear(covered.m_Min, box.m_Min, 1e-5f));
    EXPECT_TRUE(VectorsNear(covered.m_Max, box.m_Max, 1e-5f));
}

TEST(GeometryClip, TwistedSliceOutgrowsTheLocalBuffers)
{
    // Corners this far out of a box ordering make the cap faces wind back and
    // forth, so the clipped volume holds more than 256 vertices.
    const Vector3f twisted[8] = {
        {-16.0302982f, 1.96597123f, 1.17315161f},  {12.8835135f, -2.30106068f, -7.74516153f},   {-1.88319242f, -1.28487563f, 0.071218878f},
        {11.0898008f, 0.117533609f, -1.80523074f}, {2.63900757f, 1.21858823f, -2.28727698f},    {-5.11330938f, 0.307194769f, 4.10074043f},
        {2.84792733f, 1.70654881f, -1.82367635f},  {-3.92602849f, -2.51214576f, -0.115446433f},
    };
    const MinMaxAABB box(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    const MinMaxAABB slack(Vector3f(-1.0001f, -1.0001f, -1.0001f), Vector3f(1.0001f, 1.0001f, 1.0001f));
    ShadowCasterPoints out;
    CalculateShadowCasterVolumePoints(twisted, Vector3f(0, -1, 0), box, out);
    // Vertices and exit points both lie in the box (a vertex rounded just
    // past a face has no exit point, so they need not alternate).
    EXPECT_GT(out.size(), 2u * 256u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(slack.IsInside(out[i])) << i;
}

TEST(GeometryClip, PolyhedronProjectedBounds)
{
    std::vector<Vector3f> vertices;
    std::vector<uint8_t> counts;
    CubePolyhedron(1.0f, vertices, counts);

    // Identity projection, clipped at x <= 0.5: the bounds of what is left.
    MinMaxAABB box;
    ClipPolyhedronAndProjectBounds(vertices.data(), counts.data(), int(counts.size()), Plane(-1, 0, 0, 0.5f), Matrix4x4f::identity, box);
    EXPECT_TRUE(VectorsNear(box.m_Min, Vector3f(-1, -1, -1), 1e-6f));
    EXPECT_TRUE(VectorsNear(box.m_Max, Vector3f(0.5f, 1, 1), 1e-6f));

    // Incoming contents are kept; z is not clamped, x and y are.
    box = MinMaxAABB(Vector3f(0, 0, -7), Vector3f(0, 0, 0));
    std::vector<Vector3f> bigVertices;
    std::vector<uint8_t> bigCounts;
    CubePolyhedron(3.0f, bigVertices, bigCounts);
    ClipPolyhedronAndProjectBounds(bigVertices.data(), bigCounts.data(), 6, Plane(0, 0, 1, 10), Matrix4x4f::identity, box);
    EXPECT_EQ(box, MinMaxAABB(Vector3f(-1, -1, -7), Vector3f(1, 1, 3)));

    // Through a perspective camera: a volume far in front stays inside the
    // view; one around the camera's view covers it exactly.
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    const Plane nearPlane(0, 0, -1, -0.3f); // keep z <= -0.3
    std::vector<Vector3f> far;
    for (const Vector3f& v : vertices)
        far.push_back(v + Vector3f(0, 0, -50));
    box = MinMaxAABB();
    ClipPolyhedronAndProjectBounds(far.data(), counts.data(), 6, nearPlane, projection, box);
    EXPECT_GT(box.m_Min.x, -0.1f);
    EXPECT_LT(box.m_Max.x, 0.1f);
    EXPECT_GT(box.m_Min.y, -0.1f);
    EXPECT_LT(box.m_Max.y, 0.1f);

    std::vector<Vector3f> around;
    for (const Vector3f& v : vertices)
        around.push_back(v * 100.0f);
    box = MinMaxAABB();
    ClipPolyhedronAndProjectBounds(around.data(), counts.data(), 6, nearPlane, projection, box);
    EXPECT_EQ(box.m_Min.x, -1.0f);
    EXPECT_EQ(box.m_Min.y, -1.0f);
    EXPECT_EQ(box.m_Max.x, 1.0f);
    EXPECT_EQ(box.m_Max.y, 1.0f);

    // A vertex with w = 0 folds in the origin.
    Matrix4x4f wIsX = Matrix4x4f::identity;
    wIsX.Get(3, 3) = 0;
    wIsX.Get(3, 0) = 1;
    const Vector3f tri[3] = {{0, 5, 5}, {2, 0, 4}, {2, 2, 4}};
    const uint8_t triCount = 3;
    box = MinMaxAABB();
    ClipPolyhedronAndProjectBounds(tri, &triCount, 1, Plane(0, 0, 1, 10), wIsX, box);
    EXPECT_EQ(box.m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Max, Vector3f(1, 1, 2));
}

TEST(GeometryClip, PolyhedraPastTheOldLocalLimits)
{
    // 100 faces of 4 vertices (400 vertices) and one face of 255: more than
    // 128 vertices or 64 faces of local storage would hold.
    std::vector<Vector3f> vertices;
    std::vector<uint8_t> counts;
    for (int f = 0; f < 100; ++f)
    {
        const float z = -0.5f + float(f) * 0.001f;
        const Vector3f quad[4] = {{-0.1f, -0.1f, z}, {0.1f, -0.1f, z}, {0.1f, 0.1f, z}, {-0.1f, 0.1f, z}};
        vertices.insert(vertices.end(), quad, quad + 4);
        counts.push_back(4);
    }
    for (int i = 0; i < 255; ++i)
    {
        const float a = 2.0f * 3.14159265f * float(i) / 255.0f;
        vertices.push_back(Vector3f(0.3f + 0.6f * std::cos(a), 0.6f * std::sin(a), 0.25f));
    }
    counts.push_back(255);

    // Keep x <= 0.85: the 255-gon loses its tip and clips to 256 vertices.
    MinMaxAABB box;
    ClipPolyhedronAndProjectBounds(vertices.data(), counts.data(), int(counts.size()), Plane(-1, 0, 0, 0.85f), Matrix4x4f::identity, box);
    EXPECT_NEAR(box.m_Min.x, -0.3f, 1e-4f);
    EXPECT_NEAR(box.m_Max.x, 0.85f, 1e-6f);
    EXPECT_NEAR(box.m_Min.y, -0.6f, 1e-4f);
    EXPECT_NEAR(box.m_Max.y, 0.6f, 1e-4f);
    EXPECT_NEAR(box.m_Min.z, -0.5f, 1e-6f);
    EXPECT_NEAR(box.m_Max.z, 0.25f, 1e-6f);
}
