#pragma once
// Arrays inside animation blobs: a 32-bit count and an offset pointer to the
// first element. Stored as a "vector" of "Array" with "size" and "data", like
// a growable array; read elements come from the transfer's BlobAllocator
// (see OffsetPtr.h). Blobs are never copied member by member (their offsets
// are relative to their own addresses): CopyBlob packs one with BlobWrite.
// Plain values; one thread per blob while it is built.
#include <cstring>
#include <memory>
#include <type_traits>

#include "Runtime/Serialize/Transfer/BlobWrite.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

template<class T>
struct BlobArray
{
    BlobArray() = default;
    BlobArray(const BlobArray&) = delete;
    BlobArray& operator=(const BlobArray&) = delete;

    UInt32 size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    T& operator[](size_t i) const { return m_Data.Get()[i]; }
    void Set(T* first, UInt32 count)
    {
        m_Data.Set(count == 0 ? nullptr : first);
        m_Count = first == nullptr ? 0 : count;
    }

    UInt32 m_Count = 0;
    OffsetPtr<T> m_Data;
};
static_assert(sizeof(BlobArray<int>) == 16);

// The container face a transfer sees for a count and an offset pointer kept
// apart: resizing (only readers do) carves a new array from the blob
// allocator. Without one the elements are read into scratch and dropped.
template<class T, class TransferFunction>
class OffsetPtrArrayTransfer
{
public:
    using value_type = T;

    OffsetPtrArrayTransfer(OffsetPtr<T>& data, UInt32& count, TransferFunction& transfer)
        : m_Data(data), m_Count(count), m_Transfer(transfer), m_Size(count)
    {
    }

    size_t size() const { return m_Size; }
    T* data() const { return m_Scratch ? m_Scratch.get() : m_Data.Get(); }
    T* begin() const { return data(); }
    T* end() const { return data() + m_Size; }
    T& operator[](size_t i) const { return data()[i]; }
    void clear()
    {
        m_Data.Set(nullptr);
        m_Count = 0;
        m_Size = 0;
    }
    void resize(size_t count)
    {
        T* first = count == 0 ? nullptr : NewBlobArrayForRead<T>(m_Transfer, count);
        m_Data.Set(first);
        m_Count = first == nullptr ? 0 : UInt32(count);
        m_Size = count;
        if (first == nullptr && count != 0)
            m_Scratch.reset(new T[count]());
    }
    // Arrays kept in a resource image hold plain values only.
    void assign(const T* first, const T* last)
    {
        resize(size_t(last - first));
        if constexpr (std::is_copy_assignable_v<T>)
            for (size_t i = 0; i < m_Size; ++i)
                data()[i] = first[i];
    }

private:
    OffsetPtr<T>& m_Data;
    UInt32& m_Count;
    TransferFunction& m_Transfer;
    size_t m_Size;
    std::unique_ptr<T[]> m_Scratch;
};

template<class T>
struct SerializeTraits<BlobArray<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return true; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(BlobArray<T>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, BlobWrite>)
        {
            transfer.TransferBasicData(data.m_Count);
            transfer.TransferOffsetPtrArray(data.m_Data, data.m_Count);
        }
        else
        {
            OffsetPtrArrayTransfer<T, TransferFunction> array(data.m_Data, data.m_Count, transfer);
            transfer.TransferSTLStyleArray(array);
        }
    }
};

// The only copy of a blob: root and everything it points to packed into one
// block of allocator (this process's layout), which then owns it.
template<class T>
T* CopyBlob(const T& root, BlobAllocator& allocator)
{
    SerializeByteArray packed;
    BlobWrite blob(packed, 0, kBuildNoTargetPlatform);
    blob.TransferRoot(const_cast<T&>(root));
    void* memory = allocator.Allocate(packed.size(), alignof(T) > 16 ? alignof(T) : 16);
    memcpy(memory, packed.data(), packed.size());
    return static_cast<T*>(memory);
}
