/*
 * Names the fields of each stored record in one fixed order, so a single Transfer serves reading
 * and writing alike. Records that wrap an engine type hold a copy of it: the mesh fills a list of
 * them before a write and copies the values back out after a read. Larger records transfer smaller
 * ones as nested fields. Readers that do not match by name depend on the order of the calls, so
 * moving, adding or dropping one changes the stored layout.
 */
#pragma once
// The stored element types of a mesh ("SubMesh", "AABB", "Matrix4x4f",
// "BoneInfluence" and the per-channel vectors of the oldest layouts), for
// the mesh's transfer and the fixture writer. Plain values, any thread.
#include <cstring>
#include <type_traits>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

// The per-channel reader copies sizeof this struct straight into each vertex, so it must stay two
// bare floats, 8 bytes.
struct StoredVector2
{
    float x = 0.0f, y = 0.0f;

    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// Must stay 16 bytes for the same raw copy, which fills tangents from it.
struct StoredVector4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    static const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// One "rgba" word, red in the low byte.
struct StoredColorRGBA
{
    UInt32 rgba = 0;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

struct StoredAABB
{
    StoredVector3 center, extent;

    StoredAABB() = default;
    explicit StoredAABB(const AABB& box)
        : center{box.m_Center.x, box.m_Center.y, box.m_Center.z}, extent{box.m_Extent.x, box.m_Extent.y, box.m_Extent.z}
    {
    }
    AABB ToAABB() const { return AABB(Vector3f(center.x, center.y, center.z), Vector3f(extent.x, extent.y, extent.z)); }

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

// Row by row (e00 e01 e02 e03 first) from the column-major array.
struct StoredMatrix4x4
{
    Matrix4x4f m;

    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The name index follows the same row and column: row 1, column 2 is entry 6, "e12".
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.Get(row, column), kNames[row * 4 + column]);
    }
};

struct StoredBoneInfluence
{
    // Zeroed, so a field that a read by name does not find stays 0.
    BoneInfluence b = {};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kWeights[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
        static const char* const kIndices[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
        // All four weights come before the first bone index; the pairs are not interleaved.
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(b.weight[i], kWeights[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(b.boneIndex[i], kIndices[i]);
    }
};

// Version 2 stores the topology; version 1 a strip flag in its place (the
// fixture writer's older layout; the mesh reads it by name). The in-memory
// base vertex and triangle-list fields are not stored.
template<int kVersion>
struct StoredSubMeshOfVersion
{
    SubMesh s;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(s.firstByte, "firstByte");
        transfer.Transfer(s.indexCount, "indexCount");
        // The template argument settles the layout except in a read by name, where the version
        // found in the data can still select the old one. A streamed read of version 1 data
        // through the version 2 type would misread every field after indexCount.
        bool oldVersion = kVersion == 1;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            oldVersion = transfer.IsOldVersion(1);
        if (!oldVersion)
            transfer.Transfer(s.topology, "topology");
        transfer.Transfer(s.firstVertex, "firstVertex");
        transfer.Transfer(s.vertexCount, "vertexCount");
        // Starts from the current bounds, so a box absent from a read by name leaves them
        // unchanged.
        StoredAABB box(s.localAABB);
        transfer.Transfer(box, "localAABB");
        if (transfer.IsReading())
            s.localAABB = box.ToAABB();
        if (oldVersion)
        {
            // The flag follows the box, not indexCount. It keeps only strip or not strip: any
            // other topology is written as 0 and comes back as triangles.
            UInt32 isTriStrip = s.topology == kPrimitiveTriangleStrip ? 1u : 0u;
            transfer.Transfer(isTriStrip, "isTriStrip");
            if (transfer.IsReading())
                s.topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
};
using StoredSubMesh = StoredSubMeshOfVersion<2>;
