#pragma once
// The allocator of standard containers: every element block is allocated
// under the template's label and alignment through malloc_internal.
#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <type_traits>

template<class T, MemLabelIdentifier label = MemLabelIdentifier::kMemSTL, int align = 16>
class stl_allocator
{
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template<class U>
    struct rebind
    {
        using other = stl_allocator<U, label, align>;
    };

    constexpr stl_allocator() noexcept = default;
    template<class U>
    constexpr stl_allocator(const stl_allocator<U, label, align>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        return static_cast<T*>(malloc_internal(n * sizeof(T), align, MemLabelId(label), kAllocateOptionNone, "", __LINE__));
    }
    void deallocate(T* p, size_t) noexcept { free_alloc_internal(p, MemLabelId(label)); }

    template<class U>
    friend constexpr bool operator==(const stl_allocator&, const stl_allocator<U, label, align>&) noexcept
    {
        return true;
    }
};
