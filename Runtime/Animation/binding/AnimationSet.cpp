/*
 * Gathers clips into one set and turns a sampled clip's flat run of floats into typed value slots.
 * CreateAnimationSet makes empty records that the caller fills before CreateAnimationSetMemory
 * reads them, since the memory is sized from each record's clip and needed curve count. The index
 * arrays of a record join the two sides: entry i names the first curve of value slot i, and wider
 * values take the curves that follow it. ValueArrayFromCurves walks them over the curves of one
 * sampled time, ValueArrayFromClipDeltas over the clip's stored start and stop values.
 */
#include "Runtime/Animation/binding/AnimationSet.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/clip/ClipMuscle.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"

namespace
{
// Each element is value-initialised, so pointers start null and members with a default, such as
// the -1 indices, hold it. A count of zero gives null, which Free accepts.
template<class T>
T* NewArray(RuntimeAllocator& allocator, UInt32 count)
{
    if (count == 0)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 4 ? 4 : alignof(T)));
    for (UInt32 i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// Runs no destructor, so it suits just the plain arrays and structs that NewArray makes.
void Free(RuntimeAllocator& allocator, void* p)
{
    if (p != nullptr)
        allocator.Deallocate(p);
}

const ClipMuscleConstant* MuscleClipOf(const AnimationSetClip& record)
{
    if (record.m_Clip == nullptr)
        return nullptr;
    const ClipMuscleConstant* clip = record.m_Clip->GetMuscleClip();
    return clip != nullptr && clip->m_Clip.Get() != nullptr ? clip : nullptr;
}

// Takes three neighbouring curves from k on; the caller chooses w, 0 for positions and 1 for
// scales.
math::float4 Curves3(const float* c, SInt16 k, float w) { return math::float4(c[k], c[k + 1], c[k + 2], w); }
} // namespace

AnimationSet* CreateAnimationSet(UInt32 clipCount, UInt32 layerCount, UInt32 parameterCount, RuntimeAllocator& allocator)
{
    AnimationSet* set = NewArray<AnimationSet>(allocator, 1);
    set->m_LayerCount = layerCount;
    set->m_ClipCount = clipCount;
    set->m_ClipConstant = NewArray<AnimationSetClip>(allocator, clipCount);
    set->m_ParameterCount = parameterCount;
    set->m_ParameterMap = NewArray<SInt32>(allocator, parameterCount);
    // NewArray leaves zeros, and 0 would be a real float slot, so parameters that no curve drives
    // need the explicit -1.
    for (UInt32 i = 0; i < parameterCount; ++i)
        set->m_ParameterMap[i] = -1;
    set->m_LayerMasks = NewArray<ValueArrayMask*>(allocator, layerCount);
    return set;
}

void DestroyAnimationSet(AnimationSet* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    // Entries can still be null here: a set made by CreateClipBindingSet has one layer whose mask
    // is never filled in.
    for (UInt32 i = 0; i < set->m_LayerCount; ++i)
        DestroyValueArrayMask(set->m_LayerMasks[i], allocator);
    // The index arrays go before the records, because the records hold the only pointers to them.
    for (UInt32 i = 0; i < set->m_ClipCount; ++i)
    {
        AnimationSetClip& clip = set->m_ClipConstant[i];
        for (SInt16* indices : {clip.m_PositionIndex, clip.m_RotationIndex, clip.m_ScaleIndex, clip.m_FloatIndex, clip.m_IntIndex})
            Free(allocator, indices);
    }
    Free(allocator, set->m_ClipConstant);
    Free(allocator, set->m_ParameterMap);
    Free(allocator, set->m_LayerMasks);
    DestroyValueArrayConstant(set->m_ValueArrayConstant, allocator);
    Free(allocator, set);
}

UInt32 ClipTotalCurveCount(const ClipMuscleConstant& clip)
{
    const Clip* curves = clip.m_Clip.Get();
    return curves != nullptr ? curves->GetCurveCount() : 0;
}

bool ClipHasRootMotionCurves(const ClipMuscleConstant& clip)
{
    for (int i = 0; i < 7; ++i)
        if (clip.m_IndexArray[i] != -1)
            return true;
    return false;
}

AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useNeededCounts, RuntimeAllocator& allocator)
{
    AnimationSetMemory* memory = NewArray<AnimationSetMemory>(allocator, 1);
    memory->m_ClipCount = set.m_ClipCount;
    memory->m_ClipMemory = NewArray<ClipMemory*>(allocator, set.m_ClipCount);
    UInt32 largest = 0;
    for (UInt32 i = 0; i < set.m_ClipCount; ++i)
    {
        const AnimationSetClip& record = set.m_ClipConstant[i];
        const ClipMuscleConstant* clip = MuscleClipOf(record);
        // The entry stays null but keeps its place, so m_ClipMemory and m_ClipConstant can be read
        // with the same index.
        if (clip == nullptr)
            continue;
        const UInt32 count = useNeededCounts ? record.m_NeededCurveCount : ClipTotalCurveCount(*clip);
        // All clips share one output, sized for the widest: needs of 12, 40 and 7 curves give an
        // output of 40.
        largest = count > largest ? count : largest;
        memory->m_ClipMemory[i] = CreateClipMemory(*clip->m_Clip.Get(), count, allocator);
    }
    memory->m_ClipOutput = CreateClipOutput(largest, allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (UInt32 i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemory[i], allocator);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    Free(allocator, memory->m_ClipMemory);
    Free(allocator, memory);
}

void ValueArrayFromCurves(const ValueArray& defaults, const ClipOutput& output, const AnimationSetClip& clip, SInt32 elementStride,
                          ValueArray& values, ValueArrayMask& mask, bool defaultMask)
{
    const float* c = output.m_Values;
    // Runs over the slots of the target array, so the defaults, the mask and a non-null index
    // array must be at least as long. A null index array means the clip animates no slot of that
    // type. With m_PositionIndex[2] = 5, slot 2 becomes (c[5], c[6], c[7], 0) and its mask true.
    auto fill = [&](const auto& from, auto& to, auto& flags, const SInt16* indices, auto curve) {
        for (UInt32 i = 0; i < to.size(); ++i)
        {
            const SInt16 k = indices != nullptr ? indices[i] : SInt16(-1);
            if (k == -1)
            {
                to[i] = from[i];
                flags[i] = defaultMask;
            }
            else
            {
                to[i] = curve(k);
                flags[i] = true;
            }
        }
    };
    fill(defaults.m_PositionValues, values.m_PositionValues, mask.m_PositionValues, clip.m_PositionIndex,
         [c](SInt16 k) { return Curves3(c, k, 0.0f); });
    fill(defaults.m_QuaternionValues, values.m_QuaternionValues, mask.m_QuaternionValues, clip.m_RotationIndex,
         [c](SInt16 k) { return math::float4(c[k], c[k + 1], c[k + 2], c[k + 3]); });
    fill(defaults.m_ScaleValues, values.m_ScaleValues, mask.m_ScaleValues, clip.m_ScaleIndex,
         [c](SInt16 k) { return Curves3(c, k, 1.0f); });
    fill(defaults.m_FloatValues, values.m_FloatValues, mask.m_FloatValues, clip.m_FloatIndex, [c](SInt16 k) { return c[k]; });

    // Object-reference curves store an index into the clip's table; one
    // outside the table (or not a number) keeps the default reference.
    const auto* table = static_cast<const UInt8*>(clip.m_ObjectReferenceTable);
    for (UInt32 i = 0; i < values.m_IntValues.size(); ++i)
    {
        const SInt16 k = clip.m_IntIndex != nullptr ? clip.m_IntIndex[i] : SInt16(-1);
        // Truncation moves toward zero, so 2.9 picks entry 2 and -0.5 picks entry 0, while -1 and
        // below fall outside the table.
        const float index = k == -1 ? -1.0f : std::trunc(c[k]);
        // The test is written as a negated >= because every comparison with a NaN is false; index
        // < 0 would let it through to the table read.
        if (k == -1 || table == nullptr || elementStride <= 0 || !(index >= 0.0f) || index >= float(clip.m_ObjectReferenceCount))
        {
            values.m_IntValues[i] = defaults.m_IntValues[i];
            // A curve with an unusable index still counts as animated; defaultMask applies just to
            // slots without a curve.
            mask.m_IntValues[i] = k == -1 ? defaultMask : true;
            continue;
        }
        SInt32 entry;
        // The table is addressed in bytes: stride 4 and index 3 read the four bytes from offset
        // 12.
        std::memcpy(&entry, table + size_t(elementStride) * size_t(index), sizeof(entry));
        values.m_IntValues[i] = entry;
        mask.m_IntValues[i] = true;
    }
}

void ValueArrayFromClipDeltas(const ClipMuscleConstant& clip, const AnimationSetClip& setClip, const ValueArrayMask& mask,
                              ValueArray& start, ValueArray& stop)
{
    const BlobArray<ValueDelta>& deltas = clip.m_ValueArrayDelta;
    // Slots that are skipped keep what start and stop already held, so the caller fills both
    // arrays first, as the clip sampler does from its initial values. Integer and bool slots have
    // no start and stop values here.
    auto run = [&](const auto& flags, auto& from, auto& to, const SInt16* indices, UInt32 width, float w) {
        if (indices == nullptr)
            return;
        for (UInt32 i = 0; i < from.size() && i < to.size() && i < flags.size(); ++i)
        {
            // With 10 deltas, a position at curve 8 would need 8, 9 and 10, and is skipped since 8
            // + 3 > 10.
            const SInt16 k = indices[i];
            // A stored clip shorter than its binding gives no delta.
            if (!flags[i] || k < 0 || UInt32(k) + width > deltas.size())
                continue;
            if constexpr (std::is_same_v<std::decay_t<decltype(from[i])>, float>)
            {
                from[i] = deltas[k].m_Start;
                to[i] = deltas[k].m_Stop;
            }
            else
            {
                // The fourth delta is read just for width 4; a position or scale that ends on the
                // last delta would otherwise read past it.
                from[i] =
                    math::float4(deltas[k].m_Start, deltas[k + 1].m_Start, deltas[k + 2].m_Start, width == 4 ? deltas[k + 3].m_Start : w);
                to[i] = math::float4(deltas[k].m_Stop, deltas[k + 1].m_Stop, deltas[k + 2].m_Stop, width == 4 ? deltas[k + 3].m_Stop : w);
            }
        }
    };
    run(mask.m_PositionValues, start.m_PositionValues, stop.m_PositionValues, setClip.m_PositionIndex, 3, 0.0f);
    run(mask.m_QuaternionValues, start.m_QuaternionValues, stop.m_QuaternionValues, setClip.m_RotationIndex, 4, 0.0f);
    run(mask.m_ScaleValues, start.m_ScaleValues, stop.m_ScaleValues, setClip.m_ScaleIndex, 3, 1.0f);
    run(mask.m_FloatValues, start.m_FloatValues, stop.m_FloatValues, setClip.m_FloatIndex, 1, 0.0f);
}
