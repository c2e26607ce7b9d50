/*
 * Checks how GUI drawing converts colours, clips to a rect and draws cached text meshes. Clipping
 * rests on a matrix that maps the clip rect onto the inner texels of a small alpha texture whose
 * border is transparent; the tests map points with that matrix and look the result up as a shader
 * would. The pure computations run without a device. The others use the drawing fixture and read
 * matrices and draw calls back from its recording device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/IMGUI/Tests/IMGUIDrawingTestSupport.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// The input w of 1 lets the matrix's translation apply. No division by w is needed, because the
// clip matrix leaves it at 1.
Vector2f ClipUV(const Matrix4x4f& m, float x, float y)
{
    const Vector4f v = m.MultiplyVector4(Vector4f(x, y, 0.0f, 1.0f));
    return Vector2f(v.x, v.y);
}

// What a point-filtered, clamped lookup of the clip texture answers at uv.
int SampleClip(const Texture2D& texture, Vector2f uv)
{
    // Clamping sends every coordinate outside the texture to a border texel. 0.0625 * 16 = 1 is
    // the first inner texel, and 0.9375 * 16 = 15 is already the far border.
    auto texel = [](float t) { return std::clamp(int(std::floor(t * 16.0f)), 0, 15); };
    return texture.GetImageData()[texel(uv.y) * 16 + texel(uv.x)];
}
} // namespace

TEST(GUITextureDrawingTest, ColoursAreClampedThenRoundedToBytes)
{
    struct Case
    {
        float value;
        uint8_t expected;
    };
    // 0.5 * 255 = 127.5 rounds up to 128, and 0.25 * 255 = 63.75 to 64. Values out of range stop
    // at 0 or 255 instead of wrapping, and NaN counts as 0.
    const Case cases[] = {{0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {-3.0f, 0}, {7.0f, 255}, {0.25f, 64}, {std::nanf(""), 0}};
    for (const Case& c : cases)
    {
        // The tested value goes in as red and alpha, with fixed green and blue between them, so
        // mixed-up channels would show.
        const ColorRGBA32 color = GUITextureDrawing::ToColor32(c.value, 0.0f, 1.0f, c.value);
        EXPECT_EQ(color.r, c.expected) << c.value;
        EXPECT_EQ(color.a, c.expected) << c.value;
        EXPECT_EQ(color.g, 0);
        EXPECT_EQ(color.b, 255);
    }
}

TEST(GUITextureDrawingTest, AnEmptyClipRectScalesByInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const Matrix4x4f wide = GUITextureDrawing::ComputeClipMatrix(Rectf(10, 20, 0, 50));
    EXPECT_EQ(wide.Get(0, 0), inf);
    // 0.875 is 14/16, the share of the texture inside its border, spread here over a height of 50.
    EXPECT_FLOAT_EQ(wide.Get(1, 1), 0.875f / 50.0f);
    // A negative size is treated like an empty one; dividing by it would give a negative, mirrored
    // scale.
    const Matrix4x4f flat = GUITextureDrawing::ComputeClipMatrix(Rectf(10, 20, 30, -1));
    EXPECT_EQ(flat.Get(1, 1), inf);
    // Every point but none gets a third coordinate of 1.
    const Vector4f p = GUITextureDrawing::ComputeClipMatrix(Rectf(10, 20, 30, 40)).MultiplyVector4(Vector4f(3.0f, 4.0f, 9.0f, 1.0f));
    // The input z was 9, so this shows that the result does not depend on it.
    EXPECT_FLOAT_EQ(p.z, 1.0f);
    EXPECT_FLOAT_EQ(p.w, 1.0f);
}

// A suite of its own, because googletest does not allow TEST and TEST_F to share a suite name.
class GUITextureDrawingDeviceTest : public IMGUIDrawingTest
{
};

TEST_F(GUITextureDrawingDeviceTest, TheClipTextureIsMadeOnceWithATransparentBorder)
{
    Texture2D* texture = GUITextureDrawing::InitializeClipTexture();
    ASSERT_NE(texture, nullptr);
    // A second call must hand back the same object rather than build another.
    EXPECT_EQ(GUITextureDrawing::InitializeClipTexture(), texture);
    EXPECT_STREQ(texture->GetName(), "VelkaGUIClip");
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatAlpha8);
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_EQ(texture->GetFilterMode(), 0);
    EXPECT_EQ(texture->GetWrapMode(), 1);
    EXPECT_EQ(texture->GetHideFlags(), 61);
    const uint8_t* texels = texture->GetImageData();
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // Indices 1 to 14 are inner on both axes, which leaves a border one texel wide.
            const bool inner = x > 0 && x < 15 && y > 0 && y < 15;
            EXPECT_EQ(texels[y * 16 + x], inner ? 255 : 0) << x << "," << y;
            opaque += texels[y * 16 + x] == 255;
        }
    EXPECT_EQ(opaque, 14 * 14);
}

TEST_F(GUITextureDrawingDeviceTest, TheClipRectCoversExactlyTheInnerTexels)
{
    Texture2D* texture = GUITextureDrawing::InitializeClipTexture();
    ASSERT_NE(texture, nullptr);
    // With this size a texel covers 140 / 14 = 10 units across and 70 / 14 = 5 down.
    const Rectf r(10, 20, 140, 70);
    GUITextureDrawing::SetClipRect(r);
    const Matrix4x4f m = ClipTextureMatrix();
    EXPECT_TRUE(CompareApproximately(m, GUITextureDrawing::ComputeClipMatrix(r)));
    // The near corner lands at 1/16, the start of the first inner texel; the far corner below
    // lands at 15/16, where the last one ends.
    const Vector2f edge = ClipUV(m, r.x, r.y);
    EXPECT_FLOAT_EQ(edge.x, 0.0625f);
    EXPECT_FLOAT_EQ(edge.y, 0.0625f);
    const Vector2f far = ClipUV(m, r.x + r.width, r.y + r.height);
    EXPECT_FLOAT_EQ(far.x, 0.9375f);
    EXPECT_FLOAT_EQ(far.y, 0.9375f);
    // One texel is a fourteenth of the rect.
    const float texelX = r.width / 14.0f, texelY = r.height / 14.0f;
    struct Case
    {
        float x, y;
        int expected;
    };
    // The far edge is exclusive: 0.01 inside it still hits texel 14, while 0.01 beyond falls on
    // texel 15 and is hidden. A point one texel left of the rect maps to u = 0.
    const Case cases[] = {
        {r.x, r.y, 255},
        {r.x + r.width - 0.01f, r.y + r.height - 0.01f, 255},
        {r.x - texelX, r.y + 5.0f, 0},
        {r.x + 5.0f, r.y - texelY, 0},
        {r.x + r.width + 0.01f, r.y + 5.0f, 0},
        {r.x - 1000.0f, r.y + 1000.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SampleClip(*texture, ClipUV(m, c.x, c.y)), c.expected) << c.x << "," << c.y;
    // An empty rect lets nothing through, not even its own corner.
    const Matrix4x4f none = GUITextureDrawing::ComputeClipMatrix(Rectf(10, 20, 0, 70));
    // The infinite scale makes x infinite or NaN. Either fails the range test, which is why the
    // whole range is negated instead of testing for a value outside it.
    const Vector4f inside = none.MultiplyVector4(Vector4f(10.5f, 30.0f, 0.0f, 1.0f));
    EXPECT_FALSE(inside.x >= 0.0625f && inside.x <= 0.9375f);
}

TEST_F(GUITextureDrawingDeviceTest, MaterialsComeFromTheBuiltinShadersAndBringTheClipTexture)
{
    struct Case
    {
        Velka::Material* (*get)();
        const char* shader;
    };
    const Case cases[] = {{&GUITextureDrawing::GetClipMaterial, "Hidden/Internal-GUITextureClip"},
                          {&GUITextureDrawing::GetClipTextMaterial, "Hidden/Internal-GUITextureClipText"},
                          {&GUITextureDrawing::GetBlitMaterial, "Hidden/Internal-GUITextureBlit"}};
    for (const Case& c : cases)
    {
        Velka::Material* material = c.get();
        ASSERT_NE(material, nullptr) << c.shader;
        // Asking again must give the same material, not a new one.
        EXPECT_EQ(c.get(), material) << c.shader;
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_STREQ(material->GetShader()->GetName(), c.shader);
        EXPECT_EQ(material->GetHideFlags(), 61);
    }
}

TEST_F(GUITextureDrawingDeviceTest, TextMeshesDrawAtTheirOffsetAndPutTheMatricesBack)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    const Vector3f positions[] = {{0, 0, 0}, {7, 0, 0}, {7, 16, 0}, {0, 16, 0}};
    const ColorRGBA32 colors[] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255),
                                  ColorRGBA32(255, 0, 0, 255)};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetColors(colors, 4);
    mesh->SetUv(0, uvs, 4);
    // Two triangles, 0-1-2 and 0-2-3, make up the quad of 7 by 16.
    mesh->SetSubMeshes({{0, 1, 2, 0, 2, 3}}, {kPrimitiveTriangles});
    CachedTextMesh entry;
    entry.mesh = mesh;
    entry.rect = Rectf(0, 0, 7, 16);
    entry.anchor = 4; // middle centre
    Matrix4x4f view, world;
    // Neither matrix is the identity, so a draw that reset them instead of restoring them would be
    // caught.
    view.SetTranslate(Vector3f(1, 2, 3));
    world.SetScale(Vector3f(2, 2, 2));
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    // Drops the calls made by the setup above, which would otherwise count towards the two
    // expected below.
    m_Device.ClearLog();
    GUITextureDrawing::DrawTextMesh(nullptr, Rectf(10, 20, 100, 40), entry);
    EXPECT_TRUE(CompareApproximately(m_Device.GetViewMatrix(), view));
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world));
    // Set for the text, then back; one draw per pass of the clip-text material.
    EXPECT_EQ(m_Device.LinesContaining("SetViewMatrix").size(), 2u);
    EXPECT_EQ(m_Device.LinesContaining("DrawBuffers").size(), size_t(GUITextureDrawing::GetClipTextMaterial()->GetPassCount()));
    // Nothing to draw without a mesh.
    m_Device.ClearLog();
    entry.mesh = nullptr;
    GUITextureDrawing::DrawTextMesh(nullptr, Rectf(10, 20, 100, 40), entry);
    EXPECT_TRUE(m_Device.LinesContaining("DrawBuffers").empty());
}
