// Editing a 100 x 100 quad grid (20,000 triangles, 10,201 vertices):
// Stripify of its triangle list against a plain copy of that list, and the
// mesh's RecalculateNormals (triangle list included) and its normals kernel
// against a plain glm loop computing the same area-weighted normals.
// Figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshBounds.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// Times two jobs on one grid: turning its triangle list into a strip, and computing its vertex
// normals. GridTriangles and GridPositions number the vertices alike, row by row, so an index from
// the first picks the matching position in the second; a change to the order of one alone breaks
// the normals benchmarks. Each benchmark builds its input before the timed loop and counts
// triangles as items, 20,000 per iteration, so the item rates compare directly.
constexpr uint32_t kQuads = 100;
constexpr uint32_t kRow = kQuads + 1;

std::vector<uint32_t> GridTriangles()
{
    std::vector<uint32_t> list;
    list.reserve(kQuads * kQuads * 6);
    for (uint32_t y = 0; y < kQuads; ++y)
        for (uint32_t x = 0; x < kQuads; ++x)
        {
            // The cell at x = 0, y = 0 has a = 0, b = 1, c = 101, d = 102 and gives (0, 1, 102)
            // and (0, 102, 101). Both triangles wind the same way, so their normals add up at
            // shared vertices instead of cancelling. The last cell ends at d = 10,200, the last
            // vertex.
            const uint32_t a = y * kRow + x, b = a + 1, c = a + kRow, d = c + 1;
            list.insert(list.end(), {a, b, d, a, d, c});
        }
    return list;
}

// A gently curved sheet, so the normals differ from vertex to vertex.
std::vector<Vector3f> GridPositions()
{
    std::vector<Vector3f> positions;
    positions.reserve(kRow * kRow);
    // The remainder keeps z between 0 and 0.96: x = 10, y = 0 gives 100 % 97 = 3, so z = 0.03.
    for (uint32_t y = 0; y < kRow; ++y)
        for (uint32_t x = 0; x < kRow; ++x)
            positions.push_back(Vector3f(float(x), float(y), 0.01f * float((x * x + y * y) % 97)));
    return positions;
}

void BM_StripifyGrid(benchmark::State& state)
{
    const std::vector<uint32_t> list = GridTriangles();
    // Declared outside the loop because the counter below reads its size after the last call, to
    // be set against the 60,000 indices of the list.
    std::vector<uint32_t> strip;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Stripify(list.data(), int(list.size()), strip));
        benchmark::ClobberMemory();
    }
    state.counters["strip indices"] = double(strip.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size() / 3));
}
BENCHMARK(BM_StripifyGrid)->Unit(benchmark::kMicrosecond);

// The reference: the list form kept as it is, one copy.
void BM_TriangleListCopy(benchmark::State& state)
{
    const std::vector<uint32_t> list = GridTriangles();
    for (auto _ : state)
    {
        // Constructed inside the loop, so each iteration pays for the allocation and the release
        // as well as the copy.
        std::vector<uint32_t> copy(list);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size() / 3));
}
BENCHMARK(BM_TriangleListCopy)->Unit(benchmark::kMicrosecond);

void BM_MeshRecalculateNormals(benchmark::State& state)
{
    StartObjectModel({&RegisterClass_Mesh});
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    const std::vector<Vector3f> positions = GridPositions();
    const std::vector<uint32_t> list = GridTriangles();
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetIndices(list.data(), uint32_t(list.size()), 0, kPrimitiveTriangles);
    // One untimed call first, so that work needed only the first time stays out of the figures.
    mesh->RecalculateNormals();
    for (auto _ : state)
    {
        mesh->RecalculateNormals();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size() / 3));
    ResetObjectModel();
}
BENCHMARK(BM_MeshRecalculateNormals)->Unit(benchmark::kMicrosecond);

void BM_AreaWeightedNormalsKernel(benchmark::State& state)
{
    const std::vector<Vector3f> positions = GridPositions();
    const std::vector<uint32_t> list = GridTriangles();
    std::vector<Vector3f> normals(positions.size());
    for (auto _ : state)
    {
        // The strides equal the element size, so both arrays are tightly packed. The last argument
        // counts indices, not triangles.
        CalculateAreaWeightedNormals(reinterpret_cast<const uint8_t*>(positions.data()), sizeof(Vector3f),
                                     reinterpret_cast<uint8_t*>(normals.data()), sizeof(Vector3f), uint32_t(positions.size()), list.data(),
                                     list.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size() / 3));
}
BENCHMARK(BM_AreaWeightedNormalsKernel)->Unit(benchmark::kMicrosecond);

// The reference: packed glm vectors, no strides and no range checks.
void BM_GlmAreaWeightedNormals(benchmark::State& state)
{
    std::vector<glm::vec3> positions;
    for (const Vector3f& p : GridPositions())
        positions.emplace_back(p.x, p.y, p.z);
    const std::vector<uint32_t> list = GridTriangles();
    std::vector<glm::vec3> normals(positions.size());
    for (auto _ : state)
    {
        // The loop below accumulates with +=, so sums left from the previous iteration must be
        // cleared.
        std::fill(normals.begin(), normals.end(), glm::vec3(0.0f));
        for (size_t t = 0; t < list.size(); t += 3)
        {
            const glm::vec3 p0 = positions[list[t]];
            // Left unnormalised on purpose: the length of the cross product is twice the
            // triangle's area, which is what weights the sum by area.
            const glm::vec3 n = glm::cross(positions[list[t + 1]] - p0, positions[list[t + 2]] - p0);
            normals[list[t]] += n;
            normals[list[t + 1]] += n;
            normals[list[t + 2]] += n;
        }
        for (glm::vec3& n : normals)
        {
            // A vertex whose sum is zero keeps its zero normal; dividing by its length would give
            // NaN.
            const float squared = glm::dot(n, n);
            if (squared != 0.0f)
                n *= 1.0f / std::sqrt(squared);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size() / 3));
}
BENCHMARK(BM_GlmAreaWeightedNormals)->Unit(benchmark::kMicrosecond);
} // namespace
