// One tile rebuilt with carve shapes, against tiles of the project's tile
// writer: the baked tile lookup and its trees, the carved tile's holes,
// heights, detail meshes and portals, the shapes that change nothing, and
// the failures.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/Navigation/Carving/CarvedTile.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

namespace
{
const float kTileSize = 10.0f;
const float kHeight = 2.0f; // agent height
const float kRadius = 0.5f; // agent radius

// The height stays within 0.05 of zero, which keeps the floor inside the slabs of the boxes below
// while still making wrong heights visible.
float Bump(float x, float z) { return 0.05f * std::sin(x * 0.4f) * std::cos(z * 0.3f); }

// The quad count is per side: 4 gives sixteen quads, each 2.5 wide. Without the bump, the height
// function of the description keeps its default.
std::vector<unsigned char> FloorTile(int quads, bool bump, bool detailCentre, int borderPoints = 0)
{
    NavTileDesc desc;
    desc.tileSize = kTileSize;
    desc.cellSize = 0.1f;
    if (bump)
        desc.height = Bump;
    desc.detailCentre = detailCentre;
    desc.borderDetailPoints = borderPoints;
    return WriteNavMeshTile(desc, MakeNavFloorSoup(1, 1, kTileSize, quads));
}

// The box turns about y only, so its height is unaffected while the x and z bounds mix both
// extents. At 30 degrees, extents of 0.8 and 0.3 give a half size of 0.8 * 0.866 + 0.3 * 0.5 =
// 0.843 in x. A capsule gets the same box bounds.
CarveShape BoxShape(const Vector3f& centre, const Vector3f& extents, float yawDegrees = 0.0f, int kind = kCarveShapeBox)
{
    float c = std::cos(yawDegrees * 3.14159265f / 180.0f);
    float s = std::sin(yawDegrees * 3.14159265f / 180.0f);
    CarveShape shape;
    shape.kind = kind;
    shape.centre = centre;
    shape.extents = extents;
    shape.xAxis = Vector3f(c, 0, -s);
    shape.yAxis = Vector3f(0, 1, 0);
    shape.zAxis = Vector3f(s, 0, c);
    Vector3f half(extents.x * std::fabs(c) + extents.z * std::fabs(s), extents.y, extents.x * std::fabs(s) + extents.z * std::fabs(c));
    shape.bounds = MinMaxAABB(centre - half, centre + half);
    return shape;
}

// Owns the tile bytes and frees them with NavFree when it goes out of scope. Pass it by reference:
// a copy would hold the same pointer and free it again.
struct Carved
{
    CarveStatus status = kCarveStatusInvalid;
    unsigned char* data = nullptr;
    int size = 0;
    ~Carved() { NavFree(data); }
};

// With no shapes the count is zero and the shape pointer may be null, so the builder has to go by
// the count.
void Carve(Carved& out, const std::vector<unsigned char>& baked, const std::vector<CarveShape>& shapes)
{
    out.status = BuildCarvedTile(out.data, out.size, baked.data(), int(baked.size()), int(shapes.size()), shapes.data(), kHeight, kRadius,
                                 kTileSize);
}

TileView View(const unsigned char* data, int size)
{
    // ASSERT macros need a function returning void, so a failed parse is only recorded here and
    // the calling test carries on with the view.
    TileView view;
    EXPECT_TRUE(ParseTileView(data, size, view));
    return view;
}

const float* Vert(const TileView& v, int i) { return &v.verts[i * 3]; }

// The terms are swapped against the usual shoelace sum, so polygons wound clockwise in (x, z) come
// out positive. One wound the other way would subtract from the tile's total and upset the area
// checks.
float PolygonArea(const TileView& v, int p)
{
    const NavPoly& poly = v.polys[p];
    float a = 0.0f;
    for (int i = 0; i < poly.vertCount; ++i)
    {
        const float* u = Vert(v, poly.verts[i]);
        const float* w = Vert(v, poly.verts[(i + 1) % poly.vertCount]);
        a += u[2] * w[0] - w[2] * u[0];
    }
    return a * 0.5f;
}

float TileArea(const TileView& v)
{
    float sum = 0.0f;
    for (int p = 0; p < v.header->polyCount; ++p)
        sum += PolygonArea(v, p);
    return sum;
}

// A detail triangle's corners in world space.
void DetailTriangle(const TileView& v, int p, int t, const float* out[3])
{
    const NavPoly& poly = v.polys[p];
    const NavPolyDetail& dm = v.detailMeshes[p];
    // Corner numbers below the polygon's vertex count name its own vertices; higher ones continue
    // into its detail vertices. In a quad whose vertBase is 10, corner 2 is the polygon's third
    // vertex and corner 4 is detail vertex 10.
    const NavDetailTri& tri = v.detailTris[dm.triBase + uint32_t(t)];
    for (int k = 0; k < 3; ++k)
        out[k] = tri.v[k] < poly.vertCount ? Vert(v, poly.verts[tri.v[k]]) : &v.detailVerts[(dm.vertBase + tri.v[k] - poly.vertCount) * 3];
}

// The baked detail surface's height under (x, z).
bool SurfaceHeight(const TileView& v, const float p[3], float& height)
{
    // The first triangle that covers the point decides, so this suits a surface with a single
    // layer. Where floors overlap it would report whichever polygon comes first.
    for (int poly = 0; poly < v.header->polyCount; ++poly)
        for (int t = 0; t < v.detailMeshes[poly].triCount; ++t)
        {
            const float* c[3];
            DetailTriangle(v, poly, t, c);
            if (ClosestHeightPointTriangle(p, c[0], c[1], c[2], height))
                return true;
        }
    return false;
}

// Gives the expected hole from the convex helpers: the corners seen from above, their hull, then
// the hull moved out by the agent radius. An upright box with extents of 0.5 is 1 wide, becomes 2
// wide and gives an area of 4. Position does not affect area, so the origin serves as the tile
// centre.
float FootprintArea(const CarveShape& shape)
{
    Vector3f corners[8];
    CarveBoxPoints(shape, Vector3f(0, 0, 0), corners);
    dynamic_array<Vector2f> pts(kMemTempAlloc), hull(kMemTempAlloc), offset(kMemTempAlloc);
    for (const Vector3f& c : corners)
        pts.push_back(Vector2f(c.x, c.z));
    ConvexHull2D(pts, hull);
    OffsetConvexPolygon2D(hull, kRadius, offset);
    float a = 0.0f;
    for (size_t i = 0; i < offset.size(); ++i)
    {
        const Vector2f& u = offset[i];
        const Vector2f& w = offset[(i + 1) % offset.size()];
        a += u.y * w.x - w.y * u.x;
    }
    return a * 0.5f;
}

// The baked polygon with the same vertex positions, or -1 (heights of
// vertices shared with cut polygons are sampled again, within rounding).
int SameBakedPolygon(const TileView& view, int p, const TileView& baked)
{
    // Vertices are compared in step from the first one, so a polygon that lists the same corners
    // from another start counts as different.
    const NavPoly& a = view.polys[p];
    for (int q = 0; q < baked.header->polyCount; ++q)
    {
        const NavPoly& b = baked.polys[q];
        if (a.vertCount != b.vertCount)
            continue;
        bool equal = true;
        for (int k = 0; k < a.vertCount && equal; ++k)
        {
            const float* u = Vert(view, a.verts[k]);
            const float* w = Vert(baked, b.verts[k]);
            equal = u[0] == w[0] && u[2] == w[2] && std::fabs(u[1] - w[1]) < 1e-5f;
        }
        if (equal)
            return q;
    }
    return -1;
}

// Keeps one entry per Process call in batches and the triangle numbers of all calls in one list,
// so a test can check the split and the contents separately.
struct CountTriangles : DetailTriangleQuery
{
    std::vector<int> batches;
    std::vector<int> triangles;
    void Process(const BakedTileLookup&, const PolygonDetailRecord&, const int* t, int count) override
    {
        batches.push_back(count);
        triangles.insert(triangles.end(), t, t + count);
    }
};

// While this is nonzero the allocation hook returns null. Free and Realloc ignore it, so memory
// handed out earlier can still be released.
int g_FailAllocations = 0;
void* FailingAlloc(size_t size) { return g_FailAllocations ? nullptr : std::malloc(size); }
void Free(void* p) { std::free(p); }
void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
} // namespace

TEST(BakedTileLookup, SmallPolygonsHaveNoTreeAndQueriesVisitAllTheirTriangles)
{
    std::vector<unsigned char> tile = FloorTile(2, true, false);
    TileView view = View(tile.data(), int(tile.size()));
    Vector3f centre(5, 0, 5);
    BakedTileLookup lookup;
    BuildBakedTileLookup(view, centre, lookup);
    ASSERT_EQ(lookup.polygons.size(), size_t(view.header->polyCount));
    EXPECT_TRUE(lookup.nodes.empty());
    for (size_t p = 0; p < lookup.polygons.size(); ++p)
    {
        const PolygonDetailRecord& rec = lookup.polygons[p];
        // The box is far from the tile, yet every triangle is reported: with no tree there is
        // nothing to reject them by. The return value counts visited nodes, hence 0. Triangle
        // numbers index the whole tile, as they start at triBase.
        CountTriangles far;
        EXPECT_EQ(QueryPolygonDetail(rec, lookup, Vector3f(100, 0, 100), Vector3f(101, 0, 101), far), 0);
        ASSERT_EQ(int(far.triangles.size()), rec.triCount);
        for (int t = 0; t < rec.triCount; ++t)
            EXPECT_EQ(far.triangles[size_t(t)], rec.triBase + t);
        // The run is the polygon's own vertices relative to the centre.
        const NavPoly& poly = view.polys[p];
        for (int k = 0; k < poly.vertCount; ++k)
        {
            const float* w = Vert(view, poly.verts[k]);
            EXPECT_EQ(lookup.vertices[size_t(rec.vertBase + k)], Vector3f(w[0], w[1], w[2]) - centre);
        }
        // Two quads on a side of a 10 wide tile make each polygon 5 wide.
        MinMaxAABB b = PolygonDetailBounds(lookup, int(p));
        EXPECT_NEAR(b.GetMax().x - b.GetMin().x, 5.0f, 1e-5f);
    }
}

TEST(BakedTileLookup, TreesSkipMissedSubtreesAndQueriesComeInBatchesOf32)
{
    // A hexagon with a centre detail vertex and one detail point on its
    // portal edge: a fan of 7 triangles.
    NavSoupPolygon hex;
    hex.vertCount = 6;
    const float xz[6][2] = {{0, 4}, {0, 6}, {2, 8}, {4, 6}, {4, 4}, {2, 2}};
    std::memcpy(hex.xz, xz, sizeof(xz));
    NavTileDesc desc;
    desc.tileSize = kTileSize;
    desc.detailCentre = true;
    desc.borderDetailPoints = 1;
    std::vector<unsigned char> tile = WriteNavMeshTile(desc, {hex});
    TileView view = View(tile.data(), int(tile.size()));
    BakedTileLookup lookup;
    BuildBakedTileLookup(view, Vector3f(5, 0, 5), lookup);
    ASSERT_EQ(lookup.polygons.size(), 1u);
    const PolygonDetailRecord& rec = lookup.polygons[0];
    // The portal edge on x = 0 is split by its detail point, so the outline has seven pieces and
    // the fan seven triangles. A binary tree with 7 leaves has 6 inner nodes, 13 in all.
    ASSERT_EQ(rec.triCount, 7);
    EXPECT_EQ(rec.bvCount, 13);
    EXPECT_EQ(lookup.nodes[0].i, -12);

    CountTriangles miss;
    // The 2 fits a jump of 12 nodes from the root, as its index of -12 says: the walk lands on
    // node 12, the last one, tests that as well and ends.
    EXPECT_EQ(QueryPolygonDetail(rec, lookup, Vector3f(20, 0, 20), Vector3f(21, 0, 21), miss), 2);
    EXPECT_TRUE(miss.triangles.empty());
    CountTriangles all;
    EXPECT_EQ(QueryPolygonDetail(rec, lookup, Vector3f(-20, 50, -20), Vector3f(20, 60, 20), all), 13) << "y is not tested";
    EXPECT_EQ(all.triangles.size(), 7u);
    // A box touching the hexagon's x = 0 corner region only.
    CountTriangles touch;
    // Query boxes are relative to the centre, so this one covers world x from -1 to 0 and z from
    // -1 to 5. It meets the hexagon only along its edge at x = 0, so bounds that merely touch must
    // count as overlapping.
    QueryPolygonDetail(rec, lookup, Vector3f(-6, 0, -6), Vector3f(-5, 0, 0), touch);
    EXPECT_FALSE(touch.triangles.empty());
    EXPECT_LT(touch.triangles.size(), 7u);

    // 36 triangles: a full batch is handed over before the 33rd.
    std::vector<unsigned char> dense = FloorTile(1, false, true, 8);
    TileView denseView = View(dense.data(), int(dense.size()));
    BakedTileLookup denseLookup;
    BuildBakedTileLookup(denseView, Vector3f(5, 0, 5), denseLookup);
    // Eight extra points split each of the four sides into nine pieces, and the centre vertex
    // makes one triangle for each: 4 * 9 = 36.
    ASSERT_EQ(denseLookup.polygons[0].triCount, 36);
    CountTriangles batches;
    QueryPolygonDetail(denseLookup.polygons[0], denseLookup, Vector3f(-9, 0, -9), Vector3f(9, 0, 9), batches);
    EXPECT_EQ(batches.batches, (std::vector<int>{32, 4}));
    // The batch sizes add up to 36, so finding 36 distinct numbers shows that no triangle was
    // reported twice or left out at the batch boundary.
    std::vector<int> sorted = batches.triangles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()) - sorted.begin(), 36);
}

TEST(BakedTileLookup, ParseRefusesWhatTheMeshWouldRefuse)
{
    std::vector<unsigned char> tile = FloorTile(2, false, false);
    TileView view;
    EXPECT_TRUE(ParseTileView(tile.data(), int(tile.size()), view));
    EXPECT_FALSE(ParseTileView(tile.data(), int(tile.size()) - 8, view));
    // Each spoilt copy starts again from the good tile, so one changed field alone has to cause
    // the refusal.
    std::vector<unsigned char> badIndex = tile;
    NavMeshTileLayout layout = ComputeNavMeshTileLayout(*reinterpret_cast<NavMeshTileHeader*>(badIndex.data()));
    reinterpret_cast<NavPoly*>(badIndex.data() + layout.polys)->verts[0] = 0x7000;
    EXPECT_FALSE(ParseTileView(badIndex.data(), int(badIndex.size()), view));
    std::vector<unsigned char> badVersion = tile;
    reinterpret_cast<NavMeshTileHeader*>(badVersion.data())->version = 15;
    EXPECT_FALSE(ParseTileView(badVersion.data(), int(badVersion.size()), view));
}

TEST(CarvedTile, BoxInTheMiddleLeavesItsWidenedFootprintAsAHoleOnTheBakedSurface)
{
    struct Case
    {
        const char* name;
        bool detailCentre;
        float yaw;
        Vector3f extents;
    };
    Case cases[] = {
        {"fans, upright", false, 0.0f, {0.5f, 0.5f, 0.5f}},
        {"centre detail, turned", true, 30.0f, {0.8f, 1.0f, 0.3f}},
        {"centre detail, scaled", true, 0.0f, {1.7f, 0.4f, 0.6f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> baked = FloorTile(4, true, c.detailCentre);
        TileView bakedView = View(baked.data(), int(baked.size()));
        // The centre lies just off the grid corner at (5, 5), so the hole cuts into four quads,
        // and its sides do not run along their edges.
        CarveShape box = BoxShape(Vector3f(5.1f, 0.3f, 4.9f), c.extents, c.yaw);
        Carved out;
        Carve(out, baked, {box});
        ASSERT_EQ(out.status, kCarveStatusBuilt);
        ASSERT_NE(out.data, nullptr);
        EXPECT_EQ(ValidateNavMeshTileData(out.data, out.size), kNavSuccess);
        TileView view = View(out.data, out.size);
        EXPECT_EQ(view.header->x, bakedView.header->x);
        EXPECT_EQ(view.header->y, bakedView.header->y);
        EXPECT_EQ(std::memcmp(view.header->bmin, bakedView.header->bmin, 24), 0);
        // The carved tile is written without a bounding volume tree.
        EXPECT_EQ(view.header->bvNodeCount, 0);

        // For the first box the hole measures 2 by 2, which leaves 96. Overlapping polygons would
        // raise the sum and gaps would lower it, so the one number checks the whole tiling.
        EXPECT_NEAR(TileArea(view), 100.0f - FootprintArea(box), 1e-3f);
        const float centre[3] = {box.centre.x, 0.0f, box.centre.z};
        for (int p = 0; p < view.header->polyCount; ++p)
        {
            // Polygons refer to shared vertices by index, while the point test takes packed x, y,
            // z triples, hence the copy. The buffer has room for six vertices.
            float ring[6 * 3];
            for (int k = 0; k < view.polys[p].vertCount; ++k)
                std::memcpy(&ring[k * 3], Vert(view, view.polys[p].verts[k]), 12);
            EXPECT_FALSE(PointInConvexPolyXZ(centre, ring, view.polys[p].vertCount)) << "polygon " << p;
        }
        for (int v = 0; v < view.header->vertCount; ++v)
        {
            float h = 0.0f;
            // A new vertex on a cut must take its height from the baked detail triangles, not from
            // the flat polygon it belongs to, or it would miss the bumpy floor.
            ASSERT_TRUE(SurfaceHeight(bakedView, Vert(view, v), h)) << "vertex " << v;
            EXPECT_NEAR(Vert(view, v)[1], h, 1e-4f) << "vertex " << v;
        }
        // Every detail mesh covers its polygon, and its triangle edges along
        // the polygon's edges carry the boundary flags.
        for (int p = 0; p < view.header->polyCount; ++p)
        {
            const NavPoly& poly = view.polys[p];
            float detailArea = 0.0f;
            for (int t = 0; t < view.detailMeshes[p].triCount; ++t)
            {
                const float* tri[3];
                DetailTriangle(view, p, t, tri);
                // Signed areas are added and the absolute value is taken at the end, so a triangle
                // with the opposite winding would cancel others and leave the sum short.
                detailArea += -TriArea2DXZ(tri[0], tri[1], tri[2]) * 0.5f;
                // The flags take two bits per edge, and the lower one of each pair is tested
                // below. Edge 0 uses mask 1, edge 1 mask 4 and edge 2 mask 16.
                uint16_t flags = view.detailTris[view.detailMeshes[p].triBase + uint32_t(t)].unused;
                // Uncut polygons keep the baked flag words.
                for (int e = 0; e < 3 && SameBakedPolygon(view, p, bakedView) < 0; ++e)
                {
                    const float* a = tri[e];
                    const float* b = tri[(e + 1) % 3];
                    for (int k = 0; k < poly.vertCount; ++k)
                    {
                        float s = 0.0f;
                        const float* pa = Vert(view, poly.verts[k]);
                        const float* pb = Vert(view, poly.verts[(k + 1) % poly.vertCount]);
                        // The distances are squared, so 1e-8 allows 0.0001. Both ends must lie on
                        // the same polygon edge; one alone would also accept edges that only start
                        // there and run inwards.
                        if (DistancePtSegSqrXZ(a, pa, pb, s) < 1e-8f && DistancePtSegSqrXZ(b, pa, pb, s) < 1e-8f)
                        {
                            EXPECT_NE(flags & (1 << (2 * e)), 0) << "polygon " << p << " triangle " << t << " edge " << e;
                        }
                    }
                }
            }
            EXPECT_NEAR(std::fabs(detailArea), PolygonArea(view, p), 1e-3f) << "polygon " << p;
        }
    }
}

TEST(CarvedTile, UncutPolygonsKeepTheirBakedDetailBitForBit)
{
    std::vector<unsigned char> baked = FloorTile(4, true, true);
    TileView bakedView = View(baked.data(), int(baked.size()));
    Carved out;
    // Widened by 0.5, the box covers 0.4 to 2.0 on both axes, within the quad from 0 to 2.5.
    Carve(out, baked, {BoxShape(Vector3f(1.2f, 0, 1.2f), Vector3f(0.3f, 0.5f, 0.3f))});
    ASSERT_EQ(out.status, kCarveStatusBuilt);
    TileView view = View(out.data, out.size);
    int same = 0;
    for (int p = 0; p < view.header->polyCount; ++p)
    {
        int q = SameBakedPolygon(view, p, bakedView);
        if (q < 0)
            continue;
        ++same;
        const NavPolyDetail& da = view.detailMeshes[p];
        const NavPolyDetail& db = bakedView.detailMeshes[q];
        // The byte counts of the compares below come from the carved mesh, so the sizes must agree
        // first or a compare could run past the baked data. The base offsets may differ between
        // the tiles.
        ASSERT_EQ(da.vertCount, db.vertCount);
        ASSERT_EQ(da.triCount, db.triCount);
        EXPECT_EQ(std::memcmp(&view.detailVerts[da.vertBase * 3], &bakedView.detailVerts[db.vertBase * 3], da.vertCount * 12u), 0);
        EXPECT_EQ(std::memcmp(&view.detailTris[da.triBase], &bakedView.detailTris[db.triBase], da.triCount * 8u), 0);
        EXPECT_EQ(view.polys[p].area, bakedView.polys[q].area);
    }
    // The widened box stays inside the corner quad: the other 15 are uncut.
    EXPECT_EQ(same, 15);
    // A convex polygon cannot contain a hole, so the corner quad has to break into several pieces
    // beside the 15 kept.
    EXPECT_GT(view.header->polyCount, 16);
}

TEST(CarvedTile, ShapesThatCutNothingLeaveTheTileAndBadBytesAreInvalid)
{
    std::vector<unsigned char> baked = FloorTile(4, true, false);
    // The box starts at 2.5, so its slab starts at 2.5 - 2 = 0.5, above the highest bump of 0.05.
    // The later box at 2.3 has a slab from -0.2, which reaches below the floor and cuts.
    CarveShape hovering = BoxShape(Vector3f(5, 3.0f, 5), Vector3f(0.5f, 0.5f, 0.5f));
    // Apart from its kind this box stands where it would cut, so the unchanged tile shows that a
    // kind the builder does not know is skipped rather than treated as a box.
    CarveShape capsuleKind = BoxShape(Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f), 0.0f, 2);
    CarveShape outside = BoxShape(Vector3f(30, 0, 30), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        const char* name;
        std::vector<CarveShape> shapes;
    };
    Case cases[] = {
        {"no shapes", {}},
        {"hovering higher than the agent height", {hovering}},
        {"an unknown kind", {capsuleKind}},
        {"away from the tile", {outside}},
    };
    for (const Case& c : cases)
    {
        Carved out;
        Carve(out, baked, c.shapes);
        // Unchanged goes with null data and tells the caller to keep the baked tile. Null data
        // also comes with the built and invalid statuses, so the status has to be read first.
        EXPECT_EQ(out.status, kCarveStatusUnchanged) << c.name;
        EXPECT_EQ(out.data, nullptr) << c.name;
        EXPECT_EQ(out.size, 0) << c.name;
    }
    // Just under the agent height, the same box cuts.
    Carved low;
    Carve(low, baked, {BoxShape(Vector3f(5, 2.3f, 5), Vector3f(0.5f, 0.5f, 0.5f))});
    EXPECT_EQ(low.status, kCarveStatusBuilt);

    std::vector<unsigned char> truncated(baked.begin(), baked.end() - 12);
    std::vector<unsigned char> garbage(200, 0x5A);
    for (const std::vector<unsigned char>* bytes : {&truncated, &garbage})
    {
        Carved out;
        Carve(out, *bytes, {BoxShape(Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f))});
        EXPECT_EQ(out.status, kCarveStatusInvalid);
        EXPECT_EQ(out.data, nullptr);
    }
}

TEST(CarvedTile, CapsuleCutsAndATileCarvedAwayHasNoData)
{
    std::vector<unsigned char> baked = FloorTile(2, false, false);
    CarveShape capsule = BoxShape(Vector3f(5, 1, 5), Vector3f(0.5f, 1.0f, 0.5f), 0.0f, kCarveShapeCapsule);
    Carved cut;
    Carve(cut, baked, {capsule});
    ASSERT_EQ(cut.status, kCarveStatusBuilt);
    TileView view = View(cut.data, cut.size);
    // The octagon round the circle, widened by the radius: inradius 1.
    const float octagon = 8.0f * std::tan(3.14159265f / 8.0f);
    EXPECT_NEAR(TileArea(view), 100.0f - octagon, 1e-3f);

    Carved gone;
    // Widened, the box covers -1.5 to 11.5 on both axes, more than the whole tile. Nothing remains
    // to write, which still counts as built.
    Carve(gone, baked, {BoxShape(Vector3f(5, 0, 5), Vector3f(6, 1, 6))});
    EXPECT_EQ(gone.status, kCarveStatusBuilt);
    EXPECT_EQ(gone.data, nullptr);
    EXPECT_EQ(gone.size, 0);
}

TEST(CarvedTile, ObstacleSpanningBothFloorsMakesOneItemPerFloor)
{
    NavTileDesc desc;
    desc.tileSize = kTileSize;
    NavTwoFloors floors = MakeNavTwoFloorsSoup(1, 1, kTileSize, 2, 4.0f);
    std::vector<unsigned char> tile = WriteNavMeshTile(desc, floors.soup);
    TileView view = View(tile.data(), int(tile.size()));
    const NavMeshTileHeader& h = *view.header;
    // The lookup, the volume and the query bounds below must all use this same origin. Here it is
    // the middle of the tile's bounds in y as well, not a point on the floor.
    Vector3f centre((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f, (h.bmin[2] + h.bmax[2]) * 0.5f);
    BakedTileLookup lookup;
    BuildBakedTileLookup(view, centre, lookup);
    struct Case
    {
        const char* name;
        CarveShape shape;
        size_t items;
    };
    Case cases[] = {
        {"through both floors", BoxShape(Vector3f(5, 2, 5), Vector3f(0.4f, 3.0f, 0.4f)), 2},
        {"on the lower floor", BoxShape(Vector3f(5, 0.5f, 5), Vector3f(0.4f, 0.5f, 0.4f)), 1},
    };
    // The first box spans y from -1 to 5, so its slab of -3 to 5 meets both floors. The second
    // spans 0 to 1, and its slab of -2 to 1 meets only the lower one.
    for (const Case& c : cases)
    {
        CarveVolume volume(kMemTempAlloc);
        ASSERT_TRUE(BuildBoxCarveVolume(volume, c.shape, centre, kHeight, kRadius));
        // A right-angled corner moves out by the radius times the square root of two, and when the
        // box is turned by 45 degrees all of that can fall on one axis; 1.415 rounds the factor
        // up. The top gets no margin because the slab ends at the top of the box.
        Vector3f bmin = c.shape.bounds.GetMin() - centre - Vector3f(kRadius * 1.415f, kHeight * 1.415f, kRadius * 1.415f);
        Vector3f bmax = c.shape.bounds.GetMax() - centre + Vector3f(kRadius * 1.415f, 0, kRadius * 1.415f);
        dynamic_array<CarveItem> items(kMemTempAlloc);
        ASSERT_TRUE(MakeCarveItems(items, volume, bmin, bmax, lookup, view)) << c.name;
        size_t cutting = 0;
        // An item may come back without polygons or planes; only those with both cut anything and
        // are counted.
        for (const CarveItem& item : items)
            cutting += !item.polys.empty() && !item.planes.empty();
        EXPECT_EQ(cutting, c.items) << c.name;
    }
    Carved out;
    Carve(out, tile, {cases[0].shape});
    ASSERT_EQ(out.status, kCarveStatusBuilt);
    // Both floors lose the same hole, (0.8 + 1) squared = 3.24 each, so 193.52 of the 200 remains.
    EXPECT_NEAR(TileArea(View(out.data, out.size)), 200.0f - 2.0f * FootprintArea(cases[0].shape), 2e-3f);
}

TEST(CarvedTile, BorderPortalsFollowTheTileSides)
{
    const float bmin[3] = {0, 0, 0};
    const float bmax[3] = {10, 1, 10};
    struct Case
    {
        const char* name;
        float a[3];
        float b[3];
        uint16_t nei;
        uint16_t want;
    };
    Case cases[] = {
        {"max x, decreasing z", {10, 0, 6}, {10, 0, 4}, 0, 0x8000}, {"max x within 0.01", {9.995f, 0, 6}, {10.004f, 0, 4}, 0, 0x8000},
        {"0.02 inside max x", {9.98f, 0, 6}, {9.98f, 0, 4}, 0, 0},  {"max x, increasing z", {10, 0, 4}, {10, 0, 6}, 0, 0},
        {"max z, increasing x", {4, 0, 10}, {6, 0, 10}, 0, 0x8002}, {"min x, increasing z", {0, 0, 4}, {0, 0, 6}, 0, 0x8004},
        {"min z, decreasing x", {6, 0, 0}, {4, 0, 0}, 0, 0x8006},   {"a linked edge stays", {10, 0, 6}, {10, 0, 4}, 3, 3},
    };
    for (const Case& c : cases)
    {
        // The edge under test runs from vertex 0 to vertex 1. The third vertex sits in the middle
        // of the tile, so the other two edges lie on no side and must keep a neighbour of 0.
        float verts[9] = {c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2], 5, 0, 5};
        NavPoly poly;
        std::memset(&poly, 0, sizeof(poly));
        poly.vertCount = 3;
        poly.verts[0] = 0;
        poly.verts[1] = 1;
        poly.verts[2] = 2;
        poly.neis[0] = c.nei;
        // Direction matters as well as position: with the clockwise winding, an edge on max x runs
        // towards smaller z. The same edge reversed gets no portal, and a neighbour already set is
        // left alone.
        SetBorderPortals(&poly, 1, verts, bmin, bmax);
        EXPECT_EQ(poly.neis[0], c.want) << c.name;
        EXPECT_EQ(poly.neis[1], 0) << c.name;
        EXPECT_EQ(poly.neis[2], 0) << c.name;
    }
}

TEST(CarvedTile, AFailedAllocationIsBuiltWithoutData)
{
    // The baked tile is written before the hooks go in, so only the carving meets failing
    // allocations.
    std::vector<unsigned char> baked = FloorTile(2, false, false);
    const NavAllocators hooks = {&FailingAlloc, &Free, &FailingAlloc, &Free, &Realloc};
    SetNavAllocators(&hooks);
    g_FailAllocations = 1;
    // Both outputs start with values that the builder must overwrite: a pointer that is not null
    // and a size of -1.
    unsigned char* data = reinterpret_cast<unsigned char*>(&g_FailAllocations);
    int size = -1;
    CarveShape box = BoxShape(Vector3f(5, 0, 5), Vector3f(0.5f, 0.5f, 0.5f));
    CarveStatus status = BuildCarvedTile(data, size, baked.data(), int(baked.size()), 1, &box, kHeight, kRadius, kTileSize);
    // The hooks are local to this test, so the default allocators go back before the checks and
    // before the hooks leave scope.
    g_FailAllocations = 0;
    SetNavAllocators(nullptr);
    // The result is the same as for a tile carved away completely, so a caller cannot tell the two
    // apart from the status and data.
    EXPECT_EQ(status, kCarveStatusBuilt);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST(CarvedTile, WelderCountsPointsWithinTheToleranceOnce)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    VertexWelder64 welder(0.01f, &points);
    struct Case
    {
        Vector3f a;
        Vector3f b;
        size_t count;
    };
    // The third pair is 0.006 apart on two axes, about 0.0085 in all, so it welds although the
    // signs differ. The last pair is 0.001 apart with 0.1 in between, so points on either side of
    // a round coordinate must still find each other.
    Case cases[] = {
        {{1, 2, 3}, {1.009f, 2, 3}, 1},
        {{1, 2, 3}, {1.011f, 2, 3}, 2},
        {{-0.003f, 0, -0.003f}, {0.003f, 0, 0.003f}, 1}, // either side of zero
        {{-3.0f, 0, 0.0999f}, {-3.0f, 0, 0.1009f}, 1},
    };
    for (const Case& c : cases)
    {
        // Reset also has to empty the points array, since each case counts from zero and nothing
        // else clears it.
        welder.Reset();
        welder.FindOrAdd(c.a);
        welder.FindOrAdd(c.b);
        EXPECT_EQ(points.size(), c.count) << c.b.x << " " << c.b.z;
    }
}

TEST(CarvedTile, CarvedTileJoinsItsNeighboursAndPathsGoRoundTheHole)
{
    const NavMeshParams params = {kTileSize, kHeight, kRadius, 0.4f, 0.1f};
    TiledNavMesh mesh;
    ASSERT_EQ(mesh.Init(params), kNavSuccess);
    NavTileDesc desc;
    desc.tileSize = kTileSize;
    std::vector<std::vector<unsigned char>> tiles = WriteNavFloorTiles(desc, 3, 1, 2);
    ASSERT_EQ(tiles.size(), 3u);
    CarveShape box = BoxShape(Vector3f(15, 0.5f, 5), Vector3f(1, 0.5f, 1));
    Carved carved;
    Carve(carved, tiles[1], {box});
    ASSERT_EQ(carved.status, kCarveStatusBuilt);
    ASSERT_NE(carved.data, nullptr);
    std::vector<std::vector<uint32_t>> blocks;
    for (int t = 0; t < 3; ++t)
    {
        const unsigned char* bytes = t == 1 ? carved.data : tiles[size_t(t)].data();
        int size = t == 1 ? carved.size : int(tiles[size_t(t)].size());
        // Storing the bytes as 32-bit words gives the tile 4-byte alignment, and the size is
        // rounded up to whole words. When the outer vector grows, the inner ones are moved and
        // keep their buffers, so addresses already passed to AddTile stay valid.
        blocks.emplace_back((size_t(size) + 3) / 4);
        std::memcpy(blocks.back().data(), bytes, size_t(size));
        ASSERT_EQ(mesh.AddTile(reinterpret_cast<unsigned char*>(blocks.back().data()), size, 0, 1, nullptr), kNavSuccess) << "tile " << t;
    }
    NavMeshQuery* query = CreateNavMeshQuery(&mesh, 2048);
    ASSERT_NE(query, nullptr);
    QueryFilter filter;
    const float extents[3] = {0.5f, 1.0f, 0.5f};
    const float start[3] = {2, 0, 5};
    const float end[3] = {28, 0, 5};
    PolyRef startRef = 0, endRef = 0;
    float s[3], e[3];
    ASSERT_EQ(query->FindNearestPoly(start, extents, &filter, &startRef, s), kNavSuccess);
    ASSERT_EQ(query->FindNearestPoly(end, extents, &filter, &endRef, e), kNavSuccess);
    NavStatus status = query->InitPathSearch(startRef, endRef, s, e, &filter);
    // Each call may do 1000 steps, and the limit on calls keeps a search that never finishes from
    // hanging the test.
    for (int i = 0; (status & kNavInProgress) && i < 10000; ++i)
        status = query->UpdatePathSearch(1000, nullptr);
    int count = 0;
    EXPECT_EQ(query->FinalizePathSearch(&count), kNavSuccess);
    std::vector<PolyRef> path(256);
    query->CopyPathSearchResult(path.data(), &count, 256);
    ASSERT_GT(count, 0);
    // A search that cannot reach its goal may still return a partial path. Ending on the goal
    // polygon shows that the route crossed the carved middle tile through the portals on both
    // sides.
    EXPECT_EQ(path[size_t(count - 1)], endRef);
    std::vector<float> points(3 * 64);
    std::vector<uint8_t> flags(64);
    std::vector<PolyRef> refs(64);
    int pointCount = 0;
    query->FindStraightPath(s, e, path.data(), count, points.data(), flags.data(), refs.data(), &pointCount, 64);
    ASSERT_GE(pointCount, 3) << "the straight line is blocked";
    // The hole is the box's footprint widened by the radius: 13.5..16.5.
    bool cornerOnOutline = false;
    // The first and last points are the start and the end, so only the turns between them are
    // checked. A turn on the hole's outline has z at 5 - 1.5 = 3.5 or 5 + 1.5 = 6.5.
    for (int i = 1; i + 1 < pointCount; ++i)
    {
        const float* p = &points[size_t(i) * 3];
        bool onX = p[0] >= 13.5f - 1e-3f && p[0] <= 16.5f + 1e-3f;
        bool onZ = std::fabs(p[2] - 3.5f) < 1e-3f || std::fabs(p[2] - 6.5f) < 1e-3f;
        cornerOnOutline = cornerOnOutline || (onX && onZ);
    }
    EXPECT_TRUE(cornerOnOutline);
    // Each leg is sampled at 21 points. The forbidden area is 0.01 smaller than the hole on each
    // side, because the path may run along the outline itself.
    for (int i = 0; i + 1 < pointCount; ++i)
        for (int k = 0; k <= 20; ++k)
        {
            const float* a = &points[size_t(i) * 3];
            const float* b = &points[size_t(i + 1) * 3];
            float x = a[0] + (b[0] - a[0]) * float(k) / 20.0f;
            float z = a[2] + (b[2] - a[2]) * float(k) / 20.0f;
            EXPECT_FALSE(x > 13.51f && x < 16.49f && z > 3.51f && z < 6.49f) << x << " " << z;
        }
    // The query was created on the mesh, so it goes before the mesh is released.
    DestroyNavMeshQuery(query);
    mesh.Release();
}

TEST(CarvedTile, TilesPastTheSixteenBitIndicesAreNotWritten)
{
    std::vector<unsigned char> baked = FloorTile(2, false, false);
    TileView view = View(baked.data(), int(baked.size()));
    struct Case
    {
        const char* name;
        int vertices;
        // The largest count written is 0x7FFF. The top bit of a neighbour entry marks a portal, as
        // in 0x8000 for max x, so linked polygons have only the lower 15 bits for their numbers.
        int polygons;
        bool written;
    };
    Case cases[] = {
        {"small", 3, 1, true},
        {"0x7FFF polygons", 3, 0x7FFF, true},
        {"0x8000 polygons", 3, 0x8000, false},
        {"0x10001 vertices", 0x10001, 1, false},
    };
    for (const Case& c : cases)
    {
        CarveMeshBuilder builder;
        builder.Init(kTileSize / 16384.0f);
        // The positions repeat every three vertices, so the large case goes over the limit only if
        // each call adds an entry of its own, even for a position already there.
        for (int v = 0; v < c.vertices; ++v)
            builder.AddVertex(Vector3f(float(v % 3 == 1), 0, float(v % 3 == 2)));
        // The order 0, 2, 1 visits (0, 0), (0, 1) and (1, 0) in (x, z), which is clockwise like
        // the other polygons.
        const uint16_t tri[3] = {0, 2, 1};
        for (int p = 0; p < c.polygons; ++p)
            builder.AddPolygon(tri, 3, 0);
        dynamic_array<DetailPiece> pieces(kMemTempAlloc);
        // The builder is given one detail piece for each polygon, so the array follows the polygon
        // count of the case.
        pieces.resize_initialized(builder.polys.size());
        // Starting from -1 means a positive size can only come from a tile that was written.
        int size = -1;
        unsigned char* data = BuildCarvedTileData(Vector3f(5, 0, 5), builder, size, pieces, view);
        EXPECT_EQ(data != nullptr, c.written) << c.name;
        EXPECT_EQ(size > 0, c.written) << c.name;
        NavFree(data);
    }
}
