/*
 * GoogleTest cases pin down what the polygon, circle, edge and chain shapes compute: hulls, mass,
 * bounds, point tests, ray casts, chain children and clones. The longer tests build a few shapes,
 * then loop over a table whose row names label any failure. Their shared state is the global
 * b2_runtimeSettings, whose polygonRadius is taken by polygons, edges and chains on construction,
 * so a test that wants another radius must change it before making its shapes. The closing test
 * hashes nothing; it compares the raw result bytes of two identical runs.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Common/b2BlockAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
b2Transform Identity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}

// Swaps the global polygon radius for the length of a block. The whole settings struct is saved
// and written back, and because the destructor does it, the old values also return when a failed
// ASSERT leaves the test early. Declare it before the shapes that should take the radius.
struct RadiusScope
{
    explicit RadiusScope(float r) : saved(b2_runtimeSettings)
    {
        b2RuntimeSettings s = saved;
        s.polygonRadius = r;
        b2WriteRuntimeSettings(s);
    }
    ~RadiusScope() { b2WriteRuntimeSettings(saved); }
    b2RuntimeSettings saved;
};

// Checks for the fallback box that Set builds from unusable points. Vertex order matters too: it
// starts at (-1, -1) and runs counter-clockwise.
void ExpectBox2x2(const b2PolygonShape& p, const char* what)
{
    // A failed ASSERT returns from this helper only, so the calling loop still goes on to its next
    // row.
    ASSERT_EQ(p.m_count, 4) << what;
    const b2Vec2 expected[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(p.m_vertices[i] == expected[i]) << what << " vertex " << i;
    EXPECT_TRUE(p.m_centroid == b2Vec2(0, 0)) << what;
}

// (1, 0) and (1, 1) tie for the largest x, and the smaller y makes (1, 0) vertex 0. The rest
// follow counter-clockwise, and (0.5, 0.5) is dropped, so five points give four vertices.
TEST(SolverPolygon, HullStartsAtLargestXWithSmallerYAndDropsInteriorPoints)
{
    const b2Vec2 pts[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    b2PolygonShape p;
    p.Set(pts, 5);
    ASSERT_EQ(p.m_count, 4);
    const b2Vec2 expected[4] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    // Normal i belongs to the edge from vertex i to the next one: (1, 0) to (1, 1) faces (1, 0).
    const b2Vec2 normals[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(p.m_vertices[i] == expected[i]) << i;
        EXPECT_FLOAT_EQ(p.m_normals[i].x, normals[i].x) << i;
        EXPECT_FLOAT_EQ(p.m_normals[i].y, normals[i].y) << i;
    }
    EXPECT_FLOAT_EQ(p.m_centroid.x, 0.5f);
    EXPECT_FLOAT_EQ(p.m_centroid.y, 0.5f);
}

// Fewer than three distinct points, points on one line, and NaN or infinite coordinates must all
// end in a usable polygon. In the welded row the last two points lie 0.002 and 0.0015 from the
// first two, so four inputs shrink to two.
TEST(SolverPolygon, DegenerateInputGivesTheTwoByTwoBox)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        std::vector<b2Vec2> pts;
    } rows[] = {
        {"two points", {{0, 0}, {3, 0}}},
        {"welded to two", {{0, 0}, {3, 0}, {0.002f, 0.0f}, {3.0f, 0.0015f}}},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"nan", {{0, 0}, {1, 0}, {nan, 1}}},
        {"inf", {{0, 0}, {inf, 0}, {1, 1}}},
    };
    for (const auto& r : rows)
    {
        b2PolygonShape p;
        p.Set(r.pts.data(), static_cast<int32_t>(r.pts.size()));
        ExpectBox2x2(p, r.name);
    }
}

TEST(SolverPolygon, WeldKeepsTheFirstOfClosePointsAndOnlyEightPointsCount)
{
    // (1, 0.002) is 0.002 from (1, 0): welded away, (1, 0) stays.
    const b2Vec2 welded[] = {{1, 0}, {0, 1}, {1, 0.002f}, {0, 0}};
    b2PolygonShape p;
    p.Set(welded, 4);
    ASSERT_EQ(p.m_count, 3);
    EXPECT_TRUE(p.m_vertices[0] == b2Vec2(1, 0));

    // 0.003 apart is above the weld distance: both stay.
    const b2Vec2 kept[] = {{1, 0}, {0, 1}, {1, 0.003f}, {0, 0}};
    // Set on a used polygon replaces the old hull: the count goes from 3 to 4, not up by 4.
    p.Set(kept, 4);
    EXPECT_EQ(p.m_count, 4);

    std::vector<b2Vec2> nine;
    for (int i = 0; i < 8; ++i)
    {
        // Steps of 45 degrees on the unit circle put neighbours about 0.77 apart, far too wide to
        // be welded.
        const float a = 2.0f * b2_pi * static_cast<float>(i) / 8.0f;
        nine.emplace_back(std::cos(a), std::sin(a));
    }
    // This point would surely be a hull corner if it were read. A count of 8 with no vertex beyond
    // length 1 shows that the ninth input is ignored.
    nine.emplace_back(10.0f, 10.0f);
    p.Set(nine.data(), 9);
    EXPECT_EQ(p.m_count, 8);
    for (int i = 0; i < p.m_count; ++i)
        EXPECT_LE(p.m_vertices[i].Length(), 1.0001f) << i;
}

TEST(SolverShapes, MassData)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2PolygonShape offsetBox;
    const b2Vec2 shifted[] = {{2, -1}, {4, -1}, {4, 1}, {2, 1}};
    offsetBox.Set(shifted, 4);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1.0f, 0.0f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(2, 4));
    b2ChainShape chain;
    const b2Vec2 cv[] = {{0, 0}, {1, 0}, {2, 1}};
    chain.CreateChain(cv, 3);

    const struct
    {
        const char* name;
        const b2Shape* shape;
        float density;
        float mass;
        b2Vec2 center;
        float I;
        float tol;
    } rows[] = {
        {"box", &box, 1.0f, 4.0f, {0, 0}, 2.6666667f, 1e-6f},
        // I about the origin: 2.6667 + 4 * 3^2.
        {"offset box", &offsetBox, 1.0f, 4.0f, {3, 0}, 38.666667f, 1e-4f},
        {"circle", &circle, 1.0f, 0.7853982f, {1, 0}, 0.8835729f, 1e-7f},
        {"edge", &edge, 5.0f, 0.0f, {1, 2}, 0.0f, 0.0f},
        {"chain", &chain, 5.0f, 0.0f, {0, 0}, 0.0f, 0.0f},
    };
    for (const auto& r : rows)
    {
        b2MassData md;
        r.shape->ComputeMass(&md, r.density);
        EXPECT_NEAR(md.mass, r.mass, 1e-6f) << r.name;
        EXPECT_NEAR(md.center.x, r.center.x, 1e-6f) << r.name;
        EXPECT_NEAR(md.center.y, r.center.y, 1e-6f) << r.name;
        EXPECT_NEAR(md.I, r.I, r.tol) << r.name;
    }

    // The skin radius adds no mass.
    b2PolygonShape fat;
    fat.SetAsBox(1.0f, 1.0f);
    fat.m_radius = 0.5f;
    b2MassData md;
    fat.ComputeMass(&md, 1.0f);
    EXPECT_FLOAT_EQ(md.mass, 4.0f);
}

TEST(SolverShapes, BoundsAndPointTests)
{
    // Must precede the shapes below, since they take their radius when constructed.
    RadiusScope radius(0.05f);
    b2Transform xf;
    // Maps a local (x, y) to (1 - y, 2 + x) in the world; the expected values below follow from
    // that.
    xf.Set(b2Vec2(1.0f, 2.0f), 0.5f * b2_pi);

    b2CircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1.0f, 0.0f); // at (1, 3) in the world
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f); // a quarter turn: half extents (0.5, 1)
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(2, 0)); // (1, 2) to (1, 4)
    b2ChainShape chain;
    const b2Vec2 cv[] = {{0, 0}, {2, 0}, {2, 1}};
    chain.CreateChain(cv, 3);

    const struct
    {
        const char* name;
        const b2Shape* shape;
        int32_t child;
        // The box covers x 0.5 to 1.5 and y 1 to 3 after the turn, and the 0.05 skin widens that
        // to 0.45..1.55 and 0.95..3.05. The edge grows likewise, while chain children keep their
        // bare segment bounds.
        b2Vec2 lo, hi;
    } rows[] = {
        {"circle", &circle, 0, {0.5f, 2.5f}, {1.5f, 3.5f}}, {"box", &box, 0, {0.45f, 0.95f}, {1.55f, 3.05f}},
        {"edge", &edge, 0, {0.95f, 1.95f}, {1.05f, 4.05f}}, {"chain child 0, not grown", &chain, 0, {1, 2}, {1, 4}},
        {"chain child 1", &chain, 1, {0, 4}, {1, 4}},
    };
    for (const auto& r : rows)
    {
        b2AABB aabb;
        r.shape->ComputeAABB(&aabb, xf, r.child);
        EXPECT_NEAR(aabb.lowerBound.x, r.lo.x, 1e-6f) << r.name;
        EXPECT_NEAR(aabb.lowerBound.y, r.lo.y, 1e-6f) << r.name;
        EXPECT_NEAR(aabb.upperBound.x, r.hi.x, 1e-6f) << r.name;
        EXPECT_NEAR(aabb.upperBound.y, r.hi.y, 1e-6f) << r.name;
    }

    // The two turned rows tell a rotated box from an unrotated one: (1.4, 2.9) is inside only
    // after the turn, (1.9, 2) only without it. Edges and chains contain nothing, even a point
    // lying on them.
    const struct
    {
        const char* name;
        const b2Shape* shape;
        b2Vec2 p;
        bool inside;
    } points[] = {
        {"circle centre", &circle, {1, 3}, true},
        {"circle just inside the rim", &circle, {1.499f, 3}, true},
        {"circle outside", &circle, {1.6f, 3}, false},
        {"box inside turned", &box, {1.4f, 2.9f}, true},
        {"box outside turned", &box, {1.9f, 2.0f}, false},
        {"box just inside a face", &box, {1.499f, 2.0f}, true},
        {"edge", &edge, {1, 3}, false},
        {"chain", &chain, {1, 2}, false},
    };
    for (const auto& r : points)
        EXPECT_EQ(r.shape->TestPoint(xf, r.p), r.inside) << r.name;
}

// A fraction is the share of p1 to p2 covered at the hit. The circle is met at x = -0.5, which is
// 1.5 / 4 = 0.375, so a maxFraction of 0.3 misses it. Rays starting inside a solid report no hit.
// The box is hit at its bare face, 2 / 6, without the skin. An edge is hit from both sides, with
// the normal facing the ray's start.
TEST(SolverShapes, RayCasts)
{
    b2Transform xf = Identity();
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    b2ChainShape chain;
    const b2Vec2 cv[] = {{-1, 0}, {1, 0}, {1, 2}};
    chain.CreateChain(cv, 3);

    const struct
    {
        const char* name;
        const b2Shape* shape;
        // Only this child is tested: the last row crosses child 0 at the origin, yet child 1
        // reports a miss.
        int32_t child;
        b2Vec2 p1, p2;
        float maxFraction;
        bool hit;
        float fraction;
        b2Vec2 normal;
    } rows[] = {
        {"circle from left", &circle, 0, {-2, 0}, {2, 0}, 1.0f, true, 0.375f, {-1, 0}},
        {"circle from inside", &circle, 0, {0, 0}, {2, 0}, 1.0f, false, 0, {0, 0}},
        {"circle beyond maxFraction", &circle, 0, {-2, 0}, {2, 0}, 0.3f, false, 0, {0, 0}},
        {"circle zero length", &circle, 0, {-2, 0}, {-2, 0}, 1.0f, false, 0, {0, 0}},
        {"box from above", &box, 0, {0, 3}, {0, -3}, 1.0f, true, 1.0f / 3.0f, {0, 1}},
        {"box from inside", &box, 0, {0, 0}, {3, 0}, 1.0f, false, 0, {0, 0}},
        {"box parallel outside", &box, 0, {-3, 2}, {3, 2}, 1.0f, false, 0, {0, 0}},
        {"edge from above", &edge, 0, {0, 1}, {0, -1}, 1.0f, true, 0.5f, {0, 1}},
        {"edge from below", &edge, 0, {0.5f, -1}, {0.5f, 3}, 1.0f, true, 0.25f, {0, -1}},
        {"edge past its end", &edge, 0, {2, 1}, {2, -1}, 1.0f, false, 0, {0, 0}},
        {"edge parallel", &edge, 0, {-2, 0}, {2, 0}, 1.0f, false, 0, {0, 0}},
        {"chain child 1 from the right", &chain, 1, {3, 1}, {-1, 1}, 1.0f, true, 0.5f, {1, 0}},
        {"chain child 0 missed by child 1", &chain, 1, {0, 1}, {0, -1}, 1.0f, false, 0, {0, 0}},
    };
    for (const auto& r : rows)
    {
        b2RayCastInput in{r.p1, r.p2, r.maxFraction};
        // The nines match no expected result, so a cast that returns true without filling the
        // output fails below.
        b2RayCastOutput out{{9, 9}, 9};
        ASSERT_EQ(r.shape->RayCast(&out, in, xf, r.child), r.hit) << r.name;
        if (!r.hit)
            continue;
        EXPECT_NEAR(out.fraction, r.fraction, 1e-6f) << r.name;
        EXPECT_NEAR(out.normal.x, r.normal.x, 1e-6f) << r.name;
        EXPECT_NEAR(out.normal.y, r.normal.y, 1e-6f) << r.name;
    }

    // Through a turned, moved frame: the normal comes back into the world.
    b2Transform turned;
    // The face that is hit has local normal (1, 0). Returning it unrotated would fail the checks
    // for (0, 1).
    turned.Set(b2Vec2(5, 0), 0.5f * b2_pi);
    b2RayCastInput in{{5, 3}, {5, -3}, 1.0f};
    b2RayCastOutput out;
    ASSERT_TRUE(box.RayCast(&out, in, turned, 0));
    EXPECT_NEAR(out.fraction, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(out.normal.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.normal.y, 1.0f, 1e-6f);
}

// Five vertices make four edges. Child i also carries the vertices on either side of it: child 1
// runs from (1, 0) to (2, 1) with neighbours (0, 0) and (3, 1). The two end children get the
// vertices given to SetPrevVertex and SetNextVertex instead.
TEST(SolverShapes, ChainChildrenAndGhosts)
{
    const b2Vec2 v[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}};
    b2ChainShape chain;
    chain.CreateChain(v, 5);
    chain.SetPrevVertex(b2Vec2(-1, 1));
    chain.SetNextVertex(b2Vec2(5, 2));
    ASSERT_EQ(chain.GetChildCount(), 4);

    const struct
    {
        int32_t index;
        b2Vec2 v0;
        bool has0;
        b2Vec2 v3;
        bool has3;
    } rows[] = {
        {0, {-1, 1}, true, {2, 1}, true},
        {1, {0, 0}, true, {3, 1}, true},
        {2, {1, 0}, true, {4, 0}, true},
        {3, {2, 1}, true, {5, 2}, true},
    };
    for (const auto& r : rows)
    {
        b2EdgeShape e;
        chain.GetChildEdge(&e, r.index);
        EXPECT_EQ(e.m_type, b2Shape::e_edge);
        EXPECT_TRUE(e.m_vertex1 == v[r.index]) << r.index;
        EXPECT_TRUE(e.m_vertex2 == v[r.index + 1]) << r.index;
        EXPECT_TRUE(e.m_vertex0 == r.v0) << r.index;
        EXPECT_EQ(e.m_hasVertex0, r.has0) << r.index;
        EXPECT_TRUE(e.m_vertex3 == r.v3) << r.index;
        EXPECT_EQ(e.m_hasVertex3, r.has3) << r.index;
    }

    // Without those two calls, the outer ends must be flagged as having no neighbour.
    b2ChainShape bare;
    bare.CreateChain(v, 5);
    b2EdgeShape e;
    bare.GetChildEdge(&e, 0);
    EXPECT_FALSE(e.m_hasVertex0);
    bare.GetChildEdge(&e, 3);
    EXPECT_FALSE(e.m_hasVertex3);

    b2ChainShape empty;
    // A chain with no vertices has 0 children, not the -1 that vertices minus one would give.
    EXPECT_EQ(empty.GetChildCount(), 0);
}

TEST(SolverShapes, RadiusIsTakenWhenMadeAndChainClonesTakeTheCurrentOne)
{
    b2BlockAllocator allocator;
    const b2Vec2 v[] = {{0, 0}, {1, 0}, {2, 1}};
    // Declared outside the block so that the shapes outlive the radius they were made with.
    b2PolygonShape* polygon;
    b2EdgeShape* edge;
    b2ChainShape* chain;
    {
        RadiusScope r(0.05f);
        polygon = new b2PolygonShape;
        edge = new b2EdgeShape;
        chain = new b2ChainShape;
        chain->CreateChain(v, 3);
        chain->SetNextVertex(b2Vec2(3, 3));
    }
    // Relies on the default radius being 0.01, and shows that the scope has restored it.
    EXPECT_EQ(b2_runtimeSettings.polygonRadius, 0.01f);
    EXPECT_EQ(polygon->m_radius, 0.05f);
    EXPECT_EQ(edge->m_radius, 0.05f);
    EXPECT_EQ(chain->m_radius, 0.05f);

    b2Shape* polygonClone = polygon->Clone(&allocator);
    EXPECT_EQ(polygonClone->m_radius, 0.05f);

    // Unlike the polygon clone, which keeps 0.05, the chain clone takes the radius in force at the
    // time of cloning. Its end vertex is still carried over.
    b2ChainShape* chainClone = static_cast<b2ChainShape*>(chain->Clone(&allocator));
    EXPECT_EQ(chainClone->m_radius, 0.01f);
    ASSERT_EQ(chainClone->m_count, 3);
    // The clone owns a separate vertex array, so destroying one chain leaves the other's vertices
    // intact.
    EXPECT_NE(chainClone->m_vertices, chain->m_vertices);
    EXPECT_TRUE(chainClone->m_vertices[2] == b2Vec2(2, 1));
    EXPECT_TRUE(chainClone->m_hasNextVertex);
    EXPECT_TRUE(chainClone->m_nextVertex == b2Vec2(3, 3));

    // Clones live in the allocator's memory, so they are destroyed by hand and then freed with the
    // size of their concrete type; delete is only for the originals made with new. The destructor
    // has to run while the memory is still held.
    polygonClone->~b2Shape();
    allocator.Free(polygonClone, sizeof(b2PolygonShape));
    chainClone->~b2ChainShape();
    allocator.Free(chainClone, sizeof(b2ChainShape));
    delete polygon;
    delete edge;
    delete chain;
}

// Fixes the numeric value of each type, so inserting or reordering types fails here.
TEST(SolverShapes, TypesInOrder)
{
    b2CircleShape c;
    b2EdgeShape e;
    b2PolygonShape p;
    b2ChainShape ch;
    EXPECT_EQ(c.GetType(), 0);
    EXPECT_EQ(e.GetType(), 1);
    EXPECT_EQ(p.GetType(), 2);
    EXPECT_EQ(ch.GetType(), 3);
}
}

namespace
{
// Hulls, mass and casts of a seeded point cloud, as raw bytes.
std::vector<unsigned char> ShapeResultBytes()
{
    std::vector<unsigned char> bytes;
    // Copies the object's bytes, so a difference in the last bit or in the sign of zero shows up
    // later.
    auto append = [&bytes](const void* p, size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    };
    // Local to the call, so each run starts from the same seed and draws the same sequence.
    uint32_t state = 80;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. The result lies in [-2,
        // 2): a state of 2^31 gives 0.5 * 4 - 2 = 0.
        return static_cast<float>(state >> 8) / 16777216.0f * 4.0f - 2.0f;
    };
    for (int k = 0; k < 200; ++k)
    {
        b2Vec2 pts[8];
        for (b2Vec2& p : pts)
            p.Set(next(), next());
        b2PolygonShape poly;
        poly.Set(pts, 8);
        b2MassData md;
        poly.ComputeMass(&md, 1.5f);
        b2Transform xf;
        xf.Set(b2Vec2(next(), next()), next());
        b2RayCastInput in{{next() * 3.0f, next() * 3.0f}, {next(), next()}, 1.0f};
        // Zeroed so that a miss that leaves the output untouched still appends known bytes.
        b2RayCastOutput out{{0, 0}, 0};
        const bool hit = poly.RayCast(&out, in, xf, 0);
        // Only the first m_count entries belong to the hull, so the rest of the array is left out.
        append(poly.m_vertices, sizeof(b2Vec2) * static_cast<size_t>(poly.m_count));
        append(poly.m_normals, sizeof(b2Vec2) * static_cast<size_t>(poly.m_count));
        append(&poly.m_centroid, sizeof(b2Vec2));
        append(&md, sizeof(md));
        append(&hit, sizeof(hit));
        append(&out, sizeof(out));
    }
    return bytes;
}

TEST(SolverShapes, RepeatedRunsGiveTheSameBytes)
{
    const std::vector<unsigned char> first = ShapeResultBytes();
    const std::vector<unsigned char> second = ShapeResultBytes();
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}
}
