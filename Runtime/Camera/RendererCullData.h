#pragma once
// The read-only view of one scene list that culling walks: its bounds, its
// nodes and their count. Five of them, in the fixed order below; the indices
// of visible list i are relative to list i.
// Threading: read by culling jobs while the main thread waits for them.
// Ownership: the arrays belong to the renderer scene, the one-frame renderer
// lists or the terrain manager; the view owns nothing.
class AABB;
struct SceneNode;

enum CullingOutputList
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediate = 2,
    kCameraIntermediate = 3,
    kTreeRenderer = 4,
    kVisibleListCount = 5,
};

struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int rendererCount = 0;

    RendererCullData() = default;
    RendererCullData(const AABB* b, const SceneNode* n, int count) : bounds(b), nodes(n), rendererCount(count) {}
};
