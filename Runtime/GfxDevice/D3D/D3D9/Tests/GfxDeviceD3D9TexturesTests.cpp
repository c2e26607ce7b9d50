// The Direct3D 9 device's textures on the layer over llvmpipe: the format
// table with its fallbacks, uploads and what they leave in the levels,
// their messages, re-uploads, sub-rectangles and the sampler settings; and
// the read-back of the target.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Each row writes the capability globals that the format lookup reads, then asks for one format,
// so no device or window is needed. The lookup has no other input here than the format and the
// 32-bit flag.
TEST(D3D9TextureFormats, TheTableAndItsFallbacks)
{
    // Both blocks are copied whole because the loop overwrites fields in place. The checks below
    // are EXPECTs, which do not leave the test, so the restore at the end also runs after a
    // failing row.
    const GraphicsCaps savedCaps = gGraphicsCaps;
    const D3D9CapsBlock savedBlock = gD3D9Caps;
    struct Row
    {
        const char* name;
        // A plain int, since it is cast to TextureFormat for the call and also used as the index
        // into supportsTextureFormat; some rows give the number itself.
        int format;
        bool force32, a8, a8l8, dxt, supported;
        D3DFORMAT expected;
    };
    // The rows walk down the fallback chains. Alpha8 becomes A8, then A8L8, then A8R8G8B8 as the
    // flags are taken away. RGB565 ends as A8R8G8B8 in two ways: its support entry is false, or 32
    // bits are forced although the entry is true.
    const Row rows[] = {
        {"Alpha8", kTexFormatAlpha8, false, true, true, true, true, D3DFMT_A8},
        {"Alpha8 without A8", kTexFormatAlpha8, false, false, true, true, true, D3DFMT_A8L8},
        {"Alpha8 without A8 or A8L8", kTexFormatAlpha8, false, false, false, true, true, D3DFMT_A8R8G8B8},
        {"DXT5", kTexFormatDXT5, false, true, true, true, true, D3DFMT_DXT5},
        {"DXT5 without DXT", kTexFormatDXT5, false, true, true, false, true, D3DFMT_A8R8G8B8},
        {"RGB565", 7, false, true, true, true, true, D3DFMT_R5G6B5},
        {"RGB565 unsupported", 7, false, true, true, true, false, D3DFMT_A8R8G8B8},
        {"RGB565 forced to 32 bits", 7, true, true, true, true, true, D3DFMT_A8R8G8B8},
        {"RGBAHalf", 17, false, true, true, true, true, D3DFMT_A16B16G16R16F},
        {"ETC", kTexFormatETC_RGB4, false, true, true, true, true, D3DFMT_X8R8G8B8},
        {"ATC with alpha", kTexFormatATC_RGBA8, false, true, true, true, true, D3DFMT_A8R8G8B8},
        {"ATC without alpha", kTexFormatATC_RGB4, false, true, true, true, true, D3DFMT_X8R8G8B8},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        gD3D9Caps.hasA8 = row.a8;
        gD3D9Caps.hasA8L8 = row.a8l8;
        gGraphicsCaps.supportsDXTFormats = row.dxt;
        // Only the row's own format entry is written, and it is written on every pass, so the
        // false left by "RGB565 unsupported" is set back to true by the row after it.
        gGraphicsCaps.supportsTextureFormat[row.format] = row.supported;
        EXPECT_EQ(GetD3D9TextureFormat(TextureFormat(row.format), row.force32).format, row.expected);
    }
    // Other tests in the same process read these globals, so the values from before the loop go
    // back.
    gGraphicsCaps = savedCaps;
    gD3D9Caps = savedBlock;
}

LRESULT TextureTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a new 8 by 8 window and a device on it, and checks afterwards that the device
// left no layer objects behind. Tests take their texture IDs from 100 to 109, the range that
// TearDown deletes, and may change the caps globals freely because they are restored.
class GfxDeviceD3D9TextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the modules are installed and the device is created, so that TearDown
        // undoes whatever those steps and the test itself change.
        m_Caps = gGraphicsCaps;
        m_Block = gD3D9Caps;
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TextureTestWindowProc;
        windowClass.lpszClassName = u"GfxDeviceD3D9TextureTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"GfxDeviceD3D9TextureTest", u"d3d9", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Counted before the device exists; everything the device creates, itself included, must
        // therefore be gone again when TearDown compares.
        m_Baseline = D3D9LayerLiveObjects();
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {m_Window, 8, 8}));
        // EGL must start here: no device is a failure.
        ASSERT_NE(m_Device, nullptr) << console.Finish();
    }

    // The order matters: textures, device, live object count, window, window class. Counting
    // before the device is deleted would report its own objects, and a window class cannot be
    // unregistered while a window of it exists.
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp failed, so the device may still be
        // null here.
        if (m_Device != nullptr)
        {
            // Deletes the whole range whether or not the test uploaded each ID, so DeleteTexture
            // is also called for IDs that have no texture.
            for (TextureID id = 100; id < 110; ++id)
                m_Device->DeleteTexture(id);
            VELKA_DELETE(m_Device, kMemGfxDevice);
        }
        EXPECT_EQ(D3D9LayerLiveObjects(), m_Baseline) << "layer objects left alive";
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        UnregisterClassW(u"GfxDeviceD3D9TextureTest", nullptr);
        gGraphicsCaps = m_Caps;
        gD3D9Caps = m_Block;
    }

    // Level 0 of a 2D texture's bytes, rows packed.
    static std::vector<uint8_t> Level(IDirect3DTexture9* texture, int bytesPerRow, int rows)
    {
        // The result has no padding, so tests can compare it directly with a literal list of
        // bytes.
        std::vector<uint8_t> out(size_t(bytesPerRow) * size_t(rows));
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Copied row by row because the locked pitch may be larger than the bytes a row uses; one
        // copy of the whole level would bring the padding along.
        for (int y = 0; y < rows; ++y)
            std::memcpy(&out[size_t(y) * size_t(bytesPerRow)], static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                        size_t(bytesPerRow));
        texture->UnlockRect(0);
        return out;
    }
    // Gives null both for an ID without a record and for a record whose texture could not be
    // created. No reference is added, so the pointer is good only while the device keeps the
    // texture.
    static IDirect3DTexture9* Native(TextureID id)
    {
        const D3D9TextureRecord* record = FindD3D9TextureRecord(id);
        return record != nullptr ? static_cast<IDirect3DTexture9*>(record->texture) : nullptr;
    }
    // Asks the texture itself and not the device's record, so the tests see the format that was
    // really created.
    static D3DFORMAT FormatOf(IDirect3DTexture9* texture)
    {
        D3DSURFACE_DESC desc{};
        texture->GetLevelDesc(0, &desc);
        return desc.Format;
    }

    HWND m_Window = nullptr;
    // Stays null if SetUp stops before the device is created, which TearDown relies on.
    GfxDeviceD3D9* m_Device = nullptr;
    GraphicsCaps m_Caps;
    D3D9CapsBlock m_Block;
    int m_Baseline = 0;
};

// Uploads the same two 16-bit texels three times while the L16 and then the L8 format are taken
// away. 0x1234 is stored as 34 12 in L16, as its high byte 12 in L8, and as 12 12 12 FF in
// A8R8G8B8, where the high byte fills the three colours and alpha is opaque.
TEST_F(GfxDeviceD3D9TextureTest, SixteenBitSingleChannelFallsBackToL8HighBytesThenGrey)
{
    const uint16_t texels[2] = {0x1234, 0xABCD};
    struct Row
    {
        bool l16, l8;
        D3DFORMAT expected;
        // Its size is also the row length given to Level: 4, 2 and 8 bytes for the two texels.
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {true, true, D3DFMT_L16, {0x34, 0x12, 0xCD, 0xAB}},
        {false, true, D3DFMT_L8, {0x12, 0xAB}},
        {false, false, D3DFMT_A8R8G8B8, {0x12, 0x12, 0x12, 0xFF, 0xAB, 0xAB, 0xAB, 0xFF}},
    };
    // Each row needs an ID of its own, because an upload to an ID that already has a texture keeps
    // that texture and with it the format of the earlier row.
    TextureID id = 100;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(int(row.expected));
        gD3D9Caps.hasL16 = row.l16;
        gD3D9Caps.hasL8 = row.l8;
        // Held true for all rows, so that the two flags above are what changes between them.
        gGraphicsCaps.supportsTextureFormat[kTexFormatR16] = true;
        m_Device->UploadTexture2D(id, kTexDim2D, reinterpret_cast<const uint8_t*>(texels), 4, 2, 1, kTexFormatR16, 1, 0,
                                  TextureUsageMode(0), TextureColorSpace(0));
        IDirect3DTexture9* native = Native(id);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(FormatOf(native), row.expected);
        EXPECT_EQ(Level(native, int(row.bytes.size()), 1), row.bytes);
        ++id;
    }
}

TEST_F(GfxDeviceD3D9TextureTest, DXT5WithoutDXTSupportIsDecompressed)
{
    // One block: colour end points red and blue, every texel index 0 (red),
    // alpha end points 255 and 0, every alpha index 0 (255).
    const uint8_t block[16] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
    // Must be cleared before the upload, since that is when the format is chosen and the block is
    // either kept or unpacked.
    gGraphicsCaps.supportsDXTFormats = false;
    m_Device->UploadTexture2D(100, kTexDim2D, block, 16, 4, 4, kTexFormatDXT5, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    IDirect3DTexture9* native = Native(100);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(FormatOf(native), D3DFMT_A8R8G8B8);
    // Four texels of four bytes make 16 bytes per row, in 4 rows.
    const std::vector<uint8_t> bytes = Level(native, 16, 4);
    for (int texel = 0; texel < 16; ++texel)
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + texel * 4, bytes.begin() + texel * 4 + 4), (std::vector<uint8_t>{0, 0, 255, 255}))
            << "texel " << texel << " (B, G, R, A)";
}

// A second upload to the same ID must not replace the texture object, even with another size, and
// a sub-rectangle must change its own texels and no others. Both are checked on the bytes read
// back from level 0.
TEST_F(GfxDeviceD3D9TextureTest, UploadsReuseTheTextureAndSubRectanglesLandInPlace)
{
    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    std::vector<uint8_t> red(4 * 4 * 4, 0);
    // Sets the first and last byte of each RGBA texel, which gives opaque red.
    for (size_t i = 0; i < red.size(); i += 4)
        red[i] = red[i + 3] = 255;
    m_Device->UploadTexture2D(100, kTexDim2D, red.data(), int(red.size()), 4, 4, kTexFormatRGBA32, 1, 0, TextureUsageMode(0),
                              TextureColorSpace(0));
    IDirect3DTexture9* first = Native(100);
    ASSERT_NE(first, nullptr);
    // Another size: the old texture stays, filled from the new data's start.
    std::vector<uint8_t> big(8 * 8 * 4, 0x80);
    m_Device->UploadTexture2D(100, kTexDim2D, big.data(), int(big.size()), 8, 8, kTexFormatRGBA32, 1, 0, TextureUsageMode(0),
                              TextureColorSpace(0));
    // The same pointer and the old width of 4 together show that nothing was created anew,
    // although the second upload announced 8 by 8.
    EXPECT_EQ(Native(100), first);
    D3DSURFACE_DESC desc{};
    first->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 4u);
    // A green 2x1 rectangle at (1, 2).
    const uint8_t green[8] = {0, 255, 0, 255, 0, 255, 0, 255};
    // The arguments after the data size are level 0, position (1, 2) and size 2 by 1, so texels
    // (1, 2) and (2, 2) are written.
    m_Device->UploadTextureSubData2D(100, green, 8, 0, 1, 2, 2, 1, kTexFormatRGBA32, TextureColorSpace(0));
    const std::vector<uint8_t> bytes = Level(first, 16, 4);
    // Rows are packed, so texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36. The green and grey
    // used here read the same in RGBA and BGRA order, so the checks need no swizzle.
    auto texel = [&](int x, int y) { return std::vector<uint8_t>(bytes.begin() + (y * 4 + x) * 4, bytes.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(texel(1, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(texel(2, 2), (std::vector<uint8_t>{0, 255, 0, 255}));
    // The neighbours on both sides hold 0x80 and not red, which shows that the second upload did
    // fill the old texture and that the rectangle did not spill over.
    EXPECT_EQ(texel(0, 2), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(texel(3, 2), (std::vector<uint8_t>{0x80, 0x80, 0x80, 0x80}));
}

// Two failures at different stages. A wrong dimension is refused before a record exists and goes
// to the log, while a failed creation prints to the console and leaves a record without a texture.
TEST_F(GfxDeviceD3D9TextureTest, FailuresPrintTheirLines)
{
    LogCapture log;
    const uint8_t data[16] = {};
    // A cube dimension passed to the 2D upload.
    m_Device->UploadTexture2D(100, kTexDimCube, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    ASSERT_FALSE(log.Messages().empty());
    EXPECT_EQ(log.Messages()[0], "Incorrect texture dimension!");
    EXPECT_EQ(FindD3D9TextureRecord(100), nullptr);

    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    ConsoleCapture console;
    // A width of 1 << 20 is 1048576, which the layer refuses to create. The data covers only 2 by
    // 2 texels, so the upload has to end at the failed creation without reading on.
    m_Device->UploadTexture2D(101, kTexDim2D, data, 16, 1 << 20, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    // 21 is the value of D3DFMT_A8R8G8B8, the format chosen for RGBA32. The error text is taken
    // from the same function the device's message is compared with, so only the frame of the line
    // is spelled out.
    const std::string expected = std::string("d3d: failed to create 2D texture id=101 w=1048576 h=2 mips=1 d3dfmt=21 [") +
                                 GetD3D9ErrorString(D3DERR_INVALIDCALL) + "]\n";
    EXPECT_EQ(console.Finish(), expected);
    // The record stands without a texture, and binds as none.
    ASSERT_NE(FindD3D9TextureRecord(101), nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(101), 0);
}

TEST_F(GfxDeviceD3D9TextureTest, SamplerSettingsFollowTheTextureParameters)
{
    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    gGraphicsCaps.hasAnisoFilter = true;
    gGraphicsCaps.maxAnisoLevel = 8;
    const uint8_t data[16] = {};
    m_Device->UploadTexture2D(100, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    // The pointer is kept through all rows below, so SetTextureParams has to update this record in
    // place.
    const D3D9TextureRecord* record = FindD3D9TextureRecord(100);
    ASSERT_NE(record, nullptr);
    // These are the settings after an upload with a single level, before any parameters are set.
    EXPECT_EQ(record->address, DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(record->minFilter, DWORD(D3DTEXF_POINT));
    EXPECT_EQ(record->mipFilter, DWORD(D3DTEXF_NONE));
    struct Row
    {
        const char* name;
        // Filter 0 is point and 2 is trilinear; wrap 0 repeats and 1 clamps, as the expected
        // values in the rows show.
        int filter, wrap, aniso;
        bool mips;
        TextureDimension dimension;
        DWORD address, minFilter, magFilter, mipFilter, anisotropy;
    };
    // A trilinear filter gives a linear mip filter only when there are mips, otherwise point.
    // Anisotropy 16 is cut to the maximum of 8 set above, and on a 3D texture it is dropped: the
    // filter stays linear and the level is 1.
    const Row rows[] = {
        {"trilinear without mips", 2, 0, 1, false, kTexDim2D, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1},
        {"trilinear with mips", 2, 1, 1, true, kTexDim2D, D3DTADDRESS_CLAMP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, 1},
        {"point", 0, 0, 1, true, kTexDim2D, D3DTADDRESS_WRAP, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 1},
        {"anisotropic, capped", 1, 0, 16, true, kTexDim2D, D3DTADDRESS_WRAP, D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR, D3DTEXF_POINT, 8},
        {"anisotropy on a 3D texture", 1, 0, 16, true, kTexDim3D, D3DTADDRESS_WRAP, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_POINT, 1},
    };
    // With no filter abilities reported, the anisotropic row expects magnification to stay linear
    // while minification is anisotropic.
    gD3D9Caps.caps.TextureFilterCaps = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The same 2D texture serves every row, also the 3D one; only the dimension passed here
        // differs.
        m_Device->SetTextureParams(100, row.dimension, TextureFilterMode(row.filter), TextureWrapMode(row.wrap), row.aniso, 0.5f, row.mips,
                                   TextureColorSpace(1));
        EXPECT_EQ(record->address, row.address);
        EXPECT_EQ(record->minFilter, row.minFilter);
        EXPECT_EQ(record->magFilter, row.magFilter);
        EXPECT_EQ(record->mipFilter, row.mipFilter);
        EXPECT_EQ(record->maxAnisotropy, row.anisotropy);
        EXPECT_EQ(record->srgb, 1u);
    }
    // Bound, then deleted: the sampler no longer holds it.
    const GfxTextureParam param = {0, -1, 100};
    m_Device->SetTextures(kShaderFragment, 1, &param);
    m_Device->DeleteTexture(100);
    EXPECT_EQ(FindD3D9TextureRecord(100), nullptr);
}
// Counts the binds that reach the Direct3D device, since the cache in front of it cannot be seen
// from the outside. Two equal calls give one bind, a parameter change forces another, and deletion
// adds a null bind for each sampler that still held the texture.
TEST_F(GfxDeviceD3D9TextureTest, ATextureIsBoundOncePerSamplerUntilItsParametersChange)
{
    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    const uint8_t data[16] = {};
    m_Device->UploadTexture2D(100, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    const void* native = Native(100);
    std::vector<std::pair<DWORD, const void*>> binds;
    // The recorder keeps a pointer to this local vector, so it has to be switched off before the
    // test returns.
    D3D9TestRecordTextureBinds(GetD3DDevice(), &binds);
    const GfxTextureParam fragment = {3, -1, 100};
    m_Device->SetTextures(kShaderFragment, 1, &fragment);
    m_Device->SetTextures(kShaderFragment, 1, &fragment);
    EXPECT_EQ(binds, (std::vector<std::pair<DWORD, const void*>>{{3, native}})) << "the second is cached";
    m_Device->SetTextureParams(100, kTexDim2D, TextureFilterMode(1), TextureWrapMode(0), 1, 0, false, TextureColorSpace(0));
    m_Device->SetTextures(kShaderFragment, 1, &fragment);
    EXPECT_EQ(binds.size(), 2u) << "bound again after its parameters changed";
    // Vertex samplers sit at D3DVERTEXTEXTURESAMPLER0; other types bind nothing.
    const GfxTextureParam vertex = {1, -1, 100};
    // Unit 1 of the vertex stage becomes sampler D3DVERTEXTEXTURESAMPLER0 + 1, while the geometry
    // call after it must leave the count at 3.
    m_Device->SetTextures(kShaderVertex, 1, &vertex);
    m_Device->SetTextures(kShaderGeometry, 1, &vertex);
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[2], (std::pair<DWORD, const void*>{D3DVERTEXTEXTURESAMPLER0 + 1, native}));
    // Deleting it unbinds it where it is bound.
    m_Device->DeleteTexture(100);
    // Three binds so far plus two null ones, for fragment sampler 3 and for the vertex sampler.
    // Their order is not checked.
    EXPECT_EQ(binds.size(), 5u);
    EXPECT_EQ(binds[3].second, nullptr);
    EXPECT_EQ(binds[4].second, nullptr);
    D3D9TestRecordTextureBinds(GetD3DDevice(), nullptr);
}

// Applies a vertex program with one texture parameter, first without and then with vertex texture
// fetch. The bind depends on that ability, but the packed parameter data must be read past in both
// cases.
TEST_F(GfxDeviceD3D9TextureTest, VertexProgramsBindTheirTexturesOnlyWithVertexTextureFetch)
{
    gGraphicsCaps.supportsTextureFormat[kTexFormatRGBA32] = true;
    gGraphicsCaps.shaderCaps = 30;
    const uint8_t data[16] = {};
    m_Device->UploadTexture2D(100, kTexDim2D, data, 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
    CreateGpuProgramOutput output;
    GpuProgram* program =
        CreateD3D9VertexProgram(kGpuProgramSourceD3D9Vertex30, "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 0, output);
    GpuProgramParameters params;
    params.AddTextureParam(901, 0, -1, kTexDim2D, nullptr);
    // The packed texture record: unit, sampler, ID.
    const int32_t packed[3] = {0, -1, 100};
    std::vector<std::pair<DWORD, const void*>> binds;
    D3D9TestRecordTextureBinds(GetD3DDevice(), &binds);
    for (bool fetch : {false, true})
    {
        SCOPED_TRACE(fetch);
        gGraphicsCaps.hasVertexTextures = fetch;
        // Each pass starts from an empty list, so the count belongs to that pass alone.
        binds.clear();
        D3D9ProgramApplyContext context;
        context.native = GetD3DDevice();
        context.cache = &m_Device->GetConstantCache(true);
        context.device = m_Device;
        // Apply returns the place where it stopped reading. Three 32-bit values make 12 bytes, and
        // if the skipped case did not advance, data following the record would be read from the
        // wrong place.
        const uint8_t* end = static_cast<D3D9Program*>(program)->Apply(context, params, reinterpret_cast<const uint8_t*>(packed));
        EXPECT_EQ(end, reinterpret_cast<const uint8_t*>(packed) + 12) << "the texture record is stepped over either way";
        EXPECT_EQ(binds.size(), fetch ? 1u : 0u);
    }
    D3D9TestRecordTextureBinds(GetD3DDevice(), nullptr);
    // Destroyed here because TearDown deletes only textures and the device before it counts the
    // live objects.
    m_Device->DestroyGpuProgram(program);
}

// Direct3D counts rows from the top, the device's read-back from the bottom. The test marks the
// top row through the native device and then looks for it in a screenshot, in images of two byte
// orders, and checks the rectangles and formats that must be refused.
TEST_F(GfxDeviceD3D9TextureTest, ReadbackCountsRowsFromTheBottomAndRefusesRectanglesOutside)
{
    // Red all over, the top row's first two pixels green (top-down rows).
    IDirect3DDevice9* native = GetD3DDevice();
    ASSERT_EQ(native->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    // The right and bottom edges are exclusive, so this covers pixels (0, 0) and (1, 0) only.
    const D3DRECT top = {0, 0, 2, 1};
    ASSERT_EQ(native->Clear(1, &top, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    std::vector<uint8_t> rgba(8 * 8 * 4, 0);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 8, 8, rgba.data()));
    auto pixel = [&](int x, int y) { return std::vector<uint8_t>(rgba.begin() + (y * 8 + x) * 4, rgba.begin() + (y * 8 + x) * 4 + 4); };
    EXPECT_EQ(pixel(0, 7), (std::vector<uint8_t>{0, 255, 0, 255})) << "the top row comes last";
    EXPECT_EQ(pixel(2, 7), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));

    // A corner of the top rows into an ARGB image at (1, 1).
    std::vector<uint8_t> pixels(4 * 4 * 4, 0);
    // The third argument is the row stride: 4 texels of 4 bytes.
    ImageReference image(4, 4, 16, kTexFormatARGB32, pixels.data());
    // Reads source rows 6 and 7 counted from the bottom. Row 7 is the top row with the green
    // pixels and lands in image row 2, row 6 is red and lands in image row 1.
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 6, 2, 2, 1, 1));
    auto argb = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4); };
    EXPECT_EQ(argb(1, 2), (std::vector<uint8_t>{255, 0, 255, 0})) << "the top row, alpha first";
    EXPECT_EQ(argb(1, 1), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(argb(0, 0), (std::vector<uint8_t>{0, 0, 0, 0})) << "outside the rectangle";
    // Starting at 3 with a size of 2 would need 5 texels in an image of 4.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 2, 2, 3, 3)) << "past the image";
    // RGBA images (a texture's ReadPixels) in their own order; an image the
    // colour target cannot be written into is refused and left alone.
    std::vector<uint8_t> bytes(2 * 2 * 4, 7);
    ImageReference rgbaImage(2, 2, 8, kTexFormatRGBA32, bytes.data());
    // Reads two pixels of the top row into image row 1, so the first 8 bytes must keep their 7s.
    ASSERT_TRUE(m_Device->ReadbackImage(rgbaImage, 0, 7, 2, 1, 0, 1));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 7, 7, 0, 255, 0, 255, 0, 255, 0, 255}));
    for (const TextureFormat format : {kTexFormatRGBAFloat, kTexFormatAlpha8})
    {
        // Sized for the larger format, 16 bytes per texel for RGBAFloat, and filled with 7 so that
        // any write would show.
        std::vector<uint8_t> untouched(2 * 2 * 16, 7);
        ImageReference other(2, 2, 32, format, untouched.data());
        EXPECT_FALSE(m_Device->ReadbackImage(other, 0, 0, 2, 2, 0, 0)) << format;
        EXPECT_EQ(untouched, std::vector<uint8_t>(2 * 2 * 16, 7)) << format;
    }

    struct Row
    {
        int left, bottom, width, height;
    };
    // Too far right (1 + 8 > 8), too far up, a negative left edge, and an empty width, which is
    // refused with the same message.
    for (const Row& row : {Row{1, 0, 8, 8}, Row{0, 1, 8, 8}, Row{-1, 0, 2, 2}, Row{0, 0, 0, 4}})
    {
        // A new capture for each row, so that exactly one message can be expected.
        LogCapture log;
        EXPECT_FALSE(m_Device->CaptureScreenshot(row.left, row.bottom, row.width, row.height, rgba.data()));
        const std::string expected = "Trying to read pixel out of bounds, reading (" + std::to_string(row.left) + ", " +
                                     std::to_string(row.bottom) + ", " + std::to_string(row.width) + ", " + std::to_string(row.height) +
                                     ") from (8, 8)";
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], expected);
    }
}
} // namespace
