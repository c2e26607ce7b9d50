// The carve mesh builder: welding, the clean-up passes, adjacency, and
// cutting polygons by carve items (holes, half spaces, random convex
// polygons and planes checked by area).
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "Runtime/Navigation/Carving/CarveMeshBuilder.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"

namespace
{
const float kTol = 0.01f;

// Twice the signed (x, z) area; negative for the builder's winding.
float Area2(const dynamic_array<Vector3f>& p)
{
    float a = 0.0f;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const Vector3f& u = p[i];
        const Vector3f& v = p[(i + 1) % p.size()];
        // Cross product of neighbouring corners. The unit square (0, 0), (0, 1), (1, 1), (1, 0)
        // sums to 0 - 1 - 1 + 0 = -2, so callers multiply by -0.5 to get the area 1.
        a += u.x * v.z - v.x * u.z;
    }
    return a;
}

// Adds a clockwise polygon of (x, z) points at height 0, welding its corners.
void AddPolygon(CarveMeshBuilder& b, std::initializer_list<Vector2f> xz, int source)
{
    // Room for six corners, so a longer outline must not be passed in.
    uint16_t verts[6];
    int n = 0;
    for (const Vector2f& p : xz)
        verts[n++] = uint16_t(b.welder.FindOrAdd(Vector3f(p.x, 0.0f, p.y)));
    b.AddPolygon(verts, n, source);
}

dynamic_array<Vector3f> Positions(const CarveMeshBuilder& b, size_t k)
{
    dynamic_array<Vector3f> out(kMemTempAlloc);
    b.GetPolygonPositions(int(k), out);
    return out;
}

float TotalArea(const CarveMeshBuilder& b)
{
    // A polygon wound the wrong way would subtract its area, so the area checks also catch flipped
    // pieces.
    float sum = 0.0f;
    for (size_t k = 0; k < b.polys.size(); ++k)
        sum += -Area2(Positions(b, k)) * 0.5f;
    return sum;
}

// Item of the planes of a clockwise (x, z) outline.
CarveItem OutlineItem(std::initializer_list<Vector2f> xz, std::initializer_list<int> polys)
{
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    for (const Vector2f& p : xz)
        outline.push_back(Vector3f(p.x, 0.0f, p.y));
    // The numbers in polys name sources, not slots of the builder's polygon list; the test of
    // unlisted polygons depends on the difference.
    CarveItem item;
    PolygonEdgePlanes(outline, item.planes);
    for (int p : polys)
        item.polys.push_back(p);
    return item;
}

// Every polygon of the builder: convex, clockwise, at most 6 vertices.
void ExpectConvexPolygons(const CarveMeshBuilder& b)
{
    for (size_t k = 0; k < b.polys.size(); ++k)
    {
        ASSERT_GE(b.polys[k].vertCount, 3);
        ASSERT_LE(b.polys[k].vertCount, 6);
        dynamic_array<Vector3f> p = Positions(b, k);
        for (size_t i = 0; i < p.size(); ++i)
        {
            const Vector3f& a = p[i];
            const Vector3f& c = p[(i + 1) % p.size()];
            const Vector3f& d = p[(i + 2) % p.size()];
            // The cross product at each run of three corners must not turn left. The small
            // allowance lets collinear corners pass despite rounding.
            EXPECT_LE((c.x - a.x) * (d.z - a.z) - (c.z - a.z) * (d.x - a.x), 1e-6f) << "polygon " << k;
        }
    }
}
} // namespace

TEST(CarveWelder, FindOrAddWeldsWithinTheToleranceAndAddVertexNever)
{
    struct Case
    {
        Vector3f a;
        Vector3f b;
        bool welded;
    };
    // With a tolerance of 0.01 the welder's cells are 0.1 wide, which is why the pair 0.0999 and
    // 0.1001 falls into two different cells.
    Case cases[] = {
        {{1, 1, 1}, {1.005f, 1, 1}, true},
        {{1, 1, 1}, {1.011f, 1, 1}, false},
        {{1, 1, 1}, {1.006f, 1.006f, 1.006f}, false}, // 0.0104 apart
        // Either side of zero: truncation puts both in cell 0 of different
        // signs' ranges; the search covers the neighbouring cells.
        {{-0.004f, 0, 0}, {0.004f, 0, 0}, true},
        {{0.0999f, 0, 0}, {0.1001f, 0, 0}, true}, // across a cell boundary
        {{0, -5.0f, 3}, {0, -5.009f, 3}, true},
    };
    for (const Case& c : cases)
    {
        CarveMeshBuilder b;
        b.Init(kTol);
        int ia = b.welder.FindOrAdd(c.a);
        int ib = b.welder.FindOrAdd(c.b);
        // Equal indices mean that the second point was welded to the first, and the vertex count
        // confirms that nothing was appended.
        EXPECT_EQ(ia == ib, c.welded) << c.b.x << " " << c.b.y << " " << c.b.z;
        EXPECT_EQ(b.vertices.size(), c.welded ? 1u : 2u);

        CarveMeshBuilder plain;
        plain.Init(kTol);
        // The two calls append twins with indices 0 and 1. The weld that follows is expected to
        // return 1, the twin added last.
        EXPECT_NE(plain.AddVertex(c.a), plain.AddVertex(c.a));
        // Added vertices are found again by later welds.
        EXPECT_EQ(plain.welder.FindOrAdd(c.a), 1);
    }
}

TEST(CarveBuilder, CompactRemovesACollinearTriangleAndMergesItsShortEdgeEverywhere)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    // AddVertex is used here because FindOrAdd would weld v0 and v1, which are only 0.004 apart,
    // and the short edge would never exist.
    uint16_t v0 = uint16_t(b.AddVertex(Vector3f(0, 0, 0)));
    uint16_t v1 = uint16_t(b.AddVertex(Vector3f(0.004f, 0, 0)));
    uint16_t v2 = uint16_t(b.AddVertex(Vector3f(1, 0, 0)));
    uint16_t tri[3] = {v0, v1, v2};
    b.AddPolygon(tri, 3, 0);
    uint16_t q1 = uint16_t(b.AddVertex(Vector3f(0, 0, -1)));
    uint16_t q2 = uint16_t(b.AddVertex(Vector3f(-1, 0, -1)));
    uint16_t q3 = uint16_t(b.AddVertex(Vector3f(-1, 0, 0)));
    // The quad shares v0 with the triangle, so it shows whether merging the short edge also
    // reaches polygons other than the one that had it.
    uint16_t quad[4] = {v0, q1, q2, q3};
    b.AddPolygon(quad, 4, 1);
    // Checks the test's own input: a quad wound the wrong way could be dropped as thin and hide
    // what is being tested.
    ASSERT_LT(Area2(Positions(b, 1)), 0.0f);
    b.Compact();
    ASSERT_EQ(b.polys.size(), 1u);
    EXPECT_EQ(b.sources[0], 1);
    dynamic_array<Vector3f> p = Positions(b, 0);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], Vector3f(0.004f, 0, 0)) << "the short edge's first vertex became its second";
    // Six vertices went in. The replaced v0 and the triangle's far corner v2 are no longer used,
    // which leaves four.
    EXPECT_EQ(b.vertices.size(), 4u);
}

TEST(CarveBuilder, RepeatedVerticesGoAndShortPolygonsWithThem)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    // The points lie at least 1 apart in x, so only a repeated index can count as a repeated
    // vertex, never mere closeness.
    for (int i = 0; i < 10; ++i)
        b.AddVertex(Vector3f(float(i), 0, float(i * i)));
    struct Case
    {
        std::vector<uint16_t> in;
        std::vector<uint16_t> out; // empty: removed
    };
    // In {4, 7, 9, 4} the leading 4 goes and the closing one stays. {5, 5, 6} shrinks to two
    // corners, too few for a polygon, so it is removed whole.
    Case cases[] = {
        {{4, 4, 7, 9}, {4, 7, 9}},    {{4, 7, 9, 4}, {7, 9, 4}}, // the later of the last and first is the first
        {{1, 2, 2, 2, 3}, {1, 2, 3}}, {{5, 5, 6}, {}},           {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
        b.AddPolygon(c.in.data(), int(c.in.size()), int(c.in.size()));
    b.RemoveRepeatedVertices();
    ASSERT_EQ(b.polys.size(), 4u);
    // The removed slot took the last polygon.
    size_t expectedOrder[4] = {0, 1, 2, 4};
    for (size_t k = 0; k < 4; ++k)
    {
        const std::vector<uint16_t>& want = cases[expectedOrder[k]].out;
        ASSERT_EQ(b.polys[k].vertCount, want.size()) << k;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(b.polys[k].verts[i], want[i]) << k;
    }
}

TEST(CarveBuilder, CompactVerticesNumbersByFirstUseAndAdjacencyPairsSharedEdges)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    // Unused vertices in between; two squares sharing the edge x = 1.
    Vector3f pos[8] = {{9, 0, 9}, {1, 0, 1}, {0, 0, 0}, {8, 0, 8}, {0, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}};
    for (const Vector3f& p : pos)
        b.AddVertex(p);
    // By position, left is (0, 0), (0, 1), (1, 1), (1, 0), and right starts with the same edge x =
    // 1 in the opposite direction.
    uint16_t left[4] = {2, 4, 1, 5};
    uint16_t right[4] = {5, 1, 6, 7};
    b.AddPolygon(left, 4, 0);
    b.AddPolygon(right, 4, 1);
    b.Compact();
    ASSERT_EQ(b.polys.size(), 2u);
    ASSERT_EQ(b.vertices.size(), 6u);
    // Numbers follow the first use while walking the polygons: old 2, 4, 1, 5 become 0, 1, 2, 3,
    // then right adds old 6 and 7 as 4 and 5.
    uint16_t wantLeft[4] = {0, 1, 2, 3};
    uint16_t wantRight[4] = {3, 2, 4, 5};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b.polys[0].verts[i], wantLeft[i]);
        EXPECT_EQ(b.polys[1].verts[i], wantRight[i]);
    }
    EXPECT_EQ(b.vertices[0], pos[2]);
    EXPECT_EQ(b.vertices[5], pos[7]);
    // The shared edge is left's edge 2 (1 -> 5) and right's edge 0 (5 -> 1).
    uint16_t wantLeftNeis[4] = {0, 0, 2, 0};
    // An entry is the neighbour's polygon index plus one, and 0 means no neighbour. Left therefore
    // holds 2 for polygon 1, and right holds 1 for polygon 0.
    uint16_t wantRightNeis[4] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(b.polys[0].neis[i], wantLeftNeis[i]) << i;
        EXPECT_EQ(b.polys[1].neis[i], wantRightNeis[i]) << i;
    }
}

TEST(CarveBuilder, ThinPolygonTest)
{
    struct Case
    {
        std::vector<Vector3f> v;
        bool thin;
    };
    // The area test is signed, so the second triangle counts as thin for its winding alone
    // although it is as large as the first.
    Case cases[] = {
        {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, false},
        {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, true}, // wound the other way
        {{{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}}, true},
        {{{0, 0, 0}, {0, 0, 1}}, true},
        // area2 against 0.01 * tolerance * the longest reach (1): a sliver
        // below 1e-4, a polygon above.
        {{{0, 0, 0}, {0, 0, 5e-5f}, {1, 0, 0}}, true},
        {{{0, 0, 0}, {0, 0, 2e-4f}, {1, 0, 0}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsThinPolygon(c.v.data(), int(c.v.size()), kTol), c.thin) << c.v.size() << " " << c.v[1].z;
}

TEST(CarveCut, PolygonInsideAVolumeGoesAndOneTouchingWithinToleranceKeepsItsShape)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    AddPolygon(b, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0);
    dynamic_array<CarveItem> items(kMemTempAlloc);
    // The volume reaches 1 past the square on each side, so nothing of it is left; Carve must
    // still report a cut.
    items.push_back(OutlineItem({{-1, -1}, {-1, 2}, {2, 2}, {2, -1}}, {0}));
    EXPECT_TRUE(b.Carve(items));
    EXPECT_TRUE(b.polys.empty());

    // A volume whose side lies within the tolerance of the square's edge.
    CarveMeshBuilder t;
    t.Init(kTol);
    AddPolygon(t, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0);
    items.clear();
    // The volume overlaps the square by a strip 0.004 wide, less than the tolerance of 0.01.
    // Cutting it off would leave an area of 0.996, which the check below would reject.
    items.push_back(OutlineItem({{-1, -1}, {-1, 2}, {0.004f, 2}, {0.004f, -1}}, {0}));
    t.Carve(items);
    t.Compact();
    EXPECT_NEAR(TotalArea(t), 1.0f, 1e-5f);
    ASSERT_EQ(t.polys.size(), 1u);
    EXPECT_EQ(t.vertices.size(), 4u) << "no new vertex";
}

TEST(CarveCut, UnlistedPolygonsAreNeverCutAndKeepTheirOrder)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    // The sources are added as 1, 0, 2 so that slot and source differ. The item lists source 0,
    // which sits in slot 1.
    AddPolygon(b, {{2, 0}, {2, 1}, {3, 1}, {3, 0}}, 1);
    AddPolygon(b, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0);
    AddPolygon(b, {{4, 0}, {4, 1}, {5, 1}, {5, 0}}, 2);
    dynamic_array<CarveItem> items(kMemTempAlloc);
    // The strip runs from x = -10 to 10 and so crosses all three squares; only the list of
    // polygons keeps the other two whole.
    items.push_back(OutlineItem({{-10, 0.25f}, {-10, 0.75f}, {10, 0.75f}, {10, 0.25f}}, {0}));
    EXPECT_TRUE(b.Carve(items));
    // The strip splits the listed square into two separate halves, so at least two pieces join the
    // two untouched squares.
    ASSERT_GE(b.polys.size(), 4u);
    EXPECT_EQ(b.sources[0], 1);
    EXPECT_EQ(b.sources[1], 2);
    // Uncut polygons close ranks at the front and the pieces follow them, each with the source of
    // the square it came from.
    for (size_t k = 2; k < b.polys.size(); ++k)
    {
        EXPECT_EQ(b.sources[k], 0);
        EXPECT_EQ(b.polys[k].carved, 1);
    }
    EXPECT_EQ(b.polys[0].carved, 0);
    EXPECT_NEAR(TotalArea(b), 1.0f + 1.0f + 0.5f, 1e-5f);

    // No polygon has source 7, so Carve has nothing to cut, returns false and leaves the builder
    // as it was.
    items[0].polys[0] = 7;
    CarveMeshBuilder none;
    none.Init(kTol);
    AddPolygon(none, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 0);
    EXPECT_FALSE(none.Carve(items));
    EXPECT_EQ(none.polys.size(), 1u);
}

TEST(CarveCut, HalfSpaceLeavesConvexPiecesCoveringTheOuterHalf)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    AddPolygon(b, {{0, 0}, {0, 2}, {2, 2}, {2, 0}}, 0);
    // One plane is enough for a volume, which is then unbounded. At x = 0 the plane gives -1,
    // inside; at x = 2 it gives 1, outside.
    CarveItem item;
    item.planes.push_back(Vector4f(1, 0, 0, -1)); // inside: x <= 1
    item.polys.push_back(0);
    dynamic_array<CarveItem> items(kMemTempAlloc);
    items.push_back(item);
    EXPECT_TRUE(b.Carve(items));
    b.Compact();
    ExpectConvexPolygons(b);
    EXPECT_NEAR(TotalArea(b), 2.0f, 1e-5f);
    // This holds only after Compact, which drops unused vertices; the square's old corners at x =
    // 0 would fail it.
    for (const Vector3f& v : b.vertices)
        EXPECT_GE(v.x, 1.0f - kTol);
}

TEST(CarveCut, BoxInTheMiddleLeavesARingAroundTheHole)
{
    CarveMeshBuilder b;
    b.Init(kTol);
    AddPolygon(b, {{0, 0}, {0, 4}, {4, 4}, {4, 0}}, 0);
    dynamic_array<CarveItem> items(kMemTempAlloc);
    items.push_back(OutlineItem({{1.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 1.5f}}, {0}));
    EXPECT_TRUE(b.Carve(items));
    b.Compact();
    ExpectConvexPolygons(b);
    // The 4 by 4 square has area 16 and the hole takes 1.
    EXPECT_NEAR(TotalArea(b), 15.0f, 1e-4f);
    // Nothing covers the hole's centre, and every polygon has a neighbour.
    for (size_t k = 0; k < b.polys.size(); ++k)
    {
        dynamic_array<Vector3f> p = Positions(b, k);
        // The point (2, 2) is inside a clockwise polygon unless it lies left of some edge. A point
        // exactly on an edge counts as inside, so a piece touching the centre fails too.
        bool inside = true;
        for (size_t i = 0; i < p.size(); ++i)
        {
            const Vector3f& a = p[i];
            const Vector3f& c = p[(i + 1) % p.size()];
            if ((c.x - a.x) * (2.0f - a.z) - (c.z - a.z) * (2.0f - a.x) > 0.0f)
                inside = false;
        }
        EXPECT_FALSE(inside) << "polygon " << k;
        int links = 0;
        for (int i = 0; i < b.polys[k].vertCount; ++i)
            links += b.polys[k].neis[i] != 0;
        EXPECT_GT(links, 0) << "polygon " << k;
    }
}

TEST(CarveCut, RandomConvexPolygonsCutByRandomPlanesKeepTheOutsideArea)
{
    // The fixed seed makes the round number in a failure message lead back to the same polygon and
    // planes on a rerun of the same build.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    int cutCases = 0;
    for (int round = 0; round < 300; ++round)
    {
        // The hull of random points, at most 6 vertices.
        dynamic_array<Vector2f> pts(kMemTempAlloc);
        for (int i = 0; i < 6; ++i)
            pts.push_back(Vector2f(coord(rng), coord(rng)));
        // Six points give a hull of at most six corners, which fits verts. Hulls that collapse to
        // a point or a line are skipped.
        dynamic_array<Vector2f> hull(kMemTempAlloc);
        ConvexHull2D(pts, hull);
        if (hull.size() < 3)
            continue;
        // The tolerance of a 10 m tile.
        CarveMeshBuilder b;
        // The tolerance comes to about 0.0006, much finer than in the other tests.
        b.Init(10.0f / 16384.0f);
        uint16_t verts[6];
        dynamic_array<Vector3f> poly(kMemTempAlloc);
        for (size_t i = 0; i < hull.size(); ++i)
        {
            poly.push_back(Vector3f(hull[i].x, 0.0f, hull[i].y));
            verts[i] = uint16_t(b.AddVertex(poly.back()));
        }
        b.AddPolygon(verts, int(hull.size()), 0);

        // One to three random vertical planes; the volume is their
        // intersection.
        CarveItem item;
        item.polys.push_back(0);
        // Rounds 0, 1 and 2 use one, two and three planes, and then the pattern repeats.
        int planeCount = 1 + round % 3;
        for (int p = 0; p < planeCount; ++p)
        {
            float a = angle(rng);
            // The normals have unit length, so each plane passes within 1.5 of the origin while
            // the points spread to 3, and most rounds should get a real cut.
            float off = coord(rng) * 0.5f;
            item.planes.push_back(Vector4f(std::cos(a), 0.0f, std::sin(a), off));
        }
        float inside = 0.0f;
        {
            // Clipping to the planes gives the overlap without the builder, as a second way to
            // reach the expected area. It works on a copy because poly is still needed for the
            // total.
            dynamic_array<Vector3f> in = poly;
            dynamic_array<Vector3f> scratch(kMemTempAlloc);
            ClipPolygonByPlanes(in, item.planes, scratch);
            if (in.size() >= 3)
                inside = -Area2(in) * 0.5f;
        }
        float total = -Area2(poly) * 0.5f;
        dynamic_array<CarveItem> items(kMemTempAlloc);
        items.push_back(item);
        bool cut = b.Carve(items);
        b.Compact();
        if (!cut)
        {
            // No cut is accepted only when the overlap is next to nothing, so an overlap the
            // builder missed is still caught.
            EXPECT_LT(inside, 1e-3f) << "round " << round;
            continue;
        }
        ++cutCases;
        ExpectConvexPolygons(b);
        EXPECT_NEAR(TotalArea(b), total - inside, 2e-3f) << "round " << round;
        for (size_t k = 0; k < b.polys.size(); ++k)
            EXPECT_EQ(b.sources[k], 0);
    }
    // Without this count the test would also pass if Carve refused nearly every round.
    EXPECT_GT(cutCases, 100);
}

TEST(CarveCut, MergeConvexPairJoinsTrianglesAcrossTheirSharedEdgeOnlyWhenConvex)
{
    CarvePolygon merged(kMemTempAlloc);
    // The triangles run along the diagonal (0, 0) to (1, 1) in opposite directions and join into
    // the unit square.
    std::vector<Vector3f> ta = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    std::vector<Vector3f> tb = {{0, 0, 0}, {1, 0, 1}, {1, 0, 0}};
    // Its third corner has z 0.6 above x 0.4, on the same side of the diagonal as ta, so the
    // joined outline would bend inwards there.
    std::vector<Vector3f> dent = {{0, 0, 0}, {1, 0, 1}, {0.4f, 0, 0.6f}};
    auto Make = [](const std::vector<Vector3f>& v) {
        CarvePolygon p(kMemTempAlloc);
        p.assign(v.begin(), v.end());
        return p;
    };
    ASSERT_TRUE(MergeConvexPair(merged, Make(ta), Make(tb)));
    EXPECT_EQ(merged.size(), 4u);
    EXPECT_TRUE(IsStrictlyConvexXZ(merged));
    EXPECT_NEAR(-Area2(merged) * 0.5f, 1.0f, 1e-6f);
    EXPECT_FALSE(MergeConvexPair(merged, Make(ta), Make(dent))) << "the join would be reflex";
    std::vector<Vector3f> apart = {{5, 0, 5}, {6, 0, 6}, {6, 0, 5}};
    EXPECT_FALSE(MergeConvexPair(merged, Make(ta), Make(apart))) << "no shared edge";
}
