#pragma once
// The main window's offscreen framebuffer for the OpenGL family: the picture
// is drawn into it at the render size and scaled into the window by the GL
// back end. A multisampled colour renderbuffer plus a resolve framebuffer
// with a single-sampled colour texture when the chosen sample count is above
// 1, else a colour texture; a depth renderbuffer of the colour's sample count
// (a framebuffer with mixed counts is incomplete).
// While it is in use its name is the back end's default framebuffer.
//
// Threading: main thread, with a GL context current. Errors: false when the
// entry points are missing or the framebuffer is incomplete (nothing is left
// behind then).
#include <cstdint>

// The framebuffer the GL back ends bind as "the default": 0 is the window's.
// One process-wide value, read by the GLES device for its default framebuffer.
uint32_t GetDefaultFramebufferName();
void SetDefaultFramebufferName(uint32_t name);

enum OffscreenSurfaceFormat : uint32_t
{
    kOffscreenRGBA8 = 0,
    kOffscreenSRGB8Alpha8 = 1,
    kOffscreenDepth24 = 2,
};

struct OffscreenSurface
{
    uint32_t name = 0;
    uint32_t isRenderbuffer = 0;
    uint32_t format = 0;
};

struct OffscreenFramebuffer
{
    bool inUse = false;
    bool multisampled = false;
    int samples = 0;
    uint32_t framebuffer = 0;
    OffscreenSurface color;
    OffscreenSurface depth;
    uint32_t resolveFramebuffer = 0;
    OffscreenSurface resolveColor;
};

// Samples = max(1, ChooseAntiAliasingForVideoMemory(width, height, 4, 4, 1,
// antiAliasing)); the colour format is sRGB when linear is set.
bool CreateOffscreenFramebuffer(OffscreenFramebuffer& target, int width, int height, int antiAliasing, bool linear);
void UnbindOffscreenFramebuffer(OffscreenFramebuffer& target);
void DestroyOffscreenFramebuffer(OffscreenFramebuffer& target);
// GL_FRAMEBUFFER_COMPLETE of the framebuffer (and the resolve one), for tests.
bool IsOffscreenFramebufferComplete(const OffscreenFramebuffer& target);
