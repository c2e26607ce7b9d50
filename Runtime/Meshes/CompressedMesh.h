#pragma once
// The quantized form of a mesh ("CompressedMesh"): every vertex channel, the
// skin weights and the 16-bit indices in bit-packed vectors whose sizes come
// from the mesh's compression level. The mesh writer fills one instead of
// the plain data when the level is above 0; the readers rebuild the mesh's
// vertices, skin and indices from it.
// Threading: the caller owns the mesh (loading or main thread).
// Errors: Decompress refuses stored data whose sizes disagree with each
// other or with the vertex count, or whose indices name missing vertices
// ("Corrupt compressed mesh"), and leaves the mesh as it was.
#include <cstdint>

#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

// Bits per item: positions, normals (and tangents), texture coordinates, colours.
struct MeshCompressionBitSizes
{
    int vertex = 0;
    int normal = 0;
    int uv = 0;
    int color = 0;
};

// Level 0 stores no compressed form (all zero); levels above 3 take level 3's sizes.
MeshCompressionBitSizes GetMeshCompressionBitSizes(int level);

// Vertex counts past the 16-bit index range are refused: indices could not
// reach them, and a zero-bit position vector would cost no stored bytes.
inline constexpr uint32_t kMaxCompressedMeshVertices = 65535;
// Index, weight and bone-index items kept in one mesh at most.
inline constexpr uint32_t kMaxCompressedMeshItems = 1u << 26;

class CompressedMesh
{
public:
    void Compress(Mesh& mesh, const MeshCompressionBitSizes& bitSizes);
    // False (logged) when the stored data is not valid; the mesh is then untouched.
    bool Decompress(Mesh& mesh) const;
    bool IsValid() const;
    bool IsEmpty() const { return m_Vertices.m_NumItems == 0 && m_Triangles.m_NumItems == 0 && m_UV.m_NumItems == 0; }

    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    UInt32 m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Vertices, "m_Vertices");
        transfer.Transfer(m_UV, "m_UV");
        transfer.Transfer(m_Normals, "m_Normals");
        transfer.Transfer(m_Tangents, "m_Tangents");
        transfer.Transfer(m_Weights, "m_Weights");
        transfer.Transfer(m_NormalSigns, "m_NormalSigns");
        transfer.Transfer(m_TangentSigns, "m_TangentSigns");
        transfer.Transfer(m_FloatColors, "m_FloatColors");
        transfer.Transfer(m_BoneIndices, "m_BoneIndices");
        transfer.Transfer(m_Triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

private:
    struct Layout;
    bool Validate(Layout& layout) const;
};
