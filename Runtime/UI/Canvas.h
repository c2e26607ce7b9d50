#pragma once
// Canvas (class 223): the root of a piece of user interface. It keeps the
// render mode, camera, scale and sorting of its tree, finds the nearest
// added ancestor canvas (a nested canvas follows its root's mode, scale and
// camera unless it overrides sorting), and in the two screen-space modes
// drives its own RectTransform to fill the screen or the camera's view.
// Each canvas keeps its render list (records in draw order, rebuilt from
// its hierarchy when the order is dirty) and numbers the absolute draw
// depths of its whole tree of nested canvases; the canvas manager drives
// the updates.
// Threading: main thread only. Ownership: as any component.
// Errors: out-of-range values from setters and stored data are clamped
// (scale factor and reference pixels per unit at least 0.0001, a stored
// scale factor at least 0.001, an unknown sorting layer becomes 0); nothing
// here logs.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/UI/CanvasRenderList.h"

class RectTransform;
struct CanvasBatch;
struct CanvasBatchData;
class VertexBuffer;
class IndexBuffer;
namespace Velka
{
class Material;
}

enum CanvasRenderMode
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2,
};

class Canvas : public Behaviour
{
    REGISTER_DERIVED_CLASS(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Canvas(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // Stored values, as kept.
    int GetStoredRenderMode() const { return m_RenderMode; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    int GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int GetOwnSortingOrder() const { return m_SortingOrder; }
    bool IsRectUpdatePending() const { return m_RectUpdatePending; }

    // Values resolved through the parent chain.
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    const Canvas& GetRootCanvas() const;
    Canvas& GetRootCanvas();
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    int GetRenderMode() const;
    bool GetPixelPerfect() const;
    int GetSortingOrder() const;
    int GetSortingLayerID() const;
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    Camera* GetCamera() const;
    Rectf GetPixelRect() const;
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }

    // Setters of root-only values forward to the root.
    void SetRenderMode(int mode);
    void SetCamera(Camera* camera);
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value);
    void SetPlaneDistance(float value);
    void SetOverrideSorting(bool value);
    void SetSortingOrder(int value);
    void SetSortingLayerID(int id);
    void SetSortingLayerName(const VelkaStr& name);
    VelkaStr GetSortingLayerName() const;

    // Render list and draw order.
    CanvasRenderList& GetRenderList() { return m_RenderList; }
    const CanvasRenderList& GetRenderList() const { return m_RenderList; }
    float GetHierarchyOrder() const { return m_HierarchyOrder; }
    // True from a rebuild's start until something waits for its jobs.
    bool AreBatchJobsInFlight() const;
    void WaitForBatchJobs();
    // The batches of the last rebuild, its jobs waited for; null before the first.
    const CanvasBatchData* GetBatchData();
    void RebuildRenderOrder();
    // Numbers the absolute depths of the canvas's renderers and, at their
    // places, of its nested canvases, from counter on.
    static void AssignAbsoluteDepth(Canvas& canvas, int& counter);
    void UpdateRootSpaceMatrix();
    const MinMaxAABB& GetCanvasBounds();
    void InvalidateBounds();
    bool AreBoundsStale() const { return m_BoundsStale; }
    float GetInheritedGroupAlpha() const;
    // What the last batch rebuild was handed: the record count (0 when the
    // canvas's alpha is 0) and the alpha.
    int GetBatchedRecordCount() const { return m_BatchedRecordCount; }
    float GetBatchAlpha() const { return m_BatchAlpha; }
    // How many batch rebuilds this canvas has started: an update rebuilds
    // only the canvases whose records changed.
    int GetBatchRebuildCount() const { return m_BatchRebuildCount; }
    // The per-frame update of one canvas and its nested canvases.
    static void UpdateCanvas(Canvas* canvas, bool force);
    // A graphics device reset its dynamic resources: every canvas rebuilds.
    static void OnDeviceResetDynamicResources();

    // Drawing: overlay canvases through the device, with nested canvases at
    // their batches' places; world and camera canvases handed to the cameras
    // as one-frame renderers, counter numbering their distance-sort priorities.
    void DrawOverlay();
    void DrawBatchImmediate(const CanvasBatch& batch, VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer);
    // Screen pixels from root-canvas space: (0, 0) lower left.
    Matrix4x4f GetOverlayMatrix() const;
    void SubmitBatches(Camera* camera, uint16_t& counter, bool force);
    void SubmitBatch(const CanvasBatch& batch, const Matrix4x4f& matrix, int layer, Camera* camera, uint16_t priority);
    // The canvas whose sorting this one follows (itself when it overrides).
    Canvas& GetSortingRoot();

    void UpdateParentCanvas();
    void UpdateCanvasRectTransform(bool place);
    // Extends mask with 1 (moved) and 2 (turned); the caller sends them.
    void PlaceInFrontOfCamera(uint32_t& mask);

protected:
    ~Canvas() override;

private:
    static void OnTransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    static void OnHierarchyChangedMessage(Object* receiver, int messageID, MessageData& data);
    void SendToTree(const MessageIdentifier& message);
    void RemoveNested(Canvas& child);
    // Moves this canvas between parents, keeping both parents' lists.
    void SetParentCanvas(Canvas* parent);
    void RefreshSortingLayerValue();
    void ReleaseBatchData();
    void AppendNestedRecord(Canvas& nested);
    void ForgetRenderers();
    // Out of every list that points at it (parent, children, manager, renderers).
    void Detach();

    int m_RenderMode = kRenderModeWorldSpace;
    PPtr<Camera> m_Camera;
    Canvas* m_ParentCanvas = nullptr;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_RectUpdatePending = false;
    float m_PlaneDistance = 100.0f;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_CachedSortingLayerValue = 0;
    std::vector<Canvas*> m_NestedCanvases;
    CanvasRenderList m_RenderList;
    float m_HierarchyOrder = -1.0f;
    MinMaxAABB m_Bounds;
    bool m_BoundsStale = true;
    CanvasBatchData* m_BatchData = nullptr;
    bool m_CleanedUp = false;
    // A sorting root's update is running; its tree's depths are numbered at its end.
    bool m_UpdatingTree = false;
    bool m_NumberingPending = false;
    int m_BatchedRecordCount = 0;
    float m_BatchAlpha = 1.0f;
    int m_BatchRebuildCount = 0;
    // Every canvas whose parent this is, own sorting or not.
    std::vector<Canvas*> m_ChildCanvases;
};

void RegisterClass_Canvas();

// The one material of canvases drawn without one: shader "UI/Default",
// made on first use, kept until the process ends; null without the shader.
Velka::Material* GetDefaultCanvasMaterial();

// True when a is drawn first among a parent's nested canvases.
bool CompareNestedCanvases(const Canvas* a, const Canvas* b);

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", TransferMetaFlags(0x800));
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", TransferMetaFlags(1));
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", TransferMetaFlags(1));
}
