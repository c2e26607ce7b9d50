/*
 * Runs the per-camera terrain frame and answers lighting, loading and physics code about the
 * active terrains. One cull makes ordered passes over the terrains it collects: choose patch
 * detail, link neighbours, even out the detail across borders, then submit heightmap, details and
 * trees. Tree culling is a separate chain: the collecting step records each tree renderer's range
 * of the scene node list, and the LOD and visibility steps after it read those ranges. A
 * file-level list of live managers lets one global callback reach the installed manager. Terrains
 * are held as raw pointers, so a terrain has to leave the list before it dies.
 */
#include "Runtime/Terrain/TerrainManager.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/ITerrainPhysics.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
// A terrain without a game object is in no layer, so the cull skips it. Layer 3, for example,
// tests the bit of value 8 in the mask.
bool InLayerMask(const Terrain& terrain, uint32_t mask)
{
    const Velka::GameObject* go = terrain.GetGameObjectPtr();
    return go != nullptr && (mask & (1u << go->GetLayer())) != 0;
}

// The neighbour's renderer for this camera, when it draws its heightmap and
// was already given a set by this cull; none is created here.
TerrainRenderer* NeighborRenderer(int instanceID, const TerrainCullView& view)
{
    // Neighbours are known by instance ID and resolved at each cull, so one that cannot be found
    // comes back as null and that border is treated as open.
    Terrain* neighbor = PPtr<Terrain>(instanceID);
    if (neighbor == nullptr || !neighbor->DrawsHeightmap())
        return nullptr;
    TerrainRendererSet* set = neighbor->GetRenderers(view.cameraID, view.cullingMask, false);
    return set != nullptr ? set->terrainRenderer.get() : nullptr;
}
} // namespace

namespace
{
TreeWindSource s_TreeWindSource = nullptr;
}

void SetTreeWindSource(TreeWindSource source) { s_TreeWindSource = source; }
TreeWindSource GetTreeWindSource() { return s_TreeWindSource; }

// CullAllTerrains and CollectTreeCullingData share this test, so a terrain whose trees are not
// drawn puts no trees into the culling list either.
bool TerrainDrawsTrees(const Terrain& terrain)
{
    return (terrain.GetRenderFlags() & kTerrainRenderTrees) != 0 && terrain.GetDrawTreesAndFoliage() && terrain.GetTreeDistance() > 0.001f;
}

std::pair<int, int> TerrainTreeLightProbeRange(const Terrain& terrain)
{
    // One value stands for every way of having no probes: baking turned off, no terrain data, no
    // lightmap settings, no probe asset, or no set stored under the terrain's hash. In the last
    // case the lookup gives a negative first index, and whatever count came with it is dropped.
    const std::pair<int, int> none(-1, 0);
    const TerrainData* data = terrain.GetTerrainData();
    if (!terrain.GetBakeLightProbesForTrees() || data == nullptr)
        return none;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    if (probes == nullptr)
        return none;
    const Hash128 hash = settings->GetEnlightenSceneMapping().GetTerrainInstanceHash(terrain.GetInstanceID());
    const std::pair<SInt32, SInt32> range = probes->FindNonTetrahedralizedProbeSet(hash);
    return range.first < 0 ? none : std::pair<int, int>(range.first, range.second);
}

uint16_t ShiftTerrainLightmapIndex(uint16_t index, int first, int delta)
{
    // With first 2 and delta 4, index 3 becomes 7 while index 1 stays, as it lies below the
    // shifted range. The reserved values are markers and not places in a list, so adding a delta
    // to them would destroy their meaning.
    if (index >= kLightmapIndexReserved || int(index) < first)
        return index;
    return uint16_t(int(index) + delta);
}

namespace
{
// The live managers, so that the callback is registered while one lives.
std::vector<TerrainManager*> s_LiveManagers;

// The callback gets no pointer to a manager, so the receiver is found through s_LiveManagers. The
// visible argument is an array with one list per kind of renderer, of which only the tree entry is
// passed on.
void TreeCullingOutputReady(const IndexList* visible, const RendererCullData*)
{
    if (visible == nullptr)
        return;
    // Only the installed manager collected this cull's trees.
    ITerrainManager* installed = GetITerrainManager();
    for (TerrainManager* manager : s_LiveManagers)
        if (manager == installed)
            manager->OnTreeCullingOutput(visible[kTreeRenderer]);
}
} // namespace

TerrainManager::TerrainManager() : m_ActiveTerrains(kMemTerrain)
{
    // The test comes before the push: the first manager finds the list empty and registers the
    // callback, a second finds it occupied, so one registration serves them all.
    if (s_LiveManagers.empty())
        GlobalCallbacks::Get().cullingOutputReady.Register(&TreeCullingOutputReady, "cullingOutputReady");
    s_LiveManagers.push_back(this);
}

TerrainManager::~TerrainManager()
{
    // The constructor put this manager in the list, so the search finds it. The callback is
    // shared, which is why it is unregistered only when the last manager goes.
    s_LiveManagers.erase(std::find(s_LiveManagers.begin(), s_LiveManagers.end(), this));
    if (s_LiveManagers.empty())
        GlobalCallbacks::Get().cullingOutputReady.Unregister(&TreeCullingOutputReady);
}

physx::PxHeightField* TerrainManager::GetPhysicsHeightField(Heightmap& heightmap) { return heightmap.GetPhysicsHeightField(); }

Vector3f TerrainManager::GetTerrainSize(Vector3f& out, const Heightmap& heightmap)
{
    out = heightmap.GetSize();
    return out;
}

// The answer is a world height: the heightmap's own height plus the terrain's y. The y of
// worldPosition plays no part. For a null object, another type or a point off the terrain the
// result is false and outHeight keeps its old value.
bool TerrainManager::GetInterpolatedHeight(const Object* object, const Vector3f& terrainPosition, const Vector3f& worldPosition,
                                           float& outHeight)
{
    const TerrainData* data = dynamic_cast<const TerrainData*>(object);
    if (data == nullptr)
        return false;
    const Heightmap& heightmap = data->GetHeightmap();
    Vector3f size;
    GetTerrainSize(size, heightmap);
    // A terrain of no extent on x or z covers no point: the reciprocal would
    // make the coordinate NaN, which no range test rejects.
    if (!(size.x > 0.0f) || !(size.z > 0.0f))
        return false;
    // Maps the point to 0..1 across the terrain. A terrain at x = 100 with size 200 puts world x =
    // 150 at u = 50 / 200 = 0.25. Both borders, 0 and 1, still count as inside.
    const float u = (worldPosition.x - terrainPosition.x) * (1.0f / size.x);
    const float v = (worldPosition.z - terrainPosition.z) * (1.0f / size.z);
    if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
        return false;
    outHeight = heightmap.GetInterpolatedHeight(u, v) + terrainPosition.y;
    return true;
}

void TerrainManager::CullAllTerrains(Camera& camera, const SceneCullingParameters& parameters)
{
    TerrainCullView view;
    view.camera = &camera;
    view.cameraID = camera.GetInstanceID();
    view.cullingMask = camera.GetCullingMask();
    view.position = camera.GetPosition();
    view.fieldOfView = camera.GetFov();
    view.viewportHeight = camera.GetScreenViewportRect().height;
    // Without a Transform the view keeps its default identity rotation.
    if (const Transform* transform = camera.GetGameObject().QueryComponent<Transform>())
        view.rotation = transform->GetRotation();
    view.worldToClip = camera.GetWorldToClipMatrix();
    view.output = &GetCameraIntermediateRenderers(camera);
    // Two masks travel separately: the camera's own mask is part of the key that finds a terrain's
    // renderer set, while the one in the parameters decides which layers this cull takes.
    CullAllTerrains(view, parameters.cullingMask);
}

// The passes below must not be merged into one loop. Linking needs the neighbours' renderer sets,
// evening out needs every terrain's chosen detail and links, and rendering fixes the border shapes
// from the final patch states.
void TerrainManager::CullAllTerrains(const TerrainCullView& view, uint32_t layerCullingMask)
{
    if (!view.Validate())
        return;
    std::vector<Terrain*> collected;
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!InLayerMask(*terrain, layerCullingMask))
            continue;
        // Upkeep runs before the set is fetched, so the renderers used in this cull already
        // reflect a moved terrain or pending changes.
        terrain->UpdateLastPosition();
        terrain->ExpireRenderers();
        terrain->ApplyPendingChanges();
        // Passing true lets the set be made for a camera and mask seen for the first time. The
        // later passes pass false and find the same set again.
        TerrainRendererSet* set = terrain->GetRenderers(view.cameraID, view.cullingMask, true);
        if (set == nullptr)
            continue;
        collected.push_back(terrain);
        if (TerrainData* data = terrain->GetTerrainData())
            data->GetSplatDatabase().UpdateBasemapIfDirty();
        if (terrain->DrawsHeightmap())
        {
            // Drawn with the heightmap alone, the terrain never needs the base map.
            const float basemapDistance = terrain->GetRenderFlags() == kTerrainRenderHeightmap ? FLT_MAX : terrain->GetBasemapDistance();
            // The base map distance arrives in ChooseLOD as the near distance: leaf patches closer
            // than it get the splat materials, farther ones the base map. FLT_MAX squares to
            // infinity there, so every patch at a finite distance counts as near.
            set->terrainRenderer->ChooseLOD(view.position, view.fieldOfView, view.viewportHeight, terrain->GetHeightmapMaximumLOD(),
                                            terrain->GetHeightmapPixelError(), basemapDistance);
        }
    }

    // Every neighbour is set before any terrain stitches.
    for (Terrain* terrain : collected)
    {
        if (!terrain->DrawsHeightmap())
            continue;
        // No null test is needed, because only terrains that had a set for this camera and mask
        // were collected.
        TerrainRendererSet* set = terrain->GetRenderers(view.cameraID, view.cullingMask, false);
        set->terrainRenderer->SetNeighborRenderers(
            NeighborRenderer(terrain->GetTopNeighborID(), view), NeighborRenderer(terrain->GetRightNeighborID(), view),
            NeighborRenderer(terrain->GetBottomNeighborID(), view), NeighborRenderer(terrain->GetLeftNeighborID(), view));
    }
    // Evening out can split patches inside a neighbouring terrain, so it has to end for all
    // terrains before the first one is rendered. A patch split after its terrain was rendered
    // would be missing from the output.
    for (Terrain* terrain : collected)
        if (terrain->DrawsHeightmap())
            terrain->GetRenderers(view.cameraID, view.cullingMask, false)->terrainRenderer->EnforceNeighbors();

    // The heightmap, the details, then the trees of each terrain.
    for (Terrain* terrain : collected)
    {
        TerrainRendererSet* set = terrain->GetRenderers(view.cameraID, view.cullingMask, false);
        Velka::GameObject& go = terrain->GetGameObject();
        if (terrain->DrawsHeightmap())
        {
            // Both stay empty when the terrain has no splat materials; the renderer is still
            // called so that its patches keep up with their state changes.
            dynamic_array<PPtr<Velka::Material>> splatMaterials(kMemTempAlloc);
            PPtr<Velka::Material> basemap;
            if (SplatMaterials* materials = terrain->GetSplatMaterials())
            {
                materials->GetPassMaterials(splatMaterials);
                basemap = materials->GetBasemapMaterial();
            }
            const int usage = terrain->GetReflectionProbeUsage();
            // With usage 0 no anchor is looked up, and the renderer stores ID 0 for it.
            Transform* anchor = usage >= 1 ? go.QueryComponent<Transform>() : nullptr;
            set->terrainRenderer->Render(*view.output, go.GetLayer(), terrain->GetCastShadows(), usage, anchor, splatMaterials, basemap);
        }
        if ((terrain->GetRenderFlags() & kTerrainRenderDetails) != 0 && terrain->GetDrawTreesAndFoliage() &&
            terrain->GetDetailObjectDistance() > 0.001f && set->detailRenderer)
        {
            DetailCameraView camera;
            camera.position = view.position;
            camera.rotation = view.rotation;
            camera.worldToClip = view.worldToClip;
            camera.output = view.output;
            set->detailRenderer->Render(camera, terrain->GetDetailObjectDistance(), go.GetLayer(), terrain->GetDetailObjectDensity(),
                                        terrain->GetCollectDetailPatches());
        }
        if (TerrainDrawsTrees(*terrain) && set->treeRenderer && !set->treeRenderer->IsInert())
        {
            const std::pair<int, int> probes = TerrainTreeLightProbeRange(*terrain);
            set->treeRenderer->SetLightProbeRange(probes.first, probes.second);
            const LightManager* lightManager = GetLightManagerPtr();
            // The settings below only borrow this vector's storage, so it must stay alive until
            // the tree renderer's Render has returned. Without a light manager the count is 0.
            const std::vector<Light*> lights =
                lightManager != nullptr ? lightManager->GetLights(kLightDirectional, go.GetLayer()) : std::vector<Light*>();
            TreeCameraView camera;
            camera.camera = view.camera;
            camera.position = view.position;
            // The camera looks along +z in its own space, so turning that axis by the view's
            // rotation gives the forward direction in the world.
            camera.forward = RotateVectorByQuat(view.rotation, Vector3f(0, 0, 1));
            camera.worldToClip = view.worldToClip;
            camera.output = view.output;
            TreeRenderSettings settings;
            settings.treeDistance = terrain->GetTreeDistance();
            settings.billboardDistance = terrain->GetTreeBillboardDistance();
            settings.crossFadeLength = terrain->GetTreeCrossFadeLength();
            settings.layer = go.GetLayer();
            settings.lights = lights.data();
            settings.lightCount = lights.size();
            settings.windAt = s_TreeWindSource;
            set->treeRenderer->Render(camera, settings);
        }
    }
}

// Searches all loaded Terrain objects and not just the active list, so disabled terrains are reset
// too. Persistent objects are passed over and keep their values.
void TerrainManager::ResetAllTerrainLightmaps()
{
    ObjectArray<Object*> terrains;
    Object::FindObjectsOfType(CLASS_ID(Terrain), terrains);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        auto* terrain = static_cast<Terrain*>(object);
        LightmapIndices none;
        none.Set(kLightmapIndexNone, kLightmapIndexNone);
        terrain->SetLightmapIndices(none);
        // Scale 1 and offset 0 leave the lightmap coordinates unchanged; both lightmap slots, 0
        // and 1, are set this way.
        terrain->SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 0);
        terrain->SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), 1);
    }
}

void TerrainManager::AddTerrain(Terrain& terrain)
{
    // Adding a terrain twice keeps its first place. A duplicate entry would have it culled and
    // drawn twice, and one RemoveTerrain call would leave a pointer behind.
    if (std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    auto at = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), &terrain);
    // Removing a terrain that is not listed does nothing, so a repeated removal is harmless.
    if (at != m_ActiveTerrains.end())
        m_ActiveTerrains.erase(at);
}

Terrain* TerrainManager::GetActiveTerrain() { return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0]; }

void TerrainManager::UnloadTerrainsFromGfxDevice()
{
    // A terrain has a renderer set for each camera and mask it was drawn with, so every set gives
    // up its buffers. The patch trees and their chosen detail stay.
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainRendererSet& set : terrain->GetRendererSets())
            set.terrainRenderer->ReleaseGraphicsResources();
}

// The buffers come back when next drawn.
void TerrainManager::ReloadTerrainsToGfxDevice() {}

Velka::Material* TerrainManager::GetTerrainBasemapMaterial(Velka::Component& terrain)
{
    // The cast is unchecked: callers must pass a component that really is a Terrain. The bounds
    // and quad mesh getters below rely on the same rule.
    return static_cast<Terrain&>(terrain).GetBasemapMaterial();
}

Corvex::FastPropertyName TerrainManager::GetMainTexPropertyName()
{
    // The static local builds the property name on the first call and reuses it afterwards.
    static const Corvex::FastPropertyName kMainTex("_MainTex");
    return kMainTex;
}

AABB TerrainManager::GetTerrainWorldBounds(AABB& out, Velka::Component& terrain)
{
    out = static_cast<Terrain&>(terrain).GetWorldBounds();
    return out;
}

AABB TerrainManager::GetTerrainBoundsForGI(AABB& out, Velka::Component& terrain) { return GetTerrainWorldBounds(out, terrain); }

Mesh* TerrainManager::GetTerrainQuadMesh(Velka::Component& terrain) { return static_cast<Terrain&>(terrain).GetQuadMesh(); }

void TerrainManager::CollectTreeCullingData(Camera& camera, dynamic_array<AABB>& bounds, dynamic_array<SceneNode>& nodes)
{
    CollectTreeCullingData(camera.GetInstanceID(), camera.GetCullingMask(), bounds, nodes);
}

// Records which part of the node list belongs to which tree renderer. If nodes already holds 10
// entries and a renderer adds 5, its range is first 10, count 5. SetTreeLODData and
// OnTreeCullingOutput depend on these records, so this must run before them in each camera cull.
void TerrainManager::CollectTreeCullingData(int cameraID, uint32_t cullingMask, dynamic_array<AABB>& bounds,
                                            dynamic_array<SceneNode>& nodes)
{
    m_CollectedTrees.clear();
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!TerrainDrawsTrees(*terrain))
            continue;
        // Only a set this camera's cull already made: none is created here.
        TerrainRendererSet* set = terrain->GetRenderers(cameraID, cullingMask, false);
        if (set == nullptr || !set->treeRenderer)
            continue;
        TreeRenderer& trees = *set->treeRenderer;
        // LOD block 0 is the LOD group manager's; the trees' follow.
        trees.SetLODDataIndex(int(m_CollectedTrees.size()) + 1);
        const int first = int(nodes.size());
        trees.CollectSceneNodes(nodes, bounds);
        m_CollectedTrees.push_back(CollectedTrees{&trees, first, int(nodes.size()) - first});
    }
    // Clears the marks for the new cull. They are sized by bounds but indexed by places in nodes,
    // so the two lists have to grow in step.
    m_TreeVisibilityMarks.assign(bounds.size(), 0);
}

void TerrainManager::SetTreeLODData(Camera& camera, const CullingParameters& parameters, LODDataArray* records, int count)
{
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager no time passes for the LOD data.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (const CollectedTrees& collected : m_CollectedTrees)
    {
        const int index = collected.renderer->GetLODDataIndex();
        // The count includes block 0, so with a count of 3 only blocks 1 and 2 are written. A
        // renderer whose block does not fit is left out instead of writing past the array.
        if (index > 0 && index < count)
            records[index] = collected.renderer->GetCameraLODData(&camera, parameters, deltaTime);
    }
}

// Turns places in the camera-wide tree list into places within each renderer's own range. With
// first 10 and count 5, a visible entry 12 becomes local 2, and the marks pointer is moved on by
// 10 so that both start at the same tree.
void TerrainManager::OnTreeCullingOutput(const IndexList& visibleTrees)
{
    if (m_CollectedTrees.empty() || visibleTrees.size <= 0 || m_TreeVisibilityMarks.empty())
        return;
    dynamic_array<int> local(kMemTempAlloc);
    for (const CollectedTrees& collected : m_CollectedTrees)
    {
        local.clear();
        for (int v = 0; v < visibleTrees.size; ++v)
        {
            const int p = visibleTrees.indices[v];
            // The last test keeps an entry from reaching past the marks.
            if (p >= collected.first && p < collected.first + collected.count && size_t(p) < m_TreeVisibilityMarks.size())
                local.push_back(p - collected.first);
        }
        if (!local.empty())
            collected.renderer->UpdateVisibleTreeWind(local.data(), int(local.size()), m_TreeVisibilityMarks.data() + collected.first);
    }
}

void TerrainManager::ShiftLightmapIndices(int firstStatic, int staticDelta, int firstDynamic, int dynamicDelta)
{
    // Static and dynamic indices are shifted independently, each with its own start and delta.
    // With firstStatic 4 and staticDelta -2, index 5 becomes 3 and index 1 is left alone.
    for (Terrain* terrain : m_ActiveTerrains)
    {
        const LightmapIndices indices = terrain->GetLightmapIndices();
        LightmapIndices moved;
        moved.Set(ShiftTerrainLightmapIndex(indices.GetStatic(), firstStatic, staticDelta),
                  ShiftTerrainLightmapIndex(indices.GetDynamic(), firstDynamic, dynamicDelta));
        terrain->SetLightmapIndices(moved);
    }
}

void TerrainManager::OffsetSceneTerrainLightmapIndices(AwakeFromLoadQueue& loaded, int staticDelta, int dynamicDelta)
{
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        for (const AwakeFromLoadQueue::Item& item : loaded.GetItems(bucket))
        {
            // Touches only terrains in the load queue, leaving those already in use as they are.
            // Starting at 0 means every index that is not reserved moves: with staticDelta 3, a
            // loaded index 0 becomes 3.
            if (!Object::IsDerivedFromClassID(item.classID, CLASS_ID(Terrain)))
                continue;
            auto* terrain = dynamic_cast<Terrain*>(Object::IDToPointer(item.instanceID));
            if (terrain == nullptr)
                continue;
            const LightmapIndices indices = terrain->GetLightmapIndices();
            LightmapIndices moved;
            moved.Set(ShiftTerrainLightmapIndex(indices.GetStatic(), 0, staticDelta),
                      ShiftTerrainLightmapIndex(indices.GetDynamic(), 0, dynamicDelta));
            terrain->SetLightmapIndices(moved);
        }
}

Velka::GameObject* TerrainManager::CreateTerrainGameObject(TerrainData* terrainData)
{
    // The trailing null ends the list of component names, here Transform and Terrain.
    Velka::GameObject* go = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    if (go == nullptr)
        return nullptr;
    if (Terrain* terrain = go->QueryComponent<Terrain>())
        terrain->SetTerrainData(terrainData);
    // The collider is added only when a physics module is present; without one the object still
    // works as a drawn terrain.
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->CreateTerrainCollider(*go, terrainData);
    return go;
}

void TerrainManager::ReregisterTerrains()
{
    // Re-registration changes the list it walks.
    const std::vector<Terrain*> terrains(m_ActiveTerrains.begin(), m_ActiveTerrains.end());
    for (Terrain* terrain : terrains)
    {
        TerrainData* data = terrain->GetTerrainData();
        // Only a terrain whose data does not yet count its game object among its users is
        // registered again; the others keep their registration untouched.
        if (data == nullptr || data->HasUser(terrain->GetGameObjectPtr()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}
