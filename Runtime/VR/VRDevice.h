#pragma once
// The VR device layer's devices: the base every device derives from with
// the managed settings (enabled, device view, render scale), the head
// tracker that moves tracked cameras and puts them back, and the devices
// that need no headset: none, stereo (a stereoscopic screen) and split
// (both eyes side by side on the screen).
//
// Threading: main thread, except the render-thread operations.
// Ownership: devices and trackers are made under kMemVR; a device owns its
// tracker.
#include <map>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Math/Quaternion.h"

class RenderTexture;
class VRSplashScreen;

enum VRDeviceType : int
{
    kVRDeviceNone = 0,
    kVRDeviceStereo = 1,
    kVRDeviceSplit = 2,
    kVRDeviceOculus = 3,
    kVRDeviceMorpheus = 4,
    kVRDeviceTypeCount = 5,
};

// "none" ... "morpheus" for types 0-4, "unknown" for any other.
const char* GetVRDeviceTypeName(int type);
// The command-line option that names a device.
inline constexpr const char* kVRModeOption = "vrmode";

enum VRNode : int
{
    kVRNodeLeftEye = 0,
    kVRNodeRightEye = 1,
    kVRNodeCenterEye = 2,
    kVRNodeHead = 3,
    kVRNodeCount = 4,
};

// The head poses and the cameras they moved, by their transforms' IDs.
class VRTracker
{
public:
    struct TrackedOrigin
    {
        int instanceID = 0;
        Vector3f position{0, 0, 0};
        Quaternionf rotation = Quaternionf::identity();
        Matrix4x4f inverseLocal = Matrix4x4f::identity;
    };

    VRTracker();
    virtual ~VRTracker() {}
    // Refreshes the node poses.
    virtual void Update(int frameIndex) = 0;

    // A live transformID composes the pose onto that transform's origin;
    // node > 3 answers zero and identity.
    Vector3f GetNodePosition(int node, int transformID) const;
    Quaternionf GetNodeRotation(int node, int transformID) const;
    Matrix4x4f GetNodeViewMatrix(int node, int transformID) const;
    // Keeps the transform's local pose as its origin (once).
    void Remember(int transformID);
    // Puts every live remembered transform back; forgets them and the poses.
    void Reset();
    size_t GetTrackedCount() const { return m_Origins.size(); }

    Vector3f nodePositions[kVRNodeCount];
    Quaternionf nodeRotations[kVRNodeCount];

private:
    const TrackedOrigin& Origin(int transformID) const;
    std::map<int, TrackedOrigin> m_Origins;
};

class VRDeviceBase : public IVRDevice
{
public:
    explicit VRDeviceBase(VRTracker* tracker);
    ~VRDeviceBase() override;

    void BeginFrame() override;
    void Reload() override;
    void SetCamera(Camera* camera) override;
    void StartForScene() override { OnSceneStart(); }
    void StopForScene() override { OnSceneStop(); }
    void SetPaused(bool paused) override { OnPauseChanged(paused); }
    void ResetForScene() override { RestoreTrackedTransforms(); }
    void FinishStereo() override { ApplyMirrorMode(); }
    bool IsActive() override { return GetEnabled() && IsPresent(); }
    bool GetEnabled() override { return m_Enabled; }
    // Starts the headset's splash unless one runs; it loads the first scene.
    void ShowSplash() override;
    bool ShouldShowSplash() override;
    VelkaStr GetDeviceName() override { return GetVRDeviceTypeName(GetDeviceType()); }

    virtual int GetDeviceType() = 0;
    virtual VelkaStr GetModel() { return VelkaStr(); }
    virtual bool Initialize() { return true; }
    virtual void PrepareStereo() {}
    virtual void ApplyMirrorMode() {}
    virtual void OnEnabledChanged();
    virtual void OnShowDeviceViewChanged();
    virtual void OnRenderScaleChanged() {}
    virtual void OnSceneStart();
    virtual void OnSceneStop() { RestoreTrackedTransforms(); }
    virtual void OnPauseChanged(bool) {}
    virtual void RestoreTrackedTransforms();
    virtual bool IsPresent() { return true; }
    virtual void* GetNativePtr() { return nullptr; }
    virtual void GetLocalPosition(Vector3f& out, int node);
    virtual void GetLocalRotation(Quaternionf& out, int node);
    virtual void Recenter() {}

    // The managed settings; each calls its change handler on a change.
    void SetEnabled(bool value);
    void SetShowDeviceView(bool value);
    void SetRenderScale(float value);
    bool GetShowDeviceView() const { return m_ShowDeviceView; }
    float GetRenderScale() const { return m_RenderScale; }
    VRTracker* GetTracker() const { return m_Tracker; }
    Camera* GetCurrentCamera() const { return m_Camera; }
    VRSplashScreen* GetSplash() const { return m_Splash; }
    // Advances the splash; deletes it once the first scene has taken over.
    void UpdateSplash();

    // Moves every on-screen camera with a target eye by the head pose,
    // remembering its pose first.
    void ApplyTracking(int frameIndex);

protected:
    VRTracker* m_Tracker;
    VRSplashScreen* m_Splash = nullptr;
    Camera* m_Camera = nullptr;
    bool m_Enabled = true;
    bool m_ShowDeviceView = true;
    bool m_ClearRequested = false;
    float m_RenderScale = 1.0f;
};

class VRDeviceNone : public VRDeviceBase
{
public:
    VRDeviceNone() : VRDeviceBase(nullptr) {}
    void SetActiveEye(int) override {}
    void GetEyeParameters(StereoEyeParameters&, int) override {}
    void GetCullingParameters(Matrix4x4f&, Matrix4x4f&, float&) override {}
    int GetDeviceType() override { return kVRDeviceNone; }
    bool GetEnabled() override { return false; }
    bool ShouldShowSplash() override { return false; }
    bool IsPresent() override { return false; }
};

// Both eyes from the camera: its view moved by half its stereo separation
// each way, its own projection.
class VRDeviceStereo : public VRDeviceBase
{
public:
    VRDeviceStereo() : VRDeviceBase(nullptr) {}
    void PrepareStereo() override;
    void SetActiveEye(int eye) override;
    void GetEyeParameters(StereoEyeParameters& out, int eye) override;
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    bool GetEnabled() override;
    void ApplyMirrorMode() override;
    int GetDeviceType() override { return kVRDeviceStereo; }

protected:
    Matrix4x4f m_EyeView[2];
    Matrix4x4f m_EyeProjection[2];
};

// Each eye into a temporary texture of the screen's size; EndFrame draws
// them side by side on the screen and gives them back.
class VRDeviceSplit : public VRDeviceStereo
{
public:
    void BeginFrame() override;
    void PrepareStereo() override;
    void SetActiveEye(int eye) override;
    void EndFrame() override;
    bool GetEnabled() override { return m_Enabled; }
    void ApplyMirrorMode() override;
    int GetDeviceType() override { return kVRDeviceSplit; }
    RenderTexture* GetEyeTexture(int eye) const { return m_EyeTexture[eye]; }

private:
    RenderTexture* m_EyeTexture[2] = {nullptr, nullptr};
};
