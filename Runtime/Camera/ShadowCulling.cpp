/*
 * Builds the planes that discard casters whose shadow cannot reach a camera frustum, and answers
 * small queries about shadow support, the stable sphere and the fade. The builder first keeps the
 * frustum faces through which light leaves, then adds planes through the light and the silhouette
 * edges, where a kept face meets one that is not kept. Leaving a plane out only weakens the
 * culling, so degenerate cases are dropped. The fade centre and radius come from the stable sphere
 * when the quality level uses one.
 */
#include "Runtime/Camera/ShadowCulling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// Largest share of the shadow distance by which the stable sphere's centre moves ahead of the
// camera.
constexpr float kShadowSphereOffsetLimit = 0.4f;
constexpr float kShadowPlaneTolerance = 0.01f;
constexpr float kEdgePlaneDegeneracyLimit = 0.001f;
constexpr float kShadowVectorLengthGuard = 1e-5f;

// The numbers follow the order of the frustum plane arrays. That order puts opposite faces side by
// side, hence the separate ring below, where neighbours share an edge.
constexpr int kFaceLeft = 0, kFaceRight = 1, kFaceBottom = 2, kFaceTop = 3, kFaceNear = 4, kFaceFar = 5;
// The side faces in ring order.
constexpr int kSideRing[4] = {kFaceLeft, kFaceBottom, kFaceRight, kFaceTop};
const Vector3f kFaceClipDirections[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0),  Vector3f(0, -1, 0),
                                         Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};

bool IsFiniteVector(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Working state of one CalculateShadowCasterCullPlanes call. `planes` points at that call's local
// copy, inSet marks the faces that light leaves through, and usable is false for a face the light
// almost lies on.
struct ShadowPlaneBuilder
{
    bool orthographic;
    const Plane* planes;
    const Matrix4x4f* clipToWorld;
    Vector3f eye;
    float nearFactor;
    float farFactor;
    bool directional;
    Vector3f lightVector;
    bool inSet[6];
    bool usable[6];
    ShadowCasterCullPlanes* out;

    bool Full() const { return out->count >= kMaxShadowCasterCullPlanes; }
    void Add(const Plane& plane) { out->planes[out->count++] = plane; }

    // Turns a clip-space corner into a world point. In perspective the factor slides it along its
    // eye ray: with farFactor 0.5, a far corner 100 units from the eye ends up 50 units from it.
    // Orthographic corners ignore both factors.
    Vector3f EndPoint(const Vector3f& clip) const
    {
        Vector3f p;
        clipToWorld->PerspectiveMultiplyPoint3(clip, p);
        if (!orthographic)
            p = eye + (p - eye) * (clip.z >= 0.0f ? farFactor : nearFactor);
        return p;
    }

    // Adds the plane through the light and the edge shared by faces i and j; k only gives the axis
    // the edge runs along. For left, bottom and far, the end points are clip (-1, -1, -1) and (-1,
    // -1, 1).
    void AddEdge(int i, int j, int k)
    {
        // Only an edge with exactly one of its faces in the set lies on the silhouette seen from
        // the light.
        if (Full() || inSet[i] == inSet[j] || !usable[i] || !usable[j])
            return;
        const Vector3f dirs = kFaceClipDirections[i] + kFaceClipDirections[j];
        const Vector3f p0 = EndPoint(dirs - kFaceClipDirections[k]);
        const Vector3f p1 = EndPoint(dirs + kFaceClipDirections[k]);
        Vector3f normal;
        if (directional)
        {
            const Vector3f edge = p1 - p0;
            const float length = Magnitude(edge);
            // An edge that is too short becomes zero, so the cross product is zero and the test
            // below drops it without a division by almost nothing.
            const Vector3f e = length > kShadowVectorLengthGuard ? edge / length : Vector3f(0, 0, 0);
            normal = Cross(e, lightVector);
            const float n = Magnitude(normal);
            // Negated so that NaN is rejected too. With a unit light vector, n is the sine of the
            // angle between edge and light.
            if (!(n >= kEdgePlaneDegeneracyLimit))
                return;
            normal = normal / n;
        }
        else
        {
            const Vector3f edge = p1 - p0;
            const Vector3f toLight = lightVector - p0;
            normal = Cross(edge, toLight);
            // A light on the edge's line spans no plane; the band test makes
            // that rare, but a NaN normal must never reach the culling.
            const float n = Magnitude(normal);
            if (!(n > 1e-7f * Magnitude(edge) * Magnitude(toLight)) || !std::isfinite(n))
                return;
            normal = normal / n;
        }
        // The normal must face inward like those of both faces; the opposite sign would cull the
        // casters that matter.
        if (Dot(normal, planes[i].normal + planes[j].normal) < 0.0f)
            normal = -normal;
        Add(Plane(normal, -Dot(normal, p0)));
    }
};
} // namespace

void CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& eyePosition,
                                     float nearFactor, float farFactor, int lightType, const Vector3f& lightVector,
                                     ShadowCasterCullPlanes& out, const bool excludedPlanes[6])
{
    out.count = 0;
    // Planes through a NaN light would cull by accident; no planes keep everything.
    if (!IsFiniteVector(lightVector))
        return;
    const bool noneExcluded[6] = {};
    const bool* excluded = excludedPlanes != nullptr ? excludedPlanes : noneExcluded;
    Plane planes[6];
    ShadowPlaneBuilder b{orthographic, planes, &clipToWorld, eyePosition, nearFactor, farFactor, lightType == kShadowLightDirectional,
                         lightVector,  {},     {},           &out};
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustumPlanes[i];
        float s = Dot(planes[i].normal, lightVector);
        if (b.directional)
        {
            // Light travelling against the inward normal leaves the frustum here, so a caster
            // wholly beyond this face cannot shadow anything inside.
            b.inSet[i] = s < 0.0f;
            b.usable[i] = true;
        }
        else
        {
            // s is now the light's signed distance from the plane. For a light on the inner side,
            // casters beyond the face lie past the frustum on their rays.
            s += planes[i].distance;
            b.inSet[i] = s > -kShadowPlaneTolerance;
            b.usable[i] = !(s > -kShadowPlaneTolerance && s < kShadowPlaneTolerance);
            // A light just outside gets the plane moved onto it: at s = -0.004 the plane distance
            // grows by 0.004, and the light then lies at distance 0.
            if (s > -kShadowPlaneTolerance && s < 0.0f)
                planes[i].distance -= s;
        }
        if (b.inSet[i] && !excluded[i])
        {
            b.Add(planes[i]);
            if (b.Full())
                return;
        }
    }
    // Four edges join the side faces; the near and far faces below add four each, which covers the
    // frustum's twelve edges.
    for (int r = 0; r < 4; ++r)
    {
        const int i = kSideRing[r];
        if (!excluded[i])
            b.AddEdge(i, kSideRing[(r + 1) % 4], kFaceFar);
    }
    for (int face : {kFaceNear, kFaceFar})
    {
        if (excluded[face])
            continue;
        for (int r = 0; r < 4; ++r)
            b.AddEdge(face, kSideRing[r], kSideRing[(r + 1) % 4]);
    }
}

void CalculateLightShadowCasterCullPlanes(bool orthographic, const Plane frustumPlanes[6], const Matrix4x4f& clipToWorld,
                                          const Vector3f& eyePosition, float nearFactor, float farFactor, int lightType,
                                          const Transform& lightTransform, ShadowCasterCullPlanes& out)
{
    const Vector3f lightVector =
        lightType == kShadowLightDirectional ? lightTransform.TransformDirection(Vector3f(0, 0, 1)) : lightTransform.GetPosition();
    CalculateShadowCasterCullPlanes(orthographic, frustumPlanes, clipToWorld, eyePosition, nearFactor, farFactor, lightType, lightVector, out,
                                    nullptr);
}

bool IsShadowRenderingSupported()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    return caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.hasDeferredAndShadowPaths && caps.npotRenderTextures >= 1;
}

bool AreShadowsEnabled(bool requireDistance)
{
    if (!IsShadowRenderingSupported())
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return !requireDistance || quality->GetCurrent().shadowDistance > 0.0f;
}

bool IsSoftShadowsEnabled()
{
    if (gGraphicsCaps.forbidsSoftShadows)
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().shadows >= 2 && quality->GetCurrent().shadowDistance > 0.0f;
}

float CalculateShadowSphereOffset(const Camera& camera)
{
    if (camera.GetOrthographic())
        return kShadowSphereOffsetLimit;
    // A wider view pulls the centre back towards the eye: 60 degrees gives 0.4 x 2/3 = 0.267, and
    // 180 degrees gives 0.
    return kShadowSphereOffsetLimit * std::clamp(1.0f - camera.GetFov() / 180.0f, 0.0f, 1.0f);
}

bool CalculateStableShadowSphere(const Camera& camera, Vector3f& centre, float& radius)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadowProjection == 0)
        return false;
    const float distance = camera.CalculateShadowDistance();
    const float offset = CalculateShadowSphereOffset(camera);
    const Vector3f view = -camera.GetCameraToWorldMatrix().GetAxisZ();
    centre = camera.GetPosition() + view * (offset * distance);
    // Offset and radius add up to the shadow distance, so the sphere ends there straight ahead.
    // With offset 0.4 and distance 100, the centre is 40 ahead and the radius 60, which keeps the
    // eye inside.
    radius = (1.0f - offset) * distance;
    return true;
}

void GetShadowFadeCenterAndType(const Camera& camera, Vector4f& fadeCenterAndType, float& shadowDistance, float& fadeRadius)
{
    // Close-fit defaults; they stand when the stable sphere call below returns false, since it
    // then writes nothing.
    shadowDistance = fadeRadius = camera.CalculateShadowDistance();
    Vector3f centre = camera.GetPosition();
    const bool stable = CalculateStableShadowSphere(camera, centre, fadeRadius);
    fadeCenterAndType = Vector4f(centre.x, centre.y, centre.z, stable ? 1.0f : 0.0f);
}

void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeRadius, Vector4f& out)
{
    out.x = 1.0f - strength;
    if (fadeRadius > 0.0f)
    {
        out.y = camera.GetFar() / shadowDistance;
        const float fadeStart = fadeRadius - 0.2f * shadowDistance;
        // z and w form a ramp, distance x z + w, from 0 at fadeStart to 1 at fadeRadius. With both
        // inputs 100, the start is 80, z is 0.05 and w is -4.
        out.z = 1.0f / (fadeRadius - fadeStart);
        out.w = -fadeStart * out.z;
    }
    else
    {
        // Without a radius the ramp is constantly 1, so everything counts as fully faded and
        // nothing is divided by zero.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}
