#pragma once
// Small geometric helpers of the navigation core. Positions are float
// (x, y, z) with y up; the XZ forms ignore y. Pure functions, any thread.
#include <cstdint>

struct NavMeshTile;
struct NavPoly;
typedef uint64_t PolyRef;

// Squared XZ (or 3D) distance from p to the segment a-b; t is the clamped
// parameter of the closest point, 0 for a zero-length segment.
float DistancePtSegSqrXZ(const float p[3], const float a[3], const float b[3], float& t);
float DistancePtSegSqr(const float p[3], const float a[3], const float b[3], float& t);

float TriArea2DXZ(const float a[3], const float b[3], const float c[3]);
bool VEqual(const float a[3], const float b[3]);

// A border profile as (u, height) pairs with u increasing: u is z for sides
// 0 and 4, x for sides 2 and 6; other sides give zeros.
struct NavProfilePoint
{
    float u;
    float height;
};
void ProjectEdgeProfile(int side, const float* points, int count, NavProfilePoint* out);

struct NavProfileEntry
{
    float t;
    float point[3];
};
// Keeps t ascending; nothing when the list already holds capacity entries.
void InsertProfilePoint(NavProfileEntry* list, int& count, int capacity, float t, const float point[3]);

// Whether two projected profiles share a stretch (shrunk by alongTolerance
// at both ends) where their heights cross or come within 2 * heightTolerance.
bool EdgeProfilesOverlap(const NavProfilePoint* a, int na, const NavProfilePoint* b, int nb, float alongTolerance, float heightTolerance);

// Closest point of triangle abc to p (Voronoi regions).
void ClosestPtPointTriangle(float out[3], const float p[3], const float a[3], const float b[3], const float c[3]);
// Height of the triangle under p in XZ; false outside (1e-4 tolerance) or
// for a degenerate triangle.
bool ClosestHeightPointTriangle(const float p[3], const float a[3], const float b[3], const float c[3], float& height);
// Edges count as inside; n <= 0 gives true.
bool PointInConvexPolyXZ(const float p[3], const float* verts, int n);
// Corner i takes +ex when bit 0 is set, +ey for bit 1, +ez for bit 2.
void OrientedBoxCorners(const float centre[3], const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3],
                        float corners[8][3]);
// Clips p0-p1 against a convex polygon; segMin/segMax are the numbers of the
// entering and leaving edges, -1 while none.
bool IntersectSegmentPolyXZ(const float p0[3], const float p1[3], const float* verts, int n, float& tmin, float& tmax, int& segMin,
                            int& segMax);
// Crossing-number inside test, and per edge j (v[j] to v[j+1]) the squared
// XZ distance and parameter of the closest point.
bool DistancePtPolyEdgesSqr(const float p[3], const float* verts, int n, float* ed, float* et);
void ClosestPointOnPolyBoundaryXZ(const float p[3], const NavMeshTile& tile, const NavPoly& poly, float out[3]);
// Touching polygons do not overlap (1e-4).
bool OverlapPolyPolyXZ(const float* a, int na, const float* b, int nb);
// Leaves out unchanged for a polygon without detail triangles.
void ClosestPointOnDetailTriangles(const NavMeshTile& tile, const NavPoly& poly, const float p[3], float out[3]);

struct NavInterval
{
    PolyRef ref;
    int16_t tmin;
    int16_t tmax;
};
static const int kNavMaxIntervals = 16;
void InsertInterval(NavInterval* list, int& count, int16_t tmin, int16_t tmax, PolyRef ref);
