#pragma once
// A pointer stored as the distance from its own address to its target, so a
// block of such structures can be copied or stored unchanged. This process's
// form is one signed 64-bit offset (0 is null); negative offsets (a target
// before the pointer) are kept sign-extended. Plain value; any thread.
//
// In type trees and streams an offset pointer is an "OffsetPtr" node with one
// "data" child holding its target. Readers carve a missing target from the
// BlobAllocator given as the transfer's user data; writers store a default
// target for an empty pointer. BlobWrite lays the target out as a block.
#include <new>
#include <type_traits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// Storage of blob structures: memory by size and alignment, not zero-filled.
class BlobAllocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;

protected:
    ~BlobAllocator() = default;
};

// count default-constructed T from the reading transfer's blob allocator;
// null (with an error) when the read was started without one.
template<class T, class TransferFunction>
T* NewBlobArrayForRead(TransferFunction& transfer, size_t count)
{
    static_assert(std::is_trivially_destructible_v<T>, "blob storage is freed without destructors");
    auto* allocator = static_cast<BlobAllocator*>(transfer.GetUserData());
    if (allocator == nullptr)
    {
        DebugStringToFile("Reading an animation blob needs a blob allocator", 0, __FILE__, __LINE__, kError);
        return nullptr;
    }
    void* memory = allocator->Allocate(sizeof(T) * count, alignof(T));
    T* first = static_cast<T*>(memory);
    for (size_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    // Copies would point elsewhere: relative pointers are only moved with their block.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const { return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Set(T* target) { m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this); }
    SInt64 GetOffset() const { return m_Offset; }

private:
    SInt64 m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<int>) == 8);

template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return "OffsetPtr"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (requires { transfer.TransferOffsetPtr(data); })
            transfer.TransferOffsetPtr(data);
        else
        {
            if (data.IsNull() && transfer.IsReading())
                data.Set(NewBlobArrayForRead<T>(transfer, 1));
            if (data.IsNull())
            {
                T stand_in{};
                transfer.Transfer(stand_in, "data");
                return;
            }
            transfer.Transfer(*data, "data");
        }
    }
};
