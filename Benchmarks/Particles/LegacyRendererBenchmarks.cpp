// Legacy billboard vertices for a full emitter (16,250 particles) drawn by
// the particle renderer into the recording device's chunk (counting mode),
// against a plain loop writing the same four corners per particle into a
// zeroed buffer of the same size, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

// A named namespace: the unity build joins this file with the others.
namespace legacyrendererbench
{
std::vector<ScriptLegacyParticle> Particles()
{
    std::vector<ScriptLegacyParticle> out(static_cast<size_t>(kMaxParticleCount));
    for (size_t i = 0; i < out.size(); ++i)
    {
        ScriptLegacyParticle& p = out[i];
        p = ScriptLegacyParticle{};
        p.position = Vector3f(float(i % 317) * 0.1f, float(i % 211) * 0.1f, 5.0f + float((i * 7919) % 1000) * 0.01f);
        p.size = 0.5f + float(i % 10) * 0.1f;
        p.energy = p.startEnergy = 1.0f;
        p.color[0] = p.color[1] = p.color[2] = p.color[3] = 1.0f;
    }
    return out;
}

// The scene of one benchmark, taken down when it ends.
struct LegacyRendererScene
{
    ParticleRenderer* renderer = nullptr;

    LegacyRendererScene()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticlesLegacyModuleClasses});
        InitializeManagerContext();
        Velka::GameObject* go = CreateGameObject("Legacy", "Transform", nullptr);
        VelkaStr error;
        auto* e =
            static_cast<EllipsoidParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(EllipsoidParticleEmitter), nullptr, &error));
        renderer = static_cast<ParticleRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleRenderer), nullptr, &error));
        const std::vector<ScriptLegacyParticle> particles = Particles();
        e->WriteParticles(particles.data(), int(particles.size()));
    }
    ~LegacyRendererScene() { ResetScene(); }
    LegacyRendererScene(const LegacyRendererScene&) = delete;
    LegacyRendererScene& operator=(const LegacyRendererScene&) = delete;
};

void BM_LegacyBillboardVertices(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.SetCountingOnly(true);
    SetGfxDevice(&device);
    Matrix4x4f view;
    view.SetIdentity();
    view.Get(2, 2) = -1.0f;
    device.SetViewMatrix(view);
    const LegacyRendererScene scene;
    ParticleRenderer& renderer = *scene.renderer;
    ChannelAssigns channels;
    channels.sourceMap = 0x0F;
    for (auto _ : state)
    {
        renderer.Render(0, channels);
        benchmark::DoNotOptimize(device.GetRecordingDynamicVBO()->GetVertexMemory().data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMaxParticleCount));
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_LegacyBillboardVertices)->Unit(benchmark::kMicrosecond);

// The reference: the same corners, colour, normal and texture coordinates
// of a camera looking down -z, into a buffer zeroed as the chunk is.
void BM_LegacyBillboardReferenceLoop(benchmark::State& state)
{
    const std::vector<ScriptLegacyParticle> particles = Particles();
    std::vector<uint8_t> bytes;
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (auto _ : state)
    {
        bytes.assign(particles.size() * 4 * sizeof(LegacyParticleVertex), 0);
        auto* out = reinterpret_cast<LegacyParticleVertex*>(bytes.data());
        for (const ScriptLegacyParticle& p : particles)
        {
            const float h = p.size * 0.5f;
            const float corner[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
            for (int k = 0; k < 4; ++k, ++out)
            {
                out->position[0] = p.position.x + corner[k][0];
                out->position[1] = p.position.y + corner[k][1];
                out->position[2] = p.position.z;
                out->normal[0] = 0.0f;
                out->normal[1] = 0.0f;
                out->normal[2] = 1.0f;
                std::memset(out->color, 255, 4);
                out->uv[0] = uv[k][0];
                out->uv[1] = uv[k][1];
            }
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(particles.size()));
}
BENCHMARK(BM_LegacyBillboardReferenceLoop)->Unit(benchmark::kMicrosecond);
} // namespace legacyrendererbench
