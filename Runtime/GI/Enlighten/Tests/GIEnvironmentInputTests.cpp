/*
 * Tests how the GI input code detects changed lighting and finds the lights to process. The
 * environment and light hashes are checked by taking a baseline, changing one setting and hashing
 * again: the result must differ where the setting counts and stay equal where it does not. The
 * last test covers collecting lights from the scene and looking up objects by instance ID.
 * Settings carry over from step to step within a test, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"

namespace
{
class GIEnvironmentInput : public LightingTest
{
protected:
    RenderSettings& Settings() { return RenderSettingsInSlot(m_Settings); }
};

TEST_F(GIEnvironmentInput, EnvironmentHashByAmbientMode)
{
    RenderSettings& settings = Settings();
    settings.SetAmbientSkyColor(ColorRGBAf(0.2f, 0.3f, 0.4f, 1));
    settings.SetAmbientEquatorColor(ColorRGBAf(0.1f, 0.1f, 0.1f, 1));
    settings.SetAmbientGroundColor(ColorRGBAf(0.05f, 0, 0, 1));

    // No intensity: zero in every mode.
    settings.SetAmbientIntensity(0.0f);
    for (int mode : {0, 1, 3})
    {
        settings.SetAmbientMode(mode);
        EXPECT_EQ(GetEnvironmentHash(), Hash128()) << "mode " << mode;
    }

    settings.SetAmbientIntensity(1.0f);
    settings.SetAmbientMode(3);
    const Hash128 flat = GetEnvironmentHash();
    EXPECT_NE(flat, Hash128());
    settings.SetAmbientIntensity(2.0f);
    EXPECT_NE(GetEnvironmentHash(), flat) << "the colour is scaled by the intensity";
    // Skybox mode without a sky material hashes as flat.
    settings.SetAmbientMode(0);
    const Hash128 skyless = GetEnvironmentHash();
    settings.SetAmbientMode(3);
    // Compared with a new flat hash because the intensity is now 2, while the earlier flat hash
    // was taken at 1.
    EXPECT_EQ(skyless, GetEnvironmentHash());

    // Trilight hashes every colour and the colour space.
    settings.SetAmbientMode(1);
    const Hash128 trilight = GetEnvironmentHash();
    EXPECT_NE(trilight, Hash128());
    EXPECT_EQ(GetEnvironmentHash(), trilight);
    settings.SetAmbientGroundColor(ColorRGBAf(0.06f, 0, 0, 1));
    EXPECT_NE(GetEnvironmentHash(), trilight) << "ground colour";
    g_TestColorSpace = 1;
    const Hash128 trilightLinear = GetEnvironmentHash();
    // Put back before the comparison, which takes its second hash with colour space 0.
    g_TestColorSpace = 0;
    EXPECT_NE(trilightLinear, GetEnvironmentHash()) << "colour space";

    // A black sky: zero for flat, not for trilight.
    settings.SetAmbientSkyColor(ColorRGBAf(0, 0, 0, 1));
    settings.SetAmbientEquatorColor(ColorRGBAf(0, 0, 0, 1));
    settings.SetAmbientGroundColor(ColorRGBAf(0, 0, 0, 1));
    settings.SetAmbientMode(3);
    EXPECT_EQ(GetEnvironmentHash(), Hash128());
    settings.SetAmbientMode(1);
    // Black trilight colours still give a hash of their own, so a zero hash cannot be used as a
    // test for black ambient light in this mode.
    EXPECT_NE(GetEnvironmentHash(), Hash128());
}

TEST_F(GIEnvironmentInput, LightHashFollowsWhatReachesTheGI)
{
    Light* light = NewLight(kLightPoint, Vector3f(1, 2, 3));
    const Hash128 base = GetLightHash(*light);
    EXPECT_EQ(GetLightHash(*light), base);
    Transform* transform = light->GetGameObject().QueryComponentTransform();
    transform->SetLocalPosition(Vector3f(1, 2, 3.0002f));
    EXPECT_EQ(GetLightHash(*light), base) << "below the quantisation step";
    transform->SetLocalPosition(Vector3f(1, 2, 3.01f));
    EXPECT_NE(GetLightHash(*light), base);
    // Back to the starting position, so that the bounce intensity is the one difference from the
    // base hash.
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    light->SetBounceIntensity(0.5f);
    EXPECT_NE(GetLightHash(*light), base) << "bounce intensity";

    // A directional light ignores its position.
    light->SetType(kLightDirectional);
    // A new baseline is needed here, since both the type and the bounce intensity now differ from
    // the first one.
    const Hash128 directional = GetLightHash(*light);
    transform->SetLocalPosition(Vector3f(50, -4, 9));
    EXPECT_EQ(GetLightHash(*light), directional);
    light->SetShadows(2);
    EXPECT_NE(GetLightHash(*light), directional) << "shadow type";
}

TEST_F(GIEnvironmentInput, CollectLightsSkipsPersistentDisabledInactiveAndMaskedLights)
{
    Light* realtime = NewLight(kLightPoint);
    Light* baked = NewLight(kLightPoint);
    baked->SetLightmapping(kLightmappingBakedOnly);
    Light* persistent = NewLight(kLightPoint);
    ObjectTestAccess::SetIsPersistent(*persistent, true);
    Light* disabled = NewLight(kLightPoint);
    disabled->SetEnabled(false);
    NewLight(kLightPoint, Vector3f(0, 0, 0), false);

    // The leading null shows that results are appended and that the return value counts the added
    // lights, not the size of the vector.
    std::vector<Light*> found{nullptr};
    EXPECT_EQ(CollectLights(found, kLightmappingRealtimeOnly, false), 1);
    EXPECT_EQ(found, (std::vector<Light*>{nullptr, realtime})) << "appended";
    found.clear();
    // With the last argument true the baked light passes despite the realtime-only mode, but the
    // persistent, disabled and inactive lights stay out, which leaves 2 of the 5.
    EXPECT_EQ(CollectLights(found, kLightmappingRealtimeOnly, true), 2);
    EXPECT_EQ(found, (std::vector<Light*>{realtime, baked}));
    ObjectTestAccess::SetIsPersistent(*persistent, false);

    EXPECT_EQ(FindLightByInstanceID(realtime->GetInstanceID()), realtime);
    // A lookup must match the class as well as the ID: the light's ID finds no mesh renderer, its
    // game object's ID finds no light, and 0 finds nothing.
    EXPECT_EQ(FindMeshRendererByInstanceID(realtime->GetInstanceID()), nullptr) << "another class";
    EXPECT_EQ(FindLightByInstanceID(realtime->GetGameObject().GetInstanceID()), nullptr);
    EXPECT_EQ(FindLightByInstanceID(0), nullptr);
}
} // namespace
