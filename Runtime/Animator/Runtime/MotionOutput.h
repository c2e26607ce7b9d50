#pragma once
// The root motion of one evaluated clip (elapsed time, velocities, the
// transforms they came from, feet and match target) and the weighted mixes
// the animator and its playables make of several. Plain values on caller-
// owned records: any thread, one record per thread, nothing allocates, no
// error reports. A zero (or not finite) m_DeltaTime gives zero velocities.
#include <cmath>

#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/XForm.h"

struct MotionOutput
{
    float m_DeltaTime = 0;
    math::float4 m_Velocity;
    math::float4 m_AngularVelocity;
    math::xform m_PrevMotionX;
    math::xform m_MotionX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    math::xform m_PrevRootX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    math::xform m_TargetX;
    float m_GravityWeight = 0;
    float m_PivotWeight = 0;
    float m_LeftFootSpeedT = 0;
    float m_LeftFootSpeedQ = 0;
    float m_RightFootSpeedT = 0;
    float m_RightFootSpeedQ = 0;
};

// m_PrevMotionX and the foot speeds are left as they were.
void MotionOutputReset(MotionOutput& output);
// Ready for MotionOutputAdd: zero sums, zero rotations, unit scales.
void MotionOutputClear(MotionOutput& output);
void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool rootMotion, bool human, const HumanPoseMask& mask);
void MotionOutputAdd(MotionOutput& dst, const MotionOutput& src, float weight, bool rootMotion, bool human, const HumanPoseMask& mask);
void MotionOutputBlend(MotionOutput& dst, const MotionOutput& src, float weight, bool rootMotion, bool human, const HumanPoseMask& mask);
// Fills the missing weight with the identity rotation; a rotation that sums
// to zero becomes the identity.
void MotionOutputBlendEnd(MotionOutput& output, bool rootMotion, bool human, const HumanPoseMask& mask, float weightSum);

// 1 / dt, or 0 when dt gives no usable rate.
inline float MotionInverseDeltaTime(float dt)
{
    if (!(std::fabs(dt) > 0) || !std::isfinite(dt))
        return 0;
    return 1.0f / dt;
}

math::float4 GetDeltaPosition(const MotionOutput& output);
math::float4 GetDeltaRotation(const MotionOutput& output);
math::xform GetDeltaX(const MotionOutput& output);
// m_DeltaTime must be set first.
void SetDeltaPosition(MotionOutput& output, const math::float4& displacement);
// Inline: every clip's root motion ends here each step.
inline void SetDeltaX(MotionOutput& output, const math::xform& delta)
{
    const float inv = MotionInverseDeltaTime(output.m_DeltaTime);
    output.m_Velocity = delta.t * inv;
    output.m_AngularVelocity = math::QuatToRotationVector(delta.q) * inv;
}
