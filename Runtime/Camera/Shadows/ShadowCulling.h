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

#include "Runtime/Camera/ShadowReceivers.h"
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
void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                     const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                     const Vector3f& lightVector, ShadowCasterCullPlanes& out, const bool excludedPlanes[6]);
// The same with the light vector taken from the light's transform and no
// plane excluded.
void CalculateLightShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                          const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                          const Transform& lightTransform, ShadowCasterCullPlanes& out);

// Render textures, cube-map targets, the device's shadow flag and
// non-power-of-two render textures.
bool IsShadowRenderingSupported();
// The scripting side's shadow-support answer: render textures enabled and
// shadow rendering supported.
bool AreShadowsSupportedForScripting();
// Supported, quality shadows on and, when asked, a shadow distance above 0.
bool AreShadowsEnabled(bool requireDistance);
// What caster culling needs of one shadow-casting light (the lighting
// library fills it from the light; the camera library cannot see lights).
struct ShadowCasterLight
{
    int type = kShadowLightDirectional;
    Vector3f position;
    Vector3f forward{0, 0, 1};
    float range = 0.0f;
    float cotanHalfSpotAngle = 1.0f;
    Matrix4x4f worldToLocal; // without scale
    uint32_t cullingMask = 0xFFFFFFFFu;
    // m_ActuallyLightmapped with mixed lightmapping.
    bool mixedLightmapped = false;
};

// Position, direction and range finite (a directional light needs only its
// direction): a light failing this gets no shadow record.
bool IsShadowCasterLightValid(const ShadowCasterLight& light);

// The camera's shadow cull context in its seven steps. cullingParameters may
// be null (then the caster jobs use their own record's).
void PrepareShadowCullContext(const Camera& camera, const Vector3f& eyePosition, Shader* replacementShader, int replacementTag,
                              const SceneCullingParameters* cullingParameters, ShadowCullContext& out);
// Every clip-cube corner pair agrees with a perspective projection seen from
// the eye with these near and far distances (squared error at most 0.01 of
// the pair's squared length).
bool IsStandardProjectionFrustum(const Matrix4x4f& clipToWorld, const Vector3f& eyePosition, float projectionNear, float projectionFar);
// The culling service of the camera's cull: the context, kept in the results.
void SetupShadowCulling(Camera& camera, CullResults& results);

// The record's own parameters: the camera's, its caster lists sized for the
// scene lists, the light's caster planes as culling planes.
void SetupLightShadowCullingParameters(const ShadowCullContext& context, const SceneCullingParameters& cameraParameters,
                                       const ShadowCasterLight& light, ShadowCasterCullData& record);
// Records [0, recordCount) of the results, lights[i] for record i: schedules
// and kicks every job and returns without waiting. Nothing without records,
// a context, or with the vertex-lit path.
void ScheduleShadowCasterCulling(int recordCount, const SceneCullingParameters& cameraParameters, CullResults& results,
                                 const ShadowCasterLight* lights);
// Records [first, end) of offscreen spot and point lights (lights[i - first]
// for record i): without occlusion, after the camera's scene culling jobs.
void ScheduleOffscreenShadowCasterCulling(int first, int end, CullResults& results, const ShadowCasterLight* lights);
