// Textures of the Direct3D 12 device on the software device: records by
// id, 2D, cube and 3D resources, footprint copies, re-uploads, sub-rectangle
// updates, deletion, the upload budget and the messages, plus the shared
// upload-format table and 16-bit expansion. Pixels are read back through a
// copy into a read-back buffer. The device tests fail, never skip, without
// a working Vulkan driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr TextureDimension kDim2D = kTexDim2D;
const TextureUsageMode kNoUsage = static_cast<TextureUsageMode>(0);
const TextureColorSpace kLinear = static_cast<TextureColorSpace>(0);
const TextureColorSpace kSRGB = static_cast<TextureColorSpace>(1);

TEST(D3DUploadFormats, RowsOfBothDevices)
{
    struct Case
    {
        int format;
        DXGI_FORMAT linear;
        DXGI_FORMAT srgb;
    };
    const Case cases[] = {
        {1, DXGI_FORMAT_A8_UNORM, DXGI_FORMAT_A8_UNORM},
        {2, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {4, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {6, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {9, DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM},
        {10, DXGI_FORMAT_BC1_UNORM, DXGI_FORMAT_BC1_UNORM_SRGB},
        {12, DXGI_FORMAT_BC3_UNORM, DXGI_FORMAT_BC3_UNORM_SRGB},
        {13, DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB},
        {14, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM},
        {15, DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {17, DXGI_FORMAT_R16G16B16A16_FLOAT, DXGI_FORMAT_UNKNOWN},
        {19, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_UNKNOWN},
        {20, DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const D3DUploadFormat& d3d12 = GetD3D12UploadFormat(c.format);
        const D3DUploadFormat& d3d11 = GetD3D11UploadFormat(c.format, D3D_FEATURE_LEVEL_11_0);
        EXPECT_EQ(d3d12.textureFormat, c.format);
        EXPECT_EQ(d3d12.linear, c.linear);
        EXPECT_EQ(d3d12.srgb, c.srgb);
        EXPECT_EQ(d3d11.linear, c.linear);
        EXPECT_EQ(d3d11.srgb, c.srgb);
    }
}

TEST(D3DUploadFormats, DifferencesBetweenDevicesAndLevels)
{
    EXPECT_EQ(GetD3D12UploadFormat(21).linear, DXGI_FORMAT_YUY2);
    EXPECT_EQ(GetD3D12UploadFormat(21).srgb, DXGI_FORMAT_YUY2);
    EXPECT_EQ(GetD3D11UploadFormat(21, D3D_FEATURE_LEVEL_11_0).linear, DXGI_FORMAT_G8R8_G8B8_UNORM);
    // Feature-level replacements are the Direct3D 11 device's alone.
    EXPECT_EQ(GetD3D11UploadFormat(1, D3D_FEATURE_LEVEL_9_3).linear, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(GetD3D11UploadFormat(1, D3D_FEATURE_LEVEL_10_0).linear, DXGI_FORMAT_A8_UNORM);
    EXPECT_EQ(GetD3D11UploadFormat(9, D3D_FEATURE_LEVEL_9_1).linear, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(GetD3D11UploadFormat(9, D3D_FEATURE_LEVEL_9_2).linear, DXGI_FORMAT_R16_UNORM);
}

TEST(D3DUploadFormats, OutsideTheTableWarnsAndAnswersUnknown)
{
    for (int format : {0, 22, 30, -1})
    {
        SCOPED_TRACE(format);
        ConsoleCapture console;
        const D3DUploadFormat& row = GetD3D12UploadFormat(format);
        EXPECT_EQ(console.Finish(), "Invalid argument passed to GetUploadFormat. Returning unknown\n");
        EXPECT_EQ(row.textureFormat, 22);
        EXPECT_EQ(row.linear, DXGI_FORMAT_UNKNOWN);
        EXPECT_EQ(row.srgb, DXGI_FORMAT_UNKNOWN);
    }
}

TEST(D3DUploadFormats, ExpandR16WritesOpaqueGreyRowsAtThePitch)
{
    // 3 x 2 values, source rows 8 bytes apart (2 bytes of padding).
    const uint16_t values[] = {0x1234, 0xFF00, 0x00FF, 0, 0x8001, 0x7FFF, 0x4000, 0};
    std::vector<uint8_t> out(2 * 16, 0xAA);
    ExpandR16ToRGBA32(reinterpret_cast<const uint8_t*>(values), out.data(), 3, 2, 16, kTexFormatR16, 8);
    const uint8_t expected[2][3] = {{0x12, 0xFF, 0x00}, {0x80, 0x7F, 0x40}};
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            const uint8_t* pixel = &out[y * 16 + x * 4];
            EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2], pixel[3]}),
                      (std::vector<int>{expected[y][x], expected[y][x], expected[y][x], 255}))
                << x << "," << y;
        }
        EXPECT_EQ(out[y * 16 + 12], 0xAA) << "nothing written past the row";
    }
}

TEST(D3DUploadFormats, ExpandOtherFormatsBlitsToRGBA32)
{
    const uint8_t alpha[] = {10, 20, 30, 40};
    std::vector<uint8_t> out(2 * 8, 0);
    ExpandR16ToRGBA32(alpha, out.data(), 2, 2, 8, kTexFormatAlpha8);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[(i / 2) * 8 + (i % 2) * 4 + 3], alpha[i]) << i;
}

TEST(D3D12TextureNames, ByViewDimension)
{
    struct Case
    {
        D3D12_SRV_DIMENSION dimension;
        TextureID id;
        int width, height, depth;
        const char* expected;
    };
    const Case cases[] = {
        {D3D12_SRV_DIMENSION_TEXTURE2D, 7, 3, 5, 1, "Texture2D-7-3x5"},
        {D3D12_SRV_DIMENSION_TEXTURECUBE, 12, 4096, 4096, 6, "TextureCube-12-4096x4096"},
        {D3D12_SRV_DIMENSION_TEXTURE3D, 1001, 4, 2, 3, "Texture3D-1001-4x2x3"},
    };
    for (const Case& c : cases)
    {
        char name[64];
        FormatD3D12TextureName(c.dimension, c.id, c.width, c.height, c.depth, name, sizeof(name));
        EXPECT_STREQ(name, c.expected);
    }
}

struct Pixels
{
    std::vector<uint8_t> bytes; // packed rows of rowBytes
    int rowBytes = 0;
};

class D3D12TextureTest : public D3D12DeviceOnLavapipeTest
{
protected:
    void TearDown() override
    {
        if (m_Device != nullptr && m_Device->GetCurrentCommandList()->GetState() != kD3D12ListEmpty)
            m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
        D3D12DeviceOnLavapipeTest::TearDown();
    }

    ID3D12Resource* Resource(TextureID id)
    {
        D3D12TextureRecord* record = FindD3D12TextureRecord(id);
        return record != nullptr ? record->resource : nullptr;
    }

    // The subresource as the GPU holds it after the work recorded so far,
    // rows packed at rowBytes per depth slice.
    Pixels ReadBack(ID3D12Resource* resource, UINT subresource, int rowBytes)
    {
        Pixels pixels;
        pixels.rowBytes = rowBytes;
        ID3D12Device* device = GetD3D12Device();
        const D3D12_RESOURCE_DESC desc = resource->GetDesc();
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
        UINT rows = 0;
        UINT64 total = 0;
        device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, nullptr, &total);
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC bufferDesc = BuildD3D12BufferDesc(static_cast<uint32_t>(total), D3D12_RESOURCE_FLAG_NONE, 0);
        ID3D12Resource* readback = nullptr;
        if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                   IID_ID3D12Resource, reinterpret_cast<void**>(&readback))))
        {
            ADD_FAILURE() << "no read-back buffer";
            return pixels;
        }
        D3D12CommandList* list = m_Device->GetCurrentCommandList();
        list->TransitionResource(resource, D3D12_RESOURCE_STATE_COPY_SOURCE);
        D3D12_TEXTURE_COPY_LOCATION from = {};
        from.pResource = resource;
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        from.SubresourceIndex = subresource;
        D3D12_TEXTURE_COPY_LOCATION to = {};
        to.pResource = readback;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = footprint;
        list->GetList()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        m_Device->ExecuteCommandListAndWait(list);
        void* data = nullptr;
        const D3D12_RANGE all = {0, static_cast<SIZE_T>(total)};
        if (SUCCEEDED(readback->Map(0, &all, &data)))
        {
            const uint8_t* base = static_cast<const uint8_t*>(data);
            for (UINT slice = 0; slice < footprint.Footprint.Depth; ++slice)
                for (UINT row = 0; row < rows; ++row)
                {
                    const uint8_t* line = base + (static_cast<size_t>(slice) * rows + row) * footprint.Footprint.RowPitch;
                    pixels.bytes.insert(pixels.bytes.end(), line, line + rowBytes);
                }
            const D3D12_RANGE none = {0, 0};
            readback->Unmap(0, &none);
        }
        m_Device->ForgetResourceState(readback);
        readback->Release();
        return pixels;
    }

    static std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
        return bytes;
    }

    // An RGBA32 checker of cells x cells squares of cellSize pixels: black
    // and a colour that differs per cell.
    static std::vector<uint8_t> Checker(int cells, int cellSize)
    {
        const int size = cells * cellSize;
        std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const int cx = x / cellSize, cy = y / cellSize;
                uint8_t* pixel = &bytes[(static_cast<size_t>(y) * size + x) * 4];
                const bool lit = ((cx + cy) & 1) != 0;
                pixel[0] = lit ? static_cast<uint8_t>(40 + cx * 50) : 0;
                pixel[1] = lit ? static_cast<uint8_t>(40 + cy * 50) : 0;
                pixel[2] = lit ? 200 : 0;
                pixel[3] = 255;
            }
        return bytes;
    }

    TextureID m_NextId = 1000;
};

TEST_F(D3D12TextureTest, CheckerUploadsIntoA2DResourceReadablePerCell)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> checker = Checker(4, 4);
    m_Device->UploadTexture2D(id, kDim2D, checker.data(), static_cast<int>(checker.size()), 16, 16, kTexFormatRGBA32, 1, 0, kNoUsage,
                              kLinear);
    ID3D12Resource* resource = Resource(id);
    ASSERT_NE(resource, nullptr);
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    EXPECT_EQ(desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.DepthOrArraySize, 1);
    EXPECT_EQ(desc.MipLevels, 1);
    const Pixels pixels = ReadBack(resource, 0, 16 * 4);
    ASSERT_EQ(pixels.bytes.size(), checker.size());
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx)
        {
            const size_t at = ((static_cast<size_t>(cy) * 4 + 1) * 16 + cx * 4 + 2) * 4;
            EXPECT_EQ(std::vector<uint8_t>(pixels.bytes.begin() + at, pixels.bytes.begin() + at + 4),
                      std::vector<uint8_t>(checker.begin() + at, checker.begin() + at + 4))
                << "cell " << cx << "," << cy;
        }
    EXPECT_EQ(pixels.bytes, checker);
}

TEST_F(D3D12TextureTest, RowsShorterThanThePitchLandAtTheFootprintPitch)
{
    // 3 x 5: 48-byte float rows and 12-byte RGBA rows, both under the 256-byte pitch.
    struct Case
    {
        TextureFormat format;
        int bytesPerPixel;
        DXGI_FORMAT dxgi;
    };
    for (const Case& c : {Case{kTexFormatRGBAFloat, 16, DXGI_FORMAT_R32G32B32A32_FLOAT},
                          Case{kTexFormatRGBA32, 4, DXGI_FORMAT_R8G8B8A8_UNORM}, Case{kTexFormatAlpha8, 1, DXGI_FORMAT_A8_UNORM}})
    {
        SCOPED_TRACE(c.format);
        const TextureID id = m_NextId++;
        const std::vector<uint8_t> data = Pattern(static_cast<size_t>(3) * 5 * c.bytesPerPixel, static_cast<uint8_t>(c.format));
        m_Device->UploadTexture2D(id, kDim2D, data.data(), static_cast<int>(data.size()), 3, 5, c.format, 1, 0, kNoUsage, kLinear);
        ASSERT_NE(Resource(id), nullptr);
        EXPECT_EQ(Resource(id)->GetDesc().Format, c.dxgi);
        EXPECT_EQ(ReadBack(Resource(id), 0, 3 * c.bytesPerPixel).bytes, data);
    }
}

TEST_F(D3D12TextureTest, MipLevelsAndSRGBAndBGRAFlag)
{
    const TextureID id = m_NextId++;
    // 4 x 4, 2 x 2, 1 x 1.
    const std::vector<uint8_t> chain = Pattern((16 + 4 + 1) * 4, 3);
    m_Device->UploadTexture2D(id, kDim2D, chain.data(), static_cast<int>(chain.size()), 4, 4, kTexFormatRGBA32, 3, 0, kNoUsage, kSRGB);
    ASSERT_NE(Resource(id), nullptr);
    EXPECT_EQ(Resource(id)->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(Resource(id)->GetDesc().MipLevels, 3);
    EXPECT_EQ(ReadBack(Resource(id), 1, 2 * 4).bytes, std::vector<uint8_t>(chain.begin() + 64, chain.begin() + 80));
    EXPECT_EQ(ReadBack(Resource(id), 2, 4).bytes, std::vector<uint8_t>(chain.begin() + 80, chain.end()));

    // Upload flag 4 keeps the texture in B8G8R8A8 memory with its channels in place.
    const TextureID bgra = m_NextId++;
    const uint8_t rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    m_Device->UploadTexture2D(bgra, kDim2D, rgba, 8, 2, 1, kTexFormatRGBA32, 1, 4, kNoUsage, kLinear);
    ASSERT_NE(Resource(bgra), nullptr);
    EXPECT_EQ(Resource(bgra)->GetDesc().Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(ReadBack(Resource(bgra), 0, 8).bytes, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));
}

TEST_F(D3D12TextureTest, EightBitFormatsAreConvertedIntoTheirUploadLayout)
{
    // 3 x 2 pixels of each format; the resource holds what the engine's
    // pixel conversion makes of them, in the order its DXGI format reads.
    struct Case
    {
        TextureFormat format;
        DXGI_FORMAT dxgi;
        TextureFormat layout;
    };
    const Case cases[] = {
        {kTexFormatARGB4444, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatRGB24, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatARGB32, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatRGB565, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatBGR24, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatRGBA4444, DXGI_FORMAT_R8G8B8A8_UNORM, kTexFormatRGBA32},
        {kTexFormatBGRA32, DXGI_FORMAT_B8G8R8A8_UNORM, kTexFormatBGRA32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const TextureID id = m_NextId++;
        const std::vector<uint8_t> data = Pattern(static_cast<size_t>(GetRowBytesFromWidthAndFormat(3, c.format)) * 2, 40);
        m_Device->UploadTexture2D(id, kDim2D, data.data(), static_cast<int>(data.size()), 3, 2, c.format, 1, 0, kNoUsage, kLinear);
        ASSERT_NE(Resource(id), nullptr);
        EXPECT_EQ(Resource(id)->GetDesc().Format, c.dxgi);
        std::vector<uint8_t> expected(3 * 2 * 4);
        for (int row = 0; row < 2; ++row)
            ConvertPixelRow(data.data() + row * GetRowBytesFromWidthAndFormat(3, c.format), c.format, expected.data() + row * 12, c.layout,
                            3);
        EXPECT_EQ(ReadBack(Resource(id), 0, 12).bytes, expected);
        m_Device->DeleteTexture(id);
    }
}

TEST_F(D3D12TextureTest, DXTLevelsGoUpAsBlocksOrDecompressed)
{
    // 8 x 8 DXT1 with 4 levels (8x8, 4x4, 2x2, 1x1): solid red blocks
    // (both end points 0xF800, all indices 0), 4 + 1 + 1 + 1 blocks.
    const uint8_t block[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    std::vector<uint8_t> chain;
    for (int i = 0; i < 7; ++i)
        chain.insert(chain.end(), block, block + 8);
    const bool saved = gGraphicsCaps.supportsDXTFormats;
    for (bool blocks : {true, false})
    {
        SCOPED_TRACE(blocks);
        gGraphicsCaps.supportsDXTFormats = blocks;
        const TextureID id = m_NextId++;
        m_Device->UploadTexture2D(id, kDim2D, chain.data(), static_cast<int>(chain.size()), 8, 8, kTexFormatDXT1, 4, 0, kNoUsage, kLinear);
        ASSERT_NE(Resource(id), nullptr);
        if (blocks)
        {
            EXPECT_EQ(Resource(id)->GetDesc().Format, DXGI_FORMAT_BC1_UNORM);
            // Two block rows of two blocks at level 0; one block at the 2 x 2 and 1 x 1 levels.
            EXPECT_EQ(ReadBack(Resource(id), 0, 16).bytes, std::vector<uint8_t>(chain.begin(), chain.begin() + 32));
            EXPECT_EQ(ReadBack(Resource(id), 2, 8).bytes, std::vector<uint8_t>(block, block + 8));
            EXPECT_EQ(ReadBack(Resource(id), 3, 8).bytes, std::vector<uint8_t>(block, block + 8));
        }
        else
        {
            EXPECT_EQ(Resource(id)->GetDesc().Format, DXGI_FORMAT_R8G8B8A8_UNORM);
            std::vector<uint8_t> red;
            for (int i = 0; i < 8 * 8; ++i)
                red.insert(red.end(), {255, 0, 0, 255});
            EXPECT_EQ(ReadBack(Resource(id), 0, 8 * 4).bytes, red);
            EXPECT_EQ(ReadBack(Resource(id), 2, 2 * 4).bytes, std::vector<uint8_t>(red.begin(), red.begin() + 16));
            EXPECT_EQ(ReadBack(Resource(id), 3, 4).bytes, std::vector<uint8_t>(red.begin(), red.begin() + 4));
        }
        m_Device->DeleteTexture(id);
    }
    gGraphicsCaps.supportsDXTFormats = saved;
}

TEST_F(D3D12TextureTest, ReuploadWritesIntoTheSameResource)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> first = Pattern(8 * 8 * 4, 1);
    const std::vector<uint8_t> second = Pattern(8 * 8 * 4, 99);
    m_Device->UploadTexture2D(id, kDim2D, first.data(), static_cast<int>(first.size()), 8, 8, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    ID3D12Resource* resource = Resource(id);
    const D3D12_CPU_DESCRIPTOR_HANDLE view = FindD3D12TextureRecord(id)->srv.handle;
    const size_t records = GetD3D12TextureRecordCount();
    m_Device->UploadTexture2D(id, kDim2D, second.data(), static_cast<int>(second.size()), 8, 8, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    EXPECT_EQ(Resource(id), resource);
    EXPECT_EQ(FindD3D12TextureRecord(id)->srv.handle.ptr, view.ptr);
    EXPECT_EQ(GetD3D12TextureRecordCount(), records);
    EXPECT_EQ(ReadBack(resource, 0, 8 * 4).bytes, second);
    ASSERT_NE(m_Device->GetNativeTexturePointer(id), 0);
    EXPECT_EQ(*reinterpret_cast<ID3D12Resource**>(m_Device->GetNativeTexturePointer(id)), resource);

    // A larger upload into the smaller resource is cut to the resource: its
    // first rows land, nothing is written past the upload memory taken.
    const std::vector<uint8_t> large = Pattern(16 * 16 * 4, 5);
    m_Device->UploadTexture2D(id, kDim2D, large.data(), static_cast<int>(large.size()), 16, 16, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    EXPECT_EQ(Resource(id), resource);
    const Pixels cut = ReadBack(resource, 0, 8 * 4);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(std::vector<uint8_t>(cut.bytes.begin() + row * 32, cut.bytes.begin() + row * 32 + 32),
                  std::vector<uint8_t>(large.begin() + row * 64, large.begin() + row * 64 + 32))
            << row;
}

TEST_F(D3D12TextureTest, SubRectangleUpdateChangesOnlyItsPixels)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> base = Pattern(8 * 8 * 4, 11);
    m_Device->UploadTexture2D(id, kDim2D, base.data(), static_cast<int>(base.size()), 8, 8, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    const std::vector<uint8_t> patch = Pattern(3 * 2 * 4, 200);
    m_Device->UploadTextureSubData2D(id, patch.data(), static_cast<int>(patch.size()), 0, 4, 5, 3, 2, kTexFormatRGBA32, kLinear);
    std::vector<uint8_t> expected = base;
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expected[((5 + y) * 8 + 4) * 4], &patch[y * 12], 12);
    EXPECT_EQ(ReadBack(Resource(id), 0, 8 * 4).bytes, expected);

    // Rectangles outside the level and unknown ids change nothing.
    m_Device->UploadTextureSubData2D(id, patch.data(), static_cast<int>(patch.size()), 0, 6, 7, 3, 2, kTexFormatRGBA32, kLinear);
    m_Device->UploadTextureSubData2D(id, patch.data(), static_cast<int>(patch.size()), 1, 0, 0, 3, 2, kTexFormatRGBA32, kLinear);
    m_Device->UploadTextureSubData2D(m_NextId + 50, patch.data(), static_cast<int>(patch.size()), 0, 0, 0, 3, 2, kTexFormatRGBA32, kLinear);
    EXPECT_EQ(ReadBack(Resource(id), 0, 8 * 4).bytes, expected);
}

TEST_F(D3D12TextureTest, CubeFacesGoToTheirArraySlices)
{
    const TextureID id = m_NextId++;
    // 4 x 4 faces with two levels each: 64 + 16 bytes a face.
    const int faceBytes = (16 + 4) * 4;
    const std::vector<uint8_t> faces = Pattern(static_cast<size_t>(faceBytes) * 6, 17);
    m_Device->UploadTextureCube(id, faces.data(), static_cast<int>(faces.size()), faceBytes, 4, kTexFormatRGBA32, 2, 0, kLinear);
    ID3D12Resource* resource = Resource(id);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetDesc().DepthOrArraySize, 6);
    EXPECT_EQ(resource->GetDesc().MipLevels, 2);
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const auto start = faces.begin() + face * faceBytes;
        EXPECT_EQ(ReadBack(resource, static_cast<UINT>(face * 2), 16).bytes, std::vector<uint8_t>(start, start + 64));
        EXPECT_EQ(ReadBack(resource, static_cast<UINT>(face * 2 + 1), 8).bytes, std::vector<uint8_t>(start + 64, start + 80));
    }
}

TEST_F(D3D12TextureTest, VolumeSlicesAndR16Expansion)
{
    const TextureID id = m_NextId++;
    // 4 x 2 x 3 RGBA slices, then a level of 2 x 1 x 1.
    const std::vector<uint8_t> volume = Pattern((4 * 2 * 3 + 2) * 4, 23);
    m_Device->UploadTexture3D(id, volume.data(), static_cast<int>(volume.size()), 4, 2, 3, kTexFormatRGBA32, 2, 0);
    ID3D12Resource* resource = Resource(id);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetDesc().Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE3D);
    EXPECT_EQ(resource->GetDesc().DepthOrArraySize, 3);
    EXPECT_EQ(ReadBack(resource, 0, 16).bytes, std::vector<uint8_t>(volume.begin(), volume.begin() + 96));
    EXPECT_EQ(ReadBack(resource, 1, 8).bytes, std::vector<uint8_t>(volume.begin() + 96, volume.end()));

    // Format 9 goes up as R16 (its own column), copied as it is.
    const TextureID r16 = m_NextId++;
    const uint16_t values[] = {0x0102, 0x0304, 0x0506, 0x0708};
    m_Device->UploadTexture3D(r16, reinterpret_cast<const uint8_t*>(values), 8, 2, 1, 2, kTexFormatR16, 1, 0);
    ASSERT_NE(Resource(r16), nullptr);
    EXPECT_EQ(Resource(r16)->GetDesc().Format, DXGI_FORMAT_R16_UNORM);
    EXPECT_EQ(ReadBack(Resource(r16), 0, 4).bytes, (std::vector<uint8_t>{2, 1, 4, 3, 6, 5, 8, 7}));
}

TEST_F(D3D12TextureTest, MessagesOfRefusedUploadsAndNativeTextures)
{
    const uint8_t pixels[64] = {};
    {
        LogCapture log;
        m_Device->UploadTexture2D(m_NextId, kTexDim3D, pixels, 64, 4, 4, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Incorrect texture dimension!"}));
        EXPECT_EQ(FindD3D12TextureRecord(m_NextId), nullptr);
    }
    for (int zero : {0, 1})
    {
        m_Device->UploadTexture2D(m_NextId, kDim2D, pixels, 64, zero == 0 ? 0 : 4, zero == 0 ? 4 : 0, kTexFormatRGBA32, 1, 0, kNoUsage,
                                  kLinear);
        EXPECT_EQ(FindD3D12TextureRecord(m_NextId), nullptr);
    }

    struct Case
    {
        const char* what;
        std::string expected; // up to the result code
    };
    const TextureID flat = m_NextId++, cube = m_NextId++, volume = m_NextId++;
    const Case cases[] = {
        {"2D", "Invalid argument passed to GetUploadFormat. Returning unknown\nd3d12: failed to create 2D texture id=" +
                   std::to_string(flat) + " w=4 h=4 mips=1 d3dfmt=0 ["},
        {"cube", "Invalid argument passed to GetUploadFormat. Returning unknown\nd3d12: failed to create Cube texture id=" +
                     std::to_string(cube) + " s=4 mips=1 d3dfmt=0 ["},
        {"3D", "Invalid argument passed to GetUploadFormat. Returning unknown\nd3d12: failed to create 3D texture id=" +
                   std::to_string(volume) + " s=4x4x2 mips=1 d3dfmt=0 ["},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TextureFormat format = static_cast<TextureFormat>(30);
        TextureID id = flat;
        std::string text;
        {
            ConsoleCapture console;
            if (std::string(c.what) == "2D")
                m_Device->UploadTexture2D(flat, kDim2D, pixels, 64, 4, 4, format, 1, 0, kNoUsage, kLinear);
            else if (std::string(c.what) == "cube")
                m_Device->UploadTextureCube(id = cube, pixels, 64, 8, 4, format, 1, 0, kLinear);
            else
                m_Device->UploadTexture3D(id = volume, pixels, 64, 4, 4, 2, format, 1, 0);
            text = console.Finish();
        }
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(text.substr(text.size() - 2), "]\n");
        // The record stays, with a null resource and a usable (null) view.
        D3D12TextureRecord* record = FindD3D12TextureRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->resource, nullptr);
        EXPECT_NE(record->srv.block, nullptr);
        // Later uploads of that id do nothing and say nothing.
        ConsoleCapture again;
        m_Device->UploadTexture2D(id, kDim2D, pixels, 64, 4, 4, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
        EXPECT_EQ(again.Finish(), "");
        EXPECT_EQ(FindD3D12TextureRecord(id)->resource, nullptr);
    }

    ConsoleCapture console;
    const size_t records = GetD3D12TextureRecordCount();
    m_Device->RegisterNativeTexture(m_NextId, reinterpret_cast<intptr_t>(Resource(flat)), kDim2D);
    m_Device->UpdateNativeTexture(flat, 0);
    EXPECT_EQ(console.Finish(), "d3d12: RegisterNativeTexture is not implemented.\nd3d12: UpdateNativeTexture is not implemented.\n");
    EXPECT_EQ(GetD3D12TextureRecordCount(), records);
    EXPECT_EQ(FindD3D12TextureRecord(m_NextId), nullptr);
}

TEST_F(D3D12TextureTest, DeletingTwiceReleasesOnceAfterTheFrame)
{
    const TextureID id = m_NextId++;
    const std::vector<uint8_t> data = Pattern(4 * 4 * 4, 2);
    m_Device->UploadTexture2D(id, kDim2D, data.data(), static_cast<int>(data.size()), 4, 4, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    ID3D12Resource* resource = Resource(id);
    ASSERT_NE(resource, nullptr);
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    const size_t records = GetD3D12TextureRecordCount();
    const size_t pending = D3D12ReleaseQueue::GetPendingCount();
    resource->AddRef();
    m_Device->DeleteTexture(id);
    EXPECT_EQ(FindD3D12TextureRecord(id), nullptr);
    EXPECT_FALSE(GetTextureIdMap().Contains(id));
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), 0);
    EXPECT_EQ(GetD3D12TextureRecordCount(), records - 1);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1);
    m_Device->DeleteTexture(id);
    EXPECT_EQ(GetD3D12TextureRecordCount(), records - 1);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 1);
    // Held until the frame fence passes the deletion's frame.
    EXPECT_GE(resource->Release(), 1u);
}

TEST_F(D3D12TextureTest, SamplingSettingsReachTheRecordAndTheBindingLookup)
{
    const TextureID id = m_NextId++;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    m_Device->UploadTexture2D(id, kDim2D, pixel, 4, 1, 1, kTexFormatRGBA32, 1, 0, kNoUsage, kLinear);
    m_Device->SetTextureParams(id, kDim2D, static_cast<TextureFilterMode>(2), static_cast<TextureWrapMode>(1), 4, 0.5f, true, kLinear);
    const D3D12SamplerKey& key = FindD3D12TextureRecord(id)->sampler.GetKey();
    EXPECT_EQ(key.filter, kD3D12SamplerTrilinear);
    EXPECT_EQ(key.wrap, kD3D12SamplerClamp);
    EXPECT_EQ(key.anisotropy, 4);
    EXPECT_EQ(key.mipBias, 0.5f);
    EXPECT_EQ(key.flags, kD3D12SamplerTextureFlag);
    // Unknown ids are left alone.
    m_Device->SetTextureParams(m_NextId + 99, kDim2D, static_cast<TextureFilterMode>(1), static_cast<TextureWrapMode>(0), 1, 0, false,
                               kLinear);
    EXPECT_EQ(FindD3D12TextureRecord(m_NextId + 99), nullptr);

    D3D12DeviceBindingResources resources(*m_Device);
    D3D12ResourceView view;
    D3D12SamplerState* sampler = nullptr;
    ASSERT_TRUE(resources.FindTexture(id, view, sampler));
    EXPECT_EQ(view.resource, Resource(id));
    EXPECT_EQ(view.handle.ptr, FindD3D12TextureRecord(id)->srv.handle.ptr);
    EXPECT_EQ(sampler, &FindD3D12TextureRecord(id)->sampler);
    EXPECT_FALSE(resources.FindTexture(m_NextId + 99, view, sampler));
    EXPECT_FALSE(resources.FindTextureUAV(id, view)) << "plain textures have no unordered-access view";

    // A comparison record keeps its flag through later settings.
    const TextureID shadow = m_NextId++;
    RegisterD3D12TextureRecord(shadow, nullptr, {}, {}, true);
    m_Device->SetTextureParams(shadow, kDim2D, static_cast<TextureFilterMode>(1), static_cast<TextureWrapMode>(1), 0, 0, false, kLinear);
    EXPECT_EQ(FindD3D12TextureRecord(shadow)->sampler.GetKey().flags, kD3D12SamplerComparison);
    m_Device->DeleteTexture(shadow);
}

TEST_F(D3D12TextureTest, SpentUploadBudgetRunsTheListAndForcesAPage)
{
    // 1024 x 1024 RGBA levels of 4 MiB: the 32 MiB budget runs out on the ninth.
    const int size = 1024;
    const std::vector<uint8_t> first = Pattern(static_cast<size_t>(size) * size * 4, 1);
    const std::vector<uint8_t> last = Pattern(static_cast<size_t>(size) * size * 4, 77);
    const uint64_t submittedBefore = m_Device->GetSubmissionFence().GetLastSignalled();
    TextureID ids[10];
    for (int i = 0; i < 10; ++i)
    {
        ids[i] = m_NextId++;
        const std::vector<uint8_t>& data = i == 9 ? last : first;
        m_Device->UploadTexture2D(ids[i], kDim2D, data.data(), static_cast<int>(data.size()), size, size, kTexFormatRGBA32, 1, 0, kNoUsage,
                                  kLinear);
    }
    EXPECT_GT(m_Device->GetSubmissionFence().GetLastSignalled(), submittedBefore) << "the list ran when the budget was spent";
    const Pixels a = ReadBack(Resource(ids[0]), 0, size * 4);
    const Pixels b = ReadBack(Resource(ids[9]), 0, size * 4);
    EXPECT_TRUE(a.bytes == first);
    EXPECT_TRUE(b.bytes == last);
    for (TextureID id : ids)
        m_Device->DeleteTexture(id);
}
} // namespace
