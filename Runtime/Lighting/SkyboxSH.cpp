/*
 * Renders a sky material into one small temporary target, six times over, and accumulates the
 * read-back faces into a probe. CalculateSkyboxSH checks the device, borrows the target, saves the
 * render state and sets what the faces share: projection and sun vectors. ProjectSkyFaces then
 * sets each view, draws, reads back and projects. State and target are given back whether or not
 * the faces succeed.
 */
#include "Runtime/Lighting/SkyboxProjection.h"

#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The sun's direction as the sky shaders read it: (0, 0, -1) in its space.
Vector3f SkyProjectionSunDirection()
{
    // Any missing link, from the settings to the sun's transform, falls back to the unrotated (0,
    // 0, -1).
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    Velka::GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
}

// Draws the six faces and projects each read-back; false at the first face
// that cannot be read back.
bool ProjectSkyFaces(GfxDevice& device, Velka::Material& skybox, bool linearProbe, Image& image, SphericalHarmonicsL2& out)
{
    const bool linearSpace = GetActiveColorSpace() == kLinearColorSpace;
    // A six-pass material draws one pass per face; any other pass count draws the whole sky mesh
    // for each view.
    const bool facePasses = skybox.GetPassCount() == 6;
    Matrix4x4f identity;
    identity.SetIdentity();
    const float clearColor[4] = {0, 0, 0, 0};
    for (int face = 0; face < 6; ++face)
    {
        const SkyboxFaceAxes& axes = kSkyboxFaceAxes[face];
        Matrix4x4f view;
        view.SetBasisTransposed(axes.first, axes.second, axes.third);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(identity);
        // The target is reused for all the faces, so without the clear, pixels the sky leaves
        // uncovered would keep the previous face.
        device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
        if (facePasses)
            DrawSkyboxFacePass(&skybox, kSkyboxFacePasses[face]);
        else
            DrawSkyboxMesh(&skybox);
        if (!device.ReadbackImage(image, 0, 0, kSkyboxSHFaceSize, kSkyboxSHFaceSize, 0, 0))
            return false;
        // The centre is the negated third axis because the view looks down its negative third
        // axis. On a later failure, out still holds the earlier faces until the caller zeroes it.
        ProjectSkyboxFace(image, linearSpace, linearProbe, axes.first, axes.second, axes.third * -1.0f, out);
    }
    return true;
}
} // namespace

bool CalculateSkyboxSH(Velka::Material* skybox, bool linearProbe, SphericalHarmonicsL2& out)
{
    // ProjectSkyboxFace only adds, so the sum must start at zero; this also covers the early
    // returns.
    out.SetZero();
    if (skybox == nullptr || !IsGfxDeviceCreated() || !RenderTexture::IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    // Ends the frame on every return when it began one.
    GfxDeviceFrameScope frame(device);
    // A frame already open is checked too: a lost device reads back nothing usable.
    if (!frame.IsUsable() || !device.IsValidState())
        return false;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // Decides both the target format and the read-back image format, and through the latter the
    // power used in projection. The 8-bit fallback cannot hold values above 1.
    const bool halfFloat = gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf];
    RenderTexture* target = pool != nullptr ? pool->GetTempBuffer(kSkyboxSHFaceSize, kSkyboxSHFaceSize, kDepthFormat16,
                                                                  halfFloat ? kRTFmtARGBHalf : kRTFmtARGB32, 0, kRTReadWriteDefault, 1)
                                            : nullptr;
    if (target == nullptr)
        return false;

    RenderStateSnapshot saved;
    // From here to the release there is no early return, so the restore and the release both run.
    SaveRenderState(device, saved);
    bool done = false;
    {
        Image image(kSkyboxSHFaceSize, kSkyboxSHFaceSize, halfFloat ? kTexFormatARGBFloat : kTexFormatARGB32);
        if (RenderTexture::SetActive(target, 0, -1))
        {
            device.SetUserBackfaceMode(true);
            Matrix4x4f projection;
            // A square 90 degree view spans exactly -1 to 1 in u and v, so the six faces cover the
            // sphere without gaps or overlap.
            projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
            device.SetProjectionMatrix(projection);
            const Vector3f sun = SkyProjectionSunDirection();
            SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));
            // With a zero colour, a sky shader that multiplies by it adds no sunlight to the
            // probe, while the direction above stays available.
            SetBuiltinVector("_LightColor0", Vector4f(0, 0, 0, 0));
            done = ProjectSkyFaces(device, *skybox, linearProbe, image, out);
            device.SetUserBackfaceMode(false);
        }
    }
    RestoreRenderState(device, saved, GetDefaultPassContext());
    // pool cannot be null here, since a null pool leaves target null and returns earlier.
    pool->ReleaseTempBuffer(target);
    // No partial probe: a face that could not be read leaves nothing.
    if (!done)
        out.SetZero();
    return done;
}
