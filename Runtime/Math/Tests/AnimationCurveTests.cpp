#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/TestSupport/MathTestUtilities.h"

namespace
{
// Keys with the given times and values, slopes making each segment linear.
AnimationCurve MakeLinear(std::initializer_list<std::pair<float, float>> points)
{
    AnimationCurve curve;
    for (const auto& p : points)
        curve.AddKey(KeyframeTpl<float>(p.first, p.second));
    for (int i = 0; i + 1 < curve.GetKeyCount(); ++i)
    {
        KeyframeTpl<float>& a = curve.GetKey(i);
        KeyframeTpl<float>& b = curve.GetKey(i + 1);
        const float slope = (b.value - a.value) / (b.time - a.time);
        a.outSlope = slope;
        b.inSlope = slope;
    }
    curve.InvalidateCache();
    return curve;
}
}

TEST(AnimationCurve, HermiteSegmentsAgreeAcrossEvaluators)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    curve.AddKey(KeyframeTpl<float>(2.0f, 4.0f));
    curve.AddKey(KeyframeTpl<float>(3.0f, 1.0f, -2.0f, 0.0f));
    // s = t / 2 on the first segment, flat ends: 4 * (3s^2 - 2s^3).
    const struct
    {
        float t;
        float expected;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.625f}, {1.0f, 2.0f}, {1.5f, 3.375f}, {2.0f, 4.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases)
    {
        float uncached;
        curve.EvaluateWithoutCache(c.t, uncached);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5f) << c.t;
        EXPECT_NEAR(uncached, c.expected, 1e-5f) << c.t;
        EXPECT_NEAR(curve.EvaluateClamp(c.t), c.expected, 1e-5f) << c.t;
    }
    // Second segment: p0 = 4, p1 = 1, m0 = 0, m1 = -2 at s = 0.5.
    EXPECT_NEAR(curve.Evaluate(2.5f), 0.5f * 4.0f + 0.5f * 1.0f + (0.125f - 0.25f) * -2.0f, 1e-5f);
}

TEST(AnimationCurve, WrapModesAfterAndBeforeTheKeys)
{
    struct Case
    {
        int pre, post;
        float t, expected;
    };
    // Keys (0, 0) and (2, 2), linear.
    const Case cases[] = {
        {kCurveWrapClampForever, kCurveWrapClampForever, 5.0f, 2.0f}, {kCurveWrapClampForever, kCurveWrapClampForever, -5.0f, 0.0f},
        {kCurveWrapClampForever, kCurveWrapLoop, 2.5f, 0.5f},         {kCurveWrapClampForever, kCurveWrapLoop, 7.0f, 1.0f},
        {kCurveWrapLoop, kCurveWrapClampForever, -0.5f, 1.5f},        {kCurveWrapLoop, kCurveWrapClampForever, -7.0f, 1.0f},
        {kCurveWrapClampForever, kCurveWrapPingPong, 3.0f, 1.0f},     {kCurveWrapClampForever, kCurveWrapPingPong, 5.0f, 1.0f},
        {kCurveWrapClampForever, kCurveWrapPingPong, 4.0f, 0.0f},     {kCurveWrapClampForever, kCurveWrapPingPong, 2.5f, 1.5f},
        {kCurveWrapPingPong, kCurveWrapClampForever, -1.0f, 1.0f},    {kCurveWrapPingPong, kCurveWrapClampForever, -3.0f, 1.0f},
        {kCurveWrapPingPong, kCurveWrapClampForever, -4.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeLinear({{0.0f, 0.0f}, {2.0f, 2.0f}});
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-5f) << c.pre << "/" << c.post << " at " << c.t;
        float uncached;
        curve.EvaluateWithoutCache(c.t, uncached);
        EXPECT_NEAR(uncached, c.expected, 1e-5f) << c.pre << "/" << c.post << " at " << c.t;
        const float clamped = c.t < 0.0f ? 0.0f : (c.t > 2.0f ? 2.0f : c.t);
        EXPECT_NEAR(curve.EvaluateClamp(c.t), clamped, 1e-5f) << "clamped evaluation ignores the wrap rules";
    }
}

TEST(AnimationCurve, CacheFollowsSequentialSampling)
{
    AnimationCurve curve = MakeLinear({{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    EXPECT_EQ(curve.GetEvaluationCache().time, 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, 1.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, mathtest::kInf) << "post clamp caches a constant segment";

    // Pre clamp: a constant segment reaching 1000 s back from the request.
    EXPECT_FLOAT_EQ(curve.Evaluate(-5.0f), 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().time, -1005.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(-1004.0f), 0.0f);
    EXPECT_EQ(curve.GetEvaluationCache().time, -1005.0f) << "served from the cache";

    // Post repeat moves the segment into the current repetition.
    curve.SetPostInfinity(kCurveWrapLoop);
    EXPECT_NEAR(curve.Evaluate(1.25f), 0.25f, 1e-6f);
    EXPECT_EQ(curve.GetEvaluationCache().time, 1.0f);
    EXPECT_EQ(curve.GetEvaluationCache().timeEnd, 2.0f);
    EXPECT_NEAR(curve.Evaluate(1.75f), 0.75f, 1e-6f);
    EXPECT_EQ(curve.GetEvaluationCache().time, 1.0f);

    // Changing keys invalidates.
    curve.AddKey(KeyframeTpl<float>(0.5f, 10.0f));
    EXPECT_EQ(curve.GetEvaluationCache().time, mathtest::kInf);
    EXPECT_GT(curve.Evaluate(0.5f), 9.0f);
}

TEST(AnimationCurve, SegmentSearchAcrossManyKeys)
{
    AnimationCurve curve;
    for (int i = 0; i < 20; ++i)
        curve.AddKey(KeyframeTpl<float>(float(i), float(i * i)));
    // Forwards, backwards and jumping: every key time returns its value.
    const int order[] = {0, 1, 2, 3, 7, 6, 5, 4, 19, 18, 0, 10, 13, 9, 14};
    for (int i : order)
    {
        EXPECT_FLOAT_EQ(curve.Evaluate(float(i)), float(i * i)) << i;
        EXPECT_FLOAT_EQ(curve.EvaluateClamp(float(i)), float(i * i)) << i;
        float uncached;
        curve.EvaluateWithoutCache(float(i), uncached);
        EXPECT_FLOAT_EQ(uncached, float(i * i)) << i;
    }
}

TEST(AnimationCurve, FindIndexWithAndWithoutCache)
{
    AnimationCurve curve = MakeLinear({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    const struct
    {
        float t;
        int expected;
    } plain[] = {{-1.0f, -1}, {0.0f, -1}, {0.5f, 0}, {1.0f, 0}, {1.5f, 1}, {3.9f, 3}, {4.0f, -1}, {9.0f, -1}};
    for (const auto& c : plain)
        EXPECT_EQ(curve.FindIndex(c.t), c.expected) << c.t;

    AnimationCurve::Cache cache;
    cache.index = 1;
    EXPECT_EQ(curve.FindIndex(cache, 2.5f), 2);
    EXPECT_EQ(curve.FindIndex(cache, 1.5f), 1);
    cache.index = 4;
    EXPECT_EQ(curve.FindIndex(cache, 2.5f), 2);
    cache.index = -1;
    EXPECT_EQ(curve.FindIndex(cache, 3.5f), 3);
    cache.index = 0;
    EXPECT_EQ(curve.FindIndex(cache, 3.5f), 3) << "beyond the local search falls back to bisection";

    AnimationCurve empty;
    EXPECT_EQ(empty.FindIndex(0.0f), -1);
}

TEST(AnimationCurve, SteppedKeysHoldTheirValue)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 1.0f, 0.0f, mathtest::kInf));
    curve.AddKey(KeyframeTpl<float>(1.0f, 3.0f, 0.0f, 0.0f));
    curve.AddKey(KeyframeTpl<float>(2.0f, 5.0f, mathtest::kInf, 0.0f));
    for (float t : {0.0f, 0.5f, 0.999f})
    {
        EXPECT_EQ(curve.Evaluate(t), 1.0f) << t;
        float uncached;
        curve.EvaluateWithoutCache(t, uncached);
        EXPECT_EQ(uncached, 1.0f) << t;
    }
    EXPECT_EQ(curve.Evaluate(1.5f), 3.0f) << "a +infinity arriving slope steps the segment too";
    EXPECT_EQ(curve.Evaluate(2.0f), 5.0f);

    AnimationCurveVec3 vec;
    vec.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(), Vector3f(2, mathtest::kInf, 6)));
    vec.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 4, 6), Vector3f(2, 4, 6), Vector3f()));
    const Vector3f v = vec.Evaluate(0.5f);
    EXPECT_NEAR(v.x, 1.0f, 1e-6f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 3.0f, 1e-6f);

    AnimationCurveQuat quat;
    quat.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, mathtest::kInf, 0)));
    quat.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1, 1, 1, 0)));
    EXPECT_EQ(quat.Evaluate(0.5f), Quaternionf(0, 0, 0, 1));
    Quaternionf uq;
    quat.EvaluateWithoutCache(0.5f, uq);
    EXPECT_EQ(uq, Quaternionf(0, 0, 0, 1));
}

TEST(AnimationCurve, VectorAndQuaternionCurvesInterpolatePerComponent)
{
    AnimationCurveVec3 vec;
    vec.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(2, 4, 6), Vector3f(2, 4, 6)));
    vec.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 4, 6), Vector3f(2, 4, 6), Vector3f(2, 4, 6)));
    EXPECT_TRUE(CompareApproximately(vec.Evaluate(0.5f), Vector3f(1, 2, 3)));
    EXPECT_TRUE(CompareApproximately(vec.Evaluate(3.0f), Vector3f(2, 4, 6)));

    AnimationCurveQuat quat;
    const Quaternionf slope(1, 0, -1, 0);
    quat.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 1, 1), slope, slope));
    quat.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1, 0, 0, 1), slope, slope));
    const Quaternionf q = quat.Evaluate(0.5f);
    EXPECT_NEAR(q.x, 0.5f, 1e-6f);
    EXPECT_NEAR(q.z, 0.5f, 1e-6f);
    EXPECT_NEAR(q.w, 1.0f, 1e-6f) << "not normalized";
}

TEST(AnimationCurve, KeyEditingAndWrapModeNumbers)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.AddKey(KeyframeTpl<float>(1.0f, 10.0f)), 0);
    EXPECT_EQ(curve.AddKey(KeyframeTpl<float>(3.0f, 30.0f)), 1);
    EXPECT_EQ(curve.AddKey(KeyframeTpl<float>(2.0f, 20.0f)), 1);
    EXPECT_EQ(curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f)), 0);
    EXPECT_EQ(curve.AddKey(KeyframeTpl<float>(2.0f, 99.0f)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(curve.GetKey(i).time, float(i));
        EXPECT_EQ(curve.GetKey(i).value, float(i * 10));
    }
    EXPECT_EQ(curve.GetRange(), std::make_pair(0.0f, 3.0f));
    curve.RemoveKeys(1, 3);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).time, 3.0f);

    const struct
    {
        int set, stored, get;
    } modes[] = {{0, kCurveClamp, 8},    {1, kCurveClamp, 8}, {2, kCurveRepeat, 2},
                 {4, kCurvePingPong, 4}, {8, kCurveClamp, 8}, {3, kCurveClamp, 8}};
    for (const auto& m : modes)
    {
        curve.SetPreInfinity(m.set);
        curve.SetPostInfinity(m.set);
        EXPECT_EQ(curve.GetPreInfinityMode(), m.stored) << m.set;
        EXPECT_EQ(curve.GetPostInfinityMode(), m.stored) << m.set;
        EXPECT_EQ(curve.GetPreInfinity(), m.get) << m.set;
        EXPECT_EQ(curve.GetPostInfinity(), m.get) << m.set;
    }
    AnimationCurve fresh;
    EXPECT_EQ(fresh.GetPreInfinityMode(), kCurveClamp);
    EXPECT_EQ(fresh.GetPostInfinityMode(), kCurveClamp);
}

TEST(AnimationCurve, ScaleCurveTimeStretchesKeysAndSlopes)
{
    AnimationCurve curve = MakeLinear({{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.5f);
    ScaleCurveTime(curve, 2.0f);
    EXPECT_EQ(curve.GetKey(1).time, 2.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, 0.5f);
    EXPECT_EQ(curve.GetKey(1).inSlope, 0.5f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 0.25f) << "the cache was invalidated";
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 0.5f);
}

TEST(AnimationCurve, EmptyAndSingleKeyCurves)
{
    AnimationCurve empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClamp(1.0f), 0.0f);
    float out = 5.0f;
    empty.EvaluateWithoutCache(1.0f, out);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(empty.GetRange().first, mathtest::kInf);
    EXPECT_EQ(empty.GetRange().second, -mathtest::kInf);
    EXPECT_EQ(AnimationCurveVec3().Evaluate(0.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(AnimationCurveQuat().Evaluate(0.0f), Quaternionf(0, 0, 0, 0)) << "zero, not the identity";

    AnimationCurve single;
    single.AddKey(KeyframeTpl<float>(2.0f, 7.0f));
    single.SetPostInfinity(kCurveWrapLoop);
    single.SetPreInfinity(kCurveWrapPingPong);
    for (float t : {-10.0f, 2.0f, 50.0f})
    {
        EXPECT_EQ(single.Evaluate(t), 7.0f);
        single.EvaluateWithoutCache(t, out);
        EXPECT_EQ(out, 7.0f);
    }
}

TEST(AnimationCurve, ZeroTimeRangeWrapsLikeClamp)
{
    // Two keys at one time: nothing to repeat; the old division by the range gave NaN.
    for (int mode : {kCurveWrapLoop, kCurveWrapPingPong})
    {
        AnimationCurve curve;
        curve.AddKey(KeyframeTpl<float>(1.0f, 2.0f));
        // AddKey refuses a duplicate time; place the second key by hand.
        curve.AddKey(KeyframeTpl<float>(1.5f, 3.0f));
        curve.GetKey(1).time = 1.0f;
        curve.SetPreInfinity(mode);
        curve.SetPostInfinity(mode);
        const struct
        {
            float t, expected;
        } cases[] = {{5.0f, 3.0f}, {-5.0f, 2.0f}, {6.0f, 3.0f}, {1.0f, 3.0f}};
        for (const auto& c : cases)
        {
            const float v = curve.Evaluate(c.t);
            EXPECT_EQ(v, c.expected) << mode << " at " << c.t;
            EXPECT_FALSE(std::isnan(curve.GetEvaluationCache().time)) << mode << " at " << c.t;
            float uncached;
            curve.EvaluateWithoutCache(c.t, uncached);
            EXPECT_TRUE(std::isfinite(uncached)) << mode << " at " << c.t;
        }
    }
}

TEST(AnimationCurve, CoincidentKeysGiveFiniteShortSegments)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    curve.AddKey(KeyframeTpl<float>(1.0f, 1.0f, 50.0f, 50.0f));
    curve.AddKey(KeyframeTpl<float>(2.0f, 5.0f));
    curve.GetKey(1).time = 2.0f; // two keys at 2
    curve.InvalidateCache();
    for (float t : {0.0f, 0.5f, 1.0f, 1.999f, 2.0f, 3.0f})
    {
        EXPECT_TRUE(std::isfinite(curve.Evaluate(t))) << t;
        EXPECT_TRUE(std::isfinite(curve.EvaluateClamp(t))) << t;
    }
    EXPECT_EQ(curve.Evaluate(2.0f), 5.0f);
    EXPECT_EQ(curve.EvaluateClamp(2.0f), 5.0f);
}
