/*
 * Hands out short-lived vertex and index memory inside device buffers and draws from it. A caller
 * goes through GetChunk, writes, ReleaseChunk and DrawChunk in that order; EndFrame then rewinds
 * the buffers and takes the chunk states back. DynamicVBO holds the logic common to all buffers,
 * including the turning of quads into triangles, and calls down to DynamicVertexBuffer for memory,
 * commit and draw. The chunk states come from one process-wide pool of pages, shared by all
 * DynamicVertexBuffers and guarded by a lock, while buffers and write offsets belong to each
 * object.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Carried by a state that GetChunk has not stamped yet. The frame counter skips this value, so it
// is above every real frame and EndFrame leaves such a state alone.
constexpr uint32_t kFreshFrame = 0xFFFFFFFFu;
// Buffer sizes travel as int32 through the device; stay well inside.
constexpr uint64_t kMaxChunkBytes = 0x40000000u;

// A fixed block of states with its own free list. The list needs no extra memory: the first byte
// of a free state holds the index of the next free one.
struct ChunkStatePage
{
    DynamicVBOChunkState states[DynamicVertexBuffer::kStatesPerPage];
    ChunkStatePage* next;
    uint8_t firstFree; // kStatesPerPage when full
    uint8_t freeCount;
};

// A counter in front of a semaphore: the kernel is entered only when two
// threads meet.
class ChunkPoolLock
{
public:
    // The count includes the holder. If A holds the lock and B arrives, B sees 1 and waits; A's
    // Unlock then sees 2 and signals, which passes the lock to B. Not recursive: a second Lock on
    // the same thread would wait for itself.
    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) != 0)
            m_Semaphore.WaitForSignal();
    }
    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) != 1)
            m_Semaphore.Signal();
    }

private:
    std::atomic<int> m_Count{0};
    Semaphore m_Semaphore;
};

// Apart from `frame`, which is atomic, the fields are read and written with the lock held.
struct ChunkPool
{
    ChunkPoolLock lock;
    ChunkStatePage* pages = nullptr;
    // This and lastFreed are only hints that spare a walk over the pages; either may be null.
    ChunkStatePage* lastAllocated = nullptr;
    ChunkStatePage* lastFreed = nullptr;
    // States in use, linked through their `next` and newest first; EndFrame walks this list.
    DynamicVBOChunkState* live = nullptr;
    int liveCount = 0;
    int pageCount = 0;
    int instances = 0; // live DynamicVertexBuffers; the last one frees the pool
    std::atomic<uint32_t> frame{0};
};

ChunkPool& Pool()
{
    static ChunkPool pool;
    return pool;
}

// Holds the pool lock for a scope, so the early returns release it too.
class PoolScope
{
public:
    PoolScope() { Pool().lock.Lock(); }
    ~PoolScope() { Pool().lock.Unlock(); }
};

ChunkStatePage* NewPage()
{
    void* memory = VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(ChunkStatePage), 16);
    if (memory == nullptr)
        return nullptr;
    ChunkStatePage* page = static_cast<ChunkStatePage*>(memory);
    std::memset(page, 0, sizeof(ChunkStatePage));
    // State i points to i + 1, and the last one holds kStatesPerPage, the mark for the end of the
    // list. That number must therefore fit in a byte.
    for (int i = 0; i < DynamicVertexBuffer::kStatesPerPage; ++i)
        reinterpret_cast<uint8_t*>(&page->states[i])[0] = static_cast<uint8_t>(i + 1);
    page->firstFree = 0;
    page->freeCount = DynamicVertexBuffer::kStatesPerPage;
    return page;
}

bool PageHolds(const ChunkStatePage* page, const DynamicVBOChunkState* state)
{
    // Decides by address alone, so it works for a state whose contents are already overwritten.
    return page != nullptr && state >= page->states && state < page->states + DynamicVertexBuffer::kStatesPerPage;
}

// Pool lock held.
void ReturnToPage(DynamicVBOChunkState* state)
{
    // States are often returned in runs from one page, so the page used last is tried before the
    // walk. A state found in no page is ignored and the counts stay as they are.
    ChunkPool& pool = Pool();
    ChunkStatePage* page = PageHolds(pool.lastFreed, state) ? pool.lastFreed : nullptr;
    for (ChunkStatePage* p = pool.pages; page == nullptr && p != nullptr; p = p->next)
        if (PageHolds(p, state))
            page = p;
    if (page == nullptr)
        return;
    // Pushes the state on the page's free list: with 9 as the first free index, returning state 5
    // writes 9 into its first byte and makes 5 the head. This destroys part of the state, so it
    // must be off the live list by now.
    reinterpret_cast<uint8_t*>(state)[0] = page->firstFree;
    page->firstFree = static_cast<uint8_t>(state - page->states);
    ++page->freeCount;
    pool.lastFreed = page;
    --pool.liveCount;
}

// Gives 1 for 0, 8 for 5 and 8 for 8. The argument must not be above 0x80000000, where the shift
// would drop to 0 and the loop would not end.
uint32_t NextPowerOfTwo(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

// Overloads by buffer type let PrepareBuffer be written once for vertices and indices. No data is
// passed, as the chunk is written later.
void UpdateBuffer(GfxDevice& device, VertexBuffer* b, int mode, int size) { device.UpdateVertexBuffer(b, mode, 1, size, nullptr, 0); }
void UpdateBuffer(GfxDevice& device, IndexBuffer* b, int mode, int size) { device.UpdateIndexBuffer(b, mode, 1, size, nullptr, 0); }
// The unnamed pointer only selects the overload and may be null.
VertexBuffer* CreateBuffer(GfxDevice& device, VertexBuffer*) { return device.CreateVertexBuffer(); }
IndexBuffer* CreateBuffer(GfxDevice& device, IndexBuffer*) { return device.CreateIndexBuffer(); }
void* BeginWrite(GfxDevice& device, VertexBuffer* b, uint32_t offset, uint32_t bytes)
{
    return device.BeginVertexBufferWrite(b, int(offset), int(bytes));
}
void* BeginWrite(GfxDevice& device, IndexBuffer* b, uint32_t offset, uint32_t bytes)
{
    return device.BeginIndexBufferWrite(b, int(offset), int(bytes));
}
} // namespace

bool DynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                          DynamicVBOChunkHandle& chunk)
{
    // A handle that already has a state keeps it, so a caller can use one handle again and again.
    if (chunk.state == nullptr)
        chunk.state = CreateChunkState();
    if (chunk.state == nullptr)
    {
        ClearHandle(chunk);
        return false;
    }
    DynamicVBOChunkState& s = *chunk.state;
    s.renderMode = renderMode;
    s.indexed = maxIndices != 0;
    s.quadsExpanding = false;
    s.stride = stride;
    // The requested counts are kept as the upper limit for what ReleaseChunk accepts.
    s.vertexCount = maxVertices;
    s.indexCount = maxIndices;
    chunk.vertices = nullptr;
    chunk.indices = nullptr;

    bool ok = true;
    bool deviceIndices = maxIndices != 0;
    // Without native quads the caller's indices go to memory on the CPU side. The triangle indices
    // are allocated in ReleaseChunk, when the real number of quads is known.
    if (renderMode == kPrimitiveQuads && !gGraphicsCaps.hasNativeQuad)
    {
        s.quadsExpanding = true;
        deviceIndices = false;
        if (maxIndices != 0)
        {
            m_QuadIndices.resize_uninitialized(maxIndices);
            // A failed allocation shows as a size other than the one asked for.
            ok = m_QuadIndices.size() == maxIndices;
            chunk.indices = ok ? m_QuadIndices.data() : nullptr;
        }
    }
    // A product past 32 bits would hand out a short buffer for a long chunk.
    const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2;
    // For example, stride 64 with 67108864 vertices is exactly 2^32 bytes, which would be 0 in 32
    // bits.
    if (ok && (vertexBytes > kMaxChunkBytes || indexBytes > kMaxChunkBytes))
        ok = false;
    // Zero vertices are no failure: nothing is allocated, the pointer stays null and the call can
    // still succeed.
    if (ok && vertexBytes != 0)
    {
        chunk.vertices = AllocateVertices(uint32_t(vertexBytes), chunk);
        ok = chunk.vertices != nullptr;
    }
    if (ok && deviceIndices)
    {
        chunk.indices = static_cast<uint16_t*>(AllocateIndices(uint32_t(indexBytes), chunk));
        ok = chunk.indices != nullptr;
    }
    if (ok)
        return true;
    // Nothing of a failed chunk is drawn.
    s.quadsExpanding = false;
    s.vertexCount = 0;
    s.indexCount = 0;
    // The vertex write may already be open when the indices fail. Committing zero counts ends it
    // and leaves the write offsets where they are.
    CommitChunk(chunk, 0, 0);
    ClearHandle(chunk);
    return false;
}

// To be called once for each successful GetChunk, and before the next one: the write offsets move
// only here, so a second chunk taken earlier could get the same memory.
void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices)
{
    DynamicVBOChunkState* s = chunk.state;
    if (s == nullptr)
        return;
    // More than was asked for was never allocated: committing it would move
    // the write offsets past the memory handed out.
    s->vertexCount = std::min(actualVertices, s->vertexCount);
    s->indexCount = std::min(actualIndices, s->indexCount);
    if (s->quadsExpanding)
    {
        // Expansion comes before the commit because it allocates the index buffer whose write the
        // commit ends.
        ExpandQuads(chunk);
        s->quadsExpanding = false;
        m_QuadIndices.clear();
    }
    // The counts are read back from the state, since the expansion has replaced the index count.
    CommitChunk(chunk, s->vertexCount, s->indexCount);
}

void DynamicVBO::ExpandQuads(DynamicVBOChunkHandle& chunk)
{
    DynamicVBOChunkState& s = *chunk.state;
    const uint32_t n = s.indexed ? s.indexCount : s.vertexCount;
    if (n == 0)
        return;
    // Left-over corners are dropped: 10 indices make 2 quads, which become 12 triangle indices.
    const uint32_t quads = n / 4;
    // Remembered before s.indexed is set, because the loop still has to know where the corners
    // come from.
    const bool fromIndices = s.indexed;
    s.renderMode = kPrimitiveTriangles;
    s.indexed = true;
    // Stays 0 until the indices are written. If the allocation fails, the chunk is indexed but has
    // no indices, and DrawChunk skips it.
    s.indexCount = 0;
    if (quads == 0)
        return;
    // Six indices of two bytes for each quad.
    uint16_t* out = static_cast<uint16_t*>(AllocateIndices(quads * 12, chunk));
    if (out == nullptr)
        return;
    for (uint32_t q = 0; q < quads; ++q)
    {
        uint16_t v[4];
        // Quads without indices use their vertices in order, so quad 1 has corners 4, 5, 6 and 7.
        for (uint32_t k = 0; k < 4; ++k)
            v[k] = fromIndices ? m_QuadIndices[4 * q + k] : static_cast<uint16_t>(4 * q + k);
        // Both triangles start at corner 0 and share the diagonal from 0 to 2, which keeps the
        // quad's winding.
        const uint16_t tri[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
        std::memcpy(out + 6 * q, tri, sizeof(tri));
    }
    s.indexCount = quads * 6;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                           uint32_t stride, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    const DynamicVBOChunkState* s = chunk.state;
    // An indexed chunk without indices must not fall through to an unindexed draw.
    if (s == nullptr || (s->indexed && s->indexCount == 0) || s->vertexCount == 0)
        return;
    DrawBuffersRange range = {};
    range.topology = uint32_t(s->renderMode);
    if (s->indexed)
    {
        range.firstIndexByte = firstIndexByte;
        // Zero stands for the chunk's whole count, here and for the vertex count and stride below.
        range.indexCount = indexCount != 0 ? indexCount : s->indexCount;
        // Indices count from the chunk's own first vertex, so an indexed draw is shifted by the
        // base vertex and an unindexed one by its first vertex.
        range.baseVertex = firstVertex;
    }
    else
    {
        range.firstVertex = firstVertex;
    }
    range.vertexCount = vertexCount != 0 ? vertexCount : s->vertexCount;
    range.unused = 0;
    DrawChunkRange(chunk, channels, declaration, range, stride != 0 ? stride : s->stride);
}

DynamicVertexBuffer::DynamicVertexBuffer(GfxDevice& device, int mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize)
    : m_Device(device), m_Mode(mode), m_MinVertexBufferSize(minVertexBufferSize), m_MinIndexBufferSize(minIndexBufferSize)
{
    m_VertexBuffers.reserve(8);
    m_IndexBuffers.reserve(8);
    PoolScope scope;
    ++Pool().instances;
}

DynamicVertexBuffer::~DynamicVertexBuffer()
{
    for (VertexBuffer* b : m_VertexBuffers)
        m_Device.DeleteVertexBuffer(b);
    for (IndexBuffer* b : m_IndexBuffers)
        m_Device.DeleteIndexBuffer(b);
    // The pool is process-wide: only the last buffer may take the states
    // that other devices' chunks still point at.
    PoolScope scope;
    ChunkPool& pool = Pool();
    // With two devices alive, destroying the first stops here and the pool lives on for the
    // second.
    if (--pool.instances > 0)
        return;
    for (ChunkStatePage* page = pool.pages; page != nullptr;)
    {
        // Read before the page is freed, as the link lies inside it.
        ChunkStatePage* next = page->next;
        VELKA_FREE(kMemGfxDevice, page);
        page = next;
    }
    pool.pages = pool.lastAllocated = pool.lastFreed = nullptr;
    pool.live = nullptr;
    pool.liveCount = 0;
    pool.pageCount = 0;
}

bool DynamicVertexBuffer::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                                   DynamicVBOChunkHandle& chunk)
{
    // A reused state must not carry the previous chunk's buffers into a
    // chunk that allocates none of its own.
    if (chunk.state != nullptr)
    {
        chunk.state->vertexBuffer = nullptr;
        chunk.state->indexBuffer = nullptr;
    }
    if (!DynamicVBO::GetChunk(stride, maxVertices, maxIndices, renderMode, chunk))
        return false;
    // Stamped with the current frame, which allows the next EndFrame to collect the state. Relaxed
    // order is enough because only the number is used.
    chunk.state->frame = Pool().frame.load(std::memory_order_relaxed);
    return true;
}

DynamicVBOChunkState* DynamicVertexBuffer::CreateChunkState()
{
    PoolScope scope;
    ChunkPool& pool = Pool();
    // The page that served the last request comes first, then the first page with a free state,
    // and a new page only when all are full.
    ChunkStatePage* page = pool.lastAllocated != nullptr && pool.lastAllocated->freeCount != 0 ? pool.lastAllocated : nullptr;
    ChunkStatePage* last = nullptr;
    for (ChunkStatePage* p = pool.pages; page == nullptr && p != nullptr; p = p->next)
    {
        if (p->freeCount != 0)
            page = p;
        // When the walk finds nothing this is the tail, to which the new page is linked.
        last = p;
    }
    if (page == nullptr)
    {
        page = NewPage();
        if (page == nullptr)
            return nullptr;
        (last != nullptr ? last->next : pool.pages) = page;
        ++pool.pageCount;
    }
    DynamicVBOChunkState* state = &page->states[page->firstFree];
    // The next free index must be taken from the state's first byte before the memset below wipes
    // it.
    page->firstFree = reinterpret_cast<uint8_t*>(state)[0];
    --page->freeCount;
    pool.lastAllocated = page;
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    state->renderMode = -1;
    state->frame = kFreshFrame;
    state->next = pool.live;
    pool.live = state;
    ++pool.liveCount;
    return state;
}

// Finds the buffer and offset for the next chunk. In mode 2 chunks are packed one after another
// into the current buffer while they fit; in other modes each chunk gets the next buffer from its
// start. Returns null, with the position unchanged, if no buffer of the needed size can be had.
template<class Buffer>
Buffer* DynamicVertexBuffer::PrepareBuffer(dynamic_array<Buffer*>& buffers, int& current, uint32_t& writeOffset, uint32_t stride,
                                           uint32_t bytes, uint32_t minSize, bool)
{
    // A buffer that cannot be had leaves the position as it was: the next
    // chunk tries the same buffer instead of adding one per failed request.
    const int savedCurrent = current;
    const uint32_t savedOffset = writeOffset;
    if (m_Mode == 2 && current != -1)
    {
        // Rounded up to a whole number of strides, because draws address the chunk by vertex
        // number: offset 100 with stride 24 becomes 120, which is vertex 5.
        if (stride > 1)
            writeOffset = (writeOffset + stride - 1) / stride * stride;
        // A chunk that would end exactly at the buffer's end also moves on: offset 1000 plus 24
        // bytes in a buffer of 1024 does. The sum is made in 64 bits so that it cannot wrap.
        if (uint64_t(writeOffset) + bytes >= uint64_t(uint32_t(buffers[current]->m_Size)))
        {
            ++current;
            writeOffset = 0;
        }
    }
    else
    {
        ++current;
        writeOffset = 0;
    }
    // `current` moves by one at most, so a single new buffer always reaches it. After EndFrame the
    // existing buffers are found here and used again.
    if (size_t(current) >= buffers.size())
    {
        Buffer* created = CreateBuffer(m_Device, static_cast<Buffer*>(nullptr));
        if (created == nullptr)
        {
            current = savedCurrent;
            writeOffset = savedOffset;
            return nullptr;
        }
        buffers.push_back(created);
    }
    Buffer* buffer = buffers[current];
    const uint32_t needed = std::max(bytes, minSize);
    const uint32_t size = uint32_t(std::max(buffer->m_Size, 0));
    if (m_Mode == 2)
    {
        // Mode 2 only ever grows a buffer, to a power of two (5000 bytes become 8192), so that it
        // is seldom resized. The other modes resize to the exact need.
        if (size < needed)
            UpdateBuffer(m_Device, buffer, m_Mode, int(NextPowerOfTwo(needed)));
    }
    else if (size != needed)
    {
        UpdateBuffer(m_Device, buffer, m_Mode, int(needed));
    }
    // The buffer's size after the update tells whether it worked. A buffer just created stays in
    // the list for the next attempt.
    if (buffer->m_Size < 0 || uint32_t(buffer->m_Size) < needed)
    {
        current = savedCurrent;
        writeOffset = savedOffset;
        return nullptr;
    }
    return buffer;
}

void* DynamicVertexBuffer::AllocateVertices(uint32_t bytes, DynamicVBOChunkHandle& chunk)
{
    DynamicVBOChunkState& s = *chunk.state;
    VertexBuffer* buffer =
        PrepareBuffer(m_VertexBuffers, m_CurrentVertexBuffer, m_VertexWriteOffset, s.stride, bytes, m_MinVertexBufferSize, true);
    if (buffer == nullptr)
        return nullptr;
    // Recorded in the state so that CommitChunk can end the write and DrawChunkRange can bind the
    // buffer.
    s.vertexBuffer = buffer;
    return BeginWrite(m_Device, buffer, m_VertexWriteOffset, bytes);
}

void* DynamicVertexBuffer::AllocateIndices(uint32_t bytes, DynamicVBOChunkHandle& chunk)
{
    DynamicVBOChunkState& s = *chunk.state;
    // A stride of 2 keeps the offset on whole 16-bit indices.
    IndexBuffer* buffer = PrepareBuffer(m_IndexBuffers, m_CurrentIndexBuffer, m_IndexWriteOffset, 2, bytes, m_MinIndexBufferSize, false);
    if (buffer == nullptr)
        return nullptr;
    s.indexBuffer = buffer;
    return BeginWrite(m_Device, buffer, m_IndexWriteOffset, bytes);
}

void DynamicVertexBuffer::CommitChunk(DynamicVBOChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunkState& s = *chunk.state;
    // The chunk's start is saved before the offset moves on. It moves by what was really used:
    // with stride 20, 100 vertices requested and 30 released, the next chunk can start 600 bytes
    // further on.
    s.vertexOffset = m_VertexWriteOffset;
    m_VertexWriteOffset += s.stride * vertexCount;
    s.indexOffset = m_IndexWriteOffset;
    m_IndexWriteOffset += 2 * indexCount;
    // A chunk that allocated no vertices or no indices has no write to end.
    if (s.vertexBuffer != nullptr)
        m_Device.EndVertexBufferWrite(s.vertexBuffer, int(s.stride * vertexCount));
    if (s.indexBuffer != nullptr)
        m_Device.EndIndexBufferWrite(s.indexBuffer, int(2 * indexCount));
}

void DynamicVertexBuffer::DrawChunkRange(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration,
                                         const DrawBuffersRange& range, uint32_t stride)
{
    const DynamicVBOChunkState& s = *chunk.state;
    if (stride == 0 || s.vertexBuffer == nullptr)
        return;
    const VertexStreamSource stream = {s.vertexBuffer, stride};
    // A copy, because the caller's range is relative to the chunk and has to be shifted to its
    // place in the buffer.
    DrawBuffersRange r = range;
    // The chunk's first vertex in the buffer, in vertices; then the caller's own.
    const uint32_t chunkFirstVertex = (s.vertexOffset + stride - 1) / stride;
    if (s.indexed)
    {
        // Index positions are in bytes and add up directly, while vertex positions are in whole
        // vertices: a chunk at byte 1200 with stride 24 starts at vertex 50.
        r.firstIndexByte += s.indexOffset;
        r.baseVertex = chunkFirstVertex + range.baseVertex;
    }
    else
    {
        r.firstVertex = chunkFirstVertex + range.firstVertex;
    }
    m_Device.DrawBuffers(s.indexed ? s.indexBuffer : nullptr, &stream, 1, &r, 1, declaration, channels);
}

// Ends the life of the chunks drawn so far: their handles must not be used afterwards, as the
// states go back to the pool and the buffers are written again from the start.
void DynamicVertexBuffer::EndFrame()
{
    {
        PoolScope scope;
        ChunkPool& pool = Pool();
        const uint32_t frame = pool.frame.load(std::memory_order_relaxed);
        // Points at the link rather than the state, so removing the head works like removing any
        // other.
        DynamicVBOChunkState** link = &pool.live;
        while (*link != nullptr)
        {
            DynamicVBOChunkState* state = *link;
            if (state->frame <= frame)
            {
                *link = state->next;
                // Done after the unlinking above, since it overwrites the start of the state.
                ReturnToPage(state);
            }
            else
            {
                link = &state->next;
            }
        }
        const uint32_t next = frame + 1;
        // The step after 0xFFFFFFFE goes to 0, because kFreshFrame is reserved.
        pool.frame.store(next == kFreshFrame ? 0 : next, std::memory_order_relaxed);
    }
    m_VertexWriteOffset = 0;
    m_IndexWriteOffset = 0;
    // With -1 the next chunk starts at buffer 0 in every mode; the buffers themselves are kept.
    m_CurrentVertexBuffer = -1;
    m_CurrentIndexBuffer = -1;
}

uint32_t DynamicVertexBuffer::GetFrameCounter() { return Pool().frame.load(std::memory_order_relaxed); }

void DynamicVertexBuffer::SetFrameCounter(uint32_t frame)
{
    // The reserved value is turned into 0, as in EndFrame.
    Pool().frame.store(frame == kFreshFrame ? 0 : frame, std::memory_order_relaxed);
}

int DynamicVertexBuffer::GetLiveStateCount()
{
    // The counts are plain integers, so even reading one takes the lock.
    PoolScope scope;
    return Pool().liveCount;
}

int DynamicVertexBuffer::GetPoolPageCount()
{
    PoolScope scope;
    return Pool().pageCount;
}
