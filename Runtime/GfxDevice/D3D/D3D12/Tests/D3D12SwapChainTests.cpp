// The device's swap chain on a window of the Win32 layer (headless: presents
// copy and stop there): set-up, the back-buffer cycle, a cleared frame read
// back, anti-aliasing stepped down to what the device offers, stereo eyes
// and resizes.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12PixelReadBack.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
constexpr UINT kWidth = 32;
constexpr UINT kHeight = 16;

class D3D12SwapChainTest : public D3D12DeviceOnLavapipeTest
{
protected:
    void SetUp() override
    {
        D3D12DeviceOnLavapipeTest::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function alone, so it has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        m_Window = CreateD3DTestWindow(u"D3D12SwapChainTestClass", int(kWidth), int(kHeight));
        ASSERT_NE(m_Window, nullptr);
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the base is torn down while the window still exists, because
        // a swap chain must not outlive the window it presents to.
        D3D12DeviceOnLavapipeTest::TearDown();
        DestroyD3DTestWindow(m_Window, u"D3D12SwapChainTestClass");
    }
    // Answers whether the set-up succeeded. The outputs start at -1, so the expected 4, 4, 4 and 0
    // must have been written by the call. They are checked with EXPECT because an ASSERT can't be
    // used in a function that returns a value.
    bool SetUpSwapChain(int antiAliasing, bool stereo, bool linear = false)
    {
        D3D12SwapChainSettings settings;
        settings.modeWidth = settings.renderWidth = kWidth;
        settings.modeHeight = settings.renderHeight = kHeight;
        settings.antiAliasing = antiAliasing;
        settings.stereo = stereo;
        settings.linear = linear;
        int outputs[4] = {-1, -1, -1, -1};
        bool result = SetupD3D12SwapChain(m_Window, settings, outputs);
        EXPECT_EQ(outputs[0], 4);
        EXPECT_EQ(outputs[1], 4);
        EXPECT_EQ(outputs[2], 4);
        EXPECT_EQ(outputs[3], 0);
        return result;
    }
    // Copies a back buffer into a read-back buffer on the device's list and
    // answers its first pixel.
    uint32_t ReadFirstPixel(ID3D12Resource* buffer)
    {
        // The state passed is the one the buffer must be in, so the tests call this after
        // PresentFrame has left the buffer in COMMON.
        const std::vector<uint8_t> pixels =
            ReadD3D12Pixels(*m_Device, buffer, DXGI_FORMAT_R8G8B8A8_UNORM, kWidth, kHeight, D3D12_RESOURCE_STATE_COMMON);
        uint32_t pixel = 0;
        // The bytes R, G, B, A land in a little-endian integer, so a pixel reads as 0xAABBGGRR:
        // magenta, FF 00 FF FF in memory, gives 0xFFFF00FF.
        memcpy(&pixel, pixels.data(), 4);
        return pixel;
    }
    HWND m_Window = nullptr;
};
} // namespace

TEST_F(D3D12SwapChainTest, SetupMakesThreeBackBuffersAndPresentsCycleTheIndex)
{
    ASSERT_TRUE(SetUpSwapChain(1, false));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    ASSERT_TRUE(swapChain.HasSwapChain());
    for (UINT i = 0; i < 3; ++i)
    {
        D3D12_RESOURCE_STATES state;
        // The device must track the back buffers from the start, in COMMON (the same value as the
        // present state), or the first transition would have no state to start from.
        ASSERT_TRUE(m_Device->FindResourceState(swapChain.GetBackBuffer(i), state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_COMMON);
    }
    EXPECT_EQ(swapChain.GetSampleCount(), 1u);
    EXPECT_EQ(swapChain.GetEyeCount(), 1);
    UINT start = swapChain.GetCurrentIndex();
    // Four presents of three buffers go once past the wrap: from index 0 the index runs 1, 2, 0,
    // 1.
    for (UINT present = 1; present <= 4; ++present)
    {
        m_Device->PresentFrame();
        EXPECT_EQ(swapChain.GetCurrentIndex(), (start + present) % 3);
        // Without anti-aliasing eye 0 has no colour texture of its own; its surface is the back
        // buffer and has to move on with the index.
        EXPECT_EQ(swapChain.GetColorSurface(0).resource, swapChain.GetBackBuffer(swapChain.GetCurrentIndex()));
        EXPECT_EQ(m_Device->GetFrameFence().GetLastSignalled(), present);
    }
}

TEST_F(D3D12SwapChainTest, ABackBufferClearedThroughTheCurrentListIsPresentedWithTheColour)
{
    ASSERT_TRUE(SetUpSwapChain(1, false));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    ID3D12Resource* buffer = swapChain.GetColorSurface(0).resource;
    D3D12CommandList* list = m_Device->GetCurrentCommandList();
    // A clear needs the buffer in RENDER_TARGET. Going through the list's own TransitionResource,
    // not a raw barrier, lets the device know the state, so that PresentFrame can bring it back to
    // COMMON.
    list->TransitionResource(buffer, D3D12_RESOURCE_STATE_RENDER_TARGET);
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = list->GetRtvHeap()->CPUAt(0);
    GetD3D12Device()->CreateRenderTargetView(buffer, nullptr, rtv);
    const float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    list->GetList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
    m_Device->PresentFrame();
    D3D12_RESOURCE_STATES state;
    ASSERT_TRUE(m_Device->FindResourceState(buffer, state));
    EXPECT_EQ(state, D3D12_RESOURCE_STATE_COMMON) << "presented in the present state";
    EXPECT_EQ(ReadFirstPixel(buffer), 0xFFFF00FFu);
}

// The engine clears and draws without ever naming the back buffer: the
// device is bound to it once the swap chain is made, and follows it to the
// next buffer at each present.
TEST_F(D3D12SwapChainTest, TheDeviceDrawsIntoTheCurrentBackBufferWithoutBeingToldTo)
{
    ASSERT_TRUE(SetUpSwapChain(1, false));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    // Four frames for three buffers, so the first buffer comes round again with a new colour. The
    // pixels are 0xAABBGGRR; blue and yellow also tell red from blue, which magenta alone would
    // not.
    const struct
    {
        float colour[4];
        uint32_t pixel;
    } frames[] = {
        {{1.0f, 0.0f, 1.0f, 1.0f}, 0xFFFF00FFu},
        {{0.0f, 1.0f, 0.0f, 1.0f}, 0xFF00FF00u},
        {{0.0f, 0.0f, 1.0f, 1.0f}, 0xFFFF0000u},
        {{1.0f, 1.0f, 0.0f, 1.0f}, 0xFF00FFFFu},
    };
    for (const auto& frame : frames)
    {
        // Read afresh for each frame: the present at the end of the loop must have moved the
        // binding to the next buffer without any other call from the test.
        const D3D12RenderTargets& targets = m_Device->GetBindingState().GetGraphicsState().targets;
        ASSERT_EQ(targets.colorCount, 1);
        ASSERT_NE(targets.color[0], nullptr);
        EXPECT_EQ(targets.color[0]->resource, swapChain.GetColorSurface(0).resource) << "the current back buffer";
        EXPECT_NE(targets.depth, nullptr);
        // Clears cover the viewport, which cameras set.
        m_Device->SetViewport(RectT<int>(0, 0, int(kWidth), int(kHeight)));
        m_Device->Clear(kGfxClearColor, frame.colour, 1.0f, 0);
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, int(kWidth), int(kHeight), rgba.data()));
        uint32_t first = 0, last = 0;
        memcpy(&first, rgba.data(), 4);
        memcpy(&last, rgba.data() + rgba.size() - 4, 4);
        EXPECT_EQ(first, frame.pixel);
        EXPECT_EQ(last, frame.pixel);
        m_Device->PresentFrame();
    }
}

// Engine rectangles count rows from the bottom, as the screenshot does;
// the back buffer's rows run from the top. A viewport in the lower left,
// as the screen of a game smaller than its back buffer, is cleared there
// and read back there; the scissor flips the same way.
TEST_F(D3D12SwapChainTest, ViewportsAndScissorsOfTheBackBufferCountRowsFromTheBottom)
{
    ASSERT_TRUE(SetUpSwapChain(1, false));
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f}, red[4] = {1.0f, 0.0f, 0.0f, 1.0f}, green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    m_Device->SetViewport(RectT<int>(0, 0, int(kWidth), int(kHeight)));
    // The whole target goes black first, so the two quarters the test leaves alone have a known
    // colour.
    m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
    // The lower left and the upper right quarter.
    m_Device->SetViewport(RectT<int>(0, 0, int(kWidth) / 2, int(kHeight) / 2));
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->SetViewport(RectT<int>(int(kWidth) / 2, int(kHeight) / 2, int(kWidth) / 2, int(kHeight) / 2));
    m_Device->Clear(kGfxClearColor, green, 1.0f, 0);
    RectT<int> viewport;
    m_Device->GetViewport(&viewport);
    // Counted from the top, the row would be 16 - (8 + 8) = 0, so an 8 shows that the getter
    // answers in engine coordinates.
    EXPECT_EQ(viewport.y, int(kHeight) / 2) << "the device answers the rectangle it was given";

    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, int(kWidth), int(kHeight), rgba.data()));
    int wrong = 0;
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
        {
            // Screenshot rows run bottom-up.
            const uint8_t* pixel = &rgba[(size_t(y) * kWidth + x) * 4];
            // Pixel (0, 0) must be red and (31, 15) green; the upper left and lower right quarters
            // match neither test and stay black, so a flipped or shifted clear is caught.
            const bool left = x < kWidth / 2, low = y < kHeight / 2;
            const uint8_t r = left && low ? 255 : 0, g = !left && !low ? 255 : 0;
            // The count goes up for each wrong pixel but only the first four are printed; wrong++
            // is evaluated only after a mismatch is found.
            if ((pixel[0] != r || pixel[1] != g || pixel[2] != 0) && wrong++ < 4)
                ADD_FAILURE() << "pixel (" << x << ", " << y << " from the bottom) is " << int(pixel[0]) << " " << int(pixel[1]) << " "
                              << int(pixel[2]);
        }
    EXPECT_EQ(wrong, 0);
    // The lower left quarter read alone is all red.
    std::vector<uint8_t> corner(size_t(kWidth / 2) * (kHeight / 2) * 4);
    // A partial capture has to flip its rows against the full height: this quarter is rows 8 to 15
    // from the top of the back buffer. Its rows are packed at the 16 pixels asked for.
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, int(kWidth) / 2, int(kHeight) / 2, corner.data()));
    for (size_t i = 0; i < corner.size(); i += 4)
        ASSERT_EQ(corner[i] * 0x10000 + corner[i + 1] * 0x100 + corner[i + 2], 0xFF0000) << i / 4;

    struct Row
    {
        RectT<int> engine;
        // The expected row is the target height less the rectangle's upper edge: for y 3 and
        // height 7, 16 - (3 + 7) = 6, and for the rectangle of the full height, 0.
        int32_t rowFromTop;
    };
    const Row rows[] = {{{0, 0, 8, 4}, 12}, {{4, 12, 8, 4}, 0}, {{0, 0, 32, 16}, 0}, {{2, 3, 5, 7}, 6}};
    for (const Row& row : rows)
    {
        m_Device->SetScissorRect(row.engine);
        EXPECT_EQ(m_Device->GetBindingState().GetGraphicsState().scissor.y, row.rowFromTop) << row.engine.y;
        RectT<int> scissor;
        m_Device->GetScissorRect(&scissor);
        EXPECT_EQ(scissor.y, row.engine.y);
    }
    m_Device->DisableScissor();
}

TEST_F(D3D12SwapChainTest, AntiAliasingStepsDownToTheOfferedCountAndStereoMakesTwoEyes)
{
    struct Case
    {
        int antiAliasing;
        UINT samples;
    };
    // lavapipe offers four samples only.
    ASSERT_EQ(gGraphicsCaps.msaaMaskLinear[0], 1u << 4);
    // The mask has one bit per sample count, so 1 << 4 means four samples. A request takes the
    // highest offered count not above it: 8 and 4 give 4, while 3 finds nothing and falls to 1, as
    // do 0 and -5.
    const Case cases[] = {{8, 4}, {4, 4}, {3, 1}, {0, 1}, {-5, 1}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetUpSwapChain(c.antiAliasing, true));
        D3D12SwapChain& swapChain = m_Device->GetSwapChain();
        EXPECT_EQ(swapChain.GetSampleCount(), c.samples) << c.antiAliasing;
        EXPECT_EQ(swapChain.GetEyeCount(), 2);
        for (int eye = 0; eye < 2; ++eye)
        {
            const D3D12EyeSurface& color = swapChain.GetColorSurface(eye);
            const D3D12EyeSurface& depth = swapChain.GetDepthSurface(eye);
            ASSERT_NE(color.resource, nullptr);
            ASSERT_NE(depth.resource, nullptr);
            // Depth surfaces use the same struct, so for them srgbFormat holds the depth format.
            EXPECT_EQ(depth.srgbFormat, DXGI_FORMAT_D24_UNORM_S8_UINT);
            // With several samples each eye draws into a texture of its own and resolves into the
            // current back buffer, the same one for both eyes. With one sample there is nothing to
            // resolve, and both eyes have the back buffer as their colour surface.
            if (c.samples > 1)
            {
                EXPECT_TRUE(color.ownsResource);
                EXPECT_EQ(color.dimension, D3D12_RTV_DIMENSION_TEXTURE2DMS);
                EXPECT_EQ(depth.dimension, D3D12_DSV_DIMENSION_TEXTURE2DMS);
                EXPECT_EQ(swapChain.GetResolveSurface(eye).resource, swapChain.GetBackBuffer(swapChain.GetCurrentIndex()));
                D3D12_RESOURCE_DESC desc = {};
                color.resource->GetDesc(&desc);
                EXPECT_EQ(desc.SampleDesc.Count, 4u);
                EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
            }
            else
            {
                EXPECT_EQ(color.resource, swapChain.GetBackBuffer(swapChain.GetCurrentIndex()));
                EXPECT_EQ(depth.dimension, D3D12_DSV_DIMENSION_TEXTURE2D);
            }
        }
        // An anti-aliased frame resolves eye 0 into the back buffer and presents.
        UINT before = swapChain.GetCurrentIndex();
        m_Device->PresentFrame();
        EXPECT_EQ(swapChain.GetCurrentIndex(), (before + 1) % 3);
    }
}

TEST_F(D3D12SwapChainTest, AnAntiAliasedFrameIsResolvedIntoThePresentedBackBuffer)
{
    ASSERT_TRUE(SetUpSwapChain(4, false));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    ASSERT_EQ(swapChain.GetSampleCount(), 4u);
    ID3D12Resource* color = swapChain.GetColorSurface(0).resource;
    // Both pointers are kept from before the present: the clear goes to the multisampled texture
    // and the result is expected in this back buffer, which is no longer the resolve surface
    // afterwards.
    ID3D12Resource* backBuffer = swapChain.GetResolveSurface(0).resource;
    ASSERT_NE(color, backBuffer);
    D3D12CommandList* list = m_Device->GetCurrentCommandList();
    list->TransitionResource(color, D3D12_RESOURCE_STATE_RENDER_TARGET);
    // The view has to be spelled out here: the texture is typeless, so a null description would
    // have no format to take.
    D3D12_RENDER_TARGET_VIEW_DESC view = {};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = list->GetRtvHeap()->CPUAt(0);
    GetD3D12Device()->CreateRenderTargetView(color, &view, rtv);
    const float colour[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    list->GetList()->ClearRenderTargetView(rtv, colour, 0, nullptr);
    m_Device->PresentFrame();
    EXPECT_NE(swapChain.GetResolveSurface(0).resource, backBuffer) << "the next back buffer holds the eye";
    EXPECT_EQ(ReadFirstPixel(backBuffer), 0xFFFFFF00u);
}

TEST_F(D3D12SwapChainTest, StereoEyesHaveSurfacesOfTheirOwnThatASameSizeResizeKeeps)
{
    ASSERT_TRUE(SetUpSwapChain(8, true));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    ASSERT_EQ(swapChain.GetEyeCount(), 2);
    ASSERT_EQ(swapChain.GetSampleCount(), 4u);
    ID3D12Resource* const made[] = {swapChain.GetColorSurface(0).resource, swapChain.GetColorSurface(1).resource,
                                    swapChain.GetDepthSurface(0).resource, swapChain.GetDepthSurface(1).resource};
    // Checks each of the six pairs once, so neither the two eyes nor colour and depth share a
    // texture.
    for (size_t i = 0; i < std::size(made); ++i)
        for (size_t j = i + 1; j < std::size(made); ++j)
            EXPECT_NE(made[i], made[j]) << i << " and " << j;
    // The generation tells whether the surfaces were rebuilt: it stays for a resize to the current
    // size and goes up by one for a real one.
    int generation = swapChain.GetSurfaceGeneration();

    ResizeD3D12SwapChain(kWidth, kHeight);
    EXPECT_EQ(swapChain.GetSurfaceGeneration(), generation);
    const ID3D12Resource* const kept[] = {swapChain.GetColorSurface(0).resource, swapChain.GetColorSurface(1).resource,
                                          swapChain.GetDepthSurface(0).resource, swapChain.GetDepthSurface(1).resource};
    for (size_t i = 0; i < std::size(made); ++i)
        EXPECT_EQ(kept[i], made[i]) << i;

    // A change of one dimension is enough to rebuild. The pointers in made may be dangling from
    // here on and are not used again.
    ResizeD3D12SwapChain(kWidth, kHeight * 2);
    EXPECT_EQ(swapChain.GetSurfaceGeneration(), generation + 1);
    EXPECT_EQ(swapChain.GetEyeCount(), 2);
    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        EXPECT_EQ(swapChain.GetResolveSurface(eye).resource, swapChain.GetBackBuffer(swapChain.GetCurrentIndex()));
        for (const D3D12EyeSurface* surface : {&swapChain.GetColorSurface(eye), &swapChain.GetDepthSurface(eye)})
        {
            ASSERT_NE(surface->resource, nullptr);
            D3D12_RESOURCE_DESC desc = {};
            surface->resource->GetDesc(&desc);
            EXPECT_EQ(desc.Width, kWidth);
            EXPECT_EQ(desc.Height, kHeight * 2);
            EXPECT_EQ(desc.SampleDesc.Count, 4u);
            EXPECT_EQ(surface->height, kHeight * 2);
        }
    }
    m_Device->PresentFrame();
}

TEST_F(D3D12SwapChainTest, ResizingToTheSameSizeRecreatesNothing)
{
    ASSERT_TRUE(SetUpSwapChain(1, false));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    int generation = swapChain.GetSurfaceGeneration();
    // With one sample the colour surface is the back buffer, so depth is the texture made besides
    // the swap chain's own buffers and shows whether anything was recreated.
    ID3D12Resource* depth = swapChain.GetDepthSurface(0).resource;
    ResizeD3D12SwapChain(kWidth, kHeight);
    EXPECT_EQ(swapChain.GetSurfaceGeneration(), generation);
    EXPECT_EQ(swapChain.GetDepthSurface(0).resource, depth);

    ResizeD3D12SwapChain(kWidth * 2, kHeight);
    EXPECT_EQ(swapChain.GetSurfaceGeneration(), generation + 1);
    D3D12_RESOURCE_DESC desc = {};
    swapChain.GetBackBuffer(0)->GetDesc(&desc);
    EXPECT_EQ(desc.Width, kWidth * 2);
    swapChain.GetDepthSurface(0).resource->GetDesc(&desc);
    EXPECT_EQ(desc.Width, kWidth * 2);
    m_Device->PresentFrame();
}

TEST_F(D3D12SwapChainTest, TheScreenManagersPassMakesTheSwapChainOnceAndItsResizeFollowsTheWindow)
{
    D3D12ScreenSetup setup;
    setup.modeWidth = setup.renderWidth = kWidth;
    setup.modeHeight = setup.renderHeight = kHeight;
    setup.antiAliasing = 8;
    ASSERT_TRUE(SetupD3D12SwapChainForScreen(m_Window, setup));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    IDXGISwapChain3* made = swapChain.GetSwapChain();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(swapChain.GetSampleCount(), 4u);
    setup.antiAliasing = 1;
    // The sample count can change without a new swap chain because the multisampled textures
    // belong to the eyes, while the back buffers have one sample.
    ASSERT_TRUE(SetupD3D12SwapChainForScreen(m_Window, setup));
    EXPECT_EQ(swapChain.GetSwapChain(), made) << "made on the first pass only";
    EXPECT_EQ(swapChain.GetSampleCount(), 1u);
    ResizeD3D12SwapChainForScreen(kWidth, kHeight * 2);
    D3D12_RESOURCE_DESC desc = {};
    swapChain.GetBackBuffer(0)->GetDesc(&desc);
    EXPECT_EQ(desc.Height, kHeight * 2);
}

TEST_F(D3D12SwapChainTest, AFailedPresentIsLoggedAndKeepsTheBackBufferIndex)
{
    D3D12SwapChainSettings settings;
    settings.modeWidth = settings.renderWidth = kWidth;
    settings.modeHeight = settings.renderHeight = kHeight;
    settings.vSyncCount = 5; // beyond what a present takes
    int outputs[4];
    ASSERT_TRUE(SetupD3D12SwapChain(m_Window, settings, outputs));
    D3D12SwapChain& swapChain = m_Device->GetSwapChain();
    UINT index = swapChain.GetCurrentIndex();
    ID3D12Resource* holder = swapChain.GetColorSurface(0).resource;
    ConsoleCapture console;
    m_Device->PresentFrame();
    // DXGI takes a sync interval of 0 to 4, so 5 is refused with DXGI_ERROR_INVALID_CALL, the
    // 887a0001 in the message.
    EXPECT_EQ(console.Finish(), "d3d12: swapchain present failed (887a0001).\n");
    // Nothing was presented, so the same buffer stays current and the next frame draws into it
    // again.
    EXPECT_EQ(swapChain.GetCurrentIndex(), index);
    EXPECT_EQ(swapChain.GetColorSurface(0).resource, holder);
    // The fence is signalled even so; otherwise a later wait for this frame would never end.
    EXPECT_EQ(m_Device->GetFrameFence().GetLastSignalled(), 1u) << "the frame still ends";
}
