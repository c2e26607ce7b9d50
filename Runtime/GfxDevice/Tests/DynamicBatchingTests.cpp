#include "TestSupport/HookOverride.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

// The fixture mesh data: positions only, as the vertex transformation of
// the mesh side would read them.
struct VertexBufferData
{
    std::vector<Vector3f> positions;
};

namespace
{
using Lines = std::vector<std::string>;

// Positions by the matrix, stride 12; the flags are recorded.
uint32_t g_LastBatchFlags = 0;
void TransformPositions(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source, uint32_t firstVertex,
                        uint32_t count, uint32_t, uint32_t batchFlags)
{
    g_LastBatchFlags = batchFlags;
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

    std::vector<uint16_t> Indices(size_t count)
    {
        const auto& memory = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        return std::vector<uint16_t>(memory.begin(), memory.begin() + std::min(count, memory.size()));
    }
    Lines Take(const char* prefix)
    {
        Lines out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }

    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks;
    RecordingGfxDevice m_Device;
    ChannelAssigns m_Channels;
};

VertexBufferData Line(int count)
{
    VertexBufferData d;
    for (int i = 0; i < count; ++i)
        d.positions.push_back(Vector3f(float(i), 0.0f, 0.0f));
    return d;
}
} // namespace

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
        for (const auto& indices : row.meshes)
            m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 8, indices.data(), uint32_t(indices.size()), 0);
        m_Device.EndDynamicBatching(0);
        EXPECT_EQ(Indices(row.batch.size()), row.batch) << row.topology;
        const Lines release = Take("ReleaseChunk");
        ASSERT_EQ(release.size(), 1u);
        EXPECT_EQ(release[0], "ReleaseChunk vertices=" + std::to_string(8 * row.meshes.size()) + " indices=" + std::to_string(row.batch.size()));
    }
    // Quads ask the chunk for triangles and six indices per four.
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveQuads);
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Take("GetChunk"), (Lines{"GetChunk stride=12 vertices=64 indices=96 mode=0"}));
}

TEST_F(DynamicBatchingTest, VerticesAreTransformedFromTheirFirstVertexAndDrawnWithIdentity)
{
    const VertexBufferData mesh = Line(16);
    Matrix4x4f move = Matrix4x4f::identity;
    move.m_Data[12] = 100.0f; // translation in the fourth column
    const uint16_t indices[] = {10, 11, 12};
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 3, indices, 3, 0);
    m_Device.DynamicBatchMesh(move, mesh, 10, 3, indices, 3, 0x10);
    m_Device.EndDynamicBatching(4);
    EXPECT_EQ(g_LastBatchFlags, 0x10u);
    EXPECT_EQ(Indices(6), (std::vector<uint16_t>{10, 11, 12, 3, 4, 5}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    float x[6];
    for (int v = 0; v < 6; ++v)
        std::memcpy(&x[v], memory.data() + v * 12, 4);
    EXPECT_EQ(std::vector<float>(x, x + 6), (std::vector<float>{0, 1, 2, 110, 111, 112}));
    EXPECT_EQ(m_Device.GetWorldMatrix().m_Data[12], 0.0f);
    EXPECT_EQ(Take("DrawChunk"), (Lines{"DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
}

TEST_F(DynamicBatchingTest, IndexedSpriteVerticesGetDefaultsAndTheColour)
{
    // position, normal, colour, uv, tangent: 12 + 12 + 4 + 8 + 16.
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                          (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);
    const float quad[2][5] = {{1, 2, 3, 0.25f, 0.75f}, {4, 5, 6, 1, 0}};
    const uint16_t indices[] = {0, 1, 1};
    m_Device.BeginDynamicBatching(m_Channels, mask, 52, nullptr, 8, 8, kPrimitiveTriangles);
    m_Device.DynamicBatchMeshIndexed(Matrix4x4f::identity, quad, 2, indices, 3, ColorRGBA32(10, 20, 30, 40));
    m_Device.DynamicBatchMeshIndexed(Matrix4x4f::identity, quad, 2, indices, 3, ColorRGBA32(10, 20, 30, 40));
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Indices(6), (std::vector<uint16_t>{0, 1, 1, 2, 3, 3}));
    const auto& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    float f[13];
    std::memcpy(f, memory.data() + 52, 12);       // second vertex position
    std::memcpy(f + 3, memory.data() + 52 + 12, 12); // normal
    uint8_t rgba[4];
    std::memcpy(rgba, memory.data() + 52 + 24, 4);
    std::memcpy(f + 6, memory.data() + 52 + 28, 8);  // uv
    std::memcpy(f + 8, memory.data() + 52 + 36, 16); // tangent
    EXPECT_EQ(std::vector<float>(f, f + 12), (std::vector<float>{4, 5, 6, 0, 0, -1, 1, 0, 1, 0, 0, -1}));
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{10, 20, 30, 40}));
}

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
    m_Device.GetDynamicVBO();
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = true;
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 64, 64, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.EndDynamicBatching(0);
    EXPECT_TRUE(Take("ReleaseChunk").empty());
    EXPECT_TRUE(Take("DrawChunk").empty());

    // A mesh past the capacity asked for is left out instead of overrunning the chunk.
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = false;
    m_Device.BeginDynamicBatching(m_Channels, 1, 12, nullptr, 8, 8, kPrimitiveTriangles);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.DynamicBatchMesh(Matrix4x4f::identity, mesh, 0, 6, indices, 6, 0);
    m_Device.EndDynamicBatching(0);
    EXPECT_EQ(Take("ReleaseChunk"), (Lines{"ReleaseChunk vertices=6 indices=6"}));
}
