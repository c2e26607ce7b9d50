// The canvas manager: drawn order by mode, sorting order and plane
// distance, render order, the managed will-render call, the frame hooks'
// slots and the first update of a canvas made from code.
#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Runtime/UI/UIHooks.h"

namespace canvasmanagertests
{
// One entry per player loop slot, indexed by the enum's value. Null means empty or cleared.
void (*s_Slots[kPlayerLoopSlotCount])() = {};
// Stands in for the player loop's setter through UIHooks, so a test can read back what the manager
// wrote.
void SetSlot(PlayerLoopSlot slot, void (*callback)()) { s_Slots[size_t(slot)] = callback; }
int s_WillRenderCalls = 0;
// Gets one entry per callback, 1 if the canvas's order was still dirty at that moment and 0 if
// not.
std::vector<int> s_PendingAtWillRender;
} // namespace canvasmanagertests

class CanvasManagerTest : public CanvasTest
{
protected:
    // The canvas is made first and configured afterwards, so the tests that use it without calling
    // SortCanvases also rely on the setters to keep the drawn list in order.
    static Canvas* Overlay(const char* name, int order)
    {
        Canvas* canvas = MakeCanvas(name);
        canvas->SetRenderMode(kRenderModeScreenSpaceOverlay);
        canvas->SetSortingOrder(order);
        return canvas;
    }
};

TEST_F(CanvasManagerTest, OverlayCanvasesAreDrawnBySortingOrderInTheOrderAdded)
{
    Canvas* five = Overlay("five", 5);
    Canvas* one = Overlay("one", 1);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{one, five}));
    // A later canvas of order 5 goes after the first one; so does an insert.
    Velka::GameObject* go = CreateGameObject("late", "RectTransform", nullptr);
    // Deactivated before the canvas is added, so mode and order are already final when Activate
    // puts it into the list. This exercises the insert rather than a re-sort.
    go->Deactivate(kNormalDeactivate);
    VelkaStr error;
    auto* late = static_cast<Canvas*>(AddComponentWithRequirements(*go, CLASS_ID(Canvas), nullptr, &error));
    late->SetRenderMode(kRenderModeScreenSpaceOverlay);
    late->SetSortingOrder(5);
    go->Activate();
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{one, five, late}));
    // A full sort has to be stable, or the two canvases of order 5 could swap.
    GetCanvasManager()->SortCanvases();
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{one, five, late}));
    // The render order counts from 0, so the third canvas has 2.
    EXPECT_EQ(GetCanvasManager()->GetRenderOrder(late), 2);
    // Re-sorted when an overlay canvas's order changes.
    one->SetSortingOrder(9);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{five, late, one}));
}

TEST_F(CanvasManagerTest, CameraCanvasesAreDrawnFarthestFirst)
{
    // The camera is needed because a camera-mode canvas without one is ordered as an overlay, by
    // sorting order and not by distance.
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    auto* camera = eye->QueryComponent<Camera>();
    Canvas* near = MakeCanvas("near");
    Canvas* far = MakeCanvas("far");
    for (Canvas* canvas : {near, far})
    {
        canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
        canvas->SetCamera(camera);
    }
    near->SetPlaneDistance(10);
    far->SetPlaneDistance(100);
    // The near canvas was made first, so creation order alone would give the opposite list. The
    // distance setters have to move it without a call to SortCanvases.
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{far, near}));
    EXPECT_TRUE(CompareDrawnCanvases(far, near));
    EXPECT_FALSE(CompareDrawnCanvases(near, far));
    // World space comes after the camera canvases and is unordered within.
    Canvas* world = MakeCanvas("world");
    // No mode is set on these two, so the checks below rest on MakeCanvas giving world space
    // canvases.
    Canvas* other = MakeCanvas("other");
    EXPECT_TRUE(CompareDrawnCanvases(near, world));
    EXPECT_FALSE(CompareDrawnCanvases(world, near));
    // False in both directions means equivalent, and a stable sort then keeps the order in which
    // they were added.
    EXPECT_FALSE(CompareDrawnCanvases(world, other));
    EXPECT_FALSE(CompareDrawnCanvases(other, world));
}

namespace canvasmanagertests
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One canvas of a drawn list: a camera-mode canvas without a camera draws as
// an overlay.
struct CanvasSetting
{
    const char* name;
    int mode;
    // Has no effect in world space: World1 with 9 stays ahead of World2 with -4.
    int order;
    // Counts only for a camera-mode canvas that has its camera. Lost has 500 but is placed by its
    // sorting order.
    float distance;
    bool camera;
};
} // namespace canvasmanagertests

TEST_F(CanvasManagerTest, MixedListsSortByModeThenWithinTheMode)
{
    using canvasmanagertests::CanvasSetting;
    using canvasmanagertests::kNaN;
    constexpr int kOverlay = kRenderModeScreenSpaceOverlay, kCamera = kRenderModeScreenSpaceCamera, kWorld = kRenderModeWorldSpace;
    // Each case lists canvases in the order they are added and the names in the order they should
    // be drawn. In the third, Lost has no camera, so its order 4 puts it between Over0 and Over7.
    // In the fourth, a NaN distance goes behind the other camera canvases, and in the last, Tie1
    // and Tie2 share order 2 and keep their added order.
    const struct
    {
        std::vector<CanvasSetting> canvases;
        const char* expected;
    } cases[] = {
        {{{"CamA", kCamera, 0, 50, true},
          {"Over5", kOverlay, 5, 100, false},
          {"CamB", kCamera, 0, 80, true},
          {"Over1", kOverlay, 1, 100, false}},
         "Over1 Over5 CamB CamA"},
        {{{"World1", kWorld, 9, 1, false},
          {"Over3", kOverlay, 3, 100, false},
          {"Near", kCamera, 0, 10, true},
          {"World2", kWorld, -4, 200, false},
          {"Over2", kOverlay, 2, 100, false}},
         "Over2 Over3 Near World1 World2"},
        {{{"Lost", kCamera, 4, 500, false},
          {"Over7", kOverlay, 7, 100, false},
          {"Cam", kCamera, 0, 5, true},
          {"Over0", kOverlay, 0, 100, false}},
         "Over0 Lost Over7 Cam"},
        {{{"CamNaN", kCamera, 0, kNaN, true},
          {"Far", kCamera, 0, 100, true},
          {"Over", kOverlay, 0, 100, false},
          {"Near", kCamera, 0, 1, true}},
         "Over Far Near CamNaN"},
        {{{"Tie1", kOverlay, 2, 100, false},
          {"World", kWorld, 0, 100, false},
          {"Tie2", kOverlay, 2, 100, false},
          {"Low", kOverlay, -1, 100, false}},
         "Low Tie1 Tie2 World"},
    };
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    auto* camera = eye->QueryComponent<Camera>();
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.expected);
        std::vector<Canvas*> made;
        for (const CanvasSetting& setting : row.canvases)
        {
            Canvas* canvas = MakeCanvas(setting.name);
            canvas->SetRenderMode(setting.mode);
            canvas->SetCamera(setting.camera ? camera : nullptr);
            canvas->SetSortingOrder(setting.order);
            canvas->SetPlaneDistance(setting.distance);
            made.push_back(canvas);
        }
        // Sorted explicitly, so the result does not depend on which setters re-sort by themselves.
        GetCanvasManager()->SortCanvases();
        std::string drawn;
        for (const Canvas* canvas : GetCanvasManager()->GetDrawnCanvases())
            drawn += (drawn.empty() ? "" : " ") + std::string(canvas->GetName());
        EXPECT_EQ(drawn, row.expected);
        // The canvases go before the next case, whose expected names cover its own canvases only.
        for (Canvas* canvas : made)
            DestroyObjectHighLevel(canvas, true);
        // An assert, because a canvas left over would spoil each later case as well.
        ASSERT_TRUE(GetCanvasManager()->GetDrawnCanvases().empty());
    }
}

TEST_F(CanvasManagerTest, TheDrawnOrderIsAStrictWeakOrderingOnRandomLists)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    auto* camera = eye->QueryComponent<Camera>();
    // A fixed seed gives the same lists on each run, so a failure can be reproduced.
    std::mt19937 random(20261230);
    // The repeated 10 makes ties more likely, while NaN and the negative distance are the values a
    // plain comparison would handle badly or unexpectedly.
    const float distances[] = {1, 10, 10, 100, canvasmanagertests::kNaN, -5};
    for (int list = 0; list < 8; ++list)
    {
        std::vector<Canvas*> canvases;
        for (int i = 0; i < 14; ++i)
        {
            Canvas* canvas = MakeCanvas(("c" + std::to_string(i)).c_str());
            canvas->SetRenderMode(int(random() % 3));
            // About one canvas in four gets no camera, which mixes camera-mode canvases into the
            // overlays.
            canvas->SetCamera(random() % 4 != 0 ? camera : nullptr);
            // Orders run from -2 to 2. With fourteen canvases and five values, some orders must
            // repeat.
            canvas->SetSortingOrder(int(random() % 5) - 2);
            canvas->SetPlaneDistance(distances[random() % std::size(distances)]);
            canvases.push_back(canvas);
        }
        const auto less = [](const Canvas* a, const Canvas* b) { return CompareDrawnCanvases(a, b); };
        // Equivalence as a sort sees it: neither canvas goes before the other.
        const auto same = [&](const Canvas* a, const Canvas* b) { return !less(a, b) && !less(b, a); };
        // Irreflexive, asymmetric, transitive, and so is incomparability.
        int broken = 0;
        std::string first;
        // Counts each broken rule but keeps the text of the first one only, since a single fault
        // can fail for many of the 14 * 14 * 14 = 2744 triples.
        const auto check = [&](bool holds, const char* rule, const Canvas* a, const Canvas* b, const Canvas* c) {
            if (holds)
                return;
            if (broken++ == 0)
                first = std::string(rule) + ": " + a->GetName() + " " + b->GetName() + " " + c->GetName();
        };
        for (const Canvas* a : canvases)
            for (const Canvas* b : canvases)
                for (const Canvas* c : canvases)
                {
                    check(!less(a, a), "irreflexive", a, a, a);
                    check(!(less(a, b) && less(b, a)), "asymmetric", a, b, b);
                    // Written as an implication: it holds when the premise is false or the
                    // conclusion is true.
                    check(!(less(a, b) && less(b, c)) || less(a, c), "transitive", a, b, c);
                    // This is the rule that NaN breaks under a plain comparison. NaN would tie
                    // with both 1 and 100 while those two are ordered, so ties would not carry
                    // over and a sort could give any result.
                    check(!(same(a, b) && same(b, c)) || same(a, c), "incomparability transitive", a, b, c);
                }
        EXPECT_EQ(broken, 0) << first;
        // And the sorted list is in that order.
        GetCanvasManager()->SortCanvases();
        const std::vector<Canvas*>& drawn = GetCanvasManager()->GetDrawnCanvases();
        // Passes when no canvas goes before its predecessor, so ties in either order are accepted
        // here.
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(), less));
        for (Canvas* canvas : canvases)
            DestroyObjectHighLevel(canvas, true);
    }
}

TEST_F(CanvasManagerTest, ANestedCanvasIsNotDrawnOnItsOwnUnlessItOverridesSorting)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", root);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{root}));
    // A canvas that is not in the drawn list still gets a render order, here the one after its
    // root.
    EXPECT_EQ(GetCanvasManager()->GetRenderOrder(nested), 1);
    // The setter alone has to add the canvas to the drawn list, and clearing the override has to
    // take it out again.
    nested->SetOverrideSorting(true);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{root, nested}));
    nested->SetOverrideSorting(false);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{root}));
    // Disabling the root makes the nested canvas a root of its own.
    root->SetEnabled(false);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{nested}));
    // With the root back, the nested canvas is no longer a root and must leave the list, or it
    // would be drawn twice.
    root->SetEnabled(true);
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases(), (std::vector<Canvas*>{root}));
}

TEST_F(CanvasManagerTest, WillRenderCanvasesRunsBeforeTheUpdatesAndTheyGoOnWithoutIt)
{
    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    canvasmanagertests::s_WillRenderCalls = 0;
    canvasmanagertests::s_PendingAtWillRender.clear();
    // The callback gets the manager as an argument and captures nothing, so it reports through the
    // namespace's counters.
    GetCanvasManager()->SetWillRenderCanvasesFunction([](CanvasManager& manager) {
        ++canvasmanagertests::s_WillRenderCalls;
        canvasmanagertests::s_PendingAtWillRender.push_back(
            int(manager.GetDrawnCanvases().front()->GetRenderList().IsDirty(kCanvasOrderDirty)));
    });
    UpdateAll();
    EXPECT_EQ(canvasmanagertests::s_WillRenderCalls, 1);
    // The order bit was still set inside the callback, which proves that the canvas had not been
    // updated yet. Changes made in the callback can therefore still be part of the same update.
    EXPECT_EQ(canvasmanagertests::s_PendingAtWillRender, std::vector<int>{1});
    // A depth of 0 instead of the unassigned -1 shows that the update went on after the callback.
    EXPECT_EQ(renderer->GetRelativeDepth(), 0);
    // No scripting runtime: the managed method is not found, nothing is
    // invoked and the canvases still update.
    GetCanvasManager()->SetWillRenderCanvasesFunction(&CanvasManager::InvokeManagedWillRenderCanvases);
    // The first update left the order clean, so it is dirtied again to give the second one
    // something to clear.
    canvas->GetRenderList().MarkDirty(kCanvasOrderDirty);
    UpdateAll();
    EXPECT_FALSE(canvas->GetRenderList().IsDirty(kCanvasOrderDirty));
    EXPECT_EQ(renderer->GetRelativeDepth(), 0);
}

TEST_F(CanvasManagerTest, TheManagerWritesItsSixLoopSlotsAndClearsThemWhenItGoes)
{
    // The hooks are shared by the whole program, so they are kept here and put back at the end.
    const UIHooks saved = GetUIHooks();
    UIHooks hooks = saved;
    hooks.setPlayerLoopSlot = &canvasmanagertests::SetSlot;
    SetUIHooks(hooks);
    // The fixture's manager goes first, because the slots are written when a manager is created.
    // The array is emptied after that, so what it holds later comes from the new manager.
    DestroyCanvasManager();
    std::fill(std::begin(canvasmanagertests::s_Slots), std::end(canvasmanagertests::s_Slots), nullptr);
    CreateCanvasManager();
    const struct
    {
        PlayerLoopSlot slot;
        void (*hook)();
    } rows[] = {{PlayerLoopSlot::CanvasWorldSpaceSubmit, &CanvasSubmitWorldSpaceHook},
                {PlayerLoopSlot::CanvasCameraSubmit, &CanvasSubmitCameraHook},
                {PlayerLoopSlot::CanvasOverlayRender, &CanvasRenderOverlaysHook},
                {PlayerLoopSlot::CanvasFit, &CanvasFitScreenSpaceHook},
                {PlayerLoopSlot::CanvasPlace, &CanvasPlaceInFrontOfCamerasHook},
                {PlayerLoopSlot::CanvasUpdate, &CanvasUpdateHook}};
    for (const auto& row : rows)
        EXPECT_EQ(canvasmanagertests::s_Slots[size_t(row.slot)], row.hook) << PlayerLoopSlotName(row.slot);
    // Nothing beyond its own slots.
    size_t written = 0;
    // Adds 1 for each slot that is not null. A slot written by mistake would raise the count above
    // the six rows.
    for (auto* slot : canvasmanagertests::s_Slots)
        written += slot != nullptr;
    EXPECT_EQ(written, std::size(rows));
    DestroyCanvasManager();
    EXPECT_EQ(GetCanvasManager(), nullptr);
    for (const auto& row : rows)
    {
        EXPECT_EQ(canvasmanagertests::s_Slots[size_t(row.slot)], nullptr) << PlayerLoopSlotName(row.slot);
        row.hook(); // nothing without a manager
    }
    // The saved hooks go back before a manager is made again, so its slots are written through
    // them and not into the test's array. Later code then finds a manager as it did before.
    SetUIHooks(saved);
    CreateCanvasManager();
}

TEST_F(CanvasManagerTest, AScreenSpaceCanvasMadeFromCodeIsFittedOnItsFirstUpdate)
{
    Canvas* canvas = Overlay("overlay", 0);
    auto* rect = canvas->GetGameObject().QueryComponent<RectTransform>();
    // The canvas must still be waiting for its fit, or the update below would prove nothing.
    ASSERT_TRUE(canvas->IsRectUpdatePending());
    // The test screen's size is set after the canvas is made, so the fit has to read it during the
    // update.
    s_ScreenWidth = 800;
    s_ScreenHeight = 600;
    UpdateAll();
    EXPECT_FALSE(canvas->IsRectUpdatePending());
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(800, 600));
    // Later resizes are the fitting hook's.
    s_ScreenWidth = 1024;
    s_ScreenHeight = 768;
    // The pending flag is down, so this update leaves the rect at 800 by 600 although the screen
    // has changed.
    UpdateAll();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(800, 600));
    CanvasFitScreenSpaceHook();
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(1024, 768));
    // The anchored position is the middle of the screen: 1024 / 2 = 512 and 768 / 2 = 384.
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(512, 384));
}

TEST_F(CanvasManagerTest, TheCameraHookPlacesCameraCanvasesInFrontOfTheirCamera)
{
    Velka::GameObject* eye = CreateGameObject("eye", "Transform", "Camera", nullptr);
    eye->QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    Canvas* canvas = MakeCanvas("canvas");
    canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    canvas->SetCamera(eye->QueryComponent<Camera>());
    canvas->SetPlaneDistance(10);
    CanvasPlaceInFrontOfCamerasHook();
    // The camera is not rotated and looks along positive z, so a plane distance of 10 moves only
    // z, from 3 to 13.
    EXPECT_EQ(canvas->GetGameObject().QueryComponentTransform()->GetPosition(), Vector3f(1, 2, 13));
}

TEST_F(CanvasManagerTest, ADeviceResetOfDynamicResourcesRebuildsEveryCanvas)
{
    Canvas* root = MakeCanvas("root");
    Canvas* nested = MakeCanvas("nested", root);
    // Clears the bits that creation raised. Otherwise the checks after the reset would pass
    // without it.
    UpdateAll();
    ASSERT_FALSE(root->GetRenderList().IsDirty(kCanvasOrderDirty | kCanvasBatchesDirty));
    ASSERT_FALSE(nested->GetRenderList().IsDirty(kCanvasOrderDirty | kCanvasBatchesDirty));
    // Invoking the callback directly plays the reset without needing a graphics device.
    GlobalCallbacks::Get().didResetDynamicResources.Invoke();
    // The nested canvas has to be reached as well as the root. Each bit is asked for by itself, so
    // one cannot stand in for the other.
    for (Canvas* canvas : {root, nested})
        EXPECT_TRUE(canvas->GetRenderList().IsDirty(kCanvasOrderDirty) && canvas->GetRenderList().IsDirty(kCanvasBatchesDirty));
    Canvas::CleanupClass();
    // The cleanup has to unregister the callback, or a later reset would call into a class that
    // has been cleaned up.
    EXPECT_FALSE(GlobalCallbacks::Get().didResetDynamicResources.AnyRegistered());
    EXPECT_EQ(GetCanvasManager(), nullptr);
}
