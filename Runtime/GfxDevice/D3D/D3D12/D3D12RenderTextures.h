#pragma once
// Render textures of the Direct3D 12 device: colour and depth surfaces as
// committed resources with the views that draw into them and sample them,
// mip generation with one blit draw per level, resolves, and the resources
// that read-backs and grabs resolve multisampled targets into. The
// device's render-target operations are in GfxDeviceD3D12RenderTextures.cpp.
//
// Threading: only the thread that owns the real device. Ownership: a
// surface owns its per-mip views; its resource goes to the release queue
// when the surface is destroyed. Errors: a resource that cannot be made
// leaves a surface (and texture record) with no resource, which draws
// nothing and samples as the null view.
#include <cstddef>
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/RenderTexture.h"

class GfxDeviceD3D12;

// The base's srgbFormat is the render-target view's format (sRGB when the
// surface is), linearFormat the view format without sRGB, dimension the
// view's D3D12_RTV_DIMENSION.
struct RenderColorSurfaceD3D12 : D3D12RenderSurface
{
    D3D12_RENDER_TARGET_VIEW_DESC rtvDesc = {};
    RenderTextureFormat format = kRTFmtARGB32;
    TextureDimension textureDimension = kTexDim2D;
    int32_t depth = 1; // slices of a 3D surface
    int32_t mipCount = 1;
    // One view of a single mip per (face, mip) for mips 0 to count - 2,
    // faces first: what GenerateMipsD3D12 samples each level from.
    dynamic_array<D3D12DescriptorAllocator::Descriptor> mipViews{kMemGfxDevice};

    RenderColorSurfaceD3D12() { colorSurface = true; }
    ~RenderColorSurfaceD3D12();
    // Frees the per-mip views (the record stays usable, with none).
    void FreeMipViews();
};

// The base's linearFormat is the depth-stencil view's format, dimension its
// D3D12_DSV_DIMENSION.
struct RenderDepthSurfaceD3D12 : D3D12RenderSurface
{
    uint32_t dsvFlags = 0;
    uint32_t mipSlice = 0;
    DepthBufferFormat depthFormat = kDepthFormatNone;
};

// The views of a colour surface as its creation describes them.
D3D12_RENDER_TARGET_VIEW_DESC BuildD3D12SurfaceRTVDesc(RenderTextureFormat format, TextureDimension dimension, int samples, bool srgb);
// All mips; a multisampled cube is viewed as a multisampled array of its faces.
D3D12_SHADER_RESOURCE_VIEW_DESC BuildD3D12SurfaceSRVDesc(RenderTextureFormat format, TextureDimension dimension, int samples, bool srgb,
                                                         int mipCount);
// One mip of one face in the linear format (an array slice for a cube).
D3D12_SHADER_RESOURCE_VIEW_DESC BuildD3D12SurfaceMipSRVDesc(RenderTextureFormat format, TextureDimension dimension, int face, int mip);

// Depth surfaces: shadow maps and 16-bit depth as R16, otherwise R24G8.
struct D3D12DepthSurfaceFormats
{
    DXGI_FORMAT typeless;
    DXGI_FORMAT view;
    DXGI_FORMAT shaderView;
};
D3D12DepthSurfaceFormats GetD3D12DepthSurfaceFormats(DepthBufferFormat depthFormat, bool shadowMap);

// "RenderTexture-2D-%dx%d" or "RenderTexture-3D-%dx%dx%d" (dimension 3).
void FormatD3D12RenderTextureName(TextureDimension dimension, int width, int height, int depth, char* out, size_t capacity);

// "ResolveTexture-%dx%d".
void FormatD3D12ResolveTextureName(int width, int height, char* out, size_t capacity);

// A committed default-heap resource in COMMON (recorded), named as above.
// 3D surfaces have one sample; cubes are arrays of 6; the mip count drops
// to 1 where the caps say the dimension cannot have mips. Null on failure.
ID3D12Resource* CreateRenderTextureResourceD3D12(GfxDeviceD3D12& device, int width, int height, int depth, TextureDimension dimension,
                                                 int mipCount, int samples, D3D12_RESOURCE_FLAGS flags, DXGI_FORMAT format,
                                                 const D3D12_CLEAR_VALUE* clearValue);
// A single-sample 2D resource of the render-texture format's typeless
// format in COMMON (recorded), named as above. Null on failure.
ID3D12Resource* CreateResolveTextureD3D12(GfxDeviceD3D12& device, int width, int height, RenderTextureFormat format);

// Draws mips 1.. of the face from the level above each, one blit draw per
// level, on the device's current list.
void GenerateMipsD3D12(GfxDeviceD3D12& device, RenderColorSurfaceD3D12& surface, int face);
// Draws the view's texture over the whole destination, the rectangle
// (u0, v0, u1, v1) of it stretched to the target.
void BlitToSurfaceD3D12(GfxDeviceD3D12& device, RenderColorSurfaceD3D12& destination, const float sourceRect[4],
                        D3D12_CPU_DESCRIPTOR_HANDLE sourceView, ID3D12Resource* sourceResource);

// The top-down box of an engine rectangle (origin bottom-left) in a target
// of the given size: false when the rectangle is empty or reaches outside
// the target, so that no copy addresses rows it does not have.
bool GetD3D12ReadbackBox(int left, int bottom, int width, int height, int targetWidth, int targetHeight, D3D12_BOX& box);

// The blit draws GenerateMipsD3D12 and BlitToSurfaceD3D12 recorded since
// the process started, for tests that count them.
uint32_t GetD3D12RenderTextureBlitCount();

// Whether the driver can draw into the format (as a colour or depth
// target); false for UNKNOWN and for formats the driver does not know.
bool IsD3D12RenderTargetFormatSupported(ID3D12Device* device, DXGI_FORMAT format);
