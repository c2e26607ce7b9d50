/*
 * Exercises animator controllers from their stored form to played frames. AnimatorControllerTest
 * writes a stored controller to bytes, reads it into an object and checks the constant, the
 * behaviour ranges, the clip table and the change notices; the clip table exists only after
 * AwakeFromLoad, a separate step from the read. ControllerPlayableTest binds such controllers to
 * playables, steps them and evaluates them. The later tests play random controllers on several
 * playables alike, some with a static switch turning a shortcut off for one of them, and compare
 * the results bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/GenericPropertyBinding.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"
#include "Runtime/Animator/director/Playable.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Shared by the whole test program, so the fixture's set-up zeroes it. Tests zero it again between
// steps, and each expected number is the count of notices since the last reset.
int g_ControllerMessages = 0;
// Ignores the sender and the data: a test only needs to know how many notices arrived, and it
// arranges one listener for each controller it watches.
void CountControllerMessage(Object*, int, MessageData&) { ++g_ControllerMessages; }

// The controller's object transfer as a root of the fixture helpers.
struct ControllerRoot
{
    AnimatorController& controller;
    static const char* GetTypeString() { return "AnimatorController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The fixture helpers want a root with a type string and a template Transfer. The call
        // goes on through the virtual redirect, so the controller's own transfer runs for reading,
        // for writing and for generating a type tree alike.
        controller.VirtualRedirectTransfer(transfer);
    }
};

// Hashes a transform path name by name without joining the text. The running state is carried
// uncomplemented and turned into the final hash by the ~ at the end; complementing it earlier
// would break the chain. {"Hips", "Spine"} gives the hash of "Hips/Spine", as the append puts the
// "/" in front of every name but the first.
UInt32 PathID(std::initializer_list<const char*> names)
{
    UInt32 state = kCRC32Start;
    for (const char* name : names)
        AppendPathCRC32(state, name);
    return ~state;
}
} // namespace

class AnimatorControllerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        // The scene test's start with the controller classes, so that their
        // message handlers go into the tables the start builds.
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        StartScene({&RegisterSceneClasses, &RegisterClass_RectTransform,
                    [] { RegisterSceneTestClassCallbacks(std::make_index_sequence<std::size(kSceneTestClasses)>()); },
                    &RegisterClass_AnimationClip, &RegisterClass_RuntimeAnimatorController, &RegisterClass_AnimatorController},
                   {nullptr, [] {
                        // MeshFilter serves as the listening component: Listen puts one behind
                        // each watched controller, and every notice delivered to it raises the
                        // counter by one.
                        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyAnimatorController, &CountControllerMessage, 0);
                    }});
        g_ControllerMessages = 0;
    }
    static AnimatorController* NewController()
    {
        // The caller owns the object and ends it with DestroySingleObject. Until something is read
        // into it, its controller constant is null, which some tests use as the case of an empty
        // controller.
        return static_cast<AnimatorController*>(Object::Produce(CLASS_ID(AnimatorController), 0, kMemBaseObject, kObjectCreationLocked));
    }
    static AnimationClip* NewClip()
    {
        return static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    }
    // A controller read from the stored form (native, plain).
    static AnimatorController* Load(StoredAnimatorController& stored)
    {
        // Passes the stored form through real bytes, so the controller's own reading and checking
        // run as for a saved asset. AwakeFromLoad is left to the caller: without it the constant
        // is there but the clip table is not. A stored form that fails the checks still gives an
        // object, with a null constant.
        SerializeByteArray bytes;
        WriteToBytes(stored, bytes);
        AnimatorController* controller = NewController();
        ControllerRoot root{*controller};
        ReadFromBytes(root, bytes);
        return controller;
    }
    // A MeshFilter whose user list hears the controller's notices.
    UserList& Listen(AnimatorController& controller)
    {
        Component* user = Add<Component>(*NewGameObject("listener"), CLASS_ID(MeshFilter), "listener");
        // The lists are held by pointer because the controller's dependents refer to the list
        // itself: a vector of plain lists would move them when it grows and leave the links
        // pointing at the old place.
        lists.emplace_back(new UserList(user));
        controller.GetDependents().AddUser(*lists.back());
        return *lists.back();
    }
    void TearDown() override
    {
        // The user lists name components of the scene, so they go before the scene does.
        lists.clear();
        SceneTest::TearDown();
    }

    // Backs the constants of the stored controllers. It is a member and so outlives each local
    // stored form that a test builds on it.
    ChainedBlobAllocator storage;
    std::vector<std::unique_ptr<UserList>> lists;
};

TEST(AnimatorControllerNames, PathsHashLikeTheirJoinedText)
{
    // The empty text hashes to 0, which is why 0 can stand for the root's own path in the skeleton
    // further down.
    EXPECT_EQ(ComputeCRC32(""), 0u);
    EXPECT_EQ(PathID({"Hips"}), ComputeCRC32("Hips"));
    // A leading "/" is part of the hashed text, so a path must be built without one to match.
    EXPECT_NE(PathID({"Hips"}), ComputeCRC32("/Hips"));
    EXPECT_EQ(PathID({"Hips", "Spine", "Chest"}), ComputeCRC32("Hips/Spine/Chest"));
    // An empty first name leaves the initial state, so the next name gets no "/".
    EXPECT_EQ(PathID({"", "Hips"}), ComputeCRC32("Hips"));
}

// Reads the same controller from four streams, with and without a type tree and in either byte
// order, and expects the same content from each. Writing it out again must also give the same
// native bytes, whichever stream it came from.
TEST_F(AnimatorControllerTest, StoredControllersReadBackInEveryForm)
{
    AnimationClip* walk = NewClip();
    std::vector<AnimatorControllerStream> streams = MakeAnimatorControllerStreams(storage);
    ASSERT_EQ(streams.size(), 4u);
    // Takes the bytes of the first stream written back and serves as the reference for the others,
    // so all four are compared with one another and not only with their own input.
    SerializeByteArray native;
    for (AnimatorControllerStream& s : streams)
    {
        SCOPED_TRACE(s.name);
        AnimatorController* controller = NewController();
        ControllerRoot root{*controller};
        // A stream with a type tree goes through the reader that matches fields by the tree; the
        // others are read straight in the order of the transfer, swapping bytes where the stream
        // says so.
        if (s.withTypeTree)
            SafeReadFixture(root, s.fixture);
        else
            ReadFromBytes(root, s.fixture.data, s.swapped);
        const ControllerConstant* constant = controller->GetControllerConstant();
        ASSERT_NE(constant, nullptr);
        EXPECT_EQ(constant->m_LayerArray.size(), 3u);
        EXPECT_EQ(constant->m_StateMachineArray[0]->m_StateConstantArray.size(), 3u);
        EXPECT_EQ(controller->GetControllerSize(), 4096u);
        EXPECT_EQ(controller->StringFromID(ComputeCRC32("Base Layer.Walk")), "Base Layer.Walk");
        // A hash without a name in the stored table answers with the empty string and not with an
        // error.
        EXPECT_EQ(controller->StringFromID(ComputeCRC32("Run")), "");
        EXPECT_EQ(controller->GetAnimationClips().size(), 16u);
        EXPECT_EQ(controller->GetBehaviours().size(), 2u);
        const StateRange idle = controller->GetBehaviourDescription().Find({ComputeCRC32("Base Layer.Idle"), 0});
        // Idle owns the first two entries of the index list, one for each of the two behaviours.
        // The lookup is by the full path hash together with the layer.
        EXPECT_EQ(idle.m_StartIndex, 0u);
        EXPECT_EQ(idle.m_Count, 2u);
        EXPECT_EQ(controller->GetClipOverrides(), nullptr);
        // The read alone builds no clip table; that is the work of AwakeFromLoad, which is not
        // called here.
        EXPECT_FALSE(controller->HasClipTable());
        // What was read writes back as it was stored.
        SerializeByteArray again;
        WriteToBytes(root, again);
        if (native.empty())
            native = again;
        EXPECT_EQ(again, native);
        if (!s.swapped)
        {
            // Only possible for native streams: the object is written back in native order, so a
            // swapped stream holds the same content in other bytes.
            EXPECT_EQ(again, s.fixture.data);
        }
        // The object's own tree is the stored form's.
        if (s.withTypeTree)
        {
            TypeTree tree;
            GenerateTypeTree(root, tree);
            EXPECT_TRUE(TypeTreeEqual(tree, s.fixture.tree));
        }
        DestroySingleObject(controller);
    }
    DestroySingleObject(walk);
}

TEST_F(AnimatorControllerTest, BehaviourRangesAreFoundByStateAndLayer)
{
    // Three behaviours make Idle's range (0, 3). Walk's single entry sits behind them in the index
    // list, so its range starts at 3 although the behaviour list itself ends at index 2: ranges
    // point into the index list, not into the behaviours.
    StoredAnimatorController stored = MakeFixtureStoredController(storage, {}, {0, 0, 0});
    AnimatorController* controller = Load(stored);
    const StateMachineBehaviourVectorDescription& d = controller->GetBehaviourDescription();
    const UInt32 idle = ComputeCRC32("Base Layer.Idle"), walk = ComputeCRC32("Base Layer.Walk");
    struct Case
    {
        StateKey key;
        UInt32 start, count;
    };
    // State and layer together form the key. Idle on layer 1, Walk on layer -1, a state without
    // behaviours and the default key all miss, and a miss is an empty range (0, 0), not an error.
    const Case cases[] = {
        {{idle, 0}, 0, 3}, {{walk, 0}, 3, 1}, {{idle, 1}, 0, 0}, {{walk, -1}, 0, 0}, {{ComputeCRC32("Jump"), 0}, 0, 0}, {{}, 0, 0},
    };
    for (const Case& c : cases)
    {
        const StateRange r = d.Find(c.key);
        EXPECT_EQ(r.m_StartIndex, c.start) << c.key.m_StateID << " " << c.key.m_LayerIndex;
        EXPECT_EQ(r.m_Count, c.count) << c.key.m_StateID << " " << c.key.m_LayerIndex;
    }
    DestroySingleObject(controller);
}

TEST_F(AnimatorControllerTest, DamagedControllersAreRefusedAtLoad)
{
    // Each case breaks one relation between the stored tables: unique hashes, ranges inside the
    // index list, indices inside the behaviour list, clips inside the clip list, and state machine
    // indices inside the constant. The message is a fragment that the logged error must contain.
    struct Case
    {
        const char* name;
        void (*damage)(StoredAnimatorController&);
        const char* message;
    };
    const Case cases[] = {
        {"repeated hash", [](StoredAnimatorController& s) { s.tos.emplace_back(s.tos[0].first, "Other"); }, "a name hash is listed twice"},
        {"range past indices", [](StoredAnimatorController& s) { s.ranges[1].second.m_Count = 4; }, "leaves the index list"},
        {"range start past indices", [](StoredAnimatorController& s) { s.ranges[0].second.m_StartIndex = 40; }, "leaves the index list"},
        {"index past behaviours", [](StoredAnimatorController& s) { s.indices[0] = 2; },
         "behaviour index 2 leaves the behaviour list of 2"},
        {"clip past list", [](StoredAnimatorController& s) { s.clips.resize(12); }, "plays clip 12 of 12"},
        {"damaged constant", [](StoredAnimatorController& s) { s.constant->m_LayerArray[0]->m_StateMachineIndex = 5; },
         "m_StateMachineIndex"},
    };
    for (const Case& c : cases)
    {
        // Names the case in every failure below, as the expectations are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        ChainedBlobAllocator own;
        // Built anew for each case on an allocator of its own, because the damage is written into
        // the stored tables and into the constant itself and must not reach the next case. Two
        // behaviours make 0 and 1 the valid indices, so the damaged value 2 is the first one
        // outside.
        StoredAnimatorController stored = MakeFixtureStoredController(own, {}, {0, 0});
        {
            // The undamaged form loads.
            AnimatorController* good = Load(stored);
            // Loading the undamaged form first shows that the error which follows comes from the
            // damage and not from the fixture.
            EXPECT_NE(good->GetControllerConstant(), nullptr);
            DestroySingleObject(good);
        }
        c.damage(stored);
        LogCapture log;
        AnimatorController* controller = Load(stored);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        // Exactly one error: a damaged controller is reported once and not once for each entry
        // that suffers from the damage.
        ASSERT_EQ(errors.size(), 1u);
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the text is a prefix.
        EXPECT_EQ(errors[0].rfind("The controller 'Locomotion' is damaged and is not used: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        // A refused controller keeps no constant, and waking it afterwards must neither fail nor
        // build a clip table. Users therefore see it as they would see a controller that was never
        // filled.
        EXPECT_EQ(controller->GetControllerConstant(), nullptr);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FALSE(controller->HasClipTable());
        DestroySingleObject(controller);
    }
}

// Follows the links between clips and controllers in both directions: awake registers each
// controller as a user of its clips, a changed or destroyed clip is passed on to the users of the
// controller, and a destroyed controller tells its own users and leaves its clips.
TEST_F(AnimatorControllerTest, AwakeBuildsTheClipTableAndChangedClipsReachEveryUser)
{
    AnimationClip* walk = NewClip();
    AnimationClip* run = NewClip();
    // Entry 1 names an object that is gone: it stays a null clip.
    StoredAnimatorController first = MakeFixtureStoredController(storage, {walk->GetInstanceID(), 987654, run->GetInstanceID()});
    StoredAnimatorController second = MakeFixtureStoredController(storage, {walk->GetInstanceID()});
    AnimatorController* a = Load(first);
    AnimatorController* b = Load(second);
    for (AnimatorController* c : {a, b})
        c->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(a->HasClipTable());
    // The table value keeps its entries pointer, so the second awake below can be shown to leave
    // the entries where they are.
    const ControllerClipTable table = a->GetClipTable();
    // The table has a slot for each of the 16 clip entries, although only three IDs were given.
    // Find answers null both for a slot without a clip and for an index past the end, such as 16.
    ASSERT_EQ(table.count, 16u);
    EXPECT_EQ(table.Find(0)->clip, walk);
    EXPECT_EQ(table.Find(0)->instanceID, walk->GetInstanceID());
    EXPECT_EQ(table.Find(0)->length, walk->GetLength());
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(2)->clip, run);
    EXPECT_EQ(table.Find(16), nullptr);
    // Both controllers use walk, only the first uses run. The first therefore depends on two
    // clips; the entry whose object is gone adds no link.
    EXPECT_EQ(walk->GetUserList().GetSize(), 2u);
    EXPECT_EQ(run->GetUserList().GetSize(), 1u);
    EXPECT_EQ(a->GetDependencies().GetSize(), 2u);
    // A second awake keeps the table and the links.
    a->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(a->GetClipTable().entries, table.entries);
    EXPECT_EQ(walk->GetUserList().GetSize(), 2u);

    Listen(*a);
    Listen(*b);
    // Walk reaches the listeners of both controllers and run only that of the first, hence 2 and
    // then 1. The counter is zeroed between the steps so that each number belongs to one cause.
    walk->ClipWasModified();
    EXPECT_EQ(g_ControllerMessages, 2);
    g_ControllerMessages = 0;
    run->ClipWasModified();
    EXPECT_EQ(g_ControllerMessages, 1);
    g_ControllerMessages = 0;
    // Destroying a clip counts as a change for its controller, and it also removes the link: the
    // first controller's dependencies go from 2 to 1.
    DestroySingleObject(run);
    EXPECT_EQ(g_ControllerMessages, 1);
    EXPECT_EQ(a->GetDependencies().GetSize(), 1u);
    g_ControllerMessages = 0;
    // The controller's own end is a notice to its users as well, and it takes its entry out of
    // walk's user list, leaving the second controller's.
    DestroySingleObject(a);
    EXPECT_EQ(g_ControllerMessages, 1);
    EXPECT_EQ(walk->GetUserList().GetSize(), 1u);
    DestroySingleObject(b);
    DestroySingleObject(walk);
}

TEST_F(AnimatorControllerTest, AnEmptyClipListLinksNothingAndStillBuildsItsTable)
{
    StoredAnimatorController stored;
    // A constant with no layers, state machines or values is still valid and is not refused.
    stored.constant = CreateControllerConstant(0, nullptr, 0, nullptr, nullptr, nullptr, storage);
    AnimatorController* controller = Load(stored);
    ASSERT_NE(controller->GetControllerConstant(), nullptr);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    // An empty table differs from no table: awake has run and found nothing to list, so
    // HasClipTable is true while the count is 0.
    EXPECT_TRUE(controller->HasClipTable());
    EXPECT_EQ(controller->GetClipTable().count, 0u);
    EXPECT_EQ(controller->GetDependencies().GetSize(), 0u);
    DestroySingleObject(controller);
}

TEST_F(AnimatorControllerTest, CleanupNotifiesUsersOfAControllerNeverLoaded)
{
    AnimatorController* controller = NewController();
    Listen(*controller);
    EXPECT_EQ(controller->GetControllerConstant(), nullptr);
    // Looking up a name works without a constant too and answers with the empty string.
    EXPECT_EQ(controller->StringFromID(0), "");
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(controller->HasClipTable());
    DestroySingleObject(controller);
    // The notice on destruction does not depend on a loaded constant, since users may link to a
    // controller before it is filled. The list then holds no link to the controller that has gone.
    EXPECT_EQ(g_ControllerMessages, 1);
    EXPECT_EQ(lists[0]->GetSize(), 0u);
}

// Checks the search for a child by the hash of its path, and the count of skeleton nodes found
// under a transform with it. The search continues a running hash state, so a path is matched level
// by level without building its text.
TEST_F(AnimatorControllerTest, ChildrenAndSkeletonNodesMatchByPathHash)
{
    auto node = [](const char* name, GameObject* parent) {
        GameObject* go = NewGameObject(name);
        Add<Transform>(*go, CLASS_ID(Transform));
        if (parent != nullptr)
            Attach(*go, *parent);
        return go;
    };
    GameObject* root = node("Root", nullptr);
    std::vector<GameObject*> children;
    for (const char* name : {"Hips", "Cape", "Spine"})
        children.push_back(node(name, root));
    GameObject* chest = node("Chest", children[2]);
    Transform& top = *root->QueryComponentTransform();

    struct Case
    {
        UInt32 wanted;
        int start;
        const char* found; // null: none
    };
    // The third field is where the search begins among the children; it is a hint and not a limit.
    // Hips is child 0, yet it is found from 2, and a start of 7 with only three children still
    // finds Cape.
    const Case cases[] = {
        {ComputeCRC32("Spine"), 0, "Spine"}, {ComputeCRC32("Hips"), 2, "Hips"},   // wraps around
        {ComputeCRC32("Cape"), 7, "Cape"},   {ComputeCRC32("Chest"), 0, nullptr}, // not a direct child
        {ComputeCRC32("/Hips"), 0, nullptr},
    };
    for (const Case& c : cases)
    {
        UInt32 state = 0;
        // Returns the child and leaves in the state the hash of the path down to it, not yet
        // complemented, so that it can be handed on as the start for the next level.
        Transform* t = FindChildByPathHash(top, kCRC32Start, c.wanted, state, c.start);
        if (c.found == nullptr)
        {
            EXPECT_EQ(t, nullptr) << c.wanted;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.found;
        EXPECT_STREQ(t->GetGameObject().GetName(), c.found);
        EXPECT_EQ(~state, c.wanted);
    }
    UInt32 spine = 0;
    Transform* spineTransform = FindChildByPathHash(top, kCRC32Start, ComputeCRC32("Spine"), spine, 0);
    ASSERT_NE(spineTransform, nullptr);
    UInt32 chestState = 0;
    // Takes the state left by the search for Spine, so Chest is hashed as "Spine/Chest". Starting
    // from kCRC32Start again would give the hash of "Chest" alone and find nothing.
    EXPECT_EQ(FindChildByPathHash(*spineTransform, spine, ComputeCRC32("Spine/Chest"), chestState, 0), chest->QueryComponentTransform());
    // Chest has no children: the search ends with null and does not divide by or index into an
    // empty list.
    EXPECT_EQ(FindChildByPathHash(*chest->QueryComponentTransform(), kCRC32Start, 0, chestState, 0), nullptr);

    // Root, Hips, Spine, Spine/Chest, and two nodes nothing matches.
    RuntimeAllocator allocator;
    Skeleton* skeleton = CreateSkeleton(6, 0, allocator);
    // Node 0 is the root with the empty path, whose hash is 0. The parents give the tree of the
    // comment above: Spine/Chest below node 2, Neck below node 3, and Tail directly under the
    // root.
    const SInt32 parents[] = {-1, 0, 0, 2, 0, 3};
    const UInt32 ids[] = {0,
                          ComputeCRC32("Hips"),
                          ComputeCRC32("Spine"),
                          ComputeCRC32("Spine/Chest"),
                          ComputeCRC32("Tail"),
                          ComputeCRC32("Spine/Chest/Neck")};
    for (UInt32 i = 0; i < 6; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = parents[i];
        skeleton->m_ID.Get()[i] = ids[i];
    }
    // Hips, Spine and Spine/Chest match, which makes 3. The starting node is not counted, and Tail
    // and Neck have no transform in the scene.
    EXPECT_EQ(CountMatchingSkeletonNodes(top, *skeleton, 0, kCRC32Start), 3);
    // Hips has no children, so nothing below it can match and the count is 0, again without the
    // starting node.
    EXPECT_EQ(CountMatchingSkeletonNodes(*children[0]->QueryComponentTransform(), *skeleton, 0, kCRC32Start), 0);
    DestroySkeleton(skeleton, allocator);
}

// Adds ways to load, bind and step controllers. Bind is for tests of queries and parameters and
// does not wake the controller; LoadWithClips and LoadRandomController do, as the layers need the
// clip table to play clips.
class ControllerPlayableTest : public AnimatorControllerTest
{
protected:
    // A random controller of the fixture's generator over the given clips,
    // loaded from its stored form and awake.
    AnimatorController* LoadRandomController(UInt32 seed, const std::vector<int>& clipIDs)
    {
        // The same seed gives the same controller, so a failure that names its seed can be played
        // again. The clip IDs are stored in the order given, which makes position k of the clip
        // list the clip with index k in the constant.
        StoredAnimatorController stored;
        stored.constant = MakeFixtureRandomController(seed, storage);
        stored.controllerSize = 1u << 16;
        for (int id : clipIDs)
            stored.clips.emplace_back(id);
        AnimatorController* controller = Load(stored);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    // The locomotion controller (three layers), loaded and bound.
    AnimatorController* Bind(AnimatorControllerPlayable& playable, void (*change)(StoredAnimatorController&) = nullptr)
    {
        // The optional change edits the stored form before it is read, so a test can alter the
        // constant without touching a loaded controller. It is a plain function pointer, so a
        // lambda passed here cannot capture anything.
        StoredAnimatorController stored = MakeFixtureStoredController(storage);
        if (change != nullptr)
            change(stored);
        AnimatorController* controller = Load(stored);
        EXPECT_NE(controller->GetControllerConstant(), nullptr);
        playable.SetAnimatorController(controller);
        EXPECT_TRUE(playable.IsInitialized());
        return controller;
    }
    // The locomotion controller over 16 clips of its own, loaded and awake
    // (not bound); the clips are the caller's to destroy.
    AnimatorController* LoadWithClips(std::vector<AnimationClip*>& clips)
    {
        // 16 IDs fill the fixture's whole clip list, so every motion of the controller finds a
        // real clip and none of its entries stays null.
        std::vector<int> ids;
        for (int i = 0; i < 16; ++i)
        {
            clips.push_back(NewClip());
            ids.push_back(clips.back()->GetInstanceID());
        }
        StoredAnimatorController stored = MakeFixtureStoredController(storage, ids);
        AnimatorController* controller = Load(stored);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    static void Step(AnimatorControllerPlayable& playable, double time, double previousTime)
    {
        // The step's length is the difference between the two times, in seconds. Only the state
        // machines and weights are brought forward; evaluating the clips is a separate call that
        // tests make where they need it.
        director::FrameData frame;
        frame.time.seconds = time;
        frame.previousTime.seconds = previousTime;
        playable.PrepareFrame(frame, nullptr);
    }
    static StateMachineMemory& Machine(AnimatorControllerPlayable& playable, UInt32 i)
    {
        // Indexed by state machine and not by layer: a synced layer has no machine of its own, so
        // in the locomotion controller layer 2 plays machine 1.
        return playable.GetControllerMemory()->StateMachine(i);
    }
};

TEST_F(ControllerPlayableTest, BeforeAnyControllerQueriesAnswerTheirNotInitializedValues)
{
    AnimatorControllerPlayable playable;
    AnimatorController* empty = NewController();
    // Runs twice: with no controller at all and with one that has no constant. Both must leave the
    // playable uninitialized and give the same answers.
    for (RuntimeAnimatorController* controller :
         {static_cast<RuntimeAnimatorController*>(nullptr), static_cast<RuntimeAnimatorController*>(empty)})
    {
        playable.SetAnimatorController(controller);
        LogCapture log;
        EXPECT_FALSE(playable.IsInitialized());
        EXPECT_EQ(playable.GetLayerCount(), 0);
        // Layer 0 answers 1 and any other 0 even without a controller. An index that would warn on
        // a bound playable stays silent here.
        EXPECT_EQ(playable.GetLayerWeight(0), 1.0f);
        EXPECT_EQ(playable.GetLayerWeight(1), 0.0f);
        EXPECT_EQ(playable.GetLayerIndex("Base Layer"), -1);
        EXPECT_TRUE(playable.GetParameters().empty());
        AnimatorStateInfo info;
        EXPECT_FALSE(playable.GetAnimatorStateInfo(0, 0, info));
        int layer = -1;
        EXPECT_FALSE(playable.ValidateGotoState(layer, ComputeCRC32("Idle")));
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
        float value = 3;
        EXPECT_EQ(playable.GetFloat(fixture::kSpeedID, value), kParameterNotInitialized);
        // A failed read still writes to the variable it was given: the 3 set above becomes 0, so a
        // caller that ignores the status does not go on with an old value.
        EXPECT_EQ(value, 0.0f);
        const int status = playable.SetFloat(fixture::kSpeedID, 1);
        EXPECT_EQ(status, kParameterNotInitialized);
        // Setting and getting only return a status; the warning appears when that status is
        // reported. Until this call the log has stayed empty, so the single message comes from
        // here.
        playable.ReportParameterStatus(status, AnimatorControllerPlayable::ParameterHashName(fixture::kSpeedID).c_str());
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Animator has not been initialized."});
    }
    DestroySingleObject(empty);
}

TEST_F(ControllerPlayableTest, ParametersAreWrittenByTypeWithTheirStatus)
{
    using namespace fixture;
    AnimatorControllerPlayable playable;
    AnimatorController* controller = Bind(playable);
    const UInt32 unknown = ComputeCRC32("Unknown");
    // One row for each call: the action, the parameter it is used on and the status it must
    // return. The rows run in order on one playable, and the reads after the table check what the
    // successful ones left behind.
    struct Case
    {
        const char* name;
        int (*act)(AnimatorControllerPlayable&, UInt32);
        UInt32 id;
        int status;
    };
    // Floats and integers need a parameter of their own type. The bool calls are wider: setting a
    // bool works on a trigger, and resetting a trigger works on a bool.
    const Case cases[] = {
        {"float", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetFloat(id, 0.75f); }, kSpeedID, kParameterDone},
        {"float on a trigger", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetFloat(id, 1); }, kJumpID, kParameterMismatchType},
        {"int", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetInteger(id, 3); }, kModeID, kParameterDone},
        {"int on a float", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetInteger(id, 3); }, kDirectionID,
         kParameterMismatchType},
        {"bool on a trigger", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetBool(id, true); }, kJumpID, kParameterDone},
        {"reset on a bool", [](AnimatorControllerPlayable& p, UInt32 id) { return p.ResetTrigger(id); }, kGroundedID, kParameterDone},
        {"unknown", [](AnimatorControllerPlayable& p, UInt32 id) { return p.SetTrigger(id); }, unknown, kParameterNotFound},
        {"curve query", [](AnimatorControllerPlayable& p, UInt32 id) { return p.IsParameterControlledByCurve(id); }, kSpeedID,
         kParameterDone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.act(playable, c.id), c.status) << c.name;
    float speed = 0;
    SInt32 mode = 0;
    // The variables start with the opposite of the expected values, so a read that leaves them
    // alone cannot pass.
    bool jump = false, grounded = true;
    EXPECT_EQ(playable.GetFloat(kSpeedID, speed), kParameterDone);
    EXPECT_EQ(speed, 0.75f);
    EXPECT_EQ(playable.GetInteger(kModeID, mode), kParameterDone);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(playable.GetBool(kJumpID, jump), kParameterDone);
    EXPECT_TRUE(jump);
    EXPECT_EQ(playable.GetBool(kGroundedID, grounded), kParameterDone);
    // Grounded is true by default, as the parameter list below shows; the reset in the table
    // turned it off.
    EXPECT_FALSE(grounded);
    float wrong = 5;
    EXPECT_EQ(playable.GetFloat(kModeID, wrong), kParameterMismatchType);
    // A type mismatch also clears the caller's variable: 5 becomes 0.
    EXPECT_EQ(wrong, 0.0f);

    LogCapture log;
    // Statuses are bits and can be combined. Each set bit gives a warning of its own, in a fixed
    // order, and kParameterDone gives none.
    playable.ReportParameterStatus(kParameterMismatchType | kParameterNotFound | kParameterControlledByCurve, "Speed");
    playable.ReportParameterStatus(kParameterDone, "Speed");
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"Parameter type 'Speed' does not match.", "Parameter 'Speed' does not exist.",
                                        "Parameter 'Speed' is controlled by a curve."}));
    // The hash is printed as a signed number: 0xFFFFFFFE is -2 in 32 bits.
    EXPECT_EQ(AnimatorControllerPlayable::ParameterHashName(0xFFFFFFFEu), "Hash -2");

    const std::vector<AnimatorControllerParameter> parameters = playable.GetParameters();
    // The list follows the order of the constant, so the positions used below stand: 0 is Speed, 2
    // Jump and 3 Grounded.
    ASSERT_EQ(parameters.size(), 5u);
    std::vector<std::pair<std::string, SInt32>> named;
    for (const AnimatorControllerParameter& p : parameters)
        named.emplace_back(p.name.c_str(), p.type);
    EXPECT_EQ(named,
              (std::vector<std::pair<std::string, SInt32>>{{"Speed", 1}, {"Direction", 1}, {"Jump", 9}, {"Grounded", 4}, {"Mode", 3}}));
    // Defaults come from the constant, not from the values written above.
    EXPECT_EQ(parameters[0].defaultFloat, 0.0f);
    EXPECT_TRUE(parameters[3].defaultBool);
    EXPECT_FALSE(parameters[2].defaultBool);
    DestroySingleObject(controller);
}

TEST_F(ControllerPlayableTest, LayersAreFoundByNameAndIndex)
{
    AnimatorControllerPlayable playable;
    // Static because the lambda below is turned into a function pointer and so cannot capture a
    // local. The length of 200 lies well beyond the 127 characters that are looked at.
    static const std::string longName(200, 'x');
    AnimatorController* controller = Bind(playable, [](StoredAnimatorController& s) {
        // Gives layer 2 the hash of 127 characters, the longest layer name that is compared in
        // full.
        s.constant->m_LayerArray[2]->m_Binding = ComputeCRC32(longName.substr(0, 127).c_str());
    });
    EXPECT_EQ(playable.GetLayerCount(), 3);
    EXPECT_EQ(playable.GetLayerName(0), "Base Layer");
    EXPECT_EQ(playable.GetLayerIndex("Synced"), 1);
    // A longer name is cut to 127 characters before it is hashed, so 200 and 128 both find layer
    // 2. With 126 nothing is cut, the hash is another one and the answer is -1.
    EXPECT_EQ(playable.GetLayerIndex(longName.c_str()), 2);
    EXPECT_EQ(playable.GetLayerIndex(longName.substr(0, 128).c_str()), 2);
    EXPECT_EQ(playable.GetLayerIndex(longName.substr(0, 126).c_str()), -1);
    playable.SetLayerWeight(1, 2.5f);
    // The weight is stored as given, not limited to 1.
    EXPECT_EQ(playable.GetLayerWeight(1), 2.5f);
    LogCapture log;
    // On a bound playable an index out of range warns once per call and falls back to a neutral
    // answer: 0, an empty name or false. The setter changes nothing.
    EXPECT_EQ(playable.GetLayerWeight(3), 0.0f);
    playable.SetLayerWeight(-1, 1);
    EXPECT_EQ(playable.GetLayerName(7), "");
    EXPECT_FALSE(playable.IsInTransition(3));
    EXPECT_EQ(log.Messages(LogType_Warning), (std::vector<std::string>{"Invalid Layer Index '3'", "Invalid Layer Index '-1'",
                                                                       "Invalid Layer Index '7'", "Invalid Layer Index '3'"}));
    DestroySingleObject(controller);
}

// Compares the records given to scripts with their sources: names, tags and loop flags come from
// the constant, times and the running transition from the state machine's memory. The memory is
// written by hand so that each value can be told apart.
TEST_F(ControllerPlayableTest, StateAndTransitionRecordsComeFromTheConstantAndTheMemory)
{
    AnimatorControllerPlayable playable;
    AnimatorController* controller = Bind(playable);
    AnimatorStateInfo current;
    // The second argument chooses the side: 0 is the current state and 1 the next one.
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, current));
    EXPECT_EQ(UInt32(current.nameHash), ComputeCRC32("Idle"));
    EXPECT_EQ(UInt32(current.fullPathHash), ComputeCRC32("Base Layer.Idle"));
    EXPECT_EQ(UInt32(current.tagHash), ComputeCRC32("Ground"));
    EXPECT_EQ(current.loop, 1);
    EXPECT_EQ(current.speed, 1.0f);
    AnimatorStateInfo next;
    EXPECT_FALSE(playable.GetAnimatorStateInfo(0, 1, next));
    // The record is cleared when there is no next state, so nothing left on the stack reaches the
    // caller.
    EXPECT_EQ(next.nameHash, 0);
    AnimatorTransitionInfo transition;
    EXPECT_FALSE(playable.GetAnimatorTransitionInfo(0, transition));
    // A state is found by its short name as well as by its full path. Wave exists only on layer 2,
    // so asking for it on layer 0 fails.
    EXPECT_TRUE(playable.HasState(0, ComputeCRC32("Walk")));
    EXPECT_TRUE(playable.HasState(0, ComputeCRC32("Base Layer.Jump")));
    EXPECT_FALSE(playable.HasState(0, ComputeCRC32("Wave")));
    EXPECT_TRUE(playable.HasState(2, ComputeCRC32("Wave")));

    // Walk -> Jump under way, half done.
    StateMachineMemory& memory = Machine(playable, 0);
    memory.m_InTransition = true;
    memory.m_CurrentStateIndex = fixture::kWalk;
    memory.m_NextStateIndex = fixture::kJump;
    memory.m_NextStatePreviousTime = 0.25f;
    memory.m_NextStateDuration = 2.0f;
    memory.m_TransitionSourceStateIndex = SInt32(fixture::kWalk);
    memory.m_TransitionIndex = 1;
    memory.m_TransitionTime = 0.5f;
    memory.m_TransitionType = 2;
    EXPECT_TRUE(playable.IsInTransition(0));
    ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 1, next));
    EXPECT_EQ(UInt32(next.nameHash), ComputeCRC32("Jump"));
    EXPECT_EQ(next.loop, 0);
    // The next state's time and length are passed on as the memory holds them, 0.25 and 2.
    EXPECT_EQ(next.normalizedTime, 0.25f);
    EXPECT_EQ(next.length, 2.0f);
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    // The transition is found through the source state and the index within that state: index 1 of
    // Walk is its second transition.
    EXPECT_EQ(UInt32(transition.nameHash), ComputeCRC32("Transition2"));
    EXPECT_FALSE(transition.anyState);
    EXPECT_EQ(transition.transitionType, 2);
    EXPECT_EQ(transition.normalizedTime, 0.5f);
    // One started by a go-to-state request has no transition constant.
    memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionIndex = -1;
    // With a source of -1 there is nothing to look up: the record says any state and has hashes
    // and a type of 0, although the memory still holds the type 2 written above.
    ASSERT_TRUE(playable.GetAnimatorTransitionInfo(0, transition));
    EXPECT_TRUE(transition.anyState);
    EXPECT_EQ(transition.nameHash, 0);
    EXPECT_EQ(transition.fullPathHash, 0);
    EXPECT_EQ(transition.transitionType, 0);
    DestroySingleObject(controller);
}

TEST_F(ControllerPlayableTest, GotoStateRequestsAreValidatedAndStored)
{
    AnimatorControllerPlayable playable;
    AnimatorController* controller = Bind(playable);
    // Minus infinity stands for a time that was not given: it is taken as 0 when a request is
    // made, and it makes a request for the state already playing do nothing.
    const float kMinusInf = -std::numeric_limits<float>::infinity();
    const UInt32 idle = ComputeCRC32("Idle"), walk = ComputeCRC32("Base Layer.Walk");
    // Stays bound to layer 0's request through the whole test, so each check sees what the last
    // call left in it.
    const GotoStateInfo& base = playable.GetControllerInput()->m_GotoStateInfo[0];
    {
        LogCapture log;
        // The current state at -infinity: nothing happens.
        playable.GotoStateNormalized(0, idle, kMinusInf, 0, 0);
        EXPECT_FALSE(Machine(playable, 0).m_ActiveGotoState);
        // The request's state ID stays 0 when the call is dropped, so the next step finds no
        // request.
        EXPECT_EQ(base.stateID, 0u);
        // Any other time asks for the state, current or not.
        playable.GotoStateNormalized(0, idle, 0.5f, 0, 0);
        EXPECT_TRUE(Machine(playable, 0).m_ActiveGotoState);
        EXPECT_EQ(base.stateID, idle);
        // The time is kept in units of the state's length, in a field apart from the offset in
        // seconds that the fixed form uses.
        EXPECT_EQ(base.normalizedTime, 0.5f);
        // Fixed time, then normalized: the second request is not in seconds.
        playable.GotoStateFixed(0, walk, 1.5f, 0.25f, 0);
        EXPECT_TRUE(base.fixedDuration);
        EXPECT_EQ(base.timeOffset, 1.5f);
        EXPECT_EQ(base.transitionDuration, 0.25f);
        playable.GotoStateNormalized(0, walk, kMinusInf, 0.1f, 0);
        // Each request replaces the whole record. Were fixedDuration or the offset of 1.5 left
        // over from the call before, the 0.1 would be read in seconds.
        EXPECT_FALSE(base.fixedDuration);
        EXPECT_EQ(base.timeOffset, 0.0f);
        EXPECT_EQ(base.normalizedTime, 0.0f);
        EXPECT_EQ(base.transitionDuration, 0.1f);
        // Layer -1 finds the first unsynchronized layer holding the state.
        playable.GotoStateFixed(-1, ComputeCRC32("Wave"), kMinusInf, 0, 0);
        EXPECT_EQ(playable.GetControllerInput()->m_GotoStateInfo[2].stateID, ComputeCRC32("Wave"));
        EXPECT_EQ(playable.GetControllerInput()->m_GotoStateInfo[2].timeOffset, 0.0f);
        // Layer 1 shares layer 0's machine, so the second machine belongs to layer 2, and that is
        // the one marked active. The request itself is stored by layer, at index 2.
        EXPECT_TRUE(Machine(playable, 1).m_ActiveGotoState);
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }
    struct Case
    {
        int layer;
        UInt32 hash;
        std::vector<std::string> warnings;
    };
    // Three ways to be refused. An unknown state with layer -1 gives two warnings, since the
    // search leaves the layer at -1 and the check of the index then fails too.
    const Case refused[] = {
        {1, walk, {"Calling Animator.GotoState on Synchronize layer"}},
        {-1, ComputeCRC32("Nowhere"), {"Animator.GotoState: State could not be found", "Invalid Layer Index '-1'"}},
        {4, walk, {"Invalid Layer Index '4'"}},
    };
    for (const Case& c : refused)
    {
        LogCapture log;
        playable.GotoStateNormalized(c.layer, c.hash, 0.5f, 0, 0);
        EXPECT_EQ(log.Messages(LogType_Warning), c.warnings) << c.layer;
        // Layer 1 never receives a request in this test, so its record must still be empty after
        // each refusal.
        EXPECT_EQ(playable.GetControllerInput()->m_GotoStateInfo[1].stateID, 0u);
    }
    DestroySingleObject(controller);
}

TEST_F(ControllerPlayableTest, ARebuiltConstantRebindsAndResetsTheState)
{
    AnimatorControllerPlayable playable;
    AnimatorController* controller = Bind(playable);
    playable.SetFloat(fixture::kSpeedID, 0.5f);
    // The address identifies the memory: a rebind would make a new one, and the 0.5 written above
    // would go back to its default.
    const ControllerMemory* before = playable.GetControllerMemory();
    // The same controller again changes nothing.
    playable.SetAnimatorController(controller);
    playable.RebindIfChanged();
    EXPECT_EQ(playable.GetControllerMemory(), before);
    // A new read replaces the constant (maybe at the old address, which the
    // version tells apart): the next check rebinds with defaults.
    const UInt32 version = controller->GetControllerConstantVersion();
    StoredAnimatorController stored = MakeFixtureStoredController(storage);
    SerializeByteArray bytes;
    WriteToBytes(stored, bytes);
    ControllerRoot root{*controller};
    ReadFromBytes(root, bytes);
    // Reading into the same object must change the version, because an address alone can repeat
    // when the new constant lands where the old one was.
    EXPECT_NE(controller->GetControllerConstantVersion(), version);
    playable.RebindIfChanged();
    ASSERT_TRUE(playable.IsInitialized());
    float speed = 1;
    EXPECT_EQ(playable.GetFloat(fixture::kSpeedID, speed), kParameterDone);
    // The 0.5 is gone: a rebind starts from the defaults of the new constant and does not carry
    // parameters over.
    EXPECT_EQ(speed, 0.0f);
    playable.SetAnimatorController(nullptr);
    EXPECT_FALSE(playable.IsInitialized());
    // Without a controller there are no input records either, so callers must test for null.
    EXPECT_EQ(playable.GetControllerInput(), nullptr);
    DestroySingleObject(controller);
}

// Plays two seconds at 60 frames a second and follows layer 0 from Idle over Walk to Jump,
// checking on each frame what the layers weigh in the mixer.
TEST_F(ControllerPlayableTest, FramesAdvanceTheStateMachinesAndWeighTheLayers)
{
    using namespace fixture;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = LoadWithClips(clips);
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(controller);
    ASSERT_NE(playable.GetLayerPlayable(0), nullptr);
    // The synced layer plays the same state machine's second motion set.
    EXPECT_NE(playable.GetLayerPlayable(1), playable.GetLayerPlayable(0));
    // The base layer's weight of 0.3 is stored but has no effect: its input weight is expected to
    // be 1 on every frame.
    playable.SetLayerWeight(0, 0.3f);
    playable.SetLayerWeight(2, 0.5f);

    const double dt = 1.0 / 60.0;
    UInt32 previous = kIdle;
    // Holds each state once, in the order reached; a new entry is added only when the current
    // state differs from that of the frame before.
    std::vector<UInt32> visited{kIdle};
    bool sawTransition = false, jumpConsumed = false;
    for (int frame = 0; frame < 120; ++frame)
    {
        // Speed is raised after ten frames of Idle, and Jump is set at frame 50, late enough for
        // the walk to have taken over by then.
        if (frame == 10)
            playable.SetFloat(kSpeedID, 0.5f);
        if (frame == 50)
            playable.SetTrigger(kJumpID);
        Step(playable, (frame + 1) * dt, frame * dt);
        sawTransition |= playable.IsInTransition(0);
        AnimatorStateInfo info;
        ASSERT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
        // The record carries hashes and no index, so the full path hash is looked up in the
        // constant to get a number that compares with kIdle, kWalk and kJump.
        const SInt32 index = FindStateIndex(*controller->GetControllerConstant()->m_StateMachineArray[0], UInt32(info.fullPathHash));
        ASSERT_GE(index, 0);
        if (UInt32(index) != previous)
            visited.push_back(previous = UInt32(index));
        // Read right after the step in which the trigger was set: the transition that takes it
        // must clear it in that same step.
        if (frame == 50)
        {
            bool jump = true;
            playable.GetBool(kJumpID, jump);
            jumpConsumed = !jump;
        }
        const std::vector<float>& weights = playable.GetLayerInputWeights();
        ASSERT_EQ(weights.size(), 3u);
        EXPECT_EQ(weights[0], 1.0f) << "the base layer always weighs 1";
        // Machine 1 drives layer 2. The weight in the mixer is the product of the weight set and
        // the one the state machine computes, here 0.5 times the automatic weight.
        const float autoWeight = playable.GetControllerMemory()->StateMachine(1).m_MotionSetAutoWeightArray.Get()[0];
        EXPECT_FLOAT_EQ(weights[2], 0.5f * autoWeight);
    }
    EXPECT_EQ(playable.GetControllerMemory()->m_FirstEval, 2u);
    EXPECT_TRUE(sawTransition);
    EXPECT_TRUE(jumpConsumed) << "the trigger was taken by Walk -> Jump";
    EXPECT_EQ(visited, (std::vector<UInt32>{kIdle, kWalk, kJump}));
    EXPECT_TRUE(playable.IsLayerAdditive(2));
    EXPECT_FALSE(playable.IsLayerAdditive(0));
    std::vector<std::pair<int, float>> playing;
    // Asks for the clips of layer 0's current state, with the weight of each.
    ASSERT_TRUE(playable.GetAnimatorClipInfo(0, true, playing));
    ASSERT_FALSE(playing.empty());
    EXPECT_EQ(playing[0].first, clips[11]->GetInstanceID()) << "Jump plays clip 11";

    // In playback nothing advances.
    AnimatorStateInfo before, after;
    playable.GetAnimatorStateInfo(0, 0, before);
    playable.SetInPlayback(true);
    // A whole second passes between these times, so a state machine still running would show a
    // different normalized time.
    Step(playable, 10.0, 9.0);
    playable.GetAnimatorStateInfo(0, 0, after);
    EXPECT_EQ(after.normalizedTime, before.normalizedTime);
    // The playable lets go before the controller and then the clips are destroyed, as its layers
    // hold nodes that play them.
    playable.SetAnimatorController(nullptr);
    EXPECT_EQ(playable.GetLayerPlayable(0), nullptr);
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

namespace
{
// Counts the nodes a graph holds, so a test can see that a walk freed them all.
class CountingNodeAllocator final : public BlobAllocator
{
public:
    // Counts requests and not bytes. Each node made with Create and each block the graph takes
    // here raises the count until it is given back, so 0 at the end means that nothing was left
    // over.
    void* Allocate(size_t size, size_t alignment) override
    {
        ++live;
        return inner.Allocate(size, alignment);
    }
    void Deallocate(void* p) override
    {
        // Freeing null is no release of a block, so it must not lower the count.
        if (p != nullptr)
            --live;
        inner.Deallocate(p);
    }
    int live = 0;
    RuntimeAllocator inner;
};
} // namespace

TEST_F(ControllerPlayableTest, TheControllerRunsAsANodeOfTheDirectorsGraph)
{
    using namespace fixture;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = LoadWithClips(clips);

    CountingNodeAllocator nodes;
    auto* root = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    auto* playable = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    // An input port of -1 adds a new input at the end of the target, so the first connection
    // becomes input 0.
    ASSERT_TRUE(director::ConnectAnimationPlayables(playable, root, -1, 0));
    EXPECT_EQ(playable->GetLayerMixer(), nullptr);
    playable->SetAnimatorController(controller);

    // Input 0 is the layer mixer, one input per layer, each a layer playable
    // with its current and next motion.
    director::AnimationLayerMixerPlayable* layerMixer = playable->GetLayerMixer();
    ASSERT_NE(layerMixer, nullptr);
    EXPECT_EQ(playable->GetInputCount(), 1);
    ASSERT_EQ(layerMixer->GetInputCount(), 3);
    for (int l = 0; l < 3; ++l)
    {
        // The input number is asked for and not assumed, because the layer mixer's order belongs
        // to the playable. Here both agree for all three layers.
        ASSERT_EQ(playable->GetLayerMixerInput(l), l);
        EXPECT_EQ(layerMixer->GetAnimationInput(l), playable->GetLayerPlayable(l));
        EXPECT_EQ(playable->GetLayerPlayable(l)->GetInputCount(), 2);
    }
    EXPECT_TRUE(layerMixer->GetLayerInfo(2)->additive);
    EXPECT_FALSE(layerMixer->GetLayerInfo(0)->additive);
    EXPECT_FALSE(root->HasGraphChanged()) << "the controller's own wiring marks no change";
    playable->SetLayerWeight(2, 0.5f);

    // The director's prepare walk advances the state machines.
    director::FrameData frame;
    const double dt = 1.0 / 60.0;
    AnimatorStateInfo first, later;
    for (int i = 0; i < 30; ++i)
    {
        frame.previousTime.seconds = i * dt;
        frame.time.seconds = (i + 1) * dt;
        // The walk starts at the root and reaches the controller playable as one of its nodes; no
        // test code steps it directly.
        director::PrepareGraph(frame, root);
        if (i == 0)
        {
            // Taken after the first frame, so that the comparison later shows the time moving
            // through the walk alone and not through the binding.
            ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, first));
        }
    }
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, later));
    EXPECT_GT(later.normalizedTime, first.normalizedTime);
    const std::vector<float>& weights = playable->GetLayerInputWeights();
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(layerMixer->GetInputWeight(l), weights[size_t(l)]) << l;
    EXPECT_NE(playable->GetLayerPlayable(0)->GetAnimationInput(0), nullptr) << "the current state plays under layer 0";

    std::vector<AnimationClip*> collected;
    root->CollectAnimationClips(collected);
    // The order counts too: the clips come in the order of the controller's list.
    EXPECT_EQ(collected, clips);

    // Not allocated: the handle's release keeps the controller; allocated, it drops it.
    playable->ReleaseScriptHandle();
    EXPECT_TRUE(playable->IsInitialized());
    // Allocation is what makes the difference: with the evaluation allocated, releasing the script
    // handle also unbinds the controller, removes the layer mixer and frees the evaluation.
    playable->AllocateEvaluation(director::AnimationEvaluationContext{});
    playable->ReleaseScriptHandle();
    EXPECT_FALSE(playable->IsInitialized());
    EXPECT_EQ(playable->GetInput(0), nullptr);
    EXPECT_FALSE(playable->IsAllocated());
    collected.clear();
    playable->CollectAnimationClips(collected);
    EXPECT_TRUE(collected.empty());

    // Bound again, a walk from the root frees the controller's whole graph.
    playable->SetAnimatorController(controller);
    frame.previousTime.seconds = frame.time.seconds;
    frame.time.seconds += dt;
    director::PrepareGraph(frame, root);
    // Two nodes made here, one layer mixer and three layers are the fixed part, 2 + 1 + 3 = 6.
    // More than that means the frame has also created the motion under the layers.
    EXPECT_GT(nodes.live, 2 + 1 + 3);
    // Frees every node reached from the root, the controller playable among them, so neither
    // pointer may be used afterwards. The controller goes only after that.
    root->DestroyGraph(nodes);
    EXPECT_EQ(nodes.live, 0);
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

// Covers the ways a playable's memory can change without a new start: the controller is replaced,
// the memory is packed into one block, or a recorded memory is put back. In each case the state
// and parameters must be those of the memory now in place.
TEST_F(ControllerPlayableTest, ReplacedControllersAndPackedOrPlayedBackMemoriesKeepTheState)
{
    using namespace fixture;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = LoadWithClips(clips);
    AnimatorControllerPlayable playable;
    RuntimeAllocator animator;
    // Not bound: a memory has nothing to be read by.
    {
        AnimatorControllerPlayable bound;
        bound.SetAnimatorController(controller);
        // The memory's layout is that of a controller constant. Without one bound the call must do
        // nothing, and it must not bind anything either.
        playable.SetControllerMemory(*bound.GetControllerMemory(), animator);
        EXPECT_FALSE(playable.IsInitialized());
    }
    playable.SetAnimatorController(controller);
    playable.SetFloat(kSpeedID, 0.5f);
    const double dt = 1.0 / 60.0;
    int frame = 0;
    // Advances the shared frame number, so each call goes on where the last one ended and time
    // never runs backwards.
    auto run = [&](int frames) {
        for (int end = frame + frames; frame < end; ++frame)
            Step(playable, (frame + 1) * dt, frame * dt);
    };
    auto state = [&] {
        AnimatorStateInfo info;
        EXPECT_TRUE(playable.GetAnimatorStateInfo(0, 0, info));
        return info;
    };
    run(20);
    ASSERT_NE(playable.GetLayerPlayable(0)->GetAnimationInput(0), nullptr);

    // Replacing keeps the memory; only the layer graph is new.
    const ControllerMemory* memory = playable.GetControllerMemory();
    const AnimatorStateInfo beforeReplace = state();
    playable.ReplaceController(controller);
    EXPECT_EQ(playable.GetControllerMemory(), memory);
    // The layer is new and no motion has been connected yet; the next step does that from the
    // state in the kept memory.
    EXPECT_EQ(playable.GetLayerPlayable(0)->GetAnimationInput(0), nullptr);
    EXPECT_EQ(state().fullPathHash, beforeReplace.fullPathHash);
    EXPECT_EQ(state().normalizedTime, beforeReplace.normalizedTime);
    float speed = 0;
    playable.GetFloat(kSpeedID, speed);
    EXPECT_EQ(speed, 0.5f);

    // Packing makes one block with the same values; a packed memory stays as it is.
    EXPECT_EQ(playable.GetMemoryBlockSize(), 0u);
    playable.PackControllerMemory(animator);
    ASSERT_NE(playable.GetMemoryBlockSize(), 0u);
    const ControllerMemory* packed = playable.GetControllerMemory();
    EXPECT_EQ(state().normalizedTime, beforeReplace.normalizedTime);
    playable.GetFloat(kSpeedID, speed);
    EXPECT_EQ(speed, 0.5f);
    // Packing twice must not make a second block: the address stays that of the first.
    playable.PackControllerMemory(animator);
    EXPECT_EQ(playable.GetControllerMemory(), packed);

    // A recorded memory comes back into the same block, in playback, with
    // the motions dropped; frames then leave it alone.
    size_t recordedSize = 0;
    // The copy is one block from the same allocator, with its size returned, and belongs to the
    // test until it is deallocated.
    ControllerMemory* recorded = CloneControllerMemory(*playable.GetControllerMemory(), animator, recordedSize);
    const AnimatorStateInfo atRecord = state();
    // Changes the parameter and moves on 30 frames, so that the restored values can be told from
    // values that merely stayed.
    playable.SetFloat(kSpeedID, 0.0f);
    run(30);
    ASSERT_NE(state().normalizedTime, atRecord.normalizedTime);
    playable.SetControllerMemory(*recorded, animator);
    // The recorded memory is copied into the block already there and does not take its place, so a
    // pointer held to the packed memory stays valid.
    EXPECT_EQ(playable.GetControllerMemory(), packed);
    EXPECT_EQ(playable.GetMemoryBlockSize(), UInt32(recordedSize));
    EXPECT_TRUE(playable.GetControllerMemory()->m_InPlayback);
    EXPECT_EQ(state().normalizedTime, atRecord.normalizedTime);
    playable.GetFloat(kSpeedID, speed);
    EXPECT_EQ(speed, 0.5f);
    // Both sides are empty: the motions connected so far belong to the state before the memory was
    // restored.
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(playable.GetLayerPlayable(0)->GetAnimationInput(side), nullptr) << side;
    // The restored memory is marked as played back, so ten more frames change nothing.
    run(10);
    EXPECT_EQ(state().normalizedTime, atRecord.normalizedTime);

    // A memory made piece by piece is replaced by a block of the given allocator.
    AnimatorControllerPlayable fresh;
    fresh.SetAnimatorController(controller);
    fresh.SetControllerMemory(*recorded, animator);
    // This playable was never packed, so its memory is exchanged for a block of the recorded size.
    EXPECT_EQ(fresh.GetMemoryBlockSize(), UInt32(recordedSize));
    AnimatorStateInfo info;
    ASSERT_TRUE(fresh.GetAnimatorStateInfo(0, 0, info));
    EXPECT_EQ(info.normalizedTime, atRecord.normalizedTime);
    fresh.SetAnimatorController(nullptr);

    // The playable's own block is a copy, so the recording can go first.
    animator.Deallocate(recorded);
    // Unbound by hand, because the allocator that its block came from is declared after the
    // playable and is therefore destroyed before it.
    playable.SetAnimatorController(nullptr);
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

namespace
{
// Only the address of this binding is of interest: the test registers it and asks for it back. Its
// methods answer with fixed values and have no effect.
class NullCustomBinding final : public CustomPropertyBinding
{
public:
    float GetFloatValue(const GenericBoundValue&) override { return 0; }
    void SetFloatValue(const GenericBoundValue&, float) override {}
    void SetPPtrValue(const GenericBoundValue&, int) override {}
    int GetPPtrValue(const GenericBoundValue&) override { return 0; }
    bool GenerateBinding(const char*, bool, GenericBinding&) override { return false; }
    int BindValue(Object&, const GenericBinding&, GenericBoundValue&) override { return 0; }
};
} // namespace

TEST_F(AnimatorControllerTest, TheModuleInterfaceIsInstalledAtSetUpAndRemovedAtCleanUp)
{
    ASSERT_EQ(GetIAnimation(), nullptr);
    // The cache must exist before a custom binding is registered, as that is where the interface
    // puts it.
    CreateGenericBindingCache();
    InstallAnimationInterface();
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(animation, nullptr);
    // Installing again keeps the object already there, so pointers taken earlier stay valid.
    InstallAnimationInterface();
    EXPECT_EQ(GetIAnimation(), animation) << "one interface object";
    NullCustomBinding binding;
    animation->RegisterCustomBinding(CLASS_ID(MeshFilter), 7, &binding);
    EXPECT_EQ(GetGenericBindingCache()->GetCustomBinding(7), &binding);
    AnimationClip* clip = NewClip();
    // The address is compared: the interface hands out the clip's own list and not a copy.
    EXPECT_EQ(animation->GetClipEvents(clip), &clip->GetEvents());
    EXPECT_EQ(animation->GetClipEvents(nullptr), nullptr);
    const uint32_t bones[] = {ComputeCRC32("Hips")};
    uint16_t indices[1] = {};
    // Without an avatar there is no skeleton to search, and the call answers false.
    EXPECT_FALSE(animation->GetBoneSkeletonIndices(nullptr, bones, 1, indices));
    // The interface goes before the cache it registers bindings in.
    UninstallAnimationInterface();
    EXPECT_EQ(GetIAnimation(), nullptr);
    DestroyGenericBindingCache();
    DestroySingleObject(clip);
}

// An animation set can tie a parameter to a float slot of the evaluation. Such a parameter refuses
// writes from outside, and each evaluation copies the slot into it, provided that it is a float.
TEST_F(ControllerPlayableTest, ParametersTheAnimationSetMapsToCurvesAreDrivenByTheEvaluation)
{
    using namespace fixture;
    AnimatorControllerPlayable playable;
    AnimatorController* controller = Bind(playable);
    const ControllerConstant& constant = *controller->GetControllerConstant();
    // The set's parameter map is indexed by the position in the constant's value list, so the IDs
    // are turned into positions first.
    const SInt32 speed = FindValueIndex(constant.m_Values.Get(), kSpeedID);
    const SInt32 mode = FindValueIndex(constant.m_Values.Get(), kModeID);
    ASSERT_GE(speed, 0);
    ASSERT_GE(mode, 0);
    // Written before the set is attached: afterwards Speed and Mode would refuse the calls.
    ASSERT_EQ(playable.SetFloat(kSpeedID, 5.0f), kParameterDone);
    ASSERT_EQ(playable.SetInteger(kModeID, 2), kParameterDone);

    // Speed and the int Mode are mapped to float slot 0, Mode only where no float can go.
    RuntimeAllocator allocator;
    AnimationSet* set = CreateAnimationSet(0, 3, UInt32(constant.m_Values->m_ValueArray.size()), allocator);
    // Maps both parameters to slot 0. The other entries stay unmapped from the creation of the
    // set, which is why Direction can still be written.
    set->m_ParameterMap[speed] = 0;
    set->m_ParameterMap[mode] = 0;
    playable.SetAnimationSet(set);

    struct Case
    {
        UInt32 id;
        int controlled;
    };
    const Case cases[] = {{kSpeedID, kParameterControlledByCurve},
                          {kModeID, kParameterControlledByCurve},
                          {kDirectionID, kParameterDone},
                          {ComputeCRC32("Unknown"), kParameterNotFound}};
    for (const Case& c : cases)
        EXPECT_EQ(playable.IsParameterControlledByCurve(c.id), c.controlled) << c.id;
    // A curve's parameter refuses writes of any type but still reads.
    EXPECT_EQ(playable.SetFloat(kSpeedID, 1.0f), kParameterControlledByCurve);
    // The curve is checked before the type: a bool written to the float Speed reports the curve
    // and not a mismatch.
    EXPECT_EQ(playable.SetBool(kSpeedID, true), kParameterControlledByCurve);
    EXPECT_EQ(playable.SetFloat(kDirectionID, 0.25f), kParameterDone);
    float value = 0;
    EXPECT_EQ(playable.GetFloat(kSpeedID, value), kParameterDone);
    EXPECT_EQ(value, 5.0f);

    // The evaluation's value of slot 0 reaches Speed; Mode (an int) and Direction keep theirs.
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 1, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    defaults->m_FloatValues[0] = 0.75f;
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*layout, allocator);
    // Default and output hold the same 0.75, so the slot has this value whether the evaluation
    // leaves it alone or fills in the default.
    output->values->m_FloatValues[0] = 0.75f;
    director::AnimationEvaluationContext context{layout, defaults};
    playable.PrepareEvaluation(context, *output);
    playable.Evaluate(context, director::AnimationEvaluationInput{}, *output);
    EXPECT_EQ(playable.GetFloat(kSpeedID, value), kParameterDone);
    EXPECT_EQ(value, output->values->m_FloatValues[0]);
    EXPECT_EQ(value, 0.75f);
    SInt32 modeValue = 0;
    EXPECT_EQ(playable.GetInteger(kModeID, modeValue), kParameterDone);
    // Mode is mapped as well but is an integer, so the 2 written earlier stays and 0.75 is not
    // copied into it.
    EXPECT_EQ(modeValue, 2);
    EXPECT_EQ(playable.GetFloat(kDirectionID, value), kParameterDone);
    EXPECT_EQ(value, 0.25f);

    // Without the set the parameters are plain again.
    playable.SetAnimationSet(nullptr);
    EXPECT_EQ(playable.SetFloat(kSpeedID, 1.0f), kParameterDone);
    // The evaluation is released while the layout and the allocator used with it still exist.
    playable.ReleaseEvaluation();
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(layout, allocator);
    DestroyAnimationSet(set, allocator);
    playable.SetAnimatorController(nullptr);
    DestroySingleObject(controller);
}

TEST_F(ControllerPlayableTest, PreparingTheEvaluationGivesEachLayerItsBodyMask)
{
    AnimatorControllerPlayable playable;
    // Three clearly different masks, so that one given to the wrong layer cannot pass: everything,
    // nothing, and two single parts.
    AnimatorController* controller = Bind(playable, [](StoredAnimatorController& stored) {
        // Layer 0 the whole body, layer 1 nothing, layer 2 the root and the left hand.
        HumanPoseMaskAll(stored.constant->m_LayerArray[0]->m_BodyMask);
        stored.constant->m_LayerArray[1]->m_BodyMask = HumanPoseMask{};
        HumanPoseMask arms;
        arms.set(human::kMaskRootIndex);
        arms.set(human::kMaskLeftHand);
        stored.constant->m_LayerArray[2]->m_BodyMask = arms;
    });
    director::AnimationLayerMixerPlayable* layerMixer = playable.GetLayerMixer();
    ASSERT_NE(layerMixer, nullptr);
    EXPECT_TRUE(HumanPoseMaskIsFull(layerMixer->GetLayerInfo(1)->humanPoseMask)) << "until prepared every bit passes";

    RuntimeAllocator allocator;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 1, allocator);
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*layout, allocator);
    // Only the preparation is tested, so the context can do without default values.
    playable.PrepareEvaluation(director::AnimationEvaluationContext{layout, nullptr}, *output);
    const ControllerConstant& constant = *controller->GetControllerConstant();
    for (int l = 0; l < 3; ++l)
    {
        const HumanPoseMask& expected = constant.m_LayerArray[UInt32(l)]->m_BodyMask;
        // The mask sits on the mixer's input, so the layer number is turned into an input number
        // first.
        const HumanPoseMask& stored = layerMixer->GetLayerInfo(playable.GetLayerMixerInput(l))->humanPoseMask;
        // The mask is compared word by word, which covers all of its bits; the single tests below
        // show only two of them.
        EXPECT_EQ(stored.word0, expected.word0) << l;
        EXPECT_EQ(stored.word1, expected.word1) << l;
        EXPECT_EQ(stored.word2, expected.word2) << l;
    }
    const HumanPoseMask& arms = layerMixer->GetLayerInfo(playable.GetLayerMixerInput(2))->humanPoseMask;
    EXPECT_TRUE(arms.test(human::kMaskLeftHand));
    EXPECT_FALSE(arms.test(human::kMaskRightHand));
    playable.ReleaseEvaluation();
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArrayConstant(layout, allocator);
    playable.SetAnimatorController(nullptr);
    DestroySingleObject(controller);
}

// Preparing again without a connection changed since may skip the layer
// graph; a mark made anywhere in it since, or a node of its own preparing
// (a pose snapshot that captures), must still be reached.
TEST_F(ControllerPlayableTest, PreparingReachesEveryMarkAndSnapshotOfTheLayerGraph)
{
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = LoadWithClips(clips);
    AnimatorControllerPlayable playable;
    playable.SetAnimatorController(controller);
    ASSERT_TRUE(playable.IsInitialized());
    RuntimeAllocator allocator;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, 1, allocator);
    const director::AnimationEvaluationContext context{layout, nullptr};
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*layout, allocator);
    // Lists the layer mixer and every node under it, level by level. The vector grows while the
    // loop runs, so it is walked by index: an iterator would become invalid when it is enlarged.
    // Empty inputs are skipped.
    const auto nodesBelow = [&playable] {
        std::vector<director::AnimationPlayable*> nodes{playable.GetLayerMixer()};
        for (size_t i = 0; i < nodes.size(); ++i)
            for (int k = 0; k < nodes[i]->GetInputCount(); ++k)
                if (director::AnimationPlayable* source = nodes[i]->GetAnimationInput(k))
                    nodes.push_back(source);
        return nodes;
    };

    // A fixed seed, so every run makes the same choices and a failing round can be repeated.
    std::mt19937 random(20261230);
    double time = 0;
    for (int round = 0; round < 300; ++round)
    {
        const double previous = time;
        // Steps of random length, now and then close to zero. Stepping may itself reconnect
        // motions, so the marks come from both sources.
        time += std::uniform_real_distribution<double>(0.0, 0.1)(random);
        Step(playable, time, previous);
        // Marked by a connection of the source it already has: a change
        // count moves, nothing else does.
        if (random() % 2 == 0)
        {
            const std::vector<director::AnimationPlayable*> nodes = nodesBelow();
            director::AnimationPlayable* node = nodes[random() % nodes.size()];
            if (node->GetInputCount() > 0)
            {
                const int k = int(random() % UInt32(node->GetInputCount()));
                // Connects a source to the port it already has. The graph stays the same in form,
                // and a preparation that compared only the structure would miss the mark.
                node->SetInputConnection(node->GetInput(k), k);
            }
        }
        playable.PrepareEvaluation(context, *output);
        // The preparation clears each mark that it reaches. One left anywhere below would still
        // show here.
        ASSERT_FALSE(playable.HasGraphChanged()) << round;
    }

    // A snapshot below captures at every preparing, connections changed or not.
    director::AnimationMixerPlayable* layer = playable.GetLayerPlayable(0);
    ASSERT_NE(layer, nullptr);
    director::AnimationPoseSnapshotPlayable snapshot;
    // The snapshot joins as a further input at the end of layer 0, next to the motions, which is
    // why the last input is the one disconnected later.
    ASSERT_TRUE(director::ConnectAnimationPlayables(&snapshot, layer, -1, 0));
    snapshot.AllocateEvaluation(context);
    for (int round = 0; round < 3; ++round)
    {
        // Asks for a capture without touching a connection, so no change mark leads the
        // preparation to this node.
        snapshot.SetCapturePending();
        playable.PrepareEvaluation(context, *output);
        EXPECT_FALSE(snapshot.IsCapturePending()) << round;
    }
    // The snapshot lives on the stack and so must leave the graph before the layer mixer's nodes
    // are used or destroyed again.
    director::DisconnectAnimationInput(layer, layer->GetInputCount() - 1);
    snapshot.ReleaseEvaluation();

    playable.ReleaseEvaluation();
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArrayConstant(layout, allocator);
    playable.SetAnimatorController(nullptr);
    DestroySingleObject(controller);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

// A call on any node goes to all controller playables below it, and the returned status is the
// union of theirs. The playable without a controller adds kParameterNotInitialized throughout.
TEST_F(ControllerPlayableTest, ParameterCallsOnAGraphReachEveryControllerPlayableInIt)
{
    using namespace fixture;
    // root: first (0.25), plain (0.75) -> {unbound, second}.
    CountingNodeAllocator nodes;
    auto* root = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    auto* first = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    auto* plain = director::AnimationPlayable::Create<director::AnimationPlayable>(nodes);
    auto* unbound = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    auto* second = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    ASSERT_TRUE(director::ConnectAnimationPlayables(first, root, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(plain, root, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(unbound, plain, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(second, plain, -1, 0));
    root->SetInputWeight(0, 0.25f);
    root->SetInputWeight(1, 0.75f);
    AnimatorController* firstController = Bind(*first);
    AnimatorController* secondController = Bind(*second);

    // First and second accept the value and the unbound one cannot, so both bits are set: part of
    // a graph may succeed while another part fails.
    EXPECT_EQ(root->SetFloat(kSpeedID, 0.5f), kParameterDone | kParameterNotInitialized);
    float speed = 0;
    EXPECT_EQ(first->GetFloat(kSpeedID, speed), kParameterDone);
    EXPECT_EQ(speed, 0.5f);
    EXPECT_EQ(second->GetFloat(kSpeedID, speed), kParameterDone);
    EXPECT_EQ(speed, 0.5f);
    // Gives the two playables different values, 0.125 and 0.5, so that the read from the root
    // shows whose value is returned.
    ASSERT_EQ(first->SetFloat(kSpeedID, 0.125f), kParameterDone);
    ASSERT_EQ(second->SetInteger(kModeID, 6), kParameterDone);
    // Those that lack the parameter add their codes but leave the value read.
    speed = 0;
    EXPECT_EQ(root->GetFloat(kSpeedID, speed), kParameterDone | kParameterNotInitialized);
    // The walk visits first and then the branch below plain, each owner writing over the value
    // before it, so second's 0.5 wins. The input weights of 0.25 and 0.75 play no part.
    EXPECT_EQ(speed, 0.5f) << "the last owner's value";
    // Input 1 of plain is second. With it gone, first is the last owner and the root reads 0.125.
    director::DisconnectAnimationInput(plain, 1);
    EXPECT_EQ(root->GetFloat(kSpeedID, speed), kParameterDone | kParameterNotInitialized);
    EXPECT_EQ(speed, 0.125f);
    SInt32 mode = 0;
    EXPECT_EQ(plain->GetInteger(kModeID, mode), kParameterDone | kParameterNotInitialized) << "the owner was disconnected";
    // Only the unbound playable is left below plain, so nothing writes a value and the 0 set above
    // remains.
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(second->GetInteger(kModeID, mode), kParameterDone);
    EXPECT_EQ(mode, 6);
    // The two kinds of failure come from different playables: first is bound but lacks the name,
    // and the unbound one has no parameters at all.
    EXPECT_EQ(root->SetTrigger(ComputeCRC32("Unknown")), kParameterDone | kParameterNotFound | kParameterNotInitialized);

    first->SetAnimatorController(nullptr);
    root->DestroyGraph(nodes);
    second->SetAnimatorController(nullptr);
    // Disconnected earlier, second is no longer reached from the root and has to be destroyed by
    // itself. The count of 0 holds only when both walks have run.
    second->DestroyGraph(nodes);
    EXPECT_EQ(nodes.live, 0);
    DestroySingleObject(firstController);
    DestroySingleObject(secondController);
}

TEST_F(ControllerPlayableTest, AGraphListsItsControllerPlayablesAndLinksUsersToTheirControllers)
{
    CountingNodeAllocator nodes;
    auto* root = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    auto* bound = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    auto* mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    auto* unbound = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
    ASSERT_TRUE(director::ConnectAnimationPlayables(bound, root, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(mixer, root, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(unbound, mixer, -1, 0));
    AnimatorController* controller = Bind(*bound);

    std::vector<AnimatorControllerPlayable*> found;
    root->CollectControllerPlayables(found);
    // Found in the order of the inputs, and the unbound playable is listed too: collecting does
    // not depend on a controller.
    EXPECT_EQ(found, (std::vector<AnimatorControllerPlayable*>{bound, unbound}));

    // Only the bound playable has a controller to link the users to.
    Component* user = Add<Component>(*NewGameObject("user"), CLASS_ID(MeshFilter), "user");
    UserList users(user);
    const size_t before = controller->GetDependents().GetSize();
    root->AddObjectUsers(users);
    // One link more, although the graph holds two controller playables, since the unbound one has
    // nothing to link to.
    EXPECT_EQ(controller->GetDependents().GetSize(), before + 1);
    const int heard = g_ControllerMessages;
    controller->GetDependents().SendMessage(kDidModifyAnimatorController);
    EXPECT_EQ(g_ControllerMessages, heard + 1) << "the user hears the controller";

    bound->SetAnimatorController(nullptr);
    // The link runs from the user list to the controller and does not end with the playable's
    // binding, so it is cleared before the controller is destroyed.
    users.Clear();
    root->DestroyGraph(nodes);
    EXPECT_EQ(nodes.live, 0);
    DestroySingleObject(controller);
}

namespace
{
constexpr UInt32 kSampledValues = 24;

// The bytes of the one part a single-kind layout has, values and flags.
std::pair<const void*, size_t> PartBytes(const ValueArray& values, UInt32 kind)
{
    // The layouts used with this have values of one kind, so the returned part is the whole
    // content. The size is in bytes, ready for memcmp; any kind that is neither position nor
    // rotation is read as float.
    switch (kind)
    {
    case kPositionType: return {values.m_PositionValues.begin(), values.m_PositionValues.size() * sizeof(math::float4)};
    case kQuaternionType: return {values.m_QuaternionValues.begin(), values.m_QuaternionValues.size() * sizeof(math::float4)};
    default: return {values.m_FloatValues.begin(), values.m_FloatValues.size() * sizeof(float)};
    }
}

BlobArray<bool>& MaskPart(ValueArrayMask& mask, UInt32 kind)
{
    // Picks the flags of the same kind as PartBytes picks the values, so that flag i belongs to
    // value i.
    return kind == kPositionType ? mask.m_PositionValues : kind == kQuaternionType ? mask.m_QuaternionValues : mask.m_FloatValues;
}

// Samples clip k as values that move with the clip time (rotations of
// either sign); clips of odd index animate only some entries, leaving the
// rest to the defaults or, for a state that keeps them, the kept values
// (written or not as the state says).
class WaveSampler final : public director::AnimationClipSampler
{
public:
    // Keeps a copy of the clip list as it is at this moment. Bindings are addresses of entries in
    // that copy, so it must not change while a binding is in use.
    WaveSampler(const std::vector<AnimationClip*>& clips, UInt32 kind) : m_Clips(clips), m_Kind(kind) {}
    // Makes no binding object: the address of the clip's entry, under another type, serves as the
    // handle. It is never read as a real binding. A clip that is not in the list gets null.
    director::AnimationClipBinding* BindClip(const void* clip, RuntimeAllocator&) const override
    {
        for (size_t k = 0; k < m_Clips.size(); ++k)
            if (m_Clips[k] == clip)
                return reinterpret_cast<director::AnimationClipBinding*>(const_cast<AnimationClip**>(&m_Clips[k]));
        return nullptr;
    }
    // Nothing to free, since a binding is only an address inside the sampler.
    void ReleaseClip(director::AnimationClipBinding*, RuntimeAllocator&) const override {}
    void SampleClip(director::AnimationClipBinding& binding, const director::AnimationClipSample& sample,
                    const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput& input,
                    director::AnimationNodeOutput& output) const override
    {
        // Turns the handle back into an entry address; the distance from the start of the list is
        // the clip's number.
        const int k = int(reinterpret_cast<AnimationClip* const*>(&binding) - m_Clips.data());
        // Kept values are used only by a state that does not write defaults, and only when the
        // caller passed some. In every other case the gaps take the defaults.
        const bool keep = !sample.writeDefaultValues && input.keepValues != nullptr;
        const ValueArray& fallback = keep ? *input.keepValues : *context.defaultValues;
        BlobArray<bool>& mask = MaskPart(*output.mask, m_Kind);
        for (UInt32 i = 0; i < kSampledValues; ++i)
        {
            // Even clips animate everything. For clip 1 the entries with (i + 1) divisible by 3
            // are left out, that is 2, 5, 8 and so on; for clip 5 they are 1, 4, 7.
            const bool animated = k % 2 == 0 || (i + UInt32(k)) % 3 != 0;
            // Speed, phase and size depend on clip and entry, so no two clips or entries share a
            // curve and a value put in the wrong place shows up.
            const float x = std::sin(sample.clipTime * float(k + 1) + float(i)) * float(i + 1);
            if (m_Kind == kFloatType)
                output.values->m_FloatValues[i] = animated ? x : fallback.m_FloatValues[i];
            else
            {
                BlobArray<math::float4>& part =
                    m_Kind == kPositionType ? output.values->m_PositionValues : output.values->m_QuaternionValues;
                const BlobArray<math::float4>& other = m_Kind == kPositionType ? fallback.m_PositionValues : fallback.m_QuaternionValues;
                // The last component is negative for clips 1, 5, 9 and 13, so blends meet
                // rotations of opposite sign and have to deal with them. The values are not of
                // unit length.
                part[i] = animated ? math::float4(x, 0.5f - x, float(k % 3) - 1.0f, k % 4 == 1 ? -0.75f : 0.75f) : other[i];
            }
            // An entry filled from the fallback counts as written when the state does not write
            // defaults; otherwise its flag stays off.
            mask[i] = animated || !sample.writeDefaultValues;
        }
    }

private:
    std::vector<AnimationClip*> m_Clips;
    UInt32 m_Kind;
};

// Sixteen clips, a float layout whose defaults are scale * i + offset, a
// sampler over the clips and two outputs: what two playables evaluated side
// by side write into and compare bit for bit.
struct TwinEvaluation
{
    // Takes the clip maker as a function because NewClip is a protected member of the fixture and
    // cannot be named here. Entry i of the defaults is scale * i + offset: with 0.25 and -1, entry
    // 0 is -1 and entry 4 is 0.
    TwinEvaluation(AnimationClip* (*newClip)(), float scale, float offset)
    {
        for (int i = 0; i < 16; ++i)
        {
            clips.push_back(newClip());
            ids.push_back(clips.back()->GetInstanceID());
        }
        layout = CreateValueArrayConstant(kFloatType, kSampledValues, allocator);
        defaults = CreateValueArray(*layout, allocator);
        for (UInt32 i = 0; i < kSampledValues; ++i)
            defaults->m_FloatValues[i] = scale * float(i) + offset;
        context = director::AnimationEvaluationContext{layout, defaults, &sampler};
        for (director::AnimationNodeOutput*& output : outputs)
            output = director::CreateAnimationNodeOutput(*layout, allocator);
    }
    ~TwinEvaluation()
    {
        // Undone in the reverse order of the constructor: the outputs and defaults were made from
        // the layout, and the clips go last. Playables must have let go of all this before, which
        // Release does.
        for (director::AnimationNodeOutput* output : outputs)
            director::DestroyAnimationNodeOutput(output, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(layout, allocator);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
    // Ends a round: both playables let go of their evaluation and their
    // controller, which goes.
    static void Release(AnimatorControllerPlayable (&playables)[2], AnimatorController* controller)
    {
        for (AnimatorControllerPlayable& playable : playables)
        {
            // Both playables release and unbind before the controller is destroyed, so neither is
            // left holding its constant.
            playable.ReleaseEvaluation();
            playable.SetAnimatorController(nullptr);
        }
        DestroySingleObject(controller);
    }
    static bool Same(const director::AnimationNodeOutput& a, const director::AnimationNodeOutput& b)
    {
        // Compares bytes and not numbers: 0.0 and -0.0 count as different, and equal NaN patterns
        // count as the same. The flags take one byte each, hence the plain count in the second
        // comparison.
        return std::memcmp(a.values->m_FloatValues.begin(), b.values->m_FloatValues.begin(), kSampledValues * sizeof(float)) == 0 &&
               std::memcmp(a.mask->m_FloatValues.begin(), b.mask->m_FloatValues.begin(), kSampledValues) == 0;
    }

    // One frame's random parameters, cross-fade and time step, played alike by both playables.
    struct RandomFrame
    {
        float speed, direction, weight;
        SInt32 mode;
        bool grounded, jump, crossFade;
        UInt32 target;
        float fade, offset;
        double dt;
    };
    static RandomFrame NextFrame(std::mt19937& random, const StateMachineConstant& machine)
    {
        // All draws come from one generator in a fixed order. A draw added, removed or moved
        // changes every later frame, and with it the counts that some tests demand at the end.
        auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        RandomFrame f;
        f.speed = uniform(-0.1f, 1.3f);
        f.direction = uniform(-1.2f, 1.2f);
        f.weight = uniform(0, 1);
        // In about one frame of twenty the mode is 3, the value that opens the locomotion
        // controller's any-state transition; otherwise it is 0.
        f.mode = uniform(0, 1) < 0.05f ? 3 : 0;
        f.grounded = uniform(0, 1) < 0.5f;
        f.jump = uniform(0, 1) < 0.04f;
        f.crossFade = uniform(0, 1) < 0.03f;
        // The factor stays below 0.999, so the index never reaches the size: with three states the
        // highest product is 2.997, which is cut to 2.
        f.target = machine.m_StateConstantArray[UInt32(uniform(0, 0.999f) * float(machine.m_StateConstantArray.size()))]->m_NameID;
        f.fade = uniform(0, 0.4f);
        f.offset = uniform(0, 1);
        // Some three frames in a hundred have no length at all, which covers steps where time
        // stands still.
        f.dt = uniform(0, 1) < 0.03f ? 0.0 : uniform(0.005f, 0.08f);
        return f;
    }
    // Sets a frame's parameters (the mode only `withMode`); layers 1 up to
    // `weightedLayers` get its weight.
    static void SetParameters(AnimatorControllerPlayable& playable, const RandomFrame& f, bool withMode, int weightedLayers)
    {
        using namespace fixture;
        // The statuses are ignored on purpose here: a random controller need not have every
        // parameter, and both playables get the same calls in the same order.
        playable.SetFloat(kSpeedID, f.speed);
        playable.SetFloat(kDirectionID, f.direction);
        if (withMode)
            playable.SetInteger(kModeID, f.mode);
        playable.SetBool(kGroundedID, f.grounded);
        // Starts at 1 since the base layer's weight has no effect. A count of 0 or 1 leaves all
        // weights as they are.
        for (int layer = 1; layer < weightedLayers; ++layer)
            playable.SetLayerWeight(layer, f.weight);
        if (f.jump)
            playable.SetTrigger(kJumpID);
        // The offset is the normalized time at which the target state starts, and the fade is the
        // length of the cross-fade.
        if (f.crossFade)
            playable.GotoStateNormalized(0, f.target, f.offset, f.fade, 0);
    }
    // Steps the playable from 1 + frame * dt to 1 + (frame + 1) * dt, with
    // the state machines' lean step or the general one, and plays the
    // frame's evaluation into `output`; `evaluate` runs the playable's.
    template<class Evaluate>
    static void StepAndEvaluate(AnimatorControllerPlayable& playable, int frame, double dt, bool leanStep,
                                const director::AnimationEvaluationContext& context, director::AnimationNodeOutput& output,
                                Evaluate&& evaluate)
    {
        director::FrameData step;
        // Each frame gets its own number, counted from 0 for each controller.
        step.updateId = UInt32(frame);
        step.time.seconds = 1.0 + (frame + 1) * dt;
        // The two times are dt apart. As dt changes from frame to frame, the end of one frame need
        // not be the start of the next; both playables receive the same pair, which is all that
        // the comparison needs.
        step.previousTime.seconds = 1.0 + frame * dt;
        // The switch applies to all playables at once, so it is set just for this step and turned
        // on again right after, before the other playable is stepped.
        SetStateMachineLeanStepEnabled(leanStep);
        playable.PrepareFrame(step, nullptr);
        SetStateMachineLeanStepEnabled(true);
        // Asked before the preparation, which clears the mark. Nodes that joined the graph during
        // the step have no evaluation context yet and get it here.
        if (playable.HasGraphChanged())
            director::SetEvaluationContextRecursive(&playable, context);
        playable.PrepareEvaluation(context, output);
        // The output is used again on every frame, so it is cleared first; finishing then puts
        // defaults where no clip has written.
        director::ClearNodeOutput(output);
        evaluate();
        director::FinishNodeOutput(context, output);
    }
    // Sets the frame's parameters and plays it through preparation, evaluation and finish;
    // `evaluate` runs the playable's evaluation.
    template<class Evaluate>
    void Play(AnimatorControllerPlayable& playable, const RandomFrame& f, int frame, director::AnimationNodeOutput& output,
              Evaluate&& evaluate)
    {
        // At most layer 1 gets the frame's weight: with one layer min(1, 2) leaves the loop empty,
        // and with three layers the third keeps its own.
        SetParameters(playable, f, true, std::min(playable.GetLayerCount(), 2));
        StepAndEvaluate(playable, frame, f.dt, true, context, output, evaluate);
    }

    std::vector<AnimationClip*> clips;
    std::vector<int> ids;
    RuntimeAllocator allocator;
    ValueArrayConstant* layout = nullptr;
    ValueArray* defaults = nullptr;
    const WaveSampler sampler{clips, kFloatType};
    director::AnimationEvaluationContext context{};
    director::AnimationNodeOutput* outputs[2] = {};
};
} // namespace

// Random controllers played by two playables alike, over frames that change
// the parameters, cross-fade (reconnecting the states) and mask the layer,
// for floats, positions and rotations; midway a clip with events is
// connected to the first layer and later disconnected. One collects its events as the
// animator does, skipping the walk of a graph found to hold no clip with
// events; the other always walks the whole graph. Values, flags, kept values
// and events must match bit for bit. Some controllers' binding sets drive
// Speed by a curve: their evaluation must copy it into the parameter.
TEST_F(ControllerPlayableTest, SkippingTheEventWalkOfEventFreeGraphsMatchesTheWholeWalkBitForBit)
{
    using namespace fixture;
    std::vector<AnimationClip*> clips;
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i)
    {
        clips.push_back(NewClip());
        ids.push_back(clips.back()->GetInstanceID());
    }
    // Two clips fire events: graphs that hold them must be walked.
    for (int k : {3, 8})
    {
        AnimationEvent event;
        event.time = 0.25f;
        event.functionName = "Step";
        clips[size_t(k)]->GetEvents().push_back(event);
    }
    // The float slot that drives Speed on odd seeds. The layer mask built below leaves it out,
    // since 5 % 4 is 1, so on masked seeds the copy also meets a slot that the mask closes.
    constexpr SInt32 kCurveSlot = 5;
    ControllerClipEntry stepEntry;
    // The entry for the clip connected midway is filled by hand from clip 3, one of the two with
    // events, so connecting it must bring events into the graph.
    FillControllerClipEntry(*clips[3], stepEntry);
    ASSERT_TRUE(stepEntry.hasEvents);
    RuntimeAllocator allocator;
    UInt32 frames = 0, eventFrames = 0, eventFreeFrames = 0, reconnections = 0, drivenFrames = 0;
    std::vector<director::AnimationClipEventRecord> events[2];
    for (UInt32 kind : {kFloatType, kPositionType, kQuaternionType})
    {
        ValueArrayConstant* layout = CreateValueArrayConstant(kind, kSampledValues, allocator);
        ValueArray* defaults = CreateValueArray(*layout, allocator);
        ValueArrayMask* layerMask = CreateValueArrayMask(*layout, allocator);
        for (UInt32 i = 0; i < kSampledValues; ++i)
        {
            // A layout of one kind has only that part; the other two are empty and must not be
            // indexed.
            if (defaults->m_FloatValues.size() != 0)
                defaults->m_FloatValues[i] = 0.5f - float(i);
            if (defaults->m_PositionValues.size() != 0)
                defaults->m_PositionValues[i] = math::float4(float(i), 1, -2, 0);
            if (defaults->m_QuaternionValues.size() != 0)
                defaults->m_QuaternionValues[i] = math::float4(0, 0, 0, 1);
            // Closes entries 1, 5, 9 and so on, a quarter of them, and lets the rest through.
            MaskPart(*layerMask, kind)[i] = i % 4 != 1;
        }
        const WaveSampler sampler(clips, kind);
        director::AnimationEvaluationContext context{layout, defaults, &sampler};
        director::AnimationNodeOutput* outputs[2] = {director::CreateAnimationNodeOutput(*layout, allocator),
                                                     director::CreateAnimationNodeOutput(*layout, allocator)};
        for (UInt32 seed = 1; seed <= 16; ++seed)
        {
            AnimatorController* controller = LoadRandomController(seed, ids);
            AnimatorControllerPlayable playables[2];
            for (AnimatorControllerPlayable& playable : playables)
                playable.SetAnimatorController(controller);
            // Depends on the kind as well as the seed, so the same controller is played
            // differently for floats, positions and rotations.
            std::mt19937 random(seed * 7 + kind);
            auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
            const ControllerConstant& constant = *controller->GetControllerConstant();
            const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
            // Every third seed uses the layer's mask.
            const bool masked = seed % 3 == 0;
            // Odd seeds: a set that drives Speed from a float slot (copied
            // only where the layout has one); seeds 4, 8, ...: a set that
            // drives nothing; the others: no set.
            AnimationSet* sets[2] = {};
            const bool driven = seed % 2 == 1;
            if (driven || seed % 4 == 0)
                for (int p = 0; p < 2; ++p)
                {
                    // Each playable gets a set of its own with the same content, so neither reads
                    // anything through the other.
                    sets[p] = CreateAnimationSet(0, 3, UInt32(constant.m_Values->m_ValueArray.size()), allocator);
                    if (driven)
                        sets[p]->m_ParameterMap[FindValueIndex(constant.m_Values.Get(), kSpeedID)] = kCurveSlot;
                    playables[p].SetAnimationSet(sets[p]);
                }
            AnimationClipPlayable steps[2];
            int stepPort = -1;
            float speed = uniform(0, 1), direction = uniform(-1, 1);
            // The count belongs to all graphs together and moves with any connection. Comparing it
            // with the last value tells whether a frame has reconnected something.
            uint64_t connections = director::GetGraphChangeCount();
            for (int frame = 0; frame < 160; ++frame, ++frames)
            {
                // Parameters drift in small steps within their range, so thresholds are crossed
                // now and then while long stretches stay quiet.
                speed = std::clamp(speed + uniform(-0.15f, 0.15f), -0.1f, 1.3f);
                direction = std::clamp(direction + uniform(-0.2f, 0.2f), -1.2f, 1.2f);
                const bool jump = uniform(0, 1) < 0.05f;
                const bool crossFade = uniform(0, 1) < 0.03f;
                const UInt32 target =
                    machine.m_StateConstantArray[UInt32(uniform(0, 0.999f) * float(machine.m_StateConstantArray.size()))]->m_NameID;
                const float fade = uniform(0, 0.4f), offset = uniform(0, 1);
                const double dt = uniform(0.005f, 0.05f);
                // Speed before the evaluation, and the slot it copies (before
                // the defaults fill what no clip wrote).
                float before[2] = {}, curve = 0;
                for (int p = 0; p < 2; ++p)
                {
                    AnimatorControllerPlayable& playable = playables[p];
                    // A driven Speed refuses the write, so on these seeds the parameter is moved
                    // by the evaluation alone.
                    EXPECT_EQ(playable.SetFloat(kSpeedID, speed), driven ? kParameterControlledByCurve : kParameterDone);
                    playable.SetFloat(kDirectionID, direction);
                    if (jump)
                        playable.SetTrigger(kJumpID);
                    if (crossFade)
                        playable.GotoStateNormalized(0, target, offset, fade, 0);
                    director::FrameData step;
                    step.updateId = UInt32(frame);
                    step.time.seconds = (frame + 1) * dt;
                    step.previousTime.seconds = frame * dt;
                    playable.PrepareFrame(step, nullptr);
                    if (playable.HasGraphChanged())
                        director::SetEvaluationContextRecursive(&playable, context);
                    playable.PrepareEvaluation(context, *outputs[p]);
                    // Set after the preparation and on every frame, as the information belongs to
                    // the layer mixer and not to the controller.
                    if (director::AnimationLayerInfo* info = playable.GetLayerMixer()->GetLayerInfo(0))
                        info->valueMask = masked ? layerMask : nullptr;
                    director::ClearNodeOutput(*outputs[p]);
                    // Read before the evaluation. Where nothing is copied, the value after it must
                    // be this one.
                    ASSERT_EQ(playable.GetFloat(kSpeedID, before[p]), kParameterDone);
                    playable.Evaluate(context, director::AnimationEvaluationInput{}, *outputs[p]);
                    // Has to be taken between evaluating and finishing: finishing fills unwritten
                    // slots with defaults, and the parameter was copied before that.
                    if (p == 0 && kind == kFloatType)
                        curve = outputs[p]->values->m_FloatValues[kCurveSlot];
                    director::FinishNodeOutput(context, *outputs[p]);
                }
                const std::string where =
                    "kind " + std::to_string(kind) + " seed " + std::to_string(seed) + " frame " + std::to_string(frame);
                // A driven Speed takes the curve's value, any other keeps its own.
                float after = 0;
                ASSERT_EQ(playables[0].GetFloat(kSpeedID, after), kParameterDone);
                // On layouts of positions or rotations there is no float slot to copy from, so a
                // driven Speed keeps its value there.
                const bool copied = driven && kind == kFloatType;
                EXPECT_EQ(after, copied ? curve : before[0]) << where;
                drivenFrames += copied ? 1 : 0;
                if (director::GetGraphChangeCount() != connections)
                    ++reconnections;
                connections = director::GetGraphChangeCount();

                // Connected or disconnected between the evaluation and the
                // walk: the walk must see the graph as it is now.
                for (int p = 0; p < 2 && (frame == 60 || frame == 110); ++p)
                {
                    director::AnimationPlayable* layerNode = playables[p].GetLayerMixer()->GetAnimationInput(0);
                    ASSERT_NE(layerNode, nullptr);
                    if (frame == 110)
                    {
                        director::Playable::Disconnect(layerNode, stepPort);
                        continue;
                    }
                    steps[p].SetClip(&stepEntry);
                    steps[p].AllocateEvaluation(context);
                    ASSERT_TRUE(ConnectStatePlayable(&steps[p], layerNode, -1));
                    // One port serves both playables, since their graphs are the same and the new
                    // input comes last in each.
                    stepPort = layerNode->GetInputCount() - 1;
                    layerNode->SetInputWeight(stepPort, 0.5f);
                }
                events[0].clear();
                events[1].clear();
                // The first call is the controller playable's own version, which may skip the
                // walk; the second names the base class and so always walks.
                playables[0].CollectAnimationEvents(1.0f, events[0]);
                playables[1].director::AnimationPlayable::CollectAnimationEvents(1.0f, events[1]);
                ASSERT_EQ(events[0].size(), events[1].size()) << where;
                for (size_t e = 0; e < events[0].size(); ++e)
                {
                    // Order matters as well as content, since the records are compared position by
                    // position.
                    const director::AnimationClipEventRecord& a = events[0][e];
                    const director::AnimationClipEventRecord& b = events[1][e];
                    EXPECT_EQ(a.clipInstanceID, b.clipInstanceID) << where;
                    EXPECT_EQ(std::memcmp(&a.time, &b.time, sizeof(a.time)), 0) << where;
                    EXPECT_EQ(std::memcmp(&a.previousTime, &b.previousTime, sizeof(a.previousTime)), 0) << where;
                    EXPECT_EQ(std::memcmp(&a.weight, &b.weight, sizeof(a.weight)), 0) << where;
                    EXPECT_EQ(a.stateInfo.fullPathHash, b.stateInfo.fullPathHash) << where;
                }
                // Sorts the frames by whether they had events. The totals at the end prove that
                // both ways of collecting were used.
                ++(events[0].empty() ? eventFreeFrames : eventFrames);

                const auto [values, bytes] = PartBytes(*outputs[0]->values, kind);
                ASSERT_EQ(std::memcmp(values, PartBytes(*outputs[1]->values, kind).first, bytes), 0) << where;
                ASSERT_EQ(std::memcmp(MaskPart(*outputs[0]->mask, kind).begin(), MaskPart(*outputs[1]->mask, kind).begin(), kSampledValues),
                          0)
                    << where;
                for (int layer = 0; layer < playables[0].GetLayerMixer()->GetInputCount(); ++layer)
                {
                    // The kept output feeds later frames of states that do not write defaults, so
                    // a difference hidden in it would only show up later. It is compared at once.
                    const director::AnimationNodeOutput* keptA = playables[0].GetLayerMixer()->GetKeptOutput(layer);
                    const director::AnimationNodeOutput* keptB = playables[1].GetLayerMixer()->GetKeptOutput(layer);
                    ASSERT_NE(keptA, nullptr);
                    ASSERT_NE(keptB, nullptr);
                    ASSERT_EQ(std::memcmp(PartBytes(*keptA->values, kind).first, PartBytes(*keptB->values, kind).first, bytes), 0)
                        << where << " layer " << layer;
                }
            }
            for (int p = 0; p < 2; ++p)
            {
                // The clip playables come first, then each playable's evaluation, its set and its
                // controller. The set is destroyed only after the playable has let go of it.
                steps[p].ReleaseEvaluation();
                playables[p].ReleaseEvaluation();
                playables[p].SetAnimationSet(nullptr);
                playables[p].SetAnimatorController(nullptr);
                if (sets[p] != nullptr)
                    DestroyAnimationSet(sets[p], allocator);
            }
            DestroySingleObject(controller);
        }
        for (director::AnimationNodeOutput* output : outputs)
            director::DestroyAnimationNodeOutput(output, allocator);
        DestroyValueArrayMask(layerMask, allocator);
        DestroyValueArray(defaults, allocator);
        DestroyValueArrayConstant(layout, allocator);
    }
    // Events fired on some frames, none on others, the graphs were
    // reconnected mid-run and curves drove Speed.
    EXPECT_GT(eventFrames, 0u);
    // Three kinds, 16 seeds and 160 frames make 7680 frames, so more than 960 of them must be free
    // of events for the skip to count as tested.
    EXPECT_GT(eventFreeFrames, frames / 8);
    EXPECT_GT(reconnections, 0u);
    EXPECT_GT(drivenFrames, 0u);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

namespace
{
// Tells 0.0 from -0.0 and accepts equal NaN patterns, neither of which == would do.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Everything a step leaves in a layer's state machine memory, field by field.
void ExpectSameMachine(const StateMachineMemory& a, const StateMachineMemory& b, const std::string& where)
{
    EXPECT_EQ(a.m_CurrentStateIndex, b.m_CurrentStateIndex) << where;
    EXPECT_EQ(a.m_NextStateIndex, b.m_NextStateIndex) << where;
    EXPECT_EQ(a.m_ExitStateIndex, b.m_ExitStateIndex) << where;
    EXPECT_EQ(a.m_TransitionIndex, b.m_TransitionIndex) << where;
    EXPECT_EQ(a.m_TransitionSourceStateIndex, b.m_TransitionSourceStateIndex) << where;
    EXPECT_EQ(a.m_TransitionType, b.m_TransitionType) << where;
    // A table of member pointers, so that each time field is compared by its bits; a failure names
    // its position in this list. A new time field in the memory has to be added here to be
    // covered.
    const float StateMachineMemory::*times[] = {
        &StateMachineMemory::m_CurrentStatePreviousTime, &StateMachineMemory::m_NextStatePreviousTime,
        &StateMachineMemory::m_CurrentStateDuration,     &StateMachineMemory::m_NextStateDuration,
        &StateMachineMemory::m_ExitStateDuration,        &StateMachineMemory::m_CurrentStateSpeedModifier,
        &StateMachineMemory::m_NextStateSpeedModifier,   &StateMachineMemory::m_ExitStateSpeedModifier,
        &StateMachineMemory::m_TransitionStartTime,      &StateMachineMemory::m_TransitionTime,
        &StateMachineMemory::m_TransitionDuration,       &StateMachineMemory::m_TransitionOffset};
    for (size_t f = 0; f < std::size(times); ++f)
        EXPECT_TRUE(SameBits(a.*times[f], b.*times[f])) << where << " time field " << f;
    EXPECT_EQ(a.m_InInterruptedTransition, b.m_InInterruptedTransition) << where;
    EXPECT_EQ(a.m_InTransition, b.m_InTransition) << where;
    EXPECT_EQ(a.m_InDynamicTransition, b.m_InDynamicTransition) << where;
    EXPECT_EQ(a.m_ActiveGotoState, b.m_ActiveGotoState) << where;
    EXPECT_EQ(a.m_FixedTransition, b.m_FixedTransition) << where;
    EXPECT_EQ(a.m_SwapPending, b.m_SwapPending) << where;
    // The weights lie outside the record in an array of their own, one for each motion set, and
    // both machines come from the same constant, so one count serves both.
    for (UInt32 m = 0; m < a.m_MotionSetCount; ++m)
        EXPECT_TRUE(SameBits(a.m_MotionSetAutoWeightArray.Get()[m], b.m_MotionSetAutoWeightArray.Get()[m])) << where;
}
} // namespace

// Random controllers (and the locomotion controller, whose any-state
// transition tests an integer and leads through a selector) played by two
// playables alike, one stepping with the lean transition test and the kept
// blend-tree results and one with the full step forced, over frames whose
// parameter changes (or their absence) fire transitions, interruptions,
// exit times and triggers, with cross-fades.
// Values, masks, events, parameters, state and transition records and the
// state machines' memories must match bit for bit.
TEST_F(ControllerPlayableTest, TheLeanStateMachineStepMatchesTheFullStepBitForBit)
{
    using namespace fixture;
    std::vector<AnimationClip*> clips;
    std::vector<int> ids;
    for (int i = 0; i < 16; ++i)
    {
        clips.push_back(NewClip());
        ids.push_back(clips.back()->GetInstanceID());
    }
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    // One clip with one event is enough to compare what the two steps report.
    clips[2]->GetEvents().push_back(event);
    RuntimeAllocator allocator;
    ValueArrayConstant* layout = CreateValueArrayConstant(kFloatType, kSampledValues, allocator);
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    for (UInt32 i = 0; i < kSampledValues; ++i)
        defaults->m_FloatValues[i] = 0.25f * float(i);
    const WaveSampler sampler(clips, kFloatType);
    director::AnimationEvaluationContext context{layout, defaults, &sampler};
    director::AnimationNodeOutput* outputs[2] = {director::CreateAnimationNodeOutput(*layout, allocator),
                                                 director::CreateAnimationNodeOutput(*layout, allocator)};
    UInt32 steadyFrames = 0, started = 0, interrupted = 0, stateChanges = 0, eventFrames = 0;
    // Seed 0 stands for the locomotion controller, the rest for random ones.
    for (UInt32 seed = 0; seed <= 24; ++seed)
    {
        AnimatorController* controller = nullptr;
        if (seed == 0)
        {
            StoredAnimatorController stored = MakeFixtureStoredController(storage, ids);
            controller = Load(stored);
            controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        else
            controller = LoadRandomController(seed, ids);
        AnimatorControllerPlayable playables[2];
        for (AnimatorControllerPlayable& playable : playables)
            playable.SetAnimatorController(controller);
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(seed * 13 + 5);
        auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        float speed = uniform(0, 1), direction = uniform(-1, 1);
        for (int frame = 0; frame < 240; ++frame)
        {
            // Held for runs of frames (the blend trees' weights then stand),
            // else small moves and now and then a jump across the thresholds.
            if (uniform(0, 1) < 0.5f)
            {
                // On half the frames nothing moves. Of the rest, about 15 in 100 jump anywhere in
                // the range and the others move by at most 0.05.
                speed = uniform(0, 1) < 0.15f ? uniform(-0.1f, 1.3f) : std::clamp(speed + uniform(-0.05f, 0.05f), -0.1f, 1.3f);
                direction = uniform(0, 1) < 0.15f ? uniform(-1.2f, 1.2f) : std::clamp(direction + uniform(-0.05f, 0.05f), -1.2f, 1.2f);
            }
            const bool jump = uniform(0, 1) < 0.04f;
            const bool crossFade = uniform(0, 1) < 0.02f;
            const SInt32 mode = uniform(0, 1) < 0.03f ? 3 : 0;
            const bool grounded = uniform(0, 1) < 0.5f;
            const UInt32 target =
                machine.m_StateConstantArray[UInt32(uniform(0, 0.999f) * float(machine.m_StateConstantArray.size()))]->m_NameID;
            const float fade = uniform(0, 0.4f), offset = uniform(0, 1);
            const double dt = uniform(0, 1) < 0.03f ? 0.0 : uniform(0.005f, 0.08f);
            // Notes the state before the step, from the first playable only: the second is shown
            // to be the same at the end of every frame.
            const bool wasInTransition = playables[0].IsInTransition(0);
            const UInt32 wasNext = Machine(playables[0], 0).m_NextStateIndex;
            const SInt32 wasSource = Machine(playables[0], 0).m_TransitionSourceStateIndex;
            AnimatorStateInfo wasState;
            playables[0].GetAnimatorStateInfo(0, 0, wasState);
            std::vector<director::AnimationClipEventRecord> events[2];
            for (int p = 0; p < 2; ++p)
            {
                AnimatorControllerPlayable& playable = playables[p];
                TwinEvaluation::RandomFrame f{};
                f.speed = speed, f.direction = direction, f.mode = mode, f.grounded = grounded, f.jump = jump;
                f.crossFade = crossFade, f.target = target, f.offset = offset, f.fade = fade;
                // The mode is set too, as the locomotion controller tests it, and a layer count of
                // 0 leaves the layer weights alone.
                TwinEvaluation::SetParameters(playable, f, true, 0);
                // Only the first playable takes the lean step; the other is forced through the
                // full one.
                TwinEvaluation::StepAndEvaluate(playable, frame, dt, p == 0, context, *outputs[p],
                                                [&] { playable.Evaluate(context, director::AnimationEvaluationInput{}, *outputs[p]); });
                playable.CollectAnimationEvents(1.0f, events[p]);
            }
            const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame);
            ASSERT_EQ(std::memcmp(outputs[0]->values->m_FloatValues.begin(), outputs[1]->values->m_FloatValues.begin(),
                                  kSampledValues * sizeof(float)),
                      0)
                << where;
            ASSERT_EQ(std::memcmp(outputs[0]->mask->m_FloatValues.begin(), outputs[1]->mask->m_FloatValues.begin(), kSampledValues), 0)
                << where;
            ASSERT_EQ(events[0].size(), events[1].size()) << where;
            for (size_t e = 0; e < events[0].size(); ++e)
            {
                EXPECT_EQ(events[0][e].clipInstanceID, events[1][e].clipInstanceID) << where;
                EXPECT_TRUE(SameBits(events[0][e].time, events[1][e].time)) << where;
                EXPECT_TRUE(SameBits(events[0][e].previousTime, events[1][e].previousTime)) << where;
                EXPECT_TRUE(SameBits(events[0][e].weight, events[1][e].weight)) << where;
                EXPECT_EQ(std::memcmp(&events[0][e].stateInfo, &events[1][e].stateInfo, sizeof(AnimatorStateInfo)), 0) << where;
            }
            eventFrames += events[0].empty() ? 0 : 1;
            // The parameters are part of the result: a trigger taken by one step and not by the
            // other would differ here even if the outputs still agreed.
            const ValueArray& va = *playables[0].GetControllerMemory()->m_Values;
            const ValueArray& vb = *playables[1].GetControllerMemory()->m_Values;
            ASSERT_EQ(std::memcmp(va.m_FloatValues.begin(), vb.m_FloatValues.begin(), va.m_FloatValues.size() * sizeof(float)), 0) << where;
            ASSERT_EQ(std::memcmp(va.m_IntValues.begin(), vb.m_IntValues.begin(), va.m_IntValues.size() * sizeof(SInt32)), 0) << where;
            ASSERT_EQ(std::memcmp(va.m_BoolValues.begin(), vb.m_BoolValues.begin(), va.m_BoolValues.size()), 0) << where;
            for (int layer = 0; layer < playables[0].GetLayerCount(); ++layer)
            {
                const std::string at = where + " layer " + std::to_string(layer);
                for (int which = 0; which < 3; ++which)
                {
                    AnimatorStateInfo a, b;
                    // The returned values are compared first, so that both records exist or both
                    // are missing, and then the records as whole blocks of bytes.
                    ASSERT_EQ(playables[0].GetAnimatorStateInfo(layer, which, a), playables[1].GetAnimatorStateInfo(layer, which, b)) << at;
                    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << at << " which " << which;
                }
                AnimatorTransitionInfo a, b;
                ASSERT_EQ(playables[0].GetAnimatorTransitionInfo(layer, a), playables[1].GetAnimatorTransitionInfo(layer, b)) << at;
                EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0) << at;
                EXPECT_TRUE(
                    SameBits(playables[0].GetLayerInputWeights()[size_t(layer)], playables[1].GetLayerInputWeights()[size_t(layer)]))
                    << at;
            }
            for (UInt32 s = 0; s < playables[0].GetControllerMemory()->m_StateMachineCount; ++s)
                ExpectSameMachine(Machine(playables[0], s), Machine(playables[1], s), where + " machine " + std::to_string(s));
            // Stops at the first frame that differs. The two playables drift apart from there, and
            // every later message would only repeat it; the clean-up below still runs.
            if (HasFailure())
                break;
            AnimatorStateInfo nowState;
            playables[0].GetAnimatorStateInfo(0, 0, nowState);
            const StateMachineMemory& now = Machine(playables[0], 0);
            const bool inTransition = playables[0].IsInTransition(0);
            // Frames with a cross-fade are left out of the steady and started counts, since they
            // begin a transition by request and not by a tested condition.
            steadyFrames += !wasInTransition && !inTransition && !crossFade ? 1 : 0;
            started += !wasInTransition && inTransition && !crossFade ? 1 : 0;
            // Still in a transition but heading for another state, or coming from another source:
            // one transition has cut off the other.
            interrupted +=
                wasInTransition && inTransition && (now.m_NextStateIndex != wasNext || now.m_TransitionSourceStateIndex != wasSource) ? 1
                                                                                                                                      : 0;
            stateChanges += nowState.fullPathHash != wasState.fullPathHash ? 1 : 0;
        }
        TwinEvaluation::Release(playables, controller);
        if (HasFailure())
            break;
    }
    // The lean test ran on steady frames and handed the others over.
    EXPECT_GT(steadyFrames, 1000u);
    EXPECT_GT(started, 50u);
    EXPECT_GT(interrupted, 0u);
    EXPECT_GT(stateChanges, 50u);
    EXPECT_GT(eventFrames, 0u);
    for (director::AnimationNodeOutput* output : outputs)
        director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(layout, allocator);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}

// Random controllers of one or two layers (blend trees and single clips,
// with and without default values, transitions and cross-fades) played by
// two playables alike, one evaluating a one-layer graph directly and one
// walking every graph: the values, masks and the layer's kept output must
// match bit for bit, frame after frame.
TEST_F(ControllerPlayableTest, TheOneLayerEvaluationMatchesTheGraphWalkBitForBit)
{
    using namespace fixture;
    // Provides the clips, the layout and one output for each playable. It is declared ahead of the
    // playables, so it also outlives them.
    TwinEvaluation twin(&NewClip, 0.25f, -1.0f);
    std::vector<int>& ids = twin.ids;
    director::AnimationEvaluationContext& context = twin.context;
    director::AnimationNodeOutput*(&outputs)[2] = twin.outputs;
    auto same = &TwinEvaluation::Same;
    // Counted apart, to show at the end that the direct evaluation and the general walk both had
    // frames to run on.
    UInt32 oneLayerFrames = 0, otherFrames = 0;
    for (UInt32 seed = 1; seed <= 40; ++seed)
    {
        AnimatorController* controller = LoadRandomController(seed, ids);
        AnimatorControllerPlayable playables[2];
        for (AnimatorControllerPlayable& playable : playables)
            playable.SetAnimatorController(controller);
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(seed * 7 + 3);
        for (int frame = 0; frame < 200; ++frame)
        {
            const TwinEvaluation::RandomFrame f = TwinEvaluation::NextFrame(random, machine);
            for (int p = 0; p < 2; ++p)
                twin.Play(playables[p], f, frame, *outputs[p], [&] {
                    // The switch is static and so acts on every playable. It is set around this
                    // one evaluation and put back to true, so the next playable and the next test
                    // start from the normal setting.
                    AnimatorControllerPlayable::SetOneLayerEvaluationEnabled(p == 0);
                    playables[p].Evaluate(context, director::AnimationEvaluationInput{}, *outputs[p]);
                    AnimatorControllerPlayable::SetOneLayerEvaluationEnabled(true);
                });
            const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame);
            ASSERT_TRUE(same(*outputs[0], *outputs[1])) << where;
            const director::AnimationNodeOutput* kept[2] = {playables[0].GetLayerMixer()->GetKeptOutput(0),
                                                            playables[1].GetLayerMixer()->GetKeptOutput(0)};
            // The kept output of layer 0 must exist on both sides before it is compared: the
            // direct way has to fill it just as the walk does.
            ASSERT_TRUE(kept[0] != nullptr && kept[1] != nullptr) << where;
            ASSERT_TRUE(same(*kept[0], *kept[1])) << where;
            // Counts as one-layer only outside a transition; during one, two states play and the
            // frame goes to the other count.
            const bool oneLayer = playables[0].GetLayerCount() == 1 && !playables[0].IsInTransition(0);
            (oneLayer ? oneLayerFrames : otherFrames) += 1;
        }
        TwinEvaluation::Release(playables, controller);
        if (HasFailure())
            break;
    }
    // Both paths ran: steady one-layer frames and the rest (layers, transitions).
    EXPECT_GT(oneLayerFrames, 1000u);
    EXPECT_GT(otherFrames, 1000u);
}

// Random controllers (blend trees and single clips, layers, transitions and
// cross-fades) played by two playables alike over frames of random
// parameters, rebound midway: one's mixers blend with uniform weights where
// every input writes every value, the other's keep per-value weights. Even
// clips write every value, odd ones leave gaps: the values, masks and the
// first layer's kept output must match bit for bit.
TEST_F(ControllerPlayableTest, TheUniformMixerBlendMatchesThePerValueBlendBitForBit)
{
    using namespace fixture;
    TwinEvaluation twin(&NewClip, -0.5f, 2.0f);
    director::AnimationNodeOutput*(&outputs)[2] = twin.outputs;
    for (UInt32 seed = 1; seed <= 30; ++seed)
    {
        AnimatorController* controller = LoadRandomController(seed, twin.ids);
        AnimatorControllerPlayable playables[2];
        for (AnimatorControllerPlayable& playable : playables)
            playable.SetAnimatorController(controller);
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(seed * 11 + 5);
        for (int frame = 0; frame < 160; ++frame)
        {
            // Both playables rebind before the frame is played, so the mixers are made anew and
            // must come to the same choice of blend again.
            if (frame == 80)
                for (AnimatorControllerPlayable& playable : playables)
                    playable.RebindController();
            const TwinEvaluation::RandomFrame f = TwinEvaluation::NextFrame(random, machine);
            for (int p = 0; p < 2; ++p)
                twin.Play(playables[p], f, frame, *outputs[p], [&] {
                    // Only the evaluation runs under the changed setting; the preparation before
                    // it has seen the normal one on both playables.
                    director::AnimationMixerPlayable::SetUniformBlendEnabled(p == 0);
                    playables[p].Evaluate(twin.context, director::AnimationEvaluationInput{}, *outputs[p]);
                    director::AnimationMixerPlayable::SetUniformBlendEnabled(true);
                });
            const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame);
            ASSERT_TRUE(TwinEvaluation::Same(*outputs[0], *outputs[1])) << where;
            const director::AnimationNodeOutput* kept[2] = {playables[0].GetLayerMixer()->GetKeptOutput(0),
                                                            playables[1].GetLayerMixer()->GetKeptOutput(0)};
            ASSERT_TRUE(kept[0] != nullptr && kept[1] != nullptr) << where;
            // The output alone could agree by chance where a later layer covers the first, so the
            // first layer's own result is compared too.
            ASSERT_TRUE(TwinEvaluation::Same(*kept[0], *kept[1])) << where;
        }
        TwinEvaluation::Release(playables, controller);
        if (HasFailure())
            break;
    }
}

namespace
{
// The cache lines that a playable's input, memory and workspace records cover.
size_t ControllerRecordLines(const AnimatorControllerPlayable& playable)
{
    // Counts how many different lines of 64 bytes the records touch. Lines shared by neighbouring
    // records count once, which is where records in one block gain over scattered ones.
    std::vector<uintptr_t> lines;
    auto add = [&lines](const void* start, size_t bytes) {
        // An empty part has no bytes, and without this test the end computed below would lie
        // before its start.
        if (start == nullptr || bytes == 0)
            return;
        for (uintptr_t line = uintptr_t(start) / 64; line <= (uintptr_t(start) + bytes - 1) / 64; ++line)
            lines.push_back(line);
    };
    const ControllerInput& input = *playable.GetControllerInput();
    add(&input, sizeof(input));
    add(input.m_GotoStateInfo, input.m_LayerCount * sizeof(GotoStateInfo));
    const ControllerMemory& memory = *playable.GetControllerMemory();
    add(&memory, sizeof(memory));
    // The machines are reached through an array of offsets, and both the array and what it leads
    // to are counted.
    add(memory.m_StateMachineMemory.Get(), memory.m_StateMachineCount * sizeof(OffsetPtr<StateMachineMemory>));
    for (UInt32 s = 0; s < memory.m_StateMachineCount; ++s)
    {
        add(&memory.StateMachine(s), sizeof(StateMachineMemory));
        add(memory.StateMachine(s).m_MotionSetAutoWeightArray.Get(), memory.StateMachine(s).m_MotionSetCount * sizeof(float));
    }
    add(memory.m_LayerWeights.Get(), memory.m_LayerCount * sizeof(float));
    const ValueArray& values = *memory.m_Values;
    add(&values, sizeof(values));
    add(values.m_BoolValues.begin(), values.m_BoolValues.size());
    add(values.m_IntValues.begin(), values.m_IntValues.size() * sizeof(SInt32));
    add(values.m_FloatValues.begin(), values.m_FloatValues.size() * sizeof(float));
    const ControllerWorkspace& workspace = *playable.GetControllerWorkspace();
    add(&workspace, sizeof(workspace));
    add(workspace.m_StateMachineOutput, workspace.m_StateMachineCount * sizeof(StateMachineOutput*));
    add(workspace.m_StateMachineWorkspace, workspace.m_StateMachineCount * sizeof(StateMachineWorkspace*));
    add(workspace.m_MotionSetWeights, workspace.m_MotionSetCount * sizeof(float));
    add(workspace.m_ConsumedTriggers, workspace.m_ConsumedTriggerCount);
    for (UInt32 s = 0; s < workspace.m_StateMachineCount; ++s)
    {
        add(workspace.m_StateMachineOutput[s], sizeof(StateMachineOutput));
        const StateMachineWorkspace& machine = *workspace.m_StateMachineWorkspace[s];
        add(&machine, sizeof(machine));
        for (UInt32 m = 0; m < machine.motionSetCount; ++m)
        {
            add(machine.blendTreeInputs[m], sizeof(BlendTreeInput));
            add(machine.blendTreeOutputs[m], sizeof(BlendTreeOutput));
            // The leaves of a blend tree's output lie outside its record, so they are added by
            // their own count.
            add(machine.blendTreeOutputs[m]->m_Items, machine.blendTreeOutputs[m]->m_Count * sizeof(BlendTreeLeafOutput));
            add(machine.blendTreeWorkspaces[m], sizeof(BlendTreeWorkspace));
        }
    }
    // unique removes only neighbours that are equal, so the lines have to be sorted first.
    std::sort(lines.begin(), lines.end());
    return size_t(std::unique(lines.begin(), lines.end()) - lines.begin());
}
} // namespace

// Random controllers bound with their records in one block and with each
// record its own allocation: the steps and evaluations must match bit for
// bit, before and after the memory is packed, and a played-back memory must
// land in both alike. The block covers fewer cache lines.
TEST_F(ControllerPlayableTest, PackedControllerRecordsMatchRecordsMadePieceByPieceBitForBit)
{
    using namespace fixture;
    TwinEvaluation twin(&NewClip, 0.5f, -2.0f);
    std::vector<int>& ids = twin.ids;
    RuntimeAllocator& allocator = twin.allocator;
    director::AnimationEvaluationContext& context = twin.context;
    director::AnimationNodeOutput*(&outputs)[2] = twin.outputs;
    auto same = &TwinEvaluation::Same;
    // Compares the current and the next state of every layer. An ASSERT inside a lambda leaves
    // only the lambda, so the caller goes on and looks at HasFailure at the end of the round.
    auto sameState = [](AnimatorControllerPlayable(&playables)[2], const std::string& where) {
        for (int layer = 0; layer < playables[0].GetLayerCount(); ++layer)
            for (int which = 0; which < 2; ++which)
            {
                AnimatorStateInfo infos[2];
                const bool found = playables[0].GetAnimatorStateInfo(layer, which, infos[0]);
                ASSERT_EQ(playables[1].GetAnimatorStateInfo(layer, which, infos[1]), found) << where;
                EXPECT_EQ(std::memcmp(&infos[0], &infos[1], sizeof(AnimatorStateInfo)), 0)
                    << where << " layer " << layer << " side " << which;
            }
    };
    size_t transitionFrames = 0;
    for (UInt32 seed = 1; seed <= 30; ++seed)
    {
        AnimatorController* controller = LoadRandomController(seed, ids);
        AnimatorControllerPlayable playables[2];
        for (int p = 0; p < 2; ++p)
        {
            // Read when a controller is bound, so it has to be set before that call. What the
            // playable already holds is not changed by it, which is why it can be turned on again
            // before the frames are played.
            AnimatorControllerPlayable::SetPackedRecordsEnabled(p == 0);
            playables[p].SetAnimatorController(controller);
        }
        AnimatorControllerPlayable::SetPackedRecordsEnabled(true);
        ASSERT_TRUE(playables[0].IsInitialized() && playables[1].IsInitialized());
        // Both records hold the same content, so fewer lines can only come from where they are
        // placed.
        EXPECT_LT(ControllerRecordLines(playables[0]), ControllerRecordLines(playables[1])) << "seed " << seed;
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(seed * 11 + 5);
        for (int frame = 0; frame < 160; ++frame)
        {
            const TwinEvaluation::RandomFrame f = TwinEvaluation::NextFrame(random, machine);
            for (int p = 0; p < 2; ++p)
            {
                // Halfway, the memory moves to a block of its own.
                if (frame == 80)
                    playables[p].PackControllerMemory(allocator);
                twin.Play(playables[p], f, frame, *outputs[p],
                          [&] { playables[p].Evaluate(context, director::AnimationEvaluationInput{}, *outputs[p]); });
            }
            const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame);
            ASSERT_TRUE(same(*outputs[0], *outputs[1])) << where;
            sameState(playables, where);
            transitionFrames += playables[0].IsInTransition(0) ? 1 : 0;
        }
        // A recorded memory replaces a memory still made at the bind.
        size_t recordedSize = 0;
        // One recording from the first playable is given to both new ones, so their states must
        // agree with each other whatever way they were bound.
        ControllerMemory* recorded = CloneControllerMemory(*playables[0].GetControllerMemory(), allocator, recordedSize);
        AnimatorControllerPlayable fresh[2];
        for (int p = 0; p < 2; ++p)
        {
            // The new playables are bound in the two ways again and never stepped, so the
            // recording meets a memory still as the binding made it.
            AnimatorControllerPlayable::SetPackedRecordsEnabled(p == 0);
            fresh[p].SetAnimatorController(controller);
            fresh[p].SetControllerMemory(*recorded, allocator);
            EXPECT_EQ(fresh[p].GetMemoryBlockSize(), UInt32(recordedSize));
        }
        AnimatorControllerPlayable::SetPackedRecordsEnabled(true);
        sameState(fresh, "seed " + std::to_string(seed) + " played back");
        allocator.Deallocate(recorded);
        // Played and new playables alike are released and unbound before their common controller
        // is destroyed. Unbinding also gives up blocks taken from the allocator.
        for (AnimatorControllerPlayable* list : {playables, fresh})
            for (int p = 0; p < 2; ++p)
            {
                list[p].ReleaseEvaluation();
                list[p].SetAnimatorController(nullptr);
            }
        DestroySingleObject(controller);
        if (HasFailure())
            break;
    }
    // Transitions ran too, not only steady states.
    EXPECT_GT(transitionFrames, 200u);
}

// Two playables, one with its records and layer tables in one block and one
// with each its own allocation, rebound through controllers of one, two and
// three layers (and once to none), each played against a playable made for
// that controller alone and destroyed by a graph walk: steps, evaluations
// and the layer tables must match bit for bit, and the state machines must
// see the layer playables that the layer mixer plays.
TEST_F(ControllerPlayableTest, LayerTablesFollowEveryRebindBitForBit)
{
    using namespace fixture;
    TwinEvaluation twin(&NewClip, 0.25f, 1.0f);
    // Two outputs come from the shared set-up. The third belongs to the playable made for each
    // controller and is destroyed by hand at the end with the same allocator.
    director::AnimationNodeOutput* outputs[3] = {twin.outputs[0], twin.outputs[1],
                                                 director::CreateAnimationNodeOutput(*twin.layout, twin.allocator)};
    AnimatorControllerPlayable rebound[2];
    CountingNodeAllocator nodes;
    std::vector<AnimatorController*> controllers;
    {
        StoredAnimatorController stored = MakeFixtureStoredController(storage, twin.ids);
        // The locomotion controller comes first with its three layers, so at least one bind to
        // fewer layers can follow it.
        controllers.push_back(Load(stored));
        controllers.back()->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    for (UInt32 seed = 1; seed <= 12; ++seed)
        controllers.push_back(LoadRandomController(seed, twin.ids));
    std::vector<int> layerCounts;
    for (size_t c = 0; c < controllers.size(); ++c)
    {
        AnimatorController* controller = controllers[c];
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const int layers = int(constant.m_LayerArray.size());
        layerCounts.push_back(layers);
        // With 13 controllers this is the seventh round. Unbinding in between must empty the layer
        // tables, so that each query answers as for a layer that does not exist.
        if (c == controllers.size() / 2)
            for (AnimatorControllerPlayable& playable : rebound)
            {
                playable.SetAnimatorController(nullptr);
                EXPECT_TRUE(playable.GetLayerInputWeights().empty());
                EXPECT_EQ(playable.GetLayerMixerInput(0), -1);
                EXPECT_EQ(playable.GetLayerPlayable(0), nullptr);
                EXPECT_FALSE(playable.IsLayerAdditive(0));
            }
        for (int p = 0; p < 2; ++p)
        {
            // The way of storing is chosen anew at each binding, so the first playable stays with
            // one block and the second with single allocations through all the rebinds.
            AnimatorControllerPlayable::SetPackedRecordsEnabled(p == 0);
            rebound[p].SetAnimatorController(controller);
        }
        AnimatorControllerPlayable::SetPackedRecordsEnabled(true);
        // The reference for this round: it has never seen another controller, so anything left
        // over from an earlier binding shows as a difference from it.
        auto* fresh = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
        fresh->SetAnimatorController(controller);
        AnimatorControllerPlayable* playables[3] = {&rebound[0], &rebound[1], fresh};
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(UInt32(c) * 7 + 3);
        auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
        for (int frame = 0; frame < 90; ++frame)
        {
            const float speed = uniform(-0.1f, 1.3f), direction = uniform(-1.2f, 1.2f), weight = uniform(0, 1);
            const bool grounded = uniform(0, 1) < 0.5f, jump = uniform(0, 1) < 0.05f, crossFade = uniform(0, 1) < 0.04f;
            const UInt32 target =
                machine.m_StateConstantArray[UInt32(uniform(0, 0.999f) * float(machine.m_StateConstantArray.size()))]->m_NameID;
            const float fade = uniform(0, 0.4f), offset = uniform(0, 1);
            const double dt = uniform(0.005f, 0.08f);
            for (int p = 0; p < 3; ++p)
            {
                AnimatorControllerPlayable& playable = *playables[p];
                TwinEvaluation::RandomFrame f{};
                f.speed = speed, f.direction = direction, f.weight = weight, f.grounded = grounded, f.jump = jump;
                f.crossFade = crossFade, f.target = target, f.offset = offset, f.fade = fade;
                // Every layer above the base gets the random weight, as layer tables of different
                // lengths are what is tested. The mode is not set.
                TwinEvaluation::SetParameters(playable, f, false, layers);
                TwinEvaluation::StepAndEvaluate(playable, frame, dt, true, twin.context, *outputs[p], [&] {
                    playable.Evaluate(twin.context, director::AnimationEvaluationInput{}, *outputs[p]);
                });
            }
            const std::string where = "controller " + std::to_string(c) + " frame " + std::to_string(frame);
            for (int p = 1; p < 3; ++p)
            {
                ASSERT_TRUE(TwinEvaluation::Same(*outputs[0], *outputs[p])) << where << " playable " << p;
                // Copies of the weights, compared in size before the bytes, so a table still as
                // long as the last controller's fails first.
                const std::vector<float> weights[2] = {playables[0]->GetLayerInputWeights(), playables[p]->GetLayerInputWeights()};
                ASSERT_EQ(weights[0].size(), size_t(layers)) << where;
                ASSERT_EQ(weights[1].size(), size_t(layers)) << where;
                EXPECT_EQ(std::memcmp(weights[0].data(), weights[1].data(), size_t(layers) * sizeof(float)), 0) << where;
            }
        }
        for (AnimatorControllerPlayable* playable : playables)
        {
            const director::AnimationLayerMixerPlayable* layerMixer = playable->GetLayerMixer();
            ASSERT_NE(layerMixer, nullptr);
            const ControllerWorkspace& workspace = *playable->GetControllerWorkspace();
            for (int layer = 0; layer < layers; ++layer)
            {
                const std::string at = "controller " + std::to_string(c) + " layer " + std::to_string(layer);
                const LayerConstant& l = *constant.m_LayerArray[UInt32(layer)];
                // A blending mode of 1 in the constant is the additive one; the table must follow
                // the controller bound now.
                EXPECT_EQ(playable->IsLayerAdditive(layer), l.m_LayerBlendingMode == 1) << at;
                const int input = playable->GetLayerMixerInput(layer);
                ASSERT_EQ(input, rebound[0].GetLayerMixerInput(layer)) << at;
                ASSERT_GE(input, 0) << at;
                EXPECT_EQ(layerMixer->GetAnimationInput(input), playable->GetLayerPlayable(layer)) << at;
                const StateMachineOutput& output = *workspace.m_StateMachineOutput[l.m_StateMachineIndex];
                ASSERT_LT(l.m_StateMachineMotionSetIndex, output.motionSetCount) << at;
                // The state machine's output has its own pointers to the layer playables, one for
                // each motion set. After a rebind they must lead to the nodes that the mixer
                // plays, or new states would be connected to nodes that are no longer in use.
                EXPECT_EQ(output.motionSetNodes[l.m_StateMachineMotionSetIndex], playable->GetLayerPlayable(layer)) << at;
            }
            // The first index past the end must answer as missing, also when the controller before
            // had more layers.
            EXPECT_EQ(playable->GetLayerMixerInput(layers), -1);
            EXPECT_FALSE(playable->IsLayerAdditive(layers));
        }
        fresh->ReleaseEvaluation();
        fresh->DestroyGraph(nodes);
        EXPECT_EQ(nodes.live, 0) << "controller " << c;
        if (HasFailure())
            break;
    }
    // The rebinds grew and shrank the layer count.
    EXPECT_NE(std::adjacent_find(layerCounts.begin(), layerCounts.end(), std::less<int>()), layerCounts.end());
    EXPECT_NE(std::adjacent_find(layerCounts.begin(), layerCounts.end(), std::greater<int>()), layerCounts.end());
    for (AnimatorControllerPlayable& playable : rebound)
    {
        playable.ReleaseEvaluation();
        playable.SetAnimatorController(nullptr);
    }
    for (AnimatorController* controller : controllers)
        DestroySingleObject(controller);
    // Destroyed while the shared set-up, whose allocator and layout it was made with, still
    // exists.
    director::DestroyAnimationNodeOutput(outputs[2], twin.allocator);
}

namespace
{
// The lines of the playable that its frame list fetches ahead. Of the lines
// wholly inside the object (the end ones may hold a neighbouring node, which
// the list may fetch for itself), they must be exactly the ones before the
// list's entries, where the fields a frame reads are: the entries, which the
// fetch reads in order, and the bind-time state after them are left out.
void ExpectFrameFetchesLeadingLines(const AnimatorControllerPlayable& playable, const std::string& where)
{
    const director::MemoryLines& list = playable.GetFrameMemory();
    ASSERT_GT(list.count, 0) << where;
    const uintptr_t first = (uintptr_t(&playable) + 63) / 64;
    const uintptr_t last = (uintptr_t(&playable) + sizeof(playable)) / 64 - 1;
    std::vector<uintptr_t> fetched;
    // An entry is a difference from the list's base, and the sum is a line number and not an
    // address. Entries for other records fall outside the two bounds and are passed over.
    for (int i = 0; i < list.count; ++i)
        if (const uintptr_t line = uintptr_t(list.base + list.deltas[i]); line >= first && line <= last)
            fetched.push_back(line);
    std::vector<uintptr_t> leading;
    // Runs up to the line that holds the last byte before the entries. The entries lie in the
    // playable itself, which makes their address the border between the fields that are fetched
    // and those left out.
    for (uintptr_t line = first; line <= (uintptr_t(list.deltas) - 1) / 64; ++line)
        leading.push_back(line);
    // Order and number count too: a line fetched twice or out of order fails, not just a missing
    // one.
    EXPECT_EQ(fetched, leading) << where;
    // Something must remain behind the leading part, or the check could not tell a fetch of the
    // leading lines from a fetch of the whole object.
    EXPECT_LT(leading.back(), last) << where;
}
} // namespace

// A playable rebound through random controllers and playables made for each
// controller alone (and destroyed by a graph walk) play alike bit for bit,
// and each frame fetches ahead only the playable's leading lines.
TEST_F(ControllerPlayableTest, FramesFetchOnlyThePlayablesLeadingLinesThroughRebinds)
{
    TwinEvaluation twin(&NewClip, 0.5f, 0.75f);
    AnimatorControllerPlayable rebound;
    CountingNodeAllocator nodes;
    std::vector<AnimatorController*> controllers;
    for (UInt32 seed = 1; seed <= 10; ++seed)
    {
        // Bound to the long-lived playable first and then to one made for this round, so the two
        // differ only in what went before.
        AnimatorController* controller = controllers.emplace_back(LoadRandomController(seed, twin.ids));
        rebound.SetAnimatorController(controller);
        auto* fresh = director::AnimationPlayable::Create<AnimatorControllerPlayable>(nodes);
        fresh->SetAnimatorController(controller);
        AnimatorControllerPlayable* playables[2] = {&rebound, fresh};
        const ControllerConstant& constant = *controller->GetControllerConstant();
        const StateMachineConstant& machine = *constant.m_StateMachineArray[constant.m_LayerArray[0]->m_StateMachineIndex];
        std::mt19937 random(seed * 13 + 1);
        for (int frame = 0; frame < 60; ++frame)
        {
            const TwinEvaluation::RandomFrame f = TwinEvaluation::NextFrame(random, machine);
            const std::string where = "seed " + std::to_string(seed) + " frame " + std::to_string(frame);
            for (int p = 0; p < 2; ++p)
            {
                AnimatorControllerPlayable& playable = *playables[p];
                twin.Play(playable, f, frame, *twin.outputs[p],
                          [&] { playable.Evaluate(twin.context, director::AnimationEvaluationInput{}, *twin.outputs[p]); });
                // Checked after every frame and for both playables, since the list may be built
                // again when a step reconnects motions or a binding changes the records.
                ExpectFrameFetchesLeadingLines(playable, where + " playable " + std::to_string(p));
            }
            ASSERT_TRUE(TwinEvaluation::Same(*twin.outputs[0], *twin.outputs[1])) << where;
        }
        fresh->ReleaseEvaluation();
        // Frees the playable together with its layers, and the count of 0 is checked in each
        // round, so that a leak is pinned to its seed.
        fresh->DestroyGraph(nodes);
        EXPECT_EQ(nodes.live, 0) << "seed " << seed;
        if (HasFailure())
            break;
    }
    // The playable is still bound to the last controller, so it releases and unbinds before the
    // whole list is destroyed.
    rebound.ReleaseEvaluation();
    rebound.SetAnimatorController(nullptr);
    for (AnimatorController* controller : controllers)
        DestroySingleObject(controller);
}
