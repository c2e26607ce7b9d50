#pragma once
// The step rule of curve segments: a segment whose left key leaves with a
// slope of +infinity, or whose right key arrives with one, holds the left
// key's value. Pure functions, any thread; outputs are left unchanged where
// no step applies. A Quaternionf value steps as a whole when any component
// is stepped; its slope steps per component.
#include "Runtime/Math/Curves/Keyframe.h"

inline void ApplySteppedValue(const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs, float& value)
{
    if (IsStepSlope(lhs.outSlope) || IsStepSlope(rhs.inSlope))
        value = lhs.value;
}

inline void ApplySteppedSlope(const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs, float& slope)
{
    if (IsStepSlope(lhs.outSlope) || IsStepSlope(rhs.inSlope))
        slope = std::numeric_limits<float>::infinity();
}

inline void ApplySteppedValue(const KeyframeTpl<Vector3f>& lhs, const KeyframeTpl<Vector3f>& rhs, Vector3f& value)
{
    for (int i = 0; i < 3; ++i)
        if (IsStepSlope(lhs.outSlope[i]) || IsStepSlope(rhs.inSlope[i]))
            value[i] = lhs.value[i];
}

inline void ApplySteppedSlope(const KeyframeTpl<Vector3f>& lhs, const KeyframeTpl<Vector3f>& rhs, Vector3f& slope)
{
    for (int i = 0; i < 3; ++i)
        if (IsStepSlope(lhs.outSlope[i]) || IsStepSlope(rhs.inSlope[i]))
            slope[i] = std::numeric_limits<float>::infinity();
}

inline bool IsSteppedSegment(const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs)
{
    for (int i = 0; i < 4; ++i)
        if (IsStepSlope(lhs.outSlope[i]) || IsStepSlope(rhs.inSlope[i]))
            return true;
    return false;
}

inline void ApplySteppedValue(const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs, Quaternionf& value)
{
    if (IsSteppedSegment(lhs, rhs))
        value = lhs.value;
}

inline void ApplySteppedSlope(const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs, Quaternionf& slope)
{
    for (int i = 0; i < 4; ++i)
        if (IsStepSlope(lhs.outSlope[i]) || IsStepSlope(rhs.inSlope[i]))
            slope[i] = std::numeric_limits<float>::infinity();
}

// coefficients: a, b, c, d of the segment's cubic.
inline void ApplySteppedCache(Quaternionf coefficients[4], const KeyframeTpl<Quaternionf>& lhs, const KeyframeTpl<Quaternionf>& rhs)
{
    if (IsSteppedSegment(lhs, rhs))
    {
        coefficients[0] = coefficients[1] = coefficients[2] = CurveZero<Quaternionf>();
        coefficients[3] = lhs.value;
    }
}
