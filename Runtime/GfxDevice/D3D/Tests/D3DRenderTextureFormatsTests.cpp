// The render-texture format tables the Direct3D devices share, their
// lookups, the read formats of screenshots and readback, and the row
// conversions of read-back pixels into engine images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/Math/Color/Half.h"

namespace
{
// Looks up each format number through the shared row and through the Direct3D 11 functions, so
// that the table and the functions reading it cannot drift apart unnoticed.
TEST(D3DRenderTextureFormats, TableRowsAndLookups)
{
    struct Case
    {
        int format;
        // The resource's own format, its target view without and with sRGB, and the format a
        // shader reads it through. The last one is compared only for the depth formats 1 and 3.
        DXGI_FORMAT texture, linear, srgb, srv;
        // Whether the format counts as present at feature levels 9_1, 10_0 and 11_0.
        bool at91, at100, at110;
    };
    // A number with no Direct3D format expects UNKNOWN in all columns and absence at all three
    // levels. The last two rows, 22 and -1, expect the same answer, so a caller may pass a
    // negative number. Format 10 is the one present at 11_0 but not at 10_0.
    const Case cases[] = {
        {0, DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_R8G8B8A8_UNORM, true,
         true, true},
        {1, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS,
         false, true, true},
        {2, DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT,
         DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, true},
        {3, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM, false, true, true},
        {4, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {5, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {6, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {7, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {8, DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R10G10B10A2_UNORM,
         false, true, true},
        {9, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {10, DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM,
         DXGI_FORMAT_R16G16B16A16_UNORM, false, false, true},
        {11, DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT,
         DXGI_FORMAT_R32G32B32A32_FLOAT, false, true, true},
        {12, DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, false, true, true},
        {13, DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, false, true, true},
        {14, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32_FLOAT, false, true, true},
        {15, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16_FLOAT, false, true, true},
        {16, DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, false, true, true},
        {17, DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT,
         false, true, true},
        {18, DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, false, true, true},
        {19, DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, false, true, true},
        {20, DXGI_FORMAT_B8G8R8A8_TYPELESS, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM, true,
         true, true},
        {21, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {22, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
        {-1, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, DXGI_FORMAT_UNKNOWN, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(GetD3DRenderTextureFormatRow(c.format).texture, c.texture);
        // Formats 0 and 20 alone have a separate sRGB view; for the others the flag must change
        // nothing.
        EXPECT_EQ(GetD3D11RenderTextureFormat(c.format, false), c.linear);
        EXPECT_EQ(GetD3D11RenderTextureFormat(c.format, true), c.srgb);
        // A depth format cannot be a shader view, so formats 1 and 3 are read through a colour
        // format of the same layout whatever the sRGB flag: format 3 is drawn as D16_UNORM and
        // read as R16_UNORM. Colour formats are read as they are drawn, so format 0 with sRGB
        // gives R8G8B8A8_UNORM_SRGB, not the UNORM in its srv column.
        EXPECT_EQ(GetD3D11RenderTextureSRVFormat(c.format, false), c.format == 1 || c.format == 3 ? c.srv : c.linear);
        EXPECT_EQ(GetD3D11RenderTextureSRVFormat(c.format, true), c.format == 1 || c.format == 3 ? c.srv : c.srgb);
        EXPECT_EQ(IsD3DRenderTextureFormatInTable(c.format, D3D_FEATURE_LEVEL_9_1), c.at91);
        EXPECT_EQ(IsD3DRenderTextureFormatInTable(c.format, D3D_FEATURE_LEVEL_10_0), c.at100);
        EXPECT_EQ(IsD3DRenderTextureFormatInTable(c.format, D3D_FEATURE_LEVEL_11_0), c.at110);
    }
}

// From level 10_0 on the depth buffer is typeless, which lets a depth view and a shader view share
// it; at 9_3 it has the plain depth format. So depth format 2 gives R24G8_TYPELESS at 10_0 but
// D24_UNORM_S8_UINT at 9_3. Numbers 0 and 3 give UNKNOWN.
TEST(D3DRenderTextureFormats, DepthBufferFormatsByLevel)
{
    struct Case
    {
        int depthFormat;
        D3D_FEATURE_LEVEL level;
        DXGI_FORMAT expected;
    };
    const Case cases[] = {
        {0, D3D_FEATURE_LEVEL_11_0, DXGI_FORMAT_UNKNOWN},        {1, D3D_FEATURE_LEVEL_11_0, DXGI_FORMAT_R16_TYPELESS},
        {1, D3D_FEATURE_LEVEL_10_0, DXGI_FORMAT_R16_TYPELESS},   {1, D3D_FEATURE_LEVEL_9_3, DXGI_FORMAT_D16_UNORM},
        {2, D3D_FEATURE_LEVEL_10_0, DXGI_FORMAT_R24G8_TYPELESS}, {2, D3D_FEATURE_LEVEL_9_3, DXGI_FORMAT_D24_UNORM_S8_UINT},
        {3, D3D_FEATURE_LEVEL_11_0, DXGI_FORMAT_UNKNOWN},
    };
    // The level is printed in hexadecimal because its digits then show the version: 9_3 reads as
    // 9300.
    for (const Case& c : cases)
        EXPECT_EQ(GetD3D11DepthBufferFormat(c.depthFormat, c.level), c.expected) << c.depthFormat << " at " << std::hex << c.level;
}

// Screenshots take fewer targets than image readback: all three RGBA8 forms, but of BGRA8 only the
// UNORM one, and no float format.
TEST(D3DRenderTextureFormats, ReadFormatsOfScreenshotsAndReadback)
{
    struct Case
    {
        DXGI_FORMAT target;
        bool screenshot;
        bool readback;
        // The format to read through and the component layout of the rows, as
        // ConvertD3DReadbackRow takes it. For a refused target both are placeholders and are not
        // compared.
        DXGI_FORMAT read;
        D3DReadbackSource source;
    };
    // Typeless and sRGB targets are read as the plain UNORM or FLOAT format of their own family,
    // so the read format is always a typed one and sRGB bytes arrive as stored.
    const Case cases[] = {
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, true, true, DXGI_FORMAT_R8G8B8A8_UNORM, D3DReadbackSource::kRGBA8},
        {DXGI_FORMAT_R8G8B8A8_UNORM, true, true, DXGI_FORMAT_R8G8B8A8_UNORM, D3DReadbackSource::kRGBA8},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, true, true, DXGI_FORMAT_R8G8B8A8_UNORM, D3DReadbackSource::kRGBA8},
        {DXGI_FORMAT_B8G8R8A8_UNORM, true, true, DXGI_FORMAT_B8G8R8A8_UNORM, D3DReadbackSource::kBGRA8},
        // Image readback only.
        {DXGI_FORMAT_B8G8R8A8_TYPELESS, false, true, DXGI_FORMAT_B8G8R8A8_UNORM, D3DReadbackSource::kBGRA8},
        {DXGI_FORMAT_B8G8R8A8_UNORM_SRGB, false, true, DXGI_FORMAT_B8G8R8A8_UNORM, D3DReadbackSource::kBGRA8},
        {DXGI_FORMAT_R32G32B32A32_TYPELESS, false, true, DXGI_FORMAT_R32G32B32A32_FLOAT, D3DReadbackSource::kFloatRGBA},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, false, true, DXGI_FORMAT_R32G32B32A32_FLOAT, D3DReadbackSource::kFloatRGBA},
        {DXGI_FORMAT_R16G16B16A16_TYPELESS, false, true, DXGI_FORMAT_R16G16B16A16_FLOAT, D3DReadbackSource::kHalfRGBA},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, DXGI_FORMAT_R16G16B16A16_FLOAT, D3DReadbackSource::kHalfRGBA},
        // Neither.
        {DXGI_FORMAT_R10G10B10A2_UNORM, false, false, DXGI_FORMAT_UNKNOWN, D3DReadbackSource::kRGBA8},
        {DXGI_FORMAT_R16G16B16A16_UNORM, false, false, DXGI_FORMAT_UNKNOWN, D3DReadbackSource::kRGBA8},
        {DXGI_FORMAT_R16G16_FLOAT, false, false, DXGI_FORMAT_UNKNOWN, D3DReadbackSource::kRGBA8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.target));
        DXGI_FORMAT read = DXGI_FORMAT_UNKNOWN;
        D3DReadbackSource source = D3DReadbackSource::kRGBA8;
        EXPECT_EQ(GetD3DScreenshotReadFormat(c.target, read, source), c.screenshot);
        // The outputs are compared only after a lookup that succeeded; nothing is expected of them
        // after a refusal.
        if (c.screenshot)
        {
            EXPECT_EQ(read, c.read);
            EXPECT_EQ(source, c.source);
        }
        // Cleared so that a format left by the screenshot lookup cannot pass for the answer of the
        // readback lookup.
        read = DXGI_FORMAT_UNKNOWN;
        EXPECT_EQ(GetD3DReadbackReadFormat(c.target, read, source), c.readback);
        if (c.readback)
        {
            EXPECT_EQ(read, c.read);
            EXPECT_EQ(source, c.source);
        }
    }
}

TEST(D3DRenderTextureFormats, ReadbackRowConversions)
{
    // The same two pixels in both byte orders, (10, 20, 30, 40) and (50, 60, 70, 80), so that a
    // destination format has one expected row whichever source it comes from.
    const uint8_t rgba8[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    const uint8_t bgra8[8] = {30, 20, 10, 40, 70, 60, 50, 80};
    // All of these values are exact as halves, so the results can be compared for equality after a
    // conversion either way. -1 and 2 would show a conversion that clamps to 0..1.
    const float floats[8] = {0.25f, 0.5f, -1.0f, 1.0f, 2.0f, 0.0f, 0.125f, 0.75f};
    uint16_t halves[8];
    for (int i = 0; i < 8; ++i)
        halves[i] = FloatToHalf(floats[i]);

    struct ByteCase
    {
        const uint8_t* source;
        D3DReadbackSource kind;
        TextureFormat destination;
        std::vector<uint8_t> expected;
    };
    // RGB24 drops the alpha and ARGB32 puts it first: the BGRA pixel 30, 20, 10, 40 becomes 10,
    // 20, 30 in one and 40, 10, 20, 30 in the other.
    const ByteCase byteCases[] = {
        {rgba8, D3DReadbackSource::kRGBA8, kTexFormatRGB24, {10, 20, 30, 50, 60, 70}},
        {bgra8, D3DReadbackSource::kBGRA8, kTexFormatRGB24, {10, 20, 30, 50, 60, 70}},
        {rgba8, D3DReadbackSource::kRGBA8, kTexFormatARGB32, {40, 10, 20, 30, 80, 50, 60, 70}},
        {bgra8, D3DReadbackSource::kBGRA8, kTexFormatARGB32, {40, 10, 20, 30, 80, 50, 60, 70}},
    };
    for (const ByteCase& c : byteCases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " into " << c.destination);
        // Sized to exactly two pixels, six or eight bytes, and filled with a value no expected row
        // contains, so a byte left unwritten fails the comparison.
        std::vector<uint8_t> out(c.expected.size(), 0xEE);
        EXPECT_TRUE(ConvertD3DReadbackRow(c.source, c.kind, out.data(), c.destination, 2));
        EXPECT_EQ(out, c.expected);
    }

    struct FloatCase
    {
        const void* source;
        D3DReadbackSource kind;
        TextureFormat destination;
        std::vector<float> expected;
    };
    // Alpha moves to the front for ARGBFloat, so 0.25, 0.5, -1, 1 becomes 1, 0.25, 0.5, -1. Half
    // sources must give the very same floats.
    const FloatCase floatCases[] = {
        {floats, D3DReadbackSource::kFloatRGBA, kTexFormatRGBAFloat, {0.25f, 0.5f, -1.0f, 1.0f, 2.0f, 0.0f, 0.125f, 0.75f}},
        {floats, D3DReadbackSource::kFloatRGBA, kTexFormatARGBFloat, {1.0f, 0.25f, 0.5f, -1.0f, 0.75f, 2.0f, 0.0f, 0.125f}},
        {halves, D3DReadbackSource::kHalfRGBA, kTexFormatRGBAFloat, {0.25f, 0.5f, -1.0f, 1.0f, 2.0f, 0.0f, 0.125f, 0.75f}},
        {halves, D3DReadbackSource::kHalfRGBA, kTexFormatARGBFloat, {1.0f, 0.25f, 0.5f, -1.0f, 0.75f, 2.0f, 0.0f, 0.125f}},
    };
    for (const FloatCase& c : floatCases)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " into " << c.destination);
        // -99 is in no expected row, so a component that was skipped stands out.
        std::vector<float> out(8, -99.0f);
        EXPECT_TRUE(ConvertD3DReadbackRow(c.source, c.kind, out.data(), c.destination, 2));
        EXPECT_EQ(out, c.expected);
    }

    // Into RGBAHalf both sources must end in the same bits: the half row unchanged, and the float
    // row converted to what FloatToHalf gave above.
    for (D3DReadbackSource kind : {D3DReadbackSource::kHalfRGBA, D3DReadbackSource::kFloatRGBA})
    {
        uint16_t out[8] = {};
        // The cast gives the conditional a common type, const void*; a uint16_t pointer and a
        // float pointer have none.
        EXPECT_TRUE(ConvertD3DReadbackRow(kind == D3DReadbackSource::kHalfRGBA ? static_cast<const void*>(halves) : floats, kind, out,
                                          kTexFormatRGBAHalf, 2));
        EXPECT_EQ(0, memcmp(out, halves, sizeof(out))) << static_cast<int>(kind);
    }

    // Pairings the table has no column for write nothing.
    struct Refused
    {
        const void* source;
        D3DReadbackSource kind;
        TextureFormat destination;
    };
    // Refused are 8-bit sources into float or half images, float and half sources into 8-bit
    // images, and 8-bit sources into Alpha8 and RGBA32. The last is refused even though the source
    // has the same four components, so callers have to check the result instead of assuming a
    // plain copy.
    const Refused refused[] = {
        {rgba8, D3DReadbackSource::kRGBA8, kTexFormatRGBAFloat},   {rgba8, D3DReadbackSource::kRGBA8, kTexFormatRGBAHalf},
        {floats, D3DReadbackSource::kFloatRGBA, kTexFormatARGB32}, {halves, D3DReadbackSource::kHalfRGBA, kTexFormatRGB24},
        {rgba8, D3DReadbackSource::kRGBA8, kTexFormatAlpha8},      {rgba8, D3DReadbackSource::kRGBA8, kTexFormatRGBA32},
    };
    for (const Refused& c : refused)
    {
        // Room for two pixels of the widest destination tried, RGBAFloat at 16 bytes each, so that
        // a row written by mistake would land inside the buffer and be seen.
        uint8_t out[32];
        memset(out, 0xEE, sizeof(out));
        EXPECT_FALSE(ConvertD3DReadbackRow(c.source, c.kind, out, c.destination, 2)) << c.destination;
        // Returning false is not enough: the destination must keep its fill to the last byte. The
        // first changed byte ends the test.
        for (uint8_t byte : out)
            ASSERT_EQ(byte, 0xEE) << c.destination;
    }
}
} // namespace
