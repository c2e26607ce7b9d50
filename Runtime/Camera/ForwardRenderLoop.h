#pragma once
// The forward loop: draws one entry list of a camera with base passes (main
// directional light, vertex lights and spherical harmonics), one additive
// pass per extra pixel light, and the unlit and vertex-lit passes, batching
// consecutive draws of identical state. The per-object lights come from
// the lighting library through the camera table's renderLoopLights group.
// For opaque lists it also gathers each shadowed light's receivers, prepares
// its shadow map (from the camera's shadow-map cache or freshly rendered,
// through the camera table's forwardShadows group) and draws the receivers
// with that light's shadow keywords and values.
// Threading: main thread; the pass-record sort and the shadow set-up may
// use jobs.
// Errors: none logged; entries without a usable sub-shader and passes
// without channels draw nothing; a light whose map cannot be made is drawn
// unshadowed.
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
struct RenderLoop;
struct ShadowCullContext;
struct ShadowMapJobData;
namespace Corvex
{
class ShaderPassContext;
}

void RenderForwardLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, bool opaque, bool leftoverMode,
                       const ActiveLights* lights, bool clearFirst);

// One shadowed light of a forward loop call.
struct ForwardShadowLight
{
    const ActiveLight* light = nullptr;
    LightShadowState state;
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    MinMaxAABB receiverBounds;
    bool cached = false;                    // the map came from the camera's cache
    ShadowMapJobData* casterData = nullptr; // owned until ReleaseShadowCasterData
    bool screenSpace = false;               // shadowMap is the collected screen-space mask
    bool perEyeTexture = false;
};

// The box touches the camera's shadow frustum (and its stable-fit sphere).
bool IsInsideShadowRegion(const ShadowCullContext& context, const AABB& bounds);
// A directional light always; another while its view depth minus its range
// stays below the shadow distance.
bool IsLightWithinShadowDistance(const ShadowCullContext& context, const ActiveLight& light);
// Adds a receiver's bounds for a shadowed light: the main shadow light when
// it is that light or there is none yet (mainAllowed), else the light's
// entry in others, made on first use when the light is within the shadow
// distance. False when the light takes no part.
bool AddForwardShadowReceiver(const ShadowCullContext& context, const ActiveLight& light, const AABB& bounds, bool mainAllowed,
                              ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& others);
// Receiver bounds grown by `margin` on every side.
MinMaxAABB GrowReceiverBounds(const MinMaxAABB& bounds, float margin);
// One light's shadow values for drawing: "_World2Shadow", "_ShadowMapTexture",
// "_LightPositionRange" (point lights), the fade into "velka_LightmapFade"
// and "_LightShadowData", and the four "_ShadowOffsets".
void SetupShadowLightParams(const Camera& camera, const ForwardShadowLight& light, Corvex::ShaderPassContext& context);
// In stereo: returns the per-eye screen-space masks to the temporary pool.
void ReleasePerEyeShadowTextures(ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& lights);
