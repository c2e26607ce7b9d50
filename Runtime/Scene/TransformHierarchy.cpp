/*
 * Flattens the tree below a root into one block that holds the flag bytes, and undoes that again.
 * Attach first walks the links depth first, collecting order and descendant counts, and allocates
 * only once the whole tree has proved consistent, so a refusal has just state pointers to put
 * back. Of finds the block again by climbing the father links to the root, which works only while
 * the links are those of the build. Code that changes links must therefore call Detach first.
 */
#include "Runtime/Scene/TransformHierarchy.h"

#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"

namespace
{
// A father whose children are being visited: its place in the order and the next child to look at.
// Pushed when the walk goes down into a child, popped to resume with the following sibling.
struct HierarchyBuildFrame
{
    Transform* father;
    uint32_t fatherIndex;
    uint32_t next;
};
} // namespace

TransformHierarchy* TransformHierarchy::Attach(Transform& root)
{
    if (root.m_State != &root.m_OwnState || root.m_Father != nullptr || root.m_Children.empty())
        return nullptr;
    dynamic_array<Transform*> order(kMemDefault);
    dynamic_array<uint32_t> descendants(kMemDefault);
    // Each transform is marked as it is reached (a null state: nothing reads
    // it before the build ends), so a transform listed twice or a loop of
    // links ends the build instead of repeating.
    auto reach = [&](Transform& t) {
        t.m_State = nullptr;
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
            // The null state set by reach fails the second test, which is how a doubled child or a
            // loop is caught. A child owned by another hierarchy fails it too and, not being in
            // order, keeps its state pointer.
            if (child->m_Father != frame.father || child->m_State != &child->m_OwnState || order.size() == UINT32_MAX)
            {
                agreed = false;
                break;
            }
            const uint32_t childIndex = uint32_t(order.size());
            reach(*child);
            // A leaf needs no frame: its count stays at the 0 that reach stored.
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
        // All descendants were appended after the father, so the distance gives their number. For
        // a root with children A and B, where A has one child, A finishes at size 3 with index 1:
        // 3 - 1 - 1 = 1; the root ends with 4 - 0 - 1 = 3.
        descendants[frame.fatherIndex] = uint32_t(order.size()) - frame.fatherIndex - 1;
        if (stack.Empty())
            break;
        frame = stack.Top();
        stack.Pop();
    }
    if (!agreed)
    {
        for (Transform* t : order)
            t->m_State = &t->m_OwnState;
        return nullptr;
    }
    const uint32_t size = uint32_t(order.size());
    void* block = VELKA_MALLOC(kMemBaseObject, TransformsOffset(size) + size * sizeof(Transform*));
    TransformHierarchy* hierarchy = new (block) TransformHierarchy;
    // Must be set before GetTransforms is called, which computes the address of the pointer array
    // from the size.
    hierarchy->m_Size = size;
    TransformHierarchyNode* nodes = hierarchy->GetNodes();
    Transform** transforms = const_cast<Transform**>(hierarchy->GetTransforms());
    for (uint32_t i = 0; i < size; ++i)
    {
        Transform& t = *order[i];
        TransformHierarchyNode* node = new (nodes + i) TransformHierarchyNode;
        node->state = t.m_OwnState;
        node->descendants = descendants[i];
        transforms[i] = &t;
        t.m_State = &node->state;
    }
    return hierarchy;
}

TransformHierarchy& TransformHierarchy::Of(const Transform& member)
{
    const Transform* root = &member;
    while (root->m_Father != nullptr)
        root = root->m_Father;
    // The root's state is the first member of the first node, so stepping back by the nodes'
    // offset gives the start of the block. For a transform outside any hierarchy the result would
    // be meaningless; callers test InHierarchy first.
    return *reinterpret_cast<TransformHierarchy*>(reinterpret_cast<char*>(root->m_State) - kNodesOffset);
}

void TransformHierarchy::Detach(TransformHierarchy& hierarchy)
{
    const TransformHierarchyNode* nodes = hierarchy.GetNodes();
    Transform* const* transforms = hierarchy.GetTransforms();
    for (uint32_t i = 0; i < hierarchy.m_Size; ++i)
    {
        Transform& t = *transforms[i];
        // The node holds the current flags and m_OwnState is stale since the build, so the copy
        // has to precede the free.
        t.m_OwnState = nodes[i].state;
        t.m_State = &t.m_OwnState;
    }
    VELKA_FREE(kMemBaseObject, &hierarchy);
}
