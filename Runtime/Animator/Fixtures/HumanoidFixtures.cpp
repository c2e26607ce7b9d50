/*
 * Builds a complete humanoid in memory and takes it apart again. MakeFixtureHumanoid lays out a
 * skeleton with parents and global positions, maps the human bones onto its nodes, then sets up
 * the axes from the global pose, so the stages cannot be reordered. DestroyFixtureHumanoid must be
 * given the allocator used for building. FixtureBodyBoneOffset stands apart: it works from bone
 * names and never reads the position table.
 */
#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"

#include <string>

#include "Runtime/Animator/Runtime/HumanTrait.h"

#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

using math::float4;

namespace
{
// Global T-pose positions of the 24 body bones, left side at -x.
const float4 kBodyPositions[human::kLastBone] = {
    float4(0, 1.0f, 0, 0),            // Hips
    float4(-0.1f, 0.95f, 0, 0),       // LeftUpperLeg
    float4(0.1f, 0.95f, 0, 0),        // RightUpperLeg
    float4(-0.1f, 0.52f, 0.02f, 0),   // LeftLowerLeg (knee a little forward)
    float4(0.1f, 0.52f, 0.02f, 0),    // RightLowerLeg
    float4(-0.1f, 0.08f, 0, 0),       // LeftFoot
    float4(0.1f, 0.08f, 0, 0),        // RightFoot
    float4(0, 1.1f, 0, 0),            // Spine
    float4(0, 1.3f, 0, 0),            // Chest
    float4(0, 1.5f, 0, 0),            // Neck
    float4(0, 1.6f, 0, 0),            // Head
    float4(-0.05f, 1.45f, 0, 0),      // LeftShoulder
    float4(0.05f, 1.45f, 0, 0),       // RightShoulder
    float4(-0.18f, 1.45f, 0, 0),      // LeftUpperArm
    float4(0.18f, 1.45f, 0, 0),       // RightUpperArm
    float4(-0.45f, 1.45f, -0.02f, 0), // LeftLowerArm (elbow a little back)
    float4(0.45f, 1.45f, -0.02f, 0),  // RightLowerArm
    float4(-0.7f, 1.45f, 0, 0),       // LeftHand
    float4(0.7f, 1.45f, 0, 0),        // RightHand
    float4(-0.1f, 0.02f, 0.12f, 0),   // LeftToes
    float4(0.1f, 0.02f, 0.12f, 0),    // RightToes
    float4(-0.03f, 1.66f, 0.08f, 0),  // LeftEye
    float4(0.03f, 1.66f, 0.08f, 0),   // RightEye
    float4(0, 1.57f, 0.05f, 0),       // Jaw
};

// Fingers follow the root and the body bones, 1 + 24 = 25, and a hand takes 5 * 3 = 15 nodes, so
// the right hand starts at 40.
constexpr SInt32 kLeftFingerNode = 25;
constexpr SInt32 kRightFingerNode = 40;

// Tells whether a bone stays mapped. Toes and jaw fall to the default and cannot be switched off;
// options.hands is not consulted because it governs the fingers, not the two hand bones.
bool Optional(int bone, const HumanoidFixtureOptions& o)
{
    using namespace human;
    switch (bone)
    {
    case kChest: return o.chest;
    case kNeck: return o.neck;
    case kLeftShoulder:
    case kRightShoulder: return o.shoulders;
    case kLeftEye:
    case kRightEye: return o.eyes;
    default: return true;
    }
}
} // namespace

HumanoidFixture MakeFixtureHumanoid(RuntimeAllocator& allocator, const HumanoidFixtureOptions& options)
{
    HumanoidFixture f;
    f.skeleton = CreateSkeleton(kHumanoidFixtureNodeCount, kHumanoidFixtureNodeCount - 1, allocator);
    Node* nodes = f.skeleton->m_Node.Get();
    UInt32* ids = f.skeleton->m_ID.Get();
    for (UInt32 n = 0; n < kHumanoidFixtureNodeCount; ++n)
    {
        // Ids differ from indices (node 7 has id 1007), so mixing up the two finds no match. The
        // root has no axes and node n uses entry n - 1, hence one axes entry fewer than nodes.
        ids[n] = 1000 + n;
        nodes[n].m_AxesId = n == 0 ? -1 : SInt32(n - 1);
    }
    f.defaultPose = CreateSkeletonPose(*f.skeleton, allocator);
    f.defaultGlobal = CreateSkeletonPose(*f.skeleton, allocator);
    math::xform* global = f.defaultGlobal->m_X.Get();
    for (int bone = 0; bone < human::kLastBone; ++bone)
    {
        // Bone b sits at node b + 1, so the parent's bone index needs the same shift.
        nodes[bone + 1].m_ParentId = human::BodyBoneParent(bone) + 1;
        global[bone + 1].t = kBodyPositions[bone];
    }
    for (int side = 0; side < 2; ++side)
    {
        const SInt32 first = side == 0 ? kLeftFingerNode : kRightFingerNode;
        const SInt32 handNode = (side == 0 ? human::kLeftHand : human::kRightHand) + 1;
        const float sx = side == 0 ? -1.0f : 1.0f;
        for (int finger = 0; finger < hand::kFingerCount; ++finger)
            for (int p = 0; p < hand::kPhalangeCount; ++p)
            {
                // Left side, finger 2, phalange 1: n = 25 + 6 + 1 = 32, parent 31, x = -0.81, z =
                // 0.03 - 0.015 = 0.015.
                const SInt32 n = first + finger * 3 + p;
                nodes[n].m_ParentId = p == 0 ? handNode : n - 1;
                // The thumb starts forward of the palm, the others spread along z.
                const float z = finger == 0 ? 0.05f : 0.03f - 0.015f * float(finger - 1);
                const float x = finger == 0 ? 0.74f + 0.025f * float(p) : 0.78f + 0.03f * float(p);
                global[n].t = float4(sx * x, finger == 0 ? 1.43f : 1.45f, z, 0);
            }
    }

    f.human = CreateHuman(f.skeleton, f.defaultPose, 0, 0, allocator);
    for (int bone = 0; bone < human::kLastBone; ++bone)
        f.human->m_HumanBoneIndex[bone] = Optional(bone, options) ? bone + 1 : -1;
    // Runs once the mapping is final, as the -1 entries mark the missing bones.
    FoldMissingBoneMass(*f.human);
    if (options.hands)
    {
        f.leftHand = CreateHand(allocator);
        f.rightHand = CreateHand(allocator);
        for (int k = 0; k < hand::kBoneCount; ++k)
        {
            f.leftHand->m_HandBoneIndex[k] = kLeftFingerNode + k;
            f.rightHand->m_HandBoneIndex[k] = kRightFingerNode + k;
        }
        f.human->m_LeftHand.Set(f.leftHand);
        f.human->m_RightHand.Set(f.rightHand);
        f.human->m_HasLeftHand = true;
        f.human->m_HasRightHand = true;
    }
    SetupHumanAxes(*f.human, *f.defaultGlobal);
    if (options.hands)
    {
        SetupHandAxes(*f.leftHand, *f.defaultGlobal, *f.skeleton, true);
        SetupHandAxes(*f.rightHand, *f.defaultGlobal, *f.skeleton, false);
    }
    return f;
}

void DestroyFixtureHumanoid(HumanoidFixture& f, RuntimeAllocator& allocator)
{
    // The human goes first because it refers to the hands, and the skeleton last because the poses
    // and the human were built on it.
    DestroyHuman(f.human, allocator);
    DestroyHand(f.leftHand, allocator);
    DestroyHand(f.rightHand, allocator);
    DestroySkeletonPose(f.defaultGlobal, allocator);
    DestroySkeletonPose(f.defaultPose, allocator);
    DestroySkeleton(f.skeleton, allocator);
    f = HumanoidFixture();
}

Vector3f FixtureBodyBoneOffset(int bone)
{
    const std::string name = human::kBodyBoneName[bone];
    const float side = name.rfind("Left", 0) == 0 ? -1.0f : (name.rfind("Right", 0) == 0 ? 1.0f : 0.0f);
    // Legs and feet are tested before the plain side check, which would otherwise push them
    // outwards like arms. LeftUpperLeg gives (-0.1, -0.4, 0), LeftLowerLeg (0, -0.4, 0), LeftHand
    // (-0.25, 0, 0).
    if (name.find("Leg") != std::string::npos || name.find("Foot") != std::string::npos)
        return Vector3f(name.find("Upper") != std::string::npos ? 0.1f * side : 0, -0.4f, 0);
    if (name.find("Toes") != std::string::npos || name.find("Eye") != std::string::npos || name == "Jaw")
        return Vector3f(0.03f * side, 0.02f, 0.1f);
    if (side != 0)
        return Vector3f(0.25f * side, 0, 0);
    return Vector3f(0, bone == human::kHips ? 1.0f : 0.15f, 0);
}
