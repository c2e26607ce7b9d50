/*
 * Keeps the mesh's tiles in step with the obstacles through a repeating cycle of three steps.
 * CollectRequests compares obstacle versions, gathers the bounds that were left or entered and
 * turns the touched tiles into requests. ScheduleRebuild starts one job per request, and
 * ApplyResults waits for the jobs and swaps their results into the mesh. Requests and results pair
 * by index, and the jobs hold raw pointers into both arrays, so neither array may be resized
 * before the fence has been waited on.
 */
#include "Runtime/Navigation/Carving/NavMeshCarving.h"

#include <algorithm>

#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"

bool CarveShapeLess(const CarveShape& a, const CarveShape& b)
{
    if (a.centre.x != b.centre.x)
        return a.centre.x < b.centre.x;
    if (a.centre.z != b.centre.z)
        return a.centre.z < b.centre.z;
    if (a.centre.y != b.centre.y)
        return a.centre.y < b.centre.y;
    // Reached only for equal centres. Extents (2, 1, 1) give 6 and go before (1, 1, 1) with 3.
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

NavMeshCarving::NavMeshCarving(CarveTileServices& services)
    : m_Entries(kMemDynamicArray)
    , m_FreeSlots(kMemDynamicArray)
    , m_DirtyBounds(kMemDynamicArray)
    , m_Results(kMemDynamicArray)
    , m_Services(services)
    , m_JobData{0, nullptr, nullptr, this}
{
}

NavMeshCarving::~NavMeshCarving()
{
    // A running job may still be writing its result's data pointer, so the wait has to come before
    // the loop that frees them.
    SyncFence(m_Fence);
    for (CarveResult& result : m_Results)
        NavFree(result.data);
}

void NavMeshCarving::AddObstacle(CarveObstacle* obstacle, int32_t* handle)
{
    int32_t index;
    if (!m_FreeSlots.empty())
    {
        // Slots are reused, last freed first, and entries never shift, so the handles of other
        // obstacles stay valid.
        index = m_FreeSlots[m_FreeSlots.size() - 1];
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int32_t(m_Entries.size());
        m_Entries.push_back(CarveEntry());
    }
    CarveEntry& entry = m_Entries[size_t(index)];
    entry.shape = CarveShape();
    entry.lastBounds = MinMaxAABB();
    entry.obstacle = obstacle;
    // Version -1 also says that lastBounds holds nothing real yet, so neither a refresh nor a
    // removal will mark it dirty.
    entry.version = -1;
    *handle = index;
}

void NavMeshCarving::RemoveObstacle(int32_t* handle)
{
    if (*handle < 0 || size_t(*handle) >= m_Entries.size())
        return;
    CarveEntry& entry = m_Entries[size_t(*handle)];
    // An obstacle removed before its first refresh was in no request, so there is no hole to undo.
    if (entry.version != -1)
        m_DirtyBounds.push_back(entry.lastBounds);
    entry.obstacle = nullptr;
    m_FreeSlots.push_back(*handle);
    *handle = -1;
}

void NavMeshCarving::AddSurface(int surface) { m_NewSurfaces.insert(surface); }

void NavMeshCarving::GatherShapes(const MinMaxAABB& tile, dynamic_array<CarveShape>& out) const
{
    for (const CarveEntry& entry : m_Entries)
        if (entry.obstacle != nullptr && IntersectMinMaxAABBInclusive(entry.lastBounds, tile))
            out.push_back(entry.shape);
}

void NavMeshCarving::CollectRequests()
{
    // Last collection's tiles not yet applied (no slot 0 ran since): the
    // jobs still read the request list this refills.
    if (!m_Requests.empty() || HasJobsInFlight())
        ApplyResults();
    bool anyObstacle = false;
    for (const CarveEntry& entry : m_Entries)
        anyObstacle = anyObstacle || entry.obstacle != nullptr;
    // Returning here leaves m_NewSurfaces filled, so surfaces loaded while there are no obstacles
    // are still treated as new once one appears.
    if (!anyObstacle && m_DirtyBounds.empty())
        return;

    dynamic_array<MinMaxAABB> changed(kMemTempAlloc);
    for (CarveEntry& entry : m_Entries)
    {
        if (entry.obstacle == nullptr)
            continue;
        int32_t version = entry.obstacle->GetCarveVersion();
        if (version == entry.version)
            continue;
        // The tiles the obstacle has left must be rebuilt too, so its old bounds are saved before
        // the refresh overwrites them.
        if (entry.version != -1)
            m_DirtyBounds.push_back(entry.lastBounds);
        entry.version = version;
        entry.obstacle->GetCarveShape(entry.shape);
        entry.lastBounds = entry.shape.bounds;
        changed.push_back(entry.lastBounds);
    }
    if (changed.empty() && m_DirtyBounds.empty() && m_NewSurfaces.empty())
        return;

    const NavMeshParams& params = m_Services.GetCarveParams();
    // With a radius of 0.5 each tile grows by 0.7075 on its four sides. Upwards it grows by the
    // agent height, so a shape hanging less than that above the tile still touches it.
    const float r = params.walkableRadius * 1.415f;
    std::vector<CarveTileBounds> tiles;
    m_Services.CollectTileBounds(tiles);
    for (const CarveTileBounds& tile : tiles)
    {
        Vector3f bmin = tile.bounds.GetMin();
        Vector3f bmax = tile.bounds.GetMax();
        bmin.x -= r;
        bmin.z -= r;
        bmax.x += r;
        bmax.z += r;
        bmax.y += params.walkableHeight;
        const MinMaxAABB widened(bmin, bmax);

        bool dirtyByRemoval = false;
        bool dirty = false;
        if (m_NewSurfaces.count(tile.surface) != 0)
        {
            dirty = true;
        }
        else
        {
            // This loop runs even though one dirty flag would do for the rebuild, because the test
            // for empty requests below needs to know whether a shape left the tile.
            for (const MinMaxAABB& b : m_DirtyBounds)
                dirtyByRemoval = dirtyByRemoval || IntersectMinMaxAABBInclusive(b, widened);
            dirty = dirtyByRemoval;
            for (size_t i = 0; i < changed.size() && !dirty; ++i)
                dirty = IntersectMinMaxAABBInclusive(changed[i], widened);
        }
        if (!dirty)
            continue;
        CarveRequest request{tile.surface, tile.x, tile.y, dynamic_array<CarveShape>(kMemAI)};
        GatherShapes(widened, request.shapes);
        // Without shapes a tile is requested only if one left it, as its old hole must then go. A
        // tile of a new surface with no overlapping shape is skipped.
        if (request.shapes.empty() && !dirtyByRemoval)
            continue;
        m_Requests.push_back(std::move(request));
    }
    m_Results.resize_initialized(m_Requests.size(), CarveResult{nullptr, 0, 0});
    m_NewSurfaces.clear();
    m_DirtyBounds.clear();
}

void NavMeshCarving::CarveTileJob(void* data, unsigned index)
{
    JobData& job = *static_cast<JobData*>(data);
    CarveRequest& request = job.requests[index];
    CarveResult& result = job.results[index];
    // Set first so that the early return for missing baked bytes reports an invalid tile, which
    // ApplyResults removes from the mesh.
    result = CarveResult{nullptr, 0, kCarveStatusInvalid};
    const NavMeshCarving& self = *job.carving;
    int size = 0;
    const unsigned char* baked = self.m_Services.FindBakedTileData(request.surface, request.x, request.y, size);
    if (baked == nullptr)
        return;
    std::sort(request.shapes.begin(), request.shapes.end(), CarveShapeLess);
    const NavMeshParams& params = self.m_Services.GetCarveParams();
    int outSize = 0;
    result.status = BuildCarvedTile(result.data, outSize, baked, size, int(request.shapes.size()), request.shapes.data(),
                                    params.walkableHeight, params.walkableRadius, params.tileSize);
    result.size = outSize;
}

void NavMeshCarving::ScheduleRebuild()
{
    if (m_Requests.empty())
        return;
    // Jobs of an earlier schedule read m_JobData, so they must finish before it is overwritten.
    SyncFence(m_Fence);
    m_JobData = JobData{m_Requests.size(), m_Requests.data(), m_Results.data(), this};
    ScheduleJobForEachWithFence(m_Fence, &CarveTileJob, &m_JobData, int(m_Requests.size()), nullptr, 1);
}

void NavMeshCarving::ApplyResults()
{
    SyncFence(m_Fence);
    for (size_t i = 0; i < m_Requests.size() && i < m_Results.size(); ++i)
    {
        const CarveRequest& request = m_Requests[i];
        CarveResult& result = m_Results[i];
        switch (result.status)
        {
        case kCarveStatusUnchanged: m_Services.RestoreBakedTile(request.surface, request.x, request.y); break;
        case kCarveStatusBuilt:
            // The old tile goes before the new one is added to its cell. A built result without
            // bytes leaves the cell empty.
            m_Services.RemoveTileAt(request.surface, request.x, request.y);
            if (result.data != nullptr && result.size > 0)
                m_Services.AddCarvedTile(result.data, result.size, request.surface);
            else
                NavFree(result.data);
            break;
        default:
            m_Services.RemoveTileAt(request.surface, request.x, request.y);
            NavFree(result.data);
            break;
        }
        result.data = nullptr;
    }
    m_Requests.clear();
    m_Results.clear();
}
