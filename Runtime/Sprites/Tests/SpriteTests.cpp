/*
 * Checks how sprites are built from textures, how their mesh, texture coordinates and outline are
 * computed, and how they are stored and read back. The fixture sets up global graphics caps, a
 * recording device and an object model around each test, so the tests can create real textures and
 * sprites without a graphics card. A test typically fills a small texture through a pixel
 * predicate, passes it to Sprite::Create and compares the resulting render data with values worked
 * out by hand from rectangle, pivot and pixels per unit. The later tests feed sprites through
 * serialization fixtures, including hand-written structs that imitate an earlier vertex layout.
 * Expected log messages are compared word for word, so changing an error text in the sprite code
 * breaks tests here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Sprites/Polygon2D.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Owns the environment a sprite needs. googletest builds a new fixture object for each test, so
// the device and the saved caps are not shared between tests, but the globals that SetUp changes
// are and must be put back.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are a process-wide global, so they are copied before the two overrides below;
        // TearDown restores the copy, and other tests see the values they had before.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        RunInitCallbacks();
        SetGfxDevice(&m_Device);
        // Registration comes before Object::CallInitializeClass and before a test calls
        // Object::Produce with a class ID. A test that needs a further class has to add it to this
        // list.
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // Object model and texture class are shut down while the device is still set. The device
        // pointer is cleared last, because m_Device is a member of this fixture and is destroyed
        // soon after TearDown; a global still pointing to it would dangle.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // A readable RGBA32 texture; opaque where the predicate says.
    template<class Opaque>
    Texture2D* MakeTexture(int w, int h, Opaque opaque)
    {
        // Produced locked and filled before it is returned. Sprites built on it read these pixels,
        // so the predicate decides what the tight mesh and the outline follow.
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        // An EXPECT rather than an ASSERT, since googletest's fatal assertions return without a
        // value and cannot be used in a function that returns a pointer.
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
        // Pixels are laid out row by row: in a texture 64 wide, (3, 2) goes to index 3 + 2 * 64 =
        // 131. Clear pixels keep the same colour as opaque ones, so alpha alone separates them.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[size_t(x + y * w)] = ColorRGBA32(200, 100, 50, opaque(x, y) ? 255 : 0);
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }
    Texture2D* MakeOpaque(int w, int h)
    {
        return MakeTexture(w, h, [](int, int) { return true; });
    }

    GraphicsCaps m_SavedCaps;
    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(SpriteTest, FullRectQuadOfA64By32Rectangle)
{
    Texture2D* texture = MakeOpaque(64, 32);
    Sprite* sprite = Sprite::Create(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    ASSERT_NE(sprite, nullptr);
    const SpriteAssetRenderData& rd = sprite->GetRD();
    // Position is (texel - pivot) / pixels per unit. With the pivot at texel (32, 16), the left
    // edge is (0 - 32) / 100 = -0.32 and the top is (32 - 16) / 100 = 0.16. The order is upper
    // left, upper right, lower left, lower right.
    const float expected[4][2] = {{-0.32f, 0.16f}, {0.32f, 0.16f}, {-0.32f, -0.16f}, {0.32f, -0.16f}};
    ASSERT_EQ(rd.vertices.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(rd.vertices[size_t(i)].pos.x, expected[i][0]);
        EXPECT_FLOAT_EQ(rd.vertices[size_t(i)].pos.y, expected[i][1]);
        EXPECT_EQ(rd.vertices[size_t(i)].pos.z, 0.0f);
    }
    // Two triangles that share the diagonal between vertices 1 and 2, both wound the same way.
    EXPECT_EQ(rd.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(rd.GetMeshType(), kSpriteMeshTypeFullRect);
    // The awake computed the texture coordinates: the quad spans the texture.
    EXPECT_FLOAT_EQ(rd.vertices[0].uv.x, 0.0f);
    EXPECT_FLOAT_EQ(rd.vertices[0].uv.y, 1.0f);
    EXPECT_FLOAT_EQ(rd.vertices[3].uv.x, 1.0f);
    EXPECT_FLOAT_EQ(rd.vertices[3].uv.y, 0.0f);
    const AABB bounds = sprite->GetBounds();
    EXPECT_FLOAT_EQ(bounds.GetExtent().x, 0.32f);
    EXPECT_FLOAT_EQ(bounds.GetExtent().y, 0.16f);
    // The vertices lie flat at z 0, yet the bounds keep a half thickness of 0.1 in depth.
    EXPECT_FLOAT_EQ(bounds.GetExtent().z, 0.1f);
    EXPECT_EQ(sprite->GetOuterUVs().z, 1.0f);
}

TEST_F(SpriteTest, TightBelow32TexelsIsAQuadThatStillReportsTight)
{
    Texture2D* texture = MakeOpaque(64, 64);
    // Width 31 is under the limit while height 40 is not, so one short side is enough to get the
    // quad.
    Sprite* small = Sprite::Create(texture, Rectf(0, 0, 31, 40), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeTight, Vector4f());
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetRD().vertices.size(), 4u);
    EXPECT_EQ(small->GetRD().GetMeshType(), kSpriteMeshTypeTight);
    const Vector2f points[] = {{0, 0}, {31, 40}, {0, 40}};
    const uint16_t tri[] = {0, 1, 2};
    LogCapture log;
    // Overriding depends on the mesh type and not on the vertex count. Because this quad still
    // reports tight, the triangle is accepted and replaces the four vertices with three.
    EXPECT_TRUE(small->OverrideGeometryFromScript(points, 3, tri, 3));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(small->GetRD().vertices.size(), 3u);
}

TEST_F(SpriteTest, TightMeshFollowsTheOpaquePixels)
{
    // An opaque 32 x 32 square in the middle of a clear 64 x 64 texture.
    Texture2D* texture = MakeTexture(64, 64, [](int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48; });
    Sprite* sprite = Sprite::Create(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100, 1, kSpriteMeshTypeTight, Vector4f());
    ASSERT_NE(sprite, nullptr);
    const SpriteAssetRenderData& rd = sprite->GetRD();
    ASSERT_GE(rd.vertices.size(), 3u);
    EXPECT_EQ(rd.indices.size() % 3, 0u);
    for (const SpriteVertex& v : rd.vertices)
    {
        // Within the square grown by the extrude and shift (about 2 texels).
        EXPECT_LE(std::fabs(v.pos.x), 0.19f);
        // The square covers texels 16 to 48 around a pivot at 32, so it reaches 16 / 100 = 0.16
        // units. The limit of 0.19 leaves three texels of room; a quad over the full texture would
        // reach 0.32 and fail.
        EXPECT_LE(std::fabs(v.pos.y), 0.19f);
        EXPECT_GE(v.uv.x, 0.0f);
        EXPECT_LE(v.uv.x, 1.0f);
    }
    // The texture rectangle must have shrunk towards the square, which starts at 16 and is 32
    // wide. An untrimmed one would give 0 and 64.
    EXPECT_GT(rd.textureRect.x, 10.0f);
    EXPECT_LT(rd.textureRect.width, 40.0f);
    // The offset is relative to the sprite's rectangle. That starts at x 0 here, so offset and
    // texture position coincide.
    EXPECT_EQ(rd.textureRectOffset.x, rd.textureRect.x);
}

TEST_F(SpriteTest, CreationRefusesBadArguments)
{
    Texture2D* texture = MakeOpaque(64, 32);
    struct Case
    {
        const char* name;
        Rectf rect;
        Vector2f pivot;
        float pixelsToUnits;
        uint32_t extrude;
        // Null means the wording is left open; the row then only requires some non-empty error.
        const char* message;
    } cases[] = {
        {"past the right edge", Rectf(1, 0, 64, 32), Vector2f(0.5f, 0.5f), 100, 0,
         "Could not create sprite (1.000000, 0.000000, 64.000000, 32.000000) from a 64x32 texture."},
        {"zero width", Rectf(0, 0, 0, 32), Vector2f(0.5f, 0.5f), 100, 0, nullptr},
        {"negative height", Rectf(0, 0, 8, -2), Vector2f(0.5f, 0.5f), 100, 0, nullptr},
        {"NaN pivot", Rectf(0, 0, 8, 8), Vector2f(NAN, 0.5f), 100, 0, nullptr},
        {"pixels per unit 0", Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 0, 0, nullptr},
        {"pixels per unit NaN", Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), NAN, 0, nullptr},
        {"extrude 2^31", Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100, 0x80000000u, nullptr},
    };
    // The first row fails because 1 + 64 = 65 exceeds the width of 64. NaN has rows of its own
    // because it compares false with every number, so a test such as "value <= 0" would let it
    // pass.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Sprite::Create(texture, c.rect, c.pivot, c.pixelsToUnits, c.extrude, kSpriteMeshTypeFullRect, Vector4f(), &error),
                  nullptr);
        EXPECT_FALSE(error.empty());
        if (c.message)
        {
            EXPECT_EQ(error, c.message);
        }
    }
}

TEST_F(SpriteTest, OverrideGeometryChecks)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* sprite = Sprite::Create(texture, Rectf(0, 0, 40, 40), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeTight, Vector4f());
    ASSERT_NE(sprite, nullptr);
    struct Case
    {
        const char* name;
        // Points are in texels from the rectangle's corner, not in units from the pivot. Both
        // edges are inclusive: 0 and 40 are accepted, -0.0001 and 40.5 are not.
        std::vector<Vector2f> points;
        // The count must be a multiple of 3 and each index below the vertex count, so index 3 with
        // three points is already one too far. In the row with 65536 points, one over the limit,
        // the points lie inside the rectangle and the indices are valid, leaving the size as the
        // only reason to refuse.
        std::vector<uint16_t> indices;
        const char* message; // null: accepted
    } cases[] = {
        {"corner at the rectangle's far corner", {{0, 0}, {40, 40}, {0, 40}}, {0, 1, 2}, nullptr},
        {"x just below 0",
         {{-0.0001f, 0}, {40, 40}, {0, 40}},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (40.000000, 40.000000)."},
        {"y past the top",
         {{0, 0}, {40, 40.5f}, {0, 40}},
         {0, 1, 2},
         "Invalid vertex array. Some vertices are outside of the Sprite rectangle: (40.000000, 40.000000)."},
        {"index count not a multiple of 3",
         {{0, 0}, {40, 40}, {0, 40}},
         {0, 1},
         "Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."},
        {"index out of bounds",
         {{0, 0}, {40, 40}, {0, 40}},
         {0, 1, 3},
         "Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."},
        {"too many vertices",
         std::vector<Vector2f>(65536, Vector2f(1, 1)),
         {0, 1, 2},
         "Vertex array is too large. A sprite mesh may not have more than 65535 vertices."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each row keeps messages apart, so the comparison below also proves
        // that a refusal logs exactly one message.
        LogCapture log;
        const bool accepted = sprite->OverrideGeometryFromScript(c.points.data(), c.points.size(), c.indices.data(), c.indices.size());
        EXPECT_EQ(accepted, c.message == nullptr);
        if (c.message)
        {
            EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        }
        else
        {
            EXPECT_EQ(sprite->GetRD().indices, c.indices);
        }
    }
    // Pivot at the centre: texel (40, 40) is (0.2, 0.2) units.
    Sprite* full = Sprite::Create(texture, Rectf(0, 0, 40, 40), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    full->SetName("Hero");
    LogCapture log;
    const Vector2f points[] = {{0, 0}, {40, 40}, {0, 40}};
    const uint16_t tri[] = {0, 1, 2};
    EXPECT_FALSE(full->OverrideGeometryFromScript(points, 3, tri, 3));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Not allowed to override geometry on sprite 'Hero'"});
    // The refused call must leave the original quad in place.
    EXPECT_EQ(full->GetRD().vertices.size(), 4u);
}

TEST_F(SpriteTest, PackingRotationsOfTheTextureCoordinates)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* sprite = Sprite::Create(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    ASSERT_NE(sprite, nullptr);
    // Vertex 0 is the upper-left corner.
    struct Case
    {
        uint32_t rotation;
        float u, v;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}, {4, 1, 0}, {7, -5, -5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        SpriteAssetRenderData& rd = sprite->GetRDForTests();
        // Bit 0 is set and the rotation goes in from bit 2 upwards: rotation 3 gives 1 | 12 = 13.
        rd.settingsRaw = 1u | (c.rotation << 2);
        // -5 cannot come out of a quad that spans the texture, so it shows whether the vertex was
        // written. The row with rotation 7 expects it back: the coordinates stay untouched, though
        // the dirty flag is still cleared.
        rd.vertices[0].uv = Vector2f(-5, -5);
        // Without this the sprite would count as up to date from the previous pass, and the new
        // rotation would not be applied.
        SetAllSpritesUVDirty();
        sprite->GenerateUVs(false, sprite->GetTextureRectPivot(), sprite->GetRect());
        EXPECT_FALSE(rd.uvDirty);
        EXPECT_NEAR(rd.vertices[0].uv.x, c.u, 1e-6f);
        EXPECT_NEAR(rd.vertices[0].uv.y, c.v, 1e-6f);
    }
}

TEST_F(SpriteTest, StoredFormRoundTripsInBothByteOrders)
{
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* source =
        Sprite::Create(texture, Rectf(8, 4, 40, 48), Vector2f(0.25f, 0.75f), 50, 2, kSpriteMeshTypeFullRect, Vector4f(1, 2, 3, 4));
    ASSERT_NE(source, nullptr);
    source->GetRDForTests().settingsRaw |= 1u | (3u << 2);
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        SerializedFixture fixture;
        MakeFixture(*source, fixture, swap);
        Sprite* streamed = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
        // Two readers take the same data: this one gets just the bytes and must be told the byte
        // order, while the safe read gets the whole fixture.
        ReadFromBytes(*streamed, fixture.data, swap);
        Sprite* safe = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
        SafeReadFixture(*safe, fixture);
        for (Sprite* read : {streamed, safe})
        {
            // Comparisons are exact, because storing and byte swapping must preserve every bit of
            // a float.
            EXPECT_EQ(read->GetRect().x, 8.0f);
            EXPECT_EQ(read->GetRect().height, 48.0f);
            EXPECT_EQ(read->GetOffset().x, source->GetOffset().x);
            EXPECT_EQ(read->GetBorder().w, 4.0f);
            EXPECT_EQ(read->GetPixelsToUnits(), 50.0f);
            EXPECT_EQ(read->GetExtrude(), 2u);
            EXPECT_EQ(read->GetRD().settingsRaw, source->GetRD().settingsRaw);
            EXPECT_EQ(read->GetRD().indices, source->GetRD().indices);
            ASSERT_EQ(read->GetRD().vertices.size(), 4u);
            EXPECT_EQ(read->GetRD().vertices[3].pos.x, source->GetRD().vertices[3].pos.x);
            EXPECT_EQ(read->GetRD().uvTransform.y, source->GetRD().uvTransform.y);
            // Reading leaves the texture coordinates marked for computation instead of restoring
            // them.
            EXPECT_TRUE(read->GetRD().uvDirty);
        }
    }
}

TEST_F(SpriteTest, GenerateOutlineGivesLocalPaths)
{
    Texture2D* texture = MakeTexture(64, 64, [](int x, int y) { return x >= 16 && x < 48 && y >= 16 && y < 48; });
    Sprite* sprite = Sprite::Create(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    Polygon2D paths;
    sprite->GenerateOutline(0.25f, 200, true, paths);
    // The square has no hole, so even with hole detection on there is one path. The assertion must
    // precede GetPath(0).
    ASSERT_EQ(paths.GetPathCount(), 1);
    for (const Vector2f& p : paths.GetPath(0))
    {
        EXPECT_LE(std::fabs(p.x), 0.19f);
        EXPECT_LE(std::fabs(p.y), 0.19f);
    }
}

// The polygon's generator: its paths replaced by the sprite's outline and
// holes, moved by the offset; nothing from a sprite without readable pixels.
TEST_F(SpriteTest, PolygonGeneratedFromASpriteIsItsOutlineMovedByTheOffset)
{
    // A ring: outline and hole; extrusion 3 stored on the sprite is not used.
    Texture2D* ring = MakeTexture(64, 64, [](int x, int y) {
        const int dx = x - 32, dy = y - 32;
        // Opaque between radius 8 and radius 20 around texel (32, 32): (42, 32) has squared
        // distance 100, between 64 and 400, while the centre with 0 is clear.
        return dx * dx + dy * dy <= 20 * 20 && dx * dx + dy * dy >= 8 * 8;
    });
    Sprite* sprite = Sprite::Create(ring, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100, 3, kSpriteMeshTypeFullRect, Vector4f());
    ASSERT_NE(sprite, nullptr);
    Polygon2D outline;
    sprite->GenerateOutline(0.25f, 200, true, outline, 0);
    ASSERT_EQ(outline.GetPathCount(), 2);

    Texture2D* unreadable = MakeOpaque(16, 16);
    // The pixels are dropped before the sprite is created. A full-rectangle sprite can still be
    // made, so the failure appears only when an outline is requested.
    unreadable->Apply(false, true); // uploads and drops the pixels
    Sprite* noPixels = Sprite::Create(unreadable, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    ASSERT_NE(noPixels, nullptr);

    const struct
    {
        const char* name;
        Sprite* sprite;
        Vector2f offset;
        bool holes;
        int paths;
        std::vector<std::string> errors;
    } rows[] = {
        {"in place", sprite, Vector2f(0, 0), true, 2, {}},
        {"half a unit to the right", sprite, Vector2f(0.5f, 0), true, 2, {}},
        {"without hole detection", sprite, Vector2f(0, -1), false, 1, {}},
        {"unreadable pixels",
         noPixels,
         Vector2f(0.5f, 0),
         true,
         0,
         {"Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Polygon2D polygon; // starts as the default square
        LogCapture log;
        polygon.GenerateFromSprite(*row.sprite, row.offset, 0.25f, 200, row.holes);
        EXPECT_EQ(log.Messages(LogType_Error), row.errors);
        // In the unreadable row the expected count is 0, which shows that the default square is
        // removed even when no outline can be generated.
        ASSERT_EQ(polygon.GetPathCount(), row.paths);
        Polygon2D expected;
        // A new polygon is not empty. The failing row skips the call below, so without this its
        // expected count would not be 0.
        expected.Clear();
        if (row.paths > 0)
            row.sprite->GenerateOutline(0.25f, 200, row.holes, expected, 0);
        ASSERT_EQ(expected.GetPathCount(), row.paths);
        for (int i = 0; i < row.paths; ++i)
        {
            const Polygon2D::Path& path = polygon.GetPath(i);
            ASSERT_EQ(path.size(), expected.GetPath(i).size()) << i;
            ASSERT_GE(path.size(), 3u) << i;
            for (size_t k = 0; k < path.size(); ++k)
            {
                // Exact equality holds only while the generator adds the offset as one float
                // addition to the finished outline point. Folding it into an earlier step could
                // round differently and fail here.
                EXPECT_EQ(path[k].x, expected.GetPath(i)[k].x + row.offset.x) << i << "," << k;
                EXPECT_EQ(path[k].y, expected.GetPath(i)[k].y + row.offset.y) << i << "," << k;
            }
        }
    }
    // The outer path spans the ring, 40 texels (0.4 units) about the pivot,
    // grown by the one texel of extrusion and the simplification.
    Polygon2D polygon;
    polygon.GenerateFromSprite(*sprite, Vector2f(0, 0), 0.25f, 200, true);
    // Both start beyond the far side of the expected range, so the first point replaces them; an
    // empty polygon would leave 1 and -1 and fail the checks below.
    float low = 1, high = -1;
    for (int i = 0; i < polygon.GetPathCount(); ++i)
        for (const Vector2f& p : polygon.GetPath(i))
        {
            low = std::min(low, p.x);
            high = std::max(high, p.x);
        }
    EXPECT_NEAR(low, -0.2f, 0.04f);
    EXPECT_NEAR(high, 0.2f, 0.04f);
}

namespace
{
// The stored sprite of data whose vertices still carried their texture
// coordinate (SpriteVertex version 1): only what the test reads back.
struct VersionOneVertex
{
    float x = 0, y = 0, z = 0;
    Vector2f uv;
    // Gives the real vertex type's name instead of the struct's own, so the written data presents
    // itself as a sprite's vertex. The two wrappers below do the same for their levels.
    static constexpr const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        SpriteTransfer::StoredVertex::Vector3Field pos{x, y, z};
        transfer.Transfer(pos, "pos");
        SpriteTransfer::Vector2Field stored{uv};
        transfer.Transfer(stored, "uv");
    }
};
struct VersionOneRenderData
{
    std::vector<VersionOneVertex> vertices;
    static constexpr const char* GetTypeString() { return "SpriteRenderData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
    }
};
// Outermost level, holding nothing but the render data. The reader therefore also has to cope with
// a sprite whose other fields are absent.
struct VersionOneSprite
{
    VersionOneRenderData rd;
    static constexpr const char* GetTypeString() { return "Sprite"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rd, "m_RD");
    }
};
} // namespace

TEST_F(SpriteTest, VersionOneVerticesKeepTheirStoredTextureCoordinates)
{
    VersionOneSprite old;
    for (int i = 0; i < 3; ++i)
    {
        VersionOneVertex v;
        v.x = float(i);
        // Gives (0, 1), (0.25, 0.75) and (0.5, 0.5). Quarters are exact in binary, and each vertex
        // differs, so swapped or recomputed values would be noticed.
        v.uv = Vector2f(0.25f * float(i), 1.0f - 0.25f * float(i));
        old.rd.vertices.push_back(v);
    }
    for (bool swap : {false, true})
    {
        SerializedFixture fixture;
        MakeFixture(old, fixture, swap);
        Sprite* read = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
        // Only the safe read is used, since these bytes do not follow the layout that a direct
        // read of the current form expects.
        SafeReadFixture(*read, fixture);
        ASSERT_EQ(read->GetRD().vertices.size(), 3u) << swap;
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(read->GetRD().vertices[i].pos.x, float(i)) << swap;
            EXPECT_EQ(read->GetRD().vertices[i].uv.x, old.rd.vertices[i].uv.x) << swap;
            EXPECT_EQ(read->GetRD().vertices[i].uv.y, old.rd.vertices[i].uv.y) << swap;
        }
    }
    // The current form stores no coordinate: a round trip leaves them to the computation.
    Texture2D* texture = MakeOpaque(64, 64);
    Sprite* current = Sprite::Create(texture, Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    SerializedFixture fixture;
    MakeFixture(*current, fixture, false);
    Sprite* read = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationLocked));
    SafeReadFixture(*read, fixture);
    ASSERT_EQ(read->GetRD().vertices.size(), 4u);
    // On the created sprite this corner has u 1, as the quad spans the texture. Reading 0 shows
    // that the value was neither stored nor computed yet.
    EXPECT_EQ(read->GetRD().vertices[3].uv.x, 0.0f);
}
