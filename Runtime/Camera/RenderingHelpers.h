#pragma once
// Small helpers the camera, render loops, shadows, image effects and the GUI
// share: scopes that save and restore the device matrices, pixel-exact and
// full-screen orthographic projections, clearing a screen rectangle, the
// camera clip-plane shader values, a device frame scope and the render
// state saved around an out-of-frame render, and drawing the faces of a cube
// render texture with a material.
// Threading: main thread (the device may forward the work to its thread).
// Errors: none; degenerate sizes give a zero half-texel shift.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class RenderTexture;
class Texture;
struct ColorRGBAf;
namespace Velka
{
class Material;
}
namespace Corvex
{
class ShaderPassContext;
}

// Saves world, view and projection; restores projection, view, world, then
// the clip-plane values.
class GfxMatrixStateSaver
{
public:
    explicit GfxMatrixStateSaver(GfxDevice& device);
    ~GfxMatrixStateSaver();
    GfxMatrixStateSaver(const GfxMatrixStateSaver&) = delete;
    GfxMatrixStateSaver& operator=(const GfxMatrixStateSaver&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Saves view and projection; restores projection, view, then the clip-plane values.
class GfxViewProjectionSaver
{
public:
    explicit GfxViewProjectionSaver(GfxDevice& device);
    ~GfxViewProjectionSaver();
    GfxViewProjectionSaver(const GfxViewProjectionSaver&) = delete;
    GfxViewProjectionSaver& operator=(const GfxViewProjectionSaver&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Begins a device frame when none is open and ends only the frame it began.
class GfxDeviceFrameScope
{
public:
    explicit GfxDeviceFrameScope(GfxDevice& device);
    ~GfxDeviceFrameScope() { End(); }
    GfxDeviceFrameScope(const GfxDeviceFrameScope&) = delete;
    GfxDeviceFrameScope& operator=(const GfxDeviceFrameScope&) = delete;
    void End();
    bool IsUsable() const { return m_Usable; }
    bool HasBegun() const { return m_Began; }

private:
    GfxDevice& m_Device;
    bool m_Usable;
    bool m_Began;
};

// Only with the half-texel capability: shift an orthographic matrix by half a pixel.
void ApplyHalfTexelOffset(GfxDevice& device, bool flipY, Matrix4x4f& m);
// Orthographic over 0 … 1 in x and y; identity view.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noOffset, GfxDevice& device);
void LoadOrthoFromRect(const Rectf& rect, Matrix4x4f& out);
// Pixel space over rect (near -1, far 100) with the half-texel shift.
void LoadPixelMatrix(const Rectf& rect, GfxDevice& device, bool identityView, bool flipY);
// The whole screen: viewport, pixel projection, identity view.
void SetupPixelCorrectCoordinates(GfxDevice& device);
void SetGLViewport(GfxDevice& device, const Rectf& rect);
// Scissors to the rounded rectangle, clears (depth 1, stencil 0), scissor off.
void ClearRectWithFlags(GfxDevice& device, uint32_t clearFlags, const Rectf& rect, const ColorRGBAf& color);
// "velka_CameraWorldClipPlanes0" … "5" from the device projection × view:
// left, right, bottom, top, near, far.
void UpdateCameraClipPlaneShaderProps(GfxDevice& device);

// What an out-of-frame render (a script's Camera.Render) saves and puts
// back: objects by instance ID, so one destroyed meanwhile is simply gone.
struct RenderStateSnapshot
{
    RectT<int> viewport;
    int activeTextureID = 0; // 0: the screen
    bool sRGBWrite = false;
    int currentCameraID = 0; // 0: none
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
};
void SaveRenderState(GfxDevice& device, RenderStateSnapshot& out);
// The saved camera becomes current again and sets itself up (none when it
// is gone); then the target, sRGB write, viewport and matrices.
void RestoreRenderState(GfxDevice& device, const RenderStateSnapshot& state, Corvex::ShaderPassContext& context);

// The four corner directions of each cube face (+X, -X, +Y, -Y, +Z, -Z),
// for the corners top-left, top-right, bottom-right, bottom-left of the
// face's texture space.
extern const float kCubemapFaceCorners[6][4][3];

// Draws the faces in faceMask (bit f for face f) of every mip level of the
// cube texture with pass 0 of the material, "_Level" set to the level, then
// activates the screen again. A destination without mips gets level 0 only.
void RenderCubemapFacesWithMaterial(Velka::Material* material, int faceMask, RenderTexture& destination);
// Every face and level of the destination := a blend of the cubemaps a and
// b by Clamp01(t) through "Hidden/CubeBlend" ("_TexA", "_TexB", "_value");
// false (nothing drawn) without that shader.
bool BlendCubemap(Texture* a, Texture* b, float t, RenderTexture& destination);
