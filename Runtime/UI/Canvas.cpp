/*
 * Keeps the tree of UI canvases and turns the renderers of each canvas into ordered records for
 * the batch jobs. A canvas links to its nearest added ancestor and sits either in that parent's
 * nested list or, as a root or with its own sorting, in the CanvasManager. Changes set dirty flags
 * or a pending rectangle update, which UpdateCanvas settles in order: rectangle, wait for old
 * jobs, render order, renderer sync, new jobs, nested canvases. The jobs read the records in
 * m_RenderList, so these may change only after a wait. Render mode, camera and scale factor are
 * taken from the root.
 */
#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Canvas, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Canvas)

namespace
{
// The floor for values given to the setters; CheckConsistency applies the larger one below to the
// stored scale.
constexpr float kMinimumScale = 0.0001f;
constexpr float kMinimumStoredScale = 0.001f;

// Without a getScreenSize hook both results are 0, not left unset.
void ScreenSize(float& width, float& height)
{
    int w = 0;
    int h = 0;
    if (GetCameraHooks().getScreenSize != nullptr)
        GetCameraHooks().getScreenSize(&w, &h);
    width = float(w);
    height = float(h);
}
} // namespace

void Canvas::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Canvas), kTransformChanged, &Canvas::OnTransformChangedMessage, kMessageDataInt);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Canvas), kCanvasHierarchyChanged, &Canvas::OnHierarchyChangedMessage,
                                              kMessageDataNone);
    CreateCanvasManager();
    // Once, however often the class is initialised.
    GlobalCallbacks::Get().didResetDynamicResources.Unregister(&Canvas::OnDeviceResetDynamicResources);
    GlobalCallbacks::Get().didResetDynamicResources.Register(&Canvas::OnDeviceResetDynamicResources);
}

void Canvas::CleanupClass()
{
    GlobalCallbacks::Get().didResetDynamicResources.Unregister(&Canvas::OnDeviceResetDynamicResources);
    DestroyCanvasManager();
}

namespace
{
// Gives null when no device exists, so that waiting and clearing can also run without graphics.
GfxDevice* CurrentGfxDevice() { return IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr; }
}

Canvas::Canvas(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The callback captures nothing, so the owner travels as a void pointer. The list holds this
    // canvas's address from here on.
    m_RenderList.waitForReaders = [](void* owner) { static_cast<Canvas*>(owner)->WaitForBatchJobs(); };
    m_RenderList.readersOwner = this;
}

// Either fence counts, the one of the jobs or the one of the geometry. Without batch data nothing
// can be in flight.
bool Canvas::AreBatchJobsInFlight() const
{
    return m_BatchData != nullptr && (!m_BatchData->jobFence.IsEmpty() || m_BatchData->geometryFence != 0);
}

void Canvas::WaitForBatchJobs()
{
    if (AreBatchJobsInFlight())
    {
        WaitForCanvasBatchJobs(*m_BatchData, CurrentGfxDevice());
        // Comes after the wait, when the jobs no longer work on the data.
        ReportOversizedCanvasElements(*m_BatchData);
    }
}

// Waits first, so the caller gets finished batches. The result is null before UpdateCanvas has
// first scheduled jobs and after ReleaseBatchData.
const CanvasBatchData* Canvas::GetBatchData()
{
    WaitForBatchJobs();
    return m_BatchData;
}

// Both MainThreadCleanup and the destructor call this; the pointer is reset to null so that the
// second call does nothing.
void Canvas::ReleaseBatchData()
{
    if (m_BatchData == nullptr)
        return;
    ClearCanvasBatchData(*m_BatchData, CurrentGfxDevice());
    VELKA_DELETE(m_BatchData, kMemRenderer);
    m_BatchData = nullptr;
}

Canvas::~Canvas()
{
    // Destroyed without its cleanup (on the main thread then): detach now.
    if (!m_CleanedUp)
        Detach();
    ReleaseBatchData();
}

// Cuts the links in both directions: children, parent, manager and renderers. The flag is set
// first and tells the destructor that this has been done.
void Canvas::Detach()
{
    m_CleanedUp = true;
    CanvasManager* manager = GetCanvasManager();
    // A parent destroyed first must not leave its children pointing at it,
    // those with their own sorting (not in the nested list) included; a
    // nested child still added is drawn on its own from now on.
    for (Canvas* child : m_ChildCanvases)
    {
        child->m_ParentCanvas = nullptr;
        // A child with its own sorting is in the manager already, so only the others are added.
        if (manager != nullptr && child->IsAddedToManager() && !child->m_OverrideSorting)
            manager->AddCanvas(child);
    }
    m_ChildCanvases.clear();
    m_NestedCanvases.clear();
    if (m_ParentCanvas != nullptr)
    {
        // Does nothing for a canvas with its own sorting, which is not in the nested list; the
        // child list below holds it in either case.
        m_ParentCanvas->RemoveNested(*this);
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_ChildCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
        m_ParentCanvas = nullptr;
    }
    if (manager != nullptr)
        manager->RemoveCanvas(this);
    ForgetRenderers();
    m_RenderList.Release();
}

void Canvas::ForgetRenderers()
{
    // Renderers keep a pointer to their canvas, linked or not; none may
    // outlive it pointing here.
    ObjectArray<Object*> renderers;
    // Searches the renderers of all canvases, so the cost grows with their total number and not
    // with the size of this canvas.
    Object::FindObjectsOfType(CLASS_ID(CanvasRenderer), renderers);
    for (Object* object : renderers)
        static_cast<CanvasRenderer*>(object)->ForgetCanvas(*this);
    if (CanvasManager* manager = GetCanvasManager())
        manager->DropDirtySet(this);
}

// Follows parent links only. A canvas with its own sorting still answers with the top of its tree.
const Canvas& Canvas::GetRootCanvas() const
{
    const Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return *canvas;
}

Canvas& Canvas::GetRootCanvas() { return const_cast<Canvas&>(static_cast<const Canvas*>(this)->GetRootCanvas()); }

Camera* Canvas::GetCamera() const
{
    Camera* camera = GetRootCanvas().m_Camera;
    return camera;
}

// Camera mode without a camera counts as overlay. Wherever this returns the camera mode GetCamera
// is therefore not null, and GetPixelRect, UpdateCanvasRectTransform and PlaceInFrontOfCamera rely
// on that when they use the camera unchecked.
int Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeScreenSpaceCamera && root.GetCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root.m_RenderMode;
}

// Climbs to the nearest canvas that overrides the setting, or to the root. With a root at true and
// a canvas below it overriding with false, a plain canvas under the second one gets false.
bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverridePixelPerfect && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

// The same climb as for pixel perfect, stopped by m_OverrideSorting; the layer ID below follows it
// too, so order and layer come from one canvas.
int Canvas::GetSortingOrder() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_SortingOrder;
}

int Canvas::GetSortingLayerID() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_SortingLayerID;
}

Rectf Canvas::GetPixelRect() const
{
    if (GetRenderMode() == kRenderModeScreenSpaceCamera)
        return GetCamera()->GetCameraRect(true);
    float width = 0;
    float height = 0;
    ScreenSize(width, height);
    return Rectf(0, 0, width, height);
}

// Has to run after each change of m_SortingLayerID, because CompareNestedCanvases reads only the
// cached value. Without a TagManager the value is 0.
void Canvas::RefreshSortingLayerValue()
{
    TagManager* tags = GetTagManagerPtr();
    m_CachedSortingLayerValue = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)) : 0);
}

// Does nothing until the canvas has an instance ID and a game object with a transform. The
// broadcast starts at the canvas's own transform, so its own handlers run before this returns and
// may have changed m_ParentCanvas by then.
void Canvas::SendToTree(const MessageIdentifier& message)
{
    if (!IsInstanceIDCreated() || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(message, data);
}

void Canvas::SetRenderMode(int mode)
{
    // The mode belongs to the root, so a call on a nested canvas changes the whole tree.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    // Overlay canvases are not told apart by layer, and SetSortingLayerID ignores them, so the
    // root goes back to the default layer on entering this mode.
    if (mode == kRenderModeScreenSpaceOverlay)
    {
        if (TagManager* tags = GetTagManagerPtr())
            root.m_SortingLayerID = int32_t(tags->GetSortingLayerUniqueIDFromName("Default"));
        root.RefreshSortingLayerValue();
    }
    root.UpdateCanvasRectTransform(true);
}

void Canvas::SetCamera(Camera* camera)
{
    Canvas& root = GetRootCanvas();
    const int id = camera != nullptr ? camera->GetInstanceID() : 0;
    if (root.m_Camera.GetInstanceID() != id)
        root.m_Camera.SetInstanceID(id);
}

void Canvas::SetScaleFactor(float value)
{
    Canvas& root = GetRootCanvas();
    // std::max lets a NaN through, which the next test refuses. Zero and negative values become
    // 0.0001, so the divisions by the scale factor never meet a zero.
    const float v = std::max(value, kMinimumScale);
    if (std::isnan(value) || v == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = v;
    root.UpdateCanvasRectTransform(true);
    root.SendToTree(kOnRectTransformDimensionsChange);
}

// Sends the message without a rectangle update, since this value plays no part in
// UpdateCanvasRectTransform.
void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    const float v = std::max(value, kMinimumScale);
    if (std::isnan(value) || v == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = v;
    root.SendToTree(kOnRectTransformDimensionsChange);
}

// Sets this canvas's own value, which GetPixelPerfect uses only at a root or where
// m_OverridePixelPerfect is set.
void Canvas::SetPixelPerfect(bool value)
{
    if (m_PixelPerfect == value)
        return;
    m_PixelPerfect = value;
    SendToTree(kOnRectTransformDimensionsChange);
}

void Canvas::SetPlaneDistance(float value)
{
    m_PlaneDistance = value;
    // Only a root is placed by its distance. A nested canvas keeps the number, but there is
    // nothing to sort or redraw for it.
    if (m_ParentCanvas != nullptr)
        return;
    if (CanvasManager* manager = GetCanvasManager())
        manager->SortCanvases();
    m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

// Touches only the list used for drawing; m_ChildCanvases still holds the child. A canvas that is
// not listed changes nothing.
void Canvas::RemoveNested(Canvas& child)
{
    m_NestedCanvases.erase(std::remove(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child), m_NestedCanvases.end());
}

// Moves the canvas between its parent's nested list and the manager. A root is refused because it
// has no parent to take its sorting from.
void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting == value)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManager();
    if (value)
    {
        m_ParentCanvas->RemoveNested(*this);
        m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->m_NestedCanvases.push_back(this);
        m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    // Sent after the move, so that the handlers find the lists already in agreement with the flag.
    SendToTree(kCanvasHierarchyChanged);
    UpdateRootSpaceMatrix();
}

// Ignored for a canvas that takes its order from a parent. The order is kept in 16 bits, so values
// belong between -32768 and 32767.
void Canvas::SetSortingOrder(int value)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = int16_t(value);
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManager())
            manager->SortCanvases();
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    // An ID that is unknown, or that cannot be checked because there is no TagManager, becomes 0.
    TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RefreshSortingLayerValue();
}

void Canvas::SetSortingLayerName(const VelkaStr& name)
{
    TagManager* tags = GetTagManagerPtr();
    SetSortingLayerID(tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(name)) : 0);
}

VelkaStr Canvas::GetSortingLayerName() const
{
    TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(uint32_t(m_SortingLayerID)) : VelkaStr();
}

void Canvas::UpdateParentCanvas()
{
    Canvas* found = nullptr;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // Looks for the nearest canvas above this one and steps over those that are not added: with A
    // above B above C and B not added, the parent of C is A. The search starts at the parent
    // transform so that it cannot find this canvas itself.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;)
    {
        auto* candidate = static_cast<Canvas*>(FindAncestorComponent(parent->GetGameObject(), CLASS_ID(Canvas)));
        if (candidate == nullptr)
            break;
        if (candidate->IsAddedToManager())
        {
            found = candidate;
            break;
        }
        parent = candidate->GetGameObject().QueryComponentTransform()->GetParent();
    }
    // An unchanged parent ends the work here, so repeated hierarchy messages do not relink
    // anything.
    if (found == m_ParentCanvas)
        return;
    // The bounds of a canvas take in its nested canvases, so the old chain of parents and the new
    // one both go stale. The old chain has to be marked before SetParentCanvas, because
    // InvalidateBounds climbs by m_ParentCanvas.
    if (m_ParentCanvas != nullptr)
        InvalidateBounds();
    if (found != nullptr)
        found->InvalidateBounds();
    SetParentCanvas(found);
}

// Leaves the old place, switches the link, then enters the new place by the same rule: the manager
// for a root or a canvas with its own sorting, the parent's nested list otherwise.
// m_OverrideSorting must not change in between, or the canvas would stay behind in a list it no
// longer belongs to.
void Canvas::SetParentCanvas(Canvas* parent)
{
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    if (m_ParentCanvas != nullptr)
    {
        if (!m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNested(*this);
            m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
        }
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_ChildCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_ParentCanvas = parent;
    if (parent == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    if (parent != nullptr)
    {
        if (!m_OverrideSorting)
        {
            parent->m_NestedCanvases.push_back(this);
            parent->m_RenderList.MarkDirty(kCanvasOrderDirty);
        }
        // Holds the child whatever its sorting; Detach uses this list to clear the parent
        // pointers.
        parent->m_ChildCanvases.push_back(this);
    }
    // The canvas may now have a different root, and the matrix is that of the root.
    UpdateRootSpaceMatrix();
}

// Gives a screen-space root the size of the screen or of the camera's view. World-space roots and
// nested canvases skip that and only pass the call on to their own nested canvases.
void Canvas::UpdateCanvasRectTransform(bool place)
{
    auto* rect = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (rect != nullptr && m_ParentCanvas == nullptr &&
        (m_RenderMode == kRenderModeScreenSpaceOverlay || m_RenderMode == kRenderModeScreenSpaceCamera))
    {
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        float w = 0;
        float h = 0;
        float s = m_ScaleFactor;
        // The test above uses the stored mode, this one the effective mode: a root in camera mode
        // without a camera is laid out as an overlay.
        const bool cameraMode = GetRenderMode() == kRenderModeScreenSpaceCamera;
        if (cameraMode)
        {
            Camera* camera = GetCamera();
            const Rectf view = camera->GetCameraRect(true);
            w = view.width;
            h = view.height;
            float g = 1.0f;
            // A view of height 0 keeps the factor at 1 and avoids the division below.
            if (std::fabs(h) > 0)
            {
                // The height of the view in world units at the canvas plane. A field of view of 60
                // degrees at distance 100 gives 2 * 100 * tan(30 degrees), about 115.5; over 1080
                // pixels that is about 0.107 units per pixel.
                const float worldHeight = camera->GetOrthographic()
                                              ? 2.0f * camera->GetOrthographicSize()
                                              : 2.0f * m_PlaneDistance * std::tan(camera->GetFov() * 0.5f * float(M_PI) / 180.0f);
                g = worldHeight / h;
            }
            s = m_ScaleFactor * g;
        }
        else
            ScreenSize(w, h);
        // The size is in canvas units and the scale brings it back to pixels: 1920 x 1080 at a
        // scale factor of 2 gives 960 x 540.
        const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
        if (rect->GetSizeDelta() != size)
            rect->SetSizeDelta(size);
        // Collects what the setters without notification changed: 1 for position, 2 for rotation,
        // 8 for scale. One message at the end covers them together, and none is sent for them when
        // nothing changed.
        uint32_t mask = 0;
        const Vector3f scale = rect->GetLocalScale();
        if (scale.x != s || scale.y != s || scale.z != s)
        {
            rect->SetLocalScaleWithoutNotification(Vector3f(s, s, s));
            rect->RecalculateTransformType();
            mask |= 8;
        }
        if (!cameraMode)
        {
            // With the anchors at 0 and the pivot in the middle, half the screen size puts the
            // lower left corner at the origin: 960, 540 for 1920 x 1080.
            rect->SetAnchoredPosition(Vector2f(w / 2, h / 2));
            const Quaternionf rotation = rect->GetRotation();
            if (rotation.x != 0 || rotation.y != 0 || rotation.z != 0 || rotation.w != 1)
            {
                rect->SetRotationWithoutNotification(Quaternionf());
                mask |= 2;
            }
        }
        else if (place)
            PlaceInFrontOfCamera(mask);
        if (mask != 0)
            rect->SendTransformChanged(mask);
    }
    // Copied: a nested canvas's update may change the list.
    const std::vector<Canvas*> nested = m_NestedCanvases;
    for (Canvas* child : nested)
        child->UpdateCanvasRectTransform(true);
}

void Canvas::PlaceInFrontOfCamera(uint32_t& mask)
{
    if (m_ParentCanvas != nullptr || GetRenderMode() != kRenderModeScreenSpaceCamera)
        return;
    Camera* camera = GetCamera();
    Transform* own = GetGameObject().QueryComponentTransform();
    Transform* eye = camera->GetGameObject().QueryComponentTransform();
    // A camera that sits on the canvas or below it would be carried along by the move, and each
    // update would push both further, so the canvas stays where it is.
    if (own == nullptr || eye == nullptr || IsChildOrSameTransform(*eye, *own))
        return;
    const Quaternionf turn = eye->GetRotation();
    const Vector3f p = eye->GetPosition() + RotateVectorByQuat(turn, Vector3f(0, 0, m_PlaneDistance));
    // Position and rotation are written only when they differ, so a camera at rest adds nothing to
    // the mask.
    if (own->GetPosition() != p)
    {
        own->SetPositionWithoutNotification(p);
        mask |= 1;
    }
    const Quaternionf current = own->GetRotation();
    if (current.x != turn.x || current.y != turn.y || current.z != turn.z || current.w != turn.w)
    {
        own->SetRotationWithoutNotification(turn);
        mask |= 2;
    }
}

void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    if (IsAddedToManager() && (mode == 0 || mode == 4))
    {
        // Only noted here; the next UpdateCanvas does the update and forces it on the nested
        // canvases too.
        m_RectUpdatePending = true;
        SendToTree(kOnRectTransformDimensionsChange);
    }
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0)
        RefreshSortingLayerValue();
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // A NaN passes through std::max unchanged, which is why it is tested separately afterwards.
    m_ScaleFactor = std::max(m_ScaleFactor, kMinimumStoredScale);
    if (std::isnan(m_ScaleFactor))
        m_ScaleFactor = kMinimumStoredScale;
    CanvasManager* manager = GetCanvasManager();
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
        // m_OverrideSorting can have changed without a call to SetOverrideSorting, so the parent's
        // list is compared with the flag and the canvas is moved as that setter would move it.
        const bool listed = std::find(nested.begin(), nested.end(), this) != nested.end();
        if (listed && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNested(*this);
            m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
            if (manager != nullptr)
                manager->AddCanvas(this);
        }
        else if (!listed && !m_OverrideSorting)
        {
            nested.push_back(this);
            m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
            if (manager != nullptr)
                manager->RemoveCanvas(this);
        }
    }
    if (manager != nullptr && GetRenderMode() == kRenderModeScreenSpaceOverlay)
        manager->SortCanvases();
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponent<RectTransform>() == nullptr)
    {
        // Canvas needs a rect transform; one is added when the object lacks it.
        VelkaStr error;
        AddComponentWithRequirements(GetGameObject(), CLASS_ID(RectTransform), nullptr, &error);
    }
    SendToTree(kCanvasHierarchyChanged);
    m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

// Starts out as an entry in the manager; if a parent is found, SetParentCanvas takes it out again
// unless it has its own sorting. The same broadcast lets canvases below look for their parent
// again.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManager())
        manager->AddCanvas(this);
    // Its own handler finds the parent canvas and moves this one to its place.
    SendToTree(kCanvasHierarchyChanged);
    UpdateRootSpaceMatrix();
    m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

void Canvas::RemoveFromManager()
{
    // Remembered because the broadcast below can change m_ParentCanvas before the links are cut.
    Canvas* parent = m_ParentCanvas;
    CanvasManager* manager = GetCanvasManager();
    if (parent == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    else
    {
        parent->RemoveNested(*this);
        parent->m_RenderList.MarkDirty(kCanvasOrderDirty);
    }
    SendToTree(kCanvasHierarchyChanged);
    // The same parent as before means that no handler relinked this canvas during the broadcast,
    // so its entry in the child list is removed by hand.
    if (m_ParentCanvas == parent && parent != nullptr)
    {
        // Out of the nested list already; only the child list still holds it.
        std::vector<Canvas*>& siblings = parent->m_ChildCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_ParentCanvas = nullptr;
    if (manager != nullptr)
        manager->DropDirtySet(this);
    m_RenderList.Release();
}

void Canvas::MainThreadCleanup()
{
    // The destructor may run on the deletion thread: everything shared goes
    // here. Jobs in flight read the records: they finish first.
    ReleaseBatchData();
    m_RenderList.Reset();
    Detach();
    Super::MainThreadCleanup();
}

void Canvas::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto* canvas = static_cast<Canvas*>(receiver);
    if (!canvas->IsAddedToManager())
        return;
    const uint32_t mask = uint32_t(data.m_Data);
    // The parent is looked up first, so that a sibling change in the same mask marks the new
    // parent and not the old one.
    if ((mask & kParentingChanged) != 0)
        canvas->UpdateParentCanvas();
    if ((mask & kSiblingOrderChanged) != 0 && canvas->m_ParentCanvas != nullptr)
        canvas->m_ParentCanvas->m_RenderList.MarkDirty(kCanvasOrderDirty);
    // The renderers of this canvas (not of canvases below it) check their pixel alignment.
    Transform* own = canvas->GetGameObject().QueryComponentTransform();
    std::vector<Transform*> stack{own};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        Velka::GameObject& go = t->GetGameObject();
        // Comparing with own keeps the walk from ending at its first step, since that object has a
        // canvas too.
        if (t != own && go.QueryComponent<Canvas>() != nullptr)
            continue;
        if (auto* renderer = go.QueryComponent<CanvasRenderer>())
            renderer->MarkPixelCheckPending();
        for (int i = t->GetChildrenCount(); i-- > 0;)
            stack.push_back(&t->GetChild(i));
    }
    canvas->UpdateRootSpaceMatrix();
}

// The order of the canvases is marked dirty even when the receiver is not added; only the search
// for a parent depends on that.
void Canvas::OnHierarchyChangedMessage(Object* receiver, int, MessageData&)
{
    auto* canvas = static_cast<Canvas*>(receiver);
    if (CanvasManager* manager = GetCanvasManager())
        manager->MarkAllCanvasesOrderDirty();
    if (canvas->IsAddedToManager())
        canvas->UpdateParentCanvas();
}

// Compares the layer first, except in overlay mode, then the sorting order, then the place in the
// hierarchy. A hierarchy order of -1 means that the walk met no renderer for the canvas: at equal
// sorting, orders 1, -1, 0 come out as 0, 1, -1. Two canvases at -1 count as equal, and the stable
// sort leaves them as they were.
bool CompareNestedCanvases(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeScreenSpaceOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float x = a->GetHierarchyOrder();
    const float y = b->GetHierarchyOrder();
    if (x == -1.0f || y == -1.0f)
        return x != -1.0f && y == -1.0f;
    return x < y;
}

// Nested canvases use the matrix of the root, so the records of one tree share one space. A root
// is not marked dirty here, because its records do not move relative to itself when it moves.
void Canvas::UpdateRootSpaceMatrix()
{
    const Canvas& root = GetRootCanvas();
    if (root.GetGameObjectPtr() != nullptr)
        if (Transform* transform = root.GetGameObject().QueryComponentTransform())
            m_RenderList.rootSpaceMatrix = transform->GetWorldToLocalMatrix();
    if (m_ParentCanvas != nullptr)
        m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
}

// Adds a placeholder that holds the nested canvas's place among the renderers of this canvas. Its
// bounds are the four corners of the nested rectangle at z = 0.
void Canvas::AppendNestedRecord(Canvas& nested)
{
    const int index = m_RenderList.AppendRecord();
    // Taken after the append, since a growing list may move its records.
    CanvasRenderRecord& record = m_RenderList.records[size_t(index)];
    record.ownIndex = index;
    record.nestedCanvas = true;
    Matrix4x4f local;
    nested.GetGameObject().QueryComponentTransform()->CalculateTransformMatrix(local);
    MultiplyMatrices3x4(m_RenderList.rootSpaceMatrix, local, record.matrix);
    if (auto* rect = nested.GetGameObject().QueryComponent<RectTransform>())
    {
        const Rectf r = rect->GetRect();
        record.localBounds = MinMaxAABB();
        record.localBounds.Encapsulate(Vector3f(r.x, r.y, 0));
        record.localBounds.Encapsulate(Vector3f(r.x + r.width, r.y, 0));
        record.localBounds.Encapsulate(Vector3f(r.x, r.y + r.height, 0));
        record.localBounds.Encapsulate(Vector3f(r.x + r.width, r.y + r.height, 0));
    }
    record.UpdateCanvasBounds();
}

// Walks the transforms below this canvas, parents before children and siblings in order, and gives
// its renderers their places. Renderers of other canvases are not assigned; the first one met
// under a nested canvas adds that canvas's placeholder instead. The callers must have waited for
// the batch jobs, because Reset drops the records those jobs read.
void Canvas::RebuildRenderOrder()
{
    if (!m_RenderList.IsDirty(kCanvasOrderDirty))
        return;
    m_RenderList.Reset();
    // Marks the canvas as not yet met in this walk; CompareNestedCanvases also reads the -1.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_HierarchyOrder = -1.0f;

    // Depth first with an explicit stack, so deep hierarchies need no deep
    // recursion; a renderer's pop record follows all its descendants. Each
    // step carries the nearest canvas above it, the one an ancestor search
    // would find.
    struct Step
    {
        Transform* transform;
        CanvasRenderer* pop;
        Canvas* above;
    };
    std::vector<Step> stack;
    Transform* own = GetGameObject().QueryComponentTransform();
    stack.push_back({own, nullptr, nullptr});
    float counter = 0;
    while (!stack.empty())
    {
        const Step step = stack.back();
        stack.pop_back();
        // A step without a transform is the closing half of a renderer; true tells AssignToCanvas
        // that this is the pop.
        if (step.transform == nullptr)
        {
            step.pop->AssignToCanvas(this, true);
            continue;
        }
        Velka::GameObject& go = step.transform->GetGameObject();
        Canvas* nearest = step.transform == own ? this : go.QueryComponent<Canvas>();
        if (nearest == nullptr)
            nearest = step.above;
        CanvasRenderer* pop = nullptr;
        if (auto* renderer = go.QueryComponent<CanvasRenderer>())
        {
            if (nearest == this)
            {
                renderer->AssignToCanvas(this, false);
                if (renderer->HasPopInstruction())
                    pop = renderer;
            }
            else if (nearest != nullptr)
            {
                // Climbs to the canvas directly below this one. With this above B above C, a
                // renderer of C stands for B here, and C gets its own placeholder when B is
                // rebuilt. The test for -1 lets only the first such renderer add a record.
                Canvas* c = nearest;
                while (c->m_ParentCanvas != nullptr && c->m_ParentCanvas != this)
                    c = c->m_ParentCanvas;
                if (c->m_ParentCanvas == this && !c->m_OverrideSorting && c->m_HierarchyOrder == -1.0f)
                {
                    AppendNestedRecord(*c);
                    c->m_HierarchyOrder = counter;
                    counter += 1;
                }
            }
        }
        // Pushed before the children and so taken off after them. For a renderer with children X
        // and Y the stack comes off as X, Y, pop, because the loop below pushes the children from
        // last to first.
        if (pop != nullptr)
            stack.push_back({nullptr, pop, nullptr});
        for (int i = step.transform->GetChildrenCount(); i-- > 0;)
            stack.push_back({&step.transform->GetChild(i), nullptr, nearest});
    }
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &CompareNestedCanvases);

    Canvas* sortingRoot = this;
    while (sortingRoot->m_ParentCanvas != nullptr && !sortingRoot->m_OverrideSorting)
        sortingRoot = sortingRoot->m_ParentCanvas;
    // Inside the sorting root's update every rebuild below it would number
    // the whole tree again; the update numbers it once at its end instead.
    if (sortingRoot->m_UpdatingTree)
        sortingRoot->m_NumberingPending = true;
    else
    {
        int depth = 0;
        AssignAbsoluteDepth(*sortingRoot, depth);
    }
    m_RenderList.ClearDirty(kCanvasOrderDirty);
    // A new order makes the old batches stale, so UpdateCanvas goes on to schedule new ones.
    m_RenderList.MarkDirty(kCanvasBatchesDirty);
}

// Numbers the renderers of a whole sorting tree in drawing order. A record index ahead of the
// running position means that a placeholder lies in between, and the next nested canvas is
// numbered there. With A at record 0, a nested canvas holding C at record 1 and B at record 2, A
// gets 0, C gets 1 and B gets 2.
void Canvas::AssignAbsoluteDepth(Canvas& canvas, int& counter)
{
    // The recursion into nested canvases runs on a stack of its own.
    struct Frame
    {
        Canvas* canvas;
        size_t slot;
        int position;
        size_t nested;
    };
    std::vector<Frame> frames{{&canvas, 0, 0, 0}};
    while (!frames.empty())
    {
        // A reference into frames, which a push may move. Each push below is therefore followed at
        // once by continue.
        Frame& f = frames.back();
        const dynamic_array<CanvasRecordHandle*>& slots = f.canvas->m_RenderList.slots;
        const std::vector<Canvas*>& nested = f.canvas->m_NestedCanvases;
        if (f.slot < slots.size())
        {
            CanvasRecordHandle* handle = slots[f.slot];
            const int position = f.position++;
            // An empty slot uses up a position but gets no depth.
            if (handle == nullptr)
            {
                ++f.slot;
                continue;
            }
            // The slot is not advanced here: after the nested canvas is done the same handle is
            // looked at again, one position further on.
            if (position < handle->recordIndex && f.nested < nested.size())
            {
                Canvas* next = nested[f.nested++];
                frames.push_back({next, 0, 0, 0});
                continue;
            }
            handle->absoluteDepth = counter++;
            ++f.slot;
            continue;
        }
        // Nested canvases that no later renderer made room for are numbered after the last slot.
        if (f.nested < nested.size())
        {
            Canvas* next = nested[f.nested++];
            frames.push_back({next, 0, 0, 0});
            continue;
        }
        frames.pop_back();
    }
}

const MinMaxAABB& Canvas::GetCanvasBounds()
{
    if (!m_BoundsStale)
        return m_Bounds;
    // Until batching keeps the bounds of its geometry, they are those of
    // the drawn records.
    m_Bounds = MinMaxAABB();
    // Placeholders are left out because the nested canvases add their own bounds below. A box
    // whose minimum lies above its maximum is empty and is left out as well.
    for (const CanvasRenderRecord& record : m_RenderList.records)
        if (!record.nestedCanvas && !record.cull && record.canvasBounds.m_Min.x <= record.canvasBounds.m_Max.x)
        {
            m_Bounds.Encapsulate(record.canvasBounds.m_Min);
            m_Bounds.Encapsulate(record.canvasBounds.m_Max);
        }
    for (Canvas* nested : m_NestedCanvases)
    {
        const MinMaxAABB& inner = nested->GetCanvasBounds();
        m_Bounds.m_Min = min(m_Bounds.m_Min, inner.m_Min);
        m_Bounds.m_Max = max(m_Bounds.m_Max, inner.m_Max);
    }
    m_BoundsStale = false;
    return m_Bounds;
}

// Climbs to the root because each parent's cached bounds may include those of the canvases below
// it.
void Canvas::InvalidateBounds()
{
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsStale = true;
}

// A root starts from 1. Below it, each canvas passes on its parent canvas's transform and the
// alpha already found for that parent, so the recursion is as deep as the nesting of canvases.
float Canvas::GetInheritedGroupAlpha() const
{
    const Transform* own = GetGameObject().QueryComponentTransform();
    if (m_ParentCanvas == nullptr)
        return ComputeGroupAlpha(own, nullptr, 1.0f);
    return ComputeGroupAlpha(own, m_ParentCanvas->GetGameObject().QueryComponentTransform(), m_ParentCanvas->GetInheritedGroupAlpha());
}

void Canvas::UpdateCanvas(Canvas* canvas, bool force)
{
    const bool sortingRoot = canvas->m_ParentCanvas == nullptr || canvas->m_OverrideSorting;
    // A sorting root passes through here twice. The outer call sets the flag and calls again for
    // the actual work; afterwards it numbers the tree once if a rebuild inside it asked for that.
    // The inner call sees the flag and goes past this block.
    if (sortingRoot && !canvas->m_UpdatingTree)
    {
        canvas->m_UpdatingTree = true;
        UpdateCanvas(canvas, force);
        canvas->m_UpdatingTree = false;
        if (canvas->m_NumberingPending)
        {
            canvas->m_NumberingPending = false;
            int depth = 0;
            AssignAbsoluteDepth(*canvas, depth);
        }
        return;
    }
    if (force || canvas->m_RectUpdatePending)
    {
        canvas->UpdateCanvasRectTransform(true);
        canvas->m_RectUpdatePending = false;
        // A new rectangle has to reach the nested canvases too, so a pending update is passed down
        // as a forced one.
        force = true;
    }
    const float alpha = canvas->GetInheritedGroupAlpha();
    // The last rebuild's jobs read the records this update changes.
    canvas->WaitForBatchJobs();
    canvas->RebuildRenderOrder();
    if (CanvasManager* manager = GetCanvasManager())
        manager->SyncDirtyRenderers(canvas);
    // Tested after the rebuild, which sets this flag itself.
    if (canvas->m_RenderList.IsDirty(kCanvasBatchesDirty))
    {
        // What batching is handed: nothing at all when the canvas is transparent.
        canvas->m_BatchedRecordCount = alpha > 0 ? int(canvas->m_RenderList.records.size()) : 0;
        canvas->m_BatchAlpha = alpha;
        // Batches need the workers and a device for their buffers.
        if (IsGfxDeviceCreated() && GetJobQueue() != nullptr)
        {
            if (canvas->m_BatchData == nullptr)
                canvas->m_BatchData = VELKA_NEW(CanvasBatchData, kMemRenderer)();
            const CanvasRenderList& list = canvas->m_RenderList;
            ++canvas->m_BatchRebuildCount;
            // The jobs go on reading the records after this call returns. The list must stay as it
            // is until WaitForBatchJobs, which is why the next update waits before it rebuilds.
            ScheduleCanvasBatchJobs(*canvas->m_BatchData, GetGfxDevice(), canvas->m_BatchedRecordCount, list.records.data(), alpha,
                                    list.vertexTotal, list.indexTotal);
        }
        canvas->m_RenderList.ClearDirty(kCanvasBatchesDirty);
        canvas->InvalidateBounds();
    }
    // Copied: a nested canvas's update may change the list.
    const std::vector<Canvas*> nested = canvas->m_NestedCanvases;
    for (Canvas* child : nested)
        UpdateCanvas(child, force);
}

void Canvas::OnDeviceResetDynamicResources()
{
    ObjectArray<Object*> canvases;
    Object::FindObjectsOfType(CLASS_ID(Canvas), canvases);
    for (Object* object : canvases)
    {
        // The device dropped the buffers' contents: batches and buffers are remade.
        auto* canvas = static_cast<Canvas*>(object);
        // The batch data object is kept and only emptied; the next UpdateCanvas fills it again
        // because of the flags set below.
        if (canvas->m_BatchData != nullptr)
            ClearCanvasBatchData(*canvas->m_BatchData, CurrentGfxDevice());
        canvas->m_RenderList.MarkDirty(kCanvasOrderDirty | kCanvasBatchesDirty);
    }
}

Velka::Material* GetDefaultCanvasMaterial()
{
    // The material is made on first use and found again through this reference. Once the reference
    // no longer leads to a material, the next call makes a new one.
    static PPtr<Velka::Material> s_Material;
    if (Velka::Material* material = s_Material)
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    // Without a ScriptMapper the material is created with a null shader. A failed creation returns
    // null and stores nothing, so a later call tries again.
    Shader* shader = mapper != nullptr ? mapper->FindShader("UI/Default") : nullptr;
    // Hide flags 61: kept out of scenes, saves and unloading.
    Velka::Material* material = Velka::Material::CreateMaterial(shader, 61);
    if (material == nullptr)
        return nullptr;
    material->SetName("Default UI Material");
    s_Material = material;
    return material;
}
