#pragma once
// The trees of one terrain for one camera, the mesh-tree half: the cell
// tree of the terrain's mesh trees, far cells drawn as one billboard mesh
// each and the near billboards as one more, cut from the imposter texture
// and lit by the light globals; every mesh tree has a renderer of its own,
// whose block the frame rewrites while the tree is near, handed to culling
// through CollectSceneNodes.
// Threading: main thread, inside the camera's render step. Ownership: the
// billboard material, the imposter, the cell tree and every billboard mesh;
// the tree database is read (and each instance's temporaryDistance written).
// Errors: a missing billboard shader is logged once at construction; with
// neither it nor the fallback the renderer draws no billboards.
#include <cstddef>
#include <memory>

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/Trees/TreeCellTree.h"
#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"
#include "Runtime/Terrain/Trees/TreeRenderRules.h"

class Camera;
class ImposterRenderTexture;
class IntermediateRenderers;
class Light;
class Mesh;
class TreeDatabase;
namespace Velka
{
class Material;
}

struct TreeCameraView
{
    // Turns the imposter's pictures with the camera; null: no update.
    const Camera* camera = nullptr;
    Vector3f position{0, 0, 0};
    Vector3f forward{0, 0, 1};
    Matrix4x4f worldToClip;
    IntermediateRenderers* output = nullptr;
};

struct TreeRenderSettings
{
    float treeDistance = 5000;
    float billboardDistance = 50;
    float crossFadeLength = 5;
    int layer = 0;
    const Light* const* lights = nullptr;
    size_t lightCount = 0;
    // The wind zones' force at a tree's bounds; null: no wind. The zones
    // live above this library, so the caller hands their sum in.
    Vector4f (*windAt)(const AABB& bounds) = nullptr;
};

class TreeRenderer
{
public:
    TreeRenderer(TreeDatabase& trees, const Vector3f& terrainPosition);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // No renderable prototype at construction: every call returns at once.
    bool IsInert() const { return m_Trees == nullptr; }
    void Render(const TreeCameraView& view, const TreeRenderSettings& settings);
    // The terrain's baked probes for its trees (first -1: none): each
    // instance renderer that uses probes takes probe first + its instance.
    void SetLightProbeRange(int firstProbe, int probeCount);
    void RebuildCellTree(int limit);
    void InvalidateTrees() { RebuildCellTree(kTreeCellLimit); }
    void OnTreesRemoved() { RebuildCellTree(kTreeCellLimit); }
    // The database's last instance joins the cell tree (rebuilt when it
    // cannot take it) and gets its renderer.
    void AddTreeInstance();
    // Instance i changed in place: its renderer is placed and sized as at
    // creation, and the cells take the new position, scale and colour.
    void UpdateTreeInstance(int instance);
    // The scene nodes and world bounds of this frame's near mesh trees.
    void CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds) const;
    // -1 for an instance without a renderer.
    const dynamic_array<int>& GetInstanceMap() const { return m_InstanceMap; }
    TreeMeshIntermediateRenderer* GetMeshTreeRenderer(int instance) const;
    const TreeRendererArena& GetArena() const { return m_Arena; }

    const dynamic_array<int>& GetNearMeshTrees() const { return m_NearMeshTrees; }
    const dynamic_array<TreeCell*>& GetBillboardCells() const { return m_BillboardCells; }
    Velka::Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const MaterialPropertyBlock& GetBillboardBlock() const { return m_BillboardBlock; }
    ImposterRenderTexture* GetImposter() const { return m_Imposter.get(); }
    const TreeDistances& GetDistances() const { return m_Distances; }
    bool TakeRebuildFlag();

private:
    void CreateInstanceRenderers();
    void DeleteInstanceRenderers();
    void CreateMeshTreeRenderer(int instance);
    // Null when the instance's prototype is no mesh tree with a live mesh.
    TreeMeshIntermediateRenderer* MakeMeshTreeRenderer(int instance, void* place);
    void RebuildCells();
    void SetNearTreeProperties(const TreeCameraView& view, const TreeRenderSettings& settings, float squashFactor);
    bool ImposterActive() const;
    void SetImposterTexture();
    void DrawBillboardMesh(Mesh& mesh, const TreeCameraView& view, int layer);

    TreeDatabase* m_Trees = nullptr;
    Velka::Material* m_BillboardMaterial = nullptr;
    MaterialPropertyBlock m_BillboardBlock{kMemTerrain};
    Vector3f m_TerrainSize{0, 0, 0};
    Vector3f m_TerrainPosition{0, 0, 0};
    int m_Layer = -1;
    TreeCell* m_Root = nullptr;
    Mesh* m_NearBillboardMesh = nullptr;
    dynamic_array<int> m_NearMeshTrees{kMemTerrain};
    dynamic_array<TreeCell*> m_BillboardCells{kMemTerrain};
    std::unique_ptr<ImposterRenderTexture> m_Imposter;
    // Whether render textures were available when the imposter was made.
    bool m_ImposterRenderTextures = false;
    int m_ColorSpace = 0;
    bool m_Rebuild = false;
    TreeDistances m_Distances;
    TreeRendererArena m_Arena;
    int m_FirstLightProbe = -1;
    int m_LightProbeCount = 0;
    dynamic_array<int> m_InstanceMap{kMemTerrain};
    dynamic_array<SceneNode> m_MeshTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_MeshTreeBounds{kMemTerrain};
};
