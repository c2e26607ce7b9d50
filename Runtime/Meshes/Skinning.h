#pragma once
// Deforming one skinned renderer's vertices on the processor: blend shapes
// first (in place on one temporary copy), then the bone blend, from the
// mesh's stream 0 (position, normal, tangent) into a stream of the same
// layout. One SkinMeshInfo describes the work; the renderer prepares it on
// the main thread and a job (or the caller, for baking) runs it.
// Threading: DeformSkinnedMesh touches only its info, its own temporary
// block and its destination; the mesh data it reads stays alive through the
// reference the info holds. No locks.
// Ownership: an info is one block from kMemTempJobAlloc; DeleteSkinMeshInfo
// (which the job function calls) waits for its fence, drops the mesh
// reference and frees it.
// Errors: none reported; a null destination skips the work, a bone count per
// vertex other than 1, 2 or 4 skips the bone step.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

struct BlendShapeData;
class SharedMeshData;
class VertexBuffer;

struct SkinMeshInfo
{
    // Written by the device's geometry-job scheduler before the job runs.
    void* mappedVertices;
    void* mappedIndices;
    uint32_t mappedVertexBytes;
    uint32_t mappedIndexBytes;

    int bonesPerVertex;
    const void* compactSkin;
    int boneCount;
    const void* inVertices;
    void* outVertices;
    int inStride;
    int outStride;
    int normalOffset;
    int tangentOffset;
    bool skinNormals;
    bool skinTangents;
    int vertexCount;
    Matrix4x4f* cachedPose;
    float* blendshapeWeights;
    int blendshapeCount;
    const BlendShapeData* blendshapes;
    JobFence fence;
    bool skinOnGPU;
    VertexBuffer* gpuSourceBuffer;
    SharedMeshData* sharedMeshData;
};

// One zeroed record, boneCount matrices (one when both counts are 0) and
// blendCount weights, 64-byte aligned, from kMemTempJobAlloc.
SkinMeshInfo* AllocateSkinMeshInfo(int boneCount, int blendCount);
void DeleteSkinMeshInfo(SkinMeshInfo* info);

void DeformSkinnedMesh(SkinMeshInfo& info);
// The geometry-job function: the mapped range (when set) becomes the
// destination; the info is deleted afterwards.
void DeformSkinnedMeshJob(void* info);

// The frame k in 0 … frameCount − 2 whose next full weight is at or above
// weight; frameCount − 1 when there is none.
int FindBlendShapeFrame(int frameCount, const float* fullWeights, float weight);
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out);
void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, float weight, const SkinMeshInfo& info, uint8_t* out);

void SkinMeshKernel(const SkinMeshInfo& info);
