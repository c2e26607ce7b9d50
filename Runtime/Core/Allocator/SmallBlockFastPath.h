#pragma once
// The inlined front of the small-block allocator (SmallBlockAllocator.h):
// size-class table, the calling thread's class free lists, and the one-branch
// ownership test of its reserved address range. Everything that is not a pop
// from or a push to the calling thread's own list (binding a thread, refills,
// trims, labels that do not route here, an inactive manager) answers "no" here
// and is left to the out-of-line paths.
// Threading: each thread touches only its own lists; the globals are written
// by the manager while no other engine thread runs (start-up and teardown)
// and read with relaxed loads.
#include "Runtime/Core/Allocator/AllocatorPoison.h"

#include <cstddef>
#include <cstdint>

namespace small_block
{
inline constexpr size_t kMaxSize = 512;
inline constexpr int kClassCount = 16;
inline constexpr int kPageShift = 16; // 64 KB pages, each of one class
inline constexpr size_t kPageSize = size_t(1) << kPageShift;
inline constexpr size_t kReserveSize = size_t(1) << 30;
inline constexpr size_t kPageCount = kReserveSize / kPageSize;

// 16-byte steps to 128, 32-byte steps to 256, 64-byte steps to 512.
inline constexpr uint32_t kClassSize[kClassCount] = {16, 32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512};

// Class of a size, indexed by (size + 15) / 16 (size 0 shares the first class).
inline constexpr uint8_t kClassOfGranule[kMaxSize / 16 + 1] = {
    0,  0,  1,  2,  3,  4,  5,  6,  7, // 0, 16 .. 128
    8,  8,  9,  9,  10, 10, 11, 11,    // .. 256
    12, 12, 12, 12, 13, 13, 13, 13,    // .. 384
    14, 14, 14, 14, 15, 15, 15, 15,    // .. 512
};

constexpr int ClassOfSize(size_t size) { return kClassOfGranule[(size + 15) >> 4]; }

// A free block's first word links it to the next free block of its list.
struct FreeBlock
{
    FreeBlock* next;
};

// One thread's lists. Plain data so that the thread-local instance needs no
// guard or wrapper; count is read by other threads' statistics queries.
struct ThreadCache
{
    struct List
    {
        FreeBlock* head;
        int32_t count; // blocks in the list
        int32_t limit; // a free at this count goes out of line (0: not bound)
    };
    List lists[kClassCount];
    void* owner; // the SmallBlockAllocator the lists belong to
    ThreadCache* prev;
    ThreadCache* next;
    bool retired; // returned for good: this thread uses the shared lists
};

extern __thread ThreadCache t_Cache __attribute__((tls_model("initial-exec")));

// Labels served here (one bit per label value below 128); all clear while the
// manager is inactive.
extern uint64_t g_Labels[2];
// The reserved range; size 0 while no allocator owns one.
extern uintptr_t g_RangeBase;
extern uintptr_t g_RangeSize;
// Class of each page of the range.
extern uint8_t g_PageClass[kPageCount];

inline int32_t LoadCount(const int32_t& c) { return __atomic_load_n(&c, __ATOMIC_RELAXED); }
inline void StoreCount(int32_t& c, int32_t v) { __atomic_store_n(&c, v, __ATOMIC_RELAXED); }

inline bool RoutesLabel(uint32_t label)
{
    return label < 128 && ((__atomic_load_n(&g_Labels[label >> 6], __ATOMIC_RELAXED) >> (label & 63)) & 1) != 0;
}

inline bool InRange(const void* p)
{
    uintptr_t offset = reinterpret_cast<uintptr_t>(p) - __atomic_load_n(&g_RangeBase, __ATOMIC_RELAXED);
    return offset < __atomic_load_n(&g_RangeSize, __ATOMIC_RELAXED);
}

inline int ClassOfBlock(const void* p)
{
    uintptr_t offset = reinterpret_cast<uintptr_t>(p) - __atomic_load_n(&g_RangeBase, __ATOMIC_RELAXED);
    return g_PageClass[offset >> kPageShift];
}

// Pops a block of list l (which must not be empty) for a request of size bytes.
inline void* PopBlock(ThreadCache::List& l, int cls, size_t size)
{
    FreeBlock* b = l.head;
    l.head = b->next;
    StoreCount(l.count, LoadCount(l.count) - 1);
#if VELKA_MEMORY_POISONING
    size_t live = size ? size : 1; // a request of 0 bytes gets a block of 1
    VELKA_UNPOISON_MEMORY(b, live);
    VELKA_POISON_MEMORY(reinterpret_cast<char*>(b) + live, kClassSize[cls] - live);
#else
    (void)cls;
    (void)size;
#endif
    return b;
}

inline void PushBlock(ThreadCache::List& l, int cls, void* p)
{
    // A free block keeps only its link word readable.
    VELKA_UNPOISON_MEMORY(p, sizeof(FreeBlock));
    VELKA_POISON_MEMORY(static_cast<char*>(p) + sizeof(FreeBlock), kClassSize[cls] - sizeof(FreeBlock));
    (void)cls;
    FreeBlock* b = static_cast<FreeBlock*>(p);
    __atomic_store_n(&b->next, l.head, __ATOMIC_RELAXED);
    l.head = b;
    StoreCount(l.count, LoadCount(l.count) + 1);
}

// A block from the calling thread's list, or null when anything else is needed.
inline void* TryAllocate(size_t size, size_t alignment, uint32_t label)
{
    if (!RoutesLabel(label) || size > kMaxSize || alignment > 16)
        return nullptr;
    int cls = ClassOfSize(size);
    ThreadCache::List& l = t_Cache.lists[cls];
    if (__builtin_expect(l.head == nullptr, 0))
        return nullptr;
    return PopBlock(l, cls, size);
}

// Frees p into the calling thread's list; false when p is not a block of the
// range or the list needs the out-of-line path.
inline bool TryFree(void* p)
{
    if (!InRange(p))
        return false;
    int cls = ClassOfBlock(p);
    ThreadCache::List& l = t_Cache.lists[cls];
    if (__builtin_expect(LoadCount(l.count) >= l.limit, 0))
        return false;
    PushBlock(l, cls, p);
    return true;
}
}
