#pragma once
// The shadow keywords of lit passes and the screen-space shadow mask. The
// main directional light's cascades are resolved once per camera into a
// screen-size mask with "Hidden/Internal-PrePassCollectShadows"; its lit
// passes then read the mask ("SHADOWS_SCREEN"). Other shadowed lights get
// their keywords from SetShadowKeywords, unshadowed ones from
// SetNoShadowKeywords.
// Threading: main thread only, within a camera's rendering.
// Ownership: the collection material lives for the rest of the process;
// the mask is a temporary texture the caller gives back to the pool.
// Errors: none reported; a null mask (the pool gave none) is returned as is.
#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"

class Camera;
class GfxDevice;
class Light;
class RenderTexture;
struct ChannelAssigns;
namespace Corvex
{
class ShaderPassContext;
}

inline constexpr const char* kScreenSpaceShadowShaderName = "Hidden/Internal-PrePassCollectShadows";

// Resolves the light's shadow map into a screen-size mask and leaves the
// lit-pass keywords in context. Call after SetCascadedShadowParams and the
// light's "_World2Shadow". The shadow map goes back to the pool here unless
// the camera renders in stereo. light may be null (no command buffers run).
// With receiverBounds (the world box of every renderer that will read the
// mask), only the mask's pixels inside the box's screen rectangle are
// resolved and the rest keep the clear value, which no one reads; the whole
// mask is resolved when the rectangle cannot be trusted to hold every read
// (the box reaching the eye, stereo, a viewport off the target's origin,
// a light with command buffers, a device that flips render textures).
// With shadowedBounds as well (a box outside which no receiver can be in
// shadow), only the rows of that box's outline (ScreenSpaceShadowBands)
// within the receivers' rectangle are resolved and the mask is cleared fully
// lit, as the collection writes wherever the map holds no caster.
// With sweeps as well (each caster's box where its sweep enters and where it
// leaves the region, whose hull holds every point the caster shadows
// there), the rows follow the sweeps' outlines instead of the box's.
struct ScreenSpaceShadowSweep
{
    MinMaxAABB from, to;
};
RenderTexture* CollectScreenSpaceShadows(Camera& camera, Light* light, RenderTexture* shadowMap, int shadowType,
                                         Corvex::ShaderPassContext& context, const MinMaxAABB* receiverBounds = nullptr,
                                         const MinMaxAABB* shadowedBounds = nullptr, const ScreenSpaceShadowSweep* sweeps = nullptr,
                                         int sweepCount = 0);

// The part of a region (a box of receivers, or of the view) that a caster
// box can shadow under a light shining along lightDirection: the caster swept
// along the light, from where it stands on, through the region, and cut to
// it. Empty (inverted) when the sweep misses the region.
MinMaxAABB DirectionalShadowOnReceivers(const MinMaxAABB& receivers, const MinMaxAABB& caster, const Vector3f& lightDirection);

// The caster's box where that sweep enters the region and where it leaves
// it; false when it misses.
bool DirectionalShadowSweepEnds(const MinMaxAABB& receivers, const MinMaxAABB& caster, const Vector3f& lightDirection,
                                ScreenSpaceShadowSweep& out);

// The mask's pixel rectangle that holds the screen rectangle of the box's
// part before the camera's near plane, a pixel wider on each side, clamped
// to the mask; false when the whole mask is needed instead (the box reaches
// the eye itself). An empty rectangle (nothing of the box on screen) is true.
bool ScreenSpaceShadowReceiverRect(const Camera& camera, const MinMaxAABB& receiverBounds, int maskWidth, int maskHeight, RectT<int>& out);

// The rows of within (the mask's pixel rectangle to resolve) that a box
// can reach on screen, each cut to the columns of the box's outline there, a
// pixel wider on each side: every pixel where a point of the box's part
// before the near plane projects lies in one of them. Returns how many were
// written, none when the outline misses within; within itself when the box
// reaches the eye. With sweeps (at most kScreenSpaceShadowMaxSweeps), the
// outline is the union of the sweeps' hulls instead, unless a sweep reaches
// behind the near plane.
inline constexpr int kScreenSpaceShadowMaxBands = 16;
inline constexpr int kScreenSpaceShadowMaxSweeps = 8;
int ScreenSpaceShadowBands(const Camera& camera, const MinMaxAABB& box, int maskWidth, int maskHeight, const RectT<int>& within,
                           RectT<int> bands[kScreenSpaceShadowMaxBands], const ScreenSpaceShadowSweep* sweeps = nullptr,
                           int sweepCount = 0);

// Off, receiverBounds is ignored and the whole mask is always resolved: the
// reference the bounded collection is checked against.
void SetScreenSpaceShadowsBoundedToReceivers(bool bounded);

// The full-screen quad of the collection: viewport corners at z 0.1, the
// corner in texture coordinate 0 and the camera-space far-plane point of the
// corner (z forward) as normal.
void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels);
