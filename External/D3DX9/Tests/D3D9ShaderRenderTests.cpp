// Assembled shaders through the Direct3D 9 layer on llvmpipe: each
// instruction computed on constants into a float target and read back,
// vertex shaders likewise, the interpolants between the models, the
// half-pixel rule, texkill, and the streams the layer refuses.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/D3D9/D3D9ShaderTranslator.h"
#include "External/D3DX9/D3DX9.h"
#include "External/D3DX9/Fixtures/D3D9ShaderSamples.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Modules.h"
#include "External/Win32/Window.h"

namespace
{
// Four packed floats, 16 bytes. The tests copy it with memcpy both ways: as a D3DDECLTYPE_FLOAT4
// vertex element on the way in and as one A32B32G32R32F texel on the way out, so no member may be
// added or reordered.
struct Vec4
{
    float x, y, z, w;
};

LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Turns assembler text into a token stream the caller owns. A failure is recorded with the
// assembler's message and the source, but does not end the test: the vector comes back empty,
// which Vertex() and Pixel() take as the sign to create nothing.
std::vector<DWORD> AssembleOrFail(const std::string& text)
{
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr, 0, &shader, &errors);
    EXPECT_EQ(result, S_OK) << (errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "") << text;
    std::vector<DWORD> tokens;
    if (shader != nullptr)
    {
        // GetBufferSize() counts bytes and a token is a 4-byte DWORD, hence the division. The
        // tokens are copied out before Release(), since the memory belongs to the buffer.
        const DWORD* data = static_cast<const DWORD*>(shader->GetBufferPointer());
        tokens.assign(data, data + shader->GetBufferSize() / 4);
        shader->Release();
    }
    if (errors != nullptr)
        errors->Release();
    return tokens;
}

// Hands the position through unchanged, so the vertices are given straight in clip space. It
// writes no texture coordinate; tests whose pixel shader reads one use another vertex shader.
const char kPassVertex[] = "vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n";

// Gives every test its own window, device and 4x4 float render target. Tests build shaders with
// Vertex() and Pixel(), draw with Draw() and compare the sixteen texels it returns in row order.
// What a test creates it must also release and unbind, for TearDown() counts the layer's objects.
class D3D9ShaderRenderTest : public testing::Test
{
protected:
    // Pixel (x, y) is element y * 4 + x of a read-back: 0 is the top-left corner, 5 is (1, 1), 6
    // is (2, 1) and 15 is the bottom-right corner.
    static constexpr UINT kSize = 4;

    void SetUp() override
    {
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TestWindowProc;
        windowClass.lpszClassName = u"D3D9ShaderRenderTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"D3D9ShaderRenderTest", u"d3d9", 0, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Counted before the first interface is made, so that the interface and the device are
        // themselves part of what TearDown() expects to be gone.
        m_Baseline = D3D9LayerLiveObjects();
        m_D3D = D3D9LayerCreate(D3D_SDK_VERSION);
        ASSERT_NE(m_D3D, nullptr);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = 16;
        parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = m_Window;
        parameters.Windowed = TRUE;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // EGL must work here: no driver is a failure, not a skip.
        ASSERT_EQ(m_D3D->CreateDevice(0, D3DDEVTYPE_HAL, m_Window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &m_Device), D3D_OK);
        // Position at byte 0 and texture coordinate at byte 16, which makes a vertex two Vec4
        // long. The draws pass that same 2 * sizeof(Vec4) as the stride, so the three must change
        // together.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        ASSERT_EQ(m_Device->CreateVertexDeclaration(elements, &m_Declaration), D3D_OK);
        // A float format keeps results outside 0..1 as they are: the -2.5 in c0.y could not be
        // read back from an 8-bit target.
        ASSERT_EQ(m_Device->CreateRenderTarget(kSize, kSize, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &m_Target, nullptr),
                  D3D_OK);
        ASSERT_EQ(m_Device->SetRenderTarget(0, m_Target), D3D_OK);
        // Nothing here is to be hidden by depth or by winding. Tests that need the depth buffer
        // switch it on themselves and off again afterwards.
        m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Runs even when an ASSERT in SetUp() stopped it half way, which is why the pointers start
    // null and are tested here. The order matters: what was made from the device goes first, then
    // the device, then the interface.
    void TearDown() override
    {
        if (m_Target != nullptr)
            m_Target->Release();
        if (m_Declaration != nullptr)
            m_Declaration->Release();
        if (m_Device != nullptr)
        {
            // A count above zero means that something still holds the device, usually an object a
            // test forgot to release.
            EXPECT_EQ(m_Device->Release(), 0u);
        }
        if (m_D3D != nullptr)
        {
            EXPECT_EQ(m_D3D->Release(), 0u);
        }
        // Catches leaks that the two reference counts miss, and compares with the start count
        // rather than with zero, so objects alive before the test do not matter.
        EXPECT_EQ(D3D9LayerLiveObjects(), m_Baseline) << "layer objects left alive";
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        UnregisterClassW(u"D3D9ShaderRenderTest", nullptr);
    }

    // Assembles and creates in one step. The caller owns the one reference returned; if either
    // step fails, the failure is recorded and the result is null, which Draw() accepts and
    // reports.
    IDirect3DVertexShader9* Vertex(const std::string& text)
    {
        const std::vector<DWORD> tokens = AssembleOrFail(text);
        IDirect3DVertexShader9* shader = nullptr;
        if (!tokens.empty())
        {
            EXPECT_EQ(m_Device->CreateVertexShader(tokens.data(), &shader), D3D_OK) << text;
        }
        return shader;
    }
    // The pixel-shader twin of Vertex(), with the same ownership and the same null on failure.
    IDirect3DPixelShader9* Pixel(const std::string& text)
    {
        const std::vector<DWORD> tokens = AssembleOrFail(text);
        IDirect3DPixelShader9* shader = nullptr;
        if (!tokens.empty())
        {
            EXPECT_EQ(m_Device->CreatePixelShader(tokens.data(), &shader), D3D_OK) << text;
        }
        return shader;
    }

    // Clears to `clear`, draws a quad over screen pixels [left, right) x
    // [top, bottom) (whole pixels: edges half a pixel off the centres) with
    // `texcoord` at every vertex, and reads the target back.
    // With cornerUV the texture coordinates run 0..1 over the quad instead.
    std::vector<Vec4> Draw(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, Vec4 texcoord = {0, 0, 0, 0}, float left = 0,
                           float top = 0, float right = kSize, float bottom = kSize, bool cornerUV = false)
    {
        // Sixteen zero texels, returned when a shader is missing. Callers index the result without
        // looking at its size, so even this path must give the full count.
        std::vector<Vec4> pixels(kSize * kSize);
        if (vs == nullptr || ps == nullptr)
        {
            ADD_FAILURE() << "no shader";
            return pixels;
        }
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // Maps a pixel edge to clip space with Direct3D 9's half-pixel shift, where pixel centres
        // lie at whole window coordinates. For the full target, left 0 gives (0 - 0.5) / 4 * 2 - 1
        // = -1.25 and right 4 gives 0.75, that is window -0.5 to 3.5, so the centres 0, 1, 2 and 3
        // fall well inside and none lies on an edge.
        auto x = [](float px) { return (px - 0.5f) / float(kSize) * 2.0f - 1.0f; };
        // The same shift for y, negated because window rows grow downwards while clip space grows
        // upwards: top 0 gives 1.25 and bottom 4 gives -0.75.
        auto y = [](float py) { return 1.0f - (py - 0.5f) / float(kSize) * 2.0f; };
        // With one texcoord at all four corners the interpolated value is the same at each pixel,
        // which lets a test feed a pixel shader an exact input. With cornerUV the pixel centres
        // see 0.125, 0.375, 0.625 and 0.875 across the full target.
        auto uv = [&](float u, float v) { return cornerUV ? Vec4{u, v, 0, 1} : texcoord; };
        // Position and texture coordinate alternate, in strip order: top-left, top-right,
        // bottom-left, bottom-right. The z of 0.5 is what the depth tests further down expect to
        // find in their depth textures.
        const Vec4 vertices[] = {{x(left), y(top), 0.5f, 1},    uv(0, 0), {x(right), y(top), 0.5f, 1},    uv(1, 0),
                                 {x(left), y(bottom), 0.5f, 1}, uv(0, 1), {x(right), y(bottom), 0.5f, 1}, uv(1, 1)};
        IDirect3DVertexBuffer9* buffer = nullptr;
        EXPECT_EQ(m_Device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
        EXPECT_EQ(m_Device->SetVertexDeclaration(m_Declaration), D3D_OK);
        EXPECT_EQ(m_Device->SetStreamSource(0, buffer, 0, 2 * sizeof(Vec4)), D3D_OK);
        EXPECT_EQ(m_Device->SetVertexShader(vs), D3D_OK);
        EXPECT_EQ(m_Device->SetPixelShader(ps), D3D_OK);
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        // Unbinding makes the device let go of its references, so the buffer dies with the
        // Release() below and a caller's release of a shader can be its last. The vertex
        // declaration stays bound.
        m_Device->SetStreamSource(0, nullptr, 0, 0);
        m_Device->SetVertexShader(nullptr);
        m_Device->SetPixelShader(nullptr);
        buffer->Release();
        // Reads m_Target, not whatever surface is bound as target 0. A test drawing into another
        // surface must ignore this result or point m_Target at that surface first.
        return ReadBack();
    }

    // Copies m_Target into a system-memory surface of the same size and format, as
    // GetRenderTargetData() demands, and locks that copy. It therefore works only while m_Target
    // is a kSize square float surface.
    std::vector<Vec4> ReadBack()
    {
        std::vector<Vec4> pixels(kSize * kSize);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(m_Device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A32B32G32R32F, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(m_Target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Row by row, because Pitch is the distance between rows in the locked surface and need
        // not equal the 64 bytes that four texels take.
        for (UINT row = 0; row < kSize; ++row)
            std::memcpy(&pixels[row * kSize], static_cast<uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch, kSize * sizeof(Vec4));
        copy->UnlockRect();
        copy->Release();
        return pixels;
    }

    HWND m_Window = nullptr;
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Device = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    IDirect3DSurface9* m_Target = nullptr;
    // Number of live layer objects before SetUp() made its own.
    int m_Baseline = 0;
};

// The tolerance is absolute for expected values up to 1 in size and relative above it: 1e-5 allows
// 0.00001 around 0.5 but 0.00009 around 9. A tolerance of 0 asks for equality, and a NaN result
// fails because its comparison is false.
bool Near(float actual, float expected, float tolerance)
{
    // Infinity minus infinity is NaN, which would fail the test below even for a right answer.
    if (std::isinf(expected))
        return actual == expected;
    return std::fabs(actual - expected) <= tolerance * std::max(1.0f, std::fabs(expected));
}

// Checks the four components in one expectation, so that a failure prints the whole vector once,
// with `what` naming the row or pixel.
void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance, const std::string& what)
{
    EXPECT_TRUE(Near(actual.x, expected.x, tolerance) && Near(actual.y, expected.y, tolerance) && Near(actual.z, expected.z, tolerance) &&
                Near(actual.w, expected.w, tolerance))
        << what << ": got (" << actual.x << ", " << actual.y << ", " << actual.z << ", " << actual.w << "), expected (" << expected.x
        << ", " << expected.y << ", " << expected.z << ", " << expected.w << ")";
}

float Dot3(Vec4 a, Vec4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Dot4(Vec4 a, Vec4 b) { return Dot3(a, b) + a.w * b.w; }
Vec4 Splat(float f) { return {f, f, f, f}; }

// Constants every row reads: c0, c1, c2 and a matrix in c4-c7.
const Vec4 kC0 = {0.75f, -2.5f, 4.0f, 0.125f};
// c0 is below c1 in x, y and w and above it in z. Rows that compare the two, such as min, max, slt
// and setp, thus show both outcomes; changing a sign or an order here can hollow out such a row.
const Vec4 kC1 = {1.5f, 3.0f, -0.5f, 2.0f};
// Besides being an addend and a lerp factor, c2 is the start value of r0 in the loop and branch
// rows, so a body that is wrongly skipped shows up as plain c2.
const Vec4 kC2 = {0.25f, 0.5f, -1.0f, 0.6f};
// One row of the matrix per register. m4x4 is four dot products of the source with c4, c5, c6 and
// c7, so the expected value is simply Dot4 with each row.
const Vec4 kMatrix[4] = {{1, 2, 3, 4}, {-1, 0.5f, 0, 2}, {0, 0, 1, -3}, {0.25f, 0.25f, 0.25f, 0.25f}};

// One shader body and the colour it must produce. The body names its output R; the test that runs
// it puts in the register of its own shader stage.
struct InstructionRow
{
    const char* name;
    // The output must be written as "R," with the comma, since that pair of characters is what
    // gets replaced. The version line and declarations are left out, as the caller adds them.
    const char* body; // writes oC0 (pixel rows) or o1 (vertex rows)
    Vec4 expected;
    // Passed to Near() as it stands: 0 demands equality.
    float tolerance;
};

// Rows that hold in both ps_3_0 and vs_3_0, with the answers computed on the CPU from the same
// constants. Bodies of several instructions work in r0 and finish with a move to R. In break_comp,
// r0.x starts at 0.25 and is tested before each add: 0.25 and 1.0 are not above 1.5, 1.75 is, so
// c0 is added twice although i0 allows ten passes. In the predication row only z of c0 exceeds c1,
// so only z is replaced.
std::vector<InstructionRow> CommonRows()
{
    // a, b and c stand for c0, c1 and c2 in the expected values.
    const Vec4 a = kC0, b = kC1, c = kC2;
    // Functions such as rcp, exp, log and pow get the wider allowance; plain arithmetic gets the
    // narrow one, which is still not zero because of rounding. The rsq and log rows feed c0.y =
    // -2.5 and expect the answer for 2.5, as both instructions work on the absolute value.
    const float kExact = 1e-5f, kApproximate = 2e-5f;
    return {
        {"mov", "mov R, c0", a, kExact},
        {"add", "add R, c0, c1", {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}, kExact},
        {"mul", "mul R, c0, c1", {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}, kExact},
        {"mad", "mad R, c0, c1, c2", {a.x * b.x + c.x, a.y * b.y + c.y, a.z * b.z + c.z, a.w * b.w + c.w}, kExact},
        {"swizzle and negate", "mov R, -c0.wzyx", {-a.w, -a.z, -a.y, -a.x}, kExact},
        {"abs", "abs R, c0", {std::fabs(a.x), std::fabs(a.y), a.z, a.w}, kExact},
        {"abs modifier", "add R, c0_abs, -c1_abs", {a.x - b.x, 2.5f - b.y, a.z - 0.5f, a.w - b.w}, kExact},
        {"rcp", "rcp R, c0.y", Splat(1.0f / a.y), kApproximate},
        {"rsq", "rsq R, c0.y", Splat(1.0f / std::sqrt(2.5f)), kApproximate},
        {"exp", "exp R, c1.y", Splat(std::exp2(b.y)), kApproximate},
        {"log", "log R, c0.y", Splat(std::log2(2.5f)), kApproximate},
        {"pow", "pow R, c0.z, c1.x", Splat(std::pow(a.z, b.x)), kApproximate},
        {"dp3", "dp3 R, c0, c1", Splat(Dot3(a, b)), kExact},
        {"dp4", "dp4 R, c0, c1", Splat(Dot4(a, b)), kExact},
        {"min", "min R, c0, c1", {a.x, a.y, b.z, a.w}, kExact},
        {"max", "max R, c0, c1", {b.x, b.y, a.z, b.w}, kExact},
        {"frc", "frc R, c0", {0.75f, 0.5f, 0.0f, 0.125f}, kExact},
        {"lrp",
         "lrp R, c2, c0, c1",
         {c.x * (a.x - b.x) + b.x, c.y * (a.y - b.y) + b.y, c.z * (a.z - b.z) + b.z, c.w * (a.w - b.w) + b.w},
         kExact},
        {"nrm", "nrm R, c1",
         [&] {
             // The length is taken over x, y and z only, yet w is scaled by it too. For c1 that is
             // 1 / sqrt(2.25 + 9 + 0.25), about 0.295, so w goes from 2 to about 0.59.
             const float l = 1.0f / std::sqrt(Dot3(b, b));
             return Vec4{b.x * l, b.y * l, b.z * l, b.w * l};
         }(),
         kApproximate},
        {"crs",
         "crs r0.xyz, c0, c1\nmov r0.w, c2.w\nmov R, r0",
         {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, c.w},
         kExact},
        {"sincos", "sincos r0.xy, c0.x\nmov r0.zw, c2\nmov R, r0", {std::cos(a.x), std::sin(a.x), c.z, c.w}, kApproximate},
        {"m4x4", "m4x4 R, c0, c4", {Dot4(a, kMatrix[0]), Dot4(a, kMatrix[1]), Dot4(a, kMatrix[2]), Dot4(a, kMatrix[3])}, kExact},
        {"m3x3",
         "m3x3 r0.xyz, c0, c4\nmov r0.w, c2.x\nmov R, r0",
         {Dot3(a, kMatrix[0]), Dot3(a, kMatrix[1]), Dot3(a, kMatrix[2]), c.x},
         kExact},
        {"m4x3",
         "m4x3 r0.xyz, c0, c4\nmov r0.w, c2.y\nmov R, r0",
         {Dot4(a, kMatrix[0]), Dot4(a, kMatrix[1]), Dot4(a, kMatrix[2]), c.y},
         kExact},
        {"mov_sat", "mov_sat R, c0", {0.75f, 0.0f, 1.0f, 0.125f}, kExact},
        {"write mask", "mov r0, c2\nmov r0.yw, c0\nmov R, r0", {c.x, a.y, c.z, a.w}, kExact},
        {"def overrides the constant", "def c1, 9, 8, 7, 6\nmov R, c1", {9, 8, 7, 6}, kExact},
        {"rep",
         "defi i0, 3, 0, 0, 0\nmov r0, c2\nrep i0\nadd r0, r0, c0\nendrep\nmov R, r0",
         {c.x + 3 * a.x, c.y + 3 * a.y, c.z + 3 * a.z, c.w + 3 * a.w},
         kExact},
        {"if_comp and else", "if_lt c0.y, c1.x\nmov r0, c0\nelse\nmov r0, c1\nendif\nmov R, r0", a, kExact},
        {"if on a boolean", "defb b3, false\nmov r0, c2\nif b3\nmov r0, c0\nendif\nmov R, r0", c, kExact},
        {"break_comp",
         "defi i0, 10, 0, 0, 0\nmov r0, c2\nrep i0\nbreak_gt r0.x, c1.x\nadd r0, r0, c0\nendrep\nmov R, r0",
         {c.x + 2 * a.x, c.y + 2 * a.y, c.z + 2 * a.z, c.w + 2 * a.w},
         kExact},
        {"call and label", "call l1\nmov R, r0\nret\nlabel l1\nadd r0, c0, c1\nret", {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}, kExact},
        {"setp and predication", "mov r0, c2\nsetp_gt p0, c0, c1\n(p0) mov r0, c0\nmov R, r0", {c.x, c.y, a.z, c.w}, kExact},
        {"loop counter",
         "defi i0, 3, 2, 5, 0\nmov r0, c2\nloop aL, i0\nadd r0, r0, c0\nendloop\nmov R, r0",
         {c.x + 3 * a.x, c.y + 3 * a.y, c.z + 3 * a.z, c.w + 3 * a.w},
         kExact},
    };
}

// Replaces each occurrence of `from` in a copy of the text. `from` must not be empty, for an empty
// string is found at any position and the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Loads c0 to c7 of one shader stage: the three vectors, a zero c3 and the matrix from c4 on. The
// two stages have separate registers, so a test must ask for the stage its shader under test runs
// in.
void SetConstants(IDirect3DDevice9* device, bool pixel)
{
    // Eight packed Vec4 in a row are read by the device as 32 consecutive floats, starting at the
    // x of the first.
    const Vec4 values[8] = {kC0, kC1, kC2, {0, 0, 0, 0}, kMatrix[0], kMatrix[1], kMatrix[2], kMatrix[3]};
    const HRESULT result =
        pixel ? device->SetPixelShaderConstantF(0, &values[0].x, 8) : device->SetVertexShaderConstantF(0, &values[0].x, 8);
    EXPECT_EQ(result, D3D_OK);
}

TEST_F(D3D9ShaderRenderTest, PixelShaderInstructionsComputeTheirValues)
{
    std::vector<InstructionRow> rows = CommonRows();
    // cmp chooses per component: c0 where c1 is at least 0, else c2. Only c1.z = -0.5 is negative,
    // so only z comes from c2.
    rows.push_back({"cmp", "cmp R, c1, c0, c2", {kC0.x, kC0.y, kC2.z, kC0.w}, 1e-5f});
    // 0.75 * 1.5 + (-2.5) * 3 + 0.25 = -6.125, in all four components.
    rows.push_back({"dp2add", "dp2add R, c0, c1, c2.x", Splat(kC0.x * kC1.x + kC0.y * kC1.y + kC2.x), 1e-5f});
    IDirect3DVertexShader9* vs = Vertex(kPassVertex);
    // Registers are device state and outlast a change of shader, so one call serves the whole
    // loop. The row whose def sets c1 relies on this not being undone: the rows after it still
    // expect the c1 loaded here.
    SetConstants(m_Device, true);
    for (const InstructionRow& row : rows)
    {
        // A row that does not assemble or is refused has already been reported by Pixel(), so the
        // loop goes on with the next one.
        IDirect3DPixelShader9* ps = Pixel("ps_3_0\n" + Replace(row.body, "R,", "oC0,") + "\n");
        if (ps == nullptr)
            continue;
        const std::vector<Vec4> pixels = Draw(vs, ps);
        // The first and the last pixel lie in different triangles of the strip, so both halves of
        // the quad are looked at.
        ExpectNear(pixels[0], row.expected, row.tolerance, row.name);
        ExpectNear(pixels[kSize * kSize - 1], row.expected, row.tolerance, std::string(row.name) + " (last pixel)");
        ps->Release();
    }
    vs->Release();
}

TEST_F(D3D9ShaderRenderTest, VertexShaderInstructionsComputeTheirValues)
{
    std::vector<InstructionRow> rows = CommonRows();
    // Rows for instructions that are tried in vertex shaders only. slt and sge give 1 or 0 per
    // component and are exact opposites here, which is why their tolerance can be 0.
    rows.push_back({"slt", "slt R, c0, c1", {1, 1, 0, 1}, 0});
    rows.push_back({"sge", "sge R, c0, c1", {0, 0, 1, 0}, 0});
    // r1 and r2 are scratch registers the instruction's syntax asks for; the result depends on c0
    // alone.
    rows.push_back({"sgn", "sgn R, c0, r1, r2", {1, -1, 1, 1}, 0});
    // lit takes x = 1.5 as the diffuse term and, since x is above 0, raises y = 3 to the power w =
    // 2 for the specular term: (1, 1.5, 9, 1).
    rows.push_back({"lit", "lit R, c1", {1, 1.5f, std::pow(3.0f, 2.0f), 1}, 2e-5f});
    // dst multiplies only the y components and takes z from the first source and w from the
    // second: (1, -7.5, 4, 2).
    rows.push_back({"dst", "dst R, c0, c1", {1, kC0.y * kC1.y, kC0.z, kC1.w}, 1e-5f});
    // mova rounds c2.x = 0.25 to the nearest integer, 0, so c[a0.x + 5] is c5, the second matrix
    // row.
    rows.push_back({"relative constant", "mova a0.x, c2.x\nmov R, c[a0.x + 5]", kMatrix[1], 0});
    // The loop makes two passes with aL starting at 5 and stepping by 1, so it adds c5 and c6, the
    // second and third matrix rows, to c2.
    rows.push_back({"relative through aL",
                    "defi i0, 2, 5, 1, 0\nmov r0, c2\nloop aL, i0\nadd r0, r0, c[aL]\nendloop\nmov R, r0",
                    {kC2.x + kMatrix[1].x + kMatrix[2].x, kC2.y + kMatrix[1].y + kMatrix[2].y, kC2.z + kMatrix[1].z + kMatrix[2].z,
                     kC2.w + kMatrix[1].w + kMatrix[2].w},
                    1e-5f});
    // Carries the interpolated TEXCOORD0 to the target untouched, so what is read back is what the
    // vertex shader computed.
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndcl_texcoord0 v0\nmov oC0, v0\n");
    SetConstants(m_Device, false);
    for (const InstructionRow& row : rows)
    {
        // The result leaves the vertex shader as TEXCOORD0. It depends on constants only and so is
        // equal at all four vertices, and interpolation hands the same value to each pixel. The
        // position is still passed on, or nothing would be drawn.
        IDirect3DVertexShader9* vs =
            Vertex("vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\n" + Replace(row.body, "R,", "o1,") + "\n");
        if (vs == nullptr)
            continue;
        const std::vector<Vec4> pixels = Draw(vs, ps);
        ExpectNear(pixels[5], row.expected, row.tolerance, row.name);
        vs->Release();
    }
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, ShaderModelTwoInterpolantsPairWithEitherModel)
{
    // vs_2_0's oD0 and oT1 are COLOR0 and TEXCOORD1 for a ps_3_0 as for a
    // ps_2_0; what the pixel shader reads and no vertex shader writes is
    // (0, 0, 0, 1).
    IDirect3DVertexShader9* vs2 = Vertex("vs_2_0\ndcl_position v0\ndcl_texcoord0 v1\nmov oPos, v0\nmov oD0, c0_abs\nmov oT1, v1\n");
    // Adding the two inputs lets a single pixel show both: a lost or swapped interpolant changes
    // the sum.
    IDirect3DPixelShader9* ps2 = Pixel("ps_2_0\ndcl v0\ndcl t1\nadd r0, v0, t1\nmov oC0, r0\n");
    // Reads TEXCOORD5 besides, which the vertex shader never writes. Its default of (0, 0, 0, 1)
    // should show as exactly 1 more in w than the ps_2_0 result.
    IDirect3DPixelShader9* ps3 = Pixel("ps_3_0\ndcl_color0 v0\ndcl_texcoord1 v1\ndcl_texcoord5 v2\nadd r0, v0, v1\nadd oC0, r0, v2\n");
    // The colour comes from c0 in the vertex shader, so it is the vertex registers that are
    // loaded.
    SetConstants(m_Device, false);
    const Vec4 texcoord = {0.25f, 0.5f, 2.0f, -1.0f};
    // oD is clamped to 0..1.
    const Vec4 expected = {0.75f + 0.25f, 1.0f + 0.5f, 1.0f + 2.0f, 0.125f - 1.0f};
    // |c0| = (0.75, 2.5, 4, 0.125) is clamped to (0.75, 1, 1, 0.125); with the texture coordinate
    // added, the pixel is (1, 1.5, 3, -0.875). The texture coordinate is not clamped, as its -1
    // and 2 show.
    ExpectNear(Draw(vs2, ps2, texcoord)[6], expected, 1e-5f, "vs_2_0 to ps_2_0");
    ExpectNear(Draw(vs2, ps3, texcoord)[6], {expected.x, expected.y, expected.z, expected.w + 1.0f}, 1e-5f, "vs_2_0 to ps_3_0");
    vs2->Release();
    ps2->Release();
    ps3->Release();
}

TEST_F(D3D9ShaderRenderTest, PixelCentresSitAtIntegerCoordinates)
{
    // A quad over pixels [1, 3) x [0, 2) covers exactly those; vPos gives
    // each pixel's integer coordinates.
    IDirect3DVertexShader9* vs = Vertex(kPassVertex);
    // c0 supplies z = 0 and w = 1, and vPos overwrites x and y. The alpha of 1 tells a covered
    // pixel at (0, 0) apart from one that was only cleared.
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndcl vPos.xy\ndef c0, 0, 0, 0, 1\nmov r0, c0\nmov r0.xy, vPos\nmov oC0, r0\n");
    // Left 1 and right 3 become -0.75 and 0.25 in clip space, which is window 0.5 to 2.5: the
    // centres 1 and 2 are in, 0 and 3 are out.
    const std::vector<Vec4> pixels = Draw(vs, ps, {}, 1, 0, 3, 2);
    for (UINT y = 0; y < kSize; ++y)
    {
        for (UINT x = 0; x < kSize; ++x)
        {
            // Each of the sixteen pixels is checked with tolerance 0, so a shift of the quad by
            // one pixel fails on both sides: a missing column and an extra one.
            const bool inside = x >= 1 && x < 3 && y < 2;
            const Vec4 expected = inside ? Vec4{float(x), float(y), 0, 1} : Vec4{0, 0, 0, 0};
            ExpectNear(pixels[y * kSize + x], expected, 0, "pixel " + std::to_string(x) + "," + std::to_string(y));
        }
    }
    vs->Release();
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, TexkillDiscardsNegativeCoordinates)
{
    IDirect3DVertexShader9* vs = Vertex("vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\n"
                                        "mov o1, v1\n");
    // A surviving pixel is written as all ones, while a discarded one keeps the zeros of the
    // clear. The first row has w = -1 and must survive; the third has only z slightly below 0 and
    // must not.
    IDirect3DPixelShader9* ps = Pixel("ps_2_0\ndcl t0\ndef c0, 1, 1, 1, 1\ntexkill t0\nmov oC0, c0\n");
    struct Row
    {
        Vec4 texcoord;
        bool kept;
    };
    // Only x, y and z count.
    for (const Row& row :
         {Row{{0.5f, 0.5f, 0.5f, -1.0f}, true}, Row{{-0.5f, 0.5f, 0.5f, 1.0f}, false}, Row{{0.5f, 0.5f, -0.01f, 1.0f}, false}})
        ExpectNear(Draw(vs, ps, row.texcoord)[0], row.kept ? Splat(1) : Splat(0), 0, row.kept ? "kept" : "discarded");
    vs->Release();
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, ConstantRegistersAreRangeCheckedAndKeptAcrossDraws)
{
    const float four[4] = {1, 2, 3, 4};
    const int ints[4] = {1, 2, 3, 4};
    const BOOL bools[2] = {TRUE, FALSE};
    // Vertex shaders have 256 float registers, so 255 is the last. A count of 2 from there would
    // reach 256, and the call is refused as a whole.
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(255, four, 1), D3D_OK);
    EXPECT_EQ(m_Device->SetVertexShaderConstantF(255, four, 2), D3DERR_INVALIDCALL);
    // Pixel shaders of model 3 have 224 float registers, 0 to 223.
    EXPECT_EQ(m_Device->SetPixelShaderConstantF(223, four, 1), D3D_OK);
    EXPECT_EQ(m_Device->SetPixelShaderConstantF(224, four, 1), D3DERR_INVALIDCALL);
    // Integer and boolean registers number 16 per stage. The boolean call starts inside the range
    // at 15 but asks for two, so it is the end of the range that must be checked, not just the
    // start.
    EXPECT_EQ(m_Device->SetPixelShaderConstantI(16, ints, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetVertexShaderConstantB(15, bools, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetPixelShaderConstantF(0, nullptr, 1), D3DERR_INVALIDCALL);

    // Integer and boolean registers from the device drive the flow.
    IDirect3DVertexShader9* vs = Vertex(kPassVertex);
    // Declares no defi or defb, so i2 and b1 must come from the device, unlike in the instruction
    // rows above.
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\nmov r0, c2\nrep i2\nadd r0, r0, c0\nendrep\nif b1\nmov r0.w, c1.w\nendif\nmov oC0, r0\n");
    SetConstants(m_Device, true);
    // rep takes its pass count from the x component; the other three are unused.
    const int counts[4] = {2, 0, 0, 0};
    ASSERT_EQ(m_Device->SetPixelShaderConstantI(2, counts, 1), D3D_OK);
    ASSERT_EQ(m_Device->SetPixelShaderConstantB(1, bools, 1), D3D_OK);
    // Two passes add c0 twice to c2, so x is 0.25 + 2 * 0.75 = 1.75. As b1 is true, w is then
    // replaced by c1.w = 2.
    ExpectNear(Draw(vs, ps)[0], {kC2.x + 2 * kC0.x, kC2.y + 2 * kC0.y, kC2.z + 2 * kC0.z, kC1.w}, 1e-5f, "rep 2, b1 true");
    // A change after the program was used reaches it at the next draw.
    ASSERT_EQ(m_Device->SetPixelShaderConstantB(1, &bools[1], 1), D3D_OK);
    // Overwrites register c0 with the values of kC1, leaving c1 and c2 and the integer register as
    // they were.
    ASSERT_EQ(m_Device->SetPixelShaderConstantF(0, &kC1.x, 1), D3D_OK);
    // With b1 false w keeps its sum, 0.6 + 2 * 2 = 4.6, and x is 0.25 + 2 * 1.5 = 3.25. Had the
    // draw kept the old constants, the first result would come back.
    ExpectNear(Draw(vs, ps)[0], {kC2.x + 2 * kC1.x, kC2.y + 2 * kC1.y, kC2.z + 2 * kC1.z, kC2.w + 2 * kC1.w}, 1e-5f,
               "c0 changed, b1 false");
    vs->Release();
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, MalformedStreamsAreRefused)
{
    // A stream known to be good, from which broken ones are made by a single change. The same
    // stream is created at the end, which shows that the refusals come from the changes.
    const std::vector<DWORD> valid = AssembleOrFail("ps_2_0\ndcl_2d s0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n");
    ASSERT_FALSE(valid.empty());
    struct Row
    {
        const char* name;
        std::vector<DWORD> tokens;
    };
    std::vector<DWORD> badLength = valid;
    // Element 0 is the version token, so element 1 is the first instruction. Bits 24 to 27 of an
    // instruction token hold the number of tokens that follow it; the rest of the token stays as
    // it was.
    badLength[1] = (badLength[1] & ~0x0F000000u) | (5u << 24); // dcl with a length of 5
    std::vector<DWORD> unknown = valid;
    // Inserted right after the version token, where an instruction is expected.
    unknown.insert(unknown.begin() + 1, 0x00000077u);
    // Some rows are written as raw tokens and others assembled from text. The assembled ones show
    // that a stream the assembler accepts can still be refused by the device: a sampler without a
    // declaration, or a program for the other stage.
    const Row rows[] = {
        {"no version", {0x0000FFFF}},
        {"shader model 1", {0xFFFF0104, 0x0000FFFF}},
        {"wrong instruction length", badLength},
        {"unknown opcode", unknown},
        {"texld from an undeclared sampler", AssembleOrFail("ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n")},
        {"vertex stream as a pixel shader", AssembleOrFail(kPassVertex)},
        {"call of an undefined label", {0xFFFF0300, 0x01000019, 0xA0E41003, 0x0000FFFF}},
        {"endif without if", {0xFFFF0300, 0x0000002B, 0x0000FFFF}},
    };
    for (const Row& row : rows)
    {
        // Starts as a made-up non-null value, never dereferenced, so that the second expectation
        // can show that a refused creation sets the pointer to null and does not merely leave it
        // alone.
        IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
        EXPECT_EQ(m_Device->CreatePixelShader(row.tokens.data(), &shader), D3DERR_INVALIDCALL) << row.name;
        EXPECT_EQ(shader, nullptr) << row.name;
    }
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(m_Device->CreatePixelShader(valid.data(), &shader), D3D_OK);
    UINT size = 0;
    // With a null buffer GetFunction() only reports the size, in bytes, hence the factor 4 below.
    // The second call fills a buffer of that size.
    ASSERT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
    ASSERT_EQ(size, valid.size() * 4);
    std::vector<DWORD> copy(valid.size());
    ASSERT_EQ(shader->GetFunction(copy.data(), &size), D3D_OK);
    // The caller gets back the same tokens it passed in, one by one, not a rewritten form.
    EXPECT_EQ(copy, valid);
    shader->Release();
}

TEST_F(D3D9ShaderRenderTest, ReleasedShadersTakeTheirProgramsAlong)
{
    // Bound shaders are the device's references; the caller's release and
    // an unbind free them, whatever pairs they were linked in.
    const int before = D3D9LayerLiveObjects();
    // Fresh shaders on each pass make a fresh pair each time. Anything kept per shader or per pair
    // would raise the count checked after the loop.
    for (int i = 0; i < 3; ++i)
    {
        IDirect3DVertexShader9* vs = Vertex(kPassVertex);
        IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n");
        ExpectNear(Draw(vs, ps)[0], {1, 0, 0, 1}, 0, "drawn");
        // Draw() has already unbound both shaders, so the reference released here is the last one
        // and the count returned is 0.
        EXPECT_EQ(ps->Release(), 0u);
        EXPECT_EQ(vs->Release(), 0u);
    }
    EXPECT_EQ(D3D9LayerLiveObjects(), before);
}
TEST_F(D3D9ShaderRenderTest, EveryFormTheAssemblerWritesCompiles)
{
    // The loop covers the shared table, including rows added later. The trace names the sample,
    // and an ASSERT stops at the first one that fails.
    for (const D3D9ShaderSample& sample : kD3D9ShaderSamples)
    {
        SCOPED_TRACE(sample.name);
        // The version line opens the text, so v means vs_ and anything else is taken as a pixel
        // shader.
        if (sample.text[0] == 'v')
        {
            IDirect3DVertexShader9* shader = Vertex(sample.text);
            ASSERT_NE(shader, nullptr);
            shader->Release();
        }
        else
        {
            IDirect3DPixelShader9* shader = Pixel(sample.text);
            ASSERT_NE(shader, nullptr);
            shader->Release();
        }
    }
}

// Like kPassVertex, but it passes the vertex's texture coordinate on as TEXCOORD0 for the pixel
// shaders that sample or read it.
const char kTexturedVertex[] = "vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, v1\n";

// 2x2 textures of each format, drawn point-sampled over the 4x4 target:
// each texel covers a 2x2 block.
TEST_F(D3D9ShaderRenderTest, TexturesOfEachFormatReadAsDirect3D9ReadsThem)
{
    // One format with its raw texture memory and the colours a shader must read from it.
    struct Row
    {
        const char* name;
        D3DFORMAT format;
        std::vector<uint8_t> bytes; // rows of 2 texels, top row first (one DXT1 block for DXT1)
        Vec4 texels[4];             // top-left, top-right, bottom-left, bottom-right
        float tolerance;
    };
    // The value an 8-bit channel stands for once it is read as 0..1.
    auto u8 = [](int v) { return float(v) / 255.0f; };
    // Half a step of an 8-bit channel: neighbouring byte values are told apart, float rounding is
    // not.
    const float kByte = 0.5f / 255.0f;
    // The expected texels also pin down what a format without some channel gives: X8R8G8B8, R5G6B5
    // and the luminance formats read alpha as 1, A8 reads its colour as 0, L8 and L16 repeat the
    // luminance in red, green and blue, and R32F reads 1 in the three channels it lacks. Texel
    // colours differ within a row, so swapped rows or columns are noticed too.
    const Row rows[] = {
        {"A8R8G8B8",
         D3DFMT_A8R8G8B8,
         {0x10, 0x20, 0x30, 0x40, 0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0},
         {{u8(0x30), u8(0x20), u8(0x10), u8(0x40)}, {0, 0, 1, u8(0x80)}, {0, 1, 0, 1}, {1, 0, 0, 0}},
         kByte},
        {"X8R8G8B8",
         D3DFMT_X8R8G8B8,
         {0x10, 0x20, 0x30, 0x00, 0xFF, 0, 0, 0x00, 0, 0xFF, 0, 0x00, 0, 0, 0xFF, 0x00},
         {{u8(0x30), u8(0x20), u8(0x10), 1}, {0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}},
         kByte},
        {"A8", D3DFMT_A8, {0x00, 0x40, 0x80, 0xFF}, {{0, 0, 0, 0}, {0, 0, 0, u8(0x40)}, {0, 0, 0, u8(0x80)}, {0, 0, 0, 1}}, kByte},
        {"L8",
         D3DFMT_L8,
         {0x00, 0x40, 0x80, 0xFF},
         {{0, 0, 0, 1}, {u8(0x40), u8(0x40), u8(0x40), 1}, {u8(0x80), u8(0x80), u8(0x80), 1}, {1, 1, 1, 1}},
         kByte},
        {"A8L8",
         D3DFMT_A8L8,
         {0x40, 0x80, 0xFF, 0x00, 0x00, 0xFF, 0x10, 0x20},
         {{u8(0x40), u8(0x40), u8(0x40), u8(0x80)}, {1, 1, 1, 0}, {0, 0, 0, 1}, {u8(0x10), u8(0x10), u8(0x10), u8(0x20)}},
         kByte},
        {"L16",
         D3DFMT_L16,
         {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x34, 0x12},
         {{0, 0, 0, 1},
          {1, 1, 1, 1},
          {32768.0f / 65535, 32768.0f / 65535, 32768.0f / 65535, 1},
          {4660.0f / 65535, 4660.0f / 65535, 4660.0f / 65535, 1}},
         1e-4f},
        {"R5G6B5",
         D3DFMT_R5G6B5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
         {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}},
         kByte},
        {"A4R4G4B4",
         D3DFMT_A4R4G4B4,
         {0x00, 0xFF, 0xF0, 0x0F, 0x0F, 0xF0, 0x21, 0x43},
         {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}, {3.0f / 15, 2.0f / 15, 1.0f / 15, 4.0f / 15}},
         kByte},
        {"A1R5G5B5",
         D3DFMT_A1R5G5B5,
         {0x00, 0xFC, 0xE0, 0x03, 0x1F, 0x80, 0xFF, 0x7F},
         {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 0}},
         kByte},
        {"R32F",
         D3DFMT_R32F,
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x40},
         {{1, 1, 1, 1}, {-2, 1, 1, 1}, {0.5f, 1, 1, 1}, {4, 1, 1, 1}},
         0},
        // Colours red and blue in four-colour mode: the two end points and
        // the thirds between.
        {"DXT1",
         D3DFMT_DXT1,
         {0x00, 0xF8, 0x1F, 0x00, 0x04, 0x0E, 0x00, 0x00},
         {{1, 0, 0, 1}, {0, 0, 1, 1}, {u8(170), 0, u8(85), 1}, {u8(85), 0, u8(170), 1}},
         2.5f / 255.0f},
    };
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    IDirect3DPixelShader9* ps = Pixel("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(m_Device->CreateTexture(2, 2, 1, 0, row.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // DXT1 stores blocks of 4x4 texels, so the whole 2x2 level is one block of 8 bytes in one
        // row. The other formats have two rows, each half of the bytes.
        const bool compressed = row.format == D3DFMT_DXT1;
        const size_t rowBytes = compressed ? row.bytes.size() : row.bytes.size() / 2;
        // The bytes in the table are packed without gaps, while the texture's rows are Pitch
        // apart, so source and destination advance by different steps.
        for (size_t r = 0; r < (compressed ? 1u : 2u); ++r)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + r * size_t(locked.Pitch), row.bytes.data() + r * rowBytes, rowBytes);
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
        // The coordinates run 0..1 over four pixels, which puts the outer pixel centres at 0.125
        // and 0.875. These fall in the first and the second texel with point sampling, the default
        // filter.
        const std::vector<Vec4> pixels = Draw(vs, ps, {}, 0, 0, kSize, kSize, true);
        // The corner pixels (0, 0), (3, 0), (0, 3) and (3, 3), in the order of the row's texels.
        const int corners[4] = {0, 3, 12, 15};
        for (int i = 0; i < 4; ++i)
            ExpectNear(pixels[corners[i]], row.texels[i], row.tolerance, "texel " + std::to_string(i));
        // Unbound first, so that the Release() below frees the texture before the next format is
        // tried.
        m_Device->SetTexture(0, nullptr);
        texture->Release();
    }
    vs->Release();
    ps->Release();
}

// Without shaders, the texture stages read their unit's texture at the
// texture coordinate of their index: stage 0 modulates it with the (white)
// vertex colour, stage 1 adds its own; a unit without a texture reads white.
TEST_F(D3D9ShaderRenderTest, FixedFunctionStagesReadTheirTextures)
{
    // Makes a 2x2 texture of one colour, optionally with a black top-left texel. The caller owns
    // the reference.
    auto solid = [&](D3DCOLOR colour, bool darkCorner) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(m_Device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                // The top-left texel differs, to show the coordinate is read.
                const D3DCOLOR c = darkCorner && x == 0 && y == 0 ? D3DCOLOR_ARGB(255, 0, 0, 0) : colour;
                // D3DCOLOR has the layout of an A8R8G8B8 texel, so its four bytes go in as they
                // are.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
            }
        texture->UnlockRect(0);
        return texture;
    };
    IDirect3DTexture9* first = solid(D3DCOLOR_ARGB(255, 255, 128, 0), true);
    // Stage 1 reads texture coordinate 1, which the vertices lack (0, 0).
    IDirect3DTexture9* second = solid(D3DCOLOR_ARGB(255, 0, 0, 64), false);
    // Drawn at -1 to 1 without the half-pixel shift of Draw(), so the window range is 0 to 4. The
    // centre of pixel 0 lies on the top and left edges, which the fill rule counts as inside, and
    // reads (0, 0); pixel 15 reads (0.75, 0.75).
    const Vec4 quad[] = {{-1, 1, 0.5f, 1},  {0, 0, 0, 1}, {1, 1, 0.5f, 1},  {1, 0, 0, 1},
                         {-1, -1, 0.5f, 1}, {0, 1, 0, 1}, {1, -1, 0.5f, 1}, {1, 1, 0, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    // With lighting on, the colour would come from lights and material. Off, it is the vertex
    // colour, which is white here since the declaration has none.
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Sets no shader and relies on none being bound, which is what brings in the fixed-function
    // stages. Draw() cannot be used, for it requires two shaders.
    auto draw = [&] {
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_Device->SetVertexDeclaration(m_Declaration);
        m_Device->SetStreamSource(0, buffer, 0, 2 * sizeof(Vec4));
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        return ReadBack();
    };
    ASSERT_EQ(m_Device->SetTexture(0, first), D3D_OK);
    std::vector<Vec4> pixels = draw();
    // White times the texture leaves (1, 128/255, 0, 1). Pixel 0 reads the dark texel instead, so
    // the coordinate must have varied over the quad.
    ExpectNear(pixels[kSize * kSize - 1], {1, 128.0f / 255.0f, 0, 1}, 1.0f / 255.0f, "stage 0's texture");
    ExpectNear(pixels[0], {0, 0, 0, 1}, 1.0f / 255.0f, "its top-left texel");

    m_Device->SetTexture(1, second);
    // Adds this stage's texture to the result of stage 0, so (0, 0, 64/255) raises only blue.
    m_Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    // The second argument is by default the result of the stage before, so alpha is passed through
    // and not added.
    m_Device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    pixels = draw();
    ExpectNear(pixels[kSize * kSize - 1], {1, 128.0f / 255.0f, 64.0f / 255.0f, 1}, 1.0f / 255.0f, "stage 1 adds its texture");

    m_Device->SetTexture(0, nullptr);
    m_Device->SetTexture(1, nullptr);
    // Back to the default, so only stage 0 is left, and its unit has no texture.
    m_Device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_Device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    ExpectNear(draw()[5], Splat(1), 0, "no texture reads white");
    // The device must drop the buffer before the test releases its own reference, or the buffer
    // would outlive it until the device goes.
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    first->Release();
    second->Release();
}

// A pixel shader without a vertex shader reads what the fixed-function
// vertex stage gives it: positions through the world matrix, the (white)
// vertex colour as COLOR0 and texture coordinate 0 as TEXCOORD0.
TEST_F(D3D9ShaderRenderTest, APixelShaderAloneTakesTheFixedFunctionVertexStage)
{
    // The sum shows both inputs in one pixel; with a colour of white it is the texture coordinate
    // plus 1.
    IDirect3DPixelShader9* ps = Pixel("ps_2_0\ndcl v0\ndcl t0\nadd oC0, v0, t0\n");
    const Vec4 quad[] = {{-1, 1, 0.5f, 1},  {0, 0, 0, 1}, {1, 1, 0.5f, 1},  {1, 0, 0, 1},
                         {-1, -1, 0.5f, 1}, {0, 1, 0, 1}, {1, -1, 0.5f, 1}, {1, 1, 0, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    // Half size: the quad covers the middle pixels only.
    const D3DMATRIX half = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // Scaling x and y by a half moves the window range from 0..4 to 1..3. If the world matrix were
    // ignored, pixel 0 would be covered and the first check below would fail.
    m_Device->SetTransform(D3DTS_WORLD, &half);
    m_Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    m_Device->SetVertexDeclaration(m_Declaration);
    m_Device->SetStreamSource(0, buffer, 0, 2 * sizeof(Vec4));
    // Set to null on purpose: a pixel shader with no vertex shader is the combination under test.
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(ps);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    const D3DMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m_Device->SetTransform(D3DTS_WORLD, &identity);
    const std::vector<Vec4> pixels = ReadBack();
    // Still has the cleared zeros, alpha included.
    ExpectNear(pixels[0], Splat(0), 0, "outside the half-size quad");
    // Pixel (2, 2)'s centre lies halfway across the quad (window 1..3):
    // white plus (0.5, 0.5, 0, 1).
    ExpectNear(pixels[2 * kSize + 2], {1.5f, 1.5f, 1.0f, 2.0f}, 1e-5f, "the middle of the quad");
    buffer->Release();
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, CubeAndVolumeTexturesSampleTheirFacesAndSlices)
{
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    IDirect3DCubeTexture9* cube = nullptr;
    // Faces of a single texel give their colour for any coordinate on them, so only the choice of
    // the face is tested.
    ASSERT_EQ(m_Device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (DWORD face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        // Red identifies the face: 0, 40, 80, 120, 160 and 200, far enough apart that no neighbour
        // passes the tolerance.
        const D3DCOLOR color = D3DCOLOR_ARGB(255, 40 * face, 0, 0);
        std::memcpy(locked.pBits, &color, 4);
        ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
    }
    // The coordinate is a direction, so the declaration needs three components.
    IDirect3DPixelShader9* cubeShader = Pixel("ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    ASSERT_EQ(m_Device->SetTexture(0, cube), D3D_OK);
    // In the order of the face numbers: +X, -X, +Y, -Y, +Z, -Z.
    const Vec4 directions[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    for (int face = 0; face < 6; ++face)
        ExpectNear(Draw(vs, cubeShader, directions[face])[5], {40.0f * float(face) / 255.0f, 0, 0, 1}, 0.5f / 255.0f,
                   "face " + std::to_string(face));

    IDirect3DVolumeTexture9* volume = nullptr;
    // One texel wide and high and two slices deep, with a single level.
    ASSERT_EQ(m_Device->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    // Opaque green for the front slice and opaque blue for the back one.
    const D3DCOLOR slices[2] = {0xFF00FF00, 0xFF0000FF};
    std::memcpy(box.pBits, &slices[0], 4);
    // The second slice starts SlicePitch bytes after the first; that distance is the layer's to
    // choose and may be more than one texel.
    std::memcpy(static_cast<uint8_t*>(box.pBits) + box.SlicePitch, &slices[1], 4);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    // Samples unit 1 while the cube is still bound to unit 0, so units of different texture kinds
    // are in use side by side.
    IDirect3DPixelShader9* volumeShader = Pixel("ps_2_0\ndcl t0.xyz\ndcl_volume s1\ntexld r0, t0, s1\nmov oC0, r0\n");
    ASSERT_EQ(m_Device->SetTexture(1, volume), D3D_OK);
    // With two slices, z = 0.25 and z = 0.75 are the centres of the first and the second, so no
    // blending can reach the result.
    ExpectNear(Draw(vs, volumeShader, {0.5f, 0.5f, 0.25f, 1})[5], {0, 1, 0, 1}, 0, "front slice");
    ExpectNear(Draw(vs, volumeShader, {0.5f, 0.5f, 0.75f, 1})[5], {0, 0, 1, 1}, 0, "back slice");
    m_Device->SetTexture(0, nullptr);
    m_Device->SetTexture(1, nullptr);
    cube->Release();
    volume->Release();
    vs->Release();
    cubeShader->Release();
    volumeShader->Release();
}

TEST_F(D3D9ShaderRenderTest, SamplerStatesFilterAndAddress)
{
    IDirect3DTexture9* texture = nullptr;
    // A black texel beside a white one: the value read says directly which of them was hit, or how
    // they were mixed.
    ASSERT_EQ(m_Device->CreateTexture(2, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint8_t texels[2] = {0x00, 0xFF};
    std::memcpy(locked.pBits, texels, 2);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    IDirect3DPixelShader9* ps = Pixel("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    struct Row
    {
        const char* name;
        // One filter value serves for both minification and magnification, and the address mode is
        // for u only.
        DWORD filter, address;
        float u, expected;
    };
    // Point at u = 0.49 is texel position 0.98, still the black one. Linear at 0.5 lies midway
    // between the texel centres 0.25 and 0.75 and gives half. Beyond the edge, u = 1.25 wraps to
    // 0.25 (black), clamps to the last texel (white) or is mirrored to 0.75 (white).
    const Row rows[] = {
        {"point, between the texels", D3DTEXF_POINT, D3DTADDRESS_WRAP, 0.49f, 0},
        {"linear, between the texels", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 0.5f, 0.5f},
        {"point, wrapped", D3DTEXF_POINT, D3DTADDRESS_WRAP, 1.25f, 0},
        {"point, clamped", D3DTEXF_POINT, D3DTADDRESS_CLAMP, 1.25f, 1},
        {"point, mirrored", D3DTEXF_POINT, D3DTADDRESS_MIRROR, 1.25f, 1},
    };
    for (const Row& row : rows)
    {
        // Sampler states stay on the device from one row to the next, so each row sets the three
        // it depends on.
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, row.filter);
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, row.filter);
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, row.address);
        ExpectNear(Draw(vs, ps, {row.u, 0.5f, 0, 1})[5], {row.expected, row.expected, row.expected, 1}, 1.0f / 255.0f, row.name);
    }
    // Pixel samplers are 0 to 15, so 16 is the first refused. Vertex texture samplers have their
    // own range, of which offset 3 is the last.
    EXPECT_EQ(m_Device->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetSamplerState(D3DVERTEXTEXTURESAMPLER0 + 3, D3DSAMP_MINFILTER, D3DTEXF_POINT), D3D_OK);
    m_Device->SetTexture(0, nullptr);
    texture->Release();
    vs->Release();
    ps->Release();
}

TEST_F(D3D9ShaderRenderTest, DerivativesAndProjectedReadsFollowTheScreen)
{
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    // Texture coordinates run 0..1 over the four pixels each way: a quarter
    // a pixel, growing to the right and downwards.
    IDirect3DPixelShader9* derivatives = Pixel("ps_3_0\ndcl_texcoord0 v0\ndsx r0, v0\ndsy r1, v0\nmov r0.y, r1.y\nmov oC0, r0\n");
    // dsx gives the change in u per pixel and dsy the one in v, 1 / 4 each. The shader takes x and
    // w from dsx and y from dsy; z and w are constant over the quad, so their derivatives are 0.
    ExpectNear(Draw(vs, derivatives, {}, 0, 0, kSize, kSize, true)[5], {0.25f, 0.25f, 0, 0}, 1e-5f, "dsx and dsy");

    IDirect3DTexture9* texture = nullptr;
    // Black on the left half and white on the right, so u = 0.3 and u = 0.6 read opposite colours.
    ASSERT_EQ(m_Device->CreateTexture(2, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint8_t texels[2] = {0x00, 0xFF};
    std::memcpy(locked.pBits, texels, 2);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(m_Device->SetTexture(0, texture), D3D_OK);
    m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // The two shaders differ in a single instruction and get the same coordinates, so the
    // different colours can only come from the division by w.
    IDirect3DPixelShader9* projected = Pixel("ps_2_0\ndcl t0\ndcl_2d s0\ntexldp r0, t0, s0\nmov oC0, r0\n");
    IDirect3DPixelShader9* plain = Pixel("ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    // (0.6, 0.5) over w = 2 reads u = 0.3 (black); unprojected, u = 0.6 (white).
    const Vec4 coordinates = {0.6f, 0.5f, 0, 2};
    ExpectNear(Draw(vs, projected, coordinates)[5], {0, 0, 0, 1}, 0, "texldp");
    ExpectNear(Draw(vs, plain, coordinates)[5], {1, 1, 1, 1}, 0, "texld");
    m_Device->SetTexture(0, nullptr);
    texture->Release();
    vs->Release();
    derivatives->Release();
    projected->Release();
    plain->Release();
}

TEST_F(D3D9ShaderRenderTest, TextureLocksAreChecked)
{
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* defaultPool = nullptr;
    IDirect3DTexture9* dynamic = nullptr;
    IDirect3DTexture9* dxt = nullptr;
    // Zero levels asks for the full chain down to 1x1: 8, 4, 2 and 1 make four.
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(managed->GetLevelCount(), 4u) << "a full chain";
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &defaultPool, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->CreateTexture(8, 8, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // RECT is left, top, right, bottom with the last two exclusive. `outside` ends at 9 in a level
    // 8 texels wide; `unaligned` starts at 2, in the middle of a 4x4 block; `aligned` is exactly
    // the bottom-right block.
    const RECT inside = {2, 2, 4, 4}, outside = {6, 6, 9, 8}, unaligned = {2, 0, 4, 4}, aligned = {4, 4, 8, 8};
    EXPECT_EQ(defaultPool->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "default pool, not dynamic";
    // A dynamic texture may be locked in the default pool, unlike the plain one just above.
    EXPECT_EQ(dynamic->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL) << "not locked";
    // The four levels are 0 to 3.
    EXPECT_EQ(managed->LockRect(4, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "no such level";
    EXPECT_EQ(managed->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // Level 1 is 4x4, so this rectangle ends exactly at its edge and is accepted.
    ASSERT_EQ(managed->LockRect(1, &locked, &inside, 0), D3D_OK);
    // Four texels of 4 bytes. The pitch is that of the whole level, although only two columns were
    // locked.
    EXPECT_EQ(locked.Pitch, 16) << "level 1 is 4 texels wide";
    // The refused second lock leaves the first one in place, as the successful unlock after it
    // shows.
    EXPECT_EQ(managed->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked twice";
    EXPECT_EQ(managed->UnlockRect(1), D3D_OK);
    EXPECT_EQ(dxt->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL) << "inside a block";
    ASSERT_EQ(dxt->LockRect(0, &locked, &aligned, 0), D3D_OK);
    // 8 texels are two blocks wide, and a DXT5 block takes 16 bytes. Pitch counts rows of blocks,
    // not of texels.
    EXPECT_EQ(locked.Pitch, 32) << "two blocks of 16 bytes a row";
    EXPECT_EQ(dxt->UnlockRect(0), D3D_OK);
    IDirect3DTexture9* refused = nullptr;
    // An unknown format and a zero width are both refused, and the output pointer stays null.
    EXPECT_EQ(m_Device->CreateTexture(8, 8, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &refused, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(refused, nullptr);
    // A bound default-pool texture is the device's reference, not the
    // caller's: released, it is gone once unbound.
    ASSERT_EQ(m_Device->SetTexture(3, defaultPool), D3D_OK);
    // Counted while the texture is both bound and held. The caller's release returns 0 but frees
    // nothing yet, for the binding keeps the object; unbinding lowers the count by one.
    const int live = D3D9LayerLiveObjects();
    EXPECT_EQ(defaultPool->Release(), 0u);
    EXPECT_EQ(D3D9LayerLiveObjects(), live);
    m_Device->SetTexture(3, nullptr);
    EXPECT_EQ(D3D9LayerLiveObjects(), live - 1);
    managed->Release();
    dynamic->Release();
    dxt->Release();
}

// On a 4x multisampled target, pixels the triangle's edges cross read their
// interpolants at their centres, outside the triangle, unless declared
// _centroid: barycentric coordinates then never go below 0.
TEST_F(D3D9ShaderRenderTest, CentroidInputsStayInsideTheTriangle)
{
    // Larger than the fixture's target, to give the slanted edges more pixels to cross. This test
    // draws and reads back with its own code, since Draw() and ReadBack() work on m_Target.
    constexpr UINT kSide = 16;
    IDirect3DSurface9* multisampled = nullptr;
    IDirect3DSurface9* resolved = nullptr;
    // A multisampled target cannot be read back directly, so its samples are first resolved into
    // the single-sampled one of equal size and format.
    ASSERT_EQ(m_Device->CreateRenderTarget(kSide, kSide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, FALSE, &multisampled, nullptr),
              D3D_OK);
    ASSERT_EQ(m_Device->CreateRenderTarget(kSide, kSide, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &resolved, nullptr), D3D_OK);
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    // White where a barycentric coordinate is negative.
    auto outside = [&](const char* declaration) {
        // The declaration is the only part that varies. The shader takes the smallest of the three
        // coordinates and compares it with 0: at 0 or above it writes 0, below it writes 1 to all
        // channels.
        return Pixel(std::string("ps_3_0\ndef c0, 0, 1, 0, 0\n") + declaration +
                     "\nmin r0.x, v0.x, v0.y\nmin r0.x, r0.x, v0.z\ncmp r1, r0.x, c0.x, c0.y\nmov oC0, r1\n");
    };
    // One triangle whose vertices carry (1, 0, 0), (0, 1, 0) and (0, 0, 1), so the interpolated
    // coordinate is barycentric: a component is negative exactly when the point lies outside the
    // opposite edge. Two of the edges are slanted, so they cross pixels between their samples.
    const Vec4 vertices[] = {{-1, 1, 0.5f, 1}, {1, 0, 0, 0}, {1, 0.3f, 0.5f, 1}, {0, 1, 0, 0}, {-1, -1, 0.5f, 1}, {0, 0, 1, 0}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, vertices, sizeof(vertices));
    buffer->Unlock();
    // The number of pixels with any extrapolated sample.
    auto extrapolated = [&](IDirect3DPixelShader9* ps) {
        // Set again on each call, as the resolve and the read-back below need the target of this
        // very draw.
        EXPECT_EQ(m_Device->SetRenderTarget(0, multisampled), D3D_OK);
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        m_Device->SetVertexDeclaration(m_Declaration);
        m_Device->SetStreamSource(0, buffer, 0, 2 * sizeof(Vec4));
        m_Device->SetVertexShader(vs);
        m_Device->SetPixelShader(ps);
        EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
        m_Device->SetPixelShader(nullptr);
        // The resolve averages a pixel's four samples, so one white sample over black still leaves
        // about a quarter of full brightness.
        EXPECT_EQ(m_Device->StretchRect(multisampled, nullptr, resolved, nullptr, D3DTEXF_POINT), D3D_OK);
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(m_Device->CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(resolved, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        int count = 0;
        // Looks at the lowest byte of each texel only; the shader writes the same value to the
        // colour channels, and any value but 0 counts the pixel.
        for (UINT row = 0; row < kSide; ++row)
            for (UINT x = 0; x < kSide; ++x)
                count +=
                    (static_cast<const uint32_t*>(static_cast<const void*>(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch))[x] &
                     0xFFu) != 0;
        copy->UnlockRect();
        copy->Release();
        return count;
    };
    IDirect3DPixelShader9* centre = outside("dcl_texcoord0 v0");
    IDirect3DPixelShader9* centroid = outside("dcl_texcoord0_centroid v0");
    // Without this check the zero expected for the centroid shader would prove little: it shows
    // that the triangle does have edge pixels that extrapolate.
    EXPECT_GT(extrapolated(centre), 0) << "the edges' pixel centres lie outside";
    EXPECT_EQ(extrapolated(centroid), 0);
    // A shader-model 2 texture register declared _centroid likewise.
    IDirect3DPixelShader9* model2 = Pixel(
        "ps_2_0\ndef c0, 0, 1, 0, 0\ndcl_centroid t0\nmin r0.x, t0.x, t0.y\nmin r0.x, r0.x, t0.z\ncmp r1, r0.x, c0.x, c0.y\nmov oC0, r1\n");
    EXPECT_EQ(extrapolated(model2), 0);
    // The fixture's target is put back so that the device no longer holds the multisampled one
    // when it is released below.
    m_Device->SetRenderTarget(0, m_Target);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    // Pixel() may have returned null after a recorded failure, so each pointer is tested before
    // its release.
    for (IUnknown* object : std::initializer_list<IUnknown*>{centre, centroid, model2, vs, buffer, resolved, multisampled})
        if (object != nullptr)
            object->Release();
}

// A pixel shader's oC0..oC3 reach render targets 0..3; clears cover every
// bound target; a target unset takes no more writes; index 4 is refused.
TEST_F(D3D9ShaderRenderTest, MultipleRenderTargetsTakeTheirOwnColours)
{
    // 8-bit targets, so a colour can be compared as one exact 32-bit number.
    IDirect3DSurface9* targets[4] = {};
    for (IDirect3DSurface9*& target : targets)
        ASSERT_EQ(m_Device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), D3D_OK);
    // Reads pixel (1, 1) of a target: one Pitch down and one 4-byte texel to the right.
    auto texel = [&](IDirect3DSurface9* target) {
        IDirect3DSurface9* copy = nullptr;
        EXPECT_EQ(m_Device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
        EXPECT_EQ(m_Device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + locked.Pitch + 4, 4);
        copy->UnlockRect();
        copy->Release();
        return value;
    };
    for (DWORD i = 0; i < 4; ++i)
        ASSERT_EQ(m_Device->SetRenderTarget(i, targets[i]), D3D_OK);
    IDirect3DSurface9* got = nullptr;
    // GetRenderTarget() adds a reference for the caller, which is why `got` is released after the
    // comparison.
    ASSERT_EQ(m_Device->GetRenderTarget(2, &got), D3D_OK);
    EXPECT_EQ(got, targets[2]);
    got->Release();
    EXPECT_EQ(m_Device->SetRenderTarget(4, targets[0]), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL) << "target 0 cannot be unset";
    // Distinct values in the four channels, so a channel mix-up in the clear would be seen. The
    // same colour later shows whether target 3 was left alone.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    for (IDirect3DSurface9* target : targets)
        EXPECT_EQ(texel(target), 0xFF102030u);

    IDirect3DVertexShader9* vs = Vertex(kPassVertex);
    // Writes four colours although only three targets will be bound: the one for target 3 has
    // nowhere to go and must do no harm.
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndef c0, 1, 0, 0, 1\ndef c1, 0, 1, 0, 1\ndef c2, 0, 0, 1, 1\ndef c3, 1, 1, 1, 1\n"
                                      "mov oC0, c0\nmov oC1, c1\nmov oC2, c2\nmov oC3, c3\n");
    // Target 3 unset before the draw keeps its clear colour.
    ASSERT_EQ(m_Device->SetRenderTarget(3, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->GetRenderTarget(3, &got), D3DERR_NOTFOUND);
    m_Device->SetVertexDeclaration(m_Declaration);
    // Covers the whole target. The texture coordinates are zero, but they must be there, because
    // the declaration expects 32 bytes per vertex.
    const Vec4 quad[] = {{-1, 1, 0.5f, 1}, {}, {1, 1, 0.5f, 1}, {}, {-1, -1, 0.5f, 1}, {}, {1, -1, 0.5f, 1}, {}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_Device->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    m_Device->SetStreamSource(0, buffer, 0, 2 * sizeof(Vec4));
    m_Device->SetVertexShader(vs);
    m_Device->SetPixelShader(ps);
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    m_Device->SetPixelShader(nullptr);
    m_Device->SetStreamSource(0, nullptr, 0, 0);
    // Red, green and blue in the order of the output registers, so swapped outputs would be
    // caught.
    EXPECT_EQ(texel(targets[0]), 0xFFFF0000u);
    EXPECT_EQ(texel(targets[1]), 0xFF00FF00u);
    EXPECT_EQ(texel(targets[2]), 0xFF0000FFu);
    EXPECT_EQ(texel(targets[3]), 0xFF102030u);
    // Target 0 set again leaves the others bound.
    ASSERT_EQ(m_Device->SetRenderTarget(0, m_Target), D3D_OK);
    ASSERT_EQ(m_Device->GetRenderTarget(1, &got), D3D_OK);
    EXPECT_EQ(got, targets[1]);
    got->Release();
    // The extra targets are device state and would otherwise stay bound through the releases
    // below.
    for (DWORD i = 1; i < 4; ++i)
        m_Device->SetRenderTarget(i, nullptr);
    buffer->Release();
    vs->Release();
    ps->Release();
    for (IDirect3DSurface9* target : targets)
        target->Release();
}

TEST_F(D3D9ShaderRenderTest, RenderTexturesAndDepthTexturesAreDrawnIntoAndSampled)
{
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    IDirect3DPixelShader9* constant = Pixel("ps_2_0\ndef c0, 0.25, 0.5, 0.75, 1\nmov oC0, c0\n");
    IDirect3DPixelShader9* sample = Pixel("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");

    // A texture that can be drawn into must be in the default pool; the refusals further down
    // include the managed case.
    IDirect3DTexture9* colour = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &colour, nullptr), D3D_OK);
    IDirect3DSurface9* colourSurface = nullptr;
    // Rendering goes to the surface of level 0, sampling to the texture. Both are references the
    // test must release.
    ASSERT_EQ(colour->GetSurfaceLevel(0, &colourSurface), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, colourSurface), D3D_OK);
    // Draws into the texture. The returned pixels are of m_Target, which is not bound now, so they
    // are ignored.
    Draw(vs, constant);
    // The texture must stop being the target before it is sampled, as reading a surface while
    // drawing into it has no defined result.
    ASSERT_EQ(m_Device->SetRenderTarget(0, m_Target), D3D_OK);
    ASSERT_EQ(m_Device->SetTexture(0, colour), D3D_OK);
    ExpectNear(Draw(vs, sample, {}, 0, 0, kSize, kSize, true)[5], {0.25f, 0.5f, 0.75f, 1}, 1.0f / 255.0f, "the render texture");

    // A depth pass into an "INTZ" texture, then its depth read back.
    IDirect3DTexture9* depth = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, D3DUSAGE_DEPTHSTENCIL, kD3DFmtINTZ, D3DPOOL_DEFAULT, &depth, nullptr), D3D_OK);
    IDirect3DSurface9* depthSurface = nullptr;
    ASSERT_EQ(depth->GetSurfaceLevel(0, &depthSurface), D3D_OK);
    ASSERT_EQ(m_Device->SetDepthStencilSurface(depthSurface), D3D_OK);
    // Depth is written only while the depth test is on. With D3DCMP_ALWAYS it passes whatever the
    // texture holds, so no clear is needed beforehand.
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    m_Device->SetTexture(0, nullptr);
    Draw(vs, constant); // at depth 0.5
    // Taken off the device before the texture is sampled, for the same reason as with the colour
    // target.
    ASSERT_EQ(m_Device->SetDepthStencilSurface(nullptr), D3D_OK);
    m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(m_Device->SetTexture(0, depth), D3D_OK);
    // The quad's z is 0.5, so 0.5 is stored. The tolerance is wider than for colours because of
    // the depth format's own precision.
    ExpectNear(Draw(vs, sample, {}, 0, 0, kSize, kSize, true)[5], Splat(0.5f), 1e-3f, "the depth in every channel");

    // A D16 shadow map: the left half at depth 0.5, the right cleared to 1;
    // reads compare the coordinate's z (divided by w when projected) with it.
    IDirect3DTexture9* shadow = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3DPOOL_DEFAULT, &shadow, nullptr), D3D_OK);
    IDirect3DSurface9* shadowSurface = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &shadowSurface), D3D_OK);
    ASSERT_EQ(m_Device->SetDepthStencilSurface(shadowSurface), D3D_OK);
    m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The right half is never drawn and keeps this 1, which gives the comparison two different
    // depths in one texture.
    ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    m_Device->SetTexture(0, nullptr);
    // Columns 0 and 1 only, at depth 0.5.
    Draw(vs, constant, {}, 0, 0, kSize / 2, kSize);
    ASSERT_EQ(m_Device->SetDepthStencilSurface(nullptr), D3D_OK);
    m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(m_Device->SetTexture(0, shadow), D3D_OK);
    // One comparison read, with the depth to compare and the answer expected on each half: 1 for
    // lit, 0 for in shadow.
    struct CompareRow
    {
        const char* name;
        const char* read; // of r0 (uv from the quad, z and w from c0) into r1
        float z, w;
        float left, right; // expected on each half
    };
    // A read gives 1 where the compared depth is no greater than the stored one. 0.25 passes
    // against both 0.5 and 1; 0.75 fails on the left and passes on the right. The projected row
    // gets the same 0.75 as 1.5 / 2. For texldl w is the mip level, hence 0.
    const CompareRow compares[] = {
        {"in front of both", "texld r1, r0, s0", 0.25f, 1, 1, 1},
        {"behind the left half", "texld r1, r0, s0", 0.75f, 1, 0, 1},
        {"projected: 1.5 / 2", "texldp r1, r0, s0", 1.5f, 2, 0, 1},
        {"at level 0", "texldl r1, r0, s0", 0.75f, 0, 0, 1},
    };
    for (const CompareRow& row : compares)
    {
        SCOPED_TRACE(row.name);
        // The uv is multiplied by w beforehand to cancel the division texldp will do, so all rows
        // look at the same places. rfind with position 0 is a starts-with test; texldl, sharing
        // the first five letters, does not match.
        const float u = std::string(row.read).rfind("texldp", 0) == 0 ? row.w : 1.0f; // texldp divides the uv too
        // Builds the shader with the row's numbers as c0: its x and y scale the uv, and its z and
        // w become the depth and the divisor or level.
        const std::string text = "ps_3_0\ndef c0, " + std::to_string(u) + ", " + std::to_string(u) + ", " + std::to_string(row.z) + ", " +
                                 std::to_string(row.w) + "\ndcl_texcoord0 v0.xy\ndcl_2d s0\nmul r0.xy, v0, c0\nmov r0.zw, c0\n" + row.read +
                                 "\nmov oC0, r1\n";
        IDirect3DPixelShader9* compare = Pixel(text.c_str());
        const std::vector<Vec4> pixels = Draw(vs, compare, {}, 0, 0, kSize, kSize, true);
        // Row 1 of the picture: column 0 is in the drawn half and column 3 in the cleared one.
        ExpectNear(pixels[kSize + 0], Splat(row.left), 0, "left");
        ExpectNear(pixels[kSize + kSize - 1], Splat(row.right), 0, "right");
        if (compare != nullptr)
            compare->Release();
    }
    // One shader over the shadow map (z 0: lit) and then a colour texture.
    ExpectNear(Draw(vs, sample, {}, 0, 0, kSize, kSize, true)[5], Splat(1), 0, "a shadow map read at z 0");
    // The same shader object must now read plain colour again, with no trace of the comparison it
    // did for the shadow map.
    ASSERT_EQ(m_Device->SetTexture(0, colour), D3D_OK);
    ExpectNear(Draw(vs, sample, {}, 0, 0, kSize, kSize, true)[5], {0.25f, 0.5f, 0.75f, 1}, 1.0f / 255.0f, "colour after the shadow map");
    m_Device->SetTexture(0, nullptr);
    shadowSurface->Release();
    shadow->Release();

    // What cannot be made.
    IDirect3DTexture9* refused = nullptr;
    IDirect3DSurface9* noSurface = nullptr;
    // Refused here are a render target in the managed pool, one in a compressed format, an "INTZ"
    // texture that is managed and has no depth usage, and a colour format used for depth.
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, &refused, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, 0, kD3DFmtINTZ, D3DPOOL_MANAGED, &refused, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &refused, nullptr),
              D3DERR_INVALIDCALL);
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
    // A plain managed texture gives out no level surface in this layer, and the render texture has
    // a single level, so level 1 does not exist.
    EXPECT_EQ(plain->GetSurfaceLevel(0, &noSurface), D3DERR_INVALIDCALL);
    EXPECT_EQ(colour->GetSurfaceLevel(1, &noSurface), D3DERR_INVALIDCALL);
    plain->Release();

    // A surface keeps its texture: released first, the texture stays
    // until the surface goes.
    m_Device->SetTexture(0, nullptr);
    // Taken when only the test's own two references, the texture and its surface, keep the render
    // texture alive.
    const int live = D3D9LayerLiveObjects();
    EXPECT_EQ(colour->Release(), 0u);
    EXPECT_EQ(D3D9LayerLiveObjects(), live);
    colourSurface->Release();
    // Two objects go at once: the surface and the texture it was holding.
    EXPECT_EQ(D3D9LayerLiveObjects(), live - 2);
    depthSurface->Release();
    depth->Release();
    vs->Release();
    constant->Release();
    sample->Release();
}

// The "RESZ" request: with an "INTZ" texture on sampler 0, writing the
// request value to the point size copies the bound depth-stencil surface
// into it, resolving a multisampled one; the zero-size point drawn before
// it leaves no pixel.
TEST_F(D3D9ShaderRenderTest, TheDepthResolveRequestCopiesTheBoundDepthIntoTheSampledTexture)
{
    // Programs ask for the "RESZ" format this way to learn whether the request is understood, so
    // the layer must say yes.
    ASSERT_EQ(m_D3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, kD3DFmtRESZ), D3D_OK);
    IDirect3DVertexShader9* vs = Vertex(kTexturedVertex);
    IDirect3DPixelShader9* constant = Pixel("ps_2_0\ndef c0, 0.25, 0.5, 0.75, 1\nmov oC0, c0\n");
    IDirect3DPixelShader9* sample = Pixel("ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n");
    const float dummyPoint[3] = {0, 0, 0};
    struct Case
    {
        const char* name;
        D3DFORMAT format;
        D3DMULTISAMPLE_TYPE samples;
    };
    // Covers single and multisampled sources and three depth formats, while the destination is the
    // same kind of texture each time.
    const Case cases[] = {
        {"4x D24S8", D3DFMT_D24S8, D3DMULTISAMPLE_4_SAMPLES},
        {"single-sampled D24S8", D3DFMT_D24S8, D3DMULTISAMPLE_NONE},
        {"4x D16", D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES},
        {"single-sampled D24X8", D3DFMT_D24X8, D3DMULTISAMPLE_NONE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IDirect3DSurface9* colour = nullptr;
        IDirect3DSurface9* depth = nullptr;
        IDirect3DTexture9* resolved = nullptr;
        // Colour and depth surface get the same sample count, as they are bound together.
        ASSERT_EQ(m_Device->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, c.samples, 0, FALSE, &colour, nullptr), D3D_OK);
        ASSERT_EQ(m_Device->CreateDepthStencilSurface(kSize, kSize, c.format, c.samples, 0, FALSE, &depth, nullptr), D3D_OK);
        ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, D3DUSAGE_DEPTHSTENCIL, kD3DFmtINTZ, D3DPOOL_DEFAULT, &resolved, nullptr),
                  D3D_OK);

        // The left half at depth 0.5 behind a clear to 1, depth-tested.
        ASSERT_EQ(m_Device->SetRenderTarget(0, colour), D3D_OK);
        ASSERT_EQ(m_Device->SetDepthStencilSurface(depth), D3D_OK);
        m_Device->SetRenderState(D3DRS_ZENABLE, TRUE);
        m_Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        // A real depth test this time: the quad at 0.5 passes against the cleared 1.
        m_Device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
        Draw(vs, constant, {}, 0, 0, kSize / 2, kSize);

        ASSERT_EQ(m_Device->SetTexture(0, resolved), D3D_OK);
        // The order is the request's own: texture on sampler 0, point size 0, a one-point draw,
        // then the request value as the point size.
        ASSERT_EQ(m_Device->SetRenderState(D3DRS_POINTSIZE, 0), D3D_OK);
        EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, dummyPoint, sizeof(dummyPoint)), D3D_OK);
        ASSERT_EQ(m_Device->SetRenderState(D3DRS_POINTSIZE, kD3DResolveDepthRESZ), D3D_OK);
        DWORD pointSize = 1;
        // Starts at 1 so that a call that wrote nothing would be noticed. The value read must
        // still be the 0 set before, not the request.
        EXPECT_EQ(m_Device->GetRenderState(D3DRS_POINTSIZE, &pointSize), D3D_OK);
        EXPECT_EQ(pointSize, 0u) << "the request is no point size";
        // The copy is the texture's own: clearing the surface keeps it.
        ASSERT_EQ(m_Device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);

        ASSERT_EQ(m_Device->SetRenderTarget(0, m_Target), D3D_OK);
        ASSERT_EQ(m_Device->SetDepthStencilSurface(nullptr), D3D_OK);
        m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
        // The bits of the float 1.0, since float render states are passed as a DWORD. It takes the
        // place of the 0 left from the request.
        m_Device->SetRenderState(D3DRS_POINTSIZE, 0x3F800000);
        const std::vector<Vec4> pixels = Draw(vs, sample, {}, 0, 0, kSize, kSize, true);
        // The left column must hold the drawn 0.5 and the right one the cleared 1. Had the texture
        // shared memory with the surface, the later clear to 0 would show in both. The sampled
        // value is compared in all four channels.
        for (UINT row = 0; row < kSize; ++row)
        {
            ExpectNear(pixels[row * kSize + 0], Splat(0.5f), 1e-3f, "drawn, row " + std::to_string(row));
            ExpectNear(pixels[row * kSize + kSize - 1], Splat(1.0f), 1e-3f, "cleared, row " + std::to_string(row));
        }
        m_Device->SetTexture(0, nullptr);
        resolved->Release();
        depth->Release();
        colour->Release();
    }

    // Points below a pixel draw one; a zero-size one with an "INTZ"
    // texture on sampler 0, the request's prelude, draws nothing.
    struct ColouredVertex
    {
        Vec4 position, texcoord;
    };
    // Writes the texture coordinate as colour, so a point of (1, 1, 1, 1) lights its pixel.
    IDirect3DPixelShader9* passTexcoord = Pixel("ps_2_0\ndcl t0\nmov oC0, t0\n");
    IDirect3DTexture9* intz = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, D3DUSAGE_DEPTHSTENCIL, kD3DFmtINTZ, D3DPOOL_DEFAULT, &intz, nullptr), D3D_OK);
    // The centres of pixels (1, 1) and (2, 1).
    const ColouredVertex twoPoints[] = {{{-0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}}, {{0, 0.5f, 0.5f, 1}, {1, 1, 1, 1}}};
    // `size` is the bit pattern of a float and `lit` the number of pixels that must end up white.
    struct PointCase
    {
        const char* name;
        DWORD size;
        bool intzBound;
        UINT points;
        int lit;
    };
    // Only the combination of size 0, the "INTZ" texture on sampler 0 and a single point draws
    // nothing. Take away any one of the three and the points appear, one pixel each, as the other
    // rows show.
    const PointCase points[] = {
        {"size 1", 0x3F800000, false, 1, 1},
        {"size 0", 0, false, 1, 1},
        {"size 0 before the request", 0, true, 1, 0},
        {"size 1 with the texture bound", 0x3F800000, true, 1, 1},
        {"two of size 0 with the texture bound", 0, true, 2, 2},
    };
    for (const PointCase& c : points)
    {
        SCOPED_TRACE(c.name);
        m_Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // Bound by hand on each pass, as Draw() makes quads only.
        m_Device->SetVertexShader(vs);
        m_Device->SetPixelShader(passTexcoord);
        m_Device->SetVertexDeclaration(m_Declaration);
        m_Device->SetTexture(0, c.intzBound ? intz : nullptr);
        m_Device->SetRenderState(D3DRS_POINTSIZE, c.size);
        EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_POINTLIST, c.points, twoPoints, sizeof(ColouredVertex)), D3D_OK);
        const std::vector<Vec4> pixels = ReadBack();
        int lit = 0;
        // Pixels are either cleared to 0 or white, so 0.5 separates them.
        for (const Vec4& p : pixels)
            lit += p.x > 0.5f ? 1 : 0;
        EXPECT_EQ(lit, c.lit);
        // The first point is at pixel (1, 1), element 5, so this also checks the position of a lit
        // pixel and not just the count.
        EXPECT_EQ(pixels[kSize + 1].x, c.lit > 0 ? 1.0f : 0.0f);
    }
    m_Device->SetTexture(0, nullptr);
    intz->Release();
    m_Device->SetRenderState(D3DRS_POINTSIZE, 0x3F800000);
    // A full-target strip from user memory, drawn with the shaders left bound by the loop above.
    // Each of the sixteen pixels must turn green.
    const ColouredVertex strip[] = {{{-1, 1, 0.5f, 1}, {0, 1, 0, 1}},
                                    {{1, 1, 0.5f, 1}, {0, 1, 0, 1}},
                                    {{-1, -1, 0.5f, 1}, {0, 1, 0, 1}},
                                    {{1, -1, 0.5f, 1}, {0, 1, 0, 1}}};
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ColouredVertex)), D3D_OK);
    for (const Vec4& p : ReadBack())
        ExpectNear(p, {0, 1, 0, 1}, 0, "the strip");
    // DrawPrimitiveUP() leaves stream 0 unset, as Direct3D 9 specifies, so an ordinary draw right
    // after it has no vertices and is refused.
    EXPECT_EQ(m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "stream 0 is unset after the draw";
    // A null vertex pointer is refused with an error code.
    EXPECT_EQ(m_Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, nullptr, sizeof(ColouredVertex)), D3DERR_INVALIDCALL);
    m_Device->SetVertexShader(nullptr);
    m_Device->SetPixelShader(nullptr);
    passTexcoord->Release();
    vs->Release();
    constant->Release();
    sample->Release();
}

TEST_F(D3D9ShaderRenderTest, LossesAndResetsWithTexturesAndShadersAliveLeaveNothingBehind)
{
    IDirect3DVertexShader9* vs = Vertex(kPassVertex);
    IDirect3DPixelShader9* ps = Pixel("ps_3_0\ndef c0, 0, 1, 0, 1\nmov oC0, c0\n");
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    // The fixture's float target is a default-pool resource of its own.
    IDirect3DSurface9* back = nullptr;
    // Target 0 cannot be unset, so the back buffer takes its place before the fixture's own target
    // is let go. The device keeps a reference of its own, hence the release right after.
    ASSERT_EQ(m_Device->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    m_Target->Release();
    // Cleared so that TearDown() does not release it a second time if an assertion ends the test
    // early.
    m_Target = nullptr;
    // Includes the two shaders and the managed texture, which stay alive through the loop, but
    // none of the objects made inside it.
    const int before = D3D9LayerLiveObjects();
    // Repeated so that an object left over by one loss and reset would add up, and so that a
    // device already reset goes through it again.
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE(cycle);
        IDirect3DTexture9* target = nullptr;
        IDirect3DTexture9* dynamic = nullptr;
        // Has the size and format of the fixture's target, which is what lets ReadBack() copy from
        // it below.
        ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A32B32G32R32F, D3DPOOL_DEFAULT, &target, nullptr), D3D_OK);
        ASSERT_EQ(m_Device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr), D3D_OK);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
        ASSERT_EQ(m_Device->SetRenderTarget(0, surface), D3D_OK);
        ASSERT_EQ(m_Device->SetTexture(0, dynamic), D3D_OK);
        ASSERT_EQ(m_Device->SetTexture(1, managed), D3D_OK);
        // Lent to the fixture for one draw so that Draw() reads the render texture back. No
        // reference is added, which is why it is set to null again right after.
        m_Target = surface;
        ExpectNear(Draw(vs, ps)[0], {0, 1, 0, 1}, 0, "drawn into the render texture");
        m_Target = nullptr;
        // Puts the device into the state a program sees after a loss, ready to be reset, as the
        // next line confirms.
        D3D9TestLoseDevice(m_Device, 0);
        ASSERT_EQ(m_Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = m_Window;
        parameters.Windowed = TRUE;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // Reset() demands that the caller hold no default-pool resource. The refusal must leave
        // the device able to be reset later, which the second call with the same parameters
        // checks.
        EXPECT_EQ(m_Device->Reset(&parameters), D3DERR_INVALIDCALL) << "the default-pool textures and the surface are held";
        // Only the test's references go here; the surface and both textures are still bound to the
        // device.
        surface->Release();
        target->Release();
        dynamic->Release();
        ASSERT_EQ(m_Device->Reset(&parameters), D3D_OK);
        // Since nothing was unbound by hand, an equal count means that Reset() itself dropped the
        // target and the textures.
        EXPECT_EQ(D3D9LayerLiveObjects(), before) << "the bindings went with the reset";
    }
    // Managed shaders and textures live through it.
    ASSERT_EQ(m_Device->CreateRenderTarget(kSize, kSize, D3DFMT_A32B32G32R32F, D3DMULTISAMPLE_NONE, 0, FALSE, &m_Target, nullptr), D3D_OK);
    ASSERT_EQ(m_Device->SetRenderTarget(0, m_Target), D3D_OK);
    // Reset() puts render states back to their defaults, so the two that SetUp() chose have to be
    // set again.
    m_Device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The shaders were created before the first loss and are used here without being created anew.
    ExpectNear(Draw(vs, ps)[0], {0, 1, 0, 1}, 0, "after the resets");
    managed->Release();
    vs->Release();
    ps->Release();
}

// Calls the translator directly and needs no device, hence a plain TEST without the fixture.
TEST(D3D9ShaderTranslation, StopsAtTheEndOfWhatItWasGiven)
{
    // The stream is read no further than its length, and a stream cut
    // anywhere before its end token is refused.
    const std::vector<DWORD> tokens = AssembleOrFail("ps_3_0\ndef c0, 1, 2, 3, 4\nif b0\nmov oC0, c0\nendif\n");
    ASSERT_FALSE(tokens.empty());
    d3d9shader::TranslatedShader translated;
    std::string error;
    // The length is given in tokens, not in bytes. The whole stream must be accepted and its count
    // reported, or the refusals below would mean nothing.
    ASSERT_TRUE(d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error)) << error;
    EXPECT_EQ(translated.tokenCount, tokens.size());
    // Tries every shorter prefix from one token up, so the cut falls inside instructions, inside
    // the def's numbers, within the open if block and just before the end token.
    for (size_t length = 1; length < tokens.size(); ++length)
        EXPECT_FALSE(d3d9shader::TranslateShader(tokens.data(), length, translated, error)) << length;
    // Flow control nested past the bound.
    std::string deep = "vs_3_0\n";
    // Seventy nested blocks, each properly closed, so the depth is the only thing left to object
    // to.
    for (int i = 0; i < 70; ++i)
        deep += "if b0\n";
    for (int i = 0; i < 70; ++i)
        deep += "endif\n";
    ID3DXBuffer* shader = nullptr;
    // The refusal comes from the assembler, so no token stream is made from this text.
    ASSERT_EQ(D3DXAssembleShader(deep.c_str(), UINT(deep.size()), nullptr, nullptr, 0, &shader, nullptr), E_FAIL);
}
} // namespace
