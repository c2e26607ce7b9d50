/*
 * Builds light lists for small hand-made scenes and checks which lights a renderer gets, in what
 * order and with what importance. A list test fills ActiveLights and VisibleRenderer records
 * directly and hands them to Build, which unpacks the flat offsets and entries into one vector per
 * renderer. Questions about shadows and spot cones go to hooks that look up a FakeLight by the
 * address of the light. The last test is separate and checks when light probes light a renderer.
 * The fixture replaces global state such as the graphics caps, device and hooks, so changes in
 * SetUp need their counterpart in TearDown.
 */
#include <cmath>
#include <map>
#include <random>

#include "Runtime/Camera/ForwardLightLists.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"

namespace
{
// Light records stand in for lights here: the hooks are answered per record address.
struct FakeLight
{
    bool shadows = false;
    // Cotangent of half the cone angle: 1 means 45° to each side, a 90° cone. With the identity
    // matrix the light sits at the origin and looks down +Z.
    float cotangent = 1.0f;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
};
// Keys are compared as addresses and not followed, so any distinct storage can pose as a light.
// Looking up an unknown address adds an entry with the defaults: no shadows and a 90° cone.
std::map<const Light*, FakeLight>& FakeLights()
{
    static std::map<const Light*, FakeLight> s_Lights;
    return s_Lights;
}
bool FakeCastsShadows(const Light& light) { return FakeLights()[&light].shadows; }
void FakeSpotProjection(const Light& light, float& cotangent, Matrix4x4f& worldToLocal)
{
    const FakeLight& f = FakeLights()[&light];
    cotangent = f.cotangent;
    worldToLocal = f.worldToLocal;
}

// Both programs exist for "glcore " alone, trailing space included. SetUp enters the same text as
// the renderer name, and the two have to agree for the passes to be usable.
std::string GlcorePass(const std::string& tags)
{
    return "Pass { " + tags +
           " Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x V\" } } Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x F\" } } } ";
}

class ForwardLightListsTest : public RendererTest
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        // Copied before the first change, so TearDown can restore the caps in one assignment.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        gGraphicsCaps.hasDeferredRenderLoop = true;
        m_Device.SetOpenGLLevel(13);
        SetGfxDevice(&m_Device);
        StartScene({&RegisterSceneClasses, &RegisterCameraTestClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material},
                   {nullptr, &RegisterVisibilityListeners});
        CreateRendererScene();
        InitializeShaderGlobals();
        // The map is static and outlives a test. Addresses of local lights can come round again,
        // and an old entry would then answer for a new light.
        FakeLights().clear();
        CameraForwardLightHooks hooks;
        hooks.lightCastsShadows = &FakeCastsShadows;
        hooks.getSpotLightProjection = &FakeSpotProjection;
        SetCameraHookGroup(&CameraHooks::forwardLights, hooks);
    }
    void TearDown() override
    {
        SetCameraHookGroup(&CameraHooks::forwardLights, CameraForwardLightHooks());
        Shader::CleanupErrorShader();
        RendererTest::TearDown();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        // m_Device is a member and dies with the fixture, so the global pointer is cleared while
        // the device still exists.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // A visible record for a renderer with a unit box at position.
    VisibleRenderer Visible(const Vector3f& position, int layer = 0)
    {
        TestRenderer* r = NewRenderer("r", position);
        r->GetGameObject().SetLayer(layer);
        // The record's layer is left unknown on purpose, so building the lists has to ask the
        // renderer for it.
        VisibleRenderer v;
        v.renderer = r;
        v.transformInfo.worldMatrix.SetTranslate(position);
        v.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        // Right for a plain translation only. A test that rotates the matrix has to work out the
        // world box again.
        v.transformInfo.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        return v;
    }
    Velka::Material* MaterialWith(const std::string& passes, int queue = -1)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(("Shader \"S\" { SubShader { " + passes + "} }").c_str()));
        Velka::Material* m = Velka::Material::CreateMaterial(shader, 0);
        // The default of -1 leaves the queue to the shader; 0 and above override it.
        if (queue >= 0)
            m->SetCustomRenderQueue(queue);
        return m;
    }
    static void Use(VisibleRenderer& v, Velka::Material* material)
    {
        auto* r = static_cast<TestRenderer*>(v.renderer);
        r->SetMaterialCount(1);
        r->SetMaterial(PPtr<Velka::Material>(material), 0);
    }

    static ActiveLight Directional(float luminance, int renderMode = 0)
    {
        ActiveLight l;
        l.lightType = 1;
        l.luminance = luminance;
        // The importance test shows the effect of this mode: 1 adds 1000 and 2 subtracts 1000,
        // which outweighs the luminances used here.
        l.renderMode = renderMode;
        l.cullingMask = ~0u;
        return l;
    }
    static ActiveLight Point(const Vector3f& p, float range, float luminance, int renderMode = 0)
    {
        ActiveLight l;
        l.lightType = 2;
        l.luminance = luminance;
        l.renderMode = renderMode;
        l.cullingMask = ~0u;
        l.positionRange = Vector4f(p, range);
        // The box just encloses the sphere: range 3 at the origin gives -3 to 3 on each axis. Its
        // corners lie outside the sphere, so passing the box test alone doesn't mean the light
        // reaches.
        l.bounds = AABB(p, Vector3f(range, range, range));
        return l;
    }
    // Five groups: directional, visible spot, visible point, offscreen spot, offscreen point.
    static ActiveLights Lights(const std::vector<ActiveLight>& lights, std::vector<int> counts)
    {
        // Lights must be passed already sorted into these groups, because the counts merely cut
        // the array into runs. The position in this array is also the index that the lists report.
        ActiveLights a;
        for (const ActiveLight& l : lights)
            a.lights.push_back(l);
        a.directionalCount = counts[0];
        a.visibleSpotCount = counts[1];
        a.visiblePointCount = counts[2];
        a.offscreenSpotCount = counts[3];
        a.offscreenPointCount = counts[4];
        return a;
    }
    struct Lists
    {
        std::vector<std::vector<int>> indices; // per renderer
        std::vector<std::vector<float>> importances;
        // One more than the number of renderers, or 0 if no lists were built.
        size_t offsetCount = 0;
    };
    static Lists Build(int path, dynamic_array<VisibleRenderer>& visible, const ActiveLights& lights)
    {
        JobGroupID fence;
        dynamic_array<ForwardLightEntry> entries(kMemTempJobAlloc);
        dynamic_array<int> offsets(kMemTempJobAlloc);
        ScheduleForwardLightLists(fence, path, visible, lights, entries, offsets);
        Lists out;
        out.offsetCount = offsets.size();
        // No offsets means no lists at all, and the loop below would read past the end of the
        // array.
        if (offsets.empty())
            return out;
        for (size_t i = 0; i < visible.size(); ++i)
        {
            out.indices.emplace_back();
            out.importances.emplace_back();
            // The entries of renderer i run from offsets[i] up to, but not including, offsets[i +
            // 1]. Offsets of 0, 2, 2, 5 would give three renderers 2, 0 and 3 lights.
            for (int k = offsets[i]; k < offsets[i + 1]; ++k)
            {
                out.indices.back().push_back(entries[size_t(k)].lightIndex);
                out.importances.back().push_back(entries[size_t(k)].importance);
            }
        }
        return out;
    }

    ShaderTest::ShaderTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
};
} // namespace

TEST_F(ForwardLightListsTest, WhoGetsAListByRenderingPath)
{
    Velka::Material* deferredOpaque = MaterialWith(GlcorePass("Tags { \"LightMode\" = \"Deferred\" }"));
    Velka::Material* deferredTransparent = MaterialWith(GlcorePass("Tags { \"LightMode\" = \"Deferred\" }"), 2501);
    Velka::Material* forwardOnly = MaterialWith(GlcorePass("Tags { \"LightMode\" = \"ForwardBase\" }"));
    Velka::Material* prePass = MaterialWith(GlcorePass("Tags { \"LightMode\" = \"PrePassBase\" }"));
    // Both lights reach the box at z = 1 on every layer, so an empty list means that the path left
    // the renderer out, not that its lights were culled.
    const ActiveLights lights = Lights({Directional(1.0f), Point(Vector3f(0, 0, 0), 50.0f, 1.0f)}, {1, 0, 1, 0, 0});
    const struct
    {
        int path;
        // Path 3 leaves out the deferred material, but the same shader in queue 2501 keeps its
        // list. Path 2 leaves out just the pre-pass material.
        std::vector<bool> listed; // deferred opaque, deferred in queue 2501, forward only, pre-pass
    } rows[] = {
        {0, {true, true, true, true}},
        {1, {true, true, true, true}},
        {2, {true, true, true, false}},
        {3, {false, true, true, true}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.path);
        dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
        for (Velka::Material* m : {deferredOpaque, deferredTransparent, forwardOnly, prePass})
        {
            visible.push_back(Visible(Vector3f(0, 0, 1)));
            Use(visible.back(), m);
        }
        const Lists lists = Build(row.path, visible, lights);
        // A renderer without lights still takes up an offset, so the size doesn't depend on how
        // many were listed.
        ASSERT_EQ(lists.offsetCount, visible.size() + 1);
        for (size_t i = 0; i < visible.size(); ++i)
            EXPECT_EQ(lists.indices[i], row.listed[i] ? (std::vector<int>{0, 1}) : std::vector<int>{}) << i;
    }
}

TEST_F(ForwardLightListsTest, ImportanceRanksTheListHighestFirst)
{
    ActiveLight shadowed = Directional(0.1f);
    // Lends its address and nothing else. The shadow setting goes into the map entry for that
    // address; the fields of s_Storage itself are not read.
    static FakeLight s_Storage;
    shadowed.light = reinterpret_cast<Light*>(&s_Storage);
    FakeLights()[shadowed.light].shadows = true;
    // The array order differs from the ranking, so a list left unsorted would fail. Shadows lift
    // light 1 from 0.1 to 1.6, above the brighter light 0 at 0.5. Light 2 has the highest
    // directional luminance but drops to -999 through its render mode, yet it stays in the list.
    const ActiveLights lights = Lights({Directional(0.5f), shadowed, Directional(1.0f, 2), Point(Vector3f(0, 0, 3), 10.0f, 0.2f, 1),
                                        Point(Vector3f(0, 0, 2), 10.0f, 4.0f)},
                                       {3, 0, 2, 0, 0});
    dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
    visible.push_back(Visible(Vector3f(0, 0, 0)));
    const Lists lists = Build(1, visible, lights);
    // Point at d = 2: 4 / (1 + 25·4/100) = 2; important point at d = 3: 0.2 / (1 + 2.25) + 1000.
    EXPECT_EQ(lists.indices[0], (std::vector<int>{3, 4, 1, 0, 2}));
    ASSERT_EQ(lists.importances[0].size(), 5u);
    EXPECT_FLOAT_EQ(lists.importances[0][0], 0.2f / 3.25f + 1000.0f);
    EXPECT_FLOAT_EQ(lists.importances[0][1], 2.0f);
    EXPECT_FLOAT_EQ(lists.importances[0][2], 1.6f);
    EXPECT_FLOAT_EQ(lists.importances[0][3], 0.5f);
    EXPECT_FLOAT_EQ(lists.importances[0][4], 1.0f - 1000.0f);
}

TEST_F(ForwardLightListsTest, MasksLightmapsAndBoundsFilterTheLights)
{
    ActiveLight layered = Directional(1.0f);
    layered.cullingMask = 1u << 4;
    ActiveLight bakedOnly = Directional(1.0f);
    // Reaches renderers without a static lightmap and is dropped for the row that has index 3.
    bakedOnly.lightmapMode = 1;
    // A spot at the origin looking down +Z with a 90° cone and range 10.
    FakeLight spotFake;
    ActiveLight spot;
    spot.lightType = 0;
    spot.luminance = 1.0f;
    spot.cullingMask = ~0u;
    spot.positionRange = Vector4f(0, 0, 0, 10);
    // The box spans -5 to 5 in x and y and 0 to 10 in z. The renderer at (4.5, 0, 1) touches it
    // from x = 4 on, but its far side at z = 1.5 meets a cone just 1.5 wide, so the box accepts it
    // and the cone test has to refuse it.
    spot.bounds = AABB(Vector3f(0, 0, 5), Vector3f(5, 5, 5));
    spot.light = reinterpret_cast<Light*>(&spotFake);
    FakeLights()[spot.light].cotangent = 1.0f;
    const ActiveLight point = Point(Vector3f(0, 0, 0), 3.0f, 1.0f);
    const ActiveLights lights = Lights({layered, bakedOnly, spot, point}, {2, 1, 1, 0, 0});
    const struct
    {
        const char* name;
        Vector3f position;
        int layer;
        uint16_t staticLightmap;
        std::vector<int> expected;
    } rows[] = {
        {"layer 4, inside the cone and the sphere", Vector3f(0, 0, 2), 4, kLightmapIndexNone, {0, 1, 2, 3}},
        {"another layer", Vector3f(0, 0, 2), 0, kLightmapIndexNone, {1, 2, 3}},
        {"lightmapped", Vector3f(0, 0, 2), 0, 3, {2, 3}},
        {"in the box but outside the cone", Vector3f(4.5f, 0, 1), 0, kLightmapIndexNone, {1}},
        {"beyond the sphere, inside the cone", Vector3f(0, 0, 6), 0, kLightmapIndexNone, {1, 2}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
        visible.push_back(Visible(row.position, row.layer));
        LightmapIndices indices;
        indices.Set(row.staticLightmap, kLightmapIndexNone);
        visible.back().renderer->SetLightmapIndices(indices);
        Lists lists = Build(1, visible, lights);
        std::vector<int> got = lists.indices[0];
        // Sorted by index because this test is about which lights remain; their ranking is checked
        // in the test above.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, row.expected);
    }
}

// Records from culling carry the layer; those without ask the renderer. In
// random scenes of layers and light masks both give the same lists.
TEST_F(ForwardLightListsTest, TheCulledLayerGivesTheListsTheRenderersOwnLayerGives)
{
    // The fixed seed gives the same scenes on each run of a build, so a failure can be repeated.
    std::mt19937 random(20270101u);
    for (int scene = 0; scene < 8; ++scene)
    {
        SCOPED_TRACE(scene);
        std::vector<ActiveLight> all;
        // At least one directional light is always made. With no lights Build would return no
        // lists, and the size check at the end of the loop would fail.
        const int directional = 1 + int(random() % 3), points = int(random() % 4);
        for (int l = 0; l < directional + points; ++l)
        {
            ActiveLight light = l < directional ? Directional(0.5f + float(random() % 8))
                                                : Point(Vector3f(float(random() % 9) - 4.0f, 0, float(random() % 9) - 4.0f), 4.0f,
                                                        0.5f + float(random() % 8));
            light.cullingMask = uint32_t(random()) | uint32_t(random() % 2);
            all.push_back(light);
        }
        const ActiveLights lights = Lights(all, {directional, 0, points, 0, 0});
        dynamic_array<VisibleRenderer> asking(kMemTempJobAlloc), culled(kMemTempJobAlloc);
        for (int r = 0; r < 24; ++r)
        {
            const int layer = int(random() % 32);
            asking.push_back(Visible(Vector3f(float(random() % 9) - 4.0f, 0, float(random() % 9) - 4.0f), layer));
            EXPECT_EQ(asking.back().layer, VisibleRenderer::kLayerUnknown);
            // The copy shares the renderer pointer, transform and boxes, so the layer stored in
            // the record is the single difference between the two arrays.
            culled.push_back(asking.back());
            culled.back().layer = uint8_t(layer);
        }
        const Lists expected = Build(1, asking, lights);
        const Lists got = Build(1, culled, lights);
        EXPECT_EQ(got.indices, expected.indices);
        EXPECT_EQ(got.importances, expected.importances);
        // Two empty results would also compare equal; this makes sure that lists were really
        // built.
        ASSERT_EQ(expected.indices.size(), asking.size());
    }
}

TEST_F(ForwardLightListsTest, PointLightsTestTheRenderersOwnBoxNotOnlyItsWorldBox)
{
    // A thin stick 6 long centred at (3.2, 3.2, 0), against a point light of
    // range 3 at the origin. Lying across the line to the light, its world box
    // reaches the sphere but the stick stays about 4.5 away; pointing at the
    // light, its end comes within 1.4.
    const ActiveLights lights = Lights({Point(Vector3f(0, 0, 0), 3.0f, 1.0f)}, {0, 0, 1, 0, 0});
    const Vector3f position(3.2f, 3.2f, 0.0f);
    const struct
    {
        const char* name;
        float degreesAboutZ;
        std::vector<int> expected;
    } rows[] = {
        {"across the line to the light", -45.0f, {}},
        {"pointing at the light", 45.0f, {0}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
        visible.push_back(Visible(position));
        TransformInfo& info = visible.back().transformInfo;
        // A quaternion holds half the rotation angle, so 45° about Z becomes 22.5°, or about 0.393
        // radians.
        const float half = row.degreesAboutZ * 0.5f * 3.14159265f / 180.0f;
        info.worldMatrix.SetTRS(position, Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)), Vector3f(1, 1, 1));
        info.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(3.0f, 0.1f, 0.1f));
        // Turned by 45° either way, the stick gets the same world box, about 2.19 to each side in
        // x and y. Its nearest corner, near (1.01, 1.01, 0), is some 1.43 from the light and
        // inside range 3. The world box therefore can't tell the two rows apart; only the local
        // box can.
        TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
        Lists lists = Build(1, visible, lights);
        EXPECT_EQ(lists.indices[0], row.expected);
    }
}

TEST_F(ForwardLightListsTest, OffscreenLightsAreFlaggedAndEmptyInputsLeaveNoOffsets)
{
    // The counts make the first light a visible point light and the second an offscreen one. The
    // box at x = 1 lies in the first sphere, and the box at x = 19 in the second, which spans 15
    // to 25.
    const ActiveLights lights = Lights({Point(Vector3f(0, 0, 0), 5.0f, 1.0f), Point(Vector3f(20, 0, 0), 5.0f, 1.0f)}, {0, 0, 1, 0, 1});
    dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
    visible.push_back(Visible(Vector3f(1, 0, 0)));
    visible.push_back(Visible(Vector3f(19, 0, 0)));
    // Starts out wrong on purpose: the build must clear the flag where no offscreen light applies,
    // not just set it where one does.
    visible[0].hasOffscreenLights = true;
    const Lists lists = Build(1, visible, lights);
    EXPECT_EQ(lists.indices, (std::vector<std::vector<int>>{{0}, {1}}));
    EXPECT_FALSE(visible[0].hasOffscreenLights);
    EXPECT_TRUE(visible[1].hasOffscreenLights);

    EXPECT_EQ(Build(1, visible, Lights({}, {0, 0, 0, 0, 0})).offsetCount, 0u);
    dynamic_array<VisibleRenderer> none(kMemTempJobAlloc);
    EXPECT_EQ(Build(1, none, lights).offsetCount, 0u);
}

TEST_F(ForwardLightListsTest, ProbeLitRenderersNeedBothIndicesFree)
{
    TestRenderer* r = NewRendererForTests("probe");
    // Mode 1 follows the first flag and mode 2 the second, as rows two and three show with the
    // same pair of flags. Both 0xFFFF and 0xFFFE count as free, whereas index 4 is a real lightmap
    // and rules probes out even with both flags set. Mode 0 is never lit.
    const struct
    {
        int mode;
        uint16_t staticIndex, dynamicIndex;
        bool tetrahedralized, any, lit;
    } rows[] = {
        {1, 0xFFFF, 0xFFFE, true, false, true}, {1, 0xFFFF, 0xFFFF, false, true, false}, {2, 0xFFFE, 0xFFFF, false, true, true},
        {2, 0xFFFF, 4, true, true, false},      {0, 0xFFFF, 0xFFFF, true, true, false},
    };
    for (const auto& row : rows)
    {
        // One renderer serves all rows, so mode and indices are both written again for each row
        // and nothing carries over.
        r->SetLightProbeMode(row.mode);
        LightmapIndices indices;
        indices.Set(row.staticIndex, row.dynamicIndex);
        r->SetLightmapIndices(indices);
        EXPECT_EQ(IsRendererLitByLightProbes(*r, row.tetrahedralized, row.any), row.lit) << row.mode << " " << row.dynamicIndex;
    }
}
