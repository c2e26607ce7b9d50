#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/BlendShapeDataTransfer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
using Indices = std::vector<uint16_t>;
}

TEST_F(MeshTest, FreshMeshAndSubMeshQueries)
{
    Mesh* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
    EXPECT_FALSE(mesh->HasVertexData());
    // A new mesh already has one empty sub-mesh, and its topology sets bit 0 of the mask.
    EXPECT_EQ(mesh->GetTopologyMask(), 1u);
    EXPECT_EQ(mesh->GetPrimitiveCount(), 0);
    EXPECT_EQ(mesh->GetClassID(), 43);
    EXPECT_STREQ(Object::ClassIDToString(43), "Mesh");

    mesh->SetSubMeshes({{0, 1, 2}, {0, 1, 2, 3}, {0, 1}}, {kPrimitiveTriangles, kPrimitiveQuads, kPrimitiveLines});
    const struct
    {
        // An index past the end is clamped to the last sub-mesh, so 5 gives 2 with three
        // sub-meshes. A negative index is passed through unchanged, so callers still see -1.
        int in, out;
    } indexCases[] = {{5, 2}, {2, 2}, {0, 0}, {-1, -1}};
    for (const auto& c : indexCases)
        EXPECT_EQ(mesh->GetSubMeshIndex(c.in), c.out) << c.in;
    EXPECT_EQ(mesh->GetTopologyMask(), (1u << kPrimitiveTriangles) | (1u << kPrimitiveQuads) | (1u << kPrimitiveLines));
    EXPECT_TRUE(mesh->HasTopology(kPrimitiveQuads));
    EXPECT_FALSE(mesh->HasTopology(kPrimitiveTriangleStrip));
    // The sub-meshes share one buffer of 16-bit indices, and firstByte is an offset in bytes. The
    // first takes 3 * 2 = 6 bytes and the second 4 * 2 = 8, so the third starts at 14.
    EXPECT_EQ(mesh->GetSubMeshFast(1).firstByte, 6u);
    EXPECT_EQ(mesh->GetSubMeshFast(2).firstByte, 14u);
    EXPECT_EQ(mesh->GetSubMeshBuffer16(2)[1], 1);
    mesh->SetSubMeshes({}, {});
    // With no sub-meshes at all the clamp ends at 0, not at -1, so the result is not proof that a
    // sub-mesh exists.
    EXPECT_EQ(mesh->GetSubMeshIndex(5), 0);
    EXPECT_EQ(mesh->GetTopologyMask(), 0u);

    struct Case
    {
        GfxPrimitiveType topology;
        size_t indexCount;
        int primitives;
    };
    // Surplus indices are ignored: 10 quad indices make 2 quads, counted as 4 triangles, and 8
    // list indices make 2 triangles. A triangle strip counts indices minus 2 without a floor, so a
    // single index gives -1. A line strip counts indices minus 1, and an unknown topology counts
    // as 0.
    const Case cases[] = {{kPrimitiveQuads, 10, 4},    {kPrimitiveTriangleStrip, 2, 0}, {kPrimitiveTriangleStrip, 1, -1},
                          {kPrimitiveLineStrip, 1, 0}, {kPrimitiveTriangles, 8, 2},     {kPrimitiveLines, 5, 2},
                          {kPrimitivePoints, 7, 7},    {GfxPrimitiveType(9), 6, 0}};
    for (const Case& c : cases)
    {
        mesh->SetSubMeshes({Indices(c.indexCount, 0)}, {c.topology});
        EXPECT_EQ(mesh->GetPrimitiveCount(), c.primitives) << c.topology << " " << c.indexCount;
    }
    // Two sub-meshes add up.
    mesh->SetSubMeshes({Indices(6, 0), Indices(4, 0)}, {kPrimitiveTriangles, kPrimitiveTriangleStrip});
    // The list gives 6 / 3 = 2 and the strip 4 - 2 = 2.
    EXPECT_EQ(mesh->GetPrimitiveCount(), 4);
}

TEST_F(MeshTest, PreferredTexCoordChannel)
{
    struct Case
    {
        uint32_t channels;
        ShaderChannel asked;
        ShaderChannel expected;
    };
    // The search starts at the channel asked for and goes down to TexCoord0, never up. Mask 0x19
    // holds the position, TexCoord0 and TexCoord1, so asking for TexCoord2 finds TexCoord1. Mask
    // 0x41 has TexCoord3 above the one asked for, which does not count. Tangent lies above the
    // texture coordinates, so with 0x49 the search from there reaches TexCoord3, while Normal lies
    // below them and finds none.
    const Case cases[] = {
        {0x19, kShaderChannelTexCoord2, kShaderChannelTexCoord1}, {0x41, kShaderChannelTexCoord2, kShaderChannelNone},
        {0x19, kShaderChannelNormal, kShaderChannelNone},         {0x11, kShaderChannelTexCoord0, kShaderChannelNone},
        {0x11, kShaderChannelTexCoord1, kShaderChannelTexCoord1}, {0x49, kShaderChannelTangent, kShaderChannelTexCoord3},
    };
    Mesh* mesh = MakeMesh();
    for (const Case& c : cases)
    {
        mesh->ResizeVertices(2, c.channels);
        EXPECT_EQ(mesh->GetPreferredTexCoordChannel(c.asked), c.expected) << c.channels << " " << c.asked;
    }
    // The mesh has TexCoord1 but no TexCoord0. Baked GI can use it, while albedo gets none because
    // a higher channel does not stand in for a lower one.
    mesh->ResizeVertices(2, 0x11);
    EXPECT_EQ(mesh->GetTexCoordChannelForBakedGI(), kShaderChannelTexCoord1);
    EXPECT_EQ(mesh->GetTexCoordChannelForAlbedo(), kShaderChannelNone);
}

TEST_F(MeshTest, EditsUnderAHeldReferenceCopyTheBlock)
{
    Mesh* mesh = MakeMesh();
    FillVertices(*mesh, 4, 0x05);
    mesh->SetSubMeshes({{0, 1, 2, 2, 1, 3}}, {kPrimitiveTriangles});
    const Matrix4x4f pose = Matrix4x4f::identity;
    mesh->SetBindposes(&pose, 1);

    // The count is 2 from here on: the mesh's own reference and this one. It has to be given back
    // with ReleaseSharedMeshData at the end of the test.
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    EXPECT_EQ(held->GetRefCount(), 2);
    // A byte copy taken before the edits; comparing pointers alone would not show a write into the
    // held block.
    const std::vector<uint8_t> bytesBefore(held->m_VertexData.GetDataPtr(),
                                           held->m_VertexData.GetDataPtr() + held->m_VertexData.GetDataSize());

    // This first edit finds the block shared and gives the mesh its own copy. The sub-mesh edit
    // after it then works on a block that nobody else holds.
    mesh->ResizeVertices(6, 0x0F);
    mesh->SetSubMeshes({{5, 4, 3}}, {kPrimitiveTriangles});
    // The mesh works on its own copy; the held block is as it was.
    EXPECT_NE(&mesh->GetSharedData(), held);
    EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), 4u);
    EXPECT_EQ(held->m_VertexData.GetChannelMask(), 0x05u);
    EXPECT_EQ(std::vector<uint8_t>(held->m_VertexData.GetDataPtr(), held->m_VertexData.GetDataPtr() + held->m_VertexData.GetDataSize()),
              bytesBefore);
    // Still the six old 16-bit indices, 12 bytes, although the mesh itself now has three.
    EXPECT_EQ(held->m_IndexBuffer.size(), 12u);
    EXPECT_EQ(held->m_BindPose.size(), 1u);
    // The copy carried the surviving data across.
    EXPECT_EQ(mesh->GetBindposeCount(), 1u);
    float x;
    // FillVertices gave vertex 3 the x value 3. Normals and texture coordinates were added in
    // between, so the value had to be moved to a new place in the wider vertex, not just copied
    // along with the block.
    std::memcpy(&x, mesh->GetChannelPointer(kShaderChannelVertex, 3), 4);
    EXPECT_EQ(x, 3.0f);

    // A second edit with no other holder stays in place.
    SharedMeshData* own = &mesh->GetSharedData();
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    EXPECT_EQ(&mesh->GetSharedData(), own);
    // This was the last reference to the old block, so nothing may read held after it.
    ReleaseSharedMeshData(held);
}

TEST_F(MeshTest, UsersGetMessagesAndMayUnlinkThemselves)
{
    Mesh* mesh = MakeMesh();
    Object* users[3] = {MakeUser(), MakeUser(), MakeUser()};
    ListNode<Object> nodes[3] = {ListNode<Object>(users[0]), ListNode<Object>(users[1]), ListNode<Object>(users[2])};
    // Each add links at the head, so the order after the loop is 2, 1, 0. Adding node 0 again then
    // gives 0, 2, 1.
    for (ListNode<Object>& node : nodes)
        mesh->AddObjectUser(node);
    // Adding again moves the node to the head rather than linking it twice.
    mesh->AddObjectUser(nodes[0]);
    EXPECT_TRUE(mesh->HasObjectUser(*users[1]));

    // List order is 0, 2, 1; the middle user leaves while being told.
    g_OnMeshMessage = [&](Object* receiver) {
        if (receiver == users[2])
            nodes[2].RemoveFromList();
    };
    // User 2 unlinks its node inside its own handler. The walk must not depend on that node
    // afterwards, or user 1, which comes next, would miss the message.
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    ASSERT_EQ(g_MeshMessages.size(), 3u);
    EXPECT_EQ(g_MeshMessages[0].receiver, users[0]);
    EXPECT_EQ(g_MeshMessages[1].receiver, users[2]);
    EXPECT_EQ(g_MeshMessages[2].receiver, users[1]);
    for (const ReceivedMessage& m : g_MeshMessages)
    {
        EXPECT_EQ(m.message, "OnDidModifyMesh");
        EXPECT_EQ(m.mesh, mesh);
    }
    EXPECT_FALSE(mesh->HasObjectUser(*users[2]));
    EXPECT_TRUE(mesh->HasObjectUser(*users[1]));

    // Cleanup: the delete message to the remaining users (one leaves while told), then no links.
    g_MeshMessages.clear();
    g_OnMeshMessage = [&](Object* receiver) {
        if (receiver == users[0])
            nodes[0].RemoveFromList();
    };
    // User 2 left the user list above and returns as an intermediate user. It gets no delete
    // message, which is why two entries are expected, but the cleanup still has to unlink its
    // node.
    ListNode<Object> intermediate(users[2]);
    mesh->AddIntermediateUser(intermediate);
    mesh->MainThreadCleanup();
    ASSERT_EQ(g_MeshMessages.size(), 2u);
    EXPECT_EQ(g_MeshMessages[0].message, "OnDidModifyMeshDelete");
    EXPECT_EQ(g_MeshMessages[0].receiver, users[0]);
    EXPECT_EQ(g_MeshMessages[1].receiver, users[1]);
    EXPECT_EQ(g_MeshMessages[1].mesh, mesh);
    // Covers all three ways out: node 0 left in its handler, node 1 was unlinked by the cleanup,
    // and node 2 had left earlier.
    for (const ListNode<Object>& node : nodes)
        EXPECT_FALSE(node.IsInList());
    EXPECT_FALSE(intermediate.IsInList());
}

TEST_F(MeshTest, InstantiatedMeshIsOnePerOwner)
{
    Mesh* source = MakeMesh("Rock");
    FillVertices(*source, 3, 0x01);
    source->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    source->SetMeshUsageFlags(6);
    Object* owner = MakeUser();

    // The source has no owner matching this one, so a copy is made: same vertices, indices and
    // usage flags, the name with a suffix, and the owner recorded by instance ID.
    Mesh* instance = Mesh::GetInstantiatedMesh(source, owner);
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, source);
    EXPECT_STREQ(instance->GetName(), "Rock Instance");
    EXPECT_EQ(instance->GetOwnerInstanceID(), owner->GetInstanceID());
    EXPECT_EQ(instance->GetOwner(), owner);
    EXPECT_EQ(instance->GetVertexCount(), 3u);
    EXPECT_EQ(instance->GetTotalIndexCount(), 3u);
    EXPECT_EQ(instance->GetMeshUsageFlags(), 6);
    // The instance has its own block with equal bytes, so editing it leaves the source alone.
    EXPECT_NE(&instance->GetSharedData(), &source->GetSharedData());
    EXPECT_EQ(std::memcmp(instance->GetVertexDataPointer(), source->GetVertexDataPointer(), source->GetVertexDataSize()), 0);
    EXPECT_NE(instance->GetInternalMeshID(), 0u);
    // The mesh already belongs to this owner and comes back as it is. Without this check, repeated
    // calls would pile up copies of copies.
    EXPECT_EQ(Mesh::GetInstantiatedMesh(instance, owner), instance);

    // No mesh at all: a fresh one named after the owner.
    Mesh* fresh = Mesh::GetInstantiatedMesh(nullptr, owner);
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->GetName(), owner->GetName());
    // The owner already has an instance, yet a null source still yields another mesh; the lookup
    // goes by the mesh passed in and not by the owner.
    EXPECT_NE(fresh, instance);
    EXPECT_EQ(fresh->GetOwnerInstanceID(), owner->GetInstanceID());
}

TEST_F(MeshTest, BlendShapesLookupsAndSwap)
{
    Mesh* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 0u);
    // Asking for a name is valid on a mesh without channels and gives an empty string.
    EXPECT_EQ(BlendShapeData::GetChannelName(mesh->GetBlendShapeData(), 0), "");

    BlendShapeData data;
    data.vertices.push_back(BlendShapeVertex{Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), 2});
    // The two flags are hasNormals and hasTangents, in that order. The shapes carry opposite
    // values so that mixing them up would show.
    data.shapes.push_back(MeshBlendShape{0, 1, false, true});
    data.shapes.push_back(MeshBlendShape{0, 1, true, false});
    data.channels.push_back(MeshBlendShapeChannel{"Smile", 11, 0, 1});
    data.channels.push_back(MeshBlendShapeChannel{"smile", 22, 1, 1});
    data.channels.push_back(MeshBlendShapeChannel{"Smile", 33, 1, 1});
    data.fullWeights.push_back(100.0f);
    data.fullWeights.push_back(50.0f);
    Object* user = MakeUser();
    ListNode<Object> node(user);
    mesh->AddObjectUser(node);

    // One swap replaces vertices, shapes, channels and weights together, and the linked user is
    // told once.
    mesh->SwapBlendShapeData(data);
    EXPECT_EQ(g_MeshMessages.size(), 1u);
    EXPECT_EQ(data.channels.size(), 3u); // the argument is left as it was
    EXPECT_EQ(data.vertices.size(), 1u);
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 3u);
    // Names are compared with case, and the first match wins: "Smile" is at 0 and 2 and gives 0.
    // The second one can still be reached by its hash, 33.
    EXPECT_EQ(BlendShapeData::GetChannelIndex(shapes, "smile"), 1);
    EXPECT_EQ(BlendShapeData::GetChannelIndex(shapes, "Smile"), 0);
    EXPECT_EQ(BlendShapeData::GetChannelIndex(shapes, "Frown"), -1);
    EXPECT_EQ(BlendShapeData::GetChannelIndexByHash(shapes, 33), 2);
    EXPECT_EQ(BlendShapeData::GetChannelIndexByHash(shapes, 44), -1);
    EXPECT_EQ(BlendShapeData::GetChannelName(shapes, 1), "smile");
    // Both ends are checked: -1 lies before the first channel and 3 is one past the last.
    EXPECT_EQ(BlendShapeData::GetChannelName(shapes, -1), "");
    EXPECT_EQ(BlendShapeData::GetChannelName(shapes, 3), "");
    EXPECT_FALSE(shapes.shapes[0].hasNormals);
    EXPECT_TRUE(shapes.shapes[0].hasTangents);
    EXPECT_EQ(shapes.fullWeights[1], 50.0f);
    EXPECT_EQ(shapes.vertices[0].index, 2u);

    // With blend shapes the mesh lays its channels out for skinning.
    mesh->ResizeVertices(3, 0x8F);
    // Mask 0x83 is position, normal and tangent, the channels skinning changes. Colour and
    // TexCoord0, mask 0x0C, stay in a stream of their own.
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask, 0x83u);
    EXPECT_EQ(mesh->GetVertexData().GetStream(1).channelMask, 0x0Cu);

    BlendShapeData::Clear(mesh->GetWriteBlendShapeDataInternal());
    EXPECT_EQ(mesh->GetBlendShapeChannelCount(), 0u);
    EXPECT_TRUE(mesh->GetBlendShapeData().vertices.empty());
    EXPECT_TRUE(mesh->GetBlendShapeData().fullWeights.empty());
}

namespace
{
// Records what the mesh forwards.
class RecordingCollisionData : public IMeshCollisionData
{
public:
    // Static because the mesh creates the object through a plain function pointer, so the test has
    // no instance to ask. It outlives a test and has to be cleared before use.
    static inline std::vector<std::string> s_Calls;
    void VertexDataHasChanged() override { s_Calls.push_back("changed"); }
    bool HasChanged() const override { return true; }
    void* GetSharedNxMesh(Mesh&) override
    {
        s_Calls.push_back("triangle");
        // Returning itself lets the test match the result with GetCollisionData; the convex getter
        // returns null to show that null is handed on too.
        return this;
    }
    void* GetSharedNxConvexMesh(Mesh&) override
    {
        s_Calls.push_back("convex");
        return nullptr;
    }
    void AwakeFromLoadThreaded(Mesh&, int flags) override { s_Calls.push_back("awake " + std::to_string(flags)); }
    void Cleanup() override { s_Calls.push_back("cleanup"); }
    static IMeshCollisionData* Create() { return VELKA_NEW(RecordingCollisionData, kMemGeometry)(); }
};
} // namespace

TEST_F(MeshTest, CollisionDataReceivesTheMeshsNotifications)
{
    Mesh* bare = MakeMesh();
    EXPECT_EQ(bare->GetCollisionData(), nullptr);
    // Without collision data the physics queries answer null and not dirty instead of failing.
    EXPECT_EQ(bare->GetSharedPxMesh(), nullptr);
    EXPECT_FALSE(bare->IsSharedPhysicsMeshDirty());

    // The hook has to be in place before the mesh is made, since the mesh already has its
    // collision data straight after MakeMesh.
    HookOverride<&GetMeshHooks, &SetMeshHooks> hooks([](MeshHooks& h) { h.createCollisionData = &RecordingCollisionData::Create; });
    RecordingCollisionData::s_Calls.clear();
    Mesh* mesh = MakeMesh();
    ASSERT_NE(mesh->GetCollisionData(), nullptr);
    // The flags are set before the awake call, which hands them on; they show up as "awake 4" in
    // the log.
    mesh->SetMeshUsageFlags(4);
    mesh->AwakeFromLoadThreaded();
    FillVertices(*mesh, 3, 0x01);
    mesh->SetSubMeshes({{0, 1, 2}}, {kPrimitiveTriangles});
    EXPECT_EQ(mesh->GetSharedPxMesh(), mesh->GetCollisionData());
    EXPECT_EQ(mesh->GetSharedPxConvexMesh(), nullptr);
    EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());
    mesh->MainThreadCleanup();
    // The whole list is compared, so an extra, missing or reordered call fails. The vertex fill
    // and the sub-mesh edit account for the two "changed" entries.
    EXPECT_EQ(RecordingCollisionData::s_Calls,
              (std::vector<std::string>{"awake 4", "changed", "changed", "triangle", "convex", "cleanup"}));
}

TEST(BlendShapeDataTransfer, RoundTripsInBothByteOrders)
{
    BlendShapeData original;
    original.vertices.push_back(BlendShapeVertex{Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9), 42});
    original.vertices.push_back(BlendShapeVertex{Vector3f(-1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 7});
    original.shapes.push_back(MeshBlendShape{0, 2, false, true});
    original.shapes.push_back(MeshBlendShape{1, 1, true, false});
    // The four bytes of the hash all differ, so a byte order mistake cannot go unnoticed.
    original.channels.push_back(MeshBlendShapeChannel{"Blink", 0xDEADBEEF, 0, 2});
    original.fullWeights.push_back(50.0f);
    original.fullWeights.push_back(100.0f);
    // Writing and reading use the same swap setting, so values must survive both ways and the size
    // must not depend on it.
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap);
        BlendShapeDataField write{original};
        SerializeByteArray bytes;
        WriteToBytes(write, bytes, swap);
        // 4 arrays: 2 vertices of 40, 2 shapes of 12, one channel, 2 weights.
        EXPECT_EQ(bytes.size(), size_t(4 + 80 + 4 + 24 + 4 + (4 + 8) + 12 + 4 + 8));
        BlendShapeData read;
        read.vertices.push_back(BlendShapeVertex{}); // replaced, not appended to
        BlendShapeDataField readField{read};
        ReadFromBytes(readField, bytes, swap);
        ASSERT_EQ(read.vertices.size(), 2u);
        EXPECT_EQ(read.vertices[0].tangent.z, 9.0f);
        EXPECT_EQ(read.vertices[1].index, 7u);
        ASSERT_EQ(read.shapes.size(), 2u);
        EXPECT_FALSE(read.shapes[0].hasNormals);
        EXPECT_TRUE(read.shapes[0].hasTangents);
        EXPECT_EQ(read.shapes[1].firstVertex, 1u);
        // The normal deltas of a frame without normals are kept as stored.
        EXPECT_EQ(read.vertices[0].normal.y, 5.0f);
        ASSERT_EQ(read.channels.size(), 1u);
        EXPECT_EQ(read.channels[0].name, "Blink");
        EXPECT_EQ(read.channels[0].nameHash, 0xDEADBEEFu);
        EXPECT_EQ(read.channels[0].frameCount, 2);
        ASSERT_EQ(read.fullWeights.size(), 2u);
        EXPECT_EQ(read.fullWeights[1], 100.0f);
    }
}
