// Realtime GI lights; see GILights.h.
#include "Runtime/GI/Enlighten/GILights.h"

#include <vector>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"

// Keeps the runtime's realtime GI lights in step with the scene. UpdateLights gathers the frame's
// lights into a temporary set keyed by light hash, DiffLightSets merges it against m_Lights, and
// the differences go to the update manager, removals before additions. Because the key is a hash
// of state rather than an ID, a light that moved or changed colour shows up as both a removal and
// an addition.
size_t DiffLightSets(GILightSet& current, GILightSet& frame, GILightChanges& changes)
{
    if (current.GetContentHash() == frame.GetContentHash())
        return 0;
    const dynamic_array<GILightRecord>& have = current.sorted();
    const dynamic_array<GILightRecord>& want = frame.sorted();
    size_t i = 0, j = 0;
    // Both lists are in key order, so one pass pairs them. Keys {1, 3} held and {2, 3} wanted give
    // removal 1, addition 2 and a skipped 3, so the result is 2. The end tests come first to keep
    // both indexes in range.
    while (i < have.size() || j < want.size())
    {
        if (j == want.size() || (i < have.size() && have[i].key < want[j].key))
            changes.removals.push_back(have[i++]);
        else if (i == have.size() || want[j].key < have[i].key)
            changes.additions.push_back(want[j++]);
        else
        {
            ++i;
            ++j;
        }
    }
    return changes.additions.size() + changes.removals.size();
}

int GetGILightmappingMask(bool bakedLightmaps, bool realtimeLightmaps)
{
    if (!bakedLightmaps)
        return kLightmappingMixed | kLightmappingBakedOnly | kLightmappingRealtimeOnly;
    return realtimeLightmaps ? int(kLightmappingRealtimeOnly) : 0;
}

const Enlighten::LightFalloffTable* EnlightenRuntimeManager::GetLightFalloffTable() const { return ::GetLightFalloffTable(); }

void EnlightenRuntimeManager::UpdateLights()
{
    m_LastLightRemovals = 0;
    m_LastLightAdditions = 0;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const GISettings gi = settings != nullptr ? settings->GetGISettings() : GISettings();
    const int mask = GetGILightmappingMask(gi.m_EnableBakedLightmaps, gi.m_EnableRealtimeLightmaps);
    GILightSet frame(kMemTempAlloc);
    // With a zero mask the frame set stays empty, so the diff removes every light still held.
    if (mask != 0)
    {
        std::vector<Light*> lights;
        CollectLights(lights, mask, false);
        for (const Light* light : lights)
            frame.push_back({GetLightHash(*light), light->GetInstanceID()});
    }
    GILightChanges changes;
    if (DiffLightSets(m_Lights, frame, changes) == 0)
        return;
    // The runtime knows a light by its instance ID: removals go first, so a
    // changed light's old state leaves before its new state arrives.
    for (const GILightRecord& removed : changes.removals)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveLight(removed.instanceID);
        m_Lights.erase(removed.key);
    }
    for (const GILightRecord& added : changes.additions)
    {
        // Recorded before the conversion: a light that cannot be converted is then known by its
        // hash and is not reported as an addition again next frame.
        m_Lights.push_back(added);
        const Light* light = FindLightByInstanceID(added.instanceID);
        Enlighten::InputLight input;
        input.m_Type = Enlighten::kInputLightInvalid;
        if (light == nullptr || !ConvertLightToInputLight(*light, input))
            continue;
        if (m_UpdateManager != nullptr)
            m_UpdateManager->AddLight(added.instanceID, input);
    }
    m_LastLightRemovals = changes.removals.size();
    m_LastLightAdditions = changes.additions.size();
}
