#pragma once
// The opaque orders of the deferred shading and light pre-pass loops, the
// reflection-probe order of the deferred reflections, and the loops' sort of
// whole queue entries: the top-level partitions run on the calling thread,
// the sub-ranges of 32 entries or more sort on job workers, at most
// CalculateSortJobCap of them.
// A NaN sort distance or probe extent orders as +infinity, so every order
// stays a strict weak order whatever the data holds.
// Threading: the entries must not be read or written before the returned
// job group completed (null: sorted when the call returns).
// Ownership: the entries stay the caller's; the job record lives in
// temporary job memory and is freed by the group's completion.
#include <cstddef>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"

// Layering, queue, the coarse distance bucket (with depth sorting), lightmap
// indices, static batch descending, material ID, then nearer first.
bool DeferredQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting);
// As the deferred order; equal distances then put the larger distance-sort
// priority first.
bool PrePassQueueEntryLess(const RenderQueueEntry& a, const RenderQueueEntry& b, bool useDepthSorting);

// What the reflection-probe order reads of a probe.
struct ReflectionProbeOrderKey
{
    bool exists = false; // a missing probe counts as importance 1
    int importance = 1;
    Vector3f extents{0, 0, 0};
};
// Lower importance first; for equal importance the larger squared extents first.
bool ReflectionProbeLess(const ReflectionProbeOrderKey& a, const ReflectionProbeOrderKey& b);

// Starts sorting [entries, entries + count); returns the group to wait on.
// `jobCount` (optional) receives the number of sub-ranges handed to jobs.
JobGroupID SortDeferredQueue(RenderQueueEntry* entries, size_t count, bool useDepthSorting, int* jobCount = nullptr);
JobGroupID SortPrePassQueue(RenderQueueEntry* entries, size_t count, bool useDepthSorting, int* jobCount = nullptr);
