#pragma once
// NavMeshWorld: the one run-time owner of navigation. It holds one tiled
// mesh with its query and height sampler, made from the first NavMeshData
// loaded; every further asset baked with the same parameters becomes a
// surface of that mesh, its tiles owned by the surface id. The crowd, the
// crowd is made with the mesh; the carving and the registries of agents,
// obstacles and links join it with their own pieces.
// Threading: main thread only. Errors: failures are logged and leave the
// world empty or holding whole surfaces only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

class Crowd;
class NavMeshCarving;
class NavMeshWorldCarveServices;
class NavMeshAgent;
class NavMeshObstacle;
class OffMeshLink;
class Transform;
class CrowdHeightSampler;
struct QueryFilter;
class NavMeshData;
class NavMeshQuery;
struct NavMeshTileData;

// Equal within 0.00001 in tile size and the agent's height, radius and
// climb; the cell size is not compared.
bool NavMeshParamsMatch(const NavMeshParams& a, const NavMeshParams& b);

struct NavSurfaceRecord
{
    NavMeshData* source = nullptr;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    std::vector<PolyRef> offMeshConnections;
    // The source's tiles with a header by cell, then stored order: the
    // carving looks a baked tile up for every rebuild.
    struct BakedCell
    {
        int32_t x;
        int32_t y;
        size_t index;
    };
    std::vector<BakedCell> bakedCells;
};

// The record the scripting layer copies (36 bytes).
struct NavMeshQueryHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int32_t mask;
    int32_t hit;
};
static_assert(sizeof(NavMeshQueryHit) == 36);
static_assert(offsetof(NavMeshQueryHit, normal) == 12 && offsetof(NavMeshQueryHit, distance) == 24 &&
              offsetof(NavMeshQueryHit, mask) == 28 && offsetof(NavMeshQueryHit, hit) == 32);

// A baked tile's box and cell as the carving sees it.
struct NavTileBounds
{
    float bmin[3];
    float bmax[3];
    int32_t x;
    int32_t y;
    int32_t surface;
};

// Position (+inf, +inf, +inf), normal zero, distance +inf, mask 0, no hit.
NavMeshQueryHit NavMeshNoHit();

struct NavMeshTriangulation
{
    std::vector<int32_t> areas;
    std::vector<int32_t> indices;
    std::vector<Vector3f> vertices;
};

// A polygon corridor as the scripting class holds it.
struct NavMeshPath
{
    enum Status
    {
        kComplete = 0,
        kPartial = 1,
        kInvalid = 2,
    };
    uint32_t changeStamp = 0;
    int status = kInvalid;
    std::vector<PolyRef> polygons;
    Vector3f source;
    Vector3f target;

    // Room for n polygons, rounded up to a multiple of 32.
    void ReservePolygons(int n) { polygons.reserve(size_t((std::max(n, 0) + 31) / 32 * 32)); }
};

class NavMeshWorld
{
public:
    NavMeshWorld();
    ~NavMeshWorld();
    NavMeshWorld(const NavMeshWorld&) = delete;
    NavMeshWorld& operator=(const NavMeshWorld&) = delete;

    // The surface id, or 0 when nothing was loaded.
    int LoadAdditionalData(NavMeshData& data);
    int LoadSurface(NavMeshData& data);
    void UnloadSurface(int id);
    void UnloadData(const NavMeshData& data);
    void Reset();
    void CollectLoadedData(std::set<int>& instanceIDs) const;

    // The carving's tile services. Every baked tile of every surface, in
    // ascending surface id and stored order, whether in the mesh or not
    // (appended to out).
    void CollectTileBounds(std::vector<NavTileBounds>& out) const;
    // The surface's baked tile at the cell (the first in stored order), or
    // none; empty or headerless records never match.
    const NavMeshTileData* FindBakedTileData(int surface, int x, int y) const;
    // Puts the baked tile back in place of what the mesh holds there.
    void RestoreBakedTile(int surface, int x, int y);
    void RemoveTileAt(int surface, int x, int y);
    // The mesh takes data (from the navigation alloc hook) and frees it
    // later; refused, it is freed at once.
    void AddCarvedTile(unsigned char* data, int size, int surface);

    const NavMeshParams& GetParams() const { return m_Params; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    TiledNavMesh* GetMesh() const { return m_Mesh; }
    NavMeshQuery* GetQuery() const { return m_Query; }
    CrowdHeightSampler* GetHeightQuery() const { return m_HeightQuery; }
    Crowd* GetCrowd() const { return m_Crowd; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    const std::map<int, NavSurfaceRecord>& GetSurfaces() const { return m_Surfaces; }

    // Along the surface from the snapped source towards the target: hit when
    // a wall or a filtered polygon stopped it before the target.
    bool Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    // The nearest wall from the snapped position, at any distance.
    bool FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& position, const QueryFilter& filter) const;
    // The nearest point of the mesh within maxDistance (a box of that half
    // size, then the distance); the no-hit record otherwise. Silent.
    bool SamplePosition(NavMeshQueryHit& hit, const Vector3f& position, const QueryFilter& filter, float maxDistance) const;
    // The corridor from the snapped source to the snapped target: its
    // polygon count, 0 for an invalid path; a non-finite coordinate or a
    // point off the mesh leaves the path untouched.
    int CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const;
    // The corner points of the path, at most maxCorners (0 below 2).
    int CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const;
    // Every polygon of more than two vertices as a fan, vertices not shared
    // and put at the polygon's height (a vertex keeps its y where the height
    // lookup fails), one area per triangle.
    void Triangulate(NavMeshTriangulation& out) const;

    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    // Stored when positive, else 0; the crowd takes them too.
    void SetAvoidancePredictionTime(float seconds);
    void SetPathfindingIterationsPerFrame(int count);

    // The crowd's default cost of the area, when there is a crowd.
    void SetAreaCost(int index, float cost);
    // False without a crowd.
    bool IsOffMeshLinkOccupied(PolyRef ref) const;

    // The registries of enabled components: unordered, a removal moves the
    // last entry into the freed slot; each component keeps its index (-1
    // when not registered).
    struct ObstacleRegistration
    {
        NavMeshObstacle* obstacle;
        int carvingHandle;
        int crowdHandle;
    };
    void RegisterAgent(NavMeshAgent& agent, int& handle);
    void UnregisterAgent(int& handle);
    void RegisterObstacle(NavMeshObstacle& obstacle, int& handle);
    void UnregisterObstacle(int& handle);
    void RegisterOffMeshLink(OffMeshLink& link, int& handle);
    void UnregisterOffMeshLink(int& handle);
    const std::vector<NavMeshAgent*>& GetAgents() const { return m_Agents; }
    const std::vector<ObstacleRegistration>& GetObstacles() const { return m_Obstacles; }
    const std::vector<OffMeshLink*>& GetOffMeshLinks() const { return m_OffMeshLinks; }

    // The link components' connections; nothing, 0 or false without a mesh.
    PolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, int userId, bool bidirectional, int area);
    void RemoveOffMeshLink(PolyRef ref);
    void SetOffMeshLinkCostOverride(PolyRef ref, float cost);
    void SetOffMeshLinkActive(PolyRef ref, bool active);
    bool GetOffMeshLinkInfo(PolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;

    // Slot 0: carving's finished tiles, the links, the crowd and the agents'
    // transforms (nothing while no mesh is loaded).
    void Update();
    void UpdateOffMeshLinks();
    void UpdateCrowdAndTransforms();
    // The agents' transforms from the crowd in jobs, then their messages.
    void WriteAgentTransforms(float dt);
    // Slot 1: each obstacle carves or is a crowd obstacle.
    void UpdateObstacles();
    // Slot 1 after the obstacles: the tiles they changed go to the carving
    // jobs, which run until the next slot 0 (outside play mode they are
    // applied at once).
    void UpdateCarving();

    // The write-back's slices: agents / 10 + 1 jobs, at most 16, contiguous
    // and in order, each the remaining agents over the remaining jobs.
    struct AgentJobSlice
    {
        NavMeshAgent* const* agents;
        Transform** transforms;
        uint32_t* masks;
        int count;
        float dt;
    };
    static constexpr int kMaxAgentJobs = 16;
    static int AgentJobCount(int agentCount);
    static int SplitAgentJobs(AgentJobSlice* slices, NavMeshAgent* const* agents, Transform** transforms, uint32_t* masks, int count,
                              float dt);

private:
    PolyRef Snap(const Vector3f& position, const QueryFilter& filter, float snapped[3]) const;
    void Create(const NavMeshData& data);
    bool CreateCrowd(float extentScale);
    void CreateCarving();
    void DestroyCarving();
    // Waits for carving jobs, which read the surfaces and their assets' bytes,
    // and puts their tiles into the mesh.
    void FinishCarving();
    void DestroyCrowd();
    void FailCreate(const char* message);

    NavMeshParams m_Params = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    Vector3f m_QueryExtents;
    float m_AvoidancePredictionTime = 2.0f;
    int m_PathfindingIterationsPerFrame = 100;
    TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    CrowdHeightSampler* m_HeightQuery = nullptr;
    Crowd* m_Crowd = nullptr;
    NavMeshWorldCarveServices* m_CarveServices = nullptr;
    NavMeshCarving* m_Carving = nullptr;
    int m_NextSurfaceId = 0;
    std::map<int, NavSurfaceRecord> m_Surfaces;
    std::vector<NavMeshAgent*> m_Agents;
    std::vector<ObstacleRegistration> m_Obstacles;
    std::vector<OffMeshLink*> m_OffMeshLinks;
    std::vector<Transform*> m_WriteBackTransforms;
    std::vector<uint32_t> m_WriteBackMasks;
};

// What navigation asks of the player above it. Null: no per-frame steps.
// Threading: set at start-up and shutdown on the main thread.
struct NavigationHooks
{
    // Writes a slot of the player loop's callbacks (the shell owns them).
    void (*setPlayerLoopSlot)(PlayerLoopSlot slot, void (*callback)()) = nullptr;
};

inline constexpr HookEntry kNavigationHookEntries[] = {
    VELKA_HOOK(NavigationHooks, setPlayerLoopSlot),
};
static_assert(HookEntriesCoverTable(kNavigationHookEntries, sizeof(NavigationHooks)));

const NavigationHooks& GetNavigationHooks();
void SetNavigationHooks(const NavigationHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(NavigationHooks, GetNavigationHooks, SetNavigationHooks);

// The two loop steps CreateNavMeshWorld installs in slots 0 and 1.
void NavMeshUpdateHook();
void NavMeshObstacleHook();

// Creates the world and installs its loop steps.
void CreateNavMeshWorld();
void DestroyNavMeshWorld();
// None outside the navigation module's lifetime.
NavMeshWorld* GetNavMeshWorld();
