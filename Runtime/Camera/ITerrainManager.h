#pragma once
// The terrain module's interface, installed with SetITerrainManager and
// found with GetITerrainManager (null without the module; every caller
// tests it). Declared here, below the terrain library, so that the camera,
// lighting and realtime GI can call it. Its slots come in this order after the destructor; the lower
// subsystems (camera culling, lighting, realtime GI) reach terrains only
// through it.
// Threading: main thread only. Ownership: the module owns the installed
// object; terrains and terrain data are borrowed per call.
#include <cstdint>

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Shaders/PropertyNames.h"

class AwakeFromLoadQueue;
class Camera;
class Heightmap;
class Mesh;
class Object;
class Terrain;
class TerrainData;
struct CullResults;
struct CullingParameters;
struct LODDataArray;
struct SceneCullingParameters;
namespace physx
{
class PxHeightField;
}
namespace Velka
{
class Component;
class GameObject;
class Material;
} // namespace Velka

class ITerrainManager
{
public:
    virtual ~ITerrainManager() = default;

    // 1
    virtual physx::PxHeightField* GetPhysicsHeightField(Heightmap& heightmap) = 0;
    // 2: ((width − 1) × scale.x, scale.y, (height − 1) × scale.z).
    virtual Vector3f GetTerrainSize(Vector3f& out, const Heightmap& heightmap) = 0;
    // 3: false without terrain data, outside [0, 1] on x or z, or for a
    // terrain of no extent on x or z.
    virtual bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                                       float& outHeight) = 0;
    // 4
    virtual void CullAllTerrains(Camera& camera, const SceneCullingParameters& parameters) = 0;
    // 5
    virtual void ResetAllTerrainLightmaps() = 0;
    // 6, 7
    virtual void AddTerrain(Terrain& terrain) = 0;
    virtual void RemoveTerrain(Terrain& terrain) = 0;
    // 8, 9
    virtual Terrain* GetActiveTerrain() = 0;
    virtual const dynamic_array<Terrain*>& GetActiveTerrains() = 0;
    // 10, 11
    virtual void UnloadTerrainsFromGfxDevice() = 0;
    virtual void ReloadTerrainsToGfxDevice() = 0;
    // 12 … 16: what lighting, reflection probes and realtime GI use. They
    // take the terrain as the component they found (class 218), since the
    // lower subsystems never see the Terrain class.
    virtual Velka::Material* GetTerrainBasemapMaterial(Velka::Component& terrain) = 0;
    virtual Corvex::FastPropertyName GetMainTexPropertyName() = 0;
    virtual AABB GetTerrainWorldBounds(AABB& out, Velka::Component& terrain) = 0;
    virtual AABB GetTerrainBoundsForGI(AABB& out, Velka::Component& terrain) = 0;
    virtual Mesh* GetTerrainQuadMesh(Velka::Component& terrain) = 0;
    // 17: the tree renderers of the camera's terrain sets append their scene
    // nodes and world bounds, the culling list of trees.
    virtual void CollectTreeCullingData(Camera& camera, dynamic_array<AABB>& bounds, dynamic_array<SceneNode>& nodes) = 0;
    // 18: the tree renderers' LOD records: each fills the block its culling
    // entries name (records has count blocks; 0 is the LOD group manager's).
    virtual void SetTreeLODData(Camera& camera, const CullingParameters& parameters, LODDataArray* records, int count) = 0;
    // 19: indices from "first" and below 65534 move by the delta.
    virtual void ShiftLightmapIndices(int firstStatic, int staticDelta, int firstDynamic, int dynamicDelta) = 0;
    // 20: the terrains of a load's object list, indices below 65534.
    virtual void OffsetSceneTerrainLightmapIndices(AwakeFromLoadQueue& loaded, int staticDelta, int dynamicDelta) = 0;
    // 21
    virtual Velka::GameObject* CreateTerrainGameObject(TerrainData* terrainData) = 0;
    // 22
    virtual void ReregisterTerrains() = 0;
};
