/*
 * Tests the deletion of objects on a background thread that is fed records of object pointers
 * through a stream, and the debugger prompt. A TaggedObject journals its clean-up and, from its
 * destructor, its tag, the thread and the stream's released position. Tests submit batches or IDs,
 * wait until nothing is pending or stop the thread, and compare the journal with what they
 * submitted. The fixture clears the shared journal and starts a thread before each of its tests.
 * The prompt tests run in child processes with prepared input.
 */
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// What the batch thread saw while destroying one object.
struct Destruction
{
    int tag;
    Thread::ThreadID thread;
    std::string threadName;
    uint64_t releasedBytes; // the stream's released read position at that moment
    bool operator==(const Destruction&) const = default;
};
void PrintTo(const Destruction& d, std::ostream* os)
{
    *os << "{tag " << d.tag << ", thread " << d.thread << " '" << d.threadName << "', released " << d.releasedBytes << "}";
}

// Destructors add to the journal from the batch thread while the test thread may be submitting, so
// every write to the containers below takes this lock.
std::mutex s_JournalMutex;
std::vector<Destruction> s_Destructions;
std::map<int, int> s_Cleanups;         // tag → MainThreadCleanup calls
std::vector<int> s_DestroyedCallbacks; // instance IDs

// Holds the first gated destructor until the test opens the gate.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};
// A gated destructor uses this without a null check, so it has to be set before a gated object can
// be destroyed and stay valid until that destructor is done.
Gate* s_Gate = nullptr;

class TaggedObject : public Object
{
public:
    // The stream is looked up once, at construction. An object made while no thread exists
    // therefore has a null m_Stream and reports 0 released bytes. One made while the thread runs
    // must be destroyed before that stream goes away.
    TaggedObject(MemLabelId label, ObjectCreationMode mode, int tag, bool gated)
        : Object(label, mode), m_Tag(tag), m_Gated(gated), m_Stream(GetBatchDeleteStream())
    {
    }
    ~TaggedObject() override
    {
        if (m_Gated)
        {
            // Announces the arrival, then blocks the batch thread inside this destructor. The wait
            // gives up the mutex, which lets the test take it to set open, and the predicate
            // covers both a spurious wake-up and a gate that is already open.
            std::unique_lock<std::mutex> lock(s_Gate->mutex);
            s_Gate->entered = true;
            s_Gate->changed.notify_all();
            s_Gate->changed.wait(lock, [] { return s_Gate->open; });
        }
        char name[16] = {};
        // A Linux thread name holds at most 15 characters plus the terminator, so the tests expect
        // "BatchDeleteObje" where Thread::GetName gives "BatchDeleteObjects".
        pthread_getname_np(pthread_self(), name, sizeof(name));
        // Sampled while the object's record is still being worked on. As the position moves on
        // only after a whole record, all objects of one record report the position where that
        // record starts.
        const uint64_t released = m_Stream ? m_Stream->GetPublishedReadPosition() : 0;
        std::lock_guard<std::mutex> lock(s_JournalMutex);
        s_Destructions.push_back({m_Tag, Thread::GetCurrentThreadID(), name, released});
    }
    void MainThreadCleanup() override
    {
        m_CleanedUp.store(true);
        std::lock_guard<std::mutex> lock(s_JournalMutex);
        ++s_Cleanups[m_Tag];
    }
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(GameObject); }

    static TaggedObject* Create(int tag, bool gated = false)
    {
        // The memory comes from the labelled allocator under the same label the constructor gets,
        // as the object is later freed by the code under test and not by a plain delete here. Once
        // the ID is assigned, IDToPointer can find the object.
        void* memory = operator new(sizeof(TaggedObject), kMemBaseObject, false, 16, __FILE__, __LINE__);
        auto* object = new (memory) TaggedObject(kMemBaseObject, kObjectCreationLocked, tag, gated);
        Object::AllocateAndAssignInstanceID(object);
        return object;
    }

    int Tag() const { return m_Tag; }
    bool CleanedUp() const { return m_CleanedUp.load(); }

private:
    int m_Tag;
    bool m_Gated;
    const ThreadedStreamBuffer* m_Stream;
    // Atomic because the looker thread of the drain test reads it while the test thread is
    // cleaning objects up.
    std::atomic<bool> m_CleanedUp{false};
};

void JournalDestroyedCallback(int instanceID)
{
    std::lock_guard<std::mutex> lock(s_JournalMutex);
    s_DestroyedCallbacks.push_back(instanceID);
}

std::vector<Destruction> Destructions()
{
    std::lock_guard<std::mutex> lock(s_JournalMutex);
    return s_Destructions;
}

// Half-open: Range(256, 512) gives 256 to 511, and Range(0, 0) is empty.
std::vector<int> Range(int first, int end)
{
    std::vector<int> tags;
    for (int tag = first; tag < end; ++tag)
        tags.push_back(tag);
    return tags;
}

// Bytes one record of the given count takes: the count, padding to a
// pointer's alignment, the slots.
uint64_t RecordBytes(int count) { return sizeof(Object*) + uint64_t(count) * sizeof(Object*); }

class BatchDeleteTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        s_Destructions.clear();
        s_Cleanups.clear();
        s_DestroyedCallbacks.clear();
        m_Hooks.Edit([](SerializeHooks& hooks) { hooks.objectDestroyed = &JournalDestroyedCallback; });
        // Started last, once the journal is empty and the destroyed hook is in place.
        StartBatchDeleteThread();
        ASSERT_NE(GetBatchDeleteThread(), nullptr);
        // Kept because GetBatchDeleteThread returns null after a stop, when some tests still have
        // to compare thread IDs.
        m_ThreadID = GetBatchDeleteThread()->GetThreadId();
    }
    void TearDown() override
    {
        // Stopping drains what the test left queued, so it comes before the hooks and the object
        // model are taken down. A test that has already stopped the thread is fine, since a second
        // stop does nothing.
        StopBatchDeleteThread();
        m_Hooks.Restore();
        ObjectModelTest::TearDown();
    }

    std::vector<TaggedObject*> MakeObjects(int count)
    {
        std::vector<TaggedObject*> objects;
        for (int tag = 0; tag < count; ++tag)
            objects.push_back(TaggedObject::Create(tag));
        return objects;
    }

    Thread::ThreadID m_ThreadID = 0;
    HookOverride<&GetSerializeHooks, &SetSerializeHooks> m_Hooks;
};
}

TEST_F(BatchDeleteTest, RecordsHoldAtMost256SlotsAndSkipNullOnes)
{
    // Each case submits its objects (tags 0…n-1) and names the records the
    // thread must find: their counts and the tags they free, in order.
    struct Record
    {
        int count;
        std::vector<int> tags;
    };
    using Submit = std::function<void(const std::vector<TaggedObject*>&)>;
    const int kUnloaded = 1234567; // no object has this ID
    // A pick of 0 or more is an index into the objects; a negative one is negated and passed on as
    // an ID, so -kUnloaded asks for 1234567.
    auto byID = [](std::vector<int> picks) -> Submit {
        return [picks](const std::vector<TaggedObject*>& objects) {
            std::vector<int> ids;
            for (int pick : picks)
                ids.push_back(pick < 0 ? -pick : objects[size_t(pick)]->GetInstanceID());
            DeleteObjectsInBatches(ids.data(), int(ids.size()));
        };
    };
    // Here a negative pick adds a null pointer instead.
    auto byBatch = [](int requested, std::vector<int> picks) -> Submit {
        return [requested, picks](const std::vector<TaggedObject*>& objects) {
            DeletionBatch batch = BeginDeletionBatch(requested);
            for (int pick : picks)
            {
                AddToDeletionBatch(batch, pick < 0 ? nullptr : objects[size_t(pick)]);
                // Every slot array begins on a pointer boundary.
                EXPECT_EQ(reinterpret_cast<uintptr_t>(batch.slots) % alignof(Object*), 0u);
            }
            // Checked again outside the loop, because the case that adds nothing never enters it.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(batch.slots) % alignof(Object*), 0u);
            SubmitDeletionBatch(batch);
            EXPECT_EQ(batch.slots, nullptr);
        };
    };
    // IDs split into records of up to 256 with an exact last one: 600 gives 256, 256 and 88. A
    // batch keeps the count it was begun with, so 10 begun with 7 added stays a record of 10, and
    // 1000 is cut to 256. Its overflow record has the full 256 slots even for one object, whereas
    // 257 by ID ends in a record of 1. Unloaded and repeated IDs still take a slot but free
    // nothing: seven IDs, four objects.
    struct Case
    {
        const char* name;
        int objects;
        Submit submit;
        std::vector<Record> records;
    } cases[] = {
        {"600 by ID", 600, byID(Range(0, 600)), {{256, Range(0, 256)}, {256, Range(256, 512)}, {88, Range(512, 600)}}},
        {"257 by ID", 257, byID(Range(0, 257)), {{256, Range(0, 256)}, {1, {256}}}},
        {"unloaded and repeated IDs", 4, byID({0, -kUnloaded, 1, 1, 2, -kUnloaded, 3}), {{7, {0, 1, 2, 3}}}},
        {"10 begun, 7 added", 7, byBatch(10, Range(0, 7)), {{10, Range(0, 7)}}},
        {"256 begun, 257 added", 257, byBatch(256, Range(0, 257)), {{256, Range(0, 256)}, {256, {256}}}},
        {"1000 begun", 3, byBatch(1000, Range(0, 3)), {{256, Range(0, 3)}}},
        {"null objects added", 2, byBatch(4, {0, -1, 1}), {{4, {0, 1}}}},
        {"0 begun, 1 added", 1, byBatch(0, {0}), {{1, {0}}}},
        // Nothing added: one record of a single null slot, not the count that
        // would end the thread.
        {"0 begun, none added", 0, byBatch(0, {}), {{1, {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StopBatchDeleteThread(); // a fresh stream, released positions from 0
        StartBatchDeleteThread();
        // Read again for each case, since the restart makes m_ThreadID from SetUp out of date.
        const Thread::ThreadID thread = GetBatchDeleteThread()->GetThreadId();
        s_Destructions.clear();
        s_Cleanups.clear();
        s_DestroyedCallbacks.clear();

        std::vector<TaggedObject*> objects = MakeObjects(c.objects);
        std::vector<int> ids;
        for (TaggedObject* object : objects)
            ids.push_back(object->GetInstanceID());
        c.submit(objects);
        // A record stops being pending only after its destructors have run, so the journal is
        // complete once this wait ends.
        ASSERT_TRUE(WaitUntil([] { return !HasPendingBatchDeletes(); }));

        std::vector<Destruction> expected;
        // Follows the released position through the records. With 8-byte pointers a record of 256
        // takes 8 + 2048 = 2056 bytes, so the 600 case has records at 0, 2056 and 4112 and ends at
        // 4112 + 8 + 704 = 4824.
        uint64_t start = 0;
        for (const Record& record : c.records)
        {
            for (int tag : record.tags)
                expected.push_back({tag, thread, "BatchDeleteObje", start});
            start += RecordBytes(record.count);
        }
        EXPECT_EQ(Destructions(), expected);
        // The end position also counts slots that freed nothing, so a wrong record count shows up
        // here even when the right objects were destroyed.
        EXPECT_EQ(GetBatchDeleteStream()->GetPublishedReadPosition(), start);

        // Every object was prepared once: one clean-up, one destroyed call,
        // and it left the map.
        std::map<int, int> cleanups;
        for (int tag = 0; tag < c.objects; ++tag)
            cleanups[tag] = 1;
        EXPECT_EQ(s_Cleanups, cleanups);
        // The callbacks come in submission order and once per object, also for the ID that was
        // passed twice.
        EXPECT_EQ(s_DestroyedCallbacks, ids);
        EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
    }
}

TEST_F(BatchDeleteTest, StopDrainsEverythingSubmittedWhileOtherThreadsLookUp)
{
    const int kCount = 3000;
    std::vector<TaggedObject*> objects = MakeObjects(kCount);
    std::vector<int> ids;
    for (TaggedObject* object : objects)
        ids.push_back(object->GetInstanceID());

    // A loading thread's view: under the object lock, a mapped object is
    // whole and has not been cleaned up.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> lookups{0};
    std::thread looker([&] {
        while (!stop.load())
            for (int id : ids)
            {
                // The lock covers the lookup and the use of the pointer. Released in between, the
                // object could be cleaned up or freed while it is being inspected.
                LockObjectCreation();
                // Null is a normal answer here: it means the object has already left the map. Only
                // an object that is found can count as torn.
                if (auto* object = static_cast<TaggedObject*>(Object::IDToPointer(id)))
                    torn += object->GetInstanceID() != id || object->CleanedUp();
                UnlockObjectCreation();
                ++lookups;
            }
    });
    // The deletions start once the looker runs: on a busy machine it might
    // otherwise first get a core after they have all ended.
    while (lookups.load() == 0)
        std::this_thread::yield();

    // Mixed ways in: by ID, then a batch that overflows into a second record,
    // then by ID again.
    DeleteObjectsInBatches(ids.data(), 1000);
    DeletionBatch batch = BeginDeletionBatch(100);
    // 300 objects go into a batch begun for 100. Together with the 1000 IDs before and the 1700
    // after, each of the 3000 objects is submitted exactly once and in tag order.
    for (int i = 1000; i < 1300; ++i)
        AddToDeletionBatch(batch, objects[size_t(i)]);
    SubmitDeletionBatch(batch);
    DeleteObjectsInBatches(ids.data() + 1300, kCount - 1300);
    // The stop returns after everything submitted has been destroyed, so no separate wait is
    // needed. The looker runs on until afterwards, which keeps lookups going during the whole
    // drain.
    StopBatchDeleteThread();
    stop = true;
    looker.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(lookups.load(), 0);
    EXPECT_EQ(GetBatchDeleteThread(), nullptr);
    EXPECT_FALSE(HasPendingBatchDeletes());
    const std::vector<Destruction> destructions = Destructions();
    ASSERT_EQ(destructions.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i)
    {
        // Tags were given in creation order, so tag i at position i shows that the order holds
        // across both ways of submitting.
        EXPECT_EQ(destructions[size_t(i)].tag, i);
        EXPECT_EQ(destructions[size_t(i)].thread, m_ThreadID);
    }
    for (int id : ids)
        EXPECT_EQ(Object::IDToPointer(id), nullptr);
}

TEST_F(BatchDeleteTest, LongRunsWrapTheRingAndKeepTheirOrder)
{
    // Over two laps of the 512 KiB ring; the writer may have to wait for space.
    const int kRounds = 20;
    // 26 full records a round. With 8-byte pointers that is 26 * 2056 = 53456 bytes, and 20 rounds
    // make 1069120, just above twice the ring's 524288. Fewer rounds or objects would fail the
    // check on the write position.
    const int kPerRound = 256 * 26;
    int tag = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        DeletionBatch batch = BeginDeletionBatch(kMaxDeletionBatchSlots);
        // Objects are created while the batch is open, and tag runs on across the rounds, so the
        // order is checked over the whole run and not round by round.
        for (int i = 0; i < kPerRound; ++i)
            AddToDeletionBatch(batch, TaggedObject::Create(tag++));
        SubmitDeletionBatch(batch);
    }
    // The position counts all bytes ever written and does not wrap with the ring, so it can exceed
    // the ring's size.
    EXPECT_GT(GetBatchDeleteStream()->GetPublishedWritePosition(), 2 * kBatchDeleteStreamSize);
    StopBatchDeleteThread();
    const std::vector<Destruction> destructions = Destructions();
    ASSERT_EQ(destructions.size(), size_t(tag));
    // Mismatches are summed into one number, so a failure prints one line and not up to 133120.
    int outOfOrder = 0;
    for (int i = 0; i < tag; ++i)
        outOfOrder += destructions[size_t(i)].tag != i;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(Object::GetLoadedObjectCount(), 0);
}

TEST_F(BatchDeleteTest, RecordsArePendingUntilTheThreadReleasesThem)
{
    Gate gate;
    s_Gate = &gate;
    TaggedObject* held = TaggedObject::Create(0, true);
    TaggedObject* next = TaggedObject::Create(1);
    const int heldID = held->GetInstanceID();

    DeletionBatch batch = BeginDeletionBatch(2);
    // The gated object takes the first slot, so while it is held the thread cannot reach next
    // either.
    AddToDeletionBatch(batch, held);
    AddToDeletionBatch(batch, next);
    // An open batch is neither visible to the thread nor prepared yet.
    EXPECT_FALSE(HasPendingBatchDeletes());
    EXPECT_EQ(Object::IDToPointer(heldID), held);
    EXPECT_FALSE(held->CleanedUp());

    SubmitDeletionBatch(batch);
    EXPECT_EQ(Object::IDToPointer(heldID), nullptr); // prepared on this thread at submit
    {
        // Without this wait the record could be pending merely because the thread had not started
        // on it, and the checks below would prove nothing.
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    // The thread is inside the record: it has not released it.
    EXPECT_TRUE(HasPendingBatchDeletes());
    // held journals itself only after the gate opens, and next comes after it.
    EXPECT_TRUE(Destructions().empty());
    {
        // Set under the mutex, so the change cannot slip in between the destructor's check of open
        // and its going to sleep.
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(WaitUntil([] { return !HasPendingBatchDeletes(); }));
    const std::vector<Destruction> destructions = Destructions();
    ASSERT_EQ(destructions.size(), 2u);
    EXPECT_EQ(destructions[0].tag, 0);
    EXPECT_EQ(destructions[1].tag, 1);
    // Cleared only after the wait above, when the gated destructor no longer needs the gate; the
    // gate itself is a local of this test.
    s_Gate = nullptr;
}

TEST_F(BatchDeleteTest, ThreadLifecycleAndPriority)
{
    Thread* thread = GetBatchDeleteThread();
    EXPECT_STREQ(thread->GetName(), "BatchDeleteObjects");
    EXPECT_EQ(thread->GetPriority(), kBelowNormalPriority);
    EXPECT_TRUE(thread->IsRunning());
    SetBatchDeleteThreadPriority(kLowPriority);
    EXPECT_EQ(thread->GetPriority(), kLowPriority);

    // Stopping with nothing queued, twice; then a second life.
    EXPECT_FALSE(HasPendingBatchDeletes());
    StopBatchDeleteThread();
    EXPECT_EQ(GetBatchDeleteThread(), nullptr);
    EXPECT_EQ(GetBatchDeleteStream(), nullptr);
    EXPECT_FALSE(HasPendingBatchDeletes());
    StopBatchDeleteThread();
    SetBatchDeleteThreadPriority(kHighPriority); // no thread: nothing to set

    StartBatchDeleteThread();
    ASSERT_NE(GetBatchDeleteThread(), nullptr);
    // Neither the low priority given to the first thread nor the high one set without a thread
    // carries over to the new one.
    EXPECT_EQ(GetBatchDeleteThread()->GetPriority(), kBelowNormalPriority);
    const int id = TaggedObject::Create(7)->GetInstanceID();
    DeleteObjectsInBatches(&id, 1);
    // Read before the stop, after which there is no thread to ask.
    const Thread::ThreadID second = GetBatchDeleteThread()->GetThreadId();
    StopBatchDeleteThread();
    // The released position is 0 again because the second thread came with a new stream.
    EXPECT_EQ(Destructions(), (std::vector<Destruction>{{7, second, "BatchDeleteObje", 0}}));
}

TEST_F(BatchDeleteTest, WithoutTheThreadObjectsAreDeletedAtOnce)
{
    StopBatchDeleteThread();
    TaggedObject* added = TaggedObject::Create(0);
    const int byID = TaggedObject::Create(1)->GetInstanceID();
    const int addedID = added->GetInstanceID();

    DeletionBatch batch = BeginDeletionBatch(4);
    // Null slots after the begin mark the mode without a thread. AddToDeletionBatch then deletes
    // the object itself, before any submit, as the lookup below shows.
    EXPECT_EQ(batch.slots, nullptr);
    AddToDeletionBatch(batch, added);
    EXPECT_EQ(Object::IDToPointer(addedID), nullptr);
    SubmitDeletionBatch(batch);
    DeleteObjectsInBatches(&byID, 1);
    // A null ID array is accepted here even with a count of 3: the journal below still holds just
    // the two objects.
    DeleteObjectsInBatches(nullptr, 3);

    EXPECT_FALSE(HasPendingBatchDeletes());
    const std::vector<Destruction> destructions = Destructions();
    ASSERT_EQ(destructions.size(), 2u);
    EXPECT_EQ(destructions[0].tag, 0);
    EXPECT_EQ(destructions[1].tag, 1);
    for (const Destruction& d : destructions)
        EXPECT_EQ(d.thread, Thread::GetCurrentThreadID());
    EXPECT_EQ(s_DestroyedCallbacks, (std::vector<int>{addedID, byID}));
}

// ---------------------------------------------------------------------------
// Debugger prompt, in child processes: each starts with the prompt not shown.

namespace
{
const char kPromptLine[] = "Debug: You can attach a debugger now if you want\n";

// Runs body in a child whose error stream comes back to the test and whose
// input holds two lines; afterwards the child reports what input is left.
// Exit 77: no pseudo-terminal here.
ChildProcessResult RunPromptChild(bool terminal, std::function<void()> body)
{
    // The prompt is shown once per process, so a child per case gives each a fresh start. It also
    // keeps the environment changes and the replaced descriptors out of the test process.
    return RunInChildProcess([terminal, body](int output) -> int {
        alarm(20); // a wait that never ends fails the test instead of hanging it
        // On a terminal the empty first line answers the prompt, and "rest" shows whether more
        // than that one line was taken.
        const char input[] = "\nrest\n";
        int reader = -1;
        if (terminal)
        {
            // O_NOCTTY keeps the pseudo-terminal from becoming the child's controlling terminal.
            // What is written to the master side arrives as typed input on the side opened as
            // reader.
            const int master = posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
                return 77;
            reader = open(ptsname(master), O_RDWR | O_NOCTTY);
            if (reader < 0)
                return 77;
            // Written before body runs, so the prompt finds its answer waiting. The - 1 leaves out
            // the string terminator: six bytes are sent.
            if (write(master, input, sizeof(input) - 1) != ssize_t(sizeof(input) - 1))
                return 3;
        }
        else
        {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0 || write(pipeEnds[1], input, sizeof(input) - 1) != ssize_t(sizeof(input) - 1))
                return 3;
            // With the write end closed, a read past the six bytes meets end of file and does not
            // block.
            close(pipeEnds[1]);
            reader = pipeEnds[0];
        }
        dup2(reader, STDIN_FILENO);
        // The prompt and the report of leftover input share one descriptor, so the test receives
        // them in the order they were written.
        dup2(output, STDERR_FILENO);
        body();
        char left[64] = {};
        // A single read is enough in both modes: a pipe hands over everything left, while a
        // terminal in its default line mode returns one line, here "rest".
        const ssize_t n = read(STDIN_FILENO, left, sizeof(left) - 1);
        WriteToDescriptor(output, "input left: " + std::string(left, n > 0 ? size_t(n) : 0));
        return 0;
    });
}
}

TEST(DebuggerAttachPrompt, ShownOnceAndOnlyWithTheVariable)
{
    // Both lines survive in all these cases: input from a pipe is not a terminal, so the prompt is
    // printed but nothing is read.
    const std::string untouched = "input left: \nrest\n";
    struct Case
    {
        const char* name;
        std::function<void()> body;
        std::string output;
    } cases[] = {
        {"variable unset",
         [] {
             unsetenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
             OfferDebuggerAttach();
             OfferDebuggerAttach();
         },
         untouched},
        {"variable set, three calls",
         [] {
             setenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1", 1);
             OfferDebuggerAttach();
             OfferDebuggerAttach();
             OfferDebuggerAttach();
         },
         kPromptLine + untouched},
        {"variable set to nothing",
         [] {
             // An empty value counts as set; only a missing variable suppresses the prompt.
             setenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
             OfferDebuggerAttach();
             OfferDebuggerAttach();
         },
         kPromptLine + untouched},
        {"a call before the variable does not use up the prompt",
         [] {
             unsetenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
             OfferDebuggerAttach();
             // The earlier call, made without the variable, left the prompt unused, so this one
             // prints it. The last call of this case finds the variable set again and stays
             // silent, because the prompt has been shown.
             setenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "yes", 1);
             OfferDebuggerAttach();
             unsetenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
             OfferDebuggerAttach();
             setenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "yes", 1);
             OfferDebuggerAttach();
         },
         kPromptLine + untouched},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChildProcessResult result = RunPromptChild(false, c.body);
        // Only the terminal branch can return 77, so this test needs no skip.
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(DebuggerAttachPrompt, WaitsForOneLineOnATerminal)
{
    const ChildProcessResult result = RunPromptChild(true, [] {
        setenv("VELKA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "1", 1);
        OfferDebuggerAttach();
        // The second call must neither print nor read; if it read, "rest" would be missing from
        // the report.
        OfferDebuggerAttach();
    });
    if (result.exitStatus == 77)
        GTEST_SKIP() << "no pseudo-terminal available";
    EXPECT_EQ(result.exitStatus, 0);
    // The empty line was the confirmation; the next one is still there.
    std::string expected = kPromptLine;
    // This line appears only when the input is a terminal; the pipe cases above expect the first
    // line alone.
    expected += "Press Enter to continue.\n";
    expected += "input left: rest\n";
    EXPECT_EQ(result.output, expected);
}
