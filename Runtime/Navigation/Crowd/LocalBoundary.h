#pragma once
// The wall segments near one crowd agent, at most 8, nearest first, and the
// point they were gathered around (3.4028235e38 in every component while
// empty). Threading: one thread per boundary.
#include <cstdint>

class NavMeshQuery;
struct QueryFilter;
typedef uint64_t PolyRef;

class LocalBoundary
{
public:
    static constexpr int kMaxSegments = 8;
    struct Segment
    {
        float start[3];
        float end[3];
        float distanceSqr;
    };

    LocalBoundary() { Reset(); }
    void Reset();
    void AddSegment(float distanceSqr, const float segment[6]);
    void Update(PolyRef ref, const float pos[3], float range, NavMeshQuery& query, const QueryFilter& filter);

    const float* GetCentre() const { return m_Centre; }
    int GetSegmentCount() const { return m_SegmentCount; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }

private:
    float m_Centre[3];
    Segment m_Segments[kMaxSegments];
    int m_SegmentCount = 0;
};
