// The device's render-target operations on the recording GL (the master
// context is a real EGL one): an unchanged target set keeps the viewport,
// a full clear on a PowerVR GPU replaces the discard clear of the frame,
// eager binding, sRGB writes tied to sRGB targets, the depth resolve and the
// blend barrier.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeDeviceGLESTest.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Each test builds a device over the fake GL through Create, drives its target calls and then
// compares the recorded GL calls or the state the device reports. The fake's strings, integers and
// extensions have to be filled before the device exists, because the capabilities are taken from
// them. Tests that loop over several setups delete the device and null the pointer at the end of
// each round, so the next Create starts from nothing. Calls made while preparing are dropped with
// ClearCalls, which leaves just the step under test in the record.
bool ScreenOf64x48(int& width, int& height)
{
    width = 64;
    height = 48;
    return true;
}

class DeviceTargetsGLES : public FakeDeviceGLESTest
{
protected:
    // The renderer string and the sample limit go in before CreateDevice; set afterwards they
    // would come too late for the capability detection, which turns a "PowerVR" renderer into
    // isPowerVROrMali.
    void Create(const char* renderer)
    {
        fake.strings[GL_RENDERER] = renderer;
        fake.integers[GL_MAX_SAMPLES] = 4;
        CreateDevice();
    }
    // Value initialisation leaves the depth handle unset and would leave cubemapFace at 0, so the
    // -1 has to be written explicitly.
    GfxRenderTargetSetup SetupOf(RenderSurfaceHandle color)
    {
        GfxRenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        return setup;
    }
    // As a member with an initialiser the override is in place before any test body calls Create.
    // The clear test relies on this size: a 64x48 viewport covers the whole screen and a 32x48 one
    // covers half.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> hooks{[](GfxDeviceHooks& h) { h.screenSize = &ScreenOf64x48; }};
};

TEST_F(DeviceTargetsGLES, TheSameTargetSetTwiceKeepsTheViewport)
{
    Create("Renderer");
    RenderSurfaceHandle surface;
    device->CreateRenderColorSurface(&surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
    device->SetRenderTargets(SetupOf(surface));
    RectT<int> viewport;
    EXPECT_EQ(*device->GetViewport(&viewport), RectT<int>(0, 0, 16, 8));
    // A viewport other than the full surface shows whether the second SetRenderTargets resets it:
    // a reset would bring back (0, 0, 16, 8).
    device->SetViewport(RectT<int>(2, 2, 4, 4));
    device->SetRenderTargets(SetupOf(surface));
    EXPECT_EQ(*device->GetViewport(&viewport), RectT<int>(2, 2, 4, 4));
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(fake.CountOf("glViewport"), 0u) << "nothing drawn yet";
    // The handle is passed by reference and comes back invalid.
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
    // On PowerVR the full viewport gives one clear, since the requested clear stands in for the
    // discard clear. The half viewport gives two, since the other half would otherwise miss its
    // discard clear.
    const Row rows[] = {
        {"PowerVR Rogue GE8320", RectT<int>(0, 0, 64, 48), 1},
        {"PowerVR Rogue GE8320", RectT<int>(0, 0, 32, 48), 2}, // a part: the discard clear stays
        {"Renderer", RectT<int>(0, 0, 64, 48), 1},             // no quirk: no discard clear at all
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.renderer) + " " + std::to_string(row.viewport.width));
        Create(row.renderer);
        // Without this the rows would prove nothing: an unrecognised renderer also yields a single
        // clear.
        ASSERT_EQ(device->GetCapsGLES().isPowerVROrMali, std::string(row.renderer) != "Renderer");
        // Bound elsewhere first, so the frame's target is really switched to.
        RenderSurfaceHandle surface;
        device->CreateRenderColorSurface(&surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        device->SetRenderTargets(SetupOf(surface));
        // Setting targets alone may bind nothing yet; the draw preparation makes the surface GL's
        // current target before the frame begins.
        device->BeforeDrawCall();
        device->BeginFrame();
        device->SetViewport(row.viewport);
        // Dropping the earlier calls here means the count holds what Clear sends, including a
        // discard clear that was still pending from BeginFrame.
        fake.ClearCalls();
        const float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        device->Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
        EXPECT_EQ(fake.CountOf("glClear"), row.clears);
        device->EndFrame();
        device->DestroyRenderSurface(surface);
        // The device is deleted inside the loop because the next row needs other capabilities; the
        // null keeps a dangling pointer out of the fixture.
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
}

TEST_F(DeviceTargetsGLES, EagerBindingBindsWhenTargetsAreSet)
{
    for (const bool eager : {false, true})
    {
        SCOPED_TRACE(eager ? "eager" : "lazy");
        Create("Renderer");
        // Overridden after creation, because the plain renderer string is the same in both rounds
        // and the flag is the one difference between them.
        device->GetCapsGLESForUpdate().requiresEagerTargetBinding = eager;
        RenderSurfaceHandle surface;
        device->CreateRenderColorSurface(&surface, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        // The framebuffer is made (and the binding restored) the first time.
        device->SetRenderTargets(SetupOf(surface));
        device->BeforeDrawCall();
        // Moves GL away from the surface, draw preparation included, so that setting it again
        // below is a real change and needs a bind.
        device->SetRenderTargets(SetupOf(RenderSurfaceHandle(nullptr)));
        device->BeforeDrawCall();
        fake.ClearCalls();
        device->SetRenderTargets(SetupOf(surface));
        // Eager mode binds inside SetRenderTargets. Lazy mode records nothing until
        // BeforeDrawCall, and the total after that call is 1 in both modes, so the eager bind
        // isn't repeated.
        EXPECT_EQ(fake.CountOf("glBindFramebuffer"), eager ? 1u : 0u);
        device->BeforeDrawCall();
        EXPECT_EQ(fake.CountOf("glBindFramebuffer"), 1u) << "bound once either way";
        ConsoleCapture capture; // destroying the current target warns
        device->DestroyRenderSurface(surface);
        capture.Finish();
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
}

TEST_F(DeviceTargetsGLES, SRGBWritesTiedToSRGBTargets)
{
    // GL_FRAMEBUFFER_SRGB switches as targets change, with sRGB writes requested throughout.
    const std::string on = "glEnable(0x8DB9)", off = "glDisable(0x8DB9)";
    for (const bool tied : {true, false})
    {
        SCOPED_TRACE(tied ? "tied" : "free");
        Create("Renderer");
        ASSERT_TRUE(device->GetCapsGLES().hasSRGBWriteControl);
        device->GetCapsGLESForUpdate().sRGBWriteNeedsSRGBTarget = tied;
        RenderSurfaceHandle linear, encoded;
        device->CreateRenderColorSurface(&linear, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        device->CreateRenderColorSurface(&encoded, 0, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), kSurfaceCreateSRGB);
        // Requested before the first target is set, so the switches collected below come from
        // target changes and not from new requests.
        device->SetSRGBWrite(true);
        std::vector<std::string> sent;
        // Tied, the linear surface sends off, the encoded one on, the linear one off again, and
        // the back buffer after the loop on. Going back to linear proves that the switch works in
        // both directions.
        const RenderSurfaceHandle order[] = {linear, encoded, linear};
        for (const RenderSurfaceHandle& target : order)
        {
            fake.ClearCalls();
            device->SetRenderTargets(SetupOf(target));
            // Filtering the full call list keeps enables and disables in their relative order,
            // which separate CallsOf lists would lose.
            for (const std::string& call : fake.Calls())
                if (call == on || call == off)
                    sent.push_back(call);
        }
        fake.ClearCalls();
        GfxRenderTargetSetup back{};
        back.color[0] = RenderSurfaceHandle(nullptr);
        device->GetBackBufferColorSurface(&back.color[0]);
        device->GetBackBufferDepthSurface(&back.depth);
        back.colorCount = 1;
        back.cubemapFace = -1;
        device->SetRenderTargets(back);
        for (const std::string& call : fake.Calls())
            if (call == on || call == off)
                sent.push_back(call);
        // The free case expects an empty list because its single enable went out with
        // SetSRGBWrite, before the first ClearCalls.
        EXPECT_EQ(sent, tied ? (std::vector<std::string>{off, on, off, on}) : std::vector<std::string>{}) << "the back buffer takes them";
        EXPECT_TRUE(device->GetSRGBWrite()) << "on again over the back buffer";
        device->DestroyRenderSurface(linear);
        device->DestroyRenderSurface(encoded);
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
}

TEST_F(DeviceTargetsGLES, DepthResolvesIntoTheDepthTextureByBlit)
{
    Create("Renderer");
    TextureID colorTexture, depthTexture;
    device->AllocTextureID(&colorTexture);
    device->AllocTextureID(&depthTexture);
    RenderSurfaceHandle color, depth;
    device->CreateRenderColorSurface(&color, colorTexture, 16, 8, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
    device->CreateRenderDepthSurface(&depth, depthTexture, 16, 8, 1, kTexDim2D, DepthBufferFormat(2), 0);
    device->SetRenderTargets(SetupOf(color));
    fake.ClearCalls();
    device->ResolveDepthIntoTexture(color, color);
    EXPECT_TRUE(fake.Calls().empty()) << "a colour surface takes no depth";

    device->ResolveDepthIntoTexture(color, depth);
    // The blit may go through the named or the bound entry point, depending on direct state
    // access. Both lists are joined, so exactly one blit must exist in total.
    std::vector<std::string> blits = fake.CallsOf("glBlitNamedFramebuffer");
    const std::vector<std::string> plain = fake.CallsOf("glBlitFramebuffer");
    blits.insert(blits.end(), plain.begin(), plain.end());
    ASSERT_EQ(blits.size(), 1u);
    // Searching for the tail of the call skips the framebuffer names that lead the named form.
    // Source and destination are both the full 16x8; 0x100 is the depth bit and 0x2600 is
    // GL_NEAREST.
    EXPECT_NE(blits[0].find("0, 0, 16, 8, 0, 0, 16, 8, 0x100, 0x2600)"), std::string::npos) << blits[0] << ": depth only, nearest";
    device->SetRenderTargets(SetupOf(RenderSurfaceHandle(nullptr)));
    ConsoleCapture capture;
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    capture.Finish();
}

TEST_F(DeviceTargetsGLES, BlendBarrierOnlyWhereAdvancedBlendingIsNotCoherent)
{
    struct Row
    {
        std::vector<std::string> extensions;
        size_t barriers;
    };
    // Advanced blending without the coherent extension needs a barrier between overlapping draws.
    // The coherent extension makes GL order them itself, so its row expects none.
    const Row rows[] = {
        {{}, 0},
        {{"GL_KHR_blend_equation_advanced"}, 1},
        {{"GL_KHR_blend_equation_advanced", "GL_KHR_blend_equation_advanced_coherent"}, 0},
        {{"GL_NV_blend_equation_advanced"}, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.extensions.empty() ? std::string("none") : row.extensions.back());
        fake.extensions = row.extensions;
        Create("Renderer");
        device->BlendBarrier();
        // Adding both counts accepts either vendor's entry point but still fails if both are
        // called.
        EXPECT_EQ(fake.CountOf("glBlendBarrierKHR") + fake.CountOf("glBlendBarrierNV"), row.barriers);
        VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
    }
}
} // namespace
