// One detail patch mesh of 16 x 16 samples with count 16 for two quad
// prototypes, built by the detail store, beside a plain loop that places the
// same instances with the same generator, noise and heightmap queries and
// writes the same vertices and indices into arrays: the ratio of the two is
// the cost of the store's build and of filling the mesh around it. Run
// pinned, in Release, the two interleaved:
//   taskset -c 4,5 VelkaTerrainDetailBenchmarks --benchmark_repetitions=12 --benchmark_enable_random_interleaving=true
// and compare the two medians of the same run (target: at most 1.25 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Two prototypes over 16 x 16 samples with 16 instances each come to 8192 quads and 32768
// vertices, so the highest index, 32767, fits the 16-bit indices of the plain loop. With kSamples
// at 32 it would not.
constexpr int kSamples = 16;
constexpr int kPatches = 4;
constexpr int kCount = 16;

// Each benchmark makes a world of its own from the same constants, so the two place their
// instances on the same terrain with the same counts.
struct DetailWorld
{
    CountingGfxDevice device;
    TerrainData* data = nullptr;
    std::vector<Texture2D*> textures;

    DetailWorld()
    {
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Mesh, &RegisterClass_TerrainData});
        Object::CallInitializeClass();
        device.BeginFrame();
        data = static_cast<TerrainData*>(Object::Produce(CLASS_ID(TerrainData), 0, kMemBaseObject, kObjectCreationLocked));
        data->Reset();
        Heightmap& map = data->GetHeightmap();
        map.SetResolution(65);
        map.SetSize(Vector3f(64.0f, 20.0f, 64.0f));
        // Samples run along x within each z row. The waves keep them between 0.2 and 0.8, so the
        // ground slopes and the height and normal queries have differing samples to blend.
        std::vector<float> heights(65 * 65);
        for (int z = 0; z < 65; ++z)
            for (int x = 0; x < 65; ++x)
                heights[size_t(z) * 65 + x] = 0.5f + 0.3f * std::sin(x * 0.2f) * std::cos(z * 0.15f);
        map.SetHeights(0, 0, 65, 65, heights.data(), false);
        std::vector<DetailPrototype> prototypes(2);
        for (DetailPrototype& p : prototypes)
        {
            auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
            texture->Reset();
            texture->InitTexture(16, 16, kTexFormatARGB32, 0);
            textures.push_back(texture);
            p.prototypeTexture = texture;
            p.renderMode = kDetailMeshGrass;
        }
        DetailDatabase& details = data->GetDetailDatabase();
        details.SetDetailPrototypes(prototypes.data(), 2);
        // The resolution is given in samples: 4 patches of 16 make 64 a side. The counts set below
        // start at 0, 0 and span 16 samples each way, which is patch 0, 0, the one both benchmarks
        // build.
        details.SetDetailResolution(kPatches * kSamples, kSamples);
        std::vector<int> counts(kSamples * kSamples, kCount);
        for (int layer = 0; layer < 2; ++layer)
            details.SetLayers(0, 0, kSamples, kSamples, layer, counts.data());
    }
    // The order matters: the detail store is cleaned up while its terrain still exists, and the
    // textures go after the terrain because the prototypes point at them. The device pointer is
    // cleared in the body, before the device member itself is destroyed.
    ~DetailWorld()
    {
        data->GetDetailDatabase().Cleanup();
        DestroySingleObject(data);
        for (Texture2D* t : textures)
            DestroySingleObject(t);
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
    }
};

void BM_BuildPatchMesh(benchmark::State& state)
{
    DetailWorld world;
    DetailDatabase& details = world.data->GetDetailDatabase();
    const Vector3f size = world.data->GetHeightmap().GetSize();
    int64_t vertices = 0;
    for (auto _ : state)
    {
        Mesh* mesh = details.BuildPatchMesh(0, 0, size, kDetailMeshGrass, 1.0f);
        // Every iteration builds the same patch, so the last count can stand for all of them when
        // the items are totalled.
        vertices = mesh->GetVertexCount();
        // The caller destroys the mesh it was given. This happens inside the timed loop, so the
        // figure includes the destruction, and meshes do not pile up over the iterations.
        DestroySingleObject(mesh);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_BuildPatchMesh)->Unit(benchmark::kMicrosecond);

// The same placement and vertex writes, straight into arrays.
void BM_PlainPatchLoop(benchmark::State& state)
{
    DetailWorld world;
    const DetailDatabase& details = world.data->GetDetailDatabase();
    const Heightmap& heightmap = world.data->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    const int N = details.GetPatchCount(), S = details.GetPatchSamples();
    const int instances = 2 * S * S * kCount;
    // The arrays are allocated before timing, with 4 vertices and 6 indices for each of kCount
    // instances a sample. The writes below are not bounds-checked, so n must not exceed kCount.
    std::vector<Vector3f> positions(size_t(instances) * 4), normals(positions.size());
    std::vector<Vector2f> uv0(positions.size()), uv1(positions.size());
    std::vector<ColorRGBA32> colors(positions.size());
    std::vector<uint16_t> indices(size_t(instances) * 6);
    Rand rand;
    for (auto _ : state)
    {
        int v = 0, i = 0;
        for (int k = 0; k < 2; ++k)
        {
            const DetailPrototype& p = details.GetDetailPrototypes()[k];
            for (int z = 0; z < S; ++z)
                for (int x = 0; x < S; ++x)
                {
                    // Seeding anew for each sample makes its instances independent of the samples
                    // before it. Layer 1, z 2, x 3 gets seed 256 + 32 + 3 = 291.
                    rand.SetSeed(uint32_t(k * S * S + z * S + x));
                    // The table entry shifts the count by less than one before rounding down: with
                    // a count of 16, entries 1 to 64 give 16 and an entry of 0 gives 15.
                    const int n = int(std::floor((float(kDetailDitherTable[x & 7][z & 7]) - 0.5f) / 64.0f + float(kCount)));
                    for (int j = 0; j < n; ++j)
                    {
                        // The low 23 bits over 2^23 give a fraction in [0, 1) of one sample. With
                        // 64 samples a side, x = 3 puts u from 3/64 up to 4/64. The draws must
                        // stay in the order u, w, angle, or the instances change.
                        const float u = float(rand.Get() & 0x7FFFFF) / 8388608.0f / float(N * S) + float(x) / float(N * S);
                        const float w = float(rand.Get() & 0x7FFFFF) / 8388608.0f / float(N * S) + float(z) / float(N * S);
                        const Vector3f P(size.x * u, heightmap.GetInterpolatedHeight(u, w), size.z * w);
                        // This maps noise of -0.69 to 0 and 0.793 to 1. Values beyond that are
                        // clamped for the colour but not for the width and height.
                        const float t = (PerlinNoise2D(P.x * p.noiseSpread, P.z * p.noiseSpread) + 0.69f) / 1.483f;
                        const auto byte = [t](float dry, float healthy) {
                            return uint8_t(std::floor(std::clamp(dry * (1 - t) + healthy * t, 0.0f, 1.0f) * 255.0f + 0.5f));
                        };
                        const ColorRGBA32 tint(byte(p.dryColor.r, p.healthyColor.r), byte(p.dryColor.g, p.healthyColor.g),
                                               byte(p.dryColor.b, p.healthyColor.b), byte(p.dryColor.a, p.healthyColor.a));
                        const float h = p.minHeight + t * (p.maxHeight - p.minHeight);
                        const float width = p.minWidth + t * (p.maxWidth - p.minWidth);
                        const float theta = 2.0f * float(M_PI) * float(rand.Get() & 0x7FFFFF) / 8388608.0f;
                        Matrix4x4f m;
                        // The quaternion turns the quad about the y axis by theta, and width
                        // scales both x and z, so the turn does not alter its proportions.
                        m.SetTRS(P, Quaternionf(0, std::sin(theta * 0.5f), 0, std::cos(theta * 0.5f)), Vector3f(width, h, width));
                        const Vector3f normal = heightmap.GetInterpolatedNormal(u, w);
                        for (int q = 0; q < 4; ++q)
                        {
                            positions[v + q] = m.MultiplyPoint3(p.vertices[q]);
                            normals[v + q] = normal;
                            uv0[v + q] = p.uvs[q];
                            uv1[v + q] = Vector2f(u, w);
                            const ColorRGBA32& c = p.colors[q];
                            // Adding 1 to the tint lets a shift replace a division by 255: a tint
                            // of 255 leaves the channel unchanged, and a tint of 0 gives 0.
                            colors[v + q] = ColorRGBA32(uint8_t((c.r * (tint.r + 1)) >> 8), uint8_t((c.g * (tint.g + 1)) >> 8),
                                                        uint8_t((c.b * (tint.b + 1)) >> 8), uint8_t((c.a * (tint.a + 1)) >> 8));
                        }
                        for (int q = 0; q < 6; ++q)
                            indices[i + q] = uint16_t(p.triangles[q] + v);
                        // v is the first vertex of the next quad and is added to the prototype's
                        // own triangle indices, so it must advance by 4 only after both inner
                        // loops have used it.
                        v += 4;
                        i += 6;
                    }
                }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(colors.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * instances * 4);
}
BENCHMARK(BM_PlainPatchLoop)->Unit(benchmark::kMicrosecond);
} // namespace
