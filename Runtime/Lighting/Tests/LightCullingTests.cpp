/*
 * Checks the step that turns the enabled lights into the ordered set a camera draws with, and the
 * hook rows that connect the lighting library to the camera. Most cases place lights before a test
 * camera that looks along +z from the origin, run CullLights on its inputs and read the records
 * and counts that come back. Lights register in a shared light manager, so a test with several
 * cases destroys the lights of one case before the next. The final tests install the lighting rows
 * in the global camera hook table and take them out again.
 */
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ForwardLightLists.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Helpers that make lights of one kind and flatten a culled set into plain vectors, so that a
// whole result can be compared at once.
class LightCullingTest : public LightingTest
{
protected:
    static Light* Point(const Vector3f& position, float range, float intensity)
    {
        Light* light = NewLight(kLightPoint, position);
        light->SetRange(range);
        light->SetIntensity(intensity);
        return light;
    }
    // A spot light at position pointing along the rotation's +Z (Euler angles in radians).
    static Light* Spot(const Vector3f& position, const Vector3f& euler, float range, float angle)
    {
        Light* light = NewLight(kLightSpot, position);
        light->GetGameObject().QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(euler));
        light->SetRange(range);
        // The angle is in degrees, unlike euler, and is the full opening of the cone: 120 means 60
        // to each side of the axis.
        light->SetSpotAngle(angle);
        return light;
    }
    // By default the light casts no shadows and its importance is left to the culling, so it can
    // become the main light.
    static Light* Directional(float intensity, int shadows = 0, int renderMode = kRenderModeAuto)
    {
        Light* light = NewLight(kLightDirectional);
        light->SetIntensity(intensity);
        light->SetShadows(shadows);
        light->SetRenderMode(renderMode);
        return light;
    }
    static ActiveLights Cull(const LightCullInputs& in = LightCullCameraInputs())
    {
        ActiveLights out;
        CullLights(in, out);
        return out;
    }
    static std::vector<Light*> LightsOf(const ActiveLights& a)
    {
        std::vector<Light*> out;
        for (const ActiveLight& r : a.lights)
            out.push_back(r.light);
        return out;
    }
    static std::vector<int> Counts(const ActiveLights& a)
    {
        // The same order as the groups of records in the set, so adding up the counts before a
        // group gives the index of its first record.
        return {a.directionalCount, a.visibleSpotCount, a.visiblePointCount, a.offscreenSpotCount, a.offscreenPointCount};
    }
};
} // namespace

TEST_F(LightCullingTest, TheListKeepsEnableOrderAndAnswersQueries)
{
    Light* a = NewLight(kLightPoint);
    Light* b = NewLight(kLightDirectional);
    Light* c = NewLight(kLightPoint);
    c->SetCullingMask(1u << 3);
    EXPECT_EQ(GetLightManager().GetAllLights(), (std::vector<Light*>{a, b, c}));
    // Disabling takes a light out of the list and enabling puts it at the end, so a moves behind
    // c.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(GetLightManager().GetAllLights(), (std::vector<Light*>{b, c, a}));
    // The second argument is a layer number, tested against the light's culling mask: c has bit 3
    // alone, so it answers for layer 3 and not for 4.
    EXPECT_EQ(GetLightManager().GetLights(kLightPoint, 3), (std::vector<Light*>{c, a}));
    EXPECT_EQ(GetLightManager().GetLights(kLightPoint, 4), (std::vector<Light*>{a}));
    // Deactivating the game object removes its light just as disabling the light does.
    b->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(GetLightManager().GetAllLights(), (std::vector<Light*>{c, a}));
}

TEST_F(LightCullingTest, TheMainLightIsTheHeaviestImportantDirectional)
{
    // A light with shadows weighs sixteen times its intensity: 0.5 counts as 8, which beats 7.5
    // but only ties with 8. A tie keeps the earlier light. Render mode 2 is not important and
    // rules a light out whatever its weight.
    const struct
    {
        const char* name;
        std::vector<std::tuple<float, int, int>> lights; // intensity, shadows, render mode
        int main;                                        // index, -1 none
    } rows[] = {
        {"equal weights: the first wins", {{1.0f, 0, 0}, {1.0f, 0, 0}}, 0},
        {"strictly heavier wins", {{1.0f, 0, 0}, {1.5f, 0, 0}}, 1},
        {"not important is never main", {{1.0f, 0, 2}}, -1},
        {"not important skipped", {{4.0f, 0, 2}, {1.0f, 0, 1}}, 1},
        {"shadowed beats 15x brighter", {{7.5f, 0, 0}, {0.5f, 1, 0}}, 1},
        {"16x brighter ties and the first stays", {{8.0f, 0, 0}, {0.5f, 1, 0}}, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Light*> lights;
        for (const auto& [intensity, shadows, mode] : row.lights)
            lights.push_back(Directional(intensity, shadows, mode));
        EXPECT_EQ(FindBrightestLight(lights.data(), int(lights.size())), row.main);
        const ActiveLights a = Cull();
        EXPECT_EQ(a.hasMainLight, row.main >= 0);
        ASSERT_EQ(a.lights.size(), lights.size());
        // The main light is moved to the front of the set. Without one the enable order stands, so
        // the first light is expected there.
        EXPECT_EQ(a.lights[0].light, lights[size_t(std::max(row.main, 0))]);
        // Lights that may not be the main light are still culled in and counted.
        EXPECT_EQ(a.directionalCount, int(lights.size()));
        // Left alive, these lights would join the next row's set and upset its sizes and indices.
        for (Light* light : lights)
            DestroyObjectHighLevel(&light->GetGameObject());
    }
}

TEST_F(LightCullingTest, WithNoLightsTheSetIsEmpty)
{
    const ActiveLights a = Cull();
    EXPECT_TRUE(a.lights.empty());
    EXPECT_FALSE(a.hasMainLight);
    EXPECT_FALSE(a.hasShadowedDirectional);
    EXPECT_EQ(Counts(a), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(LightCullingTest, PointSpheresReachTheRangeWhateverTheIntensity)
{
    // The attenuation only ends at the range, dim or bright.
    for (float intensity : {0.01f, 1.0f, 4.0f, 8.0f})
    {
        Light* light = Point(Vector3f(0, 0, 10), 10.0f, intensity);
        CullableLights lights;
        CollectCullableLights(LightCullCameraInputs(), lights);
        ASSERT_EQ(lights.spheres.size(), 1u);
        // The fourth component is the sphere's radius.
        EXPECT_FLOAT_EQ(lights.spheres[0].w, 10.0f) << intensity;
        DestroyObjectHighLevel(&light->GetGameObject());
    }
    Light* spot = Spot(Vector3f(0, 0, 10), Vector3f(0, 0, 0), 10.0f, 120.0f);
    CullableLights lights;
    CollectCullableLights(LightCullCameraInputs(), lights);
    ASSERT_EQ(lights.spheres.size(), 1u);
    // A spot's sphere is centred on its position and must reach the rim of the cone's flat end,
    // which is farther away than the range: 10 / cos 60° = 20.
    EXPECT_FLOAT_EQ(lights.spheres[0].w, 20.0f);
    DestroyObjectHighLevel(&spot->GetGameObject());
}

TEST_F(LightCullingTest, FiltersKeepBadLightsOutOfTheSet)
{
    // A position that is not finite gives no usable distance to a plane, and comparisons with NaN
    // are false, so such lights need a filter of their own.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Point(Vector3f(0, 0, 10), 10.0f, 0.0005f);                       // too dim
    Point(Vector3f(0, 0, 10), 10.0f, 1.0f)->SetCullingMask(1u << 7); // other layers
    Point(Vector3f(0, 0, 10), 1e-9f, 1.0f);                          // degenerate range
    Point(Vector3f(nan, 0, 10), 10.0f, 1.0f);                        // placed at NaN
    Point(Vector3f(inf, 0, 10), 10.0f, 1.0f);                        // placed at infinity
    Light* baked = Point(Vector3f(0, 0, 10), 10.0f, 1.0f);
    // Both settings are needed here: the light is marked as really baked, and its mode is baked
    // only, so it has nothing left to add at run time.
    baked->SetActuallyLightmapped(true);
    baked->SetLightmapping(kLightmappingBakedOnly);
    NewLight(kLightArea);
    Light* odd = Point(Vector3f(0, 0, 10), 10.0f, 1.0f);
    odd->SetType(5);
    LightCullInputs in = LightCullCameraInputs();
    // Bit 0 alone: the light with mask 1u << 7 shares no layer with this camera.
    in.cullingMask = 1u;
    LogCapture log;
    const ActiveLights a = Cull(in);
    EXPECT_TRUE(a.lights.empty());
    // Exactly one message, from the light of type 5. The area light and the other rejected lights
    // are dropped silently.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Unsupported light type"});
}

TEST_F(LightCullingTest, LightsNearTheViewFadeOut)
{
    // The centre lies 10/√2 outside the left plane; the radius is the range.
    const float d = 10.0f / std::sqrt(2.0f);
    // With d about 7.07, range 10 reaches into the view. Range 5 falls short by 2.07, less than
    // its own range, and fades to 1 - 2.07 / 5 = 0.59. Range 3 falls short by 4.07, more than its
    // range, so it gets no record at all.
    const struct
    {
        float range;
        bool visible;
        bool offscreen;
        float fade;
    } rows[] = {
        {10.0f, true, false, 1.0f},
        {5.0f, false, true, 1.0f - (d - 5.0f) / 5.0f},
        {3.0f, false, false, 0.0f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.range);
        Light* light = Point(Vector3f(-20, 0, 10), row.range, 8.0f);
        const ActiveLights a = Cull();
        EXPECT_EQ(a.visiblePointCount, row.visible ? 1 : 0);
        EXPECT_EQ(a.offscreenPointCount, row.offscreen ? 1 : 0);
        // The row with range 3 leaves the set empty; for the other two the counts above already
        // demand a record.
        if (!a.lights.empty())
        {
            const ActiveLight& r = a.lights[0];
            EXPECT_EQ(r.visibleOnScreen, row.visible);
            EXPECT_EQ(r.offscreen, row.offscreen);
            EXPECT_NEAR(r.visibilityFade, row.fade, 1e-5f);
            // A visible point light gets the full viewport and no fitted rectangle; an offscreen
            // one gets an empty rectangle.
            EXPECT_EQ(r.screenRect, row.visible ? Rectf(0, 0, 1, 1) : Rectf());
            EXPECT_EQ(r.positionRange, Vector4f(-20, 0, 10, row.range));
            EXPECT_EQ(r.bounds.GetExtent(), Vector3f(row.range, row.range, row.range));
        }
        DestroyObjectHighLevel(&light->GetGameObject());
    }
}

TEST_F(LightCullingTest, SpotRectanglesDecideVisibility)
{
    // Straight ahead: a rectangle around the centre of the view.
    Light* ahead = Spot(Vector3f(0, 0, 10), Vector3f(0, 0, 0), 5.0f, 30.0f);
    ActiveLights a = Cull();
    ASSERT_EQ(a.visibleSpotCount, 1);
    // This refers into a.lights, so it may be read only until a is assigned again below.
    const Rectf& rect = a.lights[0].screenRect;
    EXPECT_NEAR(rect.x + rect.width * 0.5f, 0.5f, 1e-4f);
    EXPECT_NEAR(rect.y + rect.height * 0.5f, 0.5f, 1e-4f);
    EXPECT_GT(rect.width, 0.0f);
    // The cone ends at z = 15 with a radius of 5 * tan 15° = 1.34, where the view is 15 wide to
    // each side: 1.34 / 15 is about 0.09 of the width.
    EXPECT_LT(rect.width, 0.1f);
    EXPECT_FALSE(a.lights[0].intersectsNear);
    DestroyObjectHighLevel(&ahead->GetGameObject());

    // Behind the near plane, pointing away: nothing projects, so only an offscreen record with fade 1.
    Light* behind = Spot(Vector3f(0, 0, -1), Vector3f(0, kPi, 0), 6.0f, 30.0f);
    a = Cull();
    EXPECT_EQ(Counts(a), (std::vector<int>{0, 0, 0, 1, 0}));
    ASSERT_EQ(a.lights.size(), 1u);
    EXPECT_TRUE(a.lights[0].offscreen);
    // The fade goes by the bounding sphere and not by the cone: the sphere, about 6.2 around z =
    // -1, still reaches into the view.
    EXPECT_EQ(a.lights[0].visibilityFade, 1.0f);
    EXPECT_EQ(a.lights[0].screenRect, Rectf());
    DestroyObjectHighLevel(&behind->GetGameObject());

    // A hair-thin cone seen from the side: width but almost no height, so no record at all.
    Light* thin = Spot(Vector3f(0, 0, 50), Vector3f(0, kPi / 2, 0), 0.002f, 1.0f);
    a = Cull();
    EXPECT_TRUE(a.lights.empty());
    Rectf thinRect;
    // The rectangle itself can be computed, so it is its size that makes the culling drop the
    // light. The width is about 0.002 / 100 = 2e-5, just above 1e-5, while the height is far below
    // it; one side that is too small is enough.
    EXPECT_TRUE(CalculateSpotLightScreenRect(LightCullCameraInputs(), *thin, thinRect));
    EXPECT_GT(thinRect.width, 1e-5f);
    EXPECT_LE(thinRect.height, 1e-5f);
}

TEST_F(LightCullingTest, RecordsComeInFiveGroups)
{
    Light* dirA = Directional(1.0f);
    Light* dirMain = Directional(2.0f, 1);
    Light* pointIn = Point(Vector3f(0, 0, 20), 4.0f, 8.0f);
    Light* spotIn = Spot(Vector3f(0, 0, 10), Vector3f(0, 0, 0), 5.0f, 30.0f);
    Light* pointNear = Point(Vector3f(-20, 0, 10), 5.0f, 8.0f);
    Light* spotBehind = Spot(Vector3f(0, 0, -1), Vector3f(0, kPi, 0), 6.0f, 30.0f);
    Light* pointIn2 = Point(Vector3f(1, 0, 30), 4.0f, 8.0f);
    const ActiveLights a = Cull();
    // Within a group the enable order is kept, except that the main light leads: dirMain was made
    // second but weighs more than dirA. The spots come before the points although pointIn was made
    // before spotIn.
    EXPECT_EQ(LightsOf(a), (std::vector<Light*>{dirMain, dirA, spotIn, pointIn, pointIn2, spotBehind, pointNear}));
    EXPECT_EQ(Counts(a), (std::vector<int>{2, 1, 2, 1, 1}));
    EXPECT_TRUE(a.hasMainLight);
    EXPECT_TRUE(a.hasShadowedDirectional);
    const ActiveLight& d = a.lights[0];
    EXPECT_TRUE(d.shadowsInRange);
    EXPECT_TRUE(d.visibleOnScreen);
    EXPECT_EQ(d.screenRect, Rectf(0, 0, 1, 1));
    // A directional light has no place or end, so its bounds are infinite.
    EXPECT_TRUE(std::isinf(d.bounds.GetExtent().x));
    // Local records carry their index in the culling arrays.
    EXPECT_EQ(a.lights[3].lightIndex, 0);
    EXPECT_EQ(a.lights[2].lightIndex, 1);
}

TEST_F(LightCullingTest, DepthFlagsAndShadowRange)
{
    // Each light has range 4, so it covers its z plus or minus 4. At 2 that is -2 to 6, across the
    // near plane; at 98 it runs to 102, across the far plane. At 50 it starts at 46, beyond a
    // shadow distance of 20 but within one of 60.
    const struct
    {
        const char* name;
        Vector3f position;
        float shadowDistance;
        bool mixed;
        bool near, far, shadows, visible;
    } rows[] = {
        {"close", Vector3f(0, 0, 2), 50.0f, false, true, false, true, true},
        {"far end", Vector3f(0, 0, 98), 50.0f, false, false, true, false, true},
        {"mixed beyond the shadow distance", Vector3f(0, 0, 50), 20.0f, true, false, false, false, false},
        {"mixed within it", Vector3f(0, 0, 50), 60.0f, true, false, false, true, true},
        {"shadow distance inside the near plane", Vector3f(0, 0, 2), 0.2f, false, true, false, false, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Light* light = Point(row.position, 4.0f, 8.0f);
        if (row.mixed)
        {
            light->SetActuallyLightmapped(true);
            light->SetLightmapping(kLightmappingMixed);
        }
        const ActiveLights a = Cull(LightCullCameraInputs(row.shadowDistance));
        // A record is made in each row, even for the mixed light beyond the shadow distance. That
        // light is only marked as not visible, while a realtime light beyond it stays visible and
        // just loses its shadows.
        ASSERT_EQ(a.lights.size(), 1u);
        const ActiveLight& r = a.lights[0];
        EXPECT_EQ(r.lightmapMode, row.mixed ? 1 : 0);
        EXPECT_EQ(r.intersectsNear, row.near);
        EXPECT_EQ(r.intersectsFar, row.far);
        EXPECT_EQ(r.shadowsInRange, row.shadows);
        EXPECT_EQ(r.visibleOnScreen, row.visible);
        EXPECT_EQ(r.screenRect, row.visible ? Rectf(0, 0, 1, 1) : Rectf());
        DestroyObjectHighLevel(&light->GetGameObject());
    }
}

namespace
{
// Its address serves as a marker: finding it in the table shows that the installer left this hook
// alone.
void OtherPreCull(Camera&) {}
} // namespace

TEST_F(LightCullingTest, TheInstallerFillsOnlyTheLightStepsAndTakesOnlyThemBack)
{
    CameraCullingHooks before = DefaultCameraCullingHooks();
    before.fireOnPreCull = &OtherPreCull;
    SetCameraHookGroup(&CameraHooks::culling, before);
    InstallHookRows(LightingHookRows());
    EXPECT_EQ(GetCameraHooks().culling.fireOnPreCull, &OtherPreCull);
    EXPECT_EQ(GetCameraHooks().culling.cullCameraLights, &CullCameraLights);
    EXPECT_EQ(GetCameraHooks().culling.scheduleForwardLightLists, &ScheduleCameraForwardLightLists);
    EXPECT_NE(GetCameraHooks().forwardLights.lightCastsShadows, nullptr);
    // Uninstalling must clear the lighting library's own entries and leave the marker, which some
    // other owner put there.
    UninstallHookRows(LightingHookRows());
    EXPECT_EQ(GetCameraHooks().culling.fireOnPreCull, &OtherPreCull);
    EXPECT_EQ(GetCameraHooks().culling.cullCameraLights, nullptr);
    EXPECT_EQ(GetCameraHooks().culling.scheduleForwardLightLists, nullptr);
    EXPECT_EQ(GetCameraHooks().forwardLights.lightCastsShadows, nullptr);
    // The hook table outlives the test, so the marker must not stay in it for the tests that
    // follow.
    SetCameraHookGroup(&CameraHooks::culling, DefaultCameraCullingHooks());
}

// The forward loop's set-up for a pass that takes no lights: the vertex
// lights a base pass before it switched on are off for it.
TEST_F(LightCullingTest, APassWithoutLightsDrawsWithTheVertexLightsOff)
{
    InstallHookRows(LightingHookRows());
    // The function pointer is copied while the rows are installed and stays callable after they
    // are taken out, which leaves the table as it was before the checks run.
    const auto noLights = GetCameraHooks().renderLoopLights.setupNoLights;
    UninstallHookRows(LightingHookRows());
    ASSERT_NE(noLights, nullptr);
    const int vertexLights = ShaderKeywordMap::GetOrCreateIndex("VERTEXLIGHT_ON");
    // A reference, so that the check below sees what the hook does to the shared pass context; a
    // copy would still have the keyword on.
    ShaderKeywordSet& keywords = GetDefaultPassContext().keywords;
    keywords.Enable(vertexLights);
    noLights(GetDefaultPassContext());
    EXPECT_FALSE(keywords.IsEnabled(vertexLights));
}

// What the sky reads of the scene's sun through the camera table: the
// render settings' sun, its final colour and the world direction of its -z.
TEST_F(LightCullingTest, TheSkySeesTheScenesSunsColourAndDirection)
{
    InstallHookRows(LightingHookRows());
    // The table is copied by value: a reference would show the entries after the uninstall below.
    const CameraHooks hooks = GetCameraHooks();
    UninstallHookRows(LightingHookRows());
    const auto sun = hooks.renderLoopLights.getSun;
    ASSERT_NE(sun, nullptr);
    EXPECT_NE(hooks.renderLoop.getSkyboxMaterial, nullptr);
    // Values that no case should produce, so a success that fails to write its outputs would be
    // noticed.
    ColorRGBAf color(9, 9, 9, 9);
    Vector3f direction(9, 9, 9);
    EXPECT_FALSE(sun(color, direction)) << "no render settings";
    // From here on the render settings exist, so the next refusals come from the lights alone.
    Settings();
    EXPECT_FALSE(sun(color, direction)) << "no directional light";
    NewLight(kLightPoint);
    EXPECT_FALSE(sun(color, direction)) << "a point light is no sun";

    // A quaternion holds half the angle of its turn: 0.7853982 is a quarter of pi, for a turn of
    // 90 degrees.
    Light* light = NewLight(kLightDirectional);
    // A quarter turn about y takes -z to -x.
    light->GetGameObject().QueryComponentTransform()->SetLocalRotation(Quaternionf(0, std::sin(0.7853982f), 0, std::cos(0.7853982f)));
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetIntensity(2.0f);
    ASSERT_TRUE(sun(color, direction));
    // The expected colour is read from the light itself, so the test does not depend on how colour
    // and intensity are combined.
    EXPECT_EQ(color, light->GetFinalColor());
    EXPECT_NE(color, ColorRGBAf(9, 9, 9, 9));
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
}
