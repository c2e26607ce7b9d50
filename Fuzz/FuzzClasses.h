#pragma once
// The fixed class the tolerant-reader fuzzer reads into, and the seeds'
// older layout of it. Shared by the fuzz targets and the seed writer.
#include <map>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

struct FuzzItem
{
    SInt32 id = 0;
    VelkaStr label;
    std::vector<float> weights;
    DECLARE_SERIALIZE(FuzzItem)
};
template<class TransferFunction>
void FuzzItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(id);
    TRANSFER(label);
    TRANSFER(weights);
}

struct FuzzTarget
{
    VelkaStr m_Name;
    SInt32 m_Count = 0;
    double m_Scale = 0;
    bool m_Enabled = false;
    std::vector<FuzzItem> m_Items;
    std::vector<UInt16> m_Shorts;
    std::map<SInt32, VelkaStr> m_Table;
    std::pair<UInt8, SInt64> m_Pair{};
    unsigned m_ImageSize = 0;
    std::vector<UInt8> m_Image;
    DECLARE_SERIALIZE(FuzzTarget)
};
template<class TransferFunction>
void FuzzTarget::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Name);
    TRANSFER(m_Count);
    TRANSFER(m_Scale);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_Items);
    TRANSFER(m_Shorts);
    transfer.Align();
    TRANSFER(m_Table);
    TRANSFER(m_Pair);
    if (transfer.IsWriting())
        m_ImageSize = static_cast<unsigned>(m_Image.size());
    transfer.TransferTypeless(&m_ImageSize, "m_Image");
    if (transfer.IsReading())
        m_Image.resize(m_ImageSize);
    transfer.TransferTypelessData(m_ImageSize, m_Image.data());
}

// An older layout: narrower types, a field since renamed, one since removed.
struct FuzzTargetOld
{
    VelkaStr m_Name;
    SInt16 m_Count = 0;
    float m_Scale = 0;
    UInt8 m_IsEnabled = 0;
    SInt32 m_Removed = 0;
    std::vector<FuzzItem> m_Items;
    DECLARE_SERIALIZE(FuzzTarget)
};
template<class TransferFunction>
void FuzzTargetOld::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Count);
    TRANSFER(m_Scale);
    TRANSFER(m_IsEnabled);
    transfer.Align();
    TRANSFER(m_Removed);
    TRANSFER(m_Items);
}

// Fuzz input of the tolerant reader: [u32 tree size][blob-form tree][object bytes].
inline constexpr int kFuzzTreeVersion = 15;
