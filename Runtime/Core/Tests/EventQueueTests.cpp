#include "Runtime/Core/Events/EventQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/EventQueueRing.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    ASSERT_NE(ReserveAndCommit(ring, "first", 5), nullptr);  // 12 bytes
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
    // Set when the reader gives up, so writers waiting for room in a full
    // ring end and the test fails instead of hanging in the joins.
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&ring, &stop, w] {
            for (int i = 0; i < kPerWriter; ++i)
            {
                // Sizes vary so records wrap at every offset.
                uint32_t record[8] = {static_cast<uint32_t>(w), static_cast<uint32_t>(i)};
                const uint32_t size = 8 + 4 * static_cast<uint32_t>(i % 7);
                for (uint32_t k = 2; k < size / 4; ++k)
                    record[k] = static_cast<uint32_t>(w * 1000 + k);
                void* r;
                while ((r = ring.Reserve(size)) == nullptr)
                {
                    if (stop.load(std::memory_order_relaxed))
                        return;
                    std::this_thread::yield();
                }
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
        if (w >= static_cast<uint32_t>(kWriters))
        {
            ADD_FAILURE() << "record from writer " << w;
            break;
        }
        intact = intact && static_cast<int>(i) == next[w] && size == 8 + 4 * (i % 7);
        for (uint32_t k = 2; k < size / 4; ++k)
            intact = intact && record[k] == w * 1000 + k;
        next[w] = static_cast<int>(i) + 1;
        ++received;
    }
    stop = true;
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
        {{0xFFFFFFFF, 0, 0, 0}, {0, 1, 0, 0}, true},                                                // (w1:w0) (0, 0xFFFFFFFF) < (1, 0)
        {{0, 1, 0, 0}, {0xFFFFFFFF, 0, 0, 0}, false},          {{5, 5, 0, 9}, {5, 5, 1, 0}, false}, // equal low halves: (w3:w2)
        {{5, 5, 0xFFFFFFFF, 0}, {5, 5, 0, 1}, true},           {{7, 7, 7, 7}, {7, 7, 7, 7}, false},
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

// Payloads of the test events are zero-terminated texts.
class RecordingListener : public EventListener
{
public:
    RecordingListener(const char* name, EventId id = kTestEvent) : m_Name(name), m_Id(id) {}
    void HandleEvent(const EventId& id, void* payload) override
    {
        EXPECT_TRUE(id == m_Id);
        g_Calls->push_back(m_Name + ":" + static_cast<const char*>(payload));
        if (queue != nullptr && toRemove != nullptr)
            queue->RemoveListener(toRemove);
        if (queue != nullptr && textToSend != nullptr)
        {
            const char* text = textToSend;
            textToSend = nullptr;
            queue->SendEvent(m_Id, text, std::strlen(text) + 1);
        }
    }
    void GetEventId(EventId& id) override { id = m_Id; }
    EventListener* GetFinalListener() override { return finalListener; }

    IEventQueue* queue = nullptr;
    EventListener* toRemove = nullptr;
    const char* textToSend = nullptr;
    EventListener* finalListener = nullptr;

private:
    std::string m_Name;
    EventId m_Id;
};

void SendText(IEventQueue& queue, const EventId& id, const char* text) { EXPECT_TRUE(queue.SendEvent(id, text, std::strlen(text) + 1)); }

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

TEST_F(EventQueueTest, DispatchCallsListenersNewestFirstThenTheFinalListener)
{
    EventQueue queue(4096);
    RecordingListener first("first"), second("second"), fallback("final"), other("other", kOtherEvent);
    queue.AddListener(&first);
    queue.AddListener(&second);
    queue.AddListener(&other);
    queue.SetFinalListener(&fallback);
    SendText(queue, kTestEvent, "hi");
    EXPECT_TRUE(calls.empty()); // nothing runs before dispatch
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"second:hi", "first:hi", "final:hi"}));

    calls.clear();
    queue.RemoveListener(&first);
    RecordingListener replacement("replacement");
    queue.SetFinalListener(&replacement); // replaces the earlier final listener
    SendText(queue, kTestEvent, "x");
    SendText(queue, kOtherEvent, "y");
    SendText(queue, EventId{7, 7, 7, 7}, "dropped"); // no entry for the type
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"second:x", "replacement:x", "other:y"}));
}

TEST_F(EventQueueTest, AddingAListenerInstallsTheFinalListenerItNames)
{
    EventQueue queue(4096);
    RecordingListener fallback("final"), listener("listener");
    listener.finalListener = &fallback;
    queue.AddListener(&listener);
    SendText(queue, kTestEvent, "e");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"listener:e", "final:e"}));

    // The final listener stays when the listener that named it leaves.
    calls.clear();
    queue.RemoveListener(&listener);
    SendText(queue, kTestEvent, "f");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"final:f"}));
}

TEST_F(EventQueueTest, ListenersAddedAndRemovedThroughEventsFromOtherThreads)
{
    EventQueue queue(4096);
    RecordingListener listener("l");
    std::thread([&] {
        queue.SendEvent(AddHandlerEvent{&listener});
        SendText(queue, kTestEvent, "one");
        queue.SendEvent(RemoveHandlerEvent{&listener});
        SendText(queue, kTestEvent, "two");
    }).join();
    EXPECT_TRUE(calls.empty()); // delivered at the dispatch, not at the post
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"l:one"}));
    EXPECT_EQ(listener.m_NextListener, nullptr);
}

TEST_F(EventQueueTest, ListenersMayRemoveThemselvesOrTheNextOneWhileDispatched)
{
    const struct
    {
        const char* name;
        int remover; // index of the listener that removes, in dispatch order
        int removed; // index of the one it removes
        std::vector<std::string> expected;
    } cases[] = {
        {"itself", 0, 0, {"c:1", "b:1", "a:1", "b:2", "a:2"}},
        {"the next", 0, 1, {"c:1", "a:1", "c:2", "a:2"}},
        {"the last", 1, 2, {"c:1", "b:1", "c:2", "b:2"}},
        {"an earlier one", 2, 0, {"c:1", "b:1", "a:1", "b:2", "a:2"}},
    };
    for (const auto& c : cases)
    {
        calls.clear();
        EventQueue queue(4096);
        RecordingListener a("a"), b("b"), d("c");
        queue.AddListener(&a);
        queue.AddListener(&b);
        queue.AddListener(&d);
        RecordingListener* inDispatchOrder[] = {&d, &b, &a};
        inDispatchOrder[c.remover]->queue = &queue;
        inDispatchOrder[c.remover]->toRemove = inDispatchOrder[c.removed];
        SendText(queue, kTestEvent, "1");
        queue.DispatchEvents();
        inDispatchOrder[c.remover]->queue = nullptr;
        SendText(queue, kTestEvent, "2");
        queue.DispatchEvents();
        EXPECT_EQ(calls, c.expected) << c.name;
    }
}

TEST_F(EventQueueTest, AddingALinkedListenerAgainIsIgnored)
{
    EventQueue queue(4096);
    RecordingListener a("a"), b("b");
    queue.AddListener(&a);
    queue.AddListener(&b);
    queue.AddListener(&a); // last in the list: its link is null
    queue.AddListener(&b); // first in the list
    queue.SendEvent(AddHandlerEvent{&a});
    SendText(queue, kTestEvent, "once");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"b:once", "a:once"}));
    EXPECT_EQ(b.m_NextListener, &a);
    EXPECT_EQ(a.m_NextListener, nullptr);
}

TEST_F(EventQueueTest, RemovingAListenerThatWasNeverAddedChangesNothing)
{
    EventQueue queue(4096);
    RecordingListener a("a"), stranger("stranger"), otherType("other", kOtherEvent);
    queue.AddListener(&a);
    queue.RemoveListener(&stranger);
    queue.RemoveListener(&otherType); // a type without an entry
    SendText(queue, kTestEvent, "e");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"a:e"}));
}

TEST_F(EventQueueTest, AnEventSentFromAListenerArrivesInTheSameRunAfterTheQueuedOnes)
{
    EventQueue queue(4096);
    RecordingListener a("a");
    a.queue = &queue;
    a.textToSend = "from inside";
    queue.AddListener(&a);
    SendText(queue, kTestEvent, "first");
    SendText(queue, kTestEvent, "second");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"a:first", "a:second", "a:from inside"}));
}

TEST_F(EventQueueTest, ListenerAddedWhileDispatchingWaitsForTheNextEvent)
{
    EventQueue queue(4096);
    RecordingListener late("late");
    struct Adder : EventListener
    {
        EventQueue* queue;
        EventListener* toAdd;
        void HandleEvent(const EventId&, void* payload) override
        {
            g_Calls->push_back(std::string("adder:") + static_cast<const char*>(payload));
            queue->AddListener(toAdd);
        }
        void GetEventId(EventId& id) override { id = kTestEvent; }
    } adder;
    adder.queue = &queue;
    adder.toAdd = &late;
    queue.AddListener(&adder);
    SendText(queue, kTestEvent, "1");
    SendText(queue, kTestEvent, "2");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"adder:1", "late:2", "adder:2"}));
}

TEST_F(EventQueueTest, OversizedPayloadIsRefusedAtSendAndTheLimitFits)
{
    EventQueue queue(8192);
    RecordingListener listener("l");
    queue.AddListener(&listener);
    std::string limit(EventQueue::kMaxPayloadSize, 'z');
    EXPECT_EQ(EventQueue::kMaxPayloadSize, 2048u);
    limit[0] = 'a';
    limit[limit.size() - 2] = 'b';
    limit.back() = '\0';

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

    queue.DispatchEvents();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "l:" + std::string(limit.c_str()));
}

TEST_F(EventQueueTest, PayloadThatCannotFitASmallRingIsRefused)
{
    EventQueue queue(64);
    std::vector<std::string> errors;
    {
        LogCapture log;
        char payload[41] = {};
        EXPECT_TRUE(queue.SendEvent(kTestEvent, payload, 40)); // 4 + 16 + 40 = 60 < 64
        queue.DispatchEvents();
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
    struct Counter : EventListener
    {
        int next[kSenders] = {};
        int received = 0;
        bool ordered = true;
        void HandleEvent(const EventId&, void* payload) override
        {
            int value[2];
            std::memcpy(value, payload, sizeof(value));
            ordered = ordered && value[1] == next[value[0]];
            next[value[0]] = value[1] + 1;
            ++received;
        }
        void GetEventId(EventId& id) override { id = kTestEvent; }
    } counter;
    queue.AddListener(&counter);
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
        queue.DispatchEvents();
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
    RecordingListener listener("l");
    queue.AddListener(&listener);
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i)
    {
        std::string text = "event" + std::to_string(i);
        SendText(queue, kTestEvent, text.c_str());
        expected.push_back("l:" + text);
    }
    // Forty records do not fit 256 bytes: the sends made room by dispatching.
    EXPECT_FALSE(calls.empty());
    queue.DispatchEvents();
    EXPECT_EQ(calls, expected);
}

TEST_F(EventQueueTest, BuiltInEventsWithoutAPointerChangeNothing)
{
    EventQueue queue(4096);
    RecordingListener listener("l");
    queue.AddListener(&listener);
    // An add event whose pointer is null, then one too short to hold one,
    // right after an event whose bytes would name the listener.
    queue.SendEvent(AddHandlerEvent{nullptr});
    EventListener* pointer = &listener;
    queue.SendEvent(kOtherEvent, &pointer, sizeof(pointer));
    queue.SendEvent(RemoveHandlerEvent::kEventId, &pointer, 2);
    SendText(queue, kTestEvent, "still here");
    queue.DispatchEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"l:still here"}));
}

TEST_F(EventQueueTest, TextEventsCarryTheTextItself)
{
    const std::string longest(EventQueue::kMaxPayloadSize - 1, 'x');
    const struct
    {
        const char* name;
        std::string payload; // sent with its size, zero bytes included
        bool sent;
        std::string printed;
    } cases[] = {
        {"text", std::string("hello from a plug-in", 21), true, "hello from a plug-in\n"},
        {"empty text", std::string(1, '\0'), true, "\n"},
        {"bytes after the zero", std::string("one\0two", 7), true, "one\n"},
        {"the largest payload", longest + '\0', true, longest + "\n"},
        {"no zero byte", "unterminated", false, ""},
        {"no bytes", "", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EventQueue queue(1 << 16);
        RecordingListener listener("plug-in", LogStringEvent::kEventId);
        queue.AddListener(&listener);
        // The queue copies the bytes: the sender's buffer may change before dispatch.
        std::vector<char> buffer(c.payload.begin(), c.payload.end());
        LogCapture log;
        EXPECT_EQ(queue.SendEvent(LogStringEvent::kEventId, buffer.data(), buffer.size()), c.sent);
        std::fill(buffer.begin(), buffer.end(), '?');
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        if (c.sent)
            EXPECT_TRUE(errors.empty());
        else
            EXPECT_EQ(errors, (std::vector<std::string>{"Text event of " + std::to_string(c.payload.size()) +
                                                        " bytes has no terminating zero byte; the event was not sent"}));

        ConsoleCapture console;
        queue.DispatchEvents();
        EXPECT_EQ(console.Finish(), c.printed);
        // Other listeners of the type get the same text.
        if (c.sent)
            EXPECT_EQ(calls, (std::vector<std::string>{"plug-in:" + c.printed.substr(0, c.printed.size() - 1)}));
        else
            EXPECT_TRUE(calls.empty());
        calls.clear();
    }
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
