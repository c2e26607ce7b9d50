/*
 * Keeps tables of renderer, system, atlas and terrain chunk records that refer to each other by
 * index, together with each scene's range of systems and a sorted lookup from instance ID to
 * renderer record. Queries go from an ID or hash to a record and follow its indices to the next
 * table. Appending puts another mapping's tables behind the present ones and shifts their indices;
 * removing a scene range cuts its block out and shifts the later records back. The lookup holds
 * positions in the renderer table, so it has to be rebuilt after each change to that table.
 * Returned pointers lead into the vectors and last only until the next change.
 */
#include "Runtime/Lighting/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Camera/BaseRenderer.h"

namespace
{
// Clamps first to the size and end to first … size, so an overlong range erases what exists and an
// inverted one nothing. With 5 elements, (3, 9) erases elements 3 and 4, and (4, 2) erases none.
template<class Array>
void EraseRange(Array& array, size_t first, size_t end)
{
    first = std::min(first, array.size());
    end = std::clamp(end, first, array.size());
    array.erase(array.begin() + std::ptrdiff_t(first), array.begin() + std::ptrdiff_t(end));
}

// Divides in double and rounds once to float. A count of 0 would give infinity, so the caller
// rejects counts below 1 beforehand.
float RoundedReciprocal(int count) { return float(1.0 / double(count)); }
} // namespace

// Binary search on the sorted first members; the second member is the position in m_Renderers. The
// answer is right only if BuildRendererLookup has run since that table last changed.
const EnlightenRendererInformation* EnlightenSceneMapping::GetRenderer(int instanceID) const
{
    const auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), instanceID,
                                     [](const std::pair<int, int>& entry, int id) { return entry.first < id; });
    if (it == m_RendererLookup.end() || it->first != instanceID)
        return nullptr;
    return &m_Renderers[size_t(it->second)];
}

Hash128 EnlightenSceneMapping::GetRendererInstanceHash(int instanceID) const
{
    const EnlightenRendererInformation* info = GetRenderer(instanceID);
    return info != nullptr ? info->instanceHash : Hash128();
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int instanceID) const
{
    const EnlightenRendererInformation* info = GetRenderer(instanceID);
    // Reading a mapping does not check the indices in its records, so systemId is tested before it
    // is used as a subscript.
    if (info == nullptr || !SystemIndexValid(info->systemId))
        return Hash128();
    return m_Systems[size_t(info->systemId)].inputSystemHash;
}

// A group stores no terrain ID. The terrain is recognised by the first renderer record of the
// group's first system, so both indices on that path are tested before they are followed. The
// first matching group wins.
const EnlightenTerrainChunksInformation* EnlightenSceneMapping::FindTerrainGroup(int terrainInstanceID) const
{
    for (const EnlightenTerrainChunksInformation& group : m_TerrainChunks)
    {
        if (!SystemIndexValid(group.firstSystemId))
            continue;
        const EnlightenSystemInformation& system = m_Systems[size_t(group.firstSystemId)];
        if (system.rendererIndex < m_Renderers.size() && m_Renderers[system.rendererIndex].renderer.GetInstanceID() == terrainInstanceID)
            return &group;
    }
    return nullptr;
}

Hash128 EnlightenSceneMapping::GetTerrainInstanceHash(int terrainInstanceID) const
{
    // FindTerrainGroup has already tested both indices used here. A terrain without a chunk group
    // is looked up like an ordinary renderer.
    if (const EnlightenTerrainChunksInformation* group = FindTerrainGroup(terrainInstanceID))
        return m_Renderers[m_Systems[size_t(group->firstSystemId)].rendererIndex].instanceHash;
    return GetRendererInstanceHash(terrainInstanceID);
}

// A linear search in which the lowest index wins when a hash occurs twice, as it does after the
// same data has been appended again.
int EnlightenSceneMapping::GetSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::GetSystem(const Hash128& inputSystemHash) const
{
    const int index = GetSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[size_t(index)] : nullptr;
}

// Points at the first of the system's consecutive records; GetSystemRendererCount gives their
// number. Only the start is tested here, while IsConsistent tests that the whole run fits.
const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int systemIndex) const
{
    if (!SystemIndexValid(systemIndex))
        return nullptr;
    const unsigned int first = m_Systems[size_t(systemIndex)].rendererIndex;
    return first < m_Renderers.size() ? &m_Renderers[first] : nullptr;
}

int EnlightenSceneMapping::GetSystemRendererCount(int systemIndex) const
{
    return SystemIndexValid(systemIndex) ? int(m_Systems[size_t(systemIndex)].rendererSize) : 0;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[size_t(system->atlasIndex)];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(GetSystem(inputSystemHash));
}

void EnlightenSceneMapping::GetRadiositySystemHashes(std::vector<Hash128>& out) const
{
    out.resize(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

bool EnlightenSceneMapping::GetTerrainChunks(int terrainInstanceID, int& firstSystemId, int* numChunksInX, int* numChunksInY) const
{
    const EnlightenTerrainChunksInformation* group = FindTerrainGroup(terrainInstanceID);
    if (group == nullptr)
        return false;
    // The outputs are written only once a group is found, so on false they keep the caller's
    // values.
    firstSystemId = group->firstSystemId;
    if (numChunksInX != nullptr)
        *numChunksInX = group->numChunksInX;
    if (numChunksInY != nullptr)
        *numChunksInY = group->numChunksInY;
    return true;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(Vector4f& scaleOffset, int terrainInstanceID, const Hash128& inputSystemHash) const
{
    for (const EnlightenTerrainChunksInformation& group : m_TerrainChunks)
    {
        const int nx = group.numChunksInX, ny = group.numChunksInY;
        if (nx <= 0 || ny <= 0 || !SystemIndexValid(group.firstSystemId))
            continue;
        const EnlightenSystemInformation& first = m_Systems[size_t(group.firstSystemId)];
        if (first.rendererIndex >= m_Renderers.size() || m_Renderers[first.rendererIndex].renderer.GetInstanceID() != terrainInstanceID)
            continue;
        // The chunks are consecutive systems, stored row by row with nx to a row. Chunk j lies in
        // column j % nx and row j / nx: for 4 by 2 chunks, j = 6 is column 2, row 1, with scale
        // (0.25, 0.5) and offset (0.5, 0.5).
        const int chunks = nx * ny;
        for (int j = 0; j < chunks && SystemIndexValid(group.firstSystemId + j); ++j)
        {
            if (m_Systems[size_t(group.firstSystemId + j)].inputSystemHash != inputSystemHash)
                continue;
            const float rx = RoundedReciprocal(nx), ry = RoundedReciprocal(ny);
            scaleOffset = Vector4f(rx, ry, float(double(j % nx) * double(rx)), float(double(j / nx) * double(ry)));
            return true;
        }
    }
    return false;
}

// Compares only the first system of each group; the hash of a later chunk in the group gives
// false.
bool EnlightenSceneMapping::GetTerrainChunkCounts(const Hash128& inputSystemHash, int& numChunksInX, int& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& group : m_TerrainChunks)
    {
        if (!SystemIndexValid(group.firstSystemId) || m_Systems[size_t(group.firstSystemId)].inputSystemHash != inputSystemHash)
            continue;
        numChunksInX = group.numChunksInX;
        numChunksInY = group.numChunksInY;
        return true;
    }
    return false;
}

int EnlightenSceneMapping::FindSceneRange(const SceneDataRanges& ranges, int sceneHandle)
{
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].sceneHandle == sceneHandle)
            return int(i);
    return -1;
}

void EnlightenSceneMapping::AddSceneRange(SceneDataRanges& ranges, int sceneHandle, int first, int count)
{
    ranges.push_back(SceneDataRange{sceneHandle, first, count});
}

void EnlightenSceneMapping::ResetSceneRanges(int sceneHandle)
{
    // SetData and Transfer leave the scene ranges alone, so a newly filled mapping gets its first
    // range here, covering the whole system table.
    m_SceneRanges.clear();
    AddSceneRange(m_SceneRanges, sceneHandle, 0, int(m_Systems.size()));
}

void EnlightenSceneMapping::Append(int sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes before the append are the shifts for the incoming indices. With 3 systems already
    // present, an incoming systemId of 1 becomes 4. They must be taken before the inserts below.
    const unsigned int r = unsigned(m_Renderers.size());
    const int s = int(m_Systems.size());
    const int a = int(m_SystemAtlases.size());
    // Added even if the other mapping has no systems, so that the scene can still be found by its
    // handle; RemoveSceneRange handles such an empty range separately.
    AddSceneRange(m_SceneRanges, sceneHandle, s, int(other.m_Systems.size()));
    // Copied first: other may be this mapping.
    Renderers renderers = other.m_Renderers;
    Systems systems = other.m_Systems;
    Atlases atlases = other.m_SystemAtlases;
    TerrainChunks chunks = other.m_TerrainChunks;
    for (EnlightenRendererInformation& info : renderers)
        info.systemId += s;
    for (EnlightenSystemInformation& system : systems)
    {
        system.rendererIndex += r;
        system.atlasIndex += a;
    }
    for (EnlightenSystemAtlasInformation& atlas : atlases)
        atlas.firstSystemId += s;
    for (EnlightenTerrainChunksInformation& group : chunks)
        group.firstSystemId += s;
    m_Renderers.insert(m_Renderers.end(), renderers.begin(), renderers.end());
    m_Systems.insert(m_Systems.end(), systems.begin(), systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), atlases.begin(), atlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), chunks.begin(), chunks.end());
    BuildRendererLookup();
}

// Cuts one scene's block out of all the tables. The first and last system of the range also bound
// its renderers and atlases, which relies on each scene's records being contiguous and in the same
// order in each table, as Append leaves them. With scenes of 2, 2 and 1 systems, removing the
// middle one gives a = 2 and c = 2, and the third scene's system moves from 4 to 2.
std::pair<int, int> EnlightenSceneMapping::RemoveSceneRange(int rangeIndex)
{
    if (rangeIndex < 0 || size_t(rangeIndex) >= m_SceneRanges.size())
        return {-1, 0};
    const SceneDataRange range = m_SceneRanges[size_t(rangeIndex)];
    const bool last = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    const int a = range.first, c = range.count;
    // A range of no systems (or one that does not fit the table) removes
    // only itself.
    if (c <= 0 || a < 0 || size_t(a) + size_t(c) > m_Systems.size())
    {
        m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
        BuildRendererLookup();
        return {-1, 0};
    }
    // These references point into m_Systems and end with the erase below, so the bounds are copied
    // into values first.
    const EnlightenSystemInformation& firstSystem = m_Systems[size_t(a)];
    const EnlightenSystemInformation& lastSystem = m_Systems[size_t(a + c - 1)];
    const size_t e = std::min<size_t>(firstSystem.rendererIndex, m_Renderers.size());
    const size_t rendererEnd = std::clamp<size_t>(size_t(lastSystem.rendererIndex) + lastSystem.rendererSize, e, m_Renderers.size());
    const int b = firstSystem.atlasIndex, d = lastSystem.atlasIndex;
    // Both atlas indices are inclusive, hence the 1: atlases 2 to 3 are two atlases.
    const int removedAtlases = d - b + 1;
    const unsigned int removedRenderers = unsigned(rendererEnd - e);

    EraseRange(m_Renderers, e, rendererEnd);
    EraseRange(m_Systems, size_t(a), size_t(a + c));
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    if (b >= 0 && removedAtlases > 0)
        EraseRange(m_SystemAtlases, size_t(b), size_t(d) + 1);

    // From position e on, only records of later scenes remain, and their systems have moved down
    // by c.
    for (size_t i = e; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= c;
    for (size_t i = size_t(a); i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= removedRenderers;
        m_Systems[i].atlasIndex -= removedAtlases;
    }
    // After the erase, rangeIndex is the position of the range that followed the removed one.
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
        m_SceneRanges[i].first -= c;
    for (size_t i = size_t(std::max(b, 0)); i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= c;
    for (size_t i = 0; i < m_TerrainChunks.size();)
    {
        // A group that starts in the removed systems goes with them. The index is not advanced
        // after an erase, because the next group has moved into its place. Groups that start
        // before the cut keep their index.
        int& first = m_TerrainChunks[i].firstSystemId;
        if (first >= a && first < a + c)
        {
            m_TerrainChunks.erase(m_TerrainChunks.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (first >= a + c)
            first -= c;
        ++i;
    }
    BuildRendererLookup();
    if (last)
        return {-1, 0};
    // Tells holders of atlas indices how to follow the move: if atlases 1 and 2 were removed this
    // is {3, -2}, so old index 3 becomes 1. For the last range nothing lies behind the cut, hence
    // the {-1, 0} above.
    return {d + 1, -removedAtlases};
}

void EnlightenSceneMapping::BuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.emplace_back(m_Renderers[i].renderer.GetInstanceID(), int(i));
    // The stable sort keeps records with equal IDs in table order, so the erase after it keeps the
    // first one. IDs 7, 3, 7 sort to (3,1), (7,0), (7,2) and end as (3,1), (7,0).
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first < y.first; });
    m_RendererLookup.erase(std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                                       [](const std::pair<int, int>& x, const std::pair<int, int>& y) { return x.first == y.first; }),
                           m_RendererLookup.end());
}

Vector4f EnlightenSceneMapping::CalculateRendererDynamicLightmapST(const BaseRenderer* renderer,
                                                                   const EnlightenRendererInformation& information)
{
    const Vector4f& st = information.dynamicLightmapSTInSystem;
    if (renderer == nullptr || renderer->GetStaticBatchIndex() == 0)
        return st;
    const Vector4f& own = renderer->GetLightmapST(kDynamicLightmap);
    // Solves for the scale and offset that, applied to UVs already tiled by own, give the same
    // result as st on the untiled UVs. In one axis, with st scale 0.5, offset 0.25 and own scale
    // 0.25, offset 0.5, the answer is scale 2, offset -0.75: UV 1 is stored as 0.75 and maps to
    // 0.75, as 1 * 0.5 + 0.25 does.
    const float invX = float(1.0 / double(own.x)), invY = float(1.0 / double(own.y));
    const float sx = float(double(st.x) * double(invX)), sy = float(double(st.y) * double(invY));
    return Vector4f(sx, sy, st.z - float(double(own.z) * double(sx)), st.w - float(double(own.w) * double(sy)));
}

bool EnlightenSceneMapping::IsConsistent() const
{
    const size_t systems = m_Systems.size(), atlases = m_SystemAtlases.size();
    for (const EnlightenRendererInformation& info : m_Renderers)
        if (info.systemId < 0 || size_t(info.systemId) >= systems)
            return false;
    // The start is widened to size_t before the addition, so on 64-bit builds a large start and
    // size cannot wrap round and pass the test.
    for (const EnlightenSystemInformation& system : m_Systems)
        if (size_t(system.rendererIndex) + system.rendererSize > m_Renderers.size() || system.atlasIndex < 0 ||
            size_t(system.atlasIndex) >= atlases)
            return false;
    for (const EnlightenSystemAtlasInformation& atlas : m_SystemAtlases)
        if (atlas.firstSystemId < 0 || size_t(atlas.firstSystemId) >= systems)
            return false;
    for (const EnlightenTerrainChunksInformation& group : m_TerrainChunks)
        if (group.firstSystemId < 0 || group.numChunksInX < 0 || group.numChunksInY < 0 ||
            size_t(group.firstSystemId) + size_t(group.numChunksInX) * size_t(group.numChunksInY) > systems)
            return false;
    return true;
}

// Takes the tables by value and moves them in. Their indices are not checked here; IsConsistent is
// the separate test for that.
void EnlightenSceneMapping::SetData(Renderers renderers, Systems systems, Atlases atlases, TerrainChunks terrainChunks)
{
    m_Renderers = std::move(renderers);
    m_Systems = std::move(systems);
    m_SystemAtlases = std::move(atlases);
    m_TerrainChunks = std::move(terrainChunks);
    BuildRendererLookup();
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}
