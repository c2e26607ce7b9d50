#include "Runtime/Camera/RendererScene.h"

#include "Runtime/Camera/CameraHooks.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
RendererScene* s_RendererScene = nullptr;

void AssertSceneThread() { AssertMsg(Thread::CurrentThreadIsMainThread(), "The renderer scene is main-thread only"); }

void NotifyHandle(BaseRenderer* renderer, int handle)
{
    if (renderer != nullptr && renderer->IsRenderer())
        static_cast<Renderer*>(renderer)->NotifySceneHandleChange(handle);
}
} // namespace


RendererScene& GetRendererScene() { return *s_RendererScene; }
RendererScene* GetRendererScenePtr() { return s_RendererScene; }

void CreateRendererScene()
{
    if (s_RendererScene == nullptr)
        s_RendererScene = VELKA_NEW(RendererScene, kMemRenderer)();
}

void DestroyRendererScene()
{
    if (s_RendererScene == nullptr)
        return;
    VELKA_DELETE(s_RendererScene, kMemRenderer);
    s_RendererScene = nullptr;
}

RendererScene::RendererScene() { GlobalCallbacks::Get().cullingOutputReady.Register(&CullingOutputReadyCallback, "cullingOutputReady"); }

RendererScene::~RendererScene()
{
    // The renderers outlive the scene: each takes its info back.
    for (int handle = 0; handle < GetRendererNodeCount(); ++handle)
        SetRendererPlace(handle, nullptr);
    CleanupPVS();
    GlobalCallbacks::Get().cullingOutputReady.Unregister(&CullingOutputReadyCallback);
}

void RendererScene::CullingOutputReadyCallback(const IndexList* visible, const RendererCullData* lists)
{
    if (s_RendererScene != nullptr)
        s_RendererScene->OnCullingOutputReady(visible, lists);
}

int RendererScene::AddRenderer(BaseRenderer* renderer)
{
    AssertSceneThread();
    if (m_PreventAddRemoveRenderer != 0)
        return -1;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    return AddRendererInternal(renderer, uint32_t(renderer->GetLayer()), bounds);
}

int RendererScene::AddRendererInternal(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    AssertSceneThread();
    const int handle = GetRendererNodeCount();
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    if (renderer != nullptr)
        node.rendererType = uint8_t(renderer->GetRendererType());
    m_RendererNodes.push_back(node);
    m_BoundingBoxes.push_back(bounds);
    m_VisibilityBits.push_back(0);
    m_Places.push_back(nullptr);
    m_KeptInfos.emplace_back();
    m_KeptInfoMoved.push_back(0);
    return handle;
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    AssertSceneThread();
    if (handle < 0 || handle >= GetRendererNodeCount())
    {
        VELKA_ERROR_RETURN("Invalid SceneHandle", nullptr);
    }
    ++m_RemovalCount;
    // While the renderer is alive: a deferred removal's renderer may be
    // gone by the time the node goes.
    SetRendererPlace(handle, nullptr);
    SceneNode& node = m_RendererNodes[size_t(handle)];
    BaseRenderer* renderer = node.renderer;
    if (m_PreventAddRemoveRenderer != 0)
    {
        m_PendingRemovals.push_back(handle);
        node.pendingRemoval = true;
        return renderer;
    }
    if (handle < GetStaticObjectCount())
    {
        m_VisibilityBits[size_t(handle)] = 0;
        node.renderer = nullptr;
        node.dirtyAABB = false;
        return renderer;
    }
    const int last = GetRendererNodeCount() - 1;
    if (handle != last && m_RendererNodes[size_t(last)].renderer != nullptr)
    {
        node = m_RendererNodes[size_t(last)];
        m_BoundingBoxes[size_t(handle)] = m_BoundingBoxes[size_t(last)];
        m_VisibilityBits[size_t(handle)] = m_VisibilityBits[size_t(last)] != 0 ? 1 : 0;
        m_Places[size_t(handle)] = m_Places[size_t(last)];
        if (m_Places[size_t(handle)] != nullptr)
        {
            m_KeptInfos[size_t(handle)] = m_KeptInfos[size_t(last)];
            m_KeptInfoMoved[size_t(handle)] = m_KeptInfoMoved[size_t(last)];
        }
        // The old queued index falls past the end and is skipped.
        if (node.dirtyAABB)
            m_DirtyRenderers.push_back(handle);
        NotifyHandle(node.renderer, handle);
    }
    m_RendererNodes.resize_uninitialized(size_t(last));
    m_BoundingBoxes.resize_uninitialized(size_t(last));
    m_VisibilityBits.resize_uninitialized(size_t(last));
    m_Places.resize_uninitialized(size_t(last));
    m_KeptInfos.resize_uninitialized(size_t(last));
    m_KeptInfoMoved.resize_uninitialized(size_t(last));
    return renderer;
}

void RendererScene::SetRendererPlace(int handle, const Transform* place)
{
    const Transform*& kept = m_Places[size_t(handle)];
    if (kept == place)
        return;
    BaseRenderer* renderer = m_RendererNodes[size_t(handle)].renderer;
    if (kept != nullptr)
    {
        renderer->m_TransformInfo = m_KeptInfos[size_t(handle)];
        if (m_KeptInfoMoved[size_t(handle)] != 0)
            renderer->m_TransformDirty = true;
        renderer->m_TransformInfoInScene = false;
        kept = nullptr;
    }
    if (place == nullptr || renderer == nullptr || renderer->m_TransformDirty || renderer->m_BoundsDirty)
        return;
    m_KeptInfos[size_t(handle)] = renderer->m_TransformInfo;
    m_KeptInfoMoved[size_t(handle)] = 0;
    renderer->m_TransformInfoInScene = true;
    kept = place;
}

// Inline: the pass runs it for nearly every entry.
__attribute__((always_inline)) inline TransformInfo& RendererScene::RefreshKeptInfo(int handle)
{
    TransformInfo& info = m_KeptInfos[size_t(handle)];
    if (m_KeptInfoMoved[size_t(handle)] != 0)
    {
        info.transformType = m_Places[size_t(handle)]->CalculateTransformMatrix(info.worldMatrix);
        TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
        m_KeptInfoMoved[size_t(handle)] = 0;
    }
    return info;
}

// Only renderers in the scene are given a place, and so hold their info
// there; the handle is theirs as long as they do.
namespace
{
int SceneHandleOf(const BaseRenderer& renderer) { return static_cast<const Renderer&>(renderer).GetSceneHandle(); }
} // namespace

const TransformInfo& BaseRenderer::GetSceneTransformInfo() const { return GetRendererScene().GetKeptTransformInfo(SceneHandleOf(*this)); }

void BaseRenderer::PrefetchSceneTransformInfo() const
{
    const RendererScene& scene = GetRendererScene();
    const int handle = SceneHandleOf(*this);
    const char* info = reinterpret_cast<const char*>(&scene.m_KeptInfos[size_t(handle)]);
    __builtin_prefetch(info);
    __builtin_prefetch(info + sizeof(TransformInfo) - 1);
    __builtin_prefetch(&scene.m_KeptInfoMoved[size_t(handle)]);
}

const TransformInfo& BaseRenderer::RefreshSceneTransformInfo() { return GetRendererScene().RefreshKeptInfo(SceneHandleOf(*this)); }

bool BaseRenderer::IsSceneTransformInfoMoved() const { return GetRendererScene().IsKeptInfoMoved(SceneHandleOf(*this)); }

void BaseRenderer::MarkSceneTransformInfoMoved() { GetRendererScene().MarkKeptInfoMoved(SceneHandleOf(*this)); }

void BaseRenderer::ReturnTransformInfoFromScene() { GetRendererScene().SetRendererPlace(SceneHandleOf(*this), nullptr); }

void RendererScene::SetRendererAABBDirty(int handle)
{
    SceneNode& node = m_RendererNodes[size_t(handle)];
    if (node.dirtyAABB)
        return;
    m_DirtyRenderers.push_back(handle);
    node.dirtyAABB = true;
}

// What a bounds re-read touches of a renderer lies several pointers deep in
// objects spread over the heap: its node, the renderer, its game object, the
// component list, the transform. Each level is fetched a few renderers ahead
// of the one being read, so that one's are loaded by the time it is read.
// An entry with a kept place, the usual case, needs two levels only: its
// arrays, then the transform. Those two run inline for every entry; the
// deeper levels only for the entries the second level hands on, through the
// ring.
namespace
{
constexpr int kPrefetchLevels = 6;
constexpr int kPrefetchStride = 8;
constexpr int kPrefetchAhead = kPrefetchLevels * kPrefetchStride;
// A power of two above the distance from level 1 to the read.
constexpr int kPrefetchRing = 64;
static_assert(kPrefetchRing > (kPrefetchLevels - 1) * kPrefetchStride);
} // namespace

// Inline, as it runs for every entry.
__attribute__((always_inline)) inline const void* RendererScene::PrefetchDirtyRendererObjects(int handle) const
{
    // A removal takes the place first, so a kept one names a live renderer.
    if (const Transform* place = m_Places[size_t(handle)])
    {
        place->PrefetchMatrixInputs();
        return nullptr;
    }
    const SceneNode& node = m_RendererNodes[size_t(handle)];
    // A renderer whose removal waits may already be gone.
    if (node.renderer == nullptr || node.pendingRemoval)
        return nullptr;
    __builtin_prefetch(node.renderer);
    return node.renderer;
}

void RendererScene::PrefetchDirtyRenderer(int position, int level, const void*& followed) const
{
    const int handle = m_DirtyRenderers[size_t(position)];
    if (handle >= GetRendererNodeCount())
    {
        followed = nullptr;
        return;
    }
    switch (level)
    {
    case 2:
    {
        const SceneNode& node = m_RendererNodes[size_t(handle)];
        followed = nullptr;
        if (node.renderer != nullptr && !node.pendingRemoval && node.dirtyAABB && m_Places[size_t(handle)] == nullptr &&
            node.renderer->IsRenderer())
        {
            const Renderer* renderer = static_cast<const Renderer*>(node.renderer);
            renderer->PrefetchTransformInfoInputs();
            followed = renderer;
        }
        return;
    }
    case 3:
    {
        const Renderer* renderer = static_cast<const Renderer*>(followed);
        if (!renderer->IsPartOfStaticBatch() && renderer->GetGameObjectPtr() != nullptr)
            __builtin_prefetch(&renderer->GetGameObject().GetComponentContainerInternal());
        else
            followed = nullptr;
        return;
    }
    case 4:
    {
        const Renderer* renderer = static_cast<const Renderer*>(followed);
        __builtin_prefetch(renderer->GetGameObject().GetComponentContainerInternal().data());
        return;
    }
    default:
    {
        const Renderer* renderer = static_cast<const Renderer*>(followed);
        if (const Transform* transform = renderer->GetGameObject().QueryComponentTransform())
            transform->PrefetchMatrixInputs();
        return;
    }
    }
}

void RendererScene::RefreshBounds(int handle, BaseRenderer& renderer)
{
    AABB& box = m_BoundingBoxes[size_t(handle)];
    const uint32_t removals = m_RemovalCount;
    renderer.GetWorldAABB(box);
    // Asked after the re-read, which may have changed the game object's
    // components. A removal meanwhile may have moved another entry here.
    if (removals == m_RemovalCount && renderer.IsRenderer())
        SetRendererPlace(handle, static_cast<Renderer&>(renderer).GetScenePlace());
}

void RendererScene::RecalculateDirtyBounds()
{
    AssertSceneThread();
    // A re-read may remove renderers (a bounds update that destroys one),
    // which moves a node and queues it again behind the end: the walk goes
    // on to the list's current end, so no node is left flagged but unqueued.
    // Ring slots: what level 1 handed on (the node's renderer), then what
    // each deeper level found to follow; null once there is nothing to.
    const void* ring[kPrefetchRing] = {};
    // The last position level 1 handed on: while it is behind the deepest
    // level, no slot in reach holds anything and the deeper levels are skipped.
    int lastFollowed = -1;
    uint32_t removalsSeen = m_RemovalCount;
    for (int position = -kPrefetchAhead; position < int(m_DirtyRenderers.size()); ++position)
    {
        const int queued = int(m_DirtyRenderers.size());
        // A removal may have freed a renderer the ring still names.
        if (m_RemovalCount != removalsSeen)
        {
            std::fill(std::begin(ring), std::end(ring), nullptr);
            lastFollowed = -1;
            removalsSeen = m_RemovalCount;
        }
        if (const int ahead = position + kPrefetchAhead; ahead < queued)
        {
            const int handle = m_DirtyRenderers[size_t(ahead)];
            if (handle < GetRendererNodeCount())
            {
                __builtin_prefetch(&m_RendererNodes[size_t(handle)]);
                __builtin_prefetch(&m_Places[size_t(handle)]);
                __builtin_prefetch(&m_BoundingBoxes[size_t(handle)], 1);
                const char* info = reinterpret_cast<const char*>(&m_KeptInfos[size_t(handle)]);
                __builtin_prefetch(info, 1);
                __builtin_prefetch(info + sizeof(TransformInfo) - 1, 1);
                __builtin_prefetch(&m_KeptInfoMoved[size_t(handle)], 1);
            }
        }
        if (const int ahead = position + kPrefetchAhead - kPrefetchStride; ahead >= 0 && ahead < queued)
        {
            const int handle = m_DirtyRenderers[size_t(ahead)];
            const void*& followed = ring[ahead & (kPrefetchRing - 1)];
            followed = handle < GetRendererNodeCount() ? PrefetchDirtyRendererObjects(handle) : nullptr;
            if (followed != nullptr)
                lastFollowed = ahead;
        }
        if (lastFollowed >= position + kPrefetchStride)
        {
            for (int level = 2; level < kPrefetchLevels; ++level)
            {
                const int ahead = position + (kPrefetchLevels - level) * kPrefetchStride;
                if (ahead < 0 || ahead >= queued)
                    continue;
                const void*& followed = ring[ahead & (kPrefetchRing - 1)];
                if (followed != nullptr)
                    PrefetchDirtyRenderer(ahead, level, followed);
            }
        }
        if (position < 0)
            continue;
        const int handle = m_DirtyRenderers[size_t(position)];
        if (handle >= GetRendererNodeCount())
            continue;
        SceneNode& node = m_RendererNodes[size_t(handle)];
        if (!node.dirtyAABB)
            continue;
        // A renderer whose removal waits may already be gone.
        if (node.renderer != nullptr && !node.pendingRemoval)
        {
            if (m_Places[size_t(handle)] != nullptr)
            {
                const TransformInfo& info = RefreshKeptInfo(handle);
                // Copied the way TransformAABB stores it, a vector at a
                // time, so the reads are served from those stores.
                AABB& box = m_BoundingBoxes[size_t(handle)];
                box.m_Center = info.worldAABB.m_Center;
                box.m_Extent = info.worldAABB.m_Extent;
            }
            else
                RefreshBounds(handle, *node.renderer);
        }
        node.dirtyAABB = false;
    }
    m_DirtyRenderers.clear();
}

void RendererScene::SetPreventAddRemoveRenderer(bool prevent)
{
    m_PreventAddRemoveRenderer += prevent ? 1 : -1;
    AssertMsg(m_PreventAddRemoveRenderer >= 0, "SetPreventAddRemoveRenderer(false) without a matching true");
}

void RendererScene::ApplyPendingRemovals()
{
    AssertSceneThread();
    dynamic_array<int> pending;
    pending.swap(m_PendingRemovals);
    std::sort(pending.begin(), pending.end());
    for (size_t i = pending.size(); i-- > 0;)
    {
        // The flag goes with the node: the removal below may move another
        // node here, and that one is not waiting.
        m_RendererNodes[size_t(pending[i])].pendingRemoval = false;
        RemoveRenderer(pending[i]);
    }
}

int RendererScene::GetStaticObjectCount() const
{
    if (m_Tome == nullptr || GetIUmbra() == nullptr)
        return 0;
    return GetIUmbra()->GetStaticObjectCount(m_Tome);
}

void RendererScene::CleanupPVS()
{
    AssertSceneThread();
    // Its removals would be deferred and the loop below would revisit the
    // same placeholder for ever.
    AssertMsg(m_PreventAddRemoveRenderer == 0, "CleanupPVS while renderer removals are deferred");
    if (m_GateState != nullptr && GetIUmbra() != nullptr)
        GetIUmbra()->ReleaseGateState(m_GateState);
    m_GateState = nullptr;
    m_Tome = nullptr;
    for (SceneNode& node : m_RendererNodes)
        node.pvsHandle = -1;
    // Deferred removals would leave the placeholder in place and the loop
    // on it for ever: without the assert's caller fixed, they stay.
    const bool canRemove = m_PreventAddRemoveRenderer == 0;
    for (int i = 0; i < GetRendererNodeCount();)
    {
        if (canRemove && m_RendererNodes[size_t(i)].renderer == nullptr)
            RemoveRenderer(i);
        else
            ++i;
    }
}

void RendererScene::CleanupPVSAndRequestRebuild()
{
    CleanupPVS();
    m_RequestStaticPVSRebuild = true;
}

void RendererScene::RebuildPVSIfRequested()
{
    if (!m_RequestStaticPVSRebuild)
        return;
    m_RequestStaticPVSRebuild = false;
    BuildPVS();
}

void RendererScene::BuildPVS()
{
    RecalculateDirtyBounds();
    CleanupPVS();
    RendererScenePVSSource source;
    const auto getScenePVS = GetCameraHooks().getScenePVS;
    if (getScenePVS == nullptr || !getScenePVS(source) || source.tome == nullptr || GetIUmbra() == nullptr)
        return;
    m_Tome = source.tome;
    const int staticCount = GetIUmbra()->GetStaticObjectCount(m_Tome);
    for (int i = 0; i < staticCount; ++i)
    {
        const int k = GetIUmbra()->GetObjectIndex(m_Tome, i);
        int handle = -1;
        // Data naming an object past the list still gets a placeholder, so
        // every static index holds a node.
        if (k >= 0 && k < source.objectCount)
        {
            Object* object = Object::IDToPointer(source.objectInstanceIDs[k]);
            if (object != nullptr && object->IsDerivedFrom(kRendererClassID))
            {
                const int h = static_cast<Renderer*>(object)->GetSceneHandle();
                if (h >= 0 && h < GetRendererNodeCount())
                    handle = h;
            }
        }
        if (handle == -1)
            handle = AddRendererInternal(nullptr, 0, AABB::zero);
        m_RendererNodes[size_t(handle)].pvsHandle = i;
    }
    for (int p = 0; p < GetRendererNodeCount(); ++p)
    {
        for (int t = m_RendererNodes[size_t(p)].pvsHandle; t != -1 && t != p; t = m_RendererNodes[size_t(p)].pvsHandle)
        {
            std::swap(m_RendererNodes[size_t(p)], m_RendererNodes[size_t(t)]);
            std::swap(m_BoundingBoxes[size_t(p)], m_BoundingBoxes[size_t(t)]);
            std::swap(m_VisibilityBits[size_t(p)], m_VisibilityBits[size_t(t)]);
            std::swap(m_Places[size_t(p)], m_Places[size_t(t)]);
            std::swap(m_KeptInfos[size_t(p)], m_KeptInfos[size_t(t)]);
            std::swap(m_KeptInfoMoved[size_t(p)], m_KeptInfoMoved[size_t(t)]);
            NotifyHandle(m_RendererNodes[size_t(p)].renderer, p);
            NotifyHandle(m_RendererNodes[size_t(t)].renderer, t);
        }
    }
    m_GateState = GetIUmbra()->CreateGateState(m_Tome);
}

void RendererScene::SetPortalOpen(int portalIndex, bool open)
{
    if (GetIUmbra() != nullptr)
        GetIUmbra()->SetPortalOpen(m_Tome, m_GateState, portalIndex, open);
}

void RendererScene::OnCullingOutputReady(const IndexList* visible, const RendererCullData* lists)
{
    AssertSceneThread();
    // The indices are this scene's only when the culled list is its own part
    // as it stands: a culling of other arrays names other renderers, and may
    // name more of them than the scene has.
    const int staticCount = GetStaticObjectCount();
    const auto mark = [&](int list, int first, int count) {
        if (lists[list].nodes != m_RendererNodes.data() + first || lists[list].rendererCount != count)
            return;
        const IndexList& indices = visible[list];
        for (int i = 0; i < indices.size; ++i)
            if (uint32_t(indices[i]) < uint32_t(count))
                m_VisibilityBits[size_t(first + indices[i])] |= 1;
    };
    mark(kStaticRenderers, 0, staticCount);
    mark(kDynamicRenderers, staticCount, GetRendererNodeCount() - staticCount);
    SetPreventAddRemoveRenderer(true);
    for (size_t i = 0; i < m_VisibilityBits.size(); ++i)
    {
        if (m_VisibilityBits[i] != 1)
            continue;
        // A script reached from an earlier notification may have removed
        // (and destroyed) this renderer: its node only waits for removal.
        const SceneNode& node = m_RendererNodes[i];
        if (node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameVisible();
        m_VisibilityBits[i] |= 4;
    }
    SetPreventAddRemoveRenderer(false);
}

void RendererScene::NotifyInvisible()
{
    AssertSceneThread();
    // A script reached from a message may remove renderers: the count is
    // read again on every step.
    for (size_t i = 0; i < m_VisibilityBits.size(); ++i)
    {
        const SceneNode& node = m_RendererNodes[i];
        if (m_VisibilityBits[i] == 2 && node.renderer != nullptr && !node.pendingRemoval)
            node.renderer->RendererBecameInvisible();
        if (i < m_VisibilityBits.size())
            m_VisibilityBits[i] = (m_VisibilityBits[i] & 1) ? 2 : 0;
    }
}
