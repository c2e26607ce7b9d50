/*
 * Holds its elements in one contiguous block, of which the first m_Size slots are constructed and
 * the rest are raw memory. Pushing, assigning and resizing call reserve when the block is too
 * small, and reserve alone allocates and carries existing elements over. Giving up a block takes
 * two steps in order: clear destroys the elements, then release_storage frees the block if it is
 * owned. The label travels with the block on move and swap, because freeing names the label the
 * block was allocated under. Growth relocates the elements, so pointers and iterators into the
 * array do not survive it.
 */
#pragma once
// The engine's growable array. Each instance carries its memory label; the
// storage is either owned (allocated under that label) or borrowed from the
// caller (assign_external), marked by the top bit of the capacity, and
// borrowed storage is never freed by the array. Growth doubles the capacity
// (from 1). Not thread safe; allocation failure is reported by the memory
// manager and leaves the array unchanged.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Allocator/MemoryMacros.h"

template<class T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    // On a 64-bit build this is 2^63, far above any real element count, so the flag can share a
    // word with the capacity. Read m_Capacity through capacity() or owns_data(), since the raw
    // value of borrowed storage includes the flag.
    static constexpr size_t kNotOwnedBit = size_t(1) << (sizeof(size_t) * 8 - 1);

    dynamic_array() : m_Label(kMemDynamicArray) {}
    explicit dynamic_array(MemLabelId label) : m_Label(label) {}
    dynamic_array(size_t count, MemLabelId label) : m_Label(label) { resize_initialized(count); }
    dynamic_array(size_t count, const T& value, MemLabelId label) : m_Label(label) { resize_initialized(count, value); }
    dynamic_array(std::initializer_list<T> items, MemLabelId label = kMemDynamicArray) : m_Label(label)
    {
        // One reserve up front lets the pushes fill a single block instead of doubling through 1,
        // 2, 4.
        reserve(items.size());
        for (const T& v : items)
            push_back(v);
    }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label) { assign(other.begin(), other.end()); }
    // The raw capacity is taken over with its ownership bit, so moving from a borrowing array
    // gives another borrower, not an owner. The source keeps its label but has no storage left, so
    // its destructor frees nothing.
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array()
    {
        clear();
        release_storage();
    }

    // Keeps this array's own label, unlike the copy constructor, and reuses the present block when
    // it is large enough.
    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            // The old block has to go while m_Label still names the label it was allocated under.
            clear();
            release_storage();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    void swap(dynamic_array& other) noexcept
    {
        std::swap(m_Data, other.m_Data);
        std::swap(m_Label, other.m_Label);
        std::swap(m_Size, other.m_Size);
        std::swap(m_Capacity, other.m_Capacity);
    }

    template<class It>
    void assign(It first, It last)
    {
        // Clearing first means that a reserve which must reallocate has no elements to carry over.
        // For the same reason the range must not point into this array.
        clear();
        size_t n = static_cast<size_t>(last - first);
        if (!reserve(n))
            return;
        for (; first != last; ++first)
            new (m_Data + m_Size++) T(*first);
    }

    // Wraps caller memory holding count elements (capacity count); the array
    // never frees it and copies it out on the first growth.
    void assign_external(T* data, size_t count)
    {
        clear();
        release_storage();
        m_Data = data;
        m_Size = count;
        // With count 3, capacity() answers 3 and owns_data() false. A later push_back finds the
        // array full, and grow reserves 6 slots in a new owned block, leaving the caller's memory
        // unfreed.
        m_Capacity = count | kNotOwnedBit;
    }

    // Reserves room for n elements; false (array unchanged) when no memory.
    bool reserve(size_t n)
    {
        // The capacity becomes exactly n; doubling is left to grow. Asking for less than the
        // present capacity never shrinks the block.
        if (capacity() >= n)
            return true;
        T* data;
        // Only owned blocks may go to realloc, and only trivially copyable elements may be moved
        // as plain bytes. Everything else gets a new block and is moved element by element.
        if (owns_data() && std::is_trivially_copyable_v<T>)
        {
            data = static_cast<T*>(realloc_internal(m_Data, n * sizeof(T), Align, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            if (data == nullptr)
                return false;
        }
        else
        {
            data = static_cast<T*>(malloc_internal(n * sizeof(T), Align, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
            if (data == nullptr)
                return false;
            for (size_t i = 0; i < m_Size; ++i)
            {
                new (data + i) T(std::move(m_Data[i]));
                if (owns_data())
                    m_Data[i].~T();
            }
            // This resets the pointer and capacity but not m_Size, which still counts the elements
            // now living in the new block.
            release_storage();
        }
        m_Data = data;
        // Storing plain n leaves the ownership bit clear, which turns a borrower into an owner.
        m_Capacity = n;
        return true;
    }

    void resize_uninitialized(size_t n)
    {
        // New slots hold indeterminate values until the caller writes them, and shrinking runs no
        // destructors, so only trivially destructible types are accepted.
        static_assert(std::is_trivially_destructible_v<T>, "elements would be left unconstructed");
        if (n > capacity() && !reserve(n))
            return;
        m_Size = n;
    }
    void resize_initialized(size_t n, const T& value = T())
    {
        if (n > capacity() && !reserve(n))
            return;
        while (m_Size > n)
            m_Data[--m_Size].~T();
        while (m_Size < n)
            new (m_Data + m_Size++) T(value);
    }

    void push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            T copy(value); // value may live in this array
            if (!grow())
                return;
            new (m_Data + m_Size++) T(std::move(copy));
            return;
        }
        new (m_Data + m_Size++) T(value);
    }
    template<class... Args>
    T& emplace_back(Args&&... args)
    {
        if (m_Size == capacity())
            grow();
        return *new (m_Data + m_Size++) T(std::forward<Args>(args)...);
    }
    // The array must not be empty: m_Size is unsigned and would wrap below 0.
    void pop_back() { m_Data[--m_Size].~T(); }

    // Closes the gap by moving the tail down, then destroys the leftover slots at the end. Erasing
    // b and c from a b c d e moves d and e to slots 1 and 2, destroys slots 4 and 3 and leaves
    // size 3. The returned iterator points at d, the element after the erased ones.
    iterator erase(iterator first, iterator last)
    {
        size_t count = static_cast<size_t>(last - first);
        iterator end_ = end();
        std::move(last, end_, first);
        for (size_t i = 0; i < count; ++i)
            m_Data[m_Size - 1 - i].~T();
        m_Size -= count;
        return first;
    }
    iterator erase(iterator pos) { return erase(pos, pos + 1); }

    // The block and its capacity stay, so refilling up to the old capacity allocates nothing.
    void clear()
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_t i = 0; i < m_Size; ++i)
                m_Data[i].~T();
        m_Size = 0;
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }
    MemLabelId get_memory_label() const { return m_Label; }
    // Only while the array owns no storage.
    void set_memory_label(MemLabelId label)
    {
        // A change while a block is held would make the later free name a different label from the
        // allocation.
        if (m_Data == nullptr)
            m_Label = label;
    }

    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

private:
    bool grow() { return reserve(capacity() == 0 ? 1 : capacity() * 2); }

    // Does not touch the elements or m_Size; a caller that gives up its contents calls clear
    // first.
    void release_storage()
    {
        if (owns_data() && m_Data != nullptr)
            free_alloc_internal(m_Data, m_Label);
        m_Data = nullptr;
        m_Capacity = 0;
    }

    T* m_Data = nullptr;
    MemLabelId m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
