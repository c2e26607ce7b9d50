// Direct3D 11 layer: tiled 2D textures and tile pools, emulated. vkd3d
// offers no tiled resources here, so a tiled texture is a committed texture
// and a tile pool is CPU memory: whenever what a tile shows changes (its
// mapping, or the pool tile it maps), the tile's texels are copied into the
// texture; a null tile, or one mapped to a pool tile never written, is zero.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "External/D3D11/D3D11Internal.h"

namespace d3d11layer
{
namespace
{
constexpr UINT kTileBytes = D3D11_2_TILED_RESOURCE_TILE_SIZE_IN_BYTES;

const uint8_t* ZeroTile()
{
    static const std::vector<uint8_t> zeros(kTileBytes, 0);
    return zeros.data();
}

TiledTexture* TiledOf(ID3D11Resource* resource)
{
    ResourceCore* core = CoreOf(resource);
    return core != nullptr ? core->tiled : nullptr;
}

// Standard tiles are numbered first, level by level, and the single packed tile, if there is one,
// comes last. An index at or above this count is thus the packed tile.
UINT StandardTiles(const TiledTexture& tiled) { return tiled.tileCount - tiled.packedTiles; }

UINT MipExtent(UINT64 size, UINT mip) { return std::max<UINT>(1, UINT(size >> mip)); }

void RemoveUser(TilePool& pool, TiledTexture* tiled)
{
    pool.users.erase(std::remove(pool.users.begin(), pool.users.end(), tiled), pool.users.end());
}
} // namespace

HRESULT Context::InitialiseTiles(ResourceCore& core)
{
    const UINT block = IsBlockCompressed(core.format) ? 4 : 1;
    // Bytes per block come from the row layout, not a format table. A BC1 level 1024 texels wide
    // has 256 blocks and 2048 row bytes, so 8 bytes each.
    const UINT64 blocksWide = (core.footprints[0].Footprint.Width + block - 1) / block;
    const UINT64 blockBytes = blocksWide != 0 ? core.rowSizes[0] / blocksWide : 0;
    // The standard tile shapes: 64 KB of elements, in blocks.
    UINT wide = 0;
    UINT high = 0;
    // Each shape multiplies out to 65536 bytes, for example 128 x 64 x 8. For BC1 that is 512 x
    // 256 texels once scaled by the block size of 4. Other block sizes are refused.
    switch (blockBytes)
    {
    case 1: wide = 256, high = 256; break;
    case 2: wide = 256, high = 128; break;
    case 4: wide = 128, high = 128; break;
    case 8: wide = 128, high = 64; break;
    case 16: wide = 64, high = 64; break;
    default: return E_INVALIDARG;
    }
    auto tiled = std::make_unique<TiledTexture>();
    tiled->core = &core;
    tiled->tileWidth = wide * block;
    tiled->tileHeight = high * block;
    tiled->blockSize = block;
    tiled->blockBytes = UINT(blockBytes);
    const UINT mips = core.desc12.MipLevels;
    UINT tiles = 0;
    for (UINT mip = 0; mip < mips; ++mip)
    {
        const UINT width = MipExtent(core.desc12.Width, mip);
        const UINT height = MipExtent(core.desc12.Height, mip);
        // Tier 1: a level smaller than one tile in either direction is
        // packed, and so are all after it.
        if (width < tiled->tileWidth || height < tiled->tileHeight)
            break;
        // Partial tiles at the right and bottom edges count as whole ones. A 1024 x 1024 texture
        // with 4-byte texels and 11 levels has 128 x 128 tiles: levels 0 to 3 take 64, 16, 4 and
        // 1, starting at 0, 64, 80 and 84.
        tiled->widthInTiles.push_back((width + tiled->tileWidth - 1) / tiled->tileWidth);
        tiled->heightInTiles.push_back((height + tiled->tileHeight - 1) / tiled->tileHeight);
        tiled->firstTile.push_back(tiles);
        tiles += tiled->widthInTiles.back() * tiled->heightInTiles.back();
        ++tiled->standardMips;
    }
    tiled->packedMips = mips - tiled->standardMips;
    // All packed levels share one tile, whatever their number. In the 1024 x 1024 example levels 4
    // to 10 are packed, so the packed tile is 85 and tileCount is 86.
    tiled->packedTiles = tiled->packedMips > 0 ? 1 : 0;
    tiled->tileCount = tiles + tiled->packedTiles;
    // mapping is what the caller asked for; shownTile and shownWrite record what the texture holds
    // now. RefreshTiles compares them to decide what to upload.
    tiled->mapping.assign(tiled->tileCount, TiledTexture::kNull);
    tiled->shownTile.assign(tiled->tileCount, TiledTexture::kNull);
    tiled->shownWrite.assign(tiled->tileCount, 0);
    core.tiled = tiled.release();

    // Every tile starts null: the texture starts zero.
    for (UINT mip = 0; mip < mips; ++mip)
    {
        const UINT64 bytes = core.rowSizes[mip] * core.rowCounts[mip];
        std::vector<uint8_t> zeros(size_t(bytes), 0);
        HRESULT hr = Upload(core, mip, nullptr, zeros.data(), UINT(core.rowSizes[mip]), UINT(bytes));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Expects core.tiled to be set. The texture leaves the pool's user list before the pool reference
// is dropped, as that may free the pool, and before the delete, as the list holds plain pointers.
void Context::ReleaseTiles(ResourceCore& core)
{
    TiledTexture* tiled = core.tiled;
    core.tiled = nullptr;
    if (tiled->pool != nullptr)
    {
        RemoveUser(*tiled->pool->core.tilePool, tiled);
        tiled->pool->BindRelease();
    }
    delete tiled;
}

// The pool must be non-null and differ from the current one, whose reference is dropped before the
// new one is taken; both callers check this. shownTile is left alone, so that RefreshTiles still
// knows what the texture displays.
void Context::SetTilePool(TiledTexture& tiled, Buffer* pool)
{
    // A texture maps one pool at a time: moving to another unmaps all.
    if (tiled.pool != nullptr)
    {
        RemoveUser(*tiled.pool->core.tilePool, &tiled);
        tiled.pool->BindRelease();
    }
    std::fill(tiled.mapping.begin(), tiled.mapping.end(), TiledTexture::kNull);
    pool->BindAddRef();
    pool->core.tilePool->users.push_back(&tiled);
    tiled.pool = pool;
}

// Turns a start and a size into overall tile indices, appended in the order in which callers match
// mappings or tile data to them.
bool Context::RegionTiles(const TiledTexture& tiled, const D3D11_TILED_RESOURCE_COORDINATE& start, const D3D11_TILE_REGION_SIZE& size,
                          std::vector<UINT>& tiles)
{
    UINT first = 0;
    if (start.Subresource < tiled.standardMips)
    {
        const UINT wide = tiled.widthInTiles[start.Subresource];
        const UINT high = tiled.heightInTiles[start.Subresource];
        if (start.X >= wide || start.Y >= high || start.Z != 0)
            return false;
        if (size.bUseBox)
        {
            if (size.Width == 0 || size.Height == 0 || size.Depth > 1 || start.X + size.Width > wide || start.Y + size.Height > high)
                return false;
            // Row by row within the level: in a level 8 tiles wide that starts at tile 0, a 2 x 2
            // box at (1, 1) gives 9, 10, 17 and 18.
            for (UINT y = 0; y < size.Height; ++y)
                for (UINT x = 0; x < size.Width; ++x)
                    tiles.push_back(tiled.firstTile[start.Subresource] + (start.Y + y) * wide + start.X + x);
            return true;
        }
        first = tiled.firstTile[start.Subresource] + start.Y * wide + start.X;
    }
    else
    {
        // The packed levels' tiles, counted from the first.
        if (start.Subresource >= tiled.standardMips + tiled.packedMips || size.bUseBox || start.X >= tiled.packedTiles)
            return false;
        first = StandardTiles(tiled) + start.X;
    }
    // Without a box the tiles run on in order, across rows and levels.
    if (size.NumTiles == 0 || UINT64(first) + size.NumTiles > tiled.tileCount)
        return false;
    for (UINT i = 0; i < size.NumTiles; ++i)
        tiles.push_back(first + i);
    return true;
}

HRESULT Context::RefreshTiles(TiledTexture& tiled, const std::vector<UINT>& tiles)
{
    ResourceCore& core = *tiled.core;
    const TilePool* pool = tiled.pool != nullptr ? tiled.pool->core.tilePool : nullptr;
    const UINT rowPitch = tiled.tileWidth / tiled.blockSize * tiled.blockBytes;
    for (UINT tile : tiles)
    {
        uint32_t poolTile = tiled.mapping[tile];
        // Stamp 0 means that the pool tile holds no data, so a standard tile mapped to it is
        // treated as null. Moving from null to such a pool tile therefore uploads nothing.
        uint64_t write = poolTile != TiledTexture::kNull && pool != nullptr && poolTile < pool->TileCount() ? pool->writes[poolTile] : 0;
        if (write == 0)
            poolTile = TiledTexture::kNull;
        if (tile >= StandardTiles(tiled))
        {
            // The packed levels keep what UpdateSubresource wrote while
            // mapped; unmapped, they read zero.
            if (tiled.mapping[tile] == TiledTexture::kNull && tiled.shownTile[tile] != TiledTexture::kNull)
                for (UINT mip = tiled.standardMips; mip < tiled.standardMips + tiled.packedMips; ++mip)
                {
                    const UINT64 bytes = core.rowSizes[mip] * core.rowCounts[mip];
                    std::vector<uint8_t> zeros(size_t(bytes), 0);
                    HRESULT hr = Upload(core, mip, nullptr, zeros.data(), UINT(core.rowSizes[mip]), UINT(bytes));
                    if (FAILED(hr))
                        return hr;
                }
            // The raw mapping is stored here, even for a pool tile with stamp 0, since the packed
            // levels' texels live in the texture and not in the pool. The zero fill above runs
            // when a mapped packed tile becomes null.
            tiled.shownTile[tile] = tiled.mapping[tile];
            continue;
        }
        // The stamp matters as well as the tile number: UpdateTiles can rewrite a pool tile while
        // the mapping stays the same.
        if (poolTile == tiled.shownTile[tile] && write == tiled.shownWrite[tile])
            continue;
        // Finds the last standard level that starts at or before this tile. With starts 0, 64, 80
        // and 84, tile 70 is index 6 of level 1, which is 4 tiles wide, so x is 256 and y is 128.
        UINT mip = 0;
        while (mip + 1 < tiled.standardMips && tile >= tiled.firstTile[mip + 1])
            ++mip;
        const UINT index = tile - tiled.firstTile[mip];
        const UINT x = index % tiled.widthInTiles[mip] * tiled.tileWidth;
        const UINT y = index / tiled.widthInTiles[mip] * tiled.tileHeight;
        // Edge tiles are cut to the level's size: in a level 300 texels wide with 128-texel tiles,
        // the third covers 256 to 300. rowPitch still spans a full tile, as the pool stores whole
        // tiles.
        const D3D11_BOX box = {x,
                               y,
                               0,
                               std::min(x + tiled.tileWidth, MipExtent(core.desc12.Width, mip)),
                               std::min(y + tiled.tileHeight, MipExtent(core.desc12.Height, mip)),
                               1};
        const uint8_t* texels = poolTile != TiledTexture::kNull ? pool->bytes.data() + UINT64(poolTile) * kTileBytes : ZeroTile();
        HRESULT hr = Upload(core, mip, &box, texels, rowPitch, kTileBytes);
        if (FAILED(hr))
            return hr;
        // Recorded after the upload has succeeded, so a failed tile still counts as out of date
        // the next time it is listed.
        tiled.shownTile[tile] = poolTile;
        tiled.shownWrite[tile] = write;
    }
    return S_OK;
}

HRESULT Context::UpdateTileMappings(ID3D11Resource* tiledResource, UINT regionCount, const D3D11_TILED_RESOURCE_COORDINATE* regionStarts,
                                    const D3D11_TILE_REGION_SIZE* regionSizes, ID3D11Buffer* tilePool, UINT rangeCount,
                                    const UINT* rangeFlags, const UINT* poolStartOffsets, const UINT* rangeTileCounts, UINT)
{
    TiledTexture* tiled = TiledOf(tiledResource);
    auto* pool = static_cast<Buffer*>(tilePool);
    if (tiled == nullptr || (pool != nullptr && pool->core.tilePool == nullptr))
        return E_INVALIDARG;
    std::lock_guard lock(m_Mutex);
    std::vector<UINT> tiles;
    if (regionStarts == nullptr)
    {
        // From the first tile: the whole texture without sizes.
        const D3D11_TILED_RESOURCE_COORDINATE origin = {0, 0, 0, 0};
        const D3D11_TILE_REGION_SIZE whole = {tiled->tileCount, FALSE, 0, 0, 0};
        if (!RegionTiles(*tiled, origin, regionSizes != nullptr ? regionSizes[0] : whole, tiles))
            return E_INVALIDARG;
    }
    else
        for (UINT r = 0; r < regionCount; ++r)
        {
            const D3D11_TILE_REGION_SIZE one = {1, FALSE, 0, 0, 0};
            if (!RegionTiles(*tiled, regionStarts[r], regionSizes != nullptr ? regionSizes[r] : one, tiles))
                return E_INVALIDARG;
        }

    // What each tile of the regions becomes, checked before any changes.
    constexpr uint32_t kSkip = TiledTexture::kNull - 1;
    // Without a pool the count is 0, so just null and skip ranges pass the check below, and the
    // texture keeps the pool it has.
    const UINT poolTiles = pool != nullptr ? pool->core.tilePool->TileCount() : 0;
    std::vector<uint32_t> values;
    values.reserve(tiles.size());
    // Ranges are laid over the tile list one after another. Counts 2 and 3, offsets 10 and 0, with
    // the second range null, give 10, 11, null, null, null. Ranges beyond the last tile are
    // ignored.
    for (UINT r = 0; r < rangeCount && values.size() < tiles.size(); ++r)
    {
        const UINT flag = rangeFlags != nullptr ? rangeFlags[r] : 0;
        // One range without counts covers every tile of the regions.
        const size_t count = rangeTileCounts != nullptr ? rangeTileCounts[r] : rangeCount == 1 ? tiles.size() : 1;
        const UINT offset = poolStartOffsets != nullptr ? poolStartOffsets[r] : 0;
        for (size_t i = 0; i < count && values.size() < tiles.size(); ++i)
        {
            if (flag & D3D11_TILE_RANGE_SKIP)
                values.push_back(kSkip);
            else if (flag & D3D11_TILE_RANGE_NULL)
                values.push_back(TiledTexture::kNull);
            else
            {
                // A reused tile repeats the offset for the whole range; otherwise the index rises
                // by one per tile. The 64-bit sum keeps a very large offset from wrapping to a
                // small valid index.
                const UINT64 poolTile = (flag & D3D11_TILE_RANGE_REUSE_SINGLE_TILE) ? offset : UINT64(offset) + i;
                if (poolTile >= poolTiles)
                    return E_INVALIDARG;
                values.push_back(uint32_t(poolTile));
            }
        }
    }
    std::vector<UINT> changed;
    if (pool != nullptr && pool != tiled->pool)
    {
        // SetTilePool nulls the mappings, so the tiles that were mapped have to be listed before
        // it runs.
        for (UINT tile = 0; tile < tiled->tileCount; ++tile)
            if (tiled->mapping[tile] != TiledTexture::kNull)
                changed.push_back(tile);
        SetTilePool(*tiled, pool);
    }
    // Tiles past the ranges keep their mappings.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != kSkip && tiled->mapping[tiles[i]] != values[i])
        {
            tiled->mapping[tiles[i]] = values[i];
            changed.push_back(tiles[i]);
        }
    return RefreshTiles(*tiled, changed);
}

// Both regions share one size and pair up by position. When the source has a pool the destination
// moves to it, since the copied indices mean nothing in another pool; without one the copied
// mappings are all null and the destination keeps its own pool.
HRESULT Context::CopyTileMappings(ID3D11Resource* destination, const D3D11_TILED_RESOURCE_COORDINATE* destinationStart,
                                  ID3D11Resource* source, const D3D11_TILED_RESOURCE_COORDINATE* sourceStart,
                                  const D3D11_TILE_REGION_SIZE* size, UINT)
{
    TiledTexture* to = TiledOf(destination);
    TiledTexture* from = TiledOf(source);
    if (to == nullptr || from == nullptr || destinationStart == nullptr || sourceStart == nullptr || size == nullptr)
        return E_INVALIDARG;
    std::lock_guard lock(m_Mutex);
    std::vector<UINT> toTiles;
    std::vector<UINT> fromTiles;
    if (!RegionTiles(*to, *destinationStart, *size, toTiles) || !RegionTiles(*from, *sourceStart, *size, fromTiles) ||
        toTiles.size() != fromTiles.size())
        return E_INVALIDARG;
    // Read first: the regions may overlap in one texture.
    std::vector<uint32_t> values(fromTiles.size());
    for (size_t i = 0; i < fromTiles.size(); ++i)
        values[i] = from->mapping[fromTiles[i]];
    std::vector<UINT> changed;
    if (from->pool != nullptr && from->pool != to->pool)
    {
        for (UINT tile = 0; tile < to->tileCount; ++tile)
            if (to->mapping[tile] != TiledTexture::kNull)
                changed.push_back(tile);
        SetTilePool(*to, from->pool);
    }
    for (size_t i = 0; i < toTiles.size(); ++i)
        if (to->mapping[toTiles[i]] != values[i])
        {
            to->mapping[toTiles[i]] = values[i];
            changed.push_back(toTiles[i]);
        }
    return RefreshTiles(*to, changed);
}

// Takes whole 64 KB tiles of data in RegionTiles order, writes them to pool memory and leaves the
// textures to ShowPoolWrites. Bad arguments or a texture without a pool return silently, as there
// is no result to report through.
void Context::UpdateTiles(ID3D11Resource* destination, const D3D11_TILED_RESOURCE_COORDINATE* start, const D3D11_TILE_REGION_SIZE* size,
                          const void* data, UINT)
{
    TiledTexture* tiled = TiledOf(destination);
    if (tiled == nullptr || start == nullptr || size == nullptr || data == nullptr)
        return;
    std::lock_guard lock(m_Mutex);
    std::vector<UINT> tiles;
    if (tiled->pool == nullptr || !RegionTiles(*tiled, *start, *size, tiles))
        return;
    // Writes reach the pool tiles mapped there (null tiles drop theirs), and
    // every tile of every texture that maps one of those shows the change.
    TilePool& pool = *tiled->pool->core.tilePool;
    std::vector<bool> written(pool.TileCount(), false);
    bool any = false;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const uint32_t poolTile = tiled->mapping[tiles[i]];
        if (tiles[i] >= StandardTiles(*tiled) || poolTile == TiledTexture::kNull || poolTile >= pool.TileCount())
            continue;
        // The source offset follows the position in the region, so a skipped tile's data is
        // stepped over: with the second of three tiles null, the third still reads from byte
        // 131072.
        std::memcpy(pool.bytes.data() + UINT64(poolTile) * kTileBytes, static_cast<const uint8_t*>(data) + i * kTileBytes, kTileBytes);
        // The counter is raised before it is stored, as RefreshTiles reads stamp 0 as never
        // written.
        pool.writes[poolTile] = ++pool.lastWrite;
        written[poolTile] = true;
        any = true;
    }
    if (any)
        ShowPoolWrites(pool, written);
}

// Expects bytes and stamps to be updated already, because RefreshTiles reads both. One texture may
// show a pool tile in several places. Packed tiles are left out, since they do not display pool
// memory.
void Context::ShowPoolWrites(TilePool& pool, const std::vector<bool>& written)
{
    for (TiledTexture* user : pool.users)
    {
        std::vector<UINT> showing;
        for (UINT tile = 0; tile < StandardTiles(*user); ++tile)
            if (user->mapping[tile] != TiledTexture::kNull && user->mapping[tile] < written.size() && written[user->mapping[tile]])
                showing.push_back(tile);
        RefreshTiles(*user, showing);
    }
}

// Needs mip below standardMips, which UpdateTiled checks, as firstTile and widthInTiles have no
// entries for packed levels. The data goes to the pool and reaches the texture through
// ShowPoolWrites.
void Context::WriteTiledLevel(TiledTexture& tiled, UINT mip, const D3D11_BOX* box, const void* data, UINT rowPitch)
{
    const ResourceCore& core = *tiled.core;
    const UINT width = MipExtent(core.desc12.Width, mip);
    const UINT height = MipExtent(core.desc12.Height, mip);
    const D3D11_BOX whole = {0, 0, 0, width, height, 1};
    const D3D11_BOX& region = box != nullptr ? *box : whole;
    if (tiled.pool == nullptr || data == nullptr || region.right <= region.left || region.bottom <= region.top || region.right > width ||
        region.bottom > height)
        return;
    // In blocks (texels for uncompressed formats).
    const UINT block = tiled.blockSize;
    // Left and top round down, right and bottom up, so blocks cut by the region count whole. With
    // 4-texel blocks, texels 4 to 10 become blocks 1 to 3, the end exclusive.
    const UINT left = region.left / block;
    const UINT top = region.top / block;
    const UINT right = (region.right + block - 1) / block;
    const UINT bottom = (region.bottom + block - 1) / block;
    if (rowPitch == 0)
        rowPitch = (right - left) * tiled.blockBytes;
    const UINT tileWide = tiled.tileWidth / block;
    const UINT tileHigh = tiled.tileHeight / block;
    const UINT tileRowBytes = tileWide * tiled.blockBytes;
    TilePool& pool = *tiled.pool->core.tilePool;
    std::vector<bool> written(pool.TileCount(), false);
    bool any = false;
    // Each row of the region, tile by tile; the parts in null tiles go.
    for (UINT y = top; y < bottom; ++y)
        for (UINT x = left; x < right; x = (x / tileWide + 1) * tileWide)
        {
            // x jumps to the next tile border each time, so one copy stays within one tile. With
            // 128-wide tiles, 100 to 300 splits into 100 to 128, 128 to 256 and 256 to 300.
            const UINT tile = tiled.firstTile[mip] + y / tileHigh * tiled.widthInTiles[mip] + x / tileWide;
            const uint32_t poolTile = tiled.mapping[tile];
            const UINT end = std::min(right, (x / tileWide + 1) * tileWide);
            if (poolTile == TiledTexture::kNull || poolTile >= pool.TileCount())
                continue;
            // At 4 bytes per texel and 128 x 128 tiles, texel (100, 130) falls in row 2 of its
            // tile, at byte 2 x 512 + 400 = 1424. The source offset is counted from the region's
            // corner instead.
            std::memcpy(pool.bytes.data() + UINT64(poolTile) * kTileBytes + UINT64(y % tileHigh) * tileRowBytes +
                            UINT64(x % tileWide) * tiled.blockBytes,
                        static_cast<const uint8_t*>(data) + UINT64(y - top) * rowPitch + UINT64(x - left) * tiled.blockBytes,
                        UINT64(end - x) * tiled.blockBytes);
            if (!written[poolTile])
                pool.writes[poolTile] = ++pool.lastWrite;
            written[poolTile] = true;
            any = true;
        }
    if (any)
        ShowPoolWrites(pool, written);
}

HRESULT Context::ResizeTilePool(ID3D11Buffer* tilePool, UINT64 newSizeInBytes)
{
    auto* pool = static_cast<Buffer*>(tilePool);
    if (pool == nullptr || pool->core.tilePool == nullptr || newSizeInBytes % kTileBytes != 0)
        return E_INVALIDARG;
    std::lock_guard lock(m_Mutex);
    TilePool& tiles = *pool->core.tilePool;
    // Pools only grow: a smaller size would take tiles textures may map.
    if (newSizeInBytes < tiles.bytes.size())
        return E_INVALIDARG;
    // Existing tiles keep their bytes and stamps, so no texture needs a refresh; new ones get
    // stamp 0 and read as zero until written. The storage may move, so no pointer into bytes may
    // be kept across this call.
    tiles.bytes.resize(size_t(newSizeInBytes), 0);
    tiles.writes.resize(size_t(newSizeInBytes / kTileBytes), 0);
    return S_OK;
}

// True means that the texture is tiled and the write has been dealt with, even if it was dropped
// for want of a mapping; false leaves it to the caller.
bool Context::UpdateTiled(ResourceCore& core, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch)
{
    TiledTexture* tiled = core.tiled;
    if (tiled == nullptr)
        return false;
    // Standard levels are written into the pool tiles they map; the packed
    // ones keep what they are given while their tile is mapped.
    if (subresource < tiled->standardMips)
        WriteTiledLevel(*tiled, subresource, box, data, rowPitch);
    else if (tiled->packedTiles > 0 && tiled->mapping[StandardTiles(*tiled)] != TiledTexture::kNull)
        Upload(core, subresource, box, data, rowPitch, 0);
    return true;
}

void Device::GetResourceTiling(ID3D11Resource* resource, UINT* tileCount, D3D11_PACKED_MIP_DESC* packedMips,
                               D3D11_TILE_SHAPE* standardTileShape, UINT* subresourceTilingCount, UINT firstSubresourceTiling,
                               D3D11_SUBRESOURCE_TILING* subresourceTilings)
{
    const TiledTexture* tiled = TiledOf(resource);
    if (tiled == nullptr)
    {
        // Not tiled: no tiles.
        if (tileCount != nullptr)
            *tileCount = 0;
        if (packedMips != nullptr)
            *packedMips = {};
        if (standardTileShape != nullptr)
            *standardTileShape = {};
        if (subresourceTilingCount != nullptr)
            *subresourceTilingCount = 0;
        return;
    }
    if (tileCount != nullptr)
        *tileCount = tiled->tileCount;
    if (packedMips != nullptr)
        *packedMips = {UINT8(tiled->standardMips), UINT8(tiled->packedMips), tiled->packedTiles,
                       tiled->packedTiles > 0 ? StandardTiles(*tiled) : 0};
    if (standardTileShape != nullptr)
        *standardTileShape = {tiled->tileWidth, tiled->tileHeight, 1};
    if (subresourceTilingCount == nullptr)
        return;
    const UINT levels = tiled->standardMips + tiled->packedMips;
    UINT written = 0;
    // The count is the array's capacity on entry and the number of entries written on return. For
    // 11 levels, a first of 9 and room for 8, two are written. Packed levels have no grid of their
    // own and carry the D3D11_PACKED_TILE marker.
    for (UINT mip = firstSubresourceTiling; mip < levels && written < *subresourceTilingCount && subresourceTilings != nullptr; ++mip)
        subresourceTilings[written++] =
            mip < tiled->standardMips
                ? D3D11_SUBRESOURCE_TILING{tiled->widthInTiles[mip], UINT16(tiled->heightInTiles[mip]), 1, tiled->firstTile[mip]}
                : D3D11_SUBRESOURCE_TILING{0, 0, 0, D3D11_PACKED_TILE};
    *subresourceTilingCount = written;
}
} // namespace d3d11layer
