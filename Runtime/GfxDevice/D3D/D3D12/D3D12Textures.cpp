/*
 * Keeps the record behind each texture id (resource, views, sampler), creates texture resources
 * with their shader views, and uploads mip levels. An upload measures the destination's footprint,
 * takes that much memory from the current command list's upload pages, writes the rows there in
 * the layout the footprint asks for, and records a copy into the texture. Records are reached
 * through the shared texture id map, and a separate set of ids says which of its entries belong to
 * this device. The map, the set and the record pool must change together, which registering and
 * deleting a record take care of.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Containers.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3DRecordPool.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Direct3D 12 wants the data of a buffer-to-texture copy to start at a multiple of 512 bytes.
constexpr size_t kUploadAlignment = 512;

std::set<TextureID>& OwnedIds() { return GetD3D12TextureRecordIds(); }

D3DRecordPool<D3D12TextureRecord>& RecordPool() { return GetD3D12TextureRecordPool(); }

// Relies on the enum keeping the DXT formats next to each other: every value from DXT1 to DXT5
// counts as compressed.
bool IsBlockCompressed(TextureFormat format) { return format >= kTexFormatDXT1 && format <= kTexFormatDXT5; }

// Rounds up by division, so the alignment need not be a power of two: 700 at 512 gives 1211 / 512
// = 2, hence 1024.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }
} // namespace

D3D12TextureRecord* FindD3D12TextureRecord(TextureID texture)
{
    // The map stores bare integers, so the set is asked first; an id that is not in it must not be
    // cast to a record.
    if (OwnedIds().count(texture) == 0)
        return nullptr;
    return reinterpret_cast<D3D12TextureRecord*>(GetTextureIdMap().QueryNativeTexture(texture));
}

// The record takes over the caller's reference to the resource and both descriptors: no reference
// is added here, and deleting the record gives them up.
D3D12TextureRecord* RegisterD3D12TextureRecord(TextureID texture, ID3D12Resource* resource, const D3D12DescriptorAllocator::Descriptor& srv,
                                               const D3D12DescriptorAllocator::Descriptor& uav, bool comparison)
{
    D3D12TextureRecord* record = RecordPool().Allocate();
    record->resource = resource;
    record->srv = srv;
    record->uav = uav;
    if (comparison)
        record->sampler.Set(kD3D12SamplerPoint, kD3D12SamplerRepeat, 0, 0.0f, kD3D12SamplerComparison);
    GetTextureIdMap().UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    OwnedIds().insert(texture);
    return record;
}

// Ids without a record are ignored, so deleting a texture twice does no harm.
void DeleteD3D12TextureRecord(GfxDeviceD3D12& device, TextureID texture)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr)
        return;
    if (record->resource != nullptr)
    {
        // The frame being recorded may still use the texture, and its fence value is the one after
        // the last signalled: with 41 signalled, the release waits for 42.
        D3D12ReleaseQueue::Add(kD3D12ReleaseComObject, record->resource, device.GetFrameFence().GetLastSignalled() + 1);
        record->resource = nullptr;
    }
    if (record->srv.block != nullptr)
        device.GetDescriptorAllocator().Free(record->srv);
    if (record->uav.block != nullptr)
        device.GetDescriptorAllocator().Free(record->uav);
    record->sampler.ReleaseDescriptor();
    RecordPool().Free(record);
    GetTextureIdMap().Remove(texture);
    OwnedIds().erase(texture);
}

void DeleteAllD3D12TextureRecords(GfxDeviceD3D12& device)
{
    // Each deletion takes its id out of the set, which would invalidate a running iterator, so the
    // loop starts from the front each time. The id is passed by value and outlives its set entry.
    while (!OwnedIds().empty())
        DeleteD3D12TextureRecord(device, *OwnedIds().begin());
}

size_t GetD3D12TextureRecordChunkCount()
{
    const D3DRecordPool<D3D12TextureRecord>* pool = FindD3D12TextureRecordPool();
    // Without a pool the count is 0.
    return pool != nullptr ? pool->GetChunkCount() : 0;
}

size_t GetD3D12TextureRecordCount() { return OwnedIds().size(); }

// Gives names such as "Texture2D-7-256x128"; dimensions other than 3D and cube are named as 2D. A
// name too long for the buffer is cut and still terminated.
void FormatD3D12TextureName(D3D12_SRV_DIMENSION dimension, TextureID texture, int width, int height, int depth, char* out, size_t capacity)
{
    const int id = static_cast<int>(texture);
    if (dimension == D3D12_SRV_DIMENSION_TEXTURE3D)
        snprintf(out, capacity, "Texture3D-%d-%dx%dx%d", id, width, height, depth);
    else if (dimension == D3D12_SRV_DIMENSION_TEXTURECUBE)
        snprintf(out, capacity, "TextureCube-%d-%dx%d", id, width, height);
    else
        snprintf(out, capacity, "Texture2D-%d-%dx%d", id, width, height);
}

// The result speaks of the resource alone. A view is made even when the resource failed, so that
// the texture can still be bound and reads as zero; whether there is a descriptor shows in
// srv.block. A creation with an unknown format, for instance, returns E_INVALIDARG with a null
// resource and a one-mip null view.
HRESULT CreateD3D12TextureResource(GfxDeviceD3D12& device, const D3D12TextureCreation& creation, ID3D12Resource*& resource,
                                   D3D12DescriptorAllocator::Descriptor& srv)
{
    ID3D12Device* native = static_cast<ID3D12Device*>(device.GetNativeGfxDevice());
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = creation.dimension;
    desc.Width = static_cast<UINT64>(creation.width);
    desc.Height = static_cast<UINT>(creation.height);
    desc.DepthOrArraySize = static_cast<UINT16>(creation.depthOrArraySize);
    desc.MipLevels = static_cast<UINT16>(creation.mipCount);
    desc.Format = creation.format;
    desc.SampleDesc.Count = 1;
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    desc.Flags = D3D12_RESOURCE_FLAG_NONE;
    resource = nullptr;
    // The runtime would make a texture of no format; nothing could be
    // uploaded into it or sampled from it.
    HRESULT hr = creation.format == DXGI_FORMAT_UNKNOWN
                     ? E_INVALIDARG
                     : native->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr,
                                                       IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
    if (FAILED(hr))
        resource = nullptr;
    if (resource != nullptr)
    {
        // Matches the state the resource was created in; later transitions start from it.
        device.SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
        SetD3D12DebugName(resource, creation.name);
    }

    srv = device.GetDescriptorAllocator().Allocate();
    if (srv.block == nullptr)
        return hr;
    D3D12_SHADER_RESOURCE_VIEW_DESC view = {};
    // A null view needs a format the runtime accepts.
    view.Format = creation.viewFormat != DXGI_FORMAT_UNKNOWN ? creation.viewFormat
                  : creation.format != DXGI_FORMAT_UNKNOWN   ? creation.format
                                                             : DXGI_FORMAT_R8G8B8A8_UNORM;
    // The layer makes null views of 2D textures only.
    view.ViewDimension = resource != nullptr ? creation.viewDimension : D3D12_SRV_DIMENSION_TEXTURE2D;
    view.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // A null view has no mip chain to describe, so it claims a single level.
    const UINT mips = resource != nullptr ? static_cast<UINT>(creation.mipCount) : 1u;
    switch (view.ViewDimension)
    {
    case D3D12_SRV_DIMENSION_TEXTURECUBE: view.TextureCube.MipLevels = mips; break;
    case D3D12_SRV_DIMENSION_TEXTURE3D: view.Texture3D.MipLevels = mips; break;
    default: view.Texture2D.MipLevels = mips; break;
    }
    native->CreateShaderResourceView(resource, &view, srv.handle);
    return hr;
}

// Returns the write address, and through the references the page's buffer and the offset in it, or
// null without a list or memory. It may submit the current list and wait, so callers should record
// commands that belong with the upload only afterwards.
uint8_t* AllocateD3D12TextureUpload(GfxDeviceD3D12& device, size_t size, ID3D12Resource*& pageResource, uint64_t& offset)
{
    D3D12CommandList* list = device.GetCurrentCommandList();
    if (list == nullptr)
        return nullptr;
    D3D12UploadPage* page = list->AllocateUpload(device, size, kUploadAlignment, false);
    if (page == nullptr)
    {
        // Out of budget: what the list uploaded so far is done once it ran.
        device.ExecuteCommandListAndWait(list);
        page = list->AllocateUpload(device, size, kUploadAlignment, true);
    }
    if (page == nullptr)
        return nullptr;
    // The page's fill mark is moved here by hand: with 700 bytes used, a request for 1000 starts
    // at 1024 and leaves the mark at 2024.
    const size_t start = AlignUp(page->used, kUploadAlignment);
    page->used = start + size;
    pageResource = page->resource;
    offset = start;
    return page->cpuAddress + start;
}

// False means that no copy was recorded, though upload memory may already have been taken.
bool UploadTextureLevelD3D12(GfxDeviceD3D12& device, const D3D12TextureLevelUpload& upload)
{
    if (upload.destination == nullptr || upload.width <= 0 || upload.height <= 0)
        return false;
    DXGI_FORMAT uploadFormat = upload.uploadFormat;
    // The source channels are in BGRA order, so the memory is described by the matching BGRA
    // format; other formats stay as they are.
    if (upload.bgra)
    {
        if (uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM)
            uploadFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
        else if (uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
            uploadFormat = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    }
    const TextureFormat format = upload.format;
    const bool compressed = IsBlockCompressed(format) && !upload.decompress;
    const size_t imageSize = static_cast<size_t>(CalculateImageSize(upload.width, upload.height, format));
    // A dataSize of 0 turns the length check off, and the caller then answers for the data being
    // long enough.
    if (upload.dataSize != 0 && imageSize > upload.dataSize)
    {
        ErrorString("Texture upload: data shorter than its mip chain");
        return false;
    }

    ID3D12Device* native = static_cast<ID3D12Device*>(device.GetNativeGfxDevice());
    const D3D12_RESOURCE_DESC desc = upload.destination->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    UINT64 total = 0;
    native->GetCopyableFootprints(&desc, upload.subresource, 1, 0, &footprint, nullptr, nullptr, &total);
    // The runtime reports a description it cannot lay out as a size of all ones.
    if (total == 0 || total == ~UINT64(0))
        return false;
    // The reported size leaves out the padding of the last row, but whole rows may be written
    // below. For 100 × 2 pixels of 4 bytes the pitch is 512 and the size 512 + 400 = 912; rounding
    // gives 1024, two full rows.
    total = AlignUp(static_cast<size_t>(total), 256);
    ID3D12Resource* pageResource = nullptr;
    uint64_t offset = 0;
    uint8_t* rows = AllocateD3D12TextureUpload(device, static_cast<size_t>(total), pageResource, offset);
    if (rows == nullptr)
        return false;

    // The footprint comes from the resource; data of another size is cut to
    // it, so nothing is written past the memory taken above.
    const int pitch = static_cast<int>(footprint.Footprint.RowPitch);
    const int width = std::min(upload.width, static_cast<int>(footprint.Footprint.Width));
    const int height = std::min(upload.height, static_cast<int>(footprint.Footprint.Height));
    const bool rgba8 = uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM || uploadFormat == DXGI_FORMAT_B8G8R8A8_UNORM;
    if (upload.decompress)
    {
        // The level is decoded at its full size into temporary memory, then only the part that
        // fits the footprint is copied at its pitch.
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        int rowBytes = 0;
        if (!DecompressDXTForUpload(upload.width, upload.height, format, upload.data, imageSize, decoded, rowBytes, upload.usageMode,
                                    upload.colorSpace, upload.mipLevel))
            return false;
        ImageReference from(width, height, rowBytes, kTexFormatRGBA32, decoded.data());
        ImageReference to(width, height, pitch, kTexFormatRGBA32, rows);
        to.BlitImage(from);
    }
    else if (rgba8 && format == kTexFormatR16)
        ExpandR16ToRGBA32(upload.data, rows, width, height, pitch, format);
    else if (!compressed && format != kTexFormatR16 && !IsHalfTextureFormat(format) && !IsFloatTextureFormat(format))
    {
        // B8G8R8A8 memory takes the BGRA32 layout, so that the channels land
        // where the format reads them.
        const TextureFormat target = uploadFormat == DXGI_FORMAT_R8G8B8A8_UNORM   ? kTexFormatRGBA32
                                     : uploadFormat == DXGI_FORMAT_B8G8R8A8_UNORM ? kTexFormatBGRA32
                                                                                  : format;
        // The source row size comes from the uncut width, so rows are still found correctly when
        // the footprint is narrower.
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(upload.width, format), format, const_cast<uint8_t*>(upload.data));
        dynamic_array<uint8_t> temporary(kMemTempAlloc);
        int outRowBytes = 0;
        // When the conversion declines, the rows are still to be filled, and a plain blit into the
        // target format does it.
        if (!ConvertImageForUpload(from, 0, target, upload.usageMode, upload.colorSpace, width, height, rows, pitch, temporary,
                                   outRowBytes))
        {
            ImageReference to(width, height, pitch, target, rows);
            to.BlitImage(from);
        }
    }
    else
    {
        // Compressed data is counted in rows of 4 × 4 blocks: a height of 10 gives 13 / 4 = 3
        // rows, and a 1- or 2-pixel mip still gives one.
        const int blockRows = compressed ? std::max(1, (upload.height + 3) / 4) : upload.height;
        const int footprintRows = compressed ? std::max(1, (static_cast<int>(footprint.Footprint.Height) + 3) / 4) : height;
        const size_t rowBytes = imageSize / static_cast<size_t>(blockRows);
        const int copyRows = std::min(blockRows, footprintRows);
        // One copy will do only when the source rows are exactly as long as the pitch and none is
        // cut off. A 16 × 16 DXT1 level has 4 rows of 32 bytes against a pitch of 256, so it goes
        // row by row.
        if (imageSize == static_cast<size_t>(blockRows) * static_cast<size_t>(pitch) && copyRows == blockRows)
            std::memcpy(rows, upload.data, imageSize);
        else
        {
            // The smaller of the two sizes keeps the copy inside both the source row and the
            // upload row.
            const size_t copyBytes = std::min(rowBytes, static_cast<size_t>(pitch));
            for (int y = 0; y < copyRows; ++y)
                std::memcpy(rows + static_cast<size_t>(y) * pitch, upload.data + static_cast<size_t>(y) * rowBytes, copyBytes);
        }
    }

    // Fetched only now, because taking the memory may have submitted what was recorded before. The
    // transition and the copy must land in the same list, in this order.
    D3D12CommandList* list = device.GetCurrentCommandList();
    list->TransitionResource(upload.destination, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION to = {};
    to.pResource = upload.destination;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.SubresourceIndex = upload.subresource;
    D3D12_TEXTURE_COPY_LOCATION from = {};
    from.pResource = pageResource;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint = footprint;
    // The footprint was computed for offset 0; this places it where the rows were written in the
    // page.
    from.PlacedFootprint.Offset = offset;
    // Without a source box the whole footprint is copied. The texture stays in the
    // copy-destination state, so its next use has to ask for a transition of its own.
    list->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
    return true;
}
