/*
 * Checks the ribbon that BuildLineStrip makes from a list of points: positions, uv, colours and
 * bounding box. Build returns two vertices per point, so point i owns entries 2i and 2i + 1.
 * Expected sides and blends come from Side and BlendByHand, which do the arithmetic apart from the
 * code under test. The stored colour order depends on the global gGraphicsCaps, so every test
 * holds a SwizzleScope before it calls Build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Renderers/LineBuilder.h"

namespace linebuildertests
{
// Restores the device's colour order after a test that changes it.
struct SwizzleScope
{
    // The initialiser list reads the old flag before the body overwrites it; otherwise the
    // destructor would restore the new value.
    explicit SwizzleScope(bool swizzle) : saved(gGraphicsCaps.needsToSwizzleVertexColors)
    {
        gGraphicsCaps.needsToSwizzleVertexColors = swizzle;
    }
    ~SwizzleScope() { gGraphicsCaps.needsToSwizzleVertexColors = saved; }
    bool saved;
};

// params is a copy, so the pointers set here do not reach the caller's. out gets its full size
// first, as the builder writes through a raw pointer and cannot grow it.
std::vector<LineStripVertex> Build(LineParameters params, const std::vector<Vector3f>& points, MinMaxAABB* box = nullptr)
{
    std::vector<LineStripVertex> out(points.size() * 2);
    params.outVertices = out.data();
    params.outAABB = box;
    BuildLineStrip(params, points.data(), int(points.size()));
    return out;
}

// The side vector as the strip defines it, computed here independently.
Vector2f Side(const Vector3f& p, const Vector3f& d, float h)
{
    // The eye is at the origin, so p is also the view ray and the product is at right angles to
    // both ray and segment. For p = (0, 0, 10) and d = (-4, 0, 0) it is (0, -40, 0), giving the
    // side (0, -h).
    const Vector3f c = Cross(p, d);
    const float l = std::sqrt(c.x * c.x + c.y * c.y);
    return l > 0 ? Vector2f(c.x / l * h, c.y / l * h) : Vector2f(0, 0);
}

TEST(LineStrip, GeometryOfTwoAndThreePointLines)
{
    SwizzleScope order(false);
    Matrix4x4f view = Matrix4x4f::identity;
    // Without this offset the first row's points would lie at the eye or in line with it, their
    // sides would be zero and the half width check below would fail.
    view.Get(2, 3) = 10.0f; // points sit 10 units in front of the eye
    struct Row
    {
        const char* name;
        std::vector<Vector3f> points;
        float startWidth, endWidth;
    };
    const Row rows[] = {
        {"two points, widths 1 to 3", {Vector3f(0, 0, 0), Vector3f(4, 0, 0)}, 1.0f, 3.0f},
        {"three points with a bend", {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(2, 3, 1)}, 2.0f, 2.0f},
        {"four points, narrowing", {Vector3f(-1, -1, 0), Vector3f(0, 1, 2), Vector3f(3, 1, 0), Vector3f(3, -2, 1)}, 4.0f, 0.5f},
    };
    for (const Row& row : rows)
    {
        LineParameters params;
        params.cameraTransform = view;
        params.startWidth = row.startWidth;
        params.endWidth = row.endWidth;
        MinMaxAABB box;
        const std::vector<LineStripVertex> out = Build(params, row.points, &box);
        const int n = int(row.points.size());
        MinMaxAABB expectedBox;
        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE(std::string(row.name) + " point " + std::to_string(i));
            const Vector3f p = view.MultiplyPoint3(row.points[i]);
            // The last point reuses the segment before it.
            const int a = i < n - 1 ? i : n - 2;
            // The direction runs from the next point back to this one. Reversing it flips the sign
            // of the side and would swap first and second.
            const Vector3f d = view.MultiplyPoint3(row.points[a]) - view.MultiplyPoint3(row.points[a + 1]);
            const float t = float(i) / float(n - 1);
            // In the first row h is 0.5 at t = 0 and 1.5 at t = 1.
            const float h = (row.startWidth * (1 - t) + row.endWidth * t) * 0.5f;
            const Vector2f s = Side(p, d, h);
            const LineStripVertex& first = out[2 * i];
            const LineStripVertex& second = out[2 * i + 1];
            EXPECT_NEAR(first.position.x, p.x - s.x, 1e-5f);
            EXPECT_NEAR(first.position.y, p.y - s.y, 1e-5f);
            EXPECT_EQ(first.position.z, p.z);
            EXPECT_NEAR(second.position.x, p.x + s.x, 1e-5f);
            EXPECT_NEAR(second.position.y, p.y + s.y, 1e-5f);
            EXPECT_EQ(second.position.z, p.z);
            // The half width is the distance of either vertex from the point
            // whenever the segment is not along the view ray.
            EXPECT_NEAR(std::hypot(second.position.x - p.x, second.position.y - p.y), h, 1e-5f);
            EXPECT_EQ(first.uv, Vector2f(t, 1.0f));
            EXPECT_EQ(second.uv, Vector2f(t, 0.0f));
            // The box is gathered from the untransformed points, so it must hold neither the view
            // offset nor the line's width.
            expectedBox.Encapsulate(row.points[i]);
        }
        EXPECT_EQ(box, expectedBox) << row.name;
    }
}

TEST(LineStrip, TwoPointLineHalfWidthsAreHalfTheEndWidths)
{
    SwizzleScope order(false);
    LineParameters params;
    params.startWidth = 1.0f;
    params.endWidth = 3.0f;
    // Along x at depth 5: the sides are along y.
    const std::vector<LineStripVertex> out = Build(params, {Vector3f(0, 0, 5), Vector3f(2, 0, 5)});
    EXPECT_NEAR(std::fabs(out[0].position.y), 0.5f, 1e-6f);
    EXPECT_NEAR(std::fabs(out[2].position.y), 1.5f, 1e-6f);
    EXPECT_EQ(out[0].position.y, -out[1].position.y);
    EXPECT_EQ(out[0].uv.x, 0.0f);
    EXPECT_EQ(out[3].uv.x, 1.0f);
}

TEST(LineStrip, SegmentTowardTheCameraHasNoSide)
{
    // Starting from (9, 9) shows that the function writes zero itself rather than leaving the
    // argument untouched.
    Vector2f side(9, 9);
    CalculateStripSide(side, Vector3f(0, 0, 5), Vector3f(0, 0, -1), 2.0f);
    EXPECT_EQ(side, Vector2f(0, 0));
    CalculateStripSide(side, Vector3f(0, 0, 5), Vector3f(1, 0, 0), 2.0f);
    EXPECT_EQ(side, Vector2f(0, 2.0f)); // cross((0,0,5), (1,0,0)) = (0, 5, 0)

    SwizzleScope order(false);
    LineParameters params;
    // Both points on the eye's axis: every pair coincides.
    const std::vector<LineStripVertex> out = Build(params, {Vector3f(0, 0, 2), Vector3f(0, 0, 6)});
    EXPECT_EQ(out[0].position, out[1].position);
    EXPECT_EQ(out[2].position, out[3].position);
    EXPECT_EQ(out[2].position, Vector3f(0, 0, 6));
}

// weight is 0 to 255 but the shift divides by 256, so a rising channel stops short of b: 0 to 255
// at weight 255 gives 65025 >> 8 = 254. A falling one has a negative product, which an arithmetic
// shift rounds down: 255 to 0 at weight 128 adds -128 and leaves 127.
ColorRGBA32 BlendByHand(const ColorRGBA32& a, const ColorRGBA32& b, int weight)
{
    ColorRGBA32 out;
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t(int(a[c]) + ((int(b[c]) - int(a[c])) * weight >> 8));
    return out;
}

TEST(LineStrip, ColourTableBlendsInFixedPoint)
{
    const ColorRGBA32 table[5] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 200), ColorRGBA32(10, 20, 250, 0),
                                  ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255)};
    const float ts[] = {0.0f, 0.1f, 0.25f, 0.3f, 0.5f, 0.77f, 0.99f, 1.0f};
    for (float t : ts)
    {
        // 262143 is 4 * 65536 - 1, so t = 1 gives index 3 and the lookup at index + 1 stays inside
        // the five entries. The upper bits pick the segment and the next eight are the weight: t =
        // 0.3 gives f = 78643, index 1, weight 51.
        const int f = int(t * 262143.0f + 0.5f);
        const ColorRGBA32 expected = BlendByHand(table[f >> 16], table[(f >> 16) + 1], (f & 0xFFFF) >> 8);
        EXPECT_EQ(EvaluateLineGradient(table, t), expected) << t;
    }
    EXPECT_EQ(EvaluateLineGradient(table, 0.25f), table[1]);
    // t = 1: index 3, weight 255 — the fifth colour is only approached.
    EXPECT_EQ(EvaluateLineGradient(table, 1.0f), BlendByHand(table[3], table[4], 255));
    EXPECT_EQ(EvaluateLineGradient(table, 1.0f), ColorRGBA32(254, 254, 254, 254));

    // Through the builder: five points land on t = 0, 0.25, … 1.
    SwizzleScope order(false);
    LineParameters params;
    params.gradient = table;
    const std::vector<LineStripVertex> out =
        Build(params, {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(3, 0, 1), Vector3f(4, 0, 1)});
    EXPECT_EQ(out[2].color, table[1]);
    EXPECT_EQ(out[3].color, table[1]);
    EXPECT_EQ(out[8].color, ColorRGBA32(254, 254, 254, 254));
}

TEST(LineStrip, StartEndColoursAndDeviceByteOrder)
{
    struct Row
    {
        const char* name;
        ColorRGBA32 start, end;
        bool swizzle;
        int point; // of three
        ColorRGBA32 expected;
    };
    // The middle of 255 and 0 is 127.5 and is expected as 128, and the end colour is reached in
    // full, unlike with the table above. Swizzling makes red and blue trade places and leaves
    // alpha where it is.
    const Row rows[] = {
        {"white to clear, middle", ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0), false, 1, ColorRGBA32(128, 128, 128, 128)},
        {"white to clear, end", ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 0), false, 2, ColorRGBA32(0, 0, 0, 0)},
        {"red to blue, middle", ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), false, 1, ColorRGBA32(128, 0, 128, 255)},
        {"red start as BGRA", ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), true, 0, ColorRGBA32(0, 0, 255, 255)},
        {"red start as RGBA", ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), false, 0, ColorRGBA32(255, 0, 0, 255)},
        {"blue end as BGRA", ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 128), true, 2, ColorRGBA32(255, 0, 0, 128)},
    };
    for (const Row& row : rows)
    {
        SwizzleScope order(row.swizzle);
        LineParameters params;
        params.color1 = row.start;
        params.color2 = row.end;
        const std::vector<LineStripVertex> out = Build(params, {Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(2, 0, 1)});
        EXPECT_EQ(out[2 * row.point].color, row.expected) << row.name;
        EXPECT_EQ(out[2 * row.point + 1].color, row.expected) << row.name;
    }
}
} // namespace linebuildertests
