#include "Runtime/Scene/Transform.h"

#include <algorithm>

#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Transform, &Transform::InitializeClass, nullptr, &Transform::CleanupClass)

namespace
{
bool TransformHasParent(Object& object)
{
    return static_cast<Transform&>(object).GetParent() != nullptr;
}
} // namespace

void Transform::InitializeClass()
{
    AwakeFromLoadQueue::Hooks hooks = AwakeFromLoadQueue::GetHooks();
    hooks.transformHasParent = &TransformHasParent;
    AwakeFromLoadQueue::SetHooks(hooks);
}

void Transform::CleanupClass()
{
    AwakeFromLoadQueue::Hooks hooks = AwakeFromLoadQueue::GetHooks();
    hooks.transformHasParent = nullptr;
    AwakeFromLoadQueue::SetHooks(hooks);
}

Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_Father(nullptr), m_Children(label)
{
}

Transform::~Transform()
{
    RemoveFromParent();
    for (Transform* child : m_Children)
        child->m_Father = nullptr;
}

void Transform::RemoveFromParent()
{
    if (m_Father == nullptr)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    Transform** it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end())
        siblings.erase(it);
    m_Father = nullptr;
}

void Transform::SetParentInternal(Transform* parent)
{
    // A transform never becomes its own ancestor.
    for (Transform* walk = parent; walk; walk = walk->m_Father)
        if (walk == this)
            return;
    RemoveFromParent();
    m_Father = parent;
    if (parent)
        parent->m_Children.push_back(this);
}

void Transform::TakeHierarchyPlaceOf(Transform& other)
{
    if (&other == this)
        return;
    RemoveFromParent();
    if (Transform* father = other.m_Father)
    {
        Transform** it = std::find(father->m_Children.begin(), father->m_Children.end(), &other);
        *it = this;
        m_Father = father;
        other.m_Father = nullptr;
    }
    for (Transform* child : other.m_Children)
    {
        child->m_Father = this;
        m_Children.push_back(child);
    }
    other.m_Children.clear();
}
