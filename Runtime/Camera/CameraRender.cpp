// The per-camera render: path, HDR and anti-aliasing choices, the target
// and viewport, matrices and built-in camera values, clears, the depth
// textures, the render loop, callbacks and events, and the per-render
// clean-up.
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/DepthTextures.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/BuiltinTimeValues.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The three renderer values are compared with GetRenderer in UpdateDepthTextures, where the
// camera's target is bound again after a depth pass.
constexpr int kRendererOpenGLES2 = 8;
constexpr int kRendererOpenGLES3 = 11;
constexpr int kRendererOpenGLCore = 17;
constexpr int kRTFormatARGB32Color = 0;

// Without quality settings the answer is 0, which every caller here treats as no anti-aliasing.
int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

// The range test must come before the array read, so a negative or too large format answers false
// instead of indexing outside the capability table.
bool CameraSupportsRTFormat(int format)
{
    return format >= 0 && format < kRTFormatCount && gGraphicsCaps.supportsRenderTextureFormat[format];
}

bool DefaultHDRFormatSupported() { return CameraSupportsRTFormat(int(GetGfxDevice().GetDefaultHDRRTFormat())); }

// A missing hook counts as disabled. That sends deferred cameras to the forward path and skips the
// depth textures.
bool RenderTexturesEnabled()
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    return s.renderTexturesEnabled != nullptr && s.renderTexturesEnabled();
}

void FireCameraRenderEvent(Camera& camera, int event, Corvex::ShaderPassContext& context)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.executeCommandBuffers != nullptr)
        s.executeCommandBuffers(camera, event, context);
}

// A negative cache means the name has not been looked up yet. The index is written back through
// the reference, so later calls skip the lookup by name.
int CameraKeywordIndex(int& cache, const char* name)
{
    if (cache < 0)
        cache = ShaderKeywordMap::GetOrCreateIndex(name);
    return cache;
}

void SetCameraKeyword(Corvex::ShaderPassContext& context, int index, bool on)
{
    if (on)
        context.keywords.Enable(index);
    else
        context.keywords.Disable(index);
}

// Returns a reference that callers write through into the device's built-in values. A name that is
// not a built-in vector yields a shared static instead, so the write is harmless but its content
// means nothing to a reader.
Vector4f& CameraBuiltinVector(GfxDevice& device, const char* name)
{
    static Vector4f dummy;
    int index = -1;
    return IsBuiltinVectorParam(name, index) ? device.GetBuiltinParamValues().GetVector(index) : dummy;
}

Matrix4x4f& CameraBuiltinMatrix(GfxDevice& device, const char* name)
{
    static Matrix4x4f dummy;
    int index = -1;
    return IsBuiltinMatrixParam(name, index) ? device.GetBuiltinParamValues().GetMatrix(index) : dummy;
}

// These caches are shared by all cameras and start at -1, the not-looked-up state that
// CameraKeywordIndex tests for.
int s_HDRKeyword = -1;
int s_GammaKeyword = -1;
int s_SoftParticlesKeyword = -1;
} // namespace

// Render and DoRender let kRenderFlagEvenIfDisabled override this answer, so a disabled camera can
// still be rendered on request.
bool Camera::IsEnabledForRendering() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActive();
}

// Null means the camera has no texture of its own, or that no hook is installed. SetupRender then
// falls back to the target buffers.
RenderTexture* Camera::ResolveTargetTexture() const
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    return s.resolveTargetTexture != nullptr ? s.resolveTargetTexture(*this) : nullptr;
}

// Turns a requested path into one that can run. Only 2 and 3 are examined; any other value passes
// through unchanged. A deferred request becomes 1 when the hardware, an orthographic camera,
// disabled render textures or an oblique projection rules it out.
int Camera::CalculateDeferredPathAvailability(int path) const
{
    if (path != 2 && path != 3)
        return path;
    const bool capable = path == 2 ? gGraphicsCaps.hasPrePassRenderLoop : gGraphicsCaps.hasDeferredRenderLoop;
    const Matrix4x4f& projection = GetProjectionMatrix();
    // Row 2 of the matrix produces clip-space z. A non-zero x or y factor there makes depth vary
    // across the view, which is how a tilted near plane shows up.
    const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    if (!capable || m_Orthographic || !RenderTexturesEnabled() || oblique)
        return 1;
    // Without its loop the camera is a forward camera in everything, not only
    // in its opaque draws: a deferred camera renders into a texture of its
    // own that only that loop composes onto the target.
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if ((path == 2 ? s.renderPrePassLoop : s.renderDeferredLoop) == nullptr)
    {
        // The hardware and projection tests have already passed here, so the message concerns
        // nothing but the absent loop.
        SayDeferredPathUnavailable(path);
        return 1;
    }
    return path;
}

bool Camera::IsValidToRender() const
{
    // Written as what must hold, so a NaN read from a file refuses the camera.
    const Rectf& r = m_NormalizedViewPortRect;
    // Very thin rectangles are refused before anything divides by their size.
    if (!(r.width > 0.00001f && r.height > 0.00001f))
        return false;
    // The normalized rectangle must overlap the 0 to 1 square. With x = -0.5, a width of 0.5 ends
    // exactly at 0 and is refused, while a width of 0.75 reaches 0.25 and passes.
    if (!(r.x < 1 && r.x + r.width > 0 && r.y < 1 && r.y + r.height > 0))
        return false;
    if (!(m_NearClip < m_FarClip))
        return false;
    // A perspective camera needs a near plane strictly in front of it. An orthographic one may
    // have a zero or negative near plane and is tested on its size instead; fabs lets a negative
    // size through.
    if (!m_Orthographic)
        return m_NearClip > 0 && std::fabs(m_FieldOfView) >= 0.000001f;
    return std::fabs(m_OrthographicSize) >= 0.000001f;
}

// Shadows need the hook's consent and a projection whose depth does not depend on x or y, the same
// oblique test the deferred paths use. Without the hook there are no shadows.
bool Camera::CalculateCanDoShadows() const
{
    const CameraHooks& hooks = GetCameraHooks();
    const Matrix4x4f& projection = GetProjectionMatrix();
    const bool oblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    return hooks.areShadowsEnabled != nullptr && hooks.areShadowsEnabled(true) && !oblique;
}

// Every condition must hold for HDR. With anti-aliasing at 4, path 1 loses HDR but path 2 keeps
// it, since the deferred paths are exempt from that test. Path 3 additionally needs targets of
// mixed bit depth.
bool Camera::CalculateUsingHDR() const
{
    const int path = CalculateRenderingPath();
    return m_HDR && DefaultHDRFormatSupported() && (QualityAntiAliasing() == 0 || path == 2 || path == 3) &&
           (path != 3 || gGraphicsCaps.hasMixedBitDepthMRT);
}

// Reports what stands in the way of HDR without looking at m_HDR, so the list can be non-empty for
// a camera that never asked for it. The entries are string literals and must not be freed.
std::vector<const char*> Camera::GetHDRWarnings() const
{
    std::vector<const char*> warnings;
    const int path = CalculateRenderingPath();
    if (QualityAntiAliasing() > 0 && path == 1)
        warnings.push_back(
            "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR "
            "buffers. Disable Antialiasing in the Quality settings if you want to use HDR.");
    if (!DefaultHDRFormatSupported())
        warnings.push_back("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    if (path == 3 && !gGraphicsCaps.hasMixedBitDepthMRT)
        warnings.push_back(
            "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available on "
            "this platform. This camera will render without HDR buffers.");
    return warnings;
}

// The order of tests matters. Deferred paths need a texture whatever else is set. Next,
// multisampling without multisampled image effects forces direct rendering even if filters are
// present. Only then do the filters decide.
bool Camera::CalculateNeedsToRenderIntoRT() const
{
    const int path = CalculateRenderingPath();
    if (path == 2 || path == 3)
        return true;
    if (gGraphicsCaps.hasMultiSampleRenderTargets && QualityAntiAliasing() > 1 && !gGraphicsCaps.hasMultisampledImageEffects)
        return false;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    return s.hasImageFilters != nullptr && s.hasImageFilters(*m_RenderLoop);
}

// The sample count comes from the camera's own target texture, and just for the non-deferred
// paths. Without such a texture, or in a deferred path, the intermediate target gets a single
// sample.
int Camera::CalculateAntiAliasingForRT() const
{
    RenderTexture* target = ResolveTargetTexture();
    const int path = CalculateRenderingPath();
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (target != nullptr && gGraphicsCaps.hasMultiSampleRenderTargets && path != 2 && path != 3 && s.getAntiAliasing != nullptr)
        return s.getAntiAliasing(*target);
    return 1;
}

// Tells SetupRender to skip the image filter target and draw straight to the back buffer. That is
// possible only with no intermediate, no target texture and a back buffer as first colour surface.
bool Camera::GetUsesScreenForCompositing(bool needsIntermediate) const
{
    if (needsIntermediate || ResolveTargetTexture() != nullptr)
        return false;
    const RenderSurfaceBase* color = m_TargetColorBuffers[0].object;
    if (color == nullptr || !color->backBuffer)
        return false;
    if (QualityAntiAliasing() > 1 && gGraphicsCaps.hasMultiSampleRenderTargets && !gGraphicsCaps.hasMultisampledImageEffects)
        return true;
    // Clear flags 1 and 2 replace the whole colour image, so nothing already on screen has to
    // survive. With other flags the camera draws over what is there.
    return m_ClearFlags != 1 && m_ClearFlags != 2;
}

// Modes 1 and 2 force sorting on or off; any other value leaves the choice to the graphics
// capabilities.
bool Camera::GetShouldUseOpaqueDepthSorting() const
{
    if (m_OpaqueSortMode == 1)
        return true;
    if (m_OpaqueSortMode == 2)
        return false;
    return !gGraphicsCaps.prefersNoOpaqueDepthSorting;
}

namespace
{
// A VR device renders this camera in stereo (the screen has no stereoscopic
// output on this player).
bool VRDeviceRendersInStereo(int targetEye)
{
    IVRDevice* vr = GetIVRDevice();
    return vr != nullptr && vr->IsActive() && targetEye != 0;
}
} // namespace

// A camera with a target texture does not count as stereo unless a stereo render is already under
// way, because that render may itself go through a texture.
bool Camera::GetStereoEnabled() const
{
    if (!m_IsRenderingStereo && ResolveTargetTexture() != nullptr)
        return false;
    return VRDeviceRendersInStereo(m_TargetEye);
}

// The result is a snapshot by value, so moving the camera afterwards does not change a render that
// already holds it.
CameraRenderingParams Camera::ExtractCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
    params.fieldOfView = m_FieldOfView;
    params.aspect = m_Aspect;
    return params;
}

// Binds the texture chosen by SetupRender, or else the camera's target buffers, and returns
// whether the first colour surface is a back buffer. SetupRender uses that answer to pick the
// viewport rectangle.
bool Camera::ApplyRenderTexture()
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    GfxRenderTargetSetup setup = {};
    setup.cubemapFace = -1;
    RenderTexture* textures[kMaxSupportedRenderTargets] = {};
    if (m_CurrentTargetTexture != nullptr && s.getColorSurface != nullptr && s.getDepthSurface != nullptr)
    {
        setup.color[0] = s.getColorSurface(*m_CurrentTargetTexture);
        setup.depth = s.getDepthSurface(*m_CurrentTargetTexture);
        setup.colorCount = 1;
        textures[0] = m_CurrentTargetTexture;
    }
    else
    {
        // In this branch m_CurrentTargetTexture is rewritten from buffer 0, so later readers see
        // what was really bound. It may become null.
        m_CurrentTargetTexture = GetTargetBufferTexture(0);
        for (int i = 0; i < m_TargetColorBufferCount; ++i)
        {
            setup.color[i] = m_TargetColorBuffers[i];
            textures[i] = GetTargetBufferTexture(i);
        }
        setup.depth = m_TargetDepthBuffer;
        setup.colorCount = m_TargetColorBufferCount;
        setup.flags = 1;
    }
    // Through the active table, so blits and filters see the camera's target.
    RenderTexture::SetActive(setup, textures, kRTSetActiveKeepViewport);
    const RenderSurfaceBase* first = setup.color[0].object;
    return first != nullptr && first->backBuffer;
}

// The camera target is answered from m_CurrentTargetTexture, so the result depends on how far the
// current render has got: SetupRender may point it at a filter target, and Render sets it back at
// the end.
RenderTexture* Camera::GetBuiltinRenderTexture(int type) const
{
    return type == kBuiltinRenderTextureCameraTarget ? m_CurrentTargetTexture : GetBuiltinTexture(*m_RenderLoop, type);
}

void Camera::SetupRender(Corvex::ShaderPassContext& context, int flags) { SetupRender(context, ExtractCameraRenderingParams(), flags); }

// Binds the target and matrices outside Render. The flags leave out
// kRenderFlagPrepareImageFilters, so no filter targets are prepared by this call.
void Camera::StandaloneSetup(Corvex::ShaderPassContext& context)
{
    GetRenderManager().SetCurrentCamera(this);
    SetupRender(context, kRenderFlagSetRenderTarget | kRenderFlagEvenIfDisabled);
}

// Prepares everything a pass needs, in a fixed order: the HDR choice, filter targets, the current
// target, binding and viewport, matrices, then shader values. The flags switch single steps off,
// which lets the depth passes reuse it with flags 0 while their own texture stays bound.
void Camera::SetupRender(Corvex::ShaderPassContext& context, const CameraRenderingParams& params, int flags)
{
    GfxDevice& device = GetGfxDevice();
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    // Must be settled before the filter targets are prepared, because they are given m_UsingHDR.
    m_UsingHDR = CalculateUsingHDR();
    SetCameraKeyword(context, CameraKeywordIndex(s_HDRKeyword, "VELKA_HDR_ON"), m_UsingHDR);
    SetCameraKeyword(context, CameraKeywordIndex(s_GammaKeyword, "VELKA_COLORSPACE_GAMMA"), GetActiveColorSpace() != kLinearColorSpace);
    const bool needsRT = CalculateNeedsToRenderIntoRT();
    const int samples = CalculateAntiAliasingForRT();
    if ((flags & kRenderFlagPrepareImageFilters) != 0 && s.prepareImageFilterTargets != nullptr)
        s.prepareImageFilterTargets(*m_RenderLoop, needsRT, m_UsingHDR, samples);

    // Cleared first so that a target left from an earlier render cannot be taken for this one's.
    m_CurrentTargetTexture = nullptr;
    RenderTexture* target = ResolveTargetTexture();
    bool tookFilterTarget = false;
    if (!GetUsesScreenForCompositing(needsRT) && s.getImageFilterTarget != nullptr)
    {
        // The copy of the existing target further down is limited to the first filter target; a
        // request for the second one skips it.
        const bool second = (flags & kRenderFlagSecondImageFilterTarget) != 0;
        m_CurrentTargetTexture = s.getImageFilterTarget(*m_RenderLoop, second ? 1 : 0);
        tookFilterTarget = m_CurrentTargetTexture != nullptr;
        if (!second && tookFilterTarget && target != nullptr && (m_ClearFlags == 3 || m_ClearFlags == 4) && s.blitCopy != nullptr)
            s.blitCopy(*target, *m_CurrentTargetTexture); // what the camera does not clear survives
    }
    // Falls back to the camera's own texture. If that is null too, ApplyRenderTexture binds the
    // target buffers.
    if (!tookFilterTarget)
        m_CurrentTargetTexture = target;

    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        // A texture that cannot be created is dropped before binding, which sends
        // ApplyRenderTexture to the target buffers.
        if (m_CurrentTargetTexture != nullptr && s.createRenderTexture != nullptr && !s.createRenderTexture(*m_CurrentTargetTexture))
            m_CurrentTargetTexture = nullptr;
        const bool back = ApplyRenderTexture();
        // The back buffer takes the physical rectangle, while a texture takes the render
        // rectangle. Cameras on another display keep the viewport they had.
        if (m_TargetDisplay == 0)
            device.SetViewport(RoundRectToInt(back ? GetPhysicalViewportRect() : GetRenderRectangle()));
    }
    // A caller may keep its own device matrices, yet the shader values below are still derived
    // from params.
    if ((flags & kRenderFlagDontSetMatrices) == 0)
    {
        device.SetProjectionMatrix(params.projection);
        device.SetViewMatrix(params.worldToCamera);
    }
    SetCameraShaderProps(context, params);
}

// Publishes the built-in camera values for shaders. The matrices come from params, which a caller
// may supply, while clip distances and screen size come from the camera itself.
void Camera::SetCameraShaderProps(Corvex::ShaderPassContext& context, const CameraRenderingParams& params)
{
    GfxDevice& device = GetGfxDevice();
    Corvex::SetBuiltinTimeAndColorSpaceValues(-1.0f);
    CameraBuiltinVector(device, "_WorldSpaceCameraPos") = Vector4f(params.position.x, params.position.y, params.position.z, 0);

    // Negates the z row of the view matrix for shaders: a point at view z -5 has z 5 in
    // _WorldToCamera. The device's own view matrix is set without this flip.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f w = flipZ * params.worldToCamera;
    CameraBuiltinMatrix(device, "_WorldToCamera") = w;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4General3D(w.GetPtr(), cameraToWorld.GetPtr());
    CameraBuiltinMatrix(device, "_CameraToWorld") = cameraToWorld;

    // Dropping the translation leaves the part that turns directions, so the result does not
    // depend on the camera's position. Multiplying by flipY on the right negates world y before
    // that turn.
    Matrix4x4f reflection = w;
    reflection.Get(0, 3) = reflection.Get(1, 3) = reflection.Get(2, 3) = 0;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1, -1, 1));
    static Corvex::FastPropertyName reflectionName;
    // The static name is resolved on first use and then shared by all cameras.
    if (reflectionName.index < 0)
        reflectionName.Init("_Reflection");
    context.properties.SetMatrix(reflectionName, reflection * flipY);

    UpdateCameraClipPlaneShaderProps(device);

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // A far distance of 0 would divide by zero, so 1 is used instead.
    const float invF = f == 0 ? 1.0f : 1.0f / f;
    CameraBuiltinVector(device, "_ProjectionParams") = Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, invF);

    const Rectf rect = GetScreenViewportRect();
    // The last two components hold one plus the size of a pixel: a width of 100 gives 1.01, and a
    // shader subtracts 1 to get the step.
    CameraBuiltinVector(device, "_ScreenParams") = Vector4f(rect.width, rect.height, 1.0f + 1.0f / rect.width, 1.0f + 1.0f / rect.height);

    // For near 0.5 and far 100, r is 200 and the vector is (-199, 200, -1.99, 2). Then 1 / (x * d
    // + y) gives 0.005, near over far, at depth 0 and 1 at depth 1. A near distance of 0 uses far
    // as the ratio to avoid the division.
    const float r = n == 0 ? f : f / n;
    CameraBuiltinVector(device, "_ZBufferParams") = Vector4f(1.0f - r, r, (1.0f - r) * invF, r * invF);

    const Matrix4x4f& p = params.projection;
    // Judged from the matrix, not from m_Orthographic, so a projection passed in by the caller is
    // classified correctly. A last row of 0, 0, 0, 1 means no perspective divide.
    const bool orthographicProjection = p.Get(3, 0) == 0 && p.Get(3, 1) == 0 && p.Get(3, 2) == 0 && p.Get(3, 3) == 1;
    CameraBuiltinVector(device, "velka_OrthoParams") =
        Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0.0f, orthographicProjection ? 1.0f : 0.0f);

    CameraBuiltinMatrix(device, "velka_CameraProjection") = p;
    Matrix4x4f inverse;
    // A perspective matrix has a last row other than 0, 0, 0, 1, so this needs the full inverse
    // rather than the 3D one used for the view matrix.
    InvertMatrix4x4Full(p.GetPtr(), inverse.GetPtr());
    CameraBuiltinMatrix(device, "velka_CameraInvProjection") = inverse;
}

// A skybox on the camera itself wins over the one the hook supplies. Null means there is none, and
// callers must handle that.
Velka::Material* Camera::GetSkyboxMaterial()
{
    if (Velka::Material* own = GetCameraSkyboxComponentMaterial(*this))
        return own;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    return s.getSkyboxMaterial != nullptr ? s.getSkyboxMaterial(*this) : nullptr;
}

// Bit 1 of the mask is colour and bits 2 and 4 are the rest. With clear flags 1 and a usable
// skybox, colour is left out (6) unless the hardware prefers it cleared (7). A skybox whose shader
// is unsupported gets the full clear, so the background colour fills the view.
void Camera::Clear()
{
    Velka::Material* skybox = GetSkyboxMaterial();
    const bool usableSkybox = skybox != nullptr && skybox->GetShader() != nullptr && skybox->GetShader()->IsSupported();
    uint32_t mask;
    switch (m_ClearFlags)
    {
    case 1: mask = usableSkybox ? (gGraphicsCaps.clearColorUnderSkybox ? 7u : 6u) : 7u; break;
    case 3: mask = 6; break;
    case 4: mask = 0; break;
    default: mask = 7; break;
    }
    ClearRectWithFlags(GetGfxDevice(), mask, GetRenderRectangle(), m_BackGroundColor);
    RenderSkybox();
}

// With keepDepth only the colour bit survives: a full mask of 7 becomes 1, while 6 becomes 0 and
// nothing is cleared.
void Camera::ClearNoSkybox(bool keepDepth)
{
    uint32_t mask = m_ClearFlags == 3 ? 6u : m_ClearFlags == 4 ? 0u : 7u;
    if (keepDepth)
        mask &= 1u;
    if (mask == 0)
        return;
    ColorRGBAf color = m_BackGroundColor;
    if (GetActiveColorSpace() == kLinearColorSpace)
        color = GammaToLinearSpace(color);
    ClearRectWithFlags(GetGfxDevice(), mask, GetRenderRectangle(), color);
}

// Does nothing unless the clear flags are 1 and a material exists. Events 14 and 15 bracket the
// draw, so neither fires when there is no skybox.
void Camera::RenderSkybox()
{
    if (m_ClearFlags != 1)
        return;
    Velka::Material* skybox = GetSkyboxMaterial();
    if (skybox == nullptr)
        return;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    FireCameraRenderEvent(*this, 14, context);
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.drawSkybox != nullptr)
        s.drawSkybox(*this, *skybox);
    FireCameraRenderEvent(*this, 15, context);
}

// Decides which depth textures this camera needs and renders them. In m_DepthTextureMode, bit 1
// asks for depth and bit 2 for depth with normals.
void Camera::UpdateDepthTextures(CullResults& results)
{
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const int softKeyword = CameraKeywordIndex(s_SoftParticlesKeyword, "SOFTPARTICLES_ON");
    // The default pass context is shared, so the keyword is switched off first; otherwise one
    // camera's soft particles would carry over to the next.
    context.keywords.Disable(softKeyword);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool soft = !m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    const int path = CalculateRenderingPath();
    const bool deferred = path == 2 || path == 3;
    if (soft && deferred)
        context.keywords.Enable(softKeyword);

    unsigned int mode = m_DepthTextureMode;
    // Deferred cameras never render the normals texture here, and need the separate depth texture
    // just when the hardware has no native one. A mode of 3 becomes 0 with native depth and 1
    // without.
    if (deferred)
    {
        if (gGraphicsCaps.hasNativeDepthTexture)
            mode &= ~1u;
        else
            mode |= 1u;
        mode &= ~2u;
    }
    // The screen-space shadow mask is resolved from the camera's depth.
    if (!deferred && gGraphicsCaps.hasScreenSpaceShadowCollection && results.activeLights.hasShadowedDirectional && CalculateCanDoShadows())
        mode |= 1u;
    if (mode == 0 || !CameraSupportsRTFormat(kRTFormatDepth) || !IsValidToRender() || !RenderTexturesEnabled())
        return;
    // Outside the deferred paths soft particles are enabled only if a depth texture is wanted
    // anyway; the setting alone does not request one.
    if (soft && (mode & 1) != 0)
        context.keywords.Enable(softKeyword);
    bool rendered = false;
    if ((mode & 1) != 0)
    {
        RenderDepthTexture(results, context);
        rendered = true;
    }
    if ((mode & 2) != 0)
    {
        RenderDepthNormalsTexture(results, context);
        rendered = true;
    }
    // The depth passes bind their own textures. On the GL renderers the camera's target is made
    // active again here rather than left to the next binding.
    const int renderer = GetGfxDevice().GetRenderer();
    if (rendered && (renderer == kRendererOpenGLES2 || renderer == kRendererOpenGLES3 || renderer == kRendererOpenGLCore))
    {
        const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
        if (s.setActiveRenderTexture != nullptr)
            s.setActiveRenderTexture(m_CurrentTargetTexture);
    }
}

// Takes a temporary buffer, draws depth into it and publishes it to shaders. The buffer stays with
// the camera until CleanupAfterRendering returns it. If none can be had, the field is null and
// neither draws nor events follow.
void Camera::RenderDepthTexture(CullResults& results, Corvex::ShaderPassContext& context)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.getTempBuffer == nullptr)
        return;
    // A buffer still held from an earlier pass is handed back before the field is overwritten, or
    // it would never be released.
    if (m_DepthTexture != nullptr && s.releaseTempBuffer != nullptr)
        s.releaseTempBuffer(m_DepthTexture);
    m_DepthTexture = nullptr;
    TempRenderTextureDesc desc;
    desc.depthBits = 24;
    desc.colorFormat = kRTFormatDepth;
    desc.readWrite = 1;
    m_DepthTexture = s.getTempBuffer(desc);
    if (m_DepthTexture == nullptr)
        return;
    if (s.prepareDepthTexture != nullptr)
        s.prepareDepthTexture(*m_DepthTexture, "Camera DepthTexture");
    if (s.setActiveRenderTexture != nullptr)
        s.setActiveRenderTexture(m_DepthTexture);
    const float white[4] = {1, 1, 1, 1};
    GfxDevice& device = GetGfxDevice();
    device.Clear(7, white, 1.0f, 0);
    // Flags 0 omit kRenderFlagSetRenderTarget, so the matrices and shader values are set while the
    // depth texture stays bound.
    SetupRender(context, ExtractCameraRenderingParams(), 0);
    FireCameraRenderEvent(*this, 0, context);
    RenderDepthTextureObjects(results.visibleRenderers, results.replacementShader, results.replacementTag, false, context);
    // Drawing objects may leave culling flipped for negative scales, so it is reset for whatever
    // draws next.
    device.SetNegativeScaleCulling(false);
    if (s.setGlobalTexture != nullptr)
        s.setGlobalTexture(context, "_CameraDepthTexture", *m_DepthTexture);
    FireCameraRenderEvent(*this, 1, context);
}

// Works like RenderDepthTexture but needs its own shader. If that shader or the buffer hook is
// absent, it leaves before touching a texture held from earlier.
void Camera::RenderDepthNormalsTexture(CullResults& results, Corvex::ShaderPassContext& context)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    Shader* shader = FindDepthNormalsShader();
    if (shader == nullptr || s.getTempBuffer == nullptr)
        return;
    if (m_DepthNormalsTexture != nullptr && s.releaseTempBuffer != nullptr)
        s.releaseTempBuffer(m_DepthNormalsTexture);
    m_DepthNormalsTexture = nullptr;
    TempRenderTextureDesc desc;
    desc.depthBits = 16;
    desc.colorFormat = kRTFormatARGB32Color;
    desc.readWrite = 1;
    m_DepthNormalsTexture = s.getTempBuffer(desc);
    if (m_DepthNormalsTexture == nullptr)
        return;
    if (s.prepareDepthTexture != nullptr)
        s.prepareDepthTexture(*m_DepthNormalsTexture, "Camera DepthNormalsTexture");
    if (s.setActiveRenderTexture != nullptr)
        s.setActiveRenderTexture(m_DepthNormalsTexture);
    const float color[4] = {0.5f, 0.5f, 1, 1};
    GfxDevice& device = GetGfxDevice();
    device.Clear(7, color, 1.0f, 0);
    SetupRender(context, ExtractCameraRenderingParams(), 0);
    FireCameraRenderEvent(*this, 2, context);
    RenderDepthNormalsObjects(results.visibleRenderers, shader, "RenderType", context);
    device.SetNegativeScaleCulling(false);
    if (s.setGlobalTexture != nullptr)
        s.setGlobalTexture(context, "_CameraDepthNormalsTexture", *m_DepthNormalsTexture);
    FireCameraRenderEvent(*this, 3, context);
}

void Camera::DoRenderPostLayers()
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.renderPostLayers != nullptr)
        s.renderPostLayers(*this);
}

void Camera::DoRenderGUILayer()
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.renderGUILayer != nullptr)
        s.renderGUILayer(*this);
}

// Runs one complete render of the camera: pre-render callbacks, depth textures, setup, the loop,
// image effects, GUI and clean-up. An invalid camera or cull result returns before any state is
// changed.
void Camera::Render(CullResults& results, Corvex::ShaderPassContext& context, const CameraRenderingParams* params, int flags)
{
    if (!IsValidToRender() || !results.isValid)
        return;
    // Callbacks run during a render and could ask for this same camera again. The current target
    // and the depth textures are single fields, so a nested render would overwrite those in use.
    if (m_IsRendering)
    {
        VELKA_ERROR_OBJECT_RETURN(
            "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
            "you wish to do this.",
            GetInstanceID(), );
    }
    GfxDevice& device = GetGfxDevice();
    // Opens a frame only if none is open, so cameras rendered inside a running frame share it.
    if (!device.IsInsideFrame())
        device.BeginFrame();

    m_IsRendering = true;
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    // Distance moved times the inverse frame time: 0.5 units at 60 per second is 30. The last
    // position must be updated after this line, or the velocity would be zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    m_LastPosition = position;

    GetRenderManager().SetCurrentCamera(this);
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);

    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    const bool scripts = (flags & kRenderFlagNoScriptCallbacks) == 0;
    if (scripts)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kPreRender);
        if (s.fireOnPreRender != nullptr)
            s.fireOnPreRender(*this);
    }

    // Taken after the pre-render callbacks, so a camera moved by them is rendered from its new
    // place. Parameters from the caller are used as given.
    const CameraRenderingParams own = params == nullptr ? ExtractCameraRenderingParams() : *params;
    // Must precede SetupRender: the depth passes bind other targets and choose
    // m_CurrentTargetTexture anew, and the full setup that follows puts the camera's state in
    // place.
    UpdateDepthTextures(results);
    SetupRender(context, own, flags | kRenderFlagPrepareImageFilters);
    DoRender(results, nullptr, flags);

    // Asked after DoRender because its callbacks may have disabled the camera.
    const bool enabled = (flags & kRenderFlagEvenIfDisabled) != 0 || IsEnabledForRendering();
    if (enabled)
    {
        if (results.replacementShader == nullptr)
            DoRenderPostLayers();
        RenderImageEffects(*m_RenderLoop, ResolveTargetTexture(), false);
    }
    // The image effects are finished, so the camera's own texture replaces any filter target. The
    // rendering mark is dropped before the GUI layer and event 20, which run with the camera no
    // longer counted as rendering.
    m_CurrentTargetTexture = ResolveTargetTexture();
    m_IsRendering = false;
    if (enabled)
    {
        if (scripts)
            DoRenderGUILayer();
        FireCameraRenderEvent(*this, 20, context);
    }
    if (!results.afterRenderStepDone)
    {
        // One cull result can serve several renders, but this step runs once for it. The mark is
        // set before the hook so that a nested render cannot repeat it.
        results.afterRenderStepDone = true;
        if (s.afterCullResultsRender != nullptr)
            s.afterCullResultsRender(results);
    }
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0 && s.clearIntermediateRenderers != nullptr)
        s.clearIntermediateRenderers(*this);
    CleanupAfterRendering(&results);
}

// Draws the scene with either the custom function or the render loop, then runs the post-render
// callbacks. Validity is tested again because callbacks may have changed the camera since Render
// tested it.
void Camera::DoRender(CullResults& results, CameraCustomRenderFunction customRender, int flags)
{
    if (!IsValidToRender())
        return;
    // The loop uses the path stored with the cull results, so drawing matches the path the scene
    // was culled for.
    if (customRender != nullptr)
        customRender(*this, *m_RenderLoop, results);
    else
        DoRenderLoop(*m_RenderLoop, results.sceneCullingParameters.renderPath, results, nullptr);
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    // Render applies the image effects after DoRender returns, so whatever these callbacks draw
    // into the target is processed by them too.
    if ((flags & kRenderFlagNoScriptCallbacks) == 0)
    {
        if (GetGameObjectPtr() != nullptr)
            SendMessage(kPostRender);
        if (s.fireOnPostRender != nullptr)
            s.fireOnPostRender(*this);
    }
    if (((flags & kRenderFlagEvenIfDisabled) != 0 || IsEnabledForRendering()) && s.afterCameraRender != nullptr)
        s.afterCameraRender(*this);
    GetGfxDevice().SetNegativeScaleCulling(false);
}

// Ends the render by finishing command buffers, then giving back the built-in and depth textures.
// The buffers go first because they may still refer to those textures. The shadow cache is emptied
// unless a stereo render can still use it.
void Camera::CleanupAfterRendering(CullResults* results)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.finishCommandBuffers != nullptr)
        s.finishCommandBuffers(*this, results);
    ReleaseBuiltinTextures(*m_RenderLoop);
    // Going through the address of each field lets the loop null the fields themselves, which
    // happens even without a release hook, so no stale pointer reaches the next render.
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        if (*texture != nullptr && s.releaseTempBuffer != nullptr)
            s.releaseTempBuffer(*texture);
        *texture = nullptr;
    }
    // A stereo render keeps its shadow maps for the next eye.
    if ((ResolveTargetTexture() != nullptr && !m_IsRenderingStereo) || !VRDeviceRendersInStereo(m_TargetEye))
        m_ShadowCache->Clear();
}
