/*
 * Makes the one-frame renderers for meshes, canvas batches and sprites, lists each with the scene
 * or one camera, and deletes them when that list is cleared. An Add function takes a block through
 * the kind's operator new, initialises the renderer and passes it to the list ListFor picks, which
 * copies its layer and bounds and owns it from then on. Clearing runs the virtual destructor,
 * which unlinks the renderer from its asset, and the block goes to the calling thread's cache. The
 * pools lock; the lists and the camera table do not. A pointer an Add function returned is dead
 * once its list is cleared.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Allocator/AllocatorPoison.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"

namespace
{
// A kind's block pool: the shared MemoryPool behind a lock, and in front of
// it one small cache of free blocks per thread, so that the many renderers
// a frame makes and frees on the main thread cost no locked instruction
// each. Blocks move between a cache and the pool in batches; a thread's
// cache goes back to the pool when the thread ends. A cached block stays
// poisoned (all but its link), as it would be in the pool.
struct IntermediatePool;

struct ThreadBlockCache
{
    // Null until this thread first uses the pool; Cache() sets it and registers the cache at the
    // same time.
    IntermediatePool* owner = nullptr;
    // Free blocks form a singly linked list without extra storage: the first pointer-sized bytes
    // of each block hold the address of the next one, null in the last. Only the owning thread
    // touches it, so it needs no lock.
    void* head = nullptr;
    // Written by the owning thread only; read by LiveCount from any.
    std::atomic<size_t> cached{0};
    // Link in the owner's list of caches, not in the list of blocks; read and written under the
    // owner's mutex.
    ThreadBlockCache* next = nullptr;

    ~ThreadBlockCache();
};

struct IntermediatePool
{
    // Blocks taken from the pool at a time, and how many a cache keeps
    // before it gives some back: enough for a busy frame's renderers, so a
    // steady frame never reaches the pool. The pool frees no bubble before
    // it is destroyed, so a full cache holds no memory the pool would not.
    static constexpr size_t kBatch = 256;
    static constexpr size_t kCacheLimit = 16384;

    IntermediatePool(const char* poolName, size_t size, int bubbleSize) : name(poolName), blockSize(size), poolSize(bubbleSize) {}

    const char* name;
    size_t blockSize;
    int poolSize;
    // Guards pool, outstanding and the list of caches. It is not recursive, so Cache(), Return and
    // Refill, which may lock it, must be called without it held.
    std::mutex mutex;
    MemoryPool* pool = nullptr;
    size_t outstanding = 0;             // blocks out of the pool, cached ones too; under the mutex
    ThreadBlockCache* caches = nullptr; // every thread's cache; under the mutex

    // Not strictly needed before the first allocation: Refill makes the pool too when it finds
    // none, also after a Destroy.
    void Create()
    {
        std::lock_guard<std::mutex> guard(mutex);
        CreateLocked();
    }
    void CreateLocked()
    {
        if (pool == nullptr)
            pool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, name, int(blockSize), poolSize, kMemPoolAlloc, 16);
    }
    void Destroy()
    {
        // Only the calling thread's cache can be emptied here. Blocks in other threads' caches
        // still count as outstanding and keep the pool alive. This comes before the lock because
        // Return takes the same mutex.
        Drain(Cache());
        std::lock_guard<std::mutex> guard(mutex);
        // Blocks still out would dangle: the pool stays until they are back.
        if (pool != nullptr && outstanding == 0)
        {
            VELKA_DELETE(pool, kMemPoolAlloc);
            pool = nullptr;
        }
    }

    ThreadBlockCache& Cache();

    // The count is loaded and stored separately instead of with an atomic add: only the owning
    // thread writes it, so no update can be lost, and other threads still read a whole value.
    static void Push(ThreadBlockCache& cache, void* block)
    {
        *static_cast<void**>(block) = cache.head;
        cache.head = block;
        cache.cached.store(cache.cached.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Leaves the first pointer-sized bytes readable, because the free list keeps its link there.
    // With 8-byte pointers and a 400-byte block, bytes 8 to 399 are poisoned.
    void PoisonRest(void* block) const { VELKA_POISON_MEMORY(static_cast<char*>(block) + sizeof(void*), blockSize - sizeof(void*)); }
    void UnpoisonAll(void* block) const { VELKA_UNPOISON_MEMORY(block, blockSize); }

    void* Allocate(size_t size)
    {
        // Blocks have one fixed size, so a class derived from a pooled kind that adds fields gets
        // null here, not a block too small for it.
        if (size > blockSize)
            return nullptr;
        ThreadBlockCache& cache = Cache();
        if (cache.head == nullptr)
            Refill(cache);
        void* block = cache.head;
        // Still empty after Refill: the pool had no block to give. The null travels through
        // operator new to the Add function.
        if (block == nullptr)
            return nullptr;
        // The link must be read before the block is handed out, since the constructor will
        // overwrite those bytes.
        cache.head = *static_cast<void**>(block);
        cache.cached.store(cache.cached.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        UnpoisonAll(block);
        return block;
    }
    void Deallocate(void* block)
    {
        if (block == nullptr)
            return;
        ThreadBlockCache& cache = Cache();
        // The block joins the cache of the thread that frees it, whichever thread took it. Push
        // comes first, as it writes the link while the block is still fully accessible.
        Push(cache, block);
        PoisonRest(block);
        // Giving back half, not just the excess, keeps a thread that hovers around the limit from
        // locking at each free. The 16385th cached block triggers a return of 8192 and leaves
        // 8193.
        if (cache.cached.load(std::memory_order_relaxed) > kCacheLimit)
            Return(cache, kCacheLimit / 2);
    }
    void Refill(ThreadBlockCache& cache)
    {
        // The pool is made (and looked at) under the lock: two threads'
        // first refills may meet here.
        std::lock_guard<std::mutex> guard(mutex);
        CreateLocked();
        for (size_t i = 0; i < kBatch && pool != nullptr; ++i)
        {
            void* block = pool->Allocate();
            // A short batch is fine: if the pool runs out after 10 blocks, the cache holds those
            // 10 and Allocate carries on with them.
            if (block == nullptr)
                break;
            // Counted as soon as it leaves the pool, though no renderer uses it yet; LiveCount
            // subtracts the cached ones again.
            ++outstanding;
            Push(cache, block);
            PoisonRest(block);
        }
    }
    // Hands count cached blocks (all when more) back to the pool.
    void Return(ThreadBlockCache& cache, size_t count)
    {
        // One lock covers the whole batch. The cache passed in must belong to the calling thread,
        // since its head is changed without any protection from its owner.
        std::lock_guard<std::mutex> guard(mutex);
        while (count-- > 0 && cache.head != nullptr)
        {
            void* block = cache.head;
            cache.head = *static_cast<void**>(block);
            cache.cached.store(cache.cached.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
            // The cache left all but the link poisoned; the pool must be able to write anywhere in
            // a block it gets back.
            UnpoisonAll(block);
            if (pool != nullptr)
                pool->Deallocate(block);
            --outstanding;
        }
    }
    // The largest size_t never runs out first, so the loop in Return ends when the cache is empty.
    void Drain(ThreadBlockCache& cache) { Return(cache, size_t(-1)); }
    // Renderers alive: blocks out of the pool less those waiting in caches.
    size_t LiveCount()
    {
        // The lock keeps the caches from being unregistered during the walk. With 512 blocks out
        // of the pool and caches holding 200 and 12, 300 renderers are alive. Other threads may
        // allocate meanwhile, so the figure is exact only while they are idle.
        std::lock_guard<std::mutex> guard(mutex);
        size_t cached = 0;
        for (const ThreadBlockCache* c = caches; c != nullptr; c = c->next)
            cached += c->cached.load(std::memory_order_relaxed);
        return outstanding - cached;
    }
};

// Defined after IntermediatePool because it needs the complete type. A thread that never used the
// pool has no owner and nothing to undo.
ThreadBlockCache::~ThreadBlockCache()
{
    if (owner == nullptr)
        return;
    // Drain locks and unlocks the mutex itself, so it has to finish before the guard below is
    // taken.
    owner->Drain(*this);
    std::lock_guard<std::mutex> guard(owner->mutex);
    // Walks the links themselves, so removing the first cache needs no special case. Without this
    // step LiveCount would read the storage of a thread that has ended.
    for (ThreadBlockCache** link = &owner->caches; *link != nullptr; link = &(*link)->next)
        if (*link == this)
        {
            *link = next;
            break;
        }
}

IntermediatePool s_MeshPool{"MeshIntermediateRenderer", sizeof(MeshIntermediateRenderer), MeshIntermediateRenderer::s_PoolSize};
IntermediatePool s_CanvasPool{"CanvasBatchIntermediateRenderer", sizeof(CanvasBatchIntermediateRenderer),
                              CanvasBatchIntermediateRenderer::s_PoolSize};
IntermediatePool s_SpritePool{"SpriteIntermediateRenderer", sizeof(SpriteIntermediateRenderer), SpriteIntermediateRenderer::s_PoolSize};

// One cache per thread and pool. Blocks of different kinds differ in size and home pool, so they
// must never share a list.
thread_local ThreadBlockCache t_MeshCache;
thread_local ThreadBlockCache t_CanvasCache;
thread_local ThreadBlockCache t_SpriteCache;

ThreadBlockCache& IntermediatePool::Cache()
{
    // The last case takes whatever pool is left, so a further pool needs its own thread_local
    // cache and its own branch here.
    ThreadBlockCache& cache = this == &s_MeshPool ? t_MeshCache : this == &s_CanvasPool ? t_CanvasCache : t_SpriteCache;
    // Runs once per thread and pool. The test needs no lock because the cache is the thread's own;
    // joining the shared list does.
    if (cache.owner == nullptr)
    {
        std::lock_guard<std::mutex> guard(mutex);
        cache.owner = this;
        cache.next = caches;
        caches = &cache;
    }
    return cache;
}

InitAndCleanupRegistration s_MeshPoolRegistration(ProcessStatic::MeshIntermediateRendererPool, &MeshIntermediateRenderer::StaticInitialize,
                                                  &MeshIntermediateRenderer::StaticDestroy);
InitAndCleanupRegistration s_CanvasPoolRegistration(ProcessStatic::CanvasBatchIntermediateRendererPool,
                                                    &CanvasBatchIntermediateRenderer::StaticInitialize,
                                                    &CanvasBatchIntermediateRenderer::StaticDestroy);
InitAndCleanupRegistration s_SpritePoolRegistration(ProcessStatic::SpriteIntermediateRendererPool,
                                                    &SpriteIntermediateRenderer::StaticInitialize,
                                                    &SpriteIntermediateRenderer::StaticDestroy);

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
    // A null camera means the scene's list.
    return camera != nullptr ? GetCameraIntermediateRenderers(*camera) : GetSceneIntermediateRenderers();
}
} // namespace

void IntermediateUsers::Notify(ListHead& users, int event)
{
    // Each element is cast to IntermediateUserNode, so a list passed in may hold nothing else. The
    // next link is read before the call, so a handler may unlink its own node, but not the
    // following one.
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

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_AssetNode(this), m_Properties(kMemRenderer) {}

IntermediateRenderer::~IntermediateRenderer()
{
    // The asset may outlive the renderer by far; a node left in its list would point into a freed
    // block at the next Notify.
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
    // The matrix is classified once, with a small tolerance so that rounding noise does not count
    // as scale.
    m_TransformInfo.transformType = ComputeMatrixScaleType(matrix, 0.00001f);
    m_TransformInfo.localAABB = localAABB;
    TransformAABB(localAABB, matrix, m_TransformInfo.worldAABB);
    RendererBecameVisible();
    // UpdateTransformInfo does nothing for this kind, so nothing would refresh the data later.
    // Both flags end up false, and the world bounds computed above are the ones Add copies.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

// Being noexcept, it may return null, and the new expression then yields null without running the
// constructor. The three kinds all work this way, which is why the Add functions test the result
// of a plain new.
void* MeshIntermediateRenderer::operator new(size_t size) noexcept { return s_MeshPool.Allocate(size); }
void MeshIntermediateRenderer::operator delete(void* block) { s_MeshPool.Deallocate(block); }
void MeshIntermediateRenderer::StaticInitialize(void*) { s_MeshPool.Create(); }
void MeshIntermediateRenderer::StaticDestroy(void*) { s_MeshPool.Destroy(); }
size_t MeshIntermediateRenderer::GetLiveCount() { return s_MeshPool.LiveCount(); }

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB, PPtr<Velka::Material> material,
                                          int layer, ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex)
{
    m_Mesh = mesh;
    if (mesh != nullptr)
    {
        // A node sits in one list at a time, so a second Initialize first leaves the previous
        // mesh's list.
        m_AssetNode.RemoveFromList();
        mesh->AddIntermediateUser(m_AssetNode);
        // With 3 sub-meshes, 2 is kept while 3 and -1 become 0. Without a mesh the index is stored
        // unchecked, which does no harm because RenderSubMesh then returns early.
        if (subMeshIndex < 0 || subMeshIndex >= int(mesh->GetSubMeshCount()))
            subMeshIndex = 0;
    }
    m_SubMeshIndex = subMeshIndex;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels) { RenderSubMesh(m_SubMeshIndex, channels); }

void MeshIntermediateRenderer::RenderSubMesh(int subMeshIndex, const ChannelAssigns& channels)
{
    // Asked through GetMesh, not m_Mesh: the raw pointer may be stale when the mesh merely
    // unlinked its nodes. The index is passed on as given; only Initialize checks its range.
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetShaderProperties(*block);
    DrawUtil::DrawMeshRaw(channels, mesh->GetDrawInterface(), subMeshIndex, 0, nullptr);
}

void MeshIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMultipleMeshes(data, channels);
}

DrawUtilMesh* MeshIntermediateRenderer::DrawInterface::GetMesh()
{
    // Looked up at each call, so a multi-mesh draw also sees null once the mesh is gone.
    Mesh* mesh = m_Owner.GetMesh();
    return mesh != nullptr ? &mesh->GetDrawInterface() : nullptr;
}

void* CanvasBatchIntermediateRenderer::operator new(size_t size) noexcept { return s_CanvasPool.Allocate(size); }
void CanvasBatchIntermediateRenderer::operator delete(void* block) { s_CanvasPool.Deallocate(block); }
void CanvasBatchIntermediateRenderer::StaticInitialize(void*) { s_CanvasPool.Create(); }
void CanvasBatchIntermediateRenderer::StaticDestroy(void*) { s_CanvasPool.Destroy(); }
size_t CanvasBatchIntermediateRenderer::GetLiveCount() { return s_CanvasPool.LiveCount(); }

void CanvasBatchIntermediateRenderer::Initialize(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                                                 IndexBuffer* indexBuffer, const Matrix4x4f& matrix, uint16_t distanceSortPriority,
                                                 const AABB& localAABB, PPtr<Velka::Material> material, int layer,
                                                 ShadowCastingMode castShadows, bool receiveShadows)
{
    // Plain pointers, with no link to an asset list and no reference taken here: the buffers and
    // the declaration must outlive the last Render. The sub-batches come separately through
    // AddSubBatch; without any, Render draws nothing.
    m_VertexBuffer = vertexBuffer;
    m_Declaration = declaration;
    m_Stride = stride;
    m_IndexBuffer = indexBuffer;
    m_DistanceSortPriority = distanceSortPriority;
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, castShadows, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, const MaterialPropertyBlock* properties)
{
    // Only the pointer to the block is kept, so the creator must leave it alive and in place until
    // the renderer has been drawn.
    m_SubBatches.push_back(SubBatch{range, properties});
}

void CanvasBatchIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    // All sub-batches share this one vertex stream and the index buffer; they differ in range and
    // properties only.
    const VertexStreamSource stream{m_VertexBuffer, m_Stride};
    for (const SubBatch& batch : m_SubBatches)
    {
        if (batch.properties != nullptr)
            device.SetShaderProperties(*batch.properties);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.range, 1, m_Declaration, channels);
    }
}

void* SpriteIntermediateRenderer::operator new(size_t size) noexcept { return s_SpritePool.Allocate(size); }
void SpriteIntermediateRenderer::operator delete(void* block) { s_SpritePool.Deallocate(block); }
void SpriteIntermediateRenderer::StaticInitialize(void*) { s_SpritePool.Create(); }
void SpriteIntermediateRenderer::StaticDestroy(void*) { s_SpritePool.Destroy(); }
size_t SpriteIntermediateRenderer::GetLiveCount() { return s_SpritePool.LiveCount(); }

void SpriteIntermediateRenderer::Initialize(const Matrix4x4f& matrix, IntermediateSprite* sprite, const AABB& localAABB,
                                            PPtr<Velka::Material> material, int layer, ColorRGBA32 color)
{
    m_Sprite = sprite;
    // Done even for a null sprite, so that a renderer initialised again does not stay in the old
    // sprite's list.
    m_AssetNode.RemoveFromList();
    if (sprite != nullptr)
        sprite->GetIntermediateUsers().push_back(m_AssetNode);
    // Bytes become fractions of one: 255 gives 1.0, 51 gives 0.2 and 0 gives 0.
    m_Color = ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    // Must precede the base Initialize below, which stores the material.
    if (material.IsNull())
        material = PPtr<Velka::Material>(GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(Material), "Sprites-Default.mat"));
    MaterialPropertyBlock properties(kMemTempAlloc);
    if (sprite != nullptr)
        sprite->FillTextureProperties(properties);
    // The block is filled in temporary memory and then copied to the member, which lives as long
    // as the renderer. The hash is computed after the copy, over the final contents.
    m_Properties = properties;
    m_Properties.ComputeHash();
    // The renderer points at its own member. That holds because renderers cannot be copied and
    // stay in their block until deleted.
    SetCustomPropertiesBlock(&m_Properties);
    IntermediateRenderer::Initialize(matrix, localAABB, material, layer, kShadowCastingOff, false);
}

void SpriteIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    IntermediateSprite* sprite = GetSprite();
    if (sprite == nullptr)
        return;
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        GetGfxDevice().SetShaderProperties(*block);
    DrawUtil::DrawSpriteRaw(channels, sprite->GetDrawSprite(), m_Color);
}

void IntermediateRenderers::Add(IntermediateRenderer* renderer)
{
    // Layer, type and bounds are copied now, so the renderer must be initialised already; a later
    // change to it does not reach the list. It must also come from new, as Clear deletes it. Both
    // arrays grow together: one index names the same renderer in each.
    SceneNode node;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.rendererType = uint8_t(renderer->GetRendererType());
    node.pvsHandle = -1;
    m_SceneNodes.push_back(node);
    // Initialize left the bounds final: no refresh to check for.
    m_BoundingBoxes.push_back(renderer->GetCachedWorldAABB());
}

void IntermediateRenderers::Clear(size_t start)
{
    const size_t count = m_SceneNodes.size();
    if (start >= count)
        return;
    // Deleting through the base pointer is right here: the virtual destructor also selects the
    // operator delete of the actual kind, and so the right pool. With 5 renderers, Clear(3)
    // deletes those at 3 and 4 and keeps the first 3.
    for (size_t i = start; i < count; ++i)
        delete static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
    m_SceneNodes.resize_uninitialized(start);
    m_BoundingBoxes.resize_uninitialized(start);
}

IntermediateRenderers& GetSceneIntermediateRenderers()
{
    // Made on first use and kept; clearing only empties it.
    if (s_SceneIntermediateRenderers == nullptr)
        s_SceneIntermediateRenderers = new IntermediateRenderers();
    return *s_SceneIntermediateRenderers;
}

// The lookup adds an empty list for a camera not seen before, so even a query creates an entry.
// The reference survives later insertions, as unordered_map does not move its elements; it ends
// when the entry is erased.
IntermediateRenderers& GetCameraIntermediateRenderers(const Camera& camera) { return CameraLists()[camera.GetInstanceID()]; }

void ClearSceneIntermediateRenderers()
{
    if (s_SceneIntermediateRenderers != nullptr)
        s_SceneIntermediateRenderers->Clear(0);
}

void ClearCameraIntermediateRenderers(const Camera& camera)
{
    if (s_CameraIntermediateRenderers == nullptr)
        return;
    // Uses find, so clearing a camera that never had renderers adds no entry.
    auto it = s_CameraIntermediateRenderers->find(camera.GetInstanceID());
    if (it != s_CameraIntermediateRenderers->end())
        it->second.Clear(0);
}

void ClearAllCameraIntermediateRenderers()
{
    if (s_CameraIntermediateRenderers == nullptr)
        return;
    // Lists of live cameras keep their storage for the next frame.
    for (auto it = s_CameraIntermediateRenderers->begin(); it != s_CameraIntermediateRenderers->end();)
    {
        it->second.Clear(0);
        // The table is keyed by instance ID, so a destroyed camera leaves no dangling pointer,
        // just an ID that no longer resolves. erase returns the following entry, which keeps the
        // loop valid.
        if (Object::IDToPointer(it->first) == nullptr)
            it = s_CameraIntermediateRenderers->erase(it);
        else
            ++it;
    }
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localAABB,
                                                      PPtr<Velka::Material> material, int layer, ShadowCastingMode castShadows,
                                                      bool receiveShadows, int subMeshIndex, Camera* camera)
{
    // Default-initialised: value-initialising would zero the whole block first.
    auto* renderer = new MeshIntermediateRenderer;
    // The pool is exhausted: nothing is listed and the caller gets the null.
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, mesh, localAABB, material, layer, castShadows, receiveShadows, subMeshIndex);
    ListFor(camera).Add(renderer);
    return renderer;
}

MeshIntermediateRenderer* AddMeshIntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Velka::Material> material, int layer,
                                                      ShadowCastingMode castShadows, bool receiveShadows, int subMeshIndex, Camera* camera)
{
    // The mesh's bounds are read once, here. The mesh kind does not override OnAssetBoundsChanged,
    // so later changes to the mesh leave this renderer's bounds as they are.
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    return AddMeshIntermediateRenderer(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, subMeshIndex, camera);
}

CanvasBatchIntermediateRenderer* AddCanvasIntermediateRenderer(VertexBuffer* vertexBuffer, VertexDeclaration* declaration, uint32_t stride,
                                                               IndexBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                               uint16_t distanceSortPriority, const AABB& localAABB,
                                                               PPtr<Velka::Material> material, int layer, ShadowCastingMode castShadows,
                                                               bool receiveShadows, Camera* camera)
{
    auto* renderer = new CanvasBatchIntermediateRenderer;
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(vertexBuffer, declaration, stride, indexBuffer, matrix, distanceSortPriority, localAABB, material, layer,
                         castShadows, receiveShadows);
    // Listed before it has any sub-batch; the caller adds them through the returned pointer before
    // the list is drawn.
    ListFor(camera).Add(renderer);
    return renderer;
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, Camera* camera)
{
    // For renderers made elsewhere. The list takes ownership, so the caller must not delete the
    // renderer or add it to a second list; a null one is ignored.
    if (renderer != nullptr)
        ListFor(camera).Add(renderer);
}
