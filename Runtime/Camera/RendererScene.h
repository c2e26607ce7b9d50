#pragma once
// The one culling scene: a node, a world box, a visibility byte, a
// transform place and, with a place, the renderer's transform info per
// active renderer, in parallel arrays indexed by the renderer's scene
// handle. Renderers named by the loaded occlusion data sit first, at the
// index the data gives them; the rest stay dense through swap-removal.
// Threading: main thread only (asserted in debug builds); culling jobs read
// the arrays while the main thread waits for them.
// Ownership: nodes point at renderers, which own themselves; the gate state
// is owned (released through IUmbra), the tome is not.
// Errors: an invalid handle logs "Invalid SceneHandle"; additions while the
// scene is locked answer -1 silently; removals then are deferred.
#include <cstdint>

#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/RendererCullData.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/TransformInfo.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"

class BaseRenderer;
class Renderer;
class Transform;
struct UmbraTome;
struct UmbraGateState;

// The precomputed visibility of the loaded scene settings: the tome and the
// instance IDs of the renderers it names (its PVS object list).
struct RendererScenePVSSource
{
    const UmbraTome* tome = nullptr;
    const int* objectInstanceIDs = nullptr;
    int objectCount = 0;
};
// The camera table's getScenePVS fills it.

class RendererScene
{
public:
    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // -1 while additions are prevented.
    int AddRenderer(BaseRenderer* renderer);
    // Returns the old node count.
    int AddRendererInternal(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // The renderer that was at the handle; null (logged) for an invalid one.
    BaseRenderer* RemoveRenderer(int handle);
    void SetRendererAABBDirty(int handle);
    void RecalculateDirtyBounds();
    void SetPreventAddRemoveRenderer(bool prevent);
    bool IsPreventAddRemoveRenderer() const { return m_PreventAddRemoveRenderer != 0; }
    // Highest handle first, so no swap moves an entry still waiting.
    void ApplyPendingRemovals();

    int GetStaticObjectCount() const;
    int GetDynamicObjectCount() const { return GetRendererNodeCount() - GetStaticObjectCount(); }
    int GetRendererNodeCount() const { return int(m_RendererNodes.size()); }
    SceneNode* GetRendererNodes() { return m_RendererNodes.data(); }
    AABB* GetBoundingBoxes() { return m_BoundingBoxes.data(); }
    SceneNode* GetDynamicRendererNodes() { return m_RendererNodes.data() + GetStaticObjectCount(); }
    AABB* GetDynamicBoundingBoxes() { return m_BoundingBoxes.data() + GetStaticObjectCount(); }
    SceneNode& GetRendererNode(int handle) { return m_RendererNodes[size_t(handle)]; }
    AABB& GetRendererAABB(int handle) { return m_BoundingBoxes[size_t(handle)]; }
    uint8_t GetVisibilityByte(int handle) const { return m_VisibilityBits[size_t(handle)]; }
    // The transform whose matrix a move of the entry's renderer is refreshed
    // from, without asking the renderer which it is; null while the renderer
    // must be asked (Renderer::GetScenePlace says which it may keep).
    // While an entry keeps a place, the scene holds the renderer's transform
    // info here, beside the bounds, and the renderer reads it from here:
    // moves then touch no renderer. Setting another place (or none) hands
    // the info back first; a place is taken only from a renderer whose info
    // is current, else the entry stays without one.
    const Transform* GetRendererPlace(int handle) const { return m_Places[size_t(handle)]; }
    void SetRendererPlace(int handle, const Transform* place);
    const TransformInfo& GetKeptTransformInfo(int handle) const { return m_KeptInfos[size_t(handle)]; }
    const dynamic_array<int>& GetPendingRemovals() const { return m_PendingRemovals; }
    const dynamic_array<int>& GetDirtyRenderers() const { return m_DirtyRenderers; }

    void CleanupPVS();
    void CleanupPVSAndRequestRebuild();
    void RebuildPVSIfRequested();
    void BuildPVS();
    const UmbraTome* GetTome() const { return m_Tome; }
    UmbraGateState* GetGateState() const { return m_GateState; }
    void SetPortalOpen(int portalIndex, bool open);

    // Marks the nodes of lists 0 and 1 visible and sends the became-visible
    // notifications of this frame. A list is taken only when its view is
    // this scene's static or dynamic part as it stands (the arrays culling
    // was handed); the indices of any other list are not this scene's.
    void OnCullingOutputReady(const IndexList* visible, const RendererCullData* lists);
    // Once a frame, before scripts: became-invisible notifications.
    void NotifyInvisible();

private:
    // The look-ahead of RecalculateDirtyBounds; see there. Level 1 answers
    // the renderer the deeper levels follow, or null.
    const void* PrefetchDirtyRendererObjects(int handle) const;
    // Levels 2 and deeper: follows the slot's pointer, nulling it at a dead end.
    void PrefetchDirtyRenderer(int position, int level, const void*& followed) const;
    // One entry's re-read through the renderer, keeping the place it names
    // for the next time; a pass refreshes an entry with a kept place itself.
    void RefreshBounds(int handle, BaseRenderer& renderer);
    // A kept info brought up to date with its place's matrix, as the
    // renderer's own refresh would after a move.
    TransformInfo& RefreshKeptInfo(int handle);
    // The renderer's side of a kept info (BaseRenderer's scene accessors).
    friend class BaseRenderer;
    bool IsKeptInfoMoved(int handle) const { return m_KeptInfoMoved[size_t(handle)] != 0; }
    void MarkKeptInfoMoved(int handle) { m_KeptInfoMoved[size_t(handle)] = 1; }
    static void CullingOutputReadyCallback(const IndexList* visible, const RendererCullData* lists);

    dynamic_array<int> m_PendingRemovals;
    dynamic_array<SceneNode> m_RendererNodes;
    dynamic_array<AABB> m_BoundingBoxes;
    dynamic_array<uint8_t> m_VisibilityBits;
    dynamic_array<const Transform*> m_Places;
    // Current only where a place is kept; moved: the place's matrix changed
    // since the info was computed.
    dynamic_array<TransformInfo> m_KeptInfos;
    dynamic_array<uint8_t> m_KeptInfoMoved;
    dynamic_array<int> m_DirtyRenderers;
    UmbraGateState* m_GateState = nullptr;
    const UmbraTome* m_Tome = nullptr;
    int32_t m_PreventAddRemoveRenderer = 0;
    bool m_RequestStaticPVSRebuild = false;
    // Counts removals, so a pass holding pointers it read earlier can tell
    // that a renderer (and so maybe its game object) may be gone since.
    uint32_t m_RemovalCount = 0;
};

// Null before CreateRendererScene and after DestroyRendererScene.
RendererScene& GetRendererScene();
RendererScene* GetRendererScenePtr();
void CreateRendererScene();
void DestroyRendererScene();
