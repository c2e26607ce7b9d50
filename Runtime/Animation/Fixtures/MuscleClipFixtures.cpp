/*
 * Builds muscle clip data in a blob allocator from plain values. MakeStreamedWords turns key
 * frames into the word stream that a description carries, and BuildFixtureMuscleClip copies the
 * description into a ClipMuscleConstant with its nested clip and binding. The storage comes from
 * the allocator, so the result is usable only as long as the allocator keeps its memory.
 */
#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"

#include <cstring>
#include <new>

namespace musclefixtures
{
UInt32 FloatWord(float value)
{
    // Copies the bit pattern: 1.0f becomes 0x3F800000, where a numeric conversion would give 1.
    UInt32 word;
    memcpy(&word, &value, 4);
    return word;
}

// Copy-constructs the values into raw allocator memory and points the array at them. An empty list
// allocates nothing and leaves the array as it was constructed.
template<class T>
void FillArray(BlobArray<T>& array, const std::vector<T>& values, BlobAllocator& allocator)
{
    if (values.empty())
        return;
    T* first = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T)));
    for (size_t i = 0; i < values.size(); ++i)
        new (first + i) T(values[i]);
    array.Set(first, UInt32(values.size()));
}
} // namespace musclefixtures

std::vector<UInt32> MakeStreamedWords(const std::vector<FixtureStreamedFrame>& frames)
{
    std::vector<UInt32> words;
    for (const FixtureStreamedFrame& frame : frames)
    {
        words.push_back(musclefixtures::FloatWord(frame.time));
        words.push_back(UInt32(frame.keys.size()));
        for (const FixtureStreamedFrame::Key& key : frame.keys)
        {
            words.push_back(key.curve);
            for (float c : {key.a, key.b, key.c, key.d})
                words.push_back(musclefixtures::FloatWord(c));
        }
    }
    return words;
}

ClipMuscleConstant* BuildFixtureMuscleClip(const FixtureMuscleClip& d, BlobAllocator& allocator)
{
    using musclefixtures::FillArray;
    auto* muscle = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    muscle->m_StartTime = d.startTime;
    muscle->m_StopTime = d.stopTime;
    muscle->m_AverageSpeed = d.averageSpeed;
    muscle->m_AverageAngularSpeed = d.averageAngularSpeed;
    muscle->m_LoopTime = d.loopTime;
    muscle->m_LoopBlend = d.loopBlend;
    muscle->m_LoopBlendPositionY = d.loopBlendPositionY;
    muscle->m_Mirror = d.mirror;
    muscle->m_DeltaPose.m_DoFArray[0] = d.deltaPoseDoF0;
    muscle->m_DeltaPose.m_LeftHandPose.m_DoFArray[19] = d.leftHandDoF19;
    // Runs after m_DoFArray[0] is set, so an entry for muscle 0 replaces deltaPoseDoF0. The
    // indices are used as given and have to lie inside the array.
    for (const auto& [dof, value] : d.deltaPoseDoFs)
        muscle->m_DeltaPose.m_DoFArray[size_t(dof)] = value;
    for (const auto& [value, curve] : d.indices)
        muscle->m_IndexArray[size_t(value)] = curve;
    FillArray(muscle->m_ValueArrayDelta, d.deltas, allocator);
    if (!d.withClip)
        return muscle;

    auto* clip = new (allocator.Allocate(sizeof(Clip), alignof(Clip))) Clip();
    FillArray(clip->m_StreamedClip.data, d.streamedWords, allocator);
    // Counts come from the description and not from the array sizes, so a test can store a count
    // that disagrees with its data.
    clip->m_StreamedClip.curveCount = d.streamedCurveCount;
    clip->m_DenseClip.m_FrameCount = d.denseFrameCount;
    clip->m_DenseClip.m_CurveCount = d.denseCurveCount;
    clip->m_DenseClip.m_SampleRate = d.denseSampleRate;
    clip->m_DenseClip.m_BeginTime = d.denseBeginTime;
    FillArray(clip->m_DenseClip.m_SampleArray, d.denseSamples, allocator);
    FillArray(clip->m_ConstantClip.data, d.constants, allocator);
    if (!d.bindingValues.empty())
    {
        auto* binding = new (allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant))) ValueArrayConstant();
        FillArray(binding->m_ValueArray, d.bindingValues, allocator);
        clip->m_Binding.Set(binding);
    }
    muscle->m_Clip.Set(clip);
    return muscle;
}
