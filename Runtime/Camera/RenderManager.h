#pragma once
// The render manager's camera lists: every enabled, active camera, the
// on-screen ones and those with a target texture apart, each in ascending
// depth. Changes made while a camera loop runs wait in two pending lists
// and apply when it ends. The lists hold instance IDs, so a destroyed
// camera left in a list is passed over.
// Threading: main thread only.
// Errors: none; adding a listed camera moves it, removing an unlisted one
// does nothing.
#include <vector>

#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;

class RenderManager
{
public:
    using CameraList = std::vector<PPtr<Camera>>;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingCameraChanges();

    const CameraList& GetOnscreenCameras() const { return m_Cameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffScreenCameras; }
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }
    // Set by the camera loops for their duration.
    void SetInsideRenderOrCull(bool inside) { m_InsideRenderOrCull = inside; }

private:
    PPtr<Camera> m_CurrentCamera;
    CameraList m_Cameras;
    CameraList m_OffScreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
};

// Made on first use and kept until ReleaseRenderManager.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
void ReleaseRenderManager();
