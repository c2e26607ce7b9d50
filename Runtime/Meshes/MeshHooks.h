#pragma once
// What the mesh library asks of higher libraries: the per-mesh cache of
// cooked collision meshes, which the scene-management library implements
// (CollisionMeshData). The mesh owns the object the hook makes and forwards
// its change and load notifications to it.
// Threading: the table is set on the main thread at start-up; the object's
// AwakeFromLoadThreaded runs on the loading thread, the rest on the main one.
#include "Runtime/Core/Utilities/HookTable.h"

class Mesh;

class IMeshCollisionData
{
public:
    virtual ~IMeshCollisionData() {}
    virtual void VertexDataHasChanged() = 0;
    virtual bool HasChanged() const = 0;
    virtual void* GetSharedNxMesh(Mesh& mesh) = 0;
    virtual void* GetSharedNxConvexMesh(Mesh& mesh) = 0;
    virtual void AwakeFromLoadThreaded(Mesh& mesh, int meshUsageFlags) = 0;
    virtual void Cleanup() = 0;
};

struct MeshHooks
{
    // Makes a mesh's collision data (kMemGeometry; the mesh deletes it).
    // Null: meshes have none, and the physics answers are null.
    IMeshCollisionData* (*createCollisionData)() = nullptr;
};

inline constexpr HookEntry kMeshHookEntries[] = {
    VELKA_HOOK(MeshHooks, createCollisionData),
};
static_assert(HookEntriesCoverTable(kMeshHookEntries, sizeof(MeshHooks)));

const MeshHooks& GetMeshHooks();
void SetMeshHooks(const MeshHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(MeshHooks, GetMeshHooks, SetMeshHooks);

// The mesh library's answers to the libraries below: the device's dynamic
// batching transforms mesh vertices with TransformBatchVertices. Installing
// twice is harmless; uninstalling clears what installing set.
std::span<const HookRow> MeshesHookRows();
