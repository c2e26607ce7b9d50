#pragma once
// The blitter: copies a rectangle of pixels between two bitmaps, converting
// the pixel format and optionally scaling (point-sampled or bilinear), and
// clears and flips bitmaps. It works on its own small format vocabulary,
// each format described by channel masks. Any thread; the shared tables are
// built once before first use. Never fails loudly except through its three
// error messages; an unsupported conversion or scale leaves the destination
// unchanged. Temporaries come from operator new[].
#include <cstdint>

enum BlitterFormat : int32_t
{
    kBlitterNone = 0,
    kBlitterA8 = 1,
    kBlitterGrey8 = 2,
    kBlitterRGB332 = 3,
    kBlitterRGB565 = 4,
    kBlitterBGR24 = 5,
    kBlitterRGB24 = 6,
    kBlitterARGB1555 = 7,
    kBlitterARGB4444 = 8,
    kBlitterRGBA4444 = 9,
    kBlitterBGRA32 = 10,
    kBlitterRGBA32 = 11,
    kBlitterARGB32 = 12,
    kBlitterABGR32 = 13,
    kBlitterRG16 = 14,
    kBlitterGR16 = 15,
    kBlitterRFloat = 16,
    kBlitterRGFloat = 17,
    kBlitterRGBFloat = 18,
    kBlitterRGBAFloat = 19,
    kBlitterARGBFloat = 20,
    kBlitterRHalf = 21,
    kBlitterRGHalf = 22,
    kBlitterRGBAHalf = 23,
    kBlitterFormatCount = 24,
};

enum BlitterKindFlags : uint32_t
{
    kBlitterKindInteger = 1,
    kBlitterKindFloat = 2,
    kBlitterKindHalf = 4,
    kBlitterKindSingleChannel = 8,
};

// Channel order of the masks: red, green, blue, alpha. For float and half
// formats a mask of 1, 2, 4 or 8 names the channel's slot in the pixel.
struct PixelFormatDescriptor
{
    uint32_t bitsPerPixel;
    uint32_t kind;
    uint32_t masks[4];
    uint8_t bitWidths[4];
    uint8_t highestBits[4];
};

struct BlitterBitmap
{
    uint32_t width;
    uint32_t height;
    int32_t rowBytes;
    int32_t format; // a BlitterFormat
    uint8_t* pixels;
};

enum BlitMode
{
    kBlitModeCopy = 0,
    kBlitModePoint = 1,
    kBlitModeBilinear = 2,
};

// The blitter format of a TextureFormat value, or kBlitterNone.
int GetBlitterFormat(int textureFormat);
const PixelFormatDescriptor& GetPixelFormatDescriptor(int blitterFormat);

void Blit(const BlitterBitmap& destination, const BlitterBitmap& source, int mode);
void BlitBitmapAt(const BlitterBitmap& destination, int x, int y, const BlitterBitmap& source);
// Flag bit 0 writes the colour channels, bit 1 alpha.
void ClearBitmap(const BlitterBitmap& bitmap, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int flags);
void FlipBitmapY(const BlitterBitmap& bitmap);

// The blitter's float-to-half rule: rounds to nearest, ties away from zero.
// (The pixel writers truncate through HalfConverter instead.)
uint16_t BlitterFloatToHalf(float value);
// Exact binary16 to binary32 through a table built at start-up.
float HalfToFloat(uint16_t half);
// Entry i: truncate(i x 0.299), truncate(i x 0.587), truncate(i x 0.114).
const uint8_t (&GetLuminanceTable())[256][3];
uint8_t GetLuminance(uint8_t r, uint8_t g, uint8_t b);
