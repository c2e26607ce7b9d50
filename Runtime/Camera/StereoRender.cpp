// A camera's stereo render: one cull with the VR device's combined frustum,
// then one render per eye with the eye's own view, projection, field of view
// and aspect. The shadow maps of the first eye serve the second; the camera
// clears them once both are drawn.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraShadowCache.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/PropertySheet.h"

void Camera::RenderStereo(int flags)
{
    MatrixState savedMatrices;
    SaveMatrixState(savedMatrices);
    const Rectf savedViewport = m_NormalizedViewPortRect;
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return;

    m_IsRenderingStereo = true;
    vr->SetCamera(this);

    CullResults results;
    Matrix4x4f cullView, cullProjection;
    float separation = 0.0f;
    vr->GetCullingParameters(cullView, cullProjection, separation);
    results.sceneCullingParameters.stereoSeparation = separation;
    SetWorldToCameraMatrix(cullView);
    // Also the skybox projection unless the near plane is oblique.
    SetProjectionMatrix(cullProjection);

    CameraCullingParameters cull;
    cull.camera = this;
    cull.cullFlags = kCullFlagNeedsLighting | (GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0);
    CustomCull(cull, results);

    const int firstEye = GetStereoEyeBegin();
    const int endEye = GetStereoEyeEnd();
    for (int eye = firstEye; eye < endEye; ++eye)
    {
        vr->SetActiveEye(eye);
        StereoEyeParameters eyeParameters;
        vr->GetEyeParameters(eyeParameters, eye);
        CameraRenderingParams params;
        params.worldToCamera = eyeParameters.worldToEye;
        params.projection = eyeParameters.projection;
        params.position = eyeParameters.position;
        params.fieldOfView = eyeParameters.fieldOfView;
        params.aspect = eyeParameters.aspect;

        SetAspect(params.aspect);
        SetWorldToCameraMatrix(params.worldToCamera);
        SetProjectionMatrix(params.projection);
        SetFov(params.fieldOfView);
        DirtyProjection();

        // Every eye but the last keeps the one-frame renderers for the next.
        const int eyeFlags = eye + 1 < endEye ? flags | kRenderFlagKeepIntermediateRenderers : flags;
        Render(results, GetDefaultPassContext(), &params, eyeFlags);
        vr->EndEyeRender(eye);
        // The aspect stays explicit, so the rectangle changes nothing else.
        m_NormalizedViewPortRect = savedViewport;
    }

    vr->SetActiveEye(0);
    RenderSurfaceHandle backColor, backDepth;
    GfxDevice& device = GetGfxDevice();
    device.GetBackBufferColorSurface(&backColor);
    device.GetBackBufferDepthSurface(&backDepth);
    SetTargetTextureBuffers(0, 1, &backColor, backDepth, nullptr);
    vr->FinishStereo();

    m_CurrentTargetTexture = ResolveTargetTexture();
    ApplyRenderTexture();
    m_ShadowCache->Clear();

    m_NormalizedViewPortRect = savedViewport;
    if (m_ImplicitAspect)
        ResetAspect();
    RestoreMatrixState(savedMatrices);
    m_IsRenderingStereo = false;

    if (!results.afterRenderStepDone)
    {
        results.afterRenderStepDone = true;
        const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
        if (s.afterCullResultsRender != nullptr)
            s.afterCullResultsRender(results);
    }
}
