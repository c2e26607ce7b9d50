/*
 * Holds the shared behaviour of VR devices: tracked camera poses, the base device's settings and
 * splash, and two ways of showing a stereo pair. Each frame ApplyTracking updates the tracker,
 * remembers the rest pose of a camera it has not seen before and writes the head pose on top of
 * it; switching the device off or starting a scene puts those rest poses back. SetCamera then
 * leads to PrepareStereo, which takes a snapshot of the matrices for both eyes. The stereo device
 * selects an eye on the graphics device, while the split device renders each eye into a pooled
 * texture and EndFrame draws the two side by side.
 */
#include "Runtime/VR/VRDevice.h"

#include <cmath>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRHooks.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/VR/VRSplashScreen.h"

namespace
{
// Transforms are kept by instance ID, not by pointer, so one that was destroyed comes back as null
// instead of dangling. The class check guards the cast, and ID 0 means no transform.
Transform* LiveTransform(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(Transform::GetClassIDStatic()) ? static_cast<Transform*>(object) : nullptr;
}

Transform* CameraTransform(const Camera& camera)
{
    Velka::GameObject* owner = camera.GetGameObjectPtr();
    return owner != nullptr ? owner->QueryComponentTransform() : nullptr;
}

// Culling for both eyes: the camera pulled back so one frustum holds both.
void StereoCulling(const Camera& camera, Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    const float s = camera.GetStereoSeparation();
    view = camera.GetWorldToCameraMatrix();
    separation = -s;
    const float fov = camera.GetFov();
    // Half the field of view is turned from degrees into radians: 90 degrees gives 45, whose
    // tangent is 1. The same offset goes into the view's z and into both clip distances, so the
    // near and far planes keep their place in the world.
    const float a = (-s * 0.5f) / std::tan(fov * 0.5f / 360.0f * 2.0f * float(M_PI));
    view.Get(2, 3) -= a;
    projection.SetPerspective(fov, camera.GetAspect(), camera.GetNear() + a, camera.GetFar() + a);
}
} // namespace

// ---------------------------------------------------------------- tracker

VRTracker::VRTracker()
{
    for (int i = 0; i < kVRNodeCount; ++i)
    {
        nodePositions[i] = Vector3f(0, 0, 0);
        nodeRotations[i] = Quaternionf::identity();
    }
}

// An ID that was never remembered gets a shared default, so callers need no check. A reference to
// a stored entry is valid only until Reset clears the map.
const VRTracker::TrackedOrigin& VRTracker::Origin(int transformID) const
{
    static const TrackedOrigin kDefault;
    const auto found = m_Origins.find(transformID);
    return found != m_Origins.end() ? found->second : kDefault;
}

Vector3f VRTracker::GetNodePosition(int node, int transformID) const
{
    if (node < 0 || node >= kVRNodeCount)
        return Vector3f(0, 0, 0);
    // Without a live transform the pose is returned as tracked, relative to the tracking space
    // itself.
    if (LiveTransform(transformID) == nullptr)
        return nodePositions[node];
    const TrackedOrigin& origin = Origin(transformID);
    // The tracked offset is turned into the axes of the rest pose before it is added. With a rest
    // pose at (0, 1, 0) turned 90 degrees about y, a node at (0, 0, 1) ends up at (1, 1, 0).
    return origin.position + RotateVectorByQuat(origin.rotation, nodePositions[node]);
}

Quaternionf VRTracker::GetNodeRotation(int node, int transformID) const
{
    if (node < 0 || node >= kVRNodeCount)
        return Quaternionf::identity();
    if (LiveTransform(transformID) == nullptr)
        return nodeRotations[node];
    // The rest rotation stands on the left, so the node's rotation applies within the rest pose's
    // frame, matching GetNodePosition.
    return Origin(transformID).rotation * nodeRotations[node];
}

// Builds the view from the remembered rest pose, not from the transform's current local pose.
// ApplyTracking has already written the head pose into the transform, so using the current one
// would count it twice. Read from right to left, the product takes a world point into the parent's
// space, then the rest pose, then the node.
Matrix4x4f VRTracker::GetNodeViewMatrix(int node, int transformID) const
{
    Matrix4x4f view;
    // View space looks down negative z, so the z axis is flipped as the last step applied to a
    // point.
    view.SetScale(Vector3f(1, 1, -1));
    if (node >= 0 && node < kVRNodeCount)
    {
        Matrix4x4f rotation;
        // For a unit quaternion the conjugate is the inverse. Undoing a pose means removing its
        // translation first and its rotation second, hence this order of factors.
        QuaternionToMatrix4x4(Conjugate(nodeRotations[node]), rotation);
        view *= rotation;
        Matrix4x4f translation;
        translation.SetTranslate(-nodePositions[node]);
        view *= translation;
    }
    if (Transform* transform = LiveTransform(transformID))
    {
        view *= Origin(transformID).inverseLocal;
        if (Transform* parent = transform->GetParent())
        {
            // The parent's matrix is used without scale so that the view keeps unit axes. The
            // offsets collected so far are in the parent's units and have to be scaled here: under
            // a parent of scale 2, an offset of 1.5 becomes 3. This must happen before the
            // parent's matrix is multiplied in, as that one is already in world units.
            const Vector3f scale = parent->GetWorldScaleLossy();
            view.Get(0, 3) *= scale.x;
            view.Get(1, 3) *= scale.y;
            view.Get(2, 3) *= scale.z;
            view *= parent->GetWorldToLocalMatrixNoScale();
        }
    }
    return view;
}

void VRTracker::Remember(int transformID)
{
    Transform* transform = LiveTransform(transformID);
    // Only the first call for a transform records a pose. A later one would pick up the pose
    // tracking wrote and lose the real rest pose.
    if (transform == nullptr || m_Origins.count(transformID) != 0)
        return;
    TrackedOrigin origin;
    origin.instanceID = transformID;
    origin.position = transform->GetLocalPosition();
    origin.rotation = transform->GetLocalRotation();
    origin.inverseLocal.SetTRInverse(origin.position, origin.rotation);
    m_Origins.emplace(transformID, origin);
}

void VRTracker::Reset()
{
    for (const auto& [id, origin] : m_Origins)
        // A camera destroyed since it was tracked has nothing to put back.
        if (Transform* transform = LiveTransform(id))
        {
            transform->SetLocalPosition(origin.position);
            transform->SetLocalRotation(origin.rotation);
        }
    // Forgetting the origins lets the next ApplyTracking record them afresh, including any move
    // made in between.
    m_Origins.clear();
    for (int i = 0; i < kVRNodeCount; ++i)
    {
        nodePositions[i] = Vector3f(0, 0, 0);
        nodeRotations[i] = Quaternionf::identity();
    }
}

// ---------------------------------------------------------------- base

VRDeviceBase::VRDeviceBase(VRTracker* tracker) : m_Tracker(tracker) {}

// The device owns both objects, so the tracker handed to the constructor must have been allocated
// with VELKA_NEW under kMemVR.
VRDeviceBase::~VRDeviceBase()
{
    if (m_Splash != nullptr)
        VELKA_DELETE(m_Splash, kMemVR);
    if (m_Tracker != nullptr)
        VELKA_DELETE(m_Tracker, kMemVR);
}

void VRDeviceBase::BeginFrame()
{
    // The request is only noted when the setting changes and carried out here, once, at the start
    // of a frame.
    if (!m_ClearRequested)
        return;
    const float black[4] = {0, 0, 0, 0};
    GetGfxDevice().Clear(kGfxClearAll, black, 1.0f, 0);
    m_ClearRequested = false;
}

void VRDeviceBase::Reload() { RequestVRDevice(GetDeviceType(), true); }

void VRDeviceBase::SetCamera(Camera* camera)
{
    // A plain pointer that is not tracked, so the camera has to outlive its use here. The eye
    // matrices are taken at this moment; moving the camera afterwards needs another call.
    m_Camera = camera;
    PrepareStereo();
}

void VRDeviceBase::ShowSplash()
{
    // A splash already running is left alone and does not start over.
    if (m_Splash == nullptr)
        m_Splash = VELKA_NEW(VRSplashScreen, kMemVR)(true, VRSplashScreen::kDuration, Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
}

void VRDeviceBase::UpdateSplash()
{
    // Update returning false means the splash has finished. The pointer is cleared so that
    // ShowSplash can create a new one and the destructor does not delete it twice.
    if (m_Splash != nullptr && !m_Splash->Update())
    {
        VELKA_DELETE(m_Splash, kMemVR);
        m_Splash = nullptr;
    }
}

bool VRDeviceBase::ShouldShowSplash()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_ShowVelkaSplashScreen;
}

void VRDeviceBase::OnEnabledChanged()
{
    // Only switching off needs work here: on the way back in, ApplyTracking remembers each camera
    // again.
    if (!m_Enabled)
        RestoreTrackedTransforms();
}

void VRDeviceBase::OnShowDeviceViewChanged()
{
    if (!m_ShowDeviceView)
        m_ClearRequested = true;
}

void VRDeviceBase::OnSceneStart()
{
    // Written directly rather than through SetShowDeviceView, so the change handler does not run;
    // it has nothing to do when the view is switched on.
    m_ShowDeviceView = true;
    RestoreTrackedTransforms();
}

void VRDeviceBase::RestoreTrackedTransforms()
{
    if (m_Tracker != nullptr)
        m_Tracker->Reset();
}

void VRDeviceBase::GetLocalPosition(Vector3f& out, int) { out = Vector3f(0, 0, 0); }
void VRDeviceBase::GetLocalRotation(Quaternionf& out, int) { out = Quaternionf::identity(); }

void VRDeviceBase::SetEnabled(bool value)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Project support matters only for switching on; switching off is allowed in any project. The
    // test comes before the comparison with the current state, so the warning appears even if the
    // value would not change.
    if (value && (settings == nullptr || !settings->virtualRealitySupported))
    {
        WarningString("Virtual Reality is not supported in this project. Enable Virtual Reality Supported in Player Settings.");
        return;
    }
    if (value == m_Enabled)
        return;
    // Stored before the handler runs, because OnEnabledChanged reads the new value from this
    // field.
    m_Enabled = value;
    OnEnabledChanged();
}

void VRDeviceBase::SetShowDeviceView(bool value)
{
    if (value == m_ShowDeviceView)
        return;
    m_ShowDeviceView = value;
    OnShowDeviceViewChanged();
}

void VRDeviceBase::SetRenderScale(float value)
{
    // The negated comparison also rejects NaN, for which every comparison is false. A step from
    // 1.0 to 1.0000005 is ignored as well.
    if (!(std::fabs(m_RenderScale - value) > 0.000001f))
        return;
    m_RenderScale = value;
    OnRenderScaleChanged();
}

void VRDeviceBase::ApplyTracking(int frameIndex)
{
    if (!IsActive() || m_Tracker == nullptr)
        return;
    // The node poses have to be fresh before the loop below reads them for the cameras.
    m_Tracker->Update(frameIndex);
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // A copy: moving a camera may reorder the list.
    const RenderManager::CameraList cameras = manager->GetOnscreenCameras();
    for (const PPtr<Camera>& entry : cameras)
    {
        Camera* camera = entry;
        // A camera with target eye 0 keeps its own pose and is not moved by the headset.
        if (camera == nullptr || camera->GetTargetEye() == 0)
            continue;
        Transform* transform = CameraTransform(*camera);
        if (transform == nullptr)
            continue;
        const int id = transform->GetInstanceID();
        // Must come before the two writes, which overwrite the pose it records. The new pose is
        // computed from that record rather than the current one, so head movement does not add up
        // from frame to frame.
        m_Tracker->Remember(id);
        transform->SetLocalPosition(m_Tracker->GetNodePosition(kVRNodeHead, id));
        transform->SetLocalRotation(m_Tracker->GetNodeRotation(kVRNodeHead, id));
    }
}

// ---------------------------------------------------------------- stereo

void VRDeviceStereo::PrepareStereo()
{
    if (m_Camera == nullptr)
        return;
    // Moving an eye to the left shifts the world to the right in its view. A separation of 0.064
    // gives the left eye +0.032 and the right eye -0.032 in x.
    const float half = m_Camera->GetStereoSeparation() * 0.5f;
    for (int eye = 0; eye < 2; ++eye)
    {
        m_EyeProjection[eye] = m_Camera->GetProjectionMatrix();
        m_EyeView[eye] = m_Camera->GetWorldToCameraMatrix();
        m_EyeView[eye].Get(0, 3) += eye == 0 ? half : -half;
    }
}

void VRDeviceStereo::SetActiveEye(int eye) { GetGfxDevice().SetStereoTarget(StereoscopicEye(eye)); }

void VRDeviceStereo::GetEyeParameters(StereoEyeParameters& out, int eye)
{
    // A value other than 1 counts as the left eye, which keeps the index within the two-element
    // arrays.
    const int e = eye == 1 ? 1 : 0;
    out.worldToEye = m_EyeView[e];
    out.projection = m_EyeProjection[e];
    Matrix4x4f inverse;
    // The view matrix maps world to eye, so the eye's world position is the translation of its
    // inverse.
    Matrix4x4f::Invert_Full(m_EyeView[e], inverse);
    out.position = inverse.GetPosition();
    // Without a camera the field of view and aspect keep whatever the caller put there.
    if (m_Camera != nullptr)
    {
        out.fieldOfView = m_Camera->GetFov();
        out.aspect = m_Camera->GetAspect();
    }
}

void VRDeviceStereo::GetCullingParameters(Matrix4x4f& view, Matrix4x4f& projection, float& separation)
{
    if (m_Camera != nullptr)
        StereoCulling(*m_Camera, view, projection, separation);
}

bool VRDeviceStereo::GetEnabled()
{
    // Answers from the screen's stereo state, not from m_Enabled, and reports false when the hook
    // is not set.
    const VRHooks& hooks = GetVRHooks();
    return hooks.screenStereoscopic != nullptr && hooks.screenStereoscopic();
}

void VRDeviceStereo::ApplyMirrorMode()
{
    if (m_Camera != nullptr && m_Camera->GetStereoMirrorMode())
        WarningString("StereoMirrorMode not yet supported with Stereo renderer.");
}

// ---------------------------------------------------------------- split

void VRDeviceSplit::BeginFrame()
{
    VRDeviceBase::BeginFrame();
    // Given back at the last EndFrame; a frame without one just drops them.
    m_EyeTexture[0] = m_EyeTexture[1] = nullptr;
}

void VRDeviceSplit::PrepareStereo()
{
    VRDeviceStereo::PrepareStereo();
    // With both textures in hand the call ends here, so several cameras in one frame draw into the
    // same pair.
    if (m_Camera == nullptr || (m_EyeTexture[0] != nullptr && m_EyeTexture[1] != nullptr))
        return;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool == nullptr)
        return;
    // The size stays zero if no hook supplies one, and the check below then leaves without asking
    // the pool for an empty buffer.
    int width = 0, height = 0;
    if (const auto screenSize = GetCameraHooks().getScreenSize)
        screenSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    const RenderTextureFormat format = m_Camera->CalculateUsingHDR() ? GetGfxDevice().GetDefaultHDRRTFormat() : RenderTextureFormat(0);
    const RenderTextureReadWrite readWrite = GetActiveColorSpace() == 1 ? kRTReadWriteSRGB : kRTReadWriteLinear;
    for (RenderTexture*& texture : m_EyeTexture)
        if (texture == nullptr)
            texture = pool->GetTempBuffer(width, height, DepthBufferFormat(2), format, 0, readWrite, 1);
}

void VRDeviceSplit::SetActiveEye(int eye)
{
    if (m_Camera == nullptr)
        return;
    RenderTexture* texture = m_EyeTexture[eye == 1 ? 1 : 0];
    // The texture may not have its surfaces yet, so they are created before the camera renders
    // into it.
    if (texture != nullptr && !texture->IsCreated())
        texture->Create();
    m_Camera->SetTargetTexture(texture);
}

void VRDeviceSplit::ApplyMirrorMode()
{
    if (m_Camera != nullptr && m_Camera->GetStereoMirrorMode() && m_EyeTexture[0] != nullptr && m_EyeTexture[1] != nullptr)
        BlitCopy(m_EyeTexture[0], m_EyeTexture[1]);
}

void VRDeviceSplit::EndFrame()
{
    Velka::Material* material = GetBlitCopyMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(nullptr);
    // The current sRGB setting is saved, switched off for the copy and restored at the end, so
    // later drawing is not affected.
    const bool srgbWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    const Corvex::FastPropertyName mainTex("_MainTex");
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int eye = 0; eye < 2; ++eye)
    {
        RenderTexture* texture = m_EyeTexture[eye];
        const bool bound = texture != nullptr && material->HasProperty(mainTex);
        if (bound)
            material->SetTexture(mainTex, texture);
        {
            // The saver lives in its own block, so the previous matrices return at the closing
            // brace, before the next eye is handled.
            GfxMatrixStateSaver matrices(device);
            LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
            // Eye 0 covers x from 0 to 0.5 and eye 1 from 0.5 to 1, over the full height.
            const float x0 = eye * 0.5f, x1 = x0 + 0.5f;
            // A negative texel height marks an image stored upside down, so the vertical texture
            // coordinates are swapped.
            const bool flipped = texture != nullptr && texture->GetTexelSizeY() < 0.0f;
            const float vBottom = flipped ? 1.0f : 0.0f, vTop = flipped ? 0.0f : 1.0f;
            for (int pass = 0; pass < material->GetPassCount(); ++pass)
            {
                const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader);
                // No channels means the pass could not be set up, so nothing is drawn for it.
                if (channels == nullptr)
                    continue;
                device.ImmediateBegin(kPrimitiveQuads, channels);
                device.ImmediateColor(1, 1, 1, 1);
                device.ImmediateTexCoordAll(0, vBottom, 0);
                device.ImmediateVertex(x0, 0, 0.1f);
                device.ImmediateTexCoordAll(0, vTop, 0);
                device.ImmediateVertex(x0, 1, 0.1f);
                device.ImmediateTexCoordAll(1, vTop, 0);
                device.ImmediateVertex(x1, 1, 0.1f);
                device.ImmediateTexCoordAll(1, vBottom, 0);
                device.ImmediateVertex(x1, 0, 0.1f);
                device.ImmediateEnd();
            }
        }
        // The copy material is shared, and the texture is about to go back to the pool, so the
        // material must not keep pointing to it.
        if (bound)
            material->SetTexture(mainTex, nullptr);
    }
    device.SetSRGBWrite(srgbWrite);
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        for (RenderTexture*& texture : m_EyeTexture)
            if (texture != nullptr)
                pool->ReleaseTempBuffer(texture);
    // Cleared even when there is no pool, so the next PrepareStereo requests new textures instead
    // of reusing released ones.
    m_EyeTexture[0] = m_EyeTexture[1] = nullptr;
}
