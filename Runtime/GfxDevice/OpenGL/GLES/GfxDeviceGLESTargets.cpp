// The GLES/core device's render surfaces and targets, viewport and scissor,
// clears, read-back and frames, over the current context's framebuffer
// manager.
#include <GL/glext.h>

#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/FrameBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Object kinds of the API object's label table.
constexpr int kDebugLabelTextureGLES = 8;
constexpr int kDebugLabelRenderbufferGLES = 9;

// An empty handle gives a null pointer, so callers test the result before using it. The cast is
// unchecked: a handle passed here must hold a RenderSurfaceGLES.
RenderSurfaceGLES* SurfaceOf(RenderSurfaceHandle handle) { return static_cast<RenderSurfaceGLES*>(handle.object); }

// Compares pointers, not contents, so a record copied from a default surface does not count as
// one. Destruction and deallocation use this to leave the two default surfaces alone.
bool IsDefaultSurface(const RenderSurfaceBase* surface)
{
    return surface == GetDefaultColorSurfaceGLES() || surface == GetDefaultDepthSurfaceGLES();
}


// Takes a reference, so the caller must have ruled out a null surface first.
bool DepthHasStencil(const RenderSurfaceGLES& depth)
{
    // The back buffer is taken to have stencil without a look at its format.
    if (depth.backBuffer)
        return true;
    // Packed depth-stencil formats count, anything else does not: a GL_DEPTH_COMPONENT24 surface
    // returns false, and ClearWithStateGLES then leaves the stencil bit out of its clear.
    switch (depth.internalFormat)
    {
    case GL_DEPTH_STENCIL:
    case GL_UNSIGNED_INT_24_8:
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8: return true;
    default: return false;
    }
}
} // namespace

// Records the wanted targets with the framebuffer manager. The binding normally waits for
// ApplyPending, which is why the methods that blit, clear or read back call that first.
void GfxDeviceGLES::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return;
    RenderTargetSetGLES set;
    // Clamped to keep the loop below inside both colour arrays: -1 becomes 0, and anything above
    // kMaxSupportedRenderTargets becomes that limit.
    set.colorCount = setup.colorCount < 0                            ? 0
                     : setup.colorCount > kMaxSupportedRenderTargets ? kMaxSupportedRenderTargets
                                                                     : setup.colorCount;
    for (int i = 0; i < set.colorCount; ++i)
        set.color[i] = SurfaceOf(setup.color[i]);
    set.depth = SurfaceOf(setup.depth);
    set.mipLevel = setup.mipLevel;
    set.face = setup.cubemapFace;
    // Slot 1 carries the load action of colour target 0 and slot 5 that of depth. BeginFrame
    // writes the same two slots of the default set.
    set.actions[1] = setup.colorLoadAction[0];
    set.actions[5] = setup.depthLoadAction;
    // An unchanged set ends here, which also skips the eager binding and the sRGB update below.
    if (set == framebuffer->CurrentSet())
        return;
    framebuffer->SetRenderTargets(set);
    // Devices with this capability get the binding at once instead of at the next draw, clear or
    // read.
    if (m_CapsGLES.requiresEagerTargetBinding)
        framebuffer->ApplyPending();
    // With this capability the sRGB write state depends on the target, so the last requested value
    // is put through again now that the target has changed.
    if (m_CapsGLES.sRGBWriteNeedsSRGBTarget)
        SetSRGBWrite(m_SRGBWriteRequestGLES);
}

// The depth comes from the current target, whatever its colour surface.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depthHandle)
{
    RenderSurfaceGLES* depth = SurfaceOf(depthHandle);
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    // The copy is a framebuffer blit into a depth surface, so a colour surface or a context
    // without blits ends the call with nothing copied.
    if (depth == nullptr || framebuffer == nullptr || depth->colorSurface || !m_CapsGLES.hasFramebufferBlit)
        return;
    const TextureID texture = depth->textureID;
    // Issued before the blit so that earlier compute writes to this texture are ordered ahead of
    // its use as a framebuffer attachment.
    if (texture != 0)
        m_Compute.barriers.IssueNow(m_Api, m_Compute.TextureStamp(texture), kBarrierFramebufferGLES);
    // Without this, BoundFramebuffer could still be the one from before the last SetRenderTargets,
    // and the blit would copy the wrong depth.
    framebuffer->ApplyPending();
    const GLuint to = framebuffer->FindOrCreateDepthFramebuffer(depth);
    if (to == 0)
        return;
    // The destination's width and height set the copied area. The last argument is 1 for this
    // depth copy and 0 for the colour blits in ResolveColorSurface and ReadbackImage.
    m_Api.BlitFramebufferRect(framebuffer->BoundFramebuffer(), 1, to, depth->width, depth->height, 1);
}

// Returns a handle to a newly allocated record in every case; the flags decide whether GL storage
// stands behind it. The caller releases it through DestroyRenderSurface.
RenderSurfaceHandle* GfxDeviceGLES::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                             int samples, int depth, TextureDimension dimension, RenderTextureFormat format,
                                                             uint32_t createFlags)
{
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES();
    RenderSurfaceDescGLES desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.samples = samples;
    InitRenderSurfaceGLES(m_Api, *surface, true, texture, 0, dimension, format, createFlags, desc);
    // A surface flagged as never used keeps its description but gets no storage here, and
    // DestroyRenderSurface tests the same flag before deleting any. For a texture ID of 0 no
    // texture name is looked up or created, and 0 is passed on instead.
    if (!(createFlags & kSurfaceCreateNeverUsed))
        CreateSurfaceStorageGLES(m_Api, *surface, texture != 0 ? GetOrCreateTextureGLES(texture, dimension) : 0, false);
    *out = RenderSurfaceHandle(surface);
    return out;
}

// Works like CreateRenderColorSurface, but marks the record as non-colour and fixes the depth
// extent at 1, since there is no parameter for it.
RenderSurfaceHandle* GfxDeviceGLES::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height,
                                                             int samples, TextureDimension dimension, DepthBufferFormat format,
                                                             uint32_t createFlags)
{
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES();
    RenderSurfaceDescGLES desc;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.samples = samples;
    InitRenderSurfaceGLES(m_Api, *surface, false, texture, 0, dimension, format, createFlags, desc);
    if (!(createFlags & kSurfaceCreateNeverUsed))
        CreateSurfaceStorageGLES(m_Api, *surface, texture != 0 ? GetOrCreateTextureGLES(texture, dimension) : 0, false);
    *out = RenderSurfaceHandle(surface);
    return out;
}

// Releases the record together with the texture or renderbuffer behind it. DeallocRenderSurface,
// by contrast, frees just the record.
void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = SurfaceOf(handle);
    // The pointer was taken out first, so the caller's handle ends up empty on every path, also
    // when a default surface is kept alive below.
    handle.Reset();
    if (surface == nullptr || IsDefaultSurface(surface))
        return;
    // The manager is told while the record and its GL objects still exist, so that it can let go
    // of what it holds for this surface before they are deleted.
    if (FrameBufferGLES* framebuffer = GetFrameBufferGLES())
        framebuffer->DestroySurface(surface);
    if (!(surface->createFlags & kSurfaceCreateNeverUsed))
    {
        // DeleteTexture also removes the ID from the texture map, so the surface's texture ID no
        // longer leads to a GL name afterwards.
        if (surface->textureID != 0)
            DeleteTexture(surface->textureID);
        if (surface->renderbuffer != 0)
            m_Api.DeleteRenderbuffer(surface->renderbuffer);
    }
    // Has to come last, because the steps above still read the flags and object names from the
    // record.
    DeallocRenderSurfaceGLES(surface);
}

// Copies a renderbuffer-backed colour surface into a texture-backed one by blitting between their
// framebuffers.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceGLES* source = SurfaceOf(sourceHandle);
    RenderSurfaceGLES* destination = SurfaceOf(destinationHandle);
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        VELKA_WARNING_RETURN_VOID("RenderTexture: Resolving non-color surfaces.");
    }
    // The source must own a renderbuffer, and the destination needs both a texture ID and a GL
    // name for it. A texture ID whose GL texture was never created is therefore refused as well.
    if (source->renderbuffer == 0 || destination->textureID == 0 || SurfaceTextureNameGLES(*destination) == 0)
    {
        VELKA_WARNING_RETURN_VOID("RenderTexture: Resolving NULL buffers.");
    }
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return;
    // Runs before the capability test, so pending targets are bound even when no blit follows.
    framebuffer->ApplyPending();
    if (!m_CapsGLES.hasMultisample || m_CapsGLES.hasRenderToTextureMSAA)
        return;
    const GLuint from = framebuffer->FindOrCreateColorFramebuffer(source);
    const GLuint to = framebuffer->FindOrCreateColorFramebuffer(destination);
    // The source's size sets the copied area; the destination's own size is not consulted.
    m_Api.BlitFramebufferRect(from, 1, to, source->width, source->height, 0);
}

// Changes nothing in GL by itself. It sets the surface's load and store actions, which take effect
// when the framebuffer manager handles the surface later.
void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES* surface = SurfaceOf(handle);
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (surface == nullptr || framebuffer == nullptr)
        return;
    // The store action becomes 1 only when the context can invalidate framebuffers and the surface
    // belongs to the current set; otherwise an earlier 1 is reset to 0.
    surface->storeAction = m_CapsGLES.hasInvalidateFramebuffer && framebuffer->CurrentSet().Contains(surface) ? 1 : 0;
    // Only the tile-based GPUs gain from dropping a load.
    surface->loadAction = gGraphicsCaps.isMobileGPU ? 2 : 0;
}

// Reports the current set, which may have been requested but not yet bound. An index outside the
// array or a missing framebuffer manager gives an empty handle.
RenderSurfaceHandle* GfxDeviceGLES::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    *out = RenderSurfaceHandle(
        framebuffer != nullptr && index >= 0 && index < kMaxSupportedRenderTargets ? framebuffer->CurrentSet().color[index] : nullptr);
    return out;
}

RenderSurfaceHandle* GfxDeviceGLES::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    *out = RenderSurfaceHandle(framebuffer != nullptr ? framebuffer->CurrentSet().depth : nullptr);
    return out;
}

int GfxDeviceGLES::GetActiveRenderTargetCount()
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    return framebuffer != nullptr ? framebuffer->CurrentSet().colorCount : 0;
}

// Hands out a bare record with just its kind set. No GL storage is made, and DeallocRenderSurface
// is the matching release.
RenderSurfaceBase* GfxDeviceGLES::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES();
    surface->colorSurface = colorSurface;
    return surface;
}

// Copies the entire record, so both sides must really be RenderSurfaceGLES. The object names are
// copied too: both records then refer to the same texture or renderbuffer, and only one of them
// may go through DestroyRenderSurface. Equal pointers are skipped because memcpy does not allow
// overlapping ranges.
void GfxDeviceGLES::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination != nullptr && source != nullptr && destination != source)
        std::memcpy(static_cast<void*>(destination), source, sizeof(RenderSurfaceGLES));
}

// Frees the record without deleting GL objects or informing the framebuffer manager, so whoever
// owns the storage has to release it separately.
void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (!IsDefaultSurface(surface))
        DeallocRenderSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface));
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* base, const char* name)
{
    const RenderSurfaceGLES* surface = static_cast<const RenderSurfaceGLES*>(base);
    if (surface == nullptr || name == nullptr || !m_CapsGLES.hasDebugLabel)
        return;
    const GLsizei length = static_cast<GLsizei>(std::strlen(name));
    // The texture is labelled in preference to the renderbuffer. A surface with neither, such as
    // one created as never used, gets no label.
    if (const GLuint texture = SurfaceTextureNameGLES(*surface))
        m_Api.SetObjectLabel(kDebugLabelTextureGLES, texture, length, name);
    else if (surface->renderbuffer != 0)
        m_Api.SetObjectLabel(kDebugLabelRenderbufferGLES, surface->renderbuffer, length, name);
}

void GfxDeviceGLES::SetViewport(const RectT<int>& rect)
{
    if (FrameBufferGLES* framebuffer = GetFrameBufferGLES())
        framebuffer->SetViewport(rect);
}

RectT<int>* GfxDeviceGLES::GetViewport(RectT<int>* out) const
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    *out = framebuffer != nullptr ? framebuffer->GetViewport() : RectT<int>();
    return out;
}

// Setting a rectangle also switches the scissor test on, so no separate enable call is needed.
void GfxDeviceGLES::SetScissorRect(const RectT<int>& rect)
{
    if (!m_Api.IsCapabilityEnabled(kCapabilityScissorTestGLES))
        m_Api.Enable(kCapabilityScissorTestGLES);
    if (FrameBufferGLES* framebuffer = GetFrameBufferGLES())
        framebuffer->SetScissor(rect);
}

// The rectangle held by the framebuffer manager is left as it is, so GetScissorRect still returns
// it while the test is off.
void GfxDeviceGLES::DisableScissor()
{
    if (m_Api.IsCapabilityEnabled(kCapabilityScissorTestGLES))
        m_Api.Disable(kCapabilityScissorTestGLES);
}

bool GfxDeviceGLES::IsScissorEnabled() const { return m_Api.IsCapabilityEnabled(kCapabilityScissorTestGLES); }

RectT<int>* GfxDeviceGLES::GetScissorRect(RectT<int>* out) const
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    *out = framebuffer != nullptr ? framebuffer->GetScissor() : RectT<int>();
    return out;
}

// Clears the set that is bound now, so pending targets must be applied first, as Clear does. GL
// clears obey the write masks, so each requested buffer has its mask opened beforehand. The
// changed states are not put back; they go through the device state, which therefore knows what is
// current.
void GfxDeviceGLES::ClearWithStateGLES(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return;
    const RenderTargetSetGLES& set = framebuffer->BoundSet();
    const RenderSurfaceGLES* depthSurface = set.depth;
    const bool clearColor = (clearFlags & kGfxClearColor) && !IsPlaceholderSurfaceGLES(set.FirstColor());
    const bool clearDepth = (clearFlags & kGfxClearDepth) && !IsPlaceholderSurfaceGLES(depthSurface);
    // The placeholder test stands before DepthHasStencil, which dereferences the pointer.
    const bool clearStencil = (clearFlags & kGfxClearStencil) && !IsPlaceholderSurfaceGLES(depthSurface) && DepthHasStencil(*depthSurface);
    DeviceStateGLES& state = GetDeviceState();
    GLbitfield bits = 0;
    if (clearColor)
    {
        const DeviceBlendStateGLES* blend = state.CurrentBlend();
        // The low four bits are the colour channels. A mask of 0x7 differs from 0xF, so one
        // channel would keep its old contents; the same blend state with a full mask is then
        // applied instead.
        if (blend != nullptr && (blend->sourceState.renderTargetWriteMask & 0xF) != 0xF)
        {
            GfxBlendState all = blend->sourceState;
            all.renderTargetWriteMask = 0xF;
            state.ApplyBlendState(state.GetBlendState(all), gGraphicsCaps.hasBlendMinMax);
        }
        bits |= GL_COLOR_BUFFER_BIT;
        if (m_CapsGLES.hasCoverageSampling)
            bits |= 0x8000; // GL_COVERAGE_BUFFER_BIT_NV
    }
    if (clearDepth)
    {
        const DeviceDepthStateGLES* current = state.CurrentDepth();
        // GL skips the depth buffer in a clear while depth writes are off. The current comparison
        // function is kept, or 0 used if no depth state has been set, so just the write flag is
        // forced.
        GfxDepthState writing{true, current != nullptr ? current->sourceState.depthFunc : uint8_t(0)};
        state.ApplyDepthState(state.GetDepthState(writing));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil)
    {
        const DeviceStencilStateGLES* current = state.CurrentStencil();
        if (current != nullptr)
        {
            GfxStencilState writing = current->sourceState;
            // 255 opens all eight bits of a stencil value; with 0x0F, for example, the upper four
            // would survive the clear. The other stencil settings and the reference value are
            // carried over.
            writing.writeMask = 255;
            state.ApplyStencilState(state.GetStencilState(writing), state.StencilReference());
        }
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Nothing is sent if each requested buffer turned out to be a placeholder or, for stencil, to
    // have none.
    if (bits != 0)
        m_Api.Clear(bits, color, depth, stencil);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return;
    if (m_CapsGLES.isPowerVROrMali)
    {
        // A clear of the whole target replaces the discard clear the pending
        // load actions would make first.
        RenderTargetSetGLES& set = framebuffer->CurrentSetForUpdate();
        const RenderSurfaceGLES* first = set.FirstColor();
        const RectT<int>& viewport = framebuffer->GetViewport();
        // The viewport must match the first colour surface exactly. On a 1024x1024 target, a
        // viewport of 0, 0, 1024, 1024 qualifies, while 0, 0, 512, 1024 leaves the load actions
        // alone.
        if (first != nullptr && viewport.x == 0 && viewport.y == 0 && viewport.width == first->width && viewport.height == first->height)
        {
            set.FirstColor()->loadAction = 0;
            if (set.depth != nullptr)
                set.depth->loadAction = 0;
        }
    }
    // Must follow the load action changes, since applying the targets acts on them, and precede
    // the clear, which works on the bound set.
    framebuffer->ApplyPending();
    ClearWithStateGLES(clearFlags, color, depth, stencil);
}

// The buffer must hold width * height * 4 bytes: 640x360 needs 921600. Rows arrive bottom first,
// as GL counts from the lower left corner. False means bad arguments or no framebuffer manager; GL
// errors are not reported.
bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr || rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    framebuffer->ApplyPending();
    m_Api.BindFramebuffer(1, framebuffer->BoundFramebuffer());
    m_Api.gl.glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return false;
    framebuffer->ApplyPending();
    // Remembered because the steps below rebind the read framebuffer, and later code should find
    // it as it was.
    const GLuint previousRead = m_Api.GetBoundFramebuffer(1);
    GLuint read = framebuffer->BoundFramebuffer();
    RenderSurfaceGLES* source = framebuffer->BoundSet().FirstColor();

    // A multisampled source is resolved into a single-sampled renderbuffer first.
    RenderSurfaceGLES* resolved = nullptr;
    m_Api.BindFramebuffer(1, read);
    // Just the back buffer's sample count is asked of GL; other surfaces pass 0 and are judged by
    // their own record.
    const int framebufferSamples = source != nullptr && source->backBuffer ? m_Api.GetInteger(GL_SAMPLES) : 0;
    if (source != nullptr && m_CapsGLES.hasFramebufferBlit && NeedsResolveGLES(m_CapsGLES, *source, nullptr, framebufferSamples))
    {
        resolved = AllocRenderSurfaceGLES();
        RenderSurfaceDescGLES desc;
        desc.width = source->width;
        desc.height = source->height;
        InitRenderSurfaceGLES(m_Api, *resolved, true, 0, 0, kTexDim2D, source->backBuffer ? m_CapsGLES.defaultColorFormat : 0, 0, desc);
        // A multisample resolve needs matching colour formats in GLES, so the temporary surface
        // takes over the source's internal format. The back buffer uses the device's default
        // colour format instead.
        if (!source->backBuffer && source->internalFormat != 0)
            resolved->internalFormat = source->internalFormat;
        CreateSurfaceStorageGLES(m_Api, *resolved, 0, false);
        const GLuint target = framebuffer->FindOrCreateColorFramebuffer(resolved);
        m_Api.BlitFramebufferRect(read, 1, target, source->width, source->height, 0);
        // From here on the pixels come from the resolved copy; without a resolve, read remains the
        // bound framebuffer.
        read = target;
        m_Api.BindFramebuffer(1, read);
    }
    const bool done = ReadbackImageGLES(m_Api, image, left, bottom, width, height, destX, destY);
    // If the earlier binding was not known, the framebuffer of the current targets is used
    // instead. Doing this before the cleanup means the temporary framebuffer is no longer bound
    // for reading when it goes away.
    m_Api.BindFramebuffer(1, previousRead == kGLUnknown ? framebuffer->BoundFramebuffer() : previousRead);
    if (resolved != nullptr)
    {
        // The order matters: the manager lets go of the surface first, then the renderbuffer is
        // deleted, and the record holding its name is freed last.
        framebuffer->DestroySurface(resolved);
        m_Api.DeleteRenderbuffer(resolved->renderbuffer);
        DeallocRenderSurfaceGLES(resolved);
    }
    return done;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle, int x, int y, int width, int height)
{
    RenderSurfaceGLES* destination = SurfaceOf(colorHandle);
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    // The destination has to be a texture, which the back buffer is not.
    if (destination == nullptr || destination->backBuffer || framebuffer == nullptr)
        return;
    framebuffer->ApplyPending();
    const RenderSurfaceGLES* source = framebuffer->BoundSet().FirstColor();
    if (source == nullptr)
        return;
    const GLuint texture = SurfaceTextureNameGLES(*destination);
    if (texture == 0)
        return;
    const GLuint previousRead = m_Api.GetBoundFramebuffer(1);
    const GLuint sourceFramebuffer = framebuffer->BoundFramebuffer();
    const GLuint destinationFramebuffer = framebuffer->FindOrCreateColorFramebuffer(destination);
    // Bound after the destination's framebuffer has been found or created, so the read binding is
    // the source whatever that step did.
    m_Api.BindFramebuffer(1, sourceFramebuffer);
    GrabIntoRenderTextureGLES(m_Api, *destination, texture, destinationFramebuffer, *source, sourceFramebuffer, x, y, width, height);
    m_Api.BindFramebuffer(1, previousRead == kGLUnknown ? sourceFramebuffer : previousRead);
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    // Whatever ran between frames may have bound vertex input of its own.
    m_LastVertexInput.apiSerial = 0;
    FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    if (framebuffer == nullptr)
        return;
    // The back buffer's last picture is never read again.
    RenderTargetSetGLES& defaults = framebuffer->DefaultSetForUpdate();
    // The same value goes into the default set's colour and depth slots and into both default
    // surfaces. This has to happen before MakeDefaultCurrent, so that the set is made current with
    // the new actions.
    defaults.actions[1] = 2;
    defaults.actions[5] = 2;
    GetDefaultColorSurfaceGLES()->loadAction = 2;
    GetDefaultDepthSurfaceGLES()->loadAction = 2;
    framebuffer->MakeDefaultCurrent();
}

void GfxDeviceGLES::EndFrame()
{
    if (FrameBufferGLES* framebuffer = GetFrameBufferGLES())
    {
        if (m_CapsGLES.hasInvalidateFramebuffer)
        {
            // The default targets must really be bound before the invalidation, or it would hit
            // the attachments of whichever target was drawn last.
            framebuffer->MakeDefaultCurrent();
            framebuffer->ApplyPending();
            // All false keeps the colour attachments, which hold the picture to be shown. The true
            // passed below drops depth and stencil, so tile-based GPUs need not write them to
            // memory.
            const bool noColor[kMaxSupportedRenderTargets] = {};
            framebuffer->InvalidateAttachments(noColor, true);
        }
        framebuffer->MakeDefaultCurrent();
    }
    // Ticks once per frame even without a framebuffer manager, but not before a buffer manager
    // exists.
    if (HasBufferManagerGLES())
        GetBufferManagerGLES().FrameTick();
    m_InsideFrame = false;
}
