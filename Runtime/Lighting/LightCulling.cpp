/*
 * Builds one camera's list of active lights, then starts shadow caster culling for those that cast
 * shadows. CullLights filters the registered lights, appends the directional ones, tests spot and
 * point lights against the camera planes in jobs, waits, and appends the survivors. The steps pass
 * lights along as indices into the parallel local arrays of CullableLights, so those arrays must
 * not change until the last step is done. The append order matters too:
 * ScheduleCameraShadowCasterCulling finds the on-screen lights by adding up the group counts and
 * takes everything behind them as offscreen.
 */
#include "Runtime/Lighting/LightCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobRanges.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Math/Geometry/PolygonClipping.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
constexpr int kMinLightsPerJob = 16;
// Sets the length of the per-job arrays in LightCullingJobData, so a batch's job count must stay
// within it.
constexpr int kMaxLightJobs = 16;

// One heap block shared by a whole batch. The three scratch arrays have a slot per local light and
// a job adds at most one entry for each light in its range, so no slice can run into the next and
// the jobs need no lock.
struct LightCullingJobData
{
    const LightCullInputs* inputs;
    const CullableLights* lights;
    LocalLightCullOutput* output;
    JobRange ranges[kMaxLightJobs];
    int jobCount;
    // Per job: its visible and near-the-view entries, written in its own slice.
    dynamic_array<int> visible{kMemTempJobAlloc};
    dynamic_array<int> nearView{kMemTempJobAlloc};
    dynamic_array<float> nearFades{kMemTempJobAlloc};
    int visibleCount[kMaxLightJobs];
    int nearCount[kMaxLightJobs];
};

// Sorts each light of the range by how far its sphere's centre lies outside the view. With radius
// 10, a distance of 8 is visible, 12 is near the view, and 25 lands in neither list and gets no
// record.
void CullLightRange(LightCullingJobData& data, int job)
{
    const JobRange& range = data.ranges[job];
    const LightCullInputs& in = *data.inputs;
    const CullableLights& lights = *data.lights;
    LocalLightCullOutput& out = *data.output;
    int visible = 0, nearView = 0;
    for (int i = range.start; i < range.start + range.count; ++i)
    {
        out.rectVisible[size_t(i)] = 0;
        const Vector4f& s = lights.spheres[size_t(i)];
        const float r = s.w;
        const float d = DistanceOutsidePlanes(Vector3f(s.x, s.y, s.z), in.planes, in.planeCount);
        // The strict comparison drops lights of zero radius: inside the view the distance is 0,
        // and 0 < 0 fails both this test and the one for near lights.
        if (d < r)
        {
            data.visible[size_t(range.start + visible++)] = i;
            const Light& light = *lights.local[size_t(i)];
            if (light.GetType() == kLightPoint)
            {
                // A point light skips projection and claims the full viewport, so its rectangle
                // can't be used to judge its size on screen.
                out.rects[size_t(i)] = Rectf(0, 0, 1, 1);
                out.rectVisible[size_t(i)] = 1;
            }
            else
            {
                Rectf rect;
                // The sphere can touch the view while the pyramid has no rectangle. The index
                // stays in the visible list even then, and AddLocalActiveLights reads this flag to
                // move the light to the offscreen group.
                out.rectVisible[size_t(i)] = CalculateSpotLightScreenRect(in, light, rect) ? 1 : 0;
                out.rects[size_t(i)] = rect;
            }
        }
        else if (d < 2.0f * r)
        {
            data.nearView[size_t(range.start + nearView)] = i;
            // Falls from 1 where the sphere just touches the view to 0 one radius further out:
            // with radius 10 and distance 12 it is 1 - 2/10 = 0.8.
            data.nearFades[size_t(range.start + nearView)] = 1.0f - (d - r) / r;
            ++nearView;
        }
    }
    // The occlusion module's local-light query would shorten the visible
    // range here; it is reached only with occlusion data, which this player
    // never has.
    data.visibleCount[job] = visible;
    data.nearCount[job] = nearView;
}

void CullLightsJob(void* userData, unsigned index) { CullLightRange(*static_cast<LightCullingJobData*>(userData), int(index)); }

// Runs after all the culling jobs. It packs the used front of each slice into the output lists in
// job order, so the result doesn't depend on which job finished first.
void CombineLightCullingJob(void* userData)
{
    auto* data = static_cast<LightCullingJobData*>(userData);
    LocalLightCullOutput& out = *data->output;
    for (int j = 0; j < data->jobCount; ++j)
    {
        const int start = data->ranges[j].start;
        for (int k = 0; k < data->visibleCount[j]; ++k)
            out.visible.push_back(data->visible[size_t(start + k)]);
        for (int k = 0; k < data->nearCount[j]; ++k)
        {
            out.nearView.push_back(data->nearView[size_t(start + k)]);
            out.nearFades.push_back(data->nearFades[size_t(start + k)]);
        }
    }
    // The batch ends here on both the queued and the inline path, so whoever scheduled it must not
    // touch the block afterwards.
    delete data;
}

// Fills the fields that directional and local lights share; the callers set visibility, bounds and
// shadow range.
ActiveLight MakeRecord(const Light& light)
{
    ActiveLight r;
    r.light = const_cast<Light*>(&light);
    r.lightmapMode = 0;
    // Mode 2 is fully baked, 1 is mixed and 0 is realtime. CollectCullableLights has already
    // dropped area and fully baked lights, so the records made in this pipeline carry 0 or 1.
    if (light.GetType() == kLightArea)
        r.lightmapMode = 2;
    else if (light.GetActuallyLightmapped())
        r.lightmapMode = light.GetLightmapping() == kLightmappingMixed ? 1 : 2;
    r.cullingMask = light.GetCullingMask();
    r.hasCookie = light.GetCookie() != nullptr;
    r.renderMode = light.GetRenderMode();
    r.lightType = light.GetType();
    const ColorRGBAf& c = light.GetColor();
    // Uses the same colour weights as GetLightWeight but without its shadow factor, so sorting by
    // luminance can differ from the choice of main light.
    r.luminance = (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.GetIntensity();
    return r;
}

// Signed depth along the view direction, negative behind the eye. It is a true distance only while
// viewDirection has unit length.
float Depth(const LightCullInputs& in, const Vector3f& p) { return Dot(p - in.eyePosition, in.viewDirection); }

// Adds what depends on the camera: near and far plane contact, bounds, and whether shadows are in
// range. It may turn a light passed in as visible into one that isn't, so callers must read the
// record's flags afterwards.
void FillLocalRecord(const LightCullInputs& in, const Light& light, const Vector4f& sphere, const Rectf& rect, bool visible, float fade,
                     int index, ActiveLight& r)
{
    const Vector3f c(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    const float n = in.nearPlane, f = in.farPlane;
    r.visibleOnScreen = visible;
    r.screenRect = visible ? rect : Rectf();
    r.visibilityFade = fade;
    r.offscreen = !visible;
    r.lightIndex = index;
    r.positionRange = Vector4f(light.GetWorldPosition(), light.GetRange());
    float nearest;
    if (light.GetType() == kLightSpot)
    {
        Vector3f points[5];
        CalculateSpotLightFrustumPoints(light, points);
        float minDepth = Depth(in, points[0]), maxDepth = minDepth;
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
        {
            const float d = Depth(in, p);
            minDepth = std::min(minDepth, d);
            maxDepth = std::max(maxDepth, d);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        // Both plane tests carry 0.1% of slack, so a light that ends right at a plane counts as
        // crossing it in spite of rounding.
        r.intersectsNear = minDepth <= n * 1.001f;
        r.intersectsFar = f * 0.999f <= maxDepth;
        // The sphere's front and the nearest pyramid point are both lower limits on the light's
        // depth, so the larger one is the closer estimate.
        nearest = std::max(Depth(in, c) - radius, minDepth);
        if (nearest > f)
        {
            // The record keeps its place in the visible group and is still counted there. Readers
            // therefore have to check visibleOnScreen and can't go by the position in the list
            // alone.
            r.screenRect = Rectf();
            r.visibleOnScreen = false;
        }
        r.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    else
    {
        const float dc = Depth(in, c);
        nearest = dc - radius;
        // The radius is widened by 1.27 for the plane flags only. With radius 10 at depth 12.8 and
        // a near plane of 0.3, 12.8 - 12.7 = 0.1 counts as crossing, although the sphere itself
        // starts at 2.8.
        r.intersectsNear = dc - 1.27f * radius <= n * 1.001f;
        r.intersectsFar = f * 0.999f <= dc + 1.27f * radius;
        r.bounds = AABB(c, Vector3f(radius, radius, radius));
    }
    // A shadow distance at or below the near plane rules out shadows for every local light,
    // whatever its depth.
    bool inRange = nearest < in.shadowDistance && in.shadowDistance > n;
    if (inRange && in.useShadowSphere)
    {
        const Vector3f toSphere = c - in.shadowSphereCenter;
        const float rs = in.shadowSphereRadius;
        inRange = Magnitude(toSphere) <= rs + radius;
        if (inRange)
        {
            const Vector3f& bc = r.bounds.GetCenter();
            // The sphere test alone is too generous for a spot, whose sphere is centred on the
            // apex and also reaches behind it. The light's box must touch the shadow sphere as
            // well; a box centre inside settles that without measuring the distance.
            const bool centreInside = SqrMagnitude(bc - in.shadowSphereCenter) <= rs * rs;
            inRange = centreInside || CalculateSqrDistance(in.shadowSphereCenter, r.bounds) <= rs * rs;
        }
    }
    r.shadowsInRange = inRange;
    // A mixed light out of shadow range is taken off the screen but stays in the list, which also
    // keeps it from getting an on-screen shadow record.
    if (r.lightmapMode == 1 && !r.shadowsInRange)
    {
        r.screenRect = Rectf();
        r.visibleOnScreen = false;
    }
}
} // namespace

float DistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count)
{
    float best = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const float d = planes[i].GetDistanceToPoint(point);
        // Zero doubles as "not behind any plane yet", so the first negative distance is taken as
        // it is. A point 10 behind one plane and 1 behind another gives 1, and a light of radius 2
        // there still passes as visible.
        if (d < 0.0f && (best == 0.0f || -d < best))
            best = -d;
    }
    return best;
}

void CalculateSpotLightFrustumPoints(const Light& light, Vector3f out[5])
{
    const Matrix4x4f& m = light.GetWorldToLocalMatrix();
    // The rows of a world-to-local rotation are the light's axes in world space. They have unit
    // length only while the matrix carries no scale.
    const Vector3f right(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2));
    const Vector3f up(m.Get(1, 0), m.Get(1, 1), m.Get(1, 2));
    const Vector3f forward(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    const float range = light.GetRange();
    // Dividing by the cotangent multiplies by the tangent: range 10 with cotangent 1, a 90 degree
    // spot, gives a far square reaching 10 to each side of its centre.
    const float half = range / light.GetCotanHalfSpotAngle();
    const Vector3f& apex = light.GetWorldPosition();
    const Vector3f centre = apex + forward * range;
    out[0] = apex;
    // The corners go round the square in order. CalculateSpotLightScreenRect builds its faces from
    // neighbouring indices, so changing this order would twist them.
    out[1] = centre - right * half - up * half;
    out[2] = centre + right * half - up * half;
    out[3] = centre + right * half + up * half;
    out[4] = centre - right * half + up * half;
}

// Clips the pyramid's five faces to the near plane, projects what remains and takes the extent.
// Clipping has to come first, because points behind the eye would project to mirrored positions.
bool CalculateSpotLightScreenRect(const LightCullInputs& in, const Light& light, Rectf& rect)
{
    Vector3f p[5];
    CalculateSpotLightFrustumPoints(light, p);
    Plane nearPlane;
    nearPlane.SetNormalAndPosition(in.viewDirection, in.eyePosition + in.viewDirection * in.nearPlane);
    // The shift grows with the range and with the plane's distance from the origin, so it stays
    // above float rounding far out in the world. Range 10 and distance -100 give 0.0001 * 110 =
    // 0.011.
    nearPlane.distance -= 0.0001f * (light.GetRange() + std::fabs(nearPlane.distance));
    // The far square comes first, then the four sides that share the apex. The triangles leave
    // their fourth element unused, which is why counts goes along with the table.
    const Vector3f polygons[5][4] = {
        {p[1], p[2], p[3], p[4]}, {p[0], p[1], p[2]}, {p[0], p[2], p[3]}, {p[0], p[3], p[4]}, {p[0], p[4], p[1]}};
    const int counts[5] = {4, 3, 3, 3, 3};
    float minX = std::numeric_limits<float>::infinity(), minY = minX;
    float maxX = -minX, maxY = -minX;
    bool any = false;
    for (int k = 0; k < 5; ++k)
    {
        // Cutting a convex polygon with one plane adds at most one vertex, so a face yields five
        // at most and eight slots are enough.
        Vector3f clipped[8];
        Vector3f cuts[8];
        int clippedCount = 0, cutCount = 0;
        if (!ClipPolygonAgainstPlane(counts[k], polygons[k], nearPlane, clippedCount, clipped, cutCount, cuts))
            continue;
        for (int v = 0; v < clippedCount; ++v)
        {
            const Vector3f& q = clipped[v];
            const Matrix4x4f& m = in.worldToClip;
            const float x = m.Get(0, 0) * q.x + m.Get(0, 1) * q.y + m.Get(0, 2) * q.z + m.Get(0, 3);
            const float y = m.Get(1, 0) * q.x + m.Get(1, 1) * q.y + m.Get(1, 2) * q.z + m.Get(1, 3);
            const float w = m.Get(3, 0) * q.x + m.Get(3, 1) * q.y + m.Get(3, 2) * q.z + m.Get(3, 3);
            // Skips points whose division by w would blow up; the negated form also skips a NaN w.
            if (!(std::fabs(w) > 1e-12f))
                continue;
            minX = std::min(minX, x / w);
            maxX = std::max(maxX, x / w);
            minY = std::min(minY, y / w);
            maxY = std::max(maxY, y / w);
            any = true;
        }
    }
    if (!any)
    {
        rect = Rectf();
        return false;
    }
    // Maps clip space -1..1 to 0..1 without clamping: x from -0.5 to 1.5 becomes a start of 0.25
    // and a width of 1, which runs past the right edge.
    rect = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    // Fails only when the extent is zero both ways. A rectangle flat in one direction still
    // returns true and is dropped later by the size test in AddLocalActiveLights.
    return minX < maxX || minY < maxY;
}

// Applies the tests that need no geometry and sorts the rest into directional and local lights.
// Without a light manager the output stays as it was.
void CollectCullableLights(const LightCullInputs& inputs, CullableLights& out)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    manager->ForEach([&](Light& light) {
        const int type = light.GetType();
        if (type == kLightArea)
            return;
        if (light.GetActuallyLightmapped() && light.GetLightmapping() != kLightmappingMixed)
            return;
        if ((light.GetCullingMask() & inputs.cullingMask) == 0)
            return;
        // Written as a negation so a NaN intensity is skipped too.
        if (!(light.GetIntensity() >= 0.001f) || !light.IsValidForLighting())
            return;
        // Directional lights leave before the sphere is built, so their position and range are
        // never checked.
        if (type == kLightDirectional)
        {
            out.directional.push_back(&light);
            return;
        }
        if (type != kLightSpot && type != kLightPoint)
        {
            VELKA_ERROR_OBJECT_RETURN("Unsupported light type", light.GetInstanceID(), );
        }
        // A point light reaches its whole range: its attenuation only ends
        // there, whatever its intensity.
        const float range = light.GetRange();
        // A cone's rim lies further from the apex than its range: range 10 with a half angle of 45
        // degrees reaches about 14.1.
        const float radius = type == kLightSpot ? range * light.GetInvCosHalfSpotAngle() : range;
        const Vector3f& c = light.GetWorldPosition();
        // A sphere that is not finite would pass or fail every plane test by accident.
        if (!std::isfinite(radius) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            return;
        // These three arrays grow together, so one index means the same light in each of them and
        // in the per-light arrays of LocalLightCullOutput.
        out.local.push_back(&light);
        out.spheres.push_back(Vector4f(c, radius));
        out.shadowFlags.push_back(light.GetShadows() != 0 ? 1 : 0);
    });
}

// Must run before any local light is appended, or the main light would not end up at index 0.
void AddDirectionalActiveLights(const CullableLights& lights, ActiveLights& out)
{
    out.hasShadowedDirectional = false;
    // Gives -1 when there are no directional lights or all are marked not important. In the second
    // case they are still added below, in list order, but without a main light.
    const int main = FindBrightestLight(lights.directional.data(), int(lights.directional.size()));
    out.hasMainLight = main >= 0;
    auto add = [&](const Light& light) {
        ActiveLight r = MakeRecord(light);
        r.shadowsInRange = true;
        r.visibleOnScreen = true;
        const float inf = std::numeric_limits<float>::infinity();
        // Infinite bounds make a directional light overlap whatever it is tested against.
        r.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
        r.screenRect = Rectf(0, 0, 1, 1);
        r.visibilityFade = 1.0f;
        r.offscreen = false;
        out.lights.push_back(r);
        if (light.GetShadows() != 0)
            out.hasShadowedDirectional = true;
    };
    if (main >= 0)
        add(*lights.directional[size_t(main)]);
    for (size_t i = 0; i < lights.directional.size(); ++i)
        if (int(i) != main)
            add(*lights.directional[i]);
    out.directionalCount = int(lights.directional.size());
}

JobGroupID ScheduleLightCullingJobs(const LightCullInputs& inputs, const CullableLights& lights, LocalLightCullOutput& output,
                                    JobGroupID dependency)
{
    const int count = int(lights.local.size());
    // Returns before the output is touched, so the caller must pass in an empty one.
    if (count == 0)
        return JobGroupID();
    auto* data = new LightCullingJobData();
    data->inputs = &inputs;
    data->lights = &lights;
    data->output = &output;
    data->jobCount = ConfigureJobRanges(data->ranges, count, kMinLightsPerJob);
    // The scratch arrays can stay uninitialised because the combine job reads only the entries
    // that each job has counted.
    data->visible.resize_uninitialized(size_t(count));
    data->nearView.resize_uninitialized(size_t(count));
    data->nearFades.resize_uninitialized(size_t(count));
    // These are sized up front because the jobs write them by light index; growing them inside a
    // job would move memory under the others.
    output.rects.resize_initialized(size_t(count), Rectf());
    output.rectVisible.resize_initialized(size_t(count), 0);
    output.visible.clear();
    output.nearView.clear();
    output.nearFades.clear();
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        for (int j = 0; j < data->jobCount; ++j)
            CullLightRange(*data, j);
        // Does the same work as the queued path and also frees the block. The null group returned
        // next tells the caller there is nothing to wait for.
        CombineLightCullingJob(data);
        return JobGroupID();
    }
    return queue->ScheduleJobsForEach(&CullLightsJob, data, uint32_t(data->jobCount), &CombineLightCullingJob, dependency);
}

// Appends four groups in a fixed order: visible spots, visible points, offscreen spots, offscreen
// points. Each group's count is set as it is filled, and later readers find the groups by these
// counts.
void AddLocalActiveLights(const LightCullInputs& inputs, const CullableLights& lights, const LocalLightCullOutput& output,
                          ActiveLights& out)
{
    dynamic_array<int> nearView(kMemTempAlloc);
    dynamic_array<float> nearFades(kMemTempAlloc);
    // Copied because the first loop adds lights of its own to the list while the culling output is
    // const.
    for (size_t i = 0; i < output.nearView.size(); ++i)
    {
        nearView.push_back(output.nearView[i]);
        nearFades.push_back(output.nearFades[i]);
    }
    int* counts[2] = {&out.visibleSpotCount, &out.visiblePointCount};
    const int types[2] = {kLightSpot, kLightPoint};
    for (int pass = 0; pass < 2; ++pass)
    {
        *counts[pass] = 0;
        for (int index : output.visible)
        {
            const Light& light = *lights.local[size_t(index)];
            if (light.GetType() != types[pass])
                continue;
            const Rectf& rect = output.rects[size_t(index)];
            if (!output.rectVisible[size_t(index)])
            {
                // The sphere touches the view but the pyramid has no rectangle, so the light goes
                // on as offscreen at full fade.
                nearView.push_back(index);
                nearFades.push_back(1.0f);
                continue;
            }
            // A sliver of a rectangle drops the light from both groups. Written as a negation, it
            // also drops a NaN size.
            if (!(rect.width > 1e-5f && rect.height > 1e-5f))
                continue;
            ActiveLight r = MakeRecord(light);
            FillLocalRecord(inputs, light, lights.spheres[size_t(index)], rect, true, 1.0f, index, r);
            out.lights.push_back(r);
            ++*counts[pass];
        }
    }
    int* offscreenCounts[2] = {&out.offscreenSpotCount, &out.offscreenPointCount};
    for (int pass = 0; pass < 2; ++pass)
    {
        *offscreenCounts[pass] = 0;
        for (size_t k = 0; k < nearView.size(); ++k)
        {
            const int index = nearView[k];
            const Light& light = *lights.local[size_t(index)];
            if (light.GetType() != types[pass])
                continue;
            ActiveLight r = MakeRecord(light);
            FillLocalRecord(inputs, light, lights.spheres[size_t(index)], Rectf(), false, nearFades[k], index, r);
            r.offscreen = true;
            out.lights.push_back(r);
            ++*offscreenCounts[pass];
        }
    }
}

// Refills the list from scratch for each call. The lights and the output live on this stack frame
// while the jobs use them, so the wait can't be moved out of this function.
void CullLights(const LightCullInputs& inputs, ActiveLights& out, JobGroupID dependency)
{
    out.lights.clear();
    out.ClearGroupCounts();
    out.hasMainLight = false;
    out.hasShadowedDirectional = false;
    CullableLights lights;
    CollectCullableLights(inputs, lights);
    AddDirectionalActiveLights(lights, out);
    LocalLightCullOutput output;
    JobGroupID group = ScheduleLightCullingJobs(inputs, lights, output, dependency);
    if (!group.IsNull())
        GetJobQueue()->WaitForJobGroup(group, true);
    AddLocalActiveLights(inputs, lights, output, out);
}

namespace
{
// Gathers by value what caster culling needs to know of a light, so that code works without the
// Light object.
ShadowCasterLight MakeShadowCasterLight(const Light& light)
{
    ShadowCasterLight out;
    out.type = light.GetType();
    out.position = light.GetWorldPosition();
    out.forward = light.GetWorldForward();
    out.range = light.GetRange();
    out.cotanHalfSpotAngle = light.GetCotanHalfSpotAngle();
    out.worldToLocal = light.GetWorldToLocalMatrix();
    out.cullingMask = light.GetCullingMask();
    out.mixedLightmapped = light.GetActuallyLightmapped() && light.GetLightmapping() == kLightmappingMixed;
    return out;
}
} // namespace

// Gives shadowed lights their records in two batches, on-screen first, so each batch is one
// unbroken index range that can be scheduled by itself.
void ScheduleCameraShadowCasterCulling(CullResults& results)
{
    ActiveLights& active = results.activeLights;
    // Results culled again: the earlier records' jobs finish and their
    // lists and contexts go before the records do.
    if (!results.shadowCullData.empty())
    {
        IUmbra* umbra = GetIUmbra();
        for (ShadowCasterCullData& record : results.shadowCullData)
        {
            // The job may still be writing this record's caster list and using its query, so the
            // wait must come before both are released.
            if (!record.cullJobGroup.IsNull() && GetJobQueue() != nullptr)
                GetJobQueue()->WaitForJobGroup(record.cullJobGroup, false);
            FreeIndexLists(record.visibleCasters);
            if (record.occlusionQuery != nullptr && umbra != nullptr)
                umbra->DestroyShadowCullContext(record.occlusionQuery);
        }
    }
    results.shadowCullData.clear();
    if (results.shadowCullContext == nullptr || active.lights.empty())
        return;
    // Lights point into the records: no reallocation after the first.
    results.shadowCullData.reserve(active.lights.size());
    dynamic_array<ShadowCasterLight> casters(kMemTempAlloc);
    casters.reserve(active.lights.size());
    auto attach = [&](size_t index) {
        ActiveLight& a = active.lights[index];
        a.shadowCasterData = nullptr;
        // Unshadowed lights and those with invalid values leave with a null pointer, so readers
        // must check shadowCasterData before using it.
        if (a.light == nullptr || a.light->GetShadows() == 0)
            return;
        const ShadowCasterLight caster = MakeShadowCasterLight(*a.light);
        if (!IsShadowCasterLightValid(caster))
            return;
        results.shadowCullData.emplace_back();
        ShadowCasterCullData& record = results.shadowCullData.back();
        record.lightIndex = int(index);
        a.shadowCasterData = &record;
        // Record and caster are added as a pair; the scheduling calls below rely on casters[k]
        // belonging to shadowCullData[k].
        casters.push_back(caster);
    };
    // With 1 directional, 2 spot and 3 point lights visible, indices 0 to 5 are on screen and the
    // offscreen lights start at 6.
    const size_t onScreen = size_t(active.directionalCount + active.visibleSpotCount + active.visiblePointCount);
    for (size_t i = 0; i < onScreen && i < active.lights.size(); ++i)
        if (active.lights[i].visibleOnScreen)
            attach(i);
    // Splits the two batches. If 4 records exist here, the offscreen batch covers records from 4
    // up, and its casters start at the same offset.
    const int cameraRecords = int(results.shadowCullData.size());
    ScheduleShadowCasterCulling(cameraRecords, results.sceneCullingParameters, results, casters.data());
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return;
    // Records are added while jobs of the first batch may be running, which works only because the
    // reserved storage doesn't move.
    for (size_t i = onScreen; i < active.lights.size(); ++i)
        attach(i);
    const int end = int(results.shadowCullData.size());
    if (end > cameraRecords)
        ScheduleOffscreenShadowCasterCulling(cameraRecords, end, results, casters.data() + cameraRecords);
}
