// Active state of game objects and the passes that carry a change of it down
// the hierarchy.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

namespace Velka
{
namespace
{
constexpr uint8_t kActiveNotCached = 0xFF;

GameObject* ParentGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.QueryComponentTransform();
    if (transform == nullptr || transform->GetParent() == nullptr)
        return nullptr;
    return transform->GetParent()->GetGameObjectPtr();
}
} // namespace

bool GameObject::IsActive() const
{
    if (m_ActiveCached != kActiveNotCached)
        return m_ActiveCached != 0;
    // Stored first, so a cycle through a broken hierarchy ends.
    const bool self = m_IsActive && !IsPersistent();
    m_ActiveCached = self;
    if (!self)
        return false;
    GameObject* parent = ParentGameObject(*this);
    if (parent == nullptr)
        return true;
    m_ActiveCached = parent->IsActive();
    return m_ActiveCached != 0;
}

bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    if (!m_IsActive)
        return false;
    GameObject* parent = ParentGameObject(*this);
    return parent == nullptr || parent->IsActiveIgnoreImplicitPrefab();
}

void GameObject::UpdateActiveGONode()
{
    m_ActiveGONode.RemoveFromList();
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr || !IsActive())
        return;
    ListHead& list = m_Tag != 0 ? lists->tagged : lists->untagged;
    list.push_front(m_ActiveGONode);
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue)
{
    if (m_IsActivating)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", GetInstanceID());
        return;
    }
    m_IsActivating = true;

    bool changed;
    bool active;
    const uint8_t old = m_ActiveCached;
    if (old == kActiveNotCached)
    {
        active = IsActive();
        changed = true;
    }
    else
    {
        m_ActiveCached = kActiveNotCached;
        active = IsActive();
        changed = (old != 0) != active;
    }

    if (Transform* transform = QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->ActivateAwakeRecursivelyInternal(operation, queue);

    if (changed)
    {
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Component* component = m_Component[i].component;
            if (component == nullptr)
                continue;
            if (active)
            {
                component->m_GameObject = this;
                queue.Add(*component);
            }
            else
                component->Deactivate(operation);
        }
        if (active)
            UpdateActiveGONode();
        else
            m_ActiveGONode.RemoveFromList();
    }
    m_IsActivating = false;
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    queue.AwakeFromLoad(kActivateAwakeFromLoad);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    m_IsActive = true;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (!IsActive())
    {
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(operation);
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::MarkActiveRecursively(bool active)
{
    if (Transform* transform = QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->MarkActiveRecursively(active);
    m_IsActive = active;
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    MarkActiveRecursively(active);
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::TransformParentHasChanged()
{
    if (m_ActiveCached == kActiveNotCached)
        return;
    ActivateAwakeRecursively(kNormalDeactivate);
}
} // namespace Velka
