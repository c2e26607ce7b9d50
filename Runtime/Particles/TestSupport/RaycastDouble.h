#pragma once
// A raycast service over planes, boxes and spheres for the particle tests:
// what a collision module sees of a physics world without one. Each shape
// names the collider and body instance IDs its hits report, a layer and
// whether it is static. Real: segment tests against the shapes, nearest hit
// per ray, the layer mask, static-only queries, rays of length 0.000001 or
// less hitting nothing. Not modelled: triggers, meshes, the 256-collider
// limit of a batch. A scripted hit, when set, answers every ray instead.
// Threading: shapes change on one thread while nobody casts; casting is
// read-only and may run on several workers at once (the ray count is atomic).
#include <atomic>
#include <vector>

#include "Runtime/Serialize/Interfaces/IRaycast.h"

class RaycastDouble : public IRaycast
{
public:
    struct Shape
    {
        enum Kind
        {
            kPlane,
            kBox,
            kSphere
        };
        Kind kind = kPlane;
        // The plane's point, the box's or sphere's centre.
        Vector3f center{0, 0, 0};
        // The plane's unit normal or the box's half extents.
        Vector3f vector{0, 1, 0};
        float radius = 0.0f;
        int colliderInstanceID = 0;
        int bodyInstanceID = 0;
        int layer = 0;
        bool isStatic = true;
    };

    void Add(const Shape& shape) { m_Shapes.push_back(shape); }
    static Shape Plane(const Vector3f& point, const Vector3f& normal, int collider, int body = 0);
    static Shape Box(const Vector3f& center, const Vector3f& halfExtents, int collider, int body = 0);
    static Shape Sphere(const Vector3f& center, float radius, int collider, int body = 0);

    // Every ray then hits at its start + (end - start) * t with this normal.
    void SetScriptedHit(float t, const Vector3f& normal, int collider, int body);

    size_t BatchIntersect(const BatchedRaycast* rays, size_t count, BatchedRaycastResult* results, uint32_t layerMask, bool staticOnly,
                          int queryTriggerInteraction) const override;
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction, RaycastHit& hit) const override;
    void RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, int queryTriggerInteraction,
                    std::vector<RaycastHit>& hits) const override;
    Velka::GameObject* GetHitGameObject(const RaycastHit&) const override { return nullptr; }

    // Rays asked for so far, over all threads.
    size_t RayCount() const { return m_Rays.load(std::memory_order_relaxed); }
    size_t BatchCount() const { return m_Batches.load(std::memory_order_relaxed); }
    void ResetCounts()
    {
        m_Rays = 0;
        m_Batches = 0;
    }

private:
    // The nearest shape along start + d t, t in [0, 1]; false for none.
    bool Nearest(const Vector3f& start, const Vector3f& d, uint32_t layerMask, bool staticOnly, float& t, Vector3f& normal,
                 const Shape*& shape) const;

    std::vector<Shape> m_Shapes;
    bool m_Scripted = false;
    float m_ScriptedT = 0.0f;
    Shape m_ScriptedShape;
    mutable std::atomic<size_t> m_Rays{0};
    mutable std::atomic<size_t> m_Batches{0};
};
