// Canvas batch sorting and building: depths over the overlap grid, the key
// order, batches and sub-batches with their property blocks, the vertex cap,
// elements too large for 16-bit indices, and the colours of draw entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Each rectangle is stored four wide with its far edges negated: Box(0, 0, 100, 50) has rectMin
// {0, 0, -100, -50} and rectMax {100, 50, 0, 0}. Two boxes then overlap exactly when a.rectMin[i]
// < b.rectMax[i] holds for all four i, one comparison direction for both sides. The defaults
// describe one quad, so a case names only what it varies.
CanvasBatchElement Box(float minX, float minY, float maxX, float maxY, int material = 1, TextureID texture = 11, uint32_t vertices = 4)
{
    CanvasBatchElement e;
    e.material = material;
    e.texture = texture;
    e.rectMin[0] = minX;
    e.rectMin[1] = minY;
    e.rectMin[2] = -maxX;
    e.rectMin[3] = -maxY;
    e.rectMax[0] = maxX;
    e.rectMax[1] = maxY;
    e.rectMax[2] = -minX;
    e.rectMax[3] = -minY;
    e.canvasBounds = MinMaxAABB(Vector3f(minX, minY, 0), Vector3f(maxX, maxY, 0));
    e.subMesh.vertexCount = vertices;
    // The division comes first, so vertices that do not fill a quad get no indices: 4 vertices
    // give 6, 70000 give 105000, 65531 give 16382 * 6 = 98292, and 0 give 0.
    e.subMesh.indexCount = vertices / 4 * 6;
    return e;
}

// The index is the last field of the sort key and so decides between elements equal in all the
// others. Numbering by position makes that tie-break the drawing order; helpers that call this
// overwrite whatever indices a test had set.
void Number(std::vector<CanvasBatchElement>& elements)
{
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i].index = int32_t(i);
}

// The positions of elements in the order of their sort keys (full ties by
// position), by a plain comparison sort, and as the sort step gives them.
std::vector<int32_t> KeyOrder(const std::vector<CanvasBatchElement>& elements)
{
    std::vector<CanvasSortKey> keys(elements.size());
    ComputeCanvasSortKeys(elements.data(), int(elements.size()), keys.data());
    std::vector<int32_t> order(elements.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort must be stable: when whole keys are equal, index included, the elements have to
    // stay in position order, which is what the sort step is compared against.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
    return order;
}
std::vector<int32_t> SortedOrder(const std::vector<CanvasBatchElement>& elements)
{
    // Filled with -1, which is no valid position, so a slot that the sort step did not write shows
    // up as a mismatch.
    std::vector<int32_t> positions(elements.size(), -1);
    SortCanvasBatchOrder(elements.data(), int(elements.size()), positions.data());
    return positions;
}

// Takes a copy, because numbering would otherwise replace the caller's indices. The result has one
// depth per element in input order, not in sorted order.
std::vector<int> Depths(std::vector<CanvasBatchElement> elements)
{
    Number(elements);
    std::vector<CanvasSortKey> keys(elements.size());
    ComputeCanvasSortKeys(elements.data(), int(elements.size()), keys.data());
    std::vector<int> depths;
    for (const CanvasSortKey& key : keys)
        depths.push_back(key.depth);
    return depths;
}

// An element that is not flat takes no part in the overlap grid: it always gets a depth above
// everything before it, even if it touches nothing.
CanvasBatchElement NonFlat(CanvasBatchElement e)
{
    e.flat = false;
    return e;
}

// A marker for the place of a nested canvas among its parent's elements. It has no vertices and no
// indices, so it adds nothing to the totals, yet it still takes a depth, a batch and a draw entry.
CanvasBatchElement Nested()
{
    CanvasBatchElement e = Box(0, 0, 10, 10, 0, 0, 0);
    e.nestedCanvas = true;
    return e;
}

// Results of a build, kept together so that a test can pass the same object to Build again. The
// output's sub-batch pool lives on between such calls, while the entries are made afresh each
// time.
struct Built
{
    CanvasBatchData output;
    std::vector<CanvasDrawEntry> entries;
};

// Takes the elements as already sorted and does no ordering of its own, so a test lays them out
// exactly as they should be batched. One default entry is made per element, and entries[i] belongs
// to sorted[i].
void Build(Built& built, std::vector<CanvasBatchElement> sorted, const CanvasBuildSettings& settings = {})
{
    Number(sorted);
    built.entries.assign(sorted.size(), CanvasDrawEntry());
    BuildCanvasBatches(sorted.data(), int(sorted.size()), built.output, built.entries.data(), settings);
}

// Sub-batch vertex counts, batch by batch.
std::vector<std::vector<uint32_t>> Layout(const CanvasBatchData& output)
{
    std::vector<std::vector<uint32_t>> layout;
    for (const CanvasBatch& batch : output.batches)
    {
        // A batch without sub-batches, as a nested canvas gives, still adds an empty row, so rows
        // and batches stay matched one to one. Pooled sub-batches left from an earlier build are
        // not reached, since only the batches' own ranges are read.
        layout.emplace_back();
        for (int i = 0; i < batch.subBatchCount; ++i)
            layout.back().push_back(output.subBatches[size_t(batch.firstSubBatch + i)].range.vertexCount);
    }
    return layout;
}

class CanvasBatchTest : public testing::Test
{
protected:
    // Building fills property blocks and the tests look values up by property name, so the names
    // are initialized before either happens.
    void SetUp() override { Corvex::InitializePropertyNames(); }
};
} // namespace

TEST_F(CanvasBatchTest, DepthsFollowOverlapAndBatchability)
{
    // Differs from the default box only in clipEnabled, which alone is enough to stop two
    // overlapping boxes from sharing a depth.
    CanvasBatchElement clipped = Box(0, 0, 100, 100);
    clipped.clipEnabled = true;
    // An element's depth is that of the deepest element it overlaps, plus one if the two cannot
    // batch. In "stacked" the third box covers the first at depth 0, which it cannot batch with,
    // and the second at depth 1, which it can: it gets 1, not 2. Overlap is strict, so boxes that
    // share only an edge both stay at 0.
    const struct
    {
        const char* name;
        std::vector<CanvasBatchElement> elements;
        std::vector<int> depths;
    } cases[] = {
        {"overlapping, same state", {Box(0, 0, 100, 100), Box(50, 50, 150, 150)}, {0, 0}},
        {"overlapping, other texture", {Box(0, 0, 100, 100), Box(50, 50, 150, 150, 1, 12)}, {0, 1}},
        {"overlapping, other material", {Box(0, 0, 100, 100), Box(50, 50, 150, 150, 2)}, {0, 1}},
        {"overlapping, alpha texture",
         {Box(0, 0, 100, 100),
          [] {
              auto e = Box(50, 50, 150, 150);
              e.alphaTexture = true;
              return e;
          }()},
         {0, 1}},
        {"overlapping, clipping on one", {Box(0, 0, 100, 100), clipped}, {0, 1}},
        {"apart, other materials", {Box(0, 0, 100, 100, 1), Box(200, 0, 300, 100, 2)}, {0, 0}},
        {"touching along an edge", {Box(0, 0, 100, 100, 1), Box(100, 0, 200, 100, 2)}, {0, 0}},
        {"touching in another cell", {Box(0, 0, 120, 120, 1), Box(0, 120, 120, 240, 2)}, {0, 0}},
        // The highest overlapping entry decides: the third sits on the second.
        {"stacked", {Box(0, 0, 100, 100, 1), Box(0, 0, 100, 100, 2), Box(0, 0, 100, 100, 2)}, {0, 1, 1}},
        {"stacked across cells", {Box(0, 0, 100, 100, 1), Box(200, 0, 300, 100, 2), Box(50, 0, 250, 100, 3)}, {0, 0, 1}},
        {"zero width on a cell edge", {Box(0, 0, 240, 100, 1), Box(240, 0, 240, 100, 2)}, {0, 0}},
        // A run climbs above all before it; the grid restarts one higher.
        {"non-flat run",
         {Box(0, 0, 100, 100, 1), Box(0, 0, 100, 100, 2), NonFlat(Box(500, 500, 600, 600)), NonFlat(Box(700, 700, 800, 800)),
          Box(0, 0, 100, 100, 1), Box(0, 0, 100, 100, 2)},
         {0, 1, 2, 3, 4, 5}},
        {"nested marker", {Box(0, 0, 100, 100), Nested(), Box(1000, 1000, 1100, 1100)}, {0, 1, 2}},
        {"run at the end", {Box(0, 0, 10, 10), NonFlat(Box(0, 0, 10, 10))}, {0, 1}},
        {"huge boxes", {Box(-1e30f, -1e30f, 1e30f, 1e30f, 1), Box(1e29f, 1e29f, 2e29f, 2e29f, 2)}, {0, 1}},
    };
    // Two cases rest on the grid's limits. A box from x = 240 to 240 starts in cell 2 and ends in
    // cell 1, an empty range, so it stays at 0. In "huge boxes" both far coordinates clamp to the
    // outermost cell, where the two still meet and the second gets 1.
    for (const auto& c : cases)
        EXPECT_EQ(Depths(c.elements), c.depths) << c.name;
}

// Within one cell the entry that decides is the first of the deepest that
// overlap, wherever it was drawn among deeper misses; an entry as deep as a
// depth already reached in another cell still raises it when it cannot batch.
TEST_F(CanvasBatchTest, DepthSearchTakesTheFirstOfTheDeepestOverlap)
{
    // The two "earlier of two equal" cases differ only in which box was drawn first. Both boxes
    // under the third are at depth 0; if the first has another material the third gets 1, and if
    // the first matches it the third gets 0, although it also covers a box that it cannot batch
    // with.
    const struct
    {
        const char* name;
        std::vector<CanvasBatchElement> elements;
        std::vector<int> depths;
    } cases[] = {
        {"deeper misses drawn before",
         {Box(0, 0, 40, 40, 1), Box(0, 0, 40, 40, 2), Box(0, 0, 40, 40, 1), Box(60, 0, 100, 40, 1), Box(60, 0, 100, 40, 2),
          Box(70, 0, 90, 40, 2)},
         {0, 1, 2, 0, 1, 1}},
        {"earlier of two equal, other state", {Box(0, 0, 40, 40, 1), Box(60, 0, 100, 40, 2), Box(0, 0, 100, 40, 2)}, {0, 0, 1}},
        {"earlier of two equal, same state", {Box(0, 0, 40, 40, 2), Box(60, 0, 100, 40, 1), Box(0, 0, 100, 40, 2)}, {0, 0, 0}},
        {"as deep in the next cell",
         {Box(0, 0, 40, 40, 1), Box(0, 0, 40, 40, 2), Box(130, 0, 170, 40, 1), Box(130, 0, 170, 40, 3), Box(0, 0, 170, 40, 2)},
         {0, 1, 0, 1, 2}},
        {"shallower in the next cell",
         {Box(0, 0, 40, 40, 1), Box(0, 0, 40, 40, 2), Box(130, 0, 170, 40, 3), Box(0, 0, 170, 40, 2)},
         {0, 1, 0, 1}},
    };
    // In "as deep in the next cell" the last box finds depth 1 with its own material in cell 0,
    // giving 1, and depth 1 with material 3 in cell 1, giving 2. Skipping a cell because its depth
    // was already reached would lose that step. In the case after it, the neighbour is at depth 0
    // and gives only 1.
    for (const auto& c : cases)
        EXPECT_EQ(Depths(c.elements), c.depths) << c.name;
}

TEST_F(CanvasBatchTest, OrdersByDepthMaterialTextureThenIndex)
{
    // Elements 0 and 3 have equal depth, material and texture, so only their indices put 0 before
    // 3. Element 4 has the smallest material and texture but comes last, because depth is compared
    // before either.
    std::vector<CanvasBatchElement> input = {Box(0, 0, 10, 10, 2, 11), Box(200, 0, 210, 10, 1, 12), Box(400, 0, 410, 10, 1, 11),
                                             Box(600, 0, 610, 10, 2, 11), Box(0, 0, 10, 10, 1, 11)};
    Number(input);
    std::vector<CanvasBatchElement> output(input.size());
    SortCanvasBatchElements(input.data(), int(input.size()), output.data());
    std::vector<int> order;
    for (const CanvasBatchElement& e : output)
        order.push_back(e.index);
    // Depth 0: materials 1 (textures 11, 12) then 2; the last element overlaps the first at depth 1.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0, 3, 4}));
}

// The depths written out plainly: a map of 120-unit cells clamped to
// +-64, each scanned oldest first for the first of its deepest overlapping
// entries; runs of non-flat or nested elements climb and restart the grid.
std::vector<int> ReferenceDepths(const std::vector<CanvasBatchElement>& elements)
{
    // Holds the position rather than the index field, since tests renumber and shuffle elements
    // and the index then no longer says where an element lies in the vector.
    struct Entry
    {
        int position;
        int depth;
    };
    std::map<std::pair<int, int>, std::vector<Entry>> cells;
    // The clamp is done in float before the conversion: a coordinate such as 1e20 has no int
    // value, and converting it first would be undefined. It lands in cell 64 instead.
    const auto cellOf = [](float v) { return int(std::clamp(std::floor(v / 120.0f), -64.0f, 64.0f)); };
    // Strict comparison of the negated-edge rectangles: for a box ending at x = 100 and one
    // starting there, i = 2 compares -100 < -100, which is false, so touching is not overlapping.
    const auto overlaps = [](const CanvasBatchElement& a, const CanvasBatchElement& b) {
        for (int i = 0; i < 4; ++i)
            if (!(a.rectMin[i] < b.rectMax[i]))
                return false;
        return true;
    };
    std::vector<int> depths(elements.size());
    // Depths inside the grid are relative to base, the depth at which the current grid starts. The
    // greatest depth so far, over all grids and runs, is what the next run climbs from.
    int greatest = 0, base = 0;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const CanvasBatchElement& e = elements[i];
        if (!e.flat || e.nestedCanvas)
        {
            depths[i] = ++greatest;
            // Only the last element of a run, with a flat one after it, restarts the grid. With
            // greatest at 1, a run of two gets 2 and 3, then base becomes 4, so later flat
            // elements cannot fall to or below the run. A run that ends the list leaves the base
            // alone.
            if (i + 1 < elements.size() && elements[i + 1].flat && !elements[i + 1].nestedCanvas)
            {
                base = ++greatest;
                cells.clear();
            }
            continue;
        }
        // The third lane holds -maxX, so toX is the ceiling of maxX / 120, less one: the last cell
        // the box reaches into, with its far edge excluded. A maxX of 120 gives cell 0 and 121
        // gives cell 1.
        const float fromX = std::floor(e.rectMin[0] / 120.0f), toX = -std::floor(e.rectMin[2] / 120.0f) - 1;
        const float fromY = std::floor(e.rectMin[1] / 120.0f), toY = -std::floor(e.rectMin[3] / 120.0f) - 1;
        int relative = 0;
        // An empty range, as from a box of zero width lying on a cell edge, is neither searched
        // for nor stored: it gets the base depth and no later element can meet it. A zero-width
        // box inside a cell does pass and takes part.
        if (fromX <= toX && fromY <= toY)
        {
            const int x0 = cellOf(e.rectMin[0]), x1 = int(std::clamp(toX, -64.0f, 64.0f));
            const int y0 = cellOf(e.rectMin[1]), y1 = int(std::clamp(toY, -64.0f, 64.0f));
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                {
                    const Entry* best = nullptr;
                    // The comparison is strictly greater, so among overlapping entries of equal
                    // depth the one drawn first stays the best. Using >= would pick the latest and
                    // change the "earlier of two equal" results.
                    for (const Entry& entry : cells[{x, y}])
                        if (overlaps(elements[size_t(entry.position)], e) && (best == nullptr || entry.depth > best->depth))
                            best = &entry;
                    // Each cell proposes one depth and the largest wins. The step of one is added
                    // per cell before taking the maximum, so a cell whose entry cannot batch can
                    // win over another with an equally deep entry that can.
                    if (best != nullptr)
                        relative = std::max(relative, best->depth + (CannotBatch(elements[size_t(best->position)], e) ? 1 : 0));
                }
            // Storing waits for a second pass because the relative depth is final only after all
            // the cells were searched; every copy of the entry has to carry the same depth.
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    cells[{x, y}].push_back(Entry{int(i), relative});
        }
        depths[i] = base + relative;
        greatest = std::max(greatest, depths[i]);
    }
    return depths;
}

// Random scenes on a 10-unit lattice (boxes on cell edges, empty boxes,
// negative coordinates and instance IDs, clipping, huge boxes, runs that
// restart the grid): depths as the plain form gives them, and the sorted
// order exactly the key order.
TEST_F(CanvasBatchTest, DepthsAndOrderMatchThePlainFormOnRandomScenes)
{
    // The seed is fixed and values are drawn by modulo, so the scenes do not change from run to
    // run and a failing scene number can be looked at again.
    std::mt19937 random(136);
    const int materials[] = {-3, -1, 1, 2};
    for (int scene = 0; scene < 20; ++scene)
    {
        std::vector<CanvasBatchElement> elements;
        for (int i = 0; i < 300; ++i)
        {
            // The remainder is cast to int before 40 is taken off, as unsigned arithmetic would
            // wrap instead of going negative. Corners lie from -400 to 400 and sizes from 0 to
            // 250, so many edges coincide and some boxes are empty.
            const float x = float(int(random() % 81) - 40) * 10.0f, y = float(int(random() % 81) - 40) * 10.0f;
            const float w = float(random() % 26) * 10.0f, h = float(random() % 26) * 10.0f;
            CanvasBatchElement e = Box(x, y, x + w, y + h, materials[random() % 4], TextureID(11 + random() % 2));
            // Reaches across every column of the clamped grid, -64 to 64, so nearly any later
            // element in the same rows has to find it.
            if (random() % 50 == 0)
                e = Box(-1e20f, y, 1e20f, y + h, e.material, e.texture);
            e.clipEnabled = random() % 8 == 0;
            // One of two rectangles, of width 0 or 1, so clipped elements can differ in the
            // rectangle as well as in whether clipping is on.
            e.clipRect = Rectf(0, 0, float(random() % 2), 1);
            if (random() % 25 == 0)
                e.flat = false;
            // Replaces the whole element, so the clipping and flat values chosen above do not
            // carry over to a nested marker.
            if (random() % 40 == 0)
                e = Nested();
            elements.push_back(e);
        }
        Number(elements);
        // Unique but unordered indices, some negative: the key's last field.
        std::shuffle(elements.begin(), elements.end(), random);
        // 7 and 300 share no factor, so i * 7 % 300 takes each value from 0 to 299 once, and the
        // indices cover -150 to 149: position 0 gets -150, 1 gets -143, 43 gets -149.
        for (size_t i = 0; i < elements.size(); ++i)
            elements[i].index = int32_t(i * 7 % 300) - 150;
        std::vector<CanvasSortKey> keys(elements.size());
        ComputeCanvasSortKeys(elements.data(), int(elements.size()), keys.data());
        std::vector<int> depths;
        for (const CanvasSortKey& key : keys)
            depths.push_back(key.depth);
        ASSERT_EQ(depths, ReferenceDepths(elements)) << "scene " << scene;

        // With unique indices no two keys are equal, so a plain sort has just one possible result
        // and the indices alone identify the elements.
        std::vector<CanvasSortKey> expected = keys;
        std::sort(expected.begin(), expected.end());
        std::vector<CanvasBatchElement> output(elements.size());
        SortCanvasBatchElements(elements.data(), int(elements.size()), output.data());
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_EQ(output[i].index, expected[i].index) << "scene " << scene << " position " << i;

        // Numbered by position (as the batch chain numbers them) and with
        // repeated numbers: positions in key order, full ties by position.
        for (const int repeat : {0, 5})
        {
            // A repeat of 5 numbers the elements 0 to 4 over and over, 60 elements to each number,
            // so whole keys can tie and position has to decide.
            for (size_t i = 0; i < elements.size(); ++i)
                elements[i].index = repeat == 0 ? int32_t(i) : int32_t(i % size_t(repeat));
            ASSERT_EQ(SortedOrder(elements), KeyOrder(elements)) << "scene " << scene << " repeat " << repeat;
        }
    }
}

// Dense canvases of overlapping neighbours (dozens of entries a cell, as UI
// lists and grids make them), drawn row by row so that depths mostly grow,
// and shuffled so that entries land between others: the plain depths.
TEST_F(CanvasBatchTest, DepthsOnDenseLatticesMatchThePlainForm)
{
    std::mt19937 random(58);
    for (int scene = 0; scene < 6; ++scene)
    {
        // Counts of 1, 2 and 3 combine with shuffling on odd scenes, so six scenes cover each
        // count both in row order and shuffled: one material in scenes 0 and 3, two in 4 and 1,
        // three in 2 and 5.
        const int materialCount = 1 + scene % 3;
        std::vector<CanvasBatchElement> elements;
        for (int i = 0; i < 1200; ++i)
        {
            // Forty columns about 19 apart and thirty rows about 12 apart, with boxes at least 20
            // by 13, so neighbours mostly overlap. A 120-unit cell holds roughly six columns by
            // ten rows, about sixty entries.
            const float x = float(i % 40) * 19.0f + float(random() % 3), y = float(i / 40) * 12.0f + float(random() % 3);
            elements.push_back(Box(x, y, x + 20.0f + float(random() % 30), y + 13.0f + float(random() % 20),
                                   int(random() % uint32_t(materialCount)), TextureID(11 + random() % 2)));
        }
        if (scene % 2 == 1)
            std::shuffle(elements.begin(), elements.end(), random);
        Number(elements);
        ASSERT_EQ(Depths(elements), ReferenceDepths(elements)) << "scene " << scene;
    }
}

// Elements numbered by position whose key fields span from a few values to
// the whole 32-bit range (so the keys fit one packed word or do not, and
// sort by bytes or by comparison): positions in key order.
TEST_F(CanvasBatchTest, NumberedOrderMatchesTheKeyOrderAcrossFieldSpans)
{
    // With nonFlatEvery at 0 all elements are flat; at n, about one in n is not. Each such element
    // raises the greatest depth, so this widens the depth field in the way the lists widen
    // material and texture.
    struct Case
    {
        const char* name;
        int count;
        std::vector<int32_t> materials;
        std::vector<uint32_t> textures;
        int nonFlatEvery;
    };
    // The spans include the extremes: INT32_MIN to INT32_MAX is a distance of 4294967295, which a
    // signed 32-bit difference cannot hold, and texture 0xFFFFFFFF has to sort after 7, not before
    // 0.
    const Case cases[] = {
        {"few elements", 20, {-3, 1, 2}, {11, 12}, 0},
        {"small spans", 600, {-3, -1, 1, 2}, {11, 12, 13}, 0},
        {"deep stacks", 700, {1, 2}, {11}, 3},
        {"textures across the range", 400, {1, 2}, {0, 7, 0xFFFFFFFFu}, 0},
        {"materials across the range", 400, {INT32_MIN, -1, 0, INT32_MAX}, {11, 12}, 0},
        {"every field wide", 300, {INT32_MIN, INT32_MAX}, {0, 0xFFFFFFFFu}, 2},
    };
    std::mt19937 random(91);
    for (const Case& c : cases)
    {
        std::vector<CanvasBatchElement> elements;
        for (int i = 0; i < c.count; ++i)
        {
            const float x = float(int(random() % 41) - 20) * 10.0f, y = float(int(random() % 41) - 20) * 10.0f;
            const float w = float(random() % 20) * 10.0f, h = float(random() % 20) * 10.0f;
            CanvasBatchElement e =
                Box(x, y, x + w, y + h, c.materials[random() % c.materials.size()], TextureID(c.textures[random() % c.textures.size()]));
            // The test for 0 comes first, which also keeps the remainder from being taken by zero.
            e.flat = c.nonFlatEvery == 0 || random() % uint32_t(c.nonFlatEvery) != 0;
            elements.push_back(e);
        }
        Number(elements);
        EXPECT_EQ(SortedOrder(elements), KeyOrder(elements)) << c.name;
    }
}

// Numbered elements whose fields above the index span nothing, a few bits,
// or up to four bytes (one to four digit passes, or the comparison sort past
// them), among elements all apart and all stacked: positions in key order.
TEST_F(CanvasBatchTest, NumberedOrderMatchesTheKeyOrderForEveryDigitCount)
{
    std::mt19937 random(417);
    for (const int materialBits : {0, 1, 6, 13, 21, 28, 31})
        for (const bool stacked : {false, true})
        {
            std::vector<CanvasBatchElement> elements;
            for (int i = 0; i < 300; ++i)
            {
                // Boxes 40 wide and 50 apart all stay at depth 0, leaving that field without a
                // span. Stacked, they share one square, and depth climbs whenever a box cannot
                // batch with the one that decides.
                const float x = stacked ? 0.0f : float(i) * 50.0f;
                // The mask keeps the lowest bits: 6 bits give 0 to 63. The widest case is 31,
                // which keeps the value non-negative as an int32_t and the shift within the width
                // of the type.
                const int32_t material = materialBits == 0 ? 5 : int32_t(random() & ((1u << materialBits) - 1));
                elements.push_back(Box(x, 0, x + 40, 40, material, TextureID(11 + random() % 3)));
            }
            Number(elements);
            EXPECT_EQ(SortedOrder(elements), KeyOrder(elements)) << materialBits << " material bits, " << (stacked ? "stacked" : "apart");
        }
}

TEST_F(CanvasBatchTest, BatchesBreakAtMaterialsNestedCanvasesAndTheVertexCap)
{
    // Six of these make 60000 vertices; a seventh would pass 65535, so it opens a second
    // sub-batch. The material is unchanged, so both remain in one batch.
    std::vector<CanvasBatchElement> tenThousands(7, Box(0, 0, 10, 10, 1, 11, 10000));
    const struct
    {
        const char* name;
        std::vector<CanvasBatchElement> sorted;
        std::vector<std::vector<uint32_t>> layout;
        std::vector<bool> nested;
    } cases[] = {
        {"one sub-batch", {Box(0, 0, 1, 1), Box(0, 0, 1, 1)}, {{8}}, {false}},
        {"textures split sub-batches", {Box(0, 0, 1, 1, 1, 11), Box(0, 0, 1, 1, 1, 12), Box(0, 0, 1, 1, 1, 12)}, {{4, 8}}, {false}},
        {"materials split batches", {Box(0, 0, 1, 1, 1), Box(0, 0, 1, 1, 2), Box(0, 0, 1, 1, 3)}, {{4}, {4}, {4}}, {false, false, false}},
        {"root, nested, root", {Box(0, 0, 1, 1), Nested(), Box(0, 0, 1, 1)}, {{4}, {}, {4}}, {false, true, false}},
        {"70,000 vertices in tens of thousands", tenThousands, {{60000, 10000}}, {false}},
        {"exactly the cap", {Box(0, 0, 1, 1, 1, 11, 65531), Box(0, 0, 1, 1, 1, 11, 4)}, {{65535}}, {false}},
    };
    for (const auto& c : cases)
    {
        Built built;
        Build(built, c.sorted);
        EXPECT_EQ(Layout(built.output), c.layout) << c.name;
        std::vector<bool> nested;
        for (const CanvasBatch& batch : built.output.batches)
            nested.push_back(batch.nestedCanvas);
        EXPECT_EQ(nested, c.nested) << c.name;
        EXPECT_EQ(built.output.entryCount, int(c.sorted.size())) << c.name;
        // A nested marker is counted among the entries, keeping them matched to the elements by
        // position, but its own entry stays invalid as it has nothing to draw.
        for (size_t i = 0; i < c.sorted.size(); ++i)
            EXPECT_EQ(built.entries[i].valid, !c.sorted[i].nestedCanvas) << c.name << " entry " << i;
    }
}

TEST_F(CanvasBatchTest, RangesAndEntriesFollowTheTotals)
{
    Built built;
    std::vector<CanvasBatchElement> sorted = {Box(0, 0, 10, 10, 1, 11, 8), Box(20, 0, 30, 10, 1, 12, 4), Box(40, 5, 50, 60, 2, 12, 4)};
    // Offsets inside the element's own mesh. They have to come out in its draw entry, as 3 and 12
    // below, and must not shift the sub-batch's range, which counts from the totals of what came
    // before.
    sorted[1].subMesh.firstVertex = 3;
    sorted[1].subMesh.firstByte = 12;
    Build(built, sorted);
    const CanvasBatchData& out = built.output;
    ASSERT_EQ(out.usedSubBatches, 3);
    const DrawBuffersRange& second = out.subBatches[1].range;
    // The first element has 8 vertices and 12 indices; at two bytes an index the second range
    // starts at byte 24 and vertex 8. Adding its 4 vertices puts the third at vertex 12.
    EXPECT_EQ(second.firstIndexByte, 24u);
    EXPECT_EQ(second.indexCount, 6u);
    EXPECT_EQ(second.baseVertex, 8u);
    EXPECT_EQ(second.vertexCount, 4u);
    EXPECT_EQ(out.subBatches[2].range.baseVertex, 12u);
    EXPECT_EQ(out.vertexTotal, 16);
    EXPECT_EQ(out.indexTotal, 24);
    EXPECT_EQ(built.entries[1].firstVertex, 3u);
    EXPECT_EQ(built.entries[1].firstIndexByte, 12u);
    EXPECT_EQ(built.entries[1].baseVertex, 8);
    EXPECT_EQ(out.bounds.m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(out.bounds.m_Max, Vector3f(50, 60, 0));
}

TEST_F(CanvasBatchTest, ClipRectsBatchWithinTolerance)
{
    // The left edge is near 0.5 because floats there are about 6e-8 apart: adding 1e-7 still
    // changes the stored value, so the first case tests the tolerance and not two equal
    // rectangles.
    auto clipped = [](bool enabled, float x) {
        CanvasBatchElement e = Box(0, 0, 1, 1);
        e.clipEnabled = enabled;
        e.clipRect = Rectf(x, 0, 100, 100);
        return e;
    };
    const struct
    {
        const char* name;
        bool enabled;
        float offset;
        int subBatches;
    } cases[] = {
        {"1e-7 apart", true, 1e-7f, 1},
        {"1e-5 apart", true, 1e-5f, 2},
        {"clipping off, rects far apart", false, 50.0f, 1},
    };
    for (const auto& c : cases)
    {
        Built built;
        Build(built, {clipped(c.enabled, 0.5f), clipped(c.enabled, 0.5f + c.offset)});
        EXPECT_EQ(built.output.usedSubBatches, c.subBatches) << c.name;
        std::vector<CanvasBatchElement> pair = {clipped(c.enabled, 0.5f), clipped(c.enabled, 0.5f + c.offset)};
        // The two boxes cover the same square, so the second rises to depth 1 exactly when the
        // pair cannot batch. Depths and sub-batches must agree on the tolerance: one sub-batch
        // means depth 0, two mean depth 1.
        EXPECT_EQ(Depths(pair), (std::vector<int>{0, c.subBatches - 1})) << c.name;
    }
}

TEST_F(CanvasBatchTest, PropertyBlocksDescribeEachSubBatchAndArePooled)
{
    Built built;
    CanvasBatchElement a = Box(0, 0, 1, 1, 1, 11);
    CanvasBatchElement b = Box(0, 0, 1, 1, 1, 12);
    b.alphaTexture = true;
    b.clipEnabled = true;
    // Given as position and size, while the shader property holds two corners: x 10 plus width 30
    // is 40, and y 20 plus height 40 is 60, hence (10, 20, 40, 60) below.
    b.clipRect = Rectf(10, 20, 30, 40);
    Build(built, {a, b});
    ASSERT_EQ(built.output.usedSubBatches, 2);
    const MaterialPropertyBlock& first = *built.output.subBatches[0].properties;
    const MaterialPropertyBlock& second = *built.output.subBatches[1].properties;
    EXPECT_EQ(first.FindTexture(Corvex::FastPropertyName("_MainTex")), 11u);
    EXPECT_EQ(*first.FindVector(Corvex::FastPropertyName("_TextureSampleAdd")), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(*first.FindFloat(Corvex::FastPropertyName("_UseClipRect")), 0.0f);
    EXPECT_EQ(second.FindTexture(Corvex::FastPropertyName("_MainTex")), 12u);
    EXPECT_EQ(*second.FindVector(Corvex::FastPropertyName("_TextureSampleAdd")), Vector4f(1, 1, 1, 0));
    EXPECT_EQ(*second.FindFloat(Corvex::FastPropertyName("_UseClipRect")), 1.0f);
    EXPECT_EQ(*second.FindVector(Corvex::FastPropertyName("_ClipRect")), Vector4f(10, 20, 40, 60));

    // A rebuild reuses the pool from the start and keeps each block to one set of values.
    const MaterialPropertyBlock* pooled = built.output.subBatches[0].properties;
    Build(built, {b});
    EXPECT_EQ(built.output.usedSubBatches, 1);
    // The vector keeps its two elements while only one is in use, so readers must go by
    // usedSubBatches and not by its size.
    EXPECT_EQ(built.output.subBatches.size(), 2u);
    EXPECT_EQ(built.output.subBatches[0].properties, pooled);
    EXPECT_EQ(pooled->FindTexture(Corvex::FastPropertyName("_MainTex")), 12u);
    EXPECT_EQ(pooled->GetPropertiesEnd() - pooled->GetPropertiesBegin(), 4);
}

TEST_F(CanvasBatchTest, ColoursPassTheTintThroughBytesAndTheColourSpace)
{
    CanvasBatchElement e = Box(0, 0, 1, 1);
    e.color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    e.groupAlpha = 0.25f;
    CanvasBuildSettings settings;
    // The tint goes through bytes: an alpha of 0.5 is 127.5 of 255 and becomes 128, while 1 stays
    // 1, which leaves red and blue at exactly 0.5. The group alpha then scales the result to 128 /
    // 255 * 0.25, about 0.1255.
    settings.tint = ColorRGBAf(1, 1, 1, 0.5f);
    for (bool linear : {false, true})
    {
        settings.linear = linear;
        Built built;
        Build(built, {e}, settings);
        const ColorRGBAf& c = built.entries[0].color;
        // The colour space changes the colour channels only; alpha is expected to be the same in
        // both passes of the loop.
        const float rgb = linear ? GammaToLinearSpace(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(c.r, rgb) << linear;
        EXPECT_FLOAT_EQ(c.b, rgb) << linear;
        EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f * 0.25f) << linear;
    }
}

// Uses the canvas fixture with real game objects, since the warning about an oversized element
// names the object that its renderer belongs to.
class CanvasOversizedElementTest : public CanvasTest
{
};

TEST_F(CanvasOversizedElementTest, DrawnAloneWithLargeIndicesOrLeftOutWithOneWarning)
{
    Velka::GameObject* go = CreateGameObject("Huge Mesh", "RectTransform", "CanvasRenderer", nullptr);
    CanvasBatchElement huge = Box(0, 0, 10, 10, 1, 11, 70000);
    // The report has only this ID to find the game object by, and the expected text contains its
    // name.
    huge.rendererInstanceID = go->QueryComponent<CanvasRenderer>()->GetInstanceID();
    std::vector<CanvasBatchElement> sorted = {Box(0, 0, 1, 1), huge, Box(0, 0, 1, 1)};
    // Three indices instead of six make the 16-bit total odd: 3 + 6 = 9 indices are 18 bytes,
    // which must be padded to 20 before the 32-bit ones. With six, 24 bytes would be aligned
    // already and the padding would go untested.
    sorted[0].subMesh.indexCount = 3;

    CanvasBuildSettings large;
    large.supports32BitIndices = true;
    Built drawn;
    Build(drawn, sorted, large);
    EXPECT_EQ(Layout(drawn.output), (std::vector<std::vector<uint32_t>>{{4, 70000, 4}}));
    const CanvasSubBatch& own = drawn.output.subBatches[1];
    EXPECT_TRUE(own.largeIndices);
    // After the 16-bit indices of the whole canvas (9 of them), 4-aligned.
    EXPECT_EQ(own.range.firstIndexByte, 20u);
    EXPECT_EQ(own.range.indexCount, 70000u / 4 * 6);
    EXPECT_EQ(own.range.baseVertex, 4u);
    EXPECT_FALSE(drawn.output.subBatches[2].largeIndices);
    // The 16-bit indices stay contiguous: the third element's follow the first's 3 indices at byte
    // 6, as if the large element were not between them.
    EXPECT_EQ(drawn.output.subBatches[2].range.firstIndexByte, 6u);
    EXPECT_EQ(drawn.output.indexTotal, 9);
    EXPECT_EQ(drawn.output.largeIndexTotal, 105000);
    EXPECT_TRUE(drawn.entries[1].valid && drawn.entries[1].largeIndices);
    EXPECT_TRUE(drawn.output.oversizedRenderers.empty());

    Built skipped;
    Build(skipped, sorted);
    // The two small elements do not merge once the large one is left out: they stay two
    // sub-batches of 4 vertices each, not one of 8.
    EXPECT_EQ(Layout(skipped.output), (std::vector<std::vector<uint32_t>>{{4, 4}}));
    EXPECT_FALSE(skipped.entries[1].valid);
    EXPECT_EQ(skipped.output.vertexTotal, 8);
    EXPECT_EQ(skipped.output.entryCount, 3);
    LogCapture log;
    ReportOversizedCanvasElements(skipped.output);
    // The same canvas is built and reported a second time, and the log must still hold just one
    // warning, so a canvas that is rebuilt again and again does not repeat it.
    Build(skipped, sorted);
    ReportOversizedCanvasElements(skipped.output);
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"Canvas element of game object \"Huge Mesh\" has more than 65535 vertices and this device has "
                                        "no 32-bit indices; it is not drawn."}));

    // Alone in its batch, an element left out leaves no batch behind.
    Build(skipped, {huge});
    EXPECT_TRUE(skipped.output.batches.empty());
    EXPECT_EQ(skipped.output.entryCount, 1);
    DestroyObjectHighLevel(go);
}
