// The legacy particle animator over a full emitter (16,250 particles)
// against a plain array-of-structures loop doing the same colour blend,
// damping, force and integration in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticlesLegacyModule.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/Misc/Rand.h"

namespace
{
// Times one animation step over kMaxParticleCount particles per iteration, through the real
// component and through two hand-written loops. LegacyScene has to outlive the component run,
// since it holds the emitter and resets the scene on destruction. Particles carry over from one
// iteration to the next without a reset, so the step is tiny and the starting energy huge, which
// keeps the work per pass alike.
constexpr float kLegacyStep = 0.0001f;

// The scene of one benchmark, taken down when it ends.
struct LegacyScene
{
    EllipsoidParticleEmitter* emitter = nullptr;

    LegacyScene()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticlesLegacyModuleClasses});
        InitializeManagerContext();
        Velka::GameObject* go = CreateGameObject("Legacy", "Transform", nullptr);
        VelkaStr error;
        emitter =
            static_cast<EllipsoidParticleEmitter*>(AddComponentWithRequirements(*go, CLASS_ID(EllipsoidParticleEmitter), nullptr, &error));
        AddComponentWithRequirements(*go, CLASS_ID(ParticleAnimator), nullptr, &error);
        // Equal limits leave no spread of energies, and 1e6 is vast beside a step of 0.0001. They
        // are set ahead of the Emit call that fills the emitter.
        emitter->minEnergy = emitter->maxEnergy = 1e6f;
        emitter->Emit(kMaxParticleCount, 0.0f);
    }
    ~LegacyScene() { ResetScene(); }
    // A copy would run ResetScene a second time when destroyed, hence no copying.
    LegacyScene(const LegacyScene&) = delete;
    LegacyScene& operator=(const LegacyScene&) = delete;
};

void BM_LegacyAnimateParticles(benchmark::State& state)
{
    const LegacyScene scene;
    EllipsoidParticleEmitter& emitter = *scene.emitter;
    // The dereference relies on LegacyScene having added a ParticleAnimator to the emitter's own
    // game object.
    ParticleAnimator& animator = *emitter.GetGameObject().QueryComponent<ParticleAnimator>();
    animator.force = Vector3f(0, -9.81f, 0);
    animator.SetDamping(0.9f);
    for (auto _ : state)
    {
        animator.AnimateParticles(emitter.GetParticles(), emitter.GetPrivateInfo(), kLegacyStep);
        benchmark::DoNotOptimize(emitter.GetParticles().begin());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(emitter.GetParticleCount()));
}
BENCHMARK(BM_LegacyAnimateParticles);

// The reference: the same records and arithmetic, nothing else.
struct PlainParticle
{
    // Eleven floats and one 32-bit colour, 48 bytes a record.
    float position[3], velocity[3], size, rotation, angularVelocity, energy, startEnergy;
    uint32_t color;
};

void BM_LegacyAnimateReferenceLoop(benchmark::State& state)
{
    std::vector<PlainParticle> particles(static_cast<size_t>(kMaxParticleCount));
    for (size_t i = 0; i < particles.size(); ++i)
        particles[i] = PlainParticle{{float(i), 0, 0}, {0, 1, 0}, 0.1f, 0, 1, 1e6f, 1e6f, 0xFFFFFFFFu};
    const uint32_t keys[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    // Damping is a factor per unit of time, so it is raised to the step: 0.9 to the power 0.0001
    // is about 0.99999. Neither value changes between particles, so both are worked out once.
    const float damp = std::pow(0.9f, kLegacyStep), force = -9.81f * kLegacyStep;
    for (auto _ : state)
    {
        for (PlainParticle& p : particles)
        {
            // Floats near 1e6 lie 0.0625 apart, so taking off 0.0001 rounds back to the same value
            // and the energy stays at 1e6.
            p.energy -= kLegacyStep;
            // Full energy gives exactly 4, which would make k 4 and read keys[5], past the end.
            // The clamp holds k at 3, so b is at most keys[4].
            const float t = std::fmin(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const int k = int(t);
            const uint32_t w = uint32_t(int((t - float(k)) * 255.0f + 0.5f)), a = keys[k], b = keys[k + 1];
            // Blends two channels per multiply. The weights add up to 256, so a channel reaches at
            // most 255 * 256 = 65,280 and cannot carry into its neighbour. With t at 3.99999, k is
            // 3 and w is 255: the top byte becomes (180 * 1 + 10 * 255) >> 8 = 10, and the others
            // stay 255.
            p.color = ((((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) |
                      ((((a & 0xFF00FF00u) >> 8) * (256 - w) + ((b & 0xFF00FF00u) >> 8) * w) & 0xFF00FF00u);
            for (int c = 0; c < 3; ++c)
                p.velocity[c] *= damp;
            p.velocity[1] += force;
            // Position moves by the velocity already damped and accelerated in this step, so this
            // loop has to follow the two updates above.
            for (int c = 0; c < 3; ++c)
                p.position[c] += p.velocity[c] * kLegacyStep;
            p.rotation += p.angularVelocity * kLegacyStep;
        }
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(particles.size()));
}
BENCHMARK(BM_LegacyAnimateReferenceLoop);

// The reference again with the animator's other per-particle work: three
// draws for the random force, the velocity rotation, growth and bounds.
void BM_LegacyAnimateFullReferenceLoop(benchmark::State& state)
{
    std::vector<PlainParticle> particles(static_cast<size_t>(kMaxParticleCount));
    for (size_t i = 0; i < particles.size(); ++i)
        particles[i] = PlainParticle{{float(i), 0, 0}, {0, 1, 0}, 0.1f, 0, 1, 1e6f, 1e6f, 0xFFFFFFFFu};
    const uint32_t keys[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    // A growth base of 1 makes grow 1: sizes stay as they are, but the multiply is still part of
    // the loop.
    const float damp = std::pow(0.9f, kLegacyStep), force = -9.81f * kLegacyStep, grow = std::pow(1.0f, kLegacyStep);
    const float axis[3] = {0, 0, 0};
    Rand rand(2);
    for (auto _ : state)
    {
        // The bounds start inside out and afresh on each pass, so the first particle sets both
        // ends.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (PlainParticle& p : particles)
        {
            p.energy -= kLegacyStep;
            const float t = std::fmin(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const int k = int(t);
            const uint32_t w = uint32_t(int((t - float(k)) * 255.0f + 0.5f)), a = keys[k], b = keys[k + 1];
            p.color = ((((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu) |
                      ((((a & 0xFF00FF00u) >> 8) * (256 - w) + ((b & 0xFF00FF00u) >> 8) * w) & 0xFF00FF00u);
            float* v = p.velocity;
            for (int c = 0; c < 3; ++c)
                v[c] *= damp;
            v[1] += force;
            for (int c = 2; c >= 0; --c)
            {
                const float u = rand.GetFloat();
                // Both ends of the random range are zero, so velocity does not change; the draw
                // still advances the generator, three times per particle.
                v[c] += (1.0f - u) * 0.0f - u * 0.0f;
            }
            // All three components are taken before the loop below alters v; computing them inside
            // it would mix old and new velocity. The zero axis makes the result zero.
            const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2], axis[0] * v[1] - axis[1] * v[0]};
            for (int c = 0; c < 3; ++c)
            {
                v[c] += cross[c];
                p.position[c] += v[c] * kLegacyStep;
                lo[c] = std::fmin(lo[c], p.position[c]);
                hi[c] = std::fmax(hi[c], p.position[c]);
            }
            p.size *= grow;
            p.rotation += p.angularVelocity * kLegacyStep;
        }
        benchmark::DoNotOptimize(particles.data());
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(particles.size()));
}
BENCHMARK(BM_LegacyAnimateFullReferenceLoop);
}
