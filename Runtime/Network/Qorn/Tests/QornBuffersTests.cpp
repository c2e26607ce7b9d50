// Records and blocks given back in bursts: each returns to its own pool or
// bus, a shared block stays until its last reference, and the limits count
// them as in use until the burst is flushed, then free for the next take.
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornBuffers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

namespace qorn
{
namespace
{

TransportEvent* RecordWithBlock(EventPool& pool, MessageBus& bus)
{
    TransportEvent* event = pool.Take();
    EXPECT_NE(event, nullptr);
    if (event != nullptr)
        event->buffer = bus.Take();
    return event;
}

TEST(QornBuffers, BatchedReleasesReturnToTheirOwnPoolAndBusOnFlush)
{
    EventPool sentEvents("sent", 8), receivedEvents("received", 8);
    MessageBus sent("sent", 256, 8), received("received", 256, 8);
    ReleaseBatch batch;

    TransportEvent* a = RecordWithBlock(sentEvents, sent);
    TransportEvent* b = RecordWithBlock(receivedEvents, received);
    TransportEvent* c = RecordWithBlock(sentEvents, sent);
    // A block shared by two records, as a datagram's messages share it.
    TransportEvent* d = receivedEvents.Take();
    TransportEvent* e = receivedEvents.Take();
    d->buffer = e->buffer = received.Take();
    RetainPacket(d->buffer);

    // Changing pools (or buses) hands the gathered chain back.
    batch.Release(sentEvents, a);
    batch.Release(receivedEvents, b);
    batch.Release(sentEvents, c);
    batch.Release(receivedEvents, d);
    EXPECT_EQ(sentEvents.InUse(), 0u);
    EXPECT_EQ(receivedEvents.InUse(), 2u); // d waits, e is held
    EXPECT_EQ(sent.InUse(), 1u);           // c's block waits: d's block is shared, so the bus did not change
    EXPECT_EQ(received.InUse(), 1u);       // the shared block
    batch.Flush();
    EXPECT_EQ(sentEvents.InUse(), 0u);
    EXPECT_EQ(receivedEvents.InUse(), 1u);
    EXPECT_EQ(sent.InUse(), 0u);
    EXPECT_EQ(received.InUse(), 1u); // e still holds it
    EXPECT_EQ(e->buffer->references.load(), 1u);
    batch.Release(receivedEvents, e);
    batch.Flush();
    EXPECT_EQ(receivedEvents.InUse(), 0u);
    EXPECT_EQ(received.InUse(), 0u);

    // Everything returned is taken again up to the limit, and no further.
    std::vector<PacketBuffer*> blocks;
    while (PacketBuffer* block = sent.Take())
    {
        EXPECT_EQ(block->references.load(), 1u);
        EXPECT_EQ(block->length, 0u);
        blocks.push_back(block);
    }
    EXPECT_EQ(blocks.size(), 8u);
    for (PacketBuffer* block : blocks)
        ReleasePacket(block);
    EXPECT_EQ(sent.InUse(), 0u);
}

// Pushes left unpublished stay out of the consumer's sight but take their
// room; a publish shows them all, in order, and a plain push publishes what
// waited before it.
TEST(QornBuffers, UnpublishedPushesShowAtThePublishAndTakeTheirRoom)
{
    TransportEvent items[4];
    SpscQueue<TransportEvent> queue(3); // room for three
    ASSERT_TRUE(queue.PushUnpublished(&items[0]));
    ASSERT_TRUE(queue.PushUnpublished(&items[1]));
    EXPECT_EQ(queue.Peek(), nullptr);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Size(), 0u);
    ASSERT_TRUE(queue.PushUnpublished(&items[2]));
    EXPECT_FALSE(queue.PushUnpublished(&items[3]));
    EXPECT_FALSE(queue.Push(&items[3]));
    queue.Publish();
    EXPECT_EQ(queue.Size(), 3u);
    EXPECT_EQ(queue.Pop(), &items[0]);
    EXPECT_EQ(queue.Pop(), &items[1]);

    // The freed room is seen by the producer; a plain push shows the
    // unpublished one before it.
    ASSERT_TRUE(queue.PushUnpublished(&items[3]));
    EXPECT_EQ(queue.Pop(), &items[2]);
    EXPECT_EQ(queue.Pop(), nullptr);
    ASSERT_TRUE(queue.Push(&items[0]));
    EXPECT_EQ(queue.Pop(), &items[3]);
    EXPECT_EQ(queue.Pop(), &items[0]);
    queue.Publish(); // nothing waits: no change
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Size(), 0u);
}

// Records held in the ring's slots behave as pointers through the plain
// queue: random pushes, publishes and reads give the same answers and the
// same records, and each ring refuses exactly at its capacity.
TEST(QornBuffers, RingOfRecordsAnswersAsThePlainQueueUpToItsCapacity)
{
    struct Record
    {
        uint32_t stamp;
        uint16_t length;
    };
    for (const size_t asked : {size_t(1), size_t(3), size_t(4), size_t(100)})
    {
        SCOPED_TRACE(asked);
        SpscRing<Record> ring(asked);
        SpscQueue<TransportEvent> plain(asked);
        ASSERT_GE(ring.Capacity(), asked);
        std::vector<TransportEvent> items(ring.Capacity() + 1);
        std::mt19937 random(static_cast<uint32_t>(asked));
        uint32_t pushed = 0, read = 0, refused = 0;
        for (int step = 0; step < 4000; ++step)
        {
            const uint32_t pick = random() % 8;
            if (pick < 4)
            {
                TransportEvent& item = items[pushed % items.size()];
                item.stamp = pushed;
                item.length = static_cast<uint16_t>(random());
                const bool kept = ring.PushUnpublished({item.stamp, item.length});
                ASSERT_EQ(kept, plain.PushUnpublished(&item));
                // Full only with every slot taken.
                ASSERT_EQ(kept, pushed - read < ring.Capacity());
                pushed += kept;
                refused += !kept;
            }
            else if (pick < 6)
            {
                ring.Publish();
                plain.Publish();
                ASSERT_EQ(ring.Size(), plain.Size());
            }
            else
            {
                Record* front = ring.Front();
                TransportEvent* expected = plain.Pop();
                ASSERT_EQ(front == nullptr, expected == nullptr);
                if (front == nullptr)
                    continue;
                EXPECT_EQ(front->stamp, read);
                EXPECT_EQ(front->stamp, expected->stamp);
                EXPECT_EQ(front->length, expected->length);
                // A record read again before it is given back is the same.
                EXPECT_EQ(ring.Front(), front);
                ring.PopFront();
                ++read;
            }
        }
        EXPECT_GT(read, 300u);
        EXPECT_GT(refused, 0u);
    }
}

// Bursts published at once reach the other thread whole and in order, with
// what the producer wrote into each item before its push; a full queue holds
// unpublished items the producer must publish before it waits.
TEST(QornThreadsBuffers, PublishedBurstsReachTheConsumerInOrder)
{
    constexpr uint32_t kRounds = 20000;
    constexpr uint32_t kItems = 40;
    std::vector<TransportEvent> items(kItems);
    SpscQueue<TransportEvent> queue(kItems - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto pastDeadline = [&deadline] { return std::chrono::steady_clock::now() > deadline; };
    std::atomic<uint32_t> consumed{0};
    uint32_t sent = 0;
    std::thread producer([&] {
        bool late = false;
        while (sent < kRounds && !late)
        {
            const uint32_t burst = 1 + sent % 11;
            for (uint32_t i = 0; i < burst && sent < kRounds; ++i)
            {
                // An item is written again only once the consumer is past it.
                while (sent - consumed.load(std::memory_order_acquire) >= kItems - 1 && !late)
                {
                    queue.Publish();
                    std::this_thread::yield();
                    late = pastDeadline();
                }
                TransportEvent& item = items[sent % kItems];
                item.stamp = sent;
                item.length = static_cast<uint16_t>(sent * 3);
                while (!queue.PushUnpublished(&item) && !late)
                {
                    queue.Publish();
                    std::this_thread::yield();
                    late = pastDeadline();
                }
                ++sent;
            }
            queue.Publish();
        }
    });
    uint32_t received = 0, wrong = 0;
    while (received < kRounds && !pastDeadline())
    {
        TransportEvent* item = queue.Pop();
        if (item == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        wrong += item != &items[received % kItems] || item->stamp != received || item->length != static_cast<uint16_t>(received * 3);
        ++received;
        consumed.store(received, std::memory_order_release);
    }
    producer.join();
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(received, kRounds);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(queue.Pop(), nullptr);
}

// The ring across threads: bursts published at once arrive whole and in
// order with what was pushed, through many wraps of a small ring whose
// producer meets it full.
TEST(QornThreadsBuffers, RingBurstsReachTheConsumerInOrder)
{
    struct Record
    {
        uint32_t stamp;
        uint32_t check;
    };
    constexpr uint32_t kRounds = 20000;
    SpscRing<Record> ring(15);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto pastDeadline = [&deadline] { return std::chrono::steady_clock::now() > deadline; };
    uint32_t sent = 0, full = 0;
    std::thread producer([&] {
        bool late = false;
        while (sent < kRounds && !late)
        {
            const uint32_t burst = 1 + sent % 23;
            for (uint32_t i = 0; i < burst && sent < kRounds; ++i)
            {
                ring.PrefetchAhead();
                while (!ring.PushUnpublished({sent, sent * 2654435761u}) && !late)
                {
                    ++full;
                    ring.Publish();
                    std::this_thread::yield();
                    late = pastDeadline();
                }
                ++sent;
            }
            ring.Publish();
        }
    });
    uint32_t received = 0, wrong = 0;
    while (received < kRounds && !pastDeadline())
    {
        const Record* record = ring.Front();
        if (record == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        wrong += record->stamp != received || record->check != received * 2654435761u;
        ring.PopFront();
        ++received;
    }
    producer.join();
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(received, kRounds);
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(full, 0u);
    EXPECT_EQ(ring.Front(), nullptr);
}

// The network thread gives records and blocks back in bursts while the main
// thread takes them; the limits hold on both sides and nothing is lost.
TEST(QornThreadsBuffers, BurstsOfReleasesMeetTakesOnAnotherThread)
{
    constexpr uint32_t kBudget = 64;
    constexpr uint32_t kRounds = 20000;
    EventPool events("sent", kBudget);
    MessageBus bus("sent", 256, kBudget);
    SpscQueue<TransportEvent> queue(kBudget);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> overBudget{0};
    uint32_t released = 0;

    std::thread network([&] {
        ReleaseBatch batch;
        while (released < kRounds && !(stop.load() && queue.Peek() == nullptr))
        {
            uint32_t burst = 0;
            while (TransportEvent* event = queue.Pop())
            {
                batch.Release(events, event);
                ++released;
                if (++burst == 7)
                    break;
            }
            batch.Flush();
            // A refused take holds its claim for a moment before giving it
            // back, so the other thread may see one over; a count given back
            // wrongly would show far more (or wrap).
            if (events.InUse() > kBudget + 1 || bus.InUse() > kBudget + 1)
                overBudget.fetch_add(1);
        }
    });
    // A record or block that never came back would stall the takes: give up
    // after a generous number of refusals in a row rather than hang.
    uint32_t sent = 0, refused = 0;
    while (sent < kRounds && refused < 100000000)
    {
        TransportEvent* event = events.Take();
        if (event == nullptr)
        {
            ++refused;
            continue;
        }
        event->buffer = bus.Take();
        if (event->buffer == nullptr)
        {
            events.Release(event);
            ++refused;
            continue;
        }
        refused = 0;
        event->length = static_cast<uint16_t>(sent);
        while (!queue.Push(event))
        {
        }
        ++sent;
    }
    stop.store(true);
    network.join();
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(released, kRounds);
    EXPECT_EQ(overBudget.load(), 0u);
    EXPECT_EQ(events.InUse(), 0u);
    EXPECT_EQ(bus.InUse(), 0u);
}

// One thread takes records and blocks through its own free lists and
// queues them; the other reads them in order and gives them back through
// holds. The limits hold, nothing is lost or seen twice, and once the lists
// are given back the pool and the bus hand out their whole budget again.
TEST(QornThreadsBuffers, LocalTakesMeetHeldReleasesOnAnotherThread)
{
    constexpr uint32_t kBudget = 48; // not a multiple of the hold's group
    constexpr uint32_t kRounds = 20000;
    EventPool events("received", kBudget);
    MessageBus bus("received", 256, kBudget);
    SpscQueue<TransportEvent> queue(kBudget);
    std::atomic<uint32_t> overBudget{0};
    uint32_t sent = 0;

    std::thread network([&] {
        LocalFreeList records, blocks;
        uint32_t refused = 0;
        while (sent < kRounds && refused < 100000000)
        {
            TransportEvent* event = events.Take(false, &records);
            PacketBuffer* block = event != nullptr ? bus.Take(&blocks) : nullptr;
            if (block == nullptr)
            {
                events.Release(event);
                ++refused;
                continue;
            }
            refused = 0;
            block->Data()[0] = static_cast<uint8_t>(sent);
            event->buffer = block;
            event->stamp = sent;
            while (!queue.Push(event))
            {
            }
            ++sent;
        }
        events.GiveBack(records);
        bus.GiveBack(blocks);
    });
    LocalFreeList recordHold, blockHold;
    uint32_t received = 0, outOfOrder = 0;
    for (uint64_t spins = 0; received < kRounds && spins < 1000000000; ++spins)
    {
        TransportEvent* event = queue.Pop();
        if (event == nullptr)
            continue;
        outOfOrder += event->stamp != received || event->buffer->Data()[0] != static_cast<uint8_t>(received);
        events.Release(event, recordHold, blockHold);
        ++received;
        if (events.InUse() > kBudget + 1 || bus.InUse() > kBudget + 1)
            overBudget.fetch_add(1);
    }
    network.join();
    events.GiveBack(recordHold);
    bus.GiveBack(blockHold);
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(received, kRounds);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(overBudget.load(), 0u);
    EXPECT_EQ(events.InUse(), 0u);
    EXPECT_EQ(bus.InUse(), 0u);

    std::vector<TransportEvent*> taken;
    while (TransportEvent* event = events.Take())
        taken.push_back(event);
    EXPECT_EQ(taken.size(), kBudget);
    for (TransportEvent* event : taken)
    {
        event->buffer = bus.Take();
        EXPECT_NE(event->buffer, nullptr);
    }
    EXPECT_EQ(bus.Take(), nullptr);
    for (TransportEvent* event : taken)
        events.Release(event);
    EXPECT_EQ(events.InUse(), 0u);
    EXPECT_EQ(bus.InUse(), 0u);
}
// The split counts against Take and Release on one random run with a tight
// budget: every take is granted or refused alike, forced ones pass the
// budget alike, and the counts callers read are the same at every step; so
// are bare claims for records kept outside the pool.
TEST(QornBuffers, SplitCountsGrantRefuseAndCountAsPlainTakes)
{
    constexpr uint32_t kBudget = 5;
    EventPool plain("plain", kBudget), split("split", kBudget), claimed("claimed", kBudget);
    MessageBus plainBus("plain", 256, kBudget - 2), splitBus("split", 256, kBudget - 2);
    LocalFreeList plainRecords, plainHold, plainBlockHold;
    LocalFreeList splitRecords, splitHold, splitBlockHold, splitBlocks;
    std::vector<TransportEvent*> plainLive, splitLive;
    std::mt19937 random(7);
    uint32_t refused = 0, forcedOver = 0, busRefused = 0;
    for (int step = 0; step < 4000; ++step)
    {
        SCOPED_TRACE(step);
        const uint32_t pick = random() % 8;
        if (pick < 4 || plainLive.empty())
        {
            const bool force = random() % 8 == 0;
            const bool withBlock = random() % 2 == 0;
            TransportEvent* a = plain.Take(force, &plainRecords);
            TransportEvent* b = split.TakeAsTaker(force, splitRecords);
            ASSERT_EQ(a == nullptr, b == nullptr);
            ASSERT_EQ(claimed.ClaimAsTaker(force), a != nullptr);
            if (a == nullptr)
            {
                ++refused;
                continue;
            }
            forcedOver += plain.InUse() > kBudget;
            if (withBlock)
            {
                a->buffer = plainBus.Take();
                b->buffer = splitBus.TakeWithoutAddress(&splitBlocks);
                ASSERT_EQ(a->buffer == nullptr, b->buffer == nullptr);
                busRefused += b->buffer == nullptr;
                if (b->buffer != nullptr)
                {
                    EXPECT_EQ(b->buffer->length, 0u);
                    EXPECT_EQ(b->buffer->addressLength, 0u);
                    EXPECT_EQ(b->buffer->capacity, splitBus.DataCapacity());
                    EXPECT_EQ(b->buffer->references.load(), 1u);
                    EXPECT_EQ(b->buffer->bus, &splitBus);
                }
            }
            plainLive.push_back(a);
            splitLive.push_back(b);
        }
        else
        {
            const size_t at = random() % plainLive.size();
            TransportEvent* a = plainLive[at];
            TransportEvent* b = splitLive[at];
            plainLive.erase(plainLive.begin() + static_cast<long>(at));
            splitLive.erase(splitLive.begin() + static_cast<long>(at));
            if (pick == 7)
            {
                // The taker's own release, as after a refused push.
                plain.Release(a);
                split.ReleaseAsTaker(b);
                claimed.UnclaimAsTaker(1);
            }
            else
            {
                plain.Release(a, plainHold, plainBlockHold);
                split.ReleaseAsReturner(b, splitHold, splitBlockHold);
                claimed.ReturnClaimAsReturner();
            }
        }
        ASSERT_EQ(split.InUse(), plain.InUse());
        ASSERT_EQ(claimed.InUse(), plain.InUse());
        ASSERT_EQ(claimed.HasFree(1), plain.HasFree(1));
        ASSERT_EQ(split.HasFree(1), plain.HasFree(1));
        ASSERT_EQ(split.HasFree(2), plain.HasFree(2));
        ASSERT_EQ(splitBus.InUse(), plainBus.InUse());
    }
    EXPECT_GT(refused, 100u);
    EXPECT_GT(forcedOver, 10u);
    EXPECT_GT(busRefused, 10u);
    for (TransportEvent* event : plainLive)
        plain.Release(event);
    for (TransportEvent* event : splitLive)
        split.ReleaseAsTaker(event);
    EXPECT_EQ(split.InUse(), 0u);
    EXPECT_EQ(splitBus.InUse(), 0u);
    plain.GiveBack(plainRecords);
    plain.GiveBack(plainHold);
    plainBus.GiveBack(plainBlockHold);
    split.GiveBack(splitRecords);
    split.GiveBack(splitHold);
    splitBus.GiveBack(splitBlockHold);
    splitBus.GiveBack(splitBlocks);
}

// A bus whose one taker counts its own takes and returns grants, refuses
// and counts in use as a plain bus does, whatever mix of its takes, the
// plain takes, the taker's returns, the returner's and the others' meets it.
TEST(QornBuffers, TakerCountsOfBlocksGrantRefuseAndCountAsPlainTakes)
{
    constexpr uint32_t kBudget = 4;
    MessageBus plain("plain", 256, kBudget), taker("taker", 256, kBudget);
    LocalFreeList own, plainHold, takerHold;
    std::vector<std::pair<PacketBuffer*, PacketBuffer*>> live;
    std::mt19937 random(11);
    uint32_t refused = 0, untaken = 0, shared = 0;
    for (int step = 0; step < 4000; ++step)
    {
        SCOPED_TRACE(step);
        const uint32_t pick = random() % 10;
        if (pick < 4 || live.empty())
        {
            PacketBuffer* a = plain.Take();
            PacketBuffer* b = pick == 0 ? taker.Take() : taker.TakeAsTaker(own);
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a == nullptr)
            {
                ++refused;
                continue;
            }
            EXPECT_EQ(b->length, 0u);
            EXPECT_EQ(b->addressLength, 0u);
            EXPECT_EQ(b->capacity, taker.DataCapacity());
            EXPECT_EQ(b->references.load(), 1u);
            EXPECT_EQ(b->bus, &taker);
            live.emplace_back(a, b);
        }
        else
        {
            const size_t at = random() % live.size();
            auto [a, b] = live[at];
            if (pick == 4)
            {
                // Another holder for a while: the taker's drop then leaves it.
                RetainPacket(a);
                RetainPacket(b);
                ReleasePacket(a);
                taker.ReleaseAsTaker(b, own);
                ++shared;
                ASSERT_EQ(b->references.load(), 1u);
            }
            else
            {
                live.erase(live.begin() + static_cast<long>(at));
                switch (pick)
                {
                case 5:
                    ReleasePacket(a);
                    taker.UntakeAsTaker(b, own);
                    ++untaken;
                    break;
                case 6:
                    ReleasePacket(a);
                    taker.ReleaseAsTaker(b, own);
                    break;
                case 7:
                    ReleasePacketAsReturner(a, plainHold);
                    ReleasePacketAsReturner(b, takerHold);
                    break;
                default:
                    ReleasePacket(a);
                    ReleasePacket(b);
                    break;
                }
            }
        }
        ASSERT_EQ(taker.InUse(), plain.InUse());
    }
    EXPECT_GT(refused, 100u);
    EXPECT_GT(untaken, 100u);
    EXPECT_GT(shared, 100u);
    for (auto [a, b] : live)
    {
        ReleasePacket(a);
        taker.ReleaseAsTaker(b, own);
    }
    EXPECT_EQ(taker.InUse(), 0u);
    EXPECT_EQ(plain.InUse(), 0u);
    plain.GiveBack(plainHold);
    taker.GiveBack(takerHold);
    taker.GiveBack(own);
}

// A record standing for several messages counts each, as one record per
// message would: a group is one take and claims for the rest, given back
// one by one as read, the record last; a group dropped whole gives back its
// claims and its record at once.
TEST(QornBuffers, GroupClaimsCountAsOneRecordPerMessage)
{
    constexpr uint32_t kBudget = 9;
    EventPool plain("plain", kBudget), grouped("grouped", kBudget);
    LocalFreeList plainRecords, plainHold, plainBlockHold, groupedRecords, groupedHold, groupedBlockHold;
    struct Group
    {
        std::vector<TransportEvent*> plain; // one per message
        TransportEvent* record = nullptr;
        uint32_t read = 0;
    };
    std::deque<Group> groups;
    std::mt19937 random(29);
    uint32_t refused = 0, dropped = 0;
    for (int step = 0; step < 4000; ++step)
    {
        SCOPED_TRACE(step);
        const uint32_t pick = random() % 6;
        if (pick < 3 || groups.empty())
        {
            // A datagram of 1 to 6 messages; those over the budget are refused.
            Group group;
            const uint32_t messages = 1 + static_cast<uint32_t>(random() % 6);
            for (uint32_t i = 0; i < messages; ++i)
            {
                TransportEvent* a = plain.Take(false, &plainRecords);
                const bool claimed = group.record == nullptr ? (group.record = grouped.TakeAsTaker(false, groupedRecords)) != nullptr
                                                             : grouped.ClaimAsTaker();
                ASSERT_EQ(a != nullptr, claimed) << i;
                if (a == nullptr)
                {
                    ++refused;
                    continue;
                }
                group.plain.push_back(a);
            }
            if (group.record != nullptr)
            {
                group.record->messageCount = static_cast<uint8_t>(group.plain.size());
                groups.push_back(std::move(group));
            }
        }
        else if (pick == 5)
        {
            // The newest group dropped before anyone read it, on the taker's thread.
            Group& group = groups.back();
            if (group.read > 0)
                continue;
            for (TransportEvent* a : group.plain)
                plain.Release(a);
            grouped.UnclaimAsTaker(group.record->messageCount - 1u);
            grouped.Release(group.record);
            groups.pop_back();
            ++dropped;
        }
        else
        {
            // The oldest group's next message read.
            Group& group = groups.front();
            plain.Release(group.plain[group.read], plainHold, plainBlockHold);
            if (++group.read < group.record->messageCount)
                grouped.ReturnClaimAsReturner();
            else
            {
                grouped.ReleaseAsReturner(group.record, groupedHold, groupedBlockHold);
                groups.pop_front();
            }
        }
        ASSERT_EQ(grouped.InUse(), plain.InUse());
        ASSERT_EQ(grouped.HasFree(1), plain.HasFree(1));
    }
    EXPECT_GT(refused, 100u);
    EXPECT_GT(dropped, 50u);
    for (Group& group : groups)
    {
        for (uint32_t i = group.read; i < group.plain.size(); ++i)
            plain.Release(group.plain[i]);
        grouped.UnclaimAsTaker(group.record->messageCount - 1u - group.read);
        grouped.ReleaseAsTaker(group.record);
    }
    EXPECT_EQ(plain.InUse(), 0u);
    EXPECT_EQ(grouped.InUse(), 0u);
    plain.GiveBack(plainRecords);
    plain.GiveBack(plainHold);
    grouped.GiveBack(groupedRecords);
    grouped.GiveBack(groupedHold);
}

// A bus with a message table: the table lies past the data, on its own
// bytes, in every block.
TEST(QornBuffers, MessageTableLiesPastTheDataOfEachBlock)
{
    for (const uint32_t blockSize : {uint32_t(kPacketBufferHeaderSize) + 1, uint32_t(kPacketBufferHeaderSize) + 1499, 2048u})
    {
        SCOPED_TRACE(blockSize);
        MessageBus bus("table", blockSize, 4, 64);
        EXPECT_EQ(bus.TableEntries(), 64u);
        EXPECT_EQ(bus.DataCapacity(), blockSize - kPacketBufferHeaderSize);
        PacketBuffer* first = bus.Take();
        PacketBuffer* second = bus.Take();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        for (PacketBuffer* packet : {first, second})
        {
            std::memset(packet->Data(), 0xA5, packet->capacity);
            PackedMessage* table = bus.Table(packet);
            EXPECT_GE(reinterpret_cast<uint8_t*>(table), packet->Data() + packet->capacity);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % alignof(PackedMessage), 0u);
            for (uint32_t i = 0; i < bus.TableEntries(); ++i)
                table[i] = PackedMessage{static_cast<uint16_t>(i), static_cast<uint16_t>(blockSize), 7, true, 1, 2, 3};
        }
        // Neither the data nor the other block's table was overwritten.
        for (PacketBuffer* packet : {first, second})
        {
            EXPECT_EQ(std::count(packet->Data(), packet->Data() + packet->capacity, 0xA5), packet->capacity);
            EXPECT_EQ(bus.Table(packet)[63].offset, 63u);
        }
        ReleasePacket(first);
        ReleasePacket(second);
        EXPECT_EQ(bus.InUse(), 0u);
    }
}

// The taker and the returner on their own threads: the records alive never
// pass the budget, though the taker reads the returner's count only when
// its view says full, and all are free at the end.
TEST(QornThreadsBuffers, SplitCountsKeepTheBudgetAcrossThreads)
{
    constexpr uint32_t kBudget = 24;
    constexpr uint32_t kRounds = 20000;
    EventPool events("received", kBudget);
    // Fewer blocks than records, and the main thread's sends take blocks
    // too, the plain way.
    constexpr uint32_t kBlocks = kBudget - 4;
    MessageBus bus("received", 256, kBlocks);
    SpscQueue<TransportEvent> queue(kBudget + 1);
    // Lowered before each return, so never above the records truly alive.
    std::atomic<uint32_t> alive{0}, aliveBlocks{0};
    std::atomic<uint32_t> overBudget{0};
    uint32_t sent = 0;
    // A third thread reads the counts while both sides move them; a bus
    // take claims its place before it looks, so each of the two takers may
    // show one over for a moment.
    std::atomic<bool> done{false};
    std::atomic<uint32_t> badCounts{0};
    // Every wait yields and ends at a generous deadline, so one busy core
    // cannot starve the other side into a short run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto pastDeadline = [&deadline] { return std::chrono::steady_clock::now() > deadline; };
    std::thread watcher([&] {
        while (!done.load())
        {
            badCounts.fetch_add(events.InUse() > kBudget || bus.InUse() > kBlocks + 2);
            std::this_thread::yield();
        }
    });
    std::thread taker([&] {
        LocalFreeList records, blocks;
        bool late = false;
        while (sent < kRounds && !late)
        {
            TransportEvent* event = events.TakeAsTaker(false, records);
            if (event == nullptr)
            {
                std::this_thread::yield();
                late = pastDeadline();
                continue;
            }
            if (alive.fetch_add(1) + 1 > kBudget)
                overBudget.fetch_add(1);
            event->buffer = bus.TakeWithoutAddress(&blocks);
            if (event->buffer != nullptr && aliveBlocks.fetch_add(1) + 1 > kBlocks)
                overBudget.fetch_add(1);
            event->stamp = sent;
            while (!queue.Push(event))
                std::this_thread::yield();
            ++sent;
        }
        events.GiveBack(records);
        bus.GiveBack(blocks);
    });
    LocalFreeList hold, blockHold;
    uint32_t received = 0, outOfOrder = 0;
    for (bool late = false; received < kRounds && !late;)
    {
        TransportEvent* event = queue.Pop();
        if (event == nullptr)
        {
            std::this_thread::yield();
            late = pastDeadline();
            continue;
        }
        outOfOrder += event->stamp != received;
        alive.fetch_sub(1);
        if (event->buffer != nullptr)
            aliveBlocks.fetch_sub(1);
        events.ReleaseAsReturner(event, hold, blockHold);
        ++received;
        // A send's block, taken and given back the plain way.
        if (PacketBuffer* block = bus.Take())
        {
            if (aliveBlocks.fetch_add(1) + 1 > kBlocks)
                overBudget.fetch_add(1);
            aliveBlocks.fetch_sub(1);
            ReleasePacket(block);
        }
    }
    taker.join();
    done.store(true);
    watcher.join();
    EXPECT_EQ(badCounts.load(), 0u);
    events.GiveBack(hold);
    bus.GiveBack(blockHold);
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(received, kRounds);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(overBudget.load(), 0u);
    EXPECT_EQ(events.InUse(), 0u);
    EXPECT_EQ(bus.InUse(), 0u);
}

struct alignas(16) StreamedRecord
{
    uint32_t stamp;
    uint32_t check;
    const uint8_t* bytes;
};

// A streamed copy leaves the bytes, zeros up to the next 16 and nothing
// past them; streamed and plain pushes share one ring and its limit, and
// the consumer's look ahead sees only published records, in order.
TEST(QornBuffers, StreamedCopiesAndPushesLeaveWhatPlainOnesWould)
{
    // Every length of the last piece, whole pieces before it or not.
    for (size_t bytes = 1; bytes <= 100; bytes += bytes < 48 ? 1 : 52)
    {
        SCOPED_TRACE(bytes);
        std::vector<uint8_t> from(bytes); // exactly the bytes: nothing past them is read
        for (size_t i = 0; i < bytes; ++i)
            from[i] = static_cast<uint8_t>(0x40 + i);
        alignas(16) uint8_t area[16 + 128 + 16];
        std::memset(area, 0xEE, sizeof(area));
        uint8_t* to = area + 16;
        StreamCopy(to, from.data(), bytes);
        StreamFence();
        const size_t padded = (bytes + 15) & ~size_t(15);
        EXPECT_EQ(std::vector<uint8_t>(to, to + bytes), from);
        EXPECT_EQ(std::vector<uint8_t>(to + bytes, to + padded), std::vector<uint8_t>(padded - bytes, 0));
        EXPECT_EQ(std::vector<uint8_t>(area, to), std::vector<uint8_t>(16, 0xEE));
        EXPECT_EQ(std::vector<uint8_t>(to + padded, area + sizeof(area)), std::vector<uint8_t>(area + sizeof(area) - to - padded, 0xEE));
    }

    SpscRing<StreamedRecord> ring(7);
    std::mt19937 random(515);
    uint32_t pushed = 0, read = 0, refused = 0, streamed = 0, seenAhead = 0;
    for (int step = 0; step < 3000; ++step)
    {
        const uint32_t pick = random() % 8;
        if (pick < 4)
        {
            const StreamedRecord record{pushed, pushed * 2654435761u, nullptr};
            const bool stream = random() % 2 == 0;
            const bool kept = stream ? ring.PushUnpublishedStreamed(record) : ring.PushUnpublished(record);
            ASSERT_EQ(kept, pushed - read < ring.Capacity());
            pushed += kept;
            streamed += kept && stream;
            refused += !kept;
        }
        else if (pick < 6)
        {
            StreamFence();
            ring.Publish();
        }
        else if (const StreamedRecord* front = ring.Front())
        {
            EXPECT_EQ(front->stamp, read);
            EXPECT_EQ(front->check, read * 2654435761u);
            // What the consumer looks ahead at is published and in order.
            EXPECT_EQ(ring.Ahead(0), front);
            for (size_t ahead = 1; ahead < ring.Capacity(); ++ahead)
                if (const StreamedRecord* later = ring.Ahead(ahead))
                {
                    EXPECT_EQ(later->stamp, read + ahead);
                    ++seenAhead;
                }
            ring.PopFront();
            ++read;
        }
    }
    // Front first: it is the call that looks for newly published records.
    const StreamedRecord* front = ring.Front();
    EXPECT_EQ(ring.Ahead(0), front);
    EXPECT_GT(seenAhead, 100u);
    EXPECT_GT(read, 300u);
    EXPECT_GT(streamed, 150u);
    EXPECT_GT(refused, 0u);
}

// Payloads and records streamed on one thread, fenced and published in
// bursts, reach the consumer whole and in order while the producer keeps
// writing over the slots and bytes the consumer has just read.
TEST(QornThreadsBuffers, StreamedBurstsReachTheConsumerWhole)
{
    constexpr uint32_t kRounds = 20000;
    constexpr size_t kSlots = 16;
    constexpr size_t kSlotBytes = 48;
    SpscRing<StreamedRecord> ring(kSlots - 1); // a record's bytes stay put until it is read
    alignas(16) static uint8_t area[kSlots * kSlotBytes];
    auto payload = [](uint32_t stamp, size_t i) { return static_cast<uint8_t>(stamp * 31 + i); };
    auto length = [](uint32_t stamp) { return size_t(1) + stamp % kSlotBytes; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    auto pastDeadline = [&deadline] { return std::chrono::steady_clock::now() > deadline; };
    uint32_t sent = 0;
    std::thread producer([&] {
        bool late = false;
        while (sent < kRounds && !late)
        {
            const uint32_t burst = 1 + sent % 11;
            for (uint32_t i = 0; i < burst && sent < kRounds && !late; ++i)
            {
                uint8_t bytes[kSlotBytes];
                for (size_t at = 0; at < length(sent); ++at)
                    bytes[at] = payload(sent, at);
                // The push before this one found the record that last
                // used this slot read.
                StreamCopy(area + (sent % kSlots) * kSlotBytes, bytes, length(sent));
                while (!ring.PushUnpublishedStreamed({sent, sent * 2654435761u, area + (sent % kSlots) * kSlotBytes}) && !late)
                {
                    StreamFence();
                    ring.Publish();
                    std::this_thread::yield();
                    late = pastDeadline();
                }
                ++sent;
            }
            StreamFence();
            ring.Publish();
        }
    });
    uint32_t received = 0, wrong = 0;
    while (received < kRounds && !pastDeadline())
    {
        const StreamedRecord* record = ring.Front();
        if (record == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        bool whole = record->stamp == received && record->check == received * 2654435761u;
        for (size_t at = 0; whole && at < length(received); ++at)
            whole = record->bytes[at] == payload(received, at);
        wrong += !whole;
        ring.PopFront();
        ++received;
    }
    producer.join();
    EXPECT_EQ(sent, kRounds);
    EXPECT_EQ(received, kRounds);
    EXPECT_EQ(wrong, 0u);
}
} // namespace
} // namespace qorn
