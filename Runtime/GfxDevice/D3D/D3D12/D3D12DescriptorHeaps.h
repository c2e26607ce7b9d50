#pragma once
// Descriptor heaps and upload memory of the Direct3D 12 device.
// - D3D12DescriptorHeap: one heap with its handles and a used count.
// - D3D12DescriptorHeapPool / D3D12UploadBufferPool: per command list,
//   written linearly while it records and rewound by ResetAll once its
//   submission has completed.
// - D3D12DescriptorAllocator: CPU-only descriptors in 256-descriptor blocks,
//   each with a stack of free indices; blocks live as long as the allocator.
// - ConstantBuffersD3D12: CPU copies of constant buffers, uploaded into the
//   list's upload buffers only when they changed.
//
// Threading: only the thread that owns the real device. Creation failures
// answer null; nothing here logs.
#include <cstdint>
#include <map>
#include <vector>

#include "External/D3D12/D3D12Api.h"

class D3D12DescriptorHeap
{
public:
    D3D12DescriptorHeap() = default;
    virtual ~D3D12DescriptorHeap();
    D3D12DescriptorHeap(const D3D12DescriptorHeap&) = delete;
    D3D12DescriptorHeap& operator=(const D3D12DescriptorHeap&) = delete;

    bool Create(ID3D12Device* device, uint32_t capacity, D3D12_DESCRIPTOR_HEAP_TYPE type, bool shaderVisible);
    virtual void ResetUsage() { m_Used = 0; }

    ID3D12DescriptorHeap* GetHeap() const { return m_Heap; }
    uint32_t GetIncrement() const { return m_Increment; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUStart() const { return m_CPUStart; }
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUStart() const { return m_GPUStart; }
    D3D12_CPU_DESCRIPTOR_HANDLE CPUAt(uint32_t index) const { return {m_CPUStart.ptr + size_t(index) * m_Increment}; }
    D3D12_GPU_DESCRIPTOR_HANDLE GPUAt(uint32_t index) const { return {m_GPUStart.ptr + uint64_t(index) * m_Increment}; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t m_Used = 0;

private:
    ID3D12DescriptorHeap* m_Heap = nullptr;
    uint32_t m_Increment = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE m_CPUStart = {};
    D3D12_GPU_DESCRIPTOR_HANDLE m_GPUStart = {};
    uint32_t m_Capacity = 0;
};

class D3D12DescriptorHeapPool
{
public:
    static constexpr uint32_t kCbvSrvUavPerHeap = 16384;
    static constexpr uint32_t kSamplersPerHeap = 2048;

    D3D12DescriptorHeapPool(D3D12_DESCRIPTOR_HEAP_TYPE type, uint32_t perHeap) : m_Type(type), m_PerHeap(perHeap) {}
    ~D3D12DescriptorHeapPool();
    D3D12DescriptorHeapPool(const D3D12DescriptorHeapPool&) = delete;
    D3D12DescriptorHeapPool& operator=(const D3D12DescriptorHeapPool&) = delete;

    // The current heap when count descriptors still fit, else the first free
    // heap or a new one, which becomes current. Null when creation fails.
    D3D12DescriptorHeap* Acquire(ID3D12Device* device, uint32_t count);
    void ResetAll();
    D3D12DescriptorHeap* GetCurrent() const { return m_InUse.empty() ? nullptr : m_InUse.back(); }
    size_t GetInUseCount() const { return m_InUse.size(); }
    size_t GetFreeCount() const { return m_Free.size(); }

private:
    D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    uint32_t m_PerHeap;
    std::vector<D3D12DescriptorHeap*> m_Free;
    std::vector<D3D12DescriptorHeap*> m_InUse;
};

// A committed upload-heap buffer, mapped for its whole life and known to the
// device-wide state map (GENERIC_READ) while it lives.
class D3D12UploadBuffer
{
public:
    D3D12UploadBuffer() = default;
    ~D3D12UploadBuffer();
    D3D12UploadBuffer(const D3D12UploadBuffer&) = delete;
    D3D12UploadBuffer& operator=(const D3D12UploadBuffer&) = delete;

    bool Create(ID3D12Device* device, uint32_t capacity);
    uint32_t m_FillOffset = 0;
    uint32_t m_Capacity = 0;
    ID3D12Resource* m_Resource = nullptr;
    uint8_t* m_CPUAddress = nullptr;
};

// A committed upload-heap resource of the given size, in GENERIC_READ.
ID3D12Resource* D3D12CreateUploadResource(ID3D12Device* device, uint64_t size);

class D3D12UploadBufferPool
{
public:
    static constexpr uint32_t kBufferSize = 262144;

    D3D12UploadBufferPool() = default;
    ~D3D12UploadBufferPool();
    D3D12UploadBufferPool(const D3D12UploadBufferPool&) = delete;
    D3D12UploadBufferPool& operator=(const D3D12UploadBufferPool&) = delete;

    D3D12UploadBuffer* Acquire(ID3D12Device* device, uint32_t size);
    void ResetAll();
    size_t GetInUseCount() const { return m_InUse.size(); }
    size_t GetFreeCount() const { return m_Free.size(); }

private:
    std::vector<D3D12UploadBuffer*> m_Free;
    std::vector<D3D12UploadBuffer*> m_InUse;
};

class D3D12DescriptorAllocator
{
public:
    static constexpr uint32_t kBlockSize = 256;

    struct Block
    {
        ID3D12DescriptorHeap* heap = nullptr;
        D3D12_CPU_DESCRIPTOR_HANDLE start = {};
        uint8_t freeIndices[kBlockSize];
        uint32_t freeCount = 0;
    };
    struct Descriptor
    {
        D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
        Block* block = nullptr;
    };

    D3D12DescriptorAllocator(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                             D3D12_DESCRIPTOR_HEAP_FLAGS flags = D3D12_DESCRIPTOR_HEAP_FLAG_NONE);
    ~D3D12DescriptorAllocator();
    D3D12DescriptorAllocator(const D3D12DescriptorAllocator&) = delete;
    D3D12DescriptorAllocator& operator=(const D3D12DescriptorAllocator&) = delete;

    // A descriptor, or one with a null block when no heap can be made.
    Descriptor Allocate();
    // Returns the descriptor to its block and clears the caller's pair.
    void Free(Descriptor& descriptor);
    size_t GetBlockCount() const { return m_Blocks.size(); }
    const Block* GetBlock(size_t index) const { return m_Blocks[index]; }

private:
    ID3D12Device* m_Device;
    D3D12_DESCRIPTOR_HEAP_TYPE m_Type;
    D3D12_DESCRIPTOR_HEAP_FLAGS m_Flags;
    uint32_t m_Increment;
    std::vector<Block*> m_Blocks;
    Block* m_Current = nullptr;
};

struct ConstantBufferD3D12
{
    uint32_t size = 0;
    uint8_t* data = nullptr; // kMemGfxDevice, 16-byte aligned
    bool dirty = true;
    D3D12_GPU_VIRTUAL_ADDRESS gpuAddress = 0; // of the last upload, 0 = none
};

// Constant buffers take whole 256-byte units of upload memory and views.
constexpr uint32_t D3D12AlignConstantBufferSize(uint32_t size) { return (size + 255u) & ~255u; }

class ConstantBuffersD3D12
{
public:
    ConstantBuffersD3D12() = default;
    ~ConstantBuffersD3D12() { Clear(); }
    ConstantBuffersD3D12(const ConstantBuffersD3D12&) = delete;
    ConstantBuffersD3D12& operator=(const ConstantBuffersD3D12&) = delete;

    ConstantBufferD3D12& FindOrCreate(uint32_t identifier, uint32_t size);
    // Null when none was made under the identifier.
    ConstantBufferD3D12* Find(uint32_t identifier)
    {
        auto found = m_Buffers.find(identifier);
        return found == m_Buffers.end() ? nullptr : &found->second;
    }
    void MarkAllDirty();
    void Clear();
    size_t GetCount() const { return m_Buffers.size(); }

private:
    std::map<uint32_t, ConstantBufferD3D12> m_Buffers;
};

// Uploads the buffer into the pool when it is dirty or has no address (the
// unrounded size copied, the aligned size taken), then writes a view of
// (address, aligned size) at the destination. False when no upload buffer
// can be had.
bool D3D12WriteConstantBufferView(ID3D12Device* device, ConstantBufferD3D12& buffer, D3D12UploadBufferPool& pool,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination);

// Descriptor counts a draw's tables need (from its root signature).
struct D3D12TableDescriptorCounts
{
    uint32_t cbvSrvUav = 0;
    uint32_t samplers = 0;
};

// Takes heaps with room for the counts from the two pools; when either
// differs from the current one, stores both and binds them with one
// SetDescriptorHeaps (CBV/SRV/UAV first). False when a heap cannot be made.
bool SelectDescriptorHeaps(ID3D12Device* device, const D3D12TableDescriptorCounts& counts, ID3D12GraphicsCommandList* list,
                           D3D12DescriptorHeapPool& cbvSrvUavPool, D3D12DescriptorHeapPool& samplerPool,
                           D3D12DescriptorHeap*& currentCbvSrvUav, D3D12DescriptorHeap*& currentSampler);
