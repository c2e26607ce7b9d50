#pragma once
// The trees of one terrain for one camera: the cell tree of the terrain's
// mesh trees, far cells drawn as one billboard mesh each and the near
// billboards as one more, cut from the imposter texture and lit by the light
// globals; every mesh tree has a renderer of its own, whose block the frame
// rewrites while the tree is near. A LOD-group tree gets a renderer per mesh
// renderer of its prefab's LODs and one for its billboard, chosen between by
// this renderer's own LOD group manager and swaying in the SpeedTree wind of
// the prefab's asset. All are handed to culling through CollectSceneNodes.
// Threading: main thread, inside the camera's render step. Ownership: the
// billboard material, the imposter, the cell tree and every billboard mesh;
// the tree database is read (and each instance's temporaryDistance written).
// Errors: a missing billboard shader is logged once at construction; with
// neither it nor the fallback the renderer draws no billboards.
#include <cstddef>
#include <memory>
#include <vector>

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/Trees/TreeCellTree.h"
#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"
#include "Runtime/Terrain/Trees/TreeRenderRules.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

class Camera;
class ImposterRenderTexture;
class LODGroupManager;
struct CullingParameters;
struct LODDataArray;
class SpeedTreeWindAsset;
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

// What the renderers of one prototype are made from.
struct TreePrototypeCache
{
    int mesh = 0;
    // What mesh resolved to when last looked up.
    Mesh* resolvedMesh = nullptr;
    dynamic_array<TreeLODPart> parts{kMemTerrain};
    int windAsset = 0;
    SpeedTreeWindAsset* resolvedWindAsset = nullptr;
    bool windLookedUp = false;
};

// One batch-manager reference for the billboard asset of a prototype, and
// the LOD-tree nodes of the billboards that draw it.
struct TreeBillboardAssetEntry
{
    int asset = 0;
    int batchIndex = -1;
    int material = 0;
    dynamic_array<int> nodes{kMemTerrain};
};

// The SpeedTree wind of one LOD-group tree instance, evaluated at most once
// per frame, when one of its renderers is visible.
struct TreeWindInstance
{
    enum : uint16_t
    {
        kEvaluated = 1,
        kHasWind = 2,
    };
    uint16_t flags = 0;
    uint16_t prototype = 0;
    AABB bounds;
    SpeedTreeWindAsset* asset = nullptr;
    int handle = 0;
    SpeedTreeWindTimes state;
    std::unique_ptr<MaterialPropertyBlock> lodBlock;
    std::unique_ptr<MaterialPropertyBlock> billboardBlock;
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
    // The scene nodes and world bounds of this frame's near mesh trees,
    // then of every LOD-group tree renderer naming LOD block lodDataIndex;
    // every wind instance is due again.
    void CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds);
    void SetLODDataIndex(int index) { m_LODDataIndex = index; }
    int GetLODDataIndex() const { return m_LODDataIndex; }
    // This camera's LOD selection of the LOD-group trees.
    LODDataArray GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime);
    // Visible node p of the last collection (LOD nodes after the near mesh
    // trees) takes its tree's wind, once per done mark.
    void UpdateVisibleTreeWind(const int* visible, int count, uint8_t* done);
    TreeWindProperties GetWindProperties(int windIndex, bool billboard);
    size_t GetCollectedMeshTreeCount() const { return m_CollectedMeshTrees; }

    const dynamic_array<SceneNode>& GetLODTreeNodes() const { return m_LODTreeNodes; }
    const dynamic_array<AABB>& GetLODTreeBounds() const { return m_LODTreeBounds; }
    const std::vector<TreeBillboardAssetEntry>& GetBillboardAssetEntries() const { return m_BillboardAssets; }
    const std::vector<TreeWindInstance>& GetWindInstances() const { return m_WindInstances; }
    const std::vector<TreePrototypeCache>& GetPrototypeCaches() const { return m_PrototypeCaches; }
    LODGroupManager* GetLODGroupManager() const { return m_LODManager.get(); }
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
    void BuildPrototypeCaches();
    void CreateLODTreeRenderers(int instance);
    int MakeWindInstance(int instance, const LODGroup& group, bool billboard);
    void PrepareCamera(int layer);
    void RefreshWindAssets();
    // A mesh tree prototype's mesh that resolves to another object (or to
    // none) than before reaches every mesh-tree renderer of its instances.
    void RefreshPrototypeMeshes();
    void UpdateLODTreeInstance(int instance, int firstNode);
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
    std::vector<TreePrototypeCache> m_PrototypeCaches;
    std::vector<TreeBillboardAssetEntry> m_BillboardAssets;
    std::vector<TreeWindInstance> m_WindInstances;
    std::unique_ptr<LODGroupManager> m_LODManager;
    dynamic_array<SceneNode> m_LODTreeNodes{kMemTerrain};
    dynamic_array<AABB> m_LODTreeBounds{kMemTerrain};
    dynamic_array<uint8_t> m_LODTreeIsBillboard{kMemTerrain};
    // The prototype kind each instance's renderers were made for.
    dynamic_array<uint8_t> m_InstanceKind{kMemTerrain};
    int m_LODDataIndex = 0;
    int m_LODLayer = -1;
    size_t m_CollectedMeshTrees = 0;
};
