/*
 * Creates, binds, resolves, reads back and destroys the render surfaces of the OpenGL device. A
 * surface is backed by a texture, a renderbuffer or nothing, and binding attaches it to one shared
 * render framebuffer, while a second framebuffer is the temporary destination of resolve blits.
 * The bind routine remembers targets, mip and face to skip repeated binds, so code that changes
 * the render framebuffer's attachments itself has to invalidate that memory. Readback goes through
 * one helper that first copies multisampled content into a temporary texture. The paths taken
 * depend on gGraphicsCaps, which must be filled beforehand.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGLTextureFormats.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"
#include "Runtime/GfxDevice/RenderSurfaceInit.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
struct RenderTextureFormatRowGL
{
    int format;
    GLTextureFormatGL gl;
};
// Only row 0 has an sRGB internal format that differs from its linear one, so asking for sRGB
// changes nothing in the other rows.
const RenderTextureFormatRowGL kGLRenderTextureFormats[] = {
    {0, {GL_RGBA, GL_SRGB8_ALPHA8_EXT, GL_BGRA, GL_UNSIGNED_BYTE}},
    {2, {GL_RGBA16F_ARB, GL_RGBA16F_ARB, GL_BGRA, GL_HALF_FLOAT_ARB}},
    {4, {GL_RGB5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}},
    {5, {GL_RGBA4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4}},
    {6, {GL_RGB5_A1, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1}},
    {8, {GL_RGB10_A2, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_10_10_10_2}},
    {11, {GL_RGBA32F_ARB, GL_RGBA32F_ARB, GL_BGRA, GL_FLOAT}},
    {12, {GL_RG32F, GL_RG32F, GL_RG, GL_FLOAT}},
    {13, {GL_RG16F, GL_RG16F, GL_RG, GL_HALF_FLOAT_ARB}},
    {14, {GL_R32F, GL_R32F, GL_RED, GL_FLOAT}},
    {15, {GL_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT_ARB}},
    {16, {GL_R8, GL_R8, GL_RED, GL_UNSIGNED_BYTE}},
};

// Bit in the setup flags that makes BindRenderTargetsGL rebind even when the targets match the
// remembered ones.
constexpr uint32_t kSurfaceForceChange = 0x10;

// Relies on the six cube face enums being consecutive. The clamp turns the -1 that
// DestroyRenderSurface passes for "no face" into the first face instead of an invalid enum.
GLenum CubeFaceTargetGL(int face) { return GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(face, 0, 5)); }

// Looks the GL name up by texture ID and creates nothing; 0 means the surface has no texture, and
// binding then falls back to its renderbuffer.
GLuint SurfaceTextureName(const RenderSurfaceBase* surface)
{
    return surface->textureID != 0 ? static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(surface->textureID)) : 0;
}

// Clears errors left by earlier calls, so a retry loop reads only its own.
void DrainGLErrors()
{
    // The limit of 64 ends the loop even if the driver keeps reporting an error, as it can after
    // the context is lost.
    for (int i = 0; i < 64 && gGL.glGetError() != GL_NO_ERROR; ++i)
    {
    }
}
} // namespace

// Returns a copy of the row, so swapping in the sRGB format does not alter the table. A format
// without a row gives all zeros.
GLTextureFormatGL GetGLRenderTextureFormat(int format, bool sRGB)
{
    for (const RenderTextureFormatRowGL& row : kGLRenderTextureFormats)
        if (row.format == format)
        {
            GLTextureFormatGL gl = row.gl;
            if (sRGB)
                gl.internal = gl.internalSRGB;
            return gl;
        }
    return {0, 0, 0, 0};
}

// Creates each framebuffer once, on first use, so callers may call it freely. Without support the
// names stay 0, which the surface creators test before going on.
void GfxDeviceGL::EnsureFramebuffers()
{
    if (!gGraphicsCaps.hasRenderToTexture || gGL.glGenFramebuffersEXT == nullptr)
        return;
    if (m_RenderFramebuffer == 0)
        gGL.glGenFramebuffersEXT(1, &m_RenderFramebuffer);
    if (m_ResolveFramebuffer == 0)
        gGL.glGenFramebuffersEXT(1, &m_ResolveFramebuffer);
}

RenderSurfaceBase* GfxDeviceGL::AllocRenderSurface(bool colorSurface)
{
    RenderSurfaceGL* surface = VELKA_NEW(RenderSurfaceGL, kMemGfxDevice)();
    // Zeroes only the base part, through the base pointer and with the base size. The sample count
    // and colour flag must be set after it, or they would be wiped.
    std::memset(static_cast<RenderSurfaceBase*>(surface), 0, sizeof(RenderSurfaceBase));
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    return surface;
}

// Both surfaces must be RenderSurfaceGL, since the casts are not checked. The GL names are copied
// with the rest and no new GL object is made, so both then refer to the same ones.
void GfxDeviceGL::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    *static_cast<RenderSurfaceGL*>(destination) = *static_cast<const RenderSurfaceGL*>(source);
}

// The two back buffer surfaces are members of the device and must not be deleted. Only the memory
// is released here; the GL objects are released by DestroyRenderSurface.
void GfxDeviceGL::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    RenderSurfaceGL* gl = static_cast<RenderSurfaceGL*>(surface);
    if (gl != nullptr && gl != &m_BackColor && gl != &m_BackDepth)
        VELKA_DELETE(gl, kMemGfxDevice);
}

// The handle is reset first, so any early return hands back an empty one. After that there are
// three outcomes: a depth-only surface, a surface on the given texture, or a renderbuffer when no
// texture is given.
RenderSurfaceHandle* GfxDeviceGL::CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                           int, TextureDimension dimension, RenderTextureFormat format,
                                                           uint32_t createFlags)
{
    out->Reset();
    EnsureFramebuffers();
    const int rtFormat = static_cast<int>(format);
    if (m_RenderFramebuffer == 0 || !CanCreateRenderColorSurface(gGraphicsCaps, rtFormat))
        return out;
    RenderSurfaceGL* surface = static_cast<RenderSurfaceGL*>(AllocRenderSurface(true));
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->renderTextureFormat = rtFormat;
    surface->dimension = dimension;
    // Formats 1 and 3 hold no colour. Without the dummy buffer the surface has no GL object, and
    // BindRenderTargetsGL then sets draw and read buffer to GL_NONE.
    if (rtFormat == 1 || rtFormat == 3)
    {
        // A depth-only target: a dummy colour buffer where the driver wants one.
        if (gGraphicsCaps.glFlag0)
        {
            gGL.glGenRenderbuffersEXT(1, &surface->renderbuffer);
            gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderbuffer);
            gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
        }
        out->object = surface;
        return out;
    }
    const GLTextureFormatGL gl = GetGLRenderTextureFormat(rtFormat, (createFlags & kSurfaceCreateSRGB) != 0);
    surface->internalFormat = gl.internal;
    if (texture != 0)
    {
        const GLuint name = GetOrCreateTextureGL(texture, dimension);
        surface->textureName = name;
        // glTexImage2D and glTexParameteri act on the bound texture, so this binding has to come
        // before them.
        const GfxTextureParam param = {0, -1, texture};
        SetTextures(kShaderFragment, 1, &param);
        if (dimension == kTexDimCube)
        {
            // All six faces need storage of the same size and format, or the cube texture is
            // incomplete and cannot be rendered to or sampled.
            for (int face = 0; face < 6; ++face)
                gGL.glTexImage2D(CubeFaceTargetGL(face), 0, static_cast<GLint>(gl.internal), width, height, 0, gl.format, gl.type, nullptr);
        }
        else
            gGL.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internal), width, height, 0, gl.format, gl.type, nullptr);
        const GLenum target = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        // GL's default minification filter expects mipmaps, so a texture with only level 0 would
        // be incomplete without this.
        gGL.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if ((createFlags & kSurfaceCreateMipmap) && gGL.glGenerateMipmapEXT)
            gGL.glGenerateMipmapEXT(target);
        m_TexturesWithStorage.insert(texture);
        out->object = surface;
        return out;
    }
    gGL.glGenRenderbuffersEXT(1, &surface->renderbuffer);
    gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderbuffer);
    // Asking for 8 samples with a maximum of 4 starts at 4. If the driver refuses 4, 3 and 2, the
    // count ends at 1 and plain storage is used.
    int count = std::min(gGraphicsCaps.legacyGL.maxSamples, samples);
    if (count > 1 && gGL.glRenderbufferStorageMultisampleEXT)
    {
        // Stale errors first, then fewer samples until the driver takes it.
        DrainGLErrors();
        for (; count > 1; --count)
        {
            gGL.glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, count, gl.internal, width, height);
            if (gGL.glGetError() == GL_NO_ERROR)
                break;
        }
    }
    if (count == 1)
        gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, gl.internal, width, height);
    // Keeps the count the driver accepted, not the one asked for. GrabIntoRenderTexture reads it
    // to decide whether a blit is needed.
    surface->samples = std::max(count, 1);
    out->object = surface;
    return out;
}

// Works like the colour version, but depth format 0 without a texture yields a valid surface with
// no GL storage at all.
RenderSurfaceHandle* GfxDeviceGL::CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                           TextureDimension, DepthBufferFormat format, uint32_t createFlags)
{
    out->Reset();
    EnsureFramebuffers();
    if (!gGraphicsCaps.hasRenderToTexture || m_RenderFramebuffer == 0)
        return out;
    RenderSurfaceGL* surface = static_cast<RenderSurfaceGL*>(AllocRenderSurface(false));
    InitRenderSurfaceBase(*surface, texture, width, height, samples, createFlags);
    surface->depthFormat = static_cast<int>(format);
    // Format 1 becomes 16-bit depth, format 2 becomes packed depth and stencil where supported,
    // and anything else stays at 24-bit depth without stencil. Pixel format and type describe no
    // data here, because the upload pointer is null.
    GLenum internal = GL_DEPTH_COMPONENT24, pixelFormat = GL_DEPTH_COMPONENT, type = GL_UNSIGNED_BYTE;
    if (surface->depthFormat == 1)
        internal = GL_DEPTH_COMPONENT16;
    else if (surface->depthFormat == 2 && gGraphicsCaps.hasPackedDepthStencil)
    {
        // GL accepts a packed internal format only together with the matching packed pixel format,
        // so the three values change as a group.
        internal = GL_DEPTH24_STENCIL8_EXT;
        pixelFormat = GL_DEPTH_STENCIL_EXT;
        type = GL_UNSIGNED_INT_24_8_EXT;
    }
    surface->internalFormat = internal;
    if (texture != 0)
    {
        surface->textureName = GetOrCreateTextureGL(texture, kTexDim2D);
        const GfxTextureParam param = {0, -1, texture};
        SetTextures(kShaderFragment, 1, &param);
        gGL.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, pixelFormat, type, nullptr);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Turns sampling into a comparison: the lookup returns whether the reference depth is less
        // than or equal to the stored one, instead of the depth itself.
        if (createFlags & kSurfaceCreateShadowmap)
        {
            gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
            gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
        }
        m_TexturesWithStorage.insert(texture);
        out->object = surface;
        return out;
    }
    // With depth format 0 no renderbuffer is made and its name stays 0, which detaches depth when
    // the surface is bound.
    if (surface->depthFormat != 0)
    {
        gGL.glGenRenderbuffersEXT(1, &surface->renderbuffer);
        gGL.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, surface->renderbuffer);
        int count = std::min(gGraphicsCaps.legacyGL.maxSamples, samples);
        if (count > 1 && gGL.glRenderbufferStorageMultisampleEXT)
        {
            DrainGLErrors();
            for (; count > 1; --count)
            {
                gGL.glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, count, internal, width, height);
                if (gGL.glGetError() == GL_NO_ERROR)
                    break;
            }
        }
        if (count <= 1)
            gGL.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internal, width, height);
        surface->samples = std::max(count, 1);
    }
    out->object = surface;
    return out;
}

// Attaches the surfaces to the given framebuffer and remembers them. Returns false when nothing
// had to change. The colors array needs at least count entries; single entries after the first may
// be null.
bool GfxDeviceGL::BindRenderTargetsGL(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, int face,
                                      GLuint framebuffer, uint32_t flags)
{
    count = std::clamp(count, 1, kMaxSupportedRenderTargets);
    // ResolveColorSurface sets m_TargetCount to 0, which can never equal a clamped count, so the
    // next call after it always rebinds.
    if (!(flags & kSurfaceForceChange) && count == m_TargetCount && depth == m_DepthTarget && mip == m_ActiveMip &&
        face == m_ActiveCubemapFace)
    {
        bool same = true;
        for (int i = 0; i < count; ++i)
            same &= colors[i] == m_Targets[i];
        if (same)
            return false;
    }
    // Saved before the cache is overwritten, because the mipmap step below needs the target that
    // is being left.
    RenderSurfaceBase* previousFirst = m_Targets[0];
    // The default framebuffer brings its own attachments, so the depth argument is only
    // remembered. m_AttachedCount stays as it was, since the render framebuffer still holds its
    // old colour attachments.
    if (colors[0] != nullptr && colors[0]->backBuffer)
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GetDefaultFramebufferName());
    else
    {
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
        // Going from three targets to one would otherwise leave slots 1 and 2 attached, and
        // leftovers can make the framebuffer incomplete. Attaching name 0 removes a renderbuffer
        // as well as a texture.
        for (int i = 0; i < m_AttachedCount; ++i)
            gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_TEXTURE_2D, 0, 0);
        m_AttachedCount = count;
        GLenum drawBuffers[kMaxSupportedRenderTargets];
        bool noRead = false;
        for (int i = 0; i < count; ++i)
        {
            const RenderSurfaceGL* c = static_cast<const RenderSurfaceGL*>(colors[i]);
            drawBuffers[i] = GL_COLOR_ATTACHMENT0_EXT + i;
            const GLuint texture = c != nullptr ? SurfaceTextureName(c) : 0;
            // A cube surface gets just the chosen face attached. The mip level applies to colour
            // textures; a depth texture is attached at level 0 below.
            if (texture != 0)
                gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i,
                                              c->dimension == kTexDimCube ? CubeFaceTargetGL(face) : GL_TEXTURE_2D, texture, mip);
            else if (c != nullptr && c->renderbuffer != 0)
                gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT, c->renderbuffer);
            else
            {
                // A draw buffer that points at an empty slot makes the framebuffer incomplete, so
                // the slot is set to GL_NONE. When slot 0 is empty, reading is switched off for
                // the same reason.
                gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + i, GL_RENDERBUFFER_EXT, 0);
                drawBuffers[i] = GL_NONE;
                if (i == 0)
                    noRead = true;
            }
        }
        if (count < 2 || gGraphicsCaps.maxMRTs < 2 || gGL.glDrawBuffersARB == nullptr)
            gGL.glDrawBuffer(drawBuffers[0]);
        else
            gGL.glDrawBuffersARB(count, drawBuffers);
        gGL.glReadBuffer(noRead ? GL_NONE : GL_COLOR_ATTACHMENT0_EXT);
        const RenderSurfaceGL* d = static_cast<const RenderSurfaceGL*>(depth);
        // Same condition under which CreateRenderDepthSurface picks the packed format, so stencil
        // is attached only when the storage really has it.
        const bool packed = d != nullptr && gGraphicsCaps.hasPackedDepthStencil && d->depthFormat == 2;
        // Stencil is detached first, since a new depth surface without stencil would otherwise
        // leave the previous stencil buffer attached.
        gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
        const GLuint depthTexture = d != nullptr ? SurfaceTextureName(d) : 0;
        if (depthTexture != 0)
        {
            gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
            if (packed)
                gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
        }
        else
        {
            // Name 0, for no depth surface or one without storage, detaches whatever depth was
            // there.
            const GLuint renderbuffer = d != nullptr ? d->renderbuffer : 0;
            gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
            if (packed)
                gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, renderbuffer);
        }
    }
    // A render texture with automatic mips gets them when it stops being the target.
    if (previousFirst != nullptr && (previousFirst->createFlags & kSurfaceCreateMipmap) &&
        (previousFirst->createFlags & kSurfaceCreateAutoGenMips) && previousFirst->textureID != 0 && gGL.glGenerateMipmapEXT)
    {
        // Runs after the new target is bound, and only for the surface that was in slot 0; further
        // colour targets get no mipmaps here. It also runs when the same surface stays bound with
        // another mip or face.
        const RenderSurfaceGL* p = static_cast<const RenderSurfaceGL*>(previousFirst);
        const GfxTextureParam param = {0, -1, p->textureID};
        SetTextures(kShaderFragment, 1, &param);
        gGL.glGenerateMipmapEXT(p->dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
    }
    // Unused slots become null, so the comparison above needs to look at the first count entries
    // only. The pointers are not owned, which is why DestroyRenderSurface has to switch away from
    // an active surface.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_Targets[i] = i < count ? colors[i] : nullptr;
    m_TargetCount = count;
    m_DepthTarget = depth;
    m_ActiveMip = mip;
    m_ActiveCubemapFace = face;
    return true;
}

// An empty first colour slot means the back buffer, and a colour count of 0 is treated as 1, so
// slot 0 is never null when it is read below. The framebuffers must exist before their name is
// passed on.
void GfxDeviceGL::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets] = {};
    const int count = std::clamp(setup.colorCount, 1, kMaxSupportedRenderTargets);
    for (int i = 0; i < count; ++i)
        colors[i] = setup.color[i].object;
    if (colors[0] == nullptr)
        colors[0] = &m_BackColor;
    EnsureFramebuffers();
    BindRenderTargetsGL(count, colors, setup.depth.object, setup.mipLevel, setup.cubemapFace, m_RenderFramebuffer, setup.flags);
    m_CurrentBlend = nullptr;
    if (gGraphicsCaps.glCameraFlag0)
    {
        // The target counts as linear only if it is not the back buffer and no bound colour
        // surface was created with the sRGB flag. One sRGB surface among several is enough to turn
        // it off.
        bool linear = !colors[0]->backBuffer;
        for (int i = 0; i < count; ++i)
            if (colors[i] != nullptr && (colors[i]->createFlags & kSurfaceCreateSRGB))
                linear = false;
        m_LinearTarget = linear ? 1 : 0;
        // The last sRGB request is sent again after m_LinearTarget has its new value, because the
        // target may have changed kind.
        if (gGraphicsCaps.hasSRGBReadWrite)
            SetSRGBWrite(m_SRGBRequest);
    }
}

// An index outside the array gives a null object rather than an out-of-bounds read.
RenderSurfaceHandle* GfxDeviceGL::GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index)
{
    out->object = index >= 0 && index < kMaxSupportedRenderTargets ? m_Targets[index] : nullptr;
    return out;
}

RenderSurfaceHandle* GfxDeviceGL::GetActiveRenderDepthSurface(RenderSurfaceHandle* out)
{
    out->object = m_DepthTarget;
    return out;
}

// Back buffers and empty handles are ignored. The surface memory must stay alive until the switch
// to the main context is done, because BindRenderTargetsGL still reads the flags of the old first
// target.
void GfxDeviceGL::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGL* surface = static_cast<RenderSurfaceGL*>(handle.object);
    if (surface == nullptr || surface->backBuffer)
        return;
    if (surface->textureID != 0)
    {
        // The texture is deleted through the real device when there is one, and through this
        // device otherwise.
        GfxDevice* real = GetRealGfxDevice();
        (real != nullptr ? *real : static_cast<GfxDevice&>(*this)).DeleteTexture(surface->textureID);
    }
    bool active = surface == m_DepthTarget;
    for (int i = 0; i < m_TargetCount; ++i)
        active |= m_Targets[i] == surface;
    if (active)
    {
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // One entry is enough, because BindRenderTargetsGL reads only the first count entries and
        // count is 1 here.
        RenderSurfaceBase* colors[1] = {&m_BackColor};
        BindRenderTargetsGL(1, colors, &m_BackDepth, 0, -1, GetDefaultFramebufferName(), 0);
    }
    // Comes after the switch, so the renderbuffer is no longer in use as a target when it is
    // deleted.
    if (surface->renderbuffer != 0 && gGL.glDeleteRenderbuffersEXT)
        gGL.glDeleteRenderbuffersEXT(1, &surface->renderbuffer);
    DeallocRenderSurface(surface);
    handle.Reset();
}

// Copies a colour renderbuffer, usually multisampled, into the texture of the destination by a
// blit. The source must have a renderbuffer and the destination a texture; otherwise it warns and
// copies nothing.
void GfxDeviceGL::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    EnsureFramebuffers();
    RenderSurfaceGL* src = static_cast<RenderSurfaceGL*>(source.object);
    RenderSurfaceGL* dst = static_cast<RenderSurfaceGL*>(destination.object);
    if (src == nullptr || dst == nullptr || !src->colorSurface || !dst->colorSurface)
    {
        VELKA_WARNING_RETURN_VOID("RenderTexture: Resolving non-color surfaces.");
    }
    const GLuint texture = dst->textureID != 0 ? GetOrCreateTextureGL(dst->textureID, dst->dimension) : 0;
    if (src->renderbuffer == 0 || texture == 0 || gGL.glBlitFramebufferEXT == nullptr)
    {
        VELKA_WARNING_RETURN_VOID("RenderTexture: Resolving NULL buffers.");
    }
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_RenderFramebuffer);
    gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, src->renderbuffer);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    // Read and draw buffer settings belong to the framebuffer bound at each point, so both
    // bindings must be in place before the two calls that follow.
    gGL.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_RenderFramebuffer);
    gGL.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    gGL.glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
    gGL.glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
    // For a multisampled source GL requires both rectangles to have the same size, so the two
    // surfaces should match in width and height.
    gGL.glBlitFramebufferEXT(0, 0, src->width, src->height, 0, 0, dst->width, dst->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // Detached so that the resolve framebuffer does not keep referring to the texture after the
    // copy.
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_RenderFramebuffer);
    // The framebuffer's attachments changed behind the target cache.
    m_AttachedCount = kMaxSupportedRenderTargets;
    // A count of 0 makes the next bind miss the cache, and the raised m_AttachedCount makes it
    // detach all colour slots before attaching its own.
    m_TargetCount = 0;
}

// Copies the depth of the current target into the texture of the depth surface. Only the resolve
// framebuffer's attachments change here, so the render framebuffer keeps what BindRenderTargetsGL
// attached.
void GfxDeviceGL::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    RenderSurfaceGL* colorSurface = static_cast<RenderSurfaceGL*>(color.object);
    RenderSurfaceGL* depthSurface = static_cast<RenderSurfaceGL*>(depth.object);
    if (depthSurface == nullptr || depthSurface->textureID == 0)
        return;
    const GLuint texture = GetOrCreateTextureGL(depthSurface->textureID, kTexDim2D);
    // Without blit support the copy reads from the framebuffer bound for reading; for a depth
    // texture GL takes the values from its depth buffer.
    if (!gGraphicsCaps.legacyGL.hasFramebufferBlit || gGL.glBlitFramebufferEXT == nullptr)
    {
        const GfxTextureParam param = {0, -1, depthSurface->textureID};
        SetTextures(kShaderFragment, 1, &param);
        gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, depthSurface->width, depthSurface->height);
        return;
    }
    EnsureFramebuffers();
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // A colour surface is attached only if it is a plain renderbuffer; one with a texture is left
    // out.
    const bool attachColor = colorSurface != nullptr && colorSurface->textureID == 0 && colorSurface->renderbuffer != 0;
    if (attachColor)
        gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colorSurface->renderbuffer);
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, texture, 0);
    // Only depth is copied. Without a colour attachment the framebuffer is complete only if both
    // buffers are GL_NONE.
    gGL.glDrawBuffer(GL_NONE);
    gGL.glReadBuffer(GL_NONE);
    gGL.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // sRGB writing is switched off for the blit and back on afterwards, but only if it was on, so
    // m_SRGBSent stays true to the GL state.
    const bool sRGBOff = gGraphicsCaps.hasSRGBReadWrite && gGraphicsCaps.glCameraFlag1 && m_SRGBSent == 1;
    if (sRGBOff)
        gGL.glDisable(GL_FRAMEBUFFER_SRGB_EXT);
    gGL.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_RenderFramebuffer);
    gGL.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    // GL allows only GL_NEAREST for depth, and the equal rectangles keep the copy valid for a
    // multisampled source.
    gGL.glBlitFramebufferEXT(0, 0, depthSurface->width, depthSurface->height, 0, 0, depthSurface->width, depthSurface->height,
                             GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    if (sRGBOff)
        gGL.glEnable(GL_FRAMEBUFFER_SRGB_EXT);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
    if (attachColor)
        gGL.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_RenderFramebuffer);
}

void GfxDeviceGL::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    RenderSurfaceGL* surface = static_cast<RenderSurfaceGL*>(color.object);
    if (surface == nullptr || surface->textureID == 0)
        return;
    const GLuint texture = GetOrCreateTextureGL(surface->textureID, kTexDim2D);
    GLint bound = 0;
    gGL.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    const RenderSurfaceBase* first = m_Targets[0];
    // glCopyTexSubImage2D cannot read from a multisampled framebuffer. A blit is therefore used
    // when the first target has two or more samples, or when the default framebuffer is itself a
    // named object and is bound.
    const bool blit = gGraphicsCaps.legacyGL.hasFramebufferBlit && gGL.glBlitFramebufferEXT != nullptr &&
                      ((static_cast<GLuint>(bound) == GetDefaultFramebufferName() && GetDefaultFramebufferName() != 0) ||
                       (first != nullptr && !first->backBuffer && first->samples >= 2));
    if (blit)
    {
        EnsureFramebuffers();
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
        // Reads from whatever was bound on entry, whose name was saved above and is bound again at
        // the end.
        gGL.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
        gGL.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        gGL.glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gGL.glDrawBuffer(GL_COLOR_ATTACHMENT0_EXT);
        gGL.glBlitFramebufferEXT(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_ResolveFramebuffer);
        gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, 0, 0);
        gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
        return;
    }
    const GfxTextureParam param = {0, -1, surface->textureID};
    SetTextures(kShaderFragment, 1, &param);
    gGL.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gGL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
}

// Reads pixels from the bound framebuffer, going through a temporary texture where a direct read
// is not possible. The row length and alignment for packing are the caller's to set. Bindings are
// restored before it returns, and false means that nothing was read.
bool GfxDeviceGL::ReadPixelsResolved(int x, int y, int width, int height, GLenum format, GLenum type, void* destination)
{
    GLint bound = 0, samples = 0;
    gGL.glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    gGL.glGetIntegerv(GL_SAMPLES, &samples);
    // glReadPixels fails on a multisampled framebuffer. A named default framebuffer takes the
    // indirect path as well, whatever its sample count.
    const bool resolve = (static_cast<GLuint>(bound) == GetDefaultFramebufferName() && GetDefaultFramebufferName() != 0) || samples > 1;
    if (!resolve)
    {
        gGL.glReadPixels(x, y, width, height, format, type, destination);
        return true;
    }
    if (!gGraphicsCaps.legacyGL.hasFramebufferBlit || gGL.glBlitFramebufferEXT == nullptr)
    {
        VELKA_ERROR_RETURN("Cannot read from image without framebuffer blit extension!", false);
    }
    // Entry 6 is set by DetectGLCaps from float texture support, which the GL_RGBA32F_ARB
    // temporary below needs.
    if (type == GL_FLOAT && !gGraphicsCaps.supportsTextureFormat[6])
    {
        VELKA_ERROR_RETURN("Cannot read from image without floating texture extension!", false);
    }
    GLint savedTexture = 0;
    gGL.glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    GLuint texture = 0, framebuffer = 0;
    gGL.glGenTextures(1, &texture);
    gGL.glBindTexture(GL_TEXTURE_2D, texture);
    gGL.glTexImage2D(GL_TEXTURE_2D, 0, type == GL_FLOAT ? GL_RGBA32F_ARB : GL_RGBA, width, height, 0, GL_RGBA,
                     type == GL_FLOAT ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // Limits the texture to its single level, so it is complete without mipmaps.
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gGL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gGL.glGenFramebuffersEXT(1, &framebuffer);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    gGL.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    gGL.glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    gGL.glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, framebuffer);
    // Moves the region to the origin: x 100, y 50, width 64 and height 32 copies (100, 50)-(164,
    // 82) to (0, 0)-(64, 32), which is why the read below starts at 0, 0.
    gGL.glBlitFramebufferEXT(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    gGL.glReadPixels(0, 0, width, height, format, type, destination);
    // The old bindings come back before the temporaries are deleted, since deleting a bound object
    // would reset its binding to 0.
    gGL.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
    gGL.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(bound));
    gGL.glDeleteFramebuffersEXT(1, &framebuffer);
    gGL.glDeleteTextures(1, &texture);
    // Unit caches name the saved texture again.
    for (int unit = 0; unit < kGLTextureUnitCount; ++unit)
        m_UnitKnown[unit] = false;
    return true;
}

// The buffer must hold width * height * 4 bytes. Rows come bottom first, as GL delivers them. It
// relies on GL_PACK_ROW_LENGTH being 0, the value ReadbackImage leaves behind.
bool GfxDeviceGL::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ReadPixelsResolved(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

// Reads a framebuffer region into the image at destX, destY, with the bottom GL row landing in
// image row destY. The rectangle must lie fully inside the image. RGB24 goes through a scratch
// buffer, while other formats are read straight into the image and reordered in place if needed.
bool GfxDeviceGL::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const int format = static_cast<int>(image.GetFormat());
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    GLTextureFormatGL gl;
    // Compressed images have no pixel size: there is nothing to read into.
    if (bytesPerPixel <= 0 || IsAnyCompressedTextureFormat(format) || !GetGLTextureFormat(format, false, gl) || !image.HasPixels() ||
        destX < 0 || destY < 0 || width <= 0 || height <= 0 || destX + width > image.GetWidth() || destY + height > image.GetHeight())
    {
        VELKA_ERROR_RETURN("ReadbackImage: the image cannot take the requested pixels", false);
    }
    gGL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // ARGB32 and RGB24 are read as the RGBA8 the surface has and turned or
    // packed here: the driver's own conversions to them are several times slower.
    if (format == kTexFormatRGB24)
    {
        // Four bytes per pixel, packed without gaps: at width 100, row 2 starts at byte 800. The
        // cast comes first so that the product is computed as size_t.
        uint8_t* scratch = ReadbackScratchRows(static_cast<size_t>(width) * height * 4);
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (ReadPixelsResolved(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, scratch))
            for (int row = 0; row < height; ++row)
                PackRGBA8ToRGB8(scratch + static_cast<size_t>(row) * width * 4,
                                image.GetRowPtr(destY + row) + static_cast<size_t>(destX) * 3, static_cast<size_t>(width));
        return true;
    }
    // GL counts the row length in pixels, so a 1024-byte row with 4 bytes per pixel gives 256.
    // This makes GL skip the rest of each image row when the region is narrower than the image.
    gGL.glPixelStorei(GL_PACK_ROW_LENGTH, image.GetRowBytes() / bytesPerPixel);
    uint8_t* at = image.GetRowPtr(destY) + static_cast<size_t>(destX) * bytesPerPixel;
    if (format == kTexFormatARGB32)
    {
        const bool read = ReadPixelsResolved(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, at);
        // Reset before the return, because later reads expect tightly packed rows.
        gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (read)
            for (int row = 0; row < height; ++row)
            {
                uint8_t* pixels = image.GetRowPtr(destY + row) + static_cast<size_t>(destX) * 4;
                // Source and destination are the same pixels, which works because both layouts
                // take four bytes.
                TurnRGBA8ToARGB8(pixels, pixels, static_cast<size_t>(width));
            }
        return true;
    }
    ReadPixelsResolved(left, bottom, width, height, gl.format, gl.type, at);
    if (format == kTexFormatARGBFloat)
        for (int row = 0; row < height; ++row)
        {
            float* p = reinterpret_cast<float*>(image.GetRowPtr(destY + row)) + static_cast<size_t>(destX) * 4;
            for (int i = 0; i < width; ++i, p += 4)
            {
                // Moves the fourth value to the front: (0.1, 0.2, 0.3, 1) becomes (1, 0.1, 0.2,
                // 0.3). Shifting from the back with the last value saved keeps any value from
                // being overwritten before it is used.
                const float a = p[3];
                p[3] = p[2];
                p[2] = p[1];
                p[1] = p[0];
                p[0] = a;
            }
        }
    gGL.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    return true;
}
