// PolygonCollider2D: the default pentagon and primitives, the decomposition
// of its paths into convex solver pieces under the odd winding rule (holes,
// cancelling overlaps), the paths it leaves out, dropped slivers and
// collapsed scales, stored polygons under both field names, and the reset
// beside a sprite renderer.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Solver/Collision/Shapes/b2PolygonShape.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
class PolygonCollider2DTest : public Physics2DWorldTest
{
protected:
    PolygonCollider2D& MakePolygon(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Velka::GameObject& go = MakeObject(name, position);
        VelkaStr error;
        auto* polygon = static_cast<PolygonCollider2D*>(AddComponentWithRequirements(go, CLASS_ID(PolygonCollider2D), nullptr, &error));
        EXPECT_NE(polygon, nullptr) << error;
        return *polygon;
    }
    // Sets the path count first, which makes room for every index and drops paths left from an
    // earlier call; an empty list leaves no path at all. Edits to the Polygon2D do not reach the
    // fixtures by themselves, so the rebuild comes last.
    static void SetPaths(PolygonCollider2D& polygon, const std::vector<Polygon2D::Path>& paths)
    {
        polygon.GetPolygon().SetPathCount(int(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
            polygon.GetPolygon().SetPath(int(i), paths[i]);
        polygon.RebuildAfterPathChange();
    }
    // Shoelace formula over the solver's vertices. The result is signed and positive for
    // counter-clockwise order, the winding the solver uses. For a unit square the cross products
    // are 0, 1, 1 and 0, and half their sum is 1.
    static float PieceArea(const b2Fixture* fixture)
    {
        const auto* shape = static_cast<const b2PolygonShape*>(fixture->GetShape());
        float twice = 0.0f;
        for (int i = 0; i < shape->m_count; ++i)
        {
            const b2Vec2& a = shape->m_vertices[i];
            // The remainder joins the last vertex to the first and so closes the outline.
            const b2Vec2& b = shape->m_vertices[(i + 1) % shape->m_count];
            twice += a.x * b.y - b.x * a.y;
        }
        return 0.5f * twice;
    }
    // Adds up the pieces without looking for overlaps, so the sum matches the outline's area only
    // if the pieces cover it exactly once.
    static float TotalArea(const PolygonCollider2D& polygon)
    {
        float area = 0.0f;
        for (const b2Fixture* fixture : polygon.GetFixtures())
            area += PieceArea(fixture);
        return area;
    }
};

class PolygonCollider2DStoredTest : public Physics2DStoredTest
{
protected:
    void SetUp() override
    {
        Physics2DStoredTest::SetUp();
        // The base fixture's set-up must come first, as this call adds the collider's classes to
        // the object model it has prepared. The test then loads objects of these classes from file
        // data.
        AddObjectModelClasses({&RegisterClass_Behaviour, &RegisterClass_Collider2D, &RegisterClass_PolygonCollider2D});
        PolygonCollider2D::InitializeClass();
    }
};

// Sprites and their renderers beside the 2D world, on a recording device.
class PolygonCollider2DSpriteTest : public PolygonCollider2DTest
{
protected:
    void SetUp() override
    {
        PolygonCollider2DTest::SetUp();
        // The caps are global, so they are saved before the test changes them and put back in
        // TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
    }
    // The sprite test creates textures, sprites and renderers by class ID, which works only for
    // registered classes.
    std::vector<ClassRegistration> ExtraClasses() const override
    {
        return {&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite, &RegisterClass_Renderer,
                &RegisterClass_SpriteRenderer};
    }
    void TearDown() override
    {
        // The order matters: the world's objects and the texture class go while the recording
        // device is still set, then the device is unhooked, and the caps are restored last.
        PolygonCollider2DTest::TearDown();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // A readable texture, opaque where the predicate says.
    template<class Opaque>
    static Texture2D* MakeTexture(int w, int h, Opaque opaque)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        // Pixels are stored row by row, so (x, y) is at x + y * w. The colour is the same
        // everywhere and only alpha follows the predicate, so nothing but alpha can shape an
        // outline.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(x + y * w)] = ColorRGBA32(200, 100, 50, opaque(x, y) ? 255 : 0);
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }

    GraphicsCaps m_SavedCaps;
    // The global device pointer refers to this member, so TearDown has to clear it before the
    // fixture is destroyed.
    RecordingGfxDevice m_Device;
};

// Corners run counter-clockwise from the lower left, the opposite way to RegularPolygon. The odd
// winding rule does not depend on direction, so a hole needs no reversed path.
Polygon2D::Path Square(float x0, float y0, float size)
{
    return {Vector2f(x0, y0), Vector2f(x0 + size, y0), Vector2f(x0 + size, y0 + size), Vector2f(x0, y0 + size)};
}
// Taking sine for x and cosine for y starts the outline at the top and runs it clockwise. Four
// sides of radius 1 give (0, 1), (1, 0), (0, -1) and (-1, 0), up to rounding.
Polygon2D::Path RegularPolygon(int sides, float radius)
{
    Polygon2D::Path path;
    for (int i = 0; i < sides; ++i)
    {
        const float a = 6.2831855f * float(i) / float(sides);
        path.emplace_back(radius * std::sin(a), radius * std::cos(a));
    }
    return path;
}
constexpr float kPolygonNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F(PolygonCollider2DTest, ANewColliderIsAClockwisePentagonOfOnePiece)
{
    PolygonCollider2D& polygon = MakePolygon("pentagon");
    ASSERT_EQ(polygon.GetPolygon().GetPathCount(), 1);
    const Polygon2D::Path& path = polygon.GetPolygon().GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0], Vector2f(0, 1));
    // Clockwise: the signed area is negative.
    float twice = 0.0f;
    // The same shoelace sum as in PieceArea, but over the path as the user sees it. The path is
    // clockwise here, while the solver's pieces are counter-clockwise.
    for (size_t i = 0; i < path.size(); ++i)
        twice += path[i].x * path[(i + 1) % 5].y - path[(i + 1) % 5].x * path[i].y;
    EXPECT_LT(twice, 0.0f);
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    EXPECT_EQ(polygon.GetErrorState(), 0);

    // Four sides at scale (1, 2): a diamond, built at once.
    polygon.CreatePrimitive(4, Vector2f(1, 2), Vector2f(0, 0), true);
    const Polygon2D::Path& diamond = polygon.GetPolygon().GetPath(0);
    const Vector2f expected[] = {Vector2f(0, 2), Vector2f(1, 0), Vector2f(0, -2), Vector2f(-1, 0)};
    ASSERT_EQ(diamond.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(diamond[size_t(i)].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(diamond[size_t(i)].y, expected[i].y, 1e-6f) << i;
    }
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    // The diamond's diagonals are 2 and 4 long, and half their product is 4.
    EXPECT_NEAR(TotalArea(polygon), 4.0f, 1e-4f);

    // Without renderer bounds a smart reset gives the default pentagon again.
    polygon.SmartReset();
    // The diamond had four points, so five show that the reset replaced the path.
    EXPECT_EQ(polygon.GetPolygon().GetPath(0).size(), 5u);
}

// A reset beside a sprite renderer takes the sprite's outline with its holes;
// without an outline (a clear or unreadable texture, no sprite) the
// renderer's bounds or the unit pentagon stand in.
TEST_F(PolygonCollider2DSpriteTest, SmartResetTakesTheSpriteOutlineElseTheBoundsElseThePentagon)
{
    // A pixel is opaque when its distance from (32, 32) is between 8 and 20. The ring therefore
    // stays clear of the texture's edges, and its middle is transparent, which gives the outline a
    // second path.
    Texture2D* ring = MakeTexture(64, 64, [](int x, int y) {
        const int dx = x - 32, dy = y - 32;
        return dx * dx + dy * dy <= 20 * 20 && dx * dx + dy * dy >= 8 * 8;
    });
    Texture2D* clear = MakeTexture(48, 24, [](int, int) { return false; });
    Texture2D* dropped = MakeTexture(16, 16, [](int, int) { return true; });
    dropped->Apply(false, true); // uploads and drops the pixels
    // Every sprite has a centred pivot and 100 pixels per unit, so its bounds lie around the
    // origin and 64 pixels measure 0.64 units.
    const auto make = [](Texture2D* texture, int w, int h) {
        return Sprite::Create(texture, Rectf(0, 0, float(w), float(h)), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    };
    Sprite* ringSprite = make(ring, 64, 64);
    Sprite* clearSprite = make(clear, 48, 24);
    Sprite* droppedSprite = make(dropped, 16, 16);
    ASSERT_TRUE(ringSprite != nullptr && clearSprite != nullptr && droppedSprite != nullptr);
    Polygon2D outline;
    // This outline is the reference for the ring's row. The points are compared exactly later, so
    // the collider's reset must generate its outline with settings that give the same result as
    // these.
    ringSprite->GenerateOutline(0.25f, 200, true, outline, 0);
    ASSERT_EQ(outline.GetPathCount(), 2);

    const struct
    {
        const char* name;
        Sprite* sprite;
        bool renderer;
        // An outline's paths, else one pentagon of this radius.
        int outlinePaths;
        // The fallback radius is the larger half extent of the renderer's bounds. The clear sprite
        // of 48 by 24 pixels measures 0.48 by 0.24 units, which gives 0.24, and the 16 by 16 one
        // gives 0.08. Without a sprite or a renderer the radius is 1.
        float radius;
        std::vector<std::string> errors;
    } rows[] = {
        {"a ring: its outline and its hole", ringSprite, true, 2, 0, {}},
        {"an all-clear sprite: the renderer's bounds", clearSprite, true, 0, 0.24f, {}},
        {"pixels gone: the renderer's bounds",
         droppedSprite,
         true,
         0,
         0.08f,
         {"Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?"}},
        {"a renderer without a sprite", nullptr, true, 0, 1.0f, {}},
        {"no renderer", nullptr, false, 0, 1.0f, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Velka::GameObject& go = MakeObject(row.name);
        // The renderer and its sprite are in place before the collider's reset, which looks for
        // them on the same object.
        if (row.renderer)
        {
            VelkaStr error;
            auto* renderer = static_cast<SpriteRenderer*>(AddComponentWithRequirements(go, CLASS_ID(SpriteRenderer), nullptr, &error));
            ASSERT_NE(renderer, nullptr) << error;
            renderer->SetSprite(PPtr<Sprite>(row.sprite));
        }
        VelkaStr error;
        auto* polygon = static_cast<PolygonCollider2D*>(AddComponentWithRequirements(go, CLASS_ID(PolygonCollider2D), nullptr, &error));
        ASSERT_NE(polygon, nullptr) << error;
        // Capturing starts after the components are added, so only the messages of SmartReset are
        // compared. An empty list in the row means that no error may be logged.
        LogCapture log;
        polygon->SmartReset();
        EXPECT_EQ(log.Messages(LogType_Error), row.errors);
        const Polygon2D& paths = polygon->GetPolygon();
        if (row.outlinePaths > 0)
        {
            ASSERT_EQ(paths.GetPathCount(), outline.GetPathCount());
            for (int i = 0; i < paths.GetPathCount(); ++i)
                EXPECT_EQ(paths.GetPath(i), outline.GetPath(i)) << i;
            // A row with an outline is done here; the checks below hold only for the single
            // fallback pentagon.
            continue;
        }
        ASSERT_EQ(paths.GetPathCount(), 1);
        const Polygon2D::Path& pentagon = paths.GetPath(0);
        ASSERT_EQ(pentagon.size(), 5u);
        EXPECT_NEAR(pentagon[0].x, 0.0f, 1e-6f);
        // The first point is the top one, so its height is the radius.
        EXPECT_NEAR(pentagon[0].y, row.radius, 1e-5f);
    }
}

TEST_F(PolygonCollider2DTest, PathsDecomposeIntoConvexPiecesAsATable)
{
    // A two by two square without its upper right unit square, so the area is 3. The inner corner
    // at (1, 1) is concave, which rules out a single convex piece.
    const Polygon2D::Path ell = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
    const Polygon2D::Path far = {Vector2f(0, 0), Vector2f(2e6f, 0), Vector2f(0, 1)};
    const Polygon2D::Path withNaN = {Vector2f(0, 0), Vector2f(kPolygonNaN, 0), Vector2f(0, 1)};
    const Polygon2D::Path twoPoints = {Vector2f(0, 0), Vector2f(1, 0)};
    // A triangle whose area is below the solver's epsilon, beside a square.
    const Polygon2D::Path sliver = {Vector2f(5, 0), Vector2f(6, 0), Vector2f(5.5f, 2e-7f)};
    const struct
    {
        const char* name;
        std::vector<Polygon2D::Path> paths;
        // How a concave outline is cut is up to the decomposition, so such rows give a range. The
        // 12-point outline needs exactly two pieces: a cut shares two points, and the 14 that
        // result fit into two pieces of at most 8.
        int minShapes, maxShapes;
        // In these rows 0 means that every piece was built, 1 that none was, and 2 that some were
        // dropped. A NaN or far path beside a square still gives 0, because it is left out before
        // the decomposition and does not count as a dropped piece.
        int errorState;
        // The area checks the winding rule: a hole of 4 in a square of 16 leaves 12, and two equal
        // squares cancel to 0. The regular 12-sided outline has 6 * sin(30 degrees) = 3. A first
        // path of only two points leaves nothing, although the hexagon after it is valid.
        float area;
    } rows[] = {
        {"L shape", {ell}, 2, 4, 0, 3.0f},
        {"12-point convex outline", {RegularPolygon(12, 1.0f)}, 2, 2, 0, 3.0f},
        {"square with a hole", {Square(0, 0, 4), Square(1, 1, 2)}, 2, 8, 0, 12.0f},
        {"exact overlap", {Square(0, 0, 1), Square(0, 0, 1)}, 0, 0, 1, 0.0f},
        {"NaN path alone", {withNaN}, 0, 0, 1, 0.0f},
        {"NaN path beside a square", {Square(0, 0, 1), withNaN}, 1, 1, 0, 1.0f},
        {"far path beside a square", {Square(0, 0, 1), far}, 1, 1, 0, 1.0f},
        {"first path of two points", {twoPoints, RegularPolygon(6, 1.0f)}, 0, 0, 1, 0.0f},
        {"sliver beside a square", {Square(0, 0, 1), sliver}, 1, 1, 2, 1.0f},
        {"no path", {}, 0, 0, 1, 0.0f},
    };
    // One collider serves all rows, so fixtures or an error state left over from one row would
    // make a later one fail.
    PolygonCollider2D& polygon = MakePolygon("polygon");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SetPaths(polygon, row.paths);
        EXPECT_GE(polygon.GetShapeCount(), row.minShapes);
        EXPECT_LE(polygon.GetShapeCount(), row.maxShapes);
        EXPECT_EQ(polygon.GetErrorState(), row.errorState);
        EXPECT_NEAR(TotalArea(polygon), row.area, 1e-3f);
        // The solver allows at most 8 vertices in a polygon, so larger convex outlines have to be
        // split as well.
        for (const b2Fixture* fixture : polygon.GetFixtures())
            EXPECT_LE(static_cast<const b2PolygonShape*>(fixture->GetShape())->m_count, 8);
    }

    // The hole is empty, the ring solid.
    SetPaths(polygon, {Square(0, 0, 4), Square(1, 1, 2)});
    // The hole spans 1 to 3 on both axes, so (2, 2) is its centre, while (0.5, 2) lies in the left
    // side of the ring, one unit wide.
    EXPECT_FALSE(polygon.OverlapPoint(Vector2f(2, 2)));
    EXPECT_TRUE(polygon.OverlapPoint(Vector2f(0.5f, 2)));
}

TEST_F(PolygonCollider2DTest, ACollapsedScaleLeavesNoPiece)
{
    PolygonCollider2D& polygon = MakePolygon("flat");
    // A zero x scale puts all points on one line, so no piece has any area. The paths themselves
    // stay as they were, and the pentagon comes back once the scale is usable and the collider is
    // rebuilt.
    polygon.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(0, 1, 1));
    polygon.RebuildAfterPathChange();
    EXPECT_EQ(polygon.GetShapeCount(), 0);
    EXPECT_EQ(polygon.GetErrorState(), 1);
    polygon.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(2, 2, 1));
    polygon.RebuildAfterPathChange();
    EXPECT_EQ(polygon.GetShapeCount(), 1);
    EXPECT_EQ(polygon.GetErrorState(), 0);

    // Degenerate outlines: all points equal, collinear, self-crossing.
    const std::vector<Polygon2D::Path> degenerate[] = {
        {{Vector2f(1, 1), Vector2f(1, 1), Vector2f(1, 1)}},
        {{Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0), Vector2f(3, 0)}},
        {{Vector2f(0, 0), Vector2f(1, 1), Vector2f(1, 0), Vector2f(0, 1)}},
    };
    // For these outlines the exact error state is left open; the rebuild only has to finish with a
    // valid one. The bow tie must stay last, because the shape count after the loop looks at what
    // its pass left behind.
    for (const auto& paths : degenerate)
    {
        SetPaths(polygon, paths);
        EXPECT_GE(polygon.GetErrorState(), 0);
        EXPECT_LE(polygon.GetErrorState(), 2);
    }
    // The bow tie's two triangles survive.
    EXPECT_EQ(polygon.GetShapeCount(), 2);
}

TEST_F(PolygonCollider2DTest, Polygon2DEditsAndRefusesOutOfRangePaths)
{
    Polygon2D polygon;
    ASSERT_EQ(polygon.GetPathCount(), 1);
    // A bare Polygon2D starts as a clockwise square of side 2, not as the pentagon that the
    // collider gives itself.
    EXPECT_EQ(polygon.GetPath(0), (Polygon2D::Path{Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)}));
    polygon.SetPathCount(0);
    {
        LogCapture log;
        // With no paths, index 1 would leave a gap and is refused with an error. Index 0 equals
        // the path count, so the next call is accepted and adds the path.
        EXPECT_FALSE(polygon.SetPath(1, Square(0, 0, 1)));
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Failed setting path. Index is out of bounds."}));
    }
    EXPECT_TRUE(polygon.SetPath(0, Square(0, 0, 1)));
    EXPECT_EQ(polygon.GetPathCount(), 1);
    polygon.SetPathCount(3);
    polygon.SetPath(1, Polygon2D::Path{});
    polygon.SetPath(2, RegularPolygon(5, 1.0f));
    polygon.SetPath(0, Polygon2D::Path{Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)});
    // The empty path counts for nothing, so the sum is 3 + 0 + 5. The paths are filled out of
    // order to show that each index is independent.
    EXPECT_EQ(polygon.GetTotalPointCount(), 8);
}

TEST_F(PolygonCollider2DStoredTest, StoredPolygonsLoadInEveryFileFormUnderEitherFieldName)
{
    // Each file form is tried with both field names, since polygons stored under the old one must
    // still load.
    for (const Physics2DFileForm& form : kPhysics2DFileForms)
        for (bool oldName : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " old " << oldName);
            StoredPolygonCollider2D stored;
            stored.oldFieldName = oldName;
            stored.collider.offset = Vector2f(1, 2);
            // The empty path in the middle must keep its place; if loading dropped it, the third
            // path would move to index 1.
            stored.paths = {{Vector2f(0, 0), Vector2f(3, 0), Vector2f(0, 3)}, {}, {Vector2f(5, 5), Vector2f(6, 5), Vector2f(6, 6)}};
            PolygonCollider2D* polygon =
                LoadDescription<PolygonCollider2D>(MakePolygonCollider2DFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(polygon, nullptr);
            ASSERT_EQ(polygon->GetPolygon().GetPathCount(), 3);
            EXPECT_EQ(polygon->GetPolygon().GetPath(0), stored.paths[0]);
            EXPECT_TRUE(polygon->GetPolygon().GetPath(1).empty());
            EXPECT_EQ(polygon->GetPolygon().GetPath(2), stored.paths[2]);
            // The offset belongs to the collider's part of the data, so it also shows that the
            // fields around the paths are read from the right place.
            EXPECT_EQ(polygon->GetOffset(), Vector2f(1, 2));
        }
}
