#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"

namespace
{
int g_SettingsSpace = 0;
bool g_HasSettings = false;
bool g_DeviceSRGB = false;

bool TestSettingsHook(int& out)
{
    if (!g_HasSettings)
        return false;
    out = g_SettingsSpace;
    return true;
}
bool TestDeviceHook() { return g_DeviceSRGB; }

void UseColorSpaceHooks(bool (*settings)(int&), bool (*device)())
{
    MathHooks hooks = GetMathHooks();
    hooks.playerSettingsColorSpace = settings;
    hooks.deviceSupportsSRGB = device;
    SetMathHooks(hooks);
}

struct ColorSpaceHooksReset
{
    ~ColorSpaceHooksReset() { UseColorSpaceHooks(nullptr, nullptr); }
};
}

TEST(ColorSpace, AnswersFromSettingsAndDeviceCapability)
{
    ColorSpaceHooksReset reset;
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace) << "nothing installed";

    struct Case
    {
        bool hasSettings;
        int settingsSpace;
        bool deviceInstalled;
        bool deviceSRGB;
        int expected;
    };
    const Case cases[] = {
        {false, 1, true, true, kUninitializedColorSpace},         {true, kLinearColorSpace, false, false, kGammaColorSpace},
        {true, kLinearColorSpace, true, false, kGammaColorSpace}, {true, kLinearColorSpace, true, true, kLinearColorSpace},
        {true, kGammaColorSpace, true, true, kGammaColorSpace},
    };
    for (const Case& c : cases)
    {
        g_HasSettings = c.hasSettings;
        g_SettingsSpace = c.settingsSpace;
        g_DeviceSRGB = c.deviceSRGB;
        UseColorSpaceHooks(TestSettingsHook, c.deviceInstalled ? TestDeviceHook : nullptr);
        EXPECT_EQ(GetActiveColorSpace(), c.expected)
            << "settings " << c.hasSettings << "/" << c.settingsSpace << " device " << c.deviceInstalled << "/" << c.deviceSRGB;
    }
}

TEST(ColorQuantise, NormalizedToByte)
{
    const struct
    {
        float x;
        int expected;
    } cases[] = {
        {-3.0f, 0},
        {0.0f, 0},
        {7.0f, 255},
        {1.0f, 255},
        {0.5f, 128},
        {0.998f, 254},
        {1.0f / 255.0f, 1},
        {0.4980392f, 127},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedToByte(c.x), c.expected) << c.x;
}

TEST(ColorQuantise, RoundfToIntPositive)
{
    const struct
    {
        float x;
        int expected;
    } cases[] = {{14.5f, 15}, {14.49f, 14}, {0.0f, 0}, {-0.5f, 0}, {-1.7f, -1}, {62.5f, 63}, {30.999f, 31}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundfToIntPositive(c.x), c.expected) << c.x;
}

TEST(ColorQuantise, ByteColourKeepsChannelOrderInWord)
{
    ColorRGBA32 c = ColorToBytes(ColorRGBAf(1.0f, 0.0f, 0.5f, 0.2f));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 128);
    EXPECT_EQ(c.a, 51);
    EXPECT_EQ(c.GetUInt32(), 0x338000FFu);
    EXPECT_EQ(ColorRGBA32(0x338000FFu), c);
}

TEST(ColorSwizzle, ExchangesRedAndBlueAndUndoesItself)
{
    const struct
    {
        ColorRGBA32 in, out;
    } cases[] = {
        {{0x11, 0x22, 0x33, 0x44}, {0x33, 0x22, 0x11, 0x44}},
        {{0xFF, 0x00, 0x00, 0x80}, {0x00, 0x00, 0xFF, 0x80}},
        {{0x7F, 0x7F, 0x7F, 0x7F}, {0x7F, 0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases)
    {
        const ColorRGBA32 source = c.in;
        const ColorRGBA32 swizzled = SwizzleColorRGBA32(source);
        EXPECT_EQ(swizzled, c.out) << std::hex << c.in.GetUInt32();
        EXPECT_EQ(source, c.in); // the argument is left as it was
        EXPECT_EQ(SwizzleColorRGBA32(swizzled), c.in) << std::hex << c.in.GetUInt32();
    }
}

TEST(ColorSpace, LinearToGammaTakesEachOfItsFourRangesWithoutClampingAboveOne)
{
    const struct
    {
        float in;
        float out;
    } cases[] = {
        {-0.5f, 0.0f},            // at or below 0
        {0.001f, 0.01292f},       // the linear piece
        {0.0031309f, 0.0404548f}, // just past it: the 0.41666 power piece
        {0.999f, 0.9995603f},     // the last of that piece, still below 1
        {1.5f, 1.2023793f},       // 1 and above: v^(1 / 2.2), no clamp
        {10.0f, 2.8480360f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LinearToGammaSpace(c.in), c.out, 2e-6f * std::fabs(c.out) + 1e-7f) << c.in;
    EXPECT_GT(LinearToGammaSpace(2.0f), 1.0f);
}

TEST(ColorSpace, GammaAndLinearConversionsFollowTheirPiecewiseCurves)
{
    const struct
    {
        float in;
        float toLinear;
        float toGamma;
    } cases[] = {
        {-1.0f, -1.0f / 12.92f, 0.0f}, // the linear piece has no lower bound; gamma clamps at 0
        {0.0f, 0.0f, 0.0f},
        {0.0031308f, 0.0031308f / 12.92f, 0.04044994f}, // last value of the linear piece going to gamma
        {0.04045f, 0.0031308f, 0.2222114f},             // last value of the linear piece going to linear
        {0.04f, 0.04f / 12.92f, 0.2209223f},
        {0.22f, 0.0396819f, 0.5063920f},
        {0.5f, 0.2140411f, 0.7353606f},
        {1.0f, 1.0f, 1.0f}, // the power pieces start at 1
        {2.0f, 4.5947938f, 1.3703509f},
        {4.0f, 21.112127f, 1.8778619f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(GammaToLinearSpace(c.in), c.toLinear, std::fabs(c.toLinear) * 2e-6f + 1e-9f) << c.in;
        EXPECT_NEAR(LinearToGammaSpace(c.in), c.toGamma, std::fabs(c.toGamma) * 2e-6f + 1e-9f) << c.in;
    }

    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(0.22f, 0.707f, 0.071f, 0.25f));
    EXPECT_NEAR(linear.r, 0.0396819f, 1e-7f);
    EXPECT_NEAR(linear.g, 0.4580218f, 1e-7f);
    EXPECT_NEAR(linear.b, 0.0060965f, 1e-7f);
    EXPECT_EQ(linear.a, 0.25f) << "alpha is copied";
    // Back again, close but not exact: 0.41666 is not quite 1 / 2.4.
    const ColorRGBAf back = LinearToGammaSpace(linear);
    EXPECT_NEAR(back.r, 0.22f, 1e-5f);
    EXPECT_NEAR(back.g, 0.707f, 1e-5f);
    EXPECT_NEAR(back.b, 0.071f, 1e-5f);
    EXPECT_EQ(back.a, 0.25f);
}
