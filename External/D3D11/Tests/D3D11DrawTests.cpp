// Drawing through the Direct3D 11 layer on lavapipe with programs made by
// the project's assembler: a triangle read back through a staging texture,
// a thousand draws each reading its own discard map of one constant buffer,
// the checks of shader containers and input layouts, and queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/D3D11/Tests/D3D11TestDevice.h"
#include "External/D3D12/ComRef.h"
#include "External/D3D12/TestSupport/D3D12TestPrograms.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// Writes cb0[0] as the colour.
constexpr const char* kConstantColourPixelProgram = R"(ps_4_0
output SV_Target 0 TARGET float o0 xyzw
dcl_constantbuffer cb0[1], immediateIndexed
dcl_output o0.xyzw
mov o0.xyzw, cb0[0].xyzw
ret
)";

std::vector<uint8_t> Assemble(const char* source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    return shader.container;
}

struct Vertex
{
    float x, y, z, w;
};
// One triangle over the whole viewport.
const Vertex kCovering[] = {{-1, -1, 0, 1}, {-1, 3, 0, 1}, {3, -1, 0, 1}};

class D3D11DrawTest : public ::testing::Test
{
protected:
    static constexpr UINT kWidth = 40;
    static constexpr UINT kHeight = 25;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CreateLavapipeTestDevice(m_Device, m_Context));
        m_VertexCode = Assemble(kTestPassThroughVertexProgram);
        ASSERT_EQ(m_Device->CreateVertexShader(m_VertexCode.data(), m_VertexCode.size(), nullptr, &m_VertexShader.p), S_OK);
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ASSERT_EQ(m_Device->CreateInputLayout(&element, 1, m_VertexCode.data(), m_VertexCode.size(), &m_Layout.p), S_OK);
        D3D11_BUFFER_DESC vertexDesc = {sizeof(kCovering), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA vertices = {kCovering, 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&vertexDesc, &vertices, &m_Vertices.p), S_OK);
        D3D11_TEXTURE2D_DESC targetDesc = {
            kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ASSERT_EQ(m_Device->CreateTexture2D(&targetDesc, nullptr, &m_Target.p), S_OK);
        ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target.p, nullptr, &m_Rtv.p), S_OK);
    }

    // The input assembler, the vertex program and the target bound; the
    // rasterizer left at its defaults.
    void BindCommon()
    {
        const UINT stride = sizeof(Vertex);
        const UINT offset = 0;
        m_Context->IASetInputLayout(m_Layout.p);
        m_Context->IASetVertexBuffers(0, 1, &m_Vertices.p, &stride, &offset);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_Context->VSSetShader(m_VertexShader.p, nullptr, 0);
        m_Context->OMSetRenderTargets(1, &m_Rtv.p, nullptr);
        SetViewport(0, 0, float(kWidth), float(kHeight));
    }
    void SetViewport(float x, float y, float width, float height)
    {
        const D3D11_VIEWPORT viewport = {x, y, width, height, 0, 1};
        m_Context->RSSetViewports(1, &viewport);
    }

    std::vector<uint32_t> ReadTarget()
    {
        D3D11_TEXTURE2D_DESC desc = {
            kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ComRef<ID3D11Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging.p), S_OK);
        if (staging.p == nullptr)
            return {};
        m_Context->CopyResource(staging.p, m_Target.p);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData == nullptr)
            return {};
        std::vector<uint32_t> texels(kWidth * kHeight);
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&texels[y * kWidth], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, kWidth * 4);
        m_Context->Unmap(staging.p, 0);
        return texels;
    }

    ComRef<ID3D11Device> m_Device;
    ComRef<ID3D11DeviceContext> m_Context;
    std::vector<uint8_t> m_VertexCode;
    ComRef<ID3D11VertexShader> m_VertexShader;
    ComRef<ID3D11InputLayout> m_Layout;
    ComRef<ID3D11Buffer> m_Vertices;
    ComRef<ID3D11Texture2D> m_Target;
    ComRef<ID3D11RenderTargetView> m_Rtv;
};
} // namespace

TEST_F(D3D11DrawTest, ATriangleDrawnWithAssembledProgramsReadsBackThroughAStagingTexture)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    const float clear[4] = {0, 0, 1, 1};
    m_Context->ClearRenderTargetView(m_Rtv.p, clear);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    // Only the left half of the target is in the viewport.
    SetViewport(0, 0, float(kWidth / 2), float(kHeight));
    // The objects may go: the context's bindings keep them for the draw.
    pixelShader.Reset();
    m_Context->Draw(3, 0);
    std::vector<uint32_t> texels = ReadTarget();
    ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
            ASSERT_EQ(texels[y * kWidth + x], x < kWidth / 2 ? 0xff0033ffu : 0xffff0000u) << x << "," << y;
}

// Each draw covers one pixel and reads the colour of its own discard map:
// a map that reused memory a recorded draw still reads would change that
// draw's pixel.
TEST_F(D3D11DrawTest, AThousandDiscardMapsOfOneBufferEachDrawnKeepEveryPixel)
{
    const std::vector<uint8_t> pixelCode = Assemble(kConstantColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    D3D11_BUFFER_DESC constantDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> constants;
    ASSERT_EQ(m_Device->CreateBuffer(&constantDesc, nullptr, &constants.p), S_OK);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    m_Context->PSSetConstantBuffers(0, 1, &constants.p);
    constexpr UINT kDraws = kWidth * kHeight;
    static_assert(kDraws == 1000);
    auto expectedTexel = [](UINT i) { return 0xff800000u | (i >> 8) << 8 | (i & 0xff); };
    for (UINT i = 0; i < kDraws; ++i)
    {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        ASSERT_EQ(m_Context->Map(constants.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        const float colour[4] = {float(i & 0xff) / 255.0f, float(i >> 8) / 255.0f, 128.0f / 255.0f, 1.0f};
        std::memcpy(mapped.pData, colour, sizeof(colour));
        m_Context->Unmap(constants.p, 0);
        SetViewport(float(i % kWidth), float(i / kWidth), 1, 1);
        m_Context->Draw(3, 0);
    }
    std::vector<uint32_t> texels = ReadTarget();
    ASSERT_EQ(texels.size(), size_t(kDraws));
    for (UINT i = 0; i < kDraws; ++i)
        ASSERT_EQ(texels[i], expectedTexel(i)) << "draw " << i;
}

TEST_F(D3D11DrawTest, DamagedOrMisplacedContainersAreRefused)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ASSERT_FALSE(pixelCode.empty());
    std::vector<uint8_t> damaged = pixelCode;
    damaged[damaged.size() - 5] ^= 0x01; // a program token; the checksum no longer matches
    std::vector<uint8_t> damagedHeader = pixelCode;
    damagedHeader[7] ^= 0x80; // the checksum itself
    std::vector<uint8_t> truncated(pixelCode.begin(), pixelCode.begin() + 24);
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* code;
        HRESULT expected;
    };
    const Case cases[] = {
        {"intact", &pixelCode, S_OK},
        {"damaged program", &damaged, E_INVALIDARG},
        {"damaged checksum", &damagedHeader, E_INVALIDARG},
        {"truncated", &truncated, E_INVALIDARG},
        {"a vertex program", &m_VertexCode, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComRef<ID3D11PixelShader> shader;
        EXPECT_EQ(m_Device->CreatePixelShader(c.code->data(), c.code->size(), nullptr, &shader.p), c.expected);
        EXPECT_EQ(shader.p != nullptr, c.expected == S_OK);
    }
}

// The vertex program reads POSITION: a layout without it is refused, one
// with elements the program does not read is not.
TEST_F(D3D11DrawTest, InputLayoutsAreCheckedAgainstTheVertexProgramsSignature)
{
    const D3D11_INPUT_ELEMENT_DESC position = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    const D3D11_INPUT_ELEMENT_DESC lowerCase = {"position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    const D3D11_INPUT_ELEMENT_DESC otherIndex = {"POSITION", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    const D3D11_INPUT_ELEMENT_DESC texcoord = {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0};
    struct Case
    {
        const char* name;
        std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
        HRESULT expected;
    };
    const Case cases[] = {
        {"the signature's semantic", {position}, S_OK},
        {"its name in another case", {lowerCase}, S_OK},
        {"and one the program does not read", {position, texcoord}, S_OK},
        {"only a semantic the signature lacks", {texcoord}, E_INVALIDARG},
        {"the semantic at another index", {otherIndex}, E_INVALIDARG},
        {"no elements", {}, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComRef<ID3D11InputLayout> layout;
        EXPECT_EQ(
            m_Device->CreateInputLayout(c.elements.data(), UINT(c.elements.size()), m_VertexCode.data(), m_VertexCode.size(), &layout.p),
            c.expected);
        EXPECT_EQ(layout.p != nullptr, c.expected == S_OK);
    }
}

TEST_F(D3D11DrawTest, QueriesAnswerOnceTheGpuIsDone)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    ComRef<ID3D11Query> event, occlusion, before, after, disjoint;
    const D3D11_QUERY_DESC eventDesc = {D3D11_QUERY_EVENT, 0}, occlusionDesc = {D3D11_QUERY_OCCLUSION, 0},
                           timestampDesc = {D3D11_QUERY_TIMESTAMP, 0}, disjointDesc = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};
    ASSERT_EQ(m_Device->CreateQuery(&eventDesc, &event.p), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&occlusionDesc, &occlusion.p), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&timestampDesc, &before.p), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&timestampDesc, &after.p), S_OK);
    ASSERT_EQ(m_Device->CreateQuery(&disjointDesc, &disjoint.p), S_OK);
    BOOL done = FALSE;
    // Not ended yet.
    EXPECT_EQ(m_Context->GetData(event.p, &done, sizeof(done), 0), DXGI_ERROR_INVALID_CALL);

    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    // A 10 x 5 viewport: 50 samples pass.
    SetViewport(3, 4, 10, 5);
    m_Context->Begin(disjoint.p);
    m_Context->End(before.p);
    m_Context->Begin(occlusion.p);
    m_Context->Draw(3, 0);
    m_Context->End(occlusion.p);
    m_Context->End(after.p);
    m_Context->End(disjoint.p);
    m_Context->End(event.p);

    // Without a flush the work may stay recorded; the first GetData that
    // may flush submits it.
    ASSERT_TRUE(WaitUntil([&] { return m_Context->GetData(event.p, &done, sizeof(done), 0) == S_OK; }));
    EXPECT_EQ(done, TRUE);
    UINT64 samples = 0;
    ASSERT_EQ(m_Context->GetData(occlusion.p, &samples, sizeof(samples), 0), S_OK);
    EXPECT_EQ(samples, 50u);
    UINT64 first = 0, second = 0;
    ASSERT_EQ(m_Context->GetData(before.p, &first, sizeof(first), 0), S_OK);
    ASSERT_EQ(m_Context->GetData(after.p, &second, sizeof(second), 0), S_OK);
    EXPECT_LE(first, second);
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT interval = {};
    ASSERT_EQ(m_Context->GetData(disjoint.p, &interval, sizeof(interval), 0), S_OK);
    EXPECT_GT(interval.Frequency, 0u);
    EXPECT_EQ(interval.Disjoint, FALSE);
    // A size that is not the query's is refused.
    EXPECT_EQ(m_Context->GetData(occlusion.p, &samples, 4, 0), E_INVALIDARG);
}

// A compute program writes every texel of a 2D texture through its
// unordered-access view; a second dispatch over the same view adds to the
// first one's result, so the two must run in order.
TEST_F(D3D11DrawTest, ComputeProgramsWriteThroughUnorderedAccessViewsInOrder)
{
    const std::vector<uint8_t> store = Assemble(R"(cs_5_0
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_input vThreadID.xy
dcl_thread_group 8, 8, 1
store_uav_typed u0.xyzw, vThreadID.xyyy, l(0.25, 0.5, 0.0, 1.0)
ret
)");
    const std::vector<uint8_t> add = Assemble(R"(cs_5_0
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_input vThreadID.xy
dcl_temps 1
dcl_thread_group 8, 8, 1
ld_uav_typed r0.xyzw, vThreadID.xyyy, u0.xyzw
add r0.xyzw, r0.xyzw, l(0.0, 0.0, 0.75, 0.0)
store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw
ret
)");
    ComRef<ID3D11ComputeShader> storeShader, addShader;
    ASSERT_EQ(m_Device->CreateComputeShader(store.data(), store.size(), nullptr, &storeShader.p), S_OK);
    ASSERT_EQ(m_Device->CreateComputeShader(add.data(), add.size(), nullptr, &addShader.p), S_OK);
    D3D11_TEXTURE2D_DESC desc = {16, 16, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS,
                                 0,  0};
    ComRef<ID3D11Texture2D> texture;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
    ComRef<ID3D11UnorderedAccessView> uav;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(texture.p, nullptr, &uav.p), S_OK);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav.p, nullptr);
    m_Context->CSSetShader(storeShader.p, nullptr, 0);
    m_Context->Dispatch(2, 2, 1);
    m_Context->CSSetShader(addShader.p, nullptr, 0);
    m_Context->Dispatch(2, 2, 1);

    ComRef<ID3D11Texture2D> staging;
    ASSERT_NO_FATAL_FAILURE(CopyToReadableStaging(m_Device.p, m_Context.p, texture.p, desc, staging));
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    const float expected[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
        {
            float texel[4];
            std::memcpy(texel, static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 16, 16);
            ASSERT_EQ(std::memcmp(texel, expected, 16), 0) << x << "," << y << ": " << texel[0] << " " << texel[1] << " " << texel[2];
        }
    m_Context->Unmap(staging.p, 0);
}

TEST_F(D3D11DrawTest, AMultisampledTargetResolvesIntoOneSample)
{
    UINT levels = 0;
    ASSERT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    ASSERT_GT(levels, 0u);
    D3D11_TEXTURE2D_DESC desc = {kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
                                 0,      0};
    ComRef<ID3D11Texture2D> multisampled;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &multisampled.p), S_OK);
    ComRef<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(m_Device->CreateRenderTargetView(multisampled.p, nullptr, &rtv.p), S_OK);
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Context->ClearRenderTargetView(rtv.p, colour);
    m_Context->ResolveSubresource(m_Target.p, 0, multisampled.p, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    for (uint32_t texel : ReadTarget())
        ASSERT_EQ(texel, 0xff996633u);
}

// Each level below the first is the average of the 2 x 2 texels above it.
TEST_F(D3D11DrawTest, GenerateMipsAveragesEachLevelFromTheOneAbove)
{
    D3D11_TEXTURE2D_DESC desc = {4,
                                 4,
                                 3,
                                 1,
                                 DXGI_FORMAT_R8G8B8A8_UNORM,
                                 {1, 0},
                                 D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                 0,
                                 D3D11_RESOURCE_MISC_GENERATE_MIPS};
    ComRef<ID3D11Texture2D> texture;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
    // Red steps through 0x00, 0x40, 0x80, 0xc0 inside each 2 x 2 block;
    // green is the block's own value.
    uint32_t level0[16];
    const uint32_t reds[4] = {0x00, 0x40, 0x80, 0xc0};
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            const uint32_t green = (x / 2) * 0x40 + (y / 2) * 0x80;
            level0[y * 4 + x] = 0xff000000u | green << 8 | reds[(y % 2) * 2 + x % 2];
        }
    m_Context->UpdateSubresource(texture.p, 0, nullptr, level0, 16, 0);
    ComRef<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture.p, nullptr, &srv.p), S_OK);
    m_Context->GenerateMips(srv.p);

    auto readLevel = [&](UINT mip, UINT size) {
        D3D11_TEXTURE2D_DESC stagingDesc = {
            size, size, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ComRef<ID3D11Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(&stagingDesc, nullptr, &staging.p), S_OK);
        std::vector<uint32_t> texels(size * size);
        if (staging.p == nullptr)
            return texels;
        m_Context->CopySubresourceRegion(staging.p, 0, 0, 0, 0, texture.p, mip, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        for (UINT y = 0; y < size && mapped.pData != nullptr; ++y)
            std::memcpy(&texels[y * size], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, size * 4);
        m_Context->Unmap(staging.p, 0);
        return texels;
    };
    auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int a = int((actual >> shift) & 0xff), e = int((expected >> shift) & 0xff);
            if (a - e > 1 || e - a > 1)
                return false;
        }
        return true;
    };
    const std::vector<uint32_t> level1 = readLevel(1, 2);
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 2; ++x)
        {
            const uint32_t expected = 0xff000000u | (x * 0x40 + y * 0x80) << 8 | 0x60;
            EXPECT_TRUE(near(level1[y * 2 + x], expected)) << std::hex << level1[y * 2 + x] << " at " << x << "," << y;
        }
    const std::vector<uint32_t> level2 = readLevel(2, 1);
    EXPECT_TRUE(near(level2[0], 0xff006060u)) << std::hex << level2[0];
}

// A structured buffer read through its shader-resource view by a compute
// program that copies each element into a typed buffer.
TEST_F(D3D11DrawTest, StructuredBufferViewsAreReadByPrograms)
{
    const std::vector<uint8_t> copy = Assemble(R"(cs_5_0
dcl_resource_structured t0, 16
dcl_uav_typed_buffer (float,float,float,float) u0
dcl_input vThreadID.x
dcl_temps 1
dcl_thread_group 8, 1, 1
ld_structured r0.xyzw, vThreadID.x, l(0), t0.xyzw
store_uav_typed u0.xyzw, vThreadID.xxxx, r0.xyzw
ret
)");
    ComRef<ID3D11ComputeShader> shader;
    ASSERT_EQ(m_Device->CreateComputeShader(copy.data(), copy.size(), nullptr, &shader.p), S_OK);
    constexpr UINT kElements = 16;
    std::vector<float> values(kElements * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.5f;
    D3D11_BUFFER_DESC inputDesc = {
        kElements * 16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    D3D11_SUBRESOURCE_DATA data = {values.data(), 0, 0};
    ComRef<ID3D11Buffer> input;
    ASSERT_EQ(m_Device->CreateBuffer(&inputDesc, &data, &input.p), S_OK);
    ComRef<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(m_Device->CreateShaderResourceView(input.p, nullptr, &srv.p), S_OK);
    D3D11_BUFFER_DESC outputDesc = {kElements * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0, 0};
    ComRef<ID3D11Buffer> output;
    ASSERT_EQ(m_Device->CreateBuffer(&outputDesc, nullptr, &output.p), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc = {};
    uavDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    uavDesc.Buffer = {0, kElements, 0};
    ComRef<ID3D11UnorderedAccessView> uav;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(output.p, &uavDesc, &uav.p), S_OK);
    m_Context->CSSetShader(shader.p, nullptr, 0);
    m_Context->CSSetShaderResources(0, 1, &srv.p);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav.p, nullptr);
    m_Context->Dispatch(kElements / 8, 1, 1);
    D3D11_BUFFER_DESC stagingDesc = {kElements * 16, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ComRef<ID3D11Buffer> staging;
    ASSERT_EQ(m_Device->CreateBuffer(&stagingDesc, nullptr, &staging.p), S_OK);
    m_Context->CopyResource(staging.p, output.p);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    EXPECT_EQ(std::memcmp(mapped.pData, values.data(), kElements * 16), 0);
    m_Context->Unmap(staging.p, 0);

    // A dynamic buffer's memory moves with each discard: no view of it; a
    // raw view needs the buffer's raw flag.
    D3D11_BUFFER_DESC dynamicDesc = {
        kElements * 16, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    ComRef<ID3D11Buffer> dynamic;
    ASSERT_EQ(m_Device->CreateBuffer(&dynamicDesc, nullptr, &dynamic.p), S_OK);
    ComRef<ID3D11ShaderResourceView> refused;
    EXPECT_EQ(m_Device->CreateShaderResourceView(dynamic.p, nullptr, &refused.p), E_INVALIDARG);
    D3D11_BUFFER_DESC plainDesc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0};
    ComRef<ID3D11Buffer> plain;
    ASSERT_EQ(m_Device->CreateBuffer(&plainDesc, nullptr, &plain.p), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC rawDesc = {};
    rawDesc.Format = DXGI_FORMAT_R32_TYPELESS;
    rawDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    rawDesc.BufferEx = {0, 16, D3D11_BUFFEREX_SRV_FLAG_RAW};
    EXPECT_EQ(m_Device->CreateShaderResourceView(plain.p, &rawDesc, &refused.p), E_INVALIDARG);
}
