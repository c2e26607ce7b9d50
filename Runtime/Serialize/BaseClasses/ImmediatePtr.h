#pragma once
// ImmediatePtr<T>: a reference held as a direct pointer, stored like a PPtr
// (file ID and path ID). Reading maps the pair to an instance ID and that to
// the live object, or to the object a load has produced for it and not yet
// integrated; anything that cannot be found, or is not a T, reads as null.
// Threading: like the transfer that reads it (the loading thread resolves
// through the persistent manager's locks).
// Ownership: none; whoever holds one clears it before the target dies.
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// The object of an instance ID: the map first, then the persistent manager's
// table of objects being loaded. Null for 0 and for IDs of neither.
Object* ResolveImmediateReference(int instanceID);

template<class T>
class ImmediatePtr
{
public:
    ImmediatePtr() = default;
    ImmediatePtr(T* target) : m_Target(target) {}

    T* Get() const { return m_Target; }
    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }
    int GetInstanceID() const { return m_Target ? m_Target->GetInstanceID() : 0; }
    // The instance ID the last read found, also when it did not resolve.
    int GetStoredInstanceID() const { return m_Target ? m_Target->GetInstanceID() : m_StoredInstanceID; }

    static const char* GetTypeString() { return T::GetPPtrTypeString(); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        int instanceID = GetInstanceID();
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReadingPPtr())
        {
            m_StoredInstanceID = instanceID;
            Object* object = ResolveImmediateReference(instanceID);
            m_Target = object && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
        }
    }

private:
    T* m_Target = nullptr;
    int m_StoredInstanceID = 0;
};

// Stored as "PPtr<T>"; array elements skip the type check like PPtrs do.
template<class T>
struct SerializeTraits<ImmediatePtr<T>>
{
    static const char* GetTypeString(const void* = nullptr) { return ImmediatePtr<T>::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return true; }
    template<class TransferFunction>
    static void Transfer(ImmediatePtr<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
