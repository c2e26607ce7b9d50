#pragma once
// Camera (class 20): renders a view of the scene. Keeps its view,
// projection and world-to-clip matrices cached and rebuilt on first read
// after a change, answers its pixel rectangles and the conversions between
// world, camera, viewport and screen points, and registers with the render
// manager's camera lists by depth while it is enabled and active.
// Threading: main thread only.
// Ownership: the camera owns its one-frame renderer list and its
// command-buffer lists; targets are referenced, never owned.
// Errors: setters store what they are given; out-of-range loaded values are
// repaired only by CheckConsistency. Conversions that meet a homogeneous w
// too close to 0 answer (0, 0, 0).
#include <cstdint>
#include <vector>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class CameraShadowCache;
class RenderingCommandBuffer;
class RenderTexture;
struct ImageFilter;
struct RenderLoop;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
class Material;
}

// The stored reference to a render texture (class 84), kept by instance ID
// and resolved when the camera renders (a reference to anything else, or to
// nothing, is the screen).
struct RenderTextureRef
{
    static const char* GetPPtrTypeString() { return "PPtr<RenderTexture>"; }
    static constexpr int GetClassIDStatic() { return 84; }
};

// The culling mask's stored form: a "BitField" of version 2. A version-1
// mask with layer 5 set had 16 layers; its upper half is set on reading.
struct CameraBitField
{
    uint32_t& bits;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
        if (transfer.IsOldVersion(1) && (bits & (1u << 5)) != 0)
            bits |= 0xFFFF0000u;
    }
};

struct CameraColorField
{
    ColorRGBAf& c;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r");
        transfer.Transfer(c.g, "g");
        transfer.Transfer(c.b, "b");
        transfer.Transfer(c.a, "a");
    }
};

struct CameraRectField
{
    Rectf& r;
    static constexpr const char* GetTypeString() { return "Rectf"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

struct CameraTemporarySettings
{
    int renderingPath;
    float fieldOfView;
    float aspect;
    bool implicitAspect;
};

constexpr int kRenderCameraEventCount = 23;

// The flags of Camera::Render, DoRender and SetupRender.
enum CameraRenderFlag : int
{
    kRenderFlagEvenIfDisabled = 1,
    kRenderFlagSetRenderTarget = 2,
    kRenderFlagPrepareImageFilters = 4,
    kRenderFlagStandalone = 8,
    kRenderFlagSecondImageFilterTarget = 0x10,
    kRenderFlagNoScriptCallbacks = 0x20,
    kRenderFlagKeepIntermediateRenderers = 0x40,
    kRenderFlagDontSetMatrices = 0x200,
};

// The snapshot one render uses.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f position;
    float fieldOfView;
    float aspect;
};

using CameraCustomRenderFunction = void (*)(Camera& camera, RenderLoop& loop, CullResults& results);

class Camera : public Behaviour
{
    REGISTER_DERIVED_CLASS(Camera, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum ClearMode : unsigned int
    {
        kSkybox = 1,
        kSolidColor = 2,
        kDepthOnly = 3,
        kDontClear = 4,
    };

    struct MatrixState
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f projection;
        Matrix4x4f skyboxProjection;
        bool implicitWorldToCamera;
        bool implicitProjection;
        bool implicitSkyboxProjection;
    };

    Camera(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Plain accessors.
    float GetFov() const { return m_FieldOfView; }
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetAspect() const { return m_Aspect; }
    float GetDepth() const { return m_Depth; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    void SetBackgroundColor(const ColorRGBAf& c) { m_BackGroundColor = c; }
    unsigned int GetClearFlags() const { return m_ClearFlags; }
    void SetClearFlags(unsigned int flags) { m_ClearFlags = flags; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    uint32_t GetEventMask() const { return m_EventMask; }
    void SetEventMask(uint32_t mask) { m_EventMask = mask; }
    float GetDepthOfView() const { return m_DepthOfView; }
    void SetDepthOfView(float v) { m_DepthOfView = v; }
    float GetDepthLevel() const { return m_DepthLevel; }
    void SetDepthLevel(float v) { m_DepthLevel = v; }
    bool GetHDR() const { return m_HDR; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    bool GetUsingHDR() const { return m_UsingHDR; }
    int GetRenderingPath() const { return m_RenderingPath; }
    void SetRenderingPath(int path) { m_RenderingPath = path; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    bool GetUseOcclusionCulling() const { return m_OcclusionCulling; }
    void SetUseOcclusionCulling(bool use) { m_OcclusionCulling = use; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    bool IsImplicitWorldToCameraMatrix() const { return m_ImplicitWorldToCameraMatrix; }
    bool IsImplicitProjectionMatrix() const { return m_ImplicitProjectionMatrix; }
    bool IsImplicitAspect() const { return m_ImplicitAspect; }
    RenderSurfaceHandle GetTargetColorBuffer() const { return m_TargetColorBuffers[0]; }
    RenderSurfaceHandle GetTargetDepthBuffer() const { return m_TargetDepthBuffer; }
    int GetTargetColorBufferCount() const { return m_TargetColorBufferCount; }
    const float* GetLayerCullDistances() const { return m_LayerCullDistances; }
    void SetLayerCullDistances(const float distances[32]);
    bool GetLayerCullSpherical() const { return m_LayerCullSpherical; }
    void SetLayerCullSpherical(bool spherical) { m_LayerCullSpherical = spherical; }
    int GetOpaqueSortMode() const { return m_OpaqueSortMode; }
    void SetOpaqueSortMode(int mode) { m_OpaqueSortMode = mode; }
    int GetTransparencySortMode() const { return m_TransparencySortMode; }
    void SetTransparencySortMode(int mode) { m_TransparencySortMode = mode; }
    unsigned int GetDepthTextureMode() const { return m_DepthTextureMode; }
    void SetDepthTextureMode(unsigned int mode) { m_DepthTextureMode = mode; }
    bool GetClearStencilAfterLightingPass() const { return m_ClearStencilAfterLightingPass; }
    void SetClearStencilAfterLightingPass(bool clear) { m_ClearStencilAfterLightingPass = clear; }
    bool GetStereoMirrorMode() const { return m_StereoMirrorMode; }
    void SetStereoMirrorMode(bool mirror) { m_StereoMirrorMode = mirror; }
    float GetStereoSeparation() const { return m_StereoSeparation; }
    void SetStereoSeparation(float s) { m_StereoSeparation = s; }
    float GetStereoConvergence() const { return m_StereoConvergence; }
    void SetStereoConvergence(float c) { m_StereoConvergence = c; }
    unsigned int GetTargetDisplay() const { return m_TargetDisplay; }
    void SetTargetDisplay(unsigned int display) { m_TargetDisplay = display; }
    int GetTargetEye() const { return m_TargetEye; }
    void SetTargetEye(int eye) { m_TargetEye = eye; }
    int GetCameraType() const { return m_CameraType; }
    void SetCameraType(int type) { m_CameraType = type; }
    bool IsCurrentlyRendering() const { return m_IsRendering; }
    int GetReplacementShader() const { return m_ReplacementShader; }
    VelkaStr GetReplacementShaderTag() const { return m_ReplacementTag; }
    PPtr<RenderTextureRef> GetTargetTexture() const { return m_TargetTexture; }

    // Setters with side effects.
    void SetFov(float fov);
    void SetNear(float n);
    void SetFar(float f);
    void SetOrthographicSize(float size);
    void SetOrthographic(bool ortho);
    void SetAspect(float aspect);
    void ResetAspect();
    void SetNormalizedViewportRect(const Rectf& rect);
    void SetScreenViewportRect(const Rectf& pixels);
    void WindowSizeHasChanged();
    void SetDepth(float depth);
    void SetWorldToCameraMatrix(const Matrix4x4f& m);
    void ResetWorldToCameraMatrix();
    void SetProjectionMatrix(const Matrix4x4f& m);
    void ResetProjectionMatrix();
    // The shader's instance ID (0 for none) and the tag.
    void SetReplacementShader(int shaderInstanceID, const VelkaStr& tag);
    void ResetReplacementShader();
    // A texture reference by instance ID (0: back to the screen).
    void SetTargetTextureID(int textureInstanceID);
    // The texture's colour and depth surfaces (null: the back buffer's).
    void SetTargetTexture(RenderTexture* texture);
    // Explicit surfaces; textures (optional, count entries) are the render
    // textures they belong to, null for the screen.
    void SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                          RenderTexture* const* textures = nullptr);
    // The render texture of explicit buffer index (null for the screen or a texture since destroyed).
    RenderTexture* GetTargetBufferTexture(int index) const;
    void GetTemporarySettings(CameraTemporarySettings& out) const;
    void SetTemporarySettings(const CameraTemporarySettings& settings);
    void SaveMatrixState(MatrixState& out) const;
    void RestoreMatrixState(const MatrixState& state);
    void TransformChanged();
    void CopyFrom(const Camera& other);

    // The render loop's image filters ("OnRenderImage" scripts).
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);

    // Stereo: the eyes rendered are [begin, end).
    int GetStereoEyeBegin() const;
    int GetStereoEyeEnd() const;

    // Command buffers per render event, in the order added; each entry
    // holds one reference. The event must be below kRenderCameraEventCount
    // (the script bindings check it).
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer) { m_RenderEvents.Add(event, buffer); }
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer) { m_RenderEvents.Remove(event, buffer); }
    void RemoveCommandBuffers(int event) { m_RenderEvents.RemoveAll(event); }
    void RemoveAllCommandBuffers() { m_RenderEvents.Clear(); }
    const CommandBufferEventLists::List& GetCommandBuffers(int event) const { return m_RenderEvents.Get(event); }
    int GetCommandBufferCount() const { return m_RenderEvents.Count(); }
    CommandBufferEventLists& GetCommandBufferEventLists() { return m_RenderEvents; }
    // The shadow maps rendered for this camera's current render, by light.
    CameraShadowCache& GetShadowCache() { return *m_ShadowCache; }
    // Replays the buffers of the event in list order.
    void InvokeRenderEventCB(int event, Corvex::ShaderPassContext& context);

    // Matrices.
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    void GetImplicitProjectionMatrix(float nearPlane, Matrix4x4f& out) const;
    void GetImplicitProjectionMatrix(float nearPlane, float farPlane, Matrix4x4f& out) const;
    void GetSkyboxProjectionMatrix(float nearPlane, Matrix4x4f& out) const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    void GetClipToWorldMatrix(Matrix4x4f& out) const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    Vector3f GetPosition() const;

    // Pixel rectangles.
    Rectf GetCameraTargetRect() const;
    Rectf GetCameraRect(bool zeroOrigin = true) const;
    Rectf GetScreenViewportRect() const { return GetCameraRect(true); }
    Rectf GetPhysicalViewportRect() const { return GetCameraRect(false); }
    RectT<int> GetScreenViewportRectInt() const;
    Rectf GetRenderRectangle() const { return GetCameraRect(true); }

    // Conversions.
    Vector3f WorldToScreenPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f ScreenToWorldPoint(const Vector3f& p, bool* ok = nullptr) const;
    Vector3f WorldToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToWorldPoint(const Vector3f& p) const;
    Vector3f ScreenToViewportPoint(const Vector3f& p) const;
    Vector3f ViewportToScreenPoint(const Vector3f& p) const;
    Ray ScreenPointToRay(const Vector2f& p) const;
    Ray ViewportPointToRay(const Vector2f& p) const;
    Vector3f ViewportToCameraPoint(const Vector3f& p) const;
    float CalculateFarPlaneWorldSpaceLength() const;
    float CalculateNearPlaneWorldSpaceLength() const;

    // Culling. The results stay not valid when the camera may not cull.
    void Cull(CullResults& results);
    // With a shader, it replaces the camera's own; an empty tag is none.
    void StandaloneCull(Shader* shader, const VelkaStr& tag, CullResults& results);
    void CustomCull(const CameraCullingParameters& params, CullResults& results);
    void PrepareCullingParameters(const CameraCullingParameters& params, int renderingPath, CullResults& results);
    void CalculateCullingParameters(CullingParameters& p) const;
    void CalculateCustomCullingParameters(CullingParameters& p, const Plane* planes, int count) const;
    void CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float farDistance, float& baseFarDistance, bool force,
                                float stereoSeparation) const;
    void CalculateFarCullDistances(float out[32], float baseFarDistance) const;
    float CalculateShadowDistance() const;
    // The player setting for -1 (forward while none is loaded); the
    // deferred paths only where the device and the projection allow them.
    int CalculateRenderingPath() const;

    // Rendering. Render draws nothing for results that are not valid.
    void Render(CullResults& results, Corvex::ShaderPassContext& context, const CameraRenderingParams* params, int flags);
    void Render(CullResults& results, Corvex::ShaderPassContext& context, int flags) { Render(results, context, nullptr, flags); }
    // Culls once and renders every eye through the VR device (nothing
    // without one); ends on the back buffer with the last eye's field of
    // view and an explicit aspect.
    void RenderStereo(int flags);
    bool IsRenderingStereo() const { return m_IsRenderingStereo; }
    void DoRender(CullResults& results, CameraCustomRenderFunction customRender, int flags);
    void SetupRender(Corvex::ShaderPassContext& context, const CameraRenderingParams& params, int flags);
    void SetupRender(Corvex::ShaderPassContext& context, int flags);
    void StandaloneSetup(Corvex::ShaderPassContext& context);
    CameraRenderingParams ExtractCameraRenderingParams() const;
    // False for a degenerate viewport, clip range or projection, NaN included.
    bool IsValidToRender() const;
    // Shadows are on for the frame (quality, device, a shadow distance) and
    // the projection has no oblique near plane.
    bool CalculateCanDoShadows() const;
    bool CalculateUsingHDR() const;
    // The reasons HDR is not used, in a fixed order.
    std::vector<const char*> GetHDRWarnings() const;
    bool CalculateNeedsToRenderIntoRT() const;
    int CalculateAntiAliasingForRT() const;
    bool GetUsesScreenForCompositing(bool needsIntermediate) const;
    bool GetShouldUseOpaqueDepthSorting() const;
    bool GetStereoEnabled() const;
    // True when the activated colour target is a back-buffer surface.
    bool ApplyRenderTexture();
    void SetCurrentTargetTexture(RenderTexture* texture) { m_CurrentTargetTexture = texture; }
    RenderTexture* GetCurrentTargetTexture() const { return m_CurrentTargetTexture; }
    RenderTexture* GetBuiltinRenderTexture(int type) const;
    RenderTexture* GetDepthTexture() const { return m_DepthTexture; }
    RenderTexture* GetDepthNormalsTexture() const { return m_DepthNormalsTexture; }
    void SetCameraShaderProps(Corvex::ShaderPassContext& context, const CameraRenderingParams& params);
    void Clear();
    void ClearNoSkybox(bool keepDepth);
    void RenderSkybox();
    Velka::Material* GetSkyboxMaterial();
    void UpdateDepthTextures(CullResults& results);
    void RenderDepthTexture(CullResults& results, Corvex::ShaderPassContext& context);
    void RenderDepthNormalsTexture(CullResults& results, Corvex::ShaderPassContext& context);
    void DoRenderPostLayers();
    void DoRenderGUILayer();
    void CleanupAfterRendering(CullResults* results);
    RenderLoop& GetRenderLoop() const { return *m_RenderLoop; }

protected:
    ~Camera() override;

private:
    void SetTargetTextureBuffers(int textureID, int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                                 RenderTexture* const* textures);
    void DirtyProjection() { m_DirtyProjectionMatrix = m_DirtyWorldToClipMatrix = true; }
    void DirtyView() { m_DirtyWorldToCameraMatrix = m_DirtyWorldToClipMatrix = true; }
    bool HasTarget() const;
    // Paths 2 and 3 when the device, render textures and the projection allow
    // them and their loop is built, else 1.
    int CalculateDeferredPathAvailability(int path) const;
    bool IsEnabledForRendering() const;
    RenderTexture* ResolveTargetTexture() const;
    float PlaneWorldSpaceLength(float distance) const;
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);

    mutable Matrix4x4f m_WorldToCameraMatrix;
    mutable Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldToClipMatrix;
    // The inverse of m_WorldToClipMatrix, made again after each rebuild of it.
    mutable Matrix4x4f m_ClipToWorldMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    PPtr<RenderTextureRef> m_TargetTexture;
    RenderSurfaceHandle m_TargetColorBuffers[kMaxSupportedRenderTargets];
    int m_TargetColorBufferCount;
    RenderSurfaceHandle m_TargetDepthBuffer;
    // By instance ID: a texture destroyed while set resolves to none.
    int m_TargetBufferTextures[kMaxSupportedRenderTargets] = {};
    unsigned int m_TargetDisplay;
    int m_TargetEye;
    int m_ReplacementShader;
    VelkaStr m_ReplacementTag;
    unsigned int m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    // GetScreenViewportRectInt for the target and normalised rectangles it
    // was worked out from: conversions ask it for every point.
    mutable Rectf m_ViewportMemoTarget{0, 0, -1, -1};
    mutable Rectf m_ViewportMemoNormalized{0, 0, -1, -1};
    mutable RectT<int> m_ViewportMemo;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_FieldOfView;
    float m_DepthOfView;
    float m_DepthLevel;
    float m_NearClip;
    float m_FarClip;
    int m_RenderingPath;
    float m_LayerCullDistances[32];
    float m_Aspect;
    int m_OpaqueSortMode;
    int m_TransparencySortMode;
    unsigned int m_DepthTextureMode;
    mutable bool m_DirtyWorldToCameraMatrix;
    mutable bool m_DirtyProjectionMatrix;
    mutable bool m_DirtyWorldToClipMatrix;
    mutable bool m_DirtyClipToWorldMatrix = true;
    bool m_ImplicitWorldToCameraMatrix;
    bool m_ImplicitProjectionMatrix;
    bool m_ImplicitSkyboxProjection;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_UsingHDR;
    bool m_IsRendering;
    bool m_IsCulling;
    bool m_ClearStencilAfterLightingPass;
    float m_StereoSeparation;
    float m_StereoConvergence;
    int m_CameraType;
    bool m_StereoMirrorMode;
    CommandBufferEventLists m_RenderEvents;
    RenderLoop* m_RenderLoop;
    CameraShadowCache* m_ShadowCache;
    RenderTexture* m_CurrentTargetTexture = nullptr;
    bool m_IsRenderingStereo = false;
    RenderTexture* m_DepthTexture = nullptr;
    RenderTexture* m_DepthNormalsTexture = nullptr;
};

void RegisterClass_Camera();

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags", TransferMetaFlags(0x800));
    CameraColorField color{m_BackGroundColor};
    transfer.Transfer(color, "m_BackGroundColor", TransferMetaFlags(0x800));
    CameraRectField rect{m_NormalizedViewPortRect};
    transfer.Transfer(rect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", TransferMetaFlags(0x800));
    transfer.Transfer(m_DepthOfView, "depth of view");
    transfer.Transfer(m_DepthLevel, "depth level");
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    CameraBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath");
    transfer.Transfer(m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_StereoMirrorMode, "m_StereoMirrorMode");
}
