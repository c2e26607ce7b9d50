/*
 * Answers bounds queries straight from the live game object, caching nothing between calls.
 */
#include "Runtime/Scene/SceneObjectBounds.h"

#include "Runtime/Scene/Transform.h"

IRendererBounds* SceneObjectBounds::QueryComponentImplementation(int classID)
{
    Velka::Component* component = m_GameObject.QueryComponentImplementation(classID);
    // Checked at run time, because a matching class ID does not prove that the component
    // implements the interface.
    return component ? dynamic_cast<IRendererBounds*>(component) : nullptr;
}

Matrix4x4f SceneObjectBounds::GetWorldToLocalMatrix()
{
    Transform* transform = m_GameObject.QueryComponentTransform();
    return transform ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
}
