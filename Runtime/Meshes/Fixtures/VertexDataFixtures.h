#pragma once
// Stored "VertexData" records written field by field, so tests and fuzz
// seeds can make records the engine's own writer never would (other channel
// list lengths, a byte count that disagrees with the layout).
#include <cstdint>
#include <vector>

#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

struct StoredVertexDataRecord
{
    UInt32 currentChannels = 0;
    UInt32 vertexCount = 0;
    std::vector<StoredChannelInfo> channels;
    // In the record's byte order already.
    std::vector<UInt8> bytes;

    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(currentChannels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        transfer.Transfer(channels, "m_Channels");
        unsigned size = unsigned(bytes.size());
        transfer.TransferTypeless(&size, "m_DataSize", TransferMetaFlags(kHideInEditorMask));
        transfer.TransferTypelessData(size, bytes.empty() ? nullptr : bytes.data());
    }
};

// The record's bytes in either byte order (the data bytes are written as given).
SerializeByteArray WriteStoredVertexData(StoredVertexDataRecord record, bool swap);
