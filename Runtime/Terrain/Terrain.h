#pragma once
// Terrain (class 218): places a TerrainData in a scene and holds how it is
// drawn (tree and detail distances, the heightmap's pixel error and coarsest
// level, the material family, its lightmap place) and its neighbours. While
// enabled and active it is in the terrain manager's list and a user of its
// TerrainData, and keeps one renderer set per camera that culls it; the
// asset's changes reach it through HandleTerrainChanged.
// Threading: main thread only. Ownership: the terrain owns its renderer
// sets, its splat material set and its quad mesh; the TerrainData, the
// template material and the neighbours are references resolved on use.
// Errors: SampleHeight without TerrainData logs "Terrain has no valid
// TerrainData!" and answers 0; edits without TerrainData do nothing.
#include <cstdint>
#include <memory>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainStorage.h"

class Camera;
class Mesh;
class SplatMaterials;
class DetailRenderer;
class TerrainRenderer;
class TreeRenderer;
struct TreeInstance;
struct SplatShaderNames;
namespace Velka
{
class Material;
}

// Render flags: which parts of the terrain are drawn.
enum TerrainRenderFlags : int
{
    kTerrainRenderHeightmap = 1,
    kTerrainRenderTrees = 2,
    kTerrainRenderDetails = 4,
    kTerrainRenderAll = 7,
};

// The terrain's run-time objects are charged to kMemTerrain.
struct TerrainRendererDeleter
{
    void operator()(TerrainRenderer* renderer) const;
};
struct SplatMaterialsDeleter
{
    void operator()(SplatMaterials* materials) const;
};
struct DetailRendererDeleter
{
    void operator()(DetailRenderer* renderer) const;
};
struct TreeRendererDeleter
{
    void operator()(TreeRenderer* renderer) const;
};
using TerrainRendererPtr = std::unique_ptr<TerrainRenderer, TerrainRendererDeleter>;
using DetailRendererPtr = std::unique_ptr<DetailRenderer, DetailRendererDeleter>;
using TreeRendererPtr = std::unique_ptr<TreeRenderer, TreeRendererDeleter>;
using SplatMaterialsPtr = std::unique_ptr<SplatMaterials, SplatMaterialsDeleter>;

// One camera's renderers of a terrain. The camera is kept by instance ID
// and only compared: a destroyed camera's set is dropped by the expiry.
// Members go in reverse order: the tree renderer first, then the terrain
// renderer, then the detail renderer.
struct TerrainRendererSet
{
    int cameraID = 0;
    DetailRendererPtr detailRenderer;
    TerrainRendererPtr terrainRenderer;
    TreeRendererPtr treeRenderer;
    int lastUsedFrame = 0;

    TerrainRendererSet();
    TerrainRendererSet(TerrainRendererSet&&) noexcept;
    TerrainRendererSet& operator=(TerrainRendererSet&&) noexcept;
    ~TerrainRendererSet();
};

// The shader names of a material family (0 standard, 1 diffuse, 2 specular,
// 3 a custom template with the diffuse names; any other value as 1).
SplatShaderNames GetTerrainShaderNames(int materialType);

// The effective realtime scale-offset from the stored one (s) and the
// terrain's UV rectangle in its realtime lightmap (u).
Vector4f EffectiveRealtimeScaleOffset(const Vector4f& s, const Vector4f& u);

class Terrain : public Behaviour
{
    REGISTER_DERIVED_CLASS(Terrain, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Sets are destroyed when no camera looked them up for more frames than this.
    static constexpr unsigned kRendererSetExpiryFrames = 100;

    Terrain(MemLabelId label, ObjectCreationMode mode);
    // The class's set-up and clean-up: install and remove the change
    // handler through which TerrainData reaches its terrains.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void SmartReset() override { Reset(); }
    void MainThreadCleanup() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Settings. Each setter does nothing when the value is unchanged.
    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    void SetTerrainData(PPtr<TerrainData> data);
    int GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int type);
    PPtr<Velka::Material> GetMaterialTemplate() const { return m_MaterialTemplate; }
    void SetMaterialTemplate(PPtr<Velka::Material> material);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacySpecular(ColorRGBA32 color);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float shininess);
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    // Clamped to [0, 1].
    void SetDetailObjectDensity(float density);
    LightmapIndices GetLightmapIndices() const { return m_LightmapIndices; }
    void SetLightmapIndices(LightmapIndices indices);
    // which: 0 static, 1 dynamic; −1 stores 65535.
    void SetLightmapIndex(int index, int which);
    const Vector4f& GetLightmapScaleOffset(int which) const { return which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic; }
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int which);
    const Vector4f& GetDynamicUVST() const { return m_DynamicUVST; }
    Vector4f GetEffectiveRealtimeScaleOffset() const { return EffectiveRealtimeScaleOffset(m_LightmapTilingOffsetDynamic, m_DynamicUVST); }
    // One-sided: both terrains of a pair name each other. Null: none.
    void SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom);
    int GetLeftNeighborID() const { return m_LeftNeighbor; }
    int GetRightNeighborID() const { return m_RightNeighbor; }
    int GetTopNeighborID() const { return m_TopNeighbor; }
    int GetBottomNeighborID() const { return m_BottomNeighbor; }

    float GetTreeDistance() const { return m_TreeDistance; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    int GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    // Stored as given: the renderers read them each frame.
    void SetTreeDistance(float distance) { m_TreeDistance = distance; }
    void SetTreeBillboardDistance(float distance) { m_TreeBillboardDistance = distance; }
    void SetTreeCrossFadeLength(float length) { m_TreeCrossFadeLength = length; }
    void SetTreeMaximumFullLODCount(int count) { m_TreeMaximumFullLODCount = count; }
    void SetDetailObjectDistance(float distance) { m_DetailObjectDistance = distance; }
    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float error) { m_HeightmapPixelError = error; }
    float GetBasemapDistance() const { return m_SplatMapDistance; }
    void SetBasemapDistance(float distance) { m_SplatMapDistance = distance; }
    int GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    void SetHeightmapMaximumLOD(int lod) { m_HeightmapMaximumLOD = lod; }
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool cast) { m_CastShadows = cast; }
    bool GetDrawHeightmap() const { return m_DrawHeightmap; }
    void SetDrawHeightmap(bool draw) { m_DrawHeightmap = draw; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool draw) { m_DrawTreesAndFoliage = draw; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    bool GetBakeLightProbesForTrees() const { return m_BakeLightProbesForTrees; }
    int GetRenderFlags() const { return m_RenderFlags; }
    void SetRenderFlags(int flags) { m_RenderFlags = flags; }
    bool IsRegistered() const { return m_Registered; }
    // Handed to the detail renderer with each draw.
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool collect) { m_CollectDetailPatches = collect; }
    // Whether the heightmap is drawn (render flag 1 and m_DrawHeightmap).
    bool DrawsHeightmap() const { return (m_RenderFlags & kTerrainRenderHeightmap) != 0 && m_DrawHeightmap; }

    // Queries.
    float SampleHeight(const Vector3f& worldPosition) const;
    Vector3f GetPosition() const;
    AABB GetWorldBounds() const;
    Velka::Material* GetBasemapMaterial() const;
    // Created on first request (hidden, never saved); destroyed with the terrain.
    Mesh* GetQuadMesh();
    SplatMaterials* GetSplatMaterials() const { return m_SplatMaterials.get(); }

    // Per-camera renderer sets.
    TerrainRendererSet* GetRenderers(const Camera& camera, bool create);
    // The same by the camera's instance ID and culling mask.
    TerrainRendererSet* GetRenderers(int cameraID, uint32_t cullingMask, bool create);
    void FlushRenderers();
    void ExpireRenderers();
    void ApplyPendingChanges();
    void HandleTerrainChanged(TerrainChangedFlags flags);
    int GetPendingChanges() const { return m_PendingChanges; }
    const TerrainArray<TerrainRendererSet>& GetRendererSets() const { return m_RendererSets; }
    // The world position at the previous cull; a different one drops the sets.
    bool UpdateLastPosition();
    // After heights were set with the level-of-detail update deferred.
    void ApplyDelayedHeightmapModification();
    void Flush() { FlushRenderers(); }
    // The tree store takes the instance (refused for an invalid prototype);
    // the tree renderers append it, or are made anew when the store was empty.
    bool AddTreeInstance(const TreeInstance& tree);
    // Trees within the radius of a point of the unit square, of one
    // prototype or of any for -1; the count removed.
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // Instance i was replaced in the store.
    void UpdateTreeInstance(int index);

protected:
    ~Terrain() override;

private:
    TerrainData* ResolveTerrainData() const;
    void CreateSplatMaterials();
    void SetupRenderer(TerrainRenderer& renderer) const;
    void SetupRenderer(DetailRenderer& renderer) const;
    void PassLightmapToRenderers();

    PPtr<TerrainData> m_TerrainData;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    float m_DetailObjectDensity = 1.0f;
    float m_HeightmapPixelError = 5.0f;
    float m_SplatMapDistance = 1000.0f;
    int m_HeightmapMaximumLOD = 0;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int m_ReflectionProbeUsage = 1;
    int m_MaterialType = 0;
    ColorRGBA32 m_LegacySpecular{127, 127, 127, 255};
    float m_LegacyShininess = 0.078125f;
    PPtr<Velka::Material> m_MaterialTemplate;
    LightmapIndices m_LightmapIndices;
    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    bool m_BakeLightProbesForTrees = true;
    Vector4f m_DynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_ChunkDynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};

    bool m_Registered = false;
    int m_RenderFlags = kTerrainRenderAll;
    bool m_CollectDetailPatches = true;
    int m_LeftNeighbor = 0;
    int m_RightNeighbor = 0;
    int m_BottomNeighbor = 0;
    int m_TopNeighbor = 0;
    int m_PendingChanges = 0;
    Vector3f m_LastPosition{0.0f, 0.0f, 0.0f};
    SplatMaterialsPtr m_SplatMaterials;
    // By ID: whoever destroys every object may free the mesh first.
    PPtr<Mesh> m_QuadMesh;
    TerrainArray<TerrainRendererSet> m_RendererSets;
};

void RegisterClass_Terrain();

// A stored "Vector4f" field.
struct TerrainVector4fField
{
    Vector4f& v;
    static constexpr const char* GetTypeString() { return "Vector4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

// The lightmap fields carry meta flags 0x800001.
inline constexpr TransferMetaFlags kTerrainLightmapFieldFlags = TransferMetaFlags(0x800001);

template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    {
        PPtr<TerrainData> data = m_TerrainData;
        transfer.Transfer(data, "m_TerrainData");
        if (transfer.IsReading() && !transfer.IsRemapPPtrTransfer() &&
            (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastPPtrProperty()))
            SetTerrainData(data);
    }
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    {
        PPtr<Velka::Material> material = m_MaterialTemplate;
        transfer.Transfer(material, "m_MaterialTemplate");
        if (transfer.IsReading() && !transfer.IsRemapPPtrTransfer() &&
            (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastPPtrProperty()))
            SetMaterialTemplate(material);
    }
    // Older data has no family: a template means the custom one.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_MaterialType = m_MaterialTemplate.GetInstanceID() != 0 ? 3 : 1;
    uint16_t staticIndex = m_LightmapIndices.GetStatic(), dynamicIndex = m_LightmapIndices.GetDynamic();
    transfer.Transfer(staticIndex, "m_LightmapIndex", kTerrainLightmapFieldFlags);
    transfer.Transfer(dynamicIndex, "m_LightmapIndexDynamic", kTerrainLightmapFieldFlags);
    m_LightmapIndices.Set(staticIndex, dynamicIndex);
    TerrainVector4fField tiling{m_LightmapTilingOffset};
    transfer.Transfer(tiling, "m_LightmapTilingOffset", kTerrainLightmapFieldFlags);
    TerrainVector4fField tilingDynamic{m_LightmapTilingOffsetDynamic};
    transfer.Transfer(tilingDynamic, "m_LightmapTilingOffsetDynamic", kTerrainLightmapFieldFlags);
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    TerrainVector4fField uvst{m_DynamicUVST};
    transfer.Transfer(uvst, "m_DynamicUVST", kTerrainLightmapFieldFlags);
    TerrainVector4fField chunkUVST{m_ChunkDynamicUVST};
    transfer.Transfer(chunkUVST, "m_ChunkDynamicUVST", kTerrainLightmapFieldFlags);
}
