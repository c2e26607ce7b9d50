// The swap chain's decisions: sample counts against a mask, intermediate
// and scaled surfaces, and the two descriptions.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"

// The count steps down until its bit is set in the mask, and 1 is always the floor. It never goes
// up: asking for 3 when 2 and 4 are allowed gives 2.
TEST(D3D11SwapChain, SampleCountStepsDownByOneAgainstTheMask)
{
    struct Case
    {
        int requested;
        // Bit n set means that n samples are allowed, so 1u << 4 allows four. A request of 8
        // passes 7, 6 and 5 before it stops at 4. One sample needs no bit: a mask of 0 still gives
        // 1.
        uint32_t mask;
        int samples;
    };
    // A full mask gives 31 for a request of 64, because the count is held to 32 and a 32-bit mask
    // has no bit for 32.
    const Case cases[] = {
        {8, 1u << 4, 4},
        {3, 1u << 2 | 1u << 4, 2},
        {4, 1u << 4, 4},
        {1, 1u << 4, 1},
        {0, 1u << 4, 1},
        {2, 0, 1},
        // Counts above 31 are held to 32 and never shift past the mask.
        {64, 1u << 4, 4},
        {64, ~0u, 31},
        {1000, 1u << 8, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepD3D11SwapChainSampleCount(c.requested, c.mask), c.samples) << c.requested << " " << c.mask;
}

// An intermediate surface is needed when the render size differs from the window, or when stereo
// is combined with several samples. The swap chain itself then has one sample. Stereo alone, or
// samples alone, draw straight to the back buffer.
TEST(D3D11SwapChain, IntermediateSurfacesForStereoWithSamplesOrAnotherRenderSize)
{
    struct Case
    {
        int renderWidth;
        bool stereo;
        int samples;
        D3D11SwapChainLayout layout;
    };
    const Case cases[] = {
        {640, false, 4, {false, false, 4}}, {640, true, 4, {false, true, 1}}, {640, true, 1, {false, false, 1}},
        {320, false, 4, {true, true, 1}},   {320, false, 1, {true, true, 1}},
    };
    for (const Case& c : cases)
    {
        // Only the width varies. A render width of 320 against 640 is enough to count as scaled,
        // even though the heights match.
        const D3D11SwapChainLayout layout = ChooseD3D11SwapChainLayout(640, 480, c.renderWidth, 480, c.stereo, c.samples);
        SCOPED_TRACE(testing::Message() << c.renderWidth << " " << c.stereo << " " << c.samples);
        EXPECT_EQ(layout.scaled, c.layout.scaled);
        EXPECT_EQ(layout.intermediate, c.layout.intermediate);
        EXPECT_EQ(layout.swapChainSamples, c.layout.swapChainSamples);
    }
}

TEST(D3D11SwapChain, TheDescriptionsAsTheDeviceMakesThem)
{
    // An invented handle is enough, as it is only carried into the description and compared there;
    // no swap chain is created.
    HWND window = reinterpret_cast<HWND>(0x1234);
    const DXGI_SWAP_CHAIN_DESC desc = BuildD3D11SwapChainDesc(800, 600, DXGI_FORMAT_R8G8B8A8_UNORM, 60,
                                                              DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH, window, 4, D3D_FEATURE_LEVEL_10_0);
    EXPECT_EQ(desc.BufferDesc.Width, 800u);
    EXPECT_EQ(desc.BufferDesc.Height, 600u);
    EXPECT_EQ(desc.BufferDesc.RefreshRate.Numerator, 60u);
    EXPECT_EQ(desc.BufferDesc.RefreshRate.Denominator, 1u);
    EXPECT_EQ(desc.SampleDesc.Count, 4u);
    EXPECT_EQ(desc.SampleDesc.Quality, 0u);
    EXPECT_EQ(desc.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT);
    EXPECT_EQ(desc.BufferCount, 1u);
    EXPECT_EQ(desc.OutputWindow, window);
    EXPECT_EQ(desc.Windowed, TRUE);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_DISCARD);
    EXPECT_EQ(desc.Flags, UINT(DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH));
    // Below 10.0 the buffers are not sampled.
    EXPECT_EQ(BuildD3D11SwapChainDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, 60, 0, window, 1, D3D_FEATURE_LEVEL_9_3).BufferUsage,
              DXGI_USAGE_RENDER_TARGET_OUTPUT);

    // Stereo needs the flip model, and flip-model swap chains need at least two buffers, so the
    // swap effect and the buffer count have to change together.
    for (bool stereo : {false, true})
    {
        DXGI_SWAP_CHAIN_DESC1 desc1 = {};
        DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen = {};
        BuildD3D11SwapChainDesc1(800, 600, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 75, DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH, 1, stereo,
                                 D3D_FEATURE_LEVEL_11_0, desc1, fullscreen);
        SCOPED_TRACE(stereo);
        EXPECT_EQ(desc1.Width, 800u);
        EXPECT_EQ(desc1.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
        EXPECT_EQ(desc1.Stereo, stereo ? TRUE : FALSE);
        EXPECT_EQ(desc1.BufferCount, stereo ? 2u : 1u);
        EXPECT_EQ(desc1.SwapEffect, stereo ? DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL : DXGI_SWAP_EFFECT_DISCARD);
        EXPECT_EQ(desc1.Scaling, DXGI_SCALING_STRETCH);
        EXPECT_EQ(desc1.BufferUsage, DXGI_USAGE_RENDER_TARGET_OUTPUT | DXGI_USAGE_SHADER_INPUT);
        EXPECT_EQ(fullscreen.RefreshRate.Numerator, 75u);
        EXPECT_EQ(fullscreen.RefreshRate.Denominator, 1u);
        EXPECT_EQ(fullscreen.Windowed, TRUE);
    }
}

// The render target view follows the back buffer, which is an array with one slice per eye in
// stereo. The shader view follows the surface that is sampled, so the two can differ in dimension.
TEST(D3D11SwapChain, BackBufferViewsForOneEyeTwoEyesAndSamples)
{
    struct Case
    {
        int eye, eyeCount, samples;
        bool intermediate;
        D3D11_RTV_DIMENSION rtv;
        D3D11_SRV_DIMENSION srv;
        // The eye's array slice. It is only compared for array views, so the other rows hold 0.
        UINT slice;
    };
    const Case cases[] = {
        {0, 1, 1, false, D3D11_RTV_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURE2D, 0},
        {0, 1, 4, false, D3D11_RTV_DIMENSION_TEXTURE2DMS, D3D11_SRV_DIMENSION_TEXTURE2DMS, 0},
        {1, 2, 1, false, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 1},
        // Two eyes with their own surfaces: the shader view is of the eye's surface.
        {1, 2, 4, true, D3D11_RTV_DIMENSION_TEXTURE2DARRAY, D3D11_SRV_DIMENSION_TEXTURE2DMS, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.eye << "/" << c.eyeCount << " x" << c.samples << " " << c.intermediate);
        // The last argument chooses between the sRGB and the plain format; both are checked for
        // each case.
        const D3D11_RENDER_TARGET_VIEW_DESC rtv = BuildD3D11BackBufferRTVDesc(c.eye, c.eyeCount, c.samples, true);
        EXPECT_EQ(rtv.ViewDimension, c.rtv);
        EXPECT_EQ(rtv.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
        // The view description holds its dimensions in a union, so only the member that matches
        // ViewDimension may be read.
        if (c.rtv == D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
        {
            EXPECT_EQ(rtv.Texture2DArray.FirstArraySlice, c.slice);
            // One slice per view keeps a clear or draw for one eye out of the other eye's image.
            EXPECT_EQ(rtv.Texture2DArray.ArraySize, 1u);
        }
        EXPECT_EQ(BuildD3D11BackBufferRTVDesc(c.eye, c.eyeCount, c.samples, false).Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        const D3D11_SHADER_RESOURCE_VIEW_DESC srv =
            BuildD3D11BackBufferSRVDesc(c.eye, c.eyeCount, c.intermediate, c.samples, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(srv.ViewDimension, c.srv);
        if (c.srv == D3D11_SRV_DIMENSION_TEXTURE2DARRAY)
        {
            EXPECT_EQ(srv.Texture2DArray.FirstArraySlice, c.slice);
            EXPECT_EQ(srv.Texture2DArray.MipLevels, 1u);
        }
        else if (c.srv == D3D11_SRV_DIMENSION_TEXTURE2D)
        {
            EXPECT_EQ(srv.Texture2D.MipLevels, 1u);
        }
    }
}
