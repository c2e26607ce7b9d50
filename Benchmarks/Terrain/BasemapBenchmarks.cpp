// Base-map generation of a 512 map from four 256 layers over a 512 alpha
// map, beside a plain loop that blends the same sampled texels with the same
// 16.16 fixed-point stepping and the same weight bytes: the ratio of the two
// is the cost of the engine's generation around its blend.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kBase = 512;
constexpr int kAlpha = 512;
constexpr int kLayerSide = 256;
constexpr int kLayers = 4;

// A terrain with four splat layers, plus plain CPU copies of the same layer pixels and weights.
// The engine benchmark uses the terrain, the plain loop uses the copies, so both blend the same
// input.
struct BasemapWorld
{
    CountingGfxDevice device;
    TerrainData* data = nullptr;
    // One 256 by 256 image per layer, row after row.
    std::vector<std::vector<ColorRGBA32>> layers;
    // Four bytes per alpha texel, one per layer side by side: layer p of a texel is at (row * 512
    // + column) * 4 + p.
    std::vector<uint8_t> weights;

    // The order matters: the device is installed and the classes are registered before the terrain
    // data and textures are produced.
    BasemapWorld()
    {
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        device.BeginFrame();
        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        std::vector<SplatPrototype> prototypes(kLayers);
        for (int p = 0; p < kLayers; ++p)
        {
            auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
            texture->Reset();
            texture->InitTexture(kLayerSide, kLayerSide, kTexFormatRGBA32, 0, 1, -1);
            std::vector<ColorRGBA32> pixels(kLayerSide * kLayerSide);
            // Red varies along a row at a different rate per layer, green is the row number and
            // blue tells the layers apart. Layer 1 at i = 300 has red 600 modulo 256 = 88, green 1
            // and blue 60.
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = ColorRGBA32(uint8_t(i * (p + 1)), uint8_t(i >> 8), uint8_t(p * 60), 255);
            texture->SetPixels32(0, pixels.data(), int(pixels.size()));
            layers.push_back(pixels);
            prototypes[p].texture = PPtr<Texture2D>(texture);
            // A tile the size of the base map's terrain: one texel step per layer texel.
            prototypes[p].tileSize = {32.0f, 32.0f};
        }
        // A terrain 32 units wide, so that the 32-unit tile spans it once.
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(Vector3f(32.0f, 1.0f, 32.0f));
        SplatDatabase& splat = data->GetSplatDatabase();
        // The resolution is set before the weights, which cover a full kAlpha square with one
        // value for each of the four prototypes.
        splat.SetAlphamapResolution(kAlpha);
        splat.SetBaseMapResolution(kBase);
        splat.SetSplatPrototypes(prototypes.data(), kLayers);
        std::vector<float> w(size_t(kAlpha) * kAlpha * kLayers);
        for (size_t t = 0; t < size_t(kAlpha) * kAlpha; ++t)
            for (int l = 0; l < kLayers; ++l)
                w[t * kLayers + l] = ((t + l) % kLayers == 0) ? 0.5f : 0.5f / (kLayers - 1);
        splat.SetAlphamaps(0, 0, kAlpha, kAlpha, w.data(), w.size());
        weights.resize(w.size());
        for (size_t i = 0; i < w.size(); ++i)
            weights[i] = uint8_t(NormalizedToByte(w[i]));
    }
    ~BasemapWorld()
    {
        // The terrain data is destroyed while the object model still exists, and the device is
        // uninstalled last, so the earlier steps still run with it in place.
        DestroySingleObject(data);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
    }
};

void BM_GenerateBasemap(benchmark::State& state)
{
    // Built before the loop and torn down after it, so neither is timed. Each benchmark has its
    // own world, and the previous one has already removed its device.
    BasemapWorld world;
    for (auto _ : state)
    {
        world.data->GetSplatDatabase().GenerateBasemap(SplatDatabase::kBasemapNormal);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBase * kBase);
}
BENCHMARK(BM_GenerateBasemap)->Unit(benchmark::kMillisecond);

void BM_PlainFixedPointBlend(benchmark::State& state)
{
    BasemapWorld world;
    std::vector<ColorRGBA32> out(size_t(kBase) * kBase);
    // Steps are in 16.16 fixed point. 256 * 65536 / 512 is 32768, half a layer texel per output
    // pixel, so each layer texel serves two neighbouring pixels.
    const uint32_t step = uint32_t(uint64_t(kLayerSide) * 65536u / kBase);
    // Wraps the coordinate with a bit mask instead of a modulo, which works only while kLayerSide
    // is a power of two.
    const uint32_t mask = uint32_t(kLayerSide) * 65536u - 1u;
    // Exactly 65536 here, so output pixels and alpha texels match one to one.
    const uint32_t alphaStep = uint32_t(uint64_t(kAlpha) * 65536u / kBase);
    for (auto _ : state)
    {
        // Starting half a step in samples at pixel centres: u runs 16384, 49152, 81920, which
        // picks texels 0, 0, 1.
        uint32_t v = step / 2;
        for (int z = 0; z < kBase; ++z)
        {
            const size_t alphaRow = size_t((uint64_t(z) * alphaStep) >> 16) * kAlpha;
            uint32_t u = step / 2;
            for (int x = 0; x < kBase; ++x)
            {
                const uint8_t* w = &world.weights[(alphaRow + ((uint64_t(x) * alphaStep) >> 16)) * kLayers];
                uint32_t acc[4] = {0, 0, 0, 0};
                for (int p = 0; p < kLayers; ++p)
                {
                    const ColorRGBA32& c = world.layers[p][size_t(v >> 16) * kLayerSide + (u >> 16)];
                    // The shift is applied per layer before adding, so each layer rounds down by
                    // itself. Even 255 * 255 >> 8 gives only 254.
                    for (int ch = 0; ch < 4; ++ch)
                        acc[ch] += (uint32_t(c[ch]) * w[p]) >> 8;
                }
                out[size_t(z) * kBase + x] = ColorRGBA32(uint8_t(acc[0]), uint8_t(acc[1]), uint8_t(acc[2]), uint8_t(acc[3]));
                // After the last pixel of a row the sum passes 256 texels and the mask brings it
                // back to the starting 16384.
                u = (u + step) & mask;
            }
            v = (v + step) & mask;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBase * kBase);
}
BENCHMARK(BM_PlainFixedPointBlend)->Unit(benchmark::kMillisecond);
} // namespace
