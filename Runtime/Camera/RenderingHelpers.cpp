/*
 * Drawing helpers that change device-wide state and put it back: view, projection and world
 * matrices, viewport, active render texture, current camera. The small scope objects copy matrices
 * on construction and write them back on destruction, while a snapshot pair does the same for a
 * wider set of state. Clip plane shader values derive from view and projection, so each restore
 * path recomputes them after the matrices are back. The pixel and full-screen loaders overwrite
 * the matrices without saving them, so a caller that needs the old ones wraps the call in a saver.
 * The cubemap code draws faces level by level and leaves no render texture active.
 */
#include "Runtime/Camera/RenderingHelpers.h"

#include <atomic>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

GfxMatrixStateSaver::GfxMatrixStateSaver(GfxDevice& device)
    : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

// The clip planes are computed from the device's projection and view, so the refresh must follow
// both setters; run earlier, it would publish the planes of the scope being left.
GfxMatrixStateSaver::~GfxMatrixStateSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateCameraClipPlaneShaderProps(m_Device);
}

// The world matrix is not captured, so a change made to it inside the scope outlives the saver.
GfxViewProjectionSaver::GfxViewProjectionSaver(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

GfxViewProjectionSaver::~GfxViewProjectionSaver()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraClipPlaneShaderProps(m_Device);
}

// Begins a frame only when none is open, so scopes can nest inside a running frame. A scope that
// joined an open frame counts as usable without asking the device; one that began its own takes
// the device's state after BeginFrame.
GfxDeviceFrameScope::GfxDeviceFrameScope(GfxDevice& device) : m_Device(device), m_Usable(true), m_Began(false)
{
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        m_Usable = device.IsValidState();
        m_Began = true;
    }
}

// Ends only a frame this scope began; an outer frame stays open for its owner. Clearing the flag
// makes a second call do nothing. A frame that began but proved unusable is still ended.
void GfxDeviceFrameScope::End()
{
    if (m_Began)
        m_Device.EndFrame();
    m_Began = false;
}

// Moves the projection by half a pixel on devices that need it; elsewhere the matrix is untouched.
// The scale terms convert pixels to clip units: for a 200 pixel wide rectangle m(0,0) is 2/200 =
// 0.01, so x shifts by -0.005, half of one pixel.
void ApplyHalfTexelOffset(GfxDevice& device, bool flipY, Matrix4x4f& m)
{
    if (!gGraphicsCaps.needsHalfTexelOffset)
        return;
    // The inverted projection and flipY each reverse the y shift, so with both set they cancel and
    // the result equals that with neither.
    const float s = device.GetInvertProjectionMatrix() ? 0.5f : -0.5f;
    m.Get(0, 3) -= m.Get(0, 0) * 0.5f;
    m.Get(1, 3) -= m.Get(1, 1) * s * (flipY ? -1.0f : 1.0f);
}

// Maps the 0..1 square to the whole viewport, with an identity view. The world matrix is left as
// it is.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device)
{
    float dx = 0, dy = 0;
    // The offset is half a pixel in 0..1 units, so the viewport must be set before this call. At
    // width 200 dx is 0.0025: the window runs 0.0025..1.0025 with an inverted projection and
    // -0.0025..0.9975 without. A zero-sized side gets no offset instead of a division by zero.
    if (gGraphicsCaps.needsHalfTexelOffset && !noOffset)
    {
        RectT<int> viewport;
        device.GetViewport(&viewport);
        dx = viewport.width != 0 ? 0.5f / float(viewport.width) : 0.0f;
        dy = viewport.height != 0 ? 0.5f / float(viewport.height) : 0.0f;
        if (!device.GetInvertProjectionMatrix())
        {
            dx = -dx;
            dy = -dy;
        }
    }
    Matrix4x4f projection;
    projection.SetOrtho(dx, dx + 1.0f, dy, dy + 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

void LoadOrthoFromRect(const Rectf& r, Matrix4x4f& out) { out.SetOrtho(r.x, r.x + r.width, r.y, r.y + r.height, -1.0f, 100.0f); }

// Makes one unit equal one unit of the rectangle. flipY only picks the direction of the half-texel
// shift; the rectangle itself is not turned over. With identityView false the current view stays
// in force.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flipY)
{
    Matrix4x4f m;
    LoadOrthoFromRect(rect, m);
    ApplyHalfTexelOffset(device, flipY, m);
    device.SetProjectionMatrix(m);
    if (identityView)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetViewMatrix(identity);
    }
}

void SetupPixelCorrectCoordinates(GfxDevice& device)
{
    int w = 0, h = 0;
    if (GetCameraHooks().getScreenSize != nullptr)
        GetCameraHooks().getScreenSize(&w, &h);
    const Rectf screen(0, 0, float(w), float(h));
    device.SetViewport(RoundRectToInt(screen));
    LoadPixelMatrix(screen, device, true, false);
}

void SetGLViewport(GfxDevice& device, const Rectf& rect) { device.SetViewport(RoundRectToInt(rect)); }

// The scissor confines the clear to the rectangle, with depth 1 and stencil 0. Scissoring is off
// on return, even if the caller had it on.
void ClearRectWithFlags(GfxDevice& device, uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color)
{
    device.SetScissorRect(RoundRectToInt(rect));
    const float rgba[4] = {color.r, color.g, color.b, color.a};
    device.Clear(clearFlags, rgba, 1.0f, 0);
    device.DisableScissor();
}

// Call after changing view or projection, since nothing here tracks those changes. The world
// matrix plays no part.
void UpdateCameraClipPlaneShaderProps(GfxDevice& device)
{
    // The slots are fixed by the built-in table; found once, they are kept
    // (every matrix save and restore comes through here).
    static std::atomic<int> s_Slots[6] = {-1, -1, -1, -1, -1, -1};
    int slots[6];
    for (int i = 0; i < 6; ++i)
        slots[i] = s_Slots[i].load(std::memory_order_relaxed);
    // A name missing from the built-in table returns before anything is cached or written, so the
    // next call looks again.
    if (slots[5] < 0)
    {
        static const char* const kNames[6] = {"velka_CameraWorldClipPlanes0", "velka_CameraWorldClipPlanes1",
                                              "velka_CameraWorldClipPlanes2", "velka_CameraWorldClipPlanes3",
                                              "velka_CameraWorldClipPlanes4", "velka_CameraWorldClipPlanes5"};
        for (int i = 0; i < 6; ++i)
            if (!IsBuiltinVectorParam(kNames[i], slots[i]))
                return;
        for (int i = 0; i < 6; ++i)
            s_Slots[i].store(slots[i], std::memory_order_relaxed);
    }
    Plane planes[6];
    ExtractProjectionPlanes(device.GetDeviceProjectionMatrix() * device.GetViewMatrix(), planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 6; ++i)
        values.GetVector(slots[i]) = Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
}

// Objects are kept by instance ID, with 0 for none, so one destroyed before the restore comes back
// as null instead of a dangling pointer.
void SaveRenderState(GfxDevice& device, RenderStateSnapshot& out)
{
    device.GetViewport(&out.viewport);
    const RenderTexture* active = RenderTexture::GetActive(0);
    out.activeTextureID = active != nullptr ? active->GetInstanceID() : 0;
    out.sRGBWrite = device.GetSRGBWrite();
    const Camera* camera = GetRenderManagerPtr() != nullptr ? GetRenderManager().GetCurrentCamera() : nullptr;
    out.currentCameraID = camera != nullptr ? camera->GetInstanceID() : 0;
    out.view = device.GetViewMatrix();
    out.world = device.GetWorldMatrix();
    out.projection = device.GetProjectionMatrix();
}

// Order matters: camera setup and the target switch come first, so the saved viewport and matrices
// have the last word over whatever those steps set. A camera that no longer exists clears the
// manager's current camera and skips the setup.
void RestoreRenderState(GfxDevice& device, const RenderStateSnapshot& state, Corvex::ShaderPassContext& context)
{
    Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(state.currentCameraID));
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(context, camera->ExtractCameraRenderingParams(), 0);
    RenderTexture::SetActive(dynamic_cast<RenderTexture*>(Object::IDToPointer(state.activeTextureID)));
    device.SetSRGBWrite(state.sRGBWrite);
    device.SetViewport(state.viewport);
    device.SetProjectionMatrix(state.projection);
    device.SetViewMatrix(state.view);
    device.SetWorldMatrix(state.world);
    UpdateCameraClipPlaneShaderProps(device);
}

// Rows run +X, -X, +Y, -Y, +Z, -Z, the same index as the bit in a face mask. Each row walks round
// the face's edge, so neighbouring corners differ in one coordinate; reordering them would change
// winding and orientation.
const float kCubemapFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

namespace cubefaces
{
// Held by instance ID for the process; a material freed with every object
// is made again.
int s_BlendMaterial = 0;
void ForgetBlendMaterial(void*) { s_BlendMaterial = 0; }
InitAndCleanupRegistration s_BlendMaterialCleanup(ProcessStatic::BlendMaterial, nullptr, &ForgetBlendMaterial);
} // namespace cubefaces

// Bit n of faceMask selects face n: 63 draws all six, 5 only faces 0 and 2. The pass is set once
// for all draws, so material values must be in place before the call. With a null material no pass
// is set here.
void RenderCubemapFacesWithMaterial(Velka::Material* material, int faceMask, RenderTexture& destination)
{
    GfxDevice& device = GetGfxDevice();
    CubeFacePassState state;
    if (material != nullptr)
    {
        Shader* shader = material->GetShader();
        state.channels = material->SetPassSlow(0, GetDefaultPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    }
    // Levels the texture has: halving past them would only draw level 0 again.
    const int levels = destination.HasMipMap() ? destination.CountMipmaps() : 1;
    const Corvex::FastPropertyName levelName("_Level");
    int level = 0;
    // A 64 wide texture with a full chain gives sizes 64, 32, 16, 8, 4, 2, 1, which is levels 0 to
    // 6; without mipmaps only level 0 is drawn.
    for (int size = destination.GetWidth(); size > 0 && level < levels; size /= 2, ++level)
        for (int face = 0; face < 6; ++face)
        {
            if ((faceMask & (1 << face)) == 0)
                continue;
            state.properties.AddPropertyFloat(levelName, float(level));
            // Just short of the far plane, so a depth-tested pass still draws.
            DrawCubeFace(level, destination, device, state, face, kCubeFaceFirstDepth);
        }
    // The target active before the call is not put back; a caller that needs it must save it.
    RenderTexture::SetActive(nullptr);
}

// Returns false before any drawing when the shader or material cannot be had; the ID is then not
// stored, so a later call tries again. One material serves all calls, so each call overwrites the
// textures and weight of the last. The weight is clamped: 1.5 blends as 1.
bool BlendCubemap(Texture* a, Texture* b, float t, RenderTexture& destination)
{
    Velka::Material* material = dynamic_cast<Velka::Material*>(Object::IDToPointer(cubefaces::s_BlendMaterial));
    if (material == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/CubeBlend") : nullptr;
        if (shader == nullptr)
            return false;
        material = Velka::Material::CreateMaterial(shader, 61);
        if (material == nullptr)
            return false;
        cubefaces::s_BlendMaterial = material->GetInstanceID();
    }
    material->SetTexture(Corvex::FastPropertyName("_TexA"), a);
    material->SetTexture(Corvex::FastPropertyName("_TexB"), b);
    material->SetFloat(Corvex::FastPropertyName("_value"), Clamp01(t));
    RenderCubemapFacesWithMaterial(material, 63, destination);
    return true;
}
