// Narrow-phase costs per call: the manifold of two overlapping 8-vertex
// polygons, and the distance of two 8-vertex polygons with the simplex cache
// kept from the previous call (a cold query beside it as the same-run
// reference).
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
b2PolygonShape Octagon(float radius)
{
    b2Vec2 pts[8];
    for (int32_t i = 0; i < 8; ++i)
    {
        const float a = 0.785398163f * static_cast<float>(i) + 0.1f;
        pts[i].Set(radius * std::cos(a), radius * std::sin(a));
    }
    b2PolygonShape p;
    p.Set(pts, 8);
    return p;
}

// Poses of B around A, cycled through so no single branch is measured.
std::vector<b2Transform> Poses(float distance)
{
    std::vector<b2Transform> poses;
    for (int32_t i = 0; i < 64; ++i)
    {
        const float a = 0.0981747704f * static_cast<float>(i);
        b2Transform xf;
        xf.Set(b2Vec2(distance * std::cos(a), distance * std::sin(a)), 0.37f * static_cast<float>(i));
        poses.push_back(xf);
    }
    return poses;
}

void BM_CollidePolygons8(benchmark::State& state)
{
    const b2PolygonShape a = Octagon(1.0f), b = Octagon(0.8f);
    if (a.m_count != 8 || b.m_count != 8)
        std::abort();
    b2Transform xfA;
    xfA.SetIdentity();
    // Closer than the two inscribed radii (0.924 + 0.739): always overlapping.
    const std::vector<b2Transform> poses = Poses(1.6f);
    size_t i = 0;
    int64_t points = 0;
    for (auto _ : state)
    {
        b2Manifold m;
        b2CollidePolygons(&m, &a, xfA, &b, poses[i++ & 63u]);
        points += m.pointCount;
        benchmark::DoNotOptimize(m);
    }
    if (points == 0)
    {
        std::fprintf(stderr, "polygons never touched\n");
        std::abort();
    }
    state.counters["points/call"] = benchmark::Counter(static_cast<double>(points) / static_cast<double>(state.iterations()));
}

// B drifts slowly around A, as a contact's pair does between steps.
void Distance(benchmark::State& state, bool warm)
{
    const b2PolygonShape shape = Octagon(1.0f);
    b2DistanceInput in;
    in.proxyA.Set(&shape, 0);
    in.proxyB.Set(&shape, 0);
    in.transformA.SetIdentity();
    in.useRadii = true;
    std::vector<b2Transform> poses;
    for (int32_t i = 0; i < 1024; ++i)
    {
        const float a = 0.002f * static_cast<float>(i);
        b2Transform xf;
        xf.Set(b2Vec2(3.0f * std::cos(a), 3.0f * std::sin(a)), 0.01f * static_cast<float>(i));
        poses.push_back(xf);
    }
    b2SimplexCache cache;
    cache.count = 0;
    size_t i = 0;
    int64_t iterations = 0;
    for (auto _ : state)
    {
        in.transformB = poses[i++ & 1023u];
        if (!warm)
            cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        iterations += out.iterations;
        benchmark::DoNotOptimize(out);
    }
    state.counters["gjk iterations/call"] = benchmark::Counter(static_cast<double>(iterations) / static_cast<double>(state.iterations()));
}

void BM_DistanceWarmCache(benchmark::State& state) { Distance(state, true); }

void BM_DistanceColdCache(benchmark::State& state) { Distance(state, false); }

BENCHMARK(BM_CollidePolygons8)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DistanceWarmCache)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DistanceColdCache)->Unit(benchmark::kNanosecond);
}
