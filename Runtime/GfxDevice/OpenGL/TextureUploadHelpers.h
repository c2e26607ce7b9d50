#pragma once
// How stored texture pixels reach a graphics API, shared by the legacy
// OpenGL device and the Direct3D devices: whether a format goes up
// compressed or is decompressed first, RGBM decoding on the CPU, and the
// conversion into an uploadable layout. No graphics API types here; the
// caps are read from gGraphicsCaps.
//
// Threading: any thread that owns the buffers it passes; gGraphicsCaps is
// only read. Errors: pixel data is outside data: a size or a byte count that
// does not add up is logged and refused (false), never read past.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Textures/ImageReference.h"

// Usage mode 2: RGBM-encoded colour the device decodes on the CPU.
constexpr int kUploadUsageRGBM = 2;
// Colour space 2: sRGB that must not stay DXT-compressed.
constexpr int kUploadColorSpaceNoDXT = 2;
constexpr int kUploadRGBMRange = 5;

// usageMode is normalised in place (0 or 2).
void ChooseTextureUploadPath(TextureFormat format, int& usageMode, int colorSpace, bool& uploadCompressed, bool& decompress);

// One DXT level (sourceSize bytes) into buffer as RGBA32 rows of width x 4
// bytes (rowBytes); decoded through a block-aligned work area. False for a
// format other than DXT1/3/5, a non-positive size or too few source bytes.
bool DecompressDXTForUpload(int width, int height, TextureFormat format, const uint8_t* source, size_t sourceSize,
                            dynamic_array<uint8_t>& buffer, int& rowBytes, int usageMode, int colorSpace, int mipLevel);

// True when it converted source into the width x height destination of
// destinationFormat; false when nothing needed doing (usage 0 and a colour
// space other than 2) or the request is inconsistent (logged).
// For destinations other than RGBA32/ARGB32 the work goes through temporary
// (RGBA32, rows of outRowBytes).
bool ConvertImageForUpload(const ImageReference& source, int blitMode, TextureFormat destinationFormat, int usageMode, int colorSpace,
                           int width, int height, uint8_t* destinationPixels, int destinationRowBytes, dynamic_array<uint8_t>& temporary,
                           int& outRowBytes);
