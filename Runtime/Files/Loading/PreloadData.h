#pragma once
// PreloadData (class 150): the list of assets a scene needs loaded before its
// own objects, and the names of the asset bundles those assets come from.
// It sits at file ID 1 of a scene's shared-asset file. No behaviour beyond
// holding and transferring the two lists.
// Threading: read on the loading thread before it is integrated; otherwise
// as Object.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class PreloadData : public NamedObject
{
    REGISTER_DERIVED_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ObjectArray<PPtr<Object>> m_Assets;
    std::vector<VelkaStr> m_Dependencies;
};

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Assets);
    TRANSFER(m_Dependencies);
}

void RegisterClass_PreloadData();
