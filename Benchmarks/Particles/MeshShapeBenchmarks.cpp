// Emission from a 10,000-triangle mesh: 10,000 particles per iteration
// through the shape module in each placement (vertex, edge, triangle),
// against a plain glm loop that picks the same kind of point from the same
// mesh by a binary search over the running area sums in the same run.
// Figures only.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace
{
// Times point sampling on a generated grid mesh in two ways: through ShapeModule::Start and
// through a hand-written glm loop. Both sides build the same MeshData; Fixture turns it into an
// engine Mesh and hands it to the shape module, while the reference copies it into glm arrays and
// adds up the triangle areas. All of that setup runs before the timed loops. The benchmark
// argument is the placement, and each timed iteration produces kSamples points, so the item rates
// of the two sides compare directly.
constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kSamples = 10000;

// A bumpy grid of kColumns × kRows quads, two triangles each, with normals
// and colours, so every triangle has an area of its own.
struct MeshData
{
    // The grid has 101 × 51 = 5,151 vertices, so every index fits in uint16_t; a larger grid has
    // to stay within 65,536 vertices.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> indices;
    MeshData()
    {
        for (int y = 0; y <= kRows; ++y)
        {
            for (int x = 0; x <= kColumns; ++x)
            {
                positions.emplace_back(float(x) + 0.3f * std::sin(float(y)), float(y), 0.5f * std::sin(float(x) * 0.7f));
                normals.emplace_back(0.0f, 0.0f, 1.0f);
                // With x up to 100 and y up to 50, both products peak at 200 and do not wrap in
                // uint8_t.
                colors.emplace_back(uint8_t(x * 2), uint8_t(y * 4), 128, 255);
            }
        }
        for (int y = 0; y < kRows; ++y)
        {
            for (int x = 0; x < kColumns; ++x)
            {
                // A row holds kColumns + 1 vertices, so c lies directly above a. For x = 2, y = 1:
                // a = 103, b = 104, c = 204, d = 205, giving triangles (103, 104, 204) and (204,
                // 104, 205), which share the edge b-c and wind the same way.
                const uint16_t a = uint16_t(y * (kColumns + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kColumns + 1),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, c, c, b, d});
            }
        }
    }
};

struct Fixture
{
    MeshData data;
    Mesh* mesh = nullptr;
    ListNode<Object> user{nullptr};
    ShapeModule shape;
    ParticleSystemParticles ps;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState st;

    explicit Fixture(int placement)
    {
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh});
        mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        mesh->SetVertices(data.positions.data(), data.positions.size());
        mesh->SetNormals(data.normals.data(), data.normals.size());
        mesh->SetColors(data.colors.data(), data.colors.size());
        mesh->SetIndices(data.indices.data(), uint32_t(data.indices.size()), 0, kPrimitiveTriangles);
        shape.SetEnabled(true);
        shape.SetShape(ShapeModule::kShapeMesh, 1.0f, 25.0f, 5.0f, Vector3f(1, 1, 1), 360.0f, placement);
        shape.SetRandomDirection(false);
        shape.SetMesh(PPtr<Mesh>(mesh));
        ro.randomSeed = 1234;
        // Comes after the enabled flag, shape, mesh and seed are set, so the module wakes with its
        // full configuration. The benchmark reads the triangle cache only after this.
        shape.AwakeFromLoad(user, ro);
        ps.Resize(kSamples);
    }
    ~Fixture()
    {
        // The node leaves its list before the scene is reset; the members themselves are destroyed
        // only after this body has run.
        user.RemoveFromList();
        ResetScene();
    }
};

void BM_MeshShapeSampling(benchmark::State& state)
{
    Fixture f(int(state.range(0)));
    // Expects 100 × 50 × 2 = 10,000 cached triangles. With any other number the timings would
    // describe a different mesh, so the run is reported as an error and the timed loop is never
    // entered.
    if (f.shape.GetTriangleCache().size() != size_t(kColumns * kRows * 2))
    {
        state.SkipWithError("the mesh cache does not hold every triangle");
        return;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            // Start works on the same particles in every iteration, so these three arrays go back
            // to fixed values first. The reset is inside the timed loop and counts towards the
            // result.
            f.ps.position[i] = Vector3f(0, 0, 0);
            f.ps.velocity[i] = Vector3f(0, 0, 1);
            f.ps.color[i] = ColorRGBA32(255, 255, 255, 255);
        }
        f.shape.Start(f.ro, f.st, f.ps, identity, 0);
        benchmark::DoNotOptimize(f.ps.position[0]);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MeshShapeSampling)
    ->ArgName("placement")
    ->Arg(ShapeModule::kPlacementVertex)
    ->Arg(ShapeModule::kPlacementEdge)
    ->Arg(ShapeModule::kPlacementTriangle)
    ->Unit(benchmark::kMicrosecond);

// Reference: the same choice of vertex, edge point or triangle point,
// colour and normal blend on plain arrays, with triangles found by binary
// search.
void BM_MeshShapeSampling_GlmReference(benchmark::State& state)
{
    const int placement = int(state.range(0));
    const MeshData data;
    std::vector<glm::vec3> p(data.positions.size()), n(data.normals.size());
    for (size_t i = 0; i < p.size(); ++i)
    {
        p[i] = glm::vec3(data.positions[i].x, data.positions[i].y, data.positions[i].z);
        n[i] = glm::vec3(data.normals[i].x, data.normals[i].y, data.normals[i].z);
    }
    // Entry t is the total area of triangles 0 to t, so the list never decreases and its last
    // entry equals total exactly. Both facts matter to the binary search below.
    std::vector<float> sums;
    float total = 0.0f;
    for (size_t t = 0; t < data.indices.size(); t += 3)
    {
        const glm::vec3 a = p[data.indices[t]], b = p[data.indices[t + 1]], c = p[data.indices[t + 2]];
        // Half the length of the cross product is the triangle's area: edges (2, 0, 0) and (0, 3,
        // 0) give length 6 and area 3.
        total += 0.5f * glm::length(glm::cross(b - a, c - a));
        sums.push_back(total);
    }
    std::vector<glm::vec3> position(kSamples), velocity(kSamples);
    std::vector<glm::u8vec4> color(kSamples);
    // Created once, outside the timed loop, so each iteration continues the random sequence and
    // picks different points.
    Rand rand(1234);
    for (auto _ : state)
    {
        for (int i = 0; i < kSamples; ++i)
        {
            glm::vec3 q, d;
            glm::vec4 col;
            if (placement == ShapeModule::kPlacementVertex)
            {
                // Vertices are picked by index alone, without regard to the area around them.
                const uint32_t k = rand.Get() % uint32_t(p.size());
                q = p[k];
                d = n[k];
                const ColorRGBA32& c = data.colors[k];
                col = glm::vec4(c.r, c.g, c.b, c.a) / 255.0f;
            }
            else
            {
                const float target = (1.0f - rand.GetFloat()) * total;
                // Finds the first running sum that reaches the target, so a triangle is picked in
                // proportion to its area. With areas 1 and 3 the sums are 1 and 4; a draw of 0.5
                // gives target 2 and picks triangle 1. The min keeps the index on the last
                // triangle should no sum reach the target.
                const size_t t = std::min(size_t(std::lower_bound(sums.begin(), sums.end(), target) - sums.begin()), sums.size() - 1);
                const Vector3f w =
                    placement == ShapeModule::kPlacementEdge ? RandomBarycentricOnEdge(rand) : RandomBarycentricCoordinates(rand);
                const uint16_t* tri = &data.indices[t * 3];
                // One set of weights blends position, normal and colour, so all three belong to
                // the same point of the triangle.
                q = p[tri[0]] * w.x + p[tri[1]] * w.y + p[tri[2]] * w.z;
                d = n[tri[0]] * w.x + n[tri[1]] * w.y + n[tri[2]] * w.z;
                col = glm::vec4(0.0f);
                const float weights[3] = {w.x, w.y, w.z};
                for (int k = 0; k < 3; ++k)
                {
                    const ColorRGBA32& c = data.colors[tri[k]];
                    col += glm::vec4(c.r, c.g, c.b, c.a) / 255.0f * weights[k];
                }
            }
            const float length = glm::length(d);
            // A blended normal of almost no length becomes a zero direction instead of being
            // divided by a value near zero.
            const glm::vec3 dir = length > 0.00001f ? d / length : glm::vec3(0.0f);
            position[i] = q;
            velocity[i] = dir;
            // Adding 0.5 makes the truncating conversion round to nearest: 0.5 becomes 127.5, then
            // 128. The clamp comes first, so the largest value is 255.5, which still converts to
            // 255.
            color[i] = glm::u8vec4(glm::clamp(col, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
        benchmark::DoNotOptimize(position.data());
        benchmark::DoNotOptimize(velocity.data());
        benchmark::DoNotOptimize(color.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MeshShapeSampling_GlmReference)
    ->ArgName("placement")
    ->Arg(ShapeModule::kPlacementVertex)
    ->Arg(ShapeModule::kPlacementEdge)
    ->Arg(ShapeModule::kPlacementTriangle)
    ->Unit(benchmark::kMicrosecond);
}
