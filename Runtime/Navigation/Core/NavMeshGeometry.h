#pragma once
// Small geometric helpers of the navigation core. Positions are float
// (x, y, z) with y up; the XZ forms ignore y. Pure functions, any thread.
#include <cstdint>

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
