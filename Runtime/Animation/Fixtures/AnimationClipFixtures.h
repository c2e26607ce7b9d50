#pragma once
// Test data for animation clips: an AnimationClip (class 74) written field by
// field as any stored version holds it (version 4 and 5 with
// "m_AnimationType", the old "m_UseCompression" name, compressed rotation
// records, with or without "m_CompressedRotationCurves", a muscle clip of
// stored version 1 or 2), in a serialized file of either byte order, with or
// without type trees. Used by the animation tests and the clip fuzz seeds.
// Threading: one fixture per thread; the written classes need not be registered.
#include <vector>

#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredAnimationClip
{
    int version = 6;
    VelkaStr name = "Walk";
    bool legacy = false;
    int animationType = -1; // written as "m_AnimationType" when not -1
    bool oldCompressionName = false;
    bool compressed = false;
    bool useHighQualityCurve = true;
    std::vector<QuaternionCurve> rotationCurves;
    bool writeCompressedRotationCurves = true;
    std::vector<StoredCompressedRotationCurve> compressedRotationCurves;
    std::vector<Vector3Curve> positionCurves;
    std::vector<Vector3Curve> scaleCurves;
    std::vector<FloatCurve> floatCurves;
    std::vector<PPtrCurve> pptrCurves;
    float sampleRate = 60;
    int wrapMode = 0;
    AABB bounds;
    UInt32 muscleClipSize = 0;
    int muscleVersion = 2;
    FixtureMuscleClip muscle;
    AnimationClipBindingConstant bindings;
    std::vector<AnimationEvent> events;
};

// A file holding the clip at local ID 1.
SerializedFileDescription MakeAnimationClipFile(const StoredAnimationClip& clip, bool bigEndian, bool typeTrees);
// Appends the clip under localID to a file being written (its type once).
void AddAnimationClipToDescription(SerializedFileDescription& description, const StoredAnimationClip& clip, SInt64 localID);

// Helpers for curve rows.
QuaternionCurve MakeRotationCurve(const char* path, const std::vector<std::pair<float, Quaternionf>>& keys);
FloatCurve MakeFloatCurve(const char* path, const char* attribute, int classID, const std::vector<std::pair<float, float>>& keys);
PPtrCurve MakePPtrCurve(const char* path, const char* attribute, const std::vector<float>& times);
AnimationEvent MakeEvent(float time, const char* functionName);
