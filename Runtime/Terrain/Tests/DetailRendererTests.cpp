// The detail renderer: the detail shaders and their fallback, the patches
// drawn within the distance with their property block, the collect flag
// dropping far patches the same frame, billboards left out when their
// shader cannot run, density 0 and the reload of dirty patches only.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using ShaderTest::PassText;

// Indexed by render mode: 0 billboard, 1 lit mesh, 2 grass. The order must follow the mode
// numbers, because the material test looks names up by mode.
const char* const kShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                     "Hidden/TerrainEngine/Details/WavingDoublePass"};

// Renders a terrain of 64 x 10 x 64 units into an output list that the tests can inspect. A test
// adds its shaders and details first, then calls Render and reads Drawn.
class DetailRendererTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        AddObjectModelClasses({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Mesh, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        m_Mapper = MakeMapper();
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(64, 10, 64));
        m_Texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        m_Texture->Reset();
        m_Texture->InitTexture(8, 8, kTexFormatARGB32, 0);
        // A mesh matrix that keeps the whole terrain inside the clip cube.
        m_View.worldToClip.SetScale(Vector3f(0.01f, 0.01f, 0.01f));
        // The view keeps a plain pointer to the list, which is a member here and so lives as long
        // as the view does.
        m_View.output = &m_Output;
    }
    void TearDown() override
    {
        // The queued entries refer to the patch meshes and the renderer refers to the terrain
        // data, so they go in that order: list, renderer, data, texture.
        m_Output.Clear(0);
        m_Renderer.reset();
        m_Data->GetDetailDatabase().Cleanup();
        DestroySingleObject(m_Data);
        DestroySingleObject(m_Texture);
        ShaderRuntimeTest::TearDown();
        Texture::CleanupClass();
    }

    // With runnable false, the shader parses and can be found by name but has only an empty pass,
    // which stands for hardware that cannot run it.
    void AddShader(const std::string& name, bool runnable = true)
    {
        const std::string body = runnable ? PassText("") : "Pass { }";
        Shader* s =
            MakeShader("Shader \"" + name + "\" { Properties { _MainTex (\"M\", 2D) = \"white\" {} _Cutoff (\"C\", Float) = 0.5 } " +
                       "SubShader { " + body + "} }");
        m_Mapper->AddShader(*s);
    }
    void AddDetailShaders(bool billboardRuns = true)
    {
        AddShader(kShaderNames[0], billboardRuns);
        AddShader(kShaderNames[1]);
        AddShader(kShaderNames[2]);
    }
    // 8 x 8 patches of 8 samples over 64 x 64 units, count 1 everywhere, one
    // quad prototype per mode.
    void FillDetails(std::vector<int> modes)
    {
        DetailDatabase& details = m_Data->GetDetailDatabase();
        std::vector<DetailPrototype> prototypes(modes.size());
        for (size_t i = 0; i < modes.size(); ++i)
        {
            prototypes[i].renderMode = modes[i];
            prototypes[i].prototypeTexture = m_Texture;
        }
        // The order matters: SetLayers refuses a layer without a prototype and does nothing while
        // the resolution is zero, so both are set before the counts.
        details.SetDetailPrototypes(prototypes.data(), int(prototypes.size()));
        details.SetDetailResolution(64, 8);
        std::vector<int> ones(64 * 64, 1);
        for (size_t i = 0; i < modes.size(); ++i)
            details.SetLayers(0, 0, 64, 64, int(i), ones.data());
    }
    // Made on first use, because the constructor looks its shaders up. A test must add its shaders
    // before the first call, or reset m_Renderer to have them looked up again.
    DetailRenderer& Renderer()
    {
        if (!m_Renderer)
            m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(m_Data), Vector3f(0, 0, 0));
        return *m_Renderer;
    }
    void Render(const Vector3f& position, float distance, bool collect = true, float density = 1.0f)
    {
        // Cleared first, so Drawn shows this frame only. Pointers from an earlier Drawn must not
        // be used after this.
        m_Output.Clear(0);
        // Only the position changes and the clip matrix stays as it was, so the distance alone
        // decides which patches are drawn.
        m_View.position = position;
        Renderer().Render(m_View, distance, 3, density, collect);
    }
    std::vector<const MeshIntermediateRenderer*> Drawn() const
    {
        std::vector<const MeshIntermediateRenderer*> out;
        for (size_t i = 0; i < m_Output.size(); ++i)
            out.push_back(static_cast<const MeshIntermediateRenderer*>(m_Output.GetRenderer(i)));
        return out;
    }
    static std::set<int> Keys(const DetailRenderer::PatchMap& map)
    {
        std::set<int> keys;
        for (const auto& entry : map)
            keys.insert(entry.first);
        return keys;
    }

    ScriptMapper* m_Mapper = nullptr;
    TerrainData* m_Data = nullptr;
    Texture2D* m_Texture = nullptr;
    IntermediateRenderers m_Output;
    DetailCameraView m_View;
    std::unique_ptr<DetailRenderer> m_Renderer;
};
} // namespace

TEST_F(DetailRendererTest, MaterialsFallBackWithOneError)
{
    // Only the lit detail shader and the fallback exist, so two modes lack their shader and yet a
    // single error is expected.
    AddShader("Diffuse");
    AddShader(kShaderNames[1]);
    // The capture has to start before the renderer is made, since the error is logged while its
    // materials are set up.
    LogCapture log;
    Renderer();
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    EXPECT_EQ(std::count(
                  errors.begin(), errors.end(),
                  "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings."),
              1);
    for (int mode = 0; mode < 3; ++mode)
    {
        Velka::Material* material = Renderer().GetMaterial(mode);
        ASSERT_NE(material, nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), mode == 1 ? kShaderNames[1] : "Diffuse");
        EXPECT_EQ(material->GetHideFlags(), 61);
        // The shader's own default is 0.5, so this value must have been set on the material,
        // whichever shader it ended up with.
        EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Cutoff")), 0.375f);
    }
}

TEST_F(DetailRendererTest, NearPatchesDrawWithTheBlockAndFarOnesDropTheSameFrame)
{
    AddDetailShaders();
    FillDetails({kDetailMeshGrass, kDetailMeshLit});
    const float distance = 10.0f;
    const Vector3f near(4, 3, 4);
    Render(near, distance);
    const auto drawn = Drawn();
    ASSERT_FALSE(drawn.empty());
    std::set<const Mesh*> meshes;
    for (const MeshIntermediateRenderer* r : drawn)
    {
        const Mesh* mesh = r->GetMesh();
        ASSERT_NE(mesh, nullptr);
        meshes.insert(mesh);
        // Measured to the nearest point of the mesh's box, not its centre, so a large patch is
        // drawn as soon as its edge comes within reach.
        EXPECT_LE(CalculateSqrDistance(near, mesh->GetLocalAABB()), distance * distance);
        EXPECT_EQ(r->GetLayer(), 3);
        EXPECT_EQ(r->GetShadowCastingMode(), kShadowCastingOff);
        EXPECT_TRUE(r->GetReceiveShadows());
        EXPECT_EQ(r->GetLightmapIndexInt(kStaticLightmap), -1);
        const MaterialPropertyBlock* block = r->GetCustomProperties();
        ASSERT_NE(block, nullptr);
        const Vector4f* camera = block->FindVector(FastPropertyName("_CameraPosition"));
        ASSERT_NE(camera, nullptr);
        // The fourth component carries one over the squared distance: a distance of 10 gives 0.01.
        EXPECT_FLOAT_EQ(camera->w, 1.0f / 100.0f);
        const Vector4f* wave = block->FindVector(FastPropertyName("_WaveAndDistance"));
        ASSERT_NE(wave, nullptr);
        // The lit mode is recognised by its material, because the drawn entry does not record a
        // render mode.
        const bool lit = PPtr<Velka::Material>(r->GetMaterial(0)).GetInstanceID() == Renderer().GetMaterial(1)->GetInstanceID();
        // Lit details get 0 here and the others 0.5 x 6 = 3, while the y component is 0.2 for
        // both.
        EXPECT_FLOAT_EQ(wave->z, lit ? 0.0f : 0.5f * 6.0f);
        EXPECT_FLOAT_EQ(wave->y, 0.5f * 0.4f);
    }
    // Equal sizes mean that no patch mesh was queued twice.
    EXPECT_EQ(meshes.size(), drawn.size());
    // Patch (0, 0) is under the camera: drawn in both modes.
    EXPECT_EQ(Keys(Renderer().GetPatches(kDetailMeshGrass)).count(0), 1u);
    // The ID is kept rather than the pointer, because the next render destroys the mesh and the ID
    // can still be looked up afterwards.
    const int nearMeshID = Renderer().GetPatches(kDetailMeshGrass).at(0).mesh->GetInstanceID();
    // No billboard prototype: looked up, but never given a mesh.
    for (const auto& [key, patch] : Renderer().GetPatches(kDetailBillboard))
        EXPECT_TRUE(patch.meshMissing);

    // Beyond every patch by more than the distance: nothing drawn, and the
    // patches near the old place lose their meshes in this frame.
    Render(Vector3f(200, 3, 200), distance);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Keys(Renderer().GetPatches(kDetailMeshGrass)).count(0), 0u);
    EXPECT_EQ(Object::IDToPointer(nearMeshID), nullptr);
}

// Without collect the distance limits the drawing but not the building: all 8 x 8 patches get an
// entry in the first frame.
TEST_F(DetailRendererTest, WithoutCollectEveryPatchIsBuiltButOnlyNearOnesDraw)
{
    AddDetailShaders();
    FillDetails({kDetailMeshGrass});
    Render(Vector3f(4, 3, 4), 10.0f, false);
    EXPECT_EQ(Renderer().GetPatches(kDetailMeshGrass).size(), 64u);
    const size_t drawn = Drawn().size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 64u);
    // Kept from frame to frame without collect.
    Render(Vector3f(200, 3, 200), 10.0f, false);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Renderer().GetPatches(kDetailMeshGrass).size(), 64u);
}

TEST_F(DetailRendererTest, BillboardsNeedARunnableShader)
{
    for (bool runs : {true, false})
    {
        SCOPED_TRACE(runs);
        // The renderer keeps the shaders it found when it was made, so each round needs a new one
        // to see the shader just added.
        m_Renderer.reset();
        AddDetailShaders(runs);
        FillDetails({kDetailBillboard, kDetailMeshGrass});
        Render(Vector3f(4, 3, 4), 10.0f);
        const auto hasMesh = [](const DetailRenderer::PatchMap& map) {
            return std::any_of(map.begin(), map.end(), [](const auto& entry) { return entry.second.mesh != nullptr; });
        };
        EXPECT_EQ(hasMesh(Renderer().GetPatches(kDetailBillboard)), runs);
        // With a shader that cannot run, billboard patches are not even looked up, so the map
        // stays empty rather than filling with entries marked missing.
        EXPECT_TRUE(Renderer().GetPatches(kDetailBillboard).empty() || runs);
        // Grass shares the patches with the billboards and must not be affected by their shader.
        EXPECT_TRUE(hasMesh(Renderer().GetPatches(kDetailMeshGrass)));
    }
}

TEST_F(DetailRendererTest, DensityZeroMarksPatchesMissing)
{
    AddDetailShaders();
    FillDetails({kDetailMeshGrass});
    Render(Vector3f(4, 3, 4), 10.0f, true, 0.0f);
    EXPECT_TRUE(Drawn().empty());
    ASSERT_FALSE(Renderer().GetPatches(kDetailMeshGrass).empty());
    for (const auto& [key, patch] : Renderer().GetPatches(kDetailMeshGrass))
    {
        // An empty result is remembered: the patch counts as initialised with its mesh missing, so
        // later frames do not try to build it again.
        EXPECT_TRUE(patch.meshMissing);
        EXPECT_TRUE(patch.initialised);
    }
    // Still missing at full density until the details are reloaded.
    Render(Vector3f(4, 3, 4), 10.0f, true, 1.0f);
    EXPECT_TRUE(Drawn().empty());
    Renderer().ReloadAllDetails();
    Render(Vector3f(4, 3, 4), 10.0f, true, 1.0f);
    EXPECT_FALSE(Drawn().empty());
}

TEST_F(DetailRendererTest, DirtyPatchesAloneAreRebuilt)
{
    AddDetailShaders();
    FillDetails({kDetailMeshGrass});
    // The far corner is 60 x 1.414, about 85 units away, so a distance of 100 reaches every patch.
    Render(Vector3f(4, 3, 4), 100.0f);
    const auto& patches = Renderer().GetPatches(kDetailMeshGrass);
    ASSERT_EQ(patches.size(), 64u);
    const int kept = patches.at(1).mesh->GetInstanceID();
    // Key 9 is patch (1, 1), since 1 + 1 x 8 = 9.
    const int dropped = patches.at(9).mesh->GetInstanceID();
    m_Data->GetDetailDatabase().GetPatches()[9].dirty = true;
    Renderer().ReloadDirtyDetails();
    // The flags are cleared only after the renderer has read them; the other way round, no patch
    // would be rebuilt.
    m_Data->GetDetailDatabase().ResetDirtyDetails();
    EXPECT_EQ(Object::IDToPointer(dropped), nullptr);
    // The reload only drops the entry. The mesh is built again by the next render that needs the
    // patch.
    EXPECT_EQ(patches.count(9), 0u);
    EXPECT_EQ(patches.at(1).mesh->GetInstanceID(), kept);
    Render(Vector3f(4, 3, 4), 100.0f);
    ASSERT_EQ(patches.count(9), 1u);
    EXPECT_NE(patches.at(9).mesh, nullptr);
    EXPECT_EQ(patches.at(1).mesh->GetInstanceID(), kept);
}

// After a new resolution every key names its own patch again: a render
// left from the old grid is built anew rather than drawn in another place.
TEST_F(DetailRendererTest, ANewResolutionRebuildsThePatchesItsKeysName)
{
    AddDetailShaders();
    FillDetails({kDetailMeshGrass});
    // Without collect, the renders of all 64 old patches are still there when the grid changes.
    Render(Vector3f(4, 3, 4), 100.0f, false);
    DetailDatabase& details = m_Data->GetDetailDatabase();
    // The grid goes from 8 x 8 to 4 x 4 patches, so keys change meaning: 9 was patch (1, 1) and is
    // now patch (1, 2).
    details.SetDetailResolution(32, 8);
    std::vector<int> ones(32 * 32, 1);
    details.SetLayers(0, 0, 32, 32, 0, ones.data());
    Render(Vector3f(4, 3, 4), 100.0f, false);
    const auto& patches = Renderer().GetPatches(kDetailMeshGrass);
    ASSERT_FALSE(patches.empty());
    for (const auto& [key, patch] : patches)
        if (key < 16)
        {
            EXPECT_EQ(key, patch.x + patch.z * 4);
            ASSERT_NE(patch.mesh, nullptr);
            // The mesh lies on its own patch: 16 units a side now.
            const AABB& box = patch.mesh->GetLocalAABB();
            // The 2 units on each side leave room for the quads' own width. For patch column 1 the
            // range is 14 ... 34, so a mesh left from the old column 1, centred near 12, would
            // fail.
            EXPECT_GE(box.GetCenter().x, patch.x * 16.0f - 2.0f);
            EXPECT_LE(box.GetCenter().x, patch.x * 16.0f + 18.0f);
        }
}
