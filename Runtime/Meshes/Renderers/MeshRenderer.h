#pragma once
// MeshRenderer (class 23): draws the mesh its MeshFilter hands it, with the
// renderer base's materials, culling and batching. It registers as a user of
// the mesh it draws, so mesh changes dirty its bounds and a deleted mesh
// stops the drawing; an optional second mesh adds its channels as extra
// vertex streams.
// Threading: main thread; Render where the render loop draws.
// Ownership: refers to its meshes, owns neither.
// Errors: none; without a mesh nothing is drawn and the bounds are empty.
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Mesh;
class MeshRenderer;

// What a run of renderers drawn together reads of one mesh renderer.
class MeshRendererDrawInterface : public DrawUtilRenderer
{
public:
    explicit MeshRendererDrawInterface(MeshRenderer& renderer) : m_Renderer(renderer) {}
    int GetRendererType() const override { return kRendererMesh; }
    DrawUtilMesh* GetMesh() override;
    DrawUtilMesh* GetAdditionalVertexStreams() override;
    DrawUtilMesh* GetStaticBatchMesh() override;
    int GetInstanceID() const override;
    const MaterialPropertyBlock* GetPropertyBlock() const override;
    void PrefetchMeshInputs() const override;

private:
    MeshRenderer& m_Renderer;
};

class MeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // A renderer bent by SpeedTree wind carries its own block: never batched.
    bool AllowsBatching() const override { return !m_UseSpeedTreeWind; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    DrawUtilRenderer* GetDrawUtilRenderer() override { return &m_DrawInterface; }
    int GetStaticBatchIndex() const override;
    // The slots, and the cached mesh that GetStaticBatchIndex reads.
    void PrefetchQueueEntryInputs() const override
    {
        Renderer::PrefetchQueueEntryInputs();
        __builtin_prefetch(&m_CachedMesh);
    }
    uint32_t GetMeshIDSmall() const override;
    void UpdateLocalAABB() override;

    // From the filter (or text-mesh generation): stores the reference and follows it.
    void OnMeshChanged(PPtr<Mesh> mesh);
    void SetSharedMesh();
    PPtr<Mesh> GetSharedMeshReference() const { return m_MeshReference; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetAdditionalVertexStreams() const;
    // Stores the reference only.
    void SetAdditionalVertexStreams(Mesh* mesh);
    MeshRendererDrawInterface& GetDrawInterface() { return m_DrawInterface; }
    // Set by the tree component while SpeedTree wind applies.
    void SetUseSpeedTreeWind(bool on) { m_UseSpeedTreeWind = on; }
    bool GetUseSpeedTreeWind() const { return m_UseSpeedTreeWind; }

protected:
    ~MeshRenderer() override = default;

private:
    static void BoundsMessage(Object* receiver, int messageID, MessageData& data);
    static void DeleteMeshMessage(Object* receiver, int messageID, MessageData& data);

    ListNode<Object> m_MeshUserNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_MeshReference;
    PPtr<Mesh> m_AdditionalVertexStreams;
    bool m_UseSpeedTreeWind = false;
    MeshRendererDrawInterface m_DrawInterface{*this};

    friend class MeshRendererDrawInterface;
};

// The cached mesh and the streams reference sit beside each other.
inline void MeshRendererDrawInterface::PrefetchMeshInputs() const { __builtin_prefetch(&m_Renderer.m_CachedMesh); }

void RegisterClass_MeshRenderer();

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", TransferMetaFlags(1));
}
