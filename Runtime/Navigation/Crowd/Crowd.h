#pragma once
// The crowd: every navigation agent and moving obstacle of the world over
// one tiled mesh. Target requests queue for a single budgeted path-search
// slot; each agent follows a PathCorridor, finds its neighbours through a
// ProximityGrid and its walls through a LocalBoundary, steers towards its
// next corner, samples an avoiding velocity, integrates under its
// acceleration limit, is pushed out of overlaps, crosses off-mesh links one
// agent per link and is put on the detailed ground.
// Threading: every public operation runs on the main thread. Update fans the
// per-agent work out over at most 16 job ranges per pass and waits for each
// pass; a job writes only the agents of its range, and what it reads of
// other agents was written before its pass, so the result does not depend on
// how the agents are split.
// Memory: all through the navigation hooks; nothing allocates in Update
// once the capacities are reached. Handles must name occupied slots (a debug
// contract; a bad handle is ignored).
#include <cstdint>

#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Crowd/LocalBoundary.h"
#include "Runtime/Navigation/Crowd/ObstacleAvoidance.h"
#include "Runtime/Navigation/Crowd/PathCorridor.h"
#include "Runtime/Navigation/Crowd/ProximityGrid.h"

class CrowdHeightSampler;

typedef int32_t CrowdHandle;

enum CrowdUpdateFlags
{
    kCrowdAvoidance = 1,
    kCrowdAutoTraverseOffMesh = 2,
    kCrowdAutoBraking = 4,
    kCrowdAutoRepath = 8,
};

enum CrowdAgentState
{
    kCrowdAgentIdle = 0,
    kCrowdAgentWalking = 1,
    kCrowdAgentOffMesh = 2,
    kCrowdAgentAtOffMeshLink = 3,
};

enum CrowdTargetState
{
    kCrowdTargetNone = 0,
    kCrowdTargetRequesting = 1,
    kCrowdTargetWaitingForPath = 2,
};

enum CrowdAgentFlags
{
    kCrowdAgentActive = 1,
    kCrowdAgentBraking = 2,
    kCrowdAgentInMoveQueue = 4,
    kCrowdAgentStopped = 8,
    kCrowdAgentHasTarget = 16,
    kCrowdAgentRepath = 32,
};

struct CrowdAgentParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    uint32_t areaMask;
    // Larger is more important.
    uint8_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceType;
};

struct CrowdNeighbour
{
    // Position in the active lists: agents first, then obstacles.
    int32_t index;
    float time;
};

static const int kCrowdMaxNeighbours = 8;
static const int kCrowdMaxCorners = 4;
static const int kCrowdMaxJobs = 16;
static const int kCrowdAvoidanceLevels = 5;

struct CrowdAgent
{
    PathCorridor corridor;
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neis[kCrowdMaxNeighbours];
    int32_t neiCount;
    PolyRef cornerPolys[kCrowdMaxCorners];
    float cornerVerts[kCrowdMaxCorners * 3];
    uint8_t cornerFlags[kCrowdMaxCorners];
    int32_t cornerCount;
    float npos[3];
    float disp[3];
    float dvel[3];
    float vel[3];
    float nvel[3];
    // The previous position during Update, the observed velocity after it.
    float observedVel[3];
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    float requestedTarget[3];
    float targetPos[3];
    PolyRef targetRef;
    uint8_t targetState;
    uint8_t state;
    uint8_t flags;
    int32_t nextFree;
};

struct CrowdAgentAnimation
{
    float initPos[3];
    float startPos[3];
    float endPos[3];
    float t;
    PolyRef polyRef;
    float tmax;
};

// What scripts read of a link; all zeros when empty.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t instanceID;
    int32_t linkType;
    float startPos[3];
    float endPos[3];
};

// min(4 (workers + 1), 16, agents / 50), and 1 below two threads or 50 agents.
int CrowdJobCount(int agentCount, int workerCount);

class Crowd
{
public:
    Crowd();
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    bool Init(int maxAgents);
    bool InitQueries(const TiledNavMesh* navMesh, const CrowdHeightSampler* heightSampler, float extentScale, int maxNodes);
    void Destroy();

    void SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params);
    const ObstacleAvoidanceParams& GetObstacleAvoidanceParams(int index) const;
    void SetAvoidancePredictionTime(float seconds) { m_PredictionTime = seconds; }
    float GetAvoidancePredictionTime() const { return m_PredictionTime; }
    void SetPathfindingIterationsPerFrame(int iterations) { m_MaxIterationsPerFrame = iterations; }
    int GetPathfindingIterationsPerFrame() const { return m_MaxIterationsPerFrame; }

    bool AddAgent(const float pos[3], const CrowdAgentParams& params, CrowdHandle& handle);
    void RemoveAgent(CrowdHandle& handle);
    void UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params);
    bool RequestMoveTarget(CrowdHandle handle, const float pos[3]);
    void MoveAgent(CrowdHandle handle, const float pos[3]);
    void SetAgentPosition(CrowdHandle handle, const float pos[3]);
    void ResetPath(CrowdHandle handle);
    // The caller's path as the agent's corridor, from the polygon the agent
    // is on; refused (false), the agent stays where it is without a path.
    bool SetPath(CrowdHandle handle, const float source[3], const float target[3], const PolyRef* path, int count, bool partial);
    void SetStopped(CrowdHandle handle, bool stopped);
    void SetAgentVelocity(CrowdHandle handle, const float vel[3]);
    void SetAreaCost(CrowdHandle handle, int area, float cost);
    void SetDefaultAreaCost(int area, float cost);
    void SetAreaCosts(CrowdHandle handle, const float* costs, int count);

    void CompleteOffMeshLink(CrowdHandle handle, bool snapToEnd);
    void OccupyLink(PolyRef ref);
    bool IsLinkOccupied(PolyRef ref) const;
    void SetAgentAnimationLink(CrowdHandle handle, PolyRef ref);
    PolyRef GetAgentAnimationLink(CrowdHandle handle) const;
    bool GetCurrentOffMeshLinkData(CrowdHandle handle, OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(CrowdHandle handle, OffMeshLinkData& data) const;

    // Whether the handle names an agent or obstacle now, without the
    // contract's complaint for one that does not.
    bool IsAgentHandle(CrowdHandle handle) const;
    bool IsObstacleHandle(CrowdHandle handle) const;
    const CrowdAgent* GetAgent(CrowdHandle handle) const;
    const CrowdAgentAnimation* GetAgentAnimation(CrowdHandle handle) const;
    const QueryFilter* GetAgentFilter(CrowdHandle handle) const;
    const QueryFilter& GetDefaultFilter() const { return m_DefaultFilter; }
    float GetRemainingDistance(CrowdHandle handle) const;
    bool GetDestination(CrowdHandle handle, float out[3]) const;
    bool GetSteeringTarget(CrowdHandle handle, float out[3]) const;
    bool HasPath(CrowdHandle handle) const;

    bool AddObstacle(CrowdHandle& handle);
    void RemoveObstacle(CrowdHandle& handle);
    void SetObstaclePosition(CrowdHandle handle, const float pos[3], const float vel[3]);
    void SetCapsuleObstacle(CrowdHandle handle, const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3]);
    void SetBoxObstacle(CrowdHandle handle, const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3]);
    const CrowdObstacle* GetObstacle(CrowdHandle handle) const;

    void Update(float dt);

    int GetAgentCapacity() const { return m_AgentCapacity; }
    int GetObstacleCapacity() const { return m_ObstacleCapacity; }
    int GetActiveAgentCount() const { return m_ActiveAgentCount; }
    // The job ranges of the last Update's passes.
    int GetLastJobCount() const { return m_LastJobCount; }
    // Seconds the last Update spent in each step, for profiling.
    enum UpdateStep
    {
        kStepPathCheck,
        kStepRequests,
        kStepNeighbours,
        kStepSteering,
        kStepAvoidance,
        kStepCollisions,
        kStepCorridors,
        kStepLinks,
        kStepVelocities,
        kStepCount,
    };
    double GetLastStepSeconds(UpdateStep step) const { return m_StepSeconds[step]; }
    const float* GetQueryExtents() const { return m_Extents; }
    const ProximityGrid& GetGrid() const { return m_Grid; }
    // The request id of the path-search slot, 0 while free.
    int GetPathQueueRequest() const;
    int GetMoveQueueCount() const { return m_MoveQueueCount; }

    // Main-thread pieces of Update, open for tests.
    void UpdateProximityGrid();

private:
    struct PathQueue;
    struct JobScratch;
    struct PassData;

    bool CheckAgent(CrowdHandle handle) const;
    bool CheckObstacle(CrowdHandle handle) const;
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    bool RecreateGrid();
    void ReleaseJobResources();
    void ReleaseLink(int index);
    void QueueRequest(int index, PolyRef ref, const float pos[3]);
    void AppendToMoveQueue(int index);
    void RemoveFromMoveQueue(int index);
    void ProcessMoveQueue();
    void ApplyPathResult(int index);
    void OptimizeTopology(float dt);
    void ResolveCollisions();
    void TriggerOffMeshLinks(float dt);
    void AnimateOffMeshLinks(float dt);
    void MarkAgentStale(int index);
    void SnapshotAgents();
    void RunPass(int pass, float dt);
    bool EnsureScratch();

    // The passes, per agent of one job range.
    void CheckPathAndRepath(int index, NavMeshQuery& query, JobScratch& scratch);
    void FindNeighboursAndBoundary(int index, NavMeshQuery& query);
    void CornersAndSteer(int index, NavMeshQuery& query, float dt);
    void PlanAndIntegrate(int index, ObstacleAvoidanceQuery& avoidance, float dt);
    void MoveCorridorAndSample(int index, NavMeshQuery& query);
    void ResetAgentAfterFailedCheck(CrowdAgent& agent);
    float ComputeRemainingDistance(const CrowdAgent& agent) const;

    static void PassJob(void* userData, unsigned job);

    int m_AgentCapacity = 0;
    int m_FirstFreeAgent = -1;
    QueryFilter m_DefaultFilter;
    CrowdAgent* m_Agents = nullptr;
    CrowdAgentAnimation* m_Animations = nullptr;
    QueryFilter* m_Filters = nullptr;
    PathQueue* m_PathQueue = nullptr;
    ObstacleAvoidanceParams m_AvoidanceParams[kCrowdAvoidanceLevels];
    ProximityGrid m_Grid;
    PolyRef* m_PathBuffer = nullptr;
    int m_PathBufferCapacity = 0;
    // Sorted; at most one entry per agent.
    PolyRef* m_OccupiedLinks = nullptr;
    int m_OccupiedLinkCount = 0;
    int* m_ActiveAgents = nullptr;
    int m_ActiveAgentCount = 0;
    int* m_ActiveObstacles = nullptr;
    int m_ActiveObstacleCount = 0;
    int m_ObstacleCapacity = 0;
    int m_FirstFreeObstacle = -1;
    CrowdObstacle* m_Obstacles = nullptr;
    float m_Extents[3] = {0.0f, 0.0f, 0.0f};
    float m_PredictionTime = 2.0f;
    int m_MaxIterationsPerFrame = 100;
    int m_HeadRequestId = 0;
    int* m_MoveQueue = nullptr;
    int m_MoveQueueCount = 0;
    NavMeshQuery* m_Query = nullptr;
    const TiledNavMesh* m_NavMesh = nullptr;
    const CrowdHeightSampler* m_HeightSampler = nullptr;
    ObstacleAvoidanceQuery* m_HeldAvoidance = nullptr;

    // Per job: a pooled query, an avoidance query and a path scratch buffer.
    NavMeshQuery* m_JobQueries[kCrowdMaxJobs] = {};
    ObstacleAvoidanceQuery* m_JobAvoidance[kCrowdMaxJobs] = {};
    JobScratch* m_JobScratch = nullptr;
    // Other agents as the current pass reads them, by active index.
    float* m_PassPositions = nullptr;
    float* m_PassVelocities = nullptr;
    int m_LastJobCount = 0;
    double m_StepSeconds[kStepCount] = {};
};
