// Particle drawing: billboard quads for 100,000 particles against a plain
// glm loop writing the same four vertices per particle, and the distance
// sort of 100,000 particles against std::sort on the same keys with the
// same permutation applied, each pair in the same run.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "Runtime/Particles/ParticleQuads.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemSorting.h"

// A named namespace: the unity build joins this file with the others.
namespace particlerenderbench
{
// Pairs two engine operations, quad generation and distance sorting, with hand-written
// counterparts on identical input. GetScene builds one Scene on first use, and all four benchmarks
// share it, so they must leave its particles unchanged: the quad benchmarks write to their own
// vertex buffers and the sorts work on copies. View supplies the camera, and the render context
// derived from it is computed once in the Scene constructor.
constexpr size_t kParticles = 100000;

// Mirrors z, so a particle at world z = 5 lies at view z = -5, in front of a camera looking down
// -z. The matrix is its own inverse, which is why BM_DistanceSort can use it as the
// camera-to-world matrix.
Matrix4x4f View()
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(2, 2) = -1.0f;
    return m;
}

struct Scene
{
    ParticleSystemParticles particles;
    std::vector<ColorRGBA32> colors;
    std::vector<float> sizes;
    ParticleRenderAttributes attributes;
    ParticleSystemRendererData settings;
    ParticleRenderContext context;

    Scene() : colors(kParticles, ColorRGBA32(255, 128, 64, 255)), sizes(kParticles)
    {
        particles.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            // 7919 and 1000 share no factor, so each run of 1,000 particles visits every depth
            // from 5.00 to 14.99 once, in scattered order: i = 1 gives 14.19, i = 2 gives 13.38.
            // Over the whole set 100 particles share each depth, so the sorts meet many equal
            // keys.
            particles.position[i] = Vector3f(float(i % 317) * 0.1f, float(i % 211) * 0.1f, 5.0f + float((i * 7919) % 1000) * 0.01f);
            particles.velocity[i] = Vector3f(0, 0, 0);
            particles.animatedVelocity[i] = Vector3f(0, 0, 0);
            particles.rotation[i] = float(i % 628) * 0.01f;
            particles.agePercent[i] = float(i % 100);
            sizes[i] = 0.5f + float(i % 10) * 0.1f;
        }
        // These are plain pointers into the vectors above, so neither vector may be resized or
        // replaced while the attributes are in use.
        attributes.color = colors.data();
        attributes.size = sizes.data();
        attributes.capacity = kParticles;
        Matrix4x4f identity;
        identity.SetIdentity();
        SetupParticleRenderContext(context, View(), identity, settings, false, 200.0f, 100.0f, Vector3f(0, 0, 0), 1, 1, false);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_GenerateBillboardQuads(benchmark::State& state)
{
    Scene& s = GetScene();
    std::vector<ParticleVertex> out(kParticles * 4);
    for (auto _ : state)
    {
        const size_t written = GenerateBillboardQuads(out.data(), s.context, s.settings, s.particles, s.attributes, 0, kParticles);
        benchmark::DoNotOptimize(written);
        // Makes the compiler treat the vertices as read, so the writes cannot be dropped as dead
        // stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_GenerateBillboardQuads)->Unit(benchmark::kMicrosecond);

// The same corners, normals, colours and UVs with glm and no checks.
void BM_GlmBillboardReference(benchmark::State& state)
{
    Scene& s = GetScene();
    struct Vertex
    {
        glm::vec3 position, normal;
        uint32_t color;
        glm::vec2 uv;
        glm::vec4 next;
    };
    // The members add up to 12 + 12 + 4 + 8 + 16 = 52 bytes, so this fails if padding ever changes
    // how much memory the loop writes.
    static_assert(sizeof(Vertex) == 52);
    std::vector<Vertex> out(kParticles * 4);
    const ParticleRenderContext& c = s.context;
    glm::mat3 cameraToWorld;
    glm::mat4 viewLocal;
    // glm indexes by column first while Get takes the row first, hence the swapped order.
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            cameraToWorld[col][row] = c.cameraToWorld.Get(row, col);
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            viewLocal[col][row] = c.viewTimesLocalToWorld.Get(row, col);
    const glm::vec3 flat(c.flatNormal.x, c.flatNormal.y, c.flatNormal.z);
    const float bend = c.normalBend;
    const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const Vector3f& q = s.particles.position[i];
            const glm::vec3 p(q.x, q.y, q.z);
            const float z = (viewLocal * glm::vec4(p, 1.0f)).z;
            const float limit = z * c.maxSizeSlope + c.maxSizeOffset;
            const float size = s.sizes[i];
            // The size limit varies linearly with view depth, and a negative limit means none.
            // Size 1.4 with limit 1.0 gives a half size of 0.5; with limit -1 it stays 0.7.
            const float h = limit < 0.0f ? 0.5f * size : 0.5f * std::min(size, limit);
            const float sn = std::sin(s.particles.rotation[i]) * h;
            const float cs = std::cos(s.particles.rotation[i]) * h;
            // One sine and cosine serve all four corners, since opposite corners are negations of
            // each other. At rotation 0, r is (-h, h) and u is (h, h), so p + r, p + u, p - r, p -
            // u run top left, top right, bottom right, bottom left, matching the order of uv.
            const glm::vec3 r = cameraToWorld * glm::vec3(sn - cs, cs + sn, 0.0f);
            const glm::vec3 u = cameraToWorld * glm::vec3(cs + sn, cs - sn, 0.0f);
            const glm::vec3 corners[4] = {p + r, p + u, p - r, p - u};
            const glm::vec3 offsets[4] = {r, u, -r, -u};
            uint32_t color;
            // memcpy reads the four colour bytes as one word without breaking the aliasing rules.
            std::memcpy(&color, &s.colors[i], 4);
            for (int k = 0; k < 4; ++k)
            {
                Vertex& v = out[i * 4 + size_t(k)];
                v.position = corners[k];
                // Tilts the normal towards its corner; a bend of 0 leaves the flat normal. The
                // result is not normalized.
                v.normal = flat + offsets[k] * bend;
                v.color = color;
                v.uv = uv[k];
                v.next = glm::vec4(uv[k], 0.0f, 0.0f);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_GlmBillboardReference)->Unit(benchmark::kMicrosecond);

// Each iteration sorts the same shuffled storage (restored untimed).
void BM_DistanceSort(benchmark::State& state)
{
    const Scene& s = GetScene();
    ParticleSystemParticles work;
    work.Resize(kParticles);
    Matrix4x4f cameraToWorld = View();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Without this restore, every iteration after the first would sort data that is already in
        // order.
        work.CopyFromArrayAt(s.particles, 0, false, false);
        state.ResumeTiming();
        SortParticles(cameraToWorld, work, kParticleSortDistance, nullptr, false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_DistanceSort)->Unit(benchmark::kMicrosecond);

// std::sort of (key, index) pairs by float key, then the particle arrays
// gathered into their sorted order.
void BM_StdSortReference(benchmark::State& state)
{
    const Scene& s = GetScene();
    ParticleSystemParticles work, sorted;
    work.Resize(kParticles);
    sorted.Resize(kParticles);
    std::vector<std::pair<float, uint32_t>> keys(kParticles);
    for (auto _ : state)
    {
        state.PauseTiming();
        work.CopyFromArrayAt(s.particles, 0, false, false);
        state.ResumeTiming();
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float e = -work.position[i].z;
            // Negated depth sorts the farthest particle first: 14.99 becomes -14.99 and precedes
            // -5. Depths at or behind zero share the cap as their key, and a NaN would take it
            // too, which keeps the comparison valid for std::sort. The depths here start at 5, so
            // the cap is never reached.
            keys[i] = {e < -1.1920929e-07f ? e : -1.1920929e-07f, uint32_t(i)};
        }
        // Only the depth is compared, so particles at equal depth may end up in any order.
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t c = 0; c < kParticles; ++c)
        {
            const size_t from = keys[c].second;
            // Gathers into a second set of arrays, since writing into work would overwrite
            // particles that are still to be read.
            sorted.position[c] = work.position[from];
            sorted.velocity[c] = work.velocity[from];
            sorted.animatedVelocity[c] = work.animatedVelocity[from];
            sorted.rotation[c] = work.rotation[from];
            sorted.size[c] = work.size[from];
            sorted.color[c] = work.color[from];
            sorted.randomSeed[c] = work.randomSeed[from];
            sorted.agePercent[c] = work.agePercent[from];
            sorted.invStartLifetime[c] = work.invStartLifetime[from];
        }
        benchmark::DoNotOptimize(sorted.position.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_StdSortReference)->Unit(benchmark::kMicrosecond);
} // namespace particlerenderbench
