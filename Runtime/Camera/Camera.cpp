/*
 * Keeps a camera's view, projection and target state and turns it into matrices, pixel rectangles
 * and conversions between world, screen and viewport points. Setters store a value and raise dirty
 * flags; the const getters rebuild a matrix when it is next asked for, so view and projection feed
 * the world-to-clip matrix, and that feeds its inverse. Implicit flags say whether a value follows
 * the transform, lens or target, or was set by hand and must be left alone. Target changes also
 * pass through the aspect ratio and the render manager, which has to take the camera out and add
 * it again.
 */
#include "Runtime/Camera/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/RenderTexture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Camera, &Camera::InitializeClass, nullptr, &Camera::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
constexpr int kCameraAwakeLoadedFromDisk = 1;

// Without a graphics device the handle stays as its constructor leaves it, so cameras can be
// constructed before the device exists.
RenderSurfaceHandle CameraBackBufferColor()
{
    RenderSurfaceHandle h;
    if (IsGfxDeviceCreated())
        GetGfxDevice().GetBackBufferColorSurface(&h);
    return h;
}

RenderSurfaceHandle CameraBackBufferDepth()
{
    RenderSurfaceHandle h;
    if (IsGfxDeviceCreated())
        GetGfxDevice().GetBackBufferDepthSurface(&h);
    return h;
}

// With no hook installed there is one display, so only display index 0 passes the check in
// AddToManager.
int CameraDisplayCount()
{
    const CameraHooks& hooks = GetCameraHooks();
    return hooks.getDisplayCount != nullptr ? hooks.getDisplayCount() : 1;
}

// Either step can come back null: a camera may have no game object, or an object without a
// transform. Callers then use an identity view or a position at the origin.
Transform* CameraTransformOf(const Camera& camera)
{
    Velka::GameObject* go = camera.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}
} // namespace

Camera::Camera(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_TargetColorBufferCount(1)
    , m_TargetDisplay(0)
    , m_TargetEye(3)
    , m_ReplacementShader(0)
    , m_ClearFlags(kSkybox)
    , m_CullingMask(0xFFFFFFFFu)
    , m_EventMask(0xFFFFFFFFu)
    , m_Depth(0)
    , m_Velocity(0, 0, 0)
    , m_LastPosition(0, 0, 0)
    , m_OrthographicSize(5)
    , m_FieldOfView(60)
    , m_DepthOfView(0.5f)
    , m_DepthLevel(5)
    , m_NearClip(0.3f)
    , m_FarClip(1000)
    , m_RenderingPath(-1)
    , m_Aspect(1)
    , m_OpaqueSortMode(0)
    , m_TransparencySortMode(0)
    , m_DepthTextureMode(0)
    , m_DirtyWorldToCameraMatrix(true)
    , m_DirtyProjectionMatrix(true)
    , m_DirtyWorldToClipMatrix(true)
    , m_ImplicitWorldToCameraMatrix(true)
    , m_ImplicitProjectionMatrix(true)
    , m_ImplicitSkyboxProjection(true)
    , m_ImplicitAspect(true)
    , m_Orthographic(false)
    , m_OcclusionCulling(true)
    , m_LayerCullSpherical(false)
    , m_HDR(false)
    , m_UsingHDR(false)
    , m_IsRendering(false)
    , m_IsCulling(false)
    , m_ClearStencilAfterLightingPass(false)
    , m_StereoSeparation(0.022f)
    , m_StereoConvergence(10)
    , m_CameraType(1)
    , m_StereoMirrorMode(false)
    , m_RenderLoop(CreateRenderLoop(*this))
    , m_ShadowCache(CameraShadowCache::Create())
{
    m_WorldToCameraMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldToClipMatrix.SetIdentity();
    m_SkyboxProjectionMatrix.SetIdentity();
    // Only slot 0 names a surface at the start, matching the colour buffer count of 1. While that
    // slot is the back buffer, GetCameraTargetRect takes its size from the display or screen hooks
    // and not from a surface.
    m_TargetColorBuffers[0] = CameraBackBufferColor();
    m_TargetDepthBuffer = CameraBackBufferDepth();
    std::fill(std::begin(m_LayerCullDistances), std::end(m_LayerCullDistances), 0.0f);
    m_RenderEvents.Init(kRenderCameraEventCount);
}

Camera::~Camera()
{
    // Objects freed without their main-thread clean-up still drop their buffers.
    m_RenderEvents.Clear();
    DeleteRenderLoop(m_RenderLoop);
    CameraShadowCache::Destroy(m_ShadowCache);
}

// The cast is unchecked. It relies on InitializeClass registering this handler for the Camera
// class alone.
void Camera::TransformChangedMessage(Object* receiver, int, MessageData&) { static_cast<Camera*>(receiver)->TransformChanged(); }

void Camera::InitializeClass()
{
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Camera), kTransformChanged, &TransformChangedMessage, kTransformChanged.m_DataType);
}

// ---------------------------------------------------------------- life cycle

void Camera::Reset()
{
    // Only the camera's own defaults: the behaviour's enabled state survives a reset.
    m_NormalizedViewPortRect = Rectf(0, 0, 1, 1);
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 5.0f / 255.0f);
    m_Depth = 0;
    m_NearClip = 0.3f;
    m_FarClip = 1000;
    m_FieldOfView = 60;
    m_Aspect = 1;
    m_RenderingPath = -1;
    m_Orthographic = false;
    m_HDR = false;
    m_OpaqueSortMode = 0;
    m_TransparencySortMode = 0;
    m_OrthographicSize = 5;
    m_DepthOfView = 0.5f;
    m_DepthLevel = 5;
    m_ClearFlags = kSkybox;
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
}

// Brings loaded values into a usable range. The far test comes second because it builds on the
// corrected near plane: near 0.3 with far 0.2 gives far 0.31. The negated comparisons also catch
// NaN, which a plain "less than" would let through. An orthographic camera skips the near limit,
// so its near plane may be zero or negative.
void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, -1, 3);
    if (!m_Orthographic && !(m_NearClip >= 0.01f))
        m_NearClip = 0.01f;
    if (!(m_FarClip >= m_NearClip + 0.01f))
        m_FarClip = m_NearClip + 0.01f;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A camera that is already listed is taken out and added again so that the manager sees its
    // new values; a load from disk skips this. The manager is called directly, not through
    // AddToManager, so velocity and last position are kept.
    if ((int(mode) & kCameraAwakeLoadedFromDisk) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // Restarts the motion record at the present position, so that distance covered while the
    // camera was not listed does not remain in m_LastPosition.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    // A camera aimed at a display that is not there switches itself off: index 1 with one display
    // fails, index 0 passes. Widening both sides to 64 bits keeps the comparison signed whatever
    // the type of the member.
    if (int64_t(m_TargetDisplay) >= int64_t(CameraDisplayCount()))
        SetEnabled(false);
}

void Camera::RemoveFromManager()
{
    // The pointer form is used because the manager may already be gone when a camera is removed;
    // the other methods here that use the reference form need it to exist.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCamera(this);
}

void Camera::MainThreadCleanup()
{
    RemoveAllCommandBuffers();
    // Freed without being deactivated first (every object freed at once): the
    // render manager must not keep listing it, nor take the release of its
    // own target below for a texture pulled from under a live camera.
    RemoveFromManager();
    if (auto* target = dynamic_cast<RenderTexture*>(Object::IDToPointer(m_TargetTexture.GetInstanceID())))
        target->Release();
    CleanupAfterRendering(nullptr);
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------- setters

void Camera::SetLayerCullDistances(const float distances[32])
{
    // The byte count comes from the member array. The 32 in the parameter is not enforced by the
    // language, so the caller must really supply that many floats.
    std::memcpy(m_LayerCullDistances, distances, sizeof(m_LayerCullDistances));
}

void Camera::SetFov(float fov)
{
    // The value is stored as given; the limits in CheckConsistency are not applied by the lens
    // setters. None of them touches the implicit flags either, so while a hand-set projection is
    // in force the new value is kept but does not show in GetProjectionMatrix.
    m_FieldOfView = fov;
    DirtyProjection();
}

void Camera::SetNear(float n)
{
    m_NearClip = n;
    DirtyProjection();
}

void Camera::SetFar(float f)
{
    m_FarClip = f;
    DirtyProjection();
}

void Camera::SetOrthographicSize(float size)
{
    m_OrthographicSize = size;
    DirtyProjection();
}

void Camera::SetOrthographic(bool ortho)
{
    m_Orthographic = ortho;
    DirtyProjection();
}

// Fixing the aspect by hand clears the implicit flag, so later window, viewport and target changes
// leave it alone until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    DirtyProjection();
    m_ImplicitAspect = false;
}

// Derives the aspect from the clipped pixel rectangle and turns automatic tracking back on. On an
// 800 by 600 target, a viewport covering the left half is 400 by 600 and gives about 0.667. A
// rectangle with no height gives 1 instead of a division by zero. Internal callers test
// m_ImplicitAspect first, since calling this unconditionally would discard an aspect set by hand.
void Camera::ResetAspect()
{
    const Rectf r = GetCameraRect(true);
    m_Aspect = r.height != 0.0f ? r.width / r.height : 1.0f;
    DirtyProjection();
    m_ImplicitAspect = true;
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

// Converts pixels to fractions of the target: on an 800 by 600 target, the rectangle (400, 0, 400,
// 300) becomes (0.5, 0, 0.5, 0.5). A target without area cannot be divided by, so a
// default-constructed rectangle is passed on instead.
void Camera::SetScreenViewportRect(const Rectf& p)
{
    const Rectf t = GetCameraTargetRect();
    Rectf n;
    if (t.width > 0 && t.height > 0)
        n = Rectf((p.x - t.x) / t.width, (p.y - t.y) / t.height, p.width / t.width, p.height / t.height);
    SetNormalizedViewportRect(n);
}

void Camera::WindowSizeHasChanged()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // A listed camera is registered afresh under its new depth. Going through AddToManager also
    // zeroes the velocity, restarts the last position and repeats the display check, which may
    // disable the camera.
    if (IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& m)
{
    m_WorldToCameraMatrix = m;
    // GetWorldToCameraMatrix rebuilds only when the view is both implicit and dirty, so with this
    // flag cleared a moving transform no longer overwrites the matrix. The clip matrix still has
    // to be marked, because it was built from the old view.
    m_ImplicitWorldToCameraMatrix = false;
    m_DirtyWorldToClipMatrix = true;
}

void Camera::ResetWorldToCameraMatrix()
{
    m_ImplicitWorldToCameraMatrix = true;
    DirtyView();
}

void Camera::SetProjectionMatrix(const Matrix4x4f& m)
{
    m_ProjectionMatrix = m;
    m_ImplicitProjectionMatrix = false;
    m_DirtyWorldToClipMatrix = true;
    // An oblique near plane would bend the skybox; it keeps the last straight one.
    if (m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f)
    {
        m_SkyboxProjectionMatrix = m;
        m_ImplicitSkyboxProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    // Both flags go back together, so the skybox also stops using the last matrix set by hand and
    // follows the lens again.
    m_ImplicitProjectionMatrix = true;
    m_ImplicitSkyboxProjection = true;
    DirtyProjection();
}

void Camera::SetReplacementShader(int shaderInstanceID, const VelkaStr& tag)
{
    m_ReplacementShader = shaderInstanceID;
    m_ReplacementTag = tag;
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag.clear();
}

bool Camera::HasTarget() const
{
    // A stored reference counts even before its texture is loaded.
    return !m_TargetTexture.IsNull() || m_TargetBufferTextures[0] != 0;
}

RenderTexture* Camera::GetTargetBufferTexture(int index) const
{
    // Targets are held as instance IDs and looked up on each call, so a destroyed texture yields
    // null and not a dangling pointer. The index must be below kMaxSupportedRenderTargets.
    return dynamic_cast<RenderTexture*>(Object::IDToPointer(m_TargetBufferTextures[index]));
}

void Camera::SetTargetTextureID(int textureInstanceID)
{
    if (auto* texture = dynamic_cast<RenderTexture*>(Object::IDToPointer(textureInstanceID)))
    {
        SetTargetTexture(texture);
        return;
    }
    // The ID does not resolve to a render texture at the moment. It is stored all the same, with
    // the back buffer's surfaces in its place, and HasTarget then answers true for a nonzero ID.
    const RenderSurfaceHandle color = CameraBackBufferColor();
    SetTargetTextureBuffers(textureInstanceID, 1, &color, CameraBackBufferDepth(), nullptr);
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // A texture not created yet has no surfaces to name; the render creates
    // and activates it through the resolved reference.
    const bool surfaces = texture != nullptr && texture->IsCreated();
    const RenderSurfaceHandle color = surfaces ? texture->GetColorSurfaceHandle() : CameraBackBufferColor();
    const RenderSurfaceHandle depth = surfaces ? texture->GetDepthSurfaceHandle() : CameraBackBufferDepth();
    RenderTexture* const textures[1] = {texture};
    SetTargetTextureBuffers(texture != nullptr ? texture->GetInstanceID() : 0, 1, &color, depth, textures);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, RenderTexture* const* textures)
{
    SetTargetTextureBuffers(0, count, colors, depth, textures);
}

// All target setters end here. The order matters: the old state is read first, then the fields are
// replaced, then the aspect is derived from the new size, and last the camera is registered again.
// The count is clamped so that the fixed arrays cannot be overrun, and textures may be null, or
// hold nulls, for surfaces with no texture behind them.
void Camera::SetTargetTextureBuffers(int textureID, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                     RenderTexture* const* textures)
{
    count = std::clamp(count, 0, kMaxSupportedRenderTargets);
    // Setting the same target again is dropped early to avoid needless registration. A nonzero ID
    // is enough to tell; ID 0 is shared by the back buffer and by loose buffers, so there the
    // count, depth and each colour surface must match too.
    if (textureID == m_TargetTexture.GetInstanceID())
    {
        if (textureID != 0)
            return;
        bool same = count == m_TargetColorBufferCount && depth == m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = colors[i] == m_TargetColorBuffers[i];
        if (same)
            return;
    }
    RenderManager* manager = GetRenderManagerPtr();
    const bool wasCurrent = manager != nullptr && manager->GetCurrentCamera() == this;
    const bool hadTarget = HasTarget();
    m_TargetTexture.SetInstanceID(textureID);
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        // Slots past the count are cleared, so no surface or texture ID of an earlier, longer
        // target list lingers.
        m_TargetColorBuffers[i] = i < count ? colors[i] : RenderSurfaceHandle();
        m_TargetBufferTextures[i] = i < count && textures != nullptr && textures[i] != nullptr ? textures[i]->GetInstanceID() : 0;
    }
    m_TargetColorBufferCount = count;
    m_TargetDepthBuffer = depth;
    if (m_ImplicitAspect)
        ResetAspect();
    if (IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
        // Whether this camera was current was noted before the removal. It is made current again
        // only when it moves from one target to another; going to or from the back buffer leaves
        // the choice to the manager.
        if (wasCurrent && hadTarget && (textureID != 0 || m_TargetBufferTextures[0] != 0))
            GetRenderManager().SetCurrentCamera(this);
    }
}

void Camera::GetTemporarySettings(CameraTemporarySettings& out) const
{
    out.renderingPath = m_RenderingPath;
    out.fieldOfView = m_FieldOfView;
    out.aspect = m_Aspect;
    out.implicitAspect = m_ImplicitAspect;
}

void Camera::SetTemporarySettings(const CameraTemporarySettings& s)
{
    m_RenderingPath = s.renderingPath;
    m_FieldOfView = s.fieldOfView;
    // The aspect is written directly because SetAspect would clear the implicit flag, and the
    // saved flag has to come back with its value.
    m_Aspect = s.aspect;
    m_ImplicitAspect = s.implicitAspect;
    DirtyProjection();
}

// Copies the matrices as they are, without refreshing them, so an implicit one may be out of date.
// That does no harm because RestoreMatrixState marks them dirty.
void Camera::SaveMatrixState(MatrixState& out) const
{
    out.worldToCamera = m_WorldToCameraMatrix;
    out.projection = m_ProjectionMatrix;
    out.skyboxProjection = m_SkyboxProjectionMatrix;
    out.implicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    out.implicitProjection = m_ImplicitProjectionMatrix;
    out.implicitSkyboxProjection = m_ImplicitSkyboxProjection;
}

void Camera::RestoreMatrixState(const MatrixState& s)
{
    m_WorldToCameraMatrix = s.worldToCamera;
    m_ProjectionMatrix = s.projection;
    m_SkyboxProjectionMatrix = s.skyboxProjection;
    m_ImplicitWorldToCameraMatrix = s.implicitWorldToCamera;
    m_ImplicitProjectionMatrix = s.implicitProjection;
    m_ImplicitSkyboxProjection = s.implicitSkyboxProjection;
    // Marking everything dirty suits both kinds of matrix: implicit ones are rebuilt from the
    // present transform and lens, while those set by hand survive because their getters ignore the
    // dirty flag.
    m_DirtyWorldToCameraMatrix = m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true;
}

void Camera::TransformChanged() { DirtyView(); }

// Copies position and rotation in world space but scale in local space, and does so only when both
// cameras have a transform. The transform goes first because moving it can mark this camera's view
// dirty; the matrices and flags copied afterwards then replace that state as a matching set.
void Camera::CopyFrom(const Camera& o)
{
    Transform* mine = CameraTransformOf(*this);
    Transform* theirs = CameraTransformOf(o);
    if (mine != nullptr && theirs != nullptr)
    {
        mine->SetLocalScale(theirs->GetLocalScale());
        mine->SetPosition(theirs->GetPosition());
        mine->SetRotation(Normalize(theirs->GetRotation()));
        GetGameObject().SetLayer(o.GetGameObject().GetLayer());
    }
    m_ClearFlags = o.m_ClearFlags;
    m_BackGroundColor = o.m_BackGroundColor;
    m_NormalizedViewPortRect = o.m_NormalizedViewPortRect;
    m_CullingMask = o.m_CullingMask;
    m_EventMask = o.m_EventMask;
    m_Depth = o.m_Depth;
    m_Velocity = o.m_Velocity;
    m_LastPosition = o.m_LastPosition;
    m_OrthographicSize = o.m_OrthographicSize;
    m_FieldOfView = o.m_FieldOfView;
    m_DepthOfView = o.m_DepthOfView;
    m_DepthLevel = o.m_DepthLevel;
    m_NearClip = o.m_NearClip;
    m_FarClip = o.m_FarClip;
    m_Aspect = o.m_Aspect;
    m_WorldToCameraMatrix = o.m_WorldToCameraMatrix;
    m_ProjectionMatrix = o.m_ProjectionMatrix;
    m_WorldToClipMatrix = o.m_WorldToClipMatrix;
    // The inverse itself is not copied, so it must be worked out again from the copied clip
    // matrix.
    m_DirtyClipToWorldMatrix = true;
    m_DirtyWorldToCameraMatrix = o.m_DirtyWorldToCameraMatrix;
    m_DirtyProjectionMatrix = o.m_DirtyProjectionMatrix;
    m_DirtyWorldToClipMatrix = o.m_DirtyWorldToClipMatrix;
    m_ImplicitWorldToCameraMatrix = o.m_ImplicitWorldToCameraMatrix;
    m_ImplicitAspect = o.m_ImplicitAspect;
    m_Orthographic = o.m_Orthographic;
    m_TargetTexture = o.m_TargetTexture;
    m_TargetColorBufferCount = o.m_TargetColorBufferCount;
    std::copy(std::begin(o.m_TargetColorBuffers), std::end(o.m_TargetColorBuffers), std::begin(m_TargetColorBuffers));
    m_TargetDepthBuffer = o.m_TargetDepthBuffer;
    std::copy(std::begin(o.m_TargetBufferTextures), std::end(o.m_TargetBufferTextures), std::begin(m_TargetBufferTextures));
    m_CurrentTargetTexture = o.m_CurrentTargetTexture;
    m_ReplacementShader = o.m_ReplacementShader;
    m_ReplacementTag = o.m_ReplacementTag;
    m_DepthTextureMode = o.m_DepthTextureMode;
    m_ClearStencilAfterLightingPass = o.m_ClearStencilAfterLightingPass;
    m_StereoSeparation = o.m_StereoSeparation;
    m_StereoConvergence = o.m_StereoConvergence;
    m_StereoMirrorMode = o.m_StereoMirrorMode;
    m_TargetDisplay = o.m_TargetDisplay;
    m_TargetEye = o.m_TargetEye;
    m_RenderingPath = o.m_RenderingPath;
    std::copy(std::begin(o.m_LayerCullDistances), std::end(o.m_LayerCullDistances), std::begin(m_LayerCullDistances));
    m_OpaqueSortMode = o.m_OpaqueSortMode;
    m_TransparencySortMode = o.m_TransparencySortMode;
    m_LayerCullSpherical = o.m_LayerCullSpherical;
    m_OcclusionCulling = o.m_OcclusionCulling;
    m_ImplicitProjectionMatrix = o.m_ImplicitProjectionMatrix;
    m_CameraType = o.m_CameraType;
}

// Begin and end form a half-open range of eye indices, with bit 1 of m_TargetEye for eye 0 and bit
// 2 for eye 1. A value of 3 gives 0 to 2, 1 gives 0 to 1, 2 gives 1 to 2, and 0 gives the empty
// range 1 to 1. Mirror mode overrides the mask and renders eye 0 alone.
int Camera::GetStereoEyeBegin() const { return (m_StereoMirrorMode || (m_TargetEye & 1) != 0) ? 0 : 1; }

int Camera::GetStereoEyeEnd() const { return (!m_StereoMirrorMode && (m_TargetEye & 2) != 0) ? 2 : 1; }

void Camera::AddImageFilter(const ImageFilter& filter) { GetRenderLoopImageFilters(*m_RenderLoop).AddImageFilter(filter); }
void Camera::RemoveImageFilter(const ImageFilter& filter) { GetRenderLoopImageFilters(*m_RenderLoop).RemoveImageFilter(filter); }

void Camera::InvokeRenderEventCB(int event, Corvex::ShaderPassContext& context)
{
    ExecuteCommandBuffersForEvent(m_RenderEvents, event, context);
}

// ---------------------------------------------------------------- matrices

const Matrix4x4f& Camera::GetWorldToCameraMatrix() const
{
    if (m_ImplicitWorldToCameraMatrix && m_DirtyWorldToCameraMatrix)
    {
        const Transform* transform = CameraTransformOf(*this);
        if (transform != nullptr)
            m_WorldToCameraMatrix = transform->GetWorldToLocalMatrixNoScale();
        else
            m_WorldToCameraMatrix.SetIdentity();
        // Scale(1, 1, -1) × M is M with its third row negated.
        for (int c = 0; c < 4; ++c)
            m_WorldToCameraMatrix.Get(2, c) = -m_WorldToCameraMatrix.Get(2, c);
        m_DirtyWorldToCameraMatrix = false;
    }
    return m_WorldToCameraMatrix;
}

Matrix4x4f Camera::GetCameraToWorldMatrix() const
{
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    Matrix4x4f out;
    if (m_ImplicitWorldToCameraMatrix)
    {
        // A view made from the transform is rigid (rotation, translation and
        // the z flip): its inverse is the transposed rotation.
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) = view.Get(c, r);
            // The translation is the negated product of the transposed rotation and the view's
            // translation. For an unrotated camera at z = 5 the view's third row is (0, 0, -1, 5),
            // which gives -(-1 × 5) = 5, the camera's position.
            out.Get(r, 3) = -(view.Get(0, r) * view.Get(0, 3) + view.Get(1, r) * view.Get(1, 3) + view.Get(2, r) * view.Get(2, 3));
            out.Get(3, r) = 0.0f;
        }
        out.Get(3, 3) = 1.0f;
        return out;
    }
    // Views are affine unless set otherwise: the cheaper inverse gives the same matrix.
    const bool affine = view.Get(3, 0) == 0.0f && view.Get(3, 1) == 0.0f && view.Get(3, 2) == 0.0f && view.Get(3, 3) == 1.0f;
    // The cheaper inverse can report failure; the full one then fills the result, as it also does
    // for views that are not affine.
    if (!affine || !InvertMatrix4x4General3D(view.m_Data, out.m_Data))
        Matrix4x4f::Invert_Full(view, out);
    return out;
}

void Camera::GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const { GetImplicitProjectionMatrix(nearPlane, m_FarClip, out); }

void Camera::GetImplicitProjectionMatrix(float nearPlane, float farPlane, Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        // The orthographic size is half the height of the view: size 5 with aspect 2 spans -10 to
        // 10 across and -5 to 5 upwards.
        const float s = m_OrthographicSize;
        const float a = m_Aspect;
        out.SetOrtho(-s * a, s * a, -s, s, nearPlane, farPlane);
    }
    else
        out.SetPerspective(m_FieldOfView, m_Aspect, nearPlane, farPlane);
}

const Matrix4x4f& Camera::GetProjectionMatrix() const
{
    if (m_ImplicitProjectionMatrix && m_DirtyProjectionMatrix)
    {
        GetImplicitProjectionMatrix(m_NearClip, m_FarClip, m_ProjectionMatrix);
        m_DirtyProjectionMatrix = false;
    }
    return m_ProjectionMatrix;
}

// Moves a hand-set projection to another near plane while keeping its angles and off-centre shift.
// The extents are read back from the matrix at m_NearClip and scaled by k. With a near clip of 1,
// a first diagonal entry of 1 and no shift, the width is 2, running from -1 to 1; for a near plane
// of 0.1 it runs from -0.1 to 0.1.
void Camera::GetSkyboxProjectionMatrix(float nearPlane, Matrix4x4f& out) const
{
    if (m_ImplicitSkyboxProjection)
    {
        GetImplicitProjectionMatrix(nearPlane, m_FarClip, out);
        return;
    }
    const Matrix4x4f& p = m_SkyboxProjectionMatrix;
    const float n = m_NearClip;
    const float w = 2.0f * n / p.Get(0, 0);
    const float h = 2.0f * n / p.Get(1, 1);
    const float cx = (p.Get(0, 2) + 1.0f) * 0.5f;
    const float cy = (p.Get(1, 2) + 1.0f) * 0.5f;
    const float k = nearPlane / n;
    out.SetPerspective((cx - 1.0f) * w * k, cx * w * k, cy * h * k, (cy - 1.0f) * h * k, nearPlane, m_FarClip);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix() const
{
    if (m_DirtyWorldToClipMatrix)
    {
        m_WorldToClipMatrix = GetProjectionMatrix() * GetWorldToCameraMatrix();
        m_DirtyWorldToClipMatrix = false;
        // The inverse is only marked here and computed when GetClipToWorldMatrix needs it, so
        // cameras that never convert from the screen do not pay for it.
        m_DirtyClipToWorldMatrix = true;
    }
    return m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out) const
{
    // This call must come before the flag is tested, because rebuilding the clip matrix is what
    // raises the flag. Tested first, a stale inverse could be returned.
    const Matrix4x4f& worldToClip = GetWorldToClipMatrix();
    if (m_DirtyClipToWorldMatrix)
    {
        Matrix4x4f::Invert_Full(worldToClip, m_ClipToWorldMatrix);
        m_DirtyClipToWorldMatrix = false;
    }
    out = m_ClipToWorldMatrix;
}

namespace
{
// Off-centre or oblique: the planes cannot be read back from the matrix.
bool CameraHasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

Vector3f CameraXYZ(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
} // namespace

// Reads the near distance out of a hand-set matrix: the sum of its last two rows is the near
// plane, and its offset over the length of its normal is the distance. With planes at 1 and 3
// those rows are (0, 0, -2, -3) and (0, 0, -1, 0); their sum (0, 0, -3, -3) gives 3 / 3 = 1.
float Camera::GetProjectionNear() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || CameraHasOffDiagonal3x3(m))
        return m_NearClip;
    const Vector4f r2 = m.GetRow(2), r3 = m.GetRow(3);
    return -(r3.w + r2.w) / Magnitude(CameraXYZ(r3 + r2));
}

// Uses the difference of the rows where GetProjectionNear uses the sum. With the same planes at 1
// and 3 it is (0, 0, 1, 3), giving 3 / 1 = 3.
float Camera::GetProjectionFar() const
{
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m_ImplicitProjectionMatrix || CameraHasOffDiagonal3x3(m))
        return m_FarClip;
    const Vector4f r2 = m.GetRow(2), r3 = m.GetRow(3);
    return (r3.w - r2.w) / Magnitude(CameraXYZ(r3 - r2));
}

Vector3f Camera::GetPosition() const
{
    const Transform* transform = CameraTransformOf(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// ---------------------------------------------------------------- rectangles

Rectf Camera::GetCameraTargetRect() const
{
    const RenderSurfaceBase* color = m_TargetColorBuffers[0].object;
    if (color != nullptr && !color->backBuffer)
        return Rectf(0, 0, float(color->width), float(color->height));
    const CameraHooks& hooks = GetCameraHooks();
    int w = 0, h = 0;
    if (m_TargetDisplay != 0 && hooks.getDisplaySize != nullptr && hooks.getDisplaySize(int(m_TargetDisplay), &w, &h))
        return Rectf(0, 0, float(w), float(h));
    // A failed display query may have written to these, so they are cleared before the screen is
    // asked.
    w = h = 0;
    if (hooks.getScreenSize != nullptr)
        hooks.getScreenSize(&w, &h);
    return Rectf(0, 0, float(w), float(h));
}

namespace
{
// Scales the normalized rectangle to the target and cuts it at the target's edges. Right and top
// are taken before left and bottom are clamped, so an overhang shortens the rectangle and does not
// shift it: x -0.25 with width 0.5 on an 800 wide target runs from -200 to 200 and ends as 0 to
// 200. One wholly outside gets zero size, not a negative one.
Rectf CameraRectWithin(const Rectf& t, const Rectf& n)
{
    float left = n.x * t.width + t.x;
    float bottom = n.y * t.height + t.y;
    float right = left + n.width * t.width;
    float top = bottom + n.height * t.height;
    left = std::max(left, t.x);
    bottom = std::max(bottom, t.y);
    right = std::min(right, t.x + t.width);
    top = std::min(top, t.y + t.height);
    return Rectf(left, bottom, std::max(right - left, 0.0f), std::max(top - bottom, 0.0f));
}

bool SameRect(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
} // namespace

// The argument is ignored; either value gives the same rectangle.
Rectf Camera::GetCameraRect(bool) const { return CameraRectWithin(GetCameraTargetRect(), m_NormalizedViewPortRect); }

// The rounded rectangle is remembered together with the two rectangles it came from, so a changed
// target or viewport is noticed by comparison and no setter has to reset the memo.
RectT<int> Camera::GetScreenViewportRectInt() const
{
    // NaN never compares equal, so such rectangles are worked out each time.
    const Rectf t = GetCameraTargetRect();
    if (!SameRect(t, m_ViewportMemoTarget) || !SameRect(m_NormalizedViewPortRect, m_ViewportMemoNormalized))
    {
        m_ViewportMemo = RoundRectToInt(CameraRectWithin(t, m_NormalizedViewPortRect));
        m_ViewportMemoTarget = t;
        m_ViewportMemoNormalized = m_NormalizedViewPortRect;
    }
    return m_ViewportMemo;
}

// ---------------------------------------------------------------- conversions

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, bool* ok) const
{
    Vector3f out;
    if (m_ImplicitWorldToCameraMatrix)
    {
        // A rigid view: the distance in front is minus the view-space z, no inverse needed.
        const Matrix4x4f& clip = GetWorldToClipMatrix();
        const Matrix4x4f& view = GetWorldToCameraMatrix();
        const float w = clip.Get(3, 0) * p.x + clip.Get(3, 1) * p.y + clip.Get(3, 2) * p.z + clip.Get(3, 3);
        // A w near zero means the point lies in the plane through a perspective camera, where the
        // division has no meaning; the result is then zero and ok is false. A point behind the
        // camera still succeeds and shows itself by a negative z.
        const bool done = std::fabs(w) > 1.0e-7f;
        if (done)
        {
            const RectT<int> r = GetScreenViewportRectInt();
            const float invW = 1.0f / w;
            out.x = ((clip.Get(0, 0) * p.x + clip.Get(0, 1) * p.y + clip.Get(0, 2) * p.z + clip.Get(0, 3)) * invW + 1.0f) * float(r.width) *
                        0.5f +
                    float(r.x);
            out.y = ((clip.Get(1, 0) * p.x + clip.Get(1, 1) * p.y + clip.Get(1, 2) * p.z + clip.Get(1, 3)) * invW + 1.0f) *
                        float(r.height) * 0.5f +
                    float(r.y);
            out.z = -(view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z + view.Get(2, 3));
        }
        else
            out = Vector3f(0, 0, 0);
        if (ok != nullptr)
            *ok = done;
        return out;
    }
    // A view set by hand may scale or shear, so its z cannot be taken as a distance; the shared
    // helper gets the real camera-to-world matrix instead.
    const bool done = WorldToScreenPointWithMatrices(p, GetCameraToWorldMatrix(), GetWorldToClipMatrix(), GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = done;
    return out;
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p, bool* ok) const
{
    // This conversion needs both inverses, and the z of the input is the distance from the camera,
    // the same quantity WorldToScreenPoint returns in z.
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    Vector3f out;
    const bool done = ScreenToWorldPointWithMatrices(p, GetCameraToWorldMatrix(), clipToWorld, GetScreenViewportRectInt(), out);
    if (ok != nullptr)
        *ok = done;
    return out;
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& p) const
{
    const Rectf r = GetCameraRect(true);
    // A zero-size rectangle would give infinities that scripts feed back into positions.
    if (r.width == 0.0f || r.height == 0.0f)
        return Vector3f(0, 0, p.z);
    return Vector3f((p.x - r.x) / r.width, (p.y - r.y) / r.height, p.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& v) const
{
    const Rectf r = GetCameraRect(true);
    return Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& p) const { return ScreenToViewportPoint(WorldToScreenPoint(p)); }

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v) const { return ScreenToWorldPoint(ViewportToScreenPoint(v)); }

Ray Camera::ScreenPointToRay(const Vector2f& p) const
{
    Matrix4x4f clipToWorld;
    GetClipToWorldMatrix(clipToWorld);
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const RectT<int> rect = GetScreenViewportRectInt();
    Vector3f origin;
    Ray ray;
    if (ScreenToWorldPointWithMatrices(Vector3f(p.x, p.y, m_NearClip), cameraToWorld, clipToWorld, rect, origin))
    {
        // Orthographic rays are parallel, so the direction is the camera's viewing axis, negative
        // z, and only the origin depends on the pixel.
        if (m_Orthographic)
        {
            ray.m_Origin = origin;
            ray.m_Direction = Normalize(-cameraToWorld.GetAxisZ());
            return ray;
        }
        Vector3f farPoint;
        // A perspective ray runs from the pixel's point on the near plane through the same pixel
        // 1000 units deeper. The difference of the two points gives the direction for off-centre
        // projections as well.
        if (ScreenToWorldPointWithMatrices(Vector3f(p.x, p.y, m_NearClip + 1000.0f), cameraToWorld, clipToWorld, rect, farPoint))
        {
            ray.m_Origin = origin;
            ray.m_Direction = Normalize(farPoint - origin);
            return ray;
        }
    }
    // Reached when a conversion fails, for instance with a matrix that cannot be inverted. The ray
    // then starts at the camera and points along world z, whatever way the camera faces.
    ray.m_Origin = GetPosition();
    ray.m_Direction = Vector3f(0, 0, 1);
    return ray;
}

Ray Camera::ViewportPointToRay(const Vector2f& v) const
{
    const Rectf r = GetCameraRect(true);
    return ScreenPointToRay(Vector2f(r.x + v.x * r.width, r.y + v.y * r.height));
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v) const
{
    const float t = (v.z - m_NearClip) / m_FarClip;
    const Vector3f ndc(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * t - 1.0f);
    Matrix4x4f inverse;
    Matrix4x4f::Invert_Full(GetProjectionMatrix(), inverse);
    // The third component is left at zero because the result takes its z from the input; only x, y
    // and the divisor w are needed.
    const Vector4f q(inverse.Get(0, 0) * ndc.x + inverse.Get(0, 1) * ndc.y + inverse.Get(0, 2) * ndc.z + inverse.Get(0, 3),
                     inverse.Get(1, 0) * ndc.x + inverse.Get(1, 1) * ndc.y + inverse.Get(1, 2) * ndc.z + inverse.Get(1, 3), 0.0f,
                     inverse.Get(3, 0) * ndc.x + inverse.Get(3, 1) * ndc.y + inverse.Get(3, 2) * ndc.z + inverse.Get(3, 3));
    if (std::fabs(q.w) > 1.0e-7f)
        return Vector3f(q.x / q.w, q.y / q.w, v.z);
    return Vector3f(0, 0, v.z);
}

// Measures the width of the view at a distance by converting the two lower corners of the camera
// rectangle to world space. An orthographic camera of size 5 and aspect 2 gives 20 at any
// distance; with a perspective camera the width grows with the distance.
float Camera::PlaneWorldSpaceLength(float distance) const
{
    const Rectf r = GetCameraRect(true);
    const Vector3f a = ScreenToWorldPoint(Vector3f(r.x, r.y, distance));
    const Vector3f b = ScreenToWorldPoint(Vector3f(r.x + r.width, r.y, distance));
    return Magnitude(b - a);
}

float Camera::CalculateFarPlaneWorldSpaceLength() const { return PlaneWorldSpaceLength(m_FarClip); }

float Camera::CalculateNearPlaneWorldSpaceLength() const { return PlaneWorldSpaceLength(m_NearClip); }
