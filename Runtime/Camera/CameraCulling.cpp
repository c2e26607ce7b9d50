/*
 * Culls the scene for one camera and leaves in CullResults what a later render needs. CustomCull
 * is the centre: Cull and StandaloneCull only build its parameters, and it runs the callbacks,
 * works out matrices and planes, and then calls a table of hooks in a fixed order. The functions
 * in the anonymous namespace are the default hooks. They share state through the CullResults they
 * are handed, so a later hook relies on what an earlier one stored. The remaining Camera methods
 * compute planes, distances and the rendering path from the camera's settings.
 */
#include "Runtime/Camera/CameraCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Renderers moved since the last cull are culled, and their shadows bounded,
// by where they stand now, not by the box they were last given.
void UpdateRenderersForCulling()
{
    Renderer::UpdateAllRenderersInternal(false);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RecalculateDirtyBounds();
}

void HandRendererSceneArrays(CullResults& results)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;
    SceneCullingParameters& p = results.sceneCullingParameters;
    const int staticCount = scene->GetStaticObjectCount();
    p.renderers[kStaticRenderers] = RendererCullData(scene->GetBoundingBoxes(), scene->GetRendererNodes(), staticCount);
    p.renderers[kDynamicRenderers] =
        RendererCullData(scene->GetDynamicBoundingBoxes(), scene->GetDynamicRendererNodes(), scene->GetDynamicObjectCount());
}

// The renderer scene's arrays, then both one-frame renderer lists; the
// visible lists are sized once all four counts are known, since the culling
// jobs write up to a list's count of indices into its visible list.
void HandSceneRendererArrays(Camera& camera, CullResults& results)
{
    HandRendererSceneArrays(results);
    SceneCullingParameters& p = results.sceneCullingParameters;
    p.renderers[kSceneIntermediate] = GetSceneIntermediateRenderers().GetCullData();
    p.renderers[kCameraIntermediate] = GetCameraIntermediateRenderers(camera).GetCullData();
    // The tree lists are emptied first, so with no terrain manager the tree entry has a count of
    // 0. Their data pointers are taken only after collection, because adding entries can move the
    // storage. PrepareLODData walks treeSceneNodes later, so the list has to stay as it is until
    // then.
    results.treeSceneNodes.clear();
    results.treeBounds.clear();
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->CollectTreeCullingData(camera, results.treeBounds, results.treeSceneNodes);
    p.renderers[kTreeRenderer] =
        RendererCullData(results.treeBounds.data(), results.treeSceneNodes.data(), int(results.treeSceneNodes.size()));
    results.AllocateSceneOutput(p.renderers);
}

bool SceneHasOcclusionData()
{
    // All three are needed: a renderer scene, occlusion data in it and the Umbra module to query
    // that data.
    const RendererScene* scene = GetRendererScenePtr();
    return scene != nullptr && scene->GetTome() != nullptr && GetIUmbra() != nullptr;
}

void StartOcclusionCulling(CullResults& results)
{
    // The fence stored here is the one ProcessCullingGroups passes on, so this hook has to run
    // before that one.
    ScheduleOcclusionQueryJobs(results.occlusionJobFence, results.sceneCullingParameters, results.sceneCullingOutput);
}

void ProcessCullingGroups(int cameraInstanceID, CullResults& results)
{
    if (CullingGroupManager* groups = GetCullingGroupManagerPtr())
        groups->CullAndSendEvents(results.sceneCullingParameters, cameraInstanceID, results.sceneCullingOutput, results.occlusionJobFence);
}

// One LOD data block per provider; the LOD group manager is provider 0.
void PrepareLODData(Camera& camera, CullResults& results)
{
    SceneCullingParameters& p = results.sceneCullingParameters;
    results.lodDataArrays.clear();
    LODGroupManager* manager = GetLODGroupManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // Pushed even without a manager, so block 0 exists and p.lodData points at real storage.
    results.lodDataArrays.push_back(manager != nullptr ? manager->GetCameraLODData(&camera, p, deltaTime) : LODDataArray());
    // The terrains' tree renderers each fill the block their entries name.
    int count = 1;
    // The highest index decides the size. Nodes naming blocks 2, 1 and 2 give a count of 3: block
    // 0 is kept and blocks 1 and 2 are added for the terrains to fill.
    for (const SceneNode& node : results.treeSceneNodes)
        count = std::max(count, int(node.lodDataIndex) + 1);
    if (count > 1)
    {
        results.lodDataArrays.resize_initialized(size_t(count), LODDataArray());
        if (ITerrainManager* terrains = GetITerrainManager())
            terrains->SetTreeLODData(camera, p, results.lodDataArrays.data(), count);
    }
    // Taken last, since the push and the resize above can move the blocks.
    p.lodData = results.lodDataArrays.data();
}

void CullSceneOfCamera(Camera& camera, CullResults& results) { CullScene(results.sceneCullingParameters, camera, results); }

// Zero when too short to have a direction.
Vector3f NormalizeCullAxis(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1.0e-5f ? v / length : Vector3f(0, 0, 0);
}

// The plane through the line where a and b meet and through point, its
// normal on the side inner is on.
Plane PlaneThroughEdge(const Plane& a, const Plane& b, const Vector3f& point, const Vector3f& inner)
{
    const Vector3f direction = Cross(a.normal, b.normal);
    // A point on both planes: the closest to the origin.
    const float dd = SqrMagnitude(direction);
    const Vector3f onLine = (Cross(direction, b.normal) * (-a.distance) + Cross(a.normal, direction) * (-b.distance)) / dd;
    Vector3f normal = NormalizeCullAxis(Cross(direction, point - onLine));
    float distance = -Dot(normal, point);
    // The order of the cross product decides which way the normal points. Negating both normal and
    // distance keeps the same plane and only swaps its sides.
    if (Dot(normal, inner) + distance < 0)
    {
        normal = -normal;
        distance = -distance;
    }
    return Plane(normal, distance);
}
} // namespace

// Sets seven hooks. fireOnPreCull, hasTerrainManager, cullTerrains and setupShadowCulling are not
// touched here and keep what CameraCullingHooks gives them. CustomCull tests each hook for null
// before calling it, so a table may be partly filled.
CameraCullingHooks DefaultCameraCullingHooks()
{
    CameraCullingHooks hooks;
    hooks.updateRenderers = &UpdateRenderersForCulling;
    hooks.prepareRendererArrays = &HandSceneRendererArrays;
    hooks.sceneHasOcclusionData = &SceneHasOcclusionData;
    hooks.startOcclusionCulling = &StartOcclusionCulling;
    hooks.processCullingGroups = &ProcessCullingGroups;
    hooks.prepareLODData = &PrepareLODData;
    hooks.cullScene = &CullSceneOfCamera;
    return hooks;
}

void Camera::Cull(CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.cullFlags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(params, results);
}

void Camera::StandaloneCull(Shader* shader, const VelkaStr& tag, CullResults& results)
{
    CameraCullingParameters params;
    params.camera = this;
    params.replacementShader = shader;
    // -1 means no tag. A tag without a shader is dropped too, and CustomCull then falls back to
    // the camera's own replacement shader and tag.
    params.replacementTag = shader != nullptr && !tag.empty() ? Corvex::ShaderTagToID(tag.c_str()) : -1;
    // The force flag lets the cull go ahead for a camera that is disabled or whose object is
    // inactive.
    params.cullFlags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CustomCull(params, results);
}

void Camera::CustomCull(const CameraCullingParameters& params, CullResults& results)
{
    if (m_IsCulling)
    {
        VELKA_ERROR_OBJECT_RETURN("Recursive culling with the same camera is not possible.", GetInstanceID(), );
    }
    Velka::GameObject* go = GetGameObjectPtr();
    if (go != nullptr)
        SendMessage(kPreCull);
    const CameraCullingHooks& services = GetCameraHooks().culling;
    if (services.fireOnPreCull != nullptr)
        services.fireOnPreCull(*this);
    // Read after the pre-cull message and hook, so a script that disables the camera there stops
    // this cull. Returning here leaves results.isValid untouched.
    const bool active = go != nullptr && go->IsActive() && GetEnabled();
    if (!active && (params.cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;
    // Held until the end of the function, so a hook that starts another cull of this camera gets
    // the error above. Nothing in between returns early; a return added there would have to clear
    // the flag, or the camera could not cull again.
    m_IsCulling = true;
    // Has to come before the hooks: it fills the planes, masks and matrices they are given and
    // decides useOcclusion, which is tested below.
    PrepareCullingParameters(params, CalculateRenderingPath(), results);
    if (services.hasTerrainManager != nullptr && services.hasTerrainManager() && m_CullingMask != 0 && services.cullTerrains != nullptr)
        services.cullTerrains(*this, results);
    if (results.sceneCullingOutput.useOcclusion && services.startOcclusionCulling != nullptr)
        services.startOcclusionCulling(results);
    if (services.processCullingGroups != nullptr)
        services.processCullingGroups(GetInstanceID(), results);
    // Runs before the renderer arrays are handed over, so the bounds in them are current. The LOD
    // step comes after both because it reads the tree nodes collected with those arrays.
    if (services.updateRenderers != nullptr)
        services.updateRenderers();
    if (services.prepareRendererArrays != nullptr)
        services.prepareRendererArrays(*this, results);
    if (services.prepareLODData != nullptr)
        services.prepareLODData(*this, results);
    // The caller's shader wins over the camera's own. With neither, the values
    // PrepareCullingParameters copied from params stand.
    if (params.replacementShader != nullptr)
    {
        results.replacementShader = params.replacementShader;
        results.replacementTag = params.replacementTag;
    }
    else if (Shader* own = PPtr<Shader>(m_ReplacementShader))
    {
        results.replacementShader = own;
        results.replacementTag = m_ReplacementTag.empty() ? -1 : Corvex::ShaderTagToID(m_ReplacementTag.c_str());
    }
    if (results.sceneCullingParameters.needsLighting && services.setupShadowCulling != nullptr)
        services.setupShadowCulling(*this, results);
    if (services.cullScene != nullptr)
        services.cullScene(*this, results);
    // Set only once every step has run, since Render draws nothing for results that are not valid.
    results.isValid = true;
    m_IsCulling = false;
}

void Camera::PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath, CullResults& results)
{
    // Occlusion needs both the caller's flag and a hook that reports data; a missing hook counts
    // as no data.
    const bool occlusion = (params.cullFlags & kCullFlagOcclusionCull) != 0 && GetCameraHooks().culling.sceneHasOcclusionData != nullptr &&
                           GetCameraHooks().culling.sceneHasOcclusionData();
    SceneCullingParameters& p = results.sceneCullingParameters;
    CalculateCullingParameters(p);
    results.replacementShader = params.replacementShader;
    results.replacementTag = params.replacementTag;
    p.umbraDebugFlags = params.umbraDebugFlags;
    p.umbraQueryFlags = params.umbraQueryFlags;
    p.cameraType = m_CameraType;
    p.needsLighting = (params.cullFlags & kCullFlagNeedsLighting) != 0;
    p.isForward = renderingPath == 1;
    p.renderPath = renderingPath;
    const RendererScene* scene = GetRendererScenePtr();
    // The scene is checked again because the hook that reported data can be replaced, so its
    // answer does not prove that a scene exists here. A non-null tome does, which is why the gate
    // state below is read without another test.
    const UmbraTome* tome = occlusion && scene != nullptr ? scene->GetTome() : nullptr;
    results.PrepareOcclusion(tome);
    p.umbraTome = tome;
    p.umbraGateState = tome != nullptr ? scene->GetGateState() : nullptr;
    // The occlusion job drops the flag again when no visibility came of it.
    p.hasOcclusionData = occlusion;
    results.sceneCullingOutput.useOcclusion = occlusion;
}

void Camera::CalculateCullingParameters(CullingParameters& p) const
{
    p.worldToClipMatrix = GetWorldToClipMatrix();
    p.position = GetPosition();
    Plane planes[6];
    float base = 0;
    // p.stereoSeparation is an input: it is read here and not set by this method. A value above 0
    // makes CalculateFrustumPlanes replace planes 0 and 1.
    CalculateFrustumPlanes(planes, p.worldToClipMatrix, m_FarClip, base, false, p.stereoSeparation);
    // Resets layerCull to none, so the choice between spherical and planar has to follow it.
    CalculateCustomCullingParameters(p, planes, 6);
    if (m_LayerCullSpherical)
    {
        // Copied as stored, with 0 left in place for layers without a distance. The planar branch
        // instead turns each distance into a plane offset.
        std::copy(std::begin(m_LayerCullDistances), std::end(m_LayerCullDistances), p.layerCullDistances);
        p.layerCull = kLayerCullSpherical;
    }
    else
    {
        CalculateFarCullDistances(p.layerCullDistances, base);
        p.layerCull = kLayerCullPlanar;
    }
}

void Camera::CalculateCustomCullingParameters(CullingParameters& p, const Plane* planes, int count) const
{
    p.isOrthographic = m_Orthographic;
    p.lodPosition = GetPosition();
    p.lodFieldOfView = m_FieldOfView;
    p.orthoSize = m_OrthographicSize;
    // The height is that of the camera's rectangle in pixels, as a clamped integer.
    p.cameraPixelHeight = FloatToIntClamped(GetCameraRect(true).height);
    SetCullingPlanes(p, planes, count);
    p.layerCull = kLayerCullNone;
    p.cullingMask = m_CullingMask;
}

// Planes hold the points where Dot(normal, x) + distance is at least 0; index 4 is near and 5 is
// far. base is the far plane's distance term with the far distance taken out, which
// CalculateFarCullDistances needs to place a plane for each layer.
void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance, float& base, bool force,
                                    float stereoSeparation) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    // An explicitly set view matrix keeps all six extracted planes unless force is set. base is
    // then recovered from the extracted far plane: a distance term of 90 with farDistance 100
    // gives -10.
    if (!m_ImplicitWorldToCameraMatrix && !force)
    {
        base = planes[5].distance - farDistance;
        return;
    }
    // The transform's own near and far: an oblique projection must not move them.
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The camera looks along its negative Z axis, so this axis points backwards. Unit length keeps
    // the near and far values in world units.
    const Vector3f back = NormalizeCullAxis(cameraToWorld.GetAxisZ());
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    // With back (0, 0, 1), position (0, 0, 10), near 0.3 and far 100, the near plane's distance is
    // 9.7 and keeps z up to 9.7. The far plane's is 90 and keeps z from -90, and base is -10.
    planes[4] = Plane(-back, Dot(back, position) - m_NearClip);
    planes[5] = Plane(back, -Dot(back, position) + farDistance);
    base = -Dot(back, position);
    if (stereoSeparation > 0)
    {
        const Vector3f right = NormalizeCullAxis(cameraToWorld.GetAxisX());
        // A point on the view axis midway between near and far, used to tell which side of a new
        // plane is the inside.
        const Vector3f inner = position - back * (0.5f * (m_NearClip + farDistance));
        planes[0] = PlaneThroughEdge(planes[0], planes[5], position - right * stereoSeparation, inner);
        planes[1] = PlaneThroughEdge(planes[1], planes[5], position + right * stereoSeparation, inner);
    }
}

void Camera::CalculateFarCullDistances(float out[32], float base) const
{
    // A layer distance of 0 means the far clip applies. With base -10 and far clip 100, a layer at
    // 20 gives 10, a plane 20 units in front of the camera, while a layer at 0 gives 90, the far
    // plane itself.
    for (int i = 0; i < 32; ++i)
        out[i] = (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip) + base;
}

float Camera::CalculateShadowDistance() const
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Shadows never reach past the far clip: a quality setting of 150 with a far clip of 100 gives
    // 100. Without quality settings the far clip alone decides.
    return quality != nullptr ? std::min(quality->GetCurrent().shadowDistance, m_FarClip) : m_FarClip;
}

int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    if (path == -1)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        path = settings != nullptr ? settings->m_RenderingPath : 1;
    }
    // Checked last, so a path from the player settings has to pass the same test as one set on the
    // camera.
    return CalculateDeferredPathAvailability(path);
}
