/*
 * Bends a humanoid pose toward look-at, limb goal and hint targets, and shares twist between limb
 * bones. HumanSolveIK turns the spine, neck, head and eyes first, then places the limbs, then sets
 * hand and foot rotations; HumanFixTwist is a separate pass over the limbs. The local pose holds
 * the result, while the global pose is a working copy that goes stale as locals change, so parts
 * of its chain are rebuilt between steps. The scratch pose is overwritten by the twist steps,
 * which use it for rotations relative to a limb's parent.
 */
#include "Runtime/Animator/Runtime/HumanIK.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animator/Runtime/HumanOperations.h"
#include "Runtime/Animator/Runtime/MuscleSpace.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

using math::float4;
using math::xform;

namespace
{
struct IkGoalBones
{
    int end, top, middle;
};
// Rows follow the goal index, feet first and hands from 2 on, which HumanSolveIK relies on to pick
// the stretch value. Each row lists end, top, middle, unlike the top, middle, end order of the
// solver arguments.
constexpr IkGoalBones IkkGoalBones[human::kLastGoal] = {
    {human::kLeftFoot, human::kLeftUpperLeg, human::kLeftLowerLeg},
    {human::kRightFoot, human::kRightUpperLeg, human::kRightLowerLeg},
    {human::kLeftHand, human::kLeftUpperArm, human::kLeftLowerArm},
    {human::kRightHand, human::kRightUpperArm, human::kRightLowerArm},
};

// A negative result means the bone is not mapped; optional bones are tested for this before a pose
// is indexed.
SInt32 IkNode(const Human& h, int bone) { return h.m_HumanBoneIndex[bone]; }
SInt32 IkParent(const Skeleton& s, SInt32 node) { return s.m_Node.Get()[node].m_ParentId; }
xform& IkX(SkeletonPose& p, SInt32 node) { return p.m_X.Get()[node]; }
const xform& IkX(const SkeletonPose& p, SInt32 node) { return p.m_X.Get()[node]; }

float IkLength3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float IkDot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float4 IkCross3(const float4& a, const float4& b) { return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0); }

// A weight from data: NaN and negatives skip (0), above 1 acts as 1.
float IkClampWeight(float w) { return w > 0 ? std::min(w, 1.0f) : 0.0f; }
float4 IkSplat(float w) { return float4(w, w, w, w); }

const Axes* IkNodeAxes(const Skeleton& s, SInt32 node)
{
    const SInt32 id = s.m_Node.Get()[node].m_AxesId;
    return id >= 0 && UInt32(id) < s.m_AxesCount ? &s.m_AxesArray.Get()[id] : nullptr;
}

// The first column of q's rotation matrix.
float4 IkXAxis(const float4& q)
{
    return float4(1 - 2 * (q.y * q.y + q.z * q.z), 2 * (q.x * q.y + q.w * q.z), 2 * (q.x * q.z - q.w * q.y), 0);
}

// (1 - w)^4 through a polynomial log2 and exp2, so that w = 1 gives 0 exactly.
float IkTopBlendWeight(float w)
{
    const float x = float(1.0 - double(w));
    if (!(x > 0))
        return 0;
    // For w = 0.5, x = 0.5 gives e = -1 and f = 0, so y = -4 and the result is 2^-4 = 0.0625.
    UInt32 bits;
    std::memcpy(&bits, &x, 4);
    const int e = int((bits >> 23) & 0xff) - 127;
    UInt32 mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &mantissaBits, 4);
    const float f = m - 1.0f;
    const float log2x = float(e) + 1.4379071f * f - 0.632288218f * f * f + 0.194381133f * f * f * f;
    const float y = std::max(4.0f * log2x, -127.0f);
    const float i = std::floor(y);
    const float r = y - i;
    const int exponent = int(i) + 127;
    // The limit of -127 on y brings the exponent down to 0 at the lowest, so tiny values return 0
    // instead of wrapping the exponent bits.
    if (exponent <= 0)
        return 0;
    const UInt32 powBits = UInt32(exponent) << 23;
    float pow2;
    std::memcpy(&pow2, &powBits, 4);
    return pow2 * (1 + 0.68227011f * r + 0.31772992f * r * r);
}

float4 IkHeadFrame(const Human& h, const SkeletonPose& global, SInt32 head) { return RotateWithPostQ(h, head, IkX(global, head).q); }

float4 IkLookOrigin(const Human& h, const SkeletonPose& global, SInt32 head)
{
    const SInt32 le = IkNode(h, human::kLeftEye), re = IkNode(h, human::kRightEye);
    if (le < 0 || re < 0)
        return IkX(global, head).t;
    // The midpoint comes from the avatar's stored pose and is used as an offset in head space, so
    // animated eyes do not shift the origin.
    const SkeletonPose& reference = *h.m_SkeletonPose;
    const float4 mid = (IkX(reference, le).t + IkX(reference, re).t) * 0.5f;
    return math::xformMulVec(IkX(global, head), mid);
}

// Applies a global-space turn to one node and writes its local rotation back. The globals of nodes
// below it are stale until the chain is rebuilt.
void IkAim(const Human& h, SkeletonPose& local, SkeletonPose& global, SInt32 node, const float4& root, const float4& target,
           const float4& q, const float4& dir, const float4& end, float weight)
{
    const float4 r = math::AimRotation(root, target, q, dir, end, IkSplat(weight));
    IkX(global, node).q = math::QuatNormalize(math::QuatMul(r, IkX(global, node).q));
    ComputeLocalRotationChain(*h.m_Skeleton, global, local, node, node);
}

// Global must already match local along the spine and head, as the first steps read it before any
// rebuild. W.x limits the angle, W.y turns the spine and chest, W.z the neck and head, and W.w the
// eyes. A non-finite position leaves the pose alone.
void IkSolveLookAt(const Human& h, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& sk = *h.m_Skeleton;
    const float4 W(IkClampWeight(pose.m_LookAtWeight.x), IkClampWeight(pose.m_LookAtWeight.y), IkClampWeight(pose.m_LookAtWeight.z),
                   IkClampWeight(pose.m_LookAtWeight.w));
    if (!(W.x > 0 || W.y > 0 || W.z > 0 || W.w > 0) ||
        !IsFinite(Vector3f(pose.m_LookAtPosition.x, pose.m_LookAtPosition.y, pose.m_LookAtPosition.z)))
        return;
    const SInt32 S = IkNode(h, human::kSpine), Ch = IkNode(h, human::kChest), N = IkNode(h, human::kNeck), Hd = IkNode(h, human::kHead);
    const float4 up(0, 1, 0, 0);
    float4 T = pose.m_LookAtPosition;
    if (W.x > 0)
    {
        const float4 origin = IkLookOrigin(h, global, Hd);
        const float4 v = T - origin;
        const float L = IkLength3(v);
        // The head faces along -y of its axes frame, and the length L keeps the clamped target at
        // its distance. W.x = 0.5 allows 90 degrees away from that direction; W.x = 1 puts the
        // target straight ahead.
        const float4 look = math::QuatMulVec(IkHeadFrame(h, global, Hd), float4(0, -L, 0, 0));
        const float4 arc = math::QuatNormalize(math::QuatFromTo(look, v));
        const float4 clamped = math::QuatClampAngle(arc, (1 - W.x) * 180 * 0.017453292f);
        T = origin + math::QuatMulVec(clamped, look);
    }
    if (W.y > 0)
    {
        // With a chest, the spine takes half the weight and the chest then aims with the full
        // weight from the rebuilt chain. Without one, the spine takes it all.
        IkAim(h, local, global, S, IkX(global, S).t, IkX(global, Hd).t, IkHeadFrame(h, global, Hd), up, T, Ch >= 0 ? W.y * 0.5f : W.y);
        if (Ch >= 0)
        {
            ComputeGlobalChain(sk, local, global, Hd, S);
            IkAim(h, local, global, Ch, IkX(global, Ch).t, IkX(global, Hd).t, IkHeadFrame(h, global, Hd), up, T, W.y);
        }
    }
    if (W.z > 0)
    {
        ComputeGlobalChain(sk, local, global, Hd, S);
        if (N >= 0)
            IkAim(h, local, global, N, IkX(global, N).t, IkLookOrigin(h, global, Hd), IkHeadFrame(h, global, Hd), up, T, W.z * 0.5f);
        // Turning the head also moves the eye midpoint it aims from, so the aim is repeated from
        // the rebuilt head. The weight is squared: W.z = 0.5 gives 0.25 in each pass.
        for (int i = 0; i < 3; ++i)
        {
            IkAim(h, local, global, Hd, IkX(global, Hd).t, IkLookOrigin(h, global, Hd), IkHeadFrame(h, global, Hd), up, T, W.z * W.z);
            ComputeGlobalChain(sk, local, global, Hd, Hd);
        }
    }
    if (W.w > 0)
        for (int bone : {human::kLeftEye, human::kRightEye})
        {
            const SInt32 eye = IkNode(h, bone);
            if (eye < 0)
                continue;
            ComputeGlobalChain(sk, local, global, eye, S);
            const float4 p = IkX(global, eye).t;
            // Pivot and look origin are the same point, which the turn does not move, so one pass
            // is enough. The eye looks along -x of its axes frame.
            IkAim(h, local, global, eye, p, p, RotateWithPostQ(h, eye, IkX(global, eye).q), float4(-1, 0, 0, 0), T, W.w);
        }
}
} // namespace

// Returns the angle in radians between sides a and b, opposite c, from the law of cosines and a
// polynomial arc sine. Sides 3, 4 and 5 give cosine 0 and 1.5707964. The clamp turns a c too long
// for a triangle into an almost straight angle. Both a and b must be above zero, as they divide.
float TriangleAngle(float a, float b, float c)
{
    const float x = std::clamp((a * a + b * b - c * c) / (a * b) / 2, -1.0f, 1.0f);
    const float ax = std::fabs(x);
    const float s = std::copysign(1.57046f - std::sqrt(1 - ax) * (1.57046f - 0.202755f * ax + 0.0472596f * x * x), x);
    return 1.5707964f - s;
}

// Lengthens the middle and end offsets as the target nears the limb's full length. Only local is
// written, so global must be rebuilt before TwoBoneIK measures the bones.
void StretchLimb(const Skeleton&, SInt32 top, SInt32 middle, SInt32 end, const float4& target, float s, SkeletonPose& local,
                 const SkeletonPose& global)
{
    if (!(s > 0))
        return;
    const float4 pt = IkX(global, top).t, pm = IkX(global, middle).t, pe = IkX(global, end).t;
    const float length = IkLength3(pm - pt) + IkLength3(pe - pm);
    if (!(length > 0))
        return;
    const float r = IkLength3(target - pt) / length;
    if (!(r > 1 - s))
        return;
    // hh rises from 0 at r = 1 - s to 1 at r = 1 + s, and squaring it eases the start. With s =
    // 0.05, r = 1 gives hh = 0.5 and k = 1.0125; r = 1.05 gives k = 1.05, where the straight limb
    // just reaches.
    const float hh = std::clamp((r - (1 - s)) / (2 * s), 0.0f, 1.0f);
    const float k = s * hh * hh + 1;
    for (SInt32 n : {middle, end})
    {
        float4& t = IkX(local, n).t;
        t = float4(t.x * k, t.y * k, t.z * k, t.w);
    }
}

// Opens or closes the middle joint until the top-to-end distance fits the goal, then swings the
// limb onto the goal's direction. The top's final blend goes only to local, so global needs a
// rebuild afterwards.
void TwoBoneIK(const Skeleton& sk, SInt32 top, SInt32 middle, SInt32 end, const float4& goal, float w, SkeletonPose& local,
               SkeletonPose& global)
{
    const float4 kTop = IkX(local, top).q, kMid = IkX(local, middle).q;
    // The solve starts from an adjusted joint, with x kept, y cleared and z drawn 10% toward zero.
    // The blend by w still starts from kMid.
    const float4 relaxed = NodeRotationToMuscles(sk, local, middle) * float4(1, 0, 0.9f, 0);
    MusclesToNodeRotation(sk, local, relaxed, middle);
    ComputeGlobalChain(sk, local, global, end, middle);

    const float4 pt = IkX(global, top).t, pm = IkX(global, middle).t, pe = IkX(global, end).t;
    const float4 s1 = pm - pt, s2 = pe - pm;
    const float a = IkLength3(s1), b = IkLength3(s2), c = IkLength3(pe - pt), d = IkLength3(goal - pt);
    // Current angle minus wanted angle, so a positive delta bends the joint further. With a = b =
    // 1, c = 1.732 and d = 1 the angles are 120 and 60 degrees, and the joint closes by 60.
    const float delta = TriangleAngle(a, b, c) - TriangleAngle(a, b, d);
    const float4 n = math::QuatNormalize(IkCross3(s1, s2));
    const float sh = math::FastSin(delta * 0.5f);
    const float4 q(n.x * sh, n.y * sh, n.z * sh, math::FastCos(delta * 0.5f));
    IkX(global, middle).q = math::QuatNormalize(math::QuatMul(q, IkX(global, middle).q));
    ComputeLocalChain(sk, global, local, middle, middle);
    IkX(local, middle).q = math::QuatNlerp(kMid, IkX(local, middle).q, w);
    ComputeGlobalChain(sk, local, global, end, middle);

    // Measured after the middle joint is blended, so the top aims the end from where it really is
    // at a partial weight.
    const float4 arc = math::QuatNormalize(math::QuatFromTo(IkX(global, end).t - pt, goal - pt));
    IkX(global, top).q = math::QuatNormalize(math::QuatMul(arc, IkX(global, top).q));
    ComputeLocalChain(sk, global, local, top, top);
    // The old rotation keeps a share of (1 - w)^4, 6.25% at w = 0.5 and none at w = 1, so the top
    // follows the goal sooner than the middle does.
    IkX(local, top).q = math::QuatNlerp(IkX(local, top).q, kTop, IkTopBlendWeight(w));
}

void HintIK(const Skeleton& sk, SInt32 top, SInt32 middle, SInt32 end, const float4& hint, float w, SkeletonPose& local,
            SkeletonPose& global, float fraction)
{
    const float4 pt = IkX(global, top).t, pm = IkX(global, middle).t, pe = IkX(global, end).t;
    const float l = IkLength3(pe - pt);
    if (!(l > 0))
        return;
    const float4 o = (pe - pt) * (1 / l);
    const float4 t = pm - pt;
    // p and m are the middle's and the hint's offsets with the part along the top-to-end line
    // removed. Turning p toward m spins the limb about that line and leaves the end in place.
    const float4 p = t - o * IkDot3(t, o);
    const float4 toHint = hint - pt;
    const float4 m = toHint - o * IkDot3(toHint, o);
    const float lp = IkLength3(p);
    if (!(lp > 0) || !(IkLength3(m) > 0))
        return;
    const float lo = fraction * (IkLength3(t) + IkLength3(pe - pm));
    const float hi = 2 * lo;
    if (lp <= lo)
        return;
    // A nearly straight limb has no steady bend direction, so the hint fades in between lo and hi.
    // For limb length 1 and fraction 0.05, lp = 0.075 lies halfway from 0.05 to 0.1 and f = 0.5.
    const float f = lp > hi ? 1.0f : 1 - (hi - lp) / (hi - lo);
    const float cw = w * f;
    float4 q = math::QuatFromTo(p, m);
    q = float4(q.x * cw, q.y * cw, q.z * cw, q.w);
    IkX(global, top).q = math::QuatNormalize(math::QuatMul(q, IkX(global, top).q));
    ComputeLocalChain(sk, global, local, top, top);
}

// Turns rotation until its x axis in the axes frame points where reference puts it, leaving only
// twist between the two. Both must be in the same space; the callers pass parent-local rotations.
void KeepBoneDirection(const Skeleton& sk, const float4& reference, float4& rotation, SInt32 node)
{
    const Axes* axes = IkNodeAxes(sk, node);
    if (axes == nullptr)
        return;
    const float4 x1 = IkXAxis(math::QuatNormalize(math::QuatMul(reference, axes->m_PostQ)));
    const float4 x2 = IkXAxis(math::QuatNormalize(math::QuatMul(rotation, axes->m_PostQ)));
    rotation = math::QuatNormalize(math::QuatMul(math::QuatFromTo(x2, x1), rotation));
}

// Moves twist from the end bone into the middle one, while the end keeps its orientation and the
// middle its direction. A missing bone or missing axes leave local untouched.
void MoveEndTwistToMid(const Human& h, SkeletonPose& local, SkeletonPose& scratch, int middleBone, int endBone, float tolerance,
                       int iterations)
{
    const Skeleton& sk = *h.m_Skeleton;
    const SInt32 mm = IkNode(h, middleBone), me = IkNode(h, endBone);
    if (mm < 0 || me < 0)
        return;
    const Axes* axesM = IkNodeAxes(sk, mm);
    const Axes* axesE = IkNodeAxes(sk, me);
    if (axesM == nullptr || axesE == nullptr)
        return;
    const SInt32 p = IkParent(sk, mm);
    // With an identity parent, ge0 is the end's rotation relative to the middle's parent, whatever
    // the rest of the body does.
    if (p >= 0)
        IkX(scratch, p).q = float4(0, 0, 0, 1);
    ComputeGlobalRotationChain(sk, local, scratch, me, mm);
    const float4 qm0 = IkX(local, mm).q;
    const float4 ge0 = IkX(scratch, me).q;
    const float4 zm = math::MusclesToRotation(*axesM, float4());
    const float4 ze = math::MusclesToRotation(*axesE, float4());
    float previous = 360;
    for (int i = 0; i < iterations; ++i)
    {
        const float4 a = math::ToAxesSpace(*axesE, IkX(local, me).q);
        const float wq = a.w == 0 ? 1e-6f : a.w;
        const float4 t(a.x / wq, a.y / wq, a.z / wq, 0);
        const float twist = std::fabs(2 * std::atan(t.x)) * 57.29578f;
        if (twist < tolerance || (i > 1 && twist > previous))
            break;
        // The first pass starts both bones from their zero-muscle rotations; later passes only
        // strip the twist from the end. D is then the turn the middle needs for the end to meet
        // ge0.
        if (i == 0)
        {
            IkX(local, mm).q = zm;
            IkX(local, me).q = ze;
            ComputeGlobalRotationChain(sk, local, scratch, me, mm);
        }
        else
        {
            const float k = 1 + t.x * t.x;
            const float4 swing(0, (t.y - t.x * t.z) / k, (t.z + t.x * t.y) / k, 0);
            IkX(local, me).q = math::FromAxesSpace(*axesE, math::SwingTwistToQuat(swing));
            ComputeGlobalRotationChain(sk, local, scratch, me, me);
        }
        const float4 D = math::QuatMul(ge0, math::QuatConjugate(IkX(scratch, me).q));
        float4 qm = math::QuatNormalize(math::QuatMul(D, IkX(local, mm).q));
        KeepBoneDirection(sk, qm0, qm, mm);
        IkX(local, mm).q = qm;
        ComputeGlobalRotationChain(sk, local, scratch, me, mm);
        // Whatever the middle did not take up goes back into the end's local rotation.
        IkX(scratch, me).q = ge0;
        ComputeLocalRotationChain(sk, scratch, local, me, me);
        previous = twist;
    }
}

void SetGoalRotation(const Human& h, const float4& rotation, int goal, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& sk = *h.m_Skeleton;
    const SInt32 e = IkNode(h, IkkGoalBones[goal].end);
    const SInt32 parent = IkParent(sk, e);
    const float4 parentQ = parent >= 0 ? IkX(global, parent).q : float4(0, 0, 0, 1);
    // rotation is global, so the parent's global must be current for this conversion to local.
    IkX(local, e).q = math::QuatNormalize(math::QuatMul(math::QuatConjugate(parentQ), rotation));
    MoveEndTwistToMid(h, local, scratch, IkkGoalBones[goal].middle, IkkGoalBones[goal].end, 0.05f, 1);
}

// Global must match local on entry and is partly stale on return. The look-at comes first because
// it turns the spine that carries the arms, and end rotations wait until all limbs are placed.
void HumanSolveIK(const Human& h, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& sk = *h.m_Skeleton;
    IkSolveLookAt(h, pose, local, global);
    const SInt32 hips = IkNode(h, human::kHips);
    for (int g = 0; g < human::kLastGoal; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const SInt32 E = IkNode(h, IkkGoalBones[g].end), A = IkNode(h, IkkGoalBones[g].top), B = IkNode(h, IkkGoalBones[g].middle);
        const float wt = IsFinite(Vector3f(goal.m_X.t.x, goal.m_X.t.y, goal.m_X.t.z)) ? IkClampWeight(goal.m_WeightT) : 0.0f;
        if (wt > 0)
        {
            ComputeGlobalChain(sk, local, global, E, hips);
            const float4 pe = IkX(global, E).t;
            // The stretch sees a target moved only wt of the way, while TwoBoneIK takes the full
            // goal and blends by itself.
            const float4 target = pe + (goal.m_X.t - pe) * wt;
            StretchLimb(sk, A, B, E, target, wt * (g >= 2 ? h.m_ArmStretch : h.m_LegStretch), local, global);
            ComputeGlobalChain(sk, local, global, E, A);
            TwoBoneIK(sk, A, B, E, goal.m_X.t, wt, local, global);
        }
        const float wh = IsFinite(Vector3f(goal.m_HintT.x, goal.m_HintT.y, goal.m_HintT.z)) ? IkClampWeight(goal.m_HintWeightT) : 0.0f;
        if (wh > 0)
        {
            ComputeGlobalChain(sk, local, global, E, A);
            HintIK(sk, A, B, E, goal.m_HintT, wh, local, global, 0.05f);
        }
    }
    for (int g = 0; g < human::kLastGoal; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        const float4& gq = goal.m_X.q;
        const bool usable = IsFinite(Quaternionf(gq.x, gq.y, gq.z, gq.w));
        const float wr = usable ? IkClampWeight(goal.m_WeightR) : 0.0f;
        if (!(wr > 0))
            continue;
        const SInt32 E = IkNode(h, IkkGoalBones[g].end);
        ComputeGlobalChain(sk, local, global, E, hips);
        // Goal rotations are given in the end bone's axes frame, so the current one is converted,
        // blended there and converted back.
        float4 f = RotateWithPostQ(h, E, IkX(global, E).q);
        f = math::QuatNlerp(f, gq, wr);
        SetGoalRotation(h, RotateWithInversePostQ(h, E, f), g, local, global, scratch);
    }
}

// Scales the twist of each limb bone by its factor and lets the child take up the difference, so
// the child's orientation is kept. A factor of 0.5 turns m.x = 0.6 into 0.3, and 1 leaves it as it
// was.
void HumanFixTwist(const Human& h, SkeletonPose& local, SkeletonPose& scratch)
{
    using namespace human;
    const Skeleton& sk = *h.m_Skeleton;
    struct Pair
    {
        int bone, child;
        float factor;
    };
    // Lower bones come before upper ones: twist removed from an upper arm lands in the forearm
    // after the forearm's own scaling, so it is not scaled again and passed on to the hand.
    const Pair pairs[] = {
        {kLeftLowerArm, kLeftHand, h.m_ForeArmTwist},   {kLeftUpperArm, kLeftLowerArm, h.m_ArmTwist},
        {kRightLowerArm, kRightHand, h.m_ForeArmTwist}, {kRightUpperArm, kRightLowerArm, h.m_ArmTwist},
        {kLeftLowerLeg, kLeftFoot, h.m_LegTwist},       {kLeftUpperLeg, kLeftLowerLeg, h.m_UpperLegTwist},
        {kRightLowerLeg, kRightFoot, h.m_LegTwist},     {kRightUpperLeg, kRightLowerLeg, h.m_UpperLegTwist},
    };
    for (const Pair& pair : pairs)
    {
        const SInt32 b = IkNode(h, pair.bone), c = IkNode(h, pair.child);
        if (b < 0 || c < 0)
            continue;
        const Axes* axes = IkNodeAxes(sk, b);
        if (axes == nullptr)
            continue;
        const SInt32 parent = IkParent(sk, b);
        if (parent >= 0)
            IkX(scratch, parent).q = float4(0, 0, 0, 1);
        ComputeGlobalRotationChain(sk, local, scratch, c, b);
        const float4 qb0 = IkX(local, b).q;
        const float4 gc0 = IkX(scratch, c).q;
        float4 m = math::RotationToMuscles(*axes, IkX(local, b).q);
        m.x *= pair.factor;
        float4 qb = math::MusclesToRotation(*axes, m);
        KeepBoneDirection(sk, qb0, qb, b);
        IkX(local, b).q = qb;
        ComputeGlobalRotationChain(sk, local, scratch, c, b);
        IkX(scratch, c).q = gc0;
        ComputeLocalRotationChain(sk, scratch, local, c, c);
    }
}
