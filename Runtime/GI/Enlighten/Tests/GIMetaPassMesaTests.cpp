// The GI inputs on the OpenGL core device (EGL, Mesa llvmpipe). The meta
// pass: a plane whose second UVs span the unit square is drawn with its
// material's "Meta" pass into a system's albedo buffer (rendered at twice
// its size, dilated, downsampled), which must equal the plane's texture
// averaged as the test computes it. The environment: a sky of six passes
// is drawn one pass per face, any other sky whole on every face. The debug
// view: a system's albedo drawn as a bordered panel after a camera. EGL
// must start: these tests fail, never skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "External/Enlighten/TestSupport/BlockWriter.h"
#include "External/Enlighten/TestSupport/BytesStream.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Effects/SkyboxMeshes.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Fixtures/GIDataFixtures.h"
#include "Runtime/GI/Enlighten/Fixtures/GIMetaFixtures.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIMaterialInput.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Lighting/TestSupport/MesaLitSceneTest.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
constexpr int kAlbedoSize = 8;
// Half the albedo size, so one texture texel covers 2 x 2 albedo texels and no albedo texel
// straddles two colours.
constexpr int kTextureSize = 4;
// Serves both as the system's hash in the mapping and, through its two 64-bit halves, as the guid
// of its core block.
const Hash128 kMetaSystem(0x3e7au, 0x1u, 0x2u, 0x3u);

// A different colour for every texel of the 4 x 4 texture.
ColorRGBA32 MetaTexel(int x, int y) { return ColorRGBA32(uint8_t(40 + 60 * x), uint8_t(20 + 70 * y), uint8_t(200 - 30 * x - 15 * y), 255); }

// Draws on a real device and works on one RadiositySystemData built by hand, without a runtime
// manager. Tests call AddPlane, render the system and compare the buffers with ExpectAlbedo.
class GIMetaPassMesa : public MesaLitSceneTest
{
protected:
    void SetUp() override
    {
        // Runs before anything else, because textures, shaders and render targets need the device.
        // The class list must hold the types that the tests produce by class ID.
        ASSERT_TRUE(StartMesaCamera(MesaSceneClasses(
            {&RegisterClass_RenderTexture, &RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_GlobalGameManager,
             &RegisterClass_QualitySettings, &RegisterClass_Light, &RegisterClass_RenderSettings, &RegisterClass_LightmapSettings})))
            << "EGL with Mesa must start for this test";
        StartLitScene();
        m_Settings = static_cast<LightmapSettings*>(Object::Produce(CLASS_ID(LightmapSettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Settings->Reset();
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
        enlightentest::BytesStream core(enlightenfixtures::SystemCoreBlock(
            Geo::GeoGuid{kMetaSystem.hashData.u64[0], kMetaSystem.hashData.u64[1]}, 4, 4, kAlbedoSize, kAlbedoSize));
        // Parsed from memory; the core gives the system its albedo size of 8 x 8, and the buffers
        // are sized to match.
        m_Data.systemCore = Enlighten::ReadRadSystemCoreFromStream(core, 0);
        ASSERT_NE(m_Data.systemCore, nullptr);
    }
    void TearDown() override
    {
        // Frees the core and whatever texel buffers a test created. It also runs when SetUp
        // stopped early.
        RadiosityData::ReleaseSystemData(m_Data);
        // The device is null if EGL did not start; there is then no scene to stop.
        if (m_Device != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
            // The sky's meshes live on this device, which goes now.
            CleanupSkyboxMeshes();
            StopLitScene();
        }
        StopMesaCamera();
    }
    Texture2D* MakeTexture()
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(kTextureSize, kTextureSize, kTexFormatRGBA32, 0);
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x)
            {
                // The channels stay within a byte at the far corner (3, 3) too: 40 + 180 = 220, 20
                // + 210 = 230 and 200 - 90 - 45 = 65.
                const ColorRGBA32 c = MetaTexel(x, y);
                t->SetPixel(0, x, y, ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, 1.0f));
            }
        // Nearest filtering and clamping keep neighbouring texels from mixing, so the expected
        // averages are exact colours.
        t->SetFilterMode(kTexFilterNearest);
        t->SetWrapMode(kTexWrapClamp);
        t->Apply(false, false);
        return t;
    }
    // A plane whose first and second UVs both run over the unit square, in
    // system kMetaSystem of the scene mapping.
    MeshRenderer* AddPlane(const std::string& shaderText, Texture2D* texture)
    {
        Mesh* mesh = MakePlane(1.0f);
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(shaderText.c_str()));
        // A shader text that does not compile is reported here, rather than later as a wrong
        // colour.
        EXPECT_TRUE(shader->IsSupported());
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(shader);
        if (texture != nullptr)
            material->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);
        Velka::GameObject* go = CreateGameObject("plane", "Transform", nullptr);
        VelkaStr error;
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_NE(renderer, nullptr) << error;
        // The failure above does not stop a helper that returns a value, so it returns null and
        // callers assert on that.
        if (renderer == nullptr)
            return nullptr;
        renderer->OnMeshChanged(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);

        EnlightenRendererInformation info;
        info.renderer.SetInstanceID(renderer->GetInstanceID());
        EnlightenSystemInformation system;
        system.rendererSize = 1;
        system.inputSystemHash = kMetaSystem;
        system.radiositySystemHash = kMetaSystem;
        // Replaces the whole mapping, so after several calls just the last plane would belong to
        // the system.
        m_Settings->GetEnlightenSceneMapping().SetData({info}, {system}, {}, {});
        return renderer;
    }
    std::vector<uint8_t> Buffer(uint8_t* texels) const
    {
        // A buffer that was never allocated becomes an empty vector, so comparing it with the
        // expected bytes fails instead of reading through null.
        return texels != nullptr ? std::vector<uint8_t>(texels, texels + kAlbedoSize * kAlbedoSize * 4) : std::vector<uint8_t>();
    }
    // Every albedo texel against the expected RGBA within 2.
    void ExpectAlbedo(ColorRGBA32 (*expected)(int x, int y))
    {
        const std::vector<uint8_t> albedo = Buffer(m_Data.albedoTextureData);
        // ASSERT leaves this helper, not the calling test; it guards the indexing below.
        ASSERT_EQ(albedo.size(), size_t(kAlbedoSize * kAlbedoSize * 4));
        // Counts the channels that are off by more than 2. The first four are printed in full and
        // the rest just counted, so a wholly wrong picture does not flood the log.
        int bad = 0;
        for (int y = 0; y < kAlbedoSize; ++y)
            for (int x = 0; x < kAlbedoSize; ++x)
            {
                const ColorRGBA32 want = expected(x, y);
                const uint8_t wantBytes[4] = {want.r, want.g, want.b, want.a};
                const uint8_t* got = &albedo[size_t(y * kAlbedoSize + x) * 4];
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(got[c]) - int(wantBytes[c])) > 2 && bad++ < 4)
                        ADD_FAILURE() << "albedo (" << x << ", " << y << ") channel " << c << ": " << int(got[c]) << ", expected "
                                      << int(wantBytes[c]);
            }
        EXPECT_EQ(bad, 0);
    }

    LightmapSettings* m_Settings = nullptr;
    // Owns its core and texel buffers until TearDown releases them.
    RadiositySystemData m_Data;
};

TEST_F(GIMetaPassMesa, RendersATexturedPlanesAlbedoAndNoEmissionWithoutRealtimeLightmaps)
{
    ASSERT_NE(AddPlane(gifixtures::MetaTextureShaderText("Test/MetaTextured"), MakeTexture()), nullptr);
    // Emission that must not survive: the buffer starts non-zero.
    uint8_t* emissive = RadiosityData::GetEmissiveTextureData(m_Data);
    ASSERT_NE(emissive, nullptr);
    // A non-zero fill tells a buffer that was cleared from one that was merely left alone.
    std::memset(emissive, 0x7f, kAlbedoSize * kAlbedoSize * 4);
    // The false stands for realtime lightmaps being off, which is why emission must end up zero.
    // The 2 is the oversampling: 8 x 8 albedo texels are rendered as 16 x 16.
    ASSERT_TRUE(RenderSystemAlbedoAndEmission(m_Data, kMetaSystem, false, 2));
    // 16 x 16 rendered texels, each texture texel over 4 x 4 of them; each
    // albedo texel averages a 2 x 2 block inside one texture texel.
    ExpectAlbedo([](int x, int y) { return MetaTexel(x / 2, y / 2); });
    EXPECT_EQ(Buffer(m_Data.emissiveTextureData), std::vector<uint8_t>(kAlbedoSize * kAlbedoSize * 4, 0));
}

TEST_F(GIMetaPassMesa, AMaterialWithoutMetaPassDrawsWithTheDefaultMaterials)
{
    // The default material's shader is the mapped "Standard": solid grey.
    ASSERT_TRUE(AddMappedShader(gifixtures::MetaSolidShaderText("Standard", "0.5, 0.25, 1.0, 1.0"))->IsSupported());
    // The plane carries a texture, yet the expected colour is solid: the default material replaces
    // the plane's own entirely. The solid colour arrives as bytes: 0.5 x 255 is 127.5 and 0.25 x
    // 255 is 63.75, so about 128 and 64.
    ASSERT_NE(AddPlane(gifixtures::NoMetaShaderText("Test/NoMeta"), MakeTexture()), nullptr);
    ASSERT_TRUE(RenderSystemAlbedoAndEmission(m_Data, kMetaSystem, false, 2));
    ExpectAlbedo([](int, int) { return ColorRGBA32(128, 64, 255, 255); });
}

// The terrain module as the meta pass sees it: one base-map material and
// one quad for every terrain; the rest answers nothing.
class MetaTerrainManager final : public ITerrainManager
{
public:
    // Borrowed, as is the quad: the test sets both and this class does not free them.
    Velka::Material* material = nullptr;
    Mesh* quad = nullptr;
    int materialCalls = 0;

    physx::PxHeightField* GetPhysicsHeightField(Heightmap&) override { return nullptr; }
    // Returns what the caller passed in, unchanged; the bounds functions below do the same.
    Vector3f GetTerrainSize(Vector3f& out, const Heightmap&) override { return out; }
    bool GetInterpolatedHeight(const Object*, const Vector3f&, const Vector3f&, float&) override { return false; }
    void CullAllTerrains(Camera&, const SceneCullingParameters&) override {}
    void ResetAllTerrainLightmaps() override {}
    void AddTerrain(Terrain&) override {}
    void RemoveTerrain(Terrain&) override {}
    Terrain* GetActiveTerrain() override { return nullptr; }
    // Returns a reference, so the empty list has to be a member and not a temporary.
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_None; }
    void UnloadTerrainsFromGfxDevice() override {}
    void ReloadTerrainsToGfxDevice() override {}
    Velka::Material* GetTerrainBasemapMaterial(Velka::Component& terrain) override
    {
        EXPECT_EQ(int(terrain.GetClassID()), 218);
        ++materialCalls;
        return material;
    }
    // Names the texture property whose scale and offset select the chunk's part of the base map.
    Corvex::FastPropertyName GetMainTexPropertyName() override { return Corvex::FastPropertyName("_MainTex"); }
    AABB GetTerrainWorldBounds(AABB& out, Velka::Component&) override { return out; }
    AABB GetTerrainBoundsForGI(AABB& out, Velka::Component&) override { return out; }
    Mesh* GetTerrainQuadMesh(Velka::Component&) override { return quad; }
    void CollectTreeCullingData(Camera&, dynamic_array<AABB>&, dynamic_array<SceneNode>&) override {}
    void SetTreeLODData(Camera&, const CullingParameters&, LODDataArray*, int) override {}
    void ShiftLightmapIndices(int, int, int, int) override {}
    void OffsetSceneTerrainLightmapIndices(AwakeFromLoadQueue&, int, int) override {}
    Velka::GameObject* CreateTerrainGameObject(TerrainData*) override { return nullptr; }
    void ReregisterTerrains() override {}

private:
    dynamic_array<Terrain*> m_None;
};

TEST_F(GIMetaPassMesa, ATerrainChunkDrawsItsPartOfTheBaseMapOnTheTerrainsQuad)
{
    // A stand-in of the terrain component: the meta pass only asks its class.
    RegisterSceneTestClass(CLASS_ID(Terrain), &TestBehaviour<218>::Produce);
    Object* terrain = Object::Produce(CLASS_ID(Terrain), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(terrain, nullptr);
    Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
    // The expected quarter of the texture can appear only if this shader applies the texture's
    // scale and offset.
    shader->SetScriptText(VelkaStr(gifixtures::MetaTextureShaderText("Test/MetaTexturedScaled", true).c_str()));
    ASSERT_TRUE(shader->IsSupported());
    auto* basemap = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
    basemap->SetShader(shader);
    const Corvex::FastPropertyName mainTex("_MainTex");
    basemap->SetTexture(mainTex, MakeTexture());

    // The terrain in 2 x 2 chunk systems; the last chunk is the system drawn.
    EnlightenSceneMapping::Renderers records;
    EnlightenSceneMapping::Systems systems;
    // One record and one system per chunk, all naming the same terrain. Index 3 is column 1 of row
    // 1 and gets the hash of the system under test; the others get hashes that differ from it.
    for (int i = 0; i < 4; ++i)
    {
        EnlightenRendererInformation info;
        info.renderer.SetInstanceID(terrain->GetInstanceID());
        info.systemId = i;
        records.push_back(info);
        EnlightenSystemInformation system;
        system.rendererIndex = i;
        system.rendererSize = 1;
        system.inputSystemHash = system.radiositySystemHash = i == 3 ? kMetaSystem : Hash128(0x7e44u, uint32_t(i), 0, 0);
        systems.push_back(system);
    }
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    m_Settings->GetEnlightenSceneMapping().SetData(records, systems, {}, {chunks});
    const GIMetaRenderers collected = CollectSystemRenderers(kMetaSystem);
    ASSERT_EQ(collected.size(), 1u);
    // Scale 0.5 and offset 0.5 on both axes: a quad coordinate of 0 lands at 0.5 in the base map
    // and 1 lands at 1.0, the upper right quarter.
    EXPECT_EQ(collected[0].terrainChunkST, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));

    // Without the module the terrain draws nothing.
    ASSERT_TRUE(RenderSystemAlbedoAndEmission(m_Data, kMetaSystem, false, 2));
    // Rendering still succeeds without the module; the terrain is left out and the albedo is all
    // zero.
    EXPECT_EQ(Buffer(m_Data.albedoTextureData), std::vector<uint8_t>(kAlbedoSize * kAlbedoSize * 4, 0));

    MetaTerrainManager terrains;
    terrains.material = basemap;
    terrains.quad = MakePlane(1.0f);
    SetITerrainManager(&terrains);
    // The result is kept and asserted later. A failing ASSERT here would return at once and leave
    // the global manager pointing at a local object that is gone.
    const bool rendered = RenderSystemAlbedoAndEmission(m_Data, kMetaSystem, false, 2);
    SetITerrainManager(nullptr);
    ASSERT_TRUE(rendered);
    EXPECT_GT(terrains.materialCalls, 0);
    // The upper right quarter of the texture, each of its texels over 4 x 4
    // albedo texels.
    ExpectAlbedo([](int x, int y) { return MetaTexel(2 + x / 4, 2 + y / 4); });
    // The chunk's scale and offset do not stay on the shared material.
    EXPECT_EQ(basemap->GetTextureScale(mainTex), Vector2f(1, 1));
    EXPECT_EQ(basemap->GetTextureOffset(mainTex), Vector2f(0, 0));
}

std::string GISkyPass(const ColorRGBAf& c)
{
    // One text holds both stages, parted by VERTEX and FRAGMENT, and is used for the vertex and
    // the fragment program alike. The colour goes in as literals, so the pass needs no material
    // properties. Alpha is fixed at 1 and c.a is not used.
    const std::string program =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4(" +
        std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", 1.0); }\n#endif\n\"";
    // Depth writes are off as usual for a sky, and culling is off so that the winding of the sky's
    // meshes does not matter.
    return "Pass { Cull Off ZWrite Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " +
           program + " } } Program \"fp\" { SubProgram \"glcore \" { " + program + " } } } ";
}

TEST_F(GIMetaPassMesa, ASixPassSkyIsDrawnOnePassPerFace)
{
    // Colours of 0 and 1 only: the same in gamma and linear space.
    const ColorRGBAf colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 0, 1, 1}};
    // The six colours differ from one another, so a pass drawn on the wrong face fails the
    // comparison.
    struct Row
    {
        int passes;
        // The colour expected on faces +X, -X, +Y, -Y, +Z, -Z.
        ColorRGBAf faces[6];
    } rows[] = {
        // Passes 2, 3, 4, 5, 0, 1 draw faces +X … -Z.
        {6, {colours[2], colours[3], colours[4], colours[5], colours[0], colours[1]}},
        // One pass: the whole sky, the same everywhere.
        {1, {colours[0], colours[0], colours[0], colours[0], colours[0], colours[0]}},
    };
    RenderSettings* render = nullptr;
    // Creates the settings, stores them in the pointer and puts them into the context slot; the
    // end of the test undoes this.
    RenderSettingsInSlot(render);
    // Mode 0 takes the environment from the sky material, unlike modes 1 and 3 in the tests
    // without a device.
    render->SetAmbientMode(0);
    render->SetAmbientIntensity(1.0f);
    for (const Row& row : rows)
    {
        std::string text = "Shader \"Test/GISky" + std::to_string(row.passes) + "\" { SubShader { Tags { \"Queue\"=\"Background\" } ";
        // Appends the passes in order, so pass p draws colours[p].
        for (int p = 0; p < row.passes; ++p)
            text += GISkyPass(colours[p]);
        text += "} }";
        Shader* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        ASSERT_TRUE(shader->IsSupported());
        auto* sky = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        sky->SetShader(shader);
        // The settings refer to the material by instance ID and not by pointer.
        render->SetSkyboxMaterial(sky->GetInstanceID());
        // Starts at -1, so a face that is never read back cannot pass as black.
        std::vector<float> texels(6 * kGIEnvironmentResolution * kGIEnvironmentResolution * 4, -1.0f);
        ASSERT_TRUE(CaptureEnvironment(kGIEnvironmentResolution, texels.data()));
        for (int face = 0; face < 6; ++face)
            for (int texel : {0, 27, 63})
            {
                // Texel is a running index within the face: at 8 texels a side, 0 and 63 are
                // opposite corners and 27 is (3, 3).
                const float* t = &texels[(size_t(face) * kGIEnvironmentResolution * kGIEnvironmentResolution + size_t(texel)) * 4];
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(t[c], row.faces[face][c], 2e-3f) << row.passes << " passes, face " << face << " texel " << texel;
                EXPECT_EQ(t[3], 1.0f);
            }
        // The capture must close its frame and give back its temporary render buffers. One left
        // over would also spoil the next row.
        EXPECT_FALSE(m_Device->IsInsideFrame());
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    }
    // Emptied before the object is destroyed, so TearDown does not meet a dangling settings
    // pointer.
    SetManagerPtrInContext(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(render);
}

// A program drawing the unit quad's positions; the fragment body decides
// the colour.
std::string GIDebugShaderText(const std::string& name, const std::string& fragment, const std::string& fragmentBinds)
{
    // Hands the quad's texture coordinate on as uv, which a fragment body may use or ignore.
    const std::string program = "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
                                "in vec2 in_TEXCOORD0;\nout vec2 uv;\n"
                                "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0; }\n#endif\n"
                                "#ifdef FRAGMENT\n#version 330\nin vec2 uv;\nlayout(location = 0) out vec4 SV_Target0;\n" +
                                fragment + "\n#endif\n\"";
    // The fragment's own bindings go into the fragment program alone. With ZTest Always the panel
    // is drawn over whatever depth the camera left.
    return "Shader \"" + name + "\" { SubShader { Pass { Cull Off ZTest Always ZWrite Off Program \"vp\" { SubProgram \"glcore \" { " +
           "Bind \"vertex\" Vertex Bind \"texcoord\" TexCoord0 Matrix 0 [glstate_matrix_mvp] " + program +
           " } } Program \"fp\" { SubProgram \"glcore \" { " + fragmentBinds + program + " } } } } }";
}

TEST_F(GIMetaPassMesa, TheDebugViewDrawsTheSystemsAlbedoAsABorderedPanel)
{
    // Made and destroyed here, and only if no file system exists yet, because this fixture does
    // not set one up.
    bool ownFileSystem = GetFileSystem() == nullptr;
    if (ownFileSystem)
        CreateFileSystem();
    TemporaryFolder folder{"velka-gi-debug"};
    ASSERT_TRUE(folder.IsValid());
    gifixtures::SystemLayout layout; // albedo 4 x 2
    layout.hash = gifixtures::SystemAHash();
    ASSERT_TRUE(gifixtures::WriteFiles(folder.PathOf("GI"), gifixtures::SystemFiles(layout)));
    // The view's two shaders are mapped by name before it draws: one for plain colour and one that
    // shows a texture.
    ASSERT_TRUE(AddMappedShader(
                    GIDebugShaderText("Unlit/Color", "uniform vec4 _Color;\nvoid main() { SV_Target0 = _Color; }", "Vector 0 [_Color] "))
                    ->IsSupported());
    ASSERT_TRUE(AddMappedShader(GIDebugShaderText("Hidden/GIDebug/TextureUV",
                                                  "uniform sampler2D _MainTex;\nvoid main() { SV_Target0 = texture(_MainTex, uv); }",
                                                  "SetTexture 0 [_MainTex] 2D 0 "))
                    ->IsSupported());
    MeshRenderer* plane = AddPlane(gifixtures::MetaTextureShaderText("Test/MetaTextured"), MakeTexture());
    ASSERT_NE(plane, nullptr);
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    // AddPlane put the plane into kMetaSystem. The mapping is rewritten so that the plane belongs
    // to the system stored on disk, whose data the manager can load.
    EnlightenSceneMapping::Systems systems = mapping.GetSystems();
    systems[0].inputSystemHash = layout.hash;
    systems[0].radiositySystemHash = layout.hash;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    atlas.atlasHash = Hash128(0xd3bu, 0, 0, 0);
    mapping.SetData(mapping.GetRenderers(), systems, {atlas}, {});

    InitializeEnlightenRuntimeManager();
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    ASSERT_NE(manager, nullptr);
    // Comes after the new mapping and the files, which the load depends on.
    manager->LoadSceneData(folder.PathOf("GI").c_str());
    RadiositySystemData* data = manager->GetRadiosityData().GetSystemData(layout.hash);
    ASSERT_NE(data, nullptr);
    uint8_t* albedo = RadiosityData::GetAlbedoTextureData(*data);
    ASSERT_NE(albedo, nullptr);
    // Green in all eight texels. The panel's white border and the black background cannot be
    // mistaken for it.
    for (int i = 0; i < 4 * 2; ++i)
    {
        const uint8_t green[4] = {0, 255, 0, 255};
        std::memcpy(albedo + i * 4, green, 4);
    }

    GIDebugVisualisation::Initialize();
    GIDebugVisualisation* view = GIDebugVisualisation::Get();
    ASSERT_NE(view, nullptr);
    view->SetTextureType(1); // albedo
    view->SetCycleMode(true);
    // Cycling chooses the renderer and the pause holds the choice, so the plane, the mapping's one
    // renderer, stays selected while drawing.
    view->SetCyclePaused(true);
    ASSERT_EQ(view->GetSelectedRenderer(), plane->GetInstanceID());

    GfxRenderTargetSetup target{};
    target.color[0] = m_Color;
    target.depth = m_Depth;
    target.colorCount = 1;
    // The target is a flat surface, so no cube face is chosen.
    target.cubemapFace = -1;
    m_Device->SetRenderTargets(target);
    m_Device->SetViewport(RectT<int>(0, 0, kMesaPictureSize, kMesaPictureSize));
    const float black[4] = {0, 0, 0, 1};
    // Black everywhere, so the probes outside the border show whether the view drew beyond its
    // panel.
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    Velka::GameObject* go = CreateGameObject("camera", "Transform", nullptr);
    VelkaStr error;
    auto* camera = static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    ASSERT_NE(camera, nullptr) << error;
    GIDebugVisualisation::RenderForCamera(*camera);
    const std::vector<uint8_t> pixels = ReadBack();
    // The view keeps a texture after drawing, which proves that it found data for the selected
    // system.
    EXPECT_NE(view->GetTexture(), nullptr);

    // 64 x 64 with a 4 x 2 texture: the panel is 54 x 27 at (5, 5) inside
    // its white border at (4, 4), 56 x 29; the rest stays black. Viewport
    // coordinates: rows counted from the bottom, as the read-back's.
    auto pixel = [&](int x, int y) {
        // Four bytes per pixel, row by row. Alpha is replaced by 255 and takes no part in the
        // comparison.
        const uint8_t* p = &pixels[(size_t(y) * kMesaPictureSize + size_t(x)) * 4];
        return ColorRGBA32(p[0], p[1], p[2], 255);
    };
    // Probes sit on both sides of the edges. The panel ends at 5 + 54 - 1 = 58 and 5 + 27 - 1 =
    // 31, the border at 59 and 32, and (60, 33) is the first pixel beyond the corner. The height
    // follows from the texture: 54 x 2 / 4 = 27.
    struct Probe
    {
        int x, y;
        ColorRGBA32 colour;
    } probes[] = {
        {4, 4, {255, 255, 255, 255}}, {59, 32, {255, 255, 255, 255}}, {4, 20, {255, 255, 255, 255}},
        {5, 5, {0, 255, 0, 255}},     {30, 18, {0, 255, 0, 255}},     {58, 31, {0, 255, 0, 255}},
        {3, 3, {0, 0, 0, 255}},       {60, 33, {0, 0, 0, 255}},       {30, 50, {0, 0, 0, 255}},
    };
    for (const Probe& p : probes)
    {
        const ColorRGBA32 got = pixel(p.x, p.y);
        EXPECT_TRUE(std::abs(int(got.r) - int(p.colour.r)) <= 2 && std::abs(int(got.g) - int(p.colour.g)) <= 2 &&
                    std::abs(int(got.b) - int(p.colour.b)) <= 2)
            << "(" << p.x << ", " << p.y << "): " << int(got.r) << " " << int(got.g) << " " << int(got.b);
    }
    // Reverse order of creation: the view first, then the manager whose data it shows, then the
    // file system.
    GIDebugVisualisation::Cleanup();
    CleanupEnlightenRuntimeManager();
    if (ownFileSystem)
        DestroyFileSystem();
}
} // namespace
