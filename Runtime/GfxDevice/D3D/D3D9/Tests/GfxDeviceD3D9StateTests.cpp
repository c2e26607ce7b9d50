// The Direct3D 9 device's transforms, viewport, scissor, clears, sRGB write,
// dynamic vertex buffer and upload counts, on the layer over llvmpipe.
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/D3D/D3D9/Tests/GfxDeviceD3D9TestFixture.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

namespace
{
using d3d9test::GfxDeviceD3D9Test;
using d3d9test::LastSent;
using d3d9test::Sent;
using d3d9test::StateLog;

// D3DCOLOR packs alpha, red, green and blue from the top byte down. The clear colour below is in
// red, green, blue, alpha order, and reads back as kGreen.
constexpr D3DCOLOR kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;
const float kGreenClear[4] = {0, 1, 0, 1};

// Its layout has to agree with the channels declared in SetUp: three floats at offset 0, the
// colour at offset 12, 16 bytes in all.
struct ColoredVertex
{
    float x, y, z;
    D3DCOLOR color;
};

// Adds to the base fixture what a coloured draw needs: a vertex declaration, one vertex buffer
// that each DrawRed refills, and a raster state without culling.
class GfxDeviceD3D9StateTest : public GfxDeviceD3D9Test
{
protected:
    void SetUp() override
    {
        GfxDeviceD3D9Test::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so without this
        // check the code below would go on with a device that may be null.
        if (HasFatalFailure())
            return;
        VertexChannelsLayout layout{};
        layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[2] = {0, 12, kChannelFormatColor, 4};
        m_Declaration = m_Device->GetVertexDeclaration(layout);
        m_Vertices = m_Device->CreateVertexBuffer();
        GfxRasterState raster{};
        // Flipping the projection reverses the winding of the triangles; with culling on, they
        // could vanish in one of the two orientations.
        raster.cullMode = kCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    }
    void TearDown() override
    {
        // The buffer belongs to the device, so it has to go before the base class tears the device
        // down. After a failed SetUp there may be no device.
        if (m_Device != nullptr)
            m_Device->DeleteVertexBuffer(m_Vertices);
        GfxDeviceD3D9Test::TearDown();
    }

    // Red triangles, drawn with culling off.
    void DrawRed(const std::vector<ColoredVertex>& vertices)
    {
        // Replaces the buffer's whole content, so draws don't depend on each other.
        m_Device->UpdateVertexBuffer(m_Vertices, kGfxBufferModeStatic, 0, int(vertices.size() * sizeof(ColoredVertex)), vertices.data(), 0);
        // No index buffer is passed to the draw, so the range counts vertices, three to a
        // triangle.
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, uint32_t(vertices.size()), 0};
        const VertexStreamSource stream = {m_Vertices, sizeof(ColoredVertex)};
        m_Device->DrawBuffers(nullptr, &stream, 1, &range, 1, m_Declaration, ChannelAssigns{});
    }
    // A rectangle from (x0, y0) to (x1, y1), counter-clockwise seen with y up.
    static std::vector<ColoredVertex> Rectangle(float x0, float y0, float x1, float y1)
    {
        // Two triangles sharing the diagonal from (x0, y0) to (x1, y1), all at depth 0.
        return {{x0, y0, 0, kRed}, {x1, y0, 0, kRed}, {x1, y1, 0, kRed}, {x0, y0, 0, kRed}, {x1, y1, 0, kRed}, {x0, y1, 0, kRed}};
    }
    // The pixel at x, y counted from the bottom left.
    D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, int x, int y) const { return pixels[size_t(kHeight - 1 - y) * kWidth + size_t(x)]; }
    // Rows come top first, so element 0 is the top left pixel. At turns y round: on the 16-row
    // target, y = 0 reads row 15.
    std::vector<D3DCOLOR> Back() { return Read(GetD3D9BackBufferSurfaces().color); }

    VertexDeclaration* m_Declaration = nullptr;
    VertexBuffer* m_Vertices = nullptr;
};

TEST_F(GfxDeviceD3D9StateTest, TransformsPlaceGeometryFromTheBottomLeftAndTheInversionFlipsIt)
{
    Matrix4x4f projection;
    // One unit per pixel with the origin at the bottom left, so vertex positions can be read
    // directly as pixel positions.
    projection.SetOrtho(0, float(kWidth), 0, float(kHeight), -1, 1);
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 2, 0));
    struct Case
    {
        bool invert;
        // Mirroring maps row y to 15 - y, so the inverted rows 13 and 9 are the upright rows 2 and
        // 6.
        int insideY, outsideY; // rows from the bottom
    };
    // The rectangle covers x 4..12 and y 2..6 from the bottom; inverted, it
    // covers y 10..14.
    for (const Case& c : {Case{false, 2, 6}, Case{true, 13, 9}})
    {
        SCOPED_TRACE(c.invert ? "inverted" : "upright");
        m_Device->SetInvertProjectionMatrix(c.invert);
        m_Device->SetProjectionMatrix(projection);
        m_Device->SetViewMatrix(view);
        // Must come after SetViewMatrix, which resets the world matrix to the identity; the other
        // way round the translation would be lost and the rectangle would start at x 0.
        m_Device->SetWorldMatrix(world);
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, kGreenClear, 1.0f, 0);
        DrawRed(Rectangle(0, 0, 8, 4));
        const std::vector<D3DCOLOR> pixels = Back();
        // Columns 4 and 11 are the first and last covered ones, 3 and 12 their outer neighbours,
        // so a shift by a single pixel fails.
        EXPECT_EQ(At(pixels, 4, c.insideY), kRed);
        EXPECT_EQ(At(pixels, 11, c.insideY), kRed);
        EXPECT_EQ(At(pixels, 3, c.insideY), kGreen);
        EXPECT_EQ(At(pixels, 12, c.insideY), kGreen);
        EXPECT_EQ(At(pixels, 8, c.outsideY), kGreen);
        EXPECT_EQ(m_Device->GetTransformDirtyBits(), 0u) << "sent with the draw";
    }
    // Turning the inversion off alone puts the picture upright again.
    m_Device->SetInvertProjectionMatrix(false);
    // No matrix is set again after the switch, so the device must rebuild its projection from the
    // one it kept.
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, kGreenClear, 1.0f, 0);
    DrawRed(Rectangle(0, 0, 8, 4));
    const std::vector<D3DCOLOR> upright = Back();
    EXPECT_EQ(At(upright, 8, 2), kRed);
    // Row 13 was red in the inverted picture and must be green now.
    EXPECT_EQ(At(upright, 8, 13), kGreen);

    // World-view follows both; a new view puts the world back at the identity.
    view.SetTranslate(Vector3f(0, 0, -5));
    m_Device->SetViewMatrix(view);
    EXPECT_TRUE(CompareApproximately(m_Device->GetWorldMatrix(), Matrix4x4f::identity, 0.0f));
    m_Device->SetWorldMatrix(world);
    Matrix4x4f expected;
    MultiplyMatrices4x4(&view, &world, &expected);
    EXPECT_TRUE(CompareApproximately(m_Device->GetWorldViewMatrix(), expected, 1e-6f));
    // Mapping depth from -1..1 to 0..1 is z' = 0.5z + 0.5w. In an orthographic projection w
    // doesn't depend on z, so entry (2, 2) is simply halved.
    EXPECT_FLOAT_EQ(m_Device->GetDeviceProjectionMatrix().Get(2, 2), 0.5f * projection.Get(2, 2)) << "depth made 0..1";
    // The built-in view, device projection and their product for programs.
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    EXPECT_TRUE(CompareApproximately(builtins.GetMatrix(kShaderMatView), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(builtins.GetMatrix(kShaderMatProj), m_Device->GetDeviceProjectionMatrix(), 0.0f));
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(&m_Device->GetDeviceProjectionMatrix(), &view, &viewProjection);
    EXPECT_TRUE(CompareApproximately(builtins.GetMatrix(2), viewProjection, 1e-6f));
    m_Device->InvalidateState();
    // A draw left these bits at 0; the invalidation sets all three low ones, so the matrices, now
    // the identity, will be sent again.
    EXPECT_EQ(m_Device->GetTransformDirtyBits(), 7u);
    EXPECT_TRUE(CompareApproximately(m_Device->GetWorldViewMatrix(), Matrix4x4f::identity, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device->GetProjectionMatrix(), Matrix4x4f::identity, 0.0f));
}

TEST_F(GfxDeviceD3D9StateTest, ViewportAndScissorCountFromTheBottomLeftOfTheBackBuffer)
{
    // No matrices are set in this test, so these clip space corners fill whatever viewport is
    // current.
    const std::vector<ColoredVertex> whole = Rectangle(-1, -1, 1, 1);
    struct Case
    {
        const char* name;
        RectT<int> viewport;
        bool scissor;
        RectT<int> scissorRect;
        int redX, redY;     // a pixel inside, from the bottom left
        int greenX, greenY; // one outside
        // What the native device should report. It counts y from the top: a viewport 4 high at y 0
        // becomes 16 - (0 + 4) = 12, and one at y 12 becomes 0.
        D3DVIEWPORT9 native;
    };
    // Each pair of pixels straddles an edge. The scissor {8, 2, 4, 3} covers columns 8 to 11 and
    // rows 2 to 4, so (11, 4) is its last pixel and (11, 5) lies just above.
    const Case cases[] = {
        {"viewport at the bottom left", {0, 0, 16, 4}, false, {}, 15, 0, 15, 4, {0, 12, 16, 4, 0.0f, 1.0f}},
        {"viewport at the top right", {16, 12, 16, 4}, false, {}, 16, 15, 16, 11, {16, 0, 16, 4, 0.0f, 1.0f}},
        {"scissor within the whole viewport", {0, 0, kWidth, kHeight}, true, {8, 2, 4, 3}, 11, 4, 11, 5, {0, 0, 32, 16, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Direct3D 9 limits a clear to the viewport and the enabled scissor, so both are opened
        // first; otherwise red from the case before would survive.
        m_Device->DisableScissor();
        m_Device->SetViewport(RectT<int>(0, 0, kWidth, kHeight));
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, kGreenClear, 1.0f, 0);
        m_Device->SetViewport(c.viewport);
        if (c.scissor)
            m_Device->SetScissorRect(c.scissorRect);
        DrawRed(whole);
        const std::vector<D3DCOLOR> pixels = Back();
        EXPECT_EQ(At(pixels, c.redX, c.redY), kRed);
        EXPECT_EQ(At(pixels, c.greenX, c.greenY), kGreen);
        D3DVIEWPORT9 native{};
        GetD3DDevice()->GetViewport(&native);
        EXPECT_EQ(native.X, c.native.X);
        EXPECT_EQ(native.Y, c.native.Y);
        EXPECT_EQ(native.Width, c.native.Width);
        EXPECT_EQ(native.Height, c.native.Height);
        // The device hands back the rectangle it was given, still counted from the bottom, while
        // the native viewport above is the flipped one.
        RectT<int> stored;
        EXPECT_EQ(m_Device->GetViewport(&stored)->y, c.viewport.y) << "kept as given";
        EXPECT_EQ(m_Device->IsScissorEnabled(), c.scissor);
    }

    // The last case left the scissor on. So the first disable is sent and the second is not, then
    // the first rectangle switches it on and the second changes only the rectangle: two sends.
    StateLog log;
    D3D9TestRecordRenderStates(GetD3DDevice(), &log);
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    m_Device->SetScissorRect(RectT<int>(0, 0, 4, 4));
    m_Device->SetScissorRect(RectT<int>(0, 0, 8, 8));
    EXPECT_EQ(Sent(log, D3DRS_SCISSORTESTENABLE), 2) << "once off, once on";
    EXPECT_EQ(LastSent(log, D3DRS_SCISSORTESTENABLE), DWORD(TRUE));
    RectT<int> scissor;
    EXPECT_EQ(m_Device->GetScissorRect(&scissor)->width, 8);
    // The log is a local, so recording has to stop before it goes out of scope.
    D3D9TestRecordRenderStates(GetD3DDevice(), nullptr);
}

TEST_F(GfxDeviceD3D9StateTest, ClearsDropWhatTheBoundDepthSurfaceCannotTake)
{
    IDirect3DDevice9* device = GetD3DDevice();
    IDirect3DSurface9* d16 = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &d16, nullptr), D3D_OK);
    struct Case
    {
        const char* name;
        IDirect3DSurface9* depth;
        D3DFORMAT format;
        uint32_t flags;
    };
    // The layer refuses a whole clear that asks for a depth or stencil it
    // lacks: the colour is cleared only when those bits are dropped.
    const Case cases[] = {
        {"colour and depth without a depth surface", nullptr, D3DFMT_UNKNOWN, kGfxClearColor | kGfxClearDepth},
        {"colour, depth and stencil without a depth surface", nullptr, D3DFMT_UNKNOWN, kGfxClearColor | kGfxClearDepth | kGfxClearStencil},
        {"colour and stencil on D16", d16, D3DFMT_D16, kGfxClearColor | kGfxClearStencil},
        {"everything on D24S8", GetD3D9BackBufferSurfaces().depth, D3DFMT_D24S8, kGfxClearColor | kGfxClearDepth | kGfxClearStencil},
    };
    const float blue[4] = {0, 0, 1, 1};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Paints over the green of the case before. If the clear under test were refused as a
        // whole, the pixel would stay blue.
        m_Device->Clear(kGfxClearColor, blue, 1.0f, 0);
        // The surface is bound behind the device's back, on the native interface, so the next call
        // must tell the device side what is there and in which format.
        device->SetDepthStencilSurface(c.depth);
        SetD3D9BoundDepthSurface(c.depth != nullptr, c.format);
        m_Device->Clear(c.flags, kGreenClear, 1.0f, 0);
        EXPECT_EQ(Back()[0], kGreen);
    }
    // The last case bound the back buffer's own depth surface again, so the D16 surface is no
    // longer in use here, and the bound flag checked below is true.
    d16->Release();
    EXPECT_TRUE(D3D9DepthSurfaceBound());
}

TEST_F(GfxDeviceD3D9StateTest, SRGBWriteIsSentOffWhileTheTargetRefusesIt)
{
    StateLog log;
    D3D9TestRecordRenderStates(GetD3DDevice(), &log);
    m_Device->SetSRGBWrite(true);
    EXPECT_EQ(LastSent(log, D3DRS_SRGBWRITEENABLE), DWORD(TRUE));
    m_Device->SetRenderTargetRefusesSRGB(true);
    // The change is sent at once, without another call to SetSRGBWrite.
    EXPECT_EQ(LastSent(log, D3DRS_SRGBWRITEENABLE), DWORD(FALSE));
    EXPECT_TRUE(m_Device->GetSRGBWrite()) << "the request stands";
    log.clear();
    // Repeats the standing request while the target still refuses it: the state sent stays off, so
    // nothing new goes out.
    m_Device->SetSRGBWrite(true);
    EXPECT_EQ(Sent(log, D3DRS_SRGBWRITEENABLE), 0);
    m_Device->SetRenderTargetRefusesSRGB(false);
    // The kept request takes effect by itself once the target accepts sRGB again.
    EXPECT_EQ(LastSent(log, D3DRS_SRGBWRITEENABLE), DWORD(TRUE));
    D3D9TestRecordRenderStates(GetD3DDevice(), nullptr);
}

TEST_F(GfxDeviceD3D9StateTest, DynamicVertexBufferStreamsIntoBuffersOfTheMinimumSizes)
{
    DynamicVBO& vbo = m_Device->GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // Asks for room for 4 vertices and 6 indices. The chunk's pointers are filled before
    // ReleaseChunk, which is told how much was really used, and only then is the chunk drawn.
    ASSERT_TRUE(vbo.GetChunk(sizeof(ColoredVertex), 4, 6, kPrimitiveTriangles, chunk));
    const ColoredVertex quad[4] = {{-1, -1, 0, kRed}, {1, -1, 0, kRed}, {1, 1, 0, kRed}, {-1, 1, 0, kRed}};
    memcpy(chunk.vertices, quad, sizeof(quad));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    memcpy(chunk.indices, indices, sizeof(indices));
    vbo.ReleaseChunk(chunk, 4, 6);
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, kGreenClear, 1.0f, 0);
    vbo.DrawChunk(chunk, ChannelAssigns{}, m_Declaration, 0, 0, 0, 0, 0);
    // The centre pixel, row 8 and column 16, lies well inside the quad, which covers the whole
    // target.
    EXPECT_EQ(Back()[size_t(kHeight / 2) * kWidth + kWidth / 2], kRed);
    const GfxBuffer* vertices = m_Device->GetFirstVertexBuffer();
    const GfxBuffer* ib = m_Device->GetFirstIndexBuffer();
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(ib, nullptr);
    // The quad needs just 64 bytes of vertices and 12 of indices, yet the buffers have the minimum
    // sizes of 4 MB and 64 KB. The size and mode also tell this buffer from the fixture's own
    // vertex buffer.
    EXPECT_EQ(vertices->m_Size, 4194304);
    EXPECT_EQ(vertices->m_Mode, kGfxBufferModeStreaming);
    EXPECT_EQ(ib->m_Size, 65536);
    EXPECT_EQ(ib->m_Mode, kGfxBufferModeStreaming);
}

TEST_F(GfxDeviceD3D9StateTest, LocksCountAsUploadsInTheFrameStats)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    GfxDeviceStats& stats = m_Device->GetFrameStats();
    stats.BeginFrameStats();
    // Without data these two calls only give the buffers their sizes, 64 and 32 bytes, and don't
    // count as uploads.
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStreaming, 0, 64, nullptr, 0);
    m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStreaming, 0, 32, nullptr, 0);
    ASSERT_NE(m_Device->BeginVertexBufferWrite(vertices, 16, 8), nullptr);
    m_Device->EndVertexBufferWrite(vertices, 8);
    // 60 + 8 = 68 exceeds the 64 bytes of the buffer, so the lock is refused.
    EXPECT_EQ(m_Device->BeginVertexBufferWrite(vertices, 60, 8), nullptr) << "past the end";
    ASSERT_NE(m_Device->BeginIndexBufferWrite(indices, 0, 0), nullptr);
    m_Device->EndIndexBufferWrite(indices, 0);
    const std::vector<uint8_t> data(64, 1);
    m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStreaming, 0, 64, data.data(), 0);
    const GfxDeviceStats::BufferStats& vb = stats.GetBufferStats(GfxDeviceStats::kVertexBufferStats);
    const GfxDeviceStats::BufferStats& ibStats = stats.GetBufferStats(GfxDeviceStats::kIndexBufferStats);
    // The lock of 8 bytes and the update of 64 make two uploads and 72 bytes.
    EXPECT_EQ(vb.uploads, 2) << "the failed lock is not counted";
    EXPECT_EQ(vb.uploadBytes, 8 + 64);
    EXPECT_EQ(ibStats.uploads, 1);
    // The index lock asked for 0 bytes and ended with 0, yet the full 32 bytes are counted.
    EXPECT_EQ(ibStats.uploadBytes, 32) << "index locks count the stored size";
    stats.EndFrameStats();
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}
} // namespace

namespace
{
TEST_F(GfxDeviceD3D9StateTest, TheVideoMemoryLineNamesWhereTheFigureCameFrom)
{
    uint64_t bytes = 0;
    // Whether EGL reports a figure depends on the machine, so the expected line is built from the
    // answer instead of being fixed.
    const bool reported = D3D9LayerAdapterVideoMemory(0, &bytes);
    const D3D9VideoMemory memory = QueryD3D9VideoMemory(0);
    char line[96];
    if (reported)
    {
        EXPECT_GT(bytes, 0u);
        snprintf(line, sizeof(line), "    VRAM:     %i MB (via EGL)\n", int(bytes / (1024 * 1024)));
    }
    else
        snprintf(line, sizeof(line), "    VRAM:     64 MB (via fallback)\n");
    // The line is compared as text, so its spacing and the rounding down to whole megabytes must
    // match the device's own output.
    EXPECT_NE(m_Console.find(line), std::string::npos) << m_Console;
    EXPECT_STREQ(memory.source, reported ? "EGL" : "fallback");
    EXPECT_EQ(gGraphicsCaps.videoMemoryMB, memory.megabytes);
}

TEST(D3D9AdapterModes, ThePlatformsModesBecomeTheAdaptersOrTheDesktopAlone)
{
    // This test doesn't use the device fixture, so it has to install the modules itself before it
    // can create the interface.
    InstallD3D9Modules();
    IDirect3D9* direct3D = D3D9LayerCreate(D3D_SDK_VERSION);
    ASSERT_NE(direct3D, nullptr);
    struct Case
    {
        const char* name;
        std::vector<D3D9AdapterMode> modes;
        UINT x8r8g8b8, r5g6b5;
        UINT firstWidth;
    };
    const D3D9AdapterMode desktop = {1600, 900, 60, 24};
    // Depths 32 and 24 both count as X8R8G8B8, which gives two modes; 16 becomes R5G6B5, and the
    // 8-bit mode is dropped. With an empty list the desktop itself is the single mode, 1600 wide.
    const Case cases[] = {
        {"modes of three depths", {{1920, 1080, 60, 32}, {1280, 720, 50, 16}, {800, 600, 60, 8}, {640, 480, 60, 24}}, 2, 1, 1920},
        {"no modes", {}, 1, 0, 1600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetD3D9AdapterModes(c.modes.data(), int(c.modes.size()), desktop);
        EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), c.x8r8g8b8);
        EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_R5G6B5), c.r5g6b5);
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, c.firstWidth);
        // The current mode is the desktop's in both cases, whether or not the list contains it.
        ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, 1600u);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8) << "a 24-bit desktop is X8R8G8B8";
    }
    // The modes are set through free functions, not on this interface, so they would outlast it;
    // this leaves a single plain mode in place of the test's lists.
    D3D9LayerSetDisplayModes({{1024, 768, 60, D3DFMT_X8R8G8B8}}, {1024, 768, 60, D3DFMT_X8R8G8B8});
    direct3D->Release();
}
} // namespace
