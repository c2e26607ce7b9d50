/*
 * Gets a game object's bounds by querying its renderer, then either passes on the world box or
 * carries the local one into the object's space. A missing renderer and zero extents end the same
 * way.
 */
#include "Runtime/Math/Geometry/GameObjectBounds.h"

bool CalculateWorldAABB(IGameObjectBounds& go, AABB& out)
{
    if (IRendererBounds* renderer = go.QueryComponentImplementation(kRendererClassID))
    {
        AABB world;
        renderer->GetWorldAABB(world);
        if (world.m_Extent != Vector3f::zero)
        {
            out = world;
            return true;
        }
    }
    out = AABB::zero;
    return false;
}

AABB CalculateWorldAABB(IGameObjectBounds& go)
{
    AABB out;
    CalculateWorldAABB(go, out);
    return out;
}

bool CalculateLocalAABB(IGameObjectBounds& go, AABB& out)
{
    IRendererBounds* renderer = go.QueryComponentImplementation(kRendererClassID);
    if (renderer == nullptr)
    {
        out = AABB::zero;
        return false;
    }
    const RendererBoundsInfo& info = renderer->GetTransformInfo();
    if (info.localAABB.m_Extent == Vector3f::zero)
    {
        out = AABB::zero;
        return false;
    }
    // Applied right to left: renderer space to world, then world to the game object's space.
    const Matrix4x4f m = go.GetWorldToLocalMatrix() * info.worldMatrix;
    TransformAABB(info.localAABB, m, out);
    return true;
}
