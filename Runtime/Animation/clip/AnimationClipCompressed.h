#pragma once
// The stored record of one compressed rotation curve ("CompressedAnimationCurve":
// path, quantized key times, packed rotations and slopes, wrap modes) as the
// clip reads and writes it, and the codec that turns records into rotation
// curves and back. The clip keeps only uncompressed curves in memory; it
// calls the codec once per curve when a compressed clip is read or written.
// Without an installed codec the clip uses CompressedAnimationCurve's own
// packing; tests install codecs of their own.
// Threading: install on the main thread before clips load.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

struct QuaternionCurve;

struct StoredCompressedRotationCurve
{
    VelkaStr m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Path);
        TRANSFER(m_Times);
        TRANSFER(m_Values);
        TRANSFER(m_Slopes);
        TRANSFER(m_PreInfinity);
        TRANSFER(m_PostInfinity);
    }
};

struct RotationCurveCodec
{
    void (*compress)(const QuaternionCurve& curve, StoredCompressedRotationCurve& record) = nullptr;
    void (*decompress)(const StoredCompressedRotationCurve& record, QuaternionCurve& curve) = nullptr;
};

// Replaces the installed codec; a default-constructed one removes it.
void SetRotationCurveCodec(const RotationCurveCodec& codec);
const RotationCurveCodec& GetRotationCurveCodec();

void CompressRotationCurve(const QuaternionCurve& curve, StoredCompressedRotationCurve& record);
void DecompressRotationCurve(const StoredCompressedRotationCurve& record, QuaternionCurve& curve);
