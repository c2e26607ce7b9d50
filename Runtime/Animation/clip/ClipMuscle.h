#pragma once
// The compiled muscle clip of an animation clip: one blob (ClipMuscleConstant
// and everything its offset pointers reach) carved from the clip's
// ChainedBlobAllocator, read through the transfers (the allocator is the
// transfer's user data) and never changed after loading. Beside it the clip
// keeps an AnimationClipBindingConstant telling what each curve animates.
// Curves are numbered streamed first, then dense, then constant.
// Blob types are not copied member by member (their offsets are relative to
// their own addresses); CopyBlob packs one. Threading: a loaded blob may be
// sampled from any thread, each sampler with its own StreamedClipMemory.
// Errors: ValidateClipMuscleConstant reports damaged data (with the clip's
// name) so the clip can drop it instead of evaluating past its arrays.
#include <limits>
#include <vector>

#include "Runtime/Animator/Runtime/HumanPose.h"
#include "Runtime/Animator/Runtime/ValueArrayConstant.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

struct ValueDelta
{
    float m_Start = 0;
    float m_Stop = 0;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Start);
        TRANSFER(m_Stop);
    }
};

// Words of frames: time, key count n, then n keys of (curve index, a, b, c, d).
struct StreamedClip
{
    StreamedClip() = default;
    StreamedClip(const StreamedClip&) = delete;
    StreamedClip& operator=(const StreamedClip&) = delete;

    BlobArray<UInt32> data;
    UInt32 curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(data);
        TRANSFER(curveCount);
    }
};

struct DenseClip
{
    DenseClip() = default;
    DenseClip(const DenseClip&) = delete;
    DenseClip& operator=(const DenseClip&) = delete;

    SInt32 m_FrameCount = 0;
    UInt32 m_CurveCount = 0;
    float m_SampleRate = 0;
    float m_BeginTime = 0;
    BlobArray<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_FrameCount);
        TRANSFER(m_CurveCount);
        TRANSFER(m_SampleRate);
        TRANSFER(m_BeginTime);
        TRANSFER(m_SampleArray);
    }
};

struct ConstantClip
{
    ConstantClip() = default;
    ConstantClip(const ConstantClip&) = delete;
    ConstantClip& operator=(const ConstantClip&) = delete;

    BlobArray<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(data);
    }
};

struct Clip
{
    Clip() = default;
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_StreamedClip);
        TRANSFER(m_DenseClip);
        TRANSFER(m_ConstantClip);
        TRANSFER(m_Binding);
    }

    UInt32 GetCurveCount() const { return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.data.size(); }
};

constexpr int kGenericValueCount = 155;

struct ClipMuscleConstant
{
    ClipMuscleConstant();
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0;
    float m_Level = 0;
    float m_CycleOffset = 0;
    float m_AverageAngularSpeed = 0;
    staticvector<SInt32, kGenericValueCount> m_IndexArray;
    BlobArray<ValueDelta> m_ValueArrayDelta;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
    // How many m_IndexArray entries the last read found stored (not part of
    // the stored layout); a stored length other than 155 is damaged data.
    UInt32 m_StoredIndexCount = kGenericValueCount;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A staticvector whose reader also records the stored count.
template<class T, size_t N>
struct CountedStaticVector
{
    staticvector<T, N>& values;
    UInt32& storedCount;
};

template<class T, size_t N>
struct SerializeTraits<CountedStaticVector<T, N>>
{
    static const char* GetTypeString(const void* = nullptr) { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(CountedStaticVector<T, N>& data, TransferFunction& transfer)
    {
        StaticVectorTransfer<T, N> array(data.values);
        transfer.TransferSTLStyleArray(array);
        if (transfer.IsReading())
            data.storedCount = UInt32(array.size());
    }
};

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_DeltaPose);
    TRANSFER(m_StartX);
    TRANSFER(m_LeftFootStartX);
    TRANSFER(m_RightFootStartX);
    TRANSFER(m_AverageSpeed);
    TRANSFER(m_Clip);
    TRANSFER(m_StartTime);
    TRANSFER(m_StopTime);
    TRANSFER(m_OrientationOffsetY);
    TRANSFER(m_Level);
    TRANSFER(m_CycleOffset);
    TRANSFER(m_AverageAngularSpeed);
    if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        TRANSFER(m_IndexArray);
    else
    {
        CountedStaticVector<SInt32, kGenericValueCount> indexArray{m_IndexArray, m_StoredIndexCount};
        transfer.Transfer(indexArray, "m_IndexArray");
    }
    TRANSFER(m_ValueArrayDelta);
    TRANSFER(m_Mirror);
    TRANSFER(m_LoopTime);
    TRANSFER(m_LoopBlend);
    TRANSFER(m_LoopBlendOrientation);
    TRANSFER(m_LoopBlendPositionY);
    TRANSFER(m_LoopBlendPositionXZ);
    TRANSFER(m_KeepOriginalOrientation);
    TRANSFER(m_KeepOriginalPositionY);
    TRANSFER(m_KeepOriginalPositionXZ);
    TRANSFER(m_HeightFromFeet);
    transfer.Align();
    // Version 1 had no separate time loop: blending the loop meant looping.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_LoopTime = m_LoopBlend;
}

// False (with an error naming the clip) when the blob cannot be evaluated
// safely: index array of another length, a key stream whose counts or curve
// indices overrun, dense sizes that overflow or exceed their array, curve
// indices past the curves.
bool ValidateClipMuscleConstant(const ClipMuscleConstant& constant, const char* clipName, int instanceID);

struct GenericBinding
{
    UInt32 path = 0;
    UInt32 attribute = 0;
    PPtr<Object> script;
    UInt16 classID = 0;
    UInt8 customType = 0;
    UInt8 isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(path);
        TRANSFER(attribute);
        TRANSFER(script);
        TRANSFER(classID);
        TRANSFER(customType);
        TRANSFER(isPPtrCurve);
    }
};

struct AnimationClipBindingConstant
{
    std::vector<GenericBinding, stl_allocator<GenericBinding, MemLabelIdentifier::kMemDynamicArray>> genericBindings;
    std::vector<PPtr<Object>, stl_allocator<PPtr<Object>, MemLabelIdentifier::kMemDynamicArray>> pptrCurveMapping;

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(genericBindings);
        TRANSFER(pptrCurveMapping);
    }
    void Clear()
    {
        decltype(genericBindings)().swap(genericBindings);
        decltype(pptrCurveMapping)().swap(pptrCurveMapping);
    }
};

// One sampler's decoding state of a streamed clip: per curve the segment's
// start time and cubic coefficients, the time last decoded and the read
// position (in words) of the next frame.
struct StreamedClipMemory
{
    struct Segment
    {
        float time = 0;
        float coefficients[4] = {0, 0, 0, 0};
    };
    std::vector<Segment> segments;
    float lastTime = -std::numeric_limits<float>::infinity();
    UInt32 readPosition = 0;

    explicit StreamedClipMemory(UInt32 curveCount = 0) : segments(curveCount) {}
};

// Samples the streamed curves at time into output[0 .. curveCount).
void SampleStreamedClip(const StreamedClip& clip, StreamedClipMemory& memory, float time, float* output);
// The dense curves at time into output[0 .. m_CurveCount).
void SampleDenseClip(const DenseClip& clip, float time, float* output);
// Every curve of clip at time into output, in curve order.
void SampleClip(const Clip& clip, StreamedClipMemory& memory, float time, float* output);
