// Clip events of the animator's controller: fired after the evaluation in
// clip order with the animator as target and its state and clip records,
// dropped when events are off, and safe when a method deactivates, rebinds
// or tries to destroy the animator's game object.
#include <cstring>

#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/clip/AnimationClipEditing.h"
#include "Runtime/Animation/clip/AnimationEvent.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"

// A named namespace: the unity build joins the test files.
namespace animatortests::events
{
// One call of RecordEvent. The records are stored by value, so the test can read them after the
// frame that sent them has returned.
struct FiredEvent
{
    std::string name;
    Object* target;
    AnimatorStateInfoRecord stateInfo;
    AnimatorClipInfoRecord clipInfo;
};
std::vector<FiredEvent> g_Fired;
// Takes the records as untyped pointers, so the casts hold only if the sender passes exactly these
// two record types. A null record leaves the zeroed value from the initialiser, which the later
// hash, clip and weight checks would reject.
void RecordEvent(AnimationEvent& event, Object* target, void* stateInfo, void* clipInfo)
{
    FiredEvent fired{event.functionName.c_str(), target, {}, {}};
    if (stateInfo != nullptr)
        fired.stateInfo = *static_cast<AnimatorStateInfoRecord*>(stateInfo);
    if (clipInfo != nullptr)
        fired.clipInfo = *static_cast<AnimatorClipInfoRecord*>(clipInfo);
    g_Fired.push_back(fired);
}

// Extra work for ObserveEvent to run inside the callback; empty means record only. The destruction
// test stores a lambda that captures its locals by reference, so this must be emptied before those
// locals go out of scope.
std::function<void(const AnimationEvent&)> g_Method;
std::vector<std::string> g_Observed;
// Notes the name before running g_Method, so an event is counted even when the method deactivates
// or rebinds the animator that sent it.
void ObserveEvent(const AnimationEvent& event, AnimationState*)
{
    g_Observed.push_back(event.functionName.c_str());
    if (g_Method)
        g_Method(event);
}

class AnimatorEventTest : public AnimatorTest
{
protected:
    // The recorders are globals and outlive a test, so each test starts by emptying them. The
    // observer goes in last, once nothing is left over from an earlier test.
    void SetUp() override
    {
        AnimatorTest::SetUp();
        g_Fired.clear();
        g_Observed.clear();
        g_Method = nullptr;
        SetAnimationEventObserverForTests(&ObserveEvent);
    }
    // The observer and the method are removed before the base class tears down, so an event sent
    // during that teardown reaches neither.
    void TearDown() override
    {
        SetAnimationEventObserverForTests(nullptr);
        g_Method = nullptr;
        AnimatorTest::TearDown();
    }
    // Builds the events in the order given, so callers list them by rising time.
    AnimationClip* ClipWithEvents(const std::vector<std::pair<float, const char*>>& events)
    {
        AnimationClip* clip = NewClip({{0, 1, 2}});
        std::vector<AnimationEvent> list;
        for (const auto& [time, name] : events)
        {
            AnimationEvent event;
            event.time = time;
            event.functionName = name;
            list.push_back(event);
        }
        SetClipEvents(*clip, list.data(), list.size());
        return clip;
    }
    // Clip A ("A1" at 0.25, "A2" at 0.75) and B ("B1" at 0.3) blended
    // half and half by Speed 0.5.
    Animator* PlayEventBlend()
    {
        a = ClipWithEvents({{0.25f, "A1"}, {0.75f, "A2"}});
        b = ClipWithEvents({{0.3f, "B1"}});
        Animator* animator = AddAnimator(*root);
        animator->SetRuntimeAnimatorController(LoadBlendController({a, b}, {0, 1}));
        animator->SetFloatString("Speed", 0.5f);
        return animator;
    }
    AnimationClip* a = nullptr;
    AnimationClip* b = nullptr;
};

TEST_F(AnimatorEventTest, EventsFireInTimeOrderWithTheAnimatorAndItsStateAndClipRecords)
{
    Animator* animator = PlayEventBlend();
    AnimationClip::SetFireAnimationEventFunction(&RecordEvent);
    std::vector<std::pair<int, std::string>> order;
    for (int frame = 1; frame <= 4; ++frame)
    {
        // Events from g_Fired[before] onwards belong to this frame; pairing them with the frame
        // number checks when they fired as well as their order.
        const size_t before = g_Fired.size();
        Frame(0.2f);
        for (size_t i = before; i < g_Fired.size(); ++i)
            order.emplace_back(frame, g_Fired[i].name);
    }
    // Frame n covers 0.2(n-1) to 0.2n. Frame 2 runs from 0.2 to 0.4 and passes 0.25 and 0.3; frame
    // 4 runs from 0.6 to 0.8 and passes 0.75. Frames 1 and 3 pass nothing.
    const std::vector<std::pair<int, std::string>> expected = {{2, "A1"}, {2, "B1"}, {4, "A2"}};
    EXPECT_EQ(order, expected);
    ASSERT_EQ(g_Fired.size(), 3u);
    for (const FiredEvent& fired : g_Fired)
    {
        SCOPED_TRACE(fired.name);
        EXPECT_EQ(fired.target, animator);
        AnimatorStateInfo info;
        // The record carries the state info as raw words. Copying the bytes into a real
        // AnimatorStateInfo avoids reading them through a pointer of another type.
        std::memcpy(&info, fired.stateInfo.words, sizeof(info));
        EXPECT_EQ(UInt32(info.fullPathHash), ComputeCRC32("Base Layer.Move"));
        EXPECT_EQ(fired.clipInfo.clipInstanceID, (fired.name == "B1" ? b : a)->GetInstanceID());
        // Speed 0.5 lies midway between the thresholds 0 and 1, so each clip carries half the
        // weight.
        EXPECT_NEAR(fired.clipInfo.weight, 0.5f, 1e-5f);
    }

    // With events off the frame's records are dropped, not kept for later.
    // Play starts the state at 0 on the next frame.
    animator->SetFireEvents(false);
    animator->Play(ComputeCRC32("Base Layer.Move"), 0, 0.0f);
    // The three frames put the state at 0, 0.2 and 0.4, so the last one passes 0.25 and 0.3 while
    // events are off.
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.2f);
    EXPECT_EQ(g_Fired.size(), 3u) << "0.2 -> 0.4 passed A1 and B1 unfired";
    animator->SetFireEvents(true);
    // Had A1 and B1 been queued, they would come out here and make the count 5.
    Frame(0.1f);
    EXPECT_EQ(g_Fired.size(), 3u) << "0.4 -> 0.5 passes no event";
    // Moves from 0.5 to 0.8 over A2 at 0.75, which shows that firing works again after being
    // switched off.
    Frame(0.3f);
    ASSERT_EQ(g_Fired.size(), 4u);
    EXPECT_EQ(g_Fired.back().name, "A2");
}

TEST_F(AnimatorEventTest, MethodsThatDeactivateRebindOrDestroyLeaveTheFrameSafe)
{
    // One thing a method may do to its own animator. The observed names and the initialised flag
    // are what must hold after two frames; a null error means that nothing at all may be logged.
    struct Case
    {
        const char* name;
        std::function<void(Animator&)> method;
        std::vector<std::string> observed;
        bool initializedAfter;
        const char* error;
    };
    // Only deactivation cuts the frame's events short, leaving B1 unsent. After a rebind, a
    // dropped controller or a refused destruction, B1 still follows A1.
    const Case cases[] = {
        {"nothing", [](Animator&) {}, {"A1", "B1"}, true, nullptr},
        {"deactivates the game object", [](Animator& an) { an.GetGameObject().Deactivate(kNormalDeactivate); }, {"A1"}, false, nullptr},
        {"rebinds", [](Animator& an) { an.Rebind(); }, {"A1", "B1"}, true, nullptr},
        {"drops the controller", [](Animator& an) { an.SetRuntimeAnimatorController(nullptr); }, {"A1", "B1"}, true, nullptr},
        {"destroys the game object",
         [](Animator& an) { DestroyObjectHighLevel(an.GetGameObjectPtr()); },
         {"A1", "B1"},
         true,
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. "
         "You must use Destroy instead."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The deactivating case leaves the shared root inactive, and the next case needs it active
        // to play.
        root->Activate();
        g_Observed.clear();
        Animator* animator = PlayEventBlend();
        bool first = true;
        g_Method = [&](const AnimationEvent&) {
            EXPECT_TRUE(GetDisableImmediateDestruction());
            // The method runs on the first event only, so whether B1 is then observed tells if the
            // rest of the frame's events went on.
            if (first)
                c.method(*animator);
            first = false;
        };
        LogCapture log;
        Frame(0.2f);
        // The first frame ends at 0.2 and passes no event; this one reaches 0.4 and sends A1 and
        // then B1.
        Frame(0.2f);
        g_Method = nullptr;
        EXPECT_EQ(g_Observed, c.observed);
        // The guard seen inside the callback must be lifted once the frame is over, or later
        // immediate destruction would be refused too.
        EXPECT_FALSE(GetDisableImmediateDestruction());
        EXPECT_EQ(animator->IsInitialized(), c.initializedAfter);
        const std::vector<std::string> errors = c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), errors);
        // The next frames go on without the stale records.
        Frame(0.2f);
        Frame(0.2f);
        // Each case adds its own animator to the same root, so this one goes before the next is
        // made.
        DestroyObjectHighLevel(animator, true);
        Frame(0);
    }
}
} // namespace animatortests::events
