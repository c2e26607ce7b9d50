#pragma once
// SubstanceArchive (class 184): the asset that carries one Substance
// package's bytes. The bytes live in a counted SubstancePackageData that
// every material made from the archive shares, so materials keep linking
// and renderer copies keep reusing stored linked data after the archive
// itself is unloaded.
// Threading: the count is atomic (the worker releases references too); the
// linked-data map and the pass state are used by the worker's link pass or
// the main thread, never both at once.
// Errors: a failed store logs a warning and leaves the caller its own copy.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

// One linked-data block stored under a prototype name (32-byte aligned).
struct SubstanceLinkedDataBlock
{
    uint8_t* data = nullptr;
    size_t size = 0;
};

class SubstancePackageData
{
public:
    using ByteArray = std::vector<uint8_t, stl_allocator<uint8_t, MemLabelIdentifier::kMemDynamicArray, 16>>;

    // A new package data with one reference.
    static SubstancePackageData* Create();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the stored blocks and the bytes.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    bool HasLinkedData(const VelkaStr& name) const { return m_LinkedData.count(name) != 0; }
    // Only for a name HasLinkedData answers true for.
    const SubstanceLinkedDataBlock& GetLinkedData(const VelkaStr& name) const { return m_LinkedData.at(name); }
    bool StoreLinkedData(const VelkaStr& name, const void* data, size_t size);

    ByteArray m_PackageData;
    // State of the current link pass.
    bool pushed = false;
    std::set<VelkaStr> passNames;

    // Made through Create and freed by the last Release only.
    SubstancePackageData() = default;
    ~SubstancePackageData();

private:
    std::atomic<int> m_RefCount{1};
    std::map<VelkaStr, SubstanceLinkedDataBlock> m_LinkedData;
};

// A counted reference to a package data (or any type with Retain/Release).
template<class T>
class CountedRef
{
public:
    CountedRef() = default;
    // Adopts a reference the caller already holds.
    static CountedRef Adopt(T* object)
    {
        CountedRef ref;
        ref.m_Object = object;
        return ref;
    }
    explicit CountedRef(T* object) : m_Object(object)
    {
        if (m_Object != nullptr)
            m_Object->Retain();
    }
    CountedRef(const CountedRef& other) : CountedRef(other.m_Object) {}
    CountedRef& operator=(const CountedRef& other)
    {
        Reset(other.m_Object);
        return *this;
    }
    ~CountedRef() { Reset(nullptr); }
    void Reset(T* object)
    {
        if (object != nullptr)
            object->Retain();
        T* old = m_Object;
        m_Object = object;
        if (old != nullptr)
            old->Release();
    }
    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

class SubstanceArchive : public NamedObject
{
    REGISTER_DERIVED_CLASS(SubstanceArchive, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SubstanceArchive(MemLabelId label, ObjectCreationMode mode);
    ~SubstanceArchive() override;

    SubstancePackageData* GetPackageData() const { return m_PackageData.Get(); }
    const SubstancePackageData::ByteArray& GetPackageBytes() const { return m_PackageData->m_PackageData; }
    void SetPackageBytes(const void* data, size_t size);

private:
    CountedRef<SubstancePackageData> m_PackageData;
};

void RegisterClass_SubstanceArchive();
