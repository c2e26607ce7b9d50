// The per-draw declaration lookup of the vertex-format cache against a plain
// binary search over a sorted vector of the same keys, and CopyVertexChannels
// for a 10,000-vertex mesh (position, normal, tangent, colour, two UV sets)
// from the interleaved layout into the skinned two-stream one, against a
// hand-written strided copy of the same channels. And the upload of that
// mesh with one sub-mesh of 60,000 indices through GetMeshBuffers on the
// OpenGL core device (Mesa, EGL), against glBufferData of the same bytes on
// the same context: once into fresh buffers, as after loading, and once
// the vertices again into the buffers the mesh already has. Each iteration
// is a frame on both sides (the device's EndFrame), as the device's buffer
// pool only recycles a buffer some frames after its last write. Figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace
{
// Masks a pass asks for, with and without an additional format: the keys of one mesh's format.
constexpr uint32_t kMasks[] = {0x01, 0x03, 0x09, 0x0B, 0x0F, 0x19, 0x1B, 0x8B};
constexpr int kDraws = 1024;

struct DeviceScope
{
    DeviceScope() : device(CreateGfxDeviceNull()) { SetGfxDevice(device); }
    ~DeviceScope()
    {
        SetGfxDevice(nullptr);
        VELKA_DELETE(device, kMemGfxDevice);
    }
    GfxDevice* device;
};

std::vector<uint32_t> DrawSequence()
{
    std::vector<uint32_t> draws(kDraws);
    uint32_t state = 12345;
    for (uint32_t& d : draws)
    {
        state = state * 1664525u + 1013904223u;
        d = (state >> 16) % (2 * std::size(kMasks));
    }
    return draws;
}

void BM_VertexFormatDeclarationLookup(benchmark::State& state)
{
    DeviceScope scope;
    VertexFormatCache cache;
    VertexFormat* format = cache.GetVertexFormat(0x9Fu);
    VertexFormat* extra = cache.GetVertexFormat(0x04u);
    const std::vector<uint32_t> draws = DrawSequence();
    for (uint32_t d : draws)
        format->GetVertexDeclaration(kMasks[d % std::size(kMasks)], d >= std::size(kMasks) ? extra : nullptr);
    for (auto _ : state)
        for (uint32_t d : draws)
            benchmark::DoNotOptimize(format->GetVertexDeclaration(kMasks[d % std::size(kMasks)], d >= std::size(kMasks) ? extra : nullptr));
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_VertexFormatDeclarationLookup);

void BM_SortedVectorSearchReference(benchmark::State& state)
{
    // The same keys (additional id, mask) in a sorted vector, found with lower_bound.
    std::vector<std::pair<uint64_t, void*>> entries;
    for (uint32_t id : {0u, 2u})
        for (uint32_t mask : kMasks)
            entries.push_back({(uint64_t(id) << 32) | mask, reinterpret_cast<void*>(uintptr_t(entries.size() + 1))});
    std::sort(entries.begin(), entries.end());
    const std::vector<uint32_t> draws = DrawSequence();
    for (auto _ : state)
        for (uint32_t d : draws)
        {
            const uint64_t key = (uint64_t(d >= std::size(kMasks) ? 2u : 0u) << 32) | kMasks[d % std::size(kMasks)];
            auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const auto& e, uint64_t k) { return e.first < k; });
            benchmark::DoNotOptimize(it != entries.end() && it->first == key ? it->second : nullptr);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}
BENCHMARK(BM_SortedVectorSearchReference);

constexpr uint32_t kVertices = 10000;
constexpr uint32_t kChannels = 0xDFu; // position, normal, colour, uv0, uv1, tangent

struct CopyFixture
{
    VertexData source;
    VertexData destination;
    CopyFixture()
    {
        source.Resize(kVertices, kChannels, 0, kVertexStreamsDefault, kVertexChannelsDefault);
        destination.Resize(kVertices, kChannels, 0, kVertexStreamsSkinned, kVertexChannelsDefault);
        for (size_t b = 0; b < source.GetDataSize(); ++b)
            source.GetDataPtr()[b] = uint8_t(b * 31 + 7);
    }
};

void BM_CopyVertexChannels(benchmark::State& state)
{
    CopyFixture f;
    for (auto _ : state)
    {
        CopyVertexDataChannels(kVertices, kChannels, f.source, f.destination);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_CopyVertexChannels);

void BM_StridedCopyReference(benchmark::State& state)
{
    CopyFixture f;
    struct Channel
    {
        const uint8_t* from;
        size_t fromStride;
        uint8_t* to;
        size_t toStride;
        size_t size;
    };
    std::vector<Channel> channels;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (kChannels & (1u << i))
            channels.push_back({f.source.GetChannelPointer(ShaderChannel(i)), f.source.GetChannelStride(ShaderChannel(i)),
                                f.destination.GetChannelPointer(ShaderChannel(i)), f.destination.GetChannelStride(ShaderChannel(i)),
                                size_t(GetChannelSize(f.source.GetChannel(i)))});
    for (auto _ : state)
    {
        for (const Channel& c : channels)
        {
            const uint8_t* from = c.from;
            uint8_t* to = c.to;
            for (uint32_t v = 0; v < kVertices; ++v, from += c.fromStride, to += c.toStride)
                std::memcpy(to, from, c.size);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}
BENCHMARK(BM_StridedCopyReference);

constexpr uint32_t kUploadIndices = 60000;

// One core 4.5 device for the whole run, made on first use.
GfxDeviceGLES& MesaDevice()
{
    static GfxDeviceGLES* s_Device = [] {
        setenv("LP_NUM_THREADS", "2", 0);
        InstallHookRows(GfxDeviceOpenGLHookRows());
        auto* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        if (device == nullptr || device->GetOpenGLLevel() != 13)
        {
            std::fprintf(stderr, "Mesh benchmarks: no core 4.5 device on EGL\n");
            std::abort();
        }
        return device;
    }();
    return *s_Device;
}

// The 10,000-vertex mesh on the GL device, with a started scene around it.
struct UploadFixture
{
    Mesh* mesh = nullptr;
    UploadFixture()
    {
        SetGfxDevice(&MesaDevice());
        GetVertexFormatCache().ClearDeclarations();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh});
        mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->ResizeVertices(kVertices, kChannels);
        for (size_t b = 0; b < mesh->GetVertexDataSize(); ++b)
            mesh->GetVertexDataPointer()[b] = uint8_t(b * 31 + 7);
        std::vector<uint16_t> indices(kUploadIndices);
        for (uint32_t i = 0; i < kUploadIndices; ++i)
            indices[i] = uint16_t((i / 3 + i % 3) % kVertices);
        mesh->SetSubMeshes({indices}, {kPrimitiveTriangles});
    }
    ~UploadFixture()
    {
        ResetScene();
        GetVertexFormatCache().ClearDeclarations();
        MesaDevice().FinishGpuWork();
        SetGfxDevice(nullptr);
    }
    void Upload()
    {
        MeshBuffers buffers;
        if (!mesh->GetMeshBuffers(buffers, kChannels, nullptr, false) || buffers.streamCount != 1)
        {
            std::fprintf(stderr, "Mesh benchmarks: the mesh did not upload\n");
            std::abort();
        }
        benchmark::DoNotOptimize(buffers.declaration);
    }
    size_t VertexBytes() const { return mesh->GetVertexDataSize(); }
};

void SetUploadBytes(benchmark::State& state, size_t bytes) { state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes)); }

void BM_MeshUploadFreshBuffers(benchmark::State& state)
{
    UploadFixture f;
    for (auto _ : state)
    {
        f.mesh->UnloadFromGfxDevice();
        f.Upload();
        MesaDevice().EndFrame();
    }
    SetUploadBytes(state, f.VertexBytes() + kUploadIndices * 2);
}
BENCHMARK(BM_MeshUploadFreshBuffers)->Unit(benchmark::kMicrosecond);

void BM_RawBufferDataFreshReference(benchmark::State& state)
{
    // The same vertex block and indices, each into a buffer made for it.
    UploadFixture f;
    const uint8_t* vertices = f.mesh->GetVertexDataPointer();
    const size_t vertexBytes = size_t(f.mesh->GetVertexData().GetStream(0).stride) * kVertices;
    const uint8_t* indices = f.mesh->GetIndexBuffer().data();
    const GLESEntryPointTable& gl = MesaDevice().GetApi().gl;
    for (auto _ : state)
    {
        GLuint names[2];
        gl.glGenBuffers(2, names);
        gl.glBindBuffer(GL_ARRAY_BUFFER, names[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ARRAY_BUFFER, names[1]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(kUploadIndices * 2), indices, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glDeleteBuffers(2, names);
        MesaDevice().EndFrame();
    }
    MesaDevice().GetApi().Invalidate(MesaDevice().GetContextTable());
    SetUploadBytes(state, vertexBytes + kUploadIndices * 2);
}
BENCHMARK(BM_RawBufferDataFreshReference)->Unit(benchmark::kMicrosecond);

void BM_MeshVertexReupload(benchmark::State& state)
{
    UploadFixture f;
    f.Upload();
    for (auto _ : state)
    {
        // Same count and channels: the vertices go up again. Marking them
        // (a copy of the block) is not part of the upload.
        state.PauseTiming();
        f.mesh->ResizeVertices(kVertices, kChannels);
        state.ResumeTiming();
        f.Upload();
        MesaDevice().EndFrame();
    }
    SetUploadBytes(state, f.VertexBytes());
}
BENCHMARK(BM_MeshVertexReupload)->Unit(benchmark::kMicrosecond);

void BM_RawBufferDataReuploadReference(benchmark::State& state)
{
    UploadFixture f;
    const uint8_t* vertices = f.mesh->GetVertexDataPointer();
    const size_t vertexBytes = size_t(f.mesh->GetVertexData().GetStream(0).stride) * kVertices;
    const GLESEntryPointTable& gl = MesaDevice().GetApi().gl;
    GLuint name = 0;
    gl.glGenBuffers(1, &name);
    gl.glBindBuffer(GL_ARRAY_BUFFER, name);
    for (auto _ : state)
    {
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertexBytes), vertices, GL_STATIC_DRAW);
        MesaDevice().EndFrame();
    }
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glDeleteBuffers(1, &name);
    MesaDevice().GetApi().Invalidate(MesaDevice().GetContextTable());
    SetUploadBytes(state, vertexBytes);
}
BENCHMARK(BM_RawBufferDataReuploadReference)->Unit(benchmark::kMicrosecond);
} // namespace
