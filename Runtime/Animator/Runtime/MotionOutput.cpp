/*
 * Mixes the root motion of several evaluated clips into one caller-owned record, either one clip
 * over another or as a weighted sum. A sum has a fixed order: clear the record, add each source
 * with its weight, then end the blend with the total of those weights. The flags and the mask
 * choose which groups of fields take part, and they must be the same in every step, or a group is
 * summed but not finished. The delta functions at the end turn velocities into one step's movement
 * and back.
 */
#include "Runtime/Animator/Runtime/MotionOutput.h"

#include <algorithm>
#include <cmath>

using math::float4;
using math::xform;

namespace
{
float MotionDot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// A zero or unusable sum has no direction to normalise: the identity.
float4 MotionNormalizeOrIdentity(const float4& q)
{
    // The comparison is negated so that a NaN sum also takes the identity branch; an infinite one
    // is caught by isfinite.
    const float d = MotionDot(q, q);
    if (!(d > 1e-30f) || !std::isfinite(d))
        return float4(0, 0, 0, 1);
    return math::QuatNormalize(q);
}

// Velocities and gravity weight matter to extracted root motion and to a humanoid whose root is in
// the mask. The motion transforms have a stricter test in the callers: they need rootMotion
// itself.
bool MotionProcessesRoot(bool rootMotion, bool human, const HumanPoseMask& mask)
{
    return rootMotion || (human && mask.test(human::kMaskRootIndex));
}

void MotionAddX(xform& dst, const xform& src, float w)
{
    dst.t = dst.t + src.t * w;
    // q and -q are the same rotation, but summed with opposite signs they cancel. Each source is
    // therefore flipped to the side of the running sum. The sum is not unit length until
    // MotionOutputBlendEnd normalises it, and the scale is not touched.
    const float4 q = std::signbit(MotionDot(src.q, dst.q)) ? -src.q : src.q;
    dst.q = dst.q + q * w;
}

template<class F>
void MotionForEachHumanX(MotionOutput& dst, const MotionOutput& src, const HumanPoseMask& mask, F f)
{
    if (mask.test(human::kMaskRootIndex))
    {
        f(dst.m_PrevRootX, src.m_PrevRootX);
        f(dst.m_TargetX, src.m_TargetX);
    }
    // Goals 0 and 1 are the feet. The record has no transforms for the hand goals, so their mask
    // bits have no effect here.
    if (mask.test(human::kMaskGoalStartIndex + 0))
        f(dst.m_LeftFootX, src.m_LeftFootX);
    if (mask.test(human::kMaskGoalStartIndex + 1))
        f(dst.m_RightFootX, src.m_RightFootX);
}

// Speeds are not weighted: the fastest source wins, even one mixed in at weight 0. That is why
// MotionOutputBlendEnd does not divide them.
void MotionMaxFootSpeeds(MotionOutput& dst, const MotionOutput& src)
{
    dst.m_LeftFootSpeedT = std::max(dst.m_LeftFootSpeedT, src.m_LeftFootSpeedT);
    dst.m_LeftFootSpeedQ = std::max(dst.m_LeftFootSpeedQ, src.m_LeftFootSpeedQ);
    dst.m_RightFootSpeedT = std::max(dst.m_RightFootSpeedT, src.m_RightFootSpeedT);
    dst.m_RightFootSpeedQ = std::max(dst.m_RightFootSpeedQ, src.m_RightFootSpeedQ);
}
} // namespace

void MotionOutputReset(MotionOutput& o)
{
    o.m_DeltaTime = 0;
    o.m_Velocity = float4();
    o.m_AngularVelocity = float4();
    o.m_GravityWeight = 0;
    o.m_PivotWeight = 0;
    for (xform* x : {&o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_PrevRootX, &o.m_LeftFootX, &o.m_RightFootX, &o.m_TargetX})
        *x = xform();
}

void MotionOutputClear(MotionOutput& o)
{
    o.m_Velocity = float4();
    o.m_AngularVelocity = float4();
    for (xform* x : {&o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_PrevRootX, &o.m_LeftFootX, &o.m_RightFootX, &o.m_TargetX})
    {
        x->t = float4();
        // The rotation must start at zero, not at the identity, which would count in the sum like
        // an extra source of weight 1.
        x->q = float4();
        x->s = float4(1, 1, 1, 1);
    }
    o.m_GravityWeight = 0;
    o.m_PivotWeight = 0;
    o.m_LeftFootSpeedT = o.m_LeftFootSpeedQ = o.m_RightFootSpeedT = o.m_RightFootSpeedQ = 0;
}

void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool rootMotion, bool human, const HumanPoseMask& mask)
{
    if (MotionProcessesRoot(rootMotion, human, mask))
    {
        dst.m_Velocity = src.m_Velocity;
        dst.m_AngularVelocity = src.m_AngularVelocity;
        dst.m_GravityWeight = src.m_GravityWeight;
        if (rootMotion)
        {
            dst.m_MotionX = src.m_MotionX;
            dst.m_MotionStartX = src.m_MotionStartX;
            dst.m_MotionStopX = src.m_MotionStopX;
        }
    }
    if (!human)
        return;
    MotionForEachHumanX(dst, src, mask, [](xform& d, const xform& s) { d = s; });
    // Pivot weight and foot speeds depend on the human flag alone, not on the mask.
    dst.m_PivotWeight = src.m_PivotWeight;
    dst.m_LeftFootSpeedT = src.m_LeftFootSpeedT;
    dst.m_LeftFootSpeedQ = src.m_LeftFootSpeedQ;
    dst.m_RightFootSpeedT = src.m_RightFootSpeedT;
    dst.m_RightFootSpeedQ = src.m_RightFootSpeedQ;
}

void MotionOutputAdd(MotionOutput& dst, const MotionOutput& src, float w, bool rootMotion, bool human, const HumanPoseMask& mask)
{
    if (MotionProcessesRoot(rootMotion, human, mask))
    {
        // Velocities are plain weighted sums that are not divided later. Two sources of speed 2 at
        // weight 0.25 each give 1, so missing weight slows the motion.
        dst.m_Velocity = dst.m_Velocity + src.m_Velocity * w;
        dst.m_AngularVelocity = dst.m_AngularVelocity + src.m_AngularVelocity * w;
        dst.m_GravityWeight += src.m_GravityWeight * w;
        if (rootMotion)
        {
            MotionAddX(dst.m_MotionX, src.m_MotionX, w);
            MotionAddX(dst.m_MotionStartX, src.m_MotionStartX, w);
            MotionAddX(dst.m_MotionStopX, src.m_MotionStopX, w);
        }
    }
    if (!human)
        return;
    MotionForEachHumanX(dst, src, mask, [w](xform& d, const xform& s) { MotionAddX(d, s, w); });
    dst.m_PivotWeight += src.m_PivotWeight * w;
    MotionMaxFootSpeeds(dst, src);
}

void MotionOutputBlend(MotionOutput& dst, const MotionOutput& src, float w, bool rootMotion, bool human, const HumanPoseMask& mask)
{
    // Full weight, and also a NaN weight, becomes a copy, which replaces the foot speeds instead
    // of keeping the larger ones. Weights below 0 are not clamped.
    if (!(w < 1.0f))
    {
        MotionOutputCopy(dst, src, rootMotion, human, mask);
        return;
    }
    if (!rootMotion && !human)
        return;
    if (MotionProcessesRoot(rootMotion, human, mask))
    {
        dst.m_Velocity = dst.m_Velocity + (src.m_Velocity - dst.m_Velocity) * w;
        dst.m_AngularVelocity = dst.m_AngularVelocity + (src.m_AngularVelocity - dst.m_AngularVelocity) * w;
        dst.m_GravityWeight += (src.m_GravityWeight - dst.m_GravityWeight) * w;
        if (rootMotion)
        {
            dst.m_MotionX = math::xformBlend(dst.m_MotionX, src.m_MotionX, w);
            dst.m_MotionStartX = math::xformBlend(dst.m_MotionStartX, src.m_MotionStartX, w);
            dst.m_MotionStopX = math::xformBlend(dst.m_MotionStopX, src.m_MotionStopX, w);
        }
    }
    if (!human)
        return;
    MotionForEachHumanX(dst, src, mask, [w](xform& d, const xform& s) { d = math::xformBlend(d, s, w); });
    dst.m_PivotWeight += (src.m_PivotWeight - dst.m_PivotWeight) * w;
    MotionMaxFootSpeeds(dst, src);
}

void MotionOutputBlendEnd(MotionOutput& o, bool rootMotion, bool human, const HumanPoseMask& mask, float weightSum)
{
    if (MotionProcessesRoot(rootMotion, human, mask) && weightSum > 0)
        o.m_GravityWeight /= weightSum;
    // The missing weight becomes identity rotation. With a sum of 0.6, a half turn about y added
    // as (0, 0.6, 0, 0) becomes (0, 0.6, 0, 0.4), about 113 degrees after normalising. Sums above
    // 1 add nothing.
    const float4 d(0, 0, 0, std::clamp(1.0f - weightSum, 0.0f, 1.0f));
    if (rootMotion)
        for (xform* x : {&o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX})
            x->q = MotionNormalizeOrIdentity(x->q + d);
    if (!human)
        return;
    // The record is passed as its own source only to reuse the mask tests; the second argument is
    // ignored.
    MotionForEachHumanX(o, o, mask, [&d](xform& x, const xform&) { x.q = MotionNormalizeOrIdentity(x.q + d); });
    if (weightSum > 0)
        o.m_PivotWeight /= weightSum;
}

float4 GetDeltaPosition(const MotionOutput& o) { return o.m_Velocity * o.m_DeltaTime; }
float4 GetDeltaRotation(const MotionOutput& o) { return math::QuatExp(o.m_AngularVelocity * o.m_DeltaTime); }

xform GetDeltaX(const MotionOutput& o)
{
    xform x;
    x.t = GetDeltaPosition(o);
    x.q = GetDeltaRotation(o);
    return x;
}

// A displacement of 0.5 over 0.25 seconds stores velocity 2. Without a usable delta time the
// velocity is 0 and the displacement is lost.
void SetDeltaPosition(MotionOutput& o, const float4& displacement) { o.m_Velocity = displacement * MotionInverseDeltaTime(o.m_DeltaTime); }
