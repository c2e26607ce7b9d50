// The Direct3D 12 device's texture operations: uploads of 2D, cube and 3D
// textures and of 2D sub-rectangles, sampling settings, deletion, native
// pointers, and the binding state's texture lookups.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
// Upload flag 4: the texture is kept in B8G8R8A8 memory.
constexpr uint32_t kUploadFlagBGRA = 4;

// One decision about how a texture's data reach the device, made once per upload call and reused
// for its levels. The resource may have an sRGB format while the rows are copied in the linear
// format of the same table row.
struct UploadChoice
{
    // Points at the entry that GetD3D12UploadFormat refers to, so that entry has to outlive the
    // choice. With decompress set it is the RGBA32 entry, not that of the source format.
    const D3DUploadFormat* row;
    DXGI_FORMAT format; // of the resource
    bool decompress;
    int usageMode;
};

// Asks ChooseTextureUploadPath how the data should travel, narrows its decompress answer to the
// DXT range, then picks the table row. The row has to be looked up after the narrowing, since
// decompress decides which format the row describes.
UploadChoice ChooseUpload(TextureFormat format, int usageMode, int colorSpace)
{
    UploadChoice choice = {};
    bool uploadCompressed = false;
    choice.usageMode = usageMode;
    ChooseTextureUploadPath(format, choice.usageMode, colorSpace, uploadCompressed, choice.decompress);
    // Only DXT data can be decompressed here; other compressed formats have
    // no upload row and fail at creation with the device's message.
    choice.decompress = choice.decompress && format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    choice.row = &GetD3D12UploadFormat(choice.decompress ? kTexFormatRGBA32 : format);
    // Color spaces 1 and 2 take the sRGB format, other values the linear one. DXT1 data
    // decompressed with color space 1 therefore end in a resource of the RGBA32 row's sRGB format.
    choice.format = colorSpace == 1 || colorSpace == 2 ? choice.row->srgb : choice.row->linear;
    return choice;
}

// One level's upload along the chosen path into the destination, with the
// level's bytes, size and place still to say.
D3D12TextureLevelUpload LevelUpload(const UploadChoice& choice, ID3D12Resource* destination, TextureFormat format, int colorSpace)
{
    D3D12TextureLevelUpload upload;
    upload.format = format;
    upload.decompress = choice.decompress;
    upload.destination = destination;
    // Linear even when the resource is sRGB: a D3D12 copy moves bits without converting them, and
    // formats of one typeless family may be copied into each other.
    upload.uploadFormat = choice.row->linear;
    upload.usageMode = choice.usageMode;
    upload.colorSpace = colorSpace;
    return upload;
}

// Bytes of a mip chain of the given levels and faces, for short-data checks.
bool FitsData(size_t needed, int dataSize) { return dataSize <= 0 || needed <= static_cast<size_t>(dataSize); }
} // namespace

// Gives the binding state what it needs to fill a slot. On false the outputs are left untouched,
// so the caller must supply its own null view.
bool D3D12DeviceBindingResources::FindTexture(TextureID texture, D3D12ResourceView& srv, D3D12SamplerState*& sampler)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    // A record can exist without a view: the uploads register one even when creating the resource
    // failed. Such a texture counts as not found.
    if (record == nullptr || record->srv.block == nullptr)
        return false;
    srv.handle = record->srv.handle;
    srv.resource = record->resource;
    // The address of the sampler inside the record, not a copy, so it is good only while the
    // record lives. DeleteTexture unbinds the texture before it drops the record for this reason.
    sampler = &record->sampler;
    return true;
}

// Works as FindTexture does, without a sampler. The uploads below register their records with an
// empty UAV descriptor, so a texture made by them has no random-write view to find.
bool D3D12DeviceBindingResources::FindTextureUAV(TextureID texture, D3D12ResourceView& uav)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr || record->uav.block == nullptr)
        return false;
    uav.handle = record->uav.handle;
    uav.resource = record->resource;
    return true;
}

// Changes the sampler state kept in the texture's record. A texture without a record is ignored,
// so settings made before its first upload are lost.
void GfxDeviceD3D12::SetTextureParams(TextureID texture, TextureDimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                                      float mipBias, bool hasMipMap, TextureColorSpace)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr)
        return;
    // The comparison bit is carried over from the old key because no argument here describes it.
    // The mip flag is rebuilt from hasMipMap, so it goes away when that is false.
    uint8_t flags = record->sampler.GetKey().flags & kD3D12SamplerComparison;
    if (hasMipMap)
        flags |= kD3D12SamplerTextureFlag;
    // Filter values of 0 and below become point, 1 bilinear, and 2 and above trilinear, so an
    // out-of-range value still gives a usable filter.
    const D3D12SamplerFilter samplerFilter = static_cast<int>(filter) <= 0   ? kD3D12SamplerPoint
                                             : static_cast<int>(filter) == 1 ? kD3D12SamplerBilinear
                                                                             : kD3D12SamplerTrilinear;
    record->sampler.Set(samplerFilter, static_cast<int>(wrap) == 0 ? kD3D12SamplerRepeat : kD3D12SamplerClamp, anisoLevel, mipBias, flags);
    // Bound again on its next use, with the sampler of its new settings.
    m_Binding.UnbindTexture(texture);
}

// Creates the resource on the first call for an id, then uploads the mip chain level by level.
// Null data is allowed and just creates the texture, leaving its contents to later calls.
void GfxDeviceD3D12::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width,
                                     int height, TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                     TextureColorSpace colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width == 0 || height == 0 || width < 0 || height < 0)
        return;
    // A count of 0 or less still means one level, the base image.
    mipCount = std::max(mipCount, 1);
    const UploadChoice choice = ChooseUpload(format, static_cast<int>(usageMode), static_cast<int>(colorSpace));
    const bool bgra = (uploadFlags & kUploadFlagBGRA) != 0;
    // The flag swaps the channel order of the two RGBA8 formats alone. A resource of another
    // format, such as a compressed one, keeps the format chosen above.
    DXGI_FORMAT resourceFormat = choice.format;
    if (bgra && resourceFormat == DXGI_FORMAT_R8G8B8A8_UNORM)
        resourceFormat = DXGI_FORMAT_B8G8R8A8_UNORM;
    else if (bgra && resourceFormat == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        resourceFormat = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;

    // The creation settings matter just on the first upload of an id. Later calls write into the
    // resource that is already there, so they have to describe the same size, format and mip
    // count.
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr)
    {
        char name[64];
        FormatD3D12TextureName(D3D12_SRV_DIMENSION_TEXTURE2D, texture, width, height, 1, name, sizeof(name));
        D3D12TextureCreation creation;
        creation.format = resourceFormat;
        // YUY2 packs two pixels into four bytes, so one texel of the R8G8B8A8_UINT view covers two
        // pixels, and a shader has to unpack them itself.
        creation.viewFormat = resourceFormat == DXGI_FORMAT_YUY2 ? DXGI_FORMAT_R8G8B8A8_UINT : DXGI_FORMAT_UNKNOWN;
        creation.width = width;
        creation.height = height;
        creation.mipCount = mipCount;
        // Points into the local buffer, which must stay alive until CreateD3D12TextureResource
        // returns.
        creation.name = name;
        ID3D12Resource* resource = nullptr;
        D3D12DescriptorAllocator::Descriptor srv;
        const HRESULT hr = CreateD3D12TextureResource(*this, creation, resource, srv);
        if (resource == nullptr)
            printf_console("d3d12: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), width,
                           height, mipCount, static_cast<int>(resourceFormat), static_cast<unsigned>(hr));
        // Registered even when creation failed, with a null resource. Later uploads then find the
        // record and stop at the check below, instead of trying and logging again on each call.
        record = RegisterD3D12TextureRecord(texture, resource, srv, {}, false);
    }
    if (record->resource == nullptr || data == nullptr)
        return;

    const uint8_t* source = data;
    size_t consumed = 0;
    int w = width, h = height;
    // Levels lie back to back in the data, each side halving but not falling below 1. At four
    // bytes a pixel, an 8x2 texture takes 64, 16, 8 and 4 bytes for 8x2, 4x1, 2x1 and 1x1, 92 in
    // all.
    for (int level = 0; level < mipCount; ++level)
    {
        const size_t levelBytes = static_cast<size_t>(CalculateImageSize(w, h, format));
        // A dataSize of 0 or less means the length is unknown and turns the check off. Otherwise
        // the test runs before each level, so short data stop the upload after the levels that did
        // fit were handed on.
        if (!FitsData(consumed + levelBytes, dataSize))
        {
            ErrorString("Texture upload: data shorter than its mip chain");
            return;
        }
        D3D12TextureLevelUpload upload = LevelUpload(choice, record->resource, format, static_cast<int>(colorSpace));
        upload.data = source;
        upload.dataSize = levelBytes;
        upload.width = w;
        upload.height = h;
        upload.mipLevel = level;
        upload.bgra = bgra;
        // With a single array slice the subresource index is the mip level itself. Cube faces need
        // the longer formula used in UploadTextureCube.
        upload.subresource = static_cast<UINT>(level);
        UploadTextureLevelD3D12(*this, upload);
        source += levelBytes;
        consumed += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

namespace
{
// Rows written at the pitch into an upload page, for one copy.
struct D3D12UploadRows
{
    ID3D12Resource* page;
    // Byte position of the first row in the page. D3D12 wants a placed footprint to start at a
    // multiple of 512, so the allocator of the page must hand out such offsets.
    uint64_t offset;
    DXGI_FORMAT format;
    int width, height, depth;
    // Bytes from one row to the next, a multiple of 256 as D3D12 demands of a footprint's
    // RowPitch. It may exceed the bytes a row really holds.
    size_t pitch;
};

// The rows into the subresource at (x, y), the texture moved to the copy state first.
void CopyUploadRowsIntoTexture(D3D12CommandList& list, ID3D12Resource* texture, UINT subresource, const D3D12UploadRows& rows, int x, int y)
{
    // The transition has to be recorded before the copy, which requires its destination in this
    // state. The texture is left in the copy state on return.
    list.TransitionResource(texture, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION to = {};
    to.pResource = texture;
    to.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    to.SubresourceIndex = subresource;
    D3D12_TEXTURE_COPY_LOCATION from = {};
    from.pResource = rows.page;
    from.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    from.PlacedFootprint.Offset = rows.offset;
    from.PlacedFootprint.Footprint.Format = rows.format;
    from.PlacedFootprint.Footprint.Width = static_cast<UINT>(rows.width);
    from.PlacedFootprint.Footprint.Height = static_cast<UINT>(rows.height);
    from.PlacedFootprint.Footprint.Depth = static_cast<UINT>(rows.depth);
    from.PlacedFootprint.Footprint.RowPitch = static_cast<UINT>(rows.pitch);
    // The null box copies the whole footprint, so its width, height and depth are the size of the
    // region written. The destination depth starts at 0, which makes a volume copy cover the
    // slices from the front.
    list.GetList()->CopyTextureRegion(&to, static_cast<UINT>(x), static_cast<UINT>(y), 0, &from, nullptr);
}
} // namespace

// Writes one rectangle of one level of a texture that already has a resource. It creates nothing,
// so an id that was not uploaded before is ignored.
void GfxDeviceD3D12::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                            int height, TextureFormat format, TextureColorSpace)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr || record->resource == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    const DXGI_FORMAT linear = GetD3D12UploadFormat(format).linear;
    // Formats whose upload format is RGBA8 go through ExpandR16ToRGBA32 and take four bytes a
    // pixel on the way out. The others are copied byte for byte.
    const bool expand = linear == DXGI_FORMAT_R8G8B8A8_UNORM;
    const size_t sourceRowBytes = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format));
    const size_t rowBytes = expand ? static_cast<size_t>(width) * 4 : sourceRowBytes;
    // Rounds up to the next multiple of 256: 64 RGBA pixels are 256 bytes and stay 256, while 65
    // pixels are 260 bytes and take a pitch of 512.
    const size_t pitch = (rowBytes + 255) / 256 * 256;
    // Measured with the source's row size, not the pitch, because the caller's rows are packed
    // without padding.
    if (!FitsData(sourceRowBytes * static_cast<size_t>(height), dataSize))
    {
        ErrorString("Texture upload: data shorter than its rectangle");
        return;
    }
    // The rectangle must lie inside the level, or the copy reads outside it.
    const D3D12_RESOURCE_DESC desc = record->resource->GetDesc();
    const uint64_t levelWidth = std::max<uint64_t>(desc.Width >> mipLevel, 1);
    const uint64_t levelHeight = std::max<uint64_t>(desc.Height >> mipLevel, 1);
    // The sums are made in 64 bits, so a large x or y plus the size cannot wrap around and slip
    // past the comparison.
    if (mipLevel < 0 || mipLevel >= desc.MipLevels || static_cast<uint64_t>(x) + width > levelWidth ||
        static_cast<uint64_t>(y) + height > levelHeight)
        return;

    ID3D12Resource* pageResource = nullptr;
    uint64_t offset = 0;
    // Taken after the checks, so a rejected rectangle uses up no upload memory.
    uint8_t* rows = AllocateD3D12TextureUpload(*this, pitch * static_cast<size_t>(height), pageResource, offset);
    if (rows == nullptr)
        return;
    // Written straight into upload memory: the rows there are already at the pitch.
    if (expand)
        ExpandR16ToRGBA32(data, rows, width, height, static_cast<int>(pitch), format, static_cast<int>(sourceRowBytes));
    else
        for (int row = 0; row < height; ++row)
            std::memcpy(rows + static_cast<size_t>(row) * pitch, data + static_cast<size_t>(row) * sourceRowBytes, sourceRowBytes);

    const D3D12UploadRows upload = {pageResource, offset, linear, width, height, 1, pitch};
    CopyUploadRowsIntoTexture(*GetCurrentCommandList(), record->resource, static_cast<UINT>(mipLevel), upload, x, y);
}

// Creates the cube on first use, then uploads its six faces, each with its own mip chain starting
// faceDataSize bytes after the previous one.
void GfxDeviceD3D12::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                                       TextureFormat format, int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    if (size <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    if (gGraphicsCaps.cubemapsCannotHaveMips)
        mipCount = 1;
    const UploadChoice choice = ChooseUpload(format, 0, static_cast<int>(colorSpace));
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr)
    {
        char name[64];
        FormatD3D12TextureName(D3D12_SRV_DIMENSION_TEXTURECUBE, texture, size, size, 6, name, sizeof(name));
        D3D12TextureCreation creation;
        creation.viewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        creation.format = choice.format;
        creation.width = size;
        creation.height = size;
        creation.depthOrArraySize = 6;
        creation.mipCount = mipCount;
        creation.name = name;
        ID3D12Resource* resource = nullptr;
        D3D12DescriptorAllocator::Descriptor srv;
        const HRESULT hr = CreateD3D12TextureResource(*this, creation, resource, srv);
        if (resource == nullptr)
            printf_console("d3d12: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), size,
                           mipCount, static_cast<int>(choice.format), static_cast<unsigned>(hr));
        record = RegisterD3D12TextureRecord(texture, resource, srv, {}, false);
    }
    if (record->resource == nullptr || data == nullptr)
        return;
    // faceDataSize is the stride between faces and must be positive even where dataSize is
    // unknown. The total is checked once here, and the level loop then stays within a single face.
    if (faceDataSize <= 0 || !FitsData(static_cast<size_t>(faceDataSize) * 6, dataSize))
    {
        ErrorString("Texture upload: data shorter than its six faces");
        return;
    }
    for (int face = 0; face < 6; ++face)
    {
        // Computed from the face number rather than carried on from the last face, so bytes left
        // over after a face's mips are skipped.
        const uint8_t* source = data + static_cast<size_t>(face) * static_cast<size_t>(faceDataSize);
        size_t consumed = 0;
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const size_t levelBytes = static_cast<size_t>(CalculateImageSize(levelSize, levelSize, format));
            // A face shorter than its full chain uploads the levels it holds and moves on to the
            // next face without an error, unlike the 2D upload.
            if (consumed + levelBytes > static_cast<size_t>(faceDataSize))
                break;
            D3D12TextureLevelUpload upload = LevelUpload(choice, record->resource, format, static_cast<int>(colorSpace));
            upload.data = source;
            upload.dataSize = levelBytes;
            upload.width = levelSize;
            upload.height = levelSize;
            upload.mipLevel = level;
            // Subresources run through the mips of one face before the next: with 4 mips, face 2
            // level 1 is 2 * 4 + 1 = 9. The count must be the one the resource was created with.
            upload.subresource = static_cast<UINT>(face * mipCount + level);
            UploadTextureLevelD3D12(*this, upload);
            source += levelBytes;
            consumed += levelBytes;
            levelSize = std::max(levelSize / 2, 1);
        }
    }
}

// Creates the volume on first use and uploads its levels, with one copy for all slices of a level.
// No color space is passed in, so the resource has the linear format.
void GfxDeviceD3D12::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                     TextureFormat format, int mipCount, uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    if (gGraphicsCaps.volumeTexturesCannotHaveMips)
        mipCount = 1;
    const DXGI_FORMAT linear = GetD3D12UploadFormat(format).linear;
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    if (record == nullptr)
    {
        char name[80];
        FormatD3D12TextureName(D3D12_SRV_DIMENSION_TEXTURE3D, texture, width, height, depth, name, sizeof(name));
        D3D12TextureCreation creation;
        creation.dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        creation.viewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        creation.format = linear;
        creation.width = width;
        creation.height = height;
        creation.depthOrArraySize = depth;
        creation.mipCount = mipCount;
        creation.name = name;
        ID3D12Resource* resource = nullptr;
        D3D12DescriptorAllocator::Descriptor srv;
        const HRESULT hr = CreateD3D12TextureResource(*this, creation, resource, srv);
        if (resource == nullptr)
            printf_console("d3d12: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", static_cast<int>(texture), width,
                           height, depth, mipCount, static_cast<int>(linear), static_cast<unsigned>(hr));
        record = RegisterD3D12TextureRecord(texture, resource, srv, {}, false);
    }
    if (record->resource == nullptr || data == nullptr)
        return;
    const D3D12_RESOURCE_DESC desc = record->resource->GetDesc();
    const bool expand = linear == DXGI_FORMAT_R8G8B8A8_UNORM;
    const uint8_t* source = data;
    size_t consumed = 0;
    int w = width, h = height, d = depth;
    // Bounded by the resource's own count as well, so a call that names more levels than the
    // texture has does not address a missing subresource.
    for (int level = 0; level < mipCount && level < desc.MipLevels; ++level)
    {
        // The data follow the caller's sizes; the copy is cut to the level's.
        const int cw = std::min<int>(w, static_cast<int>(std::max<uint64_t>(desc.Width >> level, 1)));
        const int ch = std::min<int>(h, static_cast<int>(std::max<UINT>(desc.Height >> level, 1)));
        const int cd = std::min<int>(d, std::max(desc.DepthOrArraySize >> level, 1));
        // Strides through the source use the uncut width w. Taking cw here would shear the image
        // whenever the level is narrower than the caller's data.
        const size_t sourceRowBytes = static_cast<size_t>(GetRowBytesFromWidthAndFormat(w, format));
        const size_t sliceBytes = static_cast<size_t>(CalculateImageSize(w, h, format));
        const size_t levelBytes = sliceBytes * static_cast<size_t>(d);
        if (!FitsData(consumed + levelBytes, dataSize))
        {
            ErrorString("Texture upload: data shorter than its mip chain");
            return;
        }
        // Bytes written per row, from the cut width. With w = 6 and cw = 4 at four bytes a pixel,
        // the source steps 24 bytes a row while 16 are written.
        const size_t rowBytes = expand ? static_cast<size_t>(cw) * 4 : static_cast<size_t>(GetRowBytesFromWidthAndFormat(cw, format));
        const size_t pitch = (rowBytes + 255) / 256 * 256;
        ID3D12Resource* pageResource = nullptr;
        uint64_t offset = 0;
        uint8_t* rows = AllocateD3D12TextureUpload(*this, pitch * static_cast<size_t>(ch) * static_cast<size_t>(cd), pageResource, offset);
        if (rows == nullptr)
            return;
        for (int slice = 0; slice < cd; ++slice)
        {
            const uint8_t* sliceSource = source + static_cast<size_t>(slice) * sliceBytes;
            // Slices follow each other every pitch * ch bytes, the spacing D3D12 derives from the
            // footprint's RowPitch and Height.
            uint8_t* sliceRows = rows + static_cast<size_t>(slice) * pitch * static_cast<size_t>(ch);
            if (expand)
                ExpandR16ToRGBA32(sliceSource, sliceRows, cw, ch, static_cast<int>(pitch), format, static_cast<int>(sourceRowBytes));
            else
                for (int row = 0; row < ch; ++row)
                    std::memcpy(sliceRows + static_cast<size_t>(row) * pitch, sliceSource + static_cast<size_t>(row) * sourceRowBytes,
                                std::min(sourceRowBytes, rowBytes));
        }
        const D3D12UploadRows upload = {pageResource, offset, linear, cw, ch, cd, pitch};
        CopyUploadRowsIntoTexture(*GetCurrentCommandList(), record->resource, static_cast<UINT>(level), upload, 0, 0);
        // Advances by the uncut level size, so the next level is found even when this one was cut.
        source += levelBytes;
        consumed += levelBytes;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        // Depth halves along with the other sides: 8x8x4 is followed by 4x4x2, 2x2x1 and 1x1x1.
        d = std::max(d / 2, 1);
    }
}

void GfxDeviceD3D12::DeleteTexture(TextureID texture)
{
    if (FindD3D12TextureRecord(texture) == nullptr)
        return;
    // Has to come before the record goes, since slots may still hold its descriptor handles and
    // its sampler's address.
    m_Binding.UnbindTexture(texture);
    DeleteD3D12TextureRecord(*this, texture);
}

// Returns the address of the record's resource field, not the resource, so the caller must read
// through it once more. It is 0 for an unknown id, non-zero for a record whose resource is null,
// and invalid once the texture is deleted.
intptr_t GfxDeviceD3D12::GetNativeTexturePointer(TextureID texture)
{
    D3D12TextureRecord* record = FindD3D12TextureRecord(texture);
    return record != nullptr ? reinterpret_cast<intptr_t>(&record->resource) : 0;
}

void GfxDeviceD3D12::RegisterNativeTexture(TextureID, intptr_t, TextureDimension)
{
    printf_console("d3d12: RegisterNativeTexture is not implemented.\n");
}

void GfxDeviceD3D12::UpdateNativeTexture(TextureID, intptr_t) { printf_console("d3d12: UpdateNativeTexture is not implemented.\n"); }
