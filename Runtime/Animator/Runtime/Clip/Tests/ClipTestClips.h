#pragma once
// Muscle clips for the clip-evaluation tests: dense curves over [0, 1] at 4
// frames a second (5 frames), written by the fixture writer and read back
// through the clip's transfer, so the tests evaluate what a loaded clip holds.
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

struct TestCurve
{
    int humanIndex;
    // The value at clip time t in [0, 1]; sampled at the five frames.
    std::function<float(float)> value;
};

inline ClipMuscleConstant* MakeTestClip(const std::vector<TestCurve>& curves, bool loop, ChainedBlobAllocator& store)
{
    FixtureMuscleClip d;
    d.denseFrameCount = 5;
    d.denseCurveCount = UInt32(curves.size());
    d.denseSampleRate = 4;
    d.loopTime = loop;
    for (int frame = 0; frame < 5; ++frame)
        for (const TestCurve& c : curves)
            d.denseSamples.push_back(c.value(float(frame) * 0.25f));
    for (size_t i = 0; i < curves.size(); ++i)
    {
        d.indices.push_back({curves[i].humanIndex, SInt32(i)});
        d.deltas.push_back({curves[i].value(0), curves[i].value(1)});
    }
    ChainedBlobAllocator scratch;
    ClipMuscleConstant* built = BuildFixtureMuscleClip(d, scratch);
    SerializeByteArray bytes;
    WriteToBytes(*built, bytes);
    auto* read = new (store.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    ReadFromBytes(*read, bytes, false, 0, 0, size_t(-1), &store);
    return read;
}

// Fixture data of a clip mixing streamed, dense and constant curves, with
// random keys, samples and start and stop values, for the tests that hold
// the fast reads against the single ones; the caller adds the index map.
struct MixedClipShape
{
    UInt32 streamed, dense;
    std::vector<float> keyTimes; // of the streamed keys
    UInt32 denseFrames;
    float denseRate;
    std::vector<float> constants;
};

inline FixtureMuscleClip MakeMixedClipData(std::mt19937& random, const MixedClipShape& shape)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    FixtureMuscleClip d;
    std::vector<FixtureStreamedFrame> frames;
    for (float t : shape.keyTimes)
    {
        FixtureStreamedFrame frame{t, {}};
        for (UInt32 c = 0; c < shape.streamed; ++c)
            frame.keys.push_back({c, unit(random), unit(random), unit(random), unit(random)});
        frames.push_back(frame);
    }
    frames.push_back({std::numeric_limits<float>::infinity(), {}});
    d.streamedWords = MakeStreamedWords(frames);
    d.streamedCurveCount = shape.streamed;
    d.denseFrameCount = shape.denseFrames;
    d.denseCurveCount = shape.dense;
    d.denseSampleRate = shape.denseRate;
    for (UInt32 i = 0; i < shape.denseFrames * shape.dense; ++i)
        d.denseSamples.push_back(unit(random));
    d.constants = shape.constants;
    const UInt32 count = shape.streamed + shape.dense + UInt32(shape.constants.size());
    for (UInt32 c = 0; c < count; ++c)
        d.deltas.push_back({unit(random), unit(random)});
    return d;
}

// A random entry of such a clip's motion map, after pick (0-7) was drawn:
// mostly a dense curve, for pick 0 none (-1), for pick 1 a curve past the
// clip's, and in a mixed map for picks 2 up to mixedBelow any curve.
inline SInt32 RandomMotionMapEntry(std::mt19937& random, const MixedClipShape& shape, unsigned pick, bool denseOnly, unsigned mixedBelow)
{
    const UInt32 count = shape.streamed + shape.dense + UInt32(shape.constants.size());
    SInt32 curve = SInt32(shape.streamed + random() % shape.dense);
    if (pick == 0)
        curve = -1;
    else if (pick == 1)
        curve = SInt32(count + random() % 3);
    else if (!denseOnly && pick < mixedBelow)
        curve = SInt32(random() % count);
    return curve;
}

// Rotation about y by angle a (radians) as quaternion y and w.
inline float YawQY(float a) { return std::sin(a * 0.5f); }
inline float YawQW(float a) { return std::cos(a * 0.5f); }
