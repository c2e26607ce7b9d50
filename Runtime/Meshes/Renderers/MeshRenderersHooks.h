#pragma once
// The mesh renderers' calls into the subsystems above them: the hand-off of
// a cloth-driving renderer's skinned vertices to its cloth and the cloth's
// simulated bounds (3D physics), and
// a mesh filter's mesh to the mesh particle emitter on its object
// (particle systems), and the bone matrices of an optimised skinned
// renderer from the skeleton of the animator above it (animation).
// Threading: main thread; the table changes at start-up and shutdown only.
// Errors: none; an empty entry means the call is skipped, as said per entry.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class AABB;
class Matrix4x4f;
class Mesh;
class Object;
class SkinnedMeshRenderer;
namespace Velka
{
class Component;
}

struct MeshRenderersHooks
{
    // The skinned vertices the cloth follows: positions, normals and
    // tangents (null when not skinned) at the given stride; refresh is true
    // when the cloth takes them as its new rest state. Empty: the skinned
    // copy stays with the renderer.
    void (*setClothSkinningInput)(Object& cloth, const void* positions, const void* normals, const void* tangents, int stride,
                                  bool refresh) = nullptr;
    // The world bounds of the cloth's simulated particles, read after the
    // cloth step; false without a simulation. Empty: the renderer keeps its
    // bounds when its cloth's vertices are uploaded.
    bool (*getClothWorldBounds)(Object& cloth, AABB& out) = nullptr;

    // The mesh particle emitter (class 87 or derived) on a mesh filter's
    // object reads and sets its mesh through these. Empty setMesh: emitters
    // are not told; empty getMesh: the mesh is set whether it differs or not.
    struct MeshEmitterEntries
    {
        PPtr<Mesh> (*getMesh)(Velka::Component& emitter) = nullptr;
        void (*setMesh)(Velka::Component& emitter, PPtr<Mesh> mesh) = nullptr;
    } meshEmitter;

    // An optimised renderer (no bone transforms) has its count skin matrices
    // (relative to its root bone, times the bind poses) written from the
    // animator skeleton that drives it; count 0 asks whether one does. False:
    // none does (count 0: the renderer draws its bind pose) or its bones do
    // not match (the frame's skin is skipped). Empty: optimised renderers
    // draw their bind pose.
    bool (*calculateAnimatorSkinMatrices)(SkinnedMeshRenderer& renderer, Matrix4x4f* out, int count) = nullptr;
};

inline constexpr HookEntry kMeshRenderersHookEntries[] = {
    VELKA_HOOK(MeshRenderersHooks, setClothSkinningInput),         VELKA_HOOK(MeshRenderersHooks, getClothWorldBounds),
    VELKA_HOOK(MeshRenderersHooks, meshEmitter.getMesh),           VELKA_HOOK(MeshRenderersHooks, meshEmitter.setMesh),
    VELKA_HOOK(MeshRenderersHooks, calculateAnimatorSkinMatrices),
};
static_assert(HookEntriesCoverTable(kMeshRenderersHookEntries, sizeof(MeshRenderersHooks)));

const MeshRenderersHooks& GetMeshRenderersHooks();
void SetMeshRenderersHooks(const MeshRenderersHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(MeshRenderersHooks, GetMeshRenderersHooks, SetMeshRenderersHooks);
