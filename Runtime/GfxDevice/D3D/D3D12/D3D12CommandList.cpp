/*
 * Records commands and submits them together with the barriers they depend on. TransitionResource
 * notes the state in which the list first needs a resource and the state it leaves it in. Submit
 * compares the first with the device-wide map, puts the differences into the fix-up list, runs
 * that ahead of the main list and writes the final states back. Reset then reopens the list for
 * the next recording. Both lists share one allocator, so they must never be open at the same time.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

// D3D12 rejects a transition between equal states, so TransitionResource and Submit compare them
// before calling this.
void TransitionBarrier(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                       UINT subresource)
{
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = subresource;
    barrier.Transition.StateBefore = before;
    barrier.Transition.StateAfter = after;
    list->ResourceBarrier(1, &barrier);
}

D3D12CommandList* D3D12CommandList::Create(ID3D12Device* device)
{
    ID3D12CommandAllocator* allocator = nullptr;
    if (FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                              reinterpret_cast<void**>(&allocator))))
        return nullptr;
    ID3D12GraphicsCommandList* fixup = nullptr;
    if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
                                         reinterpret_cast<void**>(&fixup))))
    {
        allocator->Release();
        return nullptr;
    }
    // A new list starts out open, and an allocator can serve just one open list. Closing this one
    // lets the main list be created on the same allocator.
    fixup->Close();
    ID3D12GraphicsCommandList* main = nullptr;
    if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_ID3D12GraphicsCommandList,
                                         reinterpret_cast<void**>(&main))))
    {
        fixup->Release();
        allocator->Release();
        return nullptr;
    }
    return VELKA_NEW(D3D12CommandList, kMemGfxDevice)(device, allocator, fixup, main);
}

D3D12CommandList::D3D12CommandList(ID3D12Device* device, ID3D12CommandAllocator* allocator, ID3D12GraphicsCommandList* fixup,
                                   ID3D12GraphicsCommandList* main)
    : m_Allocator(allocator)
    , m_Main(main)
    , m_Fixup(fixup)
    , m_CbvSrvUavPool(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12DescriptorHeapPool::kCbvSrvUavPerHeap)
    , m_SamplerPool(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12DescriptorHeapPool::kSamplersPerHeap)
{
    D3D12InitResourceStateMap(m_ResourceStates);
    // Without a device both heaps stay null, which the destructor allows for. D3D12 does not let
    // RTV and DSV heaps be shader-visible, hence the false.
    if (device != nullptr)
    {
        m_RtvHeap = VELKA_NEW(D3D12DescriptorHeap, kMemGfxDevice)();
        m_RtvHeap->Create(device, 8, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, false);
        m_DsvHeap = VELKA_NEW(D3D12DescriptorHeap, kMemGfxDevice)();
        m_DsvHeap->Create(device, 1, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, false);
    }
    ResetState();
}

D3D12CommandList::~D3D12CommandList()
{
    m_Fixup->Release();
    m_Main->Release();
    m_Allocator->Release();
    if (m_RtvHeap != nullptr)
        VELKA_DELETE(m_RtvHeap, kMemGfxDevice);
    if (m_DsvHeap != nullptr)
        VELKA_DELETE(m_DsvHeap, kMemGfxDevice);
}

void D3D12CommandList::ResetState()
{
    m_CbvSrvUavPool.ResetAll();
    m_SamplerPool.ResetAll();
    m_UploadBufferPool.ResetAll();
    // A rewound pool can hand out the same heap again. With the old pointers kept,
    // SelectDescriptorHeaps would see no change and skip SetDescriptorHeaps on a list that has
    // nothing bound.
    m_CurrentCbvSrvUavHeap = nullptr;
    m_CurrentSamplerHeap = nullptr;
    m_AppliedGraphics.Clear();
    m_AppliedCompute = D3D12ComputeState();
    m_ResolvedPipeline = nullptr;
}

ID3D12GraphicsCommandList* D3D12CommandList::GetList()
{
    if (m_State == kD3D12ListEmpty)
        m_State = kD3D12ListHasCommands;
    return m_Main;
}

// The first use records no barrier, since the earlier state is unknown until submission. Asking
// for COPY_DEST and then PIXEL_SHADER_RESOURCE records one barrier and leaves first = COPY_DEST,
// current = PIXEL_SHADER_RESOURCE.
void D3D12CommandList::TransitionResource(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    auto found = m_ResourceStates.find(resource);
    if (found == m_ResourceStates.end())
    {
        // The fix-up list moves it into this state at submission.
        uint16_t value = static_cast<uint16_t>(state);
        m_ResourceStates.resize(m_ResourceStates.size() + 1);
        m_ResourceStates.insert({resource, D3D12ListResourceState{value, value}});
        return;
    }
    if (found->second.current == static_cast<uint16_t>(state))
        return;
    TransitionBarrier(GetList(), resource, static_cast<D3D12_RESOURCE_STATES>(found->second.current), state);
    found->second.current = static_cast<uint16_t>(state);
}

D3D12UploadPage* D3D12CommandList::AllocateUploadPage(D3D12UploadPageSource& source, size_t size, bool force)
{
    D3D12UploadPage* page = source.AcquireUploadPage(size, force);
    if (page != nullptr)
        m_UploadPages.push_back(page);
    return page;
}

bool D3D12CommandList::Submit(ID3D12CommandQueue* queue, D3D12ResourceStateMap& deviceStates)
{
    if (m_State == kD3D12ListSubmitted)
        return false;
    // Must come before the fix-up list is reset, because that opens it on the shared allocator.
    m_Main->Close();
    bool fixupUsed = false;
    for (const auto& entry : m_ResourceStates)
    {
        auto found = deviceStates.find(entry.first);
        if (found == deviceStates.end())
            found = deviceStates.insert({entry.first, static_cast<uint16_t>(D3D12_RESOURCE_STATE_COMMON)}).first;
        if (found->second != entry.second.first)
        {
            if (!fixupUsed)
            {
                m_Fixup->Reset(m_Allocator, nullptr);
                fixupUsed = true;
            }
            TransitionBarrier(m_Fixup, entry.first, static_cast<D3D12_RESOURCE_STATES>(found->second),
                              static_cast<D3D12_RESOURCE_STATES>(entry.second.first));
        }
        // Later lists start from the state this one leaves. If the map says COMMON, first is
        // COPY_DEST and current is PIXEL_SHADER_RESOURCE, the fix-up list moves COMMON to
        // COPY_DEST and the map ends at PIXEL_SHADER_RESOURCE.
        found->second = entry.second.current;
    }
    if (fixupUsed)
    {
        m_Fixup->Close();
        ID3D12CommandList* lists[] = {m_Fixup, m_Main};
        queue->ExecuteCommandLists(2, lists);
    }
    else
    {
        ID3D12CommandList* lists[] = {m_Main};
        queue->ExecuteCommandLists(1, lists);
    }
    m_State = kD3D12ListSubmitted;
    return true;
}

void D3D12CommandList::Reset()
{
    if (m_State != kD3D12ListSubmitted)
        return;
    // Recycles the memory behind both lists, so the GPU must have finished with them. The fix-up
    // list stays closed until a Submit needs it.
    m_Allocator->Reset();
    m_Main->Reset(m_Allocator, nullptr);
    m_ResourceStates.clear();
    ResetState();
    m_State = kD3D12ListEmpty;
}
