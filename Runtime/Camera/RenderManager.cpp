/*
 * Drives the frame's cameras from two depth-sorted lists, first those with a target texture, then
 * the on-screen ones. Each camera is made current, culled into a local result set and drawn
 * through the camera hooks, and its jobs are waited for before the results go away. While a loop
 * runs, m_InsideRenderOrCull sends list changes to the pending lists; the loop clears the flag and
 * then applies them. One global instance is shared through free functions.
 */
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
RenderManager* s_RenderManager = nullptr;

// Removes every match, and does nothing when the camera is not in the list.
void EraseCamera(RenderManager::CameraList& list, PPtr<Camera> camera)
{
    list.erase(std::remove(list.begin(), list.end(), camera), list.end());
}

// A camera without a game object counts as disabled.
bool IsCameraEnabled(const Camera& camera)
{
    const Velka::GameObject* go = camera.GetGameObjectPtr();
    return camera.GetEnabled() && go != nullptr && go->IsActive();
}

// Display 0 is always active; others while the screen manager reports them.
bool IsTargetDisplayActive(const Camera& camera)
{
    if (camera.GetTargetDisplay() == 0)
        return true;
    const CameraHooks& hooks = GetCameraHooks();
    // Without the hook the count is 1, so a camera on display 1 fails 1 < 1 and is skipped.
    const int count = hooks.getDisplayCount != nullptr ? hooks.getDisplayCount() : 1;
    return int64_t(camera.GetTargetDisplay()) < int64_t(count);
}

// Waits for the jobs tied to the results, then resets each fence. CullAndRender keeps the results
// on its stack, so this has to finish before it returns.
void SyncCullResults(CullResults& results)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
        return;
    for (JobGroupID* fence : {&results.occlusionJobFence, &results.sceneCullingJobFence, &results.processOutputFence,
                              &results.forwardLightsFence, &results.shadowJobFence})
    {
        queue->WaitForJobGroup(*fence, true);
        *fence = JobGroupID();
    }
    for (ShadowCasterCullData& data : results.shadowCullData)
    {
        queue->WaitForJobGroup(data.cullJobGroup, true);
        data.cullJobGroup = JobGroupID();
    }
}
} // namespace

RenderManager& GetRenderManager()
{
    if (s_RenderManager == nullptr)
        s_RenderManager = new RenderManager();
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr() { return s_RenderManager; }

void CreateRenderManager() { GetRenderManager(); }

void ReleaseRenderManager()
{
    // Deleting null is harmless, and clearing the pointer lets GetRenderManager build a new
    // instance later.
    delete s_RenderManager;
    s_RenderManager = nullptr;
}

RenderManager::~RenderManager()
{
    // Nodes belong to their behaviours; they only leave this list.
    m_OnRenderObjectCallbacks.UnlinkAll();
}

Camera* RenderManager::GetCurrentCamera() const { return m_CurrentCamera; }

void RenderManager::SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }

void RenderManager::AddCamera(Camera* camera)
{
    PPtr<Camera> ref(camera);
    if (m_InsideRenderOrCull)
    {
        // An add during a loop cancels a pending removal of the same camera; the later AddCamera
        // call takes it out of its old place anyway.
        EraseCamera(m_CamerasToRemove, ref);
        m_CamerasToAdd.push_back(ref);
        return;
    }
    // Erasing from all four lists first keeps a camera from being listed twice and lets a repeated
    // add re-sort it after its depth or target changed.
    EraseCamera(m_CamerasToAdd, ref);
    EraseCamera(m_CamerasToRemove, ref);
    EraseCamera(m_Cameras, ref);
    EraseCamera(m_OffScreenCameras, ref);
    CameraList& list = camera->GetTargetTexture().IsNull() ? m_Cameras : m_OffScreenCameras;
    // Before the first deeper camera, so equal depths keep the order they came in.
    auto it = list.begin();
    for (; it != list.end(); ++it)
    {
        // Entries whose camera is gone read as null and are stepped over. Adding depth 1 to depths
        // 0, 1, 1, 2 stops at the 2, so the new camera goes in fourth place.
        Camera* other = *it;
        if (other != nullptr && other->GetDepth() > camera->GetDepth())
            break;
    }
    list.insert(it, ref);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    PPtr<Camera> ref(camera);
    EraseCamera(m_CamerasToAdd, ref);
    EraseCamera(m_CamerasToRemove, ref);
    // During a loop the camera stays in its list, because erasing would invalidate the loop's
    // iterators.
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(ref);
    else
    {
        EraseCamera(m_Cameras, ref);
        EraseCamera(m_OffScreenCameras, ref);
    }
    // The first on-screen camera takes over, or none. During a loop the removed camera is still in
    // m_Cameras, so ApplyPendingCameraChanges makes this choice again after erasing it.
    if (m_CurrentCamera == ref)
        m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras.front();
}

// Must run with m_InsideRenderOrCull false; otherwise AddCamera would only queue the cameras
// again.
void RenderManager::ApplyPendingCameraChanges()
{
    CameraList toRemove;
    CameraList toAdd;
    // Swapped into locals because AddCamera edits both pending lists while they are being walked.
    toRemove.swap(m_CamerasToRemove);
    toAdd.swap(m_CamerasToAdd);
    // By ID: a camera destroyed meanwhile still leaves the lists.
    for (PPtr<Camera> ref : toRemove)
    {
        EraseCamera(m_Cameras, ref);
        EraseCamera(m_OffScreenCameras, ref);
        if (m_CurrentCamera == ref)
            m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras.front();
    }
    // A camera destroyed while it waited reads as null and is not added.
    for (PPtr<Camera> ref : toAdd)
        if (Camera* camera = ref)
            AddCamera(camera);
}

void RenderManager::CullAndRender(Camera& camera)
{
    CullResults results;
    if (IsCameraEnabled(camera))
    {
        camera.Cull(results);
        // A script may have switched the camera off while it culled.
        const CameraHooks& hooks = GetCameraHooks();
        if (IsCameraEnabled(camera) && hooks.renderCamera != nullptr)
            hooks.renderCamera(camera, results, GetDefaultPassContext(), kRenderFlagStandard);
    }
    // Runs on every path, also when the camera was disabled or there is no render hook, since
    // culling may already have started jobs on the local results.
    SyncCullResults(results);
}

void RenderManager::RenderOffscreenCameras()
{
    m_InsideRenderOrCull = true;
    // The list cannot change while the flag is set, so iterating it is safe.
    for (PPtr<Camera> ref : m_OffScreenCameras)
    {
        Camera* camera = ref;
        if (camera == nullptr)
            continue;
        m_CurrentCamera = ref;
        CullAndRender(*camera);
    }
    const CameraHooks& hooks = GetCameraHooks();
    // Still inside the flag, so camera changes made during the probe update also wait for the
    // pending step.
    if (hooks.updateRealtimeReflectionProbes != nullptr)
        hooks.updateRealtimeReflectionProbes();
    // Cleared before applying, so that the adds reach the real lists.
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras()
{
    m_InsideRenderOrCull = true;
    for (PPtr<Camera> ref : m_Cameras)
    {
        Camera* camera = ref;
        if (camera == nullptr || !IsTargetDisplayActive(*camera))
            continue;
        RendererScene* scene = GetRendererScenePtr();
        // Done before the camera culls, so that the cull sees the rebuilt data.
        if (scene != nullptr)
            scene->RebuildPVSIfRequested();
        m_CurrentCamera = ref;
        const CameraHooks& hooks = GetCameraHooks();
        // A stereo camera goes to renderStereo in place of CullAndRender, never to both.
        if (IsCameraEnabled(*camera) && hooks.getStereoEnabled != nullptr && hooks.getStereoEnabled(*camera))
        {
            if (hooks.renderStereo != nullptr)
                hooks.renderStereo(*camera, kRenderFlagStandard);
        }
        else
            CullAndRender(*camera);
        // Held back until this camera has been drawn, then applied before the next one culls.
        if (scene != nullptr)
            scene->ApplyPendingRemovals();
    }
    m_InsideRenderOrCull = false;
    ApplyPendingCameraChanges();
}

void RenderManager::WindowSizeChanged()
{
    // Goes through the on-screen list only; cameras with a target texture are not told.
    for (PPtr<Camera> ref : m_Cameras)
        if (Camera* camera = ref)
            camera->WindowSizeHasChanged();
}

void RenderManager::ClearIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RecalculateDirtyBounds();
    for (const CameraList* list : {&m_OffScreenCameras, &m_Cameras})
        for (PPtr<Camera> ref : *list)
            if (Camera* camera = ref)
                ClearCameraIntermediateRenderers(*camera);
    // Cameras that left the lists since they were given renderers.
    ClearAllCameraIntermediateRenderers();
}

void RenderManager::OnRenderSurfaceDestroyed(RenderSurfaceHandle surface)
{
    // An invalid handle could otherwise compare equal to the buffers of a camera that has no valid
    // ones.
    if (!surface.IsValid())
        return;
    // A copy: clearing the target moves the camera to the other list.
    const CameraList offscreen = m_OffScreenCameras;
    for (PPtr<Camera> ref : offscreen)
    {
        Camera* camera = ref;
        if (camera == nullptr)
            continue;
        if (camera->GetTargetColorBuffer() == surface || camera->GetTargetDepthBuffer() == surface)
        {
            ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", camera->GetInstanceID());
            camera->SetTargetTextureID(0);
        }
    }
}

// The multimap keeps queues in ascending order and equal queues in the order they were added; one
// renderable may be listed under several queues.
void RenderManager::AddRenderable(int queue, Renderable* renderable) { m_Renderables.emplace(queue, renderable); }

// Drops the renderable from every queue it was added to. The caller keeps ownership, as the map
// holds plain pointers.
void RenderManager::RemoveRenderable(Renderable* renderable)
{
    for (auto it = m_Renderables.begin(); it != m_Renderables.end();)
    {
        if (it->second == renderable)
            it = m_Renderables.erase(it);
        else
            ++it;
    }
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_OnRenderObjectCallbacks.empty())
        return;
    const CameraHooks& hooks = GetCameraHooks();
    // Aside first, and each node back before its call, so a behaviour may
    // remove itself or another one during the call.
    ListHead pending;
    m_OnRenderObjectCallbacks.MoveAllTo(pending);
    // Each pass takes one node off the front, so the original order is kept. A new node added by a
    // callback goes to the member list and is first called on the next invocation.
    while (!pending.empty())
    {
        auto* node = static_cast<RenderObjectNode*>(pending.begin());
        m_OnRenderObjectCallbacks.push_back(*node);
        if (Object* behaviour = node->GetData(); behaviour != nullptr && hooks.invokeRenderObject != nullptr)
            hooks.invokeRenderObject(*behaviour);
    }
}

void RenderAllCameras()
{
    // Uses the pointer getter, so a frame without a manager does not create one.
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        manager->RenderOffscreenCameras();
        manager->RenderCameras();
    }
}

void ClearCameraIntermediateRenderersOfManager()
{
    // One-frame renderers are cleared even without a manager, so they do not pile up.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->ClearIntermediateRenderers();
    else
        ClearAllCameraIntermediateRenderers();
}

void RenderManagerWindowSizeChanged()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->WindowSizeChanged();
}
