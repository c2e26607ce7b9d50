/*
 * Tests renderers that live for one frame, made from meshes, canvas batches and sprites. Adding
 * one puts it in a camera's list, or in the scene's list when the camera is null, and culling
 * reads its layer and bounds from there. Each renderer is also linked to its asset's user list, so
 * deleting the asset unlinks it and it stays listed but draws nothing. Clearing a list deletes its
 * renderers, and the live counts show whether all were freed. Draws are checked through the lines
 * the recording device logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace IntermediateRendererTesting
{
// Binds the vertex channel alone, which is enough here because the tests look at the logged draw
// ranges and not at shading.
ChannelAssigns PositionsOnly()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    return channels;
}

class IntermediateRendererTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        // The test's own thread is declared the main one before the scene starts, so main-thread
        // checks made from here on compare against it.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Names made in a test are interned at once, as after the player's start-up.
        Corvex::InitializePropertyNames();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &RegisterClass_Camera});
        // Drops whatever the start-up logged, so each test begins with an empty log.
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        // Both kinds of list are emptied while the scene and the device still exist. The live
        // counts at the end then catch a mesh or canvas renderer that any test left behind; sprite
        // renderers are counted in their own test.
        ClearSceneIntermediateRenderers();
        ClearAllCameraIntermediateRenderers();
        ReleaseRenderManager();
        ResetScene();
        MeshDeviceTest::TearDown();
        EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), 0u);
        EXPECT_EQ(CanvasBatchIntermediateRenderer::GetLiveCount(), 0u);
    }

    // Sub-mesh s holds the triangle (s, s + 1, s + 2).
    static Mesh* MakeMesh(int subMeshCount)
    {
        // There are eight vertices and sub-mesh s uses up to s + 2, so subMeshCount may be at most
        // 6. The caller owns the mesh and has to destroy it.
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->ResizeVertices(8, 0x01);
        // The positions are zeroed before the bounds are computed from them; fresh vertex memory
        // need not hold defined values.
        std::memset(mesh->GetVertexDataPointer(), 0, mesh->GetVertexDataSize());
        std::vector<std::vector<uint16_t>> indices;
        std::vector<GfxPrimitiveType> topologies;
        for (int s = 0; s < subMeshCount; ++s)
        {
            indices.push_back({uint16_t(s), uint16_t(s + 1), uint16_t(s + 2)});
            topologies.push_back(kPrimitiveTriangles);
        }
        mesh->SetSubMeshes(indices, topologies);
        mesh->RecalculateBounds();
        mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
        return mesh;
    }
    // The camera is added as a component of a new game object, so a test can destroy it through
    // that object as the scene would. The error text is dropped.
    static Camera* NewCamera(const char* name)
    {
        Velka::GameObject* go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        VelkaStr error;
        return static_cast<Camera*>(AddComponentWithRequirements(*go, CLASS_ID(Camera), nullptr, &error));
    }
    // Taking the lines also empties the log: the property block check further down expects exactly
    // two lines without clearing in between.
    std::vector<std::string> Draws() { return Take("DrawBuffers"); }
};

TEST_F(IntermediateRendererTest, InitializationRepairsLayerAndSubMeshAndFinishesTheTransformInfo)
{
    Mesh* mesh = MakeMesh(2);
    // The mesh has two sub-meshes, so 5, -1 and 2 are all out of range and become 0. Layers
    // outside 0 to 31 also become 0. Each value is repaired by itself: in the last case layer 7
    // survives although its sub-mesh does not.
    const struct
    {
        int layer;
        int subMesh;
        int expectedLayer;
        int expectedSubMesh;
    } cases[] = {
        {0, 0, 0, 0}, {31, 1, 31, 1}, {32, 5, 0, 0}, {-1, -1, 0, 0}, {7, 2, 7, 0},
    };
    Matrix4x4f matrix;
    // Scaling by 2 takes the local centre (1, 0, 0) to (2, 0, 0) and the extent of 1 to 2. The
    // factor is the same on each axis, so the transform counts as uniformly scaled.
    matrix.SetScale(Vector3f(2, 2, 2));
    const AABB local(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    for (const auto& c : cases)
    {
        MeshIntermediateRenderer* r = AddMeshIntermediateRenderer(matrix, mesh, local, PPtr<Velka::Material>(), c.layer, kShadowCastingOff,
                                                                  false, c.subMesh, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetLayer(), c.expectedLayer) << c.layer;
        EXPECT_EQ(r->GetLayerMask(), 1u << c.expectedLayer);
        EXPECT_EQ(r->GetSubsetIndex(0), c.expectedSubMesh) << c.subMesh;
        EXPECT_TRUE(r->IsVisibleInSceneFlag());
        EXPECT_EQ(r->GetCachedWorldAABB().GetCenter(), Vector3f(2, 0, 0));
        EXPECT_EQ(r->GetCachedWorldAABB().GetExtent(), Vector3f(2, 2, 2));
        EXPECT_EQ(r->GetTransformInfoDoNotUpdate().transformType, int(kUniformScaleTransform));
        EXPECT_EQ(r->GetShadowCastingMode(), kShadowCastingOff);
        EXPECT_FALSE(r->GetReceiveShadows());
        EXPECT_EQ(r->GetRendererType(), kRendererIntermediate);
    }
    // The list copied layer and bounds at creation.
    const IntermediateRenderers& list = GetSceneIntermediateRenderers();
    // The null camera above sends each renderer to the scene's list, in the order of the cases.
    // The size has to match before the loop uses the same index for both.
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(int(list.GetSceneNodes()[i].layer), cases[i].expectedLayer);
        EXPECT_EQ(list.GetSceneNodes()[i].pvsHandle, -1);
        EXPECT_EQ(list.GetBoundingBoxes()[i].GetCenter(), Vector3f(2, 0, 0));
    }
    // The renderers are still listed at this point. Destroying the mesh only unlinks them, and
    // TearDown deletes them later.
    DestroySingleObject(mesh);
}

TEST_F(IntermediateRendererTest, DrawsItsOwnSubMeshAndNothingOnceTheMeshIsGone)
{
    Mesh* mesh = MakeMesh(2);
    mesh->CreateMesh();
    Camera* camera = NewCamera("cam");
    MeshIntermediateRenderer* outOfRange =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 5, camera);
    MeshIntermediateRenderer* second =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 1, camera);
    // Removes anything logged while the mesh was set up, so that just the two draws below are
    // counted.
    m_Device.ClearLog();
    // The argument is not read: each draws its own sub-mesh (5 of 2 became 0).
    outOfRange->Render(1, PositionsOnly());
    second->Render(0, PositionsOnly());
    const std::vector<std::string> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    const DrawBuffersRange r0 = mesh->GetSubMeshDrawBuffersRange(0, false);
    const DrawBuffersRange r1 = mesh->GetSubMeshDrawBuffersRange(1, false);
    // The log line is searched for the topology and the first index byte. The space after the
    // number matters: without it, an offset of 6 would also match 60.
    EXPECT_NE(draws[0].find(" [" + std::to_string(r0.topology) + " " + std::to_string(r0.firstIndexByte) + " "), std::string::npos)
        << draws[0];
    EXPECT_NE(draws[1].find(" [" + std::to_string(r1.topology) + " " + std::to_string(r1.firstIndexByte) + " "), std::string::npos)
        << draws[1];
    EXPECT_TRUE(outOfRange->AllowsBatching());

    // A property block is applied before the draw.
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_Glow"), 1.0f);
    second->SetCustomPropertiesShared(&block);
    second->Render(0, PositionsOnly());
    const std::vector<std::string> lines = m_Device.Lines();
    // One line for the block and one for the draw, in that order: properties set after the draw
    // would come too late for it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "SetShaderProperties");
    EXPECT_EQ(lines[1].rfind("DrawBuffers", 0), 0u);
    m_Device.ClearLog();

    // The mesh goes before the camera renders: both stay listed, draw nothing.
    DestroySingleObject(mesh);
    m_Device.ClearLog(); // the mesh's own buffer deletions
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 2u);
    // The renderers learned of the deletion through the mesh's user list, so they hold null and
    // not a dangling pointer. Without a mesh, batching is refused too.
    EXPECT_EQ(outOfRange->GetMesh(), nullptr);
    EXPECT_FALSE(outOfRange->AllowsBatching());
    outOfRange->Render(0, PositionsOnly());
    // RenderSubMesh is a second way into drawing and needs the same guard against a missing mesh
    // as Render.
    second->RenderSubMesh(1, PositionsOnly());
    EXPECT_TRUE(m_Device.Lines().empty());
    EXPECT_TRUE(GetSceneIntermediateRenderers().size() == 0);
}

TEST_F(IntermediateRendererTest, NotifyTellsEveryUserAndEmptiesTheListOnDeletion)
{
    Mesh* mesh = MakeMesh(1);
    MeshIntermediateRenderer* a =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, nullptr);
    MeshIntermediateRenderer* b =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, nullptr);
    // The mesh hands out its user list as const, while Notify has to unlink entries from it.
    // Notifying directly keeps the mesh alive, so a null GetMesh can only come from the notice.
    ListHead& users = const_cast<ListHead&>(mesh->GetIntermediateUserList());
    // A change of bounds is only news: the users stay linked and keep their mesh.
    IntermediateUsers::Notify(users, IntermediateUsers::kAssetBoundsChanged);
    EXPECT_EQ(a->GetMesh(), mesh);
    EXPECT_FALSE(users.empty());
    // Deletion unlinks every user, so the mesh's real destruction at the end of the test finds an
    // empty list.
    IntermediateUsers::Notify(users, IntermediateUsers::kAssetDeleted);
    EXPECT_TRUE(users.empty());
    EXPECT_EQ(a->GetMesh(), nullptr);
    EXPECT_EQ(b->GetMesh(), nullptr);
    EXPECT_FALSE(a->IsAssetLinked());
    DestroySingleObject(mesh);
}

TEST_F(IntermediateRendererTest, ClearFromAnIndexKeepsTheRenderersBeforeIt)
{
    Camera* camera = NewCamera("cam");
    // The index doubles as the layer, so the survivors can be told apart after the clear. A null
    // mesh is accepted when adding.
    for (int i = 0; i < 5; ++i)
        AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), i, kShadowCastingOn, true, 0, camera);
    IntermediateRenderers& list = GetCameraIntermediateRenderers(*camera);
    ASSERT_EQ(MeshIntermediateRenderer::GetLiveCount(), 5u);
    // Renderers 2, 3 and 4 are deleted, not just unlisted: the live count falls from 5 to 2.
    list.Clear(2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), 2u);
    EXPECT_EQ(list.GetRenderer(0)->GetLayer(), 0);
    EXPECT_EQ(list.GetRenderer(1)->GetLayer(), 1);
    list.Clear(7); // past the end: nothing
    EXPECT_EQ(list.size(), 2u);
    // The manager clears every camera's renderers, a camera destroyed since
    // included, and not the scene's.
    AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, nullptr);
    Camera* gone = NewCamera("gone");
    for (int i = 0; i < 3; ++i)
        AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, gone);
    DestroyObjectHighLevel(&gone->GetGameObject());
    // Two are left on the first camera, one is in the scene and three belong to the destroyed
    // camera. Those three are still alive, so destroying a camera does not free its renderers; the
    // manager's clear does.
    ASSERT_EQ(MeshIntermediateRenderer::GetLiveCount(), 6u);
    ClearCameraIntermediateRenderersOfManager();
    EXPECT_EQ(GetCameraIntermediateRenderers(*camera).size(), 0u);
    EXPECT_EQ(GetSceneIntermediateRenderers().size(), 1u);
    EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), 1u);
}

// A canvas renderer draws several index ranges from one pair of buffers, and each range may bring
// its own property block.
TEST_F(IntermediateRendererTest, CanvasSubBatchesDrawInOrderEachWithItsBlock)
{
    RecordingVertexBuffer vb;
    vb.m_Name = "vb9";
    RecordingIndexBuffer ib;
    ib.m_Name = "ib9";
    MaterialPropertyBlock first(kMemTempAlloc), third(kMemTempAlloc);
    first.AddPropertyFloat(Corvex::FastPropertyName("_A"), 1.0f);
    third.AddPropertyFloat(Corvex::FastPropertyName("_C"), 3.0f);
    CanvasBatchIntermediateRenderer* canvas =
        AddCanvasIntermediateRenderer(&vb, nullptr, 24, &ib, Matrix4x4f::identity, 7, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                      PPtr<Velka::Material>(), 5, kShadowCastingOff, false, nullptr);
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetDistanceSortPriority(), 7);
    DrawBuffersRange range{};
    range.topology = kPrimitiveTriangles;
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Each range has six 16-bit indices, which is 12 bytes, so the ranges start at bytes 0, 12
        // and 24.
        range.firstIndexByte = i * 12;
        range.indexCount = 6;
        // The middle range gets no block, so it must log a draw without a property line before it.
        // Two property lines and three draws make the five lines expected below.
        canvas->AddSubBatch(range, i == 0 ? &first : i == 2 ? &third : nullptr);
    }
    m_Device.ClearLog();
    canvas->Render(0, PositionsOnly());
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "SetShaderProperties");
    EXPECT_EQ(lines[1].rfind("DrawBuffers", 0), 0u);
    EXPECT_EQ(lines[2].rfind("DrawBuffers", 0), 0u);
    EXPECT_EQ(lines[3], "SetShaderProperties");
    EXPECT_EQ(lines[4].rfind("DrawBuffers", 0), 0u);
    for (int i : {1, 2, 4})
        EXPECT_NE(lines[size_t(i)].find("ib9"), std::string::npos) << lines[size_t(i)];
    EXPECT_NE(lines[1].find(" 0 6"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" 12 6"), std::string::npos) << lines[2];
    EXPECT_NE(lines[4].find(" 24 6"), std::string::npos) << lines[4];
    // The buffers are locals and end with this test, while the renderer stays listed until
    // TearDown. After the notice it must not draw from them any more.
    canvas->OnAssetDeleted();
    m_Device.ClearLog();
    canvas->Render(0, PositionsOnly());
    EXPECT_TRUE(m_Device.Lines().empty());
}

TEST_F(IntermediateRendererTest, CullingSeesBothOneFrameListsOfTheCamera)
{
    // The culling hooks have to be installed before prepareRendererArrays is called through the
    // table, so that the call reaches the camera code's version.
    InstallHookRows(CameraHookRows());
    Camera* camera = NewCamera("cam");
    Camera* other = NewCamera("other");
    // One renderer in the scene and two on the camera: the counts differ, so swapped lists would
    // show.
    AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, nullptr);
    AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, camera);
    AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0, camera);
    CullResults results;
    GetCameraHooks().culling.prepareRendererArrays(*camera, results);
    EXPECT_EQ(results.sceneCullingParameters.renderers[kSceneIntermediate].rendererCount, 1);
    EXPECT_EQ(results.sceneCullingParameters.renderers[kCameraIntermediate].rendererCount, 2);
    // The pointers are compared, not the contents: culling works on the list's own nodes, so the
    // list must stay unchanged while the results are in use.
    EXPECT_EQ(results.sceneCullingParameters.renderers[kCameraIntermediate].nodes, GetCameraIntermediateRenderers(*camera).GetSceneNodes());
    // The culling jobs write each list's survivors into its visible list: room for every renderer of both.
    for (const int list : {kSceneIntermediate, kCameraIntermediate})
    {
        const IndexList& visible = results.sceneCullingOutput.visible[list];
        EXPECT_NE(visible.indices, nullptr) << list;
        // The reserved size is the room for survivors. If every renderer is visible, a smaller
        // array would be written past its end.
        EXPECT_GE(visible.reservedSize, results.sceneCullingParameters.renderers[list].rendererCount) << list;
    }
    CullResults otherResults;
    GetCameraHooks().culling.prepareRendererArrays(*other, otherResults);
    // Another camera must not see the first one's renderers, though it shares the scene's.
    EXPECT_EQ(otherResults.sceneCullingParameters.renderers[kCameraIntermediate].rendererCount, 0);
    UninstallHookRows(CameraHookRows());
    // Removing the rows leaves a callable default in the slot, so callers need no null check.
    EXPECT_NE(GetCameraHooks().culling.prepareRendererArrays, nullptr);
}

// Many frames of one-frame renderers, some on meshes deleted mid-frame: the
// pools end empty and nothing reads freed memory (run under ASan in CI).
TEST_F(IntermediateRendererTest, HundredThousandRenderersOverHundredFramesLeaveThePoolsEmpty)
{
    Camera* camera = NewCamera("cam");
    for (int frame = 0; frame < 100; ++frame)
    {
        Mesh* mesh = MakeMesh(2);
        // Layers run through 0 to 31. Sub-meshes run through 0 to 3, of which 2 and 3 do not exist
        // and fall back to 0. Odd renderers go to the camera and even ones to the scene, 500 each
        // per frame.
        for (int i = 0; i < 1000; ++i)
            AddMeshIntermediateRenderer(Matrix4x4f::identity, mesh, PPtr<Velka::Material>(), i & 31, kShadowCastingOn, true, i & 3,
                                        (i & 1) != 0 ? camera : nullptr);
        // In ten of the hundred frames the mesh is destroyed while a thousand renderers still use
        // it, so the draws below run without a mesh.
        if (frame % 10 == 0)
        {
            DestroySingleObject(mesh);
            mesh = nullptr;
        }
        // A step of 97 samples six of the 500 scene renderers, from index 0 to 485, which keeps
        // the test quick.
        for (size_t i = 0; i < GetSceneIntermediateRenderers().size(); i += 97)
            GetSceneIntermediateRenderers().GetRenderer(i)->Render(0, PositionsOnly());
        ClearCameraIntermediateRenderersOfManager();
        ClearSceneIntermediateRenderers();
        if (mesh != nullptr)
        {
            // Deleting a renderer must take it off its mesh's user list, or the mesh would later
            // notify freed memory.
            EXPECT_TRUE(mesh->GetIntermediateUserList().empty());
            DestroySingleObject(mesh);
        }
    }
    EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), 0u);
}
// A sprite of one triangle that records its texture-property set-up.
class TestSprite : public IntermediateSprite, public DrawUtilSprite
{
public:
    const DrawUtilSprite& GetDrawSprite() const override { return *this; }
    ListHead& GetIntermediateUsers() override { return users; }
    void FillTextureProperties(MaterialPropertyBlock& block) const override
    {
        block.AddPropertyFloat(Corvex::FastPropertyName("_SpriteTexel"), 0.5f);
    }
    // The returned data points into this object's own arrays, so it may be used only while the
    // sprite is alive.
    SpriteRenderData GetRenderData() const override
    {
        SpriteRenderData data;
        data.vertices = vertices;
        data.vertexCount = 3;
        data.indices = indices;
        data.indexCount = 3;
        return data;
    }
    // Tells the renderers before the list and the arrays are destroyed. Without this notice,
    // GetSprite would return a dangling pointer after the delete.
    ~TestSprite() override { IntermediateUsers::Notify(users, IntermediateUsers::kAssetDeleted); }

    ListHead users;
    // Five floats for each of the three vertices, all zero.
    float vertices[15] = {};
    uint16_t indices[3] = {0, 1, 2};
};

TEST_F(IntermediateRendererTest, SpritesTakeTheDefaultMaterialNeverShadowAndDrawWithTheirColour)
{
    // The persistent manager is created before the built-in resources are initialised, and the two
    // are taken down in the opposite order at the end.
    CreatePersistentManager(2);
    GetBuiltinResourceManager().InitializeResources();
    const int defaultMaterial = GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(Material), "Sprites-Default.mat");
    // An id of 0 would mean that the material was not found, and the later comparison could then
    // pass with no material at all.
    ASSERT_NE(defaultMaterial, 0);
    auto* sprite = new TestSprite();
    auto* renderer = new SpriteIntermediateRenderer;
    // The null material has to be replaced by the default one, and layer 40 is out of range and
    // becomes 0. The blue of 51 is read back as 51 / 255 = 0.2.
    renderer->Initialize(Matrix4x4f::identity, sprite, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), PPtr<Velka::Material>(), 40,
                         ColorRGBA32{255, 0, 51, 255});
    AddIntermediateRenderer(renderer, nullptr);
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), defaultMaterial);
    EXPECT_EQ(renderer->GetShadowCastingMode(), kShadowCastingOff);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetLayer(), 0);
    EXPECT_FLOAT_EQ(renderer->GetColor().b, 0.2f);
    // The renderer exposes its own block as the custom properties, so colour and texture values
    // reach the device by the same path as a user's block. The hash must differ from that of an
    // empty block.
    ASSERT_EQ(renderer->GetCustomProperties(), &renderer->GetPropertyBlock());
    EXPECT_NE(renderer->GetCustomPropertiesHash(), MaterialPropertyBlock::s_ZeroHash);
    m_Device.ClearLog();
    renderer->Render(0, PositionsOnly());
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "SetShaderProperties");
    EXPECT_GT(lines.size(), 1u);

    // The sprite goes: the renderer stays listed and draws nothing.
    delete sprite;
    EXPECT_EQ(renderer->GetSprite(), nullptr);
    m_Device.ClearLog();
    renderer->Render(0, PositionsOnly());
    EXPECT_TRUE(m_Device.Lines().empty());
    EXPECT_EQ(GetSceneIntermediateRenderers().size(), 1u);
    // Cleared here and not left to TearDown, because the resource managers go away next and
    // TearDown does not count sprite renderers.
    ClearSceneIntermediateRenderers();
    EXPECT_EQ(SpriteIntermediateRenderer::GetLiveCount(), 0u);
    CleanupBuiltinResourceManager();
    DestroyPersistentManager();
}

// Blocks made on one thread and freed on another, from two threads at once:
// every block goes back, and the threads' caches return theirs when they end.
TEST_F(IntermediateRendererTest, PoolBlocksMayBeTakenAndReturnedOnAnyThread)
{
    constexpr int kCount = 20000;
    // Each thread fills its own vector, sized beforehand, so the two share nothing except the pool
    // under test.
    std::vector<MeshIntermediateRenderer*> fromWorker(kCount), fromMain(kCount);
    std::thread worker([&] {
        for (auto& r : fromWorker)
            r = new MeshIntermediateRenderer;
    });
    for (auto& r : fromMain)
        r = new MeshIntermediateRenderer;
    // The worker has to finish before its vector is read. Its thread has also ended by then, so
    // its blocks are freed after the thread that took them is gone.
    worker.join();
    EXPECT_EQ(std::count(fromWorker.begin(), fromWorker.end(), nullptr) + std::count(fromMain.begin(), fromMain.end(), nullptr), 0);
    // These renderers were never added to a list, so TearDown would not delete them; the two loops
    // below must free all 40000.
    EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), size_t(2 * kCount));
    // The freeing is crossed over: the new thread deletes the main thread's blocks while the main
    // thread deletes the worker's, so no block returns on the thread that took it.
    std::thread freer([&] {
        for (MeshIntermediateRenderer* r : fromMain)
            delete r;
    });
    for (MeshIntermediateRenderer* r : fromWorker)
        delete r;
    freer.join();
    EXPECT_EQ(MeshIntermediateRenderer::GetLiveCount(), 0u);
}
} // namespace IntermediateRendererTesting
