#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"
#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"
#include "Runtime/Textures/ImageReference.h"

int ReadbackBytesPerPixelGLES(int imageFormat)
{
    switch (imageFormat)
    {
    case kTexFormatAlpha8: return 1;
    case kTexFormatRGB24: return 3;
    case kTexFormatRGBA32:
    case kTexFormatARGB32: return 4;
    case kTexFormatRGB565: return 2;
    case kTexFormatRGBAHalf: return 8;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat: return 16;
    default: return 0;
    }
}

namespace
{
// An ARGB32 read straight into the image's rows, as bands.
struct BandedTurnGLES
{
    ApiGLES* api;
    const TextureFormatGLES* rgba8;
    ImageReference* image;
    int left, bottom, width, destX, destY;

    uint8_t* Row(int y) const { return image->GetRowPtr(destY + y) + size_t(destX) * 4; }

    void Read(int y, int rows) const { api->gl.glReadPixels(left, bottom + y, width, rows, rgba8->format, rgba8->type, Row(y)); }
    void Turn(int y, int rows) const
    {
        for (int row = y; row < y + rows; ++row)
            TurnRGBA8ToARGB8(Row(row), Row(row), size_t(width));
    }
};

// RGBA32, ARGB32 and RGB24 read as RGBA8: four-byte images take the rows in
// place (turned there for ARGB32), RGB24 packs them in place or from scratch
// rows.
void ReadbackBytesGLES(ApiGLES& api, const TextureFormatGLES& rgba8, ImageReference& image, int left, int bottom, int width, int height,
                       int destX, int destY)
{
    const int format = image.GetFormat();
    // Rows as GL packs them: back to back, or a whole number of pixels apart.
    const int rowBytesIn = image.GetRowBytes();
    const bool fullRows = rowBytesIn == width * 4 || height == 1;
    if (format != kTexFormatRGB24 && (fullRows || (api.Caps().level >= 2 && rowBytesIn % 4 == 0)))
    {
        if (!fullRows)
            api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, rowBytesIn / 4);
        // A band is read into its own rows and turned there at once, while
        // it is still in this core's cache: turning the whole rectangle after
        // one read brings it back from the shared cache, and bands handed to
        // a worker cross to its core and wait whenever that core is busy.
        const int band = int(std::max<size_t>(1, kReadbackBandBytes / (size_t(width) * 4)));
        if (format == kTexFormatARGB32 && height > band)
        {
            const BandedTurnGLES turn{&api, &rgba8, &image, left, bottom, width, destX, destY};
            for (int y = 0; y < height; y += band)
            {
                const int rows = std::min(band, height - y);
                turn.Read(y, rows);
                turn.Turn(y, rows);
            }
            if (!fullRows)
                api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
            return;
        }
        uint8_t* at = image.GetRowPtr(destY) + size_t(destX) * 4;
        api.gl.glReadPixels(left, bottom, width, height, rgba8.format, rgba8.type, at);
        if (!fullRows)
            api.gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (format == kTexFormatARGB32 && fullRows)
            TurnRGBA8ToARGB8(at, at, size_t(width) * size_t(height));
        else if (format == kTexFormatARGB32)
            for (int row = 0; row < height; ++row)
            {
                uint8_t* pixels = image.GetRowPtr(destY + row) + size_t(destX) * 4;
                TurnRGBA8ToARGB8(pixels, pixels, size_t(width));
            }
        return;
    }
    const size_t rowBytes = size_t(width) * 4;
    const int band = int(std::max<size_t>(1, kReadbackBandBytes / rowBytes));
    const int bytesPerPixel = ReadbackBytesPerPixelGLES(format);
    int y = 0;
    if (format == kTexFormatRGB24 && size_t(image.GetRowBytes()) == size_t(width) * 3)
    {
        // Back-to-back RGB rows: a band is read as RGBA where its packed rows
        // start and packed there in place while it is still in the cache,
        // saving the scratch rows' trip. Its four-byte rows must end inside
        // the rectangle's bytes, so the bands shrink to three quarters of
        // the rows left near the end, and the last row goes through scratch.
        uint8_t* first = image.GetRowPtr(destY) + size_t(destX) * 3;
        const size_t packedRowBytes = size_t(width) * 3;
        while (y < height)
        {
            const int rows = std::min(band, int(int64_t(height - y) * 3 / 4));
            if (rows == 0)
                break;
            uint8_t* at = first + packedRowBytes * size_t(y);
            api.gl.glReadPixels(left, bottom + y, width, rows, rgba8.format, rgba8.type, at);
            PackRGBA8ToRGB8(at, at, size_t(width) * size_t(rows));
            y += rows;
        }
        if (y >= height)
            return;
    }
    uint8_t* scratch = ReadbackScratchRows(rowBytes * size_t(std::min(band, height - y)));
    for (; y < height; y += band)
    {
        const int rows = std::min(band, height - y);
        api.gl.glReadPixels(left, bottom + y, width, rows, rgba8.format, rgba8.type, scratch);
        for (int row = 0; row < rows; ++row)
        {
            const uint8_t* from = scratch + rowBytes * size_t(row);
            uint8_t* to = image.GetRowPtr(destY + y + row) + size_t(destX) * bytesPerPixel;
            if (format == kTexFormatRGB24)
                PackRGBA8ToRGB8(from, to, size_t(width));
            else if (format == kTexFormatARGB32)
                TurnRGBA8ToARGB8(from, to, size_t(width));
            else
                std::memcpy(to, from, rowBytes);
        }
    }
}
} // namespace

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
    // A narrower rectangle, or padded rows, would need a pack stride.
    const bool fullRows = image.GetRowBytes() == width * ReadbackBytesPerPixelGLES(format) || height == 1;
    const bool direct = fullRows && ((hasNeeded && readFormat == needed.format && readType == needed.type) ||
                                     (readFormat == GL_RGBA && readType == caps.halfFloatType && format == kTexFormatRGBAHalf) ||
                                     (readFormat == GL_RGBA && caps.level >= 6 && readType == GL_FLOAT && format == kTexFormatRGBAFloat));
    if (direct)
    {
        uint8_t* target = image.GetRowPtr(destY) + destX * ReadbackBytesPerPixelGLES(format);
        api.gl.glReadPixels(left, bottom, width, height, readFormat, readType, target);
        return true;
    }

    if (format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24)
    {
        ReadbackBytesGLES(api, api.Translate().TextureFormat(kTexFormatRGBA32), image, left, bottom, width, height, destX, destY);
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
