/*
 * Checks how an image's alpha becomes outlines and triangles: Generate traces paths from pixels,
 * Path::Reduce thins their points, Triangulate fills them, and GenerateSpriteOutlineFromPixels
 * works on a rectangle of a texture and fills the outputs it is given. Small synthetic masks give
 * shapes whose areas can be worked out by hand. Signed areas serve several checks: their sign
 * tells the winding, and their size tells whether the result still covers the input. Reduction is
 * also tested alone, on paths made from points without an image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Sprites/SpriteMeshGenerator.h"

namespace
{
using Pixels = std::vector<ColorRGBA32>;

// Builds a w by h image in row order, white throughout, with alpha 255 where the predicate holds
// and 0 elsewhere. Only alpha varies, so colour cannot influence a result.
Pixels Pattern(int w, int h, const std::function<bool(int, int)>& opaque)
{
    Pixels pixels(size_t(w) * size_t(h), ColorRGBA32(255, 255, 255, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (opaque(x, y))
                pixels[size_t(x) + size_t(y) * size_t(w)].a = 255;
    return pixels;
}

// Pixel (5, 5) of 11 by 11 leaves five clear pixels on each side, room for the outline to grow by
// the extrude.
Pixels SinglePixel()
{
    return Pattern(11, 11, [](int x, int y) { return x == 5 && y == 5; });
}

// A 40 x 40 ring: opaque between radius 8 and 18 around the centre.
Pixels Ring(float inner)
{
    return Pattern(40, 40, [inner](int x, int y) {
        // Measures from pixel centres: columns 19 and 20 lie at -0.5 and 0.5 from the middle, so
        // the ring is symmetric.
        const float dx = float(x) + 0.5f - 20, dy = float(y) + 0.5f - 20;
        const float r = std::sqrt(dx * dx + dy * dy);
        return r >= inner && r <= 18;
    });
}

// Shoelace area over the generator's vertices, positive for counter-clockwise points with y up;
// the square (0,0), (4,0), (4,4), (0,4) gives 16.
float SignedArea(const std::vector<SpriteMeshGenerator::Vertex>& points)
{
    float area = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        area += (a.x * b.y - b.x * a.y) * 0.5f;
    }
    return area;
}

float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

// Fills savedPoints, the input of Reduce, and leaves points for it to write. The bounds of 0 to
// 100 contain the shapes of the reduction tests, so clipping to them changes nothing there; the
// clipping test narrows them itself.
SpriteMeshGenerator::Path MakePath(const std::vector<Vector2f>& points, int kind = '+')
{
    SpriteMeshGenerator::Path path;
    for (const Vector2f& p : points)
    {
        SpriteMeshGenerator::Vertex v;
        v.x = p.x;
        v.y = p.y;
        path.savedPoints.push_back(v);
    }
    path.kind = kind;
    path.minX = path.minY = 0;
    path.maxX = path.maxY = 100;
    return path;
}
} // namespace

TEST(SpriteMeshGenerator, ExtrudeGrowsASinglePixelIntoTheOctagonOfArea7)
{
    const Pixels pixels = SinglePixel();
    SpriteMeshGenerator generator;
    generator.Generate(pixels.data(), 11, 11, 0.0f, 0, true, 1, 1.0f);
    ASSERT_EQ(generator.GetPaths().size(), 1u);
    EXPECT_EQ(generator.GetPaths()[0].kind, '+');
    // Grown by one pixel the square is 3 by 3 with its four corners cut: 9 - 4 * 0.5 = 7.
    EXPECT_FLOAT_EQ(generator.GetPaths()[0].area, 7.0f);
    EXPECT_GT(SignedArea(generator.GetPaths()[0].points), 0.0f);
}

TEST(SpriteMeshGenerator, TracesOutlinesAndHoles)
{
    struct Case
    {
        const char* name;
        float inner;
        float detail; // generator terms
        bool holes;
        std::vector<int> kinds;
    } cases[] = {
        {"explicit detail, holes on", 8, 0.5f, true, {'+', '-'}},
        {"explicit detail, holes off", 8, 0.5f, false, {'+'}},
        // Automatic detail keeps a hole only when it covers a quarter of the region.
        {"automatic, small hole dropped", 4, -1, true, {'+'}},
        {"automatic, large hole kept", 15, -1, true, {'+', '-'}},
    };
    // The hole's share of the disc is (inner / 18) squared: about 5% at radius 4 and 69% at 15, on
    // either side of a quarter. At radius 8 it is about 20%, and explicit detail still keeps it
    // unless holes are off.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Pixels pixels = Ring(c.inner);
        SpriteMeshGenerator generator;
        generator.Generate(pixels.data(), 40, 40, c.detail, 0, c.holes, 1, 1.0f);
        // Asserted, as the loop below indexes both lists by the same i.
        ASSERT_EQ(generator.GetPaths().size(), c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i)
        {
            const auto& path = generator.GetPaths()[i];
            EXPECT_EQ(path.kind, c.kinds[i]);
            // Outlines counter-clockwise, holes clockwise.
            if (path.kind == '+')
                EXPECT_GT(SignedArea(path.points), 0.0f);
            else
                EXPECT_LT(SignedArea(path.points), 0.0f);
        }
    }
}

// Covered means alpha above the tolerance: at 255 even a fully opaque pixel does not count, and at
// 0 a clear one does not. GetMeshRect then answers false.
TEST(SpriteMeshGenerator, NothingCoveredGivesNoPaths)
{
    struct Case
    {
        const char* name;
        Pixels pixels;
        uint8_t tolerance;
        uint32_t extrude;
    } cases[] = {
        {"tolerance 255", SinglePixel(), 255, 1},
        {"fully clear", Pattern(11, 11, [](int, int) { return false; }), 0, 1},
        // An empty region stays empty whatever the extrude.
        {"fully clear, extrude 32", Pattern(11, 11, [](int, int) { return false; }), 0, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMeshGenerator generator;
        generator.Generate(c.pixels.data(), 11, 11, 0.0f, c.tolerance, true, c.extrude, 1.0f);
        EXPECT_TRUE(generator.GetPaths().empty());
        Rectf rect(7, 7, 7, 7);
        EXPECT_FALSE(generator.GetMeshRect(rect));
    }
}

TEST(SpriteMeshGenerator, ReductionKeepsFourPointsAndCollapsesAtLeastOnce)
{
    // The notch at (2, 3) dips one unit below the top edge; the crown has three such dips. The
    // detail passed to Reduce runs from 0, the least reduction, to 1, the most.
    const std::vector<Vector2f> square = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    const std::vector<Vector2f> notched = {{0, 0}, {4, 0}, {4, 4}, {2, 3}, {0, 4}};
    const std::vector<Vector2f> crown = {{0, 0}, {6, 0}, {6, 4}, {5, 3}, {4, 4}, {3, 3}, {2, 4}, {1, 3}, {0, 4}};
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        float detail; // generator terms
        size_t fewest, most;
    } cases[] = {
        {"four points, most reduction", square, 1.0f, 4, 4},
        {"four points, least reduction", square, 0.0f, 4, 4},
        {"five points, least reduction", notched, 0.0f, 4, 4},
        {"five points, most reduction", notched, 1.0f, 4, 4},
        {"nine points, least reduction: one collapse", crown, 0.0f, 8, 8},
        // The notches go; which corners follow depends on the costs left from earlier passes.
        {"nine points, most reduction", crown, 1.0f, 4, 6},
        {"detail above 1 is clamped", crown, 7.0f, 4, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMeshGenerator::Path path = MakePath(c.points);
        // Reduce reads savedPoints and writes points, so the two can be compared afterwards.
        path.Reduce(c.detail);
        EXPECT_GE(path.points.size(), c.fewest);
        EXPECT_LE(path.points.size(), c.most);
        // Every removal adds area: the reduced outline still covers the input.
        EXPECT_GE(SignedArea(path.points), SignedArea(path.savedPoints) - 1e-4f);
    }
}

TEST(SpriteMeshGenerator, NotchCollapseRemovesTheNotch)
{
    SpriteMeshGenerator::Path path = MakePath({{0, 0}, {4, 0}, {4, 4}, {2, 3}, {0, 4}});
    // Filling the notch adds the triangle (4,4), (2,3), (0,4) of area 2, taking 14 to the square's
    // 16. The point count would also be 4 if a corner had gone, hence the look for the notch
    // itself.
    path.Reduce(0.0f);
    ASSERT_EQ(path.points.size(), 4u);
    for (const auto& v : path.points)
        EXPECT_FALSE(v.x == 2 && v.y == 3);
}

// All four corners start outside the 0 to 4 bounds, and four points are not reduced further, so
// clipping alone decides the result. An outline must end with each vertex inside; a hole must keep
// each one outside.
TEST(SpriteMeshGenerator, OutlinesAreClippedToTheirBoundsAndHolesAreNot)
{
    for (int kind : {'+', '-'})
    {
        SpriteMeshGenerator::Path path = MakePath({{-2, -2}, {6, -2}, {6, 6}, {-2, 6}}, kind);
        path.minX = path.minY = 0;
        path.maxX = path.maxY = 4;
        path.Reduce(0.0f);
        for (const auto& v : path.points)
        {
            const bool insideBounds = v.x >= 0 && v.x <= 4 && v.y >= 0 && v.y <= 4;
            EXPECT_EQ(insideBounds, kind == '+') << "(" << v.x << ", " << v.y << ")";
        }
    }
}

TEST(SpriteMeshGenerator, TriangulationSharesVerticesAndCoversTheOutline)
{
    const Pixels pixels = Pattern(64, 64, [](int, int) { return true; });
    SpriteMeshGenerator generator;
    generator.Generate(pixels.data(), 64, 64, -1.0f, 0, true, 1, 1.0f);
    ASSERT_EQ(generator.GetPaths().size(), 1u);
    std::vector<Vector2f> points;
    std::vector<int> indices;
    generator.Triangulate(points, indices);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.size() % 3, 0u);
    // Compares each pair once: a repeated position would mean that triangles do not share their
    // vertex.
    for (size_t i = 0; i < points.size(); ++i)
        for (size_t k = i + 1; k < points.size(); ++k)
            EXPECT_FALSE(points[i] == points[k]) << "vertex " << k << " repeats " << i;
    std::vector<Vector2f> outline = generator.GetPath(0);
    float outlineArea = 0, meshArea = 0;
    for (size_t i = 0; i < outline.size(); ++i)
        outlineArea += Cross(outline[i], outline[(i + 1) % outline.size()]) * 0.5f;
    // Signed triangle areas add up to the outline's area when the triangles neither leave gaps nor
    // overlap; one wound the other way would subtract.
    for (size_t t = 0; t < indices.size(); t += 3)
    {
        const Vector2f a = points[size_t(indices[t])], b = points[size_t(indices[t + 1])], c = points[size_t(indices[t + 2])];
        meshArea += Cross(b - a, c - a) * 0.5f;
    }
    EXPECT_NEAR(meshArea, outlineArea, 1e-3f);
    EXPECT_GE(outlineArea, 64.0f * 64.0f);
}

TEST(SpriteMeshGenerator, GenerateSpriteOutlineFromPixelsRegionAndOutputs)
{
    const Pixels texture = Pattern(16, 16, [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12; });
    struct Case
    {
        const char* name;
        Rectf rect;
        bool accepted;
    } cases[] = {
        {"inside", Rectf(0, 0, 16, 16), true},
        {"half texel start reads from column and row 0", Rectf(0.5f, 0.5f, 10, 10), true},
        {"one texel past the right edge: clipped", Rectf(1, 0, 16, 16), true},
        {"one texel past the top edge: clipped", Rectf(0, 1, 16, 16), true},
        {"two texels past: refused", Rectf(2, 0, 16, 16), false},
        {"negative x: refused", Rectf(-1, 0, 8, 8), false},
        {"NaN: refused", Rectf(NAN, 0, 8, 8), false},
    };
    // The rectangle may pass the 16-texel texture by one texel and is clipped: 1 + 16 = 17 is
    // accepted, 2 + 16 = 18 refused. The outputs start with marker values, so a refusal can be
    // seen to leave the mesh rect and the vertices alone.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector2f> vertices = {{9, 9}};
        std::vector<uint16_t> indices = {7};
        Rectf meshRect(-5, -5, -5, -5);
        float uv[4] = {-1, -1, -1, -1};
        Polygon2D paths;
        SpriteOutlineOutputs outputs;
        outputs.paths = &paths;
        outputs.meshVertices = &vertices;
        outputs.meshIndices = &indices;
        outputs.meshRect = &meshRect;
        outputs.uvTransform = uv;
        EXPECT_EQ(GenerateSpriteOutlineFromPixels(texture.data(), 16, 16, 100, c.rect, Vector2f(0, 0), -1, 0, true, 0, outputs),
                  c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(meshRect.x, -5.0f);
            EXPECT_EQ(vertices.size(), 1u);
            continue;
        }
        EXPECT_EQ(paths.GetPathCount(), 1);
        EXPECT_GE(vertices.size(), 3u);
        EXPECT_EQ(indices.size() % 3, 0u);
        // The 100 passed in comes back as the first uv value.
        EXPECT_EQ(uv[0], 100.0f);
        for (uint16_t index : indices)
            EXPECT_LT(index, vertices.size());
        // Stored reversed: the tessellator's counter-clockwise triangles become clockwise.
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
            EXPECT_LT(Cross(vertices[indices[t + 1]] - vertices[indices[t]], vertices[indices[t + 2]] - vertices[indices[t]]), 0.0f);
    }
}

// Success without a mesh: the call returns true and the seeded vertex and indices stay. The rect
// spans 0.5 to 10.5, which touches texels 0 to 10, so it widens to start 0 and size 11.
TEST(SpriteMeshGenerator, EmptyRegionKeepsTheMeshAndGivesTheWholeRect)
{
    const Pixels texture = Pattern(16, 16, [](int, int) { return false; });
    std::vector<Vector2f> vertices = {{1, 2}};
    std::vector<uint16_t> indices = {0, 0, 0};
    Rectf meshRect;
    SpriteOutlineOutputs outputs;
    outputs.meshVertices = &vertices;
    outputs.meshIndices = &indices;
    outputs.meshRect = &meshRect;
    EXPECT_TRUE(
        GenerateSpriteOutlineFromPixels(texture.data(), 16, 16, 100, Rectf(0.5f, 0.5f, 10, 10), Vector2f(0, 0), -1, 0, true, 1, outputs));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices.size(), 3u);
    EXPECT_EQ(meshRect.x, 0.0f);
    EXPECT_EQ(meshRect.y, 0.0f);
    EXPECT_EQ(meshRect.width, 11.0f);
    EXPECT_EQ(meshRect.height, 11.0f);
}

// A 40 x 40 mask from the fuzzer, whose long outline crashed the
// tessellator when a vertex's coordinates were not handed over whole.
TEST(SpriteMeshGenerator, AFuzzedMaskTriangulatesWithinItsVertices)
{
    // The length 184 is given because the bytes contain zeros, at which a plain C string would
    // end. Below, the bytes repeat over 1,600 texels; 184 is 4 * 40 + 24, so each repeat starts 24
    // columns further along.
    const std::string alpha("\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe5\xe5\xe5\x00\x00\x00\x00\x00\x00\x00\xff"
                            "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x08\xe2\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                            184);
    std::vector<ColorRGBA32> texture(40 * 40);
    for (size_t i = 0; i < texture.size(); ++i)
        texture[i] = ColorRGBA32(255, 255, 255, uint8_t(alpha[i % alpha.size()]));
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    Rectf meshRect;
    float uv[4];
    Polygon2D paths;
    SpriteOutlineOutputs outputs;
    outputs.paths = &paths;
    outputs.meshVertices = &vertices;
    outputs.meshIndices = &indices;
    outputs.meshRect = &meshRect;
    outputs.uvTransform = uv;
    ASSERT_TRUE(GenerateSpriteOutlineFromPixels(texture.data(), 40, 40, 100, Rectf(0, 0, 40, 40), Vector2f(0, 0), -1, 0, true, 1, outputs));
    EXPECT_GT(indices.size(), 0u);
    EXPECT_EQ(indices.size() % 3, 0u);
    // An index at or past the vertex count would make a draw read beyond the vertices.
    for (uint16_t index : indices)
        EXPECT_LT(index, vertices.size());
}
