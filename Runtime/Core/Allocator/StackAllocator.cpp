/*
 * Serves scratch memory by moving a top pointer through one system block, chaining blocks through
 * a header just below each address. m_LastAlloc is null or a block not yet freed: freeing it walks
 * down past blocks already marked, while freeing a lower block only marks it. m_Free is cached
 * from the top, so code that moves the top must refresh it. Requests that do not fit go to the
 * overflow allocator, whose peak decides how far the block grows once the stack is empty. The TLS
 * front finds the calling thread's stack through a thread-local pointer and keeps a locked
 * registry for the totals.
 */
#include "Runtime/Core/Allocator/StackAllocator.h"

#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>
#include <new>

namespace
{
constexpr size_t kOneMB = 1024 * 1024;

// The alignment must be a power of two, as the mask relies on it: 100 aligned to 64 gives (100 +
// 63) & ~63 = 128.
inline char* AlignUp(char* p, size_t a) { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(uintptr_t(a) - 1)); }
inline size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }
}

StackAllocator::StackAllocator(size_t blockSize, const char* name, BaseAllocator* overflow) : BaseAllocator(name), m_Overflow(overflow)
{
    // If this fails, m_Block stays null and m_BlockSize 0, so every request goes to the overflow
    // allocator.
    m_Block = static_cast<char*>(SystemAlignedAlloc(blockSize, 16));
    if (m_Block)
    {
        m_BlockSize = blockSize;
        VELKA_POISON_MEMORY(m_Block, m_BlockSize);
    }
    SyncFree();
    m_TotalReservedBytes = m_BlockSize;
}

StackAllocator::~StackAllocator() { SystemAlignedFree(m_Block, m_BlockSize); }

BaseAllocator* StackAllocator::Overflow() const { return m_Overflow ? m_Overflow : GetMemoryManager().GetAllocator(kMemTempJobAlloc); }

bool StackAllocator::InBlock(const void* p) const
{
    const char* c = static_cast<const char*>(p);
    return m_Block != nullptr && c >= m_Block && c < m_Block + m_BlockSize;
}

// The exact end of the newest block, not rounded; callers align it to what they need.
char* StackAllocator::Top() const { return m_LastAlloc ? m_LastAlloc + SizeOf(m_LastAlloc) : m_Block; }

void StackAllocator::SyncFree()
{
    m_Free = m_Block ? AlignUp(Top(), 16) : nullptr;
    m_End = m_Block ? m_Block + m_BlockSize : nullptr;
}

char* StackAllocator::Previous(const void* p) const
{
    // Offset 0 can mean "none" because the header in front keeps a block from starting at m_Block
    // itself.
    uint32_t off = HeaderOf(p)->prevOffset;
    return off ? m_Block + off : nullptr;
}

inline void* StackAllocator::AllocateAtTop(size_t size)
{
    // With alignment 16 the header takes 16 bytes and the block starts at m_Free.
    constexpr size_t kHeaderSpan = 16;
    // A 20-byte request takes (16 + 20 + 15) & ~15 = 48 bytes, so m_Free stays a multiple of 16
    // without another rounding.
    size_t n = (kHeaderSpan + size + 15) & ~size_t(15);
    // The size limit leaves room for the freed bit, since size * 2 must fit in 32 bits. It also
    // rejects sizes so large that n wrapped around. Without a block both pointers are null, and
    // even 0 bytes need 16, so the request fails here.
    if (size >= (size_t(1) << 31) || n > static_cast<size_t>(m_End - m_Free))
        return nullptr;
    char* user = m_Free + kHeaderSpan;
    VELKA_UNPOISON_MEMORY(user - sizeof(Header), sizeof(Header) + size);
    Header* header = HeaderOf(user);
    header->prevOffset = m_LastAlloc ? static_cast<uint32_t>(m_LastAlloc - m_Block) : 0;
    header->sizeFreed = static_cast<uint32_t>(size * 2);
    m_LastAlloc = user;
    m_Free += n;
    // The peak is not touched here; RaisePeak catches up before a free lowers the total.
    m_TotalRequestedBytes += size;
    ++m_NumAllocations;
    return user;
}

// p must be m_LastAlloc. With A, B and C allocated in turn and B already freed, freeing C steps
// over B and makes A the newest, which returns the space of both B and C.
inline void StackAllocator::DeallocateNewest(void* p)
{
    char* oldTop = static_cast<char*>(p) + SizeOf(p);
    RaisePeak();
    RegisterDeallocation(SizeOf(p), 0);
    HeaderOf(p)->sizeFreed |= 1;
    char* last = Previous(p);
    while (last && (HeaderOf(last)->sizeFreed & 1))
        last = Previous(last);
    m_LastAlloc = last;
    char* newTop = last ? last + SizeOf(last) : m_Block;
    m_Free = AlignUp(newTop, 16);
    // Covers the headers of all the blocks just dropped as well as their contents, so it has to
    // come after the walk that reads them.
    VELKA_POISON_MEMORY(newTop, oldTop - newTop);
}

void* StackAllocator::Allocate(size_t size, int alignmentIn)
{
    if (alignmentIn <= 16)
        if (void* p = AllocateAtTop(size))
            return p;
    return AllocateSlow(size, static_cast<size_t>(alignmentIn));
}

// Handles alignments above 16 and requests the 16-byte path refused. A smaller alignment can still
// fit here: with 16 bytes left, 8 bytes at alignment 8 need an 8-byte header and 16 bytes in all,
// where the fast path wanted 32.
__attribute__((noinline)) void* StackAllocator::AllocateSlow(size_t size, size_t alignment)
{
    // The header space is a whole multiple of the alignment, so the user address stays aligned.
    // For 100 bytes at alignment 64, h is 64 and n is 192, with the header in the last 8 bytes
    // before the user address.
    size_t h = AlignUp(sizeof(Header), alignment);
    size_t n = AlignUp(h + size, alignment);
    char* start = AlignUp(Top(), alignment);
    size_t used = static_cast<size_t>(start - m_Block);
    // used is compared with m_BlockSize first because aligning the top can pass the end, and the
    // subtraction would then wrap.
    if (m_Block && size < (size_t(1) << 31) && used < m_BlockSize && m_BlockSize - used >= n)
    {
        char* user = start + h;
        VELKA_UNPOISON_MEMORY(user - sizeof(Header), sizeof(Header) + size);
        Header* header = HeaderOf(user);
        header->prevOffset = m_LastAlloc ? static_cast<uint32_t>(m_LastAlloc - m_Block) : 0;
        header->sizeFreed = static_cast<uint32_t>(size * 2);
        m_LastAlloc = user;
        RegisterAllocation(size, 0);
        SyncFree();
        return user;
    }

    BaseAllocator* overflow = Overflow();
    void* p = overflow ? overflow->Allocate(size, static_cast<int>(RoundAllocationAlignment(alignment))) : nullptr;
    if (p)
    {
        // Counted by the overflow allocator's own block size, the same measure that is subtracted
        // on free, so the figure returns to 0 when all is released.
        m_OverflowInUse += overflow->GetPtrSize(p);
        if (m_OverflowInUse > m_OverflowPeak)
            m_OverflowPeak = m_OverflowInUse;
    }
    return p;
}

bool StackAllocator::TryDeallocate(void* p)
{
    if (p == nullptr)
        return true;
    if (p == m_LastAlloc)
    {
        DeallocateNewest(p);
        return true;
    }
    if (InBlock(p))
    {
        size_t size = SizeOf(p);
        RaisePeak();
        RegisterDeallocation(size, 0);
        HeaderOf(p)->sizeFreed |= 1;
        // Only the contents are poisoned: the header must stay readable, because DeallocateNewest
        // later reads its freed bit and link.
        VELKA_POISON_MEMORY(p, size);
        return true;
    }
    // An overflow block, or a block of someone else freed under the temp
    // label: only the first is ours to release.
    BaseAllocator* overflow = Overflow();
    // Answering false leaves a foreign block untouched and lets the caller look for its real
    // owner.
    if (overflow == nullptr || !overflow->Contains(p))
        return false;
    // The size has to be read before the block is released.
    m_OverflowInUse -= overflow->GetPtrSize(p);
    overflow->Deallocate(p);
    return true;
}

void StackAllocator::Deallocate(void* p) { TryDeallocate(p); }

bool StackAllocator::Contains(const void* p) const
{
    if (p == nullptr)
        return false;
    if (p == m_LastAlloc)
        return true;
    // An address in the block counts only while something is allocated. Freed blocks whose space
    // has not come back yet still answer true.
    if (InBlock(p) && m_LastAlloc != nullptr)
        return true;
    BaseAllocator* overflow = Overflow();
    return overflow != nullptr && overflow->Contains(p);
}

size_t StackAllocator::GetPtrSize(const void* p) const
{
    if (InBlock(p))
        return SizeOf(p);
    BaseAllocator* overflow = Overflow();
    return overflow ? overflow->GetPtrSize(p) : 0;
}

void* StackAllocator::Reallocate(void* p, size_t size, int alignmentIn)
{
    if (p == nullptr)
        return Allocate(size, alignmentIn);
    size_t alignment = static_cast<size_t>(alignmentIn);
    if (!InBlock(p))
    {
        BaseAllocator* overflow = Overflow();
        if (overflow == nullptr)
            return nullptr;
        // Read before the call, since p may no longer exist after it. On failure p stays valid and
        // the counts are unchanged.
        size_t old = overflow->GetPtrSize(p);
        void* q = overflow->Reallocate(p, size, static_cast<int>(RoundAllocationAlignment(alignment)));
        if (q)
        {
            m_OverflowInUse = m_OverflowInUse - old + overflow->GetPtrSize(q);
            if (m_OverflowInUse > m_OverflowPeak)
                m_OverflowPeak = m_OverflowInUse;
        }
        return q;
    }

    char* alignedTop = AlignUp(Top(), alignment);
    ptrdiff_t freeBytes = static_cast<ptrdiff_t>(m_BlockSize) - (alignedTop - m_Block);
    size_t f = freeBytes > 0 ? static_cast<size_t>(freeBytes) : 0;
    size_t old = SizeOf(p);
    bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    // A block changes in place when it is the newest or does not grow; growing a lower one would
    // overwrite its neighbour. The free bytes are measured from the aligned top, so a newest block
    // that passes this test still ends inside m_Block.
    if ((p == m_LastAlloc || old >= size) && aligned && size < old + f && size < (size_t(1) << 31))
    {
        Header* header = HeaderOf(p);
        header->sizeFreed = static_cast<uint32_t>(size * 2) | (header->sizeFreed & 1);
        m_TotalRequestedBytes = m_TotalRequestedBytes - old + size;
        // Growth in place raises the total without a free, so the peak is updated here.
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
        VELKA_UNPOISON_MEMORY(p, size);
        if (size < old)
            VELKA_POISON_MEMORY(static_cast<char*>(p) + size, old - size);
        SyncFree();
        return p;
    }

    // The new block is taken while p is still live, so a failure leaves p and its contents intact.
    // If the new block lies above p, freeing p only marks it; if it came from overflow, p may
    // still be the newest and gives its space back at once.
    void* q = Allocate(size, alignmentIn);
    if (q == nullptr)
        return nullptr;
    CopyBlockForMove(q, p, old < size ? old : size);
    TryDeallocate(p);
    return q;
}

void StackAllocator::FrameMaintenance(bool)
{
    // The block can be replaced only when nothing points into it, and it grows only if something
    // overflowed since the last growth.
    if (m_LastAlloc != nullptr || m_OverflowInUse != 0 || m_OverflowPeak == 0)
        return;
    size_t wanted = m_BlockSize + m_OverflowPeak;
    size_t size = 1;
    // Doubles up to 1 MB, then adds 1 MB at a time: a 1 MB block with a 1.5 MB overflow peak wants
    // 2.5 MB and gets 3 MB.
    while (size < wanted)
        size = size < kOneMB ? size * 2 : size + kOneMB;
    char* block = static_cast<char*>(SystemAlignedAlloc(size, 16));
    // The overflow peak is kept too, so the next idle call tries again.
    if (block == nullptr)
        return; // keep the old block; overflow keeps working
    SystemAlignedFree(m_Block, m_BlockSize);
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    VELKA_POISON_MEMORY(m_Block, m_BlockSize);
    SyncFree();
    m_OverflowInUse = 0;
    m_OverflowPeak = 0;
}

bool StackAllocator::Resize(size_t size)
{
    // The realloc moves the block, which would leave live pointers dangling.
    if (m_LastAlloc != nullptr)
        return false;
    char* block = static_cast<char*>(SystemAlignedRealloc(m_Block, m_BlockSize, size, 16));
    if (block == nullptr)
        return false;
    m_Block = block;
    m_BlockSize = size;
    m_TotalReservedBytes = size;
    VELKA_POISON_MEMORY(m_Block, m_BlockSize);
    SyncFree();
    return true;
}

// ---------------------------------------------------------------------------

namespace
{
// Constant-initialised and trivially destructible, so it works before static
// construction and after static destruction.
thread_local StackAllocator* t_StackAllocator = nullptr;
std::atomic<int> s_TLSAllocatorInstances{0};

Mutex& RegistryLock()
{
    // Built in static storage and never destroyed, so threads that clean up during static
    // destruction can still lock it.
    alignas(Mutex) static char storage[sizeof(Mutex)];
    static Mutex* lock = new (storage) Mutex();
    return *lock;
}
}

TLSAllocator::TLSAllocator(const char* name) : BaseAllocator(name)
{
    if (s_TLSAllocatorInstances.fetch_add(1) != 0)
        DebugStringToFile("Only one instance of the TLS allocator is allowed because of TLS implementation", 0, __FILE__, __LINE__, kError);
    for (StackAllocator*& slot : m_Registry)
        slot = nullptr;
}

TLSAllocator::~TLSAllocator() { s_TLSAllocatorInstances.fetch_sub(1); }

StackAllocator* TLSAllocator::GetCurrentAllocator() const { return t_StackAllocator; }

void* TLSAllocator::Allocate(size_t size, int alignment)
{
    StackAllocator* s = t_StackAllocator;
    return s ? s->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* p, size_t size, int alignment)
{
    StackAllocator* s = t_StackAllocator;
    return s ? s->Reallocate(p, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* p)
{
    if (StackAllocator* s = t_StackAllocator)
        s->TryDeallocate(p);
}

bool TLSAllocator::TryDeallocate(void* p)
{
    StackAllocator* s = t_StackAllocator;
    return s ? s->TryDeallocate(p) : false;
}

void* TLSAllocator::AllocateTemp(size_t size, size_t alignment, const TempRequest& r)
{
    StackAllocator* s = t_StackAllocator;
    // A request of 0 bytes takes 1, while the manager gets the original size. The label and source
    // position in r matter only on that fallback.
    if (s && alignment <= 16)
        if (void* p = s->AllocateAtTop(size ? size : 1))
            return p;
    return memory_internal::AllocateWithManager(size, alignment, r.label, r.allocateOptions, r.file, r.line);
}

void TLSAllocator::DeallocateTemp(void* p, MemLabelId label)
{
    StackAllocator* s = t_StackAllocator;
    if (s && p == s->m_LastAlloc)
    {
        s->DeallocateNewest(p);
        return;
    }
    GetMemoryManager().Deallocate(p, label);
}

bool TLSAllocator::Contains(const void* p) const
{
    StackAllocator* s = t_StackAllocator;
    return s ? s->Contains(p) : false;
}

size_t TLSAllocator::GetPtrSize(const void* p) const
{
    StackAllocator* s = t_StackAllocator;
    return s ? s->GetPtrSize(p) : 0;
}

bool TLSAllocator::IsAssigned() const { return t_StackAllocator != nullptr; }

void TLSAllocator::ThreadInitialize(BaseAllocator* allocator)
{
    StackAllocator* s = static_cast<StackAllocator*>(allocator);
    t_StackAllocator = s;
    if (s == nullptr)
        return;
    // The thread-local pointer needs no lock, but the registry is shared with the totals. If all
    // 128 slots are taken, the stack still serves its thread but is left out of the totals.
    Mutex::AutoLock lock(RegistryLock());
    for (StackAllocator*& slot : m_Registry)
    {
        if (slot == nullptr)
        {
            slot = s;
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    StackAllocator* s = t_StackAllocator;
    // Cleared first, so nothing on this thread can reach the stack while it is torn down. The slot
    // is then emptied under the lock before the destructor runs, so the totals cannot read a
    // destroyed stack.
    t_StackAllocator = nullptr;
    if (s == nullptr)
        return;
    {
        Mutex::AutoLock lock(RegistryLock());
        for (StackAllocator*& slot : m_Registry)
            if (slot == s)
                slot = nullptr;
    }
    s->~StackAllocator();
    free_alloc_internal(s, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    // Acts on the calling thread's stack alone, so each thread has to make this call for its own
    // block to grow.
    if (StackAllocator* s = t_StackAllocator)
        s->FrameMaintenance(cleanup);
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    // The lock keeps listed stacks alive during the sum, since ThreadCleanup needs it to clear a
    // slot before destroying one.
    Mutex::AutoLock lock(RegistryLock());
    size_t total = 0;
    for (StackAllocator* s : m_Registry)
        if (s)
            total += s->GetAllocatedMemorySize();
    return total;
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    Mutex::AutoLock lock(RegistryLock());
    size_t total = 0;
    for (StackAllocator* s : m_Registry)
        if (s)
            total += s->GetReservedMemorySize();
    return total;
}

size_t TLSAllocator::GetBookKeepingMemorySize() const
{
    Mutex::AutoLock lock(RegistryLock());
    size_t total = 0;
    for (StackAllocator* s : m_Registry)
        if (s)
            total += s->GetBookKeepingMemorySize();
    return total;
}
