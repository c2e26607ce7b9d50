#include "Runtime/Core/Allocator/TempJobAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"

#include <new>

namespace
{
constexpr size_t kHeaderBytes = 12;

inline uint32_t* HeaderWords(const void* p)
{
    return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderBytes);
}

inline char* PlaceUser(char* raw, size_t alignment)
{
    uintptr_t u = (reinterpret_cast<uintptr_t>(raw) + kHeaderBytes + alignment - 1) & ~(uintptr_t(alignment) - 1);
    return reinterpret_cast<char*>(u);
}

// Neighbouring blocks may share a sanitizer granule and are handed out and
// freed by different threads at once: unpoisoning rounds its end up and
// poisoning rounds its end down, so a shared granule is only ever marked
// fully addressable and concurrent shadow writes cannot hide a live header.
inline size_t GranuleEnd(const char* begin, size_t size, bool roundUp)
{
    uintptr_t end = reinterpret_cast<uintptr_t>(begin) + size;
    end = roundUp ? (end + 7) & ~uintptr_t(7) : end & ~uintptr_t(7);
    uintptr_t b = reinterpret_cast<uintptr_t>(begin);
    return end > b ? end - b : 0;
}

#if VELKA_ASSERTS
std::atomic<TempJobAllocator::RecycleHook> g_RecycleHook{nullptr};

inline void RunRecycleHook()
{
    if (TempJobAllocator::RecycleHook hook = g_RecycleHook.load())
        hook();
}
#else
inline void RunRecycleHook() {}
#endif

void WriteHeader(char* user, size_t size, uint32_t placement)
{
    VELKA_UNPOISON_MEMORY(user - kHeaderBytes, GranuleEnd(user - kHeaderBytes, kHeaderBytes + size, true));
    uint32_t* w = HeaderWords(user);
    w[0] = static_cast<uint32_t>(size);
    w[1] = placement;
    w[2] = TempJobAllocator::kGuardLive;
}
}

TempJobAllocator::TempJobAllocator(size_t blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name), m_BlockSize(blockSize), m_MaxBlocks(maxBlocks)
{
    m_Blocks = static_cast<BlockRecord*>(SystemAlignedAlloc(sizeof(BlockRecord) * maxBlocks, 16));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < maxBlocks; ++i)
        new (&m_Blocks[i]) BlockRecord{nullptr, {0}, {0}};
    Mutex::AutoLock lock(m_Lock);
    NextBlock();
}

#if VELKA_ASSERTS
void TempJobAllocator::SetRecycleHookForTests(RecycleHook hook) { g_RecycleHook.store(hook); }
#endif

TempJobAllocator::~TempJobAllocator()
{
    Mutex::AutoLock lock(m_Lock);
    for (int i = 0; i < m_BlockCount.load(); ++i)
        SystemAlignedFree(m_Blocks[i].memory, m_BlockSize);
    SystemAlignedFree(m_Blocks, sizeof(BlockRecord) * m_MaxBlocks);
}

// A thread that read a block's index before the block went out of use may
// still be claiming from it: it counts itself live and then adds to the fill.
// The fill is read before the live count and reset only if it has not moved,
// so a claim either lands before (the live count or the fill shows it and the
// block is left alone) or after (it claims from the reset block and is
// counted). Fills only grow between resets, so the comparison cannot be
// fooled. Called under the lock.
bool TempJobAllocator::TryRecycle(int index)
{
    BlockRecord& block = m_Blocks[index];
    size_t seen = block.used.load();
    if (block.live.load() != 0)
        return false;
    RunRecycleHook();
    return block.used.compare_exchange_strong(seen, 0);
}

// Drops one live allocation of a block. The last one out of a block while
// every block was busy makes it current again; failed claims come through
// here too, since a recycling attempt may have been turned away by them.
void TempJobAllocator::ReleaseLive(int index)
{
    if (m_Blocks[index].live.fetch_sub(1) == 1 && m_CurrentBlock.load() == -1)
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_CurrentBlock.load() == -1 && TryRecycle(index))
            m_CurrentBlock.store(index);
    }
}

bool TempJobAllocator::NextBlock()
{
    int current = m_CurrentBlock.load();
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
    {
        if (i != current && TryRecycle(i))
        {
            m_CurrentBlock.store(i);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(SystemAlignedAlloc(m_BlockSize, 16));
    if (memory == nullptr)
        return false;
    VELKA_POISON_MEMORY(memory, m_BlockSize);
    m_Blocks[count].memory = memory;
    m_Blocks[count].used.store(0);
    m_Blocks[count].live.store(0);
    m_BlockCount.store(count + 1);
    m_CurrentBlock.store(count);
    return true;
}

void* TempJobAllocator::AllocateOverflow(size_t size, size_t alignment, size_t raw)
{
    m_OverflowCount.fetch_add(1);
    char* block = static_cast<char*>(malloc_internal(raw, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
    if (block == nullptr)
    {
        m_OverflowCount.fetch_sub(1);
        return nullptr;
    }
    char* user = PlaceUser(block, alignment);
    WriteHeader(user, size, static_cast<uint32_t>((user - block) << 9) | 1u);
    return user;
}

void* TempJobAllocator::Allocate(size_t size, int alignmentIn)
{
    size_t alignment = static_cast<size_t>(alignmentIn);
    size_t t = size + alignment + (kHeaderBytes - 1);
    if (t >= m_BlockSize || size > UINT32_MAX)
        return AllocateOverflow(size, alignment, t);
    for (;;)
    {
        int d = m_CurrentBlock.load();
        if (d == -1)
            return AllocateOverflow(size, alignment, t);
        BlockRecord& block = m_Blocks[d];
        block.live.fetch_add(1);
        size_t u = block.used.fetch_add(t);
        if (u + t <= m_BlockSize)
        {
            char* raw = block.memory + u;
            char* user = PlaceUser(raw, alignment);
            WriteHeader(user, size, static_cast<uint32_t>((user - raw) << 9) | (static_cast<uint32_t>(d) << 1));
            return user;
        }
        ReleaseLive(d);
        m_Lock.Lock();
        if (m_CurrentBlock.load() == d && !NextBlock())
        {
            int expected = d;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1))
            {
                m_Lock.Unlock();
                return AllocateOverflow(size, alignment, t);
            }
        }
        m_Lock.Unlock();
    }
}

void TempJobAllocator::Deallocate(void* p)
{
    if (p == nullptr)
        return;
    uint32_t* w = HeaderWords(p);
    w[2] = kGuardFreed;
    uint32_t placement = w[1];
    if (placement & 1)
    {
        free_alloc_internal(static_cast<char*>(p) - (placement >> 9), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1);
        return;
    }
    VELKA_POISON_MEMORY(p, GranuleEnd(static_cast<char*>(p), w[0], false));
    ReleaseLive(static_cast<int>((placement >> 1) & 0xFF));
}

bool TempJobAllocator::TryDeallocate(void* p)
{
    Deallocate(p);
    return true;
}

bool TempJobAllocator::Contains(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    if (m_OverflowCount.load() >= 1)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(p);
    }
    return false;
}

size_t TempJobAllocator::GetPtrSize(const void* p) const { return HeaderWords(p)[0]; }

void* TempJobAllocator::Reallocate(void* p, size_t size, int alignment)
{
    if (p == nullptr)
        return Allocate(size, alignment);
    size_t old = HeaderWords(p)[0];
    if (old >= size && (reinterpret_cast<uintptr_t>(p) & (static_cast<uintptr_t>(alignment) - 1)) == 0)
        return p;
    void* q = Allocate(size, alignment);
    if (q == nullptr)
        return nullptr;
    CopyBlockForMove(q, p, old < size ? old : size);
    Deallocate(p);
    return q;
}

size_t TempJobAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int count = m_BlockCount.load();
    for (int i = 0; i < count; ++i)
        if (m_Blocks[i].live.load() > 0)
            total += m_Blocks[i].used.load();
    return total;
}

size_t TempJobAllocator::GetReservedMemorySize() const { return static_cast<size_t>(m_BlockCount.load()) * m_BlockSize; }
