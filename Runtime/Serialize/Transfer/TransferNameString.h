#pragma once
// Transfers an object name held as a PooledString for any transfer kind: in
// type trees and streams it is an ordinary "string" (length, characters,
// alignment); reading assigns the text with kMemString.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/PooledString.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

template<class TransferFunction>
void TransferNameString(PooledString& name, const char* fieldName, TransferFunction& transfer,
                        TransferMetaFlags metaFlags = kHideInEditorMask)
{
    TempString text;
    if (transfer.IsWriting())
        text = name.c_str();
    transfer.Transfer(text, fieldName, metaFlags);
    // The tolerant reader leaves an absent field alone.
    if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        name.Assign(text.c_str(), kMemString);
}
