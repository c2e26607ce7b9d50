/*
 * Cuts convex polygons down to one tile and writes the result as a binary navigation block, and
 * builds the polygon sets that feed it. WriteNavMeshTile clips, welds and splits the polygons,
 * links their edges, builds the bounding tree and the detail meshes, and last writes a header
 * followed by the arrays in a fixed order. The stages refer to vertices and polygons by index, so
 * neither list may be reordered once linking has begun. The soup makers share one winding, which
 * the edge search relies on.
 */
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshTile.h"

namespace
{
// One output polygon: three to six indices into the tile's welded vertex list, with the base
// height its detail vertices need again later.
struct Poly
{
    std::vector<int> verts;
    uint8_t area = 0;
    float baseHeight = 0.0f;
    // One entry per edge: 0 for no neighbour, the neighbour's index + 1, or kNavExtLink with a
    // side number for a portal. Six slots are enough because the fan split makes no larger
    // polygon.
    uint16_t neis[6] = {};
};

struct Detail
{
    std::vector<std::array<float, 3>> verts;
    // Numbers local to the polygon: with 4 corners, 0 to 3 are the corners and 4 is verts[0] of
    // this struct.
    std::vector<std::array<int, 3>> tris;
};

// Clips a convex ring against one axis-aligned line: points on the kept side stay, and a crossing
// point is added where an edge changes sides. An empty ring comes back empty, as the loop never
// runs.
std::vector<std::array<float, 2>> ClipAxis(const std::vector<std::array<float, 2>>& in, int axis, float bound, bool keepAbove)
{
    std::vector<std::array<float, 2>> out;
    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i)
    {
        const auto& a = in[i];
        const auto& b = in[(i + 1) % n];
        const float da = keepAbove ? a[axis] - bound : bound - a[axis];
        const float db = keepAbove ? b[axis] - bound : bound - b[axis];
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0))
        {
            // The signs differ here, so da - db cannot be zero. From 0 to 4 with bound 1 and
            // keepAbove, da = -1 and db = 3, so t = 0.25 and the crossing lies at 1.
            const float t = da / (da - db);
            std::array<float, 2> p = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
            // Interpolation can miss the line by a rounding error; storing the bound itself puts
            // the point exactly on the tile side.
            p[axis] = bound;
            out.push_back(p);
        }
    }
    return out;
}

// Appends values low byte first by shifting, whatever the host's own order; foreign reverses them
// beforehand. 0x1234 gives 34 12, or 12 34 when foreign. The vector is held by reference and must
// outlive the sink.
struct Sink
{
    std::vector<unsigned char>& bytes;
    bool foreign;
    void U16(uint16_t v)
    {
        if (foreign)
            v = uint16_t((v >> 8) | (v << 8));
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        if (foreign)
            v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(v >> (8 * k)));
    }
    void F32(float f)
    {
        // The bits are copied, not converted, so that a float goes through the same byte swap as
        // an integer.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
};

struct BVItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int poly;
};

// Appends the subtree of items[begin, end), parent before children. It needs at least one item;
// two or more split into two non-empty halves, which ends the recursion. n items make 2n - 1
// nodes.
void Subdivide(std::vector<BVItem>& items, int begin, int end, std::vector<NavBVNode>& nodes)
{
    const int at = int(nodes.size());
    nodes.push_back(NavBVNode{});
    // Usable only until the recursive calls, whose push_back can move the array; after them the
    // node is reached by its index.
    NavBVNode& node = nodes.back();
    if (end - begin == 1)
    {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
        // A leaf holds a polygon index of 0 or more, which tells it from an inner node's negative
        // value.
        node.i = items[begin].poly;
        return;
    }
    uint16_t lo[3] = {0xffff, 0xffff, 0xffff};
    uint16_t hi[3] = {0, 0, 0};
    for (int k = begin; k < end; ++k)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], items[k].bmin[a]);
            hi[a] = std::max(hi[a], items[k].bmax[a]);
        }
    std::memcpy(node.bmin, lo, sizeof(lo));
    std::memcpy(node.bmax, hi, sizeof(hi));
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis])
            axis = a;
    std::sort(items.begin() + begin, items.begin() + end, [axis](const BVItem& l, const BVItem& r) { return l.bmin[axis] < r.bmin[axis]; });
    const int split = begin + (end - begin) / 2;
    Subdivide(items, begin, split, nodes);
    Subdivide(items, split, end, nodes);
    // The subtree's node count, negated, lets a reader skip it. With two items the root is at 0
    // and three nodes exist, giving -3. It is known only once both halves are written.
    nodes[size_t(at)].i = -(int(nodes.size()) - at);
}
} // namespace

std::vector<unsigned char> WriteNavMeshTile(const NavTileDesc& desc, const std::vector<NavSoupPolygon>& soup)
{
    const float x0 = float(desc.x) * desc.tileSize;
    const float z0 = float(desc.y) * desc.tileSize;
    const float x1 = x0 + desc.tileSize;
    const float z1 = z0 + desc.tileSize;
    const float weld = 1e-4f;
    auto height = [&](float x, float z) { return desc.height ? desc.height(x, z) : 0.0f; };

    std::vector<std::array<float, 3>> verts;
    auto vertexIndex = [&](float x, float z, float base) {
        const float y = base + height(x, z);
        // The first vertex within weld on all three axes is reused. Height counts too, so that
        // stacked floors keep separate vertices at the same x and z.
        for (size_t i = 0; i < verts.size(); ++i)
            if (std::fabs(verts[i][0] - x) <= weld && std::fabs(verts[i][2] - z) <= weld && std::fabs(verts[i][1] - y) <= weld)
                return int(i);
        verts.push_back({x, y, z});
        return int(verts.size()) - 1;
    };

    std::vector<Poly> polys;
    for (const NavSoupPolygon& source : soup)
    {
        std::vector<std::array<float, 2>> ring;
        for (int i = 0; i < source.vertCount; ++i)
            ring.push_back({source.xz[i][0], source.xz[i][1]});
        ring = ClipAxis(ring, 0, x0, true);
        ring = ClipAxis(ring, 0, x1, false);
        ring = ClipAxis(ring, 1, z0, true);
        ring = ClipAxis(ring, 1, z1, false);
        // Points that weld together go first, so a polygon clipped down to
        // a line or a point leaves no stray vertices behind.
        std::vector<std::array<float, 2>> points;
        auto same = [weld](const std::array<float, 2>& a, const std::array<float, 2>& b) {
            return std::fabs(a[0] - b[0]) <= weld && std::fabs(a[1] - b[1]) <= weld;
        };
        // The test against the front catches a last point that closes onto the first, which the
        // test against the back would miss.
        for (const auto& p : ring)
            if (points.empty() || (!same(points.back(), p) && !same(points.front(), p)))
                points.push_back(p);
        if (points.size() < 3)
            continue;
        std::vector<int> indices;
        for (const auto& p : points)
            indices.push_back(vertexIndex(p[0], p[1], source.baseHeight));
        // Convex: split into fans of at most 6 vertices sharing the first.
        for (size_t start = 1; start + 1 < indices.size(); start += 4)
        {
            Poly poly;
            poly.area = source.area;
            poly.baseHeight = source.baseHeight;
            poly.verts.push_back(indices[0]);
            // Eight indices give 0 to 5, then with start = 5 the polygon 0, 5, 6, 7. Index 5 is in
            // both, so the cut from 0 to 5 is an edge they share and get linked by.
            for (size_t k = start; k < std::min(indices.size(), start + 5); ++k)
                poly.verts.push_back(indices[k]);
            polys.push_back(poly);
        }
    }

    // Both ends must lie on the same tile side; an edge that touches the side at one end gives -1.
    auto onSide = [&](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        if (std::fabs(a[0] - x1) <= weld && std::fabs(b[0] - x1) <= weld)
            return 0;
        if (std::fabs(a[2] - z1) <= weld && std::fabs(b[2] - z1) <= weld)
            return 2;
        if (std::fabs(a[0] - x0) <= weld && std::fabs(b[0] - x0) <= weld)
            return 4;
        if (std::fabs(a[2] - z0) <= weld && std::fabs(b[2] - z0) <= weld)
            return 6;
        return -1;
    };
    for (size_t p = 0; p < polys.size(); ++p)
    {
        const size_t n = polys[p].verts.size();
        for (size_t e = 0; e < n; ++e)
        {
            const int a = polys[p].verts[e];
            const int b = polys[p].verts[(e + 1) % n];
            // A neighbour holds the edge in the opposite direction, b to a, which works only when
            // both polygons wind the same way. The first one found wins, and storing index + 1
            // leaves 0 to mean none.
            for (size_t q = 0; q < polys.size() && polys[p].neis[e] == 0; ++q)
            {
                const size_t m = polys[q].verts.size();
                for (size_t f = 0; f < m && q != p; ++f)
                    if (polys[q].verts[f] == b && polys[q].verts[(f + 1) % m] == a)
                        polys[p].neis[e] = uint16_t(q + 1);
            }
            // Only an edge without a neighbour inside the tile can become a portal; one that lies
            // on no side either stays 0.
            if (polys[p].neis[e] == 0)
            {
                const int side = onSide(verts[size_t(a)], verts[size_t(b)]);
                if (side >= 0)
                    polys[p].neis[e] = uint16_t(kNavExtLink | side);
            }
        }
    }

    // In x and z the bounds are the full tile, however little of it is filled. The heights come
    // from the vertices and stay 0 for an empty tile.
    float bmin[3] = {x0, 0.0f, z0};
    float bmax[3] = {x1, 0.0f, z1};
    if (!verts.empty())
    {
        bmin[1] = bmax[1] = verts[0][1];
        for (const auto& v : verts)
        {
            bmin[1] = std::min(bmin[1], v[1]);
            bmax[1] = std::max(bmax[1], v[1]);
        }
    }
    const float quant = 1.0f / desc.cellSize;

    std::vector<NavBVNode> nodes;
    if (desc.bvTree && !polys.empty())
    {
        std::vector<BVItem> items;
        for (size_t p = 0; p < polys.size(); ++p)
        {
            BVItem item = {};
            float lo[3] = {bmax[0], bmax[1], bmax[2]};
            float hi[3] = {bmin[0], bmin[1], bmin[2]};
            for (int index : polys[p].verts)
                for (int a = 0; a < 3; ++a)
                {
                    lo[a] = std::min(lo[a], verts[size_t(index)][size_t(a)]);
                    hi[a] = std::max(hi[a], verts[size_t(index)][size_t(a)]);
                }
            for (int a = 0; a < 3; ++a)
            {
                // Rounding down for the minimum and up for the maximum keeps the polygon inside
                // its box: with quant 2, offsets 1.3 to 1.8 become 2 to 4. The clamp comes before
                // the cast, which would wrap.
                item.bmin[a] = uint16_t(std::clamp(int(std::floor((lo[a] - bmin[a]) * quant)), 0, 0xffff));
                item.bmax[a] = uint16_t(std::clamp(int(std::ceil((hi[a] - bmin[a]) * quant)), 0, 0xffff));
            }
            item.poly = int(p);
            items.push_back(item);
        }
        Subdivide(items, 0, int(items.size()), nodes);
    }

    // Detail triangles name polygon vertices below the polygon's vertCount,
    // detail vertices from there on.
    std::vector<Detail> details(polys.size());
    int triCount = 0;
    int detailVertCount = 0;
    for (size_t p = 0; p < polys.size(); ++p)
    {
        const Poly& poly = polys[p];
        Detail& detail = details[p];
        const int n = int(poly.verts.size());
        std::vector<int> ring;
        for (int e = 0; e < n; ++e)
        {
            // Each corner is followed by the border points of its edge, so the ring runs round the
            // outline in order, as the fan below needs.
            ring.push_back(e);
            if (!(poly.neis[e] & kNavExtLink))
                continue;
            const auto& a = verts[size_t(poly.verts[size_t(e)])];
            const auto& b = verts[size_t(poly.verts[size_t((e + 1) % n)])];
            for (int k = 1; k <= desc.borderDetailPoints; ++k)
            {
                // Dividing by the count + 1 leaves out the two corners: three points fall at 0.25,
                // 0.5 and 0.75. A tile walking the edge the other way gets the same positions,
                // rounding aside.
                const float t = float(k) / float(desc.borderDetailPoints + 1);
                const float x = a[0] + (b[0] - a[0]) * t;
                const float z = a[2] + (b[2] - a[2]) * t;
                ring.push_back(n + int(detail.verts.size()));
                detail.verts.push_back({x, poly.baseHeight + height(x, z), z});
            }
        }
        if (desc.detailCentre || !detail.verts.empty())
        {
            // The mean of the corners lies inside a convex polygon. A fan from corner 0 would make
            // flat triangles with border points on the edges next to it.
            float x = 0.0f;
            float z = 0.0f;
            for (int index : poly.verts)
            {
                x += verts[size_t(index)][0];
                z += verts[size_t(index)][2];
            }
            x /= float(n);
            z /= float(n);
            const int centre = n + int(detail.verts.size());
            detail.verts.push_back({x, poly.baseHeight + height(x, z), z});
            for (size_t i = 0; i < ring.size(); ++i)
                detail.tris.push_back({centre, ring[i], ring[(i + 1) % ring.size()]});
        }
        else
            for (int t = 1; t + 1 < n; ++t)
                detail.tris.push_back({0, t, t + 1});
        triCount += int(detail.tris.size());
        detailVertCount += int(detail.verts.size());
    }

    std::vector<unsigned char> bytes;
    Sink out{bytes, desc.foreignByteOrder};
    out.U32(kNavMeshMagic);
    out.U32(uint32_t(kNavMeshVersion));
    out.U32(uint32_t(desc.x));
    out.U32(uint32_t(desc.y));
    out.U32(desc.reserved);
    out.U32(uint32_t(polys.size()));
    out.U32(uint32_t(verts.size()));
    // The polygon count goes in a second time, before the detail totals: details has one entry per
    // polygon, so its count is the same number.
    out.U32(uint32_t(polys.size()));
    out.U32(uint32_t(detailVertCount));
    out.U32(uint32_t(triCount));
    out.U32(uint32_t(nodes.size()));
    for (float f : bmin)
        out.F32(f);
    for (float f : bmax)
        out.F32(f);
    out.F32(quant);
    for (const auto& v : verts)
        for (float f : v)
            out.F32(f);
    for (const Poly& poly : polys)
    {
        // Unused slots are written as 0, so that each polygon record has the same length.
        for (int k = 0; k < 6; ++k)
            out.U16(k < int(poly.verts.size()) ? uint16_t(poly.verts[size_t(k)]) : 0);
        for (uint16_t nei : poly.neis)
            out.U16(nei);
        // Area 3 gives the flag 8. The area must be below 32 for the shift to be defined.
        out.U32(1u << poly.area);
        out.U8(uint8_t(poly.verts.size()));
        out.U8(poly.area);
        out.U8(0);
        out.U8(0);
    }
    // Running bases into the shared detail arrays. If the first polygon has 5 vertices and 8
    // triangles, the second starts at 5 and 8. The loops below must keep the same polygon order.
    int triBase = 0;
    int vertBase = 0;
    for (const Detail& detail : details)
    {
        out.U32(uint32_t(vertBase));
        out.U32(uint32_t(triBase));
        out.U16(uint16_t(detail.verts.size()));
        out.U16(uint16_t(detail.tris.size()));
        vertBase += int(detail.verts.size());
        triBase += int(detail.tris.size());
    }
    for (const Detail& detail : details)
        for (const auto& v : detail.verts)
            for (float f : v)
                out.F32(f);
    for (const Detail& detail : details)
        for (const auto& tri : detail.tris)
        {
            for (int k : tri)
                out.U16(uint16_t(k));
            out.U16(0);
        }
    for (const NavBVNode& node : nodes)
    {
        for (uint16_t v : node.bmin)
            out.U16(v);
        for (uint16_t v : node.bmax)
            out.U16(v);
        out.U32(uint32_t(node.i));
    }
    return bytes;
}

// The column is counted over the whole floor, not per tile, so strips go on alternating across
// tile borders even when quadsPerSide is odd.
std::vector<NavSoupPolygon> MakeNavAreaStripsSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide, uint8_t a, uint8_t b)
{
    std::vector<NavSoupPolygon> soup;
    const float step = tileSize / float(quadsPerSide);
    for (int row = 0; row < tilesZ * quadsPerSide; ++row)
        for (int col = 0; col < tilesX * quadsPerSide; ++col)
        {
            NavSoupPolygon quad;
            quad.vertCount = 4;
            const float qx = float(col) * step;
            const float qz = float(row) * step;
            // Counter-clockwise seen from above with z down the page, the
            // winding the writer's neighbour search expects of every polygon.
            const float corners[4][2] = {{qx, qz}, {qx, qz + step}, {qx + step, qz + step}, {qx + step, qz}};
            std::memcpy(quad.xz, corners, sizeof(corners));
            quad.area = (col % 2) == 0 ? a : b;
            soup.push_back(quad);
        }
    return soup;
}

std::vector<NavSoupPolygon> MakeNavFloorSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide)
{
    return MakeNavAreaStripsSoup(tilesX, tilesZ, tileSize, quadsPerSide, 0, 0);
}

namespace
{
// Expects x0 < x1 and z0 < z1; swapping one pair would reverse the winding that the neighbour
// search needs.
void AddNavRect(std::vector<NavSoupPolygon>& soup, float x0, float z0, float x1, float z1, uint8_t area, float baseHeight)
{
    NavSoupPolygon quad;
    quad.vertCount = 4;
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    std::memcpy(quad.xz, corners, sizeof(corners));
    quad.area = area;
    quad.baseHeight = baseHeight;
    soup.push_back(quad);
}
} // namespace

// The tile at x, y ends up at index y * tilesX + x; the cell set in desc is ignored.
std::vector<std::vector<unsigned char>> WriteNavFloorTiles(const NavTileDesc& desc, int tilesX, int tilesZ, int quadsPerSide)
{
    std::vector<std::vector<unsigned char>> tiles;
    const float step = desc.tileSize / float(quadsPerSide);
    for (int y = 0; y < tilesZ; ++y)
        for (int x = 0; x < tilesX; ++x)
        {
            std::vector<NavSoupPolygon> soup;
            // The same corner values as the whole floor's soup, so shared
            // borders weld and match exactly.
            for (int row = y * quadsPerSide; row < (y + 1) * quadsPerSide; ++row)
                for (int col = x * quadsPerSide; col < (x + 1) * quadsPerSide; ++col)
                    AddNavRect(soup, float(col) * step, float(row) * step, float(col) * step + step, float(row) * step + step, 0, 0.0f);
            NavTileDesc tile = desc;
            tile.x = x;
            tile.y = y;
            tiles.push_back(WriteNavMeshTile(tile, soup));
        }
    return tiles;
}

// The values are captured by copy, so the function can outlive this call. With start 2, end 6 and
// rise 4, x = 3 gives 1. When start equals end, one of the two comparisons catches each x before
// the division.
NavHeightFunction MakeNavRampHeight(float start, float end, float rise)
{
    return [=](float x, float) { return x <= start ? 0.0f : x >= end ? rise : rise * (x - start) / (end - start); };
}

// Needs at least one cell, since cell 0 is marked before the loop.
NavMaze MakeNavMaze(int width, int height, float cellSize, uint32_t seed)
{
    NavMaze maze;
    maze.width = width;
    maze.height = height;
    maze.cellSize = cellSize;
    maze.open.assign(size_t(width * height), 0);
    // Depth-first carving from cell 0 with a fixed linear congruential
    // sequence: every cell is reached once, so the passages form a tree.
    uint32_t state = seed;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a sequence repeat after short periods, so they are dropped before
        // the modulo.
        return state >> 8;
    };
    static const int kDx[4] = {1, 0, -1, 0};
    static const int kDz[4] = {0, 1, 0, -1};
    static const uint8_t kBit[4] = {NavMaze::kOpenPosX, NavMaze::kOpenPosZ, NavMaze::kOpenNegX, NavMaze::kOpenNegZ};
    std::vector<bool> seen(maze.open.size(), false);
    std::vector<int> stack = {0};
    seen[0] = true;
    while (!stack.empty())
    {
        const int cell = stack.back();
        const int cx = cell % width;
        const int cz = cell / width;
        int choices[4];
        int count = 0;
        for (int d = 0; d < 4; ++d)
        {
            const int nx = cx + kDx[d];
            const int nz = cz + kDz[d];
            if (nx >= 0 && nx < width && nz >= 0 && nz < height && !seen[size_t(nz * width + nx)])
                choices[count++] = d;
        }
        // A dead end steps back to the previous cell; the carving ends when cell 0 itself has been
        // popped.
        if (count == 0)
        {
            stack.pop_back();
            continue;
        }
        const int d = choices[next() % uint32_t(count)];
        const int neighbour = (cz + kDz[d]) * width + cx + kDx[d];
        maze.open[size_t(cell)] |= kBit[d];
        // Directions d and d + 2 are opposite in the three tables, so the passage is marked from
        // both cells. Reordering one table alone would break this.
        maze.open[size_t(neighbour)] |= kBit[(d + 2) % 4];
        seen[size_t(neighbour)] = true;
        stack.push_back(neighbour);
    }
    // For cellSize 4, q is 1: the centre square spans 1 to 3, the passage 3 to 5, and the next
    // centre starts at 5, so their edges match.
    const float q = cellSize * 0.25f;
    for (int z = 0; z < height; ++z)
        for (int x = 0; x < width; ++x)
        {
            const float x0 = float(x) * cellSize;
            const float z0 = float(z) * cellSize;
            AddNavRect(maze.soup, x0 + q, z0 + q, x0 + 3 * q, z0 + 3 * q, 0, 0.0f);
            // Each passage is written by the cell on its -x or -z side.
            const uint8_t open = maze.open[size_t(z * width + x)];
            if (open & NavMaze::kOpenPosX)
                AddNavRect(maze.soup, x0 + 3 * q, z0 + q, x0 + 5 * q, z0 + 3 * q, 0, 0.0f);
            if (open & NavMaze::kOpenPosZ)
                AddNavRect(maze.soup, x0 + q, z0 + 3 * q, x0 + 3 * q, z0 + 5 * q, 0, 0.0f);
        }
    return maze;
}

NavTwoFloors MakeNavTwoFloorsSoup(int tilesX, int tilesZ, float tileSize, int quadsPerSide, float separation)
{
    NavTwoFloors floors;
    const float step = tileSize / float(quadsPerSide);
    for (float base : {0.0f, separation})
        for (int row = 0; row < tilesZ * quadsPerSide; ++row)
            for (int col = 0; col < tilesX * quadsPerSide; ++col)
                AddNavRect(floors.soup, float(col) * step, float(row) * step, float(col) * step + step, float(row) * step + step, 0, base);
    // Half a quad in from the edge puts the join points at the middle of the corner quads. With
    // step 2 and two tiles of size 10, they lie at z = 1 and z = 19.
    const float inset = step * 0.5f;
    const float far = float(tilesZ) * tileSize - inset;
    floors.joins.push_back({{inset, 0.0f, inset}, {inset, separation, inset}});
    floors.joins.push_back({{inset, 0.0f, far}, {inset, separation, far}});
    return floors;
}
