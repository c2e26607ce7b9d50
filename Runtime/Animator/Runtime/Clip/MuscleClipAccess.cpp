#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"

#include <cmath>

using math::float4;
using math::xform;

namespace
{
constexpr float AccesskDefaults[7] = {0, 0, 0, 0, 0, 0, 1};

SInt32 AccessCurveOf(const ClipMuscleConstant& clip, int index) { return clip.m_IndexArray[index]; }

UInt32 AccessCurveCount(const ClipMuscleConstant& clip) { return clip.m_Clip.IsNull() ? 0 : clip.m_Clip->GetCurveCount(); }

// The seven components of the transform stored from index on.
template<class Read>
xform AccessReadX(const ClipMuscleConstant& clip, int index, Read read)
{
    float v[7];
    for (int i = 0; i < 7; ++i)
    {
        const SInt32 curve = AccessCurveOf(clip, index + i);
        v[i] = curve < 0 ? AccesskDefaults[i] : read(UInt32(curve), AccesskDefaults[i]);
    }
    xform x;
    x.t = float4(v[0], v[1], v[2], 0);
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
        if (curve >= 0 && UInt32(curve) < count)
            curves[read++] = UInt32(curve);
    }
    float sampled[7];
    if (read != 0)
        EvaluateClipAtIndices(*clip.m_Clip, time, memory, curves, read, sampled);
    UInt32 next = 0;
    return AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[next++] : fallback; });
}

// AccessReadAtTime at two times, the curves listed once.
void AccessReadAtTimes(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, int index, xform& first,
                       xform& second)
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
        EvaluateClipAtIndices(*clip.m_Clip, firstTime, memory, curves, read, sampled[0]);
        EvaluateClipAtIndices(*clip.m_Clip, secondTime, memory, curves, read, sampled[1]);
    }
    UInt32 next = 0;
    first = AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[0][next++] : fallback; });
    next = 0;
    second = AccessReadX(clip, index, [&](UInt32 curve, float fallback) { return curve < count ? sampled[1][next++] : fallback; });
}

xform AccessReadDelta(const ClipMuscleConstant& clip, int index, bool stop)
{
    return AccessReadX(clip, index, [&](UInt32 curve, float fallback) {
        if (curve >= clip.m_ValueArrayDelta.size())
            return fallback;
        const ValueDelta& d = clip.m_ValueArrayDelta[curve];
        return stop ? d.m_Stop : d.m_Start;
    });
}

bool AccessAnyMapped(const ClipMuscleConstant& clip, int index)
{
    for (int i = 0; i < 7; ++i)
        if (AccessCurveOf(clip, index + i) >= 0)
            return true;
    return false;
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
        const xform x = readX(kGoalIndex + 7 * g);
        pose.m_GoalArray[g].m_X.t = x.t;
        pose.m_GoalArray[g].m_X.q = x.q;
    }
    for (int i = 0; i < human::kBodyDoFCount; ++i)
        pose.m_DoFArray[i] = v(kDoFIndex + i, 0.0f);
    for (int i = 0; i < human::kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = v(kLeftHandIndex + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = v(kRightHandIndex + i, 0.0f);
    }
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
    return AccessReadAtTime(clip, memory, clipTime, clipaccess::kGoalIndex + 7 * goal);
}
void GetMotionXPair(const ClipMuscleConstant& clip, ClipMemory& memory, float firstTime, float secondTime, xform& first, xform& second)
{
    AccessReadAtTimes(clip, memory, firstTime, secondTime, clipaccess::kMotionIndex, first, second);
}
void GetMotionStartStopX(const ClipMuscleConstant& clip, xform& start, xform& stop)
{
    const size_t deltas = clip.m_ValueArrayDelta.size();
    float v[2][7];
    for (int i = 0; i < 7; ++i)
    {
        v[0][i] = v[1][i] = AccesskDefaults[i];
        const SInt32 curve = AccessCurveOf(clip, clipaccess::kMotionIndex + i);
        if (curve >= 0 && UInt32(curve) < deltas)
        {
            const ValueDelta& d = clip.m_ValueArrayDelta[UInt32(curve)];
            v[0][i] = d.m_Start;
            v[1][i] = d.m_Stop;
        }
    }
    xform* const out[2] = {&start, &stop};
    for (int k = 0; k < 2; ++k)
    {
        out[k]->t = float4(v[k][0], v[k][1], v[k][2], 0);
        out[k]->q = math::QuatNormalize(float4(v[k][3], v[k][4], v[k][5], v[k][6]));
        out[k]->s = xform().s;
    }
}
xform GetMotionStartX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kMotionIndex, false); }
xform GetMotionStopX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kMotionIndex, true); }
xform GetRootStartX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kRootIndex, false); }
xform GetRootStopX(const ClipMuscleConstant& clip) { return AccessReadDelta(clip, clipaccess::kRootIndex, true); }
bool HasMotionCurves(const ClipMuscleConstant& clip) { return AccessAnyMapped(clip, clipaccess::kMotionIndex); }
bool HasRootCurves(const ClipMuscleConstant& clip) { return AccessAnyMapped(clip, clipaccess::kRootIndex); }

void GetHumanPose(const ClipMuscleConstant& clip, const float* values, HumanPose& pose)
{
    const UInt32 count = AccessCurveCount(clip);
    AccessFillPose(clip, pose, [&](int index, float fallback) {
        const SInt32 curve = AccessCurveOf(clip, index);
        return curve < 0 || UInt32(curve) >= count ? fallback : values[curve];
    });
}

void GetHumanPoseStart(const ClipMuscleConstant& clip, HumanPose& pose)
{
    AccessFillPose(clip, pose, [&](int index, float fallback) {
        const SInt32 curve = AccessCurveOf(clip, index);
        return curve < 0 || UInt32(curve) >= clip.m_ValueArrayDelta.size() ? fallback : clip.m_ValueArrayDelta[curve].m_Start;
    });
}
