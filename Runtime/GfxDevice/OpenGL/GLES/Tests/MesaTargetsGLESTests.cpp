// Render surfaces and targets of the GLES/core device on Mesa through EGL,
// by the GfxDevice operations only: a cleared surface read back, a
// multisampled target resolved by blit, and the back buffer cleared within
// a frame. EGL must start: these tests fail, they never skip, when it does
// not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Clears render surfaces through the device and checks the pixels read back, against a screen that
// the hooks report as 32 x 24. Color creates a surface and records it for teardown, Target makes
// it current, and Clear and ReadbackImage then work on whichever target is current. ExpectAll
// judges the image. A test must therefore set the target before it clears or reads, and set it
// again to look at another surface.
bool ScreenOf32x24(int& width, int& height)
{
    width = 32;
    height = 24;
    return true;
}

class MesaTargetsGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device);
    }
    void TearDown() override
    {
        // Surfaces are destroyed while the device lives. A handle that a test has already
        // destroyed is no longer valid and is passed over. If SetUp failed, the test body never
        // ran and the list is empty.
        for (RenderSurfaceHandle& surface : m_Surfaces)
            if (surface.IsValid())
                m_Device->DestroyRenderSurface(surface);
        DestroyMesaDeviceGLES(m_Device);
    }
    RenderSurfaceHandle Color(int width, int height, int samples, bool texture)
    {
        // An id of 0 asks for a surface without a texture behind it; otherwise a texture id is
        // allocated first.
        TextureID id = 0;
        if (texture)
            m_Device->AllocTextureID(&id);
        m_Surfaces.emplace_back();
        m_Device->CreateRenderColorSurface(&m_Surfaces.back(), id, width, height, samples, 1, kTexDim2D, RenderTextureFormat(0), 0);
        // Returned by value, since the next emplace_back may move the vector's elements. The copy
        // does not change when the stored handle is reset.
        return m_Surfaces.back();
    }
    void Target(RenderSurfaceHandle color)
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
    }
    // Every pixel of the image within 1 of expected.
    static void ExpectAll(const ImageReference& image, const std::vector<int>& expected)
    {
        // Counts the channels that are off but prints the first four: a fully wrong 16 x 16 image
        // gives four lines and a final count of 1024. The tolerance absorbs rounding, as 0.5 * 255
        // is 127.5.
        int wrong = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                for (int c = 0; c < 4; ++c)
                    if (std::abs(image.GetRowPtr(y)[x * 4 + c] - expected[c]) > 1 && wrong++ < 4)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << int(image.GetRowPtr(y)[x * 4 + c]);
        EXPECT_EQ(wrong, 0);
    }

    GfxDeviceGLES* m_Device = nullptr;
    std::vector<RenderSurfaceHandle> m_Surfaces;
    // Constructed with the fixture, before SetUp runs, so the screen size is in place when the
    // device is created.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> m_Hooks{[](GfxDeviceHooks& h) { h.screenSize = &ScreenOf32x24; }};
};

TEST_F(MesaTargetsGLES, ClearedSurfaceReadsBackThroughTheDevice)
{
    for (bool texture : {false, true})
    {
        SCOPED_TRACE(texture ? "texture" : "renderbuffer");
        RenderSurfaceHandle surface = Color(16, 16, 1, texture);
        Target(surface);
        const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
        Image image(16, 16, kTexFormatRGBA32);
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 16, 16, 0, 0));
        ExpectAll(image, {255, 128, 64, 255});
        uint8_t screenshot[16 * 16 * 4];
        ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 16, 16, screenshot));
        // Both calls read the same surface, so they must agree exactly, row order included; no
        // tolerance applies here.
        EXPECT_EQ(0, std::memcmp(screenshot, image.GetImageData(), sizeof(screenshot)));
    }
}

TEST_F(MesaTargetsGLES, MultisampledTargetResolvesByBlit)
{
    ASSERT_TRUE(m_Device->GetCapsGLES().hasMultisample);
    RenderSurfaceHandle samples = Color(16, 16, 4, false);
    // With a single sample the resolve below would prove nothing, so the count the surface really
    // got is checked.
    ASSERT_EQ(samples.object->samples, 4);
    RenderSurfaceHandle single = Color(16, 16, 1, true);
    Target(samples);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    m_Device->Clear(kGfxClearColor, color, 1.0f, 0);

    // Read straight from the multisampled target: resolved on the way.
    Image direct(16, 16, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(direct, 0, 0, 16, 16, 0, 0));
    ExpectAll(direct, {64, 128, 191, 255});

    // The single-sampled surface is never cleared, so the expected colour can reach it through
    // this resolve alone. It then becomes the target because the read-back takes the current one.
    m_Device->ResolveColorSurface(samples, single);
    Target(single);
    Image resolved(16, 16, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(resolved, 0, 0, 16, 16, 0, 0));
    ExpectAll(resolved, {64, 128, 191, 255});
}

TEST_F(MesaTargetsGLES, FrameClearsTheBackBufferAndDestroyingATargetFallsBack)
{
    // Headless, the engine's offscreen framebuffer is the back buffer.
    OffscreenFramebuffer offscreen;
    ASSERT_TRUE(CreateOffscreenFramebuffer(offscreen, 32, 24, 0, false));
    // Activated after the offscreen framebuffer exists; the next line makes sure the device took
    // it as its default.
    m_Device->SetActiveContext(GraphicsContextKey(GetMasterGraphicsContext()->hglrc));
    ASSERT_EQ(m_Device->GetFrameBufferGLES()->DefaultFramebuffer(), offscreen.framebuffer);
    // At 8 x 8 its width differs from the back buffer's 32, which lets the width check below tell
    // the two apart.
    RenderSurfaceHandle surface = Color(8, 8, 1, true);
    m_Device->BeginFrame();
    Target(surface);
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);

    // The target goes while still set: the back buffer is current again.
    ConsoleCapture capture;
    // Destroyed through the stored handle, so that this one is reset and TearDown skips it. The
    // local copy named surface is not used afterwards.
    m_Device->DestroyRenderSurface(m_Surfaces.back());
    capture.Finish();
    EXPECT_FALSE(m_Surfaces.back().IsValid());
    RenderSurfaceHandle current;
    m_Device->GetActiveRenderColorSurface(&current, 0);
    RenderSurfaceHandle back;
    m_Device->GetBackBufferColorSurface(&back);
    EXPECT_TRUE(current == back);
    EXPECT_EQ(32, m_Device->GetCurrentTargetWidth());

    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Green differs from the red put into the destroyed target, and the read-back spans the full
    // 32 x 24 back buffer.
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, green, 1.0f, 0);
    Image image(32, 24, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 32, 24, 0, 0));
    ExpectAll(image, {0, 255, 0, 255});
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    DestroyOffscreenFramebuffer(offscreen);
}
} // namespace
