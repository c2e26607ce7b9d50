#pragma once
// What the benchmarks that draw through the engine beside the same draw in
// plain GL share: the OpenGL core device on EGL, one colour and depth target
// both sides draw into, the reference side's program compiled by hand from
// the shader's GLSL, and the target read back. A step that cannot be done
// calls the benchmark's fail function, which ends the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Textures/ImageReference.h"

using GLReferenceFail = void (*)(const char* why);

// The text between "#ifdef <stage>\n" and its "#endif" in the shader's
// first program: one stage's GLSL as the device gets it.
inline std::string GLReferenceStage(const std::string& shaderText, const char* stage)
{
    const std::string open = std::string("#ifdef ") + stage + "\n";
    const size_t begin = shaderText.find(open);
    if (begin == std::string::npos)
        return {};
    const size_t from = begin + open.size();
    const size_t end = shaderText.find("#endif", from);
    return end == std::string::npos ? std::string() : shaderText.substr(from, end - from);
}

// Whether two RGBA pixels of the two sides differ by more than rounding in
// any colour channel.
inline bool GLReferencePixelsDiffer(const uint8_t* engine, const uint8_t* raw)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(engine[c]) - int(raw[c])) > 2)
            return true;
    return false;
}

// The core 4.5 device on EGL, made the current device on the main thread;
// llvmpipe draws on two threads unless the environment says otherwise.
inline GfxDeviceGLES* CreateGLReferenceDevice(GLReferenceFail fail)
{
    setenv("LP_NUM_THREADS", "2", 0);
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InstallHookRows(GfxDeviceOpenGLHookRows());
    auto* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
    if (device == nullptr || device->GetOpenGLLevel() != 13)
        fail("no core 4.5 device on EGL");
    SetGfxDevice(device);
    return device;
}

// The colour and depth surfaces both sides draw into.
struct GLReferenceTarget
{
    void Make(GfxDeviceGLES& device, int w, int h, GLReferenceFail fail)
    {
        width = w;
        height = h;
        device.AllocTextureID(&colorID);
        device.AllocTextureID(&depthID);
        device.CreateRenderColorSurface(&color, colorID, w, h, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        device.CreateRenderDepthSurface(&depth, depthID, w, h, 1, kTexDim2D, DepthBufferFormat(2), 0);
        if (!color.IsValid() || !depth.IsValid())
        {
            char why[64];
            std::snprintf(why, sizeof(why), "the %d x %d target was not made", w, h);
            fail(why);
        }
    }

    // Made the device's render target.
    void Bind(GfxDeviceGLES& device) const
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        device.SetRenderTargets(setup);
    }

    // The whole target as bound, bottom row first; the device's caches are
    // told to forget what is bound.
    std::vector<uint8_t> ReadBound(GfxDeviceGLES& device, GLReferenceFail fail) const
    {
        Image image(width, height, kTexFormatRGBA32);
        if (!device.ReadbackImage(image, 0, 0, width, height, 0, 0))
            fail("the target could not be read back");
        device.InvalidateState();
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + size_t(width) * height * 4);
    }

    int width = 0, height = 0;
    TextureID colorID = 0, depthID = 0;
    RenderSurfaceHandle color, depth;
};

// The shader's vertex and fragment GLSL compiled and linked by hand, the
// attributes bound to locations 0, 1, ... in the order given.
inline GLuint LinkGLReferenceProgram(const GLESEntryPointTable& gl, const std::string& shaderText,
                                     std::initializer_list<const char*> attributes, GLReferenceFail fail)
{
    const std::string stages[2] = {GLReferenceStage(shaderText, "VERTEX"), GLReferenceStage(shaderText, "FRAGMENT")};
    const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    const GLuint program = gl.glCreateProgram();
    for (int i = 0; i < 2; ++i)
    {
        const GLuint stage = gl.glCreateShader(kinds[i]);
        const char* source = stages[i].c_str();
        gl.glShaderSource(stage, 1, &source, nullptr);
        gl.glCompileShader(stage);
        GLint ok = 0;
        gl.glGetShaderiv(stage, GL_COMPILE_STATUS, &ok);
        if (!ok)
            fail("the raw side's GLSL did not compile");
        gl.glAttachShader(program, stage);
        gl.glDeleteShader(stage);
    }
    GLuint location = 0;
    for (const char* attribute : attributes)
        gl.glBindAttribLocation(program, location++, attribute);
    gl.glLinkProgram(program);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        fail("the raw side's program did not link");
    return program;
}

// The reference side's frame start: its framebuffer over the whole viewport,
// no scissor or blending, every channel and depth written and cleared, then
// the depth test at less-or-equal. Face culling is each caller's own.
inline void GLReferenceClearFrame(const GLESEntryPointTable& gl, GLuint framebuffer, int width, int height, const float clear[4])
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_BLEND);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(clear[0], clear[1], clear[2], clear[3]);
    gl.glClearDepthf(1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDepthFunc(GL_LEQUAL);
}

// The view matrix of a camera at position looking at aim, with the world's
// up kept up (the camera looks along its -z).
inline Matrix4x4f GLReferenceLookAt(const Vector3f& position, const Vector3f& aim)
{
    Vector3f forward = aim - position;
    forward = forward / Magnitude(forward);
    Vector3f right = Cross(Vector3f(0.0f, 1.0f, 0.0f), forward);
    right = right / Magnitude(right);
    const Vector3f up = Cross(forward, right);
    Matrix4x4f view;
    view.SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        view.Get(0, c) = right[c];
        view.Get(1, c) = up[c];
        view.Get(2, c) = -forward[c];
    }
    view.Get(0, 3) = -Dot(right, position);
    view.Get(1, 3) = -Dot(up, position);
    view.Get(2, 3) = Dot(forward, position);
    return view;
}

// The two sides' frames of one scene, compared pixel by pixel: how many the
// engine's frame covers (not the clear black), how many of those show a
// given colour (when one is given) and how many the raw frame gives
// differently.
struct GLReferenceFrameCounts
{
    size_t pixels = 0, covered = 0, ofColour = 0, differing = 0;
};

inline GLReferenceFrameCounts GLReferenceCompareFrames(const std::vector<uint8_t>& engine, const std::vector<uint8_t>& raw,
                                                       const uint8_t* colour = nullptr)
{
    GLReferenceFrameCounts counts;
    counts.pixels = engine.size() / 4;
    for (size_t i = 0; i + 3 < engine.size() && i + 3 < raw.size(); i += 4)
    {
        counts.covered += engine[i] != 0 || engine[i + 1] != 0 || engine[i + 2] != 0 ? 1 : 0;
        if (colour != nullptr)
            counts.ofColour += GLReferencePixelsDiffer(&engine[i], colour) ? 0 : 1;
        counts.differing += GLReferencePixelsDiffer(&engine[i], &raw[i]) ? 1 : 0;
    }
    if (raw.size() != engine.size())
        counts.differing += counts.pixels;
    return counts;
}

// Why the frames cannot be compared fairly, or empty: the engine must cover
// at least a fortieth of the target and the raw frame match it.
inline std::string GLReferenceFramesError(const GLReferenceFrameCounts& counts)
{
    char text[160];
    if (counts.covered < counts.pixels / 40)
        std::snprintf(text, sizeof(text), "the engine's frame covers only %zu pixels", counts.covered);
    else if (counts.differing > 0)
        std::snprintf(text, sizeof(text), "%zu of %zu covered pixels differ between the frames", counts.differing, counts.covered);
    else
        return {};
    return text;
}
