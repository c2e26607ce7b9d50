/*
 * Keeps a terrain's grid of 16-bit height samples and what is derived from it: two per-patch
 * tables for level of detail and a PhysX height field. Samples are stored with z running fastest,
 * at z + x * m_Height, while the float blocks of GetHeights and SetHeights run along x first.
 * Changes follow one order: samples, patch tables, height field, colliders, then the users of the
 * TerrainData. Loaded data passes through RepairLoadedData before the height field is built,
 * because the patch code writes to its tables without checking their size. Colliders are listed by
 * plain pointer and are not owned.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Turns a stored sample into a fraction of the full height; SetHeights multiplies by kMaxHeight
// for the way back.
constexpr float kNormalizeHeight = 1.0f / Heightmap::kMaxHeight;
// Starts the minimum and maximum searches, and in m_PrecomputedError marks a patch whose error is
// still to be computed.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Rounds down and not towards zero: -0.5 gives -1, so the fraction left over is 0.5 and not
// negative.
int IntegerPart(float f) { return static_cast<int>(std::floor(f)); }

// A rectangle clipped to a grid; empty when nothing is left.
struct ClippedRect
{
    int x0, z0, x1, z1; // half open
    bool Empty() const { return x0 >= x1 || z0 >= z1; }
};

// The ends are summed in 64 bits, so a base near INT_MAX plus a width cannot wrap. On a grid of
// 33, base -2 with width 5 gives 0 to 3; base 40 gives a start of 40 and an end of 33, which
// counts as empty. Negative sizes count as 0.
ClippedRect Clip(int xBase, int zBase, int width, int height, int gridWidth, int gridHeight)
{
    const int64_t x1 = std::min<int64_t>(int64_t(xBase) + std::max(width, 0), gridWidth);
    const int64_t z1 = std::min<int64_t>(int64_t(zBase) + std::max(height, 0), gridHeight);
    return {std::max(xBase, 0), std::max(zBase, 0), static_cast<int>(std::max<int64_t>(x1, 0)), static_cast<int>(std::max<int64_t>(z1, 0))};
}

// The tessellation flag selects the diagonal along which PhysX splits a cell. All samples get the
// same one, so the cells are split alike.
physx::PxHeightFieldSample MakeSample(SInt16 height)
{
    physx::PxHeightFieldSample s;
    s.height = height;
    s.materialIndex0 = physx::PxHeightFieldSample::kTessFlag;
    s.materialIndex1 = 0;
    return s;
}
} // namespace

Heightmap::Heightmap(TerrainData* owner) : m_TerrainData(owner) {}

// Shapes go before the field they were built on. The loop runs over a copy because erasing from
// m_Colliders during it would invalidate its iterators.
Heightmap::~Heightmap()
{
    // Each removes itself from the list.
    const std::vector<HeightmapCollider*> colliders = m_Colliders;
    for (HeightmapCollider* c : colliders)
        c->ReleaseHeightFieldShape();
    m_Colliders.clear();
    if (m_HeightField != nullptr)
        m_HeightField->release();
}

// Finds the smallest power of two not below size / 17, with at least one level. 100 / 17 is 5, so
// 8 patches and a side of 129; 33 and anything smaller give 33. The result can be below the
// request: 136 / 17 is 8, which also gives 129.
int Heightmap::GetAdjustedSize(int size)
{
    const int n = std::max(size, 0) / 17;
    int levels = -1;
    if (n > 0)
    {
        int p = 1;
        levels = 0;
        while (p < n)
        {
            p <<= 1;
            ++levels;
        }
    }
    levels = std::max(levels, 1);
    return (1 << levels) * 16 + 1;
}

// Levels lie one after another, finest first, and inside a level x runs fastest. With 3 levels,
// patch (2, 1) of level 1 is at 64 + 1 * 4 + 2 = 70 and the single patch of level 3 at 84.
// Arguments are not checked here.
int Heightmap::GetPatchIndex(int x, int z, int level) const
{
    int index = 0;
    for (int k = 0; k < level; ++k)
        index += 1 << (2 * (m_Levels - k));
    return index + z * (1 << (m_Levels - level)) + x;
}

// The x and z scales are per cell, so 33 samples at scale 1 measure 32. The y scale is the whole
// height already.
Vector3f Heightmap::GetSize() const
{
    // In float: a stored side of INT_MIN must not overflow before its checks ran.
    return Vector3f((static_cast<float>(m_Width) - 1.0f) * m_Scale.x, m_Scale.y, (static_cast<float>(m_Height) - 1.0f) * m_Scale.z);
}

// Positions off the grid take the nearest edge sample. The index is still compared with the array,
// as the stored width and height may promise more samples than there are.
SInt16 Heightmap::Sample(int x, int z) const
{
    if (m_Heights.empty())
        return 0;
    x = std::clamp(x, 0, m_Width - 1);
    z = std::clamp(z, 0, m_Height - 1);
    const size_t index = static_cast<size_t>(z) + static_cast<size_t>(x) * static_cast<size_t>(m_Height);
    return index < m_Heights.size() ? m_Heights[index] : 0;
}

float Heightmap::GetHeight(int x, int z) const { return GetHeightNoScale(x, z) * m_Scale.y * kNormalizeHeight; }

// The normals divide by the x and z scales, and a grid of one sample has no cell to interpolate
// in.
bool Heightmap::HasUsableSize() const
{
    return std::isfinite(m_Scale.x) && std::isfinite(m_Scale.z) && m_Scale.x != 0.0f && m_Scale.z != 0.0f && m_Width > 1 && m_Height > 1;
}

float Heightmap::GetInterpolatedHeight(float u, float v) const
{
    // A zero or endless size turns terrain-space positions into NaN here;
    // NaN must never become a sample index.
    if (!HasUsableSize() || !std::isfinite(u) || !std::isfinite(v))
        return GetHeight(0, 0);
    const float fx = u * static_cast<float>(m_Width - 1);
    const float fz = v * static_cast<float>(m_Height - 1);
    // Limited while still a float, as converting a value outside int's range is undefined. The
    // index may be one step off the grid on either side.
    const int ix = IntegerPart(std::clamp(fx, -1.0f, static_cast<float>(m_Width)));
    const int iz = IntegerPart(std::clamp(fz, -1.0f, static_cast<float>(m_Height)));
    const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
    const float h00 = GetHeight(ix, iz), h10 = GetHeight(ix + 1, iz), h01 = GetHeight(ix, iz + 1), h11 = GetHeight(ix + 1, iz + 1);
    // The cell is two triangles that meet on the line tx = tz, where both formulas give the same
    // height. With h00 = 0, h10 = 4, h11 = 6, tx = 0.5 and tz = 0.25 the result is 0 + 4 * 0.5 + 2
    // * 0.25 = 2.5; h01 plays no part on this side.
    if (tx > tz)
        return h00 + (h10 - h00) * tx + (h11 - h10) * tz;
    return h00 + (h01 - h00) * tz + (h11 - h01) * tx;
}

// Runs the neighbour version with only this heightmap filled in, so both share one formula.
Vector3f Heightmap::CalculateNormalSobel(int x, int z) const
{
    HeightmapNeighbors self;
    self.heightmap = this;
    return CalculateNormalSobelRespectingNeighbors(x, z, self);
}

// Blends the normals of the four cell corners along x and then z, without the triangle split used
// for heights. A blend of unit vectors is shorter than 1, so it is normalized again, except at
// zero length. An unusable size gives straight up.
Vector3f Heightmap::GetInterpolatedNormal(float u, float v) const
{
    if (!HasUsableSize() || !std::isfinite(u) || !std::isfinite(v))
        return Vector3f(0.0f, 1.0f, 0.0f);
    const float fx = u * static_cast<float>(m_Width - 1);
    const float fz = v * static_cast<float>(m_Height - 1);
    const int ix = IntegerPart(std::clamp(fx, -1.0f, static_cast<float>(m_Width)));
    const int iz = IntegerPart(std::clamp(fz, -1.0f, static_cast<float>(m_Height)));
    const float tx = fx - static_cast<float>(ix), tz = fz - static_cast<float>(iz);
    const Vector3f a = Lerp(CalculateNormalSobel(ix, iz), CalculateNormalSobel(ix + 1, iz), tx);
    const Vector3f b = Lerp(CalculateNormalSobel(ix, iz + 1), CalculateNormalSobel(ix + 1, iz + 1), tx);
    const Vector3f n = Lerp(a, b, tz);
    const float length = Magnitude(n);
    return length > 0.0f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
}

float Heightmap::GetSteepness(float u, float v) const
{
    // Rounding can leave y just above 1, where acos returns NaN. Flat ground has y = 1 and gives 0
    // degrees; y = 0.5 gives 60.
    const float y = std::clamp(GetInterpolatedNormal(u, v).y, -1.0f, 1.0f);
    return std::acos(y) * (360.0f / (2.0f * 3.14159265358979323846f));
}

// Writes fractions of the full height, one row of width values per z. Places outside the grid keep
// what the caller had in them: with xBase -1 the first value of each row is not written. If the
// sample array is too short, nothing is written.
void Heightmap::GetHeights(int xBase, int zBase, int width, int height, float* output) const
{
    const ClippedRect r = Clip(xBase, zBase, width, height, m_Width, m_Height);
    if (r.Empty() || m_Heights.size() < static_cast<size_t>(m_Width) * m_Height)
        return;
    // Row by row, so the output is written in order: callers often hand in
    // fresh pages, which then fault in one after another.
    const SInt16* heights = m_Heights.data();
    const size_t stride = static_cast<size_t>(m_Height);
    for (int z = r.z0; z < r.z1; ++z)
    {
        float* row = output + static_cast<size_t>(z - zBase) * width + static_cast<size_t>(r.x0 - xBase);
        // The next x lies a whole column of z samples further on, hence the step by stride.
        const SInt16* source = heights + static_cast<size_t>(r.x0) * stride + static_cast<size_t>(z);
        for (int x = r.x0; x < r.x1; ++x, source += stride)
            *row++ = *source * kNormalizeHeight;
    }
}

// Returns infinity for a patch whose computation was delayed, until RecomputeInvalidPatches has
// run. An index outside the table gives 0.
float Heightmap::GetMaximumHeightError(int x, int z, int level) const
{
    const int index = GetPatchIndex(x, z, level);
    return index >= 0 && static_cast<size_t>(index) < m_PrecomputedError.size() ? m_PrecomputedError[index] : 0.0f;
}

AABB Heightmap::GetPatchBounds(int x, int z, int level) const
{
    // Cells per patch side: patch x = 1 of level 1 runs from cell 32 to 64. The heights in the
    // table are fractions, so they take the y scale here.
    const float span = static_cast<float>(16 << level);
    const size_t index = static_cast<size_t>(GetPatchIndex(x, z, level));
    const float lo = 2 * index + 1 < m_MinMaxPatchHeights.size() ? m_MinMaxPatchHeights[2 * index] : 0.0f;
    const float hi = 2 * index + 1 < m_MinMaxPatchHeights.size() ? m_MinMaxPatchHeights[2 * index + 1] : 0.0f;
    const Vector3f minimum(static_cast<float>(x) * span * m_Scale.x, lo * m_Scale.y, static_cast<float>(z) * span * m_Scale.z);
    Vector3f maximum(static_cast<float>(x + 1) * span * m_Scale.x, hi * m_Scale.y, static_cast<float>(z + 1) * span * m_Scale.z);
    // A flat patch keeps a thickness, so culling never sees an empty box.
    maximum.y = std::max(maximum.y, minimum.y + 0.0001f);
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The coarsest level has one patch, which spans the whole grid.
AABB Heightmap::GetBounds() const { return GetPatchBounds(0, 0, m_Levels); }

// Reads every 2^level-th sample, with rows along x and columns along z, scaled to terrain heights.
// The last row and column are the first ones of the next patch, so neighbouring patches meet
// without a gap.
void Heightmap::GetPatchHeights(int x, int z, int level, float* output) const
{
    const int s = 1 << level;
    const float scale = m_Scale.y * kNormalizeHeight;
    // Index of the last sample touched, in 64 bits so a large patch number cannot overflow. Patch
    // 0 of level 1 ends at 2 * 16 = 32, the last sample of a grid of 33.
    const int64_t lastX = int64_t(s) * (16 * int64_t(x) + 16), lastZ = int64_t(s) * (16 * int64_t(z) + 16);
    if (x >= 0 && z >= 0 && lastX < m_Width && lastZ < m_Height && m_Heights.size() >= static_cast<size_t>(m_Width) * m_Height)
    {
        // Inside the grid, as every patch of a consistent heightmap is: no
        // clamping per sample.
        const SInt16* base = &m_Heights[static_cast<size_t>(16 * s * x) * m_Height + static_cast<size_t>(16 * s * z)];
        const size_t rowStep = static_cast<size_t>(s) * m_Height;
        for (int r = 0; r < kPatchSize; ++r)
        {
            const SInt16* row = base + r * rowStep;
            for (int c = 0; c < kPatchSize; ++c)
                output[r * kPatchSize + c] = static_cast<float>(row[c * s]) * scale;
        }
        return;
    }
    for (int r = 0; r < kPatchSize; ++r)
        for (int c = 0; c < kPatchSize; ++c)
            output[r * kPatchSize + c] = GetHeightNoScale(s * (16 * x + r), s * (16 * z + c)) * scale;
}

// Looks up a sample that may lie in an adjoining terrain, at most one terrain away per axis.
// Adjoining terrains share their border samples, so the shift is one less than the side: with 33
// samples, x = -1 becomes 31 on the left terrain and x = 33 becomes 1 on the right one. With no
// neighbour there, the position goes on to GetHeight as it is.
float Heightmap::GetHeightRespectingNeighbors(int x, int z, const HeightmapNeighbors& self) const
{
    const HeightmapNeighbors* at = &self;
    const Heightmap* map = this;
    if (x < 0 && at->left != nullptr && at->left->heightmap != nullptr)
    {
        at = at->left;
        map = at->heightmap;
        x += map->m_Width - 1;
    }
    else if (x >= m_Width && at->right != nullptr && at->right->heightmap != nullptr)
    {
        at = at->right;
        // Going right or up, the shift uses the side of the map being left, so it has to happen
        // before map changes. Going left or down uses the side of the map entered, so there it
        // comes after.
        x -= m_Width - 1;
        map = at->heightmap;
    }
    // The z step starts where the x step went: a corner sample comes from
    // the diagonal terrain.
    if (z < 0 && at->bottom != nullptr && at->bottom->heightmap != nullptr)
    {
        map = at->bottom->heightmap;
        z += map->m_Height - 1;
    }
    else if (z >= map->m_Height && at->top != nullptr && at->top->heightmap != nullptr)
    {
        z -= map->m_Height - 1;
        map = at->top->heightmap;
    }
    return map->GetHeight(x, z);
}

Vector3f Heightmap::CalculateNormalSobelRespectingNeighbors(int x, int z, const HeightmapNeighbors& self) const
{
    if (!HasUsableSize())
        return Vector3f(0.0f, 1.0f, 0.0f);
    auto h = [&](int dx, int dz) { return GetHeightRespectingNeighbors(x + dx, z + dz, self); };
    const float gx = (h(1, -1) + 2.0f * h(1, 0) + h(1, 1) - h(-1, -1) - 2.0f * h(-1, 0) - h(-1, 1)) / m_Scale.x;
    const float gz = (h(-1, 1) + 2.0f * h(0, 1) + h(1, 1) - h(-1, -1) - 2.0f * h(0, -1) - h(1, -1)) / m_Scale.z;
    // The weights on one side add up to 4 and the two sides are two cells apart, so a gradient is
    // 8 times the slope; that is why y is 8. A rise of one unit per cell at scale 1 gives gx = 8
    // and the normal (-8, 8, 0), a slope of 45 degrees.
    return Normalize(Vector3f(-gx, 8.0f, -gz));
}

void Heightmap::FillPatchVertices(Vector3f* positions, int positionStride, Vector3f* normals, int normalStride, float* uvs, int uvStride,
                                  int x, int z, int level, const HeightmapNeighbors& self) const
{
    // Each of the three streams can be left out with a null pointer, and strides are in bytes, so
    // they can be interleaved in one buffer. Vertices come out in the order of GetPatchHeights, x
    // in the outer loop and z in the inner one.
    const int s = 1 << level;
    auto* position = reinterpret_cast<unsigned char*>(positions);
    auto* normal = reinterpret_cast<unsigned char*>(normals);
    auto* uv = reinterpret_cast<unsigned char*>(uvs);
    // One over the cell count, so the last sample gets 1 and the coordinates span the whole
    // terrain, not the patch. A side of one sample gets 0 in place of a division by zero.
    const float toU = m_Width > 1 ? 1.0f / static_cast<float>(m_Width - 1) : 0.0f;
    const float toV = m_Height > 1 ? 1.0f / static_cast<float>(m_Height - 1) : 0.0f;
    for (int i = 0; i < kPatchSize; ++i)
        for (int j = 0; j < kPatchSize; ++j)
        {
            const int gx = s * (16 * x + i), gz = s * (16 * z + j);
            if (position != nullptr)
            {
                *reinterpret_cast<Vector3f*>(position) =
                    Vector3f(static_cast<float>(gx) * m_Scale.x, GetHeight(gx, gz), static_cast<float>(gz) * m_Scale.z);
                position += positionStride;
            }
            if (normal != nullptr)
            {
                *reinterpret_cast<Vector3f*>(normal) = CalculateNormalSobelRespectingNeighbors(gx, gz, self);
                normal += normalStride;
            }
            if (uv != nullptr)
            {
                auto* out = reinterpret_cast<float*>(uv);
                out[0] = static_cast<float>(gx) * toU;
                out[1] = static_cast<float>(gz) * toV;
                uv += uvStride;
            }
        }
}

// ---- level-of-detail tables ----

void Heightmap::ComputePatchHeightRange(int x, int z, int level, const float* patchHeights)
{
    // Covers the patch's own vertices, not the finer samples between them.
    float lo = kInfinity, hi = -kInfinity;
    for (int i = 0; i < kPatchVertexCount; ++i)
    {
        lo = std::min(lo, patchHeights[i]);
        hi = std::max(hi, patchHeights[i]);
    }
    const size_t index = static_cast<size_t>(GetPatchIndex(x, z, level));
    // The heights arrive scaled, so the y scale is divided out again; GetPatchBounds multiplies it
    // back in.
    m_MinMaxPatchHeights[2 * index] = lo / m_Scale.y;
    m_MinMaxPatchHeights[2 * index + 1] = hi / m_Scale.y;
}

// Finds the largest vertical gap between the full-resolution samples and the coarse patch
// stretched over them. p holds the patch's heights from GetPatchHeights, in the same scale as the
// samples compared with them. Level 0 uses all samples and so has no error. The work grows with
// the patch: level 3 compares 129 * 129 samples.
float Heightmap::ComputeMaximumHeightError(int x, int z, int level, const float* p) const
{
    if (level == 0)
        return 0.0f;
    const int s = 1 << level;
    const float inverse = 1.0f / static_cast<float>(s);
    const float scale = m_Scale.y * kNormalizeHeight;
    const int side = 16 * s;
    const bool inside = x >= 0 && z >= 0 && int64_t(side) * (x + 1) < m_Width && int64_t(side) * (z + 1) < m_Height &&
                        m_Heights.size() >= static_cast<size_t>(m_Width) * m_Height;
    float error = 0.0f;
    for (int i = 0; i <= side; ++i)
    {
        // For s = 2, sample 3 lies between coarse rows 1 and 2 with fa = 0.5. The limit matters
        // for the last sample, where a is 16 already and fa is 0.
        const int a = i / s, a1 = std::min(a + 1, 16);
        const float fa = static_cast<float>(i - a * s) * inverse;
        // The coarse surface along this row, blended along x once.
        float column[kPatchSize];
        for (int b = 0; b < kPatchSize; ++b)
            column[b] = p[a1 * kPatchSize + b] * fa + p[a * kPatchSize + b] * (1.0f - fa);
        const int gx = side * x + i;
        const SInt16* row = inside ? &m_Heights[static_cast<size_t>(gx) * m_Height + static_cast<size_t>(side) * z] : nullptr;
        for (int j = 0; j <= side; ++j)
        {
            const int b = j / s, b1 = std::min(b + 1, 16);
            const float fb = static_cast<float>(j - b * s) * inverse;
            const float e = column[b] * (1.0f - fb) + column[b1] * fb;
            const float real = (row != nullptr ? static_cast<float>(row[j]) : GetHeightNoScale(gx, side * z + j)) * scale;
            error = std::max(error, std::fabs(e - real));
        }
    }
    return error;
}

// Fills both table entries from one read of the heights. The tables must be sized for m_Levels
// beforehand.
void Heightmap::RecomputePatch(int x, int z, int level)
{
    float heights[kPatchVertexCount];
    GetPatchHeights(x, z, level, heights);
    m_PrecomputedError[GetPatchIndex(x, z, level)] = ComputeMaximumHeightError(x, z, level, heights);
    ComputePatchHeightRange(x, z, level, heights);
}

void Heightmap::RecomputeAllPatches()
{
    for (int level = 0; level <= m_Levels; ++level)
    {
        // Patches per side at this level: with 3 levels 8, 4, 2 and 1.
        const int n = 1 << (m_Levels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                RecomputePatch(x, z, level);
    }
}

void Heightmap::RecomputeRectangle(int xStart, int zStart, int width, int height, bool delay)
{
    for (int level = 0; level <= m_Levels; ++level)
    {
        // A change on a shared border must reach both patches. At level 0, sample 16 with size 1
        // gives ceil(-1 / 16) = 0 and floor(17 / 16) = 1, so patches 0 and 1. The rectangle may
        // reach off the grid: the limits 0 and n - 1 cut it, and one wholly outside leaves an
        // empty loop.
        const int s = 1 << level, span = 16 * s, n = 1 << (m_Levels - level);
        // The patches whose span, one coarse step wider, touches the
        // rectangle: 16·s·x + 17·s ≥ start and 16·s·x ≤ start + size.
        auto first = [&](int start) { return std::max(0, static_cast<int>(std::ceil(static_cast<double>(start - 17 * s) / span))); };
        auto last = [&](int start, int size) {
            return std::min(n - 1, static_cast<int>(std::floor(static_cast<double>(int64_t(start) + size) / span)));
        };
        const int x0 = first(xStart), x1 = last(xStart, width), z0 = first(zStart), z1 = last(zStart, height);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
            {
                float heights[kPatchVertexCount];
                GetPatchHeights(x, z, level, heights);
                // A delayed call saves only the costly error. The height range is brought up to
                // date at once, so the bounds stay right during an edit.
                m_PrecomputedError[GetPatchIndex(x, z, level)] = delay ? kInfinity : ComputeMaximumHeightError(x, z, level, heights);
                ComputePatchHeightRange(x, z, level, heights);
            }
    }
}

// Finishes what SetHeights left open with a delay, and returns the table indices of the patches it
// computed. Anything already in the list is dropped.
void Heightmap::RecomputeInvalidPatches(std::vector<int>& recomputed)
{
    recomputed.clear();
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int n = 1 << (m_Levels - level);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
            {
                const int index = GetPatchIndex(x, z, level);
                // An exact comparison works because infinity is stored as the marker.
                if (m_PrecomputedError[index] != kInfinity)
                    continue;
                RecomputePatch(x, z, level);
                recomputed.push_back(index);
            }
    }
}

// ---- changes ----

void Heightmap::SetResolution(int resolution)
{
    // The scale per cell stays, so the terrain's extent changes with the sample count: at scale 1,
    // going from 33 to 65 samples takes it from 32 to 64 units. Old heights are discarded.
    const int size = GetResolutionFor(resolution);
    m_Width = m_Height = size;
    m_Levels = 0;
    // Derives the levels from the side: for 129 the loop stops at 3, as 16 * 8 + 1 = 129.
    while ((16 << m_Levels) + 1 < size)
        ++m_Levels;
    m_Heights.assign(static_cast<size_t>(size) * size, 0);
    const size_t patches = static_cast<size_t>(GetPatchCount(m_Levels));
    m_PrecomputedError.assign(patches, 0.0f);
    m_MinMaxPatchHeights.assign(patches * 2, 0.0f);
    // The field is rebuilt before the colliders hear of it, so they make their shapes from the new
    // one.
    RecreateExistingHeightField();
    TellColliders();
    Notify(kTerrainChangedHeights);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // A heightmap not sized yet has no cells: its size is taken per sample.
    m_Scale =
        Vector3f(size.x / static_cast<float>(std::max(m_Width - 1, 1)), size.y, size.z / static_cast<float>(std::max(m_Height - 1, 1)));
    // Errors are stored in scaled heights, so a new y scale makes them stale. Without tables there
    // is nothing to write into.
    if (!m_PrecomputedError.empty())
        RecomputeAllPatches();
    RecreateExistingHeightField();
    TellColliders();
    Notify(kTerrainChangedHeights);
}

void Heightmap::SetThickness(float thickness)
{
    // An unchanged value returns early, which saves rebuilding the field and its shapes.
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RecreateExistingHeightField();
    TellColliders();
    Notify(kTerrainChangedHeights);
}

// Takes fractions of the full height in the layout GetHeights writes, one row of width values per
// z. Parts outside the grid are skipped, and the input is still indexed from xBase and zBase.
void Heightmap::SetHeights(int xBase, int zBase, int width, int height, const float* input, bool delayLodComputation)
{
    const ClippedRect r = Clip(xBase, zBase, width, height, m_Width, m_Height);
    if (!r.Empty() && m_Heights.size() >= static_cast<size_t>(m_Width) * m_Height)
    {
        for (int x = r.x0; x < r.x1; ++x)
        {
            SInt16* column = &m_Heights[static_cast<size_t>(x) * m_Height];
            for (int z = r.z0; z < r.z1; ++z)
            {
                // Adding 0.5 before floor rounds to the nearest sample. Inputs of 1 and above
                // store kMaxHeight, negative ones 0.
                const float v =
                    std::floor(input[static_cast<size_t>(z - zBase) * width + static_cast<size_t>(x - xBase)] * kMaxHeight + 0.5f);
                // NaN fails both tests and lands on 0.
                column[z] = static_cast<SInt16>(v >= kMaxHeight ? kMaxHeight : (v > 0.0f ? v : 0.0f));
            }
        }
        if (m_HeightField != nullptr)
        {
            // Field rows run along x and columns along z, as in m_Heights, so only the changed
            // block is copied. modifySamples takes the starting column first, hence z before x.
            const int rows = r.x1 - r.x0, columns = r.z1 - r.z0;
            std::vector<physx::PxHeightFieldSample> block(static_cast<size_t>(rows) * columns);
            for (int x = 0; x < rows; ++x)
                for (int z = 0; z < columns; ++z)
                    block[static_cast<size_t>(x) * columns + z] =
                        MakeSample(m_Heights[static_cast<size_t>(r.x0 + x) * m_Height + r.z0 + z]);
            physx::PxHeightFieldDesc sub;
            sub.nbRows = static_cast<physx::PxU32>(rows);
            sub.nbColumns = static_cast<physx::PxU32>(columns);
            sub.samples.data = block.data();
            sub.samples.stride = sizeof(physx::PxHeightFieldSample);
            sub.thickness = -m_Thickness;
            sub.convexEdgeThreshold = 4.0f;
            // The layer refreshes the shapes over the field in place: their
            // actors, flags and filters stay, and so do the tree actors.
            m_HeightField->modifySamples(r.z0, r.x0, sub, false);
        }
    }
    // Passes the rectangle unclipped, as RecomputeRectangle limits it to the patches itself.
    if (!m_PrecomputedError.empty())
        RecomputeRectangle(xBase, zBase, width, height, delayLodComputation);
    // The deferred flag tells users that errors in the changed area are still infinite.
    Notify(delayLodComputation ? kTerrainChangedHeightsDeferred : kTerrainChangedHeights);
}

// ---- physics ----

void Heightmap::BuildHeightField()
{
    // The old field is gone before the new one is attempted, so m_HeightField stays null when
    // there is no physics module or the allocation fails. Shapes over the old field have to be
    // renewed by the caller through TellColliders.
    if (m_HeightField != nullptr)
    {
        m_HeightField->release();
        m_HeightField = nullptr;
    }
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    const size_t count = static_cast<size_t>(std::max(m_Width, 0)) * static_cast<size_t>(std::max(m_Height, 0));
    const size_t bytes = count * sizeof(physx::PxHeightFieldSample);
    // At least one byte is requested, so a null result means failure and not an empty heightmap.
    auto* samples = static_cast<physx::PxHeightFieldSample*>(VELKA_MALLOC_NULL(kMemTempAlloc, std::max<size_t>(bytes, 1)));
    if (samples == nullptr)
    {
        ErrorStringObject(
            Format("Insufficient memory for allocating terrain physics data of %lld bytes", static_cast<long long>(bytes)).c_str(),
            m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0);
        return;
    }
    // Samples the array lacks are filled with 0, because the descriptor promises rows times
    // columns of them.
    for (size_t i = 0; i < count; ++i)
        samples[i] = MakeSample(i < m_Heights.size() ? m_Heights[i] : 0);
    physx::PxHeightFieldDesc desc;
    desc.nbRows = static_cast<physx::PxU32>(std::max(m_Width, 0));
    desc.nbColumns = static_cast<physx::PxU32>(std::max(m_Height, 0));
    desc.format = physx::PxHeightFieldFormat::eS16_TM;
    desc.samples.data = samples;
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4.0f;
    desc.flags = 0;
    m_HeightField = static_cast<physx::PxHeightField*>(physics->CreateHeightField(&desc));
    // The buffer is needed only while the field is created.
    VELKA_FREE(kMemTempAlloc, samples);
}

// Does nothing for a field that was not built yet, so a heightmap without physics does not gain
// one through an edit.
void Heightmap::RecreateExistingHeightField()
{
    if (m_HeightField != nullptr)
        BuildHeightField();
}

// Builds the field on first use. The result can still be null, and then the next call tries again.
physx::PxHeightField* Heightmap::GetPhysicsHeightField()
{
    if (m_HeightField == nullptr)
        BuildHeightField();
    return m_HeightField;
}

// Builds even if no field existed, unlike RecreateExistingHeightField.
void Heightmap::CreatePhysicsHeightField()
{
    BuildHeightField();
    TellColliders();
}

// Adding a collider twice has no effect, so it is told once per change. It must be removed before
// it is destroyed, as only its address is kept.
void Heightmap::AddCollider(HeightmapCollider& collider)
{
    if (std::find(m_Colliders.begin(), m_Colliders.end(), &collider) == m_Colliders.end())
        m_Colliders.push_back(&collider);
}

void Heightmap::RemoveCollider(HeightmapCollider& collider)
{
    m_Colliders.erase(std::remove(m_Colliders.begin(), m_Colliders.end(), &collider), m_Colliders.end());
}

void Heightmap::TellColliders()
{
    // A collider may leave the list while rebuilding.
    const std::vector<HeightmapCollider*> colliders = m_Colliders;
    for (HeightmapCollider* c : colliders)
        c->RecreateHeightFieldShape(false);
}

void Heightmap::Notify(int flags)
{
    // A heightmap without an owner has no users to tell.
    if (m_TerrainData != nullptr)
        m_TerrainData->NotifyUsers(static_cast<TerrainChangedFlags>(flags));
}

// ---- loading ----

bool Heightmap::RepairLoadedData()
{
    // Never sized: nothing to read past, and nothing to repair.
    if (m_Width == 0 && m_Height == 0 && m_Heights.empty() && m_PrecomputedError.empty() && m_MinMaxPatchHeights.empty() &&
        m_Levels <= kMaxLevels)
        return false;
    // The side that the stored levels call for, such as 129 for 3. A level count out of range
    // gives -1, which fails the comparison below and leads to a reset.
    const int expected = m_Levels >= 1 && m_Levels <= kMaxLevels ? (16 << m_Levels) + 1 : -1;
    const size_t patches = expected > 0 ? static_cast<size_t>(GetPatchCount(m_Levels)) : 0;
    const bool heightsFit = expected > 0 && m_Width == expected && m_Height == expected &&
                            m_Heights.size() == static_cast<size_t>(expected) * static_cast<size_t>(expected);
    if (heightsFit && m_PrecomputedError.size() == patches && m_MinMaxPatchHeights.size() == 2 * patches)
        return false;
    const int owner = m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
    if (m_Levels > kMaxLevels)
        ErrorStringObject(Format("Heightmap has %d levels; at most %d are supported", m_Levels, kMaxLevels).c_str(), owner);
    if (!heightsFit)
    {
        // The width decides, as a new resolution would, but never beyond
        // what the stored heights could fill: bad data must not make a
        // heightmap larger than the data itself. The heights cannot be
        // trusted and start flat.
        int size = GetResolutionFor(m_Width);
        // The largest square side the stored heights can fill. If the width says 513 but only 1089
        // heights came along, stored is 33 and the size is limited to the resolution for 33.
        const int stored = static_cast<int>(std::sqrt(static_cast<double>(m_Heights.size())));
        if (int64_t(size) * size > static_cast<int64_t>(m_Heights.size()))
            size = std::min(size, GetResolutionFor(stored));
        ErrorStringObject(
            Format("Heightmap data is inconsistent (%d x %d samples, %d levels, %zu heights); it is reset to %d x %d flat samples", m_Width,
                   m_Height, m_Levels, static_cast<size_t>(m_Heights.size()), size, size)
                .c_str(),
            owner);
        m_Width = m_Height = size;
        m_Levels = 0;
        while ((16 << m_Levels) + 1 < size)
            ++m_Levels;
        m_Heights.assign(static_cast<size_t>(size) * size, 0);
    }
    else
    {
        ErrorStringObject(Format("Heightmap patch tables have %zu errors and %zu ranges for %zu patches; they are computed again",
                                 static_cast<size_t>(m_PrecomputedError.size()), static_cast<size_t>(m_MinMaxPatchHeights.size()), patches)
                              .c_str(),
                          owner);
    }
    // Both cases end here. The tables have to be sized first, as RecomputeAllPatches writes by
    // index. Where only the tables were wrong, the heights are kept and their true errors and
    // ranges come out.
    const size_t count = static_cast<size_t>(GetPatchCount(m_Levels));
    m_PrecomputedError.assign(count, 0.0f);
    m_MinMaxPatchHeights.assign(count * 2, 0.0f);
    RecomputeAllPatches();
    return true;
}

void Heightmap::AwakeFromLoad()
{
    // Repair comes first because the field is sized from the stored width and height.
    RepairLoadedData();
    CreatePhysicsHeightField();
}
