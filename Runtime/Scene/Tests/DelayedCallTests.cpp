/*
 * Schedules, runs, cancels and clears delayed calls on a real manager object and compares what
 * happened with an expected log. The functions handed to the manager append "run" and "clean"
 * entries to one shared log, so a single comparison checks both which callbacks ran and in what
 * order. Time never advances by itself: a test sets the clocks and frame count, schedules, then
 * calls Update with a pass mask. Where the log is not enough, the stored calls are copied out and
 * their fields checked directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/HookOverride.h"

struct DelayedCallManagerTestAccess
{
    // Returns copies in the container's own order, so a test can still read them after the manager
    // has dropped or re-armed the originals.
    static std::vector<DelayedCallManager::ScheduledCall> Calls(const DelayedCallManager& manager)
    {
        return {manager.m_Calls.begin(), manager.m_Calls.end()};
    }
};

namespace
{
// The clocks are the time manager's, in slot 7, set directly.
struct FakeClock
{
    static TimeManager& Time() { return GetTimeManager(); }
    // Takes the fixed, frame and current time, in that order, then the frame count.
    static void Set(double f, double fr, double c, int count) { TimeManagerTestAccess::SetClocks(Time(), f, fr, c, count); }
    // Moves the three clocks together but keeps the frame count, so a test can let time pass
    // within one frame.
    static void Now(double t) { TimeManagerTestAccess::SetClocks(Time(), t, t, t, Time().GetFrameCount()); }
    static void SetFrameCount(int count) { TimeManagerTestAccess::SetFrameCount(Time(), count); }
};

// The cast is unchecked, and the class must be registered before this is called.
template<class T>
T* ProduceManager()
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked);
    return static_cast<T*>(object);
}

std::vector<std::string> g_Log;
// Runs inside a call's function with the call's name.
std::function<void(const std::string&)> g_OnRun;

// userData must be a C string, since a null pointer cannot become a std::string. Logging comes
// before the hook, so whatever the hook causes appears after this call's "run" entry.
void RunCall(Object*, void* userData)
{
    const std::string name = static_cast<const char*>(userData);
    g_Log.push_back("run " + name);
    if (g_OnRun)
        g_OnRun(name);
}
// Behaves like RunCall but has its own address, which lets tests tell calls apart by function when
// cancelling or querying.
void OtherCall(Object* target, void* userData) { RunCall(target, userData); }
void Clean(void* userData) { g_Log.push_back(std::string("clean ") + static_cast<const char*>(userData)); }

// Compares the text, not the pointers, so equal names match wherever they are stored.
bool NameIs(void* userData, void* context) { return std::string(static_cast<const char*>(userData)) == static_cast<const char*>(context); }

class DelayedCallTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        StartObjectModel({&TimeManager::RegisterClass, &DelayedCallManager::RegisterClass, &RegisterWholeClassTable});
        InitializeManagerContext();
        // Must precede the FakeClock::Set below, which reaches the time manager through the
        // context.
        SetManagerPtrInContext(ManagerContext::kTimeManager, ProduceManager<TimeManager>());
        manager = ProduceManager<DelayedCallManager>();
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, manager);
        g_Log.clear();
        g_OnRun = nullptr;
        FakeClock::Set(0, 0, 0, 0);
        target = Make(CLASS_ID(Material));
    }
    void TearDown() override
    {
        // Dropped before the clear, because clearing can run functions of calls with bit 64, and
        // the hook may hold references to locals of a test body that has already ended.
        g_OnRun = nullptr;
        manager->ClearCalls();
        ObjectModelTest::TearDown();
        // Freeing the objects does not run their clean-up: empty the table.
        for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
            SetManagerPtrInContext(slot, nullptr);
    }
    // Without an object the call targets the fixture's target. The name is passed on as a bare
    // pointer, so it must outlive the call; string literals do. An interval of 0 means the call
    // runs once.
    void Schedule(const char* name, float delay, int mode, float interval = 0, Object* object = nullptr)
    {
        manager->CallDelayed(RunCall, PPtr<Object>(object ? object : target), delay, const_cast<char*>(name), interval, Clean, mode);
    }

    DelayedCallManager* manager = nullptr;
    Object* target = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(DelayedCallTest, DueTimeAndEarliestFrameFollowTheModesClocks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        int mode;
        float delay, interval;
        double fixed, frame, current;
        int frameCount;
        // Compared without tolerance: the delays used, such as 0.5 and -1, are exact in binary, so
        // 5 + 0.5 is exactly 5.5 and 9 - 1 exactly 8.
        double due;
        // Is -1 when bit 8 is absent, otherwise the frame count plus one: 3 gives 4.
        int earliest;
        bool repeats;
    } cases[] = {
        {1, 0.5f, 0, 5, 7, 9, 3, 5.5, -1, false}, // fixed clock
        {2, 0.5f, 0, 5, 7, 9, 3, 7.5, -1, false}, // frame clock
        {3, 0, 0, 5, 7, 9, 3, 5, -1, false},      // the earlier of the two
        {3, 0, 0, 8, 7, 9, 3, 7, -1, false},
        {32, -1, 0, 5, 7, 9, 3, 8, -1, false},                 // neither: the current time
        {10, 0, 0, 5, 7, 9, 3, 7, 4, false},                   // not before the next frame
        {2 | 8, 0, -1, 5, 7, 9, 3, 7, 4, true},                // repeating every frame
        {1, float(nan), float(nan), 5, 7, 9, 3, 5, -1, false}, // NaN delay and rate count as 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " delay " << c.delay);
        FakeClock::Set(c.fixed, c.frame, c.current, c.frameCount);
        // A separate manager for each row keeps the stored list at exactly one call.
        DelayedCallManager& local = *ProduceManager<DelayedCallManager>();
        local.CallDelayed(RunCall, PPtr<Object>(target), c.delay, nullptr, c.interval, nullptr, c.mode);
        const auto calls = DelayedCallManagerTestAccess::Calls(local);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].dueTime, c.due);
        EXPECT_EQ(calls[0].earliestFrame, c.earliest);
        EXPECT_EQ(calls[0].repeats, c.repeats);
        EXPECT_FALSE(std::isnan(calls[0].interval));
        // No Update has run on this manager yet, hence pass 0.
        EXPECT_EQ(calls[0].scheduledInPass, 0);
        // Cleared without bit 64 and without a clean-up: nothing runs.
        local.ClearCalls();
        EXPECT_TRUE(g_Log.empty());
        DestroySingleObject(&local);
    }
}

TEST_F(DelayedCallTest, ACallRunsOnlyInAMatchingPassOfALaterFrameOnceDue)
{
    struct Pass
    {
        // Compared with the mode bits: mode 10 is 2 | 8 and runs in a pass of mask 2, while mode
        // 16 is passed over by 1 | 2 | 4 | 32.
        int mask;
        double time;
        int frame;
    };
    struct Case
    {
        const char* what;
        int mode;
        float delay;
        std::vector<Pass> passes;
        int runsInPass; // index into passes; -1: never
    } cases[] = {
        {"frame only skips fixed-step passes", 2, 0, {{1, 0, 0}, {32, 0, 0}, {2, 0, 0}}, 2},
        {"fixed only skips frame passes", 1, 0, {{2, 0, 0}, {4, 0, 0}, {1, 0, 0}}, 2},
        {"script start runs at frame start", 7, -10, {{4, 0, 0}}, 0},
        {"end of frame", 32, -1, {{2, 0, 0}, {32, 0, 0}}, 1},
        {"after scene load", 16, 0, {{1 | 2 | 4 | 32, 0, 0}, {16, 0, 0}}, 1},
        {"not yet due", 2, 1, {{2, 0.5, 0}, {2, 0.99, 0}, {2, 1, 0}}, 2},
        {"not before the next frame", 10, 0, {{2, 0, 0}, {2, 5, 0}, {2, 5, 1}}, 2},
        {"a pass of an old frame never runs it", 10, 0, {{2, 0, 0}}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The reset must come before Schedule, because the due time is taken from the clocks at
        // that moment. A delay of 1 is then due at 1: the pass at 0.99 leaves it waiting and the
        // pass at exactly 1 runs it.
        FakeClock::Now(0);
        FakeClock::SetFrameCount(0);
        Schedule("a", c.delay, c.mode);
        int ranIn = -1;
        for (size_t i = 0; i < c.passes.size(); ++i)
        {
            FakeClock::Now(c.passes[i].time);
            FakeClock::SetFrameCount(c.passes[i].frame);
            manager->Update(c.passes[i].mask);
            // Keeps the first pass that logged something; later passes must not overwrite it.
            if (ranIn < 0 && !g_Log.empty())
                ranIn = int(i);
        }
        EXPECT_EQ(ranIn, c.runsInPass);
        if (c.runsInPass >= 0)
        {
            EXPECT_EQ(g_Log, (Strings{"run a", "clean a"}));
        }
        // The row that never runs leaves its call behind. Clearing logs that call's clean-up, so
        // the log is emptied afterwards, not before.
        manager->ClearCalls();
        g_Log.clear();
    }
}

// The new call is due at once and its mode 3 matches the running pass, yet it must wait. Otherwise
// a function that reschedules itself with no delay could keep a pass going forever.
TEST_F(DelayedCallTest, ACallScheduledDuringAPassWaitsForTheNextPass)
{
    g_OnRun = [&](const std::string& name) {
        if (name == "a")
            Schedule("b", 0, 3);
    };
    Schedule("a", 0, 3);
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run a", "clean a"}));
    manager->Update(1);
    EXPECT_EQ(g_Log, (Strings{"run a", "clean a", "run b", "clean b"}));
}

// The three calls due at 1 are inserted with others between them, so their order in the log comes
// from the tie rule and not from being neighbours.
TEST_F(DelayedCallTest, DueCallsRunByTimeAndTiesInInsertionOrder)
{
    Schedule("t1-first", 1, 2);
    Schedule("t0.5", 0.5f, 2);
    Schedule("t1-second", 1, 2);
    Schedule("t2-late", 2, 2);
    Schedule("t1-third", 1, 2);
    FakeClock::Now(1);
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run t0.5", "clean t0.5", "run t1-first", "clean t1-first", "run t1-second", "clean t1-second",
                              "run t1-third", "clean t1-third"}));
    EXPECT_EQ(manager->GetScheduledCount(), 1u);
}

TEST_F(DelayedCallTest, RepeatingCallsAreRearmedOncePerPass)
{
    // Alone and far behind: one run per pass, the due time moving by one rate.
    Schedule("r", 0, 2, 1);
    FakeClock::Now(10);
    for (int pass = 1; pass <= 3; ++pass)
    {
        // Ten time units behind with a rate of 1, the call does not catch up in one pass: its due
        // time goes 0, 1, 2, 3 over three passes.
        manager->Update(2);
        const auto calls = DelayedCallManagerTestAccess::Calls(*manager);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].dueTime, double(pass));
        EXPECT_EQ(calls[0].scheduledInPass, 0); // the copy keeps its pass
    }
    EXPECT_EQ(g_Log, (Strings{"run r", "run r", "run r"}));
    // A repeating call's clean-up runs when it is cancelled, not after each run, so the log held
    // only "run" entries until here.
    manager->CancelCallDelayed(PPtr<Object>(target), RunCall, nullptr, nullptr);
    EXPECT_EQ(g_Log.back(), "clean r");
    g_Log.clear();

    // Re-armed to a time after another due call: runs again, after it.
    FakeClock::Now(0);
    Schedule("r", 0, 2, 1);
    Schedule("other", 0.5f, 2);
    FakeClock::Now(2);
    // "r" runs for time 0 and is re-armed to 1, behind "other" at 0.5, so the same pass reaches it
    // again. It is then re-armed to 2 and, with nothing left ahead of it, waits for another pass
    // although 2 is already due.
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run r", "run other", "clean other", "run r"}));
    g_Log.clear();
    manager->ClearCalls();
    g_Log.clear();

    // Once per frame with bit 8, however many passes the frame has.
    FakeClock::SetFrameCount(0);
    Schedule("poll", 0, 2 | 8, -1);
    FakeClock::SetFrameCount(1);
    manager->Update(2);
    // The first pass of frame 1 ran the call and moved its earliest frame to 2, so this second
    // pass finds nothing to run.
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run poll"}));
    FakeClock::SetFrameCount(2);
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run poll", "run poll"}));
}

// The cancelled call is the one directly after the running call, so a pass that had saved its
// position there would continue from a removed entry. "clean b" comes before "clean a" because a
// call's clean-up waits until its function has returned.
TEST_F(DelayedCallTest, CancellingTheNextCallFromARunningCallSkipsIt)
{
    g_OnRun = [&](const std::string& name) {
        if (name == "a")
            manager->CancelCallDelayed(PPtr<Object>(target), OtherCall, nullptr, nullptr);
    };
    Schedule("a", 0, 2);
    // Uses OtherCall so that the cancel matches this call alone and leaves "a" and "c" untouched.
    manager->CallDelayed(OtherCall, PPtr<Object>(target), 0, const_cast<char*>("b"), 0, Clean, 2);
    Schedule("c", 0, 2);
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"run a", "clean b", "clean a", "run c", "clean c"}));
    EXPECT_EQ(manager->GetScheduledCount(), 0u);
}

TEST_F(DelayedCallTest, CancelAndQueryMatchTargetFunctionAndPredicate)
{
    Object* other = Make(CLASS_ID(Material));
    Schedule("a", 5, 2);
    Schedule("b", 5, 2);
    // Same name and function as the first call but another target, so it must survive both cancels
    // below.
    Schedule("a", 5, 2, 0, other);
    manager->CallDelayed(OtherCall, PPtr<Object>(target), 5, const_cast<char*>("c"), 0, Clean, 2);

    EXPECT_TRUE(manager->IsScheduled(PPtr<Object>(target), RunCall, NameIs, const_cast<char*>("b")));
    // A call named "c" exists on this target, but under OtherCall: function and predicate must
    // both match.
    EXPECT_FALSE(manager->IsScheduled(PPtr<Object>(target), RunCall, NameIs, const_cast<char*>("c")));
    // A null predicate accepts any user data.
    EXPECT_TRUE(manager->IsScheduled(PPtr<Object>(target), OtherCall, nullptr, nullptr));

    manager->CancelCallDelayed(PPtr<Object>(target), RunCall, NameIs, const_cast<char*>("a"));
    EXPECT_EQ(g_Log, (Strings{"clean a"}));
    EXPECT_TRUE(manager->IsScheduled(PPtr<Object>(other), RunCall, nullptr, nullptr));
    EXPECT_EQ(manager->GetScheduledCount(), 3u);

    manager->CancelCallsWithEitherCallback(PPtr<Object>(target), RunCall, OtherCall);
    EXPECT_EQ(g_Log, (Strings{"clean a", "clean b", "clean c"}));
    EXPECT_EQ(manager->GetScheduledCount(), 1u);

    manager->CancelCallDelayed(PPtr<Object>(target), RunCall, nullptr, nullptr); // nothing left: no effect
    EXPECT_EQ(g_Log.size(), 3u);
}

// The function is skipped because its target is gone, but the clean-up still runs so that user
// data can be released. The repeating call is removed too instead of being re-armed.
TEST_F(DelayedCallTest, ACallOfADestroyedObjectRunsOnlyItsCleanup)
{
    Object* doomed = Make(CLASS_ID(Material));
    Schedule("gone", 0, 2, 0, doomed);
    Schedule("gone-repeating", 0, 2, 1, doomed);
    DestroySingleObject(doomed);
    manager->Update(2);
    EXPECT_EQ(g_Log, (Strings{"clean gone", "clean gone-repeating"}));
    EXPECT_EQ(manager->GetScheduledCount(), 0u);
}

// Functions of bit 64 calls run first, whether due or not, and clean-ups then follow by due time:
// 1, 2, 3. "clear-dead" gets only its clean-up because its target is gone. "late" appears during
// the clear and is handled after those.
TEST_F(DelayedCallTest, ClearingRunsTheOnClearFunctionsThenEveryCleanup)
{
    Object* doomed = Make(CLASS_ID(Material));
    Schedule("clear-live", 3, 1 | 2 | 64);
    Schedule("plain", 1, 2);
    Schedule("clear-dead", 2, 64, 0, doomed);
    DestroySingleObject(doomed);
    // A function run by the clear schedules again: that call is cleared too.
    g_OnRun = [&](const std::string& name) {
        if (name == "clear-live")
            Schedule("late", 0, 64);
    };
    manager->ClearCalls();
    EXPECT_EQ(g_Log, (Strings{"run clear-live", "clean plain", "clean clear-dead", "clean clear-live", "run late", "clean late"}));
    EXPECT_EQ(manager->GetScheduledCount(), 0u);
    // -1 has every bit set, so no mode could be missed by the mask.
    manager->Update(-1); // nothing left to run
    EXPECT_EQ(g_Log.size(), 6u);
}

TEST_F(DelayedCallTest, NodesComeFromTheDedicatedPool)
{
    Schedule("a", 0, 2);
    const MemoryPool* pool = DelayedCallDetail::NodePool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetBubbleSize(), 32768);
    // At least, not equal: a container node carries links besides the stored call.
    EXPECT_GE(pool->GetBlockSize(), int(sizeof(DelayedCallManager::ScheduledCall)));
    EXPECT_GE(pool->GetBubbleCount(), 1);
}

std::vector<int> g_Destroyed;
// Only notes the ID and leaves the object alive, which is why the test can still ask target for
// its ID at the end.
void RecordDestroy(Object* object) { g_Destroyed.push_back(object->GetInstanceID()); }

TEST_F(DelayedCallTest, ADelayedDestroyStillHappensWhenTheManagerIsCleared)
{
    g_Destroyed.clear();
    HookOverride<&GetSceneHooks, &SetSceneHooks> hooks([](SceneHooks& h) { h.delayedDestroy = &RecordDestroy; });
    DestroyObjectDelayed(*manager, target, 10);
    const auto calls = DelayedCallManagerTestAccess::Calls(*manager);
    ASSERT_EQ(calls.size(), 1u);
    // 67 is 1 | 2 | 64: either clock's passes can run the destroy, and bit 64 makes a clear run it
    // early.
    EXPECT_EQ(calls[0].modeBits, 67);
    manager->Update(3); // not due yet
    EXPECT_TRUE(g_Destroyed.empty());
    // The clock still stands at 0 and the destroy is due at 10, so only the clean-up can have
    // triggered it.
    manager->MainThreadCleanup();
    EXPECT_EQ(g_Destroyed, (std::vector<int>{target->GetInstanceID()}));
}
}
