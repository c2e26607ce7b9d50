#include "Runtime/Meshes/Renderers/MeshRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(MeshRenderer, &MeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

DrawUtilMesh* MeshRendererDrawInterface::GetMesh()
{
    Mesh* mesh = m_Renderer.GetCachedMesh();
    return mesh != nullptr ? &mesh->GetDrawInterface() : nullptr;
}

DrawUtilMesh* MeshRendererDrawInterface::GetAdditionalVertexStreams()
{
    Mesh* mesh = m_Renderer.GetAdditionalVertexStreams();
    return mesh != nullptr ? &mesh->GetDrawInterface() : nullptr;
}

// What GetStaticBatchIndex() != 0 decides, read from the renderer's own
// fields: the draw loops ask this per draw.
DrawUtilMesh* MeshRendererDrawInterface::GetStaticBatchMesh()
{
    Mesh* mesh = m_Renderer.GetCachedMesh();
    return mesh != nullptr && m_Renderer.IsPartOfStaticBatch() ? &mesh->GetDrawInterface() : nullptr;
}

int MeshRendererDrawInterface::GetInstanceID() const { return m_Renderer.GetInstanceID(); }

const MaterialPropertyBlock* MeshRendererDrawInterface::GetPropertyBlock() const { return m_Renderer.GetCustomProperties(); }

// The box comes from the mesh (and the static-batch subsets), never from the
// transform: a move only re-transforms it.
MeshRenderer::MeshRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode), m_MeshUserNode(this)
{
    SetLocalAABBKeptOnMove(true);
}

void MeshRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyBounds, &BoundsMessage, kDidModifyBounds.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidModifyMesh, &BoundsMessage, kDidModifyMesh.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kDidDeleteMesh, &DeleteMeshMessage, kDidDeleteMesh.m_DataType);
}

void MeshRenderer::BoundsMessage(Object* receiver, int, MessageData&)
{
    auto* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->SetBoundsDirty();
    renderer->BoundsChanged();
}

void MeshRenderer::DeleteMeshMessage(Object* receiver, int, MessageData&)
{
    // The mesh is going away; the reference stays, so a later load of the
    // same object would be found again. The box is re-read at the next
    // refresh (a move keeps it otherwise), not queued now.
    auto* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->m_CachedMesh = nullptr;
    renderer->SetBoundsDirty();
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetSharedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

void MeshRenderer::OnMeshChanged(PPtr<Mesh> mesh)
{
    m_MeshReference = mesh;
    SetSharedMesh();
}

void MeshRenderer::SetSharedMesh()
{
    Mesh* mesh = m_MeshReference;
    if (mesh == m_CachedMesh)
        return;
    // A new mesh leaves any static batch the old one was part of.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    SetBoundsDirty();
    BoundsChanged();
    m_MeshUserNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetShaderProperties(*block);
    Mesh* additional = GetAdditionalVertexStreams();
    // The reserved argument is read by no draw.
    DrawUtil::DrawMeshRaw(channels, m_CachedMesh->GetDrawInterface(), subsetIndex, 0,
                          additional != nullptr ? &additional->GetDrawInterface() : nullptr);
}

void MeshRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && IsPartOfStaticBatch() ? m_CachedMesh->GetInstanceID() : 0;
}

uint32_t MeshRenderer::GetMeshIDSmall() const { return m_CachedMesh != nullptr ? m_CachedMesh->GetInternalMeshID() : 0; }

void MeshRenderer::UpdateLocalAABB()
{
    AABB& out = m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        out = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const unsigned subMeshCount = m_CachedMesh->GetSubMeshCount();
    if (!IsPartOfStaticBatch())
    {
        out = m_CachedMesh->GetLocalAABB();
        return;
    }
    const int materialCount = GetMaterialCount();
    if (materialCount == 1)
    {
        const unsigned subset = unsigned(GetSubsetIndex(0));
        out = subset < subMeshCount ? m_CachedMesh->GetBounds(subset) : m_CachedMesh->GetLocalAABB();
        return;
    }
    MinMaxAABB box;
    for (int m = 0; m < materialCount; ++m)
    {
        const unsigned subset = unsigned(GetSubsetIndex(m));
        // Stored subset indices may name a sub-mesh the mesh no longer has.
        if (subset >= subMeshCount)
            continue;
        const MinMaxAABB sub(m_CachedMesh->GetBounds(subset));
        box = MinMaxAABB(min(box.GetMin(), sub.GetMin()), max(box.GetMax(), sub.GetMax()));
    }
    out = AABB(box.GetCenter(), box.GetExtent());
}
