#pragma once
// The forward loop's shadow maps, one light at a time: the caster set-up,
// the map's render (or the camera's cached map) with the screen-space mask
// of a directional light, and the hand-back of the set-up's results. The
// forward loop reaches them through the camera table's forwardShadows group.
// Threading: main thread, inside a forward loop; the set-up runs jobs.
// Ownership: a fresh map goes into the camera's shadow-map cache, per-eye
// masks stay with the light record until ReleasePerEyeShadowTextures.
// Errors: none logged; a map that cannot be made leaves the light unshadowed.
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class MinMaxAABB;
struct RenderLoop;
namespace Corvex
{
class ShaderPassContext;
}

// Renders the light's map (unless the cache had it); for a directional light
// on a collecting device, resolves it into the screen-space mask, which then
// stands for the map. A fresh result goes into the camera's cache.
// receivers: the box of every entry that reads a shadow this loop, so the
// only pixels of a mask that are read lie within its screen rectangle.
void RenderForwardShadowLight(RenderLoop& loop, ForwardShadowLight& shadow, bool soft, const MinMaxAABB& receivers,
                              Corvex::ShaderPassContext& context);
// Hands the light's caster-culling result back (through the device) and
// forgets it; one still being set up is waited for first.
void ReleaseShadowLightCasterData(ForwardShadowLight& light);
// The same for the main light, then every other light.
void ReleaseShadowCasterData(ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& lights);
