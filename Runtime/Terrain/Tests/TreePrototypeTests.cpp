// A tree prototype's render data from real prefabs: single-mesh trees with
// their measures, cutoff factors and billboard materials (with and without
// the billboard shader), LOD-group trees with the billboard last or not, and
// LODs holding another renderer type or an empty slot; a refresh destroys
// the material copies it replaces. Stored TerrainData files naming these
// prefabs at both detail versions, the detail mesh prototypes among them,
// and prefabs destroyed after a refresh.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"
#include "Runtime/Terrain/Fixtures/TerrainFixtures.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using ShaderTest::PassText;

// A template that Named completes. The tests expect this warning for a tree holding a material
// whose shader declares no BillboardShader dependency: "Oak" with a second, plain material and
// "Pine" with nothing but a plain one.
const char* const kNotSoftOcclusion =
    "The tree %s must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.";

// Builds the expected log text by replacing the first "%s", so Named("The tree %s must", "Oak")
// gives "The tree Oak must". The format has to contain a "%s": without one, find returns npos and
// replace throws std::out_of_range.
std::string Named(const char* format, const char* name)
{
    std::string text(format);
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Shared world of the tests: four small shaders, one TerrainData made directly (m_Data) and any
// number read from stored files (m_Loaded). The helpers build prefabs in memory, and a test hands
// them to a database either through Refresh or through a StoredTerrainData passed to Load.
class TreePrototypeTest : public ShaderTest::ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        // Renderers keep their update lists on the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // The helpers produce objects and components of these classes, so a test that needs a
        // further component type has to add its register function here.
        AddObjectModelClasses({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Renderer, &RegisterClass_MeshFilter,
                               &RegisterClass_MeshRenderer, &RegisterClass_SkinnedMeshRenderer, &RegisterClass_BillboardRenderer,
                               &RegisterClass_LODGroup, &RegisterClass_TerrainData, &RegisterClass_Texture, &RegisterClass_Texture2D});
        // The detail atlas packs without power-of-two limits.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        // Runs after the classes above are registered and before the first TerrainData is produced
        // below.
        Velka::DerivationOrder::Build();
        m_Mapper = MakeMapper();
        // Shared by the billboard and the tree shader. Both declare _Cutoff, which the plain
        // shader lacks; the cutoff factor checks rest on that difference.
        const std::string properties = "Properties { _Color (\"C\", Color) = (1, 1, 1, 1) _Cutoff (\"A\", Float) = 0.5 } ";
        m_Billboard = MakeShader("Shader \"Hidden/TreeBillboard\" { " + properties + "SubShader { " + PassText("") + "} }");
        m_Mapper->AddShader(*m_Billboard);
        // The dependency refers to the billboard shader by name, so the string has to match the
        // name in m_Billboard's source exactly. Tests then expect m_Billboard on the billboard
        // copy of a material using this shader.
        m_Tree = MakeShader("Shader \"Tree/Soft\" { " + properties + "SubShader { " + PassText("") +
                            "} Dependency \"BillboardShader\" = \"Hidden/TreeBillboard\" }");
        m_Mapper->AddShader(*m_Tree);
        // Has neither _Cutoff nor a BillboardShader dependency. It supplies the case that triggers
        // the soft occlusion warning and keeps its own shader on the billboard copy.
        m_Plain = MakeShader("Shader \"Plain\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) } SubShader { " + PassText("") + "} }");
        m_Mapper->AddShader(*m_Plain);
        // Adds _MainTex, the slot through which a detail prefab's material brings its texture into
        // the atlas.
        m_Textured =
            MakeShader("Shader \"Textured\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) _MainTex (\"T\", 2D) = \"white\" {} } "
                       "SubShader { " +
                       PassText("") + "} }");
        m_Mapper->AddShader(*m_Textured);
        m_Data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        m_Data->Reset();
    }
    // Databases hold objects of their own, such as material copies and the detail atlas, so they
    // are cleaned up before the base fixture is torn down. The texture class is cleaned up last,
    // after that teardown.
    void TearDown() override
    {
        for (TerrainData* data : m_Loaded)
        {
            data->GetTreeDatabase().Cleanup();
            data->GetDetailDatabase().Cleanup();
        }
        m_Data->GetTreeDatabase().Cleanup();
        m_Data->GetDetailDatabase().Cleanup();
        ShaderRuntimeTest::TearDown();
        Texture::CleanupClass();
    }

    // A prefab here is an ordinary game object in memory with just a Transform; tests give it
    // renderers or a LODGroup through AddTo.
    Velka::GameObject* NewPrefab(const char* name) { return CreateGameObject(name, "Transform", nullptr); }
    // Adds a component of class T, which must be among the classes registered in SetUp. The check
    // is an EXPECT because GoogleTest's ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    template<class T>
    T* AddTo(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* added = static_cast<T*>(AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error));
        EXPECT_NE(added, nullptr) << error.c_str();
        return added;
    }
    // A cutoff of zero or less, the default included, leaves _Cutoff at the shader's own value, so
    // shaders without that property can be used too. The colour has three different channels, so a
    // test can recognise it in a prototype's colors.
    Velka::Material* NewMaterial(Shader* shader, float cutoff = -1)
    {
        Velka::Material* m = Velka::Material::CreateMaterial(shader, 0);
        if (cutoff > 0)
            m->SetFloat(FastPropertyName("_Cutoff"), cutoff);
        m->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        return m;
    }
    // Makes a single triangle whose bounds equal the given box, not a closed box. It has no uvs,
    // which is why a detail prototype over this mesh stays empty. Each component of min must not
    // exceed that of max.
    Mesh* NewBoxMesh(const Vector3f& min, const Vector3f& max)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        // The first and last vertex are opposite corners and already span the box; the middle one
        // keeps the triangle from collapsing into a line. For (-1, 0, -0.5) and (2, 4, 0.5) it is
        // (2, 0, 0.5).
        const Vector3f v[3] = {min, Vector3f(max.x, min.y, max.z), max};
        const uint16_t tri[3] = {0, 1, 2};
        mesh->SetVertices(v, 3);
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri, 3, 0, kPrimitiveTriangles);
        // The tree measures are checked against these bounds, so they have to be computed after
        // the vertices are set.
        mesh->RecalculateBounds();
        return mesh;
    }
    // A prefab of one mesh renderer with these materials.
    Velka::GameObject* MeshTree(const char* name, std::vector<Velka::Material*> materials)
    {
        Velka::GameObject* go = NewPrefab(name);
        // The box reaches from -1 to 2 in x, so its centre is off the origin. A mix-up of extents
        // with the distance from the pivot would change the expected numbers.
        AddTo<MeshFilter>(*go)->SetSharedMesh(NewBoxMesh(Vector3f(-1, 0, -0.5f), Vector3f(2, 4, 0.5f)));
        auto* renderer = AddTo<MeshRenderer>(*go);
        // Sets the slot count before the slots are filled. An empty list leaves a renderer with no
        // materials, which MaterialChecks relies on.
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(PPtr<Velka::Material>(materials[i]), int(i));
        return go;
    }
    // A fan of n vertices with uvs, so detail prototypes can take it.
    Mesh* NewFanMesh(int n)
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        std::vector<Vector3f> v(static_cast<size_t>(n));
        std::vector<Vector2f> uv(static_cast<size_t>(n));
        std::vector<uint16_t> tri;
        for (int i = 0; i < n; ++i)
        {
            // Spreads the vertices evenly over a full turn in radians, on a circle of radius 0.5.
            // Their height alternates between 0 and 1, so the mesh is not flat.
            const float a = 6.2831853f * float(i) / float(n);
            v[size_t(i)] = Vector3f(std::cos(a) * 0.5f, float(i % 2), std::sin(a) * 0.5f);
            // The u coordinate is i / n and never reaches 1: five vertices give 0, 0.2, 0.4, 0.6
            // and 0.8. The atlas area check depends on that 0.8.
            uv[size_t(i)] = Vector2f(float(i) / float(n), float(i % 2));
            // Triangles start at the third vertex and all share vertex 0, which makes n - 2 of
            // them: 3 for n = 5, 998 for n = 1000. Indices are 16 bits wide, so n may not exceed
            // 65536.
            if (i >= 2)
                tri.insert(tri.end(), {0, uint16_t(i - 1), uint16_t(i)});
        }
        mesh->SetVertices(v.data(), v.size());
        mesh->SetUv(0, uv.data(), uv.size());
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(tri.data(), tri.size(), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        return mesh;
    }
    // Makes a square texture and writes no texels, because the atlas tests look at rectangle sizes
    // and uvs, not at colours.
    Texture2D* NewTexture(int side)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->InitTexture(side, side, kTexFormatARGB32, 0);
        return t;
    }
    // A detail prefab: one renderer over mesh with these materials.
    Velka::GameObject* DetailPrefab(const char* name, Mesh* mesh, std::vector<Velka::Material*> materials)
    {
        Velka::GameObject* go = MeshTree(name, materials);
        // Replaces the box mesh that MeshTree assigned; it has no uvs, and a detail prototype
        // needs them.
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        return go;
    }
    // A LOD-group tree: a mesh LOD and the billboard last.
    Velka::GameObject* LODTree(const char* name)
    {
        Velka::GameObject* prefab = NewPrefab(name);
        // The level objects are not parented to the prefab. The group reaches them through the
        // renderer references in its LODs.
        Velka::GameObject* level0 = MeshTree("level0", {NewMaterial(m_Tree)});
        Velka::GameObject* board = NewPrefab("board");
        // The first number of a LOD is its height, listed from large to small. The billboard comes
        // last because any earlier place makes the prototype not renderable.
        std::vector<LOD> lods{LOD{0.5f, 0.0f, {LODRenderer{PPtr<Renderer>(level0->QueryComponent<MeshRenderer>())}}},
                              LOD{0.1f, 0.0f, {LODRenderer{PPtr<Renderer>(AddTo<BillboardRenderer>(*board))}}}};
        AddTo<LODGroup>(*prefab)->SetLODs(lods);
        return prefab;
    }
    // stored written by the fixture writer and read into a new TerrainData.
    TerrainData* Load(StoredTerrainData& stored)
    {
        SerializedFixture fixture;
        MakeFixture(stored, fixture);
        auto* data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        // Reading goes through the serialized form, so version handling takes part, unlike with
        // m_Data, which is filled by setters. Callers then run RefreshPrototypes themselves.
        SafeReadFixture(*data, fixture);
        // TearDown finds the databases of loaded data through this list, so whatever Load produces
        // has to be entered here.
        m_Loaded.push_back(data);
        return data;
    }
    // Replaces the whole tree prototype list of m_Data with one entry and returns the built
    // result. The reference points into the database, so take what must be compared later, such as
    // an instance ID, before the next refresh.
    const TreeDatabase::Prototype& Refresh(Velka::GameObject* prefab)
    {
        TreePrototype prototype;
        prototype.prefab = prefab;
        // An arbitrary value that the single-mesh test finds again in the built prototype.
        prototype.bendFactor = 0.7f;
        m_Data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        return m_Data->GetTreeDatabase().GetPrototypes().at(0);
    }

    ScriptMapper* m_Mapper = nullptr;
    Shader* m_Billboard = nullptr;
    Shader* m_Tree = nullptr;
    Shader* m_Plain = nullptr;
    Shader* m_Textured = nullptr;
    // Filled through setters by the tests; data read from a stored file goes into m_Loaded
    // instead.
    TerrainData* m_Data = nullptr;
    std::vector<TerrainData*> m_Loaded;
};
} // namespace

TEST_F(TreePrototypeTest, SingleMeshTreeMeasuresAndBillboardMaterials)
{
    // Slot 0 has a cutoff and a billboard dependency, slot 1 has neither, so one prefab covers
    // both outcomes for every per-material value.
    Velka::GameObject* prefab = MeshTree("Oak", {NewMaterial(m_Tree, 0.25f), NewMaterial(m_Plain)});
    // The y scale differs from x and z, so a swapped axis or a scale applied uniformly would show
    // in the bounds.
    prefab->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 2));
    LogCapture log;
    const TreeDatabase::Prototype& p = Refresh(prefab);
    // The vector holds exactly one entry: the tree shader in slot 0 adds no warning, the plain one
    // in slot 1 does.
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(kNotSoftOcclusion, "Oak")});
    ASSERT_EQ(p.kind, TreeDatabase::kPrototypeMesh);
    // Bounds (-1, 0, -0.5) ... (2, 4, 0.5): centre (0.5, 2, 0), extents (1.5, 2, 0.5).
    EXPECT_FLOAT_EQ(p.treeHeight, 4.0f);
    // The lowest vertex lies at y = 0, so top and height agree at 4. Neither includes the prefab's
    // y scale of 3.
    EXPECT_FLOAT_EQ(p.treeTop, 4.0f);
    EXPECT_FLOAT_EQ(p.treeWidth, 1.9f * 2.0f);
    // The ratio is width over height, 3.8 / 4 = 0.95, both taken without the prefab's scale.
    EXPECT_FLOAT_EQ(p.treeAspectRatio, 1.9f * 2.0f / 4.0f);
    EXPECT_FLOAT_EQ(p.bendFactor, 0.7f);
    EXPECT_EQ(p.scale, Vector3f(2, 3, 2));
    // Unlike the measures above, the bounds include the scale: centre (0.5 * 2, 2 * 3, 0 * 2) and
    // extents (1.5 * 2, 2 * 3, 0.5 * 2).
    EXPECT_EQ(p.bounds.GetCenter(), Vector3f(1.0f, 6.0f, 0.0f));
    EXPECT_EQ(p.bounds.GetExtent(), Vector3f(3.0f, 6.0f, 1.0f));
    ASSERT_EQ(p.materials.size(), 2u);
    // The factor is 0.5 / cutoff, here 0.5 / 0.25 = 2. The plain shader has no _Cutoff, and its
    // factor is 1.
    EXPECT_FLOAT_EQ(p.cutoffFactors[0], 2.0f);
    EXPECT_FLOAT_EQ(p.cutoffFactors[1], 1.0f);
    EXPECT_EQ(p.colors[1], ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
    // Both arrays run parallel to the renderer's material slots, so a material that lacks the
    // dependency still gets a billboard copy.
    for (Velka::Material* m : {p.materials[0], p.materials[1], p.billboardMaterials[0], p.billboardMaterials[1]})
    {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetHideFlags(), 61);
    }
    // The copy for slot 0 takes the shader named by the dependency, and its _HalfOverCutoff
    // carries the same 0.5 / 0.25 as the cutoff factor.
    EXPECT_EQ(p.billboardMaterials[0]->GetShader(), m_Billboard);
    EXPECT_FLOAT_EQ(p.billboardMaterials[0]->GetFloat(FastPropertyName("_HalfOverCutoff")), 2.0f);
    // Without the dependency the copy keeps the material's own shader.
    EXPECT_EQ(p.billboardMaterials[1]->GetShader(), m_Plain);

    // Under the legacy flag the prefab's scale counts as one.
    const int oldCopy = p.materials[0]->GetInstanceID();
    // The flag is set first because the scale is applied while prototypes are built; the refresh
    // after it makes the new value visible.
    m_Data->GetTreeDatabase().SetLegacyPrototypeScale(true);
    m_Data->GetTreeDatabase().RefreshPrototypes();
    // Fetched again rather than read through p, since the refresh has rebuilt the prototypes.
    const TreeDatabase::Prototype& legacy = m_Data->GetTreeDatabase().GetPrototypes()[0];
    EXPECT_EQ(legacy.scale, Vector3f(1, 1, 1));
    EXPECT_EQ(legacy.bounds.GetExtent(), Vector3f(1.5f, 2.0f, 0.5f));
    // The refresh destroyed the copies it replaced.
    EXPECT_EQ(Object::IDToPointer(oldCopy), nullptr);
    // A new instance ID shows that the material was copied again, not kept from the first build.
    EXPECT_NE(legacy.materials[0]->GetInstanceID(), oldCopy);
}

// A renderer without materials and one with an unresolvable material are both refused, each with
// its own warning. The prototype remains in the list as not renderable, so Refresh can still
// return it.
TEST_F(TreePrototypeTest, MaterialChecks)
{
    Velka::GameObject* none = MeshTree("Bare", {});
    Velka::GameObject* missing = MeshTree("Broken", {NewMaterial(m_Tree)});
    // No object has this instance ID, so the slot exists but its reference resolves to nothing.
    // That differs from the first prefab, which has no slot at all.
    missing->QueryComponent<MeshRenderer>()->SetMaterial(PPtr<Velka::Material>(424242), 0);
    struct Case
    {
        Velka::GameObject* prefab;
        const char* warning;
    } cases[] = {{none, "The tree %s couldn't be instanced because it has no material."},
                 {missing, "The tree %s couldn't be instanced because one of the materials is missing."}};
    for (const Case& c : cases)
    {
        // Created anew for each case, so the comparison sees the warnings of one refresh and not
        // those of the case before.
        LogCapture log;
        EXPECT_EQ(Refresh(c.prefab).kind, TreeDatabase::kPrototypeNotRenderable);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(c.warning, c.prefab->GetName())});
    }
}

// Builds one LODGroup for each case and compares the resulting kind, the billboard and the
// warnings. A billboard is accepted in the last LOD, an empty LOD in between is allowed, and an
// unsupported or empty renderer entry refuses the whole tree.
TEST_F(TreePrototypeTest, LODGroupRules)
{
    // Uses the shader with the billboard dependency, so accepted cases can demand that no warning
    // is logged.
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
    // Made ahead of the table because the "Last" case needs it twice: as a level and as the
    // instance ID the prototype must report.
    const LODRenderer lastBillboard = billboardLevel("bb-last");
    struct Case
    {
        const char* name;
        std::vector<std::vector<LODRenderer>> levels;
        int kind;
        // Null means that the tree is accepted without any warning.
        const char* warning;
        // Expected instance ID of the billboard renderer, 0 for none. Refused trees expect 0 as
        // well, even "Early", which does contain a billboard.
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
            // Halving keeps the heights descending for any number of levels: 0.5, 0.25, 0.125.
            height *= 0.5f;
        }
        group->SetLODs(lods);
        // Starts after the group is complete, so it records what the refresh logs and nothing from
        // the setup.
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

// Tree prototypes of a stored file at both detail versions: a scaled mesh
// tree on a soft-occlusion-like shader, a LOD-group tree, a prefab the file
// names but nothing holds, and a mesh tree whose shader lacks the billboard
// dependency. Version 1 takes every prefab's scale as one.
TEST_F(TreePrototypeTest, StoredTreePrototypesAtBothVersions)
{
    // The prefabs are made once, outside the loop, so both versions refer to the same objects and
    // differences come from the version alone.
    Velka::GameObject* oak = MeshTree("Oak", {NewMaterial(m_Tree)});
    oak->QueryComponentTransform()->SetLocalScale(Vector3f(2, 3, 2));
    Velka::GameObject* lod = LODTree("Fir");
    Velka::GameObject* pine = MeshTree("Pine", {NewMaterial(m_Plain)});
    for (int version : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << "version " << version);
        StoredTerrainData stored;
        // Both version numbers move together. The tree half depends on them too, through the
        // legacy scale flag checked below.
        stored.detailDatabaseVersion = stored.detailPrototypeVersion = version;
        FillHillsHeightmap(stored, 1, Vector3f(1, 10, 1));
        stored.treePrototypes.resize(4);
        stored.treePrototypes[0].prefab = oak;
        stored.treePrototypes[1].prefab = lod;
        // An ID that belongs to no object, standing for a prefab that cannot be found.
        stored.treePrototypes[2].prefab = PPtr<Velka::GameObject>(987654);
        stored.treePrototypes[3].prefab = pine;
        // Five instances over four prototypes. One belongs to the unresolvable prototype 2, and
        // prototype 1 appears twice at the same position, so neither a failed prototype nor a
        // duplicate may drop an instance.
        for (int index : {0, 1, 2, 3, 1})
        {
            TreeInstance tree;
            tree.position = Vector3f(0.125f * float(index), 0.5f, 0.5f);
            tree.index = index;
            stored.treeInstances.push_back(tree);
        }
        TerrainData* data = Load(stored);
        EXPECT_EQ(data->GetTreeDatabase().HasLegacyPrototypeScale(), version == 1);
        // Placed between Load and the refresh, so messages from reading the file do not enter the
        // exact comparisons below.
        LogCapture log;
        data->GetTreeDatabase().RefreshPrototypes();
        const auto& prototypes = data->GetTreeDatabase().GetPrototypes();
        ASSERT_EQ(prototypes.size(), 4u);
        const int kinds[] = {TreeDatabase::kPrototypeMesh, TreeDatabase::kPrototypeLODGroup, TreeDatabase::kPrototypeNotRenderable,
                             TreeDatabase::kPrototypeMesh};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(prototypes[i].kind, kinds[i]) << i;
        // The file names the same oak both times. Version 1 ignores its (2, 3, 2) scale, version 2
        // applies it.
        EXPECT_EQ(prototypes[0].scale, version == 1 ? Vector3f(1, 1, 1) : Vector3f(2, 3, 2));
        EXPECT_EQ(prototypes[0].billboardMaterials[0]->GetShader(), m_Billboard);
        EXPECT_EQ(prototypes[3].billboardMaterials[0]->GetShader(), m_Plain);
        EXPECT_NE(prototypes[1].billboardRenderer, 0);
        // A prefab that cannot be found is an error, unlike a prefab with unsuitable contents,
        // which gives a warning. The message carries no name, as there is no object to take one
        // from.
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"A tree couldn't be loaded because the prefab is missing."});
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{Named(kNotSoftOcclusion, "Pine")});
        // Instances of a prototype that failed to build are still kept.
        EXPECT_EQ(data->GetTreeDatabase().GetInstances().size(), 5u);
    }
}

// Detail mesh prototypes of a stored file at both prototype versions:
// version 1 stored no usable switch, so an existing prefab makes a mesh
// prototype. A mesh without uvs and a renderer of two materials draw
// nothing; a one-material mesh with uvs and a quad texture do.
TEST_F(TreePrototypeTest, StoredDetailMeshPrototypesAtBothVersions)
{
    Texture2D* leaf = NewTexture(16);
    Velka::Material* leafMaterial = NewMaterial(m_Textured);
    leafMaterial->SetTexture(FastPropertyName("_MainTex"), leaf);
    // Its mesh comes from NewBoxMesh and has no uvs, so this entry stays empty although its single
    // material would be acceptable.
    Velka::GameObject* bare = MeshTree("Bare", {NewMaterial(m_Plain)});
    // The fan mesh is usable by itself; the second material is what leaves this entry empty.
    Velka::GameObject* twin = DetailPrefab("Twin", NewFanMesh(5), {NewMaterial(m_Plain), NewMaterial(m_Plain)});
    Velka::GameObject* fern = DetailPrefab("Fern", NewFanMesh(5), {leafMaterial});
    Texture2D* grass = NewTexture(8);
    for (int version : {1, 2})
    {
        SCOPED_TRACE(testing::Message() << "version " << version);
        StoredTerrainData stored;
        stored.detailDatabaseVersion = stored.detailPrototypeVersion = version;
        FillHillsHeightmap(stored, 1, Vector3f(1, 10, 1));
        stored.detailPrototypes.resize(4);
        // The null entry is the grass: it has no prefab and gets a texture instead.
        Velka::GameObject* prefabs[] = {bare, twin, fern, nullptr};
        for (size_t i = 0; i < 4; ++i)
        {
            DetailPrototype& p = stored.detailPrototypes[i];
            p.prototype = prefabs[i];
            p.renderMode = prefabs[i] != nullptr ? kDetailMeshLit : kDetailMeshGrass;
            // Version 1 decides the switch itself: store the opposite.
            p.usePrototypeMesh = (prefabs[i] != nullptr) == (version == 2) ? 1 : 0;
        }
        stored.detailPrototypes[3].prototypeTexture = grass;
        TerrainData* data = Load(stored);
        DetailDatabase& details = data->GetDetailDatabase();
        details.RefreshPrototypes();
        const auto& prototypes = details.GetDetailPrototypes();
        ASSERT_EQ(prototypes.size(), 4u);
        // Expected sizes in list order: two refused meshes with nothing, the fern with the fan's 5
        // vertices, and the grass quad with 4.
        const size_t vertices[] = {0, 0, 5, 4};
        for (size_t i = 0; i < 4; ++i)
        {
            // For version 1 the file held the opposite value, so these results have to come from
            // whether a prefab exists. For version 2 they are the stored values.
            EXPECT_EQ(prototypes[i].usePrototypeMesh, prefabs[i] != nullptr ? 1 : 0) << i;
            EXPECT_EQ(prototypes[i].vertices.size(), vertices[i]) << i;
            EXPECT_EQ(prototypes[i].uvs.size(), vertices[i]) << i;
        }
        // The fern's 16-texel texture and the 8-texel grass share the atlas:
        // each keeps a rectangle of its own size (the fan's uvs span 0.8 of
        // its width, the quad's the whole).
        ASSERT_NE(details.GetAtlasTexture(), nullptr);
        // Area of the rectangle around a prototype's uvs, as a fraction of the atlas. It does not
        // depend on where the packer placed the rectangle.
        const auto area = [](const DetailPrototype& p) {
            MinMaxAABB box;
            for (const Vector2f& uv : p.uvs)
                box.Encapsulate(Vector3f(uv.x, uv.y, 0));
            return (box.GetMax().x - box.GetMin().x) * (box.GetMax().y - box.GetMin().y);
        };
        Texture2D* atlas = details.GetAtlasTexture();
        // Multiplying a uv area by the atlas's texel count turns it into texels, so the check
        // holds for any atlas size.
        const float texels = float(atlas->GetDataWidth() * atlas->GetDataHeight());
        // The fan covers 0.8 of a 16 by 16 rectangle, 12.8 * 16 = 204.8 texels; the grass covers
        // its whole 8 by 8 rectangle, 64 texels.
        EXPECT_FLOAT_EQ(area(prototypes[2]) * texels, 16.0f * 16.0f * 0.8f);
        EXPECT_FLOAT_EQ(area(prototypes[3]) * texels, 8.0f * 8.0f);
    }
}

// A stored preload list packs the atlas on the loading thread's step; the
// refresh that follows gives the same uvs as packing from scratch.
TEST_F(TreePrototypeTest, StoredPreloadListPacksTheAtlasWhileLoading)
{
    Texture2D* leaf = NewTexture(16);
    Velka::Material* leafMaterial = NewMaterial(m_Textured);
    leafMaterial->SetTexture(FastPropertyName("_MainTex"), leaf);
    Velka::GameObject* fern = DetailPrefab("Fern", NewFanMesh(6), {leafMaterial});
    Texture2D* grass = NewTexture(8);
    StoredTerrainData stored;
    FillHillsHeightmap(stored, 1, Vector3f(1, 10, 1));
    stored.detailPrototypes.resize(2);
    stored.detailPrototypes[0].prototype = fern;
    stored.detailPrototypes[0].usePrototypeMesh = 1;
    stored.detailPrototypes[0].renderMode = kDetailMeshLit;
    stored.detailPrototypes[1].prototypeTexture = grass;
    // Lists the textures the two prototypes use: the fern's through its material's _MainTex, the
    // grass's directly.
    stored.preloadTextureAtlasData = {leaf->GetInstanceID(), grass->GetInstanceID()};

    TerrainData* preloaded = Load(stored);
    // Has to run before the refresh. The atlas already exists at this point, although no
    // RefreshPrototypes call has been made here.
    preloaded->GetDetailDatabase().SetupPreloadedAtlas();
    Texture2D* atlas = preloaded->GetDetailDatabase().GetAtlasTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_GE(atlas->GetDataWidth(), 16);
    preloaded->GetDetailDatabase().RefreshPrototypes();
    // The same texture object is kept, so the refresh reuses the preloaded atlas instead of
    // packing a second one.
    EXPECT_EQ(preloaded->GetDetailDatabase().GetAtlasTexture(), atlas);

    // All other stored fields stay as they were, which leaves the preload list as the one
    // difference between the two loads.
    stored.preloadTextureAtlasData.clear();
    TerrainData* plain = Load(stored);
    plain->GetDetailDatabase().RefreshPrototypes();
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& a = preloaded->GetDetailDatabase().GetDetailPrototypes()[i].uvs;
        const auto& b = plain->GetDetailDatabase().GetDetailPrototypes()[i].uvs;
        ASSERT_EQ(a.size(), b.size());
        // Compared exactly, not approximately: both ways must place the textures in the same
        // rectangles.
        for (size_t k = 0; k < a.size(); ++k)
            EXPECT_EQ(a[k], b[k]) << i << " " << k;
    }
}

// 65 instances of a 1000-vertex mesh prototype fill a patch to the limit
// exactly; a 66th warns and is left out.
TEST_F(TreePrototypeTest, DetailVertexLimitWithALargeMeshPrototype)
{
    Texture2D* leaf = NewTexture(8);
    Velka::Material* material = NewMaterial(m_Textured);
    material->SetTexture(FastPropertyName("_MainTex"), leaf);
    DetailPrototype prototype;
    prototype.prototype = DetailPrefab("Dense", NewFanMesh(1000), {material});
    prototype.usePrototypeMesh = 1;
    prototype.renderMode = kDetailMeshLit;
    DetailDatabase& details = m_Data->GetDetailDatabase();
    m_Data->GetHeightmap().SetResolution(33);
    m_Data->GetHeightmap().SetSize(Vector3f(64, 20, 64));
    details.SetDetailPrototypes(&prototype, 1);
    // A detail resolution of 64 with 8 samples a side per patch. One patch therefore takes 8 * 8 =
    // 64 counts, the size of the vector passed to SetLayers.
    details.SetDetailResolution(64, 8);
    for (int count : {65, 66})
    {
        SCOPED_TRACE(count);
        // Sample (0, 0) has the dither value 1: it gives exactly its count.
        std::vector<int> counts(64, 0);
        counts[0] = count;
        details.SetLayers(0, 0, 8, 8, 0, counts.data());
        LogCapture log;
        Mesh* mesh = details.BuildPatchMesh(0, 0, m_Data->GetHeightmap().GetSize(), kDetailMeshLit, 1.0f);
        ASSERT_NE(mesh, nullptr);
        // Both rounds expect 65 * 1000 = 65000 vertices: the first fits exactly, and in the second
        // the 66th instance is left out whole rather than cut.
        EXPECT_EQ(mesh->GetVertexCount(), 65000u);
        std::vector<uint32_t> indices;
        mesh->GetTriangles(indices);
        // Each instance brings 998 triangles, so the total is 65 * 998 * 3 = 194610 indices.
        EXPECT_EQ(indices.size(), 65u * 998 * 3);
        // The highest index is the last vertex, 65000 - 1. It shows that the last instance's
        // indices were offset past the 64 before it, and it still fits in 16 bits.
        EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), 64999u);
        EXPECT_EQ(log.Messages(LogType_Warning).size(), count == 65 ? 0u : 1u);
        // BuildPatchMesh hands over a mesh that the caller has to destroy, also between rounds.
        DestroySingleObject(mesh);
    }
}

// Prefabs destroyed after their prototypes were built: the copies already
// made stay valid, and the next refresh leaves the prototypes empty instead
// of reading the freed objects.
TEST_F(TreePrototypeTest, PrefabsDestroyedBetweenFramesLeaveEmptyPrototypes)
{
    Texture2D* leaf = NewTexture(8);
    Velka::Material* material = NewMaterial(m_Textured);
    material->SetTexture(FastPropertyName("_MainTex"), leaf);
    // Kept in a variable because the mesh is destroyed separately from the prefab that uses it.
    Mesh* fernMesh = NewFanMesh(4);
    DetailPrototype detail;
    detail.prototype = DetailPrefab("Fern", fernMesh, {material});
    detail.usePrototypeMesh = 1;
    detail.renderMode = kDetailMeshLit;
    m_Data->GetHeightmap().SetResolution(33);
    m_Data->GetHeightmap().SetSize(Vector3f(64, 20, 64));
    DetailDatabase& details = m_Data->GetDetailDatabase();
    details.SetDetailPrototypes(&detail, 1);
    details.SetDetailResolution(64, 8);
    // Two instances in each of the patch's 64 samples.
    std::vector<int> counts(64, 2);
    details.SetLayers(0, 0, 8, 8, 0, counts.data());
    Velka::GameObject* oak = MeshTree("Oak", {NewMaterial(m_Tree)});
    Mesh* oakMesh = oak->QueryComponent<MeshFilter>()->GetSharedMesh();
    const TreeDatabase::Prototype& built = Refresh(oak);
    ASSERT_EQ(built.kind, TreeDatabase::kPrototypeMesh);
    // Taken as a number before anything is destroyed, so that the later lookup does not need the
    // mesh itself.
    const int oakMeshID = built.mesh;

    // Prefabs and their meshes are both destroyed, with no refresh in between. The databases now
    // name objects that no longer exist.
    DestroyObjectHighLevel(details.GetDetailPrototypes()[0].prototype);
    DestroySingleObject(fernMesh);
    DestroyObjectHighLevel(oak);
    DestroySingleObject(oakMesh);
    // The patch mesh is made from the prototype's own copy.
    const Vector3f size = m_Data->GetHeightmap().GetSize();
    Mesh* before = details.BuildPatchMesh(0, 0, size, kDetailMeshLit, 1.0f);
    ASSERT_NE(before, nullptr);
    // 64 samples * 2 instances * 4 fan vertices = 512, the full patch, although the source mesh is
    // gone.
    EXPECT_EQ(before->GetVertexCount(), 64u * 2 * 4);
    DestroySingleObject(before);
    // A tree prototype records its mesh by instance ID, not as a copy, so the ID now resolves to
    // null. The detail prototype above has its own vertices.
    EXPECT_EQ(Object::IDToPointer(oakMeshID), nullptr);

    LogCapture log;
    details.RefreshPrototypes();
    EXPECT_TRUE(details.GetDetailPrototypes()[0].vertices.empty());
    // With no vertices left in its prototype, the patch yields null instead of an empty mesh.
    EXPECT_EQ(details.BuildPatchMesh(0, 0, size, kDetailMeshLit, 1.0f), nullptr);
    m_Data->GetTreeDatabase().RefreshPrototypes();
    EXPECT_EQ(m_Data->GetTreeDatabase().GetPrototypes()[0].kind, TreeDatabase::kPrototypeNotRenderable);
    // One error in total: the tree refresh reports its lost prefab, while the detail refresh
    // captured by the same log adds no error.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"A tree couldn't be loaded because the prefab is missing."});
}

// A LOD-group tree's renderers: each mesh renderer once with the LODs that
// list it and its local placement; billboards and empty slots are no part.
TEST_F(TreePrototypeTest, LODPartsCarryTheirLODMasks)
{
    Velka::GameObject* prefab = NewPrefab("Fir");
    Velka::GameObject* trunk = MeshTree("trunk", {NewMaterial(m_Tree)});
    Velka::GameObject* crown = MeshTree("crown", {NewMaterial(m_Tree)});
    // Position and scale both differ from the default, so the matrix check below covers
    // translation and scaling together.
    crown->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 3, 0));
    crown->QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 2));
    Velka::GameObject* board = NewPrefab("board");
    const LODRenderer trunkEntry{PPtr<Renderer>(trunk->QueryComponent<MeshRenderer>())};
    const LODRenderer crownEntry{PPtr<Renderer>(crown->QueryComponent<MeshRenderer>())};
    const LODRenderer boardEntry{PPtr<Renderer>(AddTo<BillboardRenderer>(*board))};
    auto* group = AddTo<LODGroup>(*prefab);
    // The trunk appears in LODs 0 and 2 with a gap between, the crown in LODs 0 and 1. A mask has
    // to record the exact levels, not just a first and a last one.
    group->SetLODs({LOD{0.6f, 0, {trunkEntry, crownEntry}}, LOD{0.3f, 0, {crownEntry, LODRenderer{}}}, LOD{0.2f, 0, {trunkEntry}},
                    LOD{0.1f, 0, {boardEntry}}});
    dynamic_array<TreeLODPart> parts(kMemTerrain);
    BuildTreeLODParts(*group, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].renderer, trunkEntry.renderer.GetInstanceID());
    // Bit i stands for LOD i: the trunk has 1 + 4 = 5, the crown 1 + 2 = 3. Parts come in the
    // order in which the LODs first list them.
    EXPECT_EQ(parts[0].lodMask, 5u);
    EXPECT_TRUE(CompareApproximately(parts[0].localMatrix, Matrix4x4f::CreateIdentity()));
    EXPECT_EQ(parts[1].renderer, crownEntry.renderer.GetInstanceID());
    EXPECT_EQ(parts[1].lodMask, 3u);
    // The point is scaled before it is moved: (1, 1, 1) * 2 + (0, 3, 0) = (2, 5, 2).
    EXPECT_EQ(parts[1].localMatrix.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(2, 5, 2));

    // A billboard-only group has no mesh parts.
    Velka::GameObject* flat = NewPrefab("Flat");
    auto* billboardOnly = AddTo<LODGroup>(*flat);
    billboardOnly->SetLODs({LOD{0.5f, 0, {boardEntry}}});
    // Passes the array that still holds the two parts from above, so the call must also clear
    // earlier contents.
    BuildTreeLODParts(*billboardOnly, parts);
    EXPECT_TRUE(parts.empty());

    // The size follows the larger of the scaled height and width.
    EXPECT_FLOAT_EQ(TreeLODGroupSize(4, Vector3f(1, 2, 1), 1.5f, 1), 8.0f);
    // Here the width wins: 4 * 3 * 1 = 12 against a height of 4 * 1 * 2 = 8. In the call before,
    // the height 4 * 2 * 1 = 8 beats the width 4 * 1 * 1.5 = 6.
    EXPECT_FLOAT_EQ(TreeLODGroupSize(4, Vector3f(3, 1, 1), 1, 2), 12.0f);
}
