#pragma once
// The contents of a set of animation values, one blob array per kind, laid
// out by a ValueArrayConstant. Masks and weights share the layout with one
// bool or float per value (and no bool part). Stored as "ValueArray".
// Plain values; one thread per array.
#include "Runtime/Animator/Runtime/BlobMath.h"
#include "Runtime/Animator/Runtime/ValueArrayConstant.h"
#include <cstring>

enum ValueType : UInt32
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10
};

template<class BoolT, class IntT, class FloatT, class VectorT>
struct ValueArrayParts
{
    ValueArrayParts() = default;
    ValueArrayParts(const ValueArrayParts&) = delete;
    ValueArrayParts& operator=(const ValueArrayParts&) = delete;

    BlobArray<BoolT> m_BoolValues;
    BlobArray<IntT> m_IntValues;
    BlobArray<FloatT> m_FloatValues;
    BlobArray<VectorT> m_PositionValues;
    BlobArray<VectorT> m_QuaternionValues;
    BlobArray<VectorT> m_ScaleValues;
};

struct ValueArray : ValueArrayParts<bool, SInt32, float, math::float4>
{
    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_BoolValues);
        // Stored bytes other than 0 and 1 read as true, never as a bool
        // that holds another value.
        if (transfer.IsReading())
            for (bool& value : m_BoolValues)
            {
                unsigned char byte;
                std::memcpy(&byte, &value, 1);
                value = byte != 0;
            }
        transfer.Align();
        TRANSFER(m_IntValues);
        TRANSFER(m_FloatValues);
        TRANSFER(m_PositionValues);
        TRANSFER(m_QuaternionValues);
        TRANSFER(m_ScaleValues);
    }
};

// One flag per value; made without a bool part.
struct ValueArrayMask : ValueArrayParts<bool, bool, bool, bool>
{
};

// One weight per value; made without a bool part.
struct ValueArrayWeight : ValueArrayParts<float, float, float, float>
{
};
