/*
 * Walks the loop edge by edge, writing a crossing point where the edge changes side and then the
 * edge's end vertex if it is kept. The side of each vertex carries over to the next edge.
 */
#include "Runtime/Math/Geometry/PolygonClipping.h"

#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"

bool ClipPolygonAgainstPlane(int count, const Vector3f* in, const Plane& plane, int& outCount, Vector3f* out, int& cutCount,
                             Vector3f* cutPoints)
{
    if (count < 3)
    {
        outCount = 0;
        return false;
    }
    int written = 0;
    // A vertex exactly on the plane has distance 0 and counts as kept.
    bool behindI = plane.GetDistanceToPoint(in[0]) < 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int j = i + 1 == count ? 0 : i + 1;
        const bool behindJ = plane.GetDistanceToPoint(in[j]) < 0.0f;
        if (behindI != behindJ)
        {
            // Always from in[i], so both faces sharing an edge get the same point.
            Vector3f crossing;
            if (IntersectSegmentPlane(in[i], in[j], plane, crossing))
            {
                out[written++] = crossing;
                cutPoints[cutCount++] = crossing;
            }
        }
        if (!behindJ)
            out[written++] = in[j];
        behindI = behindJ;
    }
    outCount = written;
    return written != 0;
}
