// The Direct3D 12 device's frame (clear the back buffer through the current
// list, present in batch mode) against a raw loop on the same vkd3d device
// doing the same transition, clear, present and queue signal with its own
// list; and the device's upload carving against a bump allocator over one
// mapped page. Both pairs run in the same process on the software device.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Benchmarks/GfxDevice/D3D12BenchmarkDevice.h"
#include "Benchmarks/GfxDevice/D3D12BenchmarkWindow.h"
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Handles.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
// Runs two pairs of benchmarks on one lazily built session that owns a window and a device. The
// first pair clears and presents frames: one through the device's own list and PresentFrame, the
// other with its own allocators, list, fence and descriptor heap, but on the device's queue and
// swap chain. The second pair carves the same sequence of sizes out of upload memory, once from
// the pages the device's list hands out and once from a single mapped buffer. Each benchmark skips
// itself when the session has no device.
constexpr int kFrames = 1000;
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 64;
constexpr int kAllocations = 10000;


struct Session
{
    GfxDeviceD3D12* device = nullptr;
    HWND window = nullptr;
    Session()
    {
        window = CreateD3D12BenchmarkWindow(u"D3D12FrameBenchmark", kWidth, kHeight);
        device = CreateD3D12BenchmarkDevice(window, kWidth, kHeight);
    }
    // The device is deleted before the window, since its swap chain presents to that window.
    ~Session()
    {
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
        DestroyWindow(window);
    }
};

Session& GetSession()
{
    static Session session;
    return session;
}

void BM_DeviceClearAndPresent(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    GfxDeviceD3D12& device = *session.device;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // The list and back buffer are looked up inside the loop, because PresentFrame ends
            // the frame they were fetched for.
            D3D12CommandList* list = device.GetCurrentCommandList();
            ID3D12Resource* buffer = device.GetSwapChain().GetColorSurface(0).resource;
            // The clear needs the buffer in the render target state, so this has to be recorded
            // first.
            list->TransitionResource(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET);
            D3D12_CPU_DESCRIPTOR_HANDLE rtv = list->GetRtvHeap()->CPUAt(0);
            GetD3D12Device()->CreateRenderTargetView(buffer, nullptr, rtv);
            list->GetList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
            device.PresentFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DeviceClearAndPresent)->Unit(benchmark::kMillisecond);

void BM_RawClearAndPresent(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    ID3D12Device* d3d = GetD3D12Device();
    ID3D12CommandQueue* queue = GetD3D12CommandQueue();
    // An allocator may be reset only once the GPU has finished the commands in it, so three of
    // them let three frames overlap.
    ID3D12CommandAllocator* allocators[3] = {};
    ID3D12GraphicsCommandList* list = nullptr;
    for (ID3D12CommandAllocator*& allocator : allocators)
        d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, reinterpret_cast<void**>(&allocator));
    d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocators[0], nullptr, IID_ID3D12GraphicsCommandList,
                           reinterpret_cast<void**>(&list));
    // A new list starts out recording. Closing it here lets every frame, the first included, begin
    // with the same Reset, which needs a closed list.
    list->Close();
    ID3D12Fence* fence = nullptr;
    d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&fence));
    // An auto-reset event that starts unsignalled: each wait that succeeds also clears it for the
    // next one.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // One slot is enough for all frames, because a render target descriptor is read when the clear
    // is recorded, not when the GPU runs it.
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
    ID3D12DescriptorHeap* heap = nullptr;
    d3d->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap));
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = heap->GetCPUDescriptorHandleForHeapStart();
    IDXGISwapChain3* swapChain = session.device->GetSwapChain().GetSwapChain();
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Counts the frames signalled so far; it is both the last fence value and the source of the
    // allocator index.
    uint64_t value = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            // Three frames in flight at most, as the device keeps them.
            if (value >= 2 && fence->GetCompletedValue() < value - 2)
            {
                // The test for value >= 2 comes first because the subtraction is unsigned: at 0 it
                // would wrap to a huge number and the wait would never end.
                fence->SetEventOnCompletion(value - 2, event);
                WaitForSingleObject(event, INFINITE);
            }
            // With value 5 this picks allocator 2, last used when value was 2 by the frame that
            // signalled 3. That is exactly the 5 - 2 waited for above, so its commands are done
            // and the reset is allowed.
            ID3D12CommandAllocator* allocator = allocators[value % 3];
            allocator->Reset();
            list->Reset(allocator, nullptr);
            ID3D12Resource* buffer = nullptr;
            // GetBuffer adds a reference, which the Release at the end of the frame gives back;
            // the swap chain keeps its own.
            swapChain->GetBuffer(swapChain->GetCurrentBackBufferIndex(), IID_ID3D12Resource, reinterpret_cast<void**>(&buffer));
            d3d->CreateRenderTargetView(buffer, nullptr, rtv);
            D3D12_RESOURCE_BARRIER barrier = {};
            barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
            barrier.Transition.pResource = buffer;
            barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
            barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_COMMON;
            barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_RENDER_TARGET;
            list->ResourceBarrier(1, &barrier);
            list->ClearRenderTargetView(rtv, colour, 0, nullptr);
            // The same barrier is turned round, since a buffer must be back in the common state,
            // which is also the present state, before it is presented.
            barrier.Transition.StateBefore = D3D12_RESOURCE_STATE_RENDER_TARGET;
            barrier.Transition.StateAfter = D3D12_RESOURCE_STATE_COMMON;
            list->ResourceBarrier(1, &barrier);
            list->Close();
            ID3D12CommandList* lists[] = {list};
            queue->ExecuteCommandLists(1, lists);
            DXGI_PRESENT_PARAMETERS parameters = {};
            // A sync interval of 0 presents without waiting for a vertical blank, so the display
            // rate does not cap the loop.
            swapChain->Present1(0, DXGI_PRESENT_RESTART, &parameters);
            // The count goes up before the signal, so the first frame signals 1 and stays distinct
            // from the fence's initial 0.
            queue->Signal(fence, ++value);
            buffer->Release();
        }
    }
    // Waits for the last frame, outside the timing, because the list and allocators released below
    // must no longer be in use by the GPU.
    fence->SetEventOnCompletion(value, event);
    WaitForSingleObject(event, INFINITE);
    state.SetItemsProcessed(state.iterations() * kFrames);
    CloseHandle(event);
    heap->Release();
    fence->Release();
    list->Release();
    for (ID3D12CommandAllocator* allocator : allocators)
        allocator->Release();
}
BENCHMARK(BM_RawClearAndPresent)->Unit(benchmark::kMillisecond);

// Cycles through 16, 40, 64, 88, 112, 136 and 160 bytes. Some of these are not multiples of 16, so
// the rounding in the carving loops has work to do.
size_t Sizes(int i) { return 16 + size_t(i % 7) * 24; }

void BM_DeviceUploadCarving(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    GfxDeviceD3D12& device = *session.device;
    uint64_t sink = 0;
    // One list serves all iterations, as nothing in the timed loop executes it.
    D3D12CommandList* list = device.GetCurrentCommandList();
    for (auto _ : state)
    {
        for (int i = 0; i < kAllocations; ++i)
        {
            size_t size = Sizes(i);
            D3D12UploadPage* page = list->AllocateUpload(device, size, 16, false);
            // AllocateUpload supplies the page, while the caller rounds the offset and advances
            // used. After sizes 16 and 40 on one page used is 56, so the third block starts at (56
            // + 15) & ~15 = 64.
            size_t offset = (page->used + 15) & ~size_t(15);
            page->used = offset + size;
            // Summing the addresses gives the carving a visible result, so the optimiser cannot
            // drop it.
            sink += reinterpret_cast<uintptr_t>(page->cpuAddress + offset);
        }
        // The list's pages start again empty, as the bump allocator's page.
        for (D3D12UploadPage* page : list->GetUploadPages())
            page->used = 0;
    }
    device.ExecuteCommandList(list, GfxDeviceD3D12::kExecuteRecycle);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kAllocations);
}
BENCHMARK(BM_DeviceUploadCarving);

void BM_BumpAllocatorCarving(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device");
        return;
    }
    // One pass fits: seven sizes take 640 bytes once aligned, so 10,000 allocations end at 914,136
    // bytes, below the 2,097,152 here. Raising kAllocations or the sizes needs this checked again,
    // since the loop has no bounds test.
    ID3D12Resource* resource = D3D12CreateUploadResource(GetD3D12Device(), 2 * 1024 * 1024);
    void* mapped = nullptr;
    // An empty range tells the driver that the CPU will not read the memory.
    D3D12_RANGE nothingRead = {0, 0};
    resource->Map(0, &nothingRead, &mapped);
    uint8_t* base = static_cast<uint8_t*>(mapped);
    uint64_t sink = 0;
    for (auto _ : state)
    {
        // Starting from 0 in each iteration matches the device loop, which empties its pages.
        size_t used = 0;
        for (int i = 0; i < kAllocations; ++i)
        {
            size_t size = Sizes(i);
            size_t offset = (used + 15) & ~size_t(15);
            used = offset + size;
            sink += reinterpret_cast<uintptr_t>(base + offset);
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kAllocations);
    // No GPU command ever used this buffer, so it can be released without a fence wait.
    resource->Unmap(0, nullptr);
    resource->Release();
}
BENCHMARK(BM_BumpAllocatorCarving);
} // namespace
