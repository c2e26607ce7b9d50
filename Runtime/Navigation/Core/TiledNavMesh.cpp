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
const int kBucketCount = 1024;
const int kTileIndexLimit = 1 << 28;
const int kNavMaxProfilePoints = 16;

bool FiniteVector(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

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
    NavFree(m_Links);
    NavFree(m_Tiles);
    *this = TiledNavMesh();
}

NavStatus TiledNavMesh::Init(const NavMeshParams& params)
{
    int32_t* buckets = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * kBucketCount));
    if (buckets == nullptr)
        return kNavFailure | kNavOutOfMemory;
    NavFree(m_Buckets);
    m_Buckets = buckets;
    m_BucketCount = kBucketCount;
    m_BucketMask = kBucketCount - 1;
    std::fill(m_Buckets, m_Buckets + kBucketCount, -1);
    m_Params = params;
    return kNavSuccess;
}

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
        tile.salt = 1;
        tile.next = m_NextFreeTile;
        m_NextFreeTile = i;
    }
    m_TileCapacity = capacity;
    return true;
}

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
    m_Links[index].next = 0;
    return index;
}

void TiledNavMesh::FreeLink(int index)
{
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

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
            const int index = AllocLink();
            if (index < 0)
                continue;
            NavLink& link = m_Links[index];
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

int TiledNavMesh::GetEdgeProfile(const NavMeshTile& tile, int poly, int edge, float* points, int maxPoints) const
{
    const int kListCapacity = 64;
    const NavPoly& p = tile.polys[poly];
    const float* va = tile.verts + 3 * p.verts[edge];
    const float* vb = tile.verts + 3 * p.verts[(edge + 1) % p.vertCount];
    const float dx = vb[0] - va[0];
    const float dz = vb[2] - va[2];
    const float length = std::sqrt(dx * dx + dz * dz);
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
        if (DistancePtSegSqrXZ(v, va, vb, t) >= 1e-4f)
            continue;
        const float ex = v[0] - va[0];
        const float ez = v[2] - va[2];
        const float along = std::sqrt(ex * ex + ez * ez) * invLength;
        if (along >= 1e-4f && along <= 0.9999f)
            InsertProfilePoint(list, count, kListCapacity, along, v);
    }
    // Thin to the most significant points: drop the interior point closest
    // to the line through its neighbours, the first on ties.
    while (count > maxPoints)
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

int TiledNavMesh::FindConnectingPolys(const float* profile, int count, const NavMeshTile& target, int side, PolyRef* refs, float* ranges,
                                      int maxRefs) const
{
    if (count < 2)
        return 0;
    NavProfilePoint projected[kNavMaxProfilePoints];
    ProjectEdgeProfile(side, profile, count, projected);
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
                ranges[2 * found] = std::max(projected[0].u, otherProjected[0].u);
                ranges[2 * found + 1] = std::min(projected[count - 1].u, otherProjected[otherCount - 1].u);
                ++found;
            }
            break;
        }
    }
    return found;
}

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
                const int index = AllocLink();
                if (index < 0)
                    continue;
                NavLink& link = m_Links[index];
                link.ref = refs[k];
                link.edge = uint8_t(e);
                link.side = uint8_t(dir);
                link.next = tile.firstLinks[p];
                tile.firstLinks[p] = index;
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

void TiledNavMesh::RemoveLink(PolyRef from, PolyRef to)
{
    const NavMeshTile* constTile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(from) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(from, &constTile, &poly)))
        return;
    NavMeshTile& tile = m_Tiles[DecodeNavTileIndex(from)];
    int32_t* at = &tile.firstLinks[DecodeNavPolyIndex(from)];
    while (*at >= 0)
    {
        const int index = *at;
        if (m_Links[index].ref == to)
        {
            *at = m_Links[index].next;
            FreeLink(index);
            return;
        }
        at = &m_Links[index].next;
    }
}

void TiledNavMesh::UnconnectLinks(NavMeshTile& tile)
{
    const PolyRef base = GetTileRef(&tile);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        int index = tile.firstLinks[p];
        while (index >= 0)
        {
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

NavStatus TiledNavMesh::AddTile(unsigned char* data, int dataSize, int flags, int owner, PolyRef* outTileRef)
{
    if (m_Buckets == nullptr || data == nullptr || dataSize < int(sizeof(NavMeshTileHeader)))
        return kNavFailure;
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header->magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != kNavMeshVersion)
        return kNavFailure | kNavWrongVersion;
    if (GetTileAt(header->x, header->y, owner) != nullptr)
        return kNavFailure;
    const NavStatus valid = ValidateNavMeshTileData(data, dataSize);
    if (NavStatusFailed(valid))
        return valid;

    if (m_NextFreeTile < 0 && !GrowTiles())
        return kNavFailure | kNavOutOfMemory;
    const int polyCount = header->polyCount;
    int32_t* firstLinks = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * size_t(std::max(polyCount, 1))));
    if (firstLinks == nullptr)
        return kNavFailure | kNavOutOfMemory;
    std::fill(firstLinks, firstLinks + polyCount, -1);

    const int index = m_NextFreeTile;
    NavMeshTile& tile = m_Tiles[index];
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
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    const uint32_t bucket = NavTileHash(header->x, header->y, uint32_t(m_BucketMask));
    tile.next = m_Buckets[bucket];
    m_Buckets[bucket] = index;

    ConnectIntLinks(tile);
    const NavMeshTile* others[kNavMaxTilesPerCell];
    // Pointers into the tile array stay valid here: nothing grows it below.
    int count = GetTilesAt(header->x, header->y, others, kNavMaxTilesPerCell);
    for (int i = 0; i < count; ++i)
    {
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
    ++m_TileCount;
    m_TileMinX = std::min(m_TileMinX, header->x);
    m_TileMinY = std::min(m_TileMinY, header->y);
    m_TileMaxX = std::max(m_TileMaxX, header->x);
    m_TileMaxY = std::max(m_TileMaxY, header->y);
    return kNavSuccess;
}

NavStatus TiledNavMesh::RemoveTile(PolyRef tileRef, unsigned char** outData, int* outDataSize)
{
    if (tileRef == 0)
        return kNavFailure | kNavInvalidParam;
    const uint32_t index = DecodeNavTileIndex(tileRef);
    if (index >= uint32_t(m_TileCapacity))
        return kNavFailure | kNavInvalidParam;
    NavMeshTile& tile = m_Tiles[index];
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
    const int32_t salt = (tile.salt + 1) & 0xffff;
    const int32_t next = m_NextFreeTile;
    std::memset(&tile, 0, sizeof(tile));
    tile.salt = salt == 0 ? 1 : salt;
    tile.next = next;
    m_NextFreeTile = int(index);
    --m_TileCount;
    return kNavSuccess;
}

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
        if (tile.header->x == x && tile.header->y == y && tile.owner == owner)
            return &tile;
    }
    return nullptr;
}

PolyRef TiledNavMesh::GetTileRefAt(int x, int y, int owner) const { return GetTileRef(GetTileAt(x, y, owner)); }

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

void TiledNavMesh::GetTileBounds(int* minX, int* minY, int* maxX, int* maxY) const
{
    *minX = m_TileMinX;
    *minY = m_TileMinY;
    *maxX = m_TileMaxX;
    *maxY = m_TileMaxY;
}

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
    const uint32_t polyIndex = DecodeNavPolyIndex(ref);
    if (polyIndex >= uint32_t(slot.header->polyCount))
        return kNavFailure | kNavInvalidParam;
    *tile = &slot;
    *poly = &slot.polys[polyIndex];
    return kNavSuccess;
}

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
    if (ref == 0 || DecodeNavPolyKind(ref) != kNavPolyKindGround)
        return false;
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    return !NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly));
}

const NavLink* TiledNavMesh::GetFirstLink(PolyRef ref) const
{
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    const int index = tile->firstLinks[DecodeNavPolyIndex(ref)];
    return index >= 0 ? &m_Links[index] : nullptr;
}

uint32_t TiledNavMesh::GetPolyFlags(PolyRef ref) const
{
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
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (DecodeNavPolyKind(ref) != kNavPolyKindGround || NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return;
    *flags = poly->flags;
    *area = poly->area;
}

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
            if (DecodeNavPolyKind(link.ref) != kNavPolyKindGround || link.edge >= n)
                continue;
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

NavStatus TiledNavMesh::QueryPolygons(const float center[3], const float extents[3], NavPolyQuery* query) const
{
    if (!FiniteVector(center) || !FiniteVector(extents) || m_TileCount == 0)
        return kNavSuccess;
    const float qmin[3] = {center[0] - extents[0], center[1] - extents[1], center[2] - extents[2]};
    const float qmax[3] = {center[0] + extents[0], center[1] + extents[1], center[2] + extents[2]};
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
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x)
        {
            const int count = GetTilesAt(x, y, tiles, kNavMaxTilesPerCell);
            for (int i = 0; i < count; ++i)
                QueryPolygonsInTile(tiles[i], qmin, qmax, query);
        }
    return kNavSuccess;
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
        QuantizeNavQueryBox(header, qmin, qmax, bmin, bmax);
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
