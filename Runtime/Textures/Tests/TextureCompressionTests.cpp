// DXT encoding through stb_dxt and crunch unpacking through the crunch layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "External/Crunch/TestSupport/StoredCrunchBackend.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/TextureCompression.h"
#include "TestSupport/LogCapture.h"

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>
#undef STB_DXT_STATIC
#undef STB_DXT_IMPLEMENTATION

namespace
{
// Checks DXT encoding by decoding the result again and by comparing it with blocks made directly
// by the stb_dxt copy compiled into this file, then checks crunch unpacking on top of exchangeable
// backends. The helpers build inputs that reveal mistakes: a gradient that blocks can hold
// closely, an image padded by hand, and level data whose bytes tell where they belong. In the
// crunch tests the byte count and format are passed in and updated by the call, and the caller
// frees the returned buffer. The crunch backend and the encoder setup count are process-wide, so
// tests that install a backend must put the previous one back.
std::vector<uint32_t> Gradient(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Colours along one line in colour space, as a DXT block can hold them.
            const int t = std::min(255, x * 14 + y * 5);
            // Alpha drops by 16 a column and reaches 15 at column 15, the last one in the widest
            // gradient used here, so it does not wrap.
            px[y * w + x] = ColorRGBA32(uint8_t(t), uint8_t(t / 2 + 40), uint8_t(255 - t), uint8_t(255 - x * 16)).GetUInt32();
        }
    return px;
}

// Sides are rounded up to whole 4 x 4 blocks of 16 bytes with alpha or 8 without, so 6 x 6 takes 2
// x 2 blocks, 64 or 32 bytes. One extra 0xEE byte catches a write past the end and is dropped
// again, so that results compare as blocks alone.
std::vector<uint8_t> Compress(int w, int h, const std::vector<uint32_t>& px, bool alpha, bool dither = false)
{
    std::vector<uint8_t> out(size_t((w + 3) / 4) * ((h + 3) / 4) * (alpha ? 16 : 8) + 1, 0xEE);
    CompressImageDXT(w, h, reinterpret_cast<const uint8_t*>(px.data()), out.data(), alpha, dither);
    EXPECT_EQ(out.back(), 0xEE) << "wrote past the last block";
    out.pop_back();
    return out;
}

// The source padded to whole blocks by the given column and row maps.
std::vector<uint32_t> Padded(const std::vector<uint32_t>& px, int w, int h, int pw, int ph, const int* columnOf, const int* rowOf)
{
    std::vector<uint32_t> out(size_t(pw) * ph);
    // The maps are indexed by padded coordinate and read only past the source sides. Entries below
    // w or h are therefore unused, and a map may be null when its side needs no padding.
    for (int y = 0; y < ph; ++y)
        for (int x = 0; x < pw; ++x)
            out[y * pw + x] = px[(y < h ? y : rowOf[y]) * w + (x < w ? x : columnOf[x])];
    return out;
}
} // namespace

TEST(TextureCompression, RoundTripWithinTolerance)
{
    for (bool alpha : {false, true})
    {
        // Three blocks by two, so blocks written in column order instead of row order would not
        // decode to the source.
        const int w = 12, h = 8;
        const std::vector<uint32_t> src = Gradient(w, h);
        const std::vector<uint8_t> blocks = Compress(w, h, src, alpha);
        std::vector<uint32_t> decoded(size_t(w) * h);
        ASSERT_TRUE(DecompressDXTImage(alpha ? kTexFormatDXT5 : kTexFormatDXT1, w, h, blocks.data(), w, h, decoded.data()));
        for (size_t i = 0; i < decoded.size(); ++i)
        {
            const ColorRGBA32 a(src[i]), b(decoded[i]);
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(int(a[c]) - int(b[c])), 12) << i << " channel " << c;
            // DXT1 must decode as fully opaque, hence no tolerance. DXT5 alpha has 8-bit endpoints
            // and eight steps: a block here spans 3 * 16 = 48, so steps are about 7 apart and the
            // nearest is within 4.
            EXPECT_LE(std::abs(int(alpha ? a.a : 255) - int(b.a)), alpha ? 4 : 0) << i;
        }
    }
}

TEST(TextureCompression, OnePixelFillsTheBlock)
{
    // Pure red survives the 5:6:5 endpoints without loss, which allows an exact comparison.
    const std::vector<uint32_t> src = {ColorRGBA32(255, 0, 0, 255).GetUInt32()};
    const std::vector<uint8_t> blocks = Compress(1, 1, src, false);
    uint32_t decoded[16];
    // The image is 1 x 1 but the output is asked for as 4 x 4, which brings out the 15 padding
    // texels as well.
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 1, 1, blocks.data(), 4, 4, decoded));
    for (uint32_t p : decoded)
        EXPECT_EQ(p, src[0]);
}

TEST(TextureCompression, EdgeReplication)
{
    // Each source pixel differs, so a wrong copy changes the encoded blocks.
    auto distinct = [](int w, int h) {
        std::vector<uint32_t> px(size_t(w) * h);
        // The products wrap in uint8_t, but an odd factor keeps them distinct for up to 256
        // pixels, and the largest case has 36.
        for (int i = 0; i < w * h; ++i)
            px[i] = ColorRGBA32(uint8_t(i * 41), uint8_t(255 - i * 23), uint8_t(i * 67), uint8_t(i * 13)).GetUInt32();
        return px;
    };
    struct Case
    {
        int w, h;
        int columnOf[8], rowOf[8]; // used past the source sides
    };
    // Padding works within the last block, counted from its start. Missing rows repeat the present
    // ones in turn: with two, rows 2 and 3 take 0 and 1; with three, row 3 takes row 0. Columns do
    // the same for one or two, but with three, column 3 takes column 1. So width 7 fills column 7
    // from column 5, and height 5 fills rows 5 to 7 from row 4.
    const Case cases[] = {
        {6, 6, {0, 0, 0, 0, 0, 0, 4, 5}, {0, 0, 0, 0, 0, 0, 4, 5}},
        {3, 4, {0, 0, 0, 1}, {}},
        {2, 3, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {1, 2, {0, 0, 0, 0}, {0, 0, 0, 1}},
        {4, 1, {}, {0, 0, 0, 0}},
        {7, 5, {0, 0, 0, 0, 0, 0, 0, 5}, {0, 0, 0, 0, 0, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        const int pw = (c.w + 3) / 4 * 4, ph = (c.h + 3) / 4 * 4;
        const std::vector<uint32_t> src = distinct(c.w, c.h);
        const std::vector<uint32_t> padded = Padded(src, c.w, c.h, pw, ph, c.columnOf, c.rowOf);
        // The padded image has whole blocks and needs no replication, so equal output means the
        // encoder was fed the same texels both times.
        for (bool alpha : {false, true})
            EXPECT_EQ(Compress(c.w, c.h, src, alpha), Compress(pw, ph, padded, alpha)) << c.w << "x" << c.h << " alpha " << alpha;
    }
    // Three columns repeat column 1, not column 2.
    const std::vector<uint32_t> src = distinct(3, 4);
    const int wrongColumns[4] = {0, 0, 0, 2};
    // Shows that the comparison above can fail at all: a wrong source column has to change the
    // encoded bytes.
    EXPECT_NE(Compress(3, 4, src, false), Compress(4, 4, Padded(src, 3, 4, 4, 4, wrongColumns, nullptr), false));
}

TEST(TextureCompression, BlockOrderAndEncoderModes)
{
    const std::vector<uint32_t> src = Gradient(4, 4);
    for (bool dither : {false, true})
    {
        uint8_t expected[16];
        stb_compress_dxt_block(expected, reinterpret_cast<const unsigned char*>(src.data()), 1, dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
        EXPECT_EQ(Compress(4, 4, src, true, dither), std::vector<uint8_t>(expected, expected + 16)) << dither;
        // Without alpha only the first 8 bytes of the buffer are written, which is why the
        // comparison stops there.
        stb_compress_dxt_block(expected, reinterpret_cast<const unsigned char*>(src.data()), 0, dither ? STB_DXT_DITHER : STB_DXT_NORMAL);
        EXPECT_EQ(Compress(4, 4, src, false, dither), std::vector<uint8_t>(expected, expected + 8)) << dither;
    }
    // The alpha block comes first: uniform alpha 128 gives both endpoints 128.
    std::vector<uint32_t> half(16, ColorRGBA32(10, 200, 30, 128).GetUInt32());
    const std::vector<uint8_t> dxt5 = Compress(4, 4, half, true);
    EXPECT_EQ(dxt5[0], 128);
    EXPECT_EQ(dxt5[1], 128);
    // Both calls get the same colours, so the colour half of the DXT5 block must match the DXT1
    // block; alpha must not influence it.
    const std::vector<uint8_t> dxt1 = Compress(4, 4, half, false);
    EXPECT_EQ(std::vector<uint8_t>(dxt5.begin() + 8, dxt5.end()), dxt1);

    uint8_t untouched = 0x5A;
    // An empty side has to return before the source is read, since it is null here, and before
    // anything is written.
    CompressImageDXT(0, 4, nullptr, &untouched, true, false);
    CompressImageDXT(4, 0, nullptr, &untouched, false, false);
    EXPECT_EQ(untouched, 0x5A);
    // The count covers the whole process. However many blocks and modes have run by now, the
    // encoder may have been set up only once.
    EXPECT_EQ(GetDXTEncoderSetupCount(), 1);
}

// Setup happens once per process, so the threads compete for it only if no earlier test in the
// same run has encoded anything.
TEST(TextureCompressionThreads, FirstBlocksFromSeveralThreads)
{
    const std::vector<uint32_t> src = Gradient(16, 16);
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&, t] {
            // 16 blocks of 16 bytes. The outer vector already has its final size, so each thread
            // touches only its own element and no lock is needed.
            results[t].resize(16 * 16);
            CompressImageDXT(16, 16, reinterpret_cast<const uint8_t*>(src.data()), results[t].data(), true, t % 2 == 1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(GetDXTEncoderSetupCount(), 1);
    // Odd threads dither and even ones do not, so only results of the same parity can be compared.
    EXPECT_EQ(results[0], results[2]);
    EXPECT_EQ(results[1], results[3]);
}

namespace
{
// Level bytes of a 4 x 4-block container whose every byte names its level and face.
std::vector<std::vector<std::vector<uint8_t>>> Levels(uint32_t format, uint32_t w, uint32_t h, uint32_t levels, uint32_t faces)
{
    // Indexed by level first, then face, the opposite of the order in which unpacked images are
    // laid out.
    std::vector<std::vector<std::vector<uint8_t>>> data(levels);
    for (uint32_t l = 0; l < levels; ++l)
        for (uint32_t f = 0; f < faces; ++f)
        {
            std::vector<uint8_t> bytes(StoredCrunchLevelBytes(format, w, h, l));
            // Level 2 of face 5 holds 42 and 43 in turn. The alternating low bit also reveals a
            // copy shifted by one byte.
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = uint8_t(l * 16 + f * 2 + (i & 1));
            data[l].push_back(bytes);
        }
    return data;
}
} // namespace

TEST(CrunchGlue, UnpacksEveryImageAndLevel)
{
    ScopedStoredCrunchBackend backend;
    const std::vector<uint8_t> container = WriteStoredCrunchContainer(0, 4, 4, Levels(0, 4, 4, 3, 6));
    int bytes = int(container.size());
    TextureFormat format = kTexFormatDXT1Crunched;
    LogCapture log;
    uint8_t* out = DecompressCrunchedTexture(container.data(), bytes, format, 3, 4, 4, 6);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(format, kTexFormatDXT1);
    // Levels of 4, 2 and 1 pixels each still take one 8-byte block, so an image is 24 bytes and
    // six are 144.
    EXPECT_EQ(bytes, 144);
    // The output keeps each image's levels together: image 2, level 1 starts at 2 * 24 + 8 = 56.
    for (int image = 0; image < 6; ++image)
        for (int level = 0; level < 3; ++level)
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(out[image * 24 + level * 8 + i], uint8_t(level * 16 + image * 2 + (i & 1))) << image << " " << level;
    // The result belongs to the caller and is freed under the label it was allocated with.
    free_alloc_internal(out, kMemTempAlloc);
    EXPECT_EQ(ScopedStoredCrunchBackend::OpenContexts(), 0);

    // DXT5 rows are 16-byte blocks; an 8 x 4 level has a row pitch of 32.
    const std::vector<uint8_t> dxt5 = WriteStoredCrunchContainer(2, 8, 4, Levels(2, 8, 4, 4, 1));
    bytes = int(dxt5.size());
    format = kTexFormatDXT5Crunched;
    out = DecompressCrunchedTexture(dxt5.data(), bytes, format, 4, 8, 4, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(format, kTexFormatDXT5);
    EXPECT_EQ(bytes, 32 + 16 + 16 + 16);
    // Bytes 31 and 32 sit on the border of levels 0 and 1, where an odd index in level 0 gives 1
    // and an even one in level 1 gives 16. Byte 79 ends level 3: 3 * 16 + 1 = 49.
    EXPECT_EQ(out[31], 1);
    EXPECT_EQ(out[32], 16);
    EXPECT_EQ(out[79], 49);
    free_alloc_internal(out, kMemTempAlloc);
}

TEST(CrunchGlue, FailuresLogAndReleaseEverything)
{
    struct Case
    {
        const char* what;
        int mipCount, width, height, images;
        uint32_t containerLevels;
        const char* message;
    };
    // The third case asks for a fourth level of a 4 x 4 texture, whose chain ends after 4, 2 and
    // 1. The last needs 16384 * 16384 blocks of 8 bytes for each of 4096 images, 2^43 bytes. Its
    // null message means that other messages may come first, so only the final one is compared.
    const Case cases[] = {
        {"more levels than stored", 4, 64, 64, 1, 3, "Failed unpacking crunch mip level."},
        {"more images than stored", 1, 64, 64, 2, 3, "Failed unpacking crunch mip level."},
        {"more levels than the chain holds", 4, 4, 4, 1, 3, "Failed unpacking crunch mip level."},
        {"a chain too large to allocate", 1, 65536, 65536, 4096, 1, nullptr},
    };
    ScopedStoredCrunchBackend backend;
    for (const Case& c : cases)
    {
        // The stored texture is at most 64 x 64; the glue is asked for the case's sides.
        const uint32_t cw = uint32_t(std::min(c.width, 64)), ch = uint32_t(std::min(c.height, 64));
        const std::vector<uint8_t> container = WriteStoredCrunchContainer(0, cw, ch, Levels(0, cw, ch, c.containerLevels, 1));
        int bytes = int(container.size());
        TextureFormat format = kTexFormatDXT1Crunched;
        LogCapture log;
        EXPECT_EQ(DecompressCrunchedTexture(container.data(), bytes, format, c.mipCount, c.width, c.height, c.images), nullptr) << c.what;
        // Fatal because the branch below calls back(), which is undefined on an empty list.
        ASSERT_FALSE(log.Messages().empty()) << c.what;
        if (c.message)
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.what;
        else
            EXPECT_EQ(log.Messages().back(), "Failed unpacking crunch mip level.") << c.what;
        // A failed unpack must still close the context it opened.
        EXPECT_EQ(ScopedStoredCrunchBackend::OpenContexts(), 0) << c.what;
    }

    // At most 16 levels: a 65536 x 1 chain has 17.
    const std::vector<uint8_t> tall = WriteStoredCrunchContainer(0, 65536, 1, Levels(0, 65536, 1, 16, 1));
    for (int mips : {16, 17})
    {
        int bytes = int(tall.size());
        TextureFormat format = kTexFormatDXT1Crunched;
        LogCapture log;
        uint8_t* out = DecompressCrunchedTexture(tall.data(), bytes, format, mips, 65536, 1, 1);
        EXPECT_EQ(out != nullptr, mips == 16);
        EXPECT_EQ(log.Messages(), mips == 16 ? std::vector<std::string>{} : std::vector<std::string>{"Failed unpacking crunch mip level."});
        // In the 17-level round this passes null, which the call has to accept.
        free_alloc_internal(out, kMemTempAlloc);
        EXPECT_EQ(ScopedStoredCrunchBackend::OpenContexts(), 0);
    }
}

TEST(CrunchGlue, ShippedBackendRefuses)
{
    // Holds only if the tests that install another backend put this one back when they finish.
    ASSERT_EQ(&GetCrunchBackend(), &GetShippedCrunchBackend());
    const std::vector<uint8_t> container = WriteStoredCrunchContainer(0, 4, 4, Levels(0, 4, 4, 1, 1));
    int bytes = int(container.size());
    TextureFormat format = kTexFormatDXT1Crunched;
    LogCapture log;
    EXPECT_EQ(DecompressCrunchedTexture(container.data(), bytes, format, 1, 4, 4, 1), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed getting crunch texture info."});
    // When reading the info fails, neither in-out argument may change; the caller still has the
    // crunched format and the container's size.
    EXPECT_EQ(format, kTexFormatDXT1Crunched);
    EXPECT_EQ(bytes, int(container.size()));
}

namespace
{
// Texture info without a context: the level loop and the end step have none.
bool InfoOnly(const void*, uint32_t, CrunchTextureInfo* info)
{
    // The same format number as in the DXT5 container above, so the glue can settle on
    // kTexFormatDXT5 before a later step fails.
    info->m_Format = 2;
    return true;
}
CrunchUnpackContext NoContext(const void*, uint32_t) { return nullptr; }
bool NoLevel(CrunchUnpackContext, void* const*, uint32_t, uint32_t, uint32_t, uint32_t) { return false; }
bool NoEnd(CrunchUnpackContext) { return false; }
const CrunchBackend kInfoOnlyBackend = {"info only", &NoContext, &InfoOnly, &NoLevel, &NoEnd};
} // namespace

TEST(CrunchGlue, MissingContextMessages)
{
    const CrunchBackend* previous = SetCrunchBackend(&kInfoOnlyBackend);
    const uint8_t data[4] = {1, 2, 3, 4};
    // With no levels the loop is skipped and the end step is the first to fail. With one level the
    // unpack fails first, and the single message shows that the end step must not report a second
    // error.
    for (int mips : {0, 1})
    {
        int bytes = 4;
        TextureFormat format = kTexFormatDXT5Crunched;
        LogCapture log;
        EXPECT_EQ(DecompressCrunchedTexture(data, bytes, format, mips, 4, 4, 1), nullptr);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{mips == 0 ? "Failed crunch end." : "Failed unpacking crunch mip level."});
        // Unlike a failure to read the info, these later failures leave the format already
        // converted although null is returned.
        EXPECT_EQ(format, kTexFormatDXT5);
    }
    // Restored by hand. The checks in the loop are all non-fatal, so a failing one cannot return
    // early and leave this backend installed.
    SetCrunchBackend(previous);
}
