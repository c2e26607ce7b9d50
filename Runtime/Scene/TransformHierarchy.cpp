#include "Runtime/Scene/TransformHierarchy.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"

TransformHierarchy::TransformHierarchy()
    : m_Transforms(kMemBaseObject)
    , m_Descendants(kMemBaseObject)
    , m_States(kMemBaseObject)
{
}

namespace
{
struct HierarchyBuildFrame
{
    Transform* father;
    uint32_t fatherIndex;
    uint32_t next;
};
} // namespace

TransformHierarchy* TransformHierarchy::Attach(Transform& root)
{
    if (root.m_Hierarchy != nullptr || root.m_Father != nullptr || root.m_Children.empty())
        return nullptr;
    TransformHierarchy* hierarchy = VELKA_NEW(TransformHierarchy, kMemBaseObject)();
    dynamic_array<Transform*>& order = hierarchy->m_Transforms;
    dynamic_array<uint32_t>& descendants = hierarchy->m_Descendants;
    // Each transform is marked as it is reached (its flags stay where they
    // are until the whole tree has been accepted), so a transform listed
    // twice or a loop of links ends the build instead of repeating.
    auto reach = [&](Transform& t) {
        t.m_Hierarchy = hierarchy;
        order.push_back(&t);
        descendants.push_back(0);
    };
    bool agreed = true;
    reach(root);
    WalkStack<HierarchyBuildFrame> stack;
    HierarchyBuildFrame frame{&root, 0, 0};
    for (;;)
    {
        const dynamic_array<Transform*>& children = frame.father->m_Children;
        if (frame.next < children.size())
        {
            Transform* child = children[frame.next++];
            if (child == nullptr)
                continue;
            if (child->m_Father != frame.father || child->m_Hierarchy != nullptr)
            {
                agreed = false;
                break;
            }
            const uint32_t childIndex = uint32_t(order.size());
            reach(*child);
            if (child->m_Children.empty())
                continue;
            if (!stack.Push(frame))
            {
                agreed = false;
                break;
            }
            frame = {child, childIndex, 0};
            continue;
        }
        descendants[frame.fatherIndex] = uint32_t(order.size()) - frame.fatherIndex - 1;
        if (stack.Empty())
            break;
        frame = stack.Top();
        stack.Pop();
    }
    if (!agreed)
    {
        for (Transform* t : order)
            t->m_Hierarchy = nullptr;
        VELKA_DELETE(hierarchy, kMemBaseObject);
        return nullptr;
    }
    // Sized once: the transforms point into this array until the detach.
    hierarchy->m_States.resize_uninitialized(order.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        Transform& t = *order[i];
        TransformNodeState& state = hierarchy->m_States[i];
        state = t.m_OwnState;
        state.supportsTransformChanged = t.m_SupportsTransformChanged;
        t.m_State = &state;
    }
    return hierarchy;
}

void TransformHierarchy::Detach(TransformHierarchy& hierarchy)
{
    for (size_t i = 0; i < hierarchy.m_Transforms.size(); ++i)
    {
        Transform& t = *hierarchy.m_Transforms[i];
        t.m_OwnState = hierarchy.m_States[i];
        t.m_State = &t.m_OwnState;
        t.m_Hierarchy = nullptr;
    }
    VELKA_DELETE(&hierarchy, kMemBaseObject);
}
