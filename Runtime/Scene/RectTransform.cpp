/*
 * Lays a rect out inside the parent's rect and keeps the local position on the pivot. A setter
 * stores its value and runs UpdateRectAndNotify, which recomputes this rect, then the descendants,
 * then sends the dimensions message. UpdateRect marks its own moves as internal;
 * OnTransformChanged turns position changes without that mark into a new anchored position, which
 * goes back through the setter. The cached rect is relative to the pivot, and a change in it
 * decides whether the children are visited.
 */
#include "Runtime/Scene/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Scene/WalkStack.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(RectTransform, &RectTransform::InitializeClass, nullptr, &RectTransform::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RectTransform, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RectTransform, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RectTransform, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RectTransform, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RectTransform, StreamedBinaryWrite<false>)

namespace
{

// All zero stands for a rect not computed yet. A rect whose real size is zero matches too and is
// computed again on each GetRect.
bool IsZero(const Rectf& r) { return r.x == 0.0f && r.y == 0.0f && r.width == 0.0f && r.height == 0.0f; }

// The tolerance is a millionth of the larger magnitude but at least 0.00008: near 100 it is
// 0.0001, near 10 the floor applies.
bool WithinTolerance(float a, float b) { return std::fabs(a - b) < std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), 0.00008f); }

void SendDimensionsChange(Transform& transform)
{
    if (Velka::GameObject* go = transform.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(kOnRectTransformDimensionsChange, data);
    }
}
} // namespace


void RectTransform::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(RectTransform), kTransformChanged, &RectTransform::OnTransformChanged,
                                              kMessageDataInt);
    RegisterAllowNameConversion("RectTransform", "m_Position", "m_AnchoredPosition");
}

void RectTransform::CleanupClass() {}

RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
    : Transform(label, mode)
    , m_CachedRect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_AnchorMin(0.5f, 0.5f)
    , m_AnchorMax(0.5f, 0.5f)
    , m_AnchoredPosition(0.0f, 0.0f)
    , m_SizeDelta(100.0f, 100.0f)
    , m_Pivot(0.5f, 0.5f)
{
    SetSupportsTransformChangedInternal(true);
}

RectTransform::~RectTransform() = default;

// The cached rect is not stored; AwakeFromLoad computes it from these five fields.
template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVector2(transfer, m_AnchorMin, "m_AnchorMin");
    TransferVector2(transfer, m_AnchorMax, "m_AnchorMax");
    TransferVector2(transfer, m_AnchoredPosition, "m_AnchoredPosition");
    TransferVector2(transfer, m_SizeDelta, "m_SizeDelta");
    TransferVector2(transfer, m_Pivot, "m_Pivot");
}

// The links are the only references, and the transform base visits them; a
// byte-swapped write stays as empty as the base's.
void RectTransform::VirtualRedirectTransfer(RemapPPtrTransfer& transfer) { Transform::VirtualRedirectTransfer(transfer); }
void RectTransform::VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) { Transform::VirtualRedirectTransfer(transfer); }

void RectTransform::SupportedMessagesDidChange(int supported)
{
    // The base goes first, because whatever it makes of the supported messages must not override
    // the flag set below.
    Transform::SupportedMessagesDidChange(supported);
    // The layout handler below always wants kTransformChanged.
    SetSupportsTransformChangedInternal(true);
}

// For a rect at (10, 20) of size 200 by 100 and a pivot of (0.5, 0.5) this gives (110, 70).
Vector2f RectTransform::PivotPosition(const Rectf& r) const { return Vector2f(r.x + m_Pivot.x * r.width, r.y + m_Pivot.y * r.height); }

// Equal anchors give a fixed size, separate ones stretch with the father. With a father 400 wide
// starting at -200, anchors 0 and 1, size delta -20 and pivot 0.5, the width is 380 and x is -190,
// a margin of 10 on both sides.
Rectf RectTransform::GetRectInParentSpace()
{
    Rectf father(0.0f, 0.0f, 0.0f, 0.0f);
    // GetRect may have to compute the father's rect first, so one call can climb a chain of
    // fathers.
    if (Transform* parent = GetParent(); parent && parent->GetClassID() == CLASS_ID(RectTransform))
        father = static_cast<RectTransform*>(parent)->GetRect();
    const float minX = m_AnchorMin.x * father.width + father.x;
    const float minY = m_AnchorMin.y * father.height + father.y;
    const float maxX = m_AnchorMax.x * father.width + father.x;
    const float maxY = m_AnchorMax.y * father.height + father.y;
    const float width = maxX - minX + m_SizeDelta.x;
    const float height = maxY - minY + m_SizeDelta.y;
    return Rectf(minX + m_AnchoredPosition.x - m_Pivot.x * m_SizeDelta.x, minY + m_AnchoredPosition.y - m_Pivot.y * m_SizeDelta.y, width,
                 height);
}

const Rectf& RectTransform::GetRect()
{
    // The result of UpdateRect is dropped here, so this first computation sends no dimensions
    // message and visits no children.
    if (IsZero(m_CachedRect))
        UpdateRect();
    return m_CachedRect;
}

int RectTransform::UpdateRect()
{
    const Rectf inParent = GetRectInParentSpace();
    const Vector2f pivot = PivotPosition(inParent);
    int result = 0;
    // The layout decides x and y only; z keeps its value.
    const Vector3f position(pivot.x, pivot.y, m_LocalPosition.z);
    if (!(position == m_LocalPosition))
    {
        // The mask and the position are written before the message, so receivers read the new
        // place. Without kInternalChange, OnTransformChanged would take this move for one from
        // outside.
        m_State->pendingChangeMask |= kPositionChanged;
        m_LocalPosition = position;
        SendTransformChanged(kPositionChanged | kInternalChange);
        result |= kLocalPositionMoved;
    }
    // Relative to the pivot: (10, 20, 200, 100) with its pivot at (110, 70) becomes (-100, -50,
    // 200, 100). A plain move normally leaves it equal, and then the children need no new layout.
    const Rectf own(inParent.x - pivot.x, inParent.y - pivot.y, inParent.width, inParent.height);
    if (!(own == m_CachedRect))
    {
        m_CachedRect = own;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateChildrenRects()
{
    // Each changed child's own children are laid out before it is told of
    // its new size, on an explicit stack: a chain of any depth. The lists are
    // read by index as the walk reaches them.
    struct Frame
    {
        RectTransform* father;
        int next;
    };
    WalkStack<Frame> stack;
    stack.Push({this, 0});
    while (!stack.Empty())
    {
        Frame& frame = stack.Top();
        // Copied out, because popping or pushing can invalidate the reference to the top frame.
        RectTransform* father = frame.father;
        if (frame.next >= father->GetChildrenCount())
        {
            stack.Pop();
            // An empty stack means that the starting object is done; UpdateRectAndNotify sends its
            // message.
            if (!stack.Empty())
                SendDimensionsChange(*father);
            continue;
        }
        // The index advances before a child is pushed, so the walk resumes with the next sibling.
        Transform& child = father->GetChild(frame.next++);
        if (child.GetClassID() != CLASS_ID(RectTransform))
            continue;
        RectTransform& rect = static_cast<RectTransform&>(child);
        // A child whose rect stayed the same ends the walk on its branch, as its children are laid
        // out from that rect alone.
        if (rect.UpdateRect() & kRectChanged)
            stack.Push({&rect, 0});
    }
}

void RectTransform::UpdateRectAndNotify()
{
    if (UpdateRect() & kRectChanged)
    {
        UpdateChildrenRects();
        SendDimensionsChange(*this);
    }
}

bool RectTransform::SetVector(Vector2f& field, const Vector2f& value)
{
    // Both components must be close for the value to be dropped; the field then keeps its old
    // value and no layout runs.
    if (WithinTolerance(field.x, value.x) && WithinTolerance(field.y, value.y))
        return false;
    field = value;
    UpdateRectAndNotify();
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& value) { SetVector(m_AnchorMin, value); }
void RectTransform::SetAnchorMax(const Vector2f& value) { SetVector(m_AnchorMax, value); }
void RectTransform::SetAnchoredPosition(const Vector2f& value) { SetVector(m_AnchoredPosition, value); }
void RectTransform::SetSizeDelta(const Vector2f& value) { SetVector(m_SizeDelta, value); }
void RectTransform::SetPivot(const Vector2f& value) { SetVector(m_Pivot, value); }

void RectTransform::OnTransformChanged(Object* receiver, int, MessageData& data)
{
    RectTransform& rect = *static_cast<RectTransform*>(receiver);
    const uint32_t mask = uint32_t(data.GetInt());
    if (mask & kParentingChanged)
        rect.UpdateRectAndNotify();
    else if ((mask & kPositionChanged) && !(mask & (kInternalChange | kSiblingOrderChanged)))
    {
        // Moved from outside: the move becomes a new anchored position.
        const Vector2f pivot = rect.PivotPosition(rect.GetRectInParentSpace());
        // If the layout puts the pivot at x 0 and the object was moved to x 30, the anchored x
        // grows by 30. The next UpdateRect then finds the pivot where the object already is.
        const Vector2f anchored(rect.m_AnchoredPosition.x + rect.m_LocalPosition.x - pivot.x,
                                rect.m_AnchoredPosition.y + rect.m_LocalPosition.y - pivot.y);
        rect.SetAnchoredPosition(anchored);
    }
}

void RectTransform::RecordPlacement(KeptPlacement& placement)
{
    placement.rect = GetRect();
    placement.worldPosition = GetPosition();
}

void RectTransform::RestorePlacement(const KeptPlacement& placement)
{
    UpdateRect();
    // Another father can stretch the rect differently, and the size delta takes up the difference:
    // 100 recorded against 140 now adds -40.
    m_SizeDelta.x += placement.rect.width - m_CachedRect.width;
    m_SizeDelta.y += placement.rect.height - m_CachedRect.height;
    // The new size delta shifts the pivot, so the position is laid out again before its error is
    // measured.
    UpdateRect();
    const Vector3f error = placement.worldPosition - GetPosition();
    const Matrix4x4f toFather = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The error is a difference between two points, so it is converted as a vector into the space
    // of the anchored position.
    const Vector3f local = toFather.MultiplyVector3(error);
    m_AnchoredPosition.x += local.x;
    m_AnchoredPosition.y += local.y;
    UpdateRectAndNotify();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (auto reapply = GetSceneHooks().reapplyDrivenProperties)
        reapply(*this);
}

void RectTransform::Reset()
{
    Transform::Reset();
    // Plain assignments of the constructor's defaults: they run no layout by themselves.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::SmartReset()
{
    Transform::SmartReset();
    SpriteInfo info;
    auto spriteInfo = GetSceneHooks().spriteInfo;
    if (spriteInfo == nullptr || GetGameObjectPtr() == nullptr || !spriteInfo(GetGameObject(), info))
        return;
    if (!info.hasSprite)
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    if (info.pixelsPerUnit == 0.0f)
        return;
    // A sprite of 200 by 100 pixels at 100 pixels per unit gives 2 by 1; a lower corner of (-1,
    // -0.5) then gives a pivot of (0.5, 0.5).
    const Vector2f size(info.rectSize.x / info.pixelsPerUnit, info.rectSize.y / info.pixelsPerUnit);
    SetSizeDelta(size);
    // A side of zero would be a divisor in the pivot below.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    SetPivot(Vector2f(-info.boundsMin.x / size.x, -info.boundsMin.y / size.y));
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeFromLoad(mode);
    UpdateRectAndNotify();
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    Transform::Deactivate(operation);
    // Other kinds of deactivation send no removal message, but all of them reapply the driven
    // properties.
    if (operation == kWillDestroySingleComponentDeactivate)
    {
        MessageData data;
        BroadcastMessageAny(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}
