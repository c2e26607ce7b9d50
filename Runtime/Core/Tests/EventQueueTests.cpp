#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/EventQueueRing.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
void* ReserveAndCommit(EventQueueRing& ring, const void* payload, uint32_t size)
{
    void* record = ring.Reserve(size);
    if (record != nullptr)
        ring.Commit(record, payload, 0, size);
    return record;
}

std::string ReadText(EventQueueRing& ring)
{
    char buffer[256] = {};
    uint32_t size = 0;
    if (!ring.Read(buffer, &size))
        return "<empty>";
    return std::string(buffer, size);
}
}

TEST(EventQueueRing, PayloadWrapsFromTheEndToTheStart)
{
    EventQueueRing ring(64);
    char filler[52] = {};
    ASSERT_NE(ReserveAndCommit(ring, filler, sizeof(filler)), nullptr);
    EXPECT_EQ(ReadText(ring).size(), sizeof(filler));
    ASSERT_EQ(ring.GetReadPosition(), 56u);

    const char text[] = "abcdefghijklmnopqrst"; // 20 bytes: 4 at the end, 16 at the start
    void* record = ReserveAndCommit(ring, text, 20);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ring.GetReservePosition(), 16u);
    EXPECT_EQ(ReadText(ring), "abcdefghijklmnopqrst");
    EXPECT_EQ(ReadText(ring), "<empty>");
    EXPECT_EQ(ring.GetReadPosition(), 16u);
}

TEST(EventQueueRing, RefusesWhatWouldReachTheReadPosition)
{
    EventQueueRing ring(64);
    // The ring never fills completely: a record as large as the ring, or one
    // that ends exactly on the read position, is refused.
    EXPECT_EQ(ring.Reserve(60), nullptr);
    EXPECT_EQ(ring.Reserve(0xFFFFFFFFu), nullptr);

    ASSERT_NE(ReserveAndCommit(ring, "first", 5), nullptr); // 12 bytes
    ASSERT_NE(ReserveAndCommit(ring, "second", 6), nullptr); // 12 bytes, ends at 24
    // 40 bytes from 24 end exactly at the buffer end with the reader at 0.
    EXPECT_EQ(ring.Reserve(36), nullptr);
    EXPECT_EQ(ring.GetReservePosition(), 24u);
    EXPECT_EQ(ReadText(ring), "first");
    EXPECT_EQ(ReadText(ring), "second");
    EXPECT_EQ(ReadText(ring), "<empty>");

    // With the reader caught up the same reservation fits.
    char payload[36];
    for (int i = 0; i < 36; ++i)
        payload[i] = static_cast<char>('A' + i % 26);
    ASSERT_NE(ReserveAndCommit(ring, payload, 36), nullptr);
    EXPECT_EQ(ring.GetReservePosition(), 0u);
    EXPECT_EQ(ReadText(ring), std::string(payload, 36));
    EXPECT_EQ(ReadText(ring), "<empty>");
}

TEST(EventQueueRing, CommitsPublishInReservationOrder)
{
    EventQueueRing ring(256);
    void* a = ring.Reserve(1);
    void* b = ring.Reserve(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::atomic<bool> bCommitted{false};
    std::thread writer([&] {
        ring.Commit(b, "b", 0, 1); // waits for a
        bCommitted = true;
    });
    EXPECT_EQ(ReadText(ring), "<empty>"); // b cannot be visible before a
    ring.Commit(a, "a", 0, 1);
    writer.join();
    EXPECT_TRUE(bCommitted);
    EXPECT_EQ(ReadText(ring), "a");
    EXPECT_EQ(ReadText(ring), "b");
}

TEST(EventQueueRing, ManyWritersOneReaderLapTheRing)
{
    constexpr int kWriters = 4, kPerWriter = 3000;
    EventQueueRing ring(512);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&ring, w] {
            for (int i = 0; i < kPerWriter; ++i)
            {
                // Sizes vary so records wrap at every offset.
                uint32_t record[8] = {static_cast<uint32_t>(w), static_cast<uint32_t>(i)};
                const uint32_t size = 8 + 4 * static_cast<uint32_t>(i % 7);
                for (uint32_t k = 2; k < size / 4; ++k)
                    record[k] = static_cast<uint32_t>(w * 1000 + k);
                void* r;
                while ((r = ring.Reserve(size)) == nullptr)
                    std::this_thread::yield();
                ring.Commit(r, record, 0, size);
            }
        });
    std::vector<int> next(kWriters, 0);
    int received = 0;
    bool intact = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < kWriters * kPerWriter && std::chrono::steady_clock::now() < deadline)
    {
        uint32_t record[8];
        uint32_t size = 0;
        if (!ring.Read(record, &size))
        {
            std::this_thread::yield();
            continue;
        }
        const uint32_t w = record[0], i = record[1];
        ASSERT_LT(w, static_cast<uint32_t>(kWriters));
        intact = intact && static_cast<int>(i) == next[w] && size == 8 + 4 * (i % 7);
        for (uint32_t k = 2; k < size / 4; ++k)
            intact = intact && record[k] == w * 1000 + k;
        next[w] = static_cast<int>(i) + 1;
        ++received;
    }
    for (auto& t : writers)
        t.join();
    EXPECT_EQ(received, kWriters * kPerWriter);
    EXPECT_TRUE(intact);
}

TEST(EventQueueIds, OrderComparesLowThenHighHalves)
{
    const struct
    {
        EventId a, b;
        bool less;
    } cases[] = {
        {{0xFFFFFFFF, 0, 0, 0}, {0, 1, 0, 0}, true},  // (w1:w0) (0, 0xFFFFFFFF) < (1, 0)
        {{0, 1, 0, 0}, {0xFFFFFFFF, 0, 0, 0}, false},
        {{5, 5, 0, 9}, {5, 5, 1, 0}, false},          // equal low halves: (w3:w2)
        {{5, 5, 0xFFFFFFFF, 0}, {5, 5, 0, 1}, true},
        {{7, 7, 7, 7}, {7, 7, 7, 7}, false},
        {{0, 0x80000000, 0, 0}, {0, 0x7FFFFFFF, 0, 0}, false}, // unsigned
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a < c.b, c.less) << c.a.w0 << " " << c.a.w1 << " " << c.a.w2 << " " << c.a.w3;
}

namespace
{
constexpr EventId kTestEvent{1, 2, 3, 4};
constexpr EventId kOtherEvent{9, 9, 9, 9};

std::vector<std::string>* g_Calls = nullptr;

class RecordingHandler : public IEventHandler
{
public:
    RecordingHandler(const char* name, EventId id = kTestEvent) : m_Name(name), m_Id(id) {}
    void HandleEvent(const EventHeader& header, void* payload, size_t size) override
    {
        EXPECT_TRUE(header.id == m_Id);
        g_Calls->push_back(m_Name + ":" + std::string(static_cast<const char*>(payload), size));
        if (queueToLeave != nullptr)
            queueToLeave->RemoveHandler(this);
    }
    void GetEventId(EventId& id) const override { id = m_Id; }

    IEventQueue* queueToLeave = nullptr;

private:
    std::string m_Name;
    EventId m_Id;
};

class EventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls = &calls; }
    void TearDown() override { g_Calls = nullptr; }
    std::vector<std::string> calls;
};

// The texts of the errors logged, as written.
std::vector<std::string> ErrorTexts(const LogCapture& log)
{
    std::vector<std::string> texts;
    for (const LogCapture::Entry& e : log.Entries(LogType_Error))
        texts.push_back(e.text);
    return texts;
}
}

TEST_F(EventQueueTest, DispatchCallsRegisteredHandlersInOrderThenTheDefault)
{
    EventQueue queue(4096);
    RecordingHandler first("first"), second("second"), fallback("default"), other("other", kOtherEvent);
    queue.AddHandler(&first);
    queue.AddHandler(&second);
    queue.AddHandler(&other);
    queue.SetDefaultHandler(kTestEvent, &fallback);
    EXPECT_TRUE(queue.SendEvent(kTestEvent, "hi", 2));
    EXPECT_TRUE(calls.empty()); // nothing runs before dispatch
    queue.Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"first:hi", "second:hi", "default:hi"}));

    calls.clear();
    queue.RemoveHandler(&first);
    queue.SetDefaultHandler(kTestEvent, nullptr);
    queue.SendEvent(kTestEvent, "x", 1);
    queue.SendEvent(kOtherEvent, "y", 1);
    queue.Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"second:x", "other:y"}));
}

TEST_F(EventQueueTest, HandlersAddedAndRemovedThroughEventsFromOtherThreads)
{
    EventQueue queue(4096);
    RecordingHandler handler("h");
    std::thread([&] {
        queue.SendEvent(AddHandlerEvent{&handler});
        queue.SendEvent(kTestEvent, "one", 3);
        queue.SendEvent(RemoveHandlerEvent{&handler});
        queue.SendEvent(kTestEvent, "two", 3);
    }).join();
    queue.Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"h:one"}));
}

TEST_F(EventQueueTest, HandlerMayRemoveItselfWhileDispatched)
{
    EventQueue queue(4096);
    RecordingHandler once("once"), stays("stays");
    once.queueToLeave = &queue;
    queue.AddHandler(&once);
    queue.AddHandler(&stays);
    queue.SendEvent(kTestEvent, "1", 1);
    queue.SendEvent(kTestEvent, "2", 1);
    queue.Dispatch();
    EXPECT_EQ(calls, (std::vector<std::string>{"once:1", "stays:1", "stays:2"}));
}

TEST_F(EventQueueTest, OversizedPayloadIsRefusedAtSendAndTheLimitFits)
{
    EventQueue queue(8192);
    RecordingHandler handler("h");
    queue.AddHandler(&handler);
    std::string limit(EventQueue::kMaxPayloadSize, 'z');
    EXPECT_EQ(EventQueue::kMaxPayloadSize, 2048u);
    limit[0] = 'a';
    limit.back() = 'b';

    std::vector<std::string> errors;
    {
        LogCapture log;
        std::string tooLarge(EventQueue::kMaxPayloadSize + 1, 'q');
        EXPECT_FALSE(queue.SendEvent(kTestEvent, tooLarge.data(), tooLarge.size()));
        EXPECT_TRUE(queue.SendEvent(kTestEvent, limit.data(), limit.size()));
        errors = ErrorTexts(log);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Event payload of 2049 bytes is larger than the event queue limit of 2048 bytes; the event was not sent\n\n");

    queue.Dispatch();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "h:" + limit);
}

TEST_F(EventQueueTest, PayloadThatCannotFitASmallRingIsRefused)
{
    EventQueue queue(64);
    std::vector<std::string> errors;
    {
        LogCapture log;
        char payload[41] = {};
        EXPECT_TRUE(queue.SendEvent(kTestEvent, payload, 40)); // 4 + 16 + 40 = 60 < 64
        queue.Dispatch();
        EXPECT_FALSE(queue.SendEvent(kTestEvent, payload, 41));
        errors = ErrorTexts(log);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Event payload of 41 bytes is larger than the event queue limit of 40 bytes; the event was not sent\n\n");
}

TEST_F(EventQueueTest, SendersOnOtherThreadsWaitForTheOwnersDispatch)
{
    constexpr int kSenders = 3, kPerSender = 400;
    EventQueue queue(512);
    struct Counter : IEventHandler
    {
        int next[kSenders] = {};
        int received = 0;
        bool ordered = true;
        void HandleEvent(const EventHeader&, void* payload, size_t size) override
        {
            int value[2];
            ASSERT_EQ(size, sizeof(value));
            std::memcpy(value, payload, sizeof(value));
            ordered = ordered && value[1] == next[value[0]];
            next[value[0]] = value[1] + 1;
            ++received;
        }
        void GetEventId(EventId& id) const override { id = kTestEvent; }
    } counter;
    queue.AddHandler(&counter);
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&queue, s] {
            for (int i = 0; i < kPerSender; ++i)
            {
                const int value[2] = {s, i};
                queue.SendEvent(kTestEvent, value, sizeof(value));
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (counter.received < kSenders * kPerSender && std::chrono::steady_clock::now() < deadline)
    {
        queue.Dispatch();
        std::this_thread::yield();
    }
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(counter.received, kSenders * kPerSender);
    EXPECT_TRUE(counter.ordered);
}

TEST_F(EventQueueTest, OwnerSendingIntoAFullRingDispatchesFirst)
{
    EventQueue queue(256); // room for a few small events only
    RecordingHandler handler("h");
    queue.AddHandler(&handler);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
    {
        std::string text = "event" + std::to_string(i);
        queue.SendEvent(kTestEvent, text.data(), text.size());
        expected.push_back("h:" + text);
    }
    queue.Dispatch();
    EXPECT_EQ(calls, expected);
}

TEST_F(EventQueueTest, LogStringEventPrintsTheTextOnTheConsole)
{
    EventQueue queue(4096);
    static const char kText[] = "hello from a plug-in";
    queue.SendEvent(LogStringEvent{kText});

    ConsoleCapture console;
    queue.Dispatch();
    std::string printed = console.Finish();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed, "hello from a plug-in\n");
}

TEST(EventQueueGlobal, CreatedOnceAndGoneAfterDestroy)
{
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
    EventQueue* queue = CreateGlobalEventQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(CreateGlobalEventQueue(), queue);
    EXPECT_EQ(GetGlobalEventQueue(), queue);
    DestroyGlobalEventQueue();
    EXPECT_EQ(GetGlobalEventQueue(), nullptr);
}
