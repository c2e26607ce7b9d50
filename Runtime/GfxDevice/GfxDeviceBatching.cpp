// The device side of dynamic batching: many small meshes transformed on
// the CPU into one dynamic VBO chunk and drawn with one call; and the
// caller side that splits a run of mesh objects into static-batch draws,
// dynamic batches and single draws.
#include <atomic>
#include <bit>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Time/HighResolutionTimer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"

namespace
{
// The open batch: one per process, used only by the thread that runs the device.
struct OpenDynamicBatch
{
    // While this is false, the append methods and EndDynamicBatching return at once, so a batch
    // whose chunk could not be had turns into a run of no-ops and needs no error path in the
    // caller.
    bool open = false;
    uint64_t startTime = 0;
    ChannelAssigns channels;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t maxVertices = 0;
    // For quads this holds the count after expansion to triangles, so the append checks compare
    // like with like.
    uint32_t maxIndices = 0;
    // Keeps the topology the caller asked for. Quads stay quads here even though their chunk is
    // opened as triangles, because DynamicBatchMesh uses this value to decide whether to expand
    // the indices.
    GfxPrimitiveType topology = kPrimitiveTriangles;
    // Also the base vertex of the next mesh: its indices are shifted by this amount as they are
    // copied in.
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t objectCount = 0;
    // The handle as GetChunk filled it. The two cursors below move away from its start, so this
    // copy is the one that is released and drawn at the end.
    DynamicVBOChunkHandle chunk;
    // Cursor into the chunk, kept at the chunk's first vertex plus vertexCount * stride. Whoever
    // raises vertexCount must move it too, or the next mesh's indices point at the wrong vertices.
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
};

OpenDynamicBatch s_Batch;

// Null until a writer is installed. The sprite and billboard append methods add nothing to the
// batch while theirs is null.
std::atomic<SpriteGeometryWriter> s_SpriteGeometryWriter{nullptr};
std::atomic<BillboardGeometryWriter> s_BillboardGeometryWriter{nullptr};

constexpr uint32_t kSpriteBatchVertexBytes = 40;

// The 20-byte-vertex layout: channels of the mask packed in channel order
// with their default formats (position 12, normal 12, colour 4, uv 8, tangent 16).
struct SpriteVertexOffsets
{
    bool normal, color, uv, tangent;
    // An offset means something just when its flag is set: an absent channel takes no bytes, so
    // its offset equals that of the channel after it.
    uint32_t normalOffset, colorOffset, uvOffset, tangentOffset, size;
};

// Builds each offset from the one before it, adding the size of the previous channel if present.
// With position, colour and uv in the mask, colour lands at 12, uv at 16 and the size is 24; with
// all five channels the size is 52. Position is counted whether or not its bit is set.
SpriteVertexOffsets SpriteVertexLayout(uint32_t mask)
{
    SpriteVertexOffsets o;
    o.normal = (mask & (1u << kShaderChannelNormal)) != 0;
    o.color = (mask & (1u << kShaderChannelColor)) != 0;
    o.uv = (mask & (1u << kShaderChannelTexCoord0)) != 0;
    o.tangent = (mask & (1u << kShaderChannelTangent)) != 0;
    o.normalOffset = 12;
    o.colorOffset = o.normalOffset + (o.normal ? 12 : 0);
    o.uvOffset = o.colorOffset + (o.color ? 4 : 0);
    o.tangentOffset = o.uvOffset + (o.uv ? 8 : 0);
    o.size = o.tangentOffset + (o.tangent ? 16 : 0);
    return o;
}

uint32_t SpriteVertexSize(uint32_t mask) { return SpriteVertexLayout(mask).size; }

// The shared writer of 20-byte source vertices (position, uv): position by
// the matrix when there is one, the default normal (0, 0, -1) and tangent
// (1, 0, 0, -1), the one colour, the uv.
void WriteSpriteVertices(uint8_t* destination, uint32_t stride, uint32_t mask, const Matrix4x4f* matrix, const void* vertices,
                         uint32_t count, ColorRGBA32 color)
{
    // The offsets come from the same function that DrawSpriteRaw uses for its declaration, so what
    // is written and what is declared agree as long as both pass the same mask.
    const SpriteVertexOffsets o = SpriteVertexLayout(mask);
    const uint8_t* src = static_cast<const uint8_t*>(vertices);
    for (uint32_t v = 0; v < count; ++v, src += 20)
    {
        // Steps by the caller's stride, which may be larger than the packed size; the bytes left
        // over at the end of a vertex are not written.
        uint8_t* dst = destination + size_t(v) * stride;
        float in[5];
        // Copying through a local array means neither the source nor the destination has to be
        // aligned for floats.
        std::memcpy(in, src, sizeof(in));
        Vector3f p(in[0], in[1], in[2]);
        // The matrix moves the position alone; the normal and tangent below are constants whatever
        // the matrix is.
        if (matrix != nullptr)
            p = matrix->MultiplyPoint3(p);
        std::memcpy(dst, &p, 12);
        if (o.normal)
        {
            const float n[3] = {0.0f, 0.0f, -1.0f};
            std::memcpy(dst + o.normalOffset, n, 12);
        }
        if (o.color)
            std::memcpy(dst + o.colorOffset, &color, 4);
        if (o.uv)
            std::memcpy(dst + o.uvOffset, in + 3, 8);
        if (o.tangent)
        {
            const float t[4] = {1.0f, 0.0f, 0.0f, -1.0f};
            std::memcpy(dst + o.tangentOffset, t, 16);
        }
    }
}

// Counts primitives from the indices actually in the batch. Quads share the triangle case because
// DynamicBatchMesh has expanded them: 8 quad indices became 12, and 12 / 3 gives 4 triangles.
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
    // Dividing first drops an incomplete last quad, as the copying loop does: 10 indices give 2
    // quads and 12 indices.
    if (topology == kPrimitiveQuads)
        return indexCount / 4 * 6;
    if (topology == kPrimitiveTriangleStrip)
        return indexCount + (stitch ? 2 : 0) + (indexCount % 2);
    return indexCount;
}
} // namespace

// Resets the shared batch and takes a chunk big enough for the whole batch. The maxima are firm
// limits: a later append that would pass them is dropped, not given a new chunk. Appends follow
// this call, and EndDynamicBatching releases and draws what they wrote.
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
    // Each 4 quad indices turn into 6 triangle indices, so the room grows by half: 12 becomes 18.
    b.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    b.vertexCount = 0;
    b.indexCount = 0;
    b.objectCount = 0;
    b.chunk = DynamicVBOChunkHandle();
    DynamicVBO& vbo = GetDynamicVBO();
    // The chunk's own topology is triangles for quads, matching the expanded indices. A failed
    // GetChunk leaves the batch closed, so the write pointers set below are not used.
    b.open = vbo.GetChunk(stride, maxVertices, b.maxIndices, topology == kPrimitiveQuads ? kPrimitiveTriangles : topology, b.chunk);
    b.vertexWrite = static_cast<uint8_t*>(b.chunk.vertices);
    b.indexWrite = b.chunk.indices;
}

// Appends one mesh: its indices go in rebased to the batch's vertices, then the hook writes its
// vertices, then the counts and cursors move. Returning early leaves the batch as it was, so the
// meshes before and after a rejected one still draw.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, uint32_t batchFlags)
{
    OpenDynamicBatch& b = s_Batch;
    // Vertex transformation is supplied through the device hooks; without that hook there is
    // nothing to produce vertices, so the mesh is left out before any index is written.
    const auto transform = GetGfxDeviceHooks().transformBatchVertices;
    if (!b.open || transform == nullptr || (indexCount != 0 && indices == nullptr))
        return;
    // Stitching repeats the previous last index: only when there is one.
    const bool strip = b.topology == kPrimitiveTriangleStrip;
    const bool stitch = strip && b.objectCount != 0 && b.indexCount != 0 && indexCount != 0;
    // A mesh that would not fit is left out rather than written past the chunk.
    const uint32_t needed = BatchIndicesNeeded(b.topology, indexCount, stitch);
    // The sums are widened to 64 bits so that large counts cannot wrap around and slip under the
    // limit.
    if (uint64_t(b.vertexCount) + vertexCount > b.maxVertices || uint64_t(b.indexCount) + needed > b.maxIndices)
        return;

    // Moves indices from the mesh's numbering to the batch's and relies on 16-bit wraparound when
    // firstVertex is the larger. With 10 vertices in the batch and firstVertex 100, delta is
    // 65446; source index 105 gives 65551, which is stored as 15, the sixth vertex of this mesh.
    const uint16_t delta = static_cast<uint16_t>(b.vertexCount - firstVertex);
    uint16_t* out = b.indexWrite;
    if (b.topology == kPrimitiveQuads)
    {
        for (uint32_t q = 0; q + 4 <= indexCount; q += 4)
        {
            // The quad a, c1, c2, d is split along the diagonal a-c2. Both triangles keep the
            // order of the quad's corners, so the winding does not change.
            const uint16_t a = indices[q], c1 = indices[q + 1], c2 = indices[q + 2], d = indices[q + 3];
            const uint16_t six[6] = {a, c1, c2, a, c2, d};
            for (uint16_t i : six)
                *out++ = static_cast<uint16_t>(i + delta);
        }
    }
    else
    {
        // Repeating the last index of the old strip and the first of the new one makes triangles
        // of zero area between them. Strip 0 1 2 is stored as 0 1 2 2; a following strip 0 1 2 3
        // then adds 2 3 and 3 4 5 6, the 3 being its first rebased index.
        if (stitch)
        {
            *out = out[-1];
            ++out;
            *out++ = static_cast<uint16_t>(indices[0] + delta);
        }
        for (uint32_t i = 0; i < indexCount; ++i)
            *out++ = static_cast<uint16_t>(indices[i] + delta);
        // An odd strip repeats its last index, which adds one triangle of zero area and leaves the
        // count even for the next strip.
        if (strip && indexCount % 2 == 1)
        {
            *out = out[-1];
            ++out;
        }
    }
    // Gets the cursor before it moves, so the vertices land where delta has pointed the indices.
    transform(b.vertexWrite, b.stride, matrix, vertices, firstVertex, vertexCount, b.channelMask, batchFlags);
    // The pointer difference has to be taken before indexWrite is moved on the next line;
    // afterwards it would be zero.
    b.indexCount += uint32_t(out - b.indexWrite);
    b.indexWrite = out;
    b.vertexCount += vertexCount;
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.objectCount += 1;
}

// Appends ready-made 20-byte vertices with one colour. Unlike DynamicBatchMesh it copies the index
// list as it stands apart from the base vertex, with no quad expansion and no strip stitching, so
// the indices must already suit the topology of the chunk.
void GfxDevice::DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices,
                                        int indexCount, ColorRGBA32 color)
{
    OpenDynamicBatch& b = s_Batch;
    if (!b.open || vertexCount < 0 || indexCount < 0 || (vertexCount > 0 && vertices == nullptr) || (indexCount > 0 && indices == nullptr))
        return;
    // A stride smaller than the packed channels would make each vertex overwrite the start of the
    // next and the last one run past the space counted for it.
    if (SpriteVertexSize(b.channelMask) > b.stride || uint64_t(b.vertexCount) + uint32_t(vertexCount) > b.maxVertices ||
        uint64_t(b.indexCount) + uint32_t(indexCount) > b.maxIndices)
        return;
    WriteSpriteVertices(b.vertexWrite, b.stride, b.channelMask, &matrix, vertices, uint32_t(vertexCount), color);
    // With nothing in the batch the base vertex is zero, so the indices can be copied unchanged.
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

// Hands the write cursors to the installed writer, which fills in vertices and indices itself. The
// current vertex count goes along as the base for its indices.
void GfxDevice::DynamicBatchSprite(const SpriteTemplate* templates, int templateCount, const float* instanceData, int instanceDataWords,
                                   int vertexCount, int indexCount)
{
    OpenDynamicBatch& b = s_Batch;
    const SpriteGeometryWriter writer = GetSpriteGeometryWriter();
    if (!b.open || writer == nullptr || vertexCount < 0 || indexCount < 0 || instanceDataWords < 0 ||
        (instanceDataWords > 0 && (instanceData == nullptr || templates == nullptr)))
        return;
    // The writer packs 40-byte vertices: any other stride would misplace
    // them, and counts past the capacity would run over the chunk.
    if (b.stride != kSpriteBatchVertexBytes || uint64_t(b.vertexCount) + uint32_t(vertexCount) > b.maxVertices ||
        uint64_t(b.indexCount) + uint32_t(indexCount) > b.maxIndices)
        return;
    const int objects = writer(b.vertexWrite, b.indexWrite, b.vertexCount, templates, templateCount, instanceData, instanceDataWords);
    // The cursors move by the caller's counts, not by anything the writer reports, so these counts
    // must match what the writer puts into the chunk for this data.
    b.vertexCount += uint32_t(vertexCount);
    b.indexCount += uint32_t(indexCount);
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.indexWrite += indexCount;
    // The writer's result feeds the object statistic alone; zero or a negative result adds
    // nothing.
    b.objectCount += uint32_t(objects > 0 ? objects : 0);
}

// Works as DynamicBatchSprite does, with the billboard writer and asset records in place of
// templates, and under the same rule that vertexCount and indexCount match what is written.
void GfxDevice::DynamicBatchBillboards(const BillboardAssetRenderData* records, int recordCount, const float* instanceData,
                                       int instanceFloatCount, int vertexCount, int indexCount)
{
    OpenDynamicBatch& b = s_Batch;
    const BillboardGeometryWriter writer = GetBillboardGeometryWriter();
    if (!b.open || writer == nullptr || vertexCount < 0 || indexCount < 0 || instanceFloatCount < 0 || recordCount < 0 ||
        (instanceFloatCount > 0 && (instanceData == nullptr || records == nullptr)))
        return;
    if (b.stride != kSpriteBatchVertexBytes || uint64_t(b.vertexCount) + uint32_t(vertexCount) > b.maxVertices ||
        uint64_t(b.indexCount) + uint32_t(indexCount) > b.maxIndices)
        return;
    const int objects = writer(b.vertexWrite, b.indexWrite, b.vertexCount, records, recordCount, instanceData, instanceFloatCount);
    b.vertexCount += uint32_t(vertexCount);
    b.indexCount += uint32_t(indexCount);
    b.vertexWrite += size_t(vertexCount) * b.stride;
    b.indexWrite += indexCount;
    b.objectCount += uint32_t(objects > 0 ? objects : 0);
}

// Closes the batch in a fixed order: the chunk is released with the counts really used, then
// drawn, then counted in the statistics. A batch that was not opened draws nothing and leaves the
// world matrix alone.
void GfxDevice::EndDynamicBatching(TransformType transformType)
{
    OpenDynamicBatch& b = s_Batch;
    if (!b.open)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    vbo.ReleaseChunk(b.chunk, b.vertexCount, b.indexCount);
    // The objects' matrices were used when their vertices were written, so the draw needs the
    // identity; any other matrix would move the geometry a second time.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo.DrawChunk(b.chunk, b.channels, b.declaration, 0, 0, 0, 0, 0);
    b.chunk = DynamicVBOChunkHandle();
    // The time reported runs from BeginDynamicBatching to this point, so it takes in the filling
    // of the chunk as well as the draw.
    if (m_FrameStats.IsCounting())
        m_FrameStats.AddDynamicBatch(int(BatchPrimitiveCount(b.topology, b.indexCount)), int(b.vertexCount), int(b.objectCount),
                                     int64_t(GetElapsedTicks(b.startTime)));
    b.open = false;
}

// The release store pairs with the acquire load in the getter: a thread that sees the new writer
// also sees what the installing thread wrote before setting it. Passing null makes later sprite
// appends do nothing.
void SetSpriteGeometryWriter(SpriteGeometryWriter writer) { s_SpriteGeometryWriter.store(writer, std::memory_order_release); }
SpriteGeometryWriter GetSpriteGeometryWriter() { return s_SpriteGeometryWriter.load(std::memory_order_acquire); }
void SetBillboardGeometryWriter(BillboardGeometryWriter writer) { s_BillboardGeometryWriter.store(writer, std::memory_order_release); }
BillboardGeometryWriter GetBillboardGeometryWriter() { return s_BillboardGeometryWriter.load(std::memory_order_acquire); }

// Draws one sprite through a dynamic chunk of its own, apart from the open batch. Positions are
// copied untransformed, and no world matrix is set here, so the one current on the device applies.
// A sprite with no vertices or indices, or one for which no chunk can be had, draws nothing.
void DrawUtil::DrawSpriteRaw(const ChannelAssigns& channels, const DrawUtilSprite& sprite, const ColorRGBAf& color)
{
    const SpriteRenderData data = sprite.GetRenderData();
    if (data.indexCount < 1 || data.vertexCount == 0 || data.vertices == nullptr || data.indices == nullptr)
        return;
    const uint32_t kSpriteChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                     (1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTangent);
    // Position is forced in because the vertex writer stores it in any case; other channels take
    // space just when the shader reads them.
    const uint32_t mask = (channels.sourceMap & kSpriteChannels) | (1u << kShaderChannelVertex);
    const SpriteVertexOffsets o = SpriteVertexLayout(mask);
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    // The narrowing to 8 bits loses nothing: the largest offset, that of the tangent after all
    // other channels, is 12 + 12 + 4 + 8 = 36.
    if (o.normal)
        layout.channels[kShaderChannelNormal] = {0, uint8_t(o.normalOffset), kChannelFormatFloat, 3};
    if (o.color)
        layout.channels[kShaderChannelColor] = {0, uint8_t(o.colorOffset), kChannelFormatColor, 4};
    if (o.uv)
        layout.channels[kShaderChannelTexCoord0] = {0, uint8_t(o.uvOffset), kChannelFormatFloat, 2};
    if (o.tangent)
        layout.channels[kShaderChannelTangent] = {0, uint8_t(o.tangentOffset), kChannelFormatFloat, 4};

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(o.size, data.vertexCount, data.indexCount, kPrimitiveTriangles, chunk))
        return;
    ColorRGBA32 bytes = ColorToBytes(color);
    // Swizzled once here because the same four bytes are then copied into each vertex.
    if (gGraphicsCaps.needsToSwizzleVertexColors)
        bytes = SwizzleColorRGBA32(bytes);
    WriteSpriteVertices(static_cast<uint8_t*>(chunk.vertices), o.size, mask, nullptr, data.vertices, data.vertexCount, bytes);
    std::memcpy(chunk.indices, data.indices, size_t(data.indexCount) * 2);
    vbo.ReleaseChunk(chunk, data.vertexCount, data.indexCount);
    vbo.DrawChunk(chunk, channels, device.GetVertexDeclaration(layout), 0, 0, 0, 0, 0);
}

namespace
{
// Keeps the batch within 16-bit indices: 65535 vertices use indices 0 to 65534.
constexpr uint32_t kBatchMaxVertices = 65535;
constexpr uint32_t kBatchMaxIndices = 32000;
constexpr uint32_t kBatchMaxMeshVertices = 300;
// Limit on vertices times filled channels. Three channels still allow the full 300 vertices of a
// mesh, five allow 180.
constexpr uint32_t kBatchMaxVertexChannels = 900;
constexpr size_t kStaticRangesStackBytes = 2000;
// Colour and texture coordinates 0-3: the channels whose formats must match in a run.
constexpr uint32_t kFilledRangeChannels = 0x7C;

// The renderer kinds' answers: a mesh renderer gives all four, kinds 10 and
// above a mesh only, the others nothing.
DrawUtilMesh* MeshOf(DrawUtilRenderer* r)
{
    if (r == nullptr)
        return nullptr;
    const int kind = r->GetRendererType();
    return kind == 1 || kind >= 10 ? r->GetMesh() : nullptr;
}
bool IsMeshRenderer(const DrawUtilRenderer* r) { return r != nullptr && r->GetRendererType() == 1; }
DrawUtilMesh* AdditionalStreamsOf(DrawUtilRenderer* r) { return IsMeshRenderer(r) ? r->GetAdditionalVertexStreams() : nullptr; }
DrawUtilMesh* StaticBatchOf(DrawUtilRenderer* r) { return IsMeshRenderer(r) ? r->GetStaticBatchMesh() : nullptr; }

// Out-of-range indices fall to the last submesh. With 3 submeshes, 7 becomes 2, and so does -1,
// since the cast turns it into a huge unsigned number. A mesh without submeshes gives 0.
unsigned ClampedSubMesh(const DrawUtilMesh& mesh, int subMeshIndex)
{
    const unsigned count = mesh.GetSubMeshCount();
    const unsigned subMesh = static_cast<unsigned>(subMeshIndex);
    return count == 0 ? 0 : (subMesh < count - 1 ? subMesh : count - 1);
}

// The needed channels with every channel between the lowest and the highest
// colour or texture-coordinate channel read, so the compared range has no gaps.
uint32_t FilledChannels(uint32_t needed)
{
    const uint32_t range = needed & kFilledRangeChannels;
    // With no bit set there is no lowest or highest one, and the shifts below would get invalid
    // amounts.
    if (range == 0)
        return needed;
    const int low = std::countr_zero(range);
    const int high = 31 - std::countl_zero(range);
    return needed | (((2u << high) - 1u) & ~((1u << low) - 1u));
}

// The batch is built on the CPU, so the mesh must offer its 16-bit index data there. The product
// uses the filled channels of the shader, not those the mesh has, and is taken in 64 bits.
bool IsBatchable(const DrawUtilMesh& mesh, const DrawBuffersRange& range, uint32_t filled)
{
    return mesh.GetIndexData16() != nullptr && range.vertexCount <= kBatchMaxMeshVertices &&
           uint64_t(range.vertexCount) * uint32_t(std::popcount(filled)) <= kBatchMaxVertexChannels;
}

// The batch layout is taken from the first mesh, so the others must store these channels the same
// way. Stream and offset may differ, since BuildBatchLayout assigns those anew.
bool SameFilledFormats(const DrawUtilMesh& a, const DrawUtilMesh& b, uint32_t filled)
{
    for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
    {
        if ((filled & (1u << c)) == 0)
            continue;
        const ChannelInfo x = a.GetChannelInfo(c), y = b.GetChannelInfo(c);
        if (x.format != y.format || x.dimension != y.dimension)
            return false;
    }
    return true;
}

// Static batches are drawn with their own topology, so quads count as one primitive per four
// indices here, unlike in BatchPrimitiveCount.
uint32_t StaticPrimitiveCount(uint32_t topology, uint32_t indices)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return indices / 3;
    case kPrimitiveTriangleStrip: return indices > 2 ? indices - 2 : 0;
    case kPrimitiveQuads: return indices / 4;
    case kPrimitiveLines: return indices / 2;
    case kPrimitiveLineStrip: return indices > 1 ? indices - 1 : 0;
    case kPrimitivePoints: return indices;
    default: return 0;
    }
}

// Bytes of one component. Colour falls to the default of 1, which with its dimension of 4 gives
// the 4 bytes of a packed colour.
uint32_t ChannelFormatBytes(uint8_t format)
{
    switch (format)
    {
    case kChannelFormatFloat: return 4;
    case kChannelFormatFloat16: return 2;
    default: return 1;
    }
}

// Default formats of channels the mesh lacks: normal 3 floats, colour 4
// bytes, texture coordinates 2 floats, tangent 4 floats.
ChannelInfo DefaultChannelInfo(int channel)
{
    switch (channel)
    {
    case kShaderChannelVertex:
    case kShaderChannelNormal: return {0, 0, kChannelFormatFloat, 3};
    case kShaderChannelColor: return {0, 0, kChannelFormatColor, 4};
    case kShaderChannelTangent: return {0, 0, kChannelFormatFloat, 4};
    default: return {0, 0, kChannelFormatFloat, 2};
    }
}

// The batched layout: the mesh's channels of meshMask in its formats, the
// default channels in default formats, packed in channel order in stream 0.
uint32_t BuildBatchLayout(const DrawUtilMesh& mesh, uint32_t meshMask, uint32_t defaultMask, VertexChannelsLayout& layout)
{
    layout = VertexChannelsLayout{};
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        ChannelInfo info;
        if ((meshMask & (1u << c)) != 0)
            info = mesh.GetChannelInfo(c);
        else if ((defaultMask & (1u << c)) != 0)
            info = DefaultChannelInfo(c);
        else
            continue;
        // A channel without components takes no bytes and stays unset in the layout.
        if (info.dimension == 0)
            continue;
        info.stream = 0;
        info.offset = uint8_t(offset);
        layout.channels[c] = info;
        offset += ChannelFormatBytes(info.format) * info.dimension;
    }
    return offset;
}

// What the drawing helpers share for one RenderMultipleMeshes call. It holds references to that
// call's arguments, so it must not outlive the call.
struct RunContext
{
    const RenderMultipleMeshData& data;
    const ChannelAssigns& channels;
    uint32_t needed;
    uint32_t filled;
    // The first item's block serves the whole run; the blocks of later items are not read.
    const MaterialPropertyBlock* firstProperties;
};

// Draws the items from begin up to but not including end. An item without a mesh or without
// buffers is passed over and the rest go on.
void DrawOneByOne(const RunContext& run, int begin, int end)
{
    GfxDevice& device = GetGfxDevice();
    for (int i = begin; i < end; ++i)
    {
        const RenderMultipleMeshItem& item = run.data.items[i];
        DrawUtilMesh* mesh = MeshOf(item.renderer);
        MeshBuffers buffers;
        if (mesh == nullptr || !mesh->GetMeshBuffers(buffers, run.needed, AdditionalStreamsOf(item.renderer)))
            continue;
        if (run.firstProperties != nullptr)
            device.SetShaderProperties(*run.firstProperties);
        device.SetWorldMatrixAndType(item.matrix, item.transformType);
        // No draw reads the reserved argument: asking the renderer for its ID
        // would only touch one more of its cache lines per draw.
        DrawUtil::DrawMeshBuffersRaw(buffers, *mesh, run.channels, item.subMeshIndex, 0);
    }
}

// A run with neither dynamic batching nor static batches draws each item
// alone, as the general loop would after looking at it: the item is skipped
// when its mesh gives no buffers without extra streams, and a mesh without
// extra streams is asked for its buffers once instead of twice.
void DrawEachAlone(const RunContext& run)
{
    GfxDevice& device = GetGfxDevice();
    const int count = run.data.count;
    for (int i = 0; i < count; ++i)
    {
        // A long run's items outgrow the cache between their writing and
        // these reads, and each draw is long: the items are asked for well
        // ahead of reading the renderer pointers they hold.
        // The renderer's own fields behind its interface come last, once
        // the interface is in.
        constexpr int kMeshAhead = 4, kAhead = 8, kItemAhead = 16;
        // The three distances form a chain: the item is fetched 16 ahead, so its renderer pointer
        // can be read cheaply at 8, and the renderer, fetched at 8, can be called at 4. Shortening
        // one without the others makes a later stage wait for memory. The bound checks keep the
        // reads inside the array.
        if (i + kItemAhead < count)
        {
            const RenderMultipleMeshItem* ahead = &run.data.items[i + kItemAhead];
            __builtin_prefetch(ahead);
            // The last byte of the item is fetched too, in case the item crosses a cache line.
            __builtin_prefetch(reinterpret_cast<const char*>(ahead + 1) - 1);
        }
        if (i + kAhead < count && run.data.items[i + kAhead].renderer != nullptr)
        {
            // An interface holds at least its table and one pointer, and may
            // straddle two lines.
            const char* ahead = reinterpret_cast<const char*>(run.data.items[i + kAhead].renderer);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 2 * sizeof(void*) - 1);
        }
        if (i + kMeshAhead < count && run.data.items[i + kMeshAhead].renderer != nullptr)
            run.data.items[i + kMeshAhead].renderer->PrefetchMeshInputs();
        const RenderMultipleMeshItem& item = run.data.items[i];
        DrawUtilMesh* mesh = MeshOf(item.renderer);
        MeshBuffers buffers;
        if (mesh == nullptr || !mesh->GetMeshBuffers(buffers, run.needed, nullptr))
            continue;
        if (DrawUtilMesh* additional = AdditionalStreamsOf(item.renderer))
        {
            // Cleared so that nothing from the query without extra streams remains in the buffers
            // that are drawn.
            buffers = MeshBuffers();
            if (!mesh->GetMeshBuffers(buffers, run.needed, additional))
                continue;
        }
        if (run.firstProperties != nullptr)
            device.SetShaderProperties(*run.firstProperties);
        device.SetWorldMatrixAndType(item.matrix, item.transformType);
        DrawUtil::DrawMeshBuffersRaw(buffers, *mesh, run.channels, item.subMeshIndex, 0);
    }
}

// Draws the items of a run in one call, one index range per item, from the first item's buffers.
// The caller has checked that the items share the index buffer, topology and needed channels.
void DrawStaticBatch(const RunContext& run, const MeshBuffers& buffers, int begin, int end)
{
    GfxDevice& device = GetGfxDevice();
    const int count = end - begin;
    // One matrix serves all ranges, so the geometry of the items must already lie in one common
    // space.
    device.SetWorldMatrixAndType(run.data.items[begin].matrix, 0);
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    // Sized for one range per item. Runs that fit in the stack array need no allocation; longer
    // ones use temporary memory, which is freed after DrawBuffers has been given the ranges.
    const size_t bytes = size_t(count) * sizeof(DrawBuffersRange) + 15;
    alignas(16) uint8_t stack[kStaticRangesStackBytes];
    void* heap = bytes <= sizeof(stack) ? nullptr : VELKA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
    DrawBuffersRange* ranges = static_cast<DrawBuffersRange*>(heap != nullptr ? heap : static_cast<void*>(stack));
    uint32_t vertices = 0, primitives = 0;
    int written = 0;
    for (int i = begin; i < end; ++i)
    {
        const RenderMultipleMeshItem& item = run.data.items[i];
        DrawUtilMesh* mesh = MeshOf(item.renderer);
        if (mesh == nullptr)
            continue;
        const DrawBuffersRange range = mesh->GetSubMeshDrawBuffersRange(ClampedSubMesh(*mesh, item.subMeshIndex), tessellated);
        // Items without a mesh leave no gap: written counts the ranges stored, and that number is
        // what is drawn.
        ranges[written++] = range;
        vertices += range.vertexCount;
        primitives += StaticPrimitiveCount(range.topology, range.indexCount);
    }
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges, written, buffers.declaration, run.channels);
    device.AddBatchingStats(int(primitives), int(vertices), count);
    if (heap != nullptr)
        VELKA_FREE(kMemTempAlloc, heap);
}

// False when it declines (fewer than two items): the caller draws them one by one.
bool DrawDynamicBatch(const RunContext& run, int begin, int end, uint32_t batchMask, uint32_t totalVertices, uint32_t totalIndices,
                      GfxPrimitiveType topology)
{
    if (end - begin < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Channels the shader reads but the batch lacks, limited to those the device expects a default
    // stream for. They get room in the layout and a flag that goes to the transform hook.
    const uint32_t missing = run.needed & ~batchMask & gGraphicsCaps.defaultStreamChannelsMask;
    uint32_t batchFlags = 0;
    if (missing & (1u << kShaderChannelNormal))
        batchFlags |= 1;
    if (missing & (1u << kShaderChannelColor))
        batchFlags |= 2;
    if (missing & (1u << kShaderChannelTexCoord0))
        batchFlags |= 4;
    if (missing & (1u << kShaderChannelTangent))
        batchFlags |= 8;
    const bool neededNormals = (run.needed & (1u << kShaderChannelNormal)) != 0;
    bool begun = false;
    for (int i = begin; i < end; ++i)
    {
        const RenderMultipleMeshItem& item = run.data.items[i];
        DrawUtilMesh* mesh = MeshOf(item.renderer);
        if (mesh == nullptr)
            continue;
        const unsigned subMesh = ClampedSubMesh(*mesh, item.subMeshIndex);
        const DrawBuffersRange range = mesh->GetSubMeshDrawBuffersRange(subMesh, false);
        const VertexBufferData* vertexData = mesh->GetVertexBufferData();
        const uint16_t* indices = mesh->GetSubMeshBuffer16(subMesh);
        if (mesh->GetIndexData16() == nullptr || vertexData == nullptr || indices == nullptr || range.vertexCount == 0 ||
            range.indexCount == 0)
            continue;
        // The batch is opened at the first usable item, since the layout needs that mesh. If no
        // item is usable, no chunk is taken and nothing is closed below.
        if (!begun)
        {
            VertexChannelsLayout layout;
            const uint32_t stride = BuildBatchLayout(*mesh, batchMask, missing, layout);
            // The declaration covers the channels the shader reads.
            VertexChannelsLayout declared = layout;
            for (int c = 0; c < kShaderChannelCount; ++c)
                if ((run.needed & (1u << c)) == 0)
                    declared.channels[c] = ChannelInfo{};
            device.BeginDynamicBatching(run.channels, batchMask, stride, device.GetVertexDeclaration(declared), totalVertices, totalIndices,
                                        topology);
            begun = true;
        }
        uint32_t flags = batchFlags;
        // Decided per item, because scale belongs to the item while the other flags hold for the
        // whole batch. It matters just when the shader reads normals.
        if ((item.transformType & kTransformNonUniformScale) != 0 && neededNormals)
            flags |= 0x10;
        device.DynamicBatchMesh(item.matrix, *vertexData, range.firstVertex, range.vertexCount, indices, range.indexCount, flags);
        if (ThreadSharedObject* shared = mesh->AcquireSharedMeshData())
            device.ReleaseVertexData(shared);
    }
    if (begun)
        device.EndDynamicBatching(0);
    return true;
}
} // namespace

// Walks the items once, growing from each start the longest run that can share a draw: static
// batch first, then dynamic batch, else a single draw. Item order is kept, as runs consist of
// neighbours alone.
void RenderMultipleMeshes(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.items == nullptr || data.count <= 0)
        return;
    GfxDevice& device = GetGfxDevice();
    const MaterialPropertyBlock* firstProperties = data.items[0].renderer != nullptr ? data.items[0].renderer->GetPropertyBlock() : nullptr;
    if (firstProperties != nullptr)
        device.SetShaderProperties(*firstProperties);
    // The source map is both the set of needed channels and the input for the gap-free set used in
    // the batching checks.
    const RunContext run = {data, channels, channels.sourceMap, FilledChannels(channels.sourceMap), firstProperties};
    if (!data.dynamicBatching && !data.mayHaveStaticBatches)
    {
        DrawEachAlone(run);
        return;
    }

    int i = 0;
    while (i < data.count)
    {
        // The renderers lie apart in memory: each is asked for a few items
        // before its first call, so the draws do not wait on them one by one.
        constexpr int kAhead = 8;
        if (i + kAhead < data.count && data.items[i + kAhead].renderer != nullptr)
            __builtin_prefetch(data.items[i + kAhead].renderer);
        const RenderMultipleMeshItem& first = data.items[i];
        DrawUtilMesh* mesh = MeshOf(first.renderer);
        MeshBuffers buffers;
        if (mesh == nullptr || !mesh->GetMeshBuffers(buffers, run.needed, nullptr))
        {
            ++i;
            continue;
        }
        const DrawBuffersRange range = mesh->GetSubMeshDrawBuffersRange(ClampedSubMesh(*mesh, first.subMeshIndex), false);
        const uint32_t topology = range.topology;
        const bool strip = topology == kPrimitiveTriangleStrip;
        // Strips are counted at their worst: 1 possible padding index for the first, and 2
        // stitching plus 1 padding for each later one. Strips of 5 and 4 indices reserve 6 + 7 =
        // 13 and use 12.
        uint32_t runIndices = range.indexCount + (strip ? 1 : 0);
        int end = i + 1;

        // A static run goes on while the next item has the same static batch mesh, topology, index
        // buffer and needed channels and the index limit holds. A run of one item takes this path
        // too.
        if (DrawUtilMesh* staticBatch = data.mayHaveStaticBatches ? StaticBatchOf(first.renderer) : nullptr)
        {
            const uint32_t meshChannels = mesh->GetChannelMask() & run.needed;
            for (; end < data.count; ++end)
            {
                const RenderMultipleMeshItem& next = data.items[end];
                DrawUtilMesh* nextMesh = MeshOf(next.renderer);
                if (StaticBatchOf(next.renderer) != staticBatch || nextMesh == nullptr)
                    break;
                const DrawBuffersRange nextRange =
                    nextMesh->GetSubMeshDrawBuffersRange(ClampedSubMesh(*nextMesh, next.subMeshIndex), false);
                MeshBuffers nextBuffers;
                if (nextRange.topology != topology || !nextMesh->GetMeshBuffers(nextBuffers, run.needed, nullptr) ||
                    nextBuffers.indexBuffer != buffers.indexBuffer || (nextMesh->GetChannelMask() & run.needed) != meshChannels)
                    break;
                const uint32_t added = nextRange.indexCount + (strip ? 3 : 0);
                if (uint64_t(runIndices) + added > kBatchMaxIndices)
                    break;
                runIndices += added;
            }
            // DrawStaticBatch draws from this index buffer, so without one the items go through
            // the single draws.
            if (buffers.indexBuffer != nullptr)
                DrawStaticBatch(run, buffers, i, end);
            else
                DrawOneByOne(run, i, end);
            i = end;
            continue;
        }

        // An odd negative scale mirrors a mesh and flips its winding, which one draw with a single
        // transform type cannot follow. Line strips get no stitching, so joined ones would show a
        // line from mesh to mesh. Extra vertex streams rule an item out because the batch is
        // filled from the mesh's own vertex data.
        const bool dynamicRun = buffers.indexBuffer != nullptr && data.dynamicBatching && IsBatchable(*mesh, range, run.filled) &&
                                (first.transformType & kTransformOddNegativeScale) == 0 && runIndices < kBatchMaxIndices &&
                                topology != kPrimitiveLineStrip && AdditionalStreamsOf(first.renderer) == nullptr;
        if (!dynamicRun)
        {
            DrawOneByOne(run, i, i + 1);
            ++i;
            continue;
        }
        // Later items must have exactly these channels, because one layout, made from the first
        // usable mesh, describes all vertices of the batch.
        const uint32_t batchMask = mesh->GetChannelMask() & run.filled;
        uint32_t totalVertices = range.vertexCount;
        for (; end < data.count; ++end)
        {
            const RenderMultipleMeshItem& next = data.items[end];
            // An item with a static batch ends the run so that the outer loop can start a static
            // run at it.
            if ((next.transformType & kTransformOddNegativeScale) != 0 ||
                (data.mayHaveStaticBatches && StaticBatchOf(next.renderer) != nullptr))
                break;
            DrawUtilMesh* nextMesh = MeshOf(next.renderer);
            if (nextMesh == nullptr || AdditionalStreamsOf(next.renderer) != nullptr)
                break;
            const DrawBuffersRange nextRange = nextMesh->GetSubMeshDrawBuffersRange(ClampedSubMesh(*nextMesh, next.subMeshIndex), false);
            if (nextRange.topology != topology || !IsBatchable(*nextMesh, nextRange, run.filled))
                break;
            if (uint64_t(totalVertices) + nextRange.vertexCount > kBatchMaxVertices)
                break;
            const uint32_t added = nextRange.indexCount + (strip ? 3 : 0);
            if (uint64_t(runIndices) + added > kBatchMaxIndices)
                break;
            MeshBuffers nextBuffers;
            if (!nextMesh->GetMeshBuffers(nextBuffers, run.needed, nullptr) || nextBuffers.indexBuffer == nullptr)
                break;
            if (!SameFilledFormats(*mesh, *nextMesh, run.filled) || (nextMesh->GetChannelMask() & run.filled) != batchMask)
                break;
            totalVertices += nextRange.vertexCount;
            runIndices += added;
        }
        // The totals become the chunk's capacity, so they must be at least what the meshes write.
        // A run of one item is declined by DrawDynamicBatch and drawn alone.
        if (totalVertices != 0 && runIndices != 0 &&
            !DrawDynamicBatch(run, i, end, batchMask, totalVertices, runIndices, GfxPrimitiveType(topology)))
            DrawOneByOne(run, i, end);
        // The end is at least one past the start, so the loop moves forward even when nothing
        // could be joined.
        i = end;
    }
}
