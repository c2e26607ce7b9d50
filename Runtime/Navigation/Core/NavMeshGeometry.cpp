#include "Runtime/Navigation/Core/NavMeshGeometry.h"

#include <algorithm>

float DistancePtSegSqrXZ(const float p[3], const float a[3], const float b[3], float& t)
{
    const float dx = b[0] - a[0];
    const float dz = b[2] - a[2];
    const float len = dx * dx + dz * dz;
    t = 0.0f;
    if (len > 0.0f)
        t = std::clamp(((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / len, 0.0f, 1.0f);
    const float ex = a[0] + t * dx - p[0];
    const float ez = a[2] + t * dz - p[2];
    return ex * ex + ez * ez;
}

float DistancePtSegSqr(const float p[3], const float a[3], const float b[3], float& t)
{
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    t = 0.0f;
    if (len > 0.0f)
        t = std::clamp(((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / len, 0.0f, 1.0f);
    const float e[3] = {a[0] + t * d[0] - p[0], a[1] + t * d[1] - p[1], a[2] + t * d[2] - p[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

float TriArea2DXZ(const float a[3], const float b[3], const float c[3])
{
    return (b[2] - a[2]) * (c[0] - a[0]) - (c[2] - a[2]) * (b[0] - a[0]);
}

bool VEqual(const float a[3], const float b[3])
{
    const float epsilon = 1.0f / 16384.0f;
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < epsilon * epsilon;
}

void ProjectEdgeProfile(int side, const float* points, int count, NavProfilePoint* out)
{
    int axis = -1;
    if (side == 0 || side == 4)
        axis = 2;
    else if (side == 2 || side == 6)
        axis = 0;
    if (axis < 0 || count <= 0)
    {
        std::fill(out, out + std::max(count, 0), NavProfilePoint{0.0f, 0.0f});
        return;
    }
    const bool forward = points[3 * (count - 1) + axis] > points[axis];
    for (int i = 0; i < count; ++i)
    {
        const float* p = points + 3 * (forward ? i : count - 1 - i);
        out[i] = NavProfilePoint{p[axis], p[1]};
    }
}

void InsertProfilePoint(NavProfileEntry* list, int& count, int capacity, float t, const float point[3])
{
    if (count >= capacity)
        return;
    int at = 0;
    while (at < count && list[at].t < t)
        ++at;
    for (int i = count; i > at; --i)
        list[i] = list[i - 1];
    list[at].t = t;
    std::copy(point, point + 3, list[at].point);
    ++count;
}

namespace
{
float HeightAt(const NavProfilePoint& p0, const NavProfilePoint& p1, float u)
{
    const float du = p1.u - p0.u;
    if (du == 0.0f)
        return p0.height;
    return p0.height + (p1.height - p0.height) * ((u - p0.u) / du);
}
} // namespace

bool EdgeProfilesOverlap(const NavProfilePoint* a, int na, const NavProfilePoint* b, int nb, float alongTolerance, float heightTolerance)
{
    const float limit = (2.0f * heightTolerance) * (2.0f * heightTolerance);
    for (int i = 0; i + 1 < na; ++i)
        for (int j = 0; j + 1 < nb; ++j)
        {
            const float lo = std::max(a[i].u, b[j].u) + alongTolerance;
            const float hi = std::min(a[i + 1].u, b[j + 1].u) - alongTolerance;
            if (lo > hi)
                continue;
            const float dlo = HeightAt(b[j], b[j + 1], lo) - HeightAt(a[i], a[i + 1], lo);
            const float dhi = HeightAt(b[j], b[j + 1], hi) - HeightAt(a[i], a[i + 1], hi);
            if (dlo * dhi < 0.0f || limit >= dlo * dlo || limit >= dhi * dhi)
                return true;
        }
    return false;
}
