#pragma once
// Obstacles carving the navigation mesh: one entry per carving obstacle,
// the tiles that changed obstacles, removed obstacles and newly loaded
// surfaces touch, one job per such tile rebuilding it from its baked bytes
// with every overlapping shape, and the swap of the results into the mesh.
// Main thread only, except the jobs; requests, results and the mesh change
// only while no job is in flight. The jobs read their own requests and the
// services only, so an obstacle may leave (a component disabled late in the
// frame) while they run. Nothing is logged.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"
#include "Runtime/Navigation/Carving/CarvedTile.h"
#include "Runtime/Navigation/Core/TiledNavMesh.h"

// What carving reads of an obstacle: a version that changes whenever its
// shape does, and the shape.
class CarveObstacle
{
public:
    virtual ~CarveObstacle() = default;
    virtual int32_t GetCarveVersion() const = 0;
    virtual void GetCarveShape(CarveShape& shape) const = 0;
};

// One loaded tile of a surface: its bounds and grid cell.
struct CarveTileBounds
{
    MinMaxAABB bounds;
    int32_t x;
    int32_t y;
    int32_t surface;
};

// The navigation world's tile services. FindBakedTileData is called from
// job workers and must stay valid while jobs are in flight.
class CarveTileServices
{
public:
    virtual ~CarveTileServices() = default;
    // Surfaces in ascending id, each surface's tiles in stored order.
    virtual void CollectTileBounds(std::vector<CarveTileBounds>& out) const = 0;
    virtual const unsigned char* FindBakedTileData(int surface, int x, int y, int& size) const = 0;
    virtual void RestoreBakedTile(int surface, int x, int y) = 0;
    virtual void RemoveTileAt(int surface, int x, int y) = 0;
    // The mesh owns data (NavAlloc) from here on, or frees it when refused.
    virtual void AddCarvedTile(unsigned char* data, int size, int surface) = 0;
    virtual const NavMeshParams& GetCarveParams() const = 0;
};

struct CarveEntry
{
    CarveShape shape;
    MinMaxAABB lastBounds;
    CarveObstacle* obstacle; // null in a free slot
    int32_t version;         // -1 until the first refresh
};

struct CarveRequest
{
    int32_t surface;
    int32_t x;
    int32_t y;
    dynamic_array<CarveShape> shapes;
};

struct CarveResult
{
    unsigned char* data;
    int32_t size;
    int32_t status;
};

// Centre x, z, y ascending, then larger extents first: the carving order
// does not depend on the order obstacles registered in.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b);

class NavMeshCarving
{
public:
    explicit NavMeshCarving(CarveTileServices& services);
    // Waits for jobs in flight and discards their results.
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(CarveObstacle* obstacle, int32_t* handle);
    void RemoveObstacle(int32_t* handle);
    void AddSurface(int surface);

    // Applies the previous collection's results first when no ApplyResults
    // came between.
    void CollectRequests();
    void ScheduleRebuild();
    void ApplyResults();

    size_t GetRequestCount() const { return m_Requests.size(); }
    const CarveRequest& GetRequest(size_t i) const { return m_Requests[i]; }
    bool HasJobsInFlight() const { return !m_Fence.IsEmpty(); }

private:
    struct JobData
    {
        size_t count;
        CarveRequest* requests;
        CarveResult* results;
        NavMeshCarving* carving;
    };
    static void CarveTileJob(void* data, unsigned index);
    void GatherShapes(const MinMaxAABB& tile, dynamic_array<CarveShape>& out) const;

    JobFence m_Fence;
    dynamic_array<CarveEntry> m_Entries;
    dynamic_array<int32_t> m_FreeSlots;
    dynamic_array<MinMaxAABB> m_DirtyBounds;
    std::set<int> m_NewSurfaces;
    std::vector<CarveRequest> m_Requests;
    dynamic_array<CarveResult> m_Results;
    CarveTileServices& m_Services;
    JobData m_JobData;
};
