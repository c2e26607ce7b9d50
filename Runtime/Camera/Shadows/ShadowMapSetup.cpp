/*
 * Gets one shadowed light ready to draw for one camera, split between the calling thread and a
 * job. PrepareShadowMap copies the light, camera and material state into a ShadowMapJobData,
 * chooses the map's size and format, and schedules ShadowMapSetupJob. The job works from those
 * copies and the cull results: it gathers the shadow caster passes and builds the matrices for the
 * light's type. Size comes before format, and format before the memory fit, since each step uses
 * what the last one set. When a step fails, the data is released and the caller gets null.
 */
#include "Runtime/Camera/Shadows/ShadowMapSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Shadows/ShadowCascades.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kMaterialsPerCasterHint = 8;
constexpr float kLargeGraphicsMemoryMB = 480.0f;
constexpr float kShadowMemoryBudgetFraction = 0.3f;

// Non-negative, NaN as 0, and small enough to convert to an unsigned int.
uint32_t TruncateTexels(float value)
{
    if (!(value > 0.0f))
        return 0;
    // The cap is 2 to the power 31, the largest result NextPowerOfTwo can give; a larger value
    // would wrap to 0 there.
    return value >= 2147483648.0f ? 0x80000000u : uint32_t(value);
}

// Recognises a box that no point was added to: its minimum is still all +infinity or its maximum
// all -infinity.
bool IsEmptyReceiverBox(const MinMaxAABB& box)
{
    const Vector3f& lo = box.m_Min;
    const Vector3f& hi = box.m_Max;
    const float inf = Vector3f::infinity;
    return (lo.x == inf && lo.y == inf && lo.z == inf) || (hi.x == -inf && hi.y == -inf && hi.z == -inf);
}

// The render-texture memory rule for one shadow map: no mipmaps, one 16-bit
// depth buffer, native depth formats without colour memory.
int64_t ShadowMapMemoryBytes(int width, int height, int format, bool cube)
{
    const int64_t pixels = int64_t(std::max(width, 0)) * int64_t(std::max(height, 0));
    const RenderTextureFormat rtFormat = RenderTextureFormat(format);
    const bool nativeDepth = (rtFormat == kRTFmtDepth && gGraphicsCaps.hasNativeDepthTexture) ||
                             (rtFormat == kRTFmtShadowMap && gGraphicsCaps.hasNativeShadowMap);
    int64_t color = nativeDepth ? 0 : pixels * GetRenderTextureFormatBytes(rtFormat);
    if (cube)
        color *= 6;
    // The six faces multiply the colour only; depth is counted once. A 512 cube with 4 bytes of
    // colour per pixel takes 6 MB plus one 512 by 512 depth buffer.
    return color + pixels * GetDepthBufferFormatBytes(kDepthFormat16);
}

struct CubeFace
{
    Vector3f right, up, forward;
};
// In the order +x, -x, +y, -y, +z, -z of the direction looked at. A view looks down its negative
// z, so forward holds the opposite: face 0 looks along +x and stores -1, 0, 0. The index is also
// the cube face that RenderPointLightFaces binds.
constexpr CubeFace kCubeFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

void SetupPointLightFaces(ShadowMapJobData& data)
{
    const float nearPlane = std::min(0.01f * data.lightRange, 0.01f);
    Matrix4x4f translate;
    translate.SetTranslate(-data.lightPosition);
    for (int f = 0; f < 6; ++f)
    {
        const CubeFace& face = kCubeFaces[f];
        Matrix4x4f basis;
        basis.SetBasisTransposed(face.right, face.up, face.forward);
        // Moves the light to the origin first and then turns the world into the face's axes; the
        // other order would rotate about the world's origin.
        data.cubeFaceView[f] = basis * translate;
        data.cubeFaceDirection[f] = -face.forward;
        // At 90 degrees and aspect 1 the six faces meet without gaps. The far plane leaves one
        // percent beyond the light's range.
        data.cubeFaceProjection[f].SetPerspective(90.0f, 1.0f, nearPlane, 1.01f * data.lightRange);
    }
}

// The light shines along its local +z while the projection looks down -z, hence the flip.
// worldToShadow[0] then chains view, projection and texture bias, so it takes a world position to
// shadow map coordinates. The near factor 0.04 is repeated in RenderSpotLight and has to match.
void SetupSpotLight(ShadowMapJobData& data)
{
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f worldToLocal;
    worldToLocal.SetTRInverse(data.lightPosition, data.lightRotation);
    data.spotView = flip * worldToLocal;
    data.spotProjection.SetPerspectiveCotan(data.light.cotanHalfSpotAngle, 0.04f * data.lightRange, data.lightRange);
    data.worldToShadow[0] = ShadowTextureBiasMatrix() * data.spotProjection * data.spotView;
}
} // namespace

// Keeps the addresses of the results, the light and the receiver box, so they must outlive this
// object's use of them. The cull context is copied.
ShadowMapJobData::ShadowMapJobData(CullResults& results, const ActiveLight& lightRecord, const MinMaxAABB* receivers)
    : cullResults(&results), activeLight(&lightRecord), receiverBounds(receivers)
{
    if (results.shadowCullContext != nullptr)
        cullContext = *results.shadowCullContext;
}

ShadowMapJobData::~ShadowMapJobData() = default;

void ShadowMapJobData::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last owner. The
    // acquire-release order lets that owner see the other threads' writes before it deletes.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VELKA_DELETE(this, kMemTempJobAlloc);
}

// Smears the highest set bit downwards and adds 1: 1000 becomes 999, then 1023, then 1024. The
// first subtraction keeps exact powers as they are, so 1024 stays 1024. An input of 0 wraps round
// and returns 0.
uint32_t NextPowerOfTwo(uint32_t v)
{
    v -= 1;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    return v + 1;
}

int CalculateShadowMapSize(const ActiveLight& light, int resolutionShift, const ShadowCullContext& context)
{
    const bool largeMemory = gGraphicsCaps.videoMemoryMB >= kLargeGraphicsMemoryMB;
    const float pixelWidth = context.cameraPixelWidth;
    const float pixelHeight = context.cameraPixelHeight;
    const Rectf& rect = light.screenRect;
    uint32_t area = 0;
    int minimum = 16;
    int maximum = 0;
    switch (light.lightType)
    {
    case kShadowLightSpot:
        // Twice the longer side of the light's screen rectangle in pixels: half of a 1920 by 1080
        // view gives 1920, which is rounded up to 2048.
        area = TruncateTexels(2.0f * std::max(rect.width * pixelWidth, rect.height * pixelHeight));
        maximum = std::min(largeMemory ? 2048 : 1024, gGraphicsCaps.maxRenderTextureSize);
        break;
    case kShadowLightDirectional:
        // Covers the whole view instead of the light's rectangle: a width of 1920 gives 7296,
        // rounded up to 8192. A shift of 1 halves that to 4096.
        area = TruncateTexels(3.8f * float(TruncateTexels(std::max(pixelWidth, pixelHeight))));
        minimum = 32;
        maximum = std::min(largeMemory ? 4096 : 2048, gGraphicsCaps.maxRenderTextureSize);
        break;
    case kShadowLightPoint:
        area = TruncateTexels(std::max(rect.width * pixelWidth, rect.height * pixelHeight));
        maximum = std::min(largeMemory ? 1024 : 512, gGraphicsCaps.maxCubeMapSize);
        break;
    default: return 128;
    }
    // Unsigned all the way: a huge area must clamp to the maximum.
    const uint32_t size = NextPowerOfTwo(area) >> std::clamp(resolutionShift, 0, 31);
    // Tested before the maximum, so the minimum wins even if the device's limit is lower or 0. An
    // area of 0 also ends here.
    if (size < uint32_t(minimum))
        return minimum;
    return int(std::min(size, uint32_t(std::max(maximum, 0))));
}

// Takes the first cube format the device can render to, in the order of the tests. False means the
// light gets no shadow map.
bool ChooseShadowMapFormat(ShadowMapJobData& data)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    if (data.lightType == kShadowLightPoint)
    {
        if (!caps.hasRenderToCubemap)
            return false;
        if (caps.needs8BitCubeShadowMaps)
        {
            if (!caps.supportsRenderTextureFormat[kRTFmtARGB32])
                return false;
            data.format = kRTFmtARGB32;
        }
        else if (caps.supportsRenderTextureFormat[kRTFmtRFloat])
            data.format = kRTFmtRFloat;
        else if (caps.supportsRenderTextureFormat[kRTFmtRGFloat])
            data.format = kRTFmtRGFloat;
        else if (caps.supportsRenderTextureFormat[kRTFmtRHalf])
            data.format = kRTFmtRHalf;
        else
            return false;
        data.isCubeMap = true;
        return true;
    }
    // Two cascades need only half of the square: 2048 by 2048 becomes 2048 by 1024. This has to
    // happen before the memory fit, which measures the final height.
    if (data.cascadeCount == 2)
        data.height /= 2;
    data.format = caps.hasNativeShadowMap ? kRTFmtShadowMap : kRTFmtDepth;
    data.isCubeMap = false;
    return true;
}

bool FitShadowMapToMemoryBudget(ShadowMapJobData& data)
{
    const int64_t usedKB = (gGraphicsCaps.usedTextureMemoryBytes + gGraphicsCaps.usedRenderTextureMemoryBytes) / 1024;
    // A memory figure that is not a plain positive number leaves no budget.
    const float memoryMB = gGraphicsCaps.videoMemoryMB;
    const int64_t totalKB = memoryMB > 0.0f ? int64_t(std::min(memoryMB, 1e9f) * 1024.0f) : 0;
    // A map may take 30 percent of the memory still free. With 1048576 KB in total and 524288 KB
    // in use the budget is 157286 KB. If more is in use than exists, the budget is negative and no
    // size fits.
    const int64_t budgetKB = int64_t(double(totalKB - usedKB) * double(kShadowMemoryBudgetFraction));
    // Halves both sides until the map is strictly below the budget: a map of 32768 KB against
    // 10000 KB drops to 8192 KB in one step. A side that ends at 4 texels or fewer means failure.
    while (ShadowMapMemoryBytes(data.width, data.height, data.format, data.isCubeMap) / 1024 >= budgetKB)
    {
        data.width /= 2;
        data.height /= 2;
        if (data.width < 5)
            return false;
        if (data.height <= 4)
            break;
    }
    return data.width > 4 && data.height > 4;
}

// Flattens the visible renderers of all lists into one array and their materials into another, so
// that the job finds a renderer's materials at firstMaterial onwards. Returns false if no renderer
// was found, and PrepareShadowMap then drops the light.
bool CollectShadowCasters(ShadowMapJobData& data, const IndexList visibleCasters[kVisibleListCount])
{
    const RendererCullData* lists = data.cullResults->sceneCullingParameters.renderers;
    size_t total = 0;
    for (int list = 0; list < kVisibleListCount; ++list)
        total += size_t(std::max(visibleCasters[list].size, 0));
    data.casterRenderers.reserve(total);
    data.casterMaterials.reserve(total * kMaterialsPerCasterHint);
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const IndexList& visible = visibleCasters[list];
        const RendererCullData& cull = lists[list];
        for (int v = 0; v < visible.size; ++v)
        {
            const int nodeIndex = visible[v];
            if (nodeIndex < 0 || nodeIndex >= cull.rendererCount || cull.nodes == nullptr)
                continue;
            BaseRenderer* renderer = cull.nodes[nodeIndex].renderer;
            if (renderer == nullptr)
                continue;
            ShadowCasterRenderer& entry = data.casterRenderers.emplace_back();
            entry.renderer = renderer;
            entry.sceneList = list;
            entry.nodeIndex = nodeIndex;
            entry.materialCount = std::max(renderer->GetMaterialCount(), 0);
            entry.firstMaterial = int(data.casterMaterials.size());
            // A null material still takes a slot: the offset from firstMaterial has to stay the
            // material index, which PrepareShadowCasterPasses passes to GetSubsetIndex.
            for (int m = 0; m < entry.materialCount; ++m)
            {
                ShadowCasterMaterial& slot = data.casterMaterials.emplace_back();
                slot.material = renderer->GetMaterial(m);
                slot.shader = slot.material != nullptr ? slot.material->GetShader() : nullptr;
            }
        }
    }
    return !data.casterRenderers.empty();
}

void PrepareShadowCasterPasses(ShadowMapJobData& data)
{
    const SceneCullingParameters& parameters = data.cullResults->sceneCullingParameters;
    const bool directional = data.lightType == kShadowLightDirectional;
    Shader* replacement = data.cullContext.replacementShader;
    const int replacementTag = data.cullContext.replacementTag;
    for (int r = 0; r < int(data.casterRenderers.size()); ++r)
    {
        const ShadowCasterRenderer& caster = data.casterRenderers[size_t(r)];
        const RendererCullData& cull = parameters.renderers[caster.sceneList];
        const AABB& bounds = cull.bounds[caster.nodeIndex];
        const SceneNode& node = cull.nodes[caster.nodeIndex];
        const bool inCameraFrustum = directional && IntersectAABBPlaneBounds(bounds, data.cullContext.cameraFrustumPlanes, 6);
        const int passBegin = int(data.casterPasses.size());
        for (int m = 0; m < caster.materialCount; ++m)
        {
            const ShadowCasterMaterial& slot = data.casterMaterials[size_t(caster.firstMaterial + m)];
            if (slot.material == nullptr || slot.shader == nullptr)
                continue;
            // With a replacement shader the draw uses its pass, but the material stays the
            // renderer's own, so the values come from there.
            Shader* drawShader = replacement != nullptr ? replacement : slot.shader;
            const int tagValue = replacementTag >= 0 ? slot.material->GetOverrideTag(replacementTag) : -1;
            const int subShader = GetSubShaderIndexForReplacement(*slot.shader, replacement, replacementTag, tagValue);
            if (subShader < 0)
                continue;
            int passIndex = 0;
            if (drawShader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            ShadowCasterPass& pass = data.casterPasses.emplace_back();
            pass.subMeshIndex = caster.renderer->GetSubsetIndex(m);
            pass.subShaderIndex = subShader;
            pass.shader = drawShader;
            pass.material = slot.material;
        }
        const int passEnd = int(data.casterPasses.size());
        // A renderer without a usable pass gets no caster record, so each record has a non-empty
        // range from passBegin up to, but not including, passEnd.
        if (passEnd == passBegin)
            continue;
        float lodFade = 0.0f;
        if (node.lodIndexMask != 0 && parameters.lodData != nullptr)
        {
            const LODDataArray& block = parameters.lodData[node.lodDataIndex];
            if (node.lodGroupIndex < block.count)
                lodFade = CalculateLODFade(node.lodGroupIndex, node.lodIndexMask, block.masks, block.fades);
        }
        ShadowCasterInfo& info = data.casters.emplace_back();
        // Points into the cull results rather than holding a copy, so those bounds have to stay in
        // place until the map is drawn.
        info.worldAABB = &bounds;
        info.lodFade = lodFade;
        info.rendererIndex = r;
        // Bit 0 is the single view a spot light draws; the point light path rewrites the mask for
        // each face.
        info.visibilityMask = 1;
        info.passBegin = passBegin;
        info.passEnd = passEnd;
        // True for directional lights only, so casterBounds encloses just the casters that the
        // camera's frustum touches.
        if (inCameraFrustum)
        {
            data.casterBounds.Encapsulate(bounds.CalculateMin());
            data.casterBounds.Encapsulate(bounds.CalculateMax());
        }
    }
}

void ShadowMapSetupJob(void* userData)
{
    ShadowMapJobData& data = *static_cast<ShadowMapJobData*>(userData);
    // 1. The light was read on the main thread (PrepareShadowMap); the job
    // works from that copy.
    const LightShadowState& light = data.light;
    data.lightPosition = light.position;
    data.lightRotation = light.rotation;
    data.lightDirection = RotateVectorByQuat(light.rotation, Vector3f(0.0f, 0.0f, 1.0f));
    data.lightRange = light.range;
    data.shadowType = light.shadowType;
    data.shadowBias = light.shadowBias;
    data.shadowNormalBias = light.shadowNormalBias;
    data.lightType = light.lightType;
    // 2.
    PrepareShadowCasterPasses(data);
    // Without casters no matrices are built, and the sort later finds nothing to draw.
    if (data.casters.empty())
        return;
    // 3. to 5.
    if (data.lightType == kShadowLightPoint)
        SetupPointLightFaces(data);
    else if (data.lightType == kShadowLightDirectional)
        SetupDirectionalShadowCascades(data);
    else
        SetupSpotLight(data);
}

namespace
{
// The light's state and the camera's, or false when either cannot be read
// or the light's placement is not finite (NaN from a script or a file).
bool TakeSnapshots(ShadowMapJobData& data, const ActiveLight& light, const QualitySetting& quality)
{
    const CameraShadowHooks& hooks = GetCameraHooks().shadows;
    if (light.light == nullptr || hooks.getLightShadowState == nullptr || !hooks.getLightShadowState(*light.light, data.light))
        return false;
    const LightShadowState& state = data.light;
    // The rotated axis is tested as well, because a quaternion with finite but huge components can
    // overflow to infinity when it is applied.
    if (!IsFinite(state.position) || !IsFinite(state.rotation) || !std::isfinite(state.range) ||
        !IsFinite(RotateVectorByQuat(state.rotation, Vector3f(0.0f, 0.0f, 1.0f))))
        return false;
    // The job sets these again, but ChooseShadowMapFormat reads lightType before the job is
    // scheduled.
    data.lightType = state.lightType;
    data.lightRange = state.range;
    data.lightPosition = state.position;
    data.lightRotation = state.rotation;

    const Camera* camera = data.cullContext.camera;
    if (camera == nullptr)
        return false;
    ShadowCameraSnapshot& snapshot = data.camera;
    snapshot.orthographic = camera->GetOrthographic();
    snapshot.nearClip = camera->GetNear();
    snapshot.sphereOffset = CalculateShadowSphereOffset(*camera);
    snapshot.cameraToWorld = camera->GetCameraToWorldMatrix();
    Matrix4x4f projection;
    camera->GetImplicitProjectionMatrix(data.cullContext.projectionNear, data.cullContext.projectionFar, projection);
    Matrix4x4f::Invert_Full(projection, snapshot.projectionInverse);
    snapshot.shadowProjection = quality.shadowProjection;
    snapshot.shadowNearPlaneOffset = quality.shadowNearPlaneOffset;
    return true;
}
} // namespace

ShadowMapJobData* PrepareShadowMap(CullResults& results, const ActiveLight& light, const MinMaxAABB& receivers)
{
    // 1.
    if (IsEmptyReceiverBox(receivers) || results.shadowCullContext == nullptr || light.shadowCasterData == nullptr)
        return nullptr;
    QualitySettings* settings = GetQualitySettingsPtr();
    const QualitySetting quality = settings != nullptr ? settings->GetCurrent() : QualitySetting();
    // 2.
    ShadowMapJobData* data = VELKA_NEW(ShadowMapJobData, kMemTempJobAlloc)(results, light, &receivers);
    if (!TakeSnapshots(*data, light, quality))
    {
        data->Release();
        return nullptr;
    }
    // 3.
    SetupShadowCascades(*data, quality, gGraphicsCaps.hasScreenSpaceShadowCollection);
    // 4. The casters count as visible this frame.
    ShadowCasterCullData& cullData = *light.shadowCasterData;
    // The visible lists are the cull job's output, so it has to finish before they are read below.
    if (JobQueue* queue = GetJobQueue(); queue != nullptr && !cullData.cullJobGroup.IsNull())
        queue->WaitForJobGroup(cullData.cullJobGroup, true);
    GlobalCallbacks::Get().cullingOutputReady.Invoke(cullData.visibleCasters, results.sceneCullingParameters.renderers);
    // 5. to 8.
    bool ok = CollectShadowCasters(*data, cullData.visibleCasters);
    if (ok)
    {
        data->width = data->height = CalculateShadowMapSize(light, data->resolutionShift, data->cullContext);
        // The format comes first because the memory figure depends on it and on the height it may
        // halve.
        ok = ChooseShadowMapFormat(*data) && FitShadowMapToMemoryBudget(*data);
    }
    if (!ok)
    {
        data->Release();
        return nullptr;
    }
    // 9.
    if (JobQueue* queue = GetJobQueue())
        data->setupJob = queue->ScheduleJob(&ShadowMapSetupJob, data, JobGroupID{});
    else
        ShadowMapSetupJob(data);
    // The job may still be running on return, so the fields it writes must not be read before a
    // wait on setupJob. The caller takes over the reference and gives it up with Release.
    return data;
}
