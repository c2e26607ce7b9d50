// The Direct3D 9 device behind the threaded client: made on the main
// thread, its context handed to the render thread, which clears and presents
// the frames the main thread records, and makes the programs and textures
// the main thread asks for; the main thread takes it back to read them.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// The window, the device and the system-memory copy share this size; GetRenderTargetData needs
// source and copy to match.
constexpr int kScreenSize = 32;
// CreateOnScreenWindow takes just the reference flag, so the window reaches it through this
// global. Each test sets it before InitializeGfxDevice and clears it once the device is gone.
HWND g_ScreenWindow = nullptr;

GfxDevice* CreateOnScreenWindow(bool reference)
{
    return CreateD3D9GfxDeviceForWindow(reference, g_ScreenWindow, kScreenSize, kScreenSize);
}
} // namespace

TEST(D3D9Threaded, TheRenderThreadClearsAndPresentsWhatTheMainThreadRecords)
{
    // Saved here and written back at the end, so that the caps of this test's device do not stay
    // behind for later tests.
    const GraphicsCaps caps = gGraphicsCaps;
    g_ScreenWindow = CreateD3DTestWindow(u"D3D9ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    GfxDeviceSelectionSources sources;
    // Answers yes to exactly two option names. With the fixed processor count and the empty API
    // list, the choice of device does not depend on the machine or its command line.
    sources.hasOption = [](std::string_view name) { return name == "force-d3d9" || name == "force-gfx-mt"; };
    sources.processorCount = [] { return 2; };
    sources.graphicsAPIs = [](std::vector<int32_t>& out) {
        out.clear();
        return true;
    };
    SetGfxDeviceSelectionSourcesForTests(sources);
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D9 = &CreateOnScreenWindow; }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    // The captured text is taken before the assertion, so that a failed start prints what the
    // device wrote.
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(int(device.GetRenderer()), 1);
    // Two objects exist at this point: the one GetGfxDevice returns, which is not a GfxDeviceD3D9,
    // and the real device that GetRunning finds behind it.
    EXPECT_EQ(dynamic_cast<GfxDeviceD3D9*>(&device), nullptr) << "the main thread talks to the client";
    ASSERT_NE(GfxDeviceD3D9::GetRunning(), nullptr);

    constexpr int kFrames = 8;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        // Red climbs by 1/7 a frame, from 0 in frame 0 to 7/7 = 1 in frame 7, so a pixel left from
        // an earlier frame has less red than the final check expects.
        const float colour[4] = {float(frame) / float(kFrames - 1), 0.25f, 0.5f, 1.0f};
        device.BeginFrame();
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
    }
    device.FinishRendering();

    // The main thread takes the device to read the last frame's clear.
    device.AcquireThreadOwnership();
    IDirect3DDevice9* native = GetD3DDevice();
    ASSERT_NE(native, nullptr);
    IDirect3DSurface9* back = GetD3D9BackBufferSurfaces().color;
    IDirect3DSurface9* copy = nullptr;
    // A render target in video memory is not locked directly: its pixels are first copied into a
    // system-memory surface of the same size and format.
    ASSERT_EQ(native->CreateOffscreenPlainSurface(kScreenSize, kScreenSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    EXPECT_EQ(native->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    D3DCOLOR pixel = 0;
    // One pixel is enough, because the clear covers the whole target.
    memcpy(&pixel, locked.pBits, sizeof(pixel));
    copy->UnlockRect();
    copy->Release();
    // Stored as ARGB: alpha 1 is FF, red 1 is FF, green 0.25 * 255 = 63.75 rounds to 0x40 and blue
    // 0.5 * 255 = 127.5 to 0x80.
    EXPECT_EQ(pixel, 0xFFFF4080u);
    EXPECT_LE(GfxDeviceD3D9::GetRunning()->GetPendingFrameQueryCount(), 1);
    // Closes the span opened by AcquireThreadOwnership; the native calls of this test stay between
    // the two.
    device.ReleaseThreadOwnership();

    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    EXPECT_EQ(GfxDeviceD3D9::GetRunning(), nullptr);
    // The window goes after the device that presents into it.
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D9ThreadedScreenClass");
    g_ScreenWindow = nullptr;
    gGraphicsCaps = caps;
}

TEST(D3D9Threaded, ProgramsAndTexturesAskedForOnTheMainThreadAreMadeOnTheRenderThread)
{
    const GraphicsCaps caps = gGraphicsCaps;
    g_ScreenWindow = CreateD3DTestWindow(u"D3D9ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    GfxDeviceSelectionSources sources;
    sources.hasOption = [](std::string_view name) { return name == "force-d3d9" || name == "force-gfx-mt"; };
    sources.processorCount = [] { return 2; };
    sources.graphicsAPIs = [](std::vector<int32_t>& out) {
        out.clear();
        return true;
    };
    SetGfxDeviceSelectionSourcesForTests(sources);
    // This test also compiles shader text, so the vertex and pixel program creators are registered
    // beside the device creator.
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) {
        h.createDeviceD3D9 = &CreateOnScreenWindow;
        h.gpuProgramCreators[kGpuProgramCreatorD3D9Vertex] = &CreateD3D9VertexProgram;
        h.gpuProgramCreators[kGpuProgramCreatorD3D9Pixel] = &CreateD3D9PixelProgram;
    }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();

    // Several rounds, so that the two threads interleave their work.
    constexpr int kRounds = 4;
    // Each round adds a vertex and a pixel program and one texture: eight programs and four
    // textures, with textures[round] belonging to that round.
    std::vector<GpuProgram*> programs;
    std::vector<TextureID> textures;
    for (int round = 0; round < kRounds; ++round)
    {
        CreateGpuProgramOutput vertexOutput, pixelOutput;
        programs.push_back(device.CreateGpuProgram("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", vertexOutput));
        programs.push_back(device.CreateGpuProgram("ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n", pixelOutput));
        TextureID id = 0;
        device.AllocTextureID(&id);
        // Four RGBA texels, 2 x 2 at 4 bytes each. The first red byte is the round number and the
        // array lives for one round, so a texture filled from another round's bytes shows in the
        // check below.
        const uint8_t texels[16] = {uint8_t(round), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        device.UploadTexture2D(id, kTexDim2D, texels, 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), TextureColorSpace(0));
        textures.push_back(id);
        device.BeginFrame();
        const float colour[4] = {0, 0, 0, 1};
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
    }
    device.FinishRendering();

    device.AcquireThreadOwnership();
    for (GpuProgram* program : programs)
    {
        // The pointers are checked as the D3D9 class itself, since only there can the test see
        // that a native shader was made.
        const auto* d3d9 = dynamic_cast<const D3D9Program*>(program);
        ASSERT_NE(d3d9, nullptr);
        EXPECT_FALSE(d3d9->IsFailed());
        EXPECT_NE(d3d9->GetNativeShader(), nullptr);
    }
    for (int round = 0; round < kRounds; ++round)
    {
        const D3D9TextureRecord* record = FindD3D9TextureRecord(textures[size_t(round)]);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->texture, nullptr);
        D3DLOCKED_RECT locked{};
        auto* texture = static_cast<IDirect3DTexture9*>(record->texture);
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // RGBA bytes stored as B, G, R, A.
        EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[2], uint8_t(round));
        texture->UnlockRect(0);
    }
    // Programs belong to the thread that drives the real device: this one now.
    for (GpuProgram* program : programs)
        GfxDeviceD3D9::GetRunning()->DestroyGpuProgram(program);
    // Textures are deleted through the client, so ownership goes back first; the programs above
    // went straight to the real device while this thread held it.
    device.ReleaseThreadOwnership();
    for (TextureID id : textures)
        device.DeleteTexture(id);
    // Lets the recorded deletions run before the device is destroyed.
    device.FinishRendering();

    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    EXPECT_EQ(GfxDeviceD3D9::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D9ThreadedScreenClass");
    g_ScreenWindow = nullptr;
    gGraphicsCaps = caps;
}
