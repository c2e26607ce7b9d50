// PNG and JPEG encoding and decoding, checked against files and readers of
// libpng and libjpeg-turbo themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>

#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Textures/Fixtures/ImageFileWriter.h"
#include "Runtime/Textures/ImageCodecs.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// What libpng's own reader finds in encoded bytes: the file's format flags
// and its pixels as RGBA, top row first.
struct PNGReadBack
{
    // Stays false until the pixels have been read as well, so a good header alone does not count.
    bool ok = false;
    png_uint_32 format = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Reads in the two steps of libpng's simplified interface: the first parses the header and the
// second converts the pixels. Between them the caller chooses the output format, here RGBA for
// every file, so that tests can compare one layout.
PNGReadBack ReadBackPNG(const dynamic_array<uint8_t>& bytes)
{
    PNGReadBack result;
    png_image image;
    // libpng requires the structure to be zeroed and its version set before the first call, and
    // reports an error otherwise.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return result;
    // The file's own format has to be copied now, because the same field is overwritten below with
    // the requested one.
    result.format = image.format;
    result.width = int(image.width);
    result.height = int(image.height);
    image.format = PNG_FORMAT_RGBA;
    // The size macro uses the format field, so it has to come after the switch to RGBA: 4 bytes
    // per pixel.
    result.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, top row first. No background colour is
    // needed because the alpha channel is kept.
    result.ok = png_image_finish_read(&image, nullptr, result.rgba.data(), 0, nullptr) != 0;
    return result;
}

// Decodes through a decoder into ARGB32 (or the given format), flipped as
// texture loading does; empty on failure.
std::vector<uint8_t> Decode(ImageDecoder& decoder, const std::vector<uint8_t>& bytes, TextureFormat format, int pixelBytes, int& w, int& h)
{
    std::vector<uint8_t> out;
    // On this failure w and h keep the caller's values; the tests therefore start them at 0.
    if (!decoder.SetSource(bytes.data(), bytes.size()))
        return out;
    w = decoder.GetWidth();
    h = decoder.GetHeight();
    // The filler makes rows that the decoder did not write stand out in a comparison. The size is
    // worked out in size_t so that large pictures do not overflow int.
    out.assign(size_t(w) * size_t(h) * size_t(pixelBytes), 0xCD);
    if (!decoder.Decode(out.data(), w * pixelBytes, true, format))
        out.clear();
    return out;
}
} // namespace

TEST(ImageCodecs, PNGColourTypeFollowsAlphaOfTheSourceFormat)
{
    struct Case
    {
        TextureFormat format;
        int bytesPerPixel;
        bool alpha;
    };
    // The alpha column says whether the PNG should carry an alpha channel: RGB565 and RGB24 should
    // not, whatever their pixel bytes are.
    const Case cases[] = {{kTexFormatRGBA32, 4, true}, {kTexFormatARGB32, 4, true}, {kTexFormatRGB565, 2, false},
                          {kTexFormatRGB24, 3, false}, {kTexFormatAlpha8, 1, true}, {kTexFormatBGRA32, 4, true}};
    for (const Case& c : cases)
    {
        // One buffer serves all the formats, since a single pixel takes at most 4 of its 8 bytes.
        uint8_t pixels[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
        ImageReference image(1, 1, c.bytesPerPixel, c.format, pixels);
        dynamic_array<uint8_t> out;
        ASSERT_TRUE(EncodeImageToPNG(image, out)) << c.format;
        const PNGReadBack back = ReadBackPNG(out);
        ASSERT_TRUE(back.ok) << c.format;
        EXPECT_EQ((back.format & PNG_FORMAT_FLAG_ALPHA) != 0, c.alpha) << c.format;
        // Even Alpha8 is written as a colour PNG, not as a greyscale one.
        EXPECT_NE(back.format & PNG_FORMAT_FLAG_COLOR, 0u) << c.format;
    }
}

TEST(ImageCodecs, PNGWritesLastImageRowFirstAndKeepsPixels)
{
    // Row 0 (the bottom of the picture) red, row 1 green, 3 x 2 RGBA32.
    std::vector<uint8_t> pixels;
    for (int x = 0; x < 3; ++x)
        pixels.insert(pixels.end(), {255, 0, 0, 200});
    for (int x = 0; x < 3; ++x)
        pixels.insert(pixels.end(), {0, 255, 0, 100});
    // The third argument is the distance between rows in bytes: 3 pixels of 4 bytes make 12.
    ImageReference image(3, 2, 12, kTexFormatRGBA32, pixels.data());
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(EncodeImageToPNG(image, out));
    const PNGReadBack back = ReadBackPNG(out);
    ASSERT_TRUE(back.ok);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 2);
    // The reader gives the top row first, so the green image row 1 comes before the red row 0. The
    // alpha values 100 and 200 come back unchanged.
    const std::vector<uint8_t> expected = {0, 255, 0, 100, 0, 255, 0, 100, 0, 255, 0, 100, 255, 0, 0, 200, 255, 0, 0, 200, 255, 0, 0, 200};
    EXPECT_EQ(back.rgba, expected);
}

TEST(ImageCodecs, EncodersAppendToExistingBytesAndRefuseEmptyImages)
{
    uint8_t pixel[3] = {1, 2, 3};
    dynamic_array<uint8_t> out;
    // A byte already in the output must survive, with the PNG signature, 0x89 then 'P', starting
    // right behind it.
    out.push_back(0xAB);
    ASSERT_TRUE(EncodeImageToPNG(ImageReference(1, 1, 3, kTexFormatRGB24, pixel), out));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0x89);
    EXPECT_EQ(out[2], 'P');

    dynamic_array<uint8_t> none;
    // An image without pixels is refused by both encoders before they add anything, so the shared
    // output is still empty after the two calls.
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(), none));
    EXPECT_FALSE(EncodeImageToJPG(ImageReference(), none, 75));
    EXPECT_TRUE(none.empty());
}

TEST(ImageCodecs, SaveImageToPNGFileWritesTheEncodedBytes)
{
    // The file system is global and may already be there from elsewhere. It is destroyed at the
    // end only if this test created it.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    // Two RGB24 rows, row 0 red and row 1 blue: the file starts with the last row.
    uint8_t pixels[2 * 3 * 2] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    const ImageReference image(2, 2, 6, kTexFormatRGB24, pixels);
    const std::string path = folder.PathOf("shot.png");
    ASSERT_TRUE(SaveImageToPNGFile(image, path.c_str()));
    // The length is needed to size the buffer, and a zero length stops the test before the read.
    const uint64_t length = GetFileLength(path.c_str());
    ASSERT_GT(length, 0u);
    dynamic_array<uint8_t> bytes(size_t(length), kMemTempAlloc);
    ASSERT_TRUE(ReadFileRange(path.c_str(), bytes.data(), 0, length));
    dynamic_array<uint8_t> encoded;
    ASSERT_TRUE(EncodeImageToPNG(image, encoded));
    // Encoding the same image again gives the same bytes, so the file can be compared with a fresh
    // encoding byte for byte.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(encoded.begin(), encoded.end()));
    const PNGReadBack back = ReadBackPNG(bytes);
    ASSERT_TRUE(back.ok);
    // The first pixel read back is the top left one, blue, which comes from image row 1.
    EXPECT_EQ(std::vector<uint8_t>(back.rgba.begin(), back.rgba.begin() + 4), (std::vector<uint8_t>{0, 0, 255, 255}));

    // A folder that does not exist, and an image that encodes to nothing, write no file.
    const std::string missing = folder.PathOf("absent/shot.png");
    // Saving does not create the folder on the way; the call just fails.
    EXPECT_FALSE(SaveImageToPNGFile(image, missing.c_str()));
    // Nothing is encoded for a 0 x 0 image. The check below makes sure that not even an empty file
    // is left at the path.
    const ImageReference empty(0, 0, 0, kTexFormatRGB24, nullptr);
    const std::string nothing = folder.PathOf("empty.png");
    EXPECT_FALSE(SaveImageToPNGFile(empty, nothing.c_str()));
    EXPECT_FALSE(IsFileCreated(nothing.c_str()));
    if (createdFileSystem)
        DestroyFileSystem();
}

TEST(ImageCodecs, JPEGRoundTripStaysWithinTolerance)
{
    // A large enough picture (several destination buffers at quality 100)
    // with a smooth gradient; row 0 is the bottom.
    const int w = 300, h = 200;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * w + x) * 3];
            // Dividing by w - 1 makes the ramp reach both ends: column 0 gives 0, column 150 gives
            // 127 and column 299 gives 255. Green does the same over the rows, and so would reveal
            // a picture that came back upside down.
            p[0] = uint8_t(x * 255 / (w - 1));
            p[1] = uint8_t(y * 255 / (h - 1));
            p[2] = uint8_t(128);
        }
    ImageReference image(w, h, w * 3, kTexFormatRGB24, pixels.data());
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(EncodeImageToJPG(image, out, 100));
    ASSERT_GT(out.size(), 65535u * 0 + 1000);
    // A complete JPEG stream begins with the marker FF D8 and ends with FF D9. The last two bytes
    // would be wrong if the final, partly filled buffer were not written out.
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);

    JPEGImageDecoder decoder;
    int dw = 0, dh = 0;
    const std::vector<uint8_t> bytes(out.data(), out.data() + out.size());
    const std::vector<uint8_t> decoded = Decode(decoder, bytes, kTexFormatRGB24, 3, dw, dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    ASSERT_EQ(decoded.size(), pixels.size());
    // The encoder and the decoder both flip the rows, so the two buffers have the same order and
    // can be compared index by index. The worst single channel counts, not an average.
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(decoded[i]) - int(pixels[i])));
    EXPECT_LE(worst, 8);
}

TEST(ImageCodecs, JPEGEncoderOutputExceedingOneBufferIsWhole)
{
    // Noise compresses badly: the output spans several 65,535-byte buffers.
    const int w = 512, h = 256;
    std::vector<uint8_t> pixels(size_t(w) * h * 3);
    // The fixed seed gives the same noise on every run. The top byte of each number is used
    // because the low bits of such a generator repeat after a short cycle.
    uint32_t seed = 12345;
    for (uint8_t& b : pixels)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    dynamic_array<uint8_t> out;
    ASSERT_TRUE(EncodeImageToJPG(ImageReference(w, h, w * 3, kTexFormatRGB24, pixels.data()), out, 95));
    // More than two full buffers means that the encoder had to empty its buffer and go on at least
    // twice. The raw picture is 393,216 bytes, so there is ample data for that.
    ASSERT_GT(out.size(), 2u * 65535u);
    JPEGImageDecoder decoder;
    int dw = 0, dh = 0;
    // Only success and size are checked here: noise does not survive lossy compression closely
    // enough for a pixel comparison.
    EXPECT_FALSE(Decode(decoder, std::vector<uint8_t>(out.data(), out.data() + out.size()), kTexFormatRGB24, 3, dw, dh).empty());
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
}

TEST(ImageCodecs, PNGDecoderExpandsEveryKindToEightBitARGB)
{
    // Each fixture is 2 x 2, top row first in the file; the decoded image is
    // bottom row first, so its row 0 holds the file's second row.
    struct Case
    {
        const char* name;
        PNGFixture file;
        std::vector<uint8_t> argb; // decoded, image row 0 first
    };
    // The base fixture. The others copy it and change only what makes their kind different, so all
    // of them stay 2 x 2.
    auto rgb = [] {
        PNGFixture f;
        f.width = 2;
        f.height = 2;
        f.colorType = PNG_COLOR_TYPE_RGB;
        f.rows = {255, 0, 0, 0, 255, 0, /* row 1 */ 0, 0, 255, 10, 20, 30};
        return f;
    }();
    auto rgba = rgb;
    // The fourth byte of each pixel differs, 1 to 4, so an alpha value attached to the wrong pixel
    // is noticed.
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = {255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3, 10, 20, 30, 4};
    auto grey = rgb;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    grey.rows = {0, 50, 100, 200};
    auto greyAlpha = rgb;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {0, 9, 50, 8, 100, 7, 200, 6};
    auto grey1 = rgb;
    grey1.colorType = PNG_COLOR_TYPE_GRAY;
    grey1.bitDepth = 1;
    // A 1-bit row is padded to a whole byte, with the leftmost pixel in the highest bit: 0x40 is
    // 01 and then six unused bits.
    grey1.rows = {0x40, 0x80}; // row 0: black white, row 1: white black
    auto palette = rgb;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // Only palette entry 0 has a transparency value. Entries beyond the end of this list are
    // opaque, so red gets alpha 128 while green and blue get 255.
    palette.transparency = {128};
    palette.rows = {0, 1, 2, 0};
    auto sixteen = rgb;
    sixteen.bitDepth = 16;
    // Samples are stored high byte first, and the decoder should keep just that byte. 0xFF11 shows
    // the difference: its high byte is 255, whereas rescaling the full value to 8 bits would give
    // 254.
    sixteen.rows = {0xFF, 0x11, 0,    0,    0,    0,    0,    0, 0xFF, 0xEE, 0,   0, /* row 1 */ 0x0A,
                    0x00, 0x14, 0x00, 0x1E, 0x00, 0x80, 0x01, 0, 0,    0xFF, 0xFF};
    auto interlaced = rgb;
    // The pixels are those of the base fixture, only stored in several passes, so the expected
    // result is the same as for the plain RGB file.
    interlaced.interlaced = true;

    // Each expected pixel is alpha, red, green, blue. Kinds without transparency get alpha 255,
    // and grey values are copied into all three colours.
    const std::vector<Case> cases = {
        {"rgb", rgb, {255, 0, 0, 255, 255, 10, 20, 30, 255, 255, 0, 0, 255, 0, 255, 0}},
        {"rgba", rgba, {3, 0, 0, 255, 4, 10, 20, 30, 1, 255, 0, 0, 2, 0, 255, 0}},
        {"grey", grey, {255, 100, 100, 100, 255, 200, 200, 200, 255, 0, 0, 0, 255, 50, 50, 50}},
        {"grey alpha", greyAlpha, {7, 100, 100, 100, 6, 200, 200, 200, 9, 0, 0, 0, 8, 50, 50, 50}},
        {"grey 1-bit", grey1, {255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"palette with tRNS", palette, {255, 0, 0, 255, 128, 255, 0, 0, 128, 255, 0, 0, 255, 0, 255, 0}},
        {"16-bit", sixteen, {255, 10, 20, 30, 255, 128, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0}},
        {"interlaced", interlaced, {255, 0, 0, 255, 255, 10, 20, 30, 255, 255, 0, 0, 255, 0, 255, 0}},
    };
    // A new decoder is used for each file, so no state from one kind can help or hurt the next.
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WritePNGFixture(c.file);
        ASSERT_FALSE(file.empty()) << c.name;
        PNGImageDecoder decoder;
        int w = 0, h = 0;
        EXPECT_EQ(Decode(decoder, file, kTexFormatARGB32, 4, w, h), c.argb) << c.name;
        EXPECT_EQ(w, 2) << c.name;
        EXPECT_FALSE(decoder.HasError()) << c.name;
    }
}

TEST(ImageCodecs, PNGDecoderTargetFormats)
{
    PNGFixture f;
    f.width = 1;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB;
    f.rows = {10, 20, 30};
    const std::vector<uint8_t> file = WritePNGFixture(f);
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixel; // empty: refused
    };
    // The file has no alpha, so the three accepted formats get 255 in the place their order gives
    // it. RGB24 is refused even though the file itself is RGB: this decoder writes only formats of
    // 4 bytes per pixel among those listed.
    const Case cases[] = {{kTexFormatRGBA32, {10, 20, 30, 255}},
                          {kTexFormatARGB32, {255, 10, 20, 30}},
                          {kTexFormatBGRA32, {30, 20, 10, 255}},
                          {kTexFormatRGB24, {}},
                          {kTexFormatDXT5, {}}};
    for (const Case& c : cases)
    {
        PNGImageDecoder decoder;
        int w = 0, h = 0;
        // The helper always gets 4 bytes per pixel here, also for the refused formats. A refusal
        // comes back as an empty vector, which equals the empty expected pixel.
        EXPECT_EQ(Decode(decoder, file, c.format, 4, w, h), c.pixel) << c.format;
        // A refused target format counts as a decoder error, not just as a false return.
        EXPECT_EQ(decoder.HasError(), c.pixel.empty()) << c.format;
    }
}

TEST(ImageCodecs, PNGGammaChunkIsApplied)
{
    PNGFixture f;
    f.width = 1;
    f.height = 1;
    f.colorType = PNG_COLOR_TYPE_RGB;
    f.rows = {128, 0, 255};
    PNGFixture withGamma = f;
    // Only this copy carries a gamma value, so any difference between the two results comes from
    // it.
    withGamma.gamma = 1.0 / 2.2;
    PNGImageDecoder plain, gamma;
    int w = 0, h = 0;
    const std::vector<uint8_t> a = Decode(plain, WritePNGFixture(f), kTexFormatRGBA32, 4, w, h);
    const std::vector<uint8_t> b = Decode(gamma, WritePNGFixture(withGamma), kTexFormatRGBA32, 4, w, h);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    // Without a gamma value in the file, the sample passes through unchanged.
    EXPECT_EQ(a[0], 128);
    // Screen gamma 2.0 against file gamma 1/2.2 darkens the middle a little.
    EXPECT_LT(b[0], 128);
    // The exponent is 2.2 / 2.0 = 1.1, which takes 128 to about 119. The bounds leave room for
    // rounding but exclude both no correction and a much stronger one.
    EXPECT_GT(b[0], 100);
    // Black and full intensity are fixed points of a power curve, so they stay exact.
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 255);
}

TEST(ImageCodecs, BadOrOversizedInputFailsCleanly)
{
    PNGFixture f;
    f.width = 4;
    f.height = 4;
    f.colorType = PNG_COLOR_TYPE_RGB;
    f.rows.assign(4 * 4 * 3, 77);
    const std::vector<uint8_t> png = WritePNGFixture(f);

    // A wide PNG whose header promises more than the decoder takes.
    PNGFixture wide;
    // One pixel beyond the largest accepted side. With a height of 1 and one byte per pixel, the
    // file is still small and valid in every other way.
    wide.width = kMaxDecodedImageSide + 1;
    wide.height = 1;
    wide.colorType = PNG_COLOR_TYPE_GRAY;
    wide.rows.assign(size_t(wide.width), 0);
    const std::vector<uint8_t> widePNG = WritePNGFixture(wide);
    ASSERT_FALSE(widePNG.empty());

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cases fail at different stages: before the header, inside it, or in the pixel data.
    // Cutting 20 bytes removes the 12-byte end chunk and also the last 8 bytes before it, so the
    // header still reads well and the failure comes later.
    const std::vector<Case> pngCases = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"truncated in the data", std::vector<uint8_t>(png.begin(), png.end() - 20)},
        {"garbage", std::vector<uint8_t>(64, 0x89)},
        {"side above the limit", widePNG},
    };
    for (const Case& c : pngCases)
    {
        PNGImageDecoder decoder;
        int w = 0, h = 0;
        EXPECT_TRUE(Decode(decoder, c.bytes, kTexFormatARGB32, 4, w, h).empty()) << c.name;
        EXPECT_TRUE(decoder.HasError()) << c.name;
        // A failed decoder must report no size, even if it had already read a good header before
        // failing, so callers cannot size a buffer from it.
        EXPECT_EQ(decoder.GetWidth(), 0) << c.name;
        EXPECT_EQ(decoder.GetHeight(), 0) << c.name;
    }

    // A hundred 0xFF bytes hold nothing but marker prefixes, and the PNG is a good file of the
    // wrong kind. The size is not checked for these, only the failure and the error state.
    const std::vector<Case> jpegCases = {
        {"empty", {}},
        {"marker only", {0xFF, 0xD8}},
        {"not a JPEG", std::vector<uint8_t>(100, 0xFF)},
        {"a PNG", png},
    };
    for (const Case& c : jpegCases)
    {
        JPEGImageDecoder decoder;
        int w = 0, h = 0;
        EXPECT_TRUE(Decode(decoder, c.bytes, kTexFormatRGB24, 3, w, h).empty()) << c.name;
        EXPECT_TRUE(decoder.HasError()) << c.name;
    }
}

TEST(ImageCodecs, JPEGDecoderFormatsRowOrderAndTruncatedData)
{
    // 16 x 16: top half (in the file) red, bottom half blue.
    std::vector<uint8_t> rows(16 * 16 * 3);
    // The colours change at row 8, on the edge of an 8 x 8 JPEG block, so the rows checked later
    // lie well away from it.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = &rows[(size_t(y) * 16 + x) * 3];
            p[0] = y < 8 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 8 ? 0 : 255;
        }
    const std::vector<uint8_t> file = WriteJPEGFixture(16, 16, 3, rows, 95);
    ASSERT_FALSE(file.empty());
    struct Case
    {
        TextureFormat format;
        int bytes;
        int red, blue, alpha; // channel offsets, alpha -1 for none
    };
    // The offsets let one set of checks serve all byte orders: in ARGB32, for example, alpha is
    // byte 0, red byte 1 and blue byte 3.
    const Case cases[] = {{kTexFormatRGB24, 3, 0, 2, -1},
                          {kTexFormatBGR24, 3, 2, 0, -1},
                          {kTexFormatRGBA32, 4, 0, 2, 3},
                          {kTexFormatARGB32, 4, 1, 3, 0},
                          {kTexFormatBGRA32, 4, 2, 0, 3}};
    for (const Case& c : cases)
    {
        JPEGImageDecoder decoder;
        int w = 0, h = 0;
        const std::vector<uint8_t> image = Decode(decoder, file, c.format, c.bytes, w, h);
        ASSERT_EQ(image.size(), size_t(16 * 16 * c.bytes)) << c.format;
        // Image row 0 is the file's last row: blue; the image's last row red.
        const uint8_t* bottom = &image[0];
        // Row 15 starts after 15 rows of 16 pixels, times the bytes per pixel of the format.
        const uint8_t* top = &image[size_t(15 * 16) * c.bytes];
        // JPEG is lossy, so the colours are checked with wide margins. Swapped channels or
        // unflipped rows would miss these by far.
        EXPECT_GT(bottom[c.blue], 200) << c.format;
        EXPECT_LT(bottom[c.red], 50) << c.format;
        EXPECT_GT(top[c.red], 200) << c.format;
        EXPECT_LT(top[c.blue], 50) << c.format;
        if (c.alpha >= 0)
        {
            // Alpha is filled in by the decoder, not read from the file, so it has to be exactly
            // 255.
            EXPECT_EQ(top[c.alpha], 255) << c.format;
        }
    }

    JPEGImageDecoder refused;
    int w = 0, h = 0;
    EXPECT_TRUE(Decode(refused, file, kTexFormatDXT5, 4, w, h).empty());

    // Greyscale and progressive files decode to colour as well.
    std::vector<uint8_t> greyRows(16 * 16, 90);
    JPEGImageDecoder grey;
    // A file with a single channel still has to fill three bytes per pixel when RGB24 is asked
    // for.
    const std::vector<uint8_t> greyImage = Decode(grey, WriteJPEGFixture(16, 16, 1, greyRows, 90, true), kTexFormatRGB24, 3, w, h);
    ASSERT_EQ(greyImage.size(), size_t(16 * 16 * 3));
    // Checking the first and the third byte shows that the grey value was copied across the pixel.
    EXPECT_NEAR(greyImage[0], 90, 3);
    EXPECT_NEAR(greyImage[2], 90, 3);

    // Data that stops early still decodes: the source appends end markers.
    size_t scanStart = 0;
    for (size_t i = 0; i + 1 < file.size() && scanStart == 0; ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA)
            scanStart = i;
    ASSERT_GT(scanStart, 0u);
    // Everything before the scan is kept, with the first half of what follows, so the size and the
    // tables are intact and only picture data is lost.
    const std::vector<uint8_t> truncated(file.begin(), file.begin() + std::ptrdiff_t(scanStart + (file.size() - scanStart) / 2));
    JPEGImageDecoder partial;
    // A picture of full size comes back without an error, unlike a truncated PNG, which is
    // refused.
    EXPECT_EQ(Decode(partial, truncated, kTexFormatRGB24, 3, w, h).size(), size_t(16 * 16 * 3));
    EXPECT_FALSE(partial.HasError());
}

TEST(ImageCodecs, JPEGDecoderConvertsCMYKAndYCCKToRGB)
{
    // Flat 16 x 16 blocks of ink (0 none, 255 full), four across, two down,
    // and the colour each one is.
    struct Block
    {
        uint8_t c, m, y, k;
        uint8_t r, g, b;
    };
    // Each colour is (255 - ink) * (255 - k) / 255, rounded. For inks 51, 102, 153 and k 51 that
    // is 204 * 204 / 255 = 163, then 122 and 82. The set covers pure inks, no ink, black alone and
    // mixtures.
    const Block blocks[8] = {
        {0, 255, 255, 0, 255, 0, 0}, {255, 0, 255, 0, 0, 255, 0},   {255, 255, 0, 0, 0, 0, 255},      {0, 0, 0, 0, 255, 255, 255},
        {0, 0, 0, 255, 0, 0, 0},     {0, 0, 0, 128, 127, 127, 127}, {51, 102, 153, 51, 163, 122, 82}, {0, 128, 255, 64, 191, 95, 0},
    };
    constexpr int kWidth = 64, kHeight = 32;
    struct Stored
    {
        bool ycck, adobe;
    };
    // Both storage forms, each with and without the marker. The last pair is the odd one, for
    // which the expected colours are worked out differently below.
    const Stored files[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    struct Format
    {
        TextureFormat format;
        int bytes;
        int r, g, b, a; // channel offsets, a -1 for none
    };
    const Format formats[] = {{kTexFormatRGB24, 3, 0, 1, 2, -1},
                              {kTexFormatBGR24, 3, 2, 1, 0, -1},
                              {kTexFormatRGBA32, 4, 0, 1, 2, 3},
                              {kTexFormatARGB32, 4, 1, 2, 3, 0},
                              {kTexFormatBGRA32, 4, 2, 1, 0, 3}};
    for (const Stored& f : files)
    {
        // Files with the Adobe marker store inverted values.
        const auto stored = [&](uint8_t ink) { return uint8_t(f.adobe ? 255 - ink : ink); };
        std::vector<uint8_t> rows(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Turns a position into one of the eight blocks: pixel (20, 17) is in column 1 of
                // the second row, which is block 5.
                const Block& b = blocks[(y / 16) * 4 + x / 16];
                uint8_t* p = &rows[(size_t(y) * kWidth + size_t(x)) * 4];
                p[0] = stored(b.c);
                p[1] = stored(b.m);
                p[2] = stored(b.y);
                p[3] = stored(b.k);
            }
        const std::vector<uint8_t> file = WriteCMYKJPEGFixture(kWidth, kHeight, rows, 100, f.ycck, f.adobe);
        ASSERT_FALSE(file.empty());
        const std::string what = std::string(f.ycck ? "YCCK" : "CMYK") + (f.adobe ? " with" : " without") + " the Adobe marker";
        for (const Format& format : formats)
        {
            JPEGImageDecoder decoder;
            int w = 0, h = 0;
            const std::vector<uint8_t> image = Decode(decoder, file, format.format, format.bytes, w, h);
            ASSERT_EQ(image.size(), size_t(kWidth * kHeight * format.bytes)) << what << ", format " << format.format;
            EXPECT_FALSE(decoder.HasError()) << what;
            // Misses are counted, with the text of only the first one kept, so a wrong conversion
            // gives one message per format instead of thousands.
            int wrong = 0;
            std::string first;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                {
                    // YCCK keeps its chroma at half size, whose smoothing
                    // blends a block's outer pixels with its neighbours'.
                    if ((x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13) && f.ycck)
                        continue;
                    // Image row 0 is the file's last row.
                    const Block& b = blocks[((kHeight - 1 - y) / 16) * 4 + x / 16];
                    int expected[3] = {b.r, b.g, b.b};
                    if (f.ycck && !f.adobe)
                    {
                        // Nothing tells this file from a CMYK one: its stored
                        // Y, Cb, Cr and K are read as plain C, M, Y and K.
                        const double r = 255 - b.c, g = 255 - b.m, bl = 255 - b.y;
                        const double ycc[3] = {0.299 * r + 0.587 * g + 0.114 * bl, 128 - 0.168736 * r - 0.331264 * g + 0.5 * bl,
                                               128 + 0.5 * r - 0.418688 * g - 0.081312 * bl};
                        // The stored values now act as inks. The red block becomes Y 76, Cb 85, Cr
                        // 255.5, and so is expected to come out as about 179, 170, 0. Adding 0.5
                        // rounds to the nearest whole number.
                        for (int i = 0; i < 3; ++i)
                            expected[i] = int((255 - ycc[i]) * (255 - b.k) / 255 + 0.5);
                    }
                    const uint8_t* p = &image[(size_t(y) * kWidth + size_t(x)) * size_t(format.bytes)];
                    // Colours may be off by 4 because of compression and rounding, but alpha,
                    // where the format has it, must be exact.
                    const bool near = std::abs(p[format.r] - expected[0]) <= 4 && std::abs(p[format.g] - expected[1]) <= 4 &&
                                      std::abs(p[format.b] - expected[2]) <= 4 && (format.a < 0 || p[format.a] == 255);
                    // The counter goes up only for a miss, since the left side is tested first,
                    // and its old value 0 picks out the first one.
                    if (!near && wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[format.r]) + " " +
                                std::to_string(p[format.g]) + " " + std::to_string(p[format.b]) + " instead of " +
                                std::to_string(expected[0]) + " " + std::to_string(expected[1]) + " " + std::to_string(expected[2]);
                }
            EXPECT_EQ(wrong, 0) << what << ", format " << format.format << ", first at " << first;
        }
    }
}

TEST(ImageCodecs, FallbackPictureRedPixels)
{
    // Red columns per row, row 0 first.
    const std::vector<std::vector<int>> red = {{3, 4}, {3, 4}, {}, {3, 4}, {4, 5}, {1, 2, 5, 6}, {1, 2, 5, 6}, {2, 3, 4, 5}};
    const uint8_t* pixels = GetFallbackImageRGB24();
    for (int y = 0; y < kFallbackImageSize; ++y)
        for (int x = 0; x < kFallbackImageSize; ++x)
        {
            const bool isRed = std::find(red[y].begin(), red[y].end(), x) != red[y].end();
            // Rows are packed without padding, 8 pixels of 3 bytes, so pixel 3 of row 1 starts at
            // byte 33.
            const uint8_t* p = pixels + (y * 8 + x) * 3;
            EXPECT_EQ(p[0], 255) << x << "," << y;
            // Red is 255 in both colours of the picture, so only green and blue tell a red pixel
            // from a white one.
            EXPECT_EQ(p[1], isRed ? 0 : 255) << x << "," << y;
            EXPECT_EQ(p[2], isRed ? 0 : 255) << x << "," << y;
        }
}
