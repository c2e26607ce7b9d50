// The device's render-target operations on the recording GL (the master
// context is a real EGL one): an unchanged target set keeps the viewport,
// and a full clear on a PowerVR GPU replaces the discard clear of the frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
bool ScreenOf64x48(int& width, int& height)
{
    width = 64;
    height = 48;
    return true;
}

class DeviceTargetsGLES : public testing::Test
{
protected:
    void Create(const char* renderer)
    {
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        fake.strings[GL_VENDOR] = "Vendor";
        fake.strings[GL_RENDERER] = renderer;
        fake.strings[GL_VERSION] = "4.5 Driver";
        fake.integers[GL_MAJOR_VERSION] = 4;
        fake.integers[GL_MINOR_VERSION] = 5;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_SAMPLES] = 4;
        ConsoleCapture capture;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        capture.Finish();
        ASSERT_NE(device, nullptr);
        device->GetDeviceState();
        fake.ClearCalls();
    }
    void TearDown() override
    {
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }
    GfxRenderTargetSetup SetupOf(RenderSurfaceHandle color)
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        return setup;
    }
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) { h.screenSize = &ScreenOf64x48; }};
    FakeGL fake;
    GfxDeviceGLES* device = nullptr;
};

TEST_F(DeviceTargetsGLES, TheSameTargetSetTwiceKeepsTheViewport)
{
    Create("Renderer");
    RenderSurfaceHandle surface;
    device->CreateRenderColorSurface(&surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
    device->SetRenderTargets(SetupOf(surface));
    RectT<int> viewport;
    EXPECT_EQ(*device->GetViewport(&viewport), RectT<int>(0, 0, 16, 8));
    device->SetViewport(RectT<int>(2, 2, 4, 4));
    device->SetRenderTargets(SetupOf(surface));
    EXPECT_EQ(*device->GetViewport(&viewport), RectT<int>(2, 2, 4, 4));
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(fake.CountOf("glViewport"), 0u) << "nothing drawn yet";
    device->DestroyRenderSurface(surface);
    EXPECT_FALSE(surface.IsValid());
}

TEST_F(DeviceTargetsGLES, AFullClearReplacesTheDiscardClearOnPowerVR)
{
    struct Row
    {
        const char* renderer;
        RectT<int> viewport;
        size_t clears;
    };
    const Row rows[] = {
        {"PowerVR Rogue GE8320", RectT<int>(0, 0, 64, 48), 1},
        {"PowerVR Rogue GE8320", RectT<int>(0, 0, 32, 48), 2}, // a part: the discard clear stays
        {"Renderer", RectT<int>(0, 0, 64, 48), 1},             // no quirk: no discard clear at all
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.renderer) + " " + std::to_string(row.viewport.width));
        Create(row.renderer);
        ASSERT_EQ(device->GetCapsGLES().isPowerVROrMali, std::string(row.renderer) != "Renderer");
        // Bound elsewhere first, so the frame's target is really switched to.
        RenderSurfaceHandle surface;
        device->CreateRenderColorSurface(&surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        device->SetRenderTargets(SetupOf(surface));
        device->BeforeDrawCall();
        device->BeginFrame();
        device->SetViewport(row.viewport);
        fake.ClearCalls();
        const float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        device->Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
        EXPECT_EQ(fake.CountOf("glClear"), row.clears);
        device->EndFrame();
        device->DestroyRenderSurface(surface);
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
}
} // namespace
