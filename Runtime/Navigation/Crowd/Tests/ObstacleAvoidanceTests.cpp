#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Navigation/Crowd/ObstacleAvoidance.h"

namespace
{
const ObstacleAvoidanceParams kLevels[4] = {
    {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 1},
    {0.7f, 0.2f, 0.1f, 2.0f, 5, 2, 2},
    {0.7f, 0.2f, 0.1f, 2.0f, 7, 2, 3},
    {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3},
};
const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
const float kZero[3] = {0.0f, 0.0f, 0.0f};

void Agent(ObstacleAvoidanceQuery& q, float radius = 0.5f) { q.SetAgent(kOrigin, radius, 2.0f); }
} // namespace

TEST(ObstacleAvoidance, AloneOrStillNeedsNoSampling)
{
    ObstacleAvoidanceQuery q;
    Agent(q);
    const float dvel[3] = {1.0f, 0.0f, 0.5f};
    float nvel[3] = {9, 9, 9};
    EXPECT_EQ(q.SampleVelocityAdaptive(kZero, dvel, 2.0f, nvel, 2.0f, kLevels[3]), 0);
    EXPECT_EQ(nvel[0], 1.0f);
    EXPECT_EQ(nvel[2], 0.5f);
    // A neighbour but a horizon of nothing: dvel as well.
    const float far[3] = {5.0f, 0.0f, 0.0f};
    q.AddCircle(far, 0.5f, 0.5f, kZero);
    EXPECT_EQ(q.SampleVelocityAdaptive(kZero, dvel, 2.0f, nvel, 0.0f, kLevels[3]), 0);
    EXPECT_EQ(nvel[0], 1.0f);
    // Desired speed 0: standing still.
    EXPECT_EQ(q.SampleVelocityAdaptive(kZero, dvel, 0.0f, nvel, 2.0f, kLevels[3]), 0);
    EXPECT_EQ(nvel[0], 0.0f);
    EXPECT_EQ(nvel[2], 0.0f);
}

TEST(ObstacleAvoidance, EvaluationsPerQualityLevel)
{
    // Still desired velocity: every candidate lies within the speed.
    ObstacleAvoidanceQuery q;
    Agent(q);
    const float other[3] = {3.0f, 0.0f, 0.0f};
    q.AddCircle(other, 0.5f, 0.5f, kZero);
    const int expected[4] = {11, 22, 45, 66};
    for (int level = 0; level < 4; ++level)
    {
        float nvel[3];
        EXPECT_EQ(q.SampleVelocityAdaptive(kZero, kZero, 1.0f, nvel, 2.0f, kLevels[level]), expected[level]) << level;
    }
    // Zero divisions and rings count as one each.
    ObstacleAvoidanceParams none = kLevels[0];
    none.divisions = 0;
    none.rings = 0;
    float nvel[3];
    EXPECT_EQ(q.SampleVelocityAdaptive(kZero, kZero, 1.0f, nvel, 2.0f, none), 2);
}

TEST(ObstacleAvoidance, DepthOneTakesTheBestFirstLevelCandidate)
{
    ObstacleAvoidanceQuery q;
    Agent(q);
    // A neighbour straight ahead on the desired line.
    const float ahead[3] = {1.5f, 0.0f, 0.1f};
    q.AddCircle(ahead, 0.5f, 0.5f, kZero);
    const float vel[3] = {0.8f, 0.0f, 0.0f};
    const float dvel[3] = {1.0f, 0.0f, 0.0f};
    const float maxSpeed = 1.0f;
    const ObstacleAvoidanceParams& p = kLevels[0];
    float nvel[3];
    ASSERT_EQ(q.SampleVelocityAdaptive(vel, dvel, maxSpeed, nvel, 2.0f, p), 11);
    // The eleven candidates: dvel, then two rings of five around the biased
    // centre, the outer ring first, the inner one turned by half a step.
    const float cx = p.velBias * dvel[0] + 0.04f * dvel[2];
    const float cz = p.velBias * dvel[2] - 0.04f * dvel[0];
    const float cr = maxSpeed * (1.0f - p.velBias);
    std::vector<std::pair<float, float>> candidates = {{dvel[0], dvel[2]}};
    const float step = 2.0f * 3.14159265f / 5.0f;
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < 5; ++k)
        {
            const float radius = float(2 - ring) / 2.0f;
            const float angle = (ring & 1 ? step * 0.5f : 0.0f) + float(k) * step;
            candidates.push_back({cx + std::cos(angle) * radius * cr, cz + std::sin(angle) * radius * cr});
        }
    q.PrepareForTests(maxSpeed, 2.0f, p);
    float best = 3.4e38f;
    std::pair<float, float> chosen;
    for (const auto& c : candidates)
    {
        if (c.first * c.first + c.second * c.second > (maxSpeed + 0.001f) * (maxSpeed + 0.001f))
            continue;
        const float penalty = q.ProcessSample(c.first, c.second, vel, dvel);
        if (penalty < best)
        {
            best = penalty;
            chosen = c;
        }
    }
    EXPECT_NEAR(nvel[0], chosen.first, 1e-5f);
    EXPECT_NEAR(nvel[2], chosen.second, 1e-5f);
    EXPECT_EQ(nvel[1], 0.0f);
    // Going straight at the neighbour is not the choice.
    EXPECT_GT(std::fabs(nvel[2]), 0.01f);
}

TEST(ObstacleAvoidance, ACandidateJustOverTheSpeedIsStillEvaluated)
{
    ObstacleAvoidanceQuery q;
    Agent(q);
    const float aside[3] = {0.0f, 0.0f, 4.0f};
    q.AddCircle(aside, 0.5f, 0.5f, kZero);
    float nvel[3];
    // Current and desired velocity agree: dvel itself scores best when it is
    // evaluated at all.
    const float slightly[3] = {1.0005f, 0.0f, 0.0f};
    q.SampleVelocityAdaptive(slightly, slightly, 1.0f, nvel, 2.0f, kLevels[0]);
    EXPECT_EQ(nvel[0], slightly[0]);
    const float over[3] = {1.002f, 0.0f, 0.0f};
    q.SampleVelocityAdaptive(over, over, 1.0f, nvel, 2.0f, kLevels[0]);
    EXPECT_NE(nvel[0], over[0]);
}

TEST(ObstacleAvoidance, OverlappingCirclesScoreTheWayOut)
{
    ObstacleAvoidanceQuery q;
    Agent(q);
    // Combined radius 1, centre 0.5 ahead: already overlapping.
    const float other[3] = {0.5f, 0.0f, 0.0f};
    q.AddCircle(other, 0.5f, 1.0f, kZero);
    const ObstacleAvoidanceParams& p = kLevels[3];
    q.PrepareForTests(1.0f, 2.0f, p);
    const float dvel[3] = {0.0f, 0.0f, 0.0f};
    // Towards it: entry -0.5, exit 1.5, time -2 * -0.5 / 1.5 = 2/3.
    const float towards = q.ProcessSample(1.0f, 0.0f, kZero, dvel);
    EXPECT_NEAR(towards, p.weightDesVel * 1.0f + p.weightCurVel * 1.0f + p.weightToi / ((2.0f / 3.0f) / 2.0f + 0.1f), 1e-5f);
    // Away: entry -1.5, exit 0.5, time 6, beyond the horizon of 2.
    const float away = q.ProcessSample(-1.0f, 0.0f, kZero, dvel);
    EXPECT_NEAR(away, p.weightDesVel * 1.0f + p.weightCurVel * 1.0f + p.weightToi / (1.0f + 0.1f), 1e-5f);
    EXPECT_LT(away, towards);
}

TEST(ObstacleAvoidance, ATouchingWallForbidsEveryVelocityIntoIt)
{
    ObstacleAvoidanceQuery q;
    Agent(q);
    // A wall along z at x = 0.04, the agent on its front side (x < 0.04).
    const float p[3] = {0.04f, 0.0f, 5.0f};
    const float w[3] = {0.04f, 0.0f, -5.0f};
    q.AddWallSegment(p, w);
    ASSERT_EQ(q.GetWallCount(), 1);
    EXPECT_EQ(q.GetWall(0).touch, 1);
    const ObstacleAvoidanceParams& params = kLevels[3];
    q.PrepareForTests(1.0f, 2.0f, params);
    const float into = q.ProcessSample(0.5f, 0.3f, kZero, kZero);
    const float along = q.ProcessSample(-0.1f, 0.5f, kZero, kZero);
    EXPECT_NEAR(into - (params.weightDesVel + params.weightCurVel) * std::hypot(0.5f, 0.3f), params.weightToi / 0.1f, 1e-4f);
    EXPECT_LT(along, into);
    // A circle makes it sample; wanting to go along the wall, the chosen
    // velocity leans away from it (the biased centre leans into it).
    const float far[3] = {-5.0f, 0.0f, 5.0f};
    q.AddCircle(far, 0.5f, 0.5f, kZero);
    const float dvel[3] = {0.0f, 0.0f, 1.0f};
    float nvel[3];
    q.SampleVelocityAdaptive(kZero, dvel, 1.0f, nvel, 2.0f, params);
    EXPECT_LT(nvel[0], 0.0f);
    EXPECT_GT(nvel[2], 0.0f);

    // A wall seen from its back side that does not touch is left out.
    ObstacleAvoidanceQuery back;
    Agent(back);
    const float b0[3] = {1.0f, 0.0f, -5.0f};
    const float b1[3] = {1.0f, 0.0f, 5.0f};
    back.AddWallSegment(b0, b1);
    EXPECT_EQ(back.GetWallCount(), 0);
    back.AddWallSegment(b1, b0);
    EXPECT_EQ(back.GetWallCount(), 1);
    EXPECT_EQ(back.GetWall(0).touch, 0);
}

TEST(ObstacleAvoidance, ObstacleShapesBecomeCirclesAndSegments)
{
    CrowdObstacle capsule = {};
    capsule.kind = kCrowdObstacleCapsule;
    capsule.pos[0] = 2.0f;
    capsule.pos[1] = 1.0f;
    const float ext[3] = {0.5f, 1.0f, 0.5f};
    std::memcpy(capsule.extents, ext, sizeof(ext));
    capsule.axisX[0] = 1.0f;
    capsule.axisY[1] = 1.0f;
    capsule.axisZ[2] = 1.0f;
    ObstacleAvoidanceQuery q;
    Agent(q, 0.25f);
    q.AddCapsuleObstacle(capsule);
    // Upright through the slab: a stadium of two equal centres.
    EXPECT_EQ(q.GetCircleCount(), 2);
    EXPECT_EQ(q.GetObstacleSegmentCount(), 1);
    EXPECT_FLOAT_EQ(q.GetCircle(0).radius, 0.75f);

    CrowdObstacle box = capsule;
    box.kind = kCrowdObstacleBox;
    box.pos[1] = 1.2f; // 0.2 .. 2.2 against the slab 0 .. 2
    box.pos[2] = 2.0f;
    Agent(q, 0.25f);
    q.AddBoxObstacle(box);
    // Seen from the origin, diagonally, the square's two near edges are active, with
    // circles at their three vertices.
    EXPECT_EQ(q.GetObstacleSegmentCount(), 2);
    EXPECT_EQ(q.GetCircleCount(), 3);
    for (int i = 0; i < q.GetCircleCount(); ++i)
        EXPECT_FLOAT_EQ(q.GetCircle(i).radius, 0.25f);
    // Straight in front of one face only that face counts.
    box.pos[2] = 0.0f;
    Agent(q, 0.25f);
    q.AddBoxObstacle(box);
    EXPECT_EQ(q.GetObstacleSegmentCount(), 1);
    EXPECT_EQ(q.GetCircleCount(), 2);

    // Full lists take no more.
    Agent(q);
    for (int i = 0; i < 120; ++i)
        q.AddCircle(kOrigin, 1.0f, 1.0f, kZero);
    EXPECT_EQ(q.GetCircleCount(), ObstacleAvoidanceQuery::kMaxItems);
}
