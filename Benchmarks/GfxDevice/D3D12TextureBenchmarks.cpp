// Uploading 100 RGBA textures of 1024 x 1024 through the Direct3D 12
// device (footprint rows through its upload pages, the list run and waited
// for when the upload budget is spent) against a raw loop on the same vkd3d
// device doing the same footprint copies into the same resources from one
// mapped upload buffer of the same budget, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/Win32/Handles.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
// Times repeated uploads of one pixel block into a fixed set of textures. The device path calls
// UploadTexture2D for each texture id and then runs the current list. The raw path looks up the
// resources the device made for those ids and fills them with its own list, fence and mapped
// buffer. Both share one session, and both wait for the GPU inside the timed loop, so the figures
// cover the copies as well as the recording.
constexpr int kTextures = 100;
constexpr int kSide = 1024;
// The textures take ids 5000 to 5099. Both benchmarks use this range, which is how the raw one
// finds the device's resources.
constexpr TextureID kFirstId = 5000;

// Owns the device and the source pixels. It sets up no window or swap chain, as uploads present
// nothing.
struct TextureSession
{
    GfxDeviceD3D12* device = nullptr;
    std::vector<uint8_t> pixels;
    // Four bytes a pixel give 1024 * 1024 * 4 = 4,194,304 bytes. The byte pattern wraps at 256, so
    // index 20 holds 260 - 256 = 4.
    TextureSession() : pixels(static_cast<size_t>(kSide) * kSide * 4)
    {
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 13);
        InstallD3D12DeviceModules();
        // A busy machine's software driver may fall behind the player's wait limit.
        D3D12Fence::SetWaitLimit(10 * 60 * 1000);
        device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
    }
    ~TextureSession()
    {
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
    }
    // Sends the whole pixel block to the texture with this index, from 0 to 99. The first call for
    // an id also brings its resource into being; later calls find it there.
    void Upload(int index)
    {
        device->UploadTexture2D(kFirstId + static_cast<TextureID>(index), kTexDim2D, pixels.data(), static_cast<int>(pixels.size()), kSide,
                                kSide, kTexFormatRGBA32, 1, 0, static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    }
};

TextureSession& GetTextureSession()
{
    static TextureSession session;
    return session;
}

void BM_DeviceUploadTextures(benchmark::State& state)
{
    TextureSession& session = GetTextureSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    // The resources exist before timing: both loops measure uploads only.
    for (int i = 0; i < kTextures; ++i)
        session.Upload(i);
    // Finishes the set-up uploads, so that their cost does not leak into the first timed pass.
    session.device->ExecuteCommandListAndWait(session.device->GetCurrentCommandList());
    for (auto _ : state)
    {
        for (int i = 0; i < kTextures; ++i)
            session.Upload(i);
        session.device->ExecuteCommandListAndWait(session.device->GetCurrentCommandList());
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
    // One iteration moves 100 * 4,194,304 = 419,430,400 bytes. Row padding is not counted, so both
    // benchmarks report the same amount.
    state.SetBytesProcessed(state.iterations() * kTextures * static_cast<int64_t>(session.pixels.size()));
}
BENCHMARK(BM_DeviceUploadTextures)->Unit(benchmark::kMillisecond);

void BM_RawUploadTextures(benchmark::State& state)
{
    TextureSession& session = GetTextureSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    // The other benchmark may have been filtered out, so missing textures are made here. The
    // record lookup further down dereferences its result and relies on this.
    for (int i = 0; i < kTextures; ++i)
        if (FindD3D12TextureRecord(kFirstId + static_cast<TextureID>(i)) == nullptr)
            session.Upload(i);
    // The device's pending uploads must finish before a separate list writes to the same textures.
    session.device->ExecuteCommandListAndWait(session.device->GetCurrentCommandList());
    ID3D12Device* d3d = GetD3D12Device();
    ID3D12CommandQueue* queue = GetD3D12CommandQueue();
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, reinterpret_cast<void**>(&allocator));
    d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
                           reinterpret_cast<void**>(&list));
    // Lists are created recording; closing this one lets each iteration start with Reset.
    list->Close();
    ID3D12Fence* fence = nullptr;
    d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&fence));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Taking the device's own limit makes both loops stop and wait after a comparable amount of
    // data.
    const uint64_t budget = GfxDeviceD3D12::kUploadBudgetBytes;
    ID3D12Resource* upload = D3D12CreateUploadResource(d3d, budget);
    uint8_t* mapped = nullptr;
    const D3D12_RANGE nothing = {0, 0};
    upload->Map(0, &nothing, reinterpret_cast<void**>(&mapped));
    std::vector<ID3D12Resource*> targets;
    for (int i = 0; i < kTextures; ++i)
        targets.push_back(FindD3D12TextureRecord(kFirstId + static_cast<TextureID>(i))->resource);
    uint64_t value = 0;
    // Expects the list to be recording, and leaves it closed with the GPU finished. After that the
    // allocator can be reset and the upload buffer overwritten. The fence value grows by one per
    // call, so a wait cannot be met by an earlier batch.
    auto runAndWait = [&]() {
        list->Close();
        ID3D12CommandList* lists[] = {list};
        queue->ExecuteCommandLists(1, lists);
        queue->Signal(fence, ++value);
        fence->SetEventOnCompletion(value, event);
        WaitForSingleObject(event, INFINITE);
    };
    for (auto _ : state)
    {
        allocator->Reset();
        list->Reset(allocator, nullptr);
        uint64_t used = 0;
        for (ID3D12Resource* target : targets)
        {
            const D3D12_RESOURCE_DESC desc = target->GetDesc();
            D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
            UINT64 total = 0;
            // Gives the row pitch and total size for the first subresource as if it began at
            // offset 0. A row of 1024 * 4 = 4,096 bytes is already a multiple of the required 256,
            // so the pitch equals the source row.
            d3d->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
            // Direct3D 12 wants texture data in a buffer to start on a 512-byte boundary. An
            // offset of 4,194,304 already does; 4,194,305 would move up to 4,194,816.
            used = (used + 511) & ~uint64_t(511);
            // When the next texture would not fit, the batch so far has to finish first: a copy
            // reads the buffer when the GPU runs it, so writing from offset 0 any sooner would
            // corrupt queued textures.
            if (used + total > budget)
            {
                runAndWait();
                allocator->Reset();
                list->Reset(allocator, nullptr);
                used = 0;
            }
            // Copies row by row, because the footprint's pitch is free to be larger than the
            // tightly packed source row.
            for (int row = 0; row < kSide; ++row)
                std::memcpy(mapped + used + static_cast<size_t>(row) * footprint.Footprint.RowPitch,
                            session.pixels.data() + static_cast<size_t>(row) * kSide * 4, static_cast<size_t>(kSide) * 4);
            D3D12_TEXTURE_COPY_LOCATION to = {};
            to.pResource = target;
            to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            D3D12_TEXTURE_COPY_LOCATION from = {};
            from.pResource = upload;
            from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            from.PlacedFootprint = footprint;
            // The footprint was computed for offset 0, so the texture's real place in the buffer
            // is filled in here.
            from.PlacedFootprint.Offset = used;
            list->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
            used += total;
        }
        // Runs the last, usually partial batch, and closes the list for the next iteration's
        // Reset.
        runAndWait();
    }
    state.SetItemsProcessed(state.iterations() * kTextures);
    state.SetBytesProcessed(state.iterations() * kTextures * static_cast<int64_t>(session.pixels.size()));
    // The last runAndWait left the GPU idle, so the objects can go at once. The targets belong to
    // the device's texture records and are not released here.
    upload->Unmap(0, nullptr);
    upload->Release();
    CloseHandle(event);
    fence->Release();
    list->Release();
    allocator->Release();
}
BENCHMARK(BM_RawUploadTextures)->Unit(benchmark::kMillisecond);
} // namespace
