/*
 * Switches the shadow keywords of a pass context for draws with or without shadows, and computes
 * the soft-shadow, stable-sphere and fade values that go with them. SetShadowKeywords and
 * SetNoShadowKeywords both clear what the other may have enabled, so they can follow each other on
 * the same keyword set. The remaining functions derive their results from the camera, the device
 * capabilities and the current quality level.
 */
#include "Runtime/Camera/ShadowReceivers.h"

#include <algorithm>
#include <limits>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr float kShadowSphereOffsetLimit = 0.4f;
} // namespace

ShadowKeywordIndices GetShadowKeywordIndices()
{
    // The order must match the fields of ShadowKeywordIndices; all are ints, so a swapped pair
    // would still compile.
    return {ShaderKeywordMap::GetOrCreateIndex("SHADOWS_OFF"),    ShaderKeywordMap::GetOrCreateIndex("SHADOWS_DEPTH"),
            ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SCREEN"), ShaderKeywordMap::GetOrCreateIndex("SHADOWS_CUBE"),
            ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SOFT"),   ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SPLIT_SPHERES"),
            ShaderKeywordMap::GetOrCreateIndex("SHADOWS_NATIVE"), ShaderKeywordMap::GetOrCreateIndex("SHADOWS_SINGLE_CASCADE")};
}

// Writes the off state as well, so that nothing lingers from an earlier draw.
void SetShadowKeyword(ShaderKeywordSet& set, int index, bool on)
{
    if (on)
        set.Enable(index);
    else
        set.Disable(index);
}

bool QualityUsesStableFit()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr && settings->GetCurrent().shadowProjection == 1;
}

void SetShadowKeywords(Corvex::ShaderPassContext& context, int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    const ShadowKeywordIndices k = GetShadowKeywordIndices();
    ShaderKeywordSet& set = context.keywords;
    // Off and native start cleared, and only the branches below turn native on again. The
    // single-cascade keyword is not touched here and keeps the state it had.
    set.Disable(k.off);
    set.Disable(k.native);
    SetShadowKeyword(set, k.soft, shadowType == 2 && softAllowed);
    // Split spheres need all three: a directional light, a shadow type other than 0 and stable
    // fit.
    SetShadowKeyword(set, k.splitSpheres, lightType == kShadowLightDirectional && shadowType != 0 && QualityUsesStableFit());
    // Tested before the light type, so a screen-space mask wins even for a point light. Exactly
    // one of screen, cube and depth is on afterwards.
    if (screenSpace)
    {
        set.Enable(k.screen);
        set.Disable(k.depth);
        set.Disable(k.cube);
        if (gGraphicsCaps.hasNativeShadowMap && !gGraphicsCaps.hasScreenSpaceShadowCollection)
            set.Enable(k.native);
    }
    else if (lightType == kShadowLightPoint)
    {
        // Native stays off for cube shadows, whatever the device supports.
        set.Enable(k.cube);
        set.Disable(k.depth);
        set.Disable(k.screen);
    }
    else
    {
        // Takes the other light types, including a directional light whose passes do not read the
        // screen-space mask.
        set.Enable(k.depth);
        set.Disable(k.screen);
        set.Disable(k.cube);
        if (gGraphicsCaps.hasNativeShadowMap)
            set.Enable(k.native);
    }
}

void SetNoShadowKeywords(Corvex::ShaderPassContext& context)
{
    const ShadowKeywordIndices k = GetShadowKeywordIndices();
    ShaderKeywordSet& set = context.keywords;
    set.Enable(k.off);
    // Includes single cascade, which SetShadowKeywords leaves alone.
    for (int index : {k.depth, k.screen, k.cube, k.soft, k.splitSpheres, k.native, k.singleCascade})
        set.Disable(index);
}

bool IsSoftShadowsEnabled()
{
    if (gGraphicsCaps.forbidsSoftShadows)
        return false;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // A quality level with shadows at 1 has hard shadows only and fails here.
    return quality != nullptr && quality->GetCurrent().shadows >= 2 && quality->GetCurrent().shadowDistance > 0.0f;
}

float CalculateShadowSphereOffset(const Camera& camera)
{
    if (camera.GetOrthographic())
        return kShadowSphereOffsetLimit;
    // The clamp keeps the offset between 0 and 0.4; a 90 degree view gives 0.2.
    return kShadowSphereOffsetLimit * std::clamp(1.0f - camera.GetFov() / 180.0f, 0.0f, 1.0f);
}

bool CalculateStableShadowSphere(const Camera& camera, Vector3f& centre, float& radius)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadowProjection == 0)
        return false;
    const float distance = camera.CalculateShadowDistance();
    const float offset = CalculateShadowSphereOffset(camera);
    // The camera looks along its negative Z axis, hence the sign.
    const Vector3f view = -camera.GetCameraToWorldMatrix().GetAxisZ();
    centre = camera.GetPosition() + view * (offset * distance);
    // At 90 degrees and distance 50, the centre lies 10 ahead and the radius is 40, so the sphere
    // still reaches 50 straight ahead.
    radius = (1.0f - offset) * distance;
    return true;
}

void GetShadowFadeCenterAndType(const Camera& camera, Vector4f& fadeCenterAndType, float& shadowDistance, float& fadeRadius)
{
    shadowDistance = fadeRadius = camera.CalculateShadowDistance();
    Vector3f centre = camera.GetPosition();
    // In close fit this leaves the centre at the camera and the radius at the full shadow
    // distance.
    const bool stable = CalculateStableShadowSphere(camera, centre, fadeRadius);
    fadeCenterAndType = Vector4f(centre.x, centre.y, centre.z, stable ? 1.0f : 0.0f);
}

void CalculateLightShadowFade(const Camera& camera, float strength, float shadowDistance, float fadeRadius, Vector4f& out)
{
    out.x = 1.0f - strength;
    if (fadeRadius > 0.0f)
    {
        // shadowDistance must be above 0 here. The values from GetShadowFadeCenterAndType meet
        // this, as their radius is the distance itself or a share of it.
        out.y = camera.GetFar() / shadowDistance;
        // The fade band is a fifth of the shadow distance, even when the radius is smaller: with
        // distance 50 and radius 40 it runs from 30 to 40, so z is 0.1 and w is -3.
        const float fadeStart = fadeRadius - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeRadius - fadeStart);
        out.w = -fadeStart * out.z;
    }
    else
    {
        // With no shadow range, z = 0 and w = 1 give a full fade at every distance.
        out.y = std::numeric_limits<float>::infinity();
        out.z = 0.0f;
        out.w = 1.0f;
    }
}
