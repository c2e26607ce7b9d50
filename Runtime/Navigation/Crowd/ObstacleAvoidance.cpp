/*
 * Chooses a velocity for one agent by scoring candidate velocities against nearby circles, moving
 * segments and walls. SetAgent comes first, because it clears the lists and the Add methods use
 * its position, radius and height. SampleVelocityAdaptive then calls Prepare to derive the segment
 * frames and scale factors, and lets ProcessSample turn each candidate into a penalty made of its
 * distance from the desired and current velocities and its time to collision. The search repeats
 * around the best candidate at half the size. Each list has a fixed capacity, and items beyond it
 * are dropped without notice.
 */
#include "Runtime/Navigation/Crowd/ObstacleAvoidance.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavObstacleShapes.h"

namespace
{
const float kFloatMax = 3.4028235e38f;
const float kPi = 3.14159265358979323846f;

float Clamp01f(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Entry and exit times of a circle of radius about (cx, cz) relative to P
// moving at u; false when it is never reached.
bool SweepCircle(float sx, float sz, float radius, float ux, float uz, float& entry, float& exit)
{
    // Solves |s - u * t| = radius for t. A centre 5 ahead with radius 1 and u of 2 gives uu 4, b
    // 10, c 24 and disc 4, so entry is 2 and exit is 3. A relative speed below 0.01 counts as
    // never arriving, which also keeps uu from dividing by 0. Entry may be negative when the
    // circles already overlap.
    const float uu = ux * ux + uz * uz;
    if (uu < 0.0001f)
        return false;
    const float b = sx * ux + sz * uz;
    const float c = sx * sx + sz * sz - radius * radius;
    const float disc = b * b - c * uu;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    entry = (b - root) / uu;
    exit = (b + root) / uu;
    return true;
}
} // namespace

void ObstacleAvoidanceQuery::Clear()
{
    m_CircleCount = 0;
    m_WallCount = 0;
    m_SegmentCount = 0;
}

void ObstacleAvoidanceQuery::SetAgent(const float pos[3], float radius, float height)
{
    m_Pos[0] = pos[0];
    m_Pos[1] = pos[1];
    m_Pos[2] = pos[2];
    m_Radius = radius;
    m_Height = height;
    Clear();
}

void ObstacleAvoidanceQuery::AddCircle(const float pos[3], float radius, float weight, const float vel[3])
{
    if (m_CircleCount >= kMaxItems)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    c.px = pos[0];
    c.pz = pos[2];
    c.vx = vel[0];
    c.vz = vel[2];
    // Growing the circle by the agent's radius lets the agent be swept as a point.
    c.radius = m_Radius + radius;
    c.weight = weight;
}

void ObstacleAvoidanceQuery::AddWallSegment(const float p[3], const float q[3])
{
    if (m_WallCount >= kMaxItems)
        return;
    float t;
    // Touching means within 0.05, as the limit is squared. A wall that is not touched is kept only
    // when the agent is on its inner side: for p (0, 0) and q (1, 0) in XZ, that is z of 0 or
    // less.
    const bool touch = DistancePtSegSqrXZ(m_Pos, p, q, t) < 0.0025f;
    if (!touch && (m_Pos[0] - p[0]) * (q[2] - p[2]) - (q[0] - p[0]) * (m_Pos[2] - p[2]) < 0.0f)
        return;
    WallSegment& w = m_Walls[m_WallCount++];
    w.px = p[0];
    w.pz = p[2];
    w.qx = q[0];
    w.qz = q[2];
    w.timeScale = 0.5f;
    w.touch = touch ? 1 : 0;
}

void ObstacleAvoidanceQuery::AddObstacleSegment(float px, float pz, float qx, float qz, const float vel[3], float radius, float weight)
{
    if (m_SegmentCount >= kMaxItems)
        return;
    ObstacleSegment& s = m_Segments[m_SegmentCount++];
    // The midpoint, direction and half length stay 0 until Prepare fills them in.
    s = {};
    s.px = px;
    s.pz = pz;
    s.qx = qx;
    s.qz = qz;
    s.vx = vel[0];
    s.vz = vel[2];
    s.radius = radius;
    s.weight = weight;
}

void ObstacleAvoidanceQuery::AddCapsuleObstacle(const CrowdObstacle& obstacle)
{
    // Only the slice of the capsule between the agent's feet and top matters. It yields as many
    // circles as the slice has points, none if the slice is empty, and a segment joining them when
    // there are two. AddCircle adds the agent's radius itself, while AddObstacleSegment takes the
    // radius as given, so the sum is passed there.
    NavPoint2D points[2];
    float sectionRadius = 0.0f;
    const int kind = CapsuleSliceXZ(obstacle.pos, obstacle.extents, obstacle.axisY, m_Pos[1], m_Pos[1] + m_Height, points, sectionRadius);
    for (int i = 0; i < kind; ++i)
    {
        const float centre[3] = {points[i].x, 0.0f, points[i].z};
        AddCircle(centre, sectionRadius, 1.0f, obstacle.vel);
    }
    if (kind >= 2)
        AddObstacleSegment(points[0].x, points[0].z, points[1].x, points[1].z, obstacle.vel, m_Radius + sectionRadius, 1.0f);
}

void ObstacleAvoidanceQuery::AddBoxObstacle(const CrowdObstacle& obstacle)
{
    float corners[8][3];
    OrientedBoxCorners(obstacle.pos, obstacle.extents, obstacle.axisX, obstacle.axisY, obstacle.axisZ, corners);
    float segments[4 * kNavMaxSlicePoints];
    float vertices[2 * kNavMaxSlicePoints];
    const int n = ObstacleHullSegments(segments, vertices, corners, m_Pos[1], m_Pos[1] + m_Height, m_Radius);
    if (n == 0)
        return;
    // Edge j runs from vertex j to vertex j + 1.
    bool active[kNavMaxSlicePoints];
    // An edge takes part when the agent is on its non-positive side, or within 0.05 of the edge as
    // moved by the agent's radius. All edges are decided before any circle is added, because
    // vertex 0 also depends on the last edge.
    for (int j = 0; j < n; ++j)
    {
        const float* a = &vertices[2 * j];
        const float* b = &vertices[2 * ((j + 1) % n)];
        const float* moved = &segments[4 * j];
        const float p[3] = {moved[0], 0.0f, moved[1]};
        const float q[3] = {moved[2], 0.0f, moved[3]};
        float t;
        active[j] =
            (b[1] - a[1]) * (m_Pos[0] - a[0]) - (m_Pos[2] - a[1]) * (b[0] - a[0]) <= 0.0f || DistancePtSegSqrXZ(m_Pos, p, q, t) < 0.0025f;
    }
    for (int j = 0; j < n; ++j)
    {
        const float* a = &vertices[2 * j];
        const float* b = &vertices[2 * ((j + 1) % n)];
        if (active[j])
            AddObstacleSegment(a[0], a[1], b[0], b[1], obstacle.vel, m_Radius, 1.0f);
    }
    // Vertex j ends edge j - 1 and starts edge j, so a circle rounds it off if either is active;
    // with 4 edges, vertex 0 looks at edges 3 and 0. The radius of 0 becomes the agent's own in
    // AddCircle.
    for (int j = 0; j < n; ++j)
        if (active[j] || active[(j + n - 1) % n])
        {
            const float centre[3] = {vertices[2 * j], 0.0f, vertices[2 * j + 1]};
            AddCircle(centre, 0.0f, 1.0f, obstacle.vel);
        }
}

void ObstacleAvoidanceQuery::Prepare(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params)
{
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        ObstacleSegment& s = m_Segments[i];
        s.mx = (s.px + s.qx) * 0.5f;
        s.mz = (s.pz + s.qz) * 0.5f;
        const float dx = s.qx - s.px;
        const float dz = s.qz - s.pz;
        const float length = std::sqrt(dx * dx + dz * dz);
        // A segment this short has no usable direction. Its half length of 0 tells ProcessSample
        // to sweep it as a circle about the midpoint.
        if (length < 1e-6f)
        {
            s.ex = s.ez = 0.0f;
            s.halfLength = 0.0f;
        }
        else
        {
            s.ex = dx / length;
            s.ez = dz / length;
            s.halfLength = length * 0.5f;
        }
    }
    m_Params = params;
    m_Horizon = horizon;
    // Both divisors must be above 0; SampleVelocityAdaptive returns before this call when either
    // is below 1e-5.
    m_InvHorizon = 1.0f / horizon;
    m_InvMaxSpeed = 1.0f / maxSpeed;
}

void ObstacleAvoidanceQuery::PrepareForTests(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params)
{
    Prepare(maxSpeed, horizon, params);
}

float ObstacleAvoidanceQuery::ProcessSample(float vx, float vz, const float vel[3], const float dvel[3]) const
{
    // Starting at the horizon means that later hits change nothing and a free candidate scores as
    // if it hit exactly then.
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        // The weight sets how much of the avoiding falls to this agent: 1 uses the obstacle's
        // velocity alone, lower values mix in the agent's current one. With v 2, the obstacle at
        // -2 and the agent at 2, weight 1 gives u 4 and weight 0.5 gives u 2.
        const float ux = vx - (c.weight * c.vx + (1.0f - c.weight) * vel[0]);
        const float uz = vz - (c.weight * c.vz + (1.0f - c.weight) * vel[2]);
        float entry, exit;
        if (!SweepCircle(c.px - m_Pos[0], c.pz - m_Pos[2], c.radius, ux, uz, entry, exit))
            continue;
        float t = entry;
        // Already overlapping: the time becomes a ratio that grows as the way out gets shorter, so
        // leaving scores better than going deeper. Entry -1 and exit 3 give 0.67, entry -3 and
        // exit 1 give 6.
        if (t < 0.0f && exit > 0.0f)
            t = -2.0f * t / exit;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const ObstacleSegment& s = m_Segments[i];
        const float ux = vx - (s.weight * s.vx + (1.0f - s.weight) * vel[0]);
        const float uz = vz - (s.weight * s.vz + (1.0f - s.weight) * vel[2]);
        float entry, exit;
        if (s.halfLength == 0.0f)
        {
            if (!SweepCircle(s.mx - m_Pos[0], s.mz - m_Pos[2], s.radius, ux, uz, entry, exit))
                continue;
        }
        else
        {
            // Works in the segment's own axes, e along it and n across it, with the origin at its
            // middle. The obstacle is then a rectangle of halfLength by radius, and the hit is the
            // overlap of the two time intervals. With radius 0.5, the agent 3 away across the
            // middle and closing at 1, entry is 2.5 and exit is 3.5.
            const float rx = m_Pos[0] - s.mx;
            const float rz = m_Pos[2] - s.mz;
            const float nx = -s.ez;
            const float nz = s.ex;
            const float pe = rx * s.ex + rz * s.ez;
            const float ue = ux * s.ex + uz * s.ez;
            const float pn = rx * nx + rz * nz;
            const float un = ux * nx + uz * nz;
            const bool alongUsable = std::fabs(ue) > 1e-6f;
            const bool acrossUsable = std::fabs(un) > 1e-6f;
            if (!alongUsable && !acrossUsable)
                continue;
            entry = -kFloatMax;
            exit = kFloatMax;
            if (alongUsable)
            {
                const float t0 = (-s.halfLength - pe) / ue;
                const float t1 = (s.halfLength - pe) / ue;
                entry = std::min(t0, t1);
                exit = std::max(t0, t1);
            }
            else if (std::fabs(pe) > s.halfLength)
                continue; // never within the segment's length
            if (acrossUsable)
            {
                const float t0 = (-s.radius - pn) / un;
                const float t1 = (s.radius - pn) / un;
                entry = std::max(entry, std::min(t0, t1));
                exit = std::min(exit, std::max(t0, t1));
            }
            else if (std::fabs(pn) > s.radius)
                continue; // never within reach across it
        }
        // The agent leaves one interval before it reaches the other, so it passes the rectangle
        // by.
        if (entry > exit)
            continue;
        if (entry < 0.0f && exit > 0.0f)
            entry = -2.0f * entry / exit;
        const float hx = m_Pos[0] + ux * entry;
        const float hz = m_Pos[2] + uz * entry;
        const float ax = s.mx - s.ex * s.halfLength;
        const float az = s.mz - s.ez * s.halfLength;
        const float length = 2.0f * s.halfLength;
        const float param = length > 0.0f ? Clamp01f(((hx - ax) * s.ex + (hz - az) * s.ez) / length) : 0.5f;
        // A hit at the middle counts as twice as soon and one at an end keeps its time, which
        // favours going round the nearer end. Entry 2.5 at the middle gives 1.25; at a quarter of
        // the length the factor is 0.625.
        const float g = 1.0f - 2.0f * param;
        const float scaled = entry * (0.5f + 0.5f * g * g);
        if (scaled >= 0.0f && scaled < tmin)
            tmin = scaled;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const WallSegment& w = m_Walls[i];
        const float dx = w.qx - w.px;
        const float dz = w.qz - w.pz;
        if (w.touch)
        {
            // A touched wall allows only velocities with a part towards its inner side. Sliding
            // exactly along it or standing still counts as a hit at time 0, and no later wall can
            // lower that, so the loop ends.
            if (vx * dz - vz * dx > 0.0f)
                continue;
            tmin = 0.0f;
            break;
        }
        const float denom = vx * dz - vz * dx;
        if (std::fabs(denom) < 1e-6f)
            continue;
        // Intersects the agent's path with the wall: t is the time along the path, s the fraction
        // from p to q. The near-zero denominator skipped above means parallel motion or no motion.
        const float wx = m_Pos[0] - w.px;
        const float wz = m_Pos[2] - w.pz;
        const float t = (dx * wz - dz * wx) / denom;
        const float s = (vx * wz - vz * wx) / denom;
        if (t < 0.0f || s < 0.0f || s > 1.0f)
            continue;
        // Dividing by 0.5 doubles the time, so walls weigh less than other obstacles: a hit at 0.3
        // counts as 0.6.
        const float scaled = t / w.timeScale;
        if (scaled < tmin)
            tmin = scaled;
    }
    const float ddx = dvel[0] - vx;
    const float ddz = dvel[2] - vz;
    const float cdx = vel[0] - vx;
    const float cdz = vel[2] - vz;
    const float desired = std::sqrt(ddx * ddx + ddz * ddz) * m_InvMaxSpeed;
    const float current = std::sqrt(cdx * cdx + cdz * cdz) * m_InvMaxSpeed;
    // The 0.1 keeps the term finite: it is 10 for a hit at time 0 and falls to about 0.91 at the
    // horizon.
    const float toi = 1.0f / (tmin * m_InvHorizon + 0.1f);
    return m_Params.weightDesVel * desired + m_Params.weightCurVel * current + m_Params.weightToi * toi;
}

int ObstacleAvoidanceQuery::SampleVelocityAdaptive(const float vel[3], const float dvel[3], float maxSpeed, float nvel[3], float horizon,
                                                   const ObstacleAvoidanceParams& params)
{
    // With nothing to avoid, the desired velocity is passed through as it is, without a limit to
    // maxSpeed. Obstacle segments need no test here, since the capsule and box methods add circles
    // along with them.
    if (horizon < 1e-5f || (m_CircleCount == 0 && m_WallCount == 0))
    {
        nvel[0] = dvel[0];
        nvel[1] = dvel[1];
        nvel[2] = dvel[2];
        return 0;
    }
    nvel[0] = nvel[1] = nvel[2] = 0.0f;
    if (maxSpeed < 1e-5f)
        return 0;
    Prepare(maxSpeed, horizon, params);

    // The upper limits match the pattern array, which has room for the centre and 3 rings of 7
    // points.
    const int divisions = std::clamp(int(params.divisions), 1, 7);
    const int rings = std::clamp(int(params.rings), 1, 3);
    const int depth = int(params.depth);
    float pattern[2 * (1 + 7 * 3)];
    int points = 1;
    pattern[0] = 0.0f;
    pattern[1] = 0.0f;
    const float step = 2.0f * kPi / float(divisions);
    const float base = std::atan2(dvel[2], dvel[0]);
    for (int j = 0; j < rings; ++j)
    {
        // Rings run from the outside in, and every second one is turned by half a step so that its
        // points fall between those of its neighbours. Two rings have radii 1 and 0.5. The first
        // point of the outer ring lies in the desired direction.
        const float radius = float(rings - j) / float(rings);
        const float offset = (j & 1) ? step * 0.5f : 0.0f;
        for (int k = 0; k < divisions; ++k)
        {
            const float angle = base + offset + float(k) * step;
            pattern[2 * points] = std::cos(angle) * radius;
            pattern[2 * points + 1] = std::sin(angle) * radius;
            ++points;
        }
    }

    // The search starts between rest and the desired velocity, shifted slightly sideways so that
    // left and right are not mirror images. With dvel (3, 0, 0), maxSpeed 3 and velBias 0.4, the
    // centre is (1.2, -0.12) and the radius 1.8.
    float cx = params.velBias * dvel[0] + 0.04f * dvel[2];
    float cz = params.velBias * dvel[2] - 0.04f * dvel[0];
    float cr = maxSpeed * (1.0f - params.velBias);
    // The 0.001 margin keeps candidates at full speed from being lost to rounding.
    const float limit = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int evaluated = 0;
    for (int level = 0; level < depth; ++level)
    {
        float bestPenalty = kFloatMax;
        float bx = 0.0f;
        float bz = 0.0f;
        for (int k = 0; k < points; ++k)
        {
            float vx, vz;
            // The very first candidate is the desired velocity itself, not the centre, so it gets
            // a score unless it exceeds the speed limit.
            if (level == 0 && k == 0)
            {
                vx = dvel[0];
                vz = dvel[2];
            }
            else
            {
                vx = cx + pattern[2 * k] * cr;
                vz = cz + pattern[2 * k + 1] * cr;
            }
            if (vx * vx + vz * vz > limit)
                continue;
            const float penalty = ProcessSample(vx, vz, vel, dvel);
            ++evaluated;
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                bx = vx;
                bz = vz;
            }
        }
        // The next level's centre point is this best candidate, so it is scored again and finer
        // levels cannot end with a higher penalty. If no candidate was within the limit, the
        // centre becomes 0.
        cx = bx;
        cz = bz;
        cr *= 0.5f;
    }
    nvel[0] = cx;
    nvel[1] = 0.0f;
    nvel[2] = cz;
    return evaluated;
}

ObstacleAvoidanceQuery* CreateObstacleAvoidanceQuery()
{
    // The object is built in NavAlloc memory, so it must be released through
    // DestroyObstacleAvoidanceQuery, not delete. A failed allocation gives null.
    void* memory = NavAlloc(sizeof(ObstacleAvoidanceQuery));
    return memory != nullptr ? new (memory) ObstacleAvoidanceQuery() : nullptr;
}

void DestroyObstacleAvoidanceQuery(ObstacleAvoidanceQuery* query)
{
    if (query == nullptr)
        return;
    query->~ObstacleAvoidanceQuery();
    NavFree(query);
}
