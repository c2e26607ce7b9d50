/*
 * Moves texture data from memory into GL textures and creates storage or empty images for them. An
 * upload validates sizes and data length first, then binds the texture, picks the upload format,
 * optionally allocates immutable storage, and walks faces and mip levels. When the upload format
 * differs from the texture's own, each level passes through one temporary buffer, either decoded
 * from a compressed format or converted by a blit. The allocation functions do not bind anything
 * themselves, so the texture must already be bound to the target of the given dimension. Source
 * pointers advance by sizes in the original format, while the buffer is laid out in the upload
 * format.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureFormatsGLES.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Bounds the size arithmetic: even 65536 on all three sides is 2^48 texels, which leaves ample
// room in int64_t for the bytes per texel.
constexpr int kMaxTextureSideGLES = 1 << 16;

// Rounds up to a multiple of 4, the side of a compressed block: 5 gives 8, while 4 stays 4. The
// mask works because 4 is a power of two.
int RoundUpToBlockGLES(int side) { return (side + 3) & ~3; }

bool SizesValidGLES(int width, int height, int depth)
{
    return width > 0 && height > 0 && depth > 0 && width <= kMaxTextureSideGLES && height <= kMaxTextureSideGLES &&
           depth <= kMaxTextureSideGLES;
}

// Decodes one slice into destination as width x height RGBA32 pixels; the
// buffer must hold whole blocks. Formats the decoder lacks become opaque white.
void DecodeSliceGLES(TextureFormat format, int width, int height, const uint8_t* source, uint8_t* destination)
{
    const int rowLength = RoundUpToBlockGLES(width);
    const int rows = RoundUpToBlockGLES(height);
    if (!DecompressDXTImage(format, width, height, source, rowLength, rows, reinterpret_cast<uint32_t*>(destination)))
    {
        // The fill covers the tight width x height area, so the row packing below is not needed on
        // this path.
        std::memset(destination, 0xFF, static_cast<size_t>(width) * height * 4);
        return;
    }
    if (rowLength != width)
    {
        // The decoder leaves rows rowLength pixels apart, but the upload expects them width apart.
        // At width 6 the rows are 8 apart, so row 1 moves from pixel 8 to pixel 6. Row 0 is
        // already in place. Rows go upwards because each moves towards the start and must not
        // overwrite one still to be read; memmove is needed as the two ranges can overlap.
        for (int y = 1; y < height; ++y)
            std::memmove(destination + static_cast<size_t>(y) * width * 4, destination + static_cast<size_t>(y) * rowLength * 4,
                         static_cast<size_t>(width) * 4);
    }
}

void ConvertSliceGLES(TextureFormat format, TextureFormat uploadFormat, int width, int height, const uint8_t* source, uint8_t* destination)
{
    // The const_cast is there for the constructor's parameter; the source image is just read by
    // the blit.
    ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(source));
    ImageReference to(width, height, GetRowBytesFromWidthAndFormat(width, uploadFormat), uploadFormat, destination);
    to.BlitImage(from);
}

// Decodes or converts a whole level (depth slices) into buffer; 1 decode, 2 convert.
void PrepareLevelGLES(int kind, TextureFormat format, TextureFormat uploadFormat, int width, int height, int depth, const uint8_t* source,
                      uint8_t* buffer)
{
    const int64_t sourceSlice = CalculateImageSize64(width, height, format);
    const int64_t targetSlice = CalculateImageSize64(width, height, uploadFormat);
    // Ascending order matters when decoding. A 6 x 6 slice occupies 144 bytes in RGBA32, but the
    // decoder writes a whole 8 x 8, or 256 bytes, and spills into the space of the next slice,
    // which that slice then overwrites.
    for (int slice = 0; slice < depth; ++slice)
    {
        const uint8_t* from = source + slice * sourceSlice;
        uint8_t* to = buffer + slice * targetSlice;
        if (kind == 1)
            DecodeSliceGLES(format, width, height, from, to);
        else
            ConvertSliceGLES(format, uploadFormat, width, height, from, to);
    }
}

// Temporary buffer for the largest level in the upload format, in whole
// blocks when decoding.
int64_t TemporarySizeGLES(int kind, TextureFormat uploadFormat, int width, int height, int depth)
{
    // Sized from level 0, which no later level exceeds, so one buffer serves the whole chain. A 5
    // x 5 RGBA32 level takes 100 bytes, but 8 x 8 x 4 = 256 when decoding.
    const int minimum = GetMinimumTextureMipSizeForFormat(uploadFormat);
    int w = std::max(width, minimum);
    int h = std::max(height, minimum);
    if (kind == 1)
    {
        w = RoundUpToBlockGLES(w);
        h = RoundUpToBlockGLES(h);
    }
    return CalculateImageSize64(w, h, uploadFormat) * depth;
}
} // namespace

int64_t TextureChainSizeGLES(TextureFormat format, TextureDimension dimension, int width, int height, int depth, int mipCount)
{
    int64_t total = 0;
    // Sides halve per level and stop at 1: 8 x 2 with three levels is 8 x 2, 4 x 1 and 2 x 1.
    // Depth counts for 3D textures alone, so a cube gets the size of a single face.
    for (int level = 0; level < mipCount; ++level)
    {
        const int w = std::max(1, width >> level);
        const int h = std::max(1, height >> level);
        const int d = dimension == kTexDim3D ? std::max(1, depth >> level) : 1;
        total += CalculateImageSize64(w, h, format) * d;
    }
    return total;
}

int64_t UploadTextureGLES(ApiGLES& api, GLuint texture, TextureDimension dimension, TextureFormat format, const void* pixels,
                          size_t dataSize, int64_t faceDataSize, int width, int height, int depth, int mipCount, bool sRGB)
{
    if (dimension != kTexDim2D && dimension != kTexDim3D && dimension != kTexDimCube)
        return 0;
    // Done before validation, so whatever depth a caller passes for a 2D or cube texture is
    // ignored.
    if (dimension != kTexDim3D)
        depth = 1;
    if (!IsValidTextureFormat(format) || !SizesValidGLES(width, height, depth) || mipCount < 1 ||
        mipCount > CalculateMipMapCount3D(width, height, depth))
    {
        VELKA_ERROR_RETURN(
            Format("Texture upload refused: format %d, %d x %d x %d, %d mips", static_cast<int>(format), width, height, depth, mipCount)
                .c_str(),
            0);
    }
    const int faces = dimension == kTexDimCube ? 6 : 1;
    const int64_t chainSize = TextureChainSizeGLES(format, dimension, width, height, depth, mipCount);
    // The last face needs its chain but no padding after it. With faces 100 bytes apart and a
    // chain of 84, the block must hold 5 * 100 + 84 = 584 bytes. Faces closer together than one
    // chain would overlap, which -1 marks for refusal. For 2D and 3D textures faceDataSize plays
    // no part in the check.
    const int64_t needed = faces == 1 ? chainSize : (faceDataSize >= chainSize ? 5 * faceDataSize + chainSize : -1);
    // A format without a byte size here (chain of 0) would pass the data
    // check with any size and then convert into a buffer of the full size.
    if (!pixels || chainSize <= 0 || needed < 0 || static_cast<uint64_t>(needed) > dataSize)
    {
        VELKA_ERROR_RETURN(Format("Texture upload refused: %lld bytes of data for a mip chain of %lld bytes",
                                  static_cast<long long>(dataSize), static_cast<long long>(needed < 0 ? chainSize * faces : needed))
                               .c_str(),
                           0);
    }

    const GraphicsCapsGLES& caps = api.Caps();
    api.BindTexture(texture, dimension);
    if (caps.swizzleMode == 2 &&
        (format == kTexFormatAlpha8 || format == kTexFormatBGR24 || format == kTexFormatR16 || format == kTexFormatBGRA32))
        api.SetTextureSwizzle(dimension, static_cast<int>(api.Translate().TextureFormat(format).swizzle));

    const TextureFormat uploadFormat = GetUploadTextureFormatGLES(format, gGraphicsCaps, caps);
    const bool decompress = IsUnsupportedCompressedFormatGLES(format, gGraphicsCaps);
    const bool convert = uploadFormat != format;
    // Looked up by the upload format, since that is what GL will receive, not by the format of the
    // source data.
    const TextureFormatGLES& row = api.Translate().TextureFormat(uploadFormat);
    const GLenum internalFormat = sRGB ? row.sRGBFormat : row.uploadFormat;
    // The allocation may keep fewer levels than asked for. The loop below must use the reduced
    // count, because immutable storage has no place for the others.
    if (caps.hasTextureStorage && (row.flags & kTexFormatGLESImmutable))
        mipCount = AllocateTextureStorageGLES(api, dimension, internalFormat, width, height, depth, mipCount);

    // Decoding is tested first: an unsupported compressed format also has a different upload
    // format, so convert is true for it as well.
    const int kind = decompress ? 1 : (convert ? 2 : 0);
    uint8_t* buffer = nullptr;
    if (kind != 0)
        buffer = static_cast<uint8_t*>(
            VELKA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(TemporarySizeGLES(kind, uploadFormat, width, height, depth)), 16));

    const uint8_t* base = static_cast<const uint8_t*>(pixels);
    int64_t consumed = 0;
    for (int face = 0; face < faces; ++face)
    {
        const uint8_t* source = base + face * faceDataSize;
        // The six cube face targets are consecutive GL values starting at POSITIVE_X, so adding
        // the face index selects the face.
        const GLenum target = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : api.Translate().TextureTarget(dimension);
        for (int level = 0; level < mipCount; ++level)
        {
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            const void* data = source;
            if (kind != 0)
            {
                PrepareLevelGLES(kind, format, uploadFormat, w, h, d, source, buffer);
                data = buffer;
            }
            api.UploadTextureImage(dimension, target, uploadFormat, sRGB, level, 0, 0, 0, w, h, d, data);
            // Steps by the size in the source format even when the buffer was uploaded, since
            // source still points into the caller's data.
            source += CalculateImageSize64(w, h, format) * d;
        }
        // Overwritten by each face, so the result runs to the end of the last one: 584 for the
        // example above if no levels were dropped. It includes the gaps between faces but not
        // levels that storage left out.
        consumed = source - base;
    }
    if (buffer)
        VELKA_FREE(kMemTempAlloc, buffer);
    return consumed;
}

bool UploadTextureSubImageGLES(ApiGLES& api, GLuint texture, TextureFormat format, const void* pixels, size_t dataSize, int mipLevel, int x,
                               int y, int width, int height, bool sRGB)
{
    if (!IsValidTextureFormat(format) || !SizesValidGLES(width, height, 1) || x < 0 || y < 0 || mipLevel < 0 || !pixels ||
        static_cast<uint64_t>(CalculateImageSize64(width, height, format)) > dataSize)
    {
        VELKA_ERROR_RETURN(Format("Texture sub-image upload refused: format %d, %d x %d, %lld bytes", static_cast<int>(format), width,
                                  height, static_cast<long long>(dataSize))
                               .c_str(),
                           false);
    }
    api.BindTexture(texture, kTexDim2D);
    const TextureFormat uploadFormat = GetUploadTextureFormatGLES(format, gGraphicsCaps, api.Caps());
    // No temporary buffer is needed here; the caller's pixels go straight to the upload.
    if (uploadFormat == format)
    {
        api.UploadTextureSubImage(texture, kTexDim2D, mipLevel, format, sRGB, x, y, 0, width, height, 1,
                                  CalculateImageSize(width, height, format), pixels);
        return true;
    }
    // Asked after the early return, so a supported format is not tested again. The formats are
    // known to differ here, which leaves decoding or converting.
    const int kind = IsUnsupportedCompressedFormatGLES(format, gGraphicsCaps) ? 1 : 2;
    uint8_t* buffer = static_cast<uint8_t*>(
        VELKA_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(TemporarySizeGLES(kind, uploadFormat, width, height, 1)), 16));
    PrepareLevelGLES(kind, format, uploadFormat, width, height, 1, static_cast<const uint8_t*>(pixels), buffer);
    api.UploadTextureSubImage(texture, kTexDim2D, mipLevel, uploadFormat, sRGB, x, y, 0, width, height, 1,
                              CalculateImageSize(width, height, uploadFormat), buffer);
    VELKA_FREE(kMemTempAlloc, buffer);
    return true;
}

int AllocateTextureStorageGLES(ApiGLES& api, TextureDimension dimension, GLenum internalFormat, int width, int height, int depth,
                               int mipCount)
{
    if (dimension != kTexDim3D)
        depth = 1;
    if (!SizesValidGLES(width, height, depth))
        return 0;
    // A count beyond the full chain is an invalid storage request.
    mipCount = std::clamp(mipCount, 1, CalculateMipMapCount3D(width, height, depth));
    if (mipCount > 1)
    {
        // For a full 64 x 64 chain of 7 levels in 2D PVRTC 4bpp, the side is 8. A square of 8 has
        // 4 levels, so 3 are dropped and 64, 32, 16 and 8 remain. At least one level is kept.
        const int side = GetMinimumMipSideGLES(internalFormat, dimension);
        // The square alone: with the depth counted, a 3D texture of a format
        // without a minimum side would lose its small mips.
        const int dropped = CalculateMipMapCount3D(side, side, 1) - 1;
        mipCount = mipCount - dropped > 0 ? mipCount - dropped : 1;
    }
    const GraphicsCapsGLES& caps = api.Caps();
    const GLenum target = api.Translate().TextureTarget(dimension);
    // Storage that is already immutable cannot be specified again, as GL would raise an error. The
    // value stays 0 when the query function is missing, and allocation then goes ahead.
    GLint immutable = 0;
    if (api.gl.glGetTexParameteriv)
        api.gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable)
        return mipCount;
    if (dimension == kTexDim3D)
    {
        if (api.gl.glTexStorage3D)
            api.gl.glTexStorage3D(target, mipCount, internalFormat, width, height, depth);
    }
    else if (api.gl.glTexStorage2D)
    {
        api.gl.glTexStorage2D(target, mipCount, internalFormat, width, height);
    }
    // Keeps sampling within the levels that exist: with 4 levels allocated the highest index is 3.
    if (caps.hasMaxLevel)
        api.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    return mipCount;
}

void AllocateTextureImageGLES(ApiGLES& api, TextureDimension dimension, GLenum internalFormat, int width, int height, int depth,
                              bool mipmaps, int samples)
{
    if (dimension != kTexDim3D)
        depth = 1;
    if (!SizesValidGLES(width, height, depth))
        return;
    const GraphicsCapsGLES& caps = api.Caps();
    const int mipCount = mipmaps ? CalculateMipMapCount3D(width, height, depth) : 1;
    const bool alpha = internalFormat == GL_ALPHA || internalFormat == GL_ALPHA8;
    // On level 1, alpha formats need the separate hasTextureStorageES2 capability; without it they
    // take the glTexImage path below.
    const bool storageAllowed = !(alpha && caps.level == 1 && !caps.hasTextureStorageES2);
    // Multisampled 2D textures are kept out of this branch because they need
    // glTexStorage2DMultisample, which takes a sample count.
    if (caps.hasTextureStorage && storageAllowed && !(dimension == kTexDim2D && samples > 1 && caps.hasMultisampleTextures))
    {
        AllocateTextureStorageGLES(api, dimension, internalFormat, width, height, depth, mipCount);
        return;
    }

    const PixelFormatGLES pixel = GetPixelFormatGLES(internalFormat, caps.halfFloatType);
    GLenum format = pixel.format;
    GLenum imageFormat = GetImageInternalFormatGLES(internalFormat, caps);
    // In this mode the BGRA order is kept in the pixel format, so both values from the lookups
    // above are replaced. The internal format is GL_RGBA8 from level 6 up, and below that sized or
    // unsized BGRA depending on texture storage.
    if (caps.swizzleMode == 1 && internalFormat == GL_BGRA8_EXT)
    {
        format = GL_BGRA;
        imageFormat = caps.level >= 6 ? GL_RGBA8 : (caps.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA);
    }
    const GLenum target = api.Translate().TextureTarget(dimension);
    if (dimension == kTexDim2D)
    {
        if (samples > 1 && caps.hasMultisampleTextures && api.gl.glTexStorage2DMultisample)
            api.gl.glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, internalFormat, width, height, GL_TRUE);
        else
            api.gl.glTexImage2D(target, 0, static_cast<GLint>(imageFormat), width, height, 0, format, pixel.type, nullptr);
    }
    else if (dimension == kTexDimCube)
    {
        // A cube map is incomplete until all six faces have an image of the same size and format.
        for (int face = 0; face < 6; ++face)
            api.gl.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, static_cast<GLint>(imageFormat), width, height, 0, format,
                                pixel.type, nullptr);
    }
    else if (dimension == kTexDim3D && api.gl.glTexImage3D)
    {
        api.gl.glTexImage3D(target, 0, static_cast<GLint>(imageFormat), width, height, depth, 0, format, pixel.type, nullptr);
    }
    // The calls above specify level 0 alone; this creates the remaining levels of the chain.
    if (mipmaps)
        api.gl.glGenerateMipmap(target);
}
