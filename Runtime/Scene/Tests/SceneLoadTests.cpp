// Scenes written by the fixture writer into a temporary folder, in both byte
// orders, with and without type trees, loaded through the persistent manager:
// the stored forms and the repairs that run before the objects wake.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <sys/resource.h>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/Tests/SceneFileTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"

namespace
{
using Strings = std::vector<std::string>;
// A NaN is unequal to everything, itself included, so a check for one that survived loading has to
// compare with the value expected in its place.
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct FileFormat
{
    bool bigEndian;
    bool typeTrees;
};
// Both byte orders with and without type trees. Cases that depend on a field name or a version run
// with the two entries that carry trees.
constexpr FileFormat kFormats[] = {{false, true}, {false, false}, {true, true}, {true, false}};

class SceneLoadTest : public SceneFileTest
{
protected:
    // A component entry is a class ID followed by a local ID, so {33, 3} lists object 3 as a
    // MeshFilter. In these tests 4 is Transform, 65 is BoxCollider and 224 is RectTransform. The
    // list is written as given, even if the object is absent or names another owner.
    static StoredGameObject GO(SInt64 localID, const char* name, std::vector<std::pair<SInt32, SInt64>> components)
    {
        StoredGameObject go;
        go.localID = localID;
        go.name = name;
        go.components = std::move(components);
        return go;
    }
    // The father and the children are two separate records of the same link, and nothing here
    // makes them agree. The broken hierarchies below are built by letting them differ. A father of
    // 0 means none.
    static StoredTransform T(SInt64 localID, SInt64 gameObject, SInt64 father = 0, std::vector<SInt64> children = {})
    {
        StoredTransform t;
        t.localID = localID;
        t.gameObject = gameObject;
        t.father = father;
        t.children = std::move(children);
        return t;
    }
    // Keeps the order of the component list, which the repairs are expected to preserve or change
    // in definite ways. An empty slot is tested through the pointer first and shows as "null", so
    // a leftover hole fails a comparison instead of being dereferenced.
    static Strings ClassNames(Object* object)
    {
        Strings names;
        GameObject& go = *static_cast<GameObject*>(object);
        for (int i = 0; i < go.GetComponentCount(); ++i)
            names.push_back(go.GetComponentPtrAtIndex(i) ? go.GetComponentAtIndex(i).GetClassName() : "null");
        return names;
    }
    static Transform* Tr(Object* object) { return static_cast<Transform*>(object); }
    static GameObject* Go(Object* object) { return static_cast<GameObject*>(object); }
};

using Objects = std::map<SInt64, Object*>;

// Takes a case's game objects out of the active lists, so lookups by name
// in later cases see only their own scene.
void Retire(Objects& objects)
{
    // The map holds components beside game objects, and null for what did not survive, so both
    // tests are needed ahead of the unchecked cast.
    for (auto& [local, object] : objects)
        if (object && object->IsDerivedFrom(CLASS_ID(GameObject)))
            static_cast<GameObject*>(object)->Deactivate(kNormalDeactivate);
}

// One scene with its expected outcome. The messages are the complete log of the load in order, so
// an empty list demands silence. The check receives the objects by the local IDs that build gave
// them.
struct RepairCase
{
    const char* what;
    std::function<void(SceneFileFixture&)> build;
    Strings messages;
    std::function<void(Objects&)> check;
    // False loads the file as an asset, the way the prefab cases need it.
    bool asScene = true;
    bool needsTypeTree = false; // the case is about what only a type tree tells
};
} // namespace

TEST_F(SceneLoadTest, RepairsAfterLoading)
{
    // Local IDs belong to one file, so the cases can all start from 1. Game objects and their
    // transforms are mostly numbered in turn, with the other components fitted in between.
    const RepairCase cases[] = {
        {"a clean scene",
         [](SceneFileFixture& f) {
             // Here both sides of each link agree: the root's transform lists 5 as a child and 5
             // names 2 as its father, and the owners match the lists. Nothing is to be repaired or
             // logged.
             f.Add(GO(1, "root", {{4, 2}, {33, 3}}));
             f.Add(T(2, 1, 0, {5}));
             f.AddComponent(3, 33, 1);
             f.Add(GO(4, "child", {{4, 5}}));
             f.Add(T(5, 4, 2));
         },
         {},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
             EXPECT_EQ(Tr(o[5])->GetParent(), Tr(o[2]));
             EXPECT_EQ(&Go(o[4])->GetComponentAtIndex(0), o[5]);
             EXPECT_EQ(Tr(o[2])->GetGameObjectPtr(), Go(o[1]));
             EXPECT_STREQ(Go(o[4])->GetName(), "child");
         }},
        {"the same component twice",
         [](SceneFileFixture& f) {
             // Object 3 is listed three times. The first entry stays and the two others go, with
             // one message for each entry removed.
             f.Add(GO(1, "dup", {{4, 2}, {33, 3}, {33, 3}, {33, 3}}));
             f.Add(T(2, 1));
             f.AddComponent(3, 33, 1);
         },
         {"Object GameObject (named 'dup') has multiple entries of the same MeshFilter component. Removing it!",
          "Object GameObject (named 'dup') has multiple entries of the same MeshFilter component. Removing it!"},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
         }},
        {"copies of two components interleaved: told by first entry",
         [](SceneFileFixture& f) {
             // In file order the surplus entries are BoxCollider, MeshFilter, BoxCollider,
             // MeshFilter. The messages come grouped instead, both for the MeshFilter first,
             // because its first entry stands ahead of the collider's.
             f.Add(GO(1, "dups", {{4, 2}, {33, 3}, {65, 4}, {65, 4}, {33, 3}, {65, 4}, {33, 3}}));
             f.Add(T(2, 1));
             f.AddComponent(3, 33, 1);
             f.AddComponent(4, 65, 1);
         },
         {"Object GameObject (named 'dups') has multiple entries of the same MeshFilter component. Removing it!",
          "Object GameObject (named 'dups') has multiple entries of the same MeshFilter component. Removing it!",
          "Object GameObject (named 'dups') has multiple entries of the same BoxCollider component. Removing it!",
          "Object GameObject (named 'dups') has multiple entries of the same BoxCollider component. Removing it!"},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter", "BoxCollider"}));
         }},
        {"components missing from the file",
         [](SceneFileFixture& f) {
             // Objects 90, 91 and 92 are not in the file. The last two entries are neighbours, so
             // a walk that steps on after removing one would miss the other. The transform ends up
             // as the sole component.
             f.Add(GO(1, "holes", {{33, 90}, {4, 2}, {17, 91}, {65, 92}}));
             f.Add(T(2, 1));
         },
         {"Component MeshFilter could not be loaded when loading game object. Cleaning up!",
          "Component BoxCollider could not be loaded when loading game object. Cleaning up!"}, // class 17 goes silently
         [](Objects& o) { EXPECT_EQ(ClassNames(o[1]), Strings{"Transform"}); }},
        {"a deprecated entry naming a game object leaves that one alone",
         [](SceneFileFixture& f) {
             // The entry of class 17 points at object 3, which exists but is a game object.
             // Dropping the entry must not destroy what it points at, so the check looks object 3
             // up again by its instance ID.
             f.Add(GO(1, "lister", {{4, 2}, {17, 3}}));
             f.Add(T(2, 1));
             f.Add(GO(3, "named", {{4, 4}}));
             f.Add(T(4, 3));
         },
         {},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), Strings{"Transform"});
             ASSERT_NE(Object::IDToPointer(o[3]->GetInstanceID()), nullptr);
             EXPECT_EQ(ClassNames(o[3]), Strings{"Transform"});
         }},
        {"missing components beside a transform attached by its owner link",
         [](SceneFileFixture& f) {
             // The attached transform notifies while the missing rect
             // transform's entry is still listed: nobody handles it for that.
             f.Add(GO(1, "mixed", {{224, 90}, {17, 91}, {33, 3}}));
             // The transform is found through its own link to the game object and joins the list
             // before the missing rect transform's entry is cleaned out, as the order of the
             // messages shows. It ends up in front of the MeshFilter, although that one was listed
             // and it was not.
             f.Add(T(2, 1)); // names the game object, not listed
             f.AddComponent(3, 33, 1);
         },
         {"CheckConsistency: GameObject does not reference component Transform. Fixing.",
          "Component RectTransform could not be loaded when loading game object. Cleaning up!"},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
         }},
        {"owners: another game object's, none, and a list that lacks one",
         [](SceneFileFixture& f) {
             // The owner link decides when it disagrees with a list. The collider names b, so it
             // is added to b and taken off a. The filter names nobody, so the list decides and a
             // becomes its owner.
             f.Add(GO(1, "a", {{4, 2}, {65, 5}, {33, 6}}));
             f.Add(T(2, 1));
             f.Add(GO(3, "b", {{4, 4}}));
             f.Add(T(4, 3));
             f.AddComponent(5, 65, 3); // owned by b, listed by a
             f.AddComponent(6, 33, 0); // no owner
         },
         {"CheckConsistency: GameObject does not reference component BoxCollider. Fixing.",
          "Failed to load component (BoxCollider)! Removing it!", "Component (MeshFilter) has a broken GameObject reference. Fixing!"},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
             EXPECT_EQ(ClassNames(o[3]), (Strings{"Transform", "BoxCollider"}));
             EXPECT_EQ(o[5]->GetHideFlags(), 61);
             EXPECT_EQ(static_cast<Component*>(o[6])->GetGameObjectPtr(), Go(o[1]));
         }},
        {"broken child lists",
         [](SceneFileFixture& f) {
             // The list {99, 4, 6, 4} holds an object that is absent, a true child twice, and one
             // whose father is 8. Transform 10 names 2 as its father but is not listed. That
             // leaves {4, 10}: the first entry of 4 stays, and the unlisted child is appended
             // without a message.
             f.Add(GO(1, "p", {{4, 2}}));
             f.Add(T(2, 1, 0, {99, 4, 6, 4}));
             f.Add(GO(3, "c", {{4, 4}}));
             f.Add(T(4, 3, 2));
             f.Add(GO(5, "foreign", {{4, 6}}));
             f.Add(T(6, 5, 8));
             f.Add(GO(7, "q", {{4, 8}}));
             f.Add(T(8, 7, 0, {6}));
             f.Add(GO(9, "unlisted", {{4, 10}}));
             f.Add(T(10, 9, 2));
         },
         {"CheckConsistency: Transform child can't be loaded",
          "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
          "CheckConsistency: Transform child has another parent"},
         [](Objects& o) {
             ASSERT_EQ(Tr(o[2])->GetChildrenCount(), 2);
             EXPECT_EQ(&Tr(o[2])->GetChild(0), o[4]);
             EXPECT_EQ(&Tr(o[2])->GetChild(1), o[10]);
             // The disputed child stays with the father it names itself, so the other list loses
             // it and this one is left as it was.
             EXPECT_EQ(Tr(o[6])->GetParent(), Tr(o[8]));
             EXPECT_EQ(Tr(o[8])->GetChildrenCount(), 1);
         }},
        {"placement that is not a number",
         [](SceneFileFixture& f) {
             // Position and scale are repaired value by value: (infinity, 1, -infinity) becomes
             // (0, 1, 0) and (2, NaN, 2) becomes (2, 0, 2). A rotation cannot be mended that way,
             // so one bad value turns the whole of it into the identity, and so does a quaternion
             // of zeros, which has no length to divide by.
             f.Add(GO(1, "nan", {{4, 2}}));
             StoredTransform t = T(2, 1);
             t.rotation = Quaternionf(kNotANumber, 0, 0, 2);
             t.position = Vector3f(kInfinity, 1, -kInfinity);
             t.scale = Vector3f(2, kNotANumber, 2);
             f.Add(t);
             f.Add(GO(3, "zero", {{4, 4}}));
             StoredTransform zero = T(4, 3);
             zero.rotation = Quaternionf(0, 0, 0, 0);
             f.Add(zero);
         },
         {},
         [](Objects& o) {
             EXPECT_EQ(Tr(o[2])->GetLocalRotation(), Quaternionf::identity());
             EXPECT_EQ(Tr(o[2])->GetLocalPosition(), Vector3f(0, 1, 0));
             EXPECT_EQ(Tr(o[2])->GetLocalScale(), Vector3f(2, 0, 2));
             EXPECT_EQ(Tr(o[2])->GetInternalTransformType(), 2);
             EXPECT_EQ(Tr(o[4])->GetLocalRotation(), Quaternionf::identity());
         }},
        {"a transform at 0 and a rect transform at 2",
         [](SceneFileFixture& f) {
             // The rect transform survives although it stands last, and it moves into slot 0. It
             // takes over the placement, the father 6 and the child 8 of the plain transform,
             // whose object is gone afterwards.
             f.Add(GO(1, "ui", {{4, 2}, {33, 3}, {224, 4}}));
             StoredTransform t = T(2, 1, 6, {8});
             t.position = Vector3f(1, 2, 3);
             t.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
             t.scale = Vector3f(2, 2, 2);
             f.Add(t);
             f.AddComponent(3, 33, 1);
             StoredTransform rect = T(4, 1);
             rect.rect = true;
             f.Add(rect);
             f.Add(GO(5, "parent", {{4, 6}}));
             f.Add(T(6, 5, 0, {2}));
             f.Add(GO(7, "child", {{4, 8}}));
             f.Add(T(8, 7, 2));
         },
         {"GameObject has multiple Transform components! Merged into single one."},
         [](Objects& o) {
             EXPECT_EQ(o[2], nullptr);
             EXPECT_EQ(ClassNames(o[1]), (Strings{"RectTransform", "MeshFilter"}));
             RectTransform* rect = static_cast<RectTransform*>(o[4]);
             EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1, 2, 3));
             // The merged local position has to reach the anchored one too, or the next layout
             // would move the rect back.
             EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(1, 2));
             EXPECT_EQ(rect->GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
             EXPECT_EQ(rect->GetLocalScale(), Vector3f(2, 2, 2));
             EXPECT_EQ(rect->GetParent(), Tr(o[6]));
             ASSERT_EQ(Tr(o[6])->GetChildrenCount(), 1);
             EXPECT_EQ(&Tr(o[6])->GetChild(0), rect);
             EXPECT_EQ(Tr(o[8])->GetParent(), rect);
         }},
        {"no transform at all",
         [](SceneFileFixture& f) {
             // The added transform goes in front of the MeshFilter instead of behind it, so slot 0
             // holds the transform as in the other scenes.
             f.Add(GO(1, "bare", {{33, 2}}));
             f.AddComponent(2, 33, 1);
         },
         {"Transform component could not be found on game object. Adding one!"},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
         }},
        {"a prefab with two transforms is left alone",
         [](SceneFileFixture& f) {
             // The same kind of double that a scene merges. Loaded as an asset it is reported once
             // and both transforms stay listed.
             f.Add(GO(1, "prefab", {{4, 2}, {4, 3}}));
             f.Add(T(2, 1));
             f.Add(T(3, 1));
         },
         {"Prefab has multiple Transform components! Removing them automatically would not be safe."},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "Transform"}));
         },
         false},
        {"two transforms of one kind in a scene merge into the first",
         [](SceneFileFixture& f) {
             // Transform 2 comes first and keeps its own position (1, 0, 0); the (9, 9, 9) of
             // transform 3 is lost with it. The child of 3 is handed over to 2, since it would
             // otherwise lose its father. The survivor also moves ahead of the MeshFilter listed
             // before it.
             f.Add(GO(1, "twice", {{33, 4}, {4, 2}, {4, 3}}));
             StoredTransform first = T(2, 1);
             first.position = Vector3f(1, 0, 0);
             f.Add(first);
             StoredTransform second = T(3, 1, 0, {6});
             second.position = Vector3f(9, 9, 9);
             f.Add(second);
             f.AddComponent(4, 33, 1);
             f.Add(GO(5, "child", {{4, 6}}));
             f.Add(T(6, 5, 3));
         },
         {"GameObject has multiple Transform components! Merged into single one."},
         [](Objects& o) {
             EXPECT_EQ(ClassNames(o[1]), (Strings{"Transform", "MeshFilter"}));
             EXPECT_EQ(Tr(o[2])->GetLocalPosition(), Vector3f(1, 0, 0)); // placement not merged
             EXPECT_EQ(Tr(o[6])->GetParent(), Tr(o[2]));
         }},
        {"a version-3 prefab loads as active",
         [](SceneFileFixture& f) {
             // The stored flag is false and is overruled because of the version. The version
             // travels in the type tree, so without one this file could not be told from a current
             // one.
             StoredGameObject go = GO(1, "old", {{4, 2}});
             go.version = 3;
             go.active = false;
             f.Add(go);
             f.Add(T(2, 1));
         },
         {},
         [](Objects& o) { EXPECT_TRUE(Go(o[1])->IsSelfActive()); },
         false,
         true},
        {"an active flag byte other than 0 and 1",
         [](SceneFileFixture& f) {
             f.Add(GO(1, "flag", {{4, 2}}));
             f.Add(T(2, 1));
             // Index 0 is the game object, since it was added first. Patching the bytes is the way
             // to get 22 into a field the fixture takes as a bool. The loaded flag has to come out
             // as true, like any other non-zero byte.
             SerializeByteArray& data = f.Description().objects[0].data;
             data.back() = 22; // the flag is the last byte
         },
         {},
         [](Objects& o) { EXPECT_TRUE(Go(o[1])->IsSelfActive()); }},
        {"a version-4 prefab keeps its flag",
         [](SceneFileFixture& f) {
             // The counterpart of the version-3 case: the same false is stored, and here it is
             // respected.
             StoredGameObject go = GO(1, "new", {{4, 2}});
             go.active = false;
             f.Add(go);
             f.Add(T(2, 1));
         },
         {},
         [](Objects& o) { EXPECT_FALSE(Go(o[1])->IsSelfActive()); },
         false},
        {"an old anchored position name",
         [](SceneFileFixture& f) {
             // The field is stored under its former name, which a reader can match through a type
             // tree alone. A value that was not matched would leave the anchored position at its
             // default instead of (12, -3).
             f.Add(GO(1, "old ui", {{224, 2}}));
             StoredTransform rect = T(2, 1);
             rect.rect = true;
             rect.anchoredPosition = Vector2f(12, -3);
             rect.sizeDelta = Vector2f(40, 20);
             rect.oldAnchoredPositionName = true;
             f.Add(rect);
         },
         {},
         [](Objects& o) {
             RectTransform* rect = static_cast<RectTransform*>(o[2]);
             EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(12, -3));
             EXPECT_EQ(rect->GetSizeDelta(), Vector2f(40, 20));
             EXPECT_EQ(rect->GetLocalPosition(), Vector3f(12, -3, 0)); // laid out on waking
         },
         true,
         true},
        {"a transform read twice, its first read leaving a null and a self link",
         [](SceneFileFixture& f) {
             // Of the children {99, 2}, 99 does not exist and 2 is the transform itself. It names
             // no father, so the self link counts as a child that belongs elsewhere, and both
             // entries have to go.
             f.Add(GO(1, "twice read", {{4, 2}, {33, 3}}));
             StoredTransform t = T(2, 1, 0, {99, 2});
             t.unknownField = true; // read field by field, which resets first
             f.Add(t);
             f.AddComponent(3, 33, 1);
             // Index 1 is the transform. Repeating its entry puts the same local ID into the file
             // and into the load request twice. Each message is still expected once, so nothing of
             // the first read may be left over.
             f.Description().objects.push_back(f.Description().objects[1]);
         },
         {"CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent"},
         [](Objects& o) {
             EXPECT_EQ(Tr(o[2])->GetChildrenCount(), 0);
             EXPECT_EQ(Tr(o[2])->GetParent(), nullptr);
         },
         true,
         true},
        {"a merged-away transform that another game object lists too",
         [](SceneFileFixture& f) {
             // Transform 3 belongs to object 1, where it is merged into 2 and destroyed. Were the
             // merge to come first, the second game object would be left with an entry for an
             // object that is gone.
             f.Add(GO(1, "owner", {{4, 2}, {4, 3}}));
             f.Add(T(2, 1));
             f.Add(T(3, 1));
             f.Add(GO(4, "lister", {{4, 5}, {4, 3}}));
             f.Add(T(5, 4));
         },
         // Every list is cleaned before any transform is merged away.
         {"Failed to load component (Transform)! Removing it!", "GameObject has multiple Transform components! Merged into single one."},
         [](Objects& o) {
             EXPECT_EQ(o[3], nullptr);
             EXPECT_EQ(ClassNames(o[1]), Strings{"Transform"});
             EXPECT_EQ(ClassNames(o[4]), Strings{"Transform"});
             EXPECT_EQ(&Go(o[4])->GetComponentAtIndex(0), o[5]);
         }},
        {"father cycles",
         [](SceneFileFixture& f) {
             // Transforms 2 and 4 name each other as father and as child, and 6 names itself. One
             // cut opens the pair and another one frees 6, so two messages are expected and not
             // three.
             f.Add(GO(1, "cycle a", {{4, 2}, {33, 7}}));
             f.Add(T(2, 1, 4, {4}));
             f.Add(GO(3, "cycle b", {{4, 4}}));
             f.Add(T(4, 3, 2, {2}));
             f.Add(GO(5, "self", {{4, 6}}));
             f.Add(T(6, 5, 6, {6}));
             f.AddComponent(7, 33, 1);
         },
         {"CheckConsistency: Transform is its own ancestor; removed the link to its parent",
          "CheckConsistency: Transform is its own ancestor; removed the link to its parent"},
         [](Objects& o) {
             Transform* a = Tr(o[2]);
             Transform* b = Tr(o[4]);
             Transform* self = Tr(o[6]);
             // The link cut in the pair is the one from b to a. What remains is b as the root with
             // a as its one child, and a's list no longer names b.
             EXPECT_EQ(b->GetParent(), nullptr);
             EXPECT_EQ(a->GetParent(), b);
             EXPECT_EQ(b->GetChildrenCount(), 1);
             EXPECT_EQ(a->GetChildrenCount(), 0);
             EXPECT_EQ(self->GetParent(), nullptr);
             EXPECT_EQ(self->GetChildrenCount(), 0);
             // Every walk ends: activity, placement, notification, lookups.
             Go(o[3])->ActivateAwakeRecursively();
             EXPECT_TRUE(Go(o[1])->IsActive());
             EXPECT_EQ(&a->GetRoot(), b);
             a->GetLocalToWorldMatrix();
             b->SendTransformChanged(kPositionChanged);
             EXPECT_EQ(FindRelativeTransformWithPath(*b, "cycle a"), a);
             // The path lookup finds its root among the active game objects, so it depends on the
             // activation a few lines up.
             EXPECT_EQ(FindActiveTransformWithPath("/cycle b/cycle a"), a);
             // Each format's scene is gone before the next one loads.
             Retire(o);
         }},
    };
    for (const FileFormat& format : kFormats)
        for (const RepairCase& c : cases)
        {
            if (c.needsTypeTree && !format.typeTrees)
                continue;
            SCOPED_TRACE(testing::Message() << c.what << (format.bigEndian ? ", big-endian" : ", little-endian")
                                            << (format.typeTrees ? ", type trees" : ", no type trees"));
            // Every run gets a new fixture, because build adds to it. The same case is written
            // anew in each format, and the expectations do not vary with the format.
            SceneFileFixture fixture(format.bigEndian, format.typeTrees);
            c.build(fixture);
            // Has to be in place before the load, since the repairs log while the file is being
            // integrated.
            LogCapture log;
            Objects objects = Load(fixture, c.asScene);
            EXPECT_EQ(log.Messages(), c.messages);
            c.check(objects);
            // Activation and destruction during the case leave entries behind, and the journal is
            // shared, so it is emptied before the next run.
            g_Journal.clear();
        }
}

TEST_F(SceneLoadTest, AnOwnedComponentLoadsWithItsFieldsAndOwner)
{
    // The scene classes write the byte order they run in.
    for (const FileFormat& format : {FileFormat{false, true}, FileFormat{false, false}})
    {
        SCOPED_TRACE(testing::Message() << "type trees " << format.typeTrees);
        // A real transform, not a stand-in, with no owner of its own.
        auto* stored =
            static_cast<Transform*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
        Object::CalculateCachedClassID(stored);
        stored->SetLocalPosition(Vector3f(1, 2, 3));
        stored->SetLocalScale(Vector3f(4, 5, 6));
        SceneFileFixture fixture(format.bigEndian, format.typeTrees);
        // Both IDs have two different low bytes, so a swapped or shifted byte would give an ID
        // that no object has. The owner comes from the argument of AddOwnedComponent, as the
        // source object has none.
        fixture.Add(GO(0x102, "owner", {{4, 0x4050}}));
        fixture.AddOwnedComponent(0x4050, *stored, 0x102);
        DeleteObjectUnlocked(stored);

        Objects o = Load(fixture);
        ASSERT_NE(o[0x4050], nullptr);
        EXPECT_EQ(Tr(o[0x4050])->GetGameObjectPtr(), Go(o[0x102]));
        EXPECT_EQ(Tr(o[0x4050])->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(Tr(o[0x4050])->GetLocalScale(), Vector3f(4, 5, 6));
    }
}

// Writes real scene objects and compares them with what the fixture writer produced for the same
// values, byte by byte and type tree by type tree. This is what entitles the other tests to take
// fixture files for scene files. A field added to a scene class has to be added to the writer and
// to the tables below as well.
TEST_F(SceneLoadTest, StoredFormsMatchTheLayout)
{
    GameObject* go = NewGameObject("ab");
    Transform* transform = Add<Transform>(*go, CLASS_ID(Transform));
    Component* filter = Add(*go, CLASS_ID(MeshFilter));
    GameObject* childGO = NewGameObject("child");
    RectTransform* rect = Add<RectTransform>(*childGO, CLASS_ID(RectTransform));
    rect->SetParent(transform);
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    transform->SetLocalScale(Vector3f(1, 2, 1));
    rect->SetSizeDelta(Vector2f(30, 40));
    go->SetLayer(5);
    go->SetTag(7);

    // The stand-ins of the fixture writer hold the same values.
    SceneFileFixture fixture(false, true, true);
    // Instance IDs are used as local IDs here, because the direct serialization below writes them
    // into the links. With other numbers the bytes would differ in each reference.
    StoredGameObject storedGO = GO(go->GetInstanceID(), "ab", {{4, transform->GetInstanceID()}, {33, filter->GetInstanceID()}});
    storedGO.layer = 5;
    storedGO.tag = 7;
    fixture.Add(storedGO);
    StoredTransform storedTransform = T(transform->GetInstanceID(), go->GetInstanceID(), 0, {rect->GetInstanceID()});
    storedTransform.position = Vector3f(1, 2, 3);
    storedTransform.scale = Vector3f(1, 2, 1);
    fixture.Add(storedTransform);
    StoredTransform storedRect = T(rect->GetInstanceID(), childGO->GetInstanceID(), transform->GetInstanceID());
    storedRect.rect = true;
    // Read from the live object instead of written out, as the layout may have set it when the
    // father was assigned.
    storedRect.position = rect->GetLocalPosition();
    storedRect.sizeDelta = Vector2f(30, 40);
    fixture.Add(storedRect);

    Object* real[] = {go, transform, rect};
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(real[i]->GetClassName());
        SerializeByteArray bytes;
        SerializeObjectForFile(*real[i], false, bytes);
        // The index ties the two lists together, so the fixture has to receive the objects in the
        // order of the real array. For the game object the bytes add up to 4 + 32 + 4 + 8 + 2 + 1
        // = 51.
        EXPECT_EQ(bytes, fixture.Description().objects[i].data);
        TypeTree tree;
        BuildTypeTree(*real[i], tree, kDontRequireAllMetaFlags);
        EXPECT_TRUE(TypeTreeEqual(tree, fixture.Description().types[i].tree));
        // Nothing is written byte-swapped.
        SerializeObjectForFile(*real[i], true, bytes);
        EXPECT_TRUE(bytes.empty());
    }
    // The game object ends with its flag byte, unpadded: count, two entries,
    // layer, "ab" padded to 4, tag, flag.
    EXPECT_EQ(fixture.Description().objects[0].data.size(), size_t(4 + 2 * 16 + 4 + 8 + 2 + 1));

    struct Field
    {
        const char* name;
        const char* type;
        UInt32 metaFlags;
    };
    const Field goFields[] = {{"m_Component", "vector", 0x10041},
                              {"m_Layer", "unsigned int", 0},
                              {"m_Name", "string", 0x8000},
                              {"m_Tag", "UInt16", 0},
                              {"m_IsActive", "bool", 0}};
    // The order counts: the first six fields make up a plain transform, and a rect transform
    // appends the last five. The comparison for the plain one stops after six.
    const Field transformFields[] = {{"m_GameObject", "PPtr<GameObject>", 0x10041},
                                     {"m_LocalRotation", "Quaternionf", 0x800},
                                     {"m_LocalPosition", "Vector3f", 0x800},
                                     {"m_LocalScale", "Vector3f", 0x800},
                                     {"m_Children", "vector", 0x10041},
                                     {"m_Father", "PPtr<Transform>", 0x10001},
                                     {"m_AnchorMin", "Vector2f", 0},
                                     {"m_AnchorMax", "Vector2f", 0},
                                     {"m_AnchoredPosition", "Vector2f", 0},
                                     {"m_SizeDelta", "Vector2f", 0},
                                     {"m_Pivot", "Vector2f", 0}};
    auto fieldsOf = [](Object& object) {
        TypeTree tree;
        BuildTypeTree(object, tree, kDontRequireAllMetaFlags);
        std::vector<std::tuple<std::string, std::string, UInt32>> fields;
        // Walks the direct children of the root, so nested fields such as the parts of a vector do
        // not appear. The two alignment flags are masked out here and in the expected list, which
        // makes this comparison blind to them.
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            fields.emplace_back(it.Name(), it.Type(), it.GetNode().m_MetaFlag & ~UInt32(kChildAligns | kAlignAfterField));
        return std::make_pair(fields, int(tree.Root().GetNode().m_Version));
    };
    auto expected = [](const Field* begin, const Field* end) {
        std::vector<std::tuple<std::string, std::string, UInt32>> fields;
        for (const Field* f = begin; f != end; ++f)
            fields.emplace_back(f->name, f->type, f->metaFlags & ~UInt32(kChildAligns | kAlignAfterField));
        return fields;
    };
    EXPECT_EQ(fieldsOf(*go).first, expected(std::begin(goFields), std::end(goFields)));
    EXPECT_EQ(fieldsOf(*go).second, 4);
    EXPECT_EQ(fieldsOf(*transform).first, expected(transformFields, transformFields + 6));
    EXPECT_EQ(fieldsOf(*rect).first, expected(std::begin(transformFields), std::end(transformFields)));
}

TEST_F(SceneLoadTest, CloningLeavesTheLinksOut)
{
    Transform* father = Node("father");
    Transform* transform = Node("t", father);
    GameObject& go = transform->GetGameObject();
    // The casts give both elements one type, without which the braced list could not be iterated.
    for (Object* object : {static_cast<Object*>(&go), static_cast<Object*>(transform)})
    {
        TypeTree tree;
        BuildTypeTree(*object, tree, kSerializeForInMemoryCopy | kDontRequireAllMetaFlags);
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            for (const char* link : {"m_Component", "m_GameObject", "m_Children", "m_Father"})
                EXPECT_STRNE(it.Name(), link);
    }

    // A clone read keeps its own lists.
    SerializeByteArray bytes;
    WriteObjectToBytes(go, bytes, kSerializeForInMemoryCopy);
    GameObject* copy = NewGameObject("copy");
    Transform* own = Add<Transform>(*copy, CLASS_ID(Transform));
    // The bytes carry the name and no component list. If the list were read as empty, the copy
    // would lose the transform it was just given.
    ReadObjectFromBytes(*copy, bytes, kSerializeForInMemoryCopy);
    EXPECT_STREQ(copy->GetName(), "t");
    EXPECT_EQ(copy->QueryComponentTransform(), own);
    WriteObjectToBytes(*transform, bytes, kSerializeForInMemoryCopy);
    // The source has a father and an owner of its own. Neither may get into the target, which
    // stays without a father and attached to the copy.
    ReadObjectFromBytes(*own, bytes, kSerializeForInMemoryCopy);
    EXPECT_EQ(own->GetParent(), nullptr);
    EXPECT_EQ(own->GetGameObjectPtr(), copy);
}

TEST_F(SceneLoadTest, ALoadedSceneActivatesAndLaysOut)
{
    for (const FileFormat& format : kFormats)
    {
        SCOPED_TRACE(testing::Message() << format.bigEndian << format.typeTrees);
        SceneFileFixture fixture(format.bigEndian, format.typeTrees);
        // The scenes of earlier rounds stay active, and the path lookup at the end starts from a
        // root's name. Load raises the file counter, so each round gets another name and cannot
        // find the panel of the round before.
        const std::string name = "canvas" + std::to_string(m_Files);
        StoredGameObject canvas = GO(1, name.c_str(), {{224, 2}, {33, 5}});
        canvas.tag = 2;
        fixture.Add(canvas);
        StoredTransform root = T(2, 1, 0, {4});
        root.rect = true;
        root.sizeDelta = Vector2f(400, 200);
        fixture.Add(root);
        fixture.Add(GO(3, "panel", {{224, 4}, {33, 6}}));
        StoredTransform panel = T(4, 3, 2);
        panel.rect = true;
        // The anchors span the whole canvas and the size delta takes 20 off each way: 400 - 20 =
        // 380 and 200 - 20 = 180. The file stores no rect, so these numbers appear only if the
        // loaded panel was laid out against its loaded father.
        panel.anchorMin = Vector2f(0, 0);
        panel.anchorMax = Vector2f(1, 1);
        panel.sizeDelta = Vector2f(-20, -20);
        fixture.Add(panel);
        fixture.AddComponent(5, 33, 1);
        fixture.AddComponent(6, 33, 3);
        LogCapture log;
        Objects o = Load(fixture);
        EXPECT_EQ(log.Messages(), Strings{});
        GameObject* canvasGO = Go(o[1]);
        canvasGO->ActivateAwakeRecursively();
        EXPECT_TRUE(Go(o[3])->IsActive());
        RectTransform* panelRect = static_cast<RectTransform*>(o[4]);
        const Rectf r = panelRect->GetRect();
        EXPECT_EQ(r.width, 380.0f);
        EXPECT_EQ(r.height, 180.0f);
        EXPECT_EQ(FindActiveTransformWithPath(("/" + name + "/panel").c_str()), panelRect);
        Matrix4x4f m;
        EXPECT_EQ(panelRect->CalculateTransformMatrix(m), 0);
    }
}

namespace
{
// Holds the main thread's stack to the default 8 MiB for a scope, so a walk
// that recurses by depth overflows here even under a larger limit; the
// kernel checks the limit whenever the stack grows.
class DefaultStackLimit
{
public:
    DefaultStackLimit()
    {
        // When the limit cannot be read, the flag stays false, and both the lowering and the
        // restoring are skipped.
        m_Saved = getrlimit(RLIMIT_STACK, &m_Old) == 0;
        rlimit limit = m_Old;
        // An unlimited stack is tested for by its own constant. A limit already at or under 8 MiB
        // is kept, so the scope never raises one.
        if (m_Saved && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kDefault))
        {
            // Lowers the soft limit and leaves the hard one, which is what allows an ordinary
            // process to go back to the old value in the destructor.
            limit.rlim_cur = kDefault;
            setrlimit(RLIMIT_STACK, &limit);
        }
    }
    ~DefaultStackLimit()
    {
        if (m_Saved)
            setrlimit(RLIMIT_STACK, &m_Old);
    }

private:
    static constexpr rlim_t kDefault = rlim_t(8) << 20;
    rlimit m_Old{};
    bool m_Saved = false;
};

// Tagged and untagged game objects are kept in two rings, and an active one is counted in
// whichever holds it. A walk ends when it comes back to the head, which is no element itself.
size_t ActiveGameObjectCount()
{
    size_t count = 0;
    Velka::ActiveGameObjectLists* lists = Velka::GetActiveGameObjectLists();
    for (const ListHead* head : {&lists->tagged, &lists->untagged})
        for (const ListElement* it = head->GetNext(); it != head; it = it->GetNext())
            ++count;
    return count;
}

// Compares whole entries, so the number at the end of an expected text has to match too.
size_t CountEntries(const std::vector<std::string>& journal, const std::string& entry)
{
    return size_t(std::count(journal.begin(), journal.end(), entry));
}
} // namespace

// A chain deeper than any stack holds by recursion, whose last game object
// has as many components, through every walk over them: the load and its
// repairs, activation, a move of the root that reaches every level, the
// placement queries at the bottom, deactivation and destruction.
TEST_F(SceneLoadTest, DeepChainAndCrowdedGameObjectLiveAndDie)
{
    constexpr int kDepth = 100000;
    constexpr int kComponents = 100000; // the last game object's, its transform included
    // Declared ahead of the load, so it covers everything down to the destruction and is released
    // last.
    DefaultStackLimit stack;
    SceneFileFixture fixture(false, true);
    AddDeepChain(fixture, 1, kDepth, CLASS_ID(MeshFilter), kComponents - 1, false);
    LogCapture log;
    Objects o = Load(fixture);
    EXPECT_EQ(log.Messages(), Strings{});

    GameObject* root = Go(o[1]);
    // The chain numbers its objects in pairs: level i has game object 2i + 1 and transform 2i + 2,
    // counted from 0. The last level, 99999, therefore has 199999 and 200000.
    GameObject* last = Go(o[2 * kDepth - 1]);
    Transform* rootTransform = Tr(o[2]);
    Transform* lastTransform = Tr(o[2 * kDepth]);
    ASSERT_TRUE(root && last && rootTransform && lastTransform);
    // Gives the bottom object a name in the journal, so its messages can be recognized below.
    g_Labels[last] = "last";
    EXPECT_EQ(GetTransformDepth(*lastTransform), kDepth - 1);
    ASSERT_EQ(last->GetComponentCount(), kComponents);
    EXPECT_EQ(&last->GetComponentAtIndex(0), lastTransform);
    EXPECT_FALSE(last->IsActive());
    // Nothing is active after the load, so the counts that follow are due to the activation of the
    // root alone.
    EXPECT_EQ(ActiveGameObjectCount(), 0u);

    g_Journal.clear();
    root->Activate();
    EXPECT_TRUE(last->IsActive());
    EXPECT_EQ(ActiveGameObjectCount(), size_t(kDepth));
    EXPECT_EQ(CountEntries(g_Journal, "awake MeshFilter 8"), size_t(kComponents - 1));

    // The changed flag is cleared on every level first. Otherwise a flag left by the load would
    // pass for one set by the move.
    std::vector<Transform*> chain;
    for (int i = 0; i < kDepth; ++i)
    {
        chain.push_back(Tr(o[2 * i + 2]));
        chain.back()->SetChangedFlag(false);
    }
    // Each level adds 1 in y, the root included, which gives 100000. Whole numbers of that size
    // are exact in a float, so plain equality holds in spite of the many additions.
    EXPECT_EQ(lastTransform->GetPosition(), Vector3f(0.0f, float(kDepth), 0.0f));
    g_Journal.clear();
    rootTransform->SetLocalPosition(Vector3f(10.0f, 1.0f, 0.0f));
    EXPECT_EQ(std::count_if(chain.begin(), chain.end(), [](Transform* t) { return t->GetChangedFlag(); }), kDepth);
    const std::vector<std::string> messages = Messages();
    // One message for each of the 99999 filters at the bottom. The levels in between are covered
    // by the changed flags instead.
    ASSERT_EQ(messages.size(), size_t(kComponents - 1));
    EXPECT_EQ(messages.front().compare(0, 13, "last changed "), 0) << messages.front();
    const Vector3f bottom(10.0f, float(kDepth), 0.0f);
    EXPECT_EQ(lastTransform->GetPosition(), bottom);
    EXPECT_EQ(lastTransform->InverseTransformPoint(bottom), Vector3f::zero);
    EXPECT_EQ(lastTransform->InverseTransformVector(Vector3f(0.0f, 2.0f, 0.0f)), Vector3f(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(lastTransform->GetLocalToWorldMatrix().GetPosition(), bottom);
    // The father of the last transform is at (10, 99999, 0), so the world position (10, 100000, 3)
    // comes back as the local (0, 1, 3).
    lastTransform->SetPosition(bottom + Vector3f(0.0f, 0.0f, 3.0f));
    EXPECT_EQ(lastTransform->GetLocalPosition(), Vector3f(0.0f, 1.0f, 3.0f));

    g_Journal.clear();
    root->Deactivate(kNormalDeactivate);
    EXPECT_FALSE(last->IsActive());
    EXPECT_EQ(ActiveGameObjectCount(), 0u);
    EXPECT_EQ(CountEntries(g_Journal, "deactivate MeshFilter 0"), size_t(kComponents - 1));

    // The IDs are noted while the objects live. After the destruction the pointers in the map must
    // not be followed, but an ID can still be looked up.
    std::vector<int> instanceIDs;
    for (const auto& [local, object] : o)
        instanceIDs.push_back(object ? object->GetInstanceID() : 0);
    DestroyObjectHighLevel(root);
    EXPECT_EQ(std::count_if(instanceIDs.begin(), instanceIDs.end(), [](int id) { return Object::IDToPointer(id) != nullptr; }), 0);
    EXPECT_EQ(log.Messages(), Strings{});
}

// The other walks over a loaded chain as deep: searches, paths, component
// queries, a broadcast, cloning and re-parenting the whole chain.
TEST_F(SceneLoadTest, DeepChainQueriesClonesAndMoves)
{
    constexpr int kDepth = 100000;
    DefaultStackLimit stack;
    SceneFileFixture fixture(false, false);
    AddDeepChain(fixture, 1, kDepth, CLASS_ID(MeshFilter), 1);
    LogCapture log;
    Objects o = Load(fixture);
    GameObject* root = Go(o[1]);
    Transform* rootTransform = Tr(o[2]);
    Transform* lastTransform = Tr(o[2 * kDepth]);
    ASSERT_TRUE(root && rootTransform && lastTransform);
    g_Labels[&lastTransform->GetGameObject()] = "last";

    const std::string last = "d" + std::to_string(kDepth - 1);
    // The match is at the very bottom, and the name that nobody has forces the search through the
    // complete chain as well.
    EXPECT_EQ(FindDescendantWithName(*rootTransform, last.c_str()), lastTransform);
    EXPECT_EQ(FindDescendantWithName(*rootTransform, "nobody"), nullptr);
    const VelkaStr path = CalculateTransformPath(*lastTransform, nullptr);
    EXPECT_EQ(path.compare(0, 6, "d0/d1/"), 0);
    // The numbers 0 to 99999 have 488890 digits together. With a "d" for each level that makes
    // 588890 letters, and 99999 slashes between them bring the path to 688889.
    EXPECT_EQ(
        path.size(), size_t(kDepth - 1) + [] {
            size_t letters = 0;
            for (int i = 0; i < kDepth; ++i)
                letters += 1 + std::to_string(i).size();
            return letters;
        }());
    EXPECT_EQ(BuildHierarchyPath(lastTransform), path);
    EXPECT_EQ(std::string(path.substr(path.size() - last.size() - 1).c_str()), "/" + last);
    ComponentList found(kMemTempAlloc);
    GetComponentsInChildren(*root, false, CLASS_ID(MeshFilter), found);
    // Adds to the list and does not clear it: the one filter found before stays at index 0, and
    // the 100000 transforms follow it.
    CollectComponentsInHierarchy(*root, CLASS_ID(Transform), found);
    EXPECT_EQ(found.size(), size_t(1 + kDepth));
    EXPECT_EQ(found[0], &lastTransform->GetGameObject().GetComponentAtIndex(1));

    g_Journal.clear();
    MessageData data;
    rootTransform->BroadcastMessageAny(kTransformChildrenChanged, data);
    // The broadcast goes down the chain, and one entry appears because the single filter at the
    // bottom is what records it.
    EXPECT_EQ(Messages(), Strings{"last children"});

    // A copy of the whole chain, placed elsewhere.
    Object* copy = DuplicateObject(*root);
    ASSERT_NE(copy, nullptr);
    Transform* copyRoot = static_cast<GameObject*>(copy)->QueryComponentTransform();
    // The same name exists in both chains, so the search starts from the copy's root. The check
    // after it makes sure the original was not returned.
    Transform* copyLast = FindDescendantWithName(*copyRoot, last.c_str());
    ASSERT_NE(copyLast, nullptr);
    EXPECT_NE(copyLast, lastTransform);
    EXPECT_EQ(GetTransformDepth(*copyLast), kDepth - 1);
    EXPECT_EQ(copyLast->GetPosition(), Vector3f(0.0f, float(kDepth), 0.0f));

    // The notifications that walk the chain: before a re-parenting, and the
    // pending changes found at the bottom.
    g_Journal.clear();
    rootTransform->SendBeforeParentingChanged();
    EXPECT_EQ(Messages(), Strings{"last before"});
    // What the load left pending goes first, to the whole chain.
    rootTransform->SendTransformChangedToModifiedTransforms();
    Messages();
    // Changes the bottom without notifying. The call on the root below then has to find this one
    // pending change 99999 levels down and deliver it there.
    lastTransform->SetLocalPositionWithoutNotification(Vector3f(0.0f, 2.0f, 0.0f));
    rootTransform->SetCacheDirty();
    EXPECT_FALSE(lastTransform->HasCachedTransformMatrix());
    rootTransform->SendTransformChangedToModifiedTransforms();
    EXPECT_EQ(Messages(), Strings{"last changed 0x1"});
    // The 99999 levels above give 1 each and the last one now gives 2, so y is 100001. An outdated
    // matrix would still say 100000.
    EXPECT_EQ(lastTransform->GetPosition(), Vector3f(0.0f, float(kDepth + 1), 0.0f));

    // The original under the copy's last transform, a chain twice as deep:
    // every level hears of the new parenting, the active state is worked out
    // once for the moved subtree.
    g_Journal.clear();
    EXPECT_TRUE(rootTransform->SetParent(copyLast, Transform::kWorldPositionStays));
    // The copy's last transform is at depth 99999, which puts the original root at 100000 and its
    // last transform at 199999. World positions are kept, so y stays at 100001 in spite of the
    // longer way up.
    EXPECT_EQ(GetTransformDepth(*lastTransform), 2 * kDepth - 1);
    EXPECT_EQ(lastTransform->GetPosition(), Vector3f(0.0f, float(kDepth + 1), 0.0f));
    EXPECT_EQ(lastTransform->InverseTransformPoint(Vector3f(0.0f, float(kDepth + 1), 0.0f)), Vector3f::zero);
    EXPECT_TRUE(lastTransform->GetGameObject().IsActive());
    const std::vector<std::string> moved = Messages();
    // Exactly one of each. A notification started again at every level would reach the bottom
    // object many times over, and the cost would grow with the square of the depth.
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "last before"), 1);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "last parent"), 1);

    // Taken before the destruction, since neither transform may be touched after it.
    const int lastID = lastTransform->GetInstanceID();
    const int copyLastID = copyLast->GetInstanceID();
    DestroyObjectHighLevel(copy); // the original with it, below the copy now
    EXPECT_EQ(Object::IDToPointer(lastID), nullptr);
    EXPECT_EQ(Object::IDToPointer(copyLastID), nullptr);
    EXPECT_EQ(log.Messages(), Strings{});
}
