#pragma once
// The light pre-pass loop (rendering path 2): a base pass writes normals
// and specular power into "Deferred NormalsSpec" (and the stencil bits of
// the deferred shading G-buffer pass), the lights gather into a light
// buffer, and a final pass draws every object again reading it. Objects
// without a pre-pass sub-shader come back in the forward list.
// Threading: main thread; only the opaque sort runs on job workers.
// Ownership: as the deferred shading loop (DeferredRenderLoop.h).
// Errors: a lighting shader with too few passes is refused with the
// graphics settings' message; lighting then draws nothing and the final
// pass reads black (HDR) or white (LDR) as its light buffer.
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderTexture;
struct RenderLoop;

void DoPrePassRenderLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& opaque, dynamic_array<RenderQueueEntry>& forward,
                         RenderTexture** depthTexture, RenderTexture** depthNormals, bool* depthReady);

// Forgets the loop's material (tests that rebuild the object world).
void ResetPrePassRenderLoop();
