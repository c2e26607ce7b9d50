#pragma once
// Rebuilding one carved tile: from the baked bytes and the carve shapes that
// overlap it, the bytes of a tile with a hole per shape and connected group
// of polygons, or word that the baked tile stays. Cut polygons take their
// heights and detail triangles from the baked detail surface; edges along
// the tile's sides become portals again; the tile has no BV tree. Runs on a
// job worker; everything but the result is kMemTempAlloc and freed before
// it returns, the result's bytes come from NavAlloc.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Navigation/Carving/BakedTileLookup.h"
#include "Runtime/Navigation/Carving/CarveMeshBuilder.h"
#include "Runtime/Navigation/Carving/CarveVolume.h"

enum CarveStatus : int32_t
{
    kCarveStatusBuilt = 0,
    kCarveStatusUnchanged = 1,
    kCarveStatusInvalid = 2,
};

// Welds points within e into a list it may share: cells of 10e, 64 buckets.
class VertexWelder64
{
public:
    VertexWelder64(float tolerance, dynamic_array<Vector3f>* points);
    void Reset();
    int Add(const Vector3f& p);
    int FindOrAdd(const Vector3f& p);
    const dynamic_array<Vector3f>& Points() const { return *m_Points; }

private:
    int Cell(float v) const;
    static int Bucket(int cx, int cy, int cz);

    float m_Tolerance;
    dynamic_array<Vector3f>* m_Points;
    dynamic_array<int32_t> m_Next;
    int32_t m_Heads[64];
};

// The detail surface of one cut polygon: world positions, three indices a
// triangle. polygon is -1 in an empty slot.
struct DetailPiece
{
    DetailPiece() : polygon(-1), vertices(kMemTempAlloc), triangles(kMemTempAlloc) {}
    int32_t polygon;
    dynamic_array<Vector3f> vertices;
    dynamic_array<int32_t> triangles;
};

// Heights of the cut polygons' vertices from their sources' detail surfaces
// (after cutting, before compaction).
void SnapCarvedVertexHeights(CarveMeshBuilder& builder, const BakedTileLookup& lookup);
// One slot per builder polygon (after compaction).
void BuildDetailPieces(dynamic_array<DetailPiece>& pieces, const CarveMeshBuilder& builder, const BakedTileLookup& lookup,
                       const Vector3f& tileCentre, float tolerance);
// The carved tile's bytes from NavAlloc, or null with size 0 when they cannot
// be allocated or do not fit the format's 16-bit indices.
unsigned char* BuildCarvedTileData(const Vector3f& tileCentre, const CarveMeshBuilder& builder, int& outSize,
                                   const dynamic_array<DetailPiece>& pieces, const TileView& view);
// Codes 0x8000 | side for wall edges within 0.01 of the tile's sides.
void SetBorderPortals(NavPoly* polys, int polyCount, const float* verts, const float bmin[3], const float bmax[3]);

// Appends the items of one volume: a prism per connected group of the
// flagged polygons, outlined by the hull of the detail surface inside the
// volume. False when the shape's bounds touch no polygon.
bool MakeCarveItems(dynamic_array<CarveItem>& items, const CarveVolume& volume, const Vector3f& bmin, const Vector3f& bmax,
                    const BakedTileLookup& lookup, const TileView& view);

// shapes sorted by the carving's order; a the agent height, r its radius.
CarveStatus BuildCarvedTile(unsigned char*& outData, int& outSize, const unsigned char* baked, int bakedSize, int shapeCount,
                            const CarveShape* shapes, float a, float r, float tileSize);
