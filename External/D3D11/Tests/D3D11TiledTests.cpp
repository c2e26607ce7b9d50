// The Direct3D 11 layer's 11.1 and 11.2 interfaces on lavapipe, and its
// emulated tiled textures read back on real pixels: mapped tiles show their
// pool tile, unmapped ones zero, aliased tiles each other's writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/D3D11/Tests/D3D11TestDevice.h"
#include "External/D3D12/ComRef.h"

namespace
{
// Bytes in one tile, of a texture or of a pool. At 4 bytes a texel, 128 x 128 texels fill it
// exactly: 128 * 128 * 4 = 65536. Pool sizes below are multiples of it.
constexpr UINT kTile = 65536;

// Writes straight to `out.p` without releasing what was there, so `out` must come in empty; the
// reference QueryInterface adds is then the ComRef's to release. The assertions return from this
// function alone, hence the ASSERT_NO_FATAL_FAILURE around the calls.
template<class Interface>
void Query(IUnknown* object, const IID& iid, ComRef<Interface>& out)
{
    ASSERT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out.p)), S_OK);
    ASSERT_NE(out.p, nullptr);
}

// Each test starts with a texture that has no tile mapped and a pool nothing was written to. Map
// ties a texture tile to a pool tile, Write fills the pool tile through the texture, and
// ExpectTiles reads level 0 back and checks every texel. Tiles are addressed by column and row,
// not by texel.
class D3D11TiledTest : public ::testing::Test
{
protected:
    // 200 x 150 RGBA8: 128 x 128 tiles, so level 0 is 2 x 2 tiles with
    // partial ones at the right and bottom, and levels 1 on are packed.
    static constexpr UINT kWidth = 200;
    static constexpr UINT kHeight = 150;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CreateLavapipeTestDevice(m_Device, m_Context));
        ASSERT_NO_FATAL_FAILURE(Query(m_Device.p, IID_ID3D11Device2, m_Device2));
        ASSERT_NO_FATAL_FAILURE(Query(m_Context.p, IID_ID3D11DeviceContext2, m_Context2));
        // MipLevels 0 asks for the full chain. GetDesc below then puts the real count into m_Desc,
        // 8 levels for 200 x 150 (200, 100, 50, 25, 12, 6, 3, 1 wide), and Read and the refusal
        // tests start from that description.
        m_Desc = {kWidth,
                  kHeight,
                  0,
                  1,
                  DXGI_FORMAT_R8G8B8A8_UNORM,
                  {1, 0},
                  D3D11_USAGE_DEFAULT,
                  D3D11_BIND_SHADER_RESOURCE,
                  0,
                  D3D11_RESOURCE_MISC_TILED};
        ASSERT_EQ(m_Device->CreateTexture2D(&m_Desc, nullptr, &m_Texture.p), S_OK);
        m_Texture->GetDesc(&m_Desc);
        // 16 tiles, 1 MiB: the pool tile indices that can be mapped are 0 to 15 until the pool is
        // resized.
        D3D11_BUFFER_DESC poolDesc = {16 * kTile, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&poolDesc, nullptr, &m_Pool.p), S_OK);
    }

    // One tile's texels: each names its tile's mark and its place in it.
    static std::vector<uint8_t> TileOf(uint8_t mark)
    {
        // A whole tile even for the partial ones at the edges, of which level 0 shows only the
        // first 72 columns (200 - 128) or 22 rows (150 - 128).
        std::vector<uint8_t> bytes(kTile);
        for (UINT y = 0; y < 128; ++y)
            for (UINT x = 0; x < 128; ++x)
            {
                uint8_t* texel = &bytes[(y * 128 + x) * 4];
                texel[0] = uint8_t(x), texel[1] = uint8_t(y), texel[2] = mark, texel[3] = 0xff;
            }
        return bytes;
    }
    // The texel TileOf wrote, read as a little-endian value, so red is the lowest byte.
    // Coordinates are taken within the tile, which makes aliased tiles compare equal wherever they
    // lie: mark 0x11 at (130, 5) gives 0xff110502. Mark 0 means a tile never written or not
    // mapped, where alpha is zero too, so no test can write with it.
    static uint32_t Expected(uint8_t mark, UINT x, UINT y)
    {
        return mark == 0 ? 0u : 0xff000000u | uint32_t(mark) << 16 | (y % 128) << 8 | (x % 128);
    }

    // Maps one tile and hands back the layer's result, so that refusals can be tested as well.
    // Flag 0 is a plain range starting at `poolTile`; with D3D11_TILE_RANGE_NULL the tile is
    // unmapped, and the pool may be null. The null range sizes leave the single range to cover the
    // whole region, here one tile.
    HRESULT Map(UINT x, UINT y, UINT mip, UINT flag, UINT poolTile, ID3D11Buffer* pool)
    {
        const D3D11_TILED_RESOURCE_COORDINATE start = {x, y, 0, mip};
        const D3D11_TILE_REGION_SIZE size = {1, FALSE, 0, 0, 0};
        return m_Context2->UpdateTileMappings(m_Texture.p, 1, &start, &size, pool, 1, &flag, &poolTile, nullptr, 0);
    }
    // Level 0 only. UpdateTiles returns nothing, so whether a write arrived or was dropped shows
    // only in a later read.
    void Write(UINT x, UINT y, uint8_t mark)
    {
        const D3D11_TILED_RESOURCE_COORDINATE start = {x, y, 0, 0};
        const D3D11_TILE_REGION_SIZE size = {1, FALSE, 0, 0, 0};
        const std::vector<uint8_t> tile = TileOf(mark);
        m_Context2->UpdateTiles(m_Texture.p, &start, &size, tile.data(), 0);
    }

    // Level `mip` of the texture, a texel a value.
    std::vector<uint32_t> Read(UINT mip)
    {
        ComRef<ID3D11Texture2D> staging;
        D3D11_TEXTURE2D_DESC desc = m_Desc;
        // A staging texture cannot be tiled, and CopyToReadableStaging changes only the usage,
        // bind and CPU access fields, so the tiled flag has to go here.
        desc.MiscFlags = 0;
        EXPECT_NO_FATAL_FAILURE(CopyToReadableStaging(m_Device.p, m_Context.p, m_Texture.p, desc, staging));
        // ASSERT macros need a void function, so failures are recorded with EXPECT and an empty
        // vector is returned. Callers compare the size or the whole vector before they index into
        // it.
        if (staging.p == nullptr)
            return {};
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With a single array slice the subresource index is the mip level. A read map without
        // flags waits until the copy is done.
        EXPECT_EQ(m_Context->Map(staging.p, mip, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData == nullptr)
            return {};
        const UINT width = std::max(1u, kWidth >> mip);
        const UINT height = std::max(1u, kHeight >> mip);
        std::vector<uint32_t> texels(width * height);
        // Row by row, since RowPitch may be larger than the width * 4 bytes of a row; the result
        // is tightly packed.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&texels[y * width], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, width * 4);
        m_Context->Unmap(staging.p, mip);
        return texels;
    }
    // Level 0 shows the marks of its four tiles (0: zero).
    void ExpectTiles(const uint8_t (&marks)[2][2])
    {
        const std::vector<uint32_t> texels = Read(0);
        ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
        for (UINT y = 0; y < kHeight; ++y)
            for (UINT x = 0; x < kWidth; ++x)
                ASSERT_EQ(texels[y * kWidth + x], Expected(marks[y / 128][x / 128], x, y)) << x << "," << y;
    }

    // Members go in reverse order, so the pool and the texture are released before the contexts
    // and the device.
    ComRef<ID3D11Device> m_Device;
    ComRef<ID3D11DeviceContext> m_Context;
    ComRef<ID3D11Device2> m_Device2;
    ComRef<ID3D11DeviceContext2> m_Context2;
    D3D11_TEXTURE2D_DESC m_Desc = {};
    ComRef<ID3D11Texture2D> m_Texture;
    ComRef<ID3D11Buffer> m_Pool;
};
} // namespace

TEST(D3D11Interfaces, TheElevenOneAndElevenTwoInterfacesAreTheDeviceAndContextAtElevenZerosLimits)
{
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;
    ASSERT_NO_FATAL_FAILURE(CreateLavapipeTestDevice(device, context));
    ComRef<ID3D11Device1> device1;
    ComRef<ID3D11Device2> device2;
    ComRef<ID3D11DeviceContext1> context1;
    ComRef<ID3D11DeviceContext2> context2;
    ASSERT_NO_FATAL_FAILURE(Query(device.p, IID_ID3D11Device1, device1));
    ASSERT_NO_FATAL_FAILURE(Query(device.p, IID_ID3D11Device2, device2));
    ASSERT_NO_FATAL_FAILURE(Query(context.p, IID_ID3D11DeviceContext1, context1));
    ASSERT_NO_FATAL_FAILURE(Query(context.p, IID_ID3D11DeviceContext2, context2));
    // Same address after the cast to the base interface: the newer interface is the device itself,
    // not a wrapper around it.
    EXPECT_EQ(static_cast<ID3D11Device*>(device2.p), device.p);
    ComRef<ID3D11DeviceContext2> immediate;
    device2->GetImmediateContext2(&immediate.p);
    EXPECT_EQ(immediate.p, context2.p);
    EXPECT_EQ(device2->GetFeatureLevel(), D3D_FEATURE_LEVEL_11_0);

    D3D11_FEATURE_DATA_D3D11_OPTIONS1 options1 = {};
    ASSERT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1)), S_OK);
    EXPECT_EQ(options1.TiledResourcesTier, D3D11_TILED_RESOURCES_TIER_1);
    EXPECT_FALSE(options1.MinMaxFiltering);
    D3D11_FEATURE_DATA_THREADING threading = {};
    ASSERT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_THREADING, &threading, sizeof(threading)), S_OK);
    EXPECT_TRUE(threading.DriverConcurrentCreates);
    EXPECT_FALSE(threading.DriverCommandLists);
    // A size that is not the feature's, and a feature not answered.
    EXPECT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS1, &options1, sizeof(options1) - 4), E_INVALIDARG);
    EXPECT_EQ(device->CheckFeatureSupport(D3D11_FEATURE_ARCHITECTURE_INFO, &options1, sizeof(options1)), E_INVALIDARG);

    ComRef<ID3D11DeviceContext1> deferred;
    EXPECT_EQ(device1->CreateDeferredContext1(0, &deferred.p), E_NOTIMPL);
    // The refused call must leave the pointer null, or the ComRef would release something it does
    // not own.
    EXPECT_EQ(deferred.p, nullptr);
}

TEST_F(D3D11TiledTest, TheTilingDescribesStandardAndPackedLevels)
{
    UINT tiles = 0;
    D3D11_PACKED_MIP_DESC packed = {};
    D3D11_TILE_SHAPE shape = {};
    // In and out: room for 4 tilings going in, the number filled in coming back. The texture has 8
    // subresources, so this asks for the first half.
    UINT count = 4;
    D3D11_SUBRESOURCE_TILING tilings[4] = {};
    m_Device2->GetResourceTiling(m_Texture.p, &tiles, &packed, &shape, &count, 0, tilings);
    // 2 x 2 tiles of level 0 and one tile shared by all the packed levels. Level 0 takes indices 0
    // to 3, which puts the packed tile at 4.
    EXPECT_EQ(tiles, 5u);
    EXPECT_EQ(packed.NumStandardMips, 1);
    EXPECT_EQ(packed.NumPackedMips, 7);
    EXPECT_EQ(packed.NumTilesForPackedMips, 1u);
    EXPECT_EQ(packed.StartTileIndexInOverallResource, 4u);
    EXPECT_EQ(shape.WidthInTexels, 128u);
    EXPECT_EQ(shape.HeightInTexels, 128u);
    EXPECT_EQ(shape.DepthInTexels, 1u);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(tilings[0].WidthInTiles, 2u);
    EXPECT_EQ(tilings[0].HeightInTiles, 2u);
    EXPECT_EQ(tilings[0].StartTileIndexInOverallResource, 0u);
    // Level 1, 100 x 75, is smaller than a tile and so packed; a packed level has no start index
    // of its own, only this marker.
    EXPECT_EQ(tilings[1].StartTileIndexInOverallResource, D3D11_PACKED_TILE);

    // Other formats' tile shapes.
    struct Case
    {
        DXGI_FORMAT format;
        UINT width, height;
    };
    // Each shape holds 65536 bytes: 256 x 128 texels of 2 bytes, 64 x 64 of 16, or 512 x 256 of
    // BC1 at half a byte.
    const Case cases[] = {{DXGI_FORMAT_R8_UNORM, 256, 256},          {DXGI_FORMAT_R16_FLOAT, 256, 128},
                          {DXGI_FORMAT_R16G16B16A16_FLOAT, 128, 64}, {DXGI_FORMAT_R32G32B32A32_FLOAT, 64, 64},
                          {DXGI_FORMAT_BC1_UNORM, 512, 256},         {DXGI_FORMAT_BC3_UNORM, 256, 256}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.format));
        D3D11_TEXTURE2D_DESC desc = m_Desc;
        desc.Format = c.format;
        // 1024 is a multiple of every width and height in the table, and a single level leaves no
        // packed tile to count, so the division below is exact: BC1 gives 2 * 4 = 8 tiles.
        desc.Width = desc.Height = 1024;
        desc.MipLevels = 1;
        ComRef<ID3D11Texture2D> texture;
        ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
        m_Device2->GetResourceTiling(texture.p, &tiles, nullptr, &shape, nullptr, 0, nullptr);
        EXPECT_EQ(shape.WidthInTexels, c.width);
        EXPECT_EQ(shape.HeightInTexels, c.height);
        EXPECT_EQ(tiles, (1024 / c.width) * (1024 / c.height));
    }
}

// The sparse-texture use: everything on the shared pool tile 0 (never
// written: zero), then tiles of their own written, aliased and unmapped.
TEST_F(D3D11TiledTest, MappedTilesShowTheirPoolTileAndUnmappedOnesZero)
{
    const UINT reuse = D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
    const UINT shared = 0;
    // Null coordinates and sizes mean the whole texture, the packed tile included. The reuse flag
    // puts all 5 tiles on pool tile 0; a plain range would have used pool tiles 0 to 4.
    ASSERT_EQ(m_Context2->UpdateTileMappings(m_Texture.p, 1, nullptr, nullptr, m_Pool.p, 1, &reuse, &shared, nullptr,
                                             D3D11_TILE_MAPPING_NO_OVERWRITE),
              S_OK);
    // For a single tile, reuse and a plain range come to the same: (1, 0) goes to pool tile 1, and
    // (0, 1) below to pool tile 2.
    ASSERT_EQ(Map(1, 0, 0, reuse, 1, m_Pool.p), S_OK);
    ASSERT_EQ(Map(0, 1, 0, 0, 2, m_Pool.p), S_OK);
    Write(1, 0, 0x11);
    Write(0, 1, 0x22);
    // A write into a tile on the shared pool tile shows in every tile on it.
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0x11}, {0x22, 0}}));

    // Tile (1, 1) on pool tile 1 too: it shows 0x11, and a write through
    // it changes (1, 0) as well.
    ASSERT_EQ(Map(1, 1, 0, 0, 1, m_Pool.p), S_OK);
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0x11}, {0x22, 0x11}}));
    Write(1, 1, 0x33);
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0x33}, {0x22, 0x33}}));

    // Unmapped tiles read zero, and writes into them go nowhere.
    ASSERT_EQ(Map(1, 0, 0, D3D11_TILE_RANGE_NULL, 0, nullptr), S_OK);
    Write(1, 0, 0x44);
    // Tile (1, 1) is still on pool tile 1 and keeps 0x33: the 0x44 did not reach the pool tile
    // that (1, 0) was on before.
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0}, {0x22, 0x33}}));
    // Mapped again, it shows what its pool tile holds.
    ASSERT_EQ(Map(1, 0, 0, 0, 2, m_Pool.p), S_OK);
    // Pool tile 2 is the one (0, 1) writes to, so 0x22 appears in both without another write.
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0x22}, {0x22, 0x33}}));
}

TEST_F(D3D11TiledTest, CopiedMappingsShowTheSameTiles)
{
    ASSERT_EQ(Map(0, 0, 0, 0, 3, m_Pool.p), S_OK);
    Write(0, 0, 0x55);
    const D3D11_TILED_RESOURCE_COORDINATE from = {0, 0, 0, 0};
    const D3D11_TILED_RESOURCE_COORDINATE to = {1, 1, 0, 0};
    const D3D11_TILE_REGION_SIZE one = {1, FALSE, 0, 0, 0};
    // The destination comes first. Only the mapping is copied: (1, 1) now refers to pool tile 3,
    // and the mark written before the copy shows there.
    ASSERT_EQ(m_Context2->CopyTileMappings(m_Texture.p, &to, m_Texture.p, &from, &one, 0), S_OK);
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0x55, 0}, {0, 0x55}}));
}

// The packed levels keep what UpdateSubresource writes while their tile is
// mapped; unmapped, they read zero and writes are dropped.
TEST_F(D3D11TiledTest, PackedLevelsAreWrittenWhileTheirTileIsMapped)
{
    const UINT width = kWidth >> 2;
    const UINT height = kHeight >> 2;
    const std::vector<uint32_t> level(width * height, 0xff336699u);
    // Nothing is mapped yet, so this upload is dropped; it has to be repeated after the mapping,
    // which does not bring it back.
    m_Context->UpdateSubresource(m_Texture.p, 2, nullptr, level.data(), width * 4, 0);
    EXPECT_EQ(Read(2), std::vector<uint32_t>(width * height, 0u));

    // Subresource 1 is the first packed level, and x counts tiles within the packed part. Its
    // single tile backs levels 1 to 7, so level 2 is mapped with it.
    const D3D11_TILED_RESOURCE_COORDINATE packed = {0, 0, 0, 1};
    const D3D11_TILE_REGION_SIZE one = {1, FALSE, 0, 0, 0};
    const UINT first = 4;
    // Null flags make it a plain range, which starts at pool tile 4.
    ASSERT_EQ(m_Context2->UpdateTileMappings(m_Texture.p, 1, &packed, &one, m_Pool.p, 1, nullptr, &first, nullptr, 0), S_OK);
    m_Context->UpdateSubresource(m_Texture.p, 2, nullptr, level.data(), width * 4, 0);
    EXPECT_EQ(Read(2), level);

    const UINT null = D3D11_TILE_RANGE_NULL;
    // A null range takes nothing from a pool, so both the pool and the offsets may be null.
    ASSERT_EQ(m_Context2->UpdateTileMappings(m_Texture.p, 1, &packed, &one, nullptr, 1, &null, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Read(2), std::vector<uint32_t>(width * height, 0u));
}

// A box over four tiles: its parts in mapped tiles reach their pool tiles,
// and so every tile on them; the part in a null tile goes.
TEST_F(D3D11TiledTest, UpdateSubresourceWritesThePoolTilesALevelMaps)
{
    ASSERT_EQ(Map(0, 0, 0, 0, 1, m_Pool.p), S_OK);
    ASSERT_EQ(Map(1, 0, 0, 0, 2, m_Pool.p), S_OK);
    ASSERT_EQ(Map(1, 1, 0, 0, 1, m_Pool.p), S_OK);
    // Right and bottom are exclusive: 16 x 16 texels around the corner at (128, 128) where the
    // four tiles meet, 8 x 8 in each.
    const D3D11_BOX box = {120, 120, 0, 136, 136, 1};
    const std::vector<uint32_t> block(16 * 16, 0xff112233u);
    m_Context->UpdateSubresource(m_Texture.p, 0, &box, block.data(), 16 * 4, 0);
    const std::vector<uint32_t> texels = Read(0);
    ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
    auto inBox = [](UINT x, UINT y) { return x >= 120 && x < 136 && y >= 120 && y < 136; };
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
        {
            // Not the part in null tile (0, 1); and tile (0, 0) shows, at
            // its corner, what the box wrote through tile (1, 1) into their
            // pool tile.
            const bool written = (inBox(x, y) && !(x < 128 && y >= 128)) || (x < 8 && y < 8);
            // The alias works the other way as well, but out of sight: what the box wrote through
            // tile (0, 0), at 120 to 127 within the tile, would show in tile (1, 1) from texel 248
            // on, beyond the 200 x 150 level.
            ASSERT_EQ(texels[y * kWidth + x], written ? 0xff112233u : 0u) << x << "," << y;
        }
}

TEST_F(D3D11TiledTest, APoolGrowsToHoldMoreTilesAndNeverShrinks)
{
    // One past the last of the pool's 16 tiles. The same mapping succeeds once the pool has 32,
    // and the write and read after it show that the new tile has storage.
    EXPECT_EQ(Map(0, 0, 0, 0, 16, m_Pool.p), E_INVALIDARG);
    ASSERT_EQ(m_Context2->ResizeTilePool(m_Pool.p, 32 * kTile), S_OK);
    ASSERT_EQ(Map(0, 0, 0, 0, 16, m_Pool.p), S_OK);
    Write(0, 0, 0x66);
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0x66, 0}, {0, 0}}));
    EXPECT_EQ(m_Context2->ResizeTilePool(m_Pool.p, 16 * kTile), E_INVALIDARG);
    // Refused for its size, which is not a whole number of tiles, although it would grow the pool.
    EXPECT_EQ(m_Context2->ResizeTilePool(m_Pool.p, 32 * kTile + 1), E_INVALIDARG);
}

// A texture keeps its pool: the pool's last reference may go first.
TEST_F(D3D11TiledTest, ATextureKeepsShowingItsPoolAfterThePoolIsReleased)
{
    ASSERT_EQ(Map(0, 1, 0, 0, 5, m_Pool.p), S_OK);
    // Drops the fixture's only reference while tile (0, 1) is mapped. The write comes after it, so
    // the pool's storage must still take new data, not just keep what it held.
    m_Pool.Reset();
    Write(0, 1, 0x77);
    ASSERT_NO_FATAL_FAILURE(ExpectTiles({{0, 0}, {0x77, 0}}));
}

TEST_F(D3D11TiledTest, WhatTiledTexturesAndPoolsCannotBeIsRefused)
{
    const uint32_t texel = 0;
    const D3D11_SUBRESOURCE_DATA data = {&texel, 4, 4};
    D3D11_TEXTURE2D_DESC array = m_Desc;
    array.ArraySize = 2;
    D3D11_TEXTURE2D_DESC dynamic = m_Desc;
    // One level and CPU write access are what a dynamic texture needs, which leaves the tiled flag
    // as the reason for the refusal.
    dynamic.MipLevels = 1;
    dynamic.Usage = D3D11_USAGE_DYNAMIC;
    dynamic.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    D3D11_TEXTURE2D_DESC wide = m_Desc;
    // 12 bytes a texel, which does not divide 65536 evenly.
    wide.Format = DXGI_FORMAT_R32G32B32_FLOAT;
    D3D11_TEXTURE2D_DESC single = m_Desc;
    // One texel, so that `data` covers the whole texture and the initial data is what gets
    // refused.
    single.Width = single.Height = 1;
    single.MipLevels = 1;
    ComRef<ID3D11Texture2D> texture;
    EXPECT_EQ(m_Device->CreateTexture2D(&array, nullptr, &texture.p), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateTexture2D(&dynamic, nullptr, &texture.p), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateTexture2D(&wide, nullptr, &texture.p), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateTexture2D(&single, &data, &texture.p), E_INVALIDARG);
    // The four calls share this ComRef; null at the end means that no refused call left a texture
    // behind.
    EXPECT_EQ(texture.p, nullptr);

    ComRef<ID3D11Buffer> pool;
    D3D11_BUFFER_DESC bound = {kTile, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
    // 65552 bytes, not a multiple of the tile size; `bound` has a valid size and fails for its
    // bind flag.
    D3D11_BUFFER_DESC uneven = {kTile + 16, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TILE_POOL, 0};
    EXPECT_EQ(m_Device->CreateBuffer(&bound, nullptr, &pool.p), E_INVALIDARG);
    EXPECT_EQ(m_Device->CreateBuffer(&uneven, nullptr, &pool.p), E_INVALIDARG);

    // Mappings past the texture's tiles, or onto a buffer that is no pool.
    EXPECT_EQ(Map(2, 0, 0, 0, 1, m_Pool.p), E_INVALIDARG);
    // Big enough for pool tile 0, and tile (0, 0) exists in the texture, so the missing tile pool
    // flag is all that can refuse this mapping.
    D3D11_BUFFER_DESC plainDesc = {kTile, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    ComRef<ID3D11Buffer> plain;
    ASSERT_EQ(m_Device->CreateBuffer(&plainDesc, nullptr, &plain.p), S_OK);
    EXPECT_EQ(Map(0, 0, 0, 0, 0, plain.p), E_INVALIDARG);
}
