#include "Runtime/Camera/Shadows/ForwardShadowMaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/ShadowReceivers.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowMapRender.h"
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"
#include "Runtime/Camera/Shadows/ShadowMask.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The box outside which no pixel of the mask can be in the directional
// map's shadow: each caster, grown by what the map's filter and normal bias
// can reach beyond its footprint, swept along the light through the part of
// the view that the cascades cover (beyond them the collection writes fully
// lit). Every pixel counts, not only the receivers', since a receiver's read
// of the mask may take in its neighbours. False when a caster has no bounds,
// so anything may be shadowed, and for fits other than the stable one: only
// its spheres keep every point that a cascade weighs inside that cascade's
// tile, where no read clamps to a caster at the map's edge. The camera's
// depth comes from its visible renderers alone. sweeps gets each caster's
// sweep ends while there are no more than kScreenSpaceShadowMaxSweeps of
// them, and is emptied otherwise.
bool ShadowedMaskBounds(const Camera& camera, const CullResults* results, const ShadowMapJobData& data, MinMaxAABB& out,
                        std::vector<ScreenSpaceShadowSweep>& sweeps)
{
    out = MinMaxAABB();
    sweeps.clear();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadowProjection != 1)
        return false;
    const Vector3f eye = camera.GetPosition();
    const Vector3f forward =
        camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 1.0f)) - camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 0.0f));
    const int count = std::clamp(data.cascadeCount, 1, kMaxShadowCascades);
    float texel = 0.0f, reach = data.splitDistances[count];
    for (int i = 0; i < count; ++i)
        if (data.cascades[i].enabled)
        {
            texel = std::max({texel, data.cascades[i].texelSizeX, data.cascades[i].texelSizeY});
            const ShadowCascadeInfo& c = data.cascades[i];
            if (!(c.sphereRadius > 0.0f))
                return false;
            reach = std::max(reach, Dot(c.sphereCenter - eye, forward) + c.sphereRadius);
        }
    // How far the collection's read of the map reaches beyond a caster's
    // footprint: a bilinear tap each side, two texels more for the 5 x 5
    // filter of soft shadows, and the normal bias, which soft shadows scale;
    // a texel's diagonal counts along a world axis, with room to spare.
    const bool soft = data.shadowType >= 2 && IsSoftShadowsEnabled();
    const float filterTexels = soft ? 4.0f : 2.5f, normalBiasScale = soft ? 2.5f : 1.5f;
    const float margin = texel * (filterTexels + std::abs(data.shadowNormalBias) * normalBiasScale);
    reach = reach * 1.01f + margin;
    if (!std::isfinite(margin) || !std::isfinite(reach))
        return false;
    // The view out to the cascades' reach, where every reconstructed point lies.
    MinMaxAABB view;
    for (int i = 0; i < 8; ++i)
        view.Encapsulate(camera.ViewportToWorldPoint(
            Vector3f(float(i & 1), float((i >> 1) & 1), (i & 4) ? reach : std::max(camera.GetProjectionNear(), 0.0f))));
    const Vector3f grow(margin, margin, margin);
    view = MinMaxAABB(view.GetMin() - grow, view.GetMax() + grow);
    // Short of the far plane, where the cleared depth reconstructs, every
    // point lies on a visible renderer, so within their box, unless the
    // camera's command buffers draw into its depth too.
    if (results != nullptr && camera.GetProjectionFar() > reach && camera.GetCommandBufferCount() == 0)
    {
        MinMaxAABB surfaces;
        for (const VisibleRenderer& visible : results->visibleRenderers)
        {
            surfaces.Encapsulate(visible.transformInfo.worldAABB.CalculateMin() - grow);
            surfaces.Encapsulate(visible.transformInfo.worldAABB.CalculateMax() + grow);
        }
        const Vector3f lo = max(view.GetMin(), surfaces.GetMin()), hi = min(view.GetMax(), surfaces.GetMax());
        if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
            return true; // nothing on screen to shadow
        view = MinMaxAABB(lo, hi);
    }
    for (const ShadowCasterInfo& caster : data.casters)
    {
        if (caster.worldAABB == nullptr)
            return false;
        const MinMaxAABB box(caster.worldAABB->CalculateMin() - grow, caster.worldAABB->CalculateMax() + grow);
        const MinMaxAABB part = DirectionalShadowOnReceivers(view, box, data.lightDirection);
        if (part.GetMin().x <= part.GetMax().x)
        {
            out.Encapsulate(part.GetMin());
            out.Encapsulate(part.GetMax());
            ScreenSpaceShadowSweep ends;
            if (sweeps.size() <= size_t(kScreenSpaceShadowMaxSweeps) && DirectionalShadowSweepEnds(view, box, data.lightDirection, ends))
                sweeps.push_back(ends);
        }
    }
    if (sweeps.size() > size_t(kScreenSpaceShadowMaxSweeps))
        sweeps.clear();
    return true;
}
} // namespace

void RenderForwardShadowLight(RenderLoop& loop, ForwardShadowLight& shadow, bool soft, const MinMaxAABB& receivers,
                              Corvex::ShaderPassContext& context)
{
    Camera& camera = *loop.camera;
    SetShadowKeywords(context, shadow.state.lightType, shadow.state.shadowType, false, soft);
    GetGfxDevice().SetViewMatrix(loop.worldToCamera);
    shadow.perEyeTexture = false;
    const bool stereo = camera.GetStereoEnabled();
    if (shadow.cached)
    {
        // In stereo the cache holds the light's map, and each eye collects
        // its own mask from it.
        const CachedShadowMap* cached = camera.GetShadowCache().Find(shadow.light->light);
        if (stereo && cached != nullptr && shadow.shadowMap != nullptr && gGraphicsCaps.hasScreenSpaceShadowCollection &&
            shadow.state.lightType == kShadowLightDirectional)
        {
            SetShadowKeywords(context, shadow.state.lightType, shadow.state.shadowType, true, soft);
            camera.SetupRender(context, 0);
            SetupShadowLightParams(camera, shadow, context);
            SetCascadedShadowParams(cached->worldToShadow, cached->cascadeCount, cached->splitDistances, cached->splitSpheres, context);
            shadow.shadowMap =
                CollectScreenSpaceShadows(camera, shadow.light->light, shadow.shadowMap, shadow.state.shadowType, context, &receivers);
            shadow.screenSpace = true;
            shadow.perEyeTexture = shadow.shadowMap != nullptr;
            return;
        }
        ResetShadowKeywords(context);
        return;
    }
    ShadowMapJobData& data = *shadow.casterData;
    RenderTexture* texture = RenderShadowMapTexture(data, context);
    shadow.shadowMap = texture;
    shadow.worldToShadow = data.worldToShadow[0];
    if (texture == nullptr)
    {
        // Drawn unshadowed this time; nothing goes into the cache.
        ResetShadowKeywords(context);
        return;
    }
    CachedShadowMap record;
    if (gGraphicsCaps.hasScreenSpaceShadowCollection && shadow.state.lightType == kShadowLightDirectional)
    {
        SetShadowKeywords(context, shadow.state.lightType, shadow.state.shadowType, true, soft);
        camera.SetupRender(context, 0);
        SetupShadowLightParams(camera, shadow, context);
        SetCascadedShadowParams(data.worldToShadow, data.cascadeCount, data.splitDistances, data.splitSpheres, context);
        // The collection pass turns culling off itself, and the casters leave
        // the default winding behind.
        MinMaxAABB shadowed;
        std::vector<ScreenSpaceShadowSweep> sweeps;
        const bool bySweep = ShadowedMaskBounds(camera, loop.cullResults, data, shadowed, sweeps);
        shadow.shadowMap =
            CollectScreenSpaceShadows(camera, shadow.light->light, texture, shadow.state.shadowType, context, &receivers,
                                      bySweep ? &shadowed : nullptr, bySweep ? sweeps.data() : nullptr, bySweep ? int(sweeps.size()) : 0);
        shadow.screenSpace = true;
        // In stereo the mask is this eye's alone; the map it came from goes
        // into the cache for the next eye. Outside stereo the map is gone and
        // the mask stands for it.
        shadow.perEyeTexture = stereo && shadow.shadowMap != nullptr;
        if (shadow.shadowMap == nullptr && !stereo)
            return;
    }
    else
        ResetShadowKeywords(context);
    record.shadowMap = stereo ? texture : shadow.shadowMap;
    std::copy(std::begin(data.worldToShadow), std::end(data.worldToShadow), record.worldToShadow);
    std::copy(std::begin(data.splitDistances), std::end(data.splitDistances), record.splitDistances);
    std::copy(std::begin(data.splitSpheres), std::end(data.splitSpheres), record.splitSpheres);
    record.cascadeCount = data.cascadeCount;
    record.lightType = shadow.state.lightType;
    record.shadowType = shadow.state.shadowType;
    record.width = record.shadowMap->GetWidth();
    record.height = record.shadowMap->GetHeight();
    camera.GetShadowCache().Insert(record, shadow.light->light);
}

void ReleaseShadowLightCasterData(ForwardShadowLight& light)
{
    ShadowMapJobData* data = light.casterData;
    if (data == nullptr)
        return;
    light.casterData = nullptr;
    // A map never drawn (its light cached, or drawing failed) still has
    // its set-up job in flight.
    if (!data->setupJob.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(data->setupJob, false);
    data->Release();
}

void ReleaseShadowCasterData(ForwardShadowLight& main, dynamic_array<ForwardShadowLight>& lights)
{
    ReleaseShadowLightCasterData(main);
    for (ForwardShadowLight& light : lights)
        ReleaseShadowLightCasterData(light);
}
