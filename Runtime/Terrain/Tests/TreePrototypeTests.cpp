// A tree prototype's render data from real prefabs: single-mesh trees with
// their measures, cutoff factors and billboard materials (with and without
// the billboard shader), LOD-group trees with the billboard last or not, and
// LODs holding another renderer type or an empty slot; a refresh destroys
// the material copies it replaces.
#include <string>
#include <vector>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/TerrainData.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using ShaderTest::PassText;

const char* const kNotSoftOcclusion =
    "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.";

std::string Named(const char* format, const char* name)
{
    std::string text(format);
    text.replace(text.find("%s"), 2, name);
    return text;
}

class TreePrototypeTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // Renderers keep their update lists on the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                               &RegisterClass_MeshRenderer, &RegisterClass_SkinnedMeshRenderer, &RegisterClass_BillboardRenderer,
                               &RegisterClass_LODGroup, &RegisterClass_TerrainData});
        Velka::DerivationOrder::Build();
        m_Mapper = MakeMapper();
        const std::string properties = "Properties { _Color (\"C\", Color) = (1, 1, 1, 1) _Cutoff (\"A\", Float) = 0.5 } ";
        m_Billboard = MakeShader("Shader \"Hidden/TreeBillboard\" { " + properties + "SubShader { " + PassText("") + "} }");
        m_Mapper->AddShader(*m_Billboard);
        m_Tree = MakeShader("Shader \"Tree/Soft\" { " + properties + "SubShader { " + PassText("") +
                            "} Dependency \"BillboardShader\" = \"Hidden/TreeBillboard\" }");
        m_Mapper->AddShader(*m_Tree);
        m_Plain = MakeShader("Shader \"Plain\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) } SubShader { " + PassText("") + "} }");
        m_Mapper->AddShader(*m_Plain);
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
    }
    void TearDown() override
    {
        m_Data->GetTreeDatabase().Cleanup();
        ShaderRuntimeTest::TearDown();
    }

    Velka::GameObject* NewPrefab(const char* name) { return CreateGameObject(name, "Transform", nullptr); }
    template<class T>
    T* AddTo(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* added = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(added, nullptr) << error.c_str();
        return added;
    }
    Velka::Material* NewMaterial(Shader* shader, float cutoff = -1)
    {
        Velka::Material* m = Velka::Material::CreateMaterial(shader, 0);
        if (cutoff > 0)
            m->SetFloat(FastPropertyName("_Cutoff"), cutoff);
        m->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        return m;
    }
    Mesh* NewBoxMesh(const Vector3f& min, const Vector3f& max)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        const Vector3f v[3] = {min, Vector3f(max.x, min.y, max.z), max};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }
    // A prefab of one mesh renderer with these materials.
    Velka::GameObject* MeshTree(const char* name, std::vector<Velka::Material*> materials)
    {
        Velka::GameObject* go = NewPrefab(name);
        AddTo<MeshFilter>(*go)->SetSharedMesh(NewBoxMesh(Vector3f(-1, 0, -0.5f), Vector3f(2, 4, 0.5f)));
        auto* renderer = AddTo<MeshRenderer>(*go);
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(PPtr<Velka::Material>(materials[i]), int(i));
        return go;
    }
    const TreeDatabase::Prototype& Refresh(Velka::GameObject* prefab)
    {
        TreePrototype prototype;
        prototype.prefab = prefab;
        prototype.bendFactor = 0.7f;
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        return m_Data->GetTreeDatabase().GetPrototypes().at(0);
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Billboard = nullptr;
    Shader* m_Tree = nullptr;
    Shader* m_Plain = nullptr;
    TerrainData* m_Data = nullptr;
};
} // namespace

TEST_F(TreePrototypeTest, SingleMeshTreeMeasuresAndBillboardMaterials)
{
    Velka::GameObject* prefab = MeshTree("Oak", {NewMaterial(m_Tree, 0.25f), NewMaterial(m_Plain)});
    prefab->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 2));
    LogCapture log;
    const TreeDatabase::Prototype& p = Refresh(prefab);
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(kNotSoftOcclusion, "Oak")});
    ASSERT_EQ(p.kind, TreeDatabase::kPrototypeMesh);
    // Bounds (-1, 0, -0.5) ... (2, 4, 0.5): centre (0.5, 2, 0), extents (1.5, 2, 0.5).
    EXPECT_FLOAT_EQ(p.treeHeight, 4.0f);
    EXPECT_FLOAT_EQ(p.treeTop, 4.0f);
    EXPECT_FLOAT_EQ(p.treeWidth, 1.9f * 2.0f);
    EXPECT_FLOAT_EQ(p.treeAspectRatio, 1.9f * 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(p.bendFactor, 0.7f);
    EXPECT_EQ(p.scale, Vector3f(2, 3, 2));
    EXPECT_EQ(p.bounds.GetCenter(), Vector3f(1.0f, 6.0f, 0.0f));
    EXPECT_EQ(p.bounds.GetExtent(), Vector3f(3.0f, 6.0f, 1.0f));
    ASSERT_EQ(p.materials.size(), 2u);
    EXPECT_FLOAT_EQ(p.cutoffFactors[0], 2.0f);
    EXPECT_FLOAT_EQ(p.cutoffFactors[1], 1.0f);
    EXPECT_EQ(p.colors[1], ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    for (Velka::Material* m : {p.materials[0], p.materials[1], p.billboardMaterials[0], p.billboardMaterials[1]})
    {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetHideFlags(), 61);
    }
    EXPECT_EQ(p.billboardMaterials[0]->GetShader(), m_Billboard);
    EXPECT_FLOAT_EQ(p.billboardMaterials[0]->GetFloat(FastPropertyName("_HalfOverCutoff")), 2.0f);
    // Without the dependency the copy keeps the material's own shader.
    EXPECT_EQ(p.billboardMaterials[1]->GetShader(), m_Plain);

    // Under the legacy flag the prefab's scale counts as one.
    const int oldCopy = p.materials[0]->GetInstanceID();
    m_Data->GetTreeDatabase().SetLegacyPrototypeScale(true);
    m_Data->GetTreeDatabase().RefreshPrototypes();
    const TreeDatabase::Prototype& legacy = m_Data->GetTreeDatabase().GetPrototypes()[0];
    EXPECT_EQ(legacy.scale, Vector3f(1, 1, 1));
    EXPECT_EQ(legacy.bounds.GetExtent(), Vector3f(1.5f, 2.0f, 0.5f));
    // The refresh destroyed the copies it replaced.
    EXPECT_EQ(Object::IDToPointer(oldCopy), nullptr);
    EXPECT_NE(legacy.materials[0]->GetInstanceID(), oldCopy);
}

TEST_F(TreePrototypeTest, MaterialChecks)
{
    Velka::GameObject* none = MeshTree("Bare", {});
    Velka::GameObject* missing = MeshTree("Broken", {NewMaterial(m_Tree)});
    missing->QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Velka::Material>(424242), 0);
    struct Case
    {
        Velka::GameObject* prefab;
        const char* warning;
    } cases[] = {{none, "The tree %s couldn't be instanced because it has no material."},
                 {missing, "The tree %s couldn't be instanced because one of the materials is missing."}};
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(Refresh(c.prefab).kind, TreeDatabase::kPrototypeNotRenderable);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(c.warning, c.prefab->GetName())});
    }
}

TEST_F(TreePrototypeTest, LODGroupRules)
{
    const auto meshLevel = [&](const char* name) {
        Velka::GameObject* go = MeshTree(name, {NewMaterial(m_Tree)});
        return LODRenderer{PPtr<Renderer>(go->QueryComponent<MeshRenderer>())};
    };
    const auto billboardLevel = [&](const char* name) {
        Velka::GameObject* go = NewPrefab(name);
        return LODRenderer{PPtr<Renderer>(AddTo<BillboardRenderer>(*go))};
    };
    const auto skinnedLevel = [&](const char* name) {
        Velka::GameObject* go = NewPrefab(name);
        return LODRenderer{PPtr<Renderer>(AddTo<SkinnedMeshRenderer>(*go))};
    };
    const LODRenderer lastBillboard = billboardLevel("bb-last");
    struct Case
    {
        const char* name;
        std::vector<std::vector<LODRenderer>> levels;
        int kind;
        const char* warning;
        int billboard;
    } cases[] = {
        {"Last",
         {{meshLevel("m0")}, {}, {lastBillboard}},
         TreeDatabase::kPrototypeLODGroup,
         nullptr,
         lastBillboard.renderer.GetInstanceID()},
        {"NoBillboard", {{meshLevel("m1")}, {meshLevel("m2")}}, TreeDatabase::kPrototypeLODGroup, nullptr, 0},
        {"Early",
         {{billboardLevel("bb-early")}, {meshLevel("m3")}},
         TreeDatabase::kPrototypeNotRenderable,
         "The tree %s couldn't be instanced because billboard can only appear as the last LOD.",
         0},
        {"Skinned",
         {{meshLevel("m4"), skinnedLevel("s")}},
         TreeDatabase::kPrototypeNotRenderable,
         "The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and "
         "BillboardRenderer.",
         0},
        {"Hole",
         {{meshLevel("m5"), LODRenderer{}}},
         TreeDatabase::kPrototypeNotRenderable,
         "The tree %s couldn't be instanced because one of its LODs contains renderer of type other than MeshRenderer and "
         "BillboardRenderer.",
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Velka::GameObject* prefab = NewPrefab(c.name);
        auto* group = AddTo<LODGroup>(*prefab);
        std::vector<LOD> lods;
        float height = 0.5f;
        for (const auto& renderers : c.levels)
        {
            lods.push_back(LOD{height, 0.0f, renderers});
            height *= 0.5f;
        }
        group->SetLODs(lods);
        LogCapture log;
        const TreeDatabase::Prototype& p = Refresh(prefab);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.billboardRenderer, c.billboard);
        if (c.warning != nullptr)
            EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(c.warning, c.name)});
        else
        {
            EXPECT_TRUE(log.Messages(LogType_Warning).empty());
            EXPECT_EQ(p.lodGroup, group->GetInstanceID());
        }
    }
}
