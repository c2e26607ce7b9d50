/*
 * Finds the first time in a motion interval at which two moving convex shapes come within a small
 * target distance, by conservative advancement. Each outer pass poses both sweeps at t1, asks
 * b2Distance for the closest features and builds a separating axis from the simplex cache that
 * call has just written. Inner passes then pull t2 back from tMax until the deepest vertices on
 * that axis sit at the target, and t2 becomes the next t1. The pass order matters, since the axis
 * is meaningful only for the cache and t1 of the same pass.
 */
#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"

#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

#include <cmath>

int32_t b2_toiCalls = 0;
int32_t b2_toiIters = 0;
int32_t b2_toiMaxIters = 0;
int32_t b2_toiRootIters = 0;
int32_t b2_toiMaxRootIters = 0;
float b2_toiTime = 0.0f;
float b2_toiMaxTime = 0.0f;

// Chooses the axis type from the cached simplex and returns the separation at t1. It expects one
// or two cached vertices: b2TimeOfImpact handles zero distance first, which is what a full
// triangle yields. The proxies are kept by pointer and must outlive this object.
float b2SeparationFunction::Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                                       const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
{
    m_proxyA = proxyA;
    m_proxyB = proxyB;
    m_sweepA = sweepA;
    m_sweepB = sweepB;
    m_localPoint.SetZero();

    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t1);
    m_sweepB.GetTransform(&xfB, t1);

    if (cache->count == 1)
    {
        m_type = e_points;
        const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        // This axis is kept in world space and stays fixed as the bodies turn, whereas the face
        // axes below are stored in the local frame of the body owning the face and rotate with it.
        m_axis = pointB - pointA;
        return m_axis.Normalize();
    }

    // Simplex vertices are distinct index pairs, so a repeated A index means the two B indices
    // differ and form an edge.
    if (cache->indexA[0] == cache->indexA[1])
    {
        // Two points on B and one on A.
        m_type = e_faceB;
        const b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
        const b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
        m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
        m_axis.Normalize();
        const b2Vec2 normal = b2Mul(xfB.q, m_axis);
        m_localPoint = 0.5f * (localPointB1 + localPointB2);
        const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
        const b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
        float s = b2Dot(pointA - pointB, normal);
        // The edge's vertex order is arbitrary, so the normal may point away from A. With identity
        // transforms, edge (0,0) to (2,0) gives (0,-1); A at (1,3) yields s = -3, so the axis
        // flips to (0,1) and s becomes 3.
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    // Two points on A and one or two on B.
    m_type = e_faceA;
    const b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
    const b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
    m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
    m_axis.Normalize();
    const b2Vec2 normal = b2Mul(xfA.q, m_axis);
    m_localPoint = 0.5f * (localPointA1 + localPointA2);
    const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
    // One B vertex is enough to orient the normal, even when the cache holds two.
    const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
    float s = b2Dot(pointB - pointA, normal);
    if (s < 0.0f)
    {
        m_axis = -m_axis;
        s = -s;
    }
    return s;
}

// Searches for the deepest vertices at time t and returns their separation, the smallest over the
// proxy vertices along the axis. A negative result means overlap on this axis. The indices are
// handed back so that Evaluate can follow the same vertices at other times.
float b2SeparationFunction::FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
{
    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t);
    m_sweepB.GetTransform(&xfB, t);

    switch (m_type)
    {
    case e_points:
    {
        const b2Vec2 axisA = b2MulT(xfA.q, m_axis);
        // The axis runs from A to B, so B's deepest vertex is the one furthest against it.
        const b2Vec2 axisB = b2MulT(xfB.q, -m_axis);
        *indexA = m_proxyA->GetSupport(axisA);
        *indexB = m_proxyB->GetSupport(axisB);
        const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
        return b2Dot(pointB - pointA, m_axis);
    }
    case e_faceA:
    {
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        // Only the opposite shape is searched; the face is represented by its midpoint, and its
        // index is set to -1 because Evaluate does not read it.
        const b2Vec2 axisB = b2MulT(xfB.q, -normal);
        *indexA = -1;
        *indexB = m_proxyB->GetSupport(axisB);
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
        return b2Dot(pointB - pointA, normal);
    }
    case e_faceB:
    {
        const b2Vec2 normal = b2Mul(xfB.q, m_axis);
        const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
        const b2Vec2 axisA = b2MulT(xfA.q, -normal);
        *indexB = -1;
        *indexA = m_proxyA->GetSupport(axisA);
        const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
        return b2Dot(pointA - pointB, normal);
    }
    }
    *indexA = -1;
    *indexB = -1;
    return 0.0f;
}

// Measures the separation of fixed vertices at time t, without a search. Keeping the indices fixed
// gives the root finder one continuous function; they must come from FindMinSeparation on the same
// object.
float b2SeparationFunction::Evaluate(int32_t indexA, int32_t indexB, float t) const
{
    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t);
    m_sweepB.GetTransform(&xfB, t);

    switch (m_type)
    {
    case e_points:
    {
        const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
        return b2Dot(pointB - pointA, m_axis);
    }
    case e_faceA:
    {
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
        return b2Dot(pointB - pointA, normal);
    }
    case e_faceB:
    {
        const b2Vec2 normal = b2Mul(xfB.q, m_axis);
        const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
        const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
        return b2Dot(pointA - pointB, normal);
    }
    }
    return 0.0f;
}

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    const b2Timer timer;

    ++b2_toiCalls;

    // A placeholder: each way out of the loop below sets the state and the time.
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;

    // Large accumulated angles lose precision in sin and cos.
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    sweepA.Normalize();
    sweepB.Normalize();

    const float tMax = input->tMax;
    const float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // Works in slop units: a total radius of 10 gives a target of 7, so the rounded shapes overlap
    // by 3 at impact, while radii of 4 or less give 1. The lower bound keeps the vertex cores
    // apart.
    const float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    const float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    const int32_t k_maxIterations = 20;
    int32_t iter = 0;

    b2SimplexCache cache;
    // An empty cache starts the first distance query cold; later passes reuse the simplex of the
    // previous one. The metric can stay unset because it is not read for an empty cache.
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // Distances are measured between the cores, since the radii are already part of the target.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Touching cores provide no separating axis. The reported time is 0 whatever t1 has
        // reached.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }

        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Resolve the deepest point, one vertex at a time.
        bool done = false;
        // Each new axis is tested from the end of the interval again, as the previous one says
        // nothing about later times.
        float t2 = tMax;
        int32_t pushBackIter = 0;
        for (;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            // Even the deepest vertices are clear of the target at t2, so this axis separates the
            // shapes there.
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }

            // Within the tolerance band of the target: t1 advances, and the outer loop looks for
            // new closest features at that time.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }

            // The same vertices are measured at the start of the interval; s2 is already known to
            // be below the band.
            float s1 = fcn.Evaluate(indexA, indexB, t1);

            // The root finder needs a bracket.
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }

            // Past this test s1 is above the band and s2 below it, so the root is bracketed and s2
            // - s1 in the secant step cannot be zero.
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // Secant and bisection, starting with the midpoint.
            int32_t rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                // Even steps bisect, which guarantees shrinking; odd steps use the secant, which
                // converges faster. With target 1, s1 = 3 and s2 = -1 on [0,1], the first t is
                // 0.5; if s is 2 there, the next is 0.5 + 0.5/3, about 0.667.
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);

                ++rootIterCount;
                ++b2_toiRootIters;

                const float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }

                // The a1 end keeps a separation above the target and the a2 end one at or below
                // it, so the bracket holds.
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }

                if (rootIterCount == 50)
                    break;
            }

            b2_toiMaxRootIters = b2Max(b2_toiMaxRootIters, rootIterCount);

            ++pushBackIter;
            // Another vertex may be deepest at the new t2, hence the repeat. When this limit ends
            // the loop, t1 is unchanged and the outer pass still counts towards its own limit.
            if (pushBackIter == b2_maxPolygonVertices)
                break;
        }

        ++iter;
        ++b2_toiIters;

        // Tested before the iteration limit, so a result found on the last allowed pass is not
        // overwritten by a failure.
        if (done)
            break;

        if (iter == k_maxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }

    // Passes that end at the overlap or touching test right after the distance query are not
    // counted in iter, so an immediate hit records 0.
    b2_toiMaxIters = b2Max(b2_toiMaxIters, iter);

    const float time = timer.GetMilliseconds();
    b2_toiMaxTime = b2Max(b2_toiMaxTime, time);
    b2_toiTime += time;
}
