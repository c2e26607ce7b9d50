#pragma once
// The transforms of one root's tree side by side, in depth-first order (each
// transform before its children, children in sibling order), with the
// number of descendants each one heads and the flag bytes a change
// notification writes. A notification that sends no message (no receiver in
// the subtree, no parenting change) then scans a range of bytes instead of
// going from child list to child to child list.
// While a transform belongs to a hierarchy, its flag bytes live in its node
// here and the transform points at them; otherwise in the transform itself.
// Ownership: one block holds the nodes and the transforms' addresses. Any
// change of links in its tree (re-parenting, sibling order, removal,
// destruction, loading, cloning, repair) detaches it first: the flags go
// back into the transforms and the block is freed. Notifications build it
// again when they want it.
// Threading: main thread, as the links it mirrors.
#include <cstddef>
#include <cstdint>

class Transform;

// The bytes of a transform that change notification and cache
// invalidation write, and the interest flag they test.
struct TransformNodeState
{
    uint8_t pendingChangeMask;
    bool hasCachedTransformMatrix;
    bool hasChanged;
    bool supportsTransformChanged;
};

// A transform's entry: its state first, so that the state's address is the
// node's. Eight bytes: a move of a transform heading ten reads two lines.
struct TransformHierarchyNode
{
    TransformNodeState state;
    uint32_t descendants;
};

class TransformHierarchy
{
public:
    // Builds the hierarchy of a root and moves the flags of its tree into
    // it. Refused (null, nothing changed) when the links of the tree do not
    // agree (a child whose father is another, a transform listed twice),
    // when a transform of the tree already belongs to a hierarchy, or when
    // the root has no children.
    static TransformHierarchy* Attach(Transform& root);
    // Moves the flags back into the transforms, unlinks them, frees it.
    static void Detach(TransformHierarchy& hierarchy);

    // The node whose state a transform points at.
    static TransformHierarchyNode& NodeOf(TransformNodeState* state) { return *reinterpret_cast<TransformHierarchyNode*>(state); }
    // The hierarchy of a transform that belongs to one: its root's node is
    // the first (the links of an attached tree are those it was built from).
    static TransformHierarchy& Of(const Transform& member);

    uint32_t Size() const { return m_Size; }
    TransformHierarchyNode* GetNodes() { return reinterpret_cast<TransformHierarchyNode*>(reinterpret_cast<char*>(this) + kNodesOffset); }
    const TransformHierarchyNode* GetNodes() const
    {
        return reinterpret_cast<const TransformHierarchyNode*>(reinterpret_cast<const char*>(this) + kNodesOffset);
    }
    Transform* GetTransform(uint32_t index) const { return GetTransforms()[index]; }
    uint32_t GetDescendantCount(uint32_t index) const { return GetNodes()[index].descendants; }

private:
    static constexpr size_t kNodesOffset = 16;
    static size_t TransformsOffset(uint32_t size) { return (kNodesOffset + size * sizeof(TransformHierarchyNode) + 7) & ~size_t(7); }
    Transform* const* GetTransforms() const
    {
        return reinterpret_cast<Transform* const*>(reinterpret_cast<const char*>(this) + TransformsOffset(m_Size));
    }

    uint32_t m_Size;
};
