#pragma once
// The display lists a material keeps for one pass: up to four set-ups, each
// keyed by the combined keyword set it was recorded with, replaced least
// recently used first.
// Threading: main thread only. The lists' references are atomic, so the
// render thread may still hold a list that a store or Invalidate drops.
// Ownership: an entry holds one reference to its list; Store takes over the
// caller's reference, and the evicted list's reference is released.
// Records are plain values inside the material's growable array (moved by
// copying bytes): nothing is released on destruction, so the owner calls
// Invalidate before it drops a record.
#include <cstdint>

#include "Runtime/Shaders/ShaderKeywords.h"

class GfxDisplayList;
struct ChannelAssigns;

struct CachedPassEntry
{
    GfxDisplayList* displayList;    // null when empty
    const ChannelAssigns* channels; // what applying the pass returned when the list was recorded
    ShaderKeywordSet keywords;
};

struct CachedPassRecord
{
    static constexpr int kEntryCount = 4;
    static constexpr uint8_t kValidBit = 0x80;
    static constexpr uint8_t kIndexMask = 0x7F;

    CachedPassEntry entries[kEntryCount];
    // Entry indices from most to least recently used; valid positions always
    // form a prefix. Empty: 3, 2, 1, 0 without the valid bit, so stores fill
    // entries 0, 1, 2, 3 in that order.
    uint8_t useOrder[kEntryCount];

    CachedPassRecord() { Reset(); }

    // The entry recorded with exactly these keywords, moved to the front;
    // null on a miss.
    const CachedPassEntry* Lookup(const ShaderKeywordSet& keywords);
    // Puts the list into the least recently used (or next empty) entry,
    // releasing the list it held, and makes it the most recent.
    void Store(GfxDisplayList* displayList, const ChannelAssigns* channels, const ShaderKeywordSet& keywords);
    // Releases every list and empties the record.
    void Invalidate();

private:
    void Reset();
};
