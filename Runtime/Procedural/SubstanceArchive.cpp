/*
 * Stores a Substance package's bytes with the asset and manages the counted block that holds them
 * together with linked data kept by name. Of that block only the bytes are serialized; linked data
 * is added later through StoreLinkedData and freed with the last reference.
 */
#include "Runtime/Procedural/SubstanceArchive.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(SubstanceArchive)
IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

SubstancePackageData* SubstancePackageData::Create() { return VELKA_NEW(SubstancePackageData, kMemSubstance)(); }

// fetch_sub returns the count before the drop, so 1 means this was the last reference.
void SubstancePackageData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELKA_DELETE(this, kMemSubstance);
}

SubstancePackageData::~SubstancePackageData()
{
    for (auto& [name, block] : m_LinkedData)
        VELKA_FREE(kMemSubstance, block.data);
    m_LinkedData.clear();
    passNames.clear();
}

// The package keeps its own copy and frees it in the destructor; a stored name is never
// overwritten, so blocks handed out earlier stay valid.
bool SubstancePackageData::StoreLinkedData(const VelkaStr& name, const void* data, size_t size)
{
    if (HasLinkedData(name))
    {
        VELKA_WARNING_RETURN("Trying to save linked substance data to a package that already has it", false);
    }
    auto* copy =
        static_cast<uint8_t*>(malloc_internal(size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (copy == nullptr)
    {
        VELKA_WARNING_RETURN("Could not allocate memory for a Substance package linked data", false);
    }
    if (size != 0)
        std::memcpy(copy, data, size);
    m_LinkedData.emplace(name, SubstanceLinkedDataBlock{copy, size});
    return true;
}

// Create already counts one reference; Adopt takes it over without a Retain, or the data would
// never be freed.
SubstanceArchive::SubstanceArchive(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PackageData(CountedRef<SubstancePackageData>::Adopt(SubstancePackageData::Create()))
{
}

SubstanceArchive::~SubstanceArchive() = default;


void SubstanceArchive::SetPackageBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_PackageData->m_PackageData.assign(bytes, bytes + size);
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData->m_PackageData, "m_PackageData");
    transfer.Align();
}
