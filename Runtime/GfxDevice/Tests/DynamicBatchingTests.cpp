/*
 * Checks how meshes and sprites are joined into one draw, first through the device's own batching
 * calls and then through RenderMultipleMeshes, which splits a list of items into static batches,
 * dynamic batches and single draws. In the dynamic path a chunk is opened, vertices are
 * transformed into it by a hook, indices are rebased, and the chunk is released and drawn. Fake
 * meshes and renderers supply the data and record what they were asked for, while a recording
 * device logs its calls. The last random tests compare two paths with each other rather than with
 * fixed results.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "TestSupport/HookOverride.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"

// The fixture mesh data: positions only, as the vertex transformation of
// the mesh side would read them.
struct VertexBufferData
{
    // The type stands outside the unnamed namespace because the mesh interface and the transform
    // hook name this same global type.
    std::vector<Vector3f> positions;
};

namespace
{
using Lines = std::vector<std::string>;

// Positions by the matrix, stride 12; the flags are recorded.
uint32_t g_LastBatchFlags = 0;
// One entry for each mesh transformed, in order. It is global because the hook is a plain
// function, so RenderMultipleMeshesTest empties it before each test.
std::vector<uint32_t> g_BatchFlags;
// Stands in for the mesh side's vertex transformation. It writes just the 12 bytes of position at
// the start of each vertex and leaves the rest of the stride alone, so other channels can't be
// checked through it. Source vertices are counted from firstVertex, destination vertices from 0.
void TransformPositions(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                        uint32_t firstVertex, uint32_t count, uint32_t, uint32_t batchFlags)
{
    g_LastBatchFlags = batchFlags;
    g_BatchFlags.push_back(batchFlags);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f p = matrix.MultiplyPoint3(source.positions[firstVertex + i]);
        std::memcpy(destination + size_t(i) * stride, &p, 12);
    }
}

class DynamicBatchingTest : public ::testing::Test
{
protected:
    DynamicBatchingTest() : m_Hooks([](GfxDeviceHooks& h) { h.transformBatchVertices = &TransformPositions; }) {}

    // Returns the first indices of the chunk memory. If fewer were written the result is shorter,
    // so the comparison fails instead of reading past the end.
    std::vector<uint16_t> Indices(size_t count)
    {
        const auto& memory = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        return std::vector<uint16_t>(memory.begin(), memory.begin() + std::min(count, memory.size()));
    }
    // Empties the whole log after picking out the matching lines, so a second call for the same
    // batch finds nothing.
    Lines Take(const char* prefix)
    {
        Lines out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }

    // Declared before the device, so the hook is in place when the device is made and stays until
    // the device is gone.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks;
    RecordingGfxDevice m_Device;
    ChannelAssigns m_Channels;
};

// Vertex i lies at x = i, so the x of an output vertex tells which source vertex it came from.
VertexBufferData Line(int count)
{
    VertexBufferData d;
    for (int i = 0; i < count; ++i)
        d.positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
    return d;
}
} // namespace

// Each mesh adds its 8 vertices, so the second mesh's indices move up by 8: 2, 1, 0 becomes 10, 9,
// 8. A quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3. The first strip ends as 0, 1, 2,
// 2, then 2 and 8 join it to 8, 9, 10, 11, which keeps the winding of the second strip.
TEST_F(DynamicBatchingTest, IndicesAreOffsetQuadsExpandedAndStripsStitched)
{
    const VertexBufferData mesh = Line(16);
    const struct
    {
        GfxPrimitiveType topology;
        std::vector<std::vector<uint16_t>> meshes; // each mesh's indices; vertices 0..7 from firstVertex 0
        std::vector<uint16_t> batch;
    } rows[] = {
        {kPrimitiveTriangles, {{0, 1, 2}, {2, 1, 0}}, {0, 1, 2, 10, 9, 8}},
        {kPrimitiveQuads, {{0, 1, 2, 3, 4, 5, 6, 7}}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        // An odd strip gets its last index again; the next is joined by two stitching indices.
        {kPrimitiveTriangleStrip, {{0, 1, 2}, {0, 1, 2, 3}}, {0, 1, 2, 2, 2, 8, 8, 9, 10, 11}},
    };
    for (const auto& row : rows)
    {
        m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, row.topology);
        // All 8 vertices are copied whether or not the indices use them, which is why the released
        // vertex count below is 8 for each mesh.
        for (const auto& indices : row.meshes)
            m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 8, indices.data(), uint32_t(indices.size()), 0);
        m_Device.EndDynamicBatching(0);
        EXPECT_EQ(Indices(row.batch.size()), row.batch) << row.topology;
        const Lines release = Take("ReleaseChunk");
        ASSERT_EQ(release.size(), 1u);
        EXPECT_EQ(release[0],
                  "ReleaseChunk vertices=" + std::to_string(8 * row.meshes.size()) + " indices=" + std::to_string(row.batch.size()));
    }
    // Quads ask the chunk for triangles and six indices per four.
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveQuads);
    // An empty batch is enough, since the chunk is asked for when the batch begins. 64 quad
    // indices are 16 quads, and 16 * 6 = 96 triangle indices.
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Take("GetChunk"), (Lines{"GetChunk stride=12 vertices=64 indices=96 mode=0"}));
}

TEST_F(DynamicBatchingTest, VerticesAreTransformedFromTheirFirstVertexAndDrawnWithIdentity)
{
    const VertexBufferData mesh = Line(16);
    Matrix4x4f move = Matrix4x4f::identity;
    move.m_Data[12] = 100.0f; // translation in the fourth column
    // Indices count from the start of the mesh, not from the first vertex passed in. The second
    // mesh starts at vertex 10 and lands after 3 others, so its 10 becomes 10 - 10 + 3 = 3. The
    // first mesh starts at 0, and its indices stay as they are.
    const uint16_t indices[] = {10, 11, 12};
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 3, indices, 3, 0);
    m_Device.DynamicBatchMesh(move, mesh, 10, 3, indices, 3, 0x10);
    m_Device.EndDynamicBatching(4);
    // The hook gets the flags of the mesh call unchanged.
    EXPECT_EQ(g_LastBatchFlags, 0x10u);
    EXPECT_EQ(Indices(6), (std::vector<uint16_t>{10, 11, 12, 3, 4, 5}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    float x[6];
    for (int v = 0; v < 6; ++v)
        std::memcpy(&x[v], memory.data() + v * 12, 4);
    // Source vertex 10 moved by 100 gives 110. A transformation that ignored firstVertex would
    // give 100.
    EXPECT_EQ(std::vector<float>(x, x + 6), (std::vector<float>{0, 1, 2, 110, 111, 112}));
    // The vertices already hold their final positions, so the batch must not leave a world matrix
    // that moves them again.
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[12], 0.0f);
    EXPECT_EQ(Take("DrawChunk"), (Lines{"DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
}

// The input has only position and uv. The normal is filled in as (0, 0, -1), the tangent as (1, 0,
// 0, -1), and the colour comes from the call. The channels are packed in the order of the sizes
// given below, 52 bytes in all.
TEST_F(DynamicBatchingTest, IndexedSpriteVerticesGetDefaultsAndTheColour)
{
    // position, normal, colour, uv, tangent: 12 + 12 + 4 + 8 + 16.
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                          (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);
    const float quad[2][5] = {{1, 2, 3, 0.25f, 0.75f}, {4, 5, 6, 1, 0}};
    const uint16_t indices[] = {0, 1, 1};
    m_Device.BeginDynamicBatching(m_Channels, mask, 52, nullptr, 8, 8, kPrimitiveTriangles);
    m_Device.DynamicBatchMeshIndexed(Matrix4x4f::identity, quad, 2, indices, 3, ColorRGBA32(10, 20, 30, 40));
    // The same sprite again, so that its indices have to move up by the two vertices already
    // written: 0, 1, 1 becomes 2, 3, 3.
    m_Device.DynamicBatchMeshIndexed(Matrix4x4f::identity, quad, 2, indices, 3, ColorRGBA32(10, 20, 30, 40));
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Indices(6), (std::vector<uint16_t>{0, 1, 1, 2, 3, 3}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    float f[13];
    // The second vertex is read, which also shows that the writer steps by the full 52 bytes.
    std::memcpy(f, memory.data() + 52, 12);          // second vertex position
    std::memcpy(f + 3, memory.data() + 52 + 12, 12); // normal
    uint8_t rgba[4];
    std::memcpy(rgba, memory.data() + 52 + 24, 4);
    std::memcpy(f + 6, memory.data() + 52 + 28, 8);  // uv
    std::memcpy(f + 8, memory.data() + 52 + 36, 16); // tangent
    EXPECT_EQ(std::vector<float>(f, f + 12), (std::vector<float>{4, 5, 6, 0, 0, -1, 1, 0, 1, 0, 0, -1}));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
}

// Three meshes in one batch count as one batch of three meshes. Each has 6 indices, so 2
// triangles, and 4 vertices: 6 primitives and 12 vertices in total. The time is only checked for
// not being negative, as its value depends on the machine.
TEST_F(DynamicBatchingTest, StatisticsCountOneBatchWhileCounting)
{
    const VertexBufferData mesh = Line(8);
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    m_Device.BeginFrameStats();
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveTriangles);
    for (int i = 0; i < 3; ++i)
        m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 4, indices, 6, 0);
    m_Device.EndDynamicBatching(0);
    const auto& stats = m_Device.GetFrameStats().GetDynamicBatchStats();
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedMeshes, 3);
    EXPECT_EQ(stats.primitives, 6);
    EXPECT_EQ(stats.vertices, 12);
    EXPECT_GE(stats.batchingTicks, 0);
    m_Device.EndFrameStats();
}

TEST_F(DynamicBatchingTest, AFailedChunkOrAFullBatchDropsGeometrySilently)
{
    const VertexBufferData mesh = Line(8);
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5};
    // The result is dropped: the call makes sure the dynamic vertex buffer has been made before
    // its failure flag is set.
    m_Device.GetDynamicVBO();
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = true;
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveTriangles);
    // Adding to a batch whose chunk failed must do nothing, and ending it must neither release nor
    // draw.
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.EndDynamicBatching(0);
    EXPECT_TRUE(Take("ReleaseChunk").empty());
    EXPECT_TRUE(Take("DrawChunk").empty());

    // A mesh past the capacity asked for is left out instead of overrunning the chunk.
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = false;
    // Room for 8 vertices and 8 indices. The first mesh takes 6 of each; the second would need 12
    // and is left out whole, and the batch still ends with the first.
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 8, 8, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Take("ReleaseChunk"), (Lines{"ReleaseChunk vertices=6 indices=6"}));
}

// A chunk comes zeroed, so tests see only what was written; unless asked
// not to, when it holds what the last chunk left, as a mapped buffer does.
TEST_F(DynamicBatchingTest, ChunksAreClearedUnlessTheDeviceIsToldNotTo)
{
    RecordingDynamicVBO& vbo = static_cast<RecordingDynamicVBO&>(m_Device.GetDynamicVBO());
    DynamicVBOChunkHandle chunk;
    auto fill = [&chunk] {
        // Two vertices of 4 bytes and two indices of 2 bytes: the patterns fill the chunk exactly.
        std::memset(chunk.vertices, 0xAB, 8);
        std::memset(chunk.indices, 0xCD, 4);
    };
    ASSERT_TRUE(vbo.GetChunk(4, 2, 2, kPrimitiveTriangles, chunk));
    fill();
    vbo.ReleaseChunk(chunk, 2, 2);
    ASSERT_TRUE(vbo.GetChunk(4, 2, 2, kPrimitiveTriangles, chunk));
    // The chunk was filled before its release, so zeros here can only come from clearing it when
    // it was handed out again.
    EXPECT_EQ(vbo.GetVertexMemory(), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(vbo.GetIndexMemory(), std::vector<uint16_t>(2, 0));
    fill();
    vbo.ReleaseChunk(chunk, 2, 2);

    vbo.m_ClearChunks = false;
    // A larger chunk than the last: the first 8 bytes keep the old pattern and the 4 new ones are
    // zero. The two old indices read as 0xCDCD and the third is 0.
    ASSERT_TRUE(vbo.GetChunk(4, 3, 3, kPrimitiveTriangles, chunk));
    std::vector<uint8_t> vertices(8, 0xAB);
    vertices.resize(12, 0);
    EXPECT_EQ(vbo.GetVertexMemory(), vertices);
    EXPECT_EQ(vbo.GetIndexMemory(), (std::vector<uint16_t>{0xCDCD, 0xCDCD, 0}));
    vbo.ReleaseChunk(chunk, 0, 0);
}

namespace
{
constexpr uint32_t Bit(int channel) { return 1u << channel; }

// A mesh of sub-meshes of one topology; sub-mesh s has vertexCount vertices
// from s * vertexCount on, at x = base + vertex number, and indices that
// count from the first vertex of the mesh.
class BatchMesh : public DrawUtilMesh
{
public:
    // The given indices are those of one sub-mesh counted from 0. For sub-mesh s they are moved up
    // by s * vertexCount, so with 4 vertices the 0 of sub-mesh 1 is stored as 4. The base shifts
    // the x of all vertices, to tell one mesh's vertices from another's.
    BatchMesh(IndexBuffer* indexBuffer, VertexBuffer* vertexBuffer, uint32_t channels, GfxPrimitiveType topology, uint32_t vertexCount,
              std::vector<uint16_t> localIndices, unsigned subMeshes = 1, float base = 0.0f)
        : m_Channels(channels), m_Topology(topology), m_VertexCount(vertexCount), m_SubMeshes(subMeshes)
    {
        m_Buffers.indexBuffer = indexBuffer;
        m_Buffers.streamCount = 1;
        m_Buffers.streams[0] = {vertexBuffer, 12};
        for (unsigned s = 0; s < subMeshes; ++s)
            for (uint16_t i : localIndices)
                m_Indices.push_back(uint16_t(i + s * vertexCount));
        m_IndicesPerSubMesh = uint32_t(localIndices.size());
        for (uint32_t v = 0; v < vertexCount * subMeshes; ++v)
            m_Data.positions.push_back(Vector3f(base + float(v), 0.0f, 0.0f));
        // Component counts by channel: four for colour and tangent, two for the texture
        // coordinates, three for position and normal. Tangent has to be tested before the range c
        // >= 3, which it also falls into.
        for (int c = 0; c < kShaderChannelCount; ++c)
            m_Infos[c] = ChannelInfo{0, 0, kChannelFormatFloat,
                                     uint8_t(c == kShaderChannelColor     ? 4
                                             : c == kShaderChannelTangent ? 4
                                             : c >= 3                     ? 2
                                                                          : 3)};
        m_Infos[kShaderChannelColor].format = kChannelFormatColor;
    }
    // The mesh owns the shared object and made it with one reference. A higher count at the end
    // means the device kept a reference it should have dropped. The count is only read here, so a
    // mesh must not be destroyed while a batch still uses it.
    ~BatchMesh() override
    {
        EXPECT_EQ(m_Shared->GetRefCount(), 1) << "every reference handed to the device was dropped";
        delete m_Shared;
    }

    unsigned GetSubMeshCount() const override { return m_SubMeshes; }
    DrawBuffersRange GetSubMeshDrawBuffersRange(unsigned s, bool tessellated) const override
    {
        DrawBuffersRange r = {};
        // No expected draw contains topology 99, so asking for the tessellated range by mistake
        // would show in the log.
        r.topology = tessellated ? 99 : m_Topology;
        // Indices are two bytes each: with 6 to a sub-mesh, sub-mesh 2 starts at byte 24.
        r.firstIndexByte = s * m_IndicesPerSubMesh * 2;
        r.indexCount = m_IndicesPerSubMesh;
        r.firstVertex = s * m_VertexCount;
        r.vertexCount = m_VertexCount;
        return r;
    }
    // Writes down which additional streams each call passed, so a test can see how often and in
    // what way the buffers were asked for. The buffers are filled in even when the result is
    // false, so the caller has to go by the result.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t, DrawUtilMesh* additional) override
    {
        m_Additionals.push_back(additional);
        out = m_Buffers;
        return m_HasBuffers;
    }
    const uint16_t* GetIndexData16() const override { return m_Indices.empty() ? nullptr : m_Indices.data(); }
    uint32_t GetIndexBytes() const override { return uint32_t(m_Indices.size() * 2); }
    uint32_t GetChannelMask() const override { return m_Channels; }
    // A channel outside the mask gives an empty description, even though m_Infos has one for it.
    ChannelInfo GetChannelInfo(int c) const override { return (m_Channels & Bit(c)) != 0 ? m_Infos[c] : ChannelInfo{}; }
    const VertexBufferData* GetVertexBufferData() const override { return &m_Data; }
    // The pointer starts at the sub-mesh, but the values still count from the start of the mesh,
    // so a batch has to subtract the sub-mesh's first vertex.
    const uint16_t* GetSubMeshBuffer16(unsigned s) const override { return m_Indices.data() + s * m_IndicesPerSubMesh; }
    // The added reference belongs to the caller, who must drop it when done with the data. The
    // destructor checks that this happened.
    ThreadSharedObject* AcquireSharedMeshData() override
    {
        m_Shared->AddRef();
        ++m_Acquired;
        return m_Shared;
    }

    uint32_t m_Channels;
    uint32_t m_Topology;
    uint32_t m_VertexCount;
    unsigned m_SubMeshes;
    uint32_t m_IndicesPerSubMesh = 0;
    std::vector<uint16_t> m_Indices;
    VertexBufferData m_Data;
    ChannelInfo m_Infos[kShaderChannelCount];
    MeshBuffers m_Buffers;
    bool m_HasBuffers = true;
    std::vector<DrawUtilMesh*> m_Additionals;
    ThreadSharedObject* m_Shared = new ThreadSharedObject();
    int m_Acquired = 0;
};

// A renderer whose answers are set by the test. Kind 1 is a mesh renderer, kinds of 10 and above
// are custom ones, and kind 5 is treated as having no mesh. GetMesh returns the mesh for every
// kind, so it is the code under test that has to go by the kind.
class BatchRenderer : public DrawUtilRenderer
{
public:
    explicit BatchRenderer(DrawUtilMesh* mesh, int type = 1) : m_Mesh(mesh), m_Type(type) {}
    int GetRendererType() const override { return m_Type; }
    DrawUtilMesh* GetMesh() override { return m_Mesh; }
    DrawUtilMesh* GetAdditionalVertexStreams() override { return m_Additional; }
    DrawUtilMesh* GetStaticBatchMesh() override
    {
        // Counted so that a test can show the question was not asked at all.
        ++m_StaticBatchAsked;
        return m_StaticBatch;
    }
    int GetInstanceID() const override { return m_InstanceID; }
    const MaterialPropertyBlock* GetPropertyBlock() const override { return m_Properties; }

    DrawUtilMesh* m_Mesh;
    int m_Type;
    DrawUtilMesh* m_Additional = nullptr;
    DrawUtilMesh* m_StaticBatch = nullptr;
    int m_InstanceID = 0;
    const MaterialPropertyBlock* m_Properties = nullptr;
    int m_StaticBatchAsked = 0;
};

// Adds the global side to the batching fixture: RenderMultipleMeshes reaches the device and the
// capabilities through globals, so both are replaced for the test and put back after it.
class RenderMultipleMeshesTest : public DynamicBatchingTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        m_SavedDevice = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        // The first buffers made on this device, which is why the expected lines speak of ib1 and
        // vb1.
        m_IB = m_Device.CreateIndexBuffer();
        m_VB = m_Device.CreateVertexBuffer();
        g_BatchFlags.clear();
    }
    void TearDown() override
    {
        SetGfxDevice(m_SavedDevice);
        gGraphicsCaps = m_SavedCaps;
    }
    // The draws of a run: single and static-batch draws, and dynamic batches.
    Lines Render(std::vector<RenderMultipleMeshItem> items, uint32_t needed, bool dynamicBatching = true)
    {
        ChannelAssigns channels;
        // The target -1 marks the channels as read by the shader without binding them. Only the
        // set of channels matters here.
        for (int c = 0; c < kShaderChannelCount; ++c)
            if ((needed & Bit(c)) != 0)
                channels.Bind(ShaderChannel(c), -1);
        m_Device.ClearLog();
        RenderMultipleMeshData data;
        data.items = items.data();
        data.count = int(items.size());
        data.dynamicBatching = dynamicBatching;
        RenderMultipleMeshes(data, channels);
        Lines out;
        // Draws show up as DrawBuffers and batches as GetChunk, since a batch asks for one chunk.
        // A line for each property block set is kept too.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("DrawBuffers", 0) == 0 || line.rfind("GetChunk", 0) == 0 || line == "SetShaderProperties")
                out.push_back(line);
        return out;
    }
    // The matrix moves by x alone. The transform type is given separately and is not worked out
    // from the matrix, so a test can claim a scale that the matrix does not have.
    static RenderMultipleMeshItem Item(DrawUtilRenderer& renderer, int subMesh = 0, TransformType type = 0, float x = 0.0f)
    {
        RenderMultipleMeshItem item;
        item.matrix = Matrix4x4f::identity;
        item.matrix.m_Data[12] = x;
        item.renderer = &renderer;
        item.subMeshIndex = subMesh;
        item.transformType = type;
        return item;
    }

    IndexBuffer* m_IB = nullptr;
    VertexBuffer* m_VB = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
};

// Position, normal, colour and the first texture coordinate. A mesh counts as small by vertices
// times channels, so the number of channels here decides the vertex counts used in the tests.
constexpr uint32_t kFourChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
} // namespace

// Cost is vertices times channels: 225 * 4 = 900 still batches, 300 * 4 = 1200 does not. Two small
// meshes in a row are needed for a batch, and an item with an odd negative scale, type 4, splits
// the run around it because it needs the opposite culling.
TEST_F(RenderMultipleMeshesTest, SmallMeshesAreBatchedAndTheRestDrawnOneByOne)
{
    // Four channels of 12 + 12 + 4 + 8 bytes: stride 36.
    const struct
    {
        const char* name;
        uint32_t vertices;
        std::vector<TransformType> types; // one item each
        bool dynamicBatching;
        GfxPrimitiveType topology;
        Lines draws;
    } rows[] = {
        {"225 x 4 channels is batched", 225, {0, 0}, true, kPrimitiveTriangles, {"GetChunk stride=36 vertices=450 indices=6 mode=0"}},
        {"300 x 4 channels is not",
         300,
         {0, 0},
         true,
         kPrimitiveTriangles,
         {"DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 300]", "DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 300]"}},
        {"a run of one is drawn on its own", 10, {0}, true, kPrimitiveTriangles, {"DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 10]"}},
        {"odd negative scale ends a run and is drawn on its own",
         10,
         {0, 0, 4, 0, 0},
         true,
         kPrimitiveTriangles,
         {"GetChunk stride=36 vertices=20 indices=6 mode=0", "DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 10]",
          "GetChunk stride=36 vertices=20 indices=6 mode=0"}},
        {"without dynamic batching",
         10,
         {0, 0},
         false,
         kPrimitiveTriangles,
         {"DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 10]", "DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 10]"}},
        {"line strips are not batched",
         10,
         {0, 0},
         true,
         kPrimitiveLineStrip,
         {"DrawBuffers index=ib1 vb1/12 [4 0 3 0 0 10]", "DrawBuffers index=ib1 vb1/12 [4 0 3 0 0 10]"}},
    };
    for (const auto& row : rows)
    {
        BatchMesh mesh(m_IB, m_VB, kFourChannels, row.topology, row.vertices, {0, 1, 2});
        BatchRenderer renderer(&mesh);
        std::vector<RenderMultipleMeshItem> items;
        // All items of a row share one renderer and mesh, so only their transform types can split
        // the run.
        for (TransformType type : row.types)
            items.push_back(Item(renderer, 0, type));
        EXPECT_EQ(Render(items, kFourChannels, row.dynamicBatching), row.draws) << row.name;
    }
}

TEST_F(RenderMultipleMeshesTest, FilledChannelsDecideTheCostAndTheFormatsCompared)
{
    // A shader reading colour and texture coordinate 2 counts 0 and 1 too:
    // five channels, so 180 vertices (900) batch and 181 (905) do not, and a
    // texture coordinate 1 stored otherwise keeps two meshes apart.
    const uint32_t needed = Bit(kShaderChannelVertex) | Bit(kShaderChannelColor) | Bit(kShaderChannelTexCoord2);
    const uint32_t has = needed | Bit(kShaderChannelTexCoord0) | Bit(kShaderChannelTexCoord1);
    const struct
    {
        uint32_t vertices;
        uint8_t secondUV1Format;
        bool batched;
    } rows[] = {
        {180, kChannelFormatFloat, true},
        {181, kChannelFormatFloat, false},
        {180, kChannelFormatFloat16, false},
    };
    for (const auto& row : rows)
    {
        BatchMesh a(m_IB, m_VB, has, kPrimitiveTriangles, row.vertices, {0, 1, 2});
        BatchMesh b(m_IB, m_VB, has, kPrimitiveTriangles, row.vertices, {0, 1, 2});
        // Changed after construction, so the two meshes differ in nothing but the format of this
        // one channel.
        b.m_Infos[kShaderChannelTexCoord1].format = row.secondUV1Format;
        BatchRenderer ra(&a), rb(&b);
        const Lines draws = Render({Item(ra), Item(rb)}, needed);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws[0].rfind("GetChunk", 0) == 0, row.batched) << row.vertices << " " << int(row.secondUV1Format);
        // Either one chunk for both meshes or one draw for each.
        EXPECT_EQ(draws.size(), row.batched ? 1u : 2u);
    }
}

TEST_F(RenderMultipleMeshesTest, DynamicBatchesAppendEveryMeshWithDefaultsAndKeepTheirDataAlive)
{
    // Colour may be filled with a default too, but the shader doesn't read it. If it were added
    // all the same, the stride would be 44 instead of 40.
    gGraphicsCaps.defaultStreamChannelsMask = Bit(kShaderChannelNormal) | Bit(kShaderChannelColor) | Bit(kShaderChannelTangent);
    // The mesh has positions only; normals and tangents come as defaults
    // (12 + 12 + 16 bytes), colour is not read.
    const uint32_t needed = Bit(kShaderChannelVertex) | Bit(kShaderChannelNormal) | Bit(kShaderChannelTangent);
    BatchMesh mesh(m_IB, m_VB, Bit(kShaderChannelVertex), kPrimitiveTriangles, 4, {0, 1, 2, 2, 1, 3}, 2);
    BatchRenderer renderer(&mesh);
    m_Device.BeginFrameStats();
    // The three items move by 100, 200 and 300, so each output x shows both its item and its
    // source vertex. The last two draw sub-mesh 1, whose vertices start at 4: 200 + 4 = 204 and
    // 300 + 4 = 304.
    const Lines draws =
        Render({Item(renderer, 0, 0, 100.0f), Item(renderer, 1, kTransformNonUniformScale, 200.0f), Item(renderer, 9, 0, 300.0f)}, needed);
    m_Device.EndFrameStats();
    EXPECT_EQ(draws, (Lines{"GetChunk stride=40 vertices=12 indices=18 mode=0"}));
    // Normal and tangent defaults, and the inverse transpose for the non-uniformly scaled one.
    EXPECT_EQ(g_BatchFlags, (std::vector<uint32_t>{9, 9 | 0x10, 9}));
    // Sub-mesh 9 of 2 is the last one: vertices 4-7 of the mesh.
    EXPECT_EQ(Indices(18), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    std::vector<float> x;
    for (int v = 0; v < 12; ++v)
    {
        float f;
        // The position opens each 40-byte vertex, so its x is the first float.
        std::memcpy(&f, memory.data() + v * 40, 4);
        x.push_back(f);
    }
    EXPECT_EQ(x, (std::vector<float>{100, 101, 102, 103, 204, 205, 206, 207, 304, 305, 306, 307}));
    // One reference for each item, though all three share a mesh. The mesh's destructor then
    // checks that all of them were given back.
    EXPECT_EQ(mesh.m_Acquired, 3);
    const auto& stats = m_Device.GetFrameStats().GetDynamicBatchStats();
    EXPECT_EQ(stats.batches, 1);
    EXPECT_EQ(stats.batchedMeshes, 3);
    // 18 indices make 6 triangles.
    EXPECT_EQ(stats.primitives, 6);
    EXPECT_EQ(stats.vertices, 12);
}

TEST_F(RenderMultipleMeshesTest, TriangleStripsAreStitchedWithRoomForTheStitches)
{
    // Three indices are an odd strip, which needs one more index to keep the winding of the strip
    // after it. Four are even and need only the two that join it.
    BatchMesh odd(m_IB, m_VB, Bit(kShaderChannelVertex), kPrimitiveTriangleStrip, 4, {0, 1, 2});
    BatchMesh even(m_IB, m_VB, Bit(kShaderChannelVertex), kPrimitiveTriangleStrip, 4, {0, 1, 2, 3});
    BatchRenderer ro(&odd), re(&even);
    // 3 + 1 for the first strip, 4 + 3 for the next.
    EXPECT_EQ(Render({Item(ro), Item(re)}, Bit(kShaderChannelVertex)), (Lines{"GetChunk stride=12 vertices=8 indices=11 mode=1"}));
    // The odd strip repeats its last index; the next is joined by the previous last and its own first.
    EXPECT_EQ(Indices(10), (std::vector<uint16_t>{0, 1, 2, 2, 2, 4, 4, 5, 6, 7}));
    EXPECT_EQ(Take("ReleaseChunk"), (Lines{"ReleaseChunk vertices=8 indices=10"}));
}

TEST_F(RenderMultipleMeshesTest, StaticBatchRunsDrawTheirRangesInOneCall)
{
    // Both meshes report the same buffers, so the last item can only start a new draw because its
    // static batch mesh is another one.
    BatchMesh combined(m_IB, m_VB, kFourChannels, kPrimitiveTriangles, 4, {0, 1, 2, 2, 1, 3}, 3);
    BatchMesh other(m_IB, m_VB, kFourChannels, kPrimitiveTriangles, 4, {0, 1, 2, 2, 1, 3}, 3);
    BatchRenderer a(&combined), b(&combined), c(&combined), d(&other);
    a.m_StaticBatch = b.m_StaticBatch = c.m_StaticBatch = &combined;
    d.m_StaticBatch = &other;
    m_Device.BeginFrameStats();
    // Sub-mesh 7 of 3 is drawn as sub-mesh 2; another batch starts another draw.
    const Lines draws = Render({Item(a, 0), Item(b, 7), Item(c, 1), Item(d, 0)}, kFourChannels);
    m_Device.EndFrameStats();
    // Ranges keep the order of the items. Sub-mesh 2 starts at index byte 2 * 6 * 2 = 24 and at
    // vertex 2 * 4 = 8.
    EXPECT_EQ(draws, (Lines{"DrawBuffers index=ib1 vb1/12 [0 0 6 0 0 4] [0 24 6 0 8 4] [0 12 6 0 4 4]",
                            "DrawBuffers index=ib1 vb1/12 [0 0 6 0 0 4]"}));
    const auto& stats = m_Device.GetFrameStats().GetStaticBatchStats();
    // Two draws for four items, each item with 2 triangles and 4 vertices: 8 primitives and 16
    // vertices.
    EXPECT_EQ(stats.batches, 2);
    EXPECT_EQ(stats.batchedCalls, 4);
    EXPECT_EQ(stats.primitives, 8);
    EXPECT_EQ(stats.vertices, 16);
    EXPECT_EQ(combined.m_Acquired, 0) << "static batches are not transformed";

    // Kinds 10 and above give their mesh but are never statically batched.
    BatchRenderer custom(&combined, 10);
    custom.m_StaticBatch = &combined;
    // Dynamic batching is off, so the two items could only be joined as a static batch. The custom
    // renderer names the same batch mesh and is still drawn alone.
    EXPECT_EQ(Render({Item(a, 0), Item(custom, 1)}, kFourChannels, false),
              (Lines{"DrawBuffers index=ib1 vb1/12 [0 0 6 0 0 4]", "DrawBuffers index=ib1 vb1/12 [0 12 6 0 4 4]"}));
}

TEST_F(RenderMultipleMeshesTest, StaticBatchRunsStopBeforeThirtyTwoThousandIndices)
{
    // Two sub-meshes add up to 32000 indices and still share a draw; the third would make 48000
    // and starts the next. At two bytes an index, sub-mesh 1 starts at byte 32000, which is an
    // offset and not the limit.
    std::vector<uint16_t> many(16000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = uint16_t(i % 3);
    BatchMesh combined(m_IB, m_VB, kFourChannels, kPrimitiveTriangles, 3, many, 3);
    BatchRenderer r(&combined);
    r.m_StaticBatch = &combined;
    const Lines draws = Render({Item(r, 0), Item(r, 1), Item(r, 2)}, kFourChannels);
    EXPECT_EQ(draws, (Lines{"DrawBuffers index=ib1 vb1/12 [0 0 16000 0 0 3] [0 32000 16000 0 3 3]",
                            "DrawBuffers index=ib1 vb1/12 [0 64000 16000 0 6 3]"}));
}

TEST_F(RenderMultipleMeshesTest, SingleDrawsSetTheObjectAndPassTheRendererKindsAnswers)
{
    // 400 vertices times 4 channels is 1600, too many for a dynamic batch, so each item is drawn
    // singly.
    BatchMesh mesh(m_IB, m_VB, kFourChannels, kPrimitiveTriangles, 400, {0, 1, 2});
    BatchMesh streams(m_IB, m_VB, kFourChannels, kPrimitiveTriangles, 400, {0, 1, 2});
    int block = 0;
    BatchRenderer meshRenderer(&mesh), custom(&mesh, 12), other(&mesh, 5);
    // Only the address matters: it gives the renderer a block that is not null. There is no
    // property block behind it, so nothing may read through it.
    meshRenderer.m_Properties = reinterpret_cast<const MaterialPropertyBlock*>(&block);
    meshRenderer.m_Additional = &streams;
    custom.m_Additional = &streams; // not a mesh renderer: not read
    Matrix4x4f mirrored = Matrix4x4f::identity;
    mirrored.m_Data[0] = -1.0f;
    // The matrix and the transform type agree here, a mirrored x and an odd negative scale, and
    // culling is flipped for this item. The next item has to flip it back.
    RenderMultipleMeshItem first = Item(meshRenderer, 0, kTransformOddNegativeScale);
    first.matrix = mirrored;
    Render({first, Item(custom), Item(other)}, kFourChannels);
    Lines seen;
    for (const std::string& line : m_Device.Lines())
        if (line == "SetShaderProperties" || line.rfind("SetNegativeScaleCulling", 0) == 0 || line.rfind("DrawBuffers", 0) == 0)
            seen.push_back(line);
    // The first renderer's block once for the run and again before each draw;
    // the kind-5 renderer has no mesh.
    EXPECT_EQ(seen, (Lines{"SetShaderProperties", "SetShaderProperties", "SetNegativeScaleCulling true",
                           "DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 400]", "SetShaderProperties", "SetNegativeScaleCulling false",
                           "DrawBuffers index=ib1 vb1/12 [0 0 3 0 0 400]"}));
    // Each item's buffers are looked at without, then drawn with the
    // additional streams, which only a mesh renderer has.
    EXPECT_EQ(mesh.m_Additionals, (std::vector<DrawUtilMesh*>{nullptr, &streams, nullptr, nullptr}));
}

// Random runs (seeded) of mesh, custom and mesh-less renderers, small and
// large meshes, triangles and line strips, sub-meshes and transform kinds,
// none of them statically batched: told so, the run draws exactly what it
// draws when it asks each renderer, and asks none of them.
TEST_F(RenderMultipleMeshesTest, RunsKnownFreeOfStaticBatchesDrawTheSameWithoutAskingForThem)
{
    // The seed is fixed, so a failing run can be repeated. The distribution may still give other
    // numbers with another standard library, which is why the totals at the end are only lower
    // bounds.
    std::mt19937 random(7341);
    const auto pick = [&](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    std::vector<std::unique_ptr<BatchMesh>> meshes;
    // With four channels, 10 and 200 vertices cost 40 and 800 and can be batched, while 400 cost
    // 1600 and can't. Line strips are not batched at either size.
    for (uint32_t vertices : {10u, 200u, 400u})
        for (GfxPrimitiveType topology : {kPrimitiveTriangles, kPrimitiveLineStrip})
            meshes.push_back(
                std::make_unique<BatchMesh>(m_IB, m_VB, kFourChannels, topology, vertices, std::vector<uint16_t>{0, 1, 2}, 2u));
    std::vector<std::unique_ptr<BatchRenderer>> renderers;
    // Kind 1 is listed twice, so about half of the picks are plain mesh renderers and runs long
    // enough to batch come up.
    for (const auto& mesh : meshes)
        for (int type : {1, 1, 12, 5})
            renderers.push_back(std::make_unique<BatchRenderer>(mesh.get(), type));
    const TransformType kTypes[] = {0, kTransformNonUniformScale, kTransformOddNegativeScale};
    ChannelAssigns channels;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((kFourChannels & Bit(c)) != 0)
            channels.Bind(ShaderChannel(c), -1);
    int askedWhenAllowed = 0;
    size_t drawLines = 0;
    for (int run = 0; run < 20; ++run)
    {
        SCOPED_TRACE(run);
        std::vector<RenderMultipleMeshItem> items;
        const int count = 1 + pick(40);
        for (int i = 0; i < count; ++i)
        {
            // One pick a statement: argument order differs between compilers.
            BatchRenderer& renderer = *renderers[size_t(pick(int(renderers.size())))];
            const int subMesh = pick(2);
            const TransformType type = kTypes[pick(3)];
            items.push_back(Item(renderer, subMesh, type, float(i)));
        }
        const bool dynamicBatching = pick(2) == 1;
        Lines draws[2];
        // The same items are drawn twice, first with static batches allowed and then ruled out.
        // The counters start at zero for each pass, as the renderers are shared between runs.
        for (int known = 0; known < 2; ++known)
        {
            for (auto& r : renderers)
                r->m_StaticBatchAsked = 0;
            RenderMultipleMeshData data;
            data.items = items.data();
            data.count = int(items.size());
            data.dynamicBatching = dynamicBatching;
            data.mayHaveStaticBatches = known == 0;
            m_Device.ClearLog();
            RenderMultipleMeshes(data, channels);
            // The device's objects made on first use are not draws.
            for (const std::string& line : m_Device.Lines())
                if (line.rfind("Create", 0) != 0)
                    draws[known].push_back(line);
            int asked = 0;
            for (auto& r : renderers)
                asked += r->m_StaticBatchAsked;
            if (known == 1)
                EXPECT_EQ(asked, 0);
            else
                askedWhenAllowed += asked;
        }
        EXPECT_EQ(draws[1], draws[0]);
        drawLines += draws[0].size();
    }
    // Guards against passing on nothing: the runs must have drawn a fair amount, and the first
    // pass must really have asked about static batches.
    EXPECT_GT(drawLines, 100u);
    EXPECT_GT(askedWhenAllowed, 0);
}

// Random runs (seeded) without dynamic batching and known free of static
// batches, with extra streams, meshes without buffers and a property block:
// the device sees what it sees when the general loop looks at each item.
TEST_F(RenderMultipleMeshesTest, RunsDrawnOneByOneSendTheDeviceWhatTheGeneralLoopSends)
{
    // Each draw also logs the world matrix it is drawn with.
    struct WorldLoggingDevice : RecordingGfxDevice
    {
        void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                         int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
        {
            // Logged just before the draw, so a wrong matrix shows up in the comparison. Each item
            // is moved by its own position in the list, so the value also tells which item it is.
            Logf("world x=%g", double(GetWorldMatrix().m_Data[12]));
            RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        }
    } device;
    // Replaces the fixture's device for this test. The buffers below must come from this device,
    // since it is the one that draws with them.
    SetGfxDevice(&device);
    IndexBuffer* ib = device.CreateIndexBuffer();
    VertexBuffer* vb = device.CreateVertexBuffer();
    // Extra streams show in the draw as one more stream.
    struct StreamsMesh : BatchMesh
    {
        using BatchMesh::BatchMesh;
        // Puts a second stream of stride 4 after the mesh's own, so the logged draw tells whether
        // the additional streams were passed on. The result of the base class is returned
        // unchanged, so a mesh without buffers stays one.
        bool GetMeshBuffers(MeshBuffers& out, uint32_t mask, DrawUtilMesh* additional) override
        {
            const bool got = BatchMesh::GetMeshBuffers(out, mask, additional);
            if (additional != nullptr)
                out.streams[out.streamCount++] = VertexStreamSource{m_Buffers.streams[0].buffer, 4};
            return got;
        }
    };
    std::mt19937 random(9127);
    const auto pick = [&](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    std::vector<std::unique_ptr<BatchMesh>> meshes;
    for (uint32_t vertices : {10u, 400u})
        for (bool hasBuffers : {true, false})
        {
            meshes.push_back(
                std::make_unique<StreamsMesh>(ib, vb, kFourChannels, kPrimitiveTriangles, vertices, std::vector<uint16_t>{0, 1, 2}, 2u));
            meshes.back()->m_HasBuffers = hasBuffers;
        }
    BatchMesh streams(ib, vb, kFourChannels, kPrimitiveTriangles, 10, {0, 1, 2});
    int block = 0;
    std::vector<std::unique_ptr<BatchRenderer>> renderers;
    for (const auto& mesh : meshes)
        for (int type : {1, 1, 12, 5})
        {
            renderers.push_back(std::make_unique<BatchRenderer>(mesh.get(), type));
            if (pick(2) == 1)
                renderers.back()->m_Additional = &streams;
        }
    const TransformType kTypes[] = {0, kTransformNonUniformScale, kTransformOddNegativeScale};
    ChannelAssigns channels;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((kFourChannels & Bit(c)) != 0)
            channels.Bind(ShaderChannel(c), -1);
    size_t drawLines = 0;
    for (int run = 0; run < 30; ++run)
    {
        SCOPED_TRACE(run);
        std::vector<RenderMultipleMeshItem> items;
        const int count = 1 + pick(40);
        for (int i = 0; i < count; ++i)
        {
            BatchRenderer& renderer = *renderers[size_t(pick(int(renderers.size())))];
            // The meshes have two sub-meshes, so the pick of 2 is past the last and tests the
            // clamping in both passes.
            const int subMesh = pick(3);
            const TransformType type = kTypes[pick(3)];
            items.push_back(Item(renderer, subMesh, type, float(i)));
        }
        BatchRenderer* first = static_cast<BatchRenderer*>(items[0].renderer);
        // A run starts by setting the block of its first item's renderer, so only that renderer
        // may have one. It is taken away after the run, because a later run may use the renderer
        // at another place.
        first->m_Properties = pick(2) == 1 ? reinterpret_cast<const MaterialPropertyBlock*>(&block) : nullptr;
        Lines draws[2];
        for (int known = 0; known < 2; ++known)
        {
            RenderMultipleMeshData data;
            data.items = items.data();
            data.count = int(items.size());
            // Without dynamic batching, mayHaveStaticBatches is the only difference between the
            // passes. With it false no item can be joined to another, and both ways must send the
            // same calls in the same order.
            data.dynamicBatching = false;
            data.mayHaveStaticBatches = known == 0;
            device.ClearLog();
            RenderMultipleMeshes(data, channels);
            for (const std::string& line : device.Lines())
                if (line.rfind("Create", 0) != 0)
                    draws[known].push_back(line);
        }
        EXPECT_EQ(draws[1], draws[0]);
        drawLines += draws[0].size();
        first->m_Properties = nullptr;
    }
    // The buffers go back to the device that made them. The fixture's device is then made the
    // global one again, since the local device ends with this function, before TearDown runs.
    device.DeleteIndexBuffer(ib);
    device.DeleteVertexBuffer(vb);
    SetGfxDevice(&m_Device);
    EXPECT_GT(drawLines, 100u);
}

namespace
{
// Takes the place of the real sprite template: the device only hands the pointer on to the writer,
// which casts it back to this type.
struct TestSpriteTemplate
{
    uint8_t fill;
};

// Each 8-word instance names a template by its 16th byte; a template writes
// two 40-byte vertices of its fill byte and indices 0, 1 offset by the base.
int WriteTestSprites(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const SpriteTemplate* templates, int templateCount,
                     const float* instanceData, int instanceDataWords)
{
    const auto* t = reinterpret_cast<const TestSpriteTemplate*>(templates);
    int objects = 0;
    // Takes only whole instances of 8 floats: 16 words give two, and a shorter rest would be
    // ignored. The number written is returned to the device, which counts it.
    for (int i = 0; i + 8 <= instanceDataWords; i += 8, ++objects)
    {
        // Byte 15 is the last byte of the fourth float. It is read as a byte, so the float it
        // belongs to has no meaning of its own.
        const uint8_t which = reinterpret_cast<const uint8_t*>(instanceData + i)[15];
        EXPECT_LT(which, templateCount);
        // Two vertices of 40 bytes make 80 for each object, so the second object starts at byte 80
        // and its indices are the base plus 2 and 3.
        std::memset(vertexWrite + objects * 80, t[which].fill, 80);
        indexWrite[objects * 2] = uint16_t(baseVertex + objects * 2);
        indexWrite[objects * 2 + 1] = uint16_t(baseVertex + objects * 2 + 1);
    }
    return objects;
}
} // namespace

TEST_F(DynamicBatchingTest, SpritesJoinThroughTheSpriteWriterOnlyAtItsStride)
{
    const TestSpriteTemplate templates[2] = {{0xAA}, {0xBB}};
    float instances[16] = {};
    // The first instance takes template 1 and the second template 0, so the fill bytes come out in
    // reverse order. A writer that ignored the index would be caught.
    reinterpret_cast<uint8_t*>(instances)[15] = 1;
    reinterpret_cast<uint8_t*>(instances + 8)[15] = 0;
    const VertexBufferData mesh = Line(4);
    const uint16_t meshIndices[] = {0, 1, 2};
    const auto* t = reinterpret_cast<const SpriteTemplate*>(templates);

    SetSpriteGeometryWriter(&WriteTestSprites);
    m_Device.BeginFrameStats();
    // A stride of 40 is what the writer's vertices need. The mesh joins at the same stride, though
    // the hook fills only the first 12 bytes of each of its vertices.
    m_Device.BeginDynamicBatching(m_Channels, 1, 40, nullptr, 16, 16, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 3, meshIndices, 3, 0);
    // Two sprites from 16 words, with room for 4 vertices and 4 indices. They follow the mesh's 3
    // vertices, so their indices run from 3 to 6.
    m_Device.DynamicBatchSprite(t, 2, instances, 16, 4, 4);
    m_Device.EndDynamicBatching(0);
    m_Device.EndFrameStats();
    EXPECT_EQ(Indices(7), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    // Vertex 3 is the first of the first sprite and vertex 5 the first of the second. Checking a
    // first byte and a last byte shows that the whole vertex was filled.
    EXPECT_EQ(memory[3 * 40], 0xBB);
    EXPECT_EQ(memory[5 * 40 + 39], 0xAA);
    EXPECT_EQ(Take("ReleaseChunk"), (Lines{"ReleaseChunk vertices=7 indices=7"}));
    // One mesh and the two objects that the writer said it wrote.
    EXPECT_EQ(m_Device.GetFrameStats().GetDynamicBatchStats().batchedMeshes, 3);

    // Another stride would misplace the writer's vertices; without a writer
    // there is nothing to write with.
    const struct
    {
        uint32_t stride;
        SpriteGeometryWriter writer;
    } refused[] = {{36, &WriteTestSprites}, {40, nullptr}};
    for (const auto& row : refused)
    {
        SetSpriteGeometryWriter(row.writer);
        m_Device.BeginDynamicBatching(m_Channels, 1, row.stride, nullptr, 16, 16, kPrimitiveTriangles);
        m_Device.DynamicBatchSprite(t, 2, instances, 16, 4, 4);
        m_Device.EndDynamicBatching(0);
        // The chunk is still released, with nothing in it: the sprites are refused, not the batch.
        EXPECT_EQ(Take("ReleaseChunk"), (Lines{"ReleaseChunk vertices=0 indices=0"})) << row.stride;
    }
    // The writer is global, so it is taken out again to keep it from reaching other tests.
    SetSpriteGeometryWriter(nullptr);
}
