#pragma once
// Questions asked of a TiledNavMesh: the polygon corridor between two
// polygons by an always sliced A* search, the corner points along a corridor,
// and the spatial queries (closest points, heights, nearest polygon, raycast,
// movement along the surface, neighbourhoods, walls).
//
// One thread uses a query at a time, and the mesh must not change while a
// query runs (a tile removed between slices of a search ends it with
// kNavFailure). A query serves one search at a time; its node pools are
// shared with the spatial queries, so FindDistanceToWall must not run between
// the steps of a search (a debug contract). Nothing allocates after
// CreateNavMeshQuery and nothing logs; non-finite positions, extents or radii
// are refused with kNavFailure | kNavInvalidParam and an empty result.
#include <cstdint>

#include "Runtime/Navigation/Core/NavNodePool.h"
#include "Runtime/Navigation/Core/NavStatus.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

// 32 area costs and an include mask: a polygon or connection passes when its
// flags share a bit with includeMask.
struct QueryFilter
{
    float areaCost[kNavMaxAreas];
    uint32_t includeMask;

    QueryFilter() : includeMask(0xffffffffu)
    {
        for (float& cost : areaCost)
            cost = 1.0f;
    }
    bool PassFilter(PolyRef ref, const TiledNavMesh& nav) const { return (nav.GetPolyFlags(ref) & includeMask) != 0; }
};

// A connection's cost modifier unless it is -1, else the area's cost.
float GetPolyCost(PolyRef ref, const TiledNavMesh& nav, const QueryFilter& filter);

enum NavStraightPathFlags
{
    kNavStraightPathStart = 1,
    kNavStraightPathEnd = 2,
    kNavStraightPathOffMeshConnection = 4,
};

struct NavRaycastHit
{
    float t;
    // (dz, -dx) / length of the stopping edge; 0 when no wall was hit.
    float normal[2];
    float pathCost;
    PolyRef lastRef;
    PolyRef hitRef;
};

class NavMeshQuery
{
public:
    NavMeshQuery() = default;
    ~NavMeshQuery() { Release(); }
    NavMeshQuery(const NavMeshQuery&) = delete;
    NavMeshQuery& operator=(const NavMeshQuery&) = delete;

    // maxNodes above 65535 is refused: node indices are 16-bit.
    NavStatus Init(const TiledNavMesh* nav, int maxNodes);
    void Release();
    const TiledNavMesh* GetNavMesh() const { return m_Nav; }

    NavStatus InitPathSearch(PolyRef startRef, PolyRef endRef, const float startPos[3], const float endPos[3], const QueryFilter* filter);
    NavStatus UpdatePathSearch(int maxIterations, int* iterationsDone);
    NavStatus FinalizePathSearch(int* pathCount);
    NavStatus FinalizePathSearchPartial(int* pathCount, const PolyRef* existing, int existingCount);
    NavStatus CopyPathSearchResult(PolyRef* path, int* pathCount, int maxPath);
    NavStatus GetPortalPoints(PolyRef from, PolyRef to, float left[3], float right[3]) const;
    NavStatus FindStraightPath(const float startPos[3], const float endPos[3], const PolyRef* path, int pathSize, float* points,
                               uint8_t* pointFlags, PolyRef* pointRefs, int* pointCount, int maxPoints) const;

    NavStatus ClosestPointOnPolyBoundary(PolyRef ref, const float pos[3], float out[3]) const;
    NavStatus ClosestPointOnPoly(PolyRef ref, const float pos[3], float out[3]) const;
    NavStatus GetPolyHeight(PolyRef ref, const float pos[3], float* height) const;
    NavStatus FindNearestPoly(const float centre[3], const float extents[3], const QueryFilter* filter, PolyRef* nearestRef,
                              float nearestPoint[3]) const;
    NavStatus Raycast(PolyRef startRef, const float startPos[3], const float endPos[3], const QueryFilter* filter, NavRaycastHit* hit,
                      PolyRef* path, int* pathCount, int maxPath) const;
    NavStatus MoveAlongSurface(PolyRef startRef, const float startPos[3], const float endPos[3], const QueryFilter* filter,
                               float resultPos[3], PolyRef* visited, int* visitedCount, int maxVisited);
    NavStatus FindLocalNeighbourhood(PolyRef startRef, const float centrePos[3], float radius, const QueryFilter* filter, PolyRef* refs,
                                     PolyRef* parents, int* count, int maxResult);
    NavStatus GetPolyWallSegments(PolyRef ref, const QueryFilter* filter, float* segments, PolyRef* segmentRefs, int* count,
                                  int maxSegments) const;
    NavStatus FindDistanceToWall(PolyRef startRef, const float centrePos[3], const QueryFilter* filter, float* distance, float hitPos[3],
                                 float hitNormal[3], uint32_t* hitFlags);

    const NavNodePool& GetNodePool() const { return m_NodePool; }
    bool IsSearchInProgress() const { return (m_Query.status & kNavInProgress) != 0; }

private:
    struct SearchState
    {
        NavStatus status;
        NavNode* lastBestNode;
        NavNode* pathHead;
        float lastBestNodeCost;
        PolyRef startRef;
        PolyRef endRef;
        float startPos[3];
        float endPos[3];
        const QueryFilter* filter;
        uint32_t removalStamp;
    };

    // currentCost is the current polygon's cost, worked out once per node.
    void ExpandNeighbour(const NavLink* link, PolyRef parentRef, PolyRef currentRef, NavNode* current, float currentCost);
    bool LinkPortal(const NavLink* link, PolyRef from, float left[3], float right[3]) const;
    int ReverseChain(NavNode* from);
    bool SearchNodesValid() const;

    const TiledNavMesh* m_Nav = nullptr;
    SearchState m_Query = {};
    NavNodePool m_TinyPool;
    NavNodePool m_NodePool;
    NavNodeQueue m_OpenList;
};

// Allocated through NavAlloc; none when Init fails (everything freed).
NavMeshQuery* CreateNavMeshQuery(const TiledNavMesh* nav, int maxNodes);
void DestroyNavMeshQuery(NavMeshQuery* query);
