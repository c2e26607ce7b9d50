// The tree imposter texture's slices and its billboard angle parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"

// The layout and the angle curve are pure functions, so these tests need no graphics device. The
// first test recomputes the slices from the aspects with the same arithmetic and walks them left
// to right, then repeats one case with literal fractions. The second feeds pitches in radians and
// checks both outputs against closed formulas.
TEST(ImposterLayout, SlicesShareTheNearestPowerOfTwo)
{
    struct Case
    {
        std::vector<float> aspects;
        int width;
    } cases[] = {
        {{1.0f, 0.5f}, 512},                  // 257 + 129 = 386: nearer 512 than 256
        {{1.0f}, 256},                        // 257
        {{0.5f, 0.5f}, 256},                  // 129 + 129 = 258
        {{1.0f, 1.0f, 0.5f}, 512},            // 643
        {{4.0f, 1.0f, 1.0f, 1.0f}, 1024},     // aspects above 1 count as 1: 1028
        {std::vector<float>(12, 1.0f), 2048}, // 3084: at most 2048
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.aspects.size());
        const ImposterLayout layout = ComputeImposterLayout(c.aspects);
        EXPECT_EQ(layout.width, c.width);
        // Must stop here on a mismatch, because the loop below indexes areas by the aspects'
        // count.
        ASSERT_EQ(layout.areas.size(), c.aspects.size());
        float sum = 0;
        for (float a : c.aspects)
            sum += std::min(a, 1.0f) * 256 + 1;
        float x = 0;
        for (size_t i = 0; i < c.aspects.size(); ++i)
        {
            // The share leaves out the extra texel that sum counts for each slice, so the shares
            // add up to a little under 1: for 1.0 and 0.5 they are 256/386 + 128/386 = 384/386.
            const float share = 256 * std::min(c.aspects[i], 1.0f) / sum;
            EXPECT_FLOAT_EQ(layout.areas[i].x, x + 1.0f / c.width);
            EXPECT_FLOAT_EQ(layout.areas[i].width, share - 2.0f / c.width);
            EXPECT_EQ(layout.areas[i].y, 0.0f);
            EXPECT_EQ(layout.areas[i].height, 1.0f);
            x += share;
        }
    }
    // The edge case spelled out: 256/386 and 128/386 less a texel each side.
    const ImposterLayout two = ComputeImposterLayout({1.0f, 0.5f});
    EXPECT_FLOAT_EQ(two.areas[0].width, 256.0f / 386.0f - 2.0f / 512.0f);
    EXPECT_FLOAT_EQ(two.areas[1].x, 256.0f / 386.0f + 1.0f / 512.0f);
    EXPECT_FLOAT_EQ(two.areas[1].width, 128.0f / 386.0f - 2.0f / 512.0f);
}

TEST(ImposterLayout, AngleParameters)
{
    const float degree = float(M_PI) / 180.0f;
    // The first output is 1 - cos(pitch). The second is a smoothstep from 40 to 90 degrees that
    // never falls below 0.1: 65 degrees gives c = (65 - 40) / 50 = 0.5, hence 0.5.
    struct Case
    {
        float pitchDegrees, first, second;
    } cases[] = {
        {30, 1 - std::cos(30 * degree), 0.1f},
        {90, 1, 1},
        {0, 0, 0.1f},
        {65, 1 - std::cos(65 * degree), 0.5f},
        // 350 degrees is -10: below 40 either way.
        {350, 1 - std::cos(10 * degree), 0.1f},
        // 300 is -60: c = 0.4.
        {300, 1 - std::cos(60 * degree), 3 * 0.16f - 2 * 0.064f},
    };
    for (const Case& c : cases)
    {
        // Neither output can be -1, so a value left unwritten fails the check.
        float first = -1, second = -1;
        GetImposterAngleParams(c.pitchDegrees * degree, first, second);
        EXPECT_NEAR(first, c.first, 1e-5f) << c.pitchDegrees;
        EXPECT_NEAR(second, c.second, 1e-5f) << c.pitchDegrees;
    }
}
