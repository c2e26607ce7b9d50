/*
 * Exercises the billboard batch manager from outside: assets are added, a camera render is
 * announced, and the resulting entries, groups, slots, materials and draw calls are checked. An
 * added asset gets an entry, an entry with something to draw gets a group and a slot, and
 * instances are drawn through the group's material. Asset edits take effect in OnCameraRender, so
 * the tests edit, call it, and then look. The manager is shared by the whole process, hence the
 * fixture destroys it before and after a test. The geometry writer and the checksum are called
 * directly, without the manager.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace billboardbatchtests
{
class BillboardBatchTest : public ::testing::Test
{
protected:
    // Starts from a reset object model and no manager, so entry and group numbers of an earlier
    // test cannot leak in. The first Manager() call of a test then works on a fresh manager.
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_BillboardAsset, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        DestroyBillboardBatchManager();
    }
    void TearDown() override
    {
        // The manager goes while the scene's objects still exist, because the group materials it
        // made are objects too.
        DestroyBillboardBatchManager();
        ResetScene();
    }
    // _Tint is what tells these materials apart: two separately produced materials with equal
    // tints can still end up in one group.
    static Velka::Material* NewMaterial(float tint)
    {
        auto* m = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        m->Reset();
        m->GetSavedProperties().m_Colors[Corvex::FastPropertyName("_Tint")] = ColorRGBAf(tint, 0, 0, 1);
        return m;
    }
    // Builds a quad outline (4 vertices, 6 indices) of height 2 with the given number of images.
    // With images at 0 or a null material the result is an asset that gets an entry but no group.
    static BillboardAsset* NewAsset(Velka::Material* material, int images, float width = 1.0f)
    {
        auto* a = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
        a->Reset();
        a->SetWidth(width);
        a->SetHeight(2.0f);
        std::vector<Vector4f> rects;
        for (int i = 0; i < images; ++i)
            rects.emplace_back(float(i), 0.0f, 1.0f, 1.0f);
        a->SetImages(rects, std::vector<uint8_t>(size_t(images), 0));
        a->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
        a->SetMaterial(material);
        return a;
    }
    static BillboardBatchManager& Manager() { return GetBillboardBatchManager(); }
    // Gives -1 for an entry without a group. The number is looked up at each call, because
    // OnCameraRender can assign groups anew.
    static int GroupOf(int entry) { return Manager().GetEntry(entry).group; }
};

// Two limits decide whether an asset still fits a group with its key: 32 images in total and four
// slots. The order of the adds matters, since an asset is placed according to what was added
// before it.
TEST_F(BillboardBatchTest, GroupsFollowTheKeyTheSlotsAndTheImageBudget)
{
    Velka::Material* plain = NewMaterial(1.0f);
    Velka::Material* sameButTreeValues = NewMaterial(1.0f);
    // The manager writes _TreeInfo and _TreeSize values into the group material itself, so a value
    // the source material has there must not split groups.
    sameButTreeValues->GetSavedProperties().m_Colors[Corvex::FastPropertyName("_TreeInfo0")] = ColorRGBAf(9, 9, 9, 9);
    Velka::Material* other = NewMaterial(0.5f);

    const int a = Manager().AddBillboardAsset(NewAsset(plain, 20));
    const int b = Manager().AddBillboardAsset(NewAsset(plain, 16));
    EXPECT_NE(GroupOf(a), GroupOf(b)) << "36 images do not fit one group";
    // 20 + 4 = 24 images fit the first group, and 16 + 4 = 20 would fit the second; the earlier
    // group is the one expected.
    const int c = Manager().AddBillboardAsset(NewAsset(sameButTreeValues, 4));
    EXPECT_EQ(GroupOf(c), GroupOf(a)) << "materials differing only in per-tree values share a key";
    // Both groups have room for two more images (24 + 2 and 16 + 2), so the different tint alone
    // keeps this asset out.
    const int d = Manager().AddBillboardAsset(NewAsset(other, 2));
    EXPECT_NE(GroupOf(d), GroupOf(a));
    EXPECT_NE(GroupOf(d), GroupOf(b));

    // Four small assets fill a group; the fifth opens another although
    // only 5 images are used.
    Velka::Material* small = NewMaterial(0.25f);
    std::vector<int> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(Manager().AddBillboardAsset(NewAsset(small, 1)));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(GroupOf(entries[size_t(i)]), GroupOf(entries[0]));
    EXPECT_NE(GroupOf(entries[4]), GroupOf(entries[0]));
    // Slots are handed out in the order of joining, 0 to 3, and start at 0 again in the new group.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Manager().GetSlot(entries[size_t(i)]), i);
    EXPECT_EQ(Manager().GetSlot(entries[4]), 0);
}

// An asset that lacks images, an outline or a material still gets a valid entry index. Its group
// stays -1 and no material is offered until the asset becomes drawable.
TEST_F(BillboardBatchTest, AssetsWithNothingToDrawStayUngrouped)
{
    Velka::Material* m = NewMaterial(1.0f);
    BillboardAsset* noImages = NewAsset(m, 0);
    BillboardAsset* noOutline = NewAsset(m, 2);
    noOutline->SetGeometry({}, {});
    BillboardAsset* noMaterial = NewAsset(nullptr, 2);
    for (BillboardAsset* asset : {noImages, noOutline, noMaterial})
    {
        const int e = Manager().AddBillboardAsset(asset);
        ASSERT_GE(e, 0);
        EXPECT_EQ(GroupOf(e), -1);
        EXPECT_EQ(Manager().GetRendererMaterial(e), nullptr);
    }
    // Given an outline later, the asset joins a group at the next camera.
    noOutline->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}, {0, 1, 2});
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    // Adding the asset again returns the entry it already has, which is how its group is found
    // here. It also takes one more reference.
    EXPECT_GE(GroupOf(Manager().AddBillboardAsset(noOutline)), 0);
    // Size 2 is the reserved index 0 plus the one group made for noOutline; the two other assets
    // caused none.
    EXPECT_EQ(Manager().GetGroupTableSize(), 2u) << "index 0 of the group table is never handed out";
}

// References are counted per asset. Dropping the last one does not free the entry at once: it
// keeps its data until the next camera render, and after that its number can go to another asset.
TEST_F(BillboardBatchTest, SameAssetSharesAnEntryAndAReleasedEntryIsReusedAfterACamera)
{
    Velka::Material* m = NewMaterial(1.0f);
    BillboardAsset* first = NewAsset(m, 2);
    const int e = Manager().AddBillboardAsset(first);
    EXPECT_EQ(Manager().AddBillboardAsset(first), e);
    EXPECT_EQ(Manager().GetEntry(e).refCount, 2);
    // A null reference gets no entry at all, unlike an asset that is merely incomplete.
    EXPECT_EQ(Manager().AddBillboardAsset(PPtr<BillboardAsset>()), -1);
    // Two releases match the two adds above and bring the count from 2 to 0.
    Manager().ReleaseBillboardAsset(e);
    Manager().ReleaseBillboardAsset(e);
    EXPECT_EQ(Manager().GetEntry(e).asset, first->GetInstanceID()) << "freed only at the next camera";
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_EQ(Manager().GetEntry(e).asset, 0);
    EXPECT_EQ(Manager().GetEntry(e).data.vertices, nullptr);
    const int again = Manager().AddBillboardAsset(NewAsset(m, 3));
    EXPECT_EQ(again, e);
    EXPECT_EQ(Manager().GetRenderData(again).imageCount, 3u);
}

// An asset over the limit keeps its entry and is tried again at each camera, so the error repeats:
// one message for the add and one for each of the two OnCameraRender calls make three.
TEST_F(BillboardBatchTest, TooManyImagesIsRefusedAtEveryAttempt)
{
    const std::string message = "Tree has too many billboard images (max 32).";
    BillboardAsset* asset = NewAsset(NewMaterial(1.0f), 33);
    // Capturing has to start before the add, because the first error is logged there.
    LogCapture log;
    const int e = Manager().AddBillboardAsset(asset);
    ASSERT_GE(e, 0);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{message});
    EXPECT_EQ(GroupOf(e), -1);
    EXPECT_EQ(Manager().GetRendererMaterial(e), nullptr);
    EXPECT_EQ(Manager().GetTerrainMaterial(e), nullptr);
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{message, message, message}));
    // Brought down to 32 it joins a group at the next camera.
    std::vector<Vector4f> rects(32, Vector4f(0, 0, 1, 1));
    asset->SetImages(rects, std::vector<uint8_t>(32, 0));
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_GE(GroupOf(e), 0);
    // Still three messages: an assignment that succeeds logs no error.
    EXPECT_EQ(log.Messages(LogType_Error).size(), 3u);
}

// A group material combines the members' shared properties and keywords with _TreeInfo and
// _TreeSize values for the slots. It is refilled on request when its group is dirty, and a group
// becomes dirty when a member's checksum changes, not at every edit.
TEST_F(BillboardBatchTest, GroupMaterialCarriesEveryMemberAndIsRebuiltOnlyWhenStale)
{
    Velka::Material* m = NewMaterial(1.0f);
    m->EnableKeyword("OTHER_KEY");
    BillboardAsset* a = NewAsset(m, 3, 2.0f);
    BillboardAsset* b = NewAsset(m, 2, 5.0f);
    const int ea = Manager().AddBillboardAsset(a);
    const int eb = Manager().AddBillboardAsset(b);
    ASSERT_EQ(GroupOf(ea), GroupOf(eb));
    // Asking for the material is what builds it and clears rendererDirty, which is checked further
    // down. The terrain material of the same entry is a separate object.
    Velka::Material* group = Manager().GetRendererMaterial(ea);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName(), "BillboardBatchManager Material");
    EXPECT_EQ(group->GetHideFlags(), 61);
    EXPECT_NE(group, Manager().GetTerrainMaterial(ea));
    EXPECT_TRUE(group->IsKeywordEnabled("OTHER_KEY"));
    EXPECT_FALSE(group->IsKeywordEnabled(kBillboardFaceCameraPosKeyword));
    // This reference stays good to the end of the test, because a rebuild refills the same
    // material object. For slot 1 the expected _TreeInfo is the image count 2, the images per
    // radian 2 / 2π = 1 / π, and the first image index 3, since slot 0 holds images 0 to 2.
    auto& colors = group->GetSavedProperties().m_Colors;
    // The second slot's images follow the first's three.
    EXPECT_EQ(colors[Corvex::FastPropertyName("_TreeInfo1")], ColorRGBAf(2.0f, 1.0f / (kBillboardTwoPi / 2.0f), 3.0f, 0.0f));
    // x is the width and y the height: asset b was made 5 wide, and NewAsset sets a height of 2.
    EXPECT_EQ(colors[Corvex::FastPropertyName("_TreeSize1")], ColorRGBAf(5.0f, 2.0f, 0.0f, 0.0f));
    EXPECT_EQ(colors[Corvex::FastPropertyName("_Tint")], ColorRGBAf(1, 0, 0, 1));
    EXPECT_FALSE(Manager().GetGroup(GroupOf(ea)).rendererDirty);

    // Outline edits leave the checksum and the copy alone.
    const Vector2f* copy = Manager().GetRenderData(ea).vertices;
    a->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)}, {0, 1, 2});
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_EQ(Manager().GetRenderData(ea).vertices, copy);
    EXPECT_FALSE(Manager().GetGroup(GroupOf(ea)).rendererDirty);
    // A width change replaces the copy and marks the group.
    a->SetWidth(3.0f);
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_EQ(Manager().GetRenderData(ea).width, 3.0f);
    // The outline edited earlier arrives now, together with the new width: 3 vertices instead of
    // the quad's 4.
    EXPECT_EQ(Manager().GetRenderData(ea).vertexCount, 3u);
    EXPECT_TRUE(Manager().GetGroup(GroupOf(ea)).rendererDirty);
    // The rebuild keeps the material object, so a pointer handed out earlier remains the right
    // one.
    EXPECT_EQ(Manager().GetRendererMaterial(ea), group);
    EXPECT_EQ(colors[Corvex::FastPropertyName("_TreeSize0")], ColorRGBAf(3.0f, 2.0f, 0.0f, 0.0f));
}

// The face-camera setting is a keyword on the group materials, so changing it has to reach every
// group in use, while repeating the same value must not mark them again.
TEST_F(BillboardBatchTest, FaceCameraToggleMarksEveryGroupInUse)
{
    Velka::Material* shared = NewMaterial(1.0f);
    Velka::Material* alone = NewMaterial(0.5f);
    const int a = Manager().AddBillboardAsset(NewAsset(shared, 1));
    const int b = Manager().AddBillboardAsset(NewAsset(shared, 1));
    const int c = Manager().AddBillboardAsset(NewAsset(alone, 1));
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    // Building the materials clears the dirty flags, so a flag seen after the next camera comes
    // from the toggle.
    for (int e : {a, b, c})
        Manager().GetRendererMaterial(e);
    Manager().OnCameraRender(Matrix4x4f::identity, true);
    for (int e : {a, b, c})
    {
        ASSERT_GE(GroupOf(e), 0) << e;
        EXPECT_TRUE(Manager().GetGroup(GroupOf(e)).rendererDirty) << e;
    }
    for (int e : {a, b, c})
        EXPECT_TRUE(Manager().GetRendererMaterial(e)->IsKeywordEnabled(kBillboardFaceCameraPosKeyword)) << e;
    EXPECT_EQ(GroupOf(a), GroupOf(b)) << "re-assigned into one group again";
    // Same setting as the camera before, and the material of c was rebuilt just above, so its
    // group stays clean.
    Manager().OnCameraRender(Matrix4x4f::identity, true);
    EXPECT_FALSE(Manager().GetGroup(GroupOf(c)).rendererDirty);
}

// The manager is subscribed to global callbacks as long as it exists. OnCameraRender is not called
// here, so the freed entry is the work of the cleanup callback. Destroying the manager must take
// its camera subscription away, or the callback would reach a dead object.
TEST_F(BillboardBatchTest, TheManagerListensToCamerasAndEngineCleanupWhileItLives)
{
    Velka::Material* m = NewMaterial(1.0f);
    const int e = Manager().AddBillboardAsset(NewAsset(m, 1));
    Manager().ReleaseBillboardAsset(e);
    GlobalCallbacks::Get().beforeEngineCleanup.Invoke();
    EXPECT_EQ(Manager().GetEntry(e).asset, 0);
    const int registered = GlobalCallbacks::Get().beforeCameraRender.GetNumRegistered();
    DestroyBillboardBatchManager();
    EXPECT_EQ(GlobalCallbacks::Get().beforeCameraRender.GetNumRegistered(), registered - 1);
}

// The block is refilled at each camera rather than added to: after two cameras it holds 3
// properties, not 6.
TEST_F(BillboardBatchTest, CameraBlockHoldsTheCameraVectors)
{
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    const MaterialPropertyBlock& block = Manager().GetCameraProperties();
    const Vector4f* tangent = block.FindVector(Corvex::FastPropertyName("_BillboardTangent"));
    ASSERT_NE(tangent, nullptr);
    EXPECT_EQ(*tangent, Vector4f(-1, 0, 0, 0));
    EXPECT_NE(block.GetHash(), MaterialPropertyBlock::s_ZeroHash);
    Manager().OnCameraRender(Matrix4x4f::identity, false);
    EXPECT_EQ(Manager().GetCameraProperties().GetPropertiesEnd() - Manager().GetCameraProperties().GetPropertiesBegin(), 3);
}

// Appends one instance as eight floats: position, slot word, two scales, rotation and one extra
// value. The slot sits in the top byte and is copied as raw bits, since a conversion to float
// would change them. Slot 2 gives 0x02000000.
void PushInstance(std::vector<float>& out, Vector3f p, uint32_t slot, float sx, float sy, float rot, float extra)
{
    float word;
    const uint32_t bits = slot << 24;
    std::memcpy(&word, &bits, sizeof(word));
    for (float f : {p.x, p.y, p.z, word, sx, sy, rot, extra})
        out.push_back(f);
}

// Instances are expanded in the order given, not in slot order, and the indices of each one are
// shifted by the first vertex plus the vertices written before it.
TEST(BillboardGeometry, InstancesExpandIndicesFirstThenVertices)
{
    const Vector2f outline0[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)};
    const uint16_t indices0[] = {0, 1, 2};
    const Vector2f outline2[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const uint16_t indices2[] = {0, 1, 2, 0, 2, 3, 1}; // odd count: written whole
    // Indexed by slot. Records 1 and 3 stay blank because no instance below names them.
    BillboardAssetRenderData records[4];
    records[0].vertices = outline0, records[0].vertexCount = 3, records[0].indices = indices0, records[0].indexCount = 3;
    records[2].vertices = outline2, records[2].vertexCount = 4, records[2].indices = indices2, records[2].indexCount = 7;
    std::vector<float> instances;
    PushInstance(instances, Vector3f(1, 2, 3), 2, 1.5f, 2.5f, 0.25f, 0.0f);
    PushInstance(instances, Vector3f(-1, 0, 4), 0, 1.0f, 1.0f, 3.0f, 7.0f);
    std::vector<BillboardVertex> vertices(7);
    // The fill value 0xFFFF occurs nowhere in the expected result, so an index left unwritten
    // would show.
    std::vector<uint16_t> indices(10, 0xFFFF);
    // The output is numbered from vertex 10. The last argument counts floats, 2 x 8 = 16, while
    // the result counts instances.
    EXPECT_EQ(WriteBillboardGeometry(vertices.data(), indices.data(), 10, records, instances.data(), int(instances.size())), 2);
    // Slot 2 comes first, so its 0, 1, 2, 0, 2, 3, 1 becomes 10, 11, 12, 10, 12, 13, 11. It has 4
    // vertices, so the next outline starts at 14.
    EXPECT_EQ(indices, (std::vector<uint16_t>{10, 11, 12, 10, 12, 13, 11, 14, 15, 16}));
    struct Row
    {
        int vertex;
        BillboardVertex expected;
    };
    const Row rows[] = {
        {0, {1, 2, 3, 0x02000000u, 0, 0, 1.5f, 2.5f, 0.25f, 0}},       {2, {1, 2, 3, 0x02000000u, 1, 1, 1.5f, 2.5f, 0.25f, 0}},
        {3, {1, 2, 3, 0x02000000u, 0, 1, 1.5f, 2.5f, 0.25f, 0}},       {4, {-1, 0, 4, 0x00000000u, 0, 0, 1.0f, 1.0f, 3.0f, 7.0f}},
        {6, {-1, 0, 4, 0x00000000u, 0.5f, 1, 1.0f, 1.0f, 3.0f, 7.0f}},
    };
    // Comparing bytes covers the slot word and the floats alike, without any tolerance.
    for (const Row& row : rows)
        EXPECT_EQ(std::memcmp(&vertices[size_t(row.vertex)], &row.expected, sizeof(BillboardVertex)), 0) << row.vertex;
}

// This checksum tells the manager when its copy of an asset is stale. Outline and material are
// left out of it, so changing just those gives the same value; the width and the rotated flags do
// count.
TEST(BillboardGeometry, ChecksumCoversSizeAndImagesOnly)
{
    const Vector4f rects[] = {Vector4f(0, 0, 1, 1), Vector4f(0.5f, 0, 0.5f, 1)};
    const uint8_t rotated[] = {0, 1};
    const Vector2f outline[] = {Vector2f(0, 0)};
    BillboardAssetRenderData base;
    base.width = 2, base.height = 3, base.bottom = -1;
    base.imageTexCoords = rects, base.rotated = rotated, base.imageCount = 2;
    const uint32_t reference = ComputeBillboardDataChecksum(base);
    BillboardAssetRenderData outlineOnly = base;
    outlineOnly.vertices = outline, outlineOnly.vertexCount = 1;
    outlineOnly.material = PPtr<Velka::Material>(77);
    EXPECT_EQ(ComputeBillboardDataChecksum(outlineOnly), reference);
    BillboardAssetRenderData wider = base;
    wider.width = 2.5f;
    EXPECT_NE(ComputeBillboardDataChecksum(wider), reference);
    const uint8_t unrotated[] = {0, 0};
    // The rectangles stay the same and one flag goes from 1 to 0, so the flags must be part of the
    // sum by themselves.
    BillboardAssetRenderData flags = base;
    flags.rotated = unrotated;
    EXPECT_NE(ComputeBillboardDataChecksum(flags), reference);
}
// Draws into a recording device, so that chunk requests can be read back as text and vertices as
// bytes.
class BillboardDrawTest : public BillboardBatchTest
{
protected:
    void SetUp() override
    {
        // The device is set before the base set-up and cleared after the base tear-down, so that
        // the manager is created and destroyed with a device in place.
        SetGfxDevice(&m_Device);
        BillboardBatchTest::SetUp();
        m_Channels.Bind(kShaderChannelVertex, 0);
        m_Channels.Bind(kShaderChannelColor, 1);
        m_Channels.Bind(kShaderChannelTexCoord0, 2);
        m_Channels.Bind(kShaderChannelTexCoord1, 3);
    }
    void TearDown() override
    {
        BillboardBatchTest::TearDown();
        SetGfxDevice(nullptr);
    }
    // Keeps the chunk calls in the order they were made and drops the rest of the log, such as
    // state changes.
    std::vector<std::string> ChunkLines()
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.find("Chunk") != std::string::npos)
                out.push_back(line);
        return out;
    }
    // Views the dynamic buffer's bytes as vertices, counted from the start of the buffer. It needs
    // a chunk to have been filled before.
    const BillboardVertex& VertexAt(size_t i)
    {
        return reinterpret_cast<const BillboardVertex*>(m_Device.GetRecordingDynamicVBO()->GetVertexMemory().data())[i];
    }
    RecordingGfxDevice m_Device;
    ChannelAssigns m_Channels;
};

// A batch is open from BeginBatch to EndBatch and takes instances of different entries, provided
// they belong to the group whose material opened it. EndBatch asks for one chunk sized for the sum
// of the outlines.
TEST_F(BillboardDrawTest, ABatchDrawsEveryInstanceOfTheGroupInOneChunk)
{
    Velka::Material* m = NewMaterial(1.0f);
    BillboardAsset* quad = NewAsset(m, 2);
    BillboardAsset* triangle = NewAsset(m, 2);
    triangle->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)}, {0, 1, 2});
    const int q = Manager().AddBillboardAsset(quad);
    const int t = Manager().AddBillboardAsset(triangle);
    const int other = Manager().AddBillboardAsset(NewAsset(NewMaterial(0.5f), 1));
    ASSERT_EQ(GroupOf(q), GroupOf(t));
    Velka::Material* groupMaterial = Manager().GetRendererMaterial(q);
    ASSERT_NE(groupMaterial, nullptr);

    EXPECT_FALSE(Manager().BeginBatch(m, m_Channels)) << "the asset's own material is no group's";
    ASSERT_TRUE(Manager().BeginBatch(groupMaterial, m_Channels));
    EXPECT_TRUE(Manager().AddInstance(t, Vector3f(1, 2, 3), 2.0f, 3.0f, 0.5f, 0.0f));
    EXPECT_TRUE(Manager().AddInstance(q, Vector3f(-4, 5, 6), 1.0f, 1.0f, 1.5f, 9.0f));
    struct Refused
    {
        int entry;
        float width, height;
    };
    // Refused in turn: no entry, an entry of another group, a zero width, a negative height and a
    // width that is not a number. A refusal leaves the batch open and its count at 2.
    const Refused refused[] = {{-1, 1, 1}, {other, 1, 1}, {q, 0, 1}, {q, 1, -2}, {q, std::nanf(""), 1}};
    for (const Refused& r : refused)
        EXPECT_FALSE(Manager().AddInstance(r.entry, Vector3f(0, 0, 0), r.width, r.height, 0, 0)) << r.entry << " " << r.width;
    EXPECT_EQ(Manager().GetBatchInstanceCount(), 2);
    m_Device.ClearLog();
    Manager().EndBatch();
    // Triangle plus quad: 3 + 4 = 7 vertices and 3 + 6 = 9 indices.
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{"GetChunk stride=40 vertices=7 indices=9 mode=0", "ReleaseChunk vertices=7 indices=9",
                                                      "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    EXPECT_EQ(Manager().GetBatchInstanceCount(), 0);
    const std::vector<uint16_t>& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
    ASSERT_GE(indices.size(), 9u);
    // The quad was added second, so its 0, 1, 2, 0, 2, 3 is shifted by the triangle's 3 vertices
    // to 3, 4, 5, 3, 5, 6.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 9), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    const uint32_t triangleSlot = uint32_t(Manager().GetSlot(t)) << 24, quadSlot = uint32_t(Manager().GetSlot(q)) << 24;
    const BillboardVertex expected[] = {
        {1, 2, 3, triangleSlot, 0, 0, 2, 3, 0.5f, 0},
        {1, 2, 3, triangleSlot, 0.5f, 1, 2, 3, 0.5f, 0},
        {-4, 5, 6, quadSlot, 0, 0, 1, 1, 1.5f, 9.0f},
        {-4, 5, 6, quadSlot, 0, 1, 1, 1, 1.5f, 9.0f},
    };
    // The first and last vertex of both outlines: 0 and 2 for the triangle, 3 and 6 for the quad.
    const size_t at[] = {0, 2, 3, 6};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(&VertexAt(at[i]), &expected[i], sizeof(BillboardVertex)), 0) << at[i];

    // Closed: nothing more joins, and an empty batch draws nothing.
    EXPECT_FALSE(Manager().AddInstance(q, Vector3f(0, 0, 0), 1, 1, 0, 0));
    ASSERT_TRUE(Manager().BeginBatch(groupMaterial, m_Channels));
    m_Device.ClearLog();
    Manager().EndBatch();
    EXPECT_TRUE(ChunkLines().empty());
}

// A single draw needs no open batch and takes no position or extra slot: its vertices carry
// position 0 and slot word 0.
TEST_F(BillboardDrawTest, ASingleDrawSitsAtTheOriginInSlotZero)
{
    Velka::Material* m = NewMaterial(1.0f);
    NewAsset(m, 1);
    const int e = Manager().AddBillboardAsset(NewAsset(m, 3));
    Manager().RenderSingle(m_Channels, e, 0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(ChunkLines().empty()) << "a scale of 0 draws nothing";
    Manager().RenderSingle(m_Channels, e, 2.0f, 4.0f, 1.0f, 0.0f);
    EXPECT_EQ(ChunkLines(), (std::vector<std::string>{"GetChunk stride=40 vertices=4 indices=6 mode=0", "ReleaseChunk vertices=4 indices=6",
                                                      "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    // Vertex 2 is the outline corner (1, 1), with the scales 2 and 4 and the rotation 1 passed
    // above.
    const BillboardVertex corner = {0, 0, 0, 0, 1, 1, 2, 4, 1.0f, 0};
    EXPECT_EQ(std::memcmp(&VertexAt(2), &corner, sizeof(BillboardVertex)), 0);
    m_Device.ClearLog();
    // The request itself is still logged when it fails, which accounts for the one remaining line.
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = true;
    Manager().RenderSingle(m_Channels, e, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ChunkLines().size(), 1u) << "a refused chunk is neither released nor drawn";
}

// The camera block is applied whatever is passed. Null or the camera block itself adds no second
// call, while a different block does, even an empty one.
TEST_F(BillboardDrawTest, CameraBlockGoesFirstAndAnotherBlockAfterIt)
{
    MaterialPropertyBlock block(kMemTempAlloc);
    const std::pair<const MaterialPropertyBlock*, size_t> rows[] = {{nullptr, 1}, {&Manager().GetCameraProperties(), 1}, {&block, 2}};
    for (const auto& [given, calls] : rows)
    {
        m_Device.ClearLog();
        Manager().ApplyShaderProperties(given);
        size_t seen = 0;
        for (const std::string& line : m_Device.Lines())
            seen += line == "SetShaderProperties" ? 1 : 0;
        EXPECT_EQ(seen, calls);
    }
}
// The render thread expands the group's arrays after the caller moved on:
// editing the asset must wait for the batch's fence before its copy goes.
class BillboardThreads : public BillboardBatchTest
{
};

// Each frame draws a batch and edits the asset right after it, while the worker may still be
// reading the copied outline. Three quads per frame make 12 vertices and 18 indices, the sizes
// looked for in the log.
TEST_F(BillboardThreads, AnAssetEditedAfterABatchWaitsForItsFence)
{
    // Puts a recording device behind the worker. The maker is a global hook, so it is cleared
    // again as soon as the client exists.
    SetRealGfxDeviceMakerForTests([](int, bool) -> GfxDevice* { return VELKA_NEW(RecordingGfxDevice, kMemGfxDevice)(); });
    auto* client = static_cast<GfxDeviceClient*>(CreateClientGfxDevice(kGfxRendererD3D11, kGfxCreateThreaded));
    SetRealGfxDeviceMakerForTests(nullptr);
    ASSERT_NE(client, nullptr);
    SetGfxDevice(client);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelTexCoord1, 1);
    BillboardAsset* asset = NewAsset(NewMaterial(1.0f), 2);
    const int e = Manager().AddBillboardAsset(asset);
    Velka::Material* material = Manager().GetRendererMaterial(e);
    ASSERT_NE(material, nullptr);
    constexpr int kFrames = 20;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        ASSERT_TRUE(Manager().BeginBatch(material, channels));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Manager().AddInstance(e, Vector3f(float(i), 0, 0), 1.0f, 1.0f, 0.0f, 0.0f));
        Manager().EndBatch();
        EXPECT_NE(Manager().GetEntry(e).fence, 0u) << "the batch recorded the device's fence";
        // The width is new in every frame (1 to 2, then 3, 4 and so on), so each camera render has
        // to replace the copy.
        asset->SetWidth(2.0f + float(frame));
        Manager().OnCameraRender(Matrix4x4f::identity, false);
        EXPECT_EQ(Manager().GetRenderData(e).width, 2.0f + float(frame)) << "a fresh copy after the fence";
    }
    // The real device's log is filled by the worker, so the queued commands must be finished
    // before it is read here.
    client->FinishRendering();
    auto& real = static_cast<RecordingGfxDevice&>(*client->GetWorker().GetRealDevice());
    size_t draws = 0;
    for (const std::string& line : real.Lines())
        draws += line.rfind("ReleaseChunk vertices=12 indices=18", 0) == 0 ? 1 : 0;
    EXPECT_EQ(draws, size_t(kFrames));
    // The manager goes while the client is still the current device, and the client is deleted
    // once it no longer is. TearDown may then destroy the manager a second time.
    DestroyBillboardBatchManager();
    SetGfxDevice(nullptr);
    VELKA_DELETE(client, kMemGfxDevice);
    // The threading mode is global, so it is set back for the tests that follow.
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}
} // namespace billboardbatchtests
