/*
 * Times two ways of testing 100,000 boxes against the same six frustum planes, one on planes
 * packed for SIMD and one on the plain plane array. Both benchmarks take boxes and planes from one
 * scene that is built on first use and only read afterwards. Each reports its rate in boxes and
 * the number found visible, so the two counts can be set side by side.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
constexpr int kBoxCount = 100000;

struct Scene
{
    std::vector<AABB> boxes;
    Plane planes[6];
    alignas(16) __m128 packed[8];
    int packedCount = 0;

    Scene()
    {
        // A camera frustum looking down -Z and boxes scattered around it:
        // about a fifth are visible, the rest culled at different planes.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 500.0f);
        const Matrix4x4f& m = projection;
        for (int i = 0; i < 3; ++i)
        {
            // In clip space a point is inside when -w <= x <= w, which is (row3 + row0) . p >= 0
            // and (row3 - row0) . p >= 0. So i = 0 gives planes 0 and 1 for x, and i = 2 gives
            // planes 4 and 5 for z.
            const Vector4f row3 = m.GetRow(3), rowI = m.GetRow(i);
            const Vector4f lo = row3 + rowI, hi = row3 - rowI;
            planes[i * 2] = Plane(lo.x, lo.y, lo.z, lo.w);
            planes[i * 2 + 1] = Plane(hi.x, hi.y, hi.z, hi.w);
        }
        packedCount = PackPlanesForSimd(planes, 6, packed);

        std::mt19937 rng(42);
        std::uniform_real_distribution<float> xy(-400.0f, 400.0f);
        std::uniform_real_distribution<float> z(-600.0f, 100.0f);
        std::uniform_real_distribution<float> size(0.5f, 10.0f);
        boxes.reserve(kBoxCount);
        for (int i = 0; i < kBoxCount; ++i)
            boxes.emplace_back(Vector3f(xy(rng), xy(rng), z(rng)), Vector3f(size(rng), size(rng), size(rng)));
    }
};

// The first call builds the scene before the caller's timed loop starts, so its cost is not
// measured.
Scene& GetScene()
{
    static Scene s;
    return s;
}

void BM_IntersectAABBPackedPlanes(benchmark::State& state)
{
    Scene& s = GetScene();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const AABB& box : s.boxes)
            visible += IntersectAABBPackedPlanes(box, s.packed, s.packedCount) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
    state.counters["visible"] = visible;
}
BENCHMARK(BM_IntersectAABBPackedPlanes);

// Reference: the scalar six-plane test over the same boxes in the same run.
void BM_IntersectAABBPlaneBounds_Scalar(benchmark::State& state)
{
    Scene& s = GetScene();
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const AABB& box : s.boxes)
            visible += IntersectAABBPlaneBounds(box, s.planes, 6) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kBoxCount);
    state.counters["visible"] = visible;
}
BENCHMARK(BM_IntersectAABBPlaneBounds_Scalar);
}
