/*
 * Stores navigation tiles in a growable slot array and connects their polygons through one shared
 * pool of links. AddTile puts a tile in a hash chain by cell, links its polygons to each other and
 * to tiles of the same owner around it, then lets waiting off-mesh connections snap to it;
 * RemoveTile undoes this in reverse dependency order. References carry a salt that changes on
 * removal, so old ones stop resolving once their slot is reused. Tiles, links and connections each
 * sit in an array with a free list threaded through next, and growth may move an array, so indices
 * are kept rather than pointers. Box queries go from cells to tiles to polygons and also serve to
 * find the polygon under a connection's end point.
 */
#include "Runtime/Navigation/Core/TiledNavMesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Navigation/Core/NavMeshAlloc.h"
#include "Runtime/Navigation/Core/NavMeshGeometry.h"

namespace
{
// Must be a power of two, because Init derives the hash mask as this value minus one.
const int kBucketCount = 1024;
// The tile index has 28 bits inside a PolyRef. A larger slot number could not be encoded.
const int kTileIndexLimit = 1 << 28;
// Size of the profile buffers on the stack. Counts passed between GetEdgeProfile,
// FindConnectingPolys and ConnectExtLinks must not exceed it.
const int kNavMaxProfilePoints = 16;

bool FiniteVector(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Intervals are closed, so boxes that only touch count as overlapping.
bool Overlap16(const uint16_t amin[3], const uint16_t amax[3], const uint16_t bmin[3], const uint16_t bmax[3])
{
    return amin[0] <= bmax[0] && amax[0] >= bmin[0] && amin[1] <= bmax[1] && amax[1] >= bmin[1] && amin[2] <= bmax[2] && amax[2] >= bmin[2];
}

// Collects polygons and hands them over 32 at a time.
struct Batch
{
    const NavMeshTile* tile;
    NavPolyQuery* query;
    const NavPoly* polys[kNavQueryBatch];
    PolyRef refs[kNavQueryBatch];
    int count = 0;

    // A full buffer is delivered only when the next polygon arrives, so the last one, full or not,
    // is left to Flush. With 64 polygons the 33rd Add sends the first 32 and Flush sends the rest,
    // and no empty batch is ever delivered.
    void Add(const NavPoly* poly, PolyRef ref)
    {
        if (count == kNavQueryBatch)
        {
            query->Process(tile, polys, refs, count);
            count = 0;
        }
        polys[count] = poly;
        refs[count] = ref;
        ++count;
    }
    void Flush()
    {
        if (count > 0)
            query->Process(tile, polys, refs, count);
    }
};
} // namespace

// The object itself lives in memory from NavAlloc, so it must be ended with DestroyTiledNavMesh
// and never with delete. Returns null when the allocation fails.
TiledNavMesh* CreateTiledNavMesh()
{
    void* memory = NavAlloc(sizeof(TiledNavMesh));
    return memory != nullptr ? new (memory) TiledNavMesh() : nullptr;
}

void DestroyTiledNavMesh(TiledNavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->Release();
    mesh->~TiledNavMesh();
    NavFree(mesh);
}

// Returns all memory and puts the object back into its default state, after which it needs Init
// again. Tile blocks added without kNavTileFreeData are left alone, since they belong to the
// caller. The slots must be walked before m_Tiles is freed, and empty ones are recognised by their
// null header.
void TiledNavMesh::Release()
{
    for (int i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        NavFree(tile.firstLinks);
        if (tile.flags & kNavTileFreeData)
            NavFree(tile.data);
    }
    NavFree(m_Buckets);
    NavFree(m_Connections);
    NavFree(m_Links);
    NavFree(m_Tiles);
    *this = TiledNavMesh();
}

NavStatus TiledNavMesh::Init(const NavMeshParams& params)
{
    // Cells are positions divided by the tile size: anything but a finite
    // positive size would give NaN cells.
    if (!(std::isfinite(params.tileSize) && params.tileSize > 0.0f))
        return kNavFailure | kNavInvalidParam;
    // The new buckets are allocated before the old ones are given up, so running out of memory
    // leaves the mesh as it was.
    int32_t* buckets = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * kBucketCount));
    if (buckets == nullptr)
        return kNavFailure | kNavOutOfMemory;
    NavFree(m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = kBucketCount;
    m_BucketMask = kBucketCount - 1;
    // -1 ends a chain. Zero would not do, since 0 is a real slot index.
    std::fill(m_Buckets, m_Buckets + kBucketCount, -1);
    m_Params = params;
    return kNavSuccess;
}

// Doubles the slot array: 4, 8, 16 and so on up to 2^28. On failure m_Tiles and the capacity keep
// their old values. On success the array may have moved, so any NavMeshTile pointer or reference
// taken earlier is stale.
bool TiledNavMesh::GrowTiles()
{
    const int capacity = m_TileCapacity == 0 ? 4 : m_TileCapacity * 2;
    if (capacity > kTileIndexLimit)
        return false;
    NavMeshTile* tiles = static_cast<NavMeshTile*>(NavRealloc(m_Tiles, sizeof(NavMeshTile) * size_t(capacity)));
    if (tiles == nullptr)
        return false;
    m_Tiles = tiles;
    // New slots chain in index order, ahead of what the free list held.
    for (int i = capacity - 1; i >= m_TileCapacity; --i)
    {
        NavMeshTile& tile = m_Tiles[i];
        std::memset(&tile, 0, sizeof(tile));
        // Salt 0 is never used. With it, slot 0 and polygon 0 would encode to the reference 0,
        // which means no polygon.
        tile.salt = 1;
        tile.next = m_NextFreeTile;
        m_NextFreeTile = i;
    }
    m_TileCapacity = capacity;
    return true;
}

// Takes a link off the free list, doubling the pool when the list is empty, and returns its index
// or -1 when memory runs out. Growth can move the pool, so callers may only form a NavLink
// reference after this call.
int TiledNavMesh::AllocLink()
{
    if (m_NextFreeLink < 0)
    {
        const int capacity = m_LinkCapacity == 0 ? 4 : m_LinkCapacity * 2;
        NavLink* links = static_cast<NavLink*>(NavRealloc(m_Links, sizeof(NavLink) * size_t(capacity)));
        if (links == nullptr)
            return -1;
        m_Links = links;
        for (int i = capacity - 1; i >= m_LinkCapacity; --i)
        {
            std::memset(&m_Links[i], 0, sizeof(NavLink));
            m_Links[i].next = m_NextFreeLink;
            m_NextFreeLink = i;
        }
        m_LinkCapacity = capacity;
    }
    const int index = m_NextFreeLink;
    m_NextFreeLink = m_Links[index].next;
    // Only clears the free-list value and does not end a chain, because 0 is a valid link index.
    // The caller has to set next before it puts the link in a list.
    m_Links[index].next = 0;
    return index;
}

// Overwrites the link's next, so a loop over a chain must read next before freeing. Freeing an
// index twice would put it in the free list twice and hand it out to two owners.
void TiledNavMesh::FreeLink(int index)
{
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

// Creates the links between polygons of the same tile from the neighbour codes. Edges are taken
// from last to first and each link is put at the head, so the finished list reads in ascending
// edge order. The tile's lists must still be empty (-1) here.
void TiledNavMesh::ConnectIntLinks(NavMeshTile& tile)
{
    const PolyRef base = GetTileRef(&tile);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        const NavPoly& poly = tile.polys[p];
        for (int e = poly.vertCount - 1; e >= 0; --e)
        {
            const uint16_t code = poly.neis[e];
            if (code == 0 || (code & kNavExtLink))
                continue;
            // If the pool cannot grow, this one link is left out and the rest go on; the tile is
            // still added.
            const int index = AllocLink();
            if (index < 0)
                continue;
            NavLink& link = m_Links[index];
            // Codes are one-based because 0 means no neighbour, so code 5 names polygon 4. The
            // tile reference has index 0, so OR-ing the index in is enough.
            link.ref = base | PolyRef(code - 1);
            link.edge = uint8_t(e);
            link.side = kNavLinkInternal;
            link.bmin = 0;
            link.bmax = 0;
            link.next = tile.firstLinks[p];
            tile.firstLinks[p] = index;
        }
    }
}

// Describes an edge by its two corners plus the detail vertices lying on it, so that height
// changes along a border are seen when two tiles are matched. Writes 3 floats per point and
// returns the count, which is at most maxPoints as long as maxPoints is 2 or more.
int TiledNavMesh::GetEdgeProfile(const NavMeshTile& tile, int poly, int edge, float* points, int maxPoints) const
{
    const int kListCapacity = 64;
    const NavPoly& p = tile.polys[poly];
    const float* va = tile.verts + 3 * p.verts[edge];
    const float* vb = tile.verts + 3 * p.verts[(edge + 1) % p.vertCount];
    const float dx = vb[0] - va[0];
    const float dz = vb[2] - va[2];
    const float length = std::sqrt(dx * dx + dz * dz);
    // An edge with no horizontal length would divide by zero. With 0 here every detail vertex gets
    // along = 0 and is skipped, leaving just the two corners.
    const float invLength = length > 0.0f ? 1.0f / length : 0.0f;
    NavProfileEntry list[kListCapacity];
    int count = 0;
    InsertProfilePoint(list, count, kListCapacity, 0.0f, va);
    InsertProfilePoint(list, count, kListCapacity, 1.0f, vb);
    const NavPolyDetail& detail = tile.detailMeshes[poly];
    for (int i = 0; i < detail.vertCount; ++i)
    {
        const float* v = tile.detailVerts + 3 * (detail.vertBase + uint32_t(i));
        float t;
        // The limit applies to a squared distance, so a vertex may be up to 0.01 units off the
        // edge seen from above.
        if (DistancePtSegSqrXZ(v, va, vb, t) >= 1e-4f)
            continue;
        const float ex = v[0] - va[0];
        const float ez = v[2] - va[2];
        const float along = std::sqrt(ex * ex + ez * ez) * invLength;
        // The corners are already in the list at 0 and 1; vertices practically at those places
        // would only repeat them.
        if (along >= 1e-4f && along <= 0.9999f)
            InsertProfilePoint(list, count, kListCapacity, along, v);
    }
    // Thin to the most significant points: drop the interior point closest
    // to the line through its neighbours, the first on ties.
    while (count > maxPoints && count > 2)
    {
        int weakest = 1;
        float weakestDistance = std::numeric_limits<float>::max();
        for (int i = 1; i + 1 < count; ++i)
        {
            float t;
            const float d = DistancePtSegSqr(list[i].point, list[i - 1].point, list[i + 1].point, t);
            if (d < weakestDistance)
            {
                weakestDistance = d;
                weakest = i;
            }
        }
        for (int i = weakest; i + 1 < count; ++i)
            list[i] = list[i + 1];
        --count;
    }
    for (int i = 0; i < count; ++i)
        std::memcpy(points + 3 * i, list[i].point, sizeof(float) * 3);
    return count;
}

// Looks in the target tile for polygons with a border edge that meets the given profile. side is
// the side as the target sees it, so the caller passes the opposite of its own. Fills refs and,
// for each, a pair in ranges giving the shared stretch along the border, and returns how many were
// stored. Matches beyond maxRefs are dropped.
int TiledNavMesh::FindConnectingPolys(const float* profile, int count, const NavMeshTile& target, int side, PolyRef* refs, float* ranges,
                                      int maxRefs) const
{
    if (count < 2)
        return 0;
    NavProfilePoint projected[kNavMaxProfilePoints];
    ProjectEdgeProfile(side, profile, count, projected);
    // Borders on sides 0 and 4 face along x, so all their points share one x value. The other
    // sides compare z.
    const int borderAxis = (side == 0 || side == 4) ? 0 : 2;
    const float border = profile[borderAxis];
    const uint16_t code = uint16_t(kNavExtLink | side);
    const PolyRef base = GetTileRef(&target);
    int found = 0;
    for (int p = 0; p < target.header->polyCount; ++p)
    {
        const NavPoly& poly = target.polys[p];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            if (poly.neis[e] != code)
                continue;
            const float* v = target.verts + 3 * poly.verts[e];
            // Edges carrying the right code can still lie on a different line; only those within
            // 0.01 of the profile's first point are considered.
            if (std::fabs(v[borderAxis] - border) > 0.01f)
                continue;
            float other[3 * kNavMaxProfilePoints];
            const int otherCount = GetEdgeProfile(target, p, e, other, kNavMaxProfilePoints);
            NavProfilePoint otherProjected[kNavMaxProfilePoints];
            ProjectEdgeProfile(side, other, otherCount, otherProjected);
            if (!EdgeProfilesOverlap(projected, count, otherProjected, otherCount, 0.01f, m_Params.cellSize * 0.5f))
                continue;
            if (found < maxRefs)
            {
                refs[found] = base | PolyRef(p);
                // The shared stretch starts at the later start and ends at the earlier end. Edges
                // covering 0 to 1 and 0.5 to 2 share 0.5 to 1.
                ranges[2 * found] = std::max(projected[0].u, otherProjected[0].u);
                ranges[2 * found + 1] = std::min(projected[count - 1].u, otherProjected[otherCount - 1].u);
                ++found;
            }
            // One matching edge is enough, so a polygon is entered at most once for each profile.
            break;
        }
    }
    return found;
}

// Links border edges of tile to polygons of target, in that direction only; AddTile calls it a
// second time with the two swapped. side limits the work to edges facing that side, and -1 takes
// all of them. Tiles of different owners are never linked, so overlapping meshes stay separate.
void TiledNavMesh::ConnectExtLinks(NavMeshTile& tile, const NavMeshTile& target, int side)
{
    if (tile.owner != target.owner)
        return;
    const int kMaxCandidates = 4;
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        const NavPoly& poly = tile.polys[p];
        for (int e = poly.vertCount - 1; e >= 0; --e)
        {
            const uint16_t code = poly.neis[e];
            if (!(code & kNavExtLink))
                continue;
            // The low byte of an external code holds the side the edge faces.
            const int dir = code & 0xff;
            if (side != -1 && dir != side)
                continue;
            const float* va = tile.verts + 3 * poly.verts[e];
            const float* vb = tile.verts + 3 * poly.verts[(e + 1) % poly.vertCount];
            float profile[3 * kNavMaxProfilePoints];
            const int count = GetEdgeProfile(tile, p, e, profile, kNavMaxProfilePoints);
            PolyRef refs[kMaxCandidates];
            float ranges[2 * kMaxCandidates];
            const int found = FindConnectingPolys(profile, count, target, NavOppositeSide(dir), refs, ranges, kMaxCandidates);
            for (int k = 0; k < found; ++k)
            {
                // Must come before the references below, since growing the pool moves m_Links. A
                // failed allocation loses just this link.
                const int index = AllocLink();
                if (index < 0)
                    continue;
                NavLink& link = m_Links[index];
                link.ref = refs[k];
                link.edge = uint8_t(e);
                link.side = uint8_t(dir);
                link.next = tile.firstLinks[p];
                tile.firstLinks[p] = index;
                // The range is in world units along the border: z for sides 0 and 4, x otherwise.
                // It is turned into a fraction of this edge and stored as 0 to 255. On an edge
                // from z = 0 to z = 2 the range 0.5 to 1 becomes 0.25 to 0.5, stored as 63 and
                // 127. On the same edge running from 2 to 0 the fractions come out as 0.75 and
                // 0.5, so they are swapped.
                const int axis = (dir == 0 || dir == 4) ? 2 : 0;
                const float span = vb[axis] - va[axis];
                float t0 = span != 0.0f ? (ranges[2 * k] - va[axis]) / span : 0.0f;
                float t1 = span != 0.0f ? (ranges[2 * k + 1] - va[axis]) / span : 0.0f;
                if (t0 > t1)
                    std::swap(t0, t1);
                link.bmin = uint8_t(int(std::clamp(t0, 0.0f, 1.0f) * 255.0f));
                link.bmax = uint8_t(int(std::clamp(t1, 0.0f, 1.0f) * 255.0f));
            }
        }
    }
}

// Takes the first link from one polygon or connection to another out of its list and frees it.
// Does nothing when from no longer resolves or has no such link, so callers may try a reverse link
// that was never made. A second link to the same target would need a second call.
void TiledNavMesh::RemoveLink(PolyRef from, PolyRef to)
{
    // Points at the index that leads to the current link, first the list head and then some link's
    // next. Unlinking is then the same assignment at the head and in the middle.
    int32_t* at = nullptr;
    OffMeshConnection* connection = nullptr;
    if (DecodeNavPolyKind(from) == kNavPolyKindOffMeshConnection)
    {
        const int index = ConnectionIndex(from);
        if (index < 0)
            return;
        connection = &m_Connections[index];
        at = &connection->firstLink;
    }
    else
    {
        const NavMeshTile* constTile = nullptr;
        const NavPoly* poly = nullptr;
        if (NavStatusFailed(GetTileAndPolyByRef(from, &constTile, &poly)))
            return;
        at = &m_Tiles[DecodeNavTileIndex(from)].firstLinks[DecodeNavPolyIndex(from)];
    }
    while (*at >= 0)
    {
        const int index = *at;
        if (m_Links[index].ref == to)
        {
            // In a connection's own list, edge is the number of the end point (0 or 1). Clearing
            // connected lets that end be snapped again later.
            if (connection != nullptr && m_Links[index].edge < 2)
                connection->endPoints[m_Links[index].edge].connected = 0;
            *at = m_Links[index].next;
            FreeLink(index);
            return;
        }
        at = &m_Links[index].next;
    }
}

// Empties the link lists of a tile's polygons and removes the reverse links held by other tiles
// and by connections. The tile must still have its salt and header, because the reverse links are
// found by comparing against its current references.
void TiledNavMesh::UnconnectLinks(NavMeshTile& tile)
{
    const PolyRef base = GetTileRef(&tile);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        int index = tile.firstLinks[p];
        while (index >= 0)
        {
            // Read first, because FreeLink reuses next for the free list.
            const int next = m_Links[index].next;
            // Links into this tile go with its own lists; removing their
            // reverse here could free a link twice (a polygon naming itself).
            if (DecodeNavPolyKind(m_Links[index].ref) != kNavPolyKindGround ||
                DecodeNavTileIndex(m_Links[index].ref) != DecodeNavTileIndex(base))
                RemoveLink(m_Links[index].ref, base | PolyRef(p));
            FreeLink(index);
            index = next;
        }
        tile.firstLinks[p] = -1;
    }
}

// Checks the block, takes a slot and links the tile in. Until both allocations have succeeded no
// tile, count or bound has changed, so every refusal leaves the mesh with the tiles it had,
// outTileRef unwritten and the block with the caller. On success the slot points straight into
// data, which must stay in place until the tile is removed.
NavStatus TiledNavMesh::AddTile(unsigned char* data, int dataSize, int flags, int owner, PolyRef* outTileRef)
{
    if (m_Buckets == nullptr || data == nullptr || dataSize < int(sizeof(NavMeshTileHeader)))
        return kNavFailure;
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != kNavMeshVersion)
        return kNavFailure | kNavWrongVersion;
    // One tile per cell and owner. Another owner may use the same cell, and both then sit in the
    // same hash chain.
    if (GetTileAt(header->x, header->y, owner) != nullptr)
        return kNavFailure;
    const NavStatus valid = ValidateNavMeshTileData(data, dataSize);
    if (NavStatusFailed(valid))
        return valid;

    // Growing may move m_Tiles, so it has to happen before the slot reference is taken below.
    if (m_NextFreeTile < 0 && !GrowTiles())
        return kNavFailure | kNavOutOfMemory;
    const int polyCount = header->polyCount;
    // At least one entry, so that a tile without polygons does not ask for a block of size zero.
    int32_t* firstLinks = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * size_t(std::max(polyCount, 1))));
    if (firstLinks == nullptr)
        return kNavFailure | kNavOutOfMemory;
    std::fill(firstLinks, firstLinks + polyCount, -1);

    const int index = m_NextFreeTile;
    NavMeshTile& tile = m_Tiles[index];
    // next has two uses: it chains free slots here, and tiles in the same bucket once the slot is
    // filled. The free-list value must be read before it is overwritten.
    m_NextFreeTile = tile.next;
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(*header);
    tile.owner = owner;
    tile.header = header;
    tile.firstLinks = firstLinks;
    tile.verts = reinterpret_cast<const float*>(data + layout.verts);
    tile.polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    // A null tree makes QueryPolygonsInTile test each polygon's bounds.
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    const uint32_t bucket = NavTileHash(header->x, header->y, uint32_t(m_BucketMask));
    // New tiles go to the front of the chain, so GetTilesAt lists the newest tile of a cell first.
    tile.next = m_Buckets[bucket];
    m_Buckets[bucket] = index;

    ConnectIntLinks(tile);
    const NavMeshTile* others[kNavMaxTilesPerCell];
    // Pointers into the tile array stay valid here: nothing grows it below.
    int count = GetTilesAt(header->x, header->y, others, kNavMaxTilesPerCell);
    for (int i = 0; i < count; ++i)
    {
        // The lookup returns const pointers; the distance from the array start gives the slot to
        // change.
        NavMeshTile& other = m_Tiles[others[i] - m_Tiles];
        if (&other == &tile)
            continue;
        ConnectExtLinks(tile, other, -1);
        ConnectExtLinks(other, tile, -1);
    }
    for (int side = 0; side < 8; ++side)
    {
        count = GetNeighbourTilesAt(header->x, header->y, side, others, kNavMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
        {
            NavMeshTile& other = m_Tiles[others[i] - m_Tiles];
            ConnectExtLinks(tile, other, side);
            ConnectExtLinks(other, tile, NavOppositeSide(side));
        }
    }

    if (outTileRef != nullptr)
        *outTileRef = GetTileRef(&tile);
    // QueryPolygons returns nothing while the count is 0, so for the first tile this must come
    // before the connections search for polygons.
    ++m_TileCount;
    m_TileMinX = std::min(m_TileMinX, header->x);
    m_TileMinY = std::min(m_TileMinY, header->y);
    m_TileMaxX = std::max(m_TileMaxX, header->x);
    m_TileMaxY = std::max(m_TileMaxY, header->y);
    // After the bounds take the tile in: the end points' polygon search is
    // clamped to them and would not see a tile outside the old ones.
    ConnectPendingOffMeshConnections(tile);
    return kNavSuccess;
}

// Accepts the reference of the tile or of any polygon in it, since only slot and salt are
// compared. The slot leaves its hash chain, then all links to it go, then its memory, and last it
// joins the free list with a new salt. The unlinking steps read the header, firstLinks and salt,
// so nothing may be freed or cleared before them.
NavStatus TiledNavMesh::RemoveTile(PolyRef tileRef, unsigned char** outData, int* outDataSize)
{
    if (tileRef == 0)
        return kNavFailure | kNavInvalidParam;
    const uint32_t index = DecodeNavTileIndex(tileRef);
    if (index >= uint32_t(m_TileCapacity))
        return kNavFailure | kNavInvalidParam;
    NavMeshTile& tile = m_Tiles[index];
    // A free slot already holds the salt its next tile will use, so a matching salt alone does not
    // prove that a tile is there. The null header does that.
    if (uint32_t(tile.salt) != DecodeNavSalt(tileRef) || tile.header == nullptr)
        return kNavFailure | kNavInvalidParam;

    const uint32_t bucket = NavTileHash(tile.header->x, tile.header->y, uint32_t(m_BucketMask));
    for (int32_t* at = &m_Buckets[bucket]; *at >= 0; at = &m_Tiles[*at].next)
        if (*at == int32_t(index))
        {
            *at = tile.next;
            break;
        }
    UnconnectLinks(tile);
    UnconnectOffMeshConnections(tile);

    if (tile.flags & kNavTileFreeData)
    {
        NavFree(tile.data);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    }
    else
    {
        if (outData != nullptr)
            *outData = tile.data;
        if (outDataSize != nullptr)
            *outDataSize = tile.dataSize;
    }
    NavFree(tile.firstLinks);
    // Salts are 16 bits wide and skip 0: 1 is followed by 2, and 0xffff by 1. The bounds are
    // deliberately not part of the reset; they may stay larger than the tiles in place.
    const int32_t salt = (tile.salt + 1) & 0xffff;
    const int32_t next = m_NextFreeTile;
    std::memset(&tile, 0, sizeof(tile));
    tile.salt = salt == 0 ? 1 : salt;
    tile.next = next;
    m_NextFreeTile = int(index);
    --m_TileCount;
    ++m_RemovalStamp;
    return kNavSuccess;
}

// Maps x and z to a cell; the height is ignored. The clamp comes before the conversion because
// turning a float outside the int range into int is undefined, and 2^24 is exact in a float. NaN
// would pass through the clamp, so positions must be finite, which QueryPolygons and
// AddOffMeshConnection check first.
void TiledNavMesh::CalcTileLoc(const float position[3], int* x, int* y) const
{
    const float limit = float(1 << 24);
    *x = int(std::floor(std::clamp(position[0] / m_Params.tileSize, -limit, limit)));
    *y = int(std::floor(std::clamp(position[2] / m_Params.tileSize, -limit, limit)));
}

const NavMeshTile* TiledNavMesh::GetTileAt(int x, int y, int owner) const
{
    if (m_Buckets == nullptr)
        return nullptr;
    for (int i = m_Buckets[NavTileHash(x, y, uint32_t(m_BucketMask))]; i >= 0; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        // Different cells can share a bucket, so the coordinates are compared as well. AddTile
        // allows one tile per cell and owner, so the first match is the only one.
        if (tile.header->x == x && tile.header->y == y && tile.owner == owner)
            return &tile;
    }
    return nullptr;
}

PolyRef TiledNavMesh::GetTileRefAt(int x, int y, int owner) const { return GetTileRef(GetTileAt(x, y, owner)); }

// Collects the tiles of a cell whatever their owner, newest first, and stops at maxTiles without
// reporting that there were more.
int TiledNavMesh::GetTilesAt(int x, int y, const NavMeshTile** tiles, int maxTiles) const
{
    if (m_Buckets == nullptr)
        return 0;
    int count = 0;
    for (int i = m_Buckets[NavTileHash(x, y, uint32_t(m_BucketMask))]; i >= 0 && count < maxTiles; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        if (tile.header->x == x && tile.header->y == y)
            tiles[count++] = &tile;
    }
    return count;
}

int TiledNavMesh::GetNeighbourTilesAt(int x, int y, int side, const NavMeshTile** tiles, int maxTiles) const
{
    // Sides go around the cell in eight steps starting at +x: 0 is (1, 0), 2 is (0, 1), 4 is (-1,
    // 0) and 6 is (0, -1), with the diagonals between. Adding 4 gives the opposite offset.
    static const int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    // Cells past the int range do not exist (tiles at the range's ends have
    // no neighbour there).
    const int64_t nx = int64_t(x) + kDx[side & 7];
    const int64_t ny = int64_t(y) + kDy[side & 7];
    if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
        return 0;
    return GetTilesAt(int(nx), int(ny), tiles, maxTiles);
}

// The index comes from the distance to m_Tiles, so the pointer must be into the current array. The
// result names polygon 0 of the tile, and callers OR other polygon indices into it.
PolyRef TiledNavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return EncodeNavPolyRef(uint32_t(tile->salt), uint32_t(tile - m_Tiles), kNavPolyKindGround, 0);
}

const NavMeshTile* TiledNavMesh::GetTileByRef(PolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = DecodeNavTileIndex(ref);
    if (index >= uint32_t(m_TileCapacity) || uint32_t(m_Tiles[index].salt) != DecodeNavSalt(ref))
        return nullptr;
    return &m_Tiles[index];
}

// The bounds grow with each added tile and are not narrowed by RemoveTile, so they can cover cells
// that have become empty.
void TiledNavMesh::GetTileBounds(int* minX, int* minY, int* maxX, int* maxY) const
{
    *minX = m_TileMinX;
    *minY = m_TileMinY;
    *maxX = m_TileMaxX;
    *maxY = m_TileMaxY;
}

// Resolves a reference after checking slot, salt, header and polygon index. On failure the outputs
// are not written. A connection reference gives success with both outputs null, but only its tile
// field and salt are checked, against slot 0; whether the connection exists is for ConnectionIndex
// to say.
NavStatus TiledNavMesh::GetTileAndPolyByRef(PolyRef ref, const NavMeshTile** tile, const NavPoly** poly) const
{
    if (ref == 0)
        return kNavFailure;
    const uint32_t index = DecodeNavTileIndex(ref);
    if (index >= uint32_t(m_TileCapacity))
        return kNavFailure | kNavInvalidParam;
    const NavMeshTile& slot = m_Tiles[index];
    if (uint32_t(slot.salt) != DecodeNavSalt(ref) || slot.header == nullptr)
        return kNavFailure | kNavInvalidParam;
    if (DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection)
    {
        *tile = nullptr;
        *poly = nullptr;
        return kNavSuccess;
    }
    // Any kind other than a connection ends up here, which is why callers that want a polygon test
    // for kNavPolyKindGround first.
    const uint32_t polyIndex = DecodeNavPolyIndex(ref);
    if (polyIndex >= uint32_t(slot.header->polyCount))
        return kNavFailure | kNavInvalidParam;
    *tile = &slot;
    *poly = &slot.polys[polyIndex];
    return kNavSuccess;
}

// Does none of the checks of GetTileAndPolyByRef. The reference must be known to be current,
// otherwise this reads another tile's data or beyond the arrays.
void TiledNavMesh::GetTileAndPolyByRefUnsafe(PolyRef ref, const NavMeshTile** tile, const NavPoly** poly) const
{
    if (DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection)
    {
        *tile = nullptr;
        *poly = nullptr;
        return;
    }
    *tile = &m_Tiles[DecodeNavTileIndex(ref)];
    *poly = &(*tile)->polys[DecodeNavPolyIndex(ref)];
}

bool TiledNavMesh::IsValidPolyRef(PolyRef ref) const
{
    if (ref == 0)
        return false;
    // Connections are checked against their own record and salt. GetTileAndPolyByRef would compare
    // them with tile slot 0.
    if (DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection)
        return ConnectionIndex(ref) >= 0;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround)
        return false;
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    return !NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly));
}

// Returns the head of the link list of a polygon or connection, or null for an empty list or an
// unknown reference. The pointer is into the link pool, so adding a tile or a connection can make
// it stale.
const NavLink* TiledNavMesh::GetFirstLink(PolyRef ref) const
{
    if (DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection)
    {
        const int index = ConnectionIndex(ref);
        if (index < 0 || m_Connections[index].firstLink < 0)
            return nullptr;
        return &m_Links[m_Connections[index].firstLink];
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    const int index = tile->firstLinks[DecodeNavPolyIndex(ref)];
    return index >= 0 ? &m_Links[index] : nullptr;
}

uint32_t TiledNavMesh::GetPolyFlags(PolyRef ref) const
{
    // Left uninitialised because GetPolyFlagsAndArea writes zeros to both before it looks anything
    // up.
    uint32_t flags;
    uint8_t area;
    GetPolyFlagsAndArea(ref, &flags, &area);
    return flags;
}

uint8_t TiledNavMesh::GetPolyArea(PolyRef ref) const
{
    uint32_t flags;
    uint8_t area;
    GetPolyFlagsAndArea(ref, &flags, &area);
    return area;
}

void TiledNavMesh::GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const
{
    *flags = 0;
    *area = 0;
    if (DecodeNavPolyKind(ref) == kNavPolyKindOffMeshConnection)
    {
        const int index = ConnectionIndex(ref);
        if (index >= 0)
        {
            *flags = m_Connections[index].flags;
            *area = m_Connections[index].area;
        }
        return;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return;
    *flags = poly->flags;
    *area = poly->area;
}

// Copies a polygon's corners and the neighbours across each edge, and returns the vertex count or
// 0 for a bad reference. Either output may be null. verts needs 3 floats per vertex, neighbours
// maxNeighboursPerEdge entries per edge.
int TiledNavMesh::GetPolyGeometry(PolyRef ref, float* verts, PolyRef* neighbours, int maxNeighboursPerEdge) const
{
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int n = poly->vertCount;
    if (verts != nullptr)
        for (int i = 0; i < n; ++i)
            std::memcpy(verts + 3 * i, tile->verts + 3 * poly->verts[i], sizeof(float) * 3);
    if (neighbours != nullptr && maxNeighboursPerEdge > 0)
    {
        std::fill(neighbours, neighbours + n * maxNeighboursPerEdge, PolyRef(0));
        for (int i = tile->firstLinks[DecodeNavPolyIndex(ref)]; i >= 0; i = m_Links[i].next)
        {
            const NavLink& link = m_Links[i];
            // Links to off-mesh connections are skipped: their edge field is an end point number,
            // not an edge of this polygon.
            if (DecodeNavPolyKind(link.ref) != kNavPolyKindGround || link.edge >= n)
                continue;
            // Each edge has its own run of slots. With 2 per edge, edge 3 uses entries 6 and 7.
            // The first zero slot is filled, and neighbours that find none are left out.
            PolyRef* slots = neighbours + link.edge * maxNeighboursPerEdge;
            for (int k = 0; k < maxNeighboursPerEdge; ++k)
                if (slots[k] == 0)
                {
                    slots[k] = link.ref;
                    break;
                }
        }
    }
    return n;
}

// Delivers the polygons whose bounds meet the box, in batches, cell by cell with z as the outer
// order and x as the inner. Returns success also when nothing is found or the box is not finite. A
// tile is searched because its cell meets the box, so a polygon reaching beyond its cell is not
// found from there.
NavStatus TiledNavMesh::QueryPolygons(const float center[3], const float extents[3], NavPolyQuery* query) const
{
    if (!FiniteVector(center) || !FiniteVector(extents) || m_TileCount == 0)
        return kNavSuccess;
    const float qmin[3] = {center[0] - extents[0], center[1] - extents[1], center[2] - extents[2]};
    const float qmax[3] = {center[0] + extents[0], center[1] + extents[1], center[2] + extents[2]};
    // Finite inputs can still overflow when added, and the cell conversion needs finite values.
    if (!FiniteVector(qmin) || !FiniteVector(qmax))
        return kNavSuccess;
    int minX, minY, maxX, maxY;
    CalcTileLoc(qmin, &minX, &minY);
    CalcTileLoc(qmax, &maxX, &maxY);
    minX = std::max(minX, m_TileMinX);
    minY = std::max(minY, m_TileMinY);
    maxX = std::min(maxX, m_TileMaxX);
    maxY = std::min(maxY, m_TileMaxY);
    const NavMeshTile* tiles[kNavMaxTilesPerCell];
    const int64_t tileCount = m_TileCount;
    if (minX > maxX || minY > maxY)
        return kNavSuccess;
    // Computed in 64 bits. After the clamps each side is at most 2^25 + 1 cells, so the product
    // fits.
    const int64_t cells = (int64_t(maxX) - minX + 1) * (int64_t(maxY) - minY + 1);
    // The loop over cells costs one lookup per cell, while the loop further down scans the slots
    // once per occupied cell. With 5 tiles up to 25 cells are walked directly; beyond that the
    // scan is used. Both visit cells in the same order, so results do not depend on the choice.
    if (cells <= tileCount * tileCount)
    {
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x)
            {
                const int count = GetTilesAt(x, y, tiles, kNavMaxTilesPerCell);
                for (int i = 0; i < count; ++i)
                    QueryPolygonsInTile(tiles[i], qmin, qmax, query);
            }
        return kNavSuccess;
    }
    // A box over far more cells than there are tiles (tiles far apart): the
    // occupied cells in the same row-by-row order, found tile by tile, so
    // that the work is bounded by the tile count, not the box.
    int64_t last = INT64_MIN;
    for (;;)
    {
        int64_t next = INT64_MAX;
        for (int i = 0; i < m_TileCapacity; ++i)
        {
            const NavMeshTileHeader* header = m_Tiles[i].header;
            if (header == nullptr || header->x < minX || header->x > maxX || header->y < minY || header->y > maxY)
                continue;
            // Packs a cell into one number that sorts by y first and then x. Subtracting INT32_MIN
            // moves x into 0 to 2^32 - 1, so a negative x cannot borrow from y. Cell (-1, 0) gives
            // 2^31 - 1 and cell (0, 0) gives 2^31, in that order.
            const int64_t key = (int64_t(header->y) << 32) + (int64_t(header->x) - INT32_MIN);
            // Finds the smallest key above the last one visited. Tiles sharing a cell have the
            // same key, so the cell is visited once and GetTilesAt returns them all.
            if (key > last && key < next)
                next = key;
        }
        if (next == INT64_MAX)
            return kNavSuccess;
        last = next;
        // Undoes the packing: the upper half is y, and adding INT32_MIN to the lower half restores
        // x.
        const int y = int(next >> 32);
        const int x = int((next & 0xffffffffLL) + INT32_MIN);
        const int count = GetTilesAt(x, y, tiles, kNavMaxTilesPerCell);
        for (int i = 0; i < count; ++i)
            QueryPolygonsInTile(tiles[i], qmin, qmax, query);
    }
}

void TiledNavMesh::QueryPolygonsInTile(const NavMeshTile* tile, const float qmin[3], const float qmax[3], NavPolyQuery* query) const
{
    Batch batch;
    batch.tile = tile;
    batch.query = query;
    const PolyRef base = GetTileRef(tile);
    const NavMeshTileHeader& header = *tile->header;
    if (tile->bvTree != nullptr)
    {
        uint16_t bmin[3];
        uint16_t bmax[3];
        // The box is converted to the same 16-bit units as the tree nodes, so the walk compares
        // integers only.
        QuantizeNavQueryBox(header, qmin, qmax, bmin, bmax);
        // The tree is stored flat with each subtree directly behind its parent. A leaf has its
        // polygon index in i; an inner node has the negated size of its subtree. When an inner
        // node at 1 with i = -5 misses the box, the walk continues at 6, and in all other cases at
        // the next node.
        for (int n = 0; n < header.bvNodeCount;)
        {
            const NavBVNode& node = tile->bvTree[n];
            const bool overlap = Overlap16(bmin, bmax, node.bmin, node.bmax);
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                batch.Add(&tile->polys[node.i], base | PolyRef(node.i));
            n += (overlap || leaf) ? 1 : -node.i;
        }
    }
    else
    {
        for (int p = 0; p < header.polyCount; ++p)
        {
            const NavPoly& poly = tile->polys[p];
            float lo[3];
            float hi[3];
            // Both bounds start from the first vertex, so no artificial extreme values are needed.
            std::memcpy(lo, tile->verts + 3 * poly.verts[0], sizeof(lo));
            std::memcpy(hi, lo, sizeof(hi));
            for (int j = 1; j < poly.vertCount; ++j)
                for (int a = 0; a < 3; ++a)
                {
                    const float v = tile->verts[3 * poly.verts[j] + a];
                    lo[a] = std::min(lo[a], v);
                    hi[a] = std::max(hi[a], v);
                }
            if (lo[0] <= qmax[0] && hi[0] >= qmin[0] && lo[1] <= qmax[1] && hi[1] >= qmin[1] && lo[2] <= qmax[2] && hi[2] >= qmin[2])
                batch.Add(&poly, base | PolyRef(p));
        }
    }
    batch.Flush();
}

// Skips 0 when the counter wraps, so the stamp after a change is never 0.
void TiledNavMesh::AdvanceChangeStamp()
{
    if (++m_ChangeStamp == 0)
        m_ChangeStamp = 1;
}

// The one place that decides whether a connection reference is current: right kind, tile field 0,
// index within the array and matching salt. Returns the record's index or -1. Removing a
// connection raises its salt, so older references fail here.
int TiledNavMesh::ConnectionIndex(PolyRef ref) const
{
    if (DecodeNavPolyKind(ref) != kNavPolyKindOffMeshConnection || DecodeNavTileIndex(ref) != 0)
        return -1;
    const uint32_t index = DecodeNavPolyIndex(ref);
    if (index >= uint32_t(m_ConnectionCapacity) || uint32_t(m_Connections[index].salt) != DecodeNavSalt(ref))
        return -1;
    return int(index);
}

PolyRef TiledNavMesh::ConnectionRef(int index) const
{
    return EncodeNavPolyRef(uint32_t(m_Connections[index].salt), 0, kNavPolyKindOffMeshConnection, uint32_t(index));
}

namespace
{
// The polygon whose detail surface comes nearest to a point, strictly
// nearer replacing.
struct NearestPolyAtEndPoint : NavPolyQuery
{
    const float* pos;
    float bestDistance = std::numeric_limits<float>::max();
    float bestPoint[3] = {};
    PolyRef best = 0;

    void Process(const NavMeshTile* tile, const NavPoly* const* polys, const PolyRef* refs, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            // Without detail triangles a polygon offers no surface point.
            if (tile->detailMeshes[polys[i] - tile->polys].triCount == 0)
                continue;
            float closest[3];
            ClosestPointOnDetailTriangles(*tile, *polys[i], pos, closest);
            const float dx = closest[0] - pos[0];
            const float dy = closest[1] - pos[1];
            const float dz = closest[2] - pos[2];
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < bestDistance)
            {
                bestDistance = d;
                std::memcpy(bestPoint, closest, sizeof(bestPoint));
                best = refs[i];
            }
        }
    }
};
} // namespace

// Snaps one end of a connection to the nearest polygon within reach and links the two. Returns
// without change if the end is already connected or nothing is close enough, so it can be called
// again whenever a new tile arrives.
void TiledNavMesh::ConnectOffMeshEndPoint(int index, int end)
{
    OffMeshEndPoint& point = m_Connections[index].endPoints[end];
    if (point.connected)
        return;
    NearestPolyAtEndPoint nearest;
    nearest.pos = point.pos;
    const float extents[3] = {m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius};
    QueryPolygons(point.pos, extents, &nearest);
    if (nearest.best == 0)
        return;
    const float dx = nearest.bestPoint[0] - point.pos[0];
    const float dz = nearest.bestPoint[2] - point.pos[2];
    // The box search only selects candidates. Its corners reach past the radius: with a radius of
    // 0.5, a point 0.5 away in both x and z has a squared distance of 0.5, above the allowed 0.25.
    // The nearest point of a large polygon may also lie outside the box.
    if (dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
        std::fabs(nearest.bestPoint[1] - point.pos[1]) > m_Params.walkableClimb)
        return;
    if (!IsValidPolyRef(nearest.best))
        return;
    std::memcpy(point.snappedPos, nearest.bestPoint, sizeof(point.snappedPos));
    const PolyRef self = ConnectionRef(index);
    // AllocLink may move the pool, never the connection records.
    const int forward = AllocLink();
    if (forward >= 0)
    {
        NavLink& link = m_Links[forward];
        link.ref = nearest.best;
        link.edge = uint8_t(end);
        link.side = kNavLinkInternal;
        link.bmin = 0;
        link.bmax = 0;
        link.next = m_Connections[index].firstLink;
        m_Connections[index].firstLink = forward;
    }
    // A one-way connection can only be entered at its start.
    if (end == 0 || (m_Connections[index].direction & 1))
    {
        const int back = AllocLink();
        if (back >= 0)
        {
            NavMeshTile& tile = m_Tiles[DecodeNavTileIndex(nearest.best)];
            // Taken after AllocLink, though only the link pool moves there; the new link goes
            // ahead of the polygon's other links.
            int32_t& head = tile.firstLinks[DecodeNavPolyIndex(nearest.best)];
            NavLink& link = m_Links[back];
            link.ref = self;
            link.edge = uint8_t(end);
            link.side = kNavLinkInternal;
            link.bmin = 0;
            link.bmax = 0;
            link.next = head;
            head = back;
        }
    }
    // Set even if a link could not be allocated; the end then counts as connected until its tile
    // is removed.
    point.connected = 1;
}

void TiledNavMesh::ConnectOffMeshConnection(int index)
{
    ConnectOffMeshEndPoint(index, 0);
    ConnectOffMeshEndPoint(index, 1);
}

// Called once a new tile is fully in place. Only an unconnected end whose own cell is the tile's
// cell triggers another try, but the try covers both ends. Ends that are already connected return
// at once.
void TiledNavMesh::ConnectPendingOffMeshConnections(const NavMeshTile& tile)
{
    for (int i = m_FirstActiveConnection; i >= 0; i = m_Connections[i].next)
    {
        const OffMeshConnection& connection = m_Connections[i];
        bool waiting = false;
        for (const OffMeshEndPoint& point : connection.endPoints)
            waiting |= !point.connected && point.tileX == tile.header->x && point.tileY == tile.header->y;
        if (waiting)
            ConnectOffMeshConnection(i);
    }
}

// Detaches connections from a tile about to go, in two passes for each connection: first links
// that lead into the tile, then everything belonging to ends whose cell is the tile's cell. Must
// run while the tile still has its header and salt.
void TiledNavMesh::UnconnectOffMeshConnections(const NavMeshTile& tile)
{
    for (int i = m_FirstActiveConnection; i >= 0; i = m_Connections[i].next)
    {
        OffMeshConnection& connection = m_Connections[i];
        const PolyRef self = ConnectionRef(i);
        // An end point may have snapped to a polygon of a neighbouring cell's
        // tile; a one-way end's link has no reverse in that tile, so it is
        // taken here before the tile goes.
        for (int link = connection.firstLink; link >= 0;)
        {
            const PolyRef target = m_Links[link].ref;
            if (DecodeNavPolyKind(target) != kNavPolyKindGround || DecodeNavTileIndex(target) != uint32_t(&tile - m_Tiles))
            {
                link = m_Links[link].next;
                continue;
            }
            // RemoveLink also clears connected for the end concerned. The list has changed
            // afterwards, so the walk starts again from the head; each round removes a link, so it
            // ends.
            RemoveLink(self, target);
            RemoveLink(target, self);
            link = connection.firstLink;
        }
        for (int end = 0; end < 2; ++end)
        {
            OffMeshEndPoint& point = connection.endPoints[end];
            if (!point.connected || point.tileX != tile.header->x || point.tileY != tile.header->y)
                continue;
            // Each removal changes the list, so the walk starts over.
            for (int link = connection.firstLink; link >= 0;)
            {
                if (m_Links[link].edge != end)
                {
                    link = m_Links[link].next;
                    continue;
                }
                // The end may be linked to a polygon of another tile. That link goes as well, so
                // that the end can choose afresh when its own cell is filled again.
                const PolyRef target = m_Links[link].ref;
                RemoveLink(self, target);
                RemoveLink(target, self);
                link = connection.firstLink;
            }
            // Also when no link could be taken: the end waits for the next
            // tile at its cell.
            point.connected = 0;
        }
    }
}

// Frees all links of a connection and the reverse links in the polygons. For an end that cannot be
// entered there is no reverse, and RemoveLink then finds nothing. It must run before the salt
// changes, because the polygons hold the current reference.
void TiledNavMesh::UnlinkOffMeshConnection(int index)
{
    OffMeshConnection& connection = m_Connections[index];
    const PolyRef self = ConnectionRef(index);
    int link = connection.firstLink;
    while (link >= 0)
    {
        const int next = m_Links[link].next;
        RemoveLink(m_Links[link].ref, self);
        FreeLink(link);
        link = next;
    }
    connection.firstLink = -1;
}

// Stores a connection and tries to snap both ends at once. Ends that find no polygon stay
// unconnected until a tile arrives at their cell, and a valid reference is returned all the same.
// Returns 0 when there are no tiles, a position is not finite, or no record can be had.
PolyRef TiledNavMesh::AddOffMeshConnection(const OffMeshConnectionParams& params)
{
    if (m_TileCount == 0 || !FiniteVector(params.startPos) || !FiniteVector(params.endPos))
        return 0;
    if (m_NextFreeConnection < 0)
    {
        const int capacity = m_ConnectionCapacity == 0 ? 4 : m_ConnectionCapacity * 2;
        // The index has 16 bits in a reference, so 65536 records is the most that can be
        // addressed.
        if (capacity > 0x10000)
            return 0;
        OffMeshConnection* records =
            static_cast<OffMeshConnection*>(NavRealloc(m_Connections, sizeof(OffMeshConnection) * size_t(capacity)));
        if (records == nullptr)
            return 0;
        m_Connections = records;
        for (int i = capacity - 1; i >= m_ConnectionCapacity; --i)
        {
            std::memset(&m_Connections[i], 0, sizeof(OffMeshConnection));
            m_Connections[i].salt = 1;
            m_Connections[i].firstLink = -1;
            m_Connections[i].next = m_NextFreeConnection;
            m_NextFreeConnection = i;
        }
        m_ConnectionCapacity = capacity;
    }
    const int index = m_NextFreeConnection;
    OffMeshConnection& connection = m_Connections[index];
    m_NextFreeConnection = connection.next;
    // The salt outlives the clearing, so references to the record's previous use stay invalid.
    const int32_t salt = connection.salt;
    std::memset(&connection, 0, sizeof(connection));
    connection.salt = salt;
    connection.next = m_FirstActiveConnection;
    m_FirstActiveConnection = index;

    std::memcpy(connection.endPoints[0].pos, params.startPos, sizeof(params.startPos));
    std::memcpy(connection.endPoints[1].pos, params.endPos, sizeof(params.endPos));
    // The cells are fixed from the requested positions, not the snapped ones. They decide which
    // added or removed tile concerns each end.
    for (OffMeshEndPoint& point : connection.endPoints)
        CalcTileLoc(point.pos, &point.tileX, &point.tileY);
    connection.radius = params.radius;
    connection.costModifier = params.costModifier;
    connection.direction = params.direction;
    connection.flags = params.flags;
    connection.area = params.area;
    connection.linkType = params.linkType;
    connection.userId = params.userId;
    // Clearing left 0 here, which is a real link index; -1 marks the empty list and must be set
    // before the ends are connected.
    connection.firstLink = -1;

    ConnectOffMeshConnection(index);
    AdvanceChangeStamp();
    return ConnectionRef(index);
}

NavStatus TiledNavMesh::RemoveOffMeshConnection(PolyRef ref)
{
    const int index = ConnectionIndex(ref);
    if (index < 0)
        return kNavFailure | kNavInvalidParam;
    // Comes before the new salt below, since the reverse links are found through the reference
    // made with the old one.
    UnlinkOffMeshConnection(index);
    // The active list is singly linked, so it is searched from the head for the index that leads
    // to this record. This must be done before next is reused for the free list.
    for (int32_t* at = &m_FirstActiveConnection; *at >= 0; at = &m_Connections[*at].next)
        if (*at == index)
        {
            *at = m_Connections[index].next;
            break;
        }
    OffMeshConnection& connection = m_Connections[index];
    const int32_t salt = (connection.salt + 1) & 0xffff;
    connection.salt = salt == 0 ? 1 : salt;
    connection.next = m_NextFreeConnection;
    m_NextFreeConnection = index;
    ++m_RemovalStamp;
    AdvanceChangeStamp();
    return kNavSuccess;
}

NavStatus TiledNavMesh::SetOffMeshConnectionCostModifier(PolyRef ref, float cost)
{
    const int index = ConnectionIndex(ref);
    if (index < 0)
        return kNavFailure | kNavInvalidParam;
    // Any negative value, and NaN as well since it fails the comparison, is stored as -1. Zero is
    // kept as a real cost, so -3 becomes -1 and 0 stays 0.
    m_Connections[index].costModifier = cost >= 0.0f ? cost : -1.0f;
    AdvanceChangeStamp();
    return kNavSuccess;
}

NavStatus TiledNavMesh::SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags)
{
    const int index = ConnectionIndex(ref);
    if (index < 0)
        return kNavFailure | kNavInvalidParam;
    m_Connections[index].flags = flags;
    AdvanceChangeStamp();
    return kNavSuccess;
}

NavStatus TiledNavMesh::GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userId) const
{
    const int index = ConnectionIndex(ref);
    if (index < 0)
        return kNavFailure | kNavInvalidParam;
    *userId = m_Connections[index].userId;
    return kNavSuccess;
}

// The pointer is into the record array, which AddOffMeshConnection can move when it grows.
const OffMeshConnection* TiledNavMesh::GetOffMeshConnection(PolyRef ref) const
{
    const int index = ConnectionIndex(ref);
    return index >= 0 ? &m_Connections[index] : nullptr;
}

// Gives the end points in travel order for someone arriving from the polygon previous. The link to
// that polygon tells which end is entered: with edge 1, start is the position of end 1 and end
// that of end 0. These are the positions as given, not the snapped ones. Fails without writing
// anything when the connection has no link to previous.
NavStatus TiledNavMesh::GetOffMeshConnectionEndPoints(PolyRef previous, PolyRef ref, float start[3], float end[3]) const
{
    const int index = ConnectionIndex(ref);
    if (index < 0)
        return kNavFailure | kNavInvalidParam;
    const OffMeshConnection& connection = m_Connections[index];
    for (int i = connection.firstLink; i >= 0; i = m_Links[i].next)
    {
        if (m_Links[i].ref != previous)
            continue;
        if (m_Links[i].edge > 1)
            return kNavFailure;
        const int from = m_Links[i].edge;
        std::memcpy(start, connection.endPoints[from].pos, sizeof(float) * 3);
        std::memcpy(end, connection.endPoints[1 - from].pos, sizeof(float) * 3);
        return kNavSuccess;
    }
    return kNavFailure;
}
