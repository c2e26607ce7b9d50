/*
 * Copies a texture rectangle by drawing one oversized triangle whose shader scales and shifts its
 * texture coordinates. Prepare has to succeed first: it picks shader texts by context level, links
 * the program, and makes the two buffers and four state objects that Draw relies on. Blit then
 * turns the source rectangle into an offset and scale, points the viewport at the destination and
 * calls Draw, while a scope object holds the caller's viewport and scissor until it returns. Draw
 * itself puts back neither the program nor the blend, depth, stencil and raster states it sets.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/BlitterGLES.h"

#include <string>

#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"

namespace
{
const char kBlitVertexES[] = "precision mediump float;attribute vec4 vertex;\n"
                             "uniform vec4 uvOffsetAndScale;\n"
                             "varying vec2 texCoord;\n"
                             "void main()\n"
                             "{\n"
                             "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                             "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                             "}\n";
const char kBlitFragmentES[] = "precision mediump float;varying vec2 texCoord;\n"
                               "uniform sampler2D tex;\n"
                               "void main()\n"
                               "{\n"
                               "    vec4 c = texture2D(tex, texCoord);\n"
                               "    gl_FragColor = c;\n"
                               "}\n";
const char kBlitVertex150[] = "in vec4 vertex;\n"
                              "uniform vec4 uvOffsetAndScale;\n"
                              "out vec2 texCoord;\n"
                              "void main()\n"
                              "{\n"
                              "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                              "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                              "}\n";
const char kBlitFragment150[] = "in vec2 texCoord;\n"
                                "uniform sampler2D tex;\n"
                                "out vec4 blitColor;\n"
                                "void main()\n"
                                "{\n"
                                "    vec4 c = texture(tex, texCoord);\n"
                                "    blitColor = c;\n"
                                "}\n";

// One triangle over the whole viewport, (x, y, u, v) per vertex.
const float kBlitTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
// Corners at x = -1 and 3 carry u = 0 and 2, so u reaches 1 exactly at the right edge x = 1; v
// does the same in y. What lies beyond is clipped.
const uint16_t kBlitIndices[3] = {0, 1, 2};

// Answers 0 when the check fails, which Prepare takes as "no shader".
GLuint CompileBlitShaderGLES(ApiGLES& api, int stage, const char* prefix, const char* body)
{
    const std::string source = std::string(prefix) + body;
    GLuint shader = api.CreateShader(stage, source.c_str());
    if (!api.CheckShader(shader))
        return 0;
    return shader;
}
} // namespace

// The ES test comes first, so the compatibility flag matters for core levels only. The pointers in
// the result refer to constants with static lifetime; nobody frees them.
BlitShaderSourcesGLES GetBlitShaderSourcesGLES(int level, bool hasES2Compatibility)
{
    if (IsESLevelGLES(level))
        return BlitShaderSourcesGLES{"", kBlitVertexES, "", kBlitFragmentES};
    // Core GLSL rejects "precision" before a #version line.
    if (hasES2Compatibility)
        return BlitShaderSourcesGLES{"#version 100\n", kBlitVertexES, "#version 100\n", kBlitFragmentES};
    return BlitShaderSourcesGLES{"#version 150\n", kBlitVertex150, "#version 150\n", kBlitFragment150};
}

// m_Program doubles as the "ready" flag and is set only after a checked link, so a failed call
// leaves it 0 and the next call starts over.
bool TextureBlitterGLES::Prepare(GfxDeviceGLES& device)
{
    if (m_Program != 0)
        return true;
    ApiGLES& api = device.GetApi();
    const GraphicsCapsGLES& caps = device.GetCapsGLES();
    const BlitShaderSourcesGLES sources = GetBlitShaderSourcesGLES(caps.level, caps.hasES2Compatibility);
    GLuint vertex = CompileBlitShaderGLES(api, 0, sources.vertexPrefix, sources.vertex);
    GLuint fragment = CompileBlitShaderGLES(api, 4, sources.fragmentPrefix, sources.fragment);
    // Both stages are compiled before either is tested, so one of them may exist when the other
    // failed and has to be deleted here.
    if (vertex == 0 || fragment == 0)
    {
        if (vertex != 0)
            api.DeleteShader(vertex);
        if (fragment != 0)
            api.DeleteShader(fragment);
        return false;
    }
    GLuint program = api.CreateGraphicsProgram(vertex, 0, 0, 0, fragment);
    // A bound attribute location takes effect at the next link, so this must precede LinkProgram.
    // Draw feeds the vertices to attribute 0.
    api.gl.glBindAttribLocation(program, 0, "vertex");
    api.LinkProgram(program);
    // Once linked, the program no longer needs the shader objects; GL keeps a deleted shader alive
    // while it is still attached.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (!api.CheckProgram(program))
        return false;
    m_Program = program;
    // Uniform locations exist only after a successful link.
    m_TexLocation = api.gl.glGetUniformLocation(m_Program, "tex");
    m_UVLocation = api.gl.glGetUniformLocation(m_Program, "uvOffsetAndScale");
    m_VertexBuffer = api.CreateBuffer(kGLESArray, sizeof(kBlitTriangle), kBlitTriangle, GL_STATIC_DRAW);
    m_IndexBuffer = api.CreateBuffer(kGLESElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);

    m_Depth = device.CreateDepthState(GfxDepthState{false, kFuncDisabled});
    GfxStencilState stencil{};
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
    m_Stencil = device.CreateStencilState(stencil);
    // Factors one and zero give source * 1 + target * 0: the copy replaces the target's pixels
    // instead of mixing with them.
    GfxBlendState blend{};
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
    m_Blend = device.CreateBlendState(blend);
    m_Raster = device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f});
    return true;
}

// Does nothing without a prepared program or with texture name 0. The viewport in force decides
// where the image lands, so Blit sets it beforehand.
void TextureBlitterGLES::Draw(GfxDeviceGLES& device, GLuint texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0 || texture == 0)
        return;
    ApiGLES& api = device.GetApi();
    api.BindProgram(m_Program, false);
    api.SetVertexAttribPointer(0, m_VertexBuffer, 0, 4, 0, 0, nullptr);
    api.BindElementArrayBuffer(m_IndexBuffer);
    device.GetDeviceState().BindTexture(texture, 2, 0, 4, device.GetCapsGLES().hasCompute);
    // glUniform calls write to the current program, so the program bind above has to come first.
    api.gl.glUniform1i(m_TexLocation, 0);
    api.gl.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    device.SetBlendState(m_Blend);
    device.SetDepthState(m_Depth);
    device.SetStencilState(m_Stencil, 0);
    device.SetRasterState(m_Raster);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    api.BindElementArrayBuffer(0);
}

void TextureBlitterGLES::Blit(GfxDeviceGLES& device, int textureWidth, int textureHeight, GLuint texture, int srcX, int srcY, int srcWidth,
                              int srcHeight, int dstX, int dstY, int dstWidth, int dstHeight)
{
    // Both sizes are divisors in BlitUVOffsetAndScaleGLES; zero must not get there.
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    float uv[4];
    BlitUVOffsetAndScaleGLES(textureWidth, textureHeight, srcX, srcY, srcWidth, srcHeight, uv);
    // Must be built before the viewport changes, since it records what is current; its destructor
    // runs after Draw.
    ViewportScissorScopeGLES scope(device);
    device.SetViewport(RectT<int>(dstX, dstY, dstWidth, dstHeight));
    // A scissor left on by the caller would cut the copy off.
    device.DisableScissor();
    Draw(device, texture, uv);
}

// For a 256x128 texture and source (64, 32, 128, 64) the result is 0.25, 0.25, 0.5, 0.5. At the
// right edge u = 1 the shader samples 1 * 0.5 + 0.25 = 0.75, which is (64 + 128) / 256.
void BlitUVOffsetAndScaleGLES(int textureWidth, int textureHeight, int srcX, int srcY, int srcWidth, int srcHeight, float out[4])
{
    const float invWidth = 1.0f / static_cast<float>(textureWidth);
    const float invHeight = 1.0f / static_cast<float>(textureHeight);
    out[0] = static_cast<float>(srcX) * invWidth;
    out[1] = static_cast<float>(srcY) * invHeight;
    out[2] = static_cast<float>(srcWidth) * invWidth;
    out[3] = static_cast<float>(srcHeight) * invHeight;
}

// Resetting to a default object zeroes the names, so a second Release deletes nothing and Prepare
// can build again. The state pointers are merely dropped.
void TextureBlitterGLES::Release(ApiGLES& api)
{
    if (m_Program != 0)
        api.DeleteProgram(m_Program);
    if (m_VertexBuffer != 0)
        api.DeleteBuffer(m_VertexBuffer);
    if (m_IndexBuffer != 0)
        api.DeleteBuffer(m_IndexBuffer);
    *this = TextureBlitterGLES();
}

ViewportScissorScopeGLES::ViewportScissorScopeGLES(GfxDevice& device) : m_Device(device), m_ScissorWasOn(device.IsScissorEnabled())
{
    device.GetScissorRect(&m_Scissor);
    device.GetViewport(&m_Viewport);
}

ViewportScissorScopeGLES::~ViewportScissorScopeGLES()
{
    m_Device.SetViewport(m_Viewport);
    // A scissor that was off gets no call: Blit only turns it off, so it is already as it was.
    if (m_ScissorWasOn)
        m_Device.SetScissorRect(m_Scissor);
}
