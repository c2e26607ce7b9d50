/*
 * Feeds placed shapes to the collide functions and compares the manifolds: type, local point and
 * normal, contact points and id keys. Small builders make the shapes, transforms and expected ids,
 * and several tests pass the manifold on to b2WorldManifold for world points and separations. Many
 * expected numbers include the skin radius of 0.01 per polygon or edge, which comes from shared
 * runtime settings; RadiusScope changes those for one test and restores them. A long random run at
 * the end is repeated and compared byte by byte.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace CollideTests
{
namespace
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// The second argument is the centre in the circle's own frame, so the world centre also depends on
// the body's transform.
b2CircleShape Circle(float r, b2Vec2 p = b2Vec2(0, 0))
{
    b2CircleShape c;
    c.m_radius = r;
    c.m_p = p;
    return c;
}

b2PolygonShape Box(float hx, float hy)
{
    b2PolygonShape p;
    p.SetAsBox(hx, hy);
    return p;
}

b2EdgeShape Edge(b2Vec2 v1, b2Vec2 v2)
{
    b2EdgeShape e;
    e.Set(v1, v2);
    return e;
}

// The count of -1 exposes a collide function that returns without setting it, since none of the
// tests expects a negative count. The zeroed bytes matter to the random test, which compares whole
// manifolds, including parts that a call leaves unwritten.
b2Manifold Blank()
{
    b2Manifold m;
    std::memset(&m, 0, sizeof(m));
    m.pointCount = -1;
    return m;
}

b2ContactID Id(uint8_t indexA, uint8_t indexB, uint8_t typeA, uint8_t typeB)
{
    b2ContactID id;
    id.cf.indexA = indexA;
    id.cf.indexB = indexB;
    id.cf.typeA = typeA;
    id.cf.typeB = typeB;
    return id;
}

struct RadiusScope
{
    // The member initializer saves the old settings before the body changes them; the other way
    // round there would be nothing left to restore.
    explicit RadiusScope(float r) : saved(b2_runtimeSettings) { Set(r); }
    void Set(float r)
    {
        // Starts from the current settings, so a write changes the polygon radius and leaves the
        // other values alone.
        b2RuntimeSettings s = b2_runtimeSettings;
        s.polygonRadius = r;
        b2WriteRuntimeSettings(s);
    }
    // Runs even when an ASSERT leaves the test early, so later tests see the settings they expect.
    ~RadiusScope() { b2WriteRuntimeSettings(saved); }
    b2RuntimeSettings saved;
};

void ExpectVec(const b2Vec2& v, const b2Vec2& e, const char* what)
{
    EXPECT_NEAR(v.x, e.x, 1e-6f) << what;
    EXPECT_NEAR(v.y, e.y, 1e-6f) << what;
}

// The key test below shows their values: a face is stored as 1, a vertex as 0.
constexpr uint8_t V = b2ContactFeature::e_vertex;
constexpr uint8_t F = b2ContactFeature::e_face;

TEST(SolverContactId, FeatureBytesInOrderReadAsOneKey)
{
    // The four bytes overlay one 32-bit key, so comparing two ids takes a single integer
    // comparison. Any padding or wider field would break that.
    static_assert(sizeof(b2ContactID) == 4);
    const b2ContactID id = Id(1, 2, F, V);
    const unsigned char expected[4] = {1, 2, 1, 0};
    EXPECT_EQ(std::memcmp(&id, expected, 4), 0);
    uint32_t key;
    // Copying the expected bytes gives the right key in either byte order; the literal further
    // down holds for little-endian only.
    std::memcpy(&key, expected, 4);
    EXPECT_EQ(id.key, key);
    EXPECT_EQ(id.key, 0x00010201u); // little-endian host
}

// A point is kept if dot(normal, v) - offset is at most 0. With normal (0, 1) and offset 0.5 the
// two distances are -1.5 and 0.5, so the crossing lies at 1.5 / 2 = 0.75 of the way, which is y =
// 0.5. Its id combines the clipping vertex 7 with the index 4 of the first input, whichever end
// was cut off.
TEST(SolverClipSegment, KeepsTheInsidePartAndMarksTheCrossing)
{
    b2ClipVertex in[2];
    in[0].v.Set(0, -1);
    in[0].id = Id(3, 4, F, V);
    in[1].v.Set(0, 1);
    in[1].id = Id(3, 5, F, V);
    const struct
    {
        const char* what;
        b2Vec2 normal;
        float offset;
        int32_t count;
        b2Vec2 last;
        b2ContactID lastId;
    } rows[] = {
        {"both behind", {0, 1}, 2.0f, 2, {0, 1}, Id(3, 5, F, V)},
        {"second in front: crossing added", {0, 1}, 0.5f, 2, {0, 0.5f}, Id(7, 4, V, F)},
        {"first in front: crossing added", {0, -1}, 0.5f, 2, {0, -0.5f}, Id(7, 4, V, F)},
        {"both in front", {0, 1}, -2.0f, 0, {0, 0}, Id(0, 0, 0, 0)},
        {"first on the line counts as behind", {0, 1}, -1.0f, 1, {0, -1}, Id(3, 4, F, V)},
    };
    for (const auto& r : rows)
    {
        b2ClipVertex out[2];
        const int32_t n = b2ClipSegmentToLine(out, in, r.normal, r.offset, 7);
        ASSERT_EQ(n, r.count) << r.what;
        // With no points left, out[n - 1] would read in front of the array.
        if (n == 0)
            continue;
        ExpectVec(out[n - 1].v, r.last, r.what);
        EXPECT_EQ(out[n - 1].id.key, r.lastId.key) << r.what;
    }
}

TEST(SolverCollideCircles, TouchingCountsApartDoesNot)
{
    // The centre of b is off its origin on purpose: the manifold must hold the local centre, and a
    // zero one could not be told from a blank field.
    const b2CircleShape a = Circle(1.0f), b = Circle(1.0f, b2Vec2(0.25f, -0.5f));
    const struct
    {
        // The radii add up to 2. A distance of exactly 2 still touches, and coinciding centres
        // must give a point as well.
        float dx;
        int32_t points;
    } rows[] = {{2.0f, 1}, {2.0001f, 0}, {0.0f, 1}, {1.0f, 1}};
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        // Centres exactly dx apart in world space.
        b2CollideCircles(&m, &a, At(0, 0), &b, At(r.dx - 0.25f, 0.5f));
        ASSERT_EQ(m.pointCount, r.points) << r.dx;
        if (r.points == 0)
            continue;
        EXPECT_EQ(m.type, b2Manifold::e_circles);
        // Exact comparison, because the local centres are passed through without any arithmetic.
        EXPECT_TRUE(m.localPoint == a.m_p);
        EXPECT_TRUE(m.points[0].localPoint == b.m_p);
        EXPECT_EQ(m.points[0].id.key, 0u);
    }
}

TEST(SolverCollidePolygonAndCircle, FaceVertexAndInsideCases)
{
    const b2PolygonShape box = Box(1, 1); // normals (0,-1) (1,0) (0,1) (-1,0); radius 0.01
    const b2CircleShape c = Circle(1.0f);
    const struct
    {
        // The radii add up to 1.01. At (2.02, 0) the face distance 1.02 already rejects the
        // circle. At (2, 2) each face is only 1 away, so it takes the corner distance of about
        // 1.41 to reject it.
        const char* what;
        b2Vec2 centre;
        int32_t points;
        b2Vec2 normal, point;
    } rows[] = {
        {"centre at the middle: first of four equal faces", {0, 0}, 1, {0, -1}, {0, -1}},
        {"centre inside: face of largest separation", {0.5f, 0.1f}, 1, {1, 0}, {1, 0}},
        {"face region", {1.5f, 0}, 1, {1, 0}, {1, 0}},
        {"vertex region of the face's second vertex", {1.5f, 1.5f}, 1, {0.70710678f, 0.70710678f}, {1, 1}},
        {"vertex region of the face's first vertex", {1.5f, -1.5f}, 1, {0.70710678f, -0.70710678f}, {1, -1}},
        {"beyond a face", {2.02f, 0}, 0, {0, 0}, {0, 0}},
        {"corner beyond the radius", {2, 2}, 0, {0, 0}, {0, 0}},
    };
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        // Both transforms carry the same offset, so the expected values in the box's frame are
        // those of the row, while an answer left in world space would fail.
        b2CollidePolygonAndCircle(&m, &box, At(0.5f, -2, 0), &c, At(0.5f + r.centre.x, -2 + r.centre.y));
        ASSERT_EQ(m.pointCount, r.points) << r.what;
        if (r.points == 0)
            continue;
        EXPECT_EQ(m.type, b2Manifold::e_faceA) << r.what;
        ExpectVec(m.localNormal, r.normal, r.what);
        ExpectVec(m.localPoint, r.point, r.what);
        EXPECT_TRUE(m.points[0].localPoint == c.m_p) << r.what;
        EXPECT_EQ(m.points[0].id.key, 0u) << r.what;
    }
}

// Both boxes offer the same separation of -0.1, so this is a tie, and the first shape must win it.
// A choice that flickered between the two would change the ids from step to step.
TEST(SolverCollidePolygons, EqualBoxesFaceToFaceUseAAsReference)
{
    const b2PolygonShape box = Box(1, 1);
    b2Manifold m = Blank();
    b2CollidePolygons(&m, &box, At(0, 0), &box, At(1.9f, 0));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    ExpectVec(m.localNormal, {1, 0}, "normal");
    ExpectVec(m.localPoint, {1, 0}, "plane point");
    // B's face 3 is the incident one: vertices 3 and 0 in B's frame.
    ExpectVec(m.points[0].localPoint, {-1, 1}, "point 0");
    ExpectVec(m.points[1].localPoint, {-1, -1}, "point 1");
    // The reference face of A fills the first index, the vertex of B the second.
    EXPECT_EQ(m.points[0].id.key, Id(1, 3, F, V).key);
    EXPECT_EQ(m.points[1].id.key, Id(1, 0, F, V).key);

    b2WorldManifold wm;
    wm.Initialize(&m, At(0, 0), box.m_radius, At(1.9f, 0), box.m_radius);
    ExpectVec(wm.normal, {1, 0}, "world normal");
    // Each world point lies midway between the two surfaces with their skins: A's ends at 1.01 and
    // B's begins at 0.89, giving 0.95.
    ExpectVec(wm.points[0], {0.95f, 1}, "world point 0");
    ExpectVec(wm.points[1], {0.95f, -1}, "world point 1");
    // The cores overlap by 0.1 and each skin adds 0.01.
    EXPECT_NEAR(wm.separations[0], -0.12f, 1e-6f);
    EXPECT_NEAR(wm.separations[1], -0.12f, 1e-6f);
}

TEST(SolverCollidePolygons, DeeperFaceOfBFlipsTheIds)
{
    // A is a box turned 0.7 rad whose corner 1 pokes 0.1 into B's left face.
    const b2PolygonShape small = Box(0.5f, 0.5f), big = Box(1, 1);
    const b2Transform xfA = At(0, 0, 0.7f);
    const b2Vec2 tip = b2Mul(xfA, small.m_vertices[1]);
    // Puts B's left face, 1 to the left of its centre, 0.1 behind the tip.
    const b2Transform xfB = At(tip.x - 0.1f + 1.0f, tip.y);
    b2Manifold m = Blank();
    b2CollidePolygons(&m, &small, xfA, &big, xfB);
    // The other end of the touching side lies far outside B, beyond the radii, so only the corner
    // is left.
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceB);
    ExpectVec(m.localNormal, {-1, 0}, "B's left face");
    ExpectVec(m.localPoint, {-1, 0}, "its midpoint");
    ExpectVec(m.points[0].localPoint, {0.5f, -0.5f}, "A's corner in A's frame");
    // With B as reference the roles are swapped back, so the A bytes still describe A: its vertex
    // 1 against face 3 of B.
    EXPECT_EQ(m.points[0].id.key, Id(1, 3, V, F).key);

    b2WorldManifold wm;
    wm.Initialize(&m, xfA, small.m_radius, xfB, big.m_radius);
    // The local normal points out of B, and the world manifold turns it round, as its normal runs
    // from A to B.
    ExpectVec(wm.normal, {1, 0}, "normal from A to B");
    EXPECT_NEAR(wm.points[0].x, tip.x - 0.05f, 1e-6f);
    EXPECT_NEAR(wm.points[0].y, tip.y, 1e-6f);
    EXPECT_NEAR(wm.separations[0], -0.12f, 1e-6f);
}

TEST(SolverCollidePolygons, GapAgainstTheSumOfRadii)
{
    const b2PolygonShape box = Box(1, 1); // radii 0.01 + 0.01
    const struct
    {
        // Half extents of 1 make the gap x - 2. A gap of 0.025 exceeds the 0.02 of both skins,
        // 0.015 does not.
        float x;
        int32_t points;
    } rows[] = {{2.1f, 0}, {2.025f, 0}, {2.015f, 2}, {2.0f, 2}};
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        b2CollidePolygons(&m, &box, At(0, 0), &box, At(r.x, 0));
        EXPECT_EQ(m.pointCount, r.points) << r.x;
    }
}

// Beyond either end the contact is circle against vertex, with the end's index in the id and no
// local normal. Between the ends it is a face contact whose normal points to the circle's side.
// The limit is 0.5 + 0.01 = 0.51 in each region.
TEST(SolverCollideEdgeAndCircle, RegionsOfASingleEdge)
{
    const b2EdgeShape edge = Edge({-1, 0}, {1, 0}); // radius 0.01
    const b2CircleShape c = Circle(0.5f);
    const struct
    {
        const char* what;
        b2Vec2 centre;
        int32_t points, type;
        b2Vec2 localPoint, normal;
        b2ContactID id;
    } rows[] = {
        {"region A", {-1.3f, 0.2f}, 1, b2Manifold::e_circles, {-1, 0}, {0, 0}, Id(0, 0, V, V)},
        {"region B", {1.2f, -0.3f}, 1, b2Manifold::e_circles, {1, 0}, {0, 0}, Id(1, 0, V, V)},
        {"above the face", {0.2f, 0.4f}, 1, b2Manifold::e_faceA, {-1, 0}, {0, 1}, Id(0, 0, F, V)},
        {"below the face", {0.2f, -0.4f}, 1, b2Manifold::e_faceA, {-1, 0}, {0, -1}, Id(0, 0, F, V)},
        {"above beyond the radius", {0, 0.52f}, 0, 0, {0, 0}, {0, 0}, Id(0, 0, 0, 0)},
        {"region A beyond the radius", {-1.4f, 0.4f}, 0, 0, {0, 0}, {0, 0}, Id(0, 0, 0, 0)},
    };
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        b2CollideEdgeAndCircle(&m, &edge, At(0, 0), &c, At(r.centre.x, r.centre.y));
        ASSERT_EQ(m.pointCount, r.points) << r.what;
        if (r.points == 0)
            continue;
        EXPECT_EQ(m.type, r.type) << r.what;
        ExpectVec(m.localPoint, r.localPoint, r.what);
        ExpectVec(m.localNormal, r.normal, r.what);
        EXPECT_EQ(m.points[0].id.key, r.id.key) << r.what;
    }
}

// Without knowledge of its neighbours, each edge would report the shared vertex and the circle
// would be pushed twice. An edge from a chain drops the vertex contact when the circle lies over
// the neighbouring edge.
TEST(SolverCollideEdgeAndCircle, CircleRollingOverAChainVertexHasOneContact)
{
    const b2Vec2 pts[] = {{-2, 0}, {0, 0}, {2, 0}};
    b2ChainShape chain;
    chain.CreateChain(pts, 3);
    const b2EdgeShape left = Edge(pts[0], pts[1]), right = Edge(pts[1], pts[2]);
    const b2CircleShape c = Circle(0.5f);
    // Exactly above the vertex neither edge yields it to the other.
    const struct
    {
        float x;
        int32_t chainedContacts;
    } rows[] = {{-0.3f, 1}, {-0.1f, 1}, {-0.01f, 1}, {0.0f, 2}, {0.01f, 1}, {0.1f, 1}, {0.3f, 1}};
    for (const auto& [x, chainedContacts] : rows)
    {
        int32_t chained = 0;
        for (int32_t i = 0; i < chain.GetChildCount(); ++i)
        {
            // Filled from the chain together with the neighbouring vertices, which is all that
            // sets it apart from the lone edges below.
            b2EdgeShape child;
            chain.GetChildEdge(&child, i);
            b2Manifold m = Blank();
            b2CollideEdgeAndCircle(&m, &child, At(0, 0), &c, At(x, 0.4f));
            chained += m.pointCount;
        }
        EXPECT_EQ(chained, chainedContacts) << x;

        // Lone edges without ghosts both report the circle near the vertex.
        int32_t lone = 0;
        // Even at x = 0.3 the vertex is sqrt(0.09 + 0.16) = 0.5 away, within the reach of 0.51, so
        // both edges report in every row.
        for (const b2EdgeShape* e : {&left, &right})
        {
            b2Manifold m = Blank();
            b2CollideEdgeAndCircle(&m, e, At(0, 0), &c, At(x, 0.4f));
            lone += m.pointCount;
        }
        EXPECT_EQ(lone, 2) << x;
    }
}

// Edge (-1,0)-(1,0): its normal1 is (0,-1), so a polygon below is in front.
// Ghosts at (-2,+-1) and (2,+-1) make each of the nine ghost/convexity cases.
TEST(SolverCollideEdgeAndPolygon, FrontAndBackOfEveryGhostCase)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    struct Ghosts
    {
        const char* what;
        bool has0, has3;
        b2Vec2 v0, v3;
    } cases[] = {
        {"both, convex1 and convex2", true, true, {-2, 1}, {2, 1}},
        {"both, convex1 only", true, true, {-2, 1}, {2, -1}},
        {"both, convex2 only", true, true, {-2, -1}, {2, 1}},
        {"both, neither", true, true, {-2, -1}, {2, -1}},
        {"vertex0 only, convex1", true, false, {-2, 1}, {0, 0}},
        {"vertex0 only, not convex1", true, false, {-2, -1}, {0, 0}},
        {"vertex3 only, convex2", false, true, {0, 0}, {2, 1}},
        {"vertex3 only, not convex2", false, true, {0, 0}, {2, -1}},
        {"none", false, false, {0, 0}, {0, 0}},
    };
    for (const Ghosts& g : cases)
    {
        b2EdgeShape edge = Edge({-1, 0}, {1, 0});
        // The ghost fields are set by hand, so each combination can be tried without building a
        // chain.
        edge.m_hasVertex0 = g.has0;
        edge.m_hasVertex3 = g.has3;
        edge.m_vertex0 = g.v0;
        edge.m_vertex3 = g.v3;
        for (const float side : {-1.0f, 1.0f})
        {
            // Overlapping the edge by 0.01 from below (front) or above (back).
            b2Manifold m = Blank();
            b2CollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, At(0, side * 0.49f));
            const bool front = side < 0.0f;
            ASSERT_EQ(m.pointCount, 2) << g.what << (front ? " front" : " back");
            EXPECT_EQ(m.type, b2Manifold::e_faceA) << g.what;
            // The normal points from the edge towards the box, so it changes sign with the side.
            ExpectVec(m.localNormal, {0, front ? -1.0f : 1.0f}, g.what);
            // The reference face runs e1 to e2 in front, e2 to e1 behind.
            ExpectVec(m.localPoint, {front ? -1.0f : 1.0f, 0}, g.what);
            // The incident face is the box face towards the edge, in the box's frame.
            const uint8_t i1 = front ? 2 : 0;
            // Box vertices run counter-clockwise from the lower left: 2 to 3 is the top face, 0 to
            // 1 the bottom one.
            const uint8_t i2 = front ? 3 : 1;
            EXPECT_EQ(m.points[0].id.key, Id(0, i1, F, V).key) << g.what;
            EXPECT_EQ(m.points[1].id.key, Id(0, i2, F, V).key) << g.what;
            ExpectVec(m.points[0].localPoint, box.m_vertices[i1], g.what);
            ExpectVec(m.points[1].localPoint, box.m_vertices[i2], g.what);
        }
    }
}

// A box over the edge's left end, its right face 0.01 past e1 and its bottom
// 0.2 below the edge, approaching from the back.
TEST(SolverCollideEdgeAndPolygon, NormalLimitsOfAGhostSkipTheNeighboursFace)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Transform xfB = At(-1.49f, 0.3f);

    // No ghost: the back row of the last case never skips, the box's right
    // face (separation -0.01) beats the edge (-0.2) and is the reference.
    b2EdgeShape lone = Edge({-1, 0}, {1, 0});
    b2Manifold m = Blank();
    b2CollideEdgeAndPolygon(&m, &lone, At(0, 0), &box, xfB);
    // Only e1 is within reach of the box's right face; the rest of the edge runs away from it.
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceB);
    ExpectVec(m.localNormal, {1, 0}, "box's right face");
    ExpectVec(m.localPoint, {0.5f, -0.5f}, "its first vertex");
    ExpectVec(m.points[0].localPoint, {-1, 0}, "e1 in the edge's frame");
    // Unlike with two polygons, the box's face 1 stands in the first index although the box is
    // shape B, and the edge's vertex 0 in the second.
    EXPECT_EQ(m.points[0].id.key, Id(1, 0, F, V).key);

    // A collinear vertex0 ghost (back row: lower m1, upper -m1) rules that
    // face out: the edge is the reference and its back normal wins.
    b2EdgeShape ghosted = lone;
    ghosted.m_hasVertex0 = true;
    ghosted.m_vertex0.Set(-2, 0);
    // Blanked again, so nothing from the first call can pass for a result of the second.
    m = Blank();
    b2CollideEdgeAndPolygon(&m, &ghosted, At(0, 0), &box, xfB);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    ExpectVec(m.localNormal, {0, 1}, "back normal");
    ExpectVec(m.localPoint, {1, 0}, "e2 starts the back face");
    ExpectVec(m.points[0].localPoint, {0.5f, -0.5f}, "box vertex 1");
    // The edge ends at x = -1, which is -1 + 1.49 = 0.49 in the box's frame.
    ExpectVec(m.points[1].localPoint, {0.49f, -0.5f}, "clipped at e1");
    EXPECT_EQ(m.points[0].id.key, Id(0, 1, F, V).key);
    // The clipped point is no corner of the box, so its id names a vertex of the edge against a
    // face of the box.
    EXPECT_EQ(m.points[1].id.key, Id(0, 0, V, F).key);
}

TEST(SolverCollideEdgeAndPolygon, PolygonAxisNeedsTheHysteresisMargin)
{
    // Edge separation -0.1 (the box bottom); the right face's separation is
    // past e1 by `overlap`. The polygon axis needs > 0.98 * -0.1 + 0.001 = -0.097.
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2EdgeShape edge = Edge({-1, 0}, {1, 0});
    const struct
    {
        // Separations of -0.098 and -0.09 lie on either side of -0.097: the first keeps the edge
        // as reference, the second lets the box take over. The margin stops the reference from
        // flipping when the two are nearly equal.
        float overlap;
        int32_t type;
    } rows[] = {{0.098f, b2Manifold::e_faceA}, {0.09f, b2Manifold::e_faceB}};
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        b2CollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, At(-1.5f + r.overlap, 0.4f));
        // The type means nothing without points, so that is checked first.
        ASSERT_GT(m.pointCount, 0) << r.overlap;
        EXPECT_EQ(m.type, r.type) << r.overlap;
    }
}

TEST(SolverCollideEdgeAndPolygon, RadiusIsTwiceTheCurrentSettingNotTheShapes)
{
    // Has to come before the shapes, because they take their radius from the settings when they
    // are made.
    RadiusScope scope(0.05f);
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2EdgeShape edge = Edge({-1, 0}, {1, 0});
    ASSERT_EQ(box.m_radius, 0.05f);
    const struct
    {
        // At setting 0.01 the limit is 0.02, so a gap of 0.03 must give nothing, although the box
        // still carries a radius of 0.05. At 0.05 the limit is 0.1, between 0.09 and 0.11.
        float setting, gap;
        int32_t points;
    } rows[] = {{0.01f, 0.03f, 0}, {0.01f, 0.015f, 2}, {0.05f, 0.03f, 2}, {0.05f, 0.09f, 2}, {0.05f, 0.11f, 0}};
    for (const auto& r : rows)
    {
        scope.Set(r.setting);
        b2Manifold m = Blank();
        b2CollideEdgeAndPolygon(&m, &edge, At(0, 0), &box, At(0, 0.5f + r.gap));
        EXPECT_EQ(m.pointCount, r.points) << r.setting << " " << r.gap;
    }
}

TEST(SolverWorldManifold, CirclesAndEmptyManifolds)
{
    const b2CircleShape c = Circle(1.0f);
    const struct
    {
        float dx;
        b2Vec2 normal, point;
        // At 1.5 apart the circles' surfaces lie at 1 and 0.5, so the point is 0.75 and the
        // separation -0.5. Coinciding centres offer no direction, and the normal falls back to (1,
        // 0).
        float separation;
    } rows[] = {{1.5f, {1, 0}, {0.75f, 0}, -0.5f}, {0.0f, {1, 0}, {0, 0}, -2.0f}};
    for (const auto& r : rows)
    {
        b2Manifold m = Blank();
        b2CollideCircles(&m, &c, At(0, 0), &c, At(r.dx, 0));
        ASSERT_EQ(m.pointCount, 1);
        b2WorldManifold wm;
        wm.Initialize(&m, At(0, 0), 1.0f, At(r.dx, 0), 1.0f);
        ExpectVec(wm.normal, r.normal, "normal");
        ExpectVec(wm.points[0], r.point, "point");
        EXPECT_FLOAT_EQ(wm.separations[0], r.separation);
    }

    // No points: the world manifold is left as it was.
    b2Manifold empty = Blank();
    empty.pointCount = 0;
    b2WorldManifold wm;
    // A non-zero fill makes any write visible, even one that stores zeros.
    std::memset(&wm, 0x5a, sizeof(wm));
    b2WorldManifold before = wm;
    wm.Initialize(&empty, At(0, 0), 1.0f, At(1, 0), 1.0f);
    EXPECT_EQ(std::memcmp(&wm, &before, sizeof(wm)), 0);
}

TEST(SolverTestOverlap, ChildrenCloserThanTheirRadii)
{
    const b2PolygonShape box = Box(0.5f, 0.5f); // radius 0.01
    const b2CircleShape c = Circle(0.5f);
    const b2Vec2 pts[] = {{-3, 0}, {-1, 0}, {1, 0}, {3, 0}};
    b2ChainShape chain;
    // Four points make three children; child 1 runs from -1 to 1 and child 0 ends at -1, a full
    // unit away from a circle at x = 0.
    chain.CreateChain(pts, 4);
    const struct
    {
        const char* what;
        const b2Shape* a;
        int32_t childA;
        const b2Shape* b;
        b2Transform xfB;
        bool overlap;
    } rows[] = {
        {"boxes touching along a face", &box, 0, &box, At(1, 0), true},
        {"cores 0.015 apart, within the radii", &box, 0, &box, At(1.015f, 0), true},
        {"cores 0.03 apart", &box, 0, &box, At(1.03f, 0), false},
        {"circle on the chain's middle child", &chain, 1, &c, At(0, 0.5f), true},
        {"circle above the chain's middle child", &chain, 1, &c, At(0, 0.6f), false},
        {"circle beside the chain's first child only", &chain, 0, &c, At(0, 0.5f), false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(b2TestOverlap(r.a, r.childA, r.b, 0, At(0, 0), r.xfB), r.overlap) << r.what;
}

// Random shapes of every pair at random poses, some with non-finite values.
// Returns the manifold bytes of every call.
std::vector<unsigned char> RandomCollides(int32_t calls)
{
    std::vector<unsigned char> bytes;
    // Only a first reservation; the vector grows beyond it.
    bytes.reserve(static_cast<size_t>(calls) * 8);
    uint32_t state = 23105;
    auto next = [&state]() {
        // Unsigned arithmetic wraps by definition, so the same start value gives the same sequence
        // each time.
        state = state * 1664525u + 1013904223u;
        return state;
    };
    auto coord = [&next](float range) {
        const uint32_t r = next();
        // About one value in 1024 is replaced by an odd one. Which one is chosen by the two bits
        // above the ten tested, since those ten are all zero here.
        if ((r & 1023u) == 0)
        {
            const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), 3.0e38f};
            return odd[(r >> 10) & 3u];
        }
        // The upper 24 bits fit a float exactly and are divided by 2 to the 24th, giving 0 up to
        // but not including 1, then stretched to -range up to range. Half the span, 8388608, gives
        // 0.
        return static_cast<float>(r >> 8) / 16777216.0f * 2.0f * range - range;
    };
    for (int32_t k = 0; k < calls; ++k)
    {
        b2Vec2 pts[8];
        // Gives 3 to 8 points, never more than the array holds.
        const int32_t n = 3 + static_cast<int32_t>(next() % 6u);
        for (int32_t i = 0; i < n; ++i)
            pts[i].Set(coord(1.0f), coord(1.0f));
        b2PolygonShape polyA, polyB;
        polyA.Set(pts, n);
        polyB.Set(pts + 1, n - 1 < 3 ? 3 : n - 1);
        const b2CircleShape circle = Circle(0.1f + static_cast<float>(next() % 100u) / 100.0f, b2Vec2(coord(0.5f), coord(0.5f)));
        const b2CircleShape circleA = Circle(0.5f, b2Vec2(coord(0.5f), coord(0.5f)));
        b2ChainShape chain;
        chain.CreateChain(pts, n);
        b2EdgeShape edge;
        // A chain of n points has n - 1 edges, so the remainder is always a valid child index.
        chain.GetChildEdge(&edge, static_cast<int32_t>(next() % static_cast<uint32_t>(n - 1)));
        const b2Transform xfA = At(coord(1.0f), coord(1.0f), coord(4.0f));
        const b2Transform xfB = At(coord(2.0f), coord(2.0f), coord(4.0f));

        b2Manifold m = Blank();
        switch (next() % 5u)
        {
        case 0: b2CollideCircles(&m, &circleA, xfA, &circle, xfB); break;
        case 1: b2CollidePolygonAndCircle(&m, &polyA, xfA, &circle, xfB); break;
        case 2: b2CollidePolygons(&m, &polyA, xfA, &polyB, xfB); break;
        case 3: b2CollideEdgeAndCircle(&m, &edge, xfA, &circle, xfB); break;
        default: b2CollideEdgeAndPolygon(&m, &edge, xfA, &polyB, xfB); break;
        }
        // Checked before the world manifold is built, because that step reads as many points as
        // the count says. The empty result makes the calling test fail too.
        if (m.pointCount < 0 || m.pointCount > b2_maxManifoldPoints)
        {
            ADD_FAILURE() << "call " << k << " gave " << m.pointCount << " points";
            return {};
        }
        b2WorldManifold wm;
        // Initialize leaves the structure alone when there are no points, so without clearing it
        // leftover memory would enter the comparison.
        std::memset(&wm, 0, sizeof(wm));
        wm.Initialize(&m, xfA, 0.01f, xfB, circle.m_radius);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&m);
        // Raw bytes are kept instead of floats because a NaN never equals itself, while its bytes
        // can be compared.
        bytes.insert(bytes.end(), p, p + sizeof(m));
        const unsigned char* w = reinterpret_cast<const unsigned char*>(&wm);
        bytes.insert(bytes.end(), w, w + sizeof(wm));
    }
    return bytes;
}

TEST(SolverCollideRandom, HundredThousandCallsStayBoundedAndRepeatExactly)
{
    const std::vector<unsigned char> first = RandomCollides(100000);
    // A run that gave up returns nothing, and two empty results would otherwise pass as equal.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, RandomCollides(100000));
}
}
}
