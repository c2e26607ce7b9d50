/*
 * Cooks a mesh's triangle and convex physics meshes on demand, keeps the handles and releases them
 * in Cleanup. Cooking and releasing both go through the one hooks table held here, so
 * SetSceneManagementHooks has to run before a handle can be made. Loading may fill the cache
 * early; the getters fill whatever is still missing.
 */
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"

namespace
{
SceneManagementHooks s_Hooks;

IMeshCollisionData* CreateCollisionData() { return VELKA_NEW(CollisionMeshData, kMemGeometry)(); }

void* CreateMesh(Mesh& mesh, bool convex)
{
    IPhysicsMeshCooking* cooking = s_Hooks.physicsMeshCooking;
    if (cooking == nullptr)
        return nullptr;
    return cooking->CreateNxMesh(mesh, convex, Matrix4x4f::identity, 0);
}
} // namespace

const SceneManagementHooks& GetSceneManagementHooks() { return s_Hooks; }
void SetSceneManagementHooks(const SceneManagementHooks& hooks) { s_Hooks = hooks; }

IPhysicsMeshCooking* GetIPhysicsMeshCooking() { return s_Hooks.physicsMeshCooking; }

void CollisionMeshData::VertexDataHasChanged()
{
    // With no handle yet, the next request cooks the mesh as it then is, so nothing can be stale.
    if (m_SharedNxMesh != nullptr || m_SharedNxConvexMesh != nullptr)
        m_Changed = true;
}

void* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    // Null doubles as "not made", so a failed cooking attempt is repeated on the next request.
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
    // The bits are tested apart: flags of 6 cook both meshes, 4 only the triangle mesh, 0 neither.
    if (m_SharedNxMesh == nullptr && (meshUsageFlags & kTriangleUsage) != 0)
        m_SharedNxMesh = CreateMesh(mesh, false);
    if (m_SharedNxConvexMesh == nullptr && (meshUsageFlags & kConvexUsage) != 0)
        m_SharedNxConvexMesh = CreateMesh(mesh, true);
}

void CollisionMeshData::Cleanup()
{
    if (m_SharedNxMesh != nullptr)
    {
        if (s_Hooks.physicsMeshCooking != nullptr)
            s_Hooks.physicsMeshCooking->ReleaseNxTriangleMesh(m_SharedNxMesh);
        // Cleared so that the destructor's Cleanup after an explicit one releases nothing twice.
        m_SharedNxMesh = nullptr;
    }
    if (m_SharedNxConvexMesh != nullptr)
    {
        if (s_Hooks.physicsMeshCooking != nullptr)
            s_Hooks.physicsMeshCooking->ReleaseNxConvexMesh(m_SharedNxConvexMesh);
        m_SharedNxConvexMesh = nullptr;
    }
}

namespace
{
// Every mesh made from now on gets its collision data.
constexpr HookRow kSceneManagementHookRows[] = {
    VELKA_HOOK_ROW(MeshHooks, createCollisionData, &CreateCollisionData),
};
} // namespace

std::span<const HookRow> SceneManagementHookRows() { return HookRows(kSceneManagementHookRows); }
