// The Direct3D 12 layer on Vulkan's software driver: the module's entry
// points, clears and draws read back through a read-back heap, fences with
// the layer's events, root signatures, and a machine without a driver.
// Without a working driver these tests fail; they never skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Descs.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "External/D3D12/TestSupport/D3D12TestPrograms.h"
#include "External/Win32/Handles.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "TestSupport/ChildProcess.h"

namespace
{
// Long enough for a loaded machine under the sanitizers; the per-test
// timeout ends a hang.
constexpr DWORD kGpuWaitMilliseconds = 60000;

// The target is 8 x 8, so ExecuteAndRead returns 64 values and pixel (x, y) sits at index y * 8 +
// x.
constexpr UINT kSize = 8;
// A texture row copied into a buffer must start on a 256-byte boundary. A row here holds 8 * 4 =
// 32 bytes of pixels, so the remaining 224 bytes are padding that the read loop has to step over.
constexpr UINT kRowPitch = 256; // D3D12_TEXTURE_DATA_PITCH_ALIGNMENT

// A device, its queue, one list and a render target with a read-back buffer.
class D3D12LayerDevice : public ::testing::Test
{
protected:
    // A failed ASSERT here ends the set-up and keeps the test body from running, so the tests can
    // use the members without checking them again.
    void SetUp() override
    {
        ASSERT_EQ(CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, m_Device.Out()), S_OK)
            << "lavapipe must be installed (mesa-vulkan-drivers)";
        D3D12_COMMAND_QUEUE_DESC queueDesc = {};
        // Queue, allocator and list must share one type: a list runs only on a queue of its own
        // type and records only into an allocator of that type.
        queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
        queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT;
        ASSERT_EQ(m_Device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, m_Queue.Out()), S_OK);
        ASSERT_EQ(m_Device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, m_Allocator.Out()), S_OK);
        // A new list is already open, so the tests record into it without a Reset. ExecuteAndRead
        // closes it and nothing reopens it, which gives each test one recording and one execution.
        ASSERT_EQ(m_Device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_Allocator.p, nullptr, IID_ID3D12GraphicsCommandList,
                                              m_List.Out()),
                  S_OK);
        // The fence starts at 0, the same as m_FenceValue, so the first WaitForQueue signals 1.
        ASSERT_EQ(m_Device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, m_Fence.Out()), S_OK);

        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = kSize;
        desc.Height = kSize;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        // Without this flag the resource could not take the render target view made at the end of
        // the set-up.
        desc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        D3D12_HEAP_PROPERTIES defaultHeap = D3D12HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
        // Created in the render target state, so clears and draws need no barrier first.
        // ExecuteAndRead names this state as the one it leaves, and the two must stay in step.
        ASSERT_EQ(m_Device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                                    IID_ID3D12Resource, m_Target.Out()),
                  S_OK);
        D3D12_HEAP_PROPERTIES readbackHeap = D3D12HeapProperties(D3D12_HEAP_TYPE_READBACK);
        // 256 * 8 = 2048 bytes, a full pitch for the last row too.
        D3D12_RESOURCE_DESC bufferDesc = D3D12BufferDesc(kRowPitch * kSize);
        // A resource in a read-back heap has to be created as a copy destination and stay one,
        // which is why no barrier for it appears in ExecuteAndRead.
        ASSERT_EQ(m_Device->CreateCommittedResource(&readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST,
                                                    nullptr, IID_ID3D12Resource, m_Readback.Out()),
                  S_OK);

        D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
        heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
        heapDesc.NumDescriptors = 1;
        ASSERT_EQ(m_Device->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, m_RtvHeap.Out()), S_OK);
        m_Rtv = m_RtvHeap->GetCPUDescriptorHandleForHeapStart();
        // With no view description the view takes its format from the resource. The descriptor is
        // written into the heap at once, on the CPU, and needs no command list.
        m_Device->CreateRenderTargetView(m_Target.p, nullptr, m_Rtv);
    }

    // Copies the target into the read-back buffer, runs the list and waits.
    std::vector<uint32_t> ExecuteAndRead()
    {
        // The transition is not undone: the target stays a copy source, which is enough because
        // the fixture and its target are made anew for each test.
        D3D12_RESOURCE_BARRIER toCopy =
            D3D12TransitionBarrier(m_Target.p, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_COPY_SOURCE);
        m_List->ResourceBarrier(1, &toCopy);
        D3D12_TEXTURE_COPY_LOCATION dst = {};
        dst.pResource = m_Readback.p;
        // A buffer has no rows of its own, so the destination is described by a footprint; its
        // zero offset puts row 0 at the start of the buffer. The texture side is named by
        // subresource index, here 0 from the zeroed struct.
        dst.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        dst.PlacedFootprint.Footprint.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        dst.PlacedFootprint.Footprint.Width = kSize;
        dst.PlacedFootprint.Footprint.Height = kSize;
        dst.PlacedFootprint.Footprint.Depth = 1;
        dst.PlacedFootprint.Footprint.RowPitch = kRowPitch;
        D3D12_TEXTURE_COPY_LOCATION src = {};
        src.pResource = m_Target.p;
        src.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        m_List->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        // Errors made while recording are reported by Close, and a list must be closed before it
        // is executed.
        EXPECT_EQ(m_List->Close(), S_OK);
        ID3D12CommandList* lists[] = {m_List.p};
        m_Queue->ExecuteCommandLists(1, lists);
        // ExecuteCommandLists only queues the work. Mapping before the fence is reached could read
        // bytes the copy has not written yet.
        WaitForQueue();

        std::vector<uint32_t> pixels;
        void* mapped = nullptr;
        // The range names the bytes the CPU is going to read, all 2048 of them; an empty range
        // would declare that it reads none.
        D3D12_RANGE range = {0, kRowPitch * kSize};
        // ASSERT macros cannot be used in a function that returns a value, so the failure is added
        // by hand. The empty result then fails the callers' size check.
        if (m_Readback->Map(0, &range, &mapped) != S_OK)
        {
            ADD_FAILURE() << "the read-back buffer does not map";
            return pixels;
        }
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
            {
                uint32_t pixel;
                // Pixel (1, 5) comes from byte 5 * 256 + 1 * 4 = 1284 and lands at index 41. The
                // memcpy avoids reading the bytes through a pointer of another type.
                std::memcpy(&pixel, static_cast<const uint8_t*>(mapped) + y * kRowPitch + x * 4, 4);
                pixels.push_back(pixel);
            }
        // An empty range tells Unmap that the CPU wrote nothing.
        D3D12_RANGE written = {0, 0};
        m_Readback->Unmap(0, &written);
        return pixels;
    }

    // Blocks until the queue has finished what was submitted before the call, by signalling the
    // next fence value behind that work. It returns void so that the ASSERT macros can be used.
    void WaitForQueue()
    {
        ++m_FenceValue;
        // Auto-reset and not signalled at first, so the wait can end only through the fence or the
        // timeout.
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(m_Fence->SetEventOnCompletion(m_FenceValue, event), S_OK);
        ASSERT_EQ(m_Queue->Signal(m_Fence.p, m_FenceValue), S_OK);
        // EXPECT rather than ASSERT, so that a timeout still reaches the CloseHandle below.
        EXPECT_EQ(WaitForSingleObject(event, kGpuWaitMilliseconds), WAIT_OBJECT_0);
        EXPECT_EQ(m_Fence->GetCompletedValue(), m_FenceValue);
        EXPECT_TRUE(CloseHandle(event));
    }

    // Members are destroyed in reverse order of declaration, so the device declared first goes
    // after the objects made from it.
    ComRef<ID3D12Device> m_Device;
    ComRef<ID3D12CommandQueue> m_Queue;
    // Owns the memory of the recorded commands and must stay untouched until the GPU has finished
    // with them.
    ComRef<ID3D12CommandAllocator> m_Allocator;
    ComRef<ID3D12GraphicsCommandList> m_List;
    ComRef<ID3D12Fence> m_Fence;
    ComRef<ID3D12Resource> m_Target;
    ComRef<ID3D12Resource> m_Readback;
    ComRef<ID3D12DescriptorHeap> m_RtvHeap;
    // A plain handle into m_RtvHeap that keeps nothing alive; it is valid only as long as that
    // heap is.
    D3D12_CPU_DESCRIPTOR_HANDLE m_Rtv = {};
    // The last value WaitForQueue has signalled. The fence test signals 1 and 2 itself without
    // counting them here, so the two ways of signalling should not meet in one test.
    UINT64 m_FenceValue = 0;
};

// Red goes into the lowest byte, which on a little-endian machine gives the memory order R, G, B,
// A of the target's format: Rgba(51, 102, 204, 255) is 0xFFCC6633. The casts come before the
// shifts because 255 << 24 does not fit a signed int.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

TEST_F(D3D12LayerDevice, AClearReadsBackExactly)
{
    // Multiples of 1/255 convert back to whole 8-bit values, 51 / 255 to 51, so the comparison can
    // be exact and needs no tolerance.
    const float colour[4] = {51 / 255.0f, 102 / 255.0f, 204 / 255.0f, 1.0f};
    m_List->ClearRenderTargetView(m_Rtv, colour, 0, nullptr);
    std::vector<uint32_t> pixels = ExecuteAndRead();
    // Checked first because the loop would pass over an empty vector without comparing anything.
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], Rgba(51, 102, 204, 255)) << "pixel " << i;
}


// EXPECT is used since the function returns a value: a source that does not assemble marks the
// test as failed, with the assembler's message, and the test goes on.
AssembledD3DShader Assemble(const char* source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    return shader;
}

TEST_F(D3D12LayerDevice, APipelineOfAssembledProgramsDrawsATriangle)
{
    D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
    // The programs take no constants or textures, so the signature has no parameters. The flag is
    // still needed, because a pipeline with an input layout is refused without it.
    rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    ComRef<ID3DBlob> blob;
    ComRef<ID3DBlob> errors;
    ASSERT_EQ(D3D12LayerSerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &blob.p, &errors.p), S_OK);
    ComRef<ID3D12RootSignature> root;
    ASSERT_EQ(m_Device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature, root.Out()), S_OK);

    AssembledD3DShader vs = Assemble(kTestPassThroughVertexProgram);
    AssembledD3DShader ps = Assemble(kTestFlatColourPixelProgram);
    // One attribute of four floats at offset 0 of slot 0, which makes a vertex 16 bytes, the
    // stride given in the vertex buffer view below.
    D3D12_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
    // The zeroed rest means no blending, no depth or stencil test and no depth format, matching
    // the draw, which binds no depth view.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC pso = {};
    pso.pRootSignature = root.p;
    // The description only points at the bytecode, so vs and ps have to live until the pipeline is
    // created.
    pso.VS = {vs.container.data(), vs.container.size()};
    pso.PS = {ps.container.data(), ps.container.size()};
    // A zeroed write mask would let the draw run without changing a pixel; a zeroed SampleMask
    // would do the same by dropping the samples.
    pso.BlendState.RenderTarget[0].RenderTargetWriteMask = D3D12_COLOR_WRITE_ENABLE_ALL;
    pso.SampleMask = 0xffffffff;
    pso.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // With culling off the result does not depend on the winding of the three vertices.
    pso.RasterizerState.CullMode = D3D12_CULL_MODE_NONE;
    pso.RasterizerState.DepthClipEnable = TRUE;
    pso.InputLayout = {&element, 1};
    pso.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    pso.NumRenderTargets = 1;
    pso.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
    pso.SampleDesc.Count = 1;
    ComRef<ID3D12PipelineState> pipeline;
    ASSERT_EQ(m_Device->CreateGraphicsPipelineState(&pso, IID_ID3D12PipelineState, pipeline.Out()), S_OK);

    // The lower-left half of the target, below the diagonal.
    const float vertices[] = {-1, -1, 0, 1, -1, 1, 0, 1, 1, -1, 0, 1};
    D3D12_HEAP_PROPERTIES uploadHeap = D3D12HeapProperties(D3D12_HEAP_TYPE_UPLOAD);
    D3D12_RESOURCE_DESC vbDesc = D3D12BufferDesc(sizeof(vertices));
    ComRef<ID3D12Resource> vb;
    // A resource in an upload heap must be created in the generic read state, which already covers
    // use as a vertex buffer.
    ASSERT_EQ(m_Device->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &vbDesc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                IID_ID3D12Resource, vb.Out()),
              S_OK);
    void* mapped = nullptr;
    ASSERT_EQ(vb->Map(0, nullptr, &mapped), S_OK);
    // The GPU reads this memory when the list runs, not when the draw is recorded. The buffer is a
    // local that outlives ExecuteAndRead, which waits for the GPU.
    std::memcpy(mapped, vertices, sizeof(vertices));
    vb->Unmap(0, nullptr);

    const float clear[4] = {0, 0, 1, 1};
    m_List->ClearRenderTargetView(m_Rtv, clear, 0, nullptr);
    m_List->OMSetRenderTargets(1, &m_Rtv, FALSE, nullptr);
    m_List->SetGraphicsRootSignature(root.p);
    m_List->SetPipelineState(pipeline.p);
    D3D12_VIEWPORT viewport = {0, 0, float(kSize), float(kSize), 0, 1};
    // The scissor test cannot be turned off in Direct3D 12 and its rectangle is empty until set,
    // so a draw without this would touch no pixel.
    D3D12_RECT scissor = {0, 0, LONG(kSize), LONG(kSize)};
    m_List->RSSetViewports(1, &viewport);
    m_List->RSSetScissorRects(1, &scissor);
    m_List->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // 48 bytes at a stride of 16 make the three vertices drawn below.
    D3D12_VERTEX_BUFFER_VIEW view = {vb->GetGPUVirtualAddress(), sizeof(vertices), 16};
    m_List->IASetVertexBuffers(0, 1, &view);
    m_List->DrawInstanced(3, 1, 0, 0);
    std::vector<uint32_t> pixels = ExecuteAndRead();
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize));

    const uint32_t inside = Rgba(255, 51, 0, 255);
    const uint32_t outside = Rgba(0, 0, 255, 255);
    struct Case
    {
        UINT x, y;
        uint32_t expected;
    };
    // In pixels the corners are (0, 8), (0, 0) and (8, 8), so a centre is inside when its y is
    // greater than its x: (1, 5) has its centre at (1.5, 5.5). The centre of (7, 7) lies exactly
    // on the diagonal, which is neither a top nor a left edge, so the fill rule leaves it out.
    const Case cases[] = {{0, 7, inside}, {1, 5, inside}, {2, 4, inside}, {7, 0, outside}, {6, 2, outside}, {7, 7, outside}};
    for (const Case& c : cases)
        EXPECT_EQ(pixels[c.y * kSize + c.x], c.expected) << "pixel " << c.x << "," << c.y;
}

TEST_F(D3D12LayerDevice, AFenceCompletesAndSignalsItsEvent)
{
    HANDLE reached = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE never = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(reached, nullptr);
    ASSERT_NE(never, nullptr);
    // Both events are registered before anything is signalled; the value 1 passes first and must
    // not set the event waiting for 2.
    ASSERT_EQ(m_Fence->SetEventOnCompletion(2, reached), S_OK);
    ASSERT_EQ(m_Fence->SetEventOnCompletion(9, never), S_OK);
    ASSERT_EQ(m_Queue->Signal(m_Fence.p, 1), S_OK);
    ASSERT_EQ(m_Queue->Signal(m_Fence.p, 2), S_OK);
    // The event is auto-reset, so this wait also clears it. The last wait below can then succeed
    // only through a new signal.
    EXPECT_EQ(WaitForSingleObject(reached, kGpuWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_GE(m_Fence->GetCompletedValue(), 2u);
    // The fence stops short of 9: the wait ends by its timeout.
    EXPECT_EQ(WaitForSingleObject(never, 50), WAIT_TIMEOUT);
    // A value already reached signals at once.
    ASSERT_EQ(m_Fence->SetEventOnCompletion(1, reached), S_OK);
    EXPECT_EQ(WaitForSingleObject(reached, kGpuWaitMilliseconds), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(reached));
    EXPECT_TRUE(CloseHandle(never));
}

// What device set-up reads: the options, the feature level among those
// asked for, and the four descriptor sizes.
TEST_F(D3D12LayerDevice, TheDeviceAnswersItsCapabilityQueries)
{
    // The size passed has to be exactly that of the struct belonging to the queried feature.
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    ASSERT_EQ(m_Device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options)), S_OK);
    EXPECT_GE(options.ResourceBindingTier, D3D12_RESOURCE_BINDING_TIER_1);
    const D3D_FEATURE_LEVEL asked[] = {D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
                                       D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
    // The last member receives the answer. It starts below 11_0, so a call that succeeded without
    // writing it would fail the check.
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {UINT(std::size(asked)), asked, D3D_FEATURE_LEVEL_9_1};
    ASSERT_EQ(m_Device->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels)), S_OK);
    EXPECT_GE(levels.MaxSupportedFeatureLevel, D3D_FEATURE_LEVEL_11_0);
    // Values 0 to 3 are the heap types for shader views, samplers, render targets and depth views.
    // Handles are advanced by these sizes, and a zero would make all handles of a heap the same.
    for (int type = 0; type < 4; ++type)
        EXPECT_GT(m_Device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE(type)), 0u) << type;
}

// COM requires a refused QueryInterface to clear the pointer it was given, so the result code and
// the pointer are both checked.
TEST_F(D3D12LayerDevice, NoDeviceAnswersTheInfoQueue)
{
    ComRef<ID3D12InfoQueue> queue;
    EXPECT_EQ(m_Device->QueryInterface(IID_ID3D12InfoQueue, queue.Out()), E_NOINTERFACE);
    EXPECT_EQ(queue.p, nullptr);
}

TEST(D3D12LayerEvents, WaitsFollowTheResetMode)
{
    // The second argument selects manual reset and the third the initial state, so both events
    // start signalled. A wait of 0 milliseconds only polls.
    HANDLE autoReset = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manualReset = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // Auto-reset: one wait takes the signal.
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
    // Manual reset: signalled until reset.
    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manualReset));
    EXPECT_EQ(WaitForSingleObject(manualReset, 0), WAIT_TIMEOUT);

    // Either order of the two threads works: a SetEvent that comes before the wait leaves the
    // event signalled until a wait takes it.
    std::thread setter([autoReset] { EXPECT_TRUE(SetEvent(autoReset)); });
    EXPECT_EQ(WaitForSingleObject(autoReset, INFINITE), WAIT_OBJECT_0);
    // The thread has to be finished before the handle it uses is closed.
    setter.join();

    EXPECT_TRUE(CloseHandle(autoReset));
    EXPECT_TRUE(CloseHandle(manualReset));
    EXPECT_FALSE(CloseHandle(autoReset));
    // Read directly after the failed call, before another call can replace the thread's last
    // error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(autoReset));
}

TEST(D3D12LayerModule, TheModuleExportsItsEntryPoints)
{
    InstallD3D12Modules();
    HMODULE module = LoadLibraryA("d3d12.dll");
    ASSERT_NE(module, nullptr);
    for (const char* name : {"D3D12CreateDevice", "D3D12GetDebugInterface", "D3D12SerializeRootSignature"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // A name that is not exported must come back as null, since callers test the pointer to learn
    // whether the function exists.
    EXPECT_EQ(GetProcAddress(module, "D3D12CreateVersionedRootSignatureDeserializer"), nullptr);

    // Through the export, as the engine calls it; on a device afterwards.
    auto createDevice =
        reinterpret_cast<HRESULT (*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**)>(GetProcAddress(module, "D3D12CreateDevice"));
    ComRef<IUnknown> lavapipe;
    lavapipe.p = AcquireLavapipeTestAdapter();
    ASSERT_NE(lavapipe.p, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
    // Without a place for the device the call only asks whether one could be made; S_FALSE is the
    // yes, and no device is created.
    EXPECT_EQ(createDevice(lavapipe.p, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, nullptr), S_FALSE);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(D3D12LayerModule, TheDebugLayerTurnsOnVkd3dWarnings)
{
    // In a child, so that this process's environment stays as it was.
    ChildProcessResult result = RunInChildProcess([]() -> bool {
        // An inherited value could otherwise satisfy the check at the end without EnableDebugLayer
        // having done anything.
        unsetenv("VKD3D_DEBUG");
        ComRef<ID3D12Debug> debug;
        if (D3D12LayerGetDebugInterface(IID_ID3D12Debug, debug.Out()) != S_OK)
            return false;
        ComRef<ID3D12Debug1> unknown;
        if (debug->QueryInterface(IID_ID3D12Debug1, unknown.Out()) != E_NOINTERFACE)
            return false;
        debug->EnableDebugLayer();
        const char* level = getenv("VKD3D_DEBUG");
        return level != nullptr && std::string(level) == "warn";
    });
    EXPECT_TRUE(result.Succeeded());
}

TEST(D3D12LayerRootSignature, BadDescriptionsAreRefusedWithAnErrorBlob)
{
    D3D12_DESCRIPTOR_RANGE range = {D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, 1, 0, 0, 0};
    D3D12_ROOT_PARAMETER parameter = {};
    // The type selects which member of the parameter's union is read, here DescriptorTable.
    parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    parameter.DescriptorTable = {1, &range};
    // The view sits at offset 1, directly behind the sampler, so the ranges do not overlap and the
    // mix of kinds is what gets refused. Samplers live in a descriptor heap of their own, and one
    // table points into one heap.
    D3D12_DESCRIPTOR_RANGE mixed[2] = {range, {D3D12_DESCRIPTOR_RANGE_TYPE_SRV, 1, 0, 0, 1}};
    D3D12_ROOT_PARAMETER bad = parameter;
    bad.DescriptorTable = {2, mixed}; // samplers and views in one table
    D3D12_ROOT_SIGNATURE_DESC good = {1, &parameter, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    D3D12_ROOT_SIGNATURE_DESC refused = {1, &bad, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_NONE};
    ComRef<ID3DBlob> blob;
    ASSERT_EQ(D3D12LayerSerializeRootSignature(&good, D3D_ROOT_SIGNATURE_VERSION_1, &blob.p, nullptr), S_OK);
    EXPECT_GT(blob->GetBufferSize(), 0u);
    // Refused with its reason, or without a place for one (which leaks
    // nothing: the sanitizer build checks).
    ComRef<ID3DBlob> refusedBlob;
    ComRef<ID3DBlob> reason;
    EXPECT_TRUE(FAILED(D3D12LayerSerializeRootSignature(&refused, D3D_ROOT_SIGNATURE_VERSION_1, &refusedBlob.p, &reason.p)));
    EXPECT_EQ(refusedBlob.p, nullptr);
    ASSERT_NE(reason.p, nullptr);
    EXPECT_GT(reason->GetBufferSize(), 0u);
    EXPECT_TRUE(FAILED(D3D12LayerSerializeRootSignature(&refused, D3D_ROOT_SIGNATURE_VERSION_1, &refusedBlob.p, nullptr)));
    EXPECT_EQ(refusedBlob.p, nullptr);
    // The description is good here; the missing place for the result is what is refused.
    EXPECT_EQ(D3D12LayerSerializeRootSignature(&good, D3D_ROOT_SIGNATURE_VERSION_1, nullptr, nullptr), E_INVALIDARG);
}

// The body runs in two processes. The first pass skips the block and starts this same test in a
// new process, where the block runs and ends that process.
TEST(D3D12LayerNoDriver, DeviceCreationFailsWithAResult)
{
    if (IsInNewTestProcess())
    {
        // Before this process's first Vulkan call: the loader finds no driver.
        setenv("VK_ICD_FILENAMES", "/nonexistent/no-driver.json", 1);
        // Newer loaders read this name and older ones the name above, so both are set.
        setenv("VK_DRIVER_FILES", "/nonexistent/no-driver.json", 1);
        // This variable adds drivers to those the loader finds, so an inherited value must not
        // remain.
        unsetenv("VK_ADD_DRIVER_FILES");
        ComRef<ID3D12Device> device;
        HRESULT hr = D3D12LayerCreateDevice(nullptr, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, device.Out());
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        EXPECT_EQ(device.p, nullptr);
        FinishNewTestProcess();
    }
    // The string has to match this test's suite and name, or the new process would not run this
    // body.
    ChildProcessResult result = RunTestInNewProcess("D3D12LayerNoDriver.DeviceCreationFailsWithAResult");
    EXPECT_EQ(result.exitStatus, kNewTestProcessPassed) << result.output;
    // A signal of 0 means that the child ended by itself and did not crash.
    EXPECT_EQ(result.signal, 0);
}
} // namespace
