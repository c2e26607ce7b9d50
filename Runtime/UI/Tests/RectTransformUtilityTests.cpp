/*
 * Checks screen-point hits on a rect, with and without a camera, and the snapping of points, rects
 * and parent offsets to whole canvas pixels. The Rect helper builds the rect transforms, and the
 * snapping tests put them under a canvas. Scale 2 is used to tell pixels from canvas units: a
 * pixel is then half a unit, so results are rounded in pixels and divided back.
 */
#include <cmath>

#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/Tests/UITestSupport.h"

namespace
{
class RectTransformUtilityTest : public CanvasTest
{
protected:
    // Takes the position in world space and sets it after parenting, so the parent does not shift
    // it. A null parent leaves the rect at the top of the hierarchy.
    static RectTransform* Rect(const char* name, Transform* parent, const Vector2f& size, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
        auto* rect = go->QueryComponent<RectTransform>();
        if (parent != nullptr)
            rect->SetParent(parent);
        rect->SetSizeDelta(size);
        rect->SetPosition(position);
        return rect;
    }
};
} // namespace

TEST_F(RectTransformUtilityTest, OverlayPointsInsideOnTheEdgeAndOutside)
{
    // Pixels 100..200 in x and y.
    RectTransform* rect = Rect("rect", nullptr, {100, 100}, {150, 150, 0});
    // Without a camera the point is compared in world units as they stand. Edges count as inside,
    // at 100 as well as at 200, while a tenth of a pixel beyond is outside.
    const struct
    {
        Vector2f point;
        bool inside;
    } rows[] = {{{150, 150}, true},    {{100, 150}, true},     {{200, 200}, true}, {{99.9f, 150}, false},
                {{150, 99.9f}, false}, {{200.1f, 150}, false}, {{150, 250}, false}};
    for (const auto& row : rows)
        EXPECT_EQ(RectangleContainsScreenPoint(*rect, row.point, nullptr), row.inside) << row.point.x << ", " << row.point.y;
}

TEST_F(RectTransformUtilityTest, WithACameraTheTwoTrianglesCoverTheRectAndAParallelRayMisses)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    auto* camera = eye->QueryComponent<Camera>();
    // Straight ahead of the camera, reaching 2 units to each side of its axis.
    RectTransform* rect = Rect("rect", nullptr, {4, 4}, {0, 0, 10});
    // The screen centre, and points either side of the diagonal C0-C2.
    EXPECT_TRUE(RectangleContainsScreenPoint(*rect, {960, 540}, camera));
    // This point and the next lie on opposite sides of the diagonal, so a test that tried only one
    // triangle would fail one of them.
    EXPECT_TRUE(RectangleContainsScreenPoint(*rect, {950, 550}, camera));
    EXPECT_TRUE(RectangleContainsScreenPoint(*rect, {970, 530}, camera));
    EXPECT_FALSE(RectangleContainsScreenPoint(*rect, {0, 0}, camera));
    // Turned edge-on, the rect's plane holds the centre ray.
    rect->SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    // The quaternion is a quarter turn about y. The ray now runs within the plane and has no
    // single crossing point, which counts as a miss.
    EXPECT_FALSE(RectangleContainsScreenPoint(*rect, {960, 540}, camera));
}

TEST_F(RectTransformUtilityTest, ParentOffsetsUseTheNearlyHalfRounding)
{
    // The offset is the rounded position minus the position: 10.6 gives 11 - 10.6 = 0.4, while an
    // exact half goes down, 10.5 to 10. At scale 2, 10.4 is 20.8 pixels, rounds to 21, and the 0.2
    // is halved to 0.1.
    const struct
    {
        float parentX;
        float expected;
        float expectedAtScale2; // in canvas units: 21, 20.8 and 21.2 pixels
    } rows[] = {{10.5f, -0.5f, 0.0f}, {10.4f, -0.4f, 0.1f}, {10.6f, 0.4f, -0.1f}, {10.0f, 0.0f, 0.0f}};
    for (const auto& row : rows)
    {
        Canvas* canvas = MakeCanvas("canvas");
        Transform* canvasRect = canvas->GetGameObject().QueryComponentTransform();
        RectTransform* parent = Rect("parent", canvasRect, {10, 10}, {0, 0, 0});
        // Local, so the fraction is measured from the canvas wherever the canvas itself stands.
        parent->SetLocalPosition(Vector3f(row.parentX, 0, 0));
        RectTransform* element = Rect("element", parent, {10, 10}, {0, 0, 0});
        const Vector3f o = AccumulatedPixelOffset(*element, canvasRect, 1.0f);
        EXPECT_NEAR(o.x, row.expected, 1e-4f) << row.parentX;
        EXPECT_EQ(o.z, 0.0f);
        EXPECT_NEAR(AccumulatedPixelOffset(*element, canvasRect, 2.0f).x, row.expectedAtScale2, 1e-4f) << row.parentX;
    }
}

TEST_F(RectTransformUtilityTest, PointsAndRectsSnapToWholeCanvasPixels)
{
    Canvas* canvas = MakeCanvas("canvas");
    canvas->SetScaleFactor(2.0f);
    canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
    Transform* canvasRect = canvas->GetGameObject().QueryComponentTransform();
    // The canvas rect starts at its lower left corner; the element sits there.
    const Rectf r = canvas->GetGameObject().QueryComponent<RectTransform>()->GetRect();
    RectTransform* element = Rect("element", canvasRect, {10, 10}, {0, 0, 0});
    element->SetLocalPosition(Vector3f(r.x, r.y, 0));
    // Under a canvas scaled by 2 the kept world scale would mean a local scale of 0.5, and the
    // numbers below would no longer be canvas units.
    element->SetLocalScale(Vector3f(1, 1, 1)); // parenting kept the world scale
    // Canvas x = r.x + 10.3 is 20.6 pixels from the rect's corner: snaps to 10.5.
    const Vector2f p = PixelAdjustPoint({10.3f, 4.1f}, element, canvas);
    EXPECT_NEAR(p.x, 10.5f, 1e-3f);
    // 4.1 is 8.2 pixels, which rounds to 8 and gives 4.0.
    EXPECT_NEAR(p.y, 4.0f, 1e-3f);

    element->SetSizeDelta(Vector2f(10.3f, 6.1f));
    const Rectf snapped = PixelAdjustRect(element, canvas);
    const Rectf raw = element->GetRect();
    // Doubling an edge turns it into pixels, so what is left after the whole pixels must be close
    // to zero.
    for (const float edge : {snapped.x, snapped.y, snapped.x + snapped.width, snapped.y + snapped.height})
        EXPECT_NEAR(std::fmod(std::fabs(edge) * 2.0f, 1.0f), 0.0f, 2e-3f) << edge;
    // Each edge moves by at most half a pixel, 0.25 units, so the width can change by no more than
    // 0.5.
    EXPECT_NEAR(snapped.width, raw.width, 0.5f);

    // Missing inputs and world space leave everything as it is.
    EXPECT_EQ(PixelAdjustPoint({10.3f, 4.1f}, nullptr, canvas), Vector2f(10.3f, 4.1f));
    EXPECT_EQ(PixelAdjustPoint({10.3f, 4.1f}, element, nullptr), Vector2f(10.3f, 4.1f));
    // With no element there is no rect to hand back, so the result is an empty one.
    EXPECT_EQ(PixelAdjustRect(nullptr, canvas), Rectf(0, 0, 0, 0));
    canvas->SetRenderMode(kRenderModeWorldSpace);
    EXPECT_EQ(PixelAdjustPoint({10.3f, 4.1f}, element, canvas), Vector2f(10.3f, 4.1f));
    // The element has not changed since raw was read, so world space must return exactly that
    // rect.
    EXPECT_EQ(PixelAdjustRect(element, canvas), raw);
}
