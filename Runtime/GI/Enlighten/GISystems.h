#pragma once
// GI systems and probe sets: the sorted record sets of what the runtime has
// added ({data hash, GUID} for systems and probe sets, {light hash, instance
// ID} for lights) and the comparison of an added set with a wanted set. The
// manager's refresh that uses them is EnlightenRuntimeManager::LoadSceneData.
// Threading: main thread only.
// Ownership: plain values.
// Errors: none.
#include <algorithm>
#include <cstddef>

#include "External/Enlighten/GeoCore.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"

// The content hash of sorted keys, as SortedHashArray computes it, so a set
// of records and a set of hashes with the same keys compare equal.
Hash128 HashSortedKeys(const Hash128* keys, size_t count);

// Records with a Hash128 key: appends leave the set unsorted; lookups and
// iteration sort by key and keep one record of each key; the content
// hash of the keys is cached until the next change.
template<class Record>
class GISortedSet
{
public:
    explicit GISortedSet(MemLabelId label = kMemGI) : m_Records(label), m_Keys(label) {}

    void push_back(const Record& record)
    {
        m_Records.push_back(record);
        m_Sorted = false;
        m_HashDirty = true;
    }
    const Record* find(const Hash128& key)
    {
        Sort();
        auto it = LowerBound(key);
        return it != m_Records.end() && it->key == key ? &*it : nullptr;
    }
    bool erase(const Hash128& key)
    {
        Sort();
        auto it = LowerBound(key);
        if (it == m_Records.end() || it->key != key)
            return false;
        m_Records.erase(it);
        m_HashDirty = true;
        return true;
    }
    void clear()
    {
        m_Records.clear();
        m_Sorted = true;
        m_HashDirty = true;
    }
    size_t size()
    {
        Sort();
        return m_Records.size();
    }
    bool empty() const { return m_Records.empty(); }
    const dynamic_array<Record>& sorted()
    {
        Sort();
        return m_Records;
    }
    const Hash128& GetContentHash()
    {
        if (m_HashDirty)
        {
            Sort();
            m_Keys.resize_uninitialized(m_Records.size());
            for (size_t i = 0; i < m_Records.size(); ++i)
                m_Keys[i] = m_Records[i].key;
            m_ContentHash = HashSortedKeys(m_Keys.data(), m_Keys.size());
            m_HashDirty = false;
        }
        return m_ContentHash;
    }

private:
    typename dynamic_array<Record>::iterator LowerBound(const Hash128& key)
    {
        return std::lower_bound(m_Records.begin(), m_Records.end(), key, [](const Record& r, const Hash128& k) { return r.key < k; });
    }
    void Sort()
    {
        if (m_Sorted)
            return;
        std::sort(m_Records.begin(), m_Records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
        m_Records.erase(std::unique(m_Records.begin(), m_Records.end(), [](const Record& a, const Record& b) { return a.key == b.key; }),
                        m_Records.end());
        m_Sorted = true;
    }

    dynamic_array<Record> m_Records;
    dynamic_array<Hash128> m_Keys;
    Hash128 m_ContentHash;
    bool m_Sorted = true;
    bool m_HashDirty = true;
};

// An object added to the runtime: key = the data hash its precomputed data
// is stored under, guid = the runtime's identifier (for a system the
// inputSystemHash of its scene-mapping record).
struct GIAddedRecord
{
    Hash128 key;
    Hash128 guid;
};
using GIAddedSet = GISortedSet<GIAddedRecord>;

// What a refresh changes: data hashes to add, records to remove.
struct GIHashSetChanges
{
    dynamic_array<Hash128> additions{kMemTempAlloc};
    dynamic_array<GIAddedRecord> removals{kMemTempAlloc};
};

// Nothing when the content hashes are equal; otherwise, walking both sets in
// key order, an added record whose key is not wanted is a removal and a
// wanted hash not added an addition. Returns the number of changes.
size_t DiffHashSets(GIAddedSet& added, SortedHashArray& wanted, GIHashSetChanges& changes);

// A GUID as the runtime's identifier and back (the two 64-bit halves).
Geo::GeoGuid ToGeoGuid(const Hash128& hash);
Hash128 FromGeoGuid(const Geo::GeoGuid& guid);
