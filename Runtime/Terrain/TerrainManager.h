#pragma once
// The terrain module's manager, installed as ITerrainManager: the list of
// active terrains in the order they were enabled, their per-camera cull and
// draw, and the answers lighting, reflection probes and realtime GI ask of
// terrains.
// Threading: main thread only. Ownership: the module creates and destroys
// the one manager (kMemTerrain); the terrains are borrowed, each removing
// itself when it is disabled or destroyed.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Terrain/TerrainStorage.h"

class IntermediateRenderers;
class Terrain;
class TreeRenderer;
struct IndexList;
struct LODDataArray;

// Whether a terrain draws its trees: render flag 2, trees and foliage on
// and a tree distance above 0.001.
bool TerrainDrawsTrees(const Terrain& terrain);
// The wind zones' force at a box, which bends the near mesh trees; null:
// no wind. The zones live above this library: the player hands it in.
using TreeWindSource = Vector4f (*)(const AABB& bounds);
void SetTreeWindSource(TreeWindSource source);
TreeWindSource GetTreeWindSource();
// The first probe and count of the probes baked for the terrain's trees,
// (-1, 0) without any or when it bakes none.
std::pair<int, int> TerrainTreeLightProbeRange(const Terrain& terrain);

// What the cull needs of a camera: its identity and layers, where it looks
// from, and the list that takes the frame's patches.
struct TerrainCullView
{
    // The trees' imposter turns its pictures with it; null: kept as they are.
    const Camera* camera = nullptr;
    int cameraID = 0;
    uint32_t cullingMask = 0;
    Vector3f position{0.0f, 0.0f, 0.0f};
    float fieldOfView = 60.0f;
    float viewportHeight = 0.0f;
    // For the details: billboards face the camera, patches are frustum culled.
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4f worldToClip;
    IntermediateRenderers* output = nullptr;

    bool Validate() const { return cameraID != 0 && output != nullptr; }
};

class TerrainManager final : public ITerrainManager
{
public:
    TerrainManager();
    ~TerrainManager() override;

    physx::PxHeightField* GetPhysicsHeightField(Heightmap& heightmap) override;
    Vector3f GetTerrainSize(Vector3f& out, const Heightmap& heightmap) override;
    bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                               float& outHeight) override;
    void CullAllTerrains(Camera& camera, const SceneCullingParameters& parameters) override;
    // The same for a view and the layers the cull takes.
    void CullAllTerrains(const TerrainCullView& view, uint32_t layerCullingMask);
    void ResetAllTerrainLightmaps() override;
    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    Terrain* GetActiveTerrain() override;
    const dynamic_array<Terrain*>& GetActiveTerrains() override { return m_ActiveTerrains; }
    void UnloadTerrainsFromGfxDevice() override;
    void ReloadTerrainsToGfxDevice() override;
    Velka::Material* GetTerrainBasemapMaterial(Velka::Component& terrain) override;
    Corvex::FastPropertyName GetMainTexPropertyName() override;
    AABB GetTerrainWorldBounds(AABB& out, Velka::Component& terrain) override;
    AABB GetTerrainBoundsForGI(AABB& out, Velka::Component& terrain) override;
    Mesh* GetTerrainQuadMesh(Velka::Component& terrain) override;
    void CollectTreeCullingData(Camera& camera, dynamic_array<AABB>& bounds, dynamic_array<SceneNode>& nodes) override;
    // The same by the camera's instance ID and culling mask.
    void CollectTreeCullingData(int cameraID, uint32_t cullingMask, dynamic_array<AABB>& bounds, dynamic_array<SceneNode>& nodes);
    void SetTreeLODData(Camera& camera, const CullingParameters& parameters, LODDataArray* records, int count) override;
    // After a view or shadow-caster cull: each visible LOD-group tree
    // renderer takes its tree's wind, once per camera cull.
    void OnTreeCullingOutput(const IndexList& visibleTrees);
    void ShiftLightmapIndices(int firstStatic, int staticDelta, int firstDynamic, int dynamicDelta) override;
    void OffsetSceneTerrainLightmapIndices(AwakeFromLoadQueue& loaded, int staticDelta, int dynamicDelta) override;
    Velka::GameObject* CreateTerrainGameObject(TerrainData* terrainData) override;
    void ReregisterTerrains() override;

    // One byte per entry of the camera's tree culling list.
    const TerrainArray<uint8_t>& GetTreeVisibilityMarks() const { return m_TreeVisibilityMarks; }

private:
    struct CollectedTrees
    {
        TreeRenderer* renderer;
        int first;
        int count;
    };

    dynamic_array<Terrain*> m_ActiveTerrains;
    TerrainArray<uint8_t> m_TreeVisibilityMarks;
    // The tree renderers of the last collection and their ranges of the
    // tree culling list; each names LOD block 1 + its place here.
    std::vector<CollectedTrees> m_CollectedTrees;
};

// Moves a lightmap index by the delta when it is at least "first" and not
// one of the special values 65534 and 65535 (16-bit arithmetic).
uint16_t ShiftTerrainLightmapIndex(uint16_t index, int first, int delta);
