#pragma once
// Scene lists made of plain arrays for the culling tests and benchmarks:
// nodes with boxes on the x axis and bare renderers that only carry a type,
// inside a box-shaped frustum of half size 50 around the origin.
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"

class ArrayRenderer : public BaseRenderer
{
public:
    explicit ArrayRenderer(RendererType type = kRendererMesh) : BaseRenderer(type) {}
    void Render(int, const ChannelAssigns&) override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Velka::Material> GetMaterial(int) const override { return PPtr<Velka::Material>(); }
    void UpdateTransformInfo() override { ++transformUpdates; }
    void SetCastShadows(ShadowCastingMode mode) { m_CastShadows = mode; }
    void SetTransformInfo(const TransformInfo& info) { m_TransformInfo = info; }
    int transformUpdates = 0;
};

inline constexpr float kCullingBoxHalfSize = 50.0f;

// Left, right, bottom, top, near, far of the box |x|, |y|, |z| <= 50.
inline void SetBoxFrustum(CullingParameters& parameters)
{
    const float h = kCullingBoxHalfSize;
    const Plane planes[6] = {Plane(Vector3f(1, 0, 0), h),  Plane(Vector3f(-1, 0, 0), h), Plane(Vector3f(0, 1, 0), h),
                             Plane(Vector3f(0, -1, 0), h), Plane(Vector3f(0, 0, 1), h),  Plane(Vector3f(0, 0, -1), h)};
    SetCullingPlanes(parameters, planes, 6);
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.layerCull = kLayerCullNone;
}

struct ArrayScene
{
    std::vector<ArrayRenderer> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;

    explicit ArrayScene(size_t count) : renderers(count), nodes(count), bounds(count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            nodes[i].renderer = &renderers[i];
            bounds[i] = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        }
    }
    void Place(size_t i, const Vector3f& centre) { bounds[i].GetCenter() = centre; }
    RendererCullData View() { return RendererCullData(bounds.data(), nodes.data(), int(nodes.size())); }
};
