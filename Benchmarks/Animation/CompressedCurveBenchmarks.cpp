// Expanding 1,000 compressed rotation curves of 60 keys each (broken
// tangents on every other curve, so both slope forms are read) into rotation
// curves, against a plain loop doing the same PackedIntVector,
// PackedQuatVector and PackedFloatVector unpacks into vectors. Both sides
// write into outputs kept from the previous iteration, so neither measures
// the allocation of its result; the thread has its temporary allocator, as
// the player's threads do. Figures only.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Animation/clip/CompressedAnimationCurve.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
constexpr int kCurveCount = 1000;
constexpr int kKeysPerCurve = 60;

std::vector<CompressedAnimationCurve>& Records()
{
    static std::vector<CompressedAnimationCurve> records = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        GetMemoryManager().ThreadInitialize(0);
        std::vector<CompressedAnimationCurve> out(kCurveCount);
        std::mt19937 random(60);
        std::normal_distribution<float> g;
        std::uniform_real_distribution<float> tangent(-3.0f, 3.0f);
        for (int c = 0; c < kCurveCount; ++c)
        {
            AnimationCurveQuat curve;
            for (int k = 0; k < kKeysPerCurve; ++k)
            {
                Quaternionf q(g(random), g(random), g(random), g(random));
                const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
                const Quaternionf in(tangent(random), tangent(random), tangent(random), tangent(random));
                const Quaternionf outSlope =
                    c % 2 == 0 ? in : Quaternionf(tangent(random), tangent(random), tangent(random), tangent(random));
                curve.AddKey(KeyframeTpl<Quaternionf>(float(k) / 30.0f, q, in, outSlope));
            }
            out[size_t(c)].CompressQuatCurve(curve, VelkaStr("Armature/Hips/Spine"));
        }
        return out;
    }();
    return records;
}

void BM_DecompressRotationCurves(benchmark::State& state)
{
    const std::vector<CompressedAnimationCurve>& records = Records();
    std::vector<AnimationCurveQuat> curves(kCurveCount);
    std::vector<VelkaStr> paths(kCurveCount);
    for (auto _ : state)
    {
        for (int c = 0; c < kCurveCount; ++c)
            records[size_t(c)].DecompressQuatCurve(curves[size_t(c)], paths[size_t(c)]);
        benchmark::DoNotOptimize(curves.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount * kKeysPerCurve);
}
BENCHMARK(BM_DecompressRotationCurves);

// The reference: the same three unpacks per curve into plain vectors, and
// the path copied, with nothing else.
void BM_Reference_UnpackIntoVectors(benchmark::State& state)
{
    const std::vector<CompressedAnimationCurve>& records = Records();
    struct Unpacked
    {
        std::vector<uint32_t> times;
        std::vector<Quaternionf> values;
        std::vector<float> slopes;
        VelkaStr path;
    };
    std::vector<Unpacked> out(kCurveCount);
    for (auto _ : state)
    {
        for (int c = 0; c < kCurveCount; ++c)
        {
            const CompressedAnimationCurve& r = records[size_t(c)];
            Unpacked& u = out[size_t(c)];
            u.path = r.m_Path;
            u.times.resize(r.m_Times.m_NumItems);
            u.values.resize(r.m_Values.m_NumItems);
            u.slopes.resize(r.m_Slopes.m_NumItems);
            r.m_Times.UnpackInts(u.times.data());
            r.m_Values.UnpackQuats(u.values.data());
            r.m_Slopes.UnpackFloats(u.slopes.data(), int(r.m_Slopes.m_NumItems), 0);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCurveCount * kKeysPerCurve);
}
BENCHMARK(BM_Reference_UnpackIntoVectors);
} // namespace
