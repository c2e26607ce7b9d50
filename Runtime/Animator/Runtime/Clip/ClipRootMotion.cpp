/*
 * Turns a clip's curves into the movement of one step, and for a humanoid also into a pose
 * relative to that movement. EvaluateClipSampleMotion picks the path: the human one runs
 * EvaluateClipPrevX first, because EvaluateHumanClip reads the previous transforms it leaves in
 * MotionOutput and then overwrites the feet. Both paths build start, stop, prev and cur, take the
 * delta across loop boundaries, reduce it and store it with the step's duration. With no motion
 * curves, these four come from the root curves, projected and offset.
 */
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"

#include <cmath>
#include <limits>

#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

using math::float4;
using math::xform;

namespace
{
// One playback step in clip terms: T is the time to sample at, U the fraction that weights the
// loop blend, and the difference of the Cycles gives the loop boundaries crossed.
struct RootClipTimes
{
    float prevT, prevU, prevCycles;
    float curT, curU, curCycles;
};

[[gnu::always_inline]] inline float RootCycleOffset(const ClipMuscleConstant& clip, const ClipInput& input)
{
    return clip.m_CycleOffset + input.m_CycleOffset;
}

[[gnu::always_inline]] inline float RootClipTimeOf(const ClipMuscleConstant& clip, const ClipInput& input, float time, float& u,
                                                   float& cycles)
{
    // The last argument tests the current time even when the previous time is being converted, so
    // both ends of a step are computed with the same flag.
    return ComputeClipTime(time, clip.m_StartTime, clip.m_StopTime, RootCycleOffset(clip, input), clip.m_LoopTime, input.m_Speed, u, cycles,
                           input.m_Time < 0);
}

[[gnu::always_inline]] inline RootClipTimes RootComputeTimes(const ClipMuscleConstant& clip, const ClipInput& input)
{
    RootClipTimes t;
    t.prevT = RootClipTimeOf(clip, input, input.m_PreviousTime, t.prevU, t.prevCycles);
    t.curT = RootClipTimeOf(clip, input, input.m_Time, t.curU, t.curCycles);
    return t;
}

xform RootProjectedY(const xform& x)
{
    // Only the rotation is projected; translation, height included, and scale are kept.
    xform r = x;
    r.q = math::QuatProjectY(x.q);
    return r;
}

// The root offsets of a clip whose motion comes from its root curves.
void RootApplyRootOffsets(const ClipMuscleConstant& clip, xform& start, xform* const* others, int otherCount)
{
    // The factor turns degrees into radians: an offset of 90 becomes about 1.5708.
    float4 offsetQ = math::QuatFromTangent(float4(0, math::TanHalfAngle(clip.m_OrientationOffsetY * 0.017453292f), 0, 0));
    float4 level(0, clip.m_Level, 0, 0);
    // Keeping the original height makes start land exactly on m_Level: with m_Level 0.2 and start
    // at 1.0 the shift is -0.8. Without the flag the shift is 0.2 and start ends at 1.2.
    if (clip.m_KeepOriginalPositionY)
        level.y = clip.m_Level - start.t.y;
    if (clip.m_KeepOriginalPositionXZ)
    {
        level.x = -start.t.x;
        level.z = -start.t.z;
    }
    // Multiplying by the conjugate cancels start's own rotation, so start ends up with just the
    // orientation offset and the others keep their rotation relative to it.
    if (clip.m_KeepOriginalOrientation)
        offsetQ = math::QuatNormalize(math::QuatMul(offsetQ, math::QuatConjugate(start.q)));
    auto offset = [&](xform& x) {
        // The translation is shifted but not turned by offsetQ.
        x.t = x.t + level;
        x.q = math::QuatNormalize(math::QuatMul(offsetQ, x.q));
    };
    // The shifts above were computed from the untouched start, so it may change now. It must be
    // shifted before the last loop, which copies its final values.
    offset(start);
    for (int i = 0; i < otherCount; ++i)
        offset(*others[i]);
    for (int i = 0; i < otherCount; ++i)
    {
        // Components copied from start are equal at both ends of a step and so give no root
        // motion; the movement stays in the pose, whose root is later taken relative to these
        // transforms.
        xform& x = *others[i];
        if (clip.m_LoopBlendOrientation)
            x.q = start.q;
        if (clip.m_LoopBlendPositionY)
            x.t.y = start.t.y;
        if (clip.m_LoopBlendPositionXZ)
        {
            x.t.x = start.t.x;
            x.t.z = start.t.z;
        }
    }
}

[[gnu::always_inline]] inline int RootWholeCycles(float k)
{
    // The sign is dropped and the fraction cut: -2.9 gives 2. NaN gives 0, and infinity or
    // anything too large gives the int maximum, because converting such a float to int is
    // undefined.
    const float a = std::trunc(std::fabs(k));
    if (!(a < float(std::numeric_limits<int>::max())))
        return std::isnan(a) ? 0 : std::numeric_limits<int>::max();
    return int(a);
}

// ComputeLoopDelta, inline for the step below.
[[gnu::always_inline]] inline xform RootLoopDelta(const xform& cur, const xform& prev, const xform& start, const xform& stop, int cycles)
{
    if (cycles <= 0)
        return math::xformInvMulNoScale(prev, cur);
    // Along one axis with start 0, stop 10, prev 8, cur 3 and 2 cycles: a is 3, the one whole
    // cycle makes it 13, stop makes it 23, and relative to prev the step is 15, that is 2 + 10 +
    // 3.
    xform a = math::xformInvMulNoScale(start, cur);
    if (cycles > 1)
        a = math::xformMulNoScale(math::xformPow(math::xformInvMulNoScale(start, stop), cycles - 1), a);
    return math::xformInvMulNoScale(prev, math::xformMulNoScale(stop, a));
}

[[gnu::always_inline]] inline xform RootLoopOrStepDelta(const ClipMuscleConstant& clip, const ClipInput& input, const RootClipTimes& t,
                                                        const xform& cur, const xform& prev, const xform& start, const xform& stop)
{
    if (clip.m_LoopTime)
    {
        const float k = t.curCycles - t.prevCycles;
        // signbit also counts a speed of -0.0 as backward.
        const bool backward = std::signbit(input.m_Speed) ? true : false;
        // Either a negative speed or a falling cycle count means the clip is crossed from stop to
        // start, so the ends swap; both together cancel out. With start 0, stop 10, prev 1, cur 9
        // and one boundary crossed in reverse, the swapped ends give -2 instead of +18.
        if (backward != (k < 0))
            return RootLoopDelta(cur, prev, stop, start, RootWholeCycles(k));
        return RootLoopDelta(cur, prev, start, stop, RootWholeCycles(k));
    }
    // Equal times give the default transform directly, so a paused step carries no rounding noise
    // from the inverse multiply.
    if (input.m_PreviousTime == input.m_Time)
        return xform();
    return math::xformInvMulNoScale(prev, cur);
}

[[gnu::always_inline]] inline void RootReduceDelta(const ClipMuscleConstant& clip, xform& delta, bool reduce)
{
    if (!reduce)
    {
        // QuatFromTangent(QuatTangent(q)) in one vector: each lane's quotient
        // is the scalar one.
        const __m128 q = math::detail::Load(delta.q);
        // Dividing by w brings q and -q to the same rotation with a positive w: (0, -0.6, 0, -0.8)
        // becomes (0, 0.75, 0, 1) and normalises to (0, 0.6, 0, 0.8). A zero w is replaced by 1e-6
        // to avoid dividing by zero. The translation is left alone.
        const __m128 r = _mm_div_ps(q, _mm_set1_ps(delta.q.w == 0.0f ? 1e-6f : delta.q.w));
        const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        delta.q = math::detail::Store(math::detail::Normalize(_mm_or_ps(_mm_and_ps(r, xyz), _mm_set_ps(1, 0, 0, 0))));
        return;
    }
    // The reduced delta turns about y only. Each loop-blend flag then clears its own part, which
    // removes what rounding may have left of components already made equal.
    float4 r = float4(0, math::QuatTangent(delta.q).y, 0, 0);
    if (clip.m_LoopBlendPositionY)
        delta.t.y = 0;
    if (clip.m_LoopBlendPositionXZ)
        delta.t.x = delta.t.z = 0;
    if (clip.m_LoopBlendOrientation)
        r = float4();
    delta.q = math::QuatFromTangent(r);
}

[[gnu::always_inline]] inline void RootSetTimeAndVelocities(const ClipMuscleConstant& clip, const ClipInput& input, const xform& delta,
                                                            MotionOutput& output)
{
    // The duration is the time difference times the clip length over the speed's magnitude: from
    // 0.25 to 0.5 in a 2 second clip at speed 2 is 0.25. It is negative when time runs back, and
    // speed 0 gives 0 instead of a division by zero.
    output.m_DeltaTime =
        input.m_Speed == 0 ? 0.0f : (input.m_Time - input.m_PreviousTime) * (clip.m_StopTime - clip.m_StartTime) / std::fabs(input.m_Speed);
    SetDeltaX(output, delta);
}

float RootLength3(const float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Only the height changes, and it can only go down. fmin passes over a NaN when the other operand
// is a number.
void RootLowestOfFeet(xform& x, const xform& left, const xform& right) { x.t.y = std::fmin(x.t.y, std::fmin(left.t.y, right.t.y)); }

// A foot's mirror: the left-right reflection, turned half about y.
xform RootMirrorFoot(const xform& foot)
{
    xform m = math::xformMirror(foot);
    m.q = math::QuatNormalize(math::QuatMul(m.q, float4(0, 1, 0, 0)));
    return m;
}

void RootFootSpeed(const xform& prevFoot, const xform& delta, const xform& curGoal, float dt, float& speedT, float& speedQ)
{
    // Compares the current foot, carried along by the step, with the previous one. A foot at 0.5
    // before a step of 0.5 and at 0 after it has not moved, so its speed is 0. The caller must
    // rule out a zero dt.
    const xform d = math::xformInvMul(prevFoot, math::xformMul(delta, curGoal));
    speedT = RootLength3(d.t) / dt;
    speedQ = RootLength3(math::TwiceArcTan(math::QuatTangent(d.q))) / dt;
}
} // namespace

xform ComputeLoopDelta(const xform& cur, const xform& prev, const xform& start, const xform& stop, int cycles)
{
    return RootLoopDelta(cur, prev, start, stop, cycles);
}

void EvaluateClipPrevX(ClipMemory& memory, const ClipMuscleConstant& clip, const ClipInput& input, MotionOutput& output)
{
    float u, cycles;
    const float t = RootClipTimeOf(clip, input, input.m_PreviousTime, u, cycles);
    output.m_PrevMotionX = GetMotionX(clip, memory, t);
    output.m_PrevRootX = GetRootX(clip, memory, t);
    // The feet are stored relative to the root here; EvaluateHumanClip depends on that and
    // multiplies the root in later.
    output.m_LeftFootX = GetGoalX(clip, memory, t, 0);
    output.m_RightFootX = GetGoalX(clip, memory, t, 1);
}

void EvaluateClipRootMotion(ClipMemory& memory, const ClipMuscleConstant& clip, const ClipInput& input, MotionOutput& output)
{
    const bool motion = HasMotionCurves(clip);
    const bool root = HasRootCurves(clip);
    if (!motion && !root)
    {
        // The other fields, m_DeltaTime among them, keep what the caller had in them.
        output.m_Velocity = float4();
        output.m_AngularVelocity = float4();
        output.m_MotionX = xform();
        return;
    }
    // Every field cleared above is written below.
    const RootClipTimes t = RootComputeTimes(clip, input);
    xform start, stop, prev, cur;
    // Motion curves take precedence: when they exist the root curves are not sampled, and neither
    // the y projection nor the root offsets apply.
    if (motion)
        GetMotionStepX(clip, memory, t.prevT, t.curT, start, stop, prev, cur);
    else
    {
        start = RootProjectedY(GetRootStartX(clip));
        stop = RootProjectedY(GetRootStopX(clip));
        prev = RootProjectedY(GetRootX(clip, memory, t.prevT));
        cur = RootProjectedY(GetRootX(clip, memory, t.curT));
        xform* const others[] = {&stop, &prev, &cur};
        RootApplyRootOffsets(clip, start, others, 3);
    }
    output.m_MotionX = cur;
    output.m_MotionStartX = start;
    output.m_MotionStopX = stop;
    xform delta = RootLoopOrStepDelta(clip, input, t, cur, prev, start, stop);
    // Reduction depends on the presence of root curves, so a clip with both kinds also has its
    // motion delta reduced.
    RootReduceDelta(clip, delta, root);
    RootSetTimeAndVelocities(clip, input, delta, output);
}

void EvaluateHumanClip(const ClipMuscleConstant& clip, const ClipInput& input, const float* values, MotionOutput& output, HumanPose& pose,
                       ClipMemory& memory)
{
    const RootClipTimes t = RootComputeTimes(clip, input);
    // Two mirrors cancel: a mirrored clip played with the mirror flag comes out unmirrored.
    const bool mirror = clip.m_Mirror != input.m_Mirror;
    const bool motion = HasMotionCurves(clip);
    const HumanPose& deltaPose = clip.m_DeltaPose;

    // The delta pose takes the clip's end to its start, so undoing its root on the start root
    // gives the root at the end without sampling.
    const xform stopRoot = math::xformMulInv(clip.m_StartX, deltaPose.m_RootX);
    xform prevRoot = output.m_PrevRootX;

    GetHumanPose(clip, values, pose);
    xform curRoot = pose.m_RootX;

    xform start, stop, prev, cur, stopLeft, stopRight;
    if (motion)
    {
        GetMotionStartStopX(clip, start, stop);
        prev = output.m_PrevMotionX;
        cur = GetMotionX(clip, memory, t.curT);
    }
    else
    {
        start = RootProjectedY(clip.m_StartX);
        stop = RootProjectedY(stopRoot);
        prev = RootProjectedY(prevRoot);
        cur = RootProjectedY(curRoot);
        if (clip.m_HeightFromFeet)
        {
            // The feet at the end are rebuilt in the same way, then placed by the end root; they
            // are needed only for the height from the feet.
            stopLeft = math::xformMul(stopRoot, math::xformMulInv(clip.m_LeftFootStartX, deltaPose.m_GoalArray[0].m_X));
            stopRight = math::xformMul(stopRoot, math::xformMulInv(clip.m_RightFootStartX, deltaPose.m_GoalArray[1].m_X));
        }
    }

    // Match target.
    float targetU = 1, targetCycles = 0;
    xform target = stop, targetRoot = stopRoot, targetGoal;
    xform targetLeft = stopLeft, targetRight = stopRight;
    int goal = -1;
    float targetClipTime = clip.m_StopTime;
    // A target time of 1 means the clip's end, for which the stop transforms above already serve.
    // Any other time is sampled, with the negative flag taken from the target time itself.
    if (input.m_TargetTime != 1)
    {
        targetClipTime = ComputeClipTime(input.m_TargetTime, clip.m_StartTime, clip.m_StopTime, RootCycleOffset(clip, input),
                                         clip.m_LoopTime, input.m_Speed, targetU, targetCycles, input.m_TargetTime < 0);
        targetRoot = GetRootX(clip, memory, targetClipTime);
        targetLeft = math::xformMul(targetRoot, GetGoalX(clip, memory, targetClipTime, 0));
        targetRight = math::xformMul(targetRoot, GetGoalX(clip, memory, targetClipTime, 1));
        target = motion ? GetMotionX(clip, memory, targetClipTime) : RootProjectedY(targetRoot);
    }
    if (input.m_TargetIndex >= 2)
    {
        // Indices from 2 up select a goal. Under mirroring the opposite side is sampled, since the
        // result is reflected later: index 2 gives goal 0, which becomes 1. Values beyond the last
        // goal are held at 3.
        goal = input.m_TargetIndex - 2;
        if (mirror)
            goal ^= 1;
        if (goal > 3)
            goal = 3;
        targetGoal = GetGoalX(clip, memory, targetClipTime, goal);
    }

    if (!motion)
    {
        // The heights must be lowered before the offsets are applied, because keeping the original
        // height measures from start's final y.
        if (clip.m_HeightFromFeet)
        {
            RootLowestOfFeet(start, math::xformMul(clip.m_StartX, clip.m_LeftFootStartX),
                             math::xformMul(clip.m_StartX, clip.m_RightFootStartX));
            RootLowestOfFeet(stop, stopLeft, stopRight);
            RootLowestOfFeet(prev, math::xformMul(prevRoot, output.m_LeftFootX), math::xformMul(prevRoot, output.m_RightFootX));
            RootLowestOfFeet(cur, math::xformMul(curRoot, pose.m_GoalArray[0].m_X), math::xformMul(curRoot, pose.m_GoalArray[1].m_X));
            // The target stands on its own feet the same way.
            RootLowestOfFeet(target, targetLeft, targetRight);
        }
        xform* const others[] = {&stop, &prev, &cur, &target};
        RootApplyRootOffsets(clip, start, others, 4);
        output.m_PivotWeight = clip.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // From here the roots are relative to the motion transforms: a root at 3.1 with cur at 3.0
    // becomes 0.1. The loop correction below works on these relative roots, so it must come after.
    prevRoot = math::xformInvMulNoScale(prev, prevRoot);
    curRoot = math::xformInvMulNoScale(cur, curRoot);
    targetRoot = math::xformInvMulNoScale(target, targetRoot);

    if (clip.m_LoopTime && clip.m_LoopBlend)
    {
        HumanPose scaled;
        // The delta pose is added in proportion to the cycle fraction: nothing at 0, a quarter at
        // 0.25, all of it at 1, where the pose meets the clip's start. The previous feet use the
        // previous fraction.
        HumanPoseScale(scaled, deltaPose, t.curU);
        HumanPoseAdd(pose, pose, scaled);
        const float4 prevW(t.prevU, t.prevU, t.prevU, t.prevU);
        const float4 curW(t.curU, t.curU, t.curU, t.curU);
        const float4 targetW(targetU, targetU, targetU, targetU);
        output.m_LeftFootX = math::xformMul(output.m_LeftFootX, math::xformWeight(deltaPose.m_GoalArray[0].m_X, prevW));
        output.m_RightFootX = math::xformMul(output.m_RightFootX, math::xformWeight(deltaPose.m_GoalArray[1].m_X, prevW));
        // h takes the relative root at the clip's end to the one at its start, so full weight
        // closes the gap over the loop.
        const xform h = math::xformInvMulNoScale(math::xformInvMulNoScale(stop, stopRoot), math::xformInvMulNoScale(start, clip.m_StartX));
        prevRoot = math::xformMul(prevRoot, math::xformWeight(h, prevW));
        curRoot = math::xformMul(curRoot, math::xformWeight(h, curW));
        // The target's correction follows its own cycle time, as the goal's.
        targetRoot = math::xformMul(targetRoot, math::xformWeight(h, targetW));
        // A target in another cycle is moved by one start-to-stop motion for each whole cycle
        // between it and the current time.
        target = math::xformMul(target, math::xformPow(math::xformInvMulNoScale(start, stop), RootWholeCycles(targetCycles - t.curCycles)));
        if (goal >= 0)
            targetGoal = math::xformMul(targetGoal, math::xformWeight(deltaPose.m_GoalArray[goal].m_X, targetW));
    }

    // This replaces the root that HumanPoseAdd produced, as curRoot carries its own correction.
    // The goals then go from root space to motion space; blending them after this would apply
    // their correction in the wrong space.
    pose.m_RootX = curRoot;
    for (HumanGoal& g : pose.m_GoalArray)
        g.m_X = math::xformMul(curRoot, g.m_X);
    output.m_LeftFootX = math::xformMul(prevRoot, output.m_LeftFootX);
    output.m_RightFootX = math::xformMul(prevRoot, output.m_RightFootX);

    xform delta = RootLoopOrStepDelta(clip, input, t, cur, prev, start, stop);
    RootReduceDelta(clip, delta, !motion);
    output.m_TargetX = math::xformInvMulNoScale(cur, target);

    if (mirror)
    {
        HumanPoseMirror(pose);
        delta = math::xformMirror(delta);
        // The left foot is saved first because the next line overwrites it and the right foot
        // needs it.
        const xform left = output.m_LeftFootX;
        output.m_LeftFootX = RootMirrorFoot(output.m_RightFootX);
        output.m_RightFootX = RootMirrorFoot(left);
        output.m_TargetX = math::xformMirror(output.m_TargetX);
        if (input.m_TargetIndex >= 1)
            targetRoot = math::xformMirror(targetRoot);
        if (input.m_TargetIndex >= 2)
        {
            targetGoal = math::xformMirror(targetGoal);
            // Indices 4 and up, the hands, get a half turn about z; the feet get one about y, as
            // in RootMirrorFoot.
            const float4 turn = input.m_TargetIndex >= 4 ? float4(0, 0, 1, 0) : float4(0, 1, 0, 0);
            targetGoal.q = math::QuatNormalize(math::QuatMul(targetGoal.q, turn));
        }
    }
    // The target is built as a chain: index 0 stops at the motion, 1 adds the root, 2 and up add
    // the goal too. Each link was mirrored beforehand, so the product is mirrored as a whole.
    if (input.m_TargetIndex >= 1)
        output.m_TargetX = math::xformMul(output.m_TargetX, targetRoot);
    if (input.m_TargetIndex >= 2)
        output.m_TargetX = math::xformMul(output.m_TargetX, targetGoal);

    output.m_MotionX = cur;
    RootSetTimeAndVelocities(clip, input, delta, output);

    const float dt = output.m_DeltaTime;
    // Without a usable duration the speeds are set to 0, not to infinity or NaN.
    if (dt == 0 || !std::isfinite(dt))
    {
        output.m_LeftFootSpeedT = output.m_LeftFootSpeedQ = output.m_RightFootSpeedT = output.m_RightFootSpeedQ = 0;
        return;
    }
    RootFootSpeed(output.m_LeftFootX, delta, pose.m_GoalArray[0].m_X, dt, output.m_LeftFootSpeedT, output.m_LeftFootSpeedQ);
    RootFootSpeed(output.m_RightFootX, delta, pose.m_GoalArray[1].m_X, dt, output.m_RightFootSpeedT, output.m_RightFootSpeedQ);
}

void EvaluateClipSampleMotion(ClipMemory& memory, const ClipMuscleConstant& clip, const director::AnimationClipSample& sample,
                              const float* values, MotionOutput& motion, HumanPose* pose)
{
    // The target fields keep their defaults, index 0 and time 1, so the human path aims at the
    // motion at the clip's end.
    ClipInput input;
    input.m_Time = sample.normalizedTime;
    input.m_PreviousTime = sample.previousNormalizedTime;
    input.m_Speed = sample.speed;
    input.m_Mirror = sample.mirror;
    input.m_CycleOffset = sample.cycleOffset;
    // Otherwise a pose that was passed in is left untouched.
    if (pose != nullptr && HasRootCurves(clip))
    {
        EvaluateClipPrevX(memory, clip, input, motion);
        EvaluateHumanClip(clip, input, values, motion, *pose, memory);
    }
    else
        EvaluateClipRootMotion(memory, clip, input, motion);
}
