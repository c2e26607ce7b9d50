// Sparse textures of the Direct3D 11 device on lavapipe: tiles uploaded in
// a checker and probed through a draw (unmapped tiles read zero), tiles
// unmapped and their pool tiles reused, the pool doubling at the 16th tile,
// packed mips, tiles outside the texture refused, and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
using D3D11SparseTextureTest = D3D11DeviceOnLavapipeTest;

// The texel of t0 at mip cb0[0].x under the pixel (its coordinates shifted
// down by the mip).
constexpr char kSparseLoadPixel[] = "ps_4_0\n"
                                    "input SV_Position 0 POSITION float v0 xyzw\n"
                                    "output SV_Target 0 TARGET float o0 xyzw\n"
                                    "dcl_constantbuffer cb0[1], immediateIndexed\n"
                                    "dcl_resource_texture2d (float,float,float,float) t0\n"
                                    "dcl_input_ps_siv linear noperspective v0.xy, position\n"
                                    "dcl_output o0.xyzw\n"
                                    "dcl_temps 1\n"
                                    "ftou r0.xy, v0.xyxx\n"
                                    "ftou r0.w, cb0[0].x\n"
                                    "ushr r0.xy, r0.xyxx, r0.wwww\n"
                                    "mov r0.z, l(0)\n"
                                    "ld r0.xyzw, r0.xyzw, t0.xyzw\n"
                                    "mov o0.xyzw, r0.xyzw\n"
                                    "ret\n";

// The id also stands as literal text in the expected debug names and in the printed creation line,
// so a change here has to be made there too.
constexpr TextureID kSparse = 5101;

// One tile's or one packed level's worth of texels in a single colour, without row padding, at 4
// bytes each; 128 x 128 texels fill 65536 bytes.
std::vector<uint8_t> FilledTile(int texels, uint32_t rgba)
{
    std::vector<uint8_t> tile(size_t(texels) * 4);
    for (int i = 0; i < texels; ++i)
        std::memcpy(&tile[size_t(i) * 4], &rgba, 4);
    return tile;
}

// Tile (2, 1) gets 100, 90, 200, 255. Blue and alpha are never zero, so no tile's colour can be
// confused with the zero of an unmapped one.
uint32_t TileColour(int x, int y) { return D3D11Rgba(40 * x + 20, 60 * y + 30, 200, 255); }

// The sparse texture's mip drawn over a target of its top level's size;
// the target's pixels, rows top first.
std::vector<uint8_t> DrawSparse(GfxDeviceD3D11& device, int width, int height, int mip)
{
    // The target has the size of mip 0, so there one pixel shows one texel; at a higher mip the
    // shader's shift spreads each texel over a block of pixels. At mip 2, pixel (200, 100) reads
    // texel (50, 25).
    RenderSurfaceHandle target;
    device.CreateRenderColorSurface(&target, 0, width, height, 1, 1, kTexDim2D, kRTFmtARGB32, 0);
    GfxRenderTargetSetup setup = {};
    setup.color[0] = target;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, width, height));
    SetD3D11CullOff(device);
    D3D11FlatColourPrograms programs(device);
    programs.pixel = MakeD3D11Program(kShaderFragment, kSparseLoadPixel);
    const GfxTextureParam param = {0, -1, kSparse};
    device.SetTextures(kShaderFragment, 1, &param);
    programs.Draw(device, {float(mip), 0.0f, 0.0f, 0.0f});
    int w = 0, h = 0;
    std::vector<uint8_t> pixels = ReadD3D11Pixels(static_cast<D3D11ColorSurface*>(target.object)->resource, w, h);
    device.DestroyRenderSurface(target);
    return pixels;
}

// There is no bounds check, so callers assert the size of pixels first. Rows follow each other
// without padding: with width 512, pixel (1, 2) starts at byte 4100.
uint32_t PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    uint32_t texel = 0;
    std::memcpy(&texel, &pixels[(size_t(y) * width + x) * 4], 4);
    return texel;
}
} // namespace

TEST_F(D3D11SparseTextureTest, MappedTilesShowTheirDataAndUnmappedOnesReadZero)
{
    constexpr int kWidth = 512, kHeight = 256;
    SparseTextureInfo info = {};
    m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, kWidth, kHeight, 4, TextureColorSpace(0));
    // A tile is 64 KB, but its shape is taken from info, so the counts below are computed rather
    // than written as numbers. At 128 x 128 texels this texture has 4 x 2 tiles.
    ASSERT_EQ(info.tileWidth * info.tileHeight * 4, 65536);
    // The pointer looks at the live pool, so later checks see its current state; it must not be
    // used after DeleteTexture.
    const D3D11TilePool* pool = m_Device->GetTilePools().Find(kSparse);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->capacity, 16u);
    const D3D11TextureRecord* record = FindD3D11TextureRecord(kSparse);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(D3D11DebugName(record->resource), "SparseTexture-5101-512x256");
    EXPECT_EQ(D3D11DebugName(record->srv), "SparseTexture-SRV-5101-512x256");
    EXPECT_EQ(D3D11DebugName(pool->pool), "SparseTexture-TilePool-5101");

    const int tilesX = kWidth / info.tileWidth, tilesY = kHeight / info.tileHeight;
    const int texels = info.tileWidth * info.tileHeight;
    auto upload = [&](int parity) {
        for (int y = 0; y < tilesY; ++y)
            for (int x = 0; x < tilesX; ++x)
                if ((x + y) % 2 == parity)
                {
                    const std::vector<uint8_t> tile = FilledTile(texels, TileColour(x, y));
                    m_Device->UploadSparseTextureTile(kSparse, x, y, 0, tile.data(), int(tile.size()), info.tileWidth * 4);
                }
    };
    // The ASSERT inside returns from the lambda only, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    auto probe = [&](int parity) {
        const std::vector<uint8_t> pixels = DrawSparse(*m_Device, kWidth, kHeight, 0);
        ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
        for (int y = 0; y < tilesY; ++y)
            for (int x = 0; x < tilesX; ++x)
            {
                const uint32_t expected = (x + y) % 2 == parity ? TileColour(x, y) : 0u;
                // Each tile's corners and centre.
                for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{info.tileWidth - 1, info.tileHeight - 1},
                                             std::pair{info.tileWidth / 2, info.tileHeight / 2}})
                    EXPECT_EQ(PixelAt(pixels, kWidth, x * info.tileWidth + dx, y * info.tileHeight + dy), expected)
                        << "tile " << x << "," << y << " parity " << parity;
            }
    };
    upload(0);
    ASSERT_NO_FATAL_FAILURE(probe(0));
    const uint32_t lastTile = pool->lastTile;
    EXPECT_EQ(lastTile, uint32_t(tilesX * tilesY / 2));

    // Unmapped, the even tiles read zero again; the odd ones take their
    // pool tiles without the pool growing.
    for (int y = 0; y < tilesY; ++y)
        for (int x = 0; x < tilesX; ++x)
            if ((x + y) % 2 == 0)
                m_Device->UploadSparseTextureTile(kSparse, x, y, 0, nullptr, 0, 0);
    // The remaining entry is the one the pool has from creation, before any upload; it accounts
    // for pool tile 0, which is why uploaded tiles are numbered from 1.
    EXPECT_EQ(pool->mapped.size(), 1u);
    EXPECT_EQ(pool->freeTiles.size(), size_t(lastTile));
    upload(1);
    ASSERT_NO_FATAL_FAILURE(probe(1));
    // The odd tiles needed exactly as many pool tiles as the even ones gave back: the free list is
    // used up before lastTile moves.
    EXPECT_EQ(pool->lastTile, lastTile);
    EXPECT_TRUE(pool->freeTiles.empty());
    EXPECT_EQ(pool->capacity, 16u);
    m_Device->DeleteTexture(kSparse);
}

TEST_F(D3D11SparseTextureTest, ThePoolDoublesAtTheSixteenthTileAndReusesFreedTiles)
{
    constexpr int kWidth = 1024, kHeight = 512;
    SparseTextureInfo info = {};
    m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, kWidth, kHeight, 1, TextureColorSpace(0));
    const D3D11TilePool* pool = m_Device->GetTilePools().Find(kSparse);
    ASSERT_NE(pool, nullptr);
    const int tilesX = kWidth / info.tileWidth;
    ASSERT_GE(tilesX * (kHeight / info.tileHeight), 18);
    const int texels = info.tileWidth * info.tileHeight;
    // index counts tiles row by row: with 8 columns, index 17 is tile (1, 2).
    auto put = [&](int index) {
        const std::vector<uint8_t> tile = FilledTile(texels, TileColour(index % tilesX, index / tilesX));
        m_Device->UploadSparseTextureTile(kSparse, index % tilesX, index / tilesX, 0, tile.data(), int(tile.size()), info.tileWidth * 4);
    };
    // Pool tile 0 is taken from the start, so index i lands in pool tile i + 1, and fifteen
    // uploads fill the sixteen tiles exactly without growth.
    for (int i = 0; i < 15; ++i)
        put(i);
    EXPECT_EQ(pool->capacity, 16u);
    EXPECT_EQ(pool->lastTile, 15u);
    // Needs pool tile 16, one past the last of 0 to 15, so the capacity doubles to 32.
    put(15);
    EXPECT_EQ(pool->capacity, 32u);
    EXPECT_EQ(pool->lastTile, 16u);

    // A re-upload writes only; an unmapped tile's pool tile goes to the next new one.
    put(15);
    // Sixteen uploaded tiles plus the entry from creation; the second put(15) found its tile
    // mapped already and added none.
    EXPECT_EQ(pool->mapped.size(), 17u);
    m_Device->UploadSparseTextureTile(kSparse, 3 % tilesX, 3 / tilesX, 0, nullptr, 0, 0);
    // Unmapping an unmapped tile must do nothing: a second 4 in the free list could later give one
    // pool tile to two texture tiles.
    m_Device->UploadSparseTextureTile(kSparse, 3 % tilesX, 3 / tilesX, 0, nullptr, 0, 0);
    EXPECT_EQ(pool->freeTiles, std::vector<uint32_t>{4u});
    put(16);
    EXPECT_EQ(pool->lastTile, 16u);
    EXPECT_EQ(pool->capacity, 32u);
    EXPECT_EQ(pool->mapped.back().poolTile, 4u);

    // The tiles past the first sixteen live in the grown part of the pool.
    const std::vector<uint8_t> pixels = DrawSparse(*m_Device, kWidth, kHeight, 0);
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
    // Index 3 was unmapped and must read zero although its old pool tile now holds the data of 16.
    // Index 15 sits in pool tile 16, the first past the old capacity, 16 is in the reused tile,
    // and 17 was never uploaded.
    for (int index : {0, 3, 15, 16, 17})
    {
        const int x = index % tilesX, y = index / tilesX;
        const uint32_t expected = index == 3 || index == 17 ? 0u : TileColour(x, y);
        EXPECT_EQ(PixelAt(pixels, kWidth, x * info.tileWidth + 5, y * info.tileHeight + 7), expected) << index;
    }
    m_Device->DeleteTexture(kSparse);
}

TEST_F(D3D11SparseTextureTest, APackedMipIsWrittenAsAWholeLevel)
{
    constexpr int kWidth = 512, kHeight = 256;
    SparseTextureInfo info = {};
    m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, kWidth, kHeight, 4, TextureColorSpace(0));
    const D3D11TilePool* pool = m_Device->GetTilePools().Find(kSparse);
    ASSERT_NE(pool, nullptr);
    ASSERT_LT(pool->firstPackedMip, 4);
    const int mip = pool->firstPackedMip;
    const int mipWidth = kWidth >> mip, mipHeight = kHeight >> mip;
    const std::vector<uint8_t> level = FilledTile(mipWidth * mipHeight, D3D11Rgba(250, 10, 90, 255));
    // A packed mip is addressed as tile (0, 0), but size and row pitch are those of the whole
    // level, not of a tile. For mip 2 that would be 128 x 64 texels with 512 bytes a row.
    m_Device->UploadSparseTextureTile(kSparse, 0, 0, mip, level.data(), int(level.size()), mipWidth * 4);
    const std::vector<uint8_t> pixels = DrawSparse(*m_Device, kWidth, kHeight, mip);
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{200, 100}})
        EXPECT_EQ(PixelAt(pixels, kWidth, x, y), D3D11Rgba(250, 10, 90, 255)) << x << "," << y;
    m_Device->DeleteTexture(kSparse);
}

TEST_F(D3D11SparseTextureTest, TilesOutsideTheTextureAndUnknownTexturesAreRefused)
{
    SparseTextureInfo info = {};
    m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, 512, 256, 4, TextureColorSpace(0));
    const D3D11TilePool* pool = m_Device->GetTilePools().Find(kSparse);
    ASSERT_NE(pool, nullptr);
    const int tilesX = 512 / info.tileWidth, tilesY = 256 / info.tileHeight;
    const std::vector<uint8_t> tile = FilledTile(info.tileWidth * info.tileHeight, 0xFFFFFFFFu);
    // Each row breaks one limit. Valid mips are 0 to 3; mip 1 has half as many columns, so with
    // four at the top, column 2 is the first outside; a packed mip accepts only tile (0, 0).
    const struct
    {
        int x, y, mip;
    } outside[] = {
        {tilesX, 0, 0}, {0, tilesY, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 4}, {0, 0, -1}, {tilesX / 2, 0, 1}, {1, 0, pool->firstPackedMip},
    };
    for (const auto& c : outside)
    {
        LogCapture log;
        m_Device->UploadSparseTextureTile(kSparse, c.x, c.y, c.mip, tile.data(), int(tile.size()), info.tileWidth * 4);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Sparse texture tile out of range"}) << c.x << "," << c.y << " mip " << c.mip;
    }
    // Data shorter than a tile is not read past its end.
    m_Device->UploadSparseTextureTile(kSparse, 0, 0, 0, tile.data(), 1024, info.tileWidth * 4);
    // Just the entry from creation, and no pool tile handed out: neither the refused uploads nor
    // the short one changed the pool.
    EXPECT_EQ(pool->mapped.size(), 1u);
    EXPECT_EQ(pool->lastTile, 0u);

    LogCapture log;
    // 9999 has no texture record at all, while 5102 below is a texture but has no tile pool; the
    // two fail at different steps with different messages.
    m_Device->UploadSparseTextureTile(9999, 0, 0, 0, tile.data(), int(tile.size()), info.tileWidth * 4);
    // A texture of its own, without a pool.
    const uint8_t texel[4] = {};
    m_Device->UploadTexture2D(5102, kTexDim2D, texel, 4, 1, 1, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    m_Device->UploadSparseTextureTile(5102, 0, 0, 0, tile.data(), int(tile.size()), info.tileWidth * 4);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Could not find texture for D3D11 sparse texture upload",
                                                        "Could not find tile pool for D3D11 sparse texture"}));
    m_Device->DeleteTexture(5102);
    m_Device->DeleteTexture(kSparse);
}

TEST_F(D3D11SparseTextureTest, DeletionReleasesThePoolAndAFailedCreationPrintsItsLine)
{
    // Taken before the first creation, so records left behind by the hundred cycles would show up
    // as a higher count at the end.
    const size_t records = GetD3D11TextureRecordCount();
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        SparseTextureInfo info = {};
        m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, 256, 256, 2, TextureColorSpace(0));
        const std::vector<uint8_t> tile = FilledTile(info.tileWidth * info.tileHeight, 0xFF00FF00u);
        m_Device->UploadSparseTextureTile(kSparse, cycle % 2, 0, 0, tile.data(), int(tile.size()), info.tileWidth * 4);
        ASSERT_EQ(m_Device->GetTilePools().GetCount(), 1u);
        m_Device->DeleteTexture(kSparse);
        ASSERT_EQ(m_Device->GetTilePools().GetCount(), 0u);
    }
    EXPECT_EQ(GetD3D11TextureRecordCount(), records);

    ConsoleCapture console;
    SparseTextureInfo info = {};
    m_Device->CreateSparseTexture(&info, kSparse, kTexFormatRGBA32, 0, 64, 1, TextureColorSpace(0));
    const std::string printed = console.Finish();
    // A failed creation reports 1 x 1 rather than 0, which keeps divisions such as width /
    // tileWidth defined.
    EXPECT_EQ(info.tileWidth, 1);
    EXPECT_EQ(info.tileHeight, 1);
    // rfind with position 0 tests for a prefix; whatever is printed after the bracket isn't
    // compared.
    EXPECT_EQ(printed.rfind("d3d11: failed to create sparse texture id=5101 w=0 h=64 mips=1 d3dfmt=28 [", 0), 0u) << printed;
    EXPECT_EQ(m_Device->GetTilePools().Find(kSparse), nullptr);
}
