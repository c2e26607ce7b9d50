#pragma once
// The transforms of one root's tree side by side, in depth-first order (each
// transform before its children, children in sibling order), with the
// number of descendants each one heads and the flag bytes a change
// notification writes. A notification that sends no message (no receiver in
// the subtree, no parenting change) then scans a range of bytes instead of
// going from child list to child to child list.
// While a transform belongs to a hierarchy, its flag bytes live here and the
// transform points at them; otherwise they live in the transform itself.
// Ownership: the hierarchy owns only its arrays. Any change of links in its
// tree (re-parenting, sibling order, removal, destruction, loading, cloning,
// repair) detaches it first: the flags go back into the transforms and the
// hierarchy is freed. It is built again when notifications want it.
// Threading: main thread, as the links it mirrors.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Transform;

// The bytes of a transform that change notification and cache
// invalidation write. The interest flag is a copy kept beside them so that
// a walk can see that nobody in a subtree listens without reaching the
// transforms; the transform's own field stays the one that counts.
struct TransformNodeState
{
    uint8_t pendingChangeMask;
    bool hasCachedTransformMatrix;
    bool hasChanged;
    bool supportsTransformChanged;
};

class TransformHierarchy
{
public:
    // Builds the hierarchy of a root and moves the flags of its tree into
    // it. Refused (null, nothing changed) when the links of the tree do not
    // agree (a child whose father is another, a transform listed twice),
    // when a transform of the tree already belongs to a hierarchy, or when
    // the tree holds a single transform.
    static TransformHierarchy* Attach(Transform& root);
    // Moves the flags back into the transforms, unlinks them, frees it.
    static void Detach(TransformHierarchy& hierarchy);

    uint32_t Size() const { return uint32_t(m_Transforms.size()); }
    Transform* GetTransform(uint32_t index) const { return m_Transforms[index]; }
    uint32_t GetDescendantCount(uint32_t index) const { return m_Descendants[index]; }
    TransformNodeState* GetStates() { return m_States.begin(); }
    uint32_t IndexOf(const TransformNodeState* state) const { return uint32_t(state - m_States.begin()); }

private:
    TransformHierarchy();

    dynamic_array<Transform*> m_Transforms;
    dynamic_array<uint32_t> m_Descendants;
    dynamic_array<TransformNodeState> m_States;
};
