/*
 * Checks how light settings become the input light that the GI runtime reads. One test runs a
 * table of plain light values through ConvertLightValuesToInputLight, covering kind, cone angles,
 * direction and refusals. Another compares entries of the shared falloff table with the
 * attenuation curve. The last builds a Light component in a test scene and follows its position,
 * colour and range through ConvertLightToInputLight.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
TEST(GILightConversion, KindsAnglesDirectionsAndRefusals)
{
    const Quaternionf quarterTurnAboutY(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)); // +Z becomes +X
    struct Case
    {
        const char* what;
        int type;
        float spotAngle;
        float bounce;
        bool converted;
        // Expected m_Type: 0 for a spot, 1 for a point, 2 for a directional light, and -1 for the
        // area light, which has no counterpart here.
        int kind;
        float angle;
        // The inner cone scales the tangent of the half angle, not the angle itself. At 30 degrees
        // tan(15°) = 0.26795, times 0.71875 is 0.19259, so the inner angle is about 0.3805
        // radians.
        float inner;
        // Stays zero for the point light although a rotation is passed in.
        Vector3f direction;
    } cases[] = {
        {"spot of 90 degrees", kLightSpot, 90.0f, 1.0f, true, 0, 1.5707964f, 2.0f * std::atan(0.71875f), Vector3f(1, 0, 0)},
        {"spot of 30 degrees", kLightSpot, 30.0f, 1.0f, true, 0, 0.5235988f, 2.0f * std::atan(0.71875f * std::tan(0.2617994f)),
         Vector3f(1, 0, 0)},
        {"point", kLightPoint, 90.0f, 1.0f, true, 1, 0.0f, 0.0f, Vector3f(0, 0, 0)},
        {"directional", kLightDirectional, 90.0f, 1.0f, true, 2, 0.0f, 0.0f, Vector3f(1, 0, 0)},
        {"no bounce", kLightSpot, 90.0f, 0.0f, false, 0, 0.0f, 0.0f, Vector3f(0, 0, 0)},
        {"area", kLightArea, 90.0f, 1.0f, false, -1, 0.0f, 0.0f, Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        GILightValues light;
        light.type = c.type;
        light.spotAngle = c.spotAngle;
        light.bounceIntensity = c.bounce;
        light.range = 7.5f;
        Enlighten::InputLight out;
        EXPECT_EQ(ConvertLightValuesToInputLight(light, Vector3f(1, 2, 3), quarterTurnAboutY, out), c.converted) << c.what;
        // Compared before refused cases are skipped: a light without bounce still reports its
        // kind, 0, and the area light reports -1.
        EXPECT_EQ(out.m_Type, c.kind) << c.what;
        if (!c.converted)
            continue;
        EXPECT_NEAR(out.m_SpotAngle, c.angle, 1e-6f) << c.what;
        EXPECT_NEAR(out.m_InnerSpotAngle, c.inner, 1e-6f) << c.what;
        EXPECT_NEAR(out.m_Direction[0], c.direction.x, 1e-6f) << c.what;
        EXPECT_NEAR(out.m_Direction[1], c.direction.y, 1e-6f) << c.what;
        EXPECT_NEAR(out.m_Direction[2], c.direction.z, 1e-6f) << c.what;
        // Homogeneous coordinates: w is 0 for a direction and 1 for the position below.
        EXPECT_EQ(out.m_Direction[3], 0.0f);
        EXPECT_EQ(out.m_Position[0], 1.0f);
        EXPECT_EQ(out.m_Position[2], 3.0f);
        EXPECT_EQ(out.m_Position[3], 1.0f);
        EXPECT_EQ(out.m_Range, 7.5f);
        // Pointer equality, so converted lights refer to one shared table rather than to copies.
        EXPECT_EQ(out.m_FalloffTable, GetLightFalloffTable());
    }
    // A 90-degree inner angle is about 1.2464 radians.
    GILightValues spot;
    // The bounce intensity keeps its default here, which must not be zero, since a light without
    // bounce is refused.
    spot.type = kLightSpot;
    spot.spotAngle = 90.0f;
    Enlighten::InputLight out;
    ASSERT_TRUE(ConvertLightValuesToInputLight(spot, Vector3f(0, 0, 0), Quaternionf::identity(), out));
    EXPECT_NEAR(out.m_InnerSpotAngle, 1.2464f, 1e-4f);
}

TEST(GILightFalloffTable, IsTheLightAttenuationCurve)
{
    // Entry 2 + i samples the curve at the squared fraction of the range;
    // the first two are 0 and the last keeps the layer's 1.0.
    const Enlighten::LightFalloffTable* table = GetLightFalloffTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, GetLightFalloffTable());
    EXPECT_EQ(table->values[0], 0.0f);
    EXPECT_EQ(table->values[1], 0.0f);
    EXPECT_EQ(table->values[15], 1.0f);
    // Entry 2 lies past the fade start (0.68² > 0.64), entry 8 is at 0.25.
    EXPECT_NEAR(table->values[2], LightAttenuateNormalized(0.68138516f * 0.68138516f), 1e-6f);
    // Entries run from far to near. Here the expected value is written out: 0.25² = 0.0625, so 1 /
    // 2.5625, about 0.39.
    EXPECT_NEAR(table->values[8], 1.0f / (1.0f + 25.0f * 0.0625f), 1e-6f);
    EXPECT_NEAR(table->values[14], LightAttenuateNormalized(0.071428575f * 0.071428575f), 1e-6f);
}

class GILightConversionOfLights : public gitest::GIWorldTest
{
};

TEST_F(GILightConversionOfLights, ColourIsIntensityTimesBounceInLinearSpace)
{
    Velka::GameObject* go = CreateGameObject("gi light", "Transform", nullptr);
    go->QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 6));
    VelkaStr error;
    auto* light = static_cast<Light*>(AddComponentWithRequirements(*go, CLASS_ID(Light), nullptr, &error));
    ASSERT_NE(light, nullptr) << error.c_str();
    light->SetType(kLightPoint);
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 0.8f));
    light->SetIntensity(1.5f);
    light->SetBounceIntensity(0.5f);
    light->SetRange(12.0f);
    Enlighten::InputLight out;
    ASSERT_TRUE(ConvertLightToInputLight(*light, out));
    EXPECT_EQ(out.m_Type, Enlighten::kInputLightPoint);
    EXPECT_EQ(out.m_Position[0], 4.0f);
    EXPECT_EQ(out.m_Position[1], 5.0f);
    EXPECT_EQ(out.m_Position[2], 6.0f);
    // Intensity and bounce multiply the colour before the conversion to linear space, so red is
    // the linear value of 0.5 x 0.75 = 0.375. Converting first and scaling afterwards would give
    // another result. Alpha is just 0.8 x 0.75 = 0.6.
    const float scale = 1.5f * 0.5f;
    EXPECT_FLOAT_EQ(out.m_Colour[0], GammaToLinearSpace(0.5f * scale));
    EXPECT_FLOAT_EQ(out.m_Colour[1], GammaToLinearSpace(0.25f * scale));
    EXPECT_FLOAT_EQ(out.m_Colour[2], GammaToLinearSpace(1.0f * scale));
    EXPECT_FLOAT_EQ(out.m_Colour[3], 0.8f * scale) << "alpha is kept linear";
    EXPECT_EQ(out.m_Range, 12.0f);
    DestroyObjectHighLevel(go);
}
} // namespace
