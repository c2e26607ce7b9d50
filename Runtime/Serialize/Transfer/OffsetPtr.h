#pragma once
// A pointer stored as the distance from its own address to its target, so a
// block of such structures can be copied or stored unchanged. This process's
// form is one signed 64-bit offset (0 is null); negative offsets (a target
// before the pointer) are kept sign-extended. Plain value; any thread.
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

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
        transfer.TransferOffsetPtr(data);
    }
};
