// Draw, dispatch and clear state applied to a command list whose main list
// records what it is asked, over the software device's descriptors, root
// signatures and pipeline state objects: only differences are recorded,
// heaps switch once when a draw no longer fits and never overrun.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12FakeObjects.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Checks how D3D12CommandList turns a wanted state into recorded calls, by counting what reaches a
// fake main list. Tests take a state from DrawState(), change parts of it, pass it to
// ApplyDrawState or ClearTargets and compare the counters of m_Main; ApplyComputeState is tested
// the same way. The device is real, so pipelines, root signatures and descriptors are too, while
// nothing recorded is executed. The command list keeps what it applied last, so the order of calls
// within a test decides what the next call records. The render target view test at the end needs
// no device.
class StateRecordingList : public CountingCommandList
{
public:
    void STDMETHODCALLTYPE SetPipelineState(ID3D12PipelineState*) override { ++pipelines; }
    void STDMETHODCALLTYPE SetGraphicsRootSignature(ID3D12RootSignature*) override { ++graphicsRoots; }
    void STDMETHODCALLTYPE SetComputeRootSignature(ID3D12RootSignature*) override { ++computeRoots; }
    void STDMETHODCALLTYPE RSSetViewports(UINT, const D3D12_VIEWPORT* given) override
    {
        ++viewports;
        // Keeps the first viewport and ignores the count, so the caller must pass at least one;
        // the scissor override does the same.
        lastViewport = *given;
    }
    void STDMETHODCALLTYPE RSSetScissorRects(UINT, const D3D12_RECT* rects) override
    {
        ++scissors;
        lastScissor = *rects;
    }
    void STDMETHODCALLTYPE OMSetStencilRef(UINT) override { ++stencilRefs; }
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE*, BOOL,
                                              const D3D12_CPU_DESCRIPTOR_HANDLE* depth) override
    {
        ++renderTargets;
        lastTargetCount = count;
        // Direct3D 12 takes a null depth handle to mean that no depth view is bound.
        lastHadDepth = depth != nullptr;
    }
    void STDMETHODCALLTYPE SetGraphicsRootDescriptorTable(UINT, D3D12_GPU_DESCRIPTOR_HANDLE) override { ++graphicsTables; }
    void STDMETHODCALLTYPE SetComputeRootDescriptorTable(UINT, D3D12_GPU_DESCRIPTOR_HANDLE) override { ++computeTables; }
    void STDMETHODCALLTYPE ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE, const FLOAT*, UINT, const D3D12_RECT* rects) override
    {
        ++colorClears;
        // Read without looking at the count: a colour clear is expected to come with a rectangle.
        lastClear = rects[0];
    }
    void STDMETHODCALLTYPE ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE, D3D12_CLEAR_FLAGS flags, FLOAT, UINT8, UINT,
                                                 const D3D12_RECT*) override
    {
        ++depthClears;
        lastDepthFlags = flags;
    }

    // Everything that changes pipeline, root signature, viewport, scissor,
    // stencil reference, targets or heaps.
    int StateCalls() const
    {
        // Descriptor tables and clears are left out on purpose of this sum: tables are set for
        // each draw even when nothing changed, so including them would break the comparison of two
        // identical draws.
        return pipelines + graphicsRoots + computeRoots + viewports + scissors + stencilRefs + renderTargets + m_SetDescriptorHeapsCalls;
    }

    // Plain values, so a test can copy the whole list as a snapshot and subtract its counters
    // afterwards.
    int pipelines = 0, graphicsRoots = 0, computeRoots = 0, viewports = 0, scissors = 0, stencilRefs = 0, renderTargets = 0;
    int graphicsTables = 0, computeTables = 0, colorClears = 0, depthClears = 0;
    UINT lastTargetCount = 0;
    bool lastHadDepth = false;
    D3D12_VIEWPORT lastViewport = {};
    D3D12_RECT lastScissor = {}, lastClear = {};
    D3D12_CLEAR_FLAGS lastDepthFlags = {};
};

// Takes no vertex input, so the pipeline needs no input layout. The text starts right after the
// opening parenthesis because the shader profile is its first line.
const char* const kNoInputVertexSource = R"(vs_4_0
output SV_Position 0 POSITION float o0 xyzw
dcl_output_siv o0.xyzw, position
mov o0.xyzw, l(0.0, 0.0, 0.0, 1.0)
ret
)";

const char* const kFlatPixelSource = R"(ps_4_0
output SV_Target 0 TARGET float o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.2, 0.0, 1.0)
ret
)";

// Supplies what ApplyDrawState reaches for: caches, null descriptors, a full binding block, two
// shaders and one colour target. The command list works on fake lists that are members of the
// fixture, so it must be deleted before they are.
class D3D12DrawStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateLavapipeTestDevice(D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&m_Device));
        ASSERT_NE(m_Device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";
        // The pipeline cache and the samplers are reached through free functions and outlive the
        // fixture, so TearDown has to empty them. Otherwise the next test would start with
        // pipelines of a released device and its pipeline counts would be wrong.
        InitPipelineStateCache();
        InitSamplers(m_Device);
        m_RootSignatures = new D3D12RootSignatureCache(m_Device, D3D12LayerSerializeRootSignature);
        m_Descriptors = new D3D12DescriptorAllocator(m_Device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        // These three stand in for unbound slots. Descriptors copied for a draw must be valid even
        // when nothing is bound there.
        m_NullCBV = m_Descriptors->Allocate();
        m_NullSRV = m_Descriptors->Allocate();
        m_NullUAV = m_Descriptors->Allocate();
        // A zeroed description, with address 0 and size 0, makes a null constant buffer view.
        D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
        m_Device->CreateConstantBufferView(&cbv, m_NullCBV.handle);
        D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
        // With a null resource the device has nothing to take the format and dimension from, so
        // the description must spell them out.
        srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        srv.Texture2D.MipLevels = 1;
        m_Device->CreateShaderResourceView(nullptr, &srv, m_NullSRV.handle);
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
        uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        m_Device->CreateUnorderedAccessView(nullptr, nullptr, &uav, m_NullUAV.handle);
        // Must come before the loops below, which overwrite the cleared slots with valid handles.
        // What they leave alone, such as the constant buffers, stays zero.
        memset(static_cast<void*>(&m_Bindings), 0, sizeof(m_Bindings));
        for (D3D12StageBindings& stage : m_Bindings.stages)
            for (int slot = 0; slot < kD3D12SlotCount; ++slot)
            {
                stage.srv[slot] = m_NullSRV.handle;
                stage.samplers[slot] = GetDefaultSamplerDescriptor();
            }
        for (D3D12_CPU_DESCRIPTOR_HANDLE& handle : m_Bindings.uav)
            handle = m_NullUAV.handle;

        std::string error;
        ASSERT_TRUE(AssembleD3DShader(kNoInputVertexSource, m_VS, error)) << error;
        ASSERT_TRUE(AssembleD3DShader(kFlatPixelSource, m_PS, error)) << error;
        // These point into the containers of m_VS and m_PS without copying, so both must stay
        // unchanged for as long as a pipeline may be built from them.
        m_VSCode = {m_VS.container.data(), m_VS.container.size()};
        m_PSCode = {m_PS.container.data(), m_PS.container.size()};

        m_Target = CreateTarget();
        ASSERT_NE(m_Target, nullptr);
        m_Surface.resource = m_Target;
        // Two view formats for one typeless resource; the sRGB write flag of the state picks
        // between them.
        m_Surface.srgbFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        m_Surface.linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        m_Surface.dimension = D3D12_RTV_DIMENSION_TEXTURE2D;

        // The list is handed its allocator, a fixup list and the main list separately, so the
        // counters of m_Main see nothing that goes to m_Fixup.
        m_List = new D3D12CommandList(m_Device, &m_Allocator, &m_Fixup, &m_Main);
        m_Context.device = m_Device;
        m_Context.rootSignatures = m_RootSignatures;
        m_Context.nullCBV = m_NullCBV.handle;
        m_Context.renderTargetChanges = &m_RenderTargetChanges;
    }
    void TearDown() override
    {
        // The list goes first, while the caches, descriptors and fakes it used still exist. The
        // device goes last, because the objects released before it were made from it.
        if (m_List != nullptr)
            delete m_List;
        ClearPipelineStateCaches();
        D3D12ReleaseQueue::Shutdown();
        delete m_RootSignatures;
        delete m_Descriptors;
        ShutdownSamplers();
        if (m_Target != nullptr)
            m_Target->Release();
        if (m_Device != nullptr)
            m_Device->Release();
    }

    // Makes a 16 by 16 texture with one level in the COMMON state. The result code is dropped; a
    // failure shows as a null return, which callers assert on.
    ID3D12Resource* CreateTexture(DXGI_FORMAT format, D3D12_RESOURCE_FLAGS flags)
    {
        D3D12_HEAP_PROPERTIES heap = {};
        heap.Type = D3D12_HEAP_TYPE_DEFAULT;
        D3D12_RESOURCE_DESC desc = {};
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        desc.Width = 16;
        desc.Height = 16;
        desc.DepthOrArraySize = 1;
        desc.MipLevels = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Flags = flags;
        ID3D12Resource* resource = nullptr;
        m_Device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr, IID_ID3D12Resource,
                                          reinterpret_cast<void**>(&resource));
        return resource;
    }
    ID3D12Resource* CreateDepth() { return CreateTexture(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL); }
    // Typeless, so that both the linear and the sRGB view may be made on it.
    ID3D12Resource* CreateTarget() { return CreateTexture(DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET); }

    // A pixel-stage program with one texture, one constant buffer and one sampler.
    D3D12GraphicsState DrawState()
    {
        D3D12GraphicsState state;
        // Index 1 is the pixel stage and 0 the vertex stage, in these counts as in the shader
        // array below.
        state.rootSignatureKey.srvCount[1] = 1;
        state.rootSignatureKey.cbvCount[1] = 1;
        state.rootSignatureKey.samplerCount[1] = 1;
        // Shaders are given by the address of their bytecode record. Repeated calls yield the same
        // addresses, so two states from here ask for the same pipeline.
        state.pipeline.shaders[0] = &m_VSCode;
        state.pipeline.shaders[1] = &m_PSCode;
        state.pipeline.cullOverride = -1;
        state.targets.color[0] = &m_Surface;
        state.targets.colorCount = 1;
        state.viewport = {0, 0, 16, 16};
        state.scissor = {0, 0, 16, 16};
        return state;
    }

    ID3D12Device* m_Device = nullptr;
    D3D12RootSignatureCache* m_RootSignatures = nullptr;
    D3D12DescriptorAllocator* m_Descriptors = nullptr;
    D3D12DescriptorAllocator::Descriptor m_NullCBV, m_NullSRV, m_NullUAV;
    D3D12BindingBlock m_Bindings;
    AssembledD3DShader m_VS, m_PS;
    D3D12_SHADER_BYTECODE m_VSCode = {}, m_PSCode = {};
    ID3D12Resource* m_Target = nullptr;
    D3D12RenderSurface m_Surface;
    StateRecordingList m_Main;
    CountingCommandList m_Fixup;
    CountingCommandAllocator m_Allocator;
    D3D12CommandList* m_List = nullptr;
    D3D12DrawContext m_Context;
    uint32_t m_RenderTargetChanges = 0;
};
} // namespace

TEST_F(D3D12DrawStateTest, ASecondIdenticalDrawRecordsNoStateCalls)
{
    D3D12GraphicsState wanted = DrawState();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    EXPECT_EQ(m_Main.pipelines, 1);
    EXPECT_EQ(m_Main.graphicsRoots, 1);
    EXPECT_EQ(m_Main.viewports, 1);
    EXPECT_EQ(m_Main.scissors, 1);
    EXPECT_EQ(m_Main.renderTargets, 1);
    EXPECT_EQ(m_Main.m_SetDescriptorHeapsCalls, 1);
    EXPECT_EQ(m_Main.lastTargetCount, 1u);
    EXPECT_FALSE(m_Main.lastHadDepth);
    EXPECT_EQ(m_RenderTargetChanges, 1u);
    // One SRV/CBV table and one sampler table for the pixel stage.
    EXPECT_EQ(m_Main.graphicsTables, 2);
    // One SRV and one CBV take two slots in the resource heap; the sampler takes one in its own
    // heap.
    EXPECT_EQ(m_List->GetCbvSrvUavPool().GetCurrent()->m_Used, 2u);
    EXPECT_EQ(m_List->GetSamplerPool().GetCurrent()->m_Used, 1u);
    // DrawState never sets this format. ApplyDrawState fills it in from the bound surface, and
    // without the sRGB flag that is the linear one.
    EXPECT_EQ(m_List->GetAppliedGraphicsState().pipeline.renderTargetFormats[0], uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(m_List->GetAppliedGraphicsState().pipeline.sampleCount, 1u);

    int before = m_Main.StateCalls();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    // The wanted state equals the applied one, so pipeline, root signature, viewport, scissor,
    // targets and heaps are left alone.
    EXPECT_EQ(m_Main.StateCalls(), before);
    EXPECT_EQ(m_RenderTargetChanges, 1u);
    // Tables are written for every draw.
    EXPECT_EQ(m_Main.graphicsTables, 4);
    // The second draw appends its descriptors after those of the first (2 + 2 = 4) and does not
    // overwrite them, since the GPU reads them only when the list runs.
    EXPECT_EQ(m_List->GetCbvSrvUavPool().GetCurrent()->m_Used, 4u);
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 1u);
}

// The list remembers the cache's answer for a run of draws with one key; a
// program destroyed in between (whose record a new program may take) makes
// it ask the cache again.
TEST_F(D3D12DrawStateTest, APipelineReleasedBetweenTwoDrawsOfOneKeyIsMadeAgain)
{
    D3D12GraphicsState wanted = DrawState();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    ID3D12PipelineState* first = m_List->GetAppliedGraphicsState().pipelineState;
    ASSERT_NE(first, nullptr);
    // The program is named by the same address that DrawState puts in the pipeline key, which is
    // how its pipelines are found.
    ReleaseD3D12PipelineStatesOfProgram(&m_PSCode);
    ASSERT_EQ(GetGraphicsPipelineStateCount(), 0u);

    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 1u) << "the key was looked up again";
    EXPECT_NE(m_List->GetAppliedGraphicsState().pipelineState, first);
    // Set again although the key did not change, because the pipeline object behind it is a new
    // one.
    EXPECT_EQ(m_Main.pipelines, 2);
    // The same again when the caches are emptied at once.
    ClearPipelineStateCaches();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 1u) << "looked up after the caches were cleared";
}

TEST_F(D3D12DrawStateTest, OnlyTheChangedPartIsRecorded)
{
    D3D12GraphicsState wanted = DrawState();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    // One change per row and the number of extra calls it may cause, measured from the same
    // starting state.
    struct Row
    {
        const char* change;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*apply)(D3D12GraphicsState&);
        int pipelines, roots, viewports, scissors, stencilRefs, renderTargets;
    };
    // Some changes reach further than their name. A pipeline is built against its root signature,
    // so a new signature costs a pipeline as well. sRGB writing changes the target's view and the
    // format in the pipeline key, so targets and pipeline are both set again.
    const Row rows[] = {
        {"viewport",
         [](D3D12GraphicsState& s) {
             s.viewport = {2, 2, 8, 8};
         },
         0, 0, 1, 0, 0, 0},
        {"scissor",
         [](D3D12GraphicsState& s) {
             s.scissor = {1, 2, 3, 4};
         },
         0, 0, 0, 1, 0, 0},
        {"stencil reference", [](D3D12GraphicsState& s) { s.stencilRef = 3; }, 0, 0, 0, 0, 1, 0},
        {"primitive", [](D3D12GraphicsState& s) { s.pipeline.primitiveType = kPrimitiveLines; }, 1, 0, 0, 0, 0, 0},
        {"root signature", [](D3D12GraphicsState& s) { s.rootSignatureKey.srvCount[1] = 2; }, 1, 1, 0, 0, 0, 0},
        {"sRGB write", [](D3D12GraphicsState& s) { s.flags |= kD3D12StateSRGBWrite; }, 1, 0, 0, 0, 0, 1},
    };
    for (const Row& row : rows)
    {
        D3D12GraphicsState changed = DrawState();
        row.apply(changed);
        // Copies the counters so far. The checks use differences because the counts also include
        // earlier rows and the returns to the first state.
        StateRecordingList before = m_Main;
        ASSERT_TRUE(m_List->ApplyDrawState(m_Context, changed, &m_Bindings)) << row.change;
        EXPECT_EQ(m_Main.pipelines - before.pipelines, row.pipelines) << row.change;
        EXPECT_EQ(m_Main.graphicsRoots - before.graphicsRoots, row.roots) << row.change;
        EXPECT_EQ(m_Main.viewports - before.viewports, row.viewports) << row.change;
        EXPECT_EQ(m_Main.scissors - before.scissors, row.scissors) << row.change;
        EXPECT_EQ(m_Main.stencilRefs - before.stencilRefs, row.stencilRefs) << row.change;
        EXPECT_EQ(m_Main.renderTargets - before.renderTargets, row.renderTargets) << row.change;
        // Back to the first state for the next row.
        ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    }
    // The viewport row had set a width of 8. Seeing 16 here shows that going back to the first
    // state was recorded too and not taken for unchanged.
    EXPECT_EQ(m_Main.lastViewport.Width, 16.0f);
    EXPECT_EQ(m_Main.lastViewport.MaxDepth, 1.0f);
    EXPECT_EQ(m_Main.lastScissor.right, 16);
    D3D12GraphicsState srgb = DrawState();
    srgb.flags |= kD3D12StateSRGBWrite;
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, srgb, &m_Bindings));
    // The same surface now yields its sRGB format, taken from srgbFormat instead of linearFormat.
    EXPECT_EQ(m_List->GetAppliedGraphicsState().pipeline.renderTargetFormats[0], uint32_t(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB));
}

TEST_F(D3D12DrawStateTest, ADrawThatNoLongerFitsSwitchesHeapsOnce)
{
    D3D12GraphicsState wanted = DrawState();
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    // Both heaps are remembered, to tell afterwards which one was replaced.
    D3D12DescriptorHeap* first = m_List->GetCbvSrvUavPool().GetCurrent();
    D3D12DescriptorHeap* firstSamplers = m_List->GetSamplerPool().GetCurrent();
    // One descriptor left; the draw needs two.
    first->m_Used = first->GetCapacity() - 1;
    int heapsBefore = m_Main.m_SetDescriptorHeapsCalls;
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    EXPECT_EQ(m_Main.m_SetDescriptorHeapsCalls, heapsBefore + 1);
    D3D12DescriptorHeap* second = m_List->GetCbvSrvUavPool().GetCurrent();
    EXPECT_NE(second, first);
    // The new heap holds the complete draw: both descriptors, not just the one that was short.
    EXPECT_EQ(second->m_Used, 2u);
    // The last slot stays unused. A draw's descriptors are not split over two heaps, because a
    // single resource heap can be bound at a time.
    EXPECT_EQ(first->m_Used, first->GetCapacity() - 1);
    ASSERT_EQ(m_Main.m_LastHeaps.size(), 2u);
    EXPECT_EQ(m_Main.m_LastHeaps[0], second->GetHeap());
    // The sampler heap still had room, but it has to be named again since the call replaces both
    // bindings.
    EXPECT_EQ(m_Main.m_LastHeaps[1], firstSamplers->GetHeap());
    // Fits again: no further switch.
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    EXPECT_EQ(m_Main.m_SetDescriptorHeapsCalls, heapsBefore + 1);
}

TEST_F(D3D12DrawStateTest, TwentyThousandDrawsInOneListNeverOverrunAHeap)
{
    D3D12GraphicsState wanted = DrawState();
    // The vertex stage adds two textures and two samplers to what the pixel stage uses: 2 + 1 + 1
    // = 4 resource descriptors and 2 + 1 = 3 samplers.
    wanted.rootSignatureKey.srvCount[0] = 2;
    wanted.rootSignatureKey.samplerCount[0] = 2;
    // 4 resource and 3 sampler descriptors a draw.
    const size_t kDraws = 20000;
    for (size_t draw = 0; draw < kDraws; ++draw)
    {
        ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings)) << draw;
        const D3D12DescriptorHeap* resources = m_List->GetCbvSrvUavPool().GetCurrent();
        const D3D12DescriptorHeap* samplers = m_List->GetSamplerPool().GetCurrent();
        // Checked after each draw, so a failure names the first draw that went past the end.
        ASSERT_LE(resources->m_Used, resources->GetCapacity()) << draw;
        ASSERT_LE(samplers->m_Used, samplers->GetCapacity()) << draw;
    }
    // 16384 / 4 = 4096 draws fit in a resource heap without a rest. Rounded up, 20000 draws need
    // (20000 + 4095) / 4096 = 5 heaps.
    const size_t perResourceHeap = 16384 / 4;
    const size_t resourceHeaps = (kDraws + perResourceHeap - 1) / perResourceHeap;
    // 2048 / 3 = 682 draws, with two slots left over at the end of a full heap. Rounded up, (20000
    // + 681) / 682 = 30 heaps.
    const size_t perSamplerHeap = 2048 / 3;
    const size_t samplerHeaps = (kDraws + perSamplerHeap - 1) / perSamplerHeap;
    // Exact counts: more heaps would mean that room was wasted, fewer that a heap was overrun.
    EXPECT_EQ(m_List->GetCbvSrvUavPool().GetInUseCount(), resourceHeaps);
    EXPECT_EQ(m_List->GetSamplerPool().GetInUseCount(), samplerHeaps);
    // Whichever pool ran out switched both heaps with one call.
    EXPECT_LE(m_Main.m_SetDescriptorHeapsCalls, int(resourceHeaps + samplerHeaps - 1));
    // Each new sampler heap must be bound, which makes at least 30 calls. The upper bound is 5 +
    // 30 - 1 = 34, because the first call binds the first heap of both pools.
    EXPECT_GE(m_Main.m_SetDescriptorHeapsCalls, int(samplerHeaps));
}

TEST_F(D3D12DrawStateTest, ADrawWithoutAUsablePipelineFailsAndLogsEveryTime)
{
    D3D12GraphicsState broken = DrawState();
    // Starts with the right four letters, but what follows is no shader container, so creating the
    // pipeline fails.
    static const uint8_t kDamaged[8] = {'D', 'X', 'B', 'C', 1, 2, 3, 4};
    static const D3D12_SHADER_BYTECODE kDamagedCode = {kDamaged, sizeof(kDamaged)};
    broken.pipeline.shaders[1] = &kDamagedCode;
    // Drawn twice to show that a failure is not remembered: the second attempt tries again and
    // prints the same line.
    for (int draw = 0; draw < 2; ++draw)
    {
        ConsoleCapture console;
        EXPECT_FALSE(m_List->ApplyDrawState(m_Context, broken, &m_Bindings));
        // 80070057 is E_INVALIDARG, the result of the failed creation. Finish returns what was
        // printed during this round, so exactly one line per draw is expected.
        EXPECT_EQ(console.Finish(), "d3d12: could not create a pipeline state object [80070057]\n") << draw;
    }
    // Neither the list nor the cache may keep a trace of the failed pipeline; a null one set on
    // the list would spoil later draws.
    EXPECT_EQ(m_Main.pipelines, 0);
    EXPECT_EQ(GetGraphicsPipelineStateCount(), 0u);
    // The same list draws normally once the state is good, so the failed attempts left it usable.
    EXPECT_TRUE(m_List->ApplyDrawState(m_Context, DrawState(), &m_Bindings));
    EXPECT_EQ(m_Main.pipelines, 1);
}

TEST_F(D3D12DrawStateTest, ClearsCoverTheViewportAndApplyNoBindings)
{
    const float colour[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    D3D12GraphicsState wanted = DrawState();
    // Given as x, y, width and height, while a clear takes edges: left 2, top 3, right 2 + 8 = 10,
    // bottom 3 + 9 = 12.
    wanted.viewport = {2, 3, 8, 9};
    m_List->ClearTargets(m_Context, wanted, kGfxClearAll, colour, 1.0f, 0);
    EXPECT_EQ(m_Main.colorClears, 1);
    EXPECT_EQ(m_Main.lastClear.left, 2);
    EXPECT_EQ(m_Main.lastClear.top, 3);
    EXPECT_EQ(m_Main.lastClear.right, 10);
    EXPECT_EQ(m_Main.lastClear.bottom, 12);
    // No depth surface bound: nothing to clear there.
    EXPECT_EQ(m_Main.depthClears, 0);
    // A clear sets targets and the viewport but no pipeline, root signature or heaps.
    EXPECT_EQ(m_Main.renderTargets, 1);
    EXPECT_EQ(m_Main.pipelines, 0);
    EXPECT_EQ(m_Main.graphicsRoots, 0);
    EXPECT_EQ(m_Main.m_SetDescriptorHeapsCalls, 0);
    // Asks for depth alone while no depth surface is bound, so neither kind of clear is recorded
    // and the colour count stays at 1.
    m_List->ClearTargets(m_Context, wanted, kGfxClearDepth, colour, 1.0f, 0);
    EXPECT_EQ(m_Main.colorClears, 1);

    D3D12GraphicsState nothing = DrawState();
    // A viewport without area covers no pixels, and the clear is dropped before it reaches the
    // list.
    nothing.viewport = {};
    m_List->ClearTargets(m_Context, nothing, kGfxClearColor, colour, 1.0f, 0);
    EXPECT_EQ(m_Main.colorClears, 1);
}

TEST_F(D3D12DrawStateTest, DispatchesAndDrawsShareThePipelineSlot)
{
    AssembledD3DShader cs;
    std::string error;
    // The smallest program that makes a pipeline: it declares a thread group and returns. The key
    // below, not the shader, decides which tables are set.
    ASSERT_TRUE(AssembleD3DShader("cs_5_0\ndcl_thread_group 1, 1, 1\nret\n", cs, error)) << error;
    D3D12ComputeState compute;
    compute.rootSignatureKey.srvCount[0] = 1;
    // One field holds both the number of UAVs and the mark for compute, so this reads as compute
    // with one UAV. The SRV count above uses index 0, as a dispatch has a single stage.
    compute.rootSignatureKey.uavCountAndCompute = D3D12RootSignatureKey::kComputeBit | 1;
    compute.program = {cs.container.data(), cs.container.size()};
    ASSERT_TRUE(m_List->ApplyComputeState(m_Context, compute, m_Bindings));
    EXPECT_EQ(m_Main.computeRoots, 1);
    EXPECT_EQ(m_Main.pipelines, 1);
    // An SRV table and a UAV table.
    EXPECT_EQ(m_Main.computeTables, 2);
    // The repeated dispatch finds its pipeline and root signature in place and sets neither.
    ASSERT_TRUE(m_List->ApplyComputeState(m_Context, compute, m_Bindings));
    EXPECT_EQ(m_Main.computeRoots, 1);
    EXPECT_EQ(m_Main.pipelines, 1);

    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, DrawState(), &m_Bindings));
    EXPECT_EQ(m_Main.pipelines, 2);
    // The draw took the pipeline slot, so the next dispatch sets its own again.
    ASSERT_TRUE(m_List->ApplyComputeState(m_Context, compute, m_Bindings));
    EXPECT_EQ(m_Main.pipelines, 3);
    // Direct3D 12 keeps separate root signatures for compute and graphics but a single pipeline
    // slot. The draw therefore replaced the pipeline and left the compute root signature standing.
    EXPECT_EQ(m_Main.computeRoots, 1);
}

TEST_F(D3D12DrawStateTest, DepthClearsTakeTheDepthAndStencilFlags)
{
    ID3D12Resource* depthResource = CreateDepth();
    ASSERT_NE(depthResource, nullptr);
    D3D12RenderSurface depth;
    depth.resource = depthResource;
    depth.linearFormat = DXGI_FORMAT_D24_UNORM_S8_UINT;
    // The surface has one dimension field for both uses; for a depth surface it holds a DSV
    // dimension, not an RTV one.
    depth.dimension = D3D12_DSV_DIMENSION_TEXTURE2D;
    D3D12GraphicsState wanted = DrawState();
    wanted.targets.depth = &depth;
    // Which clears a flag combination records, and the native flags expected on the depth clear.
    struct Row
    {
        uint32_t flags;
        int depthClears, colorClears;
        D3D12_CLEAR_FLAGS native;
    };
    const Row rows[] = {
        {kGfxClearDepth, 1, 0, D3D12_CLEAR_FLAG_DEPTH},
        {kGfxClearStencil, 1, 0, D3D12_CLEAR_FLAG_STENCIL},
        {kGfxClearAll, 1, 1, static_cast<D3D12_CLEAR_FLAGS>(D3D12_CLEAR_FLAG_DEPTH | D3D12_CLEAR_FLAG_STENCIL)},
        {kGfxClearColor, 0, 1, D3D12_CLEAR_FLAGS{}},
    };
    const float colour[4] = {};
    for (const Row& row : rows)
    {
        StateRecordingList before = m_Main;
        // Reset for each row, otherwise the colour-only row, which records no depth clear, would
        // see the flags of the row before it.
        m_Main.lastDepthFlags = {};
        m_List->ClearTargets(m_Context, wanted, row.flags, colour, 1.0f, 0);
        EXPECT_EQ(m_Main.depthClears - before.depthClears, row.depthClears) << row.flags;
        EXPECT_EQ(m_Main.colorClears - before.colorClears, row.colorClears) << row.flags;
        EXPECT_EQ(m_Main.lastDepthFlags, row.native) << row.flags;
    }
    // Targets were set once, with the depth view.
    EXPECT_EQ(m_Main.renderTargets, 1);
    EXPECT_TRUE(m_Main.lastHadDepth);
    // A draw into the same targets takes the depth format into its key.
    ASSERT_TRUE(m_List->ApplyDrawState(m_Context, wanted, &m_Bindings));
    // The test never sets this format; it is taken from the depth surface when the draw is
    // applied. A pipeline must be made for the depth format it is used with.
    EXPECT_EQ(m_List->GetAppliedGraphicsState().pipeline.depthStencilFormat, uint32_t(DXGI_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_EQ(m_Main.renderTargets, 1);
    // The list was bound to a surface and resource local to this test, so it is deleted before
    // they go. The null pointer keeps TearDown from deleting it a second time.
    delete m_List;
    m_List = nullptr;
    depthResource->Release();
}

// Needs neither a device nor the fixture: the function fills a description from its arguments
// alone.
TEST(D3D12RenderTargetView, DimensionMipFaceAndFormat)
{
    // The first five members are the input, the rest is the expected view. Members that a
    // dimension does not have are not compared.
    struct Row
    {
        D3D12_RTV_DIMENSION dimension;
        int32_t mip, face;
        bool mipsAllowed;
        uint32_t stateFlags;
        DXGI_FORMAT format;
        UINT mipSlice, firstSlice, arraySize;
    };
    // Beyond the notes on single rows: a mip of 4 on the multisampled array has no effect, as such
    // views have no mip level, and the array rows expect a size of 1, so a view covers a single
    // face.
    const Row rows[] = {
        {D3D12_RTV_DIMENSION_TEXTURE2D, 2, -1, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 2, 0, 0},
        // Without mip rendering every target is level 0.
        {D3D12_RTV_DIMENSION_TEXTURE2D, 2, -1, false, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, 0},
        {D3D12_RTV_DIMENSION_TEXTURE2D, 0, -1, true, kD3D12StateSRGBWrite, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 0, 0, 0},
        {D3D12_RTV_DIMENSION_TEXTURE2DARRAY, 1, 3, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 3, 1},
        // Faces clamp to the six of a cube.
        {D3D12_RTV_DIMENSION_TEXTURE2DARRAY, 0, 9, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 5, 1},
        {D3D12_RTV_DIMENSION_TEXTURE2DARRAY, 0, -1, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, 1},
        {D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY, 4, 2, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 2, 1},
        // No face (-1) is slice 0, never a wrapped-around index.
        {D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY, 0, -1, true, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 0, 1},
    };
    for (const Row& row : rows)
    {
        D3D12RenderSurface surface;
        surface.srgbFormat = DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        surface.linearFormat = DXGI_FORMAT_R8G8B8A8_UNORM;
        surface.dimension = row.dimension;
        D3D12RenderTargets targets = {};
        targets.mipLevel = row.mip;
        targets.cubeFace = row.face;
        D3D12_RENDER_TARGET_VIEW_DESC view = BuildD3D12RenderTargetViewDesc(surface, targets, row.stateFlags, row.mipsAllowed);
        EXPECT_EQ(view.ViewDimension, row.dimension);
        EXPECT_EQ(view.Format, row.format) << row.dimension << " " << row.stateFlags;
        // The description keeps its per-dimension parts in a union, so the part that belongs to
        // the row's dimension is the one to read.
        switch (row.dimension)
        {
        case D3D12_RTV_DIMENSION_TEXTURE2D: EXPECT_EQ(view.Texture2D.MipSlice, row.mipSlice) << row.mip << " " << row.mipsAllowed; break;
        case D3D12_RTV_DIMENSION_TEXTURE2DARRAY:
            EXPECT_EQ(view.Texture2DArray.MipSlice, row.mipSlice);
            EXPECT_EQ(view.Texture2DArray.FirstArraySlice, row.firstSlice) << row.face;
            EXPECT_EQ(view.Texture2DArray.ArraySize, row.arraySize);
            break;
        // Takes the multisampled array rows, the one dimension left in the table. Their view has
        // no MipSlice to compare.
        default:
            EXPECT_EQ(view.Texture2DMSArray.FirstArraySlice, row.firstSlice);
            EXPECT_EQ(view.Texture2DMSArray.ArraySize, row.arraySize);
            break;
        }
    }
    // A volume is checked apart from the table because its view counts depth slices instead of
    // array slices.
    D3D12RenderSurface volume;
    volume.linearFormat = DXGI_FORMAT_R16G16B16A16_FLOAT;
    volume.dimension = D3D12_RTV_DIMENSION_TEXTURE3D;
    D3D12RenderTargets targets = {};
    targets.mipLevel = 1;
    D3D12_RENDER_TARGET_VIEW_DESC view = BuildD3D12RenderTargetViewDesc(volume, targets, 0, true);
    EXPECT_EQ(view.Texture3D.MipSlice, 1u);
    EXPECT_EQ(view.Texture3D.FirstWSlice, 0u);
    // In Direct3D 12 a size of -1 means all depth slices from the first one on, so the view covers
    // the whole of level 1 whatever its depth.
    EXPECT_EQ(view.Texture3D.WSize, UINT(-1));
}
