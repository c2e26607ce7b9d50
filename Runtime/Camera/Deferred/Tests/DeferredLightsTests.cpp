// The deferred loops' lighting on the recording device: the layer stencil
// map, the light list, each light's stencil, raster and depth states, its
// shape (quad, icosahedron, icosphere, pyramid) from a built-in file written
// by the light-volume fixture, the cookie's mip bias, and clamped values
// for lights whose range, spot angle or cookie size are not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredLights.h"
#include "Runtime/Camera/Fixtures/LightVolumeMeshFixtures.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/TemporaryFolder.h"

namespace deferredlightstest
{
// The shader test device, logging the descriptions of the state objects as
// they are bound and each mesh draw's world matrix.
class LightTestDevice : public ShaderTest::ShaderTestDevice
{
public:
    // The line gives the compare functions as front/back and the front face's operations as
    // pass/fail/depth fail, with the reference last. It is logged before the base class runs, so
    // it comes ahead of anything the base logs for the same call.
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        const GfxStencilState& s = state->sourceState;
        char text[160];
        std::snprintf(text, sizeof(text), "Stencil on=%d read=%d write=%d cmp=%d/%d ops=%d/%d/%d ref=%d", int(s.stencilEnable),
                      int(s.readMask), int(s.writeMask), int(s.stencilFuncFront), int(s.stencilFuncBack), int(s.stencilPassOpFront),
                      int(s.stencilFailOpFront), int(s.stencilZFailOpFront), stencilRef);
        Log(text);
        ShaderTestDevice::SetStencilState(state, stencilRef);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Log("Raster cull=" + std::to_string(int(state->sourceState.cullMode)));
        ShaderTestDevice::SetRasterState(state);
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Log("Depth write=" + std::to_string(int(state->sourceState.depthWrite)) +
            " cmp=" + std::to_string(int(state->sourceState.depthFunc)));
        ShaderTestDevice::SetDepthState(state);
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        const GfxBlendState& b = state->sourceState;
        Log("Blend mask=" + std::to_string(b.renderTargetWriteMask) + " " + std::to_string(int(b.srcBlend)) + "/" +
            std::to_string(int(b.dstBlend)));
        ShaderTestDevice::SetBlendState(state);
    }
    // Keeps the inputs bound for each buffer draw, in draw order. Quads drawn in immediate mode do
    // not come through here.
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
    {
        drawTargets.push_back(channels.targetMap);
        ShaderTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
    }
    // Collects the matrices in call order. The screen quads of directional lights set none through
    // this call, which lets a test tell from an empty list that no volume was drawn.
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type) override
    {
        worlds.push_back(matrix);
        ShaderTestDevice::SetWorldMatrixAndType(matrix, type);
    }
    std::vector<Matrix4x4f> worlds;
    std::vector<uint32_t> drawTargets; // each draw's bound inputs
};

// Lights are the addresses of their states.
Light* LightOf(const DeferredLightState& state) { return reinterpret_cast<Light*>(const_cast<DeferredLightState*>(&state)); }
// Turns the address back into the state it came from; nothing treats it as a real Light. The state
// is copied on each call, so a test can change it after making its record and the next draw sees
// the change.
bool StateOf(const Light& light, DeferredLightState& out)
{
    out = *reinterpret_cast<const DeferredLightState*>(&light);
    return true;
}
// The shadow cache's key of a light: its place among the states made.
std::map<const Light*, int> g_InstanceIDs;
// NewState numbers its lights from 1. The map's operator adds an unknown light with ID 0, so
// lights made any other way would all share one cache key.
int InstanceIDOf(const Light& light) { return g_InstanceIDs[&light]; }
// The layers that all lights see; a zero bit is a layer some light leaves out. All ones means no
// layer is excluded.
uint32_t g_CombinedMask = 0xFFFFFFFFu;
uint32_t CombinedMask() { return g_CombinedMask; }
Texture* g_DefaultCookie = nullptr;
Texture* DefaultCookie() { return g_DefaultCookie; }
void ScreenSize(int* w, int* h)
{
    *w = 100;
    *h = 100;
}

// "DrawBuffers … [t f n b v count]" as "Mesh vertices=count".
std::string ShortLine(const std::string& line)
{
    if (line.compare(0, 11, "DrawBuffers") == 0)
    {
        // Takes the last number inside the brackets: a line ending in "[4 0 0 0 0 42]" becomes
        // "Mesh vertices=42". The vertex count is enough to tell the light shapes apart.
        const size_t close = line.rfind(']');
        const size_t space = line.rfind(' ', close);
        return "Mesh vertices=" + line.substr(space + 1, close - space - 1);
    }
    if (line.compare(0, 10, "SetShaders") == 0)
    {
        // Takes the third word of the line, which is the pass label: "SetShaders a light b"
        // becomes "Pass light". When the label ends the line, the search gives npos and the
        // substring runs to the end.
        const size_t first = line.find(' ');
        const size_t second = line.find(' ', first + 1);
        const size_t end = line.find(' ', second + 1);
        return "Pass " + line.substr(second + 1, end - second - 1);
    }
    return line;
}

// Checks all 16 elements, so that one NaN anywhere in a matrix is found.
bool IsFinite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m.GetPtr()[i]))
            return false;
    return true;
}

// An unknown name fails the test and gives a default vector, so the index -1 is never used to read
// the device's values.
Vector4f BuiltinVector(GfxDevice& device, const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsBuiltinVectorParam(name, index)) << name;
    return index >= 0 ? device.GetBuiltinParamValues().GetVector(index) : Vector4f();
}

// Draws light records through the real lighting code onto a recording device. The lights are plain
// state structures reached through hooks, and the shader's two passes carry labels that show up in
// the log. Global caps and hooks are saved and put back, so tests may change them freely.
class DeferredLightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Has to be copied before the first change below, since TearDown restores the caps from
        // it.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        m_Device.SetOpenGLLevel(13);
        m_Device.SetRenderer(GfxDeviceRenderer(17));
        m_Device.SetThreadable(true);
        ShaderTest::ResetPropertyNames();
        ShaderTest::ResetShaderKeywords();
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        SetGfxDevice(&m_Device);
        m_SavedHooks = GetCameraHooks();
        CameraHooks hooks = m_SavedHooks;
        hooks.getScreenSize = &ScreenSize;
        // Default hooks here keep render-loop services from an earlier set-up out of these draws.
        hooks.renderLoop = CameraRenderLoopHooks();
        hooks.deferredLights.getDeferredLightState = &StateOf;
        hooks.deferredLights.getCombinedLightCullingMask = &CombinedMask;
        hooks.deferredLights.getDefaultSpotCookie = &DefaultCookie;
        hooks.shadows.getLightInstanceID = &InstanceIDOf;
        SetCameraHooks(hooks);
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_QualitySettings, &RegisterClass_Mesh,
                    &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_RenderTexture});
        InitializeShaderGlobals();
        g_InstanceIDs.clear();
        g_CombinedMask = 0xFFFFFFFFu;
        g_DefaultCookie = nullptr;
        // Each test decides with UseLightVolumeFile which volumes exist, so meshes kept from an
        // earlier test must be forgotten first.
        ResetLightVolumeMeshes();

        Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", true, 0, "Transform", nullptr);
        VelkaStr error;
        m_Camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
        ASSERT_NE(m_Camera, nullptr) << error;
        m_Loop.camera = m_Camera;
        m_Shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        // The labels "light" and "final" are what the log lines are recognised by. The texture
        // entries make the cookie and shadow map properties of the material, which is where the
        // cached-shadow test reads the map back.
        m_Shader->SetScriptText(
            VelkaStr(("Shader \"Hidden/Internal-DeferredShading\" { Properties { _LightTexture0 (\"c\", 2D) = \"white\" {} "
                      "_LightTextureB0 (\"a\", 2D) = \"white\" {} _ShadowMapTexture (\"s\", 2D) = \"white\" {} "
                      "_SrcBlend (\"b\", Float) = 1 _DstBlend (\"d\", Float) = 1 } SubShader { " +
                      GlcorePass("light") + GlcorePass("final") + "} }")
                         .c_str()));
        m_Material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        m_Material->SetShader(m_Shader);
        // Tests start with no excluded layer; those that need some rebuild the map themselves.
        BuildLayerStencilMapFromMask(0xFFFFFFFFu, m_StencilMap);
    }
    void TearDown() override
    {
        // True only if UseLightVolumeFile got as far as making the manager. The built-in resources
        // go first, then the persistent manager, then the file system they read from, and that
        // last one only if this test made it.
        if (m_PersistentManager)
        {
            CleanupBuiltinResourceManager();
            DestroyPersistentManager();
            if (m_CreatedFileSystem)
                DestroyFileSystem();
        }
        ResetLightVolumeMeshes();
        ResetScene();
        CleanupShaderGlobals();
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        SetCameraHooks(m_SavedHooks);
        // Comes after the scene and the shader globals are gone, so their clean-up still finds the
        // device in place.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        ShaderTest::ResetPropertyNames();
    }

    // The vertex source gets a "v" before the label, so the two stages of a pass have different
    // texts: "vlight" and "light".
    static std::string GlcorePass(const std::string& label)
    {
        return "Pass { Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x v" + label +
               "\" } } Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x " + label + "\" } } } ";
    }

    // The built-in resource file with the light volumes but those missing.
    void UseLightVolumeFile(const std::vector<const char*>& missing = {})
    {
        SerializeByteArray bytes;
        WriteLightVolumeMeshFile(bytes, missing);
        const std::string file = m_Folder.PathOf("velka default resources");
        // A failed assertion returns from this helper only and the test goes on. The manager flag
        // is still false at that point, so TearDown does not clean up managers that were never
        // made.
        ASSERT_TRUE(WriteBytesToFile(file.c_str(), bytes));
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        m_PersistentManager = true;
        // Sends the path of the built-in resource file to the one just written in the temporary
        // folder.
        GetPersistentManager().SetPathRemap("library/velka default resources", file.c_str());
        GetBuiltinResourceManager().InitializeResources();
    }

    // A light of the type at the position (looking along +z), realtime.
    DeferredLightState& NewState(int type, const Vector3f& position = Vector3f(0, 0, 5), float range = 2.0f)
    {
        // Each state has its own allocation because its address is the light's identity. States
        // held by value would move as the vector grows, and the records and IDs made earlier would
        // point at freed memory.
        m_StateStore.emplace_back(new DeferredLightState());
        DeferredLightState& s = *m_StateStore.back();
        g_InstanceIDs[LightOf(s)] = int(m_StateStore.size());
        s.type = type;
        s.range = range;
        s.cotanHalfSpotAngle = 2.0f;
        s.finalColor = ColorRGBAf(1, 0.5f, 0.25f, 1);
        // The two matrices are inverses of each other only because the light is moved and not
        // rotated: a position of (0, 0, 5) is undone by (0, 0, -5).
        s.localToWorld.SetTranslate(position);
        s.worldToLight.SetTranslate(-position);
        return s;
    }
    // Describes how the light lies on the screen. The two plane flags and the height of the screen
    // rectangle choose the shape it is drawn with; the default height of 0.2 counts as small.
    ActiveLight Record(const DeferredLightState& state, bool nearPlane = false, bool farPlane = false, float screenHeight = 0.2f)
    {
        ActiveLight light;
        light.light = LightOf(state);
        light.lightType = state.type;
        light.visibleOnScreen = true;
        light.intersectsNear = nearPlane;
        light.intersectsFar = farPlane;
        light.screenRect = Rectf(0.25f, 0.25f, 0.5f, screenHeight);
        return light;
    }

    // Draws the records, each as a list entry, through deferred shading.
    void RenderRecords(std::vector<ActiveLight>& records, const Vector4f& fade = Vector4f(0.5f, 0.25f, 0.75f, 1.0f))
    {
        // The entries point into the caller's records, so the records must not move or go away
        // during the draw. The list borrows this vector's memory and must not be given to
        // ReleaseLightList.
        std::vector<DeferredLightEntry> entries(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            entries[i].light = &records[i];
        DeferredLightList list;
        list.count = int(entries.size());
        list.entries = entries.data();
        // Log and matrices start empty on each call, so a test with several rows compares one draw
        // at a time. The drawTargets vector is not emptied and grows over the whole test.
        m_Device.ClearLog();
        m_Device.worlds.clear();
        RenderLighting(m_Loop, *m_Material, list, nullptr, 0, nullptr, 0, fade, m_StencilMap, MinMaxAABB(), false, GetDefaultPassContext());
    }

    // Returns the shortened log lines that begin with one of the prefixes, in the order they were
    // logged. Prefixes are compared after shortening, so "Mesh" and "Pass" work although the raw
    // lines start otherwise. A line is added once even if several prefixes fit it.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> out;
        for (const std::string& raw : m_Device.Lines())
        {
            const std::string line = ShortLine(raw);
            for (const std::string& p : prefixes)
                if (line.compare(0, p.size(), p) == 0)
                {
                    out.push_back(line);
                    break;
                }
        }
        return out;
    }

    LightTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    CameraHooks m_SavedHooks;
    Camera* m_Camera = nullptr;
    RenderLoop m_Loop;
    Shader* m_Shader = nullptr;
    Velka::Material* m_Material = nullptr;
    LayerStencilMap m_StencilMap;
    std::vector<std::unique_ptr<DeferredLightState>> m_StateStore;
    TemporaryFolder m_Folder{"velka-deferred-lights"};
    bool m_PersistentManager = false;
    bool m_CreatedFileSystem = false;
    ShaderTest::ScopedTextureHooks m_TextureHooks;
};

const std::vector<std::string> kDrawPrefixes = {"Stencil", "Raster", "Depth", "Blend", "Pass", "Mesh", "ImmediateEnd"};

TEST(DeferredLayerStencil, TheFirstFourExcludedLayersGetBitsThreeToZero)
{
    // Layers 3, 5, 8, 9 and 20 are left out by some light.
    const uint32_t excluded = (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 20);
    LayerStencilMap map;
    // The function takes the layers seen by all lights, so the excluded set is passed inverted.
    BuildLayerStencilMapFromMask(~excluded, map);
    EXPECT_EQ(map.layerMask, excluded);
    // All five layers are counted, although there are bits for only four.
    EXPECT_EQ(map.layerCount, 5);
    for (int layer = 0; layer < 32; ++layer)
    {
        // Bits are handed out in rising layer order from bit 3 downwards, so layer 20 comes too
        // late and gets -1, the same as a layer that is not excluded.
        const int expected = layer == 3 ? 3 : layer == 5 ? 2 : layer == 8 ? 1 : layer == 9 ? 0 : -1;
        EXPECT_EQ(map.bitOfLayer[layer], expected) << layer;
    }
    const struct
    {
        const char* what;
        uint32_t cullingMask;
        uint32_t bits;
    } rows[] = {
        {"sees every layer", 0xFFFFFFFFu, 0},
        {"leaves out layer 3", ~(1u << 3), 8},
        {"leaves out layers 5 and 9", ~((1u << 5) | (1u << 9)), 4 | 1},
        {"leaves out only the fifth excluded layer, which has no bit", ~(1u << 20), 0},
        {"leaves out a layer no light's mask lacks", ~(1u << 0), 0},
        {"sees nothing", 0u, 15},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CalculateExcludedLayerBits(row.cullingMask, map), row.bits) << row.what;

    // Without excluded layers nothing gets a bit.
    BuildLayerStencilMapFromMask(0xFFFFFFFFu, map);
    // The same map is filled a second time, so this also shows that bits of the first filling do
    // not survive.
    EXPECT_EQ(map.layerCount, 0);
    EXPECT_EQ(CalculateExcludedLayerBits(~(1u << 3), map), 0u);
}

TEST(DeferredLightKind, LightmappingDecidesTheKind)
{
    const struct
    {
        int type;
        bool actuallyLightmapped;
        int lightmapping;
        int kind;
    } rows[] = {
        {2, false, 1, kDeferredLightKindRealtime}, {2, false, 2, kDeferredLightKindRealtime}, {0, true, 1, kDeferredLightKindMixed},
        {1, true, 2, kDeferredLightKindBaked},     {1, true, 4, kDeferredLightKindBaked},     {3, false, 4, kDeferredLightKindBaked},
    };
    for (const auto& row : rows)
    {
        DeferredLightState state;
        state.type = row.type;
        state.actuallyLightmapped = row.actuallyLightmapped;
        state.lightmapping = row.lightmapping;
        EXPECT_EQ(GetDeferredLightKind(state), row.kind) << row.type << " " << row.actuallyLightmapped << " " << row.lightmapping;
    }
}

TEST_F(DeferredLightsTest, LayerStencilMapComesFromTheLightManagersMasks)
{
    // Layers 4 and 6 are the first two that are left out, so they take bits 3 and 2.
    g_CombinedMask = ~((1u << 4) | (1u << 6));
    LayerStencilMap map;
    BuildLayerStencilMap(map);
    EXPECT_EQ(map.bitOfLayer[4], 3);
    EXPECT_EQ(map.bitOfLayer[6], 2);
    EXPECT_EQ(map.layerCount, 2);
}

TEST_F(DeferredLightsTest, LightListKeepsRecordOrderWithTheMainLightApartAndSkipsUnlitLights)
{
    ActiveLights lights;
    DeferredLightState& sun = NewState(1);
    DeferredLightState& a = NewState(2);
    DeferredLightState& b = NewState(0);
    DeferredLightState& c = NewState(2);
    // Says that the first record is the main light, which is why the sun is pushed first and is
    // expected in mainLight and not among the entries.
    lights.hasMainLight = true;
    lights.lights.push_back(Record(sun));
    lights.lights.push_back(Record(a));
    lights.lights.push_back(Record(b));
    // Light b is turned off after it was pushed, so it must leave no gap: c follows a directly in
    // the list.
    lights.lights.back().visibleOnScreen = false;
    lights.lights.push_back(Record(c));
    CullResults results;
    // Light c has a cached map: no caster culling for it.
    CameraShadowCache cache;
    CachedShadowMap cached;
    // The key is made from the light's ID through the hook, so the light must have been made by
    // NewState before this line.
    cache.Insert(cached, CameraShadowCache::KeyOf(LightOf(c)));

    DeferredLightList list;
    // The receiver bounds are empty and the lights have no shadows set, so no entry may come back
    // with caster data.
    BuildLightList(list, lights, results, &cache, MinMaxAABB());
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.entries[0].light->light, LightOf(a));
    EXPECT_EQ(list.entries[1].light->light, LightOf(c));
    EXPECT_EQ(list.entries[0].cachedShadow, nullptr);
    EXPECT_EQ(list.entries[1].cachedShadow, cache.Find(LightOf(c)));
    EXPECT_NE(list.entries[1].cachedShadow, nullptr);
    EXPECT_TRUE(list.hasMainLight);
    EXPECT_EQ(list.mainLight.light->light, LightOf(sun));
    for (int i = 0; i < list.count; ++i)
        EXPECT_EQ(list.entries[i].shadowCasterData, nullptr);
    ReleaseLightList(list);
    // Releasing must also reset the list, so that it can be filled again or released twice without
    // touching freed memory.
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.entries, nullptr);
}

TEST_F(DeferredLightsTest, TenThousandLightsAreOneListAndOneQuadEach)
{
    ActiveLights lights;
    // Type 1 draws a screen quad and needs no volume file. No main light is marked, so all 10000
    // records stay in the list.
    for (int i = 0; i < 10000; ++i)
        lights.lights.push_back(Record(NewState(1)));
    CullResults results;
    DeferredLightList list;
    BuildLightList(list, lights, results, nullptr, MinMaxAABB());
    ASSERT_EQ(list.count, 10000);
    m_Device.ClearLog();
    RenderLighting(m_Loop, *m_Material, list, nullptr, 0, nullptr, 0, Vector4f(), m_StencilMap, MinMaxAABB(), false,
                   GetDefaultPassContext());
    // Realtime lights draw once each, so the number of quads equals the number of lights; a light
    // dropped or drawn twice would show here.
    size_t quads = 0;
    for (const std::string& line : m_Device.Lines())
        quads += line.compare(0, 12, "ImmediateEnd") == 0;
    EXPECT_EQ(quads, 10000u);
    ReleaseLightList(list);
}

// Directional lights draw one screen quad each; the kind decides the draws,
// their stencil reference and read mask and the fade values they read.
TEST_F(DeferredLightsTest, StencilReferencesFollowTheLightKind)
{
    struct Row
    {
        const char* what;
        bool actuallyLightmapped;
        int lightmapping;
        std::vector<std::string> stencils;
    };
    // The read mask applies to the reference as well. Realtime compares 128 with 128, so objects
    // marked 128 and 192 both pass. Mixed compares all of 192, and an object marked 128 fails.
    // Baked has a reference of 192 in its first draw, but 192 & 128 is 128, so both draws cover
    // the same pixels.
    const Row rows[] = {
        {"realtime", false, 4, {"Stencil on=1 read=128 write=255 cmp=3/3 ops=0/0/0 ref=128"}},
        {"mixed", true, 1, {"Stencil on=1 read=192 write=255 cmp=3/3 ops=0/0/0 ref=192"}},
        {"baked",
         true,
         2,
         {"Stencil on=1 read=128 write=255 cmp=3/3 ops=0/0/0 ref=192", "Stencil on=1 read=128 write=255 cmp=3/3 ops=0/0/0 ref=128"}},
    };
    for (const Row& row : rows)
    {
        DeferredLightState& sun = NewState(1);
        sun.actuallyLightmapped = row.actuallyLightmapped;
        sun.lightmapping = row.lightmapping;
        std::vector<ActiveLight> records = {Record(sun)};
        RenderRecords(records);
        std::vector<std::string> expected;
        // Baked lights have two stencil lines and so expect the whole sequence twice, each draw
        // setting its pass again.
        for (const std::string& stencil : row.stencils)
        {
            // The pass's own raster and depth states, then the light's.
            const std::vector<std::string> draw = {"Pass light",    "Depth write=1 cmp=4", "Raster cull=2",          stencil,
                                                   "Raster cull=2", "Depth write=0 cmp=4", "ImmediateEnd vertices=4"};
            expected.insert(expected.end(), draw.begin(), draw.end());
        }
        // Asking for "Stencil on=1" leaves out the lines of disabled stencil states, which the
        // expected lists do not name.
        std::vector<std::string> got = Lines({"Stencil on=1", "Raster", "Depth", "Pass", "ImmediateEnd"});
        EXPECT_EQ(got, expected) << row.what;
    }
}

TEST_F(DeferredLightsTest, EachLightDrawsWithTheKeywordOfItsType)
{
    UseLightVolumeFile();
    // The spot and point lights reach both planes, so they draw as a single quad without a marking
    // draw. That makes exactly one set-up per light and one note in the list.
    std::vector<ActiveLight> records = {Record(NewState(0), true, true), Record(NewState(1)), Record(NewState(2), true, true)};
    std::vector<std::string> seen;
    const auto enabled = [] {
        std::string out;
        for (const char* name : {"SPOT", "DIRECTIONAL", "POINT"})
            if (GetDefaultPassContext().keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex(name)))
                out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    };
    // The note runs while the shaders are being set, which is when the keywords have to be right.
    // Reading them after the draw would show nothing, as the last check below confirms.
    m_Device.m_SetShadersNote = [&] {
        seen.push_back(enabled());
        return std::string();
    };
    RenderRecords(records);
    EXPECT_EQ(seen, (std::vector<std::string>{"SPOT", "DIRECTIONAL", "POINT"}));
    EXPECT_EQ(enabled(), "");
}

// The light pre-pass: the first light makes the "Light Buffer", cleared to
// white for an LDR camera; every light draws pass 0 into it.
TEST_F(DeferredLightsTest, ThePrePassMakesItsLightBufferOnTheFirstLight)
{
    const TexturesHooks savedTextures = GetTexturesHooks();
    TexturesHooks textures = savedTextures;
    // The buffer takes its size from this rectangle, hence the width of 100 expected below.
    textures.currentCameraPixelRect = [](RectT<int>& r) {
        r = RectT<int>(0, 0, 100, 100);
        return true;
    };
    SetTexturesHooks(textures);
    // The recording device claims no render-texture support by itself, so the caps needed to make
    // a temporary target are filled in by hand. TearDown puts the saved caps back.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.npotRenderTextures = 2;
    gGraphicsCaps.maxRenderTextureSize = 4096;
    for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
        supported = true;
    CreateRenderBufferManager();
    std::vector<ActiveLight> records = {Record(NewState(1)), Record(NewState(1))};
    std::vector<DeferredLightEntry> entries(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        entries[i].light = &records[i];
    DeferredLightList list;
    list.count = int(entries.size());
    list.entries = entries.data();
    m_Device.ClearLog();
    RenderTexture* buffer = RenderPrePassLights(m_Loop, *m_Material, list, nullptr, Vector4f(0.5f, 0.25f, 0.75f, 1.0f), m_StencilMap, false,
                                                GetDefaultPassContext());
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->GetName(), "Light Buffer");
    EXPECT_EQ(buffer->GetWidth(), 100);
    // Two lights were drawn and one texture is in use, so the second light went on with the buffer
    // of the first.
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    const std::vector<std::string> got = Lines({"Clear", "Pass", "ImmediateEnd"});
    // One clear stands before the first pass and none before the second; a clear per light would
    // wipe out what the earlier lights had added.
    const std::vector<std::string> drawn = {"Clear flags=1 color=(1,1,1,1) depth=1 stencil=0", "Pass light", "ImmediateEnd vertices=4",
                                            "Pass light", "ImmediateEnd vertices=4"};
    EXPECT_EQ(got, drawn);
    const Vector4f fade = BuiltinVector(m_Device, "velka_LightmapFade");
    // The fade went in with z = 0.75 and has to arrive as 1 in the pre-pass, while x and y pass
    // through unchanged.
    EXPECT_EQ(fade, Vector4f(0.5f, 0.25f, 1, 1));
    // The caller returns the buffer, because RenderPrePassLights was used here without a slot to
    // hold it. It must go back before the manager is destroyed.
    GetRenderBufferManager().ReleaseTempBuffer(buffer);
    DestroyRenderBufferManager();
    SetTexturesHooks(savedTextures);
}

// A spot light whose map the camera's cache holds: its values are the
// record's, no caster culling or map rendering, and the map stays the cache's.
TEST_F(DeferredLightsTest, ACachedShadowMapLightsWithTheRecordsValues)
{
    const TexturesHooks savedTextures = GetTexturesHooks();
    TexturesHooks textures = savedTextures;
    textures.currentCameraPixelRect = [](RectT<int>& r) {
        r = RectT<int>(0, 0, 100, 100);
        return true;
    };
    SetTexturesHooks(textures);
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.npotRenderTextures = 2;
    gGraphicsCaps.maxRenderTextureSize = 4096;
    for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
        supported = true;
    gGraphicsCaps.hasNativeShadowMap = true;
    CreateRenderBufferManager();
    // The lighting reads its shadow level from the quality settings, so the test makes the manager
    // itself and takes it out of the context at the end.
    auto* quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);

    UseLightVolumeFile();
    DeferredLightState& spot = NewState(0);
    spot.shadowType = 2;
    spot.shadowStrength = 0.75f;
    CachedShadowMap record;
    // Width and height differ on purpose for the checks below: with a square map, offsets that mix
    // the two up would still look right.
    record.shadowMap = GetRenderBufferManager().GetTempBuffer(256, 128, kDepthFormat16, kRTFmtDepth, 0, kRTReadWriteDefault);
    ASSERT_NE(record.shadowMap, nullptr);
    // A translation that can be recognised when it is read back from the device's matrix.
    record.worldToShadow[0].SetTranslate(Vector3f(1, 2, 3));
    record.lightType = 0;
    m_Camera->GetShadowCache().Insert(record, LightOf(spot));
    const CachedShadowMap* cached = m_Camera->GetShadowCache().Find(LightOf(spot));
    ASSERT_NE(cached, nullptr);
    // Reaching both planes keeps the light to one quad draw, so each row records exactly one
    // keyword note.
    std::vector<ActiveLight> records = {Record(spot, true, true)};
    std::vector<DeferredLightEntry> entries(1);
    entries[0].light = &records[0];
    entries[0].cachedShadow = cached;
    DeferredLightList list;
    list.count = 1;
    list.entries = entries.data();

    // The light asks for soft shadows with shadowType 2, and the quality level limits it: 2 leaves
    // them soft, 1 makes them hard and 0 turns them off.
    const struct
    {
        int qualityShadows;
        std::string keywords;
    } rows[] = {{2, "SOFT"}, {1, "hard"}, {0, "off"}};
    for (const auto& row : rows)
    {
        QualitySettingsTestAccess::Current(*quality).shadows = row.qualityShadows;
        std::vector<std::string> seen;
        m_Device.m_SetShadersNote = [&] {
            const bool off = GetDefaultPassContext().keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex("SHADOWS_OFF"));
            const bool soft = GetDefaultPassContext().keywords.IsEnabled(ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SOFT"));
            // SHADOWS_OFF is looked at first; hard shadows are what remains when neither keyword
            // is on.
            seen.push_back(off ? "off" : soft ? "SOFT" : "hard");
            return std::string();
        };
        m_Device.ClearLog();
        RenderLighting(m_Loop, *m_Material, list, nullptr, 0, nullptr, 0, Vector4f(0.5f, 0.25f, 0.75f, 1.0f), m_StencilMap, MinMaxAABB(),
                       false, GetDefaultPassContext());
        EXPECT_EQ(seen, std::vector<std::string>{row.keywords}) << row.qualityShadows;
        // With shadows off there are no shadow values to compare, and those of the previous row
        // may still be on the device.
        if (row.qualityShadows == 0)
            continue;
        // The offsets are half a texel of the 256 by 128 map: 0.5 / 256 is about 0.00195 across
        // and 0.5 / 128 about 0.0039 down. Offset 0 is the negative corner and offset 3 the
        // positive one.
        EXPECT_EQ(BuiltinVector(m_Device, "_ShadowOffsets0"), Vector4f(-0.5f / 256, -0.5f / 128, 0, 0));
        EXPECT_EQ(BuiltinVector(m_Device, "_ShadowOffsets3"), Vector4f(0.5f / 256, 0.5f / 128, 0, 0));
        // The first value is 1 minus the strength, 1 - 0.75 = 0.25. The last two are the z and w
        // of the fade vector passed in.
        EXPECT_EQ(BuiltinVector(m_Device, "_LightShadowData"), Vector4f(0.25f, 0.25f, 0.75f, 1.0f));
        int slot = -1;
        ASSERT_TRUE(IsBuiltinMatrixParam("_World2Shadow", slot));
        EXPECT_EQ(m_Device.GetBuiltinParamValues().GetMatrix(slot).GetPosition(), Vector3f(1, 2, 3));
        static Corvex::FastPropertyName shadowMap;
        shadowMap.Init("_ShadowMapTexture");
        EXPECT_EQ(m_Material->GetTexture(shadowMap), record.shadowMap);
    }
    // The cache still holds its map; nothing went back to the pool.
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 1);
    // Clearing the cache gives the map back to the pool, so the count falls from 1 to 0. This has
    // to happen while the pool still exists.
    m_Camera->GetShadowCache().Clear();
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
    DestroyRenderBufferManager();
    SetTexturesHooks(savedTextures);
}

TEST_F(DeferredLightsTest, ABakedLightsSecondDrawReadsTheWholeFadeVector)
{
    // Type 3 counts as baked, so this one light is drawn twice and makes two notes.
    DeferredLightState& area = NewState(3);
    std::vector<ActiveLight> records = {Record(area)};
    std::vector<std::string> seen;
    m_Device.m_SetShadersNote = [this, &seen] {
        const Vector4f fade = BuiltinVector(m_Device, "velka_LightmapFade");
        const Vector4f data = BuiltinVector(m_Device, "_LightShadowData");
        char text[160];
        std::snprintf(text, sizeof(text), "fade=(%g,%g,%g,%g) data=(%g,%g,%g,%g)", fade.x, fade.y, fade.z, fade.w, data.x, data.y, data.z,
                      data.w);
        seen.push_back(text);
        return std::string();
    };
    // Set after the record was made and still in time, since the state is read through its address
    // when the light draws.
    area.shadowStrength = 0.75f;
    RenderRecords(records, Vector4f(0.5f, 0.25f, 0.75f, 1.0f));
    // The fade's z and w, 0.75 and 1, are in one of the two vectors at a time: the shadow data in
    // the first draw, the lightmap fade in the second. The other vector has zeros there. The
    // leading 0.25 of the data is 1 - 0.75, the light's shadow strength.
    const std::vector<std::string> expected = {"fade=(0.5,0.25,0,0) data=(0.25,0.25,0.75,1)",
                                               "fade=(0.5,0.25,0.75,1) data=(0.25,0.25,0,0)"};
    EXPECT_EQ(seen, expected);
}

TEST_F(DeferredLightsTest, LightShapesByTypeAndScreenSize)
{
    UseLightVolumeFile();
    DeferredLightState& point = NewState(2, Vector3f(1, 2, 5), 3.0f);
    DeferredLightState& spot = NewState(0, Vector3f(0, 0, 4), 6.0f);
    spot.cotanHalfSpotAngle = 2.0f;
    // Compares only bit 128, which both kinds of object mark carry.
    const std::string plainStencil = "Stencil on=1 read=128 write=255 cmp=3/3 ops=0/0/0 ref=128";
    // The read mask and reference are 128 + 16, so a pixel must hold an object and also the
    // volume's mark. The write mask of 16 keeps this draw from changing the other bits.
    const std::string markedStencil = "Stencil on=1 read=144 write=16 cmp=3/3 ops=1/1/1 ref=144";
    struct Row
    {
        const char* what;
        ActiveLight record;
        bool marked;
        std::string stencil, raster, depth, shape;
    };
    // The plane flags decide first, then the height: 0.25 is still small and gives 12 vertices,
    // 0.3 gives 42. A pyramid has 5 and a quad 4. Only volumes that reach neither plane are
    // marked. With the camera inside, front faces are culled instead and the depth compare is
    // turned round, as the near side of the volume lies behind the viewer.
    const Row rows[] = {
        {"a point light reaching both planes: a quad", Record(point, true, true), false, plainStencil, "Raster cull=2",
         "Depth write=0 cmp=4", "Mesh vertices=4"},
        {"a small point light: the icosahedron", Record(point, false, false, 0.25f), true, markedStencil, "Raster cull=2",
         "Depth write=0 cmp=4", "Mesh vertices=12"},
        {"a large point light: the icosphere", Record(point, false, false, 0.3f), true, markedStencil, "Raster cull=2",
         "Depth write=0 cmp=4", "Mesh vertices=42"},
        {"a camera inside a point light: back faces behind the scene", Record(point, true, false, 0.3f), false, plainStencil,
         "Raster cull=1", "Depth write=0 cmp=5", "Mesh vertices=42"},
        {"a spot light: the pyramid", Record(spot), true, markedStencil, "Raster cull=2", "Depth write=0 cmp=4", "Mesh vertices=5"},
    };
    // What every pass set-up binds of its own before the light's states.
    const std::vector<std::string> passStates = {"Blend mask=15 1/0", "Depth write=1 cmp=4", "Raster cull=2"};
    for (const Row& row : rows)
    {
        std::vector<ActiveLight> records = {row.record};
        RenderRecords(records);
        std::vector<std::string> expected;
        // The marking draw uses the same shape as the light draw and restores the colour mask to
        // 15 afterwards; left at 0, the light would write nothing.
        if (row.marked)
        {
            // The default material's pass, no colour, no culling, bit 4
            // inverted where the volume's faces fail the depth test.
            expected = passStates;
            const std::vector<std::string> mark = {
                "Blend mask=0 1/0", "Raster cull=0",    "Depth write=0 cmp=4", "Stencil on=1 read=255 write=16 cmp=8/8 ops=0/0/5 ref=192",
                row.shape,          "Blend mask=15 1/0"};
            expected.insert(expected.end(), mark.begin(), mark.end());
        }
        // The pass's states come first and the light's own after them. In the other order the pass
        // would overwrite the light's raster and depth states.
        expected.push_back("Pass light");
        expected.insert(expected.end(), passStates.begin(), passStates.end());
        const std::vector<std::string> draw = {row.stencil, row.raster, row.depth, row.shape};
        expected.insert(expected.end(), draw.begin(), draw.end());
        EXPECT_EQ(Lines({"Stencil on=1", "Raster", "Depth", "Blend", "Pass light", "Mesh"}), expected) << row.what;
    }

    // The meshes' world matrices: the point light's sphere of its range, the
    // spot light's pyramid its range deep and range / cotangent wide.
    std::vector<ActiveLight> records = {Record(point), Record(spot)};
    // Both lights are drawn in one call, so the matrices come in pairs: 0 and 1 for the point
    // light, 2 and 3 for the spot light, with marking ahead of light in each.
    RenderRecords(records);
    ASSERT_EQ(m_Device.worlds.size(), 4u); // marking and light draw each
    const Matrix4x4f& sphere = m_Device.worlds[1];
    EXPECT_EQ(sphere.GetPosition(), Vector3f(1, 2, 5));
    EXPECT_FLOAT_EQ(sphere.Get(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(sphere.Get(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(sphere.Get(2, 2), 3.0f);
    // Range 6 over cotangent 2 gives a half width of 3 in x and y, and the depth in z is the range
    // itself.
    const Matrix4x4f& pyramid = m_Device.worlds[3];
    EXPECT_EQ(pyramid.GetPosition(), Vector3f(0, 0, 4));
    EXPECT_FLOAT_EQ(pyramid.Get(0, 0), 3.0f);
    EXPECT_FLOAT_EQ(pyramid.Get(1, 1), 3.0f);
    EXPECT_FLOAT_EQ(pyramid.Get(2, 2), 6.0f);
}

TEST_F(DeferredLightsTest, DevicesReadingGenericInputsGetTheVolumesPositionAndNormalThere)
{
    UseLightVolumeFile();
    // Set after the fixture saved the caps, so TearDown turns it off again for later tests.
    gGraphicsCaps.useGenericVertexAttributes = true;
    // The point light reaches no plane and so draws its sphere twice; the directional light gives
    // the third draw, which must not have the two generic bits.
    std::vector<ActiveLight> records = {Record(NewState(2)), Record(NewState(1))};
    RenderRecords(records);
    // Marking and light draw of the sphere, then the sun's quad as the pass binds it.
    ASSERT_EQ(m_Device.drawTargets.size(), 3u);
    EXPECT_EQ(m_Device.drawTargets[0], (1u << 12) | (1u << 13));
    EXPECT_EQ(m_Device.drawTargets[1], (1u << 12) | (1u << 13));
    EXPECT_EQ(m_Device.drawTargets[2] & ((1u << 12) | (1u << 13)), 0u);
}

TEST_F(DeferredLightsTest, ExcludedLayersFoldIntoTheReadMaskAndTheMarkingCompare)
{
    UseLightVolumeFile();
    // Layers 3, 5, 8, 9 and 20 excluded by some light: 20 is the fifth.
    BuildLayerStencilMapFromMask(~((1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 20)), m_StencilMap);
    struct Row
    {
        const char* what;
        uint32_t cullingMask;
        std::string mark, light;
    };
    // A left-out layer's bit, 8 for layer 3, is added to the marking reference, 192 + 8 = 200, and
    // to the light's read mask, 144 + 8 = 152. The light's reference stays 144, so an object
    // carrying the layer bit reads 152 and is not lit. The fifth layer has no bit, hence the last
    // row equals the first.
    const Row rows[] = {
        {"a light seeing every layer", 0xFFFFFFFFu, "Stencil on=1 read=255 write=16 cmp=8/8 ops=0/0/5 ref=192",
         "Stencil on=1 read=144 write=16 cmp=3/3 ops=1/1/1 ref=144"},
        {"a light leaving out layer 3", ~(1u << 3), "Stencil on=1 read=255 write=16 cmp=6/6 ops=0/0/5 ref=200",
         "Stencil on=1 read=152 write=16 cmp=3/3 ops=1/1/1 ref=144"},
        {"a light leaving out the fifth layer only lights it", ~(1u << 20), "Stencil on=1 read=255 write=16 cmp=8/8 ops=0/0/5 ref=192",
         "Stencil on=1 read=144 write=16 cmp=3/3 ops=1/1/1 ref=144"},
    };
    for (const Row& row : rows)
    {
        DeferredLightState& point = NewState(2);
        point.cullingMask = row.cullingMask;
        std::vector<ActiveLight> records = {Record(point)};
        RenderRecords(records);
        // One marking and one light draw per row, in this order, since the point light reaches
        // neither plane.
        const std::vector<std::string> expected = {row.mark, row.light};
        EXPECT_EQ(Lines({"Stencil on=1"}), expected) << row.what;
    }
}

TEST_F(DeferredLightsTest, AMissingLightVolumeMeshDrawsNothingForThatShape)
{
    // The file is written without this one mesh, and the other volumes can still be loaded from
    // it.
    UseLightVolumeFile({"pyramid.fbx"});
    DeferredLightState& spot = NewState(0);
    DeferredLightState& point = NewState(2);
    std::vector<ActiveLight> records = {Record(spot), Record(point)};
    RenderRecords(records);
    // The spot light's pass is set and nothing drawn with it; the point
    // light still marks and draws its icosahedron.
    const std::vector<std::string> expected = {"Pass light", "Mesh vertices=12", "Pass light", "Mesh vertices=12"};
    // The first mesh line is the point light's marking, which comes ahead of that light's own pass
    // line. The spot light contributes only the first "Pass light".
    EXPECT_EQ(Lines({"Pass light", "Mesh"}), expected);
}

TEST_F(DeferredLightsTest, TheCookieReadsWithMipBiasMinusEightWhileItsLightDraws)
{
    auto* cookie = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    // The two cookies start with different biases, 0.5 and -1, so a value restored to the wrong
    // texture would be noticed.
    cookie->SetMipMapBiasNoDirty(0.5f);
    auto* fallback = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    fallback->SetMipMapBiasNoDirty(-1.0f);
    // The second light has no cookie of its own and so draws with this one.
    g_DefaultCookie = fallback;
    DeferredLightState& withCookie = NewState(1);
    withCookie.cookie = cookie;
    DeferredLightState& without = NewState(1);
    std::vector<std::string> seen;
    // The biases are read while the shaders are set, so the change must already be in place by
    // then and not only when the draw is issued.
    m_Device.m_SetShadersNote = [&] {
        char text[64];
        std::snprintf(text, sizeof(text), "cookie=%g fallback=%g", cookie->GetMipMapBias(), fallback->GetMipMapBias());
        seen.push_back(text);
        return std::string();
    };
    std::vector<ActiveLight> records = {Record(withCookie), Record(without)};
    RenderRecords(records);
    // The second note also shows the first cookie back at 0.5 while the second light draws: the
    // bias is restored after each light and not at the end of the list.
    const std::vector<std::string> expected = {"cookie=-8 fallback=-1", "cookie=0.5 fallback=-8"};
    EXPECT_EQ(seen, expected);
    EXPECT_FLOAT_EQ(cookie->GetMipMapBias(), 0.5f);
    EXPECT_FLOAT_EQ(fallback->GetMipMapBias(), -1.0f);
}

// Lights whose values come from data: no NaN or infinity reaches the
// shaders or the volume's world matrix.
TEST_F(DeferredLightsTest, NonFiniteAndHugeLightValuesAreClamped)
{
    UseLightVolumeFile();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* what;
        int type;
        float range, cotangent, cookieSize;
    } rows[] = {
        {"a point light of NaN range", 2, nan, 2.0f, 10.0f},
        {"a point light of huge range", 2, 1e30f, 2.0f, 10.0f},
        {"a point light of zero range", 2, 0.0f, 2.0f, 10.0f},
        {"a spot light of NaN angle", 0, 4.0f, nan, 10.0f},
        {"a spot light of zero cotangent", 0, 4.0f, 0.0f, 10.0f},
        {"a spot light of infinite range", 0, inf, 1e-30f, 10.0f},
        {"a directional light of zero cookie size", 1, 4.0f, 2.0f, 0.0f},
        {"a directional light of NaN cookie size", 1, 4.0f, 2.0f, nan},
        {"a directional light of infinite cookie size", 1, 4.0f, 2.0f, inf},
    };
    static Corvex::FastPropertyName lightPos;
    lightPos.Init("_LightPos");
    int matrixSlot = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("_LightMatrix0", matrixSlot));
    for (const auto& row : rows)
    {
        DeferredLightState& light = NewState(row.type);
        light.range = row.range;
        light.cotanHalfSpotAngle = row.cotangent;
        light.cookieSize = row.cookieSize;
        // Neither plane flag is set, so point and spot lights take the path that builds a volume
        // matrix from the range and the angle.
        std::vector<ActiveLight> records = {Record(light)};
        RenderRecords(records);
        const auto& globals = GetDefaultPassContext().properties;
        // The light's position is left in the global properties after the draw. The offset is
        // asserted first, because a property that was never set has no value to read.
        const int offset = globals.FindVectorOffset(lightPos);
        ASSERT_GE(offset, 0) << row.what;
        const Vector4f pos = *globals.GetValueAt<Vector4f>(offset);
        // The value must be above zero as well as finite, so clamping a bad range to 0 would not
        // pass.
        EXPECT_TRUE(std::isfinite(pos.w) && pos.w > 0.0f) << row.what << " w=" << pos.w;
        EXPECT_TRUE(IsFinite(m_Device.GetBuiltinParamValues().GetMatrix(matrixSlot))) << row.what;
        for (const Matrix4x4f& world : m_Device.worlds)
            EXPECT_TRUE(IsFinite(world)) << row.what;
        // Matrices must be missing exactly for directional lights. Without this check, a light
        // that was skipped because of its bad values would pass the loop above with nothing to
        // test.
        EXPECT_EQ(m_Device.worlds.empty(), row.type == 1) << row.what; // the volumes were drawn
    }
}
} // namespace deferredlightstest
