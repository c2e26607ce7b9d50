/*
 * Keeps the drawn canvases in one sorted list and the canvas renderers with pending changes in one
 * set per canvas. A renderer stores which set it is in and at what index, and the add, move and
 * remove paths keep those two fields in step with the sets. Renderers queue themselves on a
 * change; a sync empties a canvas's set and lets each renderer write its own records. The player
 * loop reaches all this through plain hook functions, which look the manager up on each call and
 * do nothing when there is none.
 */
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIHooks.h"

namespace canvasmanager
{
CanvasManager* s_Manager = nullptr;
UIHooks s_Hooks;

void SetLoopSlots(bool on)
{
    // Without a setter there is no loop to write to. SetUIHooks only stores the table, so hooks
    // installed after CreateCanvasManager do not get the slots filled by themselves.
    if (s_Hooks.setPlayerLoopSlot == nullptr)
        return;
    const struct
    {
        PlayerLoopSlot slot;
        void (*callback)();
    } slots[] = {
        {PlayerLoopSlot::CanvasWorldSpaceSubmit, &CanvasSubmitWorldSpaceHook},
        {PlayerLoopSlot::CanvasCameraSubmit, &CanvasSubmitCameraHook},
        {PlayerLoopSlot::CanvasOverlayRender, &CanvasRenderOverlaysHook},
        {PlayerLoopSlot::CanvasFit, &CanvasFitScreenSpaceHook},
        {PlayerLoopSlot::CanvasPlace, &CanvasPlaceInFrontOfCamerasHook},
        {PlayerLoopSlot::CanvasUpdate, &CanvasUpdateHook},
    };
    for (const auto& row : slots)
        s_Hooks.setPlayerLoopSlot(row.slot, on ? row.callback : nullptr);
}
} // namespace canvasmanager

const UIHooks& GetUIHooks() { return canvasmanager::s_Hooks; }
void SetUIHooks(const UIHooks& hooks) { canvasmanager::s_Hooks = hooks; }

// A strict weak ordering, as the sort needs: modes first (overlay, camera,
// world), then within a mode. A NaN plane distance orders after every number,
// so that it stays comparable.
bool CompareDrawnCanvases(const Canvas* a, const Canvas* b)
{
    const int mode = a->GetRenderMode();
    const int otherMode = b->GetRenderMode();
    if (mode != otherMode)
        return mode < otherMode;
    switch (mode)
    {
    case kRenderModeScreenSpaceCamera:
    {
        const float distance = a->GetPlaneDistance();
        const float otherDistance = b->GetPlaneDistance();
        // With 5 and NaN the first argument comes first, with NaN and 5 it does not, and two NaNs
        // give false both ways and so count as equal.
        if (std::isnan(distance) || std::isnan(otherDistance))
            return !std::isnan(distance);
        return distance > otherDistance;
    }
    case kRenderModeScreenSpaceOverlay: return a->GetSortingOrder() < b->GetSortingOrder();
    // World-space canvases all compare equal, so the stable sort leaves them in list order.
    default: return false;
    }
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas->GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        const int order = canvas->GetSortingOrder();
        const auto later =
            std::find_if(m_Canvases.begin(), m_Canvases.end(), [&](const Canvas* c) { return c->GetSortingOrder() > order; });
        // Goes in ahead of the first larger sorting order, hence behind its equals: 5 added to 0,
        // 5, 9 gives 0, 5, 5, 9.
        m_Canvases.insert(later, canvas);
        return;
    }
    m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    const auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (found != m_Canvases.end())
        m_Canvases.erase(found);
    // Done even when the canvas was not in the drawn list, because AddDirtyRenderer does not ask
    // whether a canvas is listed.
    DropSet(canvas);
}

void CanvasManager::SortCanvases()
{
    // Stable: ties keep the order they were added in.
    std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CompareDrawnCanvases);
}

int CanvasManager::GetRenderOrder(const Canvas* canvas) const
{
    const auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return int(found - m_Canvases.begin());
}

void CanvasManager::MarkAllCanvasesOrderDirty()
{
    for (Canvas* canvas : m_Canvases)
        canvas->GetRenderList().MarkDirty(kCanvasOrderDirty);
}

CanvasManager::~CanvasManager()
{
    // Renderers outlive the manager: none may think it is still queued.
    for (auto& entry : m_DirtyRenderers)
        for (CanvasRenderer* renderer : entry.second)
        {
            renderer->m_QueuedIn = nullptr;
            renderer->m_QueueIndex = -1;
        }
}

// Removes in constant time by moving the last entry into the gap: taking A out of A, B, C leaves
// C, B with C's index now 0. The index is checked against the set first, so a stale one removes
// nothing.
void CanvasManager::Unqueue(CanvasRenderer& renderer)
{
    const auto found = m_DirtyRenderers.find(renderer.m_QueuedIn);
    if (found != m_DirtyRenderers.end())
    {
        std::vector<CanvasRenderer*>& set = found->second;
        const size_t index = size_t(renderer.m_QueueIndex);
        if (index < set.size() && set[index] == &renderer)
        {
            set[index] = set.back();
            set[index]->m_QueueIndex = int(index);
            set.pop_back();
        }
    }
    // Reset last: when the renderer was itself the last entry, the step above has just written its
    // index again.
    renderer.m_QueuedIn = nullptr;
    renderer.m_QueueIndex = -1;
}

void CanvasManager::DropSet(Canvas* canvas)
{
    const auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end())
        return;
    for (CanvasRenderer* renderer : found->second)
    {
        renderer->m_QueuedIn = nullptr;
        renderer->m_QueueIndex = -1;
    }
    m_DirtyRenderers.erase(found);
}

void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    // A renderer already queued here stays where it is, so repeated changes before a sync add it
    // once.
    if (canvas == nullptr || renderer->m_QueuedIn == canvas)
        return;
    if (renderer->m_QueuedIn != nullptr)
        Unqueue(*renderer);
    std::vector<CanvasRenderer*>& set = m_DirtyRenderers[canvas];
    renderer->m_QueuedIn = canvas;
    renderer->m_QueueIndex = int(set.size());
    set.push_back(renderer);
}

void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr && renderer->m_QueuedIn == canvas)
        Unqueue(*renderer);
}

void CanvasManager::ForgetRenderer(CanvasRenderer& renderer)
{
    if (renderer.m_QueuedIn != nullptr)
        Unqueue(renderer);
}

void CanvasManager::DropDirtySet(Canvas* canvas) { DropSet(canvas); }

size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas) const
{
    const auto found = m_DirtyRenderers.find(canvas);
    return found != m_DirtyRenderers.end() ? found->second.size() : 0;
}

void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
{
    if (canvas == nullptr)
        return;
    const auto found = m_DirtyRenderers.find(canvas);
    if (found == m_DirtyRenderers.end() || found->second.empty())
        return;
    // Taken out first, keeping the storage for the next frame's changes.
    // An inactive renderer keeps its bits but leaves the set; the next
    // change queues it again.
    std::vector<CanvasRenderer*> renderers;
    renderers.swap(found->second);
    // All are marked as out before the first one syncs. Otherwise a change raised during the syncs
    // would meet the early return in AddDirtyRenderer and be lost from the next set.
    for (CanvasRenderer* renderer : renderers)
    {
        renderer->m_QueuedIn = nullptr;
        renderer->m_QueueIndex = -1;
    }
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToRecords();
    renderers.clear();
    // Looked up anew, since a sync could change the map and leave the earlier iterator stale. The
    // storage goes back only if nothing has queued meanwhile, so new entries are not overwritten.
    std::vector<CanvasRenderer*>& set = m_DirtyRenderers[canvas];
    if (set.empty())
        set.swap(renderers);
}

void CanvasManager::InvokeManagedWillRenderCanvases(CanvasManager& manager)
{
    if (!manager.m_UpdateMethodLookedUp)
    {
        // Set before the search, so a failed lookup is remembered as well and is not repeated
        // every frame.
        manager.m_UpdateMethodLookedUp = true;
        // The engine's own assembly is "VelkaEngine.dll"; its image is at hand once loaded.
        MonoImage* engine = GetScriptingEngineImage();
        // Without the image or the class the search falls back to the assembly's file name.
        MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", "Canvas") : nullptr;
        const ScriptingMethodMono method =
            klass != nullptr ? scripting_method_from_class(klass, "SendWillRenderCanvases", 0)
                             : scripting_method_from_name("VelkaEngine.dll", "VelkaEngine", "Canvas", "SendWillRenderCanvases");
        manager.m_UpdateMethod = method.method;
    }
    if (manager.m_UpdateMethod == nullptr)
        return;
    ScriptingMethodMono method;
    method.method = static_cast<MonoMethod*>(manager.m_UpdateMethod);
    method.parameterCount = 0;
    ScriptingInvocation invocation(method);
    // A throw is logged by the invocation; the canvases still update.
    invocation.Invoke();
}

void CanvasManager::UpdateCanvases()
{
    // Runs first so that changes scripts make here are already queued when the canvases update
    // below.
    if (m_WillRender != nullptr)
        m_WillRender(*this);
    // Copied: an update may move canvases in or out of the list.
    const std::vector<Canvas*> canvases = m_Canvases;
    // The copy may hold a canvas that an earlier update removed, perhaps destroyed, so its pointer
    // is only compared until it is found in the live list. Canvases added meanwhile wait for the
    // next call.
    for (Canvas* canvas : canvases)
        if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
            Canvas::UpdateCanvas(canvas, false);
}

CanvasManager* GetCanvasManager() { return canvasmanager::s_Manager; }

void CreateCanvasManager()
{
    if (canvasmanager::s_Manager != nullptr)
        return;
    canvasmanager::s_Manager = VELKA_NEW(CanvasManager, kMemRenderer)();
    canvasmanager::SetLoopSlots(true);
}

void DestroyCanvasManager()
{
    if (canvasmanager::s_Manager == nullptr)
        return;
    canvasmanager::SetLoopSlots(false);
    VELKA_DELETE(canvasmanager::s_Manager, kMemRenderer);
    canvasmanager::s_Manager = nullptr;
}

void CanvasFitScreenSpaceHook()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    // A copy, so the loop stays valid if fitting a canvas changes the drawn list.
    const std::vector<Canvas*> canvases = manager->GetDrawnCanvases();
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void CanvasPlaceInFrontOfCamerasHook()
{
    CanvasManager* manager = GetCanvasManager();
    if (manager == nullptr)
        return;
    const std::vector<Canvas*> canvases = manager->GetDrawnCanvases();
    for (Canvas* canvas : canvases)
    {
        if (canvas->GetRenderMode() != kRenderModeScreenSpaceCamera)
            continue;
        // PlaceInFrontOfCamera reports what it changed through the mask. A mask of 0 sends no
        // message, which spares the subtree a transform update when the canvas has not moved.
        uint32_t mask = 0;
        canvas->PlaceInFrontOfCamera(mask);
        if (mask != 0)
            if (auto* rect = canvas->GetGameObject().QueryComponent<RectTransform>())
                rect->SendTransformChanged(mask);
    }
}

void CanvasUpdateHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->UpdateCanvases();
}

void CanvasSubmitWorldSpaceHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->SubmitWorldSpaceCanvases();
}

void CanvasSubmitCameraHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->SubmitCameraCanvases();
}

void CanvasRenderOverlaysHook()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->RenderOverlays();
}

// The camera is not used here: every drawn camera canvas is placed and every drawn canvas updated,
// and only the submit step afterwards is limited to the camera.
void CanvasUpdateForStandaloneRender(Camera&)
{
    CanvasPlaceInFrontOfCamerasHook();
    CanvasUpdateHook();
}

void CanvasSubmitForStandaloneRender(Camera& camera)
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->SubmitCanvasesForCamera(camera);
}
