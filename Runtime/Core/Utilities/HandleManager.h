#pragma once
// Generational handles: a handle is a 24-bit table index with an 8-bit
// generation in its top byte. Freeing an index bumps nothing; allocating it
// again increases its generation, so handles to the freed slot stop being
// valid. Entry 0 is reserved, so handle 0 is never valid.
//
// Threading: none; the owner serialises all calls. Errors: handles outside
// the table are invalid; freeing an index that is not in use is ignored and,
// in debug builds, reported as an assertion.
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"

class HandleManager
{
public:
    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr int kGenerationShift = 24;

    explicit HandleManager(MemLabelId label);
    ~HandleManager();
    HandleManager(const HandleManager&) = delete;
    HandleManager& operator=(const HandleManager&) = delete;

    uint32_t AllocateHandle();
    uint32_t AllocateIndex() { return AllocateHandle() & kIndexMask; }
    void FreeIndex(uint32_t index);
    bool IsValid(uint32_t handle) const;
    // Frees every entry in use, in increasing index order.
    void FreeAll();

    uint32_t GetSize() const { return m_Size; }

private:
    void Grow();

    uint32_t* m_Entries = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Capacity = 0;
    int m_FreeHead = -1;
    MemLabelId m_Label;
};
