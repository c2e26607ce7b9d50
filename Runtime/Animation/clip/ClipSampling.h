#pragma once
// Sampling a compiled clip (streamed, dense and constant curves, numbered in
// that order) at a time, all curves at once into a ClipOutput or one curve.
// The streamed curves keep their decoding state in a ClipMemory: samples at
// increasing times read only the key frames between them, an earlier time
// decodes again from the first frame. Create and destroy allocate through the
// RuntimeAllocator given (destroy accepts null); sampling allocates nothing.
// Threading: the Clip is read-only and may be shared; a ClipMemory belongs
// to one sampler at a time. Errors: a key stream that ends early or names a
// curve it lacks is read only as far as it is whole, never past its data.
#include <cmath>

#include "Runtime/Animation/clip/ClipMuscle.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"

// The key in force for one streamed curve: from time on,
// ((a x + b) x + c) x + d with x the time since.
struct StreamedCacheItem
{
    float time;
    float a, b, c, d;
};

struct ClipMemory
{
    StreamedCacheItem* m_Cache;
    UInt32 m_CacheCount;
    // The time of the last streamed sample.
    float m_Time;
    // Byte offset in the key stream of the first frame not applied yet.
    UInt32 m_ReadOffset;
    // How many constant curves a full sample copies.
    UInt32 m_ConstantCount;
};

struct ClipOutput
{
    float* m_Values;
};

// curveCount is the clip's total or the count a binding of it records, at
// least its streamed and dense curves; one outside that range is reported and
// held to it.
ClipMemory* CreateClipMemory(const Clip& clip, UInt32 curveCount, RuntimeAllocator& allocator);
void DestroyClipMemory(ClipMemory* memory, RuntimeAllocator& allocator);
// Zero-filled; no array for a count of 0.
ClipOutput* CreateClipOutput(UInt32 count, RuntimeAllocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, RuntimeAllocator& allocator);
void DestroyClipOutput(ClipOutput* output, RuntimeAllocator& allocator);

// The streamed, dense and first m_ConstantCount constant values, from the
// first element of output.m_Values on.
void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output);
// Curve index (below the clip's curve count) at time; 0 past the curves.
float EvaluateClipAtIndex(const Clip& clip, float time, ClipMemory& memory, UInt32 index);
// EvaluateClipAtIndex of each of count indices into out[0 ... count - 1],
// locating the time in the streamed and dense curves once for all of them.
void EvaluateClipAtIndices(const Clip& clip, float time, ClipMemory& memory, const UInt32* indices, UInt32 count, float* out);
// Frames A and B of the dense curves at time, and the weight of B (a curve
// reads a[i] + (b[i] - a[i]) * weight); false when the store holds no whole
// frame, and then every dense curve reads 0.
inline bool DenseFrames(const DenseClip& clip, float time, const float*& a, const float*& b, float& weight)
{
    const UInt32 curves = clip.m_CurveCount;
    if (clip.m_FrameCount <= 0 || curves == 0 || UInt64(UInt32(clip.m_FrameCount)) * curves > clip.m_SampleArray.size())
        return false;
    const float f = (time - clip.m_BeginTime) * clip.m_SampleRate;
    const SInt64 last = clip.m_FrameCount - 1;
    if (std::fabs(f) < 8388608.0f && last < 16777216)
    {
        // The truncation as an integer: below 2^23 the clamps and offsets
        // come out as the float ones (the frame count is exact in a float).
        const SInt32 frame = SInt32(f);
        weight = f - std::copysign(float(frame), f);
        auto clampWhole = [last](SInt64 i) { return i <= 0 ? 0 : (i >= last ? last : i); };
        a = clip.m_SampleArray.begin() + clampWhole(frame) * curves;
        b = clip.m_SampleArray.begin() + clampWhole(SInt64(frame) + 1) * curves;
        return true;
    }
    const float whole = std::trunc(f);
    weight = f - whole;
    auto clampFrame = [last](float frame) -> SInt64 {
        if (!(frame > 0))
            return 0;
        return frame >= float(last) ? last : SInt64(frame);
    };
    a = clip.m_SampleArray.begin() + clampFrame(whole) * curves;
    b = clip.m_SampleArray.begin() + clampFrame(whole + 1) * curves;
    return true;
}
