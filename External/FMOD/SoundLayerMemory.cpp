// The sound layer's memory: the user's allocation callbacks, which the
// layer's own blocks use.
// See SoundLayer.h for what is real and what is only recorded.
#include <atomic>
#include <cstdlib>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
FMOD_RESULT Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    // Recorded: the layer's own containers use the process heap.
    s_Alloc = useralloc;
    s_Realloc = userrealloc;
    s_Free = userfree;
    return FMOD_OK;
}
} // namespace FMOD

namespace
{
// In front of every block: how to free it (null: the process heap), padded
// to keep the block 16-byte aligned.
struct alignas(16) LayerBlockHeader
{
    FMOD_MEMORY_FREECALLBACK free;
};
} // namespace

void* FMODLayerAllocate(size_t size, FMOD_MEMORY_TYPE type)
{
    if (size > size_t(0xFFFFFFFFu) - sizeof(LayerBlockHeader))
        return nullptr;
    const unsigned total = unsigned(size + sizeof(LayerBlockHeader));
    const FMOD_MEMORY_ALLOCCALLBACK alloc = FMOD::s_Alloc.load(std::memory_order_acquire);
    const FMOD_MEMORY_FREECALLBACK release = FMOD::s_Free.load(std::memory_order_acquire);
    void* raw = alloc != nullptr && release != nullptr ? alloc(total, type, "SoundLayer") : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<LayerBlockHeader*>(raw);
    header->free = alloc != nullptr && release != nullptr ? release : nullptr;
    return header + 1;
}

void FMODLayerFree(void* block, FMOD_MEMORY_TYPE type)
{
    if (block == nullptr)
        return;
    auto* header = static_cast<LayerBlockHeader*>(block) - 1;
    if (header->free != nullptr)
        header->free(header, type, "SoundLayer");
    else
        std::free(header);
}
