// The particle update step: one system of 100,000 particles (start values,
// emission at rate 0, gravity) against a plain structure-of-arrays glm loop
// doing the same arithmetic in the same run, and the frame driver over
// 1,000 systems of 100 particles on 1 and 8 workers.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace
{
// Measures the particle update at two levels: one large system stepped directly, next to a glm
// version of the step, and many small systems driven through the frame functions. UpdateScene sets
// up the engine state that both engine benchmarks need and takes it down again, and MakeSystem
// fills a system so that its particle count stays steady while it is timed. Scene first, then
// systems, then the timed loop is the order both follow, with the systems destroyed before the
// scene.
constexpr int kParticles = 100000;
constexpr float kStep = 0.02f;

// The scene of one benchmark with its time manager, taken down when it ends.
struct UpdateScene
{
    UpdateScene()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses});
        InitializeManagerContext();
        SetupParticleSystemModule();
        auto* t = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, t);
        // BeginUpdateAll receives no step, so the frame benchmark's step is set here on the time
        // manager, equal to the one passed to Update directly.
        TimeManagerTestAccess::SetDeltaTime(*t, kStep);
    }
    ~UpdateScene()
    {
        // Jobs are finished before the module they belong to is cleaned up. The context pointer is
        // cleared before the reset, so it never refers to a destroyed time manager.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        ResetScene();
    }
    UpdateScene(const UpdateScene&) = delete;
    UpdateScene& operator=(const UpdateScene&) = delete;
};

// A playing system full of long-lived particles that emits nothing more.
ParticleSystem& MakeSystem(int particles)
{
    Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
    VelkaStr error;
    auto& system = *static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
    // A lifetime of 100,000 seconds at 0.02 per step lasts about five million steps, so the
    // particle count holds during a run.
    system.GetInitialModule().GetLifeTimeCurve().SetScalar(1e5f);
    system.GetInitialModule().GetSpeedCurve().SetScalar(2.0f);
    system.GetInitialModule().SetGravityModifier(1.0f);
    // The cap equals the number emitted below, and has to be set before Emit so that all of them
    // fit.
    system.GetInitialModule().SetMaxNumParticles(particles);
    system.GetEmissionModule().GetRate().SetScalar(0.0f);
    system.GetEmissionModule().SetBurstCount(0);
    system.GetShapeModule().SetEnabled(false);
    system.Play();
    system.Emit(particles);
    // Set after Play and Emit, so the updates run with the flag false whatever those calls left in
    // it.
    system.GetState().stopEmitting = false;
    // Done once here because BM_ParticleUpdate goes straight to Update.
    system.PrepareUpdate(kStep);
    return system;
}

void BM_ParticleUpdate(benchmark::State& state)
{
    // Declared first and so destroyed last, after the system has been removed by hand at the end.
    const UpdateScene scene;
    ParticleSystem& system = MakeSystem(kParticles);
    for (auto _ : state)
        system.Update(kStep);
    benchmark::DoNotOptimize(system.GetParticles().position[0]);
    state.SetItemsProcessed(state.iterations() * kParticles);
    DestroyObjectHighLevel(system.GetGameObjectPtr());
}
BENCHMARK(BM_ParticleUpdate)->Unit(benchmark::kMicrosecond);

// Reference: the same step as plain arrays: gravity, animated velocity
// cleared, ageing with the death test, movement.
void BM_ParticleUpdate_GlmReference(benchmark::State& state)
{
    // The starting values mirror MakeSystem: speed 2 along z, and 1e-5 as the inverse of its
    // lifetime.
    std::vector<glm::vec3> position(kParticles, glm::vec3(0.0f)), velocity(kParticles, glm::vec3(0.0f, 0.0f, 2.0f)),
        animated(kParticles, glm::vec3(0.0f));
    std::vector<float> age(kParticles, 0.0f), invLifetime(kParticles, 1e-5f);
    // Gravity adds -9.81 × 0.02 = -0.1962 to the y velocity per step.
    const glm::vec3 gravity(0.0f, -9.81f * kStep, 0.0f);
    for (auto _ : state)
    {
        size_t count = position.size();
        for (size_t i = 0; i < count; ++i)
            velocity[i] += gravity;
        for (size_t i = 0; i < count; ++i)
            animated[i] = glm::vec3(0.0f);
        const double ageStep = double(kStep) * 100.0;
        for (size_t i = 0; i < count;)
        {
            age[i] = float(double(age[i]) + double(invLifetime[i]) * ageStep);
            // Written as a negation so that a NaN age also counts as dead.
            if (!(age[i] <= 100.0f))
            {
                // The last live particle fills the gap, and i stays put because that particle has
                // not been aged yet. With five alive and slot 1 dead, slot 4 moves to slot 1, the
                // count drops to 4 and slot 1 is processed next. If the dead one is last, it is
                // copied onto itself and the loop ends.
                --count;
                position[i] = position[count];
                velocity[i] = velocity[count];
                animated[i] = animated[count];
                age[i] = age[count];
                invLifetime[i] = invLifetime[count];
                continue;
            }
            ++i;
        }
        for (size_t i = 0; i < count; ++i)
            position[i] += (velocity[i] + animated[i]) * kStep;
        benchmark::DoNotOptimize(position.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleUpdate_GlmReference)->Unit(benchmark::kMicrosecond);

// The frame driver: 1,000 systems of 100 particles, as jobs on n workers.
void BM_ParticleFrame_1000Systems(benchmark::State& state)
{
    const UpdateScene scene;
    // The queue exists before the first system is made and is destroyed only after the last one is
    // gone.
    CreateJobQueue(int(state.range(0)));
    std::vector<ParticleSystem*> systems;
    for (int i = 0; i < 1000; ++i)
        systems.push_back(&MakeSystem(100));
    for (auto _ : state)
    {
        // Begin and End are paired within each iteration, so the time covers the whole frame and
        // not just the start of the work.
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    state.counters["workers"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * 1000 * 100);
    for (ParticleSystem* system : systems)
        DestroyObjectHighLevel(system->GetGameObjectPtr());
    DestroyJobQueue();
}
// Wall-clock time is used because the main thread's CPU time would leave out work done on the
// workers.
BENCHMARK(BM_ParticleFrame_1000Systems)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
