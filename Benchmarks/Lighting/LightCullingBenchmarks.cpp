// The light-culling jobs for 1,000 local point lights around a camera, on
// job queues of 2 and 8 workers, beside a single-thread loop of the same
// sphere tests against the same planes. Figures only: nothing here asserts
// a time.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Culls one fixed set of point lights in two ways, through the engine's scheduled jobs and through
// a loop on the calling thread. Each benchmark function builds its own CullWorld, which supplies
// the frustum planes and the light arrays and destroys the lights on return. Both sort the lights
// into visible and near ones and report the two counts from their last iteration, so a difference
// in results shows up beside the times.
constexpr int kLightCount = 1000;

// The lights of one benchmark, destroyed when it ends. The scene starts only
// where no other benchmark started one with lights: starting it again would
// take down the reflection probe benchmarks' room.
struct CullWorld
{
    LightCullInputs inputs;
    // The light pointers, spheres and shadow flags are parallel arrays: index i means the same
    // light in each, so they must grow together.
    CullableLights lights;

    CullWorld()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        if (Object::ClassIDToRTTI(CLASS_ID(Light)) == nullptr)
            StartScene({&RegisterSceneClasses, &RegisterClass_Light});
        Matrix4x4f projection, flip;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 500.0f);
        // Neither matrix translates, so the camera stands at the world origin; negating z first
        // turns world +z into the projection's -z.
        flip.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(&projection, &flip, &inputs.worldToClip);
        ExtractProjectionPlanes(inputs.worldToClip, inputs.planes);
        inputs.planeCount = 6;
        // Repeats the far distance given to SetPerspective; the two must change together.
        inputs.farPlane = 500.0f;
        for (int i = 0; i < kLightCount; ++i)
        {
            auto* light = static_cast<Light*>(Object::Produce(CLASS_ID(Light), 0, kMemBaseObject, kObjectCreationLocked));
            light->Reset();
            light->SetType(kLightPoint);
            lights.local.push_back(light);
            // Remainders scatter the lights the same way on every run, over x -100 to 100, y -40
            // to 40 and z -50 to 350. Light 10 lands at (69, 4, 240) with radius 3.
            const Vector3f c(float((i * 37) % 201) - 100.0f, float((i * 53) % 81) - 40.0f, float((i * 29) % 401) - 50.0f);
            lights.spheres.push_back(Vector4f(c, 2.0f + float(i % 9)));
            lights.shadowFlags.push_back(0);
        }
    }
    ~CullWorld()
    {
        for (Light* light : lights.local)
            DestroySingleObject(light);
    }
    CullWorld(const CullWorld&) = delete;
    CullWorld& operator=(const CullWorld&) = delete;
};

void BM_LightCullingJobs(benchmark::State& state)
{
    CullWorld w;
    CreateJobQueue(int(state.range(0)));
    LocalLightCullOutput output;
    for (auto _ : state)
    {
        const JobGroupID group = ScheduleLightCullingJobs(w.inputs, w.lights, output, JobGroupID());
        // The wait belongs inside the timed loop: output is complete only after it, and the next
        // iteration writes to the same output.
        GetJobQueue()->WaitForJobGroup(group, true);
        benchmark::DoNotOptimize(output.visible.data());
    }
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * kLightCount);
    state.counters["visible"] = double(output.visible.size());
    state.counters["near"] = double(output.nearView.size());
}
// Wall time is used because the calling thread's CPU time would leave out what the workers do.
BENCHMARK(BM_LightCullingJobs)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LightCullingSingleThreadLoop(benchmark::State& state)
{
    CullWorld w;
    std::vector<int> visible, nearView;
    std::vector<float> fades;
    visible.reserve(kLightCount);
    nearView.reserve(kLightCount);
    fades.reserve(kLightCount);
    for (auto _ : state)
    {
        visible.clear();
        nearView.clear();
        fades.clear();
        for (int i = 0; i < kLightCount; ++i)
        {
            const Vector4f& s = w.lights.spheres[size_t(i)];
            const float d = DistanceOutsidePlanes(Vector3f(s.x, s.y, s.z), w.inputs.planes, w.inputs.planeCount);
            // A light whose distance is below its radius is visible; from one radius up to two it
            // is near, with a fade falling from 1 to 0. With radius 4 and distance 5 the fade is 1
            // - 1/4 = 0.75, and at distance 8 the light is dropped.
            if (d < s.w)
                visible.push_back(i);
            else if (d < 2.0f * s.w)
            {
                nearView.push_back(i);
                fades.push_back(1.0f - (d - s.w) / s.w);
            }
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.SetItemsProcessed(state.iterations() * kLightCount);
    state.counters["visible"] = double(visible.size());
    state.counters["near"] = double(nearView.size());
}
BENCHMARK(BM_LightCullingSingleThreadLoop)->Unit(benchmark::kMicrosecond);
} // namespace
