// Material pass setup per draw, each against a reference in the same run,
// all on one recording test device in counting mode (its calls are counted,
// no log line is formatted), so the device's own cost is the same for both:
// - SetPassFast over 1,000 materials on 10 shaders with recording refused
//   (the OpenGL devices' path), against the same state objects, programs and
//   parameter values handed to the device directly.
// - The same draws with recording accepted, so every set-up after the first
//   replays a display list, against the path above.
// - MaterialPropertyBlock::ComputeHash of 16 float properties against a
//   plain MurmurHash2 of the same floats.
// Each set-up benchmark reports the device calls it made per draw, so the
// reference can be seen to do the same work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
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
    explicit ReplayList(uint64_t& plays) : m_Plays(plays) {}
    void Play(const Corvex::PropertySheet* properties) override
    {
        benchmark::DoNotOptimize(properties);
        ++m_Plays;
    }

private:
    uint64_t& m_Plays;
};

// The recording device that makes programs from any text and, while
// m_Record is set, records: each recording ends in a list that counts its
// replays.
class BenchDevice : public CountingGfxDevice
{
public:
    bool BeginRecording() override { return m_Record; }
    bool EndRecording(GfxDisplayList** out, const Corvex::PropertySheet*) override
    {
        *out = new ReplayList(m_Plays);
        return *out != nullptr;
    }
    bool m_Record = false;
    uint64_t m_Plays = 0;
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
    Corvex::PassStateCacheEntry states{};
};

struct MaterialSetUp
{
    BenchDevice* device = nullptr;
    std::vector<Draw> draws;

    MaterialSetUp()
    {
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = new BenchDevice();
        SetGfxDevice(device);
        StartObjectModel({&RegisterClass_Shader, &RegisterClass_CGProgram, &Velka::RegisterClass_Material});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        std::vector<Shader*> shaders;
        for (int i = 0; i < kShaders; ++i)
        {
            auto* s = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
            if (!s->SetScriptText(VelkaStr(BenchShaderText(i).c_str())) || s->GetParsedShader() == nullptr)
                abort(); // every bench shader runs on the bench device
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
            // Warm: programs compiled, parameters prepared, state objects made.
            if (material->SetPassFast(d.pass, context, s, 0, false) == nullptr)
                abort();
            d.pass->ChooseSubPrograms(context.keywords, s, d.programs);
            bool found = false;
            for (const Corvex::PassStateCacheEntry& entry : d.pass->GetStateCache())
                if (entry.key == material->GetStateKeyHash())
                {
                    d.states = entry;
                    found = true;
                }
            if (!found)
                abort();
            draws.push_back(d);
        }
    }
};

MaterialSetUp& Materials()
{
    static MaterialSetUp s;
    return s;
}

// Device calls per draw, as the counting device saw them.
void ReportCalls(benchmark::State& state, BenchDevice& device, uint64_t before)
{
    const double draws = double(state.iterations()) * kMaterials;
    state.counters["deviceCalls/draw"] = draws > 0 ? double(device.GetCountedCalls() - before) / draws : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials);
}

void BM_MaterialSetPassFast(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    s.device->m_Record = false;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const uint64_t before = s.device->GetCountedCalls();
    for (auto _ : state)
        for (Draw& d : s.draws)
            benchmark::DoNotOptimize(d.material->SetPassFast(d.pass, context, d.shader, 0));
    ReportCalls(state, *s.device, before);
}
BENCHMARK(BM_MaterialSetPassFast);

void BM_MaterialDirectDeviceCallsReference(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    GfxDevice& device = GetGfxDevice();
    const uint64_t before = s.device->GetCountedCalls();
    for (auto _ : state)
        for (Draw& d : s.draws)
        {
            device.AddSetPassCallStat();
            Corvex::SetShaders(d.programs, d.material->GetProperties(), context);
            device.SetBlendState(d.states.blend);
            device.SetDepthState(d.states.depth);
            device.SetRasterState(d.states.raster);
            device.SetStencilState(d.states.stencil, 0);
            benchmark::DoNotOptimize(&d.programs[kShaderVertex]->GetChannels());
        }
    ReportCalls(state, *s.device, before);
}
BENCHMARK(BM_MaterialDirectDeviceCallsReference);

void BM_MaterialSetPassFastReplay(benchmark::State& state)
{
    MaterialSetUp& s = Materials();
    s.device->m_Record = true;
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    for (Draw& d : s.draws)
        d.material->SetPassFast(d.pass, context, d.shader, 0); // records once
    const uint64_t plays = s.device->m_Plays;
    const uint64_t before = s.device->GetCountedCalls();
    for (auto _ : state)
        for (Draw& d : s.draws)
            benchmark::DoNotOptimize(d.material->SetPassFast(d.pass, context, d.shader, 0));
    ReportCalls(state, *s.device, before);
    // Every draw of the loop replayed: nothing was applied again.
    state.counters["replays/draw"] = double(s.device->m_Plays - plays) / (double(state.iterations()) * kMaterials);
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
    {
        benchmark::DoNotOptimize(b.values.data());
        benchmark::DoNotOptimize(MurmurHash2(b.values.data(), b.values.size() * sizeof(float), MaterialPropertyBlock::kHashSeed));
    }
}
BENCHMARK(BM_MurmurHash2Of16FloatsReference);
} // namespace
