/*
 * Owns the one navigation world: the tiled mesh, the queries on it, the crowd that moves agents
 * and the carving that swaps tiles around obstacles. The first data loaded creates the mesh and
 * its helpers, later data joins as further surfaces if the bake settings match, and removing the
 * last surface resets everything but the registrations and the carving objects. Agents, obstacles
 * and links register by index and stay registered across resets. Each frame Update applies
 * finished carving, refreshes links and steps the crowd, while the obstacle hook feeds obstacles
 * to the crowd or the carving and schedules the next rebuild. Carving results must be applied
 * before surfaces change, because its jobs read the surface map.
 */
#include "Runtime/Navigation/NavMeshWorld.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Crowd/CrowdHeightSampler.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshWorldCarving.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{
NavMeshWorld* s_World = nullptr;
const int kWorldQueryNodes = 4096;

bool Near(float a, float b) { return std::fabs(a - b) <= 0.00001f; }

bool ReadTileCell(const NavVector<uint8_t>& bytes, int32_t& x, int32_t& y)
{
    // A buffer too short for a header, an empty one included, has no cell. The fields are copied
    // out with memcpy because a byte buffer promises no alignment for int32_t.
    if (bytes.size() < sizeof(NavMeshTileHeader))
        return false;
    std::memcpy(&x, bytes.data() + offsetof(NavMeshTileHeader, x), sizeof(x));
    std::memcpy(&y, bytes.data() + offsetof(NavMeshTileHeader, y), sizeof(y));
    return true;
}

bool CellLess(const NavSurfaceRecord::BakedCell& a, const NavSurfaceRecord::BakedCell& b)
{
    // Orders by x, then y, then index. FindBakedTileData depends on this order for its binary
    // search, and the index as last key makes the result definite when two tiles share a cell.
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.index < b.index;
}
} // namespace

bool NavMeshParamsMatch(const NavMeshParams& a, const NavMeshParams& b)
{
    // Just these four values decide whether data may join an existing mesh. The mesh, the snap
    // extents and the crowd were all set up from the first data's parameters and are not rebuilt
    // for later data.
    return Near(a.tileSize, b.tileSize) && Near(a.walkableHeight, b.walkableHeight) && Near(a.walkableRadius, b.walkableRadius) &&
           Near(a.walkableClimb, b.walkableClimb);
}

NavMeshWorld::NavMeshWorld() = default;

NavMeshWorld::~NavMeshWorld()
{
    // Reset runs while the carving still exists, since it applies the pending results first. After
    // that the carving can go, and last the components are told that they are no longer
    // registered.
    Reset();
    DestroyCarving();
    // Components outliving the world must not name slots of a later one.
    for (NavMeshAgent* agent : m_Agents)
        agent->RegistrationHandle() = -1;
    for (ObstacleRegistration& entry : m_Obstacles)
        entry.obstacle->RegistrationHandle() = -1;
    for (OffMeshLink* link : m_OffMeshLinks)
        link->RegistrationHandle() = -1;
}

int NavMeshWorld::LoadAdditionalData(NavMeshData& data)
{
    // The first load decides the bake settings for the whole mesh. Create leaves m_Mesh null both
    // on failure and for data without tiles, so one test covers the two cases.
    if (m_Mesh == nullptr)
    {
        Create(data);
        if (m_Mesh == nullptr)
            return 0;
    }
    else if (!NavMeshParamsMatch(m_Params, data.GetNavMeshParams()))
    {
        ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int id = LoadSurface(data);
    // A first load that failed leaves a mesh with no surface in it. Dropping it lets the next data
    // set its own parameters instead of being compared with those of the failed one.
    if (id == 0 && m_Surfaces.empty())
        Reset();
    if (id != 0)
    {
        // An agent may leave the registry while it enters the crowd (its
        // placement can log, and a log callback can disable it).
        const std::vector<NavMeshAgent*> agents = m_Agents;
        // Agents that registered before there was a mesh get their chance to join the crowd here.
        // The index test skips those that left the registry during this loop.
        for (NavMeshAgent* agent : agents)
            if (agent->GetRegistrationIndex() != -1 && !agent->InCrowd())
                agent->OnNavMeshLoaded();
    }
    return id;
}

void NavMeshWorld::Create(const NavMeshData& data)
{
    // Starts from nothing, so a failure at a later step can be undone by FailCreate without
    // touching older state. Carving comes last, when the mesh, query and crowd are in place.
    Reset();
    if (data.GetNavMeshTiles().empty())
        return;
    m_Params = data.GetNavMeshParams();
    // Half sizes of the box in which Snap looks for a polygon. With a radius of 0.5 and a height
    // of 2 it reaches 0.5 sideways and 2 up and down.
    m_QueryExtents = Vector3f(m_Params.walkableRadius, m_Params.walkableHeight, m_Params.walkableRadius);
    m_Mesh = CreateTiledNavMesh();
    if (m_Mesh == nullptr)
        return FailCreate("Out of memory");
    if (NavStatusFailed(m_Mesh->Init(m_Params)))
        return FailCreate("Initialization");
    m_Query = CreateNavMeshQuery(m_Mesh, kWorldQueryNodes);
    if (m_Query == nullptr)
        return FailCreate("Query allocation");
    // Through the navigation hooks (kMemAI by default), so that a failing
    // hook reaches this step too.
    void* sampler = NavAlloc(sizeof(CrowdHeightSampler));
    if (sampler == nullptr)
        return FailCreate("Height query allocation");
    // Built by placement into memory from NavAlloc, so Reset must call the destructor itself and
    // hand the memory to NavFree; a plain delete would not match.
    m_HeightQuery = new (sampler) CrowdHeightSampler();
    m_HeightQuery->Init(m_Params.walkableClimb * 1.05f, m_Params.cellSize);
    if (!CreateCrowd(m_Params.walkableRadius * 10.0f))
        return FailCreate("Crowd initialization");
    CreateCarving();
}

void NavMeshWorld::CreateCarving()
{
    // Carving outlives a reset, so a second Create finds it already there. Just DestroyCarving,
    // called from the destructor, takes it down.
    if (m_Carving != nullptr)
        return;
    m_CarveServices = VELKA_NEW(NavMeshWorldCarveServices, kMemAI)(*this);
    m_Carving = VELKA_NEW(NavMeshCarving, kMemAI)(*m_CarveServices);
}

void NavMeshWorld::DestroyCarving()
{
    // Its destructor waits for jobs still reading the services.
    VELKA_DELETE(m_Carving, kMemAI);
    m_Carving = nullptr;
    // The services go after the carving that was built on them. The obstacles' carving handles
    // named entries in the deleted object and are cleared below.
    VELKA_DELETE(m_CarveServices, kMemAI);
    m_CarveServices = nullptr;
    for (ObstacleRegistration& entry : m_Obstacles)
        entry.carvingHandle = -1;
}

void NavMeshWorld::FinishCarving()
{
    // Called before surfaces are added or removed and at the start of a frame's update. Without
    // carving there is nothing pending and the call does nothing.
    if (m_Carving != nullptr)
        m_Carving->ApplyResults();
}

bool NavMeshWorld::CreateCrowd(float extentScale)
{
    if (m_Crowd == nullptr)
    {
        void* memory = NavAlloc(sizeof(Crowd));
        if (memory == nullptr)
            return false;
        m_Crowd = new (memory) Crowd();
        // On failure the crowd object stays in m_Crowd. The caller answers with FailCreate, whose
        // Reset destroys it, so nothing is freed here.
        if (!m_Crowd->Init(4))
            return false;
        // Levels 1-4: low, medium, good and high quality.
        static const uint8_t kLevels[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int level = 1; level <= 4; ++level)
        {
            // Each level starts as a copy of level 0 and changes three fields, so the other
            // avoidance settings stay equal across levels. Level 3, for example, takes the third
            // row: 7 divisions, 2 rings, depth 3. Level 0 keeps what the crowd set up itself.
            ObstacleAvoidanceParams params = m_Crowd->GetObstacleAvoidanceParams(0);
            params.divisions = kLevels[level - 1][0];
            params.rings = kLevels[level - 1][1];
            params.depth = kLevels[level - 1][2];
            m_Crowd->SetObstacleAvoidanceParams(level, params);
        }
    }
    m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
    m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
    return m_Crowd->InitQueries(m_Mesh, m_HeightQuery, extentScale, kWorldQueryNodes);
}

void NavMeshWorld::DestroyCrowd()
{
    if (m_Crowd == nullptr)
        return;
    // The counterpart of the placement new in CreateCrowd: destructor by hand, then NavFree.
    // Clearing the pointer is what makes the other methods treat the crowd as absent.
    m_Crowd->~Crowd();
    NavFree(m_Crowd);
    m_Crowd = nullptr;
}

void NavMeshWorld::SetAvoidancePredictionTime(float seconds)
{
    // Negative input becomes 0, and so does NaN, because its comparison is false. The member feeds
    // CreateCrowd, while a crowd that already exists gets the value at once.
    m_AvoidancePredictionTime = seconds > 0.0f ? seconds : 0.0f;
    if (m_Crowd != nullptr)
        m_Crowd->SetAvoidancePredictionTime(m_AvoidancePredictionTime);
}

void NavMeshWorld::SetPathfindingIterationsPerFrame(int count)
{
    m_PathfindingIterationsPerFrame = count > 0 ? count : 0;
    if (m_Crowd != nullptr)
        m_Crowd->SetPathfindingIterationsPerFrame(m_PathfindingIterationsPerFrame);
}

void NavMeshWorld::SetAreaCost(int index, float cost)
{
    // Unlike the two settings above, the cost is not kept by the world: without a crowd the call
    // has no effect.
    if (m_Crowd != nullptr)
        m_Crowd->SetDefaultAreaCost(index, cost);
}

bool NavMeshWorld::IsOffMeshLinkOccupied(PolyRef ref) const { return m_Crowd != nullptr && m_Crowd->IsLinkOccupied(ref); }

void NavMeshWorld::FailCreate(const char* message)
{
    if (message != nullptr)
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Creating NavMesh failed: '%s'", message);
    else
        ErrorString("Creating NavMesh failed");
    // Takes down whatever Create had built so far and leaves m_Mesh null, which is how
    // LoadAdditionalData learns of the failure.
    Reset();
}

int NavMeshWorld::LoadSurface(NavMeshData& data)
{
    // The jobs look surfaces up in the map this adds to.
    FinishCarving();
    // Reset sets the counter to 0, and 0 is also the return value for a failed load, so real ids
    // begin at 1. A load that fails while other surfaces remain still uses up its number.
    if (m_NextSurfaceId == 0)
        m_NextSurfaceId = 1;
    const int id = m_NextSurfaceId++;
    NavSurfaceRecord record;
    // The record keeps a bare pointer to the data, and the mesh reads the tile bytes in place. The
    // data and its tile buffers must therefore stay put until the surface is unloaded; UnloadData
    // finds the surfaces by this pointer.
    record.source = &data;
    NavVector<NavMeshTileData>& tiles = data.GetNavMeshTilesForLoading();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        NavVector<uint8_t>& bytes = tiles[i].m_MeshData;
        // Empty tiles are skipped and never reach the record, so positions in record.tiles need
        // not agree with those in the data's tile array.
        if (bytes.empty())
            continue;
        PolyRef ref = 0;
        const NavStatus status = m_Mesh->AddTile(bytes.data(), int(bytes.size()), 0, id, &ref);
        if (NavStatusFailed(status))
        {
            if (status & (kNavWrongMagic | kNavWrongVersion))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & kNavOutOfMemory)
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Loading NavMesh tile #%i failed. Error code: %x", int(i),
                                           unsigned(status));
            // No record will own the tiles added so far: take them out again.
            for (const auto& [x, y] : record.tiles)
                if (const PolyRef added = m_Mesh->GetTileRefAt(x, y, id))
                    m_Mesh->RemoveTile(added, nullptr, nullptr);
            return 0;
        }
        const NavMeshTile* tile = m_Mesh->GetTileByRef(ref);
        // The cell is remembered rather than the tile reference, because carving can replace the
        // tile at a cell and the replacement has another reference. UnloadSurface looks up
        // whichever tile is there at that time.
        record.tiles.emplace_back(tile->header->x, tile->header->y);
    }
    m_HeightQuery->AddSurface(id, data.GetHeightMeshes(), data.GetHeightmaps(), data.GetName());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        int32_t x = 0, y = 0;
        // The original array position is stored with the cell, since tiles with too few bytes are
        // left out and sorting changes the order.
        if (ReadTileCell(tiles[i].m_MeshData, x, y))
            record.bakedCells.push_back({x, y, i});
    }
    std::sort(record.bakedCells.begin(), record.bakedCells.end(), CellLess);
    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        OffMeshConnectionParams params = {};
        params.startPos[0] = link.m_Start.x;
        params.startPos[1] = link.m_Start.y;
        params.startPos[2] = link.m_Start.z;
        params.endPos[0] = link.m_End.x;
        params.endPos[1] = link.m_End.y;
        params.endPos[2] = link.m_End.z;
        params.radius = link.m_Radius;
        params.costModifier = -1.0f;
        params.direction = link.m_LinkDirection != 0 ? 1 : 0;
        // One flag bit for each area, wrapping at 32: area 3 gives 8, and area 35 gives 8 as well.
        params.flags = 1u << (link.m_Area % 32);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        // Baked links have no component behind them. Update skips user ID 0 when it notes which
        // agents must be put back on their link.
        params.userId = 0;
        // Reference 0 means that no connection was made, so there is nothing to remove later.
        if (const PolyRef ref = m_Mesh->AddOffMeshConnection(params))
            record.offMeshConnections.push_back(ref);
    }
    // The record enters the map before the carving hears of the surface, so that lookups by this
    // id already succeed.
    m_Surfaces[id] = std::move(record);
    if (m_Carving != nullptr)
        m_Carving->AddSurface(id);
    return id;
}

void NavMeshWorld::UnloadSurface(int id)
{
    // Pending carved tiles are applied while the surface still exists. They then sit in the mesh
    // at their cells and are removed with the rest, instead of arriving for a surface that is
    // gone.
    FinishCarving();
    const auto found = m_Surfaces.find(id);
    if (found == m_Surfaces.end())
        return;
    m_HeightQuery->RemoveSurface(id);
    for (const auto& [x, y] : found->second.tiles)
        if (const PolyRef ref = m_Mesh->GetTileRefAt(x, y, id))
            m_Mesh->RemoveTile(ref, nullptr, nullptr);
    for (PolyRef ref : found->second.offMeshConnections)
        m_Mesh->RemoveOffMeshConnection(ref);
    m_Surfaces.erase(found);
    // Without surfaces the whole mesh goes too, so the next data may come with other bake
    // settings, and surface ids start at 1 again.
    if (m_Surfaces.empty())
        Reset();
}

void NavMeshWorld::UnloadData(const NavMeshData& data)
{
    // The ids are gathered first because UnloadSurface erases from m_Surfaces, which would break a
    // loop over the map. One asset can back several surfaces, and all of them go.
    std::vector<int> ids;
    for (const auto& [id, record] : m_Surfaces)
        if (record.source == &data)
            ids.push_back(id);
    for (int id : ids)
        UnloadSurface(id);
}

void NavMeshWorld::Reset()
{
    // Carving results are applied while there is still a mesh to take them. The carving objects
    // themselves are kept for the next mesh.
    FinishCarving();
    // Registrations stay; what they hold in the crowd and the mesh goes.
    for (NavMeshAgent* agent : m_Agents)
        agent->RemoveFromCrowd();
    for (OffMeshLink* link : m_OffMeshLinks)
        link->DropConnection();
    for (ObstacleRegistration& entry : m_Obstacles)
    {
        if (m_Crowd != nullptr && entry.crowdHandle != -1)
            m_Crowd->RemoveObstacle(entry.crowdHandle);
        // With -1 here UpdateObstacles adds the obstacle afresh once another crowd exists; an old
        // number would name a slot in a crowd that was destroyed.
        entry.crowdHandle = -1;
    }
    // The crowd's queries read the mesh: it goes first.
    DestroyCrowd();
    // The query was created on the mesh and is destroyed before it. The height query can follow,
    // as the crowd that was given it has already gone.
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    DestroyTiledNavMesh(m_Mesh);
    m_Mesh = nullptr;
    if (m_HeightQuery != nullptr)
    {
        m_HeightQuery->~CrowdHeightSampler();
        NavFree(m_HeightQuery);
    }
    m_HeightQuery = nullptr;
    m_NextSurfaceId = 0;
    m_Surfaces.clear();
    // The crowd settings return to their defaults with each reset. As Create resets first, a new
    // crowd starts with 100 iterations and 2 seconds.
    m_PathfindingIterationsPerFrame = 100;
    m_AvoidancePredictionTime = 2.0f;
}

void NavMeshWorld::CollectLoadedData(std::set<int>& instanceIDs) const
{
    // Adds to the set without clearing it. An asset that backs two surfaces appears once.
    for (const auto& [id, record] : m_Surfaces)
        instanceIDs.insert(record.source->GetInstanceID());
}

void NavMeshWorld::CollectTileBounds(std::vector<NavTileBounds>& out) const
{
    size_t total = 0;
    for (const auto& [id, record] : m_Surfaces)
        total += record.source->GetNavMeshTiles().size();
    // The total is an upper limit, since tiles too short for a header are skipped below. Entries
    // already in the list are kept and new ones go after them.
    out.reserve(out.size() + total);
    for (const auto& [id, record] : m_Surfaces)
        for (const NavMeshTileData& tile : record.source->GetNavMeshTiles())
        {
            if (tile.m_MeshData.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            // The bounds come from the baked bytes, not from the tile now in the mesh, so carving
            // does not change them.
            std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
            NavTileBounds bounds;
            std::memcpy(bounds.bmin, header.bmin, sizeof(bounds.bmin));
            std::memcpy(bounds.bmax, header.bmax, sizeof(bounds.bmax));
            bounds.x = header.x;
            bounds.y = header.y;
            bounds.surface = id;
            out.push_back(bounds);
        }
}

const NavMeshTileData* NavMeshWorld::FindBakedTileData(int surface, int x, int y) const
{
    const auto found = m_Surfaces.find(surface);
    if (found == m_Surfaces.end())
        return nullptr;
    const std::vector<NavSurfaceRecord::BakedCell>& cells = found->second.bakedCells;
    // Index 0 sorts before or equal to any stored index, so the search lands on the first tile of
    // the cell. With (1, 2, 5) and (1, 2, 7) stored, looking for (1, 2) finds index 5. If the cell
    // is absent the search lands on a neighbour or the end, hence the test that follows.
    const auto first = std::lower_bound(cells.begin(), cells.end(), NavSurfaceRecord::BakedCell{x, y, 0}, CellLess);
    if (first == cells.end() || first->x != x || first->y != y)
        return nullptr;
    return &found->second.source->GetNavMeshTiles()[first->index];
}

void NavMeshWorld::RestoreBakedTile(int surface, int x, int y)
{
    const NavMeshTileData* baked = FindBakedTileData(surface, x, y);
    if (baked == nullptr || m_Mesh == nullptr)
        return;
    // The mesh only borrows the bytes (flags 0), as LoadSurface lends them.
    auto* bytes = const_cast<uint8_t*>(baked->m_MeshData.data());
    if (const NavMeshTile* current = m_Mesh->GetTileAt(x, y, surface))
    {
        // The same address means that the baked tile is already in place, as a carved tile has a
        // buffer of its own. Otherwise the carved tile is removed first to free the cell.
        if (current->data == bytes)
            return;
        m_Mesh->RemoveTile(m_Mesh->GetTileRef(current), nullptr, nullptr);
    }
    m_Mesh->AddTile(bytes, int(baked->m_MeshData.size()), 0, surface, nullptr);
}

void NavMeshWorld::RemoveTileAt(int surface, int x, int y)
{
    if (m_Mesh == nullptr)
        return;
    // A cell without a tile gives reference 0 and is left alone, so removing twice does no harm.
    if (const PolyRef ref = m_Mesh->GetTileRefAt(x, y, surface))
        m_Mesh->RemoveTile(ref, nullptr, nullptr);
}

void NavMeshWorld::AddCarvedTile(unsigned char* data, int size, int surface)
{
    // Takes over the buffer whatever happens. On success the flag hands it to the mesh, which
    // frees it with the tile; with no mesh or a failed add it is freed here. It must come from
    // NavAlloc, and the caller must not use it afterwards.
    if (m_Mesh == nullptr || NavStatusFailed(m_Mesh->AddTile(data, size, kNavTileFreeData, surface, nullptr)))
        NavFree(data);
}

NavMeshQueryHit NavMeshNoHit()
{
    // The queries below write this first, so an early return leaves a position that cannot be
    // mistaken for a real point, with an empty mask and a hit flag of 0.
    const float inf = std::numeric_limits<float>::infinity();
    return NavMeshQueryHit{Vector3f(inf, inf, inf), Vector3f(0.0f, 0.0f, 0.0f), inf, 0, 0};
}

PolyRef NavMeshWorld::Snap(const Vector3f& position, const QueryFilter& filter, float snapped[3]) const
{
    const float centre[3] = {position.x, position.y, position.z};
    const float extents[3] = {m_QueryExtents.x, m_QueryExtents.y, m_QueryExtents.z};
    PolyRef ref = 0;
    // A result of 0 means that no polygon allowed by the filter lies within the extents. The
    // callers test it before they use the snapped point, and they check m_Query before calling.
    m_Query->FindNearestPoly(centre, extents, &filter, &ref, snapped);
    return ref;
}

bool NavMeshWorld::Raycast(NavMeshQueryHit& hit, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const
{
    hit = NavMeshNoHit();
    if (m_Query == nullptr)
        return false;
    float start[3];
    const PolyRef startRef = Snap(source, filter, start);
    if (startRef == 0)
        return false;
    const float end[3] = {target.x, target.y, target.z};
    NavRaycastHit ray;
    if (NavStatusFailed(m_Query->Raycast(startRef, start, end, &filter, &ray, nullptr, nullptr, 0)))
        return false;
    // A ray that meets no wall can report a t above 1, which would put the point beyond the
    // target. With start x 2, end x 10 and t 0.25 the point lies at 2 * 0.75 + 10 * 0.25 = 4.
    const float t = ray.t > 1.0f ? 1.0f : ray.t;
    float pos[3];
    for (int k = 0; k < 3; ++k)
        pos[k] = start[k] * (1.0f - t) + end[k] * t;
    float height;
    // The straight line between the ends ignores slopes, so the height is taken from the last
    // polygon reached. If that fails the interpolated height stays, and the height query then
    // refines the result.
    if (ray.lastRef != 0 && NavStatusSucceeded(m_Query->GetPolyHeight(ray.lastRef, pos, &height)))
        pos[1] = height;
    Vector3f position(pos[0], pos[1], pos[2]);
    m_HeightQuery->SampleHeight(position);
    // Measured from the caller's source, not from the snapped start, so it includes the gap
    // between the two.
    const float dx = position.x - source.x, dy = position.y - source.y, dz = position.z - source.z;
    hit.position = position;
    // The ray runs in the ground plane and its normal has two components, which become x and z.
    hit.normal = Vector3f(ray.normal[0], 0.0f, ray.normal[1]);
    hit.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    hit.mask = ray.hitRef != 0 ? int32_t(m_Mesh->GetPolyFlags(ray.hitRef)) : 0;
    // A t of exactly 1 counts as reaching the target. The method returns true when something
    // blocked the way, so false can mean a clear ray or a failed query; the position tells them
    // apart, as it is infinite after a failure.
    hit.hit = ray.t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

bool NavMeshWorld::FindClosestEdge(NavMeshQueryHit& hit, const Vector3f& position, const QueryFilter& filter) const
{
    hit = NavMeshNoHit();
    if (m_Query == nullptr)
        return false;
    float centre[3];
    // The search for the wall starts at the snapped point, so the distance is counted from there
    // and not from the position passed in.
    const PolyRef ref = Snap(position, filter, centre);
    if (ref == 0)
        return false;
    float distance;
    float wall[3];
    float normal[3];
    uint32_t flags = 0;
    if (NavStatusFailed(m_Query->FindDistanceToWall(ref, centre, &filter, &distance, wall, normal, &flags)))
    {
        hit = NavMeshNoHit();
        return false;
    }
    hit = NavMeshQueryHit{Vector3f(wall[0], wall[1], wall[2]), Vector3f(normal[0], normal[1], normal[2]), distance, int32_t(flags), 1};
    return true;
}

bool NavMeshWorld::SamplePosition(NavMeshQueryHit& hit, const Vector3f& position, const QueryFilter& filter, float maxDistance) const
{
    hit = NavMeshNoHit();
    if (m_Query == nullptr)
        return false;
    const float centre[3] = {position.x, position.y, position.z};
    // The box has corners farther away than maxDistance. With a limit of 1, a point off by 0.9 in
    // x and z is inside the box but about 1.27 away, and the distance test below rejects it.
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    PolyRef ref = 0;
    float nearest[3];
    m_Query->FindNearestPoly(centre, extents, &filter, &ref, nearest);
    if (ref == 0)
        return false;
    const float dx = nearest[0] - position.x, dy = nearest[1] - position.y, dz = nearest[2] - position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance > maxDistance)
        return false;
    Vector3f point(nearest[0], nearest[1], nearest[2]);
    // Runs after the distance was measured, so the returned height can differ slightly from the
    // one behind hit.distance.
    m_HeightQuery->SampleHeight(point);
    hit = NavMeshQueryHit{point, Vector3f(0.0f, 0.0f, 0.0f), distance, int32_t(m_Mesh->GetPolyFlags(ref)), 1};
    return true;
}

namespace
{
bool FiniteCoordinates(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

int NavMeshWorld::CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const QueryFilter& filter) const
{
    // Infinite or NaN coordinates are turned away before they reach the polygon search. The
    // returns up to the start of the search leave path as it was.
    if (m_Query == nullptr || !FiniteCoordinates(source) || !FiniteCoordinates(target))
        return 0;
    const float extents[3] = {m_QueryExtents.x, m_QueryExtents.y, m_QueryExtents.z};
    const float targetPos[3] = {target.x, target.y, target.z};
    const float sourcePos[3] = {source.x, source.y, source.z};
    PolyRef endRef = 0;
    PolyRef startRef = 0;
    float end[3];
    float start[3];
    m_Query->FindNearestPoly(targetPos, extents, &filter, &endRef, end);
    if (endRef == 0)
        return 0;
    m_Query->FindNearestPoly(sourcePos, extents, &filter, &startRef, start);
    if (startRef == 0)
        return 0;
    NavStatus status = m_Query->InitPathSearch(startRef, endRef, start, end, &filter);
    // The search is run within this one call, up to 65535 iterations, and is not resumed later.
    if (status & kNavInProgress)
        status = m_Query->UpdatePathSearch(65535, nullptr);
    int n = 0;
    if (NavStatusSucceeded(status))
        status = m_Query->FinalizePathSearch(&n);
    path.ReservePolygons(n);
    if (NavStatusSucceeded(status))
    {
        // The buffer is sized to the count from FinalizePathSearch before the copy writes into it.
        // The resize below then trims it to the number copied, or empties it on failure.
        path.polygons.resize(size_t(n));
        // The copy's own status says only that the buffer was filled.
        if (NavStatusFailed(m_Query->CopyPathSearchResult(path.polygons.data(), &n, n)))
            status = kNavFailure;
    }
    path.polygons.resize(NavStatusSucceeded(status) ? size_t(n) : 0);
    // The stamp records which state of the mesh the polygons belong to. The end points stored next
    // are the snapped ones, not the caller's.
    path.changeStamp = m_Mesh->GetChangeStamp();
    path.source = Vector3f(start[0], start[1], start[2]);
    path.target = Vector3f(end[0], end[1], end[2]);
    if (!NavStatusSucceeded(status) || n == 0)
    {
        path.status = NavMeshPath::kInvalid;
        path.polygons.clear();
        return 0;
    }
    if (!(status & kNavPartialResult))
    {
        path.status = NavMeshPath::kComplete;
        return n;
    }
    float closest[3];
    // A partial path stops short of the target, so its target becomes the point on the last
    // polygon closest to the wanted end. CalculatePathCorners then ends inside the polygons it was
    // given.
    if (NavStatusFailed(m_Query->ClosestPointOnPoly(path.polygons.back(), end, closest)))
    {
        path.status = NavMeshPath::kInvalid;
        return 0;
    }
    path.target = Vector3f(closest[0], closest[1], closest[2]);
    path.status = NavMeshPath::kPartial;
    return n;
}

int NavMeshWorld::CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const
{
    // Two corners are the minimum because a straight path has at least a start and an end.
    if (m_Query == nullptr || corners == nullptr || maxCorners < 2 || path.polygons.empty())
        return 0;
    const float start[3] = {path.source.x, path.source.y, path.source.z};
    const float end[3] = {path.target.x, path.target.y, path.target.z};
    static_assert(sizeof(Vector3f) == 3 * sizeof(float));
    int count = 0;
    // The query writes plain floats, three for each corner, straight into the array. That works
    // while Vector3f is exactly three floats, which the assertion above guards.
    const NavStatus status = m_Query->FindStraightPath(start, end, path.polygons.data(), int(path.polygons.size()), &corners[0].x, nullptr,
                                                       nullptr, &count, maxCorners);
    return NavStatusFailed(status) ? 0 : count;
}

void NavMeshWorld::Triangulate(NavMeshTriangulation& out) const
{
    out.areas.clear();
    out.indices.clear();
    out.vertices.clear();
    if (m_Mesh == nullptr)
        return;
    for (int t = 0; t < m_Mesh->GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = m_Mesh->GetTile(t);
        // Slots without a header hold no tile; the loop runs over the capacity, not over the tiles
        // in use.
        if (tile->header == nullptr)
            continue;
        const PolyRef base = m_Mesh->GetTileRef(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavPoly& poly = tile->polys[p];
            // Two vertices, as a link between two points has, make no triangle.
            if (poly.vertCount <= 2)
                continue;
            // Each polygon adds its own vertices, so neighbours do not share them. The indices are
            // offset by the number of vertices already in the list.
            const int first = int(out.vertices.size());
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const float* v = &tile->verts[3 * poly.verts[k]];
                float height = v[1];
                // A polygon reference is the tile's reference with the polygon index in the low
                // bits. If its height cannot be read, the vertex keeps its own.
                if (m_Query == nullptr || NavStatusFailed(m_Query->GetPolyHeight(base | PolyRef(p), v, &height)))
                    height = v[1];
                out.vertices.emplace_back(v[0], height, v[2]);
            }
            for (int k = 2; k < poly.vertCount; ++k)
            {
                // A fan around the first vertex, with one area entry for each triangle. Four
                // vertices starting at 10 give (10, 11, 12) and (10, 12, 13).
                out.indices.insert(out.indices.end(), {first, first + k - 1, first + k});
                out.areas.push_back(poly.area);
            }
        }
    }
}

namespace
{
NavigationHooks s_Hooks;

void SetLoopSlot(PlayerLoopSlot slot, void (*callback)())
{
    // Until the hook is filled in, this does nothing; SetNavigationHooks makes the calls again for
    // a world that already exists.
    if (s_Hooks.setPlayerLoopSlot != nullptr)
        s_Hooks.setPlayerLoopSlot(slot, callback);
}
} // namespace

const NavigationHooks& GetNavigationHooks() { return s_Hooks; }
void SetNavigationHooks(const NavigationHooks& hooks)
{
    s_Hooks = hooks;
    // A world made before the player filled the hook gets its slots now.
    if (s_World != nullptr)
    {
        SetLoopSlot(PlayerLoopSlot::NavMeshUpdate, &NavMeshUpdateHook);
        SetLoopSlot(PlayerLoopSlot::NavMeshCarving, &NavMeshObstacleHook);
    }
}

void NavMeshUpdateHook()
{
    if (s_World != nullptr)
        s_World->Update();
}

void NavMeshObstacleHook()
{
    if (s_World == nullptr)
        return;
    // The obstacles come first, so that one that has just stopped or begun to move is added to or
    // taken from the carving before its requests are collected.
    s_World->UpdateObstacles();
    s_World->UpdateCarving();
}

void CreateNavMeshWorld()
{
    // Calling it again keeps the existing world and sets the two loop slots once more.
    if (s_World == nullptr)
        s_World = VELKA_NEW(NavMeshWorld, kMemAI)();
    SetLoopSlot(PlayerLoopSlot::NavMeshUpdate, &NavMeshUpdateHook);
    SetLoopSlot(PlayerLoopSlot::NavMeshCarving, &NavMeshObstacleHook);
}

void DestroyNavMeshWorld()
{
    // The slots are emptied before the world is deleted, so the player loop has no way in while it
    // is being destroyed.
    SetLoopSlot(PlayerLoopSlot::NavMeshUpdate, nullptr);
    SetLoopSlot(PlayerLoopSlot::NavMeshCarving, nullptr);
    VELKA_DELETE(s_World, kMemAI);
    s_World = nullptr;
}

// ---- registries

namespace
{
const char* const kAgentAndObstacleWarning =
    "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";
// The component lookups and Update use static_cast on the strength of these numbers, so they must
// agree with the IDs the classes are registered under.
const int kNavMeshAgentClassID = 195;
const int kNavMeshObstacleClassID = 208;
const int kOffMeshLinkClassID = 191;

template<class T>
void SwapRemove(std::vector<T>& entries, int& handle, void (*store)(T&, int))
{
    // Fills the gap with the last entry instead of shifting the rest, so just one other handle
    // changes. Removing index 0 from A, B, C moves C to 0, stores 0 in C's handle and leaves C, B.
    // The removed handle becomes -1, which makes a second call harmless. The order of entries is
    // not kept.
    const int index = handle;
    if (index < 0 || size_t(index) >= entries.size())
        return;
    const int last = int(entries.size()) - 1;
    if (index != last)
    {
        entries[size_t(index)] = entries[size_t(last)];
        store(entries[size_t(index)], index);
    }
    entries.pop_back();
    handle = -1;
}
} // namespace

void NavMeshWorld::RegisterAgent(NavMeshAgent& agent, int& handle)
{
    // The handle is the index of the new entry, and SwapRemove may change it later through
    // RegistrationHandle. Registering twice is not checked for and would leave two entries with
    // one handle.
    handle = int(m_Agents.size());
    m_Agents.push_back(&agent);
    auto* obstacle = static_cast<NavMeshObstacle*>(agent.GetGameObject().QueryComponentImplementation(kNavMeshObstacleClassID));
    // RegisterObstacle makes the same test from its side, so the warning comes whichever of the
    // two is registered second. A component that is present but not registered does not count.
    if (obstacle != nullptr && obstacle->GetRegistrationIndex() != -1)
        WarningStringObject(kAgentAndObstacleWarning, agent.GetGameObject().GetInstanceID());
}

void NavMeshWorld::UnregisterAgent(int& handle)
{
    SwapRemove<NavMeshAgent*>(m_Agents, handle, [](NavMeshAgent*& moved, int index) { moved->RegistrationHandle() = index; });
}

void NavMeshWorld::RegisterObstacle(NavMeshObstacle& obstacle, int& handle)
{
    handle = int(m_Obstacles.size());
    m_Obstacles.push_back({&obstacle, -1, -1});
    auto* agent = static_cast<NavMeshAgent*>(obstacle.GetGameObject().QueryComponentImplementation(kNavMeshAgentClassID));
    if (agent != nullptr && agent->GetRegistrationIndex() != -1)
        WarningStringObject(kAgentAndObstacleWarning, obstacle.GetGameObject().GetInstanceID());
}

void NavMeshWorld::UnregisterObstacle(int& handle)
{
    if (handle < 0 || size_t(handle) >= m_Obstacles.size())
        return;
    ObstacleRegistration& entry = m_Obstacles[size_t(handle)];
    // The carving and the crowd must let go while the entry is still in its slot, because
    // SwapRemove overwrites it with the last one and the handles would be lost.
    if (entry.carvingHandle != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(&entry.carvingHandle);
    entry.carvingHandle = -1;
    if (entry.crowdHandle != -1 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    entry.crowdHandle = -1;
    SwapRemove<ObstacleRegistration>(m_Obstacles, handle,
                                     [](ObstacleRegistration& moved, int index) { moved.obstacle->RegistrationHandle() = index; });
}

void NavMeshWorld::RegisterOffMeshLink(OffMeshLink& link, int& handle)
{
    handle = int(m_OffMeshLinks.size());
    m_OffMeshLinks.push_back(&link);
}

void NavMeshWorld::UnregisterOffMeshLink(int& handle)
{
    SwapRemove<OffMeshLink*>(m_OffMeshLinks, handle, [](OffMeshLink*& moved, int index) { moved->RegistrationHandle() = index; });
}

// ---- link services

PolyRef NavMeshWorld::AddOffMeshLink(const Vector3f& start, const Vector3f& end, int userId, bool bidirectional, int area)
{
    // Without a mesh the answer is 0, meaning no connection. A reset discards the connections with
    // the mesh, so links have to be added again to the next one.
    if (m_Mesh == nullptr)
        return 0;
    OffMeshConnectionParams params = {};
    params.startPos[0] = start.x;
    params.startPos[1] = start.y;
    params.startPos[2] = start.z;
    params.endPos[0] = end.x;
    params.endPos[1] = end.y;
    params.endPos[2] = end.z;
    params.radius = m_Params.walkableRadius;
    params.costModifier = -1.0f;
    params.direction = bidirectional ? 1 : 0;
    // The area picks one of 32 flag bits, in the same way as for baked links, so a filter treats
    // both kinds alike.
    params.flags = 1u << (unsigned(area) % 32u);
    params.area = uint8_t(area);
    params.linkType = 0;
    // Update reads this value back as the instance ID of an OffMeshLink, to find the link's new
    // connection after it was rebuilt.
    params.userId = uint32_t(userId);
    return m_Mesh->AddOffMeshConnection(params);
}

void NavMeshWorld::RemoveOffMeshLink(PolyRef ref)
{
    if (m_Mesh != nullptr)
        m_Mesh->RemoveOffMeshConnection(ref);
}

void NavMeshWorld::SetOffMeshLinkCostOverride(PolyRef ref, float cost)
{
    if (m_Mesh != nullptr)
        m_Mesh->SetOffMeshConnectionCostModifier(ref, cost);
}

void NavMeshWorld::SetOffMeshLinkActive(PolyRef ref, bool active)
{
    if (m_Mesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_Mesh->GetPolyFlagsAndArea(ref, &flags, &area);
    // A connection counts as inactive when its flags are 0. The area stays stored, so the flag can
    // be derived again: area 2 comes back as 4. If the state already fits, the mesh is not
    // touched.
    if (active == (flags != 0))
        return;
    m_Mesh->SetOffMeshConnectionFlags(ref, active ? 1u << (area % 32u) : 0u);
}

bool NavMeshWorld::GetOffMeshLinkInfo(PolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const OffMeshConnection* connection = m_Mesh != nullptr ? m_Mesh->GetOffMeshConnection(ref) : nullptr;
    // The three outputs are left unwritten when there is no mesh or no such connection.
    if (connection == nullptr)
        return false;
    const float* a = connection->endPoints[0].pos;
    const float* b = connection->endPoints[1].pos;
    start = Vector3f(a[0], a[1], a[2]);
    end = Vector3f(b[0], b[1], b[2]);
    radius = connection->radius;
    return true;
}

// ---- the frame

void NavMeshWorld::Update()
{
    if (m_Query == nullptr)
        return;
    // Last frame's carved tiles go live before links and agents meet them.
    FinishCarving();
    // The agents on links with an owner, before the links may be rebuilt.
    struct LinkUser
    {
        int agent;
        uint32_t userId;
    };
    // Rebuilding a link can give it a new connection reference, which would leave an agent on the
    // old one. The user ID survives the rebuild, so it is noted before and turned back into a
    // reference afterwards.
    std::vector<LinkUser> users;
    for (size_t i = 0; i < m_Agents.size(); ++i)
    {
        const PolyRef ref = m_Agents[i]->GetCurrentLinkRef();
        uint32_t userId = 0;
        if (ref != 0 && NavStatusSucceeded(m_Mesh->GetOffMeshConnectionUserID(ref, &userId)) && userId != 0)
            users.push_back({int(i), userId});
    }
    UpdateOffMeshLinks();
    for (const LinkUser& user : users)
    {
        // Link updates can run callbacks that shorten the agent list, so an index noted earlier
        // may now lie past its end.
        if (size_t(user.agent) >= m_Agents.size())
            continue;
        Object* object = Object::IDToPointer(int(user.userId));
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(int(user.userId));
        if (object == nullptr || !Object::IsDerivedFromClassID(object->GetClassID(), kOffMeshLinkClassID))
            continue;
        const PolyRef ref = static_cast<OffMeshLink*>(object)->GetConnectionRef();
        if (ref != 0)
            m_Agents[size_t(user.agent)]->SetCurrentLinkRef(ref);
    }
    UpdateCrowdAndTransforms();
}

void NavMeshWorld::UpdateOffMeshLinks()
{
    if (m_OffMeshLinks.empty())
        return;
    // A link's update may unregister it (its object can go in a callback).
    const std::vector<OffMeshLink*> links = m_OffMeshLinks;
    const bool playing = IsWorldPlaying();
    for (OffMeshLink* link : links)
    {
        // The copy may still name a link that has been unregistered since; its index of -1 says
        // so.
        if (link->GetRegistrationIndex() == -1)
            continue;
        if (playing)
            link->UpdateConnection();
        else
            link->Reconnect();
    }
}

// One job for each started group of ten, up to the limit: 9 agents give 1 job, 10 give 2 and 25
// give 3.
int NavMeshWorld::AgentJobCount(int agentCount) { return std::min(agentCount / 10 + 1, kMaxAgentJobs); }

int NavMeshWorld::SplitAgentJobs(AgentJobSlice* slices, NavMeshAgent* const* agents, Transform** transforms, uint32_t* masks, int count,
                                 float dt)
{
    const int jobs = AgentJobCount(count);
    int start = 0;
    for (int j = 0; j < jobs; ++j)
    {
        // Shares what is left among the jobs that are left, so sizes differ by at most one and the
        // last job takes the remainder. With 25 agents and 3 jobs the slices hold 8, 8 and 9. The
        // slices array needs room for kMaxAgentJobs entries.
        const int n = (count - start) / (jobs - j);
        slices[j] = AgentJobSlice{agents + start, transforms + start, masks + start, n, dt};
        start += n;
    }
    return jobs;
}

namespace
{
void AgentTransformJob(void* userData, unsigned index)
{
    NavMeshWorld::AgentJobSlice& slice = static_cast<NavMeshWorld::AgentJobSlice*>(userData)[index];
    // The slices do not overlap, so the jobs write their masks and transforms without a lock. A
    // mask of 0 means that there is no change to announce.
    for (int i = 0; i < slice.count; ++i)
        slice.masks[i] = slice.agents[i]->UpdateTransform(slice.dt, slice.transforms[i]);
}

// Shared by all calls and read by the jobs until the fence is passed, so two write-backs must not
// run at once.
NavMeshWorld::AgentJobSlice s_AgentSlices[NavMeshWorld::kMaxAgentJobs];
const int64_t kAgentWriteBackNanoseconds = 25;
} // namespace

void NavMeshWorld::UpdateCrowdAndTransforms()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // With no time passed, as in a pause, neither the crowd nor the transforms are touched.
    if (dt == 0.0f || m_Agents.empty() || m_Crowd == nullptr)
        return;
    m_Crowd->Update(dt);
    WriteAgentTransforms(dt);
}

void NavMeshWorld::WriteAgentTransforms(float dt)
{
    const int count = int(m_Agents.size());
    if (count == 0)
        return;
    // Kept between frames: no allocation once the agent count was reached.
    std::vector<Transform*>& transforms = m_WriteBackTransforms;
    std::vector<uint32_t>& masks = m_WriteBackMasks;
    transforms.assign(size_t(count), nullptr);
    masks.assign(size_t(count), 0u);
    const int jobs = SplitAgentJobs(s_AgentSlices, m_Agents.data(), transforms.data(), masks.data(), count, dt);
    JobFence fence;
    // About 25 ns an agent (placement and turn): a few thousand agents are
    // done on this thread before workers could be woken and waited for.
    const uint32_t work = uint32_t(std::min<int64_t>(int64_t(count) * kAgentWriteBackNanoseconds, int64_t(0xFFFFFFF0u)));
    ScheduleSizedJobForEachWithFence(fence, &AgentTransformJob, s_AgentSlices, jobs, work, nullptr);
    // The wait is required before the masks and transforms are read below. Change messages are
    // sent from this thread afterwards, not from the jobs.
    SyncFence(fence);
    // The agents do not hear of their own movement; every other component does.
    MessageHandler& handler = Velka::GameObject::GetMessageHandler();
    // Switched off for the class as a whole and on again after the loop. A return between the two
    // calls would leave the agents deaf to movements made by others.
    handler.SetMessageSupported(kNavMeshAgentClassID, kTransformChanged.m_MessageNumber, false);
    for (int i = 0; i < count; ++i)
        if (masks[size_t(i)] != 0 && transforms[size_t(i)] != nullptr)
            transforms[size_t(i)]->SendTransformChanged(masks[size_t(i)]);
    handler.SetMessageSupported(kNavMeshAgentClassID, kTransformChanged.m_MessageNumber, true);
}

void NavMeshWorld::UpdateObstacles()
{
    for (size_t i = 0; i < m_Obstacles.size(); ++i)
    {
        ObstacleRegistration& entry = m_Obstacles[i];
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateCarveState();
        // A resting obstacle with carving enabled cuts the mesh; a moving one, or one without
        // carving, is something for the crowd to steer around. The handles show which side holds
        // it now, so adding and removing happen just on a change.
        const bool carves = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving != nullptr)
        {
            if (carves && entry.carvingHandle == -1)
                m_Carving->AddObstacle(&obstacle, &entry.carvingHandle);
            else if (!carves && entry.carvingHandle != -1)
                m_Carving->RemoveObstacle(&entry.carvingHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        if (carves)
        {
            // Carving takes it; the crowd does not.
            if (entry.crowdHandle != -1)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            continue;
        }
        // If the crowd has no room, the handle stays unset and the next frame tries again.
        if (entry.crowdHandle == -1 && !m_Crowd->AddObstacle(entry.crowdHandle))
            continue;
        Vector3f centre, axes[3];
        obstacle.GetWorldCenterAndAxes(centre, axes);
        const Vector3f extents = obstacle.GetScaledExtents();
        const Vector3f velocity = obstacle.GetVelocity();
        // Position, velocity and shape are sent each frame, not just when the obstacle is added,
        // so that the crowd follows its movement and scaling.
        m_Crowd->SetObstaclePosition(entry.crowdHandle, &centre.x, &velocity.x);
        if (obstacle.GetShape() == NavMeshObstacle::kBox)
            m_Crowd->SetBoxObstacle(entry.crowdHandle, &extents.x, &axes[0].x, &axes[1].x, &axes[2].x);
        else
            m_Crowd->SetCapsuleObstacle(entry.crowdHandle, &extents.x, &axes[0].x, &axes[1].x, &axes[2].x);
    }
}

void NavMeshWorld::UpdateCarving()
{
    if (m_Carving == nullptr)
        return;
    m_Carving->CollectRequests();
    m_Carving->ScheduleRebuild();
    // While playing, the results wait for FinishCarving in the next Update, which gives the jobs
    // time to run alongside the frame. Outside play they are applied at once.
    if (!IsWorldPlaying())
        m_Carving->ApplyResults();
}

// Null before CreateNavMeshWorld and after DestroyNavMeshWorld, so callers have to test it.
NavMeshWorld* GetNavMeshWorld() { return s_World; }
