/*
 * Turns a prepared SkinMeshInfo into deformed vertices. The info, its matrices and its weights
 * share one block, which has to be filled between allocation and the run. DeformSkinnedMesh waits
 * for the fence, then either copies the input, adds blend-shape deltas to a temporary copy, or
 * runs the bone kernel chosen by channel flags and bones per vertex; with both steps the kernel
 * reads the temporary copy. The job entry sets a mapped destination first and deletes the info
 * last, so the info is gone once the job has run.
 */
#include "Runtime/Meshes/Skinning.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinningKernels.h"

// The scheduler writes a GeometryJobData over the start of the info.
static_assert(offsetof(SkinMeshInfo, mappedVertices) == offsetof(GeometryJobData, vertexData));
static_assert(offsetof(SkinMeshInfo, mappedIndices) == offsetof(GeometryJobData, indexData));
static_assert(offsetof(SkinMeshInfo, mappedVertexBytes) == offsetof(GeometryJobData, vertexCount));
static_assert(offsetof(SkinMeshInfo, mappedIndexBytes) == offsetof(GeometryJobData, indexCount));

namespace
{
constexpr size_t kInfoAlignment = 64;
constexpr float kBlendShapeEpsilon = 0.0001f;

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

inline Vector3f& At(uint8_t* vertex, int offset) { return *reinterpret_cast<Vector3f*>(vertex + offset); }

// Adds to what out already holds, so the base vertices must be there first and several shapes
// accumulate. With a channel's flag false its offset is never used.
template<bool kNormals, bool kTangents>
void AddBlendShapeDeltas(const BlendShapeVertex* shapes, uint32_t count, float weight, int normalOffset, int tangentOffset, int stride,
                         uint8_t* out, int vertexCount)
{
    for (uint32_t s = 0; s < count; ++s)
    {
        const BlendShapeVertex& shape = shapes[s];
        // Stored shapes name mesh vertices; one beyond the mesh moves nothing.
        if (shape.index >= uint32_t(vertexCount))
            continue;
        uint8_t* v = out + size_t(stride) * shape.index;
        At(v, 0) += shape.vertex * weight;
        if constexpr (kNormals)
            At(v, normalOffset) += shape.normal * weight;
        if constexpr (kTangents)
            At(v, tangentOffset) += shape.tangent * weight;
    }
}
} // namespace

SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendCount)
{
    // With neither bones nor weights one matrix is still reserved, for the transform
    // DeformSkinnedMesh applies to a plain copy. With 0 bones and 3 weights there is none and
    // cachedPose stays null.
    const int matrices = boneCount == 0 && blendCount == 0 ? 1 : boneCount;
    const size_t recordBytes = AlignUp(sizeof(SkinMeshInfo), kInfoAlignment);
    const size_t matrixBytes = sizeof(Matrix4x4f) * size_t(matrices);
    const size_t total = recordBytes + matrixBytes + sizeof(float) * size_t(blendCount);
    auto* block = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemTempJobAlloc, total, kInfoAlignment));
    if (block == nullptr)
        return nullptr;
    // Only the record is cleared. The matrices and weights are uninitialised until filled, and the
    // counts in the record stay 0 until someone sets them.
    std::memset(block, 0, recordBytes);
    auto* info = new (block) SkinMeshInfo{};
    info->cachedPose = matrices > 0 ? reinterpret_cast<Matrix4x4f*>(block + recordBytes) : nullptr;
    info->blendshapeWeights = blendCount > 0 ? reinterpret_cast<float*>(block + recordBytes + matrixBytes) : nullptr;
    return info;
}

void DeleteSkinMeshInfo(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    SyncFence(info->fence);
    if (info->sharedMeshData != nullptr)
        ReleaseSharedMeshData(info->sharedMeshData);
    // Placement new built the record, so its destructor is called by hand; the one free then
    // returns matrices and weights with it.
    info->~SkinMeshInfo();
    VELKA_FREE(kMemTempJobAlloc, info);
}

// Needs ascending full weights. For {30, 60, 100}, weight 60 gives 0, 61 gives 1 and 120 gives 2;
// a frameCount of 1 gives 0 without reading the array.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight)
{
    for (int k = 0; k < frameCount - 1; ++k)
        if (weight <= fullWeights[k + 1])
            return k;
    return frameCount - 1;
}

void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, float weight, const SkinMeshInfo& info, uint8_t* out)
{
    // Written as a negated comparison so that NaN is rejected along with tiny and negative
    // weights.
    if (!(double(weight) > double(kBlendShapeEpsilon)))
        return;
    if (frame < 0 || size_t(frame) >= data.shapes.size())
        return;
    if (weight > 1.0f)
        weight = 1.0f;
    const MeshBlendShape& shape = data.shapes[size_t(frame)];
    if (size_t(shape.firstVertex) + shape.vertexCount > data.vertices.size())
        return;
    const BlendShapeVertex* vertices = data.vertices.data() + shape.firstVertex;
    const int n = info.normalOffset, t = info.tangentOffset, stride = info.inStride, count = info.vertexCount;
    // Tangents move only together with normals: a shape with tangents but no normals changes
    // positions alone.
    if (info.skinNormals && info.skinTangents && shape.hasNormals && shape.hasTangents)
        AddBlendShapeDeltas<true, true>(vertices, shape.vertexCount, weight, n, t, stride, out, count);
    else if (info.skinNormals && shape.hasNormals)
        AddBlendShapeDeltas<true, false>(vertices, shape.vertexCount, weight, n, t, stride, out, count);
    else
        AddBlendShapeDeltas<false, false>(vertices, shape.vertexCount, weight, n, t, stride, out, count);
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out)
{
    std::memcpy(out, info.inVertices, size_t(info.vertexCount) * size_t(info.inStride));
    const BlendShapeData& data = *info.blendshapes;
    const int channelCount = int(data.channels.size());
    for (int i = 0; i < info.blendshapeCount && i < channelCount; ++i)
    {
        const float w = info.blendshapeWeights[i];
        if (!(double(w) > double(kBlendShapeEpsilon)))
            continue;
        const MeshBlendShapeChannel& channel = data.channels[size_t(i)];
        const int f = channel.frameIndex, n = channel.frameCount;
        // The channel's frames are f to f + n - 1 in both fullWeights and shapes; the weights are
        // checked here, the shapes in ApplyBlendShapeFrame.
        if (n <= 0 || f < 0 || size_t(f) + size_t(n) > data.fullWeights.size())
            continue;
        const float* W = data.fullWeights.data() + f;
        // Below the first full weight the first frame fades in: with W = {50, 100}, w = 25 applies
        // it at 0.5. A single frame takes this path for any weight, and the clamp in
        // ApplyBlendShapeFrame holds it at 1.
        if (w < W[0] || n == 1)
        {
            ApplyBlendShapeFrame(f, data, w / W[0], info, out);
            continue;
        }
        const int k = FindBlendShapeFrame(n, W, w);
        // Above the last full weight: the last frame, at most at its full weight.
        if (k == n - 1)
        {
            ApplyBlendShapeFrame(f + k, data, 1.0f, info, out);
            continue;
        }
        // Between two frames their shares add up to 1: with W = {50, 100}, w = 75 gives k = 0, t =
        // 0.5 and half of each. At w = 50, t is 0 and the second call returns at the epsilon test.
        const float t = float((double(w) - double(W[k])) / (double(W[k + 1]) - double(W[k])));
        ApplyBlendShapeFrame(f + k, data, 1.0f - t, info, out);
        ApplyBlendShapeFrame(f + k + 1, data, t, info, out);
    }
}

void SkinMeshKernel(const SkinMeshInfo& info)
{
    // The row follows the channels, the column the bone count: normals without tangents and 2
    // bones pick wrappers[1][1], SkinMeshPN2. Tangents without normals fall to row 2, positions
    // only.
    const int group = info.skinNormals && info.skinTangents ? 0 : info.skinNormals ? 1 : 2;
    using Wrapper = void (*)(const SkinMeshInfo&);
    static const Wrapper wrappers[3][3] = {
        {&SkinMeshPNT1, &SkinMeshPNT2, &SkinMeshPNT4},
        {&SkinMeshPN1, &SkinMeshPN2, &SkinMeshPN4},
        {&SkinMeshP1, &SkinMeshP2, &SkinMeshP4},
    };
    const int member = info.bonesPerVertex == 1 ? 0 : info.bonesPerVertex == 2 ? 1 : info.bonesPerVertex == 4 ? 2 : -1;
    if (member < 0 || info.compactSkin == nullptr || info.cachedPose == nullptr)
        return;
    wrappers[group][member](info);
}

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    SyncFence(info.fence);
    if (info.outVertices == nullptr)
        return;
    const size_t bytes = size_t(info.vertexCount) * size_t(info.inStride);
    const bool blend = info.blendshapeCount > 0 && info.blendshapes != nullptr;
    const bool bones = info.boneCount > 0;
    if (!blend && !bones)
    {
        std::memcpy(info.outVertices, info.inVertices, bytes);
        // An unskinned mesh with a cloth: positions in the root's scale.
        if (info.cachedPose != nullptr)
            TransformPoints3x3(*info.cachedPose, static_cast<const Vector3f*>(info.inVertices), size_t(info.inStride),
                               static_cast<Vector3f*>(info.outVertices), size_t(info.outStride), size_t(info.vertexCount));
        return;
    }
    uint8_t* temporary = nullptr;
    if (blend)
    {
        temporary = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemTempAlloc, bytes > 0 ? bytes : 16, 16));
        if (temporary == nullptr)
            return;
        ApplyBlendShapes(info, temporary);
        if (!bones)
            std::memcpy(info.outVertices, temporary, bytes);
    }
    if (bones)
    {
        // The kernel gets a copy of the info, so pointing its input at the temporary block leaves
        // the caller's inVertices as it was.
        SkinMeshInfo run = info;
        if (temporary != nullptr)
            run.inVertices = temporary;
        SkinMeshKernel(run);
    }
    if (temporary != nullptr)
        VELKA_FREE(kMemTempAlloc, temporary);
}

void DeformSkinnedMeshJob(void* userData)
{
    auto* info = static_cast<SkinMeshInfo*>(userData);
    if (info->mappedVertices != nullptr)
        info->outVertices = info->mappedVertices;
    DeformSkinnedMesh(*info);
    DeleteSkinMeshInfo(info);
}
