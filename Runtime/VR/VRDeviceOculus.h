#pragma once
// The head-mounted display device (type 3) over the "OVRPlugin" run-time:
// plug-in initialisation and the distortion window on the device thread,
// a ring of eye textures per eye, the begin/end frame protocol with the
// frame index, head tracking from the eye poses, the mirror of the left eye
// on the window, pause, unplugging and recentering.
//
// This player's run-time layer reports no headset: the device then stays
// disabled and the cameras render mono.
//
// Threading: main thread, except RenderThreadEvent/EndEye/EndFrame and the
// native eye textures (device thread); every plug-in call there is
// bracketed by the real device's plug-in events.
#include <vector>

#include "Runtime/VR/OVRPluginTable.h"
#include "Runtime/VR/VRDevice.h"

class OculusTracker : public VRTracker
{
public:
    void Update(int frameIndex) override;
    float EyeSeparation() const;
    const OVRPluginTable* table = nullptr;
};

class VRDeviceOculus : public VRDeviceBase
{
public:
    VRDeviceOculus();
    ~VRDeviceOculus() override;

    const uint32_t* GetAdapterId() override;
    void BeginFrame() override;
    void UpdateTracking() override;
    void EndEyeRender(int eye) override;
    void EndFrame() override;
    void OnGraphicsInitialized() override;
    void OnShutdown() override;
    void RenderThreadEvent(int event) override;
    void RenderThreadEndEye(int eye) override;
    void RenderThreadEndFrame(int frame) override;
    void SetActiveEye(int eye) override;
    bool CreateNativeEyeTexture(void* deviceHandle, RenderSurfaceBase* surface, void* reserved, void** outTexture) override;
    bool ReleaseNativeEyeTexture(void* deviceHandle, RenderSurfaceBase* surface) override;
    void GetEyeParameters(StereoEyeParameters& out, int eye) override;
    void GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation) override;
    bool OwnsFramePacing() override { return IsActive(); }
    bool DisablesBackBufferAntiAliasing() override { return true; }
    VelkaStr GetPluginName() override { return "OVRPlugin"; }

    int GetDeviceType() override { return kVRDeviceOculus; }
    VelkaStr GetModel() override;
    bool Initialize() override;
    void PrepareStereo() override;
    void ApplyMirrorMode() override;
    void OnEnabledChanged() override;
    void OnRenderScaleChanged() override;
    void OnSceneStart() override;
    void OnSceneStop() override;
    void OnPauseChanged(bool paused) override;
    bool IsPresent() override;
    void* GetNativePtr() override;
    void GetLocalPosition(Vector3f& out, int node) override;
    void GetLocalRotation(Quaternionf& out, int node) override;
    void Recenter() override;

    int GetFrameIndex() const { return m_FrameIndex; }
    int GetBufferCount() const { return m_BufferCount; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspect() const { return m_Aspect; }
    RenderTexture* GetEyeTexture(int index) const
    {
        return index >= 0 && size_t(index) < m_EyeTextures.size() ? m_EyeTextures[size_t(index)] : nullptr;
    }

private:
    OculusTracker& Tracker() const { return *static_cast<OculusTracker*>(m_Tracker); }
    void IssueControlEvent(int event);
    void WaitForDeviceThread();
    void CreateEyeTextures();
    void DestroyEyeTextures();
    void UpdateFrustum();
    bool EyeTexturesExist() const;

    std::vector<RenderTexture*> m_EyeTextures;
    std::vector<RenderSurfaceBase*> m_NativeSurfaces;
    float m_FieldOfView = 60.0f;
    float m_Aspect = 1.7777778f;
    int m_FrameIndex = 0;
    int m_BufferCount = 0;
    bool m_FrameBegun = false;
    bool m_RenderFrameBegun = false;
    bool m_WindowCreated = false;
    bool m_HeadsetLost = false;
    bool m_NoHeadsetSaid = false;
};
