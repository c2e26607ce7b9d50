// The animation runtime's evaluation: SampleClip of a 100-curve streamed clip
// at 1,000 increasing times against a plain loop evaluating the same cubic
// segments from an array; SkeletonPoseComputeGlobal of 100 nodes against a
// plain glm loop of the same compositions; ValueArrayBlend of 200 values
// against a plain loop blending the same arrays by the same formulas.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace runtimebench
{
// Builds fixed input data, runs an engine routine over it, and runs a hand-written loop over the
// same data, so that two rates can be compared. Each function prepares its data before the state
// loop, and only the loop body is timed. MakeSegments and PoseData feed both sides of their pairs,
// so a change there moves the two together. The value blend pair fills its arrays separately, and
// its sizes, source values and weight sequence have to be kept equal by hand. DoNotOptimize and
// ClobberMemory end each pass so that the computed results count as used and the compiler cannot
// drop the work.
constexpr UInt32 kCurves = 100;
constexpr int kTimes = 1000;
// Sampled times run from 0 to 9.99 s, which stays inside the 101 keys per curve that MakeSegments
// lays out up to 10 s.
constexpr float kTimeStep = 1.0f / 100.0f;

// A cubic piece that holds from its time until the next segment's time. Its value is ((a * x + b)
// * x + c) * x + d, where x is the time since the segment's start and not the clip time.
struct Segment
{
    float time, a, b, c, d;
};

// Per curve its segments: keys every 0.1 s, a third of the curves offset by
// one and two thirds of a 30th of a second, so frames carry a third of them.
std::vector<std::vector<Segment>> MakeSegments()
{
    std::vector<std::vector<Segment>> curves(kCurves);
    for (UInt32 c = 0; c < kCurves; ++c)
        for (int k = 0; k < 101; ++k)
        {
            // Curve 4, key 2 starts at 0.2 + 1/30 = 0.2333 s. Curves with equal c % 3 get
            // identical floats here, which lets SampleStreamedClip100 take one time for a whole
            // group.
            const float t = float(k) * 0.1f + float(c % 3) / 30.0f;
            // The constant term is the value at the key: curve 4, key 2 gives 4 + 2 = 6.
            curves[c].push_back({t, 0.01f * float(c % 7), -0.2f, 0.5f + 0.001f * float(k), float(c) + float(k)});
        }
    return curves;
}

void SampleStreamedClip100(benchmark::State& state)
{
    const std::vector<std::vector<Segment>> curves = MakeSegments();
    std::vector<FixtureStreamedFrame> frames;
    // Looping over keys first and groups second yields the frames in ascending time: 0, 0.0333,
    // 0.0667, 0.1 and so on. Swapping the loops would put a group's last key before the next
    // group's first.
    for (int k = 0; k < 101; ++k)
        for (UInt32 group = 0; group < 3; ++group)
        {
            FixtureStreamedFrame frame;
            frame.time = curves[group][size_t(k)].time;
            // Group 0 takes curves 0, 3, ... 99, which is 34 of them, and groups 1 and 2 take 33
            // each.
            for (UInt32 c = group; c < kCurves; c += 3)
            {
                const Segment& s = curves[c][size_t(k)];
                frame.keys.push_back({c, s.a, s.b, s.c, s.d});
            }
            frames.push_back(frame);
        }
    // An empty frame ends the stream, at a time far beyond the last sample at 9.99 s.
    frames.push_back({1e9f, {}});
    FixtureMuscleClip d;
    d.streamedWords = MakeStreamedWords(frames);
    d.streamedCurveCount = kCurves;
    // Declared ahead of the clip reference so that it stays alive for as long as the clip built
    // through it is sampled.
    ChainedBlobAllocator storage;
    const Clip& clip = *BuildFixtureMuscleClip(d, storage)->m_Clip;
    RuntimeAllocator allocator;
    // Carried from one SampleClip call to the next and not recreated between passes, so the jump
    // from 9.99 s back to 0 belongs to the measured work.
    ClipMemory* memory = CreateClipMemory(clip, kCurves, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    for (auto _ : state)
    {
        // Each pass starts over, as a looping clip does.
        for (int step = 0; step < kTimes; ++step)
        {
            SampleClip(clip, float(step) * kTimeStep, *memory, *output);
            benchmark::DoNotOptimize(output->m_Values);
            benchmark::ClobberMemory();
        }
    }
    // An item is one evaluation of the whole clip, so the time per curve is a hundredth of the
    // time per item.
    state.SetItemsProcessed(state.iterations() * kTimes);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}
BENCHMARK(SampleStreamedClip100);

void SampleCubicSegmentsReference(benchmark::State& state)
{
    const std::vector<std::vector<Segment>> curves = MakeSegments();
    // The current segment index of each curve. Time only grows within a pass, so an index moves
    // forward and the search never restarts from the first key.
    std::vector<size_t> at(kCurves);
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        // The search below cannot step backwards. Without this reset the second pass would begin
        // on the segments where the first one ended.
        std::fill(at.begin(), at.end(), 0);
        for (int step = 0; step < kTimes; ++step)
        {
            const float t = float(step) * kTimeStep;
            for (UInt32 c = 0; c < kCurves; ++c)
            {
                const std::vector<Segment>& segments = curves[c];
                size_t& k = at[c];
                // At t = 0.25 curve 0 stops at k = 2, since segment 3 starts at 0.3. The size test
                // holds the index on the last segment once there is no next one.
                while (k + 1 < segments.size() && segments[k + 1].time <= t)
                    ++k;
                const Segment& s = segments[k];
                // Negative before a curve's first key: curve 1 at t = 0 has x = -1/30, and segment
                // 0 is extended backwards.
                const float x = t - s.time;
                values[c] = ((s.a * x + s.b) * x + s.c) * x + s.d;
            }
            benchmark::DoNotOptimize(values.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTimes);
}
BENCHMARK(SampleCubicSegmentsReference);

constexpr UInt32 kNodes = 100;

// A skeleton with a random local pose, built alike for both pose benchmarks. The allocator is a
// member, so it is still alive when the destructor body hands the three objects back to it.
struct PoseData
{
    RuntimeAllocator allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
    PoseData()
    {
        // The fixed seed gives both benchmarks the same hierarchy and pose.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        skeleton = CreateSkeleton(kNodes, 0, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (UInt32 i = 0; i < kNodes; ++i)
        {
            // A parent index is always lower than its child's: node 3 can hang only from 0, 1 or
            // 2. One forward pass therefore meets every parent before its children.
            skeleton->m_Node.Get()[i].m_ParentId = i == 0 ? -1 : SInt32(random() % i);
            math::xform& x = local->m_X.Get()[i];
            x.t = math::float4(unit(random), unit(random), unit(random), 0);
            x.q = math::QuatNormalize(math::float4(unit(random), unit(random), unit(random), unit(random)));
            // Scales stay between 0.8 and 1.2, so none is zero or mirrored.
            x.s = math::float4(1 + 0.2f * unit(random), 1 + 0.2f * unit(random), 1 + 0.2f * unit(random), 1);
        }
    }
    ~PoseData()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
    }
};

void SkeletonPoseComputeGlobal100(benchmark::State& state)
{
    PoseData data;
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(*data.skeleton, *data.local, *data.global);
        benchmark::DoNotOptimize(data.global->m_X.Get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(SkeletonPoseComputeGlobal100);

struct GlmTransform
{
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
};

void SkeletonGlobalGlmReference(benchmark::State& state)
{
    PoseData data;
    std::vector<SInt32> parents(kNodes);
    std::vector<GlmTransform> local(kNodes), global(kNodes);
    for (UInt32 i = 0; i < kNodes; ++i)
    {
        parents[i] = data.skeleton->m_Node.Get()[i].m_ParentId;
        const math::xform& x = data.local->m_X.Get()[i];
        // The glm constructor takes w first, while the engine quaternion is built as x, y, z, w.
        // Copying happens before timing starts.
        local[i] = {glm::vec3(x.t.x, x.t.y, x.t.z), glm::quat(x.q.w, x.q.x, x.q.y, x.q.z), glm::vec3(x.s.x, x.s.y, x.s.z)};
    }
    for (auto _ : state)
    {
        // The root has parent -1, which would become a huge index below, so it is copied and the
        // loop starts at 1.
        global[0] = local[0];
        for (UInt32 i = 1; i < kNodes; ++i)
        {
            const GlmTransform& p = global[size_t(parents[i])];
            const GlmTransform& c = local[i];
            GlmTransform& r = global[i];
            // The child's offset is scaled by the parent, then rotated, then moved. With a parent
            // at x = 1, no rotation and scale 2, a child offset of 0.5 lands at 1 + 2 * 0.5 = 2.
            r.t = p.t + p.q * (p.s * c.t);
            // Normalising at every node keeps rounding errors from growing along a deep chain of
            // parents.
            r.q = glm::normalize(p.q * c.q);
            r.s = p.s * c.s;
        }
        benchmark::DoNotOptimize(global.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(SkeletonGlobalGlmReference);

// 50 each of floats, positions, rotations and scales.
void ValueArrayBlend200(benchmark::State& state)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(1, 200, allocator);
    const UInt32 kinds[] = {1, 6, 7, 8};
    for (UInt32 i = 0; i < 200; ++i)
    {
        ValueConstant& value = constant->m_ValueArray[i];
        // The quarter picks the type and the remainder the slot within that type's array: value
        // 120 gets kinds[2] and index 20.
        value.m_Type = kinds[i / 50];
        value.m_Index = i % 50;
    }
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    ValueArray* source = CreateValueArray(*constant, allocator);
    ValueArray* out = CreateValueArray(*constant, allocator);
    ValueArrayMask* sourceMask = CreateValueArrayMask(*constant, allocator);
    ValueArrayMask* unwritten = CreateValueArrayMask(*constant, allocator);
    // Set once, because every source value takes part in every pass. The unwritten mask is
    // refilled inside the loop instead.
    ValueArrayMaskFill(*sourceMask, true);
    for (UInt32 i = 0; i < 50; ++i)
    {
        source->m_FloatValues[i] = float(i);
        source->m_PositionValues[i] = math::float4(float(i), 1, 2, 0);
        source->m_QuaternionValues[i] = math::QuatNormalize(math::float4(0.1f * float(i), 0.5f, 0, 1));
        source->m_ScaleValues[i] = math::float4(2, 2, 2, 1);
    }
    float w = 0.25f;
    for (auto _ : state)
    {
        // Refilled on each pass so that the blend starts from the defaults again and not from the
        // result the previous pass left in out.
        ValueArrayMaskFill(*unwritten, true);
        ValueArrayBlend(*defaults, *source, *sourceMask, w, false, *out, *unwritten);
        // The weight climbs from 0.25 to about 0.9 and restarts, so it never reaches 0 or 1. The
        // reference steps it in the same way.
        w = w < 0.9f ? w + 0.01f : 0.25f;
        benchmark::DoNotOptimize(out->m_FloatValues.begin());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    // The masks and arrays go before the constant they were created from.
    DestroyValueArrayMask(unwritten, allocator);
    DestroyValueArrayMask(sourceMask, allocator);
    DestroyValueArray(out, allocator);
    DestroyValueArray(source, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
}
BENCHMARK(ValueArrayBlend200);

// The same 200 values in plain arrays: per value the base (the default where
// unwritten), lerped toward the source (quaternions sign-aligned and
// normalised), and the unwritten flag cleared.
void ValueArrayBlend200Reference(benchmark::State& state)
{
    constexpr size_t kEach = 50;
    std::vector<float> defaultFloats(kEach, 0.0f), sourceFloats(kEach), outFloats(kEach);
    // Three blocks of 50 share each vector array: positions from 0, rotations from 50, scales from
    // 100.
    std::vector<math::float4> defaultVectors(3 * kEach), sourceVectors(3 * kEach), outVectors(3 * kEach);
    std::vector<UInt8> unwritten(4 * kEach);
    for (size_t i = 0; i < kEach; ++i)
    {
        sourceFloats[i] = float(i);
        defaultVectors[kEach + i] = math::float4(0, 0, 0, 1);
        defaultVectors[2 * kEach + i] = math::float4(1, 1, 1, 1);
        sourceVectors[i] = math::float4(float(i), 1, 2, 0);
        sourceVectors[kEach + i] = math::QuatNormalize(math::float4(0.1f * float(i), 0.5f, 0, 1));
        sourceVectors[2 * kEach + i] = math::float4(2, 2, 2, 1);
    }
    float w = 0.25f;
    for (auto _ : state)
    {
        std::fill(unwritten.begin(), unwritten.end(), UInt8(1));
        for (size_t i = 0; i < kEach; ++i)
        {
            const float base = unwritten[i] ? defaultFloats[i] : outFloats[i];
            // With w = 0.25 and a default of 0, float 8 becomes 0.75 * 0 + 0.25 * 8 = 2.
            outFloats[i] = (1.0f - w) * base + w * sourceFloats[i];
            unwritten[i] = 0;
        }
        for (size_t i = 0; i < 3 * kEach; ++i)
        {
            // The flags hold the 50 floats first, so vector i uses flag 50 + i: the first scale is
            // vector 100 and flag 150.
            const math::float4 base = unwritten[kEach + i] ? defaultVectors[i] : outVectors[i];
            math::float4 s = sourceVectors[i];
            if (i / kEach == 1)
            {
                // A quaternion and its negative are the same rotation, and flipping on a negative
                // dot product blends along the shorter way. With the identity as base and a
                // positive w in each source, the test is paid for but does not flip.
                if (base.x * s.x + base.y * s.y + base.z * s.z + base.w * s.w < 0)
                    s = -s;
                // A straight blend of two unit quaternions is generally shorter than unit length,
                // hence the normalise.
                outVectors[i] = math::QuatNormalize(base + (s - base) * w);
            }
            else
                outVectors[i] = base + (s - base) * w;
            unwritten[kEach + i] = 0;
        }
        w = w < 0.9f ? w + 0.01f : 0.25f;
        benchmark::DoNotOptimize(outFloats.data());
        benchmark::DoNotOptimize(outVectors.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(ValueArrayBlend200Reference);
} // namespace runtimebench
