#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"

#include <algorithm>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr int kMeshRendererClass = 23;
}

void BuildTreeLODParts(const LODGroup& group, dynamic_array<TreeLODPart>& parts)
{
    parts.clear();
    const std::vector<LOD>& lods = group.GetLODs();
    for (size_t level = 0; level < lods.size() && level < 32; ++level)
        for (const LODRenderer& entry : lods[level].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || !renderer->IsDerivedFrom(kMeshRendererClass))
                continue;
            const int id = renderer->GetInstanceID();
            auto found = std::find_if(parts.begin(), parts.end(), [id](const TreeLODPart& part) { return part.renderer == id; });
            if (found != parts.end())
            {
                found->lodMask |= 1u << level;
                continue;
            }
            TreeLODPart part;
            part.renderer = id;
            part.lodMask = 1u << level;
            const Transform* transform =
                renderer->GetGameObjectPtr() != nullptr ? renderer->GetGameObject().QueryComponentTransform() : nullptr;
            if (transform != nullptr)
                part.localMatrix.SetTRS(transform->GetLocalPosition(), transform->GetLocalRotation(), transform->GetLocalScale());
            parts.push_back(part);
        }
}

float TreeLODGroupSize(float groupSize, const Vector3f& prototypeScale, float widthScale, float heightScale)
{
    return groupSize * std::max(prototypeScale.y * heightScale, std::max(prototypeScale.x, prototypeScale.z) * widthScale);
}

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
    // Trees are lit by the probes baked for their terrain.
    SetLightProbe(kLightProbeUsageBlendProbes, -1);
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
