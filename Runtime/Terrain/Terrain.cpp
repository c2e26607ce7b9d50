/*
 * Connects a terrain component to its data, its materials and the renderers that draw it. While
 * registered it counts as a user of its terrain data and owns a set of splat materials.
 * GetRenderers keeps one renderer set per camera, built on demand and dropped when unused, or when
 * the data or position it was built from changes. Change notices arrive through
 * HandleTerrainChanged, which reloads details at once and collects the rest as flags.
 * ApplyPendingChanges later hands those flags to the renderer sets and refreshes the materials.
 */
#include "Runtime/Terrain/Terrain.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
// Hidden, never saved: hide flags 61.
constexpr int kQuadMeshHideFlags = 61;

// Without a time manager the frame is always 0, so renderer sets do not age.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// A tree index of 0 or more means that one tree changed, and the flags are then ignored. A
// negative index means a general change described by the flags. The cast is unchecked, so the
// component handed in must be a Terrain.
void HandleChangeOfTerrain(Velka::Component& component, TerrainChangedFlags flags, int treeIndex)
{
    if (treeIndex >= 0)
    {
        static_cast<Terrain&>(component).UpdateTreeInstance(treeIndex);
        return;
    }
    static_cast<Terrain&>(component).HandleTerrainChanged(flags);
}
} // namespace

// The two class callbacks install and remove the handler through which terrain data reports its
// changes.
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Terrain, &Terrain::InitializeClass, nullptr, &Terrain::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Terrain)

void TerrainRendererDeleter::operator()(TerrainRenderer* renderer) const { VELKA_DELETE(renderer, kMemTerrain); }
// The objects are created with VELKA_NEW under kMemTerrain, so they have to be released with the
// matching macro and the same label.
void DetailRendererDeleter::operator()(DetailRenderer* renderer) const { VELKA_DELETE(renderer, kMemTerrain); }
void TreeRendererDeleter::operator()(TreeRenderer* renderer) const { VELKA_DELETE(renderer, kMemTerrain); }
void SplatMaterialsDeleter::operator()(SplatMaterials* materials) const { VELKA_DELETE(materials, kMemTerrain); }

// Defaulted here, where the renderer headers are included and the types held by the set are
// complete.
TerrainRendererSet::TerrainRendererSet() = default;
TerrainRendererSet::TerrainRendererSet(TerrainRendererSet&&) noexcept = default;
TerrainRendererSet& TerrainRendererSet::operator=(TerrainRendererSet&&) noexcept = default;
TerrainRendererSet::~TerrainRendererSet() = default;

// Type 0 is the standard family and type 2 the specular one; every other value gets the diffuse
// names. That includes type 3, the custom template, for which the names serve only where the
// template's shader does not supply one.
SplatShaderNames GetTerrainShaderNames(int materialType)
{
    switch (materialType)
    {
    case 0: return {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse"};
    case 2:
        return {"Nature/Terrain/Specular", "Hidden/TerrainEngine/Splatmap/Specular-AddPass", "Hidden/TerrainEngine/Splatmap/Specular-Base"};
    default: return {"Nature/Terrain/Diffuse", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"};
    }
}

// Joins two scale-and-offset steps into one, with u applied first and s after it. The offset of u
// is therefore scaled by s as well. With s = (0.5, 0.5, 0.25, 0) and u = (0.5, 0.5, 0.5, 0.5) the
// result is scale 0.25, 0.25 and offset 0.5 * 0.5 + 0.25 = 0.5 and 0.5 * 0.5 + 0 = 0.25.
Vector4f EffectiveRealtimeScaleOffset(const Vector4f& s, const Vector4f& u)
{
    return Vector4f(s.x * u.x, s.y * u.y, u.z * s.x + s.z, u.w * s.y + s.w);
}

Terrain::Terrain(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// A terrain data's users hear of its changes through their terrain first.
void Terrain::InitializeClass() { SetTerrainChangedHandler(&HandleChangeOfTerrain); }
// Takes the handler out again, so that no notice is sent into a class that has been cleaned up.
void Terrain::CleanupClass() { SetTerrainChangedHandler(nullptr); }

Terrain::~Terrain()
{
    // Tree renderer first, then the terrain renderer, then the detail renderer:
    // the tree renderer does not exist yet.
    m_RendererSets.clear();
}

// Writes the fields directly and not through the setters, so existing renderers and materials are
// not told of the new values.
void Terrain::Reset()
{
    Super::Reset();
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_HeightmapPixelError = 5.0f;
    m_SplatMapDistance = 1000.0f;
    m_HeightmapMaximumLOD = 0;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = 0;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125f;
    m_LightmapIndices.Set(kLightmapIndexNone, kLightmapIndexNone);
    // Scale 1 and offset 0 leave lightmap coordinates unchanged.
    m_LightmapTilingOffset = m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

// The quad mesh is created by this component and belongs to it, so it is destroyed here. The
// reference is cleared too, which lets GetQuadMesh make a new one if it is asked again.
void Terrain::MainThreadCleanup()
{
    if (Mesh* mesh = m_QuadMesh)
        DestroySingleObject(mesh);
    m_QuadMesh = PPtr<Mesh>();
    Super::MainThreadCleanup();
}

TerrainData* Terrain::ResolveTerrainData() const { return m_TerrainData; }

void Terrain::CreateSplatMaterials()
{
    // A stored template counts only for material type 3. For the other types an empty reference is
    // passed, and the shaders come from the name table.
    const PPtr<Velka::Material> templateMaterial = m_MaterialType == 3 ? m_MaterialTemplate : PPtr<Velka::Material>();
    // The constructor already runs a full update, so the materials are ready on return. Any
    // previous set is destroyed by the reset.
    m_SplatMaterials.reset(VELKA_NEW(SplatMaterials, kMemTerrain)(m_TerrainData, templateMaterial, GetTerrainShaderNames(m_MaterialType),
                                                                  m_LegacySpecular, m_LegacyShininess));
}

// The materials exist only between this call and RemoveFromManager. Setters called outside that
// span just store their value, which CreateSplatMaterials picks up here.
void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(*this);
    m_Registered = true;
    CreateSplatMaterials();
    if (TerrainData* data = ResolveTerrainData())
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager. The renderers go as well, since they are rebuilt on demand by GetRenderers
// once a camera needs them.
void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = ResolveTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    m_SplatMaterials.reset();
    FlushRenderers();
}

void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data == m_TerrainData)
        return;
    if (m_Registered)
    {
        // The old data is reached through m_TerrainData, so this component must leave its user
        // list before the field is overwritten below.
        if (TerrainData* old = ResolveTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* next = data)
            next->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials)
            m_SplatMaterials->SetTerrainData(data);
    }
    m_TerrainData = data;
    // Existing renderers were built on the previous data and cannot be switched over. They are
    // dropped even when the component is not registered.
    FlushRenderers();
}

void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    // The template is passed or withheld according to the new type, so changing to or from type 3
    // also swaps the template in or out.
    if (m_SplatMaterials)
        m_SplatMaterials->SetTemplateAndShaders(m_MaterialType == 3 ? m_MaterialTemplate : PPtr<Velka::Material>(),
                                                GetTerrainShaderNames(m_MaterialType));
}

// With a type other than 3 the template is only remembered. The call below then passes the same
// empty template and names as before, and SplatMaterials returns without rebuilding.
void Terrain::SetMaterialTemplate(PPtr<Velka::Material> material)
{
    if (material == m_MaterialTemplate)
        return;
    m_MaterialTemplate = material;
    if (m_SplatMaterials)
        m_SplatMaterials->SetTemplateAndShaders(m_MaterialType == 3 ? m_MaterialTemplate : PPtr<Velka::Material>(),
                                                GetTerrainShaderNames(m_MaterialType));
}

void Terrain::SetLegacySpecular(ColorRGBA32 color)
{
    if (color == m_LegacySpecular)
        return;
    m_LegacySpecular = color;
    // Colour and shininess travel together, so the unchanged shininess is sent along.
    // SetLegacyShininess does the same the other way round.
    if (m_SplatMaterials)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    if (shininess == m_LegacyShininess)
        return;
    m_LegacyShininess = shininess;
    if (m_SplatMaterials)
        m_SplatMaterials->SetLegacySpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Clamped before the comparison, so asking for 1.5 when the density is already 1 costs no
    // reload.
    density = std::clamp(density, 0.0f, 1.0f);
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    // The density is baked into the patch meshes.
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.detailRenderer)
            set.detailRenderer->ReloadAllDetails();
}

void Terrain::SetLightmapIndices(LightmapIndices indices)
{
    if (indices == m_LightmapIndices)
        return;
    m_LightmapIndices = indices;
    PassLightmapToRenderers();
}

// An index of -1 is stored as kLightmapIndexNone. A "which" of 0 selects the static lightmap and
// any other value the dynamic one; the half not selected is carried over unchanged.
void Terrain::SetLightmapIndex(int index, int which)
{
    const uint16_t stored = index == -1 ? kLightmapIndexNone : uint16_t(index);
    LightmapIndices indices = m_LightmapIndices;
    if (which == 0)
        indices.Set(stored, indices.GetDynamic());
    else
        indices.Set(indices.GetStatic(), stored);
    SetLightmapIndices(indices);
}

// Uses the same selection as SetLightmapIndex: 0 for the static lightmap, anything else for the
// dynamic one.
void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (stored == scaleOffset)
        return;
    stored = scaleOffset;
    PassLightmapToRenderers();
}

// Brings existing renderers up to date. Sets created later get the same values from GetRenderers,
// which calls SetupRenderer itself.
void Terrain::PassLightmapToRenderers()
{
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if (set.terrainRenderer)
            SetupRenderer(*set.terrainRenderer);
        if (set.detailRenderer)
            SetupRenderer(*set.detailRenderer);
    }
}

// The static scale and offset are passed as stored, while the realtime one is the effective value,
// joined from more than one transform. The detail overload must pass the same values, or details
// would be lit differently from the ground below them.
void Terrain::SetupRenderer(TerrainRenderer& renderer) const
{
    renderer.SetLightmapIndices(m_LightmapIndices.GetStatic(), m_LightmapIndices.GetDynamic());
    renderer.SetLightmapScaleOffset(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
}

void Terrain::SetupRenderer(DetailRenderer& renderer) const
{
    renderer.SetLightmapIndices(m_LightmapIndices.GetStatic(), m_LightmapIndices.GetDynamic());
    renderer.SetLightmapScaleOffset(m_LightmapTilingOffset, GetEffectiveRealtimeScaleOffset());
}

// Neighbours are kept as instance IDs, with 0 for none, so a destroyed neighbour leaves no
// dangling pointer. The link goes one way: the other terrain is not told and needs its own call.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_LeftNeighbor = left != nullptr ? left->GetInstanceID() : 0;
    m_TopNeighbor = top != nullptr ? top->GetInstanceID() : 0;
    m_RightNeighbor = right != nullptr ? right->GetInstanceID() : 0;
    m_BottomNeighbor = bottom != nullptr ? bottom->GetInstanceID() : 0;
}

// Only the translation of the transform is used; rotation and scale have no part in it. Without a
// game object or transform the terrain sits at the origin.
Vector3f Terrain::GetPosition() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Turns the world position into a fraction of the terrain's extent: for a terrain at x = 100 and
// 200 wide, world x = 150 gives u = 50 / 200 = 0.25. The terrain's own y position is not added to
// the result.
float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", GetInstanceID());
        return 0.0f;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f position = GetPosition();
    const Vector3f size = heightmap.GetSize();
    // A terrain of no extent on an axis has one sample column on it: the
    // first sample's, rather than a coordinate of NaN.
    const float u = size.x != 0.0f ? (worldPosition.x - position.x) / size.x : 0.0f;
    const float v = size.z != 0.0f ? (worldPosition.z - position.z) / size.z : 0.0f;
    return heightmap.GetInterpolatedHeight(u, v);
}

AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    const TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return AABB(position, Vector3f(0.0f, 0.0f, 0.0f));
    AABB bounds = data->GetHeightmap().GetBounds();
    // GetCenter returns a reference, so this moves the box in place. The extent stays as the
    // heightmap reports it. Without data the bounds are an empty box at the terrain's position.
    bounds.GetCenter() += position;
    return bounds;
}

Velka::Material* Terrain::GetBasemapMaterial() const
{
    return m_SplatMaterials ? static_cast<Velka::Material*>(m_SplatMaterials->GetBasemapMaterial()) : nullptr;
}

// Created on first use and kept until MainThreadCleanup, so repeated calls return the same mesh.
Mesh* Terrain::GetQuadMesh()
{
    if (Mesh* existing = m_QuadMesh)
        return existing;
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    m_QuadMesh = mesh;
    mesh->Reset();
    mesh->SetHideFlags(kQuadMeshHideFlags);
    // A unit square on the ground plane, x and z from 0 to 1, with texture coordinates equal to x
    // and z. The two triangles share the edge between corners 1 and 2 and wind the same way, so
    // both face the same side.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uvs, 4);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    return mesh;
}

TerrainRendererSet* Terrain::GetRenderers(const Camera& camera, bool create)
{
    return GetRenderers(camera.GetInstanceID(), camera.GetCullingMask(), create);
}

// Finds the renderer set of a camera or, when asked to, builds it. The result is null if the
// camera does not draw this layer, if there is no terrain data to build from, or if no set exists
// and none may be created.
TerrainRendererSet* Terrain::GetRenderers(int cameraID, uint32_t cullingMask, bool create)
{
    const Velka::GameObject* go = GetGameObjectPtr();
    // Layer 8, for example, needs bit 8 of the mask, 0x100. The test comes before the lookup, so a
    // set whose camera no longer draws the layer is not marked as used and grows old until
    // ExpireRenderers removes it.
    if (go == nullptr || (cullingMask & (1u << go->GetLayer())) == 0)
        return nullptr;
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.cameraID == cameraID)
        {
            set.lastUsedFrame = CurrentFrame();
            return &set;
        }
    if (!create || ResolveTerrainData() == nullptr)
        return nullptr;
    TerrainRendererSet set;
    set.cameraID = cameraID;
    set.terrainRenderer.reset(VELKA_NEW(TerrainRenderer, kMemTerrain)(m_TerrainData, GetPosition()));
    // A set is stored only with a terrain renderer in it. Other methods rely on this and use that
    // pointer without a test, while the tree and detail renderers are tested first.
    if (!set.terrainRenderer)
        return nullptr;
    SetupRenderer(*set.terrainRenderer);
    // The position is handed to each renderer when it is built, which is why UpdateLastPosition
    // drops all sets after a move.
    set.treeRenderer.reset(VELKA_NEW(TreeRenderer, kMemTerrain)(ResolveTerrainData()->GetTreeDatabase(), GetPosition()));
    set.detailRenderer.reset(VELKA_NEW(DetailRenderer, kMemTerrain)(m_TerrainData, GetPosition()));
    if (set.detailRenderer)
        SetupRenderer(*set.detailRenderer);
    set.lastUsedFrame = CurrentFrame();
    m_RendererSets.push_back(std::move(set));
    // Points into the vector, so it stays valid only until the next set is created or sets are
    // expired or flushed. Callers should fetch it again rather than keep it.
    return &m_RendererSets.back();
}

void Terrain::FlushRenderers()
{
    m_RendererSets.clear();
    // Clearing alone would keep the vector's storage; this asks for it to be given back too.
    m_RendererSets.shrink_to_fit();
}

void Terrain::ExpireRenderers()
{
    const unsigned now = unsigned(CurrentFrame());
    // A destroyed camera's ID resolves to nothing: its set goes too.
    auto expired = [now](const TerrainRendererSet& set) {
        // The difference is taken unsigned, so it stays right when the frame counter wraps: from
        // 0xFFFFFFFE to 2 is 4 frames. A set idle for exactly the limit is kept, and one frame
        // more removes it.
        return Object::IDToPointer(set.cameraID) == nullptr || now - unsigned(set.lastUsedFrame) > kRendererSetExpiryFrames;
    };
    m_RendererSets.erase(std::remove_if(m_RendererSets.begin(), m_RendererSets.end(), expired), m_RendererSets.end());
}

// Can be called several times before the changes are applied, since the flags add up. A full flush
// skips the rest: the sets are gone, and new ones are built from the current data.
void Terrain::HandleTerrainChanged(TerrainChangedFlags flags)
{
    if ((flags & kTerrainChangedFlushAll) != 0)
    {
        FlushRenderers();
        return;
    }
    // The detail store clears its dirty marks right after this call.
    if ((flags & kTerrainChangedDetails) != 0)
        for (TerrainRendererSet& set : m_RendererSets)
            if (set.detailRenderer)
                set.detailRenderer->ReloadDirtyDetails();
    // Heights, deferred heights and trees wait for ApplyPendingChanges, so several edits between
    // two calls cost one reload.
    m_PendingChanges |= int(flags);
}

void Terrain::ApplyPendingChanges()
{
    // Once the data is gone the sets are dropped first, which leaves the loop below with nothing
    // to visit.
    if (ResolveTerrainData() == nullptr)
        FlushRenderers();
    for (TerrainRendererSet& set : m_RendererSets)
    {
        if ((m_PendingChanges & kTerrainChangedHeightsDeferred) != 0)
            set.terrainRenderer->RecomputeNodeErrors();
        // Trees stand on the ground, so a change of heights invalidates them as much as a change
        // of the trees themselves.
        if ((m_PendingChanges & (kTerrainChangedHeights | kTerrainChangedTrees)) != 0 && set.treeRenderer)
            set.treeRenderer->InvalidateTrees();
        if ((m_PendingChanges & kTerrainChangedHeights) != 0)
        {
            // A height change rebuilds the terrain patches and also all details, not just those
            // marked dirty, because details rest on the heights as well.
            set.terrainRenderer->Reload();
            if (set.detailRenderer)
                set.detailRenderer->ReloadAllDetails();
        }
    }
    // Runs on every call, with or without pending flags. This is how edits inside the template
    // material, which send no notice here, are found by its checksum.
    if (m_SplatMaterials)
        m_SplatMaterials->Update();
    // Cleared only after the loop, since every renderer set has to see the same flags.
    m_PendingChanges = 0;
}

bool Terrain::AddTreeInstance(const TreeInstance& tree)
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return false;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Read before the tree is added, because afterwards the list is no longer empty and the first
    // tree could not be told from later ones.
    const bool hadTrees = !trees.GetInstances().empty();
    if (!trees.AddTree(tree))
        return false;
    for (TerrainRendererSet& set : m_RendererSets)
    {
        // An existing renderer takes in the new tree. For the first tree, or where a set has no
        // tree renderer, a new one is built from the store, which already holds the tree.
        if (hadTrees && set.treeRenderer)
            set.treeRenderer->AddTreeInstance();
        else
            set.treeRenderer.reset(VELKA_NEW(TreeRenderer, kMemTerrain)(trees, GetPosition()));
    }
    return true;
}

// Returns the number of trees removed, or 0 without data. Renderers are told only when something
// was removed, so a brush stroke over empty ground costs them nothing.
int Terrain::RemoveTrees(const Vector2f& position, float radius, int prototypeIndex)
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return 0;
    const int removed = data->GetTreeDatabase().RemoveTrees(position, radius, prototypeIndex);
    if (removed == 0)
        return 0;
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer)
            set.treeRenderer->OnTreesRemoved();
    return removed;
}

// Reached from the change handler when a single tree changed, which spares the renderers a rebuild
// of all trees.
void Terrain::UpdateTreeInstance(int index)
{
    for (TerrainRendererSet& set : m_RendererSets)
        if (set.treeRenderer)
            set.treeRenderer->UpdateTreeInstance(index);
}

// Reports whether the terrain moved since the last call. The comparison is exact, so even a tiny
// shift drops the renderer sets, which hold the position they were built with.
bool Terrain::UpdateLastPosition()
{
    const Vector3f position = GetPosition();
    if (position == m_LastPosition)
        return false;
    m_LastPosition = position;
    FlushRenderers();
    return true;
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    std::vector<int> recomputed;
    // Only the patches marked invalid are recomputed. The list is used here just to see whether
    // there were any; with none, the renderers are left alone.
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    if (recomputed.empty())
        return;
    // The trees are re-placed on the new heights by the tree store once it
    // places them; the renderers take the new errors and bounds.
    for (TerrainRendererSet& set : m_RendererSets)
    {
        // The errors and bounds are refreshed in place, without the full Reload that
        // ApplyPendingChanges does for a height change.
        set.terrainRenderer->RecomputeNodeErrors();
        set.terrainRenderer->UpdateBounds();
        // Details follow the new heights.
        if (set.detailRenderer)
            set.detailRenderer->ReloadAllDetails();
    }
}
