/*
 * Tests the closest-distance query between two convex proxies: how a proxy takes vertices from a
 * shape, what the query returns, and how a simplex cache carried between calls affects its path.
 * Helper functions build shapes and transforms and run a query either with a caller's cache or
 * cold, from an empty one. Results are compared with distances worked out by hand, with a cold run
 * of the same input, or byte for byte with a second run. Iteration counts serve as evidence of
 * whether the cache was used or thrown away.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace DistanceTests
{
namespace
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

b2CircleShape Circle(float r)
{
    b2CircleShape c;
    c.m_radius = r;
    c.m_p.SetZero();
    return c;
}

b2PolygonShape Box(float hx, float hy)
{
    b2PolygonShape p;
    p.SetAsBox(hx, hy);
    return p;
}

// The cache is read as the starting simplex and rewritten with the final one, so passing the same
// cache twice gives a warm start.
b2DistanceOutput Query(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB, bool useRadii,
                       b2SimplexCache* cache)
{
    b2DistanceInput in;
    in.proxyA.Set(&a, 0);
    in.proxyB.Set(&b, 0);
    in.transformA = xfA;
    in.transformB = xfB;
    in.useRadii = useRadii;
    b2DistanceOutput out;
    b2Distance(&out, cache, &in);
    return out;
}

b2DistanceOutput Cold(const b2Shape& a, const b2Transform& xfA, const b2Shape& b, const b2Transform& xfB, bool useRadii)
{
    b2SimplexCache cache;
    // A count of 0 means no cached simplex; the other fields are then not read before being
    // written.
    cache.count = 0;
    return Query(a, xfA, b, xfB, useRadii, &cache);
}

TEST(SolverDistanceProxy, SetTakesEachShapesVerticesAndRadius)
{
    b2CircleShape circle = Circle(0.5f);
    circle.m_p.Set(1, 2);
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(3, 1));
    const b2PolygonShape box = Box(1, 2);
    const b2Vec2 pts[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}};
    b2ChainShape chain;
    chain.CreateChain(pts, 5);

    // Child i of a chain is the edge from vertex i to i + 1, so child 3 runs from (3, 1) to (4,
    // 0). A circle is one vertex, its local centre, with the radius kept apart.
    struct Row
    {
        const b2Shape* shape;
        int32_t index;
        int32_t count;
        b2Vec2 first, last;
        float radius;
    } rows[] = {
        {&circle, 0, 1, {1, 2}, {1, 2}, 0.5f},          {&edge, 0, 2, {-1, 0}, {3, 1}, edge.m_radius},
        {&box, 0, 4, {-1, -2}, {-1, 2}, box.m_radius},  {&chain, 3, 2, {3, 1}, {4, 0}, chain.m_radius},
        {&chain, 4, 2, {4, 0}, {0, 0}, chain.m_radius}, // last index wraps to vertex 0
    };
    for (const Row& r : rows)
    {
        b2DistanceProxy proxy;
        proxy.Set(r.shape, r.index);
        ASSERT_EQ(proxy.GetVertexCount(), r.count) << r.shape->GetType();
        EXPECT_TRUE(proxy.GetVertex(0) == r.first) << r.shape->GetType() << " " << r.index;
        EXPECT_TRUE(proxy.GetVertex(r.count - 1) == r.last) << r.shape->GetType() << " " << r.index;
        EXPECT_EQ(proxy.m_radius, r.radius);
    }
}

// A chain proxy has its two vertices copied into its own buffer, with m_vertices aimed at that
// buffer. A plain memberwise copy would keep aiming at the source's buffer, so copying must re-aim
// the pointer; assignment and copy construction are both tried.
TEST(SolverDistanceProxy, CopiesOfBufferedProxiesOwnTheirVertices)
{
    const b2Vec2 pts[] = {{0, 0}, {1, 0}, {2, 1}};
    b2ChainShape chain;
    chain.CreateChain(pts, 3);
    const b2PolygonShape box = Box(1, 2);
    b2DistanceProxy copy, boxCopy;
    {
        b2DistanceProxy original;
        original.Set(&chain, 1);
        copy = original;
        b2DistanceProxy fromBox;
        fromBox.Set(&box, 0);
        boxCopy = fromBox;
        // Overwrite the original before it goes out of scope.
        original.m_buffer[0].Set(9, 9);
        original.m_buffer[1].Set(9, 9);
    }
    const b2DistanceProxy constructed(copy);
    for (const b2DistanceProxy* p : {static_cast<const b2DistanceProxy*>(&copy), &constructed})
    {
        EXPECT_EQ(p->m_vertices, p->m_buffer);
        EXPECT_TRUE(p->GetVertex(0) == b2Vec2(1, 0));
        EXPECT_TRUE(p->GetVertex(1) == b2Vec2(2, 1));
    }
    // A polygon proxy still points into its shape.
    EXPECT_EQ(boxCopy.m_vertices, box.m_vertices);
}

TEST(SolverDistanceProxy, SupportIsTheFurthestVertexFirstOnTies)
{
    const b2PolygonShape box = Box(1, 1); // (-1,-1) (1,-1) (1,1) (-1,1)
    b2DistanceProxy proxy;
    proxy.Set(&box, 0);
    // Vertices 1 and 2 tie for (1, 0) and the lower index wins. For (1, 0.001) their products are
    // 0.999 and 1.001, so vertex 2 wins outright.
    const struct
    {
        b2Vec2 d;
        int32_t index;
    } rows[] = {{{1, 0}, 1}, {{0, 1}, 2}, {{-1, 0}, 0}, {{-1, -1}, 0}, {{-1, 1}, 3}, {{1, 0.001f}, 2}};
    for (const auto& r : rows)
        EXPECT_EQ(proxy.GetSupport(r.d), r.index) << r.d.x << "," << r.d.y;
}

TEST(SolverDistance, CirclesTwoApartWithAndWithoutRadii)
{
    const b2CircleShape a = Circle(0.5f), b = Circle(0.5f);
    // Centres are 2 apart: with radii the distance is 2 - 0.5 - 0.5 = 1 and each point sits on its
    // rim, without them the points are the centres.
    const struct
    {
        bool useRadii;
        float distance, ax, bx;
    } rows[] = {{true, 1.0f, 0.5f, 1.5f}, {false, 2.0f, 0.0f, 2.0f}};
    for (const auto& r : rows)
    {
        const b2DistanceOutput out = Cold(a, At(0, 0), b, At(2, 0), r.useRadii);
        EXPECT_FLOAT_EQ(out.distance, r.distance) << r.useRadii;
        EXPECT_FLOAT_EQ(out.pointA.x, r.ax);
        EXPECT_FLOAT_EQ(out.pointB.x, r.bx);
        EXPECT_EQ(out.pointA.y, 0.0f);
        EXPECT_EQ(out.pointB.y, 0.0f);
    }
}

TEST(SolverDistance, OverlapGivesZeroAndOneWitnessPoint)
{
    // Circles overlapping by their radii, and a box whose core holds the other's.
    const b2CircleShape c = Circle(0.5f);
    const b2PolygonShape big = Box(2, 2), small = Box(0.5f, 0.5f);
    // The circles' radii sum to 1 over a distance of 0.6, so both points collapse to the midpoint,
    // x = 0.3. In the box row the cores themselves overlap, where the common point depends on the
    // final simplex, so it is checked only for being common.
    const struct
    {
        const b2Shape* a;
        const b2Shape* b;
        b2Transform xfB;
        b2Vec2 point;
    } rows[] = {
        {&c, &c, At(0.6f, 0), {0.3f, 0}},
        {&big, &small, At(0.25f, 0.5f, 0.3f), {0, 0}},
    };
    for (const auto& r : rows)
    {
        const b2DistanceOutput out = Cold(*r.a, At(0, 0), *r.b, r.xfB, true);
        EXPECT_EQ(out.distance, 0.0f);
        EXPECT_TRUE(out.pointA == out.pointB);
        if (r.a == &c)
        {
            EXPECT_FLOAT_EQ(out.pointA.x, r.point.x);
            EXPECT_EQ(out.pointA.y, r.point.y);
        }
    }
}

TEST(SolverDistance, PolygonsAtHandComputedDistances)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2CircleShape point = Circle(0.0f);
    const struct
    {
        const b2Shape* b;
        b2Transform xfA, xfB;
        float distance;
        b2Vec2 pointA, pointB;
    } rows[] = {
        // face to face, 2 apart: the first vertices on ties are the witnesses
        {&box, At(0, 0), At(3, 0), 2.0f, {0.5f, -0.5f}, {2.5f, -0.5f}},
        // a 45-degree box's corner at 0.70710678 from its centre
        {&point, At(0, 0, 0.785398163f), At(2, 0), 1.2928932f, {0.70710678f, 0}, {2, 0}},
        // corner to corner along the diagonal
        {&box, At(0, 0), At(2, 2), 1.4142135f, {0.5f, 0.5f}, {1.5f, 1.5f}},
    };
    for (const auto& r : rows)
    {
        // Radii are off so that the polygon skin does not enter: 3 - 0.5 - 0.5 = 2, and the
        // diagonal gap (1, 1) has length 1.4142.
        const b2DistanceOutput out = Cold(box, r.xfA, *r.b, r.xfB, false);
        EXPECT_NEAR(out.distance, r.distance, 1e-6f);
        EXPECT_NEAR(out.pointA.x, r.pointA.x, 1e-6f);
        EXPECT_NEAR(out.pointA.y, r.pointA.y, 1e-6f);
        EXPECT_NEAR(out.pointB.x, r.pointB.x, 1e-6f);
        EXPECT_NEAR(out.pointB.y, r.pointB.y, 1e-6f);
        EXPECT_LE(out.iterations, 20);
    }
    // The radii rule: 2 - 0.01 - 0.01, points moved in along the axis.
    const b2DistanceOutput withRadii = Cold(box, At(0, 0), box, At(3, 0), true);
    EXPECT_FLOAT_EQ(withRadii.distance, 2.0f - 2.0f * box.m_radius);
    EXPECT_FLOAT_EQ(withRadii.pointA.x, 0.5f + box.m_radius);
    EXPECT_FLOAT_EQ(withRadii.pointB.x, 2.5f - box.m_radius);
}

TEST(SolverDistance, WarmCacheConvergesAtOnceWithTheSameAnswer)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Transform xfA = At(0, 0), xfB = At(3, 0.2f, 0.3f);
    b2SimplexCache cache;
    cache.count = 0;
    const b2DistanceOutput cold = Query(box, xfA, box, xfB, false, &cache);
    // A precondition: if the cold run also needed a single iteration, the warm one would show
    // nothing.
    ASSERT_GT(cold.iterations, 1);
    ASSERT_GE(cache.count, 1);
    const b2DistanceOutput warm = Query(box, xfA, box, xfB, false, &cache);
    EXPECT_EQ(warm.iterations, 1);
    EXPECT_FLOAT_EQ(warm.distance, cold.distance);
}

TEST(SolverDistance, StaleOrUnfitCacheRestartsFromVertexZero)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Transform xfA = At(0, 0), xfB = At(3, 0.2f, 0.3f);
    const b2DistanceOutput fresh = Cold(box, xfA, box, xfB, false);
    b2SimplexCache freshCache;
    freshCache.count = 0;
    Query(box, xfA, box, xfB, false, &freshCache);

    // A two-vertex cache over A's vertices 1 and 2 and B's 0 and 3; its
    // current metric is the length between the two support differences.
    const b2Vec2 a1 = b2Mul(xfA, box.m_vertices[1]), a2 = b2Mul(xfA, box.m_vertices[2]);
    const b2Vec2 b0 = b2Mul(xfB, box.m_vertices[0]), b3 = b2Mul(xfB, box.m_vertices[3]);
    // Here both edges have length 1 and differ by a turn of 0.3, so the length is 2 * sin(0.15),
    // about 0.299.
    const float current = b2Distance(b0 - a1, b3 - a2);
    struct Row
    {
        const char* what;
        float metric;
        uint8_t indexB1;
        bool restarts;
    } rows[] = {
        {"current metric below half the cached one", 2.5f * current, 3, true},
        {"current metric above twice the cached one", 0.4f * current, 3, true},
        {"index beyond the proxy", current, 7, true},
        {"metric unchanged", current, 3, false},
    };
    // The cache is dropped if the current metric is below half or above twice the stored one: 2.5
    // * current halves to 1.25 * current, and 0.4 * current doubles to 0.8 * current. Index 7 is
    // past a box's four vertices.
    for (const Row& r : rows)
    {
        b2SimplexCache cache;
        cache.metric = r.metric;
        cache.count = 2;
        cache.indexA[0] = 1;
        cache.indexA[1] = 2;
        cache.indexB[0] = 0;
        cache.indexB[1] = r.indexB1;
        const b2DistanceOutput out = Query(box, xfA, box, xfB, false, &cache);
        EXPECT_FLOAT_EQ(out.distance, fresh.distance) << r.what;
        if (r.restarts)
        {
            EXPECT_EQ(out.iterations, fresh.iterations) << r.what;
            // A restart must match a cold run bit for bit, not merely agree on distance, since
            // both walk the same path from vertex 0.
            EXPECT_EQ(std::memcmp(&out, &fresh, sizeof(out)), 0) << r.what;
            EXPECT_EQ(cache.count, freshCache.count) << r.what;
            EXPECT_EQ(cache.metric, freshCache.metric) << r.what;
        }
        else
        {
            EXPECT_EQ(out.iterations, 1) << r.what;
            // A different count from the cold run shows that the cached simplex was really used.
            EXPECT_NE(out.iterations, fresh.iterations) << r.what;
        }
    }

    // Collinear cached points: a metric below b2_epsilon drops the cache too.
    b2SimplexCache degenerate;
    // Stored and current metric are both 0 here, so the half and twice tests do not fire, and the
    // epsilon test alone rejects it.
    degenerate.metric = 0.0f;
    degenerate.count = 2;
    degenerate.indexA[0] = degenerate.indexA[1] = 0;
    degenerate.indexB[0] = degenerate.indexB[1] = 0;
    const b2DistanceOutput out = Query(box, xfA, box, xfB, false, &degenerate);
    EXPECT_EQ(std::memcmp(&out, &fresh, sizeof(out)), 0);
}

TEST(SolverDistance, CountersFollowTheCalls)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    // The counters are global and run on across tests, so only differences are compared; the
    // maximum may come from an earlier query, hence a lower bound.
    const int32_t calls = b2_gjkCalls, iters = b2_gjkIters;
    const b2DistanceOutput a = Cold(box, At(0, 0), box, At(3, 1, 0.2f), false);
    const b2DistanceOutput b = Cold(box, At(0, 0), box, At(-2, 4, 1.0f), false);
    EXPECT_EQ(b2_gjkCalls, calls + 2);
    EXPECT_EQ(b2_gjkIters, iters + a.iterations + b.iterations);
    EXPECT_GE(b2_gjkMaxIters, b2Max(a.iterations, b.iterations));
}

TEST(SolverDistance, NonFiniteInputEndsWithinTheIterationBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Vec2 pts[] = {{0, 0}, {nan, 1}, {2, inf}};
    b2PolygonShape odd;
    odd.Set(pts, 3);
    const struct
    {
        const b2Shape* b;
        b2Transform xfB;
    } rows[] = {{&box, At(nan, 0)}, {&box, At(inf, -inf)}, {&box, At(1, 1, nan)}, {&box, At(1, 1, inf)}, {&odd, At(1, 1)}};
    // Only termination and a valid cache count are asked for, as no distance has meaning here.
    // Ordered comparisons with NaN are false, so progress tests cannot be relied on to stop the
    // loop and the limit of 20 has to.
    for (const auto& r : rows)
    {
        b2SimplexCache cache;
        cache.count = 0;
        const b2DistanceOutput out = Query(box, At(0, 0), *r.b, r.xfB, true, &cache);
        EXPECT_LE(out.iterations, 20);
        EXPECT_GE(cache.count, 1);
        EXPECT_LE(cache.count, 3);
        // Running again from the written cache stays bounded too.
        const b2DistanceOutput again = Query(box, At(0, 0), *r.b, r.xfB, true, &cache);
        EXPECT_LE(again.iterations, 20);
    }
}

std::vector<unsigned char> DistanceResultBytes()
{
    std::vector<unsigned char> bytes;
    // A fixed seed and unsigned wraparound give the same sequence on each call.
    uint32_t state = 106;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // Dropping 8 bits leaves 24, which a float holds exactly; dividing by 2^24 gives a value
        // from 0 to just under 1, then scaled to run from -3 up to 3.
        return static_cast<float>(state >> 8) / 16777216.0f * 6.0f - 3.0f;
    };
    for (int k = 0; k < 300; ++k)
    {
        b2Vec2 pts[6];
        for (b2Vec2& p : pts)
            p.Set(next(), next());
        b2PolygonShape a, b;
        a.Set(pts, 3);
        b.Set(pts + 3, 3);
        b2SimplexCache cache;
        cache.count = 0;
        const b2DistanceOutput out = Query(a, At(next(), next(), next()), b, At(next(), next(), next()), k % 2 == 0, &cache);
        const unsigned char* o = reinterpret_cast<const unsigned char*>(&out);
        bytes.insert(bytes.end(), o, o + sizeof(out));
        const unsigned char* c = reinterpret_cast<const unsigned char*>(&cache);
        // Only metric and count, which lie next to each other, are kept: index slots beyond count
        // are left unset by the query and could make the bytes vary.
        bytes.insert(bytes.end(), c, c + sizeof(cache.metric) + sizeof(cache.count));
    }
    return bytes;
}

TEST(SolverDistance, RepeatedRunsGiveTheSameBytes)
{
    const std::vector<unsigned char> first = DistanceResultBytes();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, DistanceResultBytes());
}
}
}
