// Active state of game objects and the passes that carry a change of it down
// the hierarchy.
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"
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
    // Mostly the father's state is known (a pass sets it before the children's).
    const bool own = m_IsActive && !IsPersistent();
    m_ActiveCached = own;
    if (!own)
        return false;
    const GameObject* father = ParentGameObject(*this);
    if (father == nullptr)
        return true;
    if (father->m_ActiveCached != kActiveNotCached)
    {
        m_ActiveCached = father->m_ActiveCached;
        return m_ActiveCached != 0;
    }
    // Up to the first game object whose state is known, inactive or a root;
    // each one's own flag is stored first, so a cycle through a broken
    // hierarchy ends. Then the answer goes down the same path.
    const GameObject* walk = father;
    bool active;
    for (;;)
    {
        if (walk->m_ActiveCached != kActiveNotCached)
        {
            active = walk->m_ActiveCached != 0;
            break;
        }
        const bool self = walk->m_IsActive && !walk->IsPersistent();
        walk->m_ActiveCached = self;
        const GameObject* parent = self ? ParentGameObject(*walk) : nullptr;
        if (parent == nullptr)
        {
            active = self;
            break;
        }
        walk = parent;
    }
    for (const GameObject* below = this; below != walk; below = ParentGameObject(*below))
        below->m_ActiveCached = active;
    return active;
}

bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    // The second walker moves two steps for the first one's one: meeting
    // means a cycle through a broken hierarchy, all of it active.
    const GameObject* slow = this;
    const GameObject* fast = this;
    for (;;)
    {
        for (int step = 0; step < 2; ++step)
        {
            if (!fast->m_IsActive)
                return false;
            fast = ParentGameObject(*fast);
            if (fast == nullptr)
                return true;
        }
        slow = ParentGameObject(*slow);
        if (slow == fast)
            return true;
    }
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
    // Each game object works out its new state before its children (whose
    // IsActive then reads the father's, just stored) and wakes or
    // deactivates its components after them. Depth first on an explicit
    // stack: a chain of any depth.
    struct Frame
    {
        GameObject* gameObject;
        Transform* transform;
        int next;
        bool active;
        bool changed;
    };
    auto enter = [](GameObject& go, Frame& frame) {
        if (go.m_IsActivating)
        {
            VELKA_ERROR_OBJECT_RETURN("GameObject is already being activated or deactivated.", go.GetInstanceID(), false);
        }
        go.m_IsActivating = true;
        const uint8_t old = go.m_ActiveCached;
        go.m_ActiveCached = kActiveNotCached;
        const bool active = go.IsActive();
        frame = {&go, go.QueryComponentTransform(), 0, active, old == kActiveNotCached || (old != 0) != active};
        return true;
    };
    auto leave = [&](const Frame& frame) {
        GameObject& go = *frame.gameObject;
        if (frame.changed)
        {
            for (size_t i = 0; i < go.m_Component.size(); ++i)
            {
                Component* component = go.m_Component[i].component;
                if (component == nullptr)
                    continue;
                if (frame.active)
                {
                    component->m_GameObject = &go;
                    queue.Add(*component);
                }
                else
                    component->Deactivate(operation);
            }
            if (frame.active)
                go.UpdateActiveGONode();
            else
                go.m_ActiveGONode.RemoveFromList();
        }
        go.m_IsActivating = false;
    };

    // The frame being walked stays in locals; the stack holds only the
    // fathers waiting above it, so going down a chain reads no frame back.
    WalkStack<Frame> stack;
    Frame frame;
    if (!enter(*this, frame))
        return;
    Frame child;
    for (;;)
    {
        if (frame.transform != nullptr && frame.next < frame.transform->GetChildrenCount())
        {
            if (GameObject* go = frame.transform->GetChild(frame.next++).GetGameObjectPtr())
                if (enter(*go, child))
                {
                    // A game object without children is done at once (so is
                    // one whose father cannot wait on the stack).
                    if (child.transform != nullptr && child.transform->GetChildrenCount() != 0 && stack.Push(frame))
                        frame = child;
                    else
                        leave(child);
                }
            continue;
        }
        leave(frame);
        if (stack.Empty())
            return;
        frame = stack.Top();
        stack.Pop();
    }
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
    WalkStack<GameObject*> stack;
    stack.Push(this);
    while (!stack.Empty())
    {
        GameObject* go = stack.Top();
        stack.Pop();
        go->m_IsActive = active;
        if (Transform* transform = go->QueryComponentTransform())
            for (int i = transform->GetChildrenCount() - 1; i >= 0; --i)
                if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                    stack.Push(child);
    }
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    MarkActiveRecursively(active);
    ActivateAwakeRecursively(kNormalDeactivate);
}

bool GameObject::TransformParentHasChanged()
{
    if (m_ActiveCached == kActiveNotCached)
        return false;
    ActivateAwakeRecursively(kNormalDeactivate);
    return true;
}
} // namespace Velka
