#pragma once
// The forward loop: draws one entry list of a camera with base passes (main
// directional light, vertex lights and spherical harmonics), one additive
// pass per extra pixel light, and the unlit and vertex-lit passes, batching
// consecutive draws of identical state. The per-object lights come from
// the lighting library through the camera table's renderLoopLights group;
// shadow maps come with the shadow library, so until it lands no light has
// a shadow map and the shadow keywords stay "SHADOWS_OFF".
// Threading: main thread; the pass-record sort may use jobs.
// Errors: none logged; entries without a usable sub-shader and passes
// without channels draw nothing.
#include "Runtime/Camera/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"

struct ActiveLights;
struct RenderLoop;

void RenderForwardLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, bool opaque, bool leftoverMode,
                       const ActiveLights* lights, bool clearFirst);
