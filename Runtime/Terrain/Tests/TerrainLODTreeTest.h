// The scene of the LOD-group tree tests: a terrain with tree rendering on,
// a camera whose cull takes the terrain's trees, a wind asset, and a
// SpeedTree-like prefab of two mesh LODs and a billboard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

// Tests build trees with Prefab, place them with Plant, cull with CullFrom and read the outcome
// through VisibleParts or the returned results; NextFrame moves time and wind on. The terrain is
// set up by hand and culled through replaced camera hooks, so no full player loop is needed.
class TerrainLODTreeTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Has to come before the derivation order is built and before the first object is
        // produced, as both depend on the registered classes.
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Mesh, &RegisterClass_Renderer,
                               &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer, &RegisterClass_BillboardAsset,
                               &RegisterClass_BillboardRenderer, &RegisterClass_LODGroup, &RegisterClass_TimeManager,
                               &RegisterClass_WindZone, &RegisterClass_SpeedTreeWindAsset, &RegisterTerrainModuleClasses});
        Velka::DerivationOrder::Build();
        Terrain::InitializeClass();
        BillboardRenderer::InitializeClass();
        DestroyBillboardBatchManager();
        CreateRendererScene();
        CreateLODGroupManager();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        // Code that asks the context for the time manager now gets this instance, whose clocks
        // NextFrame sets directly.
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        CreateSpeedTreeWindManager();
        m_Mapper = MakeMapper();
        m_Mapper->AddShader(
            *MakeShader("Shader \"Hidden/TerrainEngine/BillboardTree\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } "
                        "SubShader { " +
                        ShaderTest::PassText("") + "} }"));
        // The shader declares _WindQuality with a default of 0; TreeMaterial sets the value for
        // each material it makes.
        m_Shader =
            MakeShader("Shader \"Tree\" { Properties { _WindQuality (\"W\", Float) = 0 } SubShader { " + ShaderTest::PassText("") + "} }");
        m_WindAsset =
            static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
        m_WindAsset->Reset();
        m_WindAsset->AwakeFromLoad(kDefaultAwakeFromLoad);

        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        // The 100 by 100 ground is what TreeAt divides by; change both together.
        m_Data->GetHeightmap().SetSize(Vector3f(100, 10, 100));
        // Left inactive: an active terrain would make its splat materials.
        Velka::GameObject* go = CreateGameObject("Terrain", nullptr);
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        AddComponentWithRequirements(*go, CLASS_ID(Transform), nullptr, &error);
        m_Terrain = static_cast<Terrain*>(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error));
        ASSERT_NE(m_Terrain, nullptr) << error;
        m_Terrain->SetTerrainData(m_Data);
        m_Terrain->SetRenderFlags(kTerrainRenderTrees);
        m_Data->AddUser(go);
        // Makes the terrain known to the manager that the culling hook walks; TearDown removes it
        // again.
        m_Manager.AddTerrain(*m_Terrain);

        Velka::GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
        m_Camera = cameraObject->QueryComponent<Camera>();
        ASSERT_NE(m_Camera, nullptr);
        m_Camera->SetFov(60);
        // Begins with the default culling hooks and replaces the two that concern terrains; the
        // rest of the cull runs as usual.
        CameraCullingHooks culling = DefaultCameraCullingHooks();
        // Neither lambda captures anything: they reach the manager through GetITerrainManager, so
        // a cull finds the terrain once SetITerrainManager has been called below.
        culling.hasTerrainManager = [] { return GetITerrainManager() != nullptr; };
        culling.cullTerrains = [](Camera& camera, CullResults& results) {
            GetITerrainManager()->CullAllTerrains(camera, results.sceneCullingParameters);
        };
        // Saved before the group is changed, so that TearDown can restore the whole set.
        m_SavedHooks = GetCameraHooks();
        SetCameraHookGroup(&CameraHooks::culling, culling);
        SetITerrainManager(&m_Manager);
    }
    void TearDown() override
    {
        // The hooks and the global manager pointer go first, so that nothing can cull the terrain
        // while it is taken apart.
        SetCameraHooks(m_SavedHooks);
        SetITerrainManager(nullptr);
        m_Manager.RemoveTerrain(*m_Terrain);
        // Drops the terrain's renderers while the LOD group manager and the renderer scene still
        // exist.
        m_Terrain->FlushRenderers();
        m_Data->GetTreeDatabase().Cleanup();
        Terrain::CleanupClass();
        DestroySpeedTreeWindManager();
        DestroyBillboardBatchManager();
        BillboardRenderer::CleanupClass();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        ReleaseRenderManager();
        ShaderRuntimeTest::TearDown();
        // These two were created before the terrain and its renderers, and go last, in the reverse
        // order of their creation.
        DestroyLODGroupManager();
        DestroyRendererScene();
    }

    // Adds a component by its static type. The class ID comes from T itself, which is why a static
    // cast is enough; T must be among the classes registered in SetUp. A failure is recorded and
    // null returned, so a caller that uses the result directly would crash after the message.
    template<class T>
    static T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* added = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(added, nullptr) << error.c_str();
        return added;
    }
    // Makes a new material on each call, so parts with different wind qualities don't share a
    // value.
    Velka::Material* TreeMaterial(float windQuality)
    {
        Velka::Material* material = Velka::Material::CreateMaterial(m_Shader, 0);
        material->SetFloat(Corvex::FastPropertyName("_WindQuality"), windQuality);
        return material;
    }
    Velka::GameObject* Child(Velka::GameObject& root, const char* name, const Vector3f& local)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        // The parent is set before the local position, so the offset counts in the root's space
        // whatever attaching does to the transform.
        go->QueryComponentTransform()->SetParent(root.QueryComponentTransform());
        go->QueryComponentTransform()->SetLocalPosition(local);
        return go;
    }
    // Builds one LOD's renderer on its own child object: a single triangle, a material with the
    // given wind quality, and a Tree component that carries the shared wind asset.
    MeshRenderer* MeshPart(Velka::GameObject& root, const char* name, const Vector3f& local, float windQuality)
    {
        Velka::GameObject* go = Child(root, name, local);
        auto* filter = Add<MeshFilter>(*go);
        auto* renderer = Add<MeshRenderer>(*go);
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {Vector3f(-0.5f, 0, -0.5f), Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 2, 0.5f)};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        // Takes the bounds from the vertices just set: -0.5 to 0.5 along x and z, 0 to 2 along y.
        mesh->RecalculateBounds();
        filter->SetSharedMesh(mesh);
        // The slot must exist before material 0 is put in it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(TreeMaterial(windQuality)), 0);
        Add<Tree>(*go)->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(m_WindAsset));
        return renderer;
    }
    BillboardAsset* BoardAsset()
    {
        // One asset serves all billboards of a test. It is built on the first call, so a later
        // change of m_BoardIndexCount has no effect.
        if (m_BoardAsset != nullptr)
            return m_BoardAsset;
        m_BoardAsset = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
        m_BoardAsset->Reset();
        m_BoardAsset->SetWidth(2.0f);
        m_BoardAsset->SetHeight(4.0f);
        m_BoardAsset->SetImages({Vector4f(0, 0, 1, 1)}, {0});
        std::vector<uint16_t> indices(m_BoardIndexCount);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        // Repeats the quad's six indices up to the wanted count, so a count of 12 draws the same
        // quad twice. The indices stay within the four vertices.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = quad[i % 6];
        m_BoardAsset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, indices);
        // The board's wind quality is fixed at 1, whatever Prefab is given; that argument reaches
        // the mesh parts alone.
        m_BoardAsset->SetMaterial(TreeMaterial(1.0f));
        return m_BoardAsset;
    }
    // A SpeedTree-like prefab: LOD 0 and 1 mesh parts (the first one a
    // metre up the prefab's z axis), LOD 2 a billboard; group size 10.
    Velka::GameObject* Prefab(float windQuality = 1.0f, bool nearBlendsProbes = false)
    {
        Velka::GameObject* root = CreateGameObject("Tree", "Transform", nullptr);
        MeshRenderer* near = MeshPart(*root, "near", Vector3f(0, 0, 1), windQuality);
        MeshRenderer* middle = MeshPart(*root, "middle", Vector3f(0, 0, 0), windQuality);
        // Only the near part can blend light probes; the middle part has them switched off in
        // every prefab.
        near->SetUseLightProbes(nearBlendsProbes);
        middle->SetUseLightProbes(false);
        Velka::GameObject* boardObject = Child(*root, "board", Vector3f(0, 0, 0));
        auto* board = Add<BillboardRenderer>(*boardObject);
        board->SetBillboardReferenceForFiles(PPtr<BillboardAsset>(BoardAsset()));
        Add<Tree>(*boardObject)->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(m_WindAsset));
        auto* group = Add<LODGroup>(*root);
        group->SetSize(10.0f);
        // Each LOD holds one renderer, in the order near, middle, board. VisibleParts names the
        // tree nodes by this order, so the two have to change together.
        group->SetLODs({LOD{0.5f, 0, {LODRenderer{PPtr<Renderer>(near)}}}, LOD{0.2f, 0, {LODRenderer{PPtr<Renderer>(middle)}}},
                        LOD{0.05f, 0, {LODRenderer{PPtr<Renderer>(board)}}}});
        return root;
    }
    // A tree's index is the position of its prefab in this list. A second call replaces the
    // prototypes but appends to the trees already planted.
    void Plant(std::vector<Velka::GameObject*> prefabs, const std::vector<TreeInstance>& trees)
    {
        std::vector<TreePrototype> prototypes(prefabs.size());
        for (size_t k = 0; k < prefabs.size(); ++k)
            prototypes[k].prefab = prefabs[k];
        m_Data->GetTreeDatabase().SetTreePrototypes(prototypes.data(), int(prototypes.size()));
        for (const TreeInstance& tree : trees)
            m_Data->GetTreeDatabase().GetInstances().push_back(tree);
    }
    // Takes metres on the terrain and stores them as fractions of its size: TreeAt(50, 25) gives
    // (0.5, 0, 0.25).
    static TreeInstance TreeAt(float x, float z, int prototype = 0)
    {
        TreeInstance tree;
        tree.position = Vector3f(x / 100.0f, 0, z / 100.0f);
        tree.index = prototype;
        return tree;
    }
    // The camera at distance d before (50, 0, 50) along -z, looking +z.
    CullResults& CullFrom(float d)
    {
        // For d = 20 the camera stands at (50, 1, 30).
        m_Camera->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(50, 1, 50 - d));
        // Replaces the results of the cull before, so a reference returned earlier is no longer
        // valid after this line.
        m_Results = std::make_unique<CullResults>();
        m_Camera->Cull(*m_Results);
        // A selection is kept for a millisecond of real time: the next cull
        // chooses afresh.
        if (TreeRenderer* trees = Trees(); trees != nullptr && trees->GetLODGroupManager() != nullptr)
            trees->GetLODGroupManager()->RemoveCameraLODData(m_Camera);
        return *m_Results;
    }
    TreeRenderer* Trees()
    {
        // Asks for the renderer set that belongs to this camera and its culling mask. There may be
        // none, for instance before a first cull, and then the answer is null.
        TerrainRendererSet* set = m_Terrain->GetRenderers(m_Camera->GetInstanceID(), m_Camera->GetCullingMask(), false);
        return set != nullptr ? set->treeRenderer.get() : nullptr;
    }
    // Which of the first instance's three renderers (near, middle, board) culling let through.
    std::string VisibleParts(const CullResults& results)
    {
        // Relies on the first three LOD tree nodes being the first tree's parts in Prefab's order.
        // Call it after a cull that made the tree renderer, as Trees() is used here without a null
        // check. The names are joined with spaces, as in "near middle", and nothing visible gives
        // an empty string.
        const char* names[3] = {"near", "middle", "board"};
        std::string out;
        for (size_t j = 0; j < 3 && j < Trees()->GetLODTreeNodes().size(); ++j)
            for (const VisibleRenderer& v : results.visibleRenderers)
                if (v.renderer == Trees()->GetLODTreeNodes()[j].renderer)
                    out += std::string(out.empty() ? "" : " ") + names[j];
        return out;
    }
    void NextFrame()
    {
        m_Now += 0.1;
        // The frame number is derived from the time; the added 0.5 keeps a sum just below a whole
        // tenth from losing a frame. The first call gives time 1.1 and frame 11.
        TimeManagerTestAccess::SetClocks(*m_Time, m_Now, m_Now, m_Now, int(m_Now * 10.0 + 0.5));
        // Runs after the clocks are set and gets the same time, so that wind and time manager
        // agree.
        GetSpeedTreeWindManager()->Update(float(m_Now));
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Shader = nullptr;
    SpeedTreeWindAsset* m_WindAsset = nullptr;
    BillboardAsset* m_BoardAsset = nullptr;
    // Six indices make one quad. A test that wants more sets this before its first Prefab call;
    // multiples of six keep the quads whole.
    size_t m_BoardIndexCount = 6;
    TimeManager* m_Time = nullptr;
    TerrainData* m_Data = nullptr;
    Terrain* m_Terrain = nullptr;
    Camera* m_Camera = nullptr;
    // Held by value while the global terrain manager pointer refers to it, so TearDown has to
    // clear that pointer before the fixture is destroyed.
    TerrainManager m_Manager;
    CameraHooks m_SavedHooks;
    std::unique_ptr<CullResults> m_Results;
    double m_Now = 1.0;
};
