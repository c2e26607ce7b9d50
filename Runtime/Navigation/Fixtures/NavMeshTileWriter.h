#pragma once
// Writes navigation tiles in the stored form from polygon soups, standing in
// for a baker: each convex soup polygon is clipped to the tile's cell, split
// into pieces of at most 6 vertices, welded, linked to the polygons it shares
// edges with, and its edges on the cell's four sides become portals. Detail
// meshes are fans over the polygon's own vertices, or, where asked, fans
// around a centre detail vertex over the polygon's ring with extra detail
// vertices along its portal edges; the bounding-volume tree is built depth
// first or left out. Both byte orders are written field by
// field, never through the swap functions. Test code only.
#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct NavSoupPolygon
{
    int vertCount = 0;
    float xz[8][2] = {};
    uint8_t area = 0;
    // Added to the height function: floors stacked over the same cells.
    float baseHeight = 0.0f;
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
    // Detail vertices spaced evenly inside every portal edge, at the height
    // function's height, so that the border profile follows it.
    int borderDetailPoints = 0;
    // A centre detail vertex for every polygon, its detail triangles a fan
    // around it (always so for polygons with border detail points).
    bool detailCentre = false;
};

// The block of the tile desc.x, desc.y of the soup.
std::vector<unsigned char> WriteNavMeshTile(const NavTileDesc& desc, const std::vector<NavSoupPolygon>& soup);

// A flat floor over tilesX x tilesZ tiles from the origin, quadsPerSide x
// quadsPerSide square polygons per tile, all of area 0.
std::vector<NavSoupPolygon> MakeNavFloorSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide);

// Square polygons over the same floor whose area alternates between a and b
// in strips along x, one strip per quad column.
std::vector<NavSoupPolygon> MakeNavAreaStripsSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide, uint8_t a, uint8_t b);

// Every tile of a tilesX x tilesZ floor from the origin, each written from the
// quads of its own cell only (so large floors stay cheap); desc gives
// everything but the cell. Row by row, x inner.
std::vector<std::vector<unsigned char>> WriteNavFloorTiles(const NavTileDesc& desc, int tilesX, int tilesZ, int quadsPerSide);

// Flat at 0 up to x = start, rising linearly by rise until x = end, flat
// beyond.
NavHeightFunction MakeNavRampHeight(float start, float end, float rise);

// A perfect maze of width x height square cells of cellSize from the origin:
// one way between any two cells. Each cell is a centre square half the cell
// wide, joined to an open neighbour by a passage of the same width. The
// layout is fixed by the seed.
struct NavMaze
{
    enum Wall : uint8_t
    {
        kOpenPosX = 1,
        kOpenPosZ = 2,
        kOpenNegX = 4,
        kOpenNegZ = 8,
    };
    int width = 0;
    int height = 0;
    float cellSize = 1.0f;
    std::vector<uint8_t> open; // per cell (z * width + x), Wall bits
    std::vector<NavSoupPolygon> soup;
};
NavMaze MakeNavMaze(int width, int height, float cellSize, uint32_t seed);

// Two flat floors over the same tilesX x tilesZ tiles, separation apart, and
// the points (lower, upper) where links are meant to join them: above each
// other near the two corners of the x = 0 side.
struct NavTwoFloors
{
    std::vector<NavSoupPolygon> soup;
    std::vector<std::pair<std::array<float, 3>, std::array<float, 3>>> joins;
};
NavTwoFloors MakeNavTwoFloorsSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide, float separation);
