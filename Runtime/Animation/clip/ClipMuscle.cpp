/*
 * Checks a loaded muscle clip blob and samples its curves into a plain float array.
 * ValidateClipMuscleConstant walks the whole key stream and compares the stored counts with the
 * arrays behind them, stopping at the first mismatch with one error. SampleClip runs the streamed,
 * dense and constant groups in that order, moving the output pointer past each. Only the streamed
 * part has state: a StreamedClipMemory carries segments and read position from one call to the
 * next, so it must stay with one clip.
 */
#include "Runtime/Animation/clip/ClipMuscle.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

ClipMuscleConstant::ClipMuscleConstant()
{
    // -1 names no curve: validation lets it through, while 0 would point at the first curve.
    for (SInt32& index : m_IndexArray)
        index = -1;
}

namespace clipmuscle
{
constexpr UInt32 kFrameHeaderWords = 2;
constexpr UInt32 kKeyWords = 5;

float WordAsFloat(UInt32 word)
{
    // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0, not
    // 1065353216.
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

void ReportDamaged(const char* clipName, int instanceID, const char* what)
{
    ErrorStringObject(Format("Animation Clip '%s' has damaged muscle clip data (%s); the muscle clip is not used.", clipName, what).c_str(),
                      instanceID);
}
} // namespace clipmuscle

bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char* clipName, int instanceID)
{
    if (constant.m_StoredIndexCount != UInt32(kGenericValueCount))
    {
        clipmuscle::ReportDamaged(clipName, instanceID, "index array length");
        return false;
    }
    // A constant without a clip passes before its curve indices and deltas are looked at, so
    // callers must still test m_Clip.
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return true;

    const StreamedClip& streamed = clip->m_StreamedClip;
    const UInt32 words = streamed.data.size();
    for (UInt32 at = 0; at < words;)
    {
        if (words - at < clipmuscle::kFrameHeaderWords)
        {
            clipmuscle::ReportDamaged(clipName, instanceID, "streamed frame header");
            return false;
        }
        const UInt32 keys = streamed.data[at + 1];
        // Dividing the room left avoids the overflow that multiplying a huge key count could
        // cause. With 12 words and at = 0 there is room for (12 - 2) / 5 = 2 keys, so a count of 3
        // is refused.
        if (keys > (words - at - clipmuscle::kFrameHeaderWords) / clipmuscle::kKeyWords)
        {
            clipmuscle::ReportDamaged(clipName, instanceID, "streamed key count");
            return false;
        }
        at += clipmuscle::kFrameHeaderWords;
        for (UInt32 k = 0; k < keys; ++k, at += clipmuscle::kKeyWords)
            if (streamed.data[at] >= streamed.curveCount)
            {
                clipmuscle::ReportDamaged(clipName, instanceID, "streamed curve index");
                return false;
            }
    }

    // Samplers size their memory by the curve count: keyless curves are
    // allowed, but no more of them than the data and the generic values
    // could name.
    if (UInt64(streamed.curveCount) > UInt64(words) + UInt64(kGenericValueCount))
    {
        clipmuscle::ReportDamaged(clipName, instanceID, "streamed curve count");
        return false;
    }

    const DenseClip& dense = clip->m_DenseClip;
    if (dense.m_FrameCount < 0)
    {
        clipmuscle::ReportDamaged(clipName, instanceID, "dense frame count");
        return false;
    }
    // Taken in 64 bits, so that 65536 frames of 65536 curves give 4294967296 and are refused
    // rather than wrapping to 0.
    const UInt64 samples = UInt64(UInt32(dense.m_FrameCount)) * dense.m_CurveCount;
    // A curve count without frames still sizes every sampler's output, so
    // dense curves need samples to stand on.
    if (samples > 0xFFFFFFFFull || samples > dense.m_SampleArray.size() || dense.m_CurveCount > dense.m_SampleArray.size())
    {
        clipmuscle::ReportDamaged(clipName, instanceID, "dense sample count");
        return false;
    }

    // An index must lie below this total. With 10 streamed, 5 dense and 3 constant curves, 17 is
    // the last one accepted.
    const UInt64 curves = UInt64(streamed.curveCount) + dense.m_CurveCount + clip->m_ConstantClip.data.size();
    for (SInt32 index : constant.m_IndexArray)
        if (index < -1 || (index >= 0 && UInt64(index) >= curves))
        {
            clipmuscle::ReportDamaged(clipName, instanceID, "curve index");
            return false;
        }
    // Deltas are optional, but once present they must cover every curve; extra ones are tolerated.
    if (!constant.m_ValueArrayDelta.empty() && constant.m_ValueArrayDelta.size() < curves)
    {
        clipmuscle::ReportDamaged(clipName, instanceID, "value deltas");
        return false;
    }
    return true;
}

void SampleStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output)
{
    const UInt32 curveCount = clip.curveCount;
    if (memory.segments.size() < curveCount)
        memory.segments.resize(curveCount);
    if (time != memory.lastTime && time < memory.lastTime)
    {
        memory.lastTime = -std::numeric_limits<float>::infinity();
        memory.readPosition = 0;
    }
    const UInt32 words = clip.data.size();
    // A stream that ends before a frame past time keeps the segments decoded
    // so far; nothing is read beyond the array.
    while (words - memory.readPosition >= clipmuscle::kFrameHeaderWords && memory.readPosition <= words)
    {
        const UInt32 at = memory.readPosition;
        const float frameTime = clipmuscle::WordAsFloat(clip.data[at]);
        // A frame at exactly this time is applied. The negated test also stops on a NaN.
        if (!(time >= frameTime))
            break;
        const UInt32 keys = clip.data[at + 1];
        if (keys > (words - at - clipmuscle::kFrameHeaderWords) / clipmuscle::kKeyWords)
            break;
        const UInt32* key = clip.data.begin() + at + clipmuscle::kFrameHeaderWords;
        for (UInt32 k = 0; k < keys; ++k, key += clipmuscle::kKeyWords)
        {
            if (key[0] >= curveCount)
                continue;
            StreamedClipMemory::Segment& segment = memory.segments[key[0]];
            segment.time = frameTime;
            for (int c = 0; c < 4; ++c)
                segment.coefficients[c] = clipmuscle::WordAsFloat(key[1 + c]);
        }
        // Moves on only after the whole frame is applied, so the next call resumes at the first
        // frame not applied: two keys at word 0 lead to word 12.
        memory.readPosition = at + clipmuscle::kFrameHeaderWords + keys * clipmuscle::kKeyWords;
    }
    memory.lastTime = time;
    for (UInt32 i = 0; i < curveCount; ++i)
    {
        const StreamedClipMemory::Segment& segment = memory.segments[i];
        const float u = time - segment.time;
        const float* c = segment.coefficients;
        output[i] = ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    }
}

void SampleDenseClip(const DenseClip& clip, float time, float* output)
{
    const UInt32 curves = clip.m_CurveCount;
    if (clip.m_FrameCount <= 0 || curves == 0 || UInt64(UInt32(clip.m_FrameCount)) * curves > clip.m_SampleArray.size())
    {
        for (UInt32 j = 0; j < curves; ++j)
            output[j] = 0;
        return;
    }
    // Turns the time into a fractional frame number: at 4 samples a second from 0, time 0.375
    // gives 1.5, halfway between frames 1 and 2.
    const float index = (time - clip.m_BeginTime) * clip.m_SampleRate;
    const float whole = std::trunc(index);
    const float fraction = index - whole;
    const SInt64 last = clip.m_FrameCount - 1;
    // Compares as floats before casting, since casting a huge or NaN frame to an integer is
    // undefined. From the last frame on, both neighbours clamp to it, so the value holds whatever
    // the fraction.
    auto clampFrame = [last](float frame) -> SInt64 {
        if (!(frame > 0))
            return 0;
        return frame >= float(last) ? last : SInt64(frame);
    };
    const float* a = clip.m_SampleArray.begin() + clampFrame(whole) * curves;
    const float* b = clip.m_SampleArray.begin() + clampFrame(whole + 1) * curves;
    for (UInt32 j = 0; j < curves; ++j)
        output[j] = a[j] + (b[j] - a[j]) * fraction;
}

void SampleClip(const Clip& clip, StreamedClipMemory& memory, float time, float* output)
{
    SampleStreamedClip(clip.m_StreamedClip, memory, time, output);
    output += clip.m_StreamedClip.curveCount;
    SampleDenseClip(clip.m_DenseClip, time, output);
    output += clip.m_DenseClip.m_CurveCount;
    const BlobArray<float>& constants = clip.m_ConstantClip.data;
    // All constants are copied, so output must have room for GetCurveCount() floats.
    for (UInt32 j = 0; j < constants.size(); ++j)
        output[j] = constants[j];
}
