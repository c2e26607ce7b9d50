#pragma once
// What the streamed reader and writer share: every field goes straight to
// its traits with the alignment it asks for, the type string plays no part,
// and references are remapped only for data that comes from a file.
// Derived supplies Align and the basic-data operations.
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

template<class Derived, bool kSwap>
class StreamedTransfer : public TransferBase
{
public:
    bool ConvertEndianess() const { return kSwap; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kTransferFromFile) != 0; }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
        if (metaFlags & kAlignAfterField)
            Self().Align();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
