#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace clipfixtures
{
// A muscle clip stored with the version the description asks for.
struct VersionedMuscle
{
    ClipMuscleConstant& muscle;
    int version;
    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        muscle.Transfer(transfer);
        // Set after the muscle's own transfer, so this version has the last word over one set in
        // there.
        transfer.SetVersion(version);
    }
};

struct StoredAABB
{
    AABB& box;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Vector3fField center{box.m_Center};
        Vector3fField extent{box.m_Extent};
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

class AnimationClipStandIn : public StandIn<AnimationClipStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        StoredAnimationClip& d = data;
        transfer.SetVersion(d.version);
        transfer.Transfer(d.name, "m_Name", kHideInEditorMask);
        // m_Legacy starts at version 6 and m_AnimationType, at the end, stops at 5, so no clip
        // holds both.
        if (d.version >= 6)
            transfer.Transfer(d.legacy, "m_Legacy");
        // The old and the new name carry the same value in the same place; just the field name
        // differs.
        transfer.Transfer(d.compressed, d.oldCompressionName ? "m_UseCompression" : "m_Compressed", TransferMetaFlags(16));
        transfer.Transfer(d.useHighQualityCurve, "m_UseHighQualityCurve", TransferMetaFlags(16));
        transfer.Align();
        transfer.Transfer(d.rotationCurves, "m_RotationCurves", kHideInEditorMask);
        // When the flag is off the field is left out altogether, which is not the same as writing
        // an empty array.
        if (d.writeCompressedRotationCurves)
            transfer.Transfer(d.compressedRotationCurves, "m_CompressedRotationCurves", kHideInEditorMask);
        transfer.Transfer(d.positionCurves, "m_PositionCurves", kHideInEditorMask);
        transfer.Transfer(d.scaleCurves, "m_ScaleCurves", kHideInEditorMask);
        transfer.Transfer(d.floatCurves, "m_FloatCurves", kHideInEditorMask);
        transfer.Transfer(d.pptrCurves, "m_PPtrCurves", kHideInEditorMask);
        transfer.Transfer(d.sampleRate, "m_SampleRate");
        transfer.Transfer(d.wrapMode, "m_WrapMode");
        StoredAABB bounds{d.bounds};
        transfer.Transfer(bounds, "m_Bounds");
        transfer.Transfer(d.muscleClipSize, "m_MuscleClipSize");
        // The muscle constant is built in this allocator on each transfer, so the allocator has to
        // stay alive until versioned has been written.
        ChainedBlobAllocator storage;
        ClipMuscleConstant* muscle = BuildFixtureMuscleClip(d.muscle, storage);
        VersionedMuscle versioned{*muscle, d.muscleVersion};
        transfer.Transfer(versioned, "m_MuscleClip");
        transfer.Transfer(d.bindings, "m_ClipBindingConstant");
        transfer.Transfer(d.events, "m_Events", kHideInEditorMask);
        // Version 5 with type 2 writes the field; version 6 with type 2 does not, nor does version
        // 4 with -1.
        if (d.version <= 5 && d.animationType != -1)
            transfer.Transfer(d.animationType, "m_AnimationType");
    }
    StoredAnimationClip data;
};
} // namespace clipfixtures

SerializedFileDescription MakeAnimationClipFile(const StoredAnimationClip& clip, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    AddAnimationClipToDescription(description, clip, 1);
    return description;
}

void AddAnimationClipToDescription(SerializedFileDescription& description, const StoredAnimationClip& clip, SInt64 localID)
{
    auto* object = MakeStandIn<clipfixtures::AnimationClipStandIn>(74);
    object->data = clip;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

QuaternionCurve MakeRotationCurve(const char* path, const std::vector<std::pair<float, Quaternionf>>& keys)
{
    QuaternionCurve curve;
    curve.path = path;
    for (const auto& [time, value] : keys)
        curve.curve.AddKey(KeyframeTpl<Quaternionf>(time, value));
    return curve;
}

FloatCurve MakeFloatCurve(const char* path, const char* attribute, int classID, const std::vector<std::pair<float, float>>& keys)
{
    FloatCurve curve;
    curve.path = path;
    curve.attribute = attribute;
    curve.classID = classID;
    for (const auto& [time, value] : keys)
        curve.curve.AddKey(KeyframeTpl<float>(time, value));
    return curve;
}

// The class ID is fixed at 212 and each key holds an empty reference, so the keys differ in their
// times alone. They are appended as given, without sorting or dropping duplicates.
PPtrCurve MakePPtrCurve(const char* path, const char* attribute, const std::vector<float>& times)
{
    PPtrCurve curve;
    curve.path = path;
    curve.attribute = attribute;
    curve.classID = 212;
    for (float time : times)
        curve.curve.push_back(PPtrKeyframe{time, PPtr<Object>()});
    return curve;
}

AnimationEvent MakeEvent(float time, const char* functionName)
{
    AnimationEvent event;
    event.time = time;
    event.functionName = functionName;
    return event;
}
