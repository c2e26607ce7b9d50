// Image references and the image operations built on the blitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>
#undef STB_IMAGE_RESIZE_STATIC
#undef STB_IMAGE_RESIZE_IMPLEMENTATION

namespace
{
// Gives every pixel its own value, so a copied pixel reveals the index it came from.
std::vector<uint32_t> Numbered(int count, uint32_t base = 0x01020300)
{
    std::vector<uint32_t> v(count);
    for (int i = 0; i < count; ++i)
        v[i] = base + uint32_t(i);
    return v;
}
} // namespace

TEST(ImageReference, PixelsOnlyForUncompressedViews)
{
    uint8_t buffer[64] = {};
    struct Case
    {
        int w, h;
        TextureFormat format;
        bool keeps;
    };
    // Pixels are dropped for compressed formats, for some formats the views do not handle, and for
    // a zero or negative side. Size, row bytes and format are still reported as passed in, so
    // callers have to ask HasPixels rather than judge by the size.
    const Case cases[] = {{4, 4, kTexFormatDXT5, false},   {4, 4, kTexFormatR16, false},     {4, 4, kTexFormatReserved22, false},
                          {0, 4, kTexFormatRGBA32, false}, {4, -1, kTexFormatRGBA32, false}, {4, 4, kTexFormatRGBFloat, true},
                          {4, 4, kTexFormatABGR32, true}};
    for (const Case& c : cases)
    {
        ImageReference r(c.w, c.h, 16, c.format, buffer);
        EXPECT_EQ(r.HasPixels(), c.keeps) << c.format;
        EXPECT_EQ(r.GetWidth(), c.w);
        EXPECT_EQ(r.GetRowBytes(), 16);
        EXPECT_EQ(r.GetFormat(), c.format);
    }
    // Blits into or from a view without pixels do nothing.
    uint32_t pixels[16];
    // The two patterns differ, 0x5A here and zero in the other buffer, so a copy in either
    // direction would be visible.
    std::memset(pixels, 0x5A, sizeof(pixels));
    ImageReference real(4, 4, 16, kTexFormatRGBA32, pixels);
    ImageReference dxt(4, 4, 16, kTexFormatDXT5, buffer);
    real.BlitImage(dxt, 0);
    EXPECT_EQ(pixels[0], 0x5A5A5A5Au);
    std::memset(buffer, 0, sizeof(buffer));
    dxt.BlitImage(real, 0);
    EXPECT_EQ(buffer[0], 0);

    // The OR of the four values is zero only if each one is zero, which includes the numeric value
    // of the default format.
    const ImageReference empty;
    EXPECT_EQ(empty.GetWidth() | empty.GetHeight() | empty.GetRowBytes() | int(empty.GetFormat()), 0);
    EXPECT_FALSE(empty.HasPixels());
}

TEST(ImageReference, ClipImage)
{
    std::vector<uint32_t> pixels = Numbered(100);
    ImageReference r(10, 10, 40, kTexFormatRGBA32, pixels.data());
    // The first four values are the requested rectangle, the next two the expected size, and the
    // last two the column and row at which the clip has to begin.
    struct Case
    {
        int x, y, w, h;
        int ew, eh, ex, ey;
    };
    // A negative origin shortens the rectangle instead of shifting it: x = -3 with width 5 covers
    // columns -3 to 1, so 2 columns remain at 0. The sides are clipped independently, which is why
    // a clip beyond the right edge can be 0 wide and still 4 high.
    const Case cases[] = {{-3, 2, 5, 20, 2, 8, 0, 2},   {12, 0, 4, 4, 0, 4, 0, 0},    {8, 8, 5, 5, 2, 2, 8, 8}, {1, 1, 3, 2, 3, 2, 1, 1},
                          {0, 0, 10, 10, 10, 10, 0, 0}, {-20, -20, 5, 5, 0, 0, 0, 0}, {3, 12, 2, 2, 2, 0, 0, 0}};
    for (const Case& c : cases)
    {
        const ImageReference clip = r.ClipImage(c.x, c.y, c.w, c.h);
        EXPECT_EQ(clip.GetWidth(), c.ew) << c.x << "," << c.y;
        EXPECT_EQ(clip.GetHeight(), c.eh) << c.x << "," << c.y;
        // A clip is a view into the parent's memory and steps with the parent's row bytes, even
        // when it is narrower or empty.
        EXPECT_EQ(clip.GetRowBytes(), 40);
        if (c.ew && c.eh)
            EXPECT_EQ(clip.GetImageData(), reinterpret_cast<uint8_t*>(&pixels[c.ey * 10 + c.ex])) << c.x << "," << c.y;
        else
            EXPECT_FALSE(clip.HasPixels()) << c.x << "," << c.y;
    }
    // Clipping a view that has no pixels gives zero size and zero row bytes, yet the format
    // survives.
    const ImageReference clipped = ImageReference(4, 4, 16, kTexFormatDXT1, pixels.data()).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(clipped.GetFormat(), kTexFormatDXT1);
    EXPECT_EQ(clipped.GetWidth() + clipped.GetHeight() + clipped.GetRowBytes(), 0);
}

TEST(Image, OwnedBuffersReformatAndResize)
{
    // 4 x 4 pixels take 64 bytes, and the sizes of 68 and 20 mentioned below are the pixel bytes
    // plus 4. The buffer is replaced when the new size does not fit or, with the exact flag, when
    // it differs.
    Image image(4, 4, kTexFormatRGBA32);
    ASSERT_TRUE(image.HasPixels());
    EXPECT_EQ(image.GetRowBytes(), 16);
    uint8_t* first = image.GetImageData();
    // 68 against 68 keeps the buffer and its bytes.
    first[0] = 0x77;
    // 8 x 2 needs as many bytes as 4 x 4, so the memory is reused without clearing and only the
    // row bytes change. Pointers taken earlier stay valid only in such cases.
    image.ReformatImage(8, 2, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), first);
    EXPECT_EQ(image.GetImageData()[0], 0x77);
    EXPECT_EQ(image.GetRowBytes(), 32);
    // Smaller keeps without the exact flag ...
    image.ReformatImage(2, 2, kTexFormatRGBA32);
    EXPECT_EQ(image.GetImageData(), first);

    Image exact(4, 4, kTexFormatRGBA32);
    uint8_t* before = exact.GetImageData();
    exact.ReformatImage(4, 4, kTexFormatRGBA32, true);
    EXPECT_EQ(exact.GetImageData(), before);
    // ... and with it 68 against 20 reallocates.
    exact.ReformatImage(2, 2, kTexFormatRGBA32, true);
    EXPECT_TRUE(exact.HasPixels());
    EXPECT_EQ(exact.GetWidth(), 2);
    // A compressed format leaves the image without pixels but still records the format.
    exact.ReformatImage(4, 4, kTexFormatDXT1);
    EXPECT_FALSE(exact.HasPixels());
    EXPECT_EQ(exact.GetFormat(), kTexFormatDXT1);

    // Resizing to the same size and format leaves the buffer alone.
    Image resized(2, 2, kTexFormatRGBA32);
    const std::vector<uint32_t> px = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    std::memcpy(resized.GetImageData(), px.data(), 16);
    uint8_t* kept = resized.GetImageData();
    resized.ResizeImage(2, 2, kTexFormatRGBA32, 1);
    EXPECT_EQ(resized.GetImageData(), kept);
    // All four bytes of each test pixel are equal, so the change of channel order to BGRA32 cannot
    // alter them, and the far corner must still equal the last source pixel.
    resized.ResizeImage(4, 4, kTexFormatBGRA32, 1);
    ASSERT_EQ(resized.GetWidth(), 4);
    uint32_t corner;
    std::memcpy(&corner, resized.GetRowPtr(3) + 12, 4);
    EXPECT_EQ(corner, 0x44444444u);

    Image copy;
    copy.SetImage(resized);
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetFormat(), kTexFormatBGRA32);
    EXPECT_EQ(std::memcmp(copy.GetImageData(), resized.GetImageData(), 64), 0);
    // Copying an image onto itself must not drop the buffer before it has been read.
    copy.SetImage(copy);
    EXPECT_EQ(copy.GetWidth(), 4);
}

TEST(Image, StoredSidesTooLargeAreRefused)
{
    LogCapture log;
    // 65536 * 65536 * 16 is 2^36 bytes, beyond any 32-bit size. The refusal leaves an image
    // without pixels and logs exactly one message.
    Image huge(65536, 65536, kTexFormatRGBAFloat);
    EXPECT_FALSE(huge.HasPixels());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("too large"), std::string::npos);
    // A 32-bit row-bytes product that would wrap to a small buffer is refused too.
    Image wrapping(0x40000001, 4, kTexFormatRGBA32);
    EXPECT_FALSE(wrapping.HasPixels());
}

TEST(Image, BlitModesCopyOnlyWhatTheyShould)
{
    // Mode 0 between sizes copies the overlap only.
    std::vector<uint32_t> src = Numbered(16);
    // The fill marks pixels outside the overlap. The target is 8 x 2 and the source 4 x 4, so 4 x
    // 2 pixels are copied and columns 4 to 7 keep 0xEE.
    std::vector<uint32_t> dst(16, 0xEEEEEEEE);
    ImageReference(8, 2, 32, kTexFormatRGBA32, dst.data()).BlitImage(ImageReference(4, 4, 16, kTexFormatRGBA32, src.data()), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(dst[y * 8 + x], x < 4 ? src[y * 4 + x] : 0xEEEEEEEEu) << x << "," << y;

    // The resampler has no layout for RGB565: nothing happens.
    std::vector<uint16_t> a(16, 0x1234), b(64, 0xABCD);
    ImageReference(8, 8, 16, kTexFormatRGB565, b.data()).BlitImage(ImageReference(4, 4, 8, kTexFormatRGB565, a.data()), 3);
    EXPECT_EQ(b, std::vector<uint16_t>(64, 0xABCD));

    // Negative origins clip the source.
    std::vector<uint32_t> canvas(16, 0);
    // At (-1, -1) the stamp loses its first row and column, so stamp[4], its centre, lands on
    // canvas[0] and a 2 x 2 area is written.
    std::vector<uint32_t> stamp = Numbered(9);
    ImageReference(4, 4, 16, kTexFormatRGBA32, canvas.data()).BlitImageAt(-1, -1, ImageReference(3, 3, 12, kTexFormatRGBA32, stamp.data()));
    EXPECT_EQ(canvas[0], stamp[4]);
    EXPECT_EQ(canvas[1], stamp[5]);
    EXPECT_EQ(canvas[4], stamp[7]);
    EXPECT_EQ(canvas[2], 0u);
    EXPECT_EQ(canvas[8], 0u);
    // At (3, 3) just one stamp pixel fits, in the last canvas cell. The next blit starts at column
    // 4, past the right edge, and must write nothing rather than run on into another row.
    ImageReference(4, 4, 16, kTexFormatRGBA32, canvas.data()).BlitImageAt(3, 3, ImageReference(3, 3, 12, kTexFormatRGBA32, stamp.data()));
    EXPECT_EQ(canvas[15], stamp[0]);
    ImageReference(4, 4, 16, kTexFormatRGBA32, canvas.data()).BlitImageAt(4, 0, ImageReference(3, 3, 12, kTexFormatRGBA32, stamp.data()));
    EXPECT_EQ(canvas[3], 0u);
}

TEST(Image, HighQualityPathMatchesTheResamplerWithItsFilterChoice)
{
    struct Case
    {
        int sw, sh, dw, dh;
        stbir_filter fh, fv;
    };
    // The filter is chosen for each axis on its own: Mitchell where the image shrinks, cubic
    // B-spline where it grows. The first case shrinks across (8 to 4) and grows down (8 to 12),
    // the second does the opposite, so swapped axes would fail.
    const Case cases[] = {{8, 8, 4, 12, STBIR_FILTER_MITCHELL, STBIR_FILTER_CUBICBSPLINE},
                          {5, 9, 11, 3, STBIR_FILTER_CUBICBSPLINE, STBIR_FILTER_MITCHELL}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> src(size_t(c.sw) * c.sh * 4);
        // Neighbouring bytes differ strongly, alpha included, so another filter or another
        // treatment of alpha would change the result.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t((i * 37) ^ (i >> 3));
        // The buffers start with different fills, so two resamplers that both wrote nothing would
        // not compare equal.
        std::vector<uint8_t> ours(size_t(c.dw) * c.dh * 4, 0), expected(ours.size(), 1);
        ImageReference(c.dw, c.dh, c.dw * 4, kTexFormatRGBA32, ours.data())
            .BlitImage(ImageReference(c.sw, c.sh, c.sw * 4, kTexFormatRGBA32, src.data()), 3);
        // The reference call names channel 3 as alpha and sets no flags, so stb weights colour by
        // alpha while filtering. The blit matches only if it passes the same settings.
        stbir_resize(src.data(), c.sw, c.sh, c.sw * 4, expected.data(), c.dw, c.dh, c.dw * 4, STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP,
                     STBIR_EDGE_CLAMP, c.fh, c.fv, STBIR_COLORSPACE_LINEAR, nullptr);
        EXPECT_EQ(ours, expected) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;

        // ARGB32 keeps alpha first: the same bytes rotated give the same result rotated.
        std::vector<uint8_t> argb(src.size()), argbOut(ours.size());
        for (size_t i = 0; i < src.size(); i += 4)
        {
            argb[i] = src[i + 3];
            std::memcpy(&argb[i + 1], &src[i], 3);
        }
        // Here alpha is channel 0, and it must still be the one that weights the colours. This
        // blit uses mode 4 and is checked against the mode 3 output, so both modes have to give
        // the same result.
        ImageReference(c.dw, c.dh, c.dw * 4, kTexFormatARGB32, argbOut.data())
            .BlitImage(ImageReference(c.sw, c.sh, c.sw * 4, kTexFormatARGB32, argb.data()), 4);
        for (size_t i = 0; i < ours.size(); i += 4)
        {
            EXPECT_EQ(argbOut[i], ours[i + 3]) << i;
            EXPECT_EQ(argbOut[i + 1], ours[i]) << i;
        }
    }

    // Neither side a working format: RGBA4444 -> RGB565 goes through RGBA32 temporaries.
    std::vector<uint16_t> src(16, 0xF0FF); // red 15, green 0, blue 15, alpha 15
    std::vector<uint16_t> dst(64, 0);
    ImageReference(8, 8, 16, kTexFormatRGB565, dst.data()).BlitImage(ImageReference(4, 4, 8, kTexFormatRGBA4444, src.data()), 3);
    // A constant image stays constant under resampling, so this checks the conversions alone: red
    // 31, green 0 and blue 31 pack to 0xF81F, and alpha is dropped.
    EXPECT_EQ(dst, std::vector<uint16_t>(64, 0xF81F));
}

TEST(Image, ConvertPixelRow)
{
    const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    ConvertPixelRow(rgba, kTexFormatRGBA32, out, kTexFormatRGBA32, 2);
    EXPECT_EQ(std::memcmp(out, rgba, 8), 0);
    ConvertPixelRow(rgba, kTexFormatRGBA32, out, kTexFormatBGRA32, 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    // An unsupported format on either side turns the call into a no-op: once as the source, once
    // as the target.
    uint8_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ConvertPixelRow(rgba, kTexFormatR16, untouched, kTexFormatRGBA32, 2);
    ConvertPixelRow(rgba, kTexFormatRGBA32, untouched, kTexFormatDXT1, 2);
    EXPECT_EQ(untouched[0], 9);
}

TEST(Image, CreateMipMap)
{
    // 1 x 1: one level, nothing written after it.
    uint32_t single[2] = {0x01020304, 0xDEADBEEF};
    CreateMipMap(reinterpret_cast<uint8_t*>(single), 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(single[1], 0xDEADBEEFu);

    // 4 x 1: a 2 x 1 and a 1 x 1 level, each a bilinear halving.
    uint8_t chain[(4 + 2 + 1) * 4 + 4] = {};
    const uint8_t level0[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 255, 255, 255, 255};
    std::memcpy(chain, level0, 16);
    std::memset(chain + 28, 0xEE, 4);
    CreateMipMap(chain, 4, 1, 1, kTexFormatRGBA32);
    // (0 + 100) / 2 is 50, and (200 + 255) / 2 is 227.5, cut to 227. The last level is built from
    // these two already rounded values, not from level 0, and gives 138.
    EXPECT_EQ(chain[16], 50);
    EXPECT_EQ(chain[20], 227);
    EXPECT_EQ(chain[24], (50 * 128 + 227 * 128) >> 8);
    EXPECT_EQ(chain[28], 0xEE);

    // A 2 x 2 x 2 volume: each slice halved, then the two averaged byte by byte, rounded down.
    uint8_t volume[(8 + 1) * 4 + 4] = {};
    std::memset(volume, 11, 16);
    std::memset(volume + 16, 20, 16);
    std::memset(volume + 36, 0xEE, 4);
    CreateMipMap(volume, 2, 2, 2, kTexFormatRGBA32);
    EXPECT_EQ(std::vector<uint8_t>(volume + 32, volume + 36), std::vector<uint8_t>(4, 15));
    EXPECT_EQ(volume[36], 0xEE);
}

TEST(Image, PadImageBorder)
{
    // Zero marks the unused border. The 3 x 3 area in use gets nonzero values that are all
    // different, so each border pixel can be traced to its source.
    std::vector<uint32_t> px(16, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            px[y * 4 + x] = uint32_t(y * 10 + x + 1);
    ImageReference image(4, 4, 16, kTexFormatRGBA32, px.data());
    PadImageBorder(image, 3, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(px[y * 4 + 3], px[y * 4 + 2]) << y;
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(px[12 + x], px[8 + x]) << x;
    // The corner lies beyond both edges and takes the last used pixel, (2, 2), so the padding has
    // to cover the diagonal too.
    EXPECT_EQ(px[15], px[10]);
}

TEST(Image, CompressedBlockCopies)
{
    struct Case
    {
        TextureFormat format;
        int blockBytes;
    };
    for (const Case& c : {Case{kTexFormatDXT1, 8}, Case{kTexFormatETC_RGB4, 8}, Case{kTexFormatETC2_RGBA1, 8}, Case{kTexFormatDXT5, 16},
                          Case{kTexFormatATC_RGBA8, 16}})
    {
        // A 5 x 5 source (2 x 2 blocks) into a 12 x 12 grid (3 x 3 blocks).
        std::vector<uint8_t> src(size_t(4) * c.blockBytes);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i + 1);
        std::vector<uint8_t> dst(size_t(9) * c.blockBytes, 0xEE);
        BlitCopyCompressedImage(c.format, src.data(), 5, 5, dst.data(), 12, 12, true);
        // Block rows have different lengths in source and target, 2 and 3 blocks, so the copy has
        // to step through each with its own row size.
        const size_t row = size_t(3) * c.blockBytes, srcRow = size_t(2) * c.blockBytes;
        EXPECT_EQ(std::memcmp(dst.data(), src.data(), srcRow), 0) << c.format;
        EXPECT_EQ(std::memcmp(dst.data() + row, src.data() + srcRow, srcRow), 0) << c.format;
        // The third block of the first row and the whole third row have no source. With the last
        // argument true they are zeroed, and with false they keep their old content.
        EXPECT_EQ(dst[srcRow], 0) << c.format;
        EXPECT_EQ(dst[2 * row + 5], 0) << c.format;

        std::vector<uint8_t> noFill(dst.size(), 0xEE);
        BlitCopyCompressedImage(c.format, src.data(), 5, 5, noFill.data(), 12, 12, false);
        EXPECT_EQ(noFill[srcRow], 0xEE) << c.format;
        EXPECT_EQ(noFill.back(), 0xEE) << c.format;
    }

    // DXT1 into the DXT5 layout: opaque alpha, the colour block behind it.
    uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}; // red, all index 0
    uint8_t dxt5[32] = {};
    // A target 8 pixels wide has two 16-byte blocks in a row, so the result is 32 although only
    // one block is converted.
    EXPECT_EQ(BlitCopyDXT1IntoDXT5Image(dxt1, 4, 4, dxt5, 8), 32);
    // With every alpha byte 0xFF both endpoints are 255 and each index is 7, which DXT5 decodes as
    // 255 when the first endpoint is not the larger one.
    EXPECT_EQ(std::vector<uint8_t>(dxt5, dxt5 + 8), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(std::memcmp(dxt5 + 8, dxt1, 8), 0);
    uint32_t decoded[16];
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT5, 4, 4, dxt5, 4, 4, decoded));
    for (uint32_t p : decoded)
        EXPECT_EQ(p, 0xFF0000FFu);
}

TEST(Image, DecodeRGBM)
{
    uint8_t rgba[4] = {255, 102, 0, 204};
    // Colour is scaled by alpha / 255 * 5 / 2: alpha 204 gives a factor of 2, so 102 becomes 204
    // and 255 stays clamped at 255. Alpha itself is set to 255.
    DecodeRGBMImage(1, 1, rgba, 4, kTexFormatRGBA32, 5);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), (std::vector<uint8_t>{255, 204, 0, 255}));
    // The masks follow the format: BGRA32 keeps alpha last, blue first.
    uint8_t bgra[8] = {0, 102, 255, 204, 10, 20, 30, 51};
    // Alpha 51 in the second pixel gives a factor of 0.5, so the colours are halved, and each
    // pixel uses its own alpha.
    DecodeRGBMImage(2, 1, bgra, 8, kTexFormatBGRA32, 5);
    EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 8), (std::vector<uint8_t>{0, 204, 255, 255, 5, 10, 15, 255}));
    uint8_t argb[4] = {102, 51, 0, 255};
    // Alpha 102 in the first byte gives a factor of exactly 1, so 51 survives. Reading alpha from
    // the last byte would scale it by 2.5 instead.
    DecodeRGBMImage(1, 1, argb, 4, kTexFormatARGB32, 5);
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{255, 51, 0, 255}));
    uint8_t rgb[3] = {1, 2, 3};
    // RGB24 has no alpha to scale by, so the call leaves the pixel as it is.
    DecodeRGBMImage(1, 1, rgb, 3, kTexFormatRGB24, 5);
    EXPECT_EQ(rgb[0], 1);
}
