#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"

namespace
{
RenderManager* s_RenderManager = nullptr;

void EraseCamera(RenderManager::CameraList& list, PPtr<Camera> camera)
{
    list.erase(std::remove(list.begin(), list.end(), camera), list.end());
}
} // namespace

RenderManager& GetRenderManager()
{
    if (s_RenderManager == nullptr)
        s_RenderManager = new RenderManager();
    return *s_RenderManager;
}

RenderManager* GetRenderManagerPtr()
{
    return s_RenderManager;
}

void ReleaseRenderManager()
{
    delete s_RenderManager;
    s_RenderManager = nullptr;
}

Camera* RenderManager::GetCurrentCamera() const
{
    return m_CurrentCamera;
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera;
}

void RenderManager::AddCamera(Camera* camera)
{
    PPtr<Camera> ref(camera);
    if (m_InsideRenderOrCull)
    {
        EraseCamera(m_CamerasToRemove, ref);
        m_CamerasToAdd.push_back(ref);
        return;
    }
    EraseCamera(m_CamerasToAdd, ref);
    EraseCamera(m_CamerasToRemove, ref);
    EraseCamera(m_Cameras, ref);
    EraseCamera(m_OffScreenCameras, ref);
    CameraList& list = camera->GetTargetTexture().IsNull() ? m_Cameras : m_OffScreenCameras;
    // Before the first deeper camera, so equal depths keep the order they came in.
    auto it = list.begin();
    for (; it != list.end(); ++it)
    {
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
    if (m_InsideRenderOrCull)
        m_CamerasToRemove.push_back(ref);
    else
    {
        EraseCamera(m_Cameras, ref);
        EraseCamera(m_OffScreenCameras, ref);
    }
    if (m_CurrentCamera == ref)
        m_CurrentCamera = m_Cameras.empty() ? PPtr<Camera>() : m_Cameras.front();
}

void RenderManager::ApplyPendingCameraChanges()
{
    CameraList toRemove;
    CameraList toAdd;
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
    for (PPtr<Camera> ref : toAdd)
        if (Camera* camera = ref)
            AddCamera(camera);
}
