/*
 * Exercises PackTextureAtlasSimple end to end: small textures are built in memory, packed, and
 * then checked through the returned rectangles, the atlas format and its raw bytes. The fixture
 * installs a recording graphics device and fixed graphics limits before a test creates its
 * textures. Inputs are filled with one known colour or block, so a single sampled texel or block
 * shows whether an image landed where its rectangle says.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Sprites/TextureAtlas.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
class TextureAtlasTest : public ::testing::Test
{
protected:
    // gGraphicsCaps is global, so it is copied before its limits change and TearDown can put it
    // back. The device and the classes are set up before NewTexture produces an object.
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
    }
    // The objects go first, while the device they were made under is still set; the saved limits
    // come back last.
    void TearDown() override
    {
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    Texture2D* NewTexture()
    {
        return static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    }
    // Only mip level 0 is filled; with mips the chain is requested, but its lower levels are not
    // written here. One colour throughout means that scaling does not change the value a test
    // reads back.
    Texture2D* Solid(int w, int h, ColorRGBA32 color, bool mips = false)
    {
        Texture2D* t = NewTexture();
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, mips ? kTextureCreateMipChain : 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), color);
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }
    // DXT1 blocks of one 565 colour (all indices 0); DXT5 blocks add an
    // alpha block of value 0x80 everywhere.
    Texture2D* DXT(int w, int h, TextureFormat format, uint16_t color565, bool mips = false)
    {
        Texture2D* t = NewTexture();
        EXPECT_TRUE(t->InitTexture(w, h, format, mips ? kTextureCreateMipChain : 0, 1, -1));
        // The loop below runs over the raw data size, which takes in the lower mip levels, so the
        // whole chain holds the same block.
        uint8_t* data = t->GetWritableImageData();
        const int size = t->GetRawImageDataSize();
        const int block = format == kTexFormatDXT1 ? 8 : 16;
        for (int at = 0; at + block <= size; at += block)
        {
            uint8_t* b = data + at;
            std::memset(b, 0, size_t(block));
            if (format == kTexFormatDXT5)
            {
                b[0] = b[1] = 0x80;
                b += 8;
            }
            // The 565 colour is stored low byte first: 0x07E0 becomes E0 07. The second colour and
            // the indices stay 0 from the memset.
            b[0] = uint8_t(color565 & 0xFF);
            b[1] = uint8_t(color565 >> 8);
        }
        return t;
    }
    Texture2D* Atlas()
    {
        Texture2D* t = NewTexture();
        t->SetName("atlas");
        return t;
    }
    // Reads level 0 of an uncompressed texture with four bytes a texel. ARGB32 keeps alpha in its
    // first byte, so the bytes are reordered before comparison. u and v must stay below 1, since 1
    // gives an index one past the last column or row.
    static ColorRGBA32 PixelOf(Texture2D& t, float u, float v)
    {
        const int x = int(u * float(t.GetDataWidth())), y = int(v * float(t.GetDataHeight()));
        const uint8_t* p = t.GetImageData() + (size_t(y) * size_t(t.GetDataWidth()) + size_t(x)) * 4;
        return t.GetTextureFormat() == kTexFormatARGB32 ? ColorRGBA32(p[1], p[2], p[3], p[0]) : ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

    GraphicsCaps m_SavedCaps;
    RecordingGfxDevice m_Device;
};

bool SameRect(const Rectf& a, const Rectf& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
} // namespace

TEST_F(TextureAtlasTest, FourSquaresFillAQuarterEachAndKeepTheirPixels)
{
    const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};
    Texture2D* textures[4];
    for (int i = 0; i < 4; ++i)
        textures[i] = Solid(64, 64, colors[i]);
    Texture2D* atlas = Atlas();
    Rectf rects[4];
    // The total area is 4 x 64 x 64 = 16384, whose root is 128. Packing therefore starts at 128 x
    // 128 and succeeds at once, with the squares at (0, 0), (64, 0), (0, 64) and (64, 64).
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 4, textures, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 128);
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(rects[i].width, 0.5f) << i;
        EXPECT_FLOAT_EQ(rects[i].height, 0.5f) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(SameRect(rects[i], rects[j])) << i << " " << j;
        // A quarter of 128 is 32 texels, the middle of a 64-texel square. The inputs are RGBA32
        // and the atlas is ARGB32, so the channel order is checked too.
        const ColorRGBA32 got = PixelOf(*atlas, rects[i].x + 0.25f, rects[i].y + 0.25f);
        EXPECT_EQ(got.r, colors[i].r) << i;
        EXPECT_EQ(got.g, colors[i].g) << i;
        EXPECT_EQ(got.b, colors[i].b) << i;
        EXPECT_EQ(got.a, colors[i].a) << i;
    }
}

TEST_F(TextureAtlasTest, RepeatsShareARectangleAndNullsGetNone)
{
    Texture2D* a = Solid(32, 32, ColorRGBA32(1, 2, 3, 4));
    Texture2D* b = Solid(16, 16, ColorRGBA32(5, 6, 7, 8));
    Texture2D* textures[4] = {a, nullptr, b, a};
    Rectf rects[4];
    // With 2 texels of padding the 32 x 32 image needs 34, so the first size tried, 64 x 32, fails
    // and the height doubles to 64. The second entry for a adds no area.
    ASSERT_TRUE(PackTextureAtlasSimple(Atlas(), 2048, 4, textures, rects, 2, false, false));
    EXPECT_TRUE(SameRect(rects[0], rects[3]));
    EXPECT_TRUE(SameRect(rects[1], Rectf(0, 0, 0, 0)));
    EXPECT_FALSE(SameRect(rects[0], rects[2]));
    EXPECT_GT(rects[2].width, 0.0f);

    // Nothing but nulls packs nothing and still succeeds.
    Texture2D* none[2] = {nullptr, nullptr};
    // Starting from ones shows that the zeros expected below were written by the call.
    Rectf noRects[2] = {Rectf(1, 1, 1, 1), Rectf(1, 1, 1, 1)};
    EXPECT_TRUE(PackTextureAtlasSimple(Atlas(), 2048, 2, none, noRects, 0, false, false));
    EXPECT_TRUE(SameRect(noRects[0], Rectf(0, 0, 0, 0)));
    EXPECT_TRUE(SameRect(noRects[1], Rectf(0, 0, 0, 0)));
}

TEST_F(TextureAtlasTest, AnOversizedDXT1TextureIsHalvedAndBlittedIntoAnUncompressedAtlas)
{
    Texture2D* wide = DXT(3000, 8, kTexFormatDXT1, 0xF800);
    Texture2D* textures[1] = {wide};
    Rectf rect;
    Texture2D* atlas = Atlas();
    // The halved area, 750 x 8 = 6000, starts packing at 128 x 64. The shorter side then doubles,
    // height first on a tie, until 1024 x 1024 gives the first width that takes 750.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 1024, 1, textures, &rect, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    // 3000 -> 1500 -> 750 wide, in a 1024-wide atlas.
    EXPECT_EQ(atlas->GetDataWidth(), 1024);
    EXPECT_FLOAT_EQ(rect.width, 750.0f / 1024.0f);
    const ColorRGBA32 got = PixelOf(*atlas, rect.x + rect.width / 2, rect.y);
    EXPECT_EQ(got.r, 255);
    EXPECT_EQ(got.g, 0);
    EXPECT_EQ(got.b, 0);
}

TEST_F(TextureAtlasTest, DXTSetsCopyBlocksWhenMipmapsAgree)
{
    struct Row
    {
        bool mips1, mips5;
        TextureFormat expected;
    } rows[] = {
        {false, false, kTexFormatDXT5},
        {true, true, kTexFormatDXT5},
        {true, false, kTexFormatARGB32},
    };
    for (const Row& row : rows)
    {
        Texture2D* d1 = DXT(16, 16, kTexFormatDXT1, 0x001F, row.mips1);
        Texture2D* d5 = DXT(8, 8, kTexFormatDXT5, 0x07E0, row.mips5);
        Texture2D* textures[2] = {d1, d5};
        Rectf rects[2];
        Texture2D* atlas = Atlas();
        // The areas 256 + 64 = 320 start packing at 32 x 16. The 16 x 16 image takes the left half
        // and the 8 x 8 one goes to (16, 0).
        ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, 2, textures, rects, 0, false, false));
        EXPECT_EQ(atlas->GetTextureFormat(), row.expected) << row.mips1 << row.mips5;
        if (row.expected != kTexFormatDXT5)
            continue;
        // The DXT1 block went in widened: an opaque alpha block, then its colour block.
        const int blocksPerRow = atlas->GetDataWidth() / 4;
        // Rectangles become texels and then 4 x 4 blocks of 16 bytes. A 32-wide atlas has 8 blocks
        // a row, so texel (16, 0) is block 4, at byte 64.
        const int bx = int(rects[0].x * float(atlas->GetDataWidth())) / 4, by = int(rects[0].y * float(atlas->GetDataHeight())) / 4;
        const uint8_t* block = atlas->GetImageData() + (size_t(by) * size_t(blocksPerRow) + size_t(bx)) * 16;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(block[i], 0xFF) << i;
        EXPECT_EQ(block[8], 0x1F);
        EXPECT_EQ(block[9], 0x00);
        const int cx = int(rects[1].x * float(atlas->GetDataWidth())) / 4, cy = int(rects[1].y * float(atlas->GetDataHeight())) / 4;
        const uint8_t* copied = atlas->GetImageData() + (size_t(cy) * size_t(blocksPerRow) + size_t(cx)) * 16;
        EXPECT_EQ(copied[0], 0x80);
        EXPECT_EQ(copied[8], 0xE0);
        EXPECT_EQ(copied[9], 0x07);
    }
}

TEST_F(TextureAtlasTest, BlockModePlacesOnMultiplesOfFour)
{
    // Sides that are not multiples of 4 would put a split inside a block. The 7 x 9 image lands at
    // y = 8, and the node after it starts at 20, because its height of 9 is rounded up to 12.
    const int sizes[][2] = {{8, 8}, {5, 5}, {6, 3}, {4, 4}, {7, 9}};
    std::vector<Texture2D*> textures;
    for (const auto& s : sizes)
        textures.push_back(DXT(s[0], s[1], kTexFormatDXT1, 0xFFFF));
    std::vector<Rectf> rects(textures.size());
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2048, int(textures.size()), textures.data(), rects.data(), 0, false, false));
    ASSERT_EQ(atlas->GetTextureFormat(), kTexFormatDXT1);
    for (const Rectf& r : rects)
    {
        const float x = r.x * float(atlas->GetDataWidth()), y = r.y * float(atlas->GetDataHeight());
        EXPECT_EQ(int(x) % 4, 0) << x;
        EXPECT_EQ(int(y) % 4, 0) << y;
    }
}

TEST_F(TextureAtlasTest, ImagesShrinkByAQuarterWhenTheMaximumIsFull)
{
    // The maximum is raised to 8: two 8 x 8 images shrink to 6 x 6, then 4 x 4.
    Texture2D* textures[2] = {Solid(8, 8, ColorRGBA32(9, 9, 9, 9)), Solid(8, 8, ColorRGBA32(7, 7, 7, 7))};
    Rectf rects[2];
    Texture2D* atlas = Atlas();
    // Both sides are already capped at 8, so once the first image fills the atlas nothing can grow
    // for the second and shrinking starts.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 2, 2, textures, rects, 0, false, false));
    EXPECT_EQ(atlas->GetDataWidth(), 8);
    EXPECT_EQ(atlas->GetDataHeight(), 8);
    for (const Rectf& r : rects)
    {
        EXPECT_FLOAT_EQ(r.width, 0.5f);
        EXPECT_FLOAT_EQ(r.height, 0.5f);
    }
    EXPECT_EQ(PixelOf(*atlas, rects[0].x, rects[0].y).r, 9);
    EXPECT_EQ(PixelOf(*atlas, rects[1].x, rects[1].y).r, 7);
}

TEST_F(TextureAtlasTest, FailuresAndUnreadableBlocks)
{
    // Images with a side of 4 never shrink: three 4 x 8 do not fit 8 x 8.
    Texture2D* tall[3] = {Solid(4, 8, ColorRGBA32(1, 1, 1, 1)), Solid(4, 8, ColorRGBA32(2, 2, 2, 2)), Solid(4, 8, ColorRGBA32(3, 3, 3, 3))};
    // The fives are sentinels: a failed call must leave these rectangles as they were.
    Rectf tallRects[3] = {Rectf(5, 5, 5, 5), Rectf(5, 5, 5, 5), Rectf(5, 5, 5, 5)};
    {
        LogCapture log;
        EXPECT_FALSE(PackTextureAtlasSimple(Atlas(), 8, 3, tall, tallRects, 0, false, false));
        EXPECT_TRUE(log.Messages().empty());
    }
    for (const Rectf& r : tallRects)
        EXPECT_TRUE(SameRect(r, Rectf(5, 5, 5, 5)));

    // A compressed texture without pixels in memory is skipped, with a message.
    Texture2D* withData = DXT(8, 8, kTexFormatDXT1, 0xFFFF);
    Texture2D* without = NewTexture();
    // The format is still DXT1, so the set stays in block mode and an 8 x 8 area is reserved for
    // this texture; only its copy is skipped.
    ASSERT_TRUE(without->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateNoData, 1, -1));
    without->SetName("bare");
    Texture2D* set[2] = {withData, without};
    Rectf rects[2];
    LogCapture log;
    EXPECT_TRUE(PackTextureAtlasSimple(Atlas(), 2048, 2, set, rects, 0, false, false));
    const auto messages = log.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0],
        "Could not read texture data for texture 'bare'. Make sure that Read/Write access is enabled in the texture importer advanced "
        "settings");
}

TEST_F(TextureAtlasTest, ManyTexturesAndEmptyOnesFinish)
{
    constexpr int kCount = 10000;
    std::vector<Texture2D*> textures;
    textures.reserve(kCount);
    // 10000 x 16 = 160000 texels have a root of 400, so packing starts at 512 x 512, which has
    // room for 16384 such squares.
    for (int i = 0; i < kCount; ++i)
        textures.push_back(Solid(4, 4, ColorRGBA32(uint8_t(i), 0, 0, 255)));
    std::vector<Rectf> rects(kCount);
    Texture2D* atlas = Atlas();
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 4096, kCount, textures.data(), rects.data(), 0, false, false));
    // No two images share a texel.
    const int w = atlas->GetDataWidth(), h = atlas->GetDataHeight();
    // Records which image claimed each atlas texel, so an overlap shows as an entry that is no
    // longer -1.
    std::vector<int> owner(size_t(w) * size_t(h), -1);
    for (int i = 0; i < kCount; ++i)
    {
        const int x0 = int(rects[size_t(i)].x * float(w) + 0.5f), y0 = int(rects[size_t(i)].y * float(h) + 0.5f);
        for (int y = y0; y < y0 + 4; ++y)
            for (int x = x0; x < x0 + 4; ++x)
            {
                ASSERT_TRUE(x < w && y < h);
                ASSERT_EQ(owner[size_t(y) * size_t(w) + size_t(x)], -1) << i;
                owner[size_t(y) * size_t(w) + size_t(x)] = i;
            }
    }

    Texture2D* empty = NewTexture();
    // A 0 x 0 image sorts last but still needs a leaf of its own. The 4 x 4 image fills the first
    // size tried, so the height doubles to 8.
    ASSERT_TRUE(empty->InitTexture(0, 0, kTexFormatRGBA32, 0, 1, -1));
    Texture2D* set[2] = {empty, Solid(4, 4, ColorRGBA32(3, 3, 3, 3))};
    Rectf two[2];
    EXPECT_TRUE(PackTextureAtlasSimple(Atlas(), 64, 2, set, two, 0, false, false));
    EXPECT_EQ(two[0].width, 0.0f);
    EXPECT_EQ(two[0].height, 0.0f);
    EXPECT_GT(two[1].width, 0.0f);
}

TEST_F(TextureAtlasTest, UploadClearsReadabilityWhenAsked)
{
    Texture2D* textures[1] = {Solid(8, 8, ColorRGBA32(1, 1, 1, 1), true)};
    Rectf rect;
    Texture2D* atlas = Atlas();
    // Readability is cleared only inside the upload branch, so both flags are passed. The input's
    // mip chain is what gives the atlas one.
    ASSERT_TRUE(PackTextureAtlasSimple(atlas, 64, 1, textures, &rect, 0, true, true));
    EXPECT_FALSE(atlas->IsReadable());
    EXPECT_TRUE(atlas->IsUploaded());
    EXPECT_TRUE(atlas->HasMipMap());
}
