#pragma once
// Drawing one shadowed light's shadow map for one camera: a temporary depth
// texture ("Shadowmap") from the pool, cleared and drawn once per cube face
// (point light), per cascade tile (directional light) or once (spot light),
// with every caster's shadow caster pass sorted by state, mesh and depth.
// The light's command buffers run before the first view (event 0) and after
// the last one (event 1).
// Threading: main thread, inside a render loop, after the light's set-up job
// (RenderShadowMapTexture waits for it).
// Ownership: the texture belongs to the temporary pool; the render loop
// releases it when the camera no longer needs it.
// Errors: a texture that cannot be made answers null and leaves the light
// unshadowed; a caster without a shadow caster pass draws nothing, silently.
#include <cstdint>

#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class RenderTexture;
struct ShadowCullContext;
namespace Corvex
{
class ShaderPassContext;
}

// One caster pass drawn into one view: 16 bytes, sorted by key ascending.
// High word: bit 31 two-sided, bits 0-30 the material's state hash; low
// word: the mesh ID in bits 16-31 and the camera depth (0..16383) in 0-13.
struct ShadowCasterSortEntry
{
    uint64_t key;
    uint32_t casterIndex;
    uint32_t passIndex;
};
static_assert(sizeof(ShadowCasterSortEntry) == 16);

// The light's shadow map, rendered; null when its texture cannot be made.
// The caller's context is copied in, and the job data's properties are
// copied back so that the values set while drawing (such as
// "_ShadowProjectionParams") reach the lit passes.
RenderTexture* RenderShadowMapTexture(ShadowMapJobData& data, Corvex::ShaderPassContext& context);

// Every view of the light into data.shadowMap.
void RenderShadowMap(ShadowMapJobData& data);

// The sort entries of the casters whose mask has bit viewIndex, sorted;
// out holds room for every caster pass. Returns the number written.
int BuildShadowCasterSortKeys(int viewIndex, const ShadowCullContext& cullContext, const dynamic_array<ShadowCasterInfo>& casters,
                              const dynamic_array<ShadowCasterPass>& passes, const dynamic_array<ShadowCasterRenderer>& renderers,
                              ShadowCasterSortEntry* out);

// Draws the casters whose mask has bit viewIndex into the active target.
void RenderShadowCasters(int viewIndex, const ShadowCullContext& cullContext, Corvex::ShaderPassContext& context,
                         const dynamic_array<ShadowCasterInfo>& casters, const dynamic_array<ShadowCasterPass>& passes,
                         const dynamic_array<ShadowCasterRenderer>& renderers);

// Two LOD fades draw alike: both zero, both positive in the same sixteenth,
// or both negative and at most 1e-6 apart.
bool IsSameLODFadeBucket(float a, float b);
