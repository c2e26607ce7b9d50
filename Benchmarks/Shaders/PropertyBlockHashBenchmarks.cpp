// The content hash of a property block of 16 properties as a renderer's
// overrides mix them (six floats, six colours, two matrices, two textures:
// 64 value floats), against a plain MurmurHash2 of the same floats copied to
// a std::vector, in the same run: the block's hash should cost no more than
// one pass over its values.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
struct HashedBlock
{
    MaterialPropertyBlock block{kMemShader};
    std::vector<float> values;

    HashedBlock()
    {
        Corvex::InitializePropertyNames();
        int next = 0;
        auto name = [&] { return Corvex::FastPropertyName(("_Block" + std::to_string(next++)).c_str()); };
        for (int i = 0; i < 6; ++i)
            block.AddPropertyFloat(name(), 0.25f * static_cast<float>(i));
        for (int i = 0; i < 6; ++i)
            block.AddPropertyColor(name(), ColorRGBAf(0.1f * static_cast<float>(i), 0.5f, 0.75f, 1.0f));
        for (int i = 0; i < 2; ++i)
        {
            Matrix4x4f m;
            for (int e = 0; e < 16; ++e)
                m[e] = static_cast<float>(e + i);
            block.AddPropertyMatrix(name(), m);
        }
        for (int i = 0; i < 2; ++i)
            block.AddPropertyTexture(name(), static_cast<TextureDimension>(2), static_cast<TextureID>(11 + i));
        values.assign(block.GetBufferBegin(), block.GetBufferEnd());
    }
};

HashedBlock& SharedBlock()
{
    static HashedBlock block;
    return block;
}

void BM_PropertyBlockComputeHash(benchmark::State& state)
{
    MaterialPropertyBlock& block = SharedBlock().block;
    for (auto _ : state)
    {
        block.ComputeHash();
        benchmark::DoNotOptimize(block.GetHash());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(SharedBlock().values.size() * sizeof(float)));
}
BENCHMARK(BM_PropertyBlockComputeHash);

void BM_PropertyBlockReferenceMurmurHash2(benchmark::State& state)
{
    const std::vector<float>& values = SharedBlock().values;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(values.data());
        uint32_t hash = MurmurHash2(values.data(), values.size() * sizeof(float), MaterialPropertyBlock::kHashSeed);
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(values.size() * sizeof(float)));
}
BENCHMARK(BM_PropertyBlockReferenceMurmurHash2);
} // namespace
