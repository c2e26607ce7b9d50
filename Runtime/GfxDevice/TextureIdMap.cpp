/*
 * Inserts, moves and removes entries in two parallel arrays, keys and values, that share one
 * bucket index. UpdateTexture and Remove locate the key with FindSlot and call Rehash when the
 * load leaves its bounds. At least half the buckets stay empty, which the probe loops need in
 * order to end.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
TextureID* AllocateKeys(uint32_t count)
{
    auto* keys = static_cast<TextureID*>(VELKA_MALLOC(kMemGfxDevice, count * sizeof(TextureID)));
    std::memset(keys, 0xFF, count * sizeof(TextureID)); // every key empty (-1)
    return keys;
}
}

TextureIdMap::TextureIdMap()
    : m_Keys(AllocateKeys(kMinBuckets))
    , m_Values(static_cast<intptr_t*>(VELKA_MALLOC(kMemGfxDevice, kMinBuckets * sizeof(intptr_t))))
    , m_Mask(kMinBuckets - 1)
    , m_Live(0)
    , m_Deleted(0)
{
}

TextureIdMap::~TextureIdMap()
{
    VELKA_FREE(kMemGfxDevice, m_Keys);
    VELKA_FREE(kMemGfxDevice, m_Values);
}

void TextureIdMap::Rehash(uint32_t bucketCount)
{
    TextureID* oldKeys = m_Keys;
    intptr_t* oldValues = m_Values;
    const uint32_t oldCount = m_Mask + 1;
    m_Keys = AllocateKeys(bucketCount);
    m_Values = static_cast<intptr_t*>(VELKA_MALLOC(kMemGfxDevice, bucketCount * sizeof(intptr_t)));
    m_Mask = bucketCount - 1;
    m_Deleted = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        const TextureID key = oldKeys[i];
        if (key >= kDeletedKey)
            continue;
        uint32_t pos = JenkinsHash32(key) & m_Mask;
        // Steps of 1, 2, 3 reach offsets 1, 3, 6 from the home bucket; with a power-of-two size
        // they visit every bucket.
        for (uint32_t step = 0; m_Keys[pos] != kEmptyKey;)
            pos = (pos + ++step) & m_Mask;
        m_Keys[pos] = key;
        m_Values[pos] = oldValues[i];
    }
    VELKA_FREE(kMemGfxDevice, oldKeys);
    VELKA_FREE(kMemGfxDevice, oldValues);
}

void TextureIdMap::UpdateTexture(TextureID id, intptr_t value)
{
    AssertMsg(id < kDeletedKey, "TextureIdMap: -1 and -2 are the map's own keys");
    if (id >= kDeletedKey)
        return;
    const uint32_t found = FindSlot(id);
    if (found != kNoSlot)
    {
        m_Values[found] = value;
        return;
    }
    // Deleted buckets lengthen the probes as much as live ones: they count
    // towards the half, and a rehash drops them.
    const uint32_t buckets = m_Mask + 1;
    // With 32 buckets, 16 live entries rehash to 64; 10 live and 6 deleted rehash at 32, just
    // clearing the markers.
    if (m_Live + m_Deleted + 1 > buckets / 2)
    {
        uint32_t size = buckets;
        while (m_Live + 1 > size / 2)
            size *= 2;
        Rehash(size);
    }
    // Computed after the possible Rehash, which changes the mask. A deleted bucket can be reused
    // since FindSlot found no such id.
    uint32_t pos = JenkinsHash32(id) & m_Mask;
    for (uint32_t i = 0; m_Keys[pos] != kEmptyKey && m_Keys[pos] != kDeletedKey;)
        pos = (pos + ++i) & m_Mask;
    if (m_Keys[pos] == kDeletedKey)
        --m_Deleted;
    m_Keys[pos] = id;
    m_Values[pos] = value;
    ++m_Live;
}

void TextureIdMap::Remove(TextureID id)
{
    const uint32_t slot = FindSlot(id);
    if (slot == kNoSlot)
        return;
    // Not the empty key: that would end FindSlot early for entries whose probes passed this
    // bucket.
    m_Keys[slot] = kDeletedKey;
    m_Values[slot] = 0;
    --m_Live;
    ++m_Deleted;
    uint32_t size = m_Mask + 1;
    // At 64 buckets, 13 live entries stay (65), while 12 (60) shrink the table to 32.
    if (size > kMinBuckets && m_Live * 5 < size)
    {
        while (size > kMinBuckets && m_Live * 5 < size)
            size /= 2;
        Rehash(size);
    }
}
