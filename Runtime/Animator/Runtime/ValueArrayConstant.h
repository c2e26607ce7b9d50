#pragma once
// The description of a set of animation values inside a blob: one
// ValueConstant per value (identifier, type hash, kind, slot). Stored as
// "ValueArrayConstant" with the blob array "m_ValueArray". Plain values.
#include "Runtime/Serialize/Transfer/BlobArray.h"

struct ValueConstant
{
    UInt32 m_ID = 0;
    UInt32 m_TypeID = 0;
    UInt32 m_Type = 10;
    UInt32 m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_TypeID);
        TRANSFER(m_Type);
        TRANSFER(m_Index);
    }
};

struct ValueArrayConstant
{
    ValueArrayConstant() = default;
    ValueArrayConstant(const ValueArrayConstant&) = delete;
    ValueArrayConstant& operator=(const ValueArrayConstant&) = delete;

    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ValueArray);
    }
};
