#pragma once
// A stored height mesh of the fixture writer as the crowd's height sampler
// takes it, for the tests and benchmarks that sample one without loading a
// nav-mesh asset. Header-only: its users link the crowd library.
#include "Runtime/Navigation/Crowd/HeightMeshData.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"

inline HeightMeshData ToHeightMeshData(const StoredHeightMesh& stored)
{
    HeightMeshData mesh;
    mesh.m_Vertices.assign(stored.vertices.begin(), stored.vertices.end());
    mesh.m_Indices.assign(stored.indices.begin(), stored.indices.end());
    mesh.m_Center = stored.center;
    mesh.m_Extent = stored.extent;
    for (const StoredHeightMeshNode& node : stored.nodes)
    {
        HeightMeshBVNode n;
        n.min = node.min;
        n.max = node.max;
        n.i = node.i;
        n.n = node.n;
        mesh.m_Nodes.push_back(n);
    }
    return mesh;
}
