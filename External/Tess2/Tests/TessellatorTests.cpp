// The tessellator layer: convex output of bounded size under the odd
// winding rule, holes and cancelling overlaps, and refused input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "External/Tess2/Tessellator.h"

namespace
{
using Contour = std::vector<float>; // x, y pairs

// Holds figures measured while the tessellator is alive, not the vertices themselves. convex
// starts out true, so a run without elements still passes the convexity check.
struct Output
{
    bool ok = false;
    int elements = 0;
    int largest = 0;
    double area = 0.0;
    bool convex = true;
};

// Measures every polygon in place and deletes the tessellator last, because the element and vertex
// pointers are read throughout the loop. A failed run is reported through ok instead of being
// checked here, so tests can pass in bad input.
Output Tessellate(const std::vector<Contour>& contours, int polySize = 8)
{
    TESStesselator* tess = tessNewTess(nullptr);
    EXPECT_NE(tess, nullptr);
    for (const Contour& c : contours)
        tessAddContour(tess, 2, c.data(), 2 * sizeof(float), int(c.size() / 2));
    Output out;
    out.ok = tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, polySize, 2, nullptr) == 1;
    out.elements = tessGetElementCount(tess);
    const TESSindex* elements = tessGetElements(tess);
    const TESSreal* v = tessGetVertices(tess);
    for (int e = 0; e < out.elements; ++e)
    {
        std::vector<int> polygon;
        // Stops at the first unused slot, which relies on the used indices standing at the front
        // of the row.
        for (int k = 0; k < polySize && elements[e * polySize + k] != TESS_UNDEF; ++k)
            polygon.push_back(elements[e * polySize + k]);
        out.largest = std::max(out.largest, int(polygon.size()));
        double twice = 0.0;
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i)
        {
            const TESSreal* a = v + 2 * polygon[i];
            const TESSreal* b = v + 2 * polygon[(i + 1) % n];
            const TESSreal* c = v + 2 * polygon[(i + 2) % n];
            twice += double(a[0]) * b[1] - double(b[0]) * a[1];
            // Cross product of b - a and c - a, negative when the corner turns right. For (0, 0),
            // (2, 0), (2, 2) it is 2 * 2 - 0 * 2 = 4. A clockwise polygon therefore fails here
            // too, although its area would still count.
            if ((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(b[1]) - a[1]) * (double(c[0]) - a[0]) < -1e-9)
                out.convex = false;
        }
        // The absolute value is taken for each polygon, so pieces of opposite direction cannot
        // cancel each other in the sum.
        out.area += std::fabs(twice) * 0.5;
    }
    tessDeleteTess(tess);
    return out;
}

// Sine goes into x and cosine into y, so the points start at (0, radius) and run clockwise. Under
// the odd rule the direction makes no difference to what is filled.
Contour Circle(int sides, float radius)
{
    Contour c;
    for (int i = 0; i < sides; ++i)
    {
        const float a = 6.2831855f * float(i) / float(sides);
        c.push_back(radius * std::sin(a));
        c.push_back(radius * std::cos(a));
    }
    return c;
}
} // namespace

TEST(Tessellator, ConvexPiecesOfBoundedSizeUnderTheOddRule)
{
    const Contour square = {0, 0, 2, 0, 2, 2, 0, 2};
    const Contour clockwiseSquare = {0, 0, 0, 2, 2, 2, 2, 0};
    const Contour ell = {0, 0, 2, 0, 2, 1, 1, 1, 1, 2, 0, 2};
    const Contour inner = {0.5f, 0.5f, 1.5f, 0.5f, 1.5f, 1.5f, 0.5f, 1.5f};
    const struct
    {
        const char* name;
        std::vector<Contour> contours;
        // A range, since a shape can be cut up in more than one valid way. The L shape is not
        // convex, so it needs at least 2 pieces, and its 6 corners give at most 6 - 2 = 4
        // triangles. The 12-gon is exactly 2, for instance an octagon and a hexagon sharing a
        // diagonal: 8 + 6 - 2 = 12 corners.
        int minElements, maxElements;
        // The 12-gon of radius 1 has 12 / 2 * sin(30 degrees) = 3. Two identical squares wind
        // every inner point twice, which is even, so nothing remains.
        double area;
    } rows[] = {
        {"square", {square}, 1, 1, 4.0},
        {"clockwise square", {clockwiseSquare}, 1, 1, 4.0},
        {"L shape", {ell}, 2, 4, 3.0},
        {"12-gon", {Circle(12, 1.0f)}, 2, 2, 3.0},
        {"square with a hole", {square, inner}, 2, 8, 3.0},
        {"exact overlap", {square, square}, 0, 0, 0.0},
        {"no contour", {}, 0, 0, 0.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Output out = Tessellate(row.contours);
        EXPECT_TRUE(out.ok);
        EXPECT_GE(out.elements, row.minElements);
        EXPECT_LE(out.elements, row.maxElements);
        EXPECT_LE(out.largest, 8);
        EXPECT_TRUE(out.convex);
        EXPECT_NEAR(out.area, row.area, 1e-4);
    }
    // Smaller pieces when asked: a 12-gon in quadrilaterals at most.
    const Output quads = Tessellate({Circle(12, 1.0f)}, 4);
    EXPECT_LE(quads.largest, 4);
    // A 12-gon is 12 - 2 = 10 triangles and a quadrilateral covers at most two of them, hence no
    // fewer than 5 pieces.
    EXPECT_GE(quads.elements, 5);
}

TEST(Tessellator, NonFiniteInputFailsWithNoElements)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Output out = Tessellate({{0, 0, 1, 0, nan, 1}});
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.elements, 0);
    TESStesselator* tess = tessNewTess(nullptr);
    // No contour has been added, and an empty input succeeds with a valid size, so the refusal
    // comes from the polygon size of 2.
    EXPECT_EQ(tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, 2, 2, nullptr), 0);
    tessDeleteTess(tess);
}

// Every vertex of a long contour reaches GLU whole: a regular 200-gon
// comes back with its own area and only its own points.
TEST(Tessellator, LongContoursKeepEveryCoordinate)
{
    constexpr int kCorners = 200;
    Contour polygon;
    for (int i = 0; i < kCorners; ++i)
    {
        const double angle = 2.0 * M_PI * i / kCorners;
        polygon.push_back(float(10.0 * std::cos(angle)));
        polygon.push_back(float(10.0 * std::sin(angle)));
    }
    // The reference area is summed from the coordinates already rounded to float, not from the
    // formula for a regular polygon. Rounding of the input thus stays out of the comparison, and
    // the tolerance can be as tight as one millionth of the area.
    double area = 0.0;
    for (int i = 0; i < kCorners; ++i)
    {
        const int j = (i + 1) % kCorners;
        area += 0.5 * (double(polygon[2 * i]) * polygon[2 * j + 1] - double(polygon[2 * j]) * polygon[2 * i + 1]);
    }
    const Output out = Tessellate({polygon});
    ASSERT_TRUE(out.ok);
    EXPECT_NEAR(out.area, area, 1e-6 * area);
    EXPECT_TRUE(out.convex);

    // A second run, because Output does not keep the vertices that are compared below.
    TESStesselator* tess = tessNewTess(nullptr);
    tessAddContour(tess, 2, polygon.data(), 2 * sizeof(float), kCorners);
    ASSERT_EQ(tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, 8, 2, nullptr), 1);
    const TESSreal* v = tessGetVertices(tess);
    for (int i = 0; i < tessGetVertexCount(tess); ++i)
    {
        bool found = false;
        // Exact equality is right here: the contour does not cross itself, so no new point has to
        // be computed and each output vertex must be an input point bit for bit.
        for (int k = 0; k < kCorners && !found; ++k)
            found = v[2 * i] == polygon[2 * k] && v[2 * i + 1] == polygon[2 * k + 1];
        EXPECT_TRUE(found) << "output vertex " << i << " (" << v[2 * i] << ", " << v[2 * i + 1] << ") is no input point";
    }
    tessDeleteTess(tess);
}
