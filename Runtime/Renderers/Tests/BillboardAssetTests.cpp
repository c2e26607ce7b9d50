/*
 * Checks billboard assets from storage to shader values: the stored bytes, the messages sent to
 * users, the per-tree and camera properties, the material key, the copied render data and the
 * handling of bad stored data. The fixture starts a small scene for each test and records received
 * messages in the global journal, which the tests count. Assets are made outside the scene, so
 * each test destroys its own. Several tests build a stored image with MakeFixture and read it
 * back, sometimes after changing bytes in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/Fixtures/RenderersFixtures.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace billboardtests
{
// MeshFilter serves as the listening component: both billboard messages sent to that class arrive
// in Record, which adds a line such as "heard a OnDidModifyBillboardBounds" to the journal. Heard
// then counts the lines equal to a given text.
class BillboardAssetTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // The thread that runs the test becomes the main thread for the code under test.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        // The journal and labels are globals, so entries left by an earlier test would otherwise
        // be counted in this one.
        g_Journal.clear();
        g_Labels.clear();
        StartScene({&RegisterSceneClasses,
                    [] { RegisterSceneTestClassCallbacks(std::make_index_sequence<std::size(kSceneTestClasses)>()); },
                    &RegisterClass_BillboardAsset, &Velka::RegisterClass_Material, &RegisterClass_Shader},
                   {nullptr, [] {
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyBillboardBounds, &Record, 0);
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidDeleteBillboard, &Record, 0);
                    }});
    }
    // Makes an object of the given class outside any game object and brings it to its defaults
    // with Reset. The cast is unchecked, so T has to match classID. The caller ends its life with
    // DestroySingleObject.
    template<class T>
    static T* Loose(int classID)
    {
        auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
        object->Reset();
        return object;
    }
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        // Runs for each message received, so a message carrying another type of data fails the
        // test that caused it.
        EXPECT_EQ(data.m_Type, CLASS_ID(BillboardAsset));
        g_Journal.push_back("heard " + LabelOf(*receiver) + " " + GameObject::GetMessageHandler().MessageIDToName(messageID));
    }
    // A game object with a component that listens to the billboard messages,
    // linked into the asset's users.
    ListNode<Object>* NewUser(BillboardAsset& asset, const char* name)
    {
        GameObject* go = NewGameObject(name);
        Component* listener = Add(*go, CLASS_ID(MeshFilter), name);
        // The asset links to the node itself, so the node must keep its address. Holding it by
        // unique_ptr lets the vector grow without moving it.
        nodes.push_back(std::make_unique<ListNode<Object>>(listener));
        asset.AddUser(*nodes.back());
        return nodes.back().get();
    }
    static int Heard(const std::string& entry) { return int(std::count(g_Journal.begin(), g_Journal.end(), entry)); }
    void TearDown() override
    {
        // The nodes refer to components of the scene, so they go before the base class takes the
        // scene down.
        nodes.clear();
        SceneTest::TearDown();
    }
    std::vector<std::unique_ptr<ListNode<Object>>> nodes;
};

// Writes an asset, reads it into a second one and writes that again: equal bytes show that nothing
// was lost or changed on the way. The field checks that follow catch what a byte comparison alone
// would miss, such as a value that both directions leave out.
TEST_F(BillboardAssetTest, StoredFormRoundTripsInBothByteOrdersWithAndWithoutTypeTrees)
{
    for (bool swap : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(std::to_string(swap) + " " + std::to_string(trees));
            auto* source = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
            auto* target = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
            // 3 images: the flag array's length (3 bytes) needs the padding.
            FillFixtureBillboardAsset(*source, 3);
            SerializedFixture fixture;
            MakeFixture(*source, fixture, swap);
            // With type trees the reader goes by the stored description of the fields; without
            // them it takes the raw bytes in order and has to be told about swapping.
            if (trees)
                SafeReadFixture(*target, fixture);
            else
                ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
            SerializedFixture again;
            MakeFixture(*target, again, swap);
            EXPECT_EQ(again.data, fixture.data);
            EXPECT_EQ(target->GetWidth(), 5.0f);
            EXPECT_EQ(target->GetBottom(), -0.75f);
            EXPECT_EQ(target->GetHeight(), 9.0f);
            // Only the middle of the three images is rotated, so a shifted or reversed flag array
            // would show.
            EXPECT_EQ(target->GetRotated(), (std::vector<uint8_t>{0, 1, 0}));
            ASSERT_EQ(target->GetImageTexCoords().size(), 3u);
            EXPECT_EQ(target->GetImageTexCoords()[2].x, source->GetImageTexCoords()[2].x);
            EXPECT_EQ(target->GetVertices().size(), 6u);
            EXPECT_EQ(target->GetIndices().size(), 15u);
            EXPECT_EQ(target->GetMaterial().GetInstanceID(), source->GetMaterial().GetInstanceID());
            if (trees)
            {
                std::vector<std::string> names;
                for (TypeTreeIterator child = fixture.tree.Root().Children(); !child.IsNull(); child = child.Next())
                    names.emplace_back(child.Name());
                // Fields of the base classes come first in the tree, so only the last eight names
                // are compared. Their order is part of the stored form.
                const std::vector<std::string> tail(names.end() - 8, names.end());
                EXPECT_EQ(tail, (std::vector<std::string>{"width", "bottom", "height", "imageTexCoords", "rotated", "vertices", "indices",
                                                          "material"}));
            }
            DestroySingleObject(source);
            DestroySingleObject(target);
        }
}

// Two users listen, so a message that reached just one of them would fail. The second half
// destroys the asset and expects one delete message for each user.
TEST_F(BillboardAssetTest, BoundsSettersNotifyEveryUserOnlyOnAChange)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    NewUser(*asset, "a");
    NewUser(*asset, "b");
    // One setter call and the number of messages it should cause. The rows share one asset and run
    // in order, so each depends on those before it: width 0 equals the starting value and sends
    // nothing, 2 sends one message, and 2 again sends none.
    struct Row
    {
        void (BillboardAsset::*set)(float);
        float value;
        int heard; // per user
    };
    const Row rows[] = {
        {&BillboardAsset::SetWidth, 0.0f, 0},  {&BillboardAsset::SetWidth, 2.0f, 1},   {&BillboardAsset::SetWidth, 2.0f, 0},
        {&BillboardAsset::SetBottom, 0.0f, 0}, {&BillboardAsset::SetBottom, -1.0f, 1}, {&BillboardAsset::SetHeight, 4.0f, 1},
        {&BillboardAsset::SetHeight, 4.0f, 0},
    };
    for (const Row& row : rows)
    {
        // Cleared for each row, so that heard counts the messages of that call alone.
        g_Journal.clear();
        (asset->*row.set)(row.value);
        EXPECT_EQ(Heard("heard a OnDidModifyBillboardBounds"), row.heard) << row.value;
        EXPECT_EQ(Heard("heard b OnDidModifyBillboardBounds"), row.heard) << row.value;
    }
    EXPECT_EQ(asset->GetWidth(), 2.0f);
    EXPECT_EQ(asset->GetBottom(), -1.0f);
    EXPECT_EQ(asset->GetHeight(), 4.0f);
    // The material setter tells nobody.
    g_Journal.clear();
    asset->SetMaterial(PPtr<Velka::Material>(1234));
    EXPECT_EQ(Heard("heard a OnDidModifyBillboardBounds"), 0);

    g_Journal.clear();
    // The fixture still owns this node after the asset is gone, which is why it can be asked about
    // its list below.
    ListNode<Object>* a = nodes[0].get();
    DestroySingleObject(asset);
    EXPECT_EQ(Heard("heard a OnDidDeleteBillboard"), 1);
    EXPECT_EQ(Heard("heard b OnDidDeleteBillboard"), 1);
    // The dying asset has to unlink its users; otherwise their nodes would still refer to a list
    // that no longer exists.
    EXPECT_FALSE(a->IsInList());
}

// Slot 2 names the info and size entries, while the running index names the rectangles. Starting
// at 5, the three images take _ImageTexCoords5 to 7 and leave the index at 8 for the next tree.
TEST_F(BillboardAssetTest, TreePropertiesOfASlotAdvanceTheRunningIndex)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(-0.5f);
    const std::vector<Vector4f> rects{Vector4f(0.1f, 0.2f, 0.3f, 0.4f), Vector4f(0.5f, 0.6f, 0.7f, 0.8f),
                                      Vector4f(0.0f, 0.5f, 0.25f, 0.5f)};
    asset->SetImages(rects, {0, 1, 0});
    VelkaPropertySheet sheet;
    int running = 5;
    SetBillboardTreeProperties(sheet, asset->GetRenderData(), 2, running);
    EXPECT_EQ(running, 8);
    // A missing name fails the test and yields a colour no row expects, so the end iterator is not
    // read.
    auto at = [&](const char* name) {
        auto it = sheet.m_Colors.find(Corvex::FastPropertyName(name));
        EXPECT_NE(it, sheet.m_Colors.end()) << name;
        return it == sheet.m_Colors.end() ? ColorRGBAf(-9, -9, -9, -9) : it->second;
    };
    // Holds the image count, images per radian, and the index of the first rectangle: 3, 3 / (2
    // pi) = about 0.477, and 5. The reciprocal is spelled out because this comparison is exact;
    // the next line checks the plain formula within a tolerance.
    EXPECT_EQ(at("_TreeInfo2"), ColorRGBAf(3.0f, 1.0f / (6.2831854820251465f / 3.0f), 5.0f, 0.0f));
    EXPECT_NEAR(at("_TreeInfo2").g, 3.0f / (2.0f * 3.14159265f), 1e-6f);
    EXPECT_EQ(at("_TreeSize2"), ColorRGBAf(2.0f, 4.0f, -0.5f, 0.0f));
    EXPECT_EQ(at("_ImageTexCoords5"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    // The second image has its rotated flag set, which is passed on by negating its width and
    // height: 0.7 and 0.8 become -0.7 and -0.8.
    EXPECT_EQ(at("_ImageTexCoords6"), ColorRGBAf(0.5f, 0.6f, -0.7f, -0.8f));
    EXPECT_EQ(at("_ImageTexCoords7"), ColorRGBAf(0.0f, 0.5f, 0.25f, 0.5f));
    // Nothing for other slots or images.
    EXPECT_EQ(sheet.m_Colors.size(), 5u);
    DestroySingleObject(asset);
}

// Builds a camera matrix with the three axes as its columns. x = (0, 0, -1) fills column 0, so the
// element in row 2, column 0 is -1.
Matrix4x4f CameraWithAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    for (int r = 0; r < 3; ++r)
    {
        m.Get(r, 0) = x[r];
        m.Get(r, 1) = y[r];
        m.Get(r, 2) = z[r];
    }
    m.Get(0, 3) = 7.0f; // the position plays no part
    return m;
}

// In each row the expected angle equals atan2(-tangent.x, tangent.z), with 2 pi added when that is
// negative. Looking along -z the tangent is (1, 0, 0), so atan2(-1, 0) = -1.5708 becomes 4.7124.
// Looking straight down, the view axis is parallel to up and their cross product vanishes, so the
// camera's own x axis serves as the tangent.
TEST_F(BillboardAssetTest, CameraPropertiesFollowTheCameraAxes)
{
    const float s = std::sqrt(0.5f);
    struct Row
    {
        const char* name;
        Matrix4x4f camera;
        Vector3f tangent, normal;
        float angle;
    };
    const Row rows[] = {
        // Looking along +x: T = cross(x, up) = (0, 0, 1).
        {"along +x", CameraWithAxes(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)), Vector3f(0, 0, 1), Vector3f(1, 0, 0), 0.0f},
        // Looking along +z: T = (-1, 0, 0), angle atan2(1, 0).
        {"along +z", CameraWithAxes(Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)), Vector3f(-1, 0, 0), Vector3f(0, 0, 1),
         1.5707964f},
        // Looking along -x: T = (0, 0, -1), atan2(0, -1) = pi.
        {"along -x", CameraWithAxes(Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(-1, 0, 0)), Vector3f(0, 0, -1), Vector3f(-1, 0, 0),
         3.1415927f},
        // Looking along -z: T = (1, 0, 0), atan2(-1, 0) + 2 pi.
        {"along -z", CameraWithAxes(Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1)), Vector3f(1, 0, 0), Vector3f(0, 0, -1),
         -1.5707964f + 6.2831854820251465f},
        // Straight down, x axis stored unnormalised: it is taken as it stands.
        {"down", CameraWithAxes(Vector3f(2 * s, 0, 2 * s), Vector3f(0, 0, 1), Vector3f(0, -1, 0)), Vector3f(2 * s, 0, 2 * s),
         Vector3f(s, 0, -s), std::atan2(-2 * s, 2 * s) + 6.2831854820251465f},
    };
    for (const Row& row : rows)
    {
        MaterialPropertyBlock block(kMemTempAlloc);
        SetBillboardCameraProperties(row.camera, block);
        const Vector4f* t = block.FindVector(Corvex::FastPropertyName("_BillboardTangent"));
        const Vector4f* n = block.FindVector(Corvex::FastPropertyName("_BillboardNormal"));
        const float* angle = block.FindFloat(Corvex::FastPropertyName("_CameraXZAngle"));
        // An assertion that stops the test, because the pointers are read right after it.
        ASSERT_TRUE(t && n && angle) << row.name;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR((*t)[c], row.tangent[c], 1e-6f) << row.name;
            EXPECT_NEAR((*n)[c], row.normal[c], 1e-6f) << row.name;
        }
        EXPECT_EQ(t->w, 0.0f);
        EXPECT_EQ(n->w, 0.0f);
        EXPECT_NEAR(*angle, row.angle, 1e-6f) << row.name;
        // The half-open range from 0 to 2 pi holds for all rows, whatever the sign atan2 returns.
        EXPECT_GE(*angle, 0.0f);
        EXPECT_LT(*angle, 6.2831854820251465f);
    }
}

// Materials a and b differ only in per-tree entries and must share a key, while the tint in c must
// change it. A null material has key 0.
TEST_F(BillboardAssetTest, MaterialKeyIgnoresThePerTreeValuesAndIsStable)
{
    EXPECT_EQ(ComputeBillboardMaterialCRC(nullptr), 0u);
    auto* a = Loose<Velka::Material>(CLASS_ID(Material));
    auto* b = Loose<Velka::Material>(CLASS_ID(Material));
    auto* c = Loose<Velka::Material>(CLASS_ID(Material));
    const Corvex::FastPropertyName info("_TreeInfo1"), rect("_ImageTexCoords31"), size("_TreeSize3"), tint("_Tint");
    a->GetSavedProperties().m_Colors[info] = ColorRGBAf(3, 1, 5, 0);
    a->GetSavedProperties().m_Colors[rect] = ColorRGBAf(0.5f, 0.5f, 0.25f, 0.25f);
    b->GetSavedProperties().m_Colors[size] = ColorRGBAf(2, 3, 4, 0);
    c->GetSavedProperties().m_Colors[tint] = ColorRGBAf(1, 0, 0, 1);
    const uint32_t keyA = ComputeBillboardMaterialCRC(a);
    // Computing the key also zeroes the per-tree entries in the material itself. Values that are
    // still needed have to be read before the call.
    EXPECT_EQ(a->GetSavedProperties().m_Colors[info], ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(a->GetSavedProperties().m_Colors[rect], ColorRGBAf(0, 0, 0, 0));
    // A second call sees the entries already zeroed and must still give the same key.
    EXPECT_EQ(ComputeBillboardMaterialCRC(a), keyA);
    EXPECT_EQ(ComputeBillboardMaterialCRC(b), keyA);
    EXPECT_NE(ComputeBillboardMaterialCRC(c), keyA);
    for (Object* o : {static_cast<Object*>(a), static_cast<Object*>(b), static_cast<Object*>(c)})
        DestroySingleObject(o);
}

// The block is filled for a single billboard, so names and indices start at 0: _TreeInfo0 holds 2
// images and first rectangle 0.
TEST_F(BillboardAssetTest, MaterialPropertiesHoldSlotZeroAndTheCamera)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    FillFixtureBillboardAsset(*asset, 2);
    MaterialPropertyBlock block(kMemTempAlloc);
    // Put in beforehand to show that the block is emptied before it is filled.
    block.AddPropertyFloat(Corvex::FastPropertyName("_Stale"), 1.0f);
    MakeBillboardMaterialProperties(block, Matrix4x4f::identity, *asset);
    EXPECT_EQ(block.FindFloat(Corvex::FastPropertyName("_Stale")), nullptr);
    const Vector4f* info = block.FindVector(Corvex::FastPropertyName("_TreeInfo0"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->x, 2.0f);
    EXPECT_EQ(info->z, 0.0f);
    const Vector4f* second = block.FindVector(Corvex::FastPropertyName("_ImageTexCoords1"));
    ASSERT_NE(second, nullptr);
    EXPECT_LT(second->z, 0.0f); // the fixture's second image is rotated
    EXPECT_NE(block.FindVector(Corvex::FastPropertyName("_BillboardTangent")), nullptr);
    // Recomputing must not change the hash, which shows it was already up to date when the block
    // was handed over.
    const uint32_t hash = block.GetHash();
    block.ComputeHash();
    EXPECT_EQ(block.GetHash(), hash);
    DestroySingleObject(asset);
}

// GetRenderData returns a view into the asset's own arrays, valid only while the asset keeps them.
// CopyBillboardRenderData makes arrays of its own, which must be released with
// FreeBillboardRenderData; the test passes the same memory label to both.
TEST_F(BillboardAssetTest, RenderDataCopyOwnsItsArrays)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    FillFixtureBillboardAsset(*asset, 4);
    const BillboardAssetRenderData view = asset->GetRenderData();
    EXPECT_EQ(view.vertices, asset->GetVertices().data());
    BillboardAssetRenderData copy = CopyBillboardRenderData(view, kMemTempAlloc);
    ASSERT_EQ(copy.imageCount, 4u);
    ASSERT_EQ(copy.indexCount, 18u);
    EXPECT_NE(copy.indices, view.indices);
    EXPECT_TRUE(std::equal(copy.indices, copy.indices + copy.indexCount, view.indices));
    EXPECT_TRUE(std::equal(copy.rotated, copy.rotated + copy.imageCount, view.rotated));
    EXPECT_EQ(copy.vertices[3].x, view.vertices[3].x);
    EXPECT_EQ(copy.imageTexCoords[3].x, view.imageTexCoords[3].x);
    EXPECT_EQ(copy.material.GetInstanceID(), view.material.GetInstanceID());
    DestroySingleObject(asset); // the copy outlives its source
    // Only the copy may be read from here on, since the view points into the destroyed asset.
    EXPECT_EQ(copy.indices[17], 1);
    FreeBillboardRenderData(copy, kMemTempAlloc);
    // Freeing also clears the pointers and counts, so the structure reads as empty afterwards.
    EXPECT_EQ(copy.indices, nullptr);
    EXPECT_EQ(copy.indexCount, 0u);
}

// The highest valid index is one below the vertex count. The rule is checked in two places: when
// geometry is set, and when a loaded asset wakes.
TEST_F(BillboardAssetTest, IndexPastTheVerticesDropsTheGeometryWithOneError)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    asset->SetName("fir");
    {
        LogCapture log;
        asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}, {0, 1, 2});
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_EQ(asset->GetIndices().size(), 3u);
        // Both 3 and 7 lie beyond the three vertices, yet one error is expected, naming the first.
        // Vertices and indices are dropped together.
        asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)}, {0, 3, 2, 7});
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Billboard asset 'fir' has an index (3) beyond its 3 vertices; its geometry is dropped."}));
        EXPECT_TRUE(asset->GetVertices().empty());
        EXPECT_TRUE(asset->GetIndices().empty());
    }
    // A stored asset with a bad index is caught when it wakes.
    auto* stored = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    FillFixtureBillboardAsset(*stored, 2);
    SerializedFixture fixture;
    MakeFixture(*stored, fixture, false);
    // The last index is the last two bytes before the material reference's 12.
    const size_t lastIndex = fixture.data.size() - 12 - 2;
    // The low byte comes first in this unswapped image, so the two bytes make index 64, far beyond
    // the vertices.
    fixture.data[lastIndex] = 0x40;
    fixture.data[lastIndex + 1] = 0x00;
    auto* loaded = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    ReadFromBytes(*loaded, fixture.data);
    // Reading keeps the bad index as stored; the check does not run until AwakeFromLoad. This also
    // proves that the right bytes were changed.
    ASSERT_EQ(loaded->GetIndices().back(), 0x40);
    LogCapture log;
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_TRUE(loaded->GetIndices().empty());
    EXPECT_EQ(loaded->GetRenderData().indexCount, 0u);
    for (Object* o : {static_cast<Object*>(asset), static_cast<Object*>(stored), static_cast<Object*>(loaded)})
        DestroySingleObject(o);
}
// The stored rectangles and flags have separate lengths and can disagree. The render data then
// counts only images that have both, so 3 rectangles with 1 flag make 1 image.
TEST_F(BillboardAssetTest, StoredFlagsShorterThanTheImagesLimitTheImageCount)
{
    auto* stored = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    FillFixtureBillboardAsset(*stored, 3);
    SerializedFixture fixture;
    MakeFixture(*stored, fixture, false);
    // Name (4 + 9 + 3 padding), three floats, then 4 + 3 x 16 bytes of
    // rectangles: the flag count. One flag then padding keeps the rest in place.
    const size_t flagCount = 16 + 12 + 4 + 3 * 16;
    // Confirms the computed offset, 16 + 12 + 4 + 48 = 80, before the byte there is overwritten; a
    // changed layout stops the test here.
    ASSERT_EQ(fixture.data[flagCount], 3);
    // Three flags and one byte of padding fill four bytes, as do one flag and three bytes of
    // padding, so the fields behind them stay where they were.
    fixture.data[flagCount] = 1;
    auto* loaded = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    ReadFromBytes(*loaded, fixture.data);
    ASSERT_EQ(loaded->GetImageTexCoords().size(), 3u);
    ASSERT_EQ(loaded->GetRotated().size(), 1u);
    EXPECT_EQ(loaded->GetIndices(), stored->GetIndices()) << "the fields after the flags read as written";
    EXPECT_EQ(loaded->GetRenderData().imageCount, 1u);
    VelkaPropertySheet sheet;
    int running = 0;
    SetBillboardTreeProperties(sheet, loaded->GetRenderData(), 0, running);
    EXPECT_EQ(running, 1);
    DestroySingleObject(stored);
    DestroySingleObject(loaded);
}

// Rectangle slots end at 31. Starting at 30, the first two of four images are written and the
// other two skipped, but the running index still advances by four, to 34.
TEST_F(BillboardAssetTest, TreePropertiesNeverWritePastTheLastImageSlot)
{
    auto* asset = Loose<BillboardAsset>(CLASS_ID(BillboardAsset));
    // No flags are passed, yet all four images count, as the running index shows below.
    asset->SetImages(std::vector<Vector4f>(4, Vector4f(1, 2, 3, 4)), {});
    VelkaPropertySheet sheet;
    int running = 30;
    SetBillboardTreeProperties(sheet, asset->GetRenderData(), 1, running);
    EXPECT_EQ(running, 34);
    // _TreeInfo1, _TreeSize1, _ImageTexCoords30 and 31; nothing named 32 or 33.
    EXPECT_EQ(sheet.m_Colors.size(), 4u);
    EXPECT_EQ(sheet.m_Colors.count(Corvex::FastPropertyName("_ImageTexCoords31")), 1u);
    DestroySingleObject(asset);
}
} // namespace billboardtests
