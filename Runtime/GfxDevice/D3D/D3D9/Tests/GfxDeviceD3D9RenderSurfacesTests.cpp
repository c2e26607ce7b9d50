// The Direct3D 9 device's render surfaces on the layer over llvmpipe:
// render textures drawn into and sampled, target binding and its cache,
// destroying the active target, resolves and grabs.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3DX9/D3DX9.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"
#include "Runtime/GfxDevice/D3D/D3D9/Tests/GfxDeviceD3D9TestFixture.h"
#include "TestSupport/LogCapture.h"

namespace d3d9surfaces
{
using d3d9test::GfxDeviceD3D9Test;
using d3d9test::LastSent;
using d3d9test::Sent;
using d3d9test::StateLog;

// Written as 0xAARRGGBB, the order in which the tests compare the pixels they read back.
constexpr D3DCOLOR kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00;

// Turns shader assembly into the tokens that the native create calls take. A failed assembly is
// reported with its source text and gives an empty vector; both buffers are released on either
// path.
std::vector<DWORD> Assemble(const char* text)
{
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(text, UINT(strlen(text)), nullptr, nullptr, 0, &shader, &errors), S_OK) << text;
    std::vector<DWORD> tokens;
    if (shader != nullptr)
    {
        const DWORD* data = static_cast<const DWORD*>(shader->GetBufferPointer());
        // The buffer size is in bytes and a token is a 4-byte DWORD, so 40 bytes make 10 tokens.
        tokens.assign(data, data + shader->GetBufferSize() / 4);
        shader->Release();
    }
    if (errors != nullptr)
        errors->Release();
    return tokens;
}

// Surfaces are made, bound and destroyed through m_Device, while drawing and checking go to the
// native device beneath it, so a test sees what really reached Direct3D.
class GfxDeviceD3D9RenderSurfaceTest : public GfxDeviceD3D9Test
{
protected:
    // Flags come before samples here, unlike in the device call: Color(0, 8, 8, 0, 4) asks for no
    // flags and 4 samples. The caller owns the surface, checks it for null and hands it to
    // Destroy.
    RenderSurfaceBase* Color(TextureID id, int width, int height, uint32_t flags = 0, int samples = 1, TextureDimension dim = kTexDim2D,
                             RenderTextureFormat format = RenderTextureFormat(0))
    {
        RenderSurfaceHandle handle;
        m_Device->CreateRenderColorSurface(&handle, id, width, height, samples, 0, dim, format, flags);
        return handle.object;
    }
    // Binds exactly one colour target. The setup starts zeroed, so the other colour slots stay
    // empty, and face -1 stands for no cube face, since 0 is already a face.
    void Bind(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t flags = 0, int face = -1)
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = RenderSurfaceHandle(color);
        setup.depth = RenderSurfaceHandle(depth);
        setup.colorCount = 1;
        setup.cubemapFace = face;
        setup.flags = flags;
        m_Device->SetRenderTargets(setup);
    }
    // Tests call this before sampling or destroying a texture they drew into, so that it is no
    // longer the active target.
    void BindBackBuffer(uint32_t flags = 0)
    {
        RenderSurfaceHandle color, depth;
        Bind(m_Device->GetBackBufferColorSurface(&color)->object, m_Device->GetBackBufferDepthSurface(&depth)->object, flags);
    }
    // The device empties the handle it is given, which is a local one here; the caller's own
    // pointer dangles afterwards and must not be used.
    void Destroy(RenderSurfaceBase* surface)
    {
        RenderSurfaceHandle handle(surface);
        m_Device->DestroyRenderSurface(handle);
        EXPECT_FALSE(handle.IsValid());
    }
    // GetRenderTarget adds a reference, which is dropped at once. The result is borrowed: good for
    // comparing or a quick query while the target stays bound, not for keeping.
    static IDirect3DSurface9* NativeTarget()
    {
        IDirect3DSurface9* target = nullptr;
        GetD3DDevice()->GetRenderTarget(0, &target);
        if (target != nullptr)
            target->Release();
        return target;
    }
    // The level's surface, held until the test ends.
    IDirect3DSurface9* Level0(TextureID id)
    {
        const D3D9TextureRecord* record = FindD3D9TextureRecord(id);
        IDirect3DSurface9* level = nullptr;
        // The cast holds for 2D textures only; the cube test fetches its faces itself.
        // GetSurfaceLevel adds a reference, which m_Held takes over, and an unknown ID gives null.
        if (record != nullptr)
            static_cast<IDirect3DTexture9*>(record->texture)->GetSurfaceLevel(0, &level);
        if (level != nullptr)
            m_Held.push_back(level);
        return level;
    }
    // Tests give their targets different sizes, so the width tells which one is bound. Slot 0 must
    // hold a target, because the result is used without a null check.
    static UINT TargetWidth()
    {
        D3DSURFACE_DESC desc{};
        NativeTarget()->GetDesc(&desc);
        return desc.Width;
    }
    // The held references go before the base teardown, which counts the layer's remaining objects.
    void TearDown() override
    {
        for (IDirect3DSurface9* surface : m_Held)
            surface->Release();
        GfxDeviceD3D9Test::TearDown();
    }
    // Each entry owns one reference. Asking twice for the same level adds two entries, and both
    // are released.
    std::vector<IDirect3DSurface9*> m_Held;
    // A quad over clip-space x in [left, right), the whole height, with
    // texture coordinates 0..1; the pixel shader writes `pixel`.
    void DrawQuad(float left, float right, const char* pixel, bool writeDepth = false)
    {
        // The quad is drawn with native calls, past m_Device. Textures are left alone, so one
        // bound through SetTextures beforehand is what the pixel shader samples.
        IDirect3DDevice9* device = GetD3DDevice();
        const std::vector<DWORD> vsTokens =
            Assemble("vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_position o0\ndcl_texcoord0 o1\nmov o0, v0\nmov o1, v1\n");
        const std::vector<DWORD> psTokens = Assemble(pixel);
        IDirect3DVertexShader9* vs = nullptr;
        IDirect3DPixelShader9* ps = nullptr;
        ASSERT_EQ(device->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
        ASSERT_EQ(device->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
        // Position takes bytes 0 to 15 and texture coordinates 16 to 31, which gives the stride of
        // 32 passed to SetStreamSource; the three have to change together.
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                              {0, 16, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
        // Coordinates follow the place on the target, not the quad: a quad from -1 to 0 gets u
        // from 0 to 0.5, and one from -1 to 1 the full 0 to 1.
        const float u0 = (left + 1) / 2, u1 = (right + 1) / 2;
        // Strip order: top left, top right, bottom left, bottom right. Depth is 0.5 everywhere,
        // the value the depth tests look for, and v is 0 at the top, as in Direct3D textures.
        const float vertices[] = {left, 1,  0.5f, 1, u0, 0, 0, 1, right, 1,  0.5f, 1, u1, 0, 0, 1,
                                  left, -1, 0.5f, 1, u0, 1, 0, 1, right, -1, 0.5f, 1, u1, 1, 0, 1};
        IDirect3DVertexBuffer9* buffer = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(sizeof(vertices), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
        void* data = nullptr;
        buffer->Lock(0, 0, &data, 0);
        memcpy(data, vertices, sizeof(vertices));
        buffer->Unlock();
        // Direct3D 9 writes depth only while the depth test is enabled, so both states switch
        // together; the ALWAYS comparison then lets every pixel through whatever the buffer holds.
        device->SetRenderState(D3DRS_ZENABLE, writeDepth ? TRUE : FALSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, writeDepth ? TRUE : FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        // Culling, colour mask and blending are set outright, so that states left by earlier
        // device calls cannot hide or tint the quad.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetVertexDeclaration(declaration);
        device->SetStreamSource(0, buffer, 0, 32);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        // The native device keeps references to what is bound. Unbinding first lets the releases
        // below really free the objects, which the teardown's count would otherwise find.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        declaration->Release();
        buffer->Release();
        vs->Release();
        ps->Release();
        // The calls above changed states behind m_Device, so whatever it remembers of them no
        // longer holds and has to be dropped before its next call.
        m_Device->InvalidateState();
    }
    // Clears colour alone, with alpha 1; the depth and stencil arguments have no effect without
    // their flags.
    void ClearTo(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1};
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
};

// Reads sampler 0 at the interpolated coordinates, so the texture to show has to be bound to
// fragment sampler 0.
const char kSample[] = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char kBlueShader[] = "ps_2_0\ndef c0, 0, 0, 1, 1\nmov oC0, c0\n";

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ARenderTextureIsDrawnIntoAndSampledInTheNextDraw)
{
    RenderSurfaceBase* rt = Color(200, 8, 8);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(FindD3D9TextureRecord(200), nullptr) << "registered under its ID";
    Bind(rt, nullptr);
    EXPECT_EQ(TargetWidth(), 8u);
    RenderSurfaceHandle active;
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(&active, 0)->object, rt);
    ClearTo(1, 0, 0);
    DrawQuad(-1, 0, kBlueShader); // the left half blue over red
    // The quad covers columns 0 to 3 of 8. The first pixel is the top left one, inside it, and the
    // last the bottom right one, which keeps the clear's red.
    const std::vector<D3DCOLOR> drawn = Read(Level0(200));
    EXPECT_EQ(drawn.front(), kBlue);
    EXPECT_EQ(drawn.back(), kRed);

    // Direct3D 9 does not define sampling a texture that is still the render target, so the target
    // changes before the texture is bound.
    BindBackBuffer();
    EXPECT_EQ(NativeTarget(), GetD3D9BackBufferSurfaces().color);
    // The first value is the sampler and the last the texture ID, here the one the render texture
    // was registered under.
    const GfxTextureParam texture = {0, -1, 200};
    m_Device->SetTextures(kShaderFragment, 1, &texture);
    DrawQuad(-1, 1, kSample);
    const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
    // Pixels are indexed as y * kWidth + x. One column near each side, on the first and last rows,
    // shows that both halves arrived over the whole height.
    for (int y : {0, kHeight - 1})
    {
        EXPECT_EQ(pixels[size_t(y) * kWidth + 1], kBlue) << "row " << y;
        EXPECT_EQ(pixels[size_t(y) * kWidth + kWidth - 2], kRed) << "row " << y;
    }
    Destroy(rt);
    EXPECT_EQ(FindD3D9TextureRecord(200), nullptr);
}

// Two colour textures bound together take a clear and each its own output;
// binding one target again unsets the second.
TEST_F(GfxDeviceD3D9RenderSurfaceTest, TwoColourTargetsTakeTheirOwnOutputs)
{
    RenderSurfaceBase* first = Color(210, 8, 8);
    RenderSurfaceBase* second = Color(211, 8, 8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Bind sets a single colour slot, so this setup is filled by hand. The face must be set to -1,
    // as the zeroed value would name face 0.
    GfxRenderTargetSetup setup{};
    setup.color[0] = RenderSurfaceHandle(first);
    setup.color[1] = RenderSurfaceHandle(second);
    setup.colorCount = 2;
    setup.cubemapFace = -1;
    {
        LogCapture log;
        m_Device->SetRenderTargets(setup);
        // The message is streamed only when the check fails, so index 0 is not touched while the
        // list is empty.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages()[0];
    }
    IDirect3DSurface9* bound = nullptr;
    ASSERT_EQ(GetD3DDevice()->GetRenderTarget(1, &bound), D3D_OK);
    // The call succeeding is the proof that slot 1 is filled; the reference it added is given back
    // right away.
    bound->Release();
    ClearTo(1, 0, 0);
    EXPECT_EQ(Read(Level0(211)).back(), kRed) << "the clear covers both";
    // The shader writes blue to the first target and green to the second over the left half, so
    // the right halves keep the red of the clear.
    DrawQuad(-1, 0, "ps_3_0\ndef c0, 0, 0, 1, 1\ndef c1, 0, 1, 0, 1\nmov oC0, c0\nmov oC1, c1\n");
    EXPECT_EQ(Read(Level0(210)).front(), kBlue);
    EXPECT_EQ(Read(Level0(211)).front(), 0xFF00FF00u);
    EXPECT_EQ(Read(Level0(211)).back(), kRed);

    Bind(first, nullptr);
    // Direct3D 9 answers NOTFOUND for an empty slot above 0, so the one-target setup really
    // cleared slot 1 and did not just leave it unused.
    EXPECT_EQ(GetD3DDevice()->GetRenderTarget(1, &bound), D3DERR_NOTFOUND);
    BindBackBuffer();
    Destroy(first);
    Destroy(second);
}

// Immediate-mode geometry reaches the target through the dynamic vertex
// buffer: a quad over the left half, drawn with the bound shaders.
TEST_F(GfxDeviceD3D9RenderSurfaceTest, ImmediateQuadsAreDrawn)
{
    BindBackBuffer();
    ClearTo(1, 0, 0);
    IDirect3DDevice9* device = GetD3DDevice();
    const std::vector<DWORD> vsTokens = Assemble("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    const std::vector<DWORD> psTokens = Assemble(kBlueShader);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
    // Shaders and states are set natively, and the immediate calls below draw with them. Depth
    // testing and culling are off, so neither depth nor winding can drop the quad.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    m_Device->ImmediateBegin(kPrimitiveQuads, nullptr);
    // Direct3D 9 has no quad primitive, so these four corners have to reach the draw as triangles.
    // They span x from -1 to 0, the left half, over the full height.
    const float corners[4][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, 1}};
    for (const auto& c : corners)
        m_Device->ImmediateVertex(c[0], c[1], 0.5f);
    m_Device->ImmediateEnd();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
    // Needed for the same reason as in DrawQuad: the native calls above went past the device's own
    // record of its state.
    m_Device->InvalidateState();
    const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
    for (int y : {0, kHeight - 1})
    {
        EXPECT_EQ(pixels[size_t(y) * kWidth + 1], kBlue) << "row " << y;
        EXPECT_EQ(pixels[size_t(y) * kWidth + kWidth - 2], kRed) << "row " << y;
    }
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ADepthTextureIsSampledAfterADepthPass)
{
    RenderSurfaceBase* color = Color(260, 4, 4);
    RenderSurfaceHandle depth;
    m_Device->CreateRenderDepthSurface(&depth, 261, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
    ASSERT_NE(color, nullptr);
    ASSERT_TRUE(depth.IsValid());
    Bind(color, depth.object);
    // Without a bound depth surface the draw would still colour its pixels but write no depth, and
    // the samples below would mean nothing.
    ASSERT_TRUE(D3D9DepthSurfaceBound());
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
    DrawQuad(-1, 0, kBlueShader, true); // depth 0.5 on the left half

    // The depth texture has to leave the target before it can be sampled.
    BindBackBuffer();
    const GfxTextureParam texture = {0, -1, 261};
    m_Device->SetTextures(kShaderFragment, 1, &texture);
    DrawQuad(-1, 1, kSample);
    const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
    const auto red = [](D3DCOLOR c) { return int((c >> 16) & 0xFF); };
    // Row 1, column 1. A depth of 0.5 becomes 0.5 * 255 = 127.5, which may round to 127 or 128,
    // hence the tolerance of 1; the cleared depth 1.0 is exactly 255.
    EXPECT_NEAR(red(pixels[kWidth + 1]), 128, 1) << "the depth written";
    EXPECT_EQ(red(pixels[kWidth + kWidth - 2]), 255) << "the depth cleared";
    m_Device->DestroyRenderSurface(depth);
    Destroy(color);
}

// A deferred camera's lights read a copy of its depth: the bound depth
// texture copied whole into another, which keeps the values when the bound
// one is cleared afterwards; through the driver's "RESZ" request where the
// adapter has it, else a StretchRect.
TEST_F(GfxDeviceD3D9RenderSurfaceTest, TheBoundDepthIsResolvedIntoADepthTexture)
{
    ASSERT_TRUE(gD3D9Caps.hasRESZ) << "the layer answers for RESZ";
    // Both paths run on the same adapter by overriding the capability. The flag is global, so it
    // is set back to true after the loop.
    for (const bool resz : {true, false})
    {
        SCOPED_TRACE(resz ? "RESZ" : "StretchRect");
        gD3D9Caps.hasRESZ = resz;
        RenderSurfaceBase* color = Color(270, 4, 4);
        RenderSurfaceHandle depth, copy;
        m_Device->CreateRenderDepthSurface(&depth, 271, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
        m_Device->CreateRenderDepthSurface(&copy, 272, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
        ASSERT_NE(color, nullptr);
        ASSERT_TRUE(depth.IsValid());
        ASSERT_TRUE(copy.IsValid());
        Bind(color, depth.object);
        const float black[4] = {0, 0, 0, 1};
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
        DrawQuad(-1, 0, kBlueShader, true); // depth 0.5 on the left half
        // The empty source handle stands for the depth surface bound at this moment, so the call
        // has to come before the targets change.
        m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), copy);
        // Clears the source to 0 after the copy. Had the copy shared its storage or been made
        // later, the samples below would read 0 instead of 128 and 255.
        m_Device->Clear(kGfxClearDepth, black, 0.0f, 0);

        BindBackBuffer();
        const GfxTextureParam texture = {0, -1, 272};
        m_Device->SetTextures(kShaderFragment, 1, &texture);
        DrawQuad(-1, 1, kSample);
        const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
        const auto red = [](D3DCOLOR c) { return int((c >> 16) & 0xFF); };
        EXPECT_NEAR(red(pixels[kWidth + 1]), 128, 1) << "the depth written";
        EXPECT_EQ(red(pixels[kWidth + kWidth - 2]), 255) << "the depth cleared before the copy";
        // ID 0 takes the copy off sampler 0 before it is destroyed; the next round makes new
        // surfaces under the same IDs.
        const GfxTextureParam none = {0, -1, 0};
        m_Device->SetTextures(kShaderFragment, 1, &none);
        m_Device->DestroyRenderSurface(copy);
        m_Device->DestroyRenderSurface(depth);
        Destroy(color);
    }
    gD3D9Caps.hasRESZ = true;
}

// A 4x multisampled camera: its depth buffer resolved into the depth
// texture by the point-size request, after a zero-size point that leaves
// the colour as it was.
TEST_F(GfxDeviceD3D9RenderSurfaceTest, AMultisampledDepthIsResolvedIntoADepthTextureByTheRequest)
{
    ASSERT_TRUE(gD3D9Caps.hasRESZ);
    // The multisampled colour has ID 0 and cannot be read through Level0, so its pixels are
    // resolved into texture 280 first.
    RenderSurfaceBase* color = Color(0, 4, 4, 0, 4);
    RenderSurfaceBase* resolvedColor = Color(280, 4, 4);
    RenderSurfaceHandle depth, copy;
    // Direct3D 9 requires the depth surface to have the same sample count as the colour target it
    // is bound with, so this is 4 as well.
    m_Device->CreateRenderDepthSurface(&depth, 0, 4, 4, 4, kTexDim2D, DepthBufferFormat(2), 0);
    m_Device->CreateRenderDepthSurface(&copy, 281, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(resolvedColor, nullptr);
    ASSERT_TRUE(depth.IsValid());
    ASSERT_TRUE(copy.IsValid());
    D3DSURFACE_DESC desc{};
    // Asks the native surface rather than the record, to be sure the depth really has 4 samples
    // and the resolve is not a plain copy.
    ASSERT_EQ(static_cast<D3D9RenderSurface*>(depth.object)->surface->GetDesc(&desc), D3D_OK);
    ASSERT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    Bind(color, depth.object);
    const float black[4] = {0, 0, 0, 1};
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
    DrawQuad(-1, 0, kBlueShader, true); // depth 0.5 on the left half
    // Four samples: the quad's edges lie on the centres of column 0,
    // column 2 and row 0 and cover half of those pixels' samples; a depth
    // resolve takes one sample, so it is checked inside and on column 3.
    m_Device->ResolveColorSurface(RenderSurfaceHandle(color), RenderSurfaceHandle(resolvedColor));
    const std::vector<D3DCOLOR> drawn = Read(Level0(280));
    // In a row of 4, index 5 is row 1, column 1, inside the quad, and index 7 is row 1, column 3,
    // outside it and still black.
    EXPECT_EQ(drawn[5], kBlue);
    EXPECT_EQ(drawn[7], 0xFF000000u);
    // The depth resolve works on the bound depth, so the pair is bound again after the colour
    // resolve.
    Bind(color, depth.object);

    StateLog log;
    std::vector<std::pair<DWORD, const void*>> binds;
    D3D9TestRecordRenderStates(GetD3DDevice(), &log);
    D3D9TestRecordTextureBinds(GetD3DDevice(), &binds);
    m_Device->ResolveDepthIntoTexture(RenderSurfaceHandle(), copy);
    // The recorders write into the two locals above, so they are switched off before anything else
    // is sent and before the locals go.
    D3D9TestRecordRenderStates(GetD3DDevice(), nullptr);
    D3D9TestRecordTextureBinds(GetD3DDevice(), nullptr);
    // Two sends of the point size: 0 for the point that draws nothing, then the resolve code. The
    // 0 is also the first state sent, so the point comes before the request.
    ASSERT_EQ(Sent(log, D3DRS_POINTSIZE), 2);
    EXPECT_EQ(log.front(), std::make_pair(DWORD(D3DRS_POINTSIZE), DWORD(0)));
    EXPECT_EQ(LastSent(log, D3DRS_POINTSIZE), kD3DResolveDepthRESZ);
    // The whole list is compared: one bind, the destination's native texture on sampler 0, and no
    // other during the resolve.
    const std::vector<std::pair<DWORD, const void*>> expectedBinds = {{0, FindD3D9TextureRecord(281)->texture}};
    EXPECT_EQ(binds, expectedBinds) << "the depth texture on sampler 0";
    m_Device->Clear(kGfxClearDepth, black, 0.0f, 0);

    m_Device->ResolveColorSurface(RenderSurfaceHandle(color), RenderSurfaceHandle(resolvedColor));
    // The colour is resolved a second time and all 16 pixels are compared with the first result,
    // not just the two looked at above.
    EXPECT_EQ(Read(Level0(280)), drawn) << "the point before the request left no pixel";

    BindBackBuffer();
    const GfxTextureParam texture = {0, -1, 281};
    m_Device->SetTextures(kShaderFragment, 1, &texture);
    DrawQuad(-1, 1, kSample);
    const std::vector<D3DCOLOR> pixels = Read(GetD3D9BackBufferSurfaces().color);
    const auto red = [](D3DCOLOR c) { return int((c >> 16) & 0xFF); };
    for (int row = kHeight / 4; row < kHeight; row += 3) // texel rows 1-3
    {
        // 3/8 of the width is 1.5 texels of 4, the middle of texel column 1, inside the quad;
        // kWidth - 2 falls into column 3, outside it. The half-covered columns 0 and 2 are
        // avoided.
        EXPECT_NEAR(red(pixels[row * kWidth + kWidth * 3 / 8]), 128, 1) << "the depth written, row " << row;
        EXPECT_EQ(red(pixels[row * kWidth + kWidth - 2]), 255) << "the depth cleared, row " << row;
    }
    m_Device->DestroyRenderSurface(copy);
    m_Device->DestroyRenderSurface(depth);
    Destroy(resolvedColor);
    Destroy(color);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ACubeTargetDrawsIntoTheBoundFace)
{
    RenderSurfaceBase* cube = Color(270, 4, 4, 0, 1, kTexDimCube);
    ASSERT_NE(cube, nullptr);
    // A cube has six faces to draw into, so its record holds no surface of its own, and the face
    // given to Bind picks one.
    EXPECT_EQ(static_cast<D3D9RenderSurface*>(cube)->surface, nullptr) << "faces are taken when bound";
    auto* native = static_cast<IDirect3DCubeTexture9*>(FindD3D9TextureRecord(270)->texture);
    const float blackClear[4] = {0, 0, 0, 1};
    // All six faces are cleared to black first, so that red on a face other than the bound one can
    // only come from the last clear.
    for (int face = 0; face < 6; ++face)
    {
        Bind(cube, nullptr, 0, face);
        m_Device->Clear(kGfxClearColor, blackClear, 1.0f, 0);
    }
    Bind(cube, nullptr, 0, 2);
    ClearTo(1, 0, 0);
    for (int face = 0; face < 6; ++face)
    {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(native->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        // GetCubeMapSurface adds a reference, which TearDown releases along with the levels.
        m_Held.push_back(surface);
        // The setup's face number is used as the native face number here, so face 2 must be
        // D3DCUBEMAP_FACE_POSITIVE_Y and the other five stay black.
        EXPECT_EQ(Read(surface).front(), face == 2 ? kRed : 0xFF000000u) << "face " << face;
    }
    BindBackBuffer();
    Destroy(cube);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, TheSameTargetsAreSentAgainOnlyWhenForced)
{
    RenderSurfaceBase* rt = Color(201, 4, 4);
    // 2 x 2 against the 4 x 4 of the first target, so that the width shows which one is bound.
    RenderSurfaceBase* other = Color(0, 2, 2);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(other, nullptr);
    Bind(rt, nullptr);
    // Behind the back end's back, so that only a re-send puts it back.
    GetD3DDevice()->SetRenderTarget(0, static_cast<D3D9RenderSurface*>(other)->surface);
    Bind(rt, nullptr);
    EXPECT_EQ(NativeTarget(), static_cast<D3D9RenderSurface*>(other)->surface) << "the same targets make no native call";
    // The targets are still the same, but this flag has them sent again: the width goes back from
    // 2 to 4.
    Bind(rt, nullptr, 0x10);
    EXPECT_EQ(TargetWidth(), 4u) << "forced";
    Destroy(other);
    Destroy(rt);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, DestroyingTheActiveTargetSwitchesToTheBackBufferWithAWarning)
{
    const std::string warning = "RenderTexture warning: Destroying active render texture. Switching to main context.";
    RenderSurfaceBase* rt = Color(202, 4, 4);
    RenderSurfaceHandle depth;
    m_Device->CreateRenderDepthSurface(&depth, 0, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(depth.object, nullptr);
    // The depth is bound along with the colour, so that destroying the colour has to let go of
    // both.
    Bind(rt, depth.object);
    {
        LogCapture log;
        Destroy(rt);
        // The list is compared whole: one warning and nothing beside it.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{warning});
    }
    RenderSurfaceHandle active;
    // Both sides are checked: the record the device calls active, and below it the surface that is
    // natively bound.
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(&active, 0)->object->backBuffer);
    EXPECT_EQ(NativeTarget(), GetD3D9BackBufferSurfaces().color);
    {
        LogCapture log;
        // The switch to the back buffer replaced the depth too, so destroying it now is an
        // ordinary destroy and logs no warning.
        m_Device->DestroyRenderSurface(depth);
        EXPECT_TRUE(log.Messages().empty()) << "no longer active";
    }
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ATargetWithoutColourTakesNoColour)
{
    RenderSurfaceBase* plain = Color(203, 4, 4);
    // This surface can be bound like the plain one; the creation flag is what makes the device
    // report a target without colour.
    RenderSurfaceBase* never = Color(0, 4, 4, kSurfaceCreateNeverUsed);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(never, nullptr);
    EXPECT_TRUE(m_Device->ActiveTargetHasColor()) << "the back buffer";
    Bind(plain, nullptr);
    EXPECT_TRUE(m_Device->ActiveTargetHasColor());
    Bind(never, nullptr);
    EXPECT_FALSE(m_Device->ActiveTargetHasColor());
    BindBackBuffer();
    Destroy(never);
    Destroy(plain);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ATextureBecomingATargetLeavesItsSamplers)
{
    RenderSurfaceBase* rt = Color(290, 4, 4);
    ASSERT_NE(rt, nullptr);
    // Sampler 5 rather than 0, so that the unbinding has to find the sampler that holds the
    // texture.
    const GfxTextureParam texture = {5, -1, 290};
    m_Device->SetTextures(kShaderFragment, 1, &texture);
    std::vector<std::pair<DWORD, const void*>> binds;
    // Recording starts after the texture is bound, so the list holds only what binding the target
    // sends: null on sampler 5.
    D3D9TestRecordTextureBinds(GetD3DDevice(), &binds);
    Bind(rt, nullptr);
    EXPECT_EQ(binds, (std::vector<std::pair<DWORD, const void*>>{{5, nullptr}}));
    // Switched off before the next bind and before the list goes out of scope.
    D3D9TestRecordTextureBinds(GetD3DDevice(), nullptr);
    BindBackBuffer();
    Destroy(rt);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, TheDeviceGoingTakesTheNativeObjectsOfSurfacesLeftAlive)
{
    RenderSurfaceBase* rt = Color(295, 4, 4);
    ASSERT_NE(rt, nullptr);
    Bind(rt, nullptr);
    // The device goes while the texture is still its active target, the hardest moment to let go
    // of the native objects.
    VELKA_DELETE(m_Device, kMemGfxDevice);
    // The pointer dangles after the delete, and the fixture's TearDown still runs after this body.
    m_Device = nullptr;
    // The teardown counts the layer's objects; the record itself is the caller's.
    EXPECT_EQ(static_cast<D3D9RenderSurface*>(rt)->surface, nullptr);
    EXPECT_EQ(static_cast<D3D9RenderSurface*>(rt)->texture, nullptr);
    // The device dropped the native objects but not the record, so the test frees it under the
    // same memory label and then removes the entry for ID 295 by hand.
    VELKA_DELETE(static_cast<D3D9RenderSurface*>(rt), kMemGfxDevice);
    DeleteD3D9TextureRecord(295);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, SRGBWritesWaitForATargetThatTakesThem)
{
    RenderSurfaceBase* linear = Color(280, 4, 4);
    RenderSurfaceBase* srgb = Color(281, 4, 4, kSurfaceCreateSRGB);
    ASSERT_NE(linear, nullptr);
    ASSERT_NE(srgb, nullptr);
    // The request is made once, with the back buffer bound. Later binds change only what is sent
    // natively, while GetSRGBWrite keeps returning the request.
    m_Device->SetSRGBWrite(true);
    const auto sent = [] {
        // Starts as neither TRUE nor FALSE, so a query that writes nothing cannot pass for an
        // answer.
        DWORD value = 0xDEADBEEF;
        GetD3DDevice()->GetRenderState(D3DRS_SRGBWRITEENABLE, &value);
        return value;
    };
    EXPECT_EQ(sent(), DWORD(TRUE)) << "the back buffer";
    Bind(linear, nullptr);
    EXPECT_EQ(sent(), DWORD(FALSE));
    EXPECT_TRUE(m_Device->GetSRGBWrite()) << "the request stands";
    Bind(srgb, nullptr);
    EXPECT_EQ(sent(), DWORD(TRUE));
    // Goes through the linear target first, which sends FALSE; coming straight from the sRGB one,
    // the state would already be TRUE and the last check would prove nothing.
    Bind(linear, nullptr);
    BindBackBuffer();
    EXPECT_EQ(sent(), DWORD(TRUE));
    m_Device->SetSRGBWrite(false);
    Destroy(srgb);
    Destroy(linear);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, DepthTexturesTakeTheFormatTheHardwareOffers)
{
    // Each row sets the two capabilities and the creation flags and names the format that must
    // come out: INTZ is preferred, DF16 serves without it, and a shadow map gets D16 even with
    // both on offer.
    struct Row
    {
        const char* name;
        bool intz, df16;
        uint32_t flags;
        D3DFORMAT expected; // D3DFMT_UNKNOWN: creation fails
    };
    const Row rows[] = {
        {"INTZ", true, true, 0, kD3DFmtINTZ},
        {"DF16 without INTZ", false, true, 0, kD3DFmtDF16},
        {"shadow map", true, true, kSurfaceCreateShadowmap, D3DFMT_D16},
        {"neither", false, false, 0, D3DFMT_UNKNOWN},
    };
    // The rows overwrite global capabilities, so the whole block is copied here and put back after
    // the loop.
    const D3D9CapsBlock saved = gD3D9Caps;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        gD3D9Caps.hasINTZ = row.intz;
        gD3D9Caps.hasDF16 = row.df16;
        LogCapture log;
        RenderSurfaceHandle depth;
        m_Device->CreateRenderDepthSurface(&depth, 210, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), row.flags);
        if (row.expected == D3DFMT_UNKNOWN)
        {
            EXPECT_FALSE(depth.IsValid());
            ASSERT_EQ(log.Messages().size(), 1u);
            // rfind with position 0 matches at the start only, which makes this a prefix test; the
            // rest of the message is left open.
            EXPECT_EQ(log.Messages()[0].rfind("RenderTexture creation error: CreateTexture failed [", 0), 0u) << log.Messages()[0];
            // Nothing was created in this row, so there is nothing to describe or destroy.
            continue;
        }
        ASSERT_TRUE(depth.IsValid());
        D3DSURFACE_DESC desc{};
        static_cast<D3D9RenderSurface*>(depth.object)->surface->GetDesc(&desc);
        EXPECT_EQ(desc.Format, row.expected);
        EXPECT_NE(FindD3D9TextureRecord(210), nullptr);
        m_Device->DestroyRenderSurface(depth);
        // The rows share ID 210, so each one has to leave it free for the next.
        EXPECT_EQ(FindD3D9TextureRecord(210), nullptr);
    }
    gD3D9Caps = saved;
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, AMultisampledSurfaceResolvesIntoATexture)
{
    RenderSurfaceBase* msaa = Color(0, 8, 8, 0, 4);
    RenderSurfaceBase* texture = Color(220, 8, 8);
    ASSERT_NE(msaa, nullptr);
    ASSERT_NE(texture, nullptr);
    D3DSURFACE_DESC desc{};
    static_cast<D3D9RenderSurface*>(msaa)->surface->GetDesc(&desc);
    // The count is checked twice, on the native surface and on the record, as either could be
    // right without the other.
    EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_4_SAMPLES);
    EXPECT_EQ(msaa->samples, 4);
    Bind(msaa, nullptr);
    ClearTo(0, 1, 0);
    // The multisampled surface stops being the target before it is resolved, so the resolve works
    // from the handle and not from what is bound.
    BindBackBuffer();
    LogCapture log;
    m_Device->ResolveColorSurface(RenderSurfaceHandle(msaa), RenderSurfaceHandle(texture));
    EXPECT_TRUE(log.Messages().empty());
    const std::vector<D3DCOLOR> pixels = Read(Level0(220));
    EXPECT_EQ(pixels.front(), kGreen);
    EXPECT_EQ(pixels.back(), kGreen);
    Destroy(texture);
    Destroy(msaa);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, ResolvesRefuseMismatchedSurfacesWithTheirWarnings)
{
    RenderSurfaceBase* a = Color(230, 8, 8);
    RenderSurfaceBase* b = Color(231, 8, 8);
    RenderSurfaceBase* small = Color(232, 4, 4);
    RenderSurfaceBase* half = Color(233, 8, 8, 0, 1, kTexDim2D, RenderTextureFormat(2));
    RenderSurfaceBase* cube = Color(234, 8, 8, 0, 1, kTexDimCube);
    RenderSurfaceHandle depth;
    m_Device->CreateRenderDepthSurface(&depth, 0, 8, 8, 1, kTexDim2D, DepthBufferFormat(2), 0);
    // A 2D record claiming the cube dimension, with a surface, to reach the
    // type check.
    RenderSurfaceBase* cubeLike = m_Device->AllocRenderSurface(true);
    // Copying the description of a makes size and format agree with the destination, so that the
    // dimension set next is the one difference left.
    m_Device->CopyRenderSurfaceDesc(cubeLike, a);
    static_cast<D3D9RenderSurface*>(cubeLike)->dimension = kTexDimCube;
    // Borrowed from b without adding a reference. That is why this record goes through
    // DeallocRenderSurface below, while b is destroyed with the others.
    static_cast<D3D9RenderSurface*>(cubeLike)->surface = static_cast<D3D9RenderSurface*>(b)->surface;
    for (RenderSurfaceBase* s : {a, b, small, half, cube, depth.object})
        ASSERT_NE(s, nullptr);
    struct Row
    {
        RenderSurfaceBase* source;
        RenderSurfaceBase* destination;
        const char* warning;
    };
    // The rows also fix the order of the checks. The cube differs from a in dimension as well, yet
    // its empty surface is reported first; half and small each differ in one property, format or
    // size.
    const Row rows[] = {
        {a, depth.object, "RenderTexture: Resolving non-color surfaces."},
        {cube, a, "RenderTexture: Resolving NULL surfaces."},
        {cubeLike, a, "RenderTexture: Resolving surfaces of different types."},
        {half, a, "RenderTexture: Resolving surfaces of different formats."},
        {small, a, "RenderTexture: Resolving surfaces of different sizes."},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        m_Device->ResolveColorSurface(RenderSurfaceHandle(row.source), RenderSurfaceHandle(row.destination));
        // The list must hold exactly this warning, so a refused resolve stops at the first check
        // that fails.
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{row.warning});
    }
    m_Device->DeallocRenderSurface(cubeLike);
    m_Device->DestroyRenderSurface(depth);
    for (RenderSurfaceBase* s : {a, b, small, half, cube})
        Destroy(s);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, GrabCopiesTheRectangleCountedFromTheBottom)
{
    // Half the back buffer's height, the size of the rectangles grabbed below, so the copy needs
    // no scaling.
    RenderSurfaceBase* grab = Color(240, kWidth, kHeight / 2);
    ASSERT_NE(grab, nullptr);
    BindBackBuffer();
    // Top half red, bottom half blue on the back buffer.
    IDirect3DDevice9* device = GetD3DDevice();
    // Native rectangles count rows from the top, the opposite of the grab's y, which is what lets
    // the colours show the flip.
    const D3DRECT top = {0, 0, kWidth, kHeight / 2}, bottom = {0, kHeight / 2, kWidth, kHeight};
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &bottom, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    // With y = 0 and half the height, the grab must take native rows kHeight / 2 to kHeight - 1,
    // the blue half. The empty handle leaves the source to the bound back buffer.
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(grab), RenderSurfaceHandle(), 0, 0, kWidth, kHeight / 2);
    std::vector<D3DCOLOR> pixels = Read(Level0(240));
    EXPECT_EQ(pixels.front(), kBlue) << "y counts from the bottom";
    EXPECT_EQ(pixels.back(), kBlue);
    // Starting at kHeight / 2 from the bottom, it takes native rows 0 to kHeight / 2 - 1, the red
    // half.
    m_Device->GrabIntoRenderTexture(RenderSurfaceHandle(grab), RenderSurfaceHandle(), 0, kHeight / 2, kWidth, kHeight / 2);
    pixels = Read(Level0(240));
    EXPECT_EQ(pixels.front(), kRed);
    EXPECT_EQ(pixels.back(), kRed);
    Destroy(grab);
}

TEST_F(GfxDeviceD3D9RenderSurfaceTest, RenderSurfacesAndTheBackBufferRecordsLiveThroughResets)
{
    RenderSurfaceBase* rt = Color(250, 4, 4);
    RenderSurfaceBase* msaa = Color(0, 4, 4, 0, 4);
    RenderSurfaceHandle depth;
    m_Device->CreateRenderDepthSurface(&depth, 251, 4, 4, 1, kTexDim2D, DepthBufferFormat(2), 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_NE(msaa, nullptr);
    ASSERT_TRUE(depth.IsValid());
    m_Device->SetTextureParams(250, kTexDim2D, TextureFilterMode(1), TextureWrapMode(0), 1, 0, false, TextureColorSpace(0));
    // The native filter value is remembered instead of a fixed number, so the check after the
    // resets asks only that it did not change.
    const DWORD filter = FindD3D9TextureRecord(250)->minFilter;
    // Render surfaces live in the default pool, which a reset refuses to
    // keep: twenty resets with them alive, bound and not.
    for (int i = 0; i < 20; ++i)
    {
        // Even rounds bind the texture and odd ones the multisampled surface, so each is reset
        // both as the active target and while unbound.
        Bind(i % 2 == 0 ? rt : msaa, depth.object);
        ASSERT_TRUE(ResetD3DDevice(*m_Device)) << "reset " << i;
    }
    EXPECT_EQ(FindD3D9TextureRecord(250)->minFilter, filter) << "the ID keeps its sampler settings";
    // The depth texture under ID 251 must have a native texture again after the last reset.
    EXPECT_NE(FindD3D9TextureRecord(251)->texture, nullptr);
    RenderSurfaceHandle active;
    EXPECT_TRUE(m_Device->GetActiveRenderColorSurface(&active, 0)->object->backBuffer) << "the reset bound the back buffer";
    BindBackBuffer();
    EXPECT_EQ(NativeTarget(), GetD3D9BackBufferSurfaces().color);
    // The render texture lives through the reset and binds again.
    Bind(rt, nullptr);
    EXPECT_EQ(TargetWidth(), 4u);
    // A reset does not keep the contents of default-pool surfaces, so the texture is cleared anew
    // before it is read.
    ClearTo(0, 1, 0);
    EXPECT_EQ(Read(Level0(250)).back(), kGreen);
    BindBackBuffer();
    Destroy(rt);
    Destroy(msaa);
    m_Device->DestroyRenderSurface(depth);
}
} // namespace d3d9surfaces
