#pragma once
// The Direct3D 12 device (renderer 18): the current command list and its
// pool, upload pages, the submission and frame fences, the device-wide
// resource states, and the frame's end. Drawing, state objects and
// resources answer as the null device does.
//
// Threading: the thread that owns the real device; no locks. Ownership:
// CreateGfxDeviceD3D12 answers a kMemGfxDevice object, or null after the
// loader printed why (everything then unloaded).
#include <cstdint>
#include <vector>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12ResourceStates.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

struct GraphicsCaps;

// Objects that wait for a fence value before they are free again. Entries
// are put in flight in increasing fence order.
template<class T>
class D3D12FencedPool
{
public:
    struct InFlight
    {
        uint64_t fenceValue;
        T* object;
    };

    D3D12FencedPool()
    {
        m_Free.reserve(8);
        m_InFlight.reserve(8);
    }
    // Frees the entries from the front up to the first later than completed.
    void Recycle(uint64_t completed)
    {
        size_t done = 0;
        while (done < m_InFlight.size() && m_InFlight[done].fenceValue <= completed)
            m_Free.push_back(m_InFlight[done++].object);
        m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + static_cast<std::ptrdiff_t>(done));
    }
    void PushInFlight(uint64_t fenceValue, T* object) { m_InFlight.push_back({fenceValue, object}); }
    std::vector<T*>& Free() { return m_Free; }
    const std::vector<InFlight>& GetInFlight() const { return m_InFlight; }

private:
    std::vector<T*> m_Free;
    std::vector<InFlight> m_InFlight;
};

// "force-multigpu" with a value: clamped to 1..4; otherwise 1. A value that
// is not a number reads as 0.
int D3D12GPUCountFromCommandLine();

class GfxDeviceD3D12 : public GfxDeviceNull, public D3D12UploadPageSource
{
public:
    static constexpr uint32_t kUploadBudgetBytes = 32u * 1024u * 1024u;
    static constexpr uint32_t kUploadPageGranularity = 1024u * 1024u;
    enum ExecuteFlags : uint32_t
    {
        kExecuteRecycle = 1u << 0,   // put the list in flight and take a new current one
        kExecuteNewCurrent = 1u << 1 // take a new current list
    };

    // Runs on the loaded device (LoadD3D12 succeeded).
    GfxDeviceD3D12();
    ~GfxDeviceD3D12() override;

    D3D12CommandList* AcquireCommandList();
    D3D12UploadPage* AcquireUploadPage(size_t size, bool force) override;
    void ReturnUploadPage(D3D12UploadPage* page, uint64_t fenceValue) { m_UploadPages.PushInFlight(fenceValue, page); }
    uint64_t ExecuteCommandList(D3D12CommandList* list, uint32_t flags);
    uint64_t ExecuteCommandListAndWait(D3D12CommandList* list);
    void AdvanceFrame();

    void SetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state);
    bool FindResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES& state) const;
    void ForgetResourceState(ID3D12Resource* resource);

    void BeforePluginEvent() override;
    void PresentFrame() override;
    int GetGPUCount() const override { return m_GPUCount; }
    int GetCurrentGPUIndex() const override { return m_CurrentGPUIndex; }
    void* GetNativeGfxDevice() override;
    // Programs (D3D12Shaders.cpp).
    void DestroyGpuProgram(GpuProgram* program) override;

    // The device while it lives (one per process), else null.
    static GfxDeviceD3D12* GetRunning();
    D3D12SwapChain& GetSwapChain() { return *m_SwapChain; }
    D3D12CommandList* GetCurrentCommandList() const { return m_CurrentList; }
    D3D12Fence& GetSubmissionFence() { return m_SubmissionFence; }
    D3D12Fence& GetFrameFence() { return m_FrameFence; }
    D3D12ResourceStateMap& GetResourceStates() { return m_ResourceStates; }
    ConstantBuffersD3D12& GetConstantBuffers() { return *m_ConstantBuffers; }
    D3D12RootSignatureCache& GetRootSignatureCache() { return *m_RootSignatures; }
    D3D12FencedPool<D3D12CommandList>& GetCommandListPool() { return m_CommandLists; }
    D3D12FencedPool<D3D12UploadPage>& GetUploadPagePool() { return m_UploadPages; }
    uint32_t GetUploadBytesAllocated() const { return m_UploadBytesAllocated; }
    D3D12DescriptorAllocator& GetDescriptorAllocator() { return *m_DescriptorAllocator; }
    // The null CBV, 2D SRV, buffer SRV and buffer UAV, in this order.
    const D3D12DescriptorAllocator::Descriptor& GetNullDescriptor(int index) const { return m_NullDescriptors[index]; }

private:
    void DestroyUploadPage(D3D12UploadPage* page);

    ID3D12Device* m_Device;
    ID3D12CommandQueue* m_Queue;
    ConstantBuffersD3D12* m_ConstantBuffers = nullptr;
    D3D12RootSignatureCache* m_RootSignatures = nullptr;
    D3D12DescriptorAllocator* m_DescriptorAllocator = nullptr;
    ID3D12CommandSignature* m_DrawIndirectSignature = nullptr;
    D3D12CommandList* m_CurrentList = nullptr;
    D3D12Fence m_SubmissionFence;
    D3D12Fence m_FrameFence;
    D3D12FencedPool<D3D12CommandList> m_SecondaryLists;
    D3D12FencedPool<D3D12CommandList> m_CommandLists;
    D3D12FencedPool<D3D12UploadPage> m_UploadPages;
    uint32_t m_UploadBytesAllocated = 0;
    D3D12ResourceStateMap m_ResourceStates;
    int m_GPUCount = 1;
    int m_CurrentGPUIndex = 0;
    D3D12DescriptorAllocator::Descriptor m_NullDescriptors[4];
    D3D12SwapChain* m_SwapChain = nullptr;
};

// Fills the capability record from the loaded device and prints the
// "Direct3D:" block.
void FillD3D12GraphicsCaps(GraphicsCaps& caps);

// The "WARNING: Running D3D12 in a 32-bit process!" line, for a process of
// the given pointer size in bytes: only a 32-bit process gets it.
const char* D3D12ProcessWidthWarning(size_t pointerBytes);
