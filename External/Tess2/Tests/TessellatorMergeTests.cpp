/*
 * Runs hand-made contours through the tessellator and judges the result by its geometry instead of
 * by fixed index lists. Tessellate copies the vertices and the index table out before it deletes
 * the tessellator, and CheckedArea then walks those copies, tests each corner for a left turn and
 * adds up signed areas. The tests compare that area, or the number of polygons, with values that
 * follow from the small shapes below.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "External/Tess2/Tessellator.h"

namespace tess2_merge_tests
{
using Contour = std::vector<float>; // x, y pairs

// Owns copies of a run's results, so they stay usable once the tessellator is gone. The table has
// count * polySize entries and the vertices are x, y pairs, so vertex i starts at float 2 * i.
struct Output
{
    std::vector<float> vertices;
    std::vector<int> elements;
    int count = 0;
};

// Uses a fresh tessellator for each call. The checks are EXPECT because gtest's ASSERT macros need
// a function returning void. A caller with input the tessellator refuses cannot use this helper,
// since it demands a result of 1.
Output Tessellate(const std::vector<Contour>& contours, int rule, int polySize)
{
    TESStesselator* tess = tessNewTess(nullptr);
    EXPECT_NE(tess, nullptr);
    for (const Contour& c : contours)
        tessAddContour(tess, 2, c.data(), int(sizeof(float) * 2), int(c.size() / 2));
    Output out;
    EXPECT_EQ(tessTesselate(tess, rule, TESS_POLYGONS, polySize, 2, nullptr), 1);
    out.count = tessGetElementCount(tess);
    out.vertices.assign(tessGetVertices(tess), tessGetVertices(tess) + 2 * tessGetVertexCount(tess));
    out.elements.assign(tessGetElements(tess), tessGetElements(tess) + out.count * polySize);
    tessDeleteTess(tess);
    return out;
}

// Checks every polygon is convex and counter-clockwise; returns the total area.
double CheckedArea(const Output& out, int polySize)
{
    double total = 0;
    for (int e = 0; e < out.count; ++e)
    {
        std::vector<int> poly;
        // Unused slots are skipped wherever they stand in the row, so this reader does not depend
        // on them coming last.
        for (int k = 0; k < polySize; ++k)
            if (out.elements[size_t(e * polySize + k)] != TESS_UNDEF)
                poly.push_back(out.elements[size_t(e * polySize + k)]);
        EXPECT_GE(poly.size(), 3u);
        EXPECT_LE(int(poly.size()), polySize);
        const size_t n = poly.size();
        for (size_t i = 0; i < n; ++i)
        {
            const float* a = &out.vertices[size_t(poly[i]) * 2];
            const float* b = &out.vertices[size_t(poly[(i + 1) % n]) * 2];
            const float* c = &out.vertices[size_t(poly[(i + 2) % n]) * 2];
            // Cross product of two successive edges, positive for a left turn. For the corners (0,
            // 0), (4, 0), (4, 4) it is 4 * 4 - 0 * 0 = 16. A clockwise or dented polygon gives a
            // negative value; the small margin lets collinear points through.
            const double turn = double(b[0] - a[0]) * (c[1] - b[1]) - double(b[1] - a[1]) * (c[0] - b[0]);
            EXPECT_GE(turn, -1e-9) << "polygon " << e << " is not convex";
            // Shoelace term of the edge a to b. A 4 by 4 square from the origin adds 0 + 8 + 8 + 0
            // = 16. The sign is kept, so a clockwise polygon would lower the total.
            total += (double(a[0]) * b[1] - double(b[0]) * a[1]) * 0.5;
        }
    }
    return total;
}

const Contour kSquare = {0, 0, 4, 0, 4, 4, 0, 4};
// Runs against the direction of kSquare, so the windings inside it sum to 1 - 1 = 0 and the
// non-zero rule leaves the hole out just as the odd rule does: 16 - 4 = 12.
const Contour kHoleClockwise = {1, 1, 1, 3, 3, 3, 3, 1};
// Shares the 2 by 2 corner from (2, 2) to (4, 4) with kSquare. The union is 16 + 16 - 4 = 28;
// under the odd rule the shared part, wound twice, drops out as well and 24 remains.
const Contour kShifted = {2, 2, 6, 2, 6, 6, 2, 6};
const Contour kLShape = {0, 0, 3, 0, 3, 1, 1, 1, 1, 3, 0, 3};
// The lobes are wound in opposite directions, +1 on the left and -1 on the right, so both the odd
// and the non-zero rule keep them, each with an area of 1.
const Contour kBowtie = {0, 0, 2, 2, 2, 0, 0, 2}; // crosses itself at (1, 1)
const Contour kPentagon = {0, 0, 2, 0, 3, 1.5f, 1, 3, -1, 1.5f};

TEST(Tess2TessellatorMerge, CoversTheWindingRuleAreaWithConvexPolygons)
{
    struct Case
    {
        const char* name;
        std::vector<Contour> contours;
        int rule;
        int polySize;
        double area;
    } cases[] = {
        {"square, triangles", {kSquare}, TESS_WINDING_NONZERO, 3, 16},
        {"square, quads", {kSquare}, TESS_WINDING_NONZERO, 4, 16},
        {"L shape, hexagons", {kLShape}, TESS_WINDING_NONZERO, 6, 5},
        {"pentagon, octagons", {kPentagon}, TESS_WINDING_ODD, 8, 7.5},
        {"square with clockwise hole, non-zero", {kSquare, kHoleClockwise}, TESS_WINDING_NONZERO, 3, 12},
        {"square with clockwise hole, odd", {kSquare, kHoleClockwise}, TESS_WINDING_ODD, 8, 12},
        {"overlapping squares, non-zero: the union", {kSquare, kShifted}, TESS_WINDING_NONZERO, 3, 28},
        {"overlapping squares, odd: the overlap is out", {kSquare, kShifted}, TESS_WINDING_ODD, 3, 24},
        {"bow tie, odd: both lobes", {kBowtie}, TESS_WINDING_ODD, 3, 2},
        {"bow tie, non-zero: both lobes", {kBowtie}, TESS_WINDING_NONZERO, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Output out = Tessellate(c.contours, c.rule, c.polySize);
        EXPECT_GT(out.count, 0);
        EXPECT_NEAR(CheckedArea(out, c.polySize), c.area, 1e-5);
    }
}

TEST(Tess2TessellatorMerge, MergesTrianglesUpToThePolygonSize)
{
    // A convex pentagon fits one polygon of 5 or more, never of 4.
    EXPECT_EQ(Tessellate({kPentagon}, TESS_WINDING_NONZERO, 5).count, 1);
    // Five corners triangulate into 5 - 2 = 3 triangles. With four vertices allowed, one pair
    // merges into a quadrilateral and a triangle is left, which makes 2.
    EXPECT_EQ(Tessellate({kPentagon}, TESS_WINDING_NONZERO, 3).count, 3);
    EXPECT_EQ(Tessellate({kPentagon}, TESS_WINDING_NONZERO, 4).count, 2);
}

TEST(Tess2TessellatorMerge, SameInputGivesSameOutput)
{
    // The hole and the shifted square cross each other, so the comparison also covers vertices
    // computed at crossings. Floats are compared exactly on purpose: equal input has to give equal
    // bits and the same order.
    const std::vector<Contour> input = {kSquare, kHoleClockwise, kShifted};
    const Output first = Tessellate(input, TESS_WINDING_ODD, 6);
    for (int run = 0; run < 3; ++run)
    {
        const Output again = Tessellate(input, TESS_WINDING_ODD, 6);
        EXPECT_EQ(again.count, first.count);
        EXPECT_EQ(again.elements, first.elements);
        EXPECT_EQ(again.vertices, first.vertices);
    }
}

TEST(Tess2TessellatorMerge, DegenerateInputGivesNoPolygons)
{
    const std::vector<Contour> cases[] = {
        {},                               // nothing added
        {{0, 0, 1, 1, 2, 2, 3, 3}},       // collinear
        {{5, 5}},                         // a single point
        {{0, 0, 1, 0}},                   // a segment
        {{0, 0, 1, 0, 1, 1, 1, 0, 0, 0}}, // a spike folded onto itself
    };
    for (const std::vector<Contour>& c : cases)
    {
        // Tessellate also expects a return value of 1, so input without area counts as a success
        // with an empty result, not as a refusal.
        const Output out = Tessellate(c, TESS_WINDING_NONZERO, 3);
        EXPECT_EQ(out.count, 0);
    }
}

TEST(Tess2TessellatorMerge, RefusesPolygonsOfFewerThanThreeVertices)
{
    TESStesselator* tess = tessNewTess(nullptr);
    // The contour itself is valid, which leaves the polygon size of 2 as the reason for the
    // refusal. The stride of 8 is two 4-byte floats.
    tessAddContour(tess, 2, kSquare.data(), 8, 4);
    EXPECT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 2, 2, nullptr), 0);
    EXPECT_EQ(tessGetElementCount(tess), 0);
    tessDeleteTess(tess);
}

TEST(Tess2TessellatorMerge, ReadsContoursWithAStride)
{
    // 3 floats per point, the third ignored.
    const float strided[] = {0, 0, 9, 2, 0, 9, 2, 2, 9, 0, 2, 9};
    TESStesselator* tess = tessNewTess(nullptr);
    // The stride spans three floats while the size stays 2, so the 9s are stepped over. Read that
    // way the points form a 2 by 2 square of area 4; any other step would mix the 9s into the
    // coordinates.
    tessAddContour(tess, 2, strided, int(sizeof(float) * 3), 4);
    ASSERT_EQ(tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr), 1);
    Output out;
    out.count = tessGetElementCount(tess);
    out.vertices.assign(tessGetVertices(tess), tessGetVertices(tess) + 2 * tessGetVertexCount(tess));
    out.elements.assign(tessGetElements(tess), tessGetElements(tess) + out.count * 3);
    EXPECT_EQ(tessGetVertexCount(tess), 4);
    tessDeleteTess(tess);
    EXPECT_NEAR(CheckedArea(out, 3), 4.0, 1e-5);
}

} // namespace tess2_merge_tests
