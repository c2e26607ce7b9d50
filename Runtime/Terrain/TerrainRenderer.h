#pragma once
// The heightmap drawing of one terrain for one camera: a quadtree with a node
// per heightmap patch, the per-frame level-of-detail choice from the camera
// and the pixel error, the stitch pass that keeps neighbouring leaves (also
// across neighbouring terrains) within one level, the edge-mask index lists,
// pooled patch vertex buffers, and the one-frame renderers that hand the
// drawn patches to the camera (one per splat material for near patches, one
// with the base-map material for far ones).
// Threading: main thread only, during camera rendering.
// Ownership: the renderer owns its node array, its vertex-buffer pool and its
// 16 index buffers; neighbours are borrowed for the frame. The one-frame
// renderers belong to the camera's list and only point back at their owner.
// Errors: a renderer whose TerrainData is gone draws nothing.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Terrain/Heightmap.h"

class Camera;
class Heightmap;
class IndexBuffer;
class TerrainData;
class TerrainRenderer;
class Transform;
class VertexBuffer;
class VertexDeclaration;
class VertexFormat;
struct HeightmapNeighbors;

namespace Velka
{
class Material;
}

// The fields the level-of-detail choice and the stitch pass read come first,
// so that each node visited costs one cache line.
struct alignas(64) QuadTreeNode
{
    enum State : int
    {
        kStateUnused = 0,
        kStateSplit = 1,
        kStateLeaf = 2,
    };
    enum Flags : uint8_t
    {
        kFlagNear = 1,
        kFlagVerticesDirty = 2,
        kFlagIndicesDirty = 4,
    };

    int state = kStateUnused;
    int level = 0;
    int x = 0;
    int z = 0;
    float maxError = 1.0f;
    AABB worldBounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    uint8_t flags = 0;

    int previousState = kStateUnused;
    int edgeMask = -1;
    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    int vertexStride = 0;
    int firstIndex = 0;
    int indexCount = 0;
    int firstVertex = 0;
    int vertexCount = 0;
    AABB localBounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
};

// Edge-mask bits: set = that edge drawn at full resolution, clear = stitched
// to a coarser neighbour. Directions 0 … 3 in the same order.
enum TerrainEdgeBits : int
{
    kTerrainEdgeMinusX = 1,
    kTerrainEdgePlusX = 2,
    kTerrainEdgePlusZ = 4,
    kTerrainEdgeMinusZ = 8,
    kTerrainEdgeAll = 15,
};

// The shared triangle list of an edge mask (0 … 15), built once per process
// from its 16-bit strip: indices into the 17 × 17 patch grid (vertex i × 17 + j,
// i along x, j along z), every triangle facing +y.
const std::vector<uint16_t>& GetTerrainStitchStrip(int edgeMask);
std::vector<uint16_t> GetTerrainStitchTriangles(int edgeMask);

// A drawn patch for one material of one frame.
class QuadTreeNodeRenderer final : public IntermediateRenderer
{
public:
    // Null when the pool has no block left.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    QuadTreeNodeRenderer(TerrainRenderer* owner, QuadTreeNode* node) : m_Owner(owner), m_Node(node) {}

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void OnAssetDeleted() override {}

    TerrainRenderer* GetOwner() const { return m_Owner; }
    QuadTreeNode* GetNode() const { return m_Node; }

    static void StaticInitialize(void*);
    static void StaticDestroy(void*);
    static constexpr int s_PoolSize = 6400;
    static size_t GetLiveCount();

private:
    TerrainRenderer* m_Owner;
    QuadTreeNode* m_Node;
};

class TerrainRenderer
{
public:
    static constexpr int kVertexStride = 32;
    static constexpr int kIndexBufferCount = 16;

    TerrainRenderer(PPtr<TerrainData> terrainData, const Vector3f& position);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // The renderers of the terrains on the +z, +x, −z and −x sides for the
    // same camera, or null; set every frame before EnforceNeighbors.
    void SetNeighborRenderers(TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom, TerrainRenderer* left);
    TerrainRenderer* GetTopNeighbor() const { return m_TopNeighbor; }
    TerrainRenderer* GetRightNeighbor() const { return m_RightNeighbor; }
    TerrainRenderer* GetBottomNeighbor() const { return m_BottomNeighbor; }
    TerrainRenderer* GetLeftNeighbor() const { return m_LeftNeighbor; }

    // The level-of-detail choice of a frame: from the camera's position, field
    // of view and pixel rectangle. Leaves nearer than nearDistance are drawn
    // with the splat materials.
    void ChooseLOD(const Camera& camera, int maximumLOD, float pixelError, float nearDistance);
    // The same from the camera's values (field of view in degrees, viewport
    // height in pixels).
    void ChooseLOD(const Vector3f& cameraPosition, float fieldOfView, float viewportHeight, int maximumLOD, float pixelError,
                   float nearDistance);
    // The stitch pass over the whole tree, neighbours included.
    void EnforceNeighbors();
    // Lists this frame's patches with the camera.
    void Render(Camera& camera, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial);
    // Same, into any list (the camera's list is one of them).
    void Render(IntermediateRenderers& output, int layer, bool castShadows, int reflectionProbeUsage, Transform* probeAnchor,
                const dynamic_array<PPtr<Velka::Material>>& splatMaterials, PPtr<Velka::Material> basemapMaterial);

    void RecomputeNodeErrors();
    void UpdateBounds();
    void Reload();
    void ReleaseGraphicsResources();

    // A node by its address, across the neighbours for an address one patch
    // outside this terrain; null when none.
    QuadTreeNode* Find(int x, int z, int level, TerrainRenderer** owner = nullptr);
    // The node's edge mask from its same-level neighbours' states.
    int ComputeEdgeMask(const QuadTreeNode& node);

    void SetTerrainPosition(const Vector3f& position);
    const Vector3f& GetTerrainPosition() const { return m_TerrainPosition; }
    void SetLightmapIndices(uint16_t staticIndex, uint16_t dynamicIndex)
    {
        m_LightmapIndex = staticIndex;
        m_DynamicLightmapIndex = dynamicIndex;
    }
    void SetLightmapScaleOffset(const Vector4f& staticST, const Vector4f& dynamicST)
    {
        m_LightmapScaleOffset = staticST;
        m_DynamicLightmapScaleOffset = dynamicST;
    }
    uint16_t GetLightmapIndex() const { return m_LightmapIndex; }
    uint16_t GetDynamicLightmapIndex() const { return m_DynamicLightmapIndex; }

    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    int GetLevels() const { return m_Levels; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    float GetErrorScale() const { return m_ErrorScale; }
    const dynamic_array<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    QuadTreeNode& GetRootNode() { return m_Nodes.back(); }
    size_t GetPooledVertexBufferCount() const { return m_VertexBufferPool.size(); }

    // The draw of one node (the one-frame renderer's render operation).
    void RenderNode(QuadTreeNode& node, const ChannelAssigns& channels);

private:
    void BuildNodes();
    int GetNodeIndex(int x, int z, int level) const { return m_LevelStart[level] + (z << (m_Levels - level)) + x; }
    QuadTreeNode* GetChild(const QuadTreeNode& node, int childIndex)
    {
        return node.level == 0
                   ? nullptr
                   : &m_Nodes[size_t(GetNodeIndex(2 * node.x + (childIndex & 1), 2 * node.z + (childIndex >> 1), node.level - 1))];
    }
    QuadTreeNode* GetParent(const QuadTreeNode& node);
    QuadTreeNode* FindNeighbor(const QuadTreeNode& node, int direction, TerrainRenderer** owner);
    void RecursiveChooseLOD(QuadTreeNode& node);
    void MakeLeaf(QuadTreeNode& node);
    void MarkChildrenUnused(QuadTreeNode& node);
    void RecursiveEnforceNeighbors(QuadTreeNode& node);
    void EnforceNeighborsOfLeafChildren(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    void RecursiveRender(QuadTreeNode& node, IntermediateRenderers& output, const dynamic_array<PPtr<Velka::Material>>& splatMaterials,
                         PPtr<Velka::Material> basemapMaterial);
    void AddNodeRenderers(QuadTreeNode& node, IntermediateRenderers& output, const dynamic_array<PPtr<Velka::Material>>& splatMaterials,
                          PPtr<Velka::Material> basemapMaterial);
    void ReleaseSubtree(QuadTreeNode& node);
    void ReturnVertexBuffer(QuadTreeNode& node);
    VertexBuffer* TakeVertexBuffer(QuadTreeNode& node);
    IndexBuffer* GetIndexBuffer(int edgeMask, int& indexCount);
    VertexFormat* GetVertexFormat();
    Heightmap* GetHeightmap() const;

    TerrainRenderer* m_TopNeighbor = nullptr;
    TerrainRenderer* m_RightNeighbor = nullptr;
    TerrainRenderer* m_BottomNeighbor = nullptr;
    TerrainRenderer* m_LeftNeighbor = nullptr;
    float m_ScaleX = 1.0f;
    float m_ScaleZ = 1.0f;
    dynamic_array<QuadTreeNode> m_Nodes;
    int m_Levels = 0;
    // Flat index of each level's first node.
    int m_LevelStart[Heightmap::kMaxLevels + 2] = {};
    Vector3f m_TerrainPosition;
    Vector3f m_CameraPosition;
    int m_MaximumLOD = 0;
    float m_ErrorScale = 0.0f;
    float m_NearDistanceSqr = 0.0f;
    PPtr<TerrainData> m_TerrainData;
    Vector4f m_LightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_DynamicLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = 0xFFFF;
    uint16_t m_DynamicLightmapIndex = 0xFFFF;
    dynamic_array<VertexBuffer*> m_VertexBufferPool;
    struct IndexBufferEntry
    {
        int indexCount = 0;
        IndexBuffer* buffer = nullptr;
    };
    IndexBufferEntry m_IndexBuffers[kIndexBufferCount];
    VertexFormat* m_VertexFormat = nullptr;
    // Set for the frame's Render, read by AddNodeRenderers.
    int m_Layer = 0;
    bool m_CastShadows = false;
    int m_ReflectionProbeUsage = 0;
    int m_ProbeAnchorID = 0;
};
