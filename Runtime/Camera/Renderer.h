#pragma once
// Renderer (class 25, abstract): the base of every renderer component. Adds
// to BaseRenderer the serialized settings, the materials, the static-batch
// subset indices, the sorting layer and order, membership in the renderer
// scene under a scene handle, the deferred update lists that keep its scene
// node current, an owned property block and the visibility messages.
// Threading: main thread only (the update lists assert it in debug builds).
// Ownership: the renderer owns its property block; the custom-properties
// pointer of its BaseRenderer part always points at that block or is null.
// Errors: out-of-range material slots answer a null reference (GetMaterial)
// or log and change nothing (SetMaterial); an invalid sorting layer ID logs
// and keeps the old ID.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/GameObjectBounds.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"
#include "Runtime/Shaders/Material.h"

class LODGroup;
class MaterialPropertyBlock;
class Renderer;
class Transform;
namespace Velka
{
class Material;
}

using RendererListNode = ListNode<Renderer>;

// The math library's bounds view. Its transform-info getter returns another
// record than BaseRenderer's, so it is answered under another name here.
class RendererBoundsView : public IRendererBounds
{
public:
    const RendererBoundsInfo& GetTransformInfo() final { return GetBoundsInfo(); }

protected:
    ~RendererBoundsView() = default;
    virtual const RendererBoundsInfo& GetBoundsInfo() = 0;
};

// Event codes the renderer passes to its object's event listeners.
enum RendererEvent
{
    kRendererBecameVisibleEvent = 0,
    kRendererBecameInvisibleEvent = 1,
};

class Renderer : public Velka::Component, public BaseRenderer, public RendererBoundsView
{
    REGISTER_DERIVED_CLASS(Renderer, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // Object and component overrides.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int mask) override;
    void Deactivate(DeactivateOperation operation) override;

    // BaseRenderer overrides.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    // A null reference for a slot out of range.
    PPtr<Velka::Material> GetMaterial(int index) const override;
    void PrefetchQueueEntryInputs() const override { __builtin_prefetch(m_Materials.data()); }
    int GetSubsetIndex(int materialIndex) const override;
    void UpdateTransformInfo() override;

    // IRendererBounds over the real renderer. GetTransformInfo names two
    // records here: call it on the BaseRenderer or the IRendererBounds part.
    void GetWorldAABB(AABB& out) override { BaseRenderer::GetWorldAABB(out); }

    // Added after the component's virtuals, in this order.
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int materialIndex, int subsetIndex);
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    void SetVisible(bool visible);
    bool GetVisible() const { return m_Visible; }

    void SetMaterialCount(int count);
    // Logs and changes nothing for a slot out of range.
    void SetMaterial(PPtr<Velka::Material> material, int index);
    // The renderer's own instance of the slot's material (a copy named
    // "<name> (Instance)"), stored in the slot, growing the count if needed.
    Velka::Material* GetAndAssignInstantiatedMaterial(int index, bool allowInEditMode);
    void SetMaterialArray(const dynamic_array<PPtr<Velka::Material>>& materials, const dynamic_array<uint32_t>& subsetIndices);
    const dynamic_array<PPtr<Velka::Material>>& GetMaterialArray() const { return m_Materials; }
    const dynamic_array<uint32_t>& GetSubsetIndices() const { return m_SubsetIndices; }
    void ClearSubsetIndices();
    void HealSubsetIndices();
    bool IsPartOfStaticBatch() const { return !m_SubsetIndices.empty(); }
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root)
    {
        m_StaticBatchRoot = root;
        ForgetScenePlace();
    }

    // The static batch root's transform (the hidden identity transform when
    // it is missing) while statically batched, else the game object's.
    Transform& GetTransform() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;

    void SetLightmapST(const Vector4f& st, LightmapType type);
    void SetLightmapIndexInt(int index, LightmapType type) { SetLightmapIndexIntNoDirty(index, type); }

    MaterialPropertyBlock& GetPropertyBlockRememberToUpdateHash();
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    void GetPropertyBlock(MaterialPropertyBlock& out) const;
    void ClearPropertyBlock();
    void ThreadedCleanup() { ClearPropertyBlock(); }

    void SetSortingLayerID(int id);
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetCachedSortingLayer() const { return m_SortingLayer; }
    VelkaStr GetSortingLayerName() const;
    void SetSortingLayerName(const VelkaStr& name);
    void SetupSortingOverride();

    bool IsVisibleInScene() const { return IsVisibleInSceneFlag(); }
    Vector3f GetLightProbeInterpolationPosition();

    void NotifySceneHandleChange(int handle) { m_SceneHandle = handle; }
    int GetSceneHandle() const { return m_SceneHandle; }
    bool IsInScene() const { return m_SceneHandle != -1; }
    bool ShouldBeInScene() const;
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }
    bool IsInUpdateList() const { return m_RendererListNode.IsInList(); }

    void SetShadowCastingMode(ShadowCastingMode mode) { m_CastShadows = mode; }
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }
    void SetUseLightProbes(bool use) { m_LightProbeUsage = use ? kLightProbeUsageBlendProbes : kLightProbeUsageOff; }

    void TransformChanged(int changeMask);
    void BoundsChanged();
    void LayerChanged();
    void LayerMaskChanged() { LayerChanged(); }
    void UpdateLODGroup();
    void UpdateSceneHandle();
    void UpdateManagerState(bool needsUpdate);
    // A hint for passes over many renderers: starts loading the fields a
    // bounds refresh reads of this renderer. Changes nothing.
    void PrefetchTransformInfoInputs() const
    {
        const char* first = reinterpret_cast<const char*>(this);
        const char* last = reinterpret_cast<const char*>(&m_SubsetIndices + 1) - 1;
        for (const char* line = first; line <= last; line += 64)
            __builtin_prefetch(line);
        __builtin_prefetch(last);
    }
    // The transform the renderer scene may keep for this renderer's moves:
    // the game object's, while the renderer keeps its local box on moves
    // and is not statically batched (a batch root may go at any time); null
    // otherwise. Any change of the game object's components, of the batch
    // state or of the kept flag makes the scene forget it again.
    const Transform* GetScenePlace() const;
    // Moves the deferred list behind the pending one when asked, then
    // updates every pending renderer once; what re-links during the walk
    // waits in the deferred list.
    static void UpdateAllRenderersInternal(bool mergeDeferred);
    static int GetPendingUpdateCount();
    static int GetDeferredUpdateCount();

protected:
    ~Renderer() override;
    const RendererBoundsInfo& GetBoundsInfo() override;
    // For renderers whose local box follows only their mesh and materials:
    // a move then keeps the box and skips UpdateLocalAABB. Off by default,
    // as a subclass may size its box from where it is. A renderer that sets
    // it keeps Renderer's UpdateTransformInfo: the scene then holds its
    // transform info and refreshes its moves itself (see
    // RendererScene::SetRendererPlace).
    void SetLocalAABBKeptOnMove(bool kept);

private:
    void QueueBoundsUpdate();
    // Drops the transform the scene keeps for this renderer, taking its
    // transform info back, so that the next refresh asks the renderer again.
    void ForgetScenePlace();
    void RecomputeLayeringData() { m_GlobalLayeringData = CalculateGlobalLayeringData(m_SortingLayer, m_SortingOrder); }
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void LayerChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void ComponentsChangedMessage(Object* receiver, int messageID, MessageData& data);

    int m_SceneHandle;
    dynamic_array<PPtr<Velka::Material>> m_Materials;
    dynamic_array<uint32_t> m_SubsetIndices;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    RendererListNode m_RendererListNode;
    bool m_Enabled;
    bool m_Visible;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_SortingLayer;
    MaterialPropertyBlock* m_OwnedPropertyBlock = nullptr;
    bool m_LocalAABBKeptOnMove = false;
    RendererBoundsInfo m_BoundsInfo;
};

void RegisterClass_Renderer();

// The identity transform that statically batched renderers without a root
// draw with; null before the class's post-initialisation.
Transform* GetRendererIdentityTransform();

// The two animation bindings of class 25 parse their attribute names here.
// Type 21: "m_Materials.Array.data[<slot>]"; false for anything else.
bool ParseMaterialReferenceAttribute(const char* attribute, int& outSlot);
// Type 22: "material.<name>" or "material.<name>.<x|y|z|w|r|g|b|a>"; the
// generated word holds the low 28 CRC bits of <name>, the component in bits
// 28-29 and the kind in bits 30-31. false when it does not bind.
enum MaterialPropertyBindingKind : uint32_t
{
    kBindVectorComponent = 0,
    kBindColorComponent = 1,
    kBindFloat = 2,
};
bool ParseMaterialPropertyAttribute(const char* attribute, uint32_t& outAttribute, VelkaStr* outName = nullptr);

// What the two bindings do with a bound attribute. The curve binder of the
// animation module calls them once an animation module exists.
inline constexpr int kMaterialReferenceBindingType = 21;
inline constexpr int kMaterialPropertyBindingType = 22;
inline constexpr int kFloatValueType = 100002;
// Type 22: parses, registers the name as a shader property and replaces the
// CRC bits by its property index; false when it does not bind.
bool BindMaterialProperty(const char* attribute, uint32_t& outBound);
// From the renderer's own block, else the first material that has the
// property, else 0.
float ReadMaterialProperty(Renderer& renderer, uint32_t bound);
// Into the renderer's own block (made when needed); its hash recomputed.
void WriteMaterialProperty(Renderer& renderer, uint32_t bound, float value);
// Type 21: the slot's material, none out of range; writes below the count only.
PPtr<Velka::Material> ReadMaterialReference(const Renderer& renderer, int slot);
void WriteMaterialReference(Renderer& renderer, int slot, PPtr<Velka::Material> material);

// Vector4f as its four "float" fields.
struct RendererVector4fField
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

// The Renderer fields, before any subclass's. Light-probe mode 2 travels
// through the bool and comes back as 0, on every kind of transfer.
template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(1));
    transfer.Align();
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
    transfer.Align();
    uint16_t staticIndex = m_LightmapIndex.GetStatic();
    uint16_t dynamicIndex = m_LightmapIndex.GetDynamic();
    transfer.Transfer(staticIndex, "m_LightmapIndex", TransferMetaFlags(0x800001));
    transfer.Transfer(dynamicIndex, "m_LightmapIndexDynamic", TransferMetaFlags(0x800001));
    m_LightmapIndex.Set(staticIndex, dynamicIndex);
    RendererVector4fField staticST{m_LightmapST[kStaticLightmap]};
    RendererVector4fField dynamicST{m_LightmapST[kDynamicLightmap]};
    transfer.Transfer(staticST, "m_LightmapTilingOffset", TransferMetaFlags(0x800001));
    transfer.Transfer(dynamicST, "m_LightmapTilingOffsetDynamic", TransferMetaFlags(0x800001));
    // The serialized arrays are "vector"s; the renderer keeps dynamic arrays.
    std::vector<PPtr<Velka::Material>> materials(m_Materials.begin(), m_Materials.end());
    transfer.Transfer(materials, "m_Materials");
    m_Materials.assign(materials.begin(), materials.end());
    std::vector<uint32_t> subsetIndices(m_SubsetIndices.begin(), m_SubsetIndices.end());
    transfer.Transfer(subsetIndices, "m_SubsetIndices", TransferMetaFlags(1));
    m_SubsetIndices.assign(subsetIndices.begin(), subsetIndices.end());
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", TransferMetaFlags(1));
    // What was read may batch the renderer or end its batch.
    if (transfer.IsReading())
        ForgetScenePlace();
    bool useLightProbes = m_LightProbeUsage == kLightProbeUsageBlendProbes;
    transfer.Transfer(useLightProbes, "m_UseLightProbes");
    m_LightProbeUsage = useLightProbes ? kLightProbeUsageBlendProbes : kLightProbeUsageOff;
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(1));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(1));
    transfer.Align();
}
