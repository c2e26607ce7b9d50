#pragma once
// The vertex-lit loop: draws an entry list with up to eight vertex lights
// per object and its lightmaps, using only the unlit and vertex-lit passes
// ("ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM"); no pixel lights,
// shadows, spherical harmonics or reflection probes.
// Threading: main thread; the sort runs on the calling thread.
// Errors: none logged; entries without a vertex-lit sub-shader and passes
// without channels draw nothing.
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"

struct ActiveLights;
struct RenderLoop;

void RenderVertexLitLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, bool opaque, const ActiveLights* lights,
                         bool clearFirst);
