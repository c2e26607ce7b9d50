/*
 * Copies the resource's first subresource into a CPU-readable twin, maps that and passes four
 * bytes back through the reference, so on Windows' little-endian layout the first channel sits in
 * the low byte. A failed assertion returns from this helper alone, so callers wrap it in
 * ASSERT_NO_FATAL_FAILURE to stop their own test.
 */
#pragma once
// Reads texel (x, y) of subresource 0 of a 2D RGBA8 texture of the running
// device through a staging copy. Failures are gtest assertions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"

inline void ReadD3D11Texel(ID3D11Resource* resource, int x, int y, uint32_t& texel)
{
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    texture->Release();
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    // The typeless and sRGB forms share a copy-compatible family with plain UNORM, so the bytes
    // arrive unconverted.
    if (desc.Format == DXGI_FORMAT_R8G8B8A8_TYPELESS || desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    ID3D11Texture2D* staging = nullptr;
    ASSERT_EQ(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging), S_OK);
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, resource, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    const HRESULT hr = GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped);
    if (hr == S_OK)
    {
        memcpy(&texel, static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch + size_t(x) * 4, 4);
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    // Checked only after the release, so a failed map does not leak the staging texture.
    ASSERT_EQ(hr, S_OK);
}
