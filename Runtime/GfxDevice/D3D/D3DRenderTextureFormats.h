#pragma once
// What the Direct3D devices share about render textures: the format table
// by RenderTextureFormat (the typeless texture format, the linear and sRGB
// view formats, the lowest feature level that has it), the shader-view and
// depth-buffer lookups built on it, and the conversions that write rows
// read back from a target into an engine image.
//
// Threading: any thread; the tables are constant. Errors: a format outside
// the table answers DXGI_FORMAT_UNKNOWN (never supported), never a log.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/Textures/TextureFormat.h"

struct D3DRenderTextureFormat
{
    DXGI_FORMAT texture; // typeless; UNKNOWN where the format has no surface
    DXGI_FORMAT linear;
    DXGI_FORMAT srgb;
    D3D_FEATURE_LEVEL minimumLevel; // 0 where no level has it
};

// Rows 0..21; any other format answers the empty row.
const D3DRenderTextureFormat& GetD3DRenderTextureFormatRow(int format);
// The sRGB view column when asked, else the linear one.
DXGI_FORMAT GetD3D11RenderTextureFormat(int format, bool srgb);
// As GetD3D11RenderTextureFormat, but the depth formats as the shader reads
// them: 1 gives R24_UNORM_X8_TYPELESS, 3 gives R16_UNORM.
DXGI_FORMAT GetD3D11RenderTextureSRVFormat(int format, bool srgb);
// DepthBufferFormat 1 and 2 as textures: typeless from level 10.0, the
// depth-stencil format below it; 0 and others UNKNOWN.
DXGI_FORMAT GetD3D11DepthBufferFormat(int depthFormat, D3D_FEATURE_LEVEL level);
// Whether the table offers the format at the feature level.
bool IsD3DRenderTextureFormatInTable(int format, D3D_FEATURE_LEVEL level);

// How rows read back from a target are laid out.
enum class D3DReadbackSource
{
    kRGBA8,
    kBGRA8,
    kHalfRGBA,
    kFloatRGBA,
};
// The mapped form of a target's DXGI format for screenshots (R8G8B8A8 and
// B8G8R8A8 unorm forms; an sRGB R8G8B8A8 reads as unorm) or for image
// readback (also the float and half forms and the sRGB B8G8R8A8);
// false for any other format.
bool GetD3DScreenshotReadFormat(DXGI_FORMAT format, DXGI_FORMAT& read, D3DReadbackSource& source);
bool GetD3DReadbackReadFormat(DXGI_FORMAT format, DXGI_FORMAT& read, D3DReadbackSource& source);
// One row of width pixels into destination of the image's format: RGB24,
// ARGB32, ARGBFloat, RGBAHalf and RGBAFloat take the sources they can
// hold; false (nothing written) for any other pairing.
bool ConvertD3DReadbackRow(const void* source, D3DReadbackSource kind, void* destination, TextureFormat destinationFormat, int width);
