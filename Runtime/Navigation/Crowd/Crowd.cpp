/*
 * Moves a set of agents over a navigation mesh, one fixed sequence of steps per Update call.
 * Agents and obstacles live in slot arrays with free lists, and a handle is the slot index. Move
 * requests wait in a queue served by one path search at a time, whose result becomes the agent's
 * corridor; corners of that corridor give the desired velocity, which avoidance, collision and the
 * corridor then correct in turn. Per-agent steps run as numbered passes spread over jobs, while
 * steps that touch shared lists run on the calling thread between them. Init has to come first,
 * then InitQueries, before agents can be added or updated.
 */
#include "Runtime/Navigation/Crowd/Crowd.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"
#include "Runtime/Navigation/Core/NavObstacleShapes.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"

namespace
{
// Starting capacity of a corridor and of the path buffers, and the step in which m_PathBuffer
// grows.
const int kCorridorGrowth = 32;
const int kJobQueryNodes = 500;
const int kMaxCrowdQueryNodes = 512;
const int kNeighbourQueryIds = 64;
// CheckPathAndRepath tests the first 8 polygons of a path per update, and looks up to 20 further
// on for a place to join the path again.
const int kCheckLookAhead = 8;
const int kCheckScan = 20;
const int kReconnectIterations = 128;
// Longest reconnecting path accepted, and also the number of entries EnsureScratch adds to each
// job's buffer, so the two uses have to change together.
const int kReconnectPolys = 128;
const int kPathKeepAlive = 2;
const float kInfinity = std::numeric_limits<float>::infinity();

void Copy3(float* d, const float* s)
{
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}
void Zero3(float* d) { d[0] = d[1] = d[2] = 0.0f; }
float Dist2XZ(const float* a, const float* b)
{
    const float dx = b[0] - a[0];
    const float dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
float Dist3(const float* a, const float* b)
{
    const float dx = b[0] - a[0];
    const float dy = b[1] - a[1];
    const float dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
float Len3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float Len2_3(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// Moves v towards goal by at most maxDelta.
void Approach(float* v, const float* goal, float maxDelta)
{
    float d[3] = {goal[0] - v[0], goal[1] - v[1], goal[2] - v[2]};
    const float len = Len3(d);
    // A goal within maxDelta is reached exactly, without scaling. Otherwise, from the origin
    // towards (3, 0, 4) with maxDelta 1, the length is 5 and the scale 0.2, so v becomes (0.6, 0,
    // 0.8).
    if (len > maxDelta && len > 0.0f)
    {
        const float s = maxDelta / len;
        d[0] *= s;
        d[1] *= s;
        d[2] *= s;
    }
    v[0] += d[0];
    v[1] += d[1];
    v[2] += d[2];
}

// Share of a mutual evasion that falls to the first agent. The lower priority number gives way: 10
// against 50 yields 1 for the agent with 10 and 0 for the one with 50, and equal numbers split
// evenly. It belongs with the priority test in FindNeighboursAndBoundary, which keeps lower
// numbers out of the neighbour list.
float PriorityShare(uint8_t own, uint8_t other)
{
    if (own == other)
        return 0.5f;
    return own < other ? 1.0f : 0.0f;
}

// Returns raw memory: no constructor runs, so callers must construct or fill each element before
// it is read or destroyed. A count of 0 still asks for one element, which lets callers treat null
// as a failed allocation.
template<typename T>
T* NavNewArray(int count)
{
    T* p = static_cast<T*>(NavAlloc(sizeof(T) * size_t(std::max(count, 1))));
    return p;
}
} // namespace

// Gives one job per full fifty agents, limited to four per thread (the caller counts as one) and
// to kCrowdMaxJobs. With 120 agents and 3 workers, 120 / 50 is 2 and 4 * 4 is 16, so 2 jobs run.
// Fewer than 100 agents, or no workers at all, mean a single job.
int CrowdJobCount(int agentCount, int workerCount)
{
    const int threads = workerCount + 1;
    if (threads < 2)
        return 1;
    const int perFifty = agentCount / 50;
    if (perFifty < 1)
        return 1;
    return std::min(std::min(4 * threads, kCrowdMaxJobs), perFifty);
}

// The single path-search slot with its own query.
struct Crowd::PathQueue
{
    // 0 marks the slot as free. The id stays set after the search has finished, so that the result
    // can still be matched to its request, until Clear.
    int requestId = 0;
    int agent = -1;
    float startPos[3] = {};
    float endPos[3] = {};
    PolyRef startRef = 0;
    PolyRef endRef = 0;
    NavStatus status = 0;
    // The mesh's change stamp at the start of the search. It is handed to the corridor with the
    // result, so a change made while the search ran still shows. MarkAgentStale sets it to 0, a
    // value the mesh's stamp skips.
    uint32_t stamp = 0;
    uint32_t removals = 0; // the mesh's removal count when the search started
    bool started = false;
    bool finished = false;
    PolyRef* path = nullptr;
    int pathCapacity = 0;
    int pathCount = 0;
    int keepAlive = 0;
    // A copy taken with the request, so later changes to the agent's filter do not reach a search
    // that spans several updates.
    QueryFilter filter;
    uint32_t nextId = 1;
    NavMeshQuery* query = nullptr;

    ~PathQueue()
    {
        NavFree(path);
        DestroyNavMeshQuery(query);
    }

    // Frees the slot but keeps the path buffer, the query and nextId, so the memory is reused and
    // the next request gets a different id from the one before.
    void Clear()
    {
        requestId = 0;
        agent = -1;
        status = 0;
        started = false;
        finished = false;
        pathCount = 0;
        keepAlive = 0;
    }

    // Answers 0 when the slot is taken or there is no query, without disturbing the search in
    // progress. It just records the request; the search itself begins in the first Update call,
    // which also takes the mesh stamps.
    int Request(int agentIndex, const float start[3], const float end[3], PolyRef startPoly, PolyRef endPoly, const QueryFilter& f)
    {
        if (requestId != 0 || query == nullptr)
            return 0;
        requestId = int(int32_t(nextId));
        ++nextId;
        // The counter steps over 0 when it wraps, because 0 means both a free slot and a refused
        // request.
        if (nextId == 0)
            nextId = 1;
        agent = agentIndex;
        Copy3(startPos, start);
        Copy3(endPos, end);
        startRef = startPoly;
        endRef = endPoly;
        filter = f;
        status = 0;
        started = false;
        finished = false;
        pathCount = 0;
        keepAlive = 0;
        return requestId;
    }

    // Runs the search within the budget; returns the iterations used. A
    // finished result not fetched goes after two more updates.
    int Update(int budget, const TiledNavMesh& nav)
    {
        if (requestId == 0)
            return 0;
        if (finished)
        {
            if (++keepAlive >= kPathKeepAlive)
                Clear();
            return 0;
        }
        if (!started)
        {
            started = true;
            stamp = nav.GetChangeStamp();
            removals = nav.GetRemovalStamp();
            status = query->InitPathSearch(startRef, endRef, startPos, endPos, &filter);
        }
        int used = 0;
        // A search that InitPathSearch refuses or completes at once skips this step and is wrapped
        // up below in the same call, at a cost of 0 iterations.
        if (status & kNavInProgress)
        {
            int done = 0;
            status = query->UpdatePathSearch(budget, &done);
            used = done;
        }
        if (status & kNavInProgress)
            return used;
        finished = true;
        keepAlive = 0;
        // A failed search still counts as finished. Its status stays in place with pathCount 0,
        // for ProcessMoveQueue to decide between asking again and giving up.
        if (NavStatusFailed(status))
            return used;
        int count = 0;
        status = query->FinalizePathSearch(&count);
        if (NavStatusFailed(status) || count <= 0)
        {
            status = kNavFailure;
            return used;
        }
        if (count > pathCapacity)
        {
            // Rounds up to a multiple of 32: 33 polygons need (33 + 31) / 32 * 32 = 64 entries,
            // while 32 stay at 32.
            const int capacity = (count + 31) / 32 * 32;
            PolyRef* grown = static_cast<PolyRef*>(NavRealloc(path, sizeof(PolyRef) * size_t(capacity)));
            // When the buffer cannot grow, the old one and its capacity stay in use, and the copy
            // below is bounded by that capacity.
            if (grown != nullptr)
            {
                path = grown;
                pathCapacity = capacity;
            }
        }
        // The detail bits have to be saved here because the copy overwrites status.
        // ApplyPathResult reads the partial and out-of-nodes bits from it.
        const NavStatus detail = status & kNavStatusDetailMask;
        status = query->CopyPathSearchResult(path, &pathCount, pathCapacity);
        if (!NavStatusFailed(status))
            status |= detail;
        return used;
    }
};

// One buffer per job, so that jobs repair paths without sharing memory. The front receives the
// merged path and the last kReconnectPolys entries the search result that is merged into it.
struct Crowd::JobScratch
{
    PolyRef* path = nullptr;
    int capacity = 0;
};

// What one pass hands to its jobs. It lives on the stack of RunPass, which waits for every job
// before returning, and the jobs just read it.
struct Crowd::PassData
{
    Crowd* crowd;
    int pass;
    float dt;
    int jobCount;
};

Crowd::Crowd()
{
    for (ObstacleAvoidanceParams& p : m_AvoidanceParams)
        p = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
}

Crowd::~Crowd() { Destroy(); }

// Init calls this first, so it must also cope with a crowd that holds nothing or was set up part
// way. The agent destructors are called by hand because the array is raw memory, and they need
// m_AgentCapacity before it is zeroed. The mesh and the height sampler belong to the caller and
// are merely forgotten.
void Crowd::Destroy()
{
    m_DefaultFilter = QueryFilter();
    for (int i = 0; i < m_AgentCapacity; ++i)
        m_Agents[i].~CrowdAgent();
    NavFree(m_Agents);
    m_Agents = nullptr;
    NavFree(m_Animations);
    m_Animations = nullptr;
    NavFree(m_Filters);
    m_Filters = nullptr;
    NavFree(m_PathBuffer);
    m_PathBuffer = nullptr;
    m_PathBufferCapacity = 0;
    NavFree(m_MoveQueue);
    m_MoveQueue = nullptr;
    m_MoveQueueCount = 0;
    m_Grid.Release();
    DestroyObstacleAvoidanceQuery(m_HeldAvoidance);
    m_HeldAvoidance = nullptr;
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    NavFree(m_Obstacles);
    m_Obstacles = nullptr;
    NavFree(m_ActiveAgents);
    m_ActiveAgents = nullptr;
    NavFree(m_ActiveObstacles);
    m_ActiveObstacles = nullptr;
    NavFree(m_PassPositions);
    m_PassPositions = nullptr;
    NavFree(m_PassVelocities);
    m_PassVelocities = nullptr;
    ReleaseJobResources();
    NavFree(m_OccupiedLinks);
    m_OccupiedLinks = nullptr;
    m_OccupiedLinkCount = 0;
    if (m_PathQueue != nullptr)
    {
        m_PathQueue->~PathQueue();
        NavFree(m_PathQueue);
    }
    m_PathQueue = nullptr;
    m_AgentCapacity = 0;
    m_FirstFreeAgent = -1;
    m_ObstacleCapacity = 0;
    m_FirstFreeObstacle = -1;
    m_ActiveAgentCount = 0;
    m_ActiveObstacleCount = 0;
    m_HeadRequestId = 0;
    m_NavMesh = nullptr;
    m_HeightSampler = nullptr;
}

// Walks all kCrowdMaxJobs scratch entries whenever the array exists, which is why InitQueries
// constructs every entry right after allocating it.
void Crowd::ReleaseJobResources()
{
    for (int k = 0; k < kCrowdMaxJobs; ++k)
    {
        DestroyNavMeshQuery(m_JobQueries[k]);
        m_JobQueries[k] = nullptr;
        DestroyObstacleAvoidanceQuery(m_JobAvoidance[k]);
        m_JobAvoidance[k] = nullptr;
    }
    if (m_JobScratch != nullptr)
    {
        for (int k = 0; k < kCrowdMaxJobs; ++k)
            NavFree(m_JobScratch[k].path);
        NavFree(m_JobScratch);
    }
    m_JobScratch = nullptr;
}

// Drops any earlier content, then allocates. maxAgents is a starting capacity for agents and for
// obstacles rather than a limit, since AddAgent and AddObstacle double it on demand; negative
// values count as 0. After a failure, what was already built stays until Destroy or the next Init.
bool Crowd::Init(int maxAgents)
{
    Destroy();
    m_HeldAvoidance = CreateObstacleAvoidanceQuery();
    if (m_HeldAvoidance == nullptr)
        return false;
    // Levels changed through SetObstacleAvoidanceParams return to the defaults with each Init.
    for (ObstacleAvoidanceParams& p : m_AvoidanceParams)
        p = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
    m_DefaultFilter = QueryFilter();
    void* queue = NavAlloc(sizeof(PathQueue));
    if (queue == nullptr)
        return false;
    m_PathQueue = new (queue) PathQueue();
    if (!GrowAgents(std::max(maxAgents, 0)) || !GrowObstacles(std::max(maxAgents, 0)))
        return false;
    m_PathBuffer = NavNewArray<PolyRef>(kCorridorGrowth);
    if (m_PathBuffer == nullptr)
        return false;
    m_PathBufferCapacity = kCorridorGrowth;
    return true;
}

// Creates the queries for one mesh: one for path requests with the full maxNodes, one for lookups
// on the calling thread, and one per possible job so that jobs share no search state. m_NavMesh is
// assigned last, so after a first call that failed part way Update still returns without doing
// anything.
bool Crowd::InitQueries(const TiledNavMesh* navMesh, const CrowdHeightSampler* heightSampler, float extentScale, int maxNodes)
{
    if (m_PathQueue == nullptr || navMesh == nullptr)
        return false;
    DestroyNavMeshQuery(m_PathQueue->query);
    m_PathQueue->Clear();
    m_PathQueue->query = CreateNavMeshQuery(navMesh, maxNodes);
    if (m_PathQueue->query == nullptr)
        return false;
    if (m_PathQueue->path == nullptr)
    {
        m_PathQueue->path = NavNewArray<PolyRef>(kCorridorGrowth);
        if (m_PathQueue->path == nullptr)
            return false;
        m_PathQueue->pathCapacity = kCorridorGrowth;
    }
    DestroyNavMeshQuery(m_Query);
    // With maxNodes 4096 the path queue searches with 4096 nodes, while this query is held to 512.
    m_Query = CreateNavMeshQuery(navMesh, std::min(maxNodes, kMaxCrowdQueryNodes));
    if (m_Query == nullptr)
        return false;
    ReleaseJobResources();
    m_JobScratch = NavNewArray<JobScratch>(kCrowdMaxJobs);
    if (m_JobScratch == nullptr)
        return false;
    // This has to happen before anything below can fail: ReleaseJobResources frees the path of
    // each entry and would otherwise read unset pointers.
    for (int k = 0; k < kCrowdMaxJobs; ++k)
        new (&m_JobScratch[k]) JobScratch();
    for (int k = 0; k < kCrowdMaxJobs; ++k)
    {
        m_JobQueries[k] = CreateNavMeshQuery(navMesh, kJobQueryNodes);
        m_JobAvoidance[k] = CreateObstacleAvoidanceQuery();
        if (m_JobQueries[k] == nullptr || m_JobAvoidance[k] == nullptr)
            return false;
    }
    // Half sizes of the box in which the nearest polygon is looked for. An extentScale of 0.5
    // gives (1.0, 0.75, 1.0), so a point further than that from the mesh counts as off it.
    m_Extents[0] = 2.0f * extentScale;
    m_Extents[1] = 1.5f * extentScale;
    m_Extents[2] = 2.0f * extentScale;
    m_NavMesh = navMesh;
    m_HeightSampler = heightSampler;
    return true;
}

void Crowd::SetObstacleAvoidanceParams(int index, const ObstacleAvoidanceParams& params)
{
    if (index >= 0 && index < kCrowdAvoidanceLevels)
        m_AvoidanceParams[index] = params;
}

// Reading clamps the index where setting ignores a bad one: -1 reads level 0, and too high an
// index reads the last level.
const ObstacleAvoidanceParams& Crowd::GetObstacleAvoidanceParams(int index) const
{
    return m_AvoidanceParams[std::clamp(index, 0, kCrowdAvoidanceLevels - 1)];
}

// Allocates all eight arrays before it touches the old ones, so running out of memory here leaves
// the crowd as it was. Existing agents keep their slots and therefore their handles, but they move
// in memory: references and pointers to agents, animations and filters must be fetched again
// afterwards.
bool Crowd::GrowAgents(int capacity)
{
    if (capacity <= m_AgentCapacity)
        return true;
    CrowdAgent* agents = NavNewArray<CrowdAgent>(capacity);
    CrowdAgentAnimation* animations = NavNewArray<CrowdAgentAnimation>(capacity);
    QueryFilter* filters = NavNewArray<QueryFilter>(capacity);
    int* active = NavNewArray<int>(capacity);
    int* moveQueue = NavNewArray<int>(capacity);
    PolyRef* links = NavNewArray<PolyRef>(capacity);
    float* positions = NavNewArray<float>(3 * capacity);
    float* velocities = NavNewArray<float>(3 * capacity);
    if (!agents || !animations || !filters || !active || !moveQueue || !links || !positions || !velocities)
    {
        NavFree(agents);
        NavFree(animations);
        NavFree(filters);
        NavFree(active);
        NavFree(moveQueue);
        NavFree(links);
        NavFree(positions);
        NavFree(velocities);
        return false;
    }
    for (int i = 0; i < capacity; ++i)
    {
        if (i < m_AgentCapacity)
        {
            // Agents are moved one at a time through their move constructor and the old ones
            // destroyed, since they hold objects such as the corridor. The old block can then be
            // freed as plain memory.
            new (&agents[i]) CrowdAgent(static_cast<CrowdAgent&&>(m_Agents[i]));
            m_Agents[i].~CrowdAgent();
            animations[i] = m_Animations[i];
            filters[i] = m_Filters[i];
        }
        else
        {
            new (&agents[i]) CrowdAgent();
            CrowdAgent& a = agents[i];
            // Zero flags mean that the slot is not active, so IsAgentHandle refuses it until
            // AddAgent fills it.
            a.flags = 0;
            a.neiCount = 0;
            a.cornerCount = 0;
            a.state = kCrowdAgentIdle;
            a.targetState = kCrowdTargetNone;
            std::memset(&animations[i], 0, sizeof(CrowdAgentAnimation));
            new (&filters[i]) QueryFilter();
        }
    }
    // The move queue and the occupied links hold state that outlives an update, so they are
    // carried over. The active list is not: its count goes to 0 below, and the next Update builds
    // it again.
    if (m_MoveQueueCount > 0)
        std::memcpy(moveQueue, m_MoveQueue, sizeof(int) * size_t(m_MoveQueueCount));
    if (m_OccupiedLinkCount > 0)
        std::memcpy(links, m_OccupiedLinks, sizeof(PolyRef) * size_t(m_OccupiedLinkCount));
    NavFree(m_Agents);
    NavFree(m_Animations);
    NavFree(m_Filters);
    NavFree(m_ActiveAgents);
    NavFree(m_MoveQueue);
    NavFree(m_OccupiedLinks);
    NavFree(m_PassPositions);
    NavFree(m_PassVelocities);
    m_Agents = agents;
    m_Animations = animations;
    m_Filters = filters;
    m_ActiveAgents = active;
    m_MoveQueue = moveQueue;
    m_OccupiedLinks = links;
    m_PassPositions = positions;
    m_PassVelocities = velocities;
    // New slots join the free list in ascending order, before older free ones.
    for (int i = capacity - 1; i >= m_AgentCapacity; --i)
    {
        // Growing from 4 to 8 slots pushes 7, 6, 5 and 4 in that order, so slot 4 is handed out
        // next.
        m_Agents[i].nextFree = m_FirstFreeAgent;
        m_FirstFreeAgent = i;
    }
    m_AgentCapacity = capacity;
    m_ActiveAgentCount = 0;
    return RecreateGrid();
}

// Obstacles are plain data, so unlike agents they are copied and cleared bytewise. As in
// GrowAgents, both blocks are allocated before the old ones go, and the list of active obstacles
// is left for the next Update to rebuild.
bool Crowd::GrowObstacles(int capacity)
{
    if (capacity <= m_ObstacleCapacity)
        return true;
    CrowdObstacle* obstacles = NavNewArray<CrowdObstacle>(capacity);
    int* active = NavNewArray<int>(capacity);
    if (obstacles == nullptr || active == nullptr)
    {
        NavFree(obstacles);
        NavFree(active);
        return false;
    }
    if (m_ObstacleCapacity > 0)
        std::memcpy(obstacles, m_Obstacles, sizeof(CrowdObstacle) * size_t(m_ObstacleCapacity));
    for (int i = m_ObstacleCapacity; i < capacity; ++i)
        std::memset(&obstacles[i], 0, sizeof(CrowdObstacle));
    NavFree(m_Obstacles);
    NavFree(m_ActiveObstacles);
    m_Obstacles = obstacles;
    m_ActiveObstacles = active;
    for (int i = capacity - 1; i >= m_ObstacleCapacity; --i)
    {
        m_Obstacles[i].nextFree = m_FirstFreeObstacle;
        m_FirstFreeObstacle = i;
    }
    m_ObstacleCapacity = capacity;
    m_ActiveObstacleCount = 0;
    return RecreateGrid();
}

// The grid is sized for agents and obstacles together, so a growth of either kind has to recreate
// it. Its contents need not survive, because UpdateProximityGrid fills it afresh in each update
// that has agents.
bool Crowd::RecreateGrid() { return m_Grid.Init(8 * (m_AgentCapacity + m_ObstacleCapacity)); }

// A handle is just a slot number. A slot that is removed and handed out again yields the same
// number, which is why RemoveAgent sets the caller's handle to -1.
bool Crowd::IsAgentHandle(CrowdHandle handle) const
{
    return handle >= 0 && handle < m_AgentCapacity && (m_Agents[handle].flags & kCrowdAgentActive) != 0;
}

bool Crowd::IsObstacleHandle(CrowdHandle handle) const
{
    return handle >= 0 && handle < m_ObstacleCapacity && m_Obstacles[handle].kind != kCrowdObstacleFree;
}

// Reports a bad handle through the assertion and also returns the result, so that callers still
// back out where the assertion does not stop the program.
bool Crowd::CheckAgent(CrowdHandle handle) const
{
    const bool ok = IsAgentHandle(handle);
    AssertMsg(ok, "Crowd agent handle names no agent");
    return ok;
}

bool Crowd::CheckObstacle(CrowdHandle handle) const
{
    const bool ok = IsObstacleHandle(handle);
    AssertMsg(ok, "Crowd obstacle handle names no obstacle");
    return ok;
}

// Places the agent on the nearest polygon that its own area mask allows, or refuses when there is
// none within m_Extents. The handle is -1 on every refusal. Growth can move the arrays, so the
// references are taken after it.
bool Crowd::AddAgent(const float pos[3], const CrowdAgentParams& params, CrowdHandle& handle)
{
    handle = -1;
    if (m_Query == nullptr || m_PathQueue == nullptr)
        return false;
    QueryFilter filter = m_DefaultFilter;
    filter.includeMask = params.areaMask;
    PolyRef ref = 0;
    float nearest[3];
    m_Query->FindNearestPoly(pos, m_Extents, &filter, &ref, nearest);
    if (ref == 0)
        return false;
    if (m_HeightSampler != nullptr && m_HeightSampler->HasData())
    {
        Vector3f p(nearest[0], nearest[1], nearest[2]);
        if (m_HeightSampler->SampleHeight(p))
            nearest[1] = p.y;
    }
    if (m_FirstFreeAgent < 0 && !GrowAgents(m_AgentCapacity > 0 ? m_AgentCapacity * 2 : 1))
        return false;
    const int index = m_FirstFreeAgent;
    CrowdAgent& agent = m_Agents[index];
    // The slot leaves the free list after its corridor has memory. A failure here therefore leaves
    // the slot free for the next call.
    if (!agent.corridor.Init(m_NavMesh, kCorridorGrowth))
        return false;
    m_FirstFreeAgent = agent.nextFree;
    agent.nextFree = -1;
    m_Filters[index] = filter;
    // The corridor begins with the one polygon under the agent. Later steps count on a first
    // polygon: without one, ProcessMoveQueue drops a move request.
    agent.corridor.Reset(ref, nearest);
    agent.boundary.Reset();
    agent.params = params;
    agent.neiCount = 0;
    agent.cornerCount = 0;
    Copy3(agent.npos, nearest);
    Zero3(agent.disp);
    Zero3(agent.dvel);
    Zero3(agent.vel);
    Zero3(agent.nvel);
    Zero3(agent.observedVel);
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.targetRef = 0;
    Zero3(agent.targetPos);
    agent.targetState = kCrowdTargetNone;
    agent.state = kCrowdAgentIdle;
    agent.flags = kCrowdAgentActive;
    // Negative means not known yet; GetRemainingDistance then works it out on demand.
    agent.remainingDistance = -1.0f;
    // A failed path check can ask for a repath even when no target was ever given. The request
    // then goes to this point, where the agent was placed.
    Copy3(agent.requestedTarget, nearest);
    std::memset(&m_Animations[index], 0, sizeof(CrowdAgentAnimation));
    handle = index;
    return true;
}

// Gives up the agent's claim on its link and puts it back to walking. Callers that want it idle,
// such as ResetPath and SetPath, have to set that state after this call.
void Crowd::ReleaseLink(int index)
{
    CrowdAgentAnimation& anim = m_Animations[index];
    if (anim.polyRef == 0)
        return;
    PolyRef* end = m_OccupiedLinks + m_OccupiedLinkCount;
    PolyRef* found = std::lower_bound(m_OccupiedLinks, end, anim.polyRef);
    // Another agent may hold the same link (renumbered links); keep it then.
    bool shared = false;
    for (int i = 0; i < m_AgentCapacity && !shared; ++i)
        shared = i != index && (m_Agents[i].flags & kCrowdAgentActive) && m_Animations[i].polyRef == anim.polyRef;
    if (!shared && found != end && *found == anim.polyRef)
    {
        // Closes the gap so the array stays sorted for the binary searches: taking 7 out of {3, 7,
        // 9} moves one entry and leaves {3, 9}.
        std::memmove(found, found + 1, sizeof(PolyRef) * size_t(end - found - 1));
        --m_OccupiedLinkCount;
    }
    anim.polyRef = 0;
    m_Agents[index].state = kCrowdAgentWalking;
    m_Agents[index].remainingDistance = -1.0f;
}

// Withdraws the agent from all that is shared, namely its link, its queue entry and a search
// running for it, before the slot returns to the free list. Anything left behind would apply to
// the next agent in that slot. Freed slots are reused last in, first out.
void Crowd::RemoveAgent(CrowdHandle& handle)
{
    if (!CheckAgent(handle))
        return;
    const int index = handle;
    CrowdAgent& agent = m_Agents[index];
    ReleaseLink(index);
    RemoveFromMoveQueue(index);
    if (m_PathQueue->agent == index)
        m_PathQueue->Clear();
    agent.flags = 0;
    agent.targetState = kCrowdTargetNone;
    agent.corridor.Destroy();
    agent.nextFree = m_FirstFreeAgent;
    m_FirstFreeAgent = index;
    handle = -1;
}

// Called when a change to the filter may have made the current path a poor choice. An agent with
// no corners and a complete path of one polygon has nothing to reconsider. If the search is still
// running, its stamp is zeroed instead, so that the corridor built from the result starts with
// stamp 0.
void Crowd::MarkAgentStale(int index)
{
    CrowdAgent& agent = m_Agents[index];
    if (agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || agent.corridor.IsPartial())
        agent.corridor.MarkStale(true);
    if (agent.targetState == kCrowdTargetWaitingForPath && m_PathQueue->agent == index)
        m_PathQueue->stamp = 0;
}

// Speeds, radius and flags take effect with the next update. A different area mask also changes
// which polygons may be crossed, so the filter follows and the path is marked stale.
void Crowd::UpdateAgentParameters(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (!CheckAgent(handle))
        return;
    CrowdAgent& agent = m_Agents[handle];
    agent.params = params;
    if (params.areaMask == m_Filters[handle].includeMask)
        return;
    m_Filters[handle].includeMask = params.areaMask;
    MarkAgentStale(handle);
}

// Stores the wish and queues it; the search itself runs in ProcessMoveQueue during Update. True
// therefore means accepted, not reachable. The point and the has-target flag are stored before the
// lookup, so even after false, with no polygon near the target, a later repath can try the same
// point again.
bool Crowd::RequestMoveTarget(CrowdHandle handle, const float pos[3])
{
    if (!CheckAgent(handle) || m_Query == nullptr)
        return false;
    CrowdAgent& agent = m_Agents[handle];
    Copy3(agent.requestedTarget, pos);
    agent.flags |= kCrowdAgentHasTarget;
    PolyRef ref = 0;
    float nearest[3];
    m_Query->FindNearestPoly(pos, m_Extents, &m_Filters[handle], &ref, nearest);
    if (ref == 0)
    {
        agent.targetRef = 0;
        return false;
    }
    QueueRequest(handle, ref, nearest);
    // An agent crossing a link keeps its state, so the crossing runs to its end and the new path
    // is taken up afterwards.
    if (agent.state != kCrowdAgentOffMesh)
        agent.state = kCrowdAgentWalking;
    return true;
}

// Decides how much work a new target needs. A request that has not started just takes the new
// polygon, because ProcessMoveQueue looks up requestedTarget afresh when it starts. A running
// search goes on if the polygon is the same; otherwise it is dropped and the agent queues again at
// the end. With nothing pending, a target on the polygon the corridor already ends on is set
// directly, without a search.
void Crowd::QueueRequest(int index, PolyRef ref, const float pos[3])
{
    CrowdAgent& agent = m_Agents[index];
    if (agent.targetState == kCrowdTargetRequesting)
    {
        agent.targetRef = ref;
        return;
    }
    if (agent.targetState == kCrowdTargetWaitingForPath)
    {
        if (ref == agent.targetRef)
            return;
        if (m_PathQueue->agent == index)
            m_PathQueue->Clear();
        RemoveFromMoveQueue(index);
    }
    else if (agent.corridor.TrySetTargetOnSamePoly(ref, pos))
        return;
    AppendToMoveQueue(index);
    agent.flags |= kCrowdAgentInMoveQueue;
    agent.targetState = kCrowdTargetRequesting;
    agent.targetRef = ref;
    Copy3(agent.targetPos, pos);
}

void Crowd::AppendToMoveQueue(int index)
{
    // An agent holds one entry at most, wherever an earlier one stood.
    RemoveFromMoveQueue(index);
    // No bounds check is needed: with one entry per agent at most, the queue cannot outgrow the
    // array, which has a place for each slot.
    m_MoveQueue[m_MoveQueueCount++] = index;
}

// Compacts in place and keeps the order of the others: {4, 2, 7} without 2 becomes {4, 7}. An
// index that is not queued changes nothing.
void Crowd::RemoveFromMoveQueue(int index)
{
    int out = 0;
    for (int i = 0; i < m_MoveQueueCount; ++i)
        if (m_MoveQueue[i] != index)
            m_MoveQueue[out++] = m_MoveQueue[i];
    m_MoveQueueCount = out;
}

// Moves the agent along the mesh instead of placing it: the corridor follows towards pos, and the
// agent takes the position the corridor reached, which may fall short of pos. The stored distance
// no longer holds, so it goes back to unknown.
void Crowd::MoveAgent(CrowdHandle handle, const float pos[3])
{
    if (!CheckAgent(handle) || m_Query == nullptr)
        return;
    CrowdAgent& agent = m_Agents[handle];
    agent.corridor.MovePosition(pos, *m_Query, m_Filters[handle]);
    Copy3(agent.npos, agent.corridor.GetPos());
    if (m_HeightSampler != nullptr && m_HeightSampler->HasData())
    {
        Vector3f p(agent.npos[0], agent.npos[1], agent.npos[2]);
        if (m_HeightSampler->SampleHeight(p))
            agent.npos[1] = p.y;
    }
    agent.remainingDistance = -1.0f;
}

// Writes the position directly. For an agent that is idle, the corridor is moved along at once and
// cut back to the single polygon it ends up on. In the other states the corridor is left alone
// here; for agents not on a link, MoveCorridorAndSample pulls it after the position in the next
// update.
void Crowd::SetAgentPosition(CrowdHandle handle, const float pos[3])
{
    if (!CheckAgent(handle) || m_Query == nullptr)
        return;
    CrowdAgent& agent = m_Agents[handle];
    Copy3(agent.npos, pos);
    agent.remainingDistance = -1.0f;
    if (agent.state != kCrowdAgentIdle)
        return;
    agent.corridor.MovePosition(pos, *m_Query, m_Filters[handle]);
    agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.corridor.GetPos());
    Copy3(agent.npos, agent.corridor.GetPos());
    agent.cornerCount = 0;
}

// Cancels a link crossing, a queued request and a running search, then leaves the agent idle on
// its current polygon. ReleaseLink comes first because it sets the state to walking, which the
// assignment of idle further down has to override.
void Crowd::ResetPath(CrowdHandle handle)
{
    if (!CheckAgent(handle))
        return;
    CrowdAgent& agent = m_Agents[handle];
    ReleaseLink(handle);
    agent.flags &= uint8_t(~kCrowdAgentInMoveQueue);
    RemoveFromMoveQueue(handle);
    if (m_PathQueue->agent == handle)
        m_PathQueue->Clear();
    agent.targetState = kCrowdTargetNone;
    agent.cornerCount = 0;
    agent.corridor.Reset(agent.corridor.GetFirstPoly(), agent.npos);
    agent.remainingDistance = -1.0f;
    agent.state = kCrowdAgentIdle;
    Zero3(agent.dvel);
    agent.flags &= uint8_t(~(kCrowdAgentStopped | kCrowdAgentHasTarget | kCrowdAgentRepath));
    agent.targetRef = 0;
    // With the target reset to the agent's own position, a repath requested later does not send it
    // back to the old destination.
    Copy3(agent.requestedTarget, agent.npos);
}

// Installs a path from the caller in place of a requested one. If the path contains the polygon
// the agent stands on, it is used from there on; if not, the corridor is laid from source and
// walked to the agent, and it must arrive on the agent's polygon. A refusal leaves the agent idle
// on its old polygon with an invalid corridor, and not on its former path.
bool Crowd::SetPath(CrowdHandle handle, const float source[3], const float target[3], const PolyRef* path, int count, bool partial)
{
    if (!CheckAgent(handle) || m_Query == nullptr)
        return false;
    CrowdAgent& agent = m_Agents[handle];
    const int index = handle;
    // A path of the caller's replaces any request still pending.
    agent.flags &= uint8_t(~kCrowdAgentInMoveQueue);
    RemoveFromMoveQueue(index);
    if (m_PathQueue->agent == index)
        m_PathQueue->Clear();
    agent.targetState = kCrowdTargetNone;
    // An agent on a link has no ground polygon to join the path with, so it leaves the link and
    // takes the nearest polygon. This must precede reading oldFirst, which is also what a refusal
    // goes back to.
    if (m_Animations[index].polyRef != 0)
    {
        ReleaseLink(index);
        PolyRef ref = 0;
        float nearest[3];
        m_Query->FindNearestPoly(agent.npos, m_Extents, &m_Filters[index], &ref, nearest);
        agent.corridor.Reset(ref, agent.npos);
        agent.corridor.SetValid(false);
        agent.state = kCrowdAgentIdle;
        agent.remainingDistance = -1.0f;
    }
    agent.cornerCount = 0;
    const PolyRef oldFirst = agent.corridor.GetFirstPoly();
    float oldPos[3];
    Copy3(oldPos, agent.npos);
    auto refuse = [&] {
        agent.corridor.Reset(oldFirst, oldPos);
        agent.corridor.SetValid(false);
        agent.state = kCrowdAgentIdle;
        agent.remainingDistance = -1.0f;
        return false;
    };
    if (count <= 0 || path == nullptr)
        return refuse();
    const QueryFilter& filter = m_Filters[index];
    int at = -1;
    for (int i = 0; i < count && at < 0; ++i)
        if (path[i] == oldFirst)
            at = i;
    // Standing on B with the path {A, B, C, D} gives at = 1 and the corridor {B, C, D}. Polygons
    // behind the agent are dropped, so they are not tested against its filter.
    if (at >= 0)
    {
        for (int i = at; i < count; ++i)
            if (!filter.PassFilter(path[i], *m_NavMesh))
                return refuse();
        if (NavStatusFailed(agent.corridor.SetCorridor(target, path + at, count - at, partial, *m_Query)))
            return refuse();
        agent.corridor.SetPos(oldPos);
    }
    else
    {
        if (NavStatusFailed(agent.corridor.SetCorridor(target, path, count, partial, *m_Query)))
            return refuse();
        // The path begins at source, not at the agent. Moving the corridor from there to the
        // agent's position shows whether the two connect.
        agent.corridor.SetPos(source);
        agent.corridor.MovePosition(oldPos, *m_Query, filter);
        if (agent.corridor.GetFirstPoly() != oldFirst)
            return refuse();
    }
    agent.corridor.SetValid(true);
    // The path counts as made on the mesh as it stands now, so it is not stale until the next
    // change.
    agent.corridor.SetStamp(m_NavMesh->GetChangeStamp());
    int corners = 0;
    // Corners are found at once, so that HasPath and GetSteeringTarget answer for the new path
    // before the next Update.
    if (NavStatusFailed(
            agent.corridor.FindCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, corners, kCrowdMaxCorners, *m_Query)))
        corners = 0;
    agent.cornerCount = corners;
    agent.remainingDistance = -1.0f;
    agent.state = kCrowdAgentWalking;
    agent.flags |= kCrowdAgentHasTarget;
    agent.targetRef = agent.corridor.GetLastPoly();
    Copy3(agent.requestedTarget, target);
    Copy3(agent.targetPos, target);
    return true;
}

// Stopping keeps the path and the target. CornersAndSteer then asks for speed 0, and
// AnimateOffMeshLinks pauses a crossing where it is.
void Crowd::SetStopped(CrowdHandle handle, bool stopped)
{
    if (!CheckAgent(handle))
        return;
    if (stopped)
        m_Agents[handle].flags |= kCrowdAgentStopped;
    else
        m_Agents[handle].flags &= uint8_t(~kCrowdAgentStopped);
}

void Crowd::SetAgentVelocity(CrowdHandle handle, const float vel[3])
{
    if (CheckAgent(handle))
        Copy3(m_Agents[handle].vel, vel);
}

// Setting the cost the agent already has returns early, so callers may repeat it each frame
// without making the path stale.
void Crowd::SetAreaCost(CrowdHandle handle, int area, float cost)
{
    if (!CheckAgent(handle) || area < 0 || area >= kNavMaxAreas)
        return;
    if (m_Filters[handle].areaCost[area] == cost)
        return;
    m_Filters[handle].areaCost[area] = cost;
    MarkAgentStale(handle);
}

// Overwrites the cost in the filter of each active agent as well, including one set for that agent
// alone. Agents added later copy it from the default filter. Paths go stale just for agents whose
// cost really changed.
void Crowd::SetDefaultAreaCost(int area, float cost)
{
    if (area < 0 || area >= kNavMaxAreas)
        return;
    m_DefaultFilter.areaCost[area] = cost;
    for (int i = 0; i < m_AgentCapacity; ++i)
        if ((m_Agents[i].flags & kCrowdAgentActive) && m_Filters[i].areaCost[area] != cost)
        {
            m_Filters[i].areaCost[area] = cost;
            MarkAgentStale(i);
        }
}

// Sets areas 0 to count - 1, with count clamped to the number of areas. The costs apply from the
// next query made with this filter; the present path is not marked stale.
void Crowd::SetAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    if (!CheckAgent(handle))
        return;
    const int n = std::clamp(count, 0, kNavMaxAreas);
    for (int i = 0; i < n; ++i)
        m_Filters[handle].areaCost[i] = costs[i];
}

void Crowd::CompleteOffMeshLink(CrowdHandle handle, bool snapToEnd)
{
    if (!CheckAgent(handle))
        return;
    CrowdAgentAnimation& anim = m_Animations[handle];
    if (anim.polyRef == 0)
        return;
    CrowdAgent& agent = m_Agents[handle];
    const PolyRef link = anim.polyRef;
    // The reference was copied above because this call clears it. The end position in the
    // animation record is left alone, so it can still be read below.
    ReleaseLink(handle);
    // The corridor leads with the crossed link; the ground after it follows.
    if (!agent.corridor.DropLeadingConnection(link) && m_Query != nullptr)
    {
        // Reached when the corridor no longer leads with this link. The agent then starts over on
        // the ground nearest to the link's end, or is left with an invalid corridor if there is
        // none.
        PolyRef ref = 0;
        float nearest[3];
        m_Query->FindNearestPoly(anim.endPos, m_Extents, &m_Filters[handle], &ref, nearest);
        if (ref != 0)
            agent.corridor.Reset(ref, nearest);
        else
            agent.corridor.SetValid(false);
    }
    if (snapToEnd)
        Copy3(agent.npos, anim.endPos);
}

// Sorted insert without duplicates, so that two agents recorded on the same link make one entry.
// An agent records one link at most, so the array, with a place per agent slot, is large enough
// for all of them.
void Crowd::OccupyLink(PolyRef ref)
{
    PolyRef* end = m_OccupiedLinks + m_OccupiedLinkCount;
    PolyRef* at = std::lower_bound(m_OccupiedLinks, end, ref);
    if (at != end && *at == ref)
        return;
    if (m_OccupiedLinkCount >= m_AgentCapacity)
        return;
    std::memmove(at + 1, at, sizeof(PolyRef) * size_t(end - at));
    *at = ref;
    ++m_OccupiedLinkCount;
}

// A binary search, which depends on OccupyLink and ReleaseLink keeping the array in order.
bool Crowd::IsLinkOccupied(PolyRef ref) const
{
    const PolyRef* end = m_OccupiedLinks + m_OccupiedLinkCount;
    const PolyRef* at = std::lower_bound(static_cast<const PolyRef*>(m_OccupiedLinks), end, ref);
    return at != end && *at == ref;
}

// Changes the animation record and nothing else. The set of occupied links follows at the start of
// the next Update, which rebuilds it from these records.
void Crowd::SetAgentAnimationLink(CrowdHandle handle, PolyRef ref)
{
    if (CheckAgent(handle))
        m_Animations[handle].polyRef = ref;
}

PolyRef Crowd::GetAgentAnimationLink(CrowdHandle handle) const { return CheckAgent(handle) ? m_Animations[handle].polyRef : 0; }

namespace
{
// Fills what the connection itself knows and leaves the end points to the caller. It returns false
// when the reference does not name a connection of the mesh, for instance after the connection was
// removed.
bool FillLinkData(const TiledNavMesh* nav, PolyRef ref, OffMeshLinkData& data)
{
    const OffMeshConnection* connection = nav != nullptr ? nav->GetOffMeshConnection(ref) : nullptr;
    if (connection == nullptr)
        return false;
    data.valid = 1;
    data.activated = connection->flags != 0 ? 1 : 0;
    data.instanceID = int32_t(connection->userId);
    data.linkType = connection->linkType;
    return true;
}
} // namespace

// The end points come from the animation record, where they were stored in the direction of travel
// when the crossing began. On any failure data is cleared, so a caller does not see a half-filled
// result.
bool Crowd::GetCurrentOffMeshLinkData(CrowdHandle handle, OffMeshLinkData& data) const
{
    data = {};
    if (!CheckAgent(handle) || m_Agents[handle].state != kCrowdAgentOffMesh)
        return false;
    const CrowdAgentAnimation& anim = m_Animations[handle];
    if (!FillLinkData(m_NavMesh, anim.polyRef, data))
    {
        data = {};
        return false;
    }
    Copy3(data.startPos, anim.startPos);
    Copy3(data.endPos, anim.endPos);
    return true;
}

bool Crowd::GetNextOffMeshLinkData(CrowdHandle handle, OffMeshLinkData& data) const
{
    data = {};
    if (!CheckAgent(handle))
        return false;
    const PathCorridor& corridor = m_Agents[handle].corridor;
    if (!corridor.IsValid())
        return false;
    const PolyRef* path = corridor.GetPath();
    // Begins at 1 because the polygon before the connection decides which end is the entrance. The
    // first connection found settles the answer, even when its data cannot be read.
    for (int i = 1; i < corridor.GetPathCount(); ++i)
    {
        if (DecodeNavPolyKind(path[i]) != kNavPolyKindOffMeshConnection)
            continue;
        if (!FillLinkData(m_NavMesh, path[i], data) ||
            NavStatusFailed(m_NavMesh->GetOffMeshConnectionEndPoints(path[i - 1], path[i], data.startPos, data.endPos)))
        {
            data = {};
            return false;
        }
        return true;
    }
    return false;
}

// The pointer leads into an array that GrowAgents replaces, so it should not be kept across a call
// to AddAgent. The same holds for the animation and the filter below.
const CrowdAgent* Crowd::GetAgent(CrowdHandle handle) const { return CheckAgent(handle) ? &m_Agents[handle] : nullptr; }
const CrowdAgentAnimation* Crowd::GetAgentAnimation(CrowdHandle handle) const
{
    return CheckAgent(handle) ? &m_Animations[handle] : nullptr;
}
const QueryFilter* Crowd::GetAgentFilter(CrowdHandle handle) const { return CheckAgent(handle) ? &m_Filters[handle] : nullptr; }

// Adds up the way over the corners when they reach the end of the path. From the origin over (3,
// 0, 4) to an end at (3, 0, 10) that is 5 + 6 = 11. When the corners stop earlier, the rest is
// unknown and the answer is infinity, which keeps a stopping distance from taking effect too soon.
// Without corners on a single polygon the straight distance is used.
float Crowd::ComputeRemainingDistance(const CrowdAgent& agent) const
{
    if (agent.state == kCrowdAgentOffMesh)
        return kInfinity;
    const int n = agent.cornerCount;
    if (n > 0 && (agent.cornerFlags[n - 1] & kNavStraightPathEnd))
    {
        float sum = Dist3(agent.npos, &agent.cornerVerts[0]);
        for (int i = 1; i < n; ++i)
            sum += Dist3(&agent.cornerVerts[3 * (i - 1)], &agent.cornerVerts[3 * i]);
        return sum;
    }
    if (n == 0 && agent.corridor.GetPathCount() == 1)
        return Dist3(agent.npos, agent.corridor.GetTarget());
    return kInfinity;
}

float Crowd::GetRemainingDistance(CrowdHandle handle) const
{
    if (!CheckAgent(handle))
        return 0.0f;
    const CrowdAgent& agent = m_Agents[handle];
    if (agent.remainingDistance >= 0.0f)
        return agent.remainingDistance;
    return ComputeRemainingDistance(agent);
}

// While a request is queued the corridor still ends at an older target, so the position stored
// with the request is returned instead.
bool Crowd::GetDestination(CrowdHandle handle, float out[3]) const
{
    if (!CheckAgent(handle))
        return false;
    const CrowdAgent& agent = m_Agents[handle];
    Copy3(out, (agent.flags & kCrowdAgentInMoveQueue) ? agent.targetPos : agent.corridor.GetTarget());
    return true;
}

// On a link this is the far end of the link; otherwise it is the next corner, or the corridor's
// target when no corners are known.
bool Crowd::GetSteeringTarget(CrowdHandle handle, float out[3]) const
{
    if (!CheckAgent(handle))
        return false;
    const CrowdAgent& agent = m_Agents[handle];
    if (m_Animations[handle].polyRef != 0)
        Copy3(out, m_Animations[handle].endPos);
    else if (agent.cornerCount == 0)
        Copy3(out, agent.corridor.GetTarget());
    else
        Copy3(out, agent.cornerVerts);
    return true;
}

bool Crowd::HasPath(CrowdHandle handle) const
{
    if (!CheckAgent(handle))
        return false;
    const CrowdAgent& agent = m_Agents[handle];
    return agent.cornerCount > 0 || agent.corridor.GetPathCount() > 1 || m_Animations[handle].polyRef != 0;
}

// The new obstacle starts as a capsule of zero size at the origin, because it needs a kind other
// than free for the setters to accept its handle. Its shape and position come from those setters.
bool Crowd::AddObstacle(CrowdHandle& handle)
{
    handle = -1;
    if (m_FirstFreeObstacle < 0 && !GrowObstacles(m_ObstacleCapacity > 0 ? m_ObstacleCapacity * 2 : 1))
        return false;
    const int index = m_FirstFreeObstacle;
    m_FirstFreeObstacle = m_Obstacles[index].nextFree;
    std::memset(&m_Obstacles[index], 0, sizeof(CrowdObstacle));
    m_Obstacles[index].kind = kCrowdObstacleCapsule;
    m_Obstacles[index].nextFree = -1;
    handle = index;
    return true;
}

void Crowd::RemoveObstacle(CrowdHandle& handle)
{
    if (!CheckObstacle(handle))
        return;
    m_Obstacles[handle].kind = kCrowdObstacleFree;
    m_Obstacles[handle].nextFree = m_FirstFreeObstacle;
    m_FirstFreeObstacle = handle;
    handle = -1;
}

// The velocity does not move the obstacle. It is used to predict where the obstacle will be, so
// the caller has to keep supplying positions.
void Crowd::SetObstaclePosition(CrowdHandle handle, const float pos[3], const float vel[3])
{
    if (!CheckObstacle(handle))
        return;
    Copy3(m_Obstacles[handle].pos, pos);
    Copy3(m_Obstacles[handle].vel, vel);
}

// The bounds are derived here and used by the grid and the neighbour search, so a turned obstacle
// must be set again with its new axes. SetBoxObstacle works the same way.
void Crowd::SetCapsuleObstacle(CrowdHandle handle, const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3])
{
    if (!CheckObstacle(handle))
        return;
    CrowdObstacle& o = m_Obstacles[handle];
    o.kind = kCrowdObstacleCapsule;
    Copy3(o.extents, extents);
    Copy3(o.axisX, axisX);
    Copy3(o.axisY, axisY);
    Copy3(o.axisZ, axisZ);
    CapsuleBoundsExtents(extents, axisY, o.boundsExtents);
}

void Crowd::SetBoxObstacle(CrowdHandle handle, const float extents[3], const float axisX[3], const float axisY[3], const float axisZ[3])
{
    if (!CheckObstacle(handle))
        return;
    CrowdObstacle& o = m_Obstacles[handle];
    o.kind = kCrowdObstacleBox;
    Copy3(o.extents, extents);
    Copy3(o.axisX, axisX);
    Copy3(o.axisY, axisY);
    Copy3(o.axisZ, axisZ);
    BoxBoundsExtents(extents, axisX, axisY, axisZ, o.boundsExtents);
}

const CrowdObstacle* Crowd::GetObstacle(CrowdHandle handle) const { return CheckObstacle(handle) ? &m_Obstacles[handle] : nullptr; }

int Crowd::GetPathQueueRequest() const { return m_PathQueue != nullptr ? m_PathQueue->requestId : 0; }

// ---- Update -----------------------------------------------------------------

bool Crowd::EnsureScratch()
{
    int longest = 0;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
        longest = std::max(longest, m_Agents[m_ActiveAgents[i]].corridor.GetPathCount());
    // A merged path needs at most the longest present path plus one reconnecting piece. With 100
    // polygons that is 228, rounded up to 256, which puts the search result at entry 128, clear of
    // the kept front part. Growing here, before the passes, spares the jobs any allocation.
    const int needed = longest + kReconnectPolys;
    for (int k = 0; k < kCrowdMaxJobs; ++k)
    {
        JobScratch& s = m_JobScratch[k];
        if (s.capacity >= needed)
            continue;
        const int capacity = (needed + 31) / 32 * 32;
        PolyRef* grown = static_cast<PolyRef*>(NavRealloc(s.path, sizeof(PolyRef) * size_t(capacity)));
        if (grown == nullptr)
            return false;
        s.path = grown;
        s.capacity = capacity;
    }
    return true;
}

// Entries go by place in the active list, the same numbering as neighbour ids, and not by slot.
// Passes 3 and 4 change an agent's own position or velocity while other jobs look at it; reading
// these copies gives neighbours the same values whatever the order of the jobs.
void Crowd::SnapshotAgents()
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[i]];
        Copy3(&m_PassPositions[3 * i], a.npos);
        Copy3(&m_PassVelocities[3 * i], a.vel);
    }
}

void Crowd::PassJob(void* userData, unsigned job)
{
    PassData& data = *static_cast<PassData*>(userData);
    Crowd& crowd = *data.crowd;
    // Range k of the r ranges left takes floor(remaining / r) agents.
    int begin = 0;
    // Computing the ranges from the job number alone lets jobs start without any shared counter.
    // 103 agents in 4 jobs give ranges of 25, 26, 26 and 26, so each agent falls in exactly one.
    int remaining = crowd.m_ActiveAgentCount;
    for (unsigned k = 0; k < job; ++k)
    {
        const int size = remaining / (data.jobCount - int(k));
        begin += size;
        remaining -= size;
    }
    const int end = begin + remaining / (data.jobCount - int(job));
    // Query, avoidance and scratch are picked by job number, so no two jobs of a pass use the same
    // ones.
    NavMeshQuery& query = *crowd.m_JobQueries[job];
    for (int i = begin; i < end; ++i)
    {
        const int index = crowd.m_ActiveAgents[i];
        switch (data.pass)
        {
        case 1: crowd.CheckPathAndRepath(index, query, crowd.m_JobScratch[job]); break;
        case 2: crowd.FindNeighboursAndBoundary(index, query); break;
        case 3: crowd.CornersAndSteer(index, query, data.dt); break;
        case 4: crowd.PlanAndIntegrate(index, *crowd.m_JobAvoidance[job], data.dt); break;
        case 5: crowd.MoveCorridorAndSample(index, query); break;
        default:
        {
            // Until here observedVel holds the position that PlanAndIntegrate stored before moving
            // the agent. A move from 1.0 to 1.5 in 0.1 s becomes a velocity of 5. Update lets no
            // dt of 0 or less through, so the division holds.
            CrowdAgent& agent = crowd.m_Agents[index];
            const float inv = 1.0f / data.dt;
            for (int k = 0; k < 3; ++k)
                agent.observedVel[k] = (agent.npos[k] - agent.observedVel[k]) * inv;
            break;
        }
        }
    }
}

void Crowd::RunPass(int pass, float dt)
{
    PassData data = {this, pass, dt, m_LastJobCount};
    if (m_LastJobCount <= 1 || GetJobQueue() == nullptr)
    {
        // A single range covers all agents, so running it directly does the same work as the jobs
        // would.
        data.jobCount = 1;
        PassJob(&data, 0);
        return;
    }
    JobFence fence;
    ScheduleJobForEachWithFence(fence, &Crowd::PassJob, &data, m_LastJobCount, nullptr);
    // Waiting here makes each pass complete before the next step reads its results, and keeps data
    // alive for the jobs.
    SyncFence(fence);
}

// Runs one step of the whole crowd. The order matters: paths are checked before requests are
// served, neighbours found before steering uses them, positions integrated before collisions are
// resolved, and corridors moved last so that each agent ends on the mesh. The test on dt is
// written so that a NaN is turned away too.
void Crowd::Update(float dt)
{
    // No time, no move (and no velocity out of a division by zero).
    if (m_Query == nullptr || m_NavMesh == nullptr || !(dt > 0.0f))
        return;
    // 1. The lists and the occupied links.
    m_ActiveAgentCount = 0;
    // Rebuilt from the animation records, so links released, renumbered or set from outside since
    // the last update are taken into account.
    m_OccupiedLinkCount = 0;
    for (int i = 0; i < m_AgentCapacity; ++i)
        if (m_Agents[i].flags & kCrowdAgentActive)
        {
            // Filling the list in slot order keeps it ascending, which PlanAndIntegrate needs for
            // its binary search.
            m_ActiveAgents[m_ActiveAgentCount++] = i;
            if (m_Animations[i].polyRef != 0)
                OccupyLink(m_Animations[i].polyRef);
        }
    if (m_ActiveAgentCount == 0)
        return;
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[i].kind != kCrowdObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;

    // 2. The job split.
    const JobQueue* queue = GetJobQueue();
    const int workers = queue != nullptr ? int(queue->GetThreadCount()) : 0;
    m_LastJobCount = CrowdJobCount(m_ActiveAgentCount, workers);
    if (!EnsureScratch())
        return;

    using Clock = std::chrono::steady_clock;
    Clock::time_point mark = Clock::now();
    auto lap = [&](UpdateStep step) {
        const Clock::time_point now = Clock::now();
        m_StepSeconds[step] = std::chrono::duration<double>(now - mark).count();
        mark = now;
    };

    // 3. Path validity and repath triggers.
    RunPass(1, dt);
    lap(kStepPathCheck);

    // 4. Requests, the move-request queue, topology and the grid.
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        if (agent.flags & kCrowdAgentRepath)
        {
            // A copy, because RequestMoveTarget writes requestedTarget while it reads the position
            // it was given. The jobs of pass 1 merely set the flag, since requests touch the
            // shared queue and the shared query.
            const float target[3] = {agent.requestedTarget[0], agent.requestedTarget[1], agent.requestedTarget[2]};
            RequestMoveTarget(index, target);
            agent.flags &= uint8_t(~kCrowdAgentRepath);
        }
    }
    ProcessMoveQueue();
    OptimizeTopology(dt);
    // Has to follow pass 1, which may have moved agents to another polygon, and precede pass 2,
    // which queries the grid.
    UpdateProximityGrid();
    lap(kStepRequests);

    // 5-7. Neighbours and boundaries, corners and steering, avoidance and
    // integration.
    RunPass(2, dt);
    lap(kStepNeighbours);
    SnapshotAgents();
    RunPass(3, dt);
    lap(kStepSteering);
    SnapshotAgents();
    RunPass(4, dt);
    lap(kStepAvoidance);

    // 8. Collisions.
    ResolveCollisions();
    lap(kStepCollisions);

    // 9. The corridor follows, corners, distances and heights.
    RunPass(5, dt);
    lap(kStepCorridors);

    // 10-11. Off-mesh links.
    TriggerOffMeshLinks(dt);
    AnimateOffMeshLinks(dt);
    lap(kStepLinks);

    // 12. Observed velocities.
    RunPass(6, dt);
    lap(kStepVelocities);
}

// Works on the head of the queue until the queue is empty or the iterations for this update are
// used up. An agent goes from requesting to waiting for a path and then leaves the queue, all in
// one update if the search is short enough; otherwise the search resumes next time. Several short
// searches can share one budget.
void Crowd::ProcessMoveQueue()
{
    int budget = m_MaxIterationsPerFrame;
    while (m_MoveQueueCount > 0 && budget > 0)
    {
        const int index = m_MoveQueue[0];
        CrowdAgent& agent = m_Agents[index];
        bool finished = false;
        // ResetAgentAfterFailedCheck runs in a job and may not touch the queue, so it just clears
        // the agent's flag. The entry it leaves behind is discarded here.
        if (!(agent.flags & kCrowdAgentActive) || !(agent.flags & kCrowdAgentInMoveQueue))
        {
            if (m_PathQueue->agent == index)
                m_PathQueue->Clear();
            if (agent.flags & kCrowdAgentActive)
                agent.targetState = kCrowdTargetNone;
            RemoveFromMoveQueue(index);
            continue;
        }
        if (agent.targetState == kCrowdTargetRequesting)
        {
            PolyRef ref = 0;
            float endPos[3];
            // The polygon is looked up again instead of using the one found when queueing, since
            // the mesh or the filter may have changed while the request waited.
            m_Query->FindNearestPoly(agent.requestedTarget, m_Extents, &m_Filters[index], &ref, endPos);
            agent.targetRef = ref;
            int id = 0;
            if (ref != 0 && agent.corridor.GetPathCount() > 0 && agent.corridor.GetFirstPoly() != 0)
            {
                id = m_PathQueue->Request(index, agent.corridor.GetPos(), endPos, agent.corridor.GetFirstPoly(), ref, m_Filters[index]);
                if (id != 0)
                    m_HeadRequestId = id;
            }
            if (id != 0)
            {
                agent.targetState = kCrowdTargetWaitingForPath;
                // The corridor is cut to the agent's own polygon while it waits, so that it stops
                // following the old path. The result begins with this same polygon, which is how
                // ApplyPathResult joins the two. Position and polygon are copied first because
                // SetCorridor rewrites the corridor they are read from.
                const PolyRef first = agent.corridor.GetFirstPoly();
                const float pos[3] = {agent.corridor.GetPos()[0], agent.corridor.GetPos()[1], agent.corridor.GetPos()[2]};
                agent.corridor.SetCorridor(pos, &first, 1, false, *m_Query);
            }
            else
                finished = true;
        }
        bool again = false;
        if (!finished && agent.targetState == kCrowdTargetWaitingForPath)
        {
            budget -= m_PathQueue->Update(budget, *m_NavMesh);
            // The slot no longer holds the search that was started for this entry, so the request
            // is dropped instead of taking someone else's result.
            if (m_PathQueue->requestId != m_HeadRequestId || m_PathQueue->agent != index)
                finished = true;
            else if (m_PathQueue->finished)
            {
                // A search that tiles were swapped under (carved or given
                // back) says nothing about the way: it is asked again on the
                // mesh as it stands, still pending, instead of leaving the
                // agent a one-polygon path that reads as arrived.
                if (NavStatusFailed(m_PathQueue->status))
                    again = m_PathQueue->removals != m_NavMesh->GetRemovalStamp();
                if (again)
                    agent.targetState = kCrowdTargetRequesting;
                else if (NavStatusFailed(m_PathQueue->status))
                    agent.corridor.SetValid(false);
                else
                    ApplyPathResult(index);
                finished = true;
            }
            else
                budget = 0;
        }
        // The search needs more iterations than were left. The agent stays at the head of the
        // queue and the slot stays taken, to go on in the next update.
        if (!finished)
            break;
        if (again)
        {
            // Behind the others in the queue, so a mesh that keeps changing
            // cannot hold the search slot for one agent.
            m_PathQueue->Clear();
            // The agent keeps its queue flag and its requesting state, so it is served again in
            // its new place. The mesh does not change during this loop, so a search started in
            // this update cannot be sent back for the same reason.
            AppendToMoveQueue(index);
            continue;
        }
        agent.flags &= uint8_t(~kCrowdAgentInMoveQueue);
        agent.targetState = kCrowdTargetNone;
        if (m_PathQueue->agent == index)
            m_PathQueue->Clear();
        RemoveFromMoveQueue(index);
    }
}

// Turns the finished search into the agent's corridor. The present path is put in front when it
// ends on the polygon the result starts with, and that polygon is written once: {X, A} and {A, B,
// C} give {X, A, B, C}, or 3 + 2 - 1 = 4 entries.
void Crowd::ApplyPathResult(int index)
{
    CrowdAgent& agent = m_Agents[index];
    PathQueue& q = *m_PathQueue;
    const int n = q.pathCount;
    if (n <= 0)
        return;
    PathCorridor& corridor = agent.corridor;
    const int old = corridor.GetPathCount();
    const bool joins = old > 0 && corridor.GetLastPoly() == q.path[0];
    const int wanted = n + (joins ? old - 1 : 0);
    if (wanted > m_PathBufferCapacity)
    {
        const int capacity = (wanted + kCorridorGrowth - 1) / kCorridorGrowth * kCorridorGrowth;
        PolyRef* grown = static_cast<PolyRef*>(NavRealloc(m_PathBuffer, sizeof(PolyRef) * size_t(capacity)));
        if (grown != nullptr)
        {
            m_PathBuffer = grown;
            m_PathBufferCapacity = capacity;
        }
    }
    // Both loops stop at the buffer's capacity, so if it could not grow, the path is cut short and
    // then handled below like one that misses its target.
    int count = 0;
    if (joins)
        for (int i = 0; i < old - 1 && count < m_PathBufferCapacity; ++i)
            m_PathBuffer[count++] = corridor.GetPath()[i];
    for (int i = 0; i < n && count < m_PathBufferCapacity; ++i)
        m_PathBuffer[count++] = q.path[i];
    // A search that ran out of nodes may have missed a better way. Stamp 0 differs from any stamp
    // the mesh gives out, so the path does not pass for an up-to-date one.
    corridor.SetStamp((q.status & kNavOutOfNodes) ? 0 : q.stamp);
    const bool partial = (q.status & kNavPartialResult) != 0;
    if (m_PathBuffer[count - 1] == agent.targetRef)
        corridor.SetCorridor(q.endPos, m_PathBuffer, count, partial, *m_Query);
    else
    {
        // The path ends before the target polygon, so its end becomes the point of its last
        // polygon closest to the target. If even that fails, the corridor stays as it was.
        float closest[3];
        if (!NavStatusFailed(m_Query->ClosestPointOnPoly(m_PathBuffer[count - 1], q.endPos, closest)))
            corridor.SetCorridor(closest, m_PathBuffer, count, partial, *m_Query);
    }
}

void Crowd::OptimizeTopology(float dt)
{
    int best = -1;
    float bestTime = 0.5f;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        if (agent.state != kCrowdAgentWalking || agent.corridor.GetPathCount() <= 2)
            continue;
        agent.topologyTimer += dt;
        if (agent.topologyTimer > bestTime)
        {
            bestTime = agent.topologyTimer;
            best = index;
        }
    }
    if (best < 0)
        return;
    m_Agents[best].corridor.OptimizePathTopology(*m_Query, m_Filters[best]);
    m_Agents[best].topologyTimer = 0.0f;
}

// Enters each agent and obstacle with the box it sweeps within the prediction time. Ids are places
// in the active lists, agents first and obstacles after them, and FindNeighboursAndBoundary
// decodes them by that rule. They are 16 bits wide, so at most 65535 items go in, and agents take
// precedence.
void Crowd::UpdateProximityGrid()
{
    const int agents = std::min(m_ActiveAgentCount, 0xFFFF);
    const int obstacles = std::min(m_ActiveObstacleCount, 0xFFFF - agents);
    const int total = agents + obstacles;
    if (total == 0)
    {
        m_Grid.Clear(1.0f, 1.0f);
        return;
    }
    const float t = m_PredictionTime;
    float sx = 0.0f;
    float sz = 0.0f;
    for (int i = 0; i < agents; ++i)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[i]];
        // Cells get the average swept size. A lone agent of radius 0.5 moving at 3 along x, with a
        // prediction time of 2, gives 2 * 3 + 1 = 7 by 1. The lower limit of 1 below keeps cells
        // from becoming tiny when all items are small and still.
        sx += t * std::fabs(a.vel[0]) + 2.0f * a.params.radius;
        sz += t * std::fabs(a.vel[2]) + 2.0f * a.params.radius;
    }
    for (int i = 0; i < obstacles; ++i)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[i]];
        sx += t * std::fabs(o.vel[0]) + 2.0f * o.boundsExtents[0];
        sz += t * std::fabs(o.vel[2]) + 2.0f * o.boundsExtents[2];
    }
    m_Grid.Clear(std::max(1.0f, sx / float(total)), std::max(1.0f, sz / float(total)));
    for (int i = 0; i < agents; ++i)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[i]];
        const float r = a.params.radius;
        // The box spans the present and the predicted position. From x = 10 at -3 per second over
        // 2 s with radius 0.5, it reaches from 3.5 to 10.5.
        const float ex = a.npos[0] + a.vel[0] * t;
        const float ez = a.npos[2] + a.vel[2] * t;
        m_Grid.AddItem(uint16_t(i), std::min(a.npos[0], ex) - r, std::min(a.npos[2], ez) - r, std::max(a.npos[0], ex) + r,
                       std::max(a.npos[2], ez) + r);
    }
    for (int i = 0; i < obstacles; ++i)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[i]];
        const float ex = o.pos[0] + o.vel[0] * t;
        const float ez = o.pos[2] + o.vel[2] * t;
        m_Grid.AddItem(uint16_t(agents + i), std::min(o.pos[0], ex) - o.boundsExtents[0], std::min(o.pos[2], ez) - o.boundsExtents[2],
                       std::max(o.pos[0], ex) + o.boundsExtents[0], std::max(o.pos[2], ez) + o.boundsExtents[2]);
    }
}

// Leaves the agent idle with everything derived from its old path cleared, and asks for a new one.
// It runs inside jobs and therefore touches nothing but this agent; Update turns the flag into a
// request afterwards.
void Crowd::ResetAgentAfterFailedCheck(CrowdAgent& agent)
{
    agent.flags |= kCrowdAgentRepath;
    agent.flags &= uint8_t(~kCrowdAgentInMoveQueue);
    agent.boundary.Reset();
    agent.remainingDistance = -1.0f;
    agent.cornerCount = 0;
    agent.neiCount = 0;
    agent.targetRef = 0;
    agent.state = kCrowdAgentIdle;
    Zero3(agent.dvel);
}

// Tests the start of the path against the mesh and the agent's filter and repairs it where
// possible. A broken stretch is bridged by a short search to a later polygon that is still good,
// or to the target. If that fails the path is reset and a new request follows. At the end it
// decides whether the agent should ask again on its own.
void Crowd::CheckPathAndRepath(int index, NavMeshQuery& query, JobScratch& scratch)
{
    CrowdAgent& agent = m_Agents[index];
    if (agent.state == kCrowdAgentOffMesh)
        return;
    const QueryFilter& filter = m_Filters[index];
    const TiledNavMesh& nav = *m_NavMesh;
    PathCorridor& corridor = agent.corridor;
    // Validity comes first, because a reference may name a tile that has been removed, and the
    // filter should not be asked about that.
    auto passes = [&](PolyRef ref) { return ref != 0 && nav.IsValidPolyRef(ref) && filter.PassFilter(ref, nav); };

    const int count = corridor.GetPathCount();
    const PolyRef* path = corridor.GetPath();
    PolyRef first = count > 0 ? path[0] : 0;
    bool replaced = false;
    bool reset = false;
    if (!passes(first))
    {
        PolyRef ref = 0;
        float nearest[3];
        // The ground under the agent is gone or forbidden, so it moves to the nearest allowed
        // polygon. With none in reach the corridor is emptied, and the request that follows keeps
        // trying.
        query.FindNearestPoly(agent.npos, m_Extents, &filter, &ref, nearest);
        if (ref == 0)
        {
            corridor.ResetInvalid();
            ResetAgentAfterFailedCheck(agent);
            return;
        }
        Copy3(agent.npos, nearest);
        first = ref;
        replaced = true;
    }
    // A path of 5 polygons is tested at 1 to 4 and one of 30 at 1 to 7. Later polygons get their
    // turn as the agent advances.
    const int window = std::min(count, kCheckLookAhead);
    int broken = -1;
    for (int i = 1; i < window; ++i)
        if (!passes(path[i]))
        {
            broken = i;
            break;
        }
    if (broken < 0)
    {
        // A first polygon that had to be replaced no longer joins the path.
        if (replaced)
            reset = true;
    }
    else
    {
        // The last good polygon before the break, where the detour starts. With a break at 4, f is
        // 3, and polygons from 5 on are tested for a place to rejoin.
        const int f = std::max(broken - 1, 0);
        const int scanEnd = std::min(broken + 1 + kCheckScan, count);
        int reconnect = -1;
        for (int i = broken + 1; i < scanEnd; ++i)
            if (passes(path[i]))
            {
                reconnect = i;
                break;
            }
        PolyRef targetRef = 0;
        float endPos[3];
        bool leave = false;
        if (reconnect >= 0)
        {
            targetRef = path[reconnect];
            Copy3(endPos, corridor.GetTarget());
        }
        else if (scanEnd < count)
        {
            // The scan ended before the path did, without a good polygon. If some of the path
            // ahead of the agent still holds, it is kept as it is and looked at again next update,
            // when the agent may be closer; with the break right in front the path is given up.
            if (f == 0)
                reset = true;
            else
                leave = true;
        }
        else
        {
            // Nothing of the rest of the path is usable, so the detour goes to the polygon nearest
            // to the target. Setting reconnect to the last index makes the merge below append
            // nothing after it.
            query.FindNearestPoly(corridor.GetTarget(), m_Extents, &filter, &targetRef, endPos);
            if (targetRef == 0)
            {
                if (f == 0)
                    reset = true;
                else
                    leave = true;
            }
            else
                reconnect = count - 1;
        }
        if (leave)
            return;
        if (!reset)
        {
            const PolyRef startRef = f > 0 ? path[f] : first;
            float startPos[3];
            Copy3(startPos, agent.npos);
            // The search starts on polygon f, which the agent may not have reached, so its
            // position is brought to the closest point there.
            if (f > 0)
                query.ClosestPointOnPoly(startRef, agent.npos, startPos);
            // The result goes to the end of the buffer. EnsureScratch made it long enough that the
            // kept front part does not reach it, and copying forward then reads each entry before
            // it is overwritten.
            PolyRef* result = scratch.path + (scratch.capacity - kReconnectPolys);
            int found = 0;
            NavStatus status = query.InitPathSearch(startRef, targetRef, startPos, endPos, &filter);
            int done = 0;
            if (!NavStatusFailed(status))
                status = query.UpdatePathSearch(kReconnectIterations, &done);
            if (!NavStatusFailed(status))
                status = query.FinalizePathSearch(&found);
            if (!NavStatusFailed(status))
                status = query.CopyPathSearchResult(result, &found, kReconnectPolys);
            // A partial result is refused because it stops short of the polygon where the old path
            // continues, and the merged path would have a gap.
            if (!NavStatusFailed(status) && found > 0 && !(status & kNavPartialResult))
            {
                PolyRef* merged = scratch.path;
                int n = 0;
                // For the path A B X Y C D with X and Y broken, f is 1 and reconnect is 4. The
                // search gives B P C, and the merge A, B, then P, C, then D. The first entry of
                // the result is skipped because it repeats the polygon the detour starts from.
                merged[n++] = first;
                for (int i = 1; i <= f; ++i)
                    merged[n++] = path[i];
                for (int i = 1; i < found; ++i)
                    merged[n++] = result[i];
                for (int i = reconnect + 1; i < count; ++i)
                    merged[n++] = path[i];
                // A short repaired path that now ends on a different polygon is good enough to
                // walk, but a full search for the requested target is asked for as well.
                if (n < kCheckLookAhead && (agent.params.updateFlags & kCrowdAutoRepath) && merged[n - 1] != path[count - 1])
                    agent.flags |= kCrowdAgentRepath;
                if (replaced)
                    corridor.SetPos(agent.npos);
                corridor.SetCorridor(endPos, merged, n, corridor.IsPartial(), query);
            }
            else
                reset = true;
        }
    }
    if (reset)
    {
        if (first != 0)
            corridor.Reset(first, agent.npos);
        else
            corridor.ResetInvalid();
        ResetAgentAfterFailedCheck(agent);
    }

    // Repath triggers.
    if (!(agent.flags & kCrowdAgentHasTarget) || !(agent.params.updateFlags & kCrowdAutoRepath) || agent.state == kCrowdAgentOffMesh)
        return;
    // Without a valid path the agent asks again. With a partial one it waits until it is within
    // its radius of the path's end, and then asks if the path has gone stale, since a search on an
    // unchanged mesh would bring it no further.
    if (!corridor.IsValid())
        agent.flags |= kCrowdAgentRepath;
    else if (corridor.IsPartial() && corridor.IsStale() && agent.cornerCount > 0 && (agent.cornerFlags[0] & kNavStraightPathEnd) &&
             Dist2XZ(agent.npos, agent.cornerVerts) < agent.params.radius * agent.params.radius)
        agent.flags |= kCrowdAgentRepath;
}

// Fills the neighbour list that steering, avoidance and collisions all use, and refreshes the
// walls near the agent. It reads other agents and writes just its own, so jobs can run side by
// side. Agents without avoidance, or on a link, get an empty list and so take no part in those
// steps on their own account.
void Crowd::FindNeighboursAndBoundary(int index, NavMeshQuery& query)
{
    CrowdAgent& agent = m_Agents[index];
    if (!(agent.params.updateFlags & kCrowdAvoidance) || agent.state == kCrowdAgentOffMesh)
    {
        agent.neiCount = 0;
        return;
    }
    const float t = m_PredictionTime;
    const float radius = agent.params.radius;
    // As far as the agent can get in the prediction time: at speed 3.5 over 2 s with radius 0.5
    // this is 7.5 to each side. The items' own movement is already in their boxes.
    const float reach = agent.params.maxSpeed * t + radius;
    uint16_t ids[kNeighbourQueryIds];
    const int n = m_Grid.QueryItems(agent.npos[0] - reach, agent.npos[2] - reach, agent.npos[0] + reach, agent.npos[2] + reach, ids,
                                    kNeighbourQueryIds);
    const float dvelLen = Len3(agent.dvel);
    // The desired velocity is still that of the previous update, since steering comes after this
    // pass. An agent hardly moving has no front, so the test for neighbours behind it is left out.
    const bool moving = dvelLen > 0.01f;
    const float dirX = moving ? agent.dvel[0] / dvelLen : 0.0f;
    const float dirZ = moving ? agent.dvel[2] / dvelLen : 0.0f;
    agent.neiCount = 0;
    for (int k = 0; k < n; ++k)
    {
        const int id = ids[k];
        const float* pos;
        const float* vel;
        float otherRadius, bottom, top;
        if (id < m_ActiveAgentCount)
        {
            const int other = m_ActiveAgents[id];
            if (other == index)
                continue;
            const CrowdAgent& o = m_Agents[other];
            // Agents with a lower priority number give way to this one, so it ignores them. Where
            // numbers differ, just the yielding agent lists the other, and PriorityShare then
            // gives it the whole correction.
            if (o.params.priority < agent.params.priority)
                continue;
            pos = o.npos;
            vel = o.vel;
            otherRadius = o.params.radius;
            bottom = o.npos[1];
            top = o.npos[1] + o.params.height;
        }
        else
        {
            const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
            pos = o.pos;
            vel = o.vel;
            // The circle around the horizontal bounds: half sizes of 3 and 4 give a radius of 5.
            // It is used to pick neighbours; the exact shape is used in avoidance and collision.
            otherRadius = std::sqrt(o.boundsExtents[0] * o.boundsExtents[0] + o.boundsExtents[2] * o.boundsExtents[2]);
            bottom = o.pos[1] - o.boundsExtents[1];
            top = o.pos[1] + o.boundsExtents[1];
        }
        const float dx = pos[0] - agent.npos[0];
        const float dz = pos[2] - agent.npos[2];
        if (moving && dx * dirX + dz * dirZ < -(otherRadius + radius))
            continue;
        if (bottom > agent.npos[1] + agent.params.height || agent.npos[1] > top)
            continue;
        // Shortest time to a touch if both came straight at each other. A gap of 3 with the other
        // at speed 1 and a top speed of 2 gives 1 s. Overlapping items get a negative time and so
        // come first. When nobody can move, an overlap counts as 0 and a gap as infinite.
        const float gap = std::sqrt(dx * dx + dz * dz) - otherRadius - radius;
        const float closing = Len3(vel) + agent.params.maxSpeed;
        const float time = closing > 0.0f ? gap / closing : (gap > 0.0f ? kInfinity : 0.0f);
        if (!(time <= t))
            continue;
        // Sorted insert, later equals after earlier ones.
        int at = agent.neiCount;
        while (at > 0 && agent.neis[at - 1].time > time)
            --at;
        // The list is full of nearer neighbours, so this one is dropped. Otherwise the later ones
        // shift by one place, and the last falls off a full list.
        if (at >= kCrowdMaxNeighbours)
            continue;
        const int last = std::min(agent.neiCount, kCrowdMaxNeighbours - 1);
        for (int j = last; j > at; --j)
            agent.neis[j] = agent.neis[j - 1];
        agent.neis[at] = {id, time};
        agent.neiCount = std::min(agent.neiCount + 1, kCrowdMaxNeighbours);
    }

    const PathCorridor& corridor = agent.corridor;
    // On the last polygon, or with the end or a link as the next corner, no wall segments are
    // kept, so walls do not steer the agent away from a goal beside them.
    if (corridor.GetFirstPoly() == corridor.GetLastPoly() ||
        (agent.cornerCount > 0 && (agent.cornerFlags[0] & (kNavStraightPathEnd | kNavStraightPathOffMeshConnection))))
    {
        agent.boundary.Reset();
        return;
    }
    // Walls are collected again after the agent has moved a quarter of the range. At speed 1.75
    // over 2 s with radius 0.5 the range is 4, so every 1 unit of way.
    const float range = Len3(agent.vel) * t + radius;
    const float quarter = range * 0.25f;
    if (Dist2XZ(agent.boundary.GetCentre(), agent.npos) < quarter * quarter)
        return;
    agent.boundary.Update(corridor.GetFirstPoly(), agent.npos, range, query, m_Filters[index]);
}

// Turns the corridor into a desired velocity for PlanAndIntegrate. It finds the next corners,
// shortens the path where the line of sight allows, picks a speed with stopping and braking in
// mind, and adds a push away from close neighbours. Agents that are idle or waiting at a link get
// a desired velocity of zero.
void Crowd::CornersAndSteer(int index, NavMeshQuery& query, float dt)
{
    CrowdAgent& agent = m_Agents[index];
    agent.flags &= uint8_t(~kCrowdAgentBraking);
    if (agent.state != kCrowdAgentWalking)
    {
        agent.desiredSpeed = 0.0f;
        Zero3(agent.dvel);
        return;
    }
    PathCorridor& corridor = agent.corridor;
    const QueryFilter& filter = m_Filters[index];

    // Corners and visibility.
    int cornerCount = 0;
    const NavStatus cornerStatus =
        corridor.FindCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, cornerCount, kCrowdMaxCorners, query);
    agent.cornerCount = cornerCount;
    agent.remainingDistance = ComputeRemainingDistance(agent);
    if (cornerCount == 1)
    {
        // The one corner found is as far as the corridor can lead, so it is declared invalid and
        // the next path check can ask for a new path.
        if (cornerStatus & kNavPartialResult)
            corridor.SetValid(false);
        else if (Dist2XZ(agent.cornerVerts, corridor.GetPos()) > 0.0001f)
            corridor.OptimizePathVisibility(agent.cornerVerts, query, filter);
    }
    else if (cornerCount >= 2 && Dist2XZ(&agent.cornerVerts[3], corridor.GetPos()) > 0.0001f)
    {
        // Tries to skip the first corner. The straight line to the second one is taken if its cost
        // is below that of the way round, say 5 against 3 + 4; through a dearer area it might cost
        // 9, and the corner stays.
        NavRaycastHit direct = {};
        query.Raycast(corridor.GetFirstPoly(), corridor.GetPos(), &agent.cornerVerts[3], &filter, &direct, nullptr, nullptr, 0);
        if (direct.pathCost >= 1.0f)
        {
            NavRaycastHit toFirst = {};
            NavRaycastHit firstToSecond = {};
            query.Raycast(corridor.GetFirstPoly(), corridor.GetPos(), agent.cornerVerts, &filter, &toFirst, nullptr, nullptr, 0);
            query.Raycast(agent.cornerPolys[0], agent.cornerVerts, &agent.cornerVerts[3], &filter, &firstToSecond, nullptr, nullptr, 0);
            if (direct.pathCost < toFirst.pathCost + firstToSecond.pathCost)
                corridor.OptimizePathVisibility(&agent.cornerVerts[3], query, filter);
        }
    }

    // Steering.
    float dir[3] = {0.0f, 0.0f, 0.0f};
    if (agent.cornerCount > 0)
    {
        dir[0] = agent.cornerVerts[0] - agent.npos[0];
        dir[2] = agent.cornerVerts[2] - agent.npos[2];
    }
    else if (corridor.GetPathCount() > 0 && corridor.GetFirstPoly() != 0)
    {
        dir[0] = corridor.GetTarget()[0] - agent.npos[0];
        dir[2] = corridor.GetTarget()[2] - agent.npos[2];
    }
    const float dirLen = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
    if (dirLen > 0.0f)
    {
        dir[0] /= dirLen;
        dir[2] /= dirLen;
    }
    const CrowdAgentParams& params = agent.params;
    float speed = (agent.flags & kCrowdAgentStopped) ? 0.0f : params.maxSpeed;
    // The remaining distance is infinite while the end of the path is out of sight, so this takes
    // effect once the last corner is known. With a stopping distance of 2 and 1.5 left to go, the
    // speed drops to 0.
    if (params.stoppingDistance > agent.remainingDistance && (agent.cornerCount > 0 || corridor.GetPathCount() > 1))
        speed = 0.0f;

    if (params.updateFlags & kCrowdAutoBraking)
    {
        // Braking concerns the last two radii before the end. Beyond that, d is capped at this
        // range, so the tests below do not fire for a distant end unless a single step is longer
        // than the range itself.
        const float range = 2.0f * params.radius;
        bool hasEnd = false;
        float endDist = 0.0f;
        if (agent.cornerCount > 0 && (agent.cornerFlags[agent.cornerCount - 1] & kNavStraightPathEnd))
        {
            hasEnd = true;
            endDist = std::sqrt(Dist2XZ(agent.npos, &agent.cornerVerts[3 * (agent.cornerCount - 1)]));
        }
        else if (agent.cornerCount == 0)
        {
            hasEnd = true;
            endDist = std::sqrt(Dist2XZ(agent.npos, corridor.GetTarget()));
        }
        const float d = (hasEnd && endDist < range) ? endDist : range;
        const float v = Len3(agent.vel);
        const float s = v * dt;
        bool arrive = false;
        // The coming step would reach the end, so the agent arrives now instead of overshooting:
        // at speed 3 and dt 0.02 a step is 0.06, which covers a remaining 0.05.
        if (d < s + 0.0001f && d < range)
            arrive = true;
        else if (range < s)
        {
            const float d2 = (hasEnd && endDist < s) ? endDist : s;
            arrive = d2 < s;
        }
        else if (d < range && v * range > params.maxSpeed * d)
        {
            // Slows down at the constant rate v * v / (2 * d), which brings the speed to 0 just
            // after the distance d. At speed 3 with 0.5 left and dt 0.02 that is 3 - 9 * 0.02 / 1
            // = 2.82. It begins once the speed is too high a part of maxSpeed for the part of the
            // range left.
            speed = v - v * v * dt / (2.0f * d);
            agent.boundary.Reset();
            agent.flags |= kCrowdAgentBraking;
        }
        if (arrive)
        {
            speed = 0.0f;
            // The agent is put on the target at once. With its velocity cleared and the braking
            // flag set, PlanAndIntegrate neither moves it on nor applies the velocity that
            // avoidance chose.
            corridor.CutToTarget();
            Copy3(agent.npos, corridor.GetPos());
            Zero3(agent.vel);
            agent.boundary.Reset();
            agent.flags |= kCrowdAgentBraking;
        }
    }
    agent.desiredSpeed = speed;

    // Separation from the neighbours' positions before this pass.
    float sepX = 0.0f;
    float sepZ = 0.0f;
    float counted = 0.0f;
    const float sepRange = 2.5f * params.radius;
    for (int k = 0; k < agent.neiCount; ++k)
    {
        const int id = agent.neis[k].index;
        if (id >= m_ActiveAgentCount)
            continue;
        const float* other = &m_PassPositions[3 * id];
        const float dx = agent.npos[0] - other[0];
        const float dz = agent.npos[2] - other[2];
        const float d2 = dx * dx + dz * dz;
        if (d2 < 1e-5f || d2 > sepRange * sepRange)
            continue;
        const float d = std::sqrt(d2);
        // The push fades with the square of the distance. At radius 0.5 the range is 1.25; a
        // neighbour 0.625 away gives u = 0.5 and a strength of 0.75 * 0.7 = 0.525, and with an
        // even share the push is 0.525 directly away from it.
        const float u = d / sepRange;
        const float strength = (1.0f - u * u) * 0.7f;
        const float share = PriorityShare(params.priority, m_Agents[m_ActiveAgents[id]].params.priority);
        const float scale = 2.0f * share * strength / d;
        sepX += dx * scale;
        sepZ += dz * scale;
        counted += 1.0f;
    }
    agent.dvel[0] = dir[0] * speed;
    agent.dvel[1] = 0.0f;
    agent.dvel[2] = dir[2] * speed;
    if (counted > 0.0001f)
    {
        agent.dvel[0] += sepX / counted;
        agent.dvel[2] += sepZ / counted;
        const float len2 = agent.dvel[0] * agent.dvel[0] + agent.dvel[2] * agent.dvel[2];
        // Separation may turn the agent but not make it faster than the chosen speed. At speed 0
        // the scale is 0, so an agent told to stop or arriving is not pushed off by its neighbours
        // here.
        if (len2 > speed * speed)
        {
            const float scale = speed * speed / len2;
            agent.dvel[0] *= scale;
            agent.dvel[2] *= scale;
        }
    }
}

// Chooses the new velocity, moves the agent and then lets its velocity approach the choice.
// Neighbours are read from the snapshot taken just before this pass, because their own jobs may be
// moving them at the same time.
void Crowd::PlanAndIntegrate(int index, ObstacleAvoidanceQuery& avoidance, float dt)
{
    CrowdAgent& agent = m_Agents[index];
    if (agent.state == kCrowdAgentOffMesh)
    {
        // Agents on a link are moved later by AnimateOffMeshLinks, but their starting position is
        // needed here too for the observed velocity.
        Copy3(agent.observedVel, agent.npos);
        return;
    }
    const CrowdAgentParams& params = agent.params;
    if (params.updateFlags & kCrowdAvoidance)
    {
        avoidance.SetAgent(agent.npos, params.radius, params.height);
        // This agent's position in the active list, to see who lists it.
        const int self = int(std::lower_bound(m_ActiveAgents, m_ActiveAgents + m_ActiveAgentCount, index) - m_ActiveAgents);
        for (int k = 0; k < agent.neiCount; ++k)
        {
            const int id = agent.neis[k].index;
            if (id < m_ActiveAgentCount)
            {
                const CrowdAgent& other = m_Agents[m_ActiveAgents[id]];
                // The weight is this agent's part of the evasion. A neighbour that does not list
                // this agent in return will not dodge it, so the whole evasion falls to this one,
                // even between equal priorities.
                float weight = PriorityShare(params.priority, other.params.priority);
                bool listsUs = false;
                for (int j = 0; j < other.neiCount && !listsUs; ++j)
                    listsUs = other.neis[j].index == self;
                if (!listsUs)
                    weight = 1.0f;
                avoidance.AddCircle(&m_PassPositions[3 * id], other.params.radius, weight, &m_PassVelocities[3 * id]);
            }
            else
            {
                const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
                if (o.kind == kCrowdObstacleBox)
                    avoidance.AddBoxObstacle(o);
                else
                    avoidance.AddCapsuleObstacle(o);
            }
        }
        for (int k = 0; k < agent.boundary.GetSegmentCount(); ++k)
        {
            const LocalBoundary::Segment& s = agent.boundary.GetSegment(k);
            avoidance.AddWallSegment(s.start, s.end);
        }
        // Types beyond the five sets read the nearest one.
        const int type = std::min(int(params.avoidanceType), kCrowdAvoidanceLevels - 1);
        avoidance.SampleVelocityAdaptive(agent.vel, agent.dvel, agent.desiredSpeed, agent.nvel, m_PredictionTime, m_AvoidanceParams[type]);
    }
    else
        Copy3(agent.nvel, agent.dvel);

    // Stores the position before the move; pass 6 subtracts it from the final one. The move below
    // uses the velocity from before this update's choice, so that choice shows in the position one
    // update later.
    Copy3(agent.observedVel, agent.npos);
    for (int k = 0; k < 3; ++k)
        agent.npos[k] += agent.vel[k] * dt;
    const float maxDelta = params.maxAcceleration * dt;
    // Braking is exempt from the acceleration limit when slowing down, since a limited change
    // could carry the agent past its target. Speeding up stays limited: at 8 units per second
    // squared and dt 0.02 the velocity changes by at most 0.16. Both branches bring dvel and nvel
    // in line with the result.
    if (!(agent.flags & kCrowdAgentBraking))
        Approach(agent.vel, agent.nvel, maxDelta);
    else if (Len2_3(agent.dvel) <= Len2_3(agent.vel))
    {
        Copy3(agent.vel, agent.dvel);
        Copy3(agent.nvel, agent.dvel);
    }
    else
    {
        Approach(agent.vel, agent.dvel, maxDelta);
        Copy3(agent.dvel, agent.vel);
        Copy3(agent.nvel, agent.vel);
    }
}

void Crowd::ResolveCollisions()
{
    for (int iter = 0; iter < 4; ++iter)
    {
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
            Zero3(agent.disp);
            if (agent.state == kCrowdAgentOffMesh)
                continue;
            float counted = 0.0f;
            for (int k = 0; k < agent.neiCount; ++k)
            {
                const int id = agent.neis[k].index;
                if (id < m_ActiveAgentCount)
                {
                    const CrowdAgent& other = m_Agents[m_ActiveAgents[id]];
                    const float dx = agent.npos[0] - other.npos[0];
                    const float dz = agent.npos[2] - other.npos[2];
                    const float d = std::sqrt(dx * dx + dz * dz);
                    const float r = agent.params.radius + other.params.radius;
                    if (d > r)
                        continue;
                    if (d < 0.0001f)
                    {
                        // At the same spot there is no direction to push in, so the agent steps
                        // 0.01 sideways to its desired velocity. The side depends on the order in
                        // the active list, so two agents with the same heading part. Without a
                        // desired velocity nothing moves.
                        float px = -agent.dvel[2];
                        float pz = agent.dvel[0];
                        if (id >= i)
                        {
                            px = -px;
                            pz = -pz;
                        }
                        const float len = std::sqrt(px * px + pz * pz);
                        if (len > 0.0f)
                        {
                            agent.disp[0] += px / len * 0.01f;
                            agent.disp[2] += pz / len * 0.01f;
                        }
                    }
                    else
                    {
                        const float share = PriorityShare(agent.params.priority, other.params.priority);
                        const float scale = share * (r - d) * 0.7f / d;
                        agent.disp[0] += dx * scale;
                        agent.disp[2] += dz * scale;
                    }
                    counted += 1.0f;
                }
                else
                {
                    const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
                    const float low = agent.npos[1];
                    const float high = agent.npos[1] + agent.params.height;
                    float depth = 0.0f;
                    bool overlap;
                    if (o.kind == kCrowdObstacleBox)
                    {
                        // Obstacles do not yield, so the agent takes the whole depth and no
                        // priority is asked for. Its own height range is passed along, so that an
                        // obstacle above or below it need not count.
                        float corners[8][3];
                        OrientedBoxCorners(o.pos, o.extents, o.axisX, o.axisY, o.axisZ, corners);
                        overlap = ObstacleHullDistance(depth, corners, agent.npos, agent.params.radius, low, high);
                    }
                    else
                        overlap = CapsulePenetrationXZ(o.pos, o.extents, o.axisY, agent.npos, agent.params.radius, low, high, depth);
                    if (!overlap)
                        continue;
                    float dx = agent.npos[0] - o.pos[0];
                    float dz = agent.npos[2] - o.pos[2];
                    const float d = std::sqrt(dx * dx + dz * dz);
                    // The agent stands on the obstacle's centre, where no direction is defined,
                    // and x is used instead.
                    if (d <= 0.0001f)
                    {
                        dx = 1.0f;
                        dz = 0.0f;
                    }
                    else
                    {
                        dx /= d;
                        dz /= d;
                    }
                    agent.disp[0] += dx * depth * 0.7f;
                    agent.disp[2] += dz * depth * 0.7f;
                    counted += 1.0f;
                }
            }
            if (counted > 0.0001f)
            {
                agent.disp[0] /= counted;
                agent.disp[2] /= counted;
            }
        }
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
            if (agent.state == kCrowdAgentOffMesh)
                continue;
            agent.npos[0] += agent.disp[0];
            agent.npos[2] += agent.disp[2];
        }
    }
}

// Brings the agent back to the mesh after integration and collisions have moved it freely: the
// corridor follows to the new position, and the agent takes the one the corridor could reach.
// Corners and distance are then found again, because the link trigger and the next update's first
// passes read them.
void Crowd::MoveCorridorAndSample(int index, NavMeshQuery& query)
{
    CrowdAgent& agent = m_Agents[index];
    if (agent.state == kCrowdAgentOffMesh)
    {
        agent.remainingDistance = kInfinity;
        return;
    }
    PathCorridor& corridor = agent.corridor;
    corridor.MovePosition(agent.npos, query, m_Filters[index]);
    Copy3(agent.npos, corridor.GetPos());
    // An idle agent has no way to follow, so its corridor shrinks to the polygon it was pushed
    // onto.
    if (agent.state == kCrowdAgentIdle)
        corridor.Reset(corridor.GetFirstPoly(), agent.npos);
    int count = 0;
    corridor.FindCorners(agent.cornerVerts, agent.cornerFlags, agent.cornerPolys, count, kCrowdMaxCorners, query);
    agent.cornerCount = count;
    agent.remainingDistance = ComputeRemainingDistance(agent);
    // Sampled last and written to the agent alone, so the corridor keeps its own height.
    if (m_HeightSampler != nullptr && m_HeightSampler->HasData())
    {
        Vector3f p(agent.npos[0], agent.npos[1], agent.npos[2]);
        if (m_HeightSampler->SampleHeight(p))
            agent.npos[1] = p.y;
    }
}

// Starts the crossing for agents whose last corner is the entrance of a link. It runs on the
// calling thread because it claims links in the shared set: the first agent in the list gets the
// link, and later ones wait in the at-link state, where steering gives them a desired velocity of
// zero.
void Crowd::TriggerOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        if (agent.state == kCrowdAgentOffMesh)
            continue;
        const int n = agent.cornerCount;
        bool atLink = false;
        if (n > 0 && (agent.cornerFlags[n - 1] & kNavStraightPathOffMeshConnection))
        {
            const float d2 = Dist2XZ(agent.npos, &agent.cornerVerts[3 * (n - 1)]);
            // Close enough means 2.25 radii, or 1.125 at radius 0.5, or else the way of one step,
            // so that a fast agent does not run past the entrance between two updates.
            const float trigger = 2.25f * agent.params.radius;
            const float step = dt * Len3(agent.vel);
            atLink = d2 < trigger * trigger || d2 < step * step;
        }
        // Decided anew in each update: an agent that was pushed away from the entrance, or whose
        // path changed, goes back to walking.
        if (atLink)
            agent.state = kCrowdAgentAtOffMeshLink;
        else if (agent.state == kCrowdAgentAtOffMeshLink)
            agent.state = kCrowdAgentWalking;
        if (agent.state != kCrowdAgentAtOffMeshLink)
            continue;
        const PolyRef link = agent.cornerPolys[n - 1];
        if (IsLinkOccupied(link))
            continue;
        CrowdAgentAnimation& anim = m_Animations[index];
        if (!agent.corridor.MoveOverOffMeshConnection(link, anim.startPos, anim.endPos))
        {
            agent.corridor.SetValid(false);
            continue;
        }
        // Claimed at once, so that agents further on in this loop find the link taken.
        OccupyLink(link);
        Copy3(anim.initPos, agent.npos);
        anim.t = 0.0f;
        anim.polyRef = link;
        // The horizontal length of the link. The t of the record is therefore a distance along it
        // and not a time.
        anim.tmax = std::sqrt(Dist2XZ(anim.startPos, anim.endPos));
        agent.state = kCrowdAgentOffMesh;
        agent.cornerCount = 0;
        agent.neiCount = 0;
    }
}

// Moves agents along their links in two stretches, first from where they stood to the entrance and
// then to the far end. Agents without automatic traversal are left alone and stay on the link
// until CompleteOffMeshLink is called for them; stopped agents pause.
void Crowd::AnimateOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        CrowdAgentAnimation& anim = m_Animations[index];
        if ((agent.flags & kCrowdAgentStopped) || agent.state != kCrowdAgentOffMesh || anim.polyRef == 0 ||
            !(agent.params.updateFlags & kCrowdAutoTraverseOffMesh))
            continue;
        // Links are crossed at twice the top speed. A link of length 4 at maxSpeed 2 takes 1 s,
        // and at radius 0.5 the ramp is min(0.6, 1.125) = 0.6 of it, which leaves 3.4 for the
        // crossing proper.
        anim.t += 2.0f * agent.params.maxSpeed * dt;
        const float ramp = std::min(0.15f * anim.tmax, 2.25f * agent.params.radius);
        float dir[3];
        if (anim.t < ramp)
        {
            const float u = ramp > 0.0f ? anim.t / ramp : 1.0f;
            for (int k = 0; k < 3; ++k)
            {
                agent.npos[k] = anim.initPos[k] + (anim.startPos[k] - anim.initPos[k]) * u;
                dir[k] = anim.startPos[k] - anim.initPos[k];
            }
        }
        else if (anim.t < anim.tmax)
        {
            const float span = anim.tmax - ramp;
            const float u = span > 0.0f ? (anim.t - ramp) / span : 1.0f;
            for (int k = 0; k < 3; ++k)
            {
                agent.npos[k] = anim.startPos[k] + (anim.endPos[k] - anim.startPos[k]) * u;
                dir[k] = anim.endPos[k] - anim.startPos[k];
            }
        }
        else
        {
            const float span = anim.tmax - ramp;
            // u goes beyond 1 here, so the way left over from this step is carried past the link's
            // end: t = 4.2 of 4 gives 3.6 / 3.4, about 1.06.
            const float u = span > 0.0f ? (anim.t - ramp) / span : 1.0f;
            float point[3];
            for (int k = 0; k < 3; ++k)
                point[k] = anim.startPos[k] + (anim.endPos[k] - anim.startPos[k]) * u;
            const float end[3] = {anim.endPos[0], anim.endPos[1], anim.endPos[2]};
            // Must come before the move, as it takes the link off the front of the corridor so
            // that the corridor stands on the ground behind it. The agent's position then comes
            // from the corridor and so lies on the mesh.
            CompleteOffMeshLink(index, false);
            agent.corridor.MovePosition(point, *m_Query, m_Filters[index]);
            Copy3(agent.npos, agent.corridor.GetPos());
            for (int k = 0; k < 3; ++k)
                dir[k] = agent.npos[k] - end[k];
        }
        const float len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
        if (len > 0.0f)
        {
            dir[0] /= len;
            dir[2] /= len;
        }
        // Gives the agent a level velocity at full speed along its direction. The grid and the
        // avoidance of others predict it by this, and it walks on with it after the link. Where
        // the direction has no horizontal part, the velocity is zero.
        agent.vel[0] = agent.nvel[0] = dir[0] * agent.params.maxSpeed;
        agent.vel[1] = agent.nvel[1] = 0.0f;
        agent.vel[2] = agent.nvel[2] = dir[2] * agent.params.maxSpeed;
    }
}
