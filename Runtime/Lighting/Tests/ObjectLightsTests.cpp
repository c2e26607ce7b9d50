/*
 * Checks how the lights that reach a renderer are shared out between the main light, pixel lights,
 * vertex lights and spherical harmonics, and which shader values and keywords the setup calls then
 * leave on the device. Scene lights are copied into records shaped like culling's, an importance
 * list names them by index, and a build writes the resulting set into a byte buffer owned by the
 * fixture. A set lives in that buffer and points into the records, so the records must outlive it
 * and it has to be read before the next build. The last two tests reach the forward loop's own
 * record builder through the camera hook table and compare its record with such a set, then with
 * one built over used memory.
 */
#include <cmath>
#include <cstring>
#include <random>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/ObjectLights.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// Helpers turn lights into records, index and importance pairs into a list, and both into a set.
// They only copy what they are given, so each test decides the order, the counts and the flags
// itself.
class ObjectLightsTest : public LightingTest
{
protected:
    // The forward loop's record builder, as the lighting module installs it.
    static auto ForwardRecordBuilder()
    {
        // The hook rows are installed only long enough to copy the function pointer out. The
        // pointer stays callable after the rows are removed, and no test runs with the lighting
        // hooks left in the table. Callers assert that it is not null.
        InstallHookRows(LightingHookRows());
        const auto build = GetCameraHooks().renderLoopLights.buildObjectLightSet;
        UninstallHookRows(LightingHookRows());
        return build;
    }
    // Records for the given lights as the culling would give them, all on screen.
    static ActiveLights Records(const std::vector<Light*>& lights, bool hasMainLight, int directionalCount)
    {
        // Each field is a snapshot: a later change to a light, such as a new culling mask, shows
        // only in records made after it. The tests that pass hasMainLight put that light at index
        // 0.
        ActiveLights a;
        for (Light* light : lights)
        {
            ActiveLight r;
            r.light = light;
            r.lightType = light->GetType();
            r.renderMode = light->GetRenderMode();
            r.cullingMask = light->GetCullingMask();
            r.hasCookie = light->GetCookie() != nullptr;
            r.positionRange = Vector4f(light->GetWorldPosition(), light->GetRange());
            a.lights.push_back(r);
        }
        a.hasMainLight = hasMainLight;
        a.directionalCount = directionalCount;
        // Whatever is not counted as directional counts as a visible point light: two lights with
        // a directionalCount of 2 leave 0.
        a.visiblePointCount = int(lights.size()) - directionalCount;
        return a;
    }
    // Nothing is sorted here. The tests list their lights by falling importance, and the expected
    // slots follow that order.
    static std::vector<ForwardLightEntry> Entries(const std::vector<std::pair<int, float>>& pairs)
    {
        std::vector<ForwardLightEntry> out;
        for (const auto& [index, importance] : pairs)
            out.push_back(ForwardLightEntry{index, importance});
        return out;
    }
    // The returned reference is a view into m_Buffer, not a copy. Another Build may move the
    // buffer, so finish with one set before asking for the next.
    const ObjectLightSet& Build(const std::vector<ForwardLightEntry>& list, const ActiveLights& lights, const VisibleRenderer& renderer,
                                const ObjectLightSettings& settings)
    {
        const size_t offset = BuildObjectLightSet(m_Buffer, list.data(), int(list.size()), lights, renderer, settings);
        // data() is read after the build because the build can reallocate the buffer. That is also
        // why the build hands back an offset and not a pointer.
        return *reinterpret_cast<const ObjectLightSet*>(m_Buffer.data() + offset);
    }
    // Both kinds of light share one array, the pixel lights first and the vertex lights right
    // behind them. A light that fades between the two is in it twice.
    static std::vector<const ActiveLight*> PixelLights(const ObjectLightSet& set)
    {
        return std::vector<const ActiveLight*>(set.GetLights(), set.GetLights() + set.pixelLightCount);
    }
    static std::vector<const ActiveLight*> VertexLights(const ObjectLightSet& set)
    {
        return std::vector<const ActiveLight*>(set.GetLights() + set.pixelLightCount,
                                               set.GetLights() + set.pixelLightCount + set.vertexLightCount);
    }
    // The comparison is exact, with no tolerance: -0 passes as zero, while the smallest
    // contribution from a light does not.
    static bool IsZero(const SphericalHarmonicsL2& sh)
    {
        for (float v : sh.sh)
            if (v != 0.0f)
                return false;
        return true;
    }
    static Light* PointAt(const Vector3f& p, float intensity = 1.0f)
    {
        Light* light = NewLight(kLightPoint, p);
        light->SetIntensity(intensity);
        return light;
    }

    // Holds the sets of every Build in a test, and the plain vertex-lit list as well.
    dynamic_array<uint8_t> m_Buffer{kMemTempAlloc};
};
} // namespace

TEST_F(ObjectLightsTest, TheLastAutomaticPixelLightFadesIntoTheFirstVertexLight)
{
    // With a limit of 2, lights 0 and 1 get the pixel slots. Light 1 is the last of them and so
    // also opens the vertex lights, ahead of lights 2 and 3.
    std::vector<Light*> lights;
    for (int i = 0; i < 4; ++i)
        lights.push_back(PointAt(Vector3f(float(i), 1, 0)));
    const ActiveLights records = Records(lights, false, 0);
    const VisibleRenderer renderer = NewVisibleRenderer(Vector3f(0, 0, 0));
    ObjectLightSettings settings;
    settings.pixelLightLimit = 2;
    const ObjectLightSet& set = Build(Entries({{0, 10}, {1, 8}, {2, 7}, {3, 2}}), records, renderer, settings);
    EXPECT_EQ(PixelLights(set), (std::vector<const ActiveLight*>{&records.lights[0], &records.lights[1]}));
    EXPECT_EQ(VertexLights(set), (std::vector<const ActiveLight*>{&records.lights[1], &records.lights[2], &records.lights[3]}));
    // The fade is how far the last pixel light stands above the first light left out, relative to
    // the whole spread: (8 - 7) / (10 - 7 + 0.001) = 1 / 3.001. The closer light 2 comes to light
    // 1, the less of light 1 is drawn per pixel.
    EXPECT_NEAR(set.pixelFade, 1.0f / 3.001f, 1e-6f);
    EXPECT_EQ(set.vertexFade, 1.0f);
    EXPECT_EQ(set.mainLight, nullptr);

    SetupForwardBaseLights(set);
    // Light 1's vertex copy gets the rest of its weight, so the pixel and vertex parts add up to
    // one whole light. Light 2, in the next slot, keeps its full colour.
    const float w = 1.0f - 1.0f / 3.001f;
    EXPECT_NEAR(Vector("velka_LightColor0").x, w, 1e-6f);
    // Three vertex lights leave the fourth slot empty: position 0, attenuation 1 and colour black,
    // so it adds nothing. _LightColor0 is black because the set has no main light.
    EXPECT_EQ(VectorLines({"velka_4LightPosX0", "velka_4LightPosY0", "velka_4LightAtten0", "velka_LightColor1", "velka_LightColor3",
                           "_LightColor0"}),
              (std::vector<std::string>{
                  "velka_4LightPosX0 1 2 3 0",
                  "velka_4LightPosY0 1 1 1 0",
                  "velka_4LightAtten0 0.25 0.25 0.25 1",
                  "velka_LightColor1 1 1 1 1",
                  "velka_LightColor3 0 0 0 0",
                  "_LightColor0 0 0 0 0",
              }));
    EXPECT_EQ(KeywordBits(), std::vector<int>{24});
}

TEST_F(ObjectLightsTest, FadesAndFoldingByTable)
{
    // A render mode of 1 marks a light as important and 0 leaves it automatic. In the first row
    // the spread is 1010 - 7 = 1003, so the last pixel light stays at full strength. In the last
    // row both important lights become pixel lights although the limit is 1. The fourth row shows
    // that kObjectLightNoAddPixelLights overrides even an important light and a limit of 4.
    const struct
    {
        const char* name;
        std::vector<float> importances; // one point light each, in list order
        std::vector<int> renderModes;
        int limit;
        int flags;
        int pixels, vertices;
        float pixelFade;
        // True only where a light was folded into the harmonics. The column relies on the settings
        // starting with zero ambient harmonics, as no row sets them.
        bool shFromLights;
    } rows[] = {
        {"a spread of 1000 or more: no fade", {1010, 8, 7}, {1, 0, 0}, 2, 0, 2, 1, 1.0f, false},
        {"the fifth vertex-grade light goes to SH", {5, 4, 3, 2, 1}, {0, 0, 0, 0, 0}, 0, 0, 0, 4, 1.0f, true},
        {"a static lightmap drops what misses the pixel slots", {5, 4, 3}, {0, 0, 0}, 1, kObjectLightStaticLightmap, 1, 0, 1.0f, false},
        {"no additional pixel lights", {5, 4, 3}, {1, 0, 0}, 4, kObjectLightNoAddPixelLights, 0, 3, 1.0f, false},
        {"important lights pass the limit", {1005, 1004, 3}, {1, 1, 0}, 1, 0, 2, 1, 1.0f, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::vector<Light*> lights;
        std::vector<std::pair<int, float>> pairs;
        for (size_t i = 0; i < row.importances.size(); ++i)
        {
            // The x offset of 1 keeps the first light off the renderer's own position at the
            // origin.
            lights.push_back(PointAt(Vector3f(float(i) + 1, 0, 0)));
            lights.back()->SetRenderMode(row.renderModes[i]);
            pairs.push_back({int(i), row.importances[i]});
        }
        const ActiveLights records = Records(lights, false, 0);
        const VisibleRenderer renderer = NewVisibleRenderer(Vector3f(0, 0, 0));
        ObjectLightSettings settings;
        settings.pixelLightLimit = row.limit;
        settings.flags = row.flags;
        const ObjectLightSet& set = Build(Entries(pairs), records, renderer, settings);
        EXPECT_EQ(set.pixelLightCount, row.pixels);
        EXPECT_EQ(set.vertexLightCount, row.vertices);
        EXPECT_FLOAT_EQ(set.pixelFade, row.pixelFade);
        EXPECT_EQ(!IsZero(set.sh), row.shFromLights);
        // The records and the set still point at these lights, so they are destroyed only after
        // the row's last check. The next row then starts with none of them in the scene.
        for (Light* light : lights)
            DestroyObjectHighLevel(&light->GetGameObject());
    }
}

TEST_F(ObjectLightsTest, TheMainLightAndDirectionalLightsThatMissThePixelSlots)
{
    Light* main = NewLight(kLightDirectional);
    Light* second = NewLight(kLightDirectional);
    // Turned away from the main light, so the harmonics below would differ if the wrong one of the
    // two were folded in.
    second->GetGameObject().QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(1.5707963f, 0, 0)));
    second->Precalc();
    const ActiveLights records = Records({main, second}, true, 2);
    ObjectLightSettings settings;
    settings.pixelLightLimit = 0;
    settings.ambientSH.SetZero();
    const VisibleRenderer renderer = NewVisibleRenderer(Vector3f(0, 0, 0));
    const ObjectLightSet& set = Build(Entries({{0, 2}, {1, 1}}), records, renderer, settings);
    // The main light takes no pixel or vertex slot. The second light finds no pixel slot at a
    // limit of 0 and, being directional, goes to the harmonics and not to the vertex lights.
    EXPECT_EQ(set.mainLight, &records.lights[0]);
    EXPECT_EQ(set.pixelLightCount + set.vertexLightCount, 0);
    SphericalHarmonicsL2 expected;
    expected.SetZero();
    // The harmonics take the direction towards the light, hence the negated forward. With the
    // ambient at zero, this one light must account for every coefficient.
    expected.AddDirectionalLight(-second->GetWorldForward(), second->GetFinalColor());
    for (int i = 0; i < kSHFloatCount; ++i)
        EXPECT_FLOAT_EQ(set.sh.sh[i], expected.sh[i]) << i;
    // Before the next build: the sets live in one buffer that a build may move.
    SetupForwardBaseLights(set);
    // A directional light is passed as a direction with w = 0, not as a position. The minus zeros
    // come from negating the forward (0, 0, 1), and the text comparison sees them.
    EXPECT_EQ(VectorLines({"_WorldSpaceLightPos0", "_LightColor0"}),
              (std::vector<std::string>{"_WorldSpaceLightPos0 -0 -0 -1 0", "_LightColor0 1 1 1 1"}));
    EXPECT_EQ(KeywordBits(), std::vector<int>{kLightKeywordDirectional});

    // The renderer's layer outside the main light's mask: another directional light takes its place.
    main->SetCullingMask(1u << 9);
    // New records are needed because the mask is copied when they are made. The older records
    // still carry the main light's first mask, which is why the last build in this test finds it
    // as main light again.
    const ActiveLights masked = Records({main, second}, true, 2);
    const ObjectLightSet& other = Build(Entries({{1, 1}}), masked, renderer, settings);
    EXPECT_EQ(other.mainLight, &masked.lights[1]);

    // Realtime on a lightmapped renderer: the main light and also a pixel light.
    settings.pixelLightLimit = 1;
    settings.flags = kObjectLightStaticLightmap;
    const ObjectLightSet& both = Build(Entries({{0, 2}, {1, 1}}), records, renderer, settings);
    EXPECT_EQ(both.mainLight, &records.lights[0]);
    EXPECT_EQ(PixelLights(both), (std::vector<const ActiveLight*>{&records.lights[0]}));
}

// The main light's mask is tested against the layer culling put in the
// record, else against the renderer's own: both choose the same main light
// (no list, so no other directional light can take its place).
TEST_F(ObjectLightsTest, TheMainLightSeesTheCulledLayerAsTheRenderersOwn)
{
    Light* main = NewLight(kLightDirectional);
    ObjectLightSettings settings;
    settings.pixelLightLimit = 0;
    settings.ambientSH.SetZero();
    // A layer is one bit of the mask: 1 << 9 admits layer 9 but not 8, and ~(1 << 20) shuts out
    // layer 20 alone. Layer 31 covers the top bit of the 32.
    const struct
    {
        uint32_t mask;
        int layer;
        bool lit;
    } rows[] = {{~0u, 0, true}, {~0u, 31, true}, {1u << 9, 9, true}, {1u << 9, 8, false}, {~(1u << 20), 20, false}, {0u, 0, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "mask " << row.mask << " layer " << row.layer);
        main->SetCullingMask(row.mask);
        const ActiveLights records = Records({main}, true, 1);
        VisibleRenderer asking = NewVisibleRenderer(Vector3f(0, 0, 0), row.layer);
        // Guards the test itself: if the helper filled the layer in, both builds below would take
        // the same path and the comparison would show nothing.
        ASSERT_EQ(asking.layer, VisibleRenderer::kLayerUnknown);
        VisibleRenderer culled = asking;
        culled.layer = uint8_t(row.layer);
        const ActiveLight* expected = row.lit ? &records.lights[0] : nullptr;
        EXPECT_EQ(Build(Entries({}), records, asking, settings).mainLight, expected);
        EXPECT_EQ(Build(Entries({}), records, culled, settings).mainLight, expected);
    }
}

TEST_F(ObjectLightsTest, OffscreenLightsAreLeftOutExceptInVertexLitAssignment)
{
    std::vector<Light*> lights;
    for (int i = 0; i < 10; ++i)
        lights.push_back(PointAt(Vector3f(float(i) + 1, 0, 0)));
    ActiveLights records = Records(lights, false, 0);
    // Light 1 has the second highest importance, so it would surely get a pixel slot if its
    // offscreen mark were ignored. The renderer's hasOffscreenLights flag is set along with it.
    records.lights[1].offscreen = true;
    VisibleRenderer renderer = NewVisibleRenderer(Vector3f(0, 0, 0));
    renderer.hasOffscreenLights = true;
    std::vector<std::pair<int, float>> pairs;
    for (int i = 0; i < 10; ++i)
        pairs.push_back({i, float(10 - i)});
    ObjectLightSettings settings;
    settings.pixelLightLimit = 8;
    settings.ambientSH.SetZero();
    // A non-zero ambient, so that the zero harmonics expected from the vertex-lit build show that
    // it leaves the ambient out as well.
    settings.ambientSH.sh[0] = 0.5f;
    const ObjectLightSet& forward = Build(Entries(pairs), records, renderer, settings);
    // Nine of the ten lights remain once light 1 is skipped, enough to fill all 8 pixel slots.
    ASSERT_EQ(forward.pixelLightCount, 8);
    for (const ActiveLight* light : PixelLights(forward))
        EXPECT_FALSE(light->offscreen);

    settings.flags = kObjectLightVertexLit;
    const ObjectLightSet& vertexLit = Build(Entries(pairs), records, renderer, settings);
    EXPECT_EQ(vertexLit.pixelLightCount, 0);
    // Vertex-lit assignment stops at 8 lights in list order. The two beyond that are dropped and
    // not folded into the harmonics, as the zero check below confirms.
    EXPECT_EQ(VertexLights(vertexLit).size(), 8u);
    EXPECT_EQ(VertexLights(vertexLit)[1], &records.lights[1]);
    EXPECT_TRUE(IsZero(vertexLit.sh));

    const size_t offset = BuildVertexLitLightList(m_Buffer, Entries(pairs).data(), 10, records);
    int n = 0;
    // The list starts with an int count, and its pointers begin one pointer size further on, not
    // right behind the int. Light 1 is offscreen but still listed, so entry 7 is light 7.
    std::memcpy(&n, m_Buffer.data() + offset, sizeof(int));
    EXPECT_EQ(n, 8);
    const ActiveLight* const* listed = reinterpret_cast<const ActiveLight* const*>(m_Buffer.data() + offset + sizeof(void*));
    EXPECT_EQ(listed[7], &records.lights[7]);
}

TEST_F(ObjectLightsTest, FixedVertexLightsInViewSpace)
{
    int slot = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("velka_MatrixV", slot));
    // The view matrix moves everything by -10 in z, so the spot at z = 3 is expected at -7 and the
    // point light at z = 5 at -5.
    m_Device.GetBuiltinParamValues().GetMatrix(slot).SetTranslate(Vector3f(0, 0, -10));
    Light* spot = NewLight(kLightSpot, Vector3f(1, 2, 3));
    spot->SetRange(5.0f);
    spot->SetSpotAngle(60.0f);
    Light* point = PointAt(Vector3f(0, 0, 5), 2.0f);
    point->SetRange(10.0f);
    Light* sun = NewLight(kLightDirectional);
    ActiveLights records = Records({spot, point, sun}, false, 0);
    // Halves the point light's intensity of 2, which gives the colour of 1 expected in slot 1.
    records.lights[1].visibilityFade = 0.5f;
    const ActiveLight* list[3] = {&records.lights[0], &records.lights[1], &records.lights[2]};
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    SetupObjectVertexLights(3, list, context);
    // Cosines of the half angle (30 degrees) and the quarter angle (15 degrees) of the 60 degree
    // spot. The attenuation holds the first, then 1 / (q - c), then 25 / range² = 25 / 25 = 1,
    // then range² = 25. The point light has range 10, so its last two values are 0.25 and 100, and
    // its -1 and 1 stand where a spot has its cone.
    const float c = std::cos(3.14159265f / 6.0f), q = std::cos(3.14159265f / 12.0f);
    char atten[128];
    std::snprintf(atten, sizeof(atten), "velka_LightAtten0 %g %g 1 25", double(c), double(1.0f / (q - c)));
    EXPECT_EQ(
        VectorLines({"velka_LightPosition0", "velka_SpotDirection0", "velka_LightAtten0", "velka_LightPosition1", "velka_LightColor1",
                     "velka_LightAtten1", "velka_LightPosition2", "velka_LightColor3", "velka_LightPosition3", "velka_VertexLightParams"}),
        (std::vector<std::string>{
            "velka_LightPosition0 1 2 -7 1",
            "velka_SpotDirection0 -0 -0 -1 0",
            atten,
            "velka_LightPosition1 0 0 -5 1",
            "velka_LightColor1 1 1 1 1",
            "velka_LightAtten1 -1 1 0.25 100",
            "velka_LightPosition2 -0 -0 -1 0",
            "velka_LightColor3 0 0 0 0",
            "velka_LightPosition3 0 0 1 0",
            "velka_VertexLightParams 3 0 1 0",
        }));
    // The setup refreshes each light's cached vertex data on the way, which clears the dirty mark.
    EXPECT_FALSE(spot->IsVertexDataDirty());
    // One spot among the lights is enough to select the spot keyword, although a point light is
    // present too.
    EXPECT_EQ(KeywordBits(), std::vector<int>{kLightKeywordSpot});

    const struct
    {
        std::vector<Light*> lights;
        std::vector<int> keywords;
    } rows[] = {{{point, sun}, {kLightKeywordPoint}}, {{sun}, {}}, {{}, {}}};
    // Without a spot, a point light selects the point keyword. Directional lights alone, or no
    // lights, select none.
    for (const auto& row : rows)
    {
        // Switched on before each row to show that the setup also clears a keyword left by earlier
        // drawing, even when it is given no lights.
        context.keywords.Enable(kLightKeywordPointCookie);
        VertexLightData data[8];
        for (size_t i = 0; i < row.lights.size(); ++i)
        {
            // The getter returns cached data, so the light is brought up to date first.
            row.lights[i]->UpdateVertexLightData();
            data[i] = row.lights[i]->GetVertexLightData();
        }
        SetupFixedVertexLights(int(row.lights.size()), data, context);
        EXPECT_EQ(KeywordBits(), row.keywords) << row.lights.size();
    }
}

TEST_F(ObjectLightsTest, AdditionalLightsAndTheirScissor)
{
    Light* point = PointAt(Vector3f(1, 2, 3), 2.0f);
    point->SetRange(4.0f);
    // The second argument scales the light: intensity 2 times 0.5 gives the expected colour of 1.
    SetupForwardAddLight(*point, 0.5f);
    EXPECT_EQ(VectorLines({"_WorldSpaceLightPos0", "_LightColor0"}),
              (std::vector<std::string>{"_WorldSpaceLightPos0 1 2 3 1", "_LightColor0 1 1 1 1"}));
    EXPECT_EQ(KeywordBits(), std::vector<int>{kLightKeywordPoint});
    int slot = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("_LightMatrix0", slot));
    // The light matrix maps world space to light space in units of the range, so its x translation
    // is -1 / 4 = -0.25.
    EXPECT_FLOAT_EQ(m_Device.GetBuiltinParamValues().GetMatrix(slot).Get(0, 3), -0.25f);

    m_Device.ClearLog();
    // The rectangle is in fractions of the viewport: x = 10 + 0.25 * 200 = 60, y = 20 + 0.5 * 100
    // = 70, width 0.5 * 200 = 100 and height 0.25 * 100 = 25. With the flag true, the viewport's
    // origin is left out, which gives 50 and 50 with the same size.
    SetLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), RectT<int>(10, 20, 200, 100), false, m_Device);
    SetLightScissorRect(Rectf(0.25f, 0.5f, 0.5f, 0.25f), RectT<int>(10, 20, 200, 100), true, m_Device);
    EnableLightScissor(false, RectT<int>(), m_Device);
    EnableLightScissor(true, RectT<int>(1, 2, 3, 4), m_Device);
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{
                                    "SetScissorRect 60 70 100 25",
                                    "SetScissorRect 50 50 100 25",
                                    "DisableScissor",
                                    "SetScissorRect 1 2 3 4",
                                }));
}

// The forward loop's record of a renderer's lights (built in room of its
// own) holds what the set built for the renderer alone holds: harmonics,
// main light, counts, fades and the first lights, for random light lists,
// pixel-light limits and sub-shader kinds.
TEST_F(ObjectLightsTest, TheForwardRecordHoldsTheSetBuiltForTheRendererAlone)
{
    const auto buildRecord = ForwardRecordBuilder();
    ASSERT_NE(buildRecord, nullptr);
    // A fixed seed, and raw generator output reduced by %, give the same sequence with every
    // standard library, so a failing round can be repeated.
    std::mt19937 random(20261231);
    auto next = [&](uint32_t below) { return uint32_t(random() % below); };
    std::vector<Light*> lights;
    for (int i = 0; i < 40; ++i)
        lights.push_back(
            PointAt(Vector3f(float(next(21)) - 10.0f, float(next(5)), float(next(21)) - 10.0f), 0.2f + 0.3f * float(next(10))));
    const ActiveLights records = Records(lights, false, 0);
    const VisibleRenderer renderer = NewVisibleRenderer(Vector3f(0, 0, 0));
    const uint32_t kinds[3] = {0, kForwardLightVertexLitSubShader, kForwardLightNoAdditivePass};
    for (int round = 0; round < 60; ++round)
    {
        const int count = int(next(41));
        std::vector<std::pair<int, float>> pairs;
        for (int k = 0; k < count; ++k)
            pairs.push_back({int(next(40)), float(count - k)});
        const std::vector<ForwardLightEntry> list = Entries(pairs);
        ForwardLightParams params;
        params.pixelLightCount = int(next(12));
        params.flags = kinds[next(3)];
        for (float& v : params.ambientSH)
            v = float(next(100)) * 0.01f;

        CullResults results;
        results.activeLights = records;
        results.visibleRenderers.push_back(renderer);
        for (const ForwardLightEntry& entry : list)
            results.forwardLights.push_back(entry);
        // Offsets i and i + 1 bound the stretch of forwardLights that belongs to renderer i, so
        // one renderer needs two entries.
        results.forwardLightOffsets.push_back(0);
        results.forwardLightOffsets.push_back(count);
        ForwardLightRecord record;
        buildRecord(results, 0, params, record);

        ObjectLightSettings settings;
        // Translates the forward loop's flags into those of the set, so that both builders get the
        // same request. At most one flag is set in a round.
        settings.flags = (params.flags & kForwardLightVertexLitSubShader) != 0 ? kObjectLightVertexLit
                         : (params.flags & kForwardLightNoAdditivePass) != 0   ? kObjectLightNoAddPixelLights
                                                                               : 0;
        settings.pixelLightLimit = params.pixelLightCount;
        std::memcpy(settings.ambientSH.sh, params.ambientSH, sizeof(params.ambientSH));
        const ObjectLightSet& set = Build(list, records, renderer, settings);

        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " lights, limit " << params.pixelLightCount);
        // Bytes are compared, not values within a tolerance: both paths must add the same lights
        // in the same order to agree.
        EXPECT_EQ(std::memcmp(record.sh, set.sh.sh, sizeof(record.sh)), 0);
        // The results hold their own copy of the records, so equal lights have different
        // addresses. Each pointer is turned into an index within its own array, with -1 for no
        // light.
        auto indexIn = [](const ActiveLights& in, const ActiveLight* light) {
            return light == nullptr ? -1 : int(light - in.lights.data());
        };
        EXPECT_EQ(indexIn(results.activeLights, record.mainLight), indexIn(records, set.mainLight));
        const int total = set.pixelLightCount + set.vertexLightCount;
        // A record has room for kMaxForwardRecordLights, while a set can hold more. As pixel
        // lights come first, the vertex lights are the first to be cut, and pixel lights are lost
        // only when they alone exceed the room.
        const int kept = total < kMaxForwardRecordLights ? total : kMaxForwardRecordLights;
        EXPECT_EQ(record.pixelLightCount, set.pixelLightCount < kept ? set.pixelLightCount : kept);
        EXPECT_EQ(record.pixelLightCount + record.vertexLightCount, kept);
        EXPECT_EQ(record.lastPixelLightFade, set.pixelFade);
        EXPECT_EQ(record.secondFade, set.vertexFade);
        for (int i = 0; i < kept; ++i)
            EXPECT_EQ(indexIn(results.activeLights, record.lights[i]), indexIn(records, set.GetLights()[i])) << "light " << i;
        // Empties the buffer so that it does not grow from round to round. The set of this round
        // must not be used after this.
        m_Buffer.clear();
    }
}

// The forward loop builds each renderer's record into one it reuses: a
// record filled before, by another renderer or with junk, must come out as
// a fresh one does, every light slot past the counts cleared; also for a
// renderer past the lists, which only gets the ambient harmonics.
TEST_F(ObjectLightsTest, AReusedForwardRecordComesOutAsAFreshOne)
{
    const auto buildRecord = ForwardRecordBuilder();
    ASSERT_NE(buildRecord, nullptr);
    std::mt19937 random(20270102);
    auto next = [&](uint32_t below) { return uint32_t(random() % below); };
    std::vector<Light*> lights;
    for (int i = 0; i < 30; ++i)
        lights.push_back(PointAt(Vector3f(float(next(9)) - 4.0f, float(next(3)), float(next(9)) - 4.0f), 0.5f + 0.5f * float(next(6))));
    const ActiveLights records = Records(lights, false, 0);

    ForwardLightRecord reused;
    // Junk in every byte, so in the first round any field the builder forgets to write differs
    // from the fresh record. The cast to void* marks the raw overwrite of a class object as
    // intended.
    std::memset(static_cast<void*>(&reused), 0xA5, sizeof(reused));
    for (int round = 0; round < 40; ++round)
    {
        // Many lights, then few: the slots the last round filled must not stay.
        const int count = round % 2 == 0 ? 20 + int(next(11)) : int(next(4));
        std::vector<std::pair<int, float>> pairs;
        for (int k = 0; k < count; ++k)
            pairs.push_back({int(next(30)), float(count - k)});
        CullResults results;
        results.activeLights = records;
        results.visibleRenderers.push_back(NewVisibleRenderer(Vector3f(0, 0, 0)));
        for (const ForwardLightEntry& entry : Entries(pairs))
            results.forwardLights.push_back(entry);
        results.forwardLightOffsets.push_back(0);
        results.forwardLightOffsets.push_back(count);
        ForwardLightParams params;
        params.pixelLightCount = int(next(8));
        for (float& v : params.ambientSH)
            v = float(next(100)) * 0.01f;
        // Every fifth round asks for renderer 1, but the offsets describe only renderer 0. These
        // rounds fall on long and short lists in turn: round 4 has many lights, round 9 few.
        const int visibleIndex = round % 5 == 4 ? 1 : 0;

        ForwardLightRecord fresh;
        // Both records are built from the same results, so their light pointers can be compared
        // directly, without going through indices.
        buildRecord(results, visibleIndex, params, fresh);
        buildRecord(results, visibleIndex, params, reused);

        SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " lights, renderer " << visibleIndex);
        EXPECT_EQ(std::memcmp(reused.sh, fresh.sh, sizeof(fresh.sh)), 0);
        EXPECT_EQ(reused.mainLight, fresh.mainLight);
        EXPECT_EQ(reused.pixelLightCount, fresh.pixelLightCount);
        EXPECT_EQ(reused.vertexLightCount, fresh.vertexLightCount);
        // Comparing the bits also tells -0 from 0, which == would let pass.
        EXPECT_EQ(std::memcmp(&reused.lastPixelLightFade, &fresh.lastPixelLightFade, sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(&reused.secondFade, &fresh.secondFade, sizeof(float)), 0);
        // Runs over all the slots, not just the counted ones, to catch pointers left behind by an
        // earlier round.
        for (int i = 0; i < kMaxForwardRecordLights; ++i)
            EXPECT_EQ(reused.lights[i], fresh.lights[i]) << "light " << i;
        // Two empty records would also compare equal, so this makes sure that the long rounds for
        // the listed renderer do hold lights.
        if (visibleIndex == 0 && count >= 20)
        {
            EXPECT_GT(fresh.pixelLightCount + fresh.vertexLightCount, 0) << "a round with many lights keeps some";
        }
    }
}
