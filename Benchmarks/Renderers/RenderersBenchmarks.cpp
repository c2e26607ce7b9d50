#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if VELKA_BENCH_GLM
#include <glm/glm.hpp>
#endif

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kPoints = 10000;

// A wavy line in front of a camera looking down -z from (0, 2, 10).
struct StripInput
{
    StripInput() : points(kPoints), out(size_t(kPoints) * 2)
    {
        for (int i = 0; i < kPoints; ++i)
            points[size_t(i)] = Vector3f(float(i) * 0.01f, std::sin(float(i) * 0.05f), std::cos(float(i) * 0.03f));
        view.SetTranslate(Vector3f(0, -2, -10));
        params.outVertices = out.data();
        params.outAABB = &box;
        params.color1 = ColorRGBA32(255, 0, 0, 255);
        params.color2 = ColorRGBA32(0, 0, 255, 128);
        params.cameraTransform = view;
        params.startWidth = 0.5f;
        params.endWidth = 2.0f;
    }
    std::vector<Vector3f> points;
    std::vector<LineStripVertex> out;
    Matrix4x4f view;
    MinMaxAABB box;
    LineParameters params;
};

StripInput& Strip()
{
    static StripInput input;
    return input;
}

void BM_BuildLineStrip10000Points(benchmark::State& state)
{
    StripInput& in = Strip();
    for (auto _ : state)
    {
        BuildLineStrip(in.params, in.points.data(), kPoints);
        benchmark::DoNotOptimize(in.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_BuildLineStrip10000Points)->Unit(benchmark::kMicrosecond);

#if VELKA_BENCH_GLM
// The same side vectors, widths, colours and vertices in glm.
void BM_PlainGlmLoop10000Points(benchmark::State& state)
{
    StripInput& in = Strip();
    glm::mat4 view;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            view[c][r] = in.view.GetPtr()[c * 4 + r];
    std::vector<glm::vec3> points;
    for (const Vector3f& p : in.points)
        points.emplace_back(p.x, p.y, p.z);
    const glm::vec4 c1(1, 0, 0, 1), c2(0, 0, 1, 128.0f / 255.0f);
    for (auto _ : state)
    {
        LineStripVertex* v = in.out.data();
        glm::vec3 minimum(INFINITY), maximum(-INFINITY);
        glm::vec3 p = glm::vec3(view * glm::vec4(points[0], 1.0f));
        glm::vec3 d = p - glm::vec3(view * glm::vec4(points[1], 1.0f));
        for (int i = 0; i < kPoints; ++i)
        {
            glm::vec3 next = p;
            if (i + 1 < kPoints)
            {
                next = glm::vec3(view * glm::vec4(points[size_t(i) + 1], 1.0f));
                d = p - next;
            }
            const float t = float(i) / float(kPoints - 1);
            const float h = (in.params.startWidth * (1 - t) + in.params.endWidth * t) * 0.5f;
            glm::vec2 s(p.y * d.z - d.y * p.z, d.x * p.z - p.x * d.z);
            const float length = glm::length(s);
            s = length > 0 ? s * (h / length) : glm::vec2(0);
            const glm::vec4 c = glm::clamp(c1 * (1 - t) + c2 * t, 0.0f, 1.0f) * 255.0f + 0.5f;
            const ColorRGBA32 color(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a));
            v[0] = {Vector3f(p.x - s.x, p.y - s.y, p.z), color, Vector2f(t, 1)};
            v[1] = {Vector3f(p.x + s.x, p.y + s.y, p.z), color, Vector2f(t, 0)};
            v += 2;
            minimum = glm::min(minimum, points[size_t(i)]);
            maximum = glm::max(maximum, points[size_t(i)]);
            p = next;
        }
        benchmark::DoNotOptimize(in.out.data());
        benchmark::DoNotOptimize(minimum);
        benchmark::DoNotOptimize(maximum);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}
BENCHMARK(BM_PlainGlmLoop10000Points)->Unit(benchmark::kMicrosecond);
#endif

constexpr int kBillboards = 10000;

// Four assets of one material: one group, drawn in runs that the index
// limit of the billboard renderer closes.
struct BillboardScene
{
    BillboardScene()
    {
        SetGfxDevice(&device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        StartScene({&RegisterSceneClasses, &RegisterClass_BillboardAsset, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        auto* material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        material->Reset();
        for (int a = 0; a < 4; ++a)
        {
            auto* asset = static_cast<BillboardAsset*>(Object::Produce(CLASS_ID(BillboardAsset), 0, kMemBaseObject, kObjectCreationLocked));
            asset->Reset();
            asset->SetWidth(1.0f + float(a));
            asset->SetHeight(2.0f);
            asset->SetImages({Vector4f(0, 0, 1, 1), Vector4f(0, 0, 0.5f, 1)}, {0, 1});
            asset->SetGeometry({Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)}, {0, 1, 2, 0, 2, 3});
            asset->SetMaterial(material);
            entries.push_back(GetBillboardBatchManager().AddBillboardAsset(asset));
        }
        groupMaterial = GetBillboardBatchManager().GetRendererMaterial(entries[0]);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        channels.Bind(kShaderChannelTexCoord0, 2);
        channels.Bind(kShaderChannelTexCoord1, 3);
    }
    ~BillboardScene()
    {
        DestroyBillboardBatchManager();
        ResetScene();
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    std::vector<int> entries;
    Velka::Material* groupMaterial = nullptr;
    ChannelAssigns channels;
};

BillboardScene& Billboards()
{
    static BillboardScene scene;
    return scene;
}

void BM_BatchManager10000Billboards(benchmark::State& state)
{
    BillboardScene& scene = Billboards();
    BillboardBatchManager& manager = GetBillboardBatchManager();
    size_t draws = 0;
    for (auto _ : state)
    {
        scene.device.ClearLog();
        uint32_t indices = 0;
        bool open = manager.BeginBatch(scene.groupMaterial, scene.channels);
        for (int i = 0; i < kBillboards; ++i)
        {
            if (indices + 6 > 32000)
            {
                manager.EndBatch();
                open = manager.BeginBatch(scene.groupMaterial, scene.channels);
                indices = 0;
            }
            manager.AddInstance(scene.entries[size_t(i) % 4], Vector3f(float(i % 100), 0, float(i / 100)), 1.0f, 1.5f, float(i) * 0.01f,
                                0.0f);
            indices += 6;
        }
        if (open)
            manager.EndBatch();
        draws = 0;
        for (const std::string& line : scene.device.Lines())
            draws += line.rfind("DrawChunk", 0) == 0 ? 1 : 0;
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(draws);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBillboards);
}
BENCHMARK(BM_BatchManager10000Billboards)->Unit(benchmark::kMicrosecond);
} // namespace
