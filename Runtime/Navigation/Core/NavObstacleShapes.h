#pragma once
// Geometry of obstacle shapes for the crowd and carving: bounds of rotated
// boxes and capsules, their horizontal sections within a height range, the
// 2D convex hull of such a section and distances to it. A shape is a centre,
// half extents (ex, ey, ez) and three unit axes; a capsule has radius
// max(ex, ez) and half segment max(ey - radius, 0) along its Y axis.
// Pure functions without state, any thread; nothing allocates.
#include <cstdint>

// A horizontal point: world x and z.
struct NavPoint2D
{
    float x;
    float z;
};

// Room for the section of a box: 8 corners and 24 edge crossings.
static const int kNavMaxSlicePoints = 32;

void CapsuleRadiusAndHalfHeight(const float extents[3], float& radius, float& halfHeight);
// Per world axis k: h * |Y[k]| + r.
void CapsuleBoundsExtents(const float extents[3], const float axisY[3], float out[3]);
// Per world axis k: ex * |X[k]| + ey * |Y[k]| + ez * |Z[k]|.
void BoxBoundsExtents(const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3], float out[3]);

// The section of the capsule within ymin..ymax: 0 none, 1 a circle about
// points[0], 2 a stadium about points[0]-points[1], each with sectionRadius.
int CapsuleSliceXZ(const float centre[3], const float extents[3], const float axisY[3], float ymin, float ymax, NavPoint2D points[2],
                   float& sectionRadius);
// Whether a circle at pos (x/z) overlaps the capsule's section, and by how much.
bool CapsulePenetrationXZ(const float centre[3], const float extents[3], const float axisY[3], const float pos[3], float radius, float ymin,
                          float ymax, float& depth);

// The corner numbers (as OrientedBoxCorners) of box edge 0..11.
void BoxEdgeCorners(int edge, int& a, int& b);
// Corners strictly inside ymin..ymax, then per edge its crossing at ymax and
// then at ymin; nothing unless cornerCount is 8. out holds
// kNavMaxSlicePoints.
int BoxSliceXZ(const float (*corners)[3], int cornerCount, float ymin, float ymax, NavPoint2D* out);

bool PointLessXZ(const NavPoint2D& a, const NavPoint2D& b);
NavPoint2D PolygonCentroid2D(const NavPoint2D* points, int count);
// Depth of a circle at p into (or across the edge of) a clockwise convex
// polygon: radius + D inside, radius - D when closer than the radius outside.
bool ClearanceToConvexPolygon2D(const NavPoint2D* polygon, int count, const NavPoint2D& p, float radius, float& depth);

// Monotone chain over points (sorted in place); out needs 2 * count entries.
// Winds clockwise; collinear and repeated points are dropped, one point gives
// an empty hull. Returns the hull's vertex count.
int ConvexHull2D(NavPoint2D* points, int count, NavPoint2D* out);

// The hull of the box's section within low..high: per hull vertex j its
// (x, z) in vertices[2j..] and the edge j -> j+1 moved out by r in
// segments[4j..]. Both hold kNavMaxSlicePoints entries. 0 for a hull of
// fewer than 3 vertices.
int ObstacleHullSegments(float* segments, float* vertices, const float corners[8][3], float low, float high, float r);
// ClearanceToConvexPolygon2D of the section's hull; false (distance 0) for a
// hull of 2 vertices or fewer.
bool ObstacleHullDistance(float& distance, const float corners[8][3], const float p[3], float radius, float low, float high);
