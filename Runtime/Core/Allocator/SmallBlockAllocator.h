#pragma once
// The memory manager's allocator of small blocks ("ALLOC_BUCKET"): requests of
// at most 512 bytes with alignment at most 16, in 16 size classes, carved from
// 64 KB pages of one reserved address range that is committed in 256 KB
// chunks. Owning a block is one range comparison and a page table gives its
// class, so a free needs no label and no search.
// Each thread keeps a free list per class; allocation pops and free pushes on
// the calling thread's list (inlined in SmallBlockFastPath.h). A list that
// runs empty takes a batch from the class's shared lock-free stack (or new
// blocks from the class's current page); a list that grows past twice a batch
// returns a batch there, so blocks freed on another thread reach the threads
// that allocate that class again in batches. ThreadCleanup or thread exit
// returns a thread's lists.
// Statistics: blocks in threads' lists count as free; the shared counters move
// only at refills and trims, and a query folds in every live thread's list
// counts (under the registry lock). The peak is raised at refills from the
// shared counters, which count the refilling thread's new list as in use, and
// at every query from the exact figure.
// One instance per process (it owns the range and the thread-local lists); a
// second one refuses everything. The allocator must outlive the threads that
// use it, or be destroyed only after they have stopped using it.
// Out of memory: a chunk the system refuses (SetSystemAllocFailure drives this)
// or a full range makes Allocate answer null; later requests try again.
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/SmallBlockFastPath.h"
#include "Runtime/Core/Allocator/ThreadCacheRegistry.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <atomic>

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class SmallBlockAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kChunkSize = 256 * 1024;

    explicit SmallBlockAllocator(const char* name);
    ~SmallBlockAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* p, size_t size, int alignment) override;
    void Deallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetBookKeepingMemorySize() const override { return 0; }
    int GetNumberOfAllocations() const override;

    size_t GetMaxBucketSize() const { return m_Active ? small_block::kMaxSize : 0; }
    // Serves the label's small requests inline (labels below 128).
    void RouteLabel(uint32_t label);
    void ClearRoutes();

    // Returns the calling thread's lists; the thread then uses the shared
    // stacks only.
    void ThreadCleanup() override;
    // Free blocks of one class held by the calling thread.
    int GetThreadCachedBlockCount(int cls) const;
    // Blocks a refill takes and a trim returns.
    static int BatchSize(int cls);

private:
    struct alignas(64) SharedClass
    {
        // Batches of free blocks, each described by a node of m_FreeNodes
        // (data[0]: the chain, data[1]: its length). The nodes live in pages
        // that never hold blocks, so a racing pop reads only node links.
        AtomicStack batches;
        Mutex lock;            // serialises carving
        char* carve = nullptr; // next uncarved block of the current page
        char* carveEnd = nullptr;
    };

    bool Bind(small_block::ThreadCache& c);
    void Unbind(small_block::ThreadCache& c);
    bool Refill(small_block::ThreadCache::List& l, int cls);
    void Trim(small_block::ThreadCache::List& l, int cls, int keep);
    bool PushBatch(int cls, small_block::FreeBlock* first, int count);
    bool CommitNextPage();
    bool AddNodePage();
    small_block::FreeBlock* PopBatch(int cls, int& count);
    small_block::FreeBlock* Carve(int cls, int want, int& count);
    bool NewPage(SharedClass& s, int cls);
    void* AllocateUnbound(int cls, size_t size);
    void FreeUnbound(int cls, void* p);
    void MoveUsed(int cls, int blocks);
    int64_t HeldBlocks(int64_t* bytes) const;
    struct CacheTraits;

    bool m_Active = false;
    char* m_Base = nullptr;
    Mutex m_GrowLock; // pages and chunks
    size_t m_NextPage = 0;
    std::atomic<size_t> m_Committed{0};
    SharedClass m_Classes[small_block::kClassCount];
    AtomicStack m_FreeNodes;
    // Blocks outside the shared stacks and pages: in use or in a thread's list.
    alignas(64) std::atomic<int64_t> m_UsedBlocks{0};
    std::atomic<int64_t> m_UsedBytes{0};
    mutable std::atomic<int64_t> m_PeakBytes{0};
    // The threads' lists bound here, for the statistics.
    ThreadCacheRegistry<small_block::ThreadCache, CacheTraits> m_Caches;
};

#pragma GCC visibility pop
