#pragma once
// Reading a render target of the Direct3D 12 device back to memory and
// probing its pixels, for the tests that check real frames. A failing probe
// writes the picture as PNG beside the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "TestSupport/TestImage.h"

struct D3D12PixelProbe
{
    int x, y;
    int r, g, b, a;
};

// Copies the top-left width x height pixels of one subresource of a
// 4-byte-per-pixel resource (laid out as format) through a read-back buffer
// on the device's current list, runs the list and waits. Answers the bytes
// as stored, rows top first, or zeros when the read-back buffer cannot be
// made. The resource is left in after.
inline std::vector<uint8_t> ReadD3D12Subresource(GfxDeviceD3D12& device, ID3D12Resource* resource, DXGI_FORMAT format, UINT subresource,
                                                 UINT width, UINT height, D3D12_RESOURCE_STATES after)
{
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_READBACK;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    // Rows of a placed footprint start 256 bytes apart.
    const UINT pitch = (width * 4 + 255) & ~255u;
    const D3D12_RESOURCE_DESC desc = BuildD3D12BufferDesc(uint64_t(pitch) * height, D3D12_RESOURCE_FLAG_NONE, 0);
    ID3D12Resource* readback = nullptr;
    EXPECT_EQ(GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                        IID_ID3D12Resource, reinterpret_cast<void**>(&readback)),
              S_OK);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    if (readback == nullptr)
        return pixels;
    device.SetResourceState(readback, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12CommandList* list = device.GetCurrentCommandList();
    list->TransitionResource(resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
    D3D12_TEXTURE_COPY_LOCATION dst = {};
    dst.pResource = readback;
    dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    dst.PlacedFootprint.Footprint = {format, width, height, 1, pitch};
    D3D12_TEXTURE_COPY_LOCATION src = {};
    src.pResource = resource;
    src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    src.SubresourceIndex = subresource;
    list->GetList()->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    list->TransitionResource(resource, after);
    device.ExecuteCommandListAndWait(list);
    void* data = nullptr;
    if (SUCCEEDED(readback->Map(0, nullptr, &data)))
    {
        for (UINT y = 0; y < height; ++y)
            memcpy(&pixels[size_t(y) * width * 4], static_cast<uint8_t*>(data) + size_t(y) * pitch, size_t(width) * 4);
        readback->Unmap(0, nullptr);
    }
    device.ForgetResourceState(readback);
    readback->Release();
    return pixels;
}

// The top-left width x height pixels of the target's first subresource as
// RGBA rows, top row first (BGRA swapped); see ReadD3D12Subresource.
inline std::vector<uint8_t> ReadD3D12Pixels(GfxDeviceD3D12& device, ID3D12Resource* target, DXGI_FORMAT format, UINT width, UINT height,
                                            D3D12_RESOURCE_STATES after)
{
    std::vector<uint8_t> pixels = ReadD3D12Subresource(device, target, format, 0, width, height, after);
    if (format == DXGI_FORMAT_B8G8R8A8_UNORM)
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// Every probe within ±tolerance per channel; a miss names the probe and
// writes the picture under name.
inline void ExpectD3D12Pixels(const std::vector<uint8_t>& pixels, int width, int height, const std::vector<D3D12PixelProbe>& probes,
                              int tolerance, const std::string& name)
{
    bool failed = false;
    for (const D3D12PixelProbe& probe : probes)
    {
        const uint8_t* p = &pixels[(size_t(probe.y) * width + probe.x) * 4];
        const int want[4] = {probe.r, probe.g, probe.b, probe.a};
        for (int c = 0; c < 4; ++c)
            if (std::abs(p[c] - want[c]) > tolerance)
            {
                ADD_FAILURE() << name << ": pixel (" << probe.x << ", " << probe.y << ") channel " << c << " is " << int(p[c])
                              << ", expected " << want[c];
                failed = true;
            }
    }
    if (failed)
        std::printf("wrote %s\n", WriteTestImagePng(name, width, height, pixels.data()).c_str());
}
