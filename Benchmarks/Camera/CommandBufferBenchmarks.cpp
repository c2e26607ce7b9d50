// Replaying a command buffer of 1,000 DrawMesh commands against the same
// 1,000 draws made directly (world matrix, pass set-up, property block,
// mesh draw), on one recording device in counting mode (calls are counted,
// no line is formatted), so the device's own cost is the same for both.
// The replay also looks each mesh and material up by instance ID and saves
// and restores the matrices and targets once. Each benchmark reports the
// device calls per draw, so the reference can be seen to do the same work.
// Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace cmdbufbench
{
constexpr int kDraws = 1000;
constexpr int kMeshes = 10;

struct Draw
{
    Matrix4x4f matrix;
    Mesh* mesh;
    int subMesh;
};

const bool kCommandBufferClassesListed =
    AddCameraBenchmarkClasses(&RegisterClass_Shader) && AddCameraBenchmarkClasses(&RegisterClass_CGProgram) &&
    AddCameraBenchmarkClasses(&Velka::RegisterClass_Material) && AddCameraBenchmarkClasses(&RegisterClass_Mesh);

struct World
{
    CountingGfxDevice* device = nullptr;
    Velka::Material* material = nullptr;
    std::vector<Draw> draws;
    RenderingCommandBuffer* buffer = nullptr;

    World()
    {
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = new CountingGfxDevice();
        SetGfxDevice(device);
        StartCameraBenchmarkScene();
        InitializeShaderGlobals();
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        const char* text = "Shader \"Bench/Draw\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x v\" } } "
                           "Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } } }";
        if (!shader->SetScriptText(VelkaStr(text)) || shader->GetParsedShader() == nullptr)
            abort(); // the bench shader runs on the bench device
        material = Velka::Material::CreateMaterial(shader, 61);
        std::vector<Mesh*> meshes;
        for (int m = 0; m < kMeshes; ++m)
        {
            auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
            mesh->ResizeVertices(4, 1u << kShaderChannelVertex);
            mesh->SetSubMeshes({{0, 1, 2}, {1, 2, 3}}, {kPrimitiveTriangles, kPrimitiveTriangles});
            mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
            meshes.push_back(mesh);
        }
        buffer = VELKA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        for (int i = 0; i < kDraws; ++i)
        {
            Matrix4x4f matrix = Matrix4x4f::identity;
            matrix.Get(0, 3) = float(i);
            draws.push_back(Draw{matrix, meshes[size_t(i % kMeshes)], i % 2});
            buffer->AddDrawMesh(matrix, draws.back().mesh, material, draws.back().subMesh, 0, nullptr);
        }
        // Warm: programs made, pass state cached.
        buffer->ExecuteCommands(GetDefaultPassContext());
    }
};

World& TheWorld()
{
    static World s;
    return s;
}

void Report(benchmark::State& state, uint64_t before)
{
    const double draws = double(state.iterations()) * kDraws;
    state.counters["deviceCalls/draw"] = draws > 0 ? double(TheWorld().device->GetCountedCalls() - before) / draws : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kDraws);
}

void BM_CommandBufferReplayDrawMesh(benchmark::State& state)
{
    World& w = TheWorld();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const uint64_t before = w.device->GetCountedCalls();
    for (auto _ : state)
        w.buffer->ExecuteCommands(context);
    Report(state, before);
}
BENCHMARK(BM_CommandBufferReplayDrawMesh);

void BM_DirectDrawMeshReference(benchmark::State& state)
{
    World& w = TheWorld();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    GfxDevice& device = GetGfxDevice();
    MaterialPropertyBlock empty(nullptr, 0, nullptr, 0);
    const int subShader = w.material->GetShader()->GetActiveSubShaderIndex();
    const uint64_t before = w.device->GetCountedCalls();
    for (auto _ : state)
        for (const Draw& d : w.draws)
        {
            device.SetWorldMatrixAndType(d.matrix, 1);
            if (const ChannelAssigns* channels = w.material->SetPassSlow(0, context, subShader))
            {
                device.SetShaderProperties(empty);
                DrawUtil::DrawMeshRaw(*channels, d.mesh->GetDrawInterface(), d.subMesh, 0, nullptr);
            }
        }
    Report(state, before);
}
BENCHMARK(BM_DirectDrawMeshReference);
} // namespace cmdbufbench
