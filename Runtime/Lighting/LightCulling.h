#pragma once
// Per-camera light culling: turns the light manager's list into a camera's
// ActiveLights (directional lights first with the main light at index 0,
// then visible spot and point lights, then those only near the view).
// Local lights are tested against the camera planes in jobs of at least 16
// lights plus a combine job.
// Threading: main thread, except the jobs, which read the inputs and the
// lights and write only their own ranges; the caller waits for the group
// before AddLocalActiveLights.
// Ownership: every array is per frame (temporary allocators).
#include <cstdint>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Light;
struct CullResults;

// What light culling reads of one camera.
struct LightCullInputs
{
    Plane planes[10];
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f eyePosition;
    Vector3f viewDirection{0, 0, 1};
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
    Matrix4x4f worldToClip;
    float shadowDistance = 0.0f;
    bool useShadowSphere = false;
    Vector3f shadowSphereCenter;
    float shadowSphereRadius = 0.0f;
};

struct CullableLights
{
    dynamic_array<Light*> directional{kMemTempAlloc};
    dynamic_array<Light*> local{kMemTempAlloc};
    dynamic_array<Vector4f> spheres{kMemTempJobAlloc}; // centre, radius per local light
    dynamic_array<uint8_t> shadowFlags{kMemTempJobAlloc};
};

// What the culling jobs leave for AddLocalActiveLights.
struct LocalLightCullOutput
{
    dynamic_array<int> visible{kMemTempJobAlloc};
    dynamic_array<int> nearView{kMemTempJobAlloc};
    dynamic_array<float> nearFades{kMemTempJobAlloc};
    dynamic_array<Rectf> rects{kMemTempJobAlloc};         // per local light
    dynamic_array<uint8_t> rectVisible{kMemTempJobAlloc}; // per local light
};

void CollectCullableLights(const LightCullInputs& inputs, CullableLights& out);
void AddDirectionalActiveLights(const CullableLights& lights, ActiveLights& out);
// Nothing (a null group) without local lights. Without a job queue the
// work runs inline. The inputs, lights and output must live until the group is done.
JobGroupID ScheduleLightCullingJobs(const LightCullInputs& inputs, const CullableLights& lights, LocalLightCullOutput& output,
                                    JobGroupID dependency);
void AddLocalActiveLights(const LightCullInputs& inputs, const CullableLights& lights, const LocalLightCullOutput& output,
                          ActiveLights& out);
// The four steps in order, waiting for the jobs.
void CullLights(const LightCullInputs& inputs, ActiveLights& out, JobGroupID dependency = JobGroupID());

// The camera's shadow records (CullScene step 3): one per shadowed light
// that is visible, then, with quality shadows on, one per shadowed offscreen
// spot and point light; each light points at its record, and the caster
// culling of both groups is scheduled. A light whose position, direction or
// range is not finite gets no record. Nothing without a shadow cull context.
void ScheduleCameraShadowCasterCulling(CullResults& results);

// The spot light's screen rectangle in [0, 1] viewport units; false when
// nothing of it lies in front of the near plane.
bool CalculateSpotLightScreenRect(const LightCullInputs& inputs, const Light& light, Rectf& rect);
// The apex and four far corners of a spot light's pyramid.
void CalculateSpotLightFrustumPoints(const Light& light, Vector3f out[5]);
// Of the planes the point is behind, the smallest distance behind them; 0 inside.
float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);
