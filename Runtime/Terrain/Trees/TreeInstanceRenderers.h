#pragma once
// The renderer of one near mesh tree: a mesh renderer of its own that lives
// as long as its tree renderer's instance set, draws each of the
// prototype's material copies with its sub-mesh, and carries the tree's
// block (bend, colour, scale, squash, wind) rewritten every frame it is
// near. Made in place in the tree renderer's arena, destroyed in place.
// Threading: main thread; culling jobs read it while the main thread waits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DrawUtil.h"

class LODGroup;
class MeshRenderer;
class TreeRenderer;

// One mesh renderer of a LOD-group tree's prefab: its transform's local
// placement (identity without one) and the LODs that list it (bit l).
struct TreeLODPart
{
    int renderer = 0;
    Matrix4x4f localMatrix = Matrix4x4f::CreateIdentity();
    uint32_t lodMask = 0;
};
// The group's mesh renderers in LOD and list order, each once; other
// renderers and empty slots are passed over.
void BuildTreeLODParts(const LODGroup& group, dynamic_array<TreeLODPart>& parts);
// The instance ID of the first SpeedTree wind asset a Tree component of the
// group's renderers names, LOD by LOD (a Tree without one ends its LOD's
// search); 0 for none.
int FindTreeWindAsset(const LODGroup& group);
// The LOD size of an instance: the group's size times the larger of its
// scaled height and scaled width.
float TreeLODGroupSize(float groupSize, const Vector3f& prototypeScale, float widthScale, float heightScale);

// Chunks of 8192 bytes that renderers are carved from, freed as a whole.
class TreeRendererArena
{
public:
    static constexpr size_t kChunkSize = 8192;
    void* Allocate(size_t size, size_t alignment);
    void Reset();
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_Chunks;
    size_t m_Used = kChunkSize;
};

class TreeMeshIntermediateRenderer : public MeshIntermediateRenderer
{
public:
    // Storage comes from and stays in the arena.
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    TreeMeshIntermediateRenderer(int instance, Mesh* mesh, const dynamic_array<Velka::Material*>& materials, const Matrix4x4f& matrix,
                                 const AABB& localBounds);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Velka::Material> GetMaterial(int index) const override;
    // Casting and receiving shadows together.
    void SetShadows(bool on);
    void SetRenderLayer(int layer) { m_Layer = layer; }
    void SetLightProbe(int mode, int index)
    {
        m_LightProbeUsage = mode;
        m_LastLightProbeTetIndex = index;
    }
    int GetInstanceIndex() const { return m_Instance; }
    MaterialPropertyBlock& GetTreeBlock() { return m_TreeBlock; }
    // Draws this mesh from now on (none for null), placed, sized and lit as
    // before.
    void SetTreeMesh(Mesh* mesh);

private:
    int m_Instance;
    dynamic_array<int> m_Materials{kMemTerrain};
    MaterialPropertyBlock m_TreeBlock{kMemTerrain};
};

// What a LOD part or a billboard takes from its tree's wind for a frame.
struct TreeWindProperties
{
    MaterialPropertyBlock* block = nullptr;
    bool hasWind = false;
    float value = 0.0f;
};

// One mesh renderer of a LOD-group tree's prefab placed at one instance: the
// prefab renderer's materials, mesh, probes and shadows, and the tree's
// SpeedTree wind block while that wind applies (it then does not batch).
class TreeLODIntermediateRenderer : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    TreeLODIntermediateRenderer(int instance, const MeshRenderer& prefab, const Matrix4x4f& world, int windIndex);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return GetMesh() != nullptr && !m_HasWind; }
    int GetSubsetIndex(int materialIndex) const override { return materialIndex; }
    int GetMaterialCount() const override { return int(m_Materials.size()); }
    PPtr<Velka::Material> GetMaterial(int index) const override;
    void SetRenderLayer(int layer) { m_Layer = layer; }
    void SetLightProbe(int mode, int index)
    {
        m_LightProbeUsage = mode;
        m_LastLightProbeTetIndex = index;
    }
    void UpdateWind(TreeRenderer& owner);
    void SetWorldMatrix(const Matrix4x4f& world);
    // The prefab renderer's placement under the prefab root.
    void SetPartMatrix(const Matrix4x4f& local) { m_PartMatrix = local; }
    const Matrix4x4f& GetPartMatrix() const { return m_PartMatrix; }
    int GetInstanceIndex() const { return m_Instance; }
    int GetWindIndex() const { return m_WindIndex; }
    bool HasWind() const { return m_HasWind; }
    bool GetNoWind() const { return m_NoWind; }

private:
    int m_Instance;
    int m_WindIndex;
    Matrix4x4f m_PartMatrix = Matrix4x4f::CreateIdentity();
    bool m_HasWind = false;
    bool m_NoWind = true;
    dynamic_array<int> m_Materials{kMemTerrain};
};

class TreeBillboardIntermediateRenderer;

// What a run of tree billboards drawn together reads of each.
class TreeBillboardDrawInterface : public DrawUtilRenderer
{
public:
    explicit TreeBillboardDrawInterface(TreeBillboardIntermediateRenderer& owner) : m_Owner(owner) {}
    int GetRendererType() const override { return kRendererIntermediate; }
    DrawUtilMesh* GetMesh() override { return nullptr; }
    const MaterialPropertyBlock* GetPropertyBlock() const override;
    TreeBillboardIntermediateRenderer& GetOwner() const { return m_Owner; }

private:
    TreeBillboardIntermediateRenderer& m_Owner;
};

// The billboard LOD of a LOD-group tree at one instance, drawn by the
// billboard batch manager from the asset's entry with the instance's size,
// turn and wind value. Never batched by the render loop.
class TreeBillboardIntermediateRenderer : public IntermediateRenderer
{
public:
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) {}
    static void operator delete(void*) {}

    TreeBillboardIntermediateRenderer(int instance, int windIndex, int batchIndex, bool blendProbes, float width, float height,
                                      float rotation);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return false; }
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    DrawUtilRenderer* GetDrawUtilRenderer() override { return &m_DrawInterface; }
    void OnAssetDeleted() override {}
    // The group material of the batch manager (null: none); it also says
    // whether the billboard takes wind at all.
    void SetBillboardData(Velka::Material* material);
    void SetRenderLayer(int layer) { m_Layer = layer; }
    void SetLightProbe(int mode, int index)
    {
        m_LightProbeUsage = mode;
        m_LastLightProbeTetIndex = index;
    }
    void UpdateWind(TreeRenderer& owner);
    void SetSize(float width, float height)
    {
        m_Width = width;
        m_Height = height;
    }

    int GetInstanceIndex() const { return m_Instance; }
    int GetWindIndex() const { return m_WindIndex; }
    int GetBatchIndex() const { return m_BatchIndex; }
    float GetWidth() const { return m_Width; }
    float GetHeight() const { return m_Height; }
    float GetRotation() const { return m_Rotation; }
    float GetWindValue() const { return m_WindValue; }
    bool GetNoWind() const { return m_NoWind; }

private:
    int m_Instance;
    int m_WindIndex;
    int m_BatchIndex;
    float m_Width;
    float m_Height;
    float m_Rotation;
    float m_WindValue = 0.0f;
    bool m_NoWind = true;
    TreeBillboardDrawInterface m_DrawInterface{*this};
};
