/*
 * Checks colour over time in two forms: the full gradient, and a compact table with 16-bit key
 * times and packed 8-bit colours. A gradient is converted once with InitFromGradient and then
 * evaluated with integer arithmetic, so the tests compare the two within a small distance per
 * channel. The packed lerp and multiply are tested by themselves, since the mode tests build their
 * expected colours with that same lerp. The final test covers the stored form.
 */
#include "Runtime/Particles/Modules/MinMaxGradient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
const ColorRGBA32 kRed(255, 0, 0, 255);
const ColorRGBA32 kBlue(0, 0, 255, 255);
const ColorRGBA32 kWhite(255, 255, 255, 255);

// Alpha is 1 at both of its keys, so the alpha times change how many distinct key times the
// gradient has without changing any colour it returns.
Gradient TwoKeys(const ColorRGBAf& from, const ColorRGBAf& to, float alphaTime0 = 0.0f, float alphaTime1 = 1.0f)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{from, 0.0f}, {to, 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, alphaTime0}, {1.0f, alphaTime1}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}

// The largest difference in any one channel, alpha included, so a limit of 1 means that no channel
// is off by more than one step.
int ChannelDistance(ColorRGBA32 a, ColorRGBA32 b)
{
    int worst = 0;
    for (int i = 0; i < 4; ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}
}

TEST(MinMaxGradient, FastGradientTimeWordAndFraction)
{
    FastGradient fast;
    fast.InitFromGradient(TwoKeys(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1)));
    ASSERT_EQ(fast.keyCount, 2) << "colour and alpha keys at the same times merge";
    EXPECT_EQ(fast.times[0], 0u);
    EXPECT_EQ(fast.times[1], 65535u);
    EXPECT_EQ(fast.inverseDeltas[1], 257u);
    EXPECT_EQ(NormalizedToWord(0.5f), 32768);
    // Turns a distance in time words into a blend fraction in 256ths: 32768 * 257 = 8421376, and
    // dropping the low 16 bits leaves 128, half of 256.
    EXPECT_EQ((32768u * 257u) >> 16, 128u);
    EXPECT_EQ(fast.Evaluate(0.5f), LerpColor32(kRed, kBlue, 128));
    EXPECT_EQ(fast.Evaluate(0.0f), kRed);
    EXPECT_EQ(fast.Evaluate(-3.0f), kRed) << "clamped to the first key";
    EXPECT_LE(ChannelDistance(fast.Evaluate(1.0f), kBlue), 1);

    FastGradient split;
    // Colour keys at 0 and 1 and alpha keys at 0.25 and 0.75 share no time, so each one needs its
    // own merged key.
    split.InitFromGradient(TwoKeys(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1), 0.25f, 0.75f));
    EXPECT_EQ(split.keyCount, 4);
    FastGradient empty{};
    EXPECT_EQ(empty.Evaluate(0.3f), kWhite) << "fewer than two keys: opaque white";
}

TEST(MinMaxGradient, FastGradientFollowsTheGradient)
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 1, 0, 1), 0.3f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {0.2f, 0.6f}, {0.8f, 1.0f}};
    g.SetKeys(colors, 3, alphas, 3);
    FastGradient fast;
    fast.InitFromGradient(g);
    // The colour times 0, 0.3, 1 and alpha times 0, 0.6, 1 merge to 0, 0.3, 0.6, 1. A merged key
    // needs both parts, so the missing one is interpolated: at 0.3 alpha is halfway from 1 to 0.2,
    // that is 0.6.
    EXPECT_EQ(fast.keyCount, 4);
    for (float t = 0.0f; t <= 1.0f; t += 0.05f)
        EXPECT_LE(ChannelDistance(fast.Evaluate(t), g.Evaluate(t)), 2) << t;
}

TEST(MinMaxGradient, PackedColourArithmetic)
{
    const ColorRGBA32 samples[] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(1, 2, 3, 4), ColorRGBA32(200, 17, 99, 128), kWhite, kRed};
    for (const ColorRGBA32& c : samples)
    {
        // Multiplying by 255 must leave a channel exactly as it was, or tinting with white would
        // darken colours.
        EXPECT_EQ(MultiplyColor32(c, kWhite), c);
        EXPECT_EQ(MultiplyColor32(c, ColorRGBA32(0, 0, 0, 0)), ColorRGBA32(0, 0, 0, 0));
        EXPECT_EQ(LerpColor32(c, kBlue, 0), c);
        EXPECT_LE(ChannelDistance(LerpColor32(c, kBlue, 255), kBlue), 1);
        for (int f : {64, 128, 200})
        {
            const ColorRGBA32 mixed = LerpColor32(c, kBlue, f);
            for (int ch = 0; ch < 4; ++ch)
            {
                // The division truncates toward zero, so a falling channel may differ by one from
                // a result rounded down. From 17 to 0 with f = 64, -1088 / 256 gives -4 and 13,
                // while rounding down gives 12.
                const int expected = int(c[ch]) + ((int(kBlue[ch]) - int(c[ch])) * f) / 256;
                EXPECT_LE(std::abs(int(mixed[ch]) - expected), 1) << "channel " << ch << " f " << f;
            }
        }
    }
    EXPECT_EQ(MultiplyColor32(ColorRGBA32(255, 128, 64, 255), ColorRGBA32(127, 255, 0, 255)), ColorRGBA32(127, 128, 0, 255));
}

TEST(MinMaxGradient, ModesAndFastTables)
{
    MinMaxGradient g;
    EXPECT_EQ(g.Evaluate(0.4f, 77), kWhite) << "default: opaque white";
    g.minColor = kRed;
    g.maxColor = kBlue;
    g.maxGradient = TwoKeys(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    g.minGradient = TwoKeys(ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 1, 0, 1));
    // The second argument of Evaluate weights the max side in 256ths, so 100 stays nearer the min
    // side. The row with mode 7 shows that an unknown mode is handled like random gradients.
    const struct
    {
        int mode;
        ColorRGBA32 expected;
    } cases[] = {
        {kMinMaxGradientColor, kBlue},
        {kMinMaxGradientGradient, g.maxGradient.Evaluate(0.5f)},
        {kMinMaxGradientRandomColors, LerpColor32(kRed, kBlue, 100)},
        {kMinMaxGradientRandomGradients, LerpColor32(ColorRGBA32(0, 255, 0, 255), g.maxGradient.Evaluate(0.5f), 100)},
        {7, LerpColor32(ColorRGBA32(0, 255, 0, 255), g.maxGradient.Evaluate(0.5f), 100)},
    };
    for (const auto& c : cases)
    {
        g.SetMode(c.mode);
        EXPECT_EQ(g.Evaluate(0.5f, 100), c.expected) << c.mode;
    }
    FastGradient tables[2];
    // A marker no conversion would produce, so it shows whether InitFastGradients wrote to the
    // second table.
    tables[1].keyCount = -1;
    g.SetMode(kMinMaxGradientGradient);
    g.InitFastGradients(tables);
    EXPECT_EQ(tables[0].keyCount, 2);
    EXPECT_EQ(tables[1].keyCount, -1) << "the min table only in mode 3";
    g.SetMode(kMinMaxGradientRandomGradients);
    g.InitFastGradients(tables);
    EXPECT_EQ(tables[1].keyCount, 2);
    EXPECT_LE(ChannelDistance(LerpFastGradients(tables, 0.5f, 100), LerpGradients(g, 0.5f, 100)), 2);
}

TEST(MinMaxGradient, StoredForm)
{
    MinMaxGradient source;
    source.minColor = ColorRGBA32(1, 2, 3, 4);
    source.maxColor = ColorRGBA32(5, 6, 7, 8);
    source.maxGradient = TwoKeys(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 0, 1, 1));
    source.SetMode(kMinMaxGradientRandomColors);
    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_STREQ(tree.Root().Type(), "MinMaxGradient");
    std::string layout;
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        layout += std::string(it.Name()) + ":" + it.Type() + " ";
    EXPECT_EQ(layout, "maxGradient:GradientNEW minGradient:GradientNEW minColor:ColorRGBA maxColor:ColorRGBA minMaxState:SInt16 ");
    for (bool swap : {false, true})
    {
        SerializeByteArray bytes;
        WriteToBytes(source, bytes, swap);
        // Each gradient takes 68 bytes and each colour 4; the two-byte mode is padded to 4, for
        // 148 in total.
        EXPECT_EQ(bytes.size(), 68u + 68u + 4u + 4u + 4u);
        MinMaxGradient streamed;
        ReadFromBytes(streamed, bytes, swap);
        SerializedFixture fixture;
        MakeFixture(source, fixture, swap);
        MinMaxGradient safe;
        SafeReadFixture(safe, fixture);
        for (const MinMaxGradient* read : {&streamed, &safe})
        {
            EXPECT_EQ(read->GetMode(), kMinMaxGradientRandomColors);
            EXPECT_EQ(read->minColor, source.minColor);
            EXPECT_EQ(read->maxColor, source.maxColor);
            EXPECT_EQ(read->maxGradient.Evaluate(0.5f), source.maxGradient.Evaluate(0.5f));
        }
    }
}
