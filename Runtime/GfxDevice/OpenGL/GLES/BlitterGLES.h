#pragma once
// Copies a texture region into the current render target by drawing one
// viewport-covering triangle with a tiny built-in GLSL program: the copy path
// of render surfaces when no framebuffer blit fits.
//
// Threading: main thread, with the device's context current. Ownership: the
// blitter owns its program and two buffers until Release; its state objects
// belong to the device. Errors: a shader that does not compile or a program
// that does not link makes Prepare answer false (callers copy another way)
// and is tried again on the next Prepare.
#include <cstdint>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class GfxDeviceGLES;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceRasterState;

// The blit program texts for a context: ES levels take the ES 1.00 text as
// is; core levels with ES2 compatibility take it behind "#version 100\n";
// other core levels a GLSL 1.50 form of it.
struct BlitShaderSourcesGLES
{
    const char* vertexPrefix;
    const char* vertex;
    const char* fragmentPrefix;
    const char* fragment;
};
BlitShaderSourcesGLES GetBlitShaderSourcesGLES(int level, bool hasES2Compatibility);

// uvOffsetAndScale of a source rectangle: offset and size over the texture
// size, each reciprocal rounded to single precision first.
void BlitUVOffsetAndScaleGLES(int textureWidth, int textureHeight, int srcX, int srcY, int srcWidth, int srcHeight, float out[4]);

class TextureBlitterGLES
{
public:
    // Builds program, geometry and states while the program is 0; answers
    // whether a program exists.
    bool Prepare(GfxDeviceGLES& device);
    // Draws the triangle sampling texture (a GL 2D texture name).
    void Draw(GfxDeviceGLES& device, GLuint texture, const float uvOffsetAndScale[4]);
    // Copies a source rectangle of the texture into a destination rectangle
    // of the current target; viewport and scissor are left as they were.
    void Blit(GfxDeviceGLES& device, int textureWidth, int textureHeight, GLuint texture, int srcX, int srcY, int srcWidth, int srcHeight,
              int dstX, int dstY, int dstWidth, int dstHeight);
    void Release(ApiGLES& api);

    GLuint GetProgram() const { return m_Program; }
    GLuint GetVertexBuffer() const { return m_VertexBuffer; }
    GLuint GetIndexBuffer() const { return m_IndexBuffer; }

private:
    GLuint m_Program = 0;
    GLuint m_VertexBuffer = 0;
    GLuint m_IndexBuffer = 0;
    GLint m_TexLocation = -1;
    GLint m_UVLocation = -1;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
};

// Records viewport and scissor through the device and puts them back when it
// ends: a scissor that was off stays off.
class ViewportScissorScopeGLES
{
public:
    explicit ViewportScissorScopeGLES(GfxDevice& device);
    ~ViewportScissorScopeGLES();
    ViewportScissorScopeGLES(const ViewportScissorScopeGLES&) = delete;
    ViewportScissorScopeGLES& operator=(const ViewportScissorScopeGLES&) = delete;

private:
    GfxDevice& m_Device;
    bool m_ScissorWasOn;
    RectT<int> m_Scissor;
    RectT<int> m_Viewport;
};
