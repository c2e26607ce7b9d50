/*
 * Checks a gradient whose colour and alpha keys are two separate tracks, stored as 8-bit channels
 * with 16-bit times. Setting keys clamps, sorts and fills them in, and Evaluate then blends
 * between neighbours in fixed point, so the expected bytes are exact and include its rounding.
 * Flattening merges both tracks into one list of times with precomputed scales, and its colours
 * are compared against Evaluate. Key slots are shared: a slot holds one colour key's RGB beside an
 * alpha key's value, although their times may differ.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Color/Gradient.h"

namespace
{
::testing::AssertionResult SameColor(ColorRGBA32 actual, ColorRGBA32 expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // The casts make the channels print as numbers; a byte would be streamed as a character.
    return ::testing::AssertionFailure() << "got (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                                         << int(actual.a) << ") expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                                         << int(expected.b) << ", " << int(expected.a) << ")";
}

const ColorRGBAf kRed(1, 0, 0, 1);
const ColorRGBAf kGreen(0, 1, 0, 1);
const ColorRGBAf kBlue(0, 0, 1, 1);
const ColorRGBAf kWhite(1, 1, 1, 1);
}

TEST(Gradient, DefaultIsOpaqueWhiteEverywhere)
{
    Gradient g;
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetNumAlphaKeys(), 2);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    // Slot 2 lies past the two keys in use and reads as zero.
    EXPECT_EQ(g.GetKey(2).GetUInt32(), 0u);
    for (float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 2.0f})
        EXPECT_TRUE(SameColor(g.Evaluate(t), ColorRGBA32(255, 255, 255, 255))) << t;
}

TEST(Gradient, EvaluatesKeysAndBetweenInFixedPoint)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{kRed, 0.0f}, {kBlue, 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    const struct
    {
        float time;
        // At 0.25 the blend factor is 64 of 256: a rising channel gets 255 * 64 / 256 = 63.75, cut
        // to 63, and a falling one 191.25, cut to 191. Times outside 0 to 1 hold the nearest end
        // key.
        ColorRGBA32 expected;
    } cases[] = {
        {-1.0f, {255, 0, 0, 255}},
        {0.0f, {255, 0, 0, 255}},
        // f = 128: the falling channels round down through the unsigned product.
        {0.5f, {127, 0, 127, 127}},
        {0.25f, {191, 0, 63, 191}},
        {1.0f, {0, 0, 255, 0}},
        {2.0f, {0, 0, 255, 0}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SameColor(g.Evaluate(c.time), c.expected)) << c.time;
}

TEST(Gradient, EqualKeyTimesFormAStep)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{kRed, 0.0f}, {kGreen, 0.5f}, {kBlue, 0.5f}, {kWhite, 1.0f}};
    g.SetColorKeys(colors, 4);
    // At the shared time the first of the two keys wins; the second takes over just after it.
    EXPECT_TRUE(SameColor(g.Evaluate(0.5f), ColorRGBA32(0, 255, 0, 255)));
    // Two 16-bit steps past the key, so rounding cannot land back on its time. Blue is already
    // blending towards white there, which is why red and green may be slightly above 0.
    ColorRGBA32 after = g.Evaluate(0.5f + 2.0f / 65535.0f);
    EXPECT_LE(after.r, 2);
    EXPECT_LE(after.g, 2);
    EXPECT_EQ(after.b, 255);
}

TEST(Gradient, SetKeysClampsSortsAndFillsMissingKeys)
{
    Gradient g;
    const Gradient::ColorKey one[] = {{ColorRGBAf(1.2f, -0.5f, 0.5f, 0.0f), -0.5f}};
    // A single key is repeated at time 1 to give the two-key minimum. Its time of -0.5 clamps to
    // 0, and its channels 1.2, -0.5 and 0.5 become 255, 0 and 128. The key's own alpha of 0 is
    // ignored.
    g.SetColorKeys(one, 1);
    EXPECT_EQ(g.GetNumColorKeys(), 2);
    EXPECT_EQ(g.GetColorTime(0), 0);
    EXPECT_EQ(g.GetColorTime(1), 65535);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(g.GetKey(i).r, 255);
        EXPECT_EQ(g.GetKey(i).g, 0);
        EXPECT_EQ(g.GetKey(i).b, 128);
        EXPECT_EQ(g.GetKey(i).a, 255) << "colour keys leave the alpha bytes alone";
    }

    // Out of order, with two equal times that must keep their given order.
    const Gradient::AlphaKey alphas[] = {{0.1f, 0.0f}, {0.9f, 1.0f}};
    // Set before the colours so that slots 0 and 1 hold distinct alpha bytes, which the colour
    // sort below has to leave in place.
    g.SetAlphaKeys(alphas, 2);
    const Gradient::ColorKey unsorted[] = {{kWhite, 0.8f}, {kRed, 0.2f}, {kGreen, 0.2f}, {kBlue, 0.0f}};
    g.SetColorKeys(unsorted, 4);
    const ColorRGBA32 expectedOrder[] = {{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}};
    for (int i = 0; i < 4; ++i)
    {
        ColorRGBA32 k = g.GetKey(i);
        // The mask drops the alpha in the top byte, since slots 0 and 1 carry alpha keys unrelated
        // to the colour sort.
        EXPECT_EQ((k.GetUInt32() & 0x00FFFFFFu), expectedOrder[i].GetUInt32()) << i;
    }
    EXPECT_EQ(g.GetColorTime(1), g.GetColorTime(2));
    EXPECT_EQ(g.GetKey(0).a, NormalizedToByte(0.1f)) << "sorting colours does not move alpha";
    EXPECT_EQ(g.GetKey(1).a, NormalizedToByte(0.9f));

    Gradient::AlphaKey nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = {float(i) / 10.0f, float(i) / 10.0f};
    nine[8].time = 0.95f;
    // Only eight keys fit. The ninth, at 0.95, is dropped rather than replacing the last, so slot
    // 7 keeps time 0.7.
    g.SetAlphaKeys(nine, 9);
    EXPECT_EQ(g.GetNumAlphaKeys(), 8);
    EXPECT_EQ(g.GetAlphaTime(7), NormalizedToWord(0.7f));
}

TEST(Gradient, NormalizedToWordClampsAndRounds)
{
    const struct
    {
        float x;
        uint16_t expected;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.5f, 32768}, {1.0f, 65535}, {3.0f, 65535}, {1.0f / 65535.0f, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedToWord(c.x), c.expected) << c.x;
}

TEST(Gradient, FlattenMergesTimesWithoutDuplicates)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{kRed, 0.0f}, {kBlue, 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.25f}, {0.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    FlattenedGradient flat;
    g.FlattenGradient(flat);
    ASSERT_EQ(flat.count, 3);
    const uint32_t times[] = {0, 16384, 65535};
    // An entry belongs to the span that ends at its time: 1025 for the first and 342 for the
    // second. The + 1 offsets the truncated division: 49151 * 341 stays below 1 << 24, while 49151
    // * 342 passes it, so a full span reaches the whole blend factor.
    const uint32_t scales[] = {0, (1u << 24) / 16384 + 1, (1u << 24) / (65535 - 16384) + 1};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(flat.times[i], times[i]) << i;
        EXPECT_TRUE(SameColor(flat.colors[i], g.Evaluate(float(times[i]) / 65535.0f))) << i;
        if (i > 0)
        {
            // Entry 0 has no span before it, so its scale is not checked.
            EXPECT_EQ(flat.scales[i], scales[i]) << i;
        }
    }

    // Shared times collapse to one entry each.
    const Gradient::ColorKey three[] = {{kRed, 0.0f}, {kGreen, 0.5f}, {kBlue, 1.0f}};
    // Given in descending time, so this also relies on the sort. Six keys share three times, and
    // the middle entry combines green with alpha 0.5, stored as 128.
    const Gradient::AlphaKey threeAlpha[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}};
    g.SetKeys(three, 3, threeAlpha, 3);
    g.FlattenGradient(flat);
    ASSERT_EQ(flat.count, 3);
    EXPECT_EQ(flat.times[0], 0u);
    EXPECT_EQ(flat.times[1], 32768u);
    EXPECT_EQ(flat.times[2], 65535u);
    EXPECT_TRUE(SameColor(flat.colors[1], ColorRGBA32(0, 255, 0, 128)));
}
