// The override controller: its stored forms, the effective clips and the
// clip lookups by name, the base controller of a chain, the binding set and
// the notices it passes on to its dependents.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorOverrideController.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace overridecontrollertests
{
// Each test builds clips and controllers by hand, drives an override controller through its calls,
// and compares instance IDs, pointers and a count of notices. SetUp makes CountNotice the
// MeshFilter handler for kDidModifyAnimatorController, and Listen puts such a component among a
// controller's dependents, so g_Notices rises by one for every notice that gets through. The count
// is global, so it is reset in SetUp and again before the steps that measure it. The tests destroy
// what they produce, and most of the checks depend on the order of the calls before them.
int g_Notices = 0;
void CountNotice(Object*, int, MessageData&) { ++g_Notices; }

// Wraps a live object in the shape the read, write and type tree helpers take: a type name and a
// Transfer. It holds a reference, so reading fills the object itself and the object must outlive
// the wrapper. The name comes from T, while the fields come from the object's virtual transfer.
template<class T>
struct ObjectRoot
{
    T& object;
    static const char* GetTypeString() { return T::GetClassStringStatic(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        object.VirtualRedirectTransfer(transfer);
    }
};

class AnimatorOverrideControllerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        g_Journal.clear();
        g_Labels.clear();
        // The notice handler is registered for MeshFilter, the class Listen adds as its user.
        // Changing the class in one place without the other leaves g_Notices at 0.
        StartScene(
            {&RegisterSceneClasses, &RegisterClass_RectTransform,
             [] { RegisterSceneTestClassCallbacks(std::make_index_sequence<std::size(kSceneTestClasses)>()); },
             &RegisterClass_AnimationClip, &RegisterClass_RuntimeAnimatorController, &RegisterClass_AnimatorController,
             &RegisterClass_AnimatorOverrideController},
            {nullptr, [] { GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyAnimatorController, &CountNotice, 0); }});
        // Reset last, so that nothing sent while the scene starts is counted.
        g_Notices = 0;
    }
    void TearDown() override
    {
        // Each UserList was built around a component of the scene, so the lists go before the
        // scene is torn down.
        lists.clear();
        SceneTest::TearDown();
    }

    // The name is the key that SetClipByName and GetClipByName match, so the clips within a test
    // need different names. The caller ends the clip with DestroySingleObject.
    static AnimationClip* NewClip(const char* name)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName(name);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    // Comes back awake with no controller and no pairs. A test that reads stored data into it has
    // to wake it a second time.
    static AnimatorOverrideController* NewOverride()
    {
        auto* o = static_cast<AnimatorOverrideController*>(
            Object::Produce(CLASS_ID(AnimatorOverrideController), 0, kMemBaseObject, kObjectCreationLocked));
        o->AwakeFromLoad(kDefaultAwakeFromLoad);
        return o;
    }
    // The locomotion controller over clips (its first slots), loaded and woken.
    AnimatorController* NewBase(const std::vector<int>& clips)
    {
        // Slots beyond the given clips hold ID 0: three clips still give sixteen slots, with 0
        // from index 3 on.
        StoredAnimatorController stored = MakeFixtureStoredController(storage, clips);
        SerializeByteArray bytes;
        WriteToBytes(stored, bytes);
        auto* controller =
            static_cast<AnimatorController*>(Object::Produce(CLASS_ID(AnimatorController), 0, kMemBaseObject, kObjectCreationLocked));
        // The bytes are read into the produced controller before it wakes, so waking already sees
        // the clips and the state machine.
        ObjectRoot<AnimatorController> root{*controller};
        ReadFromBytes(root, bytes);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return controller;
    }
    // A MeshFilter whose user list hears the controller's notices.
    void Listen(RuntimeAnimatorController& controller)
    {
        Component* user = Add<Component>(*NewGameObject("listener"), CLASS_ID(MeshFilter), "listener");
        lists.emplace_back(new UserList(user));
        controller.GetDependents().AddUser(*lists.back());
    }

    ChainedBlobAllocator storage;
    // Held by pointer because AddUser is given a reference to the list: when the vector grows, the
    // UserLists themselves must not move.
    std::vector<std::unique_ptr<UserList>> lists;
};

// Takes the IDs from the references without resolving them, so an empty slot shows as 0 and each
// clip keeps its slot index.
std::vector<int> IDs(const AnimationClipVector& clips)
{
    std::vector<int> ids;
    for (const PPtr<AnimationClip>& clip : clips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

TEST_F(AnimatorOverrideControllerTest, StoredOverrideControllersReadBackInEveryForm)
{
    AnimationClip* idle = NewClip("Idle");
    AnimationClip* sprint = NewClip("Sprint");
    AnimatorController* base = NewBase({idle->GetInstanceID()});
    StoredAnimatorOverrideController stored;
    stored.controller = PPtr<RuntimeAnimatorController>(base->GetInstanceID());
    // The second pair has no original clip. Reading must keep it rather than drop it, which the
    // size of 2 and the 0 at index 1 check below.
    stored.clips = {{PPtr<AnimationClip>(idle->GetInstanceID()), PPtr<AnimationClip>(sprint->GetInstanceID())},
                    {PPtr<AnimationClip>(0), PPtr<AnimationClip>(idle->GetInstanceID())}};
    std::vector<AnimatorControllerStream> streams = MakeAnimatorOverrideControllerStreams(stored);
    ASSERT_EQ(streams.size(), 4u);
    for (AnimatorControllerStream& s : streams)
    {
        SCOPED_TRACE(s.name);
        AnimatorOverrideController* o = NewOverride();
        ObjectRoot<AnimatorOverrideController> root{*o};
        // A stream with a type tree is read by way of that tree. One without it is raw bytes, so
        // the reader has to be told whether the byte order is swapped.
        if (s.withTypeTree)
            SafeReadFixture(root, s.fixture);
        else
            ReadFromBytes(root, s.fixture.data, s.swapped);
        EXPECT_STREQ(o->GetName(), "Override");
        EXPECT_EQ(o->GetControllerReference().GetInstanceID(), base->GetInstanceID());
        ASSERT_EQ(o->GetOverrides().size(), 2u);
        EXPECT_EQ(o->GetOverrides()[0].m_OverrideClip.GetInstanceID(), sprint->GetInstanceID());
        EXPECT_EQ(o->GetOverrides()[1].m_OriginalClip.GetInstanceID(), 0);
        // Compares addresses: the call hands out the stored list itself, not a copy.
        EXPECT_EQ(o->GetClipOverrides(), &o->GetOverrides());
        if (s.withTypeTree)
        {
            TypeTree tree;
            GenerateTypeTree(root, tree);
            EXPECT_TRUE(TypeTreeEqual(tree, s.fixture.tree));
        }
        // WriteToBytes is not asked to swap, so its output can equal only the streams in unswapped
        // order.
        if (!s.swapped)
        {
            SerializeByteArray again;
            WriteToBytes(root, again);
            EXPECT_EQ(again, s.fixture.data);
        }
        // Waking joins the overridden controller's dependents.
        Listen(*o);
        // The wake sends the first notice. The second starts at the base and reaches the listener
        // only through o, so a count of 2 proves that o joined the base's dependents.
        o->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(g_Notices, 1);
        base->GetDependents().SendMessage(kDidModifyAnimatorController);
        EXPECT_EQ(g_Notices, 2);
        // Destroyed within the pass, so the next message from the base finds only the new
        // controller and the counts stay 1 and 2. The reset follows, so nothing sent by the
        // destruction carries over.
        DestroySingleObject(o);
        g_Notices = 0;
    }
    DestroySingleObject(base);
    DestroySingleObject(sprint);
    DestroySingleObject(idle);
}

TEST_F(AnimatorOverrideControllerTest, OverridesReplaceClipsByNameAndStaleOverridesFallBackToTheOriginal)
{
    AnimationClip* idle = NewClip("Idle");
    AnimationClip* walk = NewClip("Walk");
    AnimationClip* run = NewClip("Run");
    AnimationClip* sprint = NewClip("Sprint");
    AnimationClip* stroll = NewClip("Stroll");
    AnimatorController* base = NewBase({idle->GetInstanceID(), walk->GetInstanceID(), run->GetInstanceID()});
    AnimatorOverrideController* o = NewOverride();
    const int none = 0;
    EXPECT_EQ(o->GetClipByName("Walk", true), none) << "nothing to override yet";
    // With no controller there is no original to match the name, so the call stores no pair.
    o->SetClipByName("Walk", sprint->GetInstanceID());
    EXPECT_TRUE(o->GetOverrides().empty());

    o->SetController(base->GetInstanceID());
    o->SetClipByName("Walk", sprint->GetInstanceID());
    // No clip of the base has this name, so no pair is added. The pairs go from Walk to Sprint,
    // through this call unchanged, to Walk to Stroll, and Run to Sprint then makes two.
    o->SetClipByName("Nothing", stroll->GetInstanceID());
    o->SetClipByName("Walk", stroll->GetInstanceID());
    ASSERT_EQ(o->GetOverrides().size(), 1u) << "a second override of Walk replaces the first";
    o->SetClipByName("Run", sprint->GetInstanceID());
    ASSERT_EQ(o->GetOverrides().size(), 2u);

    // The result follows the base's slots, not the order of the pairs: Idle, Stroll for Walk,
    // Sprint for Run, then empty slots.
    const std::vector<int> effective = IDs(o->GetAnimationClips());
    ASSERT_EQ(effective.size(), 16u);
    EXPECT_EQ(effective[0], idle->GetInstanceID());
    EXPECT_EQ(effective[1], stroll->GetInstanceID());
    EXPECT_EQ(effective[2], sprint->GetInstanceID());
    EXPECT_EQ(effective[3], 0);
    EXPECT_EQ(IDs(base->GetAnimationClips())[1], walk->GetInstanceID()) << "the overridden controller keeps its clips";

    // Copied now because stroll is destroyed further down, and its ID is still compared after the
    // pointer has become invalid.
    const int strollID = stroll->GetInstanceID();
    // With effectiveClip true the lookup gives the clip that would play, with false the stored
    // override; without an override both give the original. Only the first row changes when Stroll
    // is destroyed. "Sprint" finds nothing because names are matched against the originals, and
    // "walk" finds nothing because case counts.
    struct Case
    {
        const char* name;
        bool effectiveClip;
        int before, after;
    } cases[] = {
        {"Walk", true, strollID, walk->GetInstanceID()},
        {"Walk", false, strollID, strollID},
        {"Idle", true, idle->GetInstanceID(), idle->GetInstanceID()},
        {"Idle", false, idle->GetInstanceID(), idle->GetInstanceID()},
        {"Sprint", true, none, none},
        {"walk", false, none, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o->GetClipByName(c.name, c.effectiveClip), c.before) << c.name << " " << c.effectiveClip;

    // A destroyed override: the effective clip is the original again, the
    // stored lists keep the stale reference.
    DestroySingleObject(stroll);
    for (const Case& c : cases)
        EXPECT_EQ(o->GetClipByName(c.name, c.effectiveClip), c.after) << c.name << " " << c.effectiveClip << " after destruction";
    EXPECT_EQ(IDs(o->GetAnimationClips())[1], walk->GetInstanceID());
    EXPECT_EQ(o->GetDependencyClips()[1], strollID);
    EXPECT_EQ(o->GetDependencyClips()[2], sprint->GetInstanceID());
    // The clip table holds effective clips, so slot 1 is Walk again, while the dependency list
    // above still names the destroyed Stroll.
    EXPECT_EQ(o->GetClipTable().entries[1].instanceID, walk->GetInstanceID());
    EXPECT_EQ(o->GetClipTable().entries[2].instanceID, sprint->GetInstanceID());

    DestroySingleObject(o);
    DestroySingleObject(base);
    // Stroll is left out because it has already been destroyed.
    for (AnimationClip* clip : {idle, walk, run, sprint})
        DestroySingleObject(clip);
}

TEST_F(AnimatorOverrideControllerTest, TheStateMachineIsTheBaseControllersThroughAChainAndAChainThatLoopsHasNone)
{
    AnimationClip* idle = NewClip("Idle");
    AnimationClip* sprint = NewClip("Sprint");
    AnimatorController* base = NewBase({idle->GetInstanceID()});
    AnimatorOverrideController* first = NewOverride();
    AnimatorOverrideController* second = NewOverride();
    AnimatorOverrideController* empty = NewOverride();
    // A plain controller is its own base. An override controller without a controller, and null,
    // resolve to null rather than fail.
    EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(base), base);
    EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(empty), nullptr);
    EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(nullptr), nullptr);

    // Builds the chain second, first, base, with the only pair on first.
    first->SetController(base->GetInstanceID());
    first->SetClipByName("Idle", sprint->GetInstanceID());
    second->SetController(first->GetInstanceID());
    EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(first), base);
    EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(second), base);
    // The same pointer, so the chain shares the base's constant and does not copy it.
    EXPECT_EQ(second->GetControllerConstant(), base->GetControllerConstant());
    EXPECT_EQ(second->StringFromID(ComputeCRC32("Base Layer.Walk")), "Base Layer.Walk");
    EXPECT_EQ(second->GetBehaviourDescription().m_StateMachineBehaviourRanges.size(),
              base->GetBehaviourDescription().m_StateMachineBehaviourRanges.size());
    EXPECT_EQ(IDs(second->GetAnimationClips())[0], sprint->GetInstanceID()) << "the overridden override's effective clips";
    // The originals of second are the effective clips of first, so "Sprint" is a name it knows,
    // unlike in the single-level test above.
    EXPECT_EQ(second->GetClipByName("Sprint", true), sprint->GetInstanceID());

    // first -> second -> first: no end, so nothing to play, and no call
    // loops (the notice goes round once).
    Listen(*first);
    g_Notices = 0;
    first->SetController(second->GetInstanceID());
    EXPECT_EQ(g_Notices, 1);
    for (AnimatorOverrideController* o : {first, second})
    {
        EXPECT_EQ(AnimatorOverrideController::ResolveBaseController(o), nullptr);
        EXPECT_EQ(o->GetControllerConstant(), nullptr);
        EXPECT_TRUE(o->GetAnimationClips().empty());
        EXPECT_EQ(o->GetClipTable().count, 0u);
        EXPECT_EQ(o->StringFromID(ComputeCRC32("Base Layer.Walk")), "");
        EXPECT_TRUE(o->GetBehaviours().empty());
        // Even first, which was given an override for Idle, answers 0: without a base there are no
        // originals to match.
        EXPECT_EQ(o->GetClipByName("Idle", true), 0);
    }

    DestroySingleObject(second);
    DestroySingleObject(first);
    DestroySingleObject(empty);
    DestroySingleObject(base);
    DestroySingleObject(sprint);
    DestroySingleObject(idle);
}

TEST_F(AnimatorOverrideControllerTest, ChangesReachTheDependentsAndDropTheBindings)
{
    AnimationClip* idle = NewClip("Idle");
    AnimationClip* sprint = NewClip("Sprint");
    AnimatorController* base = NewBase({idle->GetInstanceID()});
    // All of its slots are empty. It serves only as the controller to switch to.
    AnimatorController* other = NewBase({});
    AnimatorOverrideController* o = NewOverride();
    Listen(*o);

    // Without a controller: no bindings, and asking for them drops the pairs.
    o->SetController(base->GetInstanceID());
    // The controller and the override each send one notice, which makes 2. Taking the controller
    // away makes 3.
    o->SetClipByName("Idle", sprint->GetInstanceID());
    EXPECT_EQ(g_Notices, 2);
    o->SetController(0);
    EXPECT_EQ(g_Notices, 3);
    // Checked before the bindings are asked for: SetController(0) keeps the pair, and it is
    // GetControllerBindings that empties the list, although it reads like a plain getter.
    ASSERT_EQ(o->GetOverrides().size(), 1u);
    EXPECT_EQ(o->GetControllerBindings(), nullptr);
    EXPECT_TRUE(o->GetOverrides().empty());

    // The pair is gone by now, so both the controller and the override have to be set again.
    o->SetController(base->GetInstanceID());
    o->SetClipByName("Idle", sprint->GetInstanceID());
    g_Notices = 0;
    o->SetController(base->GetInstanceID());
    EXPECT_EQ(g_Notices, 0) << "the same controller again changes nothing";

    ControllerBindingSet* bindings = o->GetControllerBindings();
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(o->GetControllerBindings(), bindings) << "built once";
    ASSERT_NE(bindings->m_AnimationSet, nullptr);
    // Counts slots, not clips: one clip is set, yet all sixteen are there.
    EXPECT_EQ(bindings->m_AnimationSet->m_ClipCount, 16u);
    // Read twice to show that asking for the version does not advance it.
    UInt32 version = o->GetControllerConstantVersion();
    EXPECT_EQ(o->GetControllerConstantVersion(), version);

    // Each source of change: the overridden controller, a clip the bindings
    // use, and the controller itself.
    struct Case
    {
        // Order matters: the last case moves o away from base, after which base could no longer
        // reach it. The deletion case only sends the message, so sprint stays alive for the
        // cleanup.
        const char* name;
        void (*change)(AnimatorController& base, AnimationClip& sprint, AnimatorOverrideController& o, AnimatorController& other);
    } cases[] = {
        {"base modified", [](AnimatorController& b, AnimationClip&, AnimatorOverrideController&,
                             AnimatorController&) { b.GetDependents().SendMessage(kDidModifyAnimatorController); }},
        {"override clip modified", [](AnimatorController&, AnimationClip& s, AnimatorOverrideController&,
                                      AnimatorController&) { s.GetUserList().SendMessage(kDidModifyMotion); }},
        {"override clip deleted", [](AnimatorController&, AnimationClip& s, AnimatorOverrideController&,
                                     AnimatorController&) { s.GetUserList().SendMessage(kDidDeleteMotion); }},
        {"controller replaced", [](AnimatorController&, AnimationClip&, AnimatorOverrideController& ov,
                                   AnimatorController& ot) { ov.SetController(ot.GetInstanceID()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Asked for again in each pass, so that every change meets a controller that has its
        // bindings.
        ASSERT_NE(o->GetControllerBindings(), nullptr);
        g_Notices = 0;
        c.change(*base, *sprint, *o, *other);
        EXPECT_EQ(g_Notices, 1);
        EXPECT_NE(o->GetControllerConstantVersion(), version) << "playables of the controller rebind";
        // Carried forward, so each case is compared with the version just before its own change.
        version = o->GetControllerConstantVersion();
    }
    // Left behind, the old controller's notices no longer arrive.
    g_Notices = 0;
    base->GetDependents().SendMessage(kDidModifyAnimatorController);
    EXPECT_EQ(g_Notices, 0);
    // Destroying the overridden controller is a change too.
    DestroySingleObject(other);
    // The count was still 0 from the check above, so this one notice comes from the destruction.
    EXPECT_EQ(g_Notices, 1);
    EXPECT_EQ(o->GetControllerConstant(), nullptr);

    // Here o points at nothing, because other was destroyed while still in use as its controller.
    DestroySingleObject(o);
    DestroySingleObject(base);
    DestroySingleObject(sprint);
    DestroySingleObject(idle);
}
} // namespace overridecontrollertests
