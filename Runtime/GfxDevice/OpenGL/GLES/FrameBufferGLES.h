#pragma once
// The framebuffer manager of one GL context of the GLES/core device: the
// target set the engine asked for, one cached GL framebuffer per distinct
// set, lazy binding (only when a draw, clear or read needs it), viewport and
// scissor sent only on change, and the load and store actions that let
// tile-based GPUs skip loading and storing contents nobody needs.
//
// The default set stands for the back buffer: two process-wide surfaces
// sized from the screen, drawn through the process-wide default framebuffer
// name (the window's, or the engine's offscreen framebuffer where that is in
// use). The manager never makes a framebuffer of its own for the window.
//
// Threading: main thread, with the context current. Ownership: the manager
// owns its cached GL framebuffers and blitter; surfaces belong to the
// device. Errors: framebuffer completeness is not checked here.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/Math/Rect.h"

// Eighteen words: 8 colour surfaces, depth, colour count, mip level, cube
// face (-1 none), then six words of which actions[1] holds the colour load
// action and actions[5] the depth load action. The first twelve are the key.
struct RenderTargetSetGLES
{
    RenderSurfaceGLES* color[kMaxSupportedRenderTargets] = {};
    RenderSurfaceGLES* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t face = -1;
    uint32_t actions[6] = {};

    bool operator==(const RenderTargetSetGLES& other) const;
    bool operator!=(const RenderTargetSetGLES& other) const { return !(*this == other); }
    bool Contains(const RenderSurfaceGLES* surface) const;
    RenderSurfaceGLES* FirstColor() const { return colorCount > 0 ? color[0] : nullptr; }
};

// Cache order: colour count, the colour surfaces up to the count, depth,
// mip level, face; the first difference decides.
struct RenderTargetSetKeyLessGLES
{
    bool operator()(const RenderTargetSetGLES& a, const RenderTargetSetGLES& b) const;
};

// The GL texture of a surface's TextureID, 0 without one.
GLuint SurfaceTextureNameGLES(const RenderSurfaceGLES& surface);
// A record without storage of ours (the back buffer's storage is GL's).
bool IsPlaceholderSurfaceGLES(const RenderSurfaceGLES* surface);

// The two surfaces standing for the back buffer, shared by every context.
RenderSurfaceGLES* GetDefaultColorSurfaceGLES();
RenderSurfaceGLES* GetDefaultDepthSurfaceGLES();

// The clear the manager asks for when a quirk replaces a load action by a
// full clear: the device's clear with its state objects (no ApplyPending).
// Null: the API object clears directly.
struct FrameBufferClearGLES
{
    void (*clear)(void* user, uint32_t flags, const float color[4], float depth, int stencil) = nullptr;
    void* user = nullptr;
};

class FrameBufferGLES
{
public:
    enum WhichSet
    {
        kDefaultSet = 0,
        kCurrentSet = 1,
        kBoundSet = 2,
    };

    FrameBufferGLES() = default;
    ~FrameBufferGLES() = default;
    FrameBufferGLES(const FrameBufferGLES&) = delete;
    FrameBufferGLES& operator=(const FrameBufferGLES&) = delete;

    // Resets both default surfaces (sizes from the screen), maps the default
    // set to framebuffer, makes it current and bound, forgets the viewport
    // and scissor last sent.
    void SetupDefaultFramebuffer(ApiGLES& api, GLuint framebuffer);
    // After a lost context: forgets the cached names without deleting them,
    // re-reads the window's framebuffer and maps the default set to it.
    void Reset(ApiGLES& api);
    // Sizes of the default surfaces again from the screen.
    void ReadScreenSize();

    void SetRenderTargets(const RenderTargetSetGLES& set);
    // Whether the GL binding changed.
    bool BindTargetSet(WhichSet which);
    void ApplyPending();
    void InvalidateAttachments(const bool color[kMaxSupportedRenderTargets], bool depth);
    void DiscardOnSwitch();
    // Makes the default set current (bound lazily, like any other).
    void MakeDefaultCurrent();

    GLuint FindOrCreateFramebuffer(const RenderTargetSetGLES& set);
    GLuint FindOrCreateColorFramebuffer(RenderSurfaceGLES* color);
    GLuint FindOrCreateDepthFramebuffer(RenderSurfaceGLES* depth);
    // Detaches and deletes every framebuffer naming the surface; a surface
    // still a target hands the target back to the default set.
    // Returns true when the surface was in the current set.
    bool DestroySurface(RenderSurfaceGLES* surface);
    // Deletes every cached framebuffer (the context is current).
    void ReleaseFramebuffers();

    void SetViewport(const RectT<int>& rect);
    void SetScissor(const RectT<int>& rect);
    const RectT<int>& GetViewport() const { return m_Viewport; }
    const RectT<int>& GetScissor() const { return m_Scissor; }
    // The next apply sends viewport and scissor again.
    void ForgetSentRectangles();

    const RenderTargetSetGLES& CurrentSet() const { return m_CurrentSet; }
    RenderTargetSetGLES& CurrentSetForUpdate() { return m_CurrentSet; }
    const RenderTargetSetGLES& BoundSet() const { return m_BoundSet; }
    RenderTargetSetGLES& BoundSetForUpdate() { return m_BoundSet; }
    RenderTargetSetGLES& DefaultSetForUpdate() { return m_DefaultSet; }
    const RenderTargetSetGLES& DefaultSet() const { return m_DefaultSet; }
    GLuint CurrentFramebuffer() const { return m_CurrentFramebuffer; }
    GLuint BoundFramebuffer() const { return m_BoundFramebuffer; }
    GLuint DefaultFramebuffer() const { return m_DefaultFramebuffer; }
    bool IsApplied() const { return m_Applied; }
    size_t FramebufferCount() const { return m_Framebuffers.size(); }
    TextureBlitterGLES& Blitter() { return m_Blitter; }
    void SetClearHandler(const FrameBufferClearGLES& handler) { m_ClearHandler = handler; }
    ApiGLES* Api() const { return m_Api; }

    // The window's framebuffer (read from the binding) and this context's
    // default vertex array, kept for the context table.
    GLuint windowFramebuffer = 0;
    GLuint defaultVertexArray = 0;

private:
    GLuint CreateFramebuffer(const RenderTargetSetGLES& set);
    void ApplyRectangles();
    void Clear(uint32_t flags, const float color[4], float depth, int stencil);

    std::map<RenderTargetSetGLES, GLuint, RenderTargetSetKeyLessGLES> m_Framebuffers;
    RenderTargetSetGLES m_DefaultSet;
    GLuint m_DefaultFramebuffer = 0;
    RenderTargetSetGLES m_BoundSet;
    GLuint m_BoundFramebuffer = 0;
    RectT<int> m_SentViewport{-1, -1, -1, -1};
    RectT<int> m_SentScissor{-1, -1, -1, -1};
    RenderTargetSetGLES m_CurrentSet;
    GLuint m_CurrentFramebuffer = 0;
    RectT<int> m_Viewport{0, 0, 0, 0};
    RectT<int> m_Scissor{0, 0, 0, 0};
    bool m_Applied = false;
    ApiGLES* m_Api = nullptr;
    TextureBlitterGLES m_Blitter;
    bool m_WindowFramebufferRead = false;
    FrameBufferClearGLES m_ClearHandler;
};
