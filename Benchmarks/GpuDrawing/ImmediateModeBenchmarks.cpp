// Immediate mode of 10,000 vertices (normal, colour, one texture coordinate
// and the position per vertex, as the GUI helpers write them) into device
// memory, against a plain loop that writes the same 88-byte vertices into
// the same amount of memory; and dynamic batching of 1,000 meshes of 24
// vertices (position, normal, uv) into one chunk against a plain glm loop
// that transforms and writes the same bytes. Each pair in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"

namespace
{
// One iteration of either immediate-mode benchmark writes this many vertices, and both report
// items as iterations times this count, so their rates compare directly.
constexpr int kVertices = 10000;

// Stands in for device memory. UpdateVertexBuffer sets the size of `data`, and
// BeginVertexBufferWrite hands out pointers into it, which stay valid only until the next resize.
class MemoryVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> data;
};

class MemoryIndexBuffer : public IndexBuffer
{
public:
    std::vector<uint8_t> data;
};

// The null device with the base immediate mode and vertex buffers in memory.
class BenchDevice : public GfxDeviceNull
{
public:
    // The clean-up has to happen in this destructor. Once it ends, the object is no longer a
    // BenchDevice, and virtual calls made while releasing buffers would not reach the Delete
    // overrides below.
    ~BenchDevice() override
    {
        DestroyDynamicVBO();
        m_Immediate->ReleaseBuffers();
    }
    // The returned object receives a reference to this device, so it must be destroyed before the
    // device is, which the destructor sees to.
    DynamicVBO* CreateDynamicVBO() override { return new DynamicVertexBuffer(*this, 2, 4194304, 65536); }
    IndexBuffer* CreateIndexBuffer() override { return new MemoryIndexBuffer; }
    // The cast is unchecked, so a buffer passed here must come from CreateIndexBuffer. Deleting
    // through the concrete type also frees its vector.
    void DeleteIndexBuffer(IndexBuffer* buffer) override { delete static_cast<MemoryIndexBuffer*>(buffer); }
    // Only the size is used. The source pointer is not read, so the call just provides storage,
    // and the contents arrive through BeginIndexBufferWrite.
    void UpdateIndexBuffer(IndexBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        static_cast<MemoryIndexBuffer*>(buffer)->data.resize(size_t(size));
        buffer->m_Size = size;
    }
    // Returns a direct pointer into the vector, without a bounds check. UpdateIndexBuffer must
    // have made the buffer large enough first, or the offset lands outside the storage.
    void* BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int) override
    {
        return static_cast<MemoryIndexBuffer*>(buffer)->data.data() + offset;
    }
    // Nothing to do, because the caller has already written straight into the final memory.
    void EndIndexBufferWrite(IndexBuffer*, int) override {}
    VertexBuffer* CreateVertexBuffer() override { return new MemoryVertexBuffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete static_cast<MemoryVertexBuffer*>(buffer); }
    // Works as UpdateIndexBuffer does: it sizes the storage, records the size and copies nothing.
    void UpdateVertexBuffer(VertexBuffer* buffer, int, int, int size, const void*, uint32_t) override
    {
        static_cast<MemoryVertexBuffer*>(buffer)->data.resize(size_t(size));
        buffer->m_Size = size;
    }
    void* BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int) override
    {
        return static_cast<MemoryVertexBuffer*>(buffer)->data.data() + offset;
    }
    void EndVertexBufferWrite(VertexBuffer*, int) override {}
    // Draws nothing. Handing the pointers to DoNotOptimize keeps the work that prepared them, so
    // the timings cover filling and submitting but no rendering.
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        benchmark::DoNotOptimize(streams);
        benchmark::DoNotOptimize(ranges);
    }
    // The qualified calls in these six forwarders are not dispatched virtually. They go directly
    // to GfxDevice's own immediate mode and bypass whatever GfxDeviceNull has in its place.
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { GfxDevice::ImmediateTexCoord(unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};

void BM_ImmediateMode10000(benchmark::State& state)
{
    // Built once outside the timed loop, so creating and destroying the device is not measured.
    BenchDevice device;
    GfxDevice& d = device;
    for (auto _ : state)
    {
        d.ImmediateBegin(kPrimitiveTriangles, nullptr);
        for (int i = 0; i < kVertices; ++i)
        {
            const float f = float(i);
            d.ImmediateNormal(0.0f, 0.0f, 1.0f);
            d.ImmediateColor(1.0f, 0.5f, 0.25f, 1.0f);
            d.ImmediateTexCoord(0, f * 0.001f, 0.5f, 0.0f);
            // The position comes last, after the attributes that belong to it, in the same order
            // as the reference loop, which copies its vertex once the position is set.
            d.ImmediateVertex(f, f * 2.0f, 0.0f);
        }
        d.ImmediateEnd();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ImmediateMode10000);

// The reference: the same vertices written by hand into a batch-sized buffer.
void BM_PlainLoop10000(benchmark::State& state)
{
    // Holds one batch rather than all vertices. The loop below returns to the start after
    // kMaxBatchVertices, so that many vertices must fit into kBatchBytes.
    std::vector<uint8_t> memory(ImmediateModeData::kBatchBytes);
    for (auto _ : state)
    {
        // Zeroed once per iteration. Fields the loop does not set, such as the other texture
        // coordinates, stay zero but are still copied with each vertex.
        ImmediateVertex current = {};
        uint8_t* write = memory.data();
        int count = 0;
        for (int i = 0; i < kVertices; ++i)
        {
            const float f = float(i);
            current.normal = Vector3f(0.0f, 0.0f, 1.0f);
            current.color = Vector4f(1.0f, 0.5f, 0.25f, 1.0f);
            current.texCoords[0] = Vector3f(f * 0.001f, 0.5f, 0.0f);
            current.vertex = Vector3f(f, f * 2.0f, 0.0f);
            std::memcpy(write, &current, sizeof(current));
            write += sizeof(current);
            // The batch is full, so writing starts again at the front. The DoNotOptimize before
            // that stops the compiler from dropping the earlier stores as overwritten.
            if (++count == int(ImmediateModeData::kMaxBatchVertices))
            {
                benchmark::DoNotOptimize(memory.data());
                write = memory.data();
                count = 0;
            }
        }
        // Covers the last batch, which may be only partly filled.
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainLoop10000);

// The batching fixture: 24 vertices of position, normal and uv (32 bytes)
// and 36 indices, 1,000 objects in a row.
constexpr int kBatchMeshes = 1000;
// 1,000 meshes of 24 vertices give 24,000 in one batch. The highest index is 23,999, which fits
// the 16-bit indices.
constexpr int kMeshVertices = 24;
constexpr int kMeshIndices = 36;
// Eight floats of 4 bytes: three for position, three for the normal and two for uv.
constexpr uint32_t kBatchStride = 32;

struct BenchMesh
{
    float vertices[kMeshVertices][8];
    uint16_t indices[kMeshIndices];
};
} // namespace

// The mesh side's vertex data as the transformation sees it.
struct VertexBufferData
{
    // Points at the mesh's rows of eight floats without owning them, so the mesh must outlive
    // this. The struct sits outside the unnamed namespace because the device's hook signature
    // refers to the same type.
    const float (*vertices)[8];
};

namespace
{
// What the mesh side's transformation does for this layout: position by the
// matrix, normal by its 3x3 part, uv copied.
void BenchTransform(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source, uint32_t firstVertex,
                    uint32_t count, uint32_t, uint32_t)
{
    // `firstVertex` offsets the source only. The destination already points at the place for this
    // mesh's first vertex.
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* v = source.vertices[firstVertex + i];
        float out[8];
        // The point picks up the matrix's translation and the normal does not. Nothing here
        // normalises afterwards, so a scaled matrix leaves a scaled normal, as in the glm loop.
        const Vector3f p = matrix.MultiplyPoint3(Vector3f(v[0], v[1], v[2]));
        const Vector3f n = matrix.MultiplyVector3(Vector3f(v[3], v[4], v[5]));
        out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = n.x, out[4] = n.y, out[5] = n.z, out[6] = v[6], out[7] = v[7];
        std::memcpy(destination + size_t(i) * stride, out, sizeof(out));
    }
}

// Values rise from 0 to 1.91 (vertex 23, float 7: 191 * 0.01). The 36 indices run 0 to 23 and then
// 0 to 11, so each stays inside the mesh.
BenchMesh MakeBenchMesh()
{
    BenchMesh m;
    for (int i = 0; i < kMeshVertices; ++i)
        for (int k = 0; k < 8; ++k)
            m.vertices[i][k] = float(i * 8 + k) * 0.01f;
    for (int i = 0; i < kMeshIndices; ++i)
        m.indices[i] = uint16_t(i % kMeshVertices);
    return m;
}

// Sets the same two elements as the glm loop: a scale of 0.5 on x and a translation along x. For
// object 5, a point at x = 2 ends at 0.5 * 2 + 5 = 6.
Matrix4x4f BenchMatrix(int object)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[12] = float(object);
    m.m_Data[0] = 0.5f;
    return m;
}

void BM_DynamicBatch1000Meshes(benchmark::State& state)
{
    // The hooks are shared state, so a copy is changed and installed, and another copy is kept to
    // put back at the end. Only the vertex transformation is replaced.
    GfxDeviceHooks hooks = GetGfxDeviceHooks();
    const GfxDeviceHooks saved = hooks;
    hooks.transformBatchVertices = &BenchTransform;
    SetGfxDeviceHooks(hooks);
    {
        // The inner block destroys the device before the saved hooks return, so it lives entirely
        // under the benchmark's hooks.
        BenchDevice device;
        GfxDevice& d = device;
        const BenchMesh mesh = MakeBenchMesh();
        const VertexBufferData data = {mesh.vertices};
        std::vector<Matrix4x4f> matrices;
        for (int i = 0; i < kBatchMeshes; ++i)
            matrices.push_back(BenchMatrix(i));
        ChannelAssigns channels;
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);
        for (auto _ : state)
        {
            // The announced totals, 24,000 vertices and 36,000 indices, are exactly what the loop
            // then adds.
            d.BeginDynamicBatching(channels, mask, kBatchStride, nullptr, kBatchMeshes * kMeshVertices, kBatchMeshes * kMeshIndices,
                                   kPrimitiveTriangles);
            for (int i = 0; i < kBatchMeshes; ++i)
                d.DynamicBatchMesh(matrices[size_t(i)], data, 0, kMeshVertices, mesh.indices, kMeshIndices, 0);
            d.EndDynamicBatching(0);
            // Ends the dynamic buffer's frame in each iteration, so one iteration stands for one
            // frame with one batch.
            d.EndDynamicVBOFrame();
            benchmark::ClobberMemory();
        }
    }
    // Needed so that benchmarks running later in the process do not inherit BenchTransform.
    SetGfxDeviceHooks(saved);
    state.SetItemsProcessed(state.iterations() * kBatchMeshes);
}
BENCHMARK(BM_DynamicBatch1000Meshes);

// The reference: glm transforms of the same vertices and the same offset indices into plain memory.
void BM_GlmLoop1000Meshes(benchmark::State& state)
{
    const BenchMesh mesh = MakeBenchMesh();
    std::vector<glm::mat4> matrices;
    for (int i = 0; i < kBatchMeshes; ++i)
    {
        // glm indexes by column and then row, so m[3][0] is the x translation.
        glm::mat4 m(1.0f);
        m[3][0] = float(i);
        m[0][0] = 0.5f;
        matrices.push_back(m);
    }
    // Exactly one batch: 768,000 bytes of vertices, and below it 36,000 indices.
    std::vector<uint8_t> vertices(size_t(kBatchMeshes) * kMeshVertices * kBatchStride);
    std::vector<uint16_t> indices(size_t(kBatchMeshes) * kMeshIndices);
    for (auto _ : state)
    {
        uint8_t* vw = vertices.data();
        uint16_t* iw = indices.data();
        for (int o = 0; o < kBatchMeshes; ++o)
        {
            const glm::mat4& m = matrices[size_t(o)];
            // Keeps the upper-left 3x3 part, which drops the translation for normals. It is taken
            // once per object, not per vertex.
            const glm::mat3 n(m);
            // Moves the mesh's indices to its own vertices in the shared buffer. Object 999 starts
            // at 23,976, still within 16 bits.
            const uint16_t base = uint16_t(o * kMeshVertices);
            for (int i = 0; i < kMeshIndices; ++i)
                *iw++ = uint16_t(mesh.indices[i] + base);
            for (int v = 0; v < kMeshVertices; ++v)
            {
                const float* s = mesh.vertices[v];
                // The w of 1 lets the translation act on the position; the resulting w is not
                // stored.
                const glm::vec4 p = m * glm::vec4(s[0], s[1], s[2], 1.0f);
                const glm::vec3 nn = n * glm::vec3(s[3], s[4], s[5]);
                const float out[8] = {p.x, p.y, p.z, nn.x, nn.y, nn.z, s[6], s[7]};
                std::memcpy(vw, out, sizeof(out));
                vw += kBatchStride;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatchMeshes);
}
BENCHMARK(BM_GlmLoop1000Meshes);
} // namespace
