// WriteValues of a 10-vector, 4-matrix, 4-texture parameter set over a real
// property sheet (values resolved through the shader library's hooks, as the
// player wires them), against a plain copy of the same values into the same
// packed layout, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace
{
struct Fixture
{
    Fixture()
    {
        Corvex::InitializePropertyNames();
        InstallHookRows(ShadersHookRows());
        for (int i = 0; i < 10; ++i)
        {
            Corvex::FastPropertyName n(("_BenchVector" + std::to_string(i)).c_str());
            sheet.SetVector(n, Vector4f(float(i), 1, 2, 3));
            params.AddVectorParam(n.index, 0, i, 4, -1, nullptr);
            vectors.push_back(n);
        }
        for (int i = 0; i < 4; ++i)
        {
            const std::string text = "_BenchMatrix" + std::to_string(i);
            Corvex::FastPropertyName n(text.c_str());
            Matrix4x4f m = Matrix4x4f::identity;
            m.m_Data[12] = float(i);
            sheet.SetMatrix(n, m);
            params.AddMatrixParam(text.c_str(), n.index, 0, 10 + 4 * i, 4, 4, -1, nullptr);
            matrices.push_back(n);
        }
        for (int i = 0; i < 4; ++i)
        {
            Corvex::FastPropertyName n(("_BenchTexture" + std::to_string(i)).c_str());
            params.AddTextureParam(n.index, i, -1, TextureDimension(2), nullptr);
            textures.push_back(n);
        }
        params.EnsurePrepared();
        packed.resize(size_t(params.GetValuesSize()));
    }

    Corvex::PropertySheet sheet;
    Corvex::ShaderPassContext context;
    GpuProgramParameters params;
    std::vector<Corvex::FastPropertyName> vectors, matrices, textures;
    std::vector<uint8_t> packed;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_WriteValues_10v4m4t(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state)
    {
        uint8_t* end = f.params.WriteValues(&f.sheet, f.context, f.packed.data(), f.packed.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteValues_10v4m4t);

// The same with a texture slot written before every draw: the kept pick is
// made again each time (the slot stamp is one count for every slot), so this
// is WriteValues' cost when textures are rebound between all draws.
void BM_WriteValuesAfterSlotWrite_10v4m4t(benchmark::State& state)
{
    Fixture& f = GetFixture();
    TexEnvData slot = TexEnvData::Unassigned();
    TextureID id = 1;
    for (auto _ : state)
    {
        slot.bindTextureID = id++;
        uint8_t* end = f.params.WriteValues(&f.sheet, f.context, f.packed.data(), f.packed.data(), nullptr, nullptr);
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteValuesAfterSlotWrite_10v4m4t);

// What WriteValues would cost without its kept look-ups: the same look-ups
// through the device's resolve hooks alone, nothing packed.
void BM_ResolveOnly_10v4m4t(benchmark::State& state)
{
    Fixture& f = GetFixture();
    const GfxDeviceHooks hooks = GetGfxDeviceHooks();
    for (auto _ : state)
    {
        int source = -1;
        for (const auto& n : f.vectors)
            benchmark::DoNotOptimize(hooks.resolveShaderValue(&f.sheet, f.context, n.index, 1, &source));
        for (const auto& n : f.matrices)
            benchmark::DoNotOptimize(hooks.resolveShaderValue(&f.sheet, f.context, n.index, 2, &source));
        for (const auto& n : f.textures)
            benchmark::DoNotOptimize(hooks.resolveShaderTexture(&f.sheet, f.context, n.index, 2));
    }
}
BENCHMARK(BM_ResolveOnly_10v4m4t);

// The reference: the same values, already located, copied into the same layout.
void BM_PlainCopy_10v4m4t(benchmark::State& state)
{
    Fixture& f = GetFixture();
    std::vector<const float*> vectorValues, matrixValues;
    for (const auto& n : f.vectors)
        vectorValues.push_back(f.sheet.GetValueAt<float>(f.sheet.FindVectorOffset(n)));
    for (const auto& n : f.matrices)
        matrixValues.push_back(f.sheet.GetValueAt<float>(f.sheet.FindMatrixOffset(n)));
    const GfxTextureParam textures[4] = {{0, -1, 0}, {1, -1, 0}, {2, -1, 0}, {3, -1, 0}};
    for (auto _ : state)
    {
        uint8_t* out = f.packed.data();
        for (const float* v : vectorValues)
        {
            std::memcpy(out, v, 16);
            out += 16;
        }
        for (const float* m : matrixValues)
        {
            const int32_t count = 16;
            std::memcpy(out, &count, 4);
            std::memcpy(out + 4, m, 64);
            out += 68;
        }
        std::memcpy(out, textures, sizeof(textures));
        out += sizeof(textures);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy_10v4m4t);
} // namespace
