// The preload manager with recording operations on its real thread: which
// operation is performed first, the order of integration, activation that
// holds later operations back, the frame budgets on a stepped clock, full
// waits, stopping and starting again, and the completion callbacks.
#include <climits>

#include "Runtime/Files/Loading/Tests/LoadingTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Strings = std::vector<std::string>;

// Operations named by index, owned by the test (the creator's reference).
struct Operations
{
    // Each operation is named by its index, so a journal entry such as "perform 2" points straight
    // back to list[2].
    explicit Operations(int count)
    {
        for (int i = 0; i < count; ++i)
            list.push_back(new RecordingOperation(std::to_string(i)));
    }
    // Gives back only the creator's reference. An operation that the manager still has queued has
    // another one, which is the manager's to release.
    ~Operations()
    {
        for (RecordingOperation* operation : list)
            operation->Release();
    }
    RecordingOperation& operator[](size_t i) { return *list[i]; }
    std::vector<RecordingOperation*> list;
};

// Keeps the journal's order, so the result can be compared with an expected sequence: "perform 2"
// with the prefix "perform " gives "2". An entry shorter than the prefix compares unequal, so
// substr never starts past its end.
Strings EntriesAfterPrefix(const Strings& entries, const std::string& prefix)
{
    Strings out;
    for (const std::string& entry : entries)
        if (entry.compare(0, prefix.size(), prefix) == 0)
            out.push_back(entry.substr(prefix.size()));
    return out;
}

using PreloadManagerTest = LoadingTest;
} // namespace

// Priorities decide which operation the thread takes next, and integration repeats that order
// instead of sorting again or going by the order of queueing.
TEST_F(PreloadManagerTest, HighestPriorityIsPerformedFirstAndIntegrationFollowsTheTakingOrder)
{
    struct Case
    {
        // priorities[i] belongs to the operation named i; order lists the names in the sequence
        // expected for both performing and integrating.
        std::vector<int> priorities;
        Strings order;
    };
    // In the last row operations 2 and 3 share priority 7, so 2 goes first as the one queued
    // earlier; then come 0 with 3, 4 with 2, and 1 with -1.
    const Case cases[] = {
        {{0, 0, 0}, {"0", "1", "2"}}, // ties go to the earlier one
        {{0, 5, 5, 1, 9}, {"4", "1", "2", "3", "0"}},
        {{3, -1, 7, 7, 2}, {"2", "3", "0", "4", "1"}},
    };
    for (const Case& c : cases)
    {
        // The journal is global and would otherwise still hold the entries of the case before.
        g_LoadingJournal.Clear();
        Operations operations(int(c.priorities.size()));
        // Everything is queued before the thread's first step starts it.
        for (size_t i = 0; i < c.priorities.size(); ++i)
        {
            // Set before queueing, so that all priorities stand when the thread makes its first
            // choice.
            operations[i].SetPriority(c.priorities[i]);
            Preload().AddToQueue(&operations[i]);
        }
        // The orders above depend on this: a thread already running could take operation 0 before
        // a higher priority was queued.
        EXPECT_FALSE(Preload().IsThreadRunning());
        Preload().WaitForAllAsyncOperationsToComplete();
        const Strings entries = g_LoadingJournal.Entries();
        EXPECT_EQ(EntriesAfterPrefix(entries, "perform "), c.order);
        EXPECT_EQ(EntriesAfterPrefix(entries, "integrate "), c.order);
        for (RecordingOperation* operation : operations.list)
        {
            EXPECT_TRUE(operation->IsDone());
            EXPECT_EQ(operation->GetRefCount(), 1); // the queue's reference is gone
        }
        // Ends the thread, because the wait leaves it running and the next case has to begin
        // without one.
        Preload().Stop();
    }
}

// A held operation blocks integration but not performing, so later operations pile up behind it in
// the performed state.
TEST_F(PreloadManagerTest, AnOperationNotAllowedToActivateHoldsBackEveryLaterOne)
{
    Operations operations(3);
    operations[0].allowActivation = false;
    // The lowest priority of the three makes this one the last to be performed. Once it reaches
    // kStatusPerformed, operation 2 has been performed as well.
    operations[1].SetPriority(-1);
    for (RecordingOperation* operation : operations.list)
        Preload().AddToQueue(operation);
    // The thread goes on performing; nothing is integrated behind the first.
    ASSERT_TRUE(WaitUntil([&] {
        // The first call starts the thread; the later ones are real frames in which something
        // could be integrated by mistake while the thread still works.
        Preload().UpdatePreloading();
        return operations[1].GetStatus() == PreloadManagerOperation::kStatusPerformed;
    }));
    // Everything is performed by now, so only the held first operation can keep these frames from
    // integrating.
    for (int frame = 0; frame < 5; ++frame)
        Preload().UpdatePreloading();
    EXPECT_EQ(operations[0].GetStatus(), PreloadManagerOperation::kStatusPerformed);
    EXPECT_FALSE(operations[0].IsDone());
    EXPECT_FALSE(operations[1].IsDone());
    EXPECT_FALSE(operations[2].IsDone());
    // Work that only waits for activation still counts as loading, even though the thread has
    // nothing left to perform.
    EXPECT_TRUE(Preload().IsLoadingOrQueued());
    EXPECT_TRUE(EntriesAfterPrefix(g_LoadingJournal.Entries(), "integrate ").empty());

    // Only the first was held, so allowing it frees the two behind it too. They follow in the
    // order taken, 0, 2, 1, and not in the order queued.
    operations[0].SetAllowSceneActivation(true);
    ASSERT_TRUE(WaitUntil([&] {
        Preload().UpdatePreloading();
        return !Preload().IsLoadingOrQueued();
    }));
    EXPECT_EQ(EntriesAfterPrefix(g_LoadingJournal.Entries(), "integrate "), (Strings{"0", "2", "1"}));
}

// A full wait that respected allowActivation could not end here, since nothing sets the flag while
// the caller is blocked. Stopping has to finish performed operations in the same way.
TEST_F(PreloadManagerTest, WaitingAndStoppingIntegrateOperationsNotAllowedToActivate)
{
    // The first round waits and leaves the thread running, so the second round queues to a live
    // thread before it stops it.
    for (bool stop : {false, true})
    {
        g_LoadingJournal.Clear();
        Operations operations(2);
        operations[0].allowActivation = false;
        Preload().AddToQueue(&operations[0]);
        Preload().AddToQueue(&operations[1]);
        // With the second one performed and the first held, both are left at the same point:
        // performed and not integrated.
        ASSERT_TRUE(WaitUntil([&] {
            Preload().UpdatePreloading();
            return operations[1].GetStatus() == PreloadManagerOperation::kStatusPerformed;
        }));
        if (stop)
            Preload().Stop();
        else
            Preload().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(operations[0].IsDone()) << stop;
        EXPECT_TRUE(operations[1].IsDone()) << stop;
        EXPECT_EQ(EntriesAfterPrefix(g_LoadingJournal.Entries(), "integrate "), (Strings{"0", "1"})) << stop;
        EXPECT_FALSE(Preload().IsLoadingOrQueued());
    }
}

TEST_F(PreloadManagerTest, OneFrameIntegratesWithinTheBudgetOfTheThreadPriority)
{
    // Each integration takes 1.5 ms on the stepped clock; the remaining
    // budget is truncated to whole milliseconds after each step.
    struct Case
    {
        // An int, so that a value without a name, such as the 3 below, can be listed and cast when
        // it is used.
        int priority;
        std::vector<int> budgets; // given to each operation integrated in the frame
    };
    // The numbers come out as the budget less the whole milliseconds spent so far. For 10 ms, the
    // time spent before each step is 0, 1.5, 3, 4.5, 6, 7.5 and 9, which leaves 10, 9, 7, 6, 4, 3
    // and 1. At 10.5 nothing is left and the frame ends after seven operations.
    const Case cases[] = {
        {kLowPriority, {2, 1}},
        {kBelowNormalPriority, {4, 3, 1}},
        {kNormalPriority, {10, 9, 7, 6, 4, 3, 1}},
        {3, {4, 3, 1}}, // any other value counts as 4 ms
    };
    // Elapsed time now comes from the integrateMs values, so the counts don't depend on the speed
    // of the machine.
    UseTestClock();
    for (const Case& c : cases)
    {
        // More operations than any budget here can use up, so that the budget ends the frame and
        // not a lack of work.
        Operations operations(40);
        // The first holds the others back until all are performed.
        operations[0].allowActivation = false;
        for (RecordingOperation* operation : operations.list)
        {
            operation->integrateMs = 1.5;
            Preload().AddToQueue(operation);
        }
        // Starts the thread but integrates nothing, because the first operation is held.
        Preload().UpdatePreloading();
        // Polls without running frames. At equal priority operation 39 is performed last, so its
        // status stands for all forty.
        ASSERT_TRUE(WaitUntil([&] { return operations[39].GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
        Preload().SetThreadPriority(ThreadPriority(c.priority));
        // The first operation has served as the gate. It costs no time and is integrated in a step
        // of its own, so the measured frame starts at operation 1 with the full budget.
        operations[0].integrateMs = 0.0;
        operations[0].allowActivation = true;
        Preload().UpdatePreloadingSingleStep(0, 0); // integrates the first alone
        ASSERT_TRUE(operations[0].IsDone());
        Preload().UpdatePreloading();
        std::vector<int> budgets;
        // Integration goes in order, so the first operation not done marks the end of the frame.
        // Each one's first recorded budget is what the frame had left when its turn came.
        for (size_t i = 1; i < 40 && operations[i].IsDone(); ++i)
            budgets.push_back(operations[i].budgets.at(0));
        EXPECT_EQ(budgets, c.budgets) << c.priority;
        // Integrates the operations the frame had no time for, so that the next case starts with
        // an empty queue.
        Preload().WaitForAllAsyncOperationsToComplete();
    }
    // High priority: 50 ms, 34 operations of 1.5 ms.
    Operations operations(40);
    // Here each operation is held, and all are allowed together further down, so the frame after
    // that is the first that can integrate any of them.
    for (RecordingOperation* operation : operations.list)
    {
        operation->integrateMs = 1.5;
        operation->allowActivation = false;
        Preload().AddToQueue(operation);
    }
    Preload().UpdatePreloading();
    ASSERT_TRUE(WaitUntil([&] { return operations[39].GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    for (RecordingOperation* operation : operations.list)
        operation->allowActivation = true;
    Preload().SetThreadPriority(kHighPriority);
    Preload().UpdatePreloading();
    int done = 0;
    for (RecordingOperation* operation : operations.list)
        done += operation->IsDone();
    // Before the 34th operation 33 * 1.5 = 49.5 ms are spent, which leaves 1 ms and lets it run.
    // After it 51 ms are spent and the frame is over.
    EXPECT_EQ(done, 34);
    EXPECT_EQ(operations[0].budgets.back(), 50);
    Preload().WaitForAllAsyncOperationsToComplete();
}

// One operation that must complete makes a single UpdatePreloading finish everything queued, with
// the thread priority raised for that time and put back afterwards.
TEST_F(PreloadManagerTest, MustCompleteNextFrameTurnsTheFrameIntoAFullWaitAtHighPriority)
{
    UseTestClock();
    Operations operations(20);
    std::vector<ThreadPriority> seen;
    for (RecordingOperation* operation : operations.list)
    {
        // At low priority the 2 ms budget would be gone after one such operation, so twenty
        // finished in one call can't come from an ordinary frame.
        operation->integrateMs = 100.0; // far beyond any frame budget
        // Reads the priority during the integration itself; before and after the call only the
        // restored value can be seen.
        operation->onIntegrate = [&] { seen.push_back(Preload().GetThreadPriority()); };
    }
    // The flag is on the last one, so the nineteen queued ahead of it have to be finished in the
    // same call.
    operations[19].mustComplete = true;
    Preload().SetThreadPriority(kLowPriority);
    for (RecordingOperation* operation : operations.list)
        Preload().AddToQueue(operation);
    Preload().UpdatePreloading();
    for (RecordingOperation* operation : operations.list)
        EXPECT_TRUE(operation->IsDone());
    // Exactly twenty entries also show that each operation was integrated once.
    EXPECT_EQ(seen, std::vector<ThreadPriority>(20, kHighPriority));
    EXPECT_EQ(Preload().GetThreadPriority(), kLowPriority);
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, IsLoadingOrQueuedFromQueueingUntilTheLastIntegration)
{
    Operations operations(2);
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
    operations[1].allowActivation = false;
    Preload().AddToQueue(&operations[0]);
    Preload().AddToQueue(&operations[1]);
    // True from queueing on, although no step has started the thread yet.
    EXPECT_TRUE(Preload().IsLoadingOrQueued());
    ASSERT_TRUE(WaitUntil([&] {
        Preload().UpdatePreloading();
        return operations[0].IsDone() && operations[1].GetStatus() == PreloadManagerOperation::kStatusPerformed;
    }));
    EXPECT_TRUE(Preload().IsLoadingOrQueued()); // performed, not integrated
    operations[1].allowActivation = true;
    // One frame is enough, as the operation is already performed and lacked only the permission.
    Preload().UpdatePreloading();
    EXPECT_TRUE(operations[1].IsDone());
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
}

// Stop treats the two kinds of work differently: what was performed is still integrated, what is
// only queued is released with its callback dropped. A later request starts a new thread.
TEST_F(PreloadManagerTest, StopReleasesWhatWasNeverPerformedAndTheManagerStartsAgain)
{
    // Idle: returns at once.
    Preload().Stop();
    EXPECT_FALSE(Preload().IsThreadRunning());

    // The first operation makes the thread wait for its integration, so the
    // second is still queued when the stop comes.
    Operations operations(3);
    operations[0].canContinue = false;
    operations[0].allowActivation = false;
    struct Counts
    {
        // The callbacks are plain static functions, so the counters are reached through the self
        // pointer given to SetCoroutineCallback.
        int calls = 0, cleanups = 0;
        static void Call(Object*, void* self) { ++static_cast<Counts*>(self)->calls; }
        static void Cleanup(void* self) { ++static_cast<Counts*>(self)->cleanups; }
    } counts;
    operations[1].SetCoroutineCallback(&Counts::Call, nullptr, &counts, &Counts::Cleanup);
    Preload().AddToQueue(&operations[0]);
    Preload().AddToQueue(&operations[1]);
    ASSERT_TRUE(WaitUntil([&] {
        Preload().UpdatePreloading();
        return operations[0].GetStatus() == PreloadManagerOperation::kStatusPerformed;
    }));
    Preload().Stop();
    EXPECT_FALSE(Preload().IsThreadRunning());
    EXPECT_TRUE(operations[0].IsDone());
    // Still waiting and back to the test's own reference: the queue let go of it without
    // performing it.
    EXPECT_EQ(operations[1].GetStatus(), PreloadManagerOperation::kStatusWaiting);
    EXPECT_EQ(operations[1].GetRefCount(), 1);
    // Cleanup without a call: whatever the callback holds is given back, but the coroutine is not
    // resumed by an operation that never ran.
    EXPECT_EQ(counts.cleanups, 1);
    EXPECT_EQ(counts.calls, 0);
    EXPECT_FALSE(operations[1].HasCoroutineCallback());
    EXPECT_FALSE(Preload().IsLoadingOrQueued());
    EXPECT_EQ(EntriesAfterPrefix(g_LoadingJournal.Entries(), "perform "), Strings{"0"});

    // A new thread on demand.
    Preload().AddToQueue(&operations[2]);
    Preload().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operations[2].IsDone());
    // Unlike Stop, a full wait leaves the thread running for the next operations.
    EXPECT_TRUE(Preload().IsThreadRunning());
}

// The wake-ups gather because queueing alone does not start the thread. With a count that stops at
// 256, 744 of the 1000 would be lost, and a thread that takes one operation per wake-up would not
// get to the end.
TEST_F(PreloadManagerTest, AThousandOperationsQueuedBeforeTheFirstStepAreAllPerformed)
{
    // More wake-ups than a 256-capped semaphore holds.
    Operations operations(1000);
    for (RecordingOperation* operation : operations.list)
        Preload().AddToQueue(operation);
    Preload().WaitForAllAsyncOperationsToComplete();
    for (RecordingOperation* operation : operations.list)
        ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(EntriesAfterPrefix(g_LoadingJournal.Entries(), "perform ").size(), 1000u);
}

TEST_F(PreloadManagerTest, TheLoadingThreadRunsItsCallbacksAndAttachesToTheRecordedDomain)
{
    // Static, because lambdas without captures have to reach them. They are set again below since
    // statics keep their values when the test is repeated in one process.
    static std::atomic<int> wakeUps{0};
    static std::atomic<void*> attached{nullptr};
    static std::atomic<int> detached{0};
    static int domain = 0;
    wakeUps = 0;
    attached = nullptr;
    detached = 0;
    // Starts from a copy of the current hooks, so those not replaced here stay as they are.
    LoadingHooks hooks = GetLoadingHooks();
    hooks.currentScriptingDomain = [] { return static_cast<void*>(&domain); };
    hooks.attachThreadToDomain = [](void* d) { attached = d; };
    hooks.detachThreadFromDomain = [] { ++detached; };
    SetLoadingHooks(hooks);
    // Kept in a variable so that Unregister is given the same callback as Register.
    auto callback = [] { ++wakeUps; };
    GlobalCallbacks::Get().preloadStep.Register(callback);
    Operations operations(3);
    for (RecordingOperation* operation : operations.list)
        Preload().AddToQueue(operation);
    Preload().WaitForAllAsyncOperationsToComplete();
    // Stopping first ends the thread, so the detach has happened and the counters no longer change
    // when they are read.
    Preload().Stop();
    GlobalCallbacks::Get().preloadStep.Unregister(callback);
    EXPECT_EQ(attached.load(), &domain);
    EXPECT_EQ(detached.load(), 1);
    EXPECT_EQ(wakeUps.load(), 4); // one per operation and the stop's
}

// The cleanup runs exactly once however the callback ends, while the call itself needs a target
// that still exists or none at all.
TEST_F(PreloadManagerTest, CompletionCallbacksAndScriptPriority)
{
    struct Record
    {
        std::vector<std::string> calls;
        static void Call(Object* target, void* self)
        {
            static_cast<Record*>(self)->calls.push_back("call " + std::to_string(target->GetInstanceID()));
        }
        static void Cleanup(void* self) { static_cast<Record*>(self)->calls.push_back("cleanup"); }
    };
    struct Case
    {
        bool destroyTarget;
        bool invoke;
        bool expectCall;
    };
    const Case cases[] = {
        {false, true, true},
        {true, true, false},   // a target that is gone: only the cleanup
        {false, false, false}, // cleared: only the cleanup
    };
    for (const Case& c : cases)
    {
        Record record;
        Object* target = Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked);
        // Read now, because the target may be destroyed before the expected entry is built from
        // its ID.
        const int targetID = target->GetInstanceID();
        RecordingOperation* operation = new RecordingOperation("op");
        // A second callback replaces the first without its cleanup.
        operation->SetCoroutineCallback(&Record::Call, nullptr, &record, &Record::Cleanup);
        // Both callbacks share one record, so a cleanup run by the replacement would show up as a
        // second "cleanup" entry.
        operation->SetCoroutineCallback(&Record::Call, target, &record, &Record::Cleanup);
        if (c.destroyTarget)
            DestroySingleObject(target);
        if (c.invoke)
            operation->InvokeCoroutine();
        else
            operation->ClearCoroutineCallback();
        EXPECT_FALSE(operation->HasCoroutineCallback());
        operation->InvokeCoroutine(); // nothing stored any more
        std::vector<std::string> expected;
        if (c.expectCall)
            expected.push_back("call " + std::to_string(targetID));
        // Expected in each case, and after the call where there is one.
        expected.push_back("cleanup");
        EXPECT_EQ(record.calls, expected);
        operation->Release();
    }

    RecordingOperation* operation = new RecordingOperation("op");
    LogCapture log;
    operation->SetPriorityFromScript(7);
    EXPECT_EQ(operation->GetPriority(), 7);
    // From script a negative priority becomes 0 and is reported, whereas SetPriority takes -1 as
    // it is in the ordering tests above. The 7 before it must not log, as exactly one message is
    // expected.
    operation->SetPriorityFromScript(-3);
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Priority can't be set to negative value"});
    operation->Retain();
    EXPECT_EQ(operation->GetRefCount(), 2);
    operation->Release();
    operation->Release();
}
