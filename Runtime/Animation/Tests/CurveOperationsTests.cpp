/*
 * Exercises the functions that split, merge, search, copy, smooth and loop keyframe curves, then
 * the copying of a time range from one clip to another. The inputs are a few keys with round
 * numbers, so an expected value can be worked out by hand from the segment slopes. Tests share no
 * curves, but within a test one curve is often carried from call to call, and later expectations
 * then depend on the earlier calls. Results that involve arithmetic are mostly compared with a
 * tolerance, while held, copied or untouched values are compared exactly.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/clip/CurveOperations.h"

namespace
{
using FloatKeys = AnimationCurveTpl<float>;
using VectorCurve = AnimationCurveTpl<Vector3f>;
using RotationCurve = AnimationCurveTpl<Quaternionf>;

// Inserts through AddKey one key at a time, so a list that is out of time order, like the 0.5 then
// 0.000001 in the merge test, goes through the curve's own insertion.
FloatKeys MakeFloatCurve(std::initializer_list<KeyframeTpl<float>> keys)
{
    FloatKeys curve;
    for (const auto& key : keys)
        curve.AddKey(key);
    return curve;
}

// Reads the times in index order without sorting them, so comparing the result checks the order of
// the keys as well as their number.
std::vector<float> Times(const FloatKeys& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

TEST(CurveOperationsTest, InterpolateKeySplitsTheHermiteSegment)
{
    // By hand, at the middle of this segment of length 2: value 0.125 * 2 + 0.5 * 4 - 0.125 * 6 =
    // 1.5, and slope 2. The new key has to lie on the old curve with its tangent, or splitting a
    // segment would change its shape.
    const KeyframeTpl<float> k0(0.0f, 0.0f, 0.0f, 1.0f), k1(2.0f, 4.0f, 3.0f, 0.0f);
    const KeyframeTpl<float> mid = InterpolateKey(k0, k1, 1.0f);
    FloatKeys curve = MakeFloatCurve({k0, k1});
    EXPECT_FLOAT_EQ(mid.time, 1.0f);
    EXPECT_FLOAT_EQ(mid.value, curve.Evaluate(1.0f));
    // Central difference of the curve against the key's slope.
    EXPECT_NEAR(mid.inSlope, (curve.Evaluate(1.001f) - curve.Evaluate(0.999f)) / 0.002f, 1e-2f);
    EXPECT_EQ(mid.inSlope, mid.outSlope);

    // Outside the two keys nothing is extrapolated: the nearer key's value comes back with a flat
    // slope.
    const KeyframeTpl<float> before = InterpolateKey(k0, k1, -1.0f), after = InterpolateKey(k0, k1, 3.0f);
    EXPECT_EQ(before.value, 0.0f);
    EXPECT_EQ(before.outSlope, 0.0f);
    EXPECT_EQ(after.value, 4.0f);
    EXPECT_EQ(after.inSlope, 0.0f);

    // A rise of 1 over 1e-7 seconds has a slope of about 1.5e7 in the middle, more than the
    // expected number, so the result is a limit and not the computed slope.
    const KeyframeTpl<float> a(0.0f, 1.0f, 1.0f, 1.0f), b(1e-7f, 2.0f, 1.0f, 1.0f);
    EXPECT_EQ(InterpolateKey(a, b, 5e-8f).inSlope, 5729578.0f);

    // An infinite slope marks a stepped segment, which holds its left value. For vectors this goes
    // by component: x stays at 1 while y, with finite slopes, still moves away from 2.
    const float inf = std::numeric_limits<float>::infinity();
    const KeyframeTpl<Vector3f> s0(0.0f, Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(inf, 0, 0)), s1(1.0f, Vector3f(5, 6, 7));
    const KeyframeTpl<Vector3f> stepped = InterpolateKey(s0, s1, 0.5f);
    EXPECT_EQ(stepped.value.x, 1.0f);
    EXPECT_EQ(stepped.outSlope.x, inf);
    EXPECT_NE(stepped.value.y, 2.0f);
    // For a rotation one infinite component holds the whole quaternion: only y is infinite here,
    // yet x and w keep the first key's values too. Stepping a single component would give a
    // mixture that is neither key's rotation.
    const KeyframeTpl<Quaternionf> q0(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, inf, 0, 0)),
        q1(1.0f, Quaternionf(1, 0, 0, 0));
    const KeyframeTpl<Quaternionf> steppedRotation = InterpolateKey(q0, q1, 0.5f);
    EXPECT_EQ(steppedRotation.value.x, 0.0f);
    EXPECT_EQ(steppedRotation.value.w, 1.0f);
    EXPECT_EQ(steppedRotation.outSlope.y, inf);
}

TEST(CurveOperationsTest, MergeIntoAnEmptyVectorCurveFillsOneComponent)
{
    FloatKeys f = MakeFloatCurve({KeyframeTpl<float>(0.0f, 1.0f, 0.5f, 0.5f), KeyframeTpl<float>(1.0f, 3.0f, 2.0f, 2.0f)});
    f.SetPostInfinity(kCurveWrapLoop);
    VectorCurve v;
    // The target has no keys, so it takes its times from the float curve, and the components not
    // being merged start at 0.
    MergeComponentCurve(f, 1, v);
    ASSERT_EQ(v.GetKeyCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(v.GetKey(i).time, f.GetKey(i).time);
        EXPECT_EQ(v.GetKey(i).value.x, 0.0f);
        EXPECT_EQ(v.GetKey(i).value.z, 0.0f);
        EXPECT_EQ(v.GetKey(i).value.y, f.GetKey(i).value);
        EXPECT_EQ(v.GetKey(i).inSlope.y, f.GetKey(i).inSlope);
        EXPECT_EQ(v.GetKey(i).outSlope.y, f.GetKey(i).outSlope);
    }
    // Only component 0 carries the wrap modes over.
    EXPECT_NE(v.GetPostInfinity(), f.GetPostInfinity());
    MergeComponentCurve(f, 0, v);
    EXPECT_EQ(v.GetPostInfinity(), f.GetPostInfinity());
}

TEST(CurveOperationsTest, MergeInsertsKeysThatContinueTheOtherComponents)
{
    VectorCurve v;
    v.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    v.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(2, 4, 6), Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    // Sampled before the merge, because the merge changes v. At 0.5 it is (1, 2, 3).
    const Vector3f before = v.Evaluate(0.5f);
    // The key at 0.5 is new, so x and y are filled from the old curve and only z becomes 9. The
    // key at 0.000001 is close enough to the one at 0 to share it, which is why the count ends at
    // 3 and not 4.
    MergeComponentCurve(MakeFloatCurve({KeyframeTpl<float>(0.5f, 9.0f), KeyframeTpl<float>(0.000001f, 9.0f)}), 2, v);
    ASSERT_EQ(v.GetKeyCount(), 3);
    EXPECT_EQ(v.GetKey(0).time, 0.0f);
    EXPECT_EQ(v.GetKey(1).time, 0.5f);
    EXPECT_FLOAT_EQ(v.GetKey(1).value.x, before.x);
    EXPECT_FLOAT_EQ(v.GetKey(1).value.y, before.y);
    EXPECT_FLOAT_EQ(v.GetKey(1).value.z, 9.0f);
}

TEST(CurveOperationsTest, ClosestKeyPrefersTheEarlierAtHalfway)
{
    const FloatKeys curve =
        MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 0.0f), KeyframeTpl<float>(2.0f, 0.0f)});
    // Times before the first or after the last key give that end key. The ties at 0.5 and 1.5 are
    // exact in binary, so they really test which side wins.
    const struct
    {
        float t;
        int index;
    } cases[] = {{-5.0f, 0}, {0.5f, 0}, {0.51f, 1}, {1.0f, 1}, {1.5f, 1}, {1.7f, 2}, {9.0f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FindClosestKeyIndex(curve, c.t), c.index) << c.t;
    // With no keys there is no valid index, so callers have to check for -1 before using the
    // result.
    EXPECT_EQ(FindClosestKeyIndex(FloatKeys(), 0.0f), -1);
}

TEST(CurveOperationsTest, CopyCurveRangeShiftsByTheRequestedStart)
{
    const FloatKeys src = MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f, 1.0f, 1.0f), KeyframeTpl<float>(0.5f, 1.0f, 0.0f, 0.0f),
                                          KeyframeTpl<float>(1.0f, 0.0f, -1.0f, -1.0f)});
    FloatKeys dst;
    // Neither 0.2 nor 0.8 has a key, so both ends get interpolated ones. Less the start of 0.2,
    // the times 0.2, 0.5 and 0.8 become 0, 0.3 and 0.6.
    ASSERT_TRUE(CopyCurveRange(src, dst, 0.2f, 0.8f));
    const std::vector<float> times = Times(dst);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[0], 0.0f, 1e-6f);
    EXPECT_NEAR(times[1], 0.3f, 1e-6f);
    EXPECT_NEAR(times[2], 0.6f, 1e-6f);
    EXPECT_FLOAT_EQ(dst.GetKey(0).value, src.Evaluate(0.2f));
    EXPECT_FLOAT_EQ(dst.GetKey(2).value, src.Evaluate(0.8f));

    const FloatKeys two = MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 1.0f)});
    // The source has nothing before 0, and the shift is still by the requested -1: keys 0 and 0.5
    // land on 1 and 1.5, keeping the gap at the front. The three keys left in dst by the previous
    // copy are replaced.
    ASSERT_TRUE(CopyCurveRange(two, dst, -1.0f, 0.5f));
    EXPECT_EQ(Times(dst), (std::vector<float>{1.0f, 1.5f}));

    // A range of only 0.0009 and an empty source are both refused, and a refusal must leave the
    // target's own key in place.
    FloatKeys untouched = MakeFloatCurve({KeyframeTpl<float>(3.0f, 7.0f)});
    EXPECT_FALSE(CopyCurveRange(two, untouched, 0.4f, 0.4009f));
    EXPECT_FALSE(CopyCurveRange(FloatKeys(), untouched, 0.0f, 1.0f));
    EXPECT_EQ(Times(untouched), (std::vector<float>{3.0f}));
}

TEST(CurveOperationsTest, SmoothTangentsUseNeighbourSlopes)
{
    // The two segments have slopes 2 and -1. An end key takes the slope of its only segment. The
    // inner key takes their mean, 0.5, at weight 0, and the earlier segment's slope of 2 at weight
    // 1.
    FloatKeys curve = MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 2.0f), KeyframeTpl<float>(3.0f, 0.0f)});
    SmoothTangents(curve, 0, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 2.0f);
    SmoothTangents(curve, 2, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -1.0f);
    SmoothTangents(curve, 1, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 0.5f);
    SmoothTangents(curve, 1, 1.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 2.0f);

    // Cyclic: key 0's previous neighbour is the second-to-last key.
    SmoothTangentsCyclic(curve, 0, 0.0f);
    // The neighbour's time is used as it stands, not moved back by a period: (0 - 2) / (0 - 1) =
    // 2, so the mean with the next segment's 2 is 2.
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 0.5f * 2.0f + 0.5f * ((0.0f - 2.0f) / (0.0f - 1.0f)));
    // The last key mirrors this with key 1 as its next neighbour: (2 - 0) / (1 - 3) = -1, averaged
    // with its own segment's -1.
    SmoothTangentsCyclic(curve, 2, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).outSlope, 0.5f * ((2.0f - 0.0f) / (1.0f - 3.0f)) + 0.5f * (-1.0f));

    // A lone key has no neighbour to take a slope from, so both calls leave its slope of 3 alone.
    FloatKeys one = MakeFloatCurve({KeyframeTpl<float>(0.0f, 1.0f, 3.0f, 3.0f)});
    SmoothTangents(one, 0, 0.0f);
    SmoothTangentsCyclic(one, 0, 0.0f);
    EXPECT_EQ(one.GetKey(0).outSlope, 3.0f);
}

TEST(CurveOperationsTest, LoopKeysRepeatTheFirstKey)
{
    FloatKeys curve = MakeFloatCurve({KeyframeTpl<float>(0.0f, 1.0f, 0.0f, 4.0f), KeyframeTpl<float>(1.0f, 3.0f)});
    // Key 0 comes in with slopes 0 and 4. They must end up equal, since the loop passes through
    // this key and differing slopes would put a corner at the seam.
    AddLoopKey(curve, 2.0f);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(2).value, 1.0f);
    EXPECT_EQ(curve.GetKey(0).outSlope, curve.GetKey(0).inSlope);
    // Repeating the call at the same time adds no second loop key.
    AddLoopKey(curve, 2.0f);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    FloatKeys empty;
    AddLoopKey(empty, 1.0f);
    EXPECT_EQ(empty.GetKeyCount(), 0);

    RotationCurve rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // The negated quaternion is the same rotation as key 0, but blending between the two signs
    // would pass through zero. The last key is the one flipped.
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, -1)));
    AlignLoopKey(rotation);
    EXPECT_EQ(rotation.GetKey(1).value.w, 1.0f);
}

TEST(CurveOperationsTest, ContinuityLeavesNoNeighboursInOppositeHemispheres)
{
    // The fixed seed makes a failure repeatable with the same library. Neighbours differ by at
    // most 0.4 in theta, so with matching signs their dot product is at least cos(0.4), about
    // 0.92; only the random signs can make it negative.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-0.4f, 0.4f);
    for (int round = 0; round < 20; ++round)
    {
        RotationCurve curve;
        float theta = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            theta += angle(random);
            const float sign = (random() & 1) ? 1.0f : -1.0f;
            curve.AddKey(KeyframeTpl<Quaternionf>(float(i), Quaternionf(0, sign * std::sin(theta), 0, sign * std::cos(theta))));
        }
        EnsureCurveContinuity(curve);
        for (int i = 1; i < curve.GetKeyCount(); ++i)
            EXPECT_GE(Dot(curve.GetKey(i - 1).value, curve.GetKey(i).value), 0.0f) << round << " " << i;
    }
    // The first key is compared with the last one.
    RotationCurve pair;
    // Key 0 is flipped to match the last key, and key 1 then already agrees. A pass running only
    // forward from key 0 would leave both at -1.
    pair.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, -1)));
    pair.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
    EnsureCurveContinuity(pair);
    EXPECT_EQ(pair.GetKey(0).value.w, 1.0f);
    EXPECT_EQ(pair.GetKey(1).value.w, 1.0f);
}
} // namespace

namespace
{
using CopyClipTimeRangeTest = AnimationClipTest;

TEST_F(CopyClipTimeRangeTest, CopiesEveryKindOfCurveOverTheRangeWithALoopKey)
{
    AnimationClip* src = NewClip();
    AnimationClip* dst = NewClip();
    // Sets the distance of the loop key: at 10 samples a second it comes 0.1 after the last copied
    // key.
    src->SetSampleRate(10.0f);
    QuaternionCurve rotation;
    rotation.path = "a";
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(2.0f, Quaternionf(0, 1, 0, 0)));
    src->GetRotationCurves().push_back(rotation);
    Vector3Curve position;
    position.path = "a/b";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    position.curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(2, 0, 0)));
    src->GetPositionCurves().push_back(position);
    // A scale curve whose keys leave the range nothing to copy.
    Vector3Curve scale;
    scale.path = "a";
    scale.curve.AddKey(KeyframeTpl<Vector3f>(5.0f, Vector3f(1, 1, 1)));
    src->GetScaleCurves().push_back(scale);
    ::FloatCurve value;
    value.path = "c";
    value.attribute = "m_Speed";
    value.classID = 54;
    value.curve = MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(2.0f, 4.0f)});
    src->GetFloatCurves().push_back(value);

    // The bounds are passed in reverse, 1.5 before 0.5, and must give the same range as in
    // ascending order. The last argument asks for the loop key.
    CopyClipTimeRange(*src, *dst, 1.5f, 0.5f, true);
    ASSERT_EQ(dst->GetRotationCurves().size(), 1u);
    ASSERT_EQ(dst->GetPositionCurves().size(), 1u);
    EXPECT_TRUE(dst->GetScaleCurves().empty());
    ASSERT_EQ(dst->GetFloatCurves().size(), 1u);
    const ::FloatCurve& copied = dst->GetFloatCurves()[0];
    EXPECT_EQ(copied.path, value.path);
    EXPECT_EQ(copied.attribute, value.attribute);
    EXPECT_EQ(copied.classID, 54);
    EXPECT_EQ(copied.curve.GetPreInfinityMode(), kCurveRepeat);
    EXPECT_EQ(copied.curve.GetPostInfinityMode(), kCurveRepeat);
    // 0.5 … 1.5 shifted to 0 … 1, then the loop key one sample later.
    ASSERT_EQ(copied.curve.GetKeyCount(), 3);
    EXPECT_NEAR(copied.curve.GetKey(1).time, 1.0f, 1e-6f);
    EXPECT_NEAR(copied.curve.GetKey(2).time, 1.1f, 1e-6f);
    EXPECT_EQ(copied.curve.GetKey(2).value, copied.curve.GetKey(0).value);
    EXPECT_EQ(dst->GetPositionCurves()[0].path, position.path);
    const AnimationCurveQuat& loopRotation = dst->GetRotationCurves()[0].curve;
    ASSERT_EQ(loopRotation.GetKeyCount(), 3);
    // The loop key repeats the first rotation, so its sign has to suit the key before it, or the
    // closing segment would turn the long way round.
    EXPECT_GE(Dot(loopRotation.GetKey(1).value, loopRotation.GetKey(2).value), 0.0f);
    // Copying must not add boundary or loop keys to the source.
    EXPECT_TRUE(src->GetFloatCurves().size() == 1 && src->GetFloatCurves()[0].curve.GetKeyCount() == 2);
}
} // namespace

namespace
{
TEST(CurveKeyCallsTest, AddKeyRefusesAnExistingTimeAndSmoothsItsNeighbours)
{
    FloatKeys curve = MakeFloatCurve({KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(2.0f, 0.0f)});
    // The key's index is returned, and the neighbours are smoothed along with it: the segments
    // slope 2 and -2, so the ends take those and the new key their mean, 0.
    EXPECT_EQ(AddCurveKeySmoothed(curve, 1.0f, 2.0f), 1);
    EXPECT_FLOAT_EQ(curve.GetKey(0).outSlope, 2.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 0.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(2).inSlope, -2.0f);
    // A taken time gives -1, and the value stays 2 instead of becoming 5.
    EXPECT_EQ(AddCurveKeySmoothed(curve, 1.0f, 5.0f), -1);
    EXPECT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(1).value, 2.0f);
}

TEST(CurveKeyCallsTest, MoveKeyKeepsTheOldTimeNearAnInnerKeyAndDropsTheKeyOnAnEnd)
{
    const FloatKeys start = MakeFloatCurve(
        {KeyframeTpl<float>(0.0f, 0.0f), KeyframeTpl<float>(1.0f, 1.0f), KeyframeTpl<float>(2.0f, 2.0f), KeyframeTpl<float>(3.0f, 3.0f)});
    struct Case
    {
        int index;
        float time;
        int result;
        std::vector<float> times;
    };
    // Landing next to inner key 2 keeps the moved key at its old time of 1, while landing on the
    // first or last key removes the moved key. Moving the last key out to 5 is an ordinary move,
    // and index 7 changes nothing. A result of -1 therefore doesn't tell whether a key was lost.
    const Case cases[] = {
        {1, 1.5f, 1, {0.0f, 1.5f, 2.0f, 3.0f}}, {1, 2.000001f, 1, {0.0f, 1.0f, 2.0f, 3.0f}}, {1, 3.0f, -1, {0.0f, 2.0f, 3.0f}},
        {2, 0.0f, -1, {0.0f, 1.0f, 3.0f}},      {3, 5.0f, 3, {0.0f, 1.0f, 2.0f, 5.0f}},      {7, 1.5f, -1, {0.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        // Each case needs a fresh copy, since a move can change the times or drop a key.
        FloatKeys curve = start;
        EXPECT_EQ(MoveCurveKey(curve, c.index, KeyframeTpl<float>(c.time, 9.0f)), c.result);
        EXPECT_EQ(Times(curve), c.times);
    }
}
} // namespace
