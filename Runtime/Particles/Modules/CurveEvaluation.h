#pragma once
// Small evaluation helpers the curve-driven modules share. Any thread.
#include "Runtime/Particles/Modules/MinMaxCurve.h"

inline bool UsesRandomBlend(const MinMaxCurve& c)
{
    return c.GetMode() == kMinMaxCurveRandomCurves || c.GetMode() == kMinMaxCurveRandomScalars;
}

inline float BlendByRandom(float lo, float hi, float r) { return (1.0f - r) * lo + r * hi; }
