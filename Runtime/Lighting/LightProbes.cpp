/*
 * Checks a loaded probe asset, answers lookups by probe index or set hash, and keeps the pointer
 * to the realtime values. The index check runs at load because the cell walk and the outer-cell
 * weights later read positions and hull rays without testing the corner indices. A by-index answer
 * is built in order: baked value, realtime value on top, then the gamma conversion. The hash
 * lookup is a sorted copy of the probe sets, so it must be rebuilt when they change.
 */
#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(LightProbes)
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

LightProbes::LightProbes(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Frees the vectors but not the realtime array, which is merely pointed at.
LightProbes::~LightProbes() = default;

bool LightProbeData::IsTetrahedralizationValid() const
{
    const std::vector<Tetrahedron>& cells = m_Tetrahedralization.m_Tetrahedra;
    const size_t probeCount = m_Positions.size();
    const size_t cellCount = cells.size();
    const size_t rayCount = m_Tetrahedralization.m_HullRays.size();
    auto inRange = [](SInt32 index, size_t count) { return index >= 0 && size_t(index) < count; };
    for (const Tetrahedron& cell : cells)
    {
        // An outer cell's fourth index is a negative marker, not a probe; testing it would reject
        // every outer cell.
        const int corners = cell.IsOuter() ? 3 : 4;
        // Hull rays are read for outer cells alone. With 8 probes and 5 rays, corner 6 fails an
        // outer cell but passes in an inner one.
        for (int k = 0; k < corners; ++k)
            if (!inRange(cell.indices[k], probeCount) || (cell.IsOuter() && !inRange(cell.indices[k], rayCount)))
                return false;
        // All four neighbours must name a cell, so a -1 meaning "none" fails the whole table.
        for (SInt32 neighbor : cell.neighbors)
            if (!inRange(neighbor, cellCount))
                return false;
    }
    // An empty table also ends here, so an asset without cells loads with no error.
    return true;
}

void LightProbes::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Data.IsTetrahedralizationValid())
        return;
    // The cell walk and the blend index through these arrays.
    const std::string message = std::string("LightProbes '") + GetName() +
                                "': the tetrahedralization refers to probes, cells or hull rays outside its arrays; it is dropped and "
                                "probe interpolation answers zero.";
    ErrorStringObject(message.c_str(), GetInstanceID());
    // With no cells left HasTetrahedralization is false, so interpolation returns before the walk.
    // Positions and baked values stay for lookups by index.
    m_Data.m_Tetrahedralization.m_Tetrahedra.clear();
    m_Data.m_Tetrahedralization.m_HullRays.clear();
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* values, int count)
{
    // Through a copy: the values may be this asset's own.
    std::vector<SphericalHarmonicsL2> copy(values, values + std::max(count, 0));
    // The old storage is freed on return, which ends the life of pointers taken earlier from
    // GetBakedCoefficients.
    m_BakedCoefficients.swap(copy);
}

void LightProbes::AddRealtimeValue(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const
{
    // The size is read again here because the owner may have resized the array since it was
    // attached.
    if (m_RealtimeCoefficients == nullptr || probeIndex < 0 || size_t(probeIndex) >= m_RealtimeCoefficients->size())
        return;
    out.AddWeightedL1(m_RealtimeCoefficients->data()[probeIndex].coefficients, realtimeScale);
}

bool LightProbes::GetCoefficients(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const
{
    if (probeIndex >= 0 && size_t(probeIndex) < m_BakedCoefficients.size())
        out = m_BakedCoefficients[size_t(probeIndex)];
    else
        out.SetZero();
    AddRealtimeValue(probeIndex, realtimeScale, out);
    return true;
}

bool LightProbes::GetLightProbe(int probeIndex, float realtimeScale, SphericalHarmonicsL2& out) const
{
    GetCoefficients(probeIndex, realtimeScale, out);
    // Converts the finished sum, since GetCoefficients adds both parts as linear values.
    if (GetActiveColorSpace() == kGammaColorSpace)
        ConvertSHToGammaSpace(out);
    return true;
}

void LightProbes::SetRealtimeCoefficients(const RealtimeProbeArray* values)
{
    const size_t count = values != nullptr ? values->size() : 0;
    // Stores the pointer without copying, so the array must outlive the attachment. Null counts as
    // 0 and clears it only for an asset without positions.
    if (count == m_Data.m_Positions.size())
        m_RealtimeCoefficients = values;
}

void LightProbes::BuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    m_ProbeSetLookup.reserve(m_Data.m_ProbeSets.size());
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.emplace_back(set.m_Hash, set);
    // FindProbeSetOffset searches by halves and relies on this order.
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

SInt32 FindProbeSetOffset(const ProbeSetLookup& lookup, const Hash128& hash)
{
    // Lands on the first hash not below the one sought, hence the equality test after it: among 2,
    // 5, 9 a search for 6 stops at 9 and gives -1.
    auto it = std::lower_bound(lookup.begin(), lookup.end(), hash, [](const auto& entry, const Hash128& h) { return entry.first < h; });
    return it != lookup.end() && it->first == hash ? it->second.m_Offset : -1;
}

std::pair<SInt32, SInt32> LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash) const
{
    const auto& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    // The map is searched in its stored order, so data that is not ascending by hash can miss
    // entries.
    auto it = std::lower_bound(map.begin(), map.end(), hash, [](const auto& entry, const Hash128& h) { return entry.first < h; });
    if (it == map.end() || it->first != hash)
        return {-1, 0};
    // A stored index outside the sets counts as absent.
    if (it->second < 0 || size_t(it->second) >= m_Data.m_ProbeSets.size())
        return {-1, 0};
    const ProbeSetIndex& set = m_Data.m_ProbeSets[size_t(it->second)];
    return {set.m_Offset, set.m_Size};
}
