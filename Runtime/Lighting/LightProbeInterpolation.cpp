// The cell walk through a light-probe tetrahedralization and the blend of
// the probes of the cell found.
#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Geometry/Intersection.h"

namespace
{
constexpr float kProbeQuadraticEpsilon = 1e-5f;
constexpr SphericalHarmonicsL2 kZeroProbe = {};

// Each weight's three products summed in double precision, rounded once.
float ProbeRowDot(const Matrix3x4f& m, int row, const Vector3f& d)
{
    return float(double(m.Get(row, 0)) * double(d.x) + double(m.Get(row, 1)) * double(d.y) + double(m.Get(row, 2)) * double(d.z));
}

double ProbeAffineRow(const Matrix3x4f& m, int row, const Vector3f& p)
{
    return double(m.Get(row, 0)) * double(p.x) + double(m.Get(row, 1)) * double(p.y) + double(m.Get(row, 2)) * double(p.z) +
           double(m.Get(row, 3));
}

// Each probe's baked value (zero beyond the baked array) times its weight,
// added probe after probe to every coefficient of out, in one pass. From
// zero the output is only written: reading back a just-written output
// stalls on its stores.
template<bool kFromZero>
void AddWeightedBakedProbes(const std::vector<SphericalHarmonicsL2>& baked, const Tetrahedron& cell, const Vector4f& weights,
                            SphericalHarmonicsL2& out)
{
    const bool outer = cell.IsOuter();
    const float w0 = weights.x, w1 = weights.y, w2 = weights.z, w3 = outer ? 0.0f : weights.w;
    const float* probe[4];
    for (int k = 0; k < 4; ++k)
    {
        const SInt32 index = cell.indices[k];
        probe[k] = index >= 0 && size_t(index) < baked.size() && (k < 3 || !outer) ? baked[size_t(index)].sh : kZeroProbe.sh;
    }
    if (probe[0] == out.sh || probe[1] == out.sh || probe[2] == out.sh || probe[3] == out.sh)
    {
        // The output is one of the probes: blend on a copy.
        SphericalHarmonicsL2 copy = out;
        AddWeightedBakedProbes<kFromZero>(baked, cell, weights, copy);
        out = copy;
        return;
    }
    const float* __restrict p0 = probe[0];
    const float* __restrict p1 = probe[1];
    const float* __restrict p2 = probe[2];
    const float* __restrict p3 = probe[3];
    float* __restrict o = out.sh;
    for (int i = 0; i < kSHFloatCount; ++i)
        o[i] = ((((kFromZero ? 0.0f : o[i]) + p0[i] * w0) + p1[i] * w1) + p2[i] * w2) + p3[i] * w3;
}

bool AllProbeWeightsNonNegative(const Vector4f& w) { return w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f && w.w >= 0.0f; }

// The face opposite the vertex with the smallest weight.
int ProbeWalkNextFace(const Vector4f& w)
{
    if (w.y > w.x && w.z > w.x && w.w > w.x)
        return 0;
    if (w.z > w.y && w.w > w.y)
        return 1;
    if (w.w > w.z)
        return 2;
    return 3;
}

void ProbeCellWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p, Vector4f& weights)
{
    const std::vector<LightProbeVector3f>& positions = data.m_Positions;
    if (cell.IsOuter())
    {
        const Vector3f corners[3] = {positions[size_t(cell.indices[0])], positions[size_t(cell.indices[1])],
                                     positions[size_t(cell.indices[2])]};
        CalculateOuterCellWeights(corners, data.m_Tetrahedralization.m_HullRays, p, cell, weights);
        return;
    }
    const Vector3f d = p - positions[size_t(cell.indices[3])];
    weights.x = ProbeRowDot(cell.matrix, 0, d);
    weights.y = ProbeRowDot(cell.matrix, 1, d);
    weights.z = ProbeRowDot(cell.matrix, 2, d);
    weights.w = 1.0f - weights.x - weights.y - weights.z;
}

// The walk on locals (outputs written once: they could alias the data).
// Besides the revisit rule it visits at most as many cells as the table
// holds; at that bound it stops on the cell evaluated last, whose weights
// it holds. Needs a non-empty table.
[[gnu::always_inline]] inline SInt32 WalkProbeCells(const LightProbeData& data, const Vector3f& p, SInt32 cell, Vector4f& outWeights)
{
    const std::vector<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    const SInt32 count = SInt32(cells.size());
    if (cell < 0 || cell >= count)
        cell = 0;
    SInt32 previous = -1, beforePrevious = -1;
    Vector4f w;
    for (SInt32 step = 0;; ++step)
    {
        const Tetrahedron& current = cells[size_t(cell)];
        ProbeCellWeights(data, current, p, w);
        if (AllProbeWeightsNonNegative(w))
            break;
        const SInt32 next = current.neighbors[ProbeWalkNextFace(w)];
        if (cell == beforePrevious || step + 1 >= count || next < 0 || next >= count)
        {
            // Stopped without arriving: NaN weights (a damaged matrix, a
            // flat cell) would blend to NaN, so they become zero.
            if (!std::isfinite(w.x + w.y + w.z + w.w))
                w = Vector4f(0, 0, 0, 0);
            break;
        }
        beforePrevious = previous;
        previous = cell;
        cell = next;
    }
    outWeights = w;
    return cell;
}
} // namespace

double SolveCubicRealRoot(double A, double B, double C)
{
    const double a = A / 3.0;
    const double v = a * a * a - a * B / 2.0 + C / 2.0;
    const double u = B / 3.0 - a * a;
    const double D = v * v + u * u * u;
    if (D >= 0.0)
    {
        // Both signs of the root of D give the same real root; the one
        // adding magnitudes keeps the cube root away from zero (it is zero
        // only for the triple root, where the root is -a).
        const double s = v > 0.0 ? -std::sqrt(D) - v : std::sqrt(D) - v;
        const double c = std::cbrt(s);
        return c != 0.0 ? c - u / c - a : -a;
    }
    const double r = std::sqrt(-(u * u * u));
    const double theta = std::acos(std::clamp(-v / r, -1.0, 1.0));
    const double m = std::cbrt(r);
    return std::cos(theta / 3.0) * (m - u / m) - a;
}

SInt32 SolveQuadratic(float a, float b, float c, float& r0, float& r1)
{
    if (std::fabs(a) < kProbeQuadraticEpsilon)
    {
        if (std::fabs(b) > kProbeQuadraticEpsilon)
        {
            r0 = -c / b;
            return 1;
        }
        return 0;
    }
    const float D = b * b - 4.0f * a * c;
    if (D < 0.0f)
        return 0;
    const float root = std::sqrt(D);
    r0 = (root - b) * (0.5f / a);
    r1 = (-root - b) * (0.5f / a);
    return 2;
}

void CalculateOuterCellWeights(const Vector3f corners[3], const std::vector<LightProbeVector3f>& hullRays, const Vector3f& p,
                               const Tetrahedron& cell, Vector4f& weights)
{
    const Vector3f e1 = corners[1] - corners[0];
    const Vector3f e2 = corners[2] - corners[0];
    const Vector3f n = Cross(e2, e1);
    if (Dot(p - corners[0], n) < 0.0f)
    {
        weights = Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
        return;
    }
    const double A = ProbeAffineRow(cell.matrix, 0, p);
    const double B = ProbeAffineRow(cell.matrix, 1, p);
    const double C = ProbeAffineRow(cell.matrix, 2, p);
    float t = 0.0f;
    if (cell.indices[3] == -1)
        t = float(SolveCubicRealRoot(A, B, C));
    else
    {
        const float qa = float(A), qb = float(B), qc = float(C);
        if (std::fabs(qa) < kProbeQuadraticEpsilon)
            t = std::fabs(qb) > kProbeQuadraticEpsilon ? -qc / qb : 0.0f;
        else
        {
            const float D = qb * qb - 4.0f * qa * qc;
            t = D < 0.0f ? 0.0f : (std::sqrt(D) - qb) * (0.5f / qa);
        }
    }
    Vector3f displaced[3];
    for (int k = 0; k < 3; ++k)
        displaced[k] = corners[k] + hullRays[size_t(cell.indices[k])] * t;
    const Vector3f b = CalculateBarycentricCoordinates(displaced, p);
    weights = Vector4f(b.x, b.y, b.z, 0.0f);
}

void LightProbeData::FindTetrahedron(const Vector3f& p, SInt32& cell, Vector4f& weights) const
{
    // An empty table: every start is out of range, so cell 0, and no walk.
    if (m_Tetrahedralization.m_Tetrahedra.empty())
        cell = 0;
    else
        cell = WalkProbeCells(*this, p, cell, weights);
}

void LightProbes::InterpolateTetrahedron(int cell, const Vector4f& weights, float realtimeScale, SphericalHarmonicsL2& out) const
{
    const Tetrahedron& t = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
    AddWeightedBakedProbes<false>(m_BakedCoefficients, t, weights, out);
    FinishBlend(t, weights, realtimeScale, out);
}

void LightProbes::FinishBlend(const Tetrahedron& cell, const Vector4f& weights, float realtimeScale, SphericalHarmonicsL2& out) const
{
    if (m_RealtimeCoefficients != nullptr)
    {
        const float w[4] = {weights.x, weights.y, weights.z, weights.w};
        for (int k = 0; k < (cell.IsOuter() ? 3 : 4); ++k)
            AddRealtimeValue(cell.indices[k], realtimeScale * w[k], out);
    }
    // The baked values are linear: converted once, after the blend.
    if (GetActiveColorSpace() == kGammaColorSpace)
        ConvertSHToGammaSpace(out);
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& p, float realtimeScale, SInt32& cell, Vector4f& weights,
                                            SphericalHarmonicsL2& out) const
{
    // A non-finite position has no cell: it would walk on NaN weights.
    if (!HasTetrahedralization() || !IsFinite(p))
    {
        cell = -1;
        weights = Vector4f(0, 0, 0, 0);
        out = kZeroProbe;
        return;
    }
    Vector4f w;
    const SInt32 found = WalkProbeCells(m_Data, p, cell, w);
    cell = found;
    weights = w;
    // The blend of InterpolateTetrahedron into a zero probe.
    const Tetrahedron& t = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(found)];
    AddWeightedBakedProbes<true>(m_BakedCoefficients, t, w, out);
    if (m_RealtimeCoefficients != nullptr || GetActiveColorSpace() == kGammaColorSpace)
        FinishBlend(t, w, realtimeScale, out);
}

void LightProbes::GetInterpolatedProbe(const Vector3f& p, const BaseRenderer* renderer, float realtimeScale,
                                       SphericalHarmonicsL2& out) const
{
    SInt32 cell = renderer != nullptr ? renderer->GetSpecifiedLightProbeIndex() : -1;
    Vector4f weights;
    GetInterpolatedLightProbe(p, realtimeScale, cell, weights, out);
}
