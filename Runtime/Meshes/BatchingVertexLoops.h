#pragma once
// The inner loops of dynamic batching: one object's vertices transformed
// into world space and written tightly packed, channel after channel
// (position, normal, colour, texture coordinates, tangent), with fixed
// defaults for channels the draw reads but the mesh lacks; and the device's
// batching entry over a mesh's vertex buffer (MeshesHookRows).
// Threading: any thread; touches only the given ranges. Errors: none; the
// caller sizes the destination for what the flags and sources ask.
#include <cstdint>

class Matrix4x4f;
struct VertexBufferData;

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
                                  int tangentOffset, int sourceStride, const void* copySource, int copyStride, int copySize,
                                  uint32_t flags);

// Every source but the positions may be null; a stride of 0 repeats one
// value for every vertex. Normals and tangents lose the matrix's uniform
// scale (its first column's length).
void TransformVerticesStrided(void* destination, const Matrix4x4f& matrix, int vertexCount, const void* positions, int positionStride,
                              const void* normals, int normalStride, const void* colors, int colorStride, const void* uv0, int uv0Stride,
                              const void* uv1, int uv1Stride, const void* tangents, int tangentStride);

// GfxDeviceHooks::transformBatchVertices over a mesh's vertex buffer: count
// vertices from firstVertex, the channels of channelMask in the mesh's
// formats and the defaults batchFlags asks for (1 normal, 2 colour, 4 first
// texture coordinate, 8 tangent; 0x10 normals by the inverse transpose)
// packed in channel order, stride bytes apart. Layouts the loops above take
// go through them, any other vertex by vertex. Vertices outside the source
// are written as zeros, which draw nothing.
void TransformBatchVertices(uint8_t* destination, uint32_t stride, const Matrix4x4f& matrix, const VertexBufferData& source,
                            uint32_t firstVertex, uint32_t count, uint32_t channelMask, uint32_t batchFlags);
