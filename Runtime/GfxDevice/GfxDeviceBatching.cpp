// The device side of dynamic batching: many small meshes transformed on
// the CPU into one dynamic VBO chunk and drawn with one call.
#include <cstring>

#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// The open batch: one per process, used only by the thread that runs the device.
struct OpenDynamicBatch
{
    bool open = false;
    uint64_t startTime = 0;
    ChannelAssigns channels;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t objectCount = 0;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
};

OpenDynamicBatch s_Batch;

uint32_t BatchPrimitiveCount(GfxPrimitiveType topology, uint32_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
    case kPrimitiveQuads: return indices / 3;
    case kPrimitiveTriangleStrip: return indices > 2 ? indices - 2 : 0;
    case kPrimitiveLines: return indices / 2;
    case kPrimitiveLineStrip: return indices > 1 ? indices - 1 : 0;
    case kPrimitivePoints: return indices;
    default: return 0;
    }
}

// Indices a mesh adds to the batch: quads become six per four, strips after
// the first get two stitching indices and one more after an odd length.
uint32_t BatchIndicesNeeded(GfxPrimitiveType topology, uint32_t indexCount, bool stitch)
{
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    if (topology == kPrimitiveTriangleStrip)
        return indexCount + (stitch ? 2 : 0) + (indexCount % 2);
    return indexCount;
}
} // namespace

void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride, VertexDeclaration* declaration,
                                     uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology)
{
    OpenDynamicBatch& b = s_Batch;
    b.startTime = GetHighResolutionTicks();
    b.channels = channels;
    b.channelMask = channelMask;
    b.stride = stride;
    b.declaration = declaration;
    b.maxVertices = maxVertices;
    b.topology = topology;
    b.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.vertexCount = 0;
    b.indexCount = 0;
    b.objectCount = 0;
    b.chunk = DynamicVBOChunkHandle();
    DynamicVBO& vbo = GetDynamicVBO();
    b.open = vbo.GetChunk(stride, maxVertices, b.maxIndices, topology == kPrimitiveQuads ? kPrimitiveTriangles : topology, b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertices);
    b.indexWrite = b.chunk.indices;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t batchFlags)
{
    OpenDynamicBatch& b = s_Batch;
    const auto transform = GetGfxDeviceHooks().transformBatchVertices;
    if (!b.open || transform == nullptr || (indexCount != 0 && indices == nullptr))
        return;
    // Stitching repeats the previous last index: only when there is one.
    const bool strip = b.topology == kPrimitiveTriangleStrip;
    const bool stitch = strip && b.objectCount != 0 && b.indexCount != 0 && indexCount != 0;
    // A mesh that would not fit is left out rather than written past the chunk.
    const uint32_t needed = BatchIndicesNeeded(b.topology, indexCount, stitch);
    if (uint64_t(b.vertexCount) + vertexCount > b.maxVertices || uint64_t(b.indexCount) + needed > b.maxIndices)
        return;

    const uint16_t delta = static_cast<uint16_t>(b.vertexCount - firstVertex);
    uint16_t* out = b.indexWrite;
    if (b.topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= indexCount; q += 4)
        {
            const uint16_t a = indices[q], c1 = indices[q + 1], c2 = indices[q + 2], d = indices[q + 3];
            const uint16_t six[6] = {a, c1, c2, a, c2, d};
            for (uint16_t i : six)
                *out++ = static_cast<uint16_t>(i + delta);
        }
    }
    else
    {
        if (stitch)
        {
            *out = out[-1];
            ++out;
            *out++ = static_cast<uint16_t>(indices[0] + delta);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
            *out++ = static_cast<uint16_t>(indices[i] + delta);
        if (strip && indexCount % 2 == 1)
        {
            *out = out[-1];
            ++out;
        }
    }
    transform(b.vertexWrite, b.stride, matrix, vertices, firstVertex, vertexCount, b.channelMask, batchFlags);
    b.indexCount += uint32_t(out - b.indexWrite);
    b.indexWrite = out;
    b.vertexCount += vertexCount;
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.objectCount += 1;
}

void GfxDevice::DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices,
                                        int indexCount, ColorRGBA32 color)
{
    OpenDynamicBatch& b = s_Batch;
    if (!b.open || vertexCount < 0 || indexCount < 0 || (vertexCount > 0 && vertices == nullptr) || (indexCount > 0 && indices == nullptr))
        return;
    // Channels packed in channel order with their default formats.
    const uint32_t mask = b.channelMask;
    const bool hasNormal = (mask & (1u << kShaderChannelNormal)) != 0;
    const bool hasColor = (mask & (1u << kShaderChannelColor)) != 0;
    const bool hasUV = (mask & (1u << kShaderChannelTexCoord0)) != 0;
    const bool hasTangent = (mask & (1u << kShaderChannelTangent)) != 0;
    const uint32_t normalOffset = 12;
    const uint32_t colorOffset = normalOffset + (hasNormal ? 12 : 0);
    const uint32_t uvOffset = colorOffset + (hasColor ? 4 : 0);
    const uint32_t tangentOffset = uvOffset + (hasUV ? 8 : 0);
    const uint32_t size = tangentOffset + (hasTangent ? 16 : 0);
    if (size > b.stride || uint64_t(b.vertexCount) + uint32_t(vertexCount) > b.maxVertices ||
        uint64_t(b.indexCount) + uint32_t(indexCount) > b.maxIndices)
        return;

    const uint8_t* src = static_cast<const uint8_t*>(vertices);
    for (int v = 0; v < vertexCount; ++v, src += 20)
    {
        uint8_t* dst = b.vertexWrite + size_t(v) * b.stride;
        float in[5];
        std::memcpy(in, src, sizeof(in));
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
        std::memcpy(dst, &p, 12);
        if (hasNormal)
        {
            const float n[3] = {0.0f, 0.0f, -1.0f};
            std::memcpy(dst + normalOffset, n, 12);
        }
        if (hasColor)
            std::memcpy(dst + colorOffset, &color, 4);
        if (hasUV)
            std::memcpy(dst + uvOffset, in + 3, 8);
        if (hasTangent)
        {
            const float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(dst + tangentOffset, t, 16);
        }
    }
    if (b.vertexCount == 0)
    {
        if (indexCount > 0)
            std::memcpy(b.indexWrite, indices, size_t(indexCount) * 2);
    }
    else
    {
        for (int i = 0; i < indexCount; ++i)
            b.indexWrite[i] = static_cast<uint16_t>(indices[i] + b.vertexCount);
    }
    b.indexWrite += indexCount;
    b.indexCount += uint32_t(indexCount);
    b.vertexCount += uint32_t(vertexCount);
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.objectCount += 1;
}

void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    OpenDynamicBatch& b = s_Batch;
    if (!b.open)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(b.chunk, b.vertexCount, b.indexCount);
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(b.chunk, b.channels, b.declaration, 0, 0, 0, 0, 0);
    b.chunk = DynamicVBOChunkHandle();
    if (m_FrameStats.IsCounting())
        m_FrameStats.AddDynamicBatch(int(BatchPrimitiveCount(b.topology, b.indexCount)), int(b.vertexCount), int(b.objectCount),
                                     int64_t(GetElapsedTicks(b.startTime)));
    b.open = false;
}
