/*
 * Runs the colour, size, rotation and sheet-frame modules over a few hand-made particles and
 * compares each output with a value worked out separately in the test. A shared helper fills the
 * particle arrays, and small builders set up gradients and curves whose results are easy to
 * compute. Most cases are table-driven, with a fresh module for each row. For random modes the
 * test redraws the number from the particle's seed plus the module's own offset, so expectations
 * depend on both staying in step with the module.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Particles at the given ages moving along x at the given speeds.
void AppearanceParticles(ParticleSystemParticles& ps, std::initializer_list<float> ages, std::initializer_list<float> speeds,
                         uint32_t seed0)
{
    // ASSERT_TRUE returns without a value, which is why this helper is void and fills ps in place.
    ASSERT_TRUE(ps.Resize(ages.size()));
    size_t i = 0;
    auto speed = speeds.begin();
    for (float age : ages)
    {
        // Ages are percentages from 0 to 100; the tests multiply by 0.01 to get the curve
        // position.
        ps.agePercent[i] = age;
        ps.invStartLifetime[i] = 0.5f;
        // A different seed for each particle, so that random modes are checked with several draws.
        ps.randomSeed[i] = seed0 + uint32_t(i) * 7919u;
        // Missing speeds become 0, so tests that ignore speed can pass an empty list.
        ps.velocity[i] = Vector3f(speed != speeds.end() ? *speed++ : 0.0f, 0, 0);
        ps.animatedVelocity[i] = Vector3f(0, 0, 0);
        ps.size[i] = 2.0f;
        ps.color[i] = ColorRGBA32(255, 255, 255, 255);
        ps.rotation[i] = 0.0f;
        ++i;
    }
}

Gradient BlackToWhite()
{
    Gradient g;
    const Gradient::ColorKey colors[] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    // Both alpha keys are 1, so tinting a white particle with this gradient keeps its alpha at
    // 255.
    const Gradient::AlphaKey alphas[] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    g.SetKeys(colors, 2, alphas, 2);
    return g;
}

void ExpectColorNear(ColorRGBA32 a, ColorRGBA32 b, int tolerance, const char* what)
{
    // The casts in the message make the channels print as numbers; a uint8_t would be streamed as
    // a character.
    EXPECT_LE(std::abs(int(a.r) - int(b.r)), tolerance) << what << " r " << int(a.r) << " vs " << int(b.r);
    EXPECT_LE(std::abs(int(a.g) - int(b.g)), tolerance) << what;
    EXPECT_LE(std::abs(int(a.b) - int(b.b)), tolerance) << what;
    EXPECT_LE(std::abs(int(a.a) - int(b.a)), tolerance) << what;
}

// Rounds to the nearest level instead of truncating: 0.25 gives 63.75, hence 64.
uint8_t Grey(float t) { return uint8_t(std::lround(t * 255.0f)); }

// Rising from 0 at x = 0 to 1 at x = 1, times the scalar.
void Ramp(MinMaxCurve& c, float scalar)
{
    // Overwrites keys 0 and 1, so the curve must already have both. Tangents of 1 match the slope
    // between the keys, which makes the segment a straight line and lets tests expect scalar * x.
    AnimationCurve& curve = c.GetMaxCurve();
    curve.GetKey(0) = AnimationCurve::Keyframe(0.0f, 0.0f, 1.0f, 1.0f);
    curve.GetKey(1) = AnimationCurve::Keyframe(1.0f, 1.0f, 1.0f, 1.0f);
    c.SetScalar(scalar);
    c.SetMode(kMinMaxCurveCurve);
}

void RandomBetween(MinMaxCurve& c, float lo, float hi)
{
    // With a scalar of 1 the key values are the bounds themselves. Both keys of a curve get the
    // same value, so the result depends on the random draw and not on the curve position.
    c.SetScalar(1.0f);
    c.GetMinCurve().GetKey(0).value = lo;
    c.GetMinCurve().GetKey(1).value = lo;
    c.GetMaxCurve().GetKey(0).value = hi;
    c.GetMaxCurve().GetKey(1).value = hi;
    c.SetMode(kMinMaxCurveRandomScalars);
}
}

TEST(ColorModule, TintsByAgeInEveryMode)
{
    ParticleSystemParticles ps;
    AppearanceParticles(ps, {0, 25, 50, 100}, {}, 1234);
    struct Case
    {
        const char* name;
        int mode;
        ColorRGBA32 minColor, maxColor;
    } cases[] = {
        {"default white", kMinMaxGradientColor, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)},
        {"constant grey", kMinMaxGradientColor, ColorRGBA32(0, 0, 0, 0), ColorRGBA32(128, 128, 128, 255)},
        {"gradient", kMinMaxGradientGradient, ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)},
        {"random colours", kMinMaxGradientRandomColors, ColorRGBA32(0, 0, 0, 255), ColorRGBA32(255, 255, 255, 255)},
        {"random gradients", kMinMaxGradientRandomGradients, ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        ColorModule m;
        m.GetGradient().SetMode(c.mode);
        m.GetGradient().minColor = c.minColor;
        m.GetGradient().maxColor = c.maxColor;
        // Set for all rows, but only the two gradient modes are expected to show it.
        m.GetGradient().maxGradient = BlackToWhite();
        // The min gradient stays white: a blend by b between white and the ramp.
        ColorRGBA32 colors[4];
        // Update tints the array in place, so starting from white leaves the module's own colour
        // as the result.
        for (ColorRGBA32& col : colors)
            col = ColorRGBA32(255, 255, 255, 255);
        m.Update(ps, colors, 0, 4);
        for (size_t i = 0; i < 4; ++i)
        {
            const float t = ps.agePercent[i] * 0.01f;
            // The same seed and offset as the module must be used here, or the blend weight b, a
            // byte, would not match.
            const int b = GenerateRandomByte(ps.randomSeed[i] + kColorRandomOffset);
            ColorRGBA32 expected = c.maxColor;
            if (c.mode == kMinMaxGradientGradient)
                expected = ColorRGBA32(Grey(t), Grey(t), Grey(t), 255);
            else if (c.mode == kMinMaxGradientRandomColors)
                expected = ColorRGBA32(uint8_t(255 * b >> 8), uint8_t(255 * b >> 8), uint8_t(255 * b >> 8), 255);
            else if (c.mode == kMinMaxGradientRandomGradients)
            {
                // Blends from white toward the ramp by b / 256. With t = 0.25 and b = 128 that is
                // 1 - 0.75 * 0.5 = 0.625, a grey of 159.
                const float grey = 1.0f + (t - 1.0f) * float(b) / 256.0f;
                expected = ColorRGBA32(Grey(grey), Grey(grey), Grey(grey), 255);
            }
            // Two levels of slack cover rounding differences between the module's arithmetic and
            // the float formulas above.
            ExpectColorNear(colors[i], expected, 2, c.name);
        }
    }
}

TEST(ColorModule, ConstantGreyIsExactAndEmptyRangeChangesNothing)
{
    ParticleSystemParticles ps;
    AppearanceParticles(ps, {10, 90}, {}, 5);
    ColorModule m;
    // The mode is left alone, so this also relies on a new module using the constant colour.
    m.GetGradient().maxColor = ColorRGBA32(128, 128, 128, 255);
    ColorRGBA32 colors[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    // The last two arguments are a begin and an end, so (1, 1) is empty; read as a start and a
    // count it would have tinted colors[1].
    m.Update(ps, colors, 1, 1);
    EXPECT_EQ(colors[1], ColorRGBA32(255, 255, 255, 255));
    m.Update(ps, colors, 0, 2);
    EXPECT_EQ(colors[0], ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(colors[1], ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(ps.color[0], ColorRGBA32(255, 255, 255, 255)) << "the stored colours stay";
}

TEST(ColorBySpeedModule, EvaluatesAtTheMappedSpeed)
{
    ParticleSystemParticles ps;
    // All ages are equal, so only speed can tell the particles apart. In the range 0 to 10, speed
    // 5 maps to 0.5, 20 is clamped to 1, and -2.5 counts by its magnitude and maps to 0.25.
    AppearanceParticles(ps, {50, 50, 50, 50}, {0, 5, 20, -2.5f}, 9);
    ps.animatedVelocity[3] = Vector3f(0, 0, 0);
    ColorBySpeedModule m;
    m.GetGradient().SetMode(kMinMaxGradientGradient);
    m.GetGradient().maxGradient = BlackToWhite();
    m.GetRange() = Vector2f(0, 10);
    ColorRGBA32 colors[4];
    for (ColorRGBA32& c : colors)
        c = ColorRGBA32(255, 255, 255, 255);
    m.Update(ps, colors, 0, 4);
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.25f};
    for (size_t i = 0; i < 4; ++i)
        ExpectColorNear(colors[i], ColorRGBA32(Grey(expected[i]), Grey(expected[i]), Grey(expected[i]), 255), 2, "by speed");
}

TEST(SizeModules, ScaleTheFrameCopyOnlyAndNeverBelowZero)
{
    ParticleSystemParticles ps;
    AppearanceParticles(ps, {0, 40, 100}, {0, 5, 50}, 77);
    struct Case
    {
        const char* name;
        int kind; // 0 constant, 1 ramp, 2 random
        float value;
    } cases[] = {{"negative constant", 0, -3.0f}, {"ramp times 2", 1, 2.0f}, {"random 1..3", 2, 0.0f}};
    for (const Case& c : cases)
    {
        SizeModule m;
        SizeBySpeedModule bySpeed;
        bySpeed.GetRange() = Vector2f(0, 10);
        MinMaxCurve* curves[2] = {&m.GetCurve(), &bySpeed.GetCurve()};
        // Both modules get the same curve, so their results differ only through the input, age or
        // speed, and the random offset.
        for (MinMaxCurve* curve : curves)
        {
            if (c.kind == 0)
                curve->SetScalar(c.value);
            else if (c.kind == 1)
                Ramp(*curve, c.value);
            else
                RandomBetween(*curve, 1, 3);
        }
        // The sizes are scaled in place, so each row needs fresh arrays.
        float sizes[3] = {2, 2, 2};
        float bySpeedSizes[3] = {2, 2, 2};
        m.Update(ps, sizes, 0, 3);
        bySpeed.Update(ps, bySpeedSizes, 0, 3);
        // Speeds 0, 5 and 50 mapped through the range 0 to 10, the last one clamped.
        const float speedPoint[] = {0.0f, 0.5f, 1.0f};
        for (size_t i = 0; i < 3; ++i)
        {
            const float t = ps.agePercent[i] * 0.01f;
            float overLife = c.value, overSpeed = c.value;
            // A factor of -3 is expected to clamp to 0 instead of giving a size of -6.
            if (c.kind == 0)
                overLife = overSpeed = 0.0f;
            else if (c.kind == 1)
            {
                overLife = 2.0f * t;
                overSpeed = 2.0f * speedPoint[i];
            }
            else
            {
                const float r = GenerateRandom(ps.randomSeed[i] + kSizeRandomOffset);
                // Each module has its own offset, so one particle draws separate numbers for the
                // two effects.
                const float rs = GenerateRandom(ps.randomSeed[i] + kSizeBySpeedRandomOffset);
                overLife = (1 - r) * 1 + r * 3;
                overSpeed = (1 - rs) * 1 + rs * 3;
            }
            // The leading 2 is the starting size: at age 40 the ramp gives 2 * (2 * 0.4) = 1.6.
            EXPECT_NEAR(sizes[i], 2.0f * overLife, 1e-4f) << c.name << " " << i;
            EXPECT_NEAR(bySpeedSizes[i], 2.0f * overSpeed, 1e-4f) << c.name << " by speed " << i;
            EXPECT_GE(sizes[i], 0.0f);
            EXPECT_EQ(ps.size[i], 2.0f) << "stored sizes stay";
        }
    }
}

TEST(RotationModules, AddToRotationalSpeedOnlyWhenStored)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles ps;
    // Speed 2.5 maps to 0.25 of the by-speed range, and 100 lies beyond its end.
    AppearanceParticles(ps, {25, 75}, {2.5f, 100}, 3);
    RotationModule overLife;
    Ramp(overLife.GetCurve(), 4.0f);
    RotationBySpeedModule bySpeed;
    bySpeed.GetCurve().SetScalar(1.0f);
    Ramp(bySpeed.GetCurve(), 1.0f);
    bySpeed.GetRange() = Vector2f(0, 10);
    // Without rotational speeds in the storage nothing happens (and nothing
    // is read from the absent array).
    overLife.Update(ro, state, ps, 0, 2);
    bySpeed.Update(ro, state, ps, 0, 2);
    EXPECT_FALSE(ps.GetUsesRotationalSpeed());
    // From here on the same two calls must have an effect.
    ps.SetUsesRotationalSpeed();
    overLife.Update(ro, state, ps, 0, 2);
    bySpeed.Update(ro, state, ps, 0, 2);
    // Both modules add to one array, so the parts sum up: 1 + 0.25 = 1.25 for the first particle
    // and 3 + 1 = 4 for the second. This holds only if the speeds start at zero and the two
    // earlier calls left nothing behind.
    EXPECT_NEAR(ps.rotationalSpeed[0], 4.0f * 0.25f + 0.25f, 1e-5f);
    EXPECT_NEAR(ps.rotationalSpeed[1], 4.0f * 0.75f + 1.0f, 1e-5f) << "faster than the range reads the end";

    // The closed form: lifetime 2 s × ∫₀ᵗ 4x dx = 2 × 2t².
    overLife.UpdateProcedural(state, ps);
    // The result goes into the rotation, not the speed, and the by-speed module has no part in it:
    // 0.25 for the first particle, 2.25 for the second.
    EXPECT_NEAR(ps.rotation[0], 2.0f * 2.0f * 0.25f * 0.25f, 1e-5f);
    EXPECT_NEAR(ps.rotation[1], 2.0f * 2.0f * 0.75f * 0.75f, 1e-5f);
}

TEST(UVModule, FramePositionsStayInsideTheSheet)
{
    ParticleSystemParticles ps;
    AppearanceParticles(ps, {0, 30, 60, 100}, {}, 41);
    // Particles 1 and 3 share a seed but not an age, so a random row must come out the same for
    // both.
    ps.randomSeed[3] = ps.randomSeed[1];
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Type 0 runs through the whole sheet, type 1 stays within a single row.
        int tilesX, tilesY, type, row;
        bool randomRow;
        float cycles;
        bool ramp;
        float scalar;
    } cases[] = {
        {"whole sheet, ramp, one cycle", 2, 2, 0, 0, false, 1, true, 1},
        {"whole sheet, two cycles", 4, 4, 0, 0, false, 2, true, 1},
        {"fixed row 3 of 4", 3, 4, 1, 3, false, 1, true, 1},
        {"random row", 3, 4, 1, 0, true, 1, true, 1},
        {"1 x 1", 1, 1, 0, 0, false, 1, false, 0.5f},
        {"huge tile counts", 2147483647, 2147483647, 1, 5, true, 1, false, 0.5f},
        {"infinite curve", 2, 2, 0, 0, false, 1, false, inf},
    };
    for (const Case& c : cases)
    {
        UVModule m;
        m.SetTiles(c.tilesX, c.tilesY);
        m.SetAnimation(c.type, c.row, c.cycles);
        m.SetRandomRow(c.randomRow);
        if (c.ramp)
            Ramp(m.GetFrameOverTime(), c.scalar);
        else
            m.GetFrameOverTime().SetScalar(c.scalar);
        // -1 lies outside the valid range, so a frame that Update fails to write is caught below.
        float frames[4] = {-1, -1, -1, -1};
        m.Update(ps, frames, 0, 4);
        // The share of the sheet one row takes up, in double so that huge tile counts keep their
        // precision.
        const double g = 1.0 / c.tilesY;
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_TRUE(frames[i] >= 0.0f && frames[i] < 1.0f) << c.name << " " << i << " " << frames[i];
            const float t = ps.agePercent[i] * 0.01f;
            double f = c.ramp ? double(c.cycles) * t : double(c.scalar);
            // Only the fraction of the cycle counts: two cycles at age 60 give 1.2, hence 0.2.
            // Infinity minus its floor would be NaN, so a non-finite value is expected to give
            // frame 0.
            f = std::isfinite(f) ? f - std::floor(f) : 0.0;
            double expected = f;
            if (c.type == 1)
            {
                const double q = GenerateRandom(ps.randomSeed[i] + kUVRowRandomOffset);
                // A random row replaces the fixed one, so the row number in those table entries
                // has no effect.
                const double row = c.randomRow ? std::floor(q * c.tilesY) : double(c.row);
                // Row 3 of 4 at age 30 gives (3 + 0.3) * 0.25 = 0.825.
                expected = (row + f) * g;
            }
            EXPECT_NEAR(frames[i], expected, 1e-5) << c.name << " " << i;
        }
        if (c.ramp && c.type == 0)
        {
            // Particle 3 is at age 100, where a whole number of cycles has just ended and the
            // position wraps to the first frame.
            EXPECT_EQ(frames[3], 0.0f) << "frac(1) is 0: " << c.name;
        }
        if (c.randomRow)
        {
            // Multiplying by the row count and dropping the fraction recovers the row, whatever
            // the position within it.
            EXPECT_EQ(std::floor(double(frames[3]) * c.tilesY), std::floor(double(frames[1]) * c.tilesY)) << "same seed, same row";
        }
    }
}
