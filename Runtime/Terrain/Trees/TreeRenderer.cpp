/*
 * Draws a terrain's trees in three forms: placed mesh renderers near the camera, billboard meshes
 * built per cell farther out, and scene nodes with their own LOD groups for LOD-group prototypes.
 * Render drives a frame: it remakes or refreshes the renderers, culls the cell tree into near
 * trees and billboard cells, then sets the near trees' shader properties and outputs the
 * billboards. CollectSceneNodes then hands out the near mesh trees followed by the LOD nodes, and
 * UpdateVisibleTreeWind reads its indices in that same order. Renderers live in an arena and are
 * found through m_InstanceMap, whose entries index a node array with a bounds array kept in step.
 * A change of prototype kind is put off by a flag that the next Render takes.
 */
#include "Runtime/Terrain/Trees/TreeRenderer.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/ImposterRenderTexture.h"
#include "Runtime/Terrain/Trees/TreeShaderProperties.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{

// Gives null both without a script mapper and when no shader of that name is found, so the
// constructor tests one result for either case.
Shader* FindTreeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(VelkaStr(name)) : nullptr;
}
} // namespace

TreeRenderer::TreeRenderer(TreeDatabase& trees, const Vector3f& terrainPosition)
{
    // Kept so that Render can tell when the active colour space has changed and the cells'
    // billboard meshes must be dropped.
    m_ColorSpace = GetActiveColorSpace();
    bool renderable = false;
    for (const TreeDatabase::Prototype& p : trees.GetPrototypes())
        renderable = renderable || p.kind != TreeDatabase::kPrototypeNotRenderable;
    // Returning before m_Trees is set makes this an idle renderer: Render, AddTreeInstance,
    // UpdateTreeInstance and CreateInstanceRenderers all return early when it is null.
    if (!renderable)
        return;
    m_Trees = &trees;
    m_TerrainPosition = terrainPosition;
    if (const TerrainData* data = trees.GetTerrainData())
        m_TerrainSize = data->GetHeightmap().GetSize();
    m_Imposter = std::make_unique<ImposterRenderTexture>(trees);
    // Remembers whether render textures were enabled when the imposter was made; Render compares
    // against this and makes a new imposter when it changes.
    m_ImposterRenderTextures = RenderTexture::IsEnabled();

    Shader* shader = FindTreeShader("Hidden/TerrainEngine/BillboardTree");
    if (shader == nullptr)
    {
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        shader = FindTreeShader("Diffuse");
    }
    // Without either shader there is nothing to draw billboards with: none
    // are drawn, rather than with a material of no shader.
    if (shader != nullptr)
    {
        m_BillboardMaterial = Velka::Material::CreateMaterial(shader, kTreeBillboardHideFlags);
        SetImposterTexture();
    }
    if (!trees.GetTreePrototypes().empty())
        m_Root = BuildCellTree(trees, m_TerrainPosition, m_TerrainSize, kTreeCellLimit);
    // Needs m_Trees, the terrain position and the terrain size, all set above, because each
    // renderer is placed in the world as it is made.
    CreateInstanceRenderers();
}

TreeRenderer::~TreeRenderer()
{
    // The renderers go first, while the managers they registered with can still be told. The
    // cells' meshes are then deleted through m_BillboardCells, which holds plain pointers to
    // cells, so this has to come before m_Root is deleted.
    DeleteInstanceRenderers();
    DeleteCellBillboardMeshes(m_BillboardCells);
    if (m_NearBillboardMesh != nullptr)
        DestroySingleObject(m_NearBillboardMesh);
    if (m_BillboardMaterial != nullptr)
        DestroySingleObject(m_BillboardMaterial);
    delete m_Root;
}

namespace
{
// Looks an id up as an object and checks its class before the cast. An id that names an object of
// another class gives null, just like one that names nothing.
template<class T>
T* Resolve(int id)
{
    Object* object = PPtr<Object>(id);
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// Null for a prototype of another kind and also for a LOD group that no longer resolves. In the
// second case the tree falls through to the mesh path, where MeshOfTree turns it down for its
// kind, so it ends up without a renderer.
LODGroup* GroupOf(const TreeDatabase::Prototype& p)
{
    return p.kind == TreeDatabase::kPrototypeLODGroup ? Resolve<LODGroup>(p.lodGroup) : nullptr;
}

// The prototype's billboard renderer when it and its asset resolve.
BillboardRenderer* BillboardOf(const TreeDatabase::Prototype& p)
{
    BillboardRenderer* renderer = Resolve<BillboardRenderer>(p.billboardRenderer);
    if (renderer == nullptr)
        return nullptr;
    const BillboardAsset* asset = renderer->GetBillboard();
    return asset != nullptr ? renderer : nullptr;
}

// Runs the destructor without freeing memory, since the renderers are built by placement new in
// m_Arena. R has to be the type that was built there.
template<class R>
void DestroyInPlace(BaseRenderer* renderer)
{
    static_cast<R*>(renderer)->~R();
}
} // namespace

// Makes one cache per prototype at the same index, so a tree's index serves for both arrays. A
// LOD-group prototype whose group does not resolve keeps an empty cache.
void TreeRenderer::BuildPrototypeCaches()
{
    m_PrototypeCaches.clear();
    m_PrototypeCaches.resize(m_Trees->GetPrototypes().size());
    for (size_t k = 0; k < m_PrototypeCaches.size(); ++k)
    {
        const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[k];
        TreePrototypeCache& cache = m_PrototypeCaches[k];
        if (const LODGroup* group = GroupOf(p))
        {
            BuildTreeLODParts(*group, cache.parts);
            cache.windAsset = FindTreeWindAsset(*group);
            // The id is kept beside the resolved pointer so that RefreshWindAssets can resolve it
            // again and notice when the object behind it has changed.
            cache.resolvedWindAsset = PPtr<SpeedTreeWindAsset>(cache.windAsset);
            cache.windLookedUp = true;
        }
        else if (p.kind == TreeDatabase::kPrototypeMesh)
        {
            cache.mesh = p.mesh;
            cache.resolvedMesh = PPtr<Mesh>(p.mesh);
        }
    }
}

// Builds all per-instance state from the database. The prototype caches, the billboard assets and
// the LOD manager come before the loop over the trees because CreateLODTreeRenderers reads all
// three.
void TreeRenderer::CreateInstanceRenderers()
{
    if (m_Trees == nullptr)
        return;
    const size_t count = m_Trees->GetInstances().size();
    m_InstanceMap.clear();
    // -1 means the tree has no renderer. Other values index m_MeshTreeNodes or m_LODTreeNodes,
    // depending on the kind stored in m_InstanceKind.
    m_InstanceMap.resize_initialized(count, -1);
    m_InstanceKind.clear();
    m_InstanceKind.resize_initialized(count, 0);
    BuildPrototypeCaches();
    for (const TreeDatabase::Prototype& p : m_Trees->GetPrototypes())
        if (BillboardRenderer* renderer = BillboardOf(p))
        {
            // Registers the asset once per prototype that has a billboard, and
            // DeleteInstanceRenderers releases once per entry, so the two stay balanced even when
            // prototypes share an asset. With a shared asset, the trees attach to the first
            // matching entry.
            BillboardBatchManager& batches = GetBillboardBatchManager();
            TreeBillboardAssetEntry entry;
            entry.asset = renderer->GetBillboard().GetInstanceID();
            entry.batchIndex = batches.AddBillboardAsset(renderer->GetBillboard());
            const Velka::Material* material = entry.batchIndex >= 0 ? batches.GetTerrainMaterial(entry.batchIndex) : nullptr;
            // 0 stands for no material yet. Such billboards are created but skipped, and
            // PrepareCamera enables them once the batch manager has a material.
            entry.material = material != nullptr ? material->GetInstanceID() : 0;
            m_BillboardAssets.push_back(std::move(entry));
        }
    m_LODManager = std::make_unique<LODGroupManager>();
    for (size_t i = 0; i < count; ++i)
    {
        const TreeInstance& tree = m_Trees->GetInstances()[i];
        const auto& prototypes = m_Trees->GetPrototypes();
        if (size_t(tree.index) < prototypes.size() && GroupOf(prototypes[size_t(tree.index)]) != nullptr)
            CreateLODTreeRenderers(int(i));
        else
            CreateMeshTreeRenderer(int(i));
    }
}

// Undoes CreateInstanceRenderers. Destructors run while the node arrays still hold the pointers,
// and the arrays are swapped with empty temporaries so that their storage goes too.
void TreeRenderer::DeleteInstanceRenderers()
{
    dynamic_array<int>(kMemTerrain).swap(m_InstanceMap);
    dynamic_array<uint8_t>(kMemTerrain).swap(m_InstanceKind);
    for (const SceneNode& node : m_MeshTreeNodes)
        DestroyInPlace<TreeMeshIntermediateRenderer>(node.renderer);
    dynamic_array<SceneNode>(kMemTerrain).swap(m_MeshTreeNodes);
    dynamic_array<AABB>(kMemTerrain).swap(m_MeshTreeBounds);
    m_NearMeshTrees.clear();
    for (size_t j = 0; j < m_LODTreeNodes.size(); ++j)
    {
        // The nodes hold base pointers, so this flag, kept at the same index, decides which type
        // is destroyed.
        if (m_LODTreeIsBillboard[j])
            DestroyInPlace<TreeBillboardIntermediateRenderer>(m_LODTreeNodes[j].renderer);
        else
            DestroyInPlace<TreeLODIntermediateRenderer>(m_LODTreeNodes[j].renderer);
    }
    dynamic_array<SceneNode>(kMemTerrain).swap(m_LODTreeNodes);
    dynamic_array<AABB>(kMemTerrain).swap(m_LODTreeBounds);
    dynamic_array<uint8_t>(kMemTerrain).swap(m_LODTreeIsBillboard);
    m_LODManager.reset();
    // Uses the pointer form because the manager may be gone by now, in which case there is nothing
    // to release to. Entries with a negative batch index were never registered and are passed
    // over.
    if (BillboardBatchManager* batches = GetBillboardBatchManagerPtr())
        for (const TreeBillboardAssetEntry& entry : m_BillboardAssets)
            if (entry.batchIndex >= 0)
                batches->ReleaseBillboardAsset(entry.batchIndex);
    m_BillboardAssets.clear();
    SpeedTreeWindManager* winds = GetSpeedTreeWindManager();
    for (TreeWindInstance& wind : m_WindInstances)
        if (winds != nullptr)
            winds->ReleaseWind(wind.handle);
    m_WindInstances.clear();
    m_PrototypeCaches.clear();
    // Last, because the destructors above run on objects that lie in this storage.
    m_Arena.Reset();
}

namespace
{
// The mesh of a tree, or null when its index is out of range, its prototype is not a mesh or the
// mesh is gone. The cast to size_t turns a negative index into a huge one, so one comparison
// covers both ends.
Mesh* MeshOfTree(const TreeDatabase& trees, const TreeInstance& tree)
{
    const auto& prototypes = trees.GetPrototypes();
    if (size_t(tree.index) >= prototypes.size())
        return nullptr;
    const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
    // A mesh destroyed since the prototypes were built leaves the tree out.
    return p.kind == TreeDatabase::kPrototypeMesh ? dynamic_cast<Mesh*>(Object::IDToPointer(p.mesh)) : nullptr;
}

bool TreeHidden(const TreeInstance& tree) { return tree.widthScale == 0 || tree.heightScale == 0; }
} // namespace

// Builds a mesh tree's renderer in storage the caller supplies. On null nothing has been
// constructed at place, which UpdateTreeInstance relies on when it fills the same storage with an
// empty renderer.
TreeMeshIntermediateRenderer* TreeRenderer::MakeMeshTreeRenderer(int instance, void* place)
{
    const TreeInstance& tree = m_Trees->GetInstances()[size_t(instance)];
    Mesh* mesh = MeshOfTree(*m_Trees, tree);
    if (mesh == nullptr)
        return nullptr;
    const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[size_t(tree.index)];
    const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    // The box is relative to the tree's position. With a centre of (0, 5, 0), an extent of (2, 5,
    // 2), a width scale of 1.5 and a height scale of 2, it becomes centre (0, 10, 0) and extent
    // (3, 10, 3).
    const AABB local(Scale(p.bounds.GetCenter(), s), Scale(p.bounds.GetExtent(), s));
    Matrix4x4f matrix;
    // The matrix carries position alone; the tree's scale reaches the shader through the property
    // block that SetNearTreeProperties fills.
    matrix.SetTranslate(w);
    auto* renderer = new (place) TreeMeshIntermediateRenderer(instance, mesh, p.materials, matrix, local);
    // A negative m_Layer counts as layer 0 here. Near trees get the frame's real layer later, in
    // SetNearTreeProperties.
    renderer->SetRenderLayer(std::max(m_Layer, 0));
    const TreeLightProbeChoice probe = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                            m_FirstLightProbe, m_LightProbeCount, instance);
    renderer->SetLightProbe(probe.mode, probe.index);
    return renderer;
}

void TreeRenderer::CreateMeshTreeRenderer(int instance)
{
    // Tested before allocating, so a tree without a mesh takes no arena storage and keeps -1 in
    // the map. It also means that MakeMeshTreeRenderer below does not return null.
    if (MeshOfTree(*m_Trees, m_Trees->GetInstances()[size_t(instance)]) == nullptr)
        return;
    void* place = m_Arena.Allocate(sizeof(TreeMeshIntermediateRenderer), alignof(TreeMeshIntermediateRenderer));
    if (place == nullptr)
        return;
    TreeMeshIntermediateRenderer* renderer = MakeMeshTreeRenderer(instance, place);
    // The size before the push is the index the new node will get. The node and its bounds are
    // pushed together so that one index fits both arrays.
    m_InstanceMap[size_t(instance)] = int(m_MeshTreeNodes.size());
    m_InstanceKind[size_t(instance)] = uint8_t(TreeDatabase::kPrototypeMesh);
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(std::max(m_Layer, 0));
    // A tree scaled to nothing keeps its renderer, never drawn.
    node.pendingRemoval = TreeHidden(m_Trees->GetInstances()[size_t(instance)]);
    m_MeshTreeNodes.push_back(node);
    m_MeshTreeBounds.push_back(renderer->GetCachedWorldAABB());
}

// Adds the wind record that all renderers of one LOD tree share and returns its index. Renderers
// keep the index rather than a pointer because m_WindInstances may move its elements as it grows.
int TreeRenderer::MakeWindInstance(int instance, const LODGroup& group, bool billboard)
{
    const TreeInstance& tree = m_Trees->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[size_t(tree.index)];
    const TreePrototypeCache& cache = m_PrototypeCaches[size_t(tree.index)];
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
    TreeWindInstance wind;
    wind.prototype = uint16_t(tree.index);
    wind.bounds = AABB(w + Scale(p.bounds.GetCenter(), s), Scale(p.bounds.GetExtent(), s));
    wind.asset = cache.resolvedWindAsset;
    // A block for the mesh parts is needed only if a LOD is left beside the billboard, which takes
    // the last one. One LOD with a billboard gives 1 + 0, so no block; one LOD without gives 1 + 1
    // = 2, so a block; three with a billboard give 3, so a block.
    if (group.GetLODCount() + (p.billboardRenderer == 0 ? 1 : 0) > 1)
    {
        wind.lodBlock = std::make_unique<MaterialPropertyBlock>(kMemTerrain);
        SetupWindPropertyBlockLayout(*wind.lodBlock, false);
    }
    if (billboard)
    {
        wind.billboardBlock = std::make_unique<MaterialPropertyBlock>(kMemTerrain);
        SetupWindPropertyBlockLayout(*wind.billboardBlock, true);
    }
    m_WindInstances.push_back(std::move(wind));
    return int(m_WindInstances.size()) - 1;
}

// Creates a node for each part of the tree's LOD group and then one for its billboard, if it has
// one. The nodes of a tree lie side by side with the billboard last, and UpdateLODTreeInstance
// depends on that run being unbroken.
void TreeRenderer::CreateLODTreeRenderers(int instance)
{
    const TreeInstance& tree = m_Trees->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[size_t(tree.index)];
    const LODGroup* group = GroupOf(p);
    if (group == nullptr || m_LODManager == nullptr || size_t(tree.index) >= m_PrototypeCaches.size())
        return;
    const TreePrototypeCache& cache = m_PrototypeCaches[size_t(tree.index)];
    // Points at the first node the tree is about to get. If no node is made, the entry points at
    // whatever follows, and UpdateLODTreeInstance finds another tree's instance index there and
    // stops.
    m_InstanceMap[size_t(instance)] = int(m_LODTreeNodes.size());
    m_InstanceKind[size_t(instance)] = uint8_t(TreeDatabase::kPrototypeLODGroup);
    const bool hidden = TreeHidden(tree);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    BillboardRenderer* billboard = BillboardOf(p);
    // One wind record per tree, or -1 when the prototype has no wind asset.
    const int windIndex = cache.windAsset != 0 ? MakeWindInstance(instance, *group, billboard != nullptr) : -1;
    const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
    // Each tree has one group in this renderer's own LOD manager, not in the global one, and all
    // its nodes refer to it by this index.
    const int groupIndex = m_LODManager->AddLODGroup(nullptr, group->Describe(), w,
                                                     TreeLODGroupSize(group->GetSize(), p.scale, tree.widthScale, tree.heightScale));
    Matrix4x4f instanceMatrix;
    p.GetInstanceMatrix(instanceMatrix, w, tree);
    const int layer = std::max(m_Layer, 0);
    // Pushes to the three LOD arrays together; their indices must always agree, since the
    // billboard flag decides how a node's renderer is cast.
    auto addNode = [&](BaseRenderer* renderer, const AABB& bounds, uint32_t mask, bool disabled, bool isBillboard) {
        SceneNode node;
        node.renderer = renderer;
        node.layer = uint32_t(layer);
        node.lodGroupIndex = uint16_t(groupIndex);
        node.lodIndexMask = mask;
        node.lodDataIndex = uint16_t(m_LODDataIndex);
        // Scene nodes have no disabled field: culling skips these.
        node.pendingRemoval = disabled;
        m_LODTreeNodes.push_back(node);
        m_LODTreeBounds.push_back(bounds);
        m_LODTreeIsBillboard.push_back(isBillboard ? 1 : 0);
    };
    for (const TreeLODPart& part : cache.parts)
    {
        // The part holds an id, so a source renderer that has since been destroyed just leaves its
        // part out.
        const MeshRenderer* prefab = Resolve<MeshRenderer>(part.renderer);
        if (prefab == nullptr)
            continue;
        void* place = m_Arena.Allocate(sizeof(TreeLODIntermediateRenderer), alignof(TreeLODIntermediateRenderer));
        if (place == nullptr)
            continue;
        auto* renderer = new (place) TreeLODIntermediateRenderer(instance, *prefab, instanceMatrix * part.localMatrix, windIndex);
        // Kept so that UpdateLODTreeInstance can place the part again from a new instance matrix
        // without going back to the prototype's parts.
        renderer->SetPartMatrix(part.localMatrix);
        renderer->SetRenderLayer(layer);
        const TreeLightProbeChoice probe = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                                m_FirstLightProbe, m_LightProbeCount, instance);
        renderer->SetLightProbe(probe.mode, probe.index);
        addNode(renderer, renderer->GetCachedWorldAABB(), part.lodMask, hidden, false);
    }
    if (billboard == nullptr)
        return;
    const int assetID = billboard->GetBillboard().GetInstanceID();
    TreeBillboardAssetEntry* entry = nullptr;
    for (TreeBillboardAssetEntry& e : m_BillboardAssets)
        if (e.asset == assetID)
        {
            entry = &e;
            break;
        }
    // Without an entry there is no batch index to draw with, so the tree keeps its mesh parts and
    // gets no billboard.
    if (entry == nullptr)
        return;
    void* place = m_Arena.Allocate(sizeof(TreeBillboardIntermediateRenderer), alignof(TreeBillboardIntermediateRenderer));
    if (place == nullptr)
        return;
    auto* renderer = new (place) TreeBillboardIntermediateRenderer(
        instance, windIndex, entry->batchIndex, billboard->GetLightProbeMode() == kLightProbeUsageBlendProbes, p.scale.x * tree.widthScale,
        p.scale.y * tree.heightScale, tree.rotation);
    // The billboard's matrix only moves it to the tree; its width, height and rotation were passed
    // to the constructor.
    Matrix4x4f translation;
    translation.SetTranslate(w);
    renderer->Initialize(translation, AABB(Scale(p.bounds.GetCenter(), s), Scale(p.bounds.GetExtent(), s)), PPtr<Velka::Material>(), layer,
                         kShadowCastingOff, false);
    renderer->SetRenderLayer(layer);
    Velka::Material* material = Resolve<Velka::Material>(entry->material);
    renderer->SetBillboardData(material);
    const TreeLightProbeChoice probe = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                            m_FirstLightProbe, m_LightProbeCount, instance);
    renderer->SetLightProbe(probe.mode, probe.index);
    // Taken before addNode pushes, so it is the index of the node about to be added. PrepareCamera
    // uses this list to reach the billboards of an asset whose material has changed.
    entry->nodes.push_back(int(m_LODTreeNodes.size()));
    // The billboard stands in the group's last LOD: four LODs give 1 << 3 = 8. A group without
    // LODs is held at shift 0, so the mask is 1. Without a material the node starts out skipped.
    addNode(renderer, renderer->GetCachedWorldAABB(), 1u << uint32_t(std::max(group->GetLODCount() - 1, 0)), material == nullptr || hidden,
            true);
}

// Applies a changed position or scale to an existing LOD tree without making new renderers. It
// walks from the tree's first node until a node belongs to another instance.
void TreeRenderer::UpdateLODTreeInstance(int instance, int firstNode)
{
    const TreeInstance& tree = m_Trees->GetInstances()[size_t(instance)];
    const TreeDatabase::Prototype& p = m_Trees->GetPrototypes()[size_t(tree.index)];
    const LODGroup* group = GroupOf(p);
    if (group == nullptr || m_LODManager == nullptr || size_t(firstNode) >= m_LODTreeNodes.size())
        return;
    const bool hidden = TreeHidden(tree);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
    const AABB scaled(Scale(p.bounds.GetCenter(), s), Scale(p.bounds.GetExtent(), s));
    Matrix4x4f instanceMatrix;
    p.GetInstanceMatrix(instanceMatrix, w, tree);
    Matrix4x4f translation;
    translation.SetTranslate(w);
    // The wind bounds and the LOD group belong to the whole tree, so they are updated once, at the
    // first node of the run.
    bool first = true;
    for (size_t j = size_t(firstNode); j < m_LODTreeNodes.size(); ++j)
    {
        SceneNode& node = m_LODTreeNodes[j];
        if (m_LODTreeIsBillboard[j])
        {
            auto* renderer = static_cast<TreeBillboardIntermediateRenderer*>(node.renderer);
            if (renderer->GetInstanceIndex() != instance)
                break;
            if (first && renderer->GetWindIndex() >= 0)
                m_WindInstances[size_t(renderer->GetWindIndex())].bounds = AABB(w + scaled.GetCenter(), scaled.GetExtent());
            // Initialised again with the material and layer it already has, so that just the
            // placement and the bounds change.
            renderer->Initialize(translation, scaled, renderer->GetMaterial(0), renderer->GetLayer(), kShadowCastingOff, false);
            renderer->SetSize(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale);
            // A billboard needs a material as well as a non-zero scale to be drawn; the same rule
            // holds in PrepareCamera.
            node.pendingRemoval = hidden || renderer->GetMaterial(0).GetInstanceID() == 0;
            m_LODTreeBounds[j] = renderer->GetCachedWorldAABB();
        }
        else
        {
            auto* renderer = static_cast<TreeLODIntermediateRenderer*>(node.renderer);
            if (renderer->GetInstanceIndex() != instance)
                break;
            if (first && renderer->GetWindIndex() >= 0)
                m_WindInstances[size_t(renderer->GetWindIndex())].bounds = AABB(w + scaled.GetCenter(), scaled.GetExtent());
            // Placed as at creation: the instance matrix times the part's own placement.
            renderer->SetWorldMatrix(instanceMatrix * renderer->GetPartMatrix());
            node.pendingRemoval = hidden;
            m_LODTreeBounds[j] = renderer->GetCachedWorldAABB();
        }
        // The group is updated in place and keeps its index, so the nodes' lodGroupIndex stays
        // valid.
        if (first)
            m_LODManager->UpdateLODGroupParameters(node.lodGroupIndex, nullptr, group->Describe(), w,
                                                   TreeLODGroupSize(group->GetSize(), p.scale, tree.widthScale, tree.heightScale));
        first = false;
    }
}

// Brings the LOD trees up to date for a camera: LOD settings, layer, then billboard materials. It
// changes renderers only where a value differs from the one remembered, so an unchanged frame
// costs little.
void TreeRenderer::PrepareCamera(int layer)
{
    if (m_LODManager == nullptr)
        return;
    // The trees use their own LOD manager, so the global bias, maximum level and fade duration are
    // copied over on each call; otherwise trees would ignore changes to them.
    if (const LODGroupManager* global = GetLODGroupManagerPtr())
    {
        m_LODManager->SetLODBias(global->GetLODBias());
        m_LODManager->SetMaximumLODLevel(global->GetMaximumLODLevel());
        m_LODManager->SetCrossFadeAnimationDuration(global->GetCrossFadeAnimationDuration());
    }
    if (layer != m_LODLayer)
    {
        m_LODLayer = layer;
        for (size_t j = 0; j < m_LODTreeNodes.size(); ++j)
        {
            m_LODTreeNodes[j].layer = uint32_t(layer);
            if (m_LODTreeIsBillboard[j])
                static_cast<TreeBillboardIntermediateRenderer*>(m_LODTreeNodes[j].renderer)->SetRenderLayer(layer);
            else
                static_cast<TreeLODIntermediateRenderer*>(m_LODTreeNodes[j].renderer)->SetRenderLayer(layer);
        }
    }
    BillboardBatchManager* batches = GetBillboardBatchManagerPtr();
    for (TreeBillboardAssetEntry& entry : m_BillboardAssets)
    {
        // The material is asked for anew each time, since the batch manager may have made,
        // replaced or dropped it since the last camera.
        Velka::Material* material = batches != nullptr && entry.batchIndex >= 0 ? batches->GetTerrainMaterial(entry.batchIndex) : nullptr;
        const int id = material != nullptr ? material->GetInstanceID() : 0;
        if (id == entry.material)
            continue;
        entry.material = id;
        for (int j : entry.nodes)
        {
            auto* renderer = static_cast<TreeBillboardIntermediateRenderer*>(m_LODTreeNodes[size_t(j)].renderer);
            renderer->SetBillboardData(material);
            const TreeInstance& tree = m_Trees->GetInstances()[size_t(renderer->GetInstanceIndex())];
            // A billboard that was skipped for want of a material comes back here, unless its tree
            // is scaled to nothing.
            m_LODTreeNodes[size_t(j)].pendingRemoval = !(material != nullptr && tree.widthScale != 0 && tree.heightScale != 0);
        }
    }
}

// Resolves the wind asset ids again and compares them with the cached pointers. GetWindProperties
// dereferences wind.asset, so a pointer to a destroyed or reloaded asset must not outlive this
// call.
void TreeRenderer::RefreshWindAssets()
{
    if (m_PrototypeCaches.empty())
        return;
    bool changed = false;
    for (TreePrototypeCache& cache : m_PrototypeCaches)
    {
        SpeedTreeWindAsset* asset = PPtr<SpeedTreeWindAsset>(cache.windAsset);
        changed = changed || asset != cache.resolvedWindAsset;
        cache.resolvedWindAsset = asset;
    }
    // The wind records are walked only when some asset changed; their prototype index leads back
    // to the cache.
    if (changed)
        for (TreeWindInstance& wind : m_WindInstances)
            wind.asset = m_PrototypeCaches[wind.prototype].resolvedWindAsset;
}

// Does for meshes what RefreshWindAssets does for wind: when an id now resolves to another object
// or to none, the mesh trees are given the new pointer.
void TreeRenderer::RefreshPrototypeMeshes()
{
    bool changed = false;
    for (TreePrototypeCache& cache : m_PrototypeCaches)
    {
        Mesh* mesh = cache.mesh != 0 ? static_cast<Mesh*>(PPtr<Mesh>(cache.mesh)) : nullptr;
        changed = changed || mesh != cache.resolvedMesh;
        cache.resolvedMesh = mesh;
    }
    if (!changed)
        return;
    const auto& instances = m_Trees->GetInstances();
    for (const SceneNode& node : m_MeshTreeNodes)
    {
        auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        const size_t instance = size_t(renderer->GetInstanceIndex());
        // An instance beyond the database gets the cache count as its prototype, an index that is
        // out of range by design, so the next line hands the renderer a null mesh.
        const size_t prototype = instance < instances.size() ? size_t(instances[instance].index) : m_PrototypeCaches.size();
        renderer->SetTreeMesh(prototype < m_PrototypeCaches.size() ? m_PrototypeCaches[prototype].resolvedMesh : nullptr);
    }
}

// Evaluates a tree's wind at the first request after CollectSceneNodes and answers later requests
// from the record. An unknown index or a missing asset gives the default result.
TreeWindProperties TreeRenderer::GetWindProperties(int windIndex, bool billboard)
{
    TreeWindProperties result;
    if (windIndex < 0 || size_t(windIndex) >= m_WindInstances.size())
        return result;
    TreeWindInstance& wind = m_WindInstances[size_t(windIndex)];
    if (wind.asset == nullptr)
        return result;
    if ((wind.flags & TreeWindInstance::kEvaluated) == 0)
    {
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const SpeedTreeWind* found = manager != nullptr ? manager->UpdateWind(wind.state, wind.handle, wind.bounds, *wind.asset) : nullptr;
        // kHasWind is set only if a wind was found, while kEvaluated is set either way, so a tree
        // without wind is not looked up again before the next collection.
        if (found != nullptr)
            wind.flags |= TreeWindInstance::kHasWind;
        wind.flags |= TreeWindInstance::kEvaluated;
        // Both blocks are filled in the one evaluation, so it does not matter whether a mesh part
        // or the billboard asks first.
        if (wind.lodBlock)
            SetSpeedTreeWindProperties(*wind.lodBlock, true, false, found, wind.state);
        if (wind.billboardBlock)
            SetSpeedTreeWindProperties(*wind.billboardBlock, true, true, found, wind.state);
    }
    result.block = billboard ? wind.billboardBlock.get() : wind.lodBlock.get();
    result.hasWind = (wind.flags & TreeWindInstance::kHasWind) != 0;
    result.value = wind.state.clocks[0];
    return result;
}

// Updates the wind of the visible LOD nodes. Indices count from the first node CollectSceneNodes
// added, and done needs one entry for each of those nodes; passing the same array again keeps a
// node from being updated twice.
void TreeRenderer::UpdateVisibleTreeWind(const int* visible, int count, uint8_t* done)
{
    for (int v = 0; v < count; ++v)
    {
        const int p = visible[v];
        if (p < 0 || done[p] != 0)
            continue;
        done[p] = 1;
        // Near mesh trees come first in the collected list and take their wind in
        // SetNearTreeProperties. With 3 of them, visible index 5 is LOD node 5 - 3 = 2.
        if (size_t(p) < m_CollectedMeshTrees)
            continue;
        const size_t j = size_t(p) - m_CollectedMeshTrees;
        if (j >= m_LODTreeNodes.size())
            continue;
        if (m_LODTreeIsBillboard[j])
            static_cast<TreeBillboardIntermediateRenderer*>(m_LODTreeNodes[j].renderer)->UpdateWind(*this);
        else
            static_cast<TreeLODIntermediateRenderer*>(m_LODTreeNodes[j].renderer)->UpdateWind(*this);
    }
}

// An empty array when the renderer has no LOD manager, as when no prototype is renderable.
LODDataArray TreeRenderer::GetCameraLODData(const void* camera, const CullingParameters& parameters, float deltaTime)
{
    return m_LODManager != nullptr ? m_LODManager->GetCameraLODData(camera, parameters, deltaTime) : LODDataArray();
}

// Brings one tree in line with its changed database entry. The cells are always rebuilt; the
// renderers are then updated in place, or left for the next Render if the tree's kind has changed.
void TreeRenderer::UpdateTreeInstance(int instance)
{
    if (m_Trees == nullptr || instance < 0 || size_t(instance) >= m_InstanceMap.size() ||
        size_t(instance) >= m_Trees->GetInstances().size())
        return;
    // The cells hold the instance's position, scale and colour in their
    // bounds and billboard meshes.
    RebuildCells();
    const int index = m_InstanceMap[size_t(instance)];
    // A tree without a renderer still counted in the cells, so this return comes after they were
    // rebuilt.
    if (index < 0)
        return;
    const TreeInstance& changed = m_Trees->GetInstances()[size_t(instance)];
    const auto& prototypes = m_Trees->GetPrototypes();
    const int kind = size_t(changed.index) < prototypes.size() ? prototypes[size_t(changed.index)].kind : 0;
    // The map entry indexes the node array of the old kind, so it must not be used with the new
    // one.
    if (kind != m_InstanceKind[size_t(instance)])
    {
        // Now of another kind: its renderers are made anew at the next frame.
        RebuildCellTree(kTreeCellLimit);
        return;
    }
    if (kind == TreeDatabase::kPrototypeLODGroup)
    {
        UpdateLODTreeInstance(instance, index);
        return;
    }
    SceneNode& node = m_MeshTreeNodes[size_t(index)];
    auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
    // The renderer is destroyed and rebuilt in the same arena storage, so the pointer in its scene
    // node stays valid and the arena does not grow with each edit.
    void* place = renderer;
    renderer->~TreeMeshIntermediateRenderer();
    renderer = MakeMeshTreeRenderer(instance, place);
    // Something must be constructed here even when the mesh is gone: DeleteInstanceRenderers later
    // runs the destructor for every mesh node.
    if (renderer == nullptr)
    {
        // Now of another kind or without its mesh: the storage keeps an
        // empty renderer that culling skips.
        renderer = new (place) TreeMeshIntermediateRenderer(instance, nullptr, dynamic_array<Velka::Material*>(kMemTempAlloc),
                                                            Matrix4x4f::CreateIdentity(), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        node.pendingRemoval = true;
    }
    else
        node.pendingRemoval = TreeHidden(m_Trees->GetInstances()[size_t(instance)]);
    m_MeshTreeBounds[size_t(index)] = renderer->GetCachedWorldAABB();
}

// Replaces the cell tree but leaves the renderers and the rebuild flag alone. The lists that came
// from the old cells are emptied first and stay empty until the next Render culls again.
void TreeRenderer::RebuildCells()
{
    m_NearMeshTrees.clear();
    m_BillboardCells.clear();
    delete m_Root;
    m_Root = BuildCellTree(*m_Trees, m_TerrainPosition, m_TerrainSize, kTreeCellLimit);
}

// Chooses the light probe again for each renderer when the range moves. The choice takes the
// instance index, so the parts and the billboard of one tree are all asked with the same number.
void TreeRenderer::SetLightProbeRange(int firstProbe, int probeCount)
{
    if (firstProbe == m_FirstLightProbe && probeCount == m_LightProbeCount)
        return;
    m_FirstLightProbe = firstProbe;
    m_LightProbeCount = probeCount;
    for (const SceneNode& node : m_MeshTreeNodes)
    {
        auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        const TreeLightProbeChoice choice = ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(),
                                                                 firstProbe, probeCount, renderer->GetInstanceIndex());
        renderer->SetLightProbe(choice.mode, choice.index);
    }
    for (size_t j = 0; j < m_LODTreeNodes.size(); ++j)
    {
        BaseRenderer* renderer = m_LODTreeNodes[j].renderer;
        const int instance = m_LODTreeIsBillboard[j] ? static_cast<TreeBillboardIntermediateRenderer*>(renderer)->GetInstanceIndex()
                                                     : static_cast<TreeLODIntermediateRenderer*>(renderer)->GetInstanceIndex();
        const TreeLightProbeChoice choice =
            ChooseTreeLightProbe(renderer->GetLightProbeMode(), renderer->GetSpecifiedLightProbeIndex(), firstProbe, probeCount, instance);
        if (m_LODTreeIsBillboard[j])
            static_cast<TreeBillboardIntermediateRenderer*>(renderer)->SetLightProbe(choice.mode, choice.index);
        else
            static_cast<TreeLODIntermediateRenderer*>(renderer)->SetLightProbe(choice.mode, choice.index);
    }
}

TreeMeshIntermediateRenderer* TreeRenderer::GetMeshTreeRenderer(int instance) const
{
    if (instance < 0 || size_t(instance) >= m_InstanceMap.size() || m_InstanceMap[size_t(instance)] < 0)
        return nullptr;
    return static_cast<TreeMeshIntermediateRenderer*>(m_MeshTreeNodes[size_t(m_InstanceMap[size_t(instance)])].renderer);
}

// Appends the near mesh trees, then all LOD nodes, and starts a new round of wind evaluation. It
// relies on the list left by the last Render.
void TreeRenderer::CollectSceneNodes(dynamic_array<SceneNode>& nodes, dynamic_array<AABB>& bounds)
{
    m_CollectedMeshTrees = 0;
    for (int i : m_NearMeshTrees)
    {
        // The map entry needs no test here, because SetNearTreeProperties has dropped the near
        // trees that have no renderer.
        const int node = m_InstanceMap[size_t(i)];
        nodes.push_back(m_MeshTreeNodes[size_t(node)]);
        bounds.push_back(m_MeshTreeBounds[size_t(node)]);
        ++m_CollectedMeshTrees;
    }
    for (size_t j = 0; j < m_LODTreeNodes.size(); ++j)
    {
        // A copy is stamped with the current LOD data index, so the stored node does not have to
        // be rewritten when that index changes.
        SceneNode node = m_LODTreeNodes[j];
        node.lodDataIndex = uint16_t(m_LODDataIndex);
        nodes.push_back(node);
        bounds.push_back(m_LODTreeBounds[j]);
    }
    // Clearing the flags makes GetWindProperties evaluate each tree again for the nodes just
    // handed out.
    for (TreeWindInstance& wind : m_WindInstances)
        wind.flags = 0;
}

// Thins the near list to the trees that are drawn as meshes and fills in their per-tree shader
// values for this camera.
void TreeRenderer::SetNearTreeProperties(const TreeCameraView& view, const TreeRenderSettings& settings, float squashFactor)
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
    const float fullSqr = m_Distances.fullBillboardDistance * m_Distances.fullBillboardDistance;
    const auto& instances = m_Trees->GetInstances();
    const auto& prototypes = m_Trees->GetPrototypes();
    size_t kept = 0;
    // Compacts the list in place; kept never passes the read position, so no unread entry is
    // overwritten. temporaryDistance is a squared distance, hence the squared limit.
    for (int i : m_NearMeshTrees)
        if (m_InstanceMap[size_t(i)] >= 0 && instances[size_t(i)].temporaryDistance < fullSqr)
            m_NearMeshTrees[kept++] = i;
    m_NearMeshTrees.resize_uninitialized(kept);
    for (int i : m_NearMeshTrees)
    {
        const TreeInstance& tree = instances[size_t(i)];
        const TreeDatabase::Prototype& p = prototypes[size_t(tree.index)];
        SceneNode& node = m_MeshTreeNodes[size_t(m_InstanceMap[size_t(i)])];
        auto* renderer = static_cast<TreeMeshIntermediateRenderer*>(node.renderer);
        // 1 for a whole mesh, falling to 0 where the billboard takes over; it drives the squash,
        // the bend and the shadows below.
        const float d = TreeMeshFade(m_Distances, tree.temporaryDistance);
        const Vector3f w = TreeInstanceWorldPosition(tree, m_TerrainPosition, m_TerrainSize);
        TreeInstanceProperties properties;
        properties.color = TreeInstanceColor(tree.color, tree.lightmapColor);
        properties.scale = Vector4f(p.scale.x * tree.widthScale, p.scale.y * tree.heightScale, p.scale.z * tree.widthScale, 1);
        // The plane faces along the camera's view, offset by half the scaled width times the
        // squash factor: a width of 4, a width scale of 1.5 and a factor of 0.5 give 4 x 1.5 x 0.5
        // x 0.5 = 1.5.
        properties.squashPlane =
            Vector4f(view.forward.x, view.forward.y, view.forward.z, p.treeWidth * tree.widthScale * 0.5f * squashFactor);
        // A fade of 0.5 gives 0.5 x 0.04 + 0.5 = 0.52. At a fade of 0 the amount is still 0.04, so
        // the mesh is never pressed completely flat.
        properties.squashAmount = TreeSquashAmount(d);
        const AABB bounds(w, Scale(p.bounds.GetExtent(), Vector3f(tree.widthScale, tree.heightScale, tree.widthScale)));
        properties.wind = settings.windAt != nullptr ? settings.windAt(bounds) : Vector4f(0, 0, 0, 0);
        // The bend shrinks with the fade, so a tree sways less as it nears its billboard: a bend
        // factor of 0.8 at a fade of 0.25 bends by 0.2.
        properties.bend = CalculateTreeBend(bounds, p.bendFactor * d, time, properties.wind);
        SetTreeInstanceBlock(renderer->GetTreeBlock(), properties);
        // Shadows are on only for an unfaded mesh; a tree within the cross-fade has them off.
        renderer->SetShadows(d >= 1.0f);
        // PrepareCamera sets the layer on the LOD trees alone, so the near mesh trees get theirs
        // here, on both the renderer and the node.
        renderer->SetRenderLayer(m_Layer);
        node.layer = uint32_t(m_Layer);
    }
}

bool TreeRenderer::ImposterActive() const
{
    return m_Imposter != nullptr && m_Imposter->GetTexture() != nullptr && RenderTexture::IsEnabled();
}

// Does nothing without a material, an imposter or a _MainTex property, as can happen with the
// fallback shader. It has to be called again whenever the imposter or its texture is replaced, or
// the material keeps the old one.
void TreeRenderer::SetImposterTexture()
{
    const Corvex::FastPropertyName mainTex("_MainTex");
    if (m_BillboardMaterial != nullptr && m_Imposter != nullptr && m_BillboardMaterial->HasProperty(mainTex))
        m_BillboardMaterial->SetTexture(mainTex, m_Imposter->GetTexture());
}

// Replaces the cells now and leaves the renderers to the next Render, which sees the flag and
// makes them all again.
void TreeRenderer::RebuildCellTree(int limit)
{
    m_NearMeshTrees.clear();
    m_Rebuild = true;
    if (m_Trees == nullptr)
        return;
    // The old cells' meshes go with them.
    m_BillboardCells.clear();
    delete m_Root;
    m_Root = BuildCellTree(*m_Trees, m_TerrainPosition, m_TerrainSize, limit);
}

// Reads and clears in one step, so one request leads to one rebuild however many calls set the
// flag before it.
bool TreeRenderer::TakeRebuildFlag()
{
    const bool rebuild = m_Rebuild;
    m_Rebuild = false;
    return rebuild;
}

// Takes in the tree last appended to the database, so it has to be called after each append; an
// earlier tree would be left with -1 in the map.
void TreeRenderer::AddTreeInstance()
{
    if (m_Trees == nullptr || m_Trees->GetInstances().empty())
        return;
    const TreeInstance& tree = m_Trees->GetInstances().back();
    const auto& prototypes = m_Trees->GetPrototypes();
    // The map keeps one entry per instance, with or without a renderer.
    m_InstanceMap.resize_initialized(m_Trees->GetInstances().size(), -1);
    m_InstanceKind.resize_initialized(m_Trees->GetInstances().size(), 0);
    if (size_t(tree.index) < prototypes.size() && GroupOf(prototypes[size_t(tree.index)]) != nullptr)
    {
        // A LOD tree is drawn through its own nodes and is not put into the cell tree here.
        CreateLODTreeRenderers(int(m_Trees->GetInstances().size()) - 1);
        return;
    }
    if (size_t(tree.index) >= prototypes.size() || prototypes[size_t(tree.index)].kind != TreeDatabase::kPrototypeMesh)
        return;
    // When there is no tree yet or the insertion fails, the cells are rebuilt from the whole
    // database, which already holds the new tree.
    if (m_Root == nullptr || !InsertIntoCellTree(m_Root, m_TerrainPosition, m_TerrainSize, kTreeCellLimit))
        RebuildCells();
    CreateMeshTreeRenderer(int(m_Trees->GetInstances().size()) - 1);
}

// Wraps a billboard mesh in a renderer and adds it to the view's output. The identity matrix means
// that the mesh's vertices are already where they are to be drawn.
void TreeRenderer::DrawBillboardMesh(Mesh& mesh, const TreeCameraView& view, int layer)
{
    auto* renderer = new MeshIntermediateRenderer;
    if (renderer == nullptr)
        return;
    renderer->Initialize(Matrix4x4f::CreateIdentity(), &mesh, mesh.GetLocalAABB(), PPtr<Velka::Material>(m_BillboardMaterial), layer,
                         kShadowCastingOn, true, 0);
    // All billboard meshes share this one block, so Render fills it with the camera's values
    // before the first call.
    renderer->SetCustomPropertiesShared(&m_BillboardBlock);
    view.output->Add(renderer);
}

// Prepares all trees for one camera. The order matters: renderers first, then distances, then the
// cull that fills the lists, then the near trees' properties and the billboards that read them.
void TreeRenderer::Render(const TreeCameraView& view, const TreeRenderSettings& settings)
{
    if (m_Trees == nullptr)
        return;
    // Freshly made renderers have just resolved their meshes and wind assets, so the refresh is
    // needed only when nothing was rebuilt.
    if (TakeRebuildFlag())
    {
        DeleteInstanceRenderers();
        CreateInstanceRenderers();
    }
    else
    {
        RefreshWindAssets();
        RefreshPrototypeMeshes();
    }
    m_Layer = settings.layer;
    PrepareCamera(settings.layer);
    Plane planes[6];
    ExtractProjectionPlanes(view.worldToClip, planes);
    // Without cells there are neither near trees nor billboards, but the LOD trees were already
    // prepared above and can still be collected.
    if (m_Root == nullptr)
    {
        m_NearMeshTrees.clear();
        return;
    }
    // Render textures that come or go need an imposter made for them.
    if (RenderTexture::IsEnabled() != m_ImposterRenderTextures)
    {
        m_ImposterRenderTextures = RenderTexture::IsEnabled();
        m_Imposter = std::make_unique<ImposterRenderTexture>(*m_Trees);
        SetImposterTexture();
    }
    const bool imposter = ImposterActive();
    m_Distances = ComputeTreeDistances(settings.treeDistance, settings.billboardDistance, settings.crossFadeLength, imposter);
    // Squared once here, so that the cull and the near trees compare squared distances without
    // taking roots.
    const float fullSqr = m_Distances.fullBillboardDistance * m_Distances.fullBillboardDistance;
    const float treeSqr = m_Distances.treeDistance * m_Distances.treeDistance;

    const int colorSpace = GetActiveColorSpace();
    // The meshes are built with source.linear below, so those made for the other colour space are
    // deleted and have to be built again.
    if (colorSpace != m_ColorSpace)
    {
        m_ColorSpace = colorSpace;
        DeleteCellBillboardMeshes(m_BillboardCells);
    }
    TreeBillboardSource source;
    source.trees = m_Trees;
    source.terrainPosition = m_TerrainPosition;
    source.terrainSize = m_TerrainSize;
    // Points into the imposter, so it is taken after the block above that may replace it.
    source.areas = m_Imposter != nullptr ? &m_Imposter->GetAreas() : nullptr;
    source.linear = colorSpace == kLinearColorSpace;

    dynamic_array<TreeCell*> previous(kMemTempAlloc);
    dynamic_array<int> nearBillboards(kMemTempAlloc);
    BeginBillboardCellFrame(m_BillboardCells, previous);
    m_NearMeshTrees.clear();
    TreeCellCull cull;
    cull.planes = planes;
    cull.camera = view.position;
    cull.fullBillboardDistanceSqr = fullSqr;
    cull.treeDistanceSqr = treeSqr;
    cull.billboards = &source;
    cull.billboardCells = &m_BillboardCells;
    cull.nearBillboards = &nearBillboards;
    cull.nearMeshTrees = &m_NearMeshTrees;
    // Fills m_BillboardCells, nearBillboards and m_NearMeshTrees, each of which was emptied or
    // started anew for this camera.
    cull.Run(m_Root);
    EndBillboardCellFrame(previous);

    SetTreeLightGlobals(GetDefaultPassContext().properties, settings.lights, settings.lightCount);

    // A true result means the texture may be another one, so it is bound to the material again.
    if (imposter && view.camera != nullptr && m_Imposter->UpdateImposters(*view.camera))
        SetImposterTexture();
    // Stays 1 without an imposter, which leaves the near trees' squash plane at half the tree's
    // width.
    float squashFactor = 1.0f;
    if (imposter)
    {
        float heightFactor = 0;
        m_Imposter->GetBillboardAngleParams(heightFactor, squashFactor);
        SetTreeBillboardCameraBlock(m_BillboardBlock, m_Imposter->GetCameraToWorld(), view.position, squashFactor, heightFactor, treeSqr);
    }
    SetNearTreeProperties(view, settings, squashFactor);
    // The near mesh trees are complete at this point, so returning here skips just the billboards.
    if (m_BillboardMaterial == nullptr || view.output == nullptr)
        return;
    for (TreeCell* cell : m_BillboardCells)
        if (cell->billboardMesh != nullptr)
            DrawBillboardMesh(*cell->billboardMesh, view, settings.layer);
    if (imposter && !nearBillboards.empty())
    {
        // Made at the first need and then refilled for each camera; the destructor deletes it.
        if (m_NearBillboardMesh == nullptr)
        {
            m_NearBillboardMesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
            m_NearBillboardMesh->Reset();
            m_NearBillboardMesh->SetHideFlags(kTreeBillboardHideFlags);
            m_NearBillboardMesh->SetVertexColorsSwizzled(gGraphicsCaps.needsToSwizzleVertexColors);
            m_NearBillboardMesh->MarkDynamic();
        }
        BuildNearBillboardMesh(*m_NearBillboardMesh, source, nearBillboards);
        DrawBillboardMesh(*m_NearBillboardMesh, view, settings.layer);
    }
}
