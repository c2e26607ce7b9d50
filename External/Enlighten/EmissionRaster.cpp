// The emission rasteriser; see EmissionRaster.h.
#include "External/Enlighten/EmissionRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Enlighten
{
namespace
{
// Serves both as a decoded chart record and as the element of the caller's scratch block, where it
// holds the clipped rectangle.
struct ChartRect
{
    Geo::GeoGuid instance;
    int32_t x, y, width, height;
};

// Starts at the highest byte and shifts down to p[0], so the result does not depend on the host's
// byte order or on alignment.
uint64_t LoadChartU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Assembled unsigned and then copied bit for bit, so negative positions survive: four bytes of
// 0xff give -1.
int32_t LoadChartI32(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    int32_t s;
    std::memcpy(&s, &v, sizeof(s));
    return s;
}

// The division drops a partial record at the end: 70 bytes hold 2 charts, and the last 6 bytes are
// never read.
size_t ChartCount(const TextureAlbedoWorkspaceMaterialData* workspace)
{
    // Only section 0 kept means the data is exactly the chart list.
    if (workspace == nullptr || workspace->data == nullptr || workspace->sectionMask != 1u)
        return 0;
    return size_t(workspace->dataSize / kChartRecordSize);
}

// Does no range check; the index must be below ChartCount for the same workspace.
ChartRect LoadChart(const TextureAlbedoWorkspaceMaterialData* workspace, size_t index)
{
    const uint8_t* p = workspace->data + index * kChartRecordSize;
    ChartRect r;
    r.instance.A = LoadChartU64(p);
    r.instance.B = LoadChartU64(p + 8);
    r.x = LoadChartI32(p + 16);
    r.y = LoadChartI32(p + 20);
    r.width = LoadChartI32(p + 24);
    r.height = LoadChartI32(p + 28);
    return r;
}

// The negated comparison sends NaN to 0 along with zero and negative values. Values in between
// round to nearest, so 0.5 becomes 127.5 and then 128.
uint8_t EmissionToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}
} // namespace

// Room for at least one rectangle is asked for even without charts, because RasteriseEmission
// refuses a null scratch block for every workspace.
size_t GetEmissionRasterScratchSize(const TextureAlbedoWorkspaceMaterialData* workspace)
{
    // One clipped rectangle per chart.
    return workspace == nullptr ? 0 : std::max<size_t>(ChartCount(workspace), 1) * sizeof(ChartRect);
}

// First gathers the clipped rectangles of the matching charts in scratch, then fills them. Scratch
// must have the size GetEmissionRasterScratchSize gives for this workspace. An instance without
// charts is no error: the texels stay as they were and the answer is true.
bool RasteriseEmission(const TextureAlbedoWorkspaceMaterialData* workspace, void* scratch, uint8_t* texels, int width, int height,
                       const Geo::GeoGuid& instanceHash, const float colour[4], const EmissionRasterValues&)
{
    if (workspace == nullptr || texels == nullptr || colour == nullptr || width <= 0 || height <= 0 || scratch == nullptr)
        return false;
    const uint8_t rgba[4] = {EmissionToByte(colour[0]), EmissionToByte(colour[1]), EmissionToByte(colour[2]), EmissionToByte(colour[3])};
    const size_t count = ChartCount(workspace);
    ChartRect* clipped = static_cast<ChartRect*>(scratch);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
    {
        ChartRect r = LoadChart(workspace, i);
        if (r.instance != instanceHash || r.width <= 0 || r.height <= 0)
            continue;
        // Clipping runs in 64 bits because x + width can exceed an int32_t. With a texture 64
        // wide, a chart at x = -3 of width 10 gives x0 = 0 and x1 = 7, so 7 columns remain.
        const int64_t x0 = std::max<int64_t>(r.x, 0);
        const int64_t y0 = std::max<int64_t>(r.y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(r.x) + r.width, width);
        const int64_t y1 = std::min<int64_t>(int64_t(r.y) + r.height, height);
        if (x0 >= x1 || y0 >= y1)
            continue;
        // The narrowing loses nothing, since the clipped edges lie between 0 and the texture's int
        // sizes.
        r.x = int32_t(x0);
        r.y = int32_t(y0);
        r.width = int32_t(x1 - x0);
        r.height = int32_t(y1 - y0);
        clipped[kept++] = r;
    }
    for (size_t i = 0; i < kept; ++i)
    {
        const ChartRect& r = clipped[i];
        // Rows are packed without padding, four bytes a texel. Charts may overlap in any order, as
        // all of them get the same colour.
        for (int32_t y = r.y; y < r.y + r.height; ++y)
            for (int32_t x = r.x; x < r.x + r.width; ++x)
                std::memcpy(texels + (size_t(y) * size_t(width) + size_t(x)) * 4, rgba, 4);
    }
    return true;
}
} // namespace Enlighten
