// Trees through the terrain and its manager: a camera's set draws its trees
// when the terrain draws them, the camera's cull takes the near mesh trees
// as its tree list, and pending changes, added, removed and replaced
// instances reach the set's tree renderer.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
using ShaderTest::PassText;

// The usual order is Plant, Cull, then Trees or Collect: Plant writes instances straight into the
// tree database, Cull brings the renderer set of m_Camera into being, and the other two read from
// that set. The camera's Transform is never moved; where the camera stands is only what Cull
// writes into its view.
class TerrainTreeDrawTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.hasRenderTargetMips = true;
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Texture, &RegisterClass_RenderTexture,
                               &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer,
                               &RegisterClass_TerrainData, &RegisterClass_Terrain});
        Velka::DerivationOrder::Build();
        Terrain::InitializeClass();
        m_Mapper = MakeMapper();
        // Trees past the mesh distance are drawn only if this shader is found by its name, so it
        // has to be in the mapper before the first Cull makes a tree renderer.
        m_Mapper->AddShader(
            *MakeShader("Shader \"Hidden/TerrainEngine/BillboardTree\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } "
                        "SubShader { " +
                        PassText("") + "} }"));
        m_Tree = MakeShader("Shader \"Tree\" { SubShader { " + PassText("") + "} }");

        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        // TreeAt divides by this 100 to get its normalized position, and the distances in the
        // tests count on it, so the two must change together.
        m_Data->GetHeightmap().SetSize(Vector3f(100, 10, 100));

        // Left inactive: an active terrain would make its splat materials.
        Velka::GameObject* go = CreateGameObject("Terrain", nullptr);
        // This comes before the Terrain component is added, so the component never sees an active
        // object.
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        AddComponentWithRequirements(*go, CLASS_ID(Transform), nullptr, &error);
        m_Terrain = static_cast<Terrain*>(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error));
        ASSERT_NE(m_Terrain, nullptr) << error;
        m_Terrain->SetTerrainData(m_Data);
        m_Terrain->SetRenderFlags(kTerrainRenderTrees);
        m_Data->AddUser(go);
        m_Manager.AddTerrain(*m_Terrain);

        Velka::GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Camera = cameraObject->QueryComponent<Camera>();
        ASSERT_NE(m_Camera, nullptr);
    }
    // The global hooks are emptied first, then the terrain leaves the manager before its renderers
    // are flushed. The base class comes last because its SetUp ran first.
    void TearDown() override
    {
        SetTreeWindSource(nullptr);
        // The global pointer may hold the address of m_Manager, which dies with the fixture; left
        // set, it would dangle into the next test.
        SetITerrainManager(nullptr);
        m_Output.Clear(0);
        m_Manager.RemoveTerrain(*m_Terrain);
        m_Terrain->FlushRenderers();
        m_Data->GetTreeDatabase().Cleanup();
        Terrain::CleanupClass();
        ReleaseRenderManager();
        ShaderRuntimeTest::TearDown();
    }

    // The mesh spans -0.5 to 0.5 in x and z and 0 to 2 in y, so its box is centred on the trunk in
    // x and z. The replacement and wind tests compute their expected numbers from this box.
    Velka::GameObject* Prefab()
    {
        Velka::GameObject* go = CreateGameObject("Tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*go, MeshFilter::GetClassIDStatic(), nullptr, &error));
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, MeshRenderer::GetClassIDStatic(), nullptr, &error));
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 2, 0.5f)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        // The bounds come from the vertices, so this has to follow SetVertices.
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(Velka::Material::CreateMaterial(m_Tree, 0)), 0);
        return go;
    }
    // A mesh-tree prototype; count trees at x = 5, 15 ... on z = 50.
    void Plant(int count)
    {
        TreePrototype prototype;
        prototype.prefab = Prefab();
        // There is one prototype, so 0 is the only valid index for an instance.
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        for (int i = 0; i < count; ++i)
            m_Data->GetTreeDatabase().GetInstances().push_back(TreeAt(5.0f + 10.0f * float(i)));
    }
    // Positions are fractions of the terrain's size: TreeAt(45) stores 0.45 and 0.5, which is x 45
    // and z 50 in the world. The fields not set here keep the defaults of TreeInstance.
    static TreeInstance TreeAt(float x)
    {
        TreeInstance tree;
        tree.position = Vector3f(x / 100.0f, 0, 0.5f);
        return tree;
    }
    // The camera stands at (x, 0, 50) and sees everything.
    void Cull(float x)
    {
        // Emptied first, so that m_Output holds the result of this cull alone.
        m_Output.Clear(0);
        TerrainCullView view;
        view.cameraID = m_Camera->GetInstanceID();
        view.cullingMask = m_Camera->GetCullingMask();
        view.position = Vector3f(x, 0, 50);
        // Scaling by 0.001 brings a tree at x 75 to 0.075, well inside the clip range of -1 to 1.
        // The matrix ignores x, so moving the camera changes distances but never pushes a tree out
        // of view.
        view.worldToClip.SetScale(Vector3f(0.001f, 0.001f, 0.001f));
        view.output = &m_Output;
        m_Manager.CullAllTerrains(view, 0xFFFFFFFFu);
    }
    // Looks the set up by the same camera id and culling mask that Cull put in the view, and gives
    // null if there is no set. Call it again after a change rather than keeping the pointer, since
    // the renderer can be replaced.
    TreeRenderer* Trees()
    {
        TerrainRendererSet* set = m_Terrain->GetRenderers(m_Camera->GetInstanceID(), m_Camera->GetCullingMask(), false);
        return set != nullptr ? set->treeRenderer.get() : nullptr;
    }
    // Pass an empty array: the manager appends to nodes, while bounds starts empty here, so
    // leftover nodes would make the size checks fail. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    size_t Collect(dynamic_array<SceneNode>& nodes)
    {
        dynamic_array<AABB> bounds(kMemTempAlloc);
        m_Manager.CollectTreeCullingData(*m_Camera, bounds, nodes);
        EXPECT_EQ(bounds.size(), nodes.size());
        EXPECT_EQ(m_Manager.GetTreeVisibilityMarks().size(), nodes.size());
        return nodes.size();
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Tree = nullptr;
    TerrainData* m_Data = nullptr;
    Terrain* m_Terrain = nullptr;
    Camera* m_Camera = nullptr;
    TerrainManager m_Manager;
    IntermediateRenderers m_Output;
};
} // namespace

TEST_F(TerrainTreeDrawTest, ATerrainDrawsItsTreesOnlyWhenItsFlagsSaySo)
{
    // The trees stand at x 5 to 75. Seen from x 0, those at 5, 15, 25, 35 and 45 are near, and
    // those at 55, 65 and 75 are not.
    Plant(8);
    struct Case
    {
        int flags;
        bool drawn;
    };
    for (const Case& c : {Case{kTerrainRenderTrees, true}, Case{kTerrainRenderAll & ~kTerrainRenderTrees, false}})
    {
        SCOPED_TRACE(c.flags);
        m_Terrain->SetRenderFlags(c.flags);
        // With the heightmap off, its patches cannot fill m_Output and hide whether the trees were
        // drawn.
        m_Terrain->SetDrawHeightmap(false);
        Cull(0);
        ASSERT_NE(Trees(), nullptr);
        dynamic_array<SceneNode> nodes(kMemTempAlloc);
        // The default distances: mesh trees nearer than 55, billboards beyond.
        EXPECT_EQ(Collect(nodes), c.drawn ? 5u : 0u);
        EXPECT_EQ(m_Output.size() != 0, c.drawn);
    }
}

TEST_F(TerrainTreeDrawTest, TheNearMeshTreesAreTheCameraTreeList)
{
    Plant(8);
    Cull(0);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    ASSERT_EQ(Collect(nodes), 5u);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(nodes[i].renderer, Trees()->GetMeshTreeRenderer(int(i)));
    // Appended to what the arrays held, the marks cover the whole list.
    dynamic_array<AABB> bounds(kMemTempAlloc);
    // Each array starts with one entry, so five near trees make six. Collect cannot be used here
    // because it brings its own empty bounds array.
    bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    nodes.clear();
    nodes.push_back(SceneNode());
    m_Manager.CollectTreeCullingData(*m_Camera, bounds, nodes);
    EXPECT_EQ(nodes.size(), 6u);
    EXPECT_EQ(bounds.size(), 6u);
    EXPECT_EQ(m_Manager.GetTreeVisibilityMarks().size(), 6u);

    // Far from every tree nothing is near; a camera without a set adds nothing.
    Cull(-200);
    // From x -200 even the closest tree, at x 5, is 205 away.
    nodes.clear();
    EXPECT_EQ(Collect(nodes), 0u);

    // The camera's own cull set-up hands them over as its tree list.
    Cull(0);
    // The camera's hook is not handed a manager, so it has to find this one through the global
    // interface.
    SetITerrainManager(&m_Manager);
    CullResults results;
    DefaultCameraCullingHooks().prepareRendererArrays(*m_Camera, results);
    const RendererCullData& list = results.sceneCullingParameters.renderers[kTreeRenderer];
    // An ASSERT, because the lines below index into the list up to entry 4.
    ASSERT_EQ(list.rendererCount, 5);
    EXPECT_EQ(list.nodes[0].renderer, Trees()->GetMeshTreeRenderer(0));
    EXPECT_EQ(list.bounds[4].GetCenter().x, Trees()->GetMeshTreeRenderer(4)->GetCachedWorldAABB().GetCenter().x);
    // All five trees may pass culling, so the output needs room for every one of them.
    EXPECT_GE(results.sceneCullingOutput.visible[kTreeRenderer].reservedSize, 5);
}

TEST_F(TerrainTreeDrawTest, PendingTreeAndHeightChangesRebuildAtTheNextCull)
{
    Plant(3);
    Cull(0);
    ASSERT_EQ(Trees()->GetInstanceMap().size(), 3u);
    for (int flag : {int(kTerrainChangedTrees), int(kTerrainChangedHeights)})
    {
        SCOPED_TRACE(flag);
        const size_t before = Trees()->GetInstanceMap().size();
        // Written past the terrain, so nothing announces the change: the next Cull must still show
        // the old count. The count goes from 3 to 4 for the first flag and from 4 to 5 for the
        // second.
        m_Data->GetTreeDatabase().GetInstances().push_back(TreeAt(45));
        Cull(0);
        EXPECT_EQ(Trees()->GetInstanceMap().size(), before);
        m_Terrain->HandleTerrainChanged(TerrainChangedFlags(flag));
        Cull(0);
        EXPECT_EQ(Trees()->GetInstanceMap().size(), before + 1);
        // The new tree was pushed last, so its index is the old count.
        EXPECT_NE(Trees()->GetMeshTreeRenderer(int(before)), nullptr);
    }
}

TEST_F(TerrainTreeDrawTest, AddedTreesReachTheSetsAndRemovedOnesLeave)
{
    Plant(0);
    Cull(0);
    ASSERT_NE(Trees(), nullptr);
    ASSERT_TRUE(Trees()->GetInstanceMap().empty());

    TreeInstance invalid = TreeAt(5);
    // Only prototype 0 exists, so the terrain must refuse this tree and leave the renderer as it
    // was.
    invalid.index = 3;
    EXPECT_FALSE(m_Terrain->AddTreeInstance(invalid));
    EXPECT_TRUE(Trees()->GetInstanceMap().empty());

    // Into an empty store: the renderer is made anew and has the tree.
    ASSERT_TRUE(m_Terrain->AddTreeInstance(TreeAt(5)));
    ASSERT_EQ(Trees()->GetInstanceMap().size(), 1u);
    EXPECT_NE(Trees()->GetMeshTreeRenderer(0), nullptr);
    // With trees: the same renderer takes one more.
    TreeRenderer* renderer = Trees();
    ASSERT_TRUE(m_Terrain->AddTreeInstance(TreeAt(15)));
    EXPECT_EQ(Trees(), renderer);
    ASSERT_EQ(Trees()->GetInstanceMap().size(), 2u);
    EXPECT_NE(Trees()->GetMeshTreeRenderer(1), nullptr);
    // The instance map grew as soon as the tree was added, but the near list that Collect reads
    // depends on the position of the last Cull.
    Cull(0);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    EXPECT_EQ(Collect(nodes), 2u);

    EXPECT_EQ(m_Terrain->RemoveTrees(Vector2f(0.9f, 0.9f), 0.01f, -1), 0);
    // Centre and radius are fractions too: 0.01 is one unit here. The tree at 0.05 is hit, while
    // its neighbour at 0.15 is ten units away and stays.
    EXPECT_EQ(m_Terrain->RemoveTrees(Vector2f(0.05f, 0.5f), 0.01f, -1), 1);
    Cull(0);
    EXPECT_EQ(Trees()->GetInstanceMap().size(), 1u);
    nodes.clear();
    EXPECT_EQ(Collect(nodes), 1u);
}

TEST_F(TerrainTreeDrawTest, AReplacedTreeIsPlacedAndSizedAsAtCreation)
{
    Plant(2);
    Cull(0);
    TreeInstance moved = TreeAt(35);
    moved.widthScale = 2;
    moved.heightScale = 3;
    m_Data->GetTreeDatabase().SetTreeInstance(1, moved);
    // Read before any Cull, so the replacement has to reach the existing renderer at once, without
    // a change flag.
    const AABB bounds = Trees()->GetMeshTreeRenderer(1)->GetCachedWorldAABB();
    // The prototype's box (-0.5 … 0.5, 0 … 2, -0.5 … 0.5) scaled at the new place.
    EXPECT_FLOAT_EQ(bounds.GetCenter().x, 35.0f);
    // The box's centre height of 1 times the height scale of 3 gives 3. Likewise the half width of
    // 0.5 times 2 gives 1, and the half height of 1 times 3 gives 3.
    EXPECT_FLOAT_EQ(bounds.GetCenter().y, 3.0f);
    EXPECT_FLOAT_EQ(bounds.GetCenter().z, 50.0f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().x, 1.0f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 3.0f);
    Cull(0);
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    ASSERT_EQ(Collect(nodes), 2u);
    EXPECT_EQ(nodes[1].renderer, Trees()->GetMeshTreeRenderer(1));
    EXPECT_FALSE(nodes[1].pendingRemoval);

    // Scaled to nothing, it keeps a renderer culling skips.
    moved.widthScale = 0;
    // The height scale is still 3; a width of zero is enough. The tree keeps its place in the
    // list, so the count stays 2 and index 1 still means this tree.
    m_Data->GetTreeDatabase().SetTreeInstance(1, moved);
    Cull(0);
    nodes.clear();
    ASSERT_EQ(Collect(nodes), 2u);
    EXPECT_TRUE(nodes[1].pendingRemoval);
}

TEST_F(TerrainTreeDrawTest, TheWindSourceReachesTheNearTreesBlocks)
{
    Plant(2);
    const Corvex::FastPropertyName wind("_Wind");
    // The pass without a source comes second, so it also shows that the wind written by the first
    // pass is replaced and does not linger.
    for (bool withSource : {true, false})
    {
        SCOPED_TRACE(withSource);
        // A wind that grows with the tree's x, so each tree shows its own.
        const TreeWindSource source = [](const AABB& bounds) { return Vector4f(bounds.GetCenter().x, 0, 2, 0.5f); };
        SetTreeWindSource(withSource ? source : nullptr);
        Cull(0);
        for (int i = 0; i < 2; ++i)
        {
            const Vector4f* got = Trees()->GetMeshTreeRenderer(i)->GetTreeBlock().FindVector(wind);
            // The property must be there without a source as well, holding zeros.
            ASSERT_NE(got, nullptr);
            // The box's centre lies at the tree's own x, so the first tree expects 5 and the
            // second 15.
            const Vector4f expected = withSource ? Vector4f(5.0f + 10.0f * float(i), 0, 2, 0.5f) : Vector4f(0, 0, 0, 0);
            for (int c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(got->GetPtr()[c], expected.GetPtr()[c]) << i << " " << c;
        }
    }
}
