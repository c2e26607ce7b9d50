// Camera matrices and conversions over 10,000 cameras and points, with glm
// doing the same work in the same run as the reference: the lazy
// world-to-clip rebuild after a transform change against perspective ×
// lookAt, WorldToScreenPoint against project, ScreenToWorldPoint against
// unProject and ExtractProjectionPlanes against the six row sums.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Benchmarks/Camera/CameraBenchmarkStartUp.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"

#ifdef VELKA_BENCH_GLM
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#endif

namespace
{
// Every benchmark walks the same 10,000 inputs, which live in two worlds built on first use and
// kept for the whole process. CameraWorld makes the engine cameras and points, and GlmWorld copies
// or recomputes those inputs as glm types, so it pulls in CameraWorld first. Each iteration
// handles kCount items, which is why the item counts multiply by it.
constexpr int kCount = 10000;

void BenchScreenSize(int* w, int* h)
{
    *w = 1920;
    *h = 1080;
}

// Exists for its side effect: the initializer lists the Camera class during static initialization,
// before the first benchmark builds a world and starts the scene.
const bool kCameraProjectionClassesListed = AddCameraBenchmarkClasses(&RegisterClass_Camera);

struct CameraWorld
{
    std::vector<Camera*> cameras;
    std::vector<Vector3f> points;
    std::vector<Vector3f> screenPoints;

    CameraWorld()
    {
        // The current hooks are copied so that only the screen size changes. It is set before any
        // camera is made, and every conversion then sees 1920 by 1080.
        CameraHooks hooks = GetCameraHooks();
        hooks.getScreenSize = &BenchScreenSize;
        SetCameraHooks(hooks);
        StartCameraBenchmarkScene();
        for (int i = 0; i < kCount; ++i)
        {
            Velka::GameObject* go = CreateGameObjectWithHideFlags("camera", false, 0, "Transform", "Camera", nullptr);
            // Lays the cameras out on a 100 by 100 grid at z = -10. Camera 1234 is at (34, 12,
            // -10).
            go->QueryComponentTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), -10.0f));
            cameras.push_back(go->QueryComponent<Camera>());
            // Each point lies 15 to 21 units in front of its own camera and slightly off its axis.
            // Point 1234 is (34.5, 11.75, 7), a depth of 17.
            points.emplace_back(float(i % 100) + 0.5f, float(i / 100) - 0.25f, 5.0f + float(i % 7));
            // Pixels stay inside the 1920 by 1080 screen, with z running from 3 to 13. Entry 1234
            // is (1234, 1078, 5).
            screenPoints.emplace_back(float(i % 1920), float((i * 7) % 1080), 3.0f + float(i % 11));
        }
    }
};

CameraWorld& TheCameraWorld()
{
    static CameraWorld world;
    return world;
}

void BM_Camera_WorldToClipAfterTransformChange(benchmark::State& state)
{
    CameraWorld& w = TheCameraWorld();
    for (auto _ : state)
    {
        for (Camera* c : w.cameras)
        {
            // Without this call the camera could hand back the matrix it has cached, and the loop
            // would time a plain read.
            c->TransformChanged();
            benchmark::DoNotOptimize(c->GetWorldToClipMatrix());
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Camera_WorldToClipAfterTransformChange);

void BM_Camera_WorldToScreenPoint(benchmark::State& state)
{
    CameraWorld& w = TheCameraWorld();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            bool ok;
            benchmark::DoNotOptimize(w.cameras[i]->WorldToScreenPoint(w.points[i], &ok));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Camera_WorldToScreenPoint);

void BM_Camera_ScreenToWorldPoint(benchmark::State& state)
{
    CameraWorld& w = TheCameraWorld();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(w.cameras[i]->ScreenToWorldPoint(w.screenPoints[i]));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Camera_ScreenToWorldPoint);

void BM_Camera_ExtractProjectionPlanes(benchmark::State& state)
{
    CameraWorld& w = TheCameraWorld();
    // The matrices are gathered before timing, so the loop measures plane extraction alone and not
    // the lazy rebuild.
    std::vector<Matrix4x4f> matrices;
    for (Camera* c : w.cameras)
        matrices.push_back(c->GetWorldToClipMatrix());
    Plane planes[6];
    for (auto _ : state)
    {
        for (const Matrix4x4f& m : matrices)
        {
            ExtractProjectionPlanes(m, planes);
            benchmark::DoNotOptimize(planes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Camera_ExtractProjectionPlanes);

#ifdef VELKA_BENCH_GLM
struct GlmWorld
{
    std::vector<glm::vec3> eyes;
    std::vector<glm::vec3> points;
    std::vector<glm::vec3> screenPoints;
    std::vector<glm::mat4> views;
    std::vector<glm::mat4> clips;
    glm::mat4 projection = glm::perspective(glm::radians(60.0f), 1920.0f / 1080.0f, 0.3f, 1000.0f);
    glm::vec4 viewport{0, 0, 1920, 1080};

    GlmWorld()
    {
        CameraWorld& w = TheCameraWorld();
        for (int i = 0; i < kCount; ++i)
        {
            eyes.emplace_back(float(i % 100), float(i / 100), -10.0f);
            points.emplace_back(w.points[i].x, w.points[i].y, w.points[i].z);
            // glm::unProject takes a window depth from 0 to 1 where the camera entries hold other
            // z values, so one constant is used. With glm's default depth range and these clip
            // planes, 0.95 lies about 6 units from the eye.
            screenPoints.emplace_back(w.screenPoints[i].x, w.screenPoints[i].y, 0.95f);
            // The target is one unit along +z from the eye, towards the points.
            views.push_back(glm::lookAt(eyes.back(), eyes.back() + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)));
            clips.push_back(projection * views.back());
        }
    }
};

GlmWorld& Glm()
{
    static GlmWorld world;
    return world;
}

void BM_Glm_PerspectiveTimesLookAt(benchmark::State& state)
{
    GlmWorld& g = Glm();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            // The projection is computed again for each item, although g.projection holds the same
            // matrix, so that the full product is timed. Its arguments must match that member's.
            const glm::mat4 clip = glm::perspective(glm::radians(60.0f), 1920.0f / 1080.0f, 0.3f, 1000.0f) *
                                   glm::lookAt(g.eyes[i], g.eyes[i] + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
            benchmark::DoNotOptimize(clip);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_PerspectiveTimesLookAt);

void BM_Glm_Project(benchmark::State& state)
{
    GlmWorld& g = Glm();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(glm::project(g.points[i], g.views[i], g.projection, g.viewport));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_Project);

void BM_Glm_UnProject(benchmark::State& state)
{
    GlmWorld& g = Glm();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(glm::unProject(g.screenPoints[i], g.views[i], g.projection, g.viewport));
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_UnProject);

void BM_Glm_ExtractPlanes(benchmark::State& state)
{
    GlmWorld& g = Glm();
    glm::vec4 planes[6];
    for (auto _ : state)
    {
        for (const glm::mat4& m : g.clips)
        {
            // glm stores columns, so the transpose makes t[n] a row of the clip matrix. Adding or
            // subtracting a row from the last one gives a plane, and dividing by the length of its
            // normal makes w a true distance.
            const glm::mat4 t = glm::transpose(m);
            const glm::vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
            for (int p = 0; p < 6; ++p)
                planes[p] = rows[p] / glm::length(glm::vec3(rows[p]));
            benchmark::DoNotOptimize(planes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_ExtractPlanes);
#endif
} // namespace
