#pragma once
// Names bulk data kept in a byte range of another file. Plain value.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

struct StreamedResource
{
    VelkaStr m_Source;
    UInt64 m_Offset = 0;
    UInt64 m_Size = 0;

    DECLARE_SERIALIZE(StreamedResource)

    friend bool operator==(const StreamedResource& a, const StreamedResource& b)
    {
        return a.m_Source.size() == b.m_Source.size() && memcmp(a.m_Source.data(), b.m_Source.data(), a.m_Source.size()) == 0 &&
               a.m_Offset == b.m_Offset && a.m_Size == b.m_Size;
    }
    friend bool operator!=(const StreamedResource& a, const StreamedResource& b) { return !(a == b); }
};

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Source, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_Offset, kHideInEditorMask);
    TRANSFER_WITH_FLAGS(m_Size, kHideInEditorMask);
}
