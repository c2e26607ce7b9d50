/*
 * Tests screen points against UI rectangles and snaps points and rects to a canvas's pixel grid.
 * The hit test takes the rect's four transformed corners and either casts a camera ray at two
 * triangles or measures a 2D distance to the quad. Both snapping functions fill a Snapper through
 * MakeSnapper and hand back their input when it returns false. Snap then goes element to canvas,
 * rounds there, and comes back through the inverse matrix.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/UI/Canvas.h"

namespace
{
// Finds the nearest point by projecting p onto the line: t is 0 at a and 1 at b, and outside that
// range the nearer end counts.
float PointToSegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f v = b - a;
    const float lengthSquared = Dot(v, v);
    // A rect without width or height collapses some sides to a point; the division below would
    // then be by zero.
    if (lengthSquared == 0)
        return Magnitude(p - a);
    const float t = Dot(p - a, v) / lengthSquared;
    if (t < 0)
        return Magnitude(p - a);
    if (t > 1)
        return Magnitude(p - b);
    return Magnitude(p - (a + v * t));
}

float PointToQuadDistance(const Vector3f (&c)[4], float px, float py)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& ea = c[(i + 1) % 4];
        const Vector3f& eb = c[i];
        // Even-odd crossing test. The strict comparisons skip horizontal edges, so eb.y - ea.y is
        // not zero here.
        if ((py < ea.y) != (py < eb.y) && px < (eb.x - ea.x) * (py - ea.y) / (eb.y - ea.y) + ea.x)
            inside = !inside;
    }
    if (inside)
        return 0;
    const Vector3f p(px, py, 0);
    float best = PointToSegmentDistance(p, Vector3f(c[0].x, c[0].y, 0), Vector3f(c[1].x, c[1].y, 0));
    for (int i = 1; i < 4; ++i)
    {
        const Vector3f& a = c[i];
        const Vector3f& b = c[(i + 1) % 4];
        best = std::min(best, PointToSegmentDistance(p, Vector3f(a.x, a.y, 0), Vector3f(b.x, b.y, 0)));
    }
    return best;
}

// M·p with the homogeneous divide; w too close to zero maps to the origin.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return Vector3f(x / w, y / w, z / w);
}

struct Snapper
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    float rx = 0;
    float ry = 0;
    float scale = 1;
    Vector3f offset;

    Vector3f Snap(const Vector2f& p) const
    {
        const Vector3f q = ProjectPoint(toCanvas, Vector3f(p.x + offset.x, p.y + offset.y, offset.z));
        // Rounds to grid lines at rx plus whole steps, measured in scaled units. With scale 2 and
        // rx 0, x = 1.3 becomes floor(2.6 + 0.5) = 3, then 1.5.
        const Vector3f snapped((std::floor(q.x * scale - rx + 0.5f) + rx) / scale, (std::floor(q.y * scale - ry + 0.5f) + ry) / scale, q.z);
        return ProjectPoint(fromCanvas, snapped);
    }
};

// False when the canvas leaves geometry as it is.
bool MakeSnapper(const Transform& element, const Canvas* canvas, Snapper& snapper)
{
    // Snap divides by the scale, so a zero scale has to stop here.
    if (canvas == nullptr || canvas->GetRenderMode() == kRenderModeWorldSpace || canvas->GetScaleFactor() == 0)
        return false;
    auto* canvasRect = canvas->GetGameObjectPtr() != nullptr ? canvas->GetGameObject().QueryComponent<RectTransform>() : nullptr;
    if (canvasRect == nullptr)
        return false;
    // Right to left: element space to world, then world to the canvas's local space, where the
    // rounding happens.
    snapper.toCanvas = canvasRect->GetWorldToLocalMatrix() * element.GetLocalToWorldMatrix();
    InvertMatrix4x4Full(snapper.toCanvas.m_Data, snapper.fromCanvas.m_Data);
    const Rectf& r = canvasRect->GetRect();
    snapper.rx = r.x;
    snapper.ry = r.y;
    snapper.scale = canvas->GetScaleFactor();
    snapper.offset = AccumulatedPixelOffset(element, canvasRect, snapper.scale);
    return true;
}
} // namespace

bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Camera* camera)
{
    const Rectf r = rect.GetRect();
    const Vector3f c[4] = {rect.TransformPoint(Vector3f(r.x, r.y, 0)), rect.TransformPoint(Vector3f(r.x, r.y + r.height, 0)),
                           rect.TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0)),
                           rect.TransformPoint(Vector3f(r.x + r.width, r.y, 0))};
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(screenPoint);
        return IntersectRayTriangle(ray, c[0], c[1], c[2]) || IntersectRayTriangle(ray, c[0], c[2], c[3]);
    }
    // The crossing test may leave out points on an edge, but their segment distance is 0, which
    // makes them hits too.
    return PointToQuadDistance(c, screenPoint.x, screenPoint.y) == 0;
}

Vector3f AccumulatedPixelOffset(const Transform& element, const Transform* canvasRect, float scale)
{
    Vector3f o(0, 0, 0);
    // Starts at the parent, so the element's own position adds nothing, and stops at the canvas or
    // at the root.
    for (const Transform* p = element.GetParent(); p != nullptr && p != canvasRect; p = p->GetParent())
    {
        const float lx = p->GetLocalPosition().x * scale;
        const float ly = p->GetLocalPosition().y * scale;
        // Adding 0.4999 sends halves down: 2.5 gives 2 and an offset of -0.5, while 2.6 gives 3
        // and +0.4.
        o.x += std::floor(lx + 0.4999f) - lx;
        o.y += std::floor(ly + 0.4999f) - ly;
    }
    return o / scale;
}

Vector2f PixelAdjustPoint(const Vector2f& point, const Transform* element, const Canvas* canvas)
{
    Snapper snapper;
    if (element == nullptr || !MakeSnapper(*element, canvas, snapper))
        return point;
    const Vector3f q = snapper.Snap(point);
    return Vector2f(q.x, q.y);
}

Rectf PixelAdjustRect(RectTransform* rect, const Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    Snapper snapper;
    if (!MakeSnapper(*rect, canvas, snapper))
        return r;
    // Snaps the middle of each side and keeps only the coordinate that side fixes: x from left and
    // right, y from bottom and top. Size is the difference of snapped sides, so it can grow or
    // shrink.
    const Vector3f left = snapper.Snap(Vector2f(r.x, r.y + r.height / 2));
    const Vector3f bottom = snapper.Snap(Vector2f(r.x + r.width / 2, r.y));
    const Vector3f right = snapper.Snap(Vector2f(r.x + r.width, r.y + r.height / 2));
    const Vector3f top = snapper.Snap(Vector2f(r.x + r.width / 2, r.y + r.height));
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
