#pragma once
// The VR device that the VR module installs with SetIVRDevice; every caller
// tests GetIVRDevice for null first. The virtual operations are in the
// order of the device's slot table; each defaults to doing nothing (false,
// null, an empty string), so a device overrides only what it drives.
//
// The camera's stereo render (Camera::RenderStereo) asks, in order:
// SetCamera (the stereo camera), GetCullingParameters (the combined
// culling matrices), per eye SetActiveEye, GetEyeParameters (the eye's
// rendering parameters), EndEyeRender (the eye was rendered), then
// SetActiveEye(0) and FinishStereo (end of stereo rendering); IsActive
// answers whether stereo rendering happens at all.
//
// Threading: main thread, except the three RenderThread operations and
// the native eye textures, which the graphics device calls on the thread
// that owns the real device (GfxDevice::IssueVRDevice*).
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
struct RenderSurfaceBase;

// One eye as the device sees it.
struct StereoEyeParameters
{
    Matrix4x4f worldToEye = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Vector3f position{0, 0, 0};
    float fieldOfView = 60.0f; // vertical, degrees
    float aspect = 1.0f;
};

class IVRDevice
{
public:
    virtual ~IVRDevice() {}
    // The graphics adapter the headset is on (low word, high word), or null
    // for any adapter.
    virtual const uint32_t* GetAdapterId() { return nullptr; }
    // The VRBeginFrame, VRUpdateTracking and VREndFrame player-loop slots.
    virtual void BeginFrame() {}
    virtual void UpdateTracking() {}
    virtual void EndEyeRender(int) {}
    virtual void EndFrame() {}
    virtual void OnGraphicsInitialized() {}
    virtual void OnShutdown() {}
    // Re-creates the current device (quality settings changed).
    virtual void Reload() {}
    // On the device thread: event >= 0 begins that frame; negative events
    // control the device.
    virtual void RenderThreadEvent(int) {}
    virtual void RenderThreadEndEye(int) {}
    virtual void RenderThreadEndFrame(int) {}
    // The camera about to render in stereo.
    virtual void SetCamera(Camera*) {}
    virtual void StartForScene() {}
    virtual void StopForScene() {}
    virtual void SetPaused(bool) {}
    virtual void ResetForScene() {}
    // Eye 0 or 1 is rendered next; 0 again after the last.
    virtual void SetActiveEye(int) {}
    virtual void FinishStereo() {}
    // True when the device supplied the surface's native texture.
    virtual bool CreateNativeEyeTexture(void* /*deviceHandle*/, RenderSurfaceBase*, void* /*reserved*/, void** /*outTexture*/)
    {
        return false;
    }
    virtual bool ReleaseNativeEyeTexture(void* /*deviceHandle*/, RenderSurfaceBase*) { return false; }
    virtual void ShowSplash() {}
    virtual void GetEyeParameters(StereoEyeParameters& out, int) { out = StereoEyeParameters(); }
    // One view and projection whose frustum holds both eyes, and the eye
    // separation culling allows for.
    virtual void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
    {
        view = Matrix4x4f::identity;
        projection = Matrix4x4f::identity;
        separation = 0.0f;
    }
    // True: no frame-rate limit, present without vertical sync.
    virtual bool OwnsFramePacing() { return false; }
    // True when the VR device does its own anti-aliasing, so the back buffer
    // gets none (ChooseAntiAliasingForVideoMemory answers 0).
    virtual bool DisablesBackBufferAntiAliasing() { return false; }
    // Stereo rendering happens.
    virtual bool IsActive() { return false; }
    virtual bool GetEnabled() { return false; }
    virtual bool ShouldShowSplash() { return false; }
    // The native plug-in the device needs; the device's family name.
    virtual VelkaStr GetPluginName() { return VelkaStr(); }
    virtual VelkaStr GetDeviceName() { return VelkaStr(); }
};
