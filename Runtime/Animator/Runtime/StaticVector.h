#pragma once
// A fixed-capacity array inside animation blobs, with no count in memory.
// It is stored as a counted "staticvector" whose count the writer sets to the
// capacity; a reader keeps at most the capacity and reads and drops the
// surplus, and leaves the elements past a shorter stored count as they were.
// Blob layouts (BlobWrite) hold the elements alone. Like every blob type it
// is not copied member by member (see BlobArray.h). Plain value.
#include <cstddef>
#include <type_traits>

#include "Runtime/Serialize/Transfer/BlobWrite.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

template<class T, size_t N>
struct staticvector
{
    staticvector() = default;
    staticvector(const staticvector&) = delete;
    staticvector& operator=(const staticvector&) = delete;

    static constexpr size_t capacity() { return N; }
    static constexpr size_t size() { return N; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + N; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + N; }

    T m_Data[N]{};
};

// What a transfer sees: a container of the stored count whose elements past
// the capacity all land in one scratch element.
template<class T, size_t N>
class StaticVectorTransfer
{
public:
    using value_type = T;

    class iterator
    {
    public:
        iterator(StaticVectorTransfer& owner, size_t index) : m_Owner(&owner), m_Index(index) {}
        T& operator*() const { return (*m_Owner)[m_Index]; }
        iterator& operator++()
        {
            ++m_Index;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_Index != other.m_Index; }
        bool operator==(const iterator& other) const { return m_Index == other.m_Index; }

    private:
        StaticVectorTransfer* m_Owner;
        size_t m_Index;
    };

    explicit StaticVectorTransfer(staticvector<T, N>& target) : m_Target(target) {}

    size_t size() const { return m_Count; }
    void resize(size_t count) { m_Count = count; }
    void clear() { m_Count = 0; }
    void assign(const T* first, const T* last)
    {
        resize(size_t(last - first));
        if constexpr (std::is_copy_assignable_v<T>)
            for (size_t i = 0; i < m_Count; ++i)
                (*this)[i] = first[i];
    }
    T& operator[](size_t i) { return i < N ? m_Target.m_Data[i] : m_Surplus; }
    iterator begin() { return iterator(*this, 0); }
    iterator end() { return iterator(*this, m_Count); }

private:
    staticvector<T, N>& m_Target;
    size_t m_Count = N;
    T m_Surplus{};
};

template<class T, size_t N>
struct SerializeTraits<staticvector<T, N>>
{
    static const char* GetTypeString(const void* = nullptr) { return "staticvector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(staticvector<T, N>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            for (T& element : data.m_Data)
                transfer.Transfer(element, "data");
        }
        else
        {
            StaticVectorTransfer<T, N> array(data);
            transfer.TransferSTLStyleArray(array);
        }
    }
};
