#pragma once
// The height data baked with a navigation surface, as NavMeshData stores it:
// height meshes (triangles with a bounding-volume tree) and heightmap
// records (a terrain's position and its data). Plain values; the transfer
// is the stored form.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

template<class T>
using NavVector = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemAI, 16>>;

struct HeightmapData
{
    StoredVector3 position;
    PPtr<Object> terrainData;
    DECLARE_SERIALIZE(HeightmapData)
};

struct HeightMeshBVNode
{
    StoredVector3 min;
    StoredVector3 max;
    // Leaf (i >= 0): first triangle; inner node: minus the nodes to skip when
    // the node is not entered.
    int32_t i = 0;
    int32_t n = 0;
    DECLARE_SERIALIZE(HeightMeshBVNode)
};
static_assert(sizeof(HeightMeshBVNode) == 32);
static_assert(offsetof(HeightMeshBVNode, i) == 24 && offsetof(HeightMeshBVNode, n) == 28);

struct HeightMeshData
{
    NavVector<StoredVector3> m_Vertices;
    NavVector<int32_t> m_Indices;
    StoredVector3 m_Center;
    StoredVector3 m_Extent;
    NavVector<HeightMeshBVNode> m_Nodes;
    DECLARE_SERIALIZE(HeightMeshData)
};

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(position, "position");
    transfer.Transfer(terrainData, "terrainData");
}

template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

// The bounds as the "AABB" the baker writes.
struct NavAABBField
{
    StoredVector3& center;
    StoredVector3& extent;
    static constexpr const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Transfer(m_Indices, "m_Indices");
    NavAABBField bounds{m_Center, m_Extent};
    transfer.Transfer(bounds, "m_Bounds");
    transfer.Transfer(m_Nodes, "m_Nodes");
}
