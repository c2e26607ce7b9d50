/*
 * Measures a humanoid rig in a global pose and stores what it finds in a Human or Hand blob. Node
 * indices and bone masses give reference points, these give the centre of mass and body
 * orientation, and SetupHumanAxes keeps both in m_RootX and m_Scale before it sets up the axes of
 * each mapped bone. SetupHumanColliders sizes its boxes from those axes, so it has to run
 * afterwards, while FoldMissingBoneMass belongs before SetupHumanAxes because it changes the
 * masses. An index of -1 means unmapped throughout, and ValidateHumanIndices brings loaded indices
 * under that rule.
 */
#include "Runtime/Animator/Runtime/HumanOperations.h"

#include <cmath>
#include <new>

#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Core/Logging/LogAssert.h"

using math::float4;

// Relative masses that add up to 82.5; the constructor divides by that sum, so their unit does not
// matter. The last three entries are 0, so those bones do not shift the centre of mass.
const float kHumanBoneDefaultMass[human::kLastBone] = {12,   10, 10, 4,    4,    0.8f, 0.8f, 2.5f, 24,   1, 4, 0.5f,
                                                       0.5f, 2,  2,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};

Human::Human()
{
    // Index 0 is a real node and a real collider, so a zero fill would map every bone to it; -1 is
    // the value that means none.
    std::fill(m_HumanBoneIndex.begin(), m_HumanBoneIndex.end(), -1);
    std::fill(m_ColliderIndex.begin(), m_ColliderIndex.end(), -1);
    float sum = 0.0f;
    for (float mass : kHumanBoneDefaultMass)
        sum += mass;
    // Scaled so that the masses add up to 1, apart from rounding: the first entry becomes 12 /
    // 82.5, about 0.145. The division runs in double and is rounded to float once.
    for (int i = 0; i < human::kLastBone; ++i)
        m_HumanBoneMass[i] = float(double(kHumanBoneDefaultMass[i]) / double(sum));
}

namespace
{
// Gets raw memory for count elements and constructs each in place. The caller owns the array and
// has to give it back to the same allocator.
template<class T>
T* NewRuntimeArray(RuntimeAllocator& allocator, UInt32 count, size_t alignment)
{
    // An empty array is stored as null with a count of 0, which is why DestroyHuman tests the
    // pointers before it frees them.
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignment);
    T* first = static_cast<T*>(memory);
    for (UInt32 i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

// An unmapped bone, or one past the pose, stands at the origin rather than
// reading outside the pose.
float4 Position(const Human& human, const SkeletonPose& pose, int bone)
{
    const SInt32 node = human.m_HumanBoneIndex[bone];
    return node >= 0 && UInt32(node) < pose.m_Count ? pose.m_X.Get()[node].t : float4(0, 0, 0, 0);
}
// Tests the sign alone, so an index past the end of the skeleton still counts as mapped here.
// Loaded data should have been through ValidateHumanIndices first.
bool Mapped(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] >= 0; }
int BoneNode(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }

float4 Mid(const Human& h, const SkeletonPose& p, int a, int b) { return (Position(h, p, a) + Position(h, p, b)) * 0.5f; }

float Length4(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w); }
float4 Normalize3(const float4& v)
{
    // w takes no part in the length but is scaled with the rest. A zero vector comes back
    // unchanged, which avoids a division by zero when two bones coincide.
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : v;
}
float4 Cross(const float4& a, const float4& b) { return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0); }

// Moves the whole mass of an unmapped bone to another bone, so the total stays the same. The
// source is left at 0, so a second call adds nothing.
void FoldMass(Human& human, int from, int into)
{
    if (Mapped(human, from))
        return;
    human.m_HumanBoneMass[into] = float(double(human.m_HumanBoneMass[into]) + double(human.m_HumanBoneMass[from]));
    human.m_HumanBoneMass[from] = 0.0f;
}
} // namespace

// The Human keeps pointers to the skeleton and its pose without copying them, so both have to
// outlive it. Handles and colliders are allocated here and belong to the Human.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* skeletonPose, UInt32 handleCount, UInt32 colliderCount, RuntimeAllocator& allocator)
{
    Human* result = new (allocator.Allocate(sizeof(Human), 16)) Human();
    result->m_Skeleton.Set(skeleton);
    result->m_SkeletonPose.Set(skeletonPose);
    result->m_Handles.Set(NewRuntimeArray<Handle>(allocator, handleCount, 16));
    result->m_HandlesCount = handleCount;
    result->m_ColliderArray.Set(NewRuntimeArray<HumanCollider>(allocator, colliderCount, 16));
    result->m_ColliderCount = colliderCount;
    return result;
}

// Frees what CreateHuman allocated, with the two arrays first because their pointers live inside
// the Human. The skeleton, its pose and the hands are left to whoever made them. No destructors
// run; the memory is just handed back.
void DestroyHuman(Human* human, RuntimeAllocator& allocator)
{
    if (human == nullptr)
        return;
    if (!human->m_Handles.IsNull())
        allocator.Deallocate(human->m_Handles.Get());
    if (!human->m_ColliderArray.IsNull())
        allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

Hand* CreateHand(RuntimeAllocator& allocator) { return new (allocator.Allocate(sizeof(Hand), 4)) Hand(); }
void DestroyHand(Hand* hand, RuntimeAllocator& allocator)
{
    if (hand != nullptr)
        allocator.Deallocate(hand);
}

// Gives the mass of unmapped bones to a neighbour nearer the hips, so that ComputeCenterOfMass,
// which skips unmapped bones, does not lose it.
void FoldMissingBoneMass(Human& human)
{
    using namespace human;
    // Neck and shoulders go into the chest before the chest goes into the spine. With none of the
    // four mapped, the spine then receives all their masses; folding the chest first would strand
    // the others on a bone that is skipped.
    FoldMass(human, kNeck, kChest);
    FoldMass(human, kLeftShoulder, kChest);
    FoldMass(human, kRightShoulder, kChest);
    FoldMass(human, kChest, kSpine);
    FoldMass(human, kLeftToes, kLeftFoot);
    FoldMass(human, kRightToes, kRightFoot);
}

// Gives the point at which a bone's mass is taken to act, in the space of the pose. For most limb
// bones this is the middle between the bone and the next one; bones without a case of their own
// use their own position.
float4 GetHumanReferencePoint(const Human& h, const SkeletonPose& p, int bone)
{
    using namespace human;
    const float kThird = 0.33333334f;
    switch (bone)
    {
    case kHips: return (Position(h, p, kLeftUpperLeg) + Position(h, p, kRightUpperLeg) + Position(h, p, kSpine)) * kThird;
    case kLeftUpperLeg: return Mid(h, p, kLeftLowerLeg, kLeftUpperLeg);
    case kRightUpperLeg: return Mid(h, p, kRightLowerLeg, kRightUpperLeg);
    case kLeftLowerLeg: return Mid(h, p, kLeftFoot, kLeftLowerLeg);
    case kRightLowerLeg: return Mid(h, p, kRightFoot, kRightLowerLeg);
    case kSpine:
        if (Mapped(h, kChest))
            return Mid(h, p, kSpine, kChest);
        // Without a chest the point lies close to the middle between the upper arms. The weights
        // 0.45 + 0.45 + 0.1 add up to 1, so it remains a true average of positions.
        return (Position(h, p, kRightUpperArm) + Position(h, p, kLeftUpperArm)) * 0.45f + Position(h, p, kSpine) * 0.1f;
    case kChest:
        // The four-point average needs all three optional bones, since an unmapped one would count
        // as the origin and drag the point there.
        if (Mapped(h, kNeck) && Mapped(h, kLeftShoulder) && Mapped(h, kRightShoulder))
            return (Position(h, p, kChest) + Position(h, p, kNeck) + Position(h, p, kLeftShoulder) + Position(h, p, kRightShoulder)) *
                   0.25f;
        return (Position(h, p, kLeftUpperArm) + Position(h, p, kChest) + Position(h, p, kRightUpperArm)) * kThird;
    case kNeck: return Mid(h, p, kHead, kNeck);
    case kLeftShoulder: return Mid(h, p, kLeftUpperArm, kLeftShoulder);
    case kRightShoulder: return Mid(h, p, kRightUpperArm, kRightShoulder);
    case kLeftUpperArm: return Mid(h, p, kLeftLowerArm, kLeftUpperArm);
    case kRightUpperArm: return Mid(h, p, kRightLowerArm, kRightUpperArm);
    // The left lower arm's point lies between the hand and the upper arm.
    case kLeftLowerArm: return Mid(h, p, kLeftHand, kLeftUpperArm);
    case kRightLowerArm: return Mid(h, p, kRightHand, kRightLowerArm);
    default: return Position(h, p, bone);
    }
}

// Averages the reference points of the mapped bones, weighted by mass. Dividing by the mass
// actually summed keeps the result right when bones are missing and the masses used add up to less
// than 1.
float4 ComputeCenterOfMass(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum(0, 0, 0, 0);
    float massSum = 0.0f;
    for (int bone = 0; bone < human::kLastBone; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        const float mass = human.m_HumanBoneMass[bone];
        sum = sum + GetHumanReferencePoint(human, globalPose, bone) * mass;
        massSum += mass;
    }
    const float4 center = sum * (1.0f / massSum);
    // Written as a negated comparison so that a NaN sum takes the fallback too. A zero sum has
    // already made the factor infinite by now, but that centre is dropped here.
    if (!(massSum > 0.0f) || !std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z))
        return Mapped(human, human::kHips) ? Position(human, globalPose, human::kHips) : float4(0, 0, 0, 0);
    return center;
}

// Builds a frame from the trunk: up runs from the middle of the upper legs to the middle of the
// upper arms, side from left to right over both pairs. The result is relative to m_RootX.q, so the
// pose given to SetupHumanAxes later yields the identity.
float4 ComputeBodyOrientation(const Human& h, const SkeletonPose& p)
{
    using namespace human;
    const float4 up = Normalize3(Mid(h, p, kLeftUpperArm, kRightUpperArm) - Mid(h, p, kLeftUpperLeg, kRightUpperLeg));
    const float4 side = Normalize3((Position(h, p, kRightUpperLeg) - Position(h, p, kLeftUpperLeg)) +
                                   (Position(h, p, kRightUpperArm) - Position(h, p, kLeftUpperArm)));
    const float4 forward = Cross(side, up);
    // Side and up are seldom exactly perpendicular. Up is kept and side is rebuilt from it: for
    // side (1, 0, 0) and up (0, 1, 0), forward is (0, 0, 1) and the rebuilt side is (1, 0, 0)
    // again.
    const float4 sideAgain = Cross(up, forward);
    const float4 r = math::QuatFromAxes(sideAgain, up, forward);
    return math::QuatNormalize(math::QuatMul(r, math::QuatConjugate(h.m_RootX.q)));
}

void SetupHumanAxes(Human& h, const SkeletonPose& globalPose)
{
    using namespace human;
    // The reset has to come first: ComputeBodyOrientation multiplies by the conjugate of
    // m_RootX.q, so a rotation left from an earlier call would end up in the new one.
    h.m_RootX = math::xform();
    const float4 center = ComputeCenterOfMass(h, globalPose);
    const float4 orientation = ComputeBodyOrientation(h, globalPose);
    h.m_RootX.t = center;
    h.m_RootX.q = orientation;
    // The scale is the height of the centre of mass above the pose's origin, so the global pose
    // has to stand with its ground at y = 0.
    h.m_Scale = center.y;

    Skeleton& skeleton = *h.m_Skeleton;
    // The pose is optional, whereas the skeleton was dereferenced just above and must be set.
    if (!h.m_SkeletonPose.IsNull())
        SkeletonPoseComputeLocal(skeleton, globalPose, *h.m_SkeletonPose);

    auto node = [&h](int bone) { return BoneNode(h, bone); };
    auto firstMapped = [&h](std::initializer_list<int> bones) {
        for (int bone : bones)
            if (Mapped(h, bone))
                return BoneNode(h, bone);
        return -1;
    };
    // Picks for each mapped bone the node that its axes are measured against, and a factor for
    // SetupAxes. child stays -1 where no such node is mapped.
    for (int bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(h, bone))
            continue;
        int child = -1;
        float factor = 1.0f;
        switch (bone)
        {
        case kHips: child = node(kSpine); break;
        case kLeftUpperLeg: child = node(kLeftLowerLeg); break;
        case kRightUpperLeg: child = node(kRightLowerLeg); break;
        case kLeftLowerLeg: child = node(kLeftFoot); break;
        case kRightLowerLeg: child = node(kRightFoot); break;
        case kLeftFoot:
        // A foot is given no child; its factor is its height with the sign turned, so a foot at y
        // = 0.1 passes -0.1.
        case kRightFoot: factor = -Position(h, globalPose, bone).y; break;
        case kSpine: child = firstMapped({kChest, kNeck, kHead}); break;
        case kChest: child = firstMapped({kNeck, kHead}); break;
        case kNeck: child = node(kHead); break;
        case kHead:
            // The head has no bone beyond it to aim at, so it uses the nearest mapped one below
            // with a negative factor. The factor shrinks from 1 to 0.25 in size as that bone gets
            // further away.
            if (Mapped(h, kNeck))
                child = node(kNeck), factor = -1.0f;
            else if (Mapped(h, kChest))
                child = node(kChest), factor = -0.5f;
            else
                child = node(kSpine), factor = -0.25f;
            break;
        case kLeftShoulder: child = node(kLeftUpperArm); break;
        case kRightShoulder: child = node(kRightUpperArm); break;
        case kLeftUpperArm: child = node(kLeftLowerArm); break;
        case kRightUpperArm: child = node(kRightLowerArm); break;
        case kLeftLowerArm: child = node(kLeftHand); break;
        case kRightLowerArm: child = node(kRightHand); break;
        case kLeftHand: child = node(kLeftLowerArm), factor = -0.5f; break;
        case kRightHand: child = node(kRightLowerArm), factor = -0.5f; break;
        case kLeftToes: child = node(kLeftFoot), factor = 0.5f; break;
        case kRightToes: child = node(kRightFoot), factor = 0.5f; break;
        default: factor = 0.1f; break;
        }
        // The flag is true for the bones of both sides here; SetupHandAxes passes its left
        // argument in the same place.
        SetupAxes(skeleton, globalPose, DefaultBoneAxes(bone), node(bone), child, true, factor);
    }
}

Axes GetHumanBoneAxes(const Human& human, int bone)
{
    Axes axes;
    if (bone < 0 || bone >= human::kLastBone || !Mapped(human, bone) || human.m_Skeleton.IsNull())
        return axes;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SInt32 axesId = skeleton.m_Node.Get()[BoneNode(human, bone)].m_AxesId;
    if (axesId >= 0 && UInt32(axesId) < skeleton.m_AxesCount)
        axes = skeleton.m_AxesArray.Get()[axesId];
    return axes;
}

// Reads the length held in the foot's axes, so it means something once SetupHumanAxes has run or
// the axes were loaded. An unmapped foot gives the neutral length, not 0.
float GetFootBottomHeight(const Human& human, bool left)
{
    return GetHumanBoneAxes(human, left ? human::kLeftFoot : human::kRightFoot).m_Length;
}

namespace
{
// Unlike GetHumanBoneAxes this takes a node, not a human bone, and returns a pointer into the
// skeleton's own array. Null covers a missing skeleton, a node out of range and a node without
// axes.
const Axes* NodeAxes(const Human& human, int node)
{
    if (human.m_Skeleton.IsNull() || node < 0 || UInt32(node) >= human.m_Skeleton->m_Count)
        return nullptr;
    const Skeleton& skeleton = *human.m_Skeleton;
    const SInt32 axesId = skeleton.m_Node.Get()[node].m_AxesId;
    return axesId >= 0 && UInt32(axesId) < skeleton.m_AxesCount ? &skeleton.m_AxesArray.Get()[axesId] : nullptr;
}
} // namespace

float4 RotateWithPostQ(const Human& human, int node, const float4& q)
{
    const Axes* axes = NodeAxes(human, node);
    return axes == nullptr ? q : math::QuatNormalize(math::QuatMul(q, axes->m_PostQ));
}

// Undoes RotateWithPostQ for the same node, apart from rounding, when both rotations are of unit
// length. Without axes q is returned as it came, not normalized.
float4 RotateWithInversePostQ(const Human& human, int node, const float4& q)
{
    const Axes* axes = NodeAxes(human, node);
    return axes == nullptr ? q : math::QuatNormalize(math::QuatMul(q, math::QuatConjugate(axes->m_PostQ)));
}

int HumanTDoFBone(int slot) { return slot < 0 || slot >= human::kTDoFCount ? -1 : human::kTDoFBone[slot]; }

namespace
{
struct ColliderShape
{
    UInt32 type;
    UInt32 motion[3];
    float limits[4]; // MinX, MaxX, MaxY, MaxZ
    bool setsLimits;
};

// Applies one row of the collider table. A shape without limits sets the type and the X motion and
// zeroes the Y and Z limits; the other motions and the X limits keep what they held.
void SetMotion(HumanCollider& c, const ColliderShape& shape)
{
    c.m_Type = shape.type;
    c.m_XMotionType = shape.motion[0];
    if (!shape.setsLimits)
    {
        c.m_MaxLimitY = 0;
        c.m_MaxLimitZ = 0;
        return;
    }
    c.m_YMotionType = shape.motion[1];
    c.m_ZMotionType = shape.motion[2];
    c.m_MinLimitX = shape.limits[0];
    c.m_MaxLimitX = shape.limits[1];
    c.m_MaxLimitY = shape.limits[2];
    c.m_MaxLimitZ = shape.limits[3];
}
} // namespace

void SetupHumanColliders(Human& h, const SkeletonPose& globalPose)
{
    using namespace human;
    // Hip width H and shoulder width W scale the trunk, head, feet and toes, while limb thickness
    // follows the bone's own length. The colliders thus fit a rig of any size.
    const float H = Length4(Position(h, globalPose, kLeftUpperLeg) - Position(h, globalPose, kRightUpperLeg));
    const float W = Length4(Position(h, globalPose, kLeftUpperArm) - Position(h, globalPose, kRightUpperArm));
    UInt32 c = 0;
    for (int bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(h, bone))
            continue;
        // Colliders are handed out in bone order without gaps for unmapped bones. When they run
        // out, the remaining bones keep the index they had, which is -1 on a new Human.
        if (c >= h.m_ColliderCount)
            break;
        h.m_ColliderIndex[bone] = SInt32(c);
        HumanCollider& col = h.m_ColliderArray.Get()[c++];
        float4& t = col.m_X.t;
        float4& s = col.m_X.s;
        // x runs along the bone: its length comes from the axes, and the box is centred halfway
        // down. An upper leg of length 0.4 gets t.x = 0.2 and a thickness of 0.07.
        s.x = GetHumanBoneAxes(h, bone).m_Length;
        t.x = s.x * 0.5f;
        switch (bone)
        {
        case kHips:
            t.x = 0, s.y = H, s.z = 1.5f * H;
            SetMotion(col, {1, {0, 0, 0}, {}, false});
            break;
        case kLeftUpperLeg:
        case kRightUpperLeg:
            s.y = s.z = 0.175f * s.x;
            SetMotion(col, {4, {2, 2, 2}, {-70, 10, 45, 60}, true});
            break;
        case kLeftLowerLeg:
        case kRightLowerLeg:
            s.y = s.z = 0.175f * s.x;
            SetMotion(col, {4, {2, 1, 2}, {0, 130, 0, 10}, true});
            break;
        case kLeftFoot:
        case kRightFoot:
            s.y = 0.85f * W, s.z = 0.4f * W, t.y = -0.25f * s.y;
            SetMotion(col, {1, {2, 2, 2}, {-45, 20, 30, 50}, true});
            break;
        case kSpine:
            s.y = 0.8f * H, s.z = 1.2f * H;
            SetMotion(col, {2, {2, 2, 2}, {-7, 7, 7, 7}, true});
            break;
        case kChest:
            s.y = 0.6f * W, s.z = W;
            SetMotion(col, {1, {2, 2, 2}, {-11, 11, 11, 11}, true});
            break;
        case kNeck:
            t.y = 0.1f * s.x, s.y = s.z = 0.33f * s.x;
            SetMotion(col, {2, {2, 2, 2}, {-10, 10, 20, 5}, true});
            break;
        case kHead:
            // The order matters. t.x still holds half the axes length, whereas t.y uses the new
            // s.x: with W = 0.4, s.x becomes 0.24 and t.y 0.048.
            s.x = 0.6f * W, t.y = 0.2f * s.x, s.y = 0.45f * W, s.z = 0.4f * W;
            SetMotion(col, {2, {2, 2, 2}, {-5, 8, 20, 10}, true});
            break;
        case kLeftShoulder:
        case kRightShoulder:
            s.y = 0.2f * W, s.z = 0.1f * W;
            SetMotion(col, {0, {0, 0, 0}, {}, false});
            break;
        case kLeftUpperArm:
        case kRightUpperArm:
            s.y = s.z = 0.25f * s.x;
            SetMotion(col, {4, {2, 2, 2}, {-100, 100, 20, 45}, true});
            break;
        case kLeftLowerArm:
            s.y = s.z = 0.25f * s.x;
            // The X range is the mirror image of the right arm's, -130 to 0 against 0 to 130, so
            // the two lower arms need separate cases.
            SetMotion(col, {4, {2, 1, 2}, {-130, 0, 5, 20}, true});
            break;
        case kRightLowerArm:
            s.y = s.z = 0.25f * s.x;
            SetMotion(col, {4, {2, 1, 2}, {0, 130, 5, 20}, true});
            break;
        case kLeftHand:
        case kRightHand:
            s.y = 0.2f * s.x, s.z = 0.5f * s.x;
            SetMotion(col, {1, {2, 2, 2}, {-30, 30, 40, 25}, true});
            break;
        case kLeftToes:
        case kRightToes:
            s.y = 0.2f * W, s.z = 0.4f * W, t.y = -0.5f * s.y;
            SetMotion(col, {0, {0, 0, 0}, {}, false});
            break;
        default: SetMotion(col, {0, {0, 0, 0}, {}, false}); break;
        }
    }
}

void SetupHandAxes(Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool left)
{
    for (int k = 0; k < hand::kBoneCount; ++k)
    {
        const int p = k % hand::kPhalangeCount;
        const SInt32 n = hand.m_HandBoneIndex[k];
        SInt32 child = -1;
        float factor = 1.0f;
        // The tests on p keep the search within one finger, since k + 1 and k - 1 would otherwise
        // reach its neighbour or leave the array. A bone with no mapped follower uses the one
        // before it, with factor -0.75.
        if (p < 2 && hand.m_HandBoneIndex[k + 1] >= 0)
            child = hand.m_HandBoneIndex[k + 1];
        else if (p > 0 && hand.m_HandBoneIndex[k - 1] >= 0)
            child = hand.m_HandBoneIndex[k - 1], factor = -0.75f;
        if (n >= 0)
            SetupAxes(skeleton, globalPose, hand::DefaultFingerAxes(k), n, child, left, factor);
    }
}

void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& localPose)
{
    for (int f = 0; f < hand::kFingerCount; ++f)
    {
        const float* dof = &pose.m_DoFArray[f * hand::kDoFPerFinger];
        for (int p = 0; p < hand::kPhalangeCount; ++p)
        {
            const SInt32 n = hand.m_HandBoneIndex[f * hand::kPhalangeCount + p];
            if (n < 0)
                continue;
            // The proximal bone takes value 0 on z and its in-out value on y. The later ones bend
            // on z alone and read value p + 1, so phalanges 1 and 2 read values 2 and 3.
            const float4 muscles(0, p == hand::kProximal ? dof[hand::kProximalInOut] : 0.0f, dof[p == hand::kProximal ? 0 : p + 1], 0);
            MusclesToNodeRotation(skeleton, localPose, muscles, n);
        }
    }
}

bool ValidateHumanIndices(Human& human)
{
    // Without a skeleton the node count is 0, so every index other than -1 is rejected. With 60
    // nodes, 59 is kept and 60 becomes -1.
    const SInt32 nodeCount = human.m_Skeleton.IsNull() ? 0 : SInt32(human.m_Skeleton->m_Count);
    bool changed = false;
    auto checkNode = [&changed, nodeCount](SInt32& index) {
        if (index < -1 || index >= nodeCount)
        {
            index = -1;
            changed = true;
        }
    };
    for (SInt32& index : human.m_HumanBoneIndex)
        checkNode(index);
    for (Hand* hand : {human.m_LeftHand.Get(), human.m_RightHand.Get()})
        if (hand != nullptr)
            for (SInt32& index : hand->m_HandBoneIndex)
                checkNode(index);
    for (SInt32& index : human.m_ColliderIndex)
    {
        if (index < -1 || index >= SInt32(human.m_ColliderCount))
        {
            index = -1;
            changed = true;
        }
    }
    for (UInt32 i = 0; i < human.m_HandlesCount; ++i)
    {
        UInt32& parent = human.m_Handles.Get()[i].m_ParentHumanIndex;
        // Handle parents are unsigned, so none is written as all bits set and has to be let
        // through before the range test.
        if (parent != ~0u && parent >= UInt32(human::kLastBone))
        {
            parent = ~0u;
            changed = true;
        }
    }
    if (changed)
        WarningString("A human of an avatar names bones, colliders or handle parents that do not exist; they are ignored");
    return !changed;
}
