#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"

#include "Runtime/Math/Matrix4x4.h"

namespace
{
IPhysicsMeshCooking* s_MeshCooking = nullptr;

void* CreateMesh(Mesh& mesh, bool convex)
{
    if (s_MeshCooking == nullptr)
        return nullptr;
    return s_MeshCooking->CreateNxMesh(mesh, convex, Matrix4x4f::identity, 0);
}
} // namespace

IPhysicsMeshCooking* GetIPhysicsMeshCooking()
{
    return s_MeshCooking;
}

void SetIPhysicsMeshCooking(IPhysicsMeshCooking* cooking)
{
    s_MeshCooking = cooking;
}

void CollisionMeshData::VertexDataHasChanged()
{
    if (m_SharedNxMesh != nullptr || m_SharedNxConvexMesh != nullptr)
        m_Changed = true;
}

void* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    if (m_SharedNxMesh == nullptr)
        m_SharedNxMesh = CreateMesh(mesh, false);
    return m_SharedNxMesh;
}

void* CollisionMeshData::GetSharedNxConvexMesh(Mesh& mesh)
{
    if (m_SharedNxConvexMesh == nullptr)
        m_SharedNxConvexMesh = CreateMesh(mesh, true);
    return m_SharedNxConvexMesh;
}

void CollisionMeshData::AwakeFromLoadThreaded(Mesh& mesh, int meshUsageFlags)
{
    if (m_SharedNxMesh == nullptr && (meshUsageFlags & kTriangleUsage) != 0)
        m_SharedNxMesh = CreateMesh(mesh, false);
    if (m_SharedNxConvexMesh == nullptr && (meshUsageFlags & kConvexUsage) != 0)
        m_SharedNxConvexMesh = CreateMesh(mesh, true);
}

void CollisionMeshData::Cleanup()
{
    if (m_SharedNxMesh != nullptr)
    {
        if (s_MeshCooking != nullptr)
            s_MeshCooking->ReleaseNxTriangleMesh(m_SharedNxMesh);
        m_SharedNxMesh = nullptr;
    }
    if (m_SharedNxConvexMesh != nullptr)
    {
        if (s_MeshCooking != nullptr)
            s_MeshCooking->ReleaseNxConvexMesh(m_SharedNxConvexMesh);
        m_SharedNxConvexMesh = nullptr;
    }
}
