#pragma once
// LightProbes (class 258): a scene's baked light probes: probe positions, one
// SphericalHarmonicsL2 per probe, and a tetrahedralization of the positions
// whose cells cover all of space (inner tetrahedra inside the probes' hull,
// outer cells hanging off its triangles). A point is lit by blending the
// probes of the cell that holds it (LightProbeInterpolation.cpp). Probes are
// grouped in sets addressed by Hash128 for the realtime GI runtime, which
// may attach realtime values that are added to the baked ones.
// Threading: main thread only.
// Ownership: the attached realtime array belongs to the realtime runtime.
// Errors: a loaded tetrahedralization whose probe, cell or hull-ray indices
// fall outside its arrays is dropped with one error naming the asset; the
// probes keep answering by index and interpolation answers the zero probe.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

class BaseRenderer;

// Three rows by four columns, stored column by column: (row r, column c) is
// float r + 3c. Stored row by row as "e00" ... "e23".
struct Matrix3x4f
{
    float m_Data[12] = {};

    float Get(int row, int column) const { return m_Data[row + 3 * column]; }
    float& Get(int row, int column) { return m_Data[row + 3 * column]; }

    static constexpr const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                transfer.Transfer(Get(r, c), kNames[4 * r + c]);
    }
};
static_assert(sizeof(Matrix3x4f) == 48, "twelve floats");

// One cell. An outer cell has three hull probes and a negative fourth index
// (-1: its matrix holds a cubic, other negatives a quadratic). Neighbour k is
// the cell across the face opposite vertex k; an outer cell's neighbour 3 is
// the inner cell behind its hull triangle.
struct Tetrahedron
{
    SInt32 indices[4] = {0, 0, 0, 0};
    SInt32 neighbors[4] = {0, 0, 0, 0};
    Matrix3x4f matrix;

    bool IsOuter() const { return indices[3] < 0; }

    static constexpr const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(indices[i], kIndexNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(neighbors[i], kNeighborNames[i]);
        transfer.Transfer(matrix, "matrix");
    }
};
static_assert(sizeof(Tetrahedron) == 80 && offsetof(Tetrahedron, matrix) == 32, "a stored cell is 80 bytes");

// A stored Vector3f ("x", "y", "z"); usable wherever a Vector3f is.
struct LightProbeVector3f : Vector3f
{
    constexpr LightProbeVector3f() = default;
    constexpr LightProbeVector3f(const Vector3f& v) : Vector3f(v) {}
    constexpr LightProbeVector3f(float inX, float inY, float inZ) : Vector3f(inX, inY, inZ) {}

    static constexpr const char* GetTypeString() { return "Vector3f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// A probe set: the probes [m_Offset, m_Offset + m_Size).
struct ProbeSetIndex
{
    Hash128 m_Hash;
    SInt32 m_Offset = 0;
    SInt32 m_Size = 0;

    static constexpr const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};
static_assert(sizeof(ProbeSetIndex) == 24 && offsetof(ProbeSetIndex, m_Offset) == 16, "a stored probe set is 24 bytes");

struct ProbeSetTetrahedralization
{
    std::vector<Tetrahedron> m_Tetrahedra;
    // By probe index: the direction the outer cells extend along from each
    // hull probe.
    std::vector<LightProbeVector3f> m_HullRays;

    static constexpr const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(m_HullRays, "m_HullRays");
    }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    std::vector<ProbeSetIndex> m_ProbeSets;
    std::vector<LightProbeVector3f> m_Positions;
    // Probe sets outside the tetrahedralization: hash → index into
    // m_ProbeSets, in ascending hash order as stored (never re-sorted).
    PairVectorMap<Hash128, SInt32> m_NonTetrahedralizedProbeSetIndexMap;

    static constexpr const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
    }

    // The walk from cell (negative or beyond the table: cell 0) towards p:
    // on return cell is the cell reached and weights are that cell's weights
    // (an outer cell's fourth weight is 0). Visits at most as many cells as
    // the table holds; a walk that stops without arriving turns weights
    // that are not finite (a damaged matrix) into zero, so they blend to
    // the zero probe. Expects a tetrahedralization that passed
    // IsTetrahedralizationValid; an empty table sets cell 0 and leaves the
    // weights.
    void FindTetrahedron(const Vector3f& p, SInt32& cell, Vector4f& weights) const;
    // Every probe, neighbour and hull-ray index of every cell is in range.
    bool IsTetrahedralizationValid() const;
};

// The realtime runtime's value of one probe: four first-order coefficients
// of red, then of green, then of blue.
struct RealtimeProbeValue
{
    float coefficients[12];
};
static_assert(sizeof(RealtimeProbeValue) == 48, "twelve floats");
// The realtime runtime's probe output buffer; read through its current
// element pointer and count on every use.
using RealtimeProbeArray = dynamic_array<RealtimeProbeValue>;

// The probe-set lookup: (hash, set) in ascending hash order.
using ProbeSetLookup = std::vector<std::pair<Hash128, ProbeSetIndex>>;
// The offset of the set with the hash, or -1.
SInt32 FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash);

class LightProbes : public NamedObject
{
    REGISTER_DERIVED_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbes(MemLabelId label, ObjectCreationMode mode);

    static constexpr const char* kCoefficientCountMessage = "Coefficients array must have the same amount of elements as the probe count.";

    int GetProbeCount() const { return int(m_Data.m_Positions.size()); }
    int GetCellCount() const { return int(m_Data.m_Tetrahedralization.m_Tetrahedra.size()); }
    bool HasTetrahedralization() const { return GetCellCount() > 0 && GetProbeCount() > 0; }
    const LightProbeData& GetData() const { return m_Data; }
    // Replacing the data (tests, fixtures) drops the lookup; the caller
    // validates through AwakeFromLoad as a load would.
    LightProbeData& GetDataForWriting() { return m_Data; }
    const LightProbeVector3f* GetPositions() const { return m_Data.m_Positions.data(); }
    const SphericalHarmonicsL2* GetBakedCoefficients() const { return m_BakedCoefficients.data(); }
    int GetBakedCoefficientCount() const { return int(m_BakedCoefficients.size()); }

    // Resizes the baked array to count and copies the values. The managed
    // setter calls it with the probe count only, otherwise it raises an
    // argument exception with kCoefficientCountMessage.
    void SetBakedCoefficients(const SphericalHarmonicsL2* values, int count);
    // Baked value (zero beyond the baked array) plus the realtime value
    // times realtimeScale when one is attached for the index. Always true.
    bool GetCoefficients(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const;
    // GetCoefficients, converted to gamma space in gamma colour space.
    bool GetLightProbe(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const;
    // Attached only when its count equals the probe count (null counts as
    // empty); otherwise the previous attachment stays. No message.
    void SetRealtimeCoefficients(const RealtimeProbeArray* values);
    const RealtimeProbeArray* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Fills the lookup from m_ProbeSets, sorted by hash (equal hashes in any order).
    void BuildProbeSetLookup();
    const ProbeSetLookup& GetProbeSetLookup() const { return m_ProbeSetLookup; }
    // (offset, size) of the non-tetrahedralized set with the hash, or (-1, 0).
    std::pair<SInt32, SInt32> FindNonTetrahedralizedProbeSet(const Hash128& hash) const;

    // The blend of the cell's probes (three for an outer cell) with the
    // weights, then the gamma conversion in gamma colour space. Adds to out.
    void InterpolateTetrahedron(int cell, const Vector4f& weights, float realtimeScale, SphericalHarmonicsL2& out) const;
    // Search from cell plus blend. No cells or probes, or a non-finite
    // position: out zero, cell -1, weights zero.
    void GetInterpolatedLightProbe(const Vector3f& p, float realtimeScale, SInt32& cell, Vector4f& weights,
                                   SphericalHarmonicsL2& out) const;
    // The managed entry: starts at the renderer's last cell (null: cell 0)
    // and does not store the cell found.
    void GetInterpolatedProbe(const Vector3f& p, const BaseRenderer* renderer, float realtimeScale, SphericalHarmonicsL2& out) const;

    // Checks the loaded tetrahedralization (see Errors above).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

protected:
    ~LightProbes() override;

private:
    void AddRealtimeValue(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const;
    // The realtime part and the gamma conversion of a blend.
    void FinishBlend(const Tetrahedron& cell, const Vector4f& weights, float realtimeScale, SphericalHarmonicsL2& out) const;

    LightProbeData m_Data;
    ProbeSetLookup m_ProbeSetLookup;
    std::vector<SphericalHarmonicsL2> m_BakedCoefficients;
    const RealtimeProbeArray* m_RealtimeCoefficients = nullptr;
};

void RegisterClass_LightProbes();

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
}

// One real root of t³ + A·t² + B·t + C = 0 (Cardano, in double precision).
double SolveCubicRealRoot(double A, double B, double C);
// The real roots of a·t² + b·t + c = 0 and how many were written (0, 1, 2),
// with 1e-5 as the threshold for a vanishing a or b.
SInt32 SolveQuadratic(float a, float b, float c, float& r0, float& r1);
// The weights of p in an outer cell with the three corners: (b0, b1, b2, 0)
// on the outer side of the hull triangle, (0, 0, 0, -1) on its inner side.
void CalculateOuterCellWeights(const Vector3f corners[3], const std::vector<LightProbeVector3f>& hullRays, const Vector3f& p,
                               const Tetrahedron& cell, Vector4f& weights);
