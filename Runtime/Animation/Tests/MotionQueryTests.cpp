/*
 * Checks what an animation clip reports about itself and whom it tells when it changes. The first
 * fixture fills clips by hand, or by writing a stored description to bytes and reading it back,
 * then compares range, speeds, binding counts, fired events and smoothed rotation keys with worked
 * values. The second fixture links users and legacy states to a clip and records what reaches them
 * on a change and on destruction. Plain function callbacks write to static vectors, which tests or
 * TearDown clear so that nothing carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/UserList.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// Keeps the event's time and the two pointers handed to the firing call, so a test can check both
// which events fired and that the pointers came through unchanged.
struct FiredEvent
{
    float time;
    Object* target;
    void* state;
};
std::vector<FiredEvent> s_Fired;

void RecordEvent(AnimationEvent& event, Object* target, void* state, void*) { s_Fired.push_back({event.time, target, state}); }

// A clip woken from code, holding a muscle clip built from a description.
struct MuscleClipOwner
{
    // Goes through the serialised form: the description is written as a clip file and the bytes of
    // its first object are read into the existing clip. Callers add curves and events by hand
    // after this call, not before, since the read fills the clip from the description.
    static void Give(AnimationClip& clip, const FixtureMuscleClip& description, std::vector<GenericBinding> bindings = {})
    {
        StoredAnimationClip stored;
        stored.muscle = description;
        // Comes back as the size in the clip's stats.
        stored.muscleClipSize = 1024;
        stored.bindings.genericBindings.assign(bindings.begin(), bindings.end());
        SerializedFileDescription file = MakeAnimationClipFile(stored, false, false);
        ReadFromBytes(clip, file.objects[0].data);
    }
};

// Leaves the path at its default, so bindings made here differ only in class, attribute, custom
// type and the object-curve flag.
GenericBinding Binding(UInt16 classID, UInt32 attribute, UInt8 customType = 0, UInt8 pptr = 0)
{
    GenericBinding b;
    b.classID = classID;
    b.attribute = attribute;
    b.customType = customType;
    b.isPPtrCurve = pptr;
    return b;
}
} // namespace

class MotionQueryTest : public AnimationClipTest
{
protected:
    void TearDown() override
    {
        s_Fired.clear();
        AnimationClipTest::TearDown();
    }
};

TEST_F(MotionQueryTest, RangeAndLengthFromCurvesEventsOrTheMuscleClip)
{
    struct Case
    {
        const char* name;
        void (*fill)(AnimationClip&);
        bool legacy;
        std::pair<float, float> range;
        // For a legacy clip this is the end of the range, not its span: keys from 0.5 to 2 give 2,
        // not 1.5.
        float length;
    };
    const Case cases[] = {
        {"nothing", [](AnimationClip&) {}, true, {0.0f, 1.0f}, 1.0f},
        {"position keys 0.5 to 2",
         [](AnimationClip& c) {
             c.GetPositionCurves().push_back({"a", {}});
             c.GetPositionCurves()[0].curve.AddKey(KeyframeTpl<Vector3f>(0.5f, Vector3f(0, 0, 0)));
             c.GetPositionCurves()[0].curve.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(0, 0, 0)));
         },
         true,
         {0.5f, 2.0f},
         2.0f},
        {"object curve at 10 fps",
         [](AnimationClip& c) {
             c.SetSampleRate(10);
             // The last object key is held for one sample, so at 10 samples a second a key at 2
             // ends at 2.1.
             c.GetPPtrCurves().push_back(MakePPtrCurve("", "m_Sprite", {0, 2}));
         },
         true,
         {0.0f, 2.1f},
         2.1f},
        {"events and a keyless curve",
         [](AnimationClip& c) {
             c.GetFloatCurves().push_back(MakeFloatCurve("", "x", 114, {}));
             // The curve without keys adds nothing, so the events alone set the range, and its
             // start may be negative.
             c.GetEvents() = {MakeEvent(-0.5f, "a"), MakeEvent(3.0f, "b")};
         },
         true,
         {-0.5f, 3.0f},
         3.0f},
        {"rotation and float widen each other",
         [](AnimationClip& c) {
             c.GetRotationCurves().push_back(MakeRotationCurve("r", {{0.25f, Quaternionf()}, {1.0f, Quaternionf()}}));
             // The range is the union of the two curves: the start 0.1 comes from the float curve
             // and the end 1.0 from the rotation.
             c.GetFloatCurves().push_back(MakeFloatCurve("", "x", 114, {{0.1f, 0}, {0.5f, 1}}));
         },
         true,
         {0.1f, 1.0f},
         1.0f},
        {"non-legacy takes the muscle clip",
         [](AnimationClip& c) {
             FixtureMuscleClip m;
             m.startTime = 0.25f;
             m.stopTime = 1.25f;
             MuscleClipOwner::Give(c, m);
             // Separates the two answers: the range comes from this event alone, while the length
             // is the muscle clip's 1.25 - 0.25 = 1.
             c.GetEvents() = {MakeEvent(5.0f, "late")};
         },
         false,
         {5.0f, 5.0f},
         1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip();
        c.fill(*clip);
        clip->SetLegacy(c.legacy);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FLOAT_EQ(clip->GetRange().first, c.range.first);
        EXPECT_FLOAT_EQ(clip->GetRange().second, c.range.second);
        EXPECT_FLOAT_EQ(clip->GetLength(), c.length);
        DestroySingleObject(clip);
    }

    // The range stays cached until the clip is marked modified.
    AnimationClip* clip = NewClip();
    // This first query fills the cache with the default range of an empty clip.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
    clip->GetEvents() = {MakeEvent(4.0f, "x")};
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 1.0f));
    clip->ClipWasModified();
    // The default (0, 1) is for a clip with nothing in it; a single event gives a range of zero
    // width at its own time.
    EXPECT_EQ(clip->GetCachedRange(), std::make_pair(4.0f, 4.0f));
    DestroySingleObject(clip);
}

TEST_F(MotionQueryTest, SpeedsLoopingAndDuration)
{
    // Without a muscle clip every speed and the duration are zero, and both flags are false.
    AnimationClip* bare = NewClip();
    EXPECT_EQ(bare->GetAverageDuration(), 0.0f);
    EXPECT_EQ(bare->GetAverageAngularSpeed(), 0.0f);
    EXPECT_EQ(bare->GetAverageSpeed(), Vector3f(0, 0, 0));
    EXPECT_EQ(bare->GetApparentSpeed(), 0.0f);
    EXPECT_FALSE(bare->IsLooping());
    EXPECT_FALSE(bare->IsHumanMotion());

    AnimationClip* clip = NewClip();
    FixtureMuscleClip m;
    // The fourth component must be ignored. The apparent speed of 10 equals the length of (3, 0,
    // 4), which is 5, times the angular speed 2; counting the 9 would give more than 20.
    m.averageSpeed = math::float4(3, 0, 4, 9);
    m.averageAngularSpeed = 2;
    m.startTime = 0.25f;
    m.stopTime = 1.25f;
    m.loopTime = true;
    MuscleClipOwner::Give(*clip, m);
    EXPECT_FLOAT_EQ(clip->GetApparentSpeed(), 10.0f);
    EXPECT_EQ(clip->GetAverageSpeed(), Vector3f(3, 0, 4));
    EXPECT_EQ(clip->GetAverageAngularSpeed(), 2.0f);
    EXPECT_EQ(clip->GetAverageDuration(), 1.0f);
    EXPECT_TRUE(clip->IsLooping());
    DestroySingleObject(bare);
    DestroySingleObject(clip);
}

TEST_F(MotionQueryTest, HumanMotionFromAnimatorCurvesOrBindings)
{
    struct Case
    {
        const char* attribute;
        int classID;
        bool withBinding;
        bool expected;
    };
    // A muscle or limb goal name counts only on class 95: the same "Spine Front-Back" on 114 does
    // not. Root and motion curves do not count even on 95. In the last case the float curve is no
    // help, and the answer comes from the binding alone.
    const Case cases[] = {{"Spine Front-Back", 95, false, true},    {"LeftFootT.x", 95, false, true},
                          {"RightShoulderTDOF.z", 95, false, true}, {"RootT.x", 95, false, false},
                          {"MotionQ.w", 95, false, false},          {"NotAValue", 95, false, false},
                          {"Spine Front-Back", 114, false, false},  {"x", 114, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        AnimationClip* clip = NewClip();
        if (c.withBinding)
            MuscleClipOwner::Give(*clip, FixtureMuscleClip(), {Binding(95, 7)});
        clip->GetFloatCurves().push_back(MakeFloatCurve("", c.attribute, c.classID, {{0, 0}}));
        EXPECT_EQ(clip->IsHumanMotion(), c.expected);
        DestroySingleObject(clip);
    }
}

TEST_F(MotionQueryTest, StatsCountBindingsAndCurveStores)
{
    AnimationClip* clip = NewClip();
    FixtureMuscleClip m;
    m.streamedCurveCount = 4;
    // Holds one frame at infinity and no keys, so the four streamed curves can only be counted
    // from streamedCurveCount.
    m.streamedWords = MakeStreamedWords({{kInf, {}}});
    m.denseFrameCount = 1;
    m.denseCurveCount = 3;
    // One frame of three curves needs exactly three samples.
    m.denseSamples = {1, 2, 3};
    m.constants = {1, 2, 3, 4, 5};
    MuscleClipOwner::Give(*clip, m,
                          {Binding(4, 1), Binding(4, 2), Binding(4, 3), Binding(4, 9), Binding(95, 5, 8), Binding(95, 6),
                           Binding(212, 1, 0, 1), Binding(114, 3)});
    const AnimationClipStats s = clip->GetStats();
    EXPECT_EQ(s.size, 1024);
    EXPECT_EQ(s.positionCurves, 1);
    EXPECT_EQ(s.rotationCurves, 1);
    EXPECT_EQ(s.scaleCurves, 1);
    EXPECT_EQ(s.muscleCurves, 1);
    EXPECT_EQ(s.genericCurves, 2);
    EXPECT_EQ(s.pptrCurves, 1);
    // A position or scale binding counts as three curves and a rotation as four, the rest as one
    // each, 14 in all. The stores are counted apart from this: 4 + 3 + 5 = 12.
    EXPECT_EQ(s.totalCurves, 3 + 4 + 3 + 1 + 2 + 1);
    EXPECT_EQ(s.streamedCurves, 4);
    EXPECT_EQ(s.denseCurves, 3);
    EXPECT_EQ(s.constantCurves, 5);

    clip->ClearMuscleClip();
    const AnimationClipStats empty = clip->GetStats();
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.totalCurves, 0);
    // Clearing the muscle clip also drops the bindings, which is why the total falls to zero with
    // the size.
    EXPECT_TRUE(clip->GetBindingConstant().genericBindings.empty());
    DestroySingleObject(clip);
}

TEST_F(MotionQueryTest, FireAnimationEventsOverAnInterval)
{
    struct Case
    {
        float from, to;
        bool backwards;
        std::vector<float> fired;
    };
    // Going forward, an event at the start is left out and one at the end fires: 0.1 to 0.2 fires
    // only 0.2. When the end lies before the start the interval wraps, and then the end is left
    // out too: 0.5 to 0.2 fires 0.8, then 0.1. Backwards mirrors this, with the events in falling
    // order: 0.5 to 0.1 fires 0.2 and 0.1, and 0.2 to 0.5 wraps to fire 0.1, then 0.8.
    const Case cases[] = {
        {0.1f, 0.2f, false, {0.2f}},
        {0.5f, 0.2f, false, {0.8f, 0.1f}},
        {0.2f, 0.5f, false, {0.5f}},
        {0.25f, 0.45f, false, {}},
        {0.0f, 1.0f, false, {0.1f, 0.2f, 0.5f, 0.8f}},
        {0.5f, 0.5f, false, {}},
        {0.8f, 0.15f, true, {0.5f, 0.2f}},
        {0.5f, 0.1f, true, {0.2f, 0.1f}},
        {0.2f, 0.5f, true, {0.1f, 0.8f}},
    };
    AnimationClip* clip = NewClip();
    clip->GetEvents() = {MakeEvent(0.1f, "a"), MakeEvent(0.2f, "b"), MakeEvent(0.5f, "c"), MakeEvent(0.8f, "d")};
    int state = 0;
    // Must come before the firing function is set, as it checks the case without one.
    clip->FireAnimationEvents(0.0f, 1.0f, clip, &state, nullptr, false);
    EXPECT_TRUE(s_Fired.empty()) << "nothing fires without a firing function";
    AnimationClip::SetFireAnimationEventFunction(&RecordEvent);
    for (const Case& c : cases)
    {
        s_Fired.clear();
        clip->FireAnimationEvents(c.from, c.to, clip, &state, nullptr, c.backwards);
        std::vector<float> times;
        for (const FiredEvent& e : s_Fired)
        {
            times.push_back(e.time);
            // The target and the state are compared by address; the state is only a marker that
            // the clip passes on.
            EXPECT_EQ(e.target, clip);
            EXPECT_EQ(e.state, &state);
        }
        EXPECT_EQ(times, c.fired) << c.from << " -> " << c.to << (c.backwards ? " backwards" : "");
    }
    DestroySingleObject(clip);
}

TEST_F(MotionQueryTest, EnsureQuaternionContinuityFlipsSignsAndSmooths)
{
    int calls = 0;
    // The callback is a plain function pointer, so its lambda cannot capture. A static pointer
    // gives it access to the local counter.
    static int* s_Calls;
    s_Calls = &calls;
    SetClipModifiedCallback([](AnimationClip* clip, ListElementRoot&) {
        // The callback also runs with a null clip when a clip is destroyed; only changes are
        // counted.
        if (clip != nullptr)
            ++*s_Calls;
    });
    AnimationClip* clip = NewClip();
    // Drops any calls made while the clip was created.
    calls = 0;
    const Quaternionf a(0, 0, 0, 1), b(0, -0.2f, 0, -0.98f), c(0, 0.4f, 0, 0.9165f), d(0, -0.6f, 0, -0.8f);
    clip->GetRotationCurves().push_back(MakeRotationCurve("r", {{0, a}, {1, b}, {2, c}, {3, d}}));
    // Fills the cached range, which is compared again after the smoothing: signs and slopes change
    // but key times do not.
    const std::pair<float, float> before = clip->GetRange();
    clip->EnsureQuaternionContinuity();
    const AnimationCurveQuat& curve = clip->GetRotationCurves()[0].curve;
    for (int i = 1; i < curve.GetKeyCount(); ++i)
        EXPECT_GE(Dot(curve.GetKey(i - 1).value, curve.GetKey(i).value), 0.0f) << i;
    // The first key is compared with the last: a flips, b stays, c flips, d stays.
    EXPECT_EQ(curve.GetKey(0).value.w, -1.0f);
    EXPECT_EQ(curve.GetKey(1).value.w, -0.98f);
    EXPECT_EQ(curve.GetKey(2).value.y, -0.4f);
    EXPECT_EQ(curve.GetKey(3).value.y, -0.6f);
    // Interior slope: the mean of the neighbouring differences.
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope.y, 0.5f * (-0.4f + 0.2f) + 0.5f * (-0.2f - 0.0f));
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope.y, curve.GetKey(1).outSlope.y);
    EXPECT_FLOAT_EQ(curve.GetKey(0).inSlope.y, -0.2f);
    EXPECT_FLOAT_EQ(curve.GetKey(3).outSlope.y, -0.6f + 0.4f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clip->GetCachedRange(), before);

    // Two opposite keys: the first turns towards the last.
    clip->GetRotationCurves()[0] = MakeRotationCurve("r", {{0, Quaternionf(0, 0, 0, -1)}, {1, Quaternionf(0, 0, 0, 1)}});
    clip->EnsureQuaternionContinuity();
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(0).value.w, 1.0f);
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKey(1).value.w, 1.0f);

    // Keys at one time give flat slopes instead of dividing by zero.
    clip->GetRotationCurves()[0] = MakeRotationCurve("r", {{0.5f, Quaternionf(0, 0, 0, 1)}});
    // The gap is tiny but still representable as a float, so both keys are kept and the smoothing
    // meets a time step close to zero.
    clip->GetRotationCurves()[0].curve.AddKey(KeyframeTpl<Quaternionf>(0.5f + 1e-6f, Quaternionf(0, 1, 0, 0)));
    ASSERT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 2);
    // A slope that is not zero beforehand shows that the smoothing writes zero rather than leaving
    // the key alone.
    clip->GetRotationCurves()[0].curve.GetKey(0).outSlope = Quaternionf(1, 1, 1, 1);
    clip->EnsureQuaternionContinuity();
    for (int i = 0; i < clip->GetRotationCurves()[0].curve.GetKeyCount(); ++i)
    {
        const auto& key = clip->GetRotationCurves()[0].curve.GetKey(i);
        EXPECT_EQ(key.inSlope, Quaternionf(0, 0, 0, 0)) << i;
        EXPECT_EQ(key.outSlope, Quaternionf(0, 0, 0, 0)) << i;
    }
    DestroySingleObject(clip);
}

TEST_F(MotionQueryTest, ConvertingReadAppendsBindingsFromTheValueBinding)
{
    StoredAnimationClip stored;
    // One constant for each of the twelve value entries below.
    stored.muscle.constants = std::vector<float>(12, 0.0f);
    const UInt32 position = ComputeCRC32("PositionX"), rotation = ComputeCRC32("QuaternionX"), scale = ComputeCRC32("ScaleX");
    // Position and scale take three entries and a rotation four, but only the first of each group
    // carries the name's hash; the others have 0. Each group must become one binding.
    stored.muscle.bindingValues = {{11, position, 4, 0}, {11, 0, 4, 0}, {11, 0, 4, 0},     {22, rotation, 5, 0},
                                   {22, 0, 5, 0},        {22, 0, 5, 0}, {22, 0, 5, 0},     {33, scale, 6, 0},
                                   {33, 0, 6, 0},        {33, 0, 6, 0}, {44, 12345, 1, 0}, {55, position, 4, 0}};
    // A binding already stored must stay in front of the appended ones.
    stored.bindings.genericBindings.push_back(Binding(114, 99));
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "converting" : "streamed");
        // An older stored layout is what sends a file through the converting read.
        stored.version = typeTrees ? 5 : 6;
        stored.animationType = 2;
        AnimationClip* clip = LoadClip(stored, false, typeTrees);
        ASSERT_NE(clip, nullptr);
        const auto& bindings = clip->GetBindingConstant().genericBindings;
        if (!typeTrees)
        {
            EXPECT_EQ(bindings.size(), 1u) << "only the converting read appends";
            continue;
        }
        struct Expected
        {
            UInt32 path, attribute;
            UInt16 classID;
        };
        // The stored binding comes first, then one per group with attribute 1, 2 or 3 on class 4.
        // The entry with the unknown hash moves its first number, 44, into the attribute on class
        // 95 with path 0. The last position has no followers and still gives a binding.
        const Expected expected[] = {{0, 99, 114}, {11, 1, 4}, {22, 2, 4}, {33, 3, 4}, {0, 44, 95}, {55, 1, 4}};
        ASSERT_EQ(bindings.size(), std::size(expected));
        for (size_t i = 0; i < bindings.size(); ++i)
        {
            EXPECT_EQ(bindings[i].path, expected[i].path) << i;
            EXPECT_EQ(bindings[i].attribute, expected[i].attribute) << i;
            EXPECT_EQ(bindings[i].classID, expected[i].classID) << i;
            EXPECT_EQ(bindings[i].isPPtrCurve, 0) << i;
        }
    }
}

namespace
{
// Users of class MeshFilter record the motion messages they receive.
void RecordMotionMessage(Object* receiver, int, MessageData&) { g_Journal.push_back("message " + LabelOf(*receiver)); }

// Stands in for a legacy animation state: the base class links it into the clip's list, and the
// pointer is what the callback must clear.
struct TestState : ListElement
{
    AnimationClip* clip = nullptr;
};
std::vector<std::string> s_Callback;
} // namespace

class MotionUserTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_AnimationClip});
    }
    void TearDown() override
    {
        // The callback may reach a test's local variables through a static pointer, so it is
        // removed before any later clip can call it.
        SetClipModifiedCallback(nullptr);
        s_Callback.clear();
        SceneTest::TearDown();
    }
    void RegisterMessageHandlers() override
    {
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidModifyMotion, &RecordMotionMessage, 0);
        // Both messages write the same text, so the journal shows how many arrived but not which
        // kind.
        GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kDidDeleteMotion, &RecordMotionMessage, 0);
    }
    static AnimationClip* NewClip()
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        // The first renaming step relies on this name to be a change to the same name.
        clip->SetName("Run");
        return clip;
    }
};

TEST_F(MotionUserTest, ChangesReachUsersAndRenamingToTheSameNameDoesNot)
{
    AnimationClip* clip = NewClip();
    Component* user = Add(*NewGameObject("go"), CLASS_ID(MeshFilter), "user");
    UserList users(user);
    clip->AddObjectUser(users);
    EXPECT_EQ(clip->GetUserList().GetSize(), 1u);
    struct Step
    {
        const char* name;
        void (*act)(AnimationClip&);
        size_t messages;
    };
    // The steps share one clip and run in order, each starting from the name the last one left.
    // Shortening "Runs" to "Run" must count as a change although one name begins the other.
    // Smoothing sends users nothing, although it does run the modified callback.
    const Step steps[] = {
        {"same name", [](AnimationClip& c) { c.SetName("Run"); }, 0},
        {"other name", [](AnimationClip& c) { c.SetName("Runs"); }, 1},
        {"one letter shorter", [](AnimationClip& c) { c.SetName("Run"); }, 1},
        {"awake", [](AnimationClip& c) { c.AwakeFromLoad(kDefaultAwakeFromLoad); }, 1},
        {"modified", [](AnimationClip& c) { c.ClipWasModified(); }, 1},
        {"continuity", [](AnimationClip& c) { c.EnsureQuaternionContinuity(); }, 0},
        {"setters",
         [](AnimationClip& c) {
             c.SetSampleRate(24);
             c.SetLegacy(true);
         },
         0},
    };
    for (const Step& s : steps)
    {
        g_Journal.clear();
        s.act(*clip);
        EXPECT_EQ(g_Journal.size(), s.messages) << s.name;
    }
    g_Journal.clear();
    // The user is told once and its list is emptied, so no link to the dead clip remains.
    DestroySingleObject(clip);
    EXPECT_EQ(g_Journal, std::vector<std::string>{"message user"}) << "OnDidDeleteMotion";
    EXPECT_EQ(users.GetSize(), 0u);
}

TEST_F(MotionUserTest, DestroyingAClipDetachesItsLegacyStatesFirst)
{
    static std::vector<TestState>* s_States;
    // The list links the elements by address, so the vector is given its final size here and must
    // not grow while they are linked.
    std::vector<TestState> states(3);
    s_States = &states;
    AnimationClip* clip = NewClip();
    for (TestState& state : states)
    {
        state.clip = clip;
        clip->GetAnimationStateList().push_back(state);
    }
    SetClipModifiedCallback([](AnimationClip* changed, ListElementRoot& list) {
        int linked = 0;
        for (ListElement* e = list.begin(); e != list.end(); e = e->GetNext())
            ++linked;
        // Writes whether a clip was passed and how many states are still linked at that moment,
        // which is how the test sees the order of events.
        s_Callback.push_back(std::string(changed ? "clip " : "none ") + std::to_string(linked));
        // A null clip means it is being destroyed, so the states' owner has to drop its pointers
        // now.
        if (changed == nullptr)
            for (TestState& state : *s_States)
                state.clip = nullptr;
    });
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    DestroySingleObject(clip);
    // Waking reports the clip itself; destruction reports null while all three states are still
    // linked. They leave the list only after the callback, as the checks below show.
    EXPECT_EQ(s_Callback, (std::vector<std::string>{"clip 3", "none 3"}));
    for (TestState& state : states)
    {
        EXPECT_EQ(state.clip, nullptr);
        EXPECT_FALSE(state.IsInList());
    }
}
