/*
 * Maps engine render texture and depth buffer numbers to DXGI formats, and converts pixels read
 * back from such targets into engine image rows. The format lookups share one constant table
 * indexed by the format number, with a bounds-checked accessor in front of it. Readback takes two
 * steps: a read-format function picks the format to map and names the pixel layout, then the row
 * converter uses that layout, once per row, to interpret the source bytes. Both steps report an
 * unsupported format or pairing by returning false.
 */
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"

#include <cstring>

#include "Runtime/Math/Color/Half.h"
#include "Runtime/Textures/Blitter.h"

namespace
{
// Zero lies below every real feature level, so a plain level >= minimum test would accept an empty
// row. Code that tests the minimum must rule this value out first.
constexpr D3D_FEATURE_LEVEL kNever = static_cast<D3D_FEATURE_LEVEL>(0);
constexpr D3DRenderTextureFormat kNone = {DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, kNever};

// 4, 5, 6 and 21 have no surface; 7 and 9 are made concrete by the engine
// before they reach a device.
constexpr D3DRenderTextureFormat kRenderTextureFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D_FEATURE_LEVEL_9_1},
    {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D_FEATURE_LEVEL_9_3},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, D3D_FEATURE_LEVEL_10_0},
    kNone,
    kNone,
    kNone,
    kNone,
    {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, D3D_FEATURE_LEVEL_10_0},
    kNone,
    {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM, D3D_FEATURE_LEVEL_10_1},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, D3D_FEATURE_LEVEL_10_0},
    {DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, D3D_FEATURE_LEVEL_9_1},
    kNone,
};
// The position in the table is the format number, so a dropped or added row would shift all the
// later formats. This catches a changed count, but not two rows swapped.
static_assert(sizeof(kRenderTextureFormats) / sizeof(kRenderTextureFormats[0]) == 22);

// Writes one pixel of four floats, given in RGBA order. ARGBFloat moves alpha to the front, so (r,
// g, b, a) is stored as a, r, g, b; the other caller format, RGBAFloat, is copied as it is.
void WriteFloats(float* out, TextureFormat format, const float rgba[4])
{
    if (format == kTexFormatARGBFloat)
    {
        out[0] = rgba[3];
        out[1] = rgba[0];
        out[2] = rgba[1];
        out[3] = rgba[2];
    }
    else
        memcpy(out, rgba, sizeof(float) * 4);
}
} // namespace

const D3DRenderTextureFormat& GetD3DRenderTextureFormatRow(int format)
{
    // Negative and too large numbers get the shared empty row, so callers can use the returned
    // reference without a check of their own.
    if (format < 0 || format >= static_cast<int>(sizeof(kRenderTextureFormats) / sizeof(kRenderTextureFormats[0])))
        return kNone;
    return kRenderTextureFormats[format];
}

DXGI_FORMAT GetD3D11RenderTextureFormat(int format, bool srgb)
{
    const D3DRenderTextureFormat& row = GetD3DRenderTextureFormatRow(format);
    return srgb ? row.srgb : row.linear;
}

DXGI_FORMAT GetD3D11RenderTextureSRVFormat(int format, bool srgb)
{
    // The view columns of rows 1 and 3 hold depth-stencil formats, which a shader resource view
    // cannot use. These replacements read the depth bits of the same typeless texture; srgb has no
    // effect on them.
    if (format == 1)
        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    if (format == 3)
        return DXGI_FORMAT_R16_UNORM;
    return GetD3D11RenderTextureFormat(format, srgb);
}

DXGI_FORMAT GetD3D11DepthBufferFormat(int depthFormat, D3D_FEATURE_LEVEL level)
{
    // A typeless texture can carry both a depth-stencil view and a shader view. Level 9_3 is below
    // 10_0 and so gets the plain depth format.
    const bool typeless = level >= D3D_FEATURE_LEVEL_10_0;
    if (depthFormat == 1)
        return typeless ? DXGI_FORMAT_R16_TYPELESS : DXGI_FORMAT_D16_UNORM;
    if (depthFormat == 2)
        return typeless ? DXGI_FORMAT_R24G8_TYPELESS : DXGI_FORMAT_D24_UNORM_S8_UINT;
    return DXGI_FORMAT_UNKNOWN;
}

bool IsD3DRenderTextureFormatInTable(int format, D3D_FEATURE_LEVEL level)
{
    const D3DRenderTextureFormat& row = GetD3DRenderTextureFormatRow(format);
    // For example, format 2 passes at 9_3 but not at 9_1, while format 4 fails at every level
    // because its row is empty.
    return row.minimumLevel != kNever && level >= row.minimumLevel;
}

bool GetD3DScreenshotReadFormat(DXGI_FORMAT format, DXGI_FORMAT& read, D3DReadbackSource& source)
{
    switch (format)
    {
    // The typeless, unorm and sRGB forms store the same four bytes, so reading as unorm returns
    // the stored values with no sRGB decoding. On false, both outputs are left untouched.
    case DXGI_FORMAT_R8G8B8A8_TYPELESS:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        read = DXGI_FORMAT_R8G8B8A8_UNORM;
        source = D3DReadbackSource::kRGBA8;
        return true;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        read = DXGI_FORMAT_B8G8R8A8_UNORM;
        source = D3DReadbackSource::kBGRA8;
        return true;
    default: return false;
    }
}

// Handles the float, half and remaining B8G8R8A8 forms itself and leaves the rest to the
// screenshot lookup, so whatever a screenshot can read, an image readback can too.
bool GetD3DReadbackReadFormat(DXGI_FORMAT format, DXGI_FORMAT& read, D3DReadbackSource& source)
{
    switch (format)
    {
    case DXGI_FORMAT_R32G32B32A32_TYPELESS:
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        read = DXGI_FORMAT_R32G32B32A32_FLOAT;
        source = D3DReadbackSource::kFloatRGBA;
        return true;
    case DXGI_FORMAT_R16G16B16A16_TYPELESS:
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
        read = DXGI_FORMAT_R16G16B16A16_FLOAT;
        source = D3DReadbackSource::kHalfRGBA;
        return true;
    case DXGI_FORMAT_B8G8R8A8_TYPELESS:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        read = DXGI_FORMAT_B8G8R8A8_UNORM;
        source = D3DReadbackSource::kBGRA8;
        return true;
    default: return GetD3DScreenshotReadFormat(format, read, source);
    }
}

// The destination format selects the branch, and each branch rejects unsuitable sources before its
// first write. The caller provides room for width pixels in the destination format; a width of
// zero writes nothing and still returns true for a valid pairing.
bool ConvertD3DReadbackRow(const void* source, D3DReadbackSource kind, void* destination, TextureFormat destinationFormat, int width)
{
    const bool bytes = kind == D3DReadbackSource::kRGBA8 || kind == D3DReadbackSource::kBGRA8;
    const uint8_t* in8 = static_cast<const uint8_t*>(source);
    uint8_t* out8 = static_cast<uint8_t*>(destination);
    switch (destinationFormat)
    {
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    {
        // 8-bit images take only 8-bit sources; there is no clamping or rounding from float or
        // half here.
        if (!bytes)
            return false;
        const bool bgra = kind == D3DReadbackSource::kBGRA8;
        const int stride = destinationFormat == kTexFormatRGB24 ? 3 : 4;
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = in8 + x * 4;
            // Only red and blue trade places between the two layouts. BGRA bytes 10 20 30 FF
            // become 30 20 10 in RGB24, which drops alpha, and FF 30 20 10 in ARGB32.
            const uint8_t r = bgra ? p[2] : p[0], g = p[1], b = bgra ? p[0] : p[2], a = p[3];
            uint8_t* o = out8 + x * stride;
            if (stride == 3)
            {
                o[0] = r;
                o[1] = g;
                o[2] = b;
            }
            else
            {
                o[0] = a;
                o[1] = r;
                o[2] = g;
                o[3] = b;
            }
        }
        return true;
    }
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat:
    {
        // The reverse restriction: bytes are not widened to float, so the source below is either
        // half or float.
        if (bytes)
            return false;
        float* out = static_cast<float*>(destination);
        for (int x = 0; x < width; ++x)
        {
            float rgba[4];
            if (kind == D3DReadbackSource::kHalfRGBA)
            {
                uint16_t halves[4];
                // A half pixel takes 8 bytes and a float pixel 16, hence the two source strides.
                // Copying through memcpy avoids any alignment demand on the source row.
                memcpy(halves, in8 + x * 8, sizeof(halves));
                for (int c = 0; c < 4; ++c)
                    rgba[c] = HalfToFloat(halves[c]);
            }
            else
                memcpy(rgba, in8 + x * 16, sizeof(rgba));
            WriteFloats(out + x * 4, destinationFormat, rgba);
        }
        return true;
    }
    case kTexFormatRGBAHalf:
    {
        if (bytes)
            return false;
        if (kind == D3DReadbackSource::kHalfRGBA)
        {
            // Source and destination have the same layout, so the row is copied whole, at 8 bytes
            // a pixel, and keeps its exact bits.
            memcpy(destination, source, static_cast<size_t>(width) * 8);
            return true;
        }
        uint16_t* out = static_cast<uint16_t*>(destination);
        // Runs over components, not pixels, as the channel order is the same on both sides: a
        // width of 2 converts 8 floats, 32 bytes in and 16 out.
        for (int x = 0; x < width * 4; ++x)
        {
            float value;
            memcpy(&value, in8 + x * 4, sizeof(value));
            out[x] = FloatToHalf(value);
        }
        return true;
    }
    default: return false;
    }
}
