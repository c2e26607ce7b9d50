#pragma once
// Realtime GI lights: the lights taking part in GI, each known by the hash
// of its GI-relevant state, compared frame by frame with the set the
// runtime has, so only changes are sent (a changed light is removed under
// its old hash and added under its new one). The manager's step is
// EnlightenRuntimeManager::UpdateLights.
// Threading: main thread only.
// Errors: none; a light the runtime cannot take stays in the set unsent.
#include <cstddef>

#include "Runtime/GI/Enlighten/GISystems.h"

struct GILightRecord
{
    Hash128 key; // the light hash
    int instanceID = 0;
};
using GILightSet = GISortedSet<GILightRecord>;

struct GILightChanges
{
    dynamic_array<GILightRecord> additions{kMemTempAlloc};
    dynamic_array<GILightRecord> removals{kMemTempAlloc};
};

// Nothing when the content hashes are equal; otherwise records only in
// current are removals and records only in frame additions (by hash).
// Returns the number of changes.
size_t DiffLightSets(GILightSet& current, GILightSet& frame, GILightChanges& changes);

// The lightmapping modes whose lights GI takes: every mode (7) without baked
// lightmaps, else realtime-only (4) with realtime lightmaps, else none.
int GetGILightmappingMask(bool bakedLightmaps, bool realtimeLightmaps);
