// Particle collision: 100,000 particles against a floor plane through the
// collision module, against a plain structure-of-arrays glm loop doing the
// same plane test and reflection in the same run; and world collision of
// 10,000 particles through the raycast double, a ray for every particle
// (high quality) against a window of 1,000 rays with the plane cache
// answering the rest (medium quality), with the rays per frame as a
// counter. Figures only.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <vector>

#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/TestSupport/RaycastDouble.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace collisionbenchmarks
{
constexpr float kDt = 0.02f;

// Spread over a thin slab around the floor, falling at a slant: about a
// third of them touch the plane each step.
Vector3f StartPosition(int i) { return Vector3f(float(i % 317) * 0.01f, -0.01f + float(i % 61) * 0.001f, float(i % 211) * 0.01f); }
const Vector3f kStartVelocity(0.3f, -1.0f, 0.2f);

struct SystemFixture
{
    ParticleSystem* system = nullptr;

    SystemFixture(int count, int type, int quality)
    {
        StartScene({&RegisterSceneClasses, &RegisterParticleSystemModuleClasses});
        Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
        VelkaStr error;
        system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        system->Stop();
        system->GetInitialModule().SetMaxNumParticles(count);
        CollisionModule& collision = system->GetCollisionModule();
        collision.SetEnabled(true);
        collision.SetResponse(0.1f, 0.8f, 0.0f, 0.0f, 0.01f);
        collision.SetWorld(type, 0xFFFFFFFFu, quality, 0.5f, false);
        system->GetState().collisionPlanes.push_back(Plane(0.0f, 1.0f, 0.0f, 0.0f));
        ParticleSystemParticles& ps = system->GetParticles();
        ps.Resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            ps.animatedVelocity[i] = Vector3f(0, 0, 0);
            ps.agePercent[i] = 10.0f;
            ps.invStartLifetime[i] = 0.1f;
        }
        Reset();
    }
    ~SystemFixture() { ResetScene(); }

    void Reset()
    {
        ParticleSystemParticles& ps = system->GetParticles();
        Vector3f* position = ps.position.data();
        Vector3f* velocity = ps.velocity.data();
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            position[i] = StartPosition(int(i));
            velocity[i] = kStartVelocity;
        }
    }
};

void BM_PlaneCollision(benchmark::State& state)
{
    constexpr int kCount = 100000;
    SystemFixture f(kCount, 0, 0);
    ParticleSystem& system = *f.system;
    for (auto _ : state)
    {
        f.Reset();
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0, kDt, system);
        benchmark::DoNotOptimize(system.GetParticles().position[0]);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlaneCollision)->Unit(benchmark::kMicrosecond);

// Reference: the same test and response on plain arrays.
void BM_PlaneCollision_GlmReference(benchmark::State& state)
{
    constexpr int kCount = 100000;
    std::vector<glm::vec3> position(kCount), velocity(kCount), animated(kCount, glm::vec3(0.0f));
    std::vector<float> age(kCount, 10.0f);
    // Run-time values, as the module gets them: constants would let the
    // compiler fold the plane test away.
    glm::vec3 n(0.0f, 1.0f, 0.0f);
    float d = 0.0f, radius = 0.01f, inverseDampen = 0.9f, inverseBounce = 0.2f, loss = 0.0f;
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(radius);
    benchmark::DoNotOptimize(inverseDampen);
    benchmark::DoNotOptimize(inverseBounce);
    benchmark::DoNotOptimize(loss);
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            const Vector3f p = StartPosition(i);
            position[i] = glm::vec3(p.x, p.y, p.z);
            velocity[i] = glm::vec3(kStartVelocity.x, kStartVelocity.y, kStartVelocity.z);
        }
        for (int i = 0; i < kCount; ++i)
        {
            const float D = glm::dot(n, position[i]) + d;
            if (D > radius)
                continue;
            const glm::vec3 u = velocity[i] + animated[i];
            const glm::vec3 s = u * kDt;
            const float ns = glm::dot(n, s);
            if (ns == 0.0f)
                continue;
            const glm::vec3 c = position[i] + s * (-(D - radius) / ns);
            const auto reflect = [&](const glm::vec3& x) {
                const glm::vec3 m = (x - n * (2.0f * glm::dot(n, x))) * inverseDampen;
                return m - n * (glm::dot(n, m) * inverseBounce);
            };
            position[i] = c + reflect(position[i] - c);
            velocity[i] = reflect(u) - animated[i];
            age[i] += loss * 100.0f;
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(velocity.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlaneCollision_GlmReference)->Unit(benchmark::kMicrosecond);

// World collision through the double: quality 0 (a ray each) or 1 (a
// window of 1,000 rays, the cache for the rest).
void BM_WorldCollision(benchmark::State& state)
{
    constexpr int kCount = 10000;
    const int quality = int(state.range(0));
    SystemFixture f(kCount, 1, quality);
    ParticleSystem& system = *f.system;
    RaycastDouble world;
    world.Add(RaycastDouble::Plane(Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1));
    world.Add(RaycastDouble::Box(Vector3f(1, -0.5f, 1), Vector3f(0.5f, 0.5f, 0.5f), 2));
    world.Add(RaycastDouble::Sphere(Vector3f(2, -0.5f, 2), 0.5f, 3));
    size_t frames = 0;
    for (auto _ : state)
    {
        f.Reset();
        system.GetState().rayBudget = quality == 0 ? kCount : 1000;
        system.GetCollisionModule().Update(system.GetReadOnlyState(), system.GetState(), system.GetParticles(), 0, kDt, system, &world);
        benchmark::DoNotOptimize(system.GetParticles().position[0]);
        ++frames;
    }
    state.counters["rays_per_frame"] = frames != 0 ? double(world.RayCount()) / double(frames) : 0.0;
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WorldCollision)->ArgName("quality")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace collisionbenchmarks
