// Textures the Direct3D 12 device samples on lavapipe, drawn through its
// draw path into the back buffer and read back: a 2D checker probed per
// cell, a cube map along six directions, a 3D slice and a sub-rectangle
// update. A failing probe writes the picture as PNG beside the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12PixelReadBack.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12TestPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/Textures/TextureFormat.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
constexpr int kTexPixelSize = 32;

// The 2D texture at the pixel's position times scale, top row at v = 0.
std::string TexSample2DPixelShader(float scale)
{
    char text[640];
    snprintf(text, sizeof(text),
             "ps_4_0\ninput SV_Position 0 POSITION float v0 xyzw\noutput SV_Target 0 TARGET float o0 xyzw\n"
             "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
             "dcl_input_ps_siv linear noperspective v0.xy, position\ndcl_output o0.xyzw\ndcl_temps 1\n"
             "mul r0.xy, v0.xyxx, l(%.8f, %.8f, 0.0, 0.0)\nsample o0.xyzw, r0.xyxx, t0.xyzw, s0\nret\n",
             scale, scale);
    return text;
}

// The pixel's position over the target as texture coordinates.
const std::string kTexSample2DPixelShader = TexSample2DPixelShader(1.0f / kTexPixelSize);

std::string TexSampleCubePixelShader(float x, float y, float z)
{
    char text[512];
    snprintf(text, sizeof(text),
             "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_sampler s0, mode_default\n"
             "dcl_resource_texturecube (float,float,float,float) t0\ndcl_output o0.xyzw\n"
             "sample o0.xyzw, l(%.1f, %.1f, %.1f, 0.0), t0.xyzw, s0\nret\n",
             x, y, z);
    return text;
}

// The slice at w, the pixel's position giving u and v.
std::string TexSample3DPixelShader(float w)
{
    char text[640];
    snprintf(text, sizeof(text),
             "ps_4_0\ninput SV_Position 0 POSITION float v0 xyzw\noutput SV_Target 0 TARGET float o0 xyzw\n"
             "dcl_sampler s0, mode_default\ndcl_resource_texture3d (float,float,float,float) t0\n"
             "dcl_input_ps_siv linear noperspective v0.xy, position\ndcl_output o0.xyzw\ndcl_temps 1\n"
             "mul r0.xy, v0.xyxx, l(0.03125, 0.03125, 0.0, 0.0)\nmov r0.z, l(%.4f)\n"
             "sample o0.xyzw, r0.xyzx, t0.xyzw, s0\nret\n",
             w);
    return text;
}

using TexProgram = D3D12TestProgram;

using TexProbe = D3D12PixelProbe;

class D3D12TexturePixelTest : public D3D12DeviceOnLavapipeTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceOnLavapipeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Window = CreateD3DTestWindow(u"D3D12TexturePixelClass", kTexPixelSize, kTexPixelSize);
        ASSERT_NE(m_Window, nullptr);
        D3D12SwapChainSettings settings;
        settings.modeWidth = settings.renderWidth = kTexPixelSize;
        settings.modeHeight = settings.renderHeight = kTexPixelSize;
        int outputs[4] = {};
        ASSERT_TRUE(SetupD3D12SwapChain(m_Window, settings, outputs));
        const D3D12EyeSurface& eye = m_Device->GetSwapChain().GetColorSurface(0);
        m_BackBuffer.resource = eye.resource;
        m_BackBuffer.linearFormat = eye.linearFormat;
        m_BackBuffer.srgbFormat = eye.srgbFormat;
        m_BackBuffer.dimension = eye.dimension;
        m_BackBuffer.width = static_cast<int32_t>(eye.width);
        m_BackBuffer.height = static_cast<int32_t>(eye.height);
        m_BackBuffer.colorSurface = true;
        m_BackBuffer.backBuffer = true;
        D3D12RenderTargets targets = {};
        targets.color[0] = &m_BackBuffer;
        targets.colorCount = 1;
        m_Device->GetBindingState().SetRenderTargets(targets);
        m_Device->SetViewport(RectT<int>(0, 0, kTexPixelSize, kTexPixelSize));
        m_Vertex = MakeProgram(kD3D12FullScreenVertexShader);
    }
    void TearDown() override
    {
        D3D12DeviceOnLavapipeTest::TearDown();
        DestroyD3DTestWindow(m_Window, u"D3D12TexturePixelClass");
    }

    TexProgram* MakeProgram(const std::string& source) { return AddD3D12TestProgram(m_Programs, source); }

    // Point-sampled, clamped, bound at slot 0 of the pixel stage.
    void DrawWith(TexProgram* pixel, TextureID texture, TextureDimension dimension)
    {
        m_Device->SetTextureParams(texture, dimension, static_cast<TextureFilterMode>(0), static_cast<TextureWrapMode>(1), 0, 0.0f, false,
                                   static_cast<TextureColorSpace>(0));
        GpuProgram* programs[kShaderTypeCount] = {};
        const D3D12ProgramCode* codes[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* buffers[kShaderTypeCount] = {};
        programs[kShaderVertex] = &m_Vertex->program;
        codes[kShaderVertex] = &m_Vertex->code;
        programs[kShaderFragment] = &pixel->program;
        codes[kShaderFragment] = &pixel->code;
        m_Device->GetBindingState().SetShaders(programs, codes, params, buffers);
        const GfxTextureParam param = {0, 0, texture};
        m_Device->SetTextures(kShaderFragment, 1, &param);
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }

    // The back buffer as RGBA rows, top row first.
    std::vector<uint8_t> ReadBack()
    {
        return ReadD3D12Pixels(*m_Device, m_BackBuffer.resource, m_BackBuffer.linearFormat, UINT(kTexPixelSize), UINT(kTexPixelSize),
                               D3D12_RESOURCE_STATE_RENDER_TARGET);
    }

    // Every probe within ±1 per channel; a miss writes the picture.
    void ExpectProbes(const std::vector<TexProbe>& probes, const std::string& name)
    {
        ExpectD3D12Pixels(ReadBack(), kTexPixelSize, kTexPixelSize, probes, 1, name);
    }

    static void Colour(uint8_t* pixel, int index)
    {
        pixel[0] = static_cast<uint8_t>(30 + index * 37);
        pixel[1] = static_cast<uint8_t>(250 - index * 29);
        pixel[2] = static_cast<uint8_t>((index * 71) & 0xFF);
        pixel[3] = 255;
    }

    HWND m_Window = nullptr;
    D3D12RenderSurface m_BackBuffer;
    TexProgram* m_Vertex = nullptr;
    std::vector<std::unique_ptr<TexProgram>> m_Programs;
};

TEST_F(D3D12TexturePixelTest, CheckerSampledPerCell)
{
    // 4 x 4 cells of 2 x 2 texels on an 8 x 8 texture; cell (cx, cy) covers
    // the 8 x 8 pixel block of the target at (8 cx, 8 cy).
    std::vector<uint8_t> checker(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const int cell = (y / 2) * 4 + x / 2;
            uint8_t* pixel = &checker[(y * 8 + x) * 4];
            if (((x / 2 + y / 2) & 1) != 0)
                Colour(pixel, cell);
            else
                pixel[0] = pixel[1] = pixel[2] = 0, pixel[3] = 255;
        }
    const TextureID id = 3100;
    m_Device->UploadTexture2D(id, kTexDim2D, checker.data(), int(checker.size()), 8, 8, kTexFormatRGBA32, 1, 0,
                              static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    DrawWith(MakeProgram(kTexSample2DPixelShader), id, kTexDim2D);
    std::vector<TexProbe> probes;
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx)
        {
            const uint8_t* texel = &checker[((cy * 2) * 8 + cx * 2) * 4];
            probes.push_back({cx * 8 + 4, cy * 8 + 4, texel[0], texel[1], texel[2], texel[3]});
        }
    ExpectProbes(probes, "texture-checker");

    // A sub-rectangle update: texels (2..4, 4..5) become white.
    std::vector<uint8_t> white(3 * 2 * 4, 255);
    m_Device->UploadTextureSubData2D(id, white.data(), int(white.size()), 0, 2, 4, 3, 2, kTexFormatRGBA32,
                                     static_cast<TextureColorSpace>(0));
    DrawWith(m_Programs.back().get(), id, kTexDim2D);
    probes.clear();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 2 && x <= 4 && y >= 4 && y <= 5;
            const uint8_t* texel = &checker[(y * 8 + x) * 4];
            probes.push_back({x * 4 + 2, y * 4 + 2, inside ? uint8_t(255) : texel[0], inside ? uint8_t(255) : texel[1],
                              inside ? uint8_t(255) : texel[2], 255});
        }
    ExpectProbes(probes, "texture-subrectangle");
    m_Device->DeleteTexture(id);
}

TEST_F(D3D12TexturePixelTest, CubeMapAlongSixDirections)
{
    // 2 x 2 faces of one colour each, in face order +X, -X, +Y, -Y, +Z, -Z.
    std::vector<uint8_t> faces(6 * 2 * 2 * 4);
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 4; ++i)
            Colour(&faces[(face * 4 + i) * 4], face + 3);
    const TextureID id = 3200;
    m_Device->UploadTextureCube(id, faces.data(), int(faces.size()), 16, 2, kTexFormatRGBA32, 1, 0, static_cast<TextureColorSpace>(0));
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        DrawWith(MakeProgram(TexSampleCubePixelShader(directions[face][0], directions[face][1], directions[face][2])), id, kTexDimCube);
        const uint8_t* texel = &faces[face * 16];
        ExpectProbes({{16, 16, texel[0], texel[1], texel[2], 255}}, "texture-cube-" + std::to_string(face));
    }
    m_Device->DeleteTexture(id);
}

TEST_F(D3D12TexturePixelTest, VolumeSlice)
{
    // 2 x 2 x 4: slice s, texel (x, y) has colour index s * 4 + y * 2 + x.
    std::vector<uint8_t> volume(4 * 2 * 2 * 4);
    for (int i = 0; i < 16; ++i)
        Colour(&volume[i * 4], i);
    const TextureID id = 3300;
    m_Device->UploadTexture3D(id, volume.data(), int(volume.size()), 2, 2, 4, kTexFormatRGBA32, 1, 0);
    for (int slice : {0, 2, 3})
    {
        SCOPED_TRACE(slice);
        DrawWith(MakeProgram(TexSample3DPixelShader((slice + 0.5f) / 4.0f)), id, kTexDim3D);
        std::vector<TexProbe> probes;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                const uint8_t* texel = &volume[(slice * 4 + y * 2 + x) * 4];
                probes.push_back({x * 16 + 8, y * 16 + 8, texel[0], texel[1], texel[2], 255});
            }
        ExpectProbes(probes, "texture-volume-" + std::to_string(slice));
    }
    m_Device->DeleteTexture(id);
}
TEST_F(D3D12TexturePixelTest, ATextureThatCouldNotBeMadeSamplesAsTheNullView)
{
    // Format 30 has no upload row: the record keeps a null resource and a null view.
    const uint8_t pixels[64] = {};
    const TextureID id = 3400;
    ConsoleCapture console;
    m_Device->UploadTexture2D(id, kTexDim2D, pixels, 64, 4, 4, static_cast<TextureFormat>(30), 1, 0, static_cast<TextureUsageMode>(0),
                              static_cast<TextureColorSpace>(0));
    console.Finish();
    DrawWith(MakeProgram(kTexSample2DPixelShader), id, kTexDim2D);
    ExpectProbes({{1, 1, 0, 0, 0, 0}, {16, 16, 0, 0, 0, 0}, {30, 30, 0, 0, 0, 0}}, "texture-null-view");
    m_Device->DeleteTexture(id);
}
// An alpha-only texture (fonts, the GUI's clip texture) samples as black
// with its value in alpha, whole and after a sub-rectangle update: the
// GUI shaders multiply by that alpha.
TEST_F(D3D12TexturePixelTest, AnAlphaOnlyTextureSamplesItsValueInAlpha)
{
    // 4 x 4 texels of 8 x 8 pixels each, texel i holding 16 i + 15.
    std::vector<uint8_t> alpha(16);
    for (int i = 0; i < 16; ++i)
        alpha[size_t(i)] = uint8_t(i * 16 + 15);
    const TextureID id = 3500;
    m_Device->UploadTexture2D(id, kTexDim2D, alpha.data(), int(alpha.size()), 4, 4, kTexFormatAlpha8, 1, 0,
                              static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    TexProgram* sample = MakeProgram(TexSample2DPixelShader(0.03125f));
    DrawWith(sample, id, kTexDim2D);
    std::vector<TexProbe> probes;
    for (int i = 0; i < 16; ++i)
        probes.push_back({(i % 4) * 8 + 4, (i / 4) * 8 + 4, 0, 0, 0, alpha[size_t(i)]});
    ExpectProbes(probes, "texture-alpha8");

    // Texels (1..2, 2) become 255, as a font's new glyph is written.
    const uint8_t full[2] = {255, 255};
    m_Device->UploadTextureSubData2D(id, full, 2, 0, 1, 2, 2, 1, kTexFormatAlpha8, static_cast<TextureColorSpace>(0));
    DrawWith(sample, id, kTexDim2D);
    for (TexProbe& probe : probes)
        if (probe.y / 8 == 2 && (probe.x / 8 == 1 || probe.x / 8 == 2))
            probe.a = 255;
    ExpectProbes(probes, "texture-alpha8-subrectangle");
    m_Device->DeleteTexture(id);
}
// A font's texture: 256 x 256 alpha, cleared, then glyphs of 8 x 11 written
// into it one by one; the texels are sampled one to a pixel.
TEST_F(D3D12TexturePixelTest, GlyphsWrittenIntoAFontTextureAreSampledWhereWritten)
{
    std::vector<uint8_t> empty(256 * 256, 0);
    const TextureID id = 3600;
    m_Device->UploadTexture2D(id, kTexDim2D, empty.data(), int(empty.size()), 256, 256, kTexFormatAlpha8, 1, 0,
                              static_cast<TextureUsageMode>(0), static_cast<TextureColorSpace>(0));
    m_Device->UploadTextureSubData2D(id, empty.data(), int(empty.size()), 0, 0, 0, 256, 256, kTexFormatAlpha8,
                                     static_cast<TextureColorSpace>(0));
    std::vector<uint8_t> glyph(8 * 11);
    for (int i = 0; i < 8 * 11; ++i)
        glyph[size_t(i)] = uint8_t(100 + i);
    m_Device->UploadTextureSubData2D(id, glyph.data(), int(glyph.size()), 0, 0, 1, 8, 11, kTexFormatAlpha8,
                                     static_cast<TextureColorSpace>(0));
    m_Device->UploadTextureSubData2D(id, glyph.data(), int(glyph.size()), 0, 9, 13, 8, 11, kTexFormatAlpha8,
                                     static_cast<TextureColorSpace>(0));
    TexProgram* sample = MakeProgram(TexSample2DPixelShader(0.00390625f));
    DrawWith(sample, id, kTexDim2D);
    std::vector<TexProbe> probes;
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 20; ++x)
        {
            int a = 0;
            if (x < 8 && y >= 1 && y < 12)
                a = glyph[size_t((y - 1) * 8 + x)];
            else if (x >= 9 && x < 17 && y >= 13 && y < 24)
                a = glyph[size_t((y - 13) * 8 + x - 9)];
            probes.push_back({x, y, 0, 0, 0, a});
        }
    ExpectProbes(probes, "texture-font");
    m_Device->DeleteTexture(id);
}
} // namespace
