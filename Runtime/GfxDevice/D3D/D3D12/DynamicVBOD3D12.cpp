/*
 * Carves dynamic vertex and index data out of upload pages and keeps the per-chunk state records
 * in a process-wide pool of blocks. A chunk starts in CreateChunkState, gets its GPU addresses
 * from AllocateVertices and AllocateIndices, and is drawn by DrawChunkRange, which builds views
 * from those addresses and passes them through the device to IssueD3D12DynamicChunkDraw. EndFrame
 * recycles the states that were filled, while ReturnPages separately gives up the pages. The pool
 * is shared between instances and used under its lock; m_Pages belongs to one instance and has no
 * lock.
 */
#include "Runtime/GfxDevice/D3D/D3D12/DynamicVBOD3D12.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
// A fixed array of states with a free list threaded through it: the first byte of a free state
// holds the index of the next free one. Indices run from 0 to 254 and 255 ends the list, so a
// block cannot grow past 255 states without widening these bytes.
struct D3D12ChunkStateBlock
{
    DynamicVBOChunkStateD3D12 states[DynamicVBOD3D12::kStatesPerBlock];
    D3D12ChunkStateBlock* next;
    uint8_t firstFree; // kStatesPerBlock when full
    uint8_t freeCount;
};

// A counter in front of a semaphore: the kernel is entered only when two
// threads meet.
class D3D12ChunkPoolLock
{
public:
    void Lock()
    {
        // fetch_add returns the previous count: the first thread gets 0 and enters at once, a
        // second gets 1 and sleeps until Unlock signals. The lock is not recursive; a thread that
        // takes it twice waits for itself.
        if (m_Count.fetch_add(1, std::memory_order_acquire) != 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        // A previous value of 1 means nobody waits. With one waiter it is 2, and the single Signal
        // passes the lock on.
        if (m_Count.fetch_sub(1, std::memory_order_release) != 1)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int> m_Count{0};
    Semaphore m_Semaphore;
};

struct D3D12ChunkPool
{
    D3D12ChunkPoolLock lock;
    D3D12ChunkStateBlock* blocks = nullptr;
    // This and lastReturned are only hints that spare a walk over the blocks; they must be cleared
    // whenever the blocks are freed.
    D3D12ChunkStateBlock* lastServed = nullptr;
    D3D12ChunkStateBlock* lastReturned = nullptr;
    DynamicVBOChunkStateD3D12* live = nullptr;
    int liveCount = 0;
    int blockCount = 0;
    int instances = 0; // live DynamicVBOD3D12s; the last one frees the pool
};

D3D12ChunkPool& ChunkPoolD3D12()
{
    static D3D12ChunkPool pool;
    return pool;
}

class D3D12ChunkPoolScope
{
public:
    D3D12ChunkPoolScope() { ChunkPoolD3D12().lock.Lock(); }
    ~D3D12ChunkPoolScope() { ChunkPoolD3D12().lock.Unlock(); }
};

D3D12ChunkStateBlock* NewChunkStateBlock()
{
    void* memory = VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(D3D12ChunkStateBlock), 16);
    if (memory == nullptr)
        return nullptr;
    auto* block = static_cast<D3D12ChunkStateBlock*>(memory);
    std::memset(block, 0, sizeof(D3D12ChunkStateBlock));
    // Chains each state to its successor: state 0 stores 1, and state 254 stores 255, the end
    // mark.
    for (int i = 0; i < DynamicVBOD3D12::kStatesPerBlock; ++i)
        reinterpret_cast<uint8_t*>(&block->states[i])[0] = static_cast<uint8_t>(i + 1);
    block->firstFree = 0;
    block->freeCount = DynamicVBOD3D12::kStatesPerBlock;
    return block;
}

bool BlockHolds(const D3D12ChunkStateBlock* block, const DynamicVBOChunkStateD3D12* state)
{
    return block != nullptr && state >= block->states && state < block->states + DynamicVBOD3D12::kStatesPerBlock;
}

// Pool lock held.
void ReturnChunkState(DynamicVBOChunkStateD3D12* state)
{
    D3D12ChunkPool& pool = ChunkPoolD3D12();
    D3D12ChunkStateBlock* block = BlockHolds(pool.lastReturned, state) ? pool.lastReturned : nullptr;
    for (D3D12ChunkStateBlock* b = pool.blocks; block == nullptr && b != nullptr; b = b->next)
        if (BlockHolds(b, state))
            block = b;
    // A state that lies in no block is ignored, and no counter changes.
    if (block == nullptr)
        return;
    // Pushes the state on the front of its block's free list: returning state 7 while firstFree is
    // 3 stores 3 in the state and makes firstFree 7. The caller has to take it off the live list
    // itself.
    reinterpret_cast<uint8_t*>(state)[0] = block->firstFree;
    block->firstFree = static_cast<uint8_t>(state - block->states);
    ++block->freeCount;
    pool.lastReturned = block;
    --pool.liveCount;
}

// Rounds up to a multiple of kChunkAlignment, which must be a power of two for the mask to work: 0
// stays 0, 300 becomes 1024 and 1025 becomes 2048.
size_t AlignChunkOffset(size_t used)
{
    return (used + DynamicVBOD3D12::kChunkAlignment - 1) & ~size_t(DynamicVBOD3D12::kChunkAlignment - 1);
}
} // namespace

DynamicVBOD3D12::DynamicVBOD3D12(GfxDeviceD3D12& device) : m_Device(device)
{
    D3D12ChunkPoolScope scope;
    ++ChunkPoolD3D12().instances;
}

DynamicVBOD3D12::~DynamicVBOD3D12()
{
    // Pages not returned yet may hold chunks of the list being recorded.
    ReturnPages(m_Device.GetSubmissionFence().GetLastSignalled() + 1);
    D3D12ChunkPoolScope scope;
    D3D12ChunkPool& pool = ChunkPoolD3D12();
    // Other instances still use the shared blocks, so only the last one frees them, together with
    // any states still live.
    if (--pool.instances > 0)
        return;
    for (D3D12ChunkStateBlock* block = pool.blocks; block != nullptr;)
    {
        D3D12ChunkStateBlock* next = block->next;
        VELKA_FREE(kMemGfxDevice, block);
        block = next;
    }
    // The pool object is static and outlives its blocks; the reset lets a later instance start
    // from an empty pool.
    pool.blocks = pool.lastServed = pool.lastReturned = nullptr;
    pool.live = nullptr;
    pool.liveCount = 0;
    pool.blockCount = 0;
}

DynamicVBOChunkState* DynamicVBOD3D12::CreateChunkState()
{
    D3D12ChunkPoolScope scope;
    D3D12ChunkPool& pool = ChunkPoolD3D12();
    D3D12ChunkStateBlock* block = pool.lastServed != nullptr && pool.lastServed->freeCount != 0 ? pool.lastServed : nullptr;
    D3D12ChunkStateBlock* last = nullptr;
    // When this scan finds no free state, last ends up at the tail block, and the new block is
    // appended there.
    for (D3D12ChunkStateBlock* b = pool.blocks; block == nullptr && b != nullptr; b = b->next)
    {
        if (b->freeCount != 0)
            block = b;
        last = b;
    }
    if (block == nullptr)
    {
        block = NewChunkStateBlock();
        if (block == nullptr)
            return nullptr;
        (last != nullptr ? last->next : pool.blocks) = block;
        ++pool.blockCount;
    }
    DynamicVBOChunkStateD3D12* state = &block->states[block->firstFree];
    // The next free index sits in the state's first byte, so it has to be read before the memset
    // below clears it.
    block->firstFree = reinterpret_cast<uint8_t*>(state)[0];
    --block->freeCount;
    pool.lastServed = block;
    // The zeroed vertexAddress also marks the state as not yet filled, which is what EndFrame
    // tests.
    std::memset(static_cast<void*>(state), 0, sizeof(DynamicVBOChunkStateD3D12));
    state->renderMode = -1;
    state->link = pool.live;
    pool.live = state;
    ++pool.liveCount;
    return state;
}

void DynamicVBOD3D12::EndFrame()
{
    D3D12ChunkPoolScope scope;
    D3D12ChunkPool& pool = ChunkPoolD3D12();
    // A state taken but never filled may still be filled by its owner.
    DynamicVBOChunkStateD3D12** link = &pool.live;
    // link points at the pointer that leads to the current state, so the head and the middle of
    // the list are unlinked the same way.
    while (*link != nullptr)
    {
        DynamicVBOChunkStateD3D12* state = *link;
        if (state->vertexAddress == 0)
        {
            link = &state->link;
            continue;
        }
        *link = state->link;
        ReturnChunkState(state);
    }
}

// First fit over the pages already held, then a new page. With used at 300, a request of 500 bytes
// is placed at 1024 and leaves used at 1524; the skipped 724 bytes are not handed out.
void* DynamicVBOD3D12::Allocate(uint32_t bytes, D3D12_GPU_VIRTUAL_ADDRESS& address)
{
    D3D12UploadPage* page = nullptr;
    for (D3D12UploadPage* candidate : m_Pages)
    {
        if (AlignChunkOffset(candidate->used) + bytes <= candidate->capacity)
        {
            page = candidate;
            break;
        }
    }
    if (page == nullptr)
    {
        // The dynamic vertex buffer's requests are never refused by the budget.
        page = m_Device.AcquireUploadPage(bytes, true);
        if (page == nullptr)
            return nullptr;
        m_Pages.push_back(page);
    }
    const size_t offset = AlignChunkOffset(page->used);
    page->used = offset + bytes;
    // The CPU pointer and the GPU address take the same offset, so the views read exactly what the
    // caller writes.
    address = page->resource->GetGPUVirtualAddress() + offset;
    return page->cpuAddress + offset;
}

// The chunk must already carry a state from CreateChunkState. On failure the state is left
// unchanged, so a fresh one still counts as unfilled.
void* DynamicVBOD3D12::AllocateVertices(uint32_t bytes, DynamicVBOChunkHandle& chunk)
{
    auto* state = static_cast<DynamicVBOChunkStateD3D12*>(chunk.state);
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;
    void* memory = Allocate(bytes, address);
    if (memory == nullptr)
        return nullptr;
    state->vertexAddress = address;
    state->vertexBytes = bytes;
    m_Device.GetFrameStats().AddDynamicChunk(GfxDeviceStats::kVertexBufferStats, static_cast<int>(bytes));
    return memory;
}

void* DynamicVBOD3D12::AllocateIndices(uint32_t bytes, DynamicVBOChunkHandle& chunk)
{
    auto* state = static_cast<DynamicVBOChunkStateD3D12*>(chunk.state);
    D3D12_GPU_VIRTUAL_ADDRESS address = 0;
    void* memory = Allocate(bytes, address);
    if (memory == nullptr)
        return nullptr;
    // EndFrame looks only at vertexAddress, so indices alone do not make a state recyclable.
    state->indexAddress = address;
    state->indexBytes = bytes;
    m_Device.GetFrameStats().AddDynamicChunk(GfxDeviceStats::kIndexBufferStats, static_cast<int>(bytes));
    return memory;
}

void DynamicVBOD3D12::DrawChunkRange(const DynamicVBOChunkHandle& chunk, const ChannelAssigns&, VertexDeclaration* declaration,
                                     const DrawBuffersRange& range, uint32_t stride)
{
    const auto* state = static_cast<const DynamicVBOChunkStateD3D12*>(chunk.state);
    // Both views span the chunk's whole allocation; the draw arguments in range select the part to
    // draw.
    D3D12_VERTEX_BUFFER_VIEW vertices = {state->vertexAddress, state->vertexBytes, stride};
    D3D12_INDEX_BUFFER_VIEW indices = {state->indexAddress, state->indexBytes, DXGI_FORMAT_R16_UINT};
    // The null index view is what selects the non-indexed draw further down.
    m_Device.DrawDynamicChunk(vertices, state->indexed ? &indices : nullptr, range, declaration);
}

void DynamicVBOD3D12::ReturnPages(uint64_t submissionFenceValue)
{
    for (D3D12UploadPage* page : m_Pages)
        m_Device.ReturnUploadPage(page, submissionFenceValue);
    // Forgetting the pages makes the next Allocate acquire one from the device, so this object
    // carves nothing more from memory it has given back.
    m_Pages.clear();
}

int DynamicVBOD3D12::GetLiveStateCount()
{
    D3D12ChunkPoolScope scope;
    return ChunkPoolD3D12().liveCount;
}

int DynamicVBOD3D12::GetBlockCount()
{
    D3D12ChunkPoolScope scope;
    return ChunkPoolD3D12().blockCount;
}

uint32_t IssueD3D12DynamicChunkDraw(ID3D12GraphicsCommandList* list, const D3D12_VERTEX_BUFFER_VIEW& vertices,
                                    const D3D12_INDEX_BUFFER_VIEW* indices, const DrawBuffersRange& range, bool tessellated,
                                    GfxDeviceStats& stats)
{
    const GfxPrimitiveType topology = static_cast<GfxPrimitiveType>(range.topology);
    list->IASetVertexBuffers(0, 1, &vertices);
    if (indices != nullptr)
        list->IASetIndexBuffer(indices);
    list->IASetPrimitiveTopology(GetD3D12Topology(topology, tessellated));
    // Indices are 16-bit, so a firstIndexByte of 12 starts at index 6. The base vertex is added to
    // each index by the draw and is not part of the vertex view.
    if (indices != nullptr)
        list->DrawIndexedInstanced(range.indexCount, 1, range.firstIndexByte / 2, static_cast<INT>(range.baseVertex), 0);
    else
        list->DrawInstanced(range.vertexCount, 1, range.firstVertex, 0);
    // Primitives follow from the index count when there are indices, because indexed primitives
    // can share vertices.
    const int count = static_cast<int>(indices != nullptr ? range.indexCount : range.vertexCount);
    const uint32_t primitives = static_cast<uint32_t>(GetPrimitiveCount(count, topology));
    AddD3D12RangeStats(stats, range, indices != nullptr, true);
    return primitives;
}

DynamicVBO* GfxDeviceD3D12::CreateDynamicVBO() { return VELKA_NEW(DynamicVBOD3D12, kMemGfxDevice)(*this); }

// Returns the primitive count, or 0 for a skipped chunk, whose buffers are then not bound and
// whose range is not added to the statistics.
uint32_t GfxDeviceD3D12::DrawDynamicChunk(const D3D12_VERTEX_BUFFER_VIEW& vertices, const D3D12_INDEX_BUFFER_VIEW* indices,
                                          const DrawBuffersRange& range, VertexDeclaration* declaration)
{
    // Without a vertex program there is no pipeline to draw with (the
    // software driver crashes on one made without it); a chunk whose
    // pipeline cannot be applied is skipped, as other draws are.
    if (!IsShaderActive(kShaderVertex) || !PrepareDraw(declaration, static_cast<GfxPrimitiveType>(range.topology)))
        return 0;
    return IssueD3D12DynamicChunkDraw(m_CurrentList->GetList(), vertices, indices, range, IsTessellating(), GetFrameStats());
}
