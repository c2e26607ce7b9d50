/*
 * Collects the walls around a point into a small array sorted by squared distance. Update starts
 * the list afresh, asks the query for nearby polygons and their wall segments, and passes those in
 * range to AddSegment, which inserts each at its place and drops the farthest once the array is
 * full. Distances are measured in the XZ plane only.
 */
#include "Runtime/Navigation/Crowd/LocalBoundary.h"

#include <cstring>

#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"

namespace
{
const int kNeighbourhoodPolys = 16;
const int kSegmentsPerPoly = 18;
const float kEmptyCentre = 3.4028235e38f;
} // namespace

void LocalBoundary::Reset()
{
    m_Centre[0] = m_Centre[1] = m_Centre[2] = kEmptyCentre;
    m_SegmentCount = 0;
}

void LocalBoundary::AddSegment(float distanceSqr, const float segment[6])
{
    int at = 0;
    if (m_SegmentCount == 0)
        at = 0;
    else if (distanceSqr >= m_Segments[m_SegmentCount - 1].distanceSqr)
    {
        // The list is sorted, so when it is full, a segment no nearer than the last has no place
        // in it.
        if (m_SegmentCount >= kMaxSegments)
            return;
        at = m_SegmentCount;
    }
    else
    {
        while (at < m_SegmentCount && m_Segments[at].distanceSqr < distanceSqr)
            ++at;
        // When the list is full, the last entry is overwritten: inserting at 3 moves entries 3 to
        // 6 up to 4 to 7. The ranges overlap, hence memmove.
        const int moved = (m_SegmentCount >= kMaxSegments ? kMaxSegments - 1 : m_SegmentCount) - at;
        if (moved > 0)
            std::memmove(&m_Segments[at + 1], &m_Segments[at], sizeof(Segment) * size_t(moved));
    }
    Segment& s = m_Segments[at];
    std::memcpy(s.start, segment, sizeof(float) * 3);
    std::memcpy(s.end, segment + 3, sizeof(float) * 3);
    s.distanceSqr = distanceSqr;
    if (m_SegmentCount < kMaxSegments)
        ++m_SegmentCount;
}

void LocalBoundary::Update(PolyRef ref, const float pos[3], float range, NavMeshQuery& query, const QueryFilter& filter)
{
    if (ref == 0)
    {
        Reset();
        return;
    }
    std::memcpy(m_Centre, pos, sizeof(float) * 3);
    m_SegmentCount = 0;
    PolyRef polys[kNeighbourhoodPolys];
    int polyCount = 0;
    query.FindLocalNeighbourhood(ref, pos, range, &filter, polys, nullptr, &polyCount, kNeighbourhoodPolys);
    const TiledNavMesh& nav = *query.GetNavMesh();
    const float rangeSqr = range * range;
    for (int i = 0; i < polyCount; ++i)
    {
        float segments[kSegmentsPerPoly * 6];
        PolyRef neighbours[kSegmentsPerPoly];
        int count = 0;
        query.GetPolyWallSegments(polys[i], &filter, segments, neighbours, &count, kSegmentsPerPoly);
        for (int k = 0; k < count; ++k)
        {
            // An edge to a neighbour that the filter's includeMask admits is an opening the agent
            // can cross. Edges with no neighbour, or with one whose flags do not match, stay as
            // walls.
            if (neighbours[k] != 0 && (nav.GetPolyFlags(neighbours[k]) & filter.includeMask) != 0)
                continue;
            const float* s = &segments[k * 6];
            float t;
            const float distanceSqr = DistancePtSegSqrXZ(pos, s, s + 3, t);
            if (distanceSqr > rangeSqr)
                continue;
            AddSegment(distanceSqr, s);
        }
    }
}
