// Coroutines and Invoke on real Mono: the test game's CoroutineRunner logs
// every coroutine step; frames advance a fake clock by 1/8 s, one fixed step
// each, and run the delayed-call passes where the player loop runs them.
// Waits of every kind, nested coroutines, the stop forms, owners that go
// away mid-wait, argument conversions, Invoke, AsyncOperation, the managed
// Coroutine finalizer and a stress run, each ending without records left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/MainThreadTask.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/BehaviourManager.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

// One eighth is exact in binary, so frame times carry no rounding: a wait of 0.25 s started at
// time 0 falls due exactly at frame 2, where a step such as 0.1 could miss by a frame.
constexpr double kFrameStep = 0.125;

// SetUp takes the counts of records and handles as a baseline, a test starts script methods
// through Call or CallWith and lets time pass through Frame or Frames, and ExpectNothingLeft
// compares with the baseline. Time moves only when a frame is run.
class CoroutineTests : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        ScriptComponentFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure has
        // to be asked for here before the managers and the script runtime are used.
        if (HasFatalFailure())
            return;
        EnsureTimeManager();
        // The clock goes to zero before the baseline is taken, matching m_Frame, so the first
        // Frame of a test is frame 1 at 0.125 s.
        SetClock(0.0, 0);
        // Records of earlier tests still held by managed objects go first.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            CollectGarbage();
            RunMainThreadTasks();
        }
        // These are baselines and not zeros: the later checks ask whether the test itself left
        // something, whatever was alive before it.
        m_Records = Unfinished();
        m_Handles = GetLiveCoroutineHandleCount();
    }
    void TearDown() override
    {
        // The base class tears its objects down while the clock still shows the last frame; only
        // then does time go back to zero.
        ScriptComponentFixture::TearDown();
        SetClock(0.0, 0);
    }

    // The one value is handed over for all three clocks, so no test here sees them drift apart.
    static void SetClock(double time, int frame) { TimeManagerTestAccess::SetClocks(GetTimeManager(), time, time, time, frame); }

    // One frame in the player loop's order; the end-of-frame pass is marked
    // in the log.
    void Frame()
    {
        // The clock is moved before any pass runs, so every pass and callback of the frame sees
        // the same time. Frame 3, for example, runs wholly at 0.375 s.
        ++m_Frame;
        const double now = m_Frame * kFrameStep;
        SetClock(now, m_Frame);
        DelayedCallManager& delayed = *GetDelayedCallManager();
        delayed.Update(kDelayedCallFrameStart);
        GetFixedBehaviourManager().Update();
        delayed.Update(kDelayedCallFixedStep);
        GetBehaviourManager().Update();
        delayed.Update(kDelayedCallFrame);
        GetLateBehaviourManager().Update();
        // The same kind of pass as after Update. A coroutine resumed in the first one must not
        // step again here, or "null:1" and "null:2" would land in the same frame's journal.
        delayed.Update(kDelayedCallFrame);
        // The mark comes just before the end-of-frame pass; without it a step resumed there would
        // look the same in the journal as one resumed in the pass after LateUpdate.
        if (m_MarkEndOfFrame)
            LogString("<end of frame>");
        delayed.Update(kDelayedCallEndOfFrame);
        // Tasks queued during the frame, such as the release of records whose managed objects were
        // finalized, run last, after all the coroutine steps of the frame.
        RunMainThreadTasks();
    }
    // The journal of each of the next frames.
    std::vector<Strings> Frames(LogCapture& log, int count)
    {
        std::vector<Strings> frames;
        for (int i = 0; i < count; ++i)
        {
            // Clearing before each frame keeps the journals apart. It also drops whatever was
            // logged before the call, so check that first; afterwards the log holds the messages
            // of the last frame only.
            log.Clear();
            Frame();
            frames.push_back(ScriptComponentTest::Journal(log));
        }
        return frames;
    }

    Velka::GameObject* Make(const char* name, bool active = true)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(name, active);
        // The ID is kept instead of the pointer, since a test may destroy the object itself; an ID
        // can be looked up again and gives null once the object is gone.
        m_Made.push_back(go->GetInstanceID());
        return go;
    }
    // Each call makes a game object of its own, so two runners in one test share no owner, and
    // destroying one leaves the other alone.
    MonoBehaviour* Runner(const char* className = "CoroutineRunner", bool active = true)
    {
        return ScriptComponentTest::AddScript(*Make("runner", active), className);
    }
    // The owner and its managed object go, so that what its fields hold is
    // collected.
    static void Destroy(MonoBehaviour* behaviour) { DestroyObjectHighLevel(behaviour->GetGameObjectPtr(), true); }
    // ASSERT_TRUE needs a function returning void and leaves only this helper when it fails, so
    // the calling test records the failure and goes on.
    static void Call(MonoBehaviour& behaviour, const char* method) { ASSERT_TRUE(behaviour.CallMethodByName(method)) << method; }
    // Goes through ScriptingInvocation because CallMethodByName is used here without arguments.
    // The instance is read from the behaviour at the time of the call, so the behaviour must still
    // be alive, though the argument may belong to a destroyed one.
    static void CallWith(MonoBehaviour& behaviour, const char* method, MonoObject* argument)
    {
        ScriptingInvocation invocation(behaviour.FindMethod(method));
        invocation.object = behaviour.GetInstance();
        invocation.AddObject(argument);
        invocation.Invoke();
    }
    // GC.Collect and WaitForPendingFinalizers, once the finalizer thread is
    // idle again after the last one.
    static void CollectGarbage()
    {
        MonoTestRuntime::WaitForTheFinalizerThread();
        // Collect is invoked without an object, so no runner has to exist; SetUp relies on this,
        // as it collects before the test has made any.
        ScriptingInvocation invocation(FindScriptingMethod(ScriptComponentTest::Class("CoroutineRunner"), "Collect", 0, 0));
        invocation.Invoke();
    }
    // Live records but those finished and kept for their managed objects
    // only: the collector scans stacks conservatively, so when it frees
    // those is its own affair.
    static size_t Unfinished() { return GetLiveCoroutineRecordCount() - GetFinishedCoroutineRecordCount(); }
    void ExpectNothingLeft()
    {
        // Releases queued by finalizers have to run first, or records already given up would still
        // be counted.
        RunMainThreadTasks();
        EXPECT_EQ(Unfinished(), m_Records);
        EXPECT_EQ(GetLiveCoroutineHandleCount(), m_Handles);
    }

    int m_Frame = 0;
    // Off by default, so that the journals of most tests hold script output only;
    // EachWaitResumesInItsPass turns it on.
    bool m_MarkEndOfFrame = false;
    size_t m_Records = 0;
    size_t m_Handles = 0;
};

// The first step runs inside the start call, so a routine without a yield is over before the call
// returns. There is nothing left to hand out, hence the null and the count of 0.
TEST_F(CoroutineTests, CoroutineThatNeverYieldsFinishesInsideStartAndReturnsNull)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "NeverYields");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"instant ran", "returned null"}));
    EXPECT_EQ(GetCoroutineCount(*runner), 0u);
    ExpectNothingLeft();
}

// Step 0 of all three is journalled before any frame runs. Each then takes one step per frame in
// the order of starting; after the second step they are done, so frame 3 is empty and the count
// falls from 3 to 0.
TEST_F(CoroutineTests, NullZeroAndNoSecondsResumeInTheNextFramesFramePass)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "YieldNullZeroAndNoSeconds");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"null:0", "zero:0", "no seconds:0"}));
    EXPECT_EQ(GetCoroutineCount(*runner), 3u);
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>{{"null:1", "zero:1", "no seconds:1"}, {"null:2", "zero:2", "no seconds:2"}, {}}));
    EXPECT_EQ(GetCoroutineCount(*runner), 0u);
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, WaitForSecondsCountsTheClock)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "QuarterSecond");
    // Two frames of 1/8 s per wait.
    EXPECT_EQ(Frames(log, 5), (std::vector<Strings>{{}, {"quarter:1"}, {}, {"quarter:2"}, {}}));
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, EachWaitResumesInItsPass)
{
    LogCapture log;
    MonoBehaviour* recorder = Runner("PassRecorder");
    // One frame goes by before the start, so the coroutines begin in a behaviour that has already
    // been through a frame; its output is dropped when Frames clears the log.
    Frame();
    Call(*recorder, "Passes");
    m_MarkEndOfFrame = true;
    // The callbacks and the mark alone. Each of the three coroutines resumes twice, so the third
    // frame has to look like this, with no step left over.
    const Strings frame = {"FixedUpdate", "Update", "LateUpdate", "<end of frame>"};
    EXPECT_EQ(Frames(log, 3),
              (std::vector<Strings>{{"FixedUpdate", "fixed:1", "Update", "frame:1", "LateUpdate", "<end of frame>", "end:1"},
                                    {"FixedUpdate", "fixed:2", "Update", "frame:2", "LateUpdate", "<end of frame>", "end:2"},
                                    frame}));
    ExpectNothingLeft();
}

// The inner routine ends with "inner:2" and the outer one goes on in the same journal. If the
// waiter were put on the schedule instead, "outer:1" would show up a frame later.
TEST_F(CoroutineTests, NestedCoroutineContinuesItsWaiterInTheSameStep)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "Nested");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"outer:0", "inner:0"}));
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>{{"inner:1"}, {"inner:2", "outer:1"}, {}}));
    ExpectNothingLeft();
}

// "before" and "after" stand on either side of the yield and fall in one frame: waiting for a
// routine that is already over costs no frame, unlike a yield of null.
TEST_F(CoroutineTests, YieldingAFinishedCoroutineContinuesAtOnce)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "YieldFinished");
    EXPECT_EQ(Frames(log, 4), (std::vector<Strings>{{"quick:1"}, {"quick:2"}, {"before", "after"}, {}}));
    ExpectNothingLeft();
}

// The first waiter keeps its place and resumes when the shared routine ends, while "second:done"
// must not appear at all. The refused waiter must not stay behind as an unfinished record either,
// although its owner is still alive at the end.
TEST_F(CoroutineTests, SecondWaiterOfACoroutineIsRefusedAndNeverResumes)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "TwoWaitForOne");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"shared:0", "first:wait", "second:wait",
                                                          "Another coroutine is already waiting for this coroutine!\nCurrently only one "
                                                          "coroutine can wait for another coroutine!"}));
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>{{"shared:1"}, {"shared:2", "first:done"}, {}}));
    ExpectNothingLeft();
}

// "start:0" belongs to the first frame, not to adding the script, so Start runs as part of the
// frame. Once stopped by name, the routine neither steps again nor counts among its owner's
// coroutines.
TEST_F(CoroutineTests, StartAsACoroutineStopsByItsMethodName)
{
    LogCapture log;
    MonoBehaviour* behaviour = Runner("CoroutineStart");
    EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{"start:0"}, {"start:1"}}));
    Call(*behaviour, "StopStart");
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
    EXPECT_EQ(GetCoroutineCount(*behaviour), 0u);
    ExpectNothingLeft();
}

// A stop from within does not cut the running step short: "self:stopped" is still journalled after
// the call, and only the next resume is gone. The record is in use while that step runs, so it can
// go only once the step has returned.
TEST_F(CoroutineTests, CoroutineStopsItselfInEveryForm)
{
    for (const char* entry : {"StopInsideByName", "StopInsideByEnumerator", "StopInsideByRecord", "StopInsideAll"})
    {
        SCOPED_TRACE(entry);
        LogCapture log;
        MonoBehaviour* runner = Runner();
        Call(*runner, entry);
        EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"self:0"});
        EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{"self:1", "self:stopped"}, {}}));
        EXPECT_EQ(GetCoroutineCount(*runner), 0u);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        // The game object goes too, so that references held in the runner's fields do not carry
        // over into the check or the next round.
        Destroy(runner);
        ExpectNothingLeft();
    }
}

// The name, the enumerator and the returned object must each find the same single coroutine. After
// the stop the count is 1 and "b" goes on with 2 and 3, undisturbed by the loss of "a".
TEST_F(CoroutineTests, StopFromOutsideEndsOnlyTheNamedCoroutine)
{
    struct Case
    {
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {"StartPairByName", "StopByName"}, {"StartPairByEnumerator", "StopByEnumerator"}, {"StartPairByRecord", "StopByRecord"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stop);
        LogCapture log;
        MonoBehaviour* runner = Runner();
        Call(*runner, c.start);
        EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{"a:1", "b:1"}}));
        Call(*runner, c.stop);
        EXPECT_EQ(GetCoroutineCount(*runner), 1u);
        EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{"b:2"}, {"b:3"}}));
        Call(*runner, "StopAll");
        EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
        // An empty journal alone would also fit a step that is still queued but ignored; the count
        // of 0 shows that the delayed calls themselves were cancelled.
        EXPECT_EQ(GetDelayedCallManager()->GetScheduledCount(), 0u);
        Destroy(runner);
        ExpectNothingLeft();
    }
}

TEST_F(CoroutineTests, StopByNameCancelsEveryMatchingStepButUnlinksOnlyTheFirst)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    // Both tickers wait on a scheduled step: cancelling the steps ends both.
    Call(*runner, "TwoTickersByName");
    Call(*runner, "StopByName");
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
    EXPECT_EQ(GetCoroutineCount(*runner), 0u);

    // Waiters wait on other coroutines, not on a step: only the first started
    // is stopped.
    log.Clear();
    Call(*runner, "TwoWaitersByName");
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"first:wait", "first inner:0", "second:wait", "second inner:0"}));
    Call(*runner, "StopWaiter");
    // Stopping the first waiter leaves the routine it waited for running, so "first inner" still
    // reaches 2, but "first:done" does not follow. The second waiter is untouched and ends in the
    // same step as its inner routine.
    EXPECT_EQ(Frames(log, 3),
              (std::vector<Strings>{{"first inner:1", "second inner:1"}, {"first inner:2", "second inner:2", "second:done"}, {}}));
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, OwnerGoingAwayMidWaitDropsItsCoroutines)
{
    // How the owner goes; whether its coroutines keep running.
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. After act the
        // behaviour may be gone, so the loop does not touch runner again.
        void (*act)(Velka::GameObject& parent, MonoBehaviour& behaviour);
        bool keepsRunning;
    };
    const Case cases[] = {
        {"behaviour disabled", [](Velka::GameObject&, MonoBehaviour& b) { b.SetEnabled(false); }, true},
        {"parent deactivated", [](Velka::GameObject& parent, MonoBehaviour&) { parent.SetSelfActive(false); }, false},
        {"owner destroyed", [](Velka::GameObject&, MonoBehaviour& b) { DestroyObjectHighLevel(&b, false); }, false},
        {"game object destroyed", [](Velka::GameObject&, MonoBehaviour& b) { DestroyObjectHighLevel(b.GetGameObjectPtr(), false); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Velka::GameObject* parent = Make("parent");
        Velka::GameObject* child = Make("child");
        // The runner sits on a child, so deactivating the parent reaches it only through the
        // hierarchy: its own game object is not switched off directly.
        child->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
        MonoBehaviour* runner = ScriptComponentTest::AddScript(*child, "CoroutineRunner");
        // The three starts cover different waits: steps due next frame, a long wait that journals
        // nothing in the frame looked at, and a coroutine waiting on another one.
        Call(*runner, "YieldNullZeroAndNoSeconds");
        Call(*runner, "StartLong");
        Call(*runner, "Nested");
        log.Clear();
        c.act(*parent, *runner);
        const std::vector<Strings> frames = Frames(log, 1);
        if (c.keepsRunning)
            EXPECT_EQ(frames, (std::vector<Strings>{{"null:1", "zero:1", "no seconds:1", "inner:1"}}));
        else
            EXPECT_EQ(frames, (std::vector<Strings>{{}}));
        // The std::string makes this a comparison of the text; two char pointers would be compared
        // by address. Switching the parent back on must not revive coroutines that were dropped
        // while it was off.
        if (c.name == std::string("parent deactivated"))
        {
            parent->SetSelfActive(true);
            EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
        }
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        // The parent outlives all four ways of going, so destroying it cleans up every case,
        // including the disabled behaviour whose coroutines were still running.
        DestroyObjectHighLevel(parent, true);
        EXPECT_EQ(GetDelayedCallManager()->GetScheduledCount(), 0u);
        ExpectNothingLeft();
    }
}

// Messages are compared word for word, the repeated "the" included. The start by name puts the
// method's name in the text and the other start has none to give; a missing method is reported as
// an error and yields null to the script.
TEST_F(CoroutineTests, StartingOnAnInactiveObjectOrAMissingMethodIsRefused)
{
    LogCapture log;
    MonoBehaviour* sleeper = ScriptComponentTest::AddScript(*Make("sleeper", false), "CoroutineRunner");
    Call(*sleeper, "StartWhileInactive");
    EXPECT_EQ(log.Messages(LogType_Error),
              (Strings{"Coroutine couldn't be started because the the game object 'sleeper' is inactive!",
                       "Coroutine 'Ticker' couldn't be started because the the game object 'sleeper' is inactive!"}));
    log.Clear();
    MonoBehaviour* runner = Runner();
    Call(*runner, "StartMissing");
    EXPECT_EQ(log.Messages(LogType_Error), Strings{"Coroutine 'Missing' couldn't be started!"});
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"missing: null"});
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, StartByNamePassesTheValueConvertedOrThroughReflection)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "CallWithArguments");
    // The tenths are whole numbers, so "float tenths:5" stands for 0.5 without a decimal point in
    // the text. Only the last routine is still waiting after its first step, hence the single
    // "label:1" in the next frame.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"int:3", "int:2", "int:-2", "float tenths:20", "float tenths:5", "double tenths:40", "string:text", "object:5",
                       "behaviour:runner", "pair:1,2", "long:7", "int:9", "label:0"}));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{"label:1"}}));
}

// Both too few and too many arguments are caught before the method runs, so the journal stays
// empty. These are errors in the log, while the value that cannot be converted arrives as an
// exception and is counted apart.
TEST_F(CoroutineTests, StartByNameWithTheWrongArgumentCountIsAnError)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "CallWithBadArguments");
    EXPECT_EQ(log.Messages(LogType_Error),
              (Strings{"Failed to call function TakesTwo of class CoroutineRunner\nCalling function TakesTwo with 1 "
                       "parameter but the function requires 2.",
                       "Failed to call function TakesInt of class CoroutineRunner\nCalling function TakesInt with no "
                       "parameters but the function requires 1."}));
    // A value reflection cannot convert either: the call throws, logged.
    EXPECT_EQ(log.Messages(LogType_Exception).size(), 1u);
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
}

TEST_F(CoroutineTests, InvokeOnceAfterItsTime)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "InvokePingLater");
    EXPECT_TRUE(IsInvoking(*runner));
    EXPECT_TRUE(IsInvoking(*runner, "Ping"));
    EXPECT_FALSE(IsInvoking(*runner, "Tick"));
    // The call is not yet due at 0.125 s and runs at 0.25 s. It is gone from the schedule
    // afterwards, which the native query and the script's own report both have to confirm.
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>{{}, {"ping"}, {}}));
    EXPECT_FALSE(IsInvoking(*runner));
    Call(*runner, "ReportInvoking");
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"any:False ping:False tick:False"});
}

TEST_F(CoroutineTests, InvokeRepeatingRunsAtItsRateUntilCancelled)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "InvokeTickRepeating");
    Call(*runner, "InvokePingLater");
    Call(*runner, "ReportInvoking");
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"any:True ping:True tick:True"});
    int ticks = 0;
    // Eight frames cover the time up to 1 s. Lines are counted instead of comparing whole journals
    // because "ping" falls in between.
    for (const Strings& frame : Frames(log, 8))
        for (const std::string& line : frame)
            ticks += line == "tick";
    // At 0, 1/4, 1/2, 3/4 and 1 s.
    EXPECT_EQ(ticks, 5);
    Call(*runner, "CancelTick");
    EXPECT_FALSE(IsInvoking(*runner, "Tick"));
    // Four empty journals: the vector is built with that many default elements.
    EXPECT_EQ(Frames(log, 4), (std::vector<Strings>(4)));

    Call(*runner, "InvokeTickRepeating");
    Call(*runner, "InvokePingLater");
    Call(*runner, "CancelAll");
    EXPECT_FALSE(IsInvoking(*runner));
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>(3)));
}

TEST_F(CoroutineTests, InvokeRepeatRateMustBeAboveTheMinimumOrZero)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "BadRates");
    const std::string raised = ": VelkaException: Invoke repeat rate has to be larger than 0.00001F)";
    // The limit itself is refused: 0.00001 raises just as 0.000005 and -1 do, and 0.0001 is the
    // first value here to pass.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"raised for 0.000005" + raised, "raised for -1" + raised, "raised for 0.00001" + raised, "accepted 0.0001"}));
    // The accepted rate left a repeating call behind, which would add its ticks to the journals
    // checked below.
    CancelInvoke(*runner);

    // Rate 0 is a single call.
    log.Clear();
    Call(*runner, "InvokeTickWithRateZero");
    EXPECT_EQ(Frames(log, 3), (std::vector<Strings>{{"tick"}, {}, {}}));
    // A method that takes a parameter is not invoked.
    Call(*runner, "InvokeWithParameter");
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
    EXPECT_FALSE(IsInvoking(*runner));
}

TEST_F(CoroutineTests, CoroutineCallsCheckTheRoutineBeforeTheBehaviour)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    MonoBehaviour* doomed = Runner();
    MonoObject* doomedWrapper = doomed->GetInstance();
    // The handle keeps the managed object alive past the destruction of its native side; it is
    // used as an argument after that, when it can no longer be asked for through doomed.
    const uint32_t held = scripting_gchandle_new(doomedWrapper);
    // On a live behaviour only the null routines raise; the layout flag flips.
    CallWith(*runner, "CoroutineChecks", runner->GetInstance());
    EXPECT_EQ(
        ScriptComponentTest::Journal(log),
        (Strings{"start null name: NullReferenceException: (null)", "start null routine: NullReferenceException: (null)",
                 "stop null routine: NullReferenceException: (null)", "stop null Coroutine: NullReferenceException: (null)", "instant ran",
                 "start name: none", "x:0", "start routine: none", "stop routine: none", "stop name: none", "useGUILayout: none"}));
    EXPECT_FALSE(runner->GetUseGUILayout());
    // The checks have started a coroutine on the live runner as well; stopping everything keeps it
    // out of the final count.
    StopAllCoroutines(*runner);
    log.Clear();
    // A destroyed one: the routine checks still come first, then the bare
    // null-reference exception.
    DestroyObjectHighLevel(doomed, false);
    CallWith(*runner, "CoroutineChecks", doomedWrapper);
    // The text after the exception's name tells the two checks apart: "(null)" comes from the
    // check of the routine, an empty message from the behaviour that is gone. The null routines
    // must give the first kind on a destroyed behaviour too.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"start null name: NullReferenceException: (null)", "start null routine: NullReferenceException: (null)",
                       "stop null routine: NullReferenceException: (null)", "stop null Coroutine: NullReferenceException: (null)",
                       "start name: NullReferenceException: ", "start routine: NullReferenceException: ",
                       "stop routine: NullReferenceException: ", "stop name: NullReferenceException: ",
                       "useGUILayout: NullReferenceException: "}));
    scripting_gchandle_free(held);
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, InvokeOfADestroyedOwnerIsDropped)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "InvokeTickRepeating");
    DestroyObjectHighLevel(runner, false);
    EXPECT_EQ(Frames(log, 2), (std::vector<Strings>(2)));
    // The repeating call is removed from the schedule with its owner, not merely skipped when its
    // time comes.
    EXPECT_EQ(GetDelayedCallManager()->GetScheduledCount(), 0u);
}

// An operation the test finishes by hand. Setting done resumes nobody: the waiter goes on when
// InvokeCoroutine is called, and done decides how a later yield of the same operation is treated.
class TestOperation : public AsyncOperation
{
public:
    bool done = false;
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
};

// The operation has room for one waiting coroutine. The second is refused with an error but not
// lost: it goes on as after a plain yield, one frame later, while the first waits until the
// operation calls back.
TEST_F(CoroutineTests, AsyncOperationResumesItsFirstWaiterWhenDone)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    TestOperation* operation = new TestOperation();
    // Held, so that the wrapper keeps its reference to the end.
    MonoObject* wrapper = CreateScriptingAsyncOperation(operation);
    const uint32_t held = scripting_gchandle_new(wrapper);
    CallWith(*runner, "WaitOnOperation", wrapper);
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings{"This asynchronous operation is already being yielded from another coroutine. An asynchronous "
                      "operation can only be yielded once."});
    EXPECT_TRUE(operation->HasCoroutineCallback());
    // The second waiter goes on in the next frame, yields it again, is refused
    // again; the first waits.
    log.Clear();
    Frame();
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"second:1"});
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{"second:2"}}));
    // done has to be set before the callback: the first waiter yields the operation again within
    // InvokeCoroutine, and would otherwise start waiting on it anew instead of going on in the
    // next frame.
    operation->done = true;
    log.Clear();
    operation->InvokeCoroutine();
    // No frame lies between the callback and this check, so the waiter was resumed inside
    // InvokeCoroutine itself.
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"first:1"});
    // Done now: a second yield of it goes on in the next frame.
    EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{"first:2"}, {}}));
    EXPECT_EQ(GetCoroutineCount(*runner), 0u);
    ExpectNothingLeft();
    // The wrapper's reference and ours.
    EXPECT_EQ(operation->GetRefCount(), 2);
    scripting_gchandle_free(held);
    operation->Release();
}

TEST_F(CoroutineTests, AUserAuthorizationAnswerResumesTheCoroutineWaitingOnTheRequest)
{
    struct Case
    {
        bool allow;
        const char* answered;
    };
    const Case cases[] = {{true, "answered:True,True"}, {false, "answered:False,False"}};
    for (const Case& c : cases)
    {
        // Each case starts without an answer on record; otherwise the permission granted in the
        // first would already be there when the second one asks.
        GetUserAuthorizationManager().ResetForTests(0);
        LogCapture log;
        MonoBehaviour* runner = Runner();
        Call(*runner, "WaitForAuthorization");
        EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"asked:False"});
        // Frames go by while nobody answers.
        EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{}, {}}));
        log.Clear();
        GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(c.allow, false);
        // The reply resumes the coroutine before it returns, with the answer already visible to
        // the script, so no frame is needed here.
        EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{c.answered});
        EXPECT_EQ(GetCoroutineCount(*runner), 0u);
        Destroy(runner);
        ExpectNothingLeft();
    }
    GetUserAuthorizationManager().ResetForTests(0);
}

// Stopping has to undo the link to the operation as well as the schedule. A callback left on it
// would later point at a coroutine that is gone, and the count of 2 shows that no reference was
// left either.
TEST_F(CoroutineTests, StoppedWaiterLeavesNoCallbackOnTheOperation)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    TestOperation* operation = new TestOperation();
    // Held, so that the wrapper keeps its reference to the end.
    MonoObject* wrapper = CreateScriptingAsyncOperation(operation);
    const uint32_t held = scripting_gchandle_new(wrapper);
    CallWith(*runner, "WaitOnOperation", wrapper);
    Call(*runner, "StopAll");
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(operation->GetRefCount(), 2);
    operation->done = true;
    operation->InvokeCoroutine();
    EXPECT_EQ(Frames(log, 1), (std::vector<Strings>{{}}));
    ExpectNothingLeft();
    scripting_gchandle_free(held);
    operation->Release();
}

// With no native operation to call back, such an object cannot hold a waiter for later; the
// coroutine steps on each frame as if it had yielded null.
TEST_F(CoroutineTests, AsyncOperationMadeInScriptIsAPlainYield)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    Call(*runner, "WaitOnScriptOperation");
    EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{{"script op:1"}, {"script op:2"}}));
    ExpectNothingLeft();
}

// The finalizer of a managed Coroutine runs on the collector's thread; the
// record is freed on the main thread when the queued tasks run.
TEST_F(CoroutineTests, FinalizerReleasesRecordsOnTheMainThread)
{
    LogCapture log;
    MonoBehaviour* runner = Runner();
    // Finished, kept by their managed objects only.
    Call(*runner, "ManyFinishing");
    Frames(log, 2);
    EXPECT_EQ(GetCoroutineCount(*runner), 0u);
    EXPECT_EQ(Unfinished(), m_Records);
    const size_t finished = GetFinishedCoroutineRecordCount();
    // Without finished records the comparison after the loop could not show anything, so the test
    // ends here.
    ASSERT_GT(finished, 0u);
    // The finalizers run on the collector's thread: nothing is freed until
    // the main thread runs its tasks.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const size_t before = GetLiveCoroutineRecordCount();
        CollectGarbage();
        // Equal before and after the collection, as finalizers may only queue the release; freeing
        // a record on their own thread would race with the main thread's use of it.
        EXPECT_EQ(GetLiveCoroutineRecordCount(), before);
        RunMainThreadTasks();
    }
    // Fewer, not none: a stale reference on a stack can keep some managed objects alive through
    // all three rounds.
    EXPECT_LT(GetFinishedCoroutineRecordCount(), finished);

    // Collected while they wait: the records stay and the waits go on.
    log.Clear();
    Call(*runner, "ManyFinishing");
    CollectGarbage();
    RunMainThreadTasks();
    // All 20 are still waiting and count as unfinished, whether or not their managed objects were
    // collected; a waiting record does not depend on its managed object.
    EXPECT_EQ(Unfinished(), m_Records + 20);
    EXPECT_EQ(Frames(log, 2), (std::vector<Strings>{Strings(20, "many:1"), Strings(20, "many:2")}));
    ExpectNothingLeft();
}

TEST_F(CoroutineTests, StressOfManyCoroutinesWhoseOwnersDieMidWait)
{
    LogCapture log;
    constexpr int kOwners = 100; // 100 coroutines each
    // IDs, because a destroyed owner would leave a dangling pointer here.
    std::vector<int> owners;
    for (int i = 0; i < kOwners; ++i)
    {
        MonoBehaviour* behaviour = ScriptComponentTest::AddScript(*Make("stress"), "CoroutineStress");
        Call(*behaviour, "Begin");
        owners.push_back(behaviour->GetInstanceID());
    }
    for (int frame = 0; frame < 12; ++frame)
    {
        Frame();
        // A tenth of the owners go each frame, in turns of destruction,
        // deactivation and disabling.
        for (int i = frame; i < kOwners; i += 12)
        {
            MonoBehaviour* behaviour = ToMonoBehaviour(Object::IDToPointer(owners[size_t(i)]));
            ASSERT_NE(behaviour, nullptr);
            // As 12 is a multiple of 3, all owners of one frame go the same way: frame 0 destroys,
            // frame 1 deactivates, frame 2 disables, frame 3 destroys again.
            if (i % 3 == 0)
                DestroyObjectHighLevel(behaviour->GetGameObjectPtr(), false);
            else if (i % 3 == 1)
                behaviour->GetGameObjectPtr()->SetSelfActive(false);
            else
                behaviour->SetEnabled(false);
        }
        if (frame % 4 == 0)
            CollectGarbage();
    }
    // Owners destroyed during the loop give null here and are passed over. The disabled ones are
    // still running their coroutines, so the schedule can only be empty once these objects are
    // gone as well.
    for (int id : m_Made)
        if (Object* go = Object::IDToPointer(id))
            DestroyObjectHighLevel(go, true);
    // These IDs are used up; the list must not offer them for another round of destruction.
    m_Made.clear();
    EXPECT_EQ(GetDelayedCallManager()->GetScheduledCount(), 0u);
    EXPECT_EQ(GetLiveCoroutineHandleCount(), m_Handles);
    // The managed objects were collected along the way; what the last
    // collection finalizes goes too.
    CollectGarbage();
    RunMainThreadTasks();
    EXPECT_EQ(Unfinished(), m_Records);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}
}
