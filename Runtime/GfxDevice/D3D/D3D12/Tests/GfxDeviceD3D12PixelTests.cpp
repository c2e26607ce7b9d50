// Pixels the Direct3D 12 device draws on lavapipe into its back buffer (a
// swap chain on a headless window of the Win32 layer), read back through
// the layer: immediate-mode geometry, meshes through DrawBuffers with
// blending and culling tables, null-geometry and indirect draws, and the
// draw statistics. A failing probe writes the image as PNG beside the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Compute.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12PixelReadBack.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12TestPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "TestSupport/TestImage.h"

namespace
{
// Both sizes set the pixel arithmetic of the probes: clip x lands at (x * 0.5 + 0.5) * 32 and clip
// y at (0.5 - y * 0.5) * 32, so -0.5 and 0.5 become 8 and 24. Changing them moves every hard-coded
// probe point.
constexpr int kTargetWidth = 32;
constexpr int kTargetHeight = 32;

// Positions as given (clip space), no transform.
const char kPassThroughVertexShader[] = "vs_4_0\n"
                                        "input POSITION 0 NONE float v0 xyzw\n"
                                        "output SV_Position 0 POSITION float o0 xyzw\n"
                                        "dcl_input v0.xyzw\n"
                                        "dcl_output_siv o0.xyzw, position\n"
                                        "mov o0.xyzw, v0.xyzw\n"
                                        "ret\n";

// The colour is baked into the shader text, so each colour needs its own program. Four decimals
// lose at most 0.00005, far below one step of an 8-bit channel (about 0.0039), and the text stays
// well under the 256 characters for colours in 0..1.
std::string FlatColourPixelShader(float r, float g, float b, float a)
{
    char text[256];
    snprintf(text, sizeof(text),
             "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(%.4f, %.4f, %.4f, %.4f)\nret\n", r, g, b,
             a);
    return text;
}

struct PixelRGBA
{
    int r, g, b, a;
};

// Rounds to the nearest byte, as in 0.2 -> 51 and 0.5 -> 128. Nothing is clamped, so callers pass
// values already in 0..1.
PixelRGBA ToBytes(const float colour[4])
{
    auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
    return {byte(colour[0]), byte(colour[1]), byte(colour[2]), byte(colour[3])};
}

// A program of the test: the program object the binding state keeps and
// the bytecode with counts that pipelines are built from.
using TestProgram = D3D12TestProgram;

// Each test starts with a back buffer of known size bound as the colour target and a viewport over
// all of it. A test then sets shaders and states, clears, draws, and compares ReadBack() with
// colours it works out itself through ExpectPixels().
class GfxDeviceD3D12PixelTest : public D3D12DeviceOnLavapipeTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceOnLavapipeTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be checked here before m_Device is used.
        if (HasFatalFailure())
            return;
        m_Window = CreateD3DTestWindow(u"D3D12PixelTestClass", kTargetWidth, kTargetHeight);
        ASSERT_NE(m_Window, nullptr);
        D3D12SwapChainSettings settings;
        settings.modeWidth = settings.renderWidth = kTargetWidth;
        settings.modeHeight = settings.renderHeight = kTargetHeight;
        int outputs[4] = {};
        ASSERT_TRUE(SetupD3D12SwapChain(m_Window, settings, outputs));
        // Comes after the swap chain is set up, because the surfaces it binds are taken from
        // there.
        BindBackBuffer();
        m_Device->SetViewport(RectT<int>(0, 0, kTargetWidth, kTargetHeight));
    }
    void TearDown() override
    {
        // The base class goes first, so the window the swap chain was made on still exists while
        // that runs. The class name has to match the one given at creation.
        D3D12DeviceOnLavapipeTest::TearDown();
        DestroyD3DTestWindow(m_Window, u"D3D12PixelTestClass");
    }

    // The current back buffer as the one colour target.
    void BindBackBuffer()
    {
        const D3D12EyeSurface& eye = m_Device->GetSwapChain().GetColorSurface(0);
        m_BackBuffer.resource = eye.resource;
        m_BackBuffer.linearFormat = eye.linearFormat;
        m_BackBuffer.srgbFormat = eye.srgbFormat;
        m_BackBuffer.dimension = eye.dimension;
        m_BackBuffer.width = static_cast<int32_t>(eye.width);
        m_BackBuffer.height = static_cast<int32_t>(eye.height);
        m_BackBuffer.colorSurface = true;
        m_BackBuffer.backBuffer = true;
        const D3D12EyeSurface& depth = m_Device->GetSwapChain().GetDepthSurface(0);
        m_Depth.resource = depth.resource;
        m_Depth.linearFormat = depth.linearFormat;
        m_Depth.srgbFormat = depth.srgbFormat;
        m_Depth.dimension = depth.dimension;
        m_Depth.width = static_cast<int32_t>(depth.width);
        m_Depth.height = static_cast<int32_t>(depth.height);
        // The targets hold pointers to m_BackBuffer and m_Depth. Both are members, so they outlive
        // this call and stay valid for the whole test.
        D3D12RenderTargets targets = {};
        targets.color[0] = &m_BackBuffer;
        // Without a depth resource the target set is colour only. The depth test asserts on
        // m_Depth.resource for that reason.
        targets.depth = depth.resource != nullptr ? &m_Depth : nullptr;
        targets.colorCount = 1;
        m_Device->GetBindingState().SetRenderTargets(targets);
    }

    // The program is kept in m_Programs, so tests use the returned pointer without deleting it.
    TestProgram* MakeProgram(const std::string& source) { return AddD3D12TestProgram(m_Programs, source); }

    // A null program leaves its stage empty in all the arrays, and the other stages stay null
    // throughout. Parameters are needed only by shaders that read constant buffers.
    void SetShaders(TestProgram* vertex, TestProgram* pixel, const GpuProgramParameters* vertexParams = nullptr,
                    const GpuProgramParameters* pixelParams = nullptr)
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        const D3D12ProgramCode* codes[kShaderTypeCount] = {};
        // Filled by position, unlike the two arrays above: vertex parameters sit in slot 1 and
        // pixel parameters in slot 2, which has to agree with kShaderVertex and kShaderFragment.
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, vertexParams, pixelParams};
        const uint8_t* buffers[kShaderTypeCount] = {};
        if (vertex != nullptr)
        {
            programs[kShaderVertex] = &vertex->program;
            codes[kShaderVertex] = &vertex->code;
        }
        if (pixel != nullptr)
        {
            programs[kShaderFragment] = &pixel->program;
            codes[kShaderFragment] = &pixel->code;
        }
        m_Device->GetBindingState().SetShaders(programs, codes, params, buffers);
    }

    // Only the colour flag is passed, so the depth buffer keeps its contents in spite of the 1.0
    // given here. A test that relies on depth clears it itself.
    void ClearTo(const float colour[4]) { m_Device->Clear(kGfxClearColor, colour, 1.0f, 0); }

    // The back buffer's pixels, rows top to bottom, after everything recorded ran.
    std::vector<uint8_t> ReadBack()
    {
        // Reads with the linear format, in keeping with ToBytes(), which scales by 255 without a
        // gamma curve.
        return ReadD3D12Pixels(*m_Device, m_BackBuffer.resource, m_BackBuffer.linearFormat, UINT(kTargetWidth), UINT(kTargetHeight),
                               D3D12_RESOURCE_STATE_RENDER_TARGET);
    }

    // Every probe within ±2 per channel; a miss writes the picture.
    void ExpectPixels(const std::vector<uint8_t>& pixels, const std::vector<std::pair<std::pair<int, int>, PixelRGBA>>& probes,
                      const std::string& name)
    {
        std::vector<D3D12PixelProbe> shared;
        // Flattens the nested {{x, y}, colour} pairs, which keep the tests' tables short, into the
        // probe type of the shared checker.
        for (const auto& [point, expected] : probes)
            shared.push_back({point.first, point.second, expected.r, expected.g, expected.b, expected.a});
        ExpectD3D12Pixels(pixels, kTargetWidth, kTargetHeight, shared, 2, name);
    }

    // Takes tightly packed x, y, z triples, hence the stride of 12 in the tests' stream sources.
    // The caller deletes the buffer, once the draws that use it have run.
    VertexBuffer* MakeVertexBuffer(const std::vector<float>& positions)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, int(positions.size() * sizeof(float)), positions.data(), 0);
        return buffer;
    }

    // Only the position channel is described, with three floats. The vertex shaders read v0.xyzw,
    // and Direct3D fills the missing w with 1, which the pass-through positions and the matrix's
    // translation column both depend on.
    VertexDeclaration* PositionDeclaration()
    {
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        return m_Device->GetVertexDeclaration(layout);
    }

    HWND m_Window = nullptr;
    D3D12RenderSurface m_BackBuffer;
    D3D12RenderSurface m_Depth;
    // Held by unique_ptr so that the program objects stay in place when the vector grows, since
    // tests keep raw pointers to earlier ones.
    std::vector<std::unique_ptr<TestProgram>> m_Programs;
};

// Positions by the built-in model-view-projection matrix in cb0 (columns).
const char kMvpVertexShader[] = "vs_4_0\n"
                                "input POSITION 0 NONE float v0 xyzw\n"
                                "output SV_Position 0 POSITION float o0 xyzw\n"
                                "dcl_constantbuffer cb0[4], immediateIndexed\n"
                                "dcl_input v0.xyzw\n"
                                "dcl_output_siv o0.xyzw, position\n"
                                "dcl_temps 1\n"
                                "mul r0.xyzw, v0.yyyy, cb0[1].xyzw\n"
                                "mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
                                "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\n"
                                "mad o0.xyzw, cb0[3].xyzw, v0.wwww, r0.xyzw\n"
                                "ret\n";

// The colour a material property gives, from cb0.
const char kColourPropertyPixelShader[] = "ps_4_0\n"
                                          "output SV_Target 0 TARGET float o0 xyzw\n"
                                          "dcl_constantbuffer cb0[1], immediateIndexed\n"
                                          "dcl_output o0.xyzw\n"
                                          "mov o0.xyzw, cb0[0].xyzw\n"
                                          "ret\n";

const float kPixelBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// A background that is not black makes the destination count: adding 0.8 red gives 1.2, clamped to
// 1, where black would leave 0.8 as if drawn opaque.
const float kPixelGrey[4] = {0.4f, 0.4f, 0.4f, 1.0f};
} // namespace

TEST_F(GfxDeviceD3D12PixelTest, AnImmediateModeQuadIsDrawnInAFlatColour)
{
    const float colour[4] = {0.2f, 0.6f, 1.0f, 1.0f};
    SetShaders(MakeProgram(kPassThroughVertexShader), MakeProgram(FlatColourPixelShader(0.2f, 0.6f, 1.0f, 1.0f)));
    ClearTo(kPixelBlack);
    m_Device->ImmediateBegin(kPrimitiveQuads, nullptr);
    // The corners run clockwise on screen. Clip -0.5 maps to pixel edge 8 and 0.5 to edge 24, so
    // the probes at 9 and 22 lie just inside the quad.
    m_Device->ImmediateVertex(-0.5f, -0.5f, 0.5f);
    m_Device->ImmediateVertex(-0.5f, 0.5f, 0.5f);
    m_Device->ImmediateVertex(0.5f, 0.5f, 0.5f);
    m_Device->ImmediateVertex(0.5f, -0.5f, 0.5f);
    m_Device->ImmediateEnd();
    // The quad covers pixels 8..23 in both directions.
    ExpectPixels(ReadBack(),
                 {{{16, 16}, ToBytes(colour)},
                  {{9, 9}, ToBytes(colour)},
                  {{22, 22}, ToBytes(colour)},
                  {{3, 3}, ToBytes(kPixelBlack)},
                  {{28, 16}, ToBytes(kPixelBlack)},
                  {{16, 28}, ToBytes(kPixelBlack)}},
                 "immediate-quad");
}

// Each row draws both triangles with one blend and one cull state, then checks a pixel in each
// triangle and one in the gap between them. The expected colour is worked out by a small blend
// model in the loop.
TEST_F(GfxDeviceD3D12PixelTest, MeshDrawsFollowTheBlendAndCullStates)
{
    // A triangle over the left half of the target, clockwise on screen
    // (front facing with the default winding), and one counter-clockwise
    // over the right half.
    VertexBuffer* vertices = MakeVertexBuffer({-1.0f, -1.0f, 0.5f, -1.0f, 1.0f, 0.5f, -0.05f, 1.0f, 0.5f,
                                               // right half, reversed
                                               0.05f, 1.0f, 0.5f, 1.0f, -1.0f, 0.5f, 1.0f, 1.0f, 0.5f});
    VertexDeclaration* declaration = PositionDeclaration();
    ASSERT_NE(declaration, nullptr);
    const float source[4] = {0.8f, 0.2f, 0.0f, 0.5f};
    SetShaders(MakeProgram(kPassThroughVertexShader), MakeProgram(FlatColourPixelShader(source[0], source[1], source[2], source[3])));

    struct Row
    {
        const char* name;
        GfxBlendState blend;
        CullMode cull;
        bool leftDrawn, rightDrawn;
    };
    // The first number is the channel write mask, followed by source and destination factors for
    // colour and then for alpha.
    const GfxBlendState opaque = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0};
    const GfxBlendState additive = {15, kBlendOne, kBlendOne, kBlendOne, kBlendOne, 0, 0, false, 0};
    // Colour is mixed by source alpha while alpha is simply replaced: red becomes 0.8 * 0.5 + 0.4
    // * 0.5 = 0.6, and alpha ends at 0.5.
    const GfxBlendState alpha = {15, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, 0, 0, false, 0};
    const GfxBlendState redOnly = {8, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0};
    const Row rows[] = {
        {"opaque-cull-off", opaque, kCullOff, true, true},          {"additive-cull-off", additive, kCullOff, true, true},
        {"alpha-cull-back", alpha, kCullBack, true, false},         {"opaque-cull-front", opaque, kCullFront, false, true},
        {"red-write-mask-cull-off", redOnly, kCullOff, true, true},
    };
    for (const Row& row : rows)
    {
        m_Device->SetBlendState(m_Device->CreateBlendState(row.blend));
        m_Device->SetRasterState(m_Device->CreateRasterState({row.cull, 0, 0.0f}));
        // Cleared for every row, so no row blends over the picture of the one before.
        ClearTo(kPixelGrey);
        const VertexStreamSource stream = {vertices, 12};
        // The sixth value is the vertex count, two triangles here. The third is the index count,
        // zero because no index buffer is passed.
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 6, 0};
        ChannelAssigns channels;
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);

        float drawn[4];
        for (int c = 0; c < 4; ++c)
        {
            const float dst = kPixelGrey[c];
            const float src = source[c];
            const GfxBlendState& b = row.blend;
            // Covers just the factor pairs in the table: source alpha with its inverse, one with
            // one, and one with zero. A row with other factors needs a new case here, or its
            // expected colour will be wrong.
            float value = b.srcBlend == kBlendSrcAlpha ? src * source[3] + dst * (1.0f - source[3])
                                                       : (b.dstBlend == kBlendOne ? std::min(1.0f, src + dst) : src);
            // Alpha has factors of its own, so the colour result above does not apply to it.
            // Additive gives min(1, 0.5 + 1.0) = 1 and the other rows keep the source's 0.5.
            if (c == 3)
                value = b.dstBlendAlpha == kBlendOne ? std::min(1.0f, src + dst) : src;
            // Red is the highest bit here, while Direct3D's own write mask has red as the lowest.
            // Mask 8 therefore has to change red alone, leaving 0.8, 0.4, 0.4, 1.0; a mask passed
            // on unconverted would write alpha instead.
            const uint32_t engineBit = 8u >> c; // R=8, G=4, B=2, A=1
            drawn[c] = (b.renderTargetWriteMask & engineBit) != 0 ? value : dst;
        }
        // A culled triangle leaves the cleared grey on its side.
        const PixelRGBA expectedLeft = ToBytes(row.leftDrawn ? drawn : kPixelGrey);
        const PixelRGBA expectedRight = ToBytes(row.rightDrawn ? drawn : kPixelGrey);
        ExpectPixels(ReadBack(), {{{4, 16}, expectedLeft}, {{27, 16}, expectedRight}, {{16, 30}, ToBytes(kPixelGrey)}}, row.name);
    }
    // Safe to delete at this point, as the last ReadBack() has already run the draws that read the
    // buffer.
    m_Device->DeleteVertexBuffer(vertices);
}

TEST_F(GfxDeviceD3D12PixelTest, NullGeometryAndIndirectDrawsFillTheTarget)
{
    const float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    SetShaders(MakeProgram(kD3D12FullScreenVertexShader), MakeProgram(FlatColourPixelShader(1.0f, 0.0f, 1.0f, 1.0f)));
    ClearTo(kPixelBlack);
    // No vertex buffer is involved; the shader makes three positions that cover the target, which
    // the probes near two opposite corners confirm.
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    ExpectPixels(ReadBack(), {{{1, 1}, ToBytes(colour)}, {{30, 30}, ToBytes(colour)}}, "null-geometry");

    // Arguments: 3 vertices, 1 instance, from 0; at offset 16 of the buffer.
    const ComputeBufferID arguments = 920;
    // Eight elements of 4 bytes, the 32 bytes of the words uploaded below.
    m_Device->CreateComputeBuffer(arguments, 8, 4, 256);
    // The first four words are zero, so a draw that ignored the offset of 16 bytes would ask for
    // no vertices and leave the target black, failing the probes.
    const uint32_t words[8] = {0, 0, 0, 0, 3, 1, 0, 0};
    m_Device->SetComputeBufferData(arguments, words, sizeof(words));
    // Wipes the colour of the direct draw, which would otherwise satisfy the same probes even if
    // the indirect draw did nothing.
    ClearTo(kPixelBlack);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arguments, 16);
    ExpectPixels(ReadBack(), {{{1, 1}, ToBytes(colour)}, {{30, 30}, ToBytes(colour)}}, "indirect");

    // No buffer behind the id: nothing is drawn.
    ClearTo(kPixelBlack);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 4321, 0);
    ExpectPixels(ReadBack(), {{{1, 1}, ToBytes(kPixelBlack)}}, "indirect-without-buffer");
    m_Device->DestroyComputeBuffer(arguments);
}

TEST_F(GfxDeviceD3D12PixelTest, DrawStatisticsCountRangesAndADrawWithoutAPipelineIsSkipped)
{
    // Ten vertices, all at the origin. The triangles have no area, which does not matter because
    // this test looks at counters and not at pixels.
    VertexBuffer* vertices = MakeVertexBuffer(std::vector<float>(30, 0.0f));
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    const uint16_t strip[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, 0, sizeof(strip), strip, 0);
    VertexDeclaration* declaration = PositionDeclaration();
    const VertexStreamSource stream = {vertices, 12};
    ChannelAssigns channels;
    const DrawBuffersRange stripRange = {kPrimitiveTriangleStrip, 0, 10, 0, 0, 10, 0};
    const DrawBuffersRange lineRange = {kPrimitiveLineStrip, 0, 0, 0, 0, 1, 0};

    // Starts the counters from zero, so the totals below come from this test's draws alone. They
    // add up across the draws until EndFrameStats().
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    // No programs bound: no pipeline, the draw is skipped without a word.
    ConsoleCapture console;
    m_Device->DrawBuffers(indices, &stream, 1, &stripRange, 1, declaration, channels);
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().calls, 0);

    SetShaders(MakeProgram(kPassThroughVertexShader), MakeProgram(FlatColourPixelShader(1.0f, 1.0f, 1.0f, 1.0f)));
    m_Device->DrawBuffers(indices, &stream, 1, &stripRange, 1, declaration, channels);
    // A strip of n indices makes n - 2 triangles, so ten give 8.
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().triangles, 8);
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().calls, 1);
    m_Device->DrawBuffers(nullptr, &stream, 1, &lineRange, 1, declaration, channels);
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().triangles, 8) << "a line strip of one vertex adds nothing";
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().calls, 2);
    // Ten vertices from the strip and one from the line. The one-vertex line still counts as a
    // call and as a vertex, though it forms no primitive.
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().vertices, 11);
    m_Device->EndFrameStats();
    // The capture began before the draw without programs, so it covers all three draws.
    EXPECT_EQ(console.Finish().find("d3d12: could not create a pipeline state object"), std::string::npos)
        << "a pipeline that cannot be had is skipped silently";
    // No ReadBack() happens in this test, so the recorded draws have to be run and waited for
    // before their buffers are deleted.
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}

TEST_F(GfxDeviceD3D12PixelTest, AMeshIsPlacedByTheBuiltInMatrixAndColouredByAPropertyBlock)
{
    // Plain numbers serve as property names. The same values must appear in the parameter lists,
    // in the buffer registration and in the property block, since they are what links a value to
    // its place in a constant buffer.
    constexpr int kVertexBlockName = 530, kMvpName = 630, kPixelBlockName = 531, kColourName = 631;
    GpuProgramParameters vertexParams;
    // AddConstantBuffer() returns the index that ties the parameter to its block. The 64 bytes are
    // the four float4 columns the shader declares as cb0[4]; the pixel block's 16 bytes are its
    // single cb0[0].
    vertexParams.AddMatrixParam("glstate_matrix_mvp", kMvpName, 0, 0, 4, 4, vertexParams.AddConstantBuffer(kVertexBlockName, 0, 64),
                                nullptr);
    GpuProgramParameters pixelParams;
    pixelParams.AddVectorParam(kColourName, 0, 0, 4, pixelParams.AddConstantBuffer(kPixelBlockName, 0, 16), nullptr);
    m_Device->RegisterConstantBuffer(kVertexBlockName, 64);
    m_Device->RegisterConstantBuffer(kPixelBlockName, 16);
    SetShaders(MakeProgram(kMvpVertexShader), MakeProgram(kColourPropertyPixelShader), &vertexParams, &pixelParams);

    // Matrices are stored by columns, so elements 12 to 14 are the translation. Scales and offsets
    // differ between x and y, so swapped axes would move the triangle.
    Matrix4x4f world = Matrix4x4f::identity;
    world[0] = 0.5f;
    world[5] = 0.6f;
    world[12] = 0.2f;
    world[13] = -0.1f;
    Matrix4x4f view = Matrix4x4f::identity;
    view[14] = -2.0f;
    Matrix4x4f projection = Matrix4x4f::identity;
    projection[0] = 1.2f;
    projection[5] = 0.9f;
    // The last row stays 0, 0, 0, 1, so w is 1 and there is no perspective. A mesh at view z -2
    // gets -0.5 * -2 - 0.5 = 0.5 before the device conversion.
    projection[10] = -0.5f;
    projection[14] = -0.5f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    m_Device->SetWorldMatrix(world);

    // A right triangle; the test projects its corners itself.
    const float corners[3][3] = {{-1.0f, -1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    VertexBuffer* vertices = MakeVertexBuffer({corners[0][0], corners[0][1], corners[0][2], corners[1][0], corners[1][1], corners[1][2],
                                               corners[2][0], corners[2][1], corners[2][2]});
    Matrix4x4f device = projection;
    // Converts the projection to the form the device uses. The expected positions have to go
    // through the same conversion as the draw, or the two would not agree on depth.
    m_Device->CalculateDeviceProjectionMatrix(device, false, false);
    const Matrix4x4f mvp = device * view * world;
    float pixel[3][2];
    for (int i = 0; i < 3; ++i)
    {
        float clip[4];
        // Multiplies by columns: element r + 4 * c is row r of column c, and the last column is
        // added whole because the corner's w is 1.
        for (int r = 0; r < 4; ++r)
            clip[r] = mvp[r] * corners[i][0] + mvp[r + 4] * corners[i][1] + mvp[r + 8] * corners[i][2] + mvp[r + 12];
        ASSERT_GT(clip[3], 0.0f);
        pixel[i][0] = (clip[0] / clip[3] * 0.5f + 0.5f) * kTargetWidth;
        // Clip y points up while image rows count down, hence the subtraction.
        pixel[i][1] = (0.5f - clip[1] / clip[3] * 0.5f) * kTargetHeight;
        const float depth = clip[2] / clip[3];
        // A corner outside this range would be clipped, and the probes would then test a different
        // shape.
        ASSERT_TRUE(depth > 0.0f && depth < 1.0f) << depth;
    }
    // The mean of the three corners lies inside the triangle whatever the matrices are, so this
    // probe follows any change to them.
    const int insideX = static_cast<int>((pixel[0][0] + pixel[1][0] + pixel[2][0]) / 3.0f);
    const int insideY = static_cast<int>((pixel[0][1] + pixel[1][1] + pixel[2][1]) / 3.0f);
    // Across the hypotenuse from the right angle, well outside.
    const int outsideX = static_cast<int>(pixel[0][0] + 0.8f * (pixel[2][0] - pixel[0][0]) + 2.0f);
    const int outsideY = static_cast<int>(pixel[0][1] + 0.2f * (pixel[2][1] - pixel[0][1]) + 2.0f);
    // The offsets above could push the point off the image if the matrices change; this stops the
    // test before it probes there.
    ASSERT_TRUE(outsideX >= 0 && outsideX < kTargetWidth && outsideY >= 0 && outsideY < kTargetHeight);

    VertexDeclaration* declaration = PositionDeclaration();
    const VertexStreamSource stream = {vertices, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    ChannelAssigns channels;
    const float colours[2][4] = {{0.9f, 0.5f, 0.1f, 1.0f}, {0.1f, 0.3f, 0.7f, 1.0f}};
    // The second colour goes through the same programs, matrices and mesh, so it shows up only if
    // the new property value replaces the first one in the constant buffer.
    for (const float* colour : colours)
    {
        MaterialPropertyBlock block(kMemTempAlloc);
        Corvex::FastPropertyName name;
        // The index is set directly instead of being looked up by text, to match the number
        // pixelParams was given.
        name.index = kColourName;
        block.AddPropertyVector(name, Vector4f(colour[0], colour[1], colour[2], colour[3]));
        m_Device->SetShaderProperties(block);
        ClearTo(kPixelBlack);
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        ExpectPixels(ReadBack(), {{{insideX, insideY}, ToBytes(colour)}, {{outsideX, outsideY}, ToBytes(kPixelBlack)}},
                     colour == colours[0] ? "mvp-first-colour" : "mvp-property-block");
    }
    m_Device->DeleteVertexBuffer(vertices);
}

// The near mesh is drawn first and writes depth 0.3, then the far one is tested at 0.7. Drawn
// last, the far mesh would cover everything if the depth test had no effect, and the far-less row
// would fail.
TEST_F(GfxDeviceD3D12PixelTest, TheDepthStateDecidesWhichOfTwoOverlappingMeshesIsSeen)
{
    ASSERT_NE(m_Depth.resource, nullptr);
    // A near triangle over the left half, then a far quad over everything.
    VertexBuffer* nearMesh = MakeVertexBuffer({-1.0f, -1.0f, 0.3f, -1.0f, 1.0f, 0.3f, -0.05f, 1.0f, 0.3f});
    VertexBuffer* farMesh = MakeVertexBuffer(
        {-1.0f, -1.0f, 0.7f, -1.0f, 1.0f, 0.7f, 1.0f, 1.0f, 0.7f, -1.0f, -1.0f, 0.7f, 1.0f, 1.0f, 0.7f, 1.0f, -1.0f, 0.7f});
    VertexDeclaration* declaration = PositionDeclaration();
    TestProgram* vertex = MakeProgram(kPassThroughVertexShader);
    TestProgram* red = MakeProgram(FlatColourPixelShader(1.0f, 0.0f, 0.0f, 1.0f));
    TestProgram* green = MakeProgram(FlatColourPixelShader(0.0f, 1.0f, 0.0f, 1.0f));
    const float redColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float greenColour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Culling is off so that winding cannot hide a mesh and only the depth state decides.
    m_Device->SetRasterState(m_Device->CreateRasterState({kCullOff, 0, 0.0f}));

    struct Row
    {
        const char* name;
        uint8_t farFunction; // the near mesh always draws with Less and writes depth
        const float* whereNear;
        const float* elsewhere;
    };
    // Far depth 0.7 meets 0.3 under the near triangle and the cleared 1.0 elsewhere. Less fails,
    // then passes; greater passes, then fails, leaving black; always passes in both places.
    const Row rows[] = {
        {"far-less", 2, redColour, greenColour},
        {"far-greater", 5, greenColour, kPixelBlack},
        {"far-always", 8, greenColour, greenColour},
    };
    ChannelAssigns channels;
    for (const Row& row : rows)
    {
        // Depth has to be cleared too: against the 0.3 left by the previous row, the near mesh at
        // 0.3 would fail its own Less test.
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, kPixelBlack, 1.0f, 0);
        m_Device->SetDepthState(m_Device->CreateDepthState({true, 2}));
        SetShaders(vertex, red);
        const VertexStreamSource nearStream = {nearMesh, 12};
        const DrawBuffersRange nearRange = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
        m_Device->DrawBuffers(nullptr, &nearStream, 1, &nearRange, 1, declaration, channels);
        m_Device->SetDepthState(m_Device->CreateDepthState({false, row.farFunction}));
        SetShaders(vertex, green);
        const VertexStreamSource farStream = {farMesh, 12};
        const DrawBuffersRange farRange = {kPrimitiveTriangles, 0, 0, 0, 0, 6, 0};
        m_Device->DrawBuffers(nullptr, &farStream, 1, &farRange, 1, declaration, channels);
        ExpectPixels(ReadBack(), {{{4, 16}, ToBytes(row.whereNear)}, {{27, 16}, ToBytes(row.elsewhere)}}, row.name);
    }
    m_Device->DeleteVertexBuffer(nearMesh);
    m_Device->DeleteVertexBuffer(farMesh);
}

// The shader applies no matrix, so the cubes reach their cells only if batching transforms the
// vertices itself. The counters check that it was one draw, and the probes that each cube is in
// its place.
TEST_F(GfxDeviceD3D12PixelTest, ADynamicBatchOfAHundredCubesDrawsEveryCube)
{
    const float colour[4] = {0.3f, 0.9f, 0.5f, 1.0f};
    SetShaders(MakeProgram(kPassThroughVertexShader), MakeProgram(FlatColourPixelShader(colour[0], colour[1], colour[2], colour[3])));
    m_Device->SetRasterState(m_Device->CreateRasterState({kCullOff, 0, 0.0f}));
    m_Device->SetDepthState(nullptr);
    // A unit cube of 20-byte source vertices (position, uv) and its 12 triangles.
    float cube[8][5];
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, so i = 5 is (1, -1,
    // 1).
    for (int i = 0; i < 8; ++i)
    {
        cube[i][0] = (i & 1) != 0 ? 1.0f : -1.0f;
        cube[i][1] = (i & 2) != 0 ? 1.0f : -1.0f;
        cube[i][2] = (i & 4) != 0 ? 1.0f : -1.0f;
        cube[i][3] = cube[i][4] = 0.0f;
    }
    const uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    VertexDeclaration* declaration = PositionDeclaration();

    ClearTo(kPixelBlack);
    m_Device->GetFrameStats().ResetFrame();
    m_Device->BeginFrameStats();
    // Asks for position only, so the 20-byte source vertices shrink to 12 bytes in the batch. The
    // room is exact: 100 cubes of 8 vertices make 800, and of 36 indices 3600.
    m_Device->BeginDynamicBatching(channels, 1u << kShaderChannelVertex, 12, declaration, 800, 3600, kPrimitiveTriangles);
    // Ten by ten cubes of half-size 0.05 at the centres of 0.2-wide cells; z
    // scaled into 0.45..0.55.
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
        {
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix[0] = matrix[5] = matrix[10] = 0.05f;
            matrix[12] = -0.9f + 0.2f * static_cast<float>(column);
            matrix[13] = -0.9f + 0.2f * static_cast<float>(row);
            matrix[14] = 0.5f;
            m_Device->DynamicBatchMeshIndexed(matrix, cube, 8, faces, 36, ColorRGBA32(255, 255, 255, 255));
        }
    // Must come before EndFrameStats(), as the batch's single draw is expected in the counts
    // below.
    m_Device->EndDynamicBatching(static_cast<TransformType>(0));
    m_Device->EndFrameStats();
    EXPECT_EQ(m_Device->GetFrameStats().GetDynamicBatchStats().batchedMeshes, 100);
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().calls, 1) << "one draw for the whole batch";
    // 100 cubes of 12 triangles.
    EXPECT_EQ(m_Device->GetFrameStats().GetDrawStats().triangles, 1200);

    std::vector<std::pair<std::pair<int, int>, PixelRGBA>> probes;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column)
        {
            // Cell centre in pixels (rows from the top), and the gap beside it.
            const int x = static_cast<int>(1.6f + 3.2f * static_cast<float>(column));
            // Matrix row 0 is at clip y -0.9, the bottom, while image rows start at the top, hence
            // 9 - row. A cell is 3.2 pixels wide and a cube 1.6: column 0 spans 0.8 to 2.4, so
            // pixel 1 is covered and pixel 3, in the gap, is not.
            const int y = static_cast<int>(1.6f + 3.2f * static_cast<float>(9 - row));
            probes.push_back({{x, y}, ToBytes(colour)});
            // The last column has no neighbour to its right, so the probes are 100 cubes and 90
            // gaps. The gaps catch cubes that came out too large or smeared together.
            if (column < 9)
                probes.push_back({{static_cast<int>(3.2f + 3.2f * static_cast<float>(column)), y}, ToBytes(kPixelBlack)});
        }
    ExpectPixels(ReadBack(), probes, "hundred-cubes");
}
