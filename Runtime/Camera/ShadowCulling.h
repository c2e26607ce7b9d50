#pragma once
// Shadow culling: the caster culling planes of a light against a camera
// frustum, the camera's shadow cull context, the per-light caster culling
// jobs over the five scene lists, and the small shadow queries (support,
// enabled, soft, the stable-fit sphere and the fade values).
// Threading: the plane builder and the queries are plain functions (the
// queries read the device capabilities and the quality level, so the main
// thread); the set-up and scheduling run on the main thread while a camera
// culls, the jobs on workers, each writing only its own range.
// Ownership: job data and caster lists come from the temporary allocators;
// the culling results free the lists and the occlusion contexts.
// Errors: none reported; degenerate edge planes are dropped, and a light
// vector that is not finite gives no planes.
#include <cstdint>

#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class Shader;
class Transform;
struct CullResults;
struct SceneCullingParameters;
struct ShadowCullContext;
struct ShadowCasterCullData;

// Light types as the active-light records carry them.
inline constexpr int kShadowLightSpot = 0;
inline constexpr int kShadowLightDirectional = 1;
inline constexpr int kShadowLightPoint = 2;
inline constexpr int kShadowLightArea = 3;

inline constexpr int kMaxShadowCasterCullPlanes = 10;

struct ShadowCasterCullPlanes
{
    Plane planes[kMaxShadowCasterCullPlanes];
    int count = 0;
};

// The planes bounding where a caster can throw a shadow into the frustum
// (left, right, bottom, top, near, far). lightVector is the light's forward
// direction for a directional light, its position otherwise. Edge end points
// of a perspective frustum move along their eye rays by nearFactor (near
// side) or farFactor (far side). excludedPlanes may be null (none excluded).
void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& eyePosition,
                                     float nearFactor, float farFactor, int lightType, const Vector3f& lightVector,
                                     ShadowCasterCullPlanes& out, const bool excludedPlanes[6]);
// The same with the light vector taken from the light's transform and no
// plane excluded.
void CalculateLightShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                          const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                          const Transform& lightTransform, ShadowCasterCullPlanes& out);

// Render textures, cube-map targets, the device's shadow flag and
// non-power-of-two render textures.
bool IsShadowRenderingSupported();
// Supported, quality shadows on and, when asked, a shadow distance above 0.
bool AreShadowsEnabled(bool requireDistance);
// The device allows soft shadows, quality shadows are hard and soft, and the
// shadow distance is above 0.
bool IsSoftShadowsEnabled();
// 0.4 for an orthographic camera, else 0.4 x clamp(1 - fov / 180, 0, 1).
float CalculateShadowSphereOffset(const Camera& camera);
// Stable fit only (false and nothing written for close fit).
bool CalculateStableShadowSphere(const Camera& camera, Vector3f& centre, float& radius);
// xyz the fade centre, w 1 for stable fit and 0 for close fit.
void GetShadowFadeCenterAndType(const Camera& camera, Vector4f& fadeCenterAndType, float& shadowDistance, float& fadeRadius);
void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeRadius, Vector4f& out);
