#pragma once
// The VR device that the VR module installs with SetIVRDevice; every caller
// tests GetIVRDevice for null first. The graphics device forwards these
// calls so that they run on the thread that owns the real device.
// The stereo slots are what a camera's stereo render asks, in the order
// it asks them; their defaults render nothing in stereo.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;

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
    virtual int RenderThreadEvent(int eventId) = 0;
    virtual int SubmitFrame(int frameIndex) = 0;
    virtual bool Query(int query) = 0;
    // True when the VR device does its own anti-aliasing, so the back buffer
    // gets none (ChooseAntiAliasingForVideoMemory answers 0).
    virtual bool DisablesAntiAliasing() { return false; }

    // The camera about to render in stereo.
    virtual void SetCamera(Camera*) {}
    // One view and projection whose frustum holds both eyes, and the eye
    // separation culling allows for.
    virtual void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
    {
        view = Matrix4x4f::identity;
        projection = Matrix4x4f::identity;
        separation = 0.0f;
    }
    // Eye 0 or 1 is rendered next; 0 again after the last.
    virtual void SetActiveEye(int) {}
    virtual void GetEyeParameters(StereoEyeParameters& out, int) { out = StereoEyeParameters(); }
    virtual void EndEyeRender(int) {}
    virtual void FinishStereo() {}
    // Stereo rendering happens.
    virtual bool IsActive() { return false; }
};
