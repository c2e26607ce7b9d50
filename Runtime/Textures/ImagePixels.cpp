/*
 * Converts between raw texel bytes and colours, for single pixels, bilinear samples and
 * rectangles. Four format switches sit at the bottom: two write and two read, in a byte and a
 * float flavour, and each reader hands the formats it does not unpack itself to the other. The
 * image functions above them check the format and the bounds or wrap the coordinates, compute a
 * texel address, then call a switch. DXT data has no address per texel, so it takes a detour
 * through a decoded region that must be freed after reading. No state is kept between calls.
 */
#include "Runtime/Textures/ImagePixels.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Color/Half.h"
#include "Runtime/Textures/Blitter.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
const char kWriteFormatMessage[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kReadFormatMessage[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one of supported compressed formats.";

// Reciprocals of the largest 4, 5 and 6 bit values, so a full channel reads as about 1.0: a nibble
// of 8 gives 8/15, or 0.533.
constexpr float kInv15 = 1.0f / 15.0f;
constexpr float kInv31 = 1.0f / 31.0f;
constexpr float kInv63 = 1.0f / 63.0f;

// Copied with memcpy because a pixel pointer need not be aligned for its type; the value is in the
// machine's own byte order.
uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
// Takes 32 bits because the shifted channels are combined in int arithmetic; only the low 16 are
// stored.
void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
}
float LoadFloat(const uint8_t* p, int slot)
{
    float f;
    std::memcpy(&f, p + 4 * slot, 4);
    return f;
}
void StoreFloat(uint8_t* p, int slot, float f) { std::memcpy(p + 4 * slot, &f, 4); }

// A NaN fails the first comparison and becomes 0, which matters because converting NaN to an
// integer in ToByte or ToBits would be undefined.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
// Rounds to the nearest step: 0.5 gives 127.5 + 0.5, stored as 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); }
// scale is the channel's largest value, 15, 31 or 63, so the result fits its bit field and cannot
// spill into a neighbour when shifted.
uint32_t ToBits(float v, float scale) { return static_cast<uint32_t>(Clamp01(v) * scale + 0.5f); }

// The formats the software decoder is used for. Callers ask this before the general
// compressed-format test, which turns away the rest.
bool IsDXT(TextureFormat f) { return f == kTexFormatDXT1 || f == kTexFormatDXT3 || f == kTexFormatDXT5; }

// Assumes tightly packed rows and coordinates already wrapped or checked. The product is 64 bit:
// row 40000 of a 65536 wide image starts at texel 2621440000, past the range of int.
const uint8_t* PixelAt(const uint8_t* data, int width, TextureFormat format, int x, int y)
{
    const int64_t bpp = GetBytesFromTextureFormat(format);
    return data + (int64_t(y) * width + x) * bpp;
}

// Takes 64 bit values so that x + w cannot overflow when a caller passes an int x near the
// maximum.
bool InsideRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t width, int64_t height)
{
    return x >= 0 && y >= 0 && x + w <= width && y + h <= height;
}
} // namespace

// Packed 16 bit formats keep the high bits of each byte without rounding: a red of 200 becomes 200
// >> 4 = 12 in a 4444 format, which ReadPixelBytes returns as 204. An unlisted format logs an
// error and leaves the destination untouched.
void WritePixelBytes(uint8_t* d, uint8_t r, uint8_t g, uint8_t b, uint8_t a, TextureFormat format)
{
    // In RGBA order, so the half and float cases store the first n entries; a two channel format
    // keeps red and green and drops blue and alpha.
    const float channels[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    switch (format)
    {
    case kTexFormatAlpha8: d[0] = a; break;
    case kTexFormatARGB4444: Store16(d, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4); break;
    case kTexFormatRGB24:
        d[0] = r;
        d[1] = g;
        d[2] = b;
        break;
    case kTexFormatRGBA32:
        d[0] = r;
        d[1] = g;
        d[2] = b;
        d[3] = a;
        break;
    case kTexFormatARGB32:
        d[0] = a;
        d[1] = r;
        d[2] = g;
        d[3] = b;
        break;
    case kTexFormatRGB565: Store16(d, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3); break;
    case kTexFormatBGR24:
        d[0] = b;
        d[1] = g;
        d[2] = r;
        break;
    case kTexFormatRGBA4444: Store16(d, (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a >> 4); break;
    case kTexFormatBGRA32:
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = a;
        break;
    case kTexFormatABGR32:
        d[0] = a;
        d[1] = b;
        d[2] = g;
        d[3] = r;
        break;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int n = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < n; ++i)
            Store16(d + 2 * i, FloatToHalf(channels[i]));
        break;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBFloat:
    case kTexFormatRGBAFloat:
    {
        const int n = format == kTexFormatRFloat ? 1 : format == kTexFormatRGFloat ? 2 : format == kTexFormatRGBFloat ? 3 : 4;
        for (int i = 0; i < n; ++i)
            StoreFloat(d, i, channels[i]);
        break;
    }
    default: ErrorString(kWriteFormatMessage); break;
    }
}

// Integer formats clamp to 0..1 and round to the nearest step, so 0.5 in a 4 bit channel is 7.5 +
// 0.5, stored as 8. Half and float formats skip the clamp, so values above 1 or below 0 reach the
// conversion or the memory as they are.
void WritePixelColor(uint8_t* d, const ColorRGBAf& c, TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8: d[0] = ToByte(c.a); break;
    case kTexFormatARGB4444: Store16(d, ToBits(c.a, 15) << 12 | ToBits(c.r, 15) << 8 | ToBits(c.g, 15) << 4 | ToBits(c.b, 15)); break;
    case kTexFormatRGBA4444: Store16(d, ToBits(c.r, 15) << 12 | ToBits(c.g, 15) << 8 | ToBits(c.b, 15) << 4 | ToBits(c.a, 15)); break;
    // The 8 bit formats share the byte writer, which keeps their channel orders in one place.
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    case kTexFormatABGR32: WritePixelBytes(d, ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a), format); break;
    case kTexFormatRGB565: Store16(d, ToBits(c.r, 31) << 11 | ToBits(c.g, 63) << 5 | ToBits(c.b, 31)); break;
    // Alpha comes first in memory, so this format cannot use the loop over c[i] that serves the
    // other float formats.
    case kTexFormatARGBFloat:
        StoreFloat(d, 0, c.a);
        StoreFloat(d, 1, c.r);
        StoreFloat(d, 2, c.g);
        StoreFloat(d, 3, c.b);
        break;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int n = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < n; ++i)
            Store16(d + 2 * i, FloatToHalf(c[i]));
        break;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBFloat:
    case kTexFormatRGBAFloat:
    {
        const int n = format == kTexFormatRFloat ? 1 : format == kTexFormatRGFloat ? 2 : format == kTexFormatRGBFloat ? 3 : 4;
        for (int i = 0; i < n; ++i)
            StoreFloat(d, i, c[i]);
        break;
    }
    default: ErrorString(kWriteFormatMessage); break;
    }
}

// Channels a format lacks read as 1, so Alpha8 gives white with the stored alpha and RGB565 is
// opaque. An unlisted format logs an error and leaves out as the caller set it, which is why
// GetImagePixel starts from white.
void ReadPixelColor(const uint8_t* s, TextureFormat format, ColorRGBAf& out)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
    {
        // These formats are unpacked by ReadPixelBytes directly. It calls back into this function
        // only for half and float formats, so the two never recurse without end; keep the two sets
        // apart when adding a format.
        ColorRGBA32 c;
        ReadPixelBytes(s, format, c);
        out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        break;
    }
    case kTexFormatARGB4444:
    {
        const uint16_t v = Load16(s);
        out = ColorRGBAf(((v >> 8) & 15) * kInv15, ((v >> 4) & 15) * kInv15, (v & 15) * kInv15, ((v >> 12) & 15) * kInv15);
        break;
    }
    case kTexFormatRGBA4444:
    {
        const uint16_t v = Load16(s);
        out = ColorRGBAf(((v >> 12) & 15) * kInv15, ((v >> 8) & 15) * kInv15, ((v >> 4) & 15) * kInv15, (v & 15) * kInv15);
        break;
    }
    case kTexFormatRGB565:
    {
        const uint16_t v = Load16(s);
        out = ColorRGBAf(((v >> 11) & 31) * kInv31, ((v >> 5) & 63) * kInv63, (v & 31) * kInv31, 1.0f);
        break;
    }
    case kTexFormatARGBFloat: out = ColorRGBAf(LoadFloat(s, 1), LoadFloat(s, 2), LoadFloat(s, 3), LoadFloat(s, 0)); break;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int n = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        // Starts at white so that channels past n keep 1: an RHalf texel holding 0.25 reads as
        // (0.25, 1, 1, 1).
        ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
            c[i] = HalfToFloat(Load16(s + 2 * i));
        out = c;
        break;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBFloat:
    case kTexFormatRGBAFloat:
    {
        const int n = format == kTexFormatRFloat ? 1 : format == kTexFormatRGFloat ? 2 : format == kTexFormatRGBFloat ? 3 : 4;
        ColorRGBAf c(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < n; ++i)
            c[i] = LoadFloat(s, i);
        out = c;
        break;
    }
    default: ErrorString(kReadFormatMessage); break;
    }
}

// Expands to 8 bits per channel with integer arithmetic where the format allows it. Missing colour
// and alpha channels read as 255.
void ReadPixelBytes(const uint8_t* s, TextureFormat format, ColorRGBA32& out)
{
    switch (format)
    {
    case kTexFormatAlpha8: out = ColorRGBA32(255, 255, 255, s[0]); break;
    case kTexFormatRGB24: out = ColorRGBA32(s[0], s[1], s[2], 255); break;
    case kTexFormatBGR24: out = ColorRGBA32(s[2], s[1], s[0], 255); break;
    case kTexFormatRGBA32: out = ColorRGBA32(s[0], s[1], s[2], s[3]); break;
    case kTexFormatARGB32: out = ColorRGBA32(s[1], s[2], s[3], s[0]); break;
    case kTexFormatBGRA32: out = ColorRGBA32(s[2], s[1], s[0], s[3]); break;
    case kTexFormatARGB4444:
    {
        const uint16_t v = Load16(s);
        // Multiplying a nibble by 17 repeats it in both halves of the byte, so 0 stays 0, 8
        // becomes 136 and 15 becomes 255.
        out = ColorRGBA32(uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17), uint8_t((v >> 12) * 17));
        break;
    }
    case kTexFormatRGBA4444:
    {
        const uint16_t v = Load16(s);
        out = ColorRGBA32(uint8_t((v >> 12) * 17), uint8_t(((v >> 8) & 15) * 17), uint8_t(((v >> 4) & 15) * 17), uint8_t((v & 15) * 17));
        break;
    }
    case kTexFormatRGB565:
    {
        const uint16_t v = Load16(s);
        const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        // The top bits of each channel fill the empty low bits, so full scale reaches 255: red 31
        // gives 248 | 7 = 255, and green 32 gives 128 | 2 = 130.
        out = ColorRGBA32(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255);
        break;
    }
    case kTexFormatARGBFloat:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBFloat:
    case kTexFormatRGBAFloat:
    {
        // Goes through the float reader and then clamps, so a stored 3.0 comes back as 255 and
        // anything negative as 0.
        ColorRGBAf c;
        ReadPixelColor(s, format, c);
        out = ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        break;
    }
    default: ErrorString(kReadFormatMessage); break;
    }
}

// Clamp mode limits c to 0..n-1, repeat mode takes the remainder. An empty axis gives 0 in both,
// so callers must still make sure that there is a pixel to touch.
int WrapPixelCoordinate(int c, int n, int wrapMode)
{
    if (wrapMode != 0)
    {
        if (c < 0 || n < 1)
            return 0;
        return c < n - 1 ? c : n - 1;
    }
    if (n == 0)
        return 0;
    // C++ remainders keep the sign of the dividend, so a negative c is first raised by enough
    // whole periods. For n = 4, -5 gets (1 + 1) * 4 added and becomes 3, while -4 becomes 4 and
    // then 0. The 64 bit type leaves room for the sum.
    int64_t v = c;
    if (v < 0)
        v = v + (1 - v / n) * int64_t(n);
    return static_cast<int>(v % n);
}

namespace
{
// One coordinate outside sends both through the wrap; the one already inside comes back unchanged.
void Wrap(int& x, int& y, int width, int height, int wrapMode)
{
    if (x < 0 || x >= width || y < 0 || y >= height)
    {
        x = WrapPixelCoordinate(x, width, wrapMode);
        y = WrapPixelCoordinate(y, height, wrapMode);
    }
}
} // namespace

// Does nothing on a view without pixels. The row address comes from GetRowPtr, so padded rows work
// here, unlike in the functions that take a bare pointer and width.
void SetImagePixel(ImageReference& image, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    uint8_t* data = image.GetImageData();
    if (!data)
        return;
    Wrap(x, y, image.GetWidth(), image.GetHeight(), wrapMode);
    WritePixelColor(image.GetRowPtr(y) + int64_t(x) * GetBytesFromTextureFormat(image.GetFormat()), color, image.GetFormat());
}

// Returns opaque white whenever the pixel cannot be read, so the result alone does not tell a
// failure from a white texel.
ColorRGBAf GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, int wrapMode, int x, int y)
{
    ColorRGBAf result(1.0f, 1.0f, 1.0f, 1.0f);
    Wrap(x, y, width, height, wrapMode);
    if (IsDXT(format))
    {
        DXTRegion region;
        if (!data || !DecompressDXTRegion(data, width, height, format, x, y, 1, 1, region))
            return result;
        // The region begins at the corner of the 4 x 4 block holding the texel, so the index is
        // the offset inside the block: (6, 9) is column 2 of row 1. The colour is copied out
        // before the region is freed.
        const ColorRGBA32 c(region.pixels[(x % 4) + (y % 4) * region.width]);
        FreeDXTRegion(region);
        return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    if (IsAnyCompressedTextureFormat(format))
    {
        VELKA_ERROR_RETURN(kReadFormatMessage, result);
    }
    if (!data || !IsUncompressedImageFormat(width, height, format))
    {
        VELKA_ERROR_RETURN(kReadFormatMessage, result);
    }
    ReadPixelColor(PixelAt(data, width, format, x, y), format, result);
    return result;
}

// Scales u and v to texels and blends the 2 x 2 group starting at the floor of that position. With
// a width of 4, u = 0.5 gives px = 2 and fx = 0, which is texel 2 alone.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, int wrapMode, float u, float v)
{
    const float px = u * static_cast<float>(width), py = v * static_cast<float>(height);
    // A cast truncates toward zero, so negative positions are moved down by almost one first:
    // -0.25 becomes about -1.25 and then -1, leaving fx = 0.75. A plain cast would give 0 and a
    // negative weight.
    const int x0 = px < 0.0f ? static_cast<int>(px - 0.99999994f) : static_cast<int>(px);
    const int y0 = py < 0.0f ? static_cast<int>(py - 0.99999994f) : static_cast<int>(py);
    const float fx = px - static_cast<float>(x0), fy = py - static_cast<float>(y0);
    ColorRGBAf c[4] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1)};
    // Lower row first, left before right. GetImagePixels fills c in the same order, and the blend
    // below depends on it.
    const int sx[4] = {x0, x0 + 1, x0, x0 + 1};
    const int sy[4] = {y0, y0, y0 + 1, y0 + 1};
    if (IsDXT(format))
    {
        // GetImagePixels refuses rectangles that leave the image, so a group crossing an edge is
        // fetched texel by texel with wrapping. Inside the image a single 2 x 2 decode replaces
        // four.
        const bool edge = x0 < 0 || x0 + 1 >= width || y0 < 0 || y0 + 1 >= height;
        if (edge)
        {
            for (int i = 0; i < 4; ++i)
                c[i] = GetImagePixel(data, width, height, format, wrapMode, sx[i], sy[i]);
        }
        else if (!GetImagePixels(data, width, height, format, x0, y0, 2, 2, c))
            return ColorRGBAf(1, 1, 1, 1);
    }
    else if (IsAnyCompressedTextureFormat(format))
    {
        VELKA_ERROR_RETURN(kReadFormatMessage, ColorRGBAf(1, 1, 1, 1));
    }
    else
    {
        if (!data || !IsUncompressedImageFormat(width, height, format))
        {
            VELKA_ERROR_RETURN(kReadFormatMessage, ColorRGBAf(1, 1, 1, 1));
        }
        for (int i = 0; i < 4; ++i)
        {
            int x = sx[i], y = sy[i];
            Wrap(x, y, width, height, wrapMode);
            ReadPixelColor(PixelAt(data, width, format, x, y), format, c[i]);
        }
    }
    ColorRGBAf r;
    // Blends along x in both rows and then along y, alpha included. With fx = 0.25 and fy = 0.5
    // the four weights are 0.375, 0.125, 0.375 and 0.125.
    for (int k = 0; k < 4; ++k)
        r[k] = (c[0][k] * (1.0f - fx) + c[1][k] * fx) * (1.0f - fy) + (c[2][k] * (1.0f - fx) + c[3][k] * fx) * fy;
    return r;
}

// Writes a rectangle from a tightly packed, row by row colour array. All checks come before the
// first write, so a refused call leaves the image unchanged.
bool SetImagePixels(uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                    int colorCount, const ColorRGBAf* colors)
{
    if (IsAnyCompressedTextureFormat(format))
    {
        VELKA_ERROR_RETURN(kWriteFormatMessage, false);
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        VELKA_ERROR_RETURN("Width and height must be positive", false);
    }
    // The product of two ints can exceed int, so it is taken in 64 bits before being compared with
    // colorCount. Extra colours are ignored.
    const int64_t count = int64_t(blockWidth) * blockHeight;
    if (count > 0x7FFFFFFF || colorCount < count)
    {
        VELKA_ERROR_RETURN("Array size must be at least width*height", false);
    }
    if (!InsideRect(x, y, blockWidth, blockHeight, width, height))
    {
        VELKA_ERROR_RETURN("Texture rectangle is out of bounds", false);
    }
    // A narrower list than WritePixelColor accepts: BGRA32 and the 4444 formats, for example, are
    // refused here. A new format needs an entry in both places.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat: break;
    default: VELKA_ERROR_RETURN(kWriteFormatMessage, false);
    }
    if (!data)
        return false;
    const int64_t bpp = GetBytesFromTextureFormat(format);
    for (int row = 0; row < blockHeight; ++row)
    {
        // Each row start is computed afresh from the image width, not the block width. In an RGB24
        // image 8 wide, the block at (2, 1) starts at byte (8 + 2) * 3 = 30.
        uint8_t* p = data + ((int64_t(y) + row) * width + x) * bpp;
        const ColorRGBAf* c = colors + int64_t(row) * blockWidth;
        for (int i = 0; i < blockWidth; ++i, p += bpp)
            WritePixelColor(p, c[i], format);
    }
    return true;
}

namespace
{
// The shared body of both rectangle readers; convert decides the output type. out must have room
// for bw * bh entries and is filled without gaps, row by row. Null data returns false without a
// log entry.
template<class Out, class Convert>
bool GetPixelsImpl(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int bw, int bh, Out* out,
                   Convert convert)
{
    if (bw < 1 || bh < 1)
    {
        VELKA_ERROR_RETURN("Width and height must be positive", false);
    }
    // Each applicable check overwrites the message; the last one is logged.
    char message[255] = {};
    bool outside = false;
    if (x < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
        outside = true;
    }
    if (y < 0)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
        outside = true;
    }
    if (int64_t(x) + bw > width)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, bw, width);
        outside = true;
    }
    if (int64_t(y) + bh > height)
    {
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, bh, height);
        outside = true;
    }
    if (outside)
    {
        VELKA_ERROR_RETURN(message, false);
    }
    if (!data)
        return false;
    if (IsDXT(format))
    {
        DXTRegion region;
        if (!DecompressDXTRegion(data, width, height, format, x, y, bw, bh, region))
            return false;
        for (int row = 0; row < bh; ++row)
        {
            // The region starts on a block boundary and has its own row length, so the stride is
            // region.width and not bw. A read at (5, 6) starts at column 1 of row 2 in the region.
            const uint32_t* src = region.pixels + int64_t(y % 4 + row) * region.width + x % 4;
            for (int i = 0; i < bw; ++i)
                convert.FromBytes(ColorRGBA32(src[i]), out[int64_t(row) * bw + i]);
        }
        FreeDXTRegion(region);
        return true;
    }
    // Raw formats outside this list fail even if GetImagePixel can read them, BGR24 and RHalf
    // among them.
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat: break;
    default: VELKA_ERROR_RETURN(kReadFormatMessage, false);
    }
    const int64_t bpp = GetBytesFromTextureFormat(format);
    for (int row = 0; row < bh; ++row)
    {
        const uint8_t* p = data + ((int64_t(y) + row) * width + x) * bpp;
        for (int i = 0; i < bw; ++i, p += bpp)
            convert.FromPixel(p, format, out[int64_t(row) * bw + i]);
    }
    return true;
}

// Converters for GetPixelsImpl: FromBytes takes texels from the DXT decoder, FromPixel takes raw
// texels of the given format.
struct ToFloatColors
{
    void FromBytes(const ColorRGBA32& c, ColorRGBAf& out) const
    {
        out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
    void FromPixel(const uint8_t* p, TextureFormat format, ColorRGBAf& out) const { ReadPixelColor(p, format, out); }
};

// Keeps decoded DXT texels and integer formats in bytes throughout, with no trip through float.
struct ToByteColors
{
    void FromBytes(const ColorRGBA32& c, ColorRGBA32& out) const { out = c; }
    void FromPixel(const uint8_t* p, TextureFormat format, ColorRGBA32& out) const { ReadPixelBytes(p, format, out); }
};
} // namespace

bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                    ColorRGBAf* colors)
{
    return GetPixelsImpl(data, width, height, format, x, y, blockWidth, blockHeight, colors, ToFloatColors());
}

bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                      ColorRGBA32* colors)
{
    return GetPixelsImpl(data, width, height, format, x, y, blockWidth, blockHeight, colors, ToByteColors());
}
