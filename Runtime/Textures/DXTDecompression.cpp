/*
 * Expands DXT1, DXT3 and DXT5 data into 32-bit pixels with r in the lowest byte and alpha in the
 * highest. Whole images go block by block through DecodeImage and DecodeBlock, which build a
 * block's colour palette and, for DXT5, its alpha table before looking up the 16 pixels. The
 * region decoder widens a rectangle to whole blocks and runs the image decoder on one row of
 * blocks at a time, into memory the caller has to give back with FreeDXTRegion. The separate block
 * functions use the same palette and table builders, or patch alpha into pixels that already
 * exist.
 */
#include "Runtime/Textures/DXTDecompression.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Palette entries as little-endian r, g, b, a words.
inline void BuildPalette(const uint8_t* colorPart, uint32_t words[4])
{
    const uint32_t c0 = ReadU16(colorPart), c1 = ReadU16(colorPart + 2);
    uint32_t a[3], b[3];
    const uint32_t r0 = (c0 >> 11) & 0x1F, g0 = (c0 >> 5) & 0x3F, b0 = c0 & 0x1F;
    const uint32_t r1 = (c1 >> 11) & 0x1F, g1 = (c1 >> 5) & 0x3F, b1 = c1 & 0x1F;
    // Repeating the top bits in the low ones stretches 5 or 6 bits over the full byte: 31 becomes
    // 255 and 16 becomes 132, where a plain shift would stop at 248.
    a[0] = r0 << 3 | r0 >> 2;
    a[1] = g0 << 2 | g0 >> 4;
    a[2] = b0 << 3 | b0 >> 2;
    b[0] = r1 << 3 | r1 >> 2;
    b[1] = g1 << 2 | g1 >> 4;
    b[2] = b1 << 3 | b1 >> 2;
    words[0] = a[0] | a[1] << 8 | a[2] << 16 | 0xFF000000u;
    words[1] = b[0] | b[1] << 8 | b[2] << 16 | 0xFF000000u;
    if (c0 > c1)
    {
        words[2] = (2 * a[0] + b[0]) / 3 | (2 * a[1] + b[1]) / 3 << 8 | (2 * a[2] + b[2]) / 3 << 16 | 0xFF000000u;
        words[3] = (a[0] + 2 * b[0]) / 3 | (a[1] + 2 * b[1]) / 3 << 8 | (a[2] + 2 * b[2]) / 3 << 16 | 0xFF000000u;
    }
    else
    {
        words[2] = (a[0] + b[0]) / 2 | (a[1] + b[1]) / 2 << 8 | (a[2] + b[2]) / 2 << 16 | 0xFF000000u;
        words[3] = 0;
    }
}

// The order of the end values picks six steps between them, or four steps plus fixed 0 and 255.
// The added 3 and 2 round to nearest: 200 and 100 give (1200 + 100 + 3) / 7 = 186 for entry 2,
// while 100 and 200 give (400 + 200 + 2) / 5 = 120.
inline void BuildDXT5AlphaTable(const uint8_t* alphaPart, uint32_t a[8])
{
    const uint32_t a0 = alphaPart[0], a1 = alphaPart[1];
    a[0] = a0;
    a[1] = a1;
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
}

// One block: colours, then the alpha of DXT3 (kind 1) or DXT5 (kind 2) in the same pass.
template<int Kind>
inline void DecodeBlock(uint32_t* dst, const uint8_t* block, int rowLength)
{
    // DXT3 and DXT5 blocks start with 8 bytes of alpha; a DXT1 block is colour only.
    const uint8_t* colorPart = Kind == 0 ? block : block + 8;
    uint32_t words[4];
    BuildPalette(colorPart, words);
    uint32_t alphaTable[8];
    uint64_t alphaBits = 0;
    if constexpr (Kind == 2)
    {
        BuildDXT5AlphaTable(block, alphaTable);
        // Gathers the sixteen 3-bit indices into one 48-bit value, as some of them straddle a byte
        // boundary.
        for (int i = 0; i < 6; ++i)
            alphaBits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int row = 0; row < 4; ++row)
    {
        const uint32_t bits = colorPart[4 + row];
        uint32_t* out = dst + static_cast<ptrdiff_t>(row) * rowLength;
        for (int col = 0; col < 4; ++col)
        {
            // The lowest two bits belong to the leftmost pixel: a row byte of 0xE4 selects entries
            // 0, 1, 2, 3.
            uint32_t p = words[(bits >> (2 * col)) & 3];
            if constexpr (Kind == 1)
                p = (p & 0x00FFFFFFu) | (((ReadU16(block + 2 * row) >> (4 * col)) & 0xFu) * 17) << 24;
            else if constexpr (Kind == 2)
                p = (p & 0x00FFFFFFu) | alphaTable[(alphaBits >> (3 * (row * 4 + col))) & 7] << 24;
            out[col] = p;
        }
    }
}

template<int Kind>
void DecodeImage(int width, int height, const uint8_t* source, int rowLength, uint32_t* destination)
{
    constexpr int blockBytes = Kind == 0 ? 8 : 16;
    // Partial blocks count as whole and are written in full. A width of 5 writes 8 pixels per row,
    // so the destination and its row length, counted in pixels, must have room for the rounded-up
    // size.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
    {
        uint32_t* rowStart = destination + static_cast<ptrdiff_t>(by) * 4 * rowLength;
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
            DecodeBlock<Kind>(rowStart + bx * 4, source, rowLength);
    }
}
} // namespace

void DecodeDXT1Block(const uint8_t* colorPart, ColorRGBA32 palette[4])
{
    uint32_t words[4];
    BuildPalette(colorPart, words);
    for (int i = 0; i < 4; ++i)
        palette[i] = ColorRGBA32(words[i]);
}

// Run it after the colours are in place: it rewrites existing pixels, keeping the bits in keepMask
// (0x00FFFFFF keeps the colour). The mask must leave out the top byte, or old alpha mixes in.
// Multiplying by 17 maps 0-15 onto 0-255, so 10 becomes 170.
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
    uint32_t a[8];
    BuildDXT5AlphaTable(alphaPart, a);
    // Eight 3-bit indices fill 24 bits exactly, so the 48 bits split cleanly into two halves:
    // pixel 9 is the second index of hi.
    const uint32_t lo = alphaPart[2] | alphaPart[3] << 8 | alphaPart[4] << 16;
    const uint32_t hi = alphaPart[5] | alphaPart[6] << 8 | alphaPart[7] << 16;
    for (int k = 0; k < 16; ++k)
    {
        const uint32_t index = ((k < 8 ? lo : hi) >> (3 * (k & 7))) & 7;
        uint32_t& px = destination[static_cast<ptrdiff_t>(k / 4) * rowLength + (k % 4)];
        px = (px & keepMask) | (a[index] << 24);
    }
}

// Any other format returns false with the destination untouched. The destination height is
// ignored.
bool DecompressDXTImage(int format, int width, int height, const uint8_t* source, int destinationRowLength, int, uint32_t* destination)
{
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    if (format == kTexFormatDXT1)
        DecodeImage<0>(width, height, source, destinationRowLength, destination);
    else if (format == kTexFormatDXT3)
        DecodeImage<1>(width, height, source, destinationRowLength, destination);
    else
        DecodeImage<2>(width, height, source, destinationRowLength, destination);
    return true;
}

bool DecompressDXTRegion(const uint8_t* data, int textureWidth, int textureHeight, int format, int x, int y, int width, int height,
                         DXTRegion& region)
{
    // Overwritten without freeing, so a region still holding pixels must go through FreeDXTRegion
    // first. After a false return it is in this default state.
    region = DXTRegion();
    if (format != kTexFormatDXT1 && format != kTexFormatDXT3 && format != kTexFormatDXT5)
        return false;
    // The sums are 64-bit so that a large x or y cannot wrap round and pass the check.
    if (width < 1 || height < 1 || x < 0 || y < 0 || int64_t(x) + width > textureWidth || int64_t(y) + height > textureHeight)
        return false;
    const int b = GetTextureFormatBlockSize(format);
    // Rounds outwards to whole blocks: x = 5 and width = 4 with 4-pixel blocks give x0 = 4 and rw
    // = 8. Callers find their rectangle at x - region.x, y - region.y.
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
        // Skips the block rows above, then the blocks to the left. In a DXT1 texture 16 wide, x0 =
        // 4 and yr = 4 give 32 + 8 = 40 bytes. A texture narrower than 4 still stores a whole
        // block per row.
        const int64_t offset =
            (yr == 0 ? 0 : CalculateImageSize64(std::max(textureWidth, 4), yr, format)) + CalculateImageSize64(x0, 4, format);
        // One block row per call, because the source continues with the rest of the texture's row,
        // not with the region's next one.
        DecompressDXTImage(format, region.width, 4, data + offset, region.width, 4, region.pixels + int64_t(4) * k * region.width);
    }
    return true;
}

void FreeDXTRegion(DXTRegion& region)
{
    free_alloc_internal(region.pixels, kMemTempAlloc);
    // Only the pointer is cleared; size and position keep their old values, so test pixels to see
    // whether the region holds data.
    region.pixels = nullptr;
}
