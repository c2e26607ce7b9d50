/*
 * Checks a curve multiplied by a scalar that can be evaluated two ways: through one or two
 * precomputed cubics, or through the full animation curve when its keys do not fit that form. The
 * tests edit keys through the mutable accessors, then call SetMode, and only then ask IsOptimized
 * or evaluate, because that call brings the fast form in line with the keys. Results are compared
 * with closed formulas, the slow evaluation or a numeric integral. A separate form with more
 * segments is built straight from an animation curve. The later tests cover value ranges, root
 * finding and storage.
 */
#include "Runtime/Particles/Modules/MinMaxCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
using Key = AnimationCurve::Keyframe;

AnimationCurve MakeCurve(std::initializer_list<Key> keys)
{
    AnimationCurve curve;
    for (const Key& k : keys)
        curve.AddKey(k);
    return curve;
}

// Empties the curve first, because a default max curve already holds keys and the new ones would
// be mixed with them. Only the AnimationCurve changes here; the owning MinMaxCurve still needs a
// rebuild, which the tests get from SetMode.
void SetKeys(AnimationCurve& curve, std::initializer_list<Key> keys)
{
    curve.RemoveKeys(0, curve.GetKeyCount());
    for (const Key& k : keys)
        curve.AddKey(k);
}

// Horner form of a cubic with the highest power first: k[0] scales x cubed and k[3] is the value
// at x = 0. The x passed in is measured from the start of the segment, not from time 0, which
// matters from the second segment on.
float Poly(const float* k, float x) { return ((k[0] * x + k[1]) * x + k[2]) * x + k[3]; }

// Trapezoid integration of the animation curve from 0 to t, once and twice:
// the reference for the integral forms.
Vector2f Integrals(const AnimationCurve& curve, float scale, float t)
{
    const int n = 20000;
    // Sums are kept in double, since thousands of tiny float additions would pile up rounding
    // error; only the final result is narrowed.
    double once = 0.0, twice = 0.0;
    double previous = double(curve.Evaluate(0.0f)) * scale;
    for (int i = 0; i < n; ++i)
    {
        const double h = double(t) / n;
        const double next = double(curve.Evaluate(float(h * (i + 1)))) * scale;
        const double onceNext = once + 0.5 * (previous + next) * h;
        // The outer integral is a trapezoid over the running inner one, so it needs that sum at
        // both ends of the step and must come before once is overwritten. For a constant 2 and t =
        // 1, once grows in a line to 2 and twice ends at 1.
        twice += 0.5 * (once + onceNext) * h;
        once = onceNext;
        previous = next;
    }
    return Vector2f(float(once), float(twice));
}
}

TEST(MinMaxCurve, DefaultIsOneEverywhere)
{
    MinMaxCurve curve;
    EXPECT_FALSE(curve.IsOptimized()) << "optimized only after the first build";
    for (float t : {0.0f, 0.3f, 1.0f})
        for (float r : {0.0f, 0.5f, 1.0f})
            EXPECT_FLOAT_EQ(curve.Evaluate(t, r), 1.0f);
    // A scalar of 1 and a max curve that is 1 throughout give the same answer in both modes, so
    // switching the mode of a fresh object leaves its value alone.
    for (int mode : {kMinMaxCurveScalar, kMinMaxCurveCurve})
    {
        curve.SetMode(mode);
        EXPECT_TRUE(curve.BuildCurves());
        EXPECT_FLOAT_EQ(curve.Evaluate(0.7f, 0.2f), 1.0f) << mode;
    }
}

TEST(MinMaxCurve, ModesEvaluateByTheirFormula)
{
    // r blends from the min side at 0 to the max side at 1. At t = 0.5 the max curve is 6, so
    // scalar 0.5 and r = 0.25 give 0.75 * 1 + 0.25 * 3 = 1.5 for random curves. The two rows that
    // differ only in r show that plain curve mode ignores it.
    const struct
    {
        int mode;
        float scalar;
        float t, r;
        float expected;
    } cases[] = {
        // max curve: 4 -> 8 linear; min curve: 2 -> 2.
        {kMinMaxCurveScalar, 0.5f, 0.5f, 0.25f, 0.5f},
        {kMinMaxCurveCurve, 0.5f, 0.5f, 0.25f, 0.5f * 6.0f},
        {kMinMaxCurveCurve, 0.5f, 0.5f, 0.9f, 0.5f * 6.0f},
        {kMinMaxCurveRandomCurves, 0.5f, 0.5f, 0.25f, 0.75f * 0.5f * 2.0f + 0.25f * 0.5f * 6.0f},
        {kMinMaxCurveRandomCurves, 2.0f, 1.0f, 1.0f, 16.0f},
        // Mode 3: only the first keys count, whatever t is.
        {kMinMaxCurveRandomScalars, 0.5f, 0.9f, 0.25f, 0.75f * 1.0f + 0.25f * 2.0f},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve;
        SetKeys(curve.GetMaxCurve(), {Key(0, 4, 4, 4), Key(1, 8, 4, 4)});
        SetKeys(curve.GetMinCurve(), {Key(0, 2), Key(1, 2)});
        curve.SetMode(c.mode);
        curve.SetScalar(c.scalar);
        EXPECT_TRUE(curve.IsOptimized());
        EXPECT_NEAR(curve.Evaluate(c.t, c.r), c.expected, 1e-5f) << c.mode << " t " << c.t << " r " << c.r;
        // In the two scalar modes EvaluateSlow is expected to return the scalar times the max
        // curve, not what Evaluate returns. For scalar mode at t = 0.5 that is 0.5 * 6 = 3 against
        // 0.5. The two calls are interchangeable here just in the curve modes.
        EXPECT_NEAR(curve.EvaluateSlow(c.t, c.r),
                    c.mode == kMinMaxCurveScalar || c.mode == kMinMaxCurveRandomScalars ? c.scalar * (4.0f + 4.0f * c.t) : c.expected,
                    1e-5f)
            << c.mode;
    }
}

TEST(MinMaxCurve, FastFormAgreesWithTheAnimationCurve)
{
    // One, two and three keys cover the shapes the fast form can hold: a constant, a single cubic,
    // and two cubics joined at the middle key.
    const std::vector<std::vector<Key>> shapes = {
        {Key(0, 1)},
        {Key(0, 0, 0, 3), Key(1, 1, -2, 0)},
        {Key(0, -1, 5, 5), Key(0.3f, 2, 0, 0), Key(1, 0.5f, -1, 4)},
    };
    for (size_t s = 0; s < shapes.size(); ++s)
    {
        for (int mode : {kMinMaxCurveCurve, kMinMaxCurveRandomCurves})
        {
            MinMaxCurve curve;
            // SetKeys takes an initializer_list, which a vector cannot become, so the clearing and
            // adding is written out.
            curve.GetMaxCurve().RemoveKeys(0, curve.GetMaxCurve().GetKeyCount());
            for (const Key& k : shapes[s])
                curve.GetMaxCurve().AddKey(k);
            SetKeys(curve.GetMinCurve(), {Key(0, 3, -1, -1), Key(1, 2, -1, -1)});
            curve.SetMode(mode);
            curve.SetScalar(1.5f);
            ASSERT_TRUE(curve.IsOptimized()) << s;
            // The step is a power of two, so the running sum stays exact and the loop really
            // reaches t = 1.
            for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
                for (float r : {0.0f, 0.3f, 1.0f})
                    EXPECT_NEAR(curve.Evaluate(t, r), curve.EvaluateSlow(t, r), 2e-4f) << "shape " << s << " mode " << mode << " t " << t;
        }
    }
}

TEST(MinMaxCurve, ThreeKeysSplitAtTheMiddleKey)
{
    MinMaxCurve curve;
    // A corner at 0.4: the two cubics differ beyond it.
    SetKeys(curve.GetMaxCurve(), {Key(0, 0, 5, 5), Key(0.4f, 2, 5, -5), Key(1, 0, -5, -5)});
    curve.SetMode(kMinMaxCurveCurve);
    ASSERT_TRUE(curve.IsOptimized());
    const TwoSegmentCurve& fast = curve.GetMaxPolynomial();
    EXPECT_FLOAT_EQ(fast.splitTime, 0.4f);
    // Both cubics meet at 2 here, so whichever side owns the split time, the value does not jump.
    // The choice of segment shows only past it.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.4f, 1.0f), Poly(fast.segment0, 0.4f));
    EXPECT_NEAR(curve.Evaluate(0.4f, 1.0f), 2.0f, 1e-5f);
    const float above = 0.45f;
    EXPECT_FLOAT_EQ(curve.Evaluate(above, 1.0f), Poly(fast.segment1, above - 0.4f));
    // Makes sure the check above can fail: at 0.45 the first cubic, a line of slope 5, gives 2.25
    // and the second about 1.77, so evaluating the wrong segment would be noticed.
    EXPECT_GT(std::fabs(Poly(fast.segment0, above) - Poly(fast.segment1, above - 0.4f)), 0.1f);
    EXPECT_NEAR(curve.Evaluate(above, 1.0f), curve.EvaluateSlow(above, 1.0f), 1e-4f);
}

TEST(MinMaxCurve, CurvesOutsideTheFastFormGoThroughTheAnimationCurve)
{
    // A first key 0.0001 after 0 is still accepted but 0.0002 is not, a last key 0.0002 short of 1
    // is refused as well, and four keys are one too many. No keys at all counts as optimized and
    // evaluates to 0.
    const struct
    {
        std::vector<Key> keys;
        bool optimized;
        // The fast form reads a first key near 0 as being at 0.
        float tolerance;
    } cases[] = {
        {{Key(0.0002f, 1), Key(1, 3)}, false, 1e-6f},
        {{Key(0.0001f, 1), Key(1, 3)}, true, 5e-4f},
        {{Key(0, 1), Key(0.9998f, 3)}, false, 1e-6f},
        {{Key(0, 1), Key(0.3f, 2), Key(0.6f, 0), Key(1, 3)}, false, 1e-6f},
        {{}, true, 1e-6f},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        MinMaxCurve curve;
        curve.GetMaxCurve().RemoveKeys(0, curve.GetMaxCurve().GetKeyCount());
        for (const Key& k : cases[i].keys)
            curve.GetMaxCurve().AddKey(k);
        curve.SetMode(kMinMaxCurveCurve);
        EXPECT_EQ(curve.IsOptimized(), cases[i].optimized) << i;
        // The scalar stays at its default of 1, so the expected value is the bare animation curve.
        for (float t : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f})
            EXPECT_NEAR(curve.Evaluate(t, 0.5f), cases[i].keys.empty() ? 0.0f : curve.GetMaxCurve().Evaluate(t), cases[i].tolerance)
                << i << " t " << t;
    }
    // A failed max build leaves the min side alone and the curve slow.
    MinMaxCurve random;
    SetKeys(random.GetMaxCurve(), {Key(0.5f, 1), Key(1, 1)});
    random.SetMode(kMinMaxCurveRandomCurves);
    EXPECT_FALSE(random.IsOptimized());
    // The untouched min curve contributes 0: 0.5 * 0 + 0.5 * 1 = 0.5.
    EXPECT_NEAR(random.Evaluate(0.5f, 0.5f), 0.5f, 1e-6f);
}

TEST(MinMaxCurve, MultiSegmentValidityCountsLeadInAndLeadOut)
{
    std::vector<Key> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(Key(float(i) / 8.0f, float(i)));
    std::vector<Key> late = nine;
    // Maps 0 to 1 onto 0.05 to 1, which opens a gap at the start only; early opens one at the end
    // only.
    for (Key& k : late)
        k.time = 0.05f + k.time * 0.95f;
    std::vector<Key> early = nine;
    for (Key& k : early)
        k.time *= 0.95f;
    // At most eight segments are valid, counting a flat one before a first key later than 0 and
    // one after a last key earlier than 1. Nine keys from 0 to 1 make eight, and a gap at either
    // end makes nine. Seven keys from 0.1 to 0.7 make 6 + 2 = 8, just inside.
    const struct
    {
        std::vector<Key> keys;
        bool valid;
    } cases[] = {
        {{}, true},
        {nine, true},
        {late, false},
        {early, false},
        {{nine.begin(), nine.begin() + 7}, true},
        {{Key(0.1f, 0), Key(0.2f, 0), Key(0.3f, 0), Key(0.4f, 0), Key(0.5f, 0), Key(0.6f, 0), Key(0.7f, 0)}, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        AnimationCurve curve;
        for (const Key& k : cases[i].keys)
            curve.AddKey(k);
        EXPECT_EQ(MultiSegmentCurve::IsValidCurve(curve), cases[i].valid) << i;
    }
}

TEST(MinMaxCurve, MultiSegmentCurveHasLeadInAndLeadOut)
{
    const AnimationCurve curve = MakeCurve({Key(0.2f, 3, 1, 1), Key(0.8f, 5, 1, 1)});
    MultiSegmentCurve multi;
    multi.BuildFromCurve(curve, 2.0f);
    // The flat lead-in holds 3 * 2 = 6 up to 0.2, the cubic joins the keys, and the flat lead-out
    // holds 5 * 2 = 10 after 0.8. The scale is already multiplied into the coefficients.
    ASSERT_EQ(multi.segmentCount, 3);
    EXPECT_FLOAT_EQ(multi.segmentEnds[0], 0.2f);
    EXPECT_FLOAT_EQ(multi.segmentEnds[1], 0.8f);
    // The last end lies past 1, so t = 1 still falls inside a segment even if it is rounded up
    // slightly.
    EXPECT_FLOAT_EQ(multi.segmentEnds[2], 1.01f);
    EXPECT_FLOAT_EQ(multi.segments[0][3], 6.0f);
    EXPECT_FLOAT_EQ(multi.segments[0][2], 0.0f);
    EXPECT_FLOAT_EQ(multi.segments[2][3], 10.0f);
    EXPECT_FLOAT_EQ(multi.segments[2][2], 0.0f);
    EXPECT_FLOAT_EQ(multi.segments[1][3], 6.0f);

    MultiSegmentCurve empty;
    empty.BuildFromCurve(AnimationCurve(), 1.0f);
    EXPECT_EQ(empty.segmentCount, 1);
    EXPECT_FLOAT_EQ(empty.segmentEnds[0], 1.01f);
    MultiSegmentCurve single;
    single.BuildFromCurve(MakeCurve({Key(0.5f, 4)}), 0.5f);
    // A single key has nothing to join, so one flat segment covers the whole range without a
    // lead-in or lead-out.
    EXPECT_EQ(single.segmentCount, 1);
    EXPECT_FLOAT_EQ(single.segments[0][3], 2.0f);
}

TEST(MinMaxCurve, IntegralsMatchTheCurve)
{
    const std::vector<std::vector<Key>> shapes = {
        {Key(0, 2), Key(1, 2)},
        {Key(0, 0, 1, 1), Key(1, 1, 1, 1)},
        {Key(0, 1, 0, 0), Key(0.4f, -2, 0, 0), Key(1, 3, 0, 0)},
        {Key(0.2f, 1, 0, 0), Key(0.5f, -1, 0, 0), Key(0.8f, 2, 0, 0)},
    };
    const float scale = 1.5f;
    for (size_t s = 0; s < shapes.size(); ++s)
    {
        AnimationCurve curve;
        for (const Key& k : shapes[s])
            curve.AddKey(k);
        // Integrate and DoubleIntegrate change the object in place, so one object serves only one
        // of the two evaluations and each needs its own build.
        MultiSegmentCurve single, twice;
        single.BuildFromCurve(curve, scale);
        twice.BuildFromCurve(curve, scale);
        single.Integrate();
        twice.DoubleIntegrate();
        TwoSegmentCurve fastSingle, fastTwice;
        // False for the last shape, whose keys run from 0.2 to 0.8; the fast results are then not
        // compared.
        const bool fast = fastSingle.BuildFromCurve(curve, scale);
        // The copy must be taken before Integrate changes fastSingle.
        fastTwice = fastSingle;
        fastSingle.Integrate();
        fastTwice.DoubleIntegrate();
        for (float t : {0.1f, 0.25f, 0.4f, 0.55f, 0.9f, 1.0f})
        {
            const Vector2f reference = Integrals(curve, scale, t);
            const float i1 = reference.x;
            const float i2 = reference.y;
            EXPECT_NEAR(single.EvaluateIntegrated(t), i1, 2e-3f) << "shape " << s << " t " << t;
            EXPECT_NEAR(twice.EvaluateDoubleIntegrated(t), i2, 2e-3f) << "shape " << s << " t " << t;
            if (fast)
            {
                EXPECT_NEAR(fastSingle.EvaluateIntegrated(t), i1, 2e-3f) << "fast shape " << s << " t " << t;
                EXPECT_NEAR(fastTwice.EvaluateDoubleIntegrated(t), i2, 2e-3f) << "fast shape " << s << " t " << t;
            }
        }
        EXPECT_FLOAT_EQ(single.EvaluateIntegrated(1.5f), 1.0f) << "beyond the last end";
    }
}

TEST(MinMaxCurve, IntegralRangesContainZero)
{
    const struct
    {
        float value;
        int keys;
        Vector2f integrated, doubleIntegrated;
    } cases[] = {
        {2.0f, 2, Vector2f(0, 2), Vector2f(0, 1)},
        {-2.0f, 2, Vector2f(-2, 0), Vector2f(-1, 0)},
        // Four keys: no fast form; the multi-segment path's last segment
        // runs to 1.01, and so does its integral range.
        {2.0f, 4, Vector2f(0, 2.02f), Vector2f(0, 1)},
        {-2.0f, 4, Vector2f(-2.02f, 0), Vector2f(-1, 0)},
    };
    for (const auto& c : cases)
    {
        MinMaxCurve curve;
        // The fixed count relies on the default max curve having two keys; a leftover key would
        // bend the constant curve built below.
        curve.GetMaxCurve().RemoveKeys(0, 2);
        for (int i = 0; i < c.keys; ++i)
            curve.GetMaxCurve().AddKey(Key(float(i) / float(c.keys - 1), c.value));
        curve.SetMode(kMinMaxCurveCurve);
        EXPECT_EQ(curve.IsOptimized(), c.keys <= 3);
        const Vector2f a = curve.FindMinMaxIntegrated();
        const Vector2f b = curve.FindMinMaxDoubleIntegrated();
        EXPECT_NEAR(a.x, c.integrated.x, 1e-5f) << c.value << " " << c.keys;
        EXPECT_NEAR(a.y, c.integrated.y, 1e-5f) << c.value << " " << c.keys;
        // Unlike the single integral, the double one stops at t = 1 for four keys too: running to
        // 1.01 would give 1.01 squared, 1.0201, which is outside the tolerance.
        EXPECT_NEAR(b.x, c.doubleIntegrated.x, 1e-4f) << c.value << " " << c.keys;
        EXPECT_NEAR(b.y, c.doubleIntegrated.y, 1e-4f) << c.value << " " << c.keys;
    }
    // A curve that changes sign: the integral peaks where the curve crosses 0.
    MinMaxCurve crossing;
    SetKeys(crossing.GetMaxCurve(), {Key(0, 1, -2, -2), Key(1, -1, -2, -2)});
    crossing.SetMode(kMinMaxCurveCurve);
    const Vector2f range = crossing.FindMinMaxIntegrated();
    EXPECT_NEAR(range.y, 0.25f, 1e-4f);
    EXPECT_NEAR(range.x, 0.0f, 1e-4f);
}

TEST(MinMaxCurve, ValueRangeIsExact)
{
    // A bump with its peak between the keys, found from the derivative.
    MinMaxCurve curve;
    // The slopes make this 4t(1 - t), which is 0 at both keys and 1 at t = 0.5. A range taken from
    // the keys alone would be 0 to 0.
    SetKeys(curve.GetMaxCurve(), {Key(0, 0, 4, 4), Key(1, 0, -4, -4)});
    SetKeys(curve.GetMinCurve(), {Key(0, -3), Key(1, -1)});
    curve.SetMode(kMinMaxCurveCurve);
    float peak = -1e9f;
    for (int i = 0; i <= 10000; ++i)
        peak = std::fmax(peak, curve.GetMaxCurve().Evaluate(float(i) / 10000.0f));
    Vector2f range = curve.FindMinMax();
    EXPECT_NEAR(range.y, peak, 1e-4f);
    EXPECT_FLOAT_EQ(range.x, 0.0f);
    // Random modes widen the range by the min curve.
    curve.SetMode(kMinMaxCurveRandomCurves);
    range = curve.FindMinMax();
    EXPECT_FLOAT_EQ(range.x, -3.0f);
    EXPECT_NEAR(range.y, peak, 1e-4f);
    // A negative scalar turns the range round.
    curve.SetScalar(-2.0f);
    range = curve.FindMinMax();
    // x becomes -2 * -3 = 6 while y is about -2, so with a negative scalar code using the range
    // cannot rely on x being the smaller end.
    EXPECT_FLOAT_EQ(range.x, 6.0f);
    EXPECT_NEAR(range.y, -2.0f * peak, 2e-4f);
}

TEST(MinMaxCurve, CubicRootsTable)
{
    // Coefficients run from the cube down to the constant. Leading zeros drop the equation to a
    // quadratic or linear one, a bare constant has no roots, and complex roots are not reported:
    // 2x^3 - 16 yields only 2.
    const struct
    {
        float a, b, c, d;
        std::vector<float> roots;
    } cases[] = {
        {1, -6, 11, -6, {1, 2, 3}}, {2, 0, 0, -16, {2}}, {0, 1, -3, 2, {1, 2}}, {0, 0, 2, -4, {2}}, {0, 0, 0, 1, {}}, {0, 1, 0, 1, {}},
    };
    for (const auto& c : cases)
    {
        float roots[3];
        const int n = CubicRoots(c.a, c.b, c.c, c.d, roots);
        ASSERT_EQ(n, int(c.roots.size())) << c.a << " " << c.b << " " << c.c << " " << c.d;
        std::vector<float> found(roots, roots + n);
        // The order in which CubicRoots fills the array is not part of what is checked.
        std::sort(found.begin(), found.end());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(found[i], c.roots[i], 1e-4f);
    }
}

TEST(MinMaxCurve, StoredFormAndRebuildAfterRead)
{
    MinMaxCurve source;
    SetKeys(source.GetMaxCurve(), {Key(0, 1, 2, 2), Key(1, 3, 2, 2)});
    source.SetMode(kMinMaxCurveRandomCurves);
    source.SetScalar(2.5f);

    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_STREQ(tree.Root().Type(), "MinMaxCurve");
    std::string layout;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        layout += std::string(it.Name()) + ":" + it.Type() + " ";
    // The fast polynomials are not among the stored fields, which is why a read has to build them
    // again from the curves.
    EXPECT_EQ(layout, "scalar:float maxCurve:AnimationCurve minCurve:AnimationCurve minMaxState:SInt16 ");

    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        WriteToBytes(source, bytes, swap);
        // The two-byte minMaxState comes last, so padding must follow it to end on a four-byte
        // boundary.
        EXPECT_EQ(bytes.size() % 4, 0u);
        MinMaxCurve streamed;
        ReadFromBytes(streamed, bytes, swap);
        EXPECT_EQ(streamed.GetMode(), kMinMaxCurveRandomCurves);
        EXPECT_TRUE(streamed.IsOptimized()) << "a read rebuilds the fast form";
        SerializedFixture fixture;
        MakeFixture(source, fixture, swap);
        MinMaxCurve safe;
        SafeReadFixture(safe, fixture);
        EXPECT_TRUE(safe.IsOptimized());
        for (float t : {0.0f, 0.5f, 1.0f})
        {
            EXPECT_FLOAT_EQ(streamed.Evaluate(t, 0.3f), source.Evaluate(t, 0.3f));
            EXPECT_FLOAT_EQ(safe.Evaluate(t, 0.3f), source.Evaluate(t, 0.3f));
        }
    }
}
