// 2,000 draws, each reading its own colour through a constant buffer mapped
// with discard, through the Direct3D 11 layer, against the same work
// written directly on the Direct3D 12 layer: the colours in upload memory
// read as a root constant buffer, with a pipeline state of the same
// programs and states. Both on lavapipe, each pass ending with the GPU
// done; one triangle over a 64 x 64 target a draw.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/D3D12/ComRef.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Descs.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Handles.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// The count also sizes the direct path's colour buffer, and it keeps draw >> 8 at 7 or less, well
// inside the byte that ColourOf assumes for green.
constexpr int kDraws = 2000;
constexpr UINT kSize = 64;

// The position goes through unchanged, so the vertices are already in clip space and no vertex
// constants are needed.
const char kVertexProgram[] = "vs_4_0\ninput POSITION 0 NONE float v0 xyzw\noutput SV_Position 0 POSITION float o0 xyzw\n"
                              "dcl_input v0.xyzw\ndcl_output_siv o0.xyzw, position\nmov o0.xyzw, v0.xyzw\nret\n";
const char kPixelProgram[] = "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_constantbuffer cb0[1], immediateIndexed\n"
                             "dcl_output o0.xyzw\nmov o0.xyzw, cb0[0].xyzw\nret\n";

// Sixteen bytes, matching the single R32G32B32A32_FLOAT element at offset 0 in both input layouts;
// sizeof(Vertex) is also the stride given to both layers.
struct Vertex
{
    float x, y, z, w;
};
// One oversized triangle covers the whole viewport: its long edge runs from (-1, 3) to (3, -1) and
// passes through the far corner (1, 1). The corners run clockwise, which is front-facing by
// default, so back-face culling keeps it.
const Vertex kTriangle[] = {{-1, -1, 0, 1}, {-1, 3, 0, 1}, {3, -1, 0, 1}};

// An empty vector is the sole sign of failure, as the assembler's error text is dropped here.
std::vector<uint8_t> Assemble(const char* source)
{
    AssembledD3DShader shader;
    std::string error;
    if (!AssembleD3DShader(source, shader, error))
        return {};
    return shader.container;
}

// Red takes the low byte of the draw number and green the bits above it, so no two draws of a pass
// share a colour. Draw 300 gives red 44/255 and green 1/255. Exactly four floats are written and
// none read back, which suits mapped upload memory.
void ColourOf(int draw, float colour[4])
{
    colour[0] = float(draw & 0xff) / 255.0f;
    colour[1] = float(draw >> 8) / 255.0f;
    colour[2] = 0.5f;
    colour[3] = 1.0f;
}

// The search runs once, on the first call, and both sessions share the result. The adapter's
// reference is held for the life of the process; null means that lavapipe or the factory was not
// available, and that answer is kept too.
IDXGIAdapter* LavapipeAdapter()
{
    static IDXGIAdapter* s_Adapter = [] {
        IDXGIAdapter* adapter = nullptr;
        const int index = FindLavapipeTestAdapterIndex();
        ComRef<IDXGIFactory1> factory;
        // The index is tested first, so no factory is made when there is no lavapipe adapter to
        // ask for.
        if (index >= 0 && SUCCEEDED(DXGILayerCreateFactory(0, IID_IDXGIFactory1, factory.Out())))
            factory->EnumAdapters(UINT(index), &adapter);
        return adapter;
    }();
    return s_Adapter;
}

// ---- Through the Direct3D 11 layer ----

struct LayerSession
{
    ComRef<ID3D11Device> device;
    ComRef<ID3D11DeviceContext> context;
    ComRef<ID3D11VertexShader> vertexShader;
    ComRef<ID3D11PixelShader> pixelShader;
    ComRef<ID3D11InputLayout> layout;
    ComRef<ID3D11Buffer> vertices;
    ComRef<ID3D11Buffer> constants;
    ComRef<ID3D11Texture2D> target;
    ComRef<ID3D11RenderTargetView> rtv;
    ComRef<ID3D11Texture2D> readBack;
    // Set only when every object was made; the benchmark must test it before it touches the
    // pointers above, which may be null otherwise.
    bool ready = false;

    LayerSession()
    {
        IDXGIAdapter* adapter = LavapipeAdapter();
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        // Direct3D 11 wants D3D_DRIVER_TYPE_UNKNOWN whenever an adapter is named; another driver
        // type together with an adapter is an invalid argument.
        if (adapter == nullptr || FAILED(D3D11LayerCreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                                                &device.p, nullptr, &context.p)))
            return;
        const std::vector<uint8_t> vertexCode = Assemble(kVertexProgram);
        const std::vector<uint8_t> pixelCode = Assemble(kPixelProgram);
        const D3D11_INPUT_ELEMENT_DESC element = {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        // An immutable buffer can only be filled at creation, so vertexData has to be passed with
        // it.
        D3D11_BUFFER_DESC vertexDesc = {sizeof(kTriangle), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA vertexData = {kTriangle, 0, 0};
        // Sixteen bytes hold the one four-float register the pixel program declares as cb0[1], and
        // constant buffer sizes must be multiples of 16. Dynamic usage with CPU write access is
        // what permits the discard map.
        D3D11_BUFFER_DESC constantDesc = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
        D3D11_TEXTURE2D_DESC targetDesc = {
            kSize, kSize, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        // One texel is enough, because the copy exists to be waited for and its value is not
        // looked at. A staging texture takes no bind flags.
        D3D11_TEXTURE2D_DESC readBackDesc = {1, 1, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ,
                                             0};
        // The chain stops at the first failure, so the order matters: the view needs its texture,
        // and the input layout is checked against the vertex program's input signature.
        ready = device->CreateVertexShader(vertexCode.data(), vertexCode.size(), nullptr, &vertexShader.p) == S_OK &&
                device->CreatePixelShader(pixelCode.data(), pixelCode.size(), nullptr, &pixelShader.p) == S_OK &&
                device->CreateInputLayout(&element, 1, vertexCode.data(), vertexCode.size(), &layout.p) == S_OK &&
                device->CreateBuffer(&vertexDesc, &vertexData, &vertices.p) == S_OK &&
                device->CreateBuffer(&constantDesc, nullptr, &constants.p) == S_OK &&
                device->CreateTexture2D(&targetDesc, nullptr, &target.p) == S_OK &&
                device->CreateRenderTargetView(target.p, nullptr, &rtv.p) == S_OK &&
                device->CreateTexture2D(&readBackDesc, nullptr, &readBack.p) == S_OK;
    }

    // A read of the last pixel drawn waits on the layer's fence, as the
    // direct loop waits on its own.
    bool WaitForGpu()
    {
        // The right, bottom and back edges are exclusive, so this box is the single texel at the
        // origin.
        const D3D11_BOX corner = {0, 0, 0, 1, 1, 1};
        context->CopySubresourceRegion(readBack.p, 0, 0, 0, 0, target.p, 0, &corner);
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With no do-not-wait flag, the map blocks until the copy has run, and the copy was queued
        // after the draws that write its source.
        if (context->Map(readBack.p, 0, D3D11_MAP_READ, 0, &mapped) != S_OK)
            return false;
        context->Unmap(readBack.p, 0);
        return true;
    }
};

// Built on first use and kept, so device creation falls outside the timed loop and a failed
// session is not tried again.
LayerSession& GetLayerSession()
{
    static LayerSession s_Session;
    return s_Session;
}

void BM_D3D11LayerDiscardMapDraws(benchmark::State& state)
{
    LayerSession& session = GetLayerSession();
    if (!session.ready)
    {
        state.SkipWithError("no Direct3D 11 layer device on lavapipe");
        return;
    }
    ID3D11DeviceContext* context = session.context.p;
    const UINT stride = sizeof(Vertex);
    const UINT offset = 0;
    const D3D11_VIEWPORT viewport = {0, 0, float(kSize), float(kSize), 0, 1};
    for (auto _ : state)
    {
        // The bindings are made anew in every pass and are part of the measured time, as they are
        // in the direct loop, where a reset list starts without them.
        context->IASetInputLayout(session.layout.p);
        context->IASetVertexBuffers(0, 1, &session.vertices.p, &stride, &offset);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(session.vertexShader.p, nullptr, 0);
        context->PSSetShader(session.pixelShader.p, nullptr, 0);
        // Bound once for all the draws: a discard map changes the memory behind the buffer, not
        // the buffer object, so the binding stays good.
        context->PSSetConstantBuffers(0, 1, &session.constants.p);
        context->OMSetRenderTargets(1, &session.rtv.p, nullptr);
        context->RSSetViewports(1, &viewport);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            // Discard lets the CPU go on without waiting for earlier draws, which still see the
            // colours they were issued with. The old contents become undefined, so all 16 bytes
            // must be written again each time.
            if (context->Map(session.constants.p, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) != S_OK)
            {
                state.SkipWithError("a discard map failed");
                return;
            }
            ColourOf(draw, static_cast<float*>(mapped.pData));
            // The buffer has to be unmapped before the draw that reads it.
            context->Unmap(session.constants.p, 0);
            context->Draw(3, 0);
        }
        // Waiting inside the loop puts the GPU's work in the measured time, rather than only the
        // cost of issuing the calls.
        if (!session.WaitForGpu())
        {
            state.SkipWithError("the read-back map failed");
            return;
        }
    }
    // An item is one draw, so both benchmarks report draws per second and can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_D3D11LayerDiscardMapDraws)->Unit(benchmark::kMillisecond);

// ---- Directly on the Direct3D 12 layer ----

struct DirectSession
{
    ComRef<ID3D12Device> device;
    ComRef<ID3D12CommandQueue> queue;
    ComRef<ID3D12CommandAllocator> allocator;
    ComRef<ID3D12GraphicsCommandList> list;
    ComRef<ID3D12Fence> fence;
    HANDLE event = nullptr;
    // The last value signalled. The fence starts at 0 as well, so the first pass signals and waits
    // for 1.
    UINT64 fenceValue = 0;
    ComRef<ID3D12RootSignature> root;
    ComRef<ID3D12PipelineState> pipeline;
    ComRef<ID3D12Resource> vertices;
    ComRef<ID3D12Resource> colours;
    // Points into the colours buffer, which stays mapped for the whole session; Direct3D 12 allows
    // an upload resource to be read by the GPU while mapped.
    uint8_t* colourMemory = nullptr;
    ComRef<ID3D12Resource> target;
    ComRef<ID3D12DescriptorHeap> rtvHeap;
    bool ready = false;

    DirectSession()
    {
        IDXGIAdapter* adapter = LavapipeAdapter();
        if (adapter == nullptr ||
            FAILED(D3D12LayerCreateDevice(adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&device.p))))
            return;
        // Initialise runs only with a device in hand, and its result is the session's readiness;
        // whatever it made before a failure stays in the members.
        ready = Initialise();
    }
    ~DirectSession()
    {
        if (event != nullptr)
            CloseHandle(event);
    }

    bool Initialise()
    {
        const D3D12_COMMAND_QUEUE_DESC queueDesc = {D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE, 0};
        // A new command list starts out open. It is closed at once because each pass begins by
        // resetting the allocator and then the list, and a list must be closed before it can be
        // reset.
        if (FAILED(device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue.p))) ||
            FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator,
                                                  reinterpret_cast<void**>(&allocator.p))) ||
            FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator.p, nullptr, IID_ID3D12GraphicsCommandList,
                                             reinterpret_cast<void**>(&list.p))) ||
            FAILED(list->Close()) ||
            FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, reinterpret_cast<void**>(&fence.p))))
            return false;
        // An auto-reset event, initially unsignalled, so each completed wait rearms it for the
        // next pass. A null handle is caught by the return at the end.
        event = CreateEventA(nullptr, FALSE, FALSE, nullptr);

        // One constant buffer read by the pixel program, as a root
        // descriptor.
        D3D12_ROOT_PARAMETER parameter = {};
        // The zeroed descriptor leaves shader register 0 in space 0, which is the cb0 that the
        // pixel program reads.
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_PIXEL;
        // Without the input assembler flag, a pipeline state that has an input layout could not be
        // made with this root signature.
        D3D12_ROOT_SIGNATURE_DESC rootDesc = {1, &parameter, 0, nullptr, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
        ComRef<ID3DBlob> blob;
        if (FAILED(D3D12LayerSerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob.p, nullptr)) ||
            FAILED(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                               reinterpret_cast<void**>(&root.p))))
            return false;

        // Direct3D 11's default states, as the layer makes them.
        const std::vector<uint8_t> vertexCode = Assemble(kVertexProgram);
        const std::vector<uint8_t> pixelCode = Assemble(kPixelProgram);
        const D3D12_INPUT_ELEMENT_DESC element = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = root.p;
        desc.VS = {vertexCode.data(), vertexCode.size()};
        desc.PS = {pixelCode.data(), pixelCode.size()};
        // Every target slot is filled because zero is not a valid blend factor or operation. One
        // and zero with blending off simply replace the target's colour.
        for (D3D12_RENDER_TARGET_BLEND_DESC& blend : desc.BlendState.RenderTarget)
            blend = {FALSE,
                     FALSE,
                     D3D12_BLEND_ONE,
                     D3D12_BLEND_ZERO,
                     D3D12_BLEND_OP_ADD,
                     D3D12_BLEND_ONE,
                     D3D12_BLEND_ZERO,
                     D3D12_BLEND_OP_ADD,
                     D3D12_LOGIC_OP_NOOP,
                     D3D12_COLOR_WRITE_ENABLE_ALL};
        // A mask left at zero would throw away every sample and nothing would be drawn.
        desc.SampleMask = 0xffffffffu;
        desc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
        desc.RasterizerState.DepthClipEnable = TRUE;
        desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK_ALL;
        desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC_LESS;
        desc.InputLayout = {&element, 1};
        // This has to agree with the triangle list topology set while recording, just as the
        // format below has to agree with the target's.
        desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        if (FAILED(device->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&pipeline.p))))
            return false;

        const D3D12_HEAP_PROPERTIES upload = D3D12HeapProperties(D3D12_HEAP_TYPE_UPLOAD);
        const D3D12_RESOURCE_DESC vertexDesc = D3D12BufferDesc(sizeof(kTriangle));
        // A root constant buffer address must be a multiple of 256, so each 16-byte colour gets a
        // slot of its own that size: 2,000 slots make 512,000 bytes.
        const D3D12_RESOURCE_DESC colourDesc = D3D12BufferDesc(UINT64(kDraws) * D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT);
        void* mapped = nullptr;
        // Buffers in an upload heap must be created in the generic read state, and they stay in
        // it.
        if (FAILED(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &vertexDesc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                   IID_ID3D12Resource, reinterpret_cast<void**>(&vertices.p))) ||
            FAILED(vertices->Map(0, nullptr, &mapped)))
            return false;
        std::memcpy(mapped, kTriangle, sizeof(kTriangle));
        vertices->Unmap(0, nullptr);
        if (FAILED(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &colourDesc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                   IID_ID3D12Resource, reinterpret_cast<void**>(&colours.p))) ||
            FAILED(colours->Map(0, nullptr, &mapped)))
            return false;
        colourMemory = static_cast<uint8_t*>(mapped);

        const D3D12_HEAP_PROPERTIES gpu = D3D12HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
        D3D12_RESOURCE_DESC targetDesc = {};
        targetDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
        targetDesc.Width = kSize;
        targetDesc.Height = kSize;
        targetDesc.DepthOrArraySize = 1;
        targetDesc.MipLevels = 1;
        targetDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        targetDesc.SampleDesc.Count = 1;
        targetDesc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        const D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        // The target begins in the render target state and is used in no other way, so the command
        // list needs no barriers.
        if (FAILED(device->CreateCommittedResource(&gpu, D3D12_HEAP_FLAG_NONE, &targetDesc, D3D12_RESOURCE_STATE_RENDER_TARGET, nullptr,
                                                   IID_ID3D12Resource, reinterpret_cast<void**>(&target.p))) ||
            FAILED(device->CreateDescriptorHeap(&heapDesc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&rtvHeap.p))))
            return false;
        D3D12_CPU_DESCRIPTOR_HANDLE rtv;
        rtvHeap->GetCPUDescriptorHandleForHeapStart(&rtv);
        // A null description makes the view take the format and the single mip from the resource
        // itself.
        device->CreateRenderTargetView(target.p, nullptr, rtv);
        return event != nullptr;
    }

    bool ExecuteAndWait()
    {
        if (FAILED(list->Close()))
            return false;
        ID3D12CommandList* lists[] = {list.p};
        queue->ExecuteCommandLists(1, lists);
        // The signal is queued behind the list, so the fence reaches the new value only after all
        // the draws have run.
        if (FAILED(queue->Signal(fence.p, ++fenceValue)))
            return false;
        // The event is used only if the GPU is still behind; when the value has already been
        // reached, there is nothing to wait for.
        if (fence->GetCompletedValue() < fenceValue)
        {
            if (FAILED(fence->SetEventOnCompletion(fenceValue, event)))
                return false;
            WaitForSingleObject(event, INFINITE);
        }
        return true;
    }
};

DirectSession& GetDirectSession()
{
    static DirectSession s_Session;
    return s_Session;
}

void BM_D3D12DirectRootConstantDraws(benchmark::State& state)
{
    DirectSession& session = GetDirectSession();
    if (!session.ready)
    {
        state.SkipWithError("no Direct3D 12 device on lavapipe");
        return;
    }
    ID3D12GraphicsCommandList* list = session.list.p;
    const D3D12_VERTEX_BUFFER_VIEW vertexView = {session.vertices->GetGPUVirtualAddress(), sizeof(kTriangle), sizeof(Vertex)};
    const D3D12_VIEWPORT viewport = {0, 0, float(kSize), float(kSize), 0, 1};
    // Direct3D 12 always applies the scissor test, so a rectangle covering the target must be set;
    // Direct3D 11's default state leaves the test off.
    const D3D12_RECT scissor = {0, 0, LONG(kSize), LONG(kSize)};
    const D3D12_GPU_VIRTUAL_ADDRESS colours = session.colours->GetGPUVirtualAddress();
    D3D12_CPU_DESCRIPTOR_HANDLE rtv;
    session.rtvHeap->GetCPUDescriptorHandleForHeapStart(&rtv);
    for (auto _ : state)
    {
        // An allocator may be reset only when the GPU has finished with its commands, which the
        // wait at the end of the previous pass ensures. Resetting the list with the pipeline
        // spares a separate call to set it.
        if (FAILED(session.allocator->Reset()) || FAILED(list->Reset(session.allocator.p, session.pipeline.p)))
        {
            state.SkipWithError("the list could not be reset");
            return;
        }
        list->SetGraphicsRootSignature(session.root.p);
        list->OMSetRenderTargets(1, &rtv, FALSE, nullptr);
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        list->IASetVertexBuffers(0, 1, &vertexView);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Draw 3 writes and reads at byte 768. The same offset serves the CPU pointer and the
            // GPU address, so the two must step together.
            const UINT64 offset = UINT64(draw) * D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
            // Each draw of a pass needs its own slot because the list runs only after all of them
            // are written. The next pass may overwrite them, as this one ends by waiting for the
            // GPU.
            ColourOf(draw, reinterpret_cast<float*>(session.colourMemory + offset));
            list->SetGraphicsRootConstantBufferView(0, colours + offset);
            list->DrawInstanced(3, 1, 0, 0);
        }
        if (!session.ExecuteAndWait())
        {
            state.SkipWithError("the list could not be executed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_D3D12DirectRootConstantDraws)->Unit(benchmark::kMillisecond);
} // namespace
