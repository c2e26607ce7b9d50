#include "Runtime/Camera/IntermediateRenderer.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// A kind's block pool behind a lock: blocks may come back on any thread.
struct IntermediatePool
{
    IntermediatePool(const char* poolName, size_t size) : name(poolName), blockSize(size) {}

    const char* name;
    size_t blockSize;
    std::mutex mutex;
    MemoryPool* pool = nullptr;
    std::atomic<size_t> live{0};

    void Create()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pool == nullptr)
            pool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, name, int(blockSize), 65536, kMemPoolAlloc, 16);
    }
    void Destroy()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Blocks still out would dangle: the pool stays until they are back.
        if (pool != nullptr && live.load() == 0)
        {
            VELKA_DELETE(pool, kMemPoolAlloc);
            pool = nullptr;
        }
    }
    void* Allocate(size_t size)
    {
        if (size > blockSize)
            return nullptr;
        if (pool == nullptr)
            Create();
        std::lock_guard<std::mutex> lock(mutex);
        void* block = pool != nullptr ? pool->Allocate() : nullptr;
        if (block != nullptr)
            live.fetch_add(1);
        return block;
    }
    void Deallocate(void* block)
    {
        if (block == nullptr)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        pool->Deallocate(block);
        live.fetch_sub(1);
    }
};

IntermediatePool s_MeshPool{"MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer)};
IntermediatePool s_CanvasPool{"CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer)};

InitAndCleanupRegistration s_MeshPoolRegistration(&MeshIntermediateRenderer::StaticInitialize, &MeshIntermediateRenderer::StaticDestroy);
InitAndCleanupRegistration s_CanvasPoolRegistration(&CanvasBatchIntermediateRenderer::StaticInitialize,
                                                    &CanvasBatchIntermediateRenderer::StaticDestroy);

IntermediateRenderers* s_SceneIntermediateRenderers = nullptr;
// Cameras keep no list of their own: this table does, by instance ID.
std::unordered_map<int, IntermediateRenderers>* s_CameraIntermediateRenderers = nullptr;

std::unordered_map<int, IntermediateRenderers>& CameraLists()
{
    if (s_CameraIntermediateRenderers == nullptr)
        s_CameraIntermediateRenderers = new std::unordered_map<int, IntermediateRenderers>();
    return *s_CameraIntermediateRenderers;
}

IntermediateRenderers& ListFor(Camera* camera)
{
    return camera != nullptr ? GetCameraIntermediateRenderers(*camera) : GetSceneIntermediateRenderers();
}
} // namespace

void IntermediateUsers::Notify(ListHead& users, int event)
{
    for (ListElement* e = users.begin(); e != users.end();)
    {
        ListElement* next = e->GetNext();
        IntermediateRenderer* renderer = static_cast<IntermediateUserNode*>(e)->GetOwner();
        if (event == kAssetDeleted)
            renderer->OnAssetDeleted();
        else if (event == kAssetBoundsChanged)
            renderer->OnAssetBoundsChanged();
        e = next;
    }
    if (event == kAssetDeleted)
        users.UnlinkAll();
}

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_AssetNode(this), m_Properties(kMemRenderer)
{
}

IntermediateRenderer::~IntermediateRenderer()
{
    m_AssetNode.RemoveFromList();
    m_IsVisibleInScene = false;
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                                      ShadowCastingMode castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_TransformInfo.worldMatrix = matrix;
    m_TransformInfo.transformType = ComputeMatrixScaleType(matrix, 0.00001f);
    m_TransformInfo.localAABB = localAABB;
    TransformAABB(localAABB, matrix, m_TransformInfo.worldAABB);
    RendererBecameVisible();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void* MeshIntermediateRenderer::operator new(size_t size) noexcept { return s_MeshPool.Allocate(size); }
void MeshIntermediateRenderer::operator delete(void* block) { s_MeshPool.Deallocate(block); }
void MeshIntermediateRenderer::StaticInitialize(void*) { s_MeshPool.Create(); }
void MeshIntermediateRenderer::StaticDestroy(void*) { s_MeshPool.Destroy(); }
size_t MeshIntermediateRenderer::GetLiveCount() { return s_MeshPool.live.load(); }

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Velka::Material> material,
                                          int layer, ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex)
{
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        m_AssetNode.RemoveFromList();
        mesh->AddIntermediateUser(m_AssetNode);
        if (subMeshIndex < 0 || subMeshIndex >= int(mesh->GetSubMeshCount()))
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    RenderSubMesh(m_SubMeshIndex, channels);
}

void MeshIntermediateRenderer::RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetShaderProperties(*m_CustomProperties);
    DrawUtil::DrawMeshRaw(channels, mesh->GetDrawInterface(), subMeshIndex, 0, nullptr);
}

void MeshIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

DrawUtilMesh* MeshIntermediateRenderer::DrawInterface::GetMesh()
{
    Mesh* mesh = m_Owner.GetMesh();
    return mesh != nullptr ? &mesh->GetDrawInterface() : nullptr;
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept { return s_CanvasPool.Allocate(size); }
void CanvasBatchIntermediateRenderer::operator delete(void* block) { s_CanvasPool.Deallocate(block); }
void CanvasBatchIntermediateRenderer::StaticInitialize(void*) { s_CanvasPool.Create(); }
void CanvasBatchIntermediateRenderer::StaticDestroy(void*) { s_CanvasPool.Destroy(); }
size_t CanvasBatchIntermediateRenderer::GetLiveCount() { return s_CanvasPool.live.load(); }

void CanvasBatchIntermediateRenderer::Initialize(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                                                 IndexBuffer* indexBuffer, const Matrix4x4f& matrix, uint16_t distanceSortPriority,
                                                 const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                                                 ShadowCastingMode castShadows, bool receiveShadows)
{
    m_VertexBuffer = vertexBuffer;
    m_Declaration = declaration;
    m_Stride = stride;
    m_IndexBuffer = indexBuffer;
    m_DistanceSortPriority = distanceSortPriority;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, const MaterialPropertyBlock* properties)
{
    m_SubBatches.push_back(SubBatch{range, properties});
}

void CanvasBatchIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    const VertexStreamSource stream{m_VertexBuffer, m_Stride};
    for (const SubBatch& batch : m_SubBatches)
    {
        if (batch.properties != nullptr)
            device.SetShaderProperties(*batch.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.range, 1, m_Declaration, channels);
    }
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.pvsHandle = -1;
    m_SceneNodes.push_back(node);
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    m_BoundingBoxes.push_back(bounds);
}

void IntermediateRenderers::Clear(size_t start)
{
    const size_t count = m_SceneNodes.size();
    if (start >= count)
        return;
    for (size_t i = start; i < count; ++i)
        delete static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
    m_SceneNodes.resize_uninitialized(start);
    m_BoundingBoxes.resize_uninitialized(start);
}

IntermediateRenderers& GetSceneIntermediateRenderers()
{
    if (s_SceneIntermediateRenderers == nullptr)
        s_SceneIntermediateRenderers = new IntermediateRenderers();
    return *s_SceneIntermediateRenderers;
}

IntermediateRenderers& GetCameraIntermediateRenderers(const Camera& camera)
{
    return CameraLists()[camera.GetInstanceID()];
}

void ClearSceneIntermediateRenderers()
{
    if (s_SceneIntermediateRenderers != nullptr)
        s_SceneIntermediateRenderers->Clear(0);
}

void ClearCameraIntermediateRenderers(const Camera& camera)
{
    if (s_CameraIntermediateRenderers == nullptr)
        return;
    auto it = s_CameraIntermediateRenderers->find(camera.GetInstanceID());
    if (it != s_CameraIntermediateRenderers->end())
        it->second.Clear(0);
}

void ClearAllCameraIntermediateRenderers()
{
    if (s_CameraIntermediateRenderers != nullptr)
        s_CameraIntermediateRenderers->clear();
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Velka::Material> material,
                                                      int layer, ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex,
                                                      Camera* camera)
{
    auto* renderer = new MeshIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, mesh, localAABB, material, layer, castShadows, receiveShadows, subMeshIndex);
    ListFor(camera).Add(renderer);
    return renderer;
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Velka::Material> material, int layer,
                                                      ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex, Camera* camera)
{
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return AddMeshIntermediateRenderer(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, subMeshIndex, camera);
}

CanvasBatchIntermediateRenderer* AddCanvasIntermediateRenderer(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                                                               IndexBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                               uint16_t distanceSortPriority, const AABB& localAABB,
                                                               PPtr<Velka::Material> material, int layer, ShadowCastingMode castShadows,
                                                               bool receiveShadows, Camera* camera)
{
    auto* renderer = new CanvasBatchIntermediateRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(vertexBuffer, declaration, stride, indexBuffer, matrix, distanceSortPriority, localAABB, material, layer,
                         castShadows, receiveShadows);
    ListFor(camera).Add(renderer);
    return renderer;
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera)
{
    if (renderer != nullptr)
        ListFor(camera).Add(renderer);
}
