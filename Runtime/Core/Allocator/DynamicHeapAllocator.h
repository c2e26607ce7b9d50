#pragma once
// A general heap of segregated-fit pools over large system blocks, with
// direct system blocks for requests too big for a pool.
// Threading: with use-locking every operation takes the heap's lock; without
// it only one thread (the main thread) may allocate and free, while Contains
// and GetPtrSize may be asked from any thread (they lock off the main thread,
// and pool lists only change under the lock).
// The heap keeps a few freed blocks of at most 256 bytes, per exact block
// size (under its lock when it locks), for reuse before its pools are
// searched, which keeps its critical sections short; they count as freed in
// every statistic, and a pool whose only remaining blocks are such kept
// blocks is emptied and returned to the system at once.
// Errors: Allocate answers null when the system refuses memory, after the
// console probe messages of the large-allocation retry loop.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class BucketAllocator;
namespace tlsf
{
struct Control;
}

class DynamicHeapAllocator final : public BaseAllocator
{
public:
    DynamicHeapAllocator(size_t blockSize, size_t smallPoolThreshold, bool useLocking, BucketAllocator* bucket, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool CheckIntegrity() override;

    // Pools currently in the small and large lists (for tests and reports).
    int GetPoolCount(bool small) const;
    size_t GetLargeAllocationCount() const;

private:
    struct PoolNode
    {
        PoolNode* prev;
        PoolNode* next;
        tlsf::Control* tlsf;
        char* memory;
        size_t size;
        int liveCount; // kept blocks included
        int keptCount;
    };
    // A freed block kept for reuse.
    struct KeptBlock
    {
        KeptBlock* next;
        PoolNode* pool;
    };
    static constexpr size_t kKeptMaxSize = 256;
    static constexpr int kKeptClasses = static_cast<int>(kKeptMaxSize / 16);
    static constexpr int kKeptPerClass = 16;
    struct LargeNode
    {
        LargeNode* next;
        void* system;
        void* user;
        size_t systemSize;
        size_t requested;
    };

    static size_t RoundedSize(size_t size, size_t alignment);
    PoolNode* ListFor(size_t rounded) { return rounded < m_SmallPoolThreshold ? &m_SmallPools : &m_LargePools; }
    void* AllocateFromPools(PoolNode* list, size_t size, size_t rounded, size_t alignment);
    void* AllocateLarge(size_t size, size_t alignment);
    PoolNode* FindPool(const void* p) const;
    bool FreeLocked(void* p);
    void DropKeptBlocks(PoolNode* pool);
    bool NeedsQueryLock() const;

    BucketAllocator* m_BucketAllocator;
    size_t m_SmallPoolThreshold;
    PoolNode m_SmallPools; // list sentinels: next is the front pool
    PoolNode m_LargePools;
    mutable Mutex m_Lock;
    bool m_UseLocking;
    size_t m_BlockSize;
    LargeNode* m_LargeAllocations = nullptr;
    KeptBlock* m_Kept[kKeptClasses] = {};
    int m_KeptCount[kKeptClasses] = {};
};

#pragma GCC visibility pop
