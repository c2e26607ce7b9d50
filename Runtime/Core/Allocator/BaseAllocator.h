#pragma once
// The interface of every allocator behind a memory label. Thread safety is
// each allocator's own (see its header). Allocate answers null on failure and
// never reports; the memory manager turns a null into the out-of-memory report.
#include <atomic>
#include <cstddef>
#include <cstdint>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int alignment) = 0;
    virtual void* Reallocate(void* p, size_t size, int alignment) = 0;
    virtual void Deallocate(void* p) = 0;
    // Frees p when it is this allocator's and says whether it was.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalRequestedBytes; }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakRequestedBytes; }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingMemoryUsage; }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations; }

    virtual void ThreadInitialize(BaseAllocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    void RegisterAllocation(size_t size, size_t overhead)
    {
        m_TotalRequestedBytes += size;
        m_BookKeepingMemoryUsage += overhead;
        ++m_NumAllocations;
        if (m_TotalRequestedBytes > m_PeakRequestedBytes)
            m_PeakRequestedBytes = m_TotalRequestedBytes;
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        m_TotalRequestedBytes -= size;
        m_BookKeepingMemoryUsage -= overhead;
        --m_NumAllocations;
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    int m_NumAllocations = 0;
    size_t m_TotalRequestedBytes = 0;
    size_t m_TotalReservedBytes = 0;
    size_t m_PeakRequestedBytes = 0;
    size_t m_BookKeepingMemoryUsage = 0;
};

// Rounds an alignment up to a multiple of 16 (1..16 -> 16, 17..32 -> 32).
constexpr size_t RoundAllocationAlignment(size_t alignment) { return ((alignment - 1) | 15) + 1; }
