#pragma once
// Everything that can be culled and drawn, as culling, sorting, shadows,
// lighting and the render loops read it: the cached transform and bounds,
// lightmap indices and scale/offset, shadow and probe settings, the sort key
// of sorting layers and an optional property block.
// Threading: written on the main thread; no field is atomic.
// Ownership: a block set through SetCustomPropertiesShared is copied into a
// block the renderer owns, so the caller's block may die at any time after
// the call; subclasses that point the custom properties at a block of their
// own keep owning it.
// The custom properties' hash is cached with the block hash generation it
// was read at (see MaterialPropertyBlock.h), so a block changed after it was
// set, or one another renderer shares, is seen at the next query; the query
// writes the cache and so stays on the main thread.
// Errors: a lightmap index above 65535 logs "Lightmap index must be less than
// 65535" and stores none (0xFFFF).
#include <cstdint>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/TransformInfo.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

class Transform;
class DrawUtilRenderer;
struct ChannelAssigns;
struct RenderMultipleMeshData;
namespace Velka
{
class Material;
}

enum RendererType : uint8_t
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 4,
    kRendererParticle = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererIntermediate = 10,
};

enum ShadowCastingMode : uint8_t
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3,
};

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2,
};

enum LightProbeUsage
{
    kLightProbeUsageOff = 0,
    kLightProbeUsageBlendProbes = 1,
    kLightProbeUsageUseProxy = 2,
};

inline constexpr uint16_t kLightmapIndexNone = 0xFFFF;
inline constexpr uint16_t kLightmapIndexReserved = 0xFFFE;

// Layer value, then order, each a signed 16-bit number biased by 0x8000, so
// one unsigned comparison sorts by layer and then by order.
inline uint32_t CalculateGlobalLayeringData(int layerValue, int order)
{
    return (uint32_t(uint16_t(int16_t(layerValue) + 0x8000)) << 16) | uint32_t(uint16_t(int16_t(order) + 0x8000));
}

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    BaseRenderer(const BaseRenderer& other);
    BaseRenderer& operator=(const BaseRenderer& other);
    virtual ~BaseRenderer();

    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    virtual bool AllowsBatching() const { return false; }
    virtual void RenderMultiple(const RenderMultipleMeshData&, const ChannelAssigns&) {}
    // What a run drawn together reads of the renderer; null when it has none.
    virtual DrawUtilRenderer* GetDrawUtilRenderer() { return nullptr; }
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Velka::Material> GetMaterial(int index) const = 0;
    // A hint for the pass that makes render queue entries: starts loading
    // what it reads beyond the base fields (material slots kept apart, a
    // derived renderer's own fields). Changes nothing.
    virtual void PrefetchQueueEntryInputs() const {}
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetStaticBatchIndex() const { return 0; }
    virtual uint32_t GetMeshIDSmall() const { return 0; }
    virtual uint16_t GetDistanceSortPriority() const { return 0; }
    // Recomputes the transform info; called only through the refreshing getters.
    virtual void UpdateTransformInfo() = 0;

    // Refreshes when either dirty flag is set, then clears both.
    const TransformInfo& GetTransformInfo();
    const TransformInfo& GetTransformInfoDoNotUpdate() const { return m_TransformInfoInScene ? GetSceneTransformInfo() : m_TransformInfo; }
    // A hint for passes over many renderers' transform info: starts loading
    // the scene's copy where the scene holds it (the renderer's own fields
    // are the caller's to ask for). Changes nothing.
    void PrefetchTransformInfo() const
    {
        if (m_TransformInfoInScene)
            PrefetchSceneTransformInfo();
    }
    void GetWorldAABB(AABB& out);
    void GetLocalAABB(AABB& out);
    uint32_t GetLayerMask() const { return 1u << (GetLayer() & 31); }

    RendererType GetRendererType() const { return RendererType(m_RendererType); }
    bool IsRenderer() const { return m_RendererType < kRendererIntermediate; }
    bool IsIntermediateRenderer() const { return m_RendererType > kRendererBillboard; }
    ShadowCastingMode GetShadowCastingMode() const { return ShadowCastingMode(m_CastShadows); }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    int GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int usage) { m_ReflectionProbeUsage = usage; }
    int GetLightProbeMode() const { return m_LightProbeUsage; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }
    bool IsVisibleInSceneFlag() const { return m_IsVisibleInScene; }

    uint16_t GetLightmapIndex(LightmapType type) const
    {
        return type == kStaticLightmap ? m_LightmapIndex.GetStatic() : m_LightmapIndex.GetDynamic();
    }
    int GetLightmapIndexInt(LightmapType type) const
    {
        const uint16_t index = GetLightmapIndex(type);
        return index == kLightmapIndexNone ? -1 : int(index);
    }
    LightmapIndices GetLightmapIndices() const { return m_LightmapIndex; }
    void SetLightmapIndices(LightmapIndices indices) { m_LightmapIndex = indices; }
    void SetLightmapIndexIntNoDirty(int index, LightmapType type);
    const Vector4f& GetLightmapST(LightmapType type) const { return m_LightmapST[type]; }
    const Vector4f* GetLightmapSTArray() const { return m_LightmapST; }
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type) { m_LightmapST[type] = st; }

    MaterialPropertyBlock* GetCustomProperties() const { return m_CustomProperties; }
    // Per draw: no look into the block while no block hash has been written.
    uint32_t GetCustomPropertiesHash() const
    {
        if (m_CustomProperties == nullptr)
            return 0;
        if (m_CustomPropertiesHashGeneration != MaterialPropertyBlock::GetHashGeneration())
            RefreshCustomPropertiesHash();
        return m_CustomPropertiesHash;
    }
    // Copies the block (null clears it); see the ownership note above.
    void SetCustomPropertiesShared(const MaterialPropertyBlock* block);

    uint32_t GetGlobalLayeringData() const { return m_GlobalLayeringData; }
    void SetGlobalLayeringData(uint32_t data) { m_GlobalLayeringData = data; }

    int& GetLastLightProbeTetIndex() { return m_LastLightProbeTetIndex; }
    int GetSpecifiedLightProbeIndex() const { return m_LastLightProbeTetIndex; }

protected:
    // Sets the shared setter's index; true when the stored value changed.
    bool SetLightmapIndexInternal(int index, LightmapType type);
    void SetTransformDirty()
    {
        if (m_TransformInfoInScene)
            MarkSceneTransformInfoMoved();
        else
            m_TransformDirty = true;
    }
    // A new local box is the renderer's own to compute: the scene hands the
    // info back first.
    void SetBoundsDirty()
    {
        if (m_TransformInfoInScene)
            ReturnTransformInfoFromScene();
        m_BoundsDirty = true;
    }
    // Both false while the scene holds the info.
    bool IsTransformDirty() const { return m_TransformDirty; }
    bool IsBoundsDirty() const { return m_BoundsDirty; }
    // Points the custom properties at a block (null for none) and drops the cached hash.
    void SetCustomPropertiesBlock(MaterialPropertyBlock* block)
    {
        m_CustomProperties = block;
        m_CustomPropertiesHashGeneration = 0;
    }

private:
    // First, beside the table pointer that the per-draw virtual calls read.
    MaterialPropertyBlock* m_CustomProperties;
    mutable uint64_t m_CustomPropertiesHashGeneration = 0;
    mutable uint32_t m_CustomPropertiesHash = 0;

    void RefreshCustomPropertiesHash() const;

    // While the renderer scene holds this renderer's transform info (see
    // RendererScene::SetRendererPlace), its own copy is out of date and these
    // reach the scene's; only renderers in the scene are given to hold it.
    friend class RendererScene;
    const TransformInfo& GetSceneTransformInfo() const;
    void PrefetchSceneTransformInfo() const;
    const TransformInfo& RefreshSceneTransformInfo();
    bool IsSceneTransformInfoMoved() const;
    void MarkSceneTransformInfoMoved();
    void ReturnTransformInfoFromScene();

protected:
    Vector4f m_LightmapST[kLightmapTypeCount];
    LightmapIndices m_LightmapIndex;
    uint8_t m_RendererType;
    uint8_t m_CastShadows;
    bool m_ReceiveShadows;
    bool m_IsVisibleInScene;
    int m_ReflectionProbeUsage;
    bool m_TransformDirty;
    bool m_BoundsDirty;
    bool m_TransformInfoInScene = false;
    TransformInfo m_TransformInfo;
    uint32_t m_GlobalLayeringData;
    int m_LightProbeUsage;
    int m_LastLightProbeTetIndex;
    PPtr<Transform> m_ProbeAnchor;

private:
    // The copy SetCustomPropertiesShared keeps; null while none is held.
    MaterialPropertyBlock* m_SharedPropertiesCopy = nullptr;
};
