// The built-in time and colour-space vectors as the device's block receives them.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/BuiltinTimeValues.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

namespace
{
// An unknown name fails the expectation but reads slot 0, so the index stays in range and the
// remaining comparisons still run.
const Vector4f& Slot(const BuiltinShaderParamValues& values, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return values.vectors[index < 0 ? 0 : index];
}

struct Expected
{
    const char* name;
    Vector4f value;
};

// The tolerance grows with the expected value: a component of 0 may be off by 2e-7, one near 97 by
// about 2e-5.
void ExpectSlots(const BuiltinShaderParamValues& values, const Expected* expected, size_t count, const std::string& what)
{
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(Slot(values, expected[i].name)[c], expected[i].value[c], 2e-7f * (1.0f + std::fabs(expected[i].value[c])))
                << what << " " << expected[i].name << "[" << c << "]";
}
} // namespace

TEST(BuiltinTimeValues, TimeVectorsInGammaSpaceFromAnOverride)
{
    RecordingGfxDevice device;
    // The device is needed only while the values are written; its block is read back after it has
    // been detached.
    SetGfxDevice(&device);
    ShaderTest::ScopedColorSpace gamma(false);
    Corvex::SetBuiltinTimeAndColorSpaceValues(2.0f); // no time manager: delta times 0
    SetGfxDevice(nullptr);

    // For t = 2, _Time is t/20, t, 2t, 3t, and _SinTime and _CosTime take t/8, t/4, t/2 and t.
    // _PiTime holds t, 2t, 3t and 4t wrapped at pi: 4 - pi = 0.858, 6 - pi = 2.858, 8 - 2 pi =
    // 1.717. The delta of 0 is raised to 0.005, whose reciprocal is 200.
    const Expected expected[] = {
        {"_Time", Vector4f(0.1f, 2.0f, 4.0f, 6.0f)},
        {"_SinTime", Vector4f(0.24740396f, 0.47942554f, 0.84147098f, 0.90929743f)},
        {"_CosTime", Vector4f(0.96891242f, 0.87758256f, 0.54030231f, -0.41614684f)},
        {"_PiTime", Vector4f(2.0f, 0.8584073f, 2.8584073f, 1.7168145f)},
        {"velka_DeltaTime", Vector4f(0.005f, 200.0f, 0.005f, 200.0f)},
        {"velka_ColorSpaceGrey", Vector4f(0.5f, 0.5f, 0.5f, 0.5f)},
        {"velka_ColorSpaceDouble", Vector4f(2.0f, 2.0f, 2.0f, 2.0f)},
        {"velka_ColorSpaceDielectricSpec", Vector4f(0.22092226f, 0.22092226f, 0.22092226f, 0.77907777f)},
        {"velka_ColorSpaceLuminance", Vector4f(0.22f, 0.707f, 0.071f, 0.0f)},
        {"velka_LightGammaCorrectionConsts", Vector4f(0.57937318f, 0.02177416f, 97.005867f, 0.60024792f)},
    };
    ExpectSlots(device.GetBuiltinParamValues(), expected, std::size(expected), "gamma");
    // Exact where the products are exact.
    EXPECT_EQ(Slot(device.GetBuiltinParamValues(), "_Time").x, static_cast<float>(2.0 * 0.05));
    EXPECT_EQ(Slot(device.GetBuiltinParamValues(), "_PiTime").x, 2.0f);
}

TEST(BuiltinTimeValues, ColourSpaceVectorsInLinearSpaceAndDeltaTimeClamps)
{
    // Both deltas are held within 0.005 to 0.2 and followed by their reciprocals: 1.0 becomes 0.2
    // and 5, -3.0 becomes 0.005 and 200, while 0.05 passes unchanged and gives 20.
    const struct
    {
        float dt, sdt;
        Vector4f expected;
    } deltas[] = {
        {0.0f, 0.0f, Vector4f(0.005f, 200.0f, 0.005f, 200.0f)},
        {1.0f, 0.05f, Vector4f(0.2f, 5.0f, 0.05f, 20.0f)},
        {-3.0f, 0.2f, Vector4f(0.005f, 200.0f, 0.2f, 5.0f)},
    };
    for (const auto& d : deltas)
    {
        BuiltinShaderParamValues values;
        Corvex::FillBuiltinTimeAndColorSpaceValues(Corvex::BuiltinTimeInputs{10.0f, d.dt, d.sdt, true}, values);
        // Only the first three components of the grey move to linear space: 0.5 becomes 0.2140411
        // on the sRGB curve while the fourth stays 0.5. The fourth dielectric component is one
        // minus the first.
        const Expected expected[] = {
            {"_Time", Vector4f(0.5f, 10.0f, 20.0f, 30.0f)},
            {"velka_DeltaTime", d.expected},
            {"velka_ColorSpaceGrey", Vector4f(0.2140411f, 0.2140411f, 0.2140411f, 0.5f)},
            {"velka_ColorSpaceDouble", Vector4f(4.5947938f, 4.5947938f, 4.5947938f, 2.0f)},
            {"velka_ColorSpaceDielectricSpec", Vector4f(0.04000205f, 0.04000205f, 0.04000205f, 0.95999795f)},
            {"velka_ColorSpaceLuminance", Vector4f(0.0396819f, 0.4580218f, 0.0060965f, 1.0f)},
            {"velka_LightGammaCorrectionConsts", Vector4f(0.7853982f, 0.15915494f, 8.0f, 0.79788452f)},
        };
        ExpectSlots(values, expected, std::size(expected), "linear dt " + std::to_string(d.dt));
    }
}
