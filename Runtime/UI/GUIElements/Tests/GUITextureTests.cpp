// GUITexture and DrawGUITexture: snapping, the bordered and plain quads in
// both y directions, bad borders and rects clamped, the UV scale of padded
// textures, the screen rect, the reset colour, the stored form, and the
// drawing through the dynamic vertex buffer with the built-in material, and
// the scripts' calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/UI/GUIElements/Fixtures/GUIElementsFixtures.h"
#include "Runtime/UI/GUIElements/GUIElementsBindings.h"
#include "Runtime/UI/GUIElements/Tests/GUIElementsTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The four column stops (x, u) and four row stops (y, v) that define a bordered quad's nine cells.
struct Grid
{
    float x[4], y[4], u[4], v[4];
};

// The 16 vertices are stored row by row, so column k of row r is vertex 4 * r + k. The first row
// gives x and u, and vertices 0, 4, 8 and 12 give y and v.
Grid GridOf(const GUIVertex* vertices)
{
    Grid g;
    for (int k = 0; k < 4; ++k)
    {
        g.x[k] = vertices[k].x;
        g.u[k] = vertices[k].u;
        g.y[k] = vertices[4 * k].y;
        g.v[k] = vertices[4 * k].v;
    }
    return g;
}

// Taking arrays of exactly four by reference lets a caller pass a braced list, and a list with
// more than four values does not compile.
void ExpectStops(const float (&actual)[4], const float (&expected)[4], const char* what)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << what << " " << i;
}
} // namespace

TEST(GUITextureGeometry, SnappingRoundsHalvesUp)
{
    const struct
    {
        float in, out;
    } cases[] = {{10.5f, 11.0f}, {-0.5f, 0.0f},   {-0.6f, -1.0f},   {10.4f, 10.0f},    {3.0f, 3.0f},
                 {-3.5f, -3.0f}, {-7.25f, -7.0f}, {1.0e9f, 1.0e9f}, {-1.0e9f, -1.0e9f}};
    for (const auto& c : cases)
        EXPECT_EQ(SnapGUICoordinate(c.in), c.out) << c.in;
}

// The borders keep their pixel size on screen while the UVs divide them by the texture's size. In
// x the stops are 10 and 200 - 20 = 180, in u 10 / 100 = 0.1 and 1 - 20 / 100 = 0.8. In v both
// borders are 5 / 50 = 0.1. The direction flag turns round y alone; v and the index order are the
// same in both cases.
TEST(GUITextureGeometry, BorderedQuadInBothYDirections)
{
    // A 100 x 50 texture with borders 10 / 20 / 5 / 5 into (0, 0, 200, 100).
    const struct
    {
        bool yDown;
        float y[4];
    } cases[] = {{false, {0, 5, 95, 100}}, {true, {100, 95, 5, 0}}};
    for (const auto& c : cases)
    {
        GUIVertex vertices[16];
        uint16_t indices[54];
        BuildGUIBorderedQuad(Rectf(0, 0, 200, 100), Rectf(0, 0, 1, 1), 10, 20, 5, 5, 100, 50, ColorRGBA32(1, 2, 3, 4), c.yDown, vertices,
                             indices);
        const Grid g = GridOf(vertices);
        ExpectStops(g.x, {0, 10, 180, 200}, "x");
        ExpectStops(g.u, {0, 0.1f, 0.8f, 1}, "u");
        ExpectStops(g.y, c.y, "y");
        ExpectStops(g.v, {0, 0.1f, 0.9f, 1}, "v");
        // Vertex 5 is an inner one (row 1, column 1), which GridOf does not read.
        EXPECT_EQ(vertices[5].color, ColorRGBA32(1, 2, 3, 4));
        EXPECT_EQ(vertices[5].z, 0.0f);
        // Cell (row 1, column 2): w = 6.
        const std::vector<uint16_t> cell(indices + 30, indices + 36);
        // A row has three cells of six indices, so this cell starts at (3 * 1 + 2) * 6 = 30 and
        // its first vertex is 4 * 1 + 2 = 6. Its triangles are (w, w + 4, w + 1) and (w + 1, w +
        // 4, w + 5).
        EXPECT_EQ(cell, (std::vector<uint16_t>{6, 10, 7, 7, 10, 11}));
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 4, 1, 1, 4, 5}));
    }
}

// The middle stops may meet but must not cross, or a cell would be drawn inside out. Negative
// borders count as 0. Borders of 150 and 50 in a width of 100 are scaled by 100 / 200 to 75 and
// 25, so both stops fall on 75. A negative width collapses to 0. The UVs use the borders before
// that scaling: 150 / 200 = 0.75 and 1 - 50 / 200 = 0.75.
TEST(GUITextureGeometry, BadBordersNeverInvertACell)
{
    const struct
    {
        const char* name;
        float width;
        int left, right, top, bottom;
        float x[4], u[4];
    } cases[] = {
        {"negative", 100, -5, -5, 0, 0, {0, 0, 100, 100}, {0, 0, 1, 1}},
        {"wider than the rect", 100, 150, 50, 0, 0, {0, 75, 75, 100}, {0, 0.75f, 0.75f, 1}},
        {"negative width", -40, 10, 10, 0, 0, {0, 0, 0, 0}, {0, 0.05f, 0.95f, 1}},
    };
    for (const auto& c : cases)
    {
        GUIVertex vertices[16];
        uint16_t indices[54];
        // The texture is 200 wide here, twice the rect of the first two cases, so stops in u
        // cannot be mistaken for stops in x.
        BuildGUIBorderedQuad(Rectf(0, 0, c.width, 100), Rectf(0, 0, 1, 1), c.left, c.right, c.top, c.bottom, 200, 100, ColorRGBA32(), false,
                             vertices, indices);
        const Grid g = GridOf(vertices);
        ExpectStops(g.x, c.x, c.name);
        ExpectStops(g.u, c.u, c.name);
    }
}

// In GUI space y grows downwards, so the rect's bottom edge is y + height = 60. Vertices 0 and 1
// lie there and take the source's v of 0.5; vertices 2 and 3 lie at y 20 and take 0.5 + 0.25 =
// 0.75. Snapping moves x from 10.5 to 11 and the right edge to 41, so the quad is still 30 wide.
TEST(GUITextureGeometry, PlainQuadPutsTheSourceTopAtTheGUIRectBottom)
{
    GUIVertex v[4];
    uint16_t indices[6];
    BuildGUIPlainQuad(Rectf(10.5f, 20, 30, 40), Rectf(0.25f, 0.5f, 0.5f, 0.25f), ColorRGBA32(9, 8, 7, 6), v, indices);
    const float expected[4][4] = {{11, 60, 0.25f, 0.5f}, {41, 60, 0.75f, 0.5f}, {11, 20, 0.25f, 0.75f}, {41, 20, 0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
    }
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
}

// A texture of 101 is stored in 128, so its UVs reach 101 / 128 = 0.7890625. With mips and a limit
// of 1 the device holds the next level, and the sizes are halved as integers first: 50 / 64 =
// 0.78125. Without mips there is no smaller level, so the limit changes nothing. Usage mode 6
// gives 1 even for a size that is not a power of two.
TEST_F(GUIElementTest, UVScaleOfPaddedTextures)
{
    gGraphicsCaps.npotTextures = 0;
    const struct
    {
        const char* name;
        int size;
        bool mips;
        int limit;
        int usage;
        float scale;
    } cases[] = {
        {"padded", 101, false, 0, 0, 0.7890625f},
        {"padded with mips, limit 1", 101, true, 1, 0, 0.78125f},
        {"padded, limit 1 without mips", 101, false, 1, 0, 0.7890625f},
        {"power of two", 128, false, 0, 0, 1.0f},
        {"usage mode 6", 101, false, 0, 6, 1.0f},
    };
    for (const auto& c : cases)
    {
        // The limit is set before the texture is made, so the texture is created under it. The
        // fixture puts the old limit back.
        Texture::SetMasterTextureLimit(c.limit, false);
        Texture2D* t = MakeTexture(c.size, c.size, c.mips);
        t->SetUsageModeNoDirtyNoApply(TextureUsageMode(c.usage));
        const Vector2f scale = GetGUITextureUVScale(*t, t->GetDataWidth(), t->GetDataHeight());
        EXPECT_FLOAT_EQ(scale.x, c.scale) << c.name;
        EXPECT_FLOAT_EQ(scale.y, c.scale) << c.name;
        DestroySingleObject(t);
    }
    // The same size without padding: the scale depends on what the device needs, not on the size
    // alone.
    gGraphicsCaps.npotTextures = 2;
    Texture2D* npot = MakeTexture(101, 101);
    EXPECT_EQ(GetGUITextureUVScale(*npot, 101, 101).x, 1.0f) << "the device takes any size";
    DestroySingleObject(npot);
}

// The position is the centre in viewport units, and the camera's own x and y (50, 60) are not
// added. In the second case the size is 0.5 * 800 + 3 = 403 by 0.25 * 600 + 4 = 154, x is 400 -
// 200 + 1 = 201 and y is 300 - 75 + 2 = 227.
TEST_F(GUIElementTest, ScreenRectFromTransformAndInset)
{
    const Rectf camera(50, 60, 800, 600);
    const struct
    {
        const char* name;
        Vector3f position, scale;
        Rectf inset, expected;
        bool underParent; // at (0.25, 0, 0) with scale (2, 2, 1)
        float zDegrees;
    } cases[] = {
        {"zero scale: the inset alone", {0.5f, 0.25f, 0}, {0, 0, 0}, {-10, 5, 20, 30}, {390, 155, 20, 30}, false, 0},
        {"scale with inset", {0.5f, 0.5f, 0}, {0.5f, 0.25f, 1}, {1, 2, 3, 4}, {201, 227, 403, 154}, false, 0},
        {"world values under a parent", {0.125f, 0.25f, 0}, {0.25f, 0.25f, 1}, {0, 0, 0, 0}, {200, 150, 400, 300}, true, 0},
        {"a rotated root keeps its scale", {0.5f, 0.5f, 0}, {0.5f, 0.25f, 1}, {0, 0, 0, 0}, {200, 225, 400, 150}, false, 90},
    };
    // Under the parent, x becomes 0.25 + 2 * 0.125 = 0.5 and the scale 2 * 0.25 = 0.5, which gives
    // a rect 400 wide from x 200. The case turned by 90 degrees must keep 400 x 150; taking the
    // size from the rotated axes would swap the two.
    for (const auto& c : cases)
    {
        GUITexture* element = MakeElement(c.name, c.inset);
        Transform* t = element->GetGameObject().QueryComponentTransform();
        if (c.underParent)
        {
            Transform* parent = CreateGameObject("parent", "Transform", nullptr)->QueryComponentTransform();
            parent->SetLocalPosition(Vector3f(0.25f, 0, 0));
            parent->SetLocalScale(Vector3f(2, 2, 1));
            // Keeping the world position rewrites the local values, so the case's own position,
            // rotation and scale are set after this call.
            t->SetParent(parent, Transform::kWorldPositionStays);
        }
        t->SetLocalRotation(EulerToQuaternion(Vector3f(0, 0, c.zDegrees * 0.017453292f)));
        t->SetLocalPosition(c.position);
        t->SetLocalScale(c.scale);
        const Rectf r = element->GetScreenRect(camera);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.name;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.name;
    }
}

// Inset, border and colour are all moved away from their defaults first, so a value that Reset
// left alone would show up.
TEST_F(GUIElementTest, ResetMakesAHalfGreyHalfTransparentTexture)
{
    GUITexture* element = MakeElement("e", Rectf(1, 2, 3, 4));
    element->SetBorder(1, 2, 3, 4);
    element->SetColor(ColorRGBAf(1, 1, 1, 1));
    element->Reset();
    const ColorRGBAf c = element->GetColor();
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.5f);
    EXPECT_EQ(c.a, 0.5f);
    int border[4];
    element->GetBorder(border);
    EXPECT_EQ(std::vector<int>(border, border + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(element->GetPixelInset().width, 0.0f);
}

// The null texture is noticed before a chunk is asked for. The filter "Chunk" matches the lines of
// getting, releasing and drawing one, so an empty list means none of the three took place.
TEST_F(GUIElementTest, DrawGUITextureWithoutATextureLogsAndDrawsNothing)
{
    m_Device.ClearLog();
    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"DrawGUITexture: texture is null"}));
    EXPECT_TRUE(m_Device.LinesContaining("Chunk").empty());
}

// Borders of 0 on all sides take the short path with 4 vertices and 6 indices; other borders need
// the full 16 and 54. A null material stands for the shared one, which keeps the texture of the
// last draw in its _MainTex.
TEST_F(GUIElementTest, DrawGUITextureDrawsTheQuadItNeedsWithTheGUIMaterial)
{
    Texture2D* texture = MakeTexture(100, 50);
    const struct
    {
        const char* name;
        int border;
        std::vector<std::string> chunkLines;
    } cases[] = {
        {"plain",
         0,
         {"GetChunk stride=24 vertices=4 indices=6 mode=0", "ReleaseChunk vertices=4 indices=6",
          "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}},
        {"bordered",
         5,
         {"GetChunk stride=24 vertices=16 indices=54 mode=0", "ReleaseChunk vertices=16 indices=54",
          "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}},
    };
    for (const auto& c : cases)
    {
        m_Device.ClearLog();
        DrawGUITexture(Rectf(0, 0, 200, 100), texture, c.border, c.border, c.border, c.border, ColorRGBA32(10, 20, 30, 40), nullptr);
        // The whole list is compared, so the order is checked too: the chunk has to be released
        // before it is drawn.
        EXPECT_EQ(m_Device.LinesContaining("Chunk"), c.chunkLines) << c.name;
        // The colour in every vertex, as the device takes it.
        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        ASSERT_GE(memory.size(), sizeof(GUIVertex)) << c.name;
        GUIVertex first;
        std::memcpy(&first, memory.data(), sizeof(first));
        EXPECT_EQ(first.color, ColorRGBA32(10, 20, 30, 40)) << c.name;
    }
    // A device that takes blue, green, red, alpha gets red and blue swapped.
    gGraphicsCaps.needsToSwizzleVertexColors = true;
    // The swap is made in the vertex data itself, as the bytes copied out of the buffer show.
    // Alpha keeps its place.
    DrawGUITexture(Rectf(0, 0, 200, 100), texture, ColorRGBA32(10, 20, 30, 40), nullptr);
    GUIVertex swizzled;
    std::memcpy(&swizzled, m_Device.GetRecordingDynamicVBO()->GetVertexMemory().data(), sizeof(swizzled));
    EXPECT_EQ(swizzled.color, ColorRGBA32(30, 20, 10, 40));
    gGraphicsCaps.needsToSwizzleVertexColors = false;
    // The draws above passed no material, so this is the one they used.
    Velka::Material* material = GetGUITextureMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "Hidden/Internal-GUITexture");
    EXPECT_EQ(material->GetHideFlags(), 61);
    const auto* mainTex = material->GetProperties()->FindTextureEntry(Corvex::FastPropertyName("_MainTex"));
    ASSERT_NE(mainTex, nullptr);
    // The entry holds the device's ID of the texture, so this shows that the draw bound the given
    // texture and not a default one.
    EXPECT_EQ(TextureID(mainTex->texEnv->textureID), texture->GetTextureID());

    // No chunk from the dynamic vertex buffer: nothing is drawn.
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = true;
    m_Device.ClearLog();
    DrawGUITexture(Rectf(0, 0, 200, 100), texture, ColorRGBA32(), nullptr);
    // The failure has to end the call quietly; drawing without a chunk would use whatever the
    // buffer held before.
    EXPECT_TRUE(m_Device.LinesContaining("DrawChunk").empty());
    m_Device.GetRecordingDynamicVBO()->m_FailChunks = false;

    // A rect of NaN draws nothing rather than a quad of NaN.
    m_Device.ClearLog();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DrawGUITexture(Rectf(nan, 0, 10, 10), texture, ColorRGBA32(), nullptr);
    // No chunk is even requested here, so the rect is turned down before the geometry is built.
    EXPECT_TRUE(m_Device.LinesContaining("Chunk").empty());
    DestroySingleObject(texture);
}

// The padding has to be made up for in a material given by the caller as well: 101 / 128 =
// 0.7890625 goes into its _MainTex scale. When the shader declares no _MainTex, an entry is still
// found in the material's properties, but its scale stays (1, 1).
TEST_F(GUIElementTest, DrawGUITextureOnAPaddedTextureScalesTheGivenMaterialsUVs)
{
    gGraphicsCaps.npotTextures = 0;
    Texture2D* texture = MakeTexture(101, 101);
    const struct
    {
        const char* name;
        std::string shader;
        Vector2f scale;
    } cases[] = {
        {"with _MainTex", SpritesDefaultShaderText(), {0.7890625f, 0.7890625f}},
        {"without _MainTex", GlcoreShaderText("T/Without", "", "Fallback Off\n"), {1, 1}},
    };
    for (const auto& c : cases)
    {
        // A new material for each case keeps the scale written by the first one from reaching the
        // second.
        Velka::Material* material = Velka::Material::CreateMaterialFromString(c.shader.c_str(), 0);
        ASSERT_NE(material, nullptr) << c.name;
        DrawGUITexture(Rectf(0, 0, 101, 101), texture, ColorRGBA32(), material);
        const auto* entry = material->GetProperties()->FindTextureEntry(Corvex::FastPropertyName("_MainTex"));
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_FLOAT_EQ(entry->texEnv->scaleX, c.scale.x) << c.name;
        EXPECT_FLOAT_EQ(entry->texEnv->scaleY, c.scale.y) << c.name;
        DestroySingleObject(material);
    }
    DestroySingleObject(texture);
}

// The camera fills the right half of the screen, so its rect starts at x 960. The borders and the
// texture size are those of the geometry test, and y runs upwards here, which gives the stops 0,
// 5, 95, 100 rather than the reverse. The green value 0.5 * 255 = 127.5 rounds to 128.
TEST_F(GUIElementTest, GUITextureDrawsItsBorderedQuadInCameraPixels)
{
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    Texture2D* texture = MakeTexture(100, 50);
    GUITexture* element = MakeElement("e", Rectf(0, 0, 200, 100), 0.0f, texture);
    element->SetBorder(10, 20, 5, 5);
    element->SetColor(ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    // Setting the texture has already built the sheet; no render has taken place yet.
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    m_Device.ClearLog();
    RenderCameraGUILayer(*camera);
    EXPECT_EQ(m_Device.LinesContaining("GetChunk"), (std::vector<std::string>{"GetChunk stride=24 vertices=16 indices=54 mode=0"}));
    ASSERT_EQ(m_Device.LinesContaining("DrawChunk").size(), 1u);
    const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
    // The copy below fills exactly 16 vertices, so the test stops here if the size differs.
    ASSERT_EQ(memory.size(), 16 * sizeof(GUIVertex));
    GUIVertex vertices[16];
    std::memcpy(vertices, memory.data(), memory.size());
    const Grid g = GridOf(vertices);
    // Relative to the camera rect: its x (960) is not added.
    ExpectStops(g.x, {0, 10, 180, 200}, "x");
    ExpectStops(g.y, {0, 5, 95, 100}, "y");
    ExpectStops(g.v, {0, 0.1f, 0.9f, 1}, "v");
    EXPECT_EQ(vertices[0].color, ColorRGBA32(255, 128, 0, 255));

    // Without a texture nothing draws and the sheet stays.
    const Corvex::PropertySheet* sheet = element->GetPropertySheet();
    element->SetTexture(nullptr);
    // Clearing the texture does not release the sheet. The element is skipped later, when it comes
    // to be drawn.
    EXPECT_EQ(element->GetPropertySheet(), sheet);
    m_Device.ClearLog();
    RenderCameraGUILayer(*camera);
    EXPECT_TRUE(m_Device.LinesContaining("Chunk").empty());
    DestroySingleObject(texture);
}

// The layer loads its pixel projection and an identity view once and shares them between its
// elements, then gives the caller's matrices back. The test counts the calls on the device to
// prove both the sharing and the restoring.
TEST_F(GUIElementTest, ALayersTexturesShareTheirPixelMatrixAndEqualPassesAndTheLayerRestoresTheMatrices)
{
    Camera* camera = MakeCamera();
    Texture2D* texture = MakeTexture(16, 16);
    Texture2D* other = MakeTexture(16, 16);
    GUITexture* elements[3];
    for (int i = 0; i < 3; ++i)
        elements[i] = MakeElement("e", Rectf(float(20 * i), 0, 10, 10), float(i), texture);
    Matrix4x4f projection, view, world;
    // These values only have to be unlike identity and unlike what the layer loads, so that a
    // matrix left in place or not restored is noticed.
    projection.SetOrtho(-3.0f, 5.0f, -2.0f, 7.0f, 0.5f, 40.0f);
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    world.SetTranslate(Vector3f(-4.0f, 0.5f, 0.0f));
    // Compares the bits: a restored matrix has to be the very same one, not a recomputed one that
    // is merely close.
    auto sameAs = [](const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0; };
    Matrix4x4f identity;
    identity.SetIdentity();
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(9.0f, 9.0f, 0.0f));

    // Two calls are one load and one restore. In the last case the second pass finds a foreign
    // view and loads both matrices again, which makes three projections. The four views are the
    // load, the test's own change, the second load and the restore.
    const struct
    {
        const char* name;
        bool otherTextureInTheMiddle;
        bool moveAfterFirstPass; // something between two elements changes the view
        size_t passes, projections, views;
    } cases[] = {
        {"one texture", false, false, 1, 2, 2},
        {"another texture in the middle", true, false, 3, 2, 2},
        {"view changed after the first pass", true, true, 3, 3, 4},
    };
    for (const auto& c : cases)
    {
        elements[1]->SetTexture(c.otherTextureInTheMiddle ? other : texture);
        // Set before the log is cleared, so these calls are not counted.
        m_Device.SetProjectionMatrix(projection);
        m_Device.SetViewMatrix(view);
        m_Device.SetWorldMatrix(world);
        std::vector<Matrix4x4f> projections;
        std::vector<bool> identityViews;
        // The device calls this whenever a pass sets its shaders, which is the moment to see the
        // matrices a pass runs with. The view is noted before it is moved, so the first pass still
        // counts as identity.
        m_Device.m_SetShadersNote = [&] {
            projections.push_back(m_Device.GetProjectionMatrix());
            identityViews.push_back(sameAs(m_Device.GetViewMatrix(), identity));
            if (c.moveAfterFirstPass && projections.size() == 1)
                m_Device.SetViewMatrix(moved);
            return std::string();
        };
        m_Device.ClearLog();
        RenderCameraGUILayer(*camera);
        // The function refers to vectors local to this loop body, so it must be removed before
        // they go out of scope.
        m_Device.m_SetShadersNote = nullptr;

        // One texture throughout batches into one draw; one between splits it.
        EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), c.passes) << c.name;
        EXPECT_EQ(projections.size(), c.passes) << c.name;
        EXPECT_EQ(m_Device.LinesContaining("SetProjectionMatrix").size(), c.projections) << c.name;
        EXPECT_EQ(m_Device.LinesContaining("SetViewMatrix").size(), c.views) << c.name;
        // After the view was disturbed, the matrices loaded again have to be the same as those of
        // the first pass.
        for (size_t i = 0; i < projections.size(); ++i)
        {
            EXPECT_TRUE(sameAs(projections[i], projections[0])) << c.name << " " << i;
            EXPECT_TRUE(identityViews[i]) << c.name << " " << i;
        }
        ASSERT_FALSE(projections.empty()) << c.name;
        // Without this the comparisons below would also hold if the layer had never changed the
        // projection.
        EXPECT_FALSE(sameAs(projections[0], projection)) << c.name;
        EXPECT_TRUE(sameAs(m_Device.GetProjectionMatrix(), projection)) << c.name;
        EXPECT_TRUE(sameAs(m_Device.GetViewMatrix(), view)) << c.name;
        EXPECT_TRUE(sameAs(m_Device.GetWorldMatrix(), world)) << c.name;
    }

    // Drawn on its own, outside a layer, an element saves, loads, applies
    // its pass and restores for itself, every time.
    for (int round = 0; round < 2; ++round)
    {
        // Two rounds show that nothing is carried over from one call to the next: the second sets
        // the shaders and both projections again even though nothing has changed.
        m_Device.ClearLog();
        elements[1]->RenderGUIElement(camera->GetCameraRect());
        EXPECT_EQ(m_Device.LinesContaining("SetProjectionMatrix").size(), 2u) << round;
        EXPECT_EQ(m_Device.LinesContaining("SetShaders").size(), 1u) << round;
        EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), 1u) << round;
        EXPECT_TRUE(sameAs(m_Device.GetProjectionMatrix(), projection)) << round;
        EXPECT_TRUE(sameAs(m_Device.GetViewMatrix(), view)) << round;
    }
    DestroySingleObject(texture);
    DestroySingleObject(other);
}

// Consecutive elements with equal textures form a run, which takes one chunk, one pass and one
// draw. The buffer keeps the last chunk alone, so the positions expected are those of the last
// run. In "two runs around another" the draws hold 2, 2 and 1 quads, and the last one is element 4
// at x 80.
TEST_F(GUIElementTest, EqualTexturesInARowDrawTheirQuadsInOneChunkInDrawingOrder)
{
    Camera* camera = MakeCamera();
    Texture2D* a = MakeTexture(16, 16);
    Texture2D* b = MakeTexture(16, 16);
    const struct
    {
        const char* name;
        std::vector<int> textures; // 0: a, 1: b; element i at x 20 i
        std::vector<float> zs;
        std::vector<int> quadsPerDraw;
        std::vector<float> drawnXs; // the last chunk's quads
    } cases[] = {
        {"one texture, drawn by z", {0, 0, 0}, {2, 1, 0}, {3}, {40, 20, 0}},
        {"another texture between", {0, 1, 0}, {0, 1, 2}, {1, 1, 1}, {40}},
        {"two runs around another", {0, 0, 1, 1, 0}, {0, 1, 2, 3, 4}, {2, 2, 1}, {80}},
        // Equal z keeps the registry's order, lower IDs first: later-made
        // objects take lower IDs, so elements 3, 2 and 1, then 0.
        {"equal z keeps the registry order", {1, 0, 0, 1}, {5, 3, 3, 3}, {1, 2, 1}, {0}},
    };
    for (const auto& c : cases)
    {
        std::vector<GUITexture*> elements;
        for (size_t i = 0; i < c.textures.size(); ++i)
        {
            // The x of 20 * i is the element's mark: it is read back from the vertices to learn
            // which element a quad belongs to.
            GUITexture* e = MakeElement("e", Rectf(float(20 * i), 0, 10, 10), c.zs[i], c.textures[i] == 0 ? a : b);
            // Colour and borders are in the vertices: they never split a run.
            e->SetColor(ColorRGBAf(float(i) / 8.0f, 0.0f, 0.0f, 1.0f));
            e->SetBorder(int(i), 0, 0, 0);
            elements.push_back(e);
        }
        m_Device.ClearLog();
        RenderCameraGUILayer(*camera);

        std::vector<std::string> chunks;
        // A run of three asks for 3 * 16 = 48 vertices and 3 * 54 = 162 indices in a single chunk.
        for (int quads : c.quadsPerDraw)
            chunks.push_back("GetChunk stride=24 vertices=" + std::to_string(16 * quads) + " indices=" + std::to_string(54 * quads) +
                             " mode=0");
        EXPECT_EQ(m_Device.LinesContaining("GetChunk"), chunks) << c.name;
        EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), c.quadsPerDraw.size()) << c.name;
        EXPECT_EQ(m_Device.LinesContaining("SetShaders").size(), c.quadsPerDraw.size()) << c.name;

        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        const std::vector<uint16_t>& indices = m_Device.GetRecordingDynamicVBO()->GetIndexMemory();
        // The loop below reads by these sizes, so a wrong one ends the test instead of reading
        // past the buffer.
        ASSERT_EQ(memory.size(), 16 * c.drawnXs.size() * sizeof(GUIVertex)) << c.name;
        ASSERT_EQ(indices.size(), 54 * c.drawnXs.size()) << c.name;
        for (size_t q = 0; q < c.drawnXs.size(); ++q)
        {
            GUIVertex v;
            std::memcpy(&v, memory.data() + 16 * q * sizeof(GUIVertex), sizeof(v));
            EXPECT_EQ(v.x, c.drawnXs[q]) << c.name << " quad " << q;
            // Turns the position back into the element's number, for example 40 / 20 = 2, whose
            // red is 2 / 8 = 0.25. This ties each colour to its own quad after sorting.
            const size_t element = size_t(c.drawnXs[q] / 20.0f);
            EXPECT_EQ(v.color, ColorToBytes(ColorRGBAf(float(element) / 8.0f, 0.0f, 0.0f, 1.0f))) << c.name << " quad " << q;
            // Each quad's cells index its own 16 vertices.
            EXPECT_EQ(indices[54 * q], 16 * q) << c.name << " quad " << q;
            // Indices count from the start of the chunk, so each quad adds 16 for every quad
            // before it: the second one runs from 16 to 31.
            EXPECT_EQ(indices[54 * q + 53], 16 * q + 15) << c.name << " quad " << q;
        }
        if (&c == &cases[0])
        {
            // A changed z sorts again: the element at x 0 comes first now.
            elements[0]->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -1.0f));
            // The z values are now -1, 1 and 0, so the drawing order becomes 0, 2, 1. No element
            // was added or removed, which means a moved transform alone has to be enough to sort
            // again.
            RenderCameraGUILayer(*camera);
            GUIVertex v;
            std::memcpy(&v, m_Device.GetRecordingDynamicVBO()->GetVertexMemory().data(), sizeof(v));
            EXPECT_EQ(v.x, 0.0f) << c.name;
        }
        // The elements have to go before the next case, or its layer would draw them as well.
        for (GUITexture* e : elements)
            DestroyObjectHighLevel(e);
    }
    DestroySingleObject(a);
    DestroySingleObject(b);
}

// The element is not told when its texture is resized. It keeps the size its sheet was built for
// and compares it with the texture's when it is next drawn.
TEST_F(GUIElementTest, ARenderAfterTheTextureChangedSizeRebuildsTheSheet)
{
    gGraphicsCaps.npotTextures = 0;
    Camera* camera = MakeCamera();
    Texture2D* texture = MakeTexture(64, 64);
    GUITexture* element = MakeElement("e", Rectf(0, 0, 64, 64), 0.0f, texture);
    // The entry is looked up anew on each call because a rebuild may replace what an earlier
    // pointer referred to. A missing entry gives -1, which matches none of the scales expected.
    auto scaleX = [&] {
        const auto* entry = element->GetPropertySheet()->FindTextureEntry(Corvex::FastPropertyName("_MainTex"));
        return entry != nullptr ? entry->texEnv->scaleX : -1.0f;
    };
    ASSERT_NE(element->GetPropertySheet(), nullptr);
    EXPECT_EQ(scaleX(), 1.0f);
    // Padded to 64 x 64 again: the next render sees the new size.
    ASSERT_TRUE(texture->Resize(50, 40));
    // The sheet still has the scale of the old size; resizing the texture does not reach it.
    EXPECT_EQ(scaleX(), 1.0f);
    RenderCameraGUILayer(*camera);
    // The cached size is the texture's own 50 x 40, not the 64 x 64 it is stored in. The scale is
    // the quotient of the two, 50 / 64 = 0.78125.
    EXPECT_EQ(element->GetCachedWidth(), 50);
    EXPECT_EQ(element->GetCachedHeight(), 40);
    EXPECT_FLOAT_EQ(scaleX(), 50.0f / 64.0f);
    DestroySingleObject(texture);
}

// The same two objects are written in each combination of byte order and type trees and must load
// with the same values. All stored numbers within a field differ, so components read in the wrong
// order are noticed.
TEST_F(GUIElementTest, StoredGUIElementsLoadInEveryForm)
{
    for (const GUIElementsFileForm form : kGUIElementsFileForms)
    {
        SCOPED_TRACE(std::string(form.bigEndian ? "big" : "little") + (form.typeTrees ? " with" : " without") + " type trees");
        StoredGUITexture stored;
        stored.color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
        stored.pixelInset = Rectf(1, 2, 3, 4);
        stored.borders[0] = 5;
        stored.borders[1] = 6;
        stored.borders[2] = 7;
        stored.borders[3] = 8;
        SerializedFileDescription description;
        description.bigEndian = form.bigEndian;
        description.typeTrees = form.typeTrees;
        AddStoredGUITexture(description, 2, stored);
        AddStoredGUILayer(description, 3, 0, false);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The name differs for each form, for example "guibt" for big endian with type trees, so
        // no form loads the file of another.
        const std::string path = m_Resources.PathOf(std::string("gui") + (form.bigEndian ? "b" : "l") + (form.typeTrees ? "t" : "n"));
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        auto* element = LoadObject<GUITexture>(path, 2);
        ASSERT_NE(element, nullptr);
        EXPECT_FLOAT_EQ(element->GetColor().g, 0.2f);
        // The height is the last of the rect's four floats and is right only if the ones before it
        // took up their proper space.
        EXPECT_FLOAT_EQ(element->GetPixelInset().height, 4.0f);
        int border[4];
        element->GetBorder(border);
        EXPECT_EQ(std::vector<int>(border, border + 4), (std::vector<int>{5, 6, 7, 8}));
        auto* layer = LoadObject<GUILayer>(path, 3);
        ASSERT_NE(layer, nullptr);
        // The layer was stored disabled, the opposite of a newly made one, so the flag must have
        // come from the file.
        EXPECT_FALSE(layer->GetEnabled());
    }
}

// Calls go through managed code to the native element and are then checked from the native side,
// and the other way round for the border.
TEST_F(GUIElementTest, ScriptsSetGUITextureValuesAndHitTestWithoutACamera)
{
    // The Mono runtime cannot be started afresh in a process that has already shut it down, so
    // this test runs in a process of its own, which the last line of the test ends.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIElementTest.ScriptsSetGUITextureValuesAndHitTestWithoutACamera");
    // The internal calls are added to the registrations before the runtime starts.
    AddInternalCallRegistration(&RegisterGUIElementsInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    GUITexture* element = MakeElement("e", Rectf(0, 0, 1, 1));
    Texture2D* texture = MakeTexture(8, 8);
    MonoImage* image = MonoTestRuntime::EngineImage();
    MonoObject* wrapper = Scripting::ConnectScriptingWrapperToObject(
        scripting_object_new(scripting_class_from_name(image, "VelkaEngine", "GUITexture")), element);
    // No scripting manager maps class IDs here, so the texture's wrapper is bound by hand.
    MonoObject* textureWrapper = Scripting::ConnectScriptingWrapperToObject(
        scripting_object_new(scripting_class_from_name(image, "VelkaEngine", "Texture2D")), texture);
    // The managed method receives its parameters as an array of pointers; for objects these are
    // the object pointers themselves.
    void* arguments[] = {wrapper, textureWrapper};
    // The rect is the inset alone (zero scale), the screen standing in for the camera.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "GUITextureValues", arguments), "0.25|30|True|True|False|10,20,30,40");
    // MakeElement left the colour at 0.5, the inset's y at 0 and the texture unset, so the values
    // read here were written by the script.
    EXPECT_EQ(element->GetColor().g, 0.25f);
    EXPECT_EQ(element->GetPixelInset().y, 20.0f);
    EXPECT_EQ(element->GetTexture(), texture);
    // The element takes over the texture's size when the texture is set; no render has run in this
    // test.
    EXPECT_EQ(element->GetCachedWidth(), 8);

    // The border goes out and comes back through a RectOffset.
    element->SetBorder(1, 2, 3, 4);
    void* only[] = {wrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "BorderRoundTrip", only), "new|NullReferenceException: GetRef");
    int border[4];
    element->GetBorder(border);
    // The round trip must leave the four values on their own sides. As they all differ, a swap of
    // left and right or of top and bottom would show.
    EXPECT_EQ(std::vector<int>(border, border + 4), (std::vector<int>{1, 2, 3, 4}));
    // The border is not zero at this point, so the zeros read afterwards prove that the script's
    // call reached the element.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "ClearBorder", only), "ok");
    element->GetBorder(border);
    EXPECT_EQ(std::vector<int>(border, border + 4), (std::vector<int>{0, 0, 0, 0}));
    FinishNewTestProcess();
}
