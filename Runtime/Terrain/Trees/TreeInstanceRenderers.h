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

class LODGroup;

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

private:
    int m_Instance;
    dynamic_array<int> m_Materials{kMemTerrain};
    MaterialPropertyBlock m_TreeBlock{kMemTerrain};
};
