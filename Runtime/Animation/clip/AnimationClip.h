#pragma once
// AnimationClip (class 74, base Motion): one animation's keyframed curves
// (rotation, position, scale, float and object-reference curves), its events,
// sample rate, wrap mode and bounds, and its compiled muscle clip, which
// lives in the clip's blob storage. Compressed clips expand their rotation
// curves once when read; in memory curves are always uncompressed.
// Every change ends in the modification sequence: the muscle clip is dropped,
// users hear kDidModifyMotion, the cached range is reset and the
// clip-changed callback (installed by the legacy animation) is called.
// Threading: main thread only. Errors: damaged stored data is logged and the
// clip keeps what it could read (a damaged muscle clip is dropped).
#include <mutex>
#include <utility>
#include <vector>

#include "Runtime/Animation/clip/AnimationClipCompressed.h"
#include "Runtime/Animation/clip/AnimationEvent.h"
#include "Runtime/Animation/clip/ClipMuscle.h"
#include "Runtime/Animation/clip/Motion.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Serialize/BaseClasses/ListElement.h"

class MonoScript;

// Instruction flag: compressed rotation curves are neither read nor written.
constexpr UInt32 kTransferSkipCompressedRotationCurves = 0x2000000;

struct QuaternionCurve
{
    VelkaStr path;
    AnimationCurveQuat curve;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(curve);
        TRANSFER(path);
    }
};

struct Vector3Curve
{
    VelkaStr path;
    AnimationCurveVec3 curve;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(curve);
        TRANSFER(path);
    }
};

struct FloatCurve
{
    VelkaStr path;
    VelkaStr attribute;
    int classID = 0;
    PPtr<Object> script; // a MonoScript when classID names a script component
    AnimationCurve curve;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(curve);
        TRANSFER(attribute);
        TRANSFER(path);
        TRANSFER(classID);
        TransferScriptReference(script, transfer);
    }
    template<class TransferFunction>
    static void TransferScriptReference(PPtr<Object>& script, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
    }
};

struct PPtrKeyframe
{
    float time = 0;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
    }
};

struct PPtrCurve
{
    VelkaStr path;
    VelkaStr attribute;
    int classID = 0;
    PPtr<Object> script;
    std::vector<PPtrKeyframe> curve;

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(curve);
        TRANSFER(attribute);
        TRANSFER(path);
        TRANSFER(classID);
        FloatCurve::TransferScriptReference(script, transfer);
    }
};

// The eleven counters of GetStats, in this order.
struct AnimationClipStats
{
    int size = 0;
    int positionCurves = 0;
    int rotationCurves = 0;
    int scaleCurves = 0;
    int muscleCurves = 0;
    int genericCurves = 0;
    int pptrCurves = 0;
    int totalCurves = 0;
    int constantCurves = 0;
    int denseCurves = 0;
    int streamedCurves = 0;
};

class AnimationClip;
// Called with (clip or null, the clip's legacy-state list) when a clip changes or goes.
using ClipModifiedCallback = void (*)(AnimationClip* clip, ListElementRoot& states);
void SetClipModifiedCallback(ClipModifiedCallback callback);

// Receives each event FireAnimationEvents fires, with the target and the two
// pass-through arguments.
using FireAnimationEventFunction = void (*)(AnimationEvent& event, Object* target, void* state, void* info);

class AnimationClip final : public Motion
{
    REGISTER_DERIVED_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    template<class T>
    using CurveList = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemAnimation>>;
    using QuaternionCurves = CurveList<QuaternionCurve>;
    using Vector3Curves = CurveList<Vector3Curve>;
    using FloatCurves = CurveList<FloatCurve>;
    using PPtrCurves = CurveList<PPtrCurve>;
    using Events = CurveList<AnimationEvent>;

    AnimationClip(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }
    // A new array holding this clip alone.
    virtual std::vector<PPtr<AnimationClip>> GetAnimationClips();

    // The muscle clip when it and its size are both set, else null.
    const ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0 ? m_MuscleClip : nullptr; }
    ClipMuscleConstant* GetMuscleClipPointer() const { return m_MuscleClip; }
    UInt32 GetMuscleClipSize() const { return m_MuscleClipSize; }
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }
    const ChainedBlobAllocator& GetBlobStorage() const { return m_BlobStorage; }

    std::pair<float, float> GetRange();
    float GetLength();
    AnimationClipStats GetStats();

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    std::pair<float, float> GetCachedRange() const { return m_CachedRange; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    ListElementRoot& GetAnimationStateList() { return m_AnimationStates; }
    // Guards every clip's list of legacy states: a state leaves its list on
    // the thread that destroys its Animation (the batch-delete thread too)
    // while the main thread walks or empties the list of a clip it cleans up.
    static std::recursive_mutex& GetAnimationStateListMutex();

    // The steps of the modification sequence.
    void ClearMuscleClip();
    void ClipWasModified();
    // Steps 2-4 of the sequence: the muscle clip stays.
    void MotionWasModified();
    // Makes every rotation curve take the shorter way between keys.
    void EnsureQuaternionContinuity();

    // Fires the events between from and to (see the .cpp for the interval rules).
    void FireAnimationEvents(float from, float to, Object* target, void* state, void* info, bool backwards);
    static void SetFireAnimationEventFunction(FireAnimationEventFunction function);

    // Renames animator float curves "MotionT.x" … "MotionQ.w" to "RootT.x" … "RootQ.w".
    void RenameMotionCurvesToRoot();
    // Appends the generic bindings the muscle clip's value binding describes.
    void AppendBindingsFromClipBinding();

protected:
    ~AnimationClip() override;

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    void CreateDefaultMuscleClip();
    void ReserveMuscleClip(size_t bytesLeft);
    void AfterMuscleClipRead();
    void SendDidModifyMotion();
    void CallClipModified(AnimationClip* clip);
    void CompressRotationCurves(std::vector<StoredCompressedRotationCurve>& records);
    void DecompressRotationCurves(const std::vector<StoredCompressedRotationCurve>& records);

    ChainedBlobAllocator m_BlobStorage;
    ListElementRoot m_AnimationStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    UInt32 m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    AABB m_Bounds;
};

void RegisterClass_AnimationClip();

class SafeBinaryRead;
// Whether the converting read's stored data has the field at the current level.
bool StoredFieldExists(const SafeBinaryRead& transfer, const char* name);
