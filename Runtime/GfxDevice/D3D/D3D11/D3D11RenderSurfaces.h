#pragma once
// The Direct3D 11 render-surface records (colour and depth) with their
// texture and views, and the code that creates and releases those for
// render textures and for the swap chain's own surfaces.
// Threading: the thread that owns the device.
// Errors: a failed creation logs and leaves the record empty.
#include <cstdint>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/RenderTexture.h"

struct D3D11RenderTargetViewEntry
{
    uint32_t key; // mip << 4 | face, plus 8 for the linear view
    ID3D11RenderTargetView* view;
};

// The view key of a mip and face, sRGB-capable or linear.
constexpr uint32_t D3D11ViewKey(int mip, int face, bool linear) { return uint32_t(mip) << 4 | uint32_t(face) | (linear ? 8u : 0u); }

struct D3D11ColorSurface : RenderSurfaceBase
{
    D3D11ColorSurface();
    ID3D11Resource* resource = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    ID3D11ShaderResourceView* mipSRV = nullptr; // the linear view mips are made with
    ID3D11UnorderedAccessView* uav = nullptr;
    int32_t depth = 1;
    int32_t dimension = kTexDim2D;
    std::vector<D3D11RenderTargetViewEntry> rtvs;
    RenderTextureFormat format = static_cast<RenderTextureFormat>(0);
    // Whether the VR device supplied the resource (it is not ours to release).
    bool vrOwned = false;

    ID3D11RenderTargetView* FindRTV(uint32_t key) const;
    void AddRTV(uint32_t key, ID3D11RenderTargetView* view);
};

struct D3D11DepthSurface : RenderSurfaceBase
{
    D3D11DepthSurface();
    ID3D11Resource* resource = nullptr;
    ID3D11ShaderResourceView* srv = nullptr;
    void* unused[2] = {};
    int32_t dimension = kTexDim2D;
    ID3D11DepthStencilView* dsv = nullptr;
    DepthBufferFormat depthFormat = static_cast<DepthBufferFormat>(0);
};

// The texture, depth-stencil and shader-view formats of a depth surface.
struct D3D11DepthFormats
{
    DXGI_FORMAT texture;
    DXGI_FORMAT dsv;
    DXGI_FORMAT srv;
};
D3D11DepthFormats GetD3D11DepthSurfaceFormats(int depthFormat, bool shadowMap, D3D_FEATURE_LEVEL level);

// Samples the device can give the format, from `samples` down by halving.
int GetD3D11SupportedSampleCount(ID3D11Device* device, DXGI_FORMAT format, int samples);

// The texture and views of a surface as its fields describe it.
bool CreateD3D11ColorSurfaceResources(ID3D11Device* device, D3D11ColorSurface& surface);
bool CreateD3D11DepthSurfaceResources(ID3D11Device* device, D3D11DepthSurface& surface);
// Views and (owned) resources released; the fields describing it stay.
void ReleaseD3D11ColorSurfaceViews(D3D11ColorSurface& surface);
void ReleaseD3D11DepthSurfaceResources(D3D11DepthSurface& surface);
// Identity fields zeroed, one sample, 2D; Clear also marks it colour.
void ResetD3D11ColorSurfaceRecord(D3D11ColorSurface& surface);
void ClearD3D11ColorSurfaceRecord(D3D11ColorSurface& surface);
