#pragma once
// The inner loops of dynamic batching: one object's vertices transformed
// into world space and written tightly packed, channel after channel
// (position, normal, colour, texture coordinates, tangent), with fixed
// defaults for channels the draw reads but the mesh lacks.
// Threading: any thread; touches only the given ranges. Errors: none; the
// caller sizes the destination for what the flags and sources ask.
#include <cstdint>

class Matrix4x4f;

enum BatchVertexFlags : uint32_t
{
    kBatchFillNormal = 0x01,
    kBatchFillColor = 0x02,
    kBatchFillTexCoord0 = 0x04,
    kBatchFillTangent = 0x08,
    kBatchInverseTransposeNormals = 0x10,
};

// normalOffset and tangentOffset are byte offsets inside a source vertex,
// -1 for an absent channel; copySource (null for none) gives copySize bytes
// per vertex, copyStride apart, copied unchanged after the fills.
void TransformVerticesForBatching(void* destination, const Matrix4x4f& matrix, int vertexCount, const void* source, int normalOffset,
                                  int tangentOffset, int sourceStride, const void* copySource, int copyStride, int copySize, uint32_t flags);

// Every source but the positions may be null; a stride of 0 repeats one
// value for every vertex. Normals and tangents lose the matrix's uniform
// scale (its first column's length).
void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, int vertexCount, const void* positions, int positionStride,
                              const void* normals, int normalStride, const void* colors, int colorStride, const void* uv0, int uv0Stride,
                              const void* uv1, int uv1Stride, const void* tangents, int tangentStride);
