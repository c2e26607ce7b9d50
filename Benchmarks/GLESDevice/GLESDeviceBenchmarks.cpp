// Dynamic vertex-buffer updates on the GLES/core device, Mesa core 4.5: one
// frame is 1,000 buffers of 4 KiB each written through Begin/End write (the
// pooled DataBufferGLES, renamed while a draw of the last frames may read
// it), each marked used as a draw would (argument 1; 0 leaves them unused,
// so nothing is renamed), then EndFrame ticks the pool.
// Against it, on the same context in the same run: the raw loop of
// glBufferData orphaning plus glBufferSubData of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"

namespace
{
constexpr int kBuffers = 1000;
constexpr int kBytes = 4096;

struct MesaDevice
{
    MesaDevice()
    {
        setenv("LP_NUM_THREADS", "2", 0);
        InstallHookRows(GfxDeviceOpenGLHookRows());
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
        {
            std::fprintf(stderr, "GLES device benchmarks: no core 4.5 device on EGL\n");
            std::abort();
        }
        bytes.resize(kBytes);
        for (int i = 0; i < kBytes; ++i)
            bytes[i] = static_cast<unsigned char>(i * 13);
    }
    ~MesaDevice()
    {
        VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceOpenGLHookRows());
    }
    GfxDeviceGLES* device = nullptr;
    std::vector<unsigned char> bytes;
};

// Made for each benchmark and deleted when it ends: the frame benchmarks of
// this executable make their own device, and two cannot live at once.

void BM_DeviceDynamicVertexUpdates(benchmark::State& state)
{
    MesaDevice m;
    GfxDeviceGLES& device = *m.device;
    // 1: every buffer is drawn each frame, so the pool renames it; 0: never
    // drawn, so each write lands in the same buffer.
    const bool drawn = state.range(0) != 0;
    std::vector<VertexBuffer*> buffers(kBuffers);
    for (VertexBuffer*& buffer : buffers)
    {
        buffer = device.CreateVertexBuffer();
        device.UpdateVertexBuffer(buffer, kGfxBufferModeDynamic, 0, kBytes, nullptr, 0);
    }
    BufferManagerGLES& pool = GetBufferManagerGLES();
    const uint64_t requests0 = pool.GetRequestCount();
    const uint64_t reused0 = pool.GetReuseCount();
    for (auto _ : state)
    {
        for (VertexBuffer* buffer : buffers)
        {
            void* target = device.BeginVertexBufferWrite(buffer, 0, kBytes);
            std::memcpy(target, m.bytes.data(), kBytes);
            device.EndVertexBufferWrite(buffer, kBytes);
            if (drawn)
                static_cast<VertexBufferGLES*>(buffer)->storage.buffer->MarkUsed();
        }
        device.EndFrame();
    }
    device.FinishGpuWork();
    const double requests = static_cast<double>(pool.GetRequestCount() - requests0);
    state.counters["pool_hit_rate"] = requests > 0 ? static_cast<double>(pool.GetReuseCount() - reused0) / requests : 0.0;
    state.counters["pool_requests_per_frame"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * kBuffers * kBytes);
    for (VertexBuffer* buffer : buffers)
        device.DeleteVertexBuffer(buffer);
}
BENCHMARK(BM_DeviceDynamicVertexUpdates)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RawOrphanAndSubData(benchmark::State& state)
{
    MesaDevice m;
    ApiGLES& api = m.device->GetApi();
    std::vector<GLuint> names(kBuffers);
    api.gl.glGenBuffers(kBuffers, names.data());
    for (GLuint name : names)
    {
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
        api.gl.glBufferData(GL_ARRAY_BUFFER, kBytes, nullptr, GL_DYNAMIC_DRAW);
    }
    for (auto _ : state)
        for (GLuint name : names)
        {
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
            api.gl.glBufferData(GL_ARRAY_BUFFER, kBytes, nullptr, GL_DYNAMIC_DRAW);
            api.gl.glBufferSubData(GL_ARRAY_BUFFER, 0, kBytes, m.bytes.data());
        }
    api.gl.glFinish();
    state.SetBytesProcessed(state.iterations() * kBuffers * kBytes);
    api.gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    api.gl.glDeleteBuffers(kBuffers, names.data());
    // The device's cache no longer knows what is bound.
    m.device->InvalidateState();
}
BENCHMARK(BM_RawOrphanAndSubData)->Unit(benchmark::kMillisecond);

// What the write mapping itself costs the driver: the same buffers mapped
// with write, invalidate-buffer and explicit flush, filled, flushed, unmapped.
// Argument: buffers per slot used in turn (1: always the same buffer; 5:
// the pool's renaming, a buffer waits four frames before it is written again).
void BM_RawMapInvalidate(benchmark::State& state)
{
    MesaDevice m;
    ApiGLES& api = m.device->GetApi();
    const int generations = static_cast<int>(state.range(0));
    std::vector<GLuint> names(kBuffers * generations);
    api.gl.glGenBuffers(static_cast<GLsizei>(names.size()), names.data());
    for (GLuint name : names)
    {
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
        api.gl.glBufferData(GL_ARRAY_BUFFER, kBytes, nullptr, GL_DYNAMIC_DRAW);
    }
    int generation = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBuffers; ++i)
        {
            api.gl.glBindBuffer(GL_ARRAY_BUFFER, names[generation * kBuffers + i]);
            void* target = api.gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, kBytes, 0x1A);
            std::memcpy(target, m.bytes.data(), kBytes);
            api.gl.glFlushMappedBufferRange(GL_ARRAY_BUFFER, 0, kBytes);
            api.gl.glUnmapBuffer(GL_ARRAY_BUFFER);
        }
        generation = (generation + 1) % generations;
    }
    api.gl.glFinish();
    state.SetBytesProcessed(state.iterations() * kBuffers * kBytes);
    api.gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    api.gl.glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
    m.device->InvalidateState();
}
BENCHMARK(BM_RawMapInvalidate)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// The GL sequence the device issues on a direct-state-access context: the
// named map (write, invalidate-buffer, explicit flush), fill, named flush
// and unmap, over the same working sets as above.
void BM_RawNamedMapInvalidate(benchmark::State& state)
{
    MesaDevice m;
    ApiGLES& api = m.device->GetApi();
    if (api.gl.glMapNamedBufferRange == nullptr)
    {
        state.SkipWithError("no direct state access on this context");
        return;
    }
    const int generations = static_cast<int>(state.range(0));
    std::vector<GLuint> names(kBuffers * generations);
    api.gl.glGenBuffers(static_cast<GLsizei>(names.size()), names.data());
    for (GLuint name : names)
    {
        api.gl.glBindBuffer(GL_ARRAY_BUFFER, name);
        api.gl.glBufferData(GL_ARRAY_BUFFER, kBytes, nullptr, GL_DYNAMIC_DRAW);
    }
    api.gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    int generation = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBuffers; ++i)
        {
            const GLuint name = names[generation * kBuffers + i];
            void* target = api.gl.glMapNamedBufferRange(name, 0, kBytes, 0x1A);
            std::memcpy(target, m.bytes.data(), kBytes);
            api.gl.glFlushMappedNamedBufferRange(name, 0, kBytes);
            api.gl.glUnmapNamedBuffer(name);
        }
        generation = (generation + 1) % generations;
    }
    api.gl.glFinish();
    state.SetBytesProcessed(state.iterations() * kBuffers * kBytes);
    api.gl.glDeleteBuffers(static_cast<GLsizei>(names.size()), names.data());
    m.device->InvalidateState();
}
BENCHMARK(BM_RawNamedMapInvalidate)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
} // namespace
