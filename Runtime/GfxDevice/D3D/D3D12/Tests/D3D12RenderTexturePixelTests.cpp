// Pixels of render textures on lavapipe: a render texture drawn into and
// sampled, mips drawn when an automatically mip-mapped target is left, a
// 4x multisampled target resolved, screenshots and image readback of a
// known picture (with the rectangles and targets they refuse), and grabs
// into a float target. A failing probe writes the picture as PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RenderTextures.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12PixelReadBack.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12TestPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/Math/Color/Half.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// Half the target: the triangle below the diagonal from top-left to
// bottom-right.
const char kHalfVertexShader[] = "vs_4_0\n"
                                 "input SV_VertexID 0 VERTEX_ID uint v0 x\n"
                                 "output SV_Position 0 POSITION float o0 xyzw\n"
                                 "dcl_input_sgv v0.x, vertex_id\n"
                                 "dcl_output_siv o0.xyzw, position\n"
                                 "dcl_temps 1\n"
                                 "ieq r0.x, v0.x, l(1)\n"
                                 "movc o0.x, r0.x, l(1.0), l(-1.0)\n"
                                 "ieq r0.y, v0.x, l(2)\n"
                                 "movc o0.y, r0.y, l(1.0), l(-1.0)\n"
                                 "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                                 "ret\n";

// A picture that is not a gradient, so that a wrong level or offset shows:
// (frac(x * 0.37), frac(y * 0.23), frac((x + y) * 0.11), 1) of the pixel.
const char kPatternPixelShader[] = "ps_4_0\n"
                                   "input SV_Position 0 POSITION float v0 xyzw\n"
                                   "output SV_Target 0 TARGET float o0 xyzw\n"
                                   "dcl_input_ps_siv linear noperspective v0.xy, position\n"
                                   "dcl_output o0.xyzw\n"
                                   "dcl_temps 1\n"
                                   "mul r0.xy, v0.xyxx, l(0.37, 0.23, 0.0, 0.0)\n"
                                   "add r0.z, v0.x, v0.y\n"
                                   "mul r0.z, r0.z, l(0.11)\n"
                                   "frc o0.xyz, r0.xyzx\n"
                                   "mov o0.w, l(1.0)\n"
                                   "ret\n";

// The four components go into the shader text with four decimals, so 0.5 becomes 0.5000. The
// shader reads no inputs and gives the same value to each covered pixel and sample.
std::string FlatPixelShader(float r, float g, float b, float a)
{
    char text[256];
    snprintf(text, sizeof(text),
             "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(%.4f, %.4f, %.4f, %.4f)\nret\n", r, g, b,
             a);
    return text;
}

// Texel (x, y) of a size x size texture at the pixel (x, y), point-sampled.
std::string SamplePixelShader(int size)
{
    char text[640];
    // SV_Position holds pixel centres, so scaling by 1 / size lands on texel centres. For size 16
    // and pixel 3, 3.5 * 0.062500 = 0.218750, the middle of texel 3; point sampling then returns
    // exactly that texel. The target must be drawn with the same size for the mapping to stay one
    // to one.
    snprintf(text, sizeof(text),
             "ps_4_0\ninput SV_Position 0 POSITION float v0 xyzw\noutput SV_Target 0 TARGET float o0 xyzw\n"
             "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
             "dcl_input_ps_siv linear noperspective v0.xy, position\ndcl_output o0.xyzw\ndcl_temps 1\n"
             "mul r0.xy, v0.xyxx, l(%.6f, %.6f, 0.0, 0.0)\nsample o0.xyzw, r0.xyxx, t0.xyzw, s0\nret\n",
             1.0 / size, 1.0 / size);
    return text;
}

using Program = D3D12TestProgram;

// Shared ground for the render texture tests. Surfaces made through Color and programs made
// through MakeProgram belong to the fixture, so a test may drop its handles. A usual test goes
// SetTarget, Clear or Draw, then Read, which runs the recorded list and waits for it.
class D3D12RenderTexturePixelTest : public D3D12DeviceOnLavapipeTest
{
protected:
    // Id 0 is passed for surfaces that no test samples as a texture. A failed creation is reported
    // without stopping the test, and the invalid handle is returned but not kept, so TearDown
    // destroys valid surfaces only.
    RenderSurfaceHandle Color(TextureID id, int width, int height, RenderTextureFormat format, uint32_t flags = 0, int samples = 1)
    {
        RenderSurfaceHandle handle;
        m_Device->CreateRenderColorSurface(&handle, id, width, height, samples, 1, kTexDim2D, format, flags);
        EXPECT_TRUE(handle.IsValid());
        if (handle.IsValid())
            m_Surfaces.push_back(handle);
        return handle;
    }
    // The surfaces go while the device still exists, before the base class takes its turn. The
    // null check covers a set-up that ended before there was a device.
    void TearDown() override
    {
        if (m_Device != nullptr)
            for (RenderSurfaceHandle& handle : m_Surfaces)
                m_Device->DestroyRenderSurface(handle);
        D3D12DeviceOnLavapipeTest::TearDown();
    }
    // The cast is unchecked: the handle must be valid and hold a surface of the Direct3D 12
    // device.
    static D3D12RenderSurface& Surface(RenderSurfaceHandle handle) { return *static_cast<D3D12RenderSurface*>(handle.object); }

    // Makes one colour surface current, without a depth surface, and opens the viewport to its
    // full size. It reads the size from the handle's object, so the handle must be valid. Going
    // through here also undoes the small viewport that ClearRect leaves behind.
    void SetTarget(RenderSurfaceHandle color)
    {
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, color.object->width, color.object->height));
    }
    // The rectangle (top-down, as the target's rows) in one colour.
    void ClearRect(int x, int y, int width, int height, const float colour[4])
    {
        // The viewport is what limits the clear to the rectangle. It stays set afterwards, so a
        // later full-size draw needs SetTarget first.
        m_Device->SetViewport(RectT<int>(x, y, width, height));
        m_Device->Clear(kGfxClearColor, colour, 1.0f, 0);
    }

    // The vector stores unique_ptrs, so a returned pointer stays good when later programs make the
    // vector grow; tests keep a vertex program across several calls.
    Program* MakeProgram(const std::string& source) { return AddD3D12TestProgram(m_Programs, source); }
    // Binds the two stages and draws three vertices without a vertex buffer; the vertex shader
    // builds the positions from SV_VertexID. Stages other than vertex and fragment stay null, as
    // do the parameters and constant buffers of every stage, so the shaders used here must not
    // need constants.
    void Draw(Program* vertex, Program* pixel, TextureID texture = 0)
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const D3D12ProgramCode* codes[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* buffers[kShaderTypeCount] = {};
        programs[kShaderVertex] = &vertex->program;
        codes[kShaderVertex] = &vertex->code;
        programs[kShaderFragment] = &pixel->program;
        codes[kShaderFragment] = &pixel->code;
        m_Device->GetBindingState().SetShaders(programs, codes, params, buffers);
        // A texture is named by the id its surface was created with. Its sampling state is set
        // first, then it is bound to the fragment stage, where SamplePixelShader reads t0 through
        // s0.
        if (texture != 0)
        {
            m_Device->SetTextureParams(texture, kTexDim2D, static_cast<TextureFilterMode>(0), static_cast<TextureWrapMode>(1), 0, 0.0f,
                                       false, static_cast<TextureColorSpace>(0));
            const GfxTextureParam param = {0, 0, texture};
            m_Device->SetTextures(kShaderFragment, 1, &param);
        }
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    // The subresource picks the level that is copied while mip only scales the size, so both must
    // be given together for a level below the first. The clamp to 1 matters for a 256 x 128
    // surface at mip 8, where 128 >> 8 would give 0 rows. Bytes come back in stored order with no
    // channel swap, and the surface is left in the render target state. It must be single-sampled,
    // since a multisampled texture cannot be copied into a buffer.
    std::vector<uint8_t> Read(RenderSurfaceHandle handle, UINT subresource = 0, int mip = 0)
    {
        const D3D12RenderSurface& surface = Surface(handle);
        return ReadD3D12Subresource(*m_Device, surface.resource, surface.linearFormat, subresource, UINT(std::max(surface.width >> mip, 1)),
                                    UINT(std::max(surface.height >> mip, 1)), D3D12_RESOURCE_STATE_RENDER_TARGET);
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<std::unique_ptr<Program>> m_Programs;
};

// The pattern shader's colour at pixel (x, y) as bytes.
void PatternAt(int x, int y, int out[4])
{
    // Subtracting the floor matches the shader's frc, and the rounding matches the store into an
    // 8-bit channel. For x = 3, 3.5 * 0.37 = 1.295, whose fraction 0.295 gives 75.
    auto byte = [](float v) { return int(std::lround((v - std::floor(v)) * 255.0f)); };
    out[0] = byte((x + 0.5f) * 0.37f);
    out[1] = byte((y + 0.5f) * 0.23f);
    // The shader adds two pixel centres, (x + 0.5) + (y + 0.5), hence the 1.0.
    out[2] = byte((x + y + 1.0f) * 0.11f);
    out[3] = 255;
}

TEST_F(D3D12RenderTexturePixelTest, DrawnIntoAndSampled)
{
    RenderSurfaceHandle picture = Color(9100, 16, 16, kRTFmtARGB32);
    RenderSurfaceHandle copy = Color(9101, 16, 16, kRTFmtARGB32);
    Program* vertex = MakeProgram(kD3D12FullScreenVertexShader);
    SetTarget(picture);
    Draw(vertex, MakeProgram(kPatternPixelShader));
    SetTarget(copy);
    const float black[4] = {0, 0, 0, 0};
    // Clearing to zero alpha makes a missing second draw show up: the pattern has alpha 255
    // everywhere.
    m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
    // 9100 is the id of the first picture, which has just stopped being the current target. The
    // draw therefore also depends on its move from render target to shader input.
    Draw(vertex, MakeProgram(SamplePixelShader(16)), 9100);
    const std::vector<uint8_t> pixels = Read(copy);
    std::vector<D3D12PixelProbe> probes;
    // Steps of 3 from 0 to 15 give 6 x 6 probes and include the outermost rows and columns.
    for (int y = 0; y < 16; y += 3)
        for (int x = 0; x < 16; x += 3)
        {
            int c[4];
            PatternAt(x, y, c);
            probes.push_back({x, y, c[0], c[1], c[2], c[3]});
        }
    ExpectD3D12Pixels(pixels, 16, 16, probes, 1, "render-texture-sampled");
}

TEST_F(D3D12RenderTexturePixelTest, AutomaticMipsAreTheBoxFilterOfTheLevelAbove)
{
    RenderSurfaceHandle mipped = Color(9200, 256, 128, kRTFmtARGB32, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    // This surface is there only to be switched to: leaving the mipped target is what fills its
    // lower levels.
    RenderSurfaceHandle other = Color(0, 4, 4, kRTFmtARGB32);
    SetTarget(mipped);
    Draw(MakeProgram(kD3D12FullScreenVertexShader), MakeProgram(kPatternPixelShader));
    SetTarget(other); // draws levels 1 to 8
    // Each level is checked against the one above as it was read back, not against a filter
    // computed from level 0, so rounding does not add up from level to level.
    std::vector<uint8_t> above = Read(mipped, 0, 0);
    int aboveWidth = 256, aboveHeight = 128;
    for (int mip = 1; mip <= 8; ++mip)
    {
        SCOPED_TRACE(mip);
        // Halving with a floor of 1 gives the same sizes as the shifts in Read: 128 x 64 at mip 1,
        // 2 x 1 at mip 7 and 1 x 1 at mip 8.
        const int width = std::max(aboveWidth / 2, 1), height = std::max(aboveHeight / 2, 1);
        const std::vector<uint8_t> level = Read(mipped, UINT(mip), mip);
        // The level's average against the average of the box filter of the
        // level above (2 x 2, or 2 x 1 where the level above is one row).
        for (int channel = 0; channel < 4; ++channel)
        {
            double got = 0, want = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    got += level[(size_t(y) * width + x) * 4 + channel];
                    double sum = 0;
                    int count = 0;
                    // At mip 8 the level above is 2 x 1, so one row of two texels is averaged and
                    // count ends at 2. Reading a second row there would run past the end of above.
                    for (int dy = 0; dy < (aboveHeight > 1 ? 2 : 1); ++dy)
                        for (int dx = 0; dx < (aboveWidth > 1 ? 2 : 1); ++dx, ++count)
                            sum += above[(size_t(y * 2 + dy) * aboveWidth + (x * 2 + dx)) * 4 + channel];
                    want += sum / count;
                }
            EXPECT_NEAR(got / (width * height), want / (width * height), 1.0) << "channel " << channel;
        }
        // And pixel by pixel at a few places, which a level drawn from the
        // wrong source would miss even with the right average.
        for (int i = 0; i < 4; ++i)
        {
            // The remainder keeps the places inside the level. At mip 1 they are (0, 0), (37, 19),
            // (74, 38) and (111, 57); at mip 8 all four fall on (0, 0).
            const int x = (i * 37) % width, y = (i * 19) % height;
            // Alpha is left out because the pattern has it constant, and the averages above
            // already cover it.
            for (int channel = 0; channel < 3; ++channel)
            {
                double sum = 0;
                int count = 0;
                for (int dy = 0; dy < (aboveHeight > 1 ? 2 : 1); ++dy)
                    for (int dx = 0; dx < (aboveWidth > 1 ? 2 : 1); ++dx, ++count)
                        sum += above[(size_t(y * 2 + dy) * aboveWidth + (x * 2 + dx)) * 4 + channel];
                EXPECT_NEAR(level[(size_t(y) * width + x) * 4 + channel], sum / count, 1.0) << x << "," << y << " channel " << channel;
            }
        }
        // The level just checked becomes the source for the next one, so its size has to move
        // along with its bytes.
        above = level;
        aboveWidth = width;
        aboveHeight = height;
    }
}

TEST_F(D3D12RenderTexturePixelTest, MultisampledTargetResolved)
{
    RenderSurfaceHandle multisampled = Color(0, 16, 16, kRTFmtARGB32, 0, 4);
    RenderSurfaceHandle resolved = Color(9300, 16, 16, kRTFmtARGB32);
    SetTarget(multisampled);
    const float red[4] = {1, 0, 0, 1};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    Draw(MakeProgram(kHalfVertexShader), MakeProgram(FlatPixelShader(0, 1, 0, 1)));
    // The counter is compared around the resolve alone, to show that a multisampled colour surface
    // is resolved without drawing a blit.
    const uint32_t blits = GetD3D12RenderTextureBlitCount();
    m_Device->ResolveColorSurface(multisampled, resolved);
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), blits);
    const std::vector<uint8_t> pixels = Read(resolved);
    // Green below the diagonal y = x, red above, mixed on it.
    ExpectD3D12Pixels(pixels, 16, 16, {{12, 3, 255, 0, 0, 255}, {3, 12, 0, 255, 0, 255}, {0, 15, 0, 255, 0, 255}, {15, 0, 255, 0, 0, 255}},
                      0, "resolve-sides");
    int mixed = 0;
    for (int i = 0; i < 16; ++i)
    {
        const uint8_t* p = &pixels[(size_t(i) * 16 + i) * 4];
        // Every sample is either pure red or pure green, so the two averages add up to full
        // intensity whatever the coverage. Two samples of four give about 128 + 128 = 256, which
        // the tolerance of 2 allows for rounding.
        EXPECT_NEAR(p[0] + p[1], 255, 2) << i;
        // One covered sample of four already gives about 64, so 20 separates blended pixels from
        // those of a single colour.
        if (p[0] > 20 && p[1] > 20)
            ++mixed;
    }
    // Half of the 16 diagonal pixels is enough, which leaves room for how samples lying on the
    // edge itself are covered.
    EXPECT_GE(mixed, 8) << "the diagonal should blend the two colours";
}

TEST_F(D3D12RenderTexturePixelTest, SingleSampleResolveIsACopyWithoutMips)
{
    RenderSurfaceHandle source = Color(0, 16, 16, kRTFmtARGB32);
    // The destination asks for automatic mips on purpose: the unchanged blit count below then
    // shows that resolving into it draws none.
    RenderSurfaceHandle destination = Color(9400, 16, 16, kRTFmtARGB32, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    SetTarget(source);
    Draw(MakeProgram(kD3D12FullScreenVertexShader), MakeProgram(kPatternPixelShader));
    const uint32_t blits = GetD3D12RenderTextureBlitCount();
    m_Device->ResolveColorSurface(source, destination);
    // Checked before anything else becomes the target, since a target switch may draw mips and
    // change the count.
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), blits);
    // Only the first level is read from either surface, and it must match byte for byte.
    EXPECT_EQ(Read(destination), Read(source));
}

// A 16 x 8 picture of four quadrants (top-down rows): top-left red,
// top-right green, bottom-left blue, bottom-right white.
class D3D12ReadbackPixelTest : public D3D12RenderTexturePixelTest
{
protected:
    // The new surface stays the current target, which is what CaptureScreenshot and ReadbackImage
    // read from. Earlier pictures live on until TearDown. The viewport is left on the last
    // quadrant.
    RenderSurfaceHandle Picture(RenderTextureFormat format)
    {
        RenderSurfaceHandle target = Color(0, 16, 8, format);
        SetTarget(target);
        const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}};
        ClearRect(0, 0, 8, 4, colours[0]);
        ClearRect(8, 0, 8, 4, colours[1]);
        ClearRect(0, 4, 8, 4, colours[2]);
        ClearRect(8, 4, 8, 4, colours[3]);
        return target;
    }
    // The quadrant colour of engine pixel (x, y), counted from the bottom.
    static void Expected(int x, int y, uint8_t out[4])
    {
        // Turns the bottom-up row into a stored row. Engine pixel (6, 2) is stored row 5, so it
        // lies bottom left and is blue.
        const int row = 7 - y;
        const bool right = x >= 8, bottom = row >= 4;
        const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
        memcpy(out, colours[(bottom ? 2 : 0) + (right ? 1 : 0)], 4);
    }
};

TEST_F(D3D12ReadbackPixelTest, ScreenshotOfAKnownPicture)
{
    {
        // BGRA render textures are typeless, which screenshots do not take.
        Picture(kRTFmtARGB32);
        struct Rect
        {
            int left, bottom, width, height;
        };
        // The second rectangle covers columns 6 to 10 and rows 2 to 4, so it crosses both middle
        // lines and touches all four quadrants. Its rows are 20 bytes long and must come out
        // packed, without the padding of the read-back buffer.
        for (const Rect& r : {Rect{0, 0, 16, 8}, Rect{6, 2, 5, 3}})
        {
            // 0xCD is 205, far from the wanted values 0, 128 and 255, so a pixel that was not
            // written fails the comparison.
            std::vector<uint8_t> out(size_t(r.width) * r.height * 4, 0xCD);
            ASSERT_TRUE(m_Device->CaptureScreenshot(r.left, r.bottom, r.width, r.height, out.data()));
            // Output row 0 is the rectangle's bottom row.
            for (int y = 0; y < r.height; ++y)
                for (int x = 0; x < r.width; ++x)
                {
                    uint8_t want[4];
                    Expected(r.left + x, r.bottom + y, want);
                    const uint8_t* got = &out[(size_t(y) * r.width + x) * 4];
                    for (int c = 0; c < 4; ++c)
                        ASSERT_NEAR(got[c], want[c], 1) << "pixel " << x << "," << y << " channel " << c;
                }
        }
    }
}

TEST_F(D3D12ReadbackPixelTest, ReadbackImageOfAKnownPicture)
{
    struct Case
    {
        RenderTextureFormat target;
        TextureFormat image;
    };
    // The pairs cover a channel reorder, a format without alpha, float to float, and half widened
    // to float in both channel orders.
    for (const Case& c :
         {Case{kRTFmtARGB32, kTexFormatARGB32}, Case{kRTFmtBGRA32, kTexFormatRGB24}, Case{kRTFmtARGBFloat, kTexFormatRGBAFloat},
          Case{kRTFmtARGBHalf, kTexFormatRGBAFloat}, Case{kRTFmtARGBHalf, kTexFormatARGBFloat}})
    {
        SCOPED_TRACE(testing::Message() << c.target << " into " << c.image);
        Picture(c.target);
        // 6 x 3 pixels from (6, 2) into a 10 x 6 image at (2, 1).
        Image image(10, 6, c.image);
        memset(image.GetImageData(), 0xCD, size_t(image.GetRowBytes()) * 6);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 6, 2, 6, 3, 2, 1));
        const int bytes = GetBytesFromTextureFormat(c.image);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const uint8_t* pixel = image.GetRowPtr(y) + x * bytes;
                // The written block is columns 2 to 7 and rows 1 to 3 of the image; everything
                // around it must keep the fill bytes.
                const bool inside = x >= 2 && x < 8 && y >= 1 && y < 4;
                if (!inside)
                {
                    for (int b = 0; b < bytes; ++b)
                        ASSERT_EQ(pixel[b], 0xCD) << "outside pixel " << x << "," << y << " was written";
                    continue;
                }
                uint8_t want[4];
                // Undoes both offsets: image pixel (2, 1) comes from engine pixel (6, 2), and (7,
                // 3) from (11, 4).
                Expected(6 + x - 2, 2 + y - 1, want);
                float rgba[4];
                if (c.image == kTexFormatARGB32)
                    for (int i = 0; i < 4; ++i)
                        rgba[i] = pixel[(i + 1) % 4] / 255.0f;
                else if (c.image == kTexFormatRGB24)
                {
                    for (int i = 0; i < 3; ++i)
                        rgba[i] = pixel[i] / 255.0f;
                    // The image has no alpha, so the wanted value is filled in to let the common
                    // comparison below run over four channels.
                    rgba[3] = want[3] / 255.0f;
                }
                else
                {
                    float f[4];
                    // Copied out because the row pointer is a byte pointer; this needs no
                    // alignment and no cast to float.
                    memcpy(f, pixel, sizeof(f));
                    for (int i = 0; i < 4; ++i)
                        rgba[i] = c.image == kTexFormatARGBFloat ? f[(i + 1) % 4] : f[i];
                }
                // The quadrant alpha of 0.5 is 128 as a byte.
                for (int i = 0; i < 4; ++i)
                    ASSERT_NEAR(rgba[i], want[i] == 128 ? 0.5f : want[i] / 255.0f, 1.0f / 255.0f + 0.001f)
                        << "pixel " << x << "," << y << " channel " << i;
            }
    }
}

TEST_F(D3D12ReadbackPixelTest, RefusedTargetsAndRectanglesReadNothing)
{
    Picture(kRTFmtARGB32);
    // Rectangles reaching outside the 16 x 8 target fail before any copy.
    const int rectangles[][4] = {{-1, 0, 4, 4}, {0, -1, 4, 4}, {13, 0, 4, 4}, {0, 5, 4, 4},  {0, 0, 17, 8},        {0, 0, 16, 9},
                                 {0, 0, 0, 4},  {0, 0, 4, 0},  {0, 0, -2, 4}, {16, 0, 1, 1}, {0, 2147483647, 2, 2}};
    // Buffer and image are larger than each of the rectangles, so a read that is wrongly carried
    // out lands in the checked fill bytes.
    std::vector<uint8_t> out(64 * 64 * 4, 0xCD);
    Image image(64, 64, kTexFormatARGB32);
    memset(image.GetImageData(), 0xCD, size_t(image.GetRowBytes()) * 64);
    // Recording a copy would make the current list track its resources, so the number of tracked
    // states stands for what has been recorded. It is taken after Picture, whose own clears are
    // then already counted.
    const size_t states = m_Device->GetCurrentCommandList()->GetResourceStates().size();
    // Both captures start once the first picture is made and run to the end, so they cover every
    // refusal below.
    LogCapture log;
    ConsoleCapture console;
    // Among the cases, {13, 0, 4, 4} ends at column 17 and {0, 5, 4, 4} at row 9. The last one
    // starts at the largest int, where bottom + height does not fit in an int, so the bounds test
    // must hold without that sum.
    for (const auto& r : rectangles)
    {
        EXPECT_FALSE(m_Device->CaptureScreenshot(r[0], r[1], r[2], r[3], out.data())) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
        EXPECT_FALSE(m_Device->ReadbackImage(image, r[0], r[1], r[2], r[3], 0, 0)) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
    }
    // Grabs of such rectangles copy and draw nothing either.
    RenderSurfaceHandle grabbed = Color(0, 16, 8, kRTFmtARGBHalf);
    const uint32_t blits = GetD3D12RenderTextureBlitCount();
    for (const auto& r : rectangles)
        m_Device->GrabIntoRenderTexture(grabbed, {}, r[0], r[1], r[2], r[3]);
    // Nor one larger than the destination.
    RenderSurfaceHandle tiny = Color(0, 2, 2, kRTFmtARGB32);
    m_Device->GrabIntoRenderTexture(tiny, {}, 0, 0, 4, 4);
    // The blit count rules out draws; a copy would show in the number of tracked states below.
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), blits);
    // A rectangle inside the target but outside the image.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 62, 0));
    // 61 + 4 = 65 is one row more than the image has.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 61));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, -1, 0));
    // Nothing was recorded, nothing written.
    EXPECT_EQ(m_Device->GetCurrentCommandList()->GetResourceStates().size(), states);
    for (uint8_t byte : out)
        ASSERT_EQ(byte, 0xCD);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 4; ++x)
            ASSERT_EQ(image.GetRowPtr(y)[x], 0xCD);

    // Targets the reads do not take: R10G10B10A2, a 3D surface, none.
    Picture(kRTFmtARGB2101010);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 4, 4, out.data()));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // A two-channel half target is refused in the same way.
    Picture(kRTFmtRGHalf);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 4, 4, out.data()));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    RenderSurfaceHandle volume;
    // Created directly because Color makes 2D surfaces of depth 1. It is added to m_Surfaces by
    // hand so that TearDown destroys it too.
    m_Device->CreateRenderColorSurface(&volume, 0, 8, 8, 1, 2, kTexDim3D, kRTFmtARGB32, 0);
    ASSERT_TRUE(volume.IsValid());
    m_Surfaces.push_back(volume);
    SetTarget(volume);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 4, 4, out.data()));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // No colour surface at all: both reads must answer false instead of reaching for a surface.
    GfxRenderTargetSetup none = {};
    none.cubemapFace = -1;
    m_Device->SetRenderTargets(none);
    EXPECT_FALSE(m_Device->CaptureScreenshot(0, 0, 4, 4, out.data()));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 0, 0));
    // Never logged.
    EXPECT_EQ(console.Finish(), "");
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(D3D12ReadbackPixelTest, MultisampledScreenshotIsResolvedFirst)
{
    RenderSurfaceHandle target = Color(0, 16, 8, kRTFmtARGB32, 0, 4);
    SetTarget(target);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Device->Clear(kGfxClearColor, colour, 1.0f, 0);
    std::vector<uint8_t> out(16 * 8 * 4);
    // The screenshot is asked for straight from the 4x target, with no resolve by the test. The
    // clear is uniform, so averaging the samples leaves 0.2, 0.4 and 0.6 as 51, 102 and 153.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 8, out.data()));
    for (size_t i = 0; i < out.size(); i += 4)
    {
        ASSERT_NEAR(out[i + 0], 51, 1) << i / 4;
        ASSERT_NEAR(out[i + 1], 102, 1) << i / 4;
        ASSERT_NEAR(out[i + 2], 153, 1) << i / 4;
        ASSERT_EQ(out[i + 3], 255) << i / 4;
    }
}

TEST_F(D3D12ReadbackPixelTest, GrabIntoAFloatTargetDrawsAQuad)
{
    RenderSurfaceHandle source = Picture(kRTFmtARGB32);
    RenderSurfaceHandle floats = Color(9500, 8, 4, kRTFmtARGBHalf);
    RenderSurfaceHandle bytes = Color(9501, 8, 4, kRTFmtARGB32);
    // A grab reads from the current target, so the picture is made current before both grabs.
    SetTarget(source);
    // The engine rectangle (4, 2) 8 x 4: a quarter of each quadrant.
    uint32_t blits = GetD3D12RenderTextureBlitCount();
    m_Device->GrabIntoRenderTexture(floats, {}, 4, 2, 8, 4);
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), blits + 1);
    // Same bits per pixel: a copy, no draw.
    blits = GetD3D12RenderTextureBlitCount();
    m_Device->GrabIntoRenderTexture(bytes, {}, 4, 2, 8, 4);
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), blits);

    for (RenderSurfaceHandle grabbed : {floats, bytes})
    {
        SCOPED_TRACE(grabbed.object == floats.object ? "float" : "bytes");
        // ReadbackImage also reads the current target, so each grabbed surface has to be bound
        // before its pixels can be checked.
        SetTarget(grabbed);
        Image image(8, 4, kTexFormatRGBAFloat);
        Image bytesImage(8, 4, kTexFormatARGB32);
        const bool isFloat = grabbed.object == floats.object;
        // Only the image whose format belongs to this surface is filled, and the loop below reads
        // that same one.
        ASSERT_TRUE(isFloat ? m_Device->ReadbackImage(image, 0, 0, 8, 4, 0, 0) : m_Device->ReadbackImage(bytesImage, 0, 0, 8, 4, 0, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
            {
                uint8_t want[4];
                // The grab started at engine pixel (4, 2). Image pixel (0, 0) is therefore stored
                // row 5 on the left, blue, and (7, 3) is engine pixel (11, 5), green.
                Expected(4 + x, 2 + y, want);
                for (int c = 0; c < 4; ++c)
                {
                    float got;
                    if (isFloat)
                        memcpy(&got, image.GetRowPtr(y) + (x * 4 + c) * 4, sizeof(got));
                    else
                        got = bytesImage.GetRowPtr(y)[x * 4 + (c + 1) % 4] / 255.0f;
                    // An alpha of 0.5 comes back as 0.5 from the float target but as 128 / 255 =
                    // 0.50196 from the byte target; the tolerance of 0.003 takes both.
                    ASSERT_NEAR(got, want[c] == 128 ? 0.5f : want[c] / 255.0f, 0.003f) << "pixel " << x << "," << y << " channel " << c;
                }
            }
    }
}
LRESULT BackBufferTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// The swap chain's back buffer on a headless window, as the engine sets
// it; the window goes after the device, as in the other pixel tests.
class D3D12BackBufferReadbackTest : public D3D12ReadbackPixelTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function only, so it has to be
        // asked for before going on without a device.
        D3D12ReadbackPixelTest::SetUp();
        if (HasFatalFailure())
            return;
        WNDCLASSEXW windowClass{};
        // Windows checks this size and refuses the class when it is not set.
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &BackBufferTestProc;
        windowClass.lpszClassName = u"D3D12BackBufferShotClass";
        ASSERT_NE(RegisterClassExW(&windowClass), 0);
        m_Window = CreateWindowExW(0, u"D3D12BackBufferShotClass", u"shot", 0, 0, 0, 16, 8, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        D3D12SwapChainSettings settings;
        // Mode, render size and window are all 16 x 8, the size the test's rectangles and output
        // buffer count on.
        settings.modeWidth = settings.renderWidth = 16;
        settings.modeHeight = settings.renderHeight = 8;
        int outputs[4] = {};
        ASSERT_TRUE(SetupD3D12SwapChain(m_Window, settings, outputs));
    }
    // Runs even when SetUp stopped early, hence the null check. The window outlives the swap chain
    // that presents to it, and the class goes last because it cannot be unregistered while a
    // window of it exists.
    void TearDown() override
    {
        D3D12ReadbackPixelTest::TearDown();
        if (m_Window != nullptr)
            DestroyWindow(m_Window);
        UnregisterClassW(u"D3D12BackBufferShotClass", nullptr);
    }
    HWND m_Window = nullptr;
};

// Screenshots read the back buffer's pixels as RGBA, bottom row first.
TEST_F(D3D12BackBufferReadbackTest, ScreenshotOfTheBackBuffer)
{
    GfxRenderTargetSetup setup = {};
    m_Device->GetBackBufferColorSurface(&setup.color[0]);
    m_Device->GetBackBufferDepthSurface(&setup.depth);
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetCurrentTargetWidth(), 16);
    EXPECT_EQ(m_Device->GetCurrentTargetHeight(), 8);
    // Engine rectangles count rows from the bottom, as the screenshot does.
    const float lower[4] = {1, 0.5f, 0, 1}, upper[4] = {0, 0, 1, 1};
    ClearRect(0, 0, 16, 4, lower);
    ClearRect(0, 4, 16, 4, upper);
    std::vector<uint8_t> out(16 * 8 * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 8, out.data()));
    for (int y = 0; y < 8; ++y)
    {
        const uint8_t* p = &out[size_t(y) * 16 * 4 + 5 * 4];
        // Column 5 stands for its whole row. Output rows 0 to 3 carry the lower colour, whose 0.5
        // is 127.5 as a byte and may be stored as 127 or 128.
        const int want[4] = {y < 4 ? 255 : 0, y < 4 ? 128 : 0, y < 4 ? 0 : 255, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p[c], want[c], 1) << "row " << y << " channel " << c;
    }
    // The records stay the device's.
    RenderSurfaceHandle color = setup.color[0];
    // Destroys through a copy, so setup.color[0] keeps the original handle for the comparison. The
    // device must then hand out the same surface again, with its width intact.
    m_Device->DestroyRenderSurface(color);
    RenderSurfaceHandle again;
    EXPECT_EQ(*m_Device->GetBackBufferColorSurface(&again), setup.color[0]);
    EXPECT_EQ(again.object->width, 16);
}
} // namespace
