#pragma once
// The instance-ID-to-object map behind Object::ms_IDToPointer: a dense hash
// map keyed by instance ID with the empty key -1 and the deleted key -2
// (instance IDs are even, so no object collides with them), its buckets under
// kMemSTL. Guarded by the global object lock as Object.h describes.
#include <cstddef>

#include "Runtime/Core/Containers/DenseHashMap.h"

class Object;

// 32-bit integer hash (Jenkins) on the key taken as unsigned.
struct InstanceIDHashFunctor
{
    size_t operator()(int key) const;
};

class InstanceIdToObjectPtrHashMap : public dense_hash_map<int, Object*, InstanceIDHashFunctor>
{
    using Base = ::dense_hash_map<int, Object*, InstanceIDHashFunctor>;

public:
    static constexpr int kEmptyKey = -1;
    static constexpr int kDeletedKey = -2;
    // Created with 131,072 buckets so that loading a large scene does not
    // rehash repeatedly.
    static constexpr size_t kInitialBuckets = 131072;

    explicit InstanceIdToObjectPtrHashMap(size_t expectedMaxItems) : Base(expectedMaxItems)
    {
        set_empty_key(kEmptyKey);
        set_deleted_key(kDeletedKey);
    }
};

// Fetches the cache line at the address. As an instruction the optimiser
// keeps: it drops some built-in prefetches of table slots as having no effect.
inline void PrefetchCacheLine(const void* address)
{
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
    __builtin_prefetch(address);
#endif
}

// Fetches the bucket where a search of the key in a dense hash table starts.
// Large loads search tables far beyond the caches in an order unrelated to
// their layout; asking a few keys ahead overlaps those misses. A stale table
// (one rehashed since) only wastes the fetch.
template<class Table>
inline void PrefetchHashBucket(const Table& table, const typename Table::key_type& key)
{
    const size_t buckets = table.bucket_count();
    if (buckets == 0)
        return;
    const auto* first = table.end().pos - buckets;
    PrefetchCacheLine(first + (table.hash_funct()(key) & (buckets - 1)));
}
