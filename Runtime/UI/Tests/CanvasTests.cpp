/*
 * Exercises single canvases and small canvas trees: the values they start or load with, the limits
 * in their setters, the transform they get in overlay and camera mode, and what a nested canvas
 * takes from its root. The loading tests fill a StoredCanvas, build a file from it with
 * MakeCanvasFile and read the result through LoadDescription. The others make canvases with
 * MakeCanvas and drive the setters, checking results without an UpdateAll, so those effects have
 * to be immediate. Order matters inside several tests, where one setter decides whether the next
 * has any effect.
 */
#include <cmath>
#include <limits>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/UI/Tests/UITestSupport.h"

TEST_F(CanvasTest, ACanvasMadeFromCodeHasTheDefaults)
{
    // Produced directly, with no game object attached and no stored data, so the getters show what
    // a canvas holds before anything configures it.
    auto* canvas = static_cast<Canvas*>(Object::Produce(CLASS_ID(Canvas), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetStoredRenderMode(), kRenderModeWorldSpace);
    EXPECT_EQ(canvas->GetRenderMode(), kRenderModeWorldSpace);
    EXPECT_EQ(canvas->GetPlaneDistance(), 100.0f);
    EXPECT_EQ(canvas->GetReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(canvas->GetScaleFactor(), 1.0f);
    EXPECT_TRUE(canvas->GetReceivesEvents());
    EXPECT_FALSE(canvas->GetPixelPerfect());
    EXPECT_TRUE(canvas->IsRootCanvas());
    EXPECT_EQ(canvas->GetSortingOrder(), 0);
    // The test made this object itself, so it also destroys it.
    DestroySingleObject(canvas);
}

TEST_F(CanvasTest, StoredCanvasesLoadInEveryFileForm)
{
    // The two write flags say whether a field is put in the file at all. A field left out must
    // load as its default: false for the override, 0 for the order.
    struct Row
    {
        const char* what;
        bool writeOverridePixelPerfect;
        bool writeSortingOrder;
        bool expectOverridePixelPerfect;
        int expectSortingOrder;
    };
    const Row rows[] = {
        {"all fields", true, true, true, -32768},
        {"no override pixel perfect", false, true, false, -32768},
        {"no sorting order", true, false, true, 0},
    };
    for (const UIFileForm& form : kUIFileForms)
        for (const Row& row : rows)
        {
            // The streamed form has no names to tell a left-out field by.
            if (!form.typeTrees && (!row.writeOverridePixelPerfect || !row.writeSortingOrder))
                continue;
            SCOPED_TRACE(testing::Message() << row.what << " big " << form.bigEndian << " trees " << form.typeTrees);
            // The values differ from the defaults wherever the defaults test names one (12.5
            // against 100, events off against on), so a field that was skipped on load shows up.
            StoredCanvas stored;
            stored.enabled = false;
            stored.renderMode = 1;
            stored.planeDistance = 12.5f;
            stored.pixelPerfect = true;
            stored.receivesEvents = false;
            stored.overrideSorting = true;
            // True in every row, so the false expected when the field is left out can only come
            // from the default, not from this value.
            stored.overridePixelPerfect = true;
            stored.writeOverridePixelPerfect = row.writeOverridePixelPerfect;
            // Four different bytes: a missed or doubled byte swap in the big-endian forms would
            // give 0x04030201.
            stored.sortingLayerID = 0x01020304;
            // The lowest signed 16-bit value; read back as unsigned it would be 32768.
            stored.sortingOrder = -32768;
            stored.writeSortingOrder = row.writeSortingOrder;
            Canvas* canvas = LoadDescription<Canvas>(MakeCanvasFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(canvas, nullptr);
            EXPECT_FALSE(canvas->GetEnabled());
            EXPECT_EQ(canvas->GetStoredRenderMode(), 1);
            // No camera: camera mode acts as overlay, the stored mode stays.
            EXPECT_EQ(canvas->GetRenderMode(), kRenderModeScreenSpaceOverlay);
            EXPECT_EQ(canvas->GetPlaneDistance(), 12.5f);
            EXPECT_TRUE(canvas->GetPixelPerfect());
            EXPECT_FALSE(canvas->GetReceivesEvents());
            EXPECT_TRUE(canvas->GetOverrideSorting());
            EXPECT_EQ(canvas->GetOverridePixelPerfect(), row.expectOverridePixelPerfect);
            // The canvas acts as overlay here, yet its own layer ID stays as stored.
            EXPECT_EQ(canvas->GetOwnSortingLayerID(), 0x01020304);
            EXPECT_EQ(canvas->GetOwnSortingOrder(), row.expectSortingOrder);
        }
}

TEST_F(CanvasTest, StreamedFormHasFourBytesAfterThePlaneDistance)
{
    // The flags alternate 1, 0, 1, 0, so two neighbours written in the wrong order would change
    // the bytes.
    StoredCanvas stored;
    stored.planeDistance = 3.0f;
    stored.pixelPerfect = true;
    stored.receivesEvents = false;
    stored.overrideSorting = true;
    stored.overridePixelPerfect = false;
    stored.sortingLayerID = 0x11223344;
    stored.sortingOrder = 0x5566;
    SerializeByteArray bytes;
    // Little-endian, no type trees. 3.0f is 0x40400000 and comes out as 00 00 40 40, the layer ID
    // 0x11223344 as 44 33 22 11, and the order 0x5566 as just two bytes, 66 55.
    WriteSerializedFile(MakeCanvasFile(stored, false, false), bytes);
    // planeDistance, the four flags, the layer ID, the order; nothing between.
    const uint8_t tail[] = {0x00, 0x00, 0x40, 0x40, 1, 0, 1, 0, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55};
    const std::string all(bytes.begin(), bytes.end());
    // The length is passed because the tail begins with a zero byte: as a plain C string it would
    // be empty, and an empty string is found in anything.
    EXPECT_NE(all.find(std::string(reinterpret_cast<const char*>(tail), sizeof(tail))), std::string::npos);

    // The same form is read back, so reader and writer must agree on the layout and not only the
    // writer with the table above.
    Canvas* canvas = LoadDescription<Canvas>(MakeCanvasFile(stored, false, false));
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetOwnSortingLayerID(), 0x11223344);
    EXPECT_EQ(canvas->GetOwnSortingOrder(), 0x5566);
    EXPECT_FALSE(canvas->GetOverridePixelPerfect());
}

TEST_F(CanvasTest, StoredValuesOutsideTheRangesLoadSafely)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Nine files: three distances that are not finite, each with three modes outside the enum.
    for (const float distance : {nan, inf, -inf})
        for (const int mode : {-1, 7, 0x7FFFFFFF})
        {
            StoredCanvas stored;
            stored.planeDistance = distance;
            stored.renderMode = mode;
            stored.sortingOrder = 32767;
            Canvas* canvas = LoadDescription<Canvas>(MakeCanvasFile(stored, false, true));
            ASSERT_NE(canvas, nullptr);
            // The mode is kept as stored, even -1; loading does not replace it with a valid one.
            EXPECT_EQ(canvas->GetStoredRenderMode(), mode);
            EXPECT_EQ(canvas->GetOwnSortingOrder(), 32767);
            EXPECT_EQ(canvas->GetScaleFactor(), 1.0f);
        }
}

TEST_F(CanvasTest, ScaleFactorAndReferencePixelsPerUnitClamp)
{
    Canvas* canvas = MakeCanvas("canvas");
    // The row order matters, as one canvas takes them all. Zero and negative values are raised to
    // 0.0001, while NaN is ignored and leaves the 2.5 set by the row before.
    const struct
    {
        float set;
        float expected;
    } rows[] = {{0.0f, 0.0001f}, {-4.0f, 0.0001f}, {2.5f, 2.5f}, {std::numeric_limits<float>::quiet_NaN(), 2.5f}};
    for (const auto& row : rows)
    {
        canvas->SetScaleFactor(row.set);
        EXPECT_EQ(canvas->GetScaleFactor(), row.expected) << row.set;
        canvas->SetReferencePixelsPerUnit(row.set);
        EXPECT_EQ(canvas->GetReferencePixelsPerUnit(), row.expected) << row.set;
    }
}

TEST_F(CanvasTest, OverlayRootFitsTheScreen)
{
    Canvas* canvas = MakeCanvas("canvas");
    // A unit quaternion (0.36 + 0.64 = 1) turned about y, so the identity rotation checked below
    // must come from the switch to overlay.
    canvas->GetGameObject().QueryComponentTransform()->SetRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    canvas->SetScaleFactor(2.0f);
    canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
    auto* rect = canvas->GetGameObject().QueryComponent<RectTransform>();
    // 1920 x 1080 divided by the scale of 2. At this scale the screen's centre in pixels, checked
    // as the anchored position, happens to be the same pair of numbers.
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(960, 540));
    EXPECT_EQ(rect->GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(960, 540));
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(rect->GetAnchorMax(), Vector2f(0, 0));
    const Quaternionf rotation = rect->GetRotation();
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.y, 0.0f);

    // A resized screen refits.
    s_ScreenWidth = 800;
    s_ScreenHeight = 600;
    canvas->UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(400, 300));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(400, 300));

    // World space leaves the rect transform alone.
    canvas->SetRenderMode(kRenderModeWorldSpace);
    s_ScreenWidth = 100;
    // A refit would make the width 100 / 2 = 50; the old 400 shows that none took place, even when
    // asked for directly.
    canvas->UpdateCanvasRectTransform(true);
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(400, 300));
}

TEST_F(CanvasTest, CameraCanvasStandsInFrontOfItsCameraUnlessTheCameraIsItsChild)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    eye->QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    auto* camera = eye->QueryComponent<Camera>();
    Canvas* canvas = MakeCanvas("canvas");
    canvas->SetPlaneDistance(10.0f);
    // The camera is set before the mode, because camera mode without a camera acts as overlay.
    canvas->SetCamera(camera);
    canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    EXPECT_EQ(canvas->GetRenderMode(), kRenderModeScreenSpaceCamera);
    EXPECT_EQ(canvas->GetCamera(), camera);
    Transform* own = canvas->GetGameObject().QueryComponentTransform();
    // The unturned camera looks along +z, so a plane distance of 10 puts the canvas at z = 3 + 10.
    EXPECT_EQ(own->GetPosition(), Vector3f(1, 2, 13));

    // A camera below the canvas is not followed.
    Canvas* holder = MakeCanvas("holder");
    Velka::GameObject* child = CreateGameObject("child eye", "Transform", "Camera", nullptr);
    child->QueryComponentTransform()->SetParent(holder->GetGameObject().QueryComponentTransform());
    // Set after parenting, so this is the world position with the holder at the origin. Following
    // this camera would move the holder to x = 5 and carry the camera along with it.
    child->QueryComponentTransform()->SetPosition(Vector3f(5, 0, 0));
    holder->SetCamera(child->QueryComponent<Camera>());
    holder->SetRenderMode(kRenderModeScreenSpaceCamera);
    EXPECT_EQ(holder->GetGameObject().QueryComponentTransform()->GetPosition(), Vector3f(0, 0, 0));
}

TEST_F(CanvasTest, SwitchingToOverlayMovesTheCanvasToTheDefaultLayer)
{
    Tags();
    Canvas* canvas = MakeCanvas("canvas");
    // ID, name and value describe one layer: 9 is "Front" with value 1, 7 is "Back" with value -1,
    // and the default is 0 with value 0.
    canvas->SetSortingLayerID(9);
    EXPECT_EQ(canvas->GetSortingLayerID(), 9);
    EXPECT_EQ(canvas->GetCachedSortingLayerValue(), 1);
    EXPECT_EQ(canvas->GetSortingLayerName(), "Front");
    // An ID that no layer has selects the default layer instead of keeping layer 9.
    canvas->SetSortingLayerID(1234);
    EXPECT_EQ(canvas->GetSortingLayerID(), 0);
    // Leaves the default layer again, so the switch to overlay has something to reset.
    canvas->SetSortingLayerName("Back");
    EXPECT_EQ(canvas->GetSortingLayerID(), 7);
    EXPECT_EQ(canvas->GetCachedSortingLayerValue(), -1);
    canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(canvas->GetSortingLayerID(), 0);
    EXPECT_EQ(canvas->GetCachedSortingLayerValue(), 0);
    // Overlay canvases keep the default layer.
    canvas->SetSortingLayerID(9);
    EXPECT_EQ(canvas->GetSortingLayerID(), 0);
}

TEST_F(CanvasTest, NestedCanvasesFollowTheirRoot)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", root);
    ASSERT_EQ(nested->GetParentCanvas(), root);
    EXPECT_EQ(root->GetNestedCanvases(), std::vector<Canvas*>{nested});
    root->SetRenderMode(kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(nested->GetRenderMode(), kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(nested->GetStoredRenderMode(), kRenderModeWorldSpace);

    // Root-only setters reach the root; sorting is ignored without override.
    nested->SetScaleFactor(3.0f);
    EXPECT_EQ(root->GetScaleFactor(), 3.0f);
    root->SetSortingOrder(4);
    // Dropped, not saved for later: the own order is still 0 afterwards and the getter gives the
    // root's 4. The same call works once the override is on.
    nested->SetSortingOrder(9);
    EXPECT_EQ(nested->GetOwnSortingOrder(), 0);
    EXPECT_EQ(nested->GetSortingOrder(), 4);
    nested->SetOverrideSorting(true);
    // The override takes the canvas out of the nested list, though its parent link remains.
    EXPECT_TRUE(root->GetNestedCanvases().empty());
    nested->SetSortingOrder(9);
    EXPECT_EQ(nested->GetSortingOrder(), 9);

    // Override on a root does nothing.
    root->SetOverrideSorting(true);
    EXPECT_FALSE(root->GetOverrideSorting());

    // Disabling the parent makes the nested canvas a root at once.
    root->SetEnabled(false);
    EXPECT_TRUE(nested->IsRootCanvas());
    root->SetEnabled(true);
    // Enabling links the two again without an update in between.
    EXPECT_EQ(nested->GetParentCanvas(), root);
}

// A nested canvas with its own sorting is not in its parent's nested list;
// the parent going first must still not leave it pointing at the parent.
TEST_F(CanvasTest, AParentDestroyedFirstForgetsChildrenWithTheirOwnSorting)
{
    Canvas* root = MakeCanvas("root");
    Canvas* sorted = MakeCanvas("sorted", root);
    Canvas* plain = MakeCanvas("plain", root);
    sorted->SetOverrideSorting(true);
    // Both checks are needed for the case: the link to the parent exists, but the parent's list
    // holds only the other child.
    ASSERT_EQ(sorted->GetParentCanvas(), root);
    ASSERT_EQ(root->GetNestedCanvases(), std::vector<Canvas*>{plain});
    // Deleted without leaving the manager, as when a whole scene goes at once.
    DestroySingleObject(root);
    // Read right after the destruction with no update between, so the links must be cut by the
    // destruction itself.
    EXPECT_TRUE(sorted->IsRootCanvas());
    EXPECT_TRUE(plain->IsRootCanvas());
    EXPECT_EQ(&sorted->GetRootCanvas(), sorted);
}
