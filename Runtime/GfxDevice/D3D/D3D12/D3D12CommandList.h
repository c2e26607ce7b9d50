#pragma once
// A Direct3D 12 command list of the device: its allocator, the main list,
// the fix-up list that moves resources into the states the main list needs
// first, the list's own resource-state map, upload pages, shader-visible
// heap pools and render-target heaps. Reused only after the fence value of
// its submission has completed (the device's part).
//
// Threading: only the thread that owns the real device. Ownership: the
// list owns everything it creates; pages belong to the device's page source.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12ResourceStates.h"

// Upload memory carved by bumping the used offset; mapped once.
struct D3D12UploadPage
{
    size_t capacity = 0;
    size_t used = 0;
    ID3D12Resource* resource = nullptr;
    uint8_t* cpuAddress = nullptr;
};

// Where a list's upload pages come from (the device): a page with at least
// size free bytes, or null when refused.
class D3D12UploadPageSource
{
public:
    virtual D3D12UploadPage* AcquireUploadPage(size_t size, bool force) = 0;

protected:
    ~D3D12UploadPageSource() = default;
};

enum D3D12RecordingState : uint32_t
{
    kD3D12ListEmpty = 0,
    kD3D12ListHasCommands = 1,
    kD3D12ListSubmitted = 2
};

// One transition barrier for a subresource (or all of them).
void TransitionBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                       UINT subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);

class D3D12CommandList
{
public:
    // The allocator, the fix-up list (closed at once) and the main list on
    // the device; null when any of them fails.
    static D3D12CommandList* Create(ID3D12Device* device);

    // Takes one reference of each; the fix-up list must be closed already.
    // The device makes the shader-visible heaps and upload buffers.
    D3D12CommandList(ID3D12Device* device, ID3D12CommandAllocator* allocator, ID3D12GraphicsCommandList* fixup,
                     ID3D12GraphicsCommandList* main);
    virtual ~D3D12CommandList();
    D3D12CommandList(const D3D12CommandList&) = delete;
    D3D12CommandList& operator=(const D3D12CommandList&) = delete;

    // True for lists the device files apart from the pool's (none here).
    virtual bool IsPendingKind() const { return false; }
    // Clears the bound state and returns heaps and upload buffers to their pools.
    virtual void ResetState();

    // The main list, marked as having commands.
    ID3D12GraphicsCommandList* GetList();
    void TransitionResource(ID3D12Resource* resource, D3D12_RESOURCE_STATES state);
    // The first page that fits size (after rounding its used bytes up to the
    // alignment, when one is given), else a new one from the source.
    D3D12UploadPage* AllocateUpload(D3D12UploadPageSource& source, size_t size, size_t alignment, bool force)
    {
        // Inline: it runs for every small upload of a frame.
        for (D3D12UploadPage* page : m_UploadPages)
        {
            size_t used = page->used;
            if (alignment != 0)
                used = (alignment & (alignment - 1)) == 0 ? (used + alignment - 1) & ~(alignment - 1)
                                                          : (used + alignment - 1) / alignment * alignment;
            if (used + size <= page->capacity)
                return page;
        }
        return AllocateUploadPage(source, size, force);
    }
    bool Submit(ID3D12CommandQueue* queue, D3D12ResourceStateMap& deviceStates);
    // Only for a submitted list.
    void Reset();

    D3D12RecordingState GetState() const { return m_State; }
    ID3D12GraphicsCommandList* GetMainList() const { return m_Main; }
    ID3D12GraphicsCommandList* GetFixupList() const { return m_Fixup; }
    const D3D12ListResourceStateMap& GetResourceStates() const { return m_ResourceStates; }
    std::vector<D3D12UploadPage*>& GetUploadPages() { return m_UploadPages; }
    D3D12DescriptorHeapPool& GetCbvSrvUavPool() { return m_CbvSrvUavPool; }
    D3D12DescriptorHeapPool& GetSamplerPool() { return m_SamplerPool; }
    D3D12UploadBufferPool& GetUploadBufferPool() { return m_UploadBufferPool; }
    D3D12DescriptorHeap* GetRtvHeap() const { return m_RtvHeap; }
    D3D12DescriptorHeap* GetDsvHeap() const { return m_DsvHeap; }

    // Draw-state application (D3D12DrawState.cpp): records only what differs
    // from the applied copy. ApplyDrawState without bindings sets targets,
    // viewport, scissor and stencil reference only (a clear). Both Apply
    // answer false when the draw or dispatch cannot run (no pipeline state
    // object or no descriptor heap), and the caller skips it.
    bool ApplyDrawState(const D3D12DrawContext& context, const D3D12GraphicsState& wanted, const D3D12BindingBlock* bindings);
    bool ApplyComputeState(const D3D12DrawContext& context, const D3D12ComputeState& wanted, const D3D12BindingBlock& bindings);
    // flags: GfxClearFlags; the rectangle is the wanted viewport.
    void ClearTargets(const D3D12DrawContext& context, const D3D12GraphicsState& wanted, uint32_t flags, const float color[4], float depth,
                      uint8_t stencil);
    const D3D12GraphicsState& GetAppliedGraphicsState() const { return m_AppliedGraphics; }
    // A surface about to be freed: targets applied with it are set again
    // on the next draw (a new surface may take its address).
    void ForgetAppliedRenderTargets(const D3D12RenderSurface* surface)
    {
        D3D12RenderTargets& targets = m_AppliedGraphics.targets;
        bool found = targets.depth == surface;
        for (const D3D12RenderSurface* color : targets.color)
            found = found || color == surface;
        if (found)
            memset(&targets, 0, sizeof(targets));
    }
    const D3D12ComputeState& GetAppliedComputeState() const { return m_AppliedCompute; }

    // The heaps last bound with SetDescriptorHeaps on this list.
    D3D12DescriptorHeap* m_CurrentCbvSrvUavHeap = nullptr;
    D3D12DescriptorHeap* m_CurrentSamplerHeap = nullptr;

private:
    D3D12UploadPage* AllocateUploadPage(D3D12UploadPageSource& source, size_t size, bool force);
    void SetRenderTargets(const D3D12DrawContext& context, const D3D12GraphicsState& wanted);
    bool BindTables(const D3D12DrawContext& context, const D3D12RootSignature& record, const D3D12BindingBlock& bindings, bool compute);

    D3D12GraphicsState m_AppliedGraphics;
    D3D12ComputeState m_AppliedCompute;
    // The cache's answer for the last graphics key, while the cache's
    // generation stays the same.
    D3D12PipelineKey m_ResolvedKey = {};
    ID3D12PipelineState* m_ResolvedPipeline = nullptr;
    uint64_t m_ResolvedGeneration = 0;

    ID3D12CommandAllocator* m_Allocator;
    ID3D12GraphicsCommandList* m_Main;
    D3D12RecordingState m_State = kD3D12ListEmpty;
    ID3D12GraphicsCommandList* m_Fixup;
    D3D12ListResourceStateMap m_ResourceStates;
    std::vector<D3D12UploadPage*> m_UploadPages;
    D3D12DescriptorHeap* m_RtvHeap = nullptr;
    D3D12DescriptorHeap* m_DsvHeap = nullptr;
    D3D12DescriptorHeapPool m_CbvSrvUavPool;
    D3D12DescriptorHeapPool m_SamplerPool;
    D3D12UploadBufferPool m_UploadBufferPool;
};
