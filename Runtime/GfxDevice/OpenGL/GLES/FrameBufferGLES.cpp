/*
 * Keeps two target sets, the one asked for and the one bound in GL, and maps distinct sets to
 * cached framebuffer objects. SetRenderTargets discards what the outgoing set need not store,
 * records the new set and finds or creates its framebuffer; binding waits until ApplyPending calls
 * BindTargetSet, which also sends draw buffers, viewport and scissor. Load and store actions live
 * on the surfaces and are reset to 0 once handled. The static default surfaces are shared by all
 * managers. SetupDefaultFramebuffer or Reset must supply the API object before anything is created
 * or bound.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/FrameBufferGLES.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
RenderSurfaceGLES s_DefaultColor;
RenderSurfaceGLES s_DefaultDepth;

constexpr int kColorLoadWord = 1;
constexpr int kDepthLoadWord = 5;


bool HasStencilFormat(const GraphicsCapsGLES& caps, GLenum format)
{
    return caps.hasPackedDepthStencil && (format == GL_DEPTH_STENCIL || format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8);
}

void ResetDefaultSurface(RenderSurfaceGLES& surface, bool colorSurface)
{
    // The size is carried across the wipe because ReadScreenSize leaves width and height untouched
    // when the hook is missing or fails.
    const int width = surface.width;
    const int height = surface.height;
    std::memset(static_cast<void*>(&surface), 0, sizeof(surface));
    RenderSurfaceDescGLES desc;
    desc.width = width;
    desc.height = height;
    desc.backBuffer = true;
    InitBackBufferSurfaceGLES(&surface, colorSurface, desc);
}
} // namespace

bool RenderTargetSetGLES::operator==(const RenderTargetSetGLES& o) const
{
    // Stricter than the cache key: slots past colorCount and the actions count here too. Two sets
    // that differ only in actions[5] are unequal, yet share one cached framebuffer.
    return std::equal(std::begin(color), std::end(color), std::begin(o.color)) && depth == o.depth && colorCount == o.colorCount &&
           mipLevel == o.mipLevel && face == o.face && std::equal(std::begin(actions), std::end(actions), std::begin(o.actions));
}

bool RenderTargetSetGLES::Contains(const RenderSurfaceGLES* surface) const
{
    if (surface == nullptr)
        return false;
    if (depth == surface)
        return true;
    for (int i = 0; i < colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (color[i] == surface)
            return true;
    return false;
}

bool RenderTargetSetKeyLessGLES::operator()(const RenderTargetSetGLES& a, const RenderTargetSetGLES& b) const
{
    // The surfaces are unrelated objects, for which the built-in < guarantees no order; std::less
    // does, and std::map needs a strict order to find its keys again.
    const std::less<const void*> less;
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    for (int i = 0; i < a.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (a.color[i] != b.color[i])
            return less(a.color[i], b.color[i]);
    if (a.depth != b.depth)
        return less(a.depth, b.depth);
    if (a.mipLevel != b.mipLevel)
        return a.mipLevel < b.mipLevel;
    return a.face < b.face;
}

GLuint SurfaceTextureNameGLES(const RenderSurfaceGLES& surface)
{
    return surface.textureID != 0 ? static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(surface.textureID)) : 0;
}

bool IsPlaceholderSurfaceGLES(const RenderSurfaceGLES* surface)
{
    // A back buffer surface counts as real even with the never-used flag, so BindTargetSet keeps
    // its draw buffer on when the default framebuffer is an offscreen one.
    return surface == nullptr || ((surface->createFlags & kSurfaceCreateNeverUsed) != 0 && !surface->backBuffer);
}

RenderSurfaceGLES* GetDefaultColorSurfaceGLES() { return &s_DefaultColor; }
RenderSurfaceGLES* GetDefaultDepthSurfaceGLES() { return &s_DefaultDepth; }

void FrameBufferGLES::ReadScreenSize()
{
    const GfxDeviceHooks& hooks = PeekGfxDeviceHooks();
    int width = 0, height = 0;
    if (hooks.screenSize == nullptr || !hooks.screenSize(width, height))
        return;
    s_DefaultColor.width = s_DefaultDepth.width = width;
    s_DefaultColor.height = s_DefaultDepth.height = height;
}

void FrameBufferGLES::SetupDefaultFramebuffer(ApiGLES& api, GLuint framebuffer)
{
    m_Api = &api;
    ResetDefaultSurface(s_DefaultColor, true);
    ResetDefaultSurface(s_DefaultDepth, false);
    ReadScreenSize();
    m_DefaultSet = RenderTargetSetGLES{};
    m_DefaultSet.color[0] = &s_DefaultColor;
    m_DefaultSet.depth = &s_DefaultDepth;
    m_DefaultSet.colorCount = 1;
    m_DefaultFramebuffer = framebuffer;
    // Assigning through [] replaces an older name. The default surfaces have fixed addresses, so a
    // second call meets the same key, and emplace would keep the old framebuffer.
    m_Framebuffers[m_DefaultSet] = framebuffer;
    m_CurrentSet = m_BoundSet = m_DefaultSet;
    m_CurrentFramebuffer = m_BoundFramebuffer = framebuffer;
    api.BindFramebuffer(0, framebuffer);
    m_Viewport = m_Scissor = RectT<int>(0, 0, s_DefaultColor.width, s_DefaultColor.height);
    ForgetSentRectangles();
    m_Applied = false;
}

void FrameBufferGLES::Reset(ApiGLES& api)
{
    m_Api = &api;
    m_Framebuffers.clear();
    windowFramebuffer = api.GetBoundFramebuffer(0);
    if (windowFramebuffer == kGLUnknown)
        windowFramebuffer = static_cast<GLuint>(api.GetInteger(GL_FRAMEBUFFER_BINDING));
    m_WindowFramebufferRead = true;
    if (m_DefaultSet.colorCount > 0)
        m_Framebuffers[m_DefaultSet] = windowFramebuffer;
    m_DefaultFramebuffer = windowFramebuffer;
    // No Release here, unlike in ReleaseFramebuffers: names from the lost context could belong to
    // other objects in the new one.
    m_Blitter = TextureBlitterGLES{};
    ForgetSentRectangles();
    m_Applied = false;
}

// A width of -1 matches no valid rectangle, as GL rejects negative sizes, so the next
// ApplyRectangles sends both.
void FrameBufferGLES::ForgetSentRectangles() { m_SentViewport = m_SentScissor = RectT<int>(-1, -1, -1, -1); }

void FrameBufferGLES::MakeDefaultCurrent() { SetRenderTargets(m_DefaultSet); }

void FrameBufferGLES::SetRenderTargets(const RenderTargetSetGLES& set)
{
    if (!m_WindowFramebufferRead && m_Api != nullptr)
    {
        m_WindowFramebufferRead = true;
        windowFramebuffer = static_cast<GLuint>(m_Api->GetInteger(GL_FRAMEBUFFER_BINDING));
    }
    // Has to run before m_CurrentSet is replaced, because it reads the set being left, and while
    // the old framebuffer is still bound, because invalidation acts on the binding.
    DiscardOnSwitch();
    m_CurrentSet = set;
    // The full target size replaces any earlier viewport and scissor, so callers set their own
    // rectangles after this call. A first colour of 512 by 256 gives (0, 0, 512, 256); without
    // colours the depth surface decides, and an empty set gives zeros.
    const RenderSurfaceGLES* first = set.FirstColor() != nullptr ? set.FirstColor() : set.depth;
    const int width = first != nullptr ? first->width : 0;
    const int height = first != nullptr ? first->height : 0;
    m_Viewport = m_Scissor = RectT<int>(0, 0, width, height);
    m_Applied = false;
    m_CurrentFramebuffer = FindOrCreateFramebuffer(set);
}

GLuint FrameBufferGLES::FindOrCreateFramebuffer(const RenderTargetSetGLES& set)
{
    auto found = m_Framebuffers.find(set);
    if (found != m_Framebuffers.end())
        return found->second;
    const GLuint name = CreateFramebuffer(set);
    m_Framebuffers.emplace(set, name);
    return name;
}

GLuint FrameBufferGLES::FindOrCreateColorFramebuffer(RenderSurfaceGLES* color)
{
    RenderTargetSetGLES set;
    set.color[0] = color;
    set.colorCount = 1;
    return FindOrCreateFramebuffer(set);
}

GLuint FrameBufferGLES::FindOrCreateDepthFramebuffer(RenderSurfaceGLES* depth)
{
    RenderTargetSetGLES set;
    set.depth = depth;
    return FindOrCreateFramebuffer(set);
}

GLuint FrameBufferGLES::CreateFramebuffer(const RenderTargetSetGLES& set)
{
    ApiGLES& api = *m_Api;
    const GraphicsCapsGLES& caps = api.Caps();
    // Attaching needs the new framebuffer bound, so the old binding is saved here and restored at
    // the end. That keeps GL in step with m_BoundFramebuffer, which this method does not update.
    const GLuint previous = api.GetBoundFramebuffer(0);
    GLuint framebuffer = 0;
    api.gl.glGenFramebuffers(1, &framebuffer);
    api.BindFramebuffer(0, framebuffer);
    const GLenum target = api.Translate().FramebufferTarget(0);

    bool drawBufferNone = false;
    for (int i = 0; i < set.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        const RenderSurfaceGLES* surface = set.color[i];
        if (surface == nullptr)
            continue;
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        const GLuint texture = SurfaceTextureNameGLES(*surface);
        if (texture != 0 && surface->internalFormat != 0)
        {
            // Every context this device makes can render into mip levels;
            // the warning stays for a level the attachment could not take.
            const int level = std::max(set.mipLevel, 0);
            GLenum textarget = GL_TEXTURE_2D;
            // The cube faces are consecutive in GL's numbering: face 3 gives +X plus 3, the -Y
            // face. The clamp turns -1, no face, into +X.
            if (surface->dimension == kTexDimCube)
                textarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(set.face, 0, 5));
            if (surface->samples > 1 && caps.hasRenderToTextureMSAA && api.gl.glFramebufferTexture2DMultisampleEXT)
            {
                if (set.mipLevel != 0)
                    WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
                api.gl.glFramebufferTexture2DMultisampleEXT(target, attachment, textarget, texture, 0, surface->samples);
            }
            else
                api.gl.glFramebufferTexture2D(target, attachment, textarget, texture, level);
        }
        else
        {
            api.gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            if (surface->renderbuffer == 0 && caps.requiresDrawBufferNone)
                drawBufferNone = true;
        }
    }

    if (const RenderSurfaceGLES* depth = set.depth)
    {
        const bool stencil = HasStencilFormat(caps, depth->internalFormat);
        const GLuint texture = SurfaceTextureNameGLES(*depth);
        if (texture != 0)
        {
            const GLenum textarget = depth->dimension == kTexDimCube
                                         ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(set.face, 0, 5))
                                         : GLenum(GL_TEXTURE_2D);
            api.gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, textarget, texture, 0);
            // Name 0 detaches, so a format without stencil leaves this point empty; an image
            // without stencil bits here would make the framebuffer incomplete.
            api.gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, textarget, stencil ? texture : 0, 0);
        }
        else if (depth->renderbuffer != 0)
        {
            api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth->renderbuffer : 0);
        }
    }

    // Draw buffers are state of the framebuffer object, so they are set while it is bound and stay
    // with it. This covers depth-only sets and colours without storage.
    if ((set.colorCount == 0 || drawBufferNone) && caps.requiresDrawBufferNone)
    {
        const GLenum none = GL_NONE;
        api.SetDrawBuffers(1, &none);
    }
    api.BindFramebuffer(0, previous == kGLUnknown ? 0 : previous);
    return framebuffer;
}

bool FrameBufferGLES::BindTargetSet(WhichSet which)
{
    const RenderTargetSetGLES chosen = which == kDefaultSet ? m_DefaultSet : which == kCurrentSet ? m_CurrentSet : m_BoundSet;
    const GLuint framebuffer = which == kDefaultSet   ? m_DefaultFramebuffer
                               : which == kCurrentSet ? m_CurrentFramebuffer
                                                      : m_BoundFramebuffer;
    m_BoundSet = chosen;
    m_BoundFramebuffer = framebuffer;
    const bool changed = m_Api->BindFramebuffer(0, framebuffer);
    // Framebuffer 0 is left out because colour attachments are not valid draw buffers for it.
    if (changed && m_Api->Caps().hasMRT && framebuffer != 0 && chosen.colorCount > 0)
    {
        GLenum buffers[kMaxSupportedRenderTargets];
        const int count = std::min<int>(chosen.colorCount, kMaxSupportedRenderTargets);
        // Entry i is attachment i or GL_NONE, as ES demands, so a placeholder does not shift its
        // neighbours: in the middle of three colours it gives attachment 0, none, attachment 2.
        for (int i = 0; i < count; ++i)
            buffers[i] = IsPlaceholderSurfaceGLES(chosen.color[i]) ? GLenum(GL_NONE) : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        m_Api->SetDrawBuffers(count, buffers);
    }
    ApplyRectangles();
    return changed;
}

void FrameBufferGLES::ApplyRectangles()
{
    // Compares with what was last sent from here. After a glViewport or glScissor call made
    // elsewhere, ForgetSentRectangles is needed, or an update could be skipped.
    if (!(m_Viewport == m_SentViewport))
    {
        m_SentViewport = m_Viewport;
        m_Api->gl.glViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height);
    }
    if (!(m_Scissor == m_SentScissor))
    {
        m_SentScissor = m_Scissor;
        m_Api->gl.glScissor(m_Scissor.x, m_Scissor.y, m_Scissor.width, m_Scissor.height);
    }
}

void FrameBufferGLES::SetViewport(const RectT<int>& rect)
{
    m_Viewport = rect;
    // While a set is pending the rectangle is just stored, and ApplyPending sends it along with
    // the binding.
    if (m_Applied)
        ApplyRectangles();
}

void FrameBufferGLES::SetScissor(const RectT<int>& rect)
{
    m_Scissor = rect;
    if (m_Applied)
        ApplyRectangles();
}

void FrameBufferGLES::Clear(uint32_t flags, const float color[4], float depth, int stencil)
{
    if (m_ClearHandler.clear != nullptr)
    {
        m_ClearHandler.clear(m_ClearHandler.user, flags, color, depth, stencil);
        return;
    }
    GLbitfield bits = 0;
    if (flags & kGfxClearColor)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & kGfxClearDepth)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & kGfxClearStencil)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (bits != 0)
        m_Api->Clear(bits, color, depth, stencil);
}

void FrameBufferGLES::ApplyPending()
{
    if (m_Applied || m_Api == nullptr)
        return;
    // Taken before BindTargetSet overwrites m_BoundSet; the mipmap step below needs the target
    // just left.
    const RenderSurfaceGLES* previous = m_BoundSet.FirstColor();
    if (BindTargetSet(kCurrentSet))
    {
        RenderSurfaceGLES* color = m_BoundSet.FirstColor();
        RenderSurfaceGLES* depth = m_BoundSet.depth;
        const bool colorDiscard = color != nullptr && color->loadAction == 2;
        const bool depthDiscard = depth != nullptr && depth->loadAction == 2;
        if (colorDiscard || depthDiscard)
        {
            const GraphicsCapsGLES& caps = m_Api->Caps();
            if (caps.isAdrenoQuirk)
            {
                bool colors[kMaxSupportedRenderTargets] = {colorDiscard};
                InvalidateAttachments(colors, depthDiscard);
            }
            else if (caps.isPowerVROrMali)
            {
                const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                Clear((colorDiscard ? kGfxClearColor : 0u) | (depthDiscard ? kGfxClearDepth | kGfxClearStencil : 0u), black, 1.0f, 0);
            }
            // A load action counts for one bind. Both are reset even if just one asked for a
            // discard, and also on GPUs where neither branch above ran.
            if (color != nullptr)
                color->loadAction = 0;
            if (depth != nullptr)
                depth->loadAction = 0;
        }
        // Mipmaps wait until the binding has moved on, when drawing into the old target has ended.
        // Both flags are required, and just the first colour of the old set is considered.
        if (previous != nullptr && (previous->createFlags & kSurfaceCreateMipmap) && (previous->createFlags & kSurfaceCreateAutoGenMips))
        {
            const GLuint texture = SurfaceTextureNameGLES(*previous);
            if (texture != 0)
                m_Api->GenerateMipmaps(texture, previous->dimension);
        }
    }
    m_Applied = true;
}

void FrameBufferGLES::InvalidateAttachments(const bool color[kMaxSupportedRenderTargets], bool depth)
{
    if (!m_Api->Caps().hasInvalidateFramebuffer || !m_Api->gl.glInvalidateFramebuffer)
        return;
    // GL names the buffers of framebuffer 0 GL_COLOR, GL_DEPTH and GL_STENCIL, but those of a
    // framebuffer object by attachment point; the wrong kind raises an error and discards nothing.
    const bool window = m_BoundFramebuffer == 0;
    GLenum attachments[kMaxSupportedRenderTargets + 2];
    int count = 0;
    for (int i = 0; i < m_BoundSet.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (color[i])
            attachments[count++] = window ? GLenum(GL_COLOR) : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    if (depth)
    {
        attachments[count++] = window ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        attachments[count++] = window ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
    }
    if (count > 0)
        m_Api->gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void FrameBufferGLES::DiscardOnSwitch()
{
    if (m_Api == nullptr)
        return;
    bool colors[kMaxSupportedRenderTargets] = {};
    bool any = false;
    for (int i = 0; i < m_BoundSet.colorCount && i < kMaxSupportedRenderTargets; ++i)
    {
        RenderSurfaceGLES* surface = m_BoundSet.color[i];
        // A slot counts where both the bound and the current set have a surface; a skipped slot
        // keeps its store action.
        if (surface == nullptr || i >= m_CurrentSet.colorCount || m_CurrentSet.color[i] == nullptr)
            continue;
        // Store action 1 requests a discard and is used up here: after the reset to 0, the next
        // switch keeps the contents unless it is set again. The reset happens even where
        // invalidation is unavailable.
        colors[i] = surface->storeAction == 1;
        any |= colors[i];
        surface->storeAction = 0;
    }
    bool depth = false;
    if (m_BoundSet.depth != nullptr)
    {
        depth = m_BoundSet.depth->storeAction == 1;
        m_BoundSet.depth->storeAction = 0;
    }
    if ((any || depth) && m_Api->Caps().hasInvalidateFramebuffer)
        InvalidateAttachments(colors, depth);
}

bool FrameBufferGLES::DestroySurface(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return false;
    ApiGLES& api = *m_Api;
    const GLenum target = api.Translate().FramebufferTarget(0);
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        // The default framebuffer stays even if its set names the surface, because it was handed
        // in rather than created here.
        if (!it->first.Contains(surface) || it->second == m_DefaultFramebuffer)
        {
            ++it;
            continue;
        }
        GLuint framebuffer = it->second;
        const GLuint previous = api.GetBoundFramebuffer(0);
        api.BindFramebuffer(0, framebuffer);
        // Attaching renderbuffer 0 detaches whatever image sits at the point, texture or
        // renderbuffer. The key is still read here, so the entry is erased last.
        for (int i = 0; i < it->first.colorCount && i < kMaxSupportedRenderTargets; ++i)
            api.gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_RENDERBUFFER, 0);
        api.gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        api.gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        if (previous != kGLUnknown)
            api.BindFramebuffer(0, previous);
        // Unbinds it first when it is still bound.
        api.DeleteFramebuffer(framebuffer);
        it = m_Framebuffers.erase(it);
    }
    const bool inCurrent = m_CurrentSet.Contains(surface);
    const bool inBound = m_BoundSet.Contains(surface);
    if (inCurrent)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // The current set falls back to the default one. If the surface was bound as well, the
        // rebind happens at once: m_BoundSet would otherwise keep a pointer to the destroyed
        // surface, which DiscardOnSwitch would later read and write through.
        m_CurrentSet = m_DefaultSet;
        m_CurrentFramebuffer = m_DefaultFramebuffer;
        m_Viewport = m_Scissor = RectT<int>(0, 0, s_DefaultColor.width, s_DefaultColor.height);
        m_Applied = false;
        if (inBound)
        {
            BindTargetSet(kDefaultSet);
            m_Applied = true;
        }
    }
    else if (inBound)
    {
        BindTargetSet(kCurrentSet);
        m_Applied = true;
    }
    return inCurrent;
}

void FrameBufferGLES::ReleaseFramebuffers()
{
    if (m_Api == nullptr)
        return;
    // Framebuffer 0 and the default one are not deleted, but clearing the map drops the default
    // entry too, so SetupDefaultFramebuffer or Reset must map it again before further use.
    for (auto& entry : m_Framebuffers)
        if (entry.second != m_DefaultFramebuffer && entry.second != 0)
            m_Api->DeleteFramebuffer(entry.second);
    m_Framebuffers.clear();
    m_Blitter.Release(*m_Api);
}
