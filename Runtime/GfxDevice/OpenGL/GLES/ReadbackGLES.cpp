#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"

#include <GL/glext.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"
#include "Runtime/Textures/ImageReference.h"

int ReadbackBytesPerPixelGLES(int imageFormat)
{
    switch (imageFormat)
    {
    case kTexFormatAlpha8:
        return 1;
    case kTexFormatRGB24:
        return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
        return 4;
    case kTexFormatRGB565:
        return 2;
    case kTexFormatRGBAHalf:
        return 8;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
        return 16;
    default:
        return 0;
    }
}

bool ReadbackImageGLES(ApiGLES& api, ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    if (ReadbackBytesPerPixelGLES(format) == 0 || !image.HasPixels())
        return false;
    // The rectangle comes from callers: never write outside the image.
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX > image.GetWidth() - width || destY > image.GetHeight() - height)
        return false;

    const GraphicsCapsGLES& caps = api.Caps();
    const bool halfImage = format == kTexFormatARGBFloat || format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat;
    GLenum readFormat = GL_RGBA;
    GLenum readType = halfImage ? caps.halfFloatType : GL_UNSIGNED_BYTE;
    if (caps.hasImplementationColorRead)
    {
        readFormat = static_cast<GLenum>(api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        readType = static_cast<GLenum>(api.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }
    const TextureFormatGLES& needed = api.Translate().TextureFormat(format);
    const bool hasNeeded = format != kTexFormatARGB32;
    // A narrower rectangle would need the image's row length as pack stride.
    const bool fullRows = width == image.GetWidth() || height == 1;
    const bool direct = fullRows && ((hasNeeded && readFormat == needed.format && readType == needed.type) ||
                                     (readFormat == GL_RGBA && readType == caps.halfFloatType && format == kTexFormatRGBAHalf) ||
                                     (readFormat == GL_RGBA && caps.level >= 6 && readType == GL_FLOAT && format == kTexFormatRGBAFloat));
    if (direct)
    {
        uint8_t* target = image.GetRowPtr(destY) + destX * ReadbackBytesPerPixelGLES(format);
        api.gl.glReadPixels(left, bottom, width, height, readFormat, readType, target);
        return true;
    }

    const bool wide = (readType == caps.halfFloatType || readType == GL_FLOAT) && halfImage;
    const TextureFormat tempFormat = wide ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const TextureFormatGLES& temp = api.Translate().TextureFormat(tempFormat);
    const int rowBytes = width * (wide ? 16 : 4);
    void* buffer = VELKA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(rowBytes) * height, 16);
    api.gl.glReadPixels(left, bottom, width, height, temp.format, temp.type, buffer);
    ImageReference source(width, height, rowBytes, tempFormat, buffer);
    ImageReference destination = image.ClipImage(destX, destY, width, height);
    destination.BlitImage(source);
    VELKA_FREE(kMemTempAlloc, buffer);
    return true;
}

bool GrabIntoRenderTextureGLES(ApiGLES& api, const RenderSurfaceGLES& destination, GLuint destinationTexture, GLuint destinationFramebuffer,
                               const RenderSurfaceGLES& source, GLuint sourceFramebuffer, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    const GraphicsCapsGLES& caps = api.Caps();
    // A source without a recorded format is the back buffer's RGBA8.
    const GLenum from = source.internalFormat != 0 ? source.internalFormat : GLenum(GL_RGBA8);
    const GLenum to = destination.internalFormat;
    api.BindTextureOnUnit(0, destinationTexture, kTexDim2D);
    if (AreFormatsCopyCompatible(from, to))
    {
        api.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return true;
    }
    if (caps.hasFramebufferBlit && destinationFramebuffer != 0 && IsIntegerInternalFormatGLES(from) == IsIntegerInternalFormatGLES(to))
    {
        BlitFramebufferParamsGLES blit;
        blit.source = sourceFramebuffer;
        blit.destination = destinationFramebuffer;
        blit.srcX = x;
        blit.srcY = y;
        blit.srcWidth = blit.dstWidth = width;
        blit.srcHeight = blit.dstHeight = height;
        api.BlitFramebuffer(blit);
        return true;
    }
    if (to == GL_RGBA8)
    {
        void* buffer = VELKA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(width) * height * 4, 16);
        api.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
        api.UploadTextureSubImage(destinationTexture, kTexDim2D, 0, kTexFormatRGBA32, false, 0, 0, 0, width, height, 1, 0, buffer);
        VELKA_FREE(kMemTempAlloc, buffer);
        return true;
    }
    VELKA_ERROR_RETURN(Format("Unsupported render texture format :%d", static_cast<int>(to)).c_str(), false);
}
