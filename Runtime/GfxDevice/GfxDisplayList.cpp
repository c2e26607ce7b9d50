#include "Runtime/GfxDevice/GfxDisplayList.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

GfxDisplayList::~GfxDisplayList() = default;

void GfxDisplayList::Release()
{
    // Release order for the writes this thread made to the list, acquire for
    // the other holder's, so the destroying thread sees all of them.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* GfxDisplayList::operator new(size_t size) noexcept { return VELKA_MALLOC(kMemGfxDevice, size); }

void GfxDisplayList::operator delete(void* ptr) noexcept { VELKA_FREE(kMemGfxDevice, ptr); }
