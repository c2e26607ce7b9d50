/*
 * Picks the DXGI formats a texture format is uploaded as on Direct3D 11 and 12, and widens pixel
 * rows to RGBA32 where the device takes them that way. Both lookups end in one constant table
 * indexed by the format number, and the cases where a device or feature level differs are answered
 * by separate rows before the table is reached. The returned references point at static constants,
 * so they stay valid for the life of the program. The expansion has a direct loop for 16-bit
 * single-channel input and hands other formats to the image blitter.
 */
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Row 0 answers every format outside 1..21.
constexpr D3DUploadFormat kD3D11UploadFormats[] = {
    {22, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN},
    {1, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
    {2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {3, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {4, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {5, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {6, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {7, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {8, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {9, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
    {10, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
    {11, DXGI_FORMAT_BC2_UNORM, DXGI_FORMAT_BC2_UNORM_SRGB},
    {12, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
    {13, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
    {14, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
    {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {16, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {17, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
    {18, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {19, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {20, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    {21, DXGI_FORMAT_G8R8_G8B8_UNORM, DXGI_FORMAT_G8R8_G8B8_UNORM},
};
// The table is indexed directly by format, so row n must describe format n; the count check
// catches a missing row but not two swapped ones.
static_assert(sizeof(kD3D11UploadFormats) / sizeof(kD3D11UploadFormats[0]) == 22);

// Stands in for row 21, which holds G8R8_G8B8 for Direct3D 11.
constexpr D3DUploadFormat kD3D12YUY2 = {21, DXGI_FORMAT_YUY2, DXGI_FORMAT_YUY2};
// The replacement rows keep the original format number but name a four-byte pixel, so the data
// must be expanded before it is uploaded under them.
constexpr D3DUploadFormat kAlpha8AsRGBA = {1, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};
constexpr D3DUploadFormat kR16AsRGBA = {9, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM};

const D3DUploadFormat& TableRow(int format)
{
    if (format < 1 || format > 21)
    {
        printf_console("Invalid argument passed to GetUploadFormat. Returning unknown\n");
        return kD3D11UploadFormats[0];
    }
    return kD3D11UploadFormats[format];
}
} // namespace

const D3DUploadFormat& GetD3D11UploadFormat(int format, D3D_FEATURE_LEVEL level)
{
    // Tested ahead of the table, whose row 1 would give A8_UNORM.
    if (format == 1 && level < D3D_FEATURE_LEVEL_10_0)
        return kAlpha8AsRGBA;
    // Level 9_1 lies below 9_2 and takes the RGBA row, while 9_2 and 9_3 fall through to
    // R16_UNORM.
    if (format == 9 && level < D3D_FEATURE_LEVEL_9_2)
        return kR16AsRGBA;
    return TableRow(format);
}

const D3DUploadFormat& GetD3D12UploadFormat(int format) { return format == 21 ? kD3D12YUY2 : TableRow(format); }

void ExpandR16ToRGBA32(const uint8_t* source, uint8_t* destination, int width, int height, int destinationPitch, TextureFormat sourceFormat,
                       int sourceRowBytes)
{
    if (sourceRowBytes <= 0)
        sourceRowBytes = GetRowBytesFromWidthAndFormat(width, sourceFormat);
    if (sourceFormat != kTexFormatR16)
    {
        // ImageReference takes a mutable pointer, hence the const_cast; the source is only the
        // blit's input.
        ImageReference from(width, height, sourceRowBytes, sourceFormat, const_cast<uint8_t*>(source));
        ImageReference to(width, height, destinationPitch, kTexFormatRGBA32, destination);
        to.BlitImage(from);
        return;
    }
    for (int y = 0; y < height; ++y)
    {
        // The offsets are widened to size_t before multiplying, so large images do not overflow
        // int.
        const uint8_t* in = source + static_cast<size_t>(y) * static_cast<size_t>(sourceRowBytes);
        uint8_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(destinationPitch);
        for (int x = 0; x < width; ++x)
        {
            // Little-endian: the high byte is the second.
            const uint8_t value = in[x * 2 + 1];
            // A value of 0x80FF is stored as FF 80 and gives (128, 128, 128, 255); the low byte is
            // dropped without rounding.
            out[x * 4 + 0] = value;
            out[x * 4 + 1] = value;
            out[x * 4 + 2] = value;
            out[x * 4 + 3] = 255;
        }
    }
}
