#pragma once
// Transform (class 4): for now only the hierarchy that activation needs, the
// father and the ordered children. Placement, matrices and change
// notification come with the transform hierarchy itself.
// Threading: main thread only.
// Ownership: links only; a transform that dies leaves its father and lets
// go of its children, so no link outlives its target.
#include "Runtime/Scene/GameObject.h"

class Transform : public Velka::Component
{
    REGISTER_DERIVED_CLASS(Transform, Component)
public:
    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    static void InitializeClass();
    static void CleanupClass();

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }

    // Bare links: no message, no activation pass (the caller runs
    // GameObject::TransformParentHasChanged when the parent changed).
    void SetParentInternal(Transform* parent);
    void RemoveFromParent();

    // Takes over other's place in the hierarchy: its father (at the same
    // child index) and its children. other is left without links.
    void TakeHierarchyPlaceOf(Transform& other);

private:
    Transform* m_Father;
    dynamic_array<Transform*> m_Children;
};

void RegisterClass_Transform();

inline Transform* Velka::GameObject::QueryComponentTransform() const
{
    for (const ComponentPair& pair : m_Component)
        if (pair.classID == CLASS_ID(Transform) || pair.classID == CLASS_ID(RectTransform))
            return static_cast<Transform*>(pair.component);
    return nullptr;
}
