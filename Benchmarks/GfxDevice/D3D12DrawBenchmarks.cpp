// 2,000 draws of 100 small meshes (one triangle each, static vertex
// buffers) with two materials through the Direct3D 12 device's DrawBuffers,
// against a raw loop on the same vkd3d device with the pipeline states and
// root signature the device made, the same vertex buffers and the same
// render target (both on lavapipe); each pass ends by executing the list
// and waiting. The two materials bind no resources, so neither side copies
// descriptors.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/GfxDevice/D3D12BenchmarkDevice.h"
#include "Benchmarks/GfxDevice/D3D12BenchmarkWindow.h"
#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"

namespace
{
// Builds one shared session on first use, then times the same draw pattern recorded in two ways.
// The session's constructor creates the window, device, shaders and meshes, then draws once with
// each material so that it can read back the pipeline states and root signature the device chose.
// The device benchmark goes through SetMaterial and DrawMesh, while the raw one records straight
// into the device's current command list with those borrowed objects. Both walk meshes and
// materials by the same index arithmetic, so their item rates compare directly.
constexpr int kDraws = 2000;
constexpr int kMeshes = 100;
// 2,000 draws in runs of 100 give 20 material changes a pass. A run is as long as the mesh list,
// so it touches each mesh once.
constexpr int kDrawsPerMaterial = 100;
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 64;


// Positions pass through unchanged, so the mesh coordinates are already in clip space. The vertex
// data has three floats, and the input assembler fills the missing w with 1.
const char kVertexShader[] = "vs_4_0\ninput POSITION 0 NONE float v0 xyzw\noutput SV_Position 0 POSITION float o0 xyzw\n"
                             "dcl_input v0.xyzw\ndcl_output_siv o0.xyzw, position\nmov o0.xyzw, v0.xyzw\nret\n";
// The two shaders differ only in their constant colour, which is enough to need two separate
// pipeline states.
const char* const kPixelShaders[2] = {
    "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(1.0, 0.5, 0.0, 1.0)\nret\n",
    "ps_4_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(0.0, 0.5, 1.0, 1.0)\nret\n",
};

// Holds an assembled shader with the objects the binding call needs. code.bytecode points into
// shader.container of the same object, so a Program has to stay alive, with its container
// unchanged, while the device may use it; the session keeps each one on the heap.
struct Program
{
    NullGpuProgram program;
    AssembledD3DShader shader;
    D3D12ProgramCode code;
    explicit Program(const char* source)
    {
        std::string error;
        AssembleD3DShader(source, shader, error);
        code.bytecode = {shader.container.data(), shader.container.size()};
    }
};

// Owns what both benchmarks draw with. The constructor returns early without a device, leaving the
// pipelines null, and the benchmarks test for that before they touch anything else.
struct Session
{
    GfxDeviceD3D12* device = nullptr;
    HWND window = nullptr;
    D3D12RenderSurface backBuffer;
    std::unique_ptr<Program> vertex;
    std::unique_ptr<Program> pixels[2];
    std::vector<VertexBuffer*> meshes;
    VertexDeclaration* declaration = nullptr;
    // What the device applied for each material, for the raw loop.
    ID3D12PipelineState* pipelines[2] = {};
    ID3D12RootSignature* rootSignature = nullptr;

    Session()
    {
        window = CreateD3D12BenchmarkWindow(u"D3D12DrawBenchmark", kWidth, kHeight);
        device = CreateD3D12BenchmarkDevice(window, kWidth, kHeight);
        if (device == nullptr)
            return;
        // The swap chain's surface description is copied into a render surface the binding state
        // accepts. It is a member, not a local, because the targets refer to it by address.
        const D3D12EyeSurface& eye = device->GetSwapChain().GetColorSurface(0);
        backBuffer.resource = eye.resource;
        backBuffer.linearFormat = eye.linearFormat;
        backBuffer.srgbFormat = eye.srgbFormat;
        backBuffer.dimension = eye.dimension;
        backBuffer.width = int32_t(eye.width);
        backBuffer.height = int32_t(eye.height);
        backBuffer.colorSurface = true;
        D3D12RenderTargets targets = {};
        targets.color[0] = &backBuffer;
        targets.colorCount = 1;
        device->GetBindingState().SetRenderTargets(targets);
        device->SetViewport(RectT<int>(0, 0, int(kWidth), int(kHeight)));
        device->SetRasterState(device->CreateRasterState({kCullOff, 0, 0.0f}));

        vertex = std::make_unique<Program>(kVertexShader);
        for (int i = 0; i < 2; ++i)
            pixels[i] = std::make_unique<Program>(kPixelShaders[i]);
        for (int i = 0; i < kMeshes; ++i)
        {
            // Lays the meshes on a 10 by 10 grid with cells 0.2 wide. Mesh 37 has column 7 and row
            // 3, so it starts at x = 0.4, y = -0.4; its sides of 0.15 keep it clear of its
            // neighbours, and mesh 99 still ends at 0.95, inside clip space.
            const float x = -1.0f + 0.2f * float(i % 10), y = -1.0f + 0.2f * float(i / 10);
            const float triangle[9] = {x, y, 0.5f, x, y + 0.15f, 0.5f, x + 0.15f, y + 0.15f, 0.5f};
            VertexBuffer* buffer = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, int(sizeof(triangle)), triangle, 0);
            meshes.push_back(buffer);
        }
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);
        // A draw has to come before the read, because the applied state is taken from the list
        // after the device has recorded with it. The root signature of the second material
        // replaces that of the first, and the raw loop uses this one for both.
        for (int material = 0; material < 2; ++material)
        {
            SetMaterial(material);
            DrawMesh(0);
            const D3D12GraphicsState& applied = device->GetCurrentCommandList()->GetAppliedGraphicsState();
            pipelines[material] = applied.pipelineState;
            rootSignature = applied.rootSignature;
        }
        // Runs the two set-up draws now, so that they are not part of the first timed pass.
        device->ExecuteCommandListAndWait(device->GetCurrentCommandList());
    }
    ~Session()
    {
        // Buffers go back through the device while it still exists, then the device goes, and the
        // window its swap chain presents to goes last.
        if (device == nullptr)
            return;
        for (VertexBuffer* buffer : meshes)
            device->DeleteVertexBuffer(buffer);
        VELKA_DELETE(device, kMemGfxDevice);
        DestroyWindow(window);
    }
    // Binds a vertex and pixel shader pair; material must be 0 or 1. Slot 0 stays null, slot 1 is
    // the vertex shader and slot 2 the pixel shader. Parameters and constant buffers are null
    // because the shaders read none.
    void SetMaterial(int material)
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &vertex->program, &pixels[material]->program};
        const D3D12ProgramCode* codes[kShaderTypeCount] = {nullptr, &vertex->code, &pixels[material]->code};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* buffers[kShaderTypeCount] = {};
        device->GetBindingState().SetShaders(programs, codes, params, buffers);
    }
    // Draws one triangle with whatever SetMaterial bound last; mesh must be from 0 to 99. The
    // stride of 12 bytes is three floats, matching the declaration.
    void DrawMesh(int mesh)
    {
        const VertexStreamSource stream = {meshes[size_t(mesh)], 12};
        const DrawBuffersRange range = {kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
        ChannelAssigns channels;
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    }
};

Session& GetSession()
{
    // Constructed on the first call and destroyed at program exit, so set-up cost falls outside
    // the timed loops.
    static Session session;
    return session;
}

void BM_DeviceDrawBuffers(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr || session.pipelines[0] == nullptr || session.pipelines[1] == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device or pipeline");
        return;
    }
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Draws 0 to 99 use material 0, 100 to 199 material 1, and so on up to 1,999. Draw 0
            // sets material 0 again, so each pass starts from the same state.
            if (draw % kDrawsPerMaterial == 0)
                session.SetMaterial((draw / kDrawsPerMaterial) % 2);
            session.DrawMesh(draw % kMeshes);
        }
        // The wait is inside the timed loop, so the result includes executing the draws as well as
        // recording them.
        session.device->ExecuteCommandListAndWait(session.device->GetCurrentCommandList());
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DeviceDrawBuffers)->Unit(benchmark::kMillisecond);

void BM_RawDraws(benchmark::State& state)
{
    Session& session = GetSession();
    if (session.device == nullptr || session.pipelines[0] == nullptr || session.pipelines[1] == nullptr)
    {
        state.SkipWithError("no Direct3D 12 device or pipeline");
        return;
    }
    GfxDeviceD3D12& device = *session.device;
    // Views are built before timing, so the loop only binds them. The stride must stay equal to
    // the 12 bytes in DrawMesh.
    std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
    for (VertexBuffer* mesh : session.meshes)
    {
        const BufferD3D12& buffer = static_cast<VertexBufferD3D12*>(mesh)->buffer;
        views.push_back({buffer.GetGPUAddress(), buffer.GetSize(), 12});
    }
    ID3D12Resource* target = session.backBuffer.resource;
    for (auto _ : state)
    {
        // Fetched again each pass, because the previous pass ended by executing the list.
        D3D12CommandList* list = device.GetCurrentCommandList();
        ID3D12GraphicsCommandList* commands = list->GetList();
        list->TransitionResource(target, D3D12_RESOURCE_STATE_RENDER_TARGET);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = list->GetRtvHeap()->CPUAt(0);
        // With a null description the view takes its format from the resource. The same heap slot
        // is written anew each pass.
        GetD3D12Device()->CreateRenderTargetView(target, nullptr, rtv);
        commands->OMSetRenderTargets(1, &rtv, TRUE, nullptr);
        // A Direct3D 12 list inherits no viewport, scissor or root signature from an earlier one.
        // Without a scissor rectangle nothing would be drawn, as the scissor test cannot be turned
        // off.
        const D3D12_VIEWPORT viewport = {0, 0, float(kWidth), float(kHeight), 0, 1};
        const D3D12_RECT scissor = {0, 0, LONG(kWidth), LONG(kHeight)};
        commands->RSSetViewports(1, &viewport);
        commands->RSSetScissorRects(1, &scissor);
        commands->SetGraphicsRootSignature(session.rootSignature);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Changes pipeline on the same schedule as the device loop: draw 250 gives 250 / 100 =
            // 2, and 2 % 2 selects pipeline 0.
            if (draw % kDrawsPerMaterial == 0)
                commands->SetPipelineState(session.pipelines[(draw / kDrawsPerMaterial) % 2]);
            commands->IASetVertexBuffers(0, 1, &views[size_t(draw % kMeshes)]);
            commands->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
            commands->DrawInstanced(3, 1, 0, 0);
        }
        device.ExecuteCommandListAndWait(list);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RawDraws)->Unit(benchmark::kMillisecond);
} // namespace
