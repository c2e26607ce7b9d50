#pragma once
// The clips of one controller gathered as a set: per clip the map from each
// value slot to the clip's curve (int16, -1 where the clip does not animate
// the slot), the set's value layout, the parameter map, one layer mask per
// layer; its run-time memory (one clip memory per clip with muscle data and
// one clip output big enough for the largest); and the steps that turn a
// sampled clip into values. Made and freed with the owner's allocator;
// destroy accepts null. Main thread builds, evaluation jobs read; the
// value steps allocate nothing.
#include "Runtime/Animation/clip/ClipSampling.h"
#include "Runtime/Animator/Runtime/ValueArray.h"

class AnimationClip;
struct ClipMuscleConstant;
struct ValueArrayConstant;

struct AnimationSetClip
{
    const AnimationClip* m_Clip = nullptr;
    UInt32 m_NeededCurveCount = 0;
    SInt16* m_PositionIndex = nullptr;
    SInt16* m_RotationIndex = nullptr;
    SInt16* m_ScaleIndex = nullptr;
    SInt16* m_FloatIndex = nullptr;
    SInt16* m_IntIndex = nullptr;
    // The clip's object-reference table (not owned): entries of the set's
    // element size, m_ObjectReferenceCount of them.
    const void* m_ObjectReferenceTable = nullptr;
    UInt32 m_ObjectReferenceCount = 0;
};

struct AnimationSet
{
    UInt32 m_LayerCount = 0;
    UInt32 m_ClipCount = 0;
    AnimationSetClip* m_ClipConstant = nullptr;
    UInt32 m_ParameterCount = 0;
    SInt32* m_ParameterMap = nullptr;
    ValueArrayConstant* m_ValueArrayConstant = nullptr;
    ValueArrayMask** m_LayerMasks = nullptr;
    SInt32 m_GravityWeightIndex = -1;
    SInt32 m_ObjectReferenceElementSize = -1;
    bool m_HasRootMotion = false;
};

struct AnimationSetMemory
{
    UInt32 m_ClipCount = 0;
    ClipMemory** m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
};

AnimationSet* CreateAnimationSet(UInt32 clipCount, UInt32 layerCount, UInt32 parameterCount, RuntimeAllocator& allocator);
// Frees the layer masks, each clip's five index arrays (not its table),
// the records, the parameter map and the value array constant.
void DestroyAnimationSet(AnimationSet* set, RuntimeAllocator& allocator);

// The streamed, dense and constant curves of the clip.
UInt32 ClipTotalCurveCount(const ClipMuscleConstant& clip);
// False only when none of the seven motion curves is present.
bool ClipHasRootMotionCurves(const ClipMuscleConstant& clip);

// With useNeededCounts each clip's memory covers its needed curves, else
// all of them; the clip output holds the most any clip of the set needs.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useNeededCounts, RuntimeAllocator& allocator);
void DestroyAnimationSetMemory(AnimationSetMemory* memory, RuntimeAllocator& allocator);

// Each slot of values from its curve in output (mask true), or from
// defaults with mask set to defaultMask where the clip has no curve. An
// integer slot's curve holds an index into the clip's object-reference
// table (truncated toward zero) and gets that entry; an index outside the
// table keeps the default.
void ValueArrayFromCurves(const ValueArray& defaults, const ClipOutput& output, const AnimationSetClip& clip, SInt32 elementStride,
                          ValueArray& values, ValueArrayMask& mask, bool defaultMask);
// The start and stop values of each masked slot the clip animates.
void ValueArrayFromClipDeltas(const ClipMuscleConstant& clip, const AnimationSetClip& setClip, const ValueArrayMask& mask,
                              ValueArray& start, ValueArray& stop);
