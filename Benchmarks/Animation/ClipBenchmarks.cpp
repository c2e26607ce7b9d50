// Animation math and clip sampling: xformMul over 10,000 transforms against
// a plain glm loop of the same composition (translation through the parent's
// scale and rotation, normalised rotation product, scale product), and the
// muscle clip's curve sampling forwards through a streamed and dense clip.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Animator/Runtime/XForm.h"

namespace
{
// Times composing transforms with math::xformMul, the same composition written with glm, and
// sampling a muscle clip. Both transform loops get the same input from MakeTransform, converted
// for glm before timing starts, and write one result per index. The clip benchmark builds its clip
// once, then samples it at rising times in each iteration.
constexpr int kTransforms = 10000;

// For i = 1000, a is 1: translation (1, 0, 0.5), scale (2, 1, 0.5) and a turn of 1 radian about y.
// Half the angle goes into sin and cos, which gives a quaternion of length 1. Scale z is 0 at i =
// 2000 and negative beyond.
math::xform MakeTransform(int i)
{
    const float a = 0.001f * float(i);
    math::xform x;
    x.t = math::float4(a, 1.0f - a, 0.5f * a, 0);
    const float s = std::sin(a * 0.5f), c = std::cos(a * 0.5f);
    x.q = math::float4(0, s, 0, c);
    x.s = math::float4(1 + a, 1, 1 - 0.5f * a, 1);
    return x;
}

void XFormMul(benchmark::State& state)
{
    std::vector<math::xform> parents(kTransforms), children(kTransforms), out(kTransforms);
    for (int i = 0; i < kTransforms; ++i)
    {
        parents[size_t(i)] = MakeTransform(i);
        // Running the children backwards pairs parent i with child 10,000 - i, so the two differ
        // except at i = 5000.
        children[size_t(i)] = MakeTransform(kTransforms - i);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTransforms; ++i)
            out[size_t(i)] = math::xformMul(parents[size_t(i)], children[size_t(i)]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(XFormMul);

struct GlmTransform
{
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
};

void XFormMulGlmReference(benchmark::State& state)
{
    std::vector<GlmTransform> parents(kTransforms), children(kTransforms), out(kTransforms);
    auto convert = [](const math::xform& x) {
        // The glm::quat constructor takes w first, so the components cannot be passed in x, y, z,
        // w order.
        return GlmTransform{glm::vec3(x.t.x, x.t.y, x.t.z), glm::quat(x.q.w, x.q.x, x.q.y, x.q.z), glm::vec3(x.s.x, x.s.y, x.s.z)};
    };
    for (int i = 0; i < kTransforms; ++i)
    {
        parents[size_t(i)] = convert(MakeTransform(i));
        children[size_t(i)] = convert(MakeTransform(kTransforms - i));
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kTransforms; ++i)
        {
            const GlmTransform& p = parents[size_t(i)];
            const GlmTransform& c = children[size_t(i)];
            GlmTransform& r = out[size_t(i)];
            // Scale is applied before rotation: with an uneven scale, swapping the two would give
            // another point.
            r.t = p.t + p.q * (p.s * c.t);
            r.q = glm::normalize(p.q * c.q);
            r.s = p.s * c.s;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransforms);
}
BENCHMARK(XFormMulGlmReference);

// 64 streamed curves keyed every 1/30 s over 2 s, 32 dense curves, sampled at 60 fps.
void SampleMuscleClip(benchmark::State& state)
{
    FixtureMuscleClip d;
    std::vector<FixtureStreamedFrame> frames;
    for (int f = 0; f <= 60; ++f)
    {
        FixtureStreamedFrame frame;
        frame.time = float(f) / 30.0f;
        for (UInt32 c = 0; c < 64; ++c)
            frame.keys.push_back({c, 0.1f, 0.2f, 0.3f, float(c)});
        frames.push_back(frame);
    }
    // An empty frame far beyond the last sampled time closes the stream. It has to be added before
    // the words are made from the frames.
    frames.push_back({1e9f, {}});
    d.streamedWords = MakeStreamedWords(frames);
    d.streamedCurveCount = 64;
    d.denseFrameCount = 61;
    d.denseCurveCount = 32;
    d.denseSampleRate = 30;
    // One sample per frame and curve, so the size must equal denseFrameCount * denseCurveCount.
    d.denseSamples.assign(61 * 32, 0.5f);
    ChainedBlobAllocator storage;
    ClipMuscleConstant* muscle = BuildFixtureMuscleClip(d, storage);
    const Clip& clip = *muscle->m_Clip;
    std::vector<float> values(clip.GetCurveCount());
    for (auto _ : state)
    {
        // Each iteration starts with new memory because time jumps back to 0. Within it the steps
        // only move forwards, up to 119/60 s, just short of the last key at 2 s.
        StreamedClipMemory memory(clip.m_StreamedClip.curveCount);
        for (int step = 0; step < 120; ++step)
            SampleClip(clip, memory, float(step) / 60.0f, values.data());
        benchmark::DoNotOptimize(values.data());
    }
    // An item is one sampling of the whole clip, not of one curve.
    state.SetItemsProcessed(state.iterations() * 120);
}
BENCHMARK(SampleMuscleClip);
} // namespace
