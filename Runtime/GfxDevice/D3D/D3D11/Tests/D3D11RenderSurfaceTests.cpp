// Render surfaces and render targets of the Direct3D 11 device on lavapipe:
// clears read back, sample counts the device cannot give, binding once for
// the same targets, destroying the active target, the depth surfaces of
// levels 9.3 and 10.0, and the back-buffer placeholders over a swap chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11ReadBack.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

namespace
{
using D3D11RenderSurfaceTest = D3D11DeviceOnLavapipeTest;

constexpr RenderTextureFormat kRGBA32 = static_cast<RenderTextureFormat>(0);

// The caller owns the surface. A texture id of 0 makes one that belongs to no texture, while a
// non-zero id lets the device find it by that id, as the random write test does. The sample count
// is a request and may come back lower.
RenderSurfaceHandle MakeColor(GfxDevice& device, TextureID texture, int width, int height, int samples, uint32_t flags = 0)
{
    RenderSurfaceHandle handle;
    device.CreateRenderColorSurface(&handle, texture, width, height, samples, 1, kTexDim2D, kRGBA32, flags);
    return handle;
}

// The format is the raw DepthBufferFormat value; the 2 used throughout this file gives a
// D24_UNORM_S8_UINT depth view, as the depth level test verifies.
RenderSurfaceHandle MakeDepth(GfxDevice& device, TextureID texture, int width, int height, int format)
{
    RenderSurfaceHandle handle;
    device.CreateRenderDepthSurface(&handle, texture, width, height, 1, kTexDim2D, static_cast<DepthBufferFormat>(format), 0);
    return handle;
}

// Builds a setup with one colour target. An empty depth handle means binding without depth, and
// the rest stays zero apart from the cube face, where -1 selects none.
GfxRenderTargetSetup TargetsOf(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    GfxRenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    setup.cubemapFace = -1;
    return setup;
}

int CountMessages(const LogCapture& log, const std::string& part)
{
    // Kept in a local so that both iterators below come from the same vector. The count is of
    // messages containing the part, not of occurrences within a message.
    const std::vector<std::string> messages = log.Messages();
    return int(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; }));
}

// Gives DXGI_FORMAT_UNKNOWN for a null resource or one that is not a 2D texture, so a caller's
// comparison fails instead of crashing. The reference QueryInterface adds is dropped before
// returning.
DXGI_FORMAT TextureFormatOf(ID3D11Resource* resource)
{
    ID3D11Texture2D* texture = nullptr;
    if (resource == nullptr || FAILED(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))))
        return DXGI_FORMAT_UNKNOWN;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    texture->Release();
    return desc.Format;
}
} // namespace

TEST_F(D3D11RenderSurfaceTest, AClearedRenderTextureReadsBackItsColour)
{
    RenderSurfaceHandle color = MakeColor(*m_Device, 0, 16, 8, 1);
    RenderSurfaceHandle depth = MakeDepth(*m_Device, 0, 16, 8, 2);
    ASSERT_TRUE(color.IsValid());
    ASSERT_TRUE(depth.IsValid());
    m_Device->SetRenderTargets(TargetsOf(color, depth));
    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearAll, colour, 1.0f, 0);
    uint32_t texel = 0;
    // The last texel of the 16x8 surface, so the clear must have reached the far corner. The
    // expected value is about 0xFF0080FF, red in the low byte; 0.5 scales to 127.5 and may round
    // either way.
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(color.object)->resource, 15, 7, texel));
    EXPECT_EQ(texel & 0xFF, 0xFFu);
    EXPECT_NEAR(int((texel >> 8) & 0xFF), 128, 1);
    EXPECT_EQ((texel >> 16) & 0xFF, 0u);
    EXPECT_EQ(texel >> 24, 0xFFu);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(D3D11RenderSurfaceTest, ASampleCountTheDeviceCannotGiveIsHalvedWithOneWarning)
{
    LogCapture log;
    RenderSurfaceHandle color = MakeColor(*m_Device, 0, 32, 32, 8);
    ASSERT_TRUE(color.IsValid());
    // lavapipe offers 4 samples only.
    EXPECT_EQ(color.object->samples, 4);
    EXPECT_EQ(CountMessages(log, "RenderTexture's (32 x 32) anti-aliasing changed from 8 to 4 due hardware limitations."), 1);
    const D3D11ColorSurface& surface = *static_cast<D3D11ColorSurface*>(color.object);
    // The key's first two parts are mip and slice; the third asks for the linear view instead of
    // the default one.
    ASSERT_NE(surface.FindRTV(D3D11ViewKey(0, 0, false)), nullptr);
    D3D11_RENDER_TARGET_VIEW_DESC view = {};
    surface.FindRTV(D3D11ViewKey(0, 0, false))->GetDesc(&view);
    // The view has to be of the multisampled kind, which shows that the lowered count reached the
    // texture and its view and not merely the number stored in the surface.
    EXPECT_EQ(view.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    m_Device->DestroyRenderSurface(color);

    // A count it gives makes no warning.
    log.Clear();
    RenderSurfaceHandle four = MakeColor(*m_Device, 0, 32, 32, 4);
    EXPECT_EQ(four.object->samples, 4);
    EXPECT_EQ(CountMessages(log, "anti-aliasing changed"), 0);
    m_Device->DestroyRenderSurface(four);
}

TEST_F(D3D11RenderSurfaceTest, TheSameTargetsTwiceBindOnce)
{
    RenderSurfaceHandle color = MakeColor(*m_Device, 0, 8, 8, 1);
    RenderSurfaceHandle other = MakeColor(*m_Device, 0, 8, 8, 1);
    // Counts are compared with this starting value, since setting up the device may already have
    // bound targets.
    const int before = m_Device->GetRenderTargetBindCount();
    m_Device->SetRenderTargets(TargetsOf(color, RenderSurfaceHandle()));
    m_Device->SetRenderTargets(TargetsOf(color, RenderSurfaceHandle()));
    EXPECT_EQ(m_Device->GetRenderTargetBindCount(), before + 1);
    // Another colour, or the sRGB-write flag, binds again.
    m_Device->SetRenderTargets(TargetsOf(other, RenderSurfaceHandle()));
    EXPECT_EQ(m_Device->GetRenderTargetBindCount(), before + 2);
    m_Device->SetSRGBWrite(true);
    // The surface is unchanged and only the flag differs. The flag selects another view of the
    // same texture, so a comparison by surface alone would skip a bind that is needed.
    m_Device->SetRenderTargets(TargetsOf(other, RenderSurfaceHandle()));
    EXPECT_EQ(m_Device->GetRenderTargetBindCount(), before + 3);
    m_Device->SetSRGBWrite(false);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(other);
}

TEST_F(D3D11RenderSurfaceTest, DestroyingTheActiveTargetWarnsAndBindsThePlaceholders)
{
    RenderSurfaceHandle color = MakeColor(*m_Device, 0, 8, 8, 1);
    RenderSurfaceHandle depth = MakeDepth(*m_Device, 0, 8, 8, 2);
    m_Device->SetRenderTargets(TargetsOf(color, depth));
    LogCapture log;
    m_Device->DestroyRenderSurface(color);
    EXPECT_EQ(CountMessages(log, "RenderTexture warning: Destroying active render texture. Switching to main context."), 1);
    RenderSurfaceHandle active;
    // Asks the device what is bound now: the placeholders stand in for the back buffers, so later
    // draws do not reach the destroyed surface.
    m_Device->GetActiveRenderColorSurface(&active, 0);
    EXPECT_EQ(active.object, &m_Device->GetColorPlaceholder());
    // Only the colour was destroyed, yet the depth is replaced as well. That is why destroying the
    // depth surface afterwards counts as unbound and logs nothing.
    m_Device->GetActiveRenderDepthSurface(&active);
    EXPECT_EQ(active.object, &m_Device->GetDepthPlaceholder());
    // A surface that is not bound goes quietly.
    log.Clear();
    m_Device->DestroyRenderSurface(depth);
    EXPECT_EQ(CountMessages(log, "Destroying active"), 0);
    // Destroying clears the handle passed in, so the caller's own variable cannot be mistaken for
    // a live surface.
    EXPECT_FALSE(color.IsValid());
}

TEST_F(D3D11RenderSurfaceTest, AColourTextureGetsNamedViewsForEachMip)
{
    RenderSurfaceHandle color = MakeColor(*m_Device, 77, 16, 16, 1, kSurfaceCreateMipmap | kSurfaceCreateSRGB | kSurfaceCreateRandomWrite);
    ASSERT_TRUE(color.IsValid());
    const D3D11ColorSurface& surface = *static_cast<D3D11ColorSurface*>(color.object);
    // The texture is typeless because it needs both sRGB and linear views, and Direct3D permits
    // that choice for each view only over a typeless resource.
    EXPECT_EQ(TextureFormatOf(surface.resource), DXGI_FORMAT_R8G8B8A8_TYPELESS);
    // Five mips, an sRGB and a linear view of each.
    EXPECT_EQ(surface.rtvs.size(), 10u);
    D3D11_RENDER_TARGET_VIEW_DESC view = {};
    surface.FindRTV(D3D11ViewKey(4, 0, false))->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(view.Texture2D.MipSlice, 4u);
    // True as the last part of the key selects the linear view of the same mip, the one used while
    // sRGB writes are off.
    surface.FindRTV(D3D11ViewKey(4, 0, true))->GetDesc(&view);
    EXPECT_EQ(view.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_NE(surface.srv, nullptr);
    ASSERT_NE(surface.mipSRV, nullptr);
    ASSERT_NE(surface.uav, nullptr);
    char name[64] = {};
    // GetPrivateData reads this as the buffer's capacity and overwrites it with the name's length,
    // so it must be set again before the next call. The string is built from that length because
    // the stored name need not end in a null.
    UINT size = sizeof(name) - 1;
    ASSERT_EQ(surface.srv->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
    EXPECT_EQ(std::string(name, size), "RenderTexture-SRV-77-color-16x16");
    size = sizeof(name) - 1;
    ASSERT_EQ(surface.mipSRV->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
    EXPECT_EQ(std::string(name, size), "RenderTexture-SRV-77-color-16x16-mips");
    m_Device->DestroyRenderSurface(color);
}

TEST_F(D3D11RenderSurfaceTest, RandomWriteTargetsTakeTheSlotsAfterTheColours)
{
    RenderSurfaceHandle color = MakeColor(*m_Device, 0, 8, 8, 1);
    RenderSurfaceHandle target = MakeColor(*m_Device, 91, 8, 8, 1, kSurfaceCreateRandomWrite);
    ASSERT_NE(static_cast<D3D11ColorSurface*>(target.object)->uav, nullptr);
    // Direct3D 11 numbers random write views and render targets in one sequence. With one colour
    // at slot 0, slot 1 is the first that a random write view can take.
    m_Device->SetRenderTargets(TargetsOf(color, RenderSurfaceHandle()));
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(1), nullptr);

    // Slot 2 holds the texture's view, slot 1 (nothing set) none.
    m_Device->SetRandomWriteTargetTexture(2, 91);
    m_Device->ReapplyRenderTargets();
    EXPECT_EQ(m_Device->GetAppliedRenderTargetView(0), static_cast<D3D11ColorSurface*>(color.object)->FindRTV(8));
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(1), nullptr);
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(2), static_cast<D3D11ColorSurface*>(target.object)->uav);

    // A buffer at the slot replaces the texture; clearing binds plain targets again.
    m_Device->SetRandomWriteTargetBuffer(2, 5);
    m_Device->ReapplyRenderTargets();
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(2), nullptr);
    // Fills the slot again so that the clear has something to remove. The bind count is read
    // afterwards, so exactly one extra bind belongs to ClearRandomWriteTargets.
    m_Device->SetRandomWriteTargetTexture(2, 91);
    const int binds = m_Device->GetRenderTargetBindCount();
    m_Device->ClearRandomWriteTargets();
    EXPECT_EQ(m_Device->GetRenderTargetBindCount(), binds + 1);
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(2), nullptr);
    // Nothing set: clearing binds nothing.
    m_Device->ClearRandomWriteTargets();
    EXPECT_EQ(m_Device->GetRenderTargetBindCount(), binds + 1);

    m_Device->DestroyRenderSurface(target);
    // The device finds surfaces by texture id, so destroying one must also remove it from that
    // lookup, or a later random write request for 91 would reach a dead surface.
    EXPECT_EQ(m_Device->FindColorSurfaceOfTexture(91), nullptr);
    m_Device->DestroyRenderSurface(color);
}

TEST_F(D3D11RenderSurfaceTest, AnUnsupportedFormatMakesNoSurfaceAndNoMessage)
{
    LogCapture log;
    RenderSurfaceHandle handle;
    // An unsupported format is reported only through the handle, which stays invalid, so callers
    // must test it. The log check at the end covers both attempts.
    m_Device->CreateRenderColorSurface(&handle, 0, 8, 8, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(4), 0);
    EXPECT_FALSE(handle.IsValid());
    m_Device->CreateRenderColorSurface(&handle, 0, 8, 8, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(40), 0);
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(log.Messages().empty());
}

class D3D11DepthLevelTest : public D3D11DeviceOnLavapipeTest
{
protected:
    // Left empty so the base fixture does not create its device: each case below needs one made
    // with its own feature level option.
    void SetUp() override {}
};

TEST_F(D3D11DepthLevelTest, A24BitDepthTextureTakesTheFormatsOfItsLevel)
{
    struct Case
    {
        const char* option;
        D3D_FEATURE_LEVEL level;
        DXGI_FORMAT texture;
        bool srv;
    };
    // Level 9.3 gets the typed depth format and no shader view, so its depth cannot be sampled.
    // Level 10.0 gets a typeless texture, over which both a depth view and a shader view can be
    // laid.
    const Case cases[] = {
        {"-force-feature-level-9-3", D3D_FEATURE_LEVEL_9_3, DXGI_FORMAT_D24_UNORM_S8_UINT, false},
        {"-force-feature-level-10-0", D3D_FEATURE_LEVEL_10_0, DXGI_FORMAT_R24G8_TYPELESS, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(MakeDevice({c.option}));
        // Confirms that the option took effect; on another level the format checks below would
        // test the wrong case.
        ASSERT_EQ(GetD3D11Device()->GetFeatureLevel(), c.level);
        RenderSurfaceHandle depth = MakeDepth(*m_Device, 55, 8, 8, 2);
        ASSERT_TRUE(depth.IsValid());
        const D3D11DepthSurface& surface = *static_cast<D3D11DepthSurface*>(depth.object);
        EXPECT_EQ(TextureFormatOf(surface.resource), c.texture);
        ASSERT_NE(surface.dsv, nullptr);
        D3D11_DEPTH_STENCIL_VIEW_DESC dsv = {};
        surface.dsv->GetDesc(&dsv);
        EXPECT_EQ(dsv.Format, DXGI_FORMAT_D24_UNORM_S8_UINT);
        // Both levels end with the same depth view format; what differs is whether a shader can
        // read the texture. Its view exposes the 24 depth bits as a normalised value and leaves
        // the stencil bits out.
        EXPECT_EQ(surface.srv != nullptr, c.srv);
        if (surface.srv != nullptr)
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
            surface.srv->GetDesc(&srv);
            EXPECT_EQ(srv.Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
        }
        // The surface goes before the device that made it. The pointer is then reset, so neither
        // the next round nor the fixture's teardown meets a deleted device.
        m_Device->DestroyRenderSurface(depth);
        VELKA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
}

class D3D11BackBufferTest : public D3D11DeviceOnLavapipeTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(D3D11DeviceOnLavapipeTest::SetUp());
        m_Window = CreateD3DTestWindow(u"D3D11BackBufferTestClass", 32, 16);
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The base teardown comes first so that the window outlives the device side, since the
        // swap chain was created over that window.
        D3D11DeviceOnLavapipeTest::TearDown();
        DestroyD3DTestWindow(m_Window, u"D3D11BackBufferTestClass");
    }
    // Sets up a mono swap chain for the test window. The first size is the swap chain's and the
    // second the rendering's; when they differ, rendering goes to intermediate surfaces. The byte
    // counts are checked on every call, so tests look only at the result.
    bool Configure(int width, int height, int renderWidth, int renderHeight, int antiAliasing, int vSync = 0)
    {
        D3D11SwapChainBytes bytes;
        const bool made = ConfigureD3D11SwapChain(*m_Device, m_Window, width, height, renderWidth, renderHeight, 60, false, false, vSync,
                                                  antiAliasing, 1, bytes);
        EXPECT_EQ(bytes.colorBytes, 4);
        EXPECT_EQ(bytes.depthBytes, 4);
        return made;
    }
    HWND m_Window = nullptr;
};

TEST_F(D3D11BackBufferTest, TheSwapChainsBuffersBecomeTheNamedBackBufferViews)
{
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1));
    D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
    ASSERT_NE(back->resource, nullptr);
    // With equal sizes nothing stands between rendering and presenting: the back buffer surface
    // and the swap chain surface are one object, and a draw lands directly in the buffer to be
    // presented.
    EXPECT_EQ(GetD3D11SwapChainSurface(0), back);
    EXPECT_FALSE(IsD3D11SwapChainIntermediate());
    ASSERT_NE(back->FindRTV(0), nullptr);
    ASSERT_NE(back->FindRTV(8), nullptr);
    char name[64] = {};
    UINT size = sizeof(name) - 1;
    ASSERT_EQ(back->FindRTV(8)->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
    EXPECT_EQ(std::string(name, size), "SwapChain-BackBuffer-RTVSec-32x16");
    size = sizeof(name) - 1;
    ASSERT_EQ(back->resource->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
    EXPECT_EQ(std::string(name, size), "SwapChain-BackBuffer-Texture-32x16");
    ASSERT_NE(back->srv, nullptr);
    EXPECT_NE(GetD3D11BackBufferDepthSurface(0)->dsv, nullptr);
    EXPECT_EQ(m_Device->GetColorPlaceholder().width, 32);

    // The placeholders select the real back buffer's views: the linear one,
    // or with sRGB write the key-0 one.
    RenderSurfaceHandle color, depth;
    m_Device->GetBackBufferColorSurface(&color);
    m_Device->GetBackBufferDepthSurface(&depth);
    EXPECT_EQ(color.object, &m_Device->GetColorPlaceholder());
    // The flag has to be set before the targets, because the view is chosen while binding.
    m_Device->SetSRGBWrite(true);
    m_Device->SetRenderTargets(TargetsOf(color, depth));
    // The setup names the placeholder, but the device resolves it to the real surface. Code may
    // therefore keep the placeholder's handle while the swap chain's surfaces are recreated.
    EXPECT_EQ(m_Device->GetActiveColorSurfaceResolved(), back);
    EXPECT_EQ(m_Device->GetAppliedRenderTargetView(0), back->FindRTV(0));
    EXPECT_EQ(m_Device->GetAppliedDepthStencilView(), GetD3D11BackBufferDepthSurface(0)->dsv);
    m_Device->SetSRGBWrite(false);
    m_Device->SetRenderTargets(TargetsOf(color, depth));
    EXPECT_EQ(m_Device->GetAppliedRenderTargetView(0), back->FindRTV(8));

    // A clear of the placeholder reaches the swap chain's buffer.
    const float colour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, colour, 1.0f, 0);
    uint32_t texel = 0;
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(back->resource, 3, 3, texel));
    // Blue and alpha are the third and fourth bytes, so the little-endian value is 0xFFFF0000. The
    // exact match is possible because both are full and the others zero.
    EXPECT_EQ(texel, 0xFFFF0000u);
}

TEST_F(D3D11BackBufferTest, AResizeRecreatesTheViewsAtTheNewSize)
{
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1));
    ID3D11Resource* before = GetD3D11BackBufferSurface(0)->resource;
    ASSERT_NE(before, nullptr);
    // DXGI can resize only once all references to the old buffers are gone, so the earlier
    // resource pointer must not be used past this call and the surface is fetched again.
    ResizeD3D11SwapChainBuffers(*m_Device, 48, 24);
    D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
    ASSERT_NE(back->resource, nullptr);
    EXPECT_EQ(back->width, 48);
    EXPECT_EQ(back->height, 24);
    EXPECT_EQ(GetD3D11BackBufferDepthSurface(0)->width, 48);
    EXPECT_EQ(m_Device->GetColorPlaceholder().width, 48);
    ID3D11Texture2D* texture = nullptr;
    // Asks the texture itself, because the surface's own width and height could be updated without
    // the buffer having changed.
    ASSERT_EQ(back->resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture)), S_OK);
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    texture->Release();
    EXPECT_EQ(desc.Width, 48u);
    EXPECT_EQ(desc.Height, 24u);
    char name[64] = {};
    UINT size = sizeof(name) - 1;
    // The view's name carries the size it was made for, so 48x24 shows that the view was created
    // anew.
    ASSERT_EQ(back->FindRTV(0)->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name), S_OK);
    EXPECT_EQ(std::string(name, size), "SwapChain-BackBuffer-RTV-48x24");
}

TEST_F(D3D11BackBufferTest, SamplesStepDownAgainstTheDevicesMaskAndAnotherRenderSizeIsIntermediate)
{
    // 8 and 64 samples both come down to lavapipe's 4.
    for (int requested : {8, 64})
    {
        ASSERT_TRUE(Configure(32, 16, 32, 16, requested));
        EXPECT_EQ(GetD3D11BackBufferSurface(0)->samples, 4) << requested;
        EXPECT_EQ(GetD3D11SwapChainSampleCount(), 4);
        // A view of the multisampled kind shows that the swap chain's buffer really has the
        // samples, beyond the number kept in the surface.
        D3D11_RENDER_TARGET_VIEW_DESC view = {};
        GetD3D11BackBufferSurface(0)->FindRTV(0)->GetDesc(&view);
        EXPECT_EQ(view.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
    }
    // Rendering at half size: own surfaces with texture ids, a one-sample
    // swap chain and the resolve surface for the multisampled back buffer.
    ASSERT_TRUE(Configure(32, 16, 16, 8, 4));
    EXPECT_TRUE(IsD3D11SwapChainIntermediate());
    EXPECT_TRUE(IsD3D11SwapChainScaled());
    // The samples now belong to the separate 16x8 back buffer, so the 32x16 swap chain needs only
    // one. In the loop above the two were the same surface and the chain itself carried four.
    EXPECT_EQ(GetD3D11SwapChainSampleCount(), 1);
    D3D11ColorSurface* back = GetD3D11BackBufferSurface(0);
    EXPECT_NE(back, GetD3D11SwapChainSurface(0));
    EXPECT_NE(back->textureID, 0u);
    EXPECT_EQ(back->width, 16);
    EXPECT_EQ(back->samples, 4);
    EXPECT_NE(back->resource, nullptr);
    EXPECT_EQ(GetD3D11SwapChainSurface(0)->width, 32);
    EXPECT_NE(GetD3D11SwapChainSurface(0)->resource, nullptr);
    EXPECT_EQ(GetD3D11ResolveSurface(0)->samples, 1);
    EXPECT_NE(GetD3D11ResolveSurface(0)->resource, nullptr);
}

TEST_F(D3D11BackBufferTest, PresentsCycleTheGPUIndexAndKeepOneFrameQuery)
{
    // The GPU count is read from an option when the device is made, so the fixture's device is
    // replaced before any swap chain exists.
    VELKA_DELETE(m_Device, kMemGfxDevice);
    m_Device = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeDevice({"-force-multigpu", "3"}));
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1, 1));
    EXPECT_EQ(GetD3D11SyncInterval(), 1);
    IDXGISwapChain* swapChain = GetD3D11SwapChain();
    // Only the vSync count changes: the same swap chain.
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1, 2));
    // Changing the sync interval must not recreate the swap chain, which would also replace its
    // buffers and views.
    EXPECT_EQ(GetD3D11SwapChain(), swapChain);
    EXPECT_EQ(GetD3D11SyncInterval(), 2);
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1, 0));
    // Seven frames wrap the index twice: 0, 1, 2, 0, 1, 2, 0. It is read before presenting, as
    // PresentFrame is what advances it.
    for (int frame = 0; frame < 7; ++frame)
    {
        EXPECT_EQ(m_Device->GetCurrentGPUIndex(), frame % 3);
        m_Device->PresentFrame();
        // The count stays at one however many frames have passed, so queries do not pile up from
        // frame to frame.
        EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
    }
    // Without a limit no query is kept.
    m_Device->SetMaxBufferedFrames(-1);
    m_Device->PresentFrame();
    // The loop left one query pending, and a present without a limit does not raise the count to
    // two.
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
}

TEST_F(D3D11BackBufferTest, StereoWithoutAStereoSwapChainFails)
{
    // The DXGI layer makes no stereo swap chains, and the plain description
    // has no stereo: the screen manager is told.
    D3D11SwapChainBytes bytes;
    // The second flag after the refresh rate asks for stereo. The function is called directly here
    // because Configure always asks for mono and checks the byte counts even after a failure.
    EXPECT_FALSE(ConfigureD3D11SwapChain(*m_Device, m_Window, 32, 16, 32, 16, 60, false, true, 0, 1, 1, bytes));
    EXPECT_EQ(GetD3D11SwapChain(), nullptr);
    // The eye count follows the request although no swap chain came of it, and it stays at 2 until
    // the mono request below sets it back to 1.
    EXPECT_EQ(GetD3D11EyeCount(), 2);
    // A mono request afterwards makes the swap chain.
    EXPECT_TRUE(Configure(32, 16, 32, 16, 1));
    EXPECT_NE(GetD3D11SwapChain(), nullptr);
    EXPECT_EQ(GetD3D11EyeCount(), 1);
}

namespace
{
// Answers yes to owning the frame pacing, the one question this test needs: the device then leaves
// out the query it would otherwise use to limit buffered frames.
class PresentingVRDevice : public IVRDevice
{
public:
    bool OwnsFramePacing() override { return true; }
};
} // namespace

TEST_F(D3D11BackBufferTest, AVRDeviceThatPresentsGetsNoFrameQuery)
{
    ASSERT_TRUE(Configure(32, 16, 32, 16, 1, 1));
    PresentingVRDevice vr;
    // The device is a local variable registered by address, so it has to be unregistered before
    // the test ends.
    SetIVRDevice(&vr);
    m_Device->PresentFrame();
    m_Device->PresentFrame();
    SetIVRDevice(nullptr);
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 0);
    // The counterpart: with no VR device registered the same call leaves a query, so the zero
    // above came from the VR device and not from the swap chain's settings.
    m_Device->PresentFrame();
    EXPECT_EQ(m_Device->GetPendingFrameQueryCount(), 1);
}

TEST_F(D3D11BackBufferTest, ARenderOfAnotherSizeIsStretchedOverTheSwapChainsBuffer)
{
    // Rendering at half size into the intermediate back buffer.
    ASSERT_TRUE(Configure(32, 16, 16, 8, 1));
    ASSERT_TRUE(IsD3D11SwapChainScaled());
    GfxRenderTargetSetup setup = {};
    // Binds through the placeholders, as a frame does, which lead to the 16x8 intermediate surface
    // here and not to the swap chain's buffer.
    setup.color[0] = RenderSurfaceHandle(&m_Device->GetColorPlaceholder());
    setup.colorCount = 1;
    setup.depth = RenderSurfaceHandle(&m_Device->GetDepthPlaceholder());
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    // Green over the top-left quarter (the viewport counts from the bottom).
    SetD3D11CullOff(*m_Device);
    // Engine rows 4 to 7 of 8 are the top half, so green covers columns 0 to 7 and texture rows 0
    // to 3. Doubled by the stretch, that becomes columns 0 to 15 and rows 0 to 7 of the 32x16
    // buffer.
    m_Device->SetViewport(RectT<int>(0, 4, 8, 4));
    D3D11FlatColourPrograms flat(*m_Device);
    flat.Draw(*m_Device, {0.0f, 1.0f, 0.0f, 1.0f});
    // Opened to the full render size again, so the width of 16 checked at the end is the frame's
    // own viewport, which the blit has to restore after drawing at 32x16.
    m_Device->SetViewport(RectT<int>(0, 0, 16, 8));

    m_Device->BlitBackBuffersToSwapChain();
    ID3D11Resource* chain = GetD3D11SwapChainSurface(0)->resource;
    // Two probes lie inside the green area and the others right of it, below it and diagonally
    // across, so a flipped or unscaled image fails. All keep away from the edges at column 16 and
    // row 8, where filtering may mix the colours.
    const struct
    {
        int x, y;
        uint32_t rgba;
    } probes[] = {{4, 2, D3D11Rgba(0, 255, 0, 255)},
                  {12, 6, D3D11Rgba(0, 255, 0, 255)},
                  {20, 2, D3D11Rgba(255, 0, 0, 255)},
                  {4, 12, D3D11Rgba(255, 0, 0, 255)},
                  {28, 14, D3D11Rgba(255, 0, 0, 255)}};
    for (const auto& probe : probes)
    {
        uint32_t texel = 0;
        ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(chain, probe.x, probe.y, texel));
        EXPECT_TRUE(D3D11TexelNear(texel, probe.rgba)) << probe.x << ", " << probe.y;
    }
    // The frame's targets and viewport are back.
    EXPECT_EQ(m_Device->GetActiveColorSurfaceResolved(), GetD3D11BackBufferSurface(0));
    RectT<int> viewport;
    m_Device->GetViewport(&viewport);
    EXPECT_EQ(viewport.width, 16);
}
