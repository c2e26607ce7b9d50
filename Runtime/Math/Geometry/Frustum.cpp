/*
 * Builds the corner points of a view frustum, cuts a depth slice out of them and fits a sphere
 * around the slice. The steps feed each other through arrays of eight corners in one fixed order,
 * which the slice and sphere code rely on by index. A light pyramid's five corners are computed
 * separately.
 */
#include "Runtime/Math/Geometry/Frustum.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"

namespace
{
const Vector3f kClipCubeCorners[8] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
};

float Determinant(const float rows[4][4])
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r][c];
    return float(m.GetDeterminant());
}
}

void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f out[8])
{
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kClipCubeCorners[i], out[i]);
}

void GetFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        // Blends along the edge from near corner i to far corner i + 4: depths 1 and 9 with a =
        // 0.25 give 3. The next line reads corners[i] again, which is why out must be separate
        // storage.
        out[i] = corners[i] * (1.0f - a) + corners[i + 4] * a;
        out[i + 4] = corners[i] * (1.0f - b) + corners[i + 4] * b;
    }
}

void CalculateFrustumSliceBoundingSphere(const Vector3f slice[8], Vector3f& outCenter, float& outRadius)
{
    struct Diameter
    {
        int end0, end1, other0, other1;
    };
    static const Diameter kDiameters[2] = {{5, 7, 0, 3}, {0, 3, 5, 7}};
    for (const Diameter& d : kDiameters)
    {
        const Vector3f center = (slice[d.end0] + slice[d.end1]) * 0.5f;
        const float sqrRadius = SqrMagnitude(slice[d.end0] - center);
        // With a square near face of half-size 1, a far face of half-size 2 and depth 2, the far
        // diagonal gives a squared radius of 8 and the near corners lie at 1 + 1 + 4 = 6, so it is
        // taken. Depth 3 gives 11 and fails.
        if (SqrMagnitude(slice[d.other0] - center) <= sqrRadius && SqrMagnitude(slice[d.other1] - center) <= sqrRadius)
        {
            outCenter = center;
            outRadius = std::sqrt(sqrRadius);
            return;
        }
    }
    const Vector3f points[4] = {slice[0], slice[3], slice[5], slice[7]};
    CalculateCircumsphere(points, outCenter, outRadius);
}

void CalculateCircumsphere(const Vector3f p[4], Vector3f& outCenter, float& outRadius)
{
    float sqr[4];
    for (int i = 0; i < 4; ++i)
        sqr[i] = SqrMagnitude(p[i]);
    float rows[4][4];
    auto fill = [&](int c0, int c1, int c2, int c3) {
        // Column codes: 0-2 the coordinate, 3 the squared length, 4 the constant 1.
        const int columns[4] = {c0, c1, c2, c3};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                rows[i][c] = columns[c] < 3 ? p[i][columns[c]] : columns[c] == 3 ? sqr[i] : 1.0f;
        return Determinant(rows);
    };
    const float a = fill(0, 1, 2, 4);
    const float dx = fill(3, 1, 2, 4);
    const float dy = fill(0, 3, 2, 4);
    const float dz = fill(0, 1, 3, 4);
    const float c = fill(3, 0, 1, 2);
    // The determinants solve the sphere equation for all four points at once. For (0,0,0),
    // (2,0,0), (0,2,0) and (0,0,2), a is -8 and dx, dy and dz are -16, so the centre is (1, 1, 1);
    // c is 0 and the radius is the square root of 3.
    const Vector3f center = Vector3f(dx, dy, dz) * 0.5f / a;
    outCenter = center;
    outRadius = std::sqrt(SqrMagnitude(center) - c / a);
}

void CalculatePyramidCorners(float distance, float divisor, const Matrix4x4f& m, Vector3f out[5])
{
    const float h = distance / divisor;
    out[0] = m.GetPosition();
    out[1] = m.MultiplyPoint3(Vector3f(-h, -h, distance));
    out[2] = m.MultiplyPoint3(Vector3f(h, -h, distance));
    out[3] = m.MultiplyPoint3(Vector3f(h, h, distance));
    out[4] = m.MultiplyPoint3(Vector3f(-h, h, distance));
}
