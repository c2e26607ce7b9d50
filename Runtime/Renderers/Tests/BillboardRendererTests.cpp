/*
 * Tests the renderer component that places a billboard asset in the scene and draws it through the
 * batch manager. A renderer in the scene holds a reference to its asset's entry and gets the group
 * material when the materials are refreshed, or on joining if one was handed out already. Its
 * transform is reduced to position, scale and the turn about the up axis, from which matrix and
 * bounds follow. Drawing several renderers at once merges them into chunks, which the tests read
 * from a recording device's log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace billboardrenderertests
{
class BillboardRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device is in place before anything else is made and is cleared last in TearDown, so
        // manager and scenes come and go with a device present.
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        DestroyBillboardBatchManager();
        StartScene({&RegisterSceneClasses, &RegisterClass_Renderer, &RegisterClass_BillboardAsset, &RegisterClass_BillboardRenderer,
                    &Velka::RegisterClass_Material, &RegisterClass_Shader});
        CreateRendererScene();
        m_Material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m_Material->Reset();
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
        m_Channels.Bind(kShaderChannelTexCoord0, 2);
        m_Channels.Bind(kShaderChannelTexCoord1, 3);
    }
    void TearDown() override
    {
        // As at shutdown: the manager (and its group materials) goes first.
        DestroyBillboardBatchManager();
        ResetScene();
        DestroyRendererScene();
        SetGfxDevice(nullptr);
    }
    // A quad outline; indexCount indices cycling over its corners.
    BillboardAsset* NewAsset(size_t indexCount = 6)
    {
        // Size and bottom fix the box the tests expect: y runs from -1 to 3, and the half width is
        // 1. With the one shared material, assets made here can join one group. Index counts
        // beyond 6 repeat the quad, which makes large draws out of 4 vertices.
        auto* a = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
        a->Reset();
        a->SetWidth(2.0f);
        a->SetHeight(4.0f);
        a->SetBottom(-1.0f);
        a->SetImages({Vector4f(0, 0, 1, 1)}, {0});
        std::vector<uint16_t> indices(indexCount);
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (size_t i = 0; i < indexCount; ++i)
            indices[i] = quad[i % 6];
        a->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, indices);
        a->SetMaterial(m_Material);
        return a;
    }
    // The asset is set before the renderer enters the scene, so it is there to register. A null
    // asset is allowed and leaves the renderer without an entry.
    BillboardRenderer* NewRenderer(BillboardAsset* asset)
    {
        Velka::GameObject* go = CreateGameObject("billboard", "Transform", nullptr);
        VelkaStr error;
        auto* r = static_cast<BillboardRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(BillboardRenderer), nullptr, &error));
        EXPECT_NE(r, nullptr) << error;
        r->SetBillboard(asset);
        r->AddToScene();
        return r;
    }
    // Matches at the start of a line, so a name further along in a line does not count.
    std::vector<std::string> Lines(const char* prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    RecordingGfxDevice m_Device;
    Velka::Material* m_Material = nullptr;
    ChannelAssigns m_Channels;
};

// A billboard turns itself in the shader data, so its matrix carries no rotation. The angle about
// the up axis is kept apart, and tilt about the other axes is dropped.
TEST_F(BillboardRendererTest, OnlyTheUpRotationAndTheScaleReachTheBillboard)
{
    BillboardRenderer* r = NewRenderer(NewAsset());
    Transform& t = r->GetTransform();
    const float pi = 3.14159265f;
    struct Row
    {
        Vector3f eulerDegrees;
        Vector3f scale;
        float rotation;
    };
    // Angles come out from 0 up to a full turn: -90 degrees is reported as 270, which is 1.5 pi.
    // The 30 degree tilt about x gives 0.
    const Row rows[] = {
        {Vector3f(0, -90, 0), Vector3f(1, 1, 1), 1.5f * pi},
        {Vector3f(0, 90, 0), Vector3f(1, 1, 1), 0.5f * pi},
        {Vector3f(30, 0, 0), Vector3f(1, 1, 1), 0.0f},
        {Vector3f(0, 0, 0), Vector3f(2, 3, 5), 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.eulerDegrees.x + row.eulerDegrees.y);
        t.SetPosition(Vector3f(7, 8, 9));
        t.SetRotation(EulerToQuaternion(row.eulerDegrees * (pi / 180.0f)));
        t.SetLocalScale(row.scale);
        // Called for its effect: it brings the cached values up to date with the transform before
        // the getters read them.
        r->BaseRenderer::GetTransformInfo();
        EXPECT_NEAR(r->GetRotation(), row.rotation, 1e-4f);
        EXPECT_FLOAT_EQ(r->GetWidthScale(), row.scale.x);
        EXPECT_FLOAT_EQ(r->GetHeightScale(), row.scale.y);
        const Matrix4x4f& m = r->BaseRenderer::GetTransformInfo().worldMatrix;
        // Column by column, with the position in the last four values. The x scale is used for z
        // as well, so for the scale (2, 3, 5) the diagonal is 2, 3, 2 and the 5 is ignored.
        const float expected[16] = {row.scale.x, 0, 0, 0, 0, row.scale.y, 0, 0, 0, 0, row.scale.x, 0, 7, 8, 9, 1};
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m_Data[i], expected[i], 1e-5f) << i;
    }
    // Bounds: the asset's box placed by that matrix.
    AABB box;
    // Uses the last row, scale (2, 3, 5) at (7, 8, 9). The asset's box has its centre at y = 1 and
    // half sizes (1, 2, 1), so the centre moves to y = 8 + 3 * 1 = 11 and the half sizes become
    // (2, 6, 2).
    r->GetWorldAABB(box);
    EXPECT_EQ(box, AABB(Vector3f(7, 8 + 3 * 1.0f, 9), Vector3f(2, 6, 2)));
}

// Two renderers of one asset share an entry that counts both. Until the refresh they have no
// material, and so report a material count of 0 and refuse batching.
TEST_F(BillboardRendererTest, RegisteredRenderersGetTheGroupMaterialAtTheNextCamera)
{
    BillboardAsset* asset = NewAsset();
    BillboardRenderer* a = NewRenderer(asset);
    BillboardRenderer* b = NewRenderer(asset);
    ASSERT_TRUE(a->IsRegistered());
    ASSERT_GE(a->GetEntry(), 0);
    EXPECT_EQ(a->GetEntry(), b->GetEntry());
    EXPECT_EQ(GetBillboardBatchManager().GetEntry(a->GetEntry()).refCount, 2);
    EXPECT_FALSE(a->AllowsBatching());
    EXPECT_EQ(a->GetMaterialCount(), 0);
    BillboardRenderer::RefreshBillboardMaterials();
    Velka::Material* group = GetBillboardBatchManager().GetRendererMaterial(a->GetEntry());
    ASSERT_NE(group, nullptr);
    for (BillboardRenderer* r : {a, b})
    {
        EXPECT_EQ(r->GetMaterialInUse(), group);
        EXPECT_TRUE(r->AllowsBatching());
        EXPECT_EQ(r->GetMaterialCount(), 1);
        EXPECT_EQ(r->GetMaterial(3).GetInstanceID(), group->GetInstanceID()) << "whatever the index";
    }
    // A renderer joining later takes the material handed out already.
    BillboardRenderer* c = NewRenderer(asset);
    EXPECT_EQ(c->GetMaterialInUse(), group);

    // The index is kept because the renderers give up their registration below, while the entry is
    // still looked at afterwards.
    const int entry = a->GetEntry();
    for (BillboardRenderer* r : {a, b, c})
    {
        r->RemoveFromScene();
        EXPECT_FALSE(r->IsRegistered());
        EXPECT_EQ(r->GetMaterialInUse(), nullptr);
    }
    // Three renderers were added and three removed, so no reference is left. The entry itself can
    // still be read, as no camera has freed it yet.
    EXPECT_EQ(GetBillboardBatchManager().GetEntry(entry).refCount, 0);

    // No asset: nothing to register, nothing drawn.
    BillboardRenderer* empty = NewRenderer(nullptr);
    EXPECT_EQ(empty->GetEntry(), -1);
    m_Device.ClearLog();
    empty->Render(0, m_Channels);
    EXPECT_TRUE(Lines("GetChunk").empty());
}

// With batching on, a run keeps growing until its index total passes the limit, and the entry that
// passes it still belongs to that run. With batching off, each item gets its own chunk.
TEST_F(BillboardRendererTest, RunsAreBatchedUpToTheIndexLimit)
{
    struct Row
    {
        std::vector<size_t> indexCounts;
        bool batching;
        std::vector<std::string> chunks;
    };
    // Ten quads give 10 x 4 = 40 vertices and 10 x 6 = 60 indices in one chunk, or ten chunks of 4
    // and 6. In the last row five entries make 20 vertices, and the sixth starts a new chunk.
    const Row rows[] = {
        {std::vector<size_t>(10, 6), true, {"GetChunk stride=40 vertices=40 indices=60 mode=0"}},
        {std::vector<size_t>(10, 6), false, std::vector<std::string>(10, "GetChunk stride=40 vertices=4 indices=6 mode=0")},
        // 4 x 6400 + 6401 = 32001 closes the run with the fifth entry.
        {{6400, 6400, 6400, 6400, 6401, 6400},
         true,
         {"GetChunk stride=40 vertices=20 indices=32001 mode=0", "GetChunk stride=40 vertices=4 indices=6400 mode=0"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.chunks.size());
        std::vector<BillboardAsset*> assets;
        std::vector<BillboardRenderer*> renderers;
        std::vector<RenderMultipleMeshItem> items;
        for (size_t count : row.indexCounts)
        {
            // Renderers with equal index counts share an asset. A group takes four assets, so one
            // asset per renderer would spread a row over several groups and materials, and the run
            // could not be a single batch.
            BillboardAsset* asset = nullptr;
            for (size_t i = 0; i < assets.size() && asset == nullptr; ++i)
                if (assets[i]->GetIndices().size() == count)
                    asset = assets[i];
            if (asset == nullptr)
                assets.push_back(asset = NewAsset(count));
            BillboardRenderer* r = NewRenderer(asset);
            renderers.push_back(r);
            r->GetTransform().SetPosition(Vector3f(float(renderers.size()), 0, 0));
        }
        // Has to come after all renderers of the row have registered and before drawing, since it
        // hands out the group material.
        BillboardRenderer::RefreshBillboardMaterials();
        for (BillboardRenderer* r : renderers)
        {
            ASSERT_NE(r->GetMaterialInUse(), nullptr);
            items.push_back({r->BaseRenderer::GetTransformInfo().worldMatrix, r->GetDrawUtilRenderer(), 0, 0});
        }
        m_Device.ClearLog();
        RenderMultipleMeshData data;
        data.items = items.data();
        data.count = int(items.size());
        data.dynamicBatching = row.batching;
        // One renderer draws the whole list; the others take part through their items.
        renderers[0]->RenderMultiple(data, m_Channels);
        EXPECT_EQ(Lines("GetChunk"), row.chunks);
        // Clears the row's renderers away, so that the next row starts with its own.
        for (BillboardRenderer* r : renderers)
            DestroyObjectHighLevel(&r->GetGameObject());
    }
}

// A renderer may outlive its asset. The reference then resolves to null, and the local box falls
// back to zero instead of keeping the old size.
TEST_F(BillboardRendererTest, DeletingTheAssetLeavesAZeroBox)
{
    BillboardAsset* asset = NewAsset();
    BillboardRenderer* r = NewRenderer(asset);
    AABB box;
    r->GetWorldAABB(box);
    EXPECT_EQ(box, AABB(Vector3f(0, 1, 0), Vector3f(1, 2, 1)));
    DestroySingleObject(asset);
    EXPECT_EQ(r->GetResolvedAsset(), nullptr);
    r->UpdateLocalAABB();
    // Reads the stored box without a refresh, so the value is the one UpdateLocalAABB just wrote.
    EXPECT_EQ(r->GetTransformInfoDoNotUpdate().localAABB, AABB::zero);
    // Changing a live asset's size marks the bounds of its users.
    BillboardAsset* other = NewAsset();
    r->SetBillboard(other);
    // The renderer is not told directly. Its next bounds query must still see the new width, and
    // half of 6 is 3.
    other->SetWidth(6.0f);
    r->GetWorldAABB(box);
    EXPECT_EQ(box.m_Extent.x, 3.0f);
}

// Writes a renderer that has no game object and reads it into another, with swap off and on. The
// asset reference must survive both ways and be the last field in the type tree.
TEST_F(BillboardRendererTest, StoredFormIsTheAssetReference)
{
    BillboardAsset* asset = NewAsset();
    auto* source = static_cast<BillboardRenderer*>(Object::Produce(CLASS_ID(BillboardRenderer), 0, kMemBaseObject, kObjectCreationLocked));
    source->SetBillboard(asset);
    for (bool swap : {false, true})
    {
        // A new target per pass, so a reference read in the first pass cannot make the second one
        // succeed.
        auto* target =
            static_cast<BillboardRenderer*>(Object::Produce(CLASS_ID(BillboardRenderer), 0, kMemBaseObject, kObjectCreationLocked));
        SerializedFixture fixture;
        MakeFixture(*source, fixture, swap);
        SafeReadFixture(*target, fixture);
        EXPECT_EQ(target->GetBillboard().GetInstanceID(), asset->GetInstanceID());
        const TypeTreeIterator last = fixture.tree.Root().Children().Last();
        EXPECT_STREQ(last.Name(), "m_Billboard");
        EXPECT_STREQ(last.Type(), "PPtr<BillboardAsset>");
        DestroySingleObject(target);
    }
    DestroySingleObject(source);
}
} // namespace billboardrenderertests
