#pragma once
// The render manager: the camera lists (on-screen and those with a target
// texture, each in ascending depth), the two camera loops of the frame, the
// objects drawn when a camera reaches their render queue and the behaviours
// that draw after each camera.
// Camera changes made while a loop runs wait in two pending lists and apply
// when it ends. The lists hold instance IDs, so a destroyed camera left in
// a list is passed over.
// The camera's own render and its stereo path, the realtime probe update
// between the loops and a behaviour's "OnRenderObject" are CameraHooks
// entries (renderCamera, getStereoEnabled, renderStereo,
// updateRealtimeReflectionProbes, invokeRenderObject); while one is null
// that step does nothing.
// Threading: main thread only.
// Errors: none; adding a listed camera moves it, removing an unlisted one
// does nothing.
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Camera;
class Object;
struct CullResults;

// Render flags the camera loops pass.
inline constexpr int kRenderFlagStandard = 2;

// Something drawn when a camera's render loop reaches its queue.
class Renderable
{
public:
    virtual ~Renderable() {}
    virtual void RenderRenderable(const CullResults& cullResults) = 0;
};

class RenderManager
{
public:
    using CameraList = std::vector<PPtr<Camera>>;
    using Renderables = std::multimap<int, Renderable*>;
    // A node's data is the behaviour whose script has "OnRenderObject".
    using RenderObjectNode = ListNode<Object>;

    RenderManager() = default;
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void ApplyPendingCameraChanges();

    // The two loops of the frame's render step, off-screen first.
    void RenderOffscreenCameras();
    void RenderCameras();
    void WindowSizeChanged();
    // The dirty bounds of the scene, then every camera's one-frame renderers.
    void ClearIntermediateRenderers();
    // A render texture is destroying one of its surfaces.
    void OnRenderSurfaceDestroyed(RenderSurfaceHandle surface);

    void AddRenderable(int queue, Renderable* renderable);
    void RemoveRenderable(Renderable* renderable);
    const Renderables& GetRenderables() const { return m_Renderables; }

    void AddOnRenderObject(RenderObjectNode& node) { m_OnRenderObjectCallbacks.push_back(node); }
    void InvokeOnRenderObjectCallbacks();

    const CameraList& GetOnscreenCameras() const { return m_Cameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffScreenCameras; }
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);
    bool IsInsideRenderOrCull() const { return m_InsideRenderOrCull; }
    // Set by the camera loops for their duration.
    void SetInsideRenderOrCull(bool inside) { m_InsideRenderOrCull = inside; }

private:
    void CullAndRender(Camera& camera);

    PPtr<Camera> m_CurrentCamera;
    CameraList m_Cameras;
    CameraList m_OffScreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideRenderOrCull = false;
    Renderables m_Renderables;
    ListHead m_OnRenderObjectCallbacks;
};

// Made by CreateRenderManager or on first use, kept until ReleaseRenderManager.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
void CreateRenderManager();
void ReleaseRenderManager();

// The player loop's render step: the off-screen loop, then the on-screen
// loop (nothing without a render manager).
void RenderAllCameras();
// The player loop's clear of the cameras' one-frame renderers.
void ClearCameraIntermediateRenderersOfManager();
// The screen manager's call when the resolution changes.
void RenderManagerWindowSizeChanged();
