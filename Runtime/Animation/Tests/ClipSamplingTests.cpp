/*
 * Checks clip sampling against values worked out separately, either by a double precision
 * evaluation of the same curves or by numbers written out by hand. Hermite curves become a word
 * stream of cubic segments, the stream is built into a clip, and the clip is sampled through a
 * memory object that remembers how far the stream was read and an output array that receives the
 * values. That memory carries over between samples, so the order of sample times matters, and
 * several tests run time forward, backward or in place. Clip values are ordered streamed, then
 * dense, then constant.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/CountingAllocator.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One streamed curve as Hermite keys: value and slope at each key time.
struct HermiteKey
{
    // The slope is per unit of time, which is why both the evaluator and the stream builder
    // multiply it by the length of the segment.
    float time, value, slope;
};
using HermiteCurve = std::vector<HermiteKey>;

// The reference: the Hermite basis on the key pair around t, 0 before the
// first key, the last value after the last one.
double EvaluateHermite(const HermiteCurve& curve, double t)
{
    // The curve must hold at least one key, as front() is read unchecked.
    if (t < curve.front().time)
        return 0;
    size_t k = 0;
    // With <= a time exactly on a key belongs to the segment starting there, which is also when
    // that key's frame takes effect in the stream.
    while (k + 1 < curve.size() && curve[k + 1].time <= t)
        ++k;
    if (k + 1 == curve.size())
        return curve[k].value;
    const HermiteKey& p = curve[k];
    const HermiteKey& q = curve[k + 1];
    const double dt = double(q.time) - p.time;
    const double s = (t - p.time) / dt;
    const double h00 = 2 * s * s * s - 3 * s * s + 1;
    const double h10 = s * s * s - 2 * s * s + s;
    const double h01 = -2 * s * s * s + 3 * s * s;
    const double h11 = s * s * s - s * s;
    return h00 * p.value + h10 * dt * p.slope + h01 * q.value + h11 * dt * q.slope;
}

// The key stream of the curves: one frame per distinct key time holding the
// cubic of every segment starting there, then a closing frame at infinity.
std::vector<UInt32> StreamOf(const std::vector<HermiteCurve>& curves)
{
    // The map sorts frames by time, as the stream needs, and merges keys of different curves that
    // share exactly the same float time. Within a frame the keys are in curve order because the
    // outer loop goes up by curve.
    std::map<float, std::vector<FixtureStreamedFrame::Key>> frames;
    for (UInt32 c = 0; c < curves.size(); ++c)
        for (size_t k = 0; k < curves[c].size(); ++k)
        {
            const HermiteKey& p = curves[c][k];
            // The last key of a curve keeps a, b and c at 0, so its cubic is the constant p.value
            // and the curve is held from there on.
            FixtureStreamedFrame::Key key{c, 0, 0, 0, p.value};
            if (k + 1 < curves[c].size())
            {
                const HermiteKey& q = curves[c][k + 1];
                const double dt = double(q.time) - p.time;
                // Coefficients of a*x^3 + b*x^2 + c*x + d, where x is the time since the key. For
                // values 0 and 1, slopes 0 and dt 2, a is -2 / 8 = -0.25 and b is 3 / 4 = 0.75, so
                // x = 2 gives -2 + 3 = 1, the next key's value.
                key.a = float((2 * p.value + dt * p.slope - 2 * q.value + dt * q.slope) / (dt * dt * dt));
                key.b = float((-3 * p.value - 2 * dt * p.slope + 3 * q.value - dt * q.slope) / (dt * dt));
                key.c = p.slope;
            }
            frames[p.time].push_back(key);
        }
    std::vector<FixtureStreamedFrame> list;
    for (auto& [time, keys] : frames)
        list.push_back({time, keys});
    // No finite sample time reaches this frame, so reading stops in front of it.
    list.push_back({kInfinity, {}});
    return MakeStreamedWords(list);
}

// Streamed curves with keys at their own random times, dense curves and
// constants, all in one clip.
struct MixedClip
{
    std::vector<HermiteCurve> curves;
    ChainedBlobAllocator store;
    ClipMuscleConstant* muscle = nullptr;
    const Clip& clip() const { return *muscle->m_Clip; }

    MixedClip(UInt32 streamedCount, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_real_distribution<float> gap(0.05f, 0.6f);
        FixtureMuscleClip d;
        for (UInt32 c = 0; c < streamedCount; ++c)
        {
            HermiteCurve curve;
            // Some curves start late, so early samples see no key for them.
            float t = c % 3 == 2 ? gap(random) : 0.0f;
            // Starts are below 0.6, so each curve gets at least one key. Keys end before 3 while
            // the tests sample up to 4, which covers the held last value. The gap of at least 0.05
            // keeps dt in StreamOf well away from zero.
            while (t < 3.0f)
            {
                curve.push_back({t, value(random), value(random)});
                t += gap(random);
            }
            curves.push_back(curve);
        }
        d.streamedWords = StreamOf(curves);
        d.streamedCurveCount = streamedCount;
        d.denseFrameCount = 7;
        d.denseCurveCount = 3;
        d.denseSampleRate = 4;
        d.denseBeginTime = 0.5f;
        // 7 frames of 3 curves make 21 samples. At rate 4 from 0.5 the frames span 0.5 to 2.0, so
        // sample times fall on both sides of the range.
        for (int i = 0; i < 21; ++i)
            d.denseSamples.push_back(value(random));
        d.constants = {1.5f, -4.0f};
        muscle = BuildFixtureMuscleClip(d, store);
    }

    // Blends the two frames around t, with truncation toward zero rather than floor. For t =
    // 0.375, f is -0.5, i is 0 and w is -0.5, so frames 0 and 1 are extrapolated backward. From
    // one whole frame before the start, both indices clamp to 0 and the first frame is held.
    double ExpectedDense(UInt32 curve, double t) const
    {
        const DenseClip& dense = clip().m_DenseClip;
        const double f = (t - dense.m_BeginTime) * dense.m_SampleRate;
        const double i = std::trunc(f);
        const double w = f - i;
        // Clamping happens in double, before the conversion to int, so a far away time cannot
        // overflow the index.
        auto frame = [&](double n) { return int(std::clamp(n, 0.0, double(dense.m_FrameCount - 1))); };
        const double a = dense.m_SampleArray[frame(i) * dense.m_CurveCount + curve];
        const double b = dense.m_SampleArray[frame(i + 1) * dense.m_CurveCount + curve];
        return a + (b - a) * w;
    }
};

// Owns one memory and one output for a clip. The allocator is declared first because the other
// members are initialised with it, in declaration order, and it must still exist when the
// destructor hands them back. The raw pointers are freed there, so a Sampler must not be copied.
struct Sampler
{
    RuntimeAllocator allocator;
    ClipMemory* memory;
    ClipOutput* output;
    UInt32 count;
    // curveCount only goes to the memory. The output and count always cover the whole clip.
    Sampler(const Clip& clip, UInt32 curveCount)
        : memory(CreateClipMemory(clip, curveCount, allocator)), output(CreateClipOutput(clip, allocator)), count(clip.GetCurveCount())
    {
    }
    explicit Sampler(const Clip& clip) : Sampler(clip, clip.GetCurveCount()) {}
    ~Sampler()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    // Repeated calls continue from the state the last one left in memory, so a test of rewinding
    // must use the same Sampler, and a test of a first read a new one.
    std::vector<float> Sample(const Clip& clip, float time)
    {
        SampleClip(clip, time, *memory, *output);
        return std::vector<float>(output->m_Values, output->m_Values + count);
    }
};

} // namespace

TEST(ClipSampling, MixedClipFollowsTheHermiteSegmentsForwardAndBackward)
{
    MixedClip mixed(13, 7);
    const Clip& clip = mixed.clip();
    // 13 streamed, 3 dense and 2 constant curves, so dense values start at index 13 and constants
    // at 16.
    ASSERT_EQ(clip.GetCurveCount(), 18u);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> when(-0.5f, 4.0f);
    std::vector<float> times(200);
    for (float& t : times)
        t = when(random);
    std::sort(times.begin(), times.end());

    Sampler sampler(clip);
    // A second memory for the one-index calls, so that they advance and rewind on their own
    // instead of finding the stream already read by Sample.
    Sampler single(clip);
    // The backward pass goes on with the memories the forward pass left at the latest time, so it
    // starts with the whole stream read.
    for (bool forward : {true, false})
    {
        for (size_t n = 0; n < times.size(); ++n)
        {
            const float t = forward ? times[n] : times[times.size() - 1 - n];
            SCOPED_TRACE(testing::Message() << (forward ? "forward " : "backward ") << t);
            const std::vector<float> values = sampler.Sample(clip, t);
            for (UInt32 c = 0; c < 13; ++c)
            {
                const double expected = EvaluateHermite(mixed.curves[c], t);
                // The tolerance is absolute up to a magnitude of 1 and relative above it, as the
                // stream holds float coefficients while the reference works in double.
                ASSERT_NEAR(values[c], expected, 1e-4 * std::max(1.0, std::abs(expected))) << "curve " << c;
                // Exact on purpose: sampling everything and sampling one index must give the same
                // float, not just a close one.
                ASSERT_EQ(EvaluateClipAtIndex(clip, t, *single.memory, c), values[c]) << "curve " << c;
            }
            for (UInt32 c = 0; c < 3; ++c)
            {
                ASSERT_NEAR(values[13 + c], mixed.ExpectedDense(c, t), 1e-5) << "dense " << c;
                ASSERT_EQ(EvaluateClipAtIndex(clip, t, *single.memory, 13 + c), values[13 + c]);
            }
            ASSERT_EQ(values[16], 1.5f);
            ASSERT_EQ(values[17], -4.0f);
            ASSERT_EQ(EvaluateClipAtIndex(clip, t, *single.memory, 17), -4.0f);
            if (!forward)
            {
                // A new sampler reads from the first frame, so equality shows that going back
                // leaves nothing behind from later keys.
                Sampler fresh(clip);
                ASSERT_EQ(fresh.Sample(clip, t), values);
            }
        }
    }
}

// Random index lists (streamed, dense, constant and past the curves, in any
// order, repeats included) at random times forward and back give what
// EvaluateClipAtIndex gives one index at a time, bit for bit.
TEST(ClipSampling, IndicesTogetherMatchOneIndexAtATime)
{
    MixedClip mixed(13, 3);
    const Clip& clip = mixed.clip();
    std::mt19937 random(19);
    std::uniform_real_distribution<float> when(-0.5f, 4.0f);
    Sampler together(clip);
    Sampler single(clip);
    float t = 0;
    for (int step = 0; step < 400; ++step)
    {
        // Mostly forward, as a playing clip goes, now and then back.
        t = random() % 8 == 0 ? when(random) : t + 0.02f;
        // 0 to 8 entries, so the empty list is covered too. Indices run up to 19 in a clip of 18
        // curves, which makes 18 and 19 lie past the end.
        std::vector<UInt32> indices(random() % 9);
        for (UInt32& index : indices)
            index = UInt32(random() % (clip.GetCurveCount() + 2));
        // 99 is far outside what the curves reach, so an entry that is never written shows up as a
        // mismatch.
        std::vector<float> values(indices.size(), 99.0f);
        EvaluateClipAtIndices(clip, t, *together.memory, indices.data(), UInt32(indices.size()), values.data());
        SCOPED_TRACE(testing::Message() << "step " << step << " at " << t);
        for (size_t k = 0; k < indices.size(); ++k)
        {
            const float expected = EvaluateClipAtIndex(clip, t, *single.memory, indices[k]);
            // Comparing bytes is stricter than ==, which takes 0 and -0 as equal.
            ASSERT_EQ(std::memcmp(&values[k], &expected, sizeof(float)), 0) << "index " << indices[k] << ": " << values[k];
        }
    }
}

TEST(ClipSampling, GoingBackClearsCurvesWhoseFirstKeyIsLater)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    // Curve 0 is 4 from time 0. Curve 1 has its only key at 2, with slope 1 and value 9, so at
    // time 3 it is 9 + 1 = 10.
    d.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 0, 4}}}, {2.0f, {{1, 0, 0, 1, 9}}}, {kInfinity, {}}});
    d.streamedCurveCount = 2;
    const Clip& clip = *BuildFixtureMuscleClip(d, store)->m_Clip;
    Sampler sampler(clip);
    EXPECT_EQ(sampler.Sample(clip, 3.0f), (std::vector<float>{4, 10}));
    // The offset is in bytes: 8 for a frame's time and key count, 20 for each key's index and four
    // coefficients. The frame at infinity is not consumed.
    EXPECT_EQ(sampler.memory->m_ReadOffset, 8u + 20 + 8 + 20);
    Sampler fresh(clip);
    // If curve 1 kept its key from time 2, it would give 9 - 1 = 8 here instead of 0.
    EXPECT_EQ(sampler.Sample(clip, 1.0f), fresh.Sample(clip, 1.0f));
    EXPECT_EQ(sampler.Sample(clip, 1.0f), (std::vector<float>{4, 0}));
    EXPECT_EQ(sampler.memory->m_ReadOffset, 28u);
}

TEST(ClipSampling, TheSameTimeAgainReadsNoFrame)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    // The curve rises with slope 1 from 0, so until the second frame at time 1 its value equals
    // the time.
    d.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 1, 0}}}, {1.0f, {{0, 0, 0, 0, 3}}}, {kInfinity, {}}});
    d.streamedCurveCount = 1;
    ClipMuscleConstant* muscle = BuildFixtureMuscleClip(d, store);
    Clip& clip = *muscle->m_Clip;
    Sampler sampler(clip);
    EXPECT_EQ(sampler.Sample(clip, 0.5f), std::vector<float>{0.5f});
    // A changed first key shows only when the frames are read again.
    UInt32* words = const_cast<UInt32*>(clip.m_StreamedClip.data.begin());
    const float seven = 7;
    // Word 6 is the constant term of the first key, after the frame's time and key count and the
    // key's index, a, b and c. Once read again, the curve is 7 + t, which makes 7.25 at 0.25.
    memcpy(&words[6], &seven, 4);
    EXPECT_EQ(sampler.Sample(clip, 0.5f), std::vector<float>{0.5f});
    EXPECT_EQ(sampler.Sample(clip, 0.75f), std::vector<float>{0.75f}) << "later, but within the frame already read";
    EXPECT_EQ(sampler.Sample(clip, 0.25f), std::vector<float>{7.25f}) << "earlier: read again from the first frame";
}

TEST(ClipSampling, DenseFramesAtTheirTimesAndHeldOutsideTheRange)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    d.denseFrameCount = 4;
    d.denseCurveCount = 2;
    d.denseSampleRate = 4;
    d.denseBeginTime = 0.5f;
    // Samples are stored frame by frame: curve 0 goes 0, 1, 3, 6 and curve 1 goes 100, 110, 130,
    // 160.
    d.denseSamples = {0, 100, 1, 110, 3, 130, 6, 160};
    const Clip& clip = *BuildFixtureMuscleClip(d, store)->m_Clip;
    struct Case
    {
        float time;
        float curve0, curve1;
    };
    // The times and results are exact in binary, so they can be compared with ==. At 0.375 the
    // frame position is -0.5, giving 0 + 1 * -0.5 = -0.5 and 100 + 10 * -0.5 = 95.
    const Case cases[] = {
        {0.5f, 0, 100},      {0.75f, 1, 110}, {1.0f, 3, 130},   {1.25f, 6, 160}, // frame k at begin + k / rate
        {0.875f, 2, 120},    {1.5f, 6, 160},  {100.0f, 6, 160},                  // between frames, past the last
        {0.375f, -0.5f, 95}, {0.25f, 0, 100}, {-50.0f, 0, 100},                  // half a frame before: extrapolated
    };
    Sampler sampler(clip);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(sampler.Sample(clip, c.time), (std::vector<float>{c.curve0, c.curve1}));
        EXPECT_EQ(EvaluateClipAtIndex(clip, c.time, *sampler.memory, 1), c.curve1);
    }

    // With one frame both indices clamp to it, so the difference is 0 and the weight has no effect
    // at any of these times.
    FixtureMuscleClip one;
    one.denseFrameCount = 1;
    one.denseCurveCount = 2;
    one.denseSamples = {5, -5};
    const Clip& single = *BuildFixtureMuscleClip(one, store)->m_Clip;
    Sampler singleSampler(single);
    for (float t : {-10.0f, 0.0f, 0.01f, 0.5f, 1e6f})
        EXPECT_EQ(singleSampler.Sample(single, t), (std::vector<float>{5, -5})) << t;
}

// The frames and weight of a time against the float truncation and clamps,
// bit for bit: signed zeros, fractions either side of 0, whole frames, the
// last frame and past it, both sides of 2^23 frames and times that are not
// finite.
TEST(ClipSampling, DenseFramesMatchTheFloatTruncation)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    d.denseFrameCount = 4;
    d.denseCurveCount = 3;
    d.denseSampleRate = 4;
    for (int i = 0; i < 12; ++i)
        d.denseSamples.push_back(float(i));
    const DenseClip& dense = BuildFixtureMuscleClip(d, store)->m_Clip->m_DenseClip;
    const float* samples = dense.m_SampleArray.begin();
    // The reference in float, returning pointers to the first curve of both frames. A position of
    // 1.5 gives frames 1 and 2 with weight 0.5. At infinity the weight is infinity minus infinity,
    // a NaN.
    auto plain = [&](float time, const float*& a, const float*& b, float& weight) {
        const float f = (time - dense.m_BeginTime) * dense.m_SampleRate;
        const float whole = std::trunc(f);
        weight = f - whole;
        // The negated comparison sends NaN to frame 0 along with zero and negatives. Testing
        // against 3 before the cast keeps huge and infinite values out of the integer conversion,
        // where they would be undefined.
        auto frame = [](float x) -> SInt64 { return !(x > 0) ? 0 : (x >= 3.0f ? 3 : SInt64(x)); };
        a = samples + frame(whole) * 3;
        b = samples + frame(whole + 1) * 3;
    };
    // Divided by the rate of 4 to put the position around 2^23 frames, from where a float has no
    // fraction bits left.
    const float big = 8388608.0f / 4;
    const float inf = std::numeric_limits<float>::infinity();
    const float times[] = {0.0f, -0.0f, -0.01f, -0.25f,        -0.3f,        0.01f,        0.25f, 0.3f,   0.5f, 0.75f, 0.8f,         1.0f,
                           1.3f, -big,  big,    -big * 0.999f, big * 0.999f, big * 1.001f, 1e30f, -1e30f, inf,  -inf,  std::nanf("")};
    for (float time : times)
    {
        SCOPED_TRACE(time);
        const float *a, *b, *plainA, *plainB;
        float w, plainW;
        ASSERT_TRUE(DenseFrames(dense, time, a, b, w));
        plain(time, plainA, plainB, plainW);
        EXPECT_EQ(a, plainA);
        EXPECT_EQ(b, plainB);
        // Bytes are compared because a NaN weight is never equal to itself and a weight of -0 must
        // not pass for 0.
        EXPECT_EQ(std::memcmp(&w, &plainW, sizeof(float)), 0) << w << " against " << plainW;
    }
}

TEST(ClipSampling, MemoryCountsDecideTheConstantsCopied)
{
    ChainedBlobAllocator store;
    FixtureMuscleClip d;
    d.streamedWords = MakeStreamedWords({{0.0f, {{0, 0, 0, 0, 1}}}, {kInfinity, {}}});
    d.streamedCurveCount = 1;
    d.denseFrameCount = 1;
    d.denseCurveCount = 1;
    d.denseSamples = {2};
    d.constants = {3, 4, 5, 6, 7};
    const Clip& clip = *BuildFixtureMuscleClip(d, store)->m_Clip;

    RuntimeAllocator allocator;
    // 4 curves asked, less 1 streamed and 1 dense, leaves room for 2 of the 5 constants.
    ClipMemory* memory = CreateClipMemory(clip, 4, allocator);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_CacheCount, 1u);
    EXPECT_EQ(memory->m_ConstantCount, 2u);
    EXPECT_EQ(memory->m_ReadOffset, 0u);
    // Any finite first sample time is later than this, so it is not taken for a step back.
    EXPECT_EQ(memory->m_Time, -kInfinity);
    // A zeroed cache entry is what makes a curve read as 0 until its first key is reached.
    EXPECT_EQ(memory->m_Cache[0].time, 0.0f);
    EXPECT_EQ(memory->m_Cache[0].d, 0.0f);
    ClipOutput* output = CreateClipOutput(8, allocator);
    for (UInt32 i = 0; i < 8; ++i)
        ASSERT_EQ(output->m_Values[i], 0.0f);
    // Index 4 is the first constant left out and index 7 lies past the clip's 7 curves. The marks
    // must survive sampling, while 5 and 6 keep the 0 from creation.
    output->m_Values[4] = output->m_Values[7] = -1;
    SampleClip(clip, 0.5f, *memory, *output);
    EXPECT_EQ(std::vector<float>(output->m_Values, output->m_Values + 8), (std::vector<float>{1, 2, 3, 4, -1, 0, 0, -1}));
    DestroyClipMemory(memory, allocator);
    DestroyClipOutput(output, allocator);

    // Counts outside the clip's range are reported and held to it.
    const struct
    {
        UInt32 asked;
        UInt32 constants;
    } cases[] = {{1, 0}, {0, 0}, {8, 5}, {0xFFFFFFFFu, 5}};
    // The lower bound of 2 is the streamed and dense curves, the upper bound of 7 adds all
    // constants. Asking for 0 or 1 must not wrap around when 2 is subtracted unsigned. A new
    // LogCapture per case keeps the count at one error for each creation.
    for (const auto& c : cases)
    {
        LogCapture log;
        ClipMemory* held = CreateClipMemory(clip, c.asked, allocator);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->m_ConstantCount, c.constants) << c.asked;
        ASSERT_EQ(log.Messages(LogType_Error).size(), 1u) << c.asked;
        EXPECT_NE(log.Messages(LogType_Error)[0].find("2 to 7 curves"), std::string::npos) << log.Messages(LogType_Error)[0];
        DestroyClipMemory(held, allocator);
    }

    // Destroying null is allowed, and an output of zero values is still an object that has to be
    // destroyed.
    DestroyClipMemory(nullptr, allocator);
    DestroyClipOutput(nullptr, allocator);
    ClipOutput* empty = CreateClipOutput(0u, allocator);
    EXPECT_EQ(empty->m_Values, nullptr);
    DestroyClipOutput(empty, allocator);
}

TEST(ClipSampling, AnEmptyClipLeavesTheOutputUntouched)
{
    Clip clip;
    RuntimeAllocator allocator;
    ClipMemory* memory = CreateClipMemory(clip, 0, allocator);
    EXPECT_EQ(memory->m_Cache, nullptr);
    ClipOutput* output = CreateClipOutput(3, allocator);
    // Only the ends are marked, so the 0 in the middle is the one from creation and shows that
    // sampling did not write there either.
    output->m_Values[0] = output->m_Values[2] = 9;
    SampleClip(clip, 1.0f, *memory, *output);
    EXPECT_EQ(std::vector<float>(output->m_Values, output->m_Values + 3), (std::vector<float>{9, 0, 9}));
    EXPECT_EQ(EvaluateClipAtIndex(clip, 1.0f, *memory, 0), 0.0f);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}

TEST(ClipSampling, DamagedKeyStreamsAreReadOnlyAsFarAsTheyAreWhole)
{
    // There is no closing frame here, so reading has to stop at the end of the data. Words 0 to 6
    // are the first frame. The second has its time in word 7, its key count in word 8 and its keys
    // from words 9 and 14.
    const std::vector<UInt32> whole = MakeStreamedWords({{0.0f, {{0, 0, 0, 0, 1}}}, {1.0f, {{1, 0, 0, 0, 2}, {0, 0, 0, 0, 3}}}});
    struct Case
    {
        const char* name;
        std::vector<UInt32> words;
        std::vector<float> expected;
    };
    // A frame counts only as a whole: with the last word cut off, the second frame's first key is
    // complete but still not applied, so curve 1 stays 0. A single word cannot hold a header, so
    // both curves stay 0.
    std::vector<Case> cases = {
        {"whole", whole, {3, 2}},
        {"cut in the second frame's keys", std::vector<UInt32>(whole.begin(), whole.end() - 1), {1, 0}},
        {"cut in the second frame's header", std::vector<UInt32>(whole.begin(), whole.begin() + 8), {1, 0}},
        {"one word", std::vector<UInt32>(whole.begin(), whole.begin() + 1), {0, 0}},
    };
    Case huge{"key count past the end", whole, {1, 0}};
    // At 20 bytes a key this count does not fit in 32 bits, so the check against the remaining
    // size must not wrap.
    huge.words[8] = 0xFFFFFFFFu;
    cases.push_back(huge);
    Case stray{"curve index past the curves", whole, {3, 0}};
    // Only the key with the bad index is skipped. The other key in the same frame still sets curve
    // 0 to 3.
    stray.words[9] = 5;
    cases.push_back(stray);
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An array of exactly the stream's size, so any read past it is caught.
        Clip clip;
        clip.m_StreamedClip.data.Set(c.words.data(), UInt32(c.words.size()));
        clip.m_StreamedClip.curveCount = 2;
        Sampler sampler(clip);
        EXPECT_EQ(sampler.Sample(clip, 5.0f), c.expected);
        EXPECT_LE(sampler.memory->m_ReadOffset, c.words.size() * 4);
        // A later time makes the reader try to go on from where it stopped, which must neither
        // move past the end nor change the values.
        EXPECT_EQ(sampler.Sample(clip, 6.0f), c.expected);
    }
}

TEST(ClipSampling, OnlyCreatingAllocates)
{
    MixedClip mixed(100, 3);
    const Clip& clip = mixed.clip();
    CountingAllocator counting;
    MemoryManager& manager = GetMemoryManager();
    // Labels reach their allocators once the manager runs.
    if (!manager.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        manager.ThreadInitialize(0);
    }
    const MemLabelId label = manager.AddCustomAllocator(&counting);
    // With the default label the allocations below would not be counted by this allocator, and the
    // checks would say nothing about sampling.
    ASSERT_NE(label.identifier, MemLabelId(MemLabelIdentifier::kMemDefault).identifier);
    {
        // The inner scope ends the RuntimeAllocator before its label is removed from the manager.
        RuntimeAllocator allocator(label);
        ClipMemory* memory = CreateClipMemory(clip, clip.GetCurveCount(), allocator);
        ClipOutput* output = CreateClipOutput(clip, allocator);
        EXPECT_EQ(counting.allocations, 4) << "memory, cache, output and values";

        const int live = LiveAllocations();
        float sum = 0;
        for (int step = 0; step < 1000; ++step)
        {
            // Times run from 0 to 3.99 and start over at steps 400 and 800, so rewinding is
            // covered as well as playing forward. Both calls share one memory, with the single
            // index read slightly ahead of the full sample.
            const float t = float(step % 400) / 100.0f;
            SampleClip(clip, t, *memory, *output);
            sum += EvaluateClipAtIndex(clip, t + 0.001f, *memory, UInt32(step) % clip.GetCurveCount());
        }
        EXPECT_TRUE(std::isfinite(sum));
        EXPECT_EQ(counting.allocations, 4);
        EXPECT_EQ(LiveAllocations(), live);

        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
        EXPECT_EQ(counting.deallocations, 4);
    }
    // The counting allocator is a local variable, so the manager has to let go of it before the
    // test returns.
    manager.RemoveCustomAllocator(label);
}
