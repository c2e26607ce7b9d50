// Resolves, grabs, screenshots and image reads of the Direct3D 11 device on
// lavapipe: a multisampled diagonal edge resolved, the resolve-texture
// cache's reuse and eviction, captures compared with the target's own
// texels, rectangles outside the target refused, and a grab into a half
// float texture drawn through the blit programs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/Textures/Blitter.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/LogCapture.h"

namespace
{
using D3D11ReadbackTest = D3D11DeviceOnLavapipeTest;

constexpr RenderTextureFormat kReadRGBA32 = kRTFmtARGB32;

// Ids 0, 1, 2 at (-1, -1), (1, -1), (-1, 1): the lower-left half of the
// target, its edge running from the top-left corner to the bottom-right one.
constexpr char kReadHalfTargetVertex[] = "vs_4_0\n"
                                         "input SV_VertexID 0 VERTEX_ID uint v0 x\n"
                                         "output SV_Position 0 POSITION float o0 xyzw\n"
                                         "dcl_input_sgv v0.x, vertex_id\n"
                                         "dcl_output_siv o0.xyzw, position\n"
                                         "dcl_temps 1\n"
                                         "and r0.x, v0.x, l(1)\n"
                                         "ushr r0.y, v0.x, l(1)\n"
                                         "utof r0.xy, r0.xyxx\n"
                                         "mad o0.xy, r0.xyxx, l(2.0, 2.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)\n"
                                         "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                                         "ret\n";

// The surface belongs to the caller, who must destroy it. A format the device refuses leaves the
// handle invalid, and the device may lower the sample count, so tests that depend on either check
// it first.
RenderSurfaceHandle MakeReadColor(GfxDevice& device, int width, int height, int samples, RenderTextureFormat format = kReadRGBA32,
                                  TextureID texture = 0)
{
    RenderSurfaceHandle handle;
    device.CreateRenderColorSurface(&handle, texture, width, height, samples, 1, kTexDim2D, format, 0);
    return handle;
}

// Binds one colour surface without depth and opens the viewport to its full size, so a viewport
// left by an earlier, differently sized target cannot clip what follows.
void BindRead(GfxDeviceD3D11& device, RenderSurfaceHandle color)
{
    GfxRenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device.SetRenderTargets(setup);
    device.SetViewport(RectT<int>(0, 0, color.object->width, color.object->height));
}

// Blue everywhere, red over the lower-left half.
void DrawReadDiagonal(GfxDeviceD3D11& device, RenderSurfaceHandle color)
{
    // Binding comes first because Clear and Draw both work on whatever targets are current. The
    // surface stays bound on return, which the capture tests rely on: the device calls they make
    // name a rectangle but no source surface.
    BindRead(device, color);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kGfxClearColor, blue, 1.0f, 0);
    // The three ids run counter-clockwise, which Direct3D treats as back facing by default, so
    // with culling on the red half could vanish.
    SetD3D11CullOff(device);
    D3D11FlatColourPrograms programs(device);
    // Only the vertex program is swapped; the flat colour pixel program and its parameters stay,
    // so Draw's colour argument still sets the fill.
    programs.vertex = MakeD3D11Program(kShaderVertex, kReadHalfTargetVertex);
    programs.Draw(device, {1.0f, 0.0f, 0.0f, 1.0f});
}

// The cast is unchecked, so the handle must be valid and hold a colour surface. The pointer is
// borrowed: no reference is added, and it ends with the surface.
ID3D11Resource* ReadResourceOf(RenderSurfaceHandle handle) { return static_cast<D3D11ColorSurface*>(handle.object)->resource; }

// The 8-byte texels of a 2D R16G16B16A16 texture, rows top first.
std::vector<uint16_t> ReadHalfTexels(ID3D11Resource* resource, int width, int height)
{
    // Stays empty when the staging texture or the map fails, which callers notice by comparing the
    // size with width * height * 4.
    std::vector<uint16_t> texels;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R16G16B16A16_FLOAT;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging)))
        return texels;
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, resource, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        texels.resize(size_t(width) * height * 4);
        // Rows are copied one by one because the driver may pad them: a 4 texel row holds 32
        // bytes, but RowPitch can be larger. The result is tightly packed.
        for (int y = 0; y < height; ++y)
            std::memcpy(&texels[size_t(y) * width * 4], static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                        size_t(width) * 8);
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    return texels;
}
} // namespace

// Needs no device, since the box is plain arithmetic. Engine rectangles count y from the bottom
// and Direct3D boxes from the top, so top = sourceHeight - y - height: for y 1 and height 3 in a
// source 8 high that is 4, and bottom is 7.
TEST(D3D11ReadbackBox, FlipsWithinTheSourceHeightAndRefusesRectanglesOutsideIt)
{
    struct Case
    {
        int x, y, width, height;
        bool ok;
        UINT top, bottom;
    };
    // The source is 16x8. The refused cases cover negative origins, one texel too many on either
    // axis (15 + 2 > 16, 6 + 3 > 8), zero and negative heights, and sums such as 0x7FFFFFFF + 1
    // that do not fit an int and so must not be accepted through wrapping.
    const Case cases[] = {
        {0, 0, 16, 8, true, 0, 8},  {2, 1, 4, 3, true, 4, 7},           {0, 7, 1, 1, true, 0, 1},           {-1, 0, 2, 2, false, 0, 0},
        {0, -1, 2, 2, false, 0, 0}, {15, 0, 2, 1, false, 0, 0},         {0, 6, 1, 3, false, 0, 0},          {0, 0, 0, 1, false, 0, 0},
        {0, 0, 1, -4, false, 0, 0}, {0x7FFFFFFF, 0, 1, 1, false, 0, 0}, {0, 1, 1, 0x7FFFFFFF, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        D3D11_BOX box = {};
        EXPECT_EQ(GetD3D11ReadbackBox(c.x, c.y, c.width, c.height, 16, 8, box), c.ok)
            << c.x << "," << c.y << " " << c.width << "x" << c.height;
        if (!c.ok)
            continue;
        EXPECT_EQ(box.left, UINT(c.x));
        EXPECT_EQ(box.right, UINT(c.x + c.width));
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.bottom, c.bottom);
        // A 2D texture is one slice deep, so the box must span 0 to 1; Direct3D copies nothing for
        // a box whose front equals its back.
        EXPECT_EQ(box.front, 0u);
        EXPECT_EQ(box.back, 1u);
    }
}

TEST_F(D3D11ReadbackTest, AMultisampledDiagonalEdgeResolvesBetweenTheTwoColours)
{
    constexpr int kSize = 16;
    RenderSurfaceHandle msaa = MakeReadColor(*m_Device, kSize, kSize, 4);
    RenderSurfaceHandle single = MakeReadColor(*m_Device, kSize, kSize, 1);
    // The device may lower a sample count it cannot give, and the expectations along the diagonal
    // hold only for four samples.
    ASSERT_EQ(msaa.object->samples, 4);
    DrawReadDiagonal(*m_Device, msaa);
    m_Device->ResolveColorSurface(msaa, single);

    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadD3D11Pixels(ReadResourceOf(single), width, height);
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            // Each sample is wholly red or wholly blue, so the averages add up to 255. With two
            // samples of each, both come to 127.5, and rounding both the same way gives 254 or
            // 256, hence the tolerance of 1.
            EXPECT_NEAR(int(p[0]) + int(p[2]), 255, 1) << "red and blue share each pixel";
            // Rows run top first here, so x < y is below the diagonal, inside the red triangle:
            // pixel (3, 5) is red and (5, 3) keeps the blue clear.
            if (x < y)
                EXPECT_EQ(p[0], 255);
            else if (x > y)
                EXPECT_EQ(p[2], 255);
            else
            {
                // Two of the four samples lie on each side of the edge.
                EXPECT_GT(p[0], 64);
                EXPECT_LT(p[0], 192);
            }
        }
    m_Device->DestroyRenderSurface(msaa);
    m_Device->DestroyRenderSurface(single);
}

TEST_F(D3D11ReadbackTest, MismatchedResolvesWarnAndCopyNothing)
{
    RenderSurfaceHandle source = MakeReadColor(*m_Device, 8, 8, 4);
    RenderSurfaceHandle smaller = MakeReadColor(*m_Device, 4, 8, 1);
    RenderSurfaceHandle half = MakeReadColor(*m_Device, 8, 8, 1, kRTFmtARGBHalf);
    RenderSurfaceHandle depth;
    m_Device->CreateRenderDepthSurface(&depth, 0, 8, 8, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), 0);
    RenderSurfaceHandle cube;
    m_Device->CreateRenderColorSurface(&cube, 0, 8, 8, 1, 1, kTexDimCube, kReadRGBA32, 0);
    // Source and destination get different colours, so a resolve that went ahead despite its
    // warning would turn the green texels red.
    BindRead(*m_Device, source);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    BindRead(*m_Device, smaller);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, green, 1.0f, 0);

    // The source is an 8x8 four-sample 2D colour surface. Every destination departs from it in one
    // respect besides the sample count, so each case can trigger only its own warning.
    const struct
    {
        RenderSurfaceHandle destination;
        const char* warning;
    } cases[] = {
        {depth, "RenderTexture: Resolving non-color surfaces."},
        {cube, "RenderTexture: Resolving surfaces of different types."},
        {half, "RenderTexture: Resolving surfaces of different formats."},
        {smaller, "RenderTexture: Resolving surfaces of different sizes."},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(c.destination.IsValid()) << c.warning;
        // A fresh capture for each case, so the comparison below demands exactly one message from
        // this call and nothing else.
        LogCapture log;
        m_Device->ResolveColorSurface(source, c.destination);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.warning});
    }
    uint32_t texel = 0;
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(ReadResourceOf(smaller), 1, 1, texel));
    EXPECT_TRUE(D3D11TexelNear(texel, D3D11Rgba(0, 255, 0, 255)));
    // The loop destroys through copies of the handles, so the named ones above are not cleared and
    // must not be used afterwards.
    for (RenderSurfaceHandle h : {source, smaller, half, depth, cube})
        m_Device->DestroyRenderSurface(h);
}

TEST_F(D3D11ReadbackTest, TheResolveCacheReusesAKeyAndEvictsTheLeastRecentlyUsedOnTheNinthSize)
{
    const D3D11ResolveTextureCache& cache = m_Device->GetResolveTextureCache();
    // The key is width, height, format and the sRGB flag. The returned pointer refers to an entry
    // inside the cache, so it stays the same on a hit but can come to describe another texture
    // after an eviction.
    const D3D11ResolveTexture* first = m_Device->GetResolveTexture(4, 4, kReadRGBA32, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(D3D11DebugName(first->texture), "ResolveTexture2D-4x4");
    EXPECT_EQ(D3D11DebugName(first->view), "ResolveTexture2D-SRV-4x4");
    ID3D11Texture2D* firstTexture = first->texture;
    EXPECT_EQ(m_Device->GetResolveTexture(4, 4, kReadRGBA32, false), first);
    EXPECT_EQ(first->texture, firstTexture);
    // sRGB is part of the key and reads through an sRGB view.
    const D3D11ResolveTexture* srgb = m_Device->GetResolveTexture(4, 4, kReadRGBA32, true);
    ASSERT_NE(srgb, nullptr);
    EXPECT_NE(srgb, first);
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    srgb->view->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);

    // Six more sizes fill the cache; touching 4x4 leaves the sRGB entry the
    // oldest, which the ninth key replaces.
    for (int size = 5; size <= 10; ++size)
        ASSERT_NE(m_Device->GetResolveTexture(size, size, kReadRGBA32, false), nullptr);
    // The cache is now full: two 4x4 entries and the sizes 5 to 10 make eight. This lookup is a
    // hit, yet it matters, because it renews the entry that would otherwise be the oldest.
    EXPECT_EQ(m_Device->GetResolveTexture(4, 4, kReadRGBA32, false), first);
    const D3D11ResolveTexture* ninth = m_Device->GetResolveTexture(11, 11, kReadRGBA32, false);
    // The evicted slot is refilled in place, so the old sRGB pointer now describes the 11x11
    // texture. Anyone holding an entry across lookups has to expect this.
    ASSERT_EQ(ninth, srgb);
    EXPECT_EQ(ninth->width, 11);
    EXPECT_FALSE(ninth->srgb);
    int live = 0;
    // A width of 0 marks a slot that was never filled. All of them being in use shows that the
    // ninth key replaced an entry without emptying others.
    for (int i = 0; i < D3D11ResolveTextureCache::kEntryCount; ++i)
        live += cache.GetEntry(i).width != 0 ? 1 : 0;
    EXPECT_EQ(live, D3D11ResolveTextureCache::kEntryCount);
    EXPECT_EQ(m_Device->GetResolveTexture(4, 4, kReadRGBA32, false)->texture, firstTexture);
}

TEST_F(D3D11ReadbackTest, AScreenshotIsTheTargetsTexelsBottomUpInRGBABytes)
{
    constexpr int kWidth = 12, kHeight = 8;
    // The two formats store red and blue in opposite byte order, while the screenshot must come
    // out as R, G, B, A for both.
    for (RenderTextureFormat format : {kReadRGBA32, kRTFmtBGRA32})
    {
        SCOPED_TRACE(int(format));
        RenderSurfaceHandle color = MakeReadColor(*m_Device, kWidth, kHeight, 1, format);
        ASSERT_TRUE(color.IsValid());
        DrawReadDiagonal(*m_Device, color);
        int width = 0, height = 0;
        const std::vector<uint8_t> texels = ReadD3D11Pixels(ReadResourceOf(color), width, height);
        ASSERT_EQ(texels.size(), size_t(kWidth * kHeight * 4));

        // The offsets and sizes are all unequal, so a swapped axis or a forgotten origin shows up.
        // The rectangle covers columns 2 to 8 and engine rows 1 to 5, which the diagonal crosses.
        const int x = 2, y = 1, w = 7, h = 5;
        // Filled with a value that is neither 0 nor 255, so a byte the capture leaves unwritten
        // fails the comparisons.
        std::vector<uint8_t> shot(size_t(w) * h * 4, 0xCD);
        ASSERT_TRUE(m_Device->CaptureScreenshot(x, y, w, h, shot.data()));
        int red = 0, blue = 0;
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
            {
                const uint8_t* got = &shot[(size_t(row) * w + column) * 4];
                // The screenshot runs bottom-up and the texture top-down: screenshot row 0 is
                // engine row 1, which is texture row 8 - 1 - 1 = 6.
                const uint8_t* texel = &texels[(size_t(kHeight - 1 - (y + row)) * kWidth + x + column) * 4];
                // The staging read of a BGRA texture gives BGRA bytes.
                const uint8_t r = format == kRTFmtBGRA32 ? texel[2] : texel[0];
                const uint8_t b = format == kRTFmtBGRA32 ? texel[0] : texel[2];
                EXPECT_EQ(got[0], r) << column << "," << row;
                EXPECT_EQ(got[2], b) << column << "," << row;
                EXPECT_EQ(got[3], 255);
                red += got[0] == 255 ? 1 : 0;
                blue += got[2] == 255 ? 1 : 0;
            }
        // Both colours have to appear, otherwise the rectangle missed the edge and a capture with
        // flipped rows could pass unnoticed.
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 0);
        m_Device->DestroyRenderSurface(color);
    }
}

TEST_F(D3D11ReadbackTest, ACaptureOfAMultisampledTargetResolvesOnceIntoACachedTexture)
{
    RenderSurfaceHandle color = MakeReadColor(*m_Device, 8, 8, 4);
    BindRead(*m_Device, color);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, green, 1.0f, 0);
    std::vector<uint8_t> shot(8 * 8 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, shot.data()));
    EXPECT_EQ(shot[0], 0);
    EXPECT_EQ(shot[1], 255);
    // Captures of multisampled targets go through the device's resolve cache, and the first one in
    // a fresh device fills entry 0.
    const D3D11ResolveTexture& entry = m_Device->GetResolveTextureCache().GetEntry(0);
    ASSERT_EQ(entry.width, 8);
    ID3D11Texture2D* texture = entry.texture;
    // A smaller rectangle of the same 8x8 target must hit the same entry. If the key came from the
    // rectangle rather than the target, a 4x4 texture would appear in entry 1.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 4, shot.data()));
    EXPECT_EQ(m_Device->GetResolveTextureCache().GetEntry(0).texture, texture);
    EXPECT_EQ(m_Device->GetResolveTextureCache().GetEntry(1).width, 0);
    m_Device->DestroyRenderSurface(color);
}

TEST_F(D3D11ReadbackTest, ReadsOutsideTheTargetOrImageFailAndWriteNothing)
{
    RenderSurfaceHandle color = MakeReadColor(*m_Device, 8, 4, 1);
    BindRead(*m_Device, color);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, white, 1.0f, 0);
    // For the 8x4 target: negative origins, 7 + 2 > 8, 3 + 2 > 4, an empty rectangle, and
    // 0x7FFFFFF0 + 0x20, which does not fit an int and would look like a small negative edge if it
    // wrapped.
    const struct
    {
        int x, y, width, height;
    } outside[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {7, 0, 2, 1}, {0, 3, 1, 2}, {0, 0, 0, 0}, {0x7FFFFFF0, 0, 0x20, 1}};
    for (const auto& r : outside)
    {
        // The buffer is large enough for the small rectangles, and its fill value proves that a
        // refused capture left every byte alone.
        std::vector<uint8_t> shot(64 * 4, 0xCD);
        EXPECT_FALSE(m_Device->CaptureScreenshot(r.x, r.y, r.width, r.height, shot.data())) << r.x << "," << r.y;
        EXPECT_EQ(shot, std::vector<uint8_t>(64 * 4, 0xCD));
    }
    std::vector<uint8_t> data(8 * 4 * 4, 0xCD);
    ImageReference image(8, 4, 8 * 4, kTexFormatARGB32, data.data());
    for (const auto& r : outside)
        EXPECT_FALSE(m_Device->ReadbackImage(image, r.x, r.y, r.width, r.height, 0, 0)) << r.x << "," << r.y;
    // Inside the target, but past the image's edge.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 5, 0));
    // One row down, four rows end at 5 in an image 4 high; in the call before, columns 5 to 8 pass
    // the width of 8. The source rectangle is valid in both, so only the destination check can
    // refuse them.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 1));
    EXPECT_EQ(data, std::vector<uint8_t>(8 * 4 * 4, 0xCD));
    // The whole image works.
    EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 4, 0, 0));
    // White is 0xFF in each channel, so this checks that every texel was written without depending
    // on the channel order.
    EXPECT_EQ(data, std::vector<uint8_t>(8 * 4 * 4, 0xFF));
    m_Device->DestroyRenderSurface(color);
}

TEST_F(D3D11ReadbackTest, ImageReadbackPlacesRowsAtTheDestinationAndSkipsFormatsOutsideItsTable)
{
    constexpr int kSize = 8;
    RenderSurfaceHandle color = MakeReadColor(*m_Device, kSize, kSize, 1);
    DrawReadDiagonal(*m_Device, color);
    int width = 0, height = 0;
    const std::vector<uint8_t> texels = ReadD3D11Pixels(ReadResourceOf(color), width, height);
    ASSERT_EQ(texels.size(), size_t(kSize * kSize * 4));

    // ARGB32: bytes A, R, G, B; the source's engine row y lands on image row
    // destY + (y - sourceY).
    std::vector<uint8_t> data(10 * 10 * 4, 0);
    ImageReference image(10, 10, 40, kTexFormatARGB32, data.data());
    // Takes 5x4 texels from engine position (1, 2) to image position (3, 6). They fill image
    // columns 3 to 7 and rows 6 to 9, so the last row ends exactly at the image's edge, which must
    // still be accepted.
    ASSERT_TRUE(m_Device->ReadbackImage(image, 1, 2, 5, 4, 3, 6));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
        {
            const uint8_t* got = &data[(size_t(6 + row) * 10 + 3 + column) * 4];
            // Image rows follow the engine's bottom-up order, so the first row read is engine row
            // 2, texture row 8 - 1 - 2 = 5. In the image it starts at byte (6 * 10 + 3) * 4 = 252.
            const uint8_t* texel = &texels[(size_t(kSize - 1 - (2 + row)) * kSize + 1 + column) * 4];
            EXPECT_EQ(got[0], 255);
            EXPECT_EQ(got[1], texel[0]) << column << "," << row;
            EXPECT_EQ(got[3], texel[2]) << column << "," << row;
        }
    EXPECT_EQ(data[0], 0) << "outside the rows read";

    // A format without a conversion reports success and leaves the pixels as they were, so callers
    // cannot tell from the result that nothing was read.
    for (TextureFormat other : {kTexFormatAlpha8, kTexFormatRGB565})
    {
        std::vector<uint8_t> untouched(8 * 8 * 4, 0xCD);
        ImageReference alpha(8, 8, 8 * 4, other, untouched.data());
        EXPECT_TRUE(m_Device->ReadbackImage(alpha, 0, 0, 8, 8, 0, 0)) << int(other);
        EXPECT_EQ(untouched, std::vector<uint8_t>(8 * 8 * 4, 0xCD)) << int(other);
    }
    m_Device->DestroyRenderSurface(color);
}

TEST_F(D3D11ReadbackTest, AGrabIntoAHalfFloatTextureDrawsThroughTheBlitAndOneOfTheSameSizeCopies)
{
    constexpr int kSize = 8;
    // A render texture's surface samples its own view; one without a texture
    // (as the back buffers are) is copied into a cached texture first.
    for (TextureID sourceTexture : {TextureID(7001), TextureID(0)})
    {
        SCOPED_TRACE(int(sourceTexture));
        RenderSurfaceHandle color = MakeReadColor(*m_Device, kSize, kSize, 1, kReadRGBA32, sourceTexture);
        RenderSurfaceHandle half = MakeReadColor(*m_Device, 4, 4, 1, kRTFmtARGBHalf);
        RenderSurfaceHandle copy = MakeReadColor(*m_Device, 4, 4, 1);
        ASSERT_TRUE(half.IsValid());
        // Grey stands for a grab that draws nothing: the source's channels are all 0 or 1, so a
        // leftover 0.5 fails the comparison. It has to precede DrawReadDiagonal, which leaves the
        // source bound for the grabs.
        BindRead(*m_Device, half);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        m_Device->Clear(kGfxClearColor, grey, 1.0f, 0);
        DrawReadDiagonal(*m_Device, color);
        int width = 0, height = 0;
        const std::vector<uint8_t> texels = ReadD3D11Pixels(ReadResourceOf(color), width, height);
        ASSERT_EQ(texels.size(), size_t(kSize * kSize * 4));

        const int x = 3, y = 1;
        // A one-pixel scissor is left on deliberately. If the grab's draw obeyed it, at most one
        // texel of the destination would change; the grab must also switch it on again, as checked
        // below.
        m_Device->SetScissorRect(RectT<int>(0, 0, 1, 1));
        m_Device->GrabIntoRenderTexture(half, RenderSurfaceHandle(), x, y, 4, 4);
        m_Device->GrabIntoRenderTexture(copy, RenderSurfaceHandle(), x, y, 4, 4);
        // The frame's targets, viewport and scissor are back.
        EXPECT_EQ(m_Device->GetActiveColorSurfaceResolved(), color.object);
        RectT<int> viewport;
        m_Device->GetViewport(&viewport);
        EXPECT_EQ(viewport.width, kSize);
        EXPECT_TRUE(m_Device->IsScissorEnabled());
        m_Device->DisableScissor();

        // The blit converts to half floats while drawing, so its channels are compared within
        // 1e-3. The grab between equal formats is compared byte for byte.
        const std::vector<uint16_t> halves = ReadHalfTexels(ReadResourceOf(half), 4, 4);
        const std::vector<uint8_t> copied = ReadD3D11Pixels(ReadResourceOf(copy), width, height);
        ASSERT_EQ(halves.size(), size_t(4 * 4 * 4));
        ASSERT_EQ(copied.size(), size_t(4 * 4 * 4));
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // Destination row 0 is the top of the grabbed rectangle.
                const uint8_t* texel = &texels[(size_t(kSize - y - 4 + row) * kSize + x + column) * 4];
                const uint16_t* h = &halves[(size_t(row) * 4 + column) * 4];
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(HalfToFloat(h[c]), texel[c] / 255.0f, 1e-3f) << column << "," << row << " channel " << c;
                EXPECT_EQ(0, std::memcmp(&copied[(size_t(row) * 4 + column) * 4], texel, 4)) << column << "," << row;
            }
        for (RenderSurfaceHandle h : {color, half, copy})
            m_Device->DestroyRenderSurface(h);
    }
}
