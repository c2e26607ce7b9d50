// Texture2D::ReadPixels on the OpenGL core device through EGL: a colour
// target cleared to a known colour read into textures of every accepted
// format, and a partial rectangle placed, clipped and flipped among pixels
// the read must leave alone. A mismatch leaves the actual picture as PNG
// next to the log. EGL must start: these tests fail, they never skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/ReadbackConversions.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// Equal byte for byte; a difference is reported at its first byte.
void ExpectSameBytes(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i] && wrong++ == 0)
            first = i;
    EXPECT_EQ(wrong, 0u) << "first at byte " << first << ": " << int(actual[first]) << ", expected " << int(expected[first]);
}

class MesaReadPixelsGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device) << "EGL with Mesa must start for these tests";
        SetGfxDevice(m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
        m_Device->CreateRenderColorSurface(&m_Surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        GfxRenderTargetSetup setup{};
        setup.color[0] = m_Surface;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            ResetObjectModel();
            Texture::CleanupClass();
            // Still current: the device says it falls back to the back buffer.
            ConsoleCapture quiet;
            if (m_Surface.IsValid())
                m_Device->DestroyRenderSurface(m_Surface);
            quiet.Finish();
            SetGfxDevice(nullptr);
        }
        DestroyMesaDeviceGLES(m_Device);
    }
    void ClearTo(float r, float g, float b, float a)
    {
        const float color[4] = {r, g, b, a};
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
    static Texture2D* Make(int w, int h, TextureFormat format)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(w, h, format, 0, 1, -1));
        return t;
    }
    // Level 0 as RGBA bytes, rows bottom first, through the texture's own read.
    static std::vector<uint8_t> Pixels(const Texture2D& t)
    {
        std::vector<uint8_t> out(size_t(t.GetDataWidth()) * t.GetDataHeight() * 4);
        EXPECT_TRUE(t.GetPixels32(0, reinterpret_cast<ColorRGBA32*>(out.data()), t.GetDataWidth() * t.GetDataHeight()));
        return out;
    }
    // Writes the picture, top row first, when any pixel is off by more than 1.
    static void ExpectPicture(const std::string& name, int w, int h, const std::vector<uint8_t>& actual,
                              const std::vector<uint8_t>& expected)
    {
        int wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs(int(actual[i]) - int(expected[i])) > 1 && wrong++ < 4)
                ADD_FAILURE() << name << ": pixel " << (i / 4) % w << ", " << (i / 4) / w << " channel " << i % 4 << " is "
                              << int(actual[i]) << ", expected " << int(expected[i]);
        if (wrong == 0)
            return;
        std::vector<uint8_t> topFirst(actual.size());
        for (int y = 0; y < h; ++y)
            std::copy(actual.begin() + size_t(y) * w * 4, actual.begin() + size_t(y + 1) * w * 4,
                      topFirst.begin() + size_t(h - 1 - y) * w * 4);
        ADD_FAILURE() << "actual picture: " << WriteTestImagePng(name, w, h, topFirst.data());
    }

    // A w x h target, made current with a viewport over all of it.
    RenderSurfaceHandle MakeCurrentTarget(int w, int h, RenderTextureFormat format = RenderTextureFormat(0))
    {
        RenderSurfaceHandle target;
        m_Device->CreateRenderColorSurface(&target, 0, w, h, 1, 1, kTexDim2D, format, 0);
        GfxRenderTargetSetup setup{};
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, w, h));
        return target;
    }
    // A w x h target, made current, of random rows crossed by random
    // rectangles at most `maxWidth` wide.
    RenderSurfaceHandle MakeRandomTarget(int w, int h, int rectangles, int maxWidth, std::mt19937& random)
    {
        const RenderSurfaceHandle target = MakeCurrentTarget(w, h);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const auto clear = [&](int x, int y, int width, int height) {
            const float color[4] = {value(random), value(random), value(random), value(random)};
            m_Device->SetScissorRect(RectT<int>(x, y, width, height));
            m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
        };
        for (int y = 0; y < h; ++y)
            clear(0, y, w, 1);
        for (int i = 0; i < rectangles; ++i)
        {
            const int x = std::uniform_int_distribution<int>(0, w - 1)(random);
            const int y = std::uniform_int_distribution<int>(0, h - 1)(random);
            clear(x, y, std::uniform_int_distribution<int>(1, std::min(maxWidth, w - x))(random),
                  std::uniform_int_distribution<int>(1, h - y)(random));
        }
        m_Device->DisableScissor();
        return target;
    }
    void DestroyTarget(RenderSurfaceHandle target)
    {
        m_Device->SetRenderTargets(GfxRenderTargetSetup{});
        ConsoleCapture quiet;
        m_Device->DestroyRenderSurface(target);
        quiet.Finish();
    }

    GfxDeviceGLES* m_Device = nullptr;
    RenderSurfaceHandle m_Surface;
};

TEST_F(MesaReadPixelsGLES, ClearedTargetReadsIntoEveryAcceptedFormat)
{
    ClearTo(1.0f, 0.5f, 0.25f, 1.0f);
    struct Case
    {
        const char* name;
        TextureFormat format;
    };
    const Case cases[] = {
        {"RGB24", kTexFormatRGB24}, {"ARGB32", kTexFormatARGB32}, {"RGBAHalf", kTexFormatRGBAHalf}, {"RGBAFloat", kTexFormatRGBAFloat}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Texture2D* t = Make(16, 8, c.format);
        LogCapture log;
        t->ReadPixels(0, 0, 0, 16, 8, 0, 0, false, false);
        // A render target is current: reading outside a frame is fine.
        EXPECT_TRUE(log.Messages().empty());
        std::vector<uint8_t> expected(16 * 8 * 4);
        for (size_t i = 0; i < expected.size(); i += 4)
        {
            expected[i] = 255;
            expected[i + 1] = 128;
            expected[i + 2] = 64;
            expected[i + 3] = 255;
        }
        ExpectPicture(std::string("clear-") + c.name, 16, 8, Pixels(*t), expected);
    }
}

TEST_F(MesaReadPixelsGLES, PartialRectangleIsPlacedClippedAndFlipped)
{
    // Bottom half red, top half blue: a flip shows as swapped halves.
    ClearTo(0.0f, 0.0f, 1.0f, 1.0f);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->SetViewport(RectT<int>(0, 0, 16, 4));
    m_Device->SetScissorRect(RectT<int>(0, 0, 16, 4));
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->DisableScissor();
    m_Device->SetViewport(RectT<int>(0, 0, 16, 8));

    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        Texture2D* t = Make(8, 8, kTexFormatARGB32);
        std::vector<ColorRGBA32> grey(64, ColorRGBA32(50, 50, 50, 50));
        t->SetPixels32(0, grey.data(), 64);
        // Source from x = -4 (4 columns dropped), 6 rows from y = 1, to (2, 1):
        // columns 2..5 of rows 1..6 are written, the rest stays grey.
        t->ReadPixels(0, -4, 1, 8, 6, 2, 1, flip, false);
        std::vector<uint8_t> expected(64 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t* p = &expected[size_t(y * 8 + x) * 4];
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 7;
                if (!inside)
                {
                    p[0] = p[1] = p[2] = p[3] = 50;
                    continue;
                }
                // Source row 1 + (y - 1), or its mirror within the rectangle.
                const int sourceRow = flip ? 1 + (6 - 1 - (y - 1)) : 1 + (y - 1);
                const bool isRed = sourceRow < 4;
                p[0] = isRed ? 255 : 0;
                p[1] = 0;
                p[2] = isRed ? 0 : 255;
                p[3] = 255;
            }
        ExpectPicture(flip ? "partial-flipped" : "partial", 8, 8, Pixels(*t), expected);
    }
}
TEST_F(MesaReadPixelsGLES, EveryPixelOfADrawnFrameReadsExactlyIntoTheByteFormats)
{
    // Each pixel its own colour and alpha, so a swapped or dropped channel,
    // row or column shows.
    const auto channel = [](int x, int y, int c) {
        return uint8_t(c == 0 ? x * 16 + 3 : c == 1 ? y * 31 + 5 : c == 2 ? (x * 7 + y * 19) & 255 : 250 - x * 9 - y * 5);
    };
    m_Device->SetViewport(RectT<int>(0, 0, 16, 8));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const float color[4] = {channel(x, y, 0) / 255.0f, channel(x, y, 1) / 255.0f, channel(x, y, 2) / 255.0f,
                                    channel(x, y, 3) / 255.0f};
            m_Device->SetScissorRect(RectT<int>(x, y, 1, 1));
            m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
        }
    m_Device->DisableScissor();

    struct Case
    {
        const char* name;
        TextureFormat format;
        int order[4]; // the source channel of each stored byte
        int bytes;
    };
    const Case cases[] = {{"RGB24", kTexFormatRGB24, {0, 1, 2, -1}, 3}, {"ARGB32", kTexFormatARGB32, {3, 0, 1, 2}, 4}};
    struct Rect
    {
        int sourceX, sourceY, width, height, destX, destY;
    };
    // The whole frame, and a narrower block of rows placed inside a larger texture.
    const Rect rects[] = {{0, 0, 16, 8, 0, 0}, {3, 2, 9, 5, 5, 6}};
    for (const Case& c : cases)
        for (const Rect& r : rects)
        {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
            const int side = r.destX == 0 ? 16 : 20;
            const int rows = r.destX == 0 ? 8 : 12;
            Texture2D* t = Make(side, rows, c.format);
            std::vector<uint8_t> expected(size_t(side) * rows * c.bytes, 77);
            std::copy(expected.begin(), expected.end(), t->GetWritableImageData());
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x)
                    for (int b = 0; b < c.bytes; ++b)
                        expected[(size_t(r.destY + y) * side + r.destX + x) * c.bytes + b] =
                            channel(r.sourceX + x, r.sourceY + y, c.order[b]);
            t->ReadPixels(0, r.sourceX, r.sourceY, r.width, r.height, r.destX, r.destY, false, false);
            const uint8_t* actual = t->GetImageData();
            int wrong = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                if (actual[i] != expected[i] && wrong++ < 4)
                    ADD_FAILURE() << "byte " << i << " is " << int(actual[i]) << ", expected " << int(expected[i]);
            EXPECT_EQ(wrong, 0);
        }
}
TEST_F(MesaReadPixelsGLES, RowsOfATallReadArriveInPlaceAndInOrder)
{
    // 1024 x 300: more rows than one band of the read-back, each row its own colour.
    const RenderSurfaceHandle tall = MakeCurrentTarget(1024, 300);
    const auto channel = [](int y, int c) { return uint8_t((y * (c * 2 + 3) + c * 40) & 255); };
    for (int y = 0; y < 300; ++y)
    {
        const float color[4] = {channel(y, 0) / 255.0f, channel(y, 1) / 255.0f, channel(y, 2) / 255.0f, channel(y, 3) / 255.0f};
        m_Device->SetScissorRect(RectT<int>(0, y, 1024, 1));
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
    m_Device->DisableScissor();
    struct Case
    {
        TextureFormat format;
        int order[4];
        int bytes;
    };
    for (const Case& c : {Case{kTexFormatRGB24, {0, 1, 2, -1}, 3}, Case{kTexFormatARGB32, {3, 0, 1, 2}, 4}})
    {
        SCOPED_TRACE(c.bytes);
        Texture2D* t = Make(1024, 300, c.format);
        t->ReadPixels(0, 0, 0, 1024, 300, 0, 0, false, false);
        const uint8_t* actual = t->GetImageData();
        int wrong = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 1024; x += 31)
                for (int b = 0; b < c.bytes; ++b)
                    if (actual[(size_t(y) * 1024 + x) * c.bytes + b] != channel(y, c.order[b]) && wrong++ < 4)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << b << " is "
                                      << int(actual[(size_t(y) * 1024 + x) * c.bytes + b]);
        EXPECT_EQ(wrong, 0);
    }
    DestroyTarget(tall);
}
TEST_F(MesaReadPixelsGLES, TallRGBReadsOfRandomPixelsAreTheRGBAReadPackedAndLeaveTheRowsAroundAlone)
{
    // 512 x 300 of random rows crossed by random rectangles: whole-row RGB24
    // reads taller than a band of the read-back, at shifted rows of a taller
    // image, are the RGBA read of the same pixels packed, byte for byte, and
    // the image's other rows keep their bytes.
    constexpr int kW = 512, kH = 300;
    std::mt19937 random(300);
    const RenderSurfaceHandle tall = MakeRandomTarget(kW, kH, 300, kW, random);
    Image rgba(kW, kH, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, kW, kH, 0, 0));

    struct Case
    {
        int sourceY, height, destY, imageHeight;
    };
    for (const Case& c : {Case{0, kH, 0, kH}, Case{0, kH, 3, kH + 5}, Case{50, 200, 1, 202}, Case{7, 1, 2, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.height << " rows from " << c.sourceY << " to row " << c.destY << " of " << c.imageHeight);
        std::vector<uint8_t> actual(size_t(kW) * 3 * c.imageHeight);
        for (uint8_t& b : actual)
            b = uint8_t(random());
        std::vector<uint8_t> expected = actual;
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < kW; ++x)
                for (int b = 0; b < 3; ++b)
                    expected[(size_t(c.destY + row) * kW + x) * 3 + b] = rgba.GetRowPtr(c.sourceY + row)[x * 4 + b];
        ImageReference image(kW, c.imageHeight, kW * 3, kTexFormatRGB24, actual.data());
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, c.sourceY, kW, c.height, 0, c.destY));
        ExpectSameBytes(actual, expected);
    }
    DestroyTarget(tall);
}

TEST_F(MesaReadPixelsGLES, ByteFormatsReadAsTheRGBAReadConvertedOnTheProcessor)
{
    // Random pixels on an 8-bit and a half-float target (values beyond 0..1
    // there, which the driver clamps), read into ARGB32 and RGB24 images at
    // random rectangles, odd widths and padded rows included: every byte is
    // the RGBA read of the same pixels turned or packed, and every byte
    // outside the rectangle stays as it was.
    constexpr int kW = 37, kH = 29;
    std::mt19937 random(165);
    // Render texture formats 0 and 2: ARGB32 and ARGBHalf.
    for (RenderTextureFormat surfaceFormat : {RenderTextureFormat(0), RenderTextureFormat(2)})
    {
        SCOPED_TRACE(int(surfaceFormat));
        const RenderSurfaceHandle source = MakeCurrentTarget(kW, kH, surfaceFormat);
        std::uniform_real_distribution<float> value(surfaceFormat == 0 ? 0.0f : -0.25f, surfaceFormat == 0 ? 1.0f : 1.25f);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
            {
                const float color[4] = {value(random), value(random), value(random), value(random)};
                m_Device->SetScissorRect(RectT<int>(x, y, 1, 1));
                m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
            }
        m_Device->DisableScissor();
        Image rgba(kW, kH, kTexFormatRGBA32);
        ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, kW, kH, 0, 0));

        for (int round = 0; round < 40; ++round)
        {
            const bool rgb = round % 2 == 0;
            const int bytes = rgb ? 3 : 4;
            const int width = std::uniform_int_distribution<int>(1, kW)(random);
            const int height = std::uniform_int_distribution<int>(1, kH)(random);
            const int sourceX = std::uniform_int_distribution<int>(0, kW - width)(random);
            const int sourceY = std::uniform_int_distribution<int>(0, kH - height)(random);
            const int imageWidth = width + std::uniform_int_distribution<int>(0, 6)(random) * (round % 3 == 0 ? 0 : 1);
            const int imageHeight = height + std::uniform_int_distribution<int>(0, 3)(random);
            // Rows padded by whole pixels, by a part of one, or not at all.
            const int padding = round % 5 == 1 ? bytes * 2 : round % 5 == 3 ? 5 : 0;
            const int rowBytes = imageWidth * bytes + padding;
            const int destX = std::uniform_int_distribution<int>(0, imageWidth - width)(random);
            const int destY = std::uniform_int_distribution<int>(0, imageHeight - height)(random);
            SCOPED_TRACE(testing::Message() << (rgb ? "RGB24 " : "ARGB32 ") << width << "x" << height << " from " << sourceX << ","
                                            << sourceY << " to " << destX << "," << destY << " in " << imageWidth << "x" << imageHeight
                                            << " rows of " << rowBytes);
            std::vector<uint8_t> actual(size_t(rowBytes) * imageHeight);
            for (uint8_t& b : actual)
                b = uint8_t(random());
            std::vector<uint8_t> expected = actual;
            for (int row = 0; row < height; ++row)
            {
                const uint8_t* from = rgba.GetRowPtr(sourceY + row) + size_t(sourceX) * 4;
                uint8_t* to = expected.data() + size_t(destY + row) * rowBytes + size_t(destX) * bytes;
                if (rgb)
                    PackRGBA8ToRGB8(from, to, size_t(width));
                else
                    TurnRGBA8ToARGB8(from, to, size_t(width));
            }
            ImageReference image(imageWidth, imageHeight, rowBytes, rgb ? kTexFormatRGB24 : kTexFormatARGB32, actual.data());
            ASSERT_TRUE(m_Device->ReadbackImage(image, sourceX, sourceY, width, height, destX, destY));
            ExpectSameBytes(actual, expected);
        }
        DestroyTarget(source);
    }
}
TEST_F(MesaReadPixelsGLES, ReadsOfManyBandsWithJobWorkersAreTheRGBAReadConverted)
{
    // 1024 x 600 of random rows crossed by random rectangles, read into
    // RGB24 and ARGB32 images with job workers turning bands while the next
    // is read, and with a queue that has none: rectangles of one band and of
    // several (a full-width band is 256 rows), one row, one column, odd
    // widths, offsets and padded rows. Every byte is the RGBA read of the
    // same pixels packed or turned; bytes outside the rectangle stay.
    constexpr int kW = 1024, kH = 600;
    std::mt19937 random(1024);
    const RenderSurfaceHandle wide = MakeRandomTarget(kW, kH, 400, 40, random);
    Image rgba(kW, kH, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(rgba, 0, 0, kW, kH, 0, 0));

    struct Rect
    {
        int sourceX, sourceY, width, height;
    };
    const Rect fixed[] = {{0, 0, kW, kH}, {0, 0, kW, 257}, {3, 5, 1021, 513}, {100, 20, 701, 575},
                          {0, 17, kW, 1}, {311, 0, 1, kH}, {7, 9, 5, 3}};
    for (int workers : {2, 0})
    {
        CreateJobQueue(workers);
        struct QueueEnd
        {
            ~QueueEnd() { DestroyJobQueue(); }
        } queueEnd;
        for (int round = 0; round < 36; ++round)
        {
            const bool rgb = round % 2 == 0;
            const int bytes = rgb ? 3 : 4;
            Rect r = fixed[(round / 2) % 7];
            if (round >= 14)
            {
                r.width = std::uniform_int_distribution<int>(1, kW)(random);
                r.height = std::uniform_int_distribution<int>(1, kH)(random);
                r.sourceX = std::uniform_int_distribution<int>(0, kW - r.width)(random);
                r.sourceY = std::uniform_int_distribution<int>(0, kH - r.height)(random);
            }
            const int imageWidth = r.width + std::uniform_int_distribution<int>(0, 5)(random) * (round % 3 == 0 ? 0 : 1);
            const int imageHeight = r.height + std::uniform_int_distribution<int>(0, 3)(random);
            // Rows padded by whole pixels, by a part of one, or not at all.
            const int padding = round % 5 == 1 ? bytes * 2 : round % 5 == 3 ? 5 : 0;
            const int rowBytes = imageWidth * bytes + padding;
            const int destX = std::uniform_int_distribution<int>(0, imageWidth - r.width)(random);
            const int destY = std::uniform_int_distribution<int>(0, imageHeight - r.height)(random);
            SCOPED_TRACE(testing::Message() << workers << " workers, " << (rgb ? "RGB24 " : "ARGB32 ") << r.width << "x" << r.height
                                            << " from " << r.sourceX << "," << r.sourceY << " to " << destX << "," << destY << " in "
                                            << imageWidth << "x" << imageHeight << " rows of " << rowBytes);
            std::vector<uint8_t> actual(size_t(rowBytes) * imageHeight);
            for (uint8_t& b : actual)
                b = uint8_t(random());
            std::vector<uint8_t> expected = actual;
            for (int row = 0; row < r.height; ++row)
            {
                const uint8_t* from = rgba.GetRowPtr(r.sourceY + row) + size_t(r.sourceX) * 4;
                uint8_t* to = expected.data() + size_t(destY + row) * rowBytes + size_t(destX) * bytes;
                if (rgb)
                    PackRGBA8ToRGB8(from, to, size_t(r.width));
                else
                    TurnRGBA8ToARGB8(from, to, size_t(r.width));
            }
            ImageReference image(imageWidth, imageHeight, rowBytes, rgb ? kTexFormatRGB24 : kTexFormatARGB32, actual.data());
            ASSERT_TRUE(m_Device->ReadbackImage(image, r.sourceX, r.sourceY, r.width, r.height, destX, destY));
            ExpectSameBytes(actual, expected);
        }
    }
    DestroyTarget(wide);
}
} // namespace
