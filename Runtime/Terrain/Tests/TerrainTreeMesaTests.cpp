// Terrain trees drawn by a camera on the OpenGL core device (EGL, Mesa
// llvmpipe): the camera's cull asks the terrain manager, whose tree renderer
// hands the near mesh trees to the camera's culling as its tree list, and
// the camera draws them; the trees beyond the billboard distance are drawn
// as billboards with the billboard shader, and not at all without it.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSceneTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
const ColorRGBAf kTreeSceneBackground(0.1f, 0.2f, 0.4f, 1.0f);
const ColorRGBAf kTreeColour(0.9f, 0.6f, 0.1f, 1.0f);
const ColorRGBAf kBillboardColour(0.8f, 0.1f, 0.7f, 1.0f);

// Each quad spread from its tree's base along the camera's right and the
// world's up by its second uv; one flat colour.
std::string BillboardShaderText()
{
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform vec4 _TreeBillboardCameraRight;\n"
        "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD1;\n"
        "void main() { vec3 p = in_POSITION0.xyz + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, 0.0);\n"
        "gl_Position = glstate_matrix_mvp * vec4(p, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = vec4(0.8, 0.1, 0.7, 1.0); }\n#endif\n\"";
    return "Shader \"Hidden/TerrainEngine/BillboardTree\" { Properties { _MainTex (\"T\", 2D) = \"white\" {} } SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"texcoord1\" TexCoord1 Matrix 0 [glstate_matrix_mvp] "
           "Vector 4 [_TreeBillboardCameraRight] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { " + text + " } } } } }";
}

// Mesh trees are placed by translation alone: like the terrain's tree
// shaders, this one scales by the tree's own block.
std::string TreeUnlitShaderText()
{
    const std::string text =
        "\"!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform vec4 _TreeInstanceScale;\nin vec4 in_POSITION0;\n"
        "void main() { gl_Position = glstate_matrix_mvp * vec4(in_POSITION0.xyz * _TreeInstanceScale.xyz, 1.0); }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
        "void main() { SV_Target0 = _Color; }\n#endif\n\"";
    return "Shader \"Test/TreeUnlit\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) _TreeInstanceScale (\"S\", Vector) = (1,1,1,1) } "
           "SubShader { Pass { Cull Off "
           "Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] Vector 4 [_TreeInstanceScale] " +
           text + " } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] " + text + " } } } } }";
}

// A unit box standing on the origin.
Mesh* MakeTreeBoxMesh()
{
    const Vector3f v[8] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0.5f, 1, -0.5f}, {-0.5f, 1, -0.5f},
                           {-0.5f, 0, 0.5f},  {0.5f, 0, 0.5f},  {0.5f, 1, 0.5f},  {-0.5f, 1, 0.5f}};
    const uint16_t indices[36] = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                                  3, 2, 6, 3, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    mesh->Reset();
    mesh->SetVertices(v, 8);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

class MesaTerrainTreeTest : public MesaSceneTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera(MesaSceneClasses({&RegisterClass_MeshFilter, &RegisterClass_RenderTexture, &RegisterClass_GameManager,
                                                      &RegisterClass_GlobalGameManager, &RegisterClass_LODGroup, &RegisterClass_TerrainData,
                                                      &RegisterClass_Terrain})))
            << "EGL with Mesa must start for this test";
        gGraphicsCaps.hasRenderTargetMips = true;
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InitializeShaderGlobals();
        InstallTextureHooks();
        BuiltinTextures::Create();
        CreateRendererScene();
        // Every camera hook comes back at the end: the rows' uninstall would
        // leave empty what other tests of this process find filled.
        m_SavedCameraHooks = GetCameraHooks();
        InstallHookRows(CameraHookRows());
        InstallHookRows(TerrainHookRows());
        SetITerrainManager(&m_Manager);
        Terrain::InitializeClass();
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(4, m_Mapper);
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);

        m_Shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        m_Shader->SetScriptText(VelkaStr(TreeUnlitShaderText().c_str()));
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Shader->IsSupported());

        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
        m_Data->GetHeightmap().SetResolution(33);
        m_Data->GetHeightmap().SetSize(Vector3f(100, 10, 100));
        TreePrototype prototype;
        prototype.prefab = BoxTree();
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        // One four units wide and high near the camera, one twelve units
        // beyond the billboard distance off to the right.
        for (const Vector4f& at : {Vector4f(0.5f, 0, 0.1f, 4), Vector4f(0.9f, 0, 0.8f, 12)})
        {
            TreeInstance tree;
            tree.position = Vector3f(at.x, at.y, at.z);
            tree.widthScale = at.w;
            tree.heightScale = at.w;
            m_Data->GetTreeDatabase().GetInstances().push_back(tree);
        }

        // Left inactive: an active terrain would make its splat materials.
        Velka::GameObject* go = CreateGameObject("Terrain", nullptr);
        go->Deactivate(kNormalDeactivate);
        VelkaStr error;
        AddComponentWithRequirements(*go, CLASS_ID(Transform), nullptr, &error);
        m_Terrain = static_cast<Terrain*>(AddComponentWithRequirements(*go, CLASS_ID(Terrain), nullptr, &error));
        ASSERT_NE(m_Terrain, nullptr) << error;
        m_Terrain->SetTerrainData(m_Data);
        m_Terrain->SetRenderFlags(kTerrainRenderTrees);
        m_Manager.AddTerrain(*m_Terrain);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            if (m_Terrain != nullptr)
            {
                m_Manager.RemoveTerrain(*m_Terrain);
                m_Terrain->FlushRenderers();
            }
            // The TerrainData before the rest: its cleanup destroys the maps it made.
            if (m_Data != nullptr)
            {
                m_Data->GetTreeDatabase().Cleanup();
                DestroySingleObject(m_Data);
            }
            Terrain::CleanupClass();
            SetITerrainManager(nullptr);
            SetShadersHooks(m_SavedShadersHooks);
            UninstallHookRows(TerrainHookRows());
            SetCameraHooks(m_SavedCameraHooks);
            UninstallTextureHooks();
            UninstallHookRows(MeshesHookRows());
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            RenderTexture::SetActive(nullptr);
            ReleaseRenderManager();
            DestroyRendererScene();
            if (GetRenderBufferManagerPtr() != nullptr)
            {
                GetRenderBufferManager().Cleanup();
                DestroyRenderBufferManager();
            }
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }

    Velka::GameObject* BoxTree(const ColorRGBAf& colour = kTreeColour)
    {
        Velka::GameObject* go = CreateGameObject("tree", "Transform", nullptr);
        VelkaStr error;
        auto* filter = static_cast<MeshFilter*>(AddComponentWithRequirements(*go, CLASS_ID(MeshFilter), nullptr, &error));
        auto* renderer = static_cast<MeshRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error));
        EXPECT_TRUE(filter != nullptr && renderer != nullptr) << error;
        filter->SetSharedMesh(MakeTreeBoxMesh());
        Velka::Material* material = Velka::Material::CreateMaterial(m_Shader, 0);
        material->SetColor(Corvex::FastPropertyName("_Color"), colour);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        return go;
    }

    CameraHooks m_SavedCameraHooks;
    ScriptMapper* m_Mapper = nullptr;
    ShadersHooks m_SavedShadersHooks;
    Shader* m_Shader = nullptr;
    TerrainData* m_Data = nullptr;
    Terrain* m_Terrain = nullptr;
    TerrainManager m_Manager;
};
} // namespace

TEST_F(MesaTerrainTreeTest, TheCameraDrawsNearMeshTreesAndBillboardsBeyond)
{
    // At (50, 2, 0) looking along +z: the near tree (front face at z 8)
    // covers x and y within ±0.43 of the picture; the far one (x 84 … 96,
    // y 0 … 12 at z 80) is a billboard from x 0.74 to 1, y -0.04 to 0.22.
    Camera* camera = MakeCamera(Vector3f(50, 2, 0), Quaternionf::identity(), kTreeSceneBackground);
    ASSERT_NE(camera, nullptr);
    struct Probe
    {
        float x, y;
        bool billboard;
    };
    const Probe probes[] = {{0, 0, false},       {0.3f, 0.3f, false}, {-0.3f, -0.3f, false}, {0.6f, 0, false},
                            {0.87f, 0.1f, true}, {0, 0.7f, false},    {0.87f, 0.5f, false}};
    for (bool withShader : {false, true})
    {
        if (withShader)
        {
            Shader* billboard = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            billboard->SetScriptText(VelkaStr(BillboardShaderText().c_str()));
            billboard->AwakeFromLoad(kDefaultAwakeFromLoad);
            ASSERT_TRUE(billboard->IsSupported());
            m_Mapper->AddShader(*billboard);
            m_Terrain->FlushRenderers();
        }
        // The second frame draws from the sets the first one made.
        for (int frame = 0; frame < 2; ++frame)
        {
            const std::vector<uint8_t> pixels = Frame(*camera);
            for (const Probe& p : probes)
            {
                const bool inside = std::abs(p.x) < 0.43f && std::abs(p.y) < 0.43f;
                const ColorRGBAf expected = inside ? kTreeColour : p.billboard && withShader ? kBillboardColour : kTreeSceneBackground;
                const uint8_t* pixel = PixelAt(pixels, p.x, p.y);
                EXPECT_TRUE(Near(pixel, expected, 4)) << (withShader ? "with" : "without") << " the billboard shader, frame " << frame
                                                      << " at " << p.x << ", " << p.y << ": " << Describe(pixel);
            }
        }
    }
}

TEST_F(MesaTerrainTreeTest, ALODGroupTreeShowsTheLevelItsDistanceChooses)
{
    // One tree of a prefab whose LOD 0 is a red box and LOD 1 a green one,
    // four units wide and high at (50, 0, 10); the group's size is 4 there.
    const ColorRGBAf kNearBox(0.9f, 0.1f, 0.1f, 1.0f), kFarBox(0.1f, 0.8f, 0.2f, 1.0f);
    Velka::GameObject* root = CreateGameObject("lod tree", "Transform", nullptr);
    Velka::GameObject* nearBox = BoxTree(kNearBox);
    Velka::GameObject* farBox = BoxTree(kFarBox);
    for (Velka::GameObject* part : {nearBox, farBox})
        part->QueryComponentTransform()->SetParent(root->QueryComponentTransform());
    VelkaStr error;
    auto* group = static_cast<LODGroup*>(AddComponentWithRequirements(*root, CLASS_ID(LODGroup), nullptr, &error));
    ASSERT_NE(group, nullptr) << error;
    group->SetSize(1.0f);
    group->SetLODs({LOD{0.5f, 0, {LODRenderer{PPtr<Renderer>(nearBox->QueryComponent<Renderer>())}}},
                    LOD{0.1f, 0, {LODRenderer{PPtr<Renderer>(farBox->QueryComponent<Renderer>())}}}});
    TreePrototype prototype;
    prototype.prefab = root;
    m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    m_Data->GetTreeDatabase().GetInstances().clear();
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0, 0.1f);
    tree.widthScale = tree.heightScale = 4;
    m_Data->GetTreeDatabase().GetInstances().push_back(tree);
    m_Terrain->FlushRenderers();

    // From z 0 the tree fills a third of the screen's height (LOD 1), from
    // z 4 more than half (LOD 0); the box's front face covers the centre.
    struct Case
    {
        float cameraZ;
        ColorRGBAf colour;
    };
    for (const Case& c : {Case{0.0f, kFarBox}, Case{4.0f, kNearBox}, Case{0.0f, kFarBox}})
    {
        Camera* camera = MakeCamera(Vector3f(50, 2, c.cameraZ), Quaternionf::identity(), kTreeSceneBackground);
        ASSERT_NE(camera, nullptr);
        for (int frame = 0; frame < 2; ++frame)
        {
            const std::vector<uint8_t> pixels = Frame(*camera);
            // A selection is kept for a millisecond of real time: every frame chooses afresh.
            if (TerrainRendererSet* set = m_Terrain->GetRenderers(camera->GetInstanceID(), camera->GetCullingMask(), false))
                if (set->treeRenderer && set->treeRenderer->GetLODGroupManager() != nullptr)
                    set->treeRenderer->GetLODGroupManager()->RemoveCameraLODData(camera);
            if (frame == 0)
                continue;
            for (const Vector2f& at : {Vector2f(0, 0), Vector2f(0.2f, 0.2f), Vector2f(-0.2f, -0.2f)})
            {
                const uint8_t* pixel = PixelAt(pixels, at.x, at.y);
                EXPECT_TRUE(Near(pixel, c.colour, 4))
                    << "camera at z " << c.cameraZ << ", " << at.x << ", " << at.y << ": " << Describe(pixel);
            }
        }
        DestroyObjectHighLevel(&camera->GetGameObject());
    }
}
