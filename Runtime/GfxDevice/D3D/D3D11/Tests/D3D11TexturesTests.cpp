// Direct3D 11 textures and samplers on lavapipe: the staging shapes of
// small compressed levels, records and names, re-uploads into the old
// texture, level-9.1 grey expansion, the cube size limit, staging textures
// and samplers cached, the sampler keys, binding and unbinding, and 2D,
// DXT1, cube and 3D textures sampled into pixels with wrap and clamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/LogCapture.h"

namespace
{
using D3D11TextureTest = D3D11DeviceOnLavapipeTest;

// The full-screen triangle with texture coordinates (0, 0) at the top
// left of the target and (1, 1) at the bottom right.
constexpr char kTexturedVertex[] = "vs_4_0\n"
                                   "input SV_VertexID 0 VERTEX_ID uint v0 x\n"
                                   "output SV_Position 0 POSITION float o0 xyzw\n"
                                   "output TEXCOORD 0 NONE float o1 xy\n"
                                   "dcl_input_sgv v0.x, vertex_id\n"
                                   "dcl_output_siv o0.xyzw, position\n"
                                   "dcl_output o1.xy\n"
                                   "dcl_temps 1\n"
                                   "and r0.x, v0.x, l(1)\n"
                                   "ushr r0.y, v0.x, l(1)\n"
                                   "utof r0.xy, r0.xyxx\n"
                                   "mad o0.xy, r0.xyxx, l(4.0, 4.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)\n"
                                   "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                                   "mad o1.xy, r0.xyxx, l(2.0, -2.0, 0.0, 0.0), l(0.0, 1.0, 0.0, 0.0)\n"
                                   "ret\n";
// The interpolated v1 has to come from a vertex program that writes TEXCOORD 0 to o1, so this
// pairs with kTexturedVertex or kTexturedMeshVertex. kD3D11FullScreenVertex outputs a position
// alone and would leave v1 without a source.
constexpr char kSample2DPixel[] = "ps_4_0\n"
                                  "input SV_Position 0 POSITION float v0 xyzw\n"
                                  "input TEXCOORD 0 NONE float v1 xy\n"
                                  "output SV_Target 0 TARGET float o0 xyzw\n"
                                  "dcl_sampler s0, mode_default\n"
                                  "dcl_resource_texture2d (float,float,float,float) t0\n"
                                  "dcl_input_ps linear v1.xy\n"
                                  "dcl_output o0.xyzw\n"
                                  "sample o0.xyzw, v1.xyxx, t0.xyzw, s0\n"
                                  "ret\n";
// Samples at the coordinate in cb0[0] (a direction for cubes).
std::string SampleAtConstantPixel(const char* resource)
{
    // The resource name is spliced straight after "dcl_resource_", so "texturecube" gives
    // "dcl_resource_texturecube". The coordinate is the same for every pixel, so the whole target
    // takes one colour and a single probe is enough. sample_l names level 0 itself and needs no
    // derivatives.
    return std::string("ps_4_0\n"
                       "output SV_Target 0 TARGET float o0 xyzw\n"
                       "dcl_constantbuffer cb0[1], immediateIndexed\n"
                       "dcl_sampler s0, mode_default\n"
                       "dcl_resource_") +
           resource +
           " (float,float,float,float) t0\n"
           "dcl_output o0.xyzw\n"
           "sample_l o0.xyzw, cb0[0].xyzw, t0.xyzw, s0, l(0.0)\n"
           "ret\n";
}

// The position is built as x * cb0[0] + y * cb0[1] + z * cb0[2] + w * cb0[3], so the four
// registers hold the matrix by columns, 64 bytes in all. The vertex streams in this file supply
// three floats for v0; the input assembler fills the absent w with 1, which lets cb0[3] act as the
// translation.
constexpr char kTexturedMeshVertex[] = "vs_4_0\n"
                                       "input POSITION 0 NONE float v0 xyzw\n"
                                       "input TEXCOORD 0 NONE float v1 xy\n"
                                       "output SV_Position 0 POSITION float o0 xyzw\n"
                                       "output TEXCOORD 0 NONE float o1 xy\n"
                                       "dcl_constantbuffer cb0[4], immediateIndexed\n"
                                       "dcl_input v0.xyzw\n"
                                       "dcl_input v1.xy\n"
                                       "dcl_output_siv o0.xyzw, position\n"
                                       "dcl_output o1.xy\n"
                                       "dcl_temps 1\n"
                                       "mul r0.xyzw, v0.yyyy, cb0[1].xyzw\n"
                                       "mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
                                       "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\n"
                                       "mad o0.xyzw, cb0[3].xyzw, v0.wwww, r0.xyzw\n"
                                       "mov o1.xy, v1.xyxx\n"
                                       "ret\n";

constexpr TextureFormat kTexRGBA32 = kTexFormatRGBA32;

// Textured programs: the texture at slot 0 with sampler 0; an optional
// coordinate in cb0 (name 970).
struct TexturedPrograms
{
    D3D11ProgramPtr vertex;
    D3D11ProgramPtr pixel;
    // Stays empty for the programs that work from the vertex id. A test drawing
    // kTexturedMeshVertex adds its matrix buffer here itself.
    GpuProgramParameters vertexParams;
    GpuProgramParameters pixelParams;

    // Sets up the parameter order that Draw packs for: a four-float vector in buffer 970, then one
    // texture. The vector is declared even when the pixel program has no cb0, as with
    // kSample2DPixel, so the packed values must begin with its 16 bytes in every case. Culling
    // goes off because the full-screen triangle is counter-clockwise on the screen.
    TexturedPrograms(GfxDevice& device, const char* vertexSource, const std::string& pixelSource, TextureDimension dimension)
        : vertex(MakeD3D11Program(kShaderVertex, vertexSource)), pixel(MakeD3D11Program(kShaderFragment, pixelSource))
    {
        SetD3D11CullOff(device);
        device.RegisterConstantBuffer(970, 16);
        const int block = pixelParams.AddConstantBuffer(970, 0, 16);
        pixelParams.AddVectorParam(971, 0, 0, 4, block, nullptr);
        pixelParams.AddTextureParam(972, 0, 0, dimension, nullptr);
    }
    // Packs the values, sets both programs and draws three vertices without any vertex buffer, so
    // it suits vertex programs that derive their corners from the vertex id. The coordinate must
    // have exactly four floats: with three, the texture entry would start at byte 12 instead of 16
    // and be read from the wrong place.
    void Draw(GfxDeviceD3D11& device, TextureID texture, std::initializer_list<float> coordinate = {0, 0, 0, 0})
    {
        std::vector<uint8_t> packed;
        PutD3D11Floats(packed, coordinate);
        const GfxTextureParam param = {0, 0, texture};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&param);
        // The texture entry goes in as raw bytes directly behind the coordinate, in the order in
        // which the constructor added the parameters.
        packed.insert(packed.end(), p, p + sizeof(param));
        // The three arrays run in parallel by shader stage: entry 0 is empty, then vertex, then
        // pixel, and the remaining entries become null through aggregate initialisation.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
        // Both stages are handed the same block of values. That works because the tests calling
        // Draw leave vertexParams empty, so the block's layout has to suit the pixel parameters
        // alone.
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, packed.data(), packed.data()};
        device.SetShadersThreadable(programs, params, buffers);
        device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
};

// Unpacks each texel low byte first, the order in which D3D11Rgba packs it, so the bytes come out
// as red, green, blue, alpha whatever the machine's byte order. D3D11Rgba(9, 99, 199, 255) becomes
// 9, 99, 199, 255.
std::vector<uint8_t> Rgba(std::initializer_list<uint32_t> texels)
{
    std::vector<uint8_t> out;
    for (uint32_t t : texels)
        for (int c = 0; c < 4; ++c)
            out.push_back(uint8_t(t >> (8 * c)));
    return out;
}

// Passes false for the flag that the two-level DXT1 test at the end passes as true, so a texture
// with several levels needs its own SetTextureParams call.
void SetSampling(GfxDevice& device, TextureID texture, TextureFilterMode filter, TextureWrapMode wrap, int aniso = 0, float bias = 0.0f)
{
    device.SetTextureParams(texture, kTexDim2D, filter, wrap, aniso, bias, false, kTexColorSpaceLinear);
}

// An RGB565 colour widened as the decoder widens it.
uint32_t From565(uint16_t c)
{
    // The top bits of each channel are repeated in the low bits it lacks, so that the full value
    // reaches 255 and not 248. For 0xF800 red is 31, and (31 << 3) | (31 >> 2) = 248 | 7 = 255; a
    // middle value of 16 gives 128 | 4 = 132.
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return D3D11Rgba((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
}
} // namespace

// Direct3D 11 wants the top level of a block-compressed texture to have sides that are multiples
// of 4. A smaller level therefore has to be staged as a lower level of a bigger texture, and this
// test pins down which texture and which level are chosen. No device is needed for it.
TEST(D3D11Staging, SmallCompressedLevelsTakeALargerStagingTexture)
{
    // Both sides double together until each is a multiple of 4, and every doubling adds one level.
    // 1 x 8 goes to 2 x 16 and then 4 x 32, so there are 3 levels and the data belongs in level 2,
    // where 4 >> 2 = 1 and 32 >> 2 = 8. Uncompressed sizes stay as they are, and with decompress
    // set 2 x 1 becomes one whole 4 x 4 block in level 0.
    const struct
    {
        int width, height;
        bool compressed, decompress;
        // In the order width, height, mipCount, level.
        D3D11StagingShape expected;
    } rows[] = {
        {2, 2, true, false, {4, 4, 2, 1}},  {1, 8, true, false, {4, 32, 3, 2}}, {4, 4, true, false, {4, 4, 1, 0}},
        {2, 2, false, false, {2, 2, 1, 0}}, {2, 1, true, true, {4, 4, 1, 0}},   {16, 2, true, false, {32, 4, 2, 1}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
        const D3D11StagingShape shape = GetD3D11StagingShape(row.width, row.height, row.compressed, row.decompress);
        EXPECT_EQ(shape.width, row.expected.width);
        EXPECT_EQ(shape.height, row.expected.height);
        EXPECT_EQ(shape.mipCount, row.expected.mipCount);
        EXPECT_EQ(shape.level, row.expected.level);
    }
}

// Follows one texture id through creation, a second upload of another size, an upload of the wrong
// dimension and deletion. The resource pointer taken after the first upload is what the later
// steps are compared with.
TEST_F(D3D11TextureTest, TexturesGetRecordsNamesAndKeepTheirTextureWhenReuploaded)
{
    const TextureID id = 4101;
    const std::vector<uint8_t> pixels(8 * 4 * 4, 0x80);
    m_Device->UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), 8, 4, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    D3D11TextureRecord* record = FindD3D11TextureRecord(id);
    ASSERT_NE(record, nullptr);
    ID3D11Resource* resource = record->resource;
    EXPECT_EQ(D3D11DebugName(resource), "Texture2D-4101-8x4");
    EXPECT_EQ(D3D11DebugName(record->srv), "Texture2D-SRV-4101-8x4");
    // The native pointer is the address of a place that holds the resource pointer, not the
    // resource pointer itself, hence the extra dereference.
    EXPECT_EQ(*reinterpret_cast<ID3D11Resource**>(m_Device->GetNativeTexturePointer(id)), resource);
    // Another size writes into the old texture.
    m_Device->UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    // The same resource pointer, together with the width of 8 found below, shows that the 4 x 4
    // upload neither replaced nor resized the 8 x 4 texture.
    EXPECT_EQ(FindD3D11TextureRecord(id)->resource, resource);
    ID3D11Texture2D* texture = nullptr;
    ASSERT_EQ(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    // QueryInterface added a reference. It can be given back at once, because the description is a
    // copy and the record still holds the resource.
    texture->Release();
    EXPECT_EQ(desc.Width, 8u);
    EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    {
        // The capture is confined to this block so that messages from the deletion below stay out
        // of it. Comparing the whole list also checks that the upload logs one error and no more.
        LogCapture log;
        m_Device->UploadTexture2D(id, kTexDim3D, pixels.data(), int(pixels.size()), 4, 4, kTexRGBA32, 1, 0, TextureUsageMode(0),
                                  kTexColorSpaceLinear);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Incorrect texture dimension!"});
    }
    m_Device->DeleteTexture(id);
    EXPECT_EQ(FindD3D11TextureRecord(id), nullptr);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(id), 0);
}

// Repeats the same upload, sampler setting and draw 1000 times and then checks that the caches
// hold what a single round needs. A cache whose lookup misses would show up as a count that grows
// with the frames.
TEST_F(D3D11TextureTest, StagingTexturesSamplersAndInputLayoutsAreCachedAcrossFrames)
{
    D3D11TextureManager& manager = m_Device->GetTextureManager();
    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x40);
    // Taken before the first upload, so that the check after the loop measures just what the loop
    // added.
    const size_t staging = manager.GetStagingTextureCount();
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    TexturedPrograms programs(*m_Device, kTexturedMeshVertex, kSample2DPixel, kTexDim2D);
    m_Device->RegisterConstantBuffer(974, 64);
    // Adds the mesh program's matrix in a 64-byte buffer of its own. The values packed in the loop
    // contain no matrix, merely four floats and a texture entry, so nothing has to be put in front
    // of them for this parameter.
    programs.vertexParams.AddMatrixParam("glstate_matrix_mvp", 973, 0, 0, 4, 4, programs.vertexParams.AddConstantBuffer(974, 0, 64),
                                         nullptr);
    // Three corners of five floats each, position then texture coordinate. This is the oversized
    // triangle (-1, -1), (3, -1), (-1, 3) again, with coordinates running to 2 and -1 so that the
    // visible part spans 0 to 1.
    const std::vector<float> corners = {-1, -1, 0, 0, 1, 3, -1, 0, 2, 1, -1, 3, 0, 0, -1};
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, int(corners.size() * 4), corners.data(), 0);
    VertexChannelsLayout layout = {};
    // Channel 0 is the position at byte 0 of stream 0, and channel 3 is the coordinate, which
    // follows the position's three floats at byte 12. The two add up to the stride of 20 given to
    // the stream below.
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[3] = {0, 12, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(layout);
    // Read after the programs were made, so their own signatures are already counted and the final
    // check concerns the draws alone.
    const size_t signatures = GetD3D11InputSignatureCount();
    for (int frame = 0; frame < 1000; ++frame)
    {
        m_Device->UploadTexture2D(4102, kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, kTexRGBA32, 1, 0, TextureUsageMode(0),
                                  kTexColorSpaceLinear);
        SetSampling(*m_Device, 4102, kTexFilterBilinear, kTexWrapClamp);
        std::vector<uint8_t> packed;
        // kSample2DPixel does not read these four floats, but pixelParams lists the vector before
        // the texture, so its 16 bytes must be there for the texture entry to be found.
        PutD3D11Floats(packed, {1, 1, 1, 1});
        const GfxTextureParam param = {0, 0, 4102};
        packed.insert(packed.end(), reinterpret_cast<const uint8_t*>(&param), reinterpret_cast<const uint8_t*>(&param) + sizeof(param));
        GpuProgram* stages[kShaderTypeCount] = {nullptr, programs.vertex.get(), programs.pixel.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &programs.vertexParams, &programs.pixelParams};
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, packed.data(), packed.data()};
        m_Device->SetShadersThreadable(stages, params, buffers);
        const VertexStreamSource stream = {vertices, 20};
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, ChannelAssigns());
        // Presents after frames 99, 199 and so on up to 999, ten times in all, so the cached
        // objects have to outlive the end of a frame as well as repeated draws.
        if (frame % 100 == 99)
            m_Device->PresentFrame();
    }
    // One more than before the loop: the 1000 uploads share a size and format, and so a single
    // staging texture. The counts below are 1 for the same reason, since the sampler settings, the
    // vertex layout and the vertex program never change.
    EXPECT_EQ(manager.GetStagingTextureCount(), staging + 1);
    EXPECT_EQ(manager.GetSamplerCount(), 1u);
    EXPECT_EQ(AsD3D11(declaration)->GetLayoutCount(), 1u);
    EXPECT_EQ(GetD3D11InputSignatureCount(), signatures);
    EXPECT_EQ(m_Device->GetVertexDeclarationCount(), 1u);
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteTexture(4102);
    m_Device->DestroyRenderSurface(target);
}

// Each texel of the 2 x 2 texture covers 4 x 4 pixels of the target. Pixel (1, 1) has its centre
// at 1.5 / 8 = 0.19 and falls in the first texel, pixel (6, 1) at 6.5 / 8 = 0.81 across and falls
// in the second. Four different colours reveal a picture that is flipped or mirrored, and point
// filtering keeps them unmixed.
TEST_F(D3D11TextureTest, ACheckerTextureIsSampledPerCellWithPointFiltering)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    TexturedPrograms programs(*m_Device, kTexturedVertex, kSample2DPixel, kTexDim2D);
    const uint32_t red = D3D11Rgba(255, 0, 0, 255), green = D3D11Rgba(0, 255, 0, 255), blue = D3D11Rgba(0, 0, 255, 255),
                   white = D3D11Rgba(255, 255, 255, 255);
    const std::vector<uint8_t> checker = Rgba({red, green, blue, white});
    m_Device->UploadTexture2D(4103, kTexDim2D, checker.data(), int(checker.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    SetSampling(*m_Device, 4103, kTexFilterNearest, kTexWrapClamp);
    programs.Draw(*m_Device, 4103);
    ExpectD3D11Pixels(target, {{1, 1, red}, {6, 1, green}, {1, 6, blue}, {6, 6, white}}, "d3d11-checker");
    m_Device->DeleteTexture(4103);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11TextureTest, WrapAndClampDifferAtTheTexturesEdge)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    TexturedPrograms programs(*m_Device, kTexturedVertex, kSample2DPixel, kTexDim2D);
    // Black on the left, white on the right; bilinear. Pixel 0's centre is
    // at u = 1/16, texel space 2u - 0.5 = -0.375: clamped it reads black
    // only; wrapped it takes 0.375 of the white texel across the edge.
    const std::vector<uint8_t> texels = Rgba({D3D11Rgba(0, 0, 0, 255), D3D11Rgba(255, 255, 255, 255)});
    m_Device->UploadTexture2D(4104, kTexDim2D, texels.data(), int(texels.size()), 2, 1, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    // 0.375 * 255 = 95.6, which rounds to 96. The probe accepts one step either way, which leaves
    // room for the precision of the filter.
    const int wrapped = int(0.375f * 255.0f + 0.5f);
    const struct
    {
        TextureWrapMode wrap;
        uint32_t left;
        const char* name;
    } rows[] = {{kTexWrapClamp, D3D11Rgba(0, 0, 0, 255), "d3d11-clamp"},
                {kTexWrapRepeat, D3D11Rgba(wrapped, wrapped, wrapped, 255), "d3d11-wrap"}};
    // The texture and programs stay the same and only the wrap mode changes, so the second draw
    // has to pick up the new sampler. No clear is needed in between, as the triangle overwrites
    // the whole target.
    for (const auto& row : rows)
    {
        SetSampling(*m_Device, 4104, kTexFilterBilinear, row.wrap);
        programs.Draw(*m_Device, 4104);
        ExpectD3D11Pixels(target, {{0, 4, row.left}}, row.name);
    }
    // One sampler for each wrap mode; the rest of their settings are equal.
    EXPECT_EQ(m_Device->GetTextureManager().GetSamplerCount(), 2u);
    m_Device->DeleteTexture(4104);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11TextureTest, ADXT1TextureShowsTheBlockColoursTheTestDecodes)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    TexturedPrograms programs(*m_Device, kTexturedVertex, kSample2DPixel, kTexDim2D);
    // One 4 x 4 block: c0 > c1 gives four colours; rows of indices 0, 1, 2, 3.
    const uint16_t c0 = 0xF800, c1 = 0x001F; // red, blue
    // A DXT1 block is two little-endian RGB565 colours followed by one index byte per row, two
    // bits per texel. 0x55 is 01 four times, so the whole second row takes index 1; in the same
    // way 0xAA gives index 2 and 0xFF index 3.
    const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), 0x00, 0x55, 0xAA, 0xFF};
    m_Device->UploadTexture2D(4105, kTexDim2D, block, 8, 4, 4, kTexFormatDXT1, 1, 0, TextureUsageMode(0), kTexColorSpaceLinear);
    SetSampling(*m_Device, 4105, kTexFilterNearest, kTexWrapClamp);
    programs.Draw(*m_Device, 4105);
    const uint32_t a = From565(c0), b = From565(c1);
    // Computes the two colours that DXT1 derives when c0 > c1. The weights sum to 3, so mix(2, 1)
    // is index 2, two thirds of a and one third of b: red 255 * 2 / 3 = 170 and blue 255 / 3 = 85.
    // mix(1, 2) is index 3 with the weights swapped.
    auto mix = [&](int wa, int wb) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= uint32_t(((int((a >> (8 * c)) & 0xFF) * wa + int((b >> (8 * c)) & 0xFF) * wb) / 3)) << (8 * c);
        // The loop covers the three colour channels; alpha is set to 255 here because all four
        // colours of such a block are opaque.
        return out | 0xFF000000u;
    };
    // Rows 0..3 of the block cover target rows 0-1, 2-3, 4-5, 6-7.
    ExpectD3D11Pixels(target, {{3, 0, a}, {3, 2, b}, {3, 4, mix(2, 1)}, {3, 6, mix(1, 2)}}, "d3d11-dxt1");
    m_Device->DeleteTexture(4105);
    m_Device->DestroyRenderSurface(target);
}

// Gives each face a colour of its own and looks along each axis in turn. The colour and direction
// tables share the Direct3D face order +X, -X, +Y, -Y, +Z, -Z, so an entry in one must not move
// without its partner in the other.
TEST_F(D3D11TextureTest, ACubeMapShowsEachFaceAlongItsDirection)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    TexturedPrograms programs(*m_Device, kD3D11FullScreenVertex, SampleAtConstantPixel("texturecube"), kTexDimCube);
    const uint32_t faces[6] = {D3D11Rgba(255, 0, 0, 255),   D3D11Rgba(0, 255, 0, 255),   D3D11Rgba(0, 0, 255, 255),
                               D3D11Rgba(255, 255, 0, 255), D3D11Rgba(0, 255, 255, 255), D3D11Rgba(255, 0, 255, 255)};
    std::vector<uint8_t> data;
    for (uint32_t face : faces)
    {
        // Four equal texels make one 2 x 2 face of 16 bytes, the face size passed to the upload.
        // The faces follow one another in the data without gaps.
        const std::vector<uint8_t> one = Rgba({face, face, face, face});
        data.insert(data.end(), one.begin(), one.end());
    }
    m_Device->UploadTextureCube(4106, data.data(), int(data.size()), 16, 2, kTexRGBA32, 1, 0, kTexColorSpaceLinear);
    EXPECT_EQ(D3D11DebugName(FindD3D11TextureRecord(4106)->resource), "TextureCube-4106-2x2");
    SetSampling(*m_Device, 4106, kTexFilterNearest, kTexWrapClamp);
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        // The direction is constant over the target, so any pixel would do for the probe. The
        // fourth float is unused by the cube lookup but keeps the packed vector at 16 bytes.
        programs.Draw(*m_Device, 4106, {directions[f][0], directions[f][1], directions[f][2], 0.0f});
        ExpectD3D11Pixels(target, {{2, 2, faces[f]}}, "d3d11-cube-face-" + std::to_string(f));
    }
    m_Device->DeleteTexture(4106);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11TextureTest, A3DTextureShowsTheSliceAtItsDepth)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    TexturedPrograms programs(*m_Device, kD3D11FullScreenVertex, SampleAtConstantPixel("texture3d"), kTexDim3D);
    // The last colour has different values in red, green and blue, so swapped channels would show
    // there even where pure primaries might hide the mistake.
    const uint32_t slices[4] = {D3D11Rgba(255, 0, 0, 255), D3D11Rgba(0, 255, 0, 255), D3D11Rgba(0, 0, 255, 255),
                                D3D11Rgba(9, 99, 199, 255)};
    std::vector<uint8_t> data;
    for (uint32_t slice : slices)
    {
        const std::vector<uint8_t> one = Rgba({slice, slice, slice, slice});
        data.insert(data.end(), one.begin(), one.end());
    }
    m_Device->UploadTexture3D(4107, data.data(), int(data.size()), 2, 2, 4, kTexRGBA32, 1, 0);
    EXPECT_EQ(D3D11DebugName(FindD3D11TextureRecord(4107)->resource), "Texture3D-4107-2x2x4");
    SetSampling(*m_Device, 4107, kTexFilterNearest, kTexWrapClamp);
    for (int z = 0; z < 4; ++z)
    {
        // Aims at the middle of each slice: (z + 0.5) / 4 gives 0.125, 0.375, 0.625 and 0.875. A
        // coordinate such as z / 4 would lie on the border between two slices, where rounding
        // could choose either one.
        programs.Draw(*m_Device, 4107, {0.5f, 0.5f, (float(z) + 0.5f) / 4.0f, 0.0f});
        ExpectD3D11Pixels(target, {{1, 1, slices[z]}}, "d3d11-3d-slice-" + std::to_string(z));
    }
    m_Device->DeleteTexture(4107);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11TextureTest, ACubeMapLargerThanTheDeviceTakesIsRefused)
{
    // The limit is global state shared with other tests. It is put back straight after the upload,
    // before any check runs, so that a failing check cannot leave the lowered limit behind.
    const int saved = gGraphicsCaps.maxCubeMapSize;
    gGraphicsCaps.maxCubeMapSize = 2048;
    LogCapture log;
    // The data is null with a size of 0, so the side length of 4096 against the limit of 2048 has
    // to settle the outcome by itself.
    m_Device->UploadTextureCube(4108, nullptr, 0, 0, 4096, kTexRGBA32, 1, 0, kTexColorSpaceLinear);
    gGraphicsCaps.maxCubeMapSize = saved;
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by "
                                       "hardware: 2048\n\tCubemap size: 4096\nPossible solutions include enabling mip mapping on the "
                                       "cubemap or reducing cubemap resolution."});
    // A refused upload must leave no record behind, or later lookups of this id would find a
    // texture without contents.
    EXPECT_EQ(FindD3D11TextureRecord(4108), nullptr);
}

// Samplers are looked up by a key of their settings and not per texture. The first part compares
// the samplers of textures with equal and differing settings, the second passes keys directly and
// reads the resulting descriptions back.
TEST_F(D3D11TextureTest, SamplerKeysPickTheirSamplers)
{
    const std::vector<uint8_t> pixels(4 * 4, 0xFF);
    for (TextureID id : {4110u, 4111u, 4112u})
        m_Device->UploadTexture2D(id, kTexDim2D, pixels.data(), int(pixels.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                                  kTexColorSpaceLinear);
    D3D11TextureManager& manager = m_Device->GetTextureManager();
    SetSampling(*m_Device, 4110, kTexFilterBilinear, kTexWrapRepeat);
    SetSampling(*m_Device, 4111, kTexFilterBilinear, kTexWrapRepeat);
    // The sampler is fetched through the key that SetTextureParams stored in the record. Textures
    // 4110 and 4111 have equal settings and must get the very same object.
    ID3D11SamplerState* shared = manager.GetSampler(FindD3D11TextureRecord(4110)->sampler);
    EXPECT_EQ(manager.GetSampler(FindD3D11TextureRecord(4111)->sampler), shared);
    EXPECT_EQ(D3D11DebugName(shared), "SamplerState-1-0");
    // Changing one texture must move it to another sampler and not alter the shared one, which
    // 4110 still uses.
    SetSampling(*m_Device, 4111, kTexFilterBilinear, kTexWrapClamp);
    EXPECT_NE(manager.GetSampler(FindD3D11TextureRecord(4111)->sampler), shared);

    // 1337 is stored as no bias at all.
    SetSampling(*m_Device, 4112, kTexFilterNearest, kTexWrapRepeat, 0, 1337.0f);
    EXPECT_EQ(FindD3D11TextureRecord(4112)->sampler.bias, 0.0f);
    D3D11_SAMPLER_DESC desc = {};
    manager.GetSampler(FindD3D11TextureRecord(4112)->sampler)->GetDesc(&desc);
    EXPECT_EQ(desc.MipLODBias, 0.0f);

    // The key's fields are bias, filter, wrap, anisotropy and flags. Filter 0 is point and 2
    // trilinear; wrap 0 repeats and 1 clamps. The last row shows the precedence: with the
    // comparison flag set, an anisotropy of 8 and a trilinear filter still give linear filtering
    // with point selection between levels.
    const struct
    {
        const char* what;
        D3D11SamplerKey key;
        D3D11_FILTER filter;
        D3D11_TEXTURE_ADDRESS_MODE address;
    } rows[] = {
        {"point", {0.0f, 0, 0, 0, 0}, D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_WRAP},
        {"trilinear", {0.0f, 2, 1, 0, 0}, D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_TEXTURE_ADDRESS_CLAMP},
        {"anisotropic", {0.0f, 2, 0, 8, 0}, D3D11_FILTER_ANISOTROPIC, D3D11_TEXTURE_ADDRESS_WRAP},
        {"comparison point",
         {0.5f, 0, 1, 0, kD3D11SamplerComparison},
         D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
         D3D11_TEXTURE_ADDRESS_CLAMP},
        {"comparison linear",
         {0.5f, 2, 1, 8, kD3D11SamplerComparison},
         D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
         D3D11_TEXTURE_ADDRESS_CLAMP},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ID3D11SamplerState* sampler = manager.GetSampler(row.key);
        ASSERT_NE(sampler, nullptr);
        sampler->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, row.filter);
        EXPECT_EQ(desc.AddressU, row.address);
        EXPECT_EQ(desc.AddressW, row.address);
        // Holds for the rows without the comparison flag too, as the function is filled in for
        // each sampler. On level 9 devices it differs, which the next test covers.
        EXPECT_EQ(desc.ComparisonFunc, D3D11_COMPARISON_LESS);
        EXPECT_EQ(desc.MipLODBias, row.key.bias);
    }
    for (TextureID id : {4110u, 4111u, 4112u})
        m_Device->DeleteTexture(id);
}

// The same two keys are given to devices of three feature levels. At 9.1 the anisotropic key falls
// back to plain trilinear filtering, and on both level 9 devices comparisons use LESS_EQUAL where
// level 10 uses LESS. This is a plain TEST because each row needs a device created with its own
// arguments.
TEST(D3D11SamplerLevels, AnisotropyNeedsLevel93AndComparisonsAreLessEqualAtLevel9)
{
    const struct
    {
        const char* option;
        D3D11_FILTER filter;
        D3D11_COMPARISON_FUNC comparison;
    } rows[] = {{"-force-feature-level-9-3", D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS_EQUAL},
                {"-force-feature-level-9-1", D3D11_FILTER_MIN_MAG_MIP_LINEAR, D3D11_COMPARISON_LESS_EQUAL},
                {"-force-feature-level-10-0", D3D11_FILTER_ANISOTROPIC, D3D11_COMPARISON_LESS}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.option);
        InstallD3D11DeviceModules();
        // The arguments have to be in place before the device is created, since the feature level
        // is settled at creation.
        SetD3DTestArguments({row.option});
        GfxDeviceD3D11* device = nullptr;
        {
            // Holds back the console output of the creation, which is then shown as part of the
            // failure if no device comes back.
            ConsoleCapture creation;
            device = CreateGfxDeviceD3D11Object();
            ASSERT_NE(device, nullptr) << creation.Finish();
        }
        D3D11_SAMPLER_DESC desc = {};
        device->GetTextureManager().GetSampler({0.0f, 2, 0, 8, 0})->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, row.filter);
        device->GetTextureManager().GetSampler({0.0f, 1, 1, 0, kD3D11SamplerComparison})->GetDesc(&desc);
        EXPECT_EQ(desc.ComparisonFunc, row.comparison);
        // The device goes before the next row creates its own, and the arguments are cleared so
        // that no later test inherits the forced level.
        VELKA_DELETE(device, kMemGfxDevice);
        SetD3DTestArguments({});
    }
}

// Checks that each 16-bit value becomes an RGBA8 texel with its high byte in red, green and blue
// and an alpha of 255. The value 0xFF00 tells this apart from rescaling: its high byte is 255,
// whereas 65280 * 255 / 65535 is about 254.
TEST(D3D11TextureLevels, ALevel91DeviceTakesR16AsOpaqueGrey)
{
    InstallD3D11DeviceModules();
    SetD3DTestArguments({"-force-feature-level-9-1"});
    GfxDeviceD3D11* device = nullptr;
    {
        ConsoleCapture creation;
        device = CreateGfxDeviceD3D11Object();
        ASSERT_NE(device, nullptr) << creation.Finish();
    }
    const uint16_t values[4] = {0x1234, 0xFF00, 0x8001, 0x0000};
    device->UploadTexture2D(4120, kTexDim2D, reinterpret_cast<const uint8_t*>(values), 8, 2, 2, kTexFormatR16, 1, 0, TextureUsageMode(0),
                            kTexColorSpaceLinear);
    D3D11TextureRecord* record = FindD3D11TextureRecord(4120);
    ASSERT_NE(record, nullptr);
    int width = 0, height = 0;
    // Reading back as RGBA8 relies on the texture having been created in that format, since a copy
    // between textures needs compatible formats.
    const std::vector<uint8_t> pixels = ReadD3D11Pixels(record->resource, width, height);
    // 2 x 2 texels of 4 bytes. A failed read-back returns an empty vector, so this also guards the
    // indexing in the loop below.
    ASSERT_EQ(pixels.size(), 16u);
    const uint8_t grey[4] = {0x12, 0xFF, 0x80, 0x00};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pixels[i * 4 + 0], grey[i]) << i;
        EXPECT_EQ(pixels[i * 4 + 1], grey[i]) << i;
        EXPECT_EQ(pixels[i * 4 + 2], grey[i]) << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
    }
    device->DeleteTexture(4120);
    VELKA_DELETE(device, kMemGfxDevice);
    SetD3DTestArguments({});
}

// Direct3D does not allow a resource to be read by a shader while it is being written. The test
// follows the device's own list of bound textures through the moments that matter: upload,
// deletion, and an attempt to bind the current colour target.
TEST_F(D3D11TextureTest, BindingSkipsTheColourTargetAndUploadsUnbindTheirSlots)
{
    const std::vector<uint8_t> pixels(4 * 4, 0xFF);
    m_Device->UploadTexture2D(4130, kTexDim2D, pixels.data(), int(pixels.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    const GfxTextureParam at3 = {3, 3, 4130};
    m_Device->SetTextures(kShaderFragment, 1, &at3);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), 4130u);
    // The upload writes to the texture, so slot 3 is emptied and reads 0 afterwards. A caller has
    // to set the texture again before the next draw, as is done below.
    m_Device->UploadTexture2D(4130, kTexDim2D, pixels.data(), int(pixels.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), 0u);
    m_Device->SetTextures(kShaderFragment, 1, &at3);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), 4130u);
    m_Device->DeleteTexture(4130);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 3), 0u);

    // The texture of the colour target being drawn to is not bound.
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    // The target was created with texture id 0, so a record is added by hand to give its resource
    // an id that SetTextures can look up. It has no shader view, which does not matter here
    // because the binding is expected to be skipped.
    RegisterD3D11TextureRecord(4131, static_cast<D3D11ColorSurface*>(target.object)->resource, nullptr, nullptr, false, false);
    const GfxTextureParam self = {0, 0, 4131};
    m_Device->SetTextures(kShaderFragment, 1, &self);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), 0u);
    // The record points at the surface's resource, so it is removed before the surface is
    // destroyed.
    DeleteD3D11TextureRecord(4131);
    m_Device->DestroyRenderSurface(target);
}

// A comparison sampler returns the result of a depth test, not the stored value. A bias of -1337
// marks a map whose values are to be read as they are, and built-in sampler 1 is bound in its
// place; a bias of -1 keeps the comparison. An ordinary RGBA texture will do, as only the choice
// of sampler is checked.
TEST_F(D3D11TextureTest, AShadowMapWithTheMarkerBiasIsReadWithTheBilinearClampSampler)
{
    D3D11TextureManager& manager = m_Device->GetTextureManager();
    const struct
    {
        float bias;
        D3D11_FILTER filter;
    } rows[] = {{-1337.0f, D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT}, {-1.0f, D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.bias);
        const std::vector<uint8_t> pixels(4 * 4, 0xFF);
        m_Device->UploadTexture2D(4140, kTexDim2D, pixels.data(), int(pixels.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                                  kTexColorSpaceLinear);
        D3D11TextureRecord* record = FindD3D11TextureRecord(4140);
        // Written straight into the record because the SetTextureParams calls used here have no
        // argument for the comparison flag. The key means bilinear, clamped and without
        // anisotropy.
        record->sampler = {row.bias, 1, 1, 0, kD3D11SamplerComparison};
        // Texture slot 0 and sampler slot 5 differ on purpose, so a mix-up of the two would leave
        // sampler slot 5 empty.
        ASSERT_TRUE(manager.BindTexture(kShaderFragment, 0, 5, 4140, nullptr));
        ID3D11SamplerState* bound = manager.GetBoundSampler(kShaderFragment, 5);
        ASSERT_NE(bound, nullptr);
        // One check serves both rows: the built-in sampler has to be bound for the marker and must
        // not be bound for the ordinary bias.
        EXPECT_EQ(bound == manager.GetBuiltinSampler(1), row.bias == -1337.0f);
        D3D11_SAMPLER_DESC desc = {};
        bound->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, row.filter);
        EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
        m_Device->DeleteTexture(4140);
    }
}

namespace
{
// The text of an assembled program under a level-9.3 profile.
std::string Level93Text(const std::string& source)
{
    // Replaces the profile at the head of the text and leaves the program itself alone. The first
    // letter is kept, v or p, and everything up to the first space is exchanged, so "vs_4_0 ..."
    // becomes "vs_4_0_level_9_3 ...". The text must contain a space, as substr throws when find
    // returns npos.
    const std::string text = EncodedD3D11Program(source);
    return text.substr(0, 1) + "s_4_0_level_9_3" + text.substr(text.find(' '));
}
} // namespace

// Runs the whole path of a textured, indexed draw on a device of each level and holds all three to
// the same four colours. Level 9.3 gets the same programs under a level 9 profile name.
TEST(D3D11Scene, AnIndexedTexturedMeshGivesTheSamePixelsAtLevels110100And93)
{
    const struct
    {
        const char* option;
        bool level9Texts;
    } rows[] = {{"-force-feature-level-11-0", false}, {"-force-feature-level-10-0", false}, {"-force-feature-level-9-3", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.option);
        InstallD3D11DeviceModules();
        SetD3DTestArguments({row.option});
        GfxDeviceD3D11* device = nullptr;
        {
            ConsoleCapture creation;
            device = CreateGfxDeviceD3D11Object();
            ASSERT_NE(device, nullptr) << creation.Finish();
        }
        {
            // This inner scope closes before the device is deleted. The program pointers free
            // their programs on leaving it, while the device still exists.
            RenderSurfaceHandle target;
            BindD3D11TestTarget(*device, 16, target);
            SetD3D11CullOff(*device);
            const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            device->Clear(kGfxClearColor, clear, 1.0f, 0);

            const std::string vertexText = row.level9Texts ? Level93Text(kTexturedMeshVertex) : EncodedD3D11Program(kTexturedMeshVertex);
            const std::string pixelText = row.level9Texts ? Level93Text(kSample2DPixel) : EncodedD3D11Program(kSample2DPixel);
            D3D11ProgramPtr vertex(CreateD3D11Shader(kShaderVertex, vertexText.c_str()));
            D3D11ProgramPtr pixel(CreateD3D11Shader(kShaderFragment, pixelText.c_str()));
            ASSERT_TRUE(vertex->IsSupported() && pixel->IsSupported());
            // Confirms which variant was really loaded, so that the pixels below cannot pass at
            // 9.3 with the ordinary 4_0 programs.
            EXPECT_EQ(AsD3D11Shader(vertex)->GetProfileKind(), row.level9Texts ? 2 : 4);
            GpuProgramParameters vertexParams, pixelParams;
            device->RegisterConstantBuffer(980, 64);
            vertexParams.AddMatrixParam("glstate_matrix_mvp", 981, 0, 0, 4, 4, vertexParams.AddConstantBuffer(980, 0, 64), nullptr);
            // The pixel parameters consist of this texture alone, so unlike in TexturedPrograms
            // the packed values start with the texture entry and have no 16 bytes of coordinate in
            // front.
            pixelParams.AddTextureParam(982, 0, 0, kTexDim2D, nullptr);

            const uint32_t red = D3D11Rgba(255, 0, 0, 255), green = D3D11Rgba(0, 255, 0, 255), blue = D3D11Rgba(0, 0, 255, 255),
                           white = D3D11Rgba(255, 255, 255, 255);
            const std::vector<uint8_t> checker = Rgba({red, green, blue, white});
            device->UploadTexture2D(4150, kTexDim2D, checker.data(), int(checker.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                                    kTexColorSpaceLinear);
            SetSampling(*device, 4150, kTexFilterNearest, kTexWrapClamp);

            // Position and coordinate per corner; two triangles by index.
            const std::vector<float> corners = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0};
            VertexBuffer* vertices = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, int(corners.size() * 4), corners.data(), 0);
            // The triangles 0-1-2 and 0-2-3 share the diagonal from the bottom left to the top
            // right corner. They need just four vertices, which is the vertexCount given to the
            // range.
            const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
            IndexBuffer* indexBuffer = device->CreateIndexBuffer();
            device->UpdateIndexBuffer(indexBuffer, kGfxBufferModeStatic, 0, sizeof(indices), indices, 0);
            VertexChannelsLayout layout = {};
            layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
            layout.channels[3] = {0, 12, kChannelFormatFloat, 2};

            const GfxTextureParam texture = {0, 0, 4150};
            const uint8_t* packed = reinterpret_cast<const uint8_t*>(&texture);
            GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
            const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
            const uint8_t* buffers[kShaderTypeCount] = {nullptr, packed, packed};
            device->SetShadersThreadable(programs, params, buffers);
            const VertexStreamSource stream = {vertices, 20};
            DrawBuffersRange range = {};
            range.topology = kPrimitiveTriangles;
            range.indexCount = 6;
            range.vertexCount = 4;
            device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, device->GetVertexDeclaration(layout), ChannelAssigns());
            // Each texel covers 8 x 8 pixels. Red lies in the first triangle and white in the
            // second, while the centres for green, (12.5, 3.5), and blue, (3.5, 12.5), both sum to
            // 16 and so fall exactly on the shared diagonal. They would stay black, the clear
            // colour, if neither triangle claimed the edge.
            ExpectD3D11Pixels(target, {{3, 3, red}, {12, 3, green}, {3, 12, blue}, {12, 12, white}},
                              std::string("d3d11-scene") + row.option);

            device->DeleteVertexBuffer(vertices);
            device->DeleteIndexBuffer(indexBuffer);
            device->DeleteTexture(4150);
            device->DestroyRenderSurface(target);
        }
        VELKA_DELETE(device, kMemGfxDevice);
        SetD3DTestArguments({});
    }
}

// A render texture has two roles, as a target and as a texture, and must not hold both at once.
// The test clears it, samples it into a second target, then makes it the target again and finally
// destroys it while it is bound.
TEST_F(D3D11TextureTest, ARenderTextureIsSampledAndLeavesTheSlotsWhenDrawnToOrDestroyed)
{
    const TextureID id = 4160;
    RenderSurfaceHandle source;
    // A texture id other than 0 makes the device register a record for the surface, which lets
    // shaders find it as a texture.
    m_Device->CreateRenderColorSurface(&source, id, 4, 4, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0);
    ASSERT_TRUE(source.IsValid());
    D3D11TextureRecord* record = FindD3D11TextureRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource, static_cast<D3D11ColorSurface*>(source.object)->resource);
    // The surface owns the resource and the record merely refers to it, so destroying the record
    // must not release it a second time.
    EXPECT_FALSE(record->owned);
    GfxRenderTargetSetup setup = {};
    setup.color[0] = source;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(kGfxClearColor, colour, 1.0f, 0);

    // Drawn from into another target.
    RenderSurfaceHandle target;
    // Switching to another target comes first, as the source could not be bound for reading while
    // it is still being drawn to.
    BindD3D11TestTarget(*m_Device, 8, target);
    TexturedPrograms programs(*m_Device, kTexturedVertex, kSample2DPixel, kTexDim2D);
    SetSampling(*m_Device, id, kTexFilterNearest, kTexWrapClamp);
    programs.Draw(*m_Device, id);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), id);
    // The clear colour in 8 bits: 0.25 * 255 = 63.75 gives 64, 0.5 * 255 = 127.5 gives 128 and
    // 0.75 * 255 = 191.25 gives 191.
    ExpectD3D11Pixels(target, {{3, 3, D3D11Rgba(64, 128, 191, 255)}}, "d3d11-render-texture-sampled");

    // Drawing to it again takes it out of the slot; destroying it forgets it.
    m_Device->SetRenderTargets(setup);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), 0u);
    // Binds the texture once more, so that the destruction below meets an occupied slot and the 0
    // read afterwards means something.
    BindD3D11TestTarget(*m_Device, 8, target);
    programs.Draw(*m_Device, id);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), id);
    m_Device->DestroyRenderSurface(source);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 0), 0u);
    EXPECT_EQ(FindD3D11TextureRecord(id), nullptr);
    m_Device->DestroyRenderSurface(target);
}

// The textures and views are created here in the role of a plug-in. The device may use them under
// an id, but all of its own references must be gone once that id is deleted.
TEST_F(D3D11TextureTest, APluginsTextureIsRegisteredAndSwappedWithoutBeingOwned)
{
    ID3D11Device* device = GetD3D11Device();
    D3D11_TEXTURE2D_DESC desc = {2, 2, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    ID3D11Texture2D* textures[2] = {};
    ID3D11ShaderResourceView* views[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &textures[i]), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(textures[i], nullptr, &views[i]), S_OK);
    }
    const TextureID id = 4170;
    // The native pointer passed in is the shader resource view; the record's texture is obtained
    // from that view, as the checks below show.
    m_Device->RegisterNativeTexture(id, reinterpret_cast<intptr_t>(views[0]), kTexDim2D);
    D3D11TextureRecord* record = FindD3D11TextureRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->srv, views[0]);
    EXPECT_EQ(record->resource, static_cast<ID3D11Resource*>(textures[0]));
    EXPECT_FALSE(record->owned);
    m_Device->UpdateNativeTexture(id, reinterpret_cast<intptr_t>(views[1]));
    // The record stays at the same address and just its contents change, so a pointer to it
    // remains usable across the swap.
    EXPECT_EQ(FindD3D11TextureRecord(id), record);
    EXPECT_EQ(record->srv, views[1]);
    EXPECT_EQ(record->resource, static_cast<ID3D11Resource*>(textures[1]));
    m_Device->DeleteTexture(id);
    EXPECT_EQ(FindD3D11TextureRecord(id), nullptr);
    // The plug-in's references are still the only ones: one each.
    for (int i = 0; i < 2; ++i)
    {
        // COM has no call that reads a reference count, so one is added and released again to see
        // what Release returns. A result of 1 means that the reference from creation is the last;
        // the second Release gives that one up. The view goes first, so any hold it has on the
        // texture is gone before the texture is counted.
        views[i]->AddRef();
        EXPECT_EQ(views[i]->Release(), 1u);
        views[i]->Release();
        textures[i]->AddRef();
        EXPECT_EQ(textures[i]->Release(), 1u);
        textures[i]->Release();
    }
}

// The texture keeps its 2 x 2 size when 8 x 8 pixels arrive for it. All 16 bytes must change from
// 0x10 to 0xE0, and the copy must be cut to the old size, as a larger region would not fit the
// destination. The source is uniform, so the test does not fix which part of it is taken.
TEST_F(D3D11TextureTest, AReuploadLargerThanTheOldTextureWritesOnlyWhatFits)
{
    const TextureID id = 4180;
    const std::vector<uint8_t> small(2 * 2 * 4, 0x10);
    m_Device->UploadTexture2D(id, kTexDim2D, small.data(), int(small.size()), 2, 2, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    std::vector<uint8_t> large(8 * 8 * 4, 0xE0);
    m_Device->UploadTexture2D(id, kTexDim2D, large.data(), int(large.size()), 8, 8, kTexRGBA32, 1, 0, TextureUsageMode(0),
                              kTexColorSpaceLinear);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadD3D11Pixels(FindD3D11TextureRecord(id)->resource, width, height);
    ASSERT_EQ(width, 2);
    ASSERT_EQ(height, 2);
    for (uint8_t value : pixels)
        EXPECT_EQ(value, 0xE0);
    m_Device->DeleteTexture(id);
}

TEST_F(D3D11TextureTest, ASmallDXT1LevelGoesUpThroughALargerStagingTexture)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    // Samples level 1 at a fixed coordinate, so it needs no interpolated input and works with the
    // position-only vertex program.
    const std::string lodOne = "ps_4_0\n"
                               "output SV_Target 0 TARGET float o0 xyzw\n"
                               "dcl_sampler s0, mode_default\n"
                               "dcl_resource_texture2d (float,float,float,float) t0\n"
                               "dcl_output o0.xyzw\n"
                               "sample_l o0.xyzw, l(0.5, 0.5, 0.0, 0.0), t0.xyzw, s0, l(1.0)\n"
                               "ret\n";
    TexturedPrograms programs(*m_Device, kD3D11FullScreenVertex, lodOne, kTexDim2D);
    // Level 0 (4 x 4) all red, level 1 (2 x 2) all blue: index 0 everywhere.
    const uint16_t red = 0xF800, blue = 0x001F;
    // Two blocks of 8 bytes, one per level: a 2 x 2 level still takes up a whole block. The index
    // bytes are zero, so each texel shows the block's first colour.
    const uint8_t data[16] = {uint8_t(red), uint8_t(red >> 8), 0, 0, 0, 0, 0, 0, uint8_t(blue), uint8_t(blue >> 8), 0, 0, 0, 0, 0, 0};
    const size_t staging = m_Device->GetTextureManager().GetStagingTextureCount();
    // Level 1 is the case {2, 2} to {4, 4, 2, 1} of the staging shape test: its block is written
    // to level 1 of a two-level 4 x 4 staging texture. Level 0 fits a one-level texture of the
    // same size, and the two cannot share because their level counts differ.
    m_Device->UploadTexture2D(4190, kTexDim2D, data, 16, 4, 4, kTexFormatDXT1, 2, 0, TextureUsageMode(0), kTexColorSpaceLinear);
    // One 4 x 4 staging texture of one level and one of two.
    EXPECT_EQ(m_Device->GetTextureManager().GetStagingTextureCount(), staging + 2);
    m_Device->SetTextureParams(4190, kTexDim2D, kTexFilterTrilinear, kTexWrapClamp, 0, 0.0f, true, kTexColorSpaceLinear);
    programs.Draw(*m_Device, 4190);
    // The requested level is exactly 1.0, so even trilinear filtering mixes in nothing of level 0.
    // Any red here would mean that the small level was not written or not read.
    ExpectD3D11Pixels(target, {{1, 1, From565(blue)}}, "d3d11-dxt1-level1");
    m_Device->DeleteTexture(4190);
    m_Device->DestroyRenderSurface(target);
}
