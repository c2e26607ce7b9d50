#pragma once
// Muscle clips for the clip-evaluation tests: dense curves over [0, 1] at 4
// frames a second (5 frames), written by the fixture writer and read back
// through the clip's transfer, so the tests evaluate what a loaded clip holds.
#include <cmath>
#include <functional>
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

// Rotation about y by angle a (radians) as quaternion y and w.
inline float YawQY(float a) { return std::sin(a * 0.5f); }
inline float YawQW(float a) { return std::cos(a * 0.5f); }
