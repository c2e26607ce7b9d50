// Material pass setup per draw, each against a reference in the same run.
// - SetPassFast over 1,000 materials on 10 shaders on a device that cannot
//   record (the OpenGL devices' path), against the same state objects,
//   programs and parameter values handed to the device directly.
// - The same draws on a device that records, so every set-up after the
//   first replays a display list.
// - MaterialPropertyBlock::ComputeHash of 16 float properties against a
//   plain MurmurHash2 of the same floats.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
constexpr int kMaterials = 1000;
constexpr int kShaders = 10;

class ReplayList : public GfxDisplayList
{
public:
    void Play(const Corvex::PropertySheet* properties) override { benchmark::DoNotOptimize(properties); }
};

// The null device that records: each recording ends in a list that replays nothing.
class RecordingNullDevice : public GfxDeviceNull
{
public:
    bool BeginRecording() override { return m_Record; }
    bool EndRecording(GfxDisplayList** out, const Corvex::PropertySheet*) override
    {
        *out = new ReplayList();
        return *out != nullptr;
    }
    bool m_Record = false;
};

std::string BenchShaderText(int i)
{
    return "Shader \"Bench/Material" + std::to_string(i) +
           "\" { Properties { _Color (\"C\", Color) = (1, 1, 1, 1) _Gloss (\"G\", Float) = 0.5 _ZWrite (\"Z\", Float) = 1 } "
           "SubShader { Pass { ZWrite [_ZWrite] Blend SrcAlpha OneMinusSrcAlpha Cull Back "
           "Program \"vp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"!!GL3x v" +
           std::to_string(i) + "\" } } Program \"fp\" { SubProgram \"glcore \" { Float 0 [_Gloss] \"!!GL3x f" + std::to_string(i) +
           "\" } } } } }";
}

struct Draw
{
    Velka::Material* material;
    Corvex::Pass* pass;
    Shader* shader;
    // The direct reference's inputs: what applying the pass chose.
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
};

struct MaterialSetUp
{
    RecordingNullDevice* device = nullptr;
    std::vector<Draw> draws;

    MaterialSetUp()
    {
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = new RecordingNullDevice();
        SetGfxDevice(device);
        StartObjectModel({&RegisterClass_Shader, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        std::vector<Shader*> shaders;
        for (int i = 0; i < kShaders; ++i)
        {
            auto* s = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            if (!s->SetScriptText(VelkaStr(BenchShaderText(i).c_str())))
                abort(); // every bench shader runs on the null device
            shaders.push_back(s);
        }
        Corvex::ShaderPassContext& context = GetDefaultPassContext();
        for (int m = 0; m < kMaterials; ++m)
        {
            Shader* s = shaders[size_t(m % kShaders)];
            Velka::Material* material = Velka::Material::CreateMaterial(s, 0);
            material->SetFloat(Corvex::FastPropertyName("_Gloss"), float(m) / kMaterials);
            material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(1.0f, float(m % 7) / 7.0f, 0.5f, 1.0f));
            Draw d{material, s->GetParsedShader()->GetActiveSubShader().passes[0], s};
            material->SetPassFast(d.pass, context, s, 0); // warm: state objects and programs exist
            for (int stage = 0; stage < kShaderTypeCount; ++stage)
            {
                Corvex::ShaderProgram* program = d.pass->GetProgram(stage);
                ShaderKeywordSet used;
                int status = 0;
                d.programs[stage] = program != nullptr ? program->GetSubProgram(context.keywords, used, status) : nullptr;
            }
            GfxBlendState b{};
            b.renderTargetWriteMask = 15;
            b.srcBlend = 5;
            b.dstBlend = 10;
            d.blend = device->CreateBlendState(b);
            GfxDepthState ds{};
            ds.depthWrite = true;
            ds.depthFunc = 4;
            d.depth = device->CreateDepthState(ds);
            GfxRasterState r{};
            r.cullMode = CullMode(2);
            d.raster = device->CreateRasterState(r);
            draws.push_back(d);
        }
    }
};

MaterialSetUp& Materials()
{
    static MaterialSetUp s;
    return s;
}

void BM_MaterialSetPassFast(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    s.device->m_Record = false;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    for (auto _ : state)
        for (Draw& d : s.draws)
            benchmark::DoNotOptimize(d.material->SetPassFast(d.pass, context, d.shader, 0));
    state.SetItemsProcessed(state.iterations() * kMaterials);
}
BENCHMARK(BM_MaterialSetPassFast);

void BM_MaterialDirectDeviceCallsReference(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
        for (Draw& d : s.draws)
        {
            device.AddSetPassCallStat();
            Corvex::SetShaders(d.programs, d.material->GetProperties(), context);
            device.SetBlendState(d.blend);
            device.SetDepthState(d.depth);
            device.SetRasterState(d.raster);
            benchmark::DoNotOptimize(&d.programs[kShaderVertex]->GetChannels());
        }
    state.SetItemsProcessed(state.iterations() * kMaterials);
}
BENCHMARK(BM_MaterialDirectDeviceCallsReference);

void BM_MaterialSetPassFastReplay(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    s.device->m_Record = true;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    for (Draw& d : s.draws)
        d.material->SetPassFast(d.pass, context, d.shader, 0); // records once
    for (auto _ : state)
        for (Draw& d : s.draws)
            benchmark::DoNotOptimize(d.material->SetPassFast(d.pass, context, d.shader, 0));
    state.SetItemsProcessed(state.iterations() * kMaterials);
    s.device->m_Record = false;
    Velka::Material::ResetAllMaterialsCachedPasses();
}
BENCHMARK(BM_MaterialSetPassFastReplay);

struct BlockSetUp
{
    MaterialPropertyBlock block;
    std::vector<float> values;
    BlockSetUp() : block(kMemShader)
    {
        Corvex::InitializePropertyNames();
        for (int i = 0; i < 16; ++i)
        {
            block.AddPropertyFloat(Corvex::FastPropertyName(("_BenchBlock" + std::to_string(i)).c_str()), float(i) * 0.5f);
            values.push_back(float(i) * 0.5f);
        }
    }
};

BlockSetUp& Block()
{
    static BlockSetUp b;
    return b;
}

void BM_PropertyBlockComputeHash16(benchmark::State& state)
{
    BlockSetUp& b = Block();
    for (auto _ : state)
    {
        b.block.ComputeHash();
        benchmark::DoNotOptimize(b.block.GetHash());
    }
}
BENCHMARK(BM_PropertyBlockComputeHash16);

void BM_MurmurHash2Of16FloatsReference(benchmark::State& state)
{
    BlockSetUp& b = Block();
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash2(b.values.data(), b.values.size() * sizeof(float), MaterialPropertyBlock::kHashSeed));
}
BENCHMARK(BM_MurmurHash2Of16FloatsReference);
} // namespace
