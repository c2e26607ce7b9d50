/*
 * Creates, checks and deletes the GL objects of an offscreen target and keeps the one framebuffer
 * name the back ends take as the default. Creation empties the target, builds its surfaces,
 * attaches them, checks completeness and only then publishes the name; an incomplete result goes
 * through the destruction. The functions that call framebuffer entry points load them afresh into
 * a local table, so no pointer is carried from one GL context to another. Unbinding gives the
 * window's framebuffer back and keeps the objects; destruction deletes them as well and resets the
 * target.
 */
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"

#include <GL/gl.h>
#include <algorithm>

#include "External/WGL/WGL.h"
#include "Runtime/GfxDevice/RendererSelection.h"

namespace
{
uint32_t g_DefaultFramebuffer = 0;

// Standard GL enumerants from after OpenGL 1.1, the version at which the Windows gl.h stops.
constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kDepthComponent24 = 0x81A6;
constexpr GLenum kSRGB8Alpha8 = 0x8C43;
constexpr GLenum kClampToEdge = 0x812F;
constexpr GLenum kTextureBaseLevel = 0x813C;
constexpr GLenum kTextureMaxLevel = 0x813D;

// The framebuffer entry points, loaded by name from the current context.
#define VELKA_OFFSCREEN_GL_ENTRIES(X)                                        \
    X(void, glGenFramebuffers, (GLsizei, GLuint*))                           \
    X(void, glDeleteFramebuffers, (GLsizei, const GLuint*))                  \
    X(void, glBindFramebuffer, (GLenum, GLuint))                             \
    X(void, glFramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint)) \
    X(void, glFramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))     \
    X(GLenum, glCheckFramebufferStatus, (GLenum))                            \
    X(void, glGenRenderbuffers, (GLsizei, GLuint*))                          \
    X(void, glDeleteRenderbuffers, (GLsizei, const GLuint*))                 \
    X(void, glBindRenderbuffer, (GLenum, GLuint))                            \
    X(void, glRenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))       \
    X(void, glRenderbufferStorageMultisample, (GLenum, GLsizei, GLenum, GLsizei, GLsizei))

// One pointer for each row of the list above, null until LoadOffscreenGL fills it.
struct OffscreenGL
{
#define VELKA_OFFSCREEN_MEMBER(ret, name, args) ret(*name) args = nullptr;
    VELKA_OFFSCREEN_GL_ENTRIES(VELKA_OFFSCREEN_MEMBER)
#undef VELKA_OFFSCREEN_MEMBER
};

// Looks up every entry even after one was missing, so a false result can leave a partly filled
// table: callers must test the result before they call through it.
bool LoadOffscreenGL(OffscreenGL& gl)
{
    bool all = true;
#define VELKA_OFFSCREEN_LOAD(ret, name, args)                          \
    gl.name = reinterpret_cast<ret(*) args>(wglGetProcAddress(#name)); \
    all = all && gl.name != nullptr;
    // Each row's name serves as the member assigned and as the string looked up, so a misspelt row
    // compiles and shows up only as a failed load.
    VELKA_OFFSCREEN_GL_ENTRIES(VELKA_OFFSCREEN_LOAD)
#undef VELKA_OFFSCREEN_LOAD
    return all;
}
#undef VELKA_OFFSCREEN_GL_ENTRIES

// Whatever is not sRGB becomes RGBA8, kOffscreenDepth24 included, so depth has to be sorted out
// before this is called.
GLenum ColorFormat(uint32_t format) { return format == kOffscreenSRGB8Alpha8 ? kSRGB8Alpha8 : GL_RGBA8; }

// Leaves the renderbuffer binding at 0 and does not restore the caller's, unlike MakeTexture with
// its texture binding.
OffscreenSurface MakeRenderbuffer(OffscreenGL& gl, uint32_t format, int samples, int width, int height)
{
    OffscreenSurface surface;
    surface.isRenderbuffer = 1;
    surface.format = format;
    GLuint name = 0;
    gl.glGenRenderbuffers(1, &name);
    gl.glBindRenderbuffer(kRenderbuffer, name);
    GLenum internal = format == kOffscreenDepth24 ? kDepthComponent24 : ColorFormat(format);
    // GL may round a multisample request up, so a request for 1 could get more samples than the
    // single-sampled colour texture has, and the framebuffer would be incomplete. Plain storage
    // matches the texture.
    if (samples > 1)
        gl.glRenderbufferStorageMultisample(kRenderbuffer, samples, internal, width, height);
    else
        gl.glRenderbufferStorage(kRenderbuffer, internal, width, height);
    gl.glBindRenderbuffer(kRenderbuffer, 0);
    surface.name = name;
    return surface;
}

OffscreenSurface MakeTexture(uint32_t format, int width, int height)
{
    OffscreenSurface surface;
    surface.format = format;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Level 0 is the only one with storage. With both limits at 0 the texture stays complete even
    // if a mipmapping filter is set later.
    glTexParameteri(GL_TEXTURE_2D, kTextureBaseLevel, 0);
    glTexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, 0);
    // The default wrap mode repeats, and linear filtering would then blend the opposite edge into
    // the border when the picture is scaled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, kClampToEdge);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Null data allocates the storage and leaves its contents undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(ColorFormat(format)), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The caller's binding survives.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    surface.name = name;
    return surface;
}

// Works on whichever framebuffer is bound at the moment, so the caller binds the right one first.
void Attach(OffscreenGL& gl, GLenum attachment, const OffscreenSurface& surface)
{
    if (surface.isRenderbuffer)
        gl.glFramebufferRenderbuffer(kFramebuffer, attachment, kRenderbuffer, surface.name);
    else
        gl.glFramebufferTexture2D(kFramebuffer, attachment, GL_TEXTURE_2D, surface.name, 0);
}

// Name 0 stands for a surface that was never made, such as the resolve colour of a single-sampled
// target. The reset at the end turns a second call into a no-op.
void DeleteSurface(OffscreenGL& gl, OffscreenSurface& surface)
{
    if (surface.name == 0)
        return;
    GLuint name = surface.name;
    if (surface.isRenderbuffer)
        gl.glDeleteRenderbuffers(1, &name);
    else
        glDeleteTextures(1, &name);
    surface = OffscreenSurface{};
}
} // namespace

uint32_t GetDefaultFramebufferName() { return g_DefaultFramebuffer; }
void SetDefaultFramebufferName(uint32_t name) { g_DefaultFramebuffer = name; }

bool CreateOffscreenFramebuffer(OffscreenFramebuffer& target, int width, int height, int antiAliasing, bool linear)
{
    // Runs before the checks, so a call that fails on its size has still released the old target.
    // Without it the names below would overwrite the old ones and their objects would leak.
    DestroyOffscreenFramebuffer(target);
    OffscreenGL gl;
    if (width <= 0 || height <= 0 || !LoadOffscreenGL(gl))
        return false;
    // An answer of 0 becomes 1 and takes the single-sampled path; an answer of 4 gives
    // multisampled surfaces and a resolve framebuffer.
    target.samples = std::max(1, ChooseAntiAliasingForVideoMemory(width, height, 4, 4, 1, antiAliasing));
    target.multisampled = target.samples > 1;
    uint32_t colorFormat = linear ? kOffscreenSRGB8Alpha8 : kOffscreenRGBA8;
    // Every attachment of a framebuffer has one sample count, or it is
    // incomplete: the depth follows the colour.
    target.depth = MakeRenderbuffer(gl, kOffscreenDepth24, target.samples, width, height);
    // A single-sampled colour surface is a texture the back end can scale directly, so that path
    // needs no resolve.
    target.color =
        target.multisampled ? MakeRenderbuffer(gl, colorFormat, target.samples, width, height) : MakeTexture(colorFormat, width, height);
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    target.framebuffer = framebuffer;
    gl.glBindFramebuffer(kFramebuffer, framebuffer);
    Attach(gl, kColorAttachment0, target.color);
    Attach(gl, kDepthAttachment, target.depth);
    if (target.multisampled)
    {
        // Resolving needs a single-sampled target: one with the colour
        // surface's sample count would only copy the samples. A texture, so
        // the back end can scale it into the window.
        target.resolveColor = MakeTexture(colorFormat, width, height);
        GLuint resolve = 0;
        gl.glGenFramebuffers(1, &resolve);
        target.resolveFramebuffer = resolve;
        gl.glBindFramebuffer(kFramebuffer, resolve);
        Attach(gl, kColorAttachment0, target.resolveColor);
        // The resolve framebuffer was bound for its attachment; drawing has to start in the
        // multisampled one.
        gl.glBindFramebuffer(kFramebuffer, framebuffer);
    }
    if (!IsOffscreenFramebufferComplete(target))
    {
        gl.glBindFramebuffer(kFramebuffer, 0);
        target.inUse = true; // so the destruction binds the window's framebuffer back
        DestroyOffscreenFramebuffer(target);
        return false;
    }
    // Published only after the check, so a reader of the default name never gets an incomplete
    // framebuffer. The new framebuffer also stays bound.
    SetDefaultFramebufferName(framebuffer);
    target.inUse = true;
    return true;
}

// Status can only be asked of a bound framebuffer, so the caller's binding is saved and put back.
// An empty target has name 0 and is answered false at once; binding 0 would test the window's
// framebuffer instead.
bool IsOffscreenFramebufferComplete(const OffscreenFramebuffer& target)
{
    OffscreenGL gl;
    if (target.framebuffer == 0 || !LoadOffscreenGL(gl))
        return false;
    GLint previous = 0;
    glGetIntegerv(0x8CA6 /* GL_FRAMEBUFFER_BINDING */, &previous);
    gl.glBindFramebuffer(kFramebuffer, target.framebuffer);
    bool complete = gl.glCheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    if (target.resolveFramebuffer != 0)
    {
        gl.glBindFramebuffer(kFramebuffer, target.resolveFramebuffer);
        complete = complete && gl.glCheckFramebufferStatus(kFramebuffer) == kFramebufferComplete;
    }
    gl.glBindFramebuffer(kFramebuffer, static_cast<GLuint>(previous));
    return complete;
}

// The GL objects survive this and still need DestroyOffscreenFramebuffer. The flag and the default
// name are cleared even when the entry points cannot be loaded.
void UnbindOffscreenFramebuffer(OffscreenFramebuffer& target)
{
    OffscreenGL gl;
    if (target.inUse && LoadOffscreenGL(gl))
        gl.glBindFramebuffer(kFramebuffer, 0);
    target.inUse = false;
    SetDefaultFramebufferName(0);
}

// An empty target passes through without a deletion, since its names are all 0; creation relies on
// that when it calls this first.
void DestroyOffscreenFramebuffer(OffscreenFramebuffer& target)
{
    OffscreenGL gl;
    if (!LoadOffscreenGL(gl))
    {
        target = OffscreenFramebuffer{};
        return;
    }
    // The name is withdrawn before the objects go, so the back ends are not left with a deleted
    // framebuffer as their default.
    if (target.inUse)
    {
        gl.glBindFramebuffer(kFramebuffer, 0);
        SetDefaultFramebufferName(0);
    }
    DeleteSurface(gl, target.color);
    DeleteSurface(gl, target.depth);
    DeleteSurface(gl, target.resolveColor);
    GLuint framebuffers[2] = {target.framebuffer, target.resolveFramebuffer};
    for (GLuint name : framebuffers)
        if (name != 0)
            gl.glDeleteFramebuffers(1, &name);
    target = OffscreenFramebuffer{};
}
