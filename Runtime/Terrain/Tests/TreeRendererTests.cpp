// The tree renderer's mesh-tree half over real prefabs on the recording
// device: construction (inert without a renderable prototype, the billboard
// shader and its fallbacks), a frame's billboard cells, near billboards and
// near mesh trees drawn with the billboard material and block, and the
// frame without render textures drawing no billboards.
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using ShaderTest::PassText;

// The colour space hook is a plain function pointer and can capture nothing, so the value it
// reports lives in a global. It keeps its value between tests, so a test that installs the hook
// sets it first.
int g_ColorSpace = kGammaColorSpace;
bool TestColorSpace(int& out)
{
    out = g_ColorSpace;
    return true;
}
bool TestSRGB() { return true; }

// Tests compare the whole list of captured errors with this one string, so a second copy of the
// message or another error in the same capture fails them.
const char* const kMissingShaders =
    "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.";

class TreeRendererTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The capabilities are global and some tests turn render textures off, so each test starts
        // by turning them on again.
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderTargetMips = true;
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Texture, &RegisterClass_RenderTexture,
                               &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer,
                               &RegisterClass_TerrainData});
        // Runs after the classes above are registered and before the first object of this fixture
        // is produced.
        Velka::DerivationOrder::Build();
        m_Mapper = MakeMapper();
        // This shader is for the prefab's material only. It is not added to the mapper, so the
        // tests for missing shaders do not find it by name.
        m_Tree = MakeShader("Shader \"Tree\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) } SubShader { " + PassText("") + "} }");
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        // Tree positions are fractions of the terrain size, so with 100 along x and z a fraction
        // of 0.05 stands at 5.
        m_Data->GetHeightmap().SetSize(Vector3f(100, 10, 100));
    }
    // Takes things down in the reverse order of use: first the queue that the frames filled, then
    // the renderer that filled it, then the tree database the renderer was built over, and last
    // the render manager and the base fixture.
    void TearDown() override
    {
        // Default hooks replace those of the colour space test, which would otherwise still answer
        // in the tests after it.
        SetMathHooks(MathHooks());
        m_Output.Clear(0);
        m_Renderer.reset();
        m_Data->GetTreeDatabase().Cleanup();
        ReleaseRenderManager();
        ShaderRuntimeTest::TearDown();
    }

    // Makes a shader under the given name and puts it into the mapper, where the renderer's
    // constructor can find it. It has a _MainTex property because the billboard material carries
    // the imposter's texture there.
    void AddShader(const char* name)
    {
        Shader* shader = MakeShader(std::string("Shader \"") + name +
                                    "\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } SubShader { " + PassText("") + "} }");
        m_Mapper->AddShader(*shader);
    }
    Velka::GameObject* Prefab()
    {
        Velka::GameObject* go = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*go, MeshFilter::GetClassIDStatic(), nullptr, &error));
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, MeshRenderer::GetClassIDStatic(), nullptr, &error));
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        // One upright triangle whose corners reach all sides of the box (-0.5, 0, -0.5) to (0.5,
        // 2, 0.5). The bounds test below works out its numbers from this box.
        const Vector3f v[3] = {Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 2, 0.5f)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        // The mesh bounds come from the vertices, so this has to follow SetVertices.
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(m_Tree, 0)), 0);
        return go;
    }
    // perSpot mesh trees at each of x = 5, 15 ... 75 on z = 50 (spot by
    // spot), or a prototype without a prefab.
    void Plant(bool renderable, int perSpot = 1)
    {
        // Replaces the prototypes but appends the instances. A test that plants twice has to clear
        // the instances in between, or it ends up with sixteen trees instead of eight.
        TreePrototype prototype;
        if (renderable)
            prototype.prefab = Prefab();
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        for (int i = 0; i < 8; ++i)
            for (int k = 0; k < perSpot; ++k)
            {
                TreeInstance tree;
                // Spot i stands at 5 + 10 x i. With perSpot 100, instances 0 to 99 stand at 5, 100
                // to 199 at 15 and so on, so an instance index tells its distance.
                tree.position = Vector3f(0.05f + 0.1f * float(i), 0, 0.5f);
                m_Data->GetTreeDatabase().GetInstances().push_back(tree);
            }
    }
    // Copies the list into a std::vector, which gtest can compare and print. The order is the
    // renderer's own; tests that do not depend on it sort the copy.
    std::vector<int> NearMeshTrees() const
    {
        return std::vector<int>(m_Renderer->GetNearMeshTrees().begin(), m_Renderer->GetNearMeshTrees().end());
    }
    // The camera stands at x = 0 on the trees' own line z = 50, so a tree's distance is simply its
    // x. The clip scale of 0.001 takes the farthest tree at 75 to 0.075, well inside the clip
    // cube, so frustum culling removes none and distance alone decides how a tree is drawn.
    TreeCameraView View()
    {
        TreeCameraView view;
        view.position = Vector3f(0, 0, 50);
        // Everything in front of the clip cube's far side.
        view.worldToClip.SetScale(Vector3f(0.001f, 0.001f, 0.001f));
        view.output = &m_Output;
        return view;
    }
    // Meshes up to 20, a cross-fade band from 20 to 25, billboards from there to 60. Of the spots,
    // 5 and 15 are meshes, 25 to 55 are billboards, and 65 and 75 are past the tree distance.
    TreeRenderSettings Settings()
    {
        TreeRenderSettings settings;
        settings.treeDistance = 60;
        settings.billboardDistance = 20;
        settings.crossFadeLength = 5;
        settings.layer = 3;
        return settings;
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Tree = nullptr;
    TerrainData* m_Data = nullptr;
    // Render adds to this queue and does not empty it, so a test that draws several frames clears
    // it before each one whose entries it counts.
    IntermediateRenderers m_Output;
    // Held by the fixture so that TearDown can destroy it before the tree database it refers to is
    // cleaned up.
    std::unique_ptr<TreeRenderer> m_Renderer;
};
} // namespace

TEST_F(TreeRendererTest, ConstructionFindsTheBillboardShaderOrFallsBack)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    // A prototype without a prefab has nothing to draw. The billboard shader is present, so the
    // missing material below comes from the prototype and not from the shader.
    Plant(false);
    {
        // The capture starts before the renderer is constructed, because the shader error is
        // logged by the constructor.
        LogCapture log;
        TreeRenderer inert(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
        EXPECT_TRUE(inert.IsInert());
        EXPECT_EQ(inert.GetBillboardMaterial(), nullptr);
        inert.Render(View(), Settings());
        EXPECT_EQ(m_Output.size(), 0u);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    // Plant appends, so the first eight instances have to go before the trees are planted again
    // with a prefab.
    m_Data->GetTreeDatabase().GetInstances().clear();
    Plant(true);
    {
        LogCapture log;
        TreeRenderer renderer(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
        ASSERT_FALSE(renderer.IsInert());
        Velka::Material* material = renderer.GetBillboardMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->GetHideFlags(), 61);
        EXPECT_STREQ(material->GetShader()->GetName(), "Hidden/TerrainEngine/BillboardTree");
        ASSERT_NE(renderer.GetImposter(), nullptr);
        ASSERT_NE(renderer.GetImposter()->GetTexture(), nullptr);
        // The material has to show the very texture the imposter renders into, or the billboards
        // would not show the trees.
        EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), renderer.GetImposter()->GetTexture());
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
}

TEST_F(TreeRendererTest, MissingShadersFallBackOrDrawNoBillboards)
{
    Plant(true);
    {
        // With only the fallback in the mapper the renderer gets a usable material but still
        // reports the error. The message therefore does not mean that billboards are off.
        AddShader("Diffuse");
        LogCapture log;
        TreeRenderer renderer(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
        ASSERT_NE(renderer.GetBillboardMaterial(), nullptr);
        EXPECT_STREQ(renderer.GetBillboardMaterial()->GetShader()->GetName(), "Diffuse");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kMissingShaders});
    }
    // A mapper without either shader.
    m_Mapper = MakeMapper();
    // A new capture, so that the message from the first renderer is not counted with this one.
    LogCapture log;
    TreeRenderer renderer(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{kMissingShaders});
    EXPECT_EQ(renderer.GetBillboardMaterial(), nullptr);
    // Without a material the renderer is not inert: the frame still sorts trees by distance and
    // fills the near list, and only the billboards are left out.
    renderer.Render(View(), Settings());
    EXPECT_EQ(m_Output.size(), 0u);
    // Near trees are still listed for their own renderers; one leaf of all
    // eight trees is near, so 2 ... 5 would be near billboards.
    EXPECT_EQ(std::vector<int>(renderer.GetNearMeshTrees().begin(), renderer.GetNearMeshTrees().end()), (std::vector<int>{0, 1}));
}

// 100 trees at each of 5, 15 ... 75 from the camera, billboards from 20,
// fully from 25, none past 60. The cell limit splits them into the spots
// up to 35 and those from 45: the far cell is one billboard mesh; in the
// near cell the spots at 5 and 15 are meshes, those at 25 and 35 near
// billboards.
TEST_F(TreeRendererTest, AFrameDrawsCellsAndNearBillboardsWithTheBlock)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    // 800 trees, 100 on each of the eight spots. With only one tree per spot they all fit one
    // leaf, as in the other tests, and there would be no far cell to draw as a billboard mesh.
    Plant(true, 100);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    m_Renderer->Render(View(), Settings());
    EXPECT_FLOAT_EQ(m_Renderer->GetDistances().fullBillboardDistance, 25.0f);
    std::vector<int> meshes = NearMeshTrees();
    // Sorted because the list is not in instance order. With 200 entries, the first 0 and the last
    // 199, these are the trees at 5 and 15.
    std::sort(meshes.begin(), meshes.end());
    ASSERT_EQ(meshes.size(), 200u);
    EXPECT_EQ(meshes.front(), 0);
    EXPECT_EQ(meshes.back(), 199);
    ASSERT_EQ(m_Renderer->GetBillboardCells().size(), 1u);
    // The far cell holds the four spots from 45 to 75. The 200 trees at 65 and 75 are in it
    // although they are past the tree distance of 60: the list is the cell's, not the frame's.
    EXPECT_EQ(m_Renderer->GetBillboardCells()[0]->indices.size(), 400u);
    ASSERT_EQ(m_Output.size(), 2u);
    // The far cell is queued before the near billboards, which keeps the drawing order far to near
    // across the two meshes.
    const IntermediateRenderer* cell = m_Output.GetRenderer(0);
    const IntermediateRenderer* near = m_Output.GetRenderer(1);
    for (const IntermediateRenderer* r : {cell, near})
    {
        EXPECT_EQ(r->GetMaterial(0).GetInstanceID(), m_Renderer->GetBillboardMaterial()->GetInstanceID());
        EXPECT_EQ(r->GetLayer(), 3);
        EXPECT_EQ(r->GetShadowCastingMode(), kShadowCastingOn);
        EXPECT_TRUE(r->GetReceiveShadows());
        ASSERT_NE(r->GetCustomProperties(), nullptr);
        const Vector4f* distances = r->GetCustomProperties()->FindVector(FastPropertyName("_TreeBillboardDistances"));
        ASSERT_NE(distances, nullptr);
        // The block carries the squared tree distance, 60 x 60 = 3600.
        EXPECT_FLOAT_EQ(distances->x, 3600.0f);
        const Vector4f* position = r->GetCustomProperties()->FindVector(FastPropertyName("_TreeBillboardCameraPos"));
        ASSERT_NE(position, nullptr);
        // The camera stands at z = 50, so this shows that the view's position reached the block.
        EXPECT_FLOAT_EQ(position->z, 50.0f);
    }
    EXPECT_EQ(static_cast<const MeshIntermediateRenderer*>(cell)->GetMesh(), m_Renderer->GetBillboardCells()[0]->billboardMesh);
    const Mesh* nearMesh = static_cast<const MeshIntermediateRenderer*>(near)->GetMesh();
    ASSERT_NE(nearMesh, nullptr);
    // Four vertices for each of the 200 trees at 25 and 35.
    EXPECT_EQ(nearMesh->GetVertexCount(), 200u * 4);
    EXPECT_EQ(nearMesh->GetHideFlags(), 61);
    // Far to near: the first quad stands at 35, the last at 25.
    std::vector<Vector3f> positions(nearMesh->GetVertexCount());
    nearMesh->ExtractVertexArray(positions.data());
    // The first corner of the first quad and the last corner of the last one have exactly the
    // tree's x, so the positions carry no offset along x for the quad's width.
    EXPECT_FLOAT_EQ(positions.front().x, 35.0f);
    EXPECT_FLOAT_EQ(positions.back().x, 25.0f);

    // The next frame from the same place keeps the cell's mesh.
    Mesh* kept = m_Renderer->GetBillboardCells()[0]->billboardMesh;
    m_Output.Clear(0);
    m_Renderer->Render(View(), Settings());
    ASSERT_EQ(m_Renderer->GetBillboardCells().size(), 1u);
    // The same mesh pointer shows that an unchanged frame does not build the cell's mesh again.
    EXPECT_EQ(m_Renderer->GetBillboardCells()[0]->billboardMesh, kept);
}

TEST_F(TreeRendererTest, WithoutRenderTexturesNothingIsABillboard)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    // Turned off after construction, so the frame itself has to look at the capability and not
    // rely on what the constructor saw.
    gGraphicsCaps.hasRenderToTexture = false;
    m_Renderer->Render(View(), Settings());
    // The tree distance falls to the billboard distance: meshes up to 20.
    EXPECT_FLOAT_EQ(m_Renderer->GetDistances().treeDistance, 20.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetDistances().crossFade, 0.0f);
    // Only the trees at 5 and 15 are nearer than 20. Those from 25 on are not drawn at all,
    // neither as meshes nor as billboards.
    EXPECT_EQ(NearMeshTrees(), (std::vector<int>{0, 1}));
    EXPECT_EQ(m_Output.size(), 0u);
    EXPECT_TRUE(m_Renderer->GetBillboardCells().empty());
}

TEST_F(TreeRendererTest, RenderTexturesThatComeOrGoRemakeTheImposter)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    gGraphicsCaps.hasRenderToTexture = false;
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    // Even without render textures there is an imposter object. The pointer is kept to be compared
    // by address and is not read later, since the renderer replaces the object.
    const ImposterRenderTexture* first = m_Renderer->GetImposter();
    ASSERT_NE(first, nullptr);
    m_Renderer->Render(View(), Settings());
    // A frame with the capability unchanged keeps the imposter.
    EXPECT_EQ(m_Renderer->GetImposter(), first);
    EXPECT_EQ(m_Output.size(), 0u);

    // The trees from 20 to 60 become the near billboards.
    gGraphicsCaps.hasRenderToTexture = true;
    m_Output.Clear(0);
    m_Renderer->Render(View(), Settings());
    const ImposterRenderTexture* second = m_Renderer->GetImposter();
    // The capability differs from the one the imposter was made under, so the frame makes a new
    // one, this time with a texture.
    EXPECT_NE(second, first);
    ASSERT_NE(second->GetTexture(), nullptr);
    const FastPropertyName mainTex("_MainTex");
    // The material outlives the imposter, so its texture has to be set again whenever the imposter
    // is remade.
    EXPECT_EQ(m_Renderer->GetBillboardMaterial()->GetTexture(mainTex), second->GetTexture());
    EXPECT_FLOAT_EQ(m_Renderer->GetDistances().treeDistance, 60.0f);
    // All eight trees are in one near leaf, so there is no cell mesh, only the one mesh of near
    // billboards for the trees at 25 to 55.
    EXPECT_EQ(m_Output.size(), 1u);
    m_Output.Clear(0);
    m_Renderer->Render(View(), Settings());
    EXPECT_EQ(m_Renderer->GetImposter(), second);

    gGraphicsCaps.hasRenderToTexture = false;
    m_Output.Clear(0);
    m_Renderer->Render(View(), Settings());
    // The change the other way also makes a new imposter, and the tree distance falls back so that
    // no billboards are queued.
    EXPECT_NE(m_Renderer->GetImposter(), second);
    EXPECT_EQ(m_Output.size(), 0u);
}

TEST_F(TreeRendererTest, AddedTreesJoinTheCellsOrRebuildThem)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    auto& instances = m_Data->GetTreeDatabase().GetInstances();
    TreeInstance tree;
    tree.position = Vector3f(0.02f, 0, 0.5f);
    // The instance goes into the database first. AddTreeInstance takes no argument, so it can only
    // pick the tree up from the list.
    instances.push_back(tree);
    m_Renderer->AddTreeInstance();
    m_Renderer->Render(View(), Settings());
    // The new tree stands at 2, nearer than all others, yet comes last: it has joined the existing
    // cell behind the trees already there, and the list is not sorted by distance.
    EXPECT_EQ(NearMeshTrees(), (std::vector<int>{0, 1, 8}));
    m_Renderer->InvalidateTrees();
    // Invalidating empties the near list at once, without waiting for the next frame, so nobody
    // reads indices from the old cells.
    EXPECT_TRUE(m_Renderer->GetNearMeshTrees().empty());
    EXPECT_TRUE(m_Renderer->TakeRebuildFlag());
    // Taking the flag also clears it, so one rebuild is reported once.
    EXPECT_FALSE(m_Renderer->TakeRebuildFlag());
}

// Billboard colours are packed for the colour space: a switch rebuilds
// every cell mesh, with the colours converted.
TEST_F(TreeRendererTest, AColourSpaceSwitchRebuildsTheCellMeshes)
{
    MathHooks hooks;
    hooks.playerSettingsColorSpace = &TestColorSpace;
    hooks.deviceSupportsSRGB = &TestSRGB;
    // The hooks have to be in place before the first frame, which packs the colours for whatever
    // space they report.
    SetMathHooks(hooks);
    g_ColorSpace = kGammaColorSpace;
    AddShader("Hidden/TerrainEngine/BillboardTree");
    // As in the frame test, 100 trees per spot are needed to get a far cell that has a mesh. All
    // trees get the same colour, so the first vertex stands for the whole mesh.
    Plant(true, 100);
    for (TreeInstance& tree : m_Data->GetTreeDatabase().GetInstances())
        tree.color = ColorRGBA32(128, 128, 128, 255);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    // Draws a frame and returns the cell mesh's instance ID with its first vertex colour. An ID is
    // returned and not a pointer because the mesh may be destroyed by the next frame. Without a
    // cell or mesh it gives 0 and a default colour, so the test fails at a check and does not
    // crash.
    const auto cellColour = [&] {
        m_Output.Clear(0);
        m_Renderer->Render(View(), Settings());
        EXPECT_EQ(m_Renderer->GetBillboardCells().size(), 1u);
        const Mesh* mesh = m_Renderer->GetBillboardCells().empty() ? nullptr : m_Renderer->GetBillboardCells()[0]->billboardMesh;
        std::vector<ColorRGBA32> colours(mesh != nullptr ? mesh->GetVertexCount() : 0);
        if (mesh != nullptr)
            mesh->ExtractColorArray(colours.data());
        return std::make_pair(mesh != nullptr ? mesh->GetInstanceID() : 0, colours.empty() ? ColorRGBA32() : colours[0]);
    };
    const auto [gammaMesh, gamma] = cellColour();
    // In gamma space the byte is stored as it is.
    EXPECT_EQ(gamma.r, 128);
    g_ColorSpace = kLinearColorSpace;
    const auto [linearMesh, linear] = cellColour();
    EXPECT_NE(linearMesh, gammaMesh);
    // The mesh of the old colour space is destroyed and not only dropped, so switching back and
    // forth does not pile up meshes.
    EXPECT_EQ(Object::IDToPointer(gammaMesh), nullptr);
    // The channel is converted to linear and rounded back to a byte: 128 / 255 is about 0.502,
    // which is about 0.216 in linear, or 55.
    EXPECT_EQ(linear.r, uint8_t(GammaToLinearSpace(128.0f / 255.0f) * 255.0f + 0.5f));
    // Staying linear keeps the mesh.
    EXPECT_EQ(cellColour().first, linearMesh);
}

// Every mesh tree has its renderer from the arena; a frame rewrites the
// near ones' blocks: whole trees before the billboard start cast shadows,
// trees in the cross-fade band are squashed toward the billboard and cast
// none. Culling gets the near ones' nodes and bounds.
TEST_F(TreeRendererTest, NearMeshTreesCarryTheirBlocks)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    auto& instances = m_Data->GetTreeDatabase().GetInstances();
    // Instance 8 in the band at 22.5, instance 9 scaled to nothing at 10.
    TreeInstance band;
    // 22.5 is the middle of the band from 20 to 25, where the fade is 0.5 whichever way it is
    // counted.
    band.position = Vector3f(0.225f, 0, 0.5f);
    band.color = ColorRGBA32(255, 128, 64, 255);
    band.lightmapColor = ColorRGBA32(255, 127, 255, 255);
    band.widthScale = 2;
    instances.push_back(band);
    TreeInstance flat;
    flat.position = Vector3f(0.1f, 0, 0.5f);
    // A tree without height has nothing to draw but still takes part: it gets a renderer and is
    // listed as near. Only its scene node tells culling to leave it out.
    flat.heightScale = 0;
    instances.push_back(flat);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    // All ten trees have a renderer before any frame is drawn, including those past the tree
    // distance. A frame only chooses among them.
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(m_Renderer->GetMeshTreeRenderer(i), nullptr) << i;
    EXPECT_GE(m_Renderer->GetArena().GetChunkCount(), 1u);

    TreeRenderSettings settings = Settings();
    // The same wind everywhere, whatever box is passed. The direction along +x is what bends the
    // tree, and w is a value of its own that the check below finds again in the block.
    settings.windAt = [](const AABB&) { return Vector4f(1, 0, 0, 0.5f); };
    m_Renderer->Render(View(), settings);
    std::vector<int> near = NearMeshTrees();
    std::sort(near.begin(), near.end());
    // Near are the trees at 5, 15, 22.5 and 10. The band tree still counts as a mesh, because it
    // becomes a full billboard only at 25.
    EXPECT_EQ(near, (std::vector<int>{0, 1, 8, 9}));
    // The wind reaches the block and leans the tree downwind.
    const Vector4f* wind = m_Renderer->GetMeshTreeRenderer(1)->GetCustomProperties()->FindVector(FastPropertyName("_Wind"));
    ASSERT_NE(wind, nullptr);
    EXPECT_FLOAT_EQ(wind->w, 0.5f);
    const Matrix4x4f* bend =
        m_Renderer->GetMeshTreeRenderer(1)->GetCustomProperties()->FindMatrix(FastPropertyName("_TerrainEngineBendTree"));
    ASSERT_NE(bend, nullptr);
    EXPECT_GT(bend->MultiplyVector3(Vector3f(0, 1, 0)).x, 0.0f);
    const FastPropertyName squash("_SquashAmount");
    TreeMeshIntermediateRenderer* whole = m_Renderer->GetMeshTreeRenderer(1);
    ASSERT_NE(whole->GetCustomProperties(), nullptr);
    // At 15 the tree is before the billboard start, so the fade is 1 and nothing is squashed.
    EXPECT_FLOAT_EQ(*whole->GetCustomProperties()->FindFloat(squash), 1.0f);
    EXPECT_EQ(whole->GetShadowCastingMode(), kShadowCastingOn);
    EXPECT_EQ(whole->GetLayer(), 3);
    TreeMeshIntermediateRenderer* fading = m_Renderer->GetMeshTreeRenderer(8);
    // Squash runs from 0.04 to 1 with the fade: 0.04 + 0.96 x 0.5 = 0.52.
    EXPECT_NEAR(*fading->GetCustomProperties()->FindFloat(squash), 0.52f, 1e-4f);
    EXPECT_EQ(fading->GetShadowCastingMode(), kShadowCastingOff);
    EXPECT_FALSE(fading->GetReceiveShadows());
    ColorRGBAf colour;
    ASSERT_TRUE(fading->GetCustomProperties()->GetColor(FastPropertyName("_TreeInstanceColor"), colour));
    // The tree's green of 128 scaled by the lightmap byte 127 gives 64, the same numbers as in the
    // rules test.
    EXPECT_NEAR(colour.g, 64.0f / 255.0f, 1e-5f);
    const Vector4f* scale = fading->GetCustomProperties()->FindVector(FastPropertyName("_TreeInstanceScale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->x, 2.0f);
    // Squash plane w: tree width 0.95 x width scale 2 x 0.5 x the imposter's squash factor.
    const Vector4f* plane = fading->GetCustomProperties()->FindVector(FastPropertyName("_SquashPlaneNormal"));
    ASSERT_NE(plane, nullptr);
    EXPECT_FLOAT_EQ(plane->z, 1.0f);
    EXPECT_GT(plane->w, 0.0f);
    // 0.95 x 2 x 0.5 is 0.95, and the imposter's squash factor can only make it smaller, so 0.95
    // is the upper limit.
    EXPECT_LE(plane->w, 0.95f);
    EXPECT_EQ(fading->GetMaterialCount(), 1);
    EXPECT_EQ(fading->GetMaterial(0).GetInstanceID(), m_Data->GetTreeDatabase().GetPrototypes()[0].materials[0]->GetInstanceID());

    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    // Reads the near list of the last frame, so it has to follow Render. Only the four near trees
    // get a node, not all ten, and the node and the bounds of a tree share the same index.
    m_Renderer->CollectSceneNodes(nodes, bounds);
    ASSERT_EQ(nodes.size(), 4u);
    ASSERT_EQ(bounds.size(), 4u);
    for (size_t k = 0; k < nodes.size(); ++k)
    {
        const auto* r = static_cast<const TreeMeshIntermediateRenderer*>(nodes[k].renderer);
        EXPECT_EQ(nodes[k].layer, 3u);
        // The flat tree keeps its place in both arrays and is only marked, so nodes and bounds
        // stay in step.
        EXPECT_EQ(nodes[k].pendingRemoval, r->GetInstanceIndex() == 9) << r->GetInstanceIndex();
        if (r->GetInstanceIndex() == 8)
        {
            // Prototype box (-0.5, 0, -0.5) ... (0.5, 2, 0.5) at x 22.5 times (2, 1, 2).
            EXPECT_FLOAT_EQ(bounds[k].CalculateMin().x, 21.5f);
            EXPECT_FLOAT_EQ(bounds[k].CalculateMax().x, 23.5f);
            EXPECT_FLOAT_EQ(bounds[k].CalculateMax().y, 2.0f);
        }
    }
}

// A tree mesh destroyed while its renderers live: they stop drawing it, and
// the rebuilt set leaves its trees without renderers.
TEST_F(TreeRendererTest, ADestroyedTreeMeshLeavesItsTreesOut)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    TreeMeshIntermediateRenderer* renderer = m_Renderer->GetMeshTreeRenderer(0);
    ASSERT_NE(renderer, nullptr);
    Mesh* mesh = renderer->GetMesh();
    ASSERT_NE(mesh, nullptr);
    DestroySingleObject(mesh);
    // The renderer learns of the destruction at once, before any frame, so it holds no pointer to
    // a dead mesh.
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    // The renderer pointer fetched above is not used after this call, since the rebuilt set has no
    // renderer for that tree.
    m_Renderer->InvalidateTrees();
    m_Renderer->Render(View(), Settings());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m_Renderer->GetInstanceMap()[size_t(i)], -1) << i;
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    m_Renderer->CollectSceneNodes(nodes, bounds);
    EXPECT_TRUE(nodes.empty());
}

// A tree mesh that comes back under its instance ID (unloaded and loaded
// again) is what the living mesh-tree renderers draw from the next frame,
// placed where they were; a frame with the same mesh changes nothing.
TEST_F(TreeRendererTest, ATreeMeshLoadedAgainReachesTheMeshTreeRenderers)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    Mesh* old = m_Renderer->GetMeshTreeRenderer(0)->GetMesh();
    ASSERT_NE(old, nullptr);
    // ID and bounds are copied now, because the mesh cannot be asked once it is destroyed.
    const int id = old->GetInstanceID();
    const AABB placed = m_Renderer->GetMeshTreeRenderer(3)->GetCachedWorldAABB();
    DestroySingleObject(old);
    // Unlike the test before, nothing is invalidated here. The frame has to keep the renderers
    // without a mesh, so that they are still there when the mesh comes back.
    m_Renderer->Render(View(), Settings());
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(0)->GetMesh(), nullptr);

    // Passing the old ID, where the other meshes pass 0, makes this object stand for the same mesh
    // as before.
    auto* again = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), id, kMemBaseObject, kObjectCreationLocked));
    ASSERT_EQ(again->GetInstanceID(), id);
    again->Reset();
    // A different shape from the prefab's triangle on purpose: if the renderers were placed anew
    // from this mesh, the bounds compared below would change.
    const Vector3f v[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const uint16_t tri[3] = {0, 1, 2};
    again->SetVertices(v, 3);
    again->SetSubMeshCount(1, false);
    again->SetIndices(tri, 3, 0, kPrimitiveTriangles);
    m_Renderer->Render(View(), Settings());
    for (int i = 0; i < 8; ++i)
    {
        TreeMeshIntermediateRenderer* renderer = m_Renderer->GetMeshTreeRenderer(i);
        ASSERT_NE(renderer, nullptr) << i;
        EXPECT_EQ(renderer->GetMesh(), again) << i;
    }
    // Centre and extent are still those taken before the mesh was destroyed: only the mesh pointer
    // is exchanged.
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(3)->GetCachedWorldAABB().GetCenter(), placed.GetCenter());
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(3)->GetCachedWorldAABB().GetExtent(), placed.GetExtent());
    // The prototype's cache has to follow too, since a frame can tell from it whether the mesh has
    // changed.
    EXPECT_EQ(m_Renderer->GetPrototypeCaches()[0].resolvedMesh, again);
    m_Renderer->Render(View(), Settings());
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(5)->GetMesh(), again);
    // The renderers are the mesh's users: destroying it reaches them.
    DestroySingleObject(again);
    // This works only if the exchange also registered the renderers with the new mesh. Without
    // that, tree 5 would keep a pointer to a destroyed mesh.
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(5)->GetMesh(), nullptr);
}

// The terrain's probe range: instances inside it take their own probe,
// the others blend; the same range again changes nothing.
TEST_F(TreeRendererTest, LightProbeRangeReachesTheInstanceRenderers)
{
    AddShader("Hidden/TerrainEngine/BillboardTree");
    Plant(true);
    m_Renderer = std::make_unique<TreeRenderer>(m_Data->GetTreeDatabase(), Vector3f(0, 0, 0));
    // The renderers have to start with probes on, because one in mode 0 is passed over by the
    // range, as the last part of the test shows.
    ASSERT_NE(m_Renderer->GetMeshTreeRenderer(3)->GetLightProbeMode(), 0);
    // First probe 10 and a count of 5: instance i takes probe 10 + i while i is below 5.
    m_Renderer->SetLightProbeRange(10, 5);
    const struct
    {
        // Mode 2 is the instance's own probe and mode 1 is blending, which has no index and shows
        // -1. Instances 4 and 5 are the two sides of the range's end: 4 takes probe 14, 5 blends.
        int instance, mode, index;
    } expected[] = {{0, 2, 10}, {3, 2, 13}, {4, 2, 14}, {5, 1, -1}, {7, 1, -1}};
    for (const auto& e : expected)
    {
        const TreeMeshIntermediateRenderer* r = m_Renderer->GetMeshTreeRenderer(e.instance);
        EXPECT_EQ(r->GetLightProbeMode(), e.mode) << e.instance;
        EXPECT_EQ(r->GetSpecifiedLightProbeIndex(), e.index) << e.instance;
    }
    // An empty range sends the instances that had their own probe back to blending.
    m_Renderer->SetLightProbeRange(-1, 0);
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(3)->GetLightProbeMode(), 1);
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(3)->GetSpecifiedLightProbeIndex(), -1);
    // A value the range would never give, set by hand as a marker. If the same range were applied
    // a second time it would be overwritten, so finding 99 again shows that the call returned
    // early.
    m_Renderer->GetMeshTreeRenderer(3)->SetLightProbe(2, 99);
    m_Renderer->SetLightProbeRange(-1, 0);
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(3)->GetSpecifiedLightProbeIndex(), 99);
    // A renderer without probes keeps them off.
    m_Renderer->GetMeshTreeRenderer(4)->SetLightProbe(0, -1);
    // The range now covers all eight instances, so instance 4 is inside it and keeps mode 0 only
    // because its probes are off. Its neighbour 5 takes probe 0 + 5.
    m_Renderer->SetLightProbeRange(0, 8);
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(4)->GetLightProbeMode(), 0);
    EXPECT_EQ(m_Renderer->GetMeshTreeRenderer(5)->GetSpecifiedLightProbeIndex(), 5);
}
