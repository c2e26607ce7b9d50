// The wind object's easing, curve sampling, clocks and shader table, and the
// property blocks the tree renderers fill from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

namespace
{
// Drives SpeedTreeWind by hand, passing each time to Advance as a plain number, so easings, clocks
// and table cells can be compared with values worked out beforehand. A test sets parameters or a
// new target first and then advances, because the shader table shows a change only after the next
// Advance. The later tests hand a finished wind and a separate set of clocks to the property block
// functions and compare the block's floats with the wind's table. Row turns a row number into a
// pointer to its four floats, so Row(wind, 6)[1] is float 25 of the table.
const float* Row(const SpeedTreeWind& wind, int row) { return wind.GetShaderTable() + 4 * row; }

// Giving all samples the same value makes the sampled result independent of the strength, so a
// test can predict it without knowing how far the easing has got.
void FillCurve(WindCurve& curve, float value)
{
    for (float& sample : curve)
        sample = value;
}

// A wind advanced once at time 0: current values equal the targets.
SpeedTreeWind SettledWind()
{
    SpeedTreeWind wind;
    // This advance also fixes 0 as the time from which the next easing and the next clock step are
    // measured, which the end times and clocks expected by the callers rely on.
    wind.Advance(true, 0.0);
    return wind;
}
} // namespace

TEST(SpeedTreeWindEasing, AnOppositeInputHoldsTheStartDirectionPassesZeroAndEndsAtTheTarget)
{
    SpeedTreeWind wind = SettledWind();
    // The first three components are the direction and the fourth is the strength. The strength
    // stays at 0 here, so only the direction eases and IsChanging reports on that alone.
    wind.SetStrengthAndDirection(Vector4f(-1, 0, 0, 0));
    EXPECT_EQ(wind.GetMiddleDirection(), Vector3f(0, 0, 0));
    // u = 1 for opposite directions: the full direction response.
    EXPECT_EQ(wind.GetDirectionEndTime(), 2.5);
    // The zero middle is reached at 1.25, half of 2.5. On either side of it the expected direction
    // has full length: it does not shrink toward zero on the way, but jumps from +x to zero to -x.
    // The times must rise, since one wind is advanced through all of them.
    struct Case
    {
        double time;
        Vector3f direction;
    } cases[] = {
        {0.5, Vector3f(1, 0, 0)},  // u = 0.152
        {1.0, Vector3f(1, 0, 0)},  // u = 0.392
        {1.25, Vector3f(0, 0, 0)}, // u = 0.5: the zero middle
        {2.0, Vector3f(-1, 0, 0)}, // u > 0.5
        {3.0, Vector3f(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        wind.Advance(true, c.time);
        EXPECT_EQ(wind.GetCurrentDirection(), c.direction) << c.time;
        EXPECT_EQ(Row(wind, 0)[0], c.direction.x) << c.time;
    }
    EXPECT_FALSE(wind.IsChanging());
    // The same target again restarts nothing.
    wind.SetStrengthAndDirection(Vector4f(-1, 0, 0, 0));
    // The last advance was at 3.0, so a restarted easing would end later than that. An end time
    // still at 2.5 shows that the input was recognised as the current target.
    EXPECT_EQ(wind.GetDirectionEndTime(), 2.5);
    EXPECT_FALSE(wind.IsChanging());
}

TEST(SpeedTreeWindEasing, TheStrengthEasesBySmoothstepFromTheLastAdvance)
{
    SpeedTreeWind early;
    // Before any advance the easing starts at -1.
    early.SetStrengthAndDirection(Vector4f(1, 0, 0, 1));
    // The strength goes from 0 to 1, so the full response of 5 applies, counted from -1: -1 + 5 =
    // 4.
    EXPECT_EQ(early.GetStrengthEndTime(), 4.0);

    SpeedTreeWind wind;
    wind.Advance(true, 10.0);
    wind.SetStrengthAndDirection(Vector4f(1, 0, 0, 1));
    EXPECT_EQ(wind.GetStrengthEndTime(), 15.0); // 10 + P/2 (1 - d) + P d with d = 1
    wind.Advance(true, 12.5);
    // 12.5 is halfway between 10 and 15, where smoothstep gives 3 * 0.25 - 2 * 0.125 = 0.5
    // exactly, so the comparison needs no tolerance.
    EXPECT_EQ(wind.GetCurrentStrength(), 0.5f);
    EXPECT_TRUE(wind.IsChanging());
    // The same target during the easing does not restart it.
    wind.SetStrengthAndDirection(Vector4f(1, 0, 0, 1));
    // A restart from the last advance, with the remaining 0.5 as d, would end at 12.5 + 1.25 + 2.5
    // = 16.25. An input repeated every frame would then keep pushing the end away.
    EXPECT_EQ(wind.GetStrengthEndTime(), 15.0);
    wind.Advance(true, 15.0);
    EXPECT_EQ(wind.GetCurrentStrength(), 1.0f);
    EXPECT_FALSE(wind.IsChanging());
    // d = 0.5: 15 + 1.25 + 2.5.
    wind.SetStrengthAndDirection(Vector4f(1, 0, 0, 0.5f));
    EXPECT_EQ(wind.GetStrengthEndTime(), 18.75);
}

TEST(SpeedTreeWindEasing, AStrengthResponseOfZeroTakesTheTargetAtOnce)
{
    SpeedTreeWind wind = SettledWind();
    // With P = 0 both terms of the end time vanish and the easing has no length. The direction set
    // next equals the one already held, so the strength is the only thing that could still be
    // changing.
    wind.GetParameters().m_sParams.m_fStrengthResponse = 0.0f;
    wind.SetStrengthAndDirection(Vector4f(1, 0, 0, 0.75f));
    wind.Advance(true, 0.1);
    EXPECT_EQ(wind.GetCurrentStrength(), 0.75f);
    EXPECT_FALSE(wind.IsChanging());
}

TEST(SpeedTreeWindCurves, SamplingInterpolatesBetweenNeighboursAndClampsTheStrength)
{
    // Squares make the steps between samples unequal, so picking the wrong pair of neighbours or
    // the wrong fraction shows in the result. With ten samples a strength of 0.5 lands at 0.5 * 9
    // = 4.5, between 16 and 25, which gives 20.5.
    WindCurve curve;
    for (int i = 0; i < kWindCurveSamples; ++i)
        curve[i] = float(i * i);
    // Strengths outside 0 to 1 take the nearest end sample, infinities included. NaN has no
    // nearest end and must give the first sample, as it must never become an index.
    const struct
    {
        float e, expected;
    } cases[] = {
        {0.0f, 0.0f},
        {0.5f, 20.5f}, // indices 4 and 5, f = 0.5
        {1.0f, 81.0f}, // index 9, no interpolation
        {2.0f, 81.0f},
        {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::infinity(), 81.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(SpeedTreeWind::SampleCurve(curve, c.e), c.expected) << c.e;
}

TEST(SpeedTreeWindClocks, ClocksAdvanceByTheirCurveTimesTheStepAndTheRestTableLeavesThem)
{
    SpeedTreeWind wind = SettledWind();
    for (int k = 0; k < kWindOscillationCount; ++k)
        FillCurve(wind.GetParameters().m_sParams.m_afOscillation[k], float(k + 1));
    // The step is 2 - 0 = 2, so clock k gains 2 * (k + 1). A different rate for each clock reveals
    // any two that are swapped.
    wind.Advance(true, 2.0);
    for (int k = 0; k < kWindOscillationCount; ++k)
        EXPECT_EQ(wind.GetClocks()[k], 2.0f * float(k + 1)) << k;
    // The same time again: a step of 0.
    wind.Advance(true, 2.0);
    EXPECT_EQ(wind.GetClocks()[3], 8.0f);
    EXPECT_EQ(wind.GetClockIncrements()[3], 0.0f);
    EXPECT_EQ(Row(wind, 8)[0], 8.0f); // clock 3 in the table

    // An inactive advance writes the rest values into the table, including 0 in the cells that
    // show clocks, while the wind's own clocks keep their values. Clock 9 therefore still reads 2
    // * 10 = 20 afterwards.
    wind.Advance(false, 3.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rest table; NaN marks a component the rest leaves alone.
    const float rest[kWindShaderRows][4] = {
        {1, 0, 0, 0},   {0, 0, 1, 1}, {0, 0, 0, 0},   {0, 0, 0, 0},   {0, 0, nan, nan}, {0, 0, 0, nan}, {0, 0, 0, nan}, {0, 0, nan, nan},
        {0, 0, 1, nan}, {0, 0, 0, 0}, {0, 0, 0, nan}, {0, 0, 1, nan}, {0, 0, 0, 0},     {0, 0, 0, nan}, {0, 0, 0, 1},
    };
    for (int r = 0; r < kWindShaderRows; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            if (std::isnan(rest[r][c]))
                continue;
            EXPECT_EQ(Row(wind, r)[c], rest[r][c]) << GetWindShaderRowName(r) << " " << c;
        }
    }
    EXPECT_EQ(wind.GetClocks()[9], 20.0f);
    // The next active step is measured from the inactive advance.
    wind.Advance(true, 4.0);
    // The step is 4 - 3 = 1 at a rate of 10. Measured from the last active advance at 2.0 it would
    // have been 20, and the clocks would jump when the wind comes back.
    EXPECT_EQ(wind.GetClockIncrements()[9], 10.0f);
    EXPECT_EQ(wind.GetClocks()[9], 30.0f);

    float times[kWindOscillationCount] = {};
    times[9] = 1.0f;
    // Only the increments of the last advance are added, not the clocks themselves, so a caller's
    // clocks keep their own starting point: 1 + 10 = 11 for clock 9 and 0 + 1 = 1 for clock 0.
    wind.AccumulateTimes(times);
    EXPECT_EQ(times[9], 11.0f);
    EXPECT_EQ(times[0], 1.0f);
}

TEST(SpeedTreeWindTable, AdherencesAnchorTwitchAndHeightRows)
{
    struct Case
    {
        const char* name;
        bool directional1, directional2;
        float maxLength;
        float adherence1, adherence2;
    } cases[] = {
        {"plain curves", false, false, 2.0f, 0.5f, 0.25f},
        {"directional by the level 1 length", true, true, 2.0f, 1.0f, 0.5f},
        {"directional with length 0", true, false, 0.0f, 0.0f, 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpeedTreeWind wind;
        SpeedTreeWindParameters& p = wind.GetParameters();
        FillCurve(p.m_sParams.BranchLevel1.m_afDirectionAdherence, 0.5f);
        FillCurve(p.m_sParams.BranchLevel2.m_afDirectionAdherence, 0.25f);
        FillCurve(p.m_sParams.m_afGlobalDirectionAdherence, 0.125f);
        p.m_abOptions[BRANCH_DIRECTIONAL_1] = c.directional1;
        p.m_abOptions[BRANCH_DIRECTIONAL_2] = c.directional2;
        // Both branch levels are scaled by this one length when their directional option is on:
        // 0.5 * 2 = 1 and 0.25 * 2 = 0.5. With the option off the curve value passes unscaled,
        // which is why level 2 keeps 0.25 in the last case although the length is 0.
        p.m_fMaxBranchLevel1Length = c.maxLength;
        wind.Advance(true, 0.0);
        EXPECT_EQ(Row(wind, 6)[0], 0.125f);
        EXPECT_EQ(Row(wind, 6)[1], c.adherence1);
        EXPECT_EQ(Row(wind, 6)[2], c.adherence2);
    }

    SpeedTreeWind wind;
    SpeedTreeWindParameters& p = wind.GetParameters();
    FillCurve(p.m_sParams.m_afOscillation[5], 0.5f);
    // A rate this small would give a huge reciprocal, so the table takes 0 for it, whereas the
    // rate of 0.5 above is inverted normally.
    FillCurve(p.m_sParams.m_afOscillation[8], 1e-8f);
    wind.Advance(true, 0.0);
    EXPECT_EQ(Row(wind, 5)[0], 0.0f); // zero anchor sum: all four 0
    EXPECT_EQ(Row(wind, 5)[3], 0.0f);
    EXPECT_EQ(Row(wind, 10)[1], 400.0f); // (1 / 0.5) * 20 * 10
    EXPECT_EQ(Row(wind, 13)[1], 0.0f);   // rate below 2^-23
    EXPECT_EQ(Row(wind, 1)[2], 1.0f / 50.0f);
    EXPECT_EQ(Row(wind, 1)[3], 2.0f);
    EXPECT_EQ(Row(wind, 14)[2], 10.0f);

    p.BranchWindAnchor1 = 3.0f;
    p.BranchWindAnchor2 = 4.0f;
    // The height is stored as its reciprocal, 1 / 50 before this change. A height of 0 has none,
    // and the table takes 1 instead.
    p.m_sParams.m_fGlobalHeight = 0.0f;
    wind.Advance(true, 1.0);
    // The row holds the unit anchor and then its length. Anchors 3 and 4 give a length of 5, hence
    // 3 / 5 and 4 / 5.
    EXPECT_FLOAT_EQ(Row(wind, 5)[1], 0.6f);
    EXPECT_FLOAT_EQ(Row(wind, 5)[2], 0.8f);
    EXPECT_FLOAT_EQ(Row(wind, 5)[3], 5.0f);
    EXPECT_EQ(Row(wind, 1)[2], 1.0f);
    // The anchor follows the direction, scaled by the branch length.
    p.m_fMaxBranchLevel1Length = 2.0f;
    p.m_sParams.m_fAnchorDistanceScale = 2.0f;
    p.BranchWindAnchor1 = p.BranchWindAnchor2 = 0.0f;
    wind.Advance(true, 2.0);
    EXPECT_EQ(Row(wind, 5)[0], 1.0f);
    // The direction (1, 0, 0) times the length 2 and the scale 2 gives an anchor of (4, 0, 0), so
    // the unit part is +x and the length is 4.
    EXPECT_EQ(Row(wind, 5)[3], 4.0f);
}

TEST(SpeedTreeWindTable, NonFiniteStrengthsAndZoneSumsLeaveTheTableFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last sum is finite, but its squared length overflows a float, so a finite check on the
    // components alone would not catch it.
    const Vector3f sums[] = {Vector3f(nan, 0, 0), Vector3f(inf, 0, 0), Vector3f(-inf, inf, 0), Vector3f(1e30f, 0, 0)};
    for (const Vector3f& sum : sums)
    {
        SpeedTreeWind wind = SettledWind();
        for (int k = 0; k < kWindOscillationCount; ++k)
            FillCurve(wind.GetParameters().m_sParams.m_afOscillation[k], 1.0f);
        const Vector4f input = MakeWindInput(sum, wind);
        EXPECT_TRUE(std::isfinite(input.x) && std::isfinite(input.y) && std::isfinite(input.z)) << sum.x;
        wind.SetStrengthAndDirection(input);
        for (double t : {0.5, 3.0, 100.0})
        {
            wind.Advance(true, t);
            for (int i = 0; i < kWindShaderFloats; ++i)
                ASSERT_TRUE(std::isfinite(wind.GetShaderTable()[i])) << sum.x << " " << t << " " << i;
        }
    }
    // These strengths go straight to the wind without passing through MakeWindInput, so the wind
    // itself has to keep them out of its table.
    for (float strength : {nan, inf, -inf})
    {
        SpeedTreeWind wind = SettledWind();
        wind.SetStrengthAndDirection(Vector4f(0, 0, 1, strength));
        for (double t : {0.5, 30.0})
        {
            wind.Advance(true, t);
            for (int i = 0; i < kWindShaderFloats; ++i)
                ASSERT_TRUE(std::isfinite(wind.GetShaderTable()[i])) << strength << " " << t << " " << i;
        }
    }
}

namespace
{
// Property names have to be initialized before a test builds a FastPropertyName or a wind block.
class WindPropertyBlock : public testing::Test
{
protected:
    void SetUp() override { Corvex::InitializePropertyNames(); }
};

std::vector<float> Values(const MaterialPropertyBlock& block) { return std::vector<float>(block.GetBufferBegin(), block.GetBufferEnd()); }

// A wind with distinct table values and non-zero clocks.
SpeedTreeWind BusyWind()
{
    SpeedTreeWind wind = SettledWind();
    SpeedTreeWindParameters& p = wind.GetParameters();
    for (int k = 0; k < kWindOscillationCount; ++k)
        FillCurve(p.m_sParams.m_afOscillation[k], 0.5f + float(k));
    FillCurve(p.m_sParams.m_afGlobalDirectionAdherence, 7.0f);
    FillCurve(p.m_sParams.BranchLevel1.m_afDirectionAdherence, 8.0f);
    wind.SetStrengthAndDirection(Vector4f(0, 0, 1, 1));
    // At 3.0 the clocks stand at 3 * (0.5 + k), from 1.5 to 28.5, so none is 0 and none can be
    // mistaken for the renderer clocks of 100 and up used below.
    wind.Advance(true, 3.0);
    return wind;
}
} // namespace

TEST_F(WindPropertyBlock, LayoutsHoldTheEnabledFlagThenTheRows)
{
    MaterialPropertyBlock block(kMemTempAlloc);
    for (bool billboard : {false, true})
    {
        SetupWindPropertyBlockLayout(block, billboard);
        // One float for the flag plus four for each row: 1 + 3 * 4 = 13 for a billboard and 1 + 15
        // * 4 = 61 for the full set.
        EXPECT_EQ(block.GetBufferEnd() - block.GetBufferBegin(), billboard ? 13 : 61);
        EXPECT_EQ(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
        EXPECT_EQ(block.GetPropertyIndex(Corvex::FastPropertyName("_WindEnabled")), 0);
        const int rows[] = {0, 1, 6};
        for (int n = 0; n < (billboard ? 3 : kWindShaderRows); ++n)
        {
            const int row = billboard ? rows[n] : n;
            const MaterialPropertyBlock::Property& property = block.GetPropertiesBegin()[1 + n];
            EXPECT_EQ(property.name, Corvex::FastPropertyName(GetWindShaderRowName(row)));
            EXPECT_EQ(property.offset, uint32_t(1 + 4 * n));
        }
    }
}

TEST_F(WindPropertyBlock, FillingCopiesTheTableWithTheRenderersClocks)
{
    const SpeedTreeWind wind = BusyWind();
    SpeedTreeWindTimes times;
    for (int k = 0; k < kWindOscillationCount; ++k)
        times.clocks[k] = 100.0f + float(k);
    MaterialPropertyBlock block(kMemTempAlloc);
    FillWindPropertyBlock(block, false, false, &wind, times);
    const std::vector<float> v = Values(block);
    ASSERT_EQ(v.size(), 61u);
    EXPECT_EQ(v[0], 1.0f);
    // Positions in the block, one higher than in the table because the flag comes first: 33 is
    // float 32 of the table, which is row 8, component 0. They must stay in ascending order, since
    // the loop walks them with a single cursor.
    const int clockIndices[kWindOscillationCount] = {5, 9, 11, 33, 37, 43, 45, 49, 55, 57};
    int clock = 0;
    for (int i = 1; i < 61; ++i)
    {
        if (clock < kWindOscillationCount && i == clockIndices[clock])
        {
            EXPECT_EQ(v[i], times.clocks[clock]) << i;
            // The wind's own clock sits there in its table.
            EXPECT_EQ(wind.GetShaderTable()[i - 1], wind.GetClocks()[clock]) << i;
            ++clock;
        }
        else
            EXPECT_EQ(v[i], wind.GetShaderTable()[i - 1]) << i;
    }
    EXPECT_EQ(clock, kWindOscillationCount);
    EXPECT_NE(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    const uint32_t hash = block.GetHash();
    block.ComputeHash();
    // Computing the hash again changes nothing, so the fill already left it matching the values.
    EXPECT_EQ(block.GetHash(), hash);
}

TEST_F(WindPropertyBlock, ABillboardTakesRowsZeroOneAndSixWithItsGlobalClockAtZero)
{
    const SpeedTreeWind wind = BusyWind();
    ASSERT_NE(wind.GetClocks()[0], 0.0f);
    SpeedTreeWindTimes times;
    times.clocks[0] = 55.0f; // not read for a billboard
    MaterialPropertyBlock block(kMemTempAlloc);
    FillWindPropertyBlock(block, false, true, &wind, times);
    const std::vector<float> v = Values(block);
    ASSERT_EQ(v.size(), 13u);
    const float* t = wind.GetShaderTable();
    // The 0 stands where the table has t[4], the global clock. The rest of rows 0, 1 and 6 is
    // copied unchanged.
    const std::vector<float> expected = {1.0f, t[0], t[1], t[2], t[3], 0.0f, t[5], t[6], t[7], t[24], t[25], t[26], t[27]};
    EXPECT_EQ(v, expected);
    EXPECT_EQ(t[25], 8.0f); // row 6 really is the adherence row

    // The billboard set made from a full block: the same values.
    MaterialPropertyBlock full(kMemTempAlloc);
    SpeedTreeWindTimes fullTimes;
    fullTimes.clocks[0] = 9.0f;
    FillWindPropertyBlock(full, false, false, &wind, fullTimes);
    MaterialPropertyBlock made(kMemTempAlloc);
    MakeBillboardWindPropertyBlock(made, full);
    EXPECT_EQ(Values(made), expected);
}

TEST_F(WindPropertyBlock, WithoutAWindTheValuesAreZeroedOnlyOnce)
{
    const SpeedTreeWind wind = BusyWind();
    for (bool billboard : {false, true})
    {
        SCOPED_TRACE(billboard ? "billboard" : "full");
        MaterialPropertyBlock block(kMemTempAlloc);
        FillWindPropertyBlock(block, false, billboard, &wind, SpeedTreeWindTimes());
        // The second argument is true once the block has its layout, so this fill overwrites the
        // values in place. Without a wind the enabled flag goes to 0 along with the rows.
        FillWindPropertyBlock(block, true, billboard, nullptr, SpeedTreeWindTimes());
        const std::vector<float> v = Values(block);
        EXPECT_EQ(v, std::vector<float>(billboard ? 13 : 61, 0.0f));
        EXPECT_EQ(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
        const uint64_t generation = MaterialPropertyBlock::GetHashGeneration();
        FillWindPropertyBlock(block, true, billboard, nullptr, SpeedTreeWindTimes());
        // An unchanged generation means that no new hash was made: a block that is already zero is
        // left alone when the wind is missing again.
        EXPECT_EQ(MaterialPropertyBlock::GetHashGeneration(), generation);
        // The built layout is reused by the next fill.
        FillWindPropertyBlock(block, true, billboard, &wind, SpeedTreeWindTimes());
        EXPECT_EQ(block.GetBufferEnd() - block.GetBufferBegin(), billboard ? 13 : 61);
        EXPECT_EQ(block.GetBufferBegin()[0], 1.0f);
    }
}
