#pragma once
// The stored form of VertexData, for the sources that instantiate it (the
// mesh's transfer and the tests). Offsets and strides in a file are never
// trusted: the layout is recomputed from the channels, and stored bytes
// fewer than that layout needs are refused (the data keeps no vertices).
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

// One stored "ChannelInfo" element.
struct StoredChannelInfo
{
    UInt8 stream = 0;
    UInt8 offset = 0;
    UInt8 format = 0;
    UInt8 dimension = 0;

    DECLARE_SERIALIZE(ChannelInfo)
};

template<class TransferFunction>
void StoredChannelInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(stream);
    TRANSFER(offset);
    TRANSFER(format);
    TRANSFER(dimension);
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_CurrentChannels, "m_CurrentChannels");
    transfer.Transfer(m_VertexCount, "m_VertexCount");

    std::vector<StoredChannelInfo> stored;
    if (!transfer.IsReading())
    {
        stored.resize(kShaderChannelCount);
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            const ChannelInfo& info = m_Channels.channels[i];
            stored[i] = StoredChannelInfo{info.stream, info.offset, info.format, info.dimension};
        }
    }
    transfer.Transfer(stored, "m_Channels");

    if (!transfer.IsReading())
    {
        unsigned size = m_Data != nullptr ? unsigned(m_DataSize) : 0u;
        transfer.TransferTypeless(&size, "m_DataSize", TransferMetaFlags(kHideInEditorMask));
        if (m_Data != nullptr && size != 0 && transfer.ConvertEndianess())
        {
            // A swapped copy: the vertices in the stream's byte order.
            VertexData swapped;
            swapped.m_Channels = m_Channels;
            std::memcpy(swapped.m_Streams, m_Streams, sizeof(m_Streams));
            swapped.m_VertexCount = m_VertexCount;
            swapped.m_DataSize = m_DataSize;
            swapped.m_CurrentChannels = m_CurrentChannels;
            swapped.AllocateBlock(m_DataSize);
            if (swapped.m_Data != nullptr)
            {
                std::memcpy(swapped.m_Data, m_Data, m_DataSize);
                swapped.SwapEndianness();
            }
            transfer.TransferTypelessData(size, swapped.m_Data);
        }
        else
            transfer.TransferTypelessData(size, m_Data);
        return;
    }

    const size_t heldSize = m_Data != nullptr ? m_DataSize : 0;
    ChannelInfo entries[kShaderChannelCount] = {};
    const size_t count = stored.size();
    for (size_t i = 0; i < count && i < size_t(kShaderChannelCount); ++i)
        entries[i] = ChannelInfo{stored[i].stream, stored[i].offset, stored[i].format, stored[i].dimension};
    if (!ApplyStoredChannels(entries, count))
        m_Channels = ChannelInfoArray{};
    RebuildLayoutFromChannels();
    const size_t needed = m_DataSize;

    unsigned size = 0;
    transfer.TransferTypeless(&size, "m_DataSize", TransferMetaFlags(kHideInEditorMask));
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Read by name: a record without the field keeps the block it has,
        // as long as that block holds the new layout.
        if (!transfer.DidReadLastProperty())
        {
            if (m_Data == nullptr)
                return;
            if (heldSize < needed)
            {
                ErrorString("Vertex data is smaller than its channels and vertex count need");
                FreeBlock();
                UpdateStreams(0, 0, 0, GetStreamsLayout(), GetChannelsLayout());
                return;
            }
            m_DataSize = heldSize;
            return;
        }
    }
    if (size_t(size) < needed)
    {
        // The layout would reach past the stored block: keep no vertices.
        ErrorString("Vertex data is smaller than its channels and vertex count need");
        transfer.TransferTypelessData(size, nullptr);
        FreeBlock();
        UpdateStreams(0, 0, 0, GetStreamsLayout(), GetChannelsLayout());
        return;
    }
    if (!AllocateBlock(size))
    {
        transfer.TransferTypelessData(size, nullptr);
        m_DataSize = 0;
        return;
    }
    m_DataSize = size;
    transfer.TransferTypelessData(size, m_Data);
    if (transfer.ConvertEndianess())
        SwapEndianness();
}
