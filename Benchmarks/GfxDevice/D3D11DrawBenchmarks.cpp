// The Direct3D 11 device on lavapipe. Draws: 2,000 draws of 100 small
// meshes (one triangle each, static vertex buffers, "glstate_matrix_mvp"
// from a moving world matrix) with two textured materials (a texture and a
// tint each, 1,000 draws apiece) through the device's programs, states and
// DrawBuffers, against the same draws made directly on the Direct3D 11
// layer with the same shaders, vertex buffers, textures, samplers, states,
// input layout and target; each pass ends with the GPU done. Constant
// buffers: 10,000 draws' worth of two changed vectors each written through
// the device's constant-buffer set and uploaded, against a plain loop that
// copies them into a CPU copy and maps the same buffer with discard.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kDraws = 2000;
// Draw d takes mesh d % 100, so each material's 1,000 draws go through the meshes ten times and
// the vertex buffer changes at every draw.
constexpr int kMeshes = 100;
constexpr int kConstantDraws = 10000;
constexpr int kSize = 64;

// Sums cb0[0] * x, cb0[1] * y, cb0[2] * z and cb0[3] * w, so cb0 holds the matrix by columns and
// its four vectors take 64 bytes.
const char kVertexSource[] = "vs_4_0\ninput POSITION 0 NONE float v0 xyzw\ninput TEXCOORD 0 NONE float v1 xy\n"
                             "output SV_Position 0 POSITION float o0 xyzw\noutput TEXCOORD 0 NONE float o1 xy\n"
                             "dcl_constantbuffer cb0[4], immediateIndexed\ndcl_input v0.xyzw\ndcl_input v1.xy\n"
                             "dcl_output_siv o0.xyzw, position\ndcl_output o1.xy\ndcl_temps 1\n"
                             "mul r0.xyzw, v0.yyyy, cb0[1].xyzw\nmad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
                             "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\nmad o0.xyzw, cb0[3].xyzw, v0.wwww, r0.xyzw\n"
                             "mov o1.xy, v1.xyxx\nret\n";
// The texel times cb0[0], the tint; its buffer therefore needs only 16 bytes.
const char kPixelSource[] = "ps_4_0\ninput SV_Position 0 POSITION float v0 xyzw\ninput TEXCOORD 0 NONE float v1 xy\n"
                            "output SV_Target 0 TARGET float o0 xyzw\ndcl_constantbuffer cb0[1], immediateIndexed\n"
                            "dcl_sampler s0, mode_default\ndcl_resource_texture2d (float,float,float,float) t0\n"
                            "dcl_input_ps linear v1.xy\ndcl_output o0.xyzw\ndcl_temps 1\n"
                            "sample r0.xyzw, v1.xyxx, t0.xyzw, s0\nmul o0.xyzw, r0.xyzw, cb0[0].xyzw\nret\n";

constexpr int32_t kMatrixBuffer = 990, kTintBuffer = 991;
constexpr TextureID kTextures[2] = {4901, 4902};

// What the benchmarks share: the device, its target, the shaders, the two materials, the meshes
// and a query to wait on. GetSession fills it once, and it may come back half empty, so a
// benchmark has to ask Ok() before it uses anything else.
struct Session
{
    GfxDeviceD3D11* device = nullptr;
    RenderSurfaceHandle target;
    // The vertex container is kept after the shader is made because the layer benchmark needs its
    // bytes to create an input layout.
    std::vector<uint8_t> vertexCode, pixelCode;
    GpuProgram* vertex = nullptr;
    GpuProgram* pixel = nullptr;
    GpuProgramParameters vertexParams, pixelParams;
    // For each material, 16 bytes of tint followed by one GfxTextureParam. The device benchmark
    // passes the whole block; the layer benchmark copies only the first 16 bytes and binds the
    // texture itself.
    std::vector<uint8_t> materialBytes[2];
    VertexBuffer* meshes[kMeshes] = {};
    VertexDeclaration* declaration = nullptr;
    const DeviceRasterState* raster = nullptr;
    ID3D11Query* done = nullptr;

    // The device is tested first: when GetSession returns early both it and the programs are still
    // null.
    bool Ok() const { return device != nullptr && vertex != nullptr && vertex->IsSupported() && pixel->IsSupported(); }
    // Ends the event query after the commands given so far, then polls until the GPU has reached
    // it. With flags 0 GetData may flush the queued commands, without which the poll could wait on
    // work that was never submitted.
    void WaitForGpu()
    {
        ID3D11DeviceContext* context = GetD3D11Context();
        context->End(done);
        BOOL finished = FALSE;
        while (context->GetData(done, &finished, sizeof(finished), 0) != S_OK)
        {
        }
    }
};

// Returns the shader's container and puts the encoded text, the form CreateD3D11Shader is given,
// into text. If assembly fails the result is empty and text is left as it was.
std::vector<uint8_t> Assemble(const char* source, std::string& text)
{
    AssembledD3DShader shader;
    std::string error;
    if (!AssembleD3DShader(source, shader, error))
        return {};
    text = EncodeD3DShaderText(shader);
    return shader.container;
}

// Draw 12 moves by (0.05, 0.02), from 12 % 7 = 5 and 12 % 5 = 2. Two draws in a row never share an
// x offset, so each needs a new matrix. Both draw benchmarks call this, which gives them the same
// positions.
void WorldOf(int draw, Matrix4x4f& world) { world.SetTranslate(Vector3f(float(draw % 7) * 0.01f, float(draw % 5) * 0.01f, 0.0f)); }

// Builds the session on the first call and returns the same one from then on. The order inside
// matters: modules, adapter choice, device, and then the objects made on the device. Without an
// adapter or a device it returns early with a null device, which Ok() reports.
Session& GetSession()
{
    static std::unique_ptr<Session> s_Session = [] {
        auto session = std::make_unique<Session>();
        InstallD3D11DeviceModules();
        const int lavapipe = FindLavapipeTestAdapterIndex();
        if (lavapipe < 0)
            return session;
        // Static, as is the argument array, so the pointers handed over stay valid after this
        // lambda returns. The flags are set before the device is created so that the adapter index
        // is already there to be read.
        static std::string s_Index = std::to_string(lavapipe);
        static const char* s_Arguments[3] = {"player", "-gpu", s_Index.c_str()};
        SetupCommandLineFlags(3, s_Arguments);
        GfxDeviceD3D11* device = CreateGfxDeviceD3D11Object();
        if (device == nullptr)
            return session;
        session->device = device;
        device->CreateRenderColorSurface(&session->target, 0, kSize, kSize, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0);
        GfxRenderTargetSetup setup = {};
        setup.color[0] = session->target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        // Neither draw benchmark sets a target or viewport of its own; both depend on the ones set
        // here.
        device->SetRenderTargets(setup);
        device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        GfxRasterState raster = {};
        // With culling off the winding of the triangles does not matter. The layer benchmark's
        // rasterizer state has to say the same, or the two sides would draw different things.
        raster.cullMode = kCullOff;
        session->raster = device->CreateRasterState(raster);

        std::string vertexText, pixelText;
        session->vertexCode = Assemble(kVertexSource, vertexText);
        session->pixelCode = Assemble(kPixelSource, pixelText);
        session->vertex = CreateD3D11Shader(kShaderVertex, vertexText.c_str());
        session->pixel = CreateD3D11Shader(kShaderFragment, pixelText.c_str());
        // The sizes are repeated in the AddConstantBuffer calls below and must agree with the
        // shaders: four vectors for the matrix, one for the tint.
        device->RegisterConstantBuffer(kMatrixBuffer, 64);
        device->RegisterConstantBuffer(kTintBuffer, 16);
        session->vertexParams.AddMatrixParam("glstate_matrix_mvp", 992, 0, 0, 4, 4,
                                             session->vertexParams.AddConstantBuffer(kMatrixBuffer, 0, 64), nullptr);
        session->pixelParams.AddVectorParam(993, 0, 0, 4, session->pixelParams.AddConstantBuffer(kTintBuffer, 0, 16), nullptr);
        session->pixelParams.AddTextureParam(994, 0, 0, kTexDim2D, nullptr);
        for (int m = 0; m < 2; ++m)
        {
            // A 4 x 4 texture at four bytes a texel, 64 bytes, with every channel at the same
            // value.
            std::vector<uint8_t> pixels(4 * 4 * 4, uint8_t(m == 0 ? 0xC0 : 0x60));
            device->UploadTexture2D(kTextures[m], kTexDim2D, pixels.data(), int(pixels.size()), 4, 4, kTexFormatRGBA32, 1, 0,
                                    TextureUsageMode(0), kTexColorSpaceLinear);
            device->SetTextureParams(kTextures[m], kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 0, 0.0f, false, kTexColorSpaceLinear);
            const float tint[4] = {1.0f, m == 0 ? 0.5f : 1.0f, 0.25f, 1.0f};
            // The tint goes in first and the texture after it, the order in which the two were
            // added to pixelParams.
            std::vector<uint8_t>& bytes = session->materialBytes[m];
            bytes.assign(reinterpret_cast<const uint8_t*>(tint), reinterpret_cast<const uint8_t*>(tint) + 16);
            const GfxTextureParam param = {0, 0, kTextures[m]};
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&param), reinterpret_cast<const uint8_t*>(&param) + sizeof(param));
        }
        for (int i = 0; i < kMeshes; ++i)
        {
            const float x = -0.9f + 0.018f * float(i);
            // Three vertices of five floats: position, then texture coordinate. That is 20 bytes a
            // vertex, the stride both draw benchmarks use. The left edge runs from -0.9 for mesh 0
            // to 0.882 for mesh 99.
            const float vertices[15] = {x, -0.5f, 0.0f, 0.0f, 1.0f, x + 0.1f, -0.5f, 0.0f, 1.0f, 1.0f, x, 0.5f, 0.0f, 0.0f, 0.0f};
            session->meshes[i] = device->CreateVertexBuffer();
            device->UpdateVertexBuffer(session->meshes[i], kGfxBufferModeStatic, 0, int(sizeof(vertices)), vertices, 0);
        }
        VertexChannelsLayout layout = {};
        // The position starts at byte 0 and the texture coordinate at byte 12, after three floats.
        // The element array in the layer benchmark describes the same layout and has to change
        // with this one.
        layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
        layout.channels[3] = {0, 12, kChannelFormatFloat, 2};
        session->declaration = device->GetVertexDeclaration(layout);
        const D3D11_QUERY_DESC query = {D3D11_QUERY_EVENT, 0};
        GetD3D11Device()->CreateQuery(&query, &session->done);
        return session;
    }();
    return *s_Session;
}

// One pass sets the programs once per material and the world matrix once per draw, leaving the
// device to work out the final matrix and upload it. The wait at the end of the pass puts the
// GPU's work inside the measured time.
void BM_DeviceTexturedDraws(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    GfxDeviceD3D11& device = *s.device;
    device.SetRasterState(s.raster);
    ChannelAssigns channels;
    auto pass = [&] {
        for (int m = 0; m < 2; ++m)
        {
            // The three arrays are filled by position, so they rely on the vertex stage being
            // entry 1 and the pixel stage entry 2; the remaining entries are null.
            GpuProgram* programs[kShaderTypeCount] = {nullptr, s.vertex, s.pixel};
            const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &s.vertexParams, &s.pixelParams};
            const uint8_t* buffers[kShaderTypeCount] = {nullptr, s.materialBytes[m].data(), s.materialBytes[m].data()};
            device.SetShadersThreadable(programs, params, buffers);
            // For m = 0 this runs over draws 0 to 999 and for m = 1 over 1000 to 1999. The number
            // goes on counting across materials, so WorldOf gives the same sequence as on the
            // layer side.
            for (int d = m * kDraws / 2; d < (m + 1) * kDraws / 2; ++d)
            {
                Matrix4x4f world;
                WorldOf(d, world);
                device.SetWorldMatrix(world);
                const VertexStreamSource stream = {s.meshes[d % kMeshes], 20};
                DrawBuffersRange range = {};
                range.topology = kPrimitiveTriangles;
                range.vertexCount = 3;
                // There is no index buffer, so the range's three vertices are drawn in order from
                // the start of the mesh.
                device.DrawBuffers(nullptr, &stream, 1, &range, 1, s.declaration, channels);
            }
        }
        s.WaitForGpu();
    };
    // The first pass makes the pipeline states (program translation and the
    // driver's compilation); it is not timed.
    pass();
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DeviceTexturedDraws)->Unit(benchmark::kMillisecond);

// Does by hand what the device does for the same draws: computes the matrix, maps the constant
// buffers and binds the mesh. Target, viewport, shaders, textures and meshes come from the
// session; the input layout, constant buffers and rasterizer state are made here, outside the
// timed loop.
void BM_LayerTexturedDraws(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    // The same objects, given to the layer by hand.
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11InputLayout* layout = nullptr;
    const D3D11_INPUT_ELEMENT_DESC elements[2] = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                                                  {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}};
    // Direct3D checks the elements against the input signature in the vertex shader's container.
    // The position has three floats while the shader reads four; the missing w is filled with 1,
    // which lets the matrix's translation take effect.
    device->CreateInputLayout(elements, 2, s.vertexCode.data(), s.vertexCode.size(), &layout);
    // Mapping with discard needs dynamic usage and CPU write access. The same description is used
    // again below with 16 bytes for the tint.
    D3D11_BUFFER_DESC cbDesc = {64, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    ID3D11Buffer* matrixBuffer = nullptr;
    ID3D11Buffer* tintBuffer = nullptr;
    device->CreateBuffer(&cbDesc, nullptr, &matrixBuffer);
    cbDesc.ByteWidth = 16;
    device->CreateBuffer(&cbDesc, nullptr, &tintBuffer);
    D3D11TextureManager& textures = s.device->GetTextureManager();
    // One sampler serves both materials, since both textures were given the same parameters.
    ID3D11SamplerState* sampler = textures.GetSampler(FindD3D11TextureRecord(kTextures[0])->sampler);
    ID3D11VertexShader* vs = static_cast<ID3D11VertexShader*>(static_cast<D3D11Shader*>(s.vertex)->GetShader());
    ID3D11PixelShader* ps = static_cast<ID3D11PixelShader*>(static_cast<D3D11Shader*>(s.pixel)->GetShader());
    ID3D11RasterizerState* raster = nullptr;
    const D3D11_RASTERIZER_DESC rasterDesc = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, TRUE, FALSE};
    device->CreateRasterizerState(&rasterDesc, &raster);
    // Projection and view are read once because only the world matrix changes during a pass.
    Matrix4x4f projection = s.device->GetDeviceProjectionMatrix();
    const Matrix4x4f view = s.device->GetViewMatrix();
    auto pass = [&] {
        context->IASetInputLayout(layout);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        context->VSSetShader(vs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->VSSetConstantBuffers(0, 1, &matrixBuffer);
        context->PSSetConstantBuffers(0, 1, &tintBuffer);
        context->PSSetSamplers(0, 1, &sampler);
        context->RSSetState(raster);
        for (int m = 0; m < 2; ++m)
        {
            ID3D11ShaderResourceView* view0 = FindD3D11TextureRecord(kTextures[m])->srv;
            context->PSSetShaderResources(0, 1, &view0);
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            // Discard hands out fresh memory, so draws already queued keep the values they were
            // recorded with. The old contents are lost, so all 16 bytes are written.
            if (SUCCEEDED(context->Map(tintBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                std::memcpy(mapped.pData, s.materialBytes[m].data(), 16);
                context->Unmap(tintBuffer, 0);
            }
            for (int d = m * kDraws / 2; d < (m + 1) * kDraws / 2; ++d)
            {
                Matrix4x4f world, worldView, mvp;
                WorldOf(d, world);
                // The result is projection * (view * world). Both products are made for each draw
                // and count towards the measured time.
                MultiplyMatrices4x4(&view, &world, &worldView);
                MultiplyMatrices4x4(&projection, &worldView, &mvp);
                if (SUCCEEDED(context->Map(matrixBuffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
                {
                    std::memcpy(mapped.pData, mvp.m_Data, 64);
                    context->Unmap(matrixBuffer, 0);
                }
                ID3D11Buffer* vertices = static_cast<VertexBufferD3D11*>(s.meshes[d % kMeshes])->d3d.buffer;
                const UINT stride = 20, offset = 0;
                context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
                context->Draw(3, 0);
            }
        }
        s.WaitForGpu();
    };
    // An untimed first pass, as on the device side, so that first-use work is not charged to
    // either.
    pass();
    for (auto _ : state)
        pass();
    state.SetItemsProcessed(state.iterations() * kDraws);
    // Only the four objects created in this function are released; the sampler, the shaders and
    // the texture views were looked up from the session's device.
    ReleaseD3D11Object(layout);
    ReleaseD3D11Object(matrixBuffer);
    ReleaseD3D11Object(tintBuffer);
    ReleaseD3D11Object(raster);
    // The device's own bindings are no longer what it believes.
    s.device->InvalidateState();
}
BENCHMARK(BM_LayerTexturedDraws)->Unit(benchmark::kMillisecond);

// Measures the CPU side of constant updates: two vector writes and one upload per step, with no
// draw and no wait for the GPU.
void BM_DeviceConstantBufferWrites(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    D3D11ConstantBufferSet& set = s.device->GetConstantBuffers();
    set.Register(995, 64);
    // Slot 1 is one the vertex shader above does not read, as it declares only cb0.
    const int index = set.FindAndSetSlot(995, kShaderVertex, 1, 64);
    for (auto _ : state)
    {
        for (int d = 0; d < kConstantDraws; ++d)
        {
            // The step number sits in the first component of a and the second of b, so both
            // vectors differ from the previous step and no write repeats the value already there.
            const float a[4] = {float(d), 1.0f, 2.0f, 3.0f};
            const float b[4] = {4.0f, float(d), 5.0f, 6.0f};
            set.WriteByIndex(index, 0, a, 16);
            // The vectors cover bytes 0 to 15 and 32 to 47 of the 64, so the changed parts do not
            // touch each other. The upload follows both writes, giving one upload per step.
            set.WriteByIndex(index, 32, b, 16);
            set.UploadAndBind();
        }
    }
    // Clears the vertex stage's slots so that this benchmark's buffer does not stay in slot 1 for
    // those that run later.
    set.ClearStageSlots(kShaderVertex);
    state.SetItemsProcessed(state.iterations() * kConstantDraws);
}
BENCHMARK(BM_DeviceConstantBufferWrites)->Unit(benchmark::kMillisecond);

void BM_MemcpyAndMapConstantBuffer(benchmark::State& state)
{
    Session& s = GetSession();
    if (!s.Ok())
    {
        state.SkipWithError("no Direct3D 11 device on lavapipe");
        return;
    }
    D3D11ConstantBufferSet& set = s.device->GetConstantBuffers();
    // Registered here as well, so this benchmark also works when the one above was filtered out.
    // The same id and size then find the same buffer.
    set.Register(995, 64);
    ID3D11Buffer* buffer = set.Get(set.Find(D3D11ConstantBufferKey(995, 64))).buffer;
    ID3D11DeviceContext* context = GetD3D11Context();
    uint8_t copy[64] = {};
    for (auto _ : state)
    {
        for (int d = 0; d < kConstantDraws; ++d)
        {
            const float a[4] = {float(d), 1.0f, 2.0f, 3.0f};
            const float b[4] = {4.0f, float(d), 5.0f, 6.0f};
            std::memcpy(copy, a, 16);
            std::memcpy(copy + 32, b, 16);
            D3D11_MAPPED_SUBRESOURCE mapped = {};
            if (SUCCEEDED(context->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
            {
                // All 64 bytes are copied although only 32 changed, because discard does not keep
                // the rest of the buffer.
                std::memcpy(mapped.pData, copy, sizeof(copy));
                context->Unmap(buffer, 0);
            }
        }
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations() * kConstantDraws);
}
BENCHMARK(BM_MemcpyAndMapConstantBuffer)->Unit(benchmark::kMillisecond);
} // namespace
