#pragma once
// Transfer helpers the settings managers share. Private to their .cpp files.
#include <cstdint>

#include "Runtime/Serialize/Transfer/SerializeTypes.h"

// A stored "bool" goes through a byte, so a file byte other than 0 or 1
// becomes true instead of an invalid bool. A tolerant read that misses the
// field keeps the current value.
template<class TransferFunction>
void TransferStoredBool(TransferFunction& transfer, bool& value, const char* name, TransferMetaFlags flags = kNoTransferFlags)
{
    uint8_t byte = value ? 1 : 0;
    transfer.TransferWithTypeString(byte, name, "bool", flags);
    if (transfer.IsReading())
        value = byte != 0;
}
