#include "Runtime/Textures/DXTDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

ColorRGBA32 Expand565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return ColorRGBA32(static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                       static_cast<uint8_t>(b << 3 | b >> 2), 255);
}

void WriteColorBlock(uint32_t* dst, const uint8_t* colorPart, int rowLength)
{
    ColorRGBA32 palette[4];
    DecodeDXT1Block(colorPart, palette);
    uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = palette[i].GetUInt32();
    for (int row = 0; row < 4; ++row)
    {
        const uint8_t bits = colorPart[4 + row];
        uint32_t* out = dst + static_cast<ptrdiff_t>(row) * rowLength;
        for (int col = 0; col < 4; ++col)
            out[col] = words[(bits >> (2 * col)) & 3];
    }
}
} // namespace

void DecodeDXT1Block(const uint8_t* colorPart, ColorRGBA32 palette[4])
{
    const uint16_t c0 = ReadU16(colorPart), c1 = ReadU16(colorPart + 2);
    const ColorRGBA32 a = Expand565(c0), b = Expand565(c1);
    palette[0] = a;
    palette[1] = b;
    if (c0 > c1)
    {
        palette[2] = ColorRGBA32(uint8_t((2 * a.r + b.r) / 3), uint8_t((2 * a.g + b.g) / 3), uint8_t((2 * a.b + b.b) / 3), 255);
        palette[3] = ColorRGBA32(uint8_t((a.r + 2 * b.r) / 3), uint8_t((a.g + 2 * b.g) / 3), uint8_t((a.b + 2 * b.b) / 3), 255);
    }
    else
    {
        palette[2] = ColorRGBA32(uint8_t((a.r + b.r) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.b + b.b) / 2), 255);
        palette[3] = ColorRGBA32(0, 0, 0, 0);
    }
}

void DecodeDXT3AlphaBlock(uint32_t* destination, const uint8_t* alphaPart, int rowLength, uint32_t keepMask)
{
    for (int row = 0; row < 4; ++row)
    {
        const uint16_t bits = ReadU16(alphaPart + 2 * row);
        uint32_t* out = destination + static_cast<ptrdiff_t>(row) * rowLength;
        for (int col = 0; col < 4; ++col)
        {
            const uint32_t a = ((bits >> (4 * col)) & 0xF) * 17;
            out[col] = (out[col] & keepMask) | (a << 24);
        }
    }
}

void DecodeDXT5AlphaBlock(uint32_t* destination, const uint8_t* alphaPart, int rowLength, uint32_t keepMask)
{
    const uint32_t a0 = alphaPart[0], a1 = alphaPart[1];
    uint32_t a[8] = {a0, a1};
    if (a0 > a1)
    {
        for (uint32_t i = 1; i <= 6; ++i)
            a[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    }
    else
    {
        for (uint32_t i = 1; i <= 4; ++i)
            a[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        a[6] = 0;
        a[7] = 255;
    }
    const uint32_t lo = alphaPart[2] | alphaPart[3] << 8 | alphaPart[4] << 16;
    const uint32_t hi = alphaPart[5] | alphaPart[6] << 8 | alphaPart[7] << 16;
    for (int k = 0; k < 16; ++k)
    {
        const uint32_t index = ((k < 8 ? lo : hi) >> (3 * (k & 7))) & 7;
        uint32_t& px = destination[static_cast<ptrdiff_t>(k / 4) * rowLength + (k % 4)];
        px = (px & keepMask) | (a[index] << 24);
    }
}

bool DecompressDXTImage(int format, int width, int height, const uint8_t* source, int destinationRowLength, int,
                        uint32_t* destination)
{
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    for (int by = 0; by < blocksY; ++by)
    {
        uint32_t* rowStart = destination + static_cast<ptrdiff_t>(by) * 4 * destinationRowLength;
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            uint32_t* dst = rowStart + bx * 4;
            if (format == kTexFormatDXT1)
                WriteColorBlock(dst, source, destinationRowLength);
            else
            {
                WriteColorBlock(dst, source + 8, destinationRowLength);
                if (format == kTexFormatDXT3)
                    DecodeDXT3AlphaBlock(dst, source, destinationRowLength, 0x00FFFFFFu);
                else
                    DecodeDXT5AlphaBlock(dst, source, destinationRowLength, 0x00FFFFFFu);
            }
        }
    }
    return true;
}

bool DecompressDXTRegion(const uint8_t* data, int textureWidth, int textureHeight, int format, int x, int y, int width, int height,
                         DXTRegion& region)
{
    region = DXTRegion();
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    if (width < 1 || height < 1 || x < 0 || y < 0 || int64_t(x) + width > textureWidth || int64_t(y) + height > textureHeight)
        return false;
    const int b = GetTextureFormatBlockSize(format);
    const int x0 = x / b * b, y0 = y / b * b;
    const int64_t rw = (int64_t(x) + width - x0 + b - 1) / b * b;
    const int64_t rh = (int64_t(y) + height - y0 + b - 1) / b * b;
    size_t bytes = 0;
    if (!CheckedImageBytes("DecompressDXTRegion", rw, rh, 4, 1, bytes))
        return false;
    region.pixels = static_cast<uint32_t*>(malloc_internal(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    region.blockSize = b;
    region.width = static_cast<int>(rw);
    region.height = static_cast<int>(rh);
    region.x = x0;
    region.y = y0;
    for (int k = 0; k * 4 < rh; ++k)
    {
        const int yr = y0 + 4 * k;
        const int64_t offset = (yr == 0 ? 0 : CalculateImageSize64(std::max(textureWidth, 4), yr, format)) +
                               CalculateImageSize64(x0, 4, format);
        DecompressDXTImage(format, region.width, 4, data + offset, region.width, 4, region.pixels + int64_t(4) * k * region.width);
    }
    return true;
}

void FreeDXTRegion(DXTRegion& region)
{
    free_alloc_internal(region.pixels, kMemTempAlloc);
    region.pixels = nullptr;
}
