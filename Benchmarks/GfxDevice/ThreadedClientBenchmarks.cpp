// The threaded client against the device it wraps, in the same run: the
// main thread's cost of one recorded draw (state, matrices, DrawBuffers),
// the throughput of 100,000 draws on two threads when the device spends
// about 1 us per draw, and 20 MiB streamed through the ring against memcpy.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"

namespace
{
// Counting only; each draw may spin as long as a real device would work.
class SpinningDevice : public RecordingGfxDevice
{
public:
    SpinningDevice() { SetCountingOnly(true); }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        while (s_Hold.load(std::memory_order_acquire))
            std::this_thread::yield();
        if (s_SpinNanoseconds == 0)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(s_SpinNanoseconds);
        while (std::chrono::steady_clock::now() < until)
        {
        }
    }
    static inline long s_SpinNanoseconds = 0;
    // While set, a draw does not return: the render thread is busy.
    static inline std::atomic<bool> s_Hold{false};
};

GfxDevice* MakeSpinningDevice(int, bool) { return VELKA_NEW(SpinningDevice, kMemGfxDevice)(); }

GfxDevice* MakeClient()
{
    SetRealGfxDeviceMakerForTests(&MakeSpinningDevice);
    GfxDevice* client = CreateClientGfxDevice(kGfxRendererD3D11, kGfxCreateThreaded);
    SetRealGfxDeviceMakerForTests(nullptr);
    return client;
}

void DestroyClient(GfxDevice* client)
{
    VELKA_DELETE(client, kMemGfxDevice);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

struct DrawSetup
{
    explicit DrawSetup(GfxDevice& d) : device(d)
    {
        GfxBlendState blendDesc{};
        blendDesc.renderTargetWriteMask = 15;
        blend = d.CreateBlendState(blendDesc);
        GfxDepthState depthDesc{true, 4};
        depth = d.CreateDepthState(depthDesc);
        vb = d.CreateVertexBuffer();
        std::vector<uint8_t> bytes(240, 1);
        d.UpdateVertexBuffer(vb, 0, 0, int(bytes.size()), bytes.data(), 0);
        VertexChannelsLayout layout{};
        declaration = d.GetVertexDeclaration(layout);
        world.SetIdentity();
        view.SetIdentity();
    }
    ~DrawSetup() { device.DeleteVertexBuffer(vb); }

    void Draw(int i)
    {
        device.SetBlendState(blend);
        device.SetDepthState(depth);
        world[12] = float(i);
        device.SetWorldMatrix(world);
        device.SetViewMatrix(view);
        const VertexStreamSource streams[1] = {{vb, 24}};
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 10, 0};
        device.DrawBuffers(nullptr, streams, 1, &range, 1, declaration, channels);
    }

    GfxDevice& device;
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    VertexBuffer* vb;
    VertexDeclaration* declaration;
    ChannelAssigns channels{};
    Matrix4x4f world, view;
};

void BM_DrawDirect(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = 0;
    SpinningDevice device;
    DrawSetup setup(device);
    int i = 0;
    for (auto _ : state)
        setup.Draw(i++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawDirect);

void BM_DrawThroughThreadedClient(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = 0;
    GfxDevice* client = MakeClient();
    {
        DrawSetup setup(*client);
        int i = 0;
        for (auto _ : state)
            setup.Draw(i++);
        client->FinishRendering();
    }
    DestroyClient(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawThroughThreadedClient);

// The main thread's own cost per draw, without the ring as the bottleneck:
// draws are timed in batches of kDrawsPerBatch (about 2.3 MiB of commands,
// well inside the 8 MiB ring, so the writer never waits for room); between
// batches the timer stops while FinishRendering lets the render thread
// catch up. The render thread decodes and replays every draw on the
// counting device meanwhile, so the two threads still share the ring's
// cache lines as in use. BM_DrawThroughThreadedClient above is bound by
// whichever thread is slower.
constexpr int kDrawsPerBatch = 8192;

void BM_DrawThroughThreadedClientBatched(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = 0;
    GfxDevice* client = MakeClient();
    {
        DrawSetup setup(*client);
        client->FinishRendering();
        int i = 0;
        for (auto _ : state)
        {
            setup.Draw(i++);
            if (i % kDrawsPerBatch == 0)
            {
                state.PauseTiming();
                client->FinishRendering();
                state.ResumeTiming();
            }
        }
        client->FinishRendering();
    }
    DestroyClient(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawThroughThreadedClientBatched);

// The same batches while the render thread is busy: it holds in the first
// draw of each batch until the batch is written, as a render thread waiting
// for the GPU would, so the main thread writes the ring alone. This is the
// main thread's cost of the commands themselves.
void BM_DrawThroughThreadedClientRenderThreadBusy(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = 0;
    GfxDevice* client = MakeClient();
    {
        DrawSetup setup(*client);
        client->FinishRendering();
        SpinningDevice::s_Hold.store(true);
        int i = 0;
        for (auto _ : state)
        {
            setup.Draw(i++);
            if (i % kDrawsPerBatch == 0)
            {
                state.PauseTiming();
                SpinningDevice::s_Hold.store(false);
                client->FinishRendering();
                SpinningDevice::s_Hold.store(true);
                state.ResumeTiming();
            }
        }
        SpinningDevice::s_Hold.store(false);
        client->FinishRendering();
    }
    DestroyClient(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawThroughThreadedClientRenderThreadBusy);

constexpr int kThroughputDraws = 100000;

void BM_HundredThousandSpinningDrawsDirect(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = state.range(0);
    SpinningDevice device;
    DrawSetup setup(device);
    for (auto _ : state)
        for (int i = 0; i < kThroughputDraws; ++i)
        {
            setup.Draw(i);
            // The caller's own work per draw, the same in both runs.
            benchmark::DoNotOptimize(i);
        }
    SpinningDevice::s_SpinNanoseconds = 0;
    state.SetItemsProcessed(state.iterations() * kThroughputDraws);
}
BENCHMARK(BM_HundredThousandSpinningDrawsDirect)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HundredThousandSpinningDrawsThreaded(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = state.range(0);
    GfxDevice* client = MakeClient();
    {
        DrawSetup setup(*client);
        for (auto _ : state)
        {
            for (int i = 0; i < kThroughputDraws; ++i)
            {
                setup.Draw(i);
                benchmark::DoNotOptimize(i);
            }
            client->FinishRendering();
        }
    }
    DestroyClient(client);
    SpinningDevice::s_SpinNanoseconds = 0;
    state.SetItemsProcessed(state.iterations() * kThroughputDraws);
}
BENCHMARK(BM_HundredThousandSpinningDrawsThreaded)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t kStreamBytes = 20u * 1024u * 1024u;

void BM_TwentyMiBThroughTheRing(benchmark::State& state)
{
    SpinningDevice::s_SpinNanoseconds = 0;
    GfxDevice* client = MakeClient();
    std::vector<uint8_t> data(kStreamBytes, 3);
    VertexBuffer* vb = client->CreateVertexBuffer();
    for (auto _ : state)
    {
        client->UpdateVertexBuffer(vb, 0, 0, int(data.size()), data.data(), 0);
        client->FinishRendering();
    }
    client->DeleteVertexBuffer(vb);
    DestroyClient(client);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(BM_TwentyMiBThroughTheRing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwentyMiBMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kStreamBytes, 3), destination(kStreamBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kStreamBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStreamBytes));
}
BENCHMARK(BM_TwentyMiBMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
