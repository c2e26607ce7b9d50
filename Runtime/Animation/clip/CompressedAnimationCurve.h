#pragma once
// The packed form of a rotation curve ("CompressedAnimationCurve") that
// compressed clips store instead of key arrays: key times as deltas of
// hundredths of a second, rotations in 32 bits each and tangents in 6 bits
// over their range. A clip expands each record into an ordinary rotation
// curve when it is read and packs its curves again when it is written.
// Threading: plain values; one caller per record and curve at a time.
// Errors: packing never fails. Times before 0 are not stored: the curve is
// shifted so its earliest key is at 0. Expanding stored data whose packed
// vectors disagree with themselves or with each other logs an error and
// leaves the curve without keys.
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Meshes/PackedBitVector.h"

// Key times are kept in steps of this many seconds.
inline constexpr double kCompressedCurveTimeStep = 0.01;
// Tangent components are quantized to this many bits over their range.
inline constexpr int kCompressedCurveSlopeBits = 6;
// A first key earlier than this makes a clip's write warn that the
// compressed form cannot keep negative times.
inline constexpr float kCompressedCurveNegativeTimeLimit = -1e-5f;

// True when the curve has keys and its first one lies before the limit above.
inline bool HasNegativeTimeKeys(const AnimationCurveQuat& curve)
{
    return curve.GetKeyCount() > 0 && curve.GetKey(0).time < kCompressedCurveNegativeTimeLimit;
}

class CompressedAnimationCurve
{
public:
    // Packs curve and the path of the transform it animates into this record.
    void CompressQuatCurve(const AnimationCurveQuat& curve, const VelkaStr& path);
    // Expands this record into curve (its keys and wrap modes) and path.
    // False, logged, when the stored sizes disagree; curve then has no keys.
    bool DecompressQuatCurve(AnimationCurveQuat& curve, VelkaStr& path) const;

    VelkaStr m_Path;
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    // The wrap modes in the numbering the curve itself stores (CurveInfinityMode).
    int m_PreInfinity = kCurveClamp;
    int m_PostInfinity = kCurveClamp;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};
