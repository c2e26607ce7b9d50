/*
 * Prepares texture levels for upload on the CPU when the device cannot take the data as it is.
 * ChooseTextureUploadPath decides from the format and gGraphicsCaps whether the blocks go up
 * compressed or must be decompressed, and reduces the usage mode to what the CPU still has to do.
 * DecompressDXTForUpload and ConvertImageForUpload take such a usage mode and decode RGBM when it
 * asks for that, the first from DXT blocks, the second from an image. Both return false when they
 * produce nothing.
 */
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
bool IsUploadDXTFormat(TextureFormat format) { return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5; }

// The mobile compressed formats no desktop device samples.
bool IsUploadMobileCompressedFormat(TextureFormat format) { return (format >= 30 && format <= 36) || (format >= 45 && format <= 61); }

// Larger sides than any device takes: refused before a size can overflow.
constexpr int kUploadMaxSide = 1 << 15;
} // namespace

// usageMode is both input and output. On return it is kUploadUsageRGBM if the CPU must decode
// RGBM, otherwise 0, whatever other mode came in.
void ChooseTextureUploadPath(TextureFormat format, int& usageMode, int colorSpace, bool& uploadCompressed, bool& decompress)
{
    const bool dxt = IsUploadDXTFormat(format);
    uploadCompressed = dxt;
    const bool decodeRGBM = usageMode == kUploadUsageRGBM && (gGraphicsCaps.maxTexUnits < 3 || !gGraphicsCaps.hasRGBMLightmaps);
    usageMode = decodeRGBM ? kUploadUsageRGBM : 0;
    // Reads the usageMode just normalised above, so the order matters: a nonzero value here means
    // CPU decoding, which works on pixels and not on DXT blocks.
    decompress = (dxt && (!gGraphicsCaps.supportsDXTFormats || usageMode != 0)) || IsUploadMobileCompressedFormat(format) ||
                 (dxt && colorSpace == kUploadColorSpaceNoDXT);
    // The two flags are never both true. Both are false for formats such as RGBA32, which are
    // neither DXT nor mobile compressed.
    if (decompress)
        uploadCompressed = false;
}

bool DecompressDXTForUpload(int width, int height, TextureFormat format, const uint8_t* source, size_t sourceSize,
                            dynamic_array<uint8_t>& buffer, int& rowBytes, int usageMode, int /*colorSpace*/, int mipLevel)
{
    if (!IsUploadDXTFormat(format) || width <= 0 || height <= 0 || width > kUploadMaxSide || height > kUploadMaxSide || source == nullptr)
    {
        VELKA_ERROR_RETURN(
            Format("Texture upload: cannot decompress mip %d (%dx%d, format %d)", mipLevel, width, height, static_cast<int>(format))
                .c_str(),
            false);
    }
    // DXT5 stores 16 bytes per 4 x 4 block, so an 8 x 8 level needs 64 bytes.
    const size_t needed = static_cast<size_t>(CalculateImageSize(width, height, format));
    if (sourceSize < needed)
    {
        VELKA_ERROR_RETURN(
            Format("Texture upload: mip %d of %dx%d needs %zu bytes, has %zu", mipLevel, width, height, needed, sourceSize).c_str(), false);
    }
    // Blocks are written whole, so the work area is block-aligned (at least 4 x 4).
    const int workWidth = (std::max(width, 4) + 3) & ~3;
    // A height of 5 gives (5 + 3) & ~3 = 8; a height of 2 is first raised to 4 and stays 4.
    const int workHeight = (std::max(height, 4) + 3) & ~3;
    buffer.resize_uninitialized(static_cast<size_t>(workWidth) * static_cast<size_t>(workHeight) * 4);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(buffer.data());
    if (!DecompressDXTImage(format, width, height, source, workWidth, workHeight, pixels))
        return false;
    // Set after decoding has succeeded, so a failed call leaves the caller's value alone. The rows
    // below then move in ascending order, each towards the front: for width 6, row 1 goes from
    // byte 32 to byte 24. Source and target overlap, hence memmove.
    rowBytes = width * 4;
    // Rows packed to the level's own width.
    if (workWidth != width)
        for (int y = 1; y < height; ++y)
            std::memmove(buffer.data() + static_cast<size_t>(y) * rowBytes, buffer.data() + static_cast<size_t>(y) * workWidth * 4,
                         static_cast<size_t>(rowBytes));
    // The buffer can shrink only after packing, since the last rows start out beyond the new end:
    // 6 x 5 goes from 256 to 120 bytes.
    buffer.resize_uninitialized(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    // Runs on the packed rows, so the padding pixels are already gone and rowBytes is the right
    // pitch.
    if (usageMode == kUploadUsageRGBM)
        DecodeRGBMImage(width, height, buffer.data(), rowBytes, kTexFormatRGBA32, kUploadRGBMRange);
    return true;
}

// False means either that no conversion was needed, without a message, or that the arguments were
// refused with an error. outRowBytes is written only when the temporary buffer is used.
bool ConvertImageForUpload(const ImageReference& source, int blitMode, TextureFormat destinationFormat, int usageMode, int colorSpace,
                           int width, int height, uint8_t* destinationPixels, int destinationRowBytes, dynamic_array<uint8_t>& temporary,
                           int& outRowBytes)
{
    if (usageMode == 0 && colorSpace != kUploadColorSpaceNoDXT)
        return false;
    // The destination pitch must hold one full row in the destination format; extra bytes at the
    // end of a row are accepted.
    if (width <= 0 || height <= 0 || width > kUploadMaxSide || height > kUploadMaxSide || destinationPixels == nullptr ||
        destinationRowBytes < CalculateImageSize(width, 1, destinationFormat) || !source.HasPixels())
    {
        VELKA_ERROR_RETURN(
            Format("Texture upload: cannot convert a %dx%d image into format %d", width, height, static_cast<int>(destinationFormat))
                .c_str(),
            false);
    }
    ImageReference destination(width, height, destinationRowBytes, destinationFormat, destinationPixels);
    // For these two formats RGBM is decoded in the destination itself, so no temporary is needed.
    if (destinationFormat == kTexFormatRGBA32 || destinationFormat == kTexFormatARGB32)
    {
        destination.BlitImage(source, blitMode);
        if (usageMode == kUploadUsageRGBM)
            DecodeRGBMImage(width, height, destinationPixels, destinationRowBytes, destinationFormat, kUploadRGBMRange);
        return true;
    }
    // This is the pitch of the temporary RGBA rows, not of the destination.
    outRowBytes = width * 4;
    temporary.resize_uninitialized(static_cast<size_t>(outRowBytes) * static_cast<size_t>(height));
    ImageReference work(width, height, outRowBytes, kTexFormatRGBA32, temporary.data());
    work.BlitImage(source, blitMode);
    // Must come before the final blit, while the pixels are still RGBA32.
    if (usageMode == kUploadUsageRGBM)
        DecodeRGBMImage(width, height, temporary.data(), outRowBytes, kTexFormatRGBA32, kUploadRGBMRange);
    destination.BlitImage(work, blitMode);
    return true;
}
