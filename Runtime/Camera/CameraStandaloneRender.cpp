// A camera rendered on demand: a script's render (optionally with a
// replacement shader) and the six faces of a cubemap seen from the camera.
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The rows of each face's view rotation (x, y, z), +X, -X, +Y, -Y, +Z, -Z.
constexpr float kCubeFaceViewRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Runs the hook at most once per cull result. The flag is set before the call, so a hook that
// comes back here with the same results returns at once.
void RunStandaloneAfterRenderStep(CullResults& results)
{
    if (results.afterRenderStepDone)
        return;
    results.afterRenderStepDone = true;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.afterCullResultsRender != nullptr)
        s.afterCullResultsRender(results);
}
} // namespace

// Brings renderers and canvases up to date, culls into local results and draws them inside a
// device frame. The updates come before the cull so that it works on current data.
void Camera::StandaloneRender(int flags, Shader* replacementShader, const VelkaStr& replacementTag)
{
    UpdateAllRenderers();
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.updateCanvasesForStandaloneRender != nullptr)
        s.updateCanvasesForStandaloneRender(*this);
    if (s.emitCanvasGeometryForStandaloneRender != nullptr)
        s.emitCanvasGeometryForStandaloneRender(*this);
    GlobalCallbacks::Get().beforeStandaloneCameraRender.Invoke(*this);

    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    // With kRenderFlagStandalone the caller keeps whatever state this render leaves behind: no
    // snapshot is taken and none is put back.
    const bool restoreState = (flags & kRenderFlagStandalone) == 0;
    RenderStateSnapshot saved;
    if (restoreState)
        SaveRenderState(device, saved);
    GetRenderManager().SetCurrentCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();

    // Declared before the frame scope, so the results outlive it.
    CullResults results;
    StandaloneCull(replacementShader, replacementTag, results);
    GfxDeviceFrameScope frame(device);
    if (frame.IsUsable())
    {
        // The camera was asked for explicitly, so being disabled does not stop it. A replacement
        // shader also turns the script callbacks off.
        int renderFlags = flags | kRenderFlagEvenIfDisabled;
        if (replacementShader != nullptr)
            renderFlags |= kRenderFlagNoScriptCallbacks;
        Render(results, context, nullptr, renderFlags);
    }
    // Put back also when nothing was drawn: the cull and the current camera changed it.
    if (restoreState)
        RestoreRenderState(device, saved, context);
    // Runs for an unusable frame too, since the cull has taken place either way.
    RunStandaloneAfterRenderStep(results);
    frame.End();
    // The results are a local; jobs working on them must be finished before they go out of scope.
    results.SyncAllJobs();
}

// Draws each requested face into one temporary target with a 90 degree square view, then copies it
// to the cubemap. Failures return false before any camera field is changed, so the early exits
// have nothing to restore. A mask that selects no face still answers true.
bool Camera::StandaloneRenderToCubemap(Texture* texture, int faceMask, CustomCullFunction cullFunction, void* userData)
{
    // At most one of the two pointers is set, and the rest of the method picks its path by testing
    // cubemap. A null or other texture leaves both null and ends in the last error branch.
    Cubemap* cubemap = dynamic_cast<Cubemap*>(texture);
    RenderTexture* cubeTexture = cubemap == nullptr ? dynamic_cast<RenderTexture*>(texture) : nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderTextureFormat colorFormat;
    int samples = 1;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            VELKA_ERROR_RETURN("Unable to render to cubemap, make sure it's marked as'Readable'", false);
        }
        const TextureFormat format = cubemap->GetTextureFormat();
        if (format != kTexFormatRGB24 && format != kTexFormatARGB32 && format > kTexFormatNone)
        {
            VELKA_ERROR_OBJECT_RETURN("Unsupported cubemap format - needs to be ARGB32 or RGB24", GetInstanceID(), false);
        }
        colorFormat = device.GetDefaultRTFormat();
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kTexDimCube)
        {
            VELKA_ERROR_OBJECT_RETURN("Render texture must be a cubemap", GetInstanceID(), false);
        }
        colorFormat = cubeTexture->GetColorFormat();
        samples = cubeTexture->GetAntiAliasing();
    }
    else
    {
        VELKA_ERROR_OBJECT_RETURN("A valid Cubemap texture or render texture must be provided", GetInstanceID(), false);
    }
    // Missing support answers false without logging an error, unlike the argument checks above.
    if (!RenderTexture::IsEnabled() || !gGraphicsCaps.hasRenderToCubemap)
        return false;

    GfxDeviceFrameScope frame(device);
    if (!frame.IsUsable())
        return false;
    UpdateAllRenderers();
    const int size = texture->GetDataWidth();
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* temporary =
        pool != nullptr ? pool->GetTempBuffer(size, size, kDepthFormatWithStencil, colorFormat, 0, kRTReadWriteDefault, samples) : nullptr;
    if (temporary == nullptr)
    {
        VELKA_ERROR_OBJECT_RETURN("Error while rendering to cubemap - failed to get temporary render texture", GetInstanceID(), false);
    }

    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    RenderStateSnapshot saved;
    // Taken before the current camera is replaced, so that the restore at the end brings the
    // earlier state back.
    SaveRenderState(device, saved);
    GetRenderManager().SetCurrentCamera(this);
    // Target, settings and matrices are saved separately because the loop overwrites all three;
    // each has its own restore step after it.
    const PPtr<RenderTextureRef> savedTarget = m_TargetTexture;
    CameraTemporarySettings settings;
    GetTemporarySettings(settings);
    const MatrixState savedMatrices = [this] {
        MatrixState state;
        SaveMatrixState(state);
        return state;
    }();
    m_TargetTexture = PPtr<RenderTextureRef>(temporary->GetInstanceID());
    // Half of 90 degrees has a tangent of 1, so with aspect 1 each view covers exactly one side of
    // a cube and the six meet at their edges. The aspect is made explicit to keep this value.
    m_FieldOfView = 90.0f;
    m_Aspect = 1.0f;
    m_ImplicitAspect = false;
    DirtyProjection();
    if (m_RenderingPath > 1)
        m_RenderingPath = 1; // the faces render forward

    // Only the position is used: the camera's own rotation is left out, so the faces follow the
    // world axes.
    Matrix4x4f toCamera;
    toCamera.SetTranslate(-GetPosition());
    // The face matrices mirror the picture, so front faces wind the other way.
    device.SetUserBackfaceMode(true);
    for (int face = 0; face < 6; ++face)
    {
        // Bit n selects face n in the order of the table: a mask of 5 (binary 101) draws faces 0
        // and 2, +X and +Y. Bits above the sixth are ignored.
        if ((faceMask & (1 << face)) == 0)
            continue;
        RenderTexture::SetActive(temporary);
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kCubeFaceViewRows[face][row][column];
        // Moves first, then rotates. For +Z with the camera at (1, 2, 3), the point (1, 2, 8)
        // becomes (0, 0, 5) and then (0, 0, -5): straight ahead, as the view looks down negative
        // z.
        SetWorldToCameraMatrix(rotation * toCamera);

        // Fresh results for each face: every view needs its own cull, and the after-render flag
        // has to start unset. The custom cull function is stored before CustomCull runs.
        CullResults results;
        results.sceneCullingParameters.customCullFunction = cullFunction;
        results.sceneCullingParameters.customCullUserData = userData;
        CameraCullingParameters params;
        params.camera = this;
        params.cullFlags =
            kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
        CustomCull(params, results);
        Render(results, context, nullptr, kRenderFlagEvenIfDisabled | kRenderFlagSetRenderTarget);
        // A Cubemap has its face read back from the temporary target; a cube render texture gets
        // it by a blit and needs no pixel access.
        if (cubemap != nullptr)
        {
            RenderTexture::SetActive(temporary);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
        }
        else
            BlitWithMaterial(temporary, cubeTexture, GetBlitCopyMaterial(), 0, true, face);
        RunStandaloneAfterRenderStep(results);
        results.SyncAllJobs();
    }

    // The fields were written directly, so view and projection are marked dirty once matrices,
    // field of view and aspect are back; the next use then works from the restored values.
    m_RenderingPath = settings.renderingPath;
    m_ImplicitAspect = settings.implicitAspect;
    RestoreMatrixState(savedMatrices);
    m_FieldOfView = settings.fieldOfView;
    m_Aspect = settings.aspect;
    DirtyView();
    DirtyProjection();
    m_TargetTexture = savedTarget;
    RestoreRenderState(device, saved, context);
    device.SetUserBackfaceMode(false);
    // The pool cannot be null here, as the temporary came from it. The camera's target has been
    // put back by now, so the camera no longer refers to the buffer.
    pool->ReleaseTempBuffer(temporary);

    if (cubemap != nullptr)
    {
        // Done once after all faces, and only for a Cubemap, whose pixels were read back in the
        // loop.
        cubemap->SetStoredColorSpace(kTexColorSpaceLinear);
        cubemap->UpdateImageData();
    }
    return true;
}
