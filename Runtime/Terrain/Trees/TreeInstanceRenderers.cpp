#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"

#include "Runtime/Shaders/Material.h"

void* TreeRendererArena::Allocate(size_t size, size_t alignment)
{
    if (size > kChunkSize)
        return nullptr;
    size_t at = (m_Used + alignment - 1) / alignment * alignment;
    if (m_Chunks.empty() || at + size > kChunkSize)
    {
        m_Chunks.push_back(std::make_unique<uint8_t[]>(kChunkSize));
        at = 0;
    }
    m_Used = at + size;
    return m_Chunks.back().get() + at;
}

void TreeRendererArena::Reset()
{
    m_Chunks.clear();
    m_Used = kChunkSize;
}

TreeMeshIntermediateRenderer::TreeMeshIntermediateRenderer(int instance, Mesh* mesh, const dynamic_array<Velka::Material*>& materials,
                                                           const Matrix4x4f& matrix, const AABB& localBounds)
    : m_Instance(instance)
{
    for (Velka::Material* material : materials)
        m_Materials.push_back(material != nullptr ? material->GetInstanceID() : 0);
    Initialize(matrix, mesh, localBounds, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0);
    SetCustomPropertiesBlock(&m_TreeBlock);
}

PPtr<Velka::Material> TreeMeshIntermediateRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? PPtr<Velka::Material>(m_Materials[size_t(index)]) : PPtr<Velka::Material>();
}

void TreeMeshIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels) { RenderSubMesh(subsetIndex, channels); }

void TreeMeshIntermediateRenderer::SetShadows(bool on)
{
    m_CastShadows = uint8_t(on ? kShadowCastingOn : kShadowCastingOff);
    m_ReceiveShadows = on;
}
