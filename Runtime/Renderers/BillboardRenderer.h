#pragma once
// BillboardRenderer (class 227): places one BillboardAsset in the scene. It
// draws nothing of its own: while in the culling scene it holds an entry of
// the billboard batch manager, uses the group material the manager made for
// that entry and asks the manager to draw it, alone or batched with other
// billboards of the group. Its rotation is reduced to one about the world up
// axis, handed to the shader instead of the world matrix.
// Threading: main thread. Errors: without an asset, or with one the manager
// cannot group, the renderer has no material and draws nothing.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Renderers/BillboardAsset.h"

struct MessageData;

class BillboardRenderer;

// What a run drawn together reads of one billboard renderer.
class BillboardRendererDrawInterface : public DrawUtilRenderer
{
public:
    explicit BillboardRendererDrawInterface(BillboardRenderer& renderer) : m_Renderer(renderer) {}
    int GetRendererType() const override { return kRendererBillboard; }
    DrawUtilMesh* GetMesh() override { return nullptr; }
    int GetInstanceID() const override;
    const MaterialPropertyBlock* GetPropertyBlock() const override;
    BillboardRenderer& GetRenderer() const { return m_Renderer; }

private:
    BillboardRenderer& m_Renderer;
};

class BillboardRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(BillboardRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    // A batch closes once its totals pass these.
    static constexpr uint32_t kMaxBatchVertices = 65535;
    static constexpr uint32_t kMaxBatchIndices = 32000;

    BillboardRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void AddToScene() override;
    void RemoveFromScene() override;

    void Render(int materialIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Material != nullptr; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    int GetMaterialCount() const override { return m_Material != nullptr ? 1 : 0; }
    PPtr<Velka::Material> GetMaterial(int index) const override;
    void UpdateTransformInfo() override;
    DrawUtilRenderer* GetDrawUtilRenderer() override { return &m_DrawInterface; }

    void SetBillboard(PPtr<BillboardAsset> billboard);
    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    // The reference alone, as a load stores it (fixture writers).
    void SetBillboardReferenceForFiles(PPtr<BillboardAsset> billboard) { m_Billboard = billboard; }
    BillboardAsset* GetResolvedAsset() const { return m_Asset; }
    int GetEntry() const { return m_Entry; }
    bool IsRegistered() const { return m_Registered; }
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    float GetRotation() const { return m_Rotation; }
    Velka::Material* GetMaterialInUse() const { return m_Material; }
    // The per-instance extra float: the tree component's SpeedTree wind value.
    void SetWindValue(float value) { m_Extra = value; }
    float GetWindValue() const { return m_Extra; }

    // Before each camera, after the manager's own refresh: hands the group
    // materials to the renderers of each entry.
    static void RefreshBillboardMaterials();

protected:
    ~BillboardRenderer() override;

private:
    void RefreshAsset();
    void Register();
    void Unregister();
    void DrawSingle(const ChannelAssigns& channels);
    static void DidDeleteBillboard(Object* receiver, int messageID, MessageData& data);
    static void DidModifyBillboardBounds(Object* receiver, int messageID, MessageData& data);

    PPtr<BillboardAsset> m_Billboard;
    BillboardAsset* m_Asset = nullptr;
    ListNode<Object> m_AssetNode{this};
    bool m_Registered = false;
    int m_Entry = -1;
    Velka::Material* m_Material = nullptr;
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    float m_Rotation = 0.0f;
    float m_Extra = 0.0f;
    BillboardRendererDrawInterface m_DrawInterface{*this};
};

void RegisterClass_BillboardRenderer();
