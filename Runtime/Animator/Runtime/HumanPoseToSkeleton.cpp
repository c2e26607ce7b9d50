/*
 * Turns muscle values into local node transforms in a fixed order: start from the human's stored
 * pose, fold and apply the muscles, measure the resulting balance, and set the hips so that the
 * body frame lands on the pose's root. An optional final pose then supplies new muscle rotations
 * without a new balance. Translation offsets follow, and node 0 receives the root last. The steps
 * write into the caller's poses, so work, local and global carry state from one step to the next.
 */
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"

#include <cmath>

#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

using math::float4;
using math::xform;

namespace
{
constexpr int PosekLimbMiddle[human::kLastGoal] = {human::kLeftLowerLeg, human::kRightLowerLeg, human::kLeftLowerArm,
                                                   human::kRightLowerArm};
constexpr int PosekLimbEnd[human::kLastGoal] = {human::kLeftFoot, human::kRightFoot, human::kLeftHand, human::kRightHand};
// The bone whose frame each translation offset is given in, under the same index as
// human::kTDoFBone.
constexpr int PosekTDoFFrame[human::kTDoFCount] = {human::kHips, human::kSpine, human::kChest, human::kHips,
                                                   human::kHips, human::kChest, human::kChest};

SInt32 PoseNode(const Human& h, int bone) { return h.m_HumanBoneIndex[bone]; }

float PoseFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

// a += factor * b, in double precision, then b = 0.
void PoseFold(float& a, float& b, double factor)
{
    a = float(double(a) + factor * double(b));
    b = 0;
}
} // namespace

void FoldMissingBoneMuscles(const Human& h, HumanPose& pose)
{
    using namespace human;
    // Indices follow human::kBodyMuscleName: 0-2 spine, 3-5 chest, 6-8 neck, 9-11 head, 34-35 and
    // 43-44 shoulders, 36-37 and 45-46 arms. Since each folded source is cleared, a second call on
    // the same pose adds nothing more.
    float* m = &pose.m_DoFArray[0];
    if (PoseNode(h, kNeck) < 0)
        for (int i = 0; i < 3; ++i)
            PoseFold(m[9 + i], m[6 + i], 1.0);
    if (PoseNode(h, kChest) < 0)
        for (int i = 0; i < 3; ++i)
            PoseFold(m[0 + i], m[3 + i], 1.0);
    if (PoseNode(h, kLeftShoulder) < 0)
    {
        // Only a share reaches the arm: a shoulder Down-Up of 1.0 adds about 0.15 to the arm's
        // Down-Up, a Front-Back of 1.0 adds 0.28125.
        PoseFold(m[36], m[34], 0.15000000596046448);
        PoseFold(m[37], m[35], 0.28125);
    }
    if (PoseNode(h, kRightShoulder) < 0)
    {
        PoseFold(m[45], m[43], 0.15000000596046448);
        PoseFold(m[46], m[44], 0.28125);
    }
}

void MusclesToSkeletonPose(const Human& h, const HumanPose& pose, SkeletonPose& local)
{
    const Skeleton& skeleton = *h.m_Skeleton;
    for (int bone = 1; bone < human::kLastBone; ++bone)
    {
        const SInt32 node = PoseNode(h, bone);
        if (node < 0)
            continue;
        float v[3];
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = human::BodyMuscleFromBoneDoF(bone, dof);
            v[dof] = muscle < 0 ? 0.0f : PoseFinite(pose.m_DoFArray[muscle]);
        }
        MusclesToNodeRotation(skeleton, local, float4(v[0], v[1], v[2], 0), node);
    }
    auto hand = [&](bool has, const OffsetPtr<Hand>& handPtr, const HandPose& handPose) {
        if (!has || handPtr.IsNull())
            return;
        // The pose is const, so the values are cleaned in a local copy.
        HandPose clean;
        for (int i = 0; i < human::kHandDoFCount; ++i)
            clean.m_DoFArray[i] = PoseFinite(handPose.m_DoFArray[i]);
        HandPoseToSkeletonPose(*handPtr, skeleton, clean, local);
    };
    hand(h.m_HasLeftHand, h.m_LeftHand, pose.m_LeftHandPose);
    hand(h.m_HasRightHand, h.m_RightHand, pose.m_RightHandPose);
}

void ApplyTranslationDoF(const Human& h, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *h.m_Skeleton;
    xform* g = global.m_X.Get();
    for (int i = 0; i < human::kTDoFCount; ++i)
    {
        const SInt32 a = PoseNode(h, human::kTDoFBone[i]);
        const SInt32 b = PoseNode(h, PosekTDoFFrame[i]);
        if (a < 0 || b < 0)
            continue;
        const SInt32 parent = skeleton.m_Node.Get()[b].m_ParentId;
        // With b's parent at identity, b's local transform is also its global one. The chain is
        // therefore worked out relative to that parent and needs no current global pose, but it
        // overwrites entries of global.
        if (parent >= 0)
            g[parent] = xform();
        g[b] = local.m_X.Get()[b];
        ComputeGlobalChain(skeleton, local, global, a, b);
        const float4 r = RotateWithPostQ(h, b, g[b].q);
        const float4& tdof = pose.m_TDoFArray[i];
        // Offsets are in units of the human's scale: 0.1 with m_Scale 0.5 and a bone scale of 1
        // moves the node by 0.05.
        const float4 d = float4(PoseFinite(tdof.x), PoseFinite(tdof.y), PoseFinite(tdof.z), 0) * g[b].s * h.m_Scale;
        g[a].t = g[a].t + math::QuatMulVec(r, d);
        ComputeLocalChain(skeleton, global, local, a, a);
    }
}

void HumanPoseToSkeletonPose(const Human& h, const HumanPose& pose, const HumanPose* finalPose, const xform& rootX, HumanPose& work,
                             SkeletonPose& local, SkeletonPose& global)
{
    const float S = h.m_Scale;
    const Skeleton& skeleton = *h.m_Skeleton;
    HumanPoseCopy(work, pose);
    // Scaled before rootX is applied, so that rootX's own translation stays unscaled: with S 0.9,
    // a height of 1 becomes 0.9 and only then is moved by rootX.
    work.m_RootX.t = work.m_RootX.t * S;
    work.m_RootX = math::xformMul(rootX, work.m_RootX);
    const HumanPose& goals = finalPose != nullptr ? *finalPose : pose;
    for (int g = 0; g < human::kLastGoal; ++g)
    {
        xform x = goals.m_GoalArray[g].m_X;
        x.t = x.t * S;
        x = math::xformMul(rootX, x);
        if (g < 2)
        {
            // Foot goals move by -L along their own x axis, using the rotation that already
            // includes rootX.
            const float L = GetFootBottomHeight(h, g == 0);
            x.t = x.t + math::QuatMulVec(x.q, x.s * float4(-L, 0, 0, 0));
        }
        work.m_GoalArray[g].m_X = x;
    }
    // Nodes that no muscle drives keep these stored transforms, so the copy has to precede the
    // muscles.
    CopyPose(*h.m_SkeletonPose, local);
    FoldMissingBoneMuscles(h, work);
    MusclesToSkeletonPose(h, work, local);
    SkeletonPoseComputeGlobal(skeleton, local, global);
    xform body;
    body.t = ComputeCenterOfMass(h, global);
    body.q = ComputeBodyOrientation(h, global);
    const SInt32 hips = PoseNode(h, human::kHips);
    // The hips expressed in the body frame. Without rotation, a body at height 1.0 and hips at 0.9
    // give -0.1; a root at 1.2 then puts the hips at 1.1 and the body on the root.
    xform placed = math::xformInvMulNoScale(body, global.m_X.Get()[hips]);
    placed.s = global.m_X.Get()[hips].s;
    local.m_X.Get()[hips] = placed;
    if (finalPose != nullptr)
    {
        // The hips keep the placement found from pose. work must still hold its avatar-space root
        // after this copy, because node 0 is set from it below.
        HumanPoseCopy(work, *finalPose, true);
        FoldMissingBoneMuscles(h, work);
        MusclesToSkeletonPose(h, work, local);
    }
    if (h.m_HasTDoF)
        ApplyTranslationDoF(h, work, local, global);
    local.m_X.Get()[0] = work.m_RootX;
}

// The limb's middle node must be mapped, and for the feet the end node too, as both are used as
// indices unchecked.
float4 GetHintPosition(const Human& h, const SkeletonPose& global, int goal)
{
    const xform* g = global.m_X.Get();
    const float4 middle = g[PoseNode(h, PosekLimbMiddle[goal])].t;
    if (goal >= 2)
        return middle;
    const SInt32 end = PoseNode(h, PosekLimbEnd[goal]);
    const float4 r = RotateWithPostQ(h, end, g[end].q);
    // The y axis of rotation r, which must be a unit quaternion. Identity gives (0, 1, 0), so with
    // m_Scale 1 the hint lies 0.25 below the knee along y.
    const float4 y(2 * (r.x * r.y - r.w * r.z), 2 * (r.w * r.w + r.y * r.y) - 1, 2 * (r.w * r.x + r.y * r.z), 0);
    return middle - y * (0.25f * h.m_Scale);
}

float4 GoalRotationOffset(int goal)
{
    switch (goal)
    {
    // Quaternions in x, y, z, w order: 120 degrees about (1, -1, 1) for both feet, 180 degrees
    // about (1, 0, 1) for goal 2, and 90 degrees about y for the rest.
    case 0:
    case 1: return float4(0.5f, -0.5f, 0.5f, 0.5f);
    case 2: return float4(0.707107f, 0, 0.707107f, 0);
    default: return float4(0, 0.707107f, 0, 0.707107f);
    }
}
