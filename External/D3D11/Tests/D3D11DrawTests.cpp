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

// Returns the shader container whether or not assembly worked. A failed EXPECT does not stop the
// test, so the assembler's message is printed and the device call that receives the bytes fails
// afterwards. ASSERT could not be used here because it needs a function returning void.
std::vector<uint8_t> Assemble(const char* source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    return shader.container;
}

// Sixteen bytes with no padding, which is what the R32G32B32A32_FLOAT POSITION elements at offset
// 0 read. Its size is also the stride passed to IASetVertexBuffers, so a new member changes the
// stride of the draws here and in the stream-output fixture.
struct Vertex
{
    float x, y, z, w;
};
// One triangle over the whole viewport.
const Vertex kCovering[] = {{-1, -1, 0, 1}, {-1, 3, 0, 1}, {3, -1, 0, 1}};

// Holds a device, its immediate context, a pass-through vertex program and a 40 x 25 RGBA8 target.
// A drawing test usually calls BindCommon, sets its own pixel shader, draws, and compares the
// packed texels from ReadTarget. Tests that need other resources create them locally on the same
// device.
class D3D11DrawTest : public ::testing::Test
{
protected:
    // 40 times 25 is 1000, the draw count that the discard-map test asserts at compile time, so
    // neither side can change alone. A packed row is 160 bytes, which a mapped texture's row pitch
    // may exceed.
    static constexpr UINT kWidth = 40;
    static constexpr UINT kHeight = 25;

    void SetUp() override
    {
        // A fatal failure inside a helper only leaves the helper. This wrapper makes SetUp return
        // as well, so nothing below calls through a device that was not created.
        ASSERT_NO_FATAL_FAILURE(CreateLavapipeTestDevice(m_Device, m_Context));
        // Kept as a member because the bytes are needed after the shader exists: layouts are
        // checked against their signature, and another test passes them as a container of the
        // wrong stage.
        m_VertexCode = Assemble(kTestPassThroughVertexProgram);
        ASSERT_EQ(m_Device->CreateVertexShader(m_VertexCode.data(), m_VertexCode.size(), nullptr, &m_VertexShader.p), S_OK);
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ASSERT_EQ(m_Device->CreateInputLayout(&element, 1, m_VertexCode.data(), m_VertexCode.size(), &m_Layout.p), S_OK);
        // An immutable buffer can't be written after creation, so its contents must come with
        // CreateBuffer. The corners (-1,-1), (-1,3), (3,-1) run clockwise, which the default
        // rasterizer state takes as front-facing, and the long edge passes through (1,1), so the
        // whole clip square is covered.
        D3D11_BUFFER_DESC vertexDesc = {sizeof(kCovering), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA vertices = {kCovering, 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&vertexDesc, &vertices, &m_Vertices.p), S_OK);
        // One mip, one slice, one sample, default usage and no CPU access: the texels can only be
        // read by copying them into a staging texture first, as ReadTarget does.
        D3D11_TEXTURE2D_DESC targetDesc = {
            kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ASSERT_EQ(m_Device->CreateTexture2D(&targetDesc, nullptr, &m_Target.p), S_OK);
        ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target.p, nullptr, &m_Rtv.p), S_OK);
    }

    // The input assembler, the vertex program and the target bound; the
    // rasterizer left at its defaults.
    void BindCommon()
    {
        // Binds no pixel shader: callers set their own, before or after this call.
        const UINT stride = sizeof(Vertex);
        const UINT offset = 0;
        m_Context->IASetInputLayout(m_Layout.p);
        m_Context->IASetVertexBuffers(0, 1, &m_Vertices.p, &stride, &offset);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_Context->VSSetShader(m_VertexShader.p, nullptr, 0);
        m_Context->OMSetRenderTargets(1, &m_Rtv.p, nullptr);
        // Resets the viewport to the whole target, so a test that wants a smaller one has to call
        // SetViewport after BindCommon, not before it.
        SetViewport(0, 0, float(kWidth), float(kHeight));
    }
    void SetViewport(float x, float y, float width, float height)
    {
        // The last two values are the depth range 0 to 1. The triangle fills whatever viewport is
        // set, so the rectangle given here decides exactly which pixels a draw touches.
        const D3D11_VIEWPORT viewport = {x, y, width, height, 0, 1};
        m_Context->RSSetViewports(1, &viewport);
    }

    // Copies the target into a fresh staging texture, maps it and packs the rows without padding,
    // so texel (x, y) is at y * kWidth + x. A failed creation or map records a failure and returns
    // an empty vector, which is why callers check the size before indexing.
    std::vector<uint32_t> ReadTarget()
    {
        // Size, format, mip count and sample count repeat those of m_Target because CopyResource
        // needs matching resources. Only usage, bind flags and CPU access differ.
        D3D11_TEXTURE2D_DESC desc = {
            kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ComRef<ID3D11Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &staging.p), S_OK);
        if (staging.p == nullptr)
            return {};
        m_Context->CopyResource(staging.p, m_Target.p);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // Without the do-not-wait flag, a read map blocks until the GPU has finished the copy and
        // the draws before it, so callers need no flush or fence of their own.
        EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        if (mapped.pData == nullptr)
            return {};
        std::vector<uint32_t> texels(kWidth * kHeight);
        // Rows are copied one at a time because RowPitch may be larger than the 160 bytes of
        // texels in a row. One memcpy of the whole image would shift the rows after the first by
        // that padding.
        for (UINT y = 0; y < kHeight; ++y)
            std::memcpy(&texels[y * kWidth], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, kWidth * 4);
        m_Context->Unmap(staging.p, 0);
        return texels;
    }

    // Members are destroyed in reverse order of declaration, so the fixture's own references to
    // views, resources and shaders go before those to the context and the device.
    ComRef<ID3D11Device> m_Device;
    ComRef<ID3D11DeviceContext> m_Context;
    std::vector<uint8_t> m_VertexCode;
    ComRef<ID3D11VertexShader> m_VertexShader;
    ComRef<ID3D11InputLayout> m_Layout;
    ComRef<ID3D11Buffer> m_Vertices;
    ComRef<ID3D11Texture2D> m_Target;
    // A view of the whole of m_Target. One test releases and recreates it, so code that uses the
    // fixture should read it when binding and not keep a copy of the pointer.
    ComRef<ID3D11RenderTargetView> m_Rtv;
};
} // namespace

TEST_F(D3D11DrawTest, ATriangleDrawnWithAssembledProgramsReadsBackThroughAStagingTexture)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    // Opaque blue, which reads back as 0xffff0000: red is in the lowest byte and alpha in the
    // highest. It differs from the drawn colour, so pixels outside the viewport can be told from
    // drawn ones.
    const float clear[4] = {0, 0, 1, 1};
    m_Context->ClearRenderTargetView(m_Rtv.p, clear);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    // Only the left half of the target is in the viewport.
    SetViewport(0, 0, float(kWidth / 2), float(kHeight));
    // The objects may go: the context's bindings keep them for the draw.
    pixelShader.Reset();
    // By now the test has dropped its own reference to the pixel shader, so this draw works only
    // if PSSetShader made the context hold one.
    m_Context->Draw(3, 0);
    std::vector<uint32_t> texels = ReadTarget();
    ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
    // Columns 0 to 19 must hold the flat colour, red ff, green 33, blue 00, alpha ff, packed as
    // 0xff0033ff. Columns 20 to 39 must still hold the clear. Checking both halves catches a
    // viewport that is ignored as well as a missing draw.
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
    // Sixteen bytes are one float4, the cb0[0] the program reads, and also the smallest step in
    // constant buffer size. Dynamic usage with CPU write access is what permits the discard maps
    // below.
    D3D11_BUFFER_DESC constantDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> constants;
    ASSERT_EQ(m_Device->CreateBuffer(&constantDesc, nullptr, &constants.p), S_OK);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    // Bound once, before the first map. The loop never binds the buffer again, so each draw has to
    // pick up the memory of the latest discard through this one binding.
    m_Context->PSSetConstantBuffers(0, 1, &constants.p);
    constexpr UINT kDraws = kWidth * kHeight;
    static_assert(kDraws == 1000);
    // Packs the draw's number into red and green over a constant blue of 0x80. Draw 999 is 0x3e7,
    // so red is 0xe7, green is 0x03 and the texel is 0xff8003e7. No two draws share a value, so a
    // wrong pixel also tells which draw's constants it received.
    auto expectedTexel = [](UINT i) { return 0xff800000u | (i >> 8) << 8 | (i & 0xff); };
    for (UINT i = 0; i < kDraws; ++i)
    {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        ASSERT_EQ(m_Context->Map(constants.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        // Dividing by 255 makes each channel land on an exact 8-bit step when stored as UNORM, so
        // the comparison below can ask for equality with no tolerance.
        const float colour[4] = {float(i & 0xff) / 255.0f, float(i >> 8) / 255.0f, 128.0f / 255.0f, 1.0f};
        std::memcpy(mapped.pData, colour, sizeof(colour));
        m_Context->Unmap(constants.p, 0);
        // Draw i owns the pixel at column i % 40 and row i / 40; draw 999 gets (39, 24). As the
        // triangle fills its viewport, the 1 x 1 rectangle limits it to that pixel and no draw
        // hides another's result.
        SetViewport(float(i % kWidth), float(i / kWidth), 1, 1);
        m_Context->Draw(3, 0);
    }
    // Read only after all the draws have been issued, so that memory reused too early has a chance
    // to show in an earlier draw's pixel.
    std::vector<uint32_t> texels = ReadTarget();
    ASSERT_EQ(texels.size(), size_t(kDraws));
    for (UINT i = 0; i < kDraws; ++i)
        ASSERT_EQ(texels[i], expectedTexel(i)) << "draw " << i;
}

TEST_F(D3D11DrawTest, DamagedOrMisplacedContainersAreRefused)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    // Guards the arithmetic below: size() - 5 would wrap around on an empty vector, and begin() +
    // 24 would run past its end.
    ASSERT_FALSE(pixelCode.empty());
    std::vector<uint8_t> damaged = pixelCode;
    damaged[damaged.size() - 5] ^= 0x01; // a program token; the checksum no longer matches
    std::vector<uint8_t> damagedHeader = pixelCode;
    // A DXBC container starts with a four-byte tag followed by a sixteen-byte checksum, bytes 4 to
    // 19. Byte 7 is inside it, so here the program is intact and only the stored checksum
    // disagrees.
    damagedHeader[7] ^= 0x80; // the checksum itself
    // Twenty-four bytes end just before the container's total-size field, so the header itself is
    // incomplete and a reader must check the length before it reads on.
    std::vector<uint8_t> truncated(pixelCode.begin(), pixelCode.begin() + 24);
    struct Case
    {
        const char* name;
        // Points at vectors that outlive the table, one of them the fixture's own vertex code.
        // That last case is an intact container, so it is refused for its stage and not for
        // damage.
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
        // EXPECT and not ASSERT, so one wrong case does not hide those after it; the trace above
        // adds the case's name to any failure.
        EXPECT_EQ(m_Device->CreatePixelShader(c.code->data(), c.code->size(), nullptr, &shader.p), c.expected);
        // A refused creation must also leave the out pointer null, or the caller would hold a
        // reference to a shader it was told does not exist.
        EXPECT_EQ(shader.p != nullptr, c.expected == S_OK);
    }
}

// The vertex program reads POSITION: a layout without it is refused, one
// with elements the program does not read is not.
TEST_F(D3D11DrawTest, InputLayoutsAreCheckedAgainstTheVertexProgramsSignature)
{
    const D3D11_INPUT_ELEMENT_DESC position = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Semantic names compare without regard to case in Direct3D, so this element must match the
    // signature's POSITION.
    const D3D11_INPUT_ELEMENT_DESC lowerCase = {"position", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // The right name with the wrong index: a semantic is the pair of both, so POSITION1 does not
    // feed POSITION0.
    const D3D11_INPUT_ELEMENT_DESC otherIndex = {"POSITION", 1, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
    // Starts at byte 16, right after the four floats of the position, so that the two-element case
    // describes a vertex without overlap.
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
    // The vertex program's container is the same in each case and only the elements vary, so a
    // refusal comes from the match with the signature. The empty case passes a count of 0.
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
    // Three kinds of use: the occlusion and disjoint queries have a Begin and an End, while the
    // event and timestamp queries take only an End, which marks a point in the command stream.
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
    // The disjoint query has to enclose both timestamps, since its frequency and its disjoint flag
    // speak only for timestamps taken between its Begin and End.
    m_Context->Begin(disjoint.p);
    m_Context->End(before.p);
    m_Context->Begin(occlusion.p);
    m_Context->Draw(3, 0);
    m_Context->End(occlusion.p);
    m_Context->End(after.p);
    m_Context->End(disjoint.p);
    // Ended last on purpose: once the GPU has reached this event, the work of the other queries
    // lies behind it, so waiting for this one is enough.
    m_Context->End(event.p);

    // Without a flush the work may stay recorded; the first GetData that
    // may flush submits it.
    ASSERT_TRUE(WaitUntil([&] { return m_Context->GetData(event.p, &done, sizeof(done), 0) == S_OK; }));
    EXPECT_EQ(done, TRUE);
    UINT64 samples = 0;
    // Asked once, without polling, with S_OK expected: the event that followed this query has
    // already been signalled. The timestamp and disjoint queries below rely on the same order.
    ASSERT_EQ(m_Context->GetData(occlusion.p, &samples, sizeof(samples), 0), S_OK);
    // The target has one sample per pixel and no depth buffer is bound, so the count equals the
    // viewport's area, 10 times 5.
    EXPECT_EQ(samples, 50u);
    UINT64 first = 0, second = 0;
    ASSERT_EQ(m_Context->GetData(before.p, &first, sizeof(first), 0), S_OK);
    ASSERT_EQ(m_Context->GetData(after.p, &second, sizeof(second), 0), S_OK);
    // Less or equal, not strictly less, because a draw this small may begin and end within one
    // tick of the timestamp clock.
    EXPECT_LE(first, second);
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT interval = {};
    ASSERT_EQ(m_Context->GetData(disjoint.p, &interval, sizeof(interval), 0), S_OK);
    // The number of ticks per second, by which a caller divides a timestamp difference to get
    // seconds, so zero would be useless.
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
    // Each group covers 8 x 8 texels, so a 2 x 2 dispatch reaches each texel of the 16 x 16
    // texture once. Blue is stored as 0 so that the second program's addition is visible.
    const std::vector<uint8_t> store = Assemble(R"(cs_5_0
dcl_uav_typed_texture2d (float,float,float,float) u0
dcl_input vThreadID.xy
dcl_thread_group 8, 8, 1
store_uav_typed u0.xyzw, vThreadID.xyyy, l(0.25, 0.5, 0.0, 1.0)
ret
)");
    // Reads the texel back from the same view and adds 0.75 to blue only. Its result depends on
    // the first program's store having finished.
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
    // Kept for later: CopyToReadableStaging gets this description along with the texture to read
    // back.
    D3D11_TEXTURE2D_DESC desc = {16, 16, 1, 1, DXGI_FORMAT_R32G32B32A32_FLOAT, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS,
                                 0,  0};
    ComRef<ID3D11Texture2D> texture;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &texture.p), S_OK);
    ComRef<ID3D11UnorderedAccessView> uav;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(texture.p, nullptr, &uav.p), S_OK);
    // Stays bound across both dispatches. Nothing in the calls between them, only a change of
    // shader, announces that the second one reads what the first wrote, so the layer must order
    // them itself.
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav.p, nullptr);
    m_Context->CSSetShader(storeShader.p, nullptr, 0);
    m_Context->Dispatch(2, 2, 1);
    m_Context->CSSetShader(addShader.p, nullptr, 0);
    m_Context->Dispatch(2, 2, 1);

    ComRef<ID3D11Texture2D> staging;
    ASSERT_NO_FATAL_FAILURE(CopyToReadableStaging(m_Device.p, m_Context.p, texture.p, desc, staging));
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    ASSERT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    // The store gives (0.25, 0.5, 0, 1) and the addition makes blue 0.75. If the two ran in the
    // opposite order, the store would come last and blue would be 0. These values are exact in
    // binary floating point, so comparing bytes is sound.
    const float expected[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
        {
            float texel[4];
            // A texel is four floats, 16 bytes, so x * 16 steps along a row while the mapped
            // RowPitch steps between rows.
            std::memcpy(texel, static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch + x * 16, 16);
            ASSERT_EQ(std::memcmp(texel, expected, 16), 0) << x << "," << y << ": " << texel[0] << " " << texel[1] << " " << texel[2];
        }
    m_Context->Unmap(staging.p, 0);
}

TEST_F(D3D11DrawTest, AMultisampledTargetResolvesIntoOneSample)
{
    UINT levels = 0;
    ASSERT_EQ(m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 4, &levels), S_OK);
    // A quality level count of zero means that the format does not support the sample count. The
    // texture below uses quality 0, which needs at least one level.
    ASSERT_GT(levels, 0u);
    D3D11_TEXTURE2D_DESC desc = {kWidth, kHeight, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
                                 0,      0};
    ComRef<ID3D11Texture2D> multisampled;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &multisampled.p), S_OK);
    ComRef<ID3D11RenderTargetView> rtv;
    ASSERT_EQ(m_Device->CreateRenderTargetView(multisampled.p, nullptr, &rtv.p), S_OK);
    // These are exact 8-bit steps: 0.2 * 255 is 51 (0x33), 0.4 * 255 is 102 (0x66) and 0.6 * 255
    // is 153 (0x99). Packed with alpha on top they read 0xff996633.
    const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    m_Context->ClearRenderTargetView(rtv.p, colour);
    // The clear gives the four samples of a pixel the same value, so their average is that value
    // and the resolve can be checked exactly. Source and destination share the format named here.
    m_Context->ResolveSubresource(m_Target.p, 0, multisampled.p, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    for (uint32_t texel : ReadTarget())
        ASSERT_EQ(texel, 0xff996633u);
}

// Each level below the first is the average of the 2 x 2 texels above it.
TEST_F(D3D11DrawTest, GenerateMipsAveragesEachLevelFromTheOneAbove)
{
    // Three levels, 4 x 4, 2 x 2 and 1 x 1. Direct3D accepts the generate-mips flag only on a
    // texture that can be both a render target and a shader resource, hence the two bind flags.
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
            // Blocks from left to right and top to bottom get 0x00, 0x40, 0x80 and 0xc0. Texel (3,
            // 2) lies in the last block at its second red step, so it becomes 0xff00c040.
            const uint32_t green = (x / 2) * 0x40 + (y / 2) * 0x80;
            level0[y * 4 + x] = 0xff000000u | green << 8 | reds[(y % 2) * 2 + x % 2];
        }
    // Fills level 0 only, with 16 bytes per row of four texels. Levels 1 and 2 get their contents
    // from GenerateMips alone.
    m_Context->UpdateSubresource(texture.p, 0, nullptr, level0, 16, 0);
    ComRef<ID3D11ShaderResourceView> srv;
    ASSERT_EQ(m_Device->CreateShaderResourceView(texture.p, nullptr, &srv.p), S_OK);
    m_Context->GenerateMips(srv.p);

    // Copies one level into a staging texture of the same size. If creation or mapping fails it
    // returns zeros, still size * size of them, so the callers can index the result without
    // checking it.
    auto readLevel = [&](UINT mip, UINT size) {
        D3D11_TEXTURE2D_DESC stagingDesc = {
            size, size, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ComRef<ID3D11Texture2D> staging;
        EXPECT_EQ(m_Device->CreateTexture2D(&stagingDesc, nullptr, &staging.p), S_OK);
        std::vector<uint32_t> texels(size * size);
        if (staging.p == nullptr)
            return texels;
        // With a single array slice, the subresource index is the mip number itself.
        m_Context->CopySubresourceRegion(staging.p, 0, 0, 0, 0, texture.p, mip, nullptr);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        EXPECT_EQ(m_Context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
        for (UINT y = 0; y < size && mapped.pData != nullptr; ++y)
            std::memcpy(&texels[y * size], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, size * 4);
        m_Context->Unmap(staging.p, 0);
        return texels;
    };
    // Allows each of the four channels to be off by one, because a filter on the GPU may round an
    // average either way. The channels are compared as signed integers so that the differences can
    // go below zero.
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
            // The red average is (0x00 + 0x40 + 0x80 + 0xc0) / 4 = 0x60 in each block, and green
            // is constant inside a block, so it passes through unchanged. Texel (1, 1) is expected
            // to be 0xff00c060.
            const uint32_t expected = 0xff000000u | (x * 0x40 + y * 0x80) << 8 | 0x60;
            EXPECT_TRUE(near(level1[y * 2 + x], expected)) << std::hex << level1[y * 2 + x] << " at " << x << "," << y;
        }
    const std::vector<uint32_t> level2 = readLevel(2, 1);
    // The last level averages the four greens 0x00, 0x40, 0x80 and 0xc0 to 0x60, while red stays
    // 0x60. Sampling level 0 at a single point, or skipping level 1, would be likely to give
    // another value.
    EXPECT_TRUE(near(level2[0], 0xff006060u)) << std::hex << level2[0];
}

// A structured buffer read through its shader-resource view by a compute
// program that copies each element into a typed buffer.
TEST_F(D3D11DrawTest, StructuredBufferViewsAreReadByPrograms)
{
    // Thread n copies element n of the 16-byte structures in t0 to element n of u0, so the output
    // should equal the input byte for byte.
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
    // Sixteen elements of four floats with values 0, 0.5, 1 and so on up to 31.5. They are
    // distinct and exact, so a wrong stride or offset shows up in the byte comparison.
    std::vector<float> values(kElements * 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) * 0.5f;
    D3D11_BUFFER_DESC inputDesc = {
        kElements * 16, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, 16};
    D3D11_SUBRESOURCE_DATA data = {values.data(), 0, 0};
    ComRef<ID3D11Buffer> input;
    ASSERT_EQ(m_Device->CreateBuffer(&inputDesc, &data, &input.p), S_OK);
    ComRef<ID3D11ShaderResourceView> srv;
    // No description is needed: for a structured buffer, the stride given at creation fixes the
    // elements, and a default view covers them all.
    ASSERT_EQ(m_Device->CreateShaderResourceView(input.p, nullptr, &srv.p), S_OK);
    D3D11_BUFFER_DESC outputDesc = {kElements * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0, 0};
    ComRef<ID3D11Buffer> output;
    ASSERT_EQ(m_Device->CreateBuffer(&outputDesc, nullptr, &output.p), S_OK);
    // The output buffer has neither a format nor a structure stride, so a typed view has to name
    // its format and its range: first element 0, sixteen elements, no flags.
    D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc = {};
    uavDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    uavDesc.Buffer = {0, kElements, 0};
    ComRef<ID3D11UnorderedAccessView> uav;
    ASSERT_EQ(m_Device->CreateUnorderedAccessView(output.p, &uavDesc, &uav.p), S_OK);
    m_Context->CSSetShader(shader.p, nullptr, 0);
    m_Context->CSSetShaderResources(0, 1, &srv.p);
    m_Context->CSSetUnorderedAccessViews(0, 1, &uav.p, nullptr);
    // Sixteen elements at eight threads a group make two groups. An element count that is not a
    // multiple of 8 would leave the tail uncopied.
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
    // Sixty-four bytes hold exactly the sixteen 32-bit elements requested below, so the range is
    // in order and only the missing raw flag remains as a ground for refusal.
    D3D11_BUFFER_DESC plainDesc = {64, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0, 0};
    ComRef<ID3D11Buffer> plain;
    ASSERT_EQ(m_Device->CreateBuffer(&plainDesc, nullptr, &plain.p), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC rawDesc = {};
    // R32_TYPELESS is the format Direct3D requires for raw views, so the format is not what gets
    // this one refused.
    rawDesc.Format = DXGI_FORMAT_R32_TYPELESS;
    rawDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFEREX;
    rawDesc.BufferEx = {0, 16, D3D11_BUFFEREX_SRV_FLAG_RAW};
    EXPECT_EQ(m_Device->CreateShaderResourceView(plain.p, &rawDesc, &refused.p), E_INVALIDARG);
}

// Draws set only the list state that changed: a target view made after
// the bound one went (in its descriptor's place) is still drawn to.
TEST_F(D3D11DrawTest, ATargetViewInAReleasedViewsPlaceIsDrawnTo)
{
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    // Gives the second texture the same size and format as the fixture's target, so the two views
    // are alike in everything but the resource.
    m_Target->GetDesc(&desc);
    ComRef<ID3D11Texture2D> first;
    ComRef<ID3D11RenderTargetView> firstView;
    ASSERT_EQ(m_Device->CreateTexture2D(&desc, nullptr, &first.p), S_OK);
    ASSERT_EQ(m_Device->CreateRenderTargetView(first.p, nullptr, &firstView.p), S_OK);
    const float clear[4] = {0, 0, 1, 1};
    // Clears the fixture's target through its first view, before that view is released. If the
    // last draw went elsewhere, this blue would be read back.
    m_Context->ClearRenderTargetView(m_Rtv.p, clear);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    // Replaces the target that BindCommon set, so the first draw leaves another texture's view as
    // the last one used.
    m_Context->OMSetRenderTargets(1, &firstView.p, nullptr);
    m_Context->Draw(3, 0);
    // The context holds references to what is bound. Unbinding here lets the Reset calls below
    // release the views for good, so that their descriptors can be given out again.
    m_Context->OMSetRenderTargets(0, nullptr, nullptr);
    m_Rtv.Reset();
    firstView.Reset();
    // The new view may get a descriptor that a released view had. State tracking that compares
    // only the descriptor could then take the target as already set and leave the draw going to
    // the old one.
    ASSERT_EQ(m_Device->CreateRenderTargetView(m_Target.p, nullptr, &m_Rtv.p), S_OK);
    m_Context->OMSetRenderTargets(1, &m_Rtv.p, nullptr);
    m_Context->Draw(3, 0);
    const std::vector<uint32_t> texels = ReadTarget();
    // The viewport from BindCommon is still the full target, so all 1000 texels must show the flat
    // colour.
    ASSERT_EQ(texels, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xff0033ffu));
}

// The 11.1 blend state draws as the 11.0 one: the flat colour (ff, 33, 00,
// ff) added to the cleared (00, 00, ff, ff).
TEST_F(D3D11DrawTest, ElevenOneBlendStatesBlend)
{
    ComRef<ID3D11Device1> device1;
    ASSERT_EQ(m_Device->QueryInterface(IID_ID3D11Device1, reinterpret_cast<void**>(&device1.p)), S_OK);
    D3D11_BLEND_DESC1 desc = {};
    // Colour is source plus destination, each times one; alpha is the source's alone. Independent
    // blending stays off because the description was zeroed, and so do the entries for targets 1
    // to 7.
    desc.RenderTarget[0] = {TRUE,
                            FALSE,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_LOGIC_OP_NOOP,
                            UINT8(D3D11_COLOR_WRITE_ENABLE_ALL)};
    ComRef<ID3D11BlendState1> additive;
    ASSERT_EQ(device1->CreateBlendState1(&desc, &additive.p), S_OK);
    // Without independent blending every target reads the first.
    D3D11_BLEND_DESC older = {};
    // Asks through the 11.0 description for a state made from an 11.1 one, so this covers the
    // translation between the two as well.
    additive->GetDesc(&older);
    EXPECT_EQ(older.RenderTarget[7].DestBlend, D3D11_BLEND_ONE);

    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    ComRef<ID3D11PixelShader> pixelShader;
    ASSERT_EQ(m_Device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p), S_OK);
    const float clear[4] = {0, 0, 1, 1};
    m_Context->ClearRenderTargetView(m_Rtv.p, clear);
    BindCommon();
    m_Context->PSSetShader(pixelShader.p, nullptr, 0);
    SetViewport(0, 0, float(kWidth / 2), float(kHeight));
    // The blend factor may be null since neither factor in the state uses it. The mask lets all
    // samples through.
    m_Context->OMSetBlendState(additive.p, nullptr, 0xffffffffu);
    m_Context->Draw(3, 0);
    std::vector<uint32_t> texels = ReadTarget();
    ASSERT_EQ(texels.size(), size_t(kWidth) * kHeight);
    // In the left half red ff and green 33 come from the draw and blue ff from the clear, giving
    // 0xffff33ff. Without blending it would be 0xff0033ff. The right half lies outside the
    // viewport and keeps the clear.
    for (UINT i = 0; i < kWidth * kHeight; ++i)
        ASSERT_EQ(texels[i], i % kWidth < kWidth / 2 ? 0xffff33ffu : 0xffff0000u) << i;
}

// vkd3d 1.2 would draw a logic operation as a copy: the device reports
// none and refuses states that ask for one.
TEST_F(D3D11DrawTest, LogicOperationsAreReportedAbsentAndRefused)
{
    D3D11_FEATURE_DATA_D3D11_OPTIONS options = {};
    // Set to TRUE beforehand so that the check below passes only if the device really writes the
    // answer.
    options.OutputMergerLogicOp = TRUE;
    ASSERT_EQ(m_Device->CheckFeatureSupport(D3D11_FEATURE_D3D11_OPTIONS, &options, sizeof(options)), S_OK);
    EXPECT_FALSE(options.OutputMergerLogicOp);
    ComRef<ID3D11Device1> device1;
    ASSERT_EQ(m_Device->QueryInterface(IID_ID3D11Device1, reinterpret_cast<void**>(&device1.p)), S_OK);
    D3D11_BLEND_DESC1 logic = {};
    // Blending stays disabled and independent blending off, since Direct3D allows a logic
    // operation only in that combination. The request is therefore well formed, and the refusal is
    // about the operation itself.
    logic.RenderTarget[0].LogicOpEnable = TRUE;
    logic.RenderTarget[0].LogicOp = D3D11_LOGIC_OP_XOR;
    logic.RenderTarget[0].RenderTargetWriteMask = UINT8(D3D11_COLOR_WRITE_ENABLE_ALL);
    ComRef<ID3D11BlendState1> state;
    EXPECT_EQ(device1->CreateBlendState1(&logic, &state.p), E_INVALIDARG);
    EXPECT_EQ(state.p, nullptr);
}

namespace
{
// Writes its position doubled (w kept), offset, and negated, for
// streaming.
constexpr const char* kStreamingVertexProgram = R"(vs_4_0
input POSITION 0 NONE float v0 xyzw
output POSITION 0 NONE float o0 xyzw
output TEXCOORD 0 NONE float o1 xyzw
output TEXCOORD 1 NONE float o2 xyzw
dcl_input v0.xyzw
dcl_output o0.xyzw
dcl_output o1.xyzw
dcl_output o2.xyzw
mul o0.xyzw, v0.xyzw, l(2.0, 2.0, 2.0, 1.0)
add o1.xyzw, v0.xyzw, l(10.0, 20.0, 30.0, 40.0)
mov o2.xyzw, -v0.xyzw
ret
)";

// Reads a buffer back as floats. CopyResource needs buffers of equal size, so bytes must be the
// full size of the source, and a multiple of 4. On failure the result is empty, which then fails
// the caller's comparison.
std::vector<float> ReadFloats(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Buffer* buffer, UINT bytes)
{
    D3D11_BUFFER_DESC desc = {bytes, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0, 0};
    ComRef<ID3D11Buffer> staging;
    EXPECT_EQ(device->CreateBuffer(&desc, nullptr, &staging.p), S_OK);
    if (staging.p == nullptr)
        return {};
    context->CopyResource(staging.p, buffer);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    EXPECT_EQ(context->Map(staging.p, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    if (mapped.pData == nullptr)
        return {};
    std::vector<float> values(bytes / 4);
    std::memcpy(values.data(), mapped.pData, bytes);
    context->Unmap(staging.p, 0);
    return values;
}
} // namespace

// Adds a vertex program with three outputs and the helpers to stream them. A test makes a
// streaming shader from a declaration, binds buffers with SOSetTargets, calls DrawPoints and
// compares the floats from ReadFloats.
class D3D11StreamOutputTest : public D3D11DrawTest
{
protected:
    void SetUp() override
    {
        // The base creates the device that the rest of this method uses, so a fatal failure there
        // has to end this SetUp too.
        ASSERT_NO_FATAL_FAILURE(D3D11DrawTest::SetUp());
        m_StreamCode = Assemble(kStreamingVertexProgram);
        ASSERT_EQ(m_Device->CreateVertexShader(m_StreamCode.data(), m_StreamCode.size(), nullptr, &m_StreamVertex.p), S_OK);
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        ASSERT_EQ(m_Device->CreateInputLayout(&element, 1, m_StreamCode.data(), m_StreamCode.size(), &m_StreamLayout.p), S_OK);
    }
    // Builds a geometry shader from a vertex program's container, which Direct3D permits for
    // stream output without a real geometry stage. Exactly one stride is passed, so only slot 0
    // has one. A null code means the streaming program of the fixture.
    HRESULT CreateStreaming(const std::vector<D3D11_SO_DECLARATION_ENTRY>& entries, UINT stride, ID3D11GeometryShader** shader,
                            const std::vector<uint8_t>* code = nullptr)
    {
        const std::vector<uint8_t>& bytes = code != nullptr ? *code : m_StreamCode;
        return m_Device->CreateGeometryShaderWithStreamOutput(bytes.data(), bytes.size(), entries.data(), UINT(entries.size()), &stride, 1,
                                                              D3D11_SO_NO_RASTERIZED_STREAM, nullptr, shader);
    }
    // Points through the streaming vertex program into the bound targets.
    void DrawPoints(ID3D11GeometryShader* streaming, ID3D11Buffer* vertices, UINT count)
    {
        // The caller must have bound the output buffers first, because this method sets every
        // other stage it needs but not those. Points make each input vertex come out once and in
        // order, with no primitive assembly to repeat it.
        const UINT stride = sizeof(Vertex);
        const UINT offset = 0;
        m_Context->IASetInputLayout(m_StreamLayout.p);
        m_Context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_POINTLIST);
        m_Context->VSSetShader(m_StreamVertex.p, nullptr, 0);
        m_Context->GSSetShader(streaming, nullptr, 0);
        // Nothing is rasterized, so the pixel shader and the render targets are cleared and the
        // output goes only to the stream buffers.
        m_Context->PSSetShader(nullptr, nullptr, 0);
        m_Context->OMSetRenderTargets(0, nullptr, nullptr);
        m_Context->Draw(count, 0);
    }
    void MakeVertices(const std::vector<Vertex>& vertices, ComRef<ID3D11Buffer>& buffer)
    {
        D3D11_BUFFER_DESC desc = {UINT(vertices.size() * sizeof(Vertex)), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA data = {vertices.data(), 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&desc, &data, &buffer.p), S_OK);
    }
    void MakeTarget(UINT floats, ComRef<ID3D11Buffer>& buffer)
    {
        // Filled with -1 so that bytes no output reached show.
        std::vector<float> initial(floats, -1.0f);
        // Default usage lets the GPU write the buffer, and the initial data puts the marker value
        // in place before any draw.
        D3D11_BUFFER_DESC desc = {floats * 4, D3D11_USAGE_DEFAULT, D3D11_BIND_STREAM_OUTPUT, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA data = {initial.data(), 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&desc, &data, &buffer.p), S_OK);
    }

    std::vector<uint8_t> m_StreamCode;
    ComRef<ID3D11VertexShader> m_StreamVertex;
    ComRef<ID3D11InputLayout> m_StreamLayout;
};

// Position xyz and the whole texture coordinate, 28 bytes a vertex: the
// first draw starts one vertex in, the second appends after it.
TEST_F(D3D11StreamOutputTest, VerticesStreamIntoTheBufferAtTheOffsetAndThenAppend)
{
    ComRef<ID3D11GeometryShader> streaming;
    // Three floats of position and four of texture coordinate are 7 * 4 = 28 bytes, equal to the
    // stride, so vertices follow each other with no gap.
    ASSERT_EQ(CreateStreaming({{0, "POSITION", 0, 0, 3, 0}, {0, "TEXCOORD", 0, 0, 4, 0}}, 28, &streaming.p), S_OK);
    ComRef<ID3D11Buffer> first, second, target;
    ASSERT_NO_FATAL_FAILURE(MakeVertices({{1, 2, 3, 4}, {5, 6, 7, 8}}, first));
    ASSERT_NO_FATAL_FAILURE(MakeVertices({{-1, -2, -3, -4}}, second));
    // Room for five vertices of seven floats: one skipped at the start, two from the first draw,
    // one appended and one left over to show an overrun.
    constexpr UINT kFloats = 7 * 5;
    ASSERT_NO_FATAL_FAILURE(MakeTarget(kFloats, target));

    const UINT startAt = 28;
    m_Context->SOSetTargets(1, &target.p, &startAt);
    DrawPoints(streaming.p, first.p, 2);
    // An offset of all ones tells Direct3D to go on where the last output to this buffer ended.
    // The first draw wrote 56 bytes from byte 28, so the appended vertex starts at byte 84.
    const UINT append = ~0u;
    m_Context->SOSetTargets(1, &target.p, &append);
    DrawPoints(streaming.p, second.p, 1);
    m_Context->SOSetTargets(0, nullptr, nullptr);

    // Vertex (1, 2, 3, 4) doubles to 2, 4, 6 and with the offsets 10, 20, 30, 40 added gives 11,
    // 22, 33, 44. The appended (-1, -2, -3, -4) gives -2, -4, -6 and 9, 18, 27, 36.
    const std::vector<float> expected = {
        -1, -1, -1, -1, -1, -1, -1, // not reached
        2,  4,  6,  11, 22, 33, 44, // first draw
        10, 12, 14, 15, 26, 37, 48, //
        -2, -4, -6, 9,  18, 27, 36, // appended
        -1, -1, -1, -1, -1, -1, -1, // not reached
    };
    EXPECT_EQ(ReadFloats(m_Device.p, m_Context.p, target.p, kFloats * 4), expected);
}

// The declarations GPU skinning streams (position; with normals; with
// tangents), one after another over one program: each draw streams what
// its own declares, so the pipeline of one is never taken for another.
TEST_F(D3D11StreamOutputTest, EachDeclarationStreamsItsOwnOutputs)
{
    struct Case
    {
        const char* name;
        std::vector<D3D11_SO_DECLARATION_ENTRY> entries;
        UINT stride;
        std::vector<float> expected;
    };
    // The strides are the declared components times four bytes: 3, then 3 + 3, then 3 + 3 + 4
    // floats make 12, 24 and 40. The expected values list two vertices each, with the negated
    // input as the last output of the third case.
    const Case cases[] = {
        {"position", {{0, "POSITION", 0, 0, 3, 0}}, 12, {2, 4, 6, 10, 12, 14}},
        {"and normal", {{0, "POSITION", 0, 0, 3, 0}, {0, "TEXCOORD", 0, 0, 3, 0}}, 24, {2, 4, 6, 11, 22, 33, 10, 12, 14, 15, 26, 37}},
        {"and tangent",
         {{0, "POSITION", 0, 0, 3, 0}, {0, "TEXCOORD", 0, 0, 3, 0}, {0, "TEXCOORD", 1, 0, 4, 0}},
         40,
         {2, 4, 6, 11, 22, 33, -1, -2, -3, -4, 10, 12, 14, 15, 26, 37, -5, -6, -7, -8}},
    };
    ComRef<ID3D11Buffer> vertices;
    ASSERT_NO_FATAL_FAILURE(MakeVertices({{1, 2, 3, 4}, {5, 6, 7, 8}}, vertices));
    // The shaders and targets are kept until after the readback, so the three declarations exist
    // side by side and can't be told apart merely by one replacing another.
    ComRef<ID3D11GeometryShader> shaders[3];
    ComRef<ID3D11Buffer> targets[3];
    const UINT zero = 0;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(CreateStreaming(cases[i].entries, cases[i].stride, &shaders[i].p), S_OK) << cases[i].name;
        // The target is exactly as large as the expected output, so a declaration that streamed
        // too little leaves -1 at the end.
        ASSERT_NO_FATAL_FAILURE(MakeTarget(UINT(cases[i].expected.size()), targets[i]));
        m_Context->SOSetTargets(1, &targets[i].p, &zero);
        DrawPoints(shaders[i].p, vertices.p, 2);
    }
    // The buffers are read only once all three draws are issued, so a later draw that wrote into
    // an earlier target would be noticed too.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadFloats(m_Device.p, m_Context.p, targets[i].p, UINT(cases[i].expected.size() * 4)), cases[i].expected)
            << cases[i].name;
}

TEST_F(D3D11StreamOutputTest, DeclarationsTheProgramCannotServeAreRefused)
{
    std::vector<uint8_t> damaged = m_StreamCode;
    damaged[damaged.size() - 5] ^= 0x01;
    const std::vector<uint8_t> pixelCode = Assemble(kTestFlatColourPixelProgram);
    struct Case
    {
        const char* name;
        std::vector<D3D11_SO_DECLARATION_ENTRY> entries;
        const std::vector<uint8_t>* code;
        HRESULT expected;
    };
    // The accepted case also covers a name in lower case and an entry with a null name, which
    // leaves a gap of two components: 24 bytes in all, within the stride of 28. "Components past
    // w" starts at component 2 and asks for three, one more than a register has.
    const Case cases[] = {
        {"outputs the program writes", {{0, "position", 0, 0, 4, 0}, {0, nullptr, 0, 0, 2, 0}}, nullptr, S_OK},
        {"a semantic it does not write", {{0, "NORMAL", 0, 0, 3, 0}}, nullptr, E_INVALIDARG},
        {"an index it does not write", {{0, "TEXCOORD", 2, 0, 3, 0}}, nullptr, E_INVALIDARG},
        {"components past w", {{0, "TEXCOORD", 0, 2, 3, 0}}, nullptr, E_INVALIDARG},
        {"a start after x, which vkd3d cannot stream", {{0, "TEXCOORD", 0, 1, 2, 0}}, nullptr, E_INVALIDARG},
        {"a slot without a stride", {{0, "TEXCOORD", 0, 0, 3, 1}}, nullptr, E_INVALIDARG},
        {"no entries", {}, nullptr, E_INVALIDARG},
        {"a damaged container", {{0, "POSITION", 0, 0, 3, 0}}, &damaged, E_INVALIDARG},
        {"a pixel program", {{0, "SV_Target", 0, 0, 4, 0}}, &pixelCode, E_INVALIDARG},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ComRef<ID3D11GeometryShader> shader;
        // The stride of 28 is large enough for the entries of each case, so it is never the cause
        // of a refusal.
        EXPECT_EQ(CreateStreaming(c.entries, 28, &shader.p, c.code), c.expected);
        EXPECT_EQ(shader.p != nullptr, c.expected == S_OK);
    }
}

// A typed view of a dynamic buffer reads the memory of each discard: two
// dispatches around a second discard copy the two contents.
TEST_F(D3D11DrawTest, ATypedViewOfADynamicBufferFollowsEachDiscard)
{
    const std::vector<uint8_t> copy = Assemble(R"(cs_5_0
dcl_resource_buffer (float,float,float,float) t0
dcl_uav_typed_buffer (float,float,float,float) u0
dcl_input vThreadID.x
dcl_temps 1
dcl_thread_group 4, 1, 1
ld r0.xyzw, vThreadID.xxxx, t0.xyzw
store_uav_typed u0.xyzw, vThreadID.xxxx, r0.xyzw
ret
)");
    ComRef<ID3D11ComputeShader> shader;
    ASSERT_EQ(m_Device->CreateComputeShader(copy.data(), copy.size(), nullptr, &shader.p), S_OK);
    constexpr UINT kElements = 4;
    // Four elements of 16 bytes, 64 in all, and no structured flag: the view below gets its
    // element size from its format.
    D3D11_BUFFER_DESC dynamicDesc = {kElements * 16, D3D11_USAGE_DYNAMIC, D3D11_BIND_SHADER_RESOURCE, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ComRef<ID3D11Buffer> dynamic;
    ASSERT_EQ(m_Device->CreateBuffer(&dynamicDesc, nullptr, &dynamic.p), S_OK);
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    viewDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
    viewDesc.Buffer.NumElements = kElements;
    ComRef<ID3D11ShaderResourceView> view;
    ASSERT_EQ(m_Device->CreateShaderResourceView(dynamic.p, &viewDesc, &view.p), S_OK);
    // More elements than the buffer holds, or a format whose elements do
    // not divide the upload alignment, are refused.
    ComRef<ID3D11ShaderResourceView> refused;
    // Five elements would need 80 bytes of a 64-byte buffer.
    viewDesc.Buffer.NumElements = kElements + 1;
    EXPECT_EQ(m_Device->CreateShaderResourceView(dynamic.p, &viewDesc, &refused.p), E_INVALIDARG);
    viewDesc.Buffer.NumElements = kElements;
    // Four elements of 12 bytes fit in the buffer, so it is the element size that must cause this
    // refusal and not the range.
    viewDesc.Format = DXGI_FORMAT_R32G32B32_FLOAT;
    EXPECT_EQ(m_Device->CreateShaderResourceView(dynamic.p, &viewDesc, &refused.p), E_INVALIDARG);

    // Each pass gets an output of its own, so the second dispatch can't overwrite the evidence of
    // the first.
    ComRef<ID3D11Buffer> outputs[2];
    ComRef<ID3D11UnorderedAccessView> uavs[2];
    std::vector<float> written[2];
    m_Context->CSSetShader(shader.p, nullptr, 0);
    for (int pass = 0; pass < 2; ++pass)
    {
        D3D11_BUFFER_DESC outputDesc = {kElements * 16, D3D11_USAGE_DEFAULT, D3D11_BIND_UNORDERED_ACCESS, 0, 0, 0};
        ASSERT_EQ(m_Device->CreateBuffer(&outputDesc, nullptr, &outputs[pass].p), S_OK);
        D3D11_UNORDERED_ACCESS_VIEW_DESC uavDesc = {};
        uavDesc.Format = DXGI_FORMAT_R32G32B32A32_FLOAT;
        uavDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
        uavDesc.Buffer = {0, kElements, 0};
        ASSERT_EQ(m_Device->CreateUnorderedAccessView(outputs[pass].p, &uavDesc, &uavs[pass].p), S_OK);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        ASSERT_EQ(m_Context->Map(dynamic.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
        // The first pass writes 0 to 15 and the second 100 to 115, so a dispatch that read the
        // other pass's memory is recognised at once.
        for (UINT i = 0; i < kElements * 4; ++i)
            written[pass].push_back(float(pass * 100) + float(i));
        std::memcpy(mapped.pData, written[pass].data(), kElements * 16);
        m_Context->Unmap(dynamic.p, 0);
        // The same view object is bound in both passes, though the memory behind the buffer may
        // have moved with the map above.
        m_Context->CSSetShaderResources(0, 1, &view.p);
        m_Context->CSSetUnorderedAccessViews(0, 1, &uavs[pass].p, nullptr);
        m_Context->Dispatch(1, 1, 1);
    }
    // Read back after both dispatches were issued. If the second discard had reused memory that
    // the first dispatch still had to read, the first output would show values from 100 up.
    for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(ReadFloats(m_Device.p, m_Context.p, outputs[pass].p, kElements * 16), written[pass]) << pass;
}
