#pragma once
// Every transfer kind, and the root visit that an object's redirect makes.
// Included by the .cpp of each serializable class (IMPLEMENT_OBJECT_SERIALIZE).
#include "Runtime/Serialize/Transfer/BlobWrite.h"
#include "Runtime/Serialize/Transfer/ProxyTransfer.h"
#include "Runtime/Serialize/Transfer/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialize/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Transfer/TransferNameString.h"

// The layout description and the tolerant reader see an object as the root
// field "Base" of its class's type name; the streamed kinds see its fields.
template<class T, class TransferFunction>
void TransferObjectRoot(T& object, TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer>)
    {
        transfer.BeginTransfer("Base", T::GetTypeString(), reinterpret_cast<char*>(&object), kNoTransferFlags);
        object.Transfer(transfer);
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        ConversionFunction converter;
        int found = transfer.BeginTransfer("Base", T::GetTypeString(), &converter, false);
        if (found == SafeBinaryRead::kNotFound)
            return;
        if (found > 0)
            object.Transfer(transfer);
        else if (converter != nullptr)
            converter(&object, transfer);
        transfer.EndTransfer();
    }
    else
        object.Transfer(transfer);
}
