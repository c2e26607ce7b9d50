// CPU skinning of a 10,000-vertex mesh (position, normal, tangent) through
// DeformSkinnedMesh with 4, 2 and 1 bones per vertex, and with two active
// blend-shape channels before the 4-bone blend, against a plain glm loop
// computing the same weighted matrix blend over the same data. And
// TransformVerticesForBatching of 300 vertices (position, normal, tangent)
// against a glm loop writing the same packed layout. And CombineMeshes of
// 64 meshes of 1,000 vertices (position, normal, uv) with matrices, against
// a glm loop transforming and appending the same vertices and indices: 64,
// not 100, as a combined mesh holds at most 65,535 vertices. Figures only.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/BatchingVertexLoops.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshCombiner.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace
{
// Measures three vertex-processing jobs, skinning, batching and combining, each beside a glm loop
// over the same input. Skinning and batching keep their data in function-local statics shared by
// the engine and glm sides, while the combine benchmarks each build theirs through CombineSource
// and CombineMatrix. Inputs are prepared before the timed loops and items are vertices, so the
// rates within a pair compare directly. The vertex layout of ten floats is written out by hand in
// several places, which must change together.
constexpr int kSkinVertices = 10000;
constexpr int kBones = 32;
// Bytes per vertex: position in floats 0 to 2, normal in 3 to 5, tangent in 6 to 9. Divided by 4
// it gives the step of 10 floats used for float pointers.
constexpr int kStride = 40;

// Input for all the skinning benchmarks. The generator has a fixed seed, so a given build works on
// the same numbers in each run.
struct SkinData
{
    SkinData()
    {
        std::mt19937 rng(13);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        vertices.resize(size_t(kSkinVertices) * kStride / 4);
        for (float& f : vertices)
            f = d(rng);
        out.resize(vertices.size());
        bones.resize(kBones);
        for (Matrix4x4f& m : bones)
        {
            for (int e = 0; e < 16; ++e)
                m.GetPtr()[e] = d(rng);
            // The matrices are column-major, so elements 3, 7, 11 and 15 form the bottom row.
            // Setting it to 0, 0, 0, 1 makes each bone affine, and a blend whose weights sum to
            // one stays affine, so no divide by w is needed.
            m.GetPtr()[3] = m.GetPtr()[7] = m.GetPtr()[11] = 0.0f;
            m.GetPtr()[15] = 1.0f;
        }
        for (int v = 0; v < kSkinVertices; ++v)
        {
            // The multipliers scatter the four bones of a vertex over the palette: vertex 5 uses
            // bones 5, 3, 1 and 25. The remainder keeps each index below kBones.
            BoneInfluence b{{0.4f, 0.3f, 0.2f, 0.1f}, {v % kBones, (v * 7) % kBones, (v * 13) % kBones, (v * 5) % kBones}};
            skin4.push_back(b);
            // The two largest weights are scaled by their sum of 0.7 to about 0.571 and 0.429, so
            // they add up to one again.
            skin2.push_back(BoneInfluence2{{0.4f / 0.7f, 0.3f / 0.7f}, {b.boneIndex[0], b.boneIndex[1]}});
            // One bone per vertex stores just the index, with no weight.
            skin1.push_back(b.boneIndex[0]);
        }
        // Two channels of one frame, each moving every fourth vertex.
        for (int c = 0; c < 2; ++c)
        {
            MeshBlendShape shape;
            // All shapes share one vertex array. The start is taken before this shape's entries
            // are appended and the count after them: the first shape covers entries 0 to 2,499,
            // the second 2,500 to 4,999.
            shape.firstVertex = uint32_t(shapes.vertices.size());
            shape.hasNormals = shape.hasTangents = true;
            // Channel 0 moves vertices 0, 4, 8 and so on, channel 1 moves 1, 5, 9 and so on, so no
            // vertex is moved by both.
            for (uint32_t v = uint32_t(c); v < uint32_t(kSkinVertices); v += 4)
                shapes.vertices.push_back(BlendShapeVertex{Vector3f(0.1f, 0, 0), Vector3f(0, 0.1f, 0), Vector3f(0, 0, 0.1f), v});
            shape.vertexCount = uint32_t(shapes.vertices.size()) - shape.firstVertex;
            shapes.shapes.push_back(shape);
            shapes.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            channel.frameIndex = c;
            channel.frameCount = 1;
            shapes.channels.push_back(channel);
        }
    }
    std::vector<float> vertices, out;
    std::vector<Matrix4x4f> bones;
    std::vector<BoneInfluence> skin4;
    std::vector<BoneInfluence2> skin2;
    std::vector<int32_t> skin1;
    BlendShapeData shapes;
};

// Built on the first call and kept until exit. Callers fetch it before their timed loop, so the
// construction is not measured.
SkinData& Data()
{
    static SkinData data;
    return data;
}

// Runs one skinning variant. The info block is allocated, filled and deleted in each iteration, so
// this setup, bone copy included, is part of the engine's time.
void Skin(benchmark::State& state, int bonesPerVertex, bool blend)
{
    SkinData& d = Data();
    // Indexed by bones per vertex. Only 1, 2 and 4 have data; 0 and 3 are null, so callers must
    // not pass them.
    const void* skins[5] = {nullptr, d.skin1.data(), d.skin2.data(), nullptr, d.skin4.data()};
    for (auto _ : state)
    {
        // The second argument reserves room for the two blend-shape weights written below, and
        // must grow with them.
        SkinMeshInfo* info = AllocateSkinMeshInfo(kBones, blend ? 2 : 0);
        std::memcpy(info->cachedPose, d.bones.data(), sizeof(Matrix4x4f) * kBones);
        info->boneCount = kBones;
        info->bonesPerVertex = bonesPerVertex;
        // The skin, vertices and shapes are pointers into the static data, which outlives the info
        // block; only the pose is copied into it.
        info->compactSkin = skins[bonesPerVertex];
        info->inVertices = d.vertices.data();
        info->outVertices = d.out.data();
        info->inStride = info->outStride = kStride;
        info->normalOffset = 12;
        info->tangentOffset = 24;
        info->skinNormals = info->skinTangents = true;
        info->vertexCount = kSkinVertices;
        if (blend)
        {
            // The frames have a full weight of 100, so channel 0 is set to half of its frame and
            // channel 1 to the whole of it.
            info->blendshapeWeights[0] = 50.0f;
            info->blendshapeWeights[1] = 100.0f;
            info->blendshapeCount = 2;
            info->blendshapes = &d.shapes;
        }
        DeformSkinnedMesh(*info);
        DeleteSkinMeshInfo(info);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinVertices);
}

void BM_DeformSkinnedMesh4(benchmark::State& state) { Skin(state, 4, false); }
void BM_DeformSkinnedMesh2(benchmark::State& state) { Skin(state, 2, false); }
void BM_DeformSkinnedMesh1(benchmark::State& state) { Skin(state, 1, false); }
void BM_DeformSkinnedMesh4BlendShapes(benchmark::State& state) { Skin(state, 4, true); }

// Reference for the 4-bone case without blend shapes. It writes to the same output buffer as the
// engine's version.
void BM_GlmSkin4(benchmark::State& state)
{
    SkinData& d = Data();
    std::vector<glm::mat4> bones(kBones);
    // Converted once, ahead of the timing; make_mat4 reads the 16 floats column by column, as the
    // bones store them.
    for (int b = 0; b < kBones; ++b)
        bones[size_t(b)] = glm::make_mat4(d.bones[size_t(b)].GetPtr());
    for (auto _ : state)
    {
        const float* in = d.vertices.data();
        float* out = d.out.data();
        for (int v = 0; v < kSkinVertices; ++v, in += kStride / 4, out += kStride / 4)
        {
            const BoneInfluence& s = d.skin4[size_t(v)];
            // The matrices are blended once per vertex, then the result is applied to all three
            // vectors.
            const glm::mat4 m = bones[size_t(s.boneIndex[0])] * s.weight[0] + bones[size_t(s.boneIndex[1])] * s.weight[1] +
                                bones[size_t(s.boneIndex[2])] * s.weight[2] + bones[size_t(s.boneIndex[3])] * s.weight[3];
            // w = 1 lets the translation move the position; w = 0 below keeps it out of the normal
            // and tangent.
            const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
            const glm::vec4 n = m * glm::vec4(in[3], in[4], in[5], 0.0f);
            const glm::vec4 t = m * glm::vec4(in[6], in[7], in[8], 0.0f);
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            out[3] = n.x, out[4] = n.y, out[5] = n.z;
            // The tangent's fourth float is carried over untransformed.
            out[6] = t.x, out[7] = t.y, out[8] = t.z, out[9] = in[9];
        }
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinVertices);
}

constexpr int kBatchVertices = 300;

struct BatchData
{
    BatchData()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        in.resize(size_t(kBatchVertices) * 10);
        for (float& f : in)
            f = d(rng);
        out.resize(in.size());
        // A rotation about z with cosine 0.8 and sine 0.6, plus a shift of 3 along x: (1, 0, 0)
        // becomes (3.8, 0.6, 0). As 0.64 + 0.36 = 1 there is no scale, so normals keep their
        // length.
        matrix.SetIdentity();
        matrix.GetPtr()[0] = 0.8f;
        matrix.GetPtr()[1] = 0.6f;
        matrix.GetPtr()[4] = -0.6f;
        matrix.GetPtr()[5] = 0.8f;
        matrix.GetPtr()[12] = 3.0f;
    }
    std::vector<float> in, out;
    Matrix4x4f matrix;
};

BatchData& Batch()
{
    static BatchData data;
    return data;
}

void BM_TransformVerticesForBatching(benchmark::State& state)
{
    BatchData& d = Batch();
    for (auto _ : state)
    {
        // 12, 24 and 40 agree with the layout the glm loop spells out: normal from float 3,
        // tangent from float 6, ten floats per vertex.
        TransformVerticesForBatching(d.out.data(), d.matrix, kBatchVertices, d.in.data(), 12, 24, 40, nullptr, 0, 0, 0);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatchVertices);
}

void BM_GlmBatching(benchmark::State& state)
{
    BatchData& d = Batch();
    const glm::mat4 m = glm::make_mat4(d.matrix.GetPtr());
    // The upper 3x3 part has no translation, so it can be applied to directions directly.
    const glm::mat3 r(m);
    for (auto _ : state)
    {
        const float* in = d.in.data();
        float* out = d.out.data();
        for (int v = 0; v < kBatchVertices; ++v, in += 10, out += 10)
        {
            const glm::vec4 p = m * glm::vec4(in[0], in[1], in[2], 1.0f);
            const glm::vec3 n = r * glm::vec3(in[3], in[4], in[5]);
            const glm::vec3 t = r * glm::vec3(in[6], in[7], in[8]);
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            out[3] = n.x, out[4] = n.y, out[5] = n.z;
            out[6] = t.x, out[7] = t.y, out[8] = t.z, out[9] = in[9];
        }
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatchVertices);
}
constexpr int kCombineMeshes = 64;
constexpr int kCombineVertices = 1000;

// Appends one source mesh, so the vectors must come in empty for the indices to fit. The vertices
// form 25 rows of 40: vertex 83 lies at (3, 2) with uv (0.075, 0.08).
void CombineSource(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<Vector2f>& uv,
                   std::vector<uint32_t>& indices)
{
    for (int v = 0; v < kCombineVertices; ++v)
    {
        positions.emplace_back(float(v % 40), float(v / 40), 0.0f);
        normals.emplace_back(0.0f, 0.0f, 1.0f);
        uv.emplace_back(float(v % 40) / 40.0f, float(v / 40) / 25.0f);
    }
    // Each vertex starts a triangle with the next two, and the bound stops at (997, 998, 999): 998
    // triangles, 2,994 indices.
    for (int v = 0; v + 2 < kCombineVertices; ++v)
        indices.insert(indices.end(), {uint32_t(v), uint32_t(v + 1), uint32_t(v + 2)});
}

// The rotation used for batching, with a shift of i along x, so each instance gets a different
// matrix.
Matrix4x4f CombineMatrix(int i)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.GetPtr()[0] = 0.8f;
    m.GetPtr()[1] = 0.6f;
    m.GetPtr()[4] = -0.6f;
    m.GetPtr()[5] = 0.8f;
    m.GetPtr()[12] = float(i);
    return m;
}

void BM_CombineMeshes(benchmark::State& state)
{
    StartObjectModel({&RegisterClass_Mesh});
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<uint32_t> indices;
    CombineSource(positions, normals, uv, indices);
    std::vector<CombineInstance> instances;
    std::vector<Mesh*> meshes;
    for (int i = 0; i < kCombineMeshes; ++i)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetUv(0, uv.data(), uv.size());
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        CombineInstance c;
        c.mesh = mesh;
        c.transform = CombineMatrix(i);
        instances.push_back(c);
        meshes.push_back(mesh);
    }
    // One target takes the result of all iterations, so from the second one on it already holds a
    // combined mesh.
    Mesh* target = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    for (auto _ : state)
    {
        CombineMeshes(instances, *target, true, true);
        benchmark::ClobberMemory();
    }
    // Read before ResetObjectModel, while the target can still be used. A complete combine shows
    // 64 x 1,000 = 64,000.
    state.counters["vertices"] = double(target->GetVertexCount());
    state.SetItemsProcessed(state.iterations() * kCombineMeshes * kCombineVertices);
    ResetObjectModel();
}

void BM_GlmCombine(benchmark::State& state)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<uint32_t> indices;
    CombineSource(positions, normals, uv, indices);
    std::vector<glm::mat4> matrices(kCombineMeshes);
    for (int i = 0; i < kCombineMeshes; ++i)
        matrices[size_t(i)] = glm::make_mat4(CombineMatrix(i).GetPtr());
    std::vector<glm::vec3> outPositions, outNormals;
    std::vector<glm::vec2> outUV;
    std::vector<uint16_t> outIndices;
    for (auto _ : state)
    {
        // clear keeps the capacity, so once the vectors have grown in the first iteration, later
        // ones append without allocating.
        outPositions.clear();
        outNormals.clear();
        outUV.clear();
        outIndices.clear();
        for (int i = 0; i < kCombineMeshes; ++i)
        {
            const glm::mat4& m = matrices[size_t(i)];
            const glm::mat3 r(m);
            // Taken before this mesh's vertices are appended, so it is the number of its first
            // vertex: for i = 2 it is 2,000, and index 5 becomes 2,005.
            const uint32_t base = uint32_t(outPositions.size());
            for (int v = 0; v < kCombineVertices; ++v)
            {
                outPositions.push_back(
                    glm::vec3(m * glm::vec4(positions[size_t(v)].x, positions[size_t(v)].y, positions[size_t(v)].z, 1.0f)));
                outNormals.push_back(r * glm::vec3(normals[size_t(v)].x, normals[size_t(v)].y, normals[size_t(v)].z));
                outUV.emplace_back(uv[size_t(v)].x, uv[size_t(v)].y);
            }
            // The highest result is 999 + 63,000 = 63,999, which still fits 16 bits. More meshes
            // or vertices could make the cast wrap.
            for (uint32_t index : indices)
                outIndices.push_back(uint16_t(index + base));
        }
        benchmark::DoNotOptimize(outPositions.data());
        benchmark::DoNotOptimize(outIndices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCombineMeshes * kCombineVertices);
}
} // namespace

// Benchmarks run in the order they are registered, so each glm reference directly follows the
// engine's version. The 2-bone, 1-bone and blend-shape variants are read against BM_GlmSkin4.
BENCHMARK(BM_CombineMeshes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlmCombine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeformSkinnedMesh4);
BENCHMARK(BM_GlmSkin4);
BENCHMARK(BM_DeformSkinnedMesh2);
BENCHMARK(BM_DeformSkinnedMesh1);
BENCHMARK(BM_DeformSkinnedMesh4BlendShapes);
BENCHMARK(BM_TransformVerticesForBatching);
BENCHMARK(BM_GlmBatching);
