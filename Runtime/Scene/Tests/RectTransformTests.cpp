/*
 * Checks how a rect transform turns anchors, size delta, anchored position and pivot into a rect
 * and a local position, and which notifications that work sends. The expected values follow from
 * one rule: the size is the span between the anchors in the father's rect plus the size delta, and
 * the rect, in its own space, starts at minus the pivot times that size. The fixture empties the
 * message journal after building a rect, so a test compares what its own calls caused. Two tests
 * swap scene hooks for a scope, to count calls or to supply a sprite.
 */
#include <cmath>

#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/Tests/TransformTestSupport.h"
#include "TestSupport/HookOverride.h"

namespace
{
using Strings = std::vector<std::string>;

::testing::AssertionResult SameRect(const Rectf& a, const Rectf& b, float epsilon = 1e-3f)
{
    // The tolerance is absolute and applies to each of the four values alone. A NaN makes its
    // comparison false, so such a rect ends in the failure branch and gets printed.
    if (std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.width - b.width) <= epsilon &&
        std::fabs(a.height - b.height) <= epsilon)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.width << ", " << a.height << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.width << ", " << b.height << ")";
}

class RectTransformTest : public TransformTest
{
protected:
    // A rect under a plain transform: its rect is its size delta around the pivot.
    RectTransform* Rect(const char* name, Transform* parent, Vector2f sizeDelta, Vector2f anchorMin = {0.5f, 0.5f},
                        Vector2f anchorMax = {0.5f, 0.5f})
    {
        RectTransform* rect = Node<RectTransform>(name, parent);
        rect->SetAnchorMin(anchorMin);
        rect->SetAnchorMax(anchorMax);
        rect->SetSizeDelta(sizeDelta);
        // Reading the messages also empties them, which drops what Node and the three setters
        // recorded. Without this a test's first comparison would include the set-up.
        Messages();
        return rect;
    }
};
} // namespace

// In the inset row the anchors span the whole father, so the size is 400 - 20 by 200 - 10, or 380
// x 190, and the rect starts at minus half of that, (-190, -95). In the lower left row the anchor
// point is (-200, -100), and the anchored position (10, 20) moves the pivot to (-190, -80).
TEST_F(RectTransformTest, LayoutTable)
{
    struct Case
    {
        const char* what;
        Vector2f anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
        Rectf rect;
        Vector2f localPosition;
    };
    // The father's rect is (-200, -100, 400, 200).
    const Case cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {0.5f, 0.5f}, {-200, -100, 400, 200}, {0, 0}},
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {0.5f, 0.5f}, {-50, -50, 100, 100}, {0, 0}},
        {"lower left corner", {0, 0}, {0, 0}, {10, 20}, {50, 40}, {0, 0}, {0, 0, 50, 40}, {-190, -80}},
        {"pivot top right", {1, 1}, {1, 1}, {0, 0}, {50, 40}, {1, 1}, {-50, -40, 50, 40}, {200, 100}},
        {"stretched and inset", {0, 0}, {1, 1}, {5, 0}, {-20, -10}, {0.5f, 0.5f}, {-190, -95, 380, 190}, {5, 0}},
        {"horizontal band", {0, 0.5f}, {1, 0.5f}, {0, 0}, {0, 30}, {0.5f, 0}, {-200, 0, 400, 30}, {0, 0}},
    };
    Transform* plain = Node("plain");
    RectTransform* father = Rect("father", plain, {400, 200});
    EXPECT_TRUE(SameRect(father->GetRect(), Rectf(-200, -100, 400, 200)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RectTransform* rect = Node<RectTransform>("rect", father);
        // Gives z a value of its own before the layout setters run, so the last check of the loop
        // shows that they write x and y and leave z alone.
        rect->SetLocalPosition(Vector3f(rect->GetLocalPosition().x, rect->GetLocalPosition().y, 7));
        rect->SetPivot(c.pivot);
        rect->SetAnchorMin(c.anchorMin);
        rect->SetAnchorMax(c.anchorMax);
        rect->SetSizeDelta(c.sizeDelta);
        rect->SetAnchoredPosition(c.anchoredPosition);
        EXPECT_TRUE(SameRect(rect->GetRect(), c.rect));
        EXPECT_FLOAT_EQ(rect->GetLocalPosition().x, c.localPosition.x);
        EXPECT_FLOAT_EQ(rect->GetLocalPosition().y, c.localPosition.y);
        EXPECT_EQ(rect->GetLocalPosition().z, 7.0f);
    }
}

TEST_F(RectTransformTest, DefaultsUnderAPlainFather)
{
    RectTransform* rect = Node<RectTransform>("rect", Node("plain"));
    // A plain father has no rect to stretch against, so the default size delta of 100 x 100 is the
    // size, and the centred pivot puts the corner at -50.
    EXPECT_TRUE(SameRect(rect->GetRect(), Rectf(-50, -50, 100, 100)));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(100, 100));

    // A never-computed rect is computed on the first query.
    RectTransform* loose = static_cast<RectTransform*>(Object::Produce(CLASS_ID(RectTransform), 0, kMemBaseObject, kObjectCreationLocked));
    loose->Reset();
    EXPECT_TRUE(SameRect(loose->GetRect(), Rectf(-50, -50, 100, 100)));
}

TEST_F(RectTransformTest, SettersIgnoreChangesWithinTheTolerance)
{
    RectTransform* rect = Rect("rect", Node("plain"), {100, 100});
    struct Case
    {
        Vector2f value;
        Vector2f stored;
        Strings messages;
    };
    // The rows depend on their order, since each one starts from the value the row before left
    // stored. A difference of 0.00001 or 0.00007 from 10 is dropped and one of 0.0001 is taken. At
    // 200000 the allowance has grown to about 0.2, so a step of 0.1 is dropped as well, and a
    // dropped value sends no message.
    const Case cases[] = {
        {{10, 0}, {10, 0}, {"rect changed 0x41"}},
        {{10.00001f, 0}, {10, 0}, {}},
        {{10.00007f, 0.00007f}, {10, 0}, {}},
        {{10.0001f, 0}, {10.0001f, 0}, {"rect changed 0x41"}},
        {{200000, 0}, {200000, 0}, {"rect changed 0x41"}},
        {{200000.1f, 0}, {200000, 0}, {}}, // within a millionth of the size
    };
    // The anchored position moves the pivot, so the layout moves the local
    // position (0x41); the rect around the pivot keeps its size.
    for (const Case& c : cases)
    {
        rect->SetAnchoredPosition(c.value);
        EXPECT_EQ(rect->GetAnchoredPosition(), c.stored) << c.value.x;
        EXPECT_EQ(Messages(), c.messages) << c.value.x;
    }
}

TEST_F(RectTransformTest, OutsideMovesBecomeAnchoredPositions)
{
    RectTransform* rect = Rect("rect", Node("plain"), {100, 50});
    rect->SetAnchoredPosition(Vector2f(4, 6));
    Messages();
    const Rectf before = rect->GetRect();
    rect->SetLocalPosition(Vector3f(30, 40, 5));
    // The anchors are centred under a plain father, so the anchor point is the origin and the
    // local x and y are taken over unchanged. The z of 5 has no anchored counterpart.
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(30, 40));
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(30, 40, 5));
    EXPECT_TRUE(SameRect(rect->GetRect(), before));
    // The rect moved in its father, not in its own space: no dimension change.
    EXPECT_EQ(Messages(), Strings{"rect changed 0x1"});

    // The layout's own moves, and sibling moves, are not turned back.
    rect->SendTransformChanged(kPositionChanged | kInternalChange);
    // Puts the local position out of step with the anchored one without telling anybody. If the
    // sibling notification below were taken for a move, the anchored position would turn into (1,
    // 1).
    rect->SetLocalPositionWithoutNotification(Vector3f(1, 1, 5));
    rect->SendTransformChanged(kSiblingOrderChanged);
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(30, 40));
    Messages();
}

TEST_F(RectTransformTest, DimensionMessagesGoDeepestFirst)
{
    RectTransform* root = Rect("root", Node("plain"), {400, 200});
    RectTransform* stretched = Rect("stretched", root, {0, 0}, {0, 0}, {1, 1});
    Rect("leaf", stretched, {0, 0}, {0, 0}, {1, 1});
    RectTransform* fixed = Rect("fixed", root, {20, 20});
    Rect("under fixed", fixed, {0, 0}, {0, 0}, {1, 1});
    Transform* plainChild = Node("plain child", root);
    (void)plainChild;
    Messages();

    // The stretched rect and its leaf follow the root to 300 x 100, while the fixed one keeps its
    // 20 x 20, so neither it nor its child reports. The pivots stay where they are, which is why
    // no move is recorded beside the dimension messages.
    root->SetSizeDelta(Vector2f(300, 100));
    EXPECT_EQ(Messages(), (Strings{"leaf dimensions", "stretched dimensions", "root dimensions"}));
    EXPECT_TRUE(SameRect(stretched->GetRect(), Rectf(-150, -50, 300, 100)));
    EXPECT_TRUE(SameRect(fixed->GetRect(), Rectf(-10, -10, 20, 20)));

    // Moving the root in its father changes no rect: only the move goes down.
    root->SetAnchoredPosition(Vector2f(3, 3));
    EXPECT_EQ(Messages(), (Strings{"root changed 0x41", "stretched changed 0x141", "leaf changed 0x141", "fixed changed 0x141",
                                   "under fixed changed 0x141", "plain child changed 0x141"}));
    EXPECT_EQ(stretched->GetAnchoredPosition(), Vector2f(0, 0));
}

TEST_F(RectTransformTest, ReparentingWithTheWorldPlacementKeptKeepsTheRect)
{
    Transform* plain = Node("plain");
    RectTransform* first = Rect("first", plain, {400, 200});
    RectTransform* second = Rect("second", plain, {100, 300});
    second->SetAnchoredPosition(Vector2f(50, -20));
    // The anchors span half of the father each way: 200 x 100 in the first father, but 50 x 150 in
    // the second. To keep the rect while the anchors stay, the size delta has to make up 150 in
    // width and -50 in height.
    RectTransform* rect = Rect("rect", first, {0, 0}, {0, 0.5f}, {0.5f, 1});
    rect->SetAnchoredPosition(Vector2f(7, 9));
    const Rectf rectBefore = rect->GetRect();
    const Vector3f worldBefore = rect->GetPosition();

    ASSERT_TRUE(rect->SetParent(second, Transform::kWorldPositionStays));
    EXPECT_NEAR(rect->GetRect().width, rectBefore.width, 1e-3f);
    EXPECT_NEAR(rect->GetRect().height, rectBefore.height, 1e-3f);
    const Vector3f worldAfter = rect->GetPosition();
    EXPECT_NEAR(worldAfter.x, worldBefore.x, 1e-3f);
    EXPECT_NEAR(worldAfter.y, worldBefore.y, 1e-3f);
    EXPECT_NEAR(worldAfter.z, worldBefore.z, 1e-3f);

    // Keeping the local values instead lays it out in the new father.
    ASSERT_TRUE(rect->SetParent(first, Transform::kLocalPositionStays));
    EXPECT_NE(rect->GetRect().width, rectBefore.width);
}

TEST_F(RectTransformTest, LifeCycleHooks)
{
    // A lambda without captures can still reach a static, which is what lets it serve as the hook.
    // The counter outlives the test, so it is set back to 0 for a repeated run.
    static int reapplied = 0;
    reapplied = 0;
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks(
        [](SceneHooks& h) { h.reapplyDrivenProperties = [](RectTransform&) { ++reapplied; }; });
    RectTransform* father = Rect("father", Node("plain"), {100, 100});
    RectTransform* child = Rect("child", father, {10, 10});
    // How often creation calls the hook is left open; the later checks count from here.
    const int afterCreation = reapplied;
    EXPECT_GT(afterCreation, 0);

    father->AwakeFromLoad(AwakeFromLoadMode(3));
    EXPECT_EQ(reapplied, afterCreation + 1);
    // The removal message comes from this mode and goes to the father first, then to the child.
    // The normal deactivation further down sends nothing, yet the two calls together raise the
    // hook count by two.
    father->Deactivate(kWillDestroySingleComponentDeactivate);
    EXPECT_EQ(Messages(), (Strings{"father rect removed", "child rect removed"}));
    father->Deactivate(kNormalDeactivate);
    EXPECT_EQ(Messages(), Strings{});
    EXPECT_EQ(reapplied, afterCreation + 3);
    hooks.Restore();

    // Reset restores the field defaults but not the cached rect.
    child->SetPivot(Vector2f(0, 0));
    // The pivot at the corner gives (0, 0, 10, 10). After Reset the fields describe 100 x 100
    // around the centre, but the query still returns the small rect.
    const Rectf cached = child->GetRect();
    child->Reset();
    EXPECT_EQ(child->GetPivot(), Vector2f(0.5f, 0.5f));
    EXPECT_EQ(child->GetSizeDelta(), Vector2f(100, 100));
    EXPECT_TRUE(SameRect(child->GetRect(), cached));
}

TEST_F(RectTransformTest, SmartResetTakesTheSpriteSize)
{
    struct Case
    {
        bool renderer;
        RectTransform::SpriteInfo sprite;
        Vector2f sizeDelta, pivot;
    };
    // The sprite's size is divided by the number after it: 64 / 32 by 32 / 32 gives 2 x 1. The
    // pivot is the negated offset over that size, 0.5 / 2 and 0.25 / 1. A divisor of 0 leaves the
    // defaults, and a width of 0 leaves both halves of the pivot at 0.5, even though the height
    // could be divided.
    const Case cases[] = {
        {false, {}, {100, 100}, {0.5f, 0.5f}},
        {true, {}, {1, 1}, {0.5f, 0.5f}}, // a renderer without a sprite
        {true, {true, {64, 32}, 32, {-0.5f, -0.25f}}, {2, 1}, {0.25f, 0.25f}},
        {true, {true, {64, 32}, 0, {-0.5f, -0.25f}}, {100, 100}, {0.5f, 0.5f}},
        {true, {true, {0, 32}, 32, {-0.5f, -0.25f}}, {0, 1}, {0.5f, 0.5f}},
    };
    // The hook has no captures, so the loop hands it the running case through this pointer, which
    // must be set before SmartReset.
    static const Case* current = nullptr;
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks([](SceneHooks& h) {
        h.spriteInfo = [](GameObject&, RectTransform::SpriteInfo& info) {
            info = current->sprite;
            return current->renderer;
        };
    });
    for (const Case& c : cases)
    {
        current = &c;
        RectTransform* rect = Node<RectTransform>("rect", nullptr, false);
        rect->SmartReset();
        EXPECT_EQ(rect->GetSizeDelta(), c.sizeDelta);
        EXPECT_EQ(rect->GetPivot(), c.pivot);
    }
}

TEST_F(RectTransformTest, AFatherRectNotYetComputedIsComputedFirst)
{
    // Built by hand and never laid out: the father's rect is still all zeros
    // while its fields give 100 x 100.
    RectTransform* father = static_cast<RectTransform*>(Object::Produce(CLASS_ID(RectTransform), 0, kMemBaseObject, kObjectCreationLocked));
    father->Reset();
    RectTransform* child = static_cast<RectTransform*>(Object::Produce(CLASS_ID(RectTransform), 0, kMemBaseObject, kObjectCreationLocked));
    child->Reset();
    child->SetParentInternal(father);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    // With full stretch and no size delta the child is exactly as large as its father. The child
    // is queried first on purpose: asking the father would compute the father's rect and hide a
    // child that reads zeros.
    child->SetSizeDelta(Vector2f(0, 0));
    EXPECT_TRUE(SameRect(child->GetRect(), Rectf(-50, -50, 100, 100)));
    EXPECT_TRUE(SameRect(father->GetRect(), Rectf(-50, -50, 100, 100)));
}
