/*
 * Holds the constant tables that link human bones, muscles, default axis limits and names, and
 * answers lookups in both directions. Body and finger tables use their own local indices; the
 * HumanTrait functions join them into one numbering of body first, then left fingers, then right
 * fingers, by adding or subtracting the start offsets. Default limits are found by going from
 * muscle to bone, then to the axis that carries the muscle. The full name lists are the only
 * mutable state: they are built on first use under a mutex, published through an atomic pointer,
 * and live until the cleanup call.
 */
#include "Runtime/Animator/Runtime/HumanTrait.h"

#include <atomic>
#include <mutex>

namespace
{
// Constant data of one body bone. Rows are filled by position, so the field order must match the
// initialiser in VELKA_HUMAN_BONE_ROW.
struct BodyBoneRow
{
    int parent;
    bool required;
    // Body muscle index for the x, y and z axis, or -1 where the axis has none.
    int muscle[3];
    BoneAxesDefaults axes;
};

// Expanded from the same bone list as human::kBodyBoneName, which keeps both tables on one index.
// The list gives the limits (n minimum, x maximum) ahead of the offset and axis, while
// BoneAxesDefaults takes them after, so the macro reorders the columns.
const BodyBoneRow kBodyBones[human::kLastBone] = {
#define VELKA_HUMAN_BONE_ROW(e, name, parent, required, mx, my, mz, nx, ny, nz, xx, xy, xz, ox, oy, oz, ow, ax, ay, az, sx, sy, sz, code) \
    {parent,                                                                                                                              \
     required,                                                                                                                            \
     {mx, my, mz},                                                                                                                        \
     {math::float4(ox, oy, oz, ow), math::float4(ax, ay, az, 0), math::float4(nx, ny, nz, 0), math::float4(xx, xy, xz, 0),                \
      math::float4(sx, sy, sz, 1), 1, code}},
    VELKA_HUMAN_BODY_BONES(VELKA_HUMAN_BONE_ROW)
#undef VELKA_HUMAN_BONE_ROW
};

// The inverse of the muscle columns above, kept as a table of its own.
const int kBodyMuscleBone[human::kLastDoF] = {
    human::kSpine,         human::kSpine,         human::kSpine,         human::kChest,         human::kChest,
    human::kChest,         human::kNeck,          human::kNeck,          human::kNeck,          human::kHead,
    human::kHead,          human::kHead,          human::kLeftEye,       human::kLeftEye,       human::kRightEye,
    human::kRightEye,      human::kJaw,           human::kJaw,           human::kLeftUpperLeg,  human::kLeftUpperLeg,
    human::kLeftUpperLeg,  human::kLeftLowerLeg,  human::kLeftLowerLeg,  human::kLeftFoot,      human::kLeftFoot,
    human::kLeftToes,      human::kRightUpperLeg, human::kRightUpperLeg, human::kRightUpperLeg, human::kRightLowerLeg,
    human::kRightLowerLeg, human::kRightFoot,     human::kRightFoot,     human::kRightToes,     human::kLeftShoulder,
    human::kLeftShoulder,  human::kLeftUpperArm,  human::kLeftUpperArm,  human::kLeftUpperArm,  human::kLeftLowerArm,
    human::kLeftLowerArm,  human::kLeftHand,      human::kLeftHand,      human::kRightShoulder, human::kRightShoulder,
    human::kRightUpperArm, human::kRightUpperArm, human::kRightUpperArm, human::kRightLowerArm, human::kRightLowerArm,
    human::kRightHand,     human::kRightHand};

// Constant data of one phalanx. Muscle indices are local to a hand, so the left and the right hand
// share the rows.
struct FingerBoneRow
{
    int muscle[3];
    BoneAxesDefaults axes;
};

// The w of the sign argument is dropped: kDistalSign is written with w 1 but reaches the table
// with -1.
BoneAxesDefaults Finger(math::float4 offset, math::float4 axis, math::float4 minDeg, math::float4 maxDeg, math::float4 sign)
{
    // Finger records carry -1 in the w of their signs.
    return {offset, axis, minDeg, maxDeg, math::float4(sign.x, sign.y, sign.z, -1), 1, 0};
}

using math::float4;
// These constants must stay above kFingerBones, because namespace-scope objects in one source file
// are initialised in order of definition and the table copies their values.
const float4 kYAxis(0, 1, 0, 0), kZAxis(0, 0, 1, 0);
const float4 kDistalSign(-1, 1, -1, 1), kDistalOffset(0, 0, 0.33f, 1);
const float4 kFortyFiveMin(0, 0, -45, 0), kFortyFiveMax(0, 0, 45, 0);

// Three rows per finger, proximal to distal, from thumb to little. The z axis carries the stretch
// muscle, and the y axis of proximal rows carries the spread. Row 3, the index proximal, has
// muscle 5 on y with -20 to 20 degrees and muscle 4 on z with -50 to 50.
const FingerBoneRow kFingerBones[hand::kBoneCount] = {
    {{-1, 1, 0}, Finger(float4(0, 0.125f, 0.125f, 1), kYAxis, float4(0, -25, -20, 0), float4(0, 25, 20, 0), float4(-1, -1, 1, 1))},
    {{-1, -1, 2}, Finger(float4(0, -0.2f, 0, 1), kYAxis, float4(0, 0, -40, 0), float4(0, 0, 35, 0), float4(-1, 1, 1, 1))},
    {{-1, -1, 3}, Finger(float4(0, -0.2f, 0, 1), kYAxis, float4(0, 0, -40, 0), float4(0, 0, 35, 0), float4(-1, 1, 1, 1))},
    {{-1, 5, 4}, Finger(float4(0, 0.08f, 0.3f, 1), kZAxis, float4(0, -20, -50, 0), float4(0, 20, 50, 0), float4(-1, -1, -1, 1))},
    {{-1, -1, 6}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, -1, 7}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, 9, 8}, Finger(float4(0, 0.04f, 0.3f, 1), kZAxis, float4(0, -7.5f, -50, 0), float4(0, 7.5f, 50, 0), float4(-1, -1, -1, 1))},
    {{-1, -1, 10}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, -1, 11}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, 13, 12}, Finger(float4(0, -0.04f, 0.3f, 1), kZAxis, float4(0, -7.5f, -50, 0), float4(0, 7.5f, 50, 0), float4(-1, 1, -1, 1))},
    {{-1, -1, 14}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, -1, 15}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, 17, 16}, Finger(float4(0, -0.08f, 0.3f, 1), kZAxis, float4(0, -20, -50, 0), float4(0, 20, 50, 0), float4(-1, 1, -1, 1))},
    {{-1, -1, 18}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
    {{-1, -1, 19}, Finger(kDistalOffset, kZAxis, kFortyFiveMin, kFortyFiveMax, kDistalSign)},
};

// An axis other than 0 or 1 reads z, so callers must keep it within 0 to 2.
float Component(const float4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Both lists are filled before the object is published and not changed afterwards, which lets
// readers use them without the lock.
struct TraitNames
{
    std::vector<std::string> muscles;
    std::vector<std::string> bones;
};

// Serialises building and deleting; readers that find the pointer set do not take it.
std::mutex gTraitNamesMutex;
// Owns the lists. Null means not built yet, or already cleaned up.
std::atomic<TraitNames*> gTraitNames{nullptr};

// The caller takes ownership. InitializeHumanTraitNames calls this with the mutex held, so it must
// not call the name list getters, which could try to lock the same mutex again.
TraitNames* BuildTraitNames()
{
    auto* names = new TraitNames;
    names->muscles.reserve(human::kMuscleCount);
    for (int i = 0; i < human::kMuscleCount; ++i)
    {
        // The order of the branches fixes the public numbering and has to match MuscleFromBone and
        // BoneFromMuscle. The first left finger muscle becomes "Left Thumb 1 Stretched".
        if (i < human::kLeftFingerMuscleStart)
            names->muscles.emplace_back(human::kBodyMuscleName[i]);
        else if (i < human::kRightFingerMuscleStart)
            names->muscles.push_back(GetFingerMuscleName(i - human::kLeftFingerMuscleStart, true));
        else
            names->muscles.push_back(GetFingerMuscleName(i - human::kRightFingerMuscleStart, false));
    }
    names->bones.reserve(human::kBoneCount);
    for (int i = 0; i < human::kBoneCount; ++i)
    {
        if (i < human::kLeftFingerBoneStart)
            names->bones.push_back(GetBodyBoneName(i));
        else if (i < human::kRightFingerBoneStart)
            names->bones.push_back(GetFingerBoneName(i - human::kLeftFingerBoneStart, true));
        else
            names->bones.push_back(GetFingerBoneName(i - human::kRightFingerBoneStart, false));
    }
    return names;
}

const TraitNames& TraitNamesBuilt()
{
    // The acquire load pairs with the release store in InitializeHumanTraitNames, so a thread that
    // sees the pointer also sees the finished lists. The second load relies on no cleanup running
    // at the same time.
    TraitNames* names = gTraitNames.load(std::memory_order_acquire);
    if (names == nullptr)
    {
        InitializeHumanTraitNames();
        names = gTraitNames.load(std::memory_order_acquire);
    }
    return *names;
}
} // namespace

namespace hand
{
const char* const kFingerName[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeName[kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerDoFName[kDoFPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// The result is local to the hand; -1 means an index out of range or an axis without a muscle.
int HandMuscleFromBoneDoF(int bone, int dof)
{
    if (bone < 0 || bone >= kBoneCount || dof < 0 || dof > 2)
        return -1;
    return kFingerBones[bone].muscle[dof];
}

int HandBoneFromMuscle(int muscle)
{
    if (muscle < 0 || muscle >= kDoFCount)
        return -1;
    // Each finger has four muscles on three bones: the first two share the proximal bone, the
    // others have one bone each. Muscle 6 gives k 2 and finger 1, so 1 * 3 + 1 = bone 4, whose
    // table row indeed holds muscle 6.
    const int k = muscle % kDoFPerFinger;
    return muscle / kDoFPerFinger * kPhalangeCount + (k <= kProximalInOut ? 0 : k - 1);
}

// Unlike the muscle lookups this does no range check: bone must lie in 0 to kBoneCount - 1.
const BoneAxesDefaults& DefaultFingerAxes(int bone) { return kFingerBones[bone].axes; }
} // namespace hand

namespace human
{
const char* const kBodyBoneName[kLastBone] = {
#define VELKA_HUMAN_BONE_NAME(e, name, ...) name,
    VELKA_HUMAN_BODY_BONES(VELKA_HUMAN_BONE_NAME)
#undef VELKA_HUMAN_BONE_NAME
};

// The position is the body muscle index. The order must agree with kBodyMuscleBone, and
// FoldMissingBoneMuscles addresses muscles by these numbers directly, so moving an entry changes
// more than the displayed names.
const char* const kBodyMuscleName[kLastDoF] = {"Spine Front-Back",
                                               "Spine Left-Right",
                                               "Spine Twist Left-Right",
                                               "Chest Front-Back",
                                               "Chest Left-Right",
                                               "Chest Twist Left-Right",
                                               "Neck Nod Down-Up",
                                               "Neck Tilt Left-Right",
                                               "Neck Turn Left-Right",
                                               "Head Nod Down-Up",
                                               "Head Tilt Left-Right",
                                               "Head Turn Left-Right",
                                               "Left Eye Down-Up",
                                               "Left Eye In-Out",
                                               "Right Eye Down-Up",
                                               "Right Eye In-Out",
                                               "Jaw Close",
                                               "Jaw Left-Right",
                                               "Left Upper Leg Front-Back",
                                               "Left Upper Leg In-Out",
                                               "Left Upper Leg Twist In-Out",
                                               "Left Lower Leg Stretch",
                                               "Left Lower Leg Twist In-Out",
                                               "Left Foot Up-Down",
                                               "Left Foot Twist In-Out",
                                               "Left Toes Up-Down",
                                               "Right Upper Leg Front-Back",
                                               "Right Upper Leg In-Out",
                                               "Right Upper Leg Twist In-Out",
                                               "Right Lower Leg Stretch",
                                               "Right Lower Leg Twist In-Out",
                                               "Right Foot Up-Down",
                                               "Right Foot Twist In-Out",
                                               "Right Toes Up-Down",
                                               "Left Shoulder Down-Up",
                                               "Left Shoulder Front-Back",
                                               "Left Arm Down-Up",
                                               "Left Arm Front-Back",
                                               "Left Arm Twist In-Out",
                                               "Left Forearm Stretch",
                                               "Left Forearm Twist In-Out",
                                               "Left Hand Down-Up",
                                               "Left Hand In-Out",
                                               "Right Shoulder Down-Up",
                                               "Right Shoulder Front-Back",
                                               "Right Arm Down-Up",
                                               "Right Arm Front-Back",
                                               "Right Arm Twist In-Out",
                                               "Right Forearm Stretch",
                                               "Right Forearm Twist In-Out",
                                               "Right Hand Down-Up",
                                               "Right Hand In-Out"};

// A bad index and an axis without a muscle both give -1; MusclesToSkeletonPose turns either into a
// value of 0 for that axis.
int BodyMuscleFromBoneDoF(int bone, int dof)
{
    if (bone < 0 || bone >= kLastBone || dof < 0 || dof > 2)
        return -1;
    return kBodyBones[bone].muscle[dof];
}

int BodyBoneFromMuscle(int muscle) { return muscle < 0 || muscle >= kLastDoF ? -1 : kBodyMuscleBone[muscle]; }
bool BodyBoneRequired(int bone) { return bone >= 0 && bone < kLastBone && kBodyBones[bone].required; }
int BodyBoneParent(int bone) { return bone < 0 || bone >= kLastBone ? -1 : kBodyBones[bone].parent; }
// The index is not checked; it must be a body bone from 0 to kLastBone - 1.
const BoneAxesDefaults& DefaultBoneAxes(int bone) { return kBodyBones[bone].axes; }
} // namespace human

std::string GetBodyBoneName(int bone) { return bone >= 0 && bone < human::kLastBone ? human::kBodyBoneName[bone] : ""; }

// Takes a bone index local to the hand. Left bone 4 gives finger 4 / 3 = 1 and phalanx 4 % 3 = 1,
// "Left Index Intermediate". An index out of range returns just the side with its trailing space.
std::string GetFingerBoneName(int bone, bool left)
{
    std::string name = left ? "Left " : "Right ";
    if (bone < 0 || bone >= hand::kBoneCount)
        return name;
    return name + hand::kFingerName[bone / hand::kPhalangeCount] + " " + hand::kPhalangeName[bone % hand::kPhalangeCount];
}

// Works like the bone version but with four muscles per finger: right muscle 6 gives finger 1 and
// entry 2, "Right Index 2 Stretched".
std::string GetFingerMuscleName(int muscle, bool left)
{
    std::string name = left ? "Left " : "Right ";
    if (muscle < 0 || muscle >= hand::kDoFCount)
        return name;
    return name + hand::kFingerName[muscle / hand::kDoFPerFinger] + " " + hand::kFingerDoFName[muscle % hand::kDoFPerFinger];
}

void InitializeHumanTraitNames()
{
    std::lock_guard<std::mutex> lock(gTraitNamesMutex);
    // The check is repeated under the lock because several threads may have seen null; only the
    // first builds. A relaxed load is enough here since the mutex already orders the threads,
    // while the release store serves readers without the lock.
    if (gTraitNames.load(std::memory_order_relaxed) == nullptr)
        gTraitNames.store(BuildTraitNames(), std::memory_order_release);
}

// Ends the life of every reference handed out by the two list getters, so no thread may still use
// one or be fetching one. A later getter call builds the lists afresh.
void CleanupHumanTraitNames()
{
    std::lock_guard<std::mutex> lock(gTraitNamesMutex);
    delete gTraitNames.exchange(nullptr, std::memory_order_acq_rel);
}

// The reference stays valid until CleanupHumanTraitNames.
const std::vector<std::string>& GetHumanMuscleNames() { return TraitNamesBuilt().muscles; }
const std::vector<std::string>& GetHumanBoneNames() { return TraitNamesBuilt().bones; }

namespace HumanTrait
{
int GetBoneCount() { return human::kBoneCount; }
int GetMuscleCount() { return human::kMuscleCount; }

int GetRequiredBoneCount()
{
    // Only body rows are counted, which agrees with RequiredBone returning false for fingers.
    int count = 0;
    for (const BodyBoneRow& row : kBodyBones)
        count += row.required ? 1 : 0;
    return count;
}

// Takes a bone in the joined numbering and returns a muscle in the joined numbering, or -1. Bone
// kLeftFingerBoneStart + 3 with dof 2 is hand bone 3, whose z muscle is 4, so the result is
// kLeftFingerMuscleStart + 4.
int MuscleFromBone(int bone, int dof)
{
    if (bone < 0)
        return -1;
    if (bone < human::kLeftFingerBoneStart)
        return human::BodyMuscleFromBoneDoF(bone, dof);
    const bool left = bone < human::kRightFingerBoneStart;
    if (bone >= human::kBoneCount)
        return -1;
    const int muscle = hand::HandMuscleFromBoneDoF(bone - (left ? human::kLeftFingerBoneStart : human::kRightFingerBoneStart), dof);
    // The -1 has to be caught before the offset is added, or it would turn into the last muscle of
    // the preceding range.
    return muscle < 0 ? -1 : muscle + (left ? human::kLeftFingerMuscleStart : human::kRightFingerMuscleStart);
}

int BoneFromMuscle(int muscle)
{
    if (muscle < 0)
        return -1;
    if (muscle < human::kLeftFingerMuscleStart)
        return human::BodyBoneFromMuscle(muscle);
    // The muscle is made local to the hand, mapped, and moved into the joined bone range:
    // kLeftFingerMuscleStart + 6 becomes hand bone 4 and then kLeftFingerBoneStart + 4.
    if (muscle < human::kRightFingerMuscleStart)
        return hand::HandBoneFromMuscle(muscle - human::kLeftFingerMuscleStart) + human::kLeftFingerBoneStart;
    if (muscle < human::kMuscleCount)
        return hand::HandBoneFromMuscle(muscle - human::kRightFingerMuscleStart) + human::kRightFingerBoneStart;
    return -1;
}

bool RequiredBone(int bone) { return human::BodyBoneRequired(bone); }

int GetParentBone(int bone)
{
    if (bone < 0 || bone >= human::kBoneCount)
        return -1;
    if (bone < human::kLeftFingerBoneStart)
        return human::BodyBoneParent(bone);
    const bool left = bone < human::kRightFingerBoneStart;
    const int i = bone - (left ? human::kLeftFingerBoneStart : human::kRightFingerBoneStart);
    // Fingers hang from the hand at their proximal bone. Other phalanges follow their parent
    // directly in the numbering, so hand bone 4 has parent 3, while bone 3 goes to the hand.
    if (i % hand::kPhalangeCount == hand::kProximal)
        return left ? human::kLeftHand : human::kRightHand;
    return bone - 1;
}
} // namespace HumanTrait

namespace
{
// The default range of the muscle's axis, degrees; 0 for a muscle outside
// the tables.
float MuscleDefault(int muscle, bool maximum)
{
    const int bone = HumanTrait::BoneFromMuscle(muscle);
    if (bone < 0)
        return 0.0f;
    // Searches for the axis by asking each one for its muscle. For kLeftFingerMuscleStart + 5 the
    // bone is hand bone 3 and the match is axis 1, so the limits come from y: -20 and 20.
    int axis = 0;
    while (axis < 3 && HumanTrait::MuscleFromBone(bone, axis) != muscle)
        ++axis;
    // Reached only if the muscle-to-bone and bone-to-muscle tables disagree; Component would
    // otherwise read z for axis 3.
    if (axis == 3)
        return 0.0f;
    const BoneAxesDefaults* axes;
    // The bone is already known to be valid here, which the unchecked axes getters need. Both
    // hands read the same finger rows, so their default limits are equal.
    if (bone < human::kLeftFingerBoneStart)
        axes = &human::DefaultBoneAxes(bone);
    else if (bone < human::kRightFingerBoneStart)
        axes = &hand::DefaultFingerAxes(bone - human::kLeftFingerBoneStart);
    else
        axes = &hand::DefaultFingerAxes(bone - human::kRightFingerBoneStart);
    return Component(maximum ? axes->maxDegrees : axes->minDegrees, axis);
}
} // namespace

// In degrees. A result of 0 can be a real limit or stand for an unknown muscle, so callers cannot
// use it to test the index.
float HumanTrait::GetMuscleDefaultMin(int muscle) { return MuscleDefault(muscle, false); }
float HumanTrait::GetMuscleDefaultMax(int muscle) { return MuscleDefault(muscle, true); }
