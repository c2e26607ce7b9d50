/*
 * Answers questions about a pixel format number: bytes per pixel, family, alpha, block size, and
 * the bytes of an image or a mip chain. The predicates test fixed numbers and ranges, so they have
 * to change together with the TextureFormat enum. The sizes build on each other: a chain sums
 * CalculateImageSize64 over its levels, which falls back on the bytes-per-pixel table for formats
 * without a case of their own. The int versions cut that 64-bit result down. Two further functions
 * pick the decode factors of a texture from its usage mode.
 */
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Color/ColorSpace.h"

namespace
{
// Indexed by the enum value. Compressed formats stand at 0 because their size comes from blocks or
// bits per pixel; 0 also marks None, the reserved 22 and numbers that name no format.
constexpr uint8_t kTextureFormatBytes[kTexFormatTableCount] = {0,  1, 2, 3,  4, 4, 16, 2, 3, 2, // 0-9
                                                               0,  0, 0, 2,  4, 2, 4,  8, 4, 8, // 10-19
                                                               16, 2, 0, 12, 0, 0, 0,  0, 0, 0, // 20-29
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 30-39
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 40-49
                                                               0,  0, 0, 0,  0, 0, 0,  0, 0, 0, // 50-59
                                                               0,  0};

constexpr bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Rounds both sides up to whole blocks of n x n pixels: 10 x 6 with n = 4 and 8 bytes per block
// gives 3 * 2 * 8 = 48.
int64_t Blocks(int64_t width, int64_t height, int64_t n, int64_t blockBytes)
{
    return ((width + n - 1) / n) * ((height + n - 1) / n) * blockBytes;
}

// Gives the index of the highest set bit. 300 is 0x12C: the 8-bit step leaves 1 and a base of 8,
// the table adds 0, and the result is 8.
int HighestBit(uint32_t v)
{
    // Halving in 16-, 8- and 4-bit steps, the last nibble from a table; 0 counts as -1.
    static constexpr int8_t kNibble[16] = {-1, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};
    int base = 0;
    if (v & 0xFFFF0000u)
    {
        v >>= 16;
        base += 16;
    }
    if (v & 0xFF00u)
    {
        v >>= 8;
        base += 8;
    }
    if (v & 0xF0u)
    {
        v >>= 4;
        base += 4;
    }
    return kNibble[v] < 0 ? -1 : base + kNibble[v];
}
} // namespace

int GetBytesFromTextureFormat(int format)
{
    // The value 1000 lies outside the table, so it is answered before the range check turns it
    // into 0.
    if (format == kTexFormatABGR32)
        return 4;
    return InRange(format, 0, kTexFormatTableCount - 1) ? kTextureFormatBytes[format] : 0;
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return static_cast<int>(static_cast<int64_t>(width) * GetBytesFromTextureFormat(format));
}

bool IsAnyCompressedTextureFormat(int format) { return InRange(format, 10, 12) || InRange(format, 28, 36) || InRange(format, 41, 61); }

bool IsCompressedCrunchTextureFormat(int format) { return format == 28 || format == 29; }

bool IsCompressedETCTextureFormat(int format) { return format == 34 || format == 60 || format == 61; }

bool IsCompressedATCTextureFormat(int format) { return format == 35 || format == 36; }

bool IsAltETCTextureFormat(int format) { return format == 60 || format == 61; }

bool IsValidTextureFormat(int format) { return InRange(format, 1, 22) || InRange(format, 28, 36) || InRange(format, 41, 61); }

// Not the opposite of IsAnyCompressedTextureFormat: 9 and 22, for instance, are in neither list.
bool IsUncompressedImageFormat(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || format <= 0)
        return false;
    return InRange(format, 1, 8) || InRange(format, 13, 21) || format == 23 || format == kTexFormatABGR32;
}

bool HasAlphaTextureFormat(int format)
{
    switch (format)
    {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 17:
    case 20:
    case 29:
    case 31:
    case 33:
    case 36:
    case 46:
    case 47:
    case 61: return true;
    default: return InRange(format, 54, 59);
    }
}

bool IsHalfTextureFormat(int format) { return InRange(format, 15, 17); }

bool IsFloatTextureFormat(int format) { return format == 6 || format == 18 || format == 19 || format == 20 || format == 23; }

int GetTextureFormatBlockSize(int format)
{
    if (InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47) || format == 60 || format == 61)
        return 4;
    return 1;
}

int GetMinimumTextureMipSizeForFormat(int format)
{
    if (format == 30 || format == 31 || format == 60 || format == 61)
        return 16;
    if (format == 32 || format == 33)
        return 8;
    if (InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47))
        return 4;
    return 1;
}

int GetImageAllocationPadding(int) { return 16; }

int64_t CalculateImageSize64(int width, int height, int format)
{
    const int64_t w = width, h = height;
    switch (format)
    {
    case 10:
    case 35: return Blocks(w, h, 4, 8);
    case 11:
    case 12:
    case 36:
    case 48:
    case 54: return Blocks(w, h, 4, 16);
    case 49:
    case 55: return Blocks(w, h, 5, 16);
    case 50:
    case 56: return Blocks(w, h, 6, 16);
    case 51:
    case 57: return Blocks(w, h, 8, 16);
    case 52:
    case 58: return Blocks(w, h, 10, 16);
    case 53:
    case 59: return Blocks(w, h, 12, 16);
    case 21: return w * h * 2;
    // Worked out in bits, with small sides raised first: 8 x 8 at 2 bits per pixel counts as 16 x
    // 8, so (128 * 2 + 7) / 8 gives 32 bytes. The + 7 rounds up to whole bytes.
    case 30:
    case 31: return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    case 32:
    case 33: return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    case 34:
    case 41:
    case 42:
    case 45:
    case 46:
    // A 2 x 2 level counts as 4 x 4 and takes (16 * 4 + 7) / 8 = 8 bytes, one whole block.
    case 60: return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8;
    case 43:
    case 44:
    case 47:
    case 61: return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 8 + 7) / 8;
    default: return w * GetBytesFromTextureFormat(format) * h;
    }
}

int CalculateImageSize(int width, int height, int format) { return static_cast<int>(CalculateImageSize64(width, height, format)); }

int CalculateMipMapCount3D(int width, int height, int depth)
{
    // The longest side decides: 256 x 64 has its highest bit at 8 and so 9 levels, the last one 1
    // x 1. If the longest side is 0 there are 0 levels.
    const int side = std::max(width, std::max(height, depth));
    return HighestBit(static_cast<uint32_t>(side)) + 1;
}

int64_t CalculateImageMipMapSize64(int width, int height, int format, int mipCount)
{
    if (width == 0 || height == 0 || mipCount < 1)
        return 0;
    int64_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        // Shifting an int by 32 or more is undefined, hence the mask. The max below holds the
        // short side at 1 while the long one still shrinks: level 5 of 64 x 16 is 2 x 1.
        const int shift = i & 31;
        total += CalculateImageSize64(std::max(width >> shift, 1), std::max(height >> shift, 1), format);
    }
    return total;
}

int CalculateImageMipMapSize(int width, int height, int format, int mipCount)
{
    return static_cast<int>(CalculateImageMipMapSize64(width, height, format, mipCount));
}

int CalculateImageSizeWithMips(int width, int height, int format)
{
    return CalculateImageMipMapSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

bool CheckedImageBytes(const char* what, int64_t a, int64_t b, int64_t c, int64_t d, size_t& out)
{
    out = 0;
    const int64_t factors[4] = {a, b, c, d};
    int64_t product = 1;
    for (int64_t f : factors)
    {
        // Dividing the limit instead of multiplying first keeps the test itself from overflowing.
        // A zero factor skips the division and is accepted, which makes the product 0.
        if (f < 0 || (f != 0 && product > kMaxImageAllocationBytes / f))
        {
            DebugStringToFileFormatted("", 0, kError, 0, "%s: %lld x %lld x %lld x %lld bytes is too large to allocate", what,
                                       static_cast<long long>(a), static_cast<long long>(b), static_cast<long long>(c),
                                       static_cast<long long>(d));
            return false;
        }
        product *= f;
    }
    out = static_cast<size_t>(product);
    return true;
}

ColorRGBAf GetTextureDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
    case 1:
    case 7: return ColorRGBAf(2.0f, 0.01f, 0.0f, 0.0f);
    case 2:
    // The linear form raises the factor 5 to the power 2.2, about 34.5, and puts 2.2 in the second
    // component, where the other form has 5 and 1.
    case 5: return linear ? ColorRGBAf(static_cast<float>(std::pow(5.0, 2.2)), 2.2f, 0.0f, 0.0f) : ColorRGBAf(5.0f, 1.0f, 0.0f, 0.0f);
    case 4: return ColorRGBAf(2.0f, 0.01f, -1.0f, 0.0f);
    default: return ColorRGBAf(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

// Intensity scales the first component only. Mode 0 and modes 2 and 5 convert it with
// GammaToLinearSpace first when linear is set; mode 4 and unlisted modes ignore it.
ColorRGBAf GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity)
{
    switch (usageMode)
    {
    case 0: return ColorRGBAf(linear ? GammaToLinearSpace(intensity) : intensity, 0.01f, 0.0f, 0.0f);
    case 1:
    case 7: return ColorRGBAf(2.0f * intensity, 0.01f, 0.0f, 0.0f);
    case 2:
    case 5:
        if (linear)
            return ColorRGBAf(GammaToLinearSpace(intensity) * static_cast<float>(std::pow(5.0, 2.2)), 2.2f, 0.0f, 0.0f);
        return ColorRGBAf(5.0f * intensity, 1.0f, 0.0f, 0.0f);
    case 4: return ColorRGBAf(2.0f, 0.01f, -1.0f, 0.0f);
    default: return ColorRGBAf(1.0f, 0.01f, 0.0f, 0.0f);
    }
}
