/*
 * Builds transforms and humanoid poses from single curves, looked up through the clip's index
 * array. Readers differ only in where a value comes from: the clip sampled at a time, a caller's
 * array of sampled values, or the stored start and stop values. The transform readers go through
 * AccessReadX and the pose readers through AccessFillPose, both of which supply defaults for
 * components without a usable curve and normalise rotations.
 */
#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"

#include <cmath>

using math::float4;
using math::xform;

namespace
{
// Three translations, then a rotation's x, y, z and w: a fully unmapped transform reads as no
// movement and no turn.
constexpr float AccesskDefaults[7] = {0, 0, 0, 0, 0, 0, 1};

SInt32 AccessCurveOf(const ClipMuscleConstant& clip, int index) { return clip.m_IndexArray[index]; }

// A null clip counts no curves, which also keeps the readers below from dereferencing it.
UInt32 AccessCurveCount(const ClipMuscleConstant& clip) { return clip.m_Clip.IsNull() ? 0 : clip.m_Clip->GetCurveCount(); }

// The seven components of the transform stored from index on.
template<class Read>
xform AccessReadX(const ClipMuscleConstant& clip, int index, Read read)
{
    float v[7];
    for (int i = 0; i < 7; ++i)
    {
        const SInt32 curve = AccessCurveOf(clip, index + i);
        // read is called in component order and only for mapped curves; the readers that count
        // through their samples rely on this.
        v[i] = curve < 0 ? AccesskDefaults[i] : read(UInt32(curve), AccesskDefaults[i]);
    }
    xform x;
    x.t = float4(v[0], v[1], v[2], 0);
    // The four components come from separate curves, so their length need not be 1.
    x.q = math::QuatNormalize(float4(v[3], v[4], v[5], v[6]));
    return x;
}

// The seven curves read together: the clip's time is located once.
xform AccessReadAtTime(const ClipMuscleConstant& clip, ClipMemory& memory, float time, int index)
{
    const UInt32 count = AccessCurveCount(clip);
    UInt32 curves[7];
    UInt32 read = 0;
    for (int i = 0; i < 7; ++i)
    {
        const SInt32 curve = AccessCurveOf(clip, index + i);
        // Keeps the usable curves packed together, so sampled has no gaps for unmapped or
        // out-of-range components.
        if (curve >= 0 && UInt32(curve) < count)
            curves[read++] = UInt32(curve);
    }
    float sampled[7];
    if (read != 0)
        EvaluateClipAtIndices(*clip.m_Clip, time, memory, curves, read, sampled);
    UInt32 next = 0;
    // Values are handed out in the order they were listed, so this test must match the filter
    // above. With 8 curves and indices 4, -1, 9, only curve 4 was sampled: it fills the first
    // component and the other two take defaults.
    return AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[next++] : fallback; });
}

} // namespace

// AccessReadAtTime at two times, the curves listed once. Out of line, so
// the dense case does not pay for its frame.
void clipaccess::detail::ReadAtTimes(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, int index,
                                     xform& first, xform& second)
{
    const UInt32 count = AccessCurveCount(clip);
    UInt32 curves[7];
    UInt32 read = 0;
    for (int i = 0; i < 7; ++i)
    {
        const SInt32 curve = AccessCurveOf(clip, index + i);
        if (curve >= 0 && UInt32(curve) < count)
            curves[read++] = UInt32(curve);
    }
    float sampled[2][7];
    if (read != 0)
    {
        // Both times go through the same ClipMemory, first time first.
        EvaluateClipAtIndices(*clip.m_Clip, firstTime, memory, curves, read, sampled[0]);
        EvaluateClipAtIndices(*clip.m_Clip, secondTime, memory, curves, read, sampled[1]);
    }
    UInt32 next = 0;
    first = AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[0][next++] : fallback; });
    // The second transform starts again at the front of its own row.
    next = 0;
    second = AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[1][next++] : fallback; });
}

namespace
{

xform AccessReadDelta(const ClipMuscleConstant& clip, int index, bool stop)
{
    return AccessReadX(clip, index, [&](UInt32 curve, float fallback) {
        // The limit here is the size of the delta array, not the curve count, so the clip's curve
        // data is never touched.
        if (curve >= clip.m_ValueArrayDelta.size())
            return fallback;
        const ValueDelta& d = clip.m_ValueArrayDelta[curve];
        return stop ? d.m_Stop : d.m_Start;
    });
}

template<class Value>
void AccessFillPose(const ClipMuscleConstant& clip, HumanPose& pose, Value v)
{
    using namespace clipaccess;
    auto readX = [&](int index) {
        float c[7];
        for (int i = 0; i < 7; ++i)
            c[i] = v(index + i, AccesskDefaults[i]);
        xform x;
        x.t = float4(c[0], c[1], c[2], 0);
        x.q = math::QuatNormalize(float4(c[3], c[4], c[5], c[6]));
        return x;
    };
    pose.m_RootX = readX(kRootIndex);
    for (int g = 0; g < human::kLastGoal; ++g)
    {
        // Each goal takes seven entries: goal 2 starts at 14 + 14 = 28. Only t and q are written,
        // so a goal's scale stays as the caller left it, while the root is replaced whole.
        const xform x = readX(kGoalIndex + 7 * g);
        pose.m_GoalArray[g].m_X.t = x.t;
        pose.m_GoalArray[g].m_X.q = x.q;
    }
    for (int i = 0; i < human::kBodyDoFCount; ++i)
        pose.m_DoFArray[i] = v(kDoFIndex + i, 0.0f);
    for (int i = 0; i < human::kHandDoFCount; ++i)
    {
        // The two hands run in parallel, 20 entries apart: finger value 3 reads entries 97 and
        // 117.
        pose.m_LeftHandPose.m_DoFArray[i] = v(kLeftHandIndex + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = v(kRightHandIndex + i, 0.0f);
    }
    // Three entries for each translation: number 2 reads 140, 141 and 142.
    for (int i = 0; i < human::kTDoFCount; ++i)
        pose.m_TDoFArray[i] = float4(v(kTDoFIndex + 3 * i, 0.0f), v(kTDoFIndex + 3 * i + 1, 0.0f), v(kTDoFIndex + 3 * i + 2, 0.0f), 0);
    (void)clip;
}
} // namespace

xform GetMotionX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime)
{
    return AccessReadAtTime(clip, memory, clipTime, clipaccess::kMotionIndex);
}
xform GetRootX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime)
{
    return AccessReadAtTime(clip, memory, clipTime, clipaccess::kRootIndex);
}
xform GetGoalX(const ClipMuscleConstant& clip, ClipMemory& memory, float clipTime, int goal)
{
    // goal is not range-checked; one past the last would read entries that belong to the muscles.
    return AccessReadAtTime(clip, memory, clipTime, clipaccess::kGoalIndex + 7 * goal);
}
xform GetMotionStartX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kMotionIndex, false); }
xform GetMotionStopX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kMotionIndex, true); }
xform GetRootStartX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kRootIndex, false); }
xform GetRootStopX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kRootIndex, true); }

void GetHumanPose(const ClipMuscleConstant& clip, const float* values, HumanPose& pose)
{
    const UInt32 count = AccessCurveCount(clip);
    AccessFillPose(clip, pose, [&](int index, float fallback) {
        const SInt32 curve = AccessCurveOf(clip, index);
        // values is indexed by curve number, so it must hold a float for each of the clip's
        // curves; curves outside that range never reach it.
        return curve < 0 || UInt32(curve) >= count ? fallback : values[curve];
    });
}

void GetHumanPoseStart(const ClipMuscleConstant& clip, HumanPose& pose)
{
    AccessFillPose(clip, pose, [&](int index, float fallback) {
        const SInt32 curve = AccessCurveOf(clip, index);
        // The negative test and the size test both come before the array access, so an empty delta
        // array gives a pose of defaults.
        return curve < 0 || UInt32(curve) >= clip.m_ValueArrayDelta.size() ? fallback : clip.m_ValueArrayDelta[curve].m_Start;
    });
}
