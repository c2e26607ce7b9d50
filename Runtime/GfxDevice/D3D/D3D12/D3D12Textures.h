#pragma once
// Textures of the Direct3D 12 device: one record per engine texture, found
// through the shared TextureIdMap; 2D, cube and 3D committed resources with
// their shader-resource views; pixel data copied through the device's
// upload pages into footprint rows at the device's row pitch.
//
// Threading: only the thread that owns the real device. Ownership: a
// record owns its resource and descriptors; DeleteTexture hands the
// resource to the release queue. Errors: creation failures print the
// device's message and leave a record with a null resource, which later
// uploads leave alone.
#include <cstddef>
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Textures/TextureFormat.h"

class GfxDeviceD3D12;

struct D3D12TextureRecord
{
    ID3D12Resource* resource = nullptr;
    D3D12DescriptorAllocator::Descriptor srv;
    D3D12DescriptorAllocator::Descriptor uav; // render textures with random write only
    D3D12SamplerState sampler;
    void* renderSurface = nullptr; // the render surface that owns the texture, if any
    uint32_t reserved = 0;
};

// Null when the id has no record on this device.
D3D12TextureRecord* FindD3D12TextureRecord(TextureID texture);
// A new record under the id (an existing one is replaced in the map, not
// freed); comparison sets the sampler's shadow-comparison flag.
D3D12TextureRecord* RegisterD3D12TextureRecord(TextureID texture, ID3D12Resource* resource, const D3D12DescriptorAllocator::Descriptor& srv,
                                               const D3D12DescriptorAllocator::Descriptor& uav, bool comparison);
// Releases the record's resource after the frame fence's next value,
// its descriptors and sampler, and forgets the id. Nothing for an unknown id.
void DeleteD3D12TextureRecord(GfxDeviceD3D12& device, TextureID texture);
// Every record the device made, then the records' pool (its shutdown).
void DeleteAllD3D12TextureRecords(GfxDeviceD3D12& device);
size_t GetD3D12TextureRecordCount();
// Chunks of 255 records the pool holds (0 before the first record).
size_t GetD3D12TextureRecordChunkCount();

// The debug name of a texture resource by its view's dimension:
// "Texture2D-%d-%dx%d", "TextureCube-%d-%dx%d" (the size twice) or
// "Texture3D-%d-%dx%dx%d".
void FormatD3D12TextureName(D3D12_SRV_DIMENSION dimension, TextureID texture, int width, int height, int depth, char* out, size_t capacity);

// A committed default-heap resource in COMMON (recorded so in the device's
// state map), with its debug name and a view over all its mips in a new
// descriptor. The view is made even when the resource is not (a null view).
struct D3D12TextureCreation
{
    D3D12_RESOURCE_DIMENSION dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    D3D12_SRV_DIMENSION viewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT viewFormat = DXGI_FORMAT_UNKNOWN; // UNKNOWN: the resource's format
    int width = 0;
    int height = 0;
    int depthOrArraySize = 1;
    int mipCount = 1;
    const char* name = "";
};
HRESULT CreateD3D12TextureResource(GfxDeviceD3D12& device, const D3D12TextureCreation& creation, ID3D12Resource*& resource,
                                   D3D12DescriptorAllocator::Descriptor& srv);

// Upload memory of size bytes at a 512-byte aligned offset of a page of the
// current list; when the budget is spent, the current list is executed and
// waited for and the page taken by force. Null only when no page can be made.
uint8_t* AllocateD3D12TextureUpload(GfxDeviceD3D12& device, size_t size, ID3D12Resource*& pageResource, uint64_t& offset);

// One subresource from the level's data (dataSize bytes; 0 when unknown).
// False when nothing was copied (no resource, short data, no memory).
struct D3D12TextureLevelUpload
{
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    TextureFormat format = kTexFormatNone;
    int width = 0;
    int height = 0;
    int mipLevel = 0; // of the source, for the decompressor's RGBM handling
    bool decompress = false;
    ID3D12Resource* destination = nullptr;
    DXGI_FORMAT uploadFormat = DXGI_FORMAT_UNKNOWN;
    int usageMode = 0;
    int colorSpace = 0;
    bool bgra = false;
    UINT subresource = 0;
};
bool UploadTextureLevelD3D12(GfxDeviceD3D12& device, const D3D12TextureLevelUpload& upload);
