#pragma once
// The per-mesh cache of the physics engine's cooked meshes: a triangle mesh
// and a convex mesh, each made on first request through the physics
// module, and released together. The mesh owns one and forwards to it (its
// usage flags decide what is made while it loads).
// Threading: AwakeFromLoadThreaded on the loading thread for a mesh no
// other thread uses yet; everything else on the main thread.
// Errors: without the physics module no handle is made (null answers).
// Every mesh gets one through the mesh library's hook, a row of
// SceneManagementHookRows that the player's wiring installs.
#include "Runtime/Meshes/MeshHooks.h"

class Matrix4x4f;
class Mesh;

// What the physics module offers for meshes (SceneManagementHooks::physicsMeshCooking).
class IPhysicsMeshCooking
{
public:
    virtual ~IPhysicsMeshCooking() {}
    // Opaque handle, or null when the mesh cannot be cooked.
    virtual void* CreateNxMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int flags) = 0;
    virtual void ReleaseNxTriangleMesh(void* mesh) = 0;
    virtual void ReleaseNxConvexMesh(void* mesh) = 0;
};
IPhysicsMeshCooking* GetIPhysicsMeshCooking();

class CollisionMeshData : public IMeshCollisionData
{
public:
    // Bits of the mesh's "m_MeshUsageFlags".
    static constexpr int kConvexUsage = 2;
    static constexpr int kTriangleUsage = 4;

    CollisionMeshData() = default;
    ~CollisionMeshData() override { Cleanup(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // Marks the cooked meshes stale; nothing when none was made.
    void VertexDataHasChanged() override;
    bool HasChanged() const override { return m_Changed; }
    void* GetSharedNxMesh(Mesh& mesh) override;
    void* GetSharedNxConvexMesh(Mesh& mesh) override;
    // The mesh passes its usage flags.
    void AwakeFromLoadThreaded(Mesh& mesh, int meshUsageFlags) override;
    // The triangle mesh first, then the convex one.
    void Cleanup() override;

private:
    void* m_SharedNxConvexMesh = nullptr;
    void* m_SharedNxMesh = nullptr;
    bool m_Changed = false;
};
