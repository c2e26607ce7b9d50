#pragma once
// Int-keyed engine tables: the sparsehash dense hash map with its storage
// taken from the memory manager under a label. Callers must set the empty
// key (and the deleted key before erasing), as with the underlying map.
#include <sparsehash/dense_hash_map>
#include <sparsehash/dense_hash_set>

#include "Runtime/Core/Allocator/STLAllocator.h"

template<class T, MemLabelIdentifier label>
class dense_hash_allocator : public stl_allocator<T, label, alignof(T) < 16 ? 16 : alignof(T)>
{
    using Base = stl_allocator<T, label, alignof(T) < 16 ? 16 : alignof(T)>;

public:
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;

    template<class U>
    struct rebind
    {
        using other = dense_hash_allocator<U, label>;
    };

    constexpr dense_hash_allocator() noexcept = default;
    template<class U>
    constexpr dense_hash_allocator(const dense_hash_allocator<U, label>&) noexcept
    {
    }

    size_t max_size() const noexcept { return size_t(-1) / sizeof(T); }
    template<class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template<class U>
    void destroy(U* p)
    {
        p->~U();
    }
};

template<class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>,
         MemLabelIdentifier label = MemLabelIdentifier::kMemSTL>
using dense_hash_map = google::dense_hash_map<Key, Value, Hash, Equal, dense_hash_allocator<std::pair<const Key, Value>, label>>;

template<class Key, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>, MemLabelIdentifier label = MemLabelIdentifier::kMemSTL>
using dense_hash_set = google::dense_hash_set<Key, Hash, Equal, dense_hash_allocator<Key, label>>;
