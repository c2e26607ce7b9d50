/*
 * Keeps a small least-recently-used cache by shuffling slot numbers in useOrder while the entries
 * stay in place. Lookup and Store both move the slot they used to the front, and Store takes its
 * slot from the back.
 */
#include "Runtime/Shaders/MaterialPassCache.h"

#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDisplayList.h"

static_assert(std::is_trivially_copyable_v<CachedPassRecord>, "records grow with their array by byte copies");

void CachedPassRecord::Reset()
{
    // Overwrites list pointers without releasing them, so entries must be released first or never
    // filled.
    std::memset(static_cast<void*>(entries), 0, sizeof(entries));
    for (int position = 0; position < kEntryCount; ++position)
        useOrder[position] = static_cast<uint8_t>(kEntryCount - 1 - position);
}

const CachedPassEntry* CachedPassRecord::Lookup(const ShaderKeywordSet& keywords)
{
    for (int position = 0; position < kEntryCount && (useOrder[position] & kValidBit) != 0; ++position)
    {
        const uint8_t slot = useOrder[position];
        const CachedPassEntry& entry = entries[slot & kIndexMask];
        if (std::memcmp(&entry.keywords, &keywords, sizeof(ShaderKeywordSet)) != 0)
            continue;
        // With order 3, 2, 1, 0, a hit on entry 1 gives 1, 3, 2, 0.
        for (int p = position; p > 0; --p)
            useOrder[p] = useOrder[p - 1];
        useOrder[0] = slot;
        return &entry;
    }
    return nullptr;
}

void CachedPassRecord::Store(GfxDisplayList* displayList, const ChannelAssigns* channels, const ShaderKeywordSet& keywords)
{
    // With all four filled in order 3, 2, 1, 0, entry 0 is evicted and the order becomes 0, 3, 2,
    // 1.
    const uint8_t index = useOrder[kEntryCount - 1] & kIndexMask;
    CachedPassEntry& entry = entries[index];
    if (entry.displayList != nullptr)
        entry.displayList->Release();
    entry.displayList = displayList;
    entry.channels = channels;
    entry.keywords = keywords;
    for (int position = kEntryCount - 1; position > 0; --position)
        useOrder[position] = useOrder[position - 1];
    useOrder[0] = static_cast<uint8_t>(index | kValidBit);
}

void CachedPassRecord::Invalidate()
{
    for (CachedPassEntry& entry : entries)
        if (entry.displayList != nullptr)
            entry.displayList->Release();
    Reset();
}
