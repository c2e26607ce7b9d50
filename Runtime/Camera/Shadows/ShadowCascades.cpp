/*
 * Fits a directional light's shadow map to the shadowed part of the camera's view, split into one,
 * two or four tiles. SetupShadowCascades has to run first, since it writes the cascade count and
 * split tables that the later steps read from the shared ShadowMapJobData.
 * SetupDirectionalShadowCascades then fits the cascades in tile order, uses their spheres and
 * distances to clear caster mask bits, and packs the matrices into one map. ShadowCascadeInfo
 * keeps the unpacked matrix of a cascade, while data.worldToShadow ends up with the tile's scale
 * and offset applied. SetCascadedShadowParams passes the packed values on to the shaders.
 */
#include "Runtime/Camera/Shadows/ShadowCascades.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/ShadowCasterVolume.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Sets just a reference point: the fit measures from it and adds it back, so apart from rounding
// this factor does not move the final shadow camera.
constexpr float kCascadeFirstPlacement = 1.2f;
// Works together with the two depth factors below. With a depth half-range h of 10, the camera
// stands 11 before the centre, so the box spans depths 1 to 21 and fits between near 1 and far 22.
// Changing one of the three alone can clip casters or receivers.
constexpr float kCascadeFinalPlacement = 1.1f;
constexpr float kCascadeOrthoNear = 0.1f;
constexpr float kCascadeOrthoFar = 2.2f;
constexpr float kCascadeBorderTexels = 10.0f;
constexpr float kCascadeTailGrowth = 1.01f;
constexpr float kCascadeFitThreshold = 1e-5f;
constexpr float kDisabledSphereRadius = -1e9f;
// Plane order of the shadow frustum: left, right, bottom, top, near, far.
constexpr int kFrustumNear = 4;
constexpr int kFrustumFar = 5;

// The comparisons are negated as a whole so that a NaN coordinate also counts as empty. A box of
// zero size, with min equal to max, is not empty.
bool IsEmptyBox(const MinMaxAABB& box) { return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z); }

// Fills in just these two matrices so that they hold usable values. The enabled flag comes from
// the caller, which stores CalculateCascadeProjection's result there.
void DisableCascade(ShadowCascadeInfo& cascade)
{
    cascade.lightMatrix.SetIdentity();
    cascade.projectionMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

void GetBoxCorners(const MinMaxAABB& box, Vector3f out[8])
{
    // The bits of i pick max over min for x, y and z, so corner 5 (binary 101) is max x, min y,
    // max z.
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3f((i & 1) ? box.m_Max.x : box.m_Min.x, (i & 2) ? box.m_Max.y : box.m_Min.y, (i & 4) ? box.m_Max.z : box.m_Min.z);
}

void GrowBounds(float& lo, float& hi, float v)
{
    lo = std::min(lo, v);
    hi = std::max(hi, v);
}
} // namespace

ShadowCascadeInfo::ShadowCascadeInfo() = default;

Matrix4x4f ShadowTextureBiasMatrix()
{
    Matrix4x4f bias;
    bias.SetIdentity();
    bias.Get(0, 0) = bias.Get(1, 1) = bias.Get(2, 2) = 0.5f;
    bias.Get(0, 3) = bias.Get(1, 3) = bias.Get(2, 3) = 0.5f;
    return bias;
}

int GetValidShadowCascadeCount(int qualityCascades) { return qualityCascades == 2 || qualityCascades == 4 ? qualityCascades : 1; }

// Writes entries 0 to count and leaves the rest alone; SetupShadowCascades fills those afterwards.
// Splits are linear in distance: near 1, far 101 and a fraction of 0.25 give 1 + 0.25 * 100 = 26.
void CalculateCascadeSplitDistances(float nearDistance, float farDistance, float distances[5], float fractions[5], int count,
                                    const QualitySetting& quality)
{
    count = GetValidShadowCascadeCount(count);
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = quality.shadowCascade2Split;
    else if (count == 4)
    {
        fractions[1] = quality.shadowCascade4Split.x;
        fractions[2] = quality.shadowCascade4Split.y;
        fractions[3] = quality.shadowCascade4Split.z;
    }
    distances[0] = nearDistance;
    distances[count] = farDistance;
    for (int i = 1; i < count; ++i)
        distances[i] = nearDistance + fractions[i] * (farDistance - nearDistance);
}

void SetupShadowCascades(ShadowMapJobData& data, const QualitySetting& quality, bool screenSpaceShadows)
{
    // Resolutions outside 0..3 would shift by a negative or oversized count.
    data.resolutionShift = 3 - std::clamp(data.light.shadowResolution, 0, 3);
    const float nearClip = data.camera.nearClip;
    const float shadowDistance = data.cullContext.shadowDistance;
    if (data.light.lightType == kShadowLightDirectional && !data.camera.orthographic)
    {
        // Several cascades need the screen-space collection; without it the whole shadow range
        // goes into one.
        data.cascadeCount = screenSpaceShadows ? GetValidShadowCascadeCount(quality.shadowCascades) : 1;
        CalculateCascadeSplitDistances(nearClip, shadowDistance, data.splitDistances, data.splitFractions, data.cascadeCount, quality);
    }
    else
    {
        data.splitDistances[0] = nearClip;
        data.splitDistances[1] = shadowDistance;
        data.splitFractions[0] = 0.0f;
        data.splitFractions[1] = 1.0f;
        data.cascadeCount = 1;
    }
    // Each tail entry is built from the one before it, so the loop must run upward and after entry
    // cascadeCount is set. SetCascadedShadowParams uploads all five distances whatever the count,
    // and the growth keeps the unused slices beyond the real range: with two cascades ending at
    // 100, the tail is 101 and 102.01.
    for (int i = data.cascadeCount + 1; i <= kMaxShadowCascades; ++i)
    {
        data.splitDistances[i] = data.splitDistances[i - 1] * kCascadeTailGrowth;
        data.splitFractions[i] = data.splitFractions[i - 1] * kCascadeTailGrowth;
    }
    // The w component holds a squared radius, and no squared distance is below minus infinity, so
    // an unused sphere contains no point. The directional set-up overwrites the entries of the
    // cascades in use.
    for (Vector4f& sphere : data.splitSpheres)
        sphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
    for (int i = data.cascadeCount; i < kMaxShadowCascades; ++i)
        data.worldToShadow[i] = Matrix4x4f();
}

// Reads the split fractions, camera snapshot and bounds from data and writes to cascade alone. On
// false, parts of cascade may be untouched, so the caller sets defaults beforehand.
bool CalculateCascadeProjection(const ShadowMapJobData& data, int cascadeIndex, int tileWidth, int tileHeight, ShadowCascadeInfo& cascade)
{
    // 1.
    if (IsEmptyBox(data.casterBounds))
    {
        DisableCascade(cascade);
        return false;
    }
    const ShadowCullContext& context = data.cullContext;
    const ShadowCameraSnapshot& camera = data.camera;
    const bool closeFit = camera.shadowProjection == 0;
    const bool stableFit = camera.shadowProjection == 1;
    const float projectionNear = context.projectionNear;
    const float projectionFar = context.projectionFar;

    // 2. Stable fit works in camera space, the others in world space.
    float f = 1.0f;
    Vector3f corners[8];
    // Corners taken from the inverse projection alone do not change when the camera moves or
    // turns, so the sphere radius, and with it the texel size, stays constant.
    if (stableFit)
    {
        GetFrustumCornersFromMatrix(camera.projectionInverse, corners);
        Vector4f farCorner;
        const Matrix4x4f& inv = camera.projectionInverse;
        // Summing the columns multiplies the inverse projection by (1, 1, 1, 1), which is the far
        // top right corner before the divide by w.
        farCorner.x = inv.Get(0, 0) + inv.Get(0, 1) + inv.Get(0, 2) + inv.Get(0, 3);
        farCorner.y = inv.Get(1, 0) + inv.Get(1, 1) + inv.Get(1, 2) + inv.Get(1, 3);
        farCorner.z = inv.Get(2, 0) + inv.Get(2, 1) + inv.Get(2, 2) + inv.Get(2, 3);
        farCorner.w = inv.Get(3, 0) + inv.Get(3, 1) + inv.Get(3, 2) + inv.Get(3, 3);
        Vector3f topRight(farCorner.x, farCorner.y, farCorner.z);
        if (std::fabs(farCorner.w) > 1e-7f)
            topRight = topRight / farCorner.w;
        const float k = Magnitude(topRight) / projectionFar;
        const float u = camera.sphereOffset;
        // Finds the depth, as a fraction of the shadow distance, at which the view's corner ray
        // meets a sphere centred u ahead of the eye with radius 1 - u. It is the positive root of
        // k*k*f*f - 2*u*f - (1 - 2*u) = 0. With u = 0 and k = 1.25, f is 0.8: at a shadow distance
        // of 100 the slices end at depth 80, where the corner is 100 from the eye.
        f = (u + std::sqrt((1.0f - 2.0f * u) * k * k + u * u)) / (k * k);
    }
    else
        GetFrustumCornersFromMatrix(context.clipToWorld, corners);

    // 3.
    const float s = (f * context.shadowDistance - projectionNear) / (projectionFar - projectionNear);
    // s is the share of the camera's near to far range that gets shadows. The negated test also
    // rejects NaN, along with a shadow range that ends at or before the near plane.
    if (!(s > kCascadeFitThreshold))
        return false;

    // 4.
    const float a = data.splitFractions[cascadeIndex] * s;
    // Rescales the split fractions from the shadow range to the full frustum, which is what the
    // corners span. With near 1, far 1001, s = 0.1 and a split of 0.25, b is 0.025 and the slice
    // ends at 0.025 * 1000 + 1 = 26.
    const float b = data.splitFractions[cascadeIndex + 1] * s;
    cascade.nearDistance = a * (projectionFar - projectionNear) + projectionNear;
    cascade.farDistance = b * (projectionFar - projectionNear) + projectionNear;
    Vector3f slice[8];
    GetFrustumSlice(corners, a, b, slice);

    // 5.
    const Vector3f x = RotateVectorByQuat(data.lightRotation, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f y = RotateVectorByQuat(data.lightRotation, Vector3f(0.0f, 1.0f, 0.0f));
    const Vector3f z = RotateVectorByQuat(data.lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
    ShadowCasterPoints clipped;
    // The close fit covers just the points derived from the slice and the receivers. Without
    // receiver bounds, or when no points come back, there is nothing to fit and the cascade is
    // disabled.
    if (closeFit)
    {
        if (data.receiverBounds != nullptr)
            CalculateShadowCasterVolumePoints(slice, z, *data.receiverBounds, clipped);
        if (clipped.empty())
        {
            DisableCascade(cascade);
            return false;
        }
    }

    // 6.
    const Vector3f c = data.casterBounds.GetCenter();
    const float r = Magnitude(data.casterBounds.m_Max - data.casterBounds.m_Min) * 0.5f;
    const Vector3f p0 = c - z * (r * kCascadeFirstPlacement);
    cascade.lightMatrix.SetPositionAndOrthoNormalBasis(p0, x, y, z);

    // 7.
    MinMaxAABB depthBox = data.casterBounds;
    // The depth range has to hold the receivers as well as the casters, or a receiver beyond the
    // last caster could fall behind the far plane.
    if (data.receiverBounds != nullptr && !IsEmptyBox(*data.receiverBounds))
    {
        depthBox.Encapsulate(data.receiverBounds->m_Min);
        depthBox.Encapsulate(data.receiverBounds->m_Max);
    }
    Vector3f boxCorners[8];
    GetBoxCorners(depthBox, boxCorners);
    float zMin = std::numeric_limits<float>::infinity(), zMax = -std::numeric_limits<float>::infinity();
    for (const Vector3f& corner : boxCorners)
        GrowBounds(zMin, zMax, Dot(corner - p0, z));
    const float zc = (zMin + zMax) * 0.5f;
    const float h = (zMax - zMin) * 0.5f;

    // 8. The stable fit's square is taken as 2r itself, so that the texel
    // size does not pick up rounding from where the camera stands.
    float centerX = 0.0f, centerY = 0.0f, extentX = 0.0f, extentY = 0.0f;
    // Measures the points along the light's x and y axes from p0. It needs at least one point,
    // since the bounds would otherwise stay infinite; the early return for empty clipped points
    // and the eight slice corners ensure that.
    auto fitPoints = [&](const Vector3f* points, size_t count) {
        float xMin = std::numeric_limits<float>::infinity(), xMax = -xMin, yMin = xMin, yMax = -xMin;
        for (size_t i = 0; i < count; ++i)
        {
            GrowBounds(xMin, xMax, Dot(points[i] - p0, x));
            GrowBounds(yMin, yMax, Dot(points[i] - p0, y));
        }
        centerX = (xMin + xMax) * 0.5f;
        centerY = (yMin + yMax) * 0.5f;
        extentX = xMax - xMin;
        extentY = yMax - yMin;
    };
    if (closeFit)
        fitPoints(clipped.data(), clipped.size());
    else if (stableFit)
    {
        Vector3f center;
        float radius = 0.0f;
        CalculateFrustumSliceBoundingSphere(slice, center, radius);
        // The sphere bulges past its slice, so the far distance moves out to the sphere's deepest
        // point, and CullShadowCastersPerCascade then keeps casters for that part too. A centre at
        // depth 30 with radius 25 gives 55, or 50 when the shadow distance is 50. The absolute
        // value is needed because camera space looks down negative z.
        cascade.farDistance = std::min(std::fabs(center.z) + radius, context.shadowDistance);
        cascade.sphereCenter = camera.cameraToWorld.MultiplyPoint3(center);
        cascade.sphereRadius = radius;
        centerX = Dot(cascade.sphereCenter - p0, x);
        centerY = Dot(cascade.sphereCenter - p0, y);
        extentX = extentY = 2.0f * radius;
    }
    else
        fitPoints(slice, 8);

    // 9.
    if (data.cascadeCount > 1)
    {
        // Leaves about five texels of margin on each side, so that filtering near a tile's edge
        // does not read the neighbouring cascade. A width of 20 in a 1024 texel tile becomes about
        // 20.2. A single cascade has no neighbour and skips this. The texel size is taken after
        // the growth, as the snapping below must use the final one.
        extentX += extentX / float(tileWidth) * kCascadeBorderTexels;
        extentY += extentY / float(tileHeight) * kCascadeBorderTexels;
    }
    // 10.
    cascade.texelSizeX = extentX / float(tileWidth);
    cascade.texelSizeY = extentY / float(tileHeight);

    // 11. and 12. fmod keeps the dividend's sign, so the snapped position
    // is a whole multiple of the texel size truncated toward zero.
    const Vector3f w = cascade.lightMatrix.MultiplyPoint3(Vector3f(centerX, centerY, zc));
    // Moving the centre in whole texels keeps the shadow edges from crawling as the camera moves.
    // With a texel of 0.5, a position of 7.3 loses 0.3 and becomes 7.0, while -7.3 becomes -7.0.
    const float dx = std::fmod(Dot(w, x), cascade.texelSizeX);
    const float dy = std::fmod(Dot(w, y), cascade.texelSizeY);
    cascade.lightMatrix.SetPosition(w - x * dx - y * dy - z * (h * kCascadeFinalPlacement));

    // 13.
    const float offset = camera.shadowNearPlaneOffset > 0.0f ? camera.shadowNearPlaneOffset : 0.0f;
    // A positive offset pulls the near plane back towards the light to catch casters there, and a
    // negative one is ignored. The result may be below zero, which an orthographic projection
    // allows: h = 10 and an offset of 3 give 1 - 3 = -2.
    cascade.orthoNear = kCascadeOrthoNear * h - offset;
    cascade.orthoFar = kCascadeOrthoFar * h;
    cascade.projectionMatrix.SetOrtho(-extentX * 0.5f, extentX * 0.5f, -extentY * 0.5f, extentY * 0.5f, cascade.orthoNear,
                                      cascade.orthoFar);

    // 14.
    Matrix4x4f lookDown = cascade.lightMatrix;
    // The projection expects a view looking down negative z. Flipping a copy leaves lightMatrix
    // with the light's real axes.
    lookDown.SetAxisZ(-z);
    Matrix4x4f::Invert_Full(lookDown, cascade.viewMatrix);
    cascade.viewProjection = cascade.projectionMatrix * cascade.viewMatrix;
    // The rightmost matrix applies first: world to light, then clip space, then 0 to 1. The result
    // covers a whole map; the place within the shared map is added later.
    cascade.worldToShadow = ShadowTextureBiasMatrix() * cascade.viewProjection;
    return true;
}

void SetupDirectionalShadowCascades(ShadowMapJobData& data)
{
    // 1.
    data.lightDirection = RotateVectorByQuat(data.lightRotation, Vector3f(0.0f, 0.0f, 1.0f));
    // 2.
    const int count = data.cascadeCount;
    // Two cascades sit side by side and four form a 2 x 2 grid. A 2048 x 2048 map thus has tiles
    // of 1024 x 2048 or 1024 x 1024.
    data.cascadeColumns = count == 2 || count == 4 ? 2 : 1;
    data.cascadeRows = count == 4 ? 2 : 1;
    data.cascadeWidth = data.width / data.cascadeColumns;
    data.cascadeHeight = data.height / data.cascadeRows;
    // 3.
    int index = 0;
    for (int row = 0; row < data.cascadeRows; ++row)
        for (int column = 0; column < data.cascadeColumns; ++column, ++index)
        {
            data.currentCascade = index;
            ShadowCascadeInfo& cascade = data.cascades[index];
            // Defaults come first because the fit can return early, and only the stable fit writes
            // a sphere. The negative radius marks a cascade without one.
            cascade.worldToShadow.SetIdentity();
            cascade.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
            cascade.sphereRadius = kDisabledSphereRadius;
            cascade.enabled = CalculateCascadeProjection(data, index, data.cascadeWidth, data.cascadeHeight, cascade);
            data.worldToShadow[index] = cascade.worldToShadow;
            data.splitSpheres[index] = Vector4f(cascade.sphereCenter, cascade.sphereRadius * cascade.sphereRadius);
        }
    // 4.
    CullShadowCastersPerCascade(data);
    // 5.
    int lowestEnabled = -1;
    for (int i = 0; i < count; ++i)
    {
        const ShadowCascadeInfo& cascade = data.cascades[i];
        if (!cascade.enabled)
        {
            data.worldToShadow[i].SetIdentity();
            continue;
        }
        if (lowestEnabled < 0)
            lowestEnabled = i;
        const int column = i % data.cascadeColumns;
        // Must match the row by row order in which the tiles were numbered above: with two
        // columns, cascade 3 lies in column 1, row 1.
        const int row = i / data.cascadeColumns;
        // Shrinks the 0 to 1 square to one tile and shifts it into place. In a 2 x 2 layout, the
        // middle of cascade 3 moves from (0.5, 0.5) to (0.75, 0.75).
        Matrix4x4f tile;
        tile.SetIdentity();
        tile.Get(0, 0) = 1.0f / float(data.cascadeColumns);
        tile.Get(1, 1) = 1.0f / float(data.cascadeRows);
        tile.Get(0, 3) = float(column) / float(data.cascadeColumns);
        tile.Get(1, 3) = float(row) / float(data.cascadeRows);
        data.worldToShadow[i] = tile * cascade.worldToShadow;
    }
    // Taken by value, as the loop below overwrites entries of the same array. With no cascade
    // enabled it is the last entry: identity with four cascades, otherwise the zero matrix from
    // SetupShadowCascades.
    const Matrix4x4f fallback = data.worldToShadow[lowestEnabled >= 0 ? lowestEnabled : kMaxShadowCascades - 1];
    for (int i = 0; i < kMaxShadowCascades; ++i)
        if (i >= count || !data.cascades[i].enabled)
            data.worldToShadow[i] = fallback;
}

// Starts from a full mask and clears a bit once a test shows that the caster cannot matter to that
// cascade. It needs the fitted spheres and distances as well as lightDirection, so it runs after
// the projections. With one cascade and no stable fit, the masks stay as they were.
void CullShadowCastersPerCascade(ShadowMapJobData& data)
{
    const int count = data.cascadeCount;
    const bool stableFit = data.camera.shadowProjection == 1;
    if (!stableFit && count <= 1)
        return;
    const ShadowCullContext& context = data.cullContext;
    // 1.
    const Vector3f x = RotateVectorByQuat(data.lightRotation, Vector3f(1.0f, 0.0f, 0.0f));
    const Vector3f y = RotateVectorByQuat(data.lightRotation, Vector3f(0.0f, 1.0f, 0.0f));
    float sphereX[kMaxShadowCascades] = {}, sphereY[kMaxShadowCascades] = {}, sphereRadius[kMaxShadowCascades] = {};
    for (int i = 0; i < count; ++i)
        if (stableFit && data.cascades[i].enabled)
        {
            // Spheres are compared in the plane across the light, with depth left out, because a
            // caster far up the light can still throw its shadow into the cascade.
            sphereX[i] = Dot(data.cascades[i].sphereCenter, x);
            sphereY[i] = Dot(data.cascades[i].sphereCenter, y);
            sphereRadius[i] = data.cascades[i].sphereRadius;
        }
    // 2. The slice's near and far planes move to the cascade's distances;
    // the side planes, the first cascade's near and the last one's far
    // plane add nothing over the camera's own caster culling.
    ShadowCasterCullPlanes planes[kMaxShadowCascades];
    if (count > 1)
        for (int i = 0; i < count; ++i)
        {
            const ShadowCascadeInfo& cascade = data.cascades[i];
            if (!cascade.enabled)
                continue;
            Plane frustum[6];
            // Each cascade needs a fresh copy, since the shifts below are relative to the full
            // shadow range and would otherwise add up from one cascade to the next.
            std::copy(std::begin(context.shadowFrustumPlanes), std::end(context.shadowFrustumPlanes), frustum);
            // Inner sides face into the frustum: moving the near plane
            // forward lowers its distance term, moving the far plane
            // closer lowers its own.
            frustum[kFrustumNear].distance -= cascade.nearDistance - data.camera.nearClip;
            // With a shadow distance of 100 and a cascade ending at 40, the distance term drops by
            // 60.
            frustum[kFrustumFar].distance += cascade.farDistance - context.shadowDistance;
            const bool excluded[6] = {true, true, true, true, i == 0, i == count - 1};
            CalculateShadowCasterCullPlanes(data.camera.orthographic, frustum, context.clipToWorld, context.eyePosition,
                                            cascade.nearDistance / context.projectionNear, cascade.farDistance / context.projectionFar,
                                            kShadowLightDirectional, data.lightDirection, planes[i], excluded);
        }
    // 3. and 4.
    const uint32_t all = (1u << count) - 1u;
    for (ShadowCasterInfo& caster : data.casters)
    {
        // Four cascades give binary 1111. Bits of disabled cascades stay set, as both tests skip
        // them.
        caster.visibilityMask = all;
        const AABB& box = *caster.worldAABB;
        if (stableFit)
        {
            const float cx = Dot(box.GetCenter(), x);
            const float cy = Dot(box.GetCenter(), y);
            const float radius = Magnitude(box.GetExtent());
            for (int i = 0; i < count; ++i)
            {
                if (!data.cascades[i].enabled)
                    continue;
                const float reach = sphereRadius[i] + radius;
                const float ddx = sphereX[i] - cx, ddy = sphereY[i] - cy;
                // Compares squares to avoid a root, and circles that just touch keep the bit. A
                // sphere of radius 10 and a caster of radius 2 reach 12, so centres 13 apart clear
                // it (144 < 169).
                if (reach * reach < ddx * ddx + ddy * ddy)
                    caster.visibilityMask &= ~(1u << i);
            }
        }
        // Looks just at bits that are still set on enabled cascades; those are the ones whose
        // planes were filled in above.
        if (count > 1)
            for (int i = 0; i < count; ++i)
                if (data.cascades[i].enabled && (caster.visibilityMask & (1u << i)) != 0 &&
                    !IntersectAABBPlaneBounds(box, planes[i].planes, planes[i].count))
                    caster.visibilityMask &= ~(1u << i);
    }
}

void SetCascadedShadowParams(const Matrix4x4f worldToShadow[4], int cascadeCount, const float splitDistances[5],
                             const Vector4f splitSpheres[4], Corvex::ShaderPassContext& context)
{
    struct Slots
    {
        int world2Shadow[3] = {};
        int splitsNear = 0, splitsFar = 0, spheres[4] = {}, sqRadii = 0, cascadeScales = 0;
        int singleCascade = 0;
        Slots()
        {
            static const char* const kMatrices[] = {"velka_World2Shadow1", "velka_World2Shadow2", "velka_World2Shadow3"};
            static const char* const kSpheres[] = {"velka_ShadowSplitSpheres0", "velka_ShadowSplitSpheres1", "velka_ShadowSplitSpheres2",
                                                   "velka_ShadowSplitSpheres3"};
            for (int i = 0; i < 3; ++i)
                IsBuiltinMatrixParam(kMatrices[i], world2Shadow[i]);
            for (int i = 0; i < 4; ++i)
                IsBuiltinVectorParam(kSpheres[i], spheres[i]);
            IsBuiltinVectorParam("_LightSplitsNear", splitsNear);
            IsBuiltinVectorParam("_LightSplitsFar", splitsFar);
            IsBuiltinVectorParam("velka_ShadowSplitSqRadii", sqRadii);
            IsBuiltinVectorParam("velka_ShadowCascadeScales", cascadeScales);
            singleCascade = ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SINGLE_CASCADE");
        }
    };
    // The names are looked up once, on the first call, and the slots are reused from then on.
    static const Slots s_Slots;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // Covers cascades 1 to 3; the matrix of cascade 0 is not written here.
    for (int i = 0; i < 3; ++i)
        values.GetMatrix(s_Slots.world2Shadow[i]) = worldToShadow[i + 1];
    // Slice i runs from entry i to entry i + 1, so the two vectors are the same table shifted by
    // one.
    values.GetVector(s_Slots.splitsNear) = Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
    values.GetVector(s_Slots.splitsFar) = Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
    for (int i = 0; i < 4; ++i)
        values.GetVector(s_Slots.spheres[i]) = splitSpheres[i];
    values.GetVector(s_Slots.sqRadii) = Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    float lengths[4];
    for (int i = 0; i < 4; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 1e-6f;
    // How much larger a world unit comes out in cascade 0's matrix than in cascade i's: lengths of
    // 0.05 and 0.0125 give about 4. The small term added to each length avoids dividing by zero
    // for a zero matrix.
    values.GetVector(s_Slots.cascadeScales) = Vector4f(1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2], lengths[0] / lengths[3]);
    // Sets the keyword either way, so a state left in the context by an earlier light does not
    // carry over.
    if (cascadeCount < 2)
        context.keywords.Enable(s_Slots.singleCascade);
    else
        context.keywords.Disable(s_Slots.singleCascade);
}
