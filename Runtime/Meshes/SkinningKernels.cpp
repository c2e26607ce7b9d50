/*
 * Skins a vertex stream with SSE2: for each vertex it blends the bones' matrices into one and
 * passes the position, and the normal and tangent if asked for, through it. One template holds the
 * loop, and the macro at the end makes a kernel and a wrapper from it for each row of the kernel
 * list. A wrapper hands all vertices but the last straight to the kernel and runs the last one
 * through padded scratch memory.
 */
#include "Runtime/Meshes/SkinningKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning.h"

namespace
{
// The largest stream-0 vertex of a skinned mesh is 40 bytes (position,
// normal, tangent); the last 16-byte store may end 4 bytes after it.
constexpr int kScratchBytes = 48;

// Matrices are stored column by column, so column 3, the translation, is floats 12 to 15. The load
// asks for no alignment.
inline __m128 Column(const Matrix4x4f& m, int c) { return _mm_loadu_ps(m.GetPtr() + 4 * c); }

struct Blend
{
    __m128 c0, c1, c2, c3;
};

// With one bone the influence is a bare int32 index and the matrix is taken whole. Otherwise the
// weights come first, then the indices. An index must lie within the matrix array, and the weights
// must sum to 1 beforehand, as nothing here divides by their sum. Weights 0.75 and 0.25 on bones
// moved by 0 and 8 along x give c3.x = 2.
template<int kBones>
inline Blend BlendMatrices(const Matrix4x4f* matrices, const uint8_t* influence)
{
    Blend b;
    if constexpr (kBones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, 4);
        const Matrix4x4f& m = matrices[index];
        b.c0 = Column(m, 0);
        b.c1 = Column(m, 1);
        b.c2 = Column(m, 2);
        b.c3 = Column(m, 3);
    }
    else
    {
        float weight[kBones];
        int32_t index[kBones];
        std::memcpy(weight, influence, sizeof(weight));
        std::memcpy(index, influence + sizeof(weight), sizeof(index));
        const __m128 w0 = _mm_set1_ps(weight[0]);
        const Matrix4x4f& m0 = matrices[index[0]];
        b.c0 = _mm_mul_ps(w0, Column(m0, 0));
        b.c1 = _mm_mul_ps(w0, Column(m0, 1));
        b.c2 = _mm_mul_ps(w0, Column(m0, 2));
        b.c3 = _mm_mul_ps(w0, Column(m0, 3));
        for (int i = 1; i < kBones; ++i)
        {
            const __m128 w = _mm_set1_ps(weight[i]);
            const Matrix4x4f& m = matrices[index[i]];
            b.c0 = _mm_add_ps(b.c0, _mm_mul_ps(w, Column(m, 0)));
            b.c1 = _mm_add_ps(b.c1, _mm_mul_ps(w, Column(m, 1)));
            b.c2 = _mm_add_ps(b.c2, _mm_mul_ps(w, Column(m, 2)));
            b.c3 = _mm_add_ps(b.c3, _mm_mul_ps(w, Column(m, 3)));
        }
    }
    return b;
}

// x·c0 + y·c1 + z·c2, with the fourth lane taken from v.
inline __m128 Rotate(const Blend& b, __m128 v)
{
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, b.c0), _mm_mul_ps(y, b.c1)), _mm_mul_ps(z, b.c2));
}

// _mm_set_epi32 lists the highest lane first, so the 0 falls on the fourth float, which then comes
// from source. For a tangent that is its w; for a position it is whatever four bytes follow in the
// input.
inline __m128 KeepW(__m128 result, __m128 source)
{
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_or_ps(_mm_and_ps(xyz, result), _mm_andnot_ps(xyz, source));
}

template<bool kNormals, bool kTangents, int kBones>
void SkinVertices(const uint8_t* in, int count, int normalOffset, int tangentOffset, int inStride, uint8_t* out, int outStride,
                  const Matrix4x4f* matrices, const void* influences)
{
    const int influenceSize = SkinInfluenceSize(kBones);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    // Ascending order matters: a 12-byte element at the end of a vertex spills four bytes into the
    // next one, whose own position store then overwrites them.
    for (int v = 0; v < count; ++v, in += inStride, out += outStride, influence += influenceSize)
    {
        const Blend b = BlendMatrices<kBones>(matrices, influence);
        const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        // Only positions add the translation in c3; normals and tangents are directions, and their
        // results are not renormalised.
        _mm_storeu_ps(reinterpret_cast<float*>(out), KeepW(_mm_add_ps(Rotate(b, p), b.c3), p));
        if constexpr (kNormals)
        {
            const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(in + normalOffset));
            _mm_storeu_ps(reinterpret_cast<float*>(out + normalOffset), KeepW(Rotate(b, n), n));
        }
        if constexpr (kTangents)
        {
            const __m128 t = _mm_loadu_ps(reinterpret_cast<const float*>(in + tangentOffset));
            _mm_storeu_ps(reinterpret_cast<float*>(out + tangentOffset), KeepW(Rotate(b, t), t));
        }
    }
}

void RunWrapper(const SkinMeshInfo& info, SkinVerticesFunc kernel, int bones)
{
    const int count = info.vertexCount;
    if (count <= 0)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(info.inVertices);
    uint8_t* out = static_cast<uint8_t*>(info.outVertices);
    const uint8_t* influences = static_cast<const uint8_t*>(info.compactSkin);
    const int influenceSize = SkinInfluenceSize(bones);
    if (count > 1)
        kernel(in, count - 1, info.normalOffset, info.tangentOffset, info.inStride, out, info.outStride, info.cachedPose, influences);
    // The last vertex's 16-byte loads and stores would cross the ends of
    // both streams: it goes through scratch copies.
    // Wider vertices than the skinned layout makes take a heap scratch.
    const size_t need = size_t(std::max(info.inStride, info.outStride)) + 16;
    // An element starts inside the stride and is touched for 16 bytes, hence the 16 extra in need.
    // Stride 24 needs 40 and fits local; stride 40 needs 56 and takes the heap, with result at
    // byte 56.
    alignas(16) uint8_t local[2 * kScratchBytes] = {};
    std::vector<uint8_t> heap;
    uint8_t* scratch = local;
    if (need > size_t(kScratchBytes))
    {
        heap.assign(2 * need, 0);
        scratch = heap.data();
    }
    uint8_t* source = scratch;
    uint8_t* result = scratch + std::max(need, size_t(kScratchBytes));
    const size_t last = size_t(count - 1);
    // One stride is read from the input; the zeroed bytes behind it feed the part of a load that
    // runs past the vertex.
    std::memcpy(source, in + last * size_t(info.inStride), size_t(info.inStride));
    kernel(source, 1, info.normalOffset, info.tangentOffset, info.inStride, result, info.outStride, info.cachedPose,
           influences + last * size_t(influenceSize));
    std::memcpy(out + last * size_t(info.outStride), result, size_t(info.outStride));
}
} // namespace

// Has to match what BlendMatrices reads: 4 bytes for one bone, 16 for two, 32 for four.
int SkinInfluenceSize(int bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 1: return int(sizeof(int32_t));
    case 2: return int(sizeof(BoneInfluence2));
    case 4: return int(sizeof(BoneInfluence));
    default: return 0;
    }
}

// Kernel and influence size come from the same bones argument, so they agree. A new row in
// VELKA_SKIN_KERNELS is declared and defined by the macros, but SkinMeshKernel reaches it only
// through an entry in its own table.
#define VELKA_DEFINE_SKIN_KERNEL(name, normals, tangents, bones)                                                                          \
    void SkinVertices##name(const uint8_t* in, int count, int normalOffset, int tangentOffset, int inStride, uint8_t* out, int outStride, \
                            const Matrix4x4f* matrices, const void* influences)                                                           \
    {                                                                                                                                     \
        SkinVertices<normals, tangents, bones>(in, count, normalOffset, tangentOffset, inStride, out, outStride, matrices, influences);   \
    }                                                                                                                                     \
    void SkinMesh##name(const SkinMeshInfo& info) { RunWrapper(info, &SkinVertices##name, bones); }
VELKA_SKIN_KERNELS(VELKA_DEFINE_SKIN_KERNEL)
#undef VELKA_DEFINE_SKIN_KERNEL
