#pragma once
// The canvas manager: the one object that knows every canvas drawn on its
// own (roots and nested canvases that override sorting), in draw order, and
// per canvas the canvas renderers with pending changes. Its frame hooks, the
// Canvas* player-loop slots, fit screen-space canvases to the screen, place
// camera canvases in front of their cameras and, after
// "SendWillRenderCanvases" has let scripts rebuild, update every canvas; the
// submit and overlay slots hand canvases to the cameras and draw overlays.
// Threading: main thread only.
// Ownership: made by the Canvas class initialisation, freed by its cleanup;
// GetCanvasManager is null outside that span and the hooks then do nothing.
// It holds pointers only; canvases and renderers leave it as they go.
#include <cstddef>
#include <unordered_map>
#include <vector>

class Canvas;
class Camera;
class CanvasRenderer;

// True when a is drawn before b: by effective render mode (overlay, camera,
// world), then overlay by effective sorting order and camera canvases farther
// first (a NaN plane distance last); world-space canvases are unordered.
bool CompareDrawnCanvases(const Canvas* a, const Canvas* b);

class CanvasManager
{
public:
    // The managed "SendWillRenderCanvases"; replaceable for tests.
    using WillRenderCanvasesFunction = void (*)(CanvasManager& manager);

    void AddCanvas(Canvas* canvas);
    void RemoveCanvas(Canvas* canvas);
    void SortCanvases();
    // Index in the drawn list; the list length when not in it.
    int GetRenderOrder(const Canvas* canvas) const;
    void MarkAllCanvasesOrderDirty();
    const std::vector<Canvas*>& GetDrawnCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void SyncDirtyRenderers(Canvas* canvas);
    // Out of every canvas's set, whatever canvas it was queued with.
    void ForgetRenderer(CanvasRenderer& renderer);
    // A canvas that goes drops its pending renderers.
    void DropDirtySet(Canvas* canvas);
    size_t GetDirtyRendererCount(Canvas* canvas) const;

    CanvasManager() = default;
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;
    ~CanvasManager();

    // The CanvasUpdate slot: "SendWillRenderCanvases", then every drawn canvas's update.
    void UpdateCanvases();
    // The CanvasOverlayRender slot: overlay canvases over the whole screen, after the cameras.
    void RenderOverlays();
    // The two submit slots: world-space canvases to every camera,
    // screen-space camera canvases to their own (skipped while it is not enabled).
    void SubmitWorldSpaceCanvases();
    void SubmitCameraCanvases();
    // A camera rendered on demand: world canvases and its own camera canvases.
    void SubmitCanvasesForCamera(Camera& camera);
    void SetWillRenderCanvasesFunction(WillRenderCanvasesFunction function) { m_WillRender = function; }
    // Looks up and invokes the managed method (once looked up, remembered).
    static void InvokeManagedWillRenderCanvases(CanvasManager& manager);

private:
    void Unqueue(CanvasRenderer& renderer);
    void DropSet(Canvas* canvas);

    std::vector<Canvas*> m_Canvases;
    // A renderer is in one set at most and knows its place there, so joining
    // and leaving cost no search and no allocation per change.
    std::unordered_map<Canvas*, std::vector<CanvasRenderer*>> m_DirtyRenderers;
    WillRenderCanvasesFunction m_WillRender = &CanvasManager::InvokeManagedWillRenderCanvases;
    // The managed method, kept opaque here.
    void* m_UpdateMethod = nullptr;
    bool m_UpdateMethodLookedUp = false;
};

CanvasManager* GetCanvasManager();
// Made and its loop slots written; a second call keeps the first manager.
void CreateCanvasManager();
// Loop slots cleared, the manager freed.
void DestroyCanvasManager();

// The loop hooks (nothing without a manager).
void CanvasFitScreenSpaceHook();
void CanvasPlaceInFrontOfCamerasHook();
void CanvasUpdateHook();
void CanvasSubmitWorldSpaceHook();
void CanvasSubmitCameraHook();
void CanvasRenderOverlaysHook();
// A camera rendered on demand: first the place and update hooks, then the
// camera's own canvases handed to it (nothing without a manager).
void CanvasUpdateForStandaloneRender(Camera& camera);
void CanvasSubmitForStandaloneRender(Camera& camera);
