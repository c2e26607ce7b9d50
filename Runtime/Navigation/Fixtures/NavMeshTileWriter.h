#pragma once
// Writes navigation tiles in the stored form from polygon soups, standing in
// for a baker: each convex soup polygon is clipped to the tile's cell, split
// into pieces of at most 6 vertices, welded, linked to the polygons it shares
// edges with, and its edges on the cell's four sides become portals. Detail
// meshes are fans over the polygon's own vertices; the bounding-volume tree
// is built depth first or left out. Both byte orders are written field by
// field, never through the swap functions. Test code only.
#include <cstdint>
#include <functional>
#include <vector>

struct NavSoupPolygon
{
    int vertCount = 0;
    float xz[8][2] = {};
    uint8_t area = 0;
};

typedef std::function<float(float x, float z)> NavHeightFunction;

struct NavTileDesc
{
    int x = 0;
    int y = 0;
    float tileSize = 1.0f;
    float cellSize = 0.1f;
    bool bvTree = true;
    bool foreignByteOrder = false;
    uint32_t reserved = 0;
    NavHeightFunction height; // none: flat at 0
};

// The block of the tile desc.x, desc.y of the soup.
std::vector<unsigned char> WriteNavMeshTile(const NavTileDesc& desc, const std::vector<NavSoupPolygon>& soup);

// A flat floor over tilesX x tilesZ tiles from the origin, quadsPerSide x
// quadsPerSide square polygons per tile, all of area 0.
std::vector<NavSoupPolygon> MakeNavFloorSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide);

// Square polygons over the same floor whose area alternates between a and b
// in strips along x, one strip per quad column.
std::vector<NavSoupPolygon> MakeNavAreaStripsSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide, uint8_t a, uint8_t b);
