#pragma once
// The persisted pixel-format numbers of textures and images, their per-format
// properties and the byte sizes of images and mip chains. Pure functions of
// their arguments: any thread, no allocation, nothing logged. Sizes are the
// 32-bit results of the stored formulas; callers that allocate from stored
// sides use the 64-bit forms and refuse what does not fit.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"

enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatGR16 = 21,
    kTexFormatReserved22 = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatETC_RGB4_Alt = 60,
    kTexFormatETC_RGBA8_Alt = 61,
    // Exists only inside image operations.
    kTexFormatABGR32 = 1000,
};
static_assert(sizeof(TextureFormat) == 4, "stored in serialized texture data");

// Entries of the bytes-per-pixel table (values 0..61).
inline constexpr int kTexFormatTableCount = 62;

int GetBytesFromTextureFormat(int format);
int GetRowBytesFromWidthAndFormat(int width, int format);
bool IsAnyCompressedTextureFormat(int format);
bool IsCompressedCrunchTextureFormat(int format);
bool IsCompressedETCTextureFormat(int format);
bool IsCompressedATCTextureFormat(int format);
bool IsAltETCTextureFormat(int format);
bool IsValidTextureFormat(int format);
bool IsUncompressedImageFormat(int width, int height, int format);
// True for R16 and false for ABGR32: a fixed list that callers rely on as it is.
bool HasAlphaTextureFormat(int format);
bool IsHalfTextureFormat(int format);
bool IsFloatTextureFormat(int format);
int GetTextureFormatBlockSize(int format);
int GetMinimumTextureMipSizeForFormat(int format);
int GetImageAllocationPadding(int format);

int CalculateImageSize(int width, int height, int format);
int CalculateMipMapCount3D(int width, int height, int depth);
int CalculateImageMipMapSize(int width, int height, int format, int mipCount);
int CalculateImageSizeWithMips(int width, int height, int format);

// The same sizes without the 32-bit wrap, for callers that allocate.
int64_t CalculateImageSize64(int width, int height, int format);
int64_t CalculateImageMipMapSize64(int width, int height, int format, int mipCount);

// The largest block the image code allocates from stored sizes.
inline constexpr int64_t kMaxImageAllocationBytes = 0x7FFFFFFF;
// a x b x c (and d) in 64 bits into out; false, with an error logged naming
// what, when a factor is negative or the product passes kMaxImageAllocationBytes.
bool CheckedImageBytes(const char* what, int64_t a, int64_t b, int64_t c, int64_t d, size_t& out);

ColorRGBAf GetTextureDecodeValues(int usageMode, bool linear);
ColorRGBAf GetTextureDecodeValuesWithIntensity(int usageMode, bool linear, float intensity);
