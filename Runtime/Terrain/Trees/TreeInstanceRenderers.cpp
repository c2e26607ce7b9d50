/*
 * Gathers a LOD-group tree prefab's mesh renderers into a part list and implements the renderers
 * made per tree instance: mesh trees, prefab LOD parts and billboards. Renderer storage comes from
 * an arena that frees memory without running destructors. Mesh materials are kept as instance IDs
 * and wrapped again on request. The wind step takes its properties from the tree renderer and must
 * run before drawing, since batching and the billboard draws read what it stored. Billboards go
 * through the shared batch manager, singly or in ranges.
 */
#include "Runtime/Terrain/Trees/TreeInstanceRenderers.h"

#include <algorithm>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
constexpr int kMeshRendererClass = 23;
}

void BuildTreeLODParts(const LODGroup& group, dynamic_array<TreeLODPart>& parts)
{
    parts.clear();
    const std::vector<LOD>& lods = group.GetLODs();
    // The mask has 32 bits, so levels from 32 on are left out; shifting 1u that far would be
    // undefined.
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
                // A renderer listed by several LODs keeps one part: listed in LOD 0 and LOD 2, its
                // mask goes from 1 to 5. The matrix from the first listing stays.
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

int FindTreeWindAsset(const LODGroup& group)
{
    for (const LOD& lod : group.GetLODs())
        for (const LODRenderer& entry : lod.renderers)
        {
            const Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            const Tree* tree = renderer->GetGameObject().QueryComponent<Tree>();
            if (tree == nullptr)
                continue;
            if (tree->HasSpeedTreeWind())
                return tree->GetSpeedTreeWindAsset().GetInstanceID();
            // A tree without wind speaks for its whole LOD.
            break;
        }
    return 0;
}

float TreeLODGroupSize(float groupSize, const Vector3f& prototypeScale, float widthScale, float heightScale)
{
    // With prototype scale (1, 2, 3), width scale 1.5 and height scale 1, the larger of 2 and 4.5
    // turns a group size of 10 into 45.
    return groupSize * std::max(prototypeScale.y * heightScale, std::max(prototypeScale.x, prototypeScale.z) * widthScale);
}

// Moves an offset through the newest chunk; the unused tail of an older chunk is not revisited. A
// size over one chunk gives null. Alignment must not be zero.
void* TreeRendererArena::Allocate(size_t size, size_t alignment)
{
    if (size > kChunkSize)
        return nullptr;
    // Rounds up to a multiple of the alignment: offset 10 with alignment 8 gives 16. The offset
    // counts from the chunk's start, so the address is only as aligned as the chunk's own storage.
    size_t at = (m_Used + alignment - 1) / alignment * alignment;
    if (m_Chunks.empty() || at + size > kChunkSize)
    {
        m_Chunks.push_back(std::make_unique<uint8_t[]>(kChunkSize));
        at = 0;
    }
    m_Used = at + size;
    return m_Chunks.back().get() + at;
}

// Destroys nothing that was built in the chunks, so the renderers must have been destroyed in
// place first. The full offset then makes the next allocation open a new chunk.
void TreeRendererArena::Reset()
{
    m_Chunks.clear();
    m_Used = kChunkSize;
}

TreeMeshIntermediateRenderer::TreeMeshIntermediateRenderer(int instance, Mesh* mesh, const dynamic_array<Velka::Material*>& materials,
                                                           const Matrix4x4f& matrix, const AABB& localBounds)
    : m_Instance(instance)
{
    // A null material still takes a slot, as ID 0, so the material index stays equal to the
    // sub-mesh index.
    for (Velka::Material* material : materials)
        m_Materials.push_back(material != nullptr ? material->GetInstanceID() : 0);
    Initialize(matrix, mesh, localBounds, PPtr<Velka::Material>(), 0, kShadowCastingOn, true, 0);
    // The block is a member, so its address holds for the renderer's whole life, and GetTreeBlock
    // hands out the same one for rewriting.
    SetCustomPropertiesBlock(&m_TreeBlock);
    // Trees are lit by the probes baked for their terrain.
    SetLightProbe(kLightProbeUsageBlendProbes, -1);
}

PPtr<Velka::Material> TreeMeshIntermediateRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? PPtr<Velka::Material>(m_Materials[size_t(index)]) : PPtr<Velka::Material>();
}

void TreeMeshIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels) { RenderSubMesh(subsetIndex, channels); }

void TreeMeshIntermediateRenderer::SetTreeMesh(Mesh* mesh)
{
    if (mesh == GetMesh())
        return;
    // Off the old mesh's users, which may outlive this renderer.
    m_AssetNode.RemoveFromList();
    // The placement, box, material, layer and shadow settings go back in as they stood; the box is
    // not recomputed from the new mesh.
    Initialize(m_TransformInfo.worldMatrix, mesh, m_TransformInfo.localAABB, m_Material, m_Layer, ShadowCastingMode(m_CastShadows),
               m_ReceiveShadows, 0);
}

void TreeMeshIntermediateRenderer::SetShadows(bool on)
{
    m_CastShadows = uint8_t(on ? kShadowCastingOn : kShadowCastingOff);
    m_ReceiveShadows = on;
}

namespace
{
// Looked up each time, not kept: the name registry may be rebuilt between
// runs in one process, which would leave a kept number naming another.
Corvex::FastPropertyName LODWindQualityName() { return Corvex::FastPropertyName("_WindQuality"); }

bool TakesWind(Velka::Material* material)
{
    if (material == nullptr)
        return false;
    const Corvex::FastPropertyName name = LODWindQualityName();
    // A material lacking the property counts as windless, and so does one that has it set to
    // exactly zero.
    return material->HasProperty(name) && material->GetFloat(name) != 0.0f;
}
} // namespace

TreeLODIntermediateRenderer::TreeLODIntermediateRenderer(int instance, const MeshRenderer& prefab, const Matrix4x4f& world, int windIndex)
    : m_Instance(instance), m_WindIndex(windIndex)
{
    for (const PPtr<Velka::Material>& material : prefab.GetMaterialArray())
        m_Materials.push_back(material.GetInstanceID());
    Mesh* mesh = prefab.GetCachedMesh();
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    Initialize(world, mesh, bounds, PPtr<Velka::Material>(), 0, prefab.GetShadowCastingMode(), prefab.GetReceiveShadows(), 0);
    m_LightProbeUsage = prefab.GetLightProbeMode();
    m_LastLightProbeTetIndex = -1;
    SetReflectionProbeUsage(prefab.GetReflectionProbeUsage());
    // The first material alone decides for the whole part, so the IDs must be stored before this.
    m_NoWind = m_Materials.empty() || !TakesWind(PPtr<Velka::Material>(m_Materials[0]));
}

PPtr<Velka::Material> TreeLODIntermediateRenderer::GetMaterial(int index) const
{
    return index >= 0 && size_t(index) < m_Materials.size() ? PPtr<Velka::Material>(m_Materials[size_t(index)]) : PPtr<Velka::Material>();
}

void TreeLODIntermediateRenderer::Render(int subsetIndex, const ChannelAssigns& channels) { RenderSubMesh(subsetIndex, channels); }

void TreeLODIntermediateRenderer::SetWorldMatrix(const Matrix4x4f& world)
{
    Mesh* mesh = GetMesh();
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // Sets the renderer up again for the new placement, with the box read from the mesh and the
    // current layer and shadow settings passed back so they are kept.
    Initialize(world, mesh, bounds, PPtr<Velka::Material>(), m_Layer, GetShadowCastingMode(), GetReceiveShadows(), 0);
}

void TreeLODIntermediateRenderer::UpdateWind(TreeRenderer& owner)
{
    // A part whose material takes no wind asks with index -1 instead of its own. The answer
    // replaces the last one even when its block is null, and m_HasWind then decides whether this
    // part may batch.
    const TreeWindProperties wind = owner.GetWindProperties(m_NoWind ? -1 : m_WindIndex, false);
    SetCustomPropertiesBlock(wind.block);
    m_HasWind = wind.hasWind;
}

const MaterialPropertyBlock* TreeBillboardDrawInterface::GetPropertyBlock() const { return m_Owner.GetCustomProperties(); }

// Construction leaves the material unset and wind off; SetBillboardData must follow before
// UpdateWind can use the wind index and before Render draws.
TreeBillboardIntermediateRenderer::TreeBillboardIntermediateRenderer(int instance, int windIndex, int batchIndex, bool blendProbes,
                                                                     float width, float height, float rotation)
    : m_Instance(instance), m_WindIndex(windIndex), m_BatchIndex(batchIndex), m_Width(width), m_Height(height), m_Rotation(rotation)
{
    m_LightProbeUsage = blendProbes ? kLightProbeUsageBlendProbes : 0;
    m_LastLightProbeTetIndex = -1;
}

void TreeBillboardIntermediateRenderer::SetBillboardData(Velka::Material* material)
{
    m_Material = PPtr<Velka::Material>(material);
    m_NoWind = !TakesWind(material);
}

void TreeBillboardIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_BatchIndex < 0 || m_Material.GetInstanceID() == 0)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    manager.ApplyShaderProperties(GetCustomProperties());
    manager.RenderSingle(channels, m_BatchIndex, m_Width, m_Height, m_Rotation, m_WindValue);
}

namespace
{
TreeBillboardIntermediateRenderer* TreeBillboardOf(const RenderMultipleMeshItem& item)
{
    auto* draw = dynamic_cast<TreeBillboardDrawInterface*>(item.renderer);
    return draw != nullptr ? &draw->GetOwner() : nullptr;
}
} // namespace

// Walks the items once, gathering them into ranges [begin, end) that are drawn when a limit is
// passed, or one by one without dynamic batching. The first item's property block is applied once
// and serves the whole run.
void TreeBillboardIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    if (data.count <= 0)
        return;
    BillboardBatchManager& manager = GetBillboardBatchManager();
    const TreeBillboardIntermediateRenderer* first = TreeBillboardOf(data.items[0]);
    manager.ApplyShaderProperties(first != nullptr ? first->GetCustomProperties() : nullptr);
    auto drawRange = [&](int begin, int end) {
        TreeBillboardIntermediateRenderer* head = TreeBillboardOf(data.items[begin]);
        if (head == nullptr || head->m_BatchIndex < 0)
            return;
        if (end - begin == 1)
        {
            // A single billboard is placed by the device's world matrix, while batched ones hand
            // over only their position, size, rotation and wind value.
            GetGfxDevice().SetWorldMatrixAndType(data.items[begin].matrix, data.items[begin].transformType);
            manager.RenderSingle(channels, head->m_BatchIndex, head->m_Width, head->m_Height, head->m_Rotation, head->m_WindValue);
            return;
        }
        if (!manager.BeginBatch(head->m_Material, channels))
            return;
        for (int i = begin; i < end; ++i)
            if (TreeBillboardIntermediateRenderer* r = TreeBillboardOf(data.items[i]); r != nullptr && r->m_BatchIndex >= 0)
                manager.AddInstance(r->m_BatchIndex, data.items[i].matrix.GetPosition(), r->m_Width, r->m_Height, r->m_Rotation,
                                    r->m_WindValue);
        manager.EndBatch();
    };
    int begin = 0;
    uint32_t vertices = 0, indices = 0;
    for (int i = 0; i < data.count; ++i)
    {
        const TreeBillboardIntermediateRenderer* r = TreeBillboardOf(data.items[i]);
        if (r != nullptr && r->m_BatchIndex >= 0)
        {
            const BillboardAssetRenderData& rd = manager.GetRenderData(r->m_BatchIndex);
            vertices += rd.vertexCount;
            indices += rd.indexCount;
        }
        // The renderer that passes a limit still joins; the batch then closes.
        if (!data.dynamicBatching || vertices > BillboardRenderer::kMaxBatchVertices || indices > BillboardRenderer::kMaxBatchIndices)
        {
            // With a vertex limit of, say, 100 and items of 60 each, the second brings the sum to
            // 120 and the range closes with both. Without dynamic batching begin equals i here, so
            // each range holds one item.
            drawRange(begin, i + 1);
            begin = i + 1;
            vertices = indices = 0;
        }
    }
    if (begin < data.count)
        drawRange(begin, data.count);
}

void TreeBillboardIntermediateRenderer::UpdateWind(TreeRenderer& owner)
{
    const TreeWindProperties wind = owner.GetWindProperties(m_NoWind ? -1 : m_WindIndex, true);
    // Without a wind block the manager's camera properties stand in; the cast is needed because
    // the setter takes a non-const pointer.
    if (wind.block != nullptr)
        SetCustomPropertiesBlock(wind.block);
    else
        SetCustomPropertiesBlock(const_cast<MaterialPropertyBlock*>(&GetBillboardBatchManager().GetCameraProperties()));
    m_WindValue = wind.value;
}
