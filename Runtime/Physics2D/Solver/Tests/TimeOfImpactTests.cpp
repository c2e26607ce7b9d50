/*
 * Calls b2TimeOfImpact and b2SeparationFunction directly on hand-built shapes and sweeps, with no
 * world around them. A typical test turns two sweeps into a state and a fraction of the motion,
 * then measures the distance again at that fraction with b2Distance, so the answer is checked by
 * separate geometry. The iteration counters are globals that keep growing, so a test reads them
 * before its call and compares differences. The last test runs a pseudo-random batch twice and
 * compares the raw output bytes.
 */
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace TimeOfImpactTests
{
namespace
{
// With the local centre at zero, the centre of mass and the body origin coincide, so from and to
// serve as both. An alpha0 of zero leaves the whole sweep still to be travelled.
b2Sweep Sweep(b2Vec2 from, b2Vec2 to, float a0 = 0.0f, float a = 0.0f)
{
    b2Sweep s;
    s.localCenter.SetZero();
    s.c0 = from;
    s.c = to;
    s.a0 = a0;
    s.a = a;
    s.alpha0 = 0.0f;
    return s;
}

b2PolygonShape Box(float hx, float hy)
{
    b2PolygonShape p;
    p.SetAsBox(hx, hy);
    return p;
}

// Child index 0 is enough here because circles, edges and polygons have a single child. The sweeps
// are copied into the input, so temporaries may be passed.
b2TOIOutput Toi(const b2Shape& a, const b2Sweep& sa, const b2Shape& b, const b2Sweep& sb, float tMax = 1.0f)
{
    b2TOIInput in;
    in.proxyA.Set(&a, 0);
    in.proxyB.Set(&b, 0);
    in.sweepA = sa;
    in.sweepB = sb;
    in.tMax = tMax;
    b2TOIOutput out;
    b2TimeOfImpact(&out, &in);
    return out;
}

// Core distance (no radii) of the two shapes at fraction t of their sweeps.
float GapAt(const b2Shape& a, const b2Sweep& sa, const b2Shape& b, const b2Sweep& sb, float t)
{
    b2DistanceInput in;
    in.proxyA.Set(&a, 0);
    in.proxyB.Set(&b, 0);
    sa.GetTransform(&in.transformA, t);
    sb.GetTransform(&in.transformB, t);
    in.useRadii = false;
    b2SimplexCache cache;
    // A count of zero makes b2Distance start from scratch. The rest of the cache can stay unset
    // because nothing is read from it at that count.
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return out.distance;
}

TEST(SolverTimeOfImpact, SeparatedAndOverlappedEnds)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Sweep still = Sweep({0, 0}, {0, 0});
    const struct
    {
        const char* what;
        b2Sweep sweepB;
        float tMax;
        int32_t state;
        float t;
    } rows[] = {
        // sliding past with a constant gap of 1
        {"gap 1 throughout", Sweep({2, -5}, {2, 5}), 1.0f, b2TOIOutput::e_separated, 1.0f},
        {"gap 1 throughout, shorter tMax", Sweep({2, -5}, {2, 5}), 0.75f, b2TOIOutput::e_separated, 0.75f},
        {"moving away", Sweep({2, 0}, {6, 1}, 0.0f, 2.0f), 1.0f, b2TOIOutput::e_separated, 1.0f},
        {"overlapping at the start", Sweep({0.5f, 0}, {5, 0}), 1.0f, b2TOIOutput::e_overlapped, 0.0f},
        {"same place", Sweep({0, 0}, {0, 0}), 1.0f, b2TOIOutput::e_overlapped, 0.0f},
    };
    for (const auto& r : rows)
    {
        const b2TOIOutput out = Toi(box, still, box, r.sweepB, r.tMax);
        EXPECT_EQ(out.state, r.state) << r.what;
        // Exact comparison holds because these rows need no root search: a separated result
        // returns tMax itself and an overlapped one returns 0.
        EXPECT_EQ(out.t, r.t) << r.what;
    }
}

TEST(SolverTimeOfImpact, FastShapesStopAtTheTargetGap)
{
    b2EdgeShape ground;
    ground.Set(b2Vec2(-10, 0), b2Vec2(10, 0));
    // The box is 0.1 tall and falls 10, so it is clear of the edge at both ends of the sweep. A
    // test of the end poses alone would miss the hit.
    const b2PolygonShape thin = Box(0.5f, 0.05f);
    b2CircleShape ball;
    ball.m_radius = 0.5f;
    ball.m_p.SetZero();
    const b2Sweep still = Sweep({0, 0}, {0, 0});

    const struct
    {
        const char* what;
        const b2Shape* shape;
        b2Sweep sweep;
        float target;
        float expectedT; // < 0: only the gap is checked
    } rows[] = {
        // target max(0.005, 0.02 - 0.015); the bottom face starts 4.95 above
        {"thin box falling 10 in one step", &thin, Sweep({0, 5}, {0, -5}), 0.005f, (4.95f - 0.005f) / 10.0f},
        // target 0.51 - 0.015
        {"ball falling 10 in one step", &ball, Sweep({1, 5}, {1, -5}), 0.495f, (5.0f - 0.495f) / 10.0f},
        {"thin box falling while it spins", &thin, Sweep({0, 5}, {0.3f, -5}, 0.0f, 1.0f), 0.005f, -1.0f},
    };
    for (const auto& r : rows)
    {
        const b2TOIOutput out = Toi(ground, still, *r.shape, r.sweep);
        // Stops the test on failure, since the gap at out.t says nothing unless the shapes were
        // found touching there.
        ASSERT_EQ(out.state, b2TOIOutput::e_touching) << r.what;
        EXPECT_GT(out.t, 0.0f) << r.what;
        EXPECT_LT(out.t, 1.0f) << r.what;
        // The search accepts a gap within a quarter of the 0.005 slop, which is 0.00125. At 10
        // units per sweep that becomes 0.000125 in t, the tolerance used for expectedT below.
        EXPECT_NEAR(GapAt(ground, still, *r.shape, r.sweep, out.t), r.target, 0.00125f) << r.what;
        if (r.expectedT >= 0.0f)
        {
            EXPECT_NEAR(out.t, r.expectedT, 0.000125f) << r.what;
        }
    }
}

TEST(SolverTimeOfImpact, LargeSweepAnglesAreReducedFirst)
{
    b2EdgeShape ground;
    ground.Set(b2Vec2(-10, 0), b2Vec2(10, 0));
    const b2PolygonShape thin = Box(0.5f, 0.05f);
    const b2Sweep still = Sweep({0, 0}, {0, 0});

    // 100 / 2 pi is about 15.9, so 15 whole turns, about 94.25, come off. The start angle becomes
    // about 5.75 and the end angle 6.25, and the 0.5 of rotation between them is kept because both
    // lose the same amount.
    const float d = 6.28318548f * 15.0f; // floor(100 / 2 pi) turns
    const b2Sweep raw = Sweep({0, 5}, {0, -5}, 100.0f, 100.5f);
    const b2Sweep reduced = Sweep({0, 5}, {0, -5}, 100.0f - d, 100.5f - d);
    ASSERT_LT(reduced.a0, 6.28318548f);

    const b2TOIOutput a = Toi(ground, still, thin, raw);
    const b2TOIOutput b = Toi(ground, still, thin, reduced);
    EXPECT_EQ(a.state, b2TOIOutput::e_touching);
    // Compares bits, not near values: the reduction must happen before any other arithmetic, or
    // rounding at angles near 100 would show up in t.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_NEAR(GapAt(ground, still, thin, reduced, a.t), 0.005f, 0.00125f);
}

TEST(SolverTimeOfImpact, CountersFollowTheCalls)
{
    const b2PolygonShape box = Box(0.5f, 0.5f);
    // Snapshots taken before the call, because earlier tests in the same process have already
    // raised these totals.
    const int32_t calls = b2_toiCalls, iters = b2_toiIters, rootIters = b2_toiRootIters;
    const b2TOIOutput out = Toi(box, Sweep({0, 0}, {0, 0}), box, Sweep({5, 0}, {-5, 0}));
    ASSERT_EQ(out.state, b2TOIOutput::e_touching);
    EXPECT_EQ(b2_toiCalls, calls + 1);
    EXPECT_GT(b2_toiIters, iters);
    EXPECT_GT(b2_toiRootIters, rootIters);
    // The maximum covers the whole process, so it can exceed this call's own count but can't be
    // below it.
    EXPECT_GE(b2_toiMaxIters, b2_toiIters - iters);
    EXPECT_GE(b2_toiMaxRootIters, 1);
    EXPECT_LE(b2_toiMaxRootIters, 50);
}

TEST(SolverTimeOfImpact, NonFiniteSweepsFailWithoutHanging)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const b2PolygonShape box = Box(0.5f, 0.5f);
    const b2Sweep still = Sweep({0, 0}, {0, 0});
    // Covers NaN and infinity in position and in angle. The last row runs between opposite
    // infinities, where interpolation itself produces NaN.
    const b2Sweep rows[] = {
        Sweep({nan, 0}, {0, 0}),           Sweep({5, 0}, {inf, 0}),         Sweep({5, 0}, {-5, 0}, nan, 0.0f),
        Sweep({5, 0}, {-5, 0}, 0.0f, inf), Sweep({-inf, inf}, {inf, -inf}),
    };
    for (const b2Sweep& s : rows)
    {
        const int32_t iters = b2_toiIters;
        const b2TOIOutput out = Toi(box, still, box, s);
        // Which state comes back is left open. What matters is that one is set and that the outer
        // loop stays within 20 iterations.
        EXPECT_NE(out.state, b2TOIOutput::e_unknown);
        EXPECT_LE(b2_toiIters - iters, 20);
    }
}

// Box A at the origin, box B at (3, 0); both half extents 0.5. The cache picks
// the features; separations and witnesses are hand-computed.
TEST(SolverSeparationFunction, ThreeAxisKinds)
{
    const b2PolygonShape box = Box(0.5f, 0.5f); // (-.5,-.5) (.5,-.5) (.5,.5) (-.5,.5)
    b2DistanceProxy pa, pb;
    pa.Set(&box, 0);
    pb.Set(&box, 0);
    const b2Sweep sweepA = Sweep({0, 0}, {0, 0});
    // B's centre moves from 3 to 1.5 and each box takes up 0.5 of the distance, so the gap shrinks
    // from 2 to 0.5.
    const b2Sweep sweepB = Sweep({3, 0}, {1.5f, 0});

    // One cached point gives the point-to-point kind. With two, equal indices on A mean a face of
    // B, otherwise a face of A. For the first row, corner 1 of A is (0.5, -0.5) and corner 0 of B
    // is (2.5, -0.5), so the axis is (1, 0) and the distance 2.
    struct Row
    {
        const char* what;
        uint16_t count;
        uint8_t a0, a1, b0, b1;
        int32_t type;
        b2Vec2 axis;
        float s0;       // at t1 = 0
        float sEnd;     // minimum at t = 1
        int32_t iA, iB; // witnesses at t = 1
    } rows[] = {
        {"points", 1, 1, 0, 0, 0, b2SeparationFunction::e_points, {1, 0}, 2.0f, 0.5f, 1, 0},
        {"right face of A", 2, 1, 2, 0, 0, b2SeparationFunction::e_faceA, {1, 0}, 2.0f, 0.5f, -1, 0},
        {"left face of B", 2, 1, 1, 3, 0, b2SeparationFunction::e_faceB, {-1, 0}, 2.0f, 0.5f, 1, -1},
        {"left face of B, reversed so the axis flips", 2, 1, 1, 0, 3, b2SeparationFunction::e_faceB, {-1, 0}, 2.0f, 0.5f, 1, -1},
        {"right face of A, reversed", 2, 2, 1, 0, 0, b2SeparationFunction::e_faceA, {1, 0}, 2.0f, 0.5f, -1, 0},
    };
    for (const Row& r : rows)
    {
        b2SimplexCache cache;
        cache.metric = 0.0f;
        cache.count = r.count;
        cache.indexA[0] = r.a0;
        cache.indexA[1] = r.a1;
        cache.indexB[0] = r.b0;
        cache.indexB[1] = r.b1;
        b2SeparationFunction f;
        EXPECT_FLOAT_EQ(f.Initialize(&cache, &pa, sweepA, &pb, sweepB, 0.0f), r.s0) << r.what;
        EXPECT_EQ(f.m_type, r.type) << r.what;
        EXPECT_FLOAT_EQ(f.m_axis.x, r.axis.x) << r.what;
        // Adding 1 to both sides turns a relative comparison near zero into one that tolerates
        // tiny rounding residues.
        EXPECT_FLOAT_EQ(f.m_axis.y + 1.0f, r.axis.y + 1.0f) << r.what;
        // 7 is neither a corner index of a box nor the -1 used for a face side, so a witness left
        // unwritten fails the checks below.
        int32_t iA = 7, iB = 7;
        EXPECT_FLOAT_EQ(f.FindMinSeparation(&iA, &iB, 1.0f), r.sEnd) << r.what;
        EXPECT_EQ(iA, r.iA) << r.what;
        EXPECT_EQ(iB, r.iB) << r.what;
        // Halfway B is at 2.25: its near face is 1.25 from A's.
        EXPECT_FLOAT_EQ(f.Evaluate(iA, iB, 0.5f), 1.25f) << r.what;
    }
}

std::vector<unsigned char> ToiResultBytes()
{
    std::vector<unsigned char> bytes;
    uint32_t state = 23106;
    // The top 24 bits fit a float exactly, so the division is exact and the result lies in [-4,
    // 4).
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f * 8.0f - 4.0f;
    };
    const b2PolygonShape box = Box(0.5f, 0.25f);
    for (int k = 0; k < 200; ++k)
    {
        b2Vec2 pts[4];
        for (b2Vec2& p : pts)
            p.Set(next(), next());
        b2PolygonShape other;
        other.Set(pts, 4);
        const b2TOIOutput out = Toi(box, Sweep({0, 0}, {next(), next()}, 0.0f, next()), other,
                                    Sweep({next() * 2.0f, next() * 2.0f}, {next(), next()}, next() * 10.0f, next() * 10.0f));
        const unsigned char* o = reinterpret_cast<const unsigned char*>(&out);
        bytes.insert(bytes.end(), o, o + sizeof(out));
    }
    return bytes;
}

TEST(SolverTimeOfImpact, RepeatedRunsGiveTheSameBytes)
{
    const std::vector<unsigned char> first = ToiResultBytes();
    // Two empty results would compare equal, so the batch must first be shown to hold something.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, ToiResultBytes());
}
}
}
