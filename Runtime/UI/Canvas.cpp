#include "Runtime/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Canvas, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Canvas)

namespace
{
constexpr float kMinimumScale = 0.0001f;
constexpr float kMinimumStoredScale = 0.001f;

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
}

void Canvas::CleanupClass() {}

Canvas::Canvas(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Canvas::~Canvas()
{
    // A parent destroyed first must not leave its children pointing at it,
    // those with their own sorting (not in the nested list) included.
    for (Canvas* child : m_ChildCanvases)
        child->m_ParentCanvas = nullptr;
    SetParentCanvas(nullptr);
}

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

int Canvas::GetRenderMode() const
{
    const Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kRenderModeScreenSpaceCamera && root.GetCamera() == nullptr)
        return kRenderModeScreenSpaceOverlay;
    return root.m_RenderMode;
}

bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverridePixelPerfect && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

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

void Canvas::RefreshSortingLayerValue()
{
    TagManager* tags = GetTagManagerPtr();
    m_CachedSortingLayerValue = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID)) : 0);
}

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
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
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
    const float v = std::max(value, kMinimumScale);
    if (std::isnan(value) || v == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = v;
    root.UpdateCanvasRectTransform(true);
    root.SendToTree(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    const float v = std::max(value, kMinimumScale);
    if (std::isnan(value) || v == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = v;
    root.SendToTree(kOnRectTransformDimensionsChange);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (m_PixelPerfect == value)
        return;
    m_PixelPerfect = value;
    SendToTree(kOnRectTransformDimensionsChange);
}

void Canvas::SetPlaneDistance(float value) { m_PlaneDistance = value; }

void Canvas::RemoveNested(Canvas& child)
{
    m_NestedCanvases.erase(std::remove(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child), m_NestedCanvases.end());
}

void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting == value)
        return;
    m_OverrideSorting = value;
    if (value)
        m_ParentCanvas->RemoveNested(*this);
    else
        m_ParentCanvas->m_NestedCanvases.push_back(this);
    SendToTree(kCanvasHierarchyChanged);
}

void Canvas::SetSortingOrder(int value)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = int16_t(value);
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kRenderModeScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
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
    if (found == m_ParentCanvas)
        return;
    SetParentCanvas(found);
}

void Canvas::SetParentCanvas(Canvas* parent)
{
    if (m_ParentCanvas != nullptr)
    {
        if (!m_OverrideSorting)
            m_ParentCanvas->RemoveNested(*this);
        std::vector<Canvas*>& siblings = m_ParentCanvas->m_ChildCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_ParentCanvas = parent;
    if (parent != nullptr)
    {
        if (!m_OverrideSorting)
            parent->m_NestedCanvases.push_back(this);
        parent->m_ChildCanvases.push_back(this);
    }
}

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
        const bool cameraMode = GetRenderMode() == kRenderModeScreenSpaceCamera;
        if (cameraMode)
        {
            Camera* camera = GetCamera();
            const Rectf view = camera->GetCameraRect(true);
            w = view.width;
            h = view.height;
            float g = 1.0f;
            if (std::fabs(h) > 0)
            {
                const float worldHeight = camera->GetOrthographic()
                                              ? 2.0f * camera->GetOrthographicSize()
                                              : 2.0f * m_PlaneDistance * std::tan(camera->GetFov() * 0.5f * float(M_PI) / 180.0f);
                g = worldHeight / h;
            }
            s = m_ScaleFactor * g;
        }
        else
            ScreenSize(w, h);
        const Vector2f size(w / m_ScaleFactor, h / m_ScaleFactor);
        if (rect->GetSizeDelta() != size)
            rect->SetSizeDelta(size);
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
    if (own == nullptr || eye == nullptr || IsChildOrSameTransform(*eye, *own))
        return;
    const Quaternionf turn = eye->GetRotation();
    const Vector3f p = eye->GetPosition() + RotateVectorByQuat(turn, Vector3f(0, 0, m_PlaneDistance));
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
    if (IsAddedToManager() && (mode == 0 || mode == 4))
    {
        m_RectUpdatePending = true;
        SendToTree(kOnRectTransformDimensionsChange);
    }
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0)
        RefreshSortingLayerValue();
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    m_ScaleFactor = std::max(m_ScaleFactor, kMinimumStoredScale);
    if (std::isnan(m_ScaleFactor))
        m_ScaleFactor = kMinimumStoredScale;
    if (GetGameObjectPtr() != nullptr && GetGameObject().QueryComponent<RectTransform>() == nullptr)
    {
        // Canvas needs a rect transform; one is added when the object lacks it.
        VelkaStr error;
        AddComponentWithRequirements(GetGameObject(), CLASS_ID(RectTransform), nullptr, &error);
    }
}

void Canvas::AddToManager() { SendToTree(kCanvasHierarchyChanged); }

void Canvas::RemoveFromManager()
{
    Canvas* parent = m_ParentCanvas;
    if (parent != nullptr && !m_OverrideSorting)
        parent->RemoveNested(*this);
    SendToTree(kCanvasHierarchyChanged);
    if (m_ParentCanvas == parent && parent != nullptr)
    {
        // Out of the nested list already; only the child list still holds it.
        std::vector<Canvas*>& siblings = parent->m_ChildCanvases;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    m_ParentCanvas = nullptr;
}

void Canvas::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    auto* canvas = static_cast<Canvas*>(receiver);
    if (!canvas->IsAddedToManager())
        return;
    if ((uint32_t(data.m_Data) & kParentingChanged) != 0)
        canvas->UpdateParentCanvas();
}

void Canvas::OnHierarchyChangedMessage(Object* receiver, int, MessageData&)
{
    auto* canvas = static_cast<Canvas*>(receiver);
    if (canvas->IsAddedToManager())
        canvas->UpdateParentCanvas();
}
