#pragma once
// Local avoidance of one crowd agent: the neighbours, obstacle sections and
// walls around it as circles and segments, and the velocity chosen among
// candidates on an adaptive polar pattern by a penalty of distance from the
// desired and current velocities and of the time to the first impact.
// A plain value object: each job builds its own; nothing allocates.
#include <cstdint>

struct ObstacleAvoidanceParams
{
    float velBias;
    float weightDesVel;
    float weightCurVel;
    float weightToi;
    uint8_t divisions;
    uint8_t rings;
    uint8_t depth;
};

enum CrowdObstacleKind
{
    kCrowdObstacleFree = 0,
    kCrowdObstacleCapsule = 1,
    kCrowdObstacleBox = 2,
};

struct CrowdObstacle
{
    float pos[3];
    float vel[3];
    float extents[3];
    float boundsExtents[3];
    float axisX[3];
    float axisY[3];
    float axisZ[3];
    int32_t kind;
    int32_t nextFree;
};

class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxItems = 104;

    struct Circle
    {
        float px, pz, vx, vz, radius, weight;
    };
    struct WallSegment
    {
        float px, pz, qx, qz, timeScale;
        uint8_t touch;
    };
    struct ObstacleSegment
    {
        float px, pz, qx, qz, vx, vz;
        float mx, mz, ex, ez, halfLength, radius, weight;
    };

    ObstacleAvoidanceQuery() { Clear(); }
    void Clear();
    void SetAgent(const float pos[3], float radius, float height);
    void AddCircle(const float pos[3], float radius, float weight, const float vel[3]);
    void AddWallSegment(const float p[3], const float q[3]);
    void AddCapsuleObstacle(const CrowdObstacle& obstacle);
    void AddBoxObstacle(const CrowdObstacle& obstacle);
    // Returns the number of penalties computed.
    int SampleVelocityAdaptive(const float vel[3], const float dvel[3], float maxSpeed, float nvel[3], float horizon,
                               const ObstacleAvoidanceParams& params);

    // The penalty of candidate (vx, vz); valid during sampling, for tests
    // through SampleVelocityAdaptive's preparation (PrepareForTests).
    float ProcessSample(float vx, float vz, const float vel[3], const float dvel[3]) const;
    void PrepareForTests(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params);

    int GetCircleCount() const { return m_CircleCount; }
    int GetWallCount() const { return m_WallCount; }
    int GetObstacleSegmentCount() const { return m_SegmentCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const WallSegment& GetWall(int i) const { return m_Walls[i]; }
    const ObstacleSegment& GetObstacleSegment(int i) const { return m_Segments[i]; }

private:
    void AddObstacleSegment(float px, float pz, float qx, float qz, const float vel[3], float radius, float weight);
    void Prepare(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params);

    Circle m_Circles[kMaxItems];
    WallSegment m_Walls[kMaxItems];
    ObstacleSegment m_Segments[kMaxItems];
    ObstacleAvoidanceParams m_Params = {};
    float m_Pos[3] = {0.0f, 0.0f, 0.0f};
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_Horizon = 0.0f;
    float m_InvHorizon = 0.0f;
    float m_InvMaxSpeed = 0.0f;
    int m_CircleCount = 0;
    int m_WallCount = 0;
    int m_SegmentCount = 0;
};

// The crowd's held query; null when out of memory.
ObstacleAvoidanceQuery* CreateObstacleAvoidanceQuery();
void DestroyObstacleAvoidanceQuery(ObstacleAvoidanceQuery* query);
