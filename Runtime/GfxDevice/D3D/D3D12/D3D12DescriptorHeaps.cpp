/*
 * Supplies the descriptors and upload memory that command lists consume while recording, and
 * longer-lived descriptors from a block allocator. Both pools work alike: the last in-use entry is
 * current, a full one is followed by a free or new one, and ResetAll moves them all back to the
 * free list. Acquire reserves nothing; whoever writes advances the used count or fill offset.
 * Constant data travels from its CPU copy through D3D12WriteConstantBufferView into a pooled
 * upload buffer, and a view of it is written at the caller's descriptor.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"

D3D12DescriptorHeap::~D3D12DescriptorHeap()
{
    if (m_Heap != nullptr)
        m_Heap->Release();
}

bool D3D12DescriptorHeap::Create(ID3D12Device* device, uint32_t capacity, D3D12_DESCRIPTOR_HEAP_TYPE type, bool shaderVisible)
{
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = type;
    desc.NumDescriptors = capacity;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    if (FAILED(device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&m_Heap))))
    {
        m_Heap = nullptr;
        return false;
    }
    m_Increment = device->GetDescriptorHandleIncrementSize(type);
    m_Heap->GetCPUDescriptorHandleForHeapStart(&m_CPUStart);
    // GPU handles exist just for shader-visible heaps; for others m_GPUStart stays zero and GPUAt
    // must not be used.
    if (shaderVisible)
        m_Heap->GetGPUDescriptorHandleForHeapStart(&m_GPUStart);
    m_Capacity = capacity;
    m_Used = 0;
    return true;
}

// A heap sits in exactly one of the two lists, so each is deleted once.
D3D12DescriptorHeapPool::~D3D12DescriptorHeapPool()
{
    for (D3D12DescriptorHeap* heap : m_Free)
        VELKA_DELETE(heap, kMemGfxDevice);
    for (D3D12DescriptorHeap* heap : m_InUse)
        VELKA_DELETE(heap, kMemGfxDevice);
}

// The space left in a heap that is passed over stays unused until the rewind: with 2048
// descriptors, 2040 used and a count of 16, the next heap is taken. That heap is returned without
// looking at count, which must therefore not exceed m_PerHeap.
D3D12DescriptorHeap* D3D12DescriptorHeapPool::Acquire(ID3D12Device* device, uint32_t count)
{
    D3D12DescriptorHeap* current = GetCurrent();
    if (current != nullptr && current->GetCapacity() - current->m_Used >= count)
        return current;
    D3D12DescriptorHeap* heap;
    if (!m_Free.empty())
    {
        heap = m_Free.front();
        m_Free.erase(m_Free.begin());
    }
    else
    {
        heap = VELKA_NEW(D3D12DescriptorHeap, kMemGfxDevice)();
        if (!heap->Create(device, m_PerHeap, m_Type, true))
        {
            VELKA_DELETE(heap, kMemGfxDevice);
            return nullptr;
        }
    }
    m_InUse.push_back(heap);
    return heap;
}

// Heaps are kept for reuse, so the pool stays at its peak size. The GPU must be done with them,
// because the next recording overwrites their descriptors from index 0.
void D3D12DescriptorHeapPool::ResetAll()
{
    for (D3D12DescriptorHeap* heap : m_InUse)
    {
        heap->ResetUsage();
        m_Free.push_back(heap);
    }
    m_InUse.clear();
}

ID3D12Resource* D3D12CreateUploadResource(ID3D12Device* device, uint64_t size)
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    heap.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heap.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    // For a buffer, D3D12 requires height, depth and mip count of 1, an unknown format and
    // row-major layout; Width alone carries the byte size.
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Alignment = 0;
    desc.Width = size;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    ID3D12Resource* resource = nullptr;
    // Upload-heap resources have to be created in GENERIC_READ and stay in it. The caller owns the
    // returned reference.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                               IID_ID3D12Resource, reinterpret_cast<void**>(&resource))))
        return nullptr;
    return resource;
}

D3D12UploadBuffer::~D3D12UploadBuffer()
{
    if (m_Resource == nullptr)
        return;
    m_Resource->Unmap(0, nullptr);
    // Erased before the release, since a later resource may get the same address and would
    // otherwise inherit this entry.
    if (D3D12ResourceStateMap* states = D3D12GetReleaseContext().resourceStates)
        states->erase(m_Resource);
    m_Resource->Release();
}

bool D3D12UploadBuffer::Create(ID3D12Device* device, uint32_t capacity)
{
    m_Resource = D3D12CreateUploadResource(device, capacity);
    if (m_Resource == nullptr)
        return false;
    void* address = nullptr;
    // An empty read range tells D3D12 that the CPU will only write through this mapping.
    D3D12_RANGE nothingRead = {0, 0};
    if (FAILED(m_Resource->Map(0, &nothingRead, &address)))
    {
        // Clearing the pointer as well makes the destructor return early instead of unmapping a
        // buffer that was never mapped.
        m_Resource->Release();
        m_Resource = nullptr;
        return false;
    }
    m_CPUAddress = static_cast<uint8_t*>(address);
    m_Capacity = capacity;
    m_FillOffset = 0;
    // D3D12CommandList::Submit takes a resource missing from the device's map for COMMON, which
    // would be wrong for an upload buffer.
    if (D3D12ResourceStateMap* states = D3D12GetReleaseContext().resourceStates)
        (*states)[m_Resource] = static_cast<uint16_t>(D3D12_RESOURCE_STATE_GENERIC_READ);
    return true;
}

D3D12UploadBufferPool::~D3D12UploadBufferPool()
{
    for (D3D12UploadBuffer* buffer : m_Free)
        VELKA_DELETE(buffer, kMemGfxDevice);
    for (D3D12UploadBuffer* buffer : m_InUse)
        VELKA_DELETE(buffer, kMemGfxDevice);
}

// The caller writes at m_FillOffset and then advances it. With 262144 bytes and the offset at
// 262000, a request for 256 finds 144 left and moves on to another buffer. A request must not
// exceed kBufferSize.
D3D12UploadBuffer* D3D12UploadBufferPool::Acquire(ID3D12Device* device, uint32_t size)
{
    D3D12UploadBuffer* current = m_InUse.empty() ? nullptr : m_InUse.back();
    if (current != nullptr && current->m_Capacity - current->m_FillOffset >= size)
        return current;
    D3D12UploadBuffer* buffer;
    if (!m_Free.empty())
    {
        buffer = m_Free.front();
        m_Free.erase(m_Free.begin());
    }
    else
    {
        buffer = VELKA_NEW(D3D12UploadBuffer, kMemGfxDevice)();
        if (!buffer->Create(device, kBufferSize))
        {
            VELKA_DELETE(buffer, kMemGfxDevice);
            return nullptr;
        }
    }
    m_InUse.push_back(buffer);
    return buffer;
}

void D3D12UploadBufferPool::ResetAll()
{
    for (D3D12UploadBuffer* buffer : m_InUse)
    {
        buffer->m_FillOffset = 0;
        m_Free.push_back(buffer);
    }
    m_InUse.clear();
}

// No reference is taken on the device, so it must stay alive for as long as Allocate may be
// called.
D3D12DescriptorAllocator::D3D12DescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, D3D12_DESCRIPTOR_HEAP_FLAGS flags)
    : m_Device(device), m_Type(type), m_Flags(flags), m_Increment(device->GetDescriptorHandleIncrementSize(type))
{
}

D3D12DescriptorAllocator::~D3D12DescriptorAllocator()
{
    for (Block* block : m_Blocks)
    {
        block->heap->Release();
        VELKA_DELETE(block, kMemGfxDevice);
    }
}

D3D12DescriptorAllocator::Descriptor D3D12DescriptorAllocator::Allocate()
{
    // m_Current is null at first and after a block runs full. Blocks with returned indices are
    // then looked for before a new heap is made.
    if (m_Current == nullptr)
    {
        for (Block* block : m_Blocks)
        {
            if (block->freeCount != 0)
            {
                m_Current = block;
                break;
            }
        }
    }
    if (m_Current == nullptr)
    {
        D3D12_DESCRIPTOR_HEAP_DESC desc = {};
        desc.Type = m_Type;
        desc.NumDescriptors = kBlockSize;
        desc.Flags = m_Flags;
        desc.NodeMask = 0;
        ID3D12DescriptorHeap* heap = nullptr;
        if (FAILED(m_Device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap))))
            return {};
        Block* block = VELKA_NEW(Block, kMemGfxDevice)();
        block->heap = heap;
        heap->GetCPUDescriptorHandleForHeapStart(&block->start);
        // Popped from the top, so index 0 goes first.
        for (uint32_t i = 0; i < kBlockSize; ++i)
            block->freeIndices[i] = static_cast<uint8_t>(kBlockSize - 1 - i);
        block->freeCount = kBlockSize;
        m_Blocks.push_back(block);
        m_Current = block;
    }
    Block* block = m_Current;
    // In a fresh block freeCount drops from 256 to 255 and entry 255 holds index 0; the next call
    // reads entry 254, which holds 1.
    uint32_t index = block->freeIndices[--block->freeCount];
    if (block->freeCount == 0)
        m_Current = nullptr;
    Descriptor descriptor;
    descriptor.handle.ptr = block->start.ptr + size_t(index) * m_Increment;
    descriptor.block = block;
    return descriptor;
}

void D3D12DescriptorAllocator::Free(Descriptor& descriptor)
{
    if (descriptor.block == nullptr)
        return;
    Block* block = descriptor.block;
    // Reverses the address calculation in Allocate: with an increment of 32, a handle 96 bytes
    // past the start is index 3. Clearing the pair afterwards makes a second Free of the same
    // variable do nothing, but a copy of it must not be freed again.
    uint32_t index = static_cast<uint32_t>((descriptor.handle.ptr - block->start.ptr) / m_Increment);
    block->freeIndices[block->freeCount++] = static_cast<uint8_t>(index);
    descriptor = {};
}

// The size counts only when the identifier is new; an existing buffer comes back unchanged.
// References stay valid until Clear, as std::map does not move its entries.
ConstantBufferD3D12& ConstantBuffersD3D12::FindOrCreate(uint32_t identifier, uint32_t size)
{
    auto found = m_Buffers.find(identifier);
    if (found != m_Buffers.end())
        return found->second;
    ConstantBufferD3D12& buffer = m_Buffers[identifier];
    buffer.size = size;
    // A zero size still gets 16 bytes.
    buffer.data = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemGfxDevice, size != 0 ? size : 16, 16));
    memset(buffer.data, 0, size);
    buffer.dirty = true;
    buffer.gpuAddress = 0;
    return buffer;
}

// The addresses point into pooled upload memory that is overwritten after a rewind. Dropping them
// forces a fresh upload before the next view.
void ConstantBuffersD3D12::MarkAllDirty()
{
    for (auto& entry : m_Buffers)
    {
        entry.second.dirty = true;
        entry.second.gpuAddress = 0;
    }
}

void ConstantBuffersD3D12::Clear()
{
    for (auto& entry : m_Buffers)
        VELKA_FREE(kMemGfxDevice, entry.second.data);
    m_Buffers.clear();
}

bool D3D12WriteConstantBufferView(ID3D12Device* device, ConstantBufferD3D12& buffer, D3D12UploadBufferPool& pool,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    uint32_t aligned = D3D12AlignConstantBufferSize(buffer.size);
    if (buffer.dirty || buffer.gpuAddress == 0)
    {
        D3D12UploadBuffer* upload = pool.Acquire(device, aligned);
        if (upload == nullptr)
            return false;
        buffer.gpuAddress = upload->m_Resource->GetGPUVirtualAddress() + upload->m_FillOffset;
        memcpy(upload->m_CPUAddress + upload->m_FillOffset, buffer.data, buffer.size);
        // Views need addresses and sizes in multiples of 256, so the offset moves by the rounded
        // size. From offset 0, a 100-byte buffer takes 256 bytes and a 300-byte one after it takes
        // 512, leaving the offset at 768.
        upload->m_FillOffset += aligned;
        buffer.dirty = false;
    }
    D3D12_CONSTANT_BUFFER_VIEW_DESC view = {};
    view.BufferLocation = buffer.gpuAddress;
    view.SizeInBytes = aligned;
    device->CreateConstantBufferView(&view, destination);
    return true;
}

bool SelectDescriptorHeaps(ID3D12Device* device, const D3D12TableDescriptorCounts& counts, ID3D12GraphicsCommandList* list,
                           D3D12DescriptorHeapPool& cbvSrvUavPool, D3D12DescriptorHeapPool& samplerPool,
                           D3D12DescriptorHeap*& currentCbvSrvUav, D3D12DescriptorHeap*& currentSampler)
{
    D3D12DescriptorHeap* resources = cbvSrvUavPool.Acquire(device, counts.cbvSrvUav);
    D3D12DescriptorHeap* samplers = samplerPool.Acquire(device, counts.samplers);
    if (resources == nullptr || samplers == nullptr)
        return false;
    // SetDescriptorHeaps replaces the whole set of bound heaps, so both are passed even when just
    // one changed. On failure above, the current pointers and the list's bindings stay as they
    // were.
    if (resources != currentCbvSrvUav || samplers != currentSampler)
    {
        currentCbvSrvUav = resources;
        currentSampler = samplers;
        ID3D12DescriptorHeap* heaps[] = {resources->GetHeap(), samplers->GetHeap()};
        list->SetDescriptorHeaps(2, heaps);
    }
    return true;
}
