#pragma once
// Per-renderer forward light lists: after a camera is culled with
// lighting, every visible renderer drawn with per-object lights gets the
// camera's active lights that may touch it, most important first, built
// in parallel jobs of about 500 renderer-light pairs.
// Threading: scheduled on the main thread; the range jobs read the visible
// renderers, the active lights and the renderers' materials, and write
// only their own list, offsets and hasOffscreenLights flags. Nothing may
// change materials, lights or the results until the fence is waited for.
// Ownership: the job record lives until the combine step frees it; the
// outputs belong to the caller's culling results.
// Errors: none; with no renderers or no lights the outputs stay empty,
// which readers take as an empty list for every renderer.
#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
class Light;

// What the lists need of a light beyond its ActiveLight record, and the
// light-probe availability, is the camera table's forwardLights group
// (CameraHooks.h): the lighting library fills the light entries, the
// lightmap settings will fill the probe ones.

// Rendering paths of the camera.
enum ForwardLightRenderPath
{
    kForwardLightPathVertex = 0,
    kForwardLightPathForward = 1,
    kForwardLightPathPrePass = 2,
    kForwardLightPathDeferred = 3,
};

// The fence is set to the job group (null when the work ran inline or there
// was nothing to do). Without a job queue the lists are built at once.
void ScheduleForwardLightLists(JobGroupID& fence, int renderPath, dynamic_array<VisibleRenderer>& visibleRenderers,
                               const ActiveLights& activeLights, dynamic_array<ForwardLightEntry>& forwardLights,
                               dynamic_array<int>& forwardLightOffsets);
// The same on a camera's culling results, with the results' fence.
void ScheduleForwardLightLists(CullResults& results, int renderPath);

// True when some material is transparent (queue above 2500) or its
// shader's active subshader has no pass of the path kind (3 light
// pre-pass, 4 deferred).
bool RendererNeedsForwardLights(const BaseRenderer& renderer, int passKind);
bool IsRendererLitByLightProbes(const BaseRenderer& renderer, bool tetrahedralizedProbes, bool anyProbes);
// Appends the renderer's lights to list, then sorts what it appended,
// highest importance first.
void BuildForwardLightsForRenderer(dynamic_array<ForwardLightEntry>& list, const ActiveLights& activeLights, VisibleRenderer& renderer,
                                   uint32_t layerMask, bool lightmapped);
