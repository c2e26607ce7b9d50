#include "Runtime/UI/CanvasBatchJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <emmintrin.h>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/UI/CanvasRenderList.h"

namespace canvasbatchjobs
{
// Rough single-thread costs, for the job queue's inline rule: a record made
// into an element, sorted and built into a batch; one vertex written.
constexpr uint64_t kBuildNanosecondsPerRecord = 180;
constexpr uint64_t kFillNanosecondsPerVertex = 10;

uint32_t WorkEstimate(uint64_t items, uint64_t nanoseconds)
{
    return uint32_t(std::min<uint64_t>(items * nanoseconds, JobQueue::kUnknownWork - 1));
}

struct BuildJobData;

struct CanvasBuildContext
{
    int vertexTotal;
    int indexTotal;
    int elementCount;
    CanvasBatchElement* elements;
    // The elements' draw order, as positions.
    int32_t* order;
    CanvasDrawEntry* entries;
};

struct PrepareBlock
{
    JobRange ranges[kCanvasMaxPrepareJobs];
    int visible[kCanvasMaxPrepareJobs];
    int vertexSums[kCanvasMaxPrepareJobs];
    int indexSums[kCanvasMaxPrepareJobs];
    // Each range's first element: the slots of the records before it.
    int firstElements[kCanvasMaxPrepareJobs];
    int rangeCount;
    CanvasBuildContext* context;
    const CanvasRenderRecord* records;
    // Per record, bit s: slot s's material was live when the chain started.
    const uint8_t* liveSlots;
    BuildJobData* build;
};

struct BuildJobData
{
    CanvasBuildContext* context;
    CanvasBatchData* data;
    CanvasBuildSettings settings;
    // No geometry job follows: the build frees what it would.
    bool finishes;
};

// Starts with what the device maps, as every geometry job's data does.
struct CanvasGeometryJobData
{
    GeometryJobData mapped;
    JobGroupID wait;
    CanvasBuildContext* context;
    CanvasBatchData* data;
    bool linear;
    bool swizzle;
};

template<class T>
T* AllocateJobMemory(size_t count)
{
    return static_cast<T*>(VELKA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(T) * (count == 0 ? 1 : count), 16));
}

void FreeJobMemory(void* memory) { VELKA_FREE(kMemTempJobAlloc, memory); }

// The draw entries' references (dropped together where neighbours share a
// mesh: one atomic operation a run), the entries and the context.
void FinishChain(CanvasBuildContext* context, int entryCount)
{
    if (context->entries != nullptr)
    {
        for (int i = 0; i < entryCount;)
        {
            SharedMeshData* mesh = context->entries[i].meshData;
            int run = 1;
            while (i + run < entryCount && context->entries[i + run].meshData == mesh)
                ++run;
            if (mesh != nullptr)
                ReleaseSharedMeshData(mesh, run);
            i += run;
        }
        FreeJobMemory(context->entries);
    }
    FreeJobMemory(context);
}

// Element of slot s of record without taking its mesh reference: whether
// it is visible (an invisible one keeps no mesh).
inline bool MakeElementFields(int slot, const CanvasRenderRecord& record, uint8_t liveSlots, CanvasBatchElement& element)
{
    const bool inSlots = slot >= 0 && uint32_t(slot) < record.slotCount && slot < kCanvasRecordSlots;
    element.material = inSlots ? record.materials[slot] : 0;
    element.subMesh = inSlots ? record.subMeshes[slot] : SubMesh();
    element.texture = record.texture;
    element.meshData = record.meshData;
    element.index = record.ownIndex;
    element.matrix = record.matrix;
    std::memcpy(element.rectMin, record.rectMin, sizeof(element.rectMin));
    std::memcpy(element.rectMax, record.rectMax, sizeof(element.rectMax));
    element.canvasBounds = record.canvasBounds;
    element.color = record.color;
    element.groupAlpha = record.groupAlpha;
    element.clipRect = record.clipRect;
    element.alphaTexture = record.alphaTexture;
    element.clipEnabled = record.clipEnabled;
    element.nestedCanvas = record.nestedCanvas;
    element.flat = record.flat;
    element.cull = record.cull;
    element.rendererInstanceID = record.rendererInstanceID;
    if (record.nestedCanvas)
    {
        // Drawn by that canvas: no mesh of its own to keep.
        element.meshData = nullptr;
        element.visible = true;
        return true;
    }
    bool visible = true;
    for (int i = 0; i < 4; ++i)
        visible = visible && element.rectMax[i] > element.rectMin[i];
    visible = visible && element.meshData != nullptr && element.subMesh.vertexCount != 0 && element.subMesh.indexCount != 0;
    visible = visible && !element.cull && element.groupAlpha > 0 && element.color.a > 0;
    visible = visible && inSlots && (liveSlots & (1u << slot)) != 0;
    element.visible = visible;
    if (!visible)
        element.meshData = nullptr;
    return visible;
}

void PrepareElementsJob(void* userData, unsigned index)
{
    PrepareBlock& block = *static_cast<PrepareBlock*>(userData);
    const JobRange& range = block.ranges[index];
    CanvasBatchElement* out = block.context->elements + block.firstElements[index];
    int n = 0;
    int vertices = 0;
    int indices = 0;
    // The mesh references, taken together for neighbours of one mesh.
    SharedMeshData* referenced = nullptr;
    int references = 0;
    for (int r = range.start; r < range.start + range.count; ++r)
    {
        const CanvasRenderRecord& record = block.records[r];
        // A record spans several lines read out of order; fetched two ahead
        // they arrive before the fields are.
        if (r + 2 < range.start + range.count)
        {
            const char* ahead = reinterpret_cast<const char*>(&block.records[r + 2]);
            for (size_t line = 0; line < sizeof(CanvasRenderRecord); line += 64)
                __builtin_prefetch(ahead + line);
        }
        const int slots = record.slotCount > 1 ? int(std::min<uint32_t>(record.slotCount, kCanvasRecordSlots)) : 1;
        for (int s = 0; s < slots; ++s)
        {
            // Every field is set next, so the defaults are not written
            // first: the element is an aggregate, which the allocation of
            // the array brings to life as it is written.
            CanvasBatchElement& element = out[n];
            if (!MakeElementFields(s, record, block.liveSlots[r], element))
                continue;
            if (element.meshData != referenced)
            {
                if (references > 0)
                    referenced->AddRefs(references);
                referenced = element.meshData;
                references = 0;
            }
            references += referenced != nullptr ? 1 : 0;
            element.index = n;
            vertices += int(element.subMesh.vertexCount);
            indices += int(element.subMesh.indexCount);
            ++n;
        }
    }
    if (references > 0)
        referenced->AddRefs(references);
    block.visible[index] = n;
    block.vertexSums[index] = vertices;
    block.indexSums[index] = indices;
}

void CombineElements(void* userData)
{
    PrepareBlock* block = static_cast<PrepareBlock*>(userData);
    CanvasBuildContext& context = *block->context;
    int count = 0;
    int vertices = 0;
    int indices = 0;
    for (int i = 0; i < block->rangeCount; ++i)
    {
        const CanvasBatchElement* from = context.elements + block->firstElements[i];
        if (from != context.elements + count && block->visible[i] > 0)
            std::memmove(static_cast<void*>(context.elements + count), from, sizeof(CanvasBatchElement) * size_t(block->visible[i]));
        count += block->visible[i];
        vertices += block->vertexSums[i];
        indices += block->indexSums[i];
    }
    for (int i = 0; i < count; ++i)
        context.elements[i].index = i;
    context.elementCount = count;
    context.vertexTotal = vertices;
    context.indexTotal = indices;
    FreeJobMemory(block);
}

void SortElements(void* userData)
{
    CanvasBuildContext& context = *static_cast<CanvasBuildContext*>(userData);
    context.order = AllocateJobMemory<int32_t>(size_t(context.elementCount));
    SortCanvasBatchOrder(context.elements, context.elementCount, context.order);
}

void BuildBatches(void* userData)
{
    BuildJobData* job = static_cast<BuildJobData*>(userData);
    CanvasBuildContext& context = *job->context;
    context.entries = AllocateJobMemory<CanvasDrawEntry>(size_t(context.elementCount));
    BuildCanvasBatchesInOrder(context.elements, context.order, context.elementCount, *job->data, context.entries, job->settings);
    FreeJobMemory(context.order);
    context.order = nullptr;
    FreeJobMemory(context.elements);
    context.elements = nullptr;
    if (job->finishes)
        FinishChain(job->context, job->data->entryCount);
    FreeJobMemory(job);
}

// The prepare group's completion: the steps after the ranges are serial, so
// they follow on the thread that finished the last range rather than as
// groups of their own that a worker would have to wait for.
void CombineSortAndBuild(void* userData)
{
    PrepareBlock* block = static_cast<PrepareBlock*>(userData);
    BuildJobData* build = block->build;
    CombineElements(block);
    SortElements(build->context);
    BuildBatches(build);
}

// The canvas vertex as the buffer holds it.
struct CanvasVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[4];
    float tangent[4];
};
static_assert(sizeof(CanvasVertex) == kCanvasVertexStride);
static_assert(offsetof(CanvasVertex, normal) == 12 && offsetof(CanvasVertex, color) == 24 && offsetof(CanvasVertex, uv) == 28 &&
              offsetof(CanvasVertex, tangent) == 44);

struct SourceChannel
{
    const uint8_t* data = nullptr;
    uint32_t stride = 0;
    int dimension = 0;
};

// Vertex 0 of the channel; none when absent or of another format.
SourceChannel FindChannel(const VertexData& source, ShaderChannel c, uint8_t format)
{
    SourceChannel result;
    const ChannelInfo& info = source.GetChannel(c);
    const uint8_t* pointer = source.GetChannelPointer(c);
    if (pointer == nullptr || info.dimension == 0 || info.format != format)
        return result;
    result.stride = source.GetChannelStride(c);
    result.data = pointer;
    result.dimension = info.dimension;
    return result;
}

// The channels a canvas vertex reads from one mesh: looked up once for all
// the entries of that mesh (UI elements mostly share a few meshes).
struct SourceChannels
{
    SourceChannel position, normal, color, uv0, uv1, tangent;

    SourceChannels() = default;
    explicit SourceChannels(const VertexData& source)
        : position(FindChannel(source, kShaderChannelVertex, kChannelFormatFloat))
        , normal(FindChannel(source, kShaderChannelNormal, kChannelFormatFloat))
        , color(FindChannel(source, kShaderChannelColor, kChannelFormatColor))
        , uv0(FindChannel(source, kShaderChannelTexCoord0, kChannelFormatFloat))
        , uv1(FindChannel(source, kShaderChannelTexCoord1, kChannelFormatFloat))
        , tangent(FindChannel(source, kShaderChannelTangent, kChannelFormatFloat))
    {
    }
};

inline SourceChannel FromVertex(SourceChannel c, uint32_t first)
{
    if (c.data != nullptr)
        c.data += size_t(c.stride) * first;
    return c;
}

// Up to N floats of vertex i; a channel of fewer components leaves the rest.
// kFull: the caller knows the channel has at least N, so the read is one of
// fixed size that keeps the values in registers.
template<int N, bool kFull>
inline void ReadFloats(const SourceChannel& c, uint32_t i, float* values)
{
    const uint8_t* p = c.data + size_t(c.stride) * i;
    if (kFull || c.dimension >= N)
        std::memcpy(values, p, sizeof(float) * N);
    else
        std::memcpy(values, p, sizeof(float) * size_t(c.dimension));
}

// Whether every channel present has the components a canvas vertex takes.
inline bool FullChannels(const SourceChannels& c)
{
    const auto full = [](const SourceChannel& channel, int n) { return channel.data == nullptr || channel.dimension >= n; };
    return full(c.position, 3) && full(c.normal, 3) && full(c.uv0, 2) && full(c.uv1, 2) && full(c.tangent, 4);
}

template<bool kSwizzle, bool kLinear>
uint32_t ConvertColor(uint32_t c, const float* tint)
{
    // Bit positions of red, green, blue and alpha.
    constexpr int kShifts[4] = {kSwizzle ? 16 : 0, 8, kSwizzle ? 0 : 16, 24};
    uint32_t written = 0;
    for (int ch = 0; ch < 4; ++ch)
    {
        float value = float((c >> kShifts[ch]) & 0xFF) / 255.0f;
        if (kLinear && ch < 3)
            value = GammaToLinearSpace(value);
        value *= tint[ch];
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        written |= uint32_t(int(value * 255.0f + 0.5f)) << kShifts[ch];
    }
    return written;
}

// The last colour conversion, kept from vertex to vertex and from entry to
// entry while the tint stays the same: UI elements mostly share one colour.
struct ColorMemo
{
    uint32_t tint[4] = {};
    uint32_t in = 0;
    uint32_t out = 0;
    bool valid = false;
};

// What an absent channel reads, at stride 0: the origin, no texture
// coordinates, white.
alignas(16) constexpr float kAbsentFloats[4] = {0, 0, 0, 0};
constexpr uint32_t kAbsentColor = 0xFFFFFFFFu;

inline float LoadFloat(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// A channel walked by pointer; an absent one stands still on its default.
struct ChannelCursor
{
    const uint8_t* at;
    uint32_t stride;

    ChannelCursor(const SourceChannel& c, const void* absent)
        : at(c.data != nullptr ? c.data : static_cast<const uint8_t*>(absent)), stride(c.data != nullptr ? c.stride : 0)
    {
    }
    void Next() { at += stride; }
};

// The vertex loop where every channel present has all the components a
// canvas vertex takes (what meshes almost always have): each value is one
// scalar load, absent channels other than the rotated ones read their
// defaults, and only normals and tangents choose per entry. The arithmetic
// is that of the general loop below, term for term.
template<bool kSwizzle, bool kLinear, bool kNormal, bool kTangent>
void FillFullVertices(const SourceChannels& channels, uint32_t first, uint32_t count, const float* m, float s, const float* tint,
                      CanvasVertex* vertices, uint32_t& lastIn, uint32_t& lastOut)
{
    ChannelCursor position(FromVertex(channels.position, first), kAbsentFloats);
    ChannelCursor normal(FromVertex(channels.normal, first), kAbsentFloats);
    ChannelCursor color(FromVertex(channels.color, first), &kAbsentColor);
    ChannelCursor uv0(FromVertex(channels.uv0, first), kAbsentFloats);
    ChannelCursor uv1(FromVertex(channels.uv1, first), kAbsentFloats);
    ChannelCursor tangent(FromVertex(channels.tangent, first), kAbsentFloats);
    // The matrix by columns: each output value is the scalar sum in the same
    // order, ((c0 * x + c1 * y) + c2 * z) + c3, so the bits are the same.
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
    const __m128 scale = _mm_set1_ps(s);
    const auto rotate = [&](const uint8_t* at) {
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(LoadFloat(at))), _mm_mul_ps(c1, _mm_set1_ps(LoadFloat(at + 4)))),
                                    _mm_mul_ps(c2, _mm_set1_ps(LoadFloat(at + 8))));
        return _mm_mul_ps(r, scale);
    };
    // The vertex as four registers: (position, normal x), (normal y and z,
    // colour, u0), (u1, both of the second pair, tangent x), (tangent y, z, w).
    uint8_t* out = reinterpret_cast<uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i, out += kCanvasVertexStride)
    {
        const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(LoadFloat(position.at))),
                                                          _mm_mul_ps(c1, _mm_set1_ps(LoadFloat(position.at + 4)))),
                                               _mm_mul_ps(c2, _mm_set1_ps(LoadFloat(position.at + 8)))),
                                    c3);
        __m128 n;
        if constexpr (kNormal)
            n = rotate(normal.at);
        else
            n = _mm_setr_ps(0.0f, 0.0f, -1.0f, 0.0f);
        __m128 t;
        if constexpr (kTangent)
        {
            const __m128 r = rotate(tangent.at);
            const __m128 w = _mm_set1_ps(LoadFloat(tangent.at + 12));
            t = _mm_shuffle_ps(r, _mm_shuffle_ps(r, w, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
        }
        else
            t = _mm_setr_ps(1.0f, 0.0f, 0.0f, -1.0f);
        uint32_t c;
        std::memcpy(&c, color.at, 4);
        if (c != lastIn)
        {
            lastIn = c;
            lastOut = ConvertColor<kSwizzle, kLinear>(c, tint);
        }
        const __m128 uv = _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv0.at))),
                                        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv1.at))));
        const __m128 colorAndUv = _mm_unpacklo_ps(_mm_castsi128_ps(_mm_cvtsi32_si128(int(lastOut))), uv);
        _mm_storeu_ps(reinterpret_cast<float*>(out),
                      _mm_shuffle_ps(p, _mm_shuffle_ps(p, n, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 16), _mm_shuffle_ps(n, colorAndUv, _MM_SHUFFLE(1, 0, 2, 1)));
        _mm_storeu_ps(reinterpret_cast<float*>(out + 32),
                      _mm_shuffle_ps(uv, _mm_shuffle_ps(uv, t, _MM_SHUFFLE(0, 0, 3, 3)), _MM_SHUFFLE(2, 0, 2, 1)));
        const __m128 rest = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1));
        // The last 12 bytes: one wide store that the next vertex overwrites
        // in part, except for the entry's last vertex, which must not reach
        // past its own.
        if (i + 1 < count)
            _mm_storeu_ps(reinterpret_cast<float*>(out + 48), rest);
        else
        {
            _mm_storel_pi(reinterpret_cast<__m64*>(out + 48), rest);
            _mm_store_ss(reinterpret_cast<float*>(out + 56), _mm_movehl_ps(rest, rest));
        }
        position.Next();
        normal.Next();
        color.Next();
        uv0.Next();
        uv1.Next();
        tangent.Next();
    }
}
template<bool kSwizzle, bool kLinear>
void FillVertices(const SourceChannels& channels, const CanvasDrawEntry& entry, uint8_t* out, ColorMemo& memo)
{
    const SourceChannel position = FromVertex(channels.position, entry.firstVertex);
    const SourceChannel normal = FromVertex(channels.normal, entry.firstVertex);
    const SourceChannel color = FromVertex(channels.color, entry.firstVertex);
    const SourceChannel uv0 = FromVertex(channels.uv0, entry.firstVertex);
    const SourceChannel uv1 = FromVertex(channels.uv1, entry.firstVertex);
    const SourceChannel tangent = FromVertex(channels.tangent, entry.firstVertex);
    const uint32_t count = entry.vertexCount;
    CanvasVertex* vertices = reinterpret_cast<CanvasVertex*>(out);

    // A copy the stores below cannot alias, so it stays in registers.
    float m[16];
    std::memcpy(m, entry.matrix.m_Data, sizeof(m));
    // The scale divided out of normals and tangents, when there are any.
    float s = 1.0f;
    if (normal.data != nullptr || tangent.data != nullptr)
    {
        const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        s = length > 1e-6f ? 1.0f / length : 1.0f;
    }
    const auto rotate = [&](const float* n, float* r) {
        r[0] = (m[0] * n[0] + m[4] * n[1] + m[8] * n[2]) * s;
        r[1] = (m[1] * n[0] + m[5] * n[1] + m[9] * n[2]) * s;
        r[2] = (m[2] * n[0] + m[6] * n[1] + m[10] * n[2]) * s;
    };

    const float tint[4] = {entry.color.r, entry.color.g, entry.color.b, entry.color.a};
    if (!memo.valid || std::memcmp(memo.tint, tint, sizeof(tint)) != 0)
    {
        std::memcpy(memo.tint, tint, sizeof(tint));
        memo.in = 0xFFFFFFFFu;
        if (color.data != nullptr && count > 0)
            std::memcpy(&memo.in, color.data, 4);
        memo.out = ConvertColor<kSwizzle, kLinear>(memo.in, tint);
        memo.valid = true;
    }
    uint32_t lastIn = memo.in;
    uint32_t lastOut = memo.out;
    // Without a colour channel every vertex is white.
    if (color.data == nullptr && lastIn != 0xFFFFFFFFu)
    {
        lastIn = 0xFFFFFFFFu;
        lastOut = ConvertColor<kSwizzle, kLinear>(lastIn, tint);
    }

    // Each vertex written whole, once; the channel choices are the same for
    // every vertex, so they cost no mispredictions. This general loop is for
    // channels of fewer components than a canvas vertex takes: each read is
    // as long as its channel.
    const auto fill = [&]() {
        constexpr bool kFull = false;
        for (uint32_t i = 0; i < count; ++i)
        {
            CanvasVertex& vertex = vertices[i];
            float p[3] = {0, 0, 0};
            if (position.data != nullptr)
                ReadFloats<3, kFull>(position, i, p);
            vertex.position[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            vertex.position[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            vertex.position[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];

            if (normal.data != nullptr)
            {
                float value[3] = {0, 0, 0};
                ReadFloats<3, kFull>(normal, i, value);
                rotate(value, vertex.normal);
            }
            else
            {
                vertex.normal[0] = 0.0f;
                vertex.normal[1] = 0.0f;
                vertex.normal[2] = -1.0f;
            }

            if (color.data != nullptr)
            {
                uint32_t c;
                std::memcpy(&c, color.data + size_t(color.stride) * i, 4);
                if (c != lastIn)
                {
                    lastIn = c;
                    lastOut = ConvertColor<kSwizzle, kLinear>(c, tint);
                }
            }
            vertex.color = lastOut;

            // Element by element: one wide copy of two narrow stores would stall.
            float first[2] = {0, 0};
            float second[2] = {0, 0};
            if (uv0.data != nullptr)
                ReadFloats<2, kFull>(uv0, i, first);
            if (uv1.data != nullptr)
                ReadFloats<2, kFull>(uv1, i, second);
            vertex.uv[0] = first[0];
            vertex.uv[1] = first[1];
            vertex.uv[2] = second[0];
            vertex.uv[3] = second[1];

            if (tangent.data != nullptr)
            {
                float value[4] = {0, 0, 0, 0};
                ReadFloats<4, kFull>(tangent, i, value);
                rotate(value, vertex.tangent);
                vertex.tangent[3] = value[3];
            }
            else
            {
                vertex.tangent[0] = 1.0f;
                vertex.tangent[1] = 0.0f;
                vertex.tangent[2] = 0.0f;
                vertex.tangent[3] = -1.0f;
            }
        }
    };
    if (FullChannels(channels))
    {
        const uint32_t first = entry.firstVertex;
        if (normal.data != nullptr)
            tangent.data != nullptr
                ? FillFullVertices<kSwizzle, kLinear, true, true>(channels, first, count, m, s, tint, vertices, lastIn, lastOut)
                : FillFullVertices<kSwizzle, kLinear, true, false>(channels, first, count, m, s, tint, vertices, lastIn, lastOut);
        else
            tangent.data != nullptr
                ? FillFullVertices<kSwizzle, kLinear, false, true>(channels, first, count, m, s, tint, vertices, lastIn, lastOut)
                : FillFullVertices<kSwizzle, kLinear, false, false>(channels, first, count, m, s, tint, vertices, lastIn, lastOut);
    }
    else
        fill();
    memo.in = lastIn;
    memo.out = lastOut;
}

// The memo belongs to one swizzle and colour space.
void FillEntryVertices(const SourceChannels& channels, const CanvasDrawEntry& entry, uint8_t* out, bool swizzle, bool linear,
                       ColorMemo& memo)
{
    if (swizzle)
        linear ? FillVertices<true, true>(channels, entry, out, memo) : FillVertices<true, false>(channels, entry, out, memo);
    else
        linear ? FillVertices<false, true>(channels, entry, out, memo) : FillVertices<false, false>(channels, entry, out, memo);
}

// The entry's rebased indices; all 0 (rebased) when its source range lies
// outside the mesh. The entry's fields are read once, so that the loop
// keeps them in registers and chooses without branches.
template<class Index>
void WriteIndices(const CanvasDrawEntry& entry, Index* out, uint32_t written)
{
    const MeshIndexBuffer& source = entry.meshData->m_IndexBuffer;
    const uint32_t count = entry.indexCount;
    const uint32_t first = entry.firstVertex;
    const uint32_t vertices = entry.vertexCount;
    const uint32_t rebase = written - uint32_t(entry.baseVertex);
    if (uint64_t(entry.firstIndexByte) + uint64_t(count) * 2 > source.size())
    {
        std::fill(out, out + count, Index(rebase));
        return;
    }
    const uint8_t* from = source.data() + entry.firstIndexByte;
    for (uint32_t j = 0; j < count; ++j)
    {
        uint16_t i;
        std::memcpy(&i, from + size_t(j) * 2, 2);
        const uint32_t relative = uint32_t(i) - first;
        // An index outside the entry's vertices would reach another element's.
        const bool outside = uint32_t(i) < first || relative >= vertices;
        out[j] = Index((outside ? 0u : relative) + rebase);
    }
}

// Where one entry's vertices and indices go (its index region's offset).
struct GeometryPlacement
{
    uint32_t vertex;
    uint32_t index;
};

// The geometry split into ranges of entries written side by side.
struct GeometryChunks
{
    const CanvasDrawEntry* entries;
    const GeometryPlacement* placements;
    int starts[kCanvasMaxGeometryJobs + 1];
    uint8_t* vertexBytes;
    uint16_t* smallIndices;
    uint32_t* largeIndices;
    bool swizzle;
    bool linear;
};

// The channels of the last mesh written, kept while its entries follow, and
// the last colour conversion.
struct ChannelCache
{
    const SharedMeshData* mesh = nullptr;
    SourceChannels channels;
    ColorMemo color;

    const SourceChannels& For(const SharedMeshData* meshData)
    {
        if (mesh != meshData)
        {
            channels = SourceChannels(meshData->m_VertexData);
            mesh = meshData;
        }
        return channels;
    }
};

void WriteEntryGeometry(const GeometryChunks& chunks, int e, ChannelCache& cache)
{
    const CanvasDrawEntry& entry = chunks.entries[e];
    if (!entry.valid || entry.meshData == nullptr)
        return;
    const GeometryPlacement& place = chunks.placements[e];
    uint8_t* out = chunks.vertexBytes + size_t(place.vertex) * kCanvasVertexStride;
    if (uint64_t(entry.firstVertex) + entry.vertexCount <= entry.meshData->m_VertexData.GetVertexCount())
        FillEntryVertices(cache.For(entry.meshData), entry, out, chunks.swizzle, chunks.linear, cache.color);
    else
        std::memset(out, 0, size_t(entry.vertexCount) * kCanvasVertexStride);
    if (entry.largeIndices)
        WriteIndices(entry, chunks.largeIndices + place.index, place.vertex);
    else
        WriteIndices(entry, chunks.smallIndices + place.index, place.vertex);
}

void GeometryChunkJob(void* userData, unsigned index)
{
    const GeometryChunks& chunks = *static_cast<const GeometryChunks*>(userData);
    ChannelCache cache;
    for (int e = chunks.starts[index]; e < chunks.starts[index + 1]; ++e)
        WriteEntryGeometry(chunks, e, cache);
}

void CanvasGeometryJob(void* userData)
{
    CanvasGeometryJobData* job = static_cast<CanvasGeometryJobData*>(userData);
    if (!job->wait.IsNull())
        GetJobQueue()->WaitForJobGroup(job->wait, false);
    CanvasBatchData& data = *job->data;
    CanvasBuildContext* context = job->context;
    const GeometryJobData& mapped = job->mapped;
    if (mapped.vertexData != nullptr && mapped.indexData != nullptr && data.entryCount > 0)
    {
        uint8_t* indexBytes = reinterpret_cast<uint8_t*>(mapped.indexData);
        const uint64_t vertexRoom = mapped.vertexCount / kCanvasVertexStride;
        const uint64_t smallRoom =
            data.largeIndexTotal > 0 ? std::min(data.largeIndexByteOffset, mapped.indexCount) / 2 : mapped.indexCount / 2;
        const uint64_t largeRoom = mapped.indexCount > data.largeIndexByteOffset ? (mapped.indexCount - data.largeIndexByteOffset) / 4 : 0;
        // Placed in order first; entries from the first that does not fit
        // are not written (totals past the mapped buffers).
        GeometryPlacement* placements = AllocateJobMemory<GeometryPlacement>(size_t(data.entryCount));
        uint32_t v = 0;
        uint32_t k = 0;
        uint32_t large = 0;
        int end = 0;
        for (; end < data.entryCount; ++end)
        {
            const CanvasDrawEntry& entry = context->entries[end];
            if (!entry.valid || entry.meshData == nullptr)
                continue;
            if (v + uint64_t(entry.vertexCount) > vertexRoom)
                break;
            if (entry.largeIndices ? large + uint64_t(entry.indexCount) > largeRoom : k + uint64_t(entry.indexCount) > smallRoom)
                break;
            placements[end] = GeometryPlacement{v, entry.largeIndices ? large : k};
            (entry.largeIndices ? large : k) += entry.indexCount;
            v += entry.vertexCount;
        }

        GeometryChunks chunks;
        chunks.entries = context->entries;
        chunks.placements = placements;
        chunks.vertexBytes = static_cast<uint8_t*>(mapped.vertexData);
        chunks.smallIndices = mapped.indexData;
        chunks.largeIndices = reinterpret_cast<uint32_t*>(indexBytes + data.largeIndexByteOffset);
        chunks.swizzle = job->swizzle;
        chunks.linear = job->linear;
        // Ranges of about equal vertex counts, one per thread that can run
        // at once (the workers and this one, no more than the processors:
        // a range beyond them only waits for a switch), each worth at least
        // half of what handing it over costs.
        const JobQueue* queue = GetJobQueue();
        const int threads = queue != nullptr ? int(std::min(queue->GetThreadCount() + 1, UsableProcessorCount())) : 1;
        const uint64_t perRange =
            std::max<uint64_t>(kCanvasGeometryVerticesPerJob, JobQueue::kInlineWorkLimit / 2 / kFillNanosecondsPerVertex);
        const int count = int(std::clamp<uint64_t>(v / perRange, 1, uint64_t(std::min(threads, kCanvasMaxGeometryJobs))));
        chunks.starts[0] = 0;
        int chunk = 1;
        uint64_t written = 0;
        for (int e = 0; e < end && chunk < count; ++e)
        {
            const CanvasDrawEntry& entry = context->entries[e];
            if (entry.valid && entry.meshData != nullptr)
                written += entry.vertexCount;
            if (written * uint64_t(count) >= uint64_t(v) * uint64_t(chunk))
                chunks.starts[chunk++] = e + 1;
        }
        while (chunk <= count)
            chunks.starts[chunk++] = end;
        if (count == 1)
            GeometryChunkJob(&chunks, 0);
        else
        {
            // Waiting runs the ranges no worker has taken yet.
            JobFence fence;
            ScheduleSizedJobForEachWithFence(fence, &GeometryChunkJob, &chunks, count, WorkEstimate(v, kFillNanosecondsPerVertex), nullptr);
            SyncFence(fence);
        }
        FreeJobMemory(placements);
    }
    FinishChain(context, data.entryCount);
    FreeJobMemory(job);
}

// Whether materials are live, remembered through one schedule: a canvas
// draws with a few materials, and each look-up in the instance-ID map is a
// hash search. Material 0 is never live, so 0 marks an empty slot.
class LiveMaterialMemo
{
public:
    bool IsLive(int32_t material)
    {
        if (material == 0)
            return false;
        const size_t slot = (uint32_t(material) * 0x9E3779B1u) >> (32 - kSlotBits);
        if (m_Materials[slot] != material)
        {
            m_Materials[slot] = material;
            m_Live[slot] = Object::IDToPointer(material) != nullptr;
        }
        return m_Live[slot];
    }

private:
    static constexpr int kSlotBits = 5;
    int32_t m_Materials[1 << kSlotBits] = {};
    bool m_Live[1 << kSlotBits] = {};
};

uint8_t FindLiveSlots(const CanvasRenderRecord& record, LiveMaterialMemo& memo)
{
    uint8_t live = 0;
    const int slots = int(std::min<uint32_t>(record.slotCount, kCanvasRecordSlots));
    for (int s = 0; s < slots; ++s)
        if (memo.IsLive(record.materials[s]))
            live = uint8_t(live | (1u << s));
    return live;
}

bool ReplaceIfLost(GfxBuffer* buffer) { return buffer != nullptr && buffer->IsLost(); }

// With 32-bit indices any split of the total fits, with the alignment gap.
int CanvasIndexBytes(const CanvasBatchData& data, int indexTotal)
{
    return data.supports32BitIndices ? indexTotal * 4 + 4 : indexTotal * 2;
}
} // namespace canvasbatchjobs

uint8_t FindLiveCanvasSlots(const CanvasRenderRecord& record)
{
    canvasbatchjobs::LiveMaterialMemo memo;
    return canvasbatchjobs::FindLiveSlots(record, memo);
}

void MakeBatchElement(int slot, const CanvasRenderRecord& record, uint8_t liveSlots, CanvasBatchElement& element)
{
    if (canvasbatchjobs::MakeElementFields(slot, record, liveSlots, element) && element.meshData != nullptr)
        element.meshData->AddRef();
}

int ConfigureCanvasPrepareRanges(JobRange* ranges, int recordCount)
{
    return ConfigureJobRanges(ranges, recordCount, kCanvasRecordsPerJob);
}

void FillCanvasVertices(const CanvasDrawEntry& entry, uint8_t* out, bool swizzle, bool linear)
{
    using namespace canvasbatchjobs;
    ColorMemo memo;
    FillEntryVertices(SourceChannels(entry.meshData->m_VertexData), entry, out, swizzle, linear, memo);
}

void PrepareCanvasBuffers(CanvasBatchData& data, GfxDevice& device, int vertexTotal, int indexTotal)
{
    using namespace canvasbatchjobs;
    if (data.vertexStride == 0)
    {
        ChannelInfoArray layout = {};
        CalculateDefaultVertexChannels(kCanvasVertexChannels, kVertexChannelsDefault, layout);
        data.vertexStride = kCanvasVertexStride;
        data.vertexDeclaration = device.GetVertexDeclaration(layout);
    }
    if (ReplaceIfLost(data.vertexBuffer))
    {
        device.DeleteVertexBuffer(data.vertexBuffer);
        data.vertexBuffer = nullptr;
        data.vertexBufferBytes = 0;
    }
    if (data.vertexBuffer == nullptr)
        data.vertexBuffer = device.CreateVertexBuffer();
    const int vertexBytes = vertexTotal * int(kCanvasVertexStride);
    if (data.vertexBuffer != nullptr && data.vertexBufferBytes < vertexBytes)
    {
        device.UpdateVertexBuffer(data.vertexBuffer, kGfxBufferModeDynamic, 1, vertexBytes, nullptr, 0);
        data.vertexBufferBytes = vertexBytes;
    }
    if (ReplaceIfLost(data.indexBuffer))
    {
        device.DeleteIndexBuffer(data.indexBuffer);
        data.indexBuffer = nullptr;
        data.indexBufferBytes = 0;
    }
    if (data.indexBuffer == nullptr)
        data.indexBuffer = device.CreateIndexBuffer();
    const int indexBytes = CanvasIndexBytes(data, indexTotal);
    if (data.indexBuffer != nullptr && data.indexBufferBytes < indexBytes)
    {
        device.UpdateIndexBuffer(data.indexBuffer, kGfxBufferModeDynamic, 1, indexBytes, nullptr, 0);
        data.indexBufferBytes = indexBytes;
    }
}

void ScheduleCanvasBatchJobs(CanvasBatchData& data, GfxDevice& device, int recordCount, const CanvasRenderRecord* records, float alpha,
                             int vertexTotal, int indexTotal)
{
    using namespace canvasbatchjobs;
    WaitForCanvasBatchJobs(data, &device);
    data.batches.clear();
    data.usedSubBatches = 0;
    data.entryCount = 0;
    data.vertexTotal = 0;
    data.indexTotal = 0;
    data.largeIndexTotal = 0;
    data.bounds = MinMaxAABB();
    PrepareCanvasBuffers(data, device, vertexTotal, indexTotal);
    // Not above 0, or NaN: nothing to build.
    if (recordCount <= 0 || !(alpha > 0.0f))
        return;

    // The block and the live-slot bytes after it, freed together by the combine.
    auto* block = static_cast<PrepareBlock*>(VELKA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(PrepareBlock) + size_t(recordCount), 16));
    std::memset(static_cast<void*>(block), 0, sizeof(PrepareBlock));
    uint8_t* live = reinterpret_cast<uint8_t*>(block + 1);
    block->rangeCount = ConfigureCanvasPrepareRanges(block->ranges, recordCount);
    // Here, not in the jobs: the instance-ID map is the main thread's, and a
    // main thread holding the object lock may be waiting for this chain.
    // Room for every slot, each range from where the slots before it end,
    // so that the combine moves elements only past invisible ones.
    size_t slotTotal = 0;
    LiveMaterialMemo materials;
    for (int i = 0; i < block->rangeCount; ++i)
    {
        block->firstElements[i] = int(slotTotal);
        for (int r = block->ranges[i].start; r < block->ranges[i].start + block->ranges[i].count; ++r)
        {
            live[r] = FindLiveSlots(records[r], materials);
            slotTotal += records[r].slotCount > 1 ? std::min<uint32_t>(records[r].slotCount, kCanvasRecordSlots) : 1;
        }
    }
    CanvasBuildContext* context = AllocateJobMemory<CanvasBuildContext>(1);
    *context = CanvasBuildContext{0, 0, 0, AllocateJobMemory<CanvasBatchElement>(slotTotal), nullptr, nullptr};
    block->liveSlots = live;
    block->context = context;
    block->records = records;

    const bool geometry = vertexTotal > 0 && indexTotal > 0;
    BuildJobData* build = AllocateJobMemory<BuildJobData>(1);
    new (build) BuildJobData();
    build->context = context;
    build->data = &data;
    // Through one byte, as the tint is kept.
    const float byteAlpha = float(int(std::floor(std::min(alpha, 1.0f) * 255.0f + 0.5f)) & 0xFF) / 255.0f;
    build->settings.tint = ColorRGBAf(1, 1, 1, byteAlpha);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    build->settings.linear = linear;
    build->settings.supports32BitIndices = data.supports32BitIndices;
    build->finishes = !geometry;
    block->build = build;

    // A small canvas is built here and now (see JobQueue's inline rule).
    JobFence fence;
    ScheduleSizedJobForEachWithFence(fence, &PrepareElementsJob, block, block->rangeCount,
                                     WorkEstimate(uint64_t(recordCount), kBuildNanosecondsPerRecord), &CombineSortAndBuild);
    data.jobFence = fence;

    if (!geometry)
        return;
    CanvasGeometryJobData* job = AllocateJobMemory<CanvasGeometryJobData>(1);
    new (job) CanvasGeometryJobData();
    job->wait = data.jobFence.id;
    job->context = context;
    job->data = &data;
    // Not read back from the build's data: the build may have run and freed it.
    job->linear = linear;
    job->swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    GeometryJobInstruction instruction{};
    instruction.fence = device.CreateGeometryJobFence();
    instruction.outputData = &job->mapped;
    instruction.dependsOn = data.jobFence.id;
    instruction.vertexBuffer = data.vertexBuffer;
    instruction.vertexBytes = uint32_t(vertexTotal) * kCanvasVertexStride;
    instruction.indexBuffer = data.indexBuffer;
    instruction.indexBytes = uint32_t(CanvasIndexBytes(data, indexTotal));
    // A small canvas, built here, is filled here too.
    instruction.work = std::max<uint32_t>(1, WorkEstimate(uint64_t(vertexTotal), kFillNanosecondsPerVertex));
    data.geometryFence = instruction.fence;
    device.ScheduleGeometryJobs(&CanvasGeometryJob, &instruction, 1);
}

void WaitForCanvasBatchJobs(CanvasBatchData& data, GfxDevice* device)
{
    // A queue that went first (shutdown) has nothing left to wait for.
    if (GetJobQueue() != nullptr)
        SyncFence(data.jobFence);
    else
        data.jobFence = JobFence();
    if (data.geometryFence != 0 && device != nullptr)
        device->PutGeometryJobFence(data.geometryFence);
    data.geometryFence = 0;
}

void ClearCanvasBatchData(CanvasBatchData& data, GfxDevice* device)
{
    WaitForCanvasBatchJobs(data, device);
    data.ReleaseBatches();
    if (device != nullptr)
    {
        if (data.vertexBuffer != nullptr)
            device->DeleteVertexBuffer(data.vertexBuffer);
        if (data.indexBuffer != nullptr)
            device->DeleteIndexBuffer(data.indexBuffer);
    }
    data.vertexBuffer = nullptr;
    data.indexBuffer = nullptr;
    data.vertexBufferBytes = 0;
    data.indexBufferBytes = 0;
}
