/*
 * Turns pixel rectangles into integers, takes frustum planes out of a clip matrix and maps points
 * between world and screen. The two point functions are inverses of each other: both measure depth
 * along the camera's backward z axis, and both refuse a w too close to 0 to divide by.
 */
#include "Runtime/Camera/CameraUtil.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Vector4.h"

namespace
{
// Scales w along with the normal so that plane distances come out in world units: (0, 0, 2, 6) has
// length 2 and becomes (0, 0, 1, 3).
Plane ProjectionPlaneNormalized(const Vector4f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inv = 1.0f / length;
    return Plane(v.x * inv, v.y * inv, v.z * inv, v.w * inv);
}

float ProjectionRowDot(const Matrix4x4f& m, int row, const Vector3f& p)
{
    return m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
}
} // namespace

int FloatToIntClamped(float value)
{
    // Stored rectangles may hold NaN or huge values; converting those is undefined.
    if (!(value == value))
        return 0;
    // Two edges at opposite limits differ by 2^30, which still fits an int.
    constexpr float kLimit = 536870912.0f; // 2^29: differences of two edges stay in range
    return int(std::clamp(value, -kLimit, kLimit));
}

// Rounds edges, not sizes, so rectangles that share an edge still meet. With x 10.4 and width 5.3,
// x is floor(10.9) = 10, the right edge is 16.2 cut to 16, and the width becomes 6.
RectT<int> RoundRectToInt(const Rectf& r)
{
    const int x = FloatToIntClamped(std::floor(r.x + 0.5f));
    const int y = FloatToIntClamped(std::floor(r.y + 0.5f));
    const int right = FloatToIntClamped(r.x + r.width + 0.5f);
    const int top = FloatToIntClamped(r.y + r.height + 0.5f);
    return RectT<int>(x, y, right - x, top - y);
}

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// A point is inside when -w <= x <= w, and likewise for y and z; each half is one row sum or
// difference. Clip x = -3 with w = 2 gives r3 + r0 = -1, outside the left plane, and r3 - r0 = 5,
// inside the right.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[6])
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    planes[0] = ProjectionPlaneNormalized(r3 + r0);
    planes[1] = ProjectionPlaneNormalized(r3 - r0);
    planes[2] = ProjectionPlaneNormalized(r3 + r1);
    planes[3] = ProjectionPlaneNormalized(r3 - r1);
    planes[4] = ProjectionPlaneNormalized(r3 + r2);
    planes[5] = ProjectionPlaneNormalized(r3 - r2);
}

void ExtractProjectionNearPlane(const Matrix4x4f& m, Plane& plane) { plane = ProjectionPlaneNormalized(m.GetRow(3) + m.GetRow(2)); }

bool WorldToScreenPointWithMatrices(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                                    const RectT<int>& rect, Vector3f& out)
{
    const float w = ProjectionRowDot(worldToClip, 3, p);
    if (std::fabs(w) <= 1.0e-7f)
    {
        out = Vector3f(0, 0, 0);
        return false;
    }
    const float invW = 1.0f / w;
    // Maps -1..1 onto the rectangle: 0 with x 100 and width 800 gives 1 * 800 * 0.5 + 100 = 500.
    out.x = (ProjectionRowDot(worldToClip, 0, p) * invW + 1.0f) * float(rect.width) * 0.5f + float(rect.x);
    out.y = (ProjectionRowDot(worldToClip, 1, p) * invW + 1.0f) * float(rect.height) * 0.5f + float(rect.y);
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    out.z = -Dot(cameraToWorld.GetAxisZ(), p - position);
    return true;
}

// Unprojects the pixel at a fixed depth inside the frustum, then slides the result to the distance
// asked for. p and out must be different objects, as out is zeroed before p is read.
bool ScreenToWorldPointWithMatrices(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                                    const RectT<int>& rect, Vector3f& out)
{
    out = Vector3f(0, 0, 0);
    const Vector3f ndc((p.x - float(rect.x)) * 2.0f / float(rect.width) - 1.0f, (p.y - float(rect.y)) * 2.0f / float(rect.height) - 1.0f,
                       0.95f);
    const float qw = ProjectionRowDot(clipToWorld, 3, ndc);
    if (std::fabs(qw) <= 1.0e-7f)
        return false;
    const Vector3f point(ProjectionRowDot(clipToWorld, 0, ndc) / qw, ProjectionRowDot(clipToWorld, 1, ndc) / qw,
                         ProjectionRowDot(clipToWorld, 2, ndc) / qw);
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    const Vector3f back = cameraToWorld.GetAxisZ();
    const Vector3f d = point - position;
    const float b = -Dot(back, d);
    if (std::fabs(b) < 1.0e-6f)
        return false;
    // An affine inverse has (0, 0, 0, 1) as its last row; anything else means a perspective
    // projection.
    const bool perspective =
        clipToWorld.Get(3, 0) != 0.0f || clipToWorld.Get(3, 1) != 0.0f || clipToWorld.Get(3, 2) != 0.0f || clipToWorld.Get(3, 3) != 1.0f;
    // In perspective the ray starts at the camera, so the offset is scaled: b = 4 and p.z = 2
    // halve it. Otherwise the rays are parallel and the point moves along the view axis: b = 4 and
    // p.z = 1 move it back by 3.
    if (perspective)
        out = position + d * (p.z / b);
    else
        out = point - (-back) * (b - p.z);
    return true;
}
