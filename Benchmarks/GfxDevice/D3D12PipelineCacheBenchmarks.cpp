// Pipeline-state cache lookups of 10,000 draws over 20 distinct keys
// against a plain std::unordered_map holding the same keys and objects with
// the same hash, in the same run. The keys' objects are made once on the
// software device before timing; the timed loops only look up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// Compares two ways of finding a pipeline state by key. On first use the session finds an adapter,
// makes a device, shaders and a root signature, and then asks the device layer's cache for one
// pipeline per key, storing each returned pointer in a plain map as well. It also fixes a
// pseudo-random order of key indices. Both benchmarks replay that order, so they look up the same
// keys in the same sequence.
constexpr int kDraws = 10000;
constexpr int kKeys = 20;

const char* const kVertexSource = "vs_4_0\noutput SV_Position 0 POSITION float o0 xyzw\ndcl_output_siv o0.xyzw, position\n"
                                  "mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)\nret\n";
const char* const kPixelSource = "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\n"
                                 "mov o0.xyzw, l(1.0, 0.2, 0.0, 1.0)\nret\n";

// Hashes the raw bytes of the key. Two keys that compare equal must therefore match in every byte,
// padding included, or a lookup misses. Pointers inside the key count by address, not by what they
// point to.
struct KeyHash
{
    size_t operator()(const D3D12PipelineKey& key) const noexcept
    {
        uint32_t hash = 0;
        MurmurHash3_x86_32(&key, sizeof(key), 0xdeadbeef, &hash);
        return hash;
    }
};

// Everything the lookups need, built in one go. The keys hold the addresses of vsCode, psCode and
// raster, so the session must not be copied or moved after construction; the function-local static
// guarantees a fixed place.
struct Session
{
    ID3D12Device* device = nullptr;
    ID3D12RootSignature* root = nullptr;
    AssembledD3DShader vs, ps;
    D3D12_SHADER_BYTECODE vsCode = {}, psCode = {};
    DeviceRasterState raster = {};
    std::vector<D3D12PipelineKey> keys;
    std::vector<int> order; // the key of each draw
    // Holds the same pointers the cache returned; the session does not release them through this
    // map.
    std::unordered_map<D3D12PipelineKey, ID3D12PipelineState*, KeyHash> plain;
    // Set at the very end of the constructor, so any early return leaves it false and both
    // benchmarks skip.
    bool ready = false;

    Session()
    {
        IDXGIFactory1* factory = nullptr;
        if (DXGILayerCreateFactory(0, IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)) != S_OK)
            return;
        // Ends when a device exists or the adapters run out. A matching adapter whose device
        // creation fails leaves device null, and the search moves on to the next index.
        for (UINT i = 0; device == nullptr; ++i)
        {
            IDXGIAdapter1* adapter = nullptr;
            if (factory->EnumAdapters1(i, &adapter) != S_OK)
                break;
            DXGI_ADAPTER_DESC1 desc = {};
            if (adapter->GetDesc1(&desc) == S_OK && desc.VendorId == 0x10005)
                D3D12LayerCreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&device));
            adapter->Release();
        }
        factory->Release();
        std::string error;
        if (device == nullptr || !AssembleD3DShader(kVertexSource, vs, error) || !AssembleD3DShader(kPixelSource, ps, error))
            return;
        // These point into the containers of vs and ps, which live as long as the session.
        vsCode = {vs.container.data(), vs.container.size()};
        psCode = {ps.container.data(), ps.container.size()};
        // An empty description is enough, because neither shader reads a resource or constant.
        D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
        ID3DBlob* blob = nullptr;
        if (D3D12LayerSerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, nullptr) != S_OK)
            return;
        HRESULT hr = device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                                 reinterpret_cast<void**>(&root));
        blob->Release();
        if (FAILED(hr))
            return;
        // Has to come before the first GetGraphicsPipelineState call below.
        InitPipelineStateCache();
        raster.sourceState.cullMode = kCullBack;
        for (int i = 0; i < kKeys; ++i)
        {
            D3D12PipelineKey key;
            key.rootSignature = root;
            key.shaders[0] = &vsCode;
            key.shaders[1] = &psCode;
            key.rasterState = &raster;
            key.renderTargetFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
            key.sampleCount = 1;
            key.cullOverride = -1;
            // The one field that differs between keys: the values 0 to 19 make 20 distinct keys
            // that share shaders and formats.
            key.extraDepthBias = float(i);
            // This first request is where the pipeline gets made, so the timed loop finds it
            // already present.
            ID3D12PipelineState* state = GetGraphicsPipelineState(device, key, {});
            if (state == nullptr)
                return;
            keys.push_back(key);
            plain.emplace(key, state);
        }
        uint32_t seed = 12345;
        for (int i = 0; i < kDraws; ++i)
        {
            // A linear congruential generator, wrapping modulo 2^32, whose fixed seed repeats the
            // same order in every run. The shift drops the low bits, which have short periods. The
            // first step gives 87,628,868, then 342,300 after the shift, and 342,300 % 20 picks
            // key 0.
            seed = seed * 1664525u + 1013904223u;
            order.push_back(int((seed >> 8) % kKeys));
        }
        ready = true;
    }
    ~Session()
    {
        // The cached pipelines go before the root signature and device they were made from. Both
        // pointers may be null after an early return.
        ClearPipelineStateCaches();
        if (root != nullptr)
            root->Release();
        if (device != nullptr)
            device->Release();
    }
};

Session& GetSession()
{
    static Session session;
    return session;
}

// The session, or null with the benchmark skipped where lavapipe is missing.
Session* GetReadySession(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.ready)
        return &session;
    state.SkipWithError("lavapipe is not available");
    return nullptr;
}

void PipelineCacheLookups(benchmark::State& state)
{
    Session* ready = GetReadySession(state);
    if (ready == nullptr)
        return;
    Session& session = *ready;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Each key was requested during set-up, so this measures hits. DoNotOptimize keeps the
            // otherwise unused result.
            ID3D12PipelineState* found = GetGraphicsPipelineState(session.device, session.keys[session.order[draw]], {});
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(PipelineCacheLookups);

void PlainUnorderedMapLookups(benchmark::State& state)
{
    Session* ready = GetReadySession(state);
    if (ready == nullptr)
        return;
    Session& session = *ready;
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            auto found = session.plain.find(session.keys[session.order[draw]]);
            // Each key is in the map, so a hit is expected; the test for end() still keeps a miss
            // from being dereferenced.
            ID3D12PipelineState* object = found != session.plain.end() ? found->second : nullptr;
            benchmark::DoNotOptimize(object);
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(PlainUnorderedMapLookups);
} // namespace
