/*
 * Checks Polygon2D as a list of point paths: its starting square, which indices SetPath takes, how
 * the counts follow edits, and the bytes it stores. Each test builds its own polygon, so no state
 * passes between them. Edits are judged through the getters and the captured log, while the stored
 * form is written in both byte orders and read back two ways against the source.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Shoelace formula: half the sum of the cross products of neighbouring points, with the modulo
// closing the last edge. Counter-clockwise paths are positive with y up; the default square gives
// four terms of -2, so -4. An empty path gives 0.
float SignedArea(const Polygon2D::Path& path)
{
    float area = 0;
    for (size_t i = 0; i < path.size(); ++i)
        area += path[i].x * path[(i + 1) % path.size()].y - path[(i + 1) % path.size()].x * path[i].y;
    return area * 0.5f;
}
} // namespace

TEST(Polygon2D, NewPolygonIsTheClockwiseSquare)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1);
    const Polygon2D::Path expected = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    EXPECT_EQ(polygon.GetPath(0), expected);
    EXPECT_LT(SignedArea(polygon.GetPath(0)), 0.0f);
}

TEST(Polygon2D, EditingPaths)
{
    const Polygon2D::Path triangle = {{0, 0}, {1, 0}, {0, 1}};
    struct Case
    {
        const char* name;
        int startPaths;
        int index;
        bool accepted;
    } cases[] = {
        {"index 0 on an empty polygon creates the path", 0, 0, true},
        {"index 1 on an empty polygon", 0, 1, false},
        {"last existing index", 3, 2, true},
        {"index at the count", 3, 3, false},
        {"negative index", 3, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Polygon2D polygon;
        polygon.SetPathCount(c.startPaths);
        LogCapture log;
        polygon.SetPath(c.index, triangle);
        if (c.accepted)
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(polygon.GetPath(c.index), triangle);
            // Setting index 0 on an empty polygon adds the path, so 0 becomes 1; with three paths
            // the count stays 3.
            EXPECT_EQ(polygon.GetPathCount(), std::max(c.startPaths, 1));
        }
        else
        {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{"Failed setting path. Index is out of bounds."});
            EXPECT_EQ(polygon.GetPathCount(), c.startPaths);
        }
    }
}

TEST(Polygon2D, PathCountAndTotalPointCount)
{
    Polygon2D polygon;
    polygon.SetPathCount(0);
    EXPECT_EQ(polygon.GetPathCount(), 0);
    EXPECT_EQ(polygon.GetTotalPointCount(), 0);
    polygon.SetPathCount(3);
    polygon.SetPath(0, {{0, 0}, {1, 0}, {0, 1}});
    polygon.SetPath(2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 0}});
    // 3 points in path 0, none in path 1, which was never set, and 5 in path 2.
    EXPECT_EQ(polygon.GetTotalPointCount(), 8);
    // Growing keeps the existing points, shrinking drops the trailing paths.
    polygon.SetPathCount(4);
    EXPECT_EQ(polygon.GetTotalPointCount(), 8);
    polygon.SetPathCount(1);
    EXPECT_EQ(polygon.GetTotalPointCount(), 3);
    const Vector2f points[] = {{5, 5}, {6, 5}};
    polygon.SetPoints(points, 2);
    EXPECT_EQ(polygon.GetPathCount(), 1);
    // The two points replace the three of path 0 instead of joining them, or the total would be 5.
    EXPECT_EQ(polygon.GetTotalPointCount(), 2);
    polygon.Offset(Vector2f(0.5f, 0));
    EXPECT_EQ(polygon.GetPath(0)[1], Vector2f(6.5f, 5));
}

TEST(Polygon2D, StoredFormInBothByteOrdersAndThroughTheTypeTree)
{
    Polygon2D source;
    source.SetPathCount(3);
    source.SetPath(0, {{1, 2}, {3, 4}, {5, 6}});
    source.SetPath(2, {{-1, -2}});
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        SerializedFixture fixture;
        // The empty middle path still stores its count: 4 + 28 + 4 + 12 = 48 bytes.
        MakeFixture(source, fixture, swap);
        // Path count, then per path a count and two floats a point.
        EXPECT_EQ(fixture.data.size(), 4u + (4 + 24) + 4 + (4 + 8));
        Polygon2D streamed;
        ReadFromBytes(streamed, fixture.data, swap);
        Polygon2D safe;
        SafeReadFixture(safe, fixture);
        for (const Polygon2D* read : {&streamed, &safe})
        {
            ASSERT_EQ(read->GetPathCount(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(read->GetPath(i), source.GetPath(i));
        }
    }
    TypeTree tree;
    GenerateTypeTree(source, tree);
    EXPECT_STREQ(tree.Root().Type(), "Polygon2D");
}
