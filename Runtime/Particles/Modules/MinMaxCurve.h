#pragma once
// A particle value that is a constant, a curve, or a random blend of two
// constants or two curves, evaluated at a normalized time with a per-particle
// random value. Curves of at most three keys spanning [0, 1] get a cubic fast
// form (TwoSegmentCurve); the others go through the animation curve.
// Threading: evaluation and the range functions read only, except
// EvaluateSlow, which writes the curve's evaluation cache: one curve is
// evaluated by one thread at a time. Rebuilding happens on the main thread.
// Nothing here reports errors or clamps values.
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"

enum MinMaxCurveMode
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveCurve = 1,
    kMinMaxCurveRandomCurves = 2,
    kMinMaxCurveRandomScalars = 3
};

// Grows (x = min, y = max) by v.
inline void ExpandMinMax(Vector2f& range, float v)
{
    if (v < range.x)
        range.x = v;
    if (v > range.y)
        range.y = v;
}

// Real roots of a·x³ + b·x² + c·x + d; returns how many were written.
int CubicRoots(float a, float b, float c, float d, float roots[3]);

// Grows range by the exact value range of curve.
void CurveValueMinMax(Vector2f& range, const AnimationCurve& curve);

// Two cubics: segment 0 in t over [0, splitTime], segment 1 in
// (t - splitTime) over the rest. Coefficients: cubic, quadratic, linear, constant.
struct TwoSegmentCurve
{
    float segment0[4] = {0, 0, 0, 0};
    float segment1[4] = {0, 0, 0, 0};
    float splitTime = 1.0f;
    float integralAtSplit = 0.0f;

    // False (and this unchanged) for curves the fast form cannot hold.
    bool BuildFromCurve(const AnimationCurve& curve, float scale);

    // Always inline: the module loops call it per particle, and the call
    // costs more than the cubic.
    [[gnu::always_inline]] float Evaluate(float t) const
    {
        if (t > splitTime)
        {
            const float d = t - splitTime;
            return ((segment1[0] * d + segment1[1]) * d + segment1[2]) * d + segment1[3];
        }
        return ((segment0[0] * t + segment0[1]) * t + segment0[2]) * t + segment0[3];
    }

    // Turn a copy into its first or second integral form.
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    // On the integral forms: (min, max) over [0, 1], always containing 0.
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
};

// Up to eight cubics, each in the time since its start, for curves the fast
// form cannot hold; built on the stack inside one module update.
struct MultiSegmentCurve
{
    enum
    {
        kMaxSegments = 8
    };
    float segments[kMaxSegments][4];
    float integrals[kMaxSegments];
    float doubleIntegrals[kMaxSegments];
    float segmentEnds[kMaxSegments];
    int segmentCount;

    MultiSegmentCurve();

    // Callers check IsValidCurve first.
    void BuildFromCurve(const AnimationCurve& curve, float scale);
    static bool IsValidCurve(const AnimationCurve& curve);
    void CalculateIntegrals();
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;

private:
    float SegmentStart(int i) const { return i == 0 ? 0.0f : segmentEnds[i - 1]; }
    float Polynomial(int i, float x) const { return ((segments[i][0] * x + segments[i][1]) * x + segments[i][2]) * x + segments[i][3]; }
};

// The max and min sides of a MinMaxCurve, max first.
struct TwoSegmentCurvePair
{
    TwoSegmentCurve max;
    TwoSegmentCurve min;
    void Integrate()
    {
        max.Integrate();
        min.Integrate();
    }
    void DoubleIntegrate()
    {
        max.DoubleIntegrate();
        min.DoubleIntegrate();
    }
};

struct MultiSegmentCurvePair
{
    MultiSegmentCurve max;
    MultiSegmentCurve min;
    void Integrate()
    {
        max.Integrate();
        min.Integrate();
    }
    void DoubleIntegrate()
    {
        max.DoubleIntegrate();
        min.DoubleIntegrate();
    }
};

// Replaces the curve's keys by (0, v) and (1, v) with flat tangents and
// builds its fast form with scale 1.
void SetCurveConstant(AnimationCurve& curve, TwoSegmentCurve& fast, float v);

class MinMaxCurve
{
public:
    MinMaxCurve();

    static const char* GetTypeString() { return "MinMaxCurve"; }

    float Evaluate(float t, float r) const
    {
        if (minMaxState == kMinMaxCurveScalar)
            return scalar;
        if (minMaxState == kMinMaxCurveRandomScalars)
            return EvaluateRandomScalars(r);
        if (!isOptimized)
            return EvaluateSlow(t, r);
        const float lo = minPolynomial.Evaluate(t);
        const float hi = maxPolynomial.Evaluate(t);
        return (1.0f - r) * lo + r * hi;
    }
    float EvaluateSlow(float t, float r) const;

    // Rebuilds both fast forms and isOptimized; returns isOptimized.
    bool BuildCurves();

    Vector2f FindMinMax() const;
    Vector2f FindMinMaxIntegrated() const;
    Vector2f FindMinMaxDoubleIntegrated() const;
    bool FitsMultiSegmentCurve() const;
    void BuildMultiSegmentCurves(MultiSegmentCurvePair& out) const;

    float GetScalar() const { return scalar; }
    // Stores the value and rebuilds the fast forms; no clamping.
    void SetScalar(float value)
    {
        scalar = value;
        BuildCurves();
    }
    MinMaxCurveMode GetMode() const { return MinMaxCurveMode(minMaxState); }
    void SetMode(int mode)
    {
        minMaxState = int16_t(mode);
        BuildCurves();
    }
    bool IsOptimized() const { return isOptimized; }
    const TwoSegmentCurve& GetMaxPolynomial() const { return maxPolynomial; }
    const TwoSegmentCurve& GetMinPolynomial() const { return minPolynomial; }
    // Callers that change keys call BuildCurves afterwards.
    AnimationCurve& GetMaxCurve() { return maxCurve; }
    AnimationCurve& GetMinCurve() { return minCurve; }
    const AnimationCurve& GetMaxCurve() const { return maxCurve; }
    const AnimationCurve& GetMinCurve() const { return minCurve; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    bool UsesMinCurve() const { return minMaxState == kMinMaxCurveRandomCurves || minMaxState == kMinMaxCurveRandomScalars; }
    float EvaluateRandomScalars(float r) const;

    TwoSegmentCurve maxPolynomial;
    TwoSegmentCurve minPolynomial;
    float scalar;
    int16_t minMaxState;
    bool isOptimized;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;
};

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if (transfer.IsReading())
        BuildCurves();
}
