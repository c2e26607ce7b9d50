#pragma once
// The run-time navigation mesh: tiles of stored tile data on an unbounded x-z
// grid, read in place, each polygon named by a salted 64-bit PolyRef that
// becomes invalid when its tile goes; polygons of a tile are linked through
// one shared link pool. Off-mesh connections are run-time records with
// references of their own, linked to the polygons under their end points
// whenever a tile covers them.
//
// Main thread only for every change; readers may run while no change does.
// Every operation reports through NavStatus or an empty result, never logs,
// and leaves the mesh unchanged on refusal. Memory comes from NavMeshAlloc.h.
#include <cstdint>

#include "Runtime/Navigation/Core/NavMeshTile.h"
#include "Runtime/Navigation/Core/NavStatus.h"

typedef uint64_t PolyRef;

// Bits 0-15 polygon or connection index, 16-19 kind, 20-47 tile index,
// 48-63 salt.
enum NavPolyKind
{
    kNavPolyKindGround = 0,
    kNavPolyKindOffMeshConnection = 1,
};

inline PolyRef EncodeNavPolyRef(uint32_t salt, uint32_t tileIndex, uint32_t kind, uint32_t index)
{
    return (PolyRef(salt & 0xffff) << 48) | (PolyRef(tileIndex & 0xfffffff) << 20) | (PolyRef(kind & 0xf) << 16) | PolyRef(index & 0xffff);
}
inline uint32_t DecodeNavPolyIndex(PolyRef ref) { return uint32_t(ref & 0xffff); }
inline uint32_t DecodeNavPolyKind(PolyRef ref) { return uint32_t((ref >> 16) & 0xf); }
inline uint32_t DecodeNavTileIndex(PolyRef ref) { return uint32_t((ref >> 20) & 0xfffffff); }
inline uint32_t DecodeNavSalt(PolyRef ref) { return uint32_t(ref >> 48); }

struct NavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

static const uint8_t kNavLinkInternal = 0xff;

struct NavLink
{
    PolyRef ref;
    int32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t bmin;
    uint8_t bmax;
};

enum NavTileFlags
{
    kNavTileFreeData = 1,
};

struct NavMeshTile
{
    int32_t owner;
    int32_t salt;
    const NavMeshTileHeader* header;
    int32_t* firstLinks;
    const NavPoly* polys;
    const float* verts;
    const NavPolyDetail* detailMeshes;
    const float* detailVerts;
    const NavDetailTri* detailTris;
    const NavBVNode* bvTree;
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next;
};

// Given to AddOffMeshConnection. costModifier -1 uses the area's cost;
// direction bit 0 makes the connection traversable both ways.
struct OffMeshConnectionParams
{
    float startPos[3];
    float endPos[3];
    float radius;
    float costModifier;
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
};

struct OffMeshEndPoint
{
    float pos[3];
    // The nearest point of the polygon the end point is linked to.
    float snappedPos[3];
    int32_t tileX;
    int32_t tileY;
    uint8_t connected;
};

struct OffMeshConnection
{
    OffMeshEndPoint endPoints[2];
    float radius;
    float costModifier;
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int32_t firstLink;
    int32_t salt;
    int32_t next;
};

static const int kNavQueryBatch = 32;
static const int kNavMaxTilesPerCell = 32;

// Receives the polygons of a box query in batches of at most 32 of one tile.
class NavPolyQuery
{
public:
    virtual ~NavPolyQuery() = default;
    virtual void Process(const NavMeshTile* tile, const NavPoly* const* polys, const PolyRef* refs, int count) = 0;
};

// (x * 0x8DA6B343 + y * 0xD8163841) mod 2^32, masked to the bucket count.
inline uint32_t NavTileHash(int32_t x, int32_t y, uint32_t mask) { return (uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u) & mask; }

class TiledNavMesh
{
public:
    // kNavFailure | kNavInvalidParam for a tile size that is not finite and
    // positive.
    NavStatus Init(const NavMeshParams& params);
    const NavMeshParams& GetParams() const { return m_Params; }

    // Takes the block in place: it must stay alive (and 4-byte aligned)
    // until the tile is removed. With kNavTileFreeData the mesh frees it
    // through NavFree on removal or destruction.
    NavStatus AddTile(unsigned char* data, int dataSize, int flags, int owner, PolyRef* outTileRef);
    NavStatus RemoveTile(PolyRef tileRef, unsigned char** outData, int* outDataSize);

    void CalcTileLoc(const float position[3], int* x, int* y) const;
    const NavMeshTile* GetTileAt(int x, int y, int owner) const;
    PolyRef GetTileRefAt(int x, int y, int owner) const;
    int GetTilesAt(int x, int y, const NavMeshTile** tiles, int maxTiles) const;
    int GetNeighbourTilesAt(int x, int y, int side, const NavMeshTile** tiles, int maxTiles) const;
    PolyRef GetTileRef(const NavMeshTile* tile) const;
    const NavMeshTile* GetTileByRef(PolyRef ref) const;
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }
    int GetTileCapacity() const { return m_TileCapacity; }
    int GetTileCount() const { return m_TileCount; }
    void GetTileBounds(int* minX, int* minY, int* maxX, int* maxY) const;

    NavStatus GetTileAndPolyByRef(PolyRef ref, const NavMeshTile** tile, const NavPoly** poly) const;
    void GetTileAndPolyByRefUnsafe(PolyRef ref, const NavMeshTile** tile, const NavPoly** poly) const;
    bool IsValidPolyRef(PolyRef ref) const;
    const NavLink* GetFirstLink(PolyRef ref) const;
    const NavLink* GetLink(int index) const { return &m_Links[index]; }
    int GetLinkCapacity() const { return m_LinkCapacity; }

    // The border profile of a polygon edge from its detail vertices, thinned
    // to maxPoints (2 or more) keeping both end points: what border edges
    // are matched on.
    int GetEdgeProfile(const NavMeshTile& tile, int poly, int edge, float* points, int maxPoints) const;

    uint32_t GetPolyFlags(PolyRef ref) const;
    uint8_t GetPolyArea(PolyRef ref) const;
    void GetPolyFlagsAndArea(PolyRef ref, uint32_t* flags, uint8_t* area) const;
    int GetPolyGeometry(PolyRef ref, float* verts, PolyRef* neighbours, int maxNeighboursPerEdge) const;

    // A box with a non-finite centre or extent visits nothing.
    NavStatus QueryPolygons(const float center[3], const float extents[3], NavPolyQuery* query) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const float qmin[3], const float qmax[3], NavPolyQuery* query) const;

    // 0 while the mesh holds no tile, when no record can be had, or for a
    // non-finite end point. Each end point links to the nearest polygon
    // within reach now or once a tile arrives at its cell.
    PolyRef AddOffMeshConnection(const OffMeshConnectionParams& params);
    // These answer kNavFailure | kNavInvalidParam for a reference that is not
    // a valid connection reference.
    NavStatus RemoveOffMeshConnection(PolyRef ref);
    // A negative cost stores -1: the area's cost applies again.
    NavStatus SetOffMeshConnectionCostModifier(PolyRef ref, float cost);
    NavStatus SetOffMeshConnectionFlags(PolyRef ref, uint32_t flags);
    NavStatus GetOffMeshConnectionUserID(PolyRef ref, uint32_t* userId) const;
    const OffMeshConnection* GetOffMeshConnection(PolyRef ref) const;
    // The unsnapped end points in the order of travel when the connection is
    // entered from previous.
    NavStatus GetOffMeshConnectionEndPoints(PolyRef previous, PolyRef ref, float start[3], float end[3]) const;
    int GetOffMeshConnectionCapacity() const { return m_ConnectionCapacity; }

    // Advances on every change of an off-mesh connection, skipping 0.
    uint32_t GetChangeStamp() const { return m_ChangeStamp; }
    // Advances whenever references go invalid (a tile or a connection
    // removed), so that a holder of many references checks them only then.
    uint32_t GetRemovalStamp() const { return m_RemovalStamp; }

    // Releases every tile (freeing owned data) and every array; the mesh is
    // empty and uninitialised afterwards.
    void Release();

private:
    int AllocLink();
    void FreeLink(int index);
    bool GrowTiles();
    void ConnectIntLinks(NavMeshTile& tile);
    void ConnectExtLinks(NavMeshTile& tile, const NavMeshTile& target, int side);
    int FindConnectingPolys(const float* profile, int count, const NavMeshTile& target, int side, PolyRef* refs, float* ranges,
                            int maxRefs) const;
    void RemoveLink(PolyRef from, PolyRef to);
    void UnconnectLinks(NavMeshTile& tile);
    int ConnectionIndex(PolyRef ref) const;
    PolyRef ConnectionRef(int index) const;
    void ConnectOffMeshEndPoint(int index, int end);
    void ConnectOffMeshConnection(int index);
    void ConnectPendingOffMeshConnections(const NavMeshTile& tile);
    void UnconnectOffMeshConnections(const NavMeshTile& tile);
    void UnlinkOffMeshConnection(int index);
    void AdvanceChangeStamp();

    int m_BucketCount = 0;
    int m_BucketMask = 0;
    int32_t* m_Buckets = nullptr;
    int m_NextFreeTile = -1;
    int m_TileCapacity = 0;
    NavMeshTile* m_Tiles = nullptr;
    int m_TileCount = 0;
    int m_NextFreeLink = -1;
    int m_LinkCapacity = 0;
    NavLink* m_Links = nullptr;
    int m_NextFreeConnection = -1;
    int m_ConnectionCapacity = 0;
    OffMeshConnection* m_Connections = nullptr;
    int m_FirstActiveConnection = -1;
    uint32_t m_ChangeStamp = 1;
    uint32_t m_RemovalStamp = 0;
    int m_TileMinX = INT32_MAX;
    int m_TileMinY = INT32_MAX;
    int m_TileMaxX = INT32_MIN;
    int m_TileMaxY = INT32_MIN;
    NavMeshParams m_Params = {};
};

// Allocated and released through NavAlloc / NavFree; null when out of memory.
TiledNavMesh* CreateTiledNavMesh();
void DestroyTiledNavMesh(TiledNavMesh* mesh);
