#pragma once
// Time of impact of two moving convex children by conservative advancement
// along separating axes. Main thread only (process-wide statistics).
#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include <cstdint>

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax; // fraction of the sweep, [0, 1]
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4
    };

    int32_t state;
    float t;
};

// Separation along an axis taken from a simplex cache, as a function of time.
struct b2SeparationFunction
{
    enum Type
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    // Returns the separation at t1.
    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA, const b2DistanceProxy* proxyB,
                     const b2Sweep& sweepB, float t1);
    // Deepest points at t along the axis; the face side's index is -1.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const;
    float Evaluate(int32_t indexA, int32_t indexB, float t) const;

    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};

// Updated by every call, never read by the solver; times in milliseconds.
extern int32_t b2_toiCalls;
extern int32_t b2_toiIters;
extern int32_t b2_toiMaxIters;
extern int32_t b2_toiRootIters;
extern int32_t b2_toiMaxRootIters;
extern float b2_toiTime;
extern float b2_toiMaxTime;

// Bounded by 20 outer passes of at most 8 inner passes of at most 50 root
// iterations, whatever the input.
void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
