/*
 * Picks the Direct3D format a texture is stored in, ties a TextureID to its native texture, and
 * fills one locked level. The table entry from GetD3D9TextureFormat later steers
 * WriteD3D9TextureLevel: a nonzero layout names the pixel format the image converters write, while
 * 0 means rows or blocks are copied unchanged, apart from 16-bit single-channel data. Records come
 * from one pool, and the engine's TextureIdMap holds their addresses as integers, so registering,
 * finding and deleting a texture all go through that map.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3DRecordPool.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
constexpr TextureFormat Layout(int format) { return static_cast<TextureFormat>(format); }

// Entries 0-21 by TextureFormat, then the four fallbacks.
const D3D9UploadFormat kUploadFormats[kD3D9FormatTableSize + 4] = {
    {D3DFMT_UNKNOWN, Layout(0)},       {D3DFMT_A8, Layout(1)},
    {D3DFMT_A4R4G4B4, Layout(2)},      {D3DFMT_X8R8G8B8, Layout(14)},
    {D3DFMT_A8R8G8B8, Layout(14)},     {D3DFMT_A8R8G8B8, Layout(14)},
    {D3DFMT_A32B32G32R32F, Layout(0)}, {D3DFMT_R5G6B5, Layout(7)},
    {D3DFMT_X8R8G8B8, Layout(14)},     {D3DFMT_L16, Layout(0)},
    {D3DFMT_DXT1, Layout(0)},          {D3DFMT_DXT3, Layout(0)},
    {D3DFMT_DXT5, Layout(0)},          {D3DFMT_A4R4G4B4, Layout(2)},
    {D3DFMT_UNKNOWN, Layout(0)},       {D3DFMT_R16F, Layout(0)},
    {D3DFMT_G16R16F, Layout(0)},       {D3DFMT_A16B16G16R16F, Layout(0)},
    {D3DFMT_R32F, Layout(0)},          {D3DFMT_G32R32F, Layout(0)},
    {D3DFMT_A32B32G32R32F, Layout(0)}, {D3DFORMAT(D3DMAKEFOURCC('G', 'R', 'G', 'B')), Layout(0)},
    {D3DFMT_A8L8, Layout(9)},          {D3DFMT_X8R8G8B8, Layout(14)},
    {D3DFMT_X8R8G8B8, Layout(14)},     {D3DFMT_A8R8G8B8, Layout(14)},
};
// These indices follow the direct entries, so they must keep the order of the last four table
// rows: with 22 direct entries, 22 is A8L8, 23 the ETC fallback, 24 ATC without alpha and 25 ATC
// with alpha.
constexpr int kFallbackA8L8 = kD3D9FormatTableSize, kFallbackETC = kD3D9FormatTableSize + 1, kFallbackATC = kD3D9FormatTableSize + 2,
              kFallbackATCAlpha = kD3D9FormatTableSize + 3;

D3DRecordPool<D3D9TextureRecord>& Pool()
{
    // Built on first use, so no static initialisation order matters.
    static D3DRecordPool<D3D9TextureRecord> s_Pool;
    return s_Pool;
}

bool IsFloatOrHalf(TextureFormat format) { return IsHalfTextureFormat(format) || IsFloatTextureFormat(format); }
} // namespace

// The tests run from special cases to the general lookup, and force32 overrides them all. The
// result refers to the constant table, so it may be kept for as long as the program runs. Entry 5,
// A8R8G8B8, is the last resort.
const D3D9UploadFormat& GetD3D9TextureFormat(TextureFormat format, bool force32)
{
    const int f = int(format);
    if (force32)
        return kUploadFormats[kTexFormatRGBA32 + 1];
    // The smallest format that still keeps alpha wins: A8, then A8L8, then full 32-bit colour.
    if (f == kTexFormatAlpha8)
        return gD3D9Caps.hasA8 ? kUploadFormats[1] : gD3D9Caps.hasA8L8 ? kUploadFormats[kFallbackA8L8] : kUploadFormats[5];
    // Entry 5 has a pixel layout rather than 0, so such a level is written as 32-bit pixels and
    // not as blocks.
    if (f >= kTexFormatDXT1 && f <= kTexFormatDXT5 && !gGraphicsCaps.supportsDXTFormats)
        return kUploadFormats[5];
    if (f == kTexFormatETC_RGB4 || f == kTexFormatETC_RGB4_Alt || f == kTexFormatETC_RGBA8_Alt)
        return kUploadFormats[kFallbackETC];
    // Both fallbacks are 32 bits wide; the choice only decides whether the alpha byte counts
    // (A8R8G8B8) or is ignored (X8R8G8B8).
    if (f == kTexFormatATC_RGB4 || f == kTexFormatATC_RGBA8)
        return HasAlphaTextureFormat(f) ? kUploadFormats[kFallbackATCAlpha] : kUploadFormats[kFallbackATC];
    // The range checks must stay ahead of the supportsTextureFormat lookup, which f indexes.
    if (f >= 0 && f < kD3D9FormatTableSize && f < kTexFormatTotalCount && gGraphicsCaps.supportsTextureFormat[f])
        return kUploadFormats[f];
    return kUploadFormats[5];
}

D3D9TextureRecord* FindD3D9TextureRecord(TextureID texture)
{
    // The cast relies on the map value being the address RegisterD3D9Texture stored.
    return reinterpret_cast<D3D9TextureRecord*>(GetTextureIdMap().QueryNativeTexture(texture));
}

// Takes over the caller's reference without an AddRef; DeleteD3D9TextureRecord gives it back. The
// sampler fields are left for the caller to fill through the returned record.
D3D9TextureRecord* RegisterD3D9Texture(TextureID texture, IDirect3DBaseTexture9* native)
{
    D3D9TextureRecord* record = Pool().Allocate();
    record->texture = native;
    GetTextureIdMap().UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}

// An ID without a record is ignored. The record may have no native texture, so that is tested
// before the release.
void DeleteD3D9TextureRecord(TextureID texture)
{
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->texture != nullptr)
        record->texture->Release();
    Pool().Free(record);
    GetTextureIdMap().Remove(texture);
}

// The first branch that fits writes the level, so their order matters: decompression, 16-bit
// single channel, float rows, DXT blocks, then general conversion. Locked rows are pitch bytes
// apart, which can be more than the pixels need, so nothing is copied as one block.
void WriteD3D9TextureLevel(const uint8_t* source, int width, int height, TextureFormat format, const D3D9UploadFormat& target,
                           D3DFORMAT destinationFormat, bool decompress, int usageMode, int colorSpace, int mipLevel, uint8_t* destination,
                           int pitch)
{
    if (decompress)
    {
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        int rowBytes = 0;
        // Unpacks to RGBA32 in temporary memory first, then blits into the target layout. If
        // unpacking fails, the destination is left as it was.
        if (!DecompressDXTForUpload(width, height, format, source, size_t(CalculateImageSize(width, height, format)), decoded, rowBytes,
                                    usageMode, colorSpace, mipLevel))
            return;
        ImageReference from(width, height, rowBytes, kTexFormatRGBA32, decoded.data());
        ImageReference to(width, height, pitch, target.layout, destination);
        to.BlitImage(from);
        return;
    }
    if (format == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
        {
            // Source rows are packed at two bytes a pixel, so a width of 5 advances 10 bytes.
            // Samples are little-endian with the high byte second: 0x1234 gives 0x12 when narrowed
            // to eight bits.
            const uint8_t* row = source + size_t(y) * size_t(width) * 2;
            uint8_t* out = destination + size_t(y) * size_t(pitch);
            if (destinationFormat == D3DFMT_L16)
                std::memcpy(out, row, size_t(width) * 2);
            else if (destinationFormat == D3DFMT_L8)
                for (int x = 0; x < width; ++x)
                    out[x] = row[2 * x + 1];
            else
                for (int x = 0; x < width; ++x)
                {
                    // D3DFMT_A8R8G8B8 bytes B, G, R, A: grey from the high byte.
                    const uint8_t high = row[2 * x + 1];
                    out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = high;
                    out[4 * x + 3] = 255;
                }
        }
        return;
    }
    if (IsFloatOrHalf(format))
    {
        const size_t rowBytes = size_t(width) * size_t(GetBytesFromTextureFormat(format));
        for (int y = 0; y < height; ++y)
            std::memcpy(destination + size_t(y) * size_t(pitch), source + size_t(y) * rowBytes, rowBytes);
        return;
    }
    // A layout of 0 shows that the destination holds blocks too; with any other layout the data
    // must not be copied as blocks.
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5 && target.layout == 0)
    {
        const size_t blockBytes = format == kTexFormatDXT1 ? 8 : 16;
        // Partial blocks count as whole ones: a 10 by 10 DXT1 level has (10 + 3) / 4 = 3 blocks
        // across, 24 bytes a row, and 3 block rows. A 1 by 1 level still takes one block.
        const size_t rowBytes = size_t(std::max((width + 3) / 4, 1)) * blockBytes;
        const int rows = std::max((height + 3) / 4, 1);
        for (int y = 0; y < rows; ++y)
            std::memcpy(destination + size_t(y) * size_t(pitch), source + size_t(y) * rowBytes, rowBytes);
        return;
    }
    // Without a pixel layout the converters have nothing to aim at, so the level stays unwritten.
    if (target.layout == 0)
        return;
    const int sourceRowBytes = GetRowBytesFromWidthAndFormat(width, format);
    ImageReference from(width, height, sourceRowBytes, format, const_cast<uint8_t*>(source));
    dynamic_array<uint8_t> temporary(kMemTempAlloc);
    int outRowBytes = 0;
    // A true result means the destination is already filled; otherwise a plain blit does the
    // conversion.
    if (ConvertImageForUpload(from, 0, target.layout, usageMode, colorSpace, width, height, destination, pitch, temporary, outRowBytes))
        return;
    ImageReference to(width, height, pitch, target.layout, destination);
    to.BlitImage(from);
}
