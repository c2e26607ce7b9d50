#pragma once
// The stored form of one navigation tile ('DNAV' version 16): a 72-byte
// header followed by the vertex, polygon, detail-mesh, detail-vertex,
// detail-triangle and bounding-volume arrays, back to back. The mesh reads a
// block in place, so these records are also the in-memory layout.
//
// Any thread may call these functions on a block it alone touches. They never
// log and never allocate; bad blocks are refused through the return value.
#include <cstddef>
#include <cstdint>

#include "Runtime/Navigation/Core/NavStatus.h"

static const uint32_t kNavMeshMagic = 0x444E4156u; // 'D','N','A','V' as a big-endian word
static const int32_t kNavMeshVersion = 16;
static const int kNavMaxVertsPerPoly = 6;
static const int kNavMaxAreas = 32;

// Neighbour codes of a polygon edge: 0 wall, 1..0x7FFF index + 1 of a polygon
// of the same tile, bit 15 a portal to the tile on the side in the low 8 bits.
static const uint16_t kNavExtLink = 0x8000;
// Detail-triangle vertex indices at or above the polygon's vertCount name
// detail vertices from the polygon's vertBase.

// Sides of a portal edge and of the eight neighbouring cells: 0 = +x, 1 = +x +z,
// 2 = +z, 3 = -x +z, 4 = -x, 5 = -x -z, 6 = -z, 7 = +x -z.
inline int NavOppositeSide(int side) { return (side - 4) & 7; }

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    uint32_t reserved;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(NavMeshTileHeader) == 72);
static_assert(offsetof(NavMeshTileHeader, version) == 4);
static_assert(offsetof(NavMeshTileHeader, x) == 8);
static_assert(offsetof(NavMeshTileHeader, y) == 12);
static_assert(offsetof(NavMeshTileHeader, reserved) == 16);
static_assert(offsetof(NavMeshTileHeader, polyCount) == 20);
static_assert(offsetof(NavMeshTileHeader, vertCount) == 24);
static_assert(offsetof(NavMeshTileHeader, detailMeshCount) == 28);
static_assert(offsetof(NavMeshTileHeader, detailVertCount) == 32);
static_assert(offsetof(NavMeshTileHeader, detailTriCount) == 36);
static_assert(offsetof(NavMeshTileHeader, bvNodeCount) == 40);
static_assert(offsetof(NavMeshTileHeader, bmin) == 44);
static_assert(offsetof(NavMeshTileHeader, bmax) == 56);
static_assert(offsetof(NavMeshTileHeader, bvQuantFactor) == 68);

struct NavPoly
{
    uint16_t verts[kNavMaxVertsPerPoly];
    uint16_t neis[kNavMaxVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t reserved[2];
};
static_assert(sizeof(NavPoly) == 32);
static_assert(offsetof(NavPoly, neis) == 12);
static_assert(offsetof(NavPoly, flags) == 24);
static_assert(offsetof(NavPoly, vertCount) == 28);
static_assert(offsetof(NavPoly, area) == 29);
static_assert(offsetof(NavPoly, reserved) == 30);

struct NavPolyDetail
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(NavPolyDetail) == 12);
static_assert(offsetof(NavPolyDetail, triBase) == 4);
static_assert(offsetof(NavPolyDetail, vertCount) == 8);
static_assert(offsetof(NavPolyDetail, triCount) == 10);

// Three vertex indices and one word the core does not read.
struct NavDetailTri
{
    uint16_t v[3];
    uint16_t unused;
};
static_assert(sizeof(NavDetailTri) == 8);
static_assert(offsetof(NavDetailTri, unused) == 6);

struct NavBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i; // >= 0: leaf of polygon i; < 0: -i records to skip past the subtree
};
static_assert(sizeof(NavBVNode) == 16);
static_assert(offsetof(NavBVNode, bmax) == 6);
static_assert(offsetof(NavBVNode, i) == 12);

// Byte offsets of the arrays and the total size a header's counts give,
// computed in 64 bits; valid is false when a count is negative.
struct NavMeshTileLayout
{
    bool valid;
    int64_t verts;
    int64_t polys;
    int64_t detailMeshes;
    int64_t detailVerts;
    int64_t detailTris;
    int64_t bvTree;
    int64_t size;
};
NavMeshTileLayout ComputeNavMeshTileLayout(const NavMeshTileHeader& header);

// Checks a native-order block before the mesh reads it in place: magic
// (kNavWrongMagic), version (kNavWrongVersion), negative counts, the exact
// size (kNavFailure alone), then every index and range the mesh follows and
// the finiteness of the bounds and quantisation factor (kNavInvalidParam).
// A block shorter than a header fails like a size mismatch. The block must
// be 4-byte aligned.
NavStatus ValidateNavMeshTileData(const unsigned char* data, int dataSize);

// Reverses the bytes of all 18 header words of a native header (magic
// 0x444E4156, version 16) or a fully swapped one; any other header is refused.
bool NavMeshHeaderSwapEndian(unsigned char* data);

// Swaps every multi-byte field after a native-order header (call the header
// swap first on foreign data, last on native data). Refuses, leaving the
// block untouched, when the header is not native or its counts do not give
// exactly dataSize bytes.
bool NavMeshDataSwapEndian(unsigned char* data, int dataSize);

// The query box (world units) in bounding-volume units of the tile: clamped
// to the tile bounds, made relative to bmin and scaled by bvQuantFactor; the
// minimum rounded down to even and the maximum up to odd.
void QuantizeNavQueryBox(const NavMeshTileHeader& header, const float qmin[3], const float qmax[3], uint16_t outMin[3], uint16_t outMax[3]);
