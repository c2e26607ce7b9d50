// Immediate mode of 10,000 vertices (normal, colour, one texture coordinate
// and the position per vertex, as the GUI helpers write them) into device
// memory, against a plain loop that writes the same 88-byte vertices into
// the same amount of memory, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/ImmediateModeData.h"

namespace
{
constexpr int kVertices = 10000;

class MemoryVertexBuffer : public VertexBuffer
{
public:
    std::vector<uint8_t> data;
};

// The null device with the base immediate mode and vertex buffers in memory.
class BenchDevice : public GfxDeviceNull
{
public:
    ~BenchDevice() override { m_Immediate->ReleaseBuffers(); }
    VertexBuffer* CreateVertexBuffer() override { return new MemoryVertexBuffer; }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete static_cast<MemoryVertexBuffer*>(buffer); }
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
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int, VertexDeclaration*,
                     const ChannelAssigns&) override
    {
        benchmark::DoNotOptimize(streams);
        benchmark::DoNotOptimize(ranges);
    }
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { GfxDevice::ImmediateTexCoord(unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
};

void BM_ImmediateMode10000(benchmark::State& state)
{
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
    std::vector<uint8_t> memory(ImmediateModeData::kBatchBytes);
    for (auto _ : state)
    {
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
            if (++count == int(ImmediateModeData::kMaxBatchVertices))
            {
                benchmark::DoNotOptimize(memory.data());
                write = memory.data();
                count = 0;
            }
        }
        benchmark::DoNotOptimize(memory.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_PlainLoop10000);
} // namespace
