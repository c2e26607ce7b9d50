/*
 * Keeps the device's texture records, samplers, staging textures and compute buffers, and uploads
 * texture levels. A texture id leads through the shared id map to a pooled record, and a set of
 * owned ids tells which map entries may be read as such. The manager caches samplers and staging
 * textures by key until ReleaseAll, and remembers the sampler bound in each slot to skip repeated
 * calls. An upload maps a cached staging texture, converts or copies the pixels into it, unmaps it
 * and has the context copy it to the destination.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Textures.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <set>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3DRecordPool.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageReference.h"

namespace
{
D3DRecordPool<D3D11TextureRecord>& RecordPool()
{
    static D3DRecordPool<D3D11TextureRecord> pool;
    return pool;
}

// The ids whose map entries are this device's records (the map also holds
// other devices' and plug-ins' values).
std::set<TextureID>& OwnedIds()
{
    static std::set<TextureID> ids;
    return ids;
}

// A range test on the enum, so every format numbered between DXT1 and DXT5 counts as block
// compressed.
bool IsBlockCompressed(TextureFormat format) { return format >= kTexFormatDXT1 && format <= kTexFormatDXT5; }

void ReleaseRecordObjects(D3D11TextureRecord& record)
{
    // Only owned records give up references; borrowed objects belong to someone else and are
    // merely forgotten.
    if (record.owned)
    {
        ReleaseD3D11Object(record.uav);
        ReleaseD3D11Object(record.srv);
        ReleaseD3D11Object(record.resource);
    }
    record.uav = nullptr;
    record.srv = nullptr;
    record.resource = nullptr;
}

} // namespace

// Sends a view to one shader stage; a null view unbinds the slot, and a stage not listed is
// ignored.
void SetD3D11StageView(ID3D11DeviceContext* context, int stage, UINT slot, ID3D11ShaderResourceView* view)
{
    switch (stage)
    {
    case kShaderVertex: context->VSSetShaderResources(slot, 1, &view); break;
    case kShaderFragment: context->PSSetShaderResources(slot, 1, &view); break;
    case kShaderGeometry: context->GSSetShaderResources(slot, 1, &view); break;
    case kShaderHull: context->HSSetShaderResources(slot, 1, &view); break;
    case kShaderDomain: context->DSSetShaderResources(slot, 1, &view); break;
    default: break;
    }
}

void SetD3D11StageSampler(ID3D11DeviceContext* context, int stage, UINT slot, ID3D11SamplerState* sampler)
{
    switch (stage)
    {
    case kShaderVertex: context->VSSetSamplers(slot, 1, &sampler); break;
    case kShaderFragment: context->PSSetSamplers(slot, 1, &sampler); break;
    case kShaderGeometry: context->GSSetSamplers(slot, 1, &sampler); break;
    case kShaderHull: context->HSSetSamplers(slot, 1, &sampler); break;
    case kShaderDomain: context->DSSetSamplers(slot, 1, &sampler); break;
    default: break;
    }
}

// Returns null for ids that are not this device's. The set is checked before the cast, because a
// foreign map value read as a record would be a wild pointer.
D3D11TextureRecord* FindD3D11TextureRecord(TextureID texture)
{
    if (OwnedIds().count(texture) == 0)
        return nullptr;
    return reinterpret_cast<D3D11TextureRecord*>(GetTextureIdMap().QueryNativeTexture(texture));
}

// Attaches Direct3D objects to a texture id, replacing any record it had. With owned set, the
// record takes over the caller's references and releases them on deletion or replacement.
D3D11TextureRecord* RegisterD3D11TextureRecord(TextureID texture, ID3D11Resource* resource, ID3D11ShaderResourceView* srv,
                                               ID3D11UnorderedAccessView* uav, bool comparison, bool owned)
{
    if (D3D11TextureRecord* old = FindD3D11TextureRecord(texture))
    {
        // The old record's owned references are released here, so the new objects must not depend
        // on them for their lifetime.
        ReleaseRecordObjects(*old);
        RecordPool().Free(old);
    }
    D3D11TextureRecord* record = RecordPool().Allocate();
    record->resource = resource;
    record->srv = srv;
    record->uav = uav;
    record->owned = owned;
    // Marks the record's sampler key, which makes GetSampler choose a comparison filter for it.
    if (comparison)
        record->sampler.flags = kD3D11SamplerComparison;
    GetTextureIdMap().UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    OwnedIds().insert(texture);
    return record;
}

void DeleteD3D11TextureRecord(TextureID texture)
{
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    if (record == nullptr)
        return;
    // The objects are released while the record is still valid; then the record, map entry and id
    // go together, so that FindD3D11TextureRecord cannot reach a freed record.
    ReleaseRecordObjects(*record);
    RecordPool().Free(record);
    GetTextureIdMap().Remove(texture);
    OwnedIds().erase(texture);
}

void DeleteAllD3D11TextureRecords()
{
    // Works on a copy, since each deletion erases from the set and would invalidate the running
    // iterator.
    const std::set<TextureID> ids = OwnedIds();
    for (TextureID id : ids)
        DeleteD3D11TextureRecord(id);
}

size_t GetD3D11TextureRecordCount() { return OwnedIds().size(); }

bool D3D11TextureManager::KeyLess::operator()(const D3D11SamplerKey& a, const D3D11SamplerKey& b) const
{
    // Compares raw bytes, which gives a consistent order but not a numeric one. Any padding counts
    // too, so keys should start zeroed, as in GetBuiltinSampler.
    return std::memcmp(&a, &b, sizeof(D3D11SamplerKey)) < 0;
}

// Returns a write-only staging texture for exactly this shape, made on first request. The manager
// keeps ownership. A failure is logged and not cached, so the next request tries again.
ID3D11Texture2D* D3D11TextureManager::GetStagingTexture(int width, int height, int mipCount, DXGI_FORMAT format)
{
    // Packs four 16-bit fields: width, height, format and mip count from the low end up. A 256x128
    // texture with format 28 and one mip gives 0x0001001C00800100. Values of 65536 or more would
    // collide with other keys.
    const uint64_t first = uint64_t(uint32_t(width) | uint32_t(height) << 16);
    const uint64_t second = uint64_t((uint32_t(format) & 0xFFFF) | uint32_t(mipCount) << 16);
    const uint64_t key = second << 32 | first;
    auto found = m_Staging.find(key);
    if (found != m_Staging.end())
        return found->second;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = UINT(mipCount);
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D* texture = nullptr;
    ID3D11Device* device = GetD3D11Device();
    const HRESULT hr = device != nullptr ? device->CreateTexture2D(&desc, nullptr, &texture) : E_FAIL;
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to create staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", width, height, int(format), unsigned(hr));
        return nullptr;
    }
    SetD3D11DebugNameF(texture, "Staging-Texture2D-%dx%d-fmt%d", width, height, int(format));
    m_Staging.emplace(key, texture);
    return texture;
}

// Finds or creates the sampler for a key. Unlike staging textures, a failed creation is cached as
// null and not tried again until ReleaseAll.
ID3D11SamplerState* D3D11TextureManager::GetSampler(const D3D11SamplerKey& key)
{
    auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second;
    const int level = int(GetD3D11FeatureLevel());
    D3D11_SAMPLER_DESC desc = {};
    // Comparison is tested first, so a comparison sampler ignores the anisotropy setting and never
    // filters between mips.
    if ((key.flags & kD3D11SamplerComparison) != 0)
        desc.Filter = key.filter == 0 ? D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT : D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    else if (key.anisotropy > 1 && level >= D3D_FEATURE_LEVEL_9_3)
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
    else
        desc.Filter = key.filter == 0   ? D3D11_FILTER_MIN_MAG_MIP_POINT
                      : key.filter == 1 ? D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT
                                        : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    const D3D11_TEXTURE_ADDRESS_MODE address = key.wrap == 0 ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = key.bias;
    desc.MaxAnisotropy = key.anisotropy;
    // Takes effect only with a comparison filter. A reference equal to the stored depth passes
    // below level 10_0 and fails from there on.
    desc.ComparisonFunc = level < D3D_FEATURE_LEVEL_10_0 ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_LESS;
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || FAILED(device->CreateSamplerState(&desc, &sampler)))
        sampler = nullptr;
    SetD3D11DebugNameF(sampler, "SamplerState-%d-%d", int(key.filter), int(key.wrap));
    m_Samplers.emplace(key, sampler);
    return sampler;
}

// Bit 0 of type picks the filter and values below 2 clamp: 0 is point clamp, 1 linear clamp, 2
// point repeat and 3 linear repeat.
ID3D11SamplerState* D3D11TextureManager::GetBuiltinSampler(int type)
{
    D3D11SamplerKey key = {};
    key.filter = uint8_t(type & 1);
    key.wrap = type < 2 ? 1 : 0;
    return GetSampler(key);
}

// Binds a texture's view and, when samplerSlot is valid, its sampler. It returns false without
// touching the context for an unknown id, a texture being rendered to, a missing context or a
// stage or slot out of range.
bool D3D11TextureManager::BindTexture(ShaderType stage, int textureSlot, int samplerSlot, TextureID texture, ID3D11Resource* activeColor)
{
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    if (record == nullptr)
        return false;
    // A texture cannot be read while it is rendered to.
    if (activeColor != nullptr && record->resource == activeColor && record->uav == nullptr)
        return false;
    ID3D11DeviceContext* context = GetD3D11Context();
    // The stage is checked here because it indexes m_BoundSamplers further down.
    if (context == nullptr || stage <= kShaderNone || stage >= kShaderTypeCount || textureSlot < 0 || textureSlot >= 32)
        return false;
    ID3D11SamplerState* sampler = nullptr;
    if ((record->sampler.flags & kD3D11SamplerComparison) != 0 && record->sampler.bias == -1337.0f)
        sampler = GetBuiltinSampler(1); // a shadow map read without comparison
    else
        sampler = GetSampler(record->sampler);
    SetD3D11StageView(context, stage, UINT(textureSlot), record->srv);
    // A sampler slot out of range, such as -1, binds the view alone. The sampler call is skipped
    // when the slot already holds this object, which is right only while all sampler changes go
    // through here or are followed by ForgetSamplerBindings.
    if (samplerSlot >= 0 && samplerSlot < 32 && m_BoundSamplers[stage][samplerSlot] != sampler)
    {
        SetD3D11StageSampler(context, stage, UINT(samplerSlot), sampler);
        m_BoundSamplers[stage][samplerSlot] = sampler;
    }
    return true;
}

// Empties the memory of bound samplers, so the next BindTexture sets a non-null sampler again.
// Needed whenever the context's samplers change by another route.
void D3D11TextureManager::ForgetSamplerBindings() { std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers)); }

// Null for an unknown id. The pointer leads into the container and dies when that id is set again
// or destroyed.
D3D11ComputeBuffer* D3D11TextureManager::FindComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    return found != m_ComputeBuffers.end() ? &found->second : nullptr;
}

// Takes over the references in record. The old entry is destroyed first, so record must not be the
// one FindComputeBuffer returned for the same id.
void D3D11TextureManager::SetComputeBuffer(ComputeBufferID id, const D3D11ComputeBuffer& record)
{
    DestroyComputeBuffer(id);
    m_ComputeBuffers[id] = record;
}

// Releases the views before the buffer they refer to; an unknown id is ignored.
void D3D11TextureManager::DestroyComputeBuffer(ComputeBufferID id)
{
    auto found = m_ComputeBuffers.find(id);
    if (found == m_ComputeBuffers.end())
        return;
    ReleaseD3D11Object(found->second.uav);
    ReleaseD3D11Object(found->second.srv);
    ReleaseD3D11Object(found->second.buffer);
    m_ComputeBuffers.erase(found);
}

void D3D11TextureManager::ReleaseAll()
{
    // Each call erases the entry it is given, so the loop always takes the first one instead of
    // holding an iterator.
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(m_ComputeBuffers.begin()->first);
    for (auto& entry : m_Staging)
        ReleaseD3D11Object(entry.second);
    for (auto& entry : m_Samplers)
        ReleaseD3D11Object(entry.second);
    m_Staging.clear();
    m_Samplers.clear();
    // The remembered pointers now refer to released samplers. A new sampler could get the same
    // address and would then wrongly be taken as already bound.
    ForgetSamplerBindings();
}

// Works out a staging texture whose chosen level has the upload's size. Uncompressed uploads use
// their own size with one mip.
D3D11StagingShape GetD3D11StagingShape(int width, int height, bool blockCompressed, bool decompress)
{
    D3D11StagingShape shape = {width, height, 1, 0};
    if (decompress)
    {
        // Decoded pixels go into level 0 of a texture at least 4x4; the copy box later cuts out
        // the real size.
        shape.width = std::max(width, 4);
        shape.height = std::max(height, 4);
    }
    else if (blockCompressed)
        while (shape.width < 4 || shape.height < 4)
        {
            // Block-compressed textures need a top level of whole blocks, so small sizes are
            // doubled and reached as a lower mip. A 2x2 upload becomes 4x4 with 2 mips, level 1;
            // 1x8 becomes 4x32 with 3 mips, level 2.
            shape.width *= 2;
            shape.height *= 2;
            ++shape.mipCount;
        }
    shape.level = shape.mipCount - 1;
    return shape;
}

// Uploads one level in three steps: fill the staging texture, unmap it, copy on the GPU. Returns
// false if the input is unusable, if staging or decoding fails, or if compressed data is larger
// than the destination level.
bool UploadD3D11LevelViaStaging(D3D11TextureManager& manager, const D3D11LevelUpload& upload)
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || upload.destination == nullptr || upload.data == nullptr || upload.width <= 0 || upload.height <= 0)
        return false;
    DXGI_FORMAT format = upload.stagingFormat;
    if (upload.gdiCompatible)
    {
        // The copy needs both textures in the same format family, and GDI-compatible ones are
        // BGRA, so the staging format follows. The conversion below then targets BGRA as well.
        if (format == DXGI_FORMAT_R8G8B8A8_UNORM)
            format = DXGI_FORMAT_B8G8R8A8_UNORM;
        else if (format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
            format = DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    }
    const TextureFormat source = upload.format;
    // Data that will be decoded counts as uncompressed from here on.
    const bool compressed = IsBlockCompressed(source) && !upload.decompress;
    const D3D11StagingShape shape = GetD3D11StagingShape(upload.width, upload.height, compressed, upload.decompress);
    ID3D11Texture2D* staging = manager.GetStagingTexture(shape.width, shape.height, shape.mipCount, format);
    if (staging == nullptr)
        return false;
    const UINT level = UINT(shape.level);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Staging textures are reused, so this can wait until the GPU has finished an earlier copy
    // from the same one.
    HRESULT hr = context->Map(staging, level, D3D11_MAP_WRITE, 0, &mapped);
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to map staging 2D texture w=%i h=%i d3dfmt=%i [%x]\n", shape.width, shape.height, int(format),
                       unsigned(hr));
        return false;
    }
    uint8_t* rows = static_cast<uint8_t*>(mapped.pData);
    const int pitch = int(mapped.RowPitch);
    const int width = upload.width;
    const int height = upload.height;
    const size_t imageSize = size_t(CalculateImageSize(width, height, source));
    bool ok = true;
    if (upload.decompress)
    {
        dynamic_array<uint8_t> decoded(kMemTempAlloc);
        int rowBytes = 0;
        ok = DecompressDXTForUpload(width, height, source, upload.data, imageSize, decoded, rowBytes, upload.usageMode, upload.colorSpace,
                                    upload.mipLevel);
        if (ok)
            for (int y = 0; y < height; ++y)
                std::memcpy(rows + size_t(y) * pitch, decoded.data() + size_t(y) * rowBytes, size_t(width) * 4);
    }
    else if (format == DXGI_FORMAT_R8G8B8A8_UNORM && source == kTexFormatR16)
        ExpandR16ToRGBA32(upload.data, rows, width, height, pitch, source);
    else if (!compressed && source != kTexFormatR16 && !IsHalfTextureFormat(source) && !IsFloatTextureFormat(source))
    {
        const bool rgba = format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        // The target follows the staging format; when that is neither RGBA nor BGRA, the source
        // format is kept.
        const TextureFormat target = rgba ? kTexFormatRGBA32 : bgra ? kTexFormatBGRA32 : source;
        ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, source), source, const_cast<uint8_t*>(upload.data));
        dynamic_array<uint8_t> temporary(kMemTempAlloc);
        int outRowBytes = 0;
        // When this conversion returns false, BlitImage converts the pixels into the mapped rows
        // instead.
        if (!ConvertImageForUpload(from, 0, target, upload.usageMode, upload.colorSpace, width, height, rows, pitch, temporary,
                                   outRowBytes))
        {
            ImageReference to(width, height, pitch, target, rows);
            to.BlitImage(from);
        }
    }
    else
    {
        // Compressed data is laid out in rows of 4x4 blocks. A 16x16 DXT1 level has 4 block rows
        // and 128 bytes, so 32 bytes a row; a height of 2 still counts as one row.
        const int blockRows = compressed ? std::max(1, (height + 3) / 4) : height;
        const size_t rowBytes = imageSize / size_t(blockRows);
        // One copy suffices when the mapped rows have no padding. Otherwise rows go one at a time,
        // limited to the pitch so that none runs into the next.
        if (imageSize == size_t(blockRows) * size_t(pitch))
            std::memcpy(rows, upload.data, imageSize);
        else
            for (int y = 0; y < blockRows; ++y)
                std::memcpy(rows + size_t(y) * pitch, upload.data + size_t(y) * rowBytes, std::min(rowBytes, size_t(pitch)));
    }
    // Unmapped even when decoding failed, since the cached texture must be usable for the next
    // upload, and the GPU cannot copy from a mapped one.
    context->Unmap(staging, level);
    if (!ok)
        return false;
    // A re-upload of another size goes into the old texture: what does not
    // fit its level is left out rather than written past it.
    UINT destinationWidth = UINT(width), destinationHeight = UINT(height);
    ID3D11Texture2D* texture = nullptr;
    // A destination that is not a 2D texture keeps the upload's own size as its limit, so it
    // counts as fitting.
    if (SUCCEEDED(upload.destination->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))))
    {
        D3D11_TEXTURE2D_DESC desc = {};
        texture->GetDesc(&desc);
        texture->Release();
        // Subresources number all mips of one slice before the next. With 5 mips, subresource 7 is
        // mip 2 of slice 1, and a width of 256 shrinks to 64 there.
        const UINT mip = desc.MipLevels != 0 ? upload.subresource % desc.MipLevels : 0;
        destinationWidth = std::max(desc.Width >> mip, 1u);
        destinationHeight = std::max(desc.Height >> mip, 1u);
    }
    const bool fits = UINT(width) <= destinationWidth && UINT(height) <= destinationHeight;
    // A box is needed when the staging level is larger than what may be written: a decoded upload
    // padded to 4x4, or one too big for the destination. Otherwise the whole level is copied.
    if (upload.decompress || !fits)
    {
        if (!fits && compressed)
            return false; // a compressed box must cover whole blocks
        const D3D11_BOX box = {0, 0, 0, std::min(UINT(width), destinationWidth), std::min(UINT(height), destinationHeight), 1};
        context->CopySubresourceRegion(upload.destination, upload.subresource, 0, 0, 0, staging, level, &box);
    }
    else
        context->CopySubresourceRegion(upload.destination, upload.subresource, 0, 0, 0, staging, level, nullptr);
    return true;
}
