#include "Runtime/Particles/Modules/MinMaxCurve.h"

#include <cmath>
#include <limits>

namespace
{
// One real root of x³ + A·x² + B·x + C (Cardano, in double precision).
double CubicRealRoot(double A, double B, double C)
{
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    double y;
    if (disc >= 0.0)
    {
        const double s = std::sqrt(disc);
        y = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s);
    }
    else
    {
        // Three real roots: the trigonometric form gives the first.
        const double r = std::sqrt(-p / 3.0);
        const double phi = std::acos(std::fmax(-1.0, std::fmin(1.0, -q / (2.0 * r * r * r))));
        y = 2.0 * r * std::cos(phi / 3.0);
    }
    return y - A / 3.0;
}

int QuadraticRoots(float a, float b, float c, float* roots)
{
    if (std::fabs(a) < 1e-5f)
    {
        if (std::fabs(b) > 1e-5f)
        {
            roots[0] = -c / b;
            return 1;
        }
        return 0;
    }
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f)
        return 0;
    const float root = std::sqrt(disc);
    const float half = 0.5f / a;
    roots[0] = (root - b) * half;
    roots[1] = (-root - b) * half;
    return 2;
}

float Poly(const float* k, float x) { return ((k[0] * x + k[1]) * x + k[2]) * x + k[3]; }

void IntegrateCoefficients(float* k)
{
    k[0] /= 4.0f;
    k[1] /= 3.0f;
    k[2] /= 2.0f;
}

void DoubleIntegrateCoefficients(float* k)
{
    k[0] /= 20.0f;
    k[1] /= 12.0f;
    k[2] /= 6.0f;
    k[3] /= 2.0f;
}

// The integral of the undivided cubic k from 0 to length.
float IntegralOver(const float* k, float length)
{
    return length * (((k[0] / 4.0f * length + k[1] / 3.0f) * length + k[2] / 2.0f) * length + k[3]);
}

bool NearTime(float time, float target) { return std::fabs(time - target) <= 1e-4f; }
}

int CubicRoots(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(a) < 1e-4f)
        return QuadraticRoots(b, c, d, roots);
    const float x0 = float(CubicRealRoot(double(b) / a, double(c) / a, double(d) / a));
    roots[0] = x0;
    return 1 + QuadraticRoots(a, x0 * a + b, x0 * b + c + x0 * x0 * a, roots + 1);
}

void CurveValueMinMax(Vector2f& range, const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    ExpandMinMax(range, curve.GetKey(0).value);
    for (int i = 0; i + 1 < keys; ++i)
    {
        float k[4];
        curve.CalculateSegmentCoefficients(i, i + 1, k);
        const float start = curve.GetKey(i).time;
        const float end = curve.GetKey(i + 1).time;
        float roots[2];
        const int count = QuadraticRoots(3.0f * k[0], 2.0f * k[1], k[2], roots);
        for (int r = 0; r < count; ++r)
        {
            if (roots[r] >= 0.0f && start + roots[r] < end)
                ExpandMinMax(range, Poly(k, roots[r]));
        }
        ExpandMinMax(range, Poly(k, end - start));
    }
}

bool TwoSegmentCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    if (keys >= 2 && (!NearTime(curve.GetKey(0).time, 0.0f) || !NearTime(curve.GetKey(keys - 1).time, 1.0f)))
        return false;
    splitTime = 1.0f;
    integralAtSplit = 0.0f;
    for (int i = 0; i < 4; ++i)
        segment0[i] = segment1[i] = 0.0f;
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        segment0[3] = segment1[3] = curve.GetKey(0).value * scale;
        return true;
    }
    curve.CalculateSegmentCoefficients(0, 1, segment0);
    if (keys == 3)
    {
        curve.CalculateSegmentCoefficients(1, 2, segment1);
        splitTime = curve.GetKey(1).time;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            segment1[i] = segment0[i];
    }
    for (int i = 0; i < 4; ++i)
    {
        segment0[i] *= scale;
        segment1[i] *= scale;
    }
    return true;
}

void TwoSegmentCurve::Integrate()
{
    IntegrateCoefficients(segment0);
    IntegrateCoefficients(segment1);
}

void TwoSegmentCurve::DoubleIntegrate()
{
    integralAtSplit = IntegralOver(segment0, splitTime);
    DoubleIntegrateCoefficients(segment0);
    DoubleIntegrateCoefficients(segment1);
}

float TwoSegmentCurve::EvaluateIntegrated(float t) const
{
    const float t0 = t < splitTime ? t : splitTime;
    const float t1 = t - splitTime > 0.0f ? t - splitTime : 0.0f;
    return t0 * Poly(segment0, t0) + t1 * Poly(segment1, t1);
}

float TwoSegmentCurve::EvaluateDoubleIntegrated(float t) const
{
    const float t0 = t < splitTime ? t : splitTime;
    const float t1 = t - splitTime > 0.0f ? t - splitTime : 0.0f;
    return t0 * t0 * Poly(segment0, t0) + t1 * t1 * Poly(segment1, t1) + integralAtSplit * t1;
}

Vector2f TwoSegmentCurve::FindMinMaxIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    const float* segments[2] = {segment0, segment1};
    const float starts[2] = {0.0f, splitTime};
    const float ends[2] = {splitTime, 1.0f};
    for (int s = 0; s < 2; ++s)
    {
        const float* k = segments[s];
        float roots[3];
        const int count = CubicRoots(k[0] * 4.0f, k[1] * 3.0f, k[2] * 2.0f, k[3], roots);
        for (int r = 0; r < count; ++r)
        {
            const float x = roots[r] + starts[s];
            if (x >= starts[s] && x < ends[s])
                ExpandMinMax(range, EvaluateIntegrated(x));
        }
        ExpandMinMax(range, EvaluateIntegrated(ends[s]));
    }
    return range;
}

Vector2f TwoSegmentCurve::FindMinMaxDoubleIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    float t = 0.05f;
    for (int i = 0; i < 20; ++i, t += 0.05f)
        ExpandMinMax(range, EvaluateDoubleIntegrated(t));
    return range;
}

MultiSegmentCurve::MultiSegmentCurve()
{
    for (int i = 0; i < kMaxSegments; ++i)
    {
        for (int k = 0; k < 4; ++k)
            segments[i][k] = 0.0f;
        integrals[i] = doubleIntegrals[i] = segmentEnds[i] = 0.0f;
    }
    segmentEnds[0] = 1.01f;
    segmentCount = 1;
}

bool MultiSegmentCurve::IsValidCurve(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    const int needed = (keys - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(keys - 1).time != 1.0f ? 1 : 0);
    return needed <= kMaxSegments;
}

void MultiSegmentCurve::BuildFromCurve(const AnimationCurve& curve, float scale)
{
    *this = MultiSegmentCurve();
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return;
    if (keys == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return;
    }
    // The check above is the callers'; a curve that does not fit is cut at
    // the capacity rather than written past it.
    int count = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        segments[count][3] = curve.GetKey(0).value;
        segmentEnds[count] = curve.GetKey(0).time;
        ++count;
    }
    for (int i = 0; i + 1 < keys && count < kMaxSegments; ++i, ++count)
    {
        curve.CalculateSegmentCoefficients(i, i + 1, segments[count]);
        segmentEnds[count] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(keys - 1).time != 1.0f && count < kMaxSegments)
    {
        for (int k = 0; k < 4; ++k)
            segments[count][k] = 0.0f;
        segments[count][3] = curve.GetKey(keys - 1).value;
        segmentEnds[count] = 1.01f;
        ++count;
    }
    segmentEnds[count - 1] = 1.01f;
    segmentCount = count;
    for (int i = 0; i < count; ++i)
    {
        for (int k = 0; k < 4; ++k)
            segments[i][k] *= scale;
    }
}

void MultiSegmentCurve::CalculateIntegrals()
{
    integrals[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
        integrals[i] = integrals[i - 1] + IntegralOver(segments[i - 1], segmentEnds[i - 1] - SegmentStart(i - 1));
}

void MultiSegmentCurve::Integrate()
{
    CalculateIntegrals();
    for (int i = 0; i < segmentCount; ++i)
        IntegrateCoefficients(segments[i]);
}

void MultiSegmentCurve::DoubleIntegrate()
{
    CalculateIntegrals();
    for (int i = 0; i < segmentCount; ++i)
        DoubleIntegrateCoefficients(segments[i]);
    doubleIntegrals[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        float length = segmentEnds[i] - SegmentStart(i);
        if (length < 0.0f)
            length = 0.0f;
        doubleIntegrals[i + 1] = doubleIntegrals[i] + length * length * Polynomial(i, length) + integrals[i] * length;
    }
}

float MultiSegmentCurve::EvaluateIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t <= segmentEnds[i])
        {
            const float d = t - SegmentStart(i);
            return integrals[i] + d * Polynomial(i, d);
        }
    }
    return 1.0f;
}

float MultiSegmentCurve::EvaluateDoubleIntegrated(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
    {
        if (t <= segmentEnds[i])
        {
            const float d = t - SegmentStart(i);
            return d * d * Polynomial(i, d) + doubleIntegrals[i] + integrals[i] * d;
        }
    }
    return 1.0f;
}

Vector2f MultiSegmentCurve::FindMinMaxIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const float* k = segments[i];
        const float start = SegmentStart(i);
        const float end = segmentEnds[i];
        float roots[3];
        const int count = CubicRoots(k[0] * 4.0f, k[1] * 3.0f, k[2] * 2.0f, k[3], roots);
        for (int r = 0; r < count; ++r)
        {
            const float x = roots[r] + start;
            if (x >= start && x < end)
                ExpandMinMax(range, EvaluateIntegrated(x));
        }
        ExpandMinMax(range, EvaluateIntegrated(end));
    }
    return range;
}

Vector2f MultiSegmentCurve::FindMinMaxDoubleIntegrated() const
{
    Vector2f range(0.0f, 0.0f);
    float t = 0.05f;
    for (int i = 0; i < 20; ++i, t += 0.05f)
        ExpandMinMax(range, EvaluateDoubleIntegrated(t));
    return range;
}

void SetCurveConstant(AnimationCurve& curve, TwoSegmentCurve& fast, float v)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(AnimationCurve::Keyframe(0.0f, v));
    curve.AddKey(AnimationCurve::Keyframe(1.0f, v));
    curve.InvalidateCache();
    fast.BuildFromCurve(curve, 1.0f);
}

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMinMaxCurveScalar), isOptimized(false)
{
    SetCurveConstant(maxCurve, maxPolynomial, 1.0f);
    SetCurveConstant(minCurve, minPolynomial, 0.0f);
}

float MinMaxCurve::EvaluateRandomScalars(float r) const
{
    const float lo = minCurve.GetKeyCount() > 0 ? scalar * minCurve.GetKey(0).value : 0.0f;
    const float hi = maxCurve.GetKeyCount() > 0 ? scalar * maxCurve.GetKey(0).value : 0.0f;
    return (1.0f - r) * lo + r * hi;
}

float MinMaxCurve::EvaluateSlow(float t, float r) const
{
    const float v = maxCurve.Evaluate(t) * scalar;
    if (minMaxState == kMinMaxCurveRandomCurves)
        return minCurve.Evaluate(t) * scalar * (1.0f - r) + v * r;
    return v;
}

bool MinMaxCurve::BuildCurves()
{
    isOptimized = maxPolynomial.BuildFromCurve(maxCurve, scalar);
    if (isOptimized)
        isOptimized = minPolynomial.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
    return isOptimized;
}

Vector2f MinMaxCurve::FindMinMax() const
{
    Vector2f range(std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
    CurveValueMinMax(range, maxCurve);
    if (UsesMinCurve())
        CurveValueMinMax(range, minCurve);
    return Vector2f(range.x * scalar, range.y * scalar);
}

namespace
{
Vector2f Union(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
}

Vector2f MinMaxCurve::FindMinMaxIntegrated() const
{
    if (isOptimized)
    {
        TwoSegmentCurvePair pair{maxPolynomial, minPolynomial};
        pair.Integrate();
        return Union(pair.max.FindMinMaxIntegrated(), pair.min.FindMinMaxIntegrated());
    }
    MultiSegmentCurvePair pair;
    BuildMultiSegmentCurves(pair);
    pair.Integrate();
    return Union(pair.max.FindMinMaxIntegrated(), pair.min.FindMinMaxIntegrated());
}

Vector2f MinMaxCurve::FindMinMaxDoubleIntegrated() const
{
    if (isOptimized)
    {
        TwoSegmentCurvePair pair{maxPolynomial, minPolynomial};
        pair.DoubleIntegrate();
        return Union(pair.max.FindMinMaxDoubleIntegrated(), pair.min.FindMinMaxDoubleIntegrated());
    }
    MultiSegmentCurvePair pair;
    BuildMultiSegmentCurves(pair);
    pair.DoubleIntegrate();
    return Union(pair.max.FindMinMaxDoubleIntegrated(), pair.min.FindMinMaxDoubleIntegrated());
}

bool MinMaxCurve::FitsMultiSegmentCurve() const
{
    if (!MultiSegmentCurve::IsValidCurve(maxCurve))
        return false;
    return !UsesMinCurve() || MultiSegmentCurve::IsValidCurve(minCurve);
}

void MinMaxCurve::BuildMultiSegmentCurves(MultiSegmentCurvePair& out) const
{
    out.max.BuildFromCurve(maxCurve, scalar);
    out.min.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}
