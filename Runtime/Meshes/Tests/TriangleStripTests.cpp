/*
 * Checks the conversion between triangle lists and triangle strips in both directions. Expanding a
 * strip is compared index for index with hand-written tables, for 16-bit and 32-bit indices.
 * Building a strip is mostly checked by expanding it again, because the order of the triangles and
 * their starting corners are free to change on the way. For that comparison both lists go through
 * Canonical and SortedTriangles, which ignore those two freedoms but still catch a lost, doubled
 * or turned-over triangle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "Runtime/Meshes/TriangleStrips.h"

namespace
{
using Triangle = std::array<uint32_t, 3>;

// A triangle rotated so its smallest index comes first: the same triangle
// with the same winding compares equal.
Triangle Canonical(uint32_t a, uint32_t b, uint32_t c)
{
    // Only rotations are used, since swapping two corners would hide a change of winding: (2, 1,
    // 0) becomes (0, 2, 1), not (0, 1, 2). The strict comparisons assume three different indices;
    // when the smallest occurs twice the input is returned as it is.
    if (b < a && b < c)
        return {b, c, a};
    if (c < a && c < b)
        return {c, a, b};
    return {a, b, c};
}

// Repeated triangles stay in the result, so two lists match only if each triangle occurs equally
// often in both.
std::vector<Triangle> SortedTriangles(const std::vector<uint32_t>& list)
{
    std::vector<Triangle> out;
    // Written as i + 2 < size so that an empty list cannot wrap the unsigned arithmetic; one or
    // two left-over indices at the end are ignored.
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        out.push_back(Canonical(list[i], list[i + 1], list[i + 2]));
    std::sort(out.begin(), out.end());
    return out;
}

// The expansion runs even when Stripify refuses, so the caller has to look at ok before it trusts
// the returned list.
std::vector<uint32_t> RoundTrip(const std::vector<uint32_t>& list, bool& ok)
{
    std::vector<uint32_t> strip;
    ok = Stripify(list.data(), int(list.size()), strip);
    std::vector<uint32_t> back;
    Destripify(strip.data(), int(strip.size()), back);
    return back;
}
} // namespace

TEST(TriangleStrips, DestripifyTable)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint16_t> triangles;
    };
    // The triangle at position i uses strip entries i, i + 1 and i + 2, and at odd positions the
    // first two are exchanged to keep the winding. In 0, 1, 2, 3 position 1 reads 1, 2, 3 and
    // gives 2, 1, 3. In 0, 0, 1, 2 position 0 is degenerate, yet position 1 is still odd and gives
    // 1, 0, 2.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        // Positions 1 and 2 are degenerate but still count for the parity.
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
        {{0, 0, 1, 2}, {1, 0, 2}},
        {{0, 1}, {}},
        {{}, {}},
        {{5, 5, 5, 5}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "strip of " << c.strip.size());
        const int count = int(c.strip.size());
        // The count leaves out degenerate positions, so it has to agree with the number of
        // triangles Destripify produces.
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), count), int(c.triangles.size() / 3));
        const std::vector<uint32_t> wide(c.strip.begin(), c.strip.end());
        EXPECT_EQ(CountTrianglesInStrip(wide.data(), count), int(c.triangles.size() / 3));

        // Three pairings of index width are expected to give the same triangles: 16 to 16, 16 to
        // 32 and 32 to 32 bits.
        std::vector<uint16_t> narrow;
        Destripify(c.strip.data(), count, narrow);
        EXPECT_EQ(narrow, c.triangles);
        const std::vector<uint32_t> expected(c.triangles.begin(), c.triangles.end());
        std::vector<uint32_t> widened, both;
        Destripify(c.strip.data(), count, widened);
        EXPECT_EQ(widened, expected);
        Destripify(wide.data(), count, both);
        EXPECT_EQ(both, expected);

        // The raw form writes through a bare pointer, so the buffer must be sized beforehand. The
        // extra element is a guard, and it also keeps raw.end() - 1 valid for strips that hold no
        // triangles.
        std::vector<uint32_t> raw(c.triangles.size() + 1, 77u);
        DestripifyIndices(wide.data(), count, raw.data());
        EXPECT_EQ(std::vector<uint32_t>(raw.begin(), raw.end() - 1), expected);
        EXPECT_EQ(raw.back(), 77u); // nothing written past the triangles
    }
}

TEST(TriangleStrips, DestripifyAppendsAfterExistingIndices)
{
    const uint16_t strip[] = {0, 1, 2, 3};
    // Destripify appends, so a caller can gather several strips in one list; Stripify, in
    // contrast, replaces what its output held.
    std::vector<uint32_t> out = {9, 9, 9, 8, 8, 8};
    Destripify(strip, 4, out);
    EXPECT_EQ(out, (std::vector<uint32_t>{9, 9, 9, 8, 8, 8, 0, 1, 2, 2, 1, 3}));
}

TEST(TriangleStrips, StripifyKnownLists)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
        std::vector<uint32_t> strip; // empty: only the round trip is checked
    };
    // In the first strip, 2, 0, 1 sits at position 0 and 5, 3, 4 at position 6. Both are even, so
    // they keep their winding; without the repeated 5 the second would start at position 5 and
    // come out turned over.
    const Case cases[] = {
        // Each single-triangle strip comes out reversed and is fixed by a swap;
        // the bridge 1, 5 makes the length odd, so 5 is repeated.
        {"two apart", {0, 1, 2, 3, 4, 5}, {2, 0, 1, 1, 5, 5, 5, 3, 4}},
        {"one", {0, 1, 2}, {2, 0, 1}},
        {"quad", {0, 1, 2, 2, 1, 3}, {}},
        {"fan of four", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5}, {}},
        {"closed tetrahedron", {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stale 42 must be gone afterwards, or it would shift the parity of every triangle
        // behind it.
        std::vector<uint32_t> strip = {42};
        ASSERT_TRUE(Stripify(c.list.data(), int(c.list.size()), strip));
        if (!c.strip.empty())
        {
            EXPECT_EQ(strip, c.strip);
        }
        // The strip is expected to hold no slack memory after it is built.
        EXPECT_EQ(strip.capacity(), strip.size());
        std::vector<uint32_t> back;
        Destripify(strip.data(), int(strip.size()), back);
        EXPECT_EQ(SortedTriangles(back), SortedTriangles(c.list));
    }
    // A quad is one strip of four.
    const uint32_t quad[] = {0, 1, 2, 2, 1, 3};
    std::vector<uint32_t> strip;
    ASSERT_TRUE(Stripify(quad, 6, strip));
    EXPECT_EQ(strip.size(), 4u);
}

// Edge 0-1 belongs to three triangles in the second case, and in the third every edge is used
// three times. An empty list is refused as well, and the earlier contents of the output must not
// survive a refusal.
TEST(TriangleStrips, StripifyRefusesAndLeavesTheOutputEmpty)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {"empty", {}},
        {"three on one edge", {0, 1, 2, 1, 0, 3, 0, 1, 4}},
        {"the same triangle three times", {0, 1, 2, 0, 1, 2, 0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> out = {1, 2, 3};
        EXPECT_FALSE(Stripify(c.list.data(), int(c.list.size()), out));
        EXPECT_TRUE(out.empty());
    }
}

// A grid with random diagonals and holes, shuffled, each triangle started at
// a random corner, and some triangles turned over (still manifold): the strip
// holds exactly the triangles with their winding.
TEST(TriangleStrips, RandomMeshesRoundTripWithTheirWinding)
{
    // The fixed seed lets a failing round be repeated; the trace names the round.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const uint32_t w = 3 + random() % 20, h = 3 + random() % 20;
        std::vector<uint32_t> list;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                // Each row has w + 1 vertices, one more than its cells. With w = 3, cell (1, 1)
                // has a = 5, b = 6, c = 9 and d = 10.
                const uint32_t a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
                Triangle t[2];
                // The cell is split along a-d or along b-c, and both splits wind their two
                // triangles the same way.
                if (random() % 2 == 0)
                {
                    t[0] = {a, b, d};
                    t[1] = {a, d, c};
                }
                else
                {
                    t[0] = {a, b, c};
                    t[1] = {b, d, c};
                }
                for (Triangle& tri : t)
                {
                    if (random() % 10 == 0)
                        continue; // a hole
                    // Exchanging two corners flips the winding but leaves the same three edges, so
                    // no edge gains a third triangle and Stripify still has to accept the mesh.
                    if (random() % 8 == 0)
                        std::swap(tri[1], tri[2]);
                    // A rotation moves the starting corner without touching the winding.
                    std::rotate(tri.begin(), tri.begin() + random() % 3, tri.end());
                    list.insert(list.end(), tri.begin(), tri.end());
                }
            }
        std::vector<Triangle> shuffled;
        for (size_t i = 0; i < list.size(); i += 3)
            shuffled.push_back({list[i], list[i + 1], list[i + 2]});
        // Whole triangles are shuffled, not single indices, so neighbours in the mesh are no
        // longer neighbours in the list.
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        list.clear();
        for (const Triangle& t : shuffled)
            list.insert(list.end(), t.begin(), t.end());

        bool ok = false;
        const std::vector<uint32_t> back = RoundTrip(list, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(SortedTriangles(back), SortedTriangles(list));
    }
}
