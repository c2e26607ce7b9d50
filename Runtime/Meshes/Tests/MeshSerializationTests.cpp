// Meshes written by the fixture writer (every compression level, both byte
// orders, with and without type trees, the oldest per-channel layout) and
// loaded back through the persistent manager; the stored form of the
// compressed and cloned cases, colour and bind-pose order, stored data that
// disagrees with itself, and what the load-time flags decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Meshes/BlendShapeDataTransfer.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Meshes/MeshEditing.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/TestSupport/MeshTestDevice.h"
#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The plain and compressed fields of a stored mesh, read by name.
struct StoredMeshProbe
{
    // Fields that a mesh stores in either plain or compressed form. Reading both sides into one
    // probe lets a test check that one is filled while the other is empty.
    std::vector<UInt8> indexBuffer;
    std::vector<StoredBoneInfluence> skin;
    VertexData vertexData;
    CompressedMesh compressed;

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The reader looks these names up in the type tree, so the probe can leave out the mesh's
        // other fields and needs no particular position in the stream. A renamed mesh field has to
        // be renamed here too.
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(vertexData, "m_VertexData");
        transfer.Transfer(compressed, "m_CompressedMesh");
    }
};

// The leading fields in stream order, then the first bind pose's 16 raw floats.
struct LeadingFieldsProbe
{
    // This probe is read straight from the stream without a type tree, so the order and types here
    // must follow the mesh's own. A field added ahead of the bind poses must be added here as
    // well, or every later value is read from the wrong place.
    VelkaStr name;
    std::vector<StoredSubMesh> subMeshes;
    BlendShapeData shapeData;
    UInt32 poseCount = 0;
    float firstPose[16] = {};

    static const char* GetTypeString() { return "Mesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        // The blend shapes are read to move the stream on to the bind poses; no test looks at the
        // values.
        BlendShapeDataField shapes{shapeData};
        transfer.Transfer(shapes, "m_Shapes");
        // The bind-pose array is taken apart by hand: first its length, then 16 single floats.
        // Reading a whole matrix instead could rearrange the elements and hide the stored order.
        // The floats are read whatever the count says, so a test must check the count before it
        // trusts them.
        transfer.Transfer(poseCount, "count");
        for (float& f : firstPose)
            transfer.Transfer(f, "f");
    }
};

// The collision cache's side of loading: which mesh woke with which usage flags.
std::vector<std::string> g_LoadCollisionCalls;
// Takes the place of the real collision cache. It notes the wake-up call that loading makes, and
// its other methods do nothing or answer with false or null.
class LoadRecordingCollisionData : public IMeshCollisionData
{
public:
    void VertexDataHasChanged() override {}
    bool HasChanged() const override { return false; }
    void* GetSharedNxMesh(Mesh&) override { return nullptr; }
    void* GetSharedNxConvexMesh(Mesh&) override { return nullptr; }
    void AwakeFromLoadThreaded(Mesh& mesh, int meshUsageFlags) override
    {
        // One entry per call, the mesh name and the flags in decimal: a mesh named Rock with flags
        // 6 adds "Rock 6".
        g_LoadCollisionCalls.push_back(std::string(mesh.GetName()) + " " + std::to_string(meshUsageFlags));
    }
    void Cleanup() override {}
};

// Installs the recording collision data for a test. It has to exist before the meshes under test
// are made, because the hook supplies the object that does the recording. Constructing it also
// empties the list.
class CollisionRecorder
{
public:
    CollisionRecorder()
    {
        g_LoadCollisionCalls.clear();
        m_Hooks.Edit([](MeshHooks& hooks) {
            // A lambda stored as a plain function cannot capture anything, which is why the
            // recorded calls go to a global list and not to a member. Each call allocates a new
            // object.
            hooks.createCollisionData = []() -> IMeshCollisionData* { return VELKA_NEW(LoadRecordingCollisionData, kMemGeometry)(); };
        });
    }

private:
    HookOverride<&GetMeshHooks, &SetMeshHooks> m_Hooks;
};

// Gives each test a graphics test device, an object model with the Mesh class registered, a file
// system and a persistent manager. Tests either go through a real file with Write and Load, or
// read from a byte array into a mesh from NewMesh, and most then compare with ExpectSameMesh.
class MeshFileTest : public MeshDeviceTest
{
protected:
    // The order matters: the object model is reset and started and a file system is made sure of
    // before the manager is created, since loading uses all of them.
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        ResetObjectModel();
        StartObjectModel({&RegisterClass_Mesh});
        // A file system may already exist. Remembering whether this fixture made it keeps TearDown
        // from destroying one that belongs to someone else.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Manager = new PathTablePersistentManager(2);
    }
    // Undoes SetUp in reverse, so the manager goes first, while the file system and object model
    // it worked with are still there.
    void TearDown() override
    {
        delete m_Manager;
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        ResetObjectModel();
        MeshDeviceTest::TearDown();
    }
    // Serializes the description to a new file and returns its path. The counter gives
    // meshes-0.assets, meshes-1.assets and so on, so files written in one test never share a path.
    // A failed write is reported but does not stop the test; the load that follows then has no
    // good file.
    std::string Write(const SerializedFileDescription& d)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(d, bytes);
        const std::string path = m_Folder.PathOf("meshes-" + std::to_string(m_Files++) + ".assets");
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    // Turns the path and the ID inside the file into an instance ID, then has the manager read
    // that object. The result is null when nothing was read or the object is not a mesh, so
    // callers assert on it before use. They also destroy the mesh and unload the stream
    // themselves.
    Mesh* Load(const std::string& path, SInt64 localID)
    {
        Object* object = m_Manager->ReadObject(m_Manager->GetInstanceIDFromPathAndFileID(path.c_str(), localID));
        return object != nullptr && object->GetClassID() == CLASS_ID(Mesh) ? static_cast<Mesh*>(object) : nullptr;
    }
    // An empty mesh to read stored bytes into, for tests that bypass the file and the manager. The
    // test that makes it must destroy it.
    static Mesh* NewMesh() { return static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked)); }
    // Copies the whole vertex buffer, so a result taken before an operation can still be compared
    // after the mesh has changed. A mesh without vertex data gives an empty vector.
    static std::vector<uint8_t> VertexBytes(const Mesh& mesh)
    {
        const uint8_t* p = mesh.GetVertexDataPointer();
        return p != nullptr ? std::vector<uint8_t>(p, p + mesh.GetVertexDataSize()) : std::vector<uint8_t>();
    }
    // Writes the mesh and reads the probe back by name. The type tree and the bytes are made with
    // the same transfer flags, because flags such as kSerializeForInMemoryCopy change what is
    // written and the tree must describe those very bytes.
    static void Probe(Mesh& mesh, UInt32 flags, StoredMeshProbe& probe)
    {
        TypeTree tree;
        BuildTypeTree(mesh, tree, flags | kDontRequireAllMetaFlags);
        SerializeByteArray bytes;
        WriteObjectToBytes(mesh, bytes, flags);
        SafeReadFromBytes(probe, tree, bytes.data(), bytes.size());
    }

    // Every array and value the stored form carries, compared exactly.
    static void ExpectSameMesh(const Mesh& a, const Mesh& b, const std::string& what)
    {
        // The ASSERT checks in this helper leave the helper but not the calling test, so a test
        // carries on after a size mismatch. Each one stands before a loop or memcmp that uses the
        // size of the first mesh and would otherwise run past the end of a shorter second one.
        EXPECT_EQ(std::string(a.GetName()), std::string(b.GetName())) << what;
        EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount()) << what;
        EXPECT_TRUE(ChannelInfoArrayEqual(a.GetVertexData().GetChannels(), b.GetVertexData().GetChannels())) << what;
        EXPECT_EQ(VertexBytes(a), VertexBytes(b)) << what;
        EXPECT_TRUE(a.GetIndexBuffer() == b.GetIndexBuffer()) << what;
        ASSERT_EQ(a.GetSkin().size(), b.GetSkin().size()) << what;
        // Compared bit for bit: a rounding difference or a changed sign of zero counts as a
        // failure, unlike with a float comparison.
        EXPECT_EQ(std::memcmp(a.GetSkin().data(), b.GetSkin().data(), a.GetSkin().size() * sizeof(BoneInfluence)), 0) << what;
        ASSERT_EQ(a.GetBindposeCount(), b.GetBindposeCount()) << what;
        EXPECT_EQ(std::memcmp(a.GetBindposes(), b.GetBindposes(), a.GetBindposeCount() * sizeof(Matrix4x4f)), 0) << what;
        ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount()) << what;
        for (unsigned i = 0; i < a.GetSubMeshCount(); ++i)
        {
            const SubMesh &s = a.GetSubMeshFast(i), &t = b.GetSubMeshFast(i);
            EXPECT_EQ(s.topology, t.topology) << what;
            EXPECT_EQ(s.firstByte, t.firstByte) << what;
            EXPECT_EQ(s.indexCount, t.indexCount) << what;
            EXPECT_EQ(s.firstVertex, t.firstVertex) << what;
            EXPECT_EQ(s.vertexCount, t.vertexCount) << what;
            // Checked on the second mesh alone, which callers pass as the loaded one: it must come
            // back with a base vertex of zero whatever the first mesh holds.
            EXPECT_EQ(t.baseVertex, 0u) << what;
            EXPECT_TRUE(s.localAABB == t.localAABB) << what;
        }
        const BlendShapeData &x = a.GetBlendShapeData(), &y = b.GetBlendShapeData();
        ASSERT_EQ(x.vertices.size(), y.vertices.size()) << what;
        EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size() * sizeof(BlendShapeVertex)), 0) << what;
        ASSERT_EQ(x.shapes.size(), y.shapes.size()) << what;
        for (size_t i = 0; i < x.shapes.size(); ++i)
        {
            EXPECT_EQ(x.shapes[i].firstVertex, y.shapes[i].firstVertex) << what;
            EXPECT_EQ(x.shapes[i].vertexCount, y.shapes[i].vertexCount) << what;
            EXPECT_EQ(x.shapes[i].hasNormals, y.shapes[i].hasNormals) << what;
            EXPECT_EQ(x.shapes[i].hasTangents, y.shapes[i].hasTangents) << what;
        }
        ASSERT_EQ(x.channels.size(), y.channels.size()) << what;
        for (size_t i = 0; i < x.channels.size(); ++i)
        {
            EXPECT_EQ(x.channels[i].name, y.channels[i].name) << what;
            EXPECT_EQ(x.channels[i].nameHash, y.channels[i].nameHash) << what;
        }
        // Both sides are copied into standard vectors, so a different number of weights fails here
        // without a separate size check.
        EXPECT_TRUE(std::vector<float>(x.fullWeights.begin(), x.fullWeights.end()) ==
                    std::vector<float>(y.fullWeights.begin(), y.fullWeights.end()))
            << what;
        EXPECT_TRUE(a.GetLocalAABB() == b.GetLocalAABB()) << what;
        EXPECT_EQ(a.GetRootBonePathHash(), b.GetRootBonePathHash()) << what;
        EXPECT_EQ(a.GetMeshCompression(), b.GetMeshCompression()) << what;
        EXPECT_EQ(a.GetMeshUsageFlags(), b.GetMeshUsageFlags()) << what;
    }

    PersistentManager* m_Manager = nullptr;
    TemporaryFolder m_Folder;
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
};
} // namespace

// Runs 16 combinations: four levels, two byte orders, with and without type trees. Each goes
// through a real file and the manager, so waking and the upload to the device are covered as well
// as the reading.
TEST_F(MeshFileTest, EveryLevelByteOrderAndLayoutLoadsBack)
{
    for (uint8_t level = 0; level <= 3; ++level)
        for (bool bigEndian : {false, true})
            for (bool trees : {false, true})
            {
                const std::string what = "level " + std::to_string(level) + (bigEndian ? " big-endian" : " little-endian") +
                                         (trees ? " with trees" : " without trees");
                MeshFixtureOptions options;
                options.name = "Ring";
                options.vertexCount = 30;
                options.subMeshCount = 3;
                options.compression = level;
                options.usageFlags = 0x10;
                Mesh* source = MakeFixtureMesh(options);
                // What the file should give: the plain data, or its compressed round trip.
                Mesh* expected = MakeFixtureMesh(options);
                if (level != 0)
                {
                    // Compression loses precision, so the source is no fair measure for a
                    // compressed file. The expected mesh is put through the same compression and
                    // decompression at the same level; what loads must match that result exactly.
                    // At level 0 the expected mesh stays as the fixture made it.
                    CompressedMesh compressed;
                    compressed.Compress(*source, GetMeshCompressionBitSizes(level));
                    ASSERT_TRUE(compressed.Decompress(*expected)) << what;
                }
                SerializedFileDescription d;
                d.bigEndian = bigEndian;
                d.typeTrees = trees;
                AddMeshFixture(d, *source, 1);
                const std::string path = Write(d);
                // Started after the file is written, so the error check further down concerns the
                // load alone.
                LogCapture log;
                Mesh* loaded = Load(path, 1);
                ASSERT_NE(loaded, nullptr) << what;
                ExpectSameMesh(*expected, *loaded, what);
                // Limited to level 0 because a compressed mesh has already lost precision, and
                // compressing it again need not give the bytes of the source.
                if (level == 0)
                {
                    // Written again, the loaded mesh gives the same bytes: no field lost.
                    SerializeByteArray original, again;
                    // Both meshes are written with the same flags, whatever byte order the file
                    // had, so the two arrays can be compared directly.
                    WriteObjectToBytes(*source, original, 0);
                    WriteObjectToBytes(*loaded, again, 0);
                    EXPECT_TRUE(original == again) << what;
                }
                // Clean vertices together with an existing index buffer show that loading has
                // already sent the data to the device.
                EXPECT_FALSE(loaded->AreVerticesDirty()) << what;
                EXPECT_NE(loaded->GetDeviceIndexBuffer(), nullptr) << what;
                EXPECT_TRUE(log.Messages(LogType_Error).empty()) << what;
                for (Mesh* m : {source, expected, loaded})
                    DestroySingleObject(m);
                // The meshes are destroyed first, then the manager lets go of this file before the
                // next combination writes another one.
                m_Manager->UnloadStream(path.c_str());
            }
}

// Covers the reader that matches fields by name, on a byte array and without the manager. The tree
// comes from the current layout, so each field finds its counterpart, and the result must equal
// what the ordinary reader gives.
TEST_F(MeshFileTest, ReadByNameThroughTheCurrentLayoutInBothByteOrders)
{
    for (uint8_t level : {0, 2})
        for (bool bigEndian : {false, true})
        {
            const std::string what = "level " + std::to_string(level) + (bigEndian ? " big-endian" : " little-endian");
            MeshFixtureOptions options;
            options.compression = level;
            Mesh* source = MakeFixtureMesh(options);
            Mesh* expected = MakeFixtureMesh(options);
            if (level != 0)
            {
                CompressedMesh compressed;
                compressed.Compress(*source, GetMeshCompressionBitSizes(level));
                ASSERT_TRUE(compressed.Decompress(*expected));
            }
            TypeTree tree;
            BuildTypeTree(*source, tree, kDontRequireAllMetaFlags);
            SerializeByteArray bytes;
            WriteMeshBytes(*source, bigEndian, bytes);
            Mesh* loaded = NewMesh();
            ByteArrayCacheReader input(bytes.data(), bytes.size());
            SafeBinaryRead reader;
            // The reader has to be set up in this order: Init takes the tree and the byte-order
            // flag and hands back its cache, Open attaches the bytes, and only then can the object
            // be read. The swap flag is set just for the big-endian bytes.
            CachedReader& cache = reader.Init(tree.Root(), 0, bytes.size(), bigEndian ? UInt32(kTransferSwapBytes) : 0u,
                                              MemLabelId(MemLabelIdentifier::kMemDefault));
            cache.Open(input, 0, bytes.size());
            LogCapture log;
            SafeBinaryReadObject(*loaded, reader);
            cache.Close();
            ExpectSameMesh(*expected, *loaded, what);
            EXPECT_TRUE(log.Messages(LogType_Error).empty()) << what;
            for (Mesh* m : {source, expected, loaded})
                DestroySingleObject(m);
        }
}

// Probes the same compressed mesh twice, once as it goes to a file and once as it is copied in
// memory, and expects the opposite halves of the stored form to be filled.
TEST_F(MeshFileTest, CompressedMeshesStoreOnlyTheCompressedFormAndClonesOnlyThePlainOne)
{
    MeshFixtureOptions options;
    options.compression = 1;
    Mesh* mesh = MakeFixtureMesh(options);

    StoredMeshProbe written;
    Probe(*mesh, 0, written);
    EXPECT_TRUE(written.indexBuffer.empty());
    EXPECT_TRUE(written.skin.empty());
    EXPECT_EQ(written.vertexData.GetVertexCount(), 0u);
    EXPECT_EQ(written.vertexData.GetDataSize(), 0u);
    EXPECT_EQ(written.vertexData.GetChannelMask(), 0u);
    // Positions are packed as one list of single components, three per vertex, so 10 vertices
    // would give 30 items. Triangles take one item per index.
    EXPECT_EQ(written.compressed.m_Vertices.m_NumItems, 3 * mesh->GetVertexCount());
    EXPECT_EQ(written.compressed.m_Triangles.m_NumItems, mesh->GetTotalIndexCount());
    EXPECT_TRUE(written.compressed.IsValid());

    StoredMeshProbe cloned;
    // The in-memory flag overrides the compression level: a clone would otherwise lose precision
    // each time it was made.
    Probe(*mesh, kSerializeForInMemoryCopy, cloned);
    EXPECT_EQ(cloned.indexBuffer.size(), mesh->GetIndexBuffer().size());
    EXPECT_EQ(cloned.skin.size(), mesh->GetSkin().size());
    EXPECT_EQ(cloned.vertexData.GetVertexCount(), mesh->GetVertexCount());
    EXPECT_TRUE(cloned.compressed.IsEmpty());
    // The sum of these unsigned values is zero when each of them is, so one check covers normals,
    // weights and texture coordinates.
    EXPECT_EQ(cloned.compressed.m_Normals.m_NumItems + cloned.compressed.m_Weights.m_NumItems + cloned.compressed.m_UVInfo, 0u);

    // A clone read back has the full, unquantised data.
    SerializeByteArray bytes;
    WriteObjectToBytes(*mesh, bytes, kSerializeForInMemoryCopy);
    Mesh* copy = NewMesh();
    ReadObjectFromBytes(*copy, bytes, kSerializeForInMemoryCopy);
    // The name is set by hand because ExpectSameMesh compares names, and the check should not
    // depend on whether an in-memory copy carries one.
    copy->SetName(mesh->GetName());
    ExpectSameMesh(*mesh, *copy, "clone");
    DestroySingleObject(mesh);
    DestroySingleObject(copy);
}

// Some devices want vertex colours in another component order. The stored form must not depend on
// that, so writing converts the colours, and reading into a swizzled mesh converts them back.
TEST_F(MeshFileTest, SwizzledColoursAreStoredRedFirstAndStaySwizzled)
{
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    MeshFixtureOptions options;
    options.vertexCount = 6;
    options.swizzled = true;
    Mesh* mesh = MakeFixtureMesh(options);
    // Kept to show that writing leaves the live mesh alone: the conversion for storage must not
    // touch the buffer that is in use.
    const std::vector<uint8_t> before = VertexBytes(*mesh);

    StoredMeshProbe stored;
    Probe(*mesh, 0, stored);
    EXPECT_TRUE(mesh->GetVertexColorsSwizzled());
    EXPECT_EQ(VertexBytes(*mesh), before);
    // The place of the colours is worked out from the live mesh and then used on the stored data,
    // which relies on both having the same layout; the size check below guards the reads. With an
    // offset of 24 and a stride of 28, the colour of vertex 2 would start at byte 80.
    const size_t offset = mesh->GetChannelPointer(kShaderChannelColor) - mesh->GetVertexDataPointer();
    const uint32_t stride = mesh->GetStride(kShaderChannelColor);
    ASSERT_EQ(stored.vertexData.GetDataSize(), before.size());
    for (uint32_t v = 0; v < 6; ++v)
    {
        uint32_t color;
        std::memcpy(&color, stored.vertexData.GetDataPtr() + offset + size_t(v) * stride, 4);
        EXPECT_EQ(color, MeshFixtureColor(v)) << v;
    }

    // Read into a swizzled mesh, the fresh colours go to the device's order.
    SerializeByteArray bytes;
    WriteObjectToBytes(*mesh, bytes, 0);
    // The target is the same mesh, already marked as swizzled. If the mark stayed on but the fresh
    // colours were not converted, the byte comparison below would fail.
    ReadObjectFromBytes(*mesh, bytes, 0);
    EXPECT_TRUE(mesh->GetVertexColorsSwizzled());
    EXPECT_EQ(VertexBytes(*mesh), before);
    DestroySingleObject(mesh);
}

TEST_F(MeshFileTest, BindPosesAreStoredRowByRow)
{
    Mesh* mesh = MakeFixtureMesh(MeshFixtureOptions{});
    Matrix4x4f pose;
    // Sixteen different values, 1 to 16, so that any two elements changing places is noticed.
    for (int i = 0; i < 16; ++i)
        pose[i] = float(i + 1);
    mesh->SetBindposes(&pose, 1);
    for (bool bigEndian : {false, true})
    {
        SerializeByteArray bytes;
        WriteMeshBytes(*mesh, bigEndian, bytes, 0);
        LeadingFieldsProbe probe;
        ReadFromBytes(probe, bytes, bigEndian);
        ASSERT_EQ(probe.poseCount, 1u);
        // Position i in the file holds element order[i] of the matrix in memory. Memory runs down
        // the columns, so a row takes every fourth element: the first stored row is elements 0, 4,
        // 8 and 12, here the values 1, 5, 9 and 13.
        const int order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(probe.firstPose[i], pose[order[i]]) << i;
        // A right sub-mesh count is a sign that the fields ahead of the poses were read in step
        // with the stream.
        EXPECT_EQ(probe.subMeshes.size(), mesh->GetSubMeshCount());
    }
    DestroySingleObject(mesh);
}

// Covers the layout that stores each channel as an array of its own. Loading has to gather these
// arrays into one interleaved vertex buffer, for both sub-mesh versions, both byte orders, and
// lists as well as strips.
TEST_F(MeshFileTest, PerChannelLayoutAndStripFlagsReadByName)
{
    for (bool bigEndian : {false, true})
        for (int subMeshVersion : {1, 2})
            for (bool strip : {false, true})
            {
                const std::string what = std::string(bigEndian ? "big-endian" : "little-endian") + " sub-mesh version " +
                                         std::to_string(subMeshVersion) + (strip ? " strip" : " list");
                LegacyMeshFixture legacy;
                legacy.subMeshVersion = subMeshVersion;
                legacy.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
                legacy.normals = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 1, 0};
                // Four floats make two coordinate pairs for four vertices. Vertices 0 and 1 should
                // get (0.25, 0.5) and (0.75, 1.0), and the other two zeros, not leftover memory.
                legacy.uv = {0.25f, 0.5f, 0.75f, 1.0f};
                // Most of these colours have four different bytes, so a byte order handled wrongly
                // shows up in the value.
                legacy.colors = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xFF000000u};
                legacy.indices = {0, 1, 2, 3};
                // One sub-mesh over all four indices, with the strip flag deciding its topology.
                // Four is not a multiple of three, yet the list case must keep all four indices as
                // well.
                legacy.subMeshes = {{0, 4, strip}};
                SerializedFileDescription d;
                d.bigEndian = bigEndian;
                AddLegacyMeshFixture(d, legacy, 1);
                const std::string path = Write(d);
                LogCapture log;
                Mesh* mesh = Load(path, 1);
                ASSERT_NE(mesh, nullptr) << what;
                EXPECT_EQ(mesh->GetVertexCount(), 4u) << what;
                // An exact match on the mask: the stored channels are present and no others have
                // been added.
                EXPECT_EQ(mesh->GetAvailableChannels(), (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                                            (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0))
                    << what;
                for (uint32_t v = 0; v < 4; ++v)
                {
                    const float* p = reinterpret_cast<const float*>(mesh->GetChannelPointer(kShaderChannelVertex, v));
                    const float* n = reinterpret_cast<const float*>(mesh->GetChannelPointer(kShaderChannelNormal, v));
                    const float* uv = reinterpret_cast<const float*>(mesh->GetChannelPointer(kShaderChannelTexCoord0, v));
                    uint32_t color;
                    std::memcpy(&color, mesh->GetChannelPointer(kShaderChannelColor, v), 4);
                    for (int c = 0; c < 3; ++c)
                    {
                        EXPECT_EQ(p[c], legacy.vertices[v * 3 + c]) << what;
                        EXPECT_EQ(n[c], legacy.normals[v * 3 + c]) << what;
                    }
                    // Only two texture coordinates were stored.
                    EXPECT_EQ(uv[0], v < 2 ? legacy.uv[v * 2] : 0.0f) << what << " vertex " << v;
                    EXPECT_EQ(uv[1], v < 2 ? legacy.uv[v * 2 + 1] : 0.0f) << what << " vertex " << v;
                    EXPECT_EQ(color, legacy.colors[v]) << what;
                }
                ASSERT_EQ(mesh->GetSubMeshCount(), 1u) << what;
                EXPECT_EQ(mesh->GetSubMeshFast(0).topology, strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles) << what;
                ASSERT_EQ(mesh->GetTotalIndexCount(), 4u) << what;
                EXPECT_EQ(mesh->GetSubMeshBuffer16(0)[3], 3) << what;
                EXPECT_TRUE(log.Messages(LogType_Error).empty()) << what;
                DestroySingleObject(mesh);
                m_Manager->UnloadStream(path.c_str());
            }
}

TEST_F(MeshFileTest, StoredRangesOutsideTheDataAreDropped)
{
    // Each case damages a healthy mesh in one way and gives the exact error expected on reading.
    // The undamaged sub-mesh ends flush with the buffer, 66 + 33 * 2 = 132, so one more index
    // reaches byte 134. Starting at byte 67 splits an index in half. In the third case, 200 goes
    // into one byte of an index and names a vertex the fixture does not have.
    const struct
    {
        const char* what;
        void (*damage)(SharedMeshData&);
        const char* message;
    } cases[] = {
        // The fixture's second sub-mesh: 33 indices from byte 66 of 132.
        {"a sub-mesh past the index buffer", [](SharedMeshData& d) { d.m_SubMeshes[1].indexCount += 1; },
         "Mesh sub-mesh lies outside the index buffer (Mesh 'Fixture'): sub-mesh 1 has 34 indices from byte 66, the buffer has 132 bytes "
         "of 2-byte indices"},
        {"a sub-mesh starting mid-index", [](SharedMeshData& d) { d.m_SubMeshes[1].firstByte += 1; },
         "Mesh sub-mesh lies outside the index buffer (Mesh 'Fixture'): sub-mesh 1 has 33 indices from byte 67, the buffer has 132 bytes "
         "of 2-byte indices"},
        {"an index naming a missing vertex", [](SharedMeshData& d) { d.m_IndexBuffer[d.m_SubMeshes[1].firstByte] = 200; },
         "Mesh indices refer to vertices the mesh does not have"},
        {"one bone weight too many", [](SharedMeshData& d) { d.m_Skin.push_back(d.m_Skin[0]); },
         "Mesh bone weights do not match its vertex count"},
    };
    for (const auto& c : cases)
    {
        Mesh* mesh = MakeFixtureMesh(MeshFixtureOptions{});
        // The damage is done to the mesh in memory before it is written, so the stored bytes carry
        // it and the reader has to find it.
        c.damage(mesh->GetSharedData());
        SerializeByteArray bytes;
        WriteObjectToBytes(*mesh, bytes, 0);
        Mesh* loaded = NewMesh();
        LogCapture log;
        ReadObjectFromBytes(*loaded, bytes, 0);
        // Comparing the whole list also demands that there is exactly one error, with no follow-up
        // messages from the same damage.
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.message}) << c.what;
        // The word "bone" appears in just one of the messages. That case loses the skin and keeps
        // both sub-meshes; the other three lose the second sub-mesh and keep the skin.
        const bool skinCase = std::string(c.message).find("bone") != std::string::npos;
        EXPECT_EQ(loaded->GetSubMeshFast(1).indexCount, skinCase ? mesh->GetSubMeshFast(1).indexCount : 0u) << c.what;
        // The first sub-mesh is intact in all cases and must survive: the reader drops the damaged
        // range, not the whole mesh.
        EXPECT_EQ(loaded->GetSubMeshFast(0).indexCount, mesh->GetSubMeshFast(0).indexCount) << c.what;
        EXPECT_EQ(loaded->GetSkin().size(), skinCase ? 0u : mesh->GetVertexCount()) << c.what;
        DestroySingleObject(mesh);
        DestroySingleObject(loaded);
    }
}

TEST_F(MeshFileTest, StoredVertexCountsAboveTheMeshLimitAreRefused)
{
    // Tests both sides of the limit: exactly the maximum must load, one more must be refused.
    for (const uint32_t count : {kMeshMaxVertexCount, kMeshMaxVertexCount + 1})
    {
        MeshFixtureOptions options;
        options.vertexCount = count;
        // Positions alone, with no skin or blend shapes, keep these very large meshes small and
        // leave the vertex count as the one thing that can be wrong.
        options.channels = 1u << kShaderChannelVertex;
        options.subMeshCount = 1;
        options.skin = false;
        options.blendShapes = false;
        Mesh* mesh = MakeFixtureMesh(options);
        SerializeByteArray bytes;
        WriteObjectToBytes(*mesh, bytes, 0);
        Mesh* loaded = NewMesh();
        LogCapture log;
        ReadObjectFromBytes(*loaded, bytes, 0);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (count <= kMeshMaxVertexCount)
        {
            EXPECT_TRUE(errors.empty()) << count;
            EXPECT_EQ(loaded->GetVertexCount(), count);
        }
        else
        {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors[0], "Mesh has more vertices than a mesh may hold");
            EXPECT_EQ(loaded->GetVertexCount(), 0u);
            // The indices have to go along with the vertices, or they would name vertices that no
            // longer exist.
            EXPECT_EQ(loaded->GetSubMeshFast(0).indexCount, 0u);
            // Nothing left for editing to grow.
            loaded->RecalculateNormals();
            EXPECT_EQ(loaded->GetVertexCount(), 0u);
        }
        DestroySingleObject(mesh);
        DestroySingleObject(loaded);
    }
}

// A stored channel of 1 to 3 bytes leaves the positions and normals after it
// off 4-byte alignment, where they are read in place as floats (before the
// mesh wakes, which may widen byte channels to floats).
TEST_F(MeshFileTest, StoredChannelsOffFourByteAlignmentAreRefused)
{
    for (const uint8_t bytes : {1, 2, 3, 4})
        for (bool bigEndian : {false, true})
            for (bool byName : {false, true})
            {
                const std::string what =
                    std::to_string(bytes) + " bytes" + (bigEndian ? " big-endian" : " little-endian") + (byName ? " by name" : " streamed");
                MeshFixtureOptions options;
                options.vertexCount = 9;
                // Without a skin every channel shares the positions' stream.
                options.skin = false;
                options.byteTexCoord1 = bytes;
                Mesh* source = MakeFixtureMesh(options);
                // Makes sure the fixture really has a channel of this width; without it the test
                // could pass having tried nothing.
                ASSERT_EQ(source->GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, bytes) << what;
                SerializeByteArray stored;
                WriteMeshBytes(*source, bigEndian, stored);
                const UInt32 flags = bigEndian ? UInt32(kTransferSwapBytes) : 0u;
                Mesh* loaded = NewMesh();
                LogCapture log;
                // Three ways in, and each must make the same check: the reader by name, the
                // streamed reader that swaps bytes, and the plain one for native order. The
                // swapping reader is set up by hand here, while native order can use the helper.
                if (byName)
                {
                    TypeTree tree;
                    BuildTypeTree(*source, tree, kDontRequireAllMetaFlags);
                    ByteArrayCacheReader input(stored.data(), stored.size());
                    SafeBinaryRead reader;
                    CachedReader& cache = reader.Init(tree.Root(), 0, stored.size(), flags, MemLabelId(MemLabelIdentifier::kMemDefault));
                    cache.Open(input, 0, stored.size());
                    SafeBinaryReadObject(*loaded, reader);
                    cache.Close();
                }
                else if (bigEndian)
                {
                    ByteArrayCacheReader input(stored);
                    StreamedBinaryRead<true> reader;
                    CachedReader& cache = reader.Init(flags);
                    cache.Open(input, 0, stored.size());
                    loaded->VirtualRedirectTransfer(reader);
                    cache.Close();
                }
                else
                    ReadObjectFromBytes(*loaded, stored, 0);
                const std::vector<std::string> errors = log.Messages(LogType_Error);
                // Four bytes keep the following channels aligned, so this width is the control
                // case and must load whole.
                if (bytes == 4)
                {
                    EXPECT_TRUE(errors.empty()) << what;
                    EXPECT_EQ(loaded->GetVertexCount(), 9u) << what;
                    EXPECT_EQ(loaded->GetAvailableChannels(), source->GetAvailableChannels()) << what;
                }
                else
                {
                    // With no error logged, the comparison is made against an empty string, so the
                    // test fails with a message instead of indexing an empty vector. Being an
                    // EXPECT, it also lets the remaining checks run.
                    EXPECT_EQ(errors.empty() ? std::string() : errors[0],
                              "Mesh vertex channels are not aligned to 4 bytes (Mesh 'Fixture')")
                        << what;
                    EXPECT_EQ(loaded->GetVertexCount(), 0u) << what;
                    EXPECT_EQ(loaded->GetAvailableChannels(), 0u) << what;
                    for (unsigned s = 0; s < loaded->GetSubMeshCount(); ++s)
                        EXPECT_EQ(loaded->GetSubMeshFast(s).indexCount, 0u) << what;
                }
                // Holds for refused and accepted meshes alike; a stride of 0 passes too.
                EXPECT_EQ(loaded->GetStride(kShaderChannelNormal) % 4, 0u) << what;
                // Reads the positions and writes the normals in place.
                loaded->RecalculateNormals();
                for (Mesh* m : {source, loaded})
                    DestroySingleObject(m);
            }
}

// Read from a file, the refused mesh is named by its name, or without one
// by its path ID and the file.
TEST_F(MeshFileTest, AMeshRefusedForAlignmentIsNamedOrGivenByItsPathID)
{
    for (const char* name : {"Hull", ""})
    {
        SCOPED_TRACE(name);
        MeshFixtureOptions options;
        options.name = name;
        options.vertexCount = 9;
        options.skin = false;
        options.byteTexCoord1 = 2;
        Mesh* source = MakeFixtureMesh(options);
        SerializedFileDescription d;
        AddMeshFixture(d, *source, 1);
        // The same mesh is stored under two IDs and the second one is loaded, so an ID of 7 in the
        // message must come from the object being read and not from the first in the file.
        AddMeshFixture(d, *source, 7);
        const std::string path = Write(d);
        LogCapture log;
        Mesh* loaded = Load(path, 7);
        // A refused mesh is still returned as an object, just without vertices, so references to
        // it stay valid.
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetVertexCount(), 0u);
        const std::string named = name[0] != 0 ? "Mesh '" + std::string(name) + "'" : "unnamed Mesh, path ID 7 in '" + path + "'";
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], "Mesh vertex channels are not aligned to 4 bytes (" + named + ")");
        DestroySingleObject(source);
        DestroySingleObject(loaded);
        m_Manager->UnloadStream(path.c_str());
    }
}

TEST_F(MeshFileTest, LoadingHandsTheUsageFlagsToTheCollisionCacheAndFreesWhatIsNotKept)
{
    // In place before any mesh is made, so the meshes loaded below get the recording object.
    CollisionRecorder collision;
    // The last two columns say what must remain in memory after loading. A readable mesh keeps
    // both arrays even with the two keep flags off; an unreadable one keeps just the array whose
    // flag is set, so the second case loses both and the third keeps vertices alone.
    const struct
    {
        bool readable, keepVertices, keepIndices;
        int usage;
        bool vertices, indices;
    } cases[] = {
        {true, false, false, 6, true, true},  {false, false, false, 4, false, false}, {false, true, false, 2, true, false},
        {false, false, true, 0, false, true}, {false, true, true, 6, true, true},
    };
    for (const auto& c : cases)
    {
        const std::string what = "usage " + std::to_string(c.usage) + (c.readable ? " readable" : "") +
                                 (c.keepVertices ? " keep vertices" : "") + (c.keepIndices ? " keep indices" : "");
        MeshFixtureOptions options;
        options.name = "Rock";
        options.skin = false;
        options.readable = c.readable;
        options.keepVertices = c.keepVertices;
        options.keepIndices = c.keepIndices;
        options.usageFlags = c.usage;
        Mesh* source = MakeFixtureMesh(options);
        SerializedFileDescription d;
        AddMeshFixture(d, *source, 1);
        DestroySingleObject(source);
        const std::string path = Write(d);
        // Entries from earlier cases or from making the source must not count towards this load.
        g_LoadCollisionCalls.clear();
        Mesh* mesh = Load(path, 1);
        ASSERT_NE(mesh, nullptr) << what;
        // The whole list is compared, so the collision cache must be woken exactly once per load,
        // with the flags the mesh was stored with.
        EXPECT_EQ(g_LoadCollisionCalls, std::vector<std::string>{"Rock " + std::to_string(c.usage)}) << what;
        EXPECT_EQ(mesh->GetIsReadable(), c.readable) << what;
        EXPECT_EQ(mesh->HasVertexData(), c.vertices) << what;
        EXPECT_EQ(!mesh->GetIndexBuffer().empty(), c.indices) << what;
        // Uploaded either way.
        EXPECT_NE(mesh->GetDeviceVertexBuffer(0), nullptr) << what;
        EXPECT_NE(mesh->GetDeviceIndexBuffer(), nullptr) << what;
        DestroySingleObject(mesh);
        m_Manager->UnloadStream(path.c_str());
    }
}
