#pragma once
// What the Direct3D devices share about texture pixels: the upload-format
// table (the DXGI formats a TextureFormat goes up as, linear and sRGB) and
// the expansion of 16-bit single-channel data into 32-bit RGBA rows for
// devices that take them that way.
//
// Threading: any thread; the table is constant. Errors: a format outside the
// table is logged and answers the unknown row.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/Textures/TextureFormat.h"

struct D3DUploadFormat
{
    int32_t textureFormat; // 22 for the unknown row
    DXGI_FORMAT linear;
    DXGI_FORMAT srgb; // DXGI_FORMAT_UNKNOWN where no sRGB form exists
};

// The Direct3D 11 rows; a 9.x feature level takes format 1 as R8G8B8A8 and
// 9.1 also format 9.
const D3DUploadFormat& GetD3D11UploadFormat(int format, D3D_FEATURE_LEVEL level);
// The Direct3D 12 rows: format 21 is YUY2 in both columns, no feature-level
// replacements.
const D3DUploadFormat& GetD3D12UploadFormat(int format);

// Format 9: each value's high byte b becomes the opaque grey (b, b, b, 255);
// any other format is blitted into an RGBA32 image. Destination rows are
// destinationPitch bytes apart, source rows sourceRowBytes (0: packed at
// the width).
void ExpandR16ToRGBA32(const uint8_t* source, uint8_t* destination, int width, int height, int destinationPitch, TextureFormat sourceFormat,
                       int sourceRowBytes = 0);
