/*
 * Creates each builtin primitive and checks its name, component list, mesh and default material,
 * then checks what is left when the resource file lacks the mesh. Each test writes a resource file
 * into a temporary folder, remaps the library path to it and then initializes the builtin
 * resources, in that order, so that lookups land in the temporary file. The fixture supplies the
 * file system and persistent manager this needs. The default material is requested before log
 * capture begins, so the error lists hold only what creating a primitive logs.
 */
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Meshes/Renderers/Fixtures/PrimitiveMeshFixtures.h"
#include "Runtime/Meshes/Renderers/Primitives.h"
#include "Runtime/Meshes/Renderers/Tests/MeshRendererTestSupport.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
class PrimitiveTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // Remembers whether the fixture made the file system itself, so that TearDown leaves alone
        // one that was already there.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // The builtin resources go before the persistent manager they were loaded through, and the
        // file system goes last.
        CleanupBuiltinResourceManager();
        DestroyPersistentManager();
        MeshRendererTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }
    // A failed assertion returns from this helper only; the calling test carries on with its next
    // line.
    void InstallResources(bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteBuiltinPrimitiveMeshFile(bytes, bigEndian, typeTrees);
        const std::string path = m_Folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        // Made once, with the embedded error shader (the file holds none), before any log is read.
        ASSERT_NE(Velka::Material::GetDefaultDiffuseMaterial(), nullptr);
    }

    TemporaryFolder m_Folder{"velka-primitives"};
    bool m_CreatedFileSystem = false;
};

std::vector<std::string> ComponentNames(const Velka::GameObject& go)
{
    // Names are kept in the order the object stores its components, so a comparison checks order
    // as well as presence.
    std::vector<std::string> names;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        names.push_back(Object::ClassIDToString(go.GetComponentClassIDAtIndex(i)));
    return names;
}
} // namespace

TEST_F(PrimitiveTest, EachTypeGetsItsNameComponentsAndBuiltinMesh)
{
    InstallResources(false, true);
    // Only the box collider's class exists here: the others come with the physics layer.
    const struct
    {
        const char* name;
        const char* mesh;
        std::vector<std::string> components;
    } expected[kPrimitiveTypeCount] = {
        {"Sphere", "New-Sphere.fbx", {"Transform", "MeshFilter", "MeshRenderer"}},
        {"Capsule", "New-Capsule.fbx", {"Transform", "MeshFilter", "MeshRenderer"}},
        {"Cylinder", "New-Cylinder.fbx", {"Transform", "MeshFilter", "MeshRenderer"}},
        {"Cube", "Cube.fbx", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}},
        {"Plane", "New-Plane.fbx", {"Transform", "MeshFilter", "MeshRenderer"}},
        {"Quad", "Quad.fbx", {"Transform", "MeshFilter", "MeshRenderer"}},
    };
    LogCapture log;
    // The type value doubles as the row index of expected, so the rows must stay in enum order.
    for (int type = 0; type < kPrimitiveTypeCount; ++type)
    {
        SCOPED_TRACE(type);
        Velka::GameObject* go = CreatePrimitive(type);
        ASSERT_NE(go, nullptr);
        EXPECT_STREQ(go->GetName(), expected[type].name);
        EXPECT_EQ(ComponentNames(*go), expected[type].components);
        Mesh* mesh = go->QueryComponent<MeshFilter>()->GetSharedMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_STREQ(mesh->GetName(), expected[type].mesh);
        EXPECT_EQ(mesh->GetVertexCount(), PrimitiveFixtureVertexCount(type));
        auto* renderer = go->QueryComponent<MeshRenderer>();
        // No update runs between creation and this check, so creation itself must have given the
        // renderer its mesh.
        EXPECT_EQ(renderer->GetCachedMesh(), mesh);
        ASSERT_EQ(renderer->GetMaterialCount(), 1);
        EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), Velka::Material::GetDefaultDiffuseMaterial()->GetInstanceID());
    }
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{});

    // The two rejected values lie just outside the range 0 to kPrimitiveTypeCount - 1. An
    // unchanged object count shows that nothing half built stays behind.
    const int objects = Object::GetLoadedObjectCount();
    EXPECT_EQ(CreatePrimitive(kPrimitiveTypeCount), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), objects);
}

TEST_F(PrimitiveTest, AMissingBuiltinMeshLeavesAnEmptyReference)
{
    // A resource file without the meshes: the lookup logs and answers null.
    SerializeByteArray bytes;
    SerializedFileDescription empty;
    WriteSerializedFile(empty, bytes);
    const std::string path = m_Folder.PathOf("velka default resources");
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path.c_str()));
    GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
    InitializeBuiltinResources();
    ASSERT_NE(Velka::Material::GetDefaultDiffuseMaterial(), nullptr);
    LogCapture log;
    Velka::GameObject* go = CreatePrimitiveGameObject(VelkaStr("Named"), kPrimitiveCube);
    ASSERT_NE(go, nullptr);
    EXPECT_STREQ(go->GetName(), "Named");
    // Instance ID 0 is the null reference. The object is still made with its components; only the
    // mesh is absent.
    EXPECT_EQ(go->QueryComponent<MeshFilter>()->GetSharedMeshReference().GetInstanceID(), 0);
    EXPECT_EQ(go->QueryComponent<MeshRenderer>()->GetCachedMesh(), nullptr);
    // Comparing the whole list also fails on a repeated message, so the missing mesh must be
    // reported exactly once.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"The resource Cube.fbx could not be loaded from the resource file!"}));
}
