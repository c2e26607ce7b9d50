// GI systems and probe sets; see GISystems.h and EnlightenRuntimeManager.h.
#include "Runtime/GI/Enlighten/GISystems.h"

#include <algorithm>

#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"

// Brings the systems and probe sets held by the runtime in line with the data hashes a scene
// wants, and copies finished probe lighting out. UpdateSystems and UpdateProbeSets compare the
// added and wanted sets by content hash, then by key, and pass the differences on to be applied:
// removals first, then additions, then, if asked, the release of the removed data. Both kinds
// share m_GuidToDataHash, while m_ProbeSetOffsets records where CommitFinishedOutputs writes each
// probe set's values.
Hash128 HashSortedKeys(const Hash128* keys, size_t count)
{
    // Gives the hash a valid address for an empty set, whose key pointer may be null; the length
    // is still 0, so this byte is not read.
    static const char kEmpty = 0;
    Hash128 hash;
    SpookyHash::Hash128(count == 0 ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(keys), count * sizeof(Hash128),
                        &hash.hashData.u64[0], &hash.hashData.u64[1]);
    return hash;
}

// Both sets are sorted, so one merge walk finds every difference: added A, C against wanted B, C
// gives removal A and addition B, and returns 2. The count covers everything in changes, so
// callers pass it in empty.
size_t DiffHashSets(GIAddedSet& added, SortedHashArray& wanted, GIHashSetChanges& changes)
{
    if (added.GetContentHash() == wanted.GetContentHash())
        return 0;
    const dynamic_array<GIAddedRecord>& have = added.sorted();
    const dynamic_array<Hash128>& want = wanted.sorted();
    size_t i = 0, j = 0;
    while (i < have.size() || j < want.size())
    {
        if (j == want.size() || (i < have.size() && have[i].key < want[j]))
            changes.removals.push_back(have[i++]);
        else if (i == have.size() || want[j] < have[i].key)
            changes.additions.push_back(want[j++]);
        else
        {
            ++i;
            ++j;
        }
    }
    return changes.additions.size() + changes.removals.size();
}

Geo::GeoGuid ToGeoGuid(const Hash128& hash) { return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]}; }

Hash128 FromGeoGuid(const Geo::GeoGuid& guid)
{
    Hash128 hash;
    hash.hashData.u64[0] = guid.A;
    hash.hashData.u64[1] = guid.B;
    return hash;
}

// Answers for systems and probe sets alike, and null for an unknown GUID. The pointer refers into
// the map, so use it before the map changes.
const Hash128* EnlightenRuntimeManager::FindDataHash(const Hash128& guid) const
{
    auto it = m_GuidToDataHash.find(guid);
    return it != m_GuidToDataHash.end() ? &it->second : nullptr;
}

void EnlightenRuntimeManager::ResizeProbeOutput(int entryCount)
{
    // Pending runtime work is flushed before the output is resized.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    const size_t count = size_t(std::max(entryCount, 0));
    // Old values are not kept: every entry is reset, and a negative count gives an empty output.
    m_ProbeOutput.resize_uninitialized(count);
    std::fill(m_ProbeOutput.begin(), m_ProbeOutput.end(), RealtimeProbeValue{});
}

void EnlightenRuntimeManager::UpdateSystems(SortedHashArray& wanted, bool release)
{
    GIHashSetChanges changes;
    if (DiffHashSets(m_AddedSystems, wanted, changes) != 0)
        ApplySystemChanges(changes, release);
}

// The table must give an output offset for each wanted probe set; one without an offset is not
// added.
void EnlightenRuntimeManager::UpdateProbeSets(SortedHashArray& wanted, bool release, const ProbeSetLookup& table)
{
    GIHashSetChanges changes;
    if (DiffHashSets(m_AddedProbeSets, wanted, changes) != 0)
        ApplyProbeSetChanges(changes, release, table);
}

void EnlightenRuntimeManager::RemoveAllSystemsAndProbeSets(bool release)
{
    // Against an empty wanted set every added record becomes a removal. There are no additions, so
    // an empty offset table is enough.
    SortedHashArray none(kMemTempAlloc);
    UpdateSystems(none, release);
    UpdateProbeSets(none, release, ProbeSetLookup());
}

void EnlightenRuntimeManager::ApplySystemChanges(const GIHashSetChanges& changes, bool release)
{
    // Removals go first so that changed data under an unchanged GUID can be added below; otherwise
    // the old system would still occupy the GUID.
    for (const GIAddedRecord& removed : changes.removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(ToGeoGuid(removed.guid));
        m_GuidToDataHash.erase(removed.guid);
        m_AddedSystems.erase(removed.key);
    }
    // A hash that fails is not recorded as added, so the next UpdateSystems call finds it missing
    // and tries it again.
    for (const Hash128& dataHash : changes.additions)
    {
        RadiositySystemData* data = m_RadiosityData.GetSystemData(dataHash);
        if (m_UpdateManager == nullptr || data == nullptr || data->systemCore == nullptr)
        {
            ErrorString(kAllocateSystemError);
            continue;
        }
        const Geo::GeoGuid guid = data->systemCore->guid;
        // The runtime keeps one system per GUID: a second data set under the
        // same GUID is refused by the manager, not by the allocation.
        if (m_UpdateManager->GetSystem(guid) != nullptr)
        {
            ErrorString(kAddSystemError);
            continue;
        }
        if (!m_UpdateManager->AllocateSystem(data->systemCore))
        {
            ErrorString(kAllocateSystemError);
            continue;
        }
        // Recorded only after the allocation succeeded, so the set and the map list just what the
        // runtime holds. The new system's materials are marked dirty because its albedo has yet to
        // be rendered.
        const Hash128 systemGuid = FromGeoGuid(guid);
        m_AddedSystems.push_back({dataHash, systemGuid});
        m_GuidToDataHash[systemGuid] = dataHash;
        MarkMaterialsDirty(systemGuid);
    }
    if (m_UpdateManager != nullptr && (!changes.removals.empty() || !changes.additions.empty()))
        m_UpdateManager->SetAllSystemUpdateCounts(-1);
    // Without release the precomputed data stays in m_RadiosityData, and adding the same hash
    // later finds it there.
    if (!release)
        return;
    // The runtime was given a pointer to the stored core, so the data goes last: first the system
    // is removed, then the queue is flushed, then the data is dropped.
    for (const GIAddedRecord& removed : changes.removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_RadiosityData.RemoveSystem(removed.key);
    }
}

void EnlightenRuntimeManager::ApplyProbeSetChanges(const GIHashSetChanges& changes, bool release, const ProbeSetLookup& table)
{
    // The output offset goes together with the GUID, so CommitFinishedOutputs no longer visits a
    // removed set.
    for (const GIAddedRecord& removed : changes.removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(ToGeoGuid(removed.guid));
        m_GuidToDataHash.erase(removed.guid);
        m_ProbeSetOffsets.erase(removed.guid);
        m_AddedProbeSets.erase(removed.key);
    }
    for (const Hash128& dataHash : changes.additions)
    {
        // A probe set without an offset has nowhere to write its output; it is skipped without a
        // message and stays an addition for the next update.
        const SInt32 offset = FindProbeSetOffset(table, dataHash);
        if (offset < 0)
            continue;
        const Enlighten::RadProbeSetCore* core = m_RadiosityData.GetProbeSetData(dataHash);
        if (m_UpdateManager == nullptr || core == nullptr)
        {
            ErrorString(kAllocateProbeSetError);
            continue;
        }
        // A GUID already in use and a failed allocation share one message here, unlike for
        // systems.
        if (m_UpdateManager->GetProbeSet(core->guid) != nullptr || !m_UpdateManager->AllocateProbeSet(core))
        {
            ErrorString(kAddProbeSetError);
            continue;
        }
        const Hash128 guid = FromGeoGuid(core->guid);
        m_ProbeSetOffsets[guid] = offset;
        m_GuidToDataHash[guid] = dataHash;
        m_AddedProbeSets.push_back({dataHash, guid});
    }
    if (m_UpdateManager != nullptr && (!changes.removals.empty() || !changes.additions.empty()))
        m_UpdateManager->SetAllSystemUpdateCounts(-1);
    if (!release)
        return;
    // Same order as for systems: the flush comes between the runtime's removal and the loss of the
    // data.
    for (const GIAddedRecord& removed : changes.removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_RadiosityData.RemoveProbeSet(removed.key);
    }
}

void EnlightenRuntimeManager::CommitFinishedOutputs()
{
    // While the runtime is busy the previous probe values stay in place, and a later call picks up
    // the results.
    if (m_UpdateManager == nullptr || m_UpdateManager->IsBusy())
        return;
    m_UpdateManager->CommitOutputs();
    // The runtime keeps 27 values a probe, nine a channel in the order of
    // SphericalHarmonicsL2 (constant, y, z, x, ...); a probe value holds the
    // constant and the x, y and z terms of each channel.
    static constexpr int kFromHarmonic[4] = {0, 3, 1, 2};
    for (const auto& [guid, offset] : m_ProbeSetOffsets)
    {
        const Enlighten::ProbeSet* set = m_UpdateManager->GetProbeSet(ToGeoGuid(guid));
        if (set == nullptr || offset < 0)
            continue;
        // Whole probes only: 54 values are 2 probes, and an incomplete remainder is ignored.
        const size_t probes = set->output.size() / 27;
        // The second condition stops at the end of the output: with offset 10 and 11 entries, only
        // the first probe is copied.
        for (size_t p = 0; p < probes && size_t(offset) + p < m_ProbeOutput.size(); ++p)
        {
            // Keeps 12 of the 27 values. For the first probe, green x (c 1, k 1) goes from output
            // 9 + 3 = 12 to coefficient 5.
            RealtimeProbeValue& value = m_ProbeOutput[size_t(offset) + p];
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 4; ++k)
                    value.coefficients[c * 4 + k] = set->output[p * 27 + size_t(c) * 9 + size_t(kFromHarmonic[k])];
        }
    }
}

// Call before using the record's indices; false means the record must be skipped. Missing settings
// also give false, without a message.
bool EnlightenRuntimeManager::CheckSystemRecord(const EnlightenSystemInformation& system)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const bool atlasOk = system.atlasIndex >= 0 && system.atlasIndex < mapping.GetAtlasCount();
    // The sum is taken in 64 bits so that two large 32-bit values cannot wrap to a small one and
    // pass. A range ending exactly at the table's end is valid: index 3 with size 2 fits 5
    // renderers.
    const bool renderersOk = uint64_t(system.rendererIndex) + uint64_t(system.rendererSize) <= uint64_t(mapping.GetRenderers().size());
    if (atlasOk && renderersOk)
        return true;
    // Only the first bad record is reported, so a broken mapping does not fill the log on repeated
    // checks.
    if (!m_MappingErrorLogged)
    {
        m_MappingErrorLogged = true;
        ErrorString(Format("GI scene mapping: system %s points past the atlas or renderer tables and is skipped.",
                           Hash128ToString(system.inputSystemHash).c_str())
                        .c_str());
    }
    return false;
}
