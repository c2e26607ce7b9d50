#pragma once
// The process-wide router of memory: owns the built-in allocators, maps each
// label to one, finds the owner of any pointer by address, gives each thread
// its temporary-memory stack and turns allocation failure into the
// out-of-memory report.
// Threading: Allocate, Reallocate, Deallocate and the lookups may be called
// from any thread; the label table and allocator lists are written only by
// InitializeDefaultAllocators and the main thread's final ThreadCleanup,
// before engine threads start and after they are joined. ThreadInitialize,
// ThreadCleanup and the temp maintenance act on the calling thread.
// Ownership: the manager and its allocators live in a static arena and are
// never freed, so the manager works from the first static initialiser until
// the process ends.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/SmallBlockAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Threads/Mutex.h"

#include <cstdint>

// Hidden: these classes never cross a library boundary, which lets the
// compiler inline their internals in position-independent builds.
#pragma GCC visibility push(hidden)
class BaseAllocator;
class DynamicHeapAllocator;
class TLSAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr int kMaxCustomAllocators = 512;
    static constexpr int kTemporaryLabelFlag = 2;
    // The label's allocator is a dual allocator, which serves small blocks
    // from the shared small-block allocator.
    static constexpr int kBucketFirstFlag = 4;
    static constexpr size_t kDefaultThreadStackSize = 64 * 1024;
    static constexpr size_t kMainThreadStackSize = 512 * 1024;

    MemoryManager();
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void* Allocate(size_t size, size_t alignment, MemLabelId label, int allocateOptions = 0, const char* file = "", int line = 0);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabelId label, int allocateOptions = 0, const char* file = "",
                     int line = 0);
    void Deallocate(void* p, MemLabelId label);
    void DeallocateWithOwner(void* p);

    BaseAllocator* GetAllocator(MemLabelId label)
    {
        if (__builtin_expect(label.identifier < kMemLabelCount, 1))
            return m_AllocatorMap[label.identifier].allocator;
        return GetCustomAllocator(label);
    }
    BaseAllocator* GetAllocatorContainingPtr(const void* p);

    // Creates the default allocators on first call from the main thread.
    void ThreadInitialize(size_t stackSize = 0);
    // On the main thread this is the final teardown.
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    void ThreadTempAllocFrameMaintenance();
    void SetTempAllocatorSize(size_t bytes);

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory() { return GetTotalReservedMemory() - GetTotalAllocatedMemory(); }

    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const;
    SmallBlockAllocator* GetBucketAllocator() const { return m_BucketAllocator; }
    TLSAllocator* GetTempAllocator() const { return m_TempAllocator; }
    bool IsInitialized() const { return m_IsInitialized; }
    bool IsActive() const { return m_IsActive; }
    bool IsTemporaryLabel(MemLabelId label) const;

    // Custom allocators (label values from 115): the label that routes to the
    // allocator, or a label of kMemDefault when all slots are taken.
    MemLabelId AddCustomAllocator(BaseAllocator* allocator);
    void RemoveCustomAllocator(MemLabelId label);

    void InitializeDefaultAllocators();

private:
    struct LabelInfo
    {
        BaseAllocator* allocator;
        int flags;
    };

    void PointLabelsAtFallback();
    BaseAllocator* GetCustomAllocator(MemLabelId label);
    void* AllocateSlow(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line);
    void* AllocationFailed(size_t size, size_t alignment, MemLabelId label, int allocateOptions, const char* file, int line);
    void DeallocateSlow(void* p, MemLabelId label);

    int m_NumAllocators = 0;
    bool m_IsInitialized = false;
    bool m_IsActive = false;
    TLSAllocator* m_TempAllocator = nullptr;
    SmallBlockAllocator* m_BucketAllocator = nullptr;
    DynamicHeapAllocator* m_FallbackAllocator = nullptr;
    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    BaseAllocator* m_MainAllocators[kMaxAllocators] = {};
    BaseAllocator* m_ThreadAllocators[kMaxAllocators] = {};
    Mutex m_CustomAllocatorMutex;
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    int m_NextFreeCustomAllocatorIndex = 0;
    LabelInfo m_AllocatorMap[kMemLabelCount];
};

namespace memory_internal
{
extern MemoryManager* g_MemoryManager;
MemoryManager& CreateMemoryManager();
}

// Builds the manager on first call (safe from the very first allocation).
inline MemoryManager& GetMemoryManager()
{
    MemoryManager* m = memory_internal::g_MemoryManager;
    return __builtin_expect(m != nullptr, 1) ? *m : memory_internal::CreateMemoryManager();
}

// Every engine thread calls these before and after its entry function, once
// the memory manager exists (tempMemorySize 0: the default temporary size).
void MemoryManagerThreadStart(size_t tempMemorySize);
void MemoryManagerThreadExit();

void OutOfMemoryError(size_t size, size_t alignment, MemLabelId label, int line, const char* file);
void AppendMemoryOverview(TempString& text);

#pragma GCC visibility pop
