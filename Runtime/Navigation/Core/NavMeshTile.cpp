/*
 * Measures, checks and byte-swaps the stored block of one navigation tile, and converts
 * world-space query boxes to the tile's bounding-volume units. Array offsets come from the header
 * counts through ComputeNavMeshTileLayout; the validator and the data swap both compare the
 * resulting size with the block before they touch an array. Validation works from the header
 * inwards, so later checks rely on earlier ones. The swaps work in place, and the data swap needs
 * the header in native order when it runs.
 */
#include "Runtime/Navigation/Core/NavMeshTile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int64_t kHeaderSize = int64_t(sizeof(NavMeshTileHeader));

// Copies the bytes out instead of casting the pointer, so the value can be read at any alignment.
template<typename T>
T Load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

void Swap16(unsigned char* p) { std::swap(p[0], p[1]); }

void Swap32(unsigned char* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

void Swap32Run(unsigned char* p, int64_t words)
{
    for (int64_t i = 0; i < words; ++i)
        Swap32(p + i * 4);
}

// Bounding-volume units are 16 bits; clamping first keeps the integer
// conversion defined for any finite factor and maps NaN to 0.
int QuantUnits(float value)
{
    // The negated test is true for NaN, which a plain value <= 0 would let through to the
    // conversion.
    if (!(value > 0.0f))
        return 0;
    return value < 65535.0f ? static_cast<int>(value) : 65535;
}

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Must run only after the layout is known to fit the block, since the array pointers are formed
// from it unchecked. Every record size is a multiple of 4, so a 4-byte aligned block keeps each
// array aligned.
NavStatus ValidateSections(const NavMeshTileHeader& header, const NavMeshTileLayout& layout, const unsigned char* data)
{
    const NavStatus bad = kNavFailure | kNavInvalidParam;
    if (!Finite3(header.bmin) || !Finite3(header.bmax) || !std::isfinite(header.bvQuantFactor))
        return bad;
    // Positions feed integer conversions (link ranges, quantised boxes).
    const float* verts = reinterpret_cast<const float*>(data + layout.verts);
    for (int64_t i = 0; i < 3 * int64_t(header.vertCount); ++i)
        if (!std::isfinite(verts[i]))
            return bad;
    const float* detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    for (int64_t i = 0; i < 3 * int64_t(header.detailVertCount); ++i)
        if (!std::isfinite(detailVerts[i]))
            return bad;
    // One detail mesh per polygon: the detail lookups index by polygon.
    if (header.detailMeshCount != header.polyCount)
        return bad;

    const NavPoly* polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    const NavPolyDetail* details = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    const NavDetailTri* tris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    for (int p = 0; p < header.polyCount; ++p)
    {
        const NavPoly& poly = polys[p];
        // vertCount bounds the walk over the six-entry arrays below, and area has to index the 32
        // costs of a QueryFilter.
        if (poly.vertCount < 3 || poly.vertCount > kNavMaxVertsPerPoly || poly.area >= kNavMaxAreas)
            return bad;
        // Slots from vertCount up are not checked, so readers must not follow them.
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= header.vertCount)
                return bad;
            // An inner neighbour is stored as index + 1: with 10 polygons, 10 names the last one
            // and 11 is refused.
            const uint16_t nei = poly.neis[j];
            if (nei & kNavExtLink)
            {
                // The low byte must be one of the eight sides, so 0x8004 passes and 0x8008 does
                // not.
                if ((nei & 0xff) > 7)
                    return bad;
            }
            else if (nei != 0 && nei > header.polyCount)
                return bad;
        }
        const NavPolyDetail& detail = details[p];
        // Summed in 64 bits because a 32-bit base near its maximum plus a count could wrap to a
        // small number and pass.
        if (int64_t(detail.vertBase) + detail.vertCount > header.detailVertCount ||
            int64_t(detail.triBase) + detail.triCount > header.detailTriCount)
            return bad;
        // Indices cover the polygon's own vertices first, then its detail vertices: a quad with 2
        // detail vertices allows 0 to 5.
        const int limit = poly.vertCount + detail.vertCount;
        for (int t = 0; t < detail.triCount; ++t)
        {
            const NavDetailTri& tri = tris[detail.triBase + t];
            if (tri.v[0] >= limit || tri.v[1] >= limit || tri.v[2] >= limit)
                return bad;
        }
    }

    const NavBVNode* nodes = reinterpret_cast<const NavBVNode*>(data + layout.bvTree);
    for (int n = 0; n < header.bvNodeCount; ++n)
    {
        // A skip may land at most one past the last node. With 5 nodes, node 3 may hold -2 (3 + 2
        // = 5) but not -3.
        const int32_t i = nodes[n].i;
        if (i >= 0)
        {
            if (i >= header.polyCount)
                return bad;
        }
        else if (int64_t(n) - int64_t(i) > header.bvNodeCount)
            return bad;
    }
    return kNavSuccess;
}
} // namespace

// Each offset is the previous one plus that array's byte size. With 4 vertices, 1 polygon, 1
// detail mesh, no detail vertices, 2 triangles and 1 node, the offsets are 72, 120, 152, 164, 164
// and 180, and the size is 196. Negative counts still yield numbers, so valid must be tested
// before an offset is used.
NavMeshTileLayout ComputeNavMeshTileLayout(const NavMeshTileHeader& header)
{
    NavMeshTileLayout layout = {};
    layout.valid = header.polyCount >= 0 && header.vertCount >= 0 && header.detailMeshCount >= 0 && header.detailVertCount >= 0 &&
                   header.detailTriCount >= 0 && header.bvNodeCount >= 0;
    layout.verts = kHeaderSize;
    layout.polys = layout.verts + 12 * int64_t(header.vertCount);
    layout.detailMeshes = layout.polys + int64_t(sizeof(NavPoly)) * header.polyCount;
    layout.detailVerts = layout.detailMeshes + int64_t(sizeof(NavPolyDetail)) * header.detailMeshCount;
    layout.detailTris = layout.detailVerts + 12 * int64_t(header.detailVertCount);
    layout.bvTree = layout.detailTris + int64_t(sizeof(NavDetailTri)) * header.detailTriCount;
    layout.size = layout.bvTree + int64_t(sizeof(NavBVNode)) * header.bvNodeCount;
    return layout;
}

NavStatus ValidateNavMeshTileData(const unsigned char* data, int dataSize)
{
    if (data == nullptr || dataSize < kHeaderSize)
        return kNavFailure;
    const NavMeshTileHeader& header = *reinterpret_cast<const NavMeshTileHeader*>(data);
    if (header.magic != kNavMeshMagic)
        return kNavFailure | kNavWrongMagic;
    if (header.version != kNavMeshVersion)
        return kNavFailure | kNavWrongVersion;
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    if (!layout.valid)
        return kNavFailure | kNavInvalidParam;
    // Trailing bytes are refused as well as a short block. Only past this point may the arrays be
    // read.
    if (layout.size != dataSize)
        return kNavFailure;
    return ValidateSections(header, layout, data);
}

// No size is passed, so the caller must supply at least the 72 header bytes. Reversal undoes
// itself: a second call restores the header.
bool NavMeshHeaderSwapEndian(unsigned char* data)
{
    const uint32_t magic = Load<uint32_t>(data);
    const int32_t version = Load<int32_t>(data + 4);
    const bool native = magic == kNavMeshMagic && version == kNavMeshVersion;
    // These are the native values with their bytes reversed: 16 is 0x00000010 and becomes
    // 0x10000000. Both words must agree, so a half-swapped header is refused.
    const bool swapped = magic == 0x56414E44u && version == 0x10000000;
    if (!native && !swapped)
        return false;
    Swap32Run(data, kHeaderSize / 4);
    return true;
}

bool NavMeshDataSwapEndian(unsigned char* data, int dataSize)
{
    if (dataSize < kHeaderSize)
        return false;
    NavMeshTileHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != kNavMeshMagic || header.version != kNavMeshVersion)
        return false;
    // Sizes are compared before anything is swapped, so a header that claims
    // more than the block holds never makes the swap write past it.
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(header);
    if (!layout.valid || layout.size != dataSize)
        return false;

    Swap32Run(data + layout.verts, 3 * int64_t(header.vertCount));
    for (int p = 0; p < header.polyCount; ++p)
    {
        unsigned char* poly = data + layout.polys + int64_t(sizeof(NavPoly)) * p;
        // verts and neis lie back to back, so one run of twelve 16-bit words covers both. The
        // members after flags are single bytes and need no swap.
        for (int k = 0; k < 2 * kNavMaxVertsPerPoly; ++k)
            Swap16(poly + 2 * k);
        Swap32(poly + offsetof(NavPoly, flags));
    }
    for (int d = 0; d < header.detailMeshCount; ++d)
    {
        unsigned char* detail = data + layout.detailMeshes + int64_t(sizeof(NavPolyDetail)) * d;
        Swap32(detail);
        Swap32(detail + 4);
        Swap16(detail + 8);
        Swap16(detail + 10);
    }
    Swap32Run(data + layout.detailVerts, 3 * int64_t(header.detailVertCount));
    // The unused fourth word is swapped too.
    for (int64_t k = 0; k < 4 * int64_t(header.detailTriCount); ++k)
        Swap16(data + layout.detailTris + 2 * k);
    for (int n = 0; n < header.bvNodeCount; ++n)
    {
        unsigned char* node = data + layout.bvTree + int64_t(sizeof(NavBVNode)) * n;
        for (int k = 0; k < 6; ++k)
            Swap16(node + 2 * k);
        Swap32(node + 12);
    }
    return true;
}

void QuantizeNavQueryBox(const NavMeshTileHeader& header, const float qmin[3], const float qmax[3], uint16_t outMin[3], uint16_t outMax[3])
{
    const float factor = header.bvQuantFactor;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = header.bmin[axis];
        const float hi = header.bmax[axis];
        const float minValue = (std::clamp(qmin[axis], lo, hi) - lo) * factor;
        const float maxValue = (std::clamp(qmax[axis], lo, hi) - lo) * factor;
        // With bmin 0 and factor 10, a query from 2.5 to 3.5 scales to 25 and 35. The minimum
        // becomes 24; the maximum gets 1 added, giving 36, and then its low bit set, giving 37.
        // Rounding outwards keeps truncation from shrinking the box.
        outMin[axis] = static_cast<uint16_t>(QuantUnits(minValue) & 0xfffe);
        outMax[axis] = static_cast<uint16_t>(QuantUnits(maxValue + 1) | 1);
    }
}
