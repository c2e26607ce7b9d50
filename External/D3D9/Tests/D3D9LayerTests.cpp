// The Direct3D 9 layer on llvmpipe: fixed-function draws read back through
// GetRenderTargetData, Direct3D 9's pixel, depth and winding conventions,
// buffers and instancing, the adapter's answers, and loss and reset.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Modules.h"
#include "External/Win32/Window.h"
#include "External/Win32/WindowInput.h"

namespace
{
// The byte layout is tied to kPositionColor: three floats fill bytes 0 to 11 and the colour sits
// at 12, which makes a stride of 16. Changing a field here means changing the offsets there too.
struct Vertex
{
    float x, y, z;
    D3DCOLOR color;
};

// Both elements read stream 0. The 12 is the size of the three position floats, and D3DDECL_END is
// the terminator CreateVertexDeclaration looks for, since it is given no element count.
const D3DVERTEXELEMENT9 kPositionColor[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                            {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                            D3DDECL_END()};

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Gives each test its own window, IDirect3D9 and device, then checks on the way out that the
// reference counts reach zero and that the layer's live-object count is back where it began. A
// test that forgets a Release therefore fails in TearDown, even when its own checks passed.
class D3D9LayerTest : public testing::Test
{
protected:
    // Edge of the square back buffer in pixels. Many tests write coordinates such as 15, 16.5 and
    // 17 by hand, so another size needs those changed as well.
    static constexpr UINT kSize = 16;

    // An ASSERT that fails here skips the test body, but GoogleTest still calls TearDown, which is
    // why the interface pointers start null and are checked there.
    void SetUp() override
    {
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TestWindowProc;
        windowClass.lpszClassName = u"D3D9LayerTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"D3D9LayerTest", u"d3d9", 0, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        HMODULE module = LoadLibraryA("d3d9.dll");
        ASSERT_NE(module, nullptr);
        // The entry point is looked up by name in the loaded module, so the export itself is
        // tested along with the device.
        auto create = reinterpret_cast<Direct3DCreate9Function>(GetProcAddress(module, "Direct3DCreate9"));
        ASSERT_NE(create, nullptr);
        m_Module = module;
        // Counted before Direct3DCreate9 runs, so that the IDirect3D9 object is part of what
        // TearDown expects to be gone.
        m_Baseline = D3D9LayerLiveObjects();
        m_D3D = create(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        D3DCAPS9 caps{};
        // EGL must work here: no driver is a failure, not a skip.
        ASSERT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK) << "no GL context for the adapter";
        D3DPRESENT_PARAMETERS parameters = Parameters(kSize, kSize);
        ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, m_Window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &m_Device), D3D_OK);
        ASSERT_EQ(m_Device->CreateVertexDeclaration(kPositionColor, &m_Declaration), D3D_OK);
        // The draws here show their vertex colours, as the device's do.
        ASSERT_EQ(m_Device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    }

    void TearDown() override
    {
        // The declaration goes before the device: a child that still held the device would keep
        // the Release below from returning 0.
        if (m_Declaration != nullptr)
            m_Declaration->Release();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_D3D != nullptr)
        {
            EXPECT_EQ(m_D3D->Release(), 0u);
        }
        // Compared only after the declaration, device and IDirect3D9 are released, because the
        // baseline was taken before the first of them existed.
        EXPECT_EQ(D3D9LayerLiveObjects(), m_Baseline) << "layer objects left alive";
        if (m_Module != nullptr)
            FreeLibrary(m_Module);
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        // Windows refuses to unregister a class that still has a window, so this follows
        // DestroyWindow. The next SetUp registers the same name again.
        UnregisterClassW(u"D3D9LayerTest", nullptr);
    }

    // Describes a windowed swap chain on m_Window with one back buffer. The default depth argument
    // attaches a D24S8 surface, which the depth and stencil tests rely on.
    D3DPRESENT_PARAMETERS Parameters(UINT width, UINT height, bool depth = true)
    {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.BackBufferCount = 1;
        // With the discard effect the back buffer's contents are undefined after Present, so
        // pixels have to be read before presenting.
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = m_Window;
        parameters.Windowed = TRUE;
        parameters.EnableAutoDepthStencil = depth;
        parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Present does not wait for the vertical blank, which keeps loops such as the fifty resets
        // quick.
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return parameters;
    }

    // Makes a vertex buffer holding a copy of the vertices, which must not be empty. The caller
    // owns the returned reference and has to release it.
    IDirect3DVertexBuffer9* Buffer(const std::vector<Vertex>& vertices, D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0)
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(UINT(vertices.size() * sizeof(Vertex)), usage, 0, pool, &buffer, nullptr), D3D_OK);
        void* data = nullptr;
        // A discard lock is for dynamic buffers, so a caller asking for D3DPOOL_DEFAULT must also
        // pass D3DUSAGE_DYNAMIC. Offset 0 with size 0 locks the whole buffer.
        EXPECT_EQ(buffer->Lock(0, 0, &data, pool == D3DPOOL_DEFAULT ? D3DLOCK_DISCARD : 0), D3D_OK);
        memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
        EXPECT_EQ(buffer->Unlock(), D3D_OK);
        return buffer;
    }

    // Draws the vertices once from a temporary buffer with whatever render state the test has set.
    // An ASSERT that fails in here leaves only this helper; the test goes on.
    void Draw(const std::vector<Vertex>& vertices, D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST)
    {
        IDirect3DVertexBuffer9* buffer = Buffer(vertices);
        ASSERT_EQ(m_Device->SetVertexDeclaration(m_Declaration), D3D_OK);
        ASSERT_EQ(m_Device->SetStreamSource(0, buffer, 0, sizeof(Vertex)), D3D_OK);
        const UINT count = UINT(vertices.size());
        // Three vertices make one list triangle, while a strip gains one triangle per vertex after
        // the first two: 6 vertices are 2 list triangles, 4 vertices are 2 strip triangles. Other
        // types count one primitive per vertex, which suits point lists.
        const UINT primitives = type == D3DPT_TRIANGLELIST ? count / 3 : type == D3DPT_TRIANGLESTRIP ? count - 2 : count;
        EXPECT_EQ(m_Device->DrawPrimitive(type, 0, primitives), D3D_OK);
        // Unbinding first lets the Release below give up the last reference, so no test has to
        // account for this buffer. Stream 0 is left empty.
        m_Device->SetStreamSource(0, nullptr, 0, 0);
        buffer->Release();
    }

    // The back buffer's pixels as D3DCOLOR values, rows top-down.
    std::vector<D3DCOLOR> ReadBack(UINT width = kSize, UINT height = kSize)
    {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<D3DCOLOR> pixels(size_t(width) * height);
        EXPECT_EQ(m_Device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
        // GetRenderTargetData wants a system-memory surface of the same size and format as its
        // source, so width and height must be the back buffer's current ones. After a reset to 8 x
        // 8 the caller has to pass 8 and 8.
        EXPECT_EQ(m_Device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Rows are copied one at a time because Pitch, the distance between rows in bytes, may be
        // larger than width * 4.
        for (UINT y = 0; y < height; ++y)
            memcpy(&pixels[size_t(y) * width], static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, width * 4);
        copy->UnlockRect();
        copy->Release();
        // GetBackBuffer added a reference. Keeping it would make a later Reset fail and stop the
        // device's count from reaching zero in TearDown.
        back->Release();
        return pixels;
    }

    // Screen coordinates (pixel centres at integers) to clip space.
    static Vertex At(float x, float y, float z, D3DCOLOR color)
    {
        // The y axis is flipped because clip space points up and the screen points down. With
        // kSize 16, (0, 0) becomes (-1, 1) and (8, 8) becomes (0, 0). The result works as clip
        // space only while the device's transforms are identity.
        return {x / float(kSize) * 2.0f - 1.0f, 1.0f - y / float(kSize) * 2.0f, z, color};
    }

    HWND m_Window = nullptr;
    HMODULE m_Module = nullptr;
    // Null until SetUp gets as far as creating it, like the device and declaration below, so
    // TearDown can tell how much there is to release.
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    // Live layer objects before the test made its own; TearDown expects exactly this number again.
    int m_Baseline = 0;
};

// Opaque colours whose channels are only 0 or 255, so they come through the 8-bit target without
// rounding and can be compared exactly.
constexpr D3DCOLOR kBlue = 0xFF0000FF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// The slanted edge runs along x + y = 16. Pixels (13, 1) and (1, 13) both sum to 14 and are
// covered, while (15, 15) sums to 30 and keeps the clear colour.
TEST_F(D3D9LayerTest, FixedFunctionTriangleCoversItsHalfOfTheTarget)
{
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // Clockwise on screen: the upper-left half, corner pixel centres included.
    Draw({At(-0.5f, -0.5f, 0.5f, kRed), At(16.5f, -0.5f, 0.5f, kRed), At(-0.5f, 16.5f, 0.5f, kRed)});
    const std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_EQ(pixels[0], kRed) << "top-left";
    EXPECT_EQ(pixels[1 * kSize + 13], kRed) << "near the top-right";
    EXPECT_EQ(pixels[15 * kSize + 15], kBlue) << "bottom-right";
    EXPECT_EQ(pixels[13 * kSize + 1], kRed) << "near the bottom-left";
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Checks the half-pixel convention at both extreme corners and in between. A rasterizer that put
// pixel centres at .5 would find the quad's edges running through centres and could light a
// neighbour instead.
TEST_F(D3D9LayerTest, OnePixelQuadLandsOnItsPixel)
{
    struct Case
    {
        int x, y;
    };
    for (const Case& c : {Case{0, 0}, Case{5, 3}, Case{15, 15}})
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
        // The quad reaches half a pixel to each side of the centre: for (5, 3) it spans 4.5 to 5.5
        // across and 2.5 to 3.5 down, so no other centre lies inside it.
        const float l = float(c.x) - 0.5f, r = float(c.x) + 0.5f, t = float(c.y) - 0.5f, b = float(c.y) + 0.5f;
        // Strip order is top-left, top-right, bottom-left, bottom-right. The first triangle is
        // clockwise and Direct3D flips the winding rule for the second, so both pass the default
        // culling.
        Draw({At(l, t, 0, kGreen), At(r, t, 0, kGreen), At(l, b, 0, kGreen), At(r, b, 0, kGreen)}, D3DPT_TRIANGLESTRIP);
        const std::vector<D3DCOLOR> pixels = ReadBack();
        // Counting over the whole target catches stray pixels that the single lookup below would
        // miss.
        int green = 0;
        for (D3DCOLOR p : pixels)
            green += p == kGreen ? 1 : 0;
        EXPECT_EQ(green, 1);
        EXPECT_EQ(pixels[size_t(c.y) * kSize + size_t(c.x)], kGreen);
    }
}

// Each row differs in depth, winding or cull mode, and the result is read from pixel 0 alone,
// which lies well inside the triangle.
TEST_F(D3D9LayerTest, DepthRunsFromZeroToOneAndClockwiseIsFront)
{
    struct Case
    {
        const char* name;
        float z;
        bool clockwise;
        DWORD cull;
        bool drawn;
    };
    // The -0.25 row tells the two depth conventions apart: it lies outside Direct3D's 0 to 1 range
    // but inside OpenGL's -1 to 1, so a layer that did not remap depth would draw it.
    const Case cases[] = {
        {"depth 0 is inside", 0.0f, true, D3DCULL_CCW, true},
        {"below 0 is clipped", -0.25f, true, D3DCULL_CCW, false},
        {"depth 1 is behind the clear", 1.0f, true, D3DCULL_CCW, false},
        {"clockwise survives CCW culling", 0.5f, true, D3DCULL_CCW, true},
        {"counter-clockwise is culled", 0.5f, false, D3DCULL_CCW, false},
        {"CW culling takes clockwise", 0.5f, true, D3DCULL_CW, false},
        {"no culling", 0.5f, false, D3DCULL_NONE, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
        // A strict comparison is needed for the depth 1 row: 1.0 is not less than the cleared 1.0,
        // whereas the default less-or-equal would let it through.
        m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        m_Device->SetRenderState(D3DRS_CULLMODE, c.cull);
        std::vector<Vertex> v = {At(-1, -1, c.z, kRed), At(17, -1, c.z, kRed), At(-1, 17, c.z, kRed)};
        // Swapping the last two corners reverses the winding but covers the same pixels, so a
        // changed result can only come from culling.
        if (!c.clockwise)
            std::swap(v[1], v[2]);
        Draw(v);
        EXPECT_EQ(ReadBack()[0], c.drawn ? kRed : kBlue);
    }
}

// Builds a stencil pattern with colour writes off, then shows it by painting green where the
// stencil equals 2. Starting from 1, a front face gives 2 and a back face gives the reference, 7.
TEST_F(D3D9LayerTest, TwoSidedStencilCountsEachFaceOnItsOwn)
{
    // Culling has to be off, or the counter-clockwise triangle would never reach the stencil.
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBlue, 1.0f, 1), D3D_OK);
    // Front faces increment, back faces replace with the reference.
    m_Device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // In this mode the plain stencil states act on clockwise faces and the CCW ones on
    // counter-clockwise faces; both share the reference value 7.
    m_Device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    m_Device->SetRenderState(D3DRS_STENCILREF, 7);
    m_Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    m_Device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
    m_Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    // The two clockwise triangles split the target along one diagonal and raise it to 2. The third
    // covers the half where y > x and sets that to 7, leaving 2 only where x > y. The shared depth
    // of 0.5 passes the default less-or-equal test each time.
    Draw({At(-1, -1, 0.5f, kRed), At(17, -1, 0.5f, kRed), At(-1, 17, 0.5f, kRed)}); // clockwise, top-left
    Draw({At(17, -1, 0.5f, kRed), At(17, 17, 0.5f, kRed), At(-1, 17, 0.5f, kRed)}); // clockwise, bottom-right
    Draw({At(-1, -1, 0.5f, kRed), At(-1, 17, 0.5f, kRed), At(17, 17, 0.5f, kRed)}); // counter-clockwise, bottom-left
    // Pixels whose stencil is 2 (one front face over 1) turn green.
    m_Device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Back to one set of stencil states, so the equality test below holds for whichever face is
    // drawn.
    m_Device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    m_Device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    m_Device->SetRenderState(D3DRS_STENCILREF, 2);
    m_Device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Draw({At(-1, -1, 0.5f, kGreen), At(17, -1, 0.5f, kGreen), At(-1, 17, 0.5f, kGreen), At(17, 17, 0.5f, kGreen)}, D3DPT_TRIANGLESTRIP);
    const std::vector<D3DCOLOR> pixels = ReadBack();
    // Here x = 13 and y = 1, so only a front face touched the pixel. The two below have y > x, at
    // (1, 13) and (1, 2), and hold 7.
    EXPECT_EQ(pixels[1 * kSize + 13], kGreen) << "upper right: front face only";
    EXPECT_EQ(pixels[13 * kSize + 1], kBlue) << "lower left: replaced by the back face";
    EXPECT_EQ(pixels[2 * kSize + 1], kBlue) << "upper left: under the back face too";
}

// Draws one indexed quad twice, with positions read per vertex from stream 0 and the colour per
// instance from stream 1. Additive blending lets a single pixel prove that both instances ran with
// different colours.
TEST_F(D3D9LayerTest, InstancesBlendTheirOwnColours)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // These are clip-space corners, not At() coordinates. The left and top edges therefore pass
    // through the centres of the first column and row, which the top-left fill rule counts as
    // covered.
    const float positions[] = {-1, 1, 0.5f, 1, 1, 0.5f, -1, -1, 0.5f, 1, -1, 0.5f};
    // Added to opaque black they give 0x40 red plus 0x40 green, and alpha saturates at 0xFF, hence
    // the expected 0xFF404000. Had one colour served both instances, a channel would read 0x80.
    const D3DCOLOR colors[] = {0xFF400000, 0xFF004000};
    // The two triangles share the edge 1-2 without overlapping, so no pixel is blended twice
    // within one instance.
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9* positionBuffer = nullptr;
    IDirect3DVertexBuffer9* colorBuffer = nullptr;
    IDirect3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(positions), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &positionBuffer, nullptr), D3D_OK);
    ASSERT_EQ(
        m_Device->CreateVertexBuffer(sizeof(colors), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &colorBuffer, nullptr),
        D3D_OK);
    ASSERT_EQ(m_Device->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(positionBuffer->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, positions, sizeof(positions));
    positionBuffer->Unlock();
    // The second colour through a no-overwrite lock past the first.
    ASSERT_EQ(colorBuffer->Lock(0, 4, &data, D3DLOCK_DISCARD), D3D_OK);
    memcpy(data, &colors[0], 4);
    colorBuffer->Unlock();
    // No-overwrite promises to leave bytes already written alone, so the first colour has to
    // survive this lock at offset 4. A discard here could throw it away.
    ASSERT_EQ(colorBuffer->Lock(4, 4, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    memcpy(data, &colors[1], 4);
    colorBuffer->Unlock();
    ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, indices, sizeof(indices));
    indexBuffer->Unlock();

    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    m_Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    m_Device->SetVertexDeclaration(declaration);
    m_Device->SetStreamSource(0, positionBuffer, 0, 12);
    m_Device->SetStreamSource(1, colorBuffer, 0, 4);
    // On the indexed stream the low bits hold the number of instances, here 2. On stream 1 the 1
    // means the data steps on after one instance.
    m_Device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 2);
    m_Device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
    m_Device->SetIndices(indexBuffer);
    // The counts describe one instance: 4 vertices and 2 triangles, with the repeat coming from
    // the stream frequency. The second instance has the same depth as the first and still passes
    // the default less-or-equal test.
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    const std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_EQ(pixels[0], 0xFF404000u);
    EXPECT_EQ(pixels[kSize * kSize - 1], 0xFF404000u);

    // A declaration naming a stream without a buffer is refused.
    m_Device->SetStreamSource(1, nullptr, 0, 0);
    // The same call that succeeded above must now fail, because the declaration still takes its
    // colour from stream 1.
    EXPECT_EQ(m_Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Frequencies go back to 1 and the bindings are cleared before the objects are released, so
    // the Releases below drop the last references.
    m_Device->SetStreamSourceFreq(0, 1);
    m_Device->SetStreamSourceFreq(1, 1);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    m_Device->SetIndices(nullptr);
    m_Device->SetVertexDeclaration(nullptr);
    declaration->Release();
    positionBuffer->Release();
    colorBuffer->Release();
    indexBuffer->Release();
}

// Runs texture stage 0 without a texture, combining only the vertex colour and the texture factor,
// and then tries the alpha test on both sides of its reference.
TEST_F(D3D9LayerTest, AlphaTestAndTextureFactorStages)
{
    struct Case
    {
        const char* name;
        DWORD colorOp, colorArg1, colorArg2, alphaTest, alphaRef;
        D3DCOLOR expected;
    };
    // The modulate row, channel by channel: 0x80 x 0x00 gives 0, 0x40 x 0xFF gives 0x40, and 0x20
    // x 0x80 is 32 * 128 / 255, about 16 or 0x10. That makes 0xFF004010.
    const Case cases[] = {
        {"select diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, FALSE, 0, 0xFF804020},
        {"select factor", D3DTOP_SELECTARG2, D3DTA_DIFFUSE, D3DTA_TFACTOR, FALSE, 0, 0xFF00FF80},
        {"modulate", D3DTOP_MODULATE, D3DTA_DIFFUSE, D3DTA_TFACTOR, FALSE, 0, 0xFF004010},
        {"alpha at the reference passes", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, TRUE, 0xFF, 0xFF804020},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
        m_Device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF80);
        m_Device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
        m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
        m_Device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
        // Alpha comes from the vertex whatever the colour operation does, so the alpha test sees
        // exactly the value given to Draw.
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest);
        m_Device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        m_Device->SetRenderState(D3DRS_ALPHAREF, c.alphaRef);
        Draw({At(-1, -1, 0.5f, 0xFF804020), At(17, -1, 0.5f, 0xFF804020), At(-1, 17, 0.5f, 0xFF804020)});
        const D3DCOLOR got = ReadBack()[0];
        // Takes the four channels one byte at a time, blue first, and allows a difference of 1
        // because products may round either way.
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 1) << std::hex << got;
    }
    // Alpha below the reference is discarded.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    m_Device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // One above the 0x80 alpha of the vertices, so greater-or-equal just fails and the blue clear
    // colour has to remain.
    m_Device->SetRenderState(D3DRS_ALPHAREF, 0x81);
    Draw({At(-1, -1, 0.5f, 0x80FF0000), At(17, -1, 0.5f, 0x80FF0000), At(-1, 17, 0.5f, 0x80FF0000)});
    EXPECT_EQ(ReadBack()[0], kBlue);
}

// The two coordinate sets start at bytes 12 and 20, which the declaration in the test below
// repeats. The stride is 28.
struct TwoSetVertex
{
    float x, y, z;
    float u0, v0, u1, v1;
};

TEST_F(D3D9LayerTest, StagesReadTheCoordinateSetTheirIndexNames)
{
    // Two 2 x 1 textures: the first's texels go to red, the second's to
    // green, dark on the left and bright on the right. Set 0 points at the
    // left texel everywhere, set 1 at the right one.
    IDirect3DTexture9* textures[2] = {};
    // The two textures use separate channels, so the sum shows which texel each stage read: 0x40
    // stands for the left one, 0xC0 for the right.
    const D3DCOLOR texels[2][2] = {{0xFF400000, 0xFFC00000}, {0xFF004000, 0xFF00C000}};
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(m_Device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(textures[i]->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A level of one row can be copied in one go, since the pitch only matters from the second
        // row on.
        memcpy(locked.pBits, texels[i], sizeof(texels[i]));
        ASSERT_EQ(textures[i]->UnlockRect(0), D3D_OK);
    }
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          {0, 20, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // One oversized triangle covers the whole target. Its coordinates are the same at all three
    // corners, 0.25 being the centre of the left texel and 0.75 that of the right, so every pixel
    // samples the same place.
    const TwoSetVertex vertices[] = {
        {-1, 1, 0.5f, 0.25f, 0.5f, 0.75f, 0.5f}, {3, 1, 0.5f, 0.25f, 0.5f, 0.75f, 0.5f}, {-1, -3, 0.5f, 0.25f, 0.5f, 0.75f, 0.5f}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    memcpy(data, vertices, sizeof(vertices));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    m_Device->SetVertexDeclaration(declaration);
    m_Device->SetStreamSource(0, buffer, 0, sizeof(TwoSetVertex));
    for (DWORD stage = 0; stage < 2; ++stage)
    {
        m_Device->SetTexture(stage, textures[stage]);
        // Point sampling returns a texel unchanged, which the exact comparisons below need.
        m_Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        m_Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        m_Device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_Device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        m_Device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        m_Device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }
    // Stage 0 passes its texel on, and stage 1 adds its own to it through D3DTA_CURRENT. Red and
    // green never overlap, so nothing saturates.
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    struct Case
    {
        const char* name;
        DWORD index0, index1;
        D3DCOLOR expected;
    };
    // With indices 0 and 1, stage 0 reads the left texel, 0x40 red, and stage 1 the right, 0xC0
    // green: 0xFF40C000. In the last row no element supplies set 5, and the expected 0x40 green is
    // the left texel, where a coordinate of zero lands.
    const Case cases[] = {
        {"each stage its own set", 0, 1, 0xFF40C000},
        {"stage 0 reads set 1", 1, 1, 0xFFC0C000},
        {"stage 1 reads set 0", 0, 0, 0xFF404000},
        {"the sets swapped", 1, 0, 0xFFC04000},
        // The generation bits above the index leave the set it names.
        {"a generation mode keeps the set", 0x00010001, 0, 0xFFC04000},
        {"a set no declaration can carry", 0, 5, 0xFF404000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
        m_Device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.index0);
        m_Device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, c.index1);
        // The buffer, declaration and textures stay bound across the cases; only the two
        // coordinate indices change between draws.
        ASSERT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        const std::vector<D3DCOLOR> pixels = ReadBack();
        EXPECT_EQ(pixels[0], c.expected) << std::hex << pixels[0];
        EXPECT_EQ(pixels[kSize * kSize - 1], c.expected) << std::hex << pixels[kSize * kSize - 1];
    }
    // Textures, stream and declaration are unbound first, so that the Releases below are the ones
    // that free them.
    for (DWORD stage = 0; stage < 2; ++stage)
        m_Device->SetTexture(stage, nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    m_Device->SetVertexDeclaration(nullptr);
    declaration->Release();
    buffer->Release();
    for (IDirect3DTexture9* texture : textures)
        texture->Release();
}

// Three clears, each held to a smaller area than the last, leave nested blue, red and green
// regions whose borders are then probed.
TEST_F(D3D9LayerTest, ClearsKeepToTheViewportAndScissor)
{
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // X 4, Y 2, width 8 and height 4 cover columns 4 to 11 and rows 2 to 5.
    const D3DVIEWPORT9 viewport = {4, 2, 8, 4, 0.0f, 1.0f};
    ASSERT_EQ(m_Device->SetViewport(&viewport), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    // A RECT's right and bottom are exclusive, so this allows columns 6 to 15. Cut with the
    // viewport, green lands in columns 6 to 11 of rows 2 to 5.
    const RECT scissor = {6, 0, 16, 16};
    m_Device->SetScissorRect(&scissor);
    // The rectangle has no effect until this state is on, and from here Clear must obey the
    // viewport and the scissor together.
    m_Device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    const std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_EQ(pixels[2 * kSize + 4], kRed);
    EXPECT_EQ(pixels[5 * kSize + 6], kGreen);
    // Column 11 is the last one inside the viewport; column 12 is probed below and has to stay
    // blue although the scissor allows it.
    EXPECT_EQ(pixels[5 * kSize + 11], kGreen);
    EXPECT_EQ(pixels[6 * kSize + 6], kBlue) << "below the viewport";
    EXPECT_EQ(pixels[2 * kSize + 12], kBlue) << "right of the viewport";
    EXPECT_EQ(pixels[1 * kSize + 4], kBlue) << "above the viewport";
}

TEST_F(D3D9LayerTest, AdapterAnswers)
{
    D3DADAPTER_IDENTIFIER9 identifier{};
    ASSERT_EQ(m_D3D->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_STRNE(identifier.Description, "");
    EXPECT_EQ(m_D3D->GetAdapterCount(), 1u);
    struct FormatCase
    {
        const char* name;
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // Usage, resource type and format are judged together: RESZ is accepted as a surface but
    // refused as a texture, and D24S8 is accepted where D15S1 is not.
    const FormatCase formats[] = {
        {"INTZ depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtINTZ, D3D_OK},
        {"DF16 depth texture", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_TEXTURE, kD3DFmtDF16, D3D_OK},
        {"NULL colour surface", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtNULL, D3D_OK},
        {"RESZ", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtRESZ, D3D_OK},
        {"RESZ is no texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, kD3DFmtRESZ, D3DERR_NOTAVAILABLE},
        {"D24S8 surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {"D15S1 surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D15S1, D3DERR_NOTAVAILABLE},
        {"ARGB target", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {"R16F vertex texture", D3DUSAGE_QUERY_VERTEXTEXTURE, D3DRTYPE_TEXTURE, D3DFMT_R16F, D3D_OK},
    };
    for (const FormatCase& c : formats)
        EXPECT_EQ(m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected) << c.name;
    // The reference device is described like the hardware one, but cannot be made.
    EXPECT_EQ(m_D3D->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    EXPECT_EQ(m_D3D->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, TRUE), D3D_OK);
    EXPECT_EQ(m_D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES, nullptr), D3D_OK);
    // Three samples lie between counts a caller might expect to work, but the layer answers for
    // the exact number and does not round it up to four.
    EXPECT_EQ(m_D3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, TRUE, D3DMULTISAMPLE_TYPE(3), nullptr),
              D3DERR_NOTAVAILABLE);
    D3DCAPS9 caps{};
    ASSERT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(3, 0));
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(3, 0));
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    // Caps queried for the reference type must name that type and otherwise match in shader
    // version, while the software type is refused outright.
    D3DCAPS9 referenceCaps{};
    ASSERT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &referenceCaps), D3D_OK);
    EXPECT_EQ(referenceCaps.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(referenceCaps.PixelShaderVersion, caps.PixelShaderVersion);
    EXPECT_EQ(m_D3D->GetDeviceCaps(0, D3DDEVTYPE_SW, &referenceCaps), D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS parameters = Parameters(kSize, kSize);
    IDirect3DDevice9* reference = nullptr;
    EXPECT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_REF, m_Window, 0, &parameters, &reference), D3DERR_NOTAVAILABLE);
    // A refused CreateDevice must not hand back a pointer that the caller might take for a device.
    EXPECT_EQ(reference, nullptr);
    // Two modes in one format and one in another, so a count or an index that ignored the format
    // would show up.
    std::vector<D3DDISPLAYMODE> modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5}};
    D3D9LayerSetDisplayModes(modes, modes[1]);
    EXPECT_EQ(m_D3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode{};
    // The index counts within the requested format: index 0 of R5G6B5 is the third entry of the
    // list, and index 1 is already past the end.
    EXPECT_EQ(m_D3D->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(m_D3D->EnumAdapterModes(0, D3DFMT_R5G6B5, 1, &mode), D3DERR_INVALIDCALL);
    // The list was given to a free function and not to m_D3D, so a plain single mode replaces it
    // before the test ends.
    D3D9LayerSetDisplayModes({{1024, 768, 60, D3DFMT_X8R8G8B8}}, {1024, 768, 60, D3DFMT_X8R8G8B8});
}

// The normal starts at byte 12 and the colour at 24, as the declaration in the lighting test
// states. The stride is 28.
struct LitVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
};

// Every case sets the lighting states afresh, lets its setup function adjust them, draws one quad
// and compares the centre pixel. The checks after the loop cover what the light calls answer for
// indices and types that were never set.
TEST_F(D3D9LayerTest, FixedFunctionLightingFollowsLightsMaterialsAndSources)
{
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
                                          {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // A red quad over the whole target; its normal (scaled by the case)
    // faces the camera, which looks along +z. Lighting is per vertex: the
    // quad is small in view space and the projection blows it up, so that
    // every corner sees the lights as the centre would.
    auto quad = [](float normalLength) {
        // The normal points towards -z, back at the camera, so light travelling along +z strikes
        // the quad head-on.
        const float n = -normalLength, e = 0.01f;
        return std::vector<LitVertex>{
            {-e, -e, 0.5f, 0, 0, n, kRed}, {-e, e, 0.5f, 0, 0, n, kRed}, {e, -e, 0.5f, 0, 0, n, kRed}, {e, e, 0.5f, 0, 0, n, kRed}};
    };
    // Scales x and y by 100, taking the corners at 0.01 out to 1, the edge of clip space. Depth
    // stays at 0.5 because w remains 1.
    const D3DMATRIX projection = {{{100, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ASSERT_EQ(m_Device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    // Builds a light that reaches the quad at full strength unless a case changes it: the constant
    // attenuation of 1 divides by one, and the range of 10 is far beyond the distances used.
    auto light = [](D3DLIGHTTYPE type, D3DVECTOR position, D3DVECTOR direction, float diffuse) {
        D3DLIGHT9 l{};
        l.Type = type;
        l.Diffuse = {diffuse, diffuse, diffuse, 1};
        l.Specular = {1, 1, 1, 1};
        l.Position = position;
        l.Direction = direction;
        l.Range = 10;
        l.Attenuation0 = 1;
        // Cone angles in radians: full strength inside the inner cone, fading to nothing at the
        // outer one. The quad lies on the axis of the spot lights, so it is either fully lit or
        // directly behind them.
        l.Theta = 0.5f;
        l.Phi = 1.0f;
        l.Falloff = 1;
        return l;
    };
    // The sine of sixty degrees. With 0.5 as z the direction has unit length, and its dot product
    // with the facing normal is 0.5, which gives red 0x80.
    const float s60 = 0.8660254f;
    struct Case
    {
        const char* name;
        // Length 2 with a diffuse light of 0.5 multiplies out to full red when the normal is used
        // as it stands, and to 0x80 once it is normalized.
        float normalLength;
        // Optional last changes to the device, light and material; null means none. It has to be a
        // lambda without captures to convert to this function pointer.
        void (*setup)(IDirect3DDevice9* device, D3DLIGHT9& light, D3DMATERIAL9& material);
        D3DLIGHT9 light;
        D3DCOLOR expected;
    };
    // A zeroed light has type 0, which the loop below reads as "this case has no light".
    const D3DLIGHT9 none{};
    // The point and spot lights sit at z = -1 and the quad at 0.5, a distance of 1.5. Range 10
    // covers that and range 1 does not, while a constant attenuation of 2 halves the light to
    // 0x80. Red is expected where the diffuse colour comes from the vertices.
    const Case cases[] = {
        {"no lights and no ambient", 1, nullptr, none, 0xFF000000},
        {"global ambient on the material's ambient", 1,
         [](IDirect3DDevice9* d, D3DLIGHT9&, D3DMATERIAL9& m) {
             // Half-grey ambient times a material ambient of 1 gives 0x80 per channel. The
             // material starts zeroed, so without the next line the result would be black.
             d->SetRenderState(D3DRS_AMBIENT, 0x00808080);
             m.Ambient = {1, 1, 1, 1};
         },
         none, 0xFF808080},
        {"ambient taken from the vertex colour", 1,
         [](IDirect3DDevice9* d, D3DLIGHT9&, D3DMATERIAL9&) {
             d->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
             d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
         },
         none, kRed},
        {"directional light head-on", 1, nullptr, light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 1), kRed},
        {"directional light from behind", 1, nullptr, light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, -1}, 1), 0xFF000000},
        {"directional light at sixty degrees", 1, nullptr, light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, s60, 0.5f}, 1), 0xFF800000},
        {"point light halved by its attenuation", 1, [](IDirect3DDevice9*, D3DLIGHT9& l, D3DMATERIAL9&) { l.Attenuation0 = 2; },
         light(D3DLIGHT_POINT, {0, 0, -1}, {0, 0, 1}, 1), 0xFF800000},
        {"point light out of range", 1, [](IDirect3DDevice9*, D3DLIGHT9& l, D3DMATERIAL9&) { l.Range = 1; },
         light(D3DLIGHT_POINT, {0, 0, -1}, {0, 0, 1}, 1), 0xFF000000},
        {"spot light inside its cone", 1, nullptr, light(D3DLIGHT_SPOT, {0, 0, -1}, {0, 0, 1}, 1), kRed},
        {"spot light turned away", 1, nullptr, light(D3DLIGHT_SPOT, {0, 0, -1}, {0, 0, -1}, 1), 0xFF000000},
        {"colour vertex off takes the material's diffuse", 1,
         [](IDirect3DDevice9* d, D3DLIGHT9&, D3DMATERIAL9& m) {
             // The vertices are still red, so a blue result shows that their colour was ignored in
             // favour of the material.
             d->SetRenderState(D3DRS_COLORVERTEX, FALSE);
             m.Diffuse = {0, 0, 1, 1};
         },
         light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 1), kBlue},
        {"specular highlight added", 1,
         [](IDirect3DDevice9* d, D3DLIGHT9&, D3DMATERIAL9& m) {
             // The light's diffuse is 0 in this case, so the white comes from the specular term
             // alone. Light, viewer and normal line up, which puts the highlight at full strength.
             d->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
             m.Specular = {1, 1, 1, 1};
             m.Power = 1;
         },
         light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 0), 0xFFFFFFFF},
        {"a long normal left as it is", 2, nullptr, light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 0.5f), kRed},
        {"a long normal normalized", 2,
         [](IDirect3DDevice9* d, D3DLIGHT9&, D3DMATERIAL9&) { d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE); },
         light(D3DLIGHT_DIRECTIONAL, {0, 0, 0}, {0, 0, 1}, 0.5f), 0xFF800000},
    };
    // Allows a difference of 2 per channel, enough for 0.5 ending up as 127 or 128 but far too
    // little to confuse two expected colours.
    auto near = [](D3DCOLOR a, D3DCOLOR b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2)
                return false;
        return true;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These six states include all that the setup functions change, so no case inherits from
        // the one before. A new setup that touches another state needs it reset here as well.
        m_Device->SetRenderState(D3DRS_LIGHTING, TRUE);
        m_Device->SetRenderState(D3DRS_AMBIENT, 0);
        m_Device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
        m_Device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        m_Device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
        m_Device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
        // A copy, because the table is const and a setup may change the light's range or
        // attenuation.
        D3DLIGHT9 l = c.light;
        D3DMATERIAL9 material{};
        if (c.setup != nullptr)
            c.setup(m_Device, l, material);
        ASSERT_EQ(m_Device->SetMaterial(&material), D3D_OK);
        // SetLight refuses type 0, as checked after the loop, so cases without a light skip it and
        // only switch index 0 off. In the first three cases that index has never been set, and
        // LightEnable must still succeed.
        if (l.Type != 0)
        {
            ASSERT_EQ(m_Device->SetLight(0, &l), D3D_OK);
        }
        ASSERT_EQ(m_Device->LightEnable(0, l.Type != 0), D3D_OK);
        // Plain green is not an expected colour of any case, so a quad that was not drawn cannot
        // pass for a correct one.
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0), D3D_OK);
        const std::vector<LitVertex> vertices = quad(c.normalLength);
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(m_Device->CreateVertexBuffer(UINT(sizeof(LitVertex) * 4), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        memcpy(data, vertices.data(), sizeof(LitVertex) * 4);
        buffer->Unlock();
        m_Device->SetVertexDeclaration(declaration);
        m_Device->SetStreamSource(0, buffer, 0, sizeof(LitVertex));
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        m_Device->SetStreamSource(0, nullptr, 0, 0);
        buffer->Release();
        // Pixel (8, 8), index 136, close to the middle of the quad.
        const D3DCOLOR centre = ReadBack()[size_t(kSize / 2) * kSize + kSize / 2];
        EXPECT_TRUE(near(centre, c.expected)) << std::hex << centre << " expected " << c.expected;
    }
    // The last case in the table has a light, so index 0 is still enabled here. Reordering the
    // table so that it ends on a case without one would break this check.
    BOOL enabled = FALSE;
    EXPECT_EQ(m_Device->GetLightEnable(0, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(m_Device->GetLightEnable(5, &enabled), D3DERR_INVALIDCALL) << "never set";
    D3DLIGHT9 invalid{};
    EXPECT_EQ(m_Device->SetLight(1, &invalid), D3DERR_INVALIDCALL) << "no light type";
    // Enabling a light never set turns on the default white directional one.
    ASSERT_EQ(m_Device->LightEnable(3, TRUE), D3D_OK);
    D3DLIGHT9 fallback{};
    ASSERT_EQ(m_Device->GetLight(3, &fallback), D3D_OK);
    EXPECT_EQ(fallback.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(fallback.Diffuse.r, 1.0f);
    EXPECT_EQ(fallback.Direction.z, 1.0f);
    // The device still has this declaration bound; only the test's own reference goes here, and
    // the device's must not stop TearDown from seeing zero.
    declaration->Release();
}

// Walks through the whole recovery sequence: lost, still lost, ready for reset, reset refused
// while default-pool objects are held, and finally reset. The order of the calls matters, since
// TestCooperativeLevel moves the state on.
TEST_F(D3D9LayerTest, LostDeviceResetsOnlyOnceDefaultPoolResourcesAreReleased)
{
    IDirect3DVertexBuffer9* dynamic = Buffer({At(0, 0, 0, kRed)}, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    IDirect3DVertexBuffer9* managed = Buffer({At(0, 0, 0, kRed)});
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    // With 1, the first TestCooperativeLevel still answers lost and the next one "not reset".
    // FiftyLossesAndResetsLeaveNothingBehind passes 0 and expects "not reset" at once.
    D3D9TestLoseDevice(m_Device, 1);
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = Parameters(8, 8);
    EXPECT_EQ(m_Device->Reset(&parameters), D3DERR_DEVICELOST) << "still lost";
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(m_Device->Reset(&parameters), D3DERR_INVALIDCALL) << "the buffer and the back buffer are held";
    back->Release();
    // The same refusal with one object fewer shows that the dynamic buffer alone is enough to
    // block the reset.
    EXPECT_EQ(m_Device->Reset(&parameters), D3DERR_INVALIDCALL) << "the dynamic buffer is held";
    // A refused Reset must leave the device as it was: presenting still fails, and the device
    // still waits to be reset.
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    dynamic->Release();
    EXPECT_EQ(m_Device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(m_Device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    // The size has to be given because the back buffer is now 8 x 8, which makes 63 the index of
    // its last pixel.
    const std::vector<D3DCOLOR> pixels = ReadBack(8, 8);
    EXPECT_EQ(pixels[63], kGreen) << "the new back buffer is 8 x 8";
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The managed buffer lived through it with its contents.
    void* data = nullptr;
    // The managed buffer was never released or refilled, so the red read here must be the data
    // from before the loss.
    ASSERT_EQ(managed->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<Vertex*>(data)->color, kRed);
    managed->Unlock();
    managed->Release();
}

// Here the GL context itself is gone, unlike the simulated loss above, so there is no way back.
// TearDown still runs on this device and expects the usual zero counts.
TEST_F(D3D9LayerTest, ALostContextLosesTheDeviceForGood)
{
    // The device's context is current on the thread that made the device.
    HGLRC context = wglGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(WGLContextLost(context));
    ASSERT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    WGLTestLoseContext(context);
    EXPECT_TRUE(WGLContextLost(context));
    EXPECT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // No context to reset into: it answers lost, never "not reset".
    for (int check = 0; check < 3; ++check)
        EXPECT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = Parameters(kSize, kSize);
    // The answer stays "lost", not "invalid call", even though the test holds no default-pool
    // object that could block a reset.
    EXPECT_EQ(m_Device->Reset(&parameters), D3DERR_DEVICELOST);
    EXPECT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK) << "draws of a lost device do nothing";
}

// Repeats loss and reset with a multisampled target bound, varying the back buffer's size and
// sample count, and compares the live objects at the end.
TEST_F(D3D9LayerTest, FiftyLossesAndResetsLeaveNothingBehind)
{
    const int before = D3D9LayerLiveObjects();
    for (int i = 0; i < 50; ++i)
    {
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(m_Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &target, nullptr), D3D_OK);
        ASSERT_EQ(m_Device->SetRenderTarget(0, target), D3D_OK);
        D3D9TestLoseDevice(m_Device, 0);
        ASSERT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        // Gives up the test's only reference while the target is still bound to the device, so the
        // Reset below works only if the device lets go of its binding.
        target->Release();
        // The width alternates between 16 and 15 and multisampling is on in every third round, so
        // six rounds go through all four combinations.
        D3DPRESENT_PARAMETERS parameters = Parameters(kSize - i % 2, kSize);
        parameters.MultiSampleType = i % 3 == 0 ? D3DMULTISAMPLE_2_SAMPLES : D3DMULTISAMPLE_NONE;
        ASSERT_EQ(m_Device->Reset(&parameters), D3D_OK) << "the device dropped its binding of the released target";
        ASSERT_EQ(m_Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    // The device, with its back buffer and depth surface, was already alive when the first count
    // was taken, so equality means that the resets replaced objects without adding to them.
    EXPECT_EQ(D3D9LayerLiveObjects(), before);
}

// A unit's binding is the last reference of a texture the caller released:
// replacing it takes the texture, and the unit goes on with the new one.
TEST_F(D3D9LayerTest, ReplacingTheLastBindingOfATextureReleasesIt)
{
    // A 2D texture followed by a cube texture, so the replacement also changes the kind of texture
    // bound to the unit.
    IDirect3DTexture9* first = nullptr;
    IDirect3DCubeTexture9* second = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &first, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->CreateCubeTexture(2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &second, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->SetTexture(0, first), D3D_OK);
    // Counted with both textures alive and the first one bound, so the steps below can be read as
    // differences from this number.
    const int live = D3D9LayerLiveObjects();
    // The caller's count reaches 0 although the object lives on: the binding keeps it alive
    // without showing up in the number Release returns.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(D3D9LayerLiveObjects(), live) << "the unit holds it";
    ASSERT_EQ(m_Device->SetTexture(0, second), D3D_OK);
    EXPECT_EQ(D3D9LayerLiveObjects(), live - 1);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlue, 1.0f, 0), D3D_OK);
    // Only the success of the draw is checked here, with the cube texture bound after the old one
    // was freed.
    Draw({At(-1, -1, 0.5f, kRed), At(17, -1, 0.5f, kRed), At(-1, 17, 0.5f, kRed)});
    ASSERT_EQ(m_Device->SetTexture(0, nullptr), D3D_OK);
    second->Release();
}

// Resolving 4 samples to 1 and scaling are separate steps: the first StretchRect to the larger
// back buffer must fail, and the route through a single-sampled surface of equal size must work.
TEST_F(D3D9LayerTest, MultisampledTargetResolvesThenStretches)
{
    IDirect3DSurface9* multisampled = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &multisampled, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(m_Device->GetDepthStencilSurface(&depth), D3D_OK);
    // The automatic depth surface is single-sampled, and Direct3D 9 wants depth and colour to
    // agree in sample count, so it is detached until the back buffer returns as target.
    m_Device->SetDepthStencilSurface(nullptr);
    ASSERT_EQ(m_Device->SetRenderTarget(0, multisampled), D3D_OK);
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    EXPECT_EQ(m_Device->StretchRect(multisampled, nullptr, back, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL) << "resolves do not scale";
    EXPECT_EQ(m_Device->StretchRect(multisampled, nullptr, resolved, nullptr, D3DTEXF_POINT), D3D_OK);
    m_Device->SetRenderTarget(0, back);
    m_Device->SetDepthStencilSurface(depth);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0);
    // The top half of the target. The 8 x 8 source doubles in width and keeps its height, so row 7
    // is the last red one and row 8 keeps the blue clear.
    const RECT half = {0, 0, 16, 8};
    EXPECT_EQ(m_Device->StretchRect(resolved, nullptr, back, &half, D3DTEXF_LINEAR), D3D_OK);
    const std::vector<D3DCOLOR> pixels = ReadBack();
    EXPECT_EQ(pixels[7 * kSize + 15], kRed);
    EXPECT_EQ(pixels[8 * kSize], kBlue);
    depth->Release();
    back->Release();
    resolved->Release();
    multisampled->Release();
}
} // namespace

namespace
{
// A render-target texture with automatic mipmaps has its small levels made
// from what was drawn into level 0 once another target takes its place.
TEST_F(D3D9LayerTest, AutomaticMipmapsFollowWhatWasDrawnOnceTheTargetChanges)
{
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    // The second round is the control: the same drawing without automatic mipmaps must leave level
    // 2 alone.
    for (const DWORD usage : {DWORD(D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP), DWORD(D3DUSAGE_RENDERTARGET)})
    {
        SCOPED_TRACE(usage);
        IDirect3DTexture9* texture = nullptr;
        // Zero levels asks for the full chain, which for 8 x 8 is 8, 4, 2 and 1. The plain texture
        // asks for the same four explicitly.
        ASSERT_EQ(m_Device->CreateTexture(8, 8, usage == D3DUSAGE_RENDERTARGET ? 4 : 0, usage, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                          nullptr),
                  D3D_OK);
        IDirect3DSurface9* top = nullptr;
        IDirect3DSurface9* small = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &top), D3D_OK);
        // Level 2 is 2 x 2, which is why the system-memory copy below has that size.
        ASSERT_EQ(texture->GetSurfaceLevel(2, &small), D3D_OK);
        // Blue goes into the small level first and red into level 0 afterwards. Whichever colour
        // is found in level 2 then tells whether it was made again from level 0.
        ASSERT_EQ(m_Device->SetRenderTarget(0, small), D3D_OK);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
        ASSERT_EQ(m_Device->SetRenderTarget(0, top), D3D_OK);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
        // Moving to another target is the moment at which the small levels are due, so this has to
        // come before level 2 is read.
        ASSERT_EQ(m_Device->SetRenderTarget(0, back), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(m_Device->CreateOffscreenPlainSurface(2, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(small, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        D3DCOLOR pixel = 0;
        memcpy(&pixel, locked.pBits, 4);
        copy->UnlockRect();
        // Without automatic mipmaps the level keeps what was drawn into it.
        EXPECT_EQ(pixel, usage == D3DUSAGE_RENDERTARGET ? kBlue : kRed);
        // Both levels and the texture are released in every round, since default-pool objects left
        // alive would show up in TearDown's count.
        copy->Release();
        small->Release();
        top->Release();
        texture->Release();
    }
    back->Release();
}
} // namespace
