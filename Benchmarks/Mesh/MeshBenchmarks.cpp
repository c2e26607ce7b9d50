// The per-draw declaration lookup of the vertex-format cache against a plain
// binary search over a sorted vector of the same keys, and CopyVertexChannels
// for a 10,000-vertex mesh (position, normal, tangent, colour, two UV sets)
// from the interleaved layout into the skinned two-stream one, against a
// hand-written strided copy of the same channels. Figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Meshes/VertexFormat.h"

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
} // namespace
