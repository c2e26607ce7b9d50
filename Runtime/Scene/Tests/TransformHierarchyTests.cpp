/*
 * Builds small named transform trees and checks what each operation leaves behind: the return
 * value, both directions of the parent link, the child order, the cached matrices and the exact
 * text of the notifications sent. Tests record through the shared g_Journal and read it with
 * Messages(), which also empties it, so every read covers only what happened since the previous
 * one. Node() leaves no entries of its own, whereas notifying setters do, and those need a clear
 * before the step under test. Expected masks are written as hex text, so a change to any flag
 * value or to the sending order shows up here.
 */
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Scene/Tests/TransformTestSupport.h"

namespace
{
using Strings = std::vector<std::string>;
}

// Each case gets its own tree root/a/b, so a wrongly accepted move cannot affect the next case.
// Asking for the father it already has counts as success, yet it must be as silent as the
// refusals.
TEST_F(TransformTest, SetParentRefusalsChangeNothing)
{
    struct Case
    {
        // Selects the action below as well as labelling the trace. A string that matches no branch
        // falls into the last else and runs the deactivation scenario.
        const char* what;
        bool expected;
        Strings log;
    };
    const Case cases[] = {
        {"same father", true, {}},
        {"own descendant", false, {}},
        {"itself", false, {}},
        {"destroying", false, {}},
        {"father activating", false, {"Cannot change GameObject hierarchy while activating or deactivating the parent."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform* root = Node("root");
        Transform* a = Node("a", root);
        Transform* b = Node("b", a);
        Transform* other = Node("other");
        const std::string name = c.what;
        // Starts as the wrong answer, so a case whose SetParent call never runs fails. This
        // matters for the callback case, where the call happens only if the deactivation reaches
        // the component.
        bool result = !c.expected;
        LogCapture log;
        if (name == "same father")
            result = a->SetParent(root, Transform::kWorldPositionStays);
        else if (name == "own descendant")
            result = a->SetParent(b);
        else if (name == "itself")
            result = a->SetParent(a);
        else if (name == "destroying")
        {
            other->GetGameObject().WillDestroyGameObject();
            result = a->SetParent(other);
        }
        else
        {
            // The new father's game object deactivates its components; one
            // of them tries to re-parent meanwhile.
            GameObject* busy = NewGameObject("busy");
            Transform* father = Add<Transform>(*busy, CLASS_ID(Transform));
            auto* component = Add<TestComponent<33>>(*busy, CLASS_ID(MeshFilter));
            // The refusal has to be provoked from inside the deactivation, since the father's game
            // object is in that state only while Deactivate runs.
            component->onDeactivate = [&] { result = a->SetParent(father); };
            g_Journal.clear();
            busy->Deactivate(kNormalDeactivate);
            // The lambda refers to locals of this iteration, so it must not stay on a component
            // that may live longer than they do.
            component->onDeactivate = nullptr;
        }
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(log.Messages(), c.log);
        EXPECT_EQ(a->GetParent(), root);
        EXPECT_EQ(Names(*root), Strings{"a"});
        EXPECT_EQ(b->GetParent(), a);
        // The last case runs a whole deactivation, so its journal is not limited to what SetParent
        // did. Its entries are also left undrained, so a case added after it would need a clear
        // first.
        if (name != "father activating")
        {
            EXPECT_EQ(Messages(), Strings{});
        }
    }
}

// The moved subtree is first warned as a whole, then each transform gets its changed and parent
// messages as a pair from the top down, and the two fathers hear about their children last, the
// old one before the new one.
TEST_F(TransformTest, ReparentingASubtreeSendsBeforeThenPerTransformThenChildren)
{
    struct Case
    {
        Transform::SetParentOption option;
        Strings messages;
    };
    // The bit 0x20 stands for the parenting change. When the local values stay, the world
    // placement may differ, so a gets 0x20 | 0x0b = 0x2b and its descendants add 0x100, giving
    // 0x12b. When the world placement stays, a gets only 0x20, while b and c get 0x20 | 0x01 |
    // 0x100 = 0x121.
    const Case cases[] = {
        {Transform::kLocalPositionStays,
         {"a before", "b before", "c before", "a changed 0x2b", "a parent", "b changed 0x12b", "b parent", "c changed 0x12b", "c parent",
          "old children", "new children"}},
        {Transform::kWorldPositionStays,
         {"a before", "b before", "c before", "a changed 0x20", "a parent", "b changed 0x121", "b parent", "c changed 0x121", "c parent",
          "old children", "new children"}},
    };
    for (const Case& c : cases)
    {
        Transform* oldFather = Node("old");
        Transform* newFather = Node("new");
        Transform* a = Node("a", oldFather);
        Transform* b = Node("b", a);
        Node("c", b);
        EXPECT_TRUE(a->SetParent(newFather, c.option));
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(a->GetParent(), newFather);
        EXPECT_TRUE(oldFather->GetChildrenCount() == 0);
        EXPECT_FALSE(a->HasCachedTransformMatrix());
    }
}

TEST_F(TransformTest, SiblingOrderChangesAndTheirNotifications)
{
    struct Case
    {
        const char* what;
        std::function<void(Transform& a, Transform& b, Transform& c, Transform& stranger)> run;
        Strings order;
        // Only the moved transform is told, with the order bit 0x80 and a parent message. The
        // siblings that shift and the father hear nothing.
        Strings messages;
    };
    // The start order is a, b, c. Asking for the index already held returns silently, but the
    // other requests notify even when the order comes out the same: c is already last, and both
    // SetAsLastSibling and index 7 still send 0x80. An index past the end is taken as the last
    // place, as is -1.
    const Case cases[] = {
        {"index -1 is the last place",
         [](Transform&, Transform& b, Transform&, Transform&) { b.SetSiblingIndex(-1); },
         {"a", "c", "b"},
         {"b changed 0x80", "b parent"}},
        {"own index", [](Transform& a, Transform&, Transform&, Transform&) { a.SetSiblingIndex(0); }, {"a", "b", "c"}, {}},
        {"last asked for last",
         [](Transform&, Transform&, Transform& c, Transform&) { c.SetAsLastSibling(); },
         {"a", "b", "c"},
         {"c changed 0x80", "c parent"}},
        {"last asked beyond the end",
         [](Transform&, Transform&, Transform& c, Transform&) { c.SetSiblingIndex(7); },
         {"a", "b", "c"},
         {"c changed 0x80", "c parent"}},
        {"first",
         [](Transform&, Transform&, Transform& c, Transform&) { c.SetAsFirstSibling(); },
         {"c", "a", "b"},
         {"c changed 0x80", "c parent"}},
        {"after a sibling",
         [](Transform& a, Transform&, Transform& c, Transform&) { a.MoveAfter(&c); },
         {"b", "c", "a"},
         {"a changed 0x80", "a parent"}},
        {"after the one before",
         [](Transform& a, Transform& b, Transform&, Transform&) { b.MoveAfter(&a); },
         {"a", "b", "c"},
         {"b changed 0x80", "b parent"}},
        {"after a stranger goes last",
         [](Transform& a, Transform&, Transform&, Transform& s) { a.MoveAfter(&s); },
         {"b", "c", "a"},
         {"a changed 0x80", "a parent"}},
        {"after null goes first",
         [](Transform&, Transform&, Transform& c, Transform&) { c.MoveAfter(nullptr); },
         {"c", "a", "b"},
         {"c changed 0x80", "c parent"}},
        {"after its own child does nothing",
         [](Transform& a, Transform&, Transform&, Transform& s) {
             // Making s a child of a sends messages of its own, so the journal is cleared before
             // the call being tested. The father's list is still a, b, c, because s never belonged
             // to it.
             s.SetParent(&a, Transform::kLocalPositionStays);
             g_Journal.clear();
             a.MoveAfter(&s);
         },
         {"a", "b", "c"},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform* father = Node("father");
        Transform* a = Node("a", father);
        Transform* b = Node("b", father);
        Transform* last = Node("c", father);
        // The stranger has a father of its own, so it is in a different child list from a, b and
        // c.
        Transform* stranger = Node("stranger", Node("elsewhere"));
        c.run(*a, *b, *last, *stranger);
        EXPECT_EQ(Names(*father), c.order);
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(TransformTest, WithoutChangeReceiversOnlyParentingReachesTheGameObject)
{
    Transform* father = Node("father");
    Node("first", father);
    Transform* quiet = Node("quiet", father, false);
    Add(quiet->GetGameObject(), CLASS_ID(BoxCollider)); // hears parent changes only
    g_Journal.clear();
    EXPECT_FALSE(quiet->GetSupportsTransformChanged());

    // The collider hears parent changes, yet a new place under the same father does not reach it.
    // The order changes without any message.
    quiet->SetAsFirstSibling();
    EXPECT_EQ(Names(*father), (Strings{"quiet", "first"}));
    EXPECT_EQ(Messages(), Strings{});

    Transform* other = Node("other");
    quiet->SetParent(other);
    // No before or changed message appears, because nothing on this game object listens for
    // transform changes. The parent message and both children messages do not depend on that
    // interest.
    EXPECT_EQ(Messages(), (Strings{"quiet parent", "father children", "other children"}));
}

TEST_F(TransformTest, RemoveFromParentKeepsTheFatherLink)
{
    for (bool send : {true, false})
    {
        SCOPED_TRACE(send);
        Transform* father = Node("father");
        father->SetLocalPosition(Vector3f(5, 0, 0));
        Transform* child = Node("child", father);
        child->SetLocalPosition(Vector3f(1, 2, 3));
        // The two SetLocalPosition calls have already notified, and only RemoveFromParent is of
        // interest.
        g_Journal.clear();
        child->RemoveFromParent(send);
        EXPECT_EQ(father->GetChildrenCount(), 0);
        EXPECT_EQ(child->GetParent(), father);
        // World placement is still computed through the kept link: (5, 0, 0) + (1, 2, 3) = (6, 2,
        // 3).
        EXPECT_EQ(child->GetPosition(), Vector3f(6, 2, 3));
        EXPECT_EQ(Messages(), send ? (Strings{"child before", "child changed 0x20", "child parent", "father children"}) : Strings{});
        // The kept link is a step of re-parenting; finish it so the child
        // does not outlive a father that no longer lists it.
        child->SetParentInternal(nullptr);
    }
}

TEST_F(TransformTest, HierarchyQueries)
{
    Transform* root = Node("root");
    Transform* a = Node("a", root);
    Transform* b = Node("b", root);
    Transform* deep = Node("deep", b);
    EXPECT_EQ(&deep->GetRoot(), root);
    EXPECT_EQ(&root->GetRoot(), root);
    EXPECT_EQ(GetTransformDepth(*deep), 2);
    EXPECT_EQ(GetTransformDepth(*root), 0);
    EXPECT_EQ(b->GetOrder(), 1);
    EXPECT_EQ(root->GetOrder(), 0);
    EXPECT_EQ(b->FindPreviousSibling(), a);
    EXPECT_EQ(a->FindPreviousSibling(), nullptr);
    EXPECT_EQ(root->FindPreviousSibling(), nullptr);
    // The possible descendant comes first and the possible ancestor second. A transform counts as
    // its own descendant here.
    EXPECT_TRUE(IsChildOrSameTransform(*deep, *root));
    EXPECT_TRUE(IsChildOrSameTransform(*deep, *deep));
    EXPECT_FALSE(IsChildOrSameTransform(*root, *deep));
    EXPECT_FALSE(IsChildOrSameTransform(*deep, *a));
    EXPECT_EQ(root->Find(b) - root->begin(), 1);
    // Find looks through direct children only, so a grandchild gives end().
    EXPECT_EQ(root->Find(deep), root->end());

    // With no base the path starts at the root's name. With an ancestor as base, the base's own
    // name is left out, and the transform itself as base gives an empty path.
    EXPECT_EQ(CalculateTransformPath(*deep, nullptr), "root/b/deep");
    EXPECT_EQ(CalculateTransformPath(*deep, root), "b/deep");
    EXPECT_EQ(CalculateTransformPath(*deep, a), "root/b/deep"); // not an ancestor
    EXPECT_EQ(CalculateTransformPath(*deep, deep), "");
    // The separator is added only in front of a second part, so an empty path gains no leading
    // slash.
    VelkaStr path;
    AppendTransformPath(path, "x");
    AppendTransformPath(path, "y");
    EXPECT_EQ(path, "x/y");

    // The search includes the start transform itself, and names are compared with case.
    EXPECT_EQ(FindDescendantWithName(*root, "root"), root);
    EXPECT_EQ(FindDescendantWithName(*root, "deep"), deep);
    EXPECT_EQ(FindDescendantWithName(*root, "Deep"), nullptr);

    root->ClearChild(a); // the list only
    EXPECT_EQ(Names(*root), Strings{"b"});
    EXPECT_EQ(a->GetParent(), root);
    // This clears the other half of the link: deep loses its father pointer while b still lists
    // it, hence the count of 1.
    b->ClearChildrenParentPointer();
    EXPECT_EQ(deep->GetParent(), nullptr);
    EXPECT_EQ(b->GetChildrenCount(), 1);
    // Lists and father pointers are brought back into agreement before the test ends: b drops
    // deep, which has no father any more, and root lists a again, which still points to it.
    b->ClearChild(deep);
    root->GetChildrenInternal().push_back(a);
    EXPECT_EQ(Messages(), Strings{});
}

TEST_F(TransformTest, PathLookups)
{
    Transform* root = Node("R");
    Transform* firstA = Node("A", root);
    Transform* secondA = Node("A", root);
    Transform* nestedB = Node("B", secondA);
    Transform* b = Node("B", root);
    Transform* dots = Node("..x", root);
    Transform* hidden = Node("X", root);
    hidden->GetGameObject().Deactivate(kNormalDeactivate);
    hidden->GetGameObject().SetSelfActive(false);
    Transform* cube = Node("Cube");
    Transform* cubeChild = Node("Child", cube);
    Transform* untaggedT = Node("T");
    // Created after the untagged one with the same name, so creation order alone would not explain
    // why the lookup returns it.
    Transform* taggedT = Node("T");
    taggedT->GetGameObject().SetTag(3);

    // Each "B/../" goes down to B and back up to the start, so the final B decides the result. 900
    // rounds make 1801 segments and must still resolve; 1001 rounds make 2003 segments and must
    // give null instead of recursing further.
    std::string deepPath, tooDeepPath;
    for (int i = 0; i < 900; ++i)
        deepPath += "B/../";
    deepPath += "B";
    for (int i = 0; i < 1001; ++i)
        tooDeepPath += "B/../";
    tooDeepPath += "B";

    struct Case
    {
        Transform* from; // null: FindActiveTransformWithPath
        std::string path;
        Transform* expected;
    };
    // A leading slash makes matching begin at a root's name even when a start transform is given,
    // so "/R/B" from root finds b. Without the slash, the search without a start accepts an active
    // transform at any depth, as "A" shows. Segments must match a whole name: neither "Cub" nor
    // "Cube2" finds "Cube". Inactive children are found from a given start but not by the active
    // search.
    const Case cases[] = {
        {root, "", root},
        {root, "A/B", nestedB}, // the first A has no B: the search goes on
        {firstA, "../B", b},
        {firstA, "..", root},
        {root, "..", nullptr},
        {root, "../B", nullptr},
        {root, "..x", dots}, // only a whole ".." segment climbs
        {root, "X", hidden},
        {root, "A/C", nullptr},
        {root, "/R/B", b},
        {nullptr, "R/A/B", nestedB},
        {nullptr, "/R/A/B", nestedB},
        {nullptr, "/A", nullptr}, // an active A exists, but not as a root
        {nullptr, "A", firstA},
        {nullptr, "R/X", nullptr}, // inactive children do not count
        {nullptr, "Cube/Child", cubeChild},
        {nullptr, "Cube2/Child", nullptr},
        {nullptr, "Cub/Child", nullptr},
        {nullptr, "T", taggedT}, // the tagged list comes first
        {nullptr, "/", nullptr},
        {nullptr, "", nullptr},
        {root, deepPath, b},
        {root, tooDeepPath, nullptr},
    };
    (void)untaggedT;
    for (const Case& c : cases)
    {
        // The two generated paths are thousands of characters long, so the trace shows only their
        // beginning.
        SCOPED_TRACE(c.path.substr(0, 40));
        Transform* found =
            c.from ? FindRelativeTransformWithPath(*c.from, c.path.c_str(), false) : FindActiveTransformWithPath(c.path.c_str());
        EXPECT_EQ(found, c.expected);
    }
    // The nesting counter is back at zero: a plain lookup still works.
    EXPECT_EQ(FindRelativeTransformWithPath(*root, "B"), b);
}

// ---------------------------------------------------------------------------
// Change notification

TEST_F(TransformTest, ANewTransformStartsChangedWithPendingPlacementBits)
{
    // Produced directly, without a game object, so that the initial state can be read before
    // anything has been sent.
    Transform* fresh = static_cast<Transform*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationLocked));
    // 0x0B is position 0x1, rotation 0x2 and scale 0x8 together.
    EXPECT_EQ(fresh->GetPendingChangeMask(), 0x0B);
    EXPECT_TRUE(fresh->GetChangedFlag());
    EXPECT_FALSE(fresh->HasCachedTransformMatrix());

    // Reset without a game object: nothing is sent, the cache still goes.
    fresh->SetChangedFlag(false);
    // Fills the cache, so that Reset has something to drop.
    fresh->GetLocalToWorldMatrix();
    ASSERT_TRUE(fresh->HasCachedTransformMatrix());
    fresh->Reset();
    EXPECT_FALSE(fresh->HasCachedTransformMatrix());
    EXPECT_TRUE(fresh->GetChangedFlag());
    EXPECT_EQ(fresh->GetPendingChangeMask(), 0x0B);

    // Its first notification carries the pending bits and no ancestor bit.
    GameObject* go = NewGameObject("go");
    GameObject::AddComponentInternal(*go, *fresh);
    Add(*go, CLASS_ID(MeshFilter));
    Transform* father = Node("father");
    g_Journal.clear();
    // Links the two without sending anything, which leaves the pending bits in place for the
    // father's notification.
    fresh->SetParentInternal(father);
    father->SendTransformChanged(kRotationChanged);
    // The father's rotation arrives as 0x2 | 0x1, and both bits are already among the pending
    // 0x0B. Since the position bit is the transform's own, 0x100 is not added.
    EXPECT_EQ(Messages(), (Strings{"father changed 0x2", "go changed 0xb"}));
    EXPECT_EQ(fresh->GetPendingChangeMask(), 0);
}

TEST_F(TransformTest, PendingChangesAreSentOncePerSubtree)
{
    Transform* root = Node("root");
    Transform* father = Node("father", root);
    Transform* child = Node("child", father);
    Node("sibling", father);
    father->SetLocalRotationWithoutNotification(Quaternionf(0, 1, 0, 0));
    child->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0));
    EXPECT_EQ(Messages(), Strings{});
    root->SendTransformChangedToModifiedTransforms();
    // The root has nothing pending and stays silent. A rotated father also moves what is below it,
    // so it passes down 0x2 | 0x1. The child has a position change of its own and gets plain 0x3,
    // while the sibling's position bit is purely inherited and is marked with 0x100, giving 0x103.
    EXPECT_EQ(Messages(), (Strings{"father changed 0x2", "child changed 0x3", "sibling changed 0x103"}));
    root->SendTransformChangedToModifiedTransforms();
    EXPECT_EQ(Messages(), Strings{});

    // A caller's own bits travel down unchanged.
    root->SendTransformChanged(0x10);
    // Each level below the root adds the inherited position, 0x1 | 0x100, to the caller's 0x10.
    EXPECT_EQ(Messages(), (Strings{"root changed 0x10", "father changed 0x111", "child changed 0x111", "sibling changed 0x111"}));

    // The scale setters record their bit; the world setters record nothing.
    child->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    EXPECT_EQ(child->GetPendingChangeMask(), 0x8);
    father->SetPositionWithoutNotification(Vector3f(3, 3, 3));
    father->SetWorldRotationAndScaleWithoutNotification(Matrix3x3f().SetIdentity());
    EXPECT_EQ(father->GetPendingChangeMask(), 0);
    child->DirtyPositionMaskWithoutNotification();
    // The earlier scale bit is kept and the position bit is added: 0x8 | 0x1 = 0x9.
    EXPECT_EQ(child->GetPendingChangeMask(), 0x9);
}

// Animated trees are walked for their pending changes every frame: the walk
// must keep the side-by-side view it builds, not give it up and build it anew.
TEST_F(TransformTest, WalksOverATreeKeepItsHierarchy)
{
    Transform* root = Node("root");
    Transform* father = Node("father", root);
    Transform* child = Node("child", father);
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // In frame 0 this writes the position the node already has, and the bit must be recorded
        // all the same.
        father->SetLocalPositionWithoutNotification(Vector3f(float(frame), 0, 0));
        root->SendTransformChangedToModifiedTransforms();
        EXPECT_EQ(Messages(), (Strings{"father changed 0x1", "child changed 0x101"}));
        // The second notification builds it; from then on every walk finds it.
        EXPECT_EQ(root->GetHierarchy() != nullptr, frame >= 1);
        // In frame 0 both are null; afterwards both must be the same shared view.
        EXPECT_EQ(child->GetHierarchy(), root->GetHierarchy());
    }
    // A search by name is a walk too and must not give the view up.
    EXPECT_EQ(FindDescendantWithName(*root, "child"), child);
    EXPECT_NE(root->GetHierarchy(), nullptr);
}

// The animators' pose jobs tell a quiet tree's changes below its root in
// place: the same flags as the walk, and a refusal that changes nothing.
TEST_F(TransformTest, QuietDescendantsAreToldInPlaceLikeTheWalk)
{
    // Only the root has a change receiver. Everything below it is quiet, which the in-place path
    // requires.
    Transform* root = Node("root");
    Transform* father = Node("father", root, false);
    Transform* child = Node("child", father, false);
    Transform* uncle = Node("uncle", root, false);
    Transform* cousin = Node("cousin", uncle, false);
    // Pending mask, cached matrix present, changed flag: the three things a notification alters on
    // a transform.
    const auto flags = [](const Transform* t) {
        return std::make_tuple(t->GetPendingChangeMask(), t->HasCachedTransformMatrix(), t->GetChangedFlag());
    };
    // Computing the matrix of each branch's deepest node fills the caches up to the root, and the
    // flags are then cleared. Any difference seen later comes from the call under test.
    const auto settle = [&] {
        cousin->GetLocalToWorldMatrix();
        child->GetLocalToWorldMatrix();
        for (Transform* t : {root, father, child, uncle, cousin})
            t->SetChangedFlag(false);
    };
    // Without its side-by-side view the tree is left to the walk.
    father->SetLocalPositionWithoutNotification(Vector3f(1, 0, 0));
    EXPECT_FALSE(root->TellModifiedDescendantsQuietly());
    EXPECT_EQ(father->GetPendingChangeMask(), kPositionChanged);
    root->SendTransformChangedToModifiedTransforms();
    // A second notification is needed, as the first one does not build the view.
    root->SendTransformChanged(kPositionChanged);
    ASSERT_NE(root->GetHierarchy(), nullptr);
    Messages();

    settle();
    father->SetLocalRotationWithoutNotification(Quaternionf(0, 1, 0, 0));
    // Gives the root a pending change as well, to show that it is neither consumed nor passed
    // down.
    root->SetLocalPositionWithoutNotification(Vector3f(0, 2, 0));
    ASSERT_TRUE(root->TellModifiedDescendantsQuietly());
    EXPECT_EQ(Messages(), Strings{});
    const std::vector<std::tuple<uint8_t, bool, bool>> told{flags(father), flags(child), flags(uncle), flags(cousin)};
    // The father's rotation reaches father and child: mask cleared, cache dropped, flag raised.
    // Uncle and cousin keep their caches even though the root has a pending move, because that
    // change is not told here.
    EXPECT_EQ(told, (std::vector<std::tuple<uint8_t, bool, bool>>{{0, false, true}, {0, false, true}, {0, true, false}, {0, true, false}}));
    // The root itself is the caller's.
    EXPECT_EQ(root->GetPendingChangeMask(), kPositionChanged);
    root->SendTransformChangedToModifiedTransforms();
    Messages();

    // A receiver below, or a parenting change pending, refuses it all.
    settle();
    Component* listener = Add(cousin->GetGameObject(), CLASS_ID(MeshFilter));
    father->SetLocalPositionWithoutNotification(Vector3f(3, 0, 0));
    EXPECT_FALSE(root->TellModifiedDescendantsQuietly());
    // After the refusal the pending bit, the cache and the cleared flag are all as the silent
    // setter left them, so the ordinary walk can still deliver the change.
    EXPECT_EQ(flags(father), std::make_tuple(uint8_t(kPositionChanged), true, false));
    DestroySingleObject(listener);
    // The interest flag has to be recomputed after the receiver is gone; only then can the same
    // pending change be told in place.
    cousin->GetGameObject().SetSupportedMessagesDirty();
    ASSERT_FALSE(cousin->GetSupportsTransformChanged());
    EXPECT_TRUE(root->TellModifiedDescendantsQuietly());
    EXPECT_EQ(flags(father), std::make_tuple(uint8_t(0), false, true));
}

TEST_F(TransformTest, NotificationInvalidatesTheSubtreeCaches)
{
    Transform* root = Node("root");
    Transform* child = Node("child", root);
    Transform* leaf = Node("leaf", child);
    // Reading the leaf's world matrix also fills the caches of its ancestors.
    leaf->GetLocalToWorldMatrix();
    ASSERT_TRUE(root->HasCachedTransformMatrix() && child->HasCachedTransformMatrix() && leaf->HasCachedTransformMatrix());
    leaf->SetChangedFlag(false);
    child->SetLocalPosition(Vector3f(0, 1, 0));
    // Invalidation runs downwards only, so the parent of the moved transform keeps its matrix.
    EXPECT_TRUE(root->HasCachedTransformMatrix());
    EXPECT_FALSE(child->HasCachedTransformMatrix());
    EXPECT_FALSE(leaf->HasCachedTransformMatrix());
    EXPECT_TRUE(leaf->GetChangedFlag());
    EXPECT_EQ(leaf->GetPosition(), Vector3f(0, 1, 0));

    leaf->GetLocalToWorldMatrix();
    leaf->SetChangedFlag(false);
    // Drops the caches and raises the changed flags in the same way, but sends nothing: the
    // journal checked below holds only the messages of the earlier SetLocalPosition.
    root->SetCacheDirty();
    EXPECT_FALSE(leaf->HasCachedTransformMatrix());
    EXPECT_TRUE(leaf->GetChangedFlag());
    EXPECT_EQ(Messages(), (Strings{"child changed 0x1", "leaf changed 0x101"}));
}

TEST_F(TransformTest, OnlyTheDefaultWakeUpNotifies)
{
    Transform* t = Node("t");
    for (int mode : {3, 4, 8})
    {
        t->AwakeFromLoad(AwakeFromLoadMode(mode));
        EXPECT_EQ(Messages(), Strings{}) << mode;
    }
    SmartResetObject(*t);
    // A reset notifies twice. The second mask is the first one plus 0x40: 0x0b | 0x40 = 0x4b.
    EXPECT_EQ(Messages(), (Strings{"t changed 0xb", "t changed 0x4b"}));
}

TEST_F(TransformTest, TheInterestFlagFollowsTheReceivers)
{
    Transform* t = Node("t", nullptr, false);
    EXPECT_FALSE(t->GetSupportsTransformChanged());
    Component* recorder = Add(t->GetGameObject(), CLASS_ID(MeshFilter));
    EXPECT_TRUE(t->GetSupportsTransformChanged());
    DestroySingleObject(recorder);
    t->GetGameObject().SetSupportedMessagesDirty();
    EXPECT_FALSE(t->GetSupportsTransformChanged());

    RectTransform* rect = Node<RectTransform>("rect", nullptr, false);
    EXPECT_TRUE(rect->GetSupportsTransformChanged());
    // A RectTransform stays interested on its own account, even when told that no messages are
    // supported, so its flag does not follow the receivers as a plain Transform's does.
    rect->SupportedMessagesDidChange(0);
    EXPECT_TRUE(rect->GetSupportsTransformChanged());
}

TEST_F(TransformTest, AddingTheOtherTransformKindKeepsTheOneAdded)
{
    struct Case
    {
        int first, added;
        Strings classes;
    };
    const Case cases[] = {
        {CLASS_ID(Transform), CLASS_ID(RectTransform), {"RectTransform", "BoxCollider", "MeshFilter"}},
        {CLASS_ID(RectTransform), CLASS_ID(Transform), {"Transform", "BoxCollider", "MeshFilter"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.added);
        Transform* father = Node("father");
        GameObject* go = NewGameObject("go");
        // Handled through the base type, since the class id decides which of the two kinds is
        // created.
        Transform* old = Add<Transform>(*go, c.first);
        Add(*go, CLASS_ID(MeshFilter));
        Add(*go, CLASS_ID(BoxCollider));
        old->SetParent(father, Transform::kLocalPositionStays);
        Transform* child = Node("child", old);
        old->SetLocalPosition(Vector3f(1, 2, 3));
        old->SetLocalScale(Vector3f(2, 2, 2));

        VelkaStr error;
        // The requirement checks refuse a Transform beside a RectTransform;
        // the attaching below them decides which kind stays.
        Transform* added = static_cast<Transform*>(AttachComponentDirectly(*go, c.added, nullptr, &error));
        // The game object no longer lists the first transform after the attach, so the checks from
        // here on go through added and never through old.
        ASSERT_NE(added, nullptr) << error;
        // The survivor took entry 0 by a plain exchange with the first entry.
        Strings classes;
        for (int i = 0; i < go->GetComponentCount(); ++i)
            classes.push_back(go->GetComponentAtIndex(i).GetClassName());
        // Once the old transform is gone the list is MeshFilter, BoxCollider, added. Exchanging
        // the first and last entries gives added, BoxCollider, MeshFilter, which is why the other
        // two appear in reverse of the order they were added in.
        EXPECT_EQ(classes, c.classes);
        EXPECT_EQ(added->GetClassID(), c.added);
        EXPECT_EQ(added->GetParent(), father);
        // The survivor takes over the place in the father's list, and the single entry shows that
        // the old one was not left beside it.
        EXPECT_EQ(Names(*father), Strings{"go"});
        EXPECT_EQ(child->GetParent(), added);
        EXPECT_EQ(added->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(added->GetLocalScale(), Vector3f(2, 2, 2));
        if (c.added == CLASS_ID(RectTransform))
        {
            // The x and y of the taken-over local position (1, 2, 3) show up as the anchored
            // position.
            EXPECT_EQ(static_cast<RectTransform*>(added)->GetAnchoredPosition(), Vector2f(1, 2));
        }
    }
}
