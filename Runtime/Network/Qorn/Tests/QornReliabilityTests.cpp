/*
 * Checks the bookkeeping behind reliable delivery on its own, without sockets, hosts or a clock.
 * Outgoing ids enter a send window and leave it from the oldest end as acknowledgements arrive,
 * while incoming ids are judged against a receive window that remembers them in a bit mask.
 * Reordering and fragment reassembly then hold pieces back until the gap before them is filled.
 * The calls within a case build on each other, so their order matters, whereas the tables give
 * each case a new object. Ids wrap around, so several inputs are chosen to sit at a wrap or one
 * step past a limit.
 */
#include <gtest/gtest.h>

#include "Runtime/Network/Qorn/QornReliability.h"
#include "TestSupport/ConsoleCapture.h"

#include <string>
#include <vector>

namespace qorn
{
namespace
{
// The console output is compared whole, line end included, so a case fails if the warning is
// printed twice or anything else appears.
const char kNotAll[] = "Warning: not all old messages was acknowledged\n";
const char kOlder[] = "Warning: receive reliable message older then window size\n";
} // namespace

TEST(QornReliability, ReceiveWindowAtItsEdges)
{
    struct Step
    {
        uint16_t id;
        ReceiveVerdict verdict;
    };
    struct Case
    {
        const char* name;
        uint32_t width;
        std::vector<Step> steps;
        uint16_t base;
        // Bit n stands for the id base - n. A new window starts at base 0 with its whole mask set,
        // as if the ids before it had arrived. After 32 and then 1, the base is 32 and bits 0 and
        // 31 are set: 0x80000001.
        uint64_t mask;
        std::string console;
    };
    using V = ReceiveVerdict;
    // Moving the base shifts the mask, and an id that was not received may not be shifted out.
    // With base 32 and mask 1, accepting 33 would push out id 1, still missing, so the verdict is
    // NotAllAcknowledged and base and mask stay as they were. In the wrap case 0xFFFF lies 32
    // behind 31 in 16-bit arithmetic, one place too far.
    const Case cases[] = {
        {"next id", 32, {{1, V::New}}, 1, 0xFFFFFFFFull, ""},
        {"a whole window ahead", 32, {{32, V::New}}, 32, 1, ""},
        {"beyond the window",
         32,
         {{33, V::TooYoung}},
         0,
         0xFFFFFFFFull,
         "Warning: receive reliable message younger than window size last was {0} incoming is {33}\n"},
        {"the base again", 32, {{0, V::Duplicate}}, 0, 0xFFFFFFFFull, ""},
        {"last place behind", 32, {{32, V::New}, {1, V::New}, {1, V::Duplicate}}, 32, 0x80000001ull, ""},
        {"one behind the window", 32, {{32, V::New}, {0, V::TooOld}}, 32, 1, kOlder},
        {"old ids missing", 32, {{32, V::New}, {33, V::NotAllAcknowledged}}, 32, 1, kNotAll},
        {"gap filled then moved", 32, {{32, V::New}, {2, V::New}, {31, V::New}, {33, V::NotAllAcknowledged}}, 32, 0x40000003ull, kNotAll},
        {"wraps past 65535", 32, {{20, V::New}, {31, V::New}, {0xFFFF, V::TooOld}}, 31, 0x80000801ull, kOlder},
        {"long: a whole window ahead", 64, {{64, V::New}}, 64, 1, ""},
        {"long: beyond",
         64,
         {{65, V::TooYoung}},
         0,
         ~0ull,
         "Warning: receive reliable message younger than window size last was {0} incoming is {65}\n"},
        {"long: last place behind", 64, {{64, V::New}, {1, V::New}}, 64, 0x8000000000000001ull, ""},
        {"long: one behind the window", 64, {{64, V::New}, {0, V::TooOld}}, 64, 1, kOlder},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReceiveWindow window(c.width);
        ConsoleCapture console;
        for (const Step& step : c.steps)
            EXPECT_EQ(window.Accept(step.id), step.verdict) << step.id;
        EXPECT_EQ(console.Finish(), c.console);
        EXPECT_EQ(window.Base(), c.base);
        EXPECT_EQ(window.Mask(), c.mask);
    }
}

// A list the caller keeps is replaced by each call, also when the
// acknowledgement names nothing new or lies out of the window.
TEST(QornReliability, AcknowledgementsIntoAKeptListReplaceItsContents)
{
    SendWindow window(32);
    for (uint16_t id = 100; id <= 104; ++id)
        ASSERT_TRUE(window.Push(id));
    std::vector<uint16_t> kept{7, 8, 9};
    // Bit n of the mask acknowledges the id 101 - n, so 0x3 names 101 and 100. The list comes back
    // with the newest id first.
    window.ApplyAcknowledgements(101, 0x3, 3, kept);
    EXPECT_EQ(kept, (std::vector<uint16_t>{101, 100}));
    // Repeating the acknowledgement names nothing that is still in flight, so the list ends up
    // empty instead of keeping its former ids.
    window.ApplyAcknowledgements(101, 0x3, 3, kept);
    EXPECT_TRUE(kept.empty());
    kept = {5};
    ConsoleCapture console;
    // 104 - 600 is -496, which becomes 65040 as a 16-bit id, the number shown in the warning.
    window.ApplyAcknowledgements(static_cast<uint16_t>(104 - 600), 1, 3, kept);
    EXPECT_EQ(console.Finish(),
              "Warning: Incoming message has out of window acknowledged id; connection {3} ack Id {65040} out Id {104}\n");
    EXPECT_TRUE(kept.empty());
    window.ApplyAcknowledgements(104, 0x7, 3, kept);
    EXPECT_EQ(kept, (std::vector<uint16_t>{104, 103, 102}));
    EXPECT_EQ(window.InFlight(), 0u);
}

TEST(QornReliability, AcknowledgementsMarkAndRetire)
{
    struct Case
    {
        const char* name;
        uint16_t base;
        uint64_t mask;
        std::vector<uint16_t> acknowledged;
        // Counts the span from the oldest unacknowledged id to the newest, including ids already
        // acknowledged in between. Acknowledging 104 alone leaves it at 5; acknowledging 102 and
        // 100 retires just 100 and leaves 4, with 101 as the oldest.
        uint32_t inFlight;
        uint16_t oldest;
    };
    // Ids 100 … 104 in flight, newest 104.
    const Case cases[] = {
        {"all of them", 104, 0x1F, {104, 103, 102, 101, 100}, 0, 0},
        {"the oldest two", 101, 0x3, {101, 100}, 3, 102},
        {"a newer one only", 104, 0x1, {104}, 5, 100},
        {"the oldest behind a gap", 102, 0x5, {102, 100}, 4, 101},
        {"bits past the window", 100, 0xFF, {100}, 4, 101},
        {"nothing in flight named", 90, 0xFFFF, {}, 5, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SendWindow window(32);
        for (uint16_t id = 100; id <= 104; ++id)
            ASSERT_TRUE(window.Push(id));
        EXPECT_EQ(window.ApplyAcknowledgements(c.base, c.mask, 3), c.acknowledged);
        EXPECT_EQ(window.InFlight(), c.inFlight);
        // With nothing in flight there is no oldest id to compare; the 0 in that row is a filler.
        if (c.inFlight > 0)
        {
            EXPECT_EQ(window.Oldest(), c.oldest);
        }
    }

    // Far out of the window: the warning and no change.
    SendWindow window(64);
    ASSERT_TRUE(window.Push(600));
    ConsoleCapture console;
    // 87 lies 513 behind the newest id 600, and the id in flight stays untouched.
    EXPECT_TRUE(window.ApplyAcknowledgements(87, 1, 3).empty());
    EXPECT_EQ(console.Finish(), "Warning: Incoming message has out of window acknowledged id; connection {3} ack Id {87} out Id {600}\n");
    EXPECT_EQ(window.InFlight(), 1u);
    EXPECT_EQ(window.ApplyAcknowledgements(88, 0, 3), std::vector<uint16_t>{});

    // A full window refuses more, and frees places as the oldest retire.
    SendWindow full(32);
    for (uint16_t id = 1; id <= 32; ++id)
        ASSERT_TRUE(full.Push(id));
    EXPECT_TRUE(full.IsFull());
    EXPECT_FALSE(full.Push(33));
    EXPECT_EQ(full.ApplyAcknowledgements(2, 0x1, 3), std::vector<uint16_t>{2});
    EXPECT_EQ(full.InFlight(), 32u); // 1 still holds the oldest place
    // Acknowledging 1 retires it together with 2, which was marked earlier, so two places become
    // free at once and 3 to 32 remain.
    EXPECT_EQ(full.ApplyAcknowledgements(1, 0x1, 3), std::vector<uint16_t>{1});
    EXPECT_EQ(full.InFlight(), 30u);
    EXPECT_TRUE(full.Push(33));
    EXPECT_EQ(full.Oldest(), 3);
}

TEST(QornReliability, ResendTimeoutAndCounts)
{
    struct Case
    {
        uint32_t interval, ackDelay, srtt, cap, expected;
    };
    // The expected value is twice the interval plus 1.5 times the ack delay plus 1.14 times srtt,
    // cut to a whole number and limited by cap. The third row would give 1389.5 and is held at
    // 1200.
    const Case cases[] = {
        {10, 33, 0, 1200, 69},    // 20 + 49.5
        {10, 33, 100, 1200, 183}, // 20 + 49.5 + 114
        {100, 33, 1000, 1200, 1200},
        {1, 1, 1, 1200, 4}, // 2 + 1.5 + 1.14 truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResendTimeoutFor(c.interval, c.ackDelay, c.srtt, c.cap), c.expected);

    EXPECT_EQ(FragmentCountFor(1, 500), 1u);
    EXPECT_EQ(FragmentCountFor(500, 500), 1u);
    EXPECT_EQ(FragmentCountFor(501, 500), 2u);
    // 65527 / 500 is a little over 131, and the remainder needs a fragment of its own.
    EXPECT_EQ(FragmentCountFor(65527, 500), 132u);
    EXPECT_EQ(NextFragmentId(1), 2);
    EXPECT_EQ(NextFragmentId(254), 255);
    // Wraps to 1 and skips 0, an id that FragmentReassembly refuses.
    EXPECT_EQ(NextFragmentId(255), 1);

    struct Serial
    {
        uint8_t a, b;
        bool newer;
    };
    // a is newer when a - b, taken modulo 256, lies between 1 and 127. 5 - 250 gives 11 and is
    // newer; 250 - 5 gives 245 and is not; exactly 128 is not newer either.
    const Serial serials[] = {{1, 0, true},   {127, 0, true}, {128, 0, false}, {0, 0, false},
                              {0, 255, true}, {5, 250, true}, {250, 5, false}};
    for (const Serial& s : serials)
        EXPECT_EQ(SerialNewer8(s.a, s.b), s.newer) << int(s.a) << " " << int(s.b);
}

TEST(QornReliability, ReorderBufferDeliversInOrder)
{
    ReorderBuffer<int> buffer;
    EXPECT_TRUE(buffer.Put(250, 250));
    EXPECT_TRUE(buffer.Put(252, 252));
    // The refused value is -1, so an entry overwritten by mistake would show up in the list at the
    // end.
    EXPECT_FALSE(buffer.Put(252, -1)); // its entry is filled
    EXPECT_EQ(buffer.Take(), 250);
    EXPECT_FALSE(buffer.Take().has_value()); // 251 missing
    EXPECT_TRUE(buffer.Put(251, 251));
    EXPECT_FALSE(buffer.Put(250, -1)); // delivered already: 255 ahead
    // The next id due is 251, and ids up to 63 ahead of it fit. 251 + 64 is refused, while 251 +
    // 63 wraps to 58 and is accepted.
    EXPECT_FALSE(buffer.Put(static_cast<uint8_t>(251 + 64), -1));
    EXPECT_TRUE(buffer.Put(static_cast<uint8_t>(251 + 63), 314));
    std::vector<int> delivered;
    // Stops at the missing 253, so the record 314 stays in the buffer and does not appear in the
    // result.
    while (auto record = buffer.Take())
        delivered.push_back(*record);
    EXPECT_EQ(delivered, (std::vector<int>{251, 252}));
}

TEST(QornReliability, FragmentReassembly)
{
    const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    FragmentReassembly reassembly;
    // The last fragment comes first. The finished message is still in order, because fragments are
    // placed by index and not by arrival.
    EXPECT_EQ(reassembly.Add(9, 2, 3, bytes + 4, 2), FragmentVerdict::Stored);
    EXPECT_EQ(reassembly.Add(9, 2, 3, bytes, 2), FragmentVerdict::Dropped); // index filled
    EXPECT_EQ(reassembly.Add(8, 0, 3, bytes, 2), FragmentVerdict::Dropped); // older message
    EXPECT_EQ(reassembly.Add(9, 0, 3, bytes, 2), FragmentVerdict::Stored);
    EXPECT_EQ(reassembly.Add(9, 1, 3, bytes + 2, 2), FragmentVerdict::Complete);
    EXPECT_EQ(reassembly.CompleteLength(), 6u);
    EXPECT_EQ(reassembly.TakeMessage(), std::vector<uint8_t>(bytes, bytes + 6));

    // A newer message drops the stored fragments.
    EXPECT_EQ(reassembly.Add(10, 0, 2, bytes, 1), FragmentVerdict::Stored);
    EXPECT_EQ(reassembly.Add(11, 1, 2, bytes + 5, 1), FragmentVerdict::Stored);
    EXPECT_EQ(reassembly.Add(10, 1, 2, bytes + 1, 1), FragmentVerdict::Dropped);
    EXPECT_EQ(reassembly.Add(11, 0, 2, bytes + 4, 1), FragmentVerdict::Complete);
    EXPECT_EQ(reassembly.TakeMessage(), (std::vector<uint8_t>{'e', 'f'}));
    // The id wraps from 255 to 1.
    EXPECT_EQ(reassembly.Add(255, 0, 1, bytes, 1), FragmentVerdict::Complete);
    EXPECT_EQ(reassembly.TakeMessage(), std::vector<uint8_t>{'a'});
    EXPECT_EQ(reassembly.Add(1, 0, 1, bytes + 1, 1), FragmentVerdict::Complete);
    EXPECT_EQ(reassembly.TakeMessage(), std::vector<uint8_t>{'b'});
}

TEST(QornReliability, FragmentFieldsOutsideTheBufferAreDropped)
{
    const uint8_t bytes[] = {'a', 'b'};
    struct Case
    {
        uint8_t id, index, count;
    };
    // Index at or past the count, counts of 0 or above 128, id 0.
    const Case bad[] = {{5, 3, 3}, {5, 200, 3}, {5, 0, 0}, {5, 0, 129}, {5, 130, 255}, {0, 0, 1}};
    for (const Case& c : bad)
    {
        FragmentReassembly reassembly;
        EXPECT_EQ(reassembly.Add(c.id, c.index, c.count, bytes, 1), FragmentVerdict::Dropped) << int(c.index) << "/" << int(c.count);
    }
    // A count that differs from the message's other fragments.
    FragmentReassembly reassembly;
    EXPECT_EQ(reassembly.Add(5, 0, 2, bytes, 1), FragmentVerdict::Stored);
    EXPECT_EQ(reassembly.Add(5, 1, 1, bytes + 1, 1), FragmentVerdict::Dropped);
    // Index 2 of 3 is valid by itself; what rules it out is the count of 2 given by the fragment
    // already stored.
    EXPECT_EQ(reassembly.Add(5, 2, 3, bytes + 1, 1), FragmentVerdict::Dropped);
    // Completes with the right fragment, which shows that the two dropped ones left the stored
    // data alone.
    EXPECT_EQ(reassembly.Add(5, 1, 2, bytes + 1, 1), FragmentVerdict::Complete);
    EXPECT_EQ(reassembly.TakeMessage(), (std::vector<uint8_t>{'a', 'b'}));
}
} // namespace qorn
