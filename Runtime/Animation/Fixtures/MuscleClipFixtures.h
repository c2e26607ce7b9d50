#pragma once
// Test data for muscle clips: a ClipMuscleConstant built from a plain
// description (key stream, dense frames, constants, value bindings, the
// settings tests look at) in a blob allocator, and key streams written
// frame by frame. Used by the animation tests and the clip fuzz seeds.
// Threading: one description per thread.
#include <utility>
#include <vector>

#include "Runtime/Animation/clip/ClipMuscle.h"

// One frame of a key stream: time, then per key (curve, a, b, c, d).
struct FixtureStreamedFrame
{
    float time = 0;
    struct Key
    {
        UInt32 curve;
        float a, b, c, d;
    };
    std::vector<Key> keys;
};

std::vector<UInt32> MakeStreamedWords(const std::vector<FixtureStreamedFrame>& frames);

struct FixtureMuscleClip
{
    std::vector<UInt32> streamedWords;
    UInt32 streamedCurveCount = 0;
    SInt32 denseFrameCount = 0;
    UInt32 denseCurveCount = 0;
    float denseSampleRate = 30;
    float denseBeginTime = 0;
    std::vector<float> denseSamples;
    std::vector<float> constants;
    std::vector<ValueConstant> bindingValues;
    bool withClip = true;
    float startTime = 0;
    float stopTime = 1;
    math::float4 averageSpeed;
    float averageAngularSpeed = 0;
    bool loopTime = false;
    bool loopBlend = false;
    bool mirror = false;
    // Entries (generic value index, curve index) of m_IndexArray.
    std::vector<std::pair<int, SInt32>> indices;
    std::vector<ValueDelta> deltas;
    float deltaPoseDoF0 = 0;
    float leftHandDoF19 = 0;
    // More entries (muscle index, value) of the delta pose's body muscles.
    std::vector<std::pair<int, float>> deltaPoseDoFs;
    bool loopBlendPositionY = false;
};

// The whole blob, carved from allocator.
ClipMuscleConstant* BuildFixtureMuscleClip(const FixtureMuscleClip& description, BlobAllocator& allocator);
