#pragma once
// Bounds of a game object taken from its renderer. The math library sits below
// the scene and renderer code, so it sees a game object and its renderer only
// through the two small interfaces here; the scene subsystem implements them
// over the real game object, transform and renderer.
// Main thread (the renderer refreshes its transform info on the way). No
// allocation, no error reports: "no bounds" is the empty box and false.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

// Class ID of Renderer, the base of every renderer component.
inline constexpr int kRendererClassID = 25;

// The two fields of a renderer's transform info that bounds read.
struct RendererBoundsInfo
{
    Matrix4x4f worldMatrix; // local to world
    AABB localAABB;         // in the renderer's own space; extents zero without bounds
};

class IRendererBounds
{
public:
    // World-space bounds, refreshing the transform info first when it is
    // flagged dirty; extents zero without bounds.
    virtual void GetWorldAABB(AABB& out) = 0;
    // Refreshed first under the same dirty rule.
    virtual const RendererBoundsInfo& GetTransformInfo() = 0;

protected:
    ~IRendererBounds() = default;
};

class IGameObjectBounds
{
public:
    // The first component whose class is classID or derives from it, as a
    // renderer; null when there is none.
    virtual IRendererBounds* QueryComponentImplementation(int classID) = 0;
    // The world-to-local matrix of the game object's transform, scale included.
    virtual Matrix4x4f GetWorldToLocalMatrix() = 0;

protected:
    ~IGameObjectBounds() = default;
};

// The renderer's world bounds; false with the empty box when there is no
// renderer or its bounds are empty.
bool CalculateWorldAABB(IGameObjectBounds& go, AABB& out);
AABB CalculateWorldAABB(IGameObjectBounds& go);
// The renderer's bounds in the game object's local space; same failures.
bool CalculateLocalAABB(IGameObjectBounds& go, AABB& out);
