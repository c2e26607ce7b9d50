// The heightmap: the resolution rule, patch addressing, queries, edits with
// their level-of-detail tables, normals, patch vertices and the physics
// height field.
#include "External/PhysX/PxFoundation.h"
#include "External/PhysX/PxPhysics.h"
#include "Runtime/Core/Allocator/SystemAlloc.h"
#include "Runtime/Physics/IPhysics.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Terrain/Heightmap.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
// One step of a stored sample as a fraction of the full height: 1.0 is stored as 32766, so sample
// s reads back as s × kUnit.
constexpr float kUnit = 1.0f / 32766.0f;

// Logs each rebuild request as its id, negated when keepOld is true, so one vector shows who was
// told, in which order and how. An id of zero would lose the sign. The log is held by reference
// and must outlive the collider.
class RecordingCollider : public HeightmapCollider
{
public:
    explicit RecordingCollider(std::vector<int>& log, int id) : m_Log(log), m_Id(id) {}
    // Leaves the heightmap it joined, as a real collider's clean-up does.
    ~RecordingCollider() override
    {
        // A collider that never joined has no map to leave. One that did needs its map alive here,
        // so tests declare the map first.
        if (m_Map != nullptr)
            m_Map->RemoveCollider(*this);
    }
    void Join(Heightmap& map)
    {
        map.AddCollider(*this);
        m_Map = &map;
    }
    void RecreateHeightFieldShape(bool keepOld) override { m_Log.push_back(keepOld ? -m_Id : m_Id); }

private:
    std::vector<int>& m_Log;
    int m_Id;
    Heightmap* m_Map = nullptr;
};

// A heightmap of the given resolution with m_Scale.y = 32766, so that a
// world height is the sample value.
struct Map
{
    // The size has to follow the resolution, since the side is the number of cells: 33 samples
    // give 32 units, so one grid step along x or z is one world unit.
    explicit Map(int resolution)
    {
        map.SetResolution(resolution);
        const float side = static_cast<float>(map.GetWidth() - 1);
        map.SetSize(Vector3f(side, 32766.0f, side));
    }
    // The sample must be in 0..32766, as SetHeights clamps anything else. Its rounding to the
    // nearest step absorbs the float error of the multiplication.
    void Set(int x, int z, int sample)
    {
        const float v = static_cast<float>(sample) * kUnit;
        map.SetHeights(x, z, 1, 1, &v, false);
    }
    Heightmap map{nullptr};
};

TEST(Heightmap, ResolutionRule)
{
    struct Case
    {
        int request, size, levels;
    };
    // A size is (16 << levels) + 1: 16 << 5 = 512 gives 513 with 5 levels, 1024 gives 1025 with 6.
    // Small, zero and negative requests end at 33.
    const Case cases[] = {{513, 513, 5}, {500, 513, 5}, {1000, 1025, 6}, {33, 33, 1}, {0, 33, 1}, {10, 33, 1}, {-7, 33, 1}, {65, 65, 2}};
    for (const Case& c : cases)
    {
        Heightmap map(nullptr);
        map.SetResolution(c.request);
        EXPECT_EQ(map.GetWidth(), c.size) << c.request;
        EXPECT_EQ(map.GetHeight(), c.size) << c.request;
        EXPECT_EQ(map.GetLevels(), c.levels) << c.request;
    }
    // The largest requests, without building their 2 GB of samples.
    EXPECT_EQ(Heightmap::GetResolutionFor(34816), 32769);
    EXPECT_EQ(Heightmap::GetResolutionFor(100000), 32769);
    EXPECT_EQ(Heightmap::GetResolutionFor(-3), 33);
    // Without the upper clamp.
    EXPECT_EQ(Heightmap::GetAdjustedSize(100000), 131073);
    EXPECT_EQ(Heightmap::GetAdjustedSize(1000), 1025);
    EXPECT_EQ(Heightmap::GetAdjustedSize(0), 33);
}

TEST(Heightmap, AfterSetResolutionEverythingIsZeroAndTheBoundsKeepAThickness)
{
    Map m(129);
    m.Set(3, 4, 900);
    m.map.SetResolution(65);
    EXPECT_EQ(m.map.GetRawHeights().size(), 65u * 65u);
    for (int16_t s : m.map.GetRawHeights())
        ASSERT_EQ(s, 0);
    // GetLevels() is included: level 0 is the finest, and level GetLevels() is the single patch
    // over the whole map.
    for (int level = 0; level <= m.map.GetLevels(); ++level)
        EXPECT_EQ(m.map.GetMaximumHeightError(0, 0, level), 0.0f);
    const AABB bounds = m.map.GetBounds();
    // An extent is half the box, hence the doubling. Flat ground would give a box without height;
    // it gets 0.0001 instead.
    EXPECT_NEAR(bounds.GetExtent().y * 2.0f, 0.0001f, 1e-9f);
    EXPECT_NEAR(bounds.GetExtent().x * 2.0f, 64.0f * m.map.GetScale().x, 1e-3f);
}

TEST(Heightmap, FlatIndexAndPatchCount)
{
    struct Case
    {
        int levels, count;
    };
    // Level 0 has 4^levels patches and each coarser level a quarter of that, down to one: 2 levels
    // give 16 + 4 + 1 = 21.
    const Case cases[] = {{1, 5}, {2, 21}, {3, 85}, {4, 341}, {5, 1365}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(Heightmap::GetPatchCount(c.levels), c.count);
        Heightmap map(nullptr);
        map.SetResolution((16 << c.levels) + 1);
        const int n = 1 << c.levels;
        // Levels follow one another from the finest, each in rows along x. With 2 levels n is 4:
        // patch (0, 1) of level 0 is 4, level 1 starts at 16 with 2 patches in a row, so its patch
        // (1, 1) is 16 + 2 + 1 = 19, and the coarsest patch is 20.
        EXPECT_EQ(map.GetPatchIndex(0, 0, 0), 0);
        EXPECT_EQ(map.GetPatchIndex(n - 1, n - 1, 0), n * n - 1);
        EXPECT_EQ(map.GetPatchIndex(0, 1, 0), n);
        EXPECT_EQ(map.GetPatchIndex(0, 0, 1), n * n);
        EXPECT_EQ(map.GetPatchIndex(1, 1, 1), n * n + n / 2 + 1);
        EXPECT_EQ(map.GetPatchIndex(0, 0, c.levels), c.count - 1);
    }
}

TEST(Heightmap, SetHeightsRoundsAndClamps)
{
    struct Case
    {
        float input;
        int stored;
    };
    // Halves round up: 0.25 × 32766 = 8191.5 is stored as 8192. NaN needs a defined result of its
    // own, because converting it to an integer is undefined behaviour.
    const Case cases[] = {{1.2f, 32766}, {-0.3f, 0}, {0.5f, 16383}, {1.0f, 32766}, {0.0f, 0}, {std::nanf(""), 0}, {0.25f, 8192}};
    Map m(33);
    for (const Case& c : cases)
    {
        m.map.SetHeights(2, 3, 1, 1, &c.input, false);
        // Stored samples have z running fastest: (x, z) is at z + x × 33. Input and output
        // rectangles are the other way round, with x running fastest.
        EXPECT_EQ(m.map.GetRawHeights()[3 + 2 * 33], c.stored) << c.input;
        float back = -1.0f;
        m.map.GetHeights(2, 3, 1, 1, &back);
        EXPECT_FLOAT_EQ(back, static_cast<float>(c.stored) * kUnit);
    }
}

// Input element (x, z) of a rectangle lands at sample (base + x, base + z).
TEST(Heightmap, SetHeightsAndGetHeightsUseTheSameLayout)
{
    Map m(33);
    const float input[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}; // width 3, height 2
    m.map.SetHeights(5, 7, 3, 2, input, false);
    // Input element 1 is x 1, z 0 and lands at sample (6, 7); element 3 is x 0, z 1 and lands at
    // (5, 8). Unequal sides make a transposed copy fail.
    EXPECT_EQ(m.map.GetRawHeights()[7 + 6 * 33], static_cast<int16_t>(std::floor(0.2f * 32766 + 0.5f)));
    EXPECT_EQ(m.map.GetRawHeights()[8 + 5 * 33], static_cast<int16_t>(std::floor(0.4f * 32766 + 0.5f)));
    float out[6] = {};
    m.map.GetHeights(5, 7, 3, 2, out);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(out[i], input[i], kUnit) << i;
}

// Rectangles reaching past either end of the grid touch only the samples
// inside it.
TEST(Heightmap, BulkReadAndWriteClipTheRectangleOnBothEnds)
{
    struct Case
    {
        int xBase, zBase, width, height;
    };
    // The rectangles overhang the low end, the high end or both; one lies wholly outside. The
    // first, 4 x 5 from (-2, -3), touches just x 0..1 and z 0..1.
    const Case cases[] = {{-2, -3, 4, 5}, {31, 0, 4, 2}, {0, 31, 2, 4}, {30, 30, 6, 6}, {-40, 0, 10, 3}, {-1, -1, 35, 35}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.xBase << "," << c.zBase << " " << c.width << "x" << c.height);
        Map m(33);
        std::vector<float> input(static_cast<size_t>(c.width) * c.height, 0.5f);
        m.map.SetHeights(c.xBase, c.zBase, c.width, c.height, input.data(), false);
        for (int x = 0; x < 33; ++x)
            for (int z = 0; z < 33; ++z)
            {
                const bool inside = x >= c.xBase && x < c.xBase + c.width && z >= c.zBase && z < c.zBase + c.height;
                ASSERT_EQ(m.map.GetRawHeights()[z + x * 33], inside ? 16383 : 0) << x << "," << z;
            }
        // No height can be -1, so elements left unwritten show. The buffer is indexed by the full
        // rectangle, not by its clipped part, so elements outside the grid are skipped and keep
        // their value.
        std::vector<float> output(input.size(), -1.0f);
        m.map.GetHeights(c.xBase, c.zBase, c.width, c.height, output.data());
        for (int x = 0; x < c.width; ++x)
            for (int z = 0; z < c.height; ++z)
            {
                const int gx = c.xBase + x, gz = c.zBase + z;
                const bool inside = gx >= 0 && gx < 33 && gz >= 0 && gz < 33;
                ASSERT_EQ(output[static_cast<size_t>(z) * c.width + x], inside ? 16383 * kUnit : -1.0f) << x << "," << z;
            }
    }
}

TEST(Heightmap, InterpolationSplitsEachCellAlongItsDiagonal)
{
    Map m(33);
    m.Set(5, 8, 1); // h11 of cell (4, 7)
    struct Case
    {
        float tx, tz, expected;
    };
    // The other three corners are 0, so the height is the smaller of tx and tz: (0.75, 0.25) gives
    // 0.25, where bilinear blending would give 0.1875. Both sides of the diagonal are tried
    // because each triangle uses a different third corner.
    const Case cases[] = {{0.5f, 0.5f, 0.5f}, {0.75f, 0.25f, 0.25f}, {0.25f, 0.75f, 0.25f},
                          {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f},    {0.9f, 0.1f, 0.1f}};
    for (const Case& c : cases)
        EXPECT_NEAR(m.map.GetInterpolatedHeight((4.0f + c.tx) / 32.0f, (7.0f + c.tz) / 32.0f), c.expected, 1e-4f) << c.tx << "," << c.tz;
}

TEST(Heightmap, QueriesClampToTheGrid)
{
    Map m(33);
    // The two corners differ and the rest is zero, so an answer tells which corner the query was
    // clamped to.
    m.Set(32, 32, 700);
    m.Set(0, 32, 300);
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(1.0f, 1.0f), 700.0f);
    EXPECT_FLOAT_EQ(m.map.GetHeight(-5, 1000000), 300.0f);
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(3.0f, 5.0f), 700.0f);
}

// A zero or endless size never turns NaN into a sample index: the
// interpolated queries answer the first sample.
TEST(Heightmap, DegenerateSizeOrPositionAnswersTheFirstSample)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Vector3f sizes[] = {Vector3f(0, 600, 32), Vector3f(32, 600, 0), Vector3f(inf, 600, 32), Vector3f(32, 600, nan)};
    for (const Vector3f& size : sizes)
    {
        Map m(33);
        m.Set(0, 0, 123);
        // 0.3 of 32 cells is 9.6, so an ordinary query would blend in this sample. Getting the
        // first sample shows that the position was dropped.
        m.Set(10, 10, 4000);
        m.map.SetSize(size);
        // Read after SetSize, since the height of 600 rescales the sample: 123 / 32766 × 600 is
        // about 2.25.
        const float first = m.map.GetHeight(0, 0);
        EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(0.3f, 0.3f), first);
        EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(nan, 0.5f), first);
        const Vector3f n = m.map.GetInterpolatedNormal(0.3f, 0.3f);
        EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
        EXPECT_EQ(m.map.GetSteepness(nan, nan), 0.0f);
    }
    // With a finite, non-zero size, a position that is not finite still gives the first sample.
    // Infinity is not clamped to the far edge as a large finite position is.
    Map m(33);
    m.Set(0, 0, 55);
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(nan, 0.5f), 55.0f);
    EXPECT_FLOAT_EQ(m.map.GetInterpolatedHeight(0.5f, inf), 55.0f);
}

TEST(Heightmap, NormalsAndSteepnessOfFlatGroundAndARamp)
{
    Map flat(33);
    EXPECT_EQ(flat.map.GetInterpolatedNormal(0.4f, 0.6f), Vector3f(0, 1, 0));
    EXPECT_EQ(flat.map.GetSteepness(0.4f, 0.6f), 0.0f);

    // Height rising by 100 per sample along x, with 2 world units between
    // samples: the slope is 50, everywhere inside.
    Heightmap ramp(nullptr);
    ramp.SetResolution(33);
    // 32 cells over 64 units give the spacing of 2 along x; along z it is 1. The highest sample is
    // 3200, well below the clamp.
    ramp.SetSize(Vector3f(64.0f, 32766.0f, 32.0f));
    std::vector<float> rows(33 * 33);
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            rows[static_cast<size_t>(z) * 33 + x] = static_cast<float>(100 * x) * kUnit;
    ramp.SetHeights(0, 0, 33, 33, rows.data(), false);
    // A slope s along x has the normal (-s, 1, 0) scaled to length 1, here with s = 50. The
    // steepness is the angle of that slope in degrees, about 88.85.
    const Vector3f n = ramp.GetInterpolatedNormal(0.5f, 0.5f);
    const float len = std::sqrt(50.0f * 50.0f + 1.0f);
    EXPECT_NEAR(n.x, -50.0f / len, 1e-5f);
    EXPECT_NEAR(n.y, 1.0f / len, 1e-5f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    EXPECT_NEAR(ramp.GetSteepness(0.5f, 0.5f), std::atan(50.0f) * 180.0f / 3.14159265f, 1e-3f);
}

TEST(Heightmap, DelayedEditsLeaveInfiniteErrorsUntilRecomputed)
{
    Map delayed(65), immediate(65);
    std::vector<float> block(16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.01f * static_cast<float>(i + 1);
    // Samples 20..23 lie inside patch (1, 1) of level 0, which spans 16..32 on both axes, so the
    // edit affects one patch on each level.
    delayed.map.SetHeights(20, 20, 4, 4, block.data(), true);
    immediate.map.SetHeights(20, 20, 4, 4, block.data(), false);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(delayed.map.GetMaximumHeightError(1, 1, 0), inf);
    EXPECT_EQ(delayed.map.GetMaximumHeightError(0, 0, 1), inf);
    EXPECT_EQ(delayed.map.GetMaximumHeightError(0, 0, 2), inf);
    EXPECT_EQ(delayed.map.GetMaximumHeightError(2, 2, 0), 0.0f);
    // Height ranges follow at once.
    EXPECT_EQ(delayed.map.GetPatchBounds(1, 1, 0).GetExtent(), immediate.map.GetPatchBounds(1, 1, 0).GetExtent());

    // The old entry must vanish: the list is replaced, not appended to. Patch (1, 1) of the 4 x 4
    // patches is 1 × 4 + 1 = 5, level 1 starts at 16 and level 2 at 20.
    std::vector<int> listed{99};
    delayed.map.RecomputeInvalidPatches(listed);
    EXPECT_EQ(listed, (std::vector<int>{5, 16, 20}));
    for (int level = 0; level <= 2; ++level)
        for (int z = 0; z < (4 >> level); ++z)
            for (int x = 0; x < (4 >> level); ++x)
                EXPECT_EQ(delayed.map.GetMaximumHeightError(x, z, level), immediate.map.GetMaximumHeightError(x, z, level));
    // Without this, the two maps could agree on nothing but zeros.
    EXPECT_GT(immediate.map.GetMaximumHeightError(0, 0, 1), 0.0f);
    // The first pass left no infinite error behind, so a second one finds nothing to list.
    delayed.map.RecomputeInvalidPatches(listed);
    EXPECT_TRUE(listed.empty());
}

// One raised sample in the middle of a coarse cell: the coarse patch misses
// all of it, the finest none.
TEST(Heightmap, ErrorIsTheLargestMissedHeight)
{
    Map m(65);
    // Level 1 uses every second sample and level 2 every fourth. 17 and 19 are odd, so both levels
    // skip the peak and miss its full 1000.
    m.Set(17, 19, 1000);
    EXPECT_EQ(m.map.GetMaximumHeightError(1, 1, 0), 0.0f);
    EXPECT_NEAR(m.map.GetMaximumHeightError(0, 0, 1), 1000.0f, 1e-3f);
    EXPECT_NEAR(m.map.GetMaximumHeightError(0, 0, 2), 1000.0f, 1e-3f);
    const AABB b = m.map.GetPatchBounds(1, 1, 0);
    EXPECT_NEAR(b.GetCenter().y + b.GetExtent().y, 1000.0f, 1e-2f);
    // A patch has 17 x 17 samples with z running fastest. This one begins at sample 16 on both
    // axes, so (17, 19) is at local (1, 3).
    float heights[289];
    m.map.GetPatchHeights(1, 1, 0, heights);
    EXPECT_EQ(heights[1 * 17 + 3], 1000.0f);
}

TEST(Heightmap, FillPatchVerticesWritesEveryStreamAtItsStride)
{
    Map m(65);
    m.Set(34, 6, 500);
    struct Vertex
    {
        Vector3f position;
        // Separates position from normal, so a stream written with a wrong stride runs into other
        // fields.
        float pad;
        Vector3f normal;
        float uv[2];
    };
    std::vector<Vertex> v(289);
    // No neighbours are linked. Vertex (34, 6) is away from the border, so the plain
    // CalculateNormalSobel gives the same normal below.
    HeightmapNeighbors self;
    self.heightmap = &m.map;
    m.map.FillPatchVertices(&v[0].position, sizeof(Vertex), &v[0].normal, sizeof(Vertex), v[0].uv, sizeof(Vertex), 1, 0, 1, self);
    // Level 1, patch x 1: grid x = 2 × (16 + i), z = 2 × j.
    const Vertex& at = v[1 * 17 + 3];
    EXPECT_EQ(at.position, Vector3f(34.0f * m.map.GetScale().x, 500.0f, 6.0f * m.map.GetScale().z));
    EXPECT_FLOAT_EQ(at.uv[0], 34.0f / 64.0f);
    EXPECT_FLOAT_EQ(at.uv[1], 6.0f / 64.0f);
    EXPECT_EQ(at.normal, m.map.CalculateNormalSobel(34, 6));
    // The last vertex has i = j = 16: x = 2 × 32 = 64 is the map's edge, where the first texture
    // coordinate reaches 1, and z = 2 × 16 = 32.
    EXPECT_EQ(v[288].position, Vector3f(64.0f, 0.0f, 32.0f));
    EXPECT_FLOAT_EQ(v[288].uv[0], 1.0f);
}

// Two terrains side by side and one above the right one, sampled from one
// continuous surface: the shared edges get the same normals in both.
TEST(Heightmap, NormalsMatchAlongEdgesSharedWithNeighbours)
{
    // The values stay within 0.1..0.3, so none is clamped, and a point gives the same stored
    // sample in whichever map holds it.
    auto surface = [](int x, int z) { return 0.2f + 0.1f * std::sin(0.3f * x) * std::cos(0.2f * z); };
    auto make = [&](Heightmap& map, int ox, int oz) {
        map.SetResolution(33);
        std::vector<float> in(33 * 33);
        for (int x = 0; x < 33; ++x)
            for (int z = 0; z < 33; ++z)
                in[static_cast<size_t>(z) * 33 + x] = surface(ox + x, oz + z);
        map.SetHeights(0, 0, 33, 33, in.data(), false);
    };
    Heightmap left(nullptr), right(nullptr), topRight(nullptr), whole(nullptr);
    make(left, 0, 0);
    // An offset of 32 with 33 samples makes neighbours overlap by one line: x = 32 of left is x =
    // 0 of right.
    make(right, 32, 0);
    make(topRight, 32, 32);
    // In this larger map the shared edge x = 32 is an inner line, so its normals need no
    // neighbours and serve as the reference.
    whole.SetResolution(65);
    {
        std::vector<float> in(65 * 65);
        for (int x = 0; x < 65; ++x)
            for (int z = 0; z < 65; ++z)
                in[static_cast<size_t>(z) * 65 + x] = surface(x, z);
        whole.SetHeights(0, 0, 65, 65, in.data(), false);
    }
    HeightmapNeighbors l, r, t;
    l.heightmap = &left;
    r.heightmap = &right;
    t.heightmap = &topRight;
    // Links go both ways, because each map is queried through its own entry and must find the
    // other from there.
    l.right = &r;
    r.left = &l;
    r.top = &t;
    t.bottom = &r;
    // The ends are left out: at z = 0 and z = 32 the filter would also need samples from below or
    // above.
    for (int z = 1; z < 32; ++z)
    {
        const Vector3f a = left.CalculateNormalSobelRespectingNeighbors(32, z, l);
        const Vector3f b = right.CalculateNormalSobelRespectingNeighbors(0, z, r);
        EXPECT_EQ(a, b) << z;
        const Vector3f w = whole.CalculateNormalSobel(32, z);
        EXPECT_NEAR(a.x, w.x, 1e-6f);
        EXPECT_NEAR(a.z, w.z, 1e-6f);
    }
    // The left terrain's corner reads its diagonal sample from the terrain
    // above its right neighbour.
    l.top = nullptr;
    // 33 is one step past the shared edge on both axes, so it becomes (1, 1) of topRight, reached
    // through right and then its top.
    EXPECT_FLOAT_EQ(left.GetHeightRespectingNeighbors(33, 33, l), topRight.GetHeight(1, 1));
    // Without neighbours the edge clamps.
    HeightmapNeighbors alone;
    alone.heightmap = &left;
    EXPECT_FLOAT_EQ(left.GetHeightRespectingNeighbors(-1, 40, alone), left.GetHeight(0, 32));
}

TEST(Heightmap, SetThicknessAndSetSizeNotifyOnlyOnChange)
{
    Map m(33);
    std::vector<int> told;
    // Locals are destroyed in reverse order, so both colliders leave while the map and the log
    // still exist.
    RecordingCollider first(told, 1), second(told, 2);
    first.Join(m.map);
    second.Join(m.map);
    // A new map already has a thickness of 1, so this is no change.
    m.map.SetThickness(1.0f);
    EXPECT_TRUE(told.empty());
    m.map.SetThickness(3.0f);
    EXPECT_EQ(m.map.GetThickness(), 3.0f);
    // The colliders are told in joining order, and the positive ids mean that keepOld was false.
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    m.map.SetSize(Vector3f(64, 10, 16));
    // x and z are divided by the 32 cells, 64 / 32 = 2 and 16 / 32 = 0.5, while y is taken as it
    // is.
    EXPECT_EQ(m.map.GetScale(), Vector3f(2, 10, 0.5f));
    EXPECT_EQ(m.map.GetSize(), Vector3f(64, 10, 16));
}

// ---- loading ----

struct StoredFields
{
    int width, height, levels;
    // These are element counts. Ranges hold two floats for each patch, so 5 patches need 10.
    size_t heights, errors, ranges;
};

class HeightmapLoad : public ::testing::Test
{
protected:
    // Writes fields as a reader would, through the transfer visitor.
    struct Writer
    {
        StoredFields f;
        void SetVersion(int) {}
        void Align() {}
        template<class T>
        void Transfer(T& value, const char* name)
        {
            // The type decides first, then the name: an int other than width and height gets the
            // levels, a float array other than m_PrecomputedError gets the range count. Other
            // types keep their values. Heights are all 100, so kept ones differ from reset ones.
            const std::string n(name);
            if constexpr (std::is_same_v<T, int>)
                value = n == "m_Width" ? f.width : n == "m_Height" ? f.height : f.levels;
            else if constexpr (std::is_same_v<T, TerrainArray<SInt16>>)
                value.assign(f.heights, SInt16(100));
            else if constexpr (std::is_same_v<T, TerrainArray<float>>)
                value.assign(n == "m_PrecomputedError" ? f.errors : f.ranges, 0.0f);
        }
    };
    static void Load(Heightmap& map, const StoredFields& f)
    {
        Writer w{f};
        map.Transfer(w);
        map.AwakeFromLoad();
    }
};

TEST_F(HeightmapLoad, DisagreeingSizesAreRepairedWithAnError)
{
    struct Case
    {
        StoredFields stored;
        int size;
        bool keepsHeights;
        const char* message;
    };
    // Heights are kept when both sides agree, form a valid size and match the count. Otherwise the
    // count limits the new size: 1089 heights fill 33 x 33, so a claimed 65 drops to 33, while
    // 16642 cover the 16641 of 129 x 129 and 129 stays. 40 is not (16 << levels) + 1, so even 1600
    // matching heights are dropped.
    const Case cases[] = {
        {{33, 33, 1, 33 * 33, 5, 10}, 33, true, nullptr},
        {{33, 33, 1, 33 * 33, 4, 10},
         33,
         true,
         "Heightmap patch tables have 4 errors and 10 ranges for 5 patches; they are computed again"},
        // Never larger than the stored heights could fill.
        {{65, 65, 2, 33 * 33, 21, 42},
         33,
         false,
         "Heightmap data is inconsistent (65 x 65 samples, 2 levels, 1089 heights); it is reset to 33 x 33 flat samples"},
        {{32769, 32769, 11, 10, 5, 10},
         33,
         false,
         "Heightmap data is inconsistent (32769 x 32769 samples, 11 levels, 10 heights); it is reset to 33 x 33 flat samples"},
        {{129, 129, 3, 129 * 129 + 1, 85, 170},
         129,
         false,
         "Heightmap data is inconsistent (129 x 129 samples, 3 levels, 16642 heights); it is reset to 129 x 129 flat samples"},
        {{33, 65, 1, 33 * 65, 5, 10},
         33,
         false,
         "Heightmap data is inconsistent (33 x 65 samples, 1 levels, 2145 heights); it is reset to 33 x 33 flat samples"},
        {{40, 40, 1, 1600, 5, 10},
         33,
         false,
         "Heightmap data is inconsistent (40 x 40 samples, 1 levels, 1600 heights); it is reset to 33 x 33 flat samples"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Heightmap map(nullptr);
        Load(map, c.stored);
        EXPECT_EQ(map.GetWidth(), c.size);
        EXPECT_EQ(map.GetHeight(), c.size);
        EXPECT_EQ(map.GetRawHeights().size(), static_cast<size_t>(c.size) * c.size);
        EXPECT_EQ(map.GetRawHeights()[0], c.keepsHeights ? 100 : 0);
        // Ties the level count to the repaired size: the coarsest patch must have the last index.
        EXPECT_EQ(map.GetPatchIndex(0, 0, map.GetLevels()), Heightmap::GetPatchCount(map.GetLevels()) - 1);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (c.message == nullptr)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, std::vector<std::string>{c.message});
        // Repaired tables are computed from the heights (flat at 100 when
        // kept); tables that fit stay as stored.
        const float top = c.message != nullptr && c.keepsHeights ? 100.0f / 32766.0f + 0.0001f : 0.0001f;
        EXPECT_NEAR(map.GetBounds().GetCenter().y + map.GetBounds().GetExtent().y, top, 1e-6f);
    }
}

TEST_F(HeightmapLoad, ANeverSizedHeightmapWakesQuietly)
{
    LogCapture log;
    Heightmap map(nullptr);
    // Zero sides with zero heights count as never sized, not as damage: there is no reset to 33 x
    // 33, and queries answer 0 instead of indexing an empty array.
    Load(map, {0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(map.GetWidth(), 0);
    EXPECT_EQ(map.GetInterpolatedHeight(0.5f, 0.5f), 0.0f);
    EXPECT_EQ(map.GetHeight(3, 3), 0.0f);
}

TEST_F(HeightmapLoad, MoreThanElevenLevelsAreRefused)
{
    LogCapture log;
    Heightmap map(nullptr);
    // 64 cells are 16 << 2, so the level count ends at 2 whatever was stored. The tables of 5 and
    // 10 entries do not fit the 21 patches either.
    Load(map, {65, 65, 12, 65 * 65, 5, 10});
    EXPECT_EQ(map.GetLevels(), 2);
    EXPECT_EQ(map.GetWidth(), 65);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Heightmap has 12 levels; at most 11 are supported");
}

// ---- the physics height field ----

class AlignedAllocator : public physx::PxAllocatorCallback
{
public:
    // PhysX needs 16-byte alignment, and std::aligned_alloc wants a multiple of it, so 20 bytes
    // become 32. Such memory is given back with std::free.
    void* allocate(size_t size, const char*, const char*, int) override { return std::aligned_alloc(16, (size + 15) & ~size_t(15)); }
    void deallocate(void* ptr) override { std::free(ptr); }
};

class KeptErrors : public physx::PxErrorCallback
{
public:
    // The text is copied into a string, as the pointer need not stay valid after the call.
    void reportError(physx::PxErrorCode::Enum, const char* message, const char*, int) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

// The physics module's interface over a physics object of the test's own,
// recording the descriptions it is handed.
class LayerPhysics : public IPhysics
{
public:
    LayerPhysics()
    {
        // The physics object is built on the foundation, so the foundation is made first and
        // released last. PhysX allows one foundation at a time, so it must be gone before the next
        // test's fixture makes its own.
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
    }
    ~LayerPhysics() override
    {
        physics->release();
        foundation->release();
    }
    void* CreateHeightField(const void* description) override
    {
        const auto& d = *static_cast<const physx::PxHeightFieldDesc*>(description);
        // Recorded before the field is made, so refused descriptions are kept too. The copy is
        // shallow: its sample pointer may dangle later, so tests read just the plain values.
        descriptions.push_back(d);
        return physics->createHeightField(d);
    }
    // The calls from here on do nothing or answer zero, null or false. A test that needs one has
    // to give it a body first.
    void SetRigidbodyState(Object&, const RigidbodyState&) override {}
    void GetRigidbodyState(Object&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Object&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    void SetCapsuleHeight(Object&, float) override {}
    void* ConvertCollisionToManaged(void*) override { return nullptr; }
    int GetMeshFilterMeshID(Object&) override { return 0; }
    int GetMeshColliderMeshID(Object&) override { return 0; }
    void* CreateCollisionMesh(Mesh&, bool, const Matrix4x4f&, int) override { return nullptr; }
    bool CookCollisionMesh(Mesh&, bool, bool, std::vector<uint8_t>&) override { return false; }
    void UpdateClothFromSkin(Object&, const void*, const void*, const void*, int, bool) override {}
    void ReleasePhysicsObject(void*) override {}
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateMeshFromCookedData(bool, const void*, uint32_t) override { return nullptr; }

    AlignedAllocator allocator;
    KeptErrors errors;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    std::vector<physx::PxHeightFieldDesc> descriptions;
};

class HeightmapPhysics : public ::testing::Test
{
protected:
    void SetUp() override { SetIPhysics(&layer); }
    // Runs before layer is destroyed, so the global interface does not keep a dead pointer. Maps
    // local to the test body are gone by then, while the physics object they used still existed.
    void TearDown() override { SetIPhysics(nullptr); }
    LayerPhysics layer;
};

TEST_F(HeightmapPhysics, TheFieldHoldsTheSamplesAndFollowsEdits)
{
    Map m(33);
    m.Set(4, 9, 2000);
    m.map.SetThickness(2.5f);
    std::vector<int> told;
    RecordingCollider collider(told, 7);
    collider.Join(m.map);
    // The field is built on this first request. That is no change to the terrain, so the collider
    // is not told.
    physx::PxHeightField* field = m.map.GetPhysicsHeightField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(told.empty());
    ASSERT_EQ(layer.descriptions.size(), 1u);
    const physx::PxHeightFieldDesc& d = layer.descriptions[0];
    EXPECT_EQ(d.nbRows, 33u);
    EXPECT_EQ(d.nbColumns, 33u);
    EXPECT_EQ(d.samples.stride, 4u);
    EXPECT_EQ(d.thickness, -2.5f);
    EXPECT_EQ(d.convexEdgeThreshold, 4.0f);
    EXPECT_EQ(d.format, physx::PxHeightFieldFormat::eS16_TM);
    // Rows run along x and columns along z. The swapped pair (9, 4) must read 0, which exposes a
    // transposed field.
    EXPECT_EQ(field->getSample(4, 9).height, 2000);
    EXPECT_EQ(field->getSample(4, 9).materialIndex0, 0x80);
    EXPECT_EQ(field->getSample(9, 4).height, 0);
    EXPECT_EQ(field->getThickness(), -2.5f);

    // An edit reaching past the grid: the field gets the clipped block.
    const float block[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // The block covers x 31..33 and z 20..21, and x 33 is off the grid. The edit is delayed, yet
    // the field follows at once: the delay concerns the error tables.
    m.map.SetHeights(31, 20, 3, 2, block, true);
    EXPECT_EQ(m.map.GetExistingPhysicsHeightField(), field);
    // The layer updates the shapes over the field in place: nobody rebuilds.
    EXPECT_TRUE(told.empty());
    for (int x = 0; x < 33; ++x)
        for (int z = 0; z < 33; ++z)
            ASSERT_EQ(field->getSample(static_cast<physx::PxU32>(x), static_cast<physx::PxU32>(z)).height,
                      m.map.GetRawHeights()[z + x * 33])
                << x << "," << z;
    // Sample (32, 21) is x 1, z 1 of the block, element 1 × 3 + 1 = 4, which is 0.5.
    EXPECT_EQ(field->getSample(32, 21).height, static_cast<int16_t>(std::floor(0.5f * 32766 + 0.5f)));

    // A new resolution builds a field of the new size.
    m.map.SetResolution(65);
    ASSERT_NE(m.map.GetExistingPhysicsHeightField(), nullptr);
    EXPECT_EQ(m.map.GetExistingPhysicsHeightField()->getNbRows(), 65u);
    // A count of one shows that the 33 x 33 field was released.
    EXPECT_EQ(layer.physics->getNbHeightFields(), 1u);

    // A description the layer refuses leaves no field behind.
    m.map.SetThickness(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m.map.GetExistingPhysicsHeightField(), nullptr);
    EXPECT_EQ(layer.physics->getNbHeightFields(), 0u);
    EXPECT_EQ(layer.errors.messages.back(), "PxPhysics::createHeightField: the description is not valid");
}

TEST_F(HeightmapPhysics, WakeUpCreatesTheFieldAndTellsTheColliders)
{
    Heightmap map(nullptr);
    map.SetResolution(33);
    std::vector<int> told;
    RecordingCollider a(told, 1), b(told, 2);
    a.Join(map);
    b.Join(map);
    // Unlike a first GetPhysicsHeightField, waking up tells the colliders, with keepOld false.
    map.AwakeFromLoad();
    EXPECT_NE(map.GetExistingPhysicsHeightField(), nullptr);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
}

TEST_F(HeightmapPhysics, NoModuleNoField)
{
    SetIPhysics(nullptr);
    Heightmap map(nullptr);
    map.SetResolution(33);
    EXPECT_EQ(map.GetPhysicsHeightField(), nullptr);
    // Edits and changes of size never build one.
    SetIPhysics(&layer);
    const float v = 0.5f;
    // A field could be built now that the layer is back, but edits update just an existing one.
    // The empty list of descriptions shows that the layer was not even asked.
    map.SetHeights(0, 0, 1, 1, &v, false);
    map.SetThickness(4.0f);
    EXPECT_EQ(map.GetExistingPhysicsHeightField(), nullptr);
    EXPECT_TRUE(layer.descriptions.empty());
}

TEST_F(HeightmapPhysics, ASampleBufferThatCannotBeAllocatedIsReported)
{
    Heightmap map(nullptr);
    map.SetResolution(1025);
    // Built before the failure is set up, so the rebuild below has an old field to lose.
    ASSERT_NE(map.GetPhysicsHeightField(), nullptr);
    LogCapture log;
    SystemAllocFailure rule;
    // A field sample takes 4 bytes: 1025 × 1025 × 4 = 4202500, the size named in the message.
    rule.minSize = 1025u * 1025u * 4u;
    SetSystemAllocFailure(rule);
    map.CreatePhysicsHeightField();
    // Lifted before the checks, so their own allocations are not subject to the rule.
    ClearSystemAllocFailure();
    EXPECT_EQ(map.GetExistingPhysicsHeightField(), nullptr);
    const std::vector<LogCapture::Entry> errors = log.Entries(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Insufficient memory for allocating terrain physics data of 4202500 bytes");
    EXPECT_EQ(layer.physics->getNbHeightFields(), 0u);
}
} // namespace
