#pragma once
// The nine bone kernels (channel set × bones per vertex) and their
// wrappers. A kernel writes every result as 16 bytes whose fourth float is
// the source's at the same place, so it may reach 4 bytes past a vertex's
// last element; the wrappers run the last vertex through scratch copies so
// that nothing after the destination is written or read after the source.
// Threading: any thread; touches only the given ranges.
#include <cstdint>

struct SkinMeshInfo;
class Matrix4x4f;

using SkinVerticesFunc = void (*)(const uint8_t* in, int count, int normalOffset, int tangentOffset, int inStride, uint8_t* out,
                                  int outStride, const Matrix4x4f* matrices, const void* influences);

#define VELKA_SKIN_KERNELS(X) \
    X(PNT1, true, true, 1)    \
    X(PNT2, true, true, 2)    \
    X(PNT4, true, true, 4)    \
    X(PN1, true, false, 1)    \
    X(PN2, true, false, 2)    \
    X(PN4, true, false, 4)    \
    X(P1, false, false, 1)    \
    X(P2, false, false, 2)    \
    X(P4, false, false, 4)

#define VELKA_DECLARE_SKIN_KERNEL(name, normals, tangents, bones)                                                                         \
    void SkinVertices##name(const uint8_t* in, int count, int normalOffset, int tangentOffset, int inStride, uint8_t* out, int outStride, \
                            const Matrix4x4f* matrices, const void* influences);                                                          \
    void SkinMesh##name(const SkinMeshInfo& info);
VELKA_SKIN_KERNELS(VELKA_DECLARE_SKIN_KERNEL)
#undef VELKA_DECLARE_SKIN_KERNEL

// Bytes of one vertex's influences for 1, 2 or 4 bones; 0 otherwise.
int SkinInfluenceSize(int bonesPerVertex);
