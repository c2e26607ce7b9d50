/*
 * Creates tiled textures and tracks which of their tiles have memory of their own in a pool buffer
 * per texture. Create registers the texture record, points its tiles at the shared one and files
 * the pool under the texture id. UploadTile looks up both by that id, so it needs a Create before
 * it; it checks coordinates and data size, takes or reuses a pool tile, then writes. Release and
 * ReleaseAll give up pool buffers but leave the textures to their records.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SparseTextures.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"

namespace
{
// Direct3D 11 tiles have this fixed byte size; only their shape in texels changes with the format.
constexpr UINT kTileBytes = 65536;
constexpr uint32_t kInitialTiles = 16;

// The mip is checked before it indexes tilings, and negative coordinates are gone before the
// unsigned casts, where they would wrap. A level 3 tiles wide accepts x from 0 to 2.
bool TileInRange(const D3D11TilePool& pool, int x, int y, int mip)
{
    if (x < 0 || y < 0 || mip < 0 || mip >= pool.mipCount)
        return false;
    // The packed mips share their tiles: only their first one is addressed.
    if (mip >= pool.firstPackedMip)
        return x == 0 && y == 0;
    const D3D11_SUBRESOURCE_TILING& tiling = pool.tilings[size_t(mip)];
    return UINT(x) < tiling.WidthInTiles && UINT(y) < tiling.HeightInTiles;
}

// Rows (of blocks) in a level of the format.
int LevelRows(int width, int height, TextureFormat format)
{
    // A level of 128 bytes with 32 bytes a row has 4 rows. A row size of 0 answers 0 instead of
    // dividing by it.
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    return rowBytes > 0 ? CalculateImageSize(width, height, format) / rowBytes : 0;
}
} // namespace

SparseTextureInfo D3D11TilePools::Create(TextureID texture, TextureFormat format, int width, int height, int mipCount,
                                         TextureColorSpace colorSpace)
{
    // Also the answer when the device or context lacks the interface that tiled resources need.
    const SparseTextureInfo none = {1, 1};
    ID3D11Device2* device2 = GetD3D11Device2();
    ID3D11DeviceContext2* context2 = GetD3D11Context2();
    if (device2 == nullptr || context2 == nullptr)
        return none;
    const D3DUploadFormat& row = GetD3D11UploadFormat(format, GetD3D11FeatureLevel());
    // The sRGB variant is used only for colour spaces 1 and 2, and only where the format has one;
    // otherwise the linear format is taken without a message.
    const DXGI_FORMAT dxgi = (colorSpace == 1 || colorSpace == 2) && row.srgb != DXGI_FORMAT_UNKNOWN ? row.srgb : row.linear;

    D3D11_TEXTURE2D_DESC desc = {};
    // A negative int cast straight to UINT would become a huge size.
    desc.Width = UINT(std::max(width, 0));
    desc.Height = UINT(std::max(height, 0));
    desc.MipLevels = UINT(std::max(mipCount, 0));
    desc.ArraySize = 1;
    desc.Format = dxgi;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // A tiled texture is address space only: its tiles have no memory until they are mapped to a
    // pool.
    desc.MiscFlags = D3D11_RESOURCE_MISC_TILED;
    ID3D11Texture2D* tiled = nullptr;
    HRESULT hr = device2->CreateTexture2D(&desc, nullptr, &tiled);
    if (FAILED(hr) || tiled == nullptr)
    {
        printf_console("d3d11: failed to create sparse texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", int(texture), width, height,
                       mipCount, int(dxgi), unsigned(hr));
        return none;
    }
    SetD3D11DebugNameF(tiled, "SparseTexture-%d-%dx%d", int(texture), width, height);
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    viewDesc.Format = dxgi;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = UINT(mipCount);
    ID3D11ShaderResourceView* view = nullptr;
    // A failed view does not stop the creation; the texture is registered with a null view.
    hr = device2->CreateShaderResourceView(tiled, &viewDesc, &view);
    if (FAILED(hr))
    {
        printf_console("d3d11: failed to create sparse texture view id=%i [%x]\n", int(texture), unsigned(hr));
        view = nullptr;
    }
    SetD3D11DebugNameF(view, "SparseTexture-SRV-%d-%dx%d", int(texture), width, height);
    RegisterD3D11TextureRecord(texture, tiled, view, nullptr, false);

    D3D11TilePool record;
    UINT tileCount = 0;
    D3D11_PACKED_MIP_DESC packed = {};
    D3D11_TILE_SHAPE shape = {};
    UINT subresources = UINT(mipCount);
    record.tilings.resize(size_t(mipCount));
    // subresources goes in as the room in tilings. The standard mip count becomes the first packed
    // level: with 5 standard mips, levels 0 to 4 have their own tile grids and the levels from 5
    // on are packed together.
    device2->GetResourceTiling(tiled, &tileCount, &packed, &shape, &subresources, 0, record.tilings.data());
    record.firstPackedMip = packed.NumStandardMips;
    record.tileWidth = int(shape.WidthInTexels);
    record.tileHeight = int(shape.HeightInTexels);
    record.format = format;
    record.dxgiFormat = dxgi;
    record.width = width;
    record.height = height;
    record.mipCount = mipCount;
    record.capacity = kInitialTiles;
    // UploadTile starts its search at index 1 and so relies on this entry being present.
    record.mapped.push_back({0, 0, -1, 0});

    D3D11_BUFFER_DESC poolDesc = {};
    // 16 tiles of 65536 bytes make 1048576 bytes.
    poolDesc.ByteWidth = kInitialTiles * kTileBytes;
    poolDesc.Usage = D3D11_USAGE_DEFAULT;
    poolDesc.MiscFlags = D3D11_RESOURCE_MISC_TILE_POOL;
    hr = device2->CreateBuffer(&poolDesc, nullptr, &record.pool);
    // The record is kept even without a pool: the caller still gets the tile size, and UploadTile
    // then logs an error and returns.
    if (FAILED(hr) || record.pool == nullptr)
    {
        printf_console("d3d11: failed to create sparse texture tile pool id=%i [%x]\n", int(texture), unsigned(hr));
        record.pool = nullptr;
    }
    SetD3D11DebugNameF(record.pool, "SparseTexture-TilePool-%d", int(texture));
    if (record.pool != nullptr)
    {
        // Every tile reads the shared tile until it is uploaded.
        const UINT flag = D3D11_TILE_RANGE_REUSE_SINGLE_TILE, start = 0;
        // One region with null coordinates and size covers the whole texture. The reuse flag maps
        // all of it to pool tile 0 instead of to consecutive tiles.
        context2->UpdateTileMappings(tiled, 1, nullptr, nullptr, record.pool, 1, &flag, &start, nullptr, D3D11_TILE_MAPPING_NO_OVERWRITE);
    }
    const SparseTextureInfo info = {record.tileWidth, record.tileHeight};
    // Drops the pool of an earlier texture with this id, whose buffer pointer the assignment below
    // would otherwise overwrite unreleased. Null is passed because the record now holds the new
    // texture, and its fresh mappings must stay.
    Release(texture, nullptr);
    m_Pools[texture] = std::move(record);
    return info;
}

// All checks come before the first change to the pool, so a refused upload leaves the mappings as
// they were. Unknown ids and bad coordinates are logged; unsuitable data is dropped silently.
void D3D11TilePools::UploadTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch)
{
    ID3D11DeviceContext2* context2 = GetD3D11Context2();
    const D3D11TextureRecord* texRecord = FindD3D11TextureRecord(texture);
    if (texRecord == nullptr || texRecord->resource == nullptr)
    {
        ErrorString("Could not find texture for D3D11 sparse texture upload");
        return;
    }
    auto found = m_Pools.find(texture);
    if (found == m_Pools.end() || found->second.pool == nullptr || context2 == nullptr)
    {
        ErrorString("Could not find tile pool for D3D11 sparse texture");
        return;
    }
    D3D11TilePool& pool = found->second;
    // Scripts choose the coordinates: nothing outside the tile grid is mapped.
    if (!TileInRange(pool, tileX, tileY, mip))
    {
        ErrorString("Sparse texture tile out of range");
        return;
    }
    // The data must cover what the write reads.
    const bool packed = mip >= pool.firstPackedMip;
    // True when the texture was made as R8G8B8A8 although the engine's format is another one, so
    // the source pixels must be widened to four bytes.
    const bool expand = data != nullptr && pool.dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM && pool.format != kTexFormatRGBA32;
    const int sourceBpp = GetBytesFromTextureFormat(pool.format);
    std::vector<uint8_t> expanded;
    UINT pitch = UINT(rowPitch);
    if (data != nullptr)
    {
        if (dataSize <= 0 || rowPitch <= 0 || (expand && sourceBpp <= 0))
            return;
        if (expand)
        {
            // With 2-byte pixels, a rowPitch of 256 and 32768 bytes give 128 pixels by 128 rows,
            // which expand to 65536 bytes, exactly one tile.
            const int width = rowPitch / sourceBpp, rows = dataSize / rowPitch;
            expanded.resize(size_t(width) * 4 * size_t(rows));
            ExpandR16ToRGBA32(data, expanded.data(), width, rows, width * 4, pool.format, rowPitch);
            pitch = UINT(width) * 4;
        }
        const size_t available = expand ? expanded.size() : size_t(dataSize);
        const int mipWidth = std::max(1, pool.width >> mip), mipHeight = std::max(1, pool.height >> mip);
        const TextureFormat levelFormat = expand ? kTexFormatRGBA32 : pool.format;
        // UpdateTiles reads a full 64 KB tile without looking at a pitch. A packed level goes
        // through UpdateSubresource, which steps by pitch for each row, so its need is counted in
        // rows.
        const size_t needed = packed ? size_t(pitch) * size_t(LevelRows(mipWidth, mipHeight, levelFormat)) : size_t(kTileBytes);
        if (available < needed || (packed && pitch < UINT(GetRowBytesFromWidthAndFormat(mipWidth, levelFormat))))
            return;
    }

    // Skipping the first entry keeps the shared tile from being freed or removed.
    auto entry = std::find_if(pool.mapped.begin() + 1, pool.mapped.end(),
                              [&](const D3D11MappedTile& t) { return t.x == tileX && t.y == tileY && t.mip == mip; });
    D3D11_TILED_RESOURCE_COORDINATE start = {UINT(tileX), UINT(tileY), 0, UINT(mip)};
    D3D11_TILE_REGION_SIZE size = {1, FALSE, 0, 0, 0};
    if (data == nullptr)
    {
        // A tile that was not uploaded already reads the shared one, so there is nothing to undo.
        if (entry == pool.mapped.end())
            return;
        // The pool tile number is saved before the last entry overwrites this one. The order of
        // mapped carries no meaning, so this replaces shifting the rest; if the entry is itself
        // the last, it is copied onto itself and popped.
        pool.freeTiles.push_back(entry->poolTile);
        *entry = pool.mapped.back();
        pool.mapped.pop_back();
        // Goes back to tile 0 rather than to a null mapping, so the tile reads as it did before
        // its first upload.
        const UINT flag = D3D11_TILE_RANGE_REUSE_SINGLE_TILE, shared = 0;
        context2->UpdateTileMappings(texRecord->resource, 1, &start, &size, pool.pool, 1, &flag, &shared, nullptr, 0);
        return;
    }
    // A tile that is already mapped skips this block and keeps its pool tile; only its contents
    // are replaced.
    if (entry == pool.mapped.end())
    {
        uint32_t poolTile = 0;
        if (!pool.freeTiles.empty())
        {
            poolTile = pool.freeTiles.back();
            pool.freeTiles.pop_back();
        }
        else
        {
            // Counting starts at 1 because tile 0 is shared. At capacity 16, tiles 1 to 15 fit;
            // the next number, 16, first makes the pool grow to 32 tiles.
            poolTile = ++pool.lastTile;
            if (poolTile >= pool.capacity)
            {
                if (FAILED(context2->ResizeTilePool(pool.pool, uint64_t(pool.capacity) * 2 * kTileBytes)))
                {
                    // Gives the number back so that a later upload can ask for the same tile
                    // again.
                    --pool.lastTile;
                    return;
                }
                pool.capacity *= 2;
            }
        }
        const UINT flag = D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
        context2->UpdateTileMappings(texRecord->resource, 1, &start, &size, pool.pool, 1, &flag, &poolTile, nullptr,
                                     D3D11_TILE_MAPPING_NO_OVERWRITE);
        pool.mapped.push_back({tileX, tileY, mip, poolTile});
    }
    const uint8_t* bytes = expand ? expanded.data() : data;
    if (!packed)
        context2->UpdateTiles(texRecord->resource, &start, &size, bytes, 0);
    else
        context2->UpdateSubresource(texRecord->resource, UINT(mip), nullptr, bytes, pitch, 0);
}

// With a resource, its mappings are cleared before the pool they point into is released. A null
// resource only drops the pool, and an unknown id does nothing.
void D3D11TilePools::Release(TextureID texture, ID3D11Resource* resource)
{
    auto found = m_Pools.find(texture);
    if (found == m_Pools.end())
        return;
    if (resource != nullptr)
        if (ID3D11DeviceContext2* context2 = GetD3D11Context2())
        {
            const UINT flag = D3D11_TILE_RANGE_NULL;
            context2->UpdateTileMappings(resource, 1, nullptr, nullptr, nullptr, 1, &flag, nullptr, nullptr, 0);
        }
    ReleaseD3D11Object(found->second.pool);
    m_Pools.erase(found);
}

// Leaves tile mappings alone, unlike Release. The destructor ends here too, and a second call
// finds an empty map.
void D3D11TilePools::ReleaseAll()
{
    for (auto& entry : m_Pools)
        ReleaseD3D11Object(entry.second.pool);
    m_Pools.clear();
}

// The pointer leads into the map, so it must not be kept past Release or ReleaseAll.
const D3D11TilePool* D3D11TilePools::Find(TextureID texture) const
{
    auto found = m_Pools.find(texture);
    return found != m_Pools.end() ? &found->second : nullptr;
}
