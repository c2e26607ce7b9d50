/*
 * Fills render surface records, gives them GL storage and answers the format questions behind
 * resolves and copies. A record is allocated zeroed and filled by one of the two init functions;
 * CreateSurfaceStorageGLES then makes a texture image or a renderbuffer from the recorded size,
 * samples and internal format. That format is also what the resolve and copy tests compare, so the
 * init step has to come first.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"

namespace
{
// Which channels a GL pixel format carries. Depth formats are known but have neither colours nor
// alpha, which keeps them apart from formats the switch does not list.
struct ChannelClassGLES
{
    bool known;
    int colors;
    bool alpha;
};

ChannelClassGLES ChannelClassOfGLES(GLenum pixelFormat)
{
    switch (pixelFormat)
    {
    case GL_RGB:
    case GL_RGB_INTEGER: return {true, 3, false};
    case GL_RGBA:
    case GL_RGBA_INTEGER: return {true, 3, true};
    case GL_RG:
    case GL_RG_INTEGER: return {true, 2, false};
    case GL_RED:
    case GL_RED_INTEGER: return {true, 1, false};
    case GL_ALPHA: return {true, 0, true};
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL: return {true, 0, false};
    default: return {false, 0, false};
    }
}
} // namespace

RenderSurfaceGLES* AllocRenderSurfaceGLES()
{
    void* memory = VELKA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceGLES), alignof(RenderSurfaceGLES));
    // Zero stands for no texture, no renderbuffer and no recorded format.
    // InitBackBufferSurfaceGLES does not set the format, so a new back buffer record keeps 0,
    // which GrabIntoRenderTextureGLES takes as RGBA8.
    std::memset(memory, 0, sizeof(RenderSurfaceGLES));
    return static_cast<RenderSurfaceGLES*>(memory);
}

void DeallocRenderSurfaceGLES(RenderSurfaceGLES* surface)
{
    if (surface)
        VELKA_FREE(kMemGfxDevice, surface);
}

RenderSurfaceGLES* InitBackBufferSurfaceGLES(RenderSurfaceGLES* surface, bool colorSurface, const RenderSurfaceDescGLES& desc)
{
    if (!surface)
        surface = AllocRenderSurfaceGLES();
    surface->width = desc.width;
    surface->height = desc.height;
    surface->samples = 1;
    surface->colorSurface = colorSurface;
    surface->backBuffer = desc.backBuffer;
    surface->createFlags = kSurfaceCreateNeverUsed;
    return surface;
}

void InitRenderSurfaceGLES(ApiGLES& api, RenderSurfaceGLES& surface, bool colorSurface, TextureID texture, GLuint renderbuffer,
                           TextureDimension dimension, int format, uint32_t flags, const RenderSurfaceDescGLES& desc)
{
    if (flags & kSurfaceCreateNeverUsed)
    {
        InitBackBufferSurfaceGLES(&surface, colorSurface, desc);
        return;
    }
    // Clears only the base part; the members that RenderSurfaceGLES adds are assigned below, so a
    // reused record keeps nothing of its former surface.
    static_cast<RenderSurfaceBase&>(surface) = RenderSurfaceBase{};
    surface.textureID = texture;
    surface.renderbuffer = renderbuffer;
    surface.colorSurface = colorSurface;
    surface.dimension = dimension;
    surface.createFlags = flags;
    surface.width = desc.width;
    surface.height = desc.height;
    surface.reserved = std::max(desc.depth, 1);
    // The inner max keeps the upper bound at 1 or more, as std::clamp needs: with maxSamples 4 a
    // request for 8 gives 4 and 0 gives 1.
    surface.samples = std::clamp(desc.samples, 1, std::max(api.Caps().maxSamples, 1));
    surface.backBuffer = desc.backBuffer;
    if (colorSurface)
        surface.internalFormat = (flags & kSurfaceCreateSRGB) ? api.Caps().sRGBAlphaFormat : api.Translate().RenderTextureFormat(format);
    else
        surface.internalFormat = api.Translate().DepthFormat(format);
}

void CreateSurfaceStorageGLES(ApiGLES& api, RenderSurfaceGLES& surface, GLuint texture, bool vrStorage)
{
    const GraphicsCapsGLES& caps = api.Caps();
    const TextureDimension dimension = static_cast<TextureDimension>(surface.dimension);
    if (surface.textureID != 0 && surface.renderbuffer == 0)
    {
        api.BindTextureOnUnit(0, texture, dimension);
        if (texture != 0)
        {
            if (!((surface.createFlags & kSurfaceCreateVR) && vrStorage))
                AllocateTextureImageGLES(api, dimension, surface.internalFormat, surface.width, surface.height, surface.Depth(),
                                         (surface.createFlags & kSurfaceCreateMipmap) != 0, surface.samples);
            if (dimension == kTexDim2D)
                api.SetTextureParams(texture, dimension, 0, 1, 0, 0.0f, (surface.createFlags & kSurfaceCreateMipmap) != 0);
        }
        if (!surface.colorSurface && (surface.createFlags & kSurfaceCreateShadowmap) &&
            (surface.samples < 2 || caps.hasMultisampleTextures))
        {
            // Compare mode makes a shadow sampler return the result of a depth test instead of the
            // stored depth. glTexParameteri acts on the bound texture, so this relies on the bind
            // above.
            const GLenum target = api.Translate().TextureTarget(dimension);
            api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            api.gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        return;
    }
    if (surface.textureID == 0 && surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, surface.internalFormat, surface.width, surface.height);
}

bool IsResolveFloatFormatGLES(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_RGBA32F:
    case GL_RGB32F:
    case GL_RGBA16F:
    case GL_RGB16F: return true;
    default: return false;
    }
}

bool NeedsResolveGLES(const GraphicsCapsGLES& caps, const RenderSurfaceGLES& source, const RenderSurfaceGLES* destination,
                      int framebufferSamples)
{
    if (!caps.hasMultisample || caps.hasRenderToTextureMSAA)
        return false;
    // glBlitFramebuffer can resolve while it copies, so the sample count is not looked at here:
    // RGBA16F into RGBA8 answers true, RGBA16F into RG16F false.
    if (destination && caps.hasFramebufferBlit)
        return IsResolveFloatFormatGLES(source.internalFormat) != IsResolveFloatFormatGLES(destination->internalFormat);
    if (source.backBuffer)
        return framebufferSamples > 0;
    return source.samples > 1;
}

bool AreFormatsCopyCompatible(GLenum source, GLenum destination)
{
    if (source == destination)
        return true;
    // Identical formats have already passed, so this turns down a float format paired with a
    // different one, even another float format.
    if (IsFloatInternalFormatGLES(source) || IsFloatInternalFormatGLES(destination))
        return false;
    if (IsIntegerInternalFormatGLES(source) != IsIntegerInternalFormatGLES(destination))
        return false;
    const ChannelClassGLES from = ChannelClassOfGLES(GetPixelFormatGLES(source, GL_HALF_FLOAT).format);
    const ChannelClassGLES to = ChannelClassOfGLES(GetPixelFormatGLES(destination, GL_HALF_FLOAT).format);
    if (!from.known || !to.known || (from.colors == 0 && !from.alpha))
        return false;
    // The source must supply each channel the destination has: GL_RGBA into GL_RGB passes, GL_RGB
    // into GL_RGBA fails for want of alpha, and GL_RED into GL_RG fails with 1 colour for 2. A
    // depth destination fails the first test.
    return (to.colors > 0 || to.alpha) && from.colors >= to.colors && (from.alpha || !to.alpha);
}
