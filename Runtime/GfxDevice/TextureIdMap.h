#pragma once
// TextureID to a back end's per-texture record (a pointer-sized value).
// Open addressing over a power-of-two bucket array (at least 32 buckets):
// empty key -1, deleted key -2, Robert Jenkins' 32-bit integer hash, and
// quadratic probing (step i adds i + 1). Grows by doubling when the entries
// (live and deleted) would pass half the buckets; halves while fewer than a
// fifth of the buckets are live.
// Threading: only the thread that owns the device touches it.
// Ownership: buckets under kMemGfxDevice. The identifiers -1 and -2 are the
// table's own markers and are refused.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

uint32_t JenkinsHash32(uint32_t key);

class TextureIdMap
{
public:
    static constexpr TextureID kEmptyKey = 0xFFFFFFFFu;
    static constexpr TextureID kDeletedKey = 0xFFFFFFFEu;
    static constexpr uint32_t kMinBuckets = 32;

    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // Inserts or overwrites.
    void UpdateTexture(TextureID id, intptr_t value);
    void Remove(TextureID id);
    // The value, or 0 when the identifier is not in the map.
    intptr_t QueryNativeTexture(TextureID id) const
    {
        const uint32_t slot = FindSlot(id);
        return slot != kNoSlot ? m_Values[slot] : 0;
    }
    bool Contains(TextureID id) const { return FindSlot(id) != kNoSlot; }

    uint32_t GetSize() const { return m_Live; }
    uint32_t GetBucketCount() const { return m_Mask + 1; }

private:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    uint32_t FindSlot(TextureID id) const
    {
        if (id >= kDeletedKey)
            return kNoSlot;
        uint32_t pos = JenkinsHash32(id) & m_Mask;
        for (uint32_t i = 0;;)
        {
            const TextureID key = m_Keys[pos];
            if (key == id)
                return pos;
            if (key == kEmptyKey)
                return kNoSlot;
            pos = (pos + ++i) & m_Mask;
        }
    }
    void Rehash(uint32_t bucketCount);

    TextureID* m_Keys;
    intptr_t* m_Values;
    uint32_t m_Mask;
    uint32_t m_Live;    // entries with a value
    uint32_t m_Deleted; // buckets holding the deleted key
};

inline uint32_t JenkinsHash32(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}
