#pragma once
// The math library's view of a game object for bounds queries, over the real
// game object and transform: renderers are the components that implement
// IRendererBounds. Main thread; holds a reference only, for one query.
#include "Runtime/Math/Geometry/GameObjectBounds.h"

namespace Velka
{
class GameObject;
}

class SceneObjectBounds final : public IGameObjectBounds
{
public:
    explicit SceneObjectBounds(Velka::GameObject& gameObject) : m_GameObject(gameObject) {}

    // Null when no component derives from classID or the first that does
    // does not carry renderer bounds.
    IRendererBounds* QueryComponentImplementation(int classID) override;
    // Identity without a transform.
    Matrix4x4f GetWorldToLocalMatrix() override;

private:
    Velka::GameObject& m_GameObject;
};
