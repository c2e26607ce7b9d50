#pragma once
// Bit-packed vectors ("PackedBitVector"): floats quantized over their range,
// unsigned integers, and unit quaternions in 32 bits each. Items follow one
// another in a byte array with no gaps, item 0 in the lowest bits of byte 0.
// Compressed meshes keep their channels in them, compressed rotation curves
// their keys.
// Threading: plain values; one writer at a time.
// Errors: the unpackers check the stored sizes first (bit size at most 32,
// exactly (items x bits + 7) / 8 data bytes, the items asked for within the
// stored ones) and write nothing, answering false, when they disagree.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

using PackedBitBytes = std::vector<UInt8, stl_allocator<UInt8, MemLabelIdentifier::kMemGeometry>>;

// (items x bits + 7) / 8 in 64-bit arithmetic.
inline uint64_t PackedBitByteCount(uint64_t items, uint64_t bits) { return (items * bits + 7) / 8; }

class PackedFloatVector
{
public:
    // chunkCount chunks of itemCountInChunk floats, chunkStride bytes apart.
    // adjustBitSize widens (or narrows) bitSize by log2 of the range.
    void PackFloats(const float* data, int itemCountInChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // From item startIndex on; chunkCount -1 is every remaining whole chunk.
    bool UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int startIndex = 0, int chunkCount = -1) const;
    bool IsConsistent() const { return m_BitSize <= 32 && m_Data.size() == PackedBitByteCount(m_NumItems, m_BitSize); }

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    PackedBitBytes m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

class PackedIntVector
{
public:
    void PackInts(const uint16_t* data, size_t count);
    void PackInts(const uint32_t* data, size_t count);
    // m_NumItems values, each cut to the stored bit size (a 16-bit output keeps the low 16).
    bool UnpackInts(uint16_t* data) const;
    bool UnpackInts(uint32_t* data) const;
    bool IsConsistent() const { return m_BitSize <= 32 && m_Data.size() == PackedBitByteCount(m_NumItems, m_BitSize); }

    uint32_t m_NumItems = 0;
    PackedBitBytes m_Data;
    UInt8 m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// Each quaternion: 3 flag bits (index of the largest component, then its
// sign), then the other three in index order, the one after the largest in
// 9 bits and the others in 10. The largest comes back from the unit length.
class PackedQuatVector
{
public:
    void PackQuats(const Quaternionf* data, size_t count);
    bool UnpackQuats(Quaternionf* data) const;
    bool IsConsistent() const { return m_Data.size() == uint64_t(m_NumItems) * 4; }

    uint32_t m_NumItems = 0;
    PackedBitBytes m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};
