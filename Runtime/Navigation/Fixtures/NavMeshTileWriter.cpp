#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMeshTile.h"

namespace
{
struct Poly
{
    std::vector<int> verts;
    uint8_t area = 0;
    uint16_t neis[6] = {};
};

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
            const float t = da / (da - db);
            std::array<float, 2> p = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
            p[axis] = bound;
            out.push_back(p);
        }
    }
    return out;
}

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

void Subdivide(std::vector<BVItem>& items, int begin, int end, std::vector<NavBVNode>& nodes)
{
    const int at = int(nodes.size());
    nodes.push_back(NavBVNode{});
    NavBVNode& node = nodes.back();
    if (end - begin == 1)
    {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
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
    auto vertexIndex = [&](float x, float z) {
        for (size_t i = 0; i < verts.size(); ++i)
            if (std::fabs(verts[i][0] - x) <= weld && std::fabs(verts[i][2] - z) <= weld)
                return int(i);
        verts.push_back({x, height(x, z), z});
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
        std::vector<int> indices;
        for (const auto& p : ring)
        {
            const int index = vertexIndex(p[0], p[1]);
            if (indices.empty() || (indices.back() != index && indices.front() != index))
                indices.push_back(index);
        }
        if (indices.size() < 3)
            continue;
        // Convex: split into fans of at most 6 vertices sharing the first.
        for (size_t start = 1; start + 1 < indices.size(); start += 4)
        {
            Poly poly;
            poly.area = source.area;
            poly.verts.push_back(indices[0]);
            for (size_t k = start; k < std::min(indices.size(), start + 5); ++k)
                poly.verts.push_back(indices[k]);
            polys.push_back(poly);
        }
    }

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
            for (size_t q = 0; q < polys.size() && polys[p].neis[e] == 0; ++q)
            {
                const size_t m = polys[q].verts.size();
                for (size_t f = 0; f < m && q != p; ++f)
                    if (polys[q].verts[f] == b && polys[q].verts[(f + 1) % m] == a)
                        polys[p].neis[e] = uint16_t(q + 1);
            }
            if (polys[p].neis[e] == 0)
            {
                const int side = onSide(verts[size_t(a)], verts[size_t(b)]);
                if (side >= 0)
                    polys[p].neis[e] = uint16_t(kNavExtLink | side);
            }
        }
    }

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
                item.bmin[a] = uint16_t(std::clamp(int(std::floor((lo[a] - bmin[a]) * quant)), 0, 0xffff));
                item.bmax[a] = uint16_t(std::clamp(int(std::ceil((hi[a] - bmin[a]) * quant)), 0, 0xffff));
            }
            item.poly = int(p);
            items.push_back(item);
        }
        Subdivide(items, 0, int(items.size()), nodes);
    }

    int triCount = 0;
    for (const Poly& poly : polys)
        triCount += int(poly.verts.size()) - 2;

    std::vector<unsigned char> bytes;
    Sink out{bytes, desc.foreignByteOrder};
    out.U32(kNavMeshMagic);
    out.U32(uint32_t(kNavMeshVersion));
    out.U32(uint32_t(desc.x));
    out.U32(uint32_t(desc.y));
    out.U32(desc.reserved);
    out.U32(uint32_t(polys.size()));
    out.U32(uint32_t(verts.size()));
    out.U32(uint32_t(polys.size()));
    out.U32(0);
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
        for (int k = 0; k < 6; ++k)
            out.U16(k < int(poly.verts.size()) ? uint16_t(poly.verts[size_t(k)]) : 0);
        for (uint16_t nei : poly.neis)
            out.U16(nei);
        out.U32(1u << poly.area);
        out.U8(uint8_t(poly.verts.size()));
        out.U8(poly.area);
        out.U8(0);
        out.U8(0);
    }
    int triBase = 0;
    for (const Poly& poly : polys)
    {
        const int tris = int(poly.verts.size()) - 2;
        out.U32(0);
        out.U32(uint32_t(triBase));
        out.U16(0);
        out.U16(uint16_t(tris));
        triBase += tris;
    }
    for (const Poly& poly : polys)
        for (int t = 1; t + 1 < int(poly.verts.size()); ++t)
        {
            out.U16(0);
            out.U16(uint16_t(t));
            out.U16(uint16_t(t + 1));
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
