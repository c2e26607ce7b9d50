// The Direct3D 11 device behind the threaded client: made with its swap
// chain on the main thread, handed to the render thread, which clears and
// presents the frames the main thread records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "External/Win32/Window.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestWindow.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DThreadedSelection.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

namespace
{
// Matches the bare switch names, without the leading dash that the argument lists below carry.
// Only these two names answer true, so every other switch asked about through this function reads
// as absent.
bool ForceD3D11Threaded(std::string_view name) { return name == "force-d3d11" || name == "force-gfx-mt"; }

constexpr int kScreenSize = 32;
// A global because the creation hook is a plain function that takes no arguments, so
// CreateWithSwapChain has no other way to receive the window. Each test fills it before
// InitializeGfxDevice and nulls it at the end.
HWND g_ScreenWindow = nullptr;

// Stands in for the device creator through the createDeviceD3D11 hook. A null device is returned
// as it is, with no swap chain attempted. A failed swap chain is recorded with ADD_FAILURE,
// because the ASSERT macros return without a value and so cannot be used in a function that
// returns a pointer.
GfxDevice* CreateWithSwapChain()
{
    GfxDevice* device = CreateD3D11GfxDevice();
    D3D11ScreenSetup setup;
    setup.windowWidth = setup.renderWidth = kScreenSize;
    setup.windowHeight = setup.renderHeight = kScreenSize;
    setup.antiAliasing = 1;
    if (device != nullptr && !SetupD3D11SwapChainForScreen(g_ScreenWindow, setup))
        ADD_FAILURE() << "no swap chain";
    return device;
}
} // namespace

TEST(D3D11Threaded, TheRenderThreadClearsAndPresentsWhatTheMainThreadRecords)
{
    g_ScreenWindow = CreateD3DTestWindow(u"D3D11ThreadedScreenClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    InstallD3D11DeviceModules();
    // Asks for four GPUs, so that the frame index cycles through 0 to 3 and the count of presents
    // can be read back from it. Set before InitializeGfxDevice so that creation sees it.
    SetD3DTestArguments({"-force-multigpu", "4"});
    SetThreadedD3DSelectionSources(&ForceD3D11Threaded);
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D11 = &CreateWithSwapChain; }};
    // Captures what device creation prints. Finish comes before the assertion so that the text can
    // go into the failure message.
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    EXPECT_EQ(int(device.GetRenderer()), 2);
    EXPECT_EQ(dynamic_cast<GfxDeviceD3D11*>(&device), nullptr) << "the main thread talks to the client";

    // Six is deliberately no multiple of four: the index ends at 6 % 4 = 2, whereas a full round
    // would end at 0, the same as an index that never moved.
    constexpr int kFrames = 6;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        RenderSurfaceHandle color, depth;
        device.GetBackBufferColorSurface(&color);
        device.GetBackBufferDepthSurface(&depth);
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubemapFace = -1;
        device.SetRenderTargets(setup);
        // Red rises from 0 to 5/6 over the frames, so each one records a different clear.
        const float colour[4] = {float(frame) / float(kFrames), 0.25f, 0.5f, 1.0f};
        device.Clear(kGfxClearColor, colour, 1.0f, 0);
        device.PresentFrame();
    }
    // Once the render thread has run every frame, the real device's frame
    // index went round once per present.
    device.FinishRendering();
    // GetRunning reaches the real device behind the client. It is read only after FinishRendering,
    // when the render thread is no longer advancing the index.
    ASSERT_NE(GfxDeviceD3D11::GetRunning(), nullptr);
    EXPECT_EQ(GfxDeviceD3D11::GetRunning()->GetCurrentGPUIndex(), kFrames % 4);
    // The device goes before the window, because its swap chain presents into that window.
    // Afterwards the selection sources and arguments are emptied so that the next test starts
    // without them.
    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    SetD3DTestArguments({});
    EXPECT_EQ(GfxDeviceD3D11::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D11ThreadedScreenClass");
    g_ScreenWindow = nullptr;
}

namespace
{
// out[i] = in[i] + 3 i, in 32-bit integers.
constexpr char kThreadedAddIndex[] = "cs_5_0\n"
                                     "dcl_globalFlags refactoringAllowed | enableRawAndStructuredBuffers\n"
                                     "dcl_resource_structured t0, 4\n"
                                     "dcl_uav_structured u0, 4\n"
                                     "dcl_input vThreadID.x\n"
                                     "dcl_temps 1\n"
                                     "dcl_thread_group 8, 1, 1\n"
                                     "ld_structured r0.x, vThreadID.x, l(0), t0.xxxx\n"
                                     "imad r0.x, vThreadID.x, l(3), r0.x\n"
                                     "store_structured u0.x, vThreadID.x, l(0), r0.x\n"
                                     "ret\n";
} // namespace

// The main thread's frames skin a mesh on the GPU and run a compute program
// through the client; the render thread does the work on the real device,
// and each frame's compute result comes back to the main thread.
TEST(D3D11Threaded, GpuSkinningAndComputeFromTheMainThreadsFramesRunOnTheRenderThread)
{
    // The class name differs from the other test's and must be the same one that is given to
    // DestroyD3DTestWindow at the end.
    g_ScreenWindow = CreateD3DTestWindow(u"D3D11ThreadedSkinClass", kScreenSize, kScreenSize);
    ASSERT_NE(g_ScreenWindow, nullptr);
    InstallD3D11DeviceModules();
    SetD3DTestArguments({});
    SetThreadedD3DSelectionSources(&ForceD3D11Threaded);
    HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceD3D11 = &CreateWithSwapChain; }};
    ConsoleCapture console;
    const bool created = InitializeGfxDevice();
    const std::string text = console.Finish();
    ASSERT_TRUE(created) << text;
    GfxDevice& device = GetGfxDevice();
    ASSERT_EQ(dynamic_cast<GfxDeviceD3D11*>(&device), nullptr) << "the main thread talks to the client";

    AssembledD3DShader shader;
    std::string error;
    ASSERT_TRUE(AssembleD3DShader(kThreadedAddIndex, shader, error)) << error;
    ComputeProgramHandle program;
    device.CreateComputeProgram(&program, shader.container.data(), shader.container.size());
    // Sixteen elements make two thread groups of the eight threads the shader declares. The
    // element size of 4 below matches the stride in its two structured declarations.
    constexpr int kCount = 16;
    ComputeBufferID input, output;
    device.AllocComputeBufferID(&input);
    device.AllocComputeBufferID(&output);
    device.CreateComputeBuffer(input, kCount, 4, 0);
    device.CreateComputeBuffer(output, kCount, 4, 0);

    constexpr int kVertices = 8;
    std::vector<float> positions;
    std::vector<int32_t> indices;
    for (int i = 0; i < kVertices; ++i)
    {
        // Each position takes three floats, or 12 bytes, which is the stride later given to
        // SkinOnGPU. The bone indices alternate 0, 1, 0, 1, so half of the vertices follow the
        // bone that moves.
        positions.insert(positions.end(), {float(i), 1.0f, 2.0f});
        indices.push_back(i % 2);
    }
    VertexBuffer* source = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(source, kGfxBufferModeStatic, 0, int(positions.size() * 4), positions.data(), 0);
    VertexBuffer* weights = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(weights, kGfxBufferModeStatic, 0, int(indices.size() * 4), indices.data(), 0);
    VertexBuffer* skinned = device.CreateVertexBuffer();
    // The stream output target gets its size, 8 * 12 = 96 bytes, but no data, since the GPU writes
    // its contents.
    device.UpdateVertexBuffer(skinned, kGfxBufferModeStreamOut, 0, kVertices * 12, nullptr, 0);
    GPUSkinningInfo* info = device.CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);

    constexpr int kFrames = 5;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        Matrix4x4f bones[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        // Bone 1 is shifted further each frame while bone 0 stays at identity, so the skin source
        // data has to be updated for every frame.
        bones[1].Get(0, 3) = float(frame);
        device.UpdateSkinSourceData(info, bones, 2);
        device.SkinOnGPU(VertexStreamSource{source, 12}, weights, info, skinned, kVertices, 1, 1, true);

        std::vector<int32_t> values(kCount);
        // The inputs depend on the frame, so a result left over from an earlier frame fails. In
        // frame 2, element 5 goes in as 205 and comes out as 205 + 3 * 5 = 220, which is 200 + 4 *
        // 5.
        for (int i = 0; i < kCount; ++i)
            values[i] = frame * 100 + i;
        device.SetComputeBufferData(input, values.data(), values.size() * 4);
        // Every list as the compute shader passes them, with its values.
        const int inputSlot = 0, outputSlot = 0;
        const TextureID noTexture = 0;
        const uint64_t inputValue = 0, outputPair = 0;
        const uint32_t outputValue = 0;
        device.UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &input, &inputSlot, &inputValue, 1, &output, &noTexture,
                                      &outputValue, &outputSlot, &outputPair);
        device.DispatchComputeProgram(program, kCount / 8, 1, 1);
        // No expected value is negative, so an element the readback leaves unwritten still holds
        // -1 and fails.
        std::vector<int32_t> result(kCount, -1);
        // The values are compared straight away, so this call must not return before the render
        // thread has run the dispatch and delivered its output.
        device.GetComputeBufferData(output, result.data(), result.size() * 4);
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(result[i], frame * 100 + 4 * i) << "frame " << frame << ", element " << i;
        device.PresentFrame();
    }
    device.FinishRendering();
    ASSERT_NE(GfxDeviceD3D11::GetRunning(), nullptr);
    // Five frames of skinning with the same info and buffers leave one cached set, so the set is
    // reused and not added once per frame.
    EXPECT_EQ(GfxDeviceD3D11::GetRunning()->GetSkinningCache().sets.size(), 1u);
    EXPECT_FALSE(GfxDeviceD3D11::GetRunning()->GetSkinningCache().active);

    // Everything made through the client is released while the device still exists, before
    // DestroyGfxDevice.
    device.DeleteGPUSkinningInfo(info);
    for (VertexBuffer* buffer : {source, weights, skinned})
        device.DeleteVertexBuffer(buffer);
    device.DestroyComputeBuffer(input);
    device.DestroyComputeBuffer(output);
    device.DestroyComputeProgram(program);
    DestroyGfxDevice();
    SetGfxDeviceSelectionSourcesForTests({});
    SetD3DTestArguments({});
    EXPECT_EQ(GfxDeviceD3D11::GetRunning(), nullptr);
    DestroyD3DTestWindow(g_ScreenWindow, u"D3D11ThreadedSkinClass");
    g_ScreenWindow = nullptr;
}
