#pragma once
// A baked tile read for carving: every polygon's own and detail vertices in
// one run relative to the tile centre, its detail triangles, and for
// polygons of more than 6 detail triangles a small bounding-volume tree.
// Queries hand the triangles of one polygon under an (x, z) box to a
// callback, 32 at a time. Built once per tile rebuild in kMemTempAlloc.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Core/NavMeshTile.h"

struct TileView
{
    const NavMeshTileHeader* header;
    const float* verts;
    const NavPoly* polys;
    const NavPolyDetail* detailMeshes;
    const float* detailVerts;
    const NavDetailTri* detailTris;
    const NavBVNode* bvNodes; // null without a tree
};

// False unless the bytes are a tile the mesh would accept: a job must never
// walk a malformed block.
bool ParseTileView(const unsigned char* data, int dataSize, TileView& view);

struct PolygonDetailRecord
{
    int32_t vertBase;
    int32_t vertCount; // own vertices plus detail vertices
    int32_t triBase;
    int32_t triCount;
    int32_t bvStart;
    int32_t bvCount; // 0 without a tree
};

// A leaf's i is the triangle within its polygon; an inner node's is
// -(subtree nodes - 1). Depth first, a node before its left subtree.
struct DetailBVNode
{
    Vector3f bmin;
    Vector3f bmax;
    int32_t i;
};

struct BakedTileLookup
{
    BakedTileLookup();
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> triangles; // per triangle: three run indices, the edge flags
    dynamic_array<PolygonDetailRecord> polygons;
    dynamic_array<DetailBVNode> nodes;
};

class DetailTriangleQuery
{
public:
    virtual ~DetailTriangleQuery() = default;
    // triangles: absolute triangle indices (the polygon's base included).
    virtual void Process(const BakedTileLookup& lookup, const PolygonDetailRecord& polygon, const int* triangles, int count) = 0;
};

void BuildBakedTileLookup(const TileView& view, const Vector3f& tileCentre, BakedTileLookup& lookup);
// Returns the number of tree nodes tested (0 for a polygon without a tree).
int QueryPolygonDetail(const PolygonDetailRecord& polygon, const BakedTileLookup& lookup, const Vector3f& bmin, const Vector3f& bmax,
                       DetailTriangleQuery& query);
MinMaxAABB PolygonDetailBounds(const BakedTileLookup& lookup, int polygon);
