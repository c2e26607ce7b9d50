/*
 * Carries one animator's frame between value arrays, skeleton poses and the human pose, and moves
 * the avatar root. AvatarFeetPivot corrects the motion velocity and stores a predicted root in the
 * workspace; the foot goals measure root speed from that root, and AvatarApplyRootMotion advances
 * the avatar by the velocity it finds, so the pivot has to come first. AvatarPrepareHumanPose then
 * fills the human local pose and goals, AvatarSolveIK works on both, and AvatarHumanToSkeletonPose
 * writes the result onto the avatar skeleton. The pivot and foot transforms in AvatarMemory link
 * one frame to the next.
 */
#include "Runtime/Animator/blobs/AvatarSteps.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animator/Runtime/HumanIK.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"
#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"

namespace
{
float Length3(const math::float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool HasHuman(const AvatarConstant& c) { return c.IsHuman(); }

float HumanScale(const AvatarConstant& c) { return HasHuman(c) ? c.m_Human->m_Scale : 1.0f; }

// One angle per axis in radians, each from the ratio of its component to w, so q and -q give the
// same result. A quarter turn about y has y = w = 0.707, giving 2 * atan(1) = 1.571.
math::float4 AngleVector(const math::float4& q)
{
    const float w = q.w == 0 ? 0.000001f : q.w;
    return math::float4(2 * std::atan(q.x / w), 2 * std::atan(q.y / w), 2 * std::atan(q.z / w), 0);
}

// Tangent of half the angle. Angles within plus or minus pi pass the wrap unchanged: 1.571 becomes
// 0.785 after halving, whose tangent is 1.
float HalfTangent(float angle)
{
    const float pi = 3.14159265f;
    float a = std::fmod(std::fabs(angle) + pi, 2 * pi) - pi;
    a = std::copysign(a, angle) * 0.5f;
    // The limits lie just inside pi / 2, where the tangent would blow up or change sign.
    return std::tan(std::clamp(a, -1.5707954f, 1.5707954f));
}

// Undoes AngleVector: before normalising, w is 1 and each component is the tangent of its half
// angle, which is the ratio AngleVector takes the arc tangent of.
math::float4 RotationOfAngles(const math::float4& theta)
{
    return math::QuatNormalize(math::float4(HalfTangent(theta.x), HalfTangent(theta.y), HalfTangent(theta.z), 1));
}
} // namespace

math::xform MotionOutputRootDelta(const MotionOutput& output)
{
    math::xform delta;
    const float w = output.m_DeltaTime;
    delta.t = output.m_Velocity * w;
    // Only x, y and z are a displacement; whatever the velocity holds in w must not reach the
    // transform.
    delta.t.w = 0;
    const float speed = Length3(output.m_AngularVelocity);
    const float angle = speed * w;
    // A zero angle would mean dividing by a zero speed below, and a non-finite one would spoil the
    // quaternion; both leave the rotation as constructed. With angular velocity (0, 2, 0) over 0.5
    // s the angle is 1 and q is (0, 0.479, 0, 0.878).
    if (angle != 0 && std::isfinite(angle))
    {
        const math::float4 axis = output.m_AngularVelocity * (1.0f / speed);
        const float s = std::sin(angle * 0.5f);
        delta.q = math::float4(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
    }
    return delta;
}

void AvatarApplyRootMotion(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace&)
{
    if (output.m_MotionOutput == nullptr)
        return;
    // The motion is in unscaled human units, so only the translation takes the human scale (1 for
    // a generic avatar). A velocity of 2 over 0.5 s at scale 1.2 moves the root by 1.2, in the
    // avatar's own frame because the delta is multiplied on the right.
    math::xform delta = MotionOutputRootDelta(*output.m_MotionOutput);
    delta.t = delta.t * HumanScale(constant);
    memory.m_AvatarX = math::xformMul(memory.m_AvatarX, delta);
}

// Keeps the point between the feet that carries the weight from sliding. The pivot remembered from
// the previous update is compared with where the motion now puts it, and the horizontal difference
// is added to the root delta and written back as velocity.
void AvatarFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                     AvatarOutput& output)
{
    if (!HasHuman(constant) || output.m_MotionOutput == nullptr || output.m_HumanPose == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    math::xform delta = MotionOutputRootDelta(motion);
    // Speeds of a paused frame are not defined: the pivot stays as it was.
    if (input.m_DeltaTime != 0)
    {
        const math::xform& lf = motion.m_LeftFootX;
        const math::xform& rf = motion.m_RightFootX;
        const math::xform& gl = output.m_HumanPose->m_GoalArray[0].m_X;
        const math::xform& gr = output.m_HumanPose->m_GoalArray[1].m_X;
        // How far each foot goal, carried along by the root delta, ends up from the motion's own
        // foot transform; divided by the motion's time this is the foot's speed.
        const math::xform dL = math::xformInvMul(lf, math::xformMul(delta, gl));
        const math::xform dR = math::xformInvMul(rf, math::xformMul(delta, gr));
        const float w = motion.m_DeltaTime;
        const float dl = w != 0 ? Length3(dL.t) / w : 0;
        const float dr = w != 0 ? Length3(dR.t) / w : 0;
        const float f2 = motion.m_PivotWeight;
        // The first evaluation has no remembered pivot to correct toward, but it still stores one
        // below for the next.
        if (!memory.m_FirstEval)
        {
            // Uses the weight from the previous update, which belongs to the remembered pivot, so
            // this must run before both are overwritten below.
            const math::float4 p = lf.t + (rf.t - lf.t) * memory.m_PivotWeight;
            const float h = f2 * input.m_FeetPivotActive;
            // y stays 0, so the correction is horizontal and the pivot cannot lift or sink the
            // root.
            const math::float4 v((memory.m_Pivot.x - p.x) * h, 0, (memory.m_Pivot.z - p.z) * h, memory.m_Pivot.w - p.w);
            delta.t = math::xformMulVec(delta, v);
            motion.m_Velocity = w != 0 ? delta.t * (1.0f / w) : math::float4(0, 0, 0, 0);
        }
        // The weight moves to the slower foot: speeds of 3 left and 1 right give 0.75, nearer the
        // right foot. Two still feet give the middle, 0.5. The motion's own pivot weight then
        // pulls the result back to 0.5 as it falls to 0.
        const float pw = dl + dr > 0 ? std::clamp(dl / (dl + dr), 0.0f, 1.0f) : 0.5f;
        memory.m_PivotWeight = (pw - 0.5f) * f2 + 0.5f;
        memory.m_Pivot = gl.t + (gr.t - gl.t) * memory.m_PivotWeight;
    }
    // Scaled on a copy, since the velocity written back above must stay unscaled:
    // AvatarApplyRootMotion applies the human scale itself. The avatar transform is not moved
    // here, only the predicted root.
    math::xform scaled = delta;
    scaled.t = scaled.t * constant.m_Human->m_Scale;
    workspace.m_RootX = math::xformMul(memory.m_AvatarX, scaled);
}

// Gives the goal full weight, and with stabilisation on lets it move from its remembered transform
// only as fast as the motion's foot speed plus the root's speed allow.
void AvatarFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarWorkspace& workspace,
                    AvatarOutput& output)
{
    if (!HasHuman(constant) || output.m_HumanPose == nullptr || output.m_MotionOutput == nullptr)
        return;
    HumanGoal& goal = output.m_HumanPose->m_GoalArray[left ? 0 : 1];
    const MotionOutput& motion = *output.m_MotionOutput;
    const float dt = input.m_DeltaTime;
    goal.m_WeightT = 1;
    goal.m_WeightR = 1;
    // A paused frame has no speeds to hold the foot to.
    if (input.m_StabilizeFeet && !memory.m_FirstEval && dt != 0)
    {
        // The root's movement this frame, from the avatar transform to the one predicted by
        // AvatarFeetPivot, which therefore has to have run before.
        const math::xform root = math::xformInvMulNoScale(memory.m_AvatarX, workspace.m_RootX);
        const float rootSpeed = Length3(root.t) / dt;
        const float rootAngularSpeed = Length3(AngleVector(root.q)) / dt;
        float allowedT = (left ? motion.m_LeftFootSpeedT : motion.m_RightFootSpeedT) + rootSpeed;
        float allowedR = (left ? motion.m_LeftFootSpeedQ : motion.m_RightFootSpeedQ) + rootAngularSpeed;
        math::xform& previous = left ? memory.m_LeftFootX : memory.m_RightFootX;
        math::xform d = math::xformInvMulNoScale(previous, goal.m_X);
        const float distance = Length3(d.t);
        if (distance > 0)
        {
            const float speed = distance / dt;
            // Small allowances count as zero, which pins the foot, and those above 1 are doubled
            // so a fast step is not held back. With dt 0.02, a distance of 0.1 is speed 5; an
            // allowance of 1.5 becomes 3, and the step is cut to 0.06.
            allowedT = allowedT > 0.1f ? allowedT : 0;
            if (allowedT > 1.0f)
                allowedT *= 2;
            if (speed > allowedT)
                d.t = d.t * (allowedT / speed);
        }
        math::float4 theta = AngleVector(d.q);
        const float angle = Length3(theta);
        if (angle > 0)
        {
            const float angularSpeed = angle / dt;
            // Same scheme as the translation, in radians per second. The per-axis angles are
            // scaled together, then turned back into a quaternion.
            allowedR = allowedR > 0.17453292f ? allowedR : 0;
            if (allowedR > 1.7453292608f)
                allowedR *= 2;
            if (angularSpeed > allowedR)
            {
                theta = theta * (allowedR / angularSpeed);
                d.q = RotationOfAngles(theta);
            }
        }
        // previous refers to the avatar memory, so the limited transform is also the starting
        // point kept for later.
        previous = math::xformMulNoScale(previous, d);
        goal.m_X = previous;
    }
    // Spreads the feet along the goal's local z, left negative and right positive. The y part of
    // the rotated offset is dropped, so a tilted foot keeps its height.
    const float o = (left ? -1.0f : 1.0f) * constant.m_Human->m_Scale * constant.m_Human->m_FeetSpacing;
    const math::float4 r = math::QuatMulVec(goal.m_X.q, math::float4(0, 0, o, 0));
    goal.m_X.t = goal.m_X.t + math::float4(r.x, 0, r.z, 0) * memory.m_AvatarX.s;
}

namespace
{
void NodeFromValues(const SkeletonPose& fallback, const ValueArray& values, const SkeletonNodeValueSlots& slot, SInt32 node,
                    SkeletonPose& pose)
{
    const math::xform& from = fallback.m_X.Get()[node];
    math::xform& to = pose.m_X.Get()[node];
    to.t = slot.m_Position == -1 ? from.t : values.m_PositionValues[slot.m_Position];
    to.q = slot.m_Rotation == -1 ? from.q : values.m_QuaternionValues[slot.m_Rotation];
    to.s = slot.m_Scale == -1 ? from.s : values.m_ScaleValues[slot.m_Scale];
}

void NodeToValues(const SkeletonPose& pose, const SkeletonNodeValueSlots& slot, SInt32 node, ValueArray& values)
{
    const math::xform& x = pose.m_X.Get()[node];
    if (slot.m_Position != -1)
        values.m_PositionValues[slot.m_Position] = x.t;
    if (slot.m_Rotation != -1)
        values.m_QuaternionValues[slot.m_Rotation] = x.q;
    if (slot.m_Scale != -1)
        values.m_ScaleValues[slot.m_Scale] = x.s;
}

// node, its parents up to stop (exclusive), root first. Parent links are
// followed at most the node count times, so a cycle in damaged data cannot
// hang; deep chains past the buffer are walked again per level.
template<class Visit>
void VisitChainRootFirst(const Skeleton& skeleton, SInt32 node, SInt32 stop, Visit visit)
{
    const UInt32 count = skeleton.m_Count;
    const Node* nodes = skeleton.m_Node.Get();
    // Steps outside the chain return -1 instead of reading nodes, so the extra step after the last
    // link is harmless.
    auto next = [&](SInt32 at) { return at == stop || at < 0 || UInt32(at) >= count ? -1 : nodes[at].m_ParentId; };
    auto inChain = [&](SInt32 at) { return at != stop && at >= 0 && UInt32(at) < count; };
    UInt32 length = 0;
    for (SInt32 at = node; inChain(at) && length < count; at = next(at))
        ++length;
    constexpr UInt32 kBuffer = 128;
    if (length <= kBuffer)
    {
        SInt32 chain[kBuffer];
        SInt32 at = node;
        for (UInt32 i = 0; i < length; ++i, at = next(at))
            chain[i] = at;
        // The chain was gathered from the node upward, so it is read backwards: 5, 2, 0 is visited
        // as 0, 2, 5.
        while (length > 0)
            visit(chain[--length]);
        return;
    }
    // Each pass climbs level - 1 links from the node. This costs quadratic time but needs no
    // allocation.
    for (UInt32 level = length; level > 0; --level)
    {
        SInt32 at = node;
        for (UInt32 i = 1; i < level; ++i)
            at = next(at);
        visit(at);
    }
}
} // namespace

void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                              const SkeletonNodeValueSlots* slots, SkeletonPose& pose, const SInt32* humanReverseIndex, bool skipRoot)
{
    for (UInt32 i = skipRoot ? 1 : 0; i < skeleton.m_Count; ++i)
        if (humanReverseIndex == nullptr || humanReverseIndex[i] == -1)
            NodeFromValues(fallback, values, slots[i], SInt32(i), pose);
}

void ValueArrayToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& fallback, const ValueArray& values,
                                   const SkeletonNodeValueSlots* slots, const SInt32* rows, SkeletonPose& pose, SInt32 node, SInt32 stop)
{
    VisitChainRootFirst(skeleton, node, stop, [&](SInt32 at) {
        // slots holds a row only for some nodes here, so it is reached through rows rather than by
        // node index.
        const SInt32 row = rows[at];
        if (row != -1)
            NodeFromValues(fallback, values, slots[row], at, pose);
    });
}

void SkeletonPoseToValueArray(UInt32 nodeCount, const SkeletonPose& pose, const SkeletonNodeValueSlots* slots, ValueArray& values)
{
    for (UInt32 i = 0; i < nodeCount; ++i)
        NodeToValues(pose, slots[i], SInt32(i), values);
}

void SkeletonPoseToValueArrayChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeValueSlots* slots,
                                   const SInt32* rows, ValueArray& values, SInt32 node, SInt32 stop)
{
    VisitChainRootFirst(skeleton, node, stop, [&](SInt32 at) {
        const SInt32 row = rows[at];
        if (row != -1)
            NodeToValues(pose, slots[row], at, values);
    });
}

namespace
{
// The human steps need the human skeleton's three workspace poses too.
bool CanPoseHuman(const AvatarConstant& c, const AvatarWorkspace& w, const AvatarOutput& o)
{
    return c.IsHuman() && w.m_HumanLocalPose != nullptr && w.m_HumanGlobalPose != nullptr && w.m_HumanScratchPose != nullptr &&
           o.m_HumanPose != nullptr;
}

// Positions and rotations of the goals stay; only the weights go, so a weight NeedsIK sees was set
// after the last clear.
void ClearGoalWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
    pose.m_LookAtWeight = math::float4(0, 0, 0, 0);
}

bool NeedsIK(const HumanPose& pose)
{
    const math::float4& look = pose.m_LookAtWeight;
    if (look.x > 0 || look.y > 0 || look.z > 0 || look.w > 0)
        return true;
    for (const HumanGoal& goal : pose.m_GoalArray)
        if (goal.m_WeightT > 0 || goal.m_WeightR > 0 || goal.m_HintWeightT > 0)
            return true;
    return false;
}
} // namespace

void AvatarPrepareHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                            AvatarWorkspace& workspace, bool keepEvaluatedPose)
{
    if (!CanPoseHuman(constant, workspace, output) || output.m_EvaluatedHumanPose == nullptr)
        return;
    const Human& human = *constant.m_Human;
    const math::xform x = memory.m_AvatarX;
    HumanPose& pose = *output.m_HumanPose;
    if (keepEvaluatedPose)
    {
        HumanPoseCopy(*output.m_EvaluatedHumanPose, pose);
        HumanPoseToSkeletonPose(human, *output.m_EvaluatedHumanPose, nullptr, x, pose, *workspace.m_HumanLocalPose,
                                *workspace.m_HumanGlobalPose);
    }
    else
    {
        HumanPose base;
        HumanPoseCopy(base, pose);
        HumanPoseToSkeletonPose(human, *output.m_EvaluatedHumanPose, &base, x, pose, *workspace.m_HumanLocalPose,
                                *workspace.m_HumanGlobalPose);
    }
    // Must follow the pose fill, which can bring weights with it, and precede the foot goals,
    // which set theirs to 1.
    ClearGoalWeights(pose);
    if (input.m_FootGoalsEnabled)
    {
        AvatarFootGoal(true, constant, input, memory, workspace, output);
        AvatarFootGoal(false, constant, input, memory, workspace, output);
    }
}

void AvatarSolveIK(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                   AvatarWorkspace& workspace, bool ikFirstPass)
{
    if (!CanPoseHuman(constant, workspace, output))
        return;
    const Human& human = *constant.m_Human;
    HumanPose& pose = *output.m_HumanPose;
    const bool needed = NeedsIK(pose);
    SkeletonPose& local = *workspace.m_HumanLocalPose;
    SkeletonPose& global = *workspace.m_HumanGlobalPose;
    // Set even when no IK runs, because AvatarHumanToSkeletonPose later starts from this local
    // pose.
    local.m_X.Get()[0] = pose.m_RootX;
    if (ikFirstPass || needed)
    {
        SkeletonPoseComputeGlobal(*human.m_Skeleton, local, global);
        // Hints are read from the pose before the solve, and are stored on a first pass even if no
        // goal has weight.
        if (ikFirstPass)
            for (int g = 0; g < human::kLastGoal; ++g)
                pose.m_GoalArray[g].m_HintT = GetHintPosition(human, global, g);
        if (needed)
            HumanSolveIK(human, pose, local, global, *workspace.m_HumanScratchPose);
    }
    // Taken whether or not IK ran; AvatarFootGoal limits the next frame's foot movement against
    // these.
    memory.m_LeftFootX = pose.m_GoalArray[0].m_X;
    memory.m_RightFootX = pose.m_GoalArray[1].m_X;
    ClearGoalWeights(pose);
}

void AvatarHumanToSkeletonPose(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                               AvatarWorkspace& workspace)
{
    if (!CanPoseHuman(constant, workspace, output) || output.m_SkeletonPose == nullptr || constant.m_AvatarSkeleton.IsNull() ||
        constant.m_AvatarSkeletonPose.IsNull() || constant.m_HumanSkeletonIndexCount == 0)
        return;
    const Human& human = *constant.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const Skeleton& avatarSkeleton = *constant.m_AvatarSkeleton;
    // Borrows the global pose as a scratch copy, so the twist fix leaves the human local pose
    // intact but the globals from the solve are lost.
    SkeletonPose& twisted = *workspace.m_HumanGlobalPose;
    CopyPose(*workspace.m_HumanLocalPose, twisted);
    HumanFixTwist(human, twisted, *workspace.m_HumanScratchPose);

    SkeletonPose& pose = *output.m_SkeletonPose;
    // Avatar nodes without a human counterpart keep this default pose.
    CopyPose(*constant.m_AvatarSkeletonPose, pose);
    math::xform* out = pose.m_X.Get();
    math::xform* humanX = twisted.m_X.Get();
    out[0] = memory.m_AvatarX;
    const SInt32* indices = constant.m_HumanSkeletonIndexArray.Get();
    const SInt32 r = indices[0];
    const bool hasHips = humanSkeleton.m_Count > 1;
    if (r >= 0 && UInt32(r) < pose.m_Count)
    {
        // Globals in place, root first; locals in place, child first.
        ComputeGlobalChain(avatarSkeleton, pose, pose, r, -1);
        if (hasHips)
            ComputeGlobalChain(humanSkeleton, twisted, twisted, 1, 1);
        // Node 1 of the human skeleton is now global. Swapping its parent for the avatar node's
        // global transform before going back to locals keeps node 1 in place in the world under
        // the new parent.
        humanX[0] = out[r];
        ComputeLocalChain(avatarSkeleton, pose, pose, r, -1);
        if (hasHips)
            ComputeLocalChain(humanSkeleton, twisted, twisted, 1, 1);
        // The avatar node is local again; copying it back makes the loop below rewrite it with its
        // own value instead of a global one.
        humanX[0] = out[r];
    }
    const UInt32 count = std::min(constant.m_HumanSkeletonIndexCount, twisted.m_Count);
    for (UInt32 i = 0; i < count; ++i)
        if (indices[i] >= 0 && UInt32(indices[i]) < pose.m_Count)
            out[indices[i]] = humanX[i];
}
